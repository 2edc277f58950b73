// State changes: the trail line, one card or a list of cards as one unit,
// and the progress bar's positions.
#include "data/CardStates.h"

#include "platform/Clock.h"
#include "platform/DateTime.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace pelvor;

namespace {

const QStringList kNames = {QStringLiteral("Картотекиран"), QStringLiteral("Чакащ  за   жилище"),
                            QStringLiteral("Настанен"), QStringLiteral("Отказан")};

class CardStatesTest : public ::testing::Test {
protected:
    void SetUp() override {
        params = test::freshRegister(QStringLiteral("states"));
        dm.connect(params);
        dm.user.name = QStringLiteral("clerk");
        auto& tx = dm.Transaction();
        for (int reg = 1; reg <= 5; ++reg)
            ids.push_back(test::addCard(tx, reg, {{QStringLiteral("STATUS"), 0}}));
        dm.commit();
    }

    QString trail(int id) {
        const QVariant v = fb::scalar(dm.Transaction(), QStringLiteral("select SYS_NOTES from RGS_CARD where CARD_ID = ?"),
                                      {fb::val(id)});
        return v.isValid() ? v.toString() : QString();
    }
    int state(int id) { return CardStates(dm).storedState(id).value_or(-1); }

    fb::ConnectParams params;
    TDataModule1 dm;
    std::vector<int> ids;
};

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

} // namespace

TEST(StateTrailLine, Format) {
    const struct {
        QDateTime at;
        const char* oldName;
        const char* newName;
        const char* line;
    } cases[] = {
        {naive(QDate(2006, 3, 3), QTime(14, 5)), "Картотекиран", "Чакащ",
         "***(clerk/03.03.2006 14:05:00)-> Промяна на състояние от Картотекиран на Чакащ"},
        // At exactly midnight the time is left out.
        {naive(QDate(2006, 3, 4)), "Чакащ", "Чакащ", "***(clerk/04.03.2006)-> Промяна на състояние от Чакащ на Чакащ"},
        {naive(QDate(2006, 3, 4), QTime(0, 0, 1)), "", "Настанен",
         "***(clerk/04.03.2006 00:00:01)-> Промяна на състояние от  на Настанен"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StateTrailLine(QStringLiteral("clerk"), c.at, QString::fromUtf8(c.oldName), QString::fromUtf8(c.newName)),
                  QString::fromUtf8(c.line));
    EXPECT_EQ(StateName(kNames, 1), QStringLiteral("Чакащ за жилище"));
    EXPECT_EQ(StateName(kNames, 4), QString());
    EXPECT_EQ(StateName(kNames, -1), QString());
}

// Lines go on top, each ends with CR LF, names are collapsed, the same state
// twice still writes a line, and the time follows the clock.
TEST_F(CardStatesTest, TrailGrowsAtTheTop) {
    {
        FixedClock clock(naive(QDate(2006, 3, 3), QTime(14, 5)));
        EXPECT_EQ(CardStates(dm).setStates({ids[0]}, 1, kNames), 1);
    }
    EXPECT_EQ(trail(ids[0]),
              QStringLiteral("***(clerk/03.03.2006 14:05:00)-> Промяна на състояние от Картотекиран на Чакащ за жилище\r\n"));
    {
        FixedClock clock(naive(QDate(2006, 3, 4)));
        CardStates(dm).setStates({ids[0]}, 1, kNames);
    }
    EXPECT_EQ(trail(ids[0]),
              QStringLiteral("***(clerk/04.03.2006)-> Промяна на състояние от Чакащ за жилище на Чакащ за жилище\r\n"
                             "***(clerk/03.03.2006 14:05:00)-> Промяна на състояние от Картотекиран на Чакащ за жилище\r\n"));
    EXPECT_EQ(state(ids[0]), 1);
    // A code beyond the list gives an empty name.
    CardStates(dm).setStates({ids[1]}, 7, kNames);
    EXPECT_TRUE(trail(ids[1]).endsWith(QStringLiteral("от Картотекиран на \r\n")));
    EXPECT_EQ(state(ids[1]), 7);
}

// The old state and the trail are the stored ones at the moment of the
// change: another workstation's line written meanwhile stays below the new one.
TEST_F(CardStatesTest, StartsFromTheStoredCard) {
    dm.Transaction(); // this workstation's view begins before the other one writes
    {
        TDataModule1 other;
        other.connect(params);
        fb::execute(other.Transaction(),
                    QStringLiteral("update RGS_CARD set STATUS = 2, SYS_NOTES = 'друго място' || ascii_char(13) || "
                                   "ascii_char(10) where CARD_ID = ?"),
                    {fb::val(ids[2])});
        other.commit();
    }
    CardStates(dm).setStates({ids[2]}, 3, kNames);
    const QString t = trail(ids[2]);
    EXPECT_TRUE(t.contains(QStringLiteral("от Настанен на Отказан\r\nдруго място\r\n"))) << t.toStdString();
}

// Every listed card gets its line, in list order; cards not listed and
// cards gone from the register are left alone.
TEST_F(CardStatesTest, ListedCardsOnly) {
    CountingProgress progress;
    const std::vector<int> listed = {ids[3], ids[1], 999999, ids[0]};
    EXPECT_EQ(CardStates(dm).setStates(listed, 2, kNames, &progress), 3);
    for (int i : {0, 1, 3}) {
        EXPECT_EQ(state(ids[size_t(i)]), 2);
        EXPECT_EQ(trail(ids[size_t(i)]).count(QStringLiteral("\r\n")), 1);
    }
    for (int i : {2, 4}) {
        EXPECT_EQ(state(ids[size_t(i)]), 0);
        EXPECT_EQ(trail(ids[size_t(i)]), QString());
    }
    EXPECT_EQ(progress.caption, CardStates::kProgressCaption);
    EXPECT_EQ(progress.begun, 1);
    EXPECT_EQ(progress.ended, 1);
    EXPECT_EQ(progress.positions, (std::vector<int>{0, 20, 40, 60, 80}));
    // Committed: another workstation sees the change.
    TDataModule1 other;
    other.connect(params);
    EXPECT_EQ(fb::scalar(other.Transaction(), QStringLiteral("select count(*) from RGS_CARD where STATUS = 2")).toInt(), 3);
}

// A server-side failure at the second card changes no card at all, and the
// message names that card.
TEST_F(CardStatesTest, FailureChangesNothing) {
    fb::execute(dm.Transaction(), QStringLiteral("create exception CARD_LOCKED 'Картонът е заключен'"));
    dm.commit();
    fb::execute(dm.Transaction(),
                QString(QStringLiteral("create trigger CARD_GUARD for RGS_CARD before update as begin "
                                       "if (new.CARD_ID = %1) then exception CARD_LOCKED; end"))
                    .arg(ids[1]));
    dm.commit();
    CountingProgress progress;
    try {
        CardStates(dm).setStates({ids[0], ids[1], ids[2]}, 1, kNames, &progress);
        FAIL() << "no error";
    } catch (const fb::Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("номер 2 "))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("Картонът е заключен"))) << e.message().toStdString();
    }
    EXPECT_EQ(progress.ended, 1); // the window is taken away
    dm.commit();                 // later work does not carry the first card's change
    for (int id : ids) {
        EXPECT_EQ(state(id), 0);
        EXPECT_EQ(trail(id), QString());
    }
}

// Pending work of the shared transaction is kept: the change commits it first.
TEST_F(CardStatesTest, PendingWorkIsKept) {
    test::addCard(dm.Transaction(), 77);
    CardStates(dm).setStates({ids[0]}, 1, kNames);
    TDataModule1 other;
    other.connect(params);
    EXPECT_EQ(fb::scalar(other.Transaction(), QStringLiteral("select count(*) from RGS_CARD where REG_NUM = 77")).toInt(), 1);
}

TEST(Progress, BarPositions) {
    const struct {
        qint64 n;
        std::vector<int> positions; // after the 0 of begin
    } cases[] = {
        {3, {25, 50, 75}},
        {1, {50}},
        {0, {}},
        // 12.5 and 62.5 round to the even neighbour; 37.5 and 87.5 up.
        {7, {12, 25, 38, 50, 62, 75, 88}},
    };
    for (const auto& c : cases) {
        CountingProgress report;
        {
            ProgressSteps steps(&report, QStringLiteral("x"), 140, c.n);
            for (qint64 k = 1; k <= c.n; ++k)
                steps.step(k);
        }
        std::vector<int> expected{0};
        expected.insert(expected.end(), c.positions.begin(), c.positions.end());
        EXPECT_EQ(report.positions, expected) << c.n;
        EXPECT_EQ(report.ended, 1);
    }
    // However many items, the bar moves at most 100 times.
    CountingProgress report;
    ProgressSteps steps(&report, QStringLiteral("x"), 140, 100000);
    for (qint64 k = 1; k <= 100000; ++k)
        steps.step(k);
    EXPECT_LE(steps.moves(), 100);
    EXPECT_EQ(report.positions.back(), 100); // 100,000 ÷ 100,001 rounds to 100 at the last item
}
