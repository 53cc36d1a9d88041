#include "app/Startup.h"

#include "app/DefaultSeams.h"
#include "app/MessageBoxes.h"
#include "app/SignalEnding.h"
#include "app/TApplication.h"
#include "app/Translations.h"
#include "dialogs/UntErrMsg.h"
#include "dialogs/UntFolderMsg.h"
#include "foundation/Seams.h"
#include "foundation/StartupChecks.h"
#include "foundation/TolmarshError.h"
#include "login/LoginState.h"
#include "platform/DataFolder.h"
#include "scripts/UntMain.h"

#include <clocale>
#include <memory>

namespace {

// Before the main window, or instead of it: the program ends once the operator has read what
// the boxes say.
void WaitForBoxes(TApplication& app)
{
    MessageBoxes& boxes = MessageBoxes::Instance();
    if (!boxes.Busy())
        return;
    QObject::connect(&boxes, &MessageBoxes::allClosed, &app, &QCoreApplication::quit);
    app.exec();
}

} // namespace

int CreateMainWindow()
{
    QString reason;
    try {
        new TfrmMain();
        return 0;
    } catch (const std::exception& e) {
        reason = ExceptionText(e);
    } catch (...) {
    }
    // The window that failed is gone; the box must not take it as its owner.
    frmMain = nullptr;
    ShowMessage(QStringLiteral("加载主窗体出错！") + reason);
    return -1;
}

int RunTolmarsh(int argc, char** argv)
{
    // The child's output and the wrapper scripts use the locale's character set.
    std::setlocale(LC_ALL, "");
    TApplication app(argc, argv);
    InstallQtTranslations(app);
    InstallDefaultSeams();
    // TERM, HUP and INT end the running client gently and then the program; a second one ends
    // it at once, the clients' groups and wrappers with it.
    SignalEnding ending;

    AppFolder = AppFolderFromExecutable(QCoreApplication::applicationFilePath());
    const QString refusal = InstallFolderRefusal(AppFolder);
    if (!refusal.isEmpty()) {
        ShowMessage(refusal);
        WaitForBoxes(app);
        return ending.Status(0);
    }
    // Where the program writes: beside it for a portable copy, else the user's data folder. A
    // folder that cannot be used is said at once, not at the first login or run.
    QString dataError;
    const DataFolder::Inputs dataInputs = DataFolder::FromProcess(
        AppFolder, qEnvironmentVariable("TOLMARSH_DATA"), QStringLiteral("环境变量 TOLMARSH_DATA"),
        QStringLiteral("请用环境变量 TOLMARSH_DATA 另选一个文件夹！"));
    if (!DataFolder::Resolve(dataInputs, AppData, dataError) || !AppData.Prepare(dataError)) {
        ShowMessage(dataError);
        WaitForBoxes(app);
        return 1;
    }
    if (CreateMainWindow() < 0) {
        WaitForBoxes(app);
        return ending.Status(1);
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
    AppData = DataFolder();
    AppFolder.clear();
    return ending.Status(rc);
}
