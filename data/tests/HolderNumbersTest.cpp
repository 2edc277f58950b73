// A member's personal number read and corrected against a fresh register.
#include "data/DataModule.h"
#include "data/HolderNumbers.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace pelvor;

namespace {

class HolderNumbersTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets its own register, named after the test, and params is kept so that a
        // second module can open the same one.
        params = test::freshRegister(
            QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        dm.connect(params);
        auto& tx = dm.Transaction();
        const int card = test::addCard(tx, 1);
        // Both members sit on the same card, numbered 1 and 2, so that a change to one can be
        // checked against the other.
        holder = test::addPerson(tx, card, 1, QStringLiteral("Иван Петров"), QStringLiteral("7501020017"));
        spouse = test::addPerson(tx, card, 2, QStringLiteral("Мария Петрова"), QStringLiteral("7501020050"));
        dm.commit();
    }
    fb::ConnectParams params;
    TDataModule1 dm;
    int holder = 0;
    int spouse = 0;
};

} // namespace

TEST_F(HolderNumbersTest, StoredNumberIsCommittedAndOnlyForThatMember) {
    EXPECT_EQ(StoredPersonNumber(dm, holder), QStringLiteral("7501020017"));
    // An id that holds no member gives an empty string.
    EXPECT_EQ(StoredPersonNumber(dm, 999999), QString());

    StorePersonNumber(dm, holder, QStringLiteral("7501020018"));
    EXPECT_EQ(StoredPersonNumber(dm, holder), QStringLiteral("7501020018"));
    // Only the holder's row changes; the spouse keeps the number she had.
    EXPECT_EQ(StoredPersonNumber(dm, spouse), QStringLiteral("7501020050"));

    // Another workstation sees it at once.
    TDataModule1 other;
    other.connect(params);
    // A new connection reads the new number, so StorePersonNumber committed it.
    EXPECT_EQ(StoredPersonNumber(other, holder), QStringLiteral("7501020018"));
}

TEST_F(HolderNumbersTest, ANumberThatIsNotTenDigitsNeverReachesTheColumn) {
    // The texts are nine digits, eleven digits, a letter, a trailing blank, a leading blank and an
    // empty text. Each one must fail before the update, with a message that asks for 10 digits.
    for (const char* text : {"750102001", "75010200180", "750102001a", "750102001 ", " 750102001", ""}) {
        try {
            StorePersonNumber(dm, holder, QString::fromLatin1(text));
            ADD_FAILURE() << "stored '" << text << "'";
        } catch (const fb::Error& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("10 цифри"))) << e.message().toStdString();
        }
    }
    TDataModule1 other;
    other.connect(params);
    EXPECT_EQ(StoredPersonNumber(other, holder), QStringLiteral("7501020017"));
}

TEST_F(HolderNumbersTest, ServerRefusalKeepsTheNumberAndCarriesTheServersText) {
    auto& tx = dm.Transaction();
    fb::execute(tx, QStringLiteral("create exception E_NUMBER_LOCKED 'Номерът е заключен от архива'"));
    dm.commit();
    // The trigger refuses any change of EGN, so the update reaches the server and fails there.
    fb::execute(dm.Transaction(), QStringLiteral(R"(create trigger RGS_PERSON_BU for RGS_PERSON active before update as
begin
  if (new.EGN <> old.EGN) then exception E_NUMBER_LOCKED;
end)"));
    dm.commit();

    try {
        StorePersonNumber(dm, holder, QStringLiteral("7501020018"));
        FAIL() << "the trigger let the change through";
    } catch (const fb::Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("Номерът е заключен от архива"))) << e.message().toStdString();
    }
    EXPECT_EQ(StoredPersonNumber(dm, holder), QStringLiteral("7501020017"));
    // Committing after the refusal must not carry a half-made change to another connection.
    dm.commit();
    TDataModule1 other;
    other.connect(params);
    EXPECT_EQ(StoredPersonNumber(other, holder), QStringLiteral("7501020017"));
}
