/*
 * Shows one register lookup in the check window and carries the confirmed choice into the card.
 * CheckMember looks the member's number up through PersonRegister, fills the fields with fill and
 * runs showModal. On confirmation it hands texts() and choice() to ApplyLbdChoice.
 */
#include "LbdDialog.h"

#include "ui_LbdDialog.h"

#include "platform/Messages.h"

#include <QPushButton>

namespace pelvor {

TLBDForm::TLBDForm(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TLBDForm>()) {
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    connect(ui->Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
    // exec blocks until accept or reject, which Button1 and Button2 trigger.
    showModal = [](TLBDForm& window) { return window.exec() == QDialog::Accepted; };
}

TLBDForm::~TLBDForm() = default;

void TLBDForm::fill(const LbdTexts& t) {
    ui->Name->setText(t.name);
    ui->EGN->setText(t.egn);
    ui->Address1->setText(t.address1);
    ui->AddrReg1->setText(t.addrReg1);
    ui->Address2->setText(t.address2);
    ui->AddrReg2->setText(t.addrReg2);
    ui->IDInfo->setText(t.idInfo);
    // Long texts are read from their beginning.
    for (QLineEdit* e : {ui->Name, ui->EGN, ui->Address1, ui->AddrReg1, ui->Address2, ui->AddrReg2, ui->IDInfo})
        e->setCursorPosition(0);
}

LbdTexts TLBDForm::texts() const {
    return {ui->Name->text(),     ui->EGN->text(),      ui->Address1->text(), ui->AddrReg1->text(),
            ui->Address2->text(), ui->AddrReg2->text(), ui->IDInfo->text()};
}

LbdChoice TLBDForm::choice() const {
    // The aggregate order matches LbdChoice's members, so CB1 lands on name and CB7 on idInfo.
    return {ui->CB1->isChecked(), ui->CB2->isChecked(), ui->CB3->isChecked(), ui->CB4->isChecked(),
            ui->CB5->isChecked(), ui->CB6->isChecked(), ui->CB7->isChecked()};
}

bool TLBDForm::CheckMember(CardTexts& card) {
    const std::shared_ptr<TPersonInfo> reg = PersonRegister();
    try {
        // Lookup throws PersonInfoError when the client has no connection; the error is caught and
        // shown here, and the card stays unchanged.
        if (!reg->Lookup(card.memberEgn)) {
            showInfo(kNotFound);
            return false;
        }
    } catch (const PersonInfoError& e) {
        showError(e.message());
        return false;
    }
    fill(LbdTextsOf(*reg, card.memberEgn));
    if (!showModal(*this))
        return false;
    // The fields are read back from the window instead of being taken from the lookup, so the card
    // gets whatever the fields hold when the clerk confirms.
    ApplyLbdChoice(texts(), choice(), card);
    return true;
}

} // namespace pelvor
