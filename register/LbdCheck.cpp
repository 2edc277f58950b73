/*
 * Turns a register lookup into the seven texts of the check window and writes the clerk's ticked
 * texts into the card window's texts. LbdTextsOf builds every field from a TPersonInfo already
 * filled by Lookup, using RegisterAddress for both addresses, IdentityCardText for the card and
 * registerDateText for the dates. ApplyLbdChoice then takes an LbdTexts and an LbdChoice and
 * changes only the CardTexts fields whose box is ticked.
 */
#include "LbdCheck.h"

#include "platform/DateTime.h"

namespace pelvor {
namespace {

// A register date of 0 is the absent date, so it becomes an empty text instead of a converted day.
QString registerDateText(TDateTime date) { return date == 0 ? QString() : dateText(fromTDateTime(date).date()); }

// "; " between what a notes text holds and what is added to it.
void appendSeparator(QString& notes) {
    if (!notes.isEmpty())
        notes += QStringLiteral("; ");
}

} // namespace

QString RegisterAddress(const QString& place, const QString& street, const QString& number, const QString& entrance,
                        const QString& floor, const QString& apartment) {
    if (place.isEmpty() && street.isEmpty() && number.isEmpty() && entrance.isEmpty() && floor.isEmpty() &&
        apartment.isEmpty())
        return {}; // the register knows no such address
    // Place, street and number are always joined by blanks, even when some are empty; the labelled
    // parts follow only when present, so entrance "А", floor "3" and no apartment add " вх.А
    // ет.3".
    QString text = place + QLatin1Char(' ') + street + QLatin1Char(' ') + number;
    if (!entrance.isEmpty())
        text += QStringLiteral(" вх.") + entrance;
    if (!floor.isEmpty())
        text += QStringLiteral(" ет.") + floor;
    if (!apartment.isEmpty())
        text += QStringLiteral(" ап.") + apartment;
    return text;
}

QString IdentityCardText(const TPersonInfo& p) {
    if (p.IdDocNumber.isEmpty() || p.IdDocDate == 0)
        return {};
    QString text = QStringLiteral("№") + p.IdDocNumber + QStringLiteral(" от ") + registerDateText(p.IdDocDate);
    // "издаден от" appears when either the issuer or the RDVR part is known, so a card with only
    // RDVR "Пловдив" reads ",издаден от  РДВР-Пловдив".
    if (!p.IdDocRPU.isEmpty() || !p.IdDocRDVR.isEmpty())
        text += QStringLiteral(",издаден от ") + p.IdDocRPU;
    if (!p.IdDocRDVR.isEmpty())
        text += QStringLiteral(" РДВР-") + p.IdDocRDVR;
    return text + QLatin1Char(' ') + p.IdDocPopulatedPlace;
}

LbdTexts LbdTextsOf(const TPersonInfo& p, const QString& egn) {
    LbdTexts t;
    t.name = RegisterName(p);
    t.egn = egn;
    t.address1 = RegisterAddress(p.PAddrPopulatedPlace, p.PAddrStreet, p.PAddrNumber, p.PAddrEntrance, p.PAddrFloor,
                                 p.PAddrAppartment);
    t.addrReg1 = registerDateText(p.PAddrDate);
    t.address2 = RegisterAddress(p.CAddrPopulatedPlace, p.CAddrStreet, p.CAddrNumber, p.CAddrEntrance, p.CAddrFloor,
                                 p.CAddrAppartment);
    t.addrReg2 = registerDateText(p.CAddrDate);
    t.idInfo = IdentityCardText(p);
    return t;
}

void ApplyLbdChoice(const LbdTexts& found, const LbdChoice& choice, CardTexts& card) {
    if (choice.name)
        card.memberName = found.name;
    if (choice.address2)
        card.address = found.address2;
    // An empty register date never overwrites a date the card already holds, even when its box is
    // ticked.
    if (choice.addrReg2 && !found.addrReg2.isEmpty())
        card.addressDate = found.addrReg2;
    if (choice.address1) {
        appendSeparator(card.notes);
        card.notes += QStringLiteral("Постоянен адрес: ") + found.address1;
    }
    // The permanent address's date is added only right after that address, so ticking its box
    // alone changes nothing.
    if (choice.addrReg1 && choice.address1 && !found.addrReg1.isEmpty())
        card.notes += QStringLiteral(", адр.рег от дата ") + found.addrReg1;
    if (choice.idInfo) {
        appendSeparator(card.memberNotes);
        if (!found.idInfo.isEmpty())
            card.memberNotes += QStringLiteral("Лична карта ") + found.idInfo;
    }
}

} // namespace pelvor
