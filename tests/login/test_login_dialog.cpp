/*
 * Qt Test suite that drives the login dialog TfrmLogin through its layout, key and paste
 * filtering, Enter and Escape handling, field checks, the connection check and the saving of
 * accounts. init swaps the connection check for a lambda that records each attempt in m_attempts
 * and answers at once. It accepts only ORCL, scott and m_acceptedPassword, and can first run the
 * one-shot m_duringTest hook so a test can act while a check is pending. The login globals and
 * both folders are reset in init and cleanup, so each test starts from empty state in a fresh
 * temporary directory. The *_data slots feed rows that the matching tests read with QFETCH.
 */
#include "LoginTestSupport.h"
#include "TestSeams.h"
#include "login/ConnectionTester.h"
#include "login/LoginState.h"
#include "login/SavedConnectionFile.h"
#include "login/TLimitedEdit.h"
#include "login/UntLogin.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <optional>
#include <utility>

namespace {

// Failure text that the init seam passes to done for every attempt it refuses. The refusal tests
// expect it to appear after the connection-error prefix, with nothing added.
const QString kDenied = QStringLiteral("连接失败：ORA-01017: invalid username/password; logon denied");

// One call to the seam, holding the arguments exactly as received, so tests can check what
// actually reached the client, such as an untrimmed password.
struct Attempt
{
    QString server;
    QString user;
    QString password;
};

} // namespace

class TestLoginDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void layoutAndLook();
    void passwordShowsStarsUnderAStyleSheet();
    void prefill_data();
    void prefill();
    void typingRefusesCharacters_data();
    void typingRefusesCharacters();
    void refusedKeyNeverReachesTheField();
    void editingKeysStillWork();
    void pasteDropsRefusedCharacters_data();
    void pasteDropsRefusedCharacters();
    void controlCharactersNeverReachTheCheck_data();
    void controlCharactersNeverReachTheCheck();
    void enterMovesThroughFieldsAndLogsIn();
    void escapeDoesNotClose();
    void connectionStringIsExact();
    void refusedAttempts_data();
    void refusedAttempts();
    void successfulLoginWithNewUser_data();
    void successfulLoginWithNewUser();
    void knownUserKeepsSavedEntryAndFile();
    void startingAccountsMoveIntoTheDataFolderOnTheFirstSave();
    void editsDuringTheCheckAreNotStored();
    void failedFileWriteIsReportedAndDialogStaysOpen();
    void secondPressIsIgnoredWhileTesting();
    void theCheckAnswersFromTheEventLoop();
    void runLoginDialogResults();

private:
    // Owns the seams for a single test. The messages and errors lists collect what the dialog
    // reported. It is created in init and dropped first in cleanup.
    std::unique_ptr<TestSeams> m_seams;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Filled only by the seam lambdas. A count of zero shows that the dialog's own field checks
    // stopped the login before any client check.
    QList<Attempt> m_attempts;
    // The one account the stand-in for the client accepts.
    QString m_acceptedPassword = QStringLiteral("tiger");
    // One-shot hook that runs inside the check before done is called. It lets a test click, type
    // or close while the dialog is still waiting for the answer.
    std::function<void()> m_duringTest;
};

// Builds a clean world for each test: reset globals, new seams, an empty temporary directory with
// app and data subfolders, and a seam that answers synchronously.
void TestLoginDialog::init()
{
    // Runs before any dialog exists, so globals left by the previous test cannot prefill fields or
    // the saved list.
    ResetLoginState();
    m_seams = std::make_unique<TestSeams>();
    m_dir = std::make_unique<QTemporaryDir>();
    // An installed copy: the saved accounts go to the data folder, never beside the executable.
    AppFolder = m_dir->path() + "/app/";
    // The Installed kind keeps the data path apart from AppFolder. That split lets tests show that
    // saving never writes beside the executable.
    AppData = DataFolder(DataFolder::Kind::Installed, m_dir->path() + "/data/", AppFolder);
    QDir().mkpath(AppFolder);
    QDir().mkpath(AppData.Path());
    m_attempts.clear();
    m_acceptedPassword = "tiger";
    m_duringTest = nullptr;
    // Captures this, so the lambda must not outlive the test object. cleanup drops m_seams first
    // for that reason.
    seams().testConnection = [this](const QString& s, const QString& u, const QString& p,
                                    ConnectionTester::Done done) -> std::unique_ptr<IClientProcess> {
        m_attempts.append({s, u, p});
        // Runs once: whatever it does may lead back in here.
        if (auto during = std::exchange(m_duringTest, nullptr))
            during();
        // The comparison is exact and untrimmed. successfulLoginWithNewUser sets " tiger " here,
        // so it passes only if the password reaches the client with its blanks kept.
        if (s == "ORCL" && u == "scott" && p == m_acceptedPassword)
            done(true, QString());
        else
            done(false, kDenied);
        // done has already been called, so the dialog has its answer before btnLoginClick returns.
        // That is why tests check result() straight after the click.
        return nullptr;
    };
}

// Drops the seams first, then deletes the temporary folders, then clears the globals and the
// folder paths. The next init then starts from nothing.
void TestLoginDialog::cleanup()
{
    m_seams.reset();
    m_dir.reset();
    ResetLoginState();
    AppFolder.clear();
    AppData = DataFolder();
}

// Checks the dialog's fixed size, position, font, title-bar buttons and the geometry of each child
// against set numbers.
void TestLoginDialog::layoutAndLook()
{
    TfrmLogin dialog;
    QCOMPARE(dialog.windowTitle(), QString("数据库登录"));
    QCOMPARE(dialog.size(), QSize(370, 274));
    QCOMPARE(dialog.pos(), QPoint(500, 200));
    QCOMPARE(dialog.font().family(), QString("微软雅黑"));
    QCOMPARE(dialog.font().pixelSize(), 15);
    const Qt::WindowFlags flags = dialog.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowContextHelpButtonHint));

    QCOMPARE(dialog.findChild<QFrame*>("pnlData")->geometry(), QRect(0, 0, 370, 274));
    auto* button = dialog.findChild<QPushButton*>("btnLogin");
    QVERIFY(button);
    QCOMPARE(button->text(), QString("登录"));
    QCOMPARE(button->pos(), QPoint(206, 176));
    // Neither default nor autoDefault. Enter is therefore handled by the dialog itself, as
    // enterMovesThroughFieldsAndLogsIn checks, and not by QDialog's default button.
    QVERIFY(!button->isDefault() && !button->autoDefault());
    // The three edits, each with its expected buddy label text and its rectangle.
    const struct
    {
        const char* name;
        QString label;
        QRect geometry;
    } fields[] = {{"edtServerName", "服务名:", {128, 24, 121, 28}},
                  {"edtUserCode", "数据库用户名:", {128, 56, 121, 28}},
                  {"edtUserPass", "数据库密码:", {128, 89, 121, 28}}};
    for (const auto& field : fields) {
        auto* edit = dialog.findChild<TLimitedEdit*>(field.name);
        QVERIFY2(edit, field.name);
        QCOMPARE(edit->geometry(), field.geometry);
        QCOMPARE(edit->font().pixelSize(), 15);
        bool labelled = false;
        bool marked = false;
        // A field passes only if some label with its text is its buddy and ends left of it, and
        // some "*" label shares its top edge.
        for (QLabel* label : dialog.findChildren<QLabel*>()) {
            labelled |= label->text() == field.label && label->buddy() == edit &&
                        label->geometry().right() < field.geometry.left();
            marked |= label->text() == "*" && label->geometry().top() == field.geometry.top();
        }
        QVERIFY2(labelled, field.name);
        QVERIFY2(marked, field.name);
    }
    QCOMPARE(dialog.edtUserPass->echoMode(), QLineEdit::Password);
    QCOMPARE(dialog.edtUserPass->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr,
                                                    dialog.edtUserPass),
             int('*'));
    auto* box = dialog.findChild<QCheckBox*>("cbUsername");
    QVERIFY(box);
    QCOMPARE(box->text(), QString("记住用户名"));
    QCOMPARE(box->geometry(), QRect(40, 123, 103, 26));

    // Starting from the button, five Tabs must visit the three edits, then the checkbox, then wrap
    // back to the button.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    dialog.btnLogin->setFocus();
    QList<QWidget*> chain{QApplication::focusWidget()};
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        chain << QApplication::focusWidget();
    }
    QCOMPARE(chain, (QList<QWidget*>{button, dialog.edtServerName, dialog.edtUserCode, dialog.edtUserPass,
                                     box, button}));
}

// Rows give the globals set before the dialog opens and the text its two fields must show.
void TestLoginDialog::prefill_data()
{
    QTest::addColumn<bool>("remember");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("shownServer");
    QTest::addColumn<QString>("shownUser");
    QTest::newRow("remembered") << true << "ORCL"
                                << "scott"
                                << "ORCL"
                                << "scott";
    // Prefilled text goes through the same filter as typing. "OR-CL/1" loses '-' and '/' and shows
    // as "ORCL1".
    QTest::newRow("remembered, refused characters dropped") << true << "OR-CL/1"
                                                            << "a&b\"c<d>e[f]g|h'i%j"
                                                            << "ORCL1"
                                                            << "abcdefghij";
    QTest::newRow("not remembered") << false << "ORCL"
                                    << "scott"
                                    << ""
                                    << "";
    // Remembering is on but no account is current, so both fields stay empty.
    QTest::newRow("nobody logged in") << true << ""
                                      << ""
                                      << ""
                                      << "";
}

void TestLoginDialog::prefill()
{
    QFETCH(bool, remember);
    QFETCH(QString, server);
    QFETCH(QString, user);
    QFETCH(QString, shownServer);
    QFETCH(QString, shownUser);
    RememberUser = remember;
    CurrentServer = server;
    CurrentUser = user;
    // A password is always set, yet the field must open empty: the dialog never prefills the
    // password.
    CurrentPassword = "tiger";

    TfrmLogin dialog;
    QCOMPARE(dialog.edtServerName->text(), shownServer);
    QCOMPARE(dialog.edtUserCode->text(), shownUser);
    QCOMPARE(dialog.edtUserPass->text(), QString());
    QCOMPARE(dialog.cbUsername->isChecked(), remember);

    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // Once shown, focus starts on the service field, even when it is prefilled.
    QCOMPARE(QApplication::focusWidget(), dialog.edtServerName);
}

void TestLoginDialog::typingRefusesCharacters_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    // The twelve letters a to l alternate with every refused character, so only "abcdefghijkl"
    // should survive in each field.
    const QString all = "a&b\"c<d>e[f]g|h-i/j'k%l";
    QTest::newRow("service: every refused character") << "edtServerName" << all << "abcdefghijkl";
    QTest::newRow("user: every refused character") << "edtUserCode" << all << "abcdefghijkl";
    QTest::newRow("password: every refused character") << "edtUserPass" << all << "abcdefghijkl";
    // Backslash, punctuation, spaces and digits are not refused and must appear unchanged.
    QTest::newRow("everything else accepted") << "edtServerName"
                                              << "Back\\slash :;._@#$!()+=~`{}? 9"
                                              << "Back\\slash :;._@#$!()+=~`{}? 9";
}

void TestLoginDialog::typingRefusesCharacters()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    TfrmLogin dialog;
    auto* edit = dialog.findChild<TLimitedEdit*>(field);
    // keyClicks sends one key event per character, so this tests the key-level filter rather than
    // text assignment.
    QTest::keyClicks(edit, typed);
    QCOMPARE(edit->text(), shown);
}

void TestLoginDialog::refusedKeyNeverReachesTheField()
{
    // Were the key handed on and the character stripped afterwards, the selection would be gone.
    TfrmLogin dialog;
    auto* edit = dialog.edtUserPass;
    QTest::keyClicks(edit, "secret");
    edit->selectAll();
    // Zero textEdited signals show the refused keys produced no edit at all, not an edit that was
    // later undone.
    QSignalSpy edited(edit, &QLineEdit::textEdited);
    QTest::keyClicks(edit, "-/%");
    QCOMPARE(edit->text(), QString("secret"));
    QCOMPARE(edit->selectedText(), QString("secret"));
    QCOMPARE(edited.count(), 0);
}

// Backspace, copy, cut, undo and paste must still pass the key filter and work as in a plain line
// edit.
void TestLoginDialog::editingKeysStillWork()
{
    TfrmLogin dialog;
    auto* edit = dialog.edtServerName;
    QTest::keyClicks(edit, "ORCLX");
    QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(edit->text(), QString("ORCL"));

    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QString("ORCL"));
    QTest::keyClick(edit, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(edit->text(), QString());
    QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(edit->text(), QString("ORCL"));
    QTest::keyClick(edit, Qt::Key_End);
    // The clipboard holds "ORCL" from the copy and cut, so pasting at End doubles the text.
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(edit->text(), QString("ORCLORCL"));
}

void TestLoginDialog::pasteDropsRefusedCharacters_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Ctrl+V") << "ctrl-v";
    QTest::newRow("Shift+Insert") << "shift-insert";
    QTest::newRow("paste slot, as the context menu does") << "slot";
}

// The same filtered paste is reached by Ctrl+V, Shift+Insert and the paste() slot, each replacing
// the selected "old".
void TestLoginDialog::pasteDropsRefusedCharacters()
{
    QFETCH(QString, how);
    TfrmLogin dialog;
    auto* edit = dialog.edtUserCode;
    edit->setFilteredText("HEADoldTAIL");
    edit->setSelection(4, 3); // "old"
    // Only n, e, w and x survive the filter. "newx" replaces "old", giving HEADnewxTAIL with the
    // cursor after it at 4 + 4 = 8.
    QApplication::clipboard()->setText("n-e/w'&%|[x]\"<>");

    if (how == "ctrl-v")
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    else if (how == "shift-insert")
        QTest::keyClick(edit, Qt::Key_Insert, Qt::ShiftModifier);
    else
        edit->paste();
    QCOMPARE(edit->text(), QString("HEADnewxTAIL"));
    QCOMPARE(edit->cursorPosition(), 8);
    // Typing continues where the paste ended.
    QTest::keyClicks(edit, "!");
    QCOMPARE(edit->text(), QString("HEADnewx!TAIL"));
}

void TestLoginDialog::controlCharactersNeverReachTheCheck_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("text");
    // A line break in the password would end the client's connect line; the rest would run as
    // client commands.
    QTest::newRow("Ctrl+V, line breaks") << "ctrl-v"
                                         << "ti\nspool x\r\nger";
    QTest::newRow("paste slot, escape, DEL and tab") << "slot"
                                                     << "\x1bti\x7fg\ter\x01";
    QTest::newRow("assigned by the program") << "assign"
                                             << "ti\nger\"";
}

// Each row puts text into the password field by paste or setFilteredText, then presses Enter. The
// field and the seam must both receive the text with control characters, DEL and double quotes
// removed.
void TestLoginDialog::controlCharactersNeverReachTheCheck()
{
    QFETCH(QString, how);
    QFETCH(QString, text);
    TfrmLogin dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    dialog.edtServerName->setText("ORCL");
    dialog.edtUserCode->setText("scott");
    auto* edit = dialog.edtUserPass;
    edit->setFocus();
    QApplication::clipboard()->setText(text);
    if (how == "ctrl-v")
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    else if (how == "slot")
        edit->paste();
    else
        edit->setFilteredText(text);

    QString expected = text;
    // For example, "ti\nspool x\r\nger" becomes "tispool xger", and "\x1bti\x7fg\ter\x01" becomes
    // "tiger".
    expected.removeIf([](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f || c == u'"'; });
    QCOMPARE(edit->text(), expected);
    QTest::keyClick(edit, Qt::Key_Return);
    // Return in the password field starts the login, and exactly one check runs with the filtered
    // password.
    QCOMPARE(m_attempts.size(), 1);
    QCOMPARE(m_attempts.first().password, expected);
}

// Enter moves focus through the service and user fields without any checks. In the password field
// it acts as the login button.
void TestLoginDialog::enterMovesThroughFieldsAndLogsIn()
{
    TfrmLogin dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QCOMPARE(QApplication::focusWidget(), dialog.edtServerName);

    QTest::keyClick(dialog.edtServerName, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), dialog.edtUserCode);
    // Keypad Enter carries KeypadModifier and must behave like Return.
    QTest::keyClick(dialog.edtUserCode, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(QApplication::focusWidget(), dialog.edtUserPass);
    QVERIFY(m_seams->messages.isEmpty());

    // The service name is still empty: Enter in the password field presses the button.
    QTest::keyClick(dialog.edtUserPass, Qt::Key_Return);
    // The empty service field stops the login with its message, sends focus back to that field and
    // leaves the dialog open.
    QCOMPARE(m_seams->messages, QStringList{"请输入服务名！"});
    QCOMPARE(QApplication::focusWidget(), dialog.edtServerName);
    QVERIFY(dialog.isVisible());

    dialog.edtServerName->setText("ORCL");
    dialog.edtUserCode->setText("scott");
    dialog.edtUserPass->setText("tiger");
    dialog.edtUserPass->setFocus();
    QTest::keyClick(dialog.edtUserPass, Qt::Key_Return);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // A successful login does not clear the password field.
    QCOMPARE(dialog.edtUserPass->text(), QString("tiger"));
}

void TestLoginDialog::escapeDoesNotClose()
{
    TfrmLogin dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // QDialog normally rejects on Escape, but this dialog must stay visible.
    QTest::keyClick(dialog.edtServerName, Qt::Key_Escape);
    QVERIFY(dialog.isVisible());
}

// The service and user are trimmed, but the password is inserted verbatim. Blanks, ';' and '='
// stay unquoted inside the Password value.
void TestLoginDialog::connectionStringIsExact()
{
    TfrmLogin dialog;
    dialog.edtServerName->setText(" \tORCL ");
    dialog.edtUserCode->setText("  scott");
    dialog.edtUserPass->setText(" p;w=d ");
    QCOMPARE(dialog.BuildConnectionString(),
             QString("Provider=OraOLEDB.Oracle.1;Data Source=ORCL;User ID=scott;Password= p;w=d ;"
                     "Persist Security Info=True;Extended Properties=\"PLSQLRSet=1\";"));
}

// The focus column names the field that must get focus, or is empty when focus is not checked. The
// attempts column shows whether the client check was reached.
void TestLoginDialog::refusedAttempts_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("attempts");
    QTest::newRow("no service") << ""
                                << "scott"
                                << "tiger"
                                << "请输入服务名！"
                                << "edtServerName" << 0;
    QTest::newRow("service of blanks") << "   "
                                       << ""
                                       << ""
                                       << "请输入服务名！"
                                       << "edtServerName" << 0;
    QTest::newRow("user of blanks") << "ORCL"
                                    << "  "
                                    << "tiger"
                                    << "请输入数据库用户名！"
                                    << "edtUserCode" << 0;
    QTest::newRow("wrong password") << "ORCL"
                                    << "scott"
                                    << "lion"
                                    << "连接Oracle出错！" + kDenied << "" << 1;
    // Unlike the service and user, an empty password is not rejected locally and still goes to the
    // client.
    QTest::newRow("empty password goes to the client") << "ORCL"
                                                       << "scott"
                                                       << ""
                                                       << "连接Oracle出错！" + kDenied << "" << 1;
}

// Each refusal must leave the previous account, RememberUser, the saved list and both folders as
// they were. The dialog stays open with the button enabled and the typed text kept.
void TestLoginDialog::refusedAttempts()
{
    QFETCH(QString, server);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    QFETCH(int, attempts);
    CurrentServer = "PREV";
    CurrentUser = "prev";
    CurrentPassword = "prevpw";
    RememberUser = false;
    SavedConnections = {{"PREV", "prev", "prevpw"}};

    TfrmLogin dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    dialog.edtServerName->setText(server);
    dialog.edtUserCode->setText(user);
    dialog.edtUserPass->setText(password);
    // The box is ticked, yet a refused attempt must not store RememberUser.
    dialog.cbUsername->setChecked(true);
    dialog.btnLogin->setFocus();
    QTest::mouseClick(dialog.btnLogin, Qt::LeftButton);

    QCOMPARE(m_seams->messages, QStringList{message});
    QVERIFY(m_seams->errors.isEmpty());
    QCOMPARE(m_attempts.size(), attempts);
    if (!focus.isEmpty())
        QCOMPARE(QApplication::focusWidget()->objectName(), focus);
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(dialog.btnLogin->isEnabled());
    QCOMPARE(dialog.edtServerName->text(), server);
    QCOMPARE(dialog.edtUserPass->text(), password);
    QCOMPARE((TDBInfo{CurrentServer, CurrentUser, CurrentPassword}), (TDBInfo{"PREV", "prev", "prevpw"}));
    QCOMPARE(RememberUser, false);
    QCOMPARE(SavedConnections.size(), 1);
    // Both folders stay empty, so no set.xml is written for a refused attempt.
    QVERIFY(QDir(AppFolder).isEmpty());
    QVERIFY(QDir(AppData.Path()).isEmpty());
}

void TestLoginDialog::successfulLoginWithNewUser_data()
{
    QTest::addColumn<bool>("tick");
    QTest::newRow("box ticked") << true;
    QTest::newRow("box cleared: still saved") << false;
}

// A new user is appended to the saved list and written to the data folder whether or not the box
// is ticked. Only RememberUser follows the box.
void TestLoginDialog::successfulLoginWithNewUser()
{
    QFETCH(bool, tick);
    // RememberUser starts opposite to the box, so the later check proves the value comes from the
    // box.
    RememberUser = !tick;
    SavedConnections = {{"PROD", "system", "manager"}};
    m_acceptedPassword = " tiger ";

    TfrmLogin dialog;
    dialog.edtServerName->setText(" ORCL ");
    dialog.edtUserCode->setText("\tscott ");
    dialog.edtUserPass->setText(" tiger ");
    dialog.cbUsername->setChecked(tick);
    dialog.btnLoginClick();

    QVERIFY(m_seams->messages.isEmpty());
    QVERIFY(m_seams->errors.isEmpty());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // The client sees the password as typed; everything kept is trimmed.
    QCOMPARE(m_attempts.size(), 1);
    QCOMPARE(m_attempts[0].server, QString("ORCL"));
    QCOMPARE(m_attempts[0].user, QString("scott"));
    QCOMPARE(m_attempts[0].password, QString(" tiger "));
    QCOMPARE((TDBInfo{CurrentServer, CurrentUser, CurrentPassword}), (TDBInfo{"ORCL", "scott", "tiger"}));
    QCOMPARE(RememberUser, tick);
    const QList<TDBInfo> expected{{"PROD", "system", "manager"}, {"ORCL", "scott", "tiger"}};
    QCOMPARE(SavedConnections, expected);
    QList<TDBInfo> inFile;
    // Reads set.xml back from the data folder to show the file matches the in-memory list.
    SavedConnectionFile::ReadInto(AppData.Path(), inFile);
    QCOMPARE(inFile, expected);
    QVERIFY(QDir(AppFolder).isEmpty());

    // The next dialog follows the box.
    TfrmLogin next;
    QCOMPARE(next.edtServerName->text(), tick ? QString("ORCL") : QString());
    QCOMPARE(next.edtUserCode->text(), tick ? QString("scott") : QString());
    QCOMPARE(next.cbUsername->isChecked(), tick);
}

// The list already holds an entry for user scott, with another server and password. After login
// that entry and the empty folders stay unchanged, while the current account takes the new values.
void TestLoginDialog::knownUserKeepsSavedEntryAndFile()
{
    SavedConnections = {{"OLD", "scott", "oldpw"}};
    TfrmLogin dialog;
    dialog.edtServerName->setText("ORCL");
    dialog.edtUserCode->setText("scott");
    dialog.edtUserPass->setText("tiger");
    dialog.btnLoginClick();

    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE((TDBInfo{CurrentServer, CurrentUser, CurrentPassword}), (TDBInfo{"ORCL", "scott", "tiger"}));
    QCOMPARE(SavedConnections, (QList<TDBInfo>{{"OLD", "scott", "oldpw"}}));
    QVERIFY2(QDir(AppData.Path()).isEmpty() && QDir(AppFolder).isEmpty(),
             "the file was written for a known user");
}

void TestLoginDialog::startingAccountsMoveIntoTheDataFolderOnTheFirstSave()
{
    // What the window read at start from set.xml beside an installed copy.
    SavedConnectionFile::Write(AppFolder, {{"PROD", "system", "manager"}});
    QFile beside(AppFolder + "set.xml");
    QVERIFY(beside.open(QIODevice::ReadOnly));
    const QByteArray before = beside.readAll();
    beside.close();
    // With no set.xml in the data folder, ReadSaved returns the path it read from, the one beside
    // the executable.
    QCOMPARE(SavedConnectionFile::ReadSaved(AppData.Path(), AppFolder, SavedConnections),
             AppFolder + "set.xml");

    TfrmLogin dialog;
    dialog.edtServerName->setText("ORCL");
    dialog.edtUserCode->setText("scott");
    dialog.edtUserPass->setText("tiger");
    dialog.btnLoginClick();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(m_seams->errors.isEmpty());

    // The data folder now holds both; the file beside the executable is as it was, alone.
    const QList<TDBInfo> expected{{"PROD", "system", "manager"}, {"ORCL", "scott", "tiger"}};
    QList<TDBInfo> inFile;
    // Once the data folder holds set.xml, ReadSaved returns that path. The saved list there starts
    // with the account read from beside the executable.
    QCOMPARE(SavedConnectionFile::ReadSaved(AppData.Path(), AppFolder, inFile), AppData.Path() + "set.xml");
    QCOMPARE(inFile, expected);
    // Hidden entries are listed too, so no temporary or extra file may be left beside the
    // executable.
    QCOMPARE(QDir(AppFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"set.xml"});
    QVERIFY(beside.open(QIODevice::ReadOnly));
    QCOMPARE(beside.readAll(), before);
}

void TestLoginDialog::failedFileWriteIsReportedAndDialogStaysOpen()
{
    // A directory named set.xml makes writing the file fail.
    QVERIFY(QDir(AppData.Path()).mkdir("set.xml"));
    TfrmLogin dialog;
    dialog.show();
    dialog.edtServerName->setText("ORCL");
    dialog.edtUserCode->setText("scott");
    dialog.edtUserPass->setText("tiger");
    dialog.btnLoginClick();

    QCOMPARE(m_seams->errors.size(), 1);
    // The error must name the file in native separators.
    QVERIFY2(m_seams->errors[0].contains(QDir::toNativeSeparators(AppData.Path() + "set.xml")),
             qPrintable(m_seams->errors[0]));
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(dialog.btnLogin->isEnabled());
    // The account and the new entry were already set when the write failed.
    QCOMPARE((TDBInfo{CurrentServer, CurrentUser, CurrentPassword}), (TDBInfo{"ORCL", "scott", "tiger"}));
    QCOMPARE(SavedConnections, (QList<TDBInfo>{{"ORCL", "scott", "tiger"}}));

    // Pressing again finds the user in the list, writes nothing and closes.
    dialog.btnLoginClick();
    QCOMPARE(m_seams->errors.size(), 1);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(SavedConnections.size(), 1);
}

// While the check is pending, the hook records whether the button was enabled, then tries a click,
// Enter and close. All must be ignored, leaving one attempt and an accepted dialog.
void TestLoginDialog::secondPressIsIgnoredWhileTesting()
{
    TfrmLogin dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    dialog.edtServerName->setText("ORCL");
    dialog.edtUserCode->setText("scott");
    dialog.edtUserPass->setText("tiger");
    bool buttonEnabled = true;
    bool closedMeanwhile = false;
    m_duringTest = [&] {
        buttonEnabled = dialog.btnLogin->isEnabled();
        dialog.btnLoginClick();
        dialog.edtUserPass->setFocus();
        QTest::keyClick(dialog.edtUserPass, Qt::Key_Return);
        // QWidget::close returns false when the close event is ignored, so true here would mean
        // the dialog closed mid-check.
        closedMeanwhile = dialog.close();
    };
    dialog.btnLoginClick();

    QVERIFY(!buttonEnabled);
    QVERIFY(!closedMeanwhile);
    QCOMPARE(m_attempts.size(), 1);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(dialog.btnLogin->isEnabled());
}

namespace {

// The login dialog opened as the program opens it, and its answer once it closed: 0 after a
// login, -1 otherwise.
int RunAndWait()
{
    // Stays empty until RunLoginDialog's callback fires. A 60-second wait without it returns -2.
    std::optional<bool> answer;
    RunLoginDialog(nullptr, [&](bool loggedIn) { answer = loggedIn; });
    if (!QTest::qWaitFor([&] { return answer.has_value(); }, 60000))
        return -2;
    // Destroyed once closed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return *answer ? 0 : -1;
}

} // namespace

// The seam keeps done in answer instead of calling it. Until answer runs, the button is disabled,
// a second click makes no attempt, close is refused and CurrentUser stays empty.
void TestLoginDialog::theCheckAnswersFromTheEventLoop()
{
    // The real check answers later, as its client ends: the dialog waits in no loop of its own,
    // and until the answer the attempt cannot be repeated or the dialog closed.
    std::function<void()> answer;
    seams().testConnection = [&](const QString& s, const QString& u, const QString& p,
                                 ConnectionTester::Done done) -> std::unique_ptr<IClientProcess> {
        m_attempts.append({s, u, p});
        // done is captured by value, so it can still be called after the seam has returned.
        answer = [done] { done(true, QString()); };
        return nullptr;
    };
    TfrmLogin dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    dialog.edtServerName->setText("ORCL");
    dialog.edtUserCode->setText("scott");
    dialog.edtUserPass->setText("tiger");
    dialog.btnLoginClick();
    QVERIFY(answer);
    QVERIFY(!dialog.btnLogin->isEnabled());
    dialog.btnLoginClick();
    QVERIFY(!dialog.close());
    QCOMPARE(m_attempts.size(), 1);
    QVERIFY(CurrentUser.isEmpty());
    answer();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(dialog.btnLogin->isEnabled());
    QCOMPARE((TDBInfo{CurrentServer, CurrentUser, CurrentPassword}), (TDBInfo{"ORCL", "scott", "tiger"}));
}

// Each singleShot(0) runs from the event loop that qWaitFor spins. It acts only if a TfrmLogin is
// the active modal widget, so each run opens and closes a separate dialog.
void TestLoginDialog::runLoginDialogResults()
{
    // Counts top-level TfrmLogin widgets. Zero after each run shows the dialog was deleted once
    // its answer came.
    const auto openDialogs = [] {
        int count = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            count += qobject_cast<TfrmLogin*>(w) != nullptr;
        return count;
    };
    QCOMPARE(openDialogs(), 0);

    // Closed with the close box.
    QTimer::singleShot(0, this, [] {
        if (auto* dialog = qobject_cast<TfrmLogin*>(QApplication::activeModalWidget()))
            dialog->close();
    });
    QCOMPARE(RunAndWait(), -1);
    QCOMPARE(openDialogs(), 0);
    QVERIFY(CurrentUser.isEmpty());

    // A failed attempt, then a good one.
    QTimer::singleShot(0, this, [] {
        auto* dialog = qobject_cast<TfrmLogin*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        dialog->edtServerName->setText("ORCL");
        dialog->edtUserCode->setText("scott");
        dialog->edtUserPass->setText("lion");
        // click() runs the login synchronously and the seam answers at once. The refusal message
        // is recorded before the password is changed and the second click succeeds.
        dialog->btnLogin->click();
        dialog->edtUserPass->setText("tiger");
        dialog->btnLogin->click();
    });
    QCOMPARE(RunAndWait(), 0);
    // Only the refusal produced a message. The successful attempt adds none.
    QCOMPARE(m_seams->messages, QStringList{"连接Oracle出错！" + kDenied});
    QCOMPARE((TDBInfo{CurrentServer, CurrentUser, CurrentPassword}), (TDBInfo{"ORCL", "scott", "tiger"}));
    QCOMPARE(openDialogs(), 0);

    // A fresh dialog each time, prefilled from the new account.
    QString prefilled;
    QTimer::singleShot(0, this, [&] {
        if (auto* dialog = qobject_cast<TfrmLogin*>(QApplication::activeModalWidget())) {
            prefilled = dialog->edtServerName->text() + "|" + dialog->edtUserCode->text() + "|" +
                        dialog->edtUserPass->text();
            dialog->close();
        }
    });
    QCOMPARE(RunAndWait(), -1);
    // The third dialog shows the new service and user, and its password field is empty.
    QCOMPARE(prefilled, QString("ORCL|scott|"));
}

// Generates main, which creates the QApplication and runs the private slots with init and cleanup
// around each.
QTEST_MAIN(TestLoginDialog)
void TestLoginDialog::passwordShowsStarsUnderAStyleSheet()
{
    // The skin installs an application style sheet; the mask must stay '*' under it.
    qApp->setStyleSheet(QStringLiteral("QLineEdit { padding: 1px; }"));
    TfrmLogin dialog;
    dialog.edtUserPass->setText(QStringLiteral("tiger"));
    const QString shown = dialog.edtUserPass->displayText();
    qApp->setStyleSheet(QString());
    QCOMPARE(shown, QStringLiteral("*****"));
}

// The hook rewrites all three fields during the pending check. The stored account and saved list
// must still hold the values that were checked.
void TestLoginDialog::editsDuringTheCheckAreNotStored()
{
    TfrmLogin dialog;
    dialog.edtServerName->setText("ORCL");
    dialog.edtUserCode->setText("scott");
    dialog.edtUserPass->setText("tiger");
    // The window stays live while the client answers; an edit then was never checked.
    m_duringTest = [&] {
        dialog.edtServerName->setText("OTHER");
        dialog.edtUserCode->setText("intruder");
        dialog.edtUserPass->setText("unchecked");
    };
    dialog.btnLoginClick();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE((TDBInfo{CurrentServer, CurrentUser, CurrentPassword}), (TDBInfo{"ORCL", "scott", "tiger"}));
    QCOMPARE(SavedConnections, QList<TDBInfo>({{"ORCL", "scott", "tiger"}}));
}

#include "test_login_dialog.moc"
