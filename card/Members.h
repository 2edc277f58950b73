#pragma once
// The family's members as the card window lists them, and the rules a member
// must satisfy before the list takes it. Nothing here touches the database:
// the question whether a personal number is on a live card is asked through
// a function the caller supplies.
#include "data/MemberType.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <vector>

namespace pelvor {

// The texts of the member roles.
const QStringList& memberTypeTexts();
// The text of a role code; empty for a code that is no role.
QString TypeText(int code);
// The code of a role text; any other text gives 0.
int TypeCode(const QString& text);

// The member list's columns.
enum FamilyColumn {
    ColType,
    ColName,
    ColEgn,
    ColSocGroup,
    ColNotes,
    ColInvProc,
    ColInvDate,
    ColTelk,
    FamilyColumnCount
};
const QStringList& familyColumnTitles();

// One row of the list: every cell is text.
struct MemberRow {
    std::array<QString, FamilyColumnCount> cells;
    QString& operator[](int col) { return cells[size_t(col)]; }
    const QString& operator[](int col) const { return cells[size_t(col)]; }
    bool operator==(const MemberRow&) const = default;
};

// Validity dates later than this mean a lifelong decision.
QDate lifelongThreshold();
// The validity date stored for a lifelong decision entered on `today`.
QDate lifelongDate(const QDate& today);

// The rows of the member list. Rows are numbered from 1, as the grid shows
// them under its title row; row 1 is the holder. A new card starts with one
// placeholder row that is no member yet.
class MemberList {
public:
    MemberList() { resetPlaceholder(); }

    // One placeholder row: type "Титуляр", the other cells empty.
    void resetPlaceholder();
    // The stored members; an empty list leaves the placeholder.
    void setMembers(std::vector<MemberRow> rows);

    int rowCount() const { return int(rows_.size()); }
    bool listEmpty() const { return listEmpty_; }
    void setListEmpty(bool empty) { listEmpty_ = empty; }
    const MemberRow& row(int r) const { return rows_[size_t(r - 1)]; }
    MemberRow& row(int r) { return rows_[size_t(r - 1)]; }
    const std::vector<MemberRow>& rows() const { return rows_; }
    // Appends an empty row and returns its number.
    int appendRow();

    // 0 while the list holds only the placeholder, otherwise the number of rows.
    int CountMembers() const;
    // Children under 18 by their personal number, plus expected children.
    int CountChildren() const;
    // The last row whose cell in `col` equals `text`, or 0.
    int FindRowByCell(const QString& text, int col) const;
    // Whether a row of this type may be added (modifying false) or may
    // replace the type of row `sel` (modifying true): one holder, who stays
    // in row 1, and at most one spouse of either kind.
    bool CheckTypeRule(const QString& type, bool modifying, int sel) const;

    // Removes row r (r > 1); the rows below move up.
    void removeRow(int r);
    // Rows 1 and c exchange their cells; the former holder becomes the
    // spouse of the new one, or "Друг".
    void makeHolder(int c);

private:
    std::vector<MemberRow> rows_;
    bool listEmpty_ = true;
};

// What the member editor holds.
struct MemberInput {
    QString type;     // text of the chosen type, empty when none
    QString name;
    QString egn;
    QString socGroup; // text of the chosen social group, empty when none
    QString notes;
    QString invProc;
    QDate validTo;
    QString telk;
};

// The list row the editor's values make: the disability cells only when
// the percentage is digits (an empty percentage included).
MemberRow memberRowFrom(const MemberInput& in);

// Whether a personal number belongs to a person on a live card (state below 3).
using LiveCardLookup = std::function<bool(const QString& number)>;

// True when the number is on another row of this card or on a live card.
bool IsDuplicatePersonalNumber(const MemberList& list, const QString& number, int row,
                               const LiveCardLookup& onLiveCard);

// The editor's texts the register cannot store (a character outside
// Windows-1251, a text longer than its column): the message naming the
// field, as the card's own fields are named at "Запис", or empty.
QString checkMemberTexts(const MemberInput& in);

// The checks of "Добави ново лице" in order; the first failing message, or
// empty when the member may be added. The texts are checked right after
// the name, the type and the personal number are found present.
QString checkNewMember(const MemberList& list, const MemberInput& in, const LiveCardLookup& onLiveCard);
// The checks of "Редактирай  лицето" on row `sel`, the texts too; the first failing message, or empty.
QString checkChangedMember(const MemberList& list, const MemberInput& in, int sel, const LiveCardLookup& onLiveCard);

} // namespace pelvor
