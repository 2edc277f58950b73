/*
 * Checks CardStates::setStates on a 1,200-card register against a model that changes the listed
 * cards one by one in list order. The fixture builds the register once per test, and each check
 * reads the stored cards both before and after the change. readCards takes a snapshot keyed by
 * CARD_ID and idsByRegNum turns registration numbers into the CARD_IDs that setStates takes.
 * expectedAfter builds the register the change should leave behind. The tests cover lists of many
 * shapes, a server trigger that refuses cards, and a run that fails once and must be written
 * again.
 */
#include "data/CardStates.h"
#include "data/DataModule.h"
#include "platform/Clock.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QHash>

#include <algorithm>

using namespace pelvor;

namespace {

constexpr int kCards = 1200;
// The second name has two blanks inside it; expectedAfter writes it with one, so the test also
// requires setStates to collapse runs of blanks in the names.
const QStringList kNames = {QStringLiteral("вписан"), QStringLiteral("временно  спрян"), QStringLiteral("отписан")};
const QString kUser = QStringLiteral("Тест");

struct Card {
    int regNum = 0;
    int state = 0;
    QString notes;
    bool operator==(const Card&) const = default;
};
using Cards = QHash<int, Card>; // by CARD_ID

Cards readCards(fb::Transaction& tx) {
    Cards cards;
    fb::Statement st(tx, QStringLiteral("select CARD_ID, REG_NUM, STATUS, SYS_NOTES from RGS_CARD"));
    fb::ResultSet rs = st.open();
    while (rs.next())
        cards.insert(int(rs.integer(0)), Card{int(rs.integer(1)), int(rs.integer(2)), rs.text(3)});
    return cards;
}

// A card that is not in the snapshot maps to 999999. Removed card 300 is one such card, so it
// still reaches setStates as an id that no row holds.
std::vector<int> idsByRegNum(const Cards& cards, const std::vector<int>& regNums) {
    QHash<int, int> byRegNum;
    for (auto it = cards.begin(); it != cards.end(); ++it)
        byRegNum.insert(it->regNum, it.key());
    std::vector<int> ids;
    for (const int r : regNums)
        ids.push_back(byRegNum.value(r, 999999)); // a number no longer in the register
    return ids;
}

// The register as one card-by-card pass over the list writes it: every
// listed card in turn gets the new state and, in front of its trail, a line
// naming the state it had before the change began.
Cards expectedAfter(const Cards& before, const std::vector<int>& ids, int code, int& changed) {
    // The name of the new state is fixed to that of code 1, so this model only fits calls with
    // code 1. Old states 3 to 5 have no name and give "от  на". Each listing uses before[id]: card
    // 6, listed twice, gets two lines that both name its first state, and changed counts it twice.
    Cards after = before;
    changed = 0;
    for (const int id : ids) {
        if (!before.contains(id))
            continue;
        const int old = before[id].state;
        const QString oldName = old == 0 ? QStringLiteral("вписан")
                                : old == 1 ? QStringLiteral("временно спрян")
                                : old == 2 ? QStringLiteral("отписан")
                                           : QString();
        after[id].notes = QStringLiteral("***(Тест/15.03.2024 10:20:30)-> Промяна на състояние от ") + oldName +
                          QStringLiteral(" на ") + QStringLiteral("временно спрян\r\n") + after[id].notes;
        after[id].state = code;
        ++changed;
    }
    return after;
}

class CountingProgress : public ProgressReport {
public:
    void begin(const QString&, int) override { ++begins; }
    void setPosition(int) override { ++moves; }
    void end() override { ++ends; }
    int begins = 0, moves = 0, ends = 0;
};

// A register whose CARD_ID order differs from its REG_NUM order in places,
// with a gap where a card was removed, six states (three without a name)
// and trails on some cards.
class CardStateRuns : public ::testing::Test {
protected:
    void SetUp() override {
        // The register is created fresh under the name "card-states", so the state of the cards
        // depends only on this SetUp.
        dm.connect(test::freshRegister(QStringLiteral("card-states")));
        dm.user.name = kUser;
        auto& tx = dm.Transaction();
        std::vector<int> order(kCards);
        for (int i = 0; i < kCards; ++i)
            order[size_t(i)] = i + 1;
        // For i = 0, 97, 194 up to 1067, the cards at places i and i + 40 swap, so for example
        // registration 41 is added before registration 1.
        for (int i = 0; i + 40 < kCards; i += 97)
            std::swap(order[size_t(i)], order[size_t(i + 40)]);
        for (const int regNum : order) {
            // The state is regNum mod 6, which gives all six codes. Every fourth card also starts
            // with a trail of one line.
            QVariantMap fields{{QStringLiteral("STATUS"), regNum % 6}};
            if (regNum % 4 == 0)
                fields.insert(QStringLiteral("SYS_NOTES"), QStringLiteral("по-стара следа %1\r\n").arg(regNum));
            test::addCard(tx, regNum, fields);
        }
        // Registration 300 is removed after it was added, which leaves a gap in the register; its
        // old state was 0.
        fb::execute(tx, QStringLiteral("delete from RGS_CARD where REG_NUM = 300"));
        dm.commit();
    }

    // Refuses changes of the cards with the given registration numbers.
    void refuse(const QList<int>& regNums) {
        auto& tx = dm.Transaction();
        fb::execute(tx, QStringLiteral("create exception E_REFUSED 'refused'"));
        QStringList tests;
        for (const int r : regNums)
            tests << QStringLiteral("old.REG_NUM = %1").arg(r);
        // For {700, 900} the condition reads "old.REG_NUM = 700 or old.REG_NUM = 900". Any update
        // of those rows raises E_REFUSED, whose text is "refused".
        fb::execute(tx, QStringLiteral("create trigger RGS_CARD_REFUSE for RGS_CARD active before update as begin "
                                       "if (%1) then exception E_REFUSED; end")
                            .arg(tests.join(QStringLiteral(" or "))));
        dm.commit();
    }

    TDataModule1 dm;
    // The clock stays fixed for the whole test, so each trail line carries the 15.03.2024 10:20:30
    // stamp that expectedAfter writes.
    FixedClock clock{QDateTime(QDate(2024, 3, 15), QTime(10, 20, 30))};
};

} // namespace

TEST_F(CardStateRuns, WritesWhatACardByCardPassWrites) {
    std::vector<int> all(kCards), everyThirdBackwards, repeated;
    for (int i = 0; i < kCards; ++i)
        all[size_t(i)] = i + 1;
    for (int r = kCards; r > 0; r -= 3)
        everyThirdBackwards.push_back(r);
    // Listed twice: next to each other, a long way off and within one run.
    repeated = {5, 6, 6, 7, 8, 9, 10, 11, 700, 5, 12, 13, 701, 14, 300, 15};
    // Registrations 16 to 699 make one long run. Card 16 comes again at the end, after its run was
    // written.
    for (int r = 16; r < 700; ++r)
        repeated.push_back(r);
    repeated.push_back(16);
    const struct {
        const char* what;
        std::vector<int> regNums;
    } cases[] = {
        {"the whole register by registration number", all},
        {"every third card, backwards", everyThirdBackwards},
        {"cards listed twice, a removed card", repeated},
        {"one card", {77}},
        {"one removed card", {300}},
        {"no card", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The snapshot is taken again for each case, because the trails written by earlier cases
        // stay in the register.
        const Cards before = readCards(dm.Transaction());
        const std::vector<int> ids = idsByRegNum(before, c.regNums);
        int expectedChanged = 0;
        const Cards expected = expectedAfter(before, ids, 1, expectedChanged);
        CountingProgress progress;
        CardStates states(dm);
        EXPECT_EQ(states.setStates(ids, 1, kNames, &progress), expectedChanged);
        EXPECT_EQ(progress.begins, 1);
        EXPECT_EQ(progress.ends, 1);
        // begin sets position 0 and ProgressSteps moves the bar at most 100 more times, which
        // gives 101 at most.
        EXPECT_LE(progress.moves, 101);

        // If setStates had left work uncommitted, this rollback would discard it and the
        // comparison below would fail.
        dm.rollback(); // nothing may be left uncommitted
        const Cards after = readCards(dm.Transaction());
        int wrong = 0;
        for (auto it = expected.begin(); it != expected.end(); ++it)
            if (!(after.value(it.key()) == *it) && wrong++ < 3)
                ADD_FAILURE() << "card " << it->regNum << " holds state " << after.value(it.key()).state
                              << " and trail:\n"
                              << qPrintable(after.value(it.key()).notes.left(300));
        EXPECT_EQ(wrong, 0);
        // Back to the six states for the next list; the trails stay.
        fb::execute(dm.Transaction(), QStringLiteral("update RGS_CARD set STATUS = mod(REG_NUM, 6)"));
        dm.commit();
    }
}

TEST_F(CardStateRuns, AFailingCardUndoesTheWholeChangeAndIsNamed) {
    // The refused cards sit in the middle and near the end, so a forward pass writes many cards
    // before it reaches 700.
    refuse({700, 900});
    std::vector<int> forward, backward, around;
    for (int i = 1; i <= kCards; ++i)
        forward.push_back(i);
    backward.assign(forward.rbegin(), forward.rend());
    for (int r = 695; r <= 705; ++r)
        around.push_back(r);
    const struct {
        const char* what;
        std::vector<int> regNums;
        int named;
    } cases[] = {
        {"refused after a run was written", forward, 700},
        {"the first refused card in the list", backward, 900},
        {"refused among neighbours", around, 700},
        {"refused alone", {900}, 900},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Cards before = readCards(dm.Transaction());
        CountingProgress progress;
        CardStates states(dm);
        try {
            states.setStates(idsByRegNum(before, c.regNums), 1, kNames, &progress);
            ADD_FAILURE() << "the change went through";
        } catch (const fb::Error& e) {
            // The message must name the first refused card that the list reaches, carry the
            // server's text, and end by saying that no card was changed.
            EXPECT_TRUE(e.message().startsWith(
                QStringLiteral("Състоянието на картон с регистрационен номер %1 не може да бъде променено:\n")
                    .arg(c.named)))
                << qPrintable(e.message());
            EXPECT_TRUE(e.message().contains(QStringLiteral("refused"))) << qPrintable(e.message());
            EXPECT_TRUE(e.message().endsWith(QStringLiteral("Нито един картон не е променен.")));
        }
        EXPECT_EQ(progress.ends, 1);
        // This equality shows that the cards written before the refusal were undone too.
        EXPECT_TRUE(readCards(dm.Transaction()) == before);
    }
}

TEST_F(CardStateRuns, ARunThatFailsOnceIsWrittenAgainFromItsStart) {
    // The fifth row an update reaches is refused once; the sequence does not
    // roll back with the work.
    auto& tx = dm.Transaction();
    // G_ONCE grows on every row that is updated and never rolls back, so only its fifth update is
    // refused and the retried run then goes through.
    fb::execute(tx, QStringLiteral("create exception E_ONCE 'refused once'"));
    fb::execute(tx, QStringLiteral("create sequence G_ONCE"));
    fb::execute(tx, QStringLiteral("create trigger RGS_CARD_ONCE for RGS_CARD active before update as begin "
                                   "if (gen_id(G_ONCE, 1) = 5) then exception E_ONCE; end"));
    dm.commit();
    // Three stretches of neighbouring cards: the fifth row is in the second.
    // Then runs of several stretches again, under the same savepoint name.
    std::vector<int> regNums = {10, 11, 12, 20, 21, 22, 30, 31};
    for (int r = 100; r <= 1100; ++r)
        regNums.push_back(r);
    const Cards before = readCards(dm.Transaction());
    const std::vector<int> ids = idsByRegNum(before, regNums);
    int expectedChanged = 0;
    const Cards expected = expectedAfter(before, ids, 1, expectedChanged);
    CardStates states(dm);
    EXPECT_EQ(states.setStates(ids, 1, kNames), expectedChanged);
    dm.rollback();
    // A value above 5 shows that the trigger fired past the refused row, so the run really failed
    // once and was written again.
    EXPECT_GT(fb::scalar(dm.Transaction(), QStringLiteral("select gen_id(G_ONCE, 0) from RDB$DATABASE")).toInt(), 5);
    EXPECT_TRUE(readCards(dm.Transaction()) == expected);
}
