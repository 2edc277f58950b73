/*
 * Tests WriteExcelWorkbook by feeding records through ListSource, writing a workbook and reading
 * it back with readXlsx. The checks cover the row layout (title, blank row, header, records,
 * totals, footer), merged ranges, cell and column styles, column widths, page orientation, and
 * references past column Z.
 */
#include "WriterTestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace pelvor;
using namespace pelvor::test;

namespace {

// Each test gets its own folder, and writes to a file name in Cyrillic, so non-ASCII paths go
// through the writer too.
class XlsxExport : public ::testing::Test {
protected:
    void SetUp() override {
        dir = freshFolder(QStringLiteral("xlsx"));
        job.fileName = dir + QStringLiteral("/картотека.xlsx");
    }
    // Any result other than Written with an empty message and the file opened fails the test. The
    // layout is read back anyway.
    XlsxLayout write(std::vector<QStringList> rows) {
        ListSource source(std::move(rows));
        // The source lives only for this call; job.records is used only by WriteExcelWorkbook
        // inside it.
        job.records = &source;
        EXPECT_EQ(WriteExcelWorkbook(job), (ExportResult{ExportStatus::Written, QString(), true}));
        return readXlsx(job.fileName);
    }
    // Cell texts of one row in column order. A row with no written cells gives an empty list.
    static QStringList texts(const XlsxLayout& x, int row) {
        QStringList out;
        for (const QString& ref : x.rowRefs(row))
            out << x.text(ref);
        return out;
    }

    QString dir;
    ExportJob job;
};

// The second field is true only for the weight column, which the tests expect to be right-aligned.
const std::vector<ExportColumn> kColumns{{"Име", false}, {"Тежест(точки)", true}, {"Адрес", false}};
// The first record holds quotes, angle brackets and an ampersand to exercise XML escaping.
// "0012,50" must stay text with its leading zeros, and the third record has an empty value.
const std::vector<QStringList> kFamilies{
    {"ИВАН ПЕТРОВ", "0012,50", "гр. София, ул. \"Шипка\" № 5 <вх. А> & ет. 2"},
    {"МАРИЯ ЙОРДАНОВА", "7", "гр. Пловдив"},
    {"ЪГЛЕН", "", "гр. Русе"},
};

// Two title lines put the blank row at 3 and the header at 4. The three records take rows 5–7,
// totals are in row 8 and the footer is in row 9.
TEST_F(XlsxExport, SheetLayoutFollowsTitleHeaderDataTotalsAndFooter) {
    job.columns = kColumns;
    job.title = {"Списък на картотеката - 01.02.2024", "Община Пелвор"};
    job.totals = QStringList{"Общо", "19,5", ""};
    job.footer = "Изготвил: ИВАНОВА";
    job.orientation = PageOrientation::Landscape;
    job.fontSize = 14;
    const XlsxLayout x = write(kFamilies);

    // Title rows 1..2 merged one column past the table, header in row 4,
    // records from row 5, totals in row 8, footer merged over the table in row 9.
    EXPECT_EQ(x.merges, QStringList({"A1:D1", "A2:D2", "A9:C9"}));
    EXPECT_EQ(x.text("A1"), "Списък на картотеката - 01.02.2024");
    EXPECT_EQ(x.text("A2"), "Община Пелвор");
    // The row between the title and the header holds no text.
    EXPECT_TRUE(texts(x, 3).join("").isEmpty());
    EXPECT_EQ(texts(x, 4), QStringList({"Име", "Тежест(точки)", "Адрес"}));
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(texts(x, 5 + r), kFamilies[r]) << r; // "0012,50" stays text
    EXPECT_EQ(texts(x, 8), QStringList({"Общо", "19,5", ""}));
    EXPECT_EQ(x.text("A9"), "Изготвил: ИВАНОВА");

    // Every written cell: thin borders, top alignment, the chosen font size.
    for (auto it = x.cells.begin(); it != x.cells.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        EXPECT_TRUE(it->thinBorders);
        EXPECT_EQ(it->vertical, "top");
        EXPECT_EQ(it->fontSize, 14);
    }
    for (const char* ref : {"A1", "A2"})
        EXPECT_TRUE(x.cells[ref].bold) << ref;
    for (const char* ref : {"A4", "B4", "C4"}) {
        EXPECT_TRUE(x.cells[ref].bold) << ref;
        EXPECT_EQ(x.cells[ref].horizontal, "center") << ref;
        EXPECT_EQ(x.cells[ref].numFmt, 49) << ref; // "@"
    }
    // Records and totals use the same alignment. Only the totals row (8) is bold.
    for (int r = 5; r <= 8; ++r) {
        const QString row = QString::number(r);
        EXPECT_EQ(x.cells["A" + row].bold, r == 8) << r;
        EXPECT_EQ(x.cells["B" + row].bold, r == 8) << r;
        EXPECT_EQ(x.cells["A" + row].horizontal, "left") << r;
        EXPECT_EQ(x.cells["B" + row].horizontal, "right") << r;
        EXPECT_EQ(x.cells["C" + row].horizontal, "left") << r;
        EXPECT_EQ(x.cells["B" + row].numFmt, 49) << r;
    }
    EXPECT_FALSE(x.cells["A9"].bold);

    // Whole columns: alignment, "@", borders; widths from the contents.
    for (int c = 1; c <= 3; ++c) {
        const XlsxColumn* col = x.column(c);
        ASSERT_NE(col, nullptr) << c;
        EXPECT_EQ(col->style.horizontal, c == 2 ? "right" : "left") << c;
        EXPECT_EQ(col->style.numFmt, 49) << c;
        EXPECT_TRUE(col->style.thinBorders) << c;
        EXPECT_EQ(col->style.vertical, "top") << c;
    }
    // Expected widths follow the longest text: the address is longest, and the longest name is
    // longer than the weight header.
    EXPECT_GT(x.column(3)->width, x.column(1)->width);
    EXPECT_GT(x.column(1)->width, x.column(2)->width);
    EXPECT_EQ(x.orientation, "landscape");
}

// The header row is the number of title lines plus 2. The row after the records holds the totals,
// or nothing when there are none, and the footer comes right after it.
TEST_F(XlsxExport, RowsMoveWithTheTitleAndTheRecords) {
    struct Case {
        const char* what;
        QStringList title;
        size_t records;
        bool totals;
        int headerRow, footerRow;
        QStringList merges;
    };
    const std::vector<Case> cases{
        {"an empty title puts the header in row 2", {}, 3, false, 2, 7, {"A7:C7"}},
        {"one title line", {"Списък"}, 3, false, 3, 8, {"A1:D1", "A8:C8"}},
        {"two title lines", {"Списък", "Община"}, 3, true, 4, 9, {"A1:D1", "A2:D2", "A9:C9"}},
        {"an empty list: title and header only", {"Списък"}, 0, false, 3, 5, {"A1:D1", "A5:C5"}},
        {"an empty list with totals", {"Списък"}, 0, true, 3, 5, {"A1:D1", "A5:C5"}},
    };
    job.columns = kColumns;
    job.orientation = PageOrientation::Portrait;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        job.title = c.title;
        job.totals = c.totals ? std::optional<QStringList>(QStringList{"Общо", "1", "2"}) : std::nullopt;
        job.footer = "Изготвил";
        // The same job and file are reused for each case, so each write replaces the previous
        // workbook.
        const XlsxLayout x = write({kFamilies.begin(), kFamilies.begin() + static_cast<long>(c.records)});
        EXPECT_EQ(texts(x, c.headerRow), QStringList({"Име", "Тежест(точки)", "Адрес"}));
        for (size_t r = 0; r < c.records; ++r)
            EXPECT_EQ(texts(x, c.headerRow + 1 + static_cast<int>(r)), kFamilies[r]);
        // With no records this is the row right under the header. For example, one title line and
        // three records give header 3, records 4–6 and row 7.
        const int afterRecords = c.headerRow + 1 + static_cast<int>(c.records);
        EXPECT_EQ(texts(x, afterRecords), c.totals ? QStringList({"Общо", "1", "2"}) : QStringList{});
        // Checks the case table itself: the footer must follow the totals-or-blank row.
        EXPECT_EQ(c.footerRow, afterRecords + 1);
        EXPECT_EQ(x.text("A" + QString::number(c.footerRow)), "Изготвил");
        EXPECT_EQ(x.merges, c.merges);
        EXPECT_NE(x.orientation, "landscape");
        // No font size is set here, so the header is expected at 11.
        EXPECT_EQ(x.cells["A" + QString::number(c.headerRow)].fontSize, 11);
    }
}

// Letters roll over past Z, and rowRefs must order Z before AA.
TEST_F(XlsxExport, TwentySevenColumnsReachAA) {
    QStringList row;
    for (int i = 0; i < 27; ++i) {
        job.columns.push_back({"Колона " + QString::number(i + 1), i == 26});
        row << QString::number(i + 1);
    }
    job.title = {"Списък"};
    const XlsxLayout x = write({row});
    // The title merge spans 28 columns, one past the table's last column AA, so it ends at AB.
    EXPECT_EQ(x.merges, QStringList{"A1:AB1"});
    const QStringList header = x.rowRefs(3);
    ASSERT_EQ(header.size(), 27);
    EXPECT_EQ(header.front(), "A3");
    // Index 25 is the 26th column, Z.
    EXPECT_EQ(header[25], "Z3");
    EXPECT_EQ(header.back(), "AA3");
    EXPECT_EQ(x.text("AA3"), "Колона 27");
    EXPECT_EQ(x.text("AA4"), "27");
    // Only the 27th column is flagged, so AA is right-aligned while Z stays left.
    EXPECT_EQ(x.cells["AA4"].horizontal, "right");
    EXPECT_EQ(x.cells["Z4"].horizontal, "left");
}

} // namespace
