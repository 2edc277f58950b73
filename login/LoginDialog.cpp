/*
 * Shows the login dialog. Each press of OK runs LoginCheck::login and keeps its outcome. The
 * dialog closes only on acceptance or on a failure of the register. A refusal keeps the dialog
 * open for another try.
 */
#include "LoginDialog.h"

#include <QGuiApplication>
#include <QPushButton>

namespace pelvor::login {

LoginDialog::LoginDialog(const LoginCheck& check, const QString& lastLogin, QWidget* parent)
    : QDialog(parent), check_(check) {
    ui_.setupUi(this);
    ui_.buttonBox->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Вход"));
    ui_.buttonBox->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отказ"));
    ui_.LoginName->setText(lastLogin);
    (lastLogin.isEmpty() ? ui_.LoginName : ui_.Password)->setFocus();
    // OK goes to tryLogin instead of accept, so a refused login keeps the dialog open.
    connect(ui_.buttonBox, &QDialogButtonBox::accepted, this, [this] { tryLogin(); });
    connect(ui_.buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void LoginDialog::tryLogin() {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // The login name is trimmed; the password is passed exactly as typed.
    outcome_ = check_.login(ui_.LoginName->text().trimmed(), ui_.Password->text());
    QGuiApplication::restoreOverrideCursor();
    switch (outcome_.outcome) {
    case CheckResult::Accepted: accept(); break;
    case CheckResult::Failed: done(Failed); break;
    case CheckResult::Refused:
        ui_.Message->setText(outcome_.message);
        ui_.Password->clear();
        ui_.Password->setFocus();
        break;
    }
}

} // namespace pelvor::login
