/*
 * Tests for WriteWordDocument. Each test fills the fixture's ExportJob, writes it and checks the
 * layout that readDocx parses back from the file: the paragraphs before the table, the table's
 * rows, cell alignment and grid widths, the paragraphs after it, the page orientation and size,
 * and the font size. Job fields must be set before write is called, and write only works after
 * SetUp has made the folder and file name.
 */
#include "WriterTestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

#include <numeric>

using namespace pelvor;
using namespace pelvor::test;

namespace {

class DocxExport : public ::testing::Test {
protected:
    void SetUp() override {
        dir = freshFolder(QStringLiteral("docx"));
        job.fileName = dir + QStringLiteral("/картотека.docx");
    }
    // Wraps the rows in a ListSource for this call only and expects the Written status with an
    // empty message and a true flag. It then returns the document read back from the same file, so
    // a second call in one test overwrites the first file.
    DocxLayout write(std::vector<QStringList> rows) {
        ListSource source(std::move(rows));
        job.records = &source;
        EXPECT_EQ(WriteWordDocument(job), (ExportResult{ExportStatus::Written, QString(), true}));
        return readDocx(job.fileName);
    }

    QString dir;
    ExportJob job;
};

// The second column is the floating one, which the tests expect to be right-aligned.
const std::vector<ExportColumn> kColumns{{"Име", false}, {"Тежест(точки)", true}, {"Адрес", false}};
// The records carry quotes, markup characters, a tab, a line feed and an empty value, so the tests
// can check that each comes back unchanged.
const std::vector<QStringList> kFamilies{
    {"ИВАН ПЕТРОВ", "12,5", "гр. София, ул. \"Шипка\" № 5 <вх. А> & ет. 2"},
    {"МАРИЯ ЙОРДАНОВА", "7", "гр. Пловдив\tбул. Марица\nап. 3"},
    {"ЪГЛЕН", "", "гр. Русе"},
};

TEST_F(DocxExport, TitleTableAndFooterKeepTheirOrderAndFormatting) {
    job.columns = kColumns;
    job.title = {"Списък на картотеката - 01.02.2024", "Община Пелвор"};
    job.totals = QStringList{"Общо", "19,5", ""};
    job.footer = "Изготвил:\r\nподпис";
    job.orientation = PageOrientation::Landscape;
    job.fontSize = 14;
    const DocxLayout d = write(kFamilies);

    // Centred title lines, then three empty centred paragraphs.
    ASSERT_EQ(d.before.size(), 5u);
    EXPECT_EQ(d.before[0].text, "Списък на картотеката - 01.02.2024");
    EXPECT_EQ(d.before[1].text, "Община Пелвор");
    // Indices 0 and 1 are the title lines and 2 to 4 are the three empty paragraphs. All five are
    // centred.
    for (size_t i = 0; i < d.before.size(); ++i) {
        EXPECT_EQ(d.before[i].align, "center") << i;
        if (i >= 2) {
            EXPECT_TRUE(d.before[i].text.isEmpty()) << i;
        }
    }

    // One table: header, a row per record, totals; rows centred on the page.
    ASSERT_EQ(d.tables, 1);
    EXPECT_EQ(d.tableAlign, "center");
    ASSERT_EQ(d.rows.size(), 5u);
    EXPECT_EQ(d.rowTexts(0), QStringList({"Име", "Тежест(точки)", "Адрес"}));
    for (size_t r = 1; r <= 3; ++r)
        EXPECT_EQ(d.rowTexts(r), kFamilies[r - 1]) << r; // escaped markup, tab and line break come back
    EXPECT_EQ(d.rowTexts(4), QStringList({"Общо", "19,5", ""}));
    // The floating-point column is right-aligned in every row, the header included.
    for (size_t r = 0; r < d.rows.size(); ++r) {
        EXPECT_EQ(d.rows[r][1].align, "right") << r;
        // The other columns may carry no alignment or an explicit left one.
        for (size_t c : {0u, 2u})
            EXPECT_TRUE(d.rows[r][c].align.isEmpty() || d.rows[r][c].align == "left") << r << "," << c;
    }
    // Columns fitted to their contents: the address column is the widest, the points column the narrowest.
    ASSERT_EQ(d.gridWidths.size(), 3u);
    EXPECT_GT(d.gridWidths[2], d.gridWidths[0]);
    EXPECT_GT(d.gridWidths[0], d.gridWidths[1]);

    // The centred footer after the table.
    ASSERT_EQ(d.after.size(), 2u);
    EXPECT_EQ(d.after[0].text, "Изготвил:");
    EXPECT_EQ(d.after[1].text, "подпис");
    EXPECT_EQ(d.after[0].align, "center");
    EXPECT_EQ(d.after[1].align, "center");

    EXPECT_TRUE(d.landscape);
    EXPECT_GT(d.pageWidth, d.pageHeight);
    // The font size is written in half-points: 14 points gives "28", and the default gives "24".
    EXPECT_EQ(d.fontHalfPoints, "28");
}

TEST_F(DocxExport, EmptyPartsLeaveTheirPlaces) {
    struct Case {
        const char* what;
        QStringList title;
        std::vector<QStringList> rows;
        std::optional<QStringList> totals;
        QString footer;
        size_t paragraphsBefore, tableRows;
    };
    // paragraphsBefore is the number of title lines plus three. tableRows is the header plus one
    // row per record, plus a totals row only when the totals hold a value for every column.
    const std::vector<Case> cases{
        {"an empty list gives a one-row table", {"Списък"}, {}, std::nullopt, "", 4, 1},
        {"an empty title leaves the three empty paragraphs", {}, {kFamilies[0]}, std::nullopt, "", 3, 2},
        {"totals add a row", {}, {kFamilies[0]}, QStringList{"a", "b", "c"}, "", 3, 3},
        {"totals short of values are left out", {}, {kFamilies[0]}, QStringList{"a"}, "", 3, 2},
    };
    job.columns = kColumns;
    job.orientation = PageOrientation::Portrait;
    // The job is shared across cases, so each case resets title, totals and footer. Columns and
    // orientation stay as set above.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        job.title = c.title;
        job.totals = c.totals;
        job.footer = c.footer;
        const DocxLayout d = write(c.rows);
        EXPECT_EQ(d.before.size(), c.paragraphsBefore);
        EXPECT_EQ(d.rows.size(), c.tableRows);
        EXPECT_EQ(d.rowTexts(0), QStringList({"Име", "Тежест(точки)", "Адрес"}));
        // Without a footer the table is followed by one empty paragraph.
        ASSERT_EQ(d.after.size(), 1u);
        EXPECT_TRUE(d.after[0].text.isEmpty());
        EXPECT_NE(d.after[0].align, "center");
        // Portrait and the default font size.
        EXPECT_FALSE(d.landscape);
        EXPECT_LT(d.pageWidth, d.pageHeight);
        EXPECT_EQ(d.fontHalfPoints, "24");
    }
}

TEST_F(DocxExport, WideTablesAreNarrowedToThePageByTheirWidestColumns) {
    job.columns = {{"№", false}};
    QStringList row{"1"};
    // One short column plus eight columns of 80 characters each, far too wide for a portrait page.
    for (int i = 0; i < 8; ++i) {
        job.columns.push_back({"Адрес " + QString::number(i), false});
        row << QString(80, QChar(0x0416)); // Ж
    }
    job.orientation = PageOrientation::Portrait;
    const DocxLayout d = write({row});
    ASSERT_EQ(d.gridWidths.size(), 9u);
    const int total = std::accumulate(d.gridWidths.begin(), d.gridWidths.end(), 0);
    EXPECT_LE(total, d.pageWidth - 2 * 1417);
    EXPECT_GT(total, (d.pageWidth - 2 * 1417) * 9 / 10);
    // The short column keeps the width its contents need; the long ones share the rest.
    ExportJob narrow = job;
    narrow.columns.resize(1);
    ListSource one({{"1"}});
    narrow.records = &one;
    narrow.fileName = dir + "/narrow.docx";
    ASSERT_EQ(WriteWordDocument(narrow).status, ExportStatus::Written);
    EXPECT_EQ(d.gridWidths[0], readDocx(narrow.fileName).gridWidths[0]);
    // The long columns have equal contents and headers of the same length, so they get equal
    // shares.
    for (size_t i = 2; i < 9; ++i)
        EXPECT_EQ(d.gridWidths[i], d.gridWidths[1]);
}

} // namespace
