/*
 * Tests BuildSearch, which turns a SearchCriteria into a SQL filter fragment and a caption. Some
 * tests compare the generated text exactly; others run the filter through CardListQuery against a
 * fresh register. The text tests pin the spacing, quoting and truncation of each criterion. The
 * database tests check that a name is found whatever the letter case, and that typed quotes,
 * wildcards and backslashes match only themselves. The filter reaches the query through filterLine
 * before open, so one query object is reopened for each search.
 */
#include "data/Search.h"

#include "data/CardList.h"
#include "data/DataModule.h"
#include "support/BadInput.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <set>

using namespace pelvor;

TEST(Search, FragmentsAndCaptionFollowTheCheckedCriteria) {
    // Only criteria whose by-flag is set contribute. Their fragments appear in the order name,
    // children, registration date.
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
    // The caption shows the name upper-cased and the children bounds. The date criterion appears
    // as a fixed label without its dates.
    EXPECT_EQ(r.caption, QStringLiteral("Търсене:ИВАН,деца oт 2,деца до 4,по дата"));
    // The name is matched three ways: the upper-cased text, the text as typed, and UPPER of the
    // column against the upper-cased text. Fragments are joined with no separating blank (for
    // example "2and"), and dates are written as dd.MM.yyyy; the expected string keeps both
    // exactly.
    EXPECT_EQ(r.filter, QStringLiteral("and( P.NAME LIKE '%ИВАН%' or P.NAME LIKE '%иван%' or UPPER(P.NAME) LIKE "
                                       "'%ИВАН%')and C.KIDS >= 2and C.KIDS <= 4"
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
    // The group text is longer than thirty characters. The caption keeps only its first thirty,
    // ending at "на".
    group.groupText = QStringLiteral("3. Група с дълго име, което надхвърля тридесет знака");
    SearchCriteria status;
    status.byStatus = true;
    // A negative status code goes into the filter unchanged.
    status.statusCode = -1;
    status.statusText = QStringLiteral("вписан в картотеката");
    SearchCriteria decl;
    decl.byNoDeclaration = true;
    decl.declFrom = QDate(2005, 10, 26);
    // With equal from and to dates, the no-declaration filter is an OR of both bounds and a NULL
    // test. Its caption is a fixed text rather than the dates.
    decl.declTo = QDate(2005, 10, 26);
    SearchCriteria skipped;
    skipped.byRegNum = true;
    // A negative registration number is dropped: only the person-type fragment, with its trailing
    // blank, remains, and the caption is the bare word.
    skipped.regNum = QStringLiteral("-5");
    // Every criterion except the personal number adds the restriction P.PERSON_TYPE = 0.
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

TEST(Search, QuotesInValuesStayInsideTheLiteral) {
    struct Case {
        bool byName;
        const char* typed;
        const char* filter;
    };
    // Each single quote is doubled in all three name variants, so two typed quotes become four. An
    // empty name still yields the clause, with '%%'. The last case shows typed SQL ending up
    // inside the EGN literal.
    const Case cases[] = {
        {true, "O'Нийл", "and( P.NAME LIKE '%O''НИЙЛ%' or P.NAME LIKE '%O''Нийл%' or UPPER(P.NAME) LIKE '%O''НИЙЛ%')"},
        {true, "''", "and( P.NAME LIKE '%''''%' or P.NAME LIKE '%''''%' or UPPER(P.NAME) LIKE '%''''%')"},
        {true, "", "and( P.NAME LIKE '%%' or P.NAME LIKE '%%' or UPPER(P.NAME) LIKE '%%')"},
        {false, "75'01", "and P.EGN LIKE '%75''01%'"},
        {false, "' or 1=1 --", "and P.EGN LIKE '%'' or 1=1 --%'"},
    };
    for (const Case& k : cases) {
        SearchCriteria c;
        if (k.byName) {
            c.byName = true;
            c.name = QString::fromUtf8(k.typed);
        } else {
            c.byEgn = true;
            c.egn = QString::fromUtf8(k.typed);
        }
        EXPECT_EQ(BuildSearch(c).filter, QString::fromUtf8(k.filter)) << k.typed;
    }
}

// Names in the register as the demo data stores them (capitals) and as clerks
// type them (title case, lower case), searched in each of these cases.
TEST(Search, ANameTypedInAnyCaseFindsItStoredInAnyCase) {
    TDataModule1 dm;
    dm.connect(test::freshRegister(QStringLiteral("search-case")));
    auto& tx = dm.Transaction();
    // Every letter of the alphabet, so that the client's upper case and the
    // register's UPPER() are seen to agree on each.
    const QString alphabet = QStringLiteral("абвгдежзийклмнопрстуфхцчшщъьюя");
    // Holders 1 to 3 hold the same name in three cases. Holder 4 contains the first search word
    // only inside its surname. Holders 5 and 6 carry the whole alphabet in lower and upper case.
    const std::pair<int, QString> holders[] = {
        {1, QStringLiteral("ИВАН ПЕТРОВ ГЕОРГИЕВ")}, {2, QStringLiteral("Иван Петров Георгиев")},
        {3, QStringLiteral("иван петров георгиев")}, {4, QStringLiteral("Стоян Иванов")},
        {5, QStringLiteral("Ян ") + alphabet},       {6, QStringLiteral("ЯН ") + alphabet.toUpper()},
    };
    // Every holder gets its own card and one person of type 0, the type the name filter restricts
    // to. All share one personal number.
    for (const auto& [regNum, name] : holders)
        test::addPerson(tx, test::addCard(tx, regNum), 0, name, QStringLiteral("0000000000"));

    // A mixed-case search must find all three spellings. The last search extends holder 4's first
    // word, so it must match nothing.
    const std::pair<QString, std::set<int>> searches[] = {
        {QStringLiteral("ИВАН ПЕТРОВ"), {1, 2, 3}},
        {QStringLiteral("Иван Петров"), {1, 2, 3}},
        {QStringLiteral("иван петров"), {1, 2, 3}},
        {QStringLiteral("иВАН пЕТРОВ"), {1, 2, 3}},
        {QStringLiteral("иван"), {1, 2, 3, 4}},
        {QStringLiteral("петров георгиев"), {1, 2, 3}},
        {alphabet, {5, 6}},
        {alphabet.toUpper(), {5, 6}},
        {QStringLiteral("стоянка"), {}},
    };
    // One query object is reused: filterLine is replaced before each open.
    CardListQuery list;
    for (const auto& [typed, found] : searches) {
        SearchCriteria c;
        c.byName = true;
        c.name = typed;
        list.filterLine = BuildSearch(c).filter;
        list.open(tx);
        std::set<int> regNums;
        for (int row = 0; row < list.rowCount(); ++row)
            regNums.insert(list.value(row, QStringLiteral("REG_NUM")).toInt());
        EXPECT_EQ(regNums, found) << typed.toStdString();
    }
}

// What a clerk types is looked for as it is: quotes, "%", "_" and "\" match
// themselves, and no text makes the query fail but one the register cannot
// hold. A name column holds its value padded with blanks to its width.
TEST(Search, TypedTextIsFoundLiterally) {
    TDataModule1 dm;
    dm.connect(test::freshRegister(QStringLiteral("search-literal")));
    auto& tx = dm.Transaction();
    // Each name next to one a wildcard would also find.
    const std::tuple<int, QString, QString> holders[] = {
        {1, QStringLiteral("O'BRIEN"), QStringLiteral("7501020018")},
        {2, QStringLiteral("A\"B"), QStringLiteral("1000000000")},
        {3, QStringLiteral("X; DROP TABLE CARDS --"), QStringLiteral("1001000000")},
        {4, QStringLiteral("100% ИВАН"), QStringLiteral("0041010002")},
        {5, QStringLiteral("100 ИВАН"), QStringLiteral("1002000000")},
        {6, QStringLiteral("A_B"), QStringLiteral("1003000000")},
        {7, QStringLiteral("AXB"), QStringLiteral("1004000000")},
        {8, QStringLiteral("BACK\\SLASH"), QStringLiteral("1005000000")},
        {9, QStringLiteral("BACKSLASH"), QStringLiteral("1006000000")},
    };
    // Each holder becomes one card with one person of type 0.
    for (const auto& [regNum, name, egn] : holders)
        test::addPerson(tx, test::addCard(tx, regNum), 0, name, egn);

    CardListQuery list;
    // Rebuilds the filter, reopens the shared query and returns the registration numbers of the
    // rows found.
    const auto found = [&](const SearchCriteria& c) {
        list.filterLine = BuildSearch(c).filter;
        list.open(tx);
        std::set<int> regNums;
        for (int row = 0; row < list.rowCount(); ++row)
            regNums.insert(list.value(row, QStringLiteral("REG_NUM")).toInt());
        return regNums;
    };
    // The support list of awkward inputs is extended with eight literal extras. They cover each
    // wildcard and the backslash alone and combined, plus single and doubled quotes.
    std::vector<test::BadInput> inputs = test::badInputs(100);
    for (const char* extra : {"100%", "A_B", "%", "_", "\\", "\\%", "'", "''"})
        inputs.push_back({test::Bad::Percent, extra, QString::fromUtf8(extra)});
    for (const test::BadInput& in : inputs) {
        std::set<int> byName, byEgn;
        // The expected sets are computed in the client. For example, "%" must find only holder 4
        // by name and "_" only holder 6, where a wildcard reading would find every holder.
        for (const auto& [regNum, name, egn] : holders) {
            // The name is padded with blanks to 100 characters, the NAME column's width, and
            // compared ignoring case. Because of the padding, an input that ends in blanks still
            // finds the short names. The personal number is compared exactly.
            if (name.leftJustified(100).toUpper().contains(in.text.toUpper()))
                byName.insert(regNum);
            if (egn.contains(in.text))
                byEgn.insert(regNum);
        }
        SearchCriteria name;
        name.byName = true;
        name.name = in.text;
        SearchCriteria egn;
        egn.byEgn = true;
        egn.egn = in.text;
        // Text the register cannot encode must raise fb::Error for both the name and the number
        // search, and must never return rows.
        if (in.kind == test::Bad::Unencodable) {
            // Refused before the server sees it, naming the character.
            for (const SearchCriteria& c : {name, egn}) {
                try {
                    found(c);
                    // Reaching this line means the search ran instead of being refused.
                    ADD_FAILURE() << "searched for " << in.name;
                } catch (const fb::Error& e) {
                    // The message must contain the quoted text shown; it is printed when it does
                    // not.
                    EXPECT_TRUE(e.message().contains(QStringLiteral("„Ω“"))) << e.message().toStdString();
                }
            }
            continue;
        }
        // For every other input, both searches must return exactly the sets computed above.
        EXPECT_EQ(found(name), byName) << "name: " << in.name;
        EXPECT_EQ(found(egn), byEgn) << "personal number: " << in.name;
    }
}
