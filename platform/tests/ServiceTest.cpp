// The services manager of the embedded engine, run in this process.
#include "platform/firebird/Service.h"
#include "platform/firebird/Firebird.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

using namespace pelvor;
using namespace pelvor::fb;

namespace {

// Each test starts from a fresh source database of 300 rows in a per-process folder, and the
// embedded service manager acts on files there.
class ServiceTest : public ::testing::Test {
protected:
    static QString dir() {
        // The process id keeps separate runs from sharing files; PELVOR_TEST_TMP, when set,
        // replaces the system temp path as the parent folder.
        const QString d = qEnvironmentVariable("PELVOR_TEST_TMP", QDir::tempPath()) + QStringLiteral("/fbsvc-") +
                          QString::number(getpid());
        QDir().mkpath(d);
        return d;
    }
    static QString file(const char* name) { return dir() + QLatin1Char('/') + QLatin1String(name); }
    static ConnectParams paramsOf(const QString& path) { return {path, QStringLiteral("SYSDBA"), QString()}; }

    void SetUp() override {
        // Leftovers from an earlier run are removed first, because restore refuses an existing
        // target unless told to replace it.
        for (const char* f : {"source.fdb", "copy.fdb", "backup.fbk", "other.fbk"})
            QFile::remove(file(f));
        Attachment db = Attachment::create(paramsOf(file("source.fdb")));
        Transaction tx(db);
        execute(tx, QStringLiteral("create table T (ID integer not null primary key, V varchar(40))"));
        tx.commit();
        Statement ins(tx, QStringLiteral("insert into T (ID, V) values (?, ?)"));
        // 300 rows give the verbose backup a known count to report, checked below as "gbak:300
        // records written".
        for (int i = 1; i <= 300; ++i)
            ins.execute({val(i), val(QStringLiteral("ред %1").arg(i))});
        tx.commit();
    }

    void TearDown() override { QDir(dir()).removeRecursively(); }

    // Rows come back as "ID|V" in ID order, for example "1|ред 1" first. Two databases therefore
    // compare equal only when they hold the same rows.
    static QStringList rowsOf(const QString& path) {
        Attachment db = Attachment::connect(paramsOf(path));
        Transaction tx(db);
        Statement sel(tx, QStringLiteral("select ID || '|' || V from T order by ID"));
        ResultSet rs = sel.open();
        QStringList rows;
        while (rs.next())
            rows << rs.text(0);
        return rows;
    }

    // Turns an Error thrown by f into its message. An empty result means f returned normally.
    static QString errorOf(const std::function<void()>& f) {
        try {
            f();
        } catch (const Error& e) {
            return e.message();
        }
        return {};
    }

    // An empty server name makes this the in-process embedded manager, not a remote one.
    ServiceManager embedded{QString(), QStringLiteral("SYSDBA"), QString()};
};

} // namespace

TEST_F(ServiceTest, BackupRestoresIntoANewDatabaseOnlyWhenToldToReplace) {
    QStringList lines;
    // true asks for verbose output; each line reaches the callback as it arrives.
    embedded.backup(file("source.fdb"), file("backup.fbk"), true, [&](const QString& l) { lines << l; });
    EXPECT_GT(QFile(file("backup.fbk")).size(), 0);
    // The verbose lines tell the steps, one a line.
    EXPECT_TRUE(lines.contains(QStringLiteral("gbak:300 records written")))
        << lines.join(QLatin1Char('\n')).toStdString();

    // copy.fdb does not exist yet, so no replace is needed.
    embedded.restore(file("backup.fbk"), file("copy.fdb"), false);
    const QStringList source = rowsOf(file("source.fdb"));
    ASSERT_EQ(source.size(), 300);
    EXPECT_EQ(rowsOf(file("copy.fdb")), source);

    {
        Attachment db = Attachment::connect(paramsOf(file("copy.fdb")));
        Transaction tx(db);
        // Cutting the copy to ten rows lets the checks below tell whether a refused restore left
        // the file alone.
        execute(tx, QStringLiteral("delete from T where ID > 10"));
        tx.commit();
    }
    const QString refused = errorOf([&] { embedded.restore(file("backup.fbk"), file("copy.fdb"), false); });
    EXPECT_TRUE(refused.contains(QStringLiteral("already exists"))) << refused.toStdString();
    // Still ten rows: the refused restore did not touch the existing file.
    EXPECT_EQ(rowsOf(file("copy.fdb")).size(), 10);

    // With replace set, the same restore overwrites the copy and brings back all 300 rows.
    embedded.restore(file("backup.fbk"), file("copy.fdb"), true);
    EXPECT_EQ(rowsOf(file("copy.fdb")), source);
}

TEST_F(ServiceTest, FailuresCarryTheEnginesText) {
    // The short form without the verbose flag and callback; the failure must name the file and
    // leave no backup file behind.
    const QString missing = errorOf([&] { embedded.backup(file("no-such.fdb"), file("other.fbk")); });
    EXPECT_TRUE(missing.contains(QStringLiteral("no-such.fdb"))) << missing.toStdString();
    EXPECT_FALSE(QFile::exists(file("other.fbk")));

    // Not a backup: the database file itself.
    const QString notBackup = errorOf([&] { embedded.restore(file("source.fdb"), file("copy.fdb"), false); });
    // Only that some message comes back is checked, not its words.
    EXPECT_FALSE(notBackup.isEmpty());
    EXPECT_FALSE(QFile::exists(file("copy.fdb")));

    // The manager still serves after a failed action.
    embedded.backup(file("source.fdb"), file("backup.fbk"));
    EXPECT_GT(QFile(file("backup.fbk")).size(), 0);
}

TEST_F(ServiceTest, ShutdownIsRefusedWhileAttachedAndLocksOutUntilOnline) {
    {
        Attachment user = Attachment::connect(paramsOf(file("source.fdb")));
        // While another attachment is open, shutDown answers false rather than throwing, and that
        // attachment stays usable, as the count shows.
        EXPECT_FALSE(embedded.shutDown(file("source.fdb")));
        Transaction tx(user);
        EXPECT_EQ(scalar(tx, QStringLiteral("select count(*) from T")).toInt(), 300);
    }
    // Once the block ends and user is gone, the same call succeeds.
    EXPECT_TRUE(embedded.shutDown(file("source.fdb")));
    // Until bringOnline runs, a new connection fails with a message that mentions shutdown.
    const QString shut = errorOf([&] { Attachment::connect(paramsOf(file("source.fdb"))); });
    EXPECT_TRUE(shut.contains(QStringLiteral("shutdown"))) << shut.toStdString();
    embedded.bringOnline(file("source.fdb"));
    EXPECT_EQ(rowsOf(file("source.fdb")).size(), 300);
    // A missing database is reported as an Error carrying the file name, not as false.
    const QString missing = errorOf([&] { embedded.shutDown(file("no-such.fdb")); });
    EXPECT_TRUE(missing.contains(QStringLiteral("no-such.fdb"))) << missing.toStdString();
}

TEST_F(ServiceTest, UnreachableServerFailsWithTheClientsText) {
    const QString e = errorOf([] {
        // The manager is built inside the lambda, so a failure either when it is constructed or
        // when it backs up is caught as an Error.
        ServiceManager remote(QStringLiteral("127.0.0.1/1"), QStringLiteral("SYSDBA"), QStringLiteral("masterkey"));
        remote.backup(QStringLiteral("/registers/pelvor.fdb"), QStringLiteral("/registers/pelvor.fbk"));
    });
    EXPECT_TRUE(e.contains(QStringLiteral("127.0.0.1"))) << e.toStdString();
}
