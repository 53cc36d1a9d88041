#pragma once

#include "foundation/ClientProcess.h"

#include <QDialog>
#include <functional>
#include <memory>

class QCheckBox;
class QFrame;
class QPushButton;
class TLimitedEdit;

// The login dialog: verifies a service, user and password through the client and makes them the
// current account. Callers go through RunLoginDialog.
class TfrmLogin : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmLogin(QWidget* parent = nullptr);

    ~TfrmLogin() override;

    QString BuildConnectionString() const;
    // The connection string is what this check verifies; the values are taken from the fields
    // themselves, since a password may hold ';' or '=' and could not be parsed back. done hears
    // the outcome; the handle ends the check.
    std::unique_ptr<IClientProcess> TestConnection(const QString& connectionString,
                                                   std::function<void(bool ok, const QString& message)> done);

    QFrame* pnlData = nullptr;
    QPushButton* btnLogin = nullptr;
    TLimitedEdit* edtServerName = nullptr;
    TLimitedEdit* edtUserCode = nullptr;
    TLimitedEdit* edtUserPass = nullptr;
    QCheckBox* cbUsername = nullptr;

public slots:
    void btnLoginClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void edtUserPass1KeyPress();
    void LoginClicked();
    void Checked(bool ok, const QString& message, const QString& server, const QString& user,
                 const QString& password);
    void SetTesting(bool testing);
    void AddField(TLimitedEdit* edit, const char* name, const QString& label, int top);

    bool m_testing = false;
    std::unique_ptr<IClientProcess> m_check;
};

// Opens a fresh login dialog, modal to parent, and returns at once; done(true) after a successful
// login, done(false) when it was closed without one or could not be created or shown. The dialog
// is destroyed afterwards.
void RunLoginDialog(QWidget* parent, std::function<void(bool loggedIn)> done);
