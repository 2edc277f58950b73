#pragma once
// The register check of a card's member ("ЛБД"): the texts the check window
// shows for a person found in the population register, and what the clerk's
// ticks put into the card window. Plain texts, no widgets.
#include "PersonInfo.h"

#include <QString>

namespace pelvor {

// The check window's seven fields.
struct LbdTexts {
    QString name;     // Name: first, middle and last name
    QString egn;      // EGN: the number looked up
    QString address1; // Address1: the permanent address
    QString addrReg1; // AddrReg1: its registration date, dd.mm.yyyy
    QString address2; // Address2: the current address
    QString addrReg2; // AddrReg2: its registration date, dd.mm.yyyy
    QString idInfo;   // IDInfo: the identity card
};

// The check window's boxes CB1..CB7, one for each field in the same order.
struct LbdChoice {
    bool name = true;
    bool egn = true;
    bool address1 = false;
    bool addrReg1 = false;
    bool address2 = false;
    bool addrReg2 = false;
    bool idInfo = false;
};

// What the check reads from and writes to the card window.
struct CardTexts {
    QString memberName;  // FirstName
    QString memberEgn;   // PersonEGN, only read
    QString memberNotes; // PersonNotes
    QString address;     // ebAdress
    QString addressDate; // dtAdress, dd.mm.yyyy
    QString notes;       // mNotes
};

// "Горна Липа 12 вх.А ет.3 ап.7": place, street and number, then entrance,
// floor and apartment where the register has them; empty when it has none
// of the parts.
QString RegisterAddress(const QString& place, const QString& street, const QString& number, const QString& entrance,
                        const QString& floor, const QString& apartment);
// "№645123456 от 01.03.2015,издаден от МВР РДВР-Пловдив гр. Пловдив"; empty
// without a card number or a date of issue.
QString IdentityCardText(const TPersonInfo& person);
// The texts of a person found under `egn`; a date the register lacks is empty.
LbdTexts LbdTextsOf(const TPersonInfo& person, const QString& egn);

// Puts the ticked fields into the card window's texts, in the order the
// clerk reads them: the name, the current address and its date, the
// permanent address (with its date when both are ticked) at the end of the
// card's notes, the identity card at the end of the member's notes.
void ApplyLbdChoice(const LbdTexts& found, const LbdChoice& choice, CardTexts& card);

} // namespace pelvor
