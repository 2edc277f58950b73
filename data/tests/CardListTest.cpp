#include "data/CardList.h"
#include "data/DataModule.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace pelvor;

TEST(CardList, RowsCarryLookupsAndMemberCounts) {
    TDataModule1 dm;
    dm.connect(test::freshRegister(QStringLiteral("cardlist")));
    auto& tx = dm.Transaction();
    fb::Statement card(tx, QStringLiteral("insert into RGS_CARD (REG_NUM, REGDATE, ADRESS, GROUP1, GROUP2, GRUPA, "
                                          "ADD_USER, STATUS, SYS_NOTES) values (?, '15.03.2005', ?, ?, 0, ?, "
                                          "'Default', ?, ?)"));
    fb::Statement person(tx, QStringLiteral("insert into RGS_PERSON (CARD_ID, NAME, EGN, PERSON_TYPE) "
                                            "values ((select CARD_ID from RGS_CARD where REG_NUM = ?), ?, ?, ?)"));
    card.execute({fb::val(20), fb::val("ул. Втора"), fb::val(4), fb::val(3), fb::val(1), fb::val("следа")});
    card.execute({fb::val(10), fb::val("ул. Първа"), fb::val(1), fb::val(0), fb::val(42), fb::null()});
    person.execute({fb::val(20), fb::val("ИВАН ИВАНОВ"), fb::val("7501020018"), fb::val(0)});
    person.execute({fb::val(20), fb::val("МАРИЯ ИВАНОВА"), fb::val("7501020050"), fb::val(2)});
    person.execute({fb::val(20), fb::val("ДЕТЕ"), fb::val("0000000000"), fb::val(5)});
    person.execute({fb::val(10), fb::val("ПЕТЪР"), fb::val("0041010002"), fb::val(0)});

    CardListQuery q;
    q.open(tx);
    ASSERT_EQ(q.rowCount(), 2);
    EXPECT_EQ(q.value(0, QStringLiteral("REG_NUM")).toInt(), 10); // ordered by registration number
    EXPECT_EQ(q.value(0, QStringLiteral("NAME")).toString(), QStringLiteral("ПЕТЪР"));
    EXPECT_EQ(q.value(0, QStringLiteral("N")).toInt(), 1);
    EXPECT_FALSE(q.value(0, QStringLiteral("Stat")).isValid()); // no NOM row 42
    EXPECT_EQ(q.value(1, QStringLiteral("N")).toInt(), 3);
    EXPECT_EQ(q.value(1, QStringLiteral("Stat")).toString(), QStringLiteral("вписан в картотеката"));
    EXPECT_TRUE(q.value(1, QStringLiteral("grupa1")).toString().startsWith(QStringLiteral("3.")));
    EXPECT_EQ(q.value(1, QStringLiteral("grupa11")).toString(), QStringLiteral("3"));
    EXPECT_EQ(q.value(1, QStringLiteral("GrupaNum")).toString(), QStringLiteral("3"));
    EXPECT_TRUE(q.value(1, QStringLiteral("Grup1")).toString().startsWith(QStringLiteral("4.")));
    EXPECT_EQ(q.value(1, QStringLiteral("group_2")).toString().size(), 15);
    EXPECT_EQ(q.value(1, QStringLiteral("SYS_NOTES")).toString(), QStringLiteral("следа"));
    EXPECT_EQ(q.findRegNum(20), 1);
    EXPECT_EQ(q.findRegNum(99), -1);

    q.filterLine = QStringLiteral("and P.PERSON_TYPE = 0 and C.REG_NUM = 20");
    q.open(tx);
    EXPECT_EQ(q.rowCount(), 1);
    EXPECT_EQ(q.sqlText().count(QLatin1Char('\n')), 2);
}
