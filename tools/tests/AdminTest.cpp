#include "tools/admin/AdminCommands.h"

#include "data/Accounts.h"
#include "data/DataModule.h"
#include "ident/Dates.h"
#include "ident/PersonalNumber.h"
#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace pelvor;

namespace {

struct AdminRun {
    int rc;
    QString out;
    QString err;
};

AdminRun runAdmin(const QStringList& args, const QString& password = QStringLiteral("парола")) {
    QString out, err;
    QTextStream o(&out), e(&err);
    admin::Streams io{o, e, [&](const QString&) { return password; }};
    const int rc = admin::run(args, io);
    o.flush();
    e.flush();
    return {rc, out, err};
}

QString path(const char* name) { return test::testDir() + QLatin1Char('/') + QLatin1String(name); }

} // namespace

TEST(Admin, CreateRefusesAnExistingFileAndBadArguments) {
    const QString db = path("admin-create.fdb");
    QFile::remove(db);
    EXPECT_EQ(runAdmin({QStringLiteral("create"), db}).rc, 0);
    const AdminRun again = runAdmin({QStringLiteral("create"), db});
    EXPECT_NE(again.rc, 0);
    EXPECT_TRUE(again.err.contains(QStringLiteral("already exists")));
    EXPECT_EQ(runAdmin({QStringLiteral("create")}).rc, 2);
    EXPECT_EQ(runAdmin({QStringLiteral("frobnicate"), db}).rc, 2);
    EXPECT_EQ(runAdmin({QStringLiteral("--help")}).rc, 0);
    EXPECT_TRUE(runAdmin({QStringLiteral("demo"), db, QStringLiteral("many")}).err.contains(QStringLiteral("N must")));
}

TEST(Admin, RefusesADatabaseThatIsNotARegister) {
    const QString db = path("admin-foreign.fdb");
    QFile::remove(db);
    {
        fb::Attachment a = fb::Attachment::create({db, QStringLiteral("SYSDBA"), {}});
    }
    const AdminRun r = runAdmin({QStringLiteral("demo"), db, QStringLiteral("5")});
    EXPECT_EQ(r.rc, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("not a housing register")));
    const AdminRun missing = runAdmin({QStringLiteral("check"), path("admin-missing.fdb")});
    EXPECT_EQ(missing.rc, 1);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("admin-missing.fdb"))) << missing.err.toStdString();
}

TEST(Admin, AccountsAreAddedWithRolesAndHashedPasswords) {
    const fb::ConnectParams p = test::freshRegister(QStringLiteral("admin-users"));
    EXPECT_EQ(runAdmin({QStringLiteral("add-user"), p.database, QStringLiteral("ivan"), QStringLiteral("Иван Петров"),
                     QStringLiteral("USER5")})
                  .rc,
              2);
    EXPECT_EQ(runAdmin({QStringLiteral("add-user"), p.database, QStringLiteral("ivan"), QStringLiteral("Иван Петров"),
                     QStringLiteral("USER3")})
                  .rc,
              0);
    EXPECT_EQ(runAdmin({QStringLiteral("add-user"), p.database, QStringLiteral("ivan"), QStringLiteral("Друг"),
                     QStringLiteral("USER1")})
                  .rc,
              1);
    const AdminRun emoji = runAdmin({QStringLiteral("add-user"), p.database, QStringLiteral("petar"),
                                     QStringLiteral("Петър 😀"), QStringLiteral("USER3")});
    EXPECT_EQ(emoji.rc, 2);
    EXPECT_TRUE(emoji.err.contains(QStringLiteral("NAME")) && emoji.err.contains(QStringLiteral("😀")));
    EXPECT_EQ(runAdmin({QStringLiteral("passwd"), p.database, QStringLiteral("ivan")}, QStringLiteral("нова")).rc, 0);
    EXPECT_EQ(runAdmin({QStringLiteral("passwd"), p.database, QStringLiteral("nobody")}).rc, 1);
    TDataModule1 dm;
    dm.connect(p);
    EXPECT_FALSE(checkLogin(dm.Transaction(), QStringLiteral("ivan"), QStringLiteral("парола")));
    const auto a = checkLogin(dm.Transaction(), QStringLiteral("ivan"), QStringLiteral("нова"));
    ASSERT_TRUE(a);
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
    EXPECT_EQ(fb::scalar(tx, QStringLiteral("select count(*) from RGS_CARD c where (select count(*) from RGS_PERSON p "
                                            "where p.CARD_ID = c.CARD_ID and p.PERSON_TYPE = 0) <> 1"))
                  .toInt(),
              0);
    EXPECT_EQ(dm.NomText(QStringLiteral("COUNTER"), 1), QStringLiteral("400"));

    fb::Statement st(tx, QStringLiteral("select EGN, PERSON_TYPE, INV_DATE from RGS_PERSON"));
    fb::ResultSet rs = st.open();
    int holders = 0, invalid = 0, children = 0, expected = 0, lifelong = 0;
    while (rs.next()) {
        const int type = int(rs.integer(1));
        if (type == 5) {
            ++expected;
            EXPECT_EQ(rs.text(0), kExpectedChildNumber);
            continue;
        }
        const bool valid = PersonalNumberDate(rs.text(0), 0) != 0;
        if (type == 0) {
            ++holders;
            invalid += valid ? 0 : 1;
        } else {
            EXPECT_TRUE(valid) << rs.text(0).toStdString();
        }
        children += type == 3;
        lifelong += ParseDateTimeText(rs.text(2)) > toTDateTime(QDate(5000, 1, 1));
    }
    EXPECT_EQ(holders, 400);
    EXPECT_LT(invalid, 10);
    EXPECT_GT(children, 300);
    EXPECT_GT(lifelong, 0);
    // A second run continues the numbering.
    ASSERT_EQ(runAdmin({QStringLiteral("demo"), p.database, QStringLiteral("3")}).rc, 0);
    dm.commit();
    EXPECT_EQ(fb::scalar(dm.Transaction(), QStringLiteral("select max(REG_NUM) from RGS_CARD")).toInt(), 403);
}

TEST(Admin, PointsRecomputesEveryCardOrNothing) {
    const fb::ConnectParams p = test::freshRegister(QStringLiteral("admin-points"));
    const QString residents = path("admin-points-residents.txt");
    ASSERT_EQ(runAdmin({QStringLiteral("demo"), p.database, QStringLiteral("30"), QStringLiteral("--residents"), residents})
                  .rc,
              0);
    EXPECT_TRUE(QFile::exists(residents));
    {
        TDataModule1 dm;
        dm.connect(p);
        auto& tx = dm.Transaction();
        EXPECT_EQ(fb::scalar(tx, QStringLiteral("select count(*) from RGS_CARD where POINTS is null")).toInt(), 0);
        fb::execute(tx, QStringLiteral("update RGS_CARD set POINTS = -7"));
        fb::execute(tx, QStringLiteral("update RGS_CARD set GRUPA_DATE = null where REG_NUM = 12"));
        dm.commit();
    }
    const AdminRun failed = runAdmin({QStringLiteral("points"), p.database});
    EXPECT_EQ(failed.rc, 1);
    EXPECT_TRUE(failed.err.contains(QStringLiteral("12"))) << failed.err.toStdString();
    {
        TDataModule1 dm;
        dm.connect(p);
        EXPECT_EQ(fb::scalar(dm.Transaction(), QStringLiteral("select count(*) from RGS_CARD where POINTS = -7")).toInt(),
                  30);
        fb::execute(dm.Transaction(), QStringLiteral("update RGS_CARD set GRUPA_DATE = '01.01.2010' where REG_NUM = 12"));
        dm.commit();
    }
    const AdminRun ok = runAdmin({QStringLiteral("points"), p.database});
    EXPECT_EQ(ok.rc, 0) << ok.err.toStdString();
    EXPECT_TRUE(ok.out.contains(QStringLiteral("30 cards")));
    TDataModule1 dm;
    dm.connect(p);
    EXPECT_EQ(fb::scalar(dm.Transaction(), QStringLiteral("select count(*) from RGS_CARD where POINTS = -7")).toInt(), 0);
}
