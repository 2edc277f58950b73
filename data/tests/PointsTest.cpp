/*
 * Checks the card point computation against a real test register. Each test builds cards and their
 * members through SQL, pins the clock with FixedClock, runs ComputeCardPoints or
 * recomputeAllPoints, and reads back the seven computed columns of RGS_CARD. Cards start with the
 * kUntouched values, so a write, or its absence after an error, shows in the comparison. Personal
 * numbers are generated from birth dates set relative to the fixed today, which keeps every age
 * and waiting period the same on each run. ChildAgeYears is also checked directly for completed
 * years around midnight.
 */
#include "data/Points.h"

#include "data/DataModule.h"
#include "data/MemberType.h"
#include "ident/PersonalNumber.h"
#include "platform/Clock.h"
#include "platform/DateTime.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <ostream>
#include <vector>

using namespace pelvor;

namespace {

// Fixed today for every test here. Helpers derive birth and group dates from it, and tests install
// FixedClock at kNow or a time close to it.
const QDate kToday(2024, 6, 10);
const QDateTime kNow = naive(kToday, QTime(10, 30));

// A valid personal number of someone born on `birth`.
QString egnFor(const QDate& birth) { return MakePersonalNumber(birth, 123); }

// One RGS_PERSON row to insert: person type, personal number, and an optional disability
// percentage with its validity text. An empty invDate is written as null.
struct Member {
    int type = 0;
    QString egn;
    std::optional<int> invProc;
    QString invDate;

    // Returns a changed copy, so the original stays usable in other cases, e.g. aged(Child,
    // 12).disabled(95, lifelong).
    Member disabled(int percent, const QString& until) const {
        Member m = *this;
        m.invProc = percent;
        m.invDate = until;
        return m;
    }
};

// No disability: both optional fields stay empty, so addCard writes nulls for them.
Member born(int type, const QDate& birth) { return {type, egnFor(birth), {}, {}}; }
// Someone `years` old, well away from a birthday.
Member aged(int type, int years) { return born(type, kToday.addYears(-years).addDays(-40)); }
// Changes only the character at index 9 by adding one modulo 10, e.g. '7' becomes '8' and '9'
// becomes '0'. The rest of the otherwise valid number is left as it was.
Member withWrongCheckDigit(Member m) {
    m.egn[9] = QChar(u'0' + (m.egn[9].unicode() - u'0' + 1) % 10);
    return m;
}
// An expected child carries no real personal number, and the cases below expect that number not to
// be checked.
Member expectedChild() { return {ExpectedChild, QStringLiteral("0000000000"), {}, {}}; }

QDateTime since(int years, int days) { return naive(kToday.addYears(-years).addDays(-days)); }

// An invalid grupaDate is written as a null GRUPA_DATE, and empty optionals become null
// ALONE_PARENT and YEARS_NO_DECLR.
struct Card {
    std::vector<Member> members;
    std::optional<int> aloneParent;
    QDateTime grupaDate;
    std::optional<int> yearsNoDeclr;
};

// The seven computed columns as stored.
struct Stored {
    int kids = 0;
    int points = 0;
    QString description;
    // The expected values hold the average age of the counted children. For example, 5 and 8 give
    // 6.5, and 10 with an expected child gives 5, so the expected child counts as 0.
    double kidsAge = 0;
    int onlyParent = 0;
    int invalids = 0;
    int youngFamily = 0;
    // Defaulted member-wise comparison lets one EXPECT_EQ check all seven columns, including the
    // exact double for KIDS_AGE.
    bool operator==(const Stored&) const = default;
};

// gtest finds this overload by argument-dependent lookup and prints a mismatching Stored with its
// column names.
void PrintTo(const Stored& s, std::ostream* os) {
    *os << "{KIDS " << s.kids << ", POINTS " << s.points << ", POINTS_DESCR \"" << s.description.toStdString()
        << "\", KIDS_AGE " << s.kidsAge << ", ONLY_PARENT " << s.onlyParent << ", N_INVALIDS " << s.invalids
        << ", YOUNG_FAMILY " << s.youngFamily << "}";
}

// What a card holds before any computation, so that a write shows.
const Stored kUntouched{9, 77, QStringLiteral("старо"), 9.5, 1, 9, 1};

// An empty optional becomes SQL null; a set one becomes its integer.
fb::Value opt(const std::optional<int>& v) { return v ? fb::val(*v) : fb::null(); }

// Gives each test a register of its own and one open transaction through TDataModule1, shared by
// every helper and by the code under test.
class PointsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dm.connect(test::freshRegister(
            QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name())));
    }

    // All inserts, queries and computations go through this one transaction, so stored() sees
    // uncommitted writes.
    fb::Transaction& tx() { return dm.Transaction(); }

    // Inserts the card with the kUntouched computed columns and fixed other fields, then inserts
    // its members in order. regNum must be unique within the register, because the new CARD_ID is
    // read back by REG_NUM.
    int addCard(int regNum, const Card& card) {
        fb::execute(tx(),
                    QStringLiteral("insert into RGS_CARD (REG_NUM, REGDATE, ADRESS, GROUP1, GROUP2, GRUPA, GRUPA_DATE, "
                                   "ADD_USER, STATUS, ALONE_PARENT, YEARS_NO_DECLR, KIDS, POINTS, POINTS_DESCR, "
                                   "KIDS_AGE, ONLY_PARENT, N_INVALIDS, YOUNG_FAMILY) "
                                   "values (?, '01.01.2000', 'ул. Тестова 1', 2, 0, 1, ?, 'Default', 1, ?, ?, "
                                   "?, ?, ?, ?, ?, ?, ?)"),
                    {fb::val(regNum), card.grupaDate.isValid() ? fb::val(card.grupaDate) : fb::null(),
                     opt(card.aloneParent), opt(card.yearsNoDeclr), fb::val(kUntouched.kids),
                     fb::val(kUntouched.points), fb::val(kUntouched.description), fb::val(kUntouched.kidsAge),
                     fb::val(kUntouched.onlyParent), fb::val(kUntouched.invalids), fb::val(kUntouched.youngFamily)});
        const int cardId = fb::scalar(tx(), QStringLiteral("select CARD_ID from RGS_CARD where REG_NUM = ?"),
                                      {fb::val(regNum)})
                               .toInt();
        // One prepared statement serves all members. Each member is named ЧЛЕН n from 1 upward, so
        // an error message can be checked for the member at position n.
        fb::Statement person(tx(), QStringLiteral("insert into RGS_PERSON (CARD_ID, NAME, EGN, PERSON_TYPE, INV_PROC, "
                                                  "INV_DATE) values (?, ?, ?, ?, ?, ?)"));
        int i = 0;
        for (const Member& m : card.members)
            person.execute({fb::val(cardId), fb::val(QStringLiteral("ЧЛЕН %1").arg(++i)), fb::val(m.egn),
                            fb::val(m.type), opt(m.invProc),
                            m.invDate.isEmpty() ? fb::null() : fb::val(m.invDate)});
        return cardId;
    }

    // Reads the seven computed columns within the current transaction. A missing card records a
    // test failure through EXPECT_TRUE.
    Stored stored(int cardId) {
        fb::Statement q(tx(), QStringLiteral("select KIDS, POINTS, POINTS_DESCR, KIDS_AGE, ONLY_PARENT, N_INVALIDS, "
                                             "YOUNG_FAMILY from RGS_CARD where CARD_ID = ?"));
        fb::ResultSet r = q.open({fb::val(cardId)});
        EXPECT_TRUE(r.next());
        return {int(r.integer(0)), int(r.integer(1)), r.text(2), r.number(3),
                int(r.integer(4)), int(r.integer(5)), int(r.integer(6))};
    }

    // Owns the connection and the transaction for the whole test.
    TDataModule1 dm;
};

} // namespace

// All cases run in one register, one card each, and both the returned points and every stored
// column are compared.
TEST_F(PointsTest, FamiliesGetTheirPoints) {
    struct Case {
        const char* family;
        Card card;
        Stored expected;
    };
    // A validity date far past any clock value used here, so a decision with this date is still in
    // force.
    const QString lifelong = QStringLiteral("01.01.5000");
    // In the third case, four years and ten days of waiting less one year without declaration is
    // expected to leave three counted years.
    const std::vector<Case> cases = {
        // The families whose points the housing service checks by hand.
        {"single parent, two children, 3 years",
         {{aged(Holder, 40), aged(Child, 5), aged(Child, 8)}, 2, since(3, 10), {}},
         {2, 10, QStringLiteral("чл8/2/т.16-3"), 6.5, -1, 0, 0}},
        {"couple, three children, one lifelong 95 %, under a year",
         {{aged(Holder, 40), aged(Wife, 38), aged(Child, 3), aged(Child, 6), aged(Child, 12).disabled(95, lifelong)},
          1, since(0, 100), {}},
         {3, 12, QStringLiteral("чл8/2/т.24"), 7, 0, 1, 0}},
        {"couple, two children, 90 % until next month, 4 years less 1 without declaration",
         {{aged(Holder, 40), aged(Husband, 38).disabled(90, QStringLiteral("10.07.2024")), aged(Child, 4),
           aged(Child, 9)},
          {}, since(4, 10), 1},
         {2, 13, QStringLiteral("чл8/2/т.346-3"), 6.5, 0, 1, 0}},
        {"couple with a child of 19, 2 years less 1",
         {{aged(Holder, 45), aged(Wife, 44), aged(Child, 19)}, {}, since(2, 10), 1},
         {0, 1, QStringLiteral("чл8/2/т.6-1"), 0, 0, 0, 0}},
        {"holder alone, under a year",
         {{aged(Holder, 50)}, {}, since(0, 100), {}},
         {0, 0, QStringLiteral("чл8/2/т."), 0, 0, 0, 0}},

        // Family item: one at most.
        {"single parent with three children gets the single-parent item only",
         {{aged(Holder, 30), aged(Child, 2), aged(Child, 4), aged(Child, 6)}, 2, since(0, 100), {}},
         {3, 7, QStringLiteral("чл8/2/т.1"), 4, -1, 0, -1}},
        {"lone-parent declaration with a spouse on the card",
         {{aged(Holder, 40), aged(Wife, 40), aged(Child, 7)}, 2, since(0, 100), {}},
         {1, 3, QStringLiteral("чл8/2/т.5"), 7, 0, 0, 0}},
        {"lone parent declared no",
         {{aged(Holder, 40), aged(Child, 7)}, 1, since(0, 100), {}},
         {1, 3, QStringLiteral("чл8/2/т.5"), 7, 0, 0, 0}},
        {"lone parent not declared",
         {{aged(Holder, 40), aged(Child, 7)}, {}, since(0, 100), {}},
         {1, 3, QStringLiteral("чл8/2/т.5"), 7, 0, 0, 0}},
        {"another person is no parent and no adult",
         {{aged(Other, 30), aged(Child, 5)}, 2, since(0, 100), {}},
         {1, 3, QStringLiteral("чл8/2/т.5"), 5, 0, 0, 0}},

        // Who counts as a child.
        {"child of 10 and an expected child",
         {{aged(Holder, 40), aged(Wife, 40), aged(Child, 10), expectedChild()}, {}, since(0, 100), {}},
         {2, 5, QStringLiteral("чл8/2/т.3"), 5, 0, 0, 0}},
        {"child with an invalid number is not counted, an expected child whatever its number is",
         {{aged(Holder, 40), withWrongCheckDigit(aged(Child, 5)),
           {ExpectedChild, QStringLiteral("9999999999"), {}, {}}},
          {}, since(0, 100), {}},
         {1, 3, QStringLiteral("чл8/2/т.5"), 0, 0, 0, 0}},
        {"child born after now counts with age -1",
         {{aged(Holder, 40), born(Child, QDate(2024, 9, 1))}, {}, since(0, 100), {}},
         {1, 3, QStringLiteral("чл8/2/т.5"), -1, 0, 0, 0}},

        // Young family.
        {"young parent with a child",
         {{aged(Holder, 34), aged(Husband, 40), aged(Child, 1)}, {}, since(0, 100), {}},
         {1, 3, QStringLiteral("чл8/2/т.5"), 1, 0, 0, -1}},
        {"young couple without children",
         {{aged(Holder, 25), aged(Wife, 24)}, {}, since(0, 100), {}},
         {0, 0, QStringLiteral("чл8/2/т."), 0, 0, 0, 0}},

        // Disability.
        {"two disabled members give one item",
         {{aged(Holder, 40).disabled(95, lifelong), aged(Other, 70).disabled(100, QStringLiteral("15.03.5021"))},
          {}, since(0, 100), {}},
         {0, 5, QStringLiteral("чл8/2/т.4"), 0, 0, 2, 0}},
        {"89 % never counts, 90 % until tomorrow does",
         {{aged(Holder, 40).disabled(89, lifelong), aged(Wife, 40).disabled(90, QStringLiteral("11.06.2024"))},
          {}, since(0, 100), {}},
         {0, 5, QStringLiteral("чл8/2/т.4"), 0, 0, 1, 0}},
        {"a decision valid until today has ended",
         {{aged(Holder, 40).disabled(100, QStringLiteral("10.06.2024"))}, {}, since(0, 100), {}},
         {0, 0, QStringLiteral("чл8/2/т."), 0, 0, 0, 0}},
        {"a decision valid until 30.12.1899, the first day of the date values, has long ended",
         {{aged(Holder, 40).disabled(95, QStringLiteral("30.12.1899")), aged(Child, 6)}, {}, since(0, 100), {}},
         {1, 3, QStringLiteral("чл8/2/т.5"), 6, 0, 0, 0}},
        {"the validity of a disability under 90 % is not read",
         {{aged(Holder, 40).disabled(50, QStringLiteral("безсрочно"))}, {}, since(0, 100), {}},
         {0, 0, QStringLiteral("чл8/2/т."), 0, 0, 0, 0}},

        // Waiting years.
        {"group date in the future",
         {{aged(Holder, 40), aged(Child, 7)}, {}, naive(kToday.addDays(400)), 2},
         {1, 3, QStringLiteral("чл8/2/т.5"), 7, 0, 0, 0}},
        {"years without declaration equal to the counted years",
         {{aged(Holder, 50)}, {}, since(3, 10), 3},
         {0, 3, QStringLiteral("чл8/2/т.6-3"), 0, 0, 0, 0}},
        {"more years without declaration than counted",
         {{aged(Holder, 50)}, {}, since(3, 10), 5},
         {0, 3, QStringLiteral("чл8/2/т.6-3"), 0, 0, 0, 0}},
        {"negative years without declaration",
         {{aged(Holder, 50)}, {}, since(3, 10), -2},
         {0, 3, QStringLiteral("чл8/2/т.6-3"), 0, 0, 0, 0}},
        // YEARS_NO_DECLR holds whatever its 32-bit column can: the deduction
        // must neither overflow nor take the years away.
        {"the highest number of years without declaration",
         {{aged(Holder, 50)}, {}, since(3, 10), std::numeric_limits<int>::max()},
         {0, 3, QStringLiteral("чл8/2/т.6-3"), 0, 0, 0, 0}},
        {"the lowest number of years without declaration",
         {{aged(Holder, 50)}, {}, since(3, 10), std::numeric_limits<int>::min()},
         {0, 3, QStringLiteral("чл8/2/т.6-3"), 0, 0, 0, 0}},
        {"the highest number of years without declaration and the last group date there is",
         {{aged(Holder, 50)}, {}, naive(QDate(9999, 12, 31)), std::numeric_limits<int>::max()},
         {0, 0, QStringLiteral("чл8/2/т."), 0, 0, 0, 0}},
        {"card without members",
         {{}, 2, since(12, 10), {}},
         {0, 12, QStringLiteral("чл8/2/т.6-12"), 0, 0, 0, 0}},
    };

    // Pins the clock for the whole loop, so every age and waiting period is measured from
    // 10.06.2024 10:30.
    FixedClock clock(kNow);
    // Registration numbers rise from 101, one per case, which keeps addCard's lookup by REG_NUM
    // unambiguous.
    int regNum = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        const int cardId = addCard(++regNum, c.card);
        // The returned value must equal the POINTS that the call stores.
        EXPECT_EQ(ComputeCardPoints(tx(), cardId), c.expected.points);
        EXPECT_EQ(stored(cardId), c.expected);
    }
}

// At 23:59:59 on the day before, both people still count below their birthdays: the card gets the
// single-parent item, a child of 17 and a young family. From midnight on, every column is expected
// to be zero. The same card is recomputed in place, so the second result overwrites the first.
TEST_F(PointsTest, BirthdaysCountFromMidnight) {
    // Both the holder's 35th and the child's 18th birthday fall on kToday.
    const int cardId = addCard(1, {{born(Holder, QDate(1989, 6, 10)), born(Child, QDate(2006, 6, 10))}, 2,
                                   since(0, 100), {}});
    {
        FixedClock clock(naive(kToday.addDays(-1), QTime(23, 59, 59)));
        ComputeCardPoints(tx(), cardId);
        EXPECT_EQ(stored(cardId), (Stored{1, 7, QStringLiteral("чл8/2/т.1"), 17, -1, 0, -1}));
    }
    {
        FixedClock clock(naive(kToday));
        ComputeCardPoints(tx(), cardId);
        EXPECT_EQ(stored(cardId), (Stored{0, 0, QStringLiteral("чл8/2/т."), 0, 0, 0, 0}));
    }
}

TEST_F(PointsTest, WaitingDaysRoundHalfToEven) {
    const QDate group(2023, 1, 1);
    // A card without members, waiting since 01.01.2023. Only the waiting time can add to its
    // description.
    const int cardId = addCard(1, {{}, {}, naive(group), {}});
    const struct {
        QDateTime now;
        const char* description;
    } cases[] = {
        {naive(group.addDays(364), QTime(12, 0)), "чл8/2/т."},       // 364.5 → 364
        {naive(group.addDays(364), QTime(12, 0, 1)), "чл8/2/т.6-1"}, // just past the half
        {naive(group.addDays(729), QTime(11, 59, 59)), "чл8/2/т.6-1"},
        {naive(group.addDays(729), QTime(12, 0)), "чл8/2/т.6-2"},    // 729.5 → 730
    };
    // The same card is recomputed at each time, and only the description is compared. For example,
    // 729 days and 11:59:59 still gives 729 days, which is one year.
    for (const auto& c : cases) {
        SCOPED_TRACE(dateTimeText(c.now).toStdString());
        FixedClock clock(c.now);
        ComputeCardPoints(tx(), cardId);
        EXPECT_EQ(stored(cardId).description, QString::fromUtf8(c.description));
    }
}

// Needs no register: ChildAgeYears works on a personal number alone, with the clock pinned for
// each case.
TEST(ChildAgeYears, CompletedYears) {
    const QDateTime midnight = naive(kToday);
    const struct {
        QDateTime now;
        QDate birth;
        int years;
    } cases[] = {
        {kNow, kToday, 0},
        {kNow, QDate(2014, 6, 10), 10},
        {kNow, QDate(2014, 6, 11), 9},
        {kNow, QDate(2007, 1, 1), 17},
        // the current time must be later than the birthday's 00:00
        {midnight, QDate(2014, 6, 10), 9},
        {midnight.addSecs(1), QDate(2014, 6, 10), 10},
        {midnight.addSecs(1), kToday, 0},
        {kNow, kToday.addDays(1), -1},
        {kNow, QDate(2025, 6, 9), -1},
    };
    // For example, someone born 11.06.2014 is 9 at 10:30 on 10.06.2024, and a birth date after now
    // gives -1.
    for (const auto& c : cases) {
        FixedClock clock(c.now);
        EXPECT_EQ(ChildAgeYears(egnFor(c.birth)), c.years)
            << dateText(c.birth).toStdString() << " at " << dateTimeText(c.now).toStdString();
    }
}

// Two cards that cannot be computed: a child whose validity is 31.02.2024, which is no calendar
// date, and a card without a group date. Each call must throw PointsError naming the problem and
// must leave the card's kUntouched columns as they were.
TEST_F(PointsTest, DataThatCannotGivePointsStopsBeforeWriting) {
    FixedClock clock(kNow);
    const int badValidity =
        addCard(1, {{aged(Holder, 40), aged(Child, 5).disabled(95, QStringLiteral("31.02.2024"))}, {}, since(2, 0), {}});
    const int noGroupDate = addCard(2, {{aged(Holder, 40), aged(Child, 5)}, {}, QDateTime(), {}});

    // The child is the second member, so the message must name ЧЛЕН 2 along with the bad text.
    try {
        ComputeCardPoints(tx(), badValidity);
        ADD_FAILURE() << "no error";
    } catch (const PointsError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("31.02.2024"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("ЧЛЕН 2"))) << e.message().toStdString();
    }
    try {
        ComputeCardPoints(tx(), noGroupDate);
        ADD_FAILURE() << "no error";
    } catch (const PointsError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("дата на група"))) << e.message().toStdString();
    }
    EXPECT_EQ(stored(badValidity), kUntouched);
    EXPECT_EQ(stored(noGroupDate), kUntouched);

    // No such card: nothing is written anywhere.
    EXPECT_EQ(ComputeCardPoints(tx(), noGroupDate + 1000), 0);
    // The call above used a card id far beyond those inserted; the first card must still hold its
    // old values afterwards.
    EXPECT_EQ(stored(badValidity), kUntouched);
}

// Three cards, 5101 to 5103, are committed and then recomputed in one pass; the middle one has no
// group date. The expected progress shows 5103 handled first and 5102 second.
TEST_F(PointsTest, AllCardsHighestFirstUntilOneFails) {
    FixedClock clock(kNow);
    const Card good{{aged(Holder, 40), aged(Child, 5)}, {}, since(1, 10), {}};
    const int first = addCard(5101, good);
    const int failing = addCard(5102, {{aged(Holder, 40)}, {}, QDateTime(), {}});
    const int last = addCard(5103, good);
    // A holder and a child of 5, waiting a year and ten days: one child, 4 points and an average
    // child age of 5.
    const Stored computed{1, 4, QStringLiteral("чл8/2/т.56-1"), 5, 0, 0, 0};
    // Committing the inserted cards lets them survive the rollback later on, so the rollback
    // undoes only the pass's writes.
    tx().commit();

    std::vector<std::pair<int, int>> progress;
    try {
        // The callback receives the 1-based position and the card total. (1, 3) followed by (2, 3)
        // means the pass stopped at the second card.
        recomputeAllPoints(tx(), [&](int k, int total) { progress.emplace_back(k, total); });
        ADD_FAILURE() << "no error";
    } catch (const PointsError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("регистрационен номер 5102"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("дата на група"))) << e.message().toStdString();
    }
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}}));
    // 5103 was written before the failure but was never committed.
    EXPECT_EQ(stored(last), computed);
    EXPECT_EQ(stored(failing), kUntouched);
    EXPECT_EQ(stored(first), kUntouched);

    // Nothing was committed: the caller rolls the pass back.
    dm.rollback();
    // After the rollback, the written card is back to its committed old values.
    EXPECT_EQ(stored(last), kUntouched);

    // 31.05.2023 lies a year and ten days before today, so the card gets one waiting year and
    // nothing else.
    fb::execute(tx(), QStringLiteral("update RGS_CARD set GRUPA_DATE = '31.05.2023' where CARD_ID = ?"),
                {fb::val(failing)});
    // After this fix to the data, the full pass returns the number of cards it computed.
    EXPECT_EQ(recomputeAllPoints(tx()), 3);
    EXPECT_EQ(stored(first), computed);
    EXPECT_EQ(stored(failing), (Stored{0, 1, QStringLiteral("чл8/2/т.6-1"), 0, 0, 0, 0}));
    EXPECT_EQ(stored(last), computed);
}
