#pragma once
// The register check window "Проверка в Локална База Данни": what the
// population register holds on the card window's member, each field with a
// box the clerk ticks to take it into the card. One window serves the whole
// run, so the boxes keep the clerk's choice from one check to the next.
#include "LbdCheck.h"

#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class TLBDForm;
}

namespace pelvor {

class TLBDForm : public QDialog {
    Q_OBJECT
public:
    static inline const QString kNotFound = QStringLiteral("Лице с това ЕГН не фигурира в Локална База Данни");

    explicit TLBDForm(QWidget* parent = nullptr);
    ~TLBDForm() override;

    // The fields, filled anew for each check; the boxes as the clerk left them.
    void fill(const LbdTexts& texts);
    LbdTexts texts() const;
    LbdChoice choice() const;

    // Shows the window modally; true when the clerk confirmed with Button1.
    // Tests replace it.
    std::function<bool(TLBDForm& window)> showModal;

    // The check of the card window's "ЛБД" button: looks the member's number
    // up in the register, shows what it holds and, when the clerk confirms,
    // puts the ticked fields into `card`. Says so when the register does not
    // know the number or cannot be reached. True when `card` was changed;
    // nothing is stored here.
    bool CheckMember(CardTexts& card);

private:
    std::unique_ptr<Ui::TLBDForm> ui;
};

} // namespace pelvor
