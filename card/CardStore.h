#pragma once
// The card window's reads and writes: the card and its members as stored,
// the look-ups of the window and its member editor, and the save of a card
// with its members, its action-log entries, the booking of a new
// registration number and the card's points, as one unit.
#include "CardRules.h"
#include "platform/firebird/Firebird.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace pelvor {

class TDataModule1;

// True when the text is a whole number that no card has as its registration number.
bool IsRegNumberFree(fb::Transaction& tx, const QString& text);
// True when a person with this number belongs to a card of state 0, 1 or 2.
bool IsPersonalNumberOnLiveCard(fb::Transaction& tx, const QString& number);
// The name of the first stored person with this number.
std::optional<QString> StoredPersonName(fb::Transaction& tx, const QString& number);

// The members of a card in list order (by type, then as stored).
std::vector<StoredMember> readMembers(fb::Transaction& tx, int cardId);

// A stored card: the values a save writes, as the window's controls show them.
struct StoredCard {
    // Null columns read as empty texts, invalid dates, codes 0 (the first
    // item of their list) and marks off. Numbers read as their text; the
    // income as the window shows it (incomeText).
    CardForm card;
    double income = 0; // INCOME; 0 when null
    QString sysNotes;  // SYS_NOTES: the trail of state changes, which no card save writes
};

// The card with this id, or nothing when no card has it.
std::optional<StoredCard> readCard(fb::Transaction& tx, int cardId);

// The registration number proposed for a new card: one above the highest
// stored, 1 in an empty register.
int nextRegNumber(fb::Transaction& tx);

// The whole years an address must have been registered before a card is
// entered in the register (NOM row 3).
int minAddressYears(fb::Transaction& tx);

// The card-level change trail of an existing card: one action-log entry per
// key field that differs from the snapshot taken when the card was loaded.
void WriteChangeTrail(TDataModule1& dm, const CardSnapshot& loaded, const CardForm& card, const QStringList& groups,
                      const QStringList& states, int cardId);

// What one save writes.
struct CardSave {
    bool newCard = true;
    int cardId = 0; // the existing card
    CardForm card;
    std::vector<MemberRow> members;
    int kids = 0;          // CountChildren
    CardSnapshot snapshot; // the existing card's key fields as loaded
    QStringList groups, states, socGroups; // the lists the codes index
};

struct CardSaveResult {
    // Invalid or used registration number, also one that another workstation
    // registered while this save ran: nothing written.
    bool numberTaken = false;
    int cardId = 0;
};

// Writes the card, its members and its log entries, books a new card's
// registration number in NOM row 1 and recomputes the points, all in the
// data module's transaction, without committing. Throws fb::Error.
CardSaveResult WriteCard(TDataModule1& dm, const CardSave& save);

// The save as one unit. A hard commit first, so that the unit begins from a
// fresh snapshot and sees what other workstations committed; then WriteCard,
// committed retaining at the end. A registration number found taken, or any
// failure, rolls the unit back whole; a failure is rethrown.
CardSaveResult SaveCardUnit(TDataModule1& dm, const CardSave& save);

} // namespace pelvor
