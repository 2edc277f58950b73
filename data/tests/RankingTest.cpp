// The passes around a ranking: every card's points refreshed as one unit,
// and the places of a ranking written to the cards.
#include "data/Ranking.h"

#include "data/DataModule.h"
#include "data/MemberType.h"
#include "data/Points.h"
#include "ident/PersonalNumber.h"
#include "platform/Clock.h"
#include "platform/DateTime.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace pelvor;

namespace {

// Fixed today for this file; both FixedClock and the generated birth dates refer to it.
const QDate kToday(2005, 3, 15);
const QDateTime kNow = naive(kToday, QTime(10, 30));

// The birth date is `years` years and 40 days before today. For example, egnAged(5) is 04.02.2000,
// which is 5 on 15.03.2005.
QString egnAged(int years) { return MakePersonalNumber(kToday.addYears(-years).addDays(-40), 123); }

// Records everything the code under test reports: the caption, the width, each bar position in
// order, and how often the window was opened and closed.
class CountingProgress : public ProgressReport {
public:
    void begin(const QString& c, int w) override {
        caption = c;
        width = w;
        ++begun;
    }
    void setPosition(int p) override { positions.push_back(p); }
    void end() override { ++ended; }
    QString caption;
    int width = 0, begun = 0, ended = 0;
    std::vector<int> positions;
};

// What a card holds before a pass, so that a write shows.
const QVariantMap kOldPoints = {{QStringLiteral("KIDS"), 9},
                                {QStringLiteral("POINTS"), 77},
                                {QStringLiteral("POINTS_DESCR"), QStringLiteral("старо")},
                                {QStringLiteral("KIDS_AGE"), 9.5},
                                {QStringLiteral("ONLY_PARENT"), 1},
                                {QStringLiteral("N_INVALIDS"), 9},
                                {QStringLiteral("YOUNG_FAMILY"), 1}};

// Can switch to another fresh register mid-test, and reads committed state through separate
// connections, as another workstation would.
class RankingTest : public ::testing::Test {
protected:
    void SetUp() override {
        open(QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    }

    // A fresh register of its own.
    void open(const QString& name) {
        // Replacing the pointer destroys the previous data module before the new register is used.
        dm = std::make_unique<TDataModule1>();
        // Kept so that committedPoints, committedPlaces and pendingMark can open their own
        // connections to the same register.
        params = test::freshRegister(name);
        dm->connect(params);
    }

    fb::Transaction& tx() { return dm->Transaction(); }

    // A card in group 1 waiting since 10.06.2001, with the old points and a holder.
    int card(int regNum, QVariantMap fields = {}, int holderYears = 40) {
        // Starts from the old point columns and the defaults, and entries in `fields` overwrite
        // those of the same name.
        QVariantMap all = kOldPoints;
        all.insert(QStringLiteral("GRUPA"), 1);
        all.insert(QStringLiteral("GRUPA_DATE"), QDate(2001, 6, 10));
        all.insert(QStringLiteral("STATUS"), 1);
        for (auto it = fields.begin(); it != fields.end(); ++it)
            all.insert(it.key(), it.value());
        const int id = test::addCard(tx(), regNum, all);
        // Every card made here gets a holder, so it always has at least one member.
        test::addPerson(tx(), id, Holder, QStringLiteral("ТИТУЛЯР %1").arg(regNum), egnAged(holderYears));
        return id;
    }

    // The seven point columns of every card, by registration number, as
    // another workstation reads them.
    std::map<int, std::string> committedPoints() {
        // A second connection sees only committed rows. This tells apart what a pass committed
        // from what is still open in dm's transaction.
        TDataModule1 other;
        other.connect(params);
        return points(other.Transaction());
    }
    // Reads through the given transaction, so it also shows that transaction's uncommitted writes.
    static std::map<int, std::string> points(fb::Transaction& t) {
        std::map<int, std::string> out;
        fb::Statement st(t, QStringLiteral("select REG_NUM, KIDS, POINTS, POINTS_DESCR, KIDS_AGE, ONLY_PARENT, "
                                           "N_INVALIDS, YOUNG_FAMILY from RGS_CARD"));
        fb::ResultSet rs = st.open();
        while (rs.next()) {
            QStringList values;
            // Column 0 is REG_NUM and becomes the key; the rest are joined with '|', with nulls
            // shown as the word null, e.g. 0|3|чл8/2/т.6-3|0|0|0|0.
            for (int i = 1; i < rs.columnCount(); ++i)
                values << (rs.isNull(i) ? QStringLiteral("null") : rs.text(i));
            out[int(rs.integer(0))] = values.join(QLatin1Char('|')).toStdString();
        }
        return out;
    }

    // CLASSINFO and SYS_NOTES of every card, as another workstation reads them.
    std::map<int, std::pair<std::string, std::string>> committedPlaces() {
        TDataModule1 other;
        other.connect(params);
        std::map<int, std::pair<std::string, std::string>> out;
        fb::Statement st(other.Transaction(), QStringLiteral("select REG_NUM, CLASSINFO, SYS_NOTES from RGS_CARD"));
        fb::ResultSet rs = st.open();
        while (rs.next())
            out[int(rs.integer(0))] = {rs.isNull(1) ? "null" : rs.text(1).toStdString(),
                                       rs.isNull(2) ? "null" : rs.text(2).toStdString()};
        return out;
    }

    // S_INFO of NOM row 0, as committed. Tests set it to 'pending' without committing before a
    // pass, so seeing 'pending' here shows that the open transaction got committed.
    QString pendingMark() {
        TDataModule1 other;
        other.connect(params);
        return fb::scalar(other.Transaction(), QStringLiteral("select S_INFO from NOM where N = 0")).toString();
    }

    fb::ConnectParams params;
    std::unique_ptr<TDataModule1> dm;
};

} // namespace

// Each case gives the place, today, group, group date and points. The second case shows that an
// empty description drops the whole description part.
TEST(PlaceLine, Format) {
    // \x6F is the Latin o of "oсоб.:"; the o of "-о място" is Cyrillic.
    const struct {
        int place;
        QDate today;
        int group;
        QDate grupaDate;
        const char* descr;
        int points;
        const char* line;
    } cases[] = {
        {3, QDate(2005, 3, 15), 1, QDate(2001, 6, 10), "чл8/2/т.26-3", 10,
         "3-о място от 15.03.2005 - Група 1 от 10.06.2001, \x6F"
         "соб.:чл8/2/т.26-3, точки: 10"},
        {1, QDate(2024, 1, 1), 0, QDate(1999, 12, 31), "", 0,
         "1-о място от 01.01.2024 - Група 0 от 31.12.1999, точки: 0"},
        {1234, QDate(2010, 11, 5), 9, QDate(2008, 2, 29), "чл8/2/т.", 27,
         "1234-о място от 05.11.2010 - Група 9 от 29.02.2008, \x6F"
         "соб.:чл8/2/т., точки: 27"},
    };
    // The group date always carries 13:45, which must not appear in the line.
    for (const auto& c : cases) {
        const QString line = PlaceLine(c.place, c.today, c.group, naive(c.grupaDate, QTime(13, 45)),
                                       QString::fromUtf8(c.descr), c.points);
        EXPECT_EQ(line.toUtf8().toStdString(), c.line);
    }
}

// A CR goes before the new line only when the trail ends in a character of code 32 or above. An
// empty trail, or one ending in CR, LF or tab, gets the line directly.
TEST(AppendPlace, OneCrOnlyAfterAPrintableCharacter) {
    const struct {
        const char* trail;
        const char* appended;
    } cases[] = {
        {"", "L"},
        {"***(clerk/03.03.2006)-> Промяна\r\n", "***(clerk/03.03.2006)-> Промяна\r\nL"},
        {"1-о място, точки: 10", "1-о място, точки: 10\rL"},
        {"бележка", "бележка\rL"},
        {"бележка ", "бележка \rL"}, // a blank is code 32
        {"бележка\t", "бележка\tL"},
        {"бележка\r", "бележка\rL"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppendPlace(QString::fromUtf8(c.trail), QStringLiteral("L")).toStdString(), c.appended) << c.trail;
}

// The bar at 0, then k ÷ (N + 1) for each card; the window goes away after
// the commit; an empty register still shows the window and commits.
TEST_F(RankingTest, RefreshShowsProgressAndCommits) {
    // Three cards give four positions: 0, then 1/4, 2/4 and 3/4 of 100. An empty register gives
    // only the 0 position.
    const struct {
        int cards;
        std::vector<int> positions;
    } cases[] = {{3, {0, 25, 50, 75}}, {0, {0}}};
    FixedClock clock(kNow);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cards);
        // Each case uses a register of its own, so cards from the first case are not counted in
        // the second.
        open(QStringLiteral("refresh%1").arg(c.cards));
        for (int reg = 1; reg <= c.cards; ++reg)
            card(reg);
        // Commits the cards, so only the pass and the pending mark remain in the open transaction.
        dm->commit();
        fb::execute(tx(), QStringLiteral("update NOM set S_INFO = 'pending' where N = 0"));

        CountingProgress progress;
        // The holder alone, waiting since 10.06.2001, is expected to get three counted years.
        RefreshRankingData(*dm, &progress);
        EXPECT_EQ(progress.caption, QStringLiteral("Попълване на данните"));
        EXPECT_EQ(progress.width, 140);
        EXPECT_EQ(progress.positions, c.positions);
        EXPECT_EQ(progress.begun, 1);
        EXPECT_EQ(progress.ended, 1);
        EXPECT_EQ(pendingMark(), QStringLiteral("pending"));
        // The holder alone, 3 years and 9 months since the group date.
        for (const auto& [reg, stored] : committedPoints())
            EXPECT_EQ(stored, "0|3|чл8/2/т.6-3|0|0|0|0") << reg;
    }
}

// Refreshed cards hold exactly what ComputeCardPoints stores for each of them.
TEST_F(RankingTest, RefreshStoresWhatEachCardsComputationStores) {
    FixedClock clock(kNow);
    const QString lifelong = QStringLiteral("01.01.5000");
    // Adds a member with a generated name and a number for `years` of age; `more` carries the
    // optional disability columns.
    auto member = [this](int cardId, int type, int years, QVariantMap more = {}) {
        test::addPerson(tx(), cardId, type, QStringLiteral("ЧЛЕН"), egnAged(years), more);
    };
    // Lone parent with two children.
    int id = card(1, {{QStringLiteral("ALONE_PARENT"), 2}, {QStringLiteral("GRUPA_DATE"), QDate(2002, 1, 1)}});
    member(id, Child, 5);
    member(id, Child, 8);
    // Couple, three children, one of them disabled for life, years without declaration.
    id = card(2, {{QStringLiteral("YEARS_NO_DECLR"), 1}});
    member(id, Wife, 38);
    member(id, Child, 3);
    member(id, Child, 12, {{QStringLiteral("INV_PROC"), 95}, {QStringLiteral("INV_DATE"), lifelong}});
    member(id, ExpectedChild, 0);
    // Young couple with a child of 19 and one of 1, a disability that has ended.
    id = card(3, {{QStringLiteral("GRUPA_DATE"), QDate(2004, 12, 1)}}, 30);
    member(id, Husband, 33,
           {{QStringLiteral("INV_PROC"), 90}, {QStringLiteral("INV_DATE"), QStringLiteral("01.03.2005")}});
    member(id, Child, 19);
    member(id, Child, 1);
    // A card without members.
    test::addCard(
        tx(), 4,
        {{QStringLiteral("GRUPA"), 2}, {QStringLiteral("GRUPA_DATE"), QDate(1995, 5, 5)}, {QStringLiteral("KIDS"), 9}});
    // Another person and a child with a number that is no personal number.
    id = card(5);
    member(id, Other, 70, {{QStringLiteral("INV_PROC"), 100}, {QStringLiteral("INV_DATE"), lifelong}});
    // A child whose number is not built by MakePersonalNumber. The comparison below covers
    // whatever both paths make of it.
    test::addPerson(tx(), id, Child, QStringLiteral("ДЕТЕ"), QStringLiteral("0000000001"));
    dm->commit();

    // Null progress: the pass must also run without a progress report.
    RefreshRankingData(*dm, nullptr);
    const std::map<int, std::string> refreshed = committedPoints();
    // All five cards are expected, including the one without members.
    ASSERT_EQ(refreshed.size(), 5u);

    // Overwrites every card's columns in the open transaction, so each value compared below comes
    // from the per-card computation.
    fb::execute(tx(), QStringLiteral("update RGS_CARD set KIDS = 9, POINTS = 77, POINTS_DESCR = 'x', KIDS_AGE = 9.5, "
                                     "ONLY_PARENT = 1, N_INVALIDS = 9, YOUNG_FAMILY = 1"));
    std::vector<int> ids;
    {
        fb::Statement st(tx(), QStringLiteral("select CARD_ID from RGS_CARD"));
        fb::ResultSet rs = st.open();
        while (rs.next())
            ids.push_back(int(rs.integer(0)));
    }
    // Recomputes card by card inside the same uncommitted transaction; points(tx()) then sees
    // those writes.
    for (int cardId : ids)
        ComputeCardPoints(tx(), cardId);
    EXPECT_EQ(points(tx()), refreshed);
}

// A failure at the second card undoes the whole pass, names that card and
// takes the window away; the work pending before the pass stays committed.
TEST_F(RankingTest, RefreshFailingAtACardChangesNoCard) {
    // Each case spoils card 102 in a different way: a null group date, a member whose validity is
    // no calendar date, or a trigger that raises a database exception when that card is updated.
    const struct {
        const char* name;
        std::function<void(TDataModule1&, int cardId)> spoil;
        const char* reason;
    } cases[] = {
        {"no group date",
         [](TDataModule1& dm, int id) {
             fb::execute(dm.Transaction(), QStringLiteral("update RGS_CARD set GRUPA_DATE = null where CARD_ID = ?"),
                         {fb::val(id)});
         },
         "дата на група"},
        {"a disability valid until no date",
         [](TDataModule1& dm, int id) {
             test::addPerson(
                 dm.Transaction(), id, Child, QStringLiteral("ДЕТЕ"), egnAged(5),
                 {{QStringLiteral("INV_PROC"), 95}, {QStringLiteral("INV_DATE"), QStringLiteral("31.02.2006")}});
         },
         "31.02.2006"},
        {"the update refused",
         [](TDataModule1& dm, int id) {
             // The exception is committed before the trigger that names it is created.
             fb::execute(dm.Transaction(), QStringLiteral("create exception CARD_LOCKED 'Картонът е заключен'"));
             dm.commit();
             fb::execute(dm.Transaction(),
                         QStringLiteral("create trigger CARD_GUARD for RGS_CARD before update as begin "
                                        "if (new.CARD_ID = %1) then exception CARD_LOCKED; end")
                             .arg(id));
         },
         "Картонът е заключен"},
    };
    FixedClock clock(kNow);
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh register for each case, so earlier spoiling, such as the trigger, does not carry
        // over.
        open(QStringLiteral("refreshfails%1").arg(++n));
        // Fails too: a pass going upwards would stop here first.
        card(101, {{QStringLiteral("GRUPA_DATE"), QVariant()}});
        const int second = card(102);
        card(103);
        c.spoil(*dm, second);
        // Commits the cards together with the spoiling, so `before` holds the state the failed
        // pass must leave unchanged.
        dm->commit();
        const auto before = committedPoints();
        // Pending work in the open transaction. After the failure, pendingMark must still show it,
        // so it was committed before the pass began.
        fb::execute(tx(), QStringLiteral("update NOM set S_INFO = 'pending' where N = 0"));

        CountingProgress progress;
        try {
            // The error names 102, not 101: the pass goes from the highest registration number
            // down and stops at the first failure.
            RefreshRankingData(*dm, &progress);
            ADD_FAILURE() << "no error";
        } catch (const PointsError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("регистрационен номер 102"))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.reason))) << e.message().toStdString();
        }
        // The bar moved for 103 and 102 out of three cards and never reached 101.
        EXPECT_EQ(progress.positions, (std::vector<int>{0, 25, 50}));
        EXPECT_EQ(progress.ended, 1);
        EXPECT_EQ(committedPoints(), before);
        dm->commit(); // nothing of the pass is left to commit
        EXPECT_EQ(committedPoints(), before);
        EXPECT_EQ(pendingMark(), QStringLiteral("pending"));
    }
}

// Each listed card gets its place as CLASSINFO and at the end of its trail;
// a number gone from the register keeps its place in the count; a second
// ranking the same day replaces CLASSINFO and adds a second line.
TEST_F(RankingTest, PlacesGoToTheCards) {
    // Card 10's description and points appear in its place line. Card 20 has a null description
    // and a trail ending in CR LF, card 30 has a trail with no line end, and card 40 is not
    // listed.
    card(10, {{QStringLiteral("POINTS_DESCR"), QStringLiteral("чл8/2/т.26-3")}, {QStringLiteral("POINTS"), 10}});
    card(20, {{QStringLiteral("GRUPA"), 3},
              {QStringLiteral("GRUPA_DATE"), QDate(2003, 2, 1)},
              {QStringLiteral("POINTS_DESCR"), QVariant()},
              {QStringLiteral("POINTS"), 2},
              {QStringLiteral("SYS_NOTES"), QStringLiteral("***(clerk/03.03.2004)-> Промяна\r\n")}});
    card(30, {{QStringLiteral("SYS_NOTES"), QStringLiteral("бележка")}});
    card(40, {{QStringLiteral("SYS_NOTES"), QStringLiteral("не е в класирането")}});
    dm->commit();
    const auto before = committedPlaces();
    FixedClock clock(kNow);

    CountingProgress progress;
    // Places follow list positions: 20 first, 999 second although no card has it, 10 third and 30
    // fourth. The bar moves by 100 ÷ (4 + 1) per entry.
    SaveRankingPlaces(*dm, {20, 999, 10, 30}, &progress);
    EXPECT_EQ(progress.caption, QStringLiteral("Попълване на данните от класирането"));
    EXPECT_EQ(progress.width, 215);
    EXPECT_EQ(progress.positions, (std::vector<int>{0, 20, 40, 60, 80}));
    EXPECT_EQ(progress.ended, 1);

    const std::string first10 = "3-о място от 15.03.2005 - Група 1 от 10.06.2001, \x6F"
                                "соб.:чл8/2/т.26-3, точки: 10";
    const std::string first20 = "1-о място от 15.03.2005 - Група 3 от 01.02.2003, точки: 2";
    // Card 30's line shows the old description and points from kOldPoints, as nothing recomputed
    // them.
    const std::string first30 = "4-о място от 15.03.2005 - Група 1 от 10.06.2001, \x6F"
                                "соб.:старо, точки: 77";
    auto places = committedPlaces();
    // Card 10's trail was empty, so it gets the line with no CR before it.
    EXPECT_EQ(places[10], std::pair(first10, first10));
    EXPECT_EQ(places[20], std::pair(first20, "***(clerk/03.03.2004)-> Промяна\r\n" + first20));
    EXPECT_EQ(places[30], std::pair(first30, "бележка\r" + first30));
    // Card 40 was not listed and keeps what it had.
    EXPECT_EQ(places[40], before.at(40));
    EXPECT_EQ(places.size(), 4u);

    // A second ranking on the same day: places 1 and 2 replace CLASSINFO, and a CR-led line is
    // added to each trail, while card 30 keeps its first result.
    SaveRankingPlaces(*dm, {10, 20}, nullptr);
    const std::string second10 = "1-о място от 15.03.2005 - Група 1 от 10.06.2001, \x6F"
                                 "соб.:чл8/2/т.26-3, точки: 10";
    const std::string second20 = "2-о място от 15.03.2005 - Група 3 от 01.02.2003, точки: 2";
    places = committedPlaces();
    EXPECT_EQ(places[10], std::pair(second10, first10 + "\r" + second10));
    EXPECT_EQ(places[20], std::pair(second20, "***(clerk/03.03.2004)-> Промяна\r\n" + first20 + "\r" + second20));
    EXPECT_EQ(places[30], std::pair(first30, "бележка\r" + first30));
}

// A group without a number to print stops the pass before anything stays
// written, naming the card.
TEST_F(RankingTest, PlacesStopAtAGroupWithoutNumber) {
    // Card 2 is in group 5. The cases change its NOM name or the card's group one after another,
    // each building on the last, and each change is committed before the pass.
    card(1);
    card(2, {{QStringLiteral("GRUPA"), 5}});
    card(3);
    dm->commit();
    const auto before = committedPlaces();
    const struct {
        const char* name;
        const char* sql;
        const char* reason;
    } cases[] = {
        {"a name without a leading digit", "update NOM set GROUP1 = 'Пенсионери' where N = 5", "Пенсионери"},
        {"a name with a blank before the digit", "update NOM set GROUP1 = ' 5. Пенсионери' where N = 5", "Пенсионери"},
        {"no name", "update NOM set GROUP1 = null where N = 5", "няма име"},
        {"no NOM row", "update RGS_CARD set GRUPA = 15 where REG_NUM = 2", "няма име"},
        {"no group", "update RGS_CARD set GRUPA = null where REG_NUM = 2", "няма група"},
    };
    FixedClock clock(kNow);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fb::execute(tx(), QString::fromUtf8(c.sql));
        dm->commit();
        CountingProgress progress;
        try {
            // Card 1 comes before card 2 in the list, yet committedPlaces must still equal the
            // state from before the first case.
            SaveRankingPlaces(*dm, {1, 2, 3}, &progress);
            ADD_FAILURE() << "no error";
        } catch (const fb::Error& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("регистрационен номер 2"))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.reason))) << e.message().toStdString();
        }
        EXPECT_EQ(progress.ended, 1);
        EXPECT_EQ(committedPlaces(), before);
    }
}
