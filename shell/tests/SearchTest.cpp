/*
 * Checks the SQL filter fragment and the caption that BuildSearch makes from a SearchCriteria. The
 * cases cover several criteria together, each criterion alone, and quotes in a name, followed by
 * the role and permission table for the rights functions.
 */
#include "shell/Rights.h"
#include "shell/Search.h"

#include <gtest/gtest.h>

using namespace pelvor;

// A name is searched both upper-cased and as typed, joined by or, while the caption shows it
// upper-cased; dates go into the filter as dd.MM.yyyy text.
TEST(Search, FragmentsAndCaptionFollowTheCheckedCriteria) {
    SearchCriteria c;
    c.byName = true;
    c.name = QStringLiteral("иван");
    c.byChildren = true;
    c.childrenFrom = QStringLiteral("2");
    c.childrenTo = QStringLiteral("4");
    c.byRegDate = true;
    c.regDateFrom = QDate(2005, 10, 26);
    c.regDateTo = QDate(2006, 1, 5);
    const SearchResult r = BuildSearch(c);
    EXPECT_EQ(r.caption, QStringLiteral("Търсене:ИВАН,деца oт 2,деца до 4,по дата"));
    EXPECT_EQ(r.filter, QStringLiteral("and( P.NAME LIKE '%ИВАН%' or P.NAME LIKE '%иван%')and C.KIDS >= 2and C.KIDS <= 4"
                                       "and ((C.REGDATE >= '26.10.2005')and (C.REGDATE <= '05.01.2006'))"));
    EXPECT_TRUE(r.anyCriterion);
}

TEST(Search, SingleCriteriaTable) {
    struct Case {
        SearchCriteria c;
        const char* filter;
        const char* caption;
    };
    SearchCriteria reg;
    reg.byRegNum = true;
    reg.regNum = QStringLiteral("1234");
    SearchCriteria egn;
    egn.byEgn = true;
    egn.egn = QStringLiteral("750102");
    SearchCriteria from;
    from.byChildren = true;
    from.childrenFrom = QStringLiteral("2");
    SearchCriteria group;
    group.byGroup = true;
    group.groupCode = 3;
    // Longer than 30 characters, so the caption keeps only its first 30: "3. Група с дълго име,
    // което на".
    group.groupText = QStringLiteral("3. Група с дълго име, което надхвърля тридесет знака");
    SearchCriteria status;
    status.byStatus = true;
    status.statusCode = -1;
    status.statusText = QStringLiteral("вписан в картотеката");
    // Both bounds fall on the same day. The filter takes cards whose last declaration date is on
    // or before the first bound, on or after the second, or NULL.
    SearchCriteria decl;
    decl.byNoDeclaration = true;
    decl.declFrom = QDate(2005, 10, 26);
    decl.declTo = QDate(2005, 10, 26);
    // A negative registration number is passed over: the filter keeps only the person-type
    // condition, and the caption has no colon.
    SearchCriteria skipped;
    skipped.byRegNum = true;
    skipped.regNum = QStringLiteral("-5");
    // Of these cases, only the EGN search leaves out the P.PERSON_TYPE = 0 condition.
    const Case cases[] = {
        {reg, "and P.PERSON_TYPE = 0 and C.REG_NUM = 1234", "Търсене:1234"},
        {egn, "and P.EGN LIKE '%750102%'", "Търсене:750102"},
        {from, "and P.PERSON_TYPE = 0 and C.KIDS >= 2", "Търсене:деца oт 2"},
        {group, "and P.PERSON_TYPE = 0 and C.GRUPA = 3", "Търсене:3. Група с дълго име, което на"},
        {status, "and P.PERSON_TYPE = 0 and C.STATUS = -1", "Търсене:вписан в картотеката"},
        {decl,
         "and P.PERSON_TYPE = 0 and(( C.LASTDEK_DATE <= '26.10.2005')or (C.LASTDEK_DATE >= '26.10.2005') or "
         "(C.LASTDEK_DATE is NULL) )",
         "Търсене:Картони без подадена декларация"},
        {skipped, "and P.PERSON_TYPE = 0 ", "Търсене"},
    };
    for (const Case& k : cases) {
        const SearchResult r = BuildSearch(k.c);
        EXPECT_EQ(r.filter, QString::fromUtf8(k.filter));
        EXPECT_EQ(r.caption, QString::fromUtf8(k.caption));
    }
}

// A single quote is doubled in both the upper-case and the as-typed form, so it stays inside the
// SQL literal.
TEST(Search, QuotesInValuesStayInsideTheLiteral) {
    SearchCriteria c;
    c.byName = true;
    c.name = QStringLiteral("O'Нийл");
    EXPECT_EQ(BuildSearch(c).filter,
              QStringLiteral("and( P.NAME LIKE '%O''НИЙЛ%' or P.NAME LIKE '%O''Нийл%')"));
}

// Any role other than the exact names listed maps to 0, which still allows every command except
// the settings fields.
TEST(Rights, RolesAndCommands) {
    const std::pair<const char*, int> roles[] = {{"USER1", 1}, {"USER2", 2}, {"USER3", 3}, {"USER4", 4},
                                                 {"USER6", 6}, {"USER5", 0}, {"", 0},      {"user1", 0},
                                                 {"USER1 ", 0}};
    for (auto [role, level] : roles)
        EXPECT_EQ(RightsLevelFromRole(QString::fromLatin1(role)), level) << role;
    // level: edit cards, register, rank, compare names, settings fields
    const std::tuple<int, bool, bool, bool, bool, bool> table[] = {
        {0, true, true, true, true, false}, {1, true, true, true, true, true},
        {2, true, true, true, true, false}, {3, false, true, true, false, false},
        {4, false, true, false, false, false}, {6, false, false, false, false, false},
    };
    for (auto [level, edit, reg, rank, names, settings] : table) {
        EXPECT_EQ(CanEditCards(level), edit) << level;
        EXPECT_EQ(CanRegisterCards(level), reg) << level;
        EXPECT_EQ(CanRank(level), rank) << level;
        EXPECT_EQ(CanCompareNames(level), names) << level;
        EXPECT_EQ(CanCorrectNumbers(level), names) << level;
        EXPECT_EQ(CanEditRegisterSettings(level), settings) << level;
    }
}
