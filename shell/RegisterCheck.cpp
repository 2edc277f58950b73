/*
 * Reads the member's and the card's texts from the card window's named controls, lets the register
 * check window change a copy, and writes back only what it changed. installRegisterCheck sets the
 * card window's registerCheck to a closure that holds references to both windows. Each call of
 * that closure takes a snapshot with readCard and hands a copy to CheckMember. When CheckMember
 * returns true, writeCard compares the copy with the snapshot, so untouched card fields keep their
 * values and the card is marked modified only when one of its own fields changed.
 */
#include "RegisterCheck.h"

#include "card/ViewKarton.h"
#include "ident/Dates.h"
#include "platform/DateTime.h"
#include "register/LbdDialog.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace pelvor {
namespace {

// Finds a control among the card window's children by object name. A missing control ends the
// program through qFatal instead of returning null, so a renamed control in the card window fails
// at the first check rather than being skipped.
template <typename T>
T& field(TViewKart& card, const char* name) {
    T* w = card.findChild<T*>(QString::fromLatin1(name));
    if (!w)
        qFatal("the card window has no control %s", name);
    return *w;
}

CardTexts readCard(TViewKart& card) {
    CardTexts t;
    t.memberName = field<QLineEdit>(card, "FirstName").text();
    t.memberEgn = field<QLineEdit>(card, "PersonEGN").text();
    t.memberNotes = field<QLineEdit>(card, "PersonNotes").text();
    t.address = field<QLineEdit>(card, "ebAdress").text();
    // The address date travels as text, so the check window edits it like any other field;
    // writeCard parses it back.
    t.addressDate = dateText(field<QDateEdit>(card, "dtAdress").date());
    t.notes = field<QPlainTextEdit>(card, "mNotes").toPlainText();
    return t;
}

void writeCard(TViewKart& card, const CardTexts& before, const CardTexts& after) {
    // The member's fields go into the member list with the editor's own
    // buttons; the card's fields are the card's changes.
    field<QLineEdit>(card, "FirstName").setText(after.memberName);
    field<QLineEdit>(card, "PersonNotes").setText(after.memberNotes);
    if (after.address != before.address)
        field<QLineEdit>(card, "ebAdress").setText(after.address);
    if (after.addressDate != before.addressDate) {
        // A result of 0 is taken as an unreadable date, and the date control then keeps its old
        // value, although the text itself changed.
        const TDateTime date = ParseDateTimeText(after.addressDate);
        if (date != 0)
            field<QDateEdit>(card, "dtAdress").setDate(fromTDateTime(date).date());
    }
    if (after.notes != before.notes)
        field<QPlainTextEdit>(card, "mNotes").setPlainText(after.notes);
    // Only address, address date and notes mark the card modified. The member's name and notes are
    // written back without any comparison, and they never set Modified.
    if (after.address != before.address || after.addressDate != before.addressDate || after.notes != before.notes)
        card.Modified = true;
}

} // namespace

void installRegisterCheck(TViewKart& card, TLBDForm& window) {
    card.registerCheck = [&card, &window] {
        const CardTexts before = readCard(card);
        CardTexts texts = before;
        if (window.CheckMember(texts))
            writeCard(card, before, texts);
    };
}

} // namespace pelvor
