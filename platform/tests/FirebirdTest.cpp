/*
 * Runs the Firebird wrapper against real database files. Each test gets a new database named after
 * it, in a folder for this process, with table T holding integer, smallint, char, varchar, date,
 * double, text-blob and binary-blob columns. The tests cover values and nulls going in and coming
 * back, reading every row into Rows, and binding parameters. They also cover server and client
 * error texts, commit-retaining and rollback, a lock conflict between two attachments, and another
 * program opening the same file. TearDown detaches before it deletes the file.
 */
#include "platform/firebird/Firebird.h"
#include "platform/DateTime.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>
#include <unistd.h>

using namespace pelvor;
using namespace pelvor::fb;

namespace {

class FirebirdTest : public ::testing::Test {
protected:
    // The process id in the folder name keeps test processes that run side by side apart;
    // PELVOR_TEST_TMP replaces the system temp folder as the base.
    static QString dir() {
        QString base = qEnvironmentVariable("PELVOR_TEST_TMP", QDir::tempPath());
        QString d = base + QStringLiteral("/fb-") + QString::number(getpid());
        QDir().mkpath(d);
        return d;
    }
    void SetUp() override {
        params = {dir() + QStringLiteral("/") + QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                      QStringLiteral(".fdb"),
                  QStringLiteral("SYSDBA"), QString()};
        // A file left over from an earlier run of the same test is removed before the database is
        // created.
        QFile::remove(params.database);
        db = Attachment::create(params);
        // The table is created and committed in its own transaction, so every test starts from an
        // empty committed table.
        Transaction ddl(db);
        execute(ddl, QStringLiteral("create table T (ID integer not null primary key, S smallint, C char(10), "
                                    "V varchar(20), D date, F double precision, B blob sub_type text, BB blob)"));
        ddl.commit();
    }
    void TearDown() override {
        // Detaching comes first, so the file is no longer in use by this attachment when it is
        // removed.
        db.detach();
        QFile::remove(params.database);
    }
    ConnectParams params;
    Attachment db;
};

} // namespace

TEST_F(FirebirdTest, ValuesRoundTripInDialectOne) {
    Transaction tx(db);
    // At 40000 characters the text is far longer than V's 20 and goes into the text blob B.
    const QString longText = QString(40000, QChar(0x0436)); // ж, beyond a varchar
    Statement ins(tx, QStringLiteral("insert into T (ID, S, C, V, D, F, B, BB) values (?,?,?,?,?,?,?,?)"));
    ins.execute({val(1), val(-3), val("Иван"), val("O'Брайън"), val(naive(QDate(2005, 3, 15), QTime(10, 30, 15))),
                 val(2.5), val(longText), val("бележка")});
    // Only ID is given, so this second row checks that columns 1 to 7 read back as null.
    ins.execute({val(2), null(), null(), null(), null(), null(), null(), null()});

    Statement sel(tx, QStringLiteral("select ID, S, C, V, D, F, B, BB, 7/2 from T order by ID"));
    ResultSet rs = sel.open();
    ASSERT_TRUE(rs.next());
    EXPECT_EQ(rs.integer(QStringLiteral("S")), -3);
    EXPECT_EQ(rs.text(QStringLiteral("C")), QStringLiteral("Иван")); // CHAR without its padding
    EXPECT_EQ(rs.text(QStringLiteral("V")), QStringLiteral("O'Брайън"));
    EXPECT_EQ(rs.dateTime(QStringLiteral("D")), naive(QDate(2005, 3, 15), QTime(10, 30, 15)));
    EXPECT_DOUBLE_EQ(rs.number(QStringLiteral("F")), 2.5);
    EXPECT_EQ(rs.text(QStringLiteral("B")), longText);
    EXPECT_EQ(rs.text(QStringLiteral("BB")), QStringLiteral("бележка"));
    // Index 8 is the computed 7/2 column, counting from 0.
    EXPECT_DOUBLE_EQ(rs.number(8), 3.5); // dialect 1 divides as real numbers
    ASSERT_TRUE(rs.next());
    for (int i = 1; i < 8; ++i)
        EXPECT_TRUE(rs.isNull(i)) << i;
    EXPECT_FALSE(rs.next());
}

TEST_F(FirebirdTest, RowsKeepEveryRowCompactly) {
    Transaction tx(db);
    Statement ins(tx, QStringLiteral("insert into T (ID, C, B) values (?, ?, ?)"));
    for (int i = 1; i <= 500; ++i)
        ins.execute({val(i), val(QStringLiteral("ред %1").arg(i)), val(QStringLiteral("бл %1").arg(i))});
    Statement sel(tx, QStringLiteral("select ID, C, B from T order by ID"));
    ResultSet rs = sel.open();
    // Rows gets the transaction so blob ids taken from its rows can still be read through tx
    // afterwards.
    Rows rows(rs, &tx);
    ASSERT_EQ(rows.size(), 500);
    EXPECT_EQ(rows.at(499).integer(0), 500);
    EXPECT_EQ(rows.at(41).text(1), QStringLiteral("ред 42"));
    // Rows are ordered by ID starting at 1, so index 41 holds ID 42.
    EXPECT_EQ(readBlobText(tx, rows.at(41).blobId(2)), QStringLiteral("бл 42"));
}

TEST_F(FirebirdTest, ParameterHoldsQuotesAndRefusesUnencodableText) {
    Transaction tx(db);
    // Quotes and SQL text bound as a parameter are stored as plain data; the count below finds the
    // exact value and shows that T still exists.
    execute(tx, QStringLiteral("insert into T (ID, V) values (1, ?)"), {val("a'; drop table T; --")});
    EXPECT_EQ(scalar(tx, QStringLiteral("select count(*) from T where V = ?"), {val("a'; drop table T; --")}).toInt(), 1);
    try {
        // Text the wrapper cannot encode is refused with an Error that quotes it, and the final
        // count shows no second row was added.
        execute(tx, QStringLiteral("insert into T (ID, V) values (2, ?)"), {val("😀")});
        FAIL() << "an emoji reached the database";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("😀")));
    }
    EXPECT_EQ(scalar(tx, QStringLiteral("select count(*) from T")).toInt(), 1);
}

TEST_F(FirebirdTest, ServerErrorsCarryTheServersText) {
    Transaction tx(db);
    execute(tx, QStringLiteral("insert into T (ID) values (1)"));
    try {
        execute(tx, QStringLiteral("insert into T (ID) values (1)"));
        FAIL();
    } catch (const Error& e) {
        EXPECT_TRUE(e.isUniqueViolation());
        EXPECT_TRUE(e.message().contains(QStringLiteral("violation of PRIMARY or UNIQUE KEY")))
            << e.message().toStdString();
    }
    try {
        // Twenty-three letters do not fit varchar(20), so the server reports truncation.
        execute(tx, QStringLiteral("update T set V = 'абвгдежзийклмнопрстуфхц' where ID = 1"));
        FAIL();
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("truncation"))) << e.message().toStdString();
    }
    // The Statement constructor throws by itself for invalid SQL, before anything is executed.
    EXPECT_THROW(Statement(tx, QStringLiteral("select nothing from nowhere")), Error);
}

TEST_F(FirebirdTest, MissingDatabaseFailsWithTheServersText) {
    try {
        Attachment::connect({dir() + QStringLiteral("/no-such.fdb"), QStringLiteral("SYSDBA"), QString()});
        FAIL();
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("no-such.fdb"))) << e.message().toStdString();
    }
}

TEST_F(FirebirdTest, UnreachableServerFailsWithTheClientsText) {
    try {
        // Port 1 on the local host is expected to refuse the connection; the client's message
        // names the host.
        Attachment::connect({QStringLiteral("127.0.0.1/1:/registers/pelvor.fdb"), QStringLiteral("SYSDBA"),
                             QStringLiteral("masterkey")});
        FAIL();
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("127.0.0.1"))) << e.message().toStdString();
    }
    // The embedded attachment is untouched by the failed one.
    Transaction tx(db);
    EXPECT_EQ(scalar(tx, QStringLiteral("select count(*) from T")).toInt(), 0);
}

TEST_F(FirebirdTest, CommitRetainingKeepsTheTransactionAndRollbackUndoes) {
    Transaction tx(db);
    execute(tx, QStringLiteral("insert into T (ID) values (1)"));
    // Row 1 is committed but tx stays active, so the rollback undoes only row 2 and another
    // transaction counts 1.
    tx.commitRetaining();
    EXPECT_TRUE(tx.active());
    execute(tx, QStringLiteral("insert into T (ID) values (2)"));
    tx.rollback();
    EXPECT_FALSE(tx.active());
    Transaction other(db);
    EXPECT_EQ(scalar(other, QStringLiteral("select count(*) from T")).toInt(), 1);
}

TEST_F(FirebirdTest, WriteBehindAnotherTransactionTimesOut) {
    // A second attachment to the same file lets two transactions compete for the same row.
    Attachment second = Attachment::connect(params);
    {
        Transaction setup(db);
        execute(setup, QStringLiteral("insert into T (ID) values (1)"));
        setup.commit();
    }
    // holder keeps an uncommitted update on row 1, so waiter's update of that row must fail with a
    // lock conflict within ten seconds instead of blocking.
    Transaction holder(db);
    execute(holder, QStringLiteral("update T set S = 1 where ID = 1"));
    Transaction waiter(second, 1);
    const auto start = std::chrono::steady_clock::now();
    try {
        execute(waiter, QStringLiteral("update T set S = 2 where ID = 1"));
        FAIL();
    } catch (const Error& e) {
        EXPECT_TRUE(e.isLockConflict()) << e.message().toStdString();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(FirebirdTest, AnotherProgramOpensTheSameFileAtOnce) {
    const QString isql = QStandardPaths::findExecutable(QStringLiteral("isql-fb"));
    // Skipped when isql-fb is not on the search path.
    if (isql.isEmpty())
        GTEST_SKIP() << "isql-fb is not installed";
    {
        Transaction tx(db);
        execute(tx, QStringLiteral("insert into T (ID) values (7)"));
        // Committed first so the other program can see ID 7.
        tx.commit();
    }
    QProcess p;
    p.start(isql, {QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), params.database});
    ASSERT_TRUE(p.waitForStarted());
    p.write("select max(ID) from T;\n");
    // Closing its input ends the isql session after the one query.
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(30000));
    // Both output streams are merged, so an error text from either one is caught by the checks
    // below.
    const QString out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    EXPECT_TRUE(out.contains(QStringLiteral("7"))) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("lock"))) << out.toStdString();
}
