// Several workstations on one register of a Firebird server: a private
// server of the test's own, and workstations that are separate processes
// running the program's windows offscreen (pelvor-driver). A third
// attachment and gfix look at what the register holds.
#include "ServerFixture.h"

#include "card/CardRules.h"
#include "card/ViewKarton.h"
#include "data/DataModule.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <thread>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using namespace pelvor;
using namespace pelvor::test;

namespace {

const QString kRegistered = QStringLiteral("Данните са регистрирани успешно!");
const QString kUpdated = QStringLiteral("Данните са актуализирани успешно!");
const QString kNumberTaken = QStringLiteral("Регистрационният номер е невалиден или вече съществува!");

// Reads the register through an attachment of its own, as it stands now.
class Reader {
public:
    explicit Reader(const fb::ConnectParams& db) : att_(fb::Attachment::connect(db)), tx_(att_) {}
    QVariant scalar(const QString& sql, const fb::Params& p = {}) { return fb::scalar(tx_, sql, p); }
    int count(const QString& sql, const fb::Params& p = {}) { return scalar(sql, p).toInt(); }

private:
    fb::Attachment att_;
    fb::Transaction tx_;
};

// The number of a reply "saved CARD_ID REG_NUM MS".
int savedRegNum(const Driver::Reply& r) { return r.end.section(QLatin1Char(' '), 2, 2).toInt(); }
bool saved(const Driver::Reply& r) { return r.end.startsWith(QLatin1String("saved ")); }
QString shown(const Driver::Reply& r) { return r.shown.join(QLatin1String(" | ")); }

// gfix's full validation of the register: its report, empty when all is well.
QString validate(const QString& database) {
    const auto [code, output] =
        runToEnd(QStringLiteral("gfix"),
                 {QStringLiteral("-v"), QStringLiteral("-full"), QStringLiteral("-user"), QStringLiteral("SYSDBA"),
                  QStringLiteral("-password"), PrivateServer::kPassword, database});
    return code == 0 ? output.trimmed() : QStringLiteral("gfix exit %1: %2").arg(code).arg(output);
}

class ServerTest : public ::testing::Test {
protected:
    static inline std::unique_ptr<PrivateServer> server;
    static inline QString database;
    static inline QString cannotRun; // why the suite cannot run at all
    static inline bool required = false;

    static void SetUpTestSuite() {
        // scripts/test.sh fetches the server program and then asks for these tests.
        required = qEnvironmentVariable("PELVOR_SERVER_TESTS") == QLatin1String("required");
        QString where;
        const QString program = findServerProgram(where);
        if (program.isEmpty()) {
            cannotRun = QStringLiteral("no Firebird server program (looked in %1); scripts/fetch-firebird-server.sh "
                                       "fetches it")
                            .arg(where);
            return;
        }
        try {
            server = std::make_unique<PrivateServer>(program, testDir() + QStringLiteral("/server"));
            server->start();
            database = server->database(QStringLiteral("register.fdb"));
            const QStringList admin{QStringLiteral("--user"), QStringLiteral("SYSDBA"), QStringLiteral("--password"),
                                    PrivateServer::kPassword};
            const auto [created, out] =
                runToEnd(QStringLiteral(PELVOR_ADMIN), admin + QStringList{QStringLiteral("create"), database});
            if (created != 0)
                throw std::runtime_error("pelvor-admin create: " + out.toStdString());
            // The workstations attach as a user of their own, with the register's rights.
            const auto [granted, grantOut] =
                runToEnd(QStringLiteral(PELVOR_ADMIN),
                         admin + QStringList{QStringLiteral("grant"), database, PrivateServer::kWorkstationUser});
            if (granted != 0)
                throw std::runtime_error("pelvor-admin grant: " + grantOut.toStdString());
            for (const auto& [login, name] :
                 {std::pair{"clerk1", "Служител Едно"}, std::pair{"clerk2", "Служител Две"}}) {
                const auto [added, text] =
                    runToEnd(QStringLiteral(PELVOR_ADMIN),
                             admin + QStringList{QStringLiteral("add-user"), database, QString::fromUtf8(login),
                                                 QString::fromUtf8(name), QStringLiteral("USER1")},
                             {}, QStringLiteral("парола\n"));
                if (added != 0)
                    throw std::runtime_error("pelvor-admin add-user: " + text.toStdString());
            }
        } catch (const std::exception& e) {
            cannotRun =
                QString::fromStdString(e.what()) + (server ? QStringLiteral("\nserver: ") + server->log() : QString());
            required = true; // the program is there: a failure here is a fault, not a skip
        }
    }

    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override {
        if (!cannotRun.isEmpty()) {
            if (required)
                FAIL() << cannotRun.toStdString();
            GTEST_SKIP() << cannotRun.toStdString();
        }
        if (!server->running())
            server->start();
    }

    fb::ConnectParams connection() const { return server->connection(QStringLiteral("register.fdb")); }
    Driver workstation(const QString& name, int clerk = 1) {
        return Driver(name, database, QStringLiteral("clerk%1").arg(clerk),
                      clerk == 1 ? QStringLiteral("Служител Едно") : QStringLiteral("Служител Две"));
    }
    // A family registered and saved by a workstation, its window closed; its number.
    int registerFamily(Driver& d, int seed) {
        d.run(QStringLiteral("register %1").arg(seed));
        const Driver::Reply r = d.run(QStringLiteral("save"));
        EXPECT_TRUE(saved(r)) << r.end.toStdString() << " " << shown(r).toStdString();
        d.run(QStringLiteral("close"));
        return savedRegNum(r);
    }
};

// Both workstations propose the same next number and save at the same
// moment: one card is registered under it, and the other workstation is
// told and writes nothing (not a member, not a log entry).
TEST_F(ServerTest, TwoRegistrationsAtOnceNeverShareANumber) {
    Driver a = workstation(QStringLiteral("race-a"), 1);
    Driver b = workstation(QStringLiteral("race-b"), 2);
    for (int round = 0; round < 3; ++round) {
        const int seedA = 1000 + 2 * round, seedB = seedA + 1;
        const Driver::Reply readyA = a.run(QStringLiteral("register %1").arg(seedA));
        const Driver::Reply readyB = b.run(QStringLiteral("register %1").arg(seedB));
        ASSERT_EQ(readyA.end, readyB.end) << "both propose the next free number";
        a.send(QStringLiteral("save"));
        b.send(QStringLiteral("save"));
        const Driver::Reply ra = a.reply(), rb = b.reply();
        std::cout << "race round " << round + 1 << ": A " << ra.end.toStdString() << ", B " << rb.end.toStdString()
                  << "\n";

        Reader r(connection());
        std::set<int> numbers;
        int savedCount = 0;
        for (const auto& [reply, seed] : {std::pair{ra, seedA}, std::pair{rb, seedB}}) {
            const int holders = r.count(QStringLiteral("select count(*) from RGS_PERSON where NAME = ?"),
                                        {fb::val(QStringLiteral("ТИТУЛЯР %1").arg(seed))});
            if (saved(reply)) {
                ++savedCount;
                EXPECT_EQ(reply.texts(), QStringList{kRegistered});
                const int regNum = savedRegNum(reply);
                EXPECT_TRUE(numbers.insert(regNum).second) << "two cards under " << regNum;
                EXPECT_EQ(r.count(QStringLiteral("select count(*) from RGS_CARD c join RGS_PERSON p on p.CARD_ID = "
                                                 "c.CARD_ID where c.REG_NUM = ? and p.NAME = ? and p.PERSON_TYPE = 0"),
                                  {fb::val(regNum), fb::val(QStringLiteral("ТИТУЛЯР %1").arg(seed))}),
                          1);
                EXPECT_EQ(r.count(QStringLiteral("select count(*) from INF_LOG where TYPE_T = 'RGS_CARD' and T_ID = ? "
                                                 "and T_TEXT = ?"),
                                  {fb::val(regNum), fb::val(CardCreatedText(QString::number(regNum)))}),
                          1);
            } else {
                EXPECT_EQ(reply.end.section(QLatin1Char(' '), 0, 0), QStringLiteral("failed"));
                EXPECT_EQ(reply.texts(), QStringList{kNumberTaken});
                EXPECT_EQ(holders, 0) << "the workstation that was told wrote its family";
            }
        }
        EXPECT_GE(savedCount, 1);
        EXPECT_EQ(r.count(QStringLiteral("select count(*) from RGS_CARD where REG_NUM = ?"),
                          {fb::val(readyA.end.section(QLatin1Char(' '), 1).toInt())}),
                  1);
        a.run(QStringLiteral("close"));
        b.run(QStringLiteral("close"));
        a.run(QStringLiteral("refresh"));
        b.run(QStringLiteral("refresh"));
    }
    a.quit();
    b.quit();
}

// Another workstation's card shows in the list after the list's refresh,
// not before, and opens there.
TEST_F(ServerTest, ACardSavedAtOneShowsAtTheOtherAfterItsRefresh) {
    Driver a = workstation(QStringLiteral("seen-a"), 1);
    Driver b = workstation(QStringLiteral("seen-b"), 2);
    b.run(QStringLiteral("refresh"));
    const int regNum = registerFamily(a, 2000);
    EXPECT_EQ(b.run(QStringLiteral("listed %1").arg(regNum)).end, QStringLiteral("no"));
    EXPECT_TRUE(b.run(QStringLiteral("refresh")).shown.isEmpty());
    EXPECT_EQ(b.run(QStringLiteral("listed %1").arg(regNum)).end, QStringLiteral("yes"));
    EXPECT_EQ(b.run(QStringLiteral("open %1").arg(regNum)).end, QStringLiteral("ok"));
    b.run(QStringLiteral("close"));
    a.quit();
    b.quit();
}

// Another workstation holds the card's row (its change is not committed):
// the save waits at most the lock timeout, then says so in Bulgarian; the
// window keeps its changes and saves once the row is free.
TEST_F(ServerTest, AHeldCardMakesTheSaveWaitAtMostTheLockTimeout) {
    Driver a = workstation(QStringLiteral("held-a"), 1);
    const int regNum = registerFamily(a, 3000);
    a.run(QStringLiteral("refresh"));

    fb::Attachment att = fb::Attachment::connect(connection());
    fb::Transaction holder(att);
    fb::execute(holder, QStringLiteral("update RGS_CARD set GOT_HOUSE = 'заето' where REG_NUM = ?"), {fb::val(regNum)});

    ASSERT_EQ(a.run(QStringLiteral("open %1").arg(regNum)).end, QStringLiteral("ok"));
    a.run(QStringLiteral("set ebGot чакащо"));
    const Driver::Reply r = a.run(QStringLiteral("save"));
    ASSERT_TRUE(r.end.startsWith(QLatin1String("failed "))) << r.end.toStdString();
    const int waited = r.end.section(QLatin1Char(' '), 1).toInt();
    const int timeout = TDataModule1::kLockTimeoutSeconds * 1000;
    std::cout << "the save waited " << waited << " ms for the held card and showed: " << shown(r).toStdString() << "\n";
    // It waited for the row (the engine counts the timeout in whole
    // seconds), and once: a second wait would take another timeout.
    EXPECT_GE(waited, timeout / 2);
    EXPECT_LT(waited, 2 * timeout - 1000);
    // Ours in Bulgarian, with the server's text to unfold under it.
    EXPECT_EQ(r.texts(), QStringList{TViewKart::kCardHeld}) << shown(r).toStdString();
    EXPECT_FALSE(r.shown.value(0).section(QLatin1Char('\t'), 2).isEmpty()) << shown(r).toStdString();
    EXPECT_EQ(a.run(QStringLiteral("state")).end, QStringLiteral("visible=1 modified=1 enabled=1 connected=1"));

    holder.rollback();
    const Driver::Reply again = a.run(QStringLiteral("save"));
    EXPECT_TRUE(saved(again)) << again.end.toStdString() << " " << shown(again).toStdString();
    EXPECT_EQ(again.texts(), QStringList{kUpdated});
    EXPECT_EQ(Reader(connection())
                  .scalar(QStringLiteral("select GOT_HOUSE from RGS_CARD where REG_NUM = ?"), {fb::val(regNum)})
                  .toString(),
              QStringLiteral("чакащо"));
    a.run(QStringLiteral("close"));
    a.quit();
}

// Both workstations have one card open and one saves a change: the other's
// save does not write over it unasked. It asks; going back to editing
// writes nothing and keeps the window's change, saving over writes it, and
// reloading shows what is stored.
TEST_F(ServerTest, ACardChangedAtOneIsNotSavedOverUnaskedAtTheOther) {
    Driver a = workstation(QStringLiteral("both-a"), 1);
    Driver b = workstation(QStringLiteral("both-b"), 2);
    const int regNum = registerFamily(a, 5000);
    const QString open = QStringLiteral("open %1").arg(regNum);
    auto stored = [&] {
        return Reader(connection())
            .scalar(QStringLiteral("select GOT_HOUSE from RGS_CARD where REG_NUM = ?"), {fb::val(regNum)})
            .toString();
    };
    a.run(QStringLiteral("refresh"));
    b.run(QStringLiteral("refresh"));
    ASSERT_EQ(a.run(open).end, QStringLiteral("ok"));
    ASSERT_EQ(b.run(open).end, QStringLiteral("ok"));
    a.run(QStringLiteral("set ebGot първо място"));
    ASSERT_TRUE(saved(a.run(QStringLiteral("save"))));

    b.run(QStringLiteral("set ebGot второ място"));
    const Driver::Reply asked = b.run(QStringLiteral("save")); // answered with its default: back to editing
    EXPECT_TRUE(asked.end.startsWith(QLatin1String("failed "))) << asked.end.toStdString();
    ASSERT_EQ(asked.texts().size(), 1) << shown(asked).toStdString();
    EXPECT_TRUE(asked.texts()[0].startsWith(TViewKart::kChangedElsewhere)) << shown(asked).toStdString();
    EXPECT_EQ(stored(), QStringLiteral("първо място"));
    EXPECT_EQ(b.run(QStringLiteral("state")).end, QStringLiteral("visible=1 modified=1 enabled=1 connected=1"));

    b.run(QStringLiteral("answer no")); // save over the other change
    const Driver::Reply over = b.run(QStringLiteral("save"));
    EXPECT_TRUE(saved(over)) << over.end.toStdString() << " " << shown(over).toStdString();
    ASSERT_EQ(over.texts().size(), 2) << shown(over).toStdString();
    EXPECT_TRUE(over.texts()[0].startsWith(TViewKart::kChangedElsewhere));
    EXPECT_EQ(over.texts()[1], kUpdated);
    EXPECT_EQ(stored(), QStringLiteral("второ място"));

    // Now the first window is the one behind.
    a.run(QStringLiteral("set ebGot трето място"));
    a.run(QStringLiteral("answer yes")); // reload
    const Driver::Reply reloaded = a.run(QStringLiteral("save"));
    EXPECT_TRUE(reloaded.end.startsWith(QLatin1String("failed "))) << reloaded.end.toStdString();
    ASSERT_EQ(reloaded.texts().size(), 1) << shown(reloaded).toStdString();
    EXPECT_TRUE(reloaded.texts()[0].startsWith(TViewKart::kChangedElsewhere));
    EXPECT_EQ(a.run(QStringLiteral("get ebGot")).end, QStringLiteral("value второ място"));
    EXPECT_EQ(a.run(QStringLiteral("state")).end, QStringLiteral("visible=1 modified=0 enabled=1 connected=1"));
    EXPECT_EQ(stored(), QStringLiteral("второ място"));
    a.run(QStringLiteral("close"));
    b.run(QStringLiteral("close"));
    a.quit();
    b.quit();
}

// A workstation killed (kill -9) at random moments inside its saves, twenty
// times: every save it was told of is in the register, nothing of a save it
// was not told of is there, and the register passes full validation.
TEST_F(ServerTest, AWorkstationKilledInTheMiddleOfSavesLosesNothingAcknowledged) {
    // Rounds go on until twenty kills have landed inside a save (a kill may
    // come after its save ended, when the save was quicker than the pause).
    constexpr int kKills = 20;
    constexpr int kMaxRounds = 100;
    std::random_device device;
    const unsigned seed = qEnvironmentVariableIsSet("PELVOR_KILL_SEED")
                              ? unsigned(qEnvironmentVariableIntValue("PELVOR_KILL_SEED"))
                              : device();
    std::cout << "kill rounds with PELVOR_KILL_SEED=" << seed << "\n";
    std::mt19937 random(seed);
    using Clock = std::chrono::steady_clock;

    std::set<int> registered, children;           // the seeds whose save was acknowledged
    std::map<QString, std::vector<long>> lengths; // "reg", "child": from "saving" to its acknowledgement, ms
    // A pause within the save under way: up to the length of a short save
    // of its kind (the quickest quarter), measured as the rounds go.
    auto pauseFor = [&](const QString& kind) {
        std::vector<long> t = lengths[kind];
        long shortSave = 30;
        if (!t.empty()) {
            std::nth_element(t.begin(), t.begin() + long(t.size() / 4), t.end());
            shortSave = std::max(2L, t[t.size() / 4]);
        }
        return std::uniform_int_distribution<long>(0, shortSave)(random);
    };
    int inTheMiddle = 0, round = 0;
    while (inTheMiddle < kKills && round < kMaxRounds) {
        ++round;
        Driver d = workstation(QStringLiteral("kill-%1").arg(round), 1 + round % 2);
        d.send(QStringLiteral("burst 50 %1").arg(10'000 + 100 * round));
        const int target = std::uniform_int_distribution<int>(1, 4)(random); // the save to kill
        long pause = 0;
        int savings = 0;
        QString pending; // "reg SEED" or "child SEED" while its save runs
        Clock::time_point started;
        bool killed = false;
        for (;;) {
            const std::optional<QString> line = d.process().readLine(killed ? Millis(10'000) : kStepBound);
            if (!line)
                break;
            if (line->startsWith(QLatin1String("saving "))) {
                pending = line->mid(7);
                started = Clock::now();
                if (++savings == target && !killed) {
                    pause = pauseFor(pending.section(QLatin1Char(' '), 0, 0));
                    std::this_thread::sleep_for(Millis(pause));
                    d.process().signal(SIGKILL);
                    killed = true;
                }
            } else if (line->startsWith(QLatin1String("msg ")) && !pending.isEmpty()) {
                const QString text = line->section(QLatin1Char('\t'), 1);
                const int s = pending.section(QLatin1Char(' '), 1).toInt();
                if (text == kRegistered && pending.startsWith(QLatin1String("reg ")))
                    registered.insert(s);
                else if (text == kUpdated && pending.startsWith(QLatin1String("child ")))
                    children.insert(s);
                else
                    ADD_FAILURE() << "round " << round << ": " << line->toStdString();
                if (!killed)
                    lengths[pending.section(QLatin1Char(' '), 0, 0)].push_back(
                        long(std::chrono::duration_cast<Millis>(Clock::now() - started).count()));
                pending.clear();
            } else if (line->startsWith(QLatin1String("end "))) {
                break;
            }
        }
        ASSERT_TRUE(killed) << "round " << round << " ended before its save " << target << ": "
                            << d.process().lines().join(QLatin1Char('|')).toStdString();
        ASSERT_EQ(d.process().wait(), 128 + SIGKILL);
        const bool middle = !pending.isEmpty();
        inTheMiddle += middle;
        std::cout << "kill round " << round << ": killed " << pause << " ms into save " << target << ", "
                  << (middle ? "in the middle of " + pending.toStdString() : std::string("after it ended"))
                  << "; acknowledged so far: " << registered.size() << " registrations, " << children.size()
                  << " children\n";
    }
    EXPECT_EQ(inTheMiddle, kKills) << "of " << round << " kills";

    {
        Reader r(connection());
        for (int s : registered) {
            EXPECT_EQ(
                r.count(QStringLiteral("select count(*) from RGS_PERSON h join RGS_PERSON w on w.CARD_ID = "
                                       "h.CARD_ID where h.NAME = ? and h.PERSON_TYPE = 0 and w.NAME = ?"),
                        {fb::val(QStringLiteral("ТИТУЛЯР %1").arg(s)), fb::val(QStringLiteral("СЪПРУГА %1").arg(s))}),
                1)
                << "acknowledged registration " << s;
        }
        for (int s : children) {
            EXPECT_EQ(
                r.count(QStringLiteral("select count(*) from RGS_PERSON h join RGS_PERSON c on c.CARD_ID = "
                                       "h.CARD_ID where h.NAME = ? and c.NAME = ?"),
                        {fb::val(QStringLiteral("ТИТУЛЯР %1").arg(s)), fb::val(QStringLiteral("ДЕТЕ %1").arg(s))}),
                1)
                << "acknowledged child " << s;
        }
        // Every card has its one holder; every member its card.
        EXPECT_EQ(
            r.count(QStringLiteral("select count(*) from RGS_CARD c where (select count(*) from RGS_PERSON p where "
                                   "p.CARD_ID = c.CARD_ID and p.PERSON_TYPE = 0) <> 1")),
            0);
        EXPECT_EQ(r.count(QStringLiteral("select count(*) from RGS_PERSON p where not exists (select 1 from RGS_CARD c "
                                         "where c.CARD_ID = p.CARD_ID)")),
                  0);
        // A log entry only for a save that happened: a card created, a member added.
        EXPECT_EQ(r.count(QStringLiteral("select count(*) from INF_LOG l where l.TYPE_T = 'RGS_CARD' and l.T_TEXT "
                                         "starting with ? and not exists (select 1 from RGS_CARD c where c.REG_NUM = "
                                         "l.T_ID)"),
                          {fb::val(CardCreatedText(QString()))}),
                  0);
        EXPECT_EQ(r.count(QStringLiteral("select count(*) from INF_LOG l where l.TYPE_T = 'RGS_CARD' and l.T_TEXT "
                                         "starting with ? and not exists (select 1 from RGS_PERSON p where p.CARD_ID = "
                                         "l.T_ID and ? || p.NAME = l.T_TEXT)"),
                          {fb::val(MemberAddedText(QString())), fb::val(MemberAddedText(QString()))}),
                  0);
        // Every registration booked its number.
        EXPECT_EQ(r.scalar(QStringLiteral("select COUNTER from NOM where N = 1")).toInt(),
                  r.scalar(QStringLiteral("select max(REG_NUM) from RGS_CARD")).toInt());
    }
    // The server wrote every page whole.
    EXPECT_EQ(validate(database), QString());
    std::cout << inTheMiddle << " kills in the middle of a save (" << round << " rounds); " << registered.size()
              << " registrations and " << children.size() << " children acknowledged";
    std::cout << (HasFailure() ? ": see the failures above\n" : ", none lost\n");
}

// The server stopped and started again under a running workstation: what
// meets the stopped server shows the server's text and says that the
// connection was lost, at once; once the server is back, the next command
// connects again and works.
TEST_F(ServerTest, AServerStoppedAndStartedUnderAWorkstation) {
    Driver a = workstation(QStringLiteral("restart-a"), 1);
    const int regNum = registerFamily(a, 4000);
    a.run(QStringLiteral("refresh"));
    ASSERT_EQ(a.run(QStringLiteral("open %1").arg(regNum)).end, QStringLiteral("ok"));
    a.run(QStringLiteral("set ebGot след спирането"));

    server->stop();
    const Driver::Reply lost = a.run(QStringLiteral("save"));
    std::cout << "saving with the server stopped showed: " << shown(lost).toStdString() << "\n";
    EXPECT_TRUE(lost.end.startsWith(QLatin1String("failed "))) << lost.end.toStdString();
    // One box: the server's (or its client's) own text, then ours.
    const QStringList texts = lost.texts();
    ASSERT_EQ(texts.size(), 1) << shown(lost).toStdString();
    EXPECT_TRUE(texts[0].endsWith(QLatin1Char('\n') + fb::kConnectionLostText)) << texts[0].toStdString();
    EXPECT_GT(texts[0].size(), fb::kConnectionLostText.size() + 1) << "the server's text comes first";
    EXPECT_EQ(a.run(QStringLiteral("state")).end, QStringLiteral("visible=1 modified=1 enabled=1 connected=1"));

    // While the server is away, every command says so at once.
    const Driver::Reply away = a.run(QStringLiteral("refresh"));
    ASSERT_FALSE(away.shown.isEmpty());
    EXPECT_TRUE(away.texts().last().endsWith(QLatin1Char('\n') + fb::kServerUnreachableText))
        << shown(away).toStdString();

    server->start();
    const Driver::Reply back = a.run(QStringLiteral("save"));
    EXPECT_TRUE(saved(back)) << back.end.toStdString() << " " << shown(back).toStdString();
    EXPECT_EQ(back.texts(), QStringList{kUpdated});
    EXPECT_EQ(Reader(connection())
                  .scalar(QStringLiteral("select GOT_HOUSE from RGS_CARD where REG_NUM = ?"), {fb::val(regNum)})
                  .toString(),
              QStringLiteral("след спирането"));
    a.run(QStringLiteral("close"));

    // Stopped and started while the workstation does nothing: the first
    // command meets the lost connection and says so; the next one works.
    server->stop();
    server->start();
    const Driver::Reply first = a.run(QStringLiteral("refresh"));
    ASSERT_FALSE(first.shown.isEmpty());
    EXPECT_TRUE(first.texts().last().endsWith(QLatin1Char('\n') + fb::kConnectionLostText))
        << shown(first).toStdString();
    const Driver::Reply next = a.run(QStringLiteral("refresh"));
    EXPECT_TRUE(next.shown.isEmpty()) << shown(next).toStdString();
    EXPECT_EQ(a.run(QStringLiteral("listed %1").arg(regNum)).end, QStringLiteral("yes"));
    // The log-out entry goes to the register over the new connection.
    const QString logOut = QStringLiteral("select count(*) from INF_LOG where T_TEXT = 'Излизане на потребител с име "
                                          "Служител Едно'");
    const int before = Reader(connection()).count(logOut);
    a.quit();
    EXPECT_EQ(Reader(connection()).count(logOut), before + 1);
    EXPECT_EQ(validate(database), QString());
}

} // namespace
