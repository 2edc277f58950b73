// The banded report engine: pages reckoned from the band heights, the bands
// placed on a page, and reports printed to PDF files and read back with
// pdftotext and pdfinfo.
#include "platform/print/BandedReport.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>

using namespace pelvor;
using namespace pelvor::test;

namespace {

// Fonts and printers need the application object.
class GuiEnvironment : public ::testing::Environment {
public:
    // The platform is set to offscreen only when none is given, so the tests run without a display
    // while an explicitly chosen platform is kept. argc and argv are static because
    // QGuiApplication keeps referring to them for as long as it lives.
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "print_tests";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QGuiApplication>(argc, argv);
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QGuiApplication> app_;
};
// Registering during static initialisation puts the environment in place before the tests run;
// gtest takes ownership of it, and the returned pointer is not used further.
const auto* const g_gui = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

// A page of 300 points with no margins: 20 + 10 points of headers and a
// 10-point footer leave 260 points, thirteen 20-point detail bands.
BandedReport plainReport(int records, double detail, double summary) {
    BandedReport r;
    // ExactMatch keeps the 200 x 300 size instead of letting Qt snap it to a nearby standard page
    // size.
    r.pageLayout = QPageLayout(QPageSize(QSizeF(200, 300), QPageSize::Point, QString(), QPageSize::ExactMatch),
                               QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    r.pageHeader.height = 20;
    r.columnHeader.height = 10;
    r.pageFooter.height = 10;
    r.detail.height = detail;
    // A summary height of 0 counts as no summary: the cases with 0 expect no summary on the last
    // page.
    r.summary.height = summary;
    r.recordCount = records;
    return r;
}

// One pagination case: the records and band heights go in, and the page count and the last page's
// content come out. PageContent's first and last bound a half-open run of records, so {13, 14} is
// the single record 13.
struct Pages {
    const char* what;
    int records;
    double detail, summary;
    int pages;
    BandedReport::PageContent last; // of the last page
};

class PageCount : public ::testing::TestWithParam<Pages> {};

// Checks the count and the last page, then walks the pages before it, so that every record from 0
// up to the last page's first lies on exactly one page.
TEST_P(PageCount, FromTheBandHeights) {
    const Pages& c = GetParam();
    const BandedReport r = plainReport(c.records, c.detail, c.summary);
    ASSERT_EQ(r.pageCount(), c.pages);
    const BandedReport::PageContent last = r.pageContent(c.pages - 1);
    EXPECT_EQ(last.first, c.last.first);
    EXPECT_EQ(last.last, c.last.last);
    EXPECT_EQ(last.summary, c.last.summary);
    // The pages before the last hold consecutive records and no summary.
    int next = 0;
    for (int p = 0; p + 1 < c.pages; ++p) {
        const BandedReport::PageContent page = r.pageContent(p);
        EXPECT_EQ(page.first, next) << "page " << p;
        EXPECT_FALSE(page.summary) << "page " << p;
        // Each page must begin where the one before it ended, so a gap or an overlap fails on the
        // next page.
        next = page.last;
    }
    EXPECT_EQ(next, c.last.first);
}

// For the last case, 13 records fit on a page, so 7692 full pages hold 99996 records, and page
// 7693 takes the last four (80 points) plus the 20-point summary. A summary that does not fit
// after the records (240 + 20.5 > 260) gets a page with no records. With no records, the summary
// stays on the single page even when it is taller than the page.
INSTANTIATE_TEST_SUITE_P(
    Banded, PageCount,
    ::testing::Values(Pages{"a page exactly full", 13, 20, 0, 1, {0, 13, false}},
                      Pages{"one record more", 14, 20, 0, 2, {13, 14, false}},
                      Pages{"summary filling the page exactly", 12, 20, 20, 1, {0, 12, true}},
                      Pages{"summary moved to a page of its own", 13, 20, 20, 2, {13, 13, true}},
                      Pages{"summary a little too tall", 12, 20, 20.5, 2, {12, 12, true}},
                      Pages{"no records", 0, 20, 30, 1, {0, 0, true}},
                      Pages{"no records, summary taller than the page", 0, 20, 400, 1, {0, 0, true}},
                      Pages{"no records, no summary", 0, 20, 0, 1, {0, 0, false}},
                      Pages{"a detail band taller than the page", 3, 500, 0, 3, {2, 3, false}},
                      Pages{"a hundred thousand records", 100000, 20, 20, 7693, {99996, 100000, true}}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so every other character
        // becomes '_', and "one record more" gives one_record_more. The cast keeps isalnum defined
        // for bytes above 127.
        std::string name = info.param.what;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(BandedReport, PagesOutsideTheReportAreEmpty) {
    // 20 records at 13 a page make two pages, indexes 0 and 1, so -1, 2 and 100 all lie outside
    // the report.
    const BandedReport r = plainReport(20, 20, 0);
    for (int page : {-1, 2, 100}) {
        const BandedReport::PageContent c = r.pageContent(page);
        EXPECT_EQ(c.first, c.last) << page;
        EXPECT_FALSE(c.summary) << page;
    }
}

// Where paintPage puts each band, recorded on an image at 144 dots per inch
// (two pixels a point), with 10 and 20 point margins.
TEST(BandedReport, BandsArePlacedDownThePrintableArea) {
    // With the margins set below, page index 1 gets records 11 to 14 and the summary: 4 x 20 + 30
    // = 110 of the 220 points left.
    BandedReport r = plainReport(15, 20, 30);
    r.pageLayout.setMargins(QMarginsF(10, 20, 10, 20));
    struct Drawn {
        QString band;
        QRectF rect;
        int page, pageCount, record, recordCount;
        double unit;
    };
    std::vector<Drawn> drawn;
    // Makes a draw hook that logs its band name and its context; band points to a string literal,
    // so it stays valid after record returns.
    const auto record = [&](const char* band) {
        return [&drawn, band](BandContext& c) {
            drawn.push_back({QString::fromLatin1(band), c.rect, c.page, c.pageCount, c.record, c.recordCount, c.unit});
        };
    };
    r.pageHeader.draw = record("header");
    r.columnHeader.draw = record("columns");
    r.detail.draw = record("detail");
    r.summary.draw = record("summary");
    r.pageFooter.draw = record("footer");
    // 300 - 40 of margins - 40 of headers and footer: eleven details a page.
    ASSERT_EQ(r.pageCount(), 2);

    // 400 x 600 pixels is the 200 x 300 point page at two pixels a point; 5669 dots per meter is
    // 144 / 0.0254 rounded down.
    QImage image(400, 600, QImage::Format_RGB32);
    image.setDotsPerMeterX(5669); // 144 dpi
    image.setDotsPerMeterY(5669);
    QPainter painter(&image);
    r.paintPage(painter, 1);

    const QStringList order{"header", "columns", "detail", "detail", "detail", "detail", "summary", "footer"};
    QStringList bands;
    for (const Drawn& d : drawn)
        bands << d.band;
    ASSERT_EQ(bands, order);
    // The bands stack down from the 20-point top margin, but the footer sits at the foot of the
    // printable area, 300 - 20 - 10 = 270, not after the summary, which ends at 160.
    const double tops[] = {20, 40, 50, 70, 90, 110, 130, 270}; // points
    const double heights[] = {20, 10, 20, 20, 20, 20, 30, 10};
    for (size_t i = 0; i < drawn.size(); ++i) {
        SCOPED_TRACE(i);
        // x is the 10-point left margin and the width is 200 - 20 points, both doubled: 20 and 360
        // pixels.
        EXPECT_EQ(drawn[i].rect, QRectF(20, tops[i] * 2, 360, heights[i] * 2));
        EXPECT_DOUBLE_EQ(drawn[i].unit, 2.0);
        EXPECT_EQ(drawn[i].page, 2);
        EXPECT_EQ(drawn[i].pageCount, 2);
        EXPECT_EQ(drawn[i].recordCount, 15);
        // Entries 2 to 5 are the details for records 11 to 14; every other band gets record -1.
        EXPECT_EQ(drawn[i].record, drawn[i].band == "detail" ? 11 + int(i) - 2 : -1);
    }
}

// reportFont sizes the font for the given device, so 12 points are 12, 25 and 50 pixels at 72, 150
// and 300 dpi, give or take one pixel. The last argument asks for bold.
TEST(ReportFont, SizedForTheDeviceAndArialFallsBackToLiberationSans) {
    for (int dpi : {72, 150, 300}) {
        QImage image(10, 10, QImage::Format_RGB32);
        image.setDotsPerMeterX(qRound(dpi / 0.0254));
        image.setDotsPerMeterY(qRound(dpi / 0.0254));
        const QFont font = reportFont(QStringLiteral("Arial"), 12, &image, true);
        EXPECT_NEAR(QFontInfo(font).pixelSize(), 12.0 * dpi / 72, 1) << dpi;
        EXPECT_TRUE(QFontInfo(font).bold());
        if (!QFontDatabase::hasFamily(QStringLiteral("Arial"))) {
            EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("Liberation Sans"));
        }
    }
}

// A numbered list on A4 landscape with 10 mm margins. Its printable height,
// 595.28 - 2 * 28.35 points, less 30 + 15 points of headers and a 15-point
// footer, holds 23 rows of 20 points: 60 rows are 23, 23 and 14 on three pages.
BandedReport numberedList(int rows = 60) {
    // The summary also fits after the last 14 rows: 14 x 20 + 20 = 300 of about 478.6 points, so
    // there is no fourth page.
    BandedReport r;
    r.pageLayout = QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10),
                               QPageLayout::Millimeter);
    // Each band picks its font for the painter's own device, so the point sizes hold on whatever
    // device paints the page.
    const auto text = [](BandContext& c, const QString& s, double points = 10) {
        c.painter.setFont(reportFont(QStringLiteral("Arial"), points, c.painter.device()));
        c.painter.drawText(c.rect, Qt::AlignLeft | Qt::AlignVCenter, s);
    };
    r.pageHeader = {30, [text](BandContext& c) {
                        text(c, QStringLiteral("Списък на реда стр. %1 от %2").arg(c.page).arg(c.pageCount), 14);
                    }};
    r.columnHeader = {15, [text](BandContext& c) { text(c, QStringLiteral("Номер на реда")); }};
    // record is zero-based, so the rows are labelled 1 to 60, which is what rowsOn and range
    // expect.
    r.detail = {20, [text](BandContext& c) { text(c, QStringLiteral("Ред %1").arg(c.record + 1)); }};
    r.summary = {20, [text](BandContext& c) { text(c, QStringLiteral("Общо %1 реда").arg(c.recordCount)); }};
    r.pageFooter = {15, [text](BandContext& c) { text(c, QStringLiteral("Изготвил: Петрова")); }};
    r.recordCount = rows;
    return r;
}

// Waits up to 60 seconds. A timeout, a failed start or a non-zero exit adds a failure without
// stopping the test, and whatever standard output was read is still returned.
QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        ADD_FAILURE() << program.toStdString() << " failed: " << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The pages of a PDF file as pdftotext lays them out, each a list of its
// non-empty lines with the blanks between words squeezed.
std::vector<QStringList> pdfPages(const QString& pdf) {
    // -layout keeps the arrangement of the page, and "-" sends the text to standard output. A form
    // feed ends each page, so the split leaves an empty piece after the last page, which is
    // dropped below.
    QStringList pages = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")})
                            .split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.back().trimmed().isEmpty())
        pages.removeLast();
    std::vector<QStringList> out;
    for (const QString& page : pages) {
        QStringList lines;
        for (const QString& line : page.split(QLatin1Char('\n')))
            if (!line.trimmed().isEmpty())
                lines << line.simplified();
        out.push_back(lines);
    }
    return out;
}

// The row numbers on a page's lines.
QList<int> rowsOn(const QStringList& lines) {
    QList<int> rows;
    // The pattern is anchored at both ends, so only a line that is a row label alone counts; being
    // static, it is compiled once for all calls.
    static const QRegularExpression row(QStringLiteral("^Ред (\\d+)$"));
    for (const QString& line : lines)
        if (const auto m = row.match(line); m.hasMatch())
            rows << m.captured(1).toInt();
    return rows;
}

QList<int> range(int first, int last) {
    QList<int> out;
    for (int i = first; i <= last; ++i)
        out << i;
    return out;
}

class PdfOutput : public ::testing::Test {
protected:
    // Each test gets its own folder, emptied first, so that files from an earlier run do not upset
    // the tests that list the folder's contents.
    void SetUp() override {
        dir = testDir() + QStringLiteral("/print-") +
              QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
    }
    QString dir;
};

TEST_F(PdfOutput, EveryPageHasItsHeaderRowsAndFooterAndTheLastTheSummary) {
    const BandedReport report = numberedList();
    ASSERT_EQ(report.pageCount(), 3);
    const QString pdf = dir + QStringLiteral("/списък.pdf");
    QString error;
    ASSERT_TRUE(report.printToPdf(pdf, &error)) << error.toStdString();

    const std::vector<QStringList> pages = pdfPages(pdf);
    ASSERT_EQ(pages.size(), 3u);
    const QList<int> rows[] = {range(1, 23), range(24, 46), range(47, 60)};
    for (int p = 0; p < 3; ++p) {
        SCOPED_TRACE(p + 1);
        const QStringList& lines = pages[size_t(p)];
        // Header, column header and footer come at the least, so lines[1] and last() below exist.
        ASSERT_GE(lines.size(), 3);
        EXPECT_EQ(lines.first(), QStringLiteral("Списък на реда стр. %1 от 3").arg(p + 1));
        EXPECT_EQ(lines[1], QStringLiteral("Номер на реда"));
        EXPECT_EQ(rowsOn(lines), rows[p]);
        EXPECT_EQ(lines.last(), QStringLiteral("Изготвил: Петрова"));
        EXPECT_EQ(lines.contains(QStringLiteral("Общо 60 реда")), p == 2);
    }
    if (pages.size() == 3) { // the summary after the rows, before the footer
        EXPECT_EQ(pages[2][pages[2].size() - 2], QStringLiteral("Общо 60 реда"));
    }

    const QString info = run(QStringLiteral("pdfinfo"), {pdf});
    const auto size = QRegularExpression(QStringLiteral(R"(Page size:\s+([\d.]+) x ([\d.]+))")).match(info);
    ASSERT_TRUE(size.hasMatch()) << info.toStdString();
    EXPECT_NEAR(size.captured(1).toDouble(), 841.89, 0.5); // A4 landscape
    EXPECT_NEAR(size.captured(2).toDouble(), 595.28, 0.5);
    // The newline after the 3 keeps a count such as 30 from matching.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral(R"(Pages:\s+3\n)"))));
}

TEST_F(PdfOutput, APageRangePrintsOnlyThosePages) {
    const BandedReport report = numberedList();
    struct Case {
        int from, to;
        QList<int> pages;
    };
    // from and to are one-based pages, and 0 means an open end: 3..0 prints from page 3 to the
    // last, 0..0 prints every page, and 1..7 stops at the last of the three.
    const Case cases[] = {{2, 3, {2, 3}}, {2, 2, {2}}, {3, 0, {3}}, {0, 0, {1, 2, 3}}, {1, 7, {1, 2, 3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << ".." << c.to);
        const QString pdf = dir + QStringLiteral("/range-%1-%2.pdf").arg(c.from).arg(c.to);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        std::vector<std::pair<int, int>> progress;
        // The callback runs once for each printed page with the pages done and the pages to print;
        // returning true goes on.
        ASSERT_TRUE(report.print(printer, c.from, c.to, [&](int done, int total) {
            progress.emplace_back(done, total);
            return true;
        }));
        QList<int> printed;
        for (const QStringList& page : pdfPages(pdf))
            printed << QRegularExpression(QStringLiteral("стр. (\\d+) от 3")).match(page.first()).captured(1).toInt();
        EXPECT_EQ(printed, c.pages);
        ASSERT_EQ(progress.size(), size_t(c.pages.size()));
        // total is the size of the range, not of the report, so 2..2 ends at (1, 1).
        EXPECT_EQ(progress.back(), std::make_pair(int(c.pages.size()), int(c.pages.size())));
    }
}

TEST_F(PdfOutput, AFailedOrStoppedRunLeavesTheOldFile) {
    const BandedReport report = numberedList();
    const QString pdf = dir + QStringLiteral("/old.pdf");
    {
        QFile old(pdf);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    QString error;
    // The callback goes on after the first page (done 1) and stops at the second (done 2 returns
    // false).
    EXPECT_FALSE(report.printToPdf(pdf, &error, [](int done, int) { return done < 2; }));
    EXPECT_FALSE(error.isEmpty());
    QFile old(pdf);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old"));
    // Hidden entries are listed too, so a temporary file left beside the output would also be
    // caught.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("old.pdf")});

    // A finished run replaces it.
    ASSERT_TRUE(report.printToPdf(pdf, &error)) << error.toStdString();
    EXPECT_EQ(pdfPages(pdf).size(), 3u);
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("old.pdf")});
}

TEST_F(PdfOutput, WhatCannotBePrintedIsToldWhy) {
    const BandedReport report = numberedList();
    const QString missing = dir + QStringLiteral("/няма/отчет.pdf");
    QString error;
    // The folder does not exist, so the file cannot be created. The error must name the path, and
    // nothing may be left behind.
    EXPECT_FALSE(report.printToPdf(missing, &error));
    EXPECT_TRUE(error.contains(missing)) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(missing));

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(missing);
    error.clear();
    EXPECT_FALSE(report.print(printer, 0, 0, {}, &error));
    // The same missing folder, this time through print with the caller's printer; the error must
    // carry both the path and the system's reason.
    EXPECT_TRUE(error.contains(missing) && error.contains(QStringLiteral("No such file"))) << error.toStdString();

    printer.setOutputFileName(dir + QStringLiteral("/out.pdf"));
    error.clear();
    // A range that starts past the last of the three pages fails with a reason, unlike 1..7, which
    // stops at the last page.
    EXPECT_FALSE(report.print(printer, 4, 5, {}, &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
