#pragma once
// The card's values as the window holds them, what the window checks before
// a save and the texts of the change trail it leaves in the action log.
// No widgets and no SQL: the checks of texts take the column lengths
// from the schema the program declares, the card as stored is read and
// written in CardStore.
#include "Members.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <vector>

namespace pelvor {

// The card's values as the window's controls hold them.
struct CardForm {
    QString regNum; // ebRegNum
    QDate regDate;  // AddDate
    QString docIdTxt;
    int group = -1; // cbGroup index, -1 when nothing is chosen
    QDate groupDate;
    int status = -1;
    QString gotHouse;
    QDate checkDate;
    QString checkName;
    bool aloneParent = false;
    bool hardLife = false;
    QString dekId;
    QDate dekDate;
    QString yearsNoDeclr;
    QString address;
    QDate addressDate;
    int lData = -1;
    QString lConditions;
    int lReason = -1;
    QString income;
    int kart = -1;
    QString assets;
    QString deals;
    QString prot;
    QDate protDate;
    QString notes;
    bool operator==(const CardForm&) const = default;
};

// The card's key fields as loaded or last saved: what the change trail compares.
struct CardSnapshot {
    QString dekId;
    QDate dekDate;
    int group = -1;
    QDate groupDate;
    int status = -1;
    bool aloneParent = false;
};
CardSnapshot snapshotOf(const CardForm& card);

// An amount of money as typed: digits with one optional decimal point or
// comma and an optional sign; nothing when it cannot be read.
std::optional<double> ReadCurrency(const QString& text);
// The income as the card shows it: two decimals after the locale's decimal point.
QString incomeText(double value);

// The four checks of "Запис" in order; each failing check replaces the
// message, so the last failing one is returned. "OK" when all pass.
QString CheckCardForSave(const QString& incomeText, int groupIndex, const QString& address, int memberCount);

// True when the address was registered fewer than `minYears` whole years
// before or after `now`.
bool AddressRegisteredTooRecently(const QDate& addressDate, const QDateTime& now, int minYears);
QString addressWarningText(int minYears);

// One action-log entry.
struct LogEntry {
    int id = 0;    // T_ID
    QString table; // TYPE_T
    QString text;  // T_TEXT
    bool operator==(const LogEntry&) const = default;
};

// The card-level change trail of an existing card: one entry per changed
// key field, in the order declaration number, declaration date, group,
// group date, state, lone-parent mark.
std::vector<LogEntry> CardChangeEntries(const CardSnapshot& before, const CardSnapshot& now, const QStringList& groups,
                                        const QStringList& states, int cardId, const QString& regNum);

// A member record as stored; a null column is an invalid QVariant.
struct StoredMember {
    int personId = 0;
    QVariant name, egn, type, socGroup, notes, invProc, invDate, telk;
};

// The lines describing how a stored member differs from a list row, one per
// changed value whose stored value is not null.
QStringList MemberChangeLines(const StoredMember& stored, const MemberRow& row, const QStringList& socGroups);
// The text of a member-changed entry: every line followed by CR LF, then the card line.
QString MemberChangeText(const QStringList& lines, const QString& regNum);
QString MemberAddedText(const QString& name);
QString MemberRemovedText(const StoredMember& stored, const QString& regNum);
QString CardCreatedText(const QString& regNum);

// The registration number as a whole number, or nothing.
std::optional<int> wholeNumber(const QString& text);

// Texts and numbers of a card that cannot be written (a character outside
// Windows-1251, a text longer than its column, a number that is not whole):
// the message naming the field, or empty.
QString CheckCardTexts(const CardForm& card, bool newCard, const std::vector<MemberRow>& members);

} // namespace pelvor
