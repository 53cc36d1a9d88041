#include "app/Startup.h"

#include "app/DefaultSeams.h"
#include "app/Seams.h"
#include "app/StartupChecks.h"
#include "app/TApplication.h"
#include "app/TolmarshError.h"
#include "dialogs/UntErrMsg.h"
#include "dialogs/UntFolderMsg.h"
#include "login/LoginState.h"
#include "scripts/UntMain.h"

#include <clocale>
#include <memory>

int CreateMainWindow()
{
    try {
        new TfrmMain();
        return 0;
    } catch (const std::exception& e) {
        ShowMessage(QStringLiteral("加载主窗体出错！") + ExceptionText(e));
    } catch (...) {
        ShowMessage(QStringLiteral("加载主窗体出错！"));
    }
    return -1;
}

int RunTolmarsh(int argc, char** argv)
{
    // The child's output and the wrapper scripts use the locale's character set.
    std::setlocale(LC_ALL, "");
    TApplication app(argc, argv);
    InstallDefaultSeams();

    AppFolder = AppFolderFromExecutable(QCoreApplication::applicationFilePath());
    const QString refusal = InstallFolderRefusal(AppFolder);
    if (!refusal.isEmpty()) {
        ShowMessage(refusal);
        return 0;
    }
    if (CreateMainWindow() < 0) {
        QCoreApplication::quit();
        return 1;
    }
    std::unique_ptr<TfrmMain> mainWindow(frmMain);
    frmErrMsg = new TfrmErrMsg(nullptr);
    frmFolderMsg = new TfrmFolderMsg(nullptr);
    mainWindow->show();
    const int rc = app.exec();
    delete frmFolderMsg;
    frmFolderMsg = nullptr;
    delete frmErrMsg;
    frmErrMsg = nullptr;
    AppFolder.clear();
    return rc;
}
