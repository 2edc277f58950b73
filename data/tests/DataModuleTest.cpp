/*
 * Checks the shared data module and the helpers beside it against a fresh register, one per test,
 * named after the test. It covers lookups in the NOM table, log rows in INF_LOG, commit and
 * rollback of the shared transaction, the salted password hashes of accounts, and the checks on
 * field text. Each fixture test connects in SetUp and sets a user, whose name and id the log rows
 * take.
 */
#include "data/Accounts.h"
#include "data/DataModule.h"
#include "data/FieldCheck.h"

#include "platform/Clock.h"
#include "platform/DateTime.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace pelvor;

namespace {

class DataModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        dm.connect(test::freshRegister(QString::fromLatin1(
            ::testing::UnitTest::GetInstance()->current_test_info()->name())));
        // The user name holds an apostrophe, so WriteLog must pass it as a value. The second field
        // becomes USER_ID 7 in the log row.
        dm.user = {QStringLiteral("Мария О'Нийл"), QStringLiteral("7"), QStringLiteral("maria"), 1};
    }
    TDataModule1 dm;
};

} // namespace

TEST(CollapseBlanks, KeepsOneBlankOfEveryRun) {
    EXPECT_EQ(CollapseBlanks(QStringLiteral("  a   b ")), QStringLiteral(" a b "));
    // Only runs of spaces shrink: tabs and line breaks stay as they are.
    EXPECT_EQ(CollapseBlanks(QStringLiteral("a\t\tb\n\nc")), QStringLiteral("a\t\tb\n\nc"));
    EXPECT_EQ(CollapseBlanks(QString()), QString());
}

TEST_F(DataModuleTest, NomLookups) {
    auto& tx = dm.Transaction();
    fb::execute(tx, QStringLiteral("update NOM set STATUS = 'двойно' where N in (2, 5)"));
    fb::execute(tx, QStringLiteral("update NOM set LREASON = null where N = 4"));
    fb::execute(tx, QStringLiteral("insert into NOM (N, GROUP1) values (12, 'дванадесет')"));

    EXPECT_EQ(dm.NomText(QStringLiteral("STATUS"), 1), QStringLiteral("вписан в картотеката"));
    // For a code with no row, and for a null value, NomText gives the text "false" rather than an
    // empty string.
    EXPECT_EQ(dm.NomText(QStringLiteral("STATUS"), 42), QStringLiteral("false"));
    EXPECT_EQ(dm.NomText(QStringLiteral("LREASON"), 4), QStringLiteral("false"));
    // STATUS "двойно" is now in rows 2 and 5, and the lookup gives 5.
    EXPECT_EQ(dm.NomFindN(QStringLiteral("STATUS"), QStringLiteral("двойно")), 5);
    EXPECT_EQ(dm.NomFindN(QStringLiteral("STATUS"), QStringLiteral("няма такова")), -1);
    EXPECT_EQ(dm.NomFindN(QStringLiteral("GROUP1"), QStringLiteral("дванадесет")), 12);

    const QStringList groups = dm.NomList(QStringLiteral("GROUP1"));
    ASSERT_EQ(groups.size(), 10); // row 12 is never listed
    EXPECT_TRUE(groups[1].startsWith(QStringLiteral("1.")));
    EXPECT_EQ(dm.NomList(QStringLiteral("LREASON")).size(), 9);
    // A column name holding SQL is refused with fb::Error rather than run.
    EXPECT_THROW(dm.NomText(QStringLiteral("N; delete from NOM"), 0), fb::Error);
}

TEST_F(DataModuleTest, WriteLogStoresOneRowWithCollapsedText) {
    // Midnight on the fixed clock makes C_DATE print with the date only.
    FixedClock clock(naive(QDate(2005, 3, 15), QTime(0, 0)));
    dm.WriteLog(7, QStringLiteral("SYSTEM"), QStringLiteral("Влизане  на   потребител с име 'x' "));
    fb::Statement st(dm.Transaction(), QStringLiteral("select LOG_ID, U_NAME, USER_ID, TYPE_T, T_ID, T_TEXT, C_DATE, "
                                                      "S_DATE from INF_LOG"));
    fb::ResultSet rs = st.open();
    ASSERT_TRUE(rs.next());
    EXPECT_EQ(rs.text(QStringLiteral("U_NAME")), QStringLiteral("Мария О'Нийл"));
    EXPECT_EQ(rs.integer(QStringLiteral("USER_ID")), 7);
    EXPECT_EQ(rs.text(QStringLiteral("TYPE_T")), QStringLiteral("SYSTEM"));
    EXPECT_EQ(rs.integer(QStringLiteral("T_ID")), 7);
    EXPECT_EQ(rs.text(QStringLiteral("T_TEXT")), QStringLiteral("Влизане на потребител с име 'x' "));
    EXPECT_EQ(dateTimeText(rs.dateTime(QStringLiteral("C_DATE"))), QStringLiteral("15.03.2005"));
    EXPECT_FALSE(rs.isNull(QStringLiteral("S_DATE")));
    EXPECT_FALSE(rs.next());
}

TEST_F(DataModuleTest, LogEntriesAreDiscardedWithARollback) {
    dm.WriteLog(1, QStringLiteral("RGS_CARD"), QStringLiteral("x"));
    dm.rollback();
    // WriteLog writes into the shared transaction, so a rollback drops its row along with the
    // other work.
    EXPECT_EQ(fb::scalar(dm.Transaction(), QStringLiteral("select count(*) from INF_LOG")).toInt(), 0);
    dm.WriteLog(1, QStringLiteral("RGS_CARD"), QStringLiteral("a"));
    dm.WriteLog(2, QStringLiteral("RGS_CARD"), QStringLiteral("b"));
    dm.commit();
    fb::Statement st(dm.Transaction(), QStringLiteral("select T_ID from INF_LOG order by LOG_ID"));
    fb::ResultSet rs = st.open();
    ASSERT_TRUE(rs.next());
    EXPECT_EQ(rs.integer(0), 1);
    ASSERT_TRUE(rs.next());
    EXPECT_EQ(rs.integer(0), 2);
}

TEST_F(DataModuleTest, DisconnectCommitsPendingWork) {
    fb::execute(dm.Transaction(), QStringLiteral("update NOM set COUNTER = 99 where N = 1"));
    const QString db = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
    dm.disconnect();
    TDataModule1 other;
    // A second module reopens the same file by its path. Its sight of 99 shows that disconnect
    // committed the update.
    other.connect({test::testDir() + QStringLiteral("/") + db + QStringLiteral(".fdb"), QStringLiteral("SYSDBA"), {}});
    EXPECT_EQ(other.NomText(QStringLiteral("COUNTER"), 1), QStringLiteral("99"));
}

TEST_F(DataModuleTest, AccountsKeepOnlySaltedHashes) {
    auto& tx = dm.Transaction();
    const int id = addAccount(tx, {0, QStringLiteral("Иван Петров"), QStringLiteral("ivan"), QStringLiteral("USER3")},
                              QStringLiteral("тайна"));
    EXPECT_GT(id, 0);
    const QString stored =
        fb::scalar(tx, QStringLiteral("select PASS_HASH from USERS where LOGIN = 'ivan'")).toString();
    EXPECT_FALSE(stored.contains(QStringLiteral("тайна")));
    // PASS_HASH holds an argon2 string and never the password itself.
    EXPECT_TRUE(stored.startsWith(QStringLiteral("$argon2")));
    EXPECT_FALSE(checkLogin(tx, QStringLiteral("ivan"), QStringLiteral("грешна")));
    auto ok = checkLogin(tx, QStringLiteral("ivan"), QStringLiteral("тайна"));
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->name, QStringLiteral("Иван Петров"));
    EXPECT_EQ(ok->role, QStringLiteral("USER3"));
    EXPECT_TRUE(setAccountPassword(tx, QStringLiteral("ivan"), QStringLiteral("нова")));
    EXPECT_TRUE(checkLogin(tx, QStringLiteral("ivan"), QStringLiteral("нова")));
    EXPECT_FALSE(setAccountPassword(tx, QStringLiteral("nobody"), QStringLiteral("x")));
    // A second account with the login "ivan" is refused with fb::Error.
    EXPECT_THROW(addAccount(tx, {0, QStringLiteral("Друг"), QStringLiteral("ivan"), QStringLiteral("USER1")},
                            QStringLiteral("x")),
                 fb::Error);
}

TEST(FieldCheck, RefusesUnencodableAndOverlongTexts) {
    // An empty result means that the text is accepted. Cyrillic and typographic quotes fit the
    // column.
    EXPECT_TRUE(checkColumnText(QStringLiteral("Адрес"), QStringLiteral("ул. „Витоша“ №1"), QStringLiteral("RGS_CARD"),
                                QStringLiteral("ADRESS"))
                    .isEmpty());
    const QString emoji = checkFieldText(QStringLiteral("Име"), QStringLiteral("Иван 😀"), 100);
    EXPECT_TRUE(emoji.contains(QStringLiteral("Име")) && emoji.contains(QStringLiteral("😀")));
    const QString longText =
        checkColumnText(QStringLiteral("ЕГН"), QStringLiteral("12345678901"), QStringLiteral("RGS_PERSON"), QStringLiteral("EGN"));
    // Eleven digits overrun the 10 characters of EGN, and the message names the field and the
    // limit.
    EXPECT_TRUE(longText.contains(QStringLiteral("ЕГН")) && longText.contains(QStringLiteral("10")));
}
