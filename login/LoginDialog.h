#pragma once
// The login library's login dialog: login name (the last one used already
// filled in) and password. A wrong password is said in the dialog and the
// user tries again; the check itself is LoginCheck's.
#include "LoginCheck.h"
#include "ui_LoginDialog.h"

#include <QDialog>

namespace pelvor::login {

class LoginDialog : public QDialog {
public:
    // exec() returns this when the register could not be used; outcome() says why.
    static constexpr int Failed = 2;

    LoginDialog(const LoginCheck& check, const QString& lastLogin, QWidget* parent = nullptr);
    const CheckResult& outcome() const { return outcome_; }

private:
    void tryLogin();

    Ui::LoginDialog ui_;
    const LoginCheck& check_;
    CheckResult outcome_;
};

} // namespace pelvor::login
