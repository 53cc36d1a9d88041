#pragma once

#include <QDialog>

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

    QString BuildConnectionString() const;
    // The connection string is what this check verifies; the values are taken from the fields
    // themselves, since a password may hold ';' or '=' and could not be parsed back.
    bool TestConnection(const QString& connectionString, QString& message);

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
    void AddField(TLimitedEdit* edit, const char* name, const QString& label, int top);

    bool m_testing = false;
};

// 0 after a successful login, -1 otherwise (closed, or the dialog could not be created or shown).
// A fresh dialog each call, destroyed afterwards.
int RunLoginDialog(QWidget* parent = nullptr);
