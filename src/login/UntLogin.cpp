/*
 * A fixed-layout login dialog that checks a server, user name and password through
 * ConnectionTester, then makes them the current account. LoginClicked validates the fields, sets
 * m_testing, which disables the button and blocks closing, and starts the check. Checked receives
 * the answer, either directly or later, releases the check handle and clears m_testing. On success
 * it updates the current-account globals and, for a new user name, saves the merged account list.
 * RunLoginDialog creates the dialog, which deletes itself on close, and reports acceptance through
 * done.
 */
#include "login/UntLogin.h"

#include "exec/PasswordRule.h"
#include "foundation/DeleteSoon.h"
#include "foundation/Fonts.h"
#include "foundation/HandlerGuard.h"
#include "foundation/Seams.h"
#include "foundation/Skin.h"
#include "foundation/StartupChecks.h"
#include "login/ConnectionTester.h"
#include "login/LoginState.h"
#include "login/SavedConnectionFile.h"
#include "login/TLimitedEdit.h"
#include "login/TPasswordStyle.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyleFactory>
#include <algorithm>
#include <memory>

namespace {

// Labels run from kLabelLeft to 6 px before kFieldLeft, fields follow at kFieldLeft, and the red
// star sits 4 px right of each field.
constexpr int kLabelLeft = 8;
constexpr int kFieldLeft = 128;
constexpr int kFieldWidth = 121;
constexpr int kFieldHeight = 28;

} // namespace

// CustomizeWindowHint limits the frame to the title, system menu, minimize and close hints listed
// here.
TfrmLogin::TfrmLogin(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(QStringLiteral("数据库登录"));
    setFont(YaHeiFont(15));
    setFixedSize(370, 274);

    // The panel fills the whole fixed-size dialog; every control is parented to it and placed by
    // absolute geometry.
    pnlData = new QFrame(this);
    pnlData->setObjectName(QStringLiteral("pnlData"));
    pnlData->setGeometry(0, 0, 370, 274);

    btnLogin = new QPushButton(QStringLiteral("登录"), pnlData);
    btnLogin->setObjectName(QStringLiteral("btnLogin"));
    btnLogin->setGeometry(206, 176, 75, 25);
    // The dialog has no default button: Enter means something only in the password field.
    btnLogin->setAutoDefault(false);
    btnLogin->setDefault(false);

    // Field rows sit at tops 24, 56 and 89.
    edtServerName = new TLimitedEdit(pnlData);
    AddField(edtServerName, "edtServerName", QStringLiteral("服务名:"), 24);
    edtUserCode = new TLimitedEdit(pnlData);
    AddField(edtUserCode, "edtUserCode", QStringLiteral("数据库用户名:"), 56);
    edtUserPass = new TLimitedEdit(pnlData);
    AddField(edtUserPass, "edtUserPass", QStringLiteral("数据库密码:"), 89);
    // A style sheet rule for the mask is lost once the skin's application style sheet is on.
    auto* mask = new TPasswordStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // QWidget::setStyle does not take ownership of the style, so parenting it to the field deletes
    // it with the field.
    mask->setParent(edtUserPass);
    edtUserPass->setStyle(mask);
    edtUserPass->setEchoMode(QLineEdit::Password);

    cbUsername = new QCheckBox(QStringLiteral("记住用户名"), pnlData);
    cbUsername->setObjectName(QStringLiteral("cbUsername"));
    cbUsername->setGeometry(40, 123, 103, 26);

    // Tabbing cycles from the login button through the three fields to the checkbox.
    setTabOrder(btnLogin, edtServerName);
    setTabOrder(edtServerName, edtUserCode);
    setTabOrder(edtUserCode, edtUserPass);
    setTabOrder(edtUserPass, cbUsername);

    connect(btnLogin, &QPushButton::clicked, this, &TfrmLogin::btnLoginClick);
    connect(edtServerName, &TLimitedEdit::enterPressed, this,
            [this] { edtUserCode->setFocus(Qt::TabFocusReason); });
    connect(edtUserCode, &TLimitedEdit::enterPressed, this,
            [this] { edtUserPass->setFocus(Qt::TabFocusReason); });
    // Enter moves focus from the server field to the user field to the password field; in the
    // password field it triggers a login.
    connect(edtUserPass, &TLimitedEdit::enterPressed, this, &TfrmLogin::edtUserPass1KeyPress);

    // Runs last because it fills widgets created above.
    FormCreate();
}

void TfrmLogin::AddField(TLimitedEdit* edit, const char* name, const QString& label, int top)
{
    edit->setObjectName(QLatin1String(name));
    edit->setGeometry(kFieldLeft, top, kFieldWidth, kFieldHeight);

    auto* caption = new QLabel(label, pnlData);
    // Caption width is 128 - 8 - 6 = 114 px; right alignment puts the text against the field.
    caption->setGeometry(kLabelLeft, top, kFieldLeft - kLabelLeft - 6, kFieldHeight);
    caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    caption->setBuddy(edit);

    auto* required = new QLabel(QStringLiteral("*"), pnlData);
    // The star's left edge is at 128 + 121 + 4 = 253.
    required->setGeometry(kFieldLeft + kFieldWidth + 4, top, 12, kFieldHeight);
    required->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    required->setStyleSheet(QStringLiteral("color: red;"));
}

void TfrmLogin::FormCreate()
{
    ActivateSkin(AppFolder);
    // Server and user are refilled only when the last login asked to remember them; the password
    // is never refilled.
    if (RememberUser) {
        edtServerName->setFilteredText(CurrentServer);
        edtUserCode->setFilteredText(CurrentUser);
        cbUsername->setChecked(true);
    } else {
        edtServerName->clear();
        edtUserCode->clear();
        cbUsername->setChecked(false);
    }
    edtUserPass->clear();
    move(500, 200);
}

void TfrmLogin::FormShow()
{
    if (edtServerName->isEnabled() && edtServerName->focusPolicy() != Qt::NoFocus)
        edtServerName->setFocus(Qt::OtherFocusReason);
}

void TfrmLogin::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only shows caused by the program, such as open(), set the focus; a system-driven re-show
    // leaves focus where it was.
    if (!event->spontaneous())
        FormShow();
}

void TfrmLogin::closeEvent(QCloseEvent* event)
{
    // The attempt in progress owns the outcome; closing now would leave it half done.
    if (m_testing) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TfrmLogin::keyPressEvent(QKeyEvent* event)
{
    // No cancel button: Escape does not close the dialog.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmLogin::edtUserPass1KeyPress()
{
    // While a check runs the button is disabled, so Enter in the password field then does nothing.
    if (btnLogin->isEnabled() && btnLogin->isVisible() && btnLogin->focusPolicy() != Qt::NoFocus)
        btnLogin->click();
}

QString TfrmLogin::BuildConnectionString() const
{
    // Server and user are trimmed; the password is inserted exactly as typed.
    return QStringLiteral("Provider=OraOLEDB.Oracle.1;Data Source=") + TrimText(edtServerName->text()) +
           QStringLiteral(";User ID=") + TrimText(edtUserCode->text()) + QStringLiteral(";Password=") +
           edtUserPass->text() +
           QStringLiteral(";Persist Security Info=True;Extended Properties=\"PLSQLRSet=1\";");
}

TfrmLogin::~TfrmLogin() = default;

std::unique_ptr<IClientProcess>
TfrmLogin::TestConnection(const QString& connectionString,
                          std::function<void(bool ok, const QString& message)> done)
{
    Q_UNUSED(connectionString);
    // The password goes as entered, blanks included; only the stored copy is trimmed.
    return ConnectionTester::Test(TrimText(edtServerName->text()), TrimText(edtUserCode->text()),
                                  edtUserPass->text(), std::move(done));
}

// Keeps the button disabled for exactly as long as m_testing is set.
void TfrmLogin::SetTesting(bool testing)
{
    m_testing = testing;
    btnLogin->setEnabled(!testing);
}

void TfrmLogin::btnLoginClick()
{
    // The slot is public and can be called directly, so it refuses a second attempt while one is
    // running.
    if (m_testing)
        return;
    Guarded([this] { LoginClicked(); });
}

void TfrmLogin::LoginClicked()
{
    // The fields are checked in order: server, user, then password. The first failure shows a
    // message, focuses that field and starts no check.
    const QString server = TrimText(edtServerName->text());
    if (server.isEmpty()) {
        ShowMessage(QStringLiteral("请输入服务名！"));
        edtServerName->setFocus(Qt::OtherFocusReason);
        return;
    }
    const QString user = TrimText(edtUserCode->text());
    if (user.isEmpty()) {
        ShowMessage(QStringLiteral("请输入数据库用户名！"));
        edtUserCode->setFocus(Qt::OtherFocusReason);
        return;
    }

    // The field strips what it refuses; this holds for whatever way the text got in.
    const QString refusal = PasswordRefusal(edtUserPass->text());
    if (!refusal.isEmpty()) {
        ShowMessage(refusal + QStringLiteral("，请重新输入密码！"));
        edtUserPass->setFocus(Qt::OtherFocusReason);
        return;
    }

    const QString connectionString = BuildConnectionString();
    // The fields stay editable while the check runs; what is stored is what was checked.
    const QString password = edtUserPass->text();
    // Set before the check starts, so an answer that arrives during TestConnection finds m_testing
    // set and clears it in Checked.
    SetTesting(true);
    try {
        std::unique_ptr<IClientProcess> check =
            TestConnection(connectionString, [dialog = QPointer<TfrmLogin>(this), server, user,
                                              password](bool ok, const QString& message) {
                if (dialog)
                    Guarded([&] { dialog->Checked(ok, message, server, user, password); });
            });
        // An answer that came at once has finished with the check already.
        if (m_testing)
            m_check = std::move(check);
    } catch (...) {
        // A failed start re-enables the button before the exception propagates.
        SetTesting(false);
        throw;
    }
}

void TfrmLogin::Checked(bool ok, const QString& message, const QString& server, const QString& user,
                        const QString& password)
{
    // This runs inside the check's own answer: it goes on the next turn.
    DeleteSoon(std::move(m_check));
    SetTesting(false);
    // On failure the dialog stays open with the button enabled, so the user can retry.
    if (!ok) {
        ShowMessage(QStringLiteral("连接Oracle出错！") + message);
        return;
    }

    CurrentServer = server;
    CurrentUser = user;
    // Only the stored password is trimmed; the check used it as typed.
    CurrentPassword = TrimText(password);
    RememberUser = cbUsername->isChecked();

    // A known user name keeps its saved server and password, even when they differ now.
    const bool known = std::any_of(SavedConnections.cbegin(), SavedConnections.cend(),
                                   [](const TDBInfo& info) { return info.UserName == CurrentUser; });
    if (!known) {
        SavedConnections.append({CurrentServer, CurrentUser, CurrentPassword});
        // Another instance may have saved accounts meanwhile: the menu shows them too.
        const auto saved = SavedConnectionFile::Write(AppData.Path(), SavedConnections);
        SavedConnections.append(saved.Learned);
        if (!saved.Notice.isEmpty())
            ShowMessage(saved.Notice);
    }
    accept();
}

void RunLoginDialog(QWidget* parent, std::function<void(bool loggedIn)> done)
{
    try {
        auto* dialog = new TfrmLogin(parent);
        // The dialog deletes itself on close, and finished reports to done whether it was
        // accepted.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(dialog, &QDialog::finished, dialog,
                         [done](int result) { done(result == QDialog::Accepted); });
        // open() returns at once; the dialog stays window-modal until it finishes.
        dialog->open();
        return;
    } catch (const std::exception& e) {
        // A dialog that cannot be shown is reported, never swallowed.
        ReportUnhandledError(ExceptionText(e));
    } catch (...) {
        ReportUnhandledError(QStringLiteral("Unknown error"));
    }
    // Reached only when creating or opening the dialog threw.
    done(false);
}
