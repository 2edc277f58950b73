/*
 * Tests WriteTextLines, which writes a header of column titles and one line per record, joined by
 * the separator, in Windows-1251 with CRLF endings. The fixture turns rows into a ListSource
 * inside an ExportJob aimed at a Cyrillic file name in an empty folder. folder() lists every file
 * there, hidden ones too, so each test checks that only the target is left. Cases cover
 * separators, totals, every byte of the code page, refusals that must keep the old file, and empty
 * headers.
 */
#include "WriterTestSupport.h"

#include <QDir>
#include <QStringDecoder>
#include <QStringEncoder>

#include <gtest/gtest.h>

using namespace pelvor;
using namespace pelvor::test;

namespace {

class TextExport : public ::testing::Test {
protected:
    void SetUp() override {
        dir = freshFolder(QStringLiteral("text"));
        file = dir + QStringLiteral("/списък.txt");
    }
    // job.records points at the local source, which lives only for this call, so the job must not
    // outlive it.
    ExportResult write(const std::vector<ExportColumn>& columns, std::vector<QStringList> rows,
                       const QString& separator = QStringLiteral("|"),
                       std::optional<QStringList> totals = std::nullopt) {
        ListSource source(std::move(rows));
        ExportJob job;
        job.fileName = file;
        job.columns = columns;
        job.records = &source;
        job.separator = separator;
        job.totals = std::move(totals);
        return WriteTextLines(job);
    }
    QStringList folder() const { return QDir(dir).entryList(QDir::Files | QDir::Hidden); }

    QString dir, file;
};

const std::vector<ExportColumn> kNameAddress{{QStringLiteral("Име"), false}, {QStringLiteral("Адрес"), false}};
const std::vector<QStringList> kThreeFamilies{
    {QStringLiteral("ИВАН ПЕТРОВ ИВАНОВ"), QStringLiteral("гр. София, ул. Шипка № 5")},
    {QStringLiteral("МАРИЯ ГЕОРГИЕВА"), QStringLiteral("гр. София, бул. Витоша № 12, ап. 3")},
    {QStringLiteral("ЙОРДАН ЪГЛОВ"), QString()},
};

TEST_F(TextExport, WritesHeaderAndOneLinePerRecordInWindows1251WithCrLf) {
    ASSERT_EQ(write(kNameAddress, kThreeFamilies),
              (ExportResult{ExportStatus::Written, QStringLiteral("Файлът е записан успешно."), false}));
    const QByteArray bytes = readFile(file);
    // An empty value still gets its separator, leaving "ЙОРДАН ЪГЛОВ|".
    EXPECT_EQ(bytes, crlfLines({"Име|Адрес", "ИВАН ПЕТРОВ ИВАНОВ|гр. София, ул. Шипка № 5",
                            "МАРИЯ ГЕОРГИЕВА|гр. София, бул. Витоша № 12, ап. 3", "ЙОРДАН ЪГЛОВ|"}));
    // Windows-1251 without a byte-order mark: "И" is one byte, 0xC8.
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xC8);
    EXPECT_EQ(folder(), QStringList{"списък.txt"});
}

// Values are never quoted or escaped: a separator inside a value looks like another column, and an
// embedded CRLF splits one record into two lines. Totals are written last only when they hold one
// value per column.
TEST_F(TextExport, LinesFollowSeparatorTotalsAndRecords) {
    struct Case {
        const char* what;
        QString separator;
        std::vector<QStringList> rows;
        std::optional<QStringList> totals;
        QStringList expected;
    };
    const std::vector<ExportColumn> three{{"Рег.номер", false}, {"Име", false}, {"Тежест(точки)", true}};
    const std::vector<Case> cases{
        {"a separator of several characters is removed whole",
         " ;; ",
         {{"12", "ПЕТЪР", "7,5"}},
         std::nullopt,
         {"Рег.номер ;; Име ;; Тежест(точки)", "12 ;; ПЕТЪР ;; 7,5"}},
        {"an empty separator", "", {{"1", "А", "2"}}, std::nullopt, {"Рег.номерИмеТежест(точки)", "1А2"}},
        {"an empty list gives the header only", "|", {}, std::nullopt, {"Рег.номер|Име|Тежест(точки)"}},
        {"totals make the last line",
         "|",
         {{"1", "А", "2"}, {"2", "Б", "3,5"}},
         QStringList{"", "Общо", "5,5"},
         {"Рег.номер|Име|Тежест(точки)", "1|А|2", "2|Б|3,5", "|Общо|5,5"}},
        {"totals with too few values are left out",
         "|",
         {{"1", "А", "2"}},
         QStringList{"", "5,5"},
         {"Рег.номер|Име|Тежест(точки)", "1|А|2"}},
        {"values holding the separator or a line break go out unchanged",
         "|",
         {{"1", "А|Б", "ред\r\nнов"}},
         std::nullopt,
         {"Рег.номер|Име|Тежест(точки)", "1|А|Б|ред", "нов"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(write(three, c.rows, c.separator, c.totals).status, ExportStatus::Written);
        EXPECT_EQ(readFile(file), crlfLines(c.expected));
    }
}

TEST_F(TextExport, EveryCharacterOfTheCodePageBecomesItsByteWhereverItStands) {
    // Bytes 0x01..0xFF but the unassigned 0x98, decoded by Qt's own codec,
    // after prefixes of 0..8 letters so that each character meets every
    // position within the encoder's blocks of eight.
    QByteArray all;
    for (int b = 1; b < 256; ++b)
        if (b != 0x98)
            all.append(static_cast<char>(b));
    QStringDecoder dec("windows-1251");
    const QString text = dec.decode(all);
    ASSERT_FALSE(dec.hasError());
    std::vector<ExportColumn> columns;
    QStringList row;
    QByteArray expected = "";
    // Nine columns, each value led by 0 to 8 letters Ж, which encode as 0xC6 in the expected bytes
    // built alongside.
    for (int prefix = 0; prefix <= 8; ++prefix) {
        columns.push_back({QString::number(prefix), false});
        row << QString(prefix, QChar(0x0416)) + text; // Ж
        expected += (prefix ? "|" : "") + QByteArray(prefix, '\xC6') + all;
    }
    ASSERT_EQ(write(columns, {row}).status, ExportStatus::Written);
    EXPECT_EQ(readFile(file), "0|1|2|3|4|5|6|7|8\r\n" + expected + "\r\n");
}

// Each refusal returns Failed with open false, leaves "old contents" in place and adds no other
// file to the folder. Its message names the column in quotes, the record as "ред" with its 1-based
// number or "итогите" for totals, and the character.
TEST_F(TextExport, RefusesWhatWindows1251CannotHoldAndKeepsTheOldFile) {
    struct Case {
        const char* what;
        std::vector<ExportColumn> columns;
        QString separator;
        std::optional<QStringList> totals;
        QStringList mentions;
    };
    const std::vector<ExportColumn> greek{{"Име", false}, {"Адрес Ω", false}};
    const std::vector<Case> cases{
        {"a record's value", kNameAddress, "|", std::nullopt, {"\"Адрес\"", "ред 2", "✓"}},
        {"a column title", greek, "|", std::nullopt, {"\"Адрес Ω\"", "Ω"}},
        {"a totals value", kNameAddress, "|", QStringList{"Общо", "✓"}, {"\"Адрес\"", "итогите", "✓"}},
        {"the separator", kNameAddress, "→", std::nullopt, {"Разделителят", "→"}},
    };
    std::vector<QStringList> rows = kThreeFamilies;
    // The second record's address gets a character the code page lacks, reported as "ред 2".
    rows[1][1] = QStringLiteral("гр. ✓ София, ул. Шипка");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(file, "old contents");
        const ExportResult result = write(c.columns, rows, c.separator, c.totals);
        EXPECT_EQ(result.status, ExportStatus::Failed);
        EXPECT_FALSE(result.open);
        EXPECT_EQ(readFile(file), "old contents");
        EXPECT_EQ(folder(), QStringList{"списък.txt"});
        for (const QString& m : c.mentions)
            EXPECT_TRUE(result.message.contains(m)) << result.message.toStdString();
    }
}

// No columns, or titles that join to an empty header, give NoColumns before any file is created.
TEST_F(TextExport, AnEmptyHeaderLineWritesNothing) {
    const ExportResult noColumns{ExportStatus::NoColumns, QStringLiteral("Няма избрани колони за извеждане !"), false};
    EXPECT_EQ(write({}, kThreeFamilies), noColumns);
    // One column with an empty title makes an empty header line too.
    EXPECT_EQ(write({{QString(), false}}, kThreeFamilies), noColumns);
    EXPECT_TRUE(folder().isEmpty());
}

} // namespace
