/*
 * Exercises the admin command-line tool by calling admin::run in the same process, with its output
 * and error captured in strings and every password prompt answered by a fixed value; a few tests
 * also start the built tool or isql-fb as separate processes. Each test makes its register under
 * the test folder, runs commands, then opens the register through TDataModule1 to check what
 * changed or what stayed. The snapshots from contentOf and cardsOf are taken before and after a
 * failing command and compared. Failures are provoked through a hook that throws, passed in
 * admin::Streams, and through FileSizeLimit, which lowers RLIMIT_FSIZE so that writes fail as on a
 * full disk.
 */
#include "tools/admin/AdminCommands.h"

#include "data/Accounts.h"
#include "data/DataModule.h"
#include "ident/Dates.h"
#include "ident/PersonalNumber.h"
#include "platform/Version.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <functional>
#include <stdexcept>

// Readable QStrings in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using namespace pelvor;

namespace {

// The exit code of one command and all the text it wrote to its output and error streams.
struct AdminRun {
    int rc;
    QString out;
    QString err;
};

// Every prompt gets the same password, whatever it asks; the default is the one that the login
// checks below expect. An empty beforeCommit means no hook is run.
AdminRun runAdmin(const QStringList& args, const QString& password = QStringLiteral("парола"),
                  const std::function<void()>& beforeCommit = {}) {
    QString out, err;
    QTextStream o(&out), e(&err);
    // The lambda refers to `password` by reference, which stays valid because admin::run returns
    // before this function does.
    admin::Streams io{o, e, [&](const QString&) { return password; }, beforeCommit};
    const int rc = admin::run(args, io);
    // Flushing pushes text still buffered in the streams into `out` and `err` before they are
    // copied into the result.
    o.flush();
    e.flush();
    return {rc, out, err};
}

QString path(const char* name) { return test::testDir() + QLatin1Char('/') + QLatin1String(name); }

// What the commands change in a register: the accounts with their password
// hashes, the cards with their points and members, the booked number.
QStringList contentOf(const fb::ConnectParams& p) {
    TDataModule1 dm;
    dm.connect(p);
    QStringList out;
    // Each query turns a row into one text. coalesce turns missing points into 'null', so a card
    // without points still gives a line that can be compared.
    for (const char* sql :
         {"select LOGIN || '|' || NAME || '|' || ROLE_NAME || '|' || PASS_HASH from USERS",
          "select REG_NUM || '|' || coalesce(POINTS, 'null') from RGS_CARD",
          "select CARD_ID || '|' || EGN from RGS_PERSON", "select 'NOM ' || COUNTER from NOM where N = 1"}) {
        fb::Statement st(dm.Transaction(), QString::fromUtf8(sql));
        fb::ResultSet rs = st.open();
        while (rs.next())
            out << rs.text(0);
    }
    // Sorting makes the snapshot independent of the order in which the engine returns rows, so a
    // restored copy compares equal to its original.
    out.sort();
    return out;
}

} // namespace

TEST(Admin, CreateRefusesAnExistingFileAndBadArguments) {
    const QString db = path("admin-create.fdb");
    // Removes any file from an earlier run, so that the first create must succeed.
    QFile::remove(db);
    EXPECT_EQ(runAdmin({QStringLiteral("create"), db}).rc, 0);
    const AdminRun again = runAdmin({QStringLiteral("create"), db});
    EXPECT_NE(again.rc, 0);
    EXPECT_TRUE(again.err.contains(QStringLiteral("already exists")));
    // Usage errors, such as a missing argument or an unknown command, give exit code 2. A command
    // that fails at run time gives 1, as the later tests show.
    EXPECT_EQ(runAdmin({QStringLiteral("create")}).rc, 2);
    EXPECT_EQ(runAdmin({QStringLiteral("frobnicate"), db}).rc, 2);
    EXPECT_EQ(runAdmin({QStringLiteral("--help")}).rc, 0);
    const AdminRun version = runAdmin({QStringLiteral("--version")});
    EXPECT_EQ(version.rc, 0);
    EXPECT_EQ(version.out, QStringLiteral("pelvor-admin ") + QString::fromLatin1(kProgramVersion) + QLatin1Char('\n'));
    // A count that is not a number is refused with a message about N; only the message is checked
    // here, not the exit code.
    EXPECT_TRUE(runAdmin({QStringLiteral("demo"), db, QStringLiteral("many")}).err.contains(QStringLiteral("N must")));
}

// A register in a folder of Cyrillic names, made where no folder was yet:
// created, filled, backed up, restored and checked, and opened by the tool
// under the plain C locale as a service or a minimal shell starts it.
TEST(Admin, RegistersLiveInFoldersWithCyrillicNames) {
    // The whole tree is removed first, so create has to make both nested folders itself.
    QDir(path("регистри")).removeRecursively();
    const QString dir = path("регистри/община");
    const QString db = dir + QStringLiteral("/картотека.fdb");
    const QString backup = dir + QStringLiteral("/копие.fbk");
    const QString restored = dir + QStringLiteral("/възстановен.fdb");
    // Order matters: each command works on the file the one before it made.
    for (const QStringList& args : {QStringList{QStringLiteral("create"), db},
                                    QStringList{QStringLiteral("demo"), db, QStringLiteral("3")},
                                    QStringList{QStringLiteral("backup"), db, backup},
                                    QStringList{QStringLiteral("restore"), backup, restored}}) {
        const AdminRun r = runAdmin(args);
        EXPECT_EQ(r.rc, 0) << args.join(QLatin1Char(' ')).toStdString() << ": " << r.err.toStdString();
    }
    EXPECT_TRUE(QFileInfo(db).isFile());
    EXPECT_TRUE(QFileInfo(restored).isFile());

    // A separate process is needed, because the locale comes from the environment the tool starts
    // with, and the test's own process already has its locale.
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C"));
    tool.setProcessEnvironment(env);
    // PELVOR_ADMIN is a string literal that names the tool's executable.
    tool.start(QStringLiteral(PELVOR_ADMIN), {QStringLiteral("check"), restored});
    // Two minutes at most. ASSERT stops the test here, so the exit code is never read from a
    // process that is still running.
    ASSERT_TRUE(tool.waitForFinished(120000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    // The restored copy reports the three demo families made before.
    EXPECT_TRUE(tool.readAllStandardOutput().contains(": 3 cards"));
}

TEST(Admin, RefusesADatabaseThatIsNotARegister) {
    const QString db = path("admin-foreign.fdb");
    QFile::remove(db);
    {
        // An empty database with no register schema. The block ends the attachment before the tool
        // opens the file.
        fb::Attachment a = fb::Attachment::create({db, QStringLiteral("SYSDBA"), {}});
    }
    const AdminRun r = runAdmin({QStringLiteral("demo"), db, QStringLiteral("5")});
    // A foreign database is a run-time failure with exit code 1, not a usage error.
    EXPECT_EQ(r.rc, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("not a housing register")));
    const AdminRun missing = runAdmin({QStringLiteral("check"), path("admin-missing.fdb")});
    EXPECT_EQ(missing.rc, 1);
    // For a missing file, the error message names the path that was given.
    EXPECT_TRUE(missing.err.contains(QStringLiteral("admin-missing.fdb"))) << missing.err.toStdString();
}

TEST(Admin, AccountsAreAddedWithRolesAndHashedPasswords) {
    const fb::ConnectParams p = test::freshRegister(QStringLiteral("admin-users"));
    // USER5 is not an accepted role, so this is a usage error (2).
    EXPECT_EQ(runAdmin({QStringLiteral("add-user"), p.database, QStringLiteral("ivan"), QStringLiteral("Иван Петров"),
                     QStringLiteral("USER5")})
                  .rc,
              2);
    EXPECT_EQ(runAdmin({QStringLiteral("add-user"), p.database, QStringLiteral("ivan"), QStringLiteral("Иван Петров"),
                     QStringLiteral("USER3")})
                  .rc,
              0);
    // The same login a second time is refused at run time (1), even with another name and role.
    EXPECT_EQ(runAdmin({QStringLiteral("add-user"), p.database, QStringLiteral("ivan"), QStringLiteral("Друг"),
                     QStringLiteral("USER1")})
                  .rc,
              1);
    const AdminRun emoji = runAdmin({QStringLiteral("add-user"), p.database, QStringLiteral("petar"),
                                     QStringLiteral("Петър 😀"), QStringLiteral("USER3")});
    // A character outside the accepted set is refused as a usage error. The message names both the
    // field and the character.
    EXPECT_EQ(emoji.rc, 2);
    EXPECT_TRUE(emoji.err.contains(QStringLiteral("NAME")) && emoji.err.contains(QStringLiteral("😀")));
    // passwd takes the new password from the prompt callback, here "нова".
    EXPECT_EQ(runAdmin({QStringLiteral("passwd"), p.database, QStringLiteral("ivan")}, QStringLiteral("нова")).rc, 0);
    // An unknown login fails with 1.
    EXPECT_EQ(runAdmin({QStringLiteral("passwd"), p.database, QStringLiteral("nobody")}).rc, 1);
    TDataModule1 dm;
    dm.connect(p);
    // After passwd, the old password no longer logs in.
    EXPECT_FALSE(checkLogin(dm.Transaction(), QStringLiteral("ivan"), QStringLiteral("парола")));
    const auto a = checkLogin(dm.Transaction(), QStringLiteral("ivan"), QStringLiteral("нова"));
    ASSERT_TRUE(a);
    // The role given to add-user is the one stored with the account.
    EXPECT_EQ(a->role, QStringLiteral("USER3"));
}

TEST(Admin, DemoFamiliesHaveOneHolderAndValidNumbers) {
    const fb::ConnectParams p = test::freshRegister(QStringLiteral("admin-demo"));
    const AdminRun r = runAdmin({QStringLiteral("demo"), p.database, QStringLiteral("400")});
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    TDataModule1 dm;
    dm.connect(p);
    auto& tx = dm.Transaction();
    EXPECT_EQ(fb::scalar(tx, QStringLiteral("select count(*) from RGS_CARD")).toInt(), 400);
    // Counts the cards whose number of holders (PERSON_TYPE 0) is not exactly one; there must be
    // none.
    EXPECT_EQ(fb::scalar(tx, QStringLiteral("select count(*) from RGS_CARD c where (select count(*) from RGS_PERSON p "
                                            "where p.CARD_ID = c.CARD_ID and p.PERSON_TYPE = 0) <> 1"))
                  .toInt(),
              0);
    // The booked number in the nomenclature has advanced by one for each family.
    EXPECT_EQ(dm.NomText(QStringLiteral("COUNTER"), 1), QStringLiteral("400"));

    fb::Statement st(tx, QStringLiteral("select EGN, PERSON_TYPE, INV_DATE from RGS_PERSON"));
    fb::ResultSet rs = st.open();
    int holders = 0, invalid = 0, children = 0, expected = 0, lifelong = 0;
    while (rs.next()) {
        const int type = int(rs.integer(1));
        // Type 5 carries the fixed kExpectedChildNumber rather than a real personal number, so it
        // is left out of the validity count.
        if (type == 5) {
            ++expected;
            EXPECT_EQ(rs.text(0), kExpectedChildNumber);
            continue;
        }
        // PersonalNumberDate returns 0 for a number it cannot read as valid.
        const bool valid = PersonalNumberDate(rs.text(0), 0) != 0;
        if (type == 0) {
            ++holders;
            // Holders may carry a few invalid numbers, fewer than ten in 400. Every other type
            // must be valid.
            invalid += valid ? 0 : 1;
        } else {
            EXPECT_TRUE(valid) << rs.text(0).toStdString();
        }
        children += type == 3;
        // Counts people whose INV_DATE falls after 1 January 5000.
        lifelong += ParseDateTimeText(rs.text(2)) > toTDateTime(QDate(5000, 1, 1));
    }
    EXPECT_EQ(holders, 400);
    EXPECT_LT(invalid, 10);
    EXPECT_GT(children, 300);
    EXPECT_GT(lifelong, 0);
    // A second run continues the numbering.
    ASSERT_EQ(runAdmin({QStringLiteral("demo"), p.database, QStringLiteral("3")}).rc, 0);
    // Committing ends this module's transaction, so the next query sees the cards added by the
    // second run.
    dm.commit();
    // 400 from the first run plus 3 from the second gives 403: the numbering went on from the
    // first run.
    EXPECT_EQ(fb::scalar(dm.Transaction(), QStringLiteral("select max(REG_NUM) from RGS_CARD")).toInt(), 403);
}

TEST(Admin, PointsRecomputesEveryCardOrNothing) {
    const fb::ConnectParams p = test::freshRegister(QStringLiteral("admin-points"));
    const QString residents = path("admin-points-residents.txt");
    // With --residents the demo also writes a text file at the given path.
    ASSERT_EQ(runAdmin({QStringLiteral("demo"), p.database, QStringLiteral("30"), QStringLiteral("--residents"), residents})
                  .rc,
              0);
    EXPECT_TRUE(QFile::exists(residents));
    {
        TDataModule1 dm;
        dm.connect(p);
        auto& tx = dm.Transaction();
        // The demo leaves no card without points.
        EXPECT_EQ(fb::scalar(tx, QStringLiteral("select count(*) from RGS_CARD where POINTS is null")).toInt(), 0);
        // A value that recomputation never gives, so any card that was rewritten shows.
        fb::execute(tx, QStringLiteral("update RGS_CARD set POINTS = -7"));
        // Card 12 loses its group date, so its points cannot be computed.
        fb::execute(tx, QStringLiteral("update RGS_CARD set GRUPA_DATE = null where REG_NUM = 12"));
        dm.commit();
    }
    const AdminRun failed = runAdmin({QStringLiteral("points"), p.database});
    EXPECT_EQ(failed.rc, 1);
    // The failure names the card that could not be computed.
    EXPECT_TRUE(failed.err.contains(QStringLiteral("12"))) << failed.err.toStdString();
    {
        TDataModule1 dm;
        dm.connect(p);
        // All 30 cards still hold -7: the 29 cards that could be computed were not written either.
        EXPECT_EQ(fb::scalar(dm.Transaction(), QStringLiteral("select count(*) from RGS_CARD where POINTS = -7")).toInt(),
                  30);
        // Giving card 12 its group date back lets the next run succeed.
        fb::execute(dm.Transaction(), QStringLiteral("update RGS_CARD set GRUPA_DATE = '01.01.2010' where REG_NUM = 12"));
        dm.commit();
    }
    const AdminRun ok = runAdmin({QStringLiteral("points"), p.database});
    EXPECT_EQ(ok.rc, 0) << ok.err.toStdString();
    // The success message reports how many cards were recomputed.
    EXPECT_TRUE(ok.out.contains(QStringLiteral("30 cards")));
    TDataModule1 dm;
    dm.connect(p);
    EXPECT_EQ(fb::scalar(dm.Transaction(), QStringLiteral("select count(*) from RGS_CARD where POINTS = -7")).toInt(), 0);
}

TEST(Admin, ACommandThatFailsAtItsLastStepLeavesTheRegisterAsItWas) {
    const fb::ConnectParams p = test::freshRegister(QStringLiteral("admin-failing"));
    // Account ivan exists, so the passwd case has a login to change.
    ASSERT_EQ(runAdmin({QStringLiteral("add-user"), p.database, QStringLiteral("ivan"), QStringLiteral("Иван Петров"),
                        QStringLiteral("USER3")})
                  .rc,
              0);
    ASSERT_EQ(runAdmin({QStringLiteral("demo"), p.database, QStringLiteral("5")}).rc, 0);
    {
        // Points that a recomputation would change.
        TDataModule1 dm;
        dm.connect(p);
        // Points that differ from the computed ones, so a points run that got as far as its commit
        // would change the snapshot.
        fb::execute(dm.Transaction(), QStringLiteral("update RGS_CARD set POINTS = -7"));
        dm.commit();
    }
    const QStringList before = contentOf(p);
    const QString residents = path("admin-failing-residents.txt");

    // One case for each command that writes to the register. In every case the hook throws, so
    // each must undo its work.
    const struct {
        const char* what;
        QStringList args;
    } cases[] = {
        {"add-user",
         {QStringLiteral("add-user"), p.database, QStringLiteral("petar"), QStringLiteral("Петър Петров"),
          QStringLiteral("USER1")}},
        {"passwd", {QStringLiteral("passwd"), p.database, QStringLiteral("ivan")}},
        {"demo", {QStringLiteral("demo"), p.database, QStringLiteral("20")}},
        {"demo with a residents file",
         {QStringLiteral("demo"), p.database, QStringLiteral("20"), QStringLiteral("--residents"), residents}},
        {"points", {QStringLiteral("points"), p.database}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The password "нова" differs from the stored one, so a passwd that went through would
        // change the hash in the snapshot.
        const AdminRun r =
            runAdmin(c.args, QStringLiteral("нова"), [] { throw std::runtime_error("the disk is full"); });
        EXPECT_EQ(r.rc, 1);
        // The text of the exception thrown by the hook reaches the error stream.
        EXPECT_TRUE(r.err.contains(QStringLiteral("the disk is full"))) << r.err.toStdString();
        EXPECT_EQ(contentOf(p), before);
    }
    // A demo that fails must also remove the residents file it was about to leave.
    EXPECT_FALSE(QFile::exists(residents));
}

TEST(Admin, DemoAddsNothingWhenAStoredCardCannotGetItsPoints) {
    // The demo computes the points of every card, and one card of the
    // register has no group date.
    const fb::ConnectParams p = test::freshRegister(QStringLiteral("admin-demo-failing"));
    ASSERT_EQ(runAdmin({QStringLiteral("demo"), p.database, QStringLiteral("3")}).rc, 0);
    {
        TDataModule1 dm;
        dm.connect(p);
        // Card 2 of the earlier demo can no longer get its points.
        fb::execute(dm.Transaction(), QStringLiteral("update RGS_CARD set GRUPA_DATE = null where REG_NUM = 2"));
        dm.commit();
    }
    const QStringList before = contentOf(p);
    // Twenty new families are asked for. Because card 2 fails, none of them may stay.
    const AdminRun r = runAdmin({QStringLiteral("demo"), p.database, QStringLiteral("20")});
    EXPECT_EQ(r.rc, 1);
    // The message names the card by its registration number, in Bulgarian.
    EXPECT_TRUE(r.err.contains(QStringLiteral("регистрационен номер 2"))) << r.err.toStdString();
    EXPECT_EQ(contentOf(p), before);
}

namespace {

// Files of this process may grow to at most `bytes` while it lives; a write
// beyond fails as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        // The current limits are saved so the destructor can put them back.
        getrlimit(RLIMIT_FSIZE, &old_);
        // By default, a write beyond RLIMIT_FSIZE raises SIGXFSZ, which ends the process. When the
        // signal is ignored, the write fails instead with an error the code can report.
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit is lowered; the hard limit is kept so that the old soft limit can be
        // restored.
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Restores the limit first, then the signal handler that was in place before.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, previous_);
    }
    // Copying is forbidden: each copy would restore the saved limit and handler again when
    // destroyed.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*previous_)(int) = nullptr;
};

} // namespace

TEST(Admin, ACreateThatFailsPartWayLeavesNoFile) {
    const QString whole = path("admin-create-whole.fdb");
    QFile::remove(whole);
    ASSERT_EQ(runAdmin({QStringLiteral("create"), whole}).rc, 0);
    // The size of a complete register, which sets the starting point of the limits tried below.
    const qint64 size = QFileInfo(whole).size();

    // The disk fills up while the engine makes the file, writes the schema or
    // the starter nomenclature. The engine's lock table of about 1 MiB must
    // still fit under the limit.
    const qint64 lockTable = 1100 * 1024;
    const QString db = path("admin-create-failing.fdb");
    int failures = 0;
    // Starts 64 KiB below a full register and steps down 128 KiB at a time while the limit stays
    // above the lock table. For a 2048 KiB register, the limits are 1984, 1856, 1728, 1600, 1472,
    // 1344 and 1216 KiB, seven runs; the next one, 1088, is below 1100 and ends the loop.
    for (qint64 limit = size - 64 * 1024; limit > lockTable; limit -= 128 * 1024) {
        SCOPED_TRACE(limit);
        QFile::remove(db);
        AdminRun r;
        {
            // The limit only holds within this block, so the checks and the next remove run
            // without it.
            const FileSizeLimit full{rlim_t(limit)};
            r = runAdmin({QStringLiteral("create"), db});
        }
        EXPECT_EQ(r.rc, 1);
        // Even a failure deep in the engine is reported as a message prefixed with the tool's
        // name.
        EXPECT_TRUE(r.err.startsWith(QStringLiteral("pelvor-admin: "))) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(db)) << "a part of the register stayed";
        ++failures;
    }
    // At least four limits means the complete register is larger than 1548 KiB (1100 + 64 + 3 ×
    // 128), so failures come at several stages of create.
    EXPECT_GE(failures, 4);
    // Nothing left by the failed runs keeps a later create at the same path from succeeding.
    EXPECT_EQ(runAdmin({QStringLiteral("create"), db}).rc, 0);
}

namespace {

// A folder of its own, so that a file left behind under any name shows.
QString emptyFolder(const char* name) {
    const QString dir = path(name);
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    return dir;
}

QStringList filesIn(const QString& dir) {
    // Hidden and system entries are listed too, so a leftover dot or temporary file also shows.
    // Sorting by name makes lists comparable with ==.
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Every card with its holder's name and its points, in number order.
QStringList cardsOf(const fb::ConnectParams& p) {
    TDataModule1 dm;
    dm.connect(p);
    // The join keeps only the holder, so each card gives one row as long as it has exactly one
    // holder.
    fb::Statement st(dm.Transaction(),
                     QStringLiteral("select c.REG_NUM || '|' || p.NAME || '|' || coalesce(c.POINTS, 'null') "
                                    "from RGS_CARD c join RGS_PERSON p on p.CARD_ID = c.CARD_ID and p.PERSON_TYPE = 0 "
                                    "order by c.REG_NUM"));
    fb::ResultSet rs = st.open();
    QStringList out;
    while (rs.next())
        out << rs.text(0);
    return out;
}

// A demo register in a folder of its own, with an account.
fb::ConnectParams demoRegister(const QString& dir, int families) {
    // SYSDBA with an empty password, the same user the other tests attach as.
    const fb::ConnectParams p{dir + QStringLiteral("/register.fdb"), QStringLiteral("SYSDBA"), QString()};
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions that
    // return void.
    EXPECT_EQ(runAdmin({QStringLiteral("create"), p.database}).rc, 0);
    EXPECT_EQ(runAdmin({QStringLiteral("demo"), p.database, QString::number(families)}).rc, 0);
    EXPECT_EQ(runAdmin({QStringLiteral("add-user"), p.database, QStringLiteral("ivan"), QStringLiteral("Иван Петров"),
                        QStringLiteral("USER3")})
                  .rc,
              0);
    return p;
}

} // namespace

TEST(AdminBackup, ARestoredRegisterHoldsTheSameCards) {
    const QString dir = emptyFolder("backup-same");
    const fb::ConnectParams original = demoRegister(dir, 300);
    const QString backup = dir + QStringLiteral("/register.fbk");
    // With --verbose, the engine's progress lines are written to the output stream.
    const AdminRun b = runAdmin({QStringLiteral("backup"), original.database, backup, QStringLiteral("--verbose")});
    ASSERT_EQ(b.rc, 0) << b.err.toStdString();
    EXPECT_TRUE(b.out.contains(QStringLiteral("writing data for table RGS_CARD"))) << b.out.toStdString();
    // Only the register and its backup are in the folder: no temporary file stayed behind.
    EXPECT_EQ(filesIn(dir), QStringList({QStringLiteral("register.fbk"), QStringLiteral("register.fdb")}));
    // The backup holds personal numbers: its owner alone may read it.
    EXPECT_EQ(QFile::permissions(backup) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

    const fb::ConnectParams restored{dir + QStringLiteral("/restored.fdb"), QStringLiteral("SYSDBA"), QString()};
    const AdminRun r = runAdmin({QStringLiteral("restore"), backup, restored.database});
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    // Restore reports what the new register holds: 300 cards and the one account added by
    // demoRegister.
    EXPECT_TRUE(r.out.contains(QStringLiteral(": 300 cards, 1 login accounts"))) << r.out.toStdString();
    EXPECT_EQ(runAdmin({QStringLiteral("check"), restored.database}).rc, 0);
    const QStringList cards = cardsOf(original);
    ASSERT_EQ(cards.size(), 300);
    // The same cards, holders and points, in the same number order.
    EXPECT_EQ(cardsOf(restored), cards);
    // Also the password hashes, the members and the booked number.
    EXPECT_EQ(contentOf(restored), contentOf(original));
    // The account logs in with its password.
    TDataModule1 dm;
    dm.connect(restored);
    // The hash survived the restore, so the original password still logs in.
    EXPECT_TRUE(checkLogin(dm.Transaction(), QStringLiteral("ivan"), QStringLiteral("парола")));
}

TEST(AdminBackup, RestoreReplacesARegisterOnlyWhenToldAndNobodyHasItOpen) {
    const QString dir = emptyFolder("backup-replace");
    const fb::ConnectParams source = demoRegister(dir, 40);
    const QString backup = dir + QStringLiteral("/register.fbk");
    ASSERT_EQ(runAdmin({QStringLiteral("backup"), source.database, backup}).rc, 0);

    const fb::ConnectParams target{dir + QStringLiteral("/target.fdb"), QStringLiteral("SYSDBA"), QString()};
    ASSERT_EQ(runAdmin({QStringLiteral("create"), target.database}).rc, 0);
    // A target with 3 cards, while the backup has 40, so it shows whether a replacement happened.
    ASSERT_EQ(runAdmin({QStringLiteral("demo"), target.database, QStringLiteral("3")}).rc, 0);
    const QStringList before = contentOf(target);
    const QStringList files = filesIn(dir);

    // Without --replace, an existing target is refused, and the message points to the flag.
    const AdminRun refused = runAdmin({QStringLiteral("restore"), backup, target.database});
    EXPECT_EQ(refused.rc, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("already exists")) && refused.err.contains(QStringLiteral("--replace")))
        << refused.err.toStdString();
    EXPECT_EQ(contentOf(target), before);
    EXPECT_EQ(filesIn(dir), files);

    {
        // Open in this program: the shutdown sees the attachment.
        TDataModule1 dm;
        dm.connect(target);
        const AdminRun inUse = runAdmin({QStringLiteral("restore"), backup, target.database, QStringLiteral("--replace")});
        EXPECT_EQ(inUse.rc, 1);
        EXPECT_TRUE(inUse.err.contains(QStringLiteral("in use"))) << inUse.err.toStdString();
        // The attachment held here still works after the refused restore, so the register stayed
        // on line.
        EXPECT_EQ(fb::scalar(dm.Transaction(), QStringLiteral("select count(*) from RGS_CARD")).toInt(), 3);
    }
    EXPECT_EQ(contentOf(target), before);
    EXPECT_EQ(filesIn(dir), files);

    // This step runs only where isql-fb is installed.
    const QString isql = QStandardPaths::findExecutable(QStringLiteral("isql-fb"));
    if (!isql.isEmpty()) {
        // Open in a program whose engine keeps its locks in another folder:
        // the shutdown cannot see it, the lock on the file can.
        QProcess other;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A lock folder of its own, so this engine's attachment is outside what the tool's
        // shutdown can see.
        env.insert(QStringLiteral("FIREBIRD_LOCK"), emptyFolder("backup-other-locks"));
        other.setProcessEnvironment(env);
        other.start(isql, {QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), target.database});
        ASSERT_TRUE(other.waitForStarted());
        other.write("select 'open' || count(*) from RGS_CARD;\n");
        QByteArray said;
        // Reads until the query's answer arrives ('open' joined to the count 3), or until 30
        // seconds pass with no new output.
        while (!said.contains("open3") && other.waitForReadyRead(30000))
            said += other.readAllStandardOutput();
        ASSERT_TRUE(said.contains("open3")) << said.toStdString();
        const AdminRun held = runAdmin({QStringLiteral("restore"), backup, target.database, QStringLiteral("--replace")});
        // Closing isql's input ends its session, so it detaches and exits.
        other.closeWriteChannel();
        EXPECT_TRUE(other.waitForFinished(30000));
        EXPECT_EQ(held.rc, 1);
        EXPECT_TRUE(held.err.contains(QStringLiteral("still has it open"))) << held.err.toStdString();
        EXPECT_EQ(contentOf(target), before); // and on line again
        EXPECT_EQ(filesIn(dir), files);
    }

    // Now that nobody has the file open, --replace succeeds. The target then holds the source's
    // cards, and no extra file is left.
    const AdminRun replaced = runAdmin({QStringLiteral("restore"), backup, target.database, QStringLiteral("--replace")});
    EXPECT_EQ(replaced.rc, 0) << replaced.err.toStdString();
    EXPECT_EQ(cardsOf(target), cardsOf(source));
    EXPECT_EQ(filesIn(dir), files);
}

TEST(AdminBackup, AFailedBackupLeavesNoFileAndTheOlderBackupWhole) {
    const QString dir = emptyFolder("backup-failing");
    const fb::ConnectParams p = demoRegister(dir, 20);
    {
        // Long notes make a backup of several megabytes.
        TDataModule1 dm;
        dm.connect(p);
        fb::Statement st(dm.Transaction(), QStringLiteral("update RGS_CARD set SYS_NOTES = ? where REG_NUM = ?"));
        // Each card gets 150000 copies of one Cyrillic letter, a different letter for each card,
        // which pushes the backup past 2.5 MB.
        for (int n = 1; n <= 20; ++n)
            st.execute({fb::val(QString(150000, QChar(u'а' + n))), fb::val(n)});
        dm.commit();
    }
    const QString backup = dir + QStringLiteral("/register.fbk");
    ASSERT_EQ(runAdmin({QStringLiteral("backup"), p.database, backup}).rc, 0);
    QFile f(backup);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The bytes of the older backup, to prove later that the failed run left it untouched.
    const QByteArray older = f.readAll();
    f.close();
    ASSERT_GT(older.size(), 2500000);
    const QStringList files = filesIn(dir);

    // A missing source database: the error names the file and gives the system's "No such file"
    // text.
    const AdminRun missing = runAdmin({QStringLiteral("backup"), dir + QStringLiteral("/missing.fdb"), backup});
    EXPECT_EQ(missing.rc, 1);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("missing.fdb")) &&
                missing.err.contains(QStringLiteral("No such file")))
        << missing.err.toStdString();

    // The disk fills up half way through the backup. The engine's lock
    // table of about 1 MiB is made by then.
    AdminRun full;
    {
        // Half the size of the older backup, so the new one fails part way while it is being
        // written.
        const FileSizeLimit limit{rlim_t(older.size() / 2)};
        full = runAdmin({QStringLiteral("backup"), p.database, backup});
    }
    EXPECT_EQ(full.rc, 1);
    EXPECT_TRUE(full.err.startsWith(QStringLiteral("pelvor-admin: "))) << full.err.toStdString();

    EXPECT_EQ(filesIn(dir), files);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The older backup at the same path is still byte for byte what it was.
    EXPECT_TRUE(f.readAll() == older);
}

TEST(AdminBackup, RefusesToMixUpTheBackupAndTheDatabase) {
    const QString dir = emptyFolder("backup-mixup");
    const fb::ConnectParams p = demoRegister(dir, 5);
    const QStringList before = contentOf(p);
    const QString backup = dir + QStringLiteral("/register.fbk");
    ASSERT_EQ(runAdmin({QStringLiteral("backup"), p.database, backup}).rc, 0);
    const struct {
        const char* what;
        QStringList args;
        int rc;
        const char* says;
    } cases[] = {
        {"backup onto the database", {QStringLiteral("backup"), p.database, p.database}, 2, "the database itself"},
        {"restore from the database",
         {QStringLiteral("restore"), p.database, p.database, QStringLiteral("--replace")},
         2,
         "the database itself"},
        {"backup and restore swapped", {QStringLiteral("restore"), p.database, backup}, 1, "already exists"},
        {"restore of something that is no backup",
         {QStringLiteral("restore"), p.database, dir + QStringLiteral("/new.fdb")},
         1,
         "backup"},
        {"--replace with another command", {QStringLiteral("check"), p.database, QStringLiteral("--replace")}, 2,
         "--replace"},
        {"an unreachable server",
         {QStringLiteral("backup"), QStringLiteral("127.0.0.1/1:/registers/register.fdb"),
          QStringLiteral("/registers/register.fbk")},
         1,
         "127.0.0.1"},
    };
    // No case may change the register or leave a file in the folder, as the checks after the loop
    // show.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const AdminRun r = runAdmin(c.args);
        EXPECT_EQ(r.rc, c.rc);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
    }
    EXPECT_EQ(contentOf(p), before);
    EXPECT_EQ(filesIn(dir), QStringList({QStringLiteral("register.fbk"), QStringLiteral("register.fdb")}));
}

// Workstations on a server attach as a Firebird user of their own, which
// can use the register only once granted; the embedded engine checks the
// same rights.
TEST(Admin, GrantGivesAFirebirdUserWhatTheProgramNeeds) {
    const QString db = path("admin-grant.fdb");
    QFile::remove(db);
    ASSERT_EQ(runAdmin({QStringLiteral("create"), db}).rc, 0);
    // Put in front of a command, these arguments make it attach as the Firebird user clerkdb
    // instead of SYSDBA.
    const QStringList asClerk{QStringLiteral("--user"), QStringLiteral("clerkdb")};

    // Before the grant, the clerk is refused by the database's permission check.
    const AdminRun before = runAdmin(asClerk + QStringList{QStringLiteral("demo"), db, QStringLiteral("3")});
    EXPECT_EQ(before.rc, 1);
    EXPECT_TRUE(before.err.contains(QStringLiteral("no permission"), Qt::CaseInsensitive)) << before.err.toStdString();

    // Refused as usage errors (2): a name carrying SQL, a quoted name, an empty name, a name
    // starting with a digit, and SYSDBA.
    for (const QString& bad : {QStringLiteral("clerk; drop table USERS"), QStringLiteral("\"X\""), QString(),
                               QStringLiteral("9lives"), QStringLiteral("SYSDBA")})
        EXPECT_EQ(runAdmin({QStringLiteral("grant"), db, bad}).rc, 2) << bad.toStdString();
    const AdminRun granted = runAdmin({QStringLiteral("grant"), db, QStringLiteral("clerkdb")});
    ASSERT_EQ(granted.rc, 0) << granted.err.toStdString();
    // The output reports the user in upper case.
    EXPECT_TRUE(granted.out.contains(QStringLiteral("CLERKDB")));

    // Cards with members, points, the log and the booked number; an account.
    const AdminRun after = runAdmin(asClerk + QStringList{QStringLiteral("demo"), db, QStringLiteral("3")});
    EXPECT_EQ(after.rc, 0) << after.err.toStdString();
    EXPECT_EQ(runAdmin(asClerk + QStringList{QStringLiteral("add-user"), db, QStringLiteral("ivan"),
                                             QStringLiteral("Иван Петров"), QStringLiteral("USER3")})
                  .rc,
              0);
    EXPECT_EQ(runAdmin(asClerk + QStringList{QStringLiteral("check"), db}).rc, 0);
    // Granting again changes nothing and does not fail.
    EXPECT_EQ(runAdmin({QStringLiteral("grant"), db, QStringLiteral("CLERKDB")}).rc, 0);
}
