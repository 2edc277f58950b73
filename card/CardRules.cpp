/*
 * Helpers for the card window with no database access. They convert the income between typed text
 * and the shown amount, return the message that blocks a save, and build the action-log texts from
 * values before and after an edit. CardChangeEntries compares two CardSnapshots taken with
 * snapshotOf. MemberChangeLines compares a StoredMember with a grid row, whose cells cellValue
 * strips of trailing spaces before comparing. Code-to-text lookups use drop-down lists the caller
 * passes in.
 */
#include "CardRules.h"

#include "data/DataModule.h"
#include "data/FieldCheck.h"
#include "data/Schema.h"
#include "ident/Dates.h"
#include "ident/YesNo.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace pelvor {

CardSnapshot snapshotOf(const CardForm& card) {
    return {card.dekId, card.dekDate, card.group, card.groupDate, card.status, card.aloneParent};
}

std::optional<double> ReadCurrency(const QString& text) {
    static const QRegularExpression amount(QStringLiteral(R"(^\s*[+-]?(\d+([.,]\d*)?|[.,]\d+)\s*$)"));
    if (!amount.match(text).hasMatch())
        return std::nullopt;
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    // A value that does not fit a double gives nothing.
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

QString incomeText(double value) {
    // 1234.5 becomes "1234.50", then "1234,50" under a locale whose decimal point is a comma. No
    // group separators are added.
    return QString::number(value, 'f', 2).replace(QLatin1Char('.'), QLocale().decimalPoint());
}

QString CheckCardForSave(const QString& incomeText, int groupIndex, const QString& address, int memberCount) {
    // All four checks always run: with an empty address and no members, the members message wins.
    QString message = QStringLiteral("OK");
    if (!ReadCurrency(incomeText))
        message = QStringLiteral("Моля, въведете валиден доход");
    if (groupIndex < 0)
        message = QStringLiteral("Моля въведете групата на семейството");
    if (address.trimmed().isEmpty())
        message = QStringLiteral("Моля въведете адреса на семейството");
    if (memberCount == 0)
        message = QStringLiteral("Моля въведете семейство");
    return message;
}

bool AddressRegisteredTooRecently(const QDate& addressDate, const QDateTime& now, int minYears) {
    // The difference is absolute, so an address date after now counts like one before it. The
    // fraction of a day is dropped, e.g. 400.7 days gives 400.
    const double span = std::fabs(toTDateTime(now) - toTDateTime(addressDate));
    const int days = static_cast<int>(span);
    return WholeYearsFromDays(days) < minYears;
}

QString addressWarningText(int minYears) {
    return QStringLiteral("Не можете да впишете картон в картотеката при регистрация на адрес по-малко от ") +
           QString::number(minYears) + QStringLiteral(" години");
}

std::vector<LogEntry> CardChangeEntries(const CardSnapshot& before, const CardSnapshot& now, const QStringList& groups,
                                        const QStringList& states, int cardId, const QString& regNum) {
    const QString tail = QStringLiteral(" на картон с номер : ") + regNum;
    const QString table = QStringLiteral("RGS_CARD");
    std::vector<LogEntry> out;
    // Every entry reads prefix, old value, " на ", new value, then the card-number tail.
    auto add = [&](const QString& prefix, const QString& from, const QString& to) {
        out.push_back({cardId, table, prefix + from + QStringLiteral(" на ") + to + tail});
    };
    if (before.dekId != now.dekId)
        add(QStringLiteral("Промяна на последно подадена декларация от "), before.dekId, now.dekId);
    if (before.dekDate != now.dekDate)
        add(QStringLiteral("Промяна дата на последно подадена декларация от "), dateText(before.dekDate),
            dateText(now.dekDate));
    // QStringList::value gives an empty text for an index outside the list, so a group or state of
    // -1 logs as empty.
    if (before.group != now.group)
        add(QStringLiteral("Промяна на група от "), CollapseBlanks(groups.value(before.group)),
            CollapseBlanks(groups.value(now.group)));
    if (before.groupDate != now.groupDate)
        add(QStringLiteral("Промяна дата на група от "), dateText(before.groupDate), dateText(now.groupDate));
    if (before.status != now.status)
        add(QStringLiteral("Промяна на състояние от "), CollapseBlanks(states.value(before.status)),
            CollapseBlanks(states.value(now.status)));
    if (before.aloneParent != now.aloneParent)
        add(QStringLiteral("Промяна на Самотен родител от "), YesNoText(YesNoCode(before.aloneParent)),
            YesNoText(YesNoCode(now.aloneParent)));
    return out;
}

namespace {

// A cell compared with a stored value: trailing blanks do not count, as the
// stored fixed-width texts carry none once read.
QString cellValue(const QString& cell) {
    // Only trailing spaces are dropped; leading blanks and other whitespace stay, e.g. " a  "
    // becomes " a".
    qsizetype n = cell.size();
    while (n > 0 && cell[n - 1] == QLatin1Char(' '))
        --n;
    return cell.left(n);
}

QString line(const char* words, const QString& from, const QString& to) {
    return QString::fromUtf8(words) + from + QStringLiteral(" на ") + to;
}

} // namespace

QStringList MemberChangeLines(const StoredMember& s, const MemberRow& row, const QStringList& socGroups) {
    QStringList lines;
    // Each stored value is compared with the cell minus its trailing spaces, while the line shows
    // the cell as typed.
    if (s.name.isValid() && s.name.toString() != cellValue(row[ColName]))
        lines << line("Променено име от ", s.name.toString(), row[ColName]);
    if (s.egn.isValid() && s.egn.toString() != cellValue(row[ColEgn]))
        lines << line("Променено ЕГН от ", s.egn.toString(), row[ColEgn]);
    // The type is compared as its code and the social group as its position in socGroups, so a
    // cell missing from that list gives -1 and counts as changed.
    if (s.type.isValid() && s.type.toInt() != TypeCode(row[ColType]))
        lines << line("Променено тип от ", TypeText(s.type.toInt()), row[ColType]);
    if (s.socGroup.isValid() && s.socGroup.toInt() != socGroups.indexOf(row[ColSocGroup]))
        lines << line("Променено Соц. група от ", socGroups.value(s.socGroup.toInt()), row[ColSocGroup]);
    if (s.notes.isValid() && s.notes.toString() != cellValue(row[ColNotes]))
        lines << line("Променено бележки от ", s.notes.toString(), row[ColNotes]);
    if (s.invProc.isValid() && s.invProc.toString() != cellValue(row[ColInvProc]))
        lines << line("Променено процент на инвалидност от ", s.invProc.toString(), row[ColInvProc]);
    if (s.invDate.isValid()) {
        // Compared as calendar days; a text that is no date is compared as text.
        const QString stored = s.invDate.toString();
        const TDateTime before = ParseDateTimeText(stored);
        const TDateTime after = ParseDateTimeText(row[ColInvDate].trimmed());
        // A parse result of 0 counts as no date. Two values that parse to the same day at
        // different times log nothing. When either side fails to parse, the raw texts are
        // compared.
        const bool differs = before != 0 && after != 0 ? std::floor(before) != std::floor(after)
                                                       : stored != cellValue(row[ColInvDate]);
        if (differs)
            lines << line("Променено дата на ТЕЛК от ", before != 0 ? dateText(fromTDateTime(before).date()) : stored,
                          row[ColInvDate]);
    }
    if (s.telk.isValid() && s.telk.toString() != cellValue(row[ColTelk]))
        lines << line("Променено решение на ТЕЛК от ", s.telk.toString(), row[ColTelk]);
    return lines;
}

QString MemberChangeText(const QStringList& lines, const QString& regNum) {
    QString text;
    // Lines {"A"} with regNum "12" give "A\r\n" followed by "Картон номер :12\r\n".
    for (const QString& l : lines)
        text += l + QStringLiteral("\r\n");
    return text + QStringLiteral("Картон номер :") + regNum + QStringLiteral("\r\n");
}

QString MemberAddedText(const QString& name) { return QStringLiteral("Добавяне на член със име ") + name; }

QString MemberRemovedText(const StoredMember& s, const QString& regNum) {
    return QStringLiteral("Изтриване на ") + TypeText(s.type.toInt()) + QStringLiteral(" с име ") + s.name.toString() +
           QStringLiteral(" с картон номер :") + regNum;
}

QString CardCreatedText(const QString& regNum) {
    return QStringLiteral("Създаване на картон с регистрационен номер ") + regNum;
}

std::optional<int> wholeNumber(const QString& text) {
    bool ok = false;
    // Blanks around the number are allowed; empty text, a fraction such as "1.5" or a value
    // outside int give nothing.
    const int v = text.trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

namespace {

QString notWhole(const QString& label, const QString& text) {
    return QStringLiteral("Полето „%1“ трябва да съдържа цяло число, а съдържа „%2“.").arg(label, text);
}

} // namespace

// Checks run in a fixed order and the first message found is returned. First the card texts, then
// the registration number (only for an existing card), then the protocol number when given, then
// each member row in turn.
QString CheckCardTexts(const CardForm& c, bool newCard, const std::vector<MemberRow>& members) {
    const QString card = QStringLiteral("RGS_CARD");
    struct Text {
        const char* label;
        QString text;
        const char* column; // nullptr: a text blob
    };
    // The housing, assets and deals texts are checked untrimmed, unlike the others.
    const Text texts[] = {
        {"Адрес", c.address.trimmed(), "ADRESS"},
        {"Вх. №", c.docIdTxt.trimmed(), "DOC_IDTXT"},
        {"Инф. за състоянието", c.gotHouse.trimmed(), "GOT_HOUSE"},
        {"Проверил", c.checkName.trimmed(), "CHECK_NAME"},
        {"Последна декларация ном.", c.dekId.trimmed(), "LASTDEK_ID"},
        {"Данни за жилището", c.lConditions, "L_CONDITIONS"},
        {"Друго имущество", c.assets, "ASSETS"},
        {"Сделки с недв. имоти", c.deals, "DEALS"},
        {"Бележки", c.notes.trimmed(), nullptr},
    };
    for (const Text& t : texts) {
        const QString label = QString::fromUtf8(t.label);
        // The notes are a memo of lines; every other text is one line.
        const QString bad = t.column ? checkColumnText(label, t.text, card, QString::fromLatin1(t.column))
                                     : checkFieldText(label, t.text, 0, FieldLines::Multi);
        if (!bad.isEmpty())
            return bad;
    }
    if (!newCard && !wholeNumber(c.regNum))
        return notWhole(QStringLiteral("Регистрационен номер"), c.regNum);
    if (!c.prot.isEmpty() && !wholeNumber(c.prot))
        return notWhole(QStringLiteral("Протокол №"), c.prot);

    const QString person = QStringLiteral("RGS_PERSON");
    for (size_t i = 0; i < members.size(); ++i) {
        const MemberRow& m = members[i];
        auto label = [&](int col) {
            // Labels name the grid column and a 1-based row, e.g. the third member gives "…, ред
            // 3".
            return familyColumnTitles()[col] + QStringLiteral(", ред ") + QString::number(int(i) + 1);
        };
        const std::pair<int, const char*> cols[] = {
            {ColName, "NAME"}, {ColEgn, "EGN"}, {ColNotes, "NOTES"}, {ColInvDate, "INV_DATE"}, {ColTelk, "TELK_NUM"}};
        for (auto [col, column] : cols) {
            // Member cells are checked without their trailing spaces, the same form
            // MemberChangeLines compares.
            const QString bad = checkColumnText(label(col), cellValue(m[col]), person, QString::fromLatin1(column));
            if (!bad.isEmpty())
                return bad;
        }
        // An empty percentage is allowed; any other text must read as a whole number.
        if (!m[ColInvProc].isEmpty() && !wholeNumber(m[ColInvProc]))
            return notWhole(label(ColInvProc), m[ColInvProc]);
    }
    return {};
}

} // namespace pelvor
