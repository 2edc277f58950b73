// The three files of one export as an office suite reads them: LibreOffice
// converts the document to text and PDF and the workbook to CSV and PDF.
#include "WriterTestSupport.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace pelvor;
using namespace pelvor::test;

namespace {

// Rows of a CSV text with quoted fields; trailing empty fields dropped.
std::vector<QStringList> csvRows(const QString& csv) {
    // Reads one character at a time. Inside quotes, a doubled quote is one literal quote and
    // commas and newlines are data. Outside quotes, a comma ends a field, LF ends a row and CR is
    // dropped. For example "a,\"b,c\",,\n" gives the single row {a, "b,c"}.
    std::vector<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    const auto endRow = [&] {
        row << field;
        field.clear();
        // Trailing empty fields are trimmed, so a wholly empty line becomes an empty list. The
        // expected blank row and the short totals row below rely on this.
        while (!row.isEmpty() && row.back().isEmpty())
            row.removeLast();
        rows.push_back(row);
        row.clear();
    };
    for (qsizetype i = 0; i < csv.size(); ++i) {
        const QChar c = csv[i];
        if (quoted) {
            if (c == '"' && i + 1 < csv.size() && csv[i + 1] == '"')
                field += c, ++i;
            else if (c == '"')
                quoted = false;
            else
                field += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row << field;
            field.clear();
        } else if (c == '\n') {
            endRow();
        } else if (c != '\r') {
            field += c;
        }
    }
    // A last line with no final newline is still kept, while a text ending in LF adds nothing
    // more.
    if (!field.isEmpty() || !row.isEmpty())
        endRow();
    return rows;
}

// Landscape means pdfinfo reports a page width greater than the height. No output, or no match,
// counts as not landscape.
bool landscapePdf(const QString& pdf) {
    QProcess info;
    info.start("pdfinfo", {pdf});
    info.waitForFinished(30000);
    const auto m = QRegularExpression(R"(Page size:\s+([\d.]+) x ([\d.]+))").match(info.readAllStandardOutput());
    return m.hasMatch() && m.captured(1).toDouble() > m.captured(2).toDouble();
}

QString pdfText(const QString& pdf) {
    QProcess text;
    // The "-" argument makes pdftotext write the text to standard output, which is read whole once
    // the process ends.
    text.start("pdftotext", {pdf, "-"});
    text.waitForFinished(30000);
    return QString::fromUtf8(text.readAllStandardOutput());
}

// One job is written twice, once as a document and once as a workbook. Each writer gets its own
// ListSource with the same rows, so neither starts on a source the other has already walked.
TEST(OfficeOpens, DocumentAndWorkbookReadBackWithTheirLayout) {
    const QString dir = testDir() + "/office";
    QDir(dir).removeRecursively();
    QDir().mkpath(dir + "/out");

    const std::vector<QStringList> rows{
        {"ИВАН ПЕТРОВ ИВАНОВ", "12,5", "гр. София, ул. Шипка № 5"},
        {"МАРИЯ ЙОРДАНОВА", "7", "гр. Пловдив, бул. Марица № 1"},
    };
    ExportJob job;
    job.columns = {{"Име", false}, {"Тежест(точки)", true}, {"Адрес", false}};
    job.title = {"Списък на картотеката - 01.02.2024"};
    job.totals = QStringList{"Общо", "19,5", ""};
    job.footer = "Изготвил: ПЕТРОВА";
    job.orientation = PageOrientation::Landscape;
    job.fontSize = 10;
    ListSource forDocument(rows), forWorkbook(rows);
    job.records = &forDocument;
    job.fileName = dir + "/списък.docx";
    ASSERT_EQ(WriteWordDocument(job).status, ExportStatus::Written);
    job.records = &forWorkbook;
    job.fileName = dir + "/таблица.xlsx";
    ASSERT_EQ(WriteExcelWorkbook(job).status, ExportStatus::Written);

    // LibreOffice converts the document to UTF-8 text, the workbook to CSV, and both to PDF in one
    // call, all into the out folder.
    convertWithOffice({dir + "/списък.docx"}, "txt:Text (encoded):UTF8", dir + "/out");
    convertWithOffice({dir + "/таблица.xlsx"}, "csv:Text - txt - csv (StarCalc):44,34,76", dir + "/out");
    convertWithOffice({dir + "/списък.docx", dir + "/таблица.xlsx"}, "pdf", dir + "/out");

    // The document: title, the three empty paragraphs, the table cell by cell, the footer.
    QString text = QString::fromUtf8(readFile(dir + "/out/списък.txt"));
    // A leading byte-order mark is dropped so that the first line compares as plain text.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // The text is split on LF or CR LF. The three blank paragraphs come through as empty strings,
    // as does the empty totals cell after "19,5". The final empty string follows the text's last
    // line break.
    EXPECT_EQ(text.split(QRegularExpression("\r?\n")),
              QStringList({"Списък на картотеката - 01.02.2024", "", "", "", "Име", "Тежест(точки)", "Адрес",
                           "ИВАН ПЕТРОВ ИВАНОВ", "12,5", "гр. София, ул. Шипка № 5", "МАРИЯ ЙОРДАНОВА", "7",
                           "гр. Пловдив, бул. Марица № 1", "Общо", "19,5", "", "Изготвил: ПЕТРОВА", ""}));

    // The workbook: title, empty row, header, records, totals, footer.
    const auto csv = csvRows(QString::fromUtf8(readFile(dir + "/out/таблица.csv")));
    // The empty row is the blank between title and header. The totals row has lost its empty last
    // cell to csvRows' trimming.
    EXPECT_EQ(csv, (std::vector<QStringList>{{"Списък на картотеката - 01.02.2024"},
                                             {},
                                             {"Име", "Тежест(точки)", "Адрес"},
                                             rows[0],
                                             rows[1],
                                             {"Общо", "19,5"},
                                             {"Изготвил: ПЕТРОВА"}}));

    // Both PDFs must have landscape pages and contain one record's text.
    for (const QString& pdf : {dir + "/out/списък.pdf", dir + "/out/таблица.pdf"}) {
        SCOPED_TRACE(pdf.toStdString());
        EXPECT_TRUE(landscapePdf(pdf));
        EXPECT_TRUE(pdfText(pdf).contains("МАРИЯ ЙОРДАНОВА"));
    }
}

} // namespace
