#pragma once
// The login library's password change dialog: the old password and the new
// one twice. A refusal is said in the dialog; the check is LoginCheck's.
#include "LoginCheck.h"
#include "ui_PasswordDialog.h"

#include <QDialog>

namespace pelvor::login {

class PasswordDialog : public QDialog {
public:
    // exec() returns this when the register could not be used; outcome() says why.
    static constexpr int Failed = 2;

    PasswordDialog(const LoginCheck& check, const QString& loginName, const QString& caption,
                   QWidget* parent = nullptr);
    const CheckResult& outcome() const { return outcome_; }

private:
    void tryChange();

    Ui::PasswordDialog ui_;
    const LoginCheck& check_;
    QString loginName_;
    CheckResult outcome_;
};

} // namespace pelvor::login
