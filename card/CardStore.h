#pragma once
// The card window's reads and writes: the card and its members as stored,
// the look-ups of the window and its member editor, and the save of a card
// with its members, its action-log entries, the booking of a new
// registration number and the card's points, as one unit.
#include "CardRules.h"
#include "platform/firebird/Firebird.h"

#include <QString>
#include <QStringList>
#include <QVariant>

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
    QVariantList values; // the columns a save compares (CardVersion), as stored
};

// The card with this id, or nothing when no card has it.
std::optional<StoredCard> readCard(fb::Transaction& tx, int cardId);

// A stored card as a window loaded it, to tell at the save whether another
// workstation changed it since: the stored values of the card columns a save
// writes, and the members with all their columns. KIDS, which the save
// counts from the members, the points, the ranking place and SYS_NOTES are
// left out: other operations write them (a points recompute, the ranking, a
// state change's trail line), a card save writes none of them back from the
// window, and they would make a save ask after every such run. STATUS is
// compared: the save writes back the state the window shows.
struct CardVersion {
    QVariantList card;
    std::vector<StoredMember> members; // in list order
};
bool operator==(const CardVersion& a, const CardVersion& b);
// The card as stored now, in two queries; nothing when no card has this id.
std::optional<CardVersion> readCardVersion(fb::Transaction& tx, int cardId);
// The members `now` holds that `before` did not: added at another workstation.
std::vector<StoredMember> membersAddedSince(const CardVersion& before, const CardVersion& now);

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
    // The existing card as the window loaded it: what the save expects to
    // find stored, and the member records the list rows came from. Without
    // it the save writes whatever is stored.
    std::optional<CardVersion> loaded;
    // The card as stored when the user chose to save over another
    // workstation's changes: expected instead of `loaded`.
    std::optional<CardVersion> overwrite;
};

struct CardSaveResult {
    // Invalid or used registration number, also one that another workstation
    // registered while this save ran: nothing written.
    bool numberTaken = false;
    // Another workstation deleted the existing card since it was loaded: nothing written.
    bool deletedElsewhere = false;
    // The card as stored, when another workstation changed it (or its
    // members) since it was loaded: nothing written.
    std::optional<CardVersion> changedElsewhere;
    int cardId = 0;
};

// Writes the card, its members and its log entries, books a new card's
// registration number in NOM row 1 and recomputes the points, all in the
// data module's transaction, without committing. The list rows pair by
// position with the members the window loaded, where they are still stored
// (with the members stored now when nothing was loaded); stored members
// left unpaired are removed. Throws fb::Error.
CardSaveResult WriteCard(TDataModule1& dm, const CardSave& save);

// The save as one unit. A hard commit first, so that the unit begins from a
// fresh snapshot and sees what other workstations committed; an existing
// card is then read again and compared with what the save expects to find
// (CardSave::loaded or ::overwrite); then WriteCard, committed retaining at
// the end. A card changed or deleted elsewhere, a registration number found
// taken, or any failure, rolls the unit back whole; a failure is rethrown
// (a row another workstation holds past the lock timeout as a lock conflict).
CardSaveResult SaveCardUnit(TDataModule1& dm, const CardSave& save);

} // namespace pelvor
