// A register filled with demo families: its holders and spouses are adults,
// and no two people share a personal number.
#include "tools/demo/DemoRegister.h"

#include "data/DataModule.h"
#include "ident/PersonalNumber.h"
#include "platform/DateTime.h"
#include "support/TestSupport.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace pelvor;

TEST(DemoRegister, HoldersAndSpousesAreAdultsAndNoTwoPeopleShareANumber) {
    TDataModule1 dm;
    dm.connect(test::freshRegister(QStringLiteral("demo-register")));
    auto& tx = dm.Transaction();
    // Twice with one seed, as `pelvor-admin demo` run twice with one N makes them.
    ASSERT_EQ(demo::insertFamilies(tx, 2000, 20053026u), 2000);
    ASSERT_EQ(demo::insertFamilies(tx, 2000, 20053026u), 2000);

    QStringList shared;
    {
        fb::Statement st(tx, QStringLiteral("select EGN, count(*) from RGS_PERSON where EGN <> ? group by EGN "
                                            "having count(*) > 1"));
        fb::ResultSet rs = st.open({fb::val(kExpectedChildNumber)});
        while (rs.next())
            shared << QStringLiteral("%1 (%2 times)").arg(rs.text(0)).arg(rs.integer(1));
    }
    EXPECT_EQ(shared.size(), 0) << shared.mid(0, 10).join(QStringLiteral(", ")).toStdString();

    // Adult on the registration date: 18 or older by the personal number's
    // rule, a birthday counting from its 00:00.
    int spouses = 0, mistyped = 0;
    QStringList minors;
    fb::Statement st(tx, QStringLiteral("select P.PERSON_TYPE, P.EGN, C.REGDATE, C.REG_NUM from RGS_PERSON P join "
                                        "RGS_CARD C on C.CARD_ID = P.CARD_ID where P.PERSON_TYPE in (0, 1, 2)"));
    fb::ResultSet rs = st.open();
    while (rs.next()) {
        const int type = int(rs.integer(0));
        const TDateTime adult = PersonalNumberDate(rs.text(1), 18);
        spouses += type != 0;
        if (adult == 0) { // only a holder carries the odd mistyped number
            EXPECT_EQ(type, 0) << rs.text(1).toStdString();
            ++mistyped;
        } else if (adult > toTDateTime(rs.dateTime(2))) {
            minors << QStringLiteral("card %1: %2").arg(rs.integer(3)).arg(rs.text(1));
        }
    }
    EXPECT_GT(spouses, 1500);
    EXPECT_LT(mistyped, 60);
    EXPECT_EQ(minors.size(), 0) << minors.mid(0, 10).join(QStringLiteral(", ")).toStdString();
}
