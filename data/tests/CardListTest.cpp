/*
 * Tests the card list query and model on freshly created registers. Rows are inserted through the
 * data module's transaction and never committed, and each list is opened in that same transaction,
 * so it sees them. The tests cover the NOM lookups joined to each row, ordering, member counts,
 * the preset views, the model's position column and invalid-number view, and the ranking's
 * tie-breaking.
 */
#include "data/CardList.h"
#include "data/CardListModel.h"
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
    // Binds in order REG_NUM, ADRESS, GROUP1, GRUPA, STATUS, SYS_NOTES. Card 20 is GROUP1 4, GRUPA
    // 3, state 1; card 10 has state 42, for which NOM has no row.
    card.execute({fb::val(20), fb::val("ул. Втора"), fb::val(4), fb::val(3), fb::val(1), fb::val("следа")});
    card.execute({fb::val(10), fb::val("ул. Първа"), fb::val(1), fb::val(0), fb::val(42), fb::null()});
    person.execute({fb::val(20), fb::val("ИВАН ИВАНОВ"), fb::val("7501020018"), fb::val(0)});
    person.execute({fb::val(20), fb::val("МАРИЯ ИВАНОВА"), fb::val("7501020050"), fb::val(2)});
    person.execute({fb::val(20), fb::val("ДЕТЕ"), fb::val("0000000000"), fb::val(5)});
    person.execute({fb::val(10), fb::val("ПЕТЪР"), fb::val("0041010002"), fb::val(0)});

    // The four persons give one row per card, and N counts members: 3 for card 20, 1 for card 10.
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
    // GROUP2 is 0 for both cards, and "0. Без подгрупа" has 15 characters. NOM.GROUP2 is char(50),
    // so a size of 15 shows the padding is gone.
    EXPECT_EQ(q.value(1, QStringLiteral("group_2")).toString().size(), 15);
    EXPECT_EQ(q.value(1, QStringLiteral("SYS_NOTES")).toString(), QStringLiteral("следа"));
    EXPECT_EQ(q.findRegNum(20), 1);
    EXPECT_EQ(q.findRegNum(99), -1);

    // With a filter on the holder and card 20, one row remains. The assembled text has exactly two
    // line breaks.
    q.filterLine = QStringLiteral("and P.PERSON_TYPE = 0 and C.REG_NUM = 20");
    q.open(tx);
    EXPECT_EQ(q.rowCount(), 1);
    EXPECT_EQ(q.sqlText().count(QLatin1Char('\n')), 2);
}

TEST(CardList, PresetsListTheirCards) {
    TDataModule1 dm;
    dm.connect(test::freshRegister(QStringLiteral("cardlist-presets")));
    auto& tx = dm.Transaction();
    fb::Statement card(tx, QStringLiteral("insert into RGS_CARD (REG_NUM, REGDATE, ADRESS, GROUP1, GROUP2, GRUPA, "
                                          "ADD_USER, STATUS, POINTS) values (?, '15.03.2005', 'ул. Първа', 1, 0, ?, "
                                          "'Default', ?, ?)"));
    fb::Statement person(tx, QStringLiteral("insert into RGS_PERSON (CARD_ID, NAME, EGN, PERSON_TYPE) "
                                            "values ((select CARD_ID from RGS_CARD where REG_NUM = ?), ?, "
                                            "'0000000000', ?)"));
    // registration number, group, state, points
    const int cards[][4] = {{40, 2, 1, 10}, {10, 0, 1, 30}, {30, 3, 1, 50}, {20, 1, 0, 20}, {50, 1, 2, 40}};
    for (const auto& c : cards) {
        card.execute({fb::val(c[0]), fb::val(c[1]), fb::val(c[2]), fb::val(c[3])});
        person.execute({fb::val(c[0]), fb::val("ТИТУЛЯР"), fb::val(0)});
        person.execute({fb::val(c[0]), fb::val("СЪПРУГА"), fb::val(2)});
    }

    CardListQuery start, all, ranking, failed;
    start.showStartList();
    all.showAllCards();
    ranking.showRanking(QStringLiteral("order by POINTS desc"));
    failed.filterLine = CardListQuery::kFailedSearchFilter;
    // The ranking keeps cards 40 and 30 of the state-1 cards and drops card 10 (group 0).
    // Descending points then order them 30 (50 points) before 40 (10 points). Only card 20 has
    // state 0.
    const std::pair<CardListQuery*, QList<int>> views[] = {
        {&start, {10, 20, 30, 40, 50}},
        {&all, {10, 20, 30, 40, 50}},
        {&ranking, {30, 40}}, // state 1 with a group, by points
        {&failed, {20}},
    };
    for (const auto& [query, regNums] : views) {
        query->open(tx);
        QList<int> shown;
        for (int r = 0; r < query->rowCount(); ++r)
            shown << query->value(r, QStringLiteral("REG_NUM")).toInt();
        // The SQL text is printed only when the check fails.
        EXPECT_EQ(shown, regNums) << qPrintable(query->sqlText());
    }
}

// Column 0 shows the position in the current view. In the full list, card 30 is third and shows 3.
TEST(CardListModel, PositionsAndTheInvalidNumbersView) {
    TDataModule1 dm;
    dm.connect(test::freshRegister(QStringLiteral("cardlist-model")));
    auto& tx = dm.Transaction();
    // 30 February and a wrong check digit are invalid.
    const std::pair<int, const char*> holders[] = {
        {10, "7501020018"}, {20, "7502300010"}, {30, "0041010002"}, {40, "7501020017"}};
    for (auto [regNum, egn] : holders)
        test::addPerson(tx, test::addCard(tx, regNum, {{QStringLiteral("STATUS"), 1}}), 0, QStringLiteral("ТИТУЛЯР"),
                        QString::fromLatin1(egn));

    CardListModel model;
    model.open(tx);
    ASSERT_EQ(model.rowCount(), 4);
    ASSERT_EQ(model.columnCount(), int(CardListModel::columns().size()));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Рег.номер"));
    EXPECT_EQ(model.data(model.index(2, 1), Qt::DisplayRole).toInt(), 30);
    EXPECT_EQ(model.data(model.index(2, 0), Qt::DisplayRole).toInt(), 3); // the position, not CARD_ID

    // The view keeps cards 20 and 40. Card 40 moves to row 1 with position 2, and rowOfRegNum
    // counts within the view, so card 30 gives -1.
    model.setInvalidFilter(true);
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.field(0, QStringLiteral("REG_NUM")).toInt(), 20);
    EXPECT_EQ(model.data(model.index(1, 1), Qt::DisplayRole).toInt(), 40);
    EXPECT_EQ(model.data(model.index(1, 0), Qt::DisplayRole).toInt(), 2);
    EXPECT_EQ(model.rowOfRegNum(40), 1);
    EXPECT_EQ(model.rowOfRegNum(30), -1);

    // Reopening keeps the invalid view. Clearing it restores four rows, with card 40 back at row
    // 3.
    model.open(tx); // the view stays on across a reopening
    EXPECT_EQ(model.rowCount(), 2);
    model.setInvalidFilter(false);
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.rowOfRegNum(40), 3);
    model.close();
    EXPECT_EQ(model.rowCount(), 0);
}

// Families equal in every earlier criterion: the mark (-1 for yes) sorted
// descending puts the family without it first.
TEST(CardList, RankingPutsTheUnmarkedFamilyFirstOnATie) {
    TDataModule1 dm;
    dm.connect(test::freshRegister(QStringLiteral("cardlist-tie")));
    auto& tx = dm.Transaction();
    const struct {
        int regNum;
        int onlyParent;
        int points;
    } cards[] = {{1, -1, 10}, {2, 0, 10}, {3, -1, 12}, {4, 0, 8}};
    for (const auto& c : cards) {
        const int id = test::addCard(tx, c.regNum,
                                     {{QStringLiteral("STATUS"), 1}, {QStringLiteral("GRUPA"), 2},
                                      {QStringLiteral("POINTS"), c.points}, {QStringLiteral("KIDS"), 2},
                                      {QStringLiteral("ONLY_PARENT"), c.onlyParent},
                                      {QStringLiteral("REGDATE"), QDate(2005, 3, 15)}});
        test::addPerson(tx, id, 0, QStringLiteral("ТИТУЛЯР"), QStringLiteral("0000000000"));
    }
    CardListQuery ranking;
    // All four cards share group 2 and the same date and children. Card 3 leads on 12 points.
    // Cards 2 and 1 tie on 10, and ONLY_PARENT descending ranks 0 above -1, so card 2 comes before
    // card 1. Card 4, on 8 points, is last.
    ranking.showRanking(QStringLiteral("order by GRUPA,POINTS DESC,REGDATE,KIDS DESC,ONLY_PARENT DESC,N_INVALIDS DESC,"
                                       "YOUNG_FAMILY DESC,HARD_LIFE DESC,KIDS_AGE DESC"));
    ranking.open(tx);
    QList<int> shown;
    for (int r = 0; r < ranking.rowCount(); ++r)
        shown << ranking.value(r, QStringLiteral("REG_NUM")).toInt();
    EXPECT_EQ(shown, (QList<int>{3, 2, 1, 4}));
}
