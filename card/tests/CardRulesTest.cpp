// The member list rules, the checks of a save and the texts of the change trail.
#include "card/CardRules.h"
#include "card/Members.h"
#include "ident/PersonalNumber.h"
#include "platform/Clock.h"
#include "platform/DateTime.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace pelvor;

void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// The type texts the tests put in the type cell; the rules under test read a row's kind from this
// text, so rows built here must use these exact strings.
const QString kHolder = QStringLiteral("Титуляр");
const QString kHusband = QStringLiteral("Съпруг");
const QString kWife = QStringLiteral("Съпруга");
const QString kChild = QStringLiteral("Дете");
const QString kOther = QStringLiteral("Друг");
const QString kExpected = QStringLiteral("Дете на път");

// Sets only the type, name and number cells and leaves every other cell as a default MemberRow
// holds it.
MemberRow row(const QString& type, const QString& name = {}, const QString& egn = {}) {
    MemberRow r;
    r[ColType] = type;
    r[ColName] = name;
    r[ColEgn] = egn;
    return r;
}

// Names the rows "Лице 1", "Лице 2" and so on in the order given, counting from 1 because of the
// pre-increment. The tests can then tell by name where a person ended up after a row moves. The
// first type given becomes row 1.
MemberList listOf(std::initializer_list<QString> types) {
    std::vector<MemberRow> rows;
    int i = 0;
    for (const QString& t : types)
        rows.push_back(row(t, QStringLiteral("Лице %1").arg(++i)));
    MemberList list;
    list.setMembers(rows);
    return list;
}

// Valid personal numbers (check digits computed by the register's rule).
const QString kBorn1975 = QStringLiteral("7501020018");
const QString kBorn2000 = QStringLiteral("0041010002");

// Builds a number for any birthday, for tests that need a birth date close to a fixed clock rather
// than one of the two constants.
QString egnFor(int year, int month, int day) { return MakePersonalNumber(QDate(year, month, day), 123); }

// validTo is always set, so the disability date cell of a row built from this input is
// predictable. proc and telk default to empty, which means no disability data.
MemberInput input(const QString& type, const QString& name, const QString& egn, const QString& proc = {},
                  const QString& telk = {}) {
    MemberInput in;
    in.type = type;
    in.name = name;
    in.egn = egn;
    in.invProc = proc;
    in.telk = telk;
    in.validTo = QDate(2030, 1, 1);
    return in;
}

// Takes and returns a copy so that it can wrap an input(...) call inline in a case table.
MemberInput withNotes(MemberInput in, const QString& notes) {
    in.notes = notes;
    return in;
}

// The message of a text with a character the register cannot store.
QString unstorable(const char* field, const QString& character) {
    // Builds the whole message the checks return for an unstorable character, so the tests compare
    // complete strings rather than fragments. field is the field's label as it appears in the
    // message.
    return QStringLiteral("Полето „%1“ съдържа знак, който не може да бъде записан: „%2“.")
        .arg(QString::fromUtf8(field), character);
}

} // namespace

// Each case gives the types of the existing rows, the type asked for, whether a row is changed
// rather than added, the selected row (counted from 1, row 1 being the holder) and whether the
// rule allows it.
TEST(MemberList, TypeRule) {
    struct Case {
        std::initializer_list<QString> rows;
        QString type;
        bool modifying;
        int sel;
        bool allowed;
    } cases[] = {
        {{kHolder}, kHolder, false, 1, false},             // a second holder
        {{kHolder}, kChild, false, 1, true},
        {{kHolder, kHusband}, kWife, false, 1, false},     // a wife beside a husband
        {{kHolder, kHusband}, kHusband, false, 1, false},
        {{kHolder, kChild}, kWife, false, 1, true},
        {{kHolder, kHusband}, kWife, true, 2, true},       // the spouse row changes kind
        {{kHolder, kHusband, kChild}, kWife, true, 3, false}, // a child made a wife beside a husband
        {{kHolder, kChild}, kWife, true, 2, true},
        {{kHolder, kChild}, kChild, true, 1, false},       // row 1 stays the holder
        {{kHolder, kChild}, kHolder, true, 1, true},
        {{kHolder, kChild}, kHolder, true, 2, false},      // a second holder by changing a row
        {{kHolder, kOther}, kExpected, false, 1, true},
    };
    // A new list is built for each case so that no case sees another's rows. The streamed text
    // names the case when it fails.
    for (const Case& c : cases) {
        const MemberList list = listOf(c.rows);
        EXPECT_EQ(list.CheckTypeRule(c.type, c.modifying, c.sel), c.allowed)
            << c.type.toStdString() << " modifying=" << c.modifying << " sel=" << c.sel;
    }
    // The placeholder of a new card is listed as the holder: only a holder replaces it.
    MemberList fresh;
    // An empty default list reports no members, yet CheckTypeRule on its row 1 still accepts only
    // the holder type, as the two calls below show.
    EXPECT_TRUE(fresh.listEmpty());
    EXPECT_EQ(fresh.CountMembers(), 0);
    EXPECT_FALSE(fresh.CheckTypeRule(kChild, true, 1));
    EXPECT_TRUE(fresh.CheckTypeRule(kHolder, true, 1));
}

// FindRowByCell returns the 1-based index of the last row whose cell matches, or 0 if none does.
// With children in rows 2 and 3, the result is 3.
TEST(MemberList, FindRowByCellTakesTheLastMatch) {
    const MemberList list = listOf({kHolder, kChild, kChild});
    EXPECT_EQ(list.FindRowByCell(kChild, ColType), 3);
    EXPECT_EQ(list.FindRowByCell(kHolder, ColType), 1);
    EXPECT_EQ(list.FindRowByCell(kWife, ColType), 0);
}

// makeHolder swaps the chosen row with row 1. The chosen person's name moves to row 1 as holder.
// The former holder's name lands in the chosen row with a type that depends on the chosen type: a
// wife leaves a husband, a husband leaves a wife, and a child or other leaves other. Row 2 is
// untouched.
TEST(MemberList, MakeHolder) {
    struct Case {
        QString chosen;
        QString formerHolderBecomes;
    } cases[] = {{kWife, kHusband}, {kHusband, kWife}, {kChild, kOther}, {kOther, kOther}};
    for (const Case& c : cases) {
        MemberList list = listOf({kHolder, kChild, c.chosen});
        // A copy is taken before the call, because makeHolder rewrites row 3.
        const MemberRow chosen = list.row(3);
        list.makeHolder(3);
        EXPECT_EQ(list.row(1)[ColType], kHolder);
        EXPECT_EQ(list.row(1)[ColName], chosen[ColName]);
        EXPECT_EQ(list.row(3)[ColType], c.formerHolderBecomes) << c.chosen.toStdString();
        EXPECT_EQ(list.row(3)[ColName], QStringLiteral("Лице 1"));
        EXPECT_EQ(list.row(2)[ColName], QStringLiteral("Лице 2"));
    }
}

// Children are counted against the clock's time. The child born 2006-03-15 still counts at
// 2024-03-14 23:59:59 but not on 2024-03-15, so counting stops on the eighteenth birthday itself.
// The row of kExpected type counts at both times. The child born in 2000 counts at neither time.
// The kOther row does not count by its type.
TEST(MemberList, CountChildrenUntilTheDayBeforeTheEighteenthBirthday) {
    MemberList list;
    list.setMembers({row(kHolder, QStringLiteral("А"), kBorn1975), row(kChild, QStringLiteral("Б"), egnFor(2006, 3, 15)),
                     row(kChild, QStringLiteral("В"), kBorn2000), row(kExpected, QStringLiteral("Г"), QStringLiteral("0000000000")),
                     row(kOther, QStringLiteral("Д"), egnFor(2010, 1, 1))});
    {
        // The clock holds its time only within this block; the next block sets its own time.
        FixedClock clock(naive(QDate(2024, 3, 14), QTime(23, 59, 59)));
        EXPECT_EQ(list.CountChildren(), 2); // the child of 2006 and the expected child
    }
    {
        FixedClock clock(naive(QDate(2024, 3, 15)));
        EXPECT_EQ(list.CountChildren(), 1);
    }
    // CountMembers counts every row, whatever its type.
    EXPECT_EQ(list.CountMembers(), 5);
}

// Removing row 1 is refused and the count stays at 3. Removing row 2 drops the wife and moves the
// child from row 3 up to row 2.
TEST(MemberList, RemoveMovesTheRowsBelowUp) {
    MemberList list = listOf({kHolder, kWife, kChild});
    list.removeRow(1); // the holder stays
    EXPECT_EQ(list.rowCount(), 3);
    list.removeRow(2);
    ASSERT_EQ(list.rowCount(), 2);
    EXPECT_EQ(list.row(2)[ColType], kChild);
}

// memberRowFrom writes validTo into the disability date cell as dd.MM.yyyy, so 2030-05-06 becomes
// "06.05.2030". The percentage, TELK and social group cells are copied as given.
TEST(MemberEditor, RowFromTheEditor) {
    MemberInput in = input(kChild, QStringLiteral("Ива"), kBorn2000, QStringLiteral("50"), QStringLiteral("Т-12"));
    in.socGroup = QStringLiteral("Учащ");
    in.notes = QStringLiteral("бел.");
    in.validTo = QDate(2030, 5, 6);
    MemberRow r = memberRowFrom(in);
    EXPECT_EQ(r[ColInvProc], QStringLiteral("50"));
    EXPECT_EQ(r[ColInvDate], QStringLiteral("06.05.2030"));
    EXPECT_EQ(r[ColTelk], QStringLiteral("Т-12"));
    EXPECT_EQ(r[ColSocGroup], QStringLiteral("Учащ"));
    // A percentage that is not digits leaves the disability cells empty; an
    // empty one keeps the date.
    for (const char* bad : {"50%", "5 0", " 50"}) {
        in.invProc = QString::fromLatin1(bad);
        r = memberRowFrom(in);
        EXPECT_TRUE(r[ColInvProc].isEmpty() && r[ColInvDate].isEmpty() && r[ColTelk].isEmpty()) << bad;
    }
    // An empty percentage still yields the date cell, unlike the malformed ones above.
    in.invProc.clear();
    r = memberRowFrom(in);
    EXPECT_EQ(r[ColInvDate], QStringLiteral("06.05.2030"));
}

// The cases follow the order of the checks, and a case fails only the first check it reaches. The
// order is: missing name, type and number; characters the register cannot store, in name, number,
// notes and TELK; a name over 100 characters; the type rule; the number's validity; and a number
// already in the list or on a live card. An empty message means the member is accepted.
TEST(MemberEditor, AddChecksInOrder) {
    const MemberList list = listOf({kHolder, kHusband});
    // This copy differs from list only in the husband's number, so a duplicate found within the
    // list is tested apart from the live lookup.
    MemberList withNumber = list;
    withNumber.row(2)[ColEgn] = kBorn1975;
    const QString onLive = egnFor(1980, 7, 7);
    // The lookup answers true for one number only, so only that number counts as held by another
    // live card.
    const LiveCardLookup live = [&](const QString& n) { return n == onLive; };
    struct Case {
        const MemberList* list;
        MemberInput in;
        QString message;
    } cases[] = {
        {&list, input(kChild, QString(), kBorn2000), QStringLiteral("Моля въведете името на човека")},
        {&list, input(QString(), QStringLiteral("А"), kBorn2000), QStringLiteral("Моля въведете типа на човека")},
        {&list, input(kChild, QStringLiteral("А"), QString()), QStringLiteral("Моля въведете ЕГН-то на човека")},
        // Texts the register cannot store, before the other checks; "№" and "€" it can.
        {&list, input(kHolder, QStringLiteral("Иван ☺"), kBorn2000), unstorable("Име", QStringLiteral("☺"))},
        {&list, input(kExpected, QStringLiteral("А"), QStringLiteral("00000ő0000")),
         unstorable("ЕГН", QStringLiteral("ő"))},
        {&list, withNotes(input(kChild, QStringLiteral("А"), kBorn2000), QStringLiteral("вж. ✓")),
         unstorable("Бележки", QStringLiteral("✓"))},
        {&list, input(kChild, QStringLiteral("А"), kBorn2000, QStringLiteral("70"), QStringLiteral("Т–1 Ł")),
         unstorable("ТЕЛК", QStringLiteral("Ł"))},
        {&list, input(kChild, QStringLiteral("А").repeated(101), kBorn2000),
         QStringLiteral("Полето „Име“ може да съдържа най-много 100 знака.")},
        {&list, withNotes(input(kChild, QStringLiteral("А"), kBorn2000), QStringLiteral("№ 5, 10 €")), QString()},
        {&list, input(kHolder, QStringLiteral("А"), kBorn2000), QStringLiteral("Моля въведете валиден тип")},
        {&list, input(kWife, QStringLiteral("А"), kBorn2000), QStringLiteral("Моля въведете валиден тип")},
        {&list, input(kChild, QStringLiteral("А"), QStringLiteral("7501020019")), QStringLiteral("Моля въведете валидно ЕГН")},
        {&list, input(kChild, QStringLiteral("А"), QStringLiteral("0000000000")), QStringLiteral("Моля въведете валидно ЕГН")},
        {&withNumber, input(kChild, QStringLiteral("А"), kBorn1975), QStringLiteral("Дублиращо ЕГН")},
        {&list, input(kChild, QStringLiteral("А"), onLive), QStringLiteral("Дублиращо ЕГН")},
        {&list, input(kExpected, QStringLiteral("А"), QStringLiteral("0000000000")), QString()},
        {&list, input(kChild, QStringLiteral("А"), kBorn2000), QString()},
    };
    // The streamed message identifies the failing case.
    for (const Case& c : cases)
        EXPECT_EQ(checkNewMember(*c.list, c.in, live), c.message) << c.message.toStdString();
}

// Changing a row runs the same kinds of checks with their own texts. A name of blanks counts as
// missing. A TELK decision without a percentage, or a percentage without a decision, is refused.
// Row 1 cannot be made a child. A row may keep its own number (row 3 keeps kBorn2000), but another
// row's number or a live card's number is a duplicate.
TEST(MemberEditor, ChangeChecksInOrder) {
    MemberList list = listOf({kHolder, kHusband, kChild});
    // Numbers on rows 1 and 3 give the duplicate check something to find: kBorn1975 given to row 3
    // clashes with the holder.
    list.row(1)[ColEgn] = kBorn1975;
    list.row(3)[ColEgn] = kBorn2000;
    const QString onLive = egnFor(1980, 7, 7);
    const LiveCardLookup live = [&](const QString& n) { return n == onLive; };
    // Fixes the name so that these cases vary only in type, number, percentage and TELK.
    auto in = [](const QString& type, const QString& egn, const QString& proc = {}, const QString& telk = {}) {
        return input(type, QStringLiteral("Име"), egn, proc, telk);
    };
    struct Case {
        MemberInput in;
        int sel;
        QString message;
    } cases[] = {
        {input(kChild, QStringLiteral("   "), kBorn2000), 3, QStringLiteral("Моля въведете име на лицето")},
        {in(QString(), kBorn2000), 3, QStringLiteral("Моля въведете тип за лицето")},
        {in(kChild, QString()), 3, QStringLiteral("Моля въведете ЕГН на лицето")},
        {input(kChild, QStringLiteral("Ива ☺"), kBorn2000), 3, unstorable("Име", QStringLiteral("☺"))},
        {in(kChild, QStringLiteral("00410ő0002")), 3, unstorable("ЕГН", QStringLiteral("ő"))},
        {withNotes(in(kChild, kBorn2000), QStringLiteral("✓")), 3, unstorable("Бележки", QStringLiteral("✓"))},
        {in(kChild, kBorn2000, QStringLiteral("70"), QStringLiteral("Ł-1")), 3,
         unstorable("ТЕЛК", QStringLiteral("Ł"))},
        {in(kChild, kBorn1975), 1, QStringLiteral("Моля въведете валиден тип за член на домакинство")},
        {in(kWife, kBorn2000), 3, QStringLiteral("Моля въведете валиден тип за член на домакинство")},
        {in(kChild, kBorn2000, QString(), QStringLiteral("Т-1")), 3, QStringLiteral("Моля въвете процент на инвалидност")},
        {in(kChild, kBorn2000, QStringLiteral("70")), 3, QStringLiteral("Моля въвете решение на ТЕЛК")},
        {in(kChild, QStringLiteral("0041010003")), 3, QStringLiteral("Моля въведете валидно ЕГН")},
        {in(kChild, kBorn1975), 3, QStringLiteral("Лице с посоченото ЕГН вече съществува в картотеката")},
        {in(kChild, onLive), 3, QStringLiteral("Лице с посоченото ЕГН вече съществува в картотеката")},
        {in(kChild, kBorn2000, QStringLiteral("70"), QStringLiteral("Т-1")), 3, QString()}, // own number kept
        {in(kExpected, QStringLiteral("0000000000")), 3, QString()},
        {in(kWife, egnFor(1979, 1, 1)), 2, QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(checkChangedMember(list, c.in, c.sel, live), c.message) << c.message.toStdString();
}

// All four checks run in the order income, group, address, members, and a later failure replaces
// an earlier message. With every field bad, the members message is shown. With only the income
// empty, the income message is shown. "OK" means every check passed, and an income of "0" or with
// a decimal comma passes.
TEST(CardChecks, TheLastFailingCheckIsShown) {
    struct Case {
        QString income;
        int group;
        QString address;
        int members;
        QString message;
    } cases[] = {
        {QStringLiteral("0"), 0, QStringLiteral("ул. 1"), 1, QStringLiteral("OK")},
        {QStringLiteral("1234,50"), 0, QStringLiteral("ул. 1"), 1, QStringLiteral("OK")},
        {QString(), 0, QStringLiteral("ул. 1"), 1, QStringLiteral("Моля, въведете валиден доход")},
        {QStringLiteral("12лв"), -1, QStringLiteral("ул. 1"), 1, QStringLiteral("Моля въведете групата на семейството")},
        {QString(), 0, QString(), 1, QStringLiteral("Моля въведете адреса на семейството")},
        {QString(), -1, QString(), 0, QStringLiteral("Моля въведете семейство")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckCardForSave(c.income, c.group, c.address, c.members), c.message);
}

TEST(CardChecks, CurrencyAndAddressYears) {
    // ReadCurrency accepts either a dot or a comma as the decimal separator, as well as a leading
    // minus. Blank text, a second separator, an exponent, grouped digits and letters give an empty
    // result.
    EXPECT_EQ(ReadCurrency(QStringLiteral("1500.5")), 1500.5);
    EXPECT_EQ(ReadCurrency(QStringLiteral("1500,25")), 1500.25);
    EXPECT_EQ(ReadCurrency(QStringLiteral("-3")), -3.0);
    for (const char* bad : {"", " ", "1.2.3", "1e5", "12 000", "abc"})
        EXPECT_FALSE(ReadCurrency(QString::fromLatin1(bad))) << bad;
    // incomeText always writes two decimals with the default locale's decimal separator and no
    // grouping: 12345.5 gives "12345,50" under Bulgarian and "12345.50" under C. The default is
    // set back to C afterwards.
    QLocale::setDefault(QLocale(QLocale::Bulgarian, QLocale::Bulgaria));
    EXPECT_EQ(incomeText(12345.5), QStringLiteral("12345,50"));
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(incomeText(12345.5), QStringLiteral("12345.50"));

    // The result is true while fewer than the given number of full years lie between the address
    // date and now, in either direction. A date two years earlier gives true. Exactly five years
    // earlier gives false. Two days short of five years gives true. A date three years ahead also
    // gives true.
    const QDateTime now = naive(QDate(2024, 6, 10), QTime(12, 0));
    EXPECT_TRUE(AddressRegisteredTooRecently(QDate(2022, 6, 10), now, 5));
    EXPECT_FALSE(AddressRegisteredTooRecently(QDate(2019, 6, 10), now, 5));
    EXPECT_TRUE(AddressRegisteredTooRecently(QDate(2019, 6, 12), now, 5));
    EXPECT_TRUE(AddressRegisteredTooRecently(QDate(2027, 6, 10), now, 5)); // either order
    EXPECT_EQ(addressWarningText(5), QStringLiteral("Не можете да впишете картон в картотеката при регистрация на "
                                                    "адрес по-малко от 5 години"));
}

TEST(ChangeTrail, CardEntries) {
    // The group and state names contain runs of blanks; the expected texts below show each run
    // reduced to one blank.
    const QStringList groups = {QStringLiteral("0. Без  група"), QStringLiteral("1. Деца")};
    const QStringList states = {QStringLiteral("регистриран"), QStringLiteral("вписан   в картотеката")};
    // The snapshot fields are the declaration number, the declaration date, the group index, the
    // group date, the state index and the alone-parent mark. The indexes pick names from the lists
    // passed in.
    const CardSnapshot before{QStringLiteral("12"), QDate(2020, 1, 2), 0, QDate(2019, 5, 6), 0, false};
    // Identical snapshots produce no entries.
    EXPECT_TRUE(CardChangeEntries(before, before, groups, states, 7, QStringLiteral("15")).empty());

    const CardSnapshot after{QStringLiteral("13"), QDate(2021, 3, 4), 1, QDate(2021, 3, 5), 1, true};
    // There is one entry per changed field in a fixed order. Each entry carries the number passed
    // as 7 and the table name, and ends with the card number. Dates are written as dd.MM.yyyy and
    // the mark as Да or Не.
    const std::vector<LogEntry> expected = {
        {7, QStringLiteral("RGS_CARD"),
         QStringLiteral("Промяна на последно подадена декларация от 12 на 13 на картон с номер : 15")},
        {7, QStringLiteral("RGS_CARD"),
         QStringLiteral("Промяна дата на последно подадена декларация от 02.01.2020 на 04.03.2021 на картон с номер : 15")},
        {7, QStringLiteral("RGS_CARD"), QStringLiteral("Промяна на група от 0. Без група на 1. Деца на картон с номер : 15")},
        {7, QStringLiteral("RGS_CARD"),
         QStringLiteral("Промяна дата на група от 06.05.2019 на 05.03.2021 на картон с номер : 15")},
        {7, QStringLiteral("RGS_CARD"),
         QStringLiteral("Промяна на състояние от регистриран на вписан в картотеката на картон с номер : 15")},
        {7, QStringLiteral("RGS_CARD"), QStringLiteral("Промяна на Самотен родител от Не на Да на картон с номер : 15")},
    };
    EXPECT_EQ(CardChangeEntries(before, after, groups, states, 7, QStringLiteral("15")), expected);
    // The declaration number is compared exactly.
    CardSnapshot caseOnly = before;
    // A trailing blank is enough to count as a change here, and it yields exactly one entry.
    caseOnly.dekId = QStringLiteral("12 ");
    EXPECT_EQ(CardChangeEntries(before, caseOnly, groups, states, 7, QStringLiteral("15")).size(), 1u);
}

// The stored type 3 is shown as Дете, and a stored social group is an index into the soc list.
TEST(ChangeTrail, MemberLines) {
    const QStringList soc = {QStringLiteral("Работещ"), QStringLiteral("Безработен"), QStringLiteral("Пенсионер"),
                             QStringLiteral("Лице с увреждане")};
    StoredMember s;
    s.personId = 4;
    s.name = QStringLiteral("ИВАН ПЕТРОВ");
    s.egn = kBorn1975;
    s.type = 3;
    s.socGroup = 0;
    s.notes = QStringLiteral("стара бележка");
    s.invProc = 50;
    s.invDate = QStringLiteral("01.02.2030");
    s.telk = QStringLiteral("Т-1");

    MemberRow same;
    same[ColType] = kChild;
    same[ColName] = QStringLiteral("ИВАН ПЕТРОВ  "); // trailing blanks are no change
    same[ColEgn] = kBorn1975;
    same[ColSocGroup] = soc[0];
    same[ColNotes] = QStringLiteral("стара бележка");
    same[ColInvProc] = QStringLiteral("50");
    same[ColInvDate] = QStringLiteral("1.2.2030"); // the same day
    same[ColTelk] = QStringLiteral("Т-1");
    // The name, date and code differences in same are all ones the comparison ignores, so no lines
    // result.
    EXPECT_TRUE(MemberChangeLines(s, same, soc).isEmpty());

    MemberRow changed;
    changed[ColType] = kWife;
    changed[ColName] = QStringLiteral("МАРИЯ ПЕТРОВА");
    changed[ColEgn] = kBorn2000;
    changed[ColSocGroup] = soc[3];
    changed[ColNotes] = QString();
    changed[ColInvProc] = QStringLiteral("90");
    changed[ColInvDate] = QStringLiteral("01.02.5031");
    changed[ColTelk] = QStringLiteral("Т-2");
    const QStringList lines = MemberChangeLines(s, changed, soc);
    // The lines come in a fixed order: name, number, type, social group, notes, percentage, TELK
    // date and TELK decision. Each line says "from old to new", and a cleared value leaves an
    // empty "to" part.
    const QStringList expected = {
        QStringLiteral("Променено име от ИВАН ПЕТРОВ на МАРИЯ ПЕТРОВА"),
        QStringLiteral("Променено ЕГН от 7501020018 на 0041010002"),
        QStringLiteral("Променено тип от Дете на Съпруга"),
        QStringLiteral("Променено Соц. група от Работещ на Лице с увреждане"),
        QStringLiteral("Променено бележки от стара бележка на "),
        QStringLiteral("Променено процент на инвалидност от 50 на 90"),
        QStringLiteral("Променено дата на ТЕЛК от 01.02.2030 на 01.02.5031"),
        QStringLiteral("Променено решение на ТЕЛК от Т-1 на Т-2"),
    };
    EXPECT_EQ(lines, expected);
    // MemberChangeText ends each line with CRLF and then appends the card number after "Картон
    // номер :", followed by a final CRLF.
    EXPECT_EQ(MemberChangeText(lines.mid(0, 1), QStringLiteral("15")),
              QStringLiteral("Променено име от ИВАН ПЕТРОВ на МАРИЯ ПЕТРОВА\r\nКартон номер :15\r\n"));

    // A stored value that is null gives no line, whatever the row holds.
    StoredMember nulls;
    // Name, number and type are copied so that they match same. Only the fields left unset differ
    // from the row.
    nulls.name = s.name;
    nulls.egn = s.egn;
    nulls.type = 3;
    EXPECT_TRUE(MemberChangeLines(nulls, [&] {
                    MemberRow r = same;
                    r[ColNotes] = QStringLiteral("нова");
                    r[ColInvProc] = QStringLiteral("70");
                    r[ColSocGroup] = soc[2];
                    return r;
                }(), soc).isEmpty());

    // The removal text takes the type's name and the name from the stored member, not from a row.
    EXPECT_EQ(MemberRemovedText(s, QStringLiteral("15")), QStringLiteral("Изтриване на Дете с име ИВАН ПЕТРОВ с картон номер :15"));
    EXPECT_EQ(MemberAddedText(QStringLiteral("ЕЛЕНА")), QStringLiteral("Добавяне на член със име ЕЛЕНА"));
    EXPECT_EQ(CardCreatedText(QStringLiteral("15")), QStringLiteral("Създаване на картон с регистрационен номер 15"));
}

// CheckCardTexts returns an empty text when every field passes, otherwise a message that names the
// failing field in quotes. Members are named as "Име, ред N", where N counts from 1 in the list
// given. Here the second row's name holds an unstorable character.
TEST(CardTexts, RefusedBeforeWritingAndTheFieldNamed) {
    CardForm c;
    c.regNum = QStringLiteral("12");
    // The „“ quotation marks pass, unlike the Greek letter below.
    c.address = QStringLiteral("ул. „Шипка“ 3");
    EXPECT_EQ(CheckCardTexts(c, false, {}), QString());

    c.address = QStringLiteral("ул. Ω 3"); // no Greek in Windows-1251
    EXPECT_TRUE(CheckCardTexts(c, false, {}).contains(QStringLiteral("„Адрес“")));
    c.address = QStringLiteral("ул. 3");
    // The declaration number is limited to 30 characters, so 31 characters fail.
    c.dekId = QString(31, QLatin1Char('1'));
    EXPECT_TRUE(CheckCardTexts(c, false, {}).contains(QStringLiteral("най-много 30")));
    c.dekId.clear();
    // The protocol number and, for a card already saved, the registration number must be digits
    // only.
    c.prot = QStringLiteral("12а");
    EXPECT_TRUE(CheckCardTexts(c, false, {}).contains(QStringLiteral("„Протокол №“")));
    c.prot.clear();
    c.regNum = QStringLiteral("1x");
    EXPECT_TRUE(CheckCardTexts(c, false, {}).contains(QStringLiteral("„Регистрационен номер“")));
    EXPECT_EQ(CheckCardTexts(c, true, {}), QString()); // a new card's number is checked by the free-number test
    c.regNum = QStringLiteral("12");
    MemberRow m = row(kHolder, QStringLiteral("Иван ✓"), kBorn1975);
    EXPECT_TRUE(CheckCardTexts(c, false, {row(kHolder, QStringLiteral("А"), kBorn1975), m})
                    .contains(QStringLiteral("„Име, ред 2“")));
}
