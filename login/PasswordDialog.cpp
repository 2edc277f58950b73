/*
 * Shows the password change dialog for a fixed login name. Each press of OK passes the old
 * password and the new one typed twice to LoginCheck::changePassword. The dialog closes on
 * acceptance, or with Failed when the register cannot be used. A refusal shows its message and
 * clears all three password fields.
 */
#include "PasswordDialog.h"

#include <QGuiApplication>
#include <QPushButton>

namespace pelvor::login {

PasswordDialog::PasswordDialog(const LoginCheck& check, const QString& loginName, const QString& caption,
                               QWidget* parent)
    : QDialog(parent), check_(check), loginName_(loginName) {
    ui_.setupUi(this);
    // Without a caption, the window keeps the title set by setupUi.
    if (!caption.isEmpty())
        setWindowTitle(caption + QStringLiteral(": промяна на паролата"));
    ui_.buttonBox->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Промени"));
    ui_.buttonBox->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отказ"));
    ui_.LoginName->setText(loginName);
    ui_.OldPassword->setFocus();
    connect(ui_.buttonBox, &QDialogButtonBox::accepted, this, [this] { tryChange(); });
    connect(ui_.buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void PasswordDialog::tryChange() {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // The login name comes from the constructor, not from the dialog's field.
    outcome_ = check_.changePassword(loginName_, ui_.OldPassword->text(), ui_.NewPassword->text(),
                                     ui_.RepeatedPassword->text());
    QGuiApplication::restoreOverrideCursor();
    switch (outcome_.outcome) {
    case CheckResult::Accepted: accept(); break;
    case CheckResult::Failed: done(Failed); break;
    case CheckResult::Refused:
        ui_.Message->setText(outcome_.message);
        // All three fields are cleared, whichever check refused, so every entry is typed again.
        ui_.OldPassword->clear();
        ui_.NewPassword->clear();
        ui_.RepeatedPassword->clear();
        ui_.OldPassword->setFocus();
        break;
    }
}

} // namespace pelvor::login
