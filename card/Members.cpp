/*
 * Keeps the card's members as rows of text and the rules that decide whether a member may be
 * added, changed, removed or made holder. MemberList stores the rows in a vector but numbers them
 * from 1, with row 1 always the holder. A placeholder row, flagged by listEmpty_, stands in until
 * a first member is put. The check functions run presence, text, type-rule and personal-number
 * checks in a fixed order and return the first failing message. They ask the caller's
 * LiveCardLookup only when the number is on no row of this card.
 */
#include "Members.h"

#include "data/FieldCheck.h"
#include "ident/PersonalNumber.h"

namespace pelvor {

const QStringList& memberTypeTexts() {
    static const QStringList texts = {QStringLiteral("Титуляр"), QStringLiteral("Съпруг"), QStringLiteral("Съпруга"),
                                      QStringLiteral("Дете"),    QStringLiteral("Друг"),   QStringLiteral("Дете на път")};
    return texts;
}

// QStringList::value returns an empty string for an index out of range, so a code that is no role
// gives empty text.
QString TypeText(int code) { return memberTypeTexts().value(code); }

int TypeCode(const QString& text) {
    // indexOf gives -1 for an unknown text, which is folded to 0, the code of the first text in
    // the list.
    const int i = memberTypeTexts().indexOf(text);
    return i < 0 ? 0 : i;
}

const QStringList& familyColumnTitles() {
    static const QStringList titles = {
        QStringLiteral("Тип"),
        QStringLiteral("Име"),
        QStringLiteral("ЕГН"),
        QStringLiteral("Соц.група"),
        QStringLiteral("Допълнителни бележки"),
        QStringLiteral("Процент на инвалидност"),
        QStringLiteral("Валидно до (дата)"),
        QStringLiteral("Експертно решение на ТЕЛК"),
    };
    return titles;
}

// Only dates past this threshold read back as lifelong. lifelongDate adds 3000 years to a current
// date, which always lands beyond it.
QDate lifelongThreshold() { return QDate(5000, 1, 1); }
QDate lifelongDate(const QDate& today) { return today.addYears(3000); }

void MemberList::resetPlaceholder() {
    // The list keeps at least one row at all times, so row 1 exists even for a card with no
    // members.
    rows_.assign(1, MemberRow{});
    rows_[0][ColType] = TypeText(Holder);
    listEmpty_ = true;
}

void MemberList::setMembers(std::vector<MemberRow> rows) {
    if (rows.empty()) {
        resetPlaceholder();
        return;
    }
    rows_ = std::move(rows);
    listEmpty_ = false;
}

int MemberList::appendRow() {
    // The new size is the number of the appended row under numbering from 1: with 3 rows, the new
    // row is 4.
    rows_.emplace_back();
    return rowCount();
}

// The placeholder still makes rowCount 1, so this flag is what reports no members.
int MemberList::CountMembers() const { return listEmpty_ ? 0 : rowCount(); }

int MemberList::CountChildren() const {
    int n = 0;
    for (const MemberRow& r : rows_) {
        // A child counts only while its personal number makes it under 18; an expected child
        // counts whatever number it has.
        if (r[ColType] == TypeText(Child) && IsUnder18(r[ColEgn]))
            ++n;
        else if (r[ColType] == TypeText(ExpectedChild))
            ++n;
    }
    return n;
}

int MemberList::FindRowByCell(const QString& text, int col) const {
    // The scan runs from the bottom, so the last match wins. 0 can mean "not found" because rows
    // start at 1.
    for (int r = rowCount(); r >= 1; --r)
        if (row(r)[col] == text)
            return r;
    return 0;
}

bool MemberList::CheckTypeRule(const QString& type, bool modifying, int sel) const {
    const QString holder = TypeText(Holder);
    // Row 1 keeps the holder type: changing it to anything else is refused.
    if (modifying && sel == 1)
        return type == holder;
    // The holder is already in row 1, so both adding a holder and turning another row into one are
    // refused here.
    if (type == holder && FindRowByCell(holder, ColType) != 0)
        return false;
    if (type == TypeText(Husband) || type == TypeText(Wife)) {
        const int a = FindRowByCell(TypeText(Husband), ColType);
        const int b = FindRowByCell(TypeText(Wife), ColType);
        if (a != 0 || b != 0) {
            if (!modifying)
                return false;
            // A change passes only when every existing spouse row is the row being changed. With a
            // wife on row 3, changing row 3 to husband passes; changing row 4 to wife fails.
            if ((a != 0 && a != sel) || (b != 0 && b != sel))
                return false;
        }
    }
    return true;
}

void MemberList::removeRow(int r) {
    // Row 1 and numbers outside the list are ignored, so the holder is never removed.
    if (r <= 1 || r > rowCount())
        return;
    rows_.erase(rows_.begin() + (r - 1));
}

void MemberList::makeHolder(int c) {
    if (c <= 1 || c > rowCount())
        return;
    // The rows swap every cell, and then both types are rewritten. With a wife on row 3, row 1
    // gets her cells typed holder, and row 3 gets the former holder typed husband.
    std::swap(rows_[0], rows_[size_t(c - 1)]);
    const QString newHolderType = rows_[0][ColType];
    QString former = TypeText(Other);
    if (newHolderType == TypeText(Husband))
        former = TypeText(Wife);
    else if (newHolderType == TypeText(Wife))
        former = TypeText(Husband);
    rows_[size_t(c - 1)][ColType] = former;
    rows_[0][ColType] = TypeText(Holder);
}

MemberRow memberRowFrom(const MemberInput& in) {
    MemberRow r;
    r[ColType] = in.type;
    r[ColName] = in.name;
    r[ColEgn] = in.egn;
    r[ColSocGroup] = in.socGroup;
    r[ColNotes] = in.notes;
    // A percentage that is not digits leaves all three disability cells empty, so a partly typed
    // decision is not stored.
    if (IsAllDigits(in.invProc)) {
        r[ColInvProc] = in.invProc;
        r[ColInvDate] = dateText(in.validTo);
        r[ColTelk] = in.telk;
    }
    return r;
}

bool IsDuplicatePersonalNumber(const MemberList& list, const QString& number, int row,
                               const LiveCardLookup& onLiveCard) {
    // A number already on this card decides alone. It is a duplicate unless it sits on the row
    // being edited; a new member passes row -1, which never matches.
    const int b = list.FindRowByCell(number, ColEgn);
    if (b != 0)
        return b != row;
    // An empty lookup function counts as no duplicate.
    return onLiveCard && onLiveCard(number);
}

QString checkMemberTexts(const MemberInput& in) {
    // Named by the editor's labels.
    const struct {
        const char* label;
        // Each entry refers to a string of `in`, so the table is only valid while `in` lives.
        const QString& text;
        const char* column;
    } fields[] = {{"Име", in.name, "NAME"},
                  {"ЕГН", in.egn, "EGN"},
                  {"Бележки", in.notes, "NOTES"},
                  {"ТЕЛК", in.telk, "TELK_NUM"}};
    for (const auto& f : fields) {
        // The text as a save may store it: trailing blanks do not count
        // against the length, a tab or line break anywhere is refused.
        qsizetype n = f.text.size();
        while (n > 0 && f.text[n - 1] == QLatin1Char(' '))
            --n;
        // The label names the field in the returned message; the table and column name the
        // register column whose limits apply.
        const QString bad = checkColumnText(QString::fromUtf8(f.label), f.text.left(n), QStringLiteral("RGS_PERSON"),
                                            QString::fromLatin1(f.column));
        if (!bad.isEmpty())
            return bad;
    }
    return {};
}

QString checkNewMember(const MemberList& list, const MemberInput& in, const LiveCardLookup& onLiveCard) {
    // Unlike the change checks, the name is not trimmed here, so a name of blanks passes this
    // step.
    if (in.name.isEmpty())
        return QStringLiteral("Моля въведете името на човека");
    if (in.type.isEmpty())
        return QStringLiteral("Моля въведете типа на човека");
    if (in.egn.isEmpty())
        return QStringLiteral("Моля въведете ЕГН-то на човека");
    if (const QString bad = checkMemberTexts(in); !bad.isEmpty())
        return bad;
    if (!list.CheckTypeRule(in.type, false, 0))
        return QStringLiteral("Моля въведете валиден тип");
    // An expected child skips the checks on its personal number. PersonalNumberDate giving 0 marks
    // a number as invalid.
    if (in.type != TypeText(ExpectedChild)) {
        if (PersonalNumberDate(in.egn, 0) == 0)
            return QStringLiteral("Моля въведете валидно ЕГН");
        if (IsDuplicatePersonalNumber(list, in.egn, -1, onLiveCard))
            return QStringLiteral("Дублиращо ЕГН");
    }
    return {};
}

QString checkChangedMember(const MemberList& list, const MemberInput& in, int sel, const LiveCardLookup& onLiveCard) {
    if (in.name.trimmed().isEmpty())
        return QStringLiteral("Моля въведете име на лицето");
    if (in.type.isEmpty())
        return QStringLiteral("Моля въведете тип за лицето");
    if (in.egn.isEmpty())
        return QStringLiteral("Моля въведете ЕГН на лицето");
    if (const QString bad = checkMemberTexts(in); !bad.isEmpty())
        return bad;
    if (!list.CheckTypeRule(in.type, true, sel))
        return QStringLiteral("Моля въведете валиден тип за член на домакинство");
    const bool hasTelk = !in.telk.trimmed().isEmpty();
    const bool hasProc = !in.invProc.trimmed().isEmpty();
    // A disability decision needs both its number and its percentage after trimming; one without
    // the other is refused.
    if (hasTelk && !hasProc)
        return QStringLiteral("Моля въвете процент на инвалидност");
    if (!hasTelk && hasProc)
        return QStringLiteral("Моля въвете решение на ТЕЛК");
    if (in.type != TypeText(ExpectedChild)) {
        if (PersonalNumberDate(in.egn, 0) == 0)
            return QStringLiteral("Моля въведете валидно ЕГН");
        if (IsDuplicatePersonalNumber(list, in.egn, sel, onLiveCard))
            return QStringLiteral("Лице с посоченото ЕГН вече съществува в картотеката");
    }
    return {};
}

} // namespace pelvor
