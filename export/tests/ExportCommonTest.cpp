/*
 * Tests the parts shared by the three export writers: column-letter stepping, parsing of dialog
 * choices and multi-line texts, and the contract each writer keeps. A parameterised fixture runs
 * the text, document and workbook writers over the same three-record ListSource and job. It swaps
 * in an open handler that only records paths, and a MessageScript that TearDown requires to stay
 * empty, so the writers are shown to return an ExportResult and never show or open anything
 * themselves. presentExportResult is checked on its own, turning a result into a message box or an
 * opened file. A last test walks a ModelRecordSource over a string list model.
 */
#include "WriterTestSupport.h"
#include "export/ModelRecordSource.h"
#include "platform/Opener.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QStringListModel>

#include <gtest/gtest.h>

using namespace pelvor;
using namespace pelvor::test;

namespace {

// Each pair is one step. The cases cover the carry from Z to AA and the carry in the first of two
// letters ("AZ" to "BA"). A lowercase input comes back in upper case ("ab" gives "AC").
TEST(ColumnLetters, NextColumnFollowsTheSheetsNaming) {
    const std::vector<std::pair<QString, QString>> cases{
        {"A", "B"}, {"Y", "Z"}, {"Z", "AA"}, {"ab", "AC"}, {"AY", "AZ"}, {"AZ", "BA"}, {"BZ", "CA"}, {"ZY", "ZZ"},
    };
    for (const auto& [from, to] : cases)
        EXPECT_EQ(NextColumnLetters(from), to) << from.toStdString();
    // 27 columns end at "AA".
    QString letters = "A";
    // The loop makes 26 calls, for i from 1 to 26. The first 25 go from A to Z, and the last
    // carries to AA.
    for (int i = 1; i < 27; ++i)
        letters = NextColumnLetters(letters);
    EXPECT_EQ(letters, "AA");
}

TEST(ExportOptions, ChoicesAndEditTextsTranslate) {
    EXPECT_EQ(orientationFromText("Пейзаж"), PageOrientation::Landscape);
    EXPECT_EQ(orientationFromText("Портрет"), PageOrientation::Portrait);
    // The default text and an out-of-range size such as 21 both give 0, while sizes from 8 to 20
    // come back as numbers.
    EXPECT_EQ(fontSizeFromText("По подразбиране"), 0);
    EXPECT_EQ(fontSizeFromText("8"), 8);
    EXPECT_EQ(fontSizeFromText("20"), 20);
    EXPECT_EQ(fontSizeFromText("21"), 0);

    // textLines splits on LF or CR LF. A single trailing break adds no empty line, and an empty
    // text gives no lines at all. A blank line in the middle is kept, and a lone CR LF gives one
    // empty line.
    const std::vector<std::pair<QString, QStringList>> texts{
        {"", {}},
        {"Списък", {"Списък"}},
        {"Списък\r\n", {"Списък"}},
        {"Списък\r\nна картотеката", {"Списък", "на картотеката"}},
        {"а\n\nб", {"а", "", "б"}},
        {"\r\n", {""}},
    };
    for (const auto& [text, expected] : texts)
        EXPECT_EQ(textLines(text), expected) << text.toStdString();
}

// One writer under test: its entry point, the extension of the file it writes, and the result a
// successful write must equal.
struct Writer {
    const char* name;
    ExportResult (*write)(const ExportJob&);
    const char* extension;
    ExportResult written; // what a written file reports
};
// Lets gtest name a failing parameter by the writer's name instead of printing the struct's bytes.
void PrintTo(const Writer& w, std::ostream* os) { *os << w.name; }

const QString kNoColumns = QStringLiteral("Няма избрани колони за извеждане !");
const QString kWriteError = QStringLiteral("Грешка при запис на файл!");
const QString kTextWritten = QStringLiteral("Файлът е записан успешно.");

// The writers only report: a message box shown or a file opened while they
// run fails the test.
class EveryWriter : public ::testing::TestWithParam<Writer> {
protected:
    // Each writer gets its own folder, emptied first, so folder() sees only what this run made.
    // The open handler is swapped for one that records paths, and the previous handler is kept so
    // TearDown can restore it.
    void SetUp() override {
        dir = testDir() + QStringLiteral("/common-") + GetParam().name;
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        file = dir + QStringLiteral("/справка.") + GetParam().extension;
        previousOpener = setOpenHandler([this](const QString& path) {
            opened << path;
            return OpenResult{};
        });
        job.fileName = file;
        job.columns = {{"Име", false}, {"Тежест(точки)", true}};
        job.records = &source;
        job.title = {"Списък на картотеката"};
    }
    void TearDown() override {
        // Checked after every test whatever its result: no message box was shown and no file was
        // opened.
        EXPECT_TRUE(messages->shown.empty()) << messages->texts().join(" / ").toStdString();
        EXPECT_TRUE(opened.isEmpty());
        setOpenHandler(previousOpener);
    }
    // Hidden files are listed too, so a hidden leftover beside the target would also break the
    // one-file checks.
    QStringList folder() const { return QDir(dir).entryList(QDir::Files | QDir::Hidden); }

    MessageScript messages;
    QString dir, file;
    QStringList opened;
    OpenHandler previousOpener;
    ListSource source{{{"ИВАН", "1,5"}, {"МАРИЯ", "2"}, {"ПЕТЪР", "3,25"}}};
    ExportJob job;
};

TEST_P(EveryWriter, ReportsOneStepPerRecordAndWhatToTellTheUser) {
    std::vector<std::pair<qint64, qint64>> steps;
    // The callback returns true to go on, and every call is kept for the comparison below.
    job.progress = [&](qint64 done, qint64 total) {
        steps.emplace_back(done, total);
        return true;
    };
    ASSERT_EQ(GetParam().write(job), GetParam().written);
    // There is one report before the first record and one after each record, always with the
    // record count as the total. That makes four calls for three records.
    EXPECT_EQ(steps, (std::vector<std::pair<qint64, qint64>>{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
    EXPECT_EQ(folder(), QStringList{QFileInfo(file).fileName()});
}

TEST_P(EveryWriter, CancellingLeavesTheOldFileAndNoTraces) {
    writeFile(file, "old contents");
    // The calls (0,3) and (1,3) return true and (2,3) returns false, so the write stops partway.
    // The old file must come through byte for byte, and nothing else may be left beside it.
    job.progress = [](qint64 done, qint64) { return done < 2; };
    EXPECT_EQ(GetParam().write(job), (ExportResult{ExportStatus::Cancelled, QString(), false}));
    EXPECT_EQ(readFile(file), "old contents");
    EXPECT_EQ(folder(), QStringList{QFileInfo(file).fileName()});
}

TEST_P(EveryWriter, ReplacesAnExistingFileWhole) {
    // The old file is 1 MiB of x bytes. A shorter result with no run of x left shows the file was
    // replaced as a whole, not overwritten from the start.
    writeFile(file, QByteArray(1 << 20, 'x'));
    ASSERT_EQ(GetParam().write(job), GetParam().written);
    const QByteArray bytes = readFile(file);
    EXPECT_LT(bytes.size(), 1 << 20);
    EXPECT_FALSE(bytes.contains("xxxx"));
}

TEST_P(EveryWriter, WithoutColumnsWritesNothing) {
    job.columns.clear();
    // An export with no columns is refused before the disk is touched, so the folder stays empty.
    EXPECT_EQ(GetParam().write(job), (ExportResult{ExportStatus::NoColumns, kNoColumns, false}));
    EXPECT_TRUE(folder().isEmpty());
}

TEST_P(EveryWriter, AMissingFolderFailsWithTheSystemsReason) {
    // The parent folder does not exist, so the write fails. The message must be the fixed error
    // line, a newline, then a non-empty reason from the system.
    job.fileName = dir + QStringLiteral("/няма/справка.") + GetParam().extension;
    const ExportResult result = GetParam().write(job);
    EXPECT_EQ(result.status, ExportStatus::Failed);
    EXPECT_FALSE(result.open);
    const QStringList lines = result.message.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2) << result.message.toStdString();
    EXPECT_EQ(lines[0], kWriteError);
    EXPECT_FALSE(lines[1].isEmpty());
    EXPECT_TRUE(folder().isEmpty());
}

// Text files report a success text and are not opened. Documents and workbooks carry no text and
// ask to be opened. The last lambda names each instance after its writer.
INSTANTIATE_TEST_SUITE_P(
    Writers, EveryWriter,
    ::testing::Values(Writer{"text", &WriteTextLines, "txt", {ExportStatus::Written, kTextWritten, false}},
                      Writer{"docx", &WriteWordDocument, "docx", {ExportStatus::Written, QString(), true}},
                      Writer{"xlsx", &WriteExcelWorkbook, "xlsx", {ExportStatus::Written, QString(), true}}),
    [](const auto& info) { return std::string(info.param.name); });

// Each case runs presentExportResult with a fresh MessageScript and a temporary open handler, then
// compares the boxes shown and the paths opened.
TEST(PresentExportResult, ShowsTheTextAndOpensWhatIsToBeOpened) {
    struct Case {
        const char* what;
        ExportResult result;
        OpenResult openResult;
        QStringList shown; // "icon|caption|text"
        bool opens;
    };
    // A failure message carries its reason after a newline, and it is expected to be shown
    // unchanged.
    const QString failure = kWriteError + QStringLiteral("\nNo space left on device");
    const std::vector<Case> cases{
        {"a text file: the success text only",
         {ExportStatus::Written, kTextWritten, false},
         {},
         {"info||" + kTextWritten},
         false},
        {"a document or workbook: opened, nothing shown", {ExportStatus::Written, QString(), true}, {}, {}, true},
        {"a file that does not open",
         {ExportStatus::Written, QString(), true},
         {false, QStringLiteral("no program for .docx")},
         {QStringLiteral("error|Грешка|Файлът е записан, но не може да бъде отворен.\nno program for .docx")},
         true},
        {"no columns", {ExportStatus::NoColumns, kNoColumns, false}, {}, {"error|Грешка|" + kNoColumns}, false},
        {"a write error", {ExportStatus::Failed, failure, false}, {}, {"error|Грешка|" + failure}, false},
        {"a cancellation says nothing", {ExportStatus::Cancelled, QString(), false}, {}, {}, false},
    };
    const QString path = testDir() + QStringLiteral("/справка.docx");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MessageScript messages;
        QStringList opened;
        // The handler returns the case's OpenResult so that a failed open can be simulated. The
        // previous handler is put back right after the call.
        const OpenHandler previous = setOpenHandler([&](const QString& p) {
            opened << p;
            return c.openResult;
        });
        presentExportResult(c.result, path);
        setOpenHandler(previous);
        QStringList shown;
        for (const ScriptedMessages::Shown& m : messages->shown) {
            // Each box shown becomes "icon|caption|text". Icons other than error and information
            // fold into "other".
            const char* icon = m.icon == MsgIcon::Error ? "error" : m.icon == MsgIcon::Information ? "info" : "other";
            shown << QStringList{icon, m.caption, m.text}.join(QLatin1Char('|'));
        }
        EXPECT_EQ(shown, c.shown);
        // An open happens only in the cases that ask for it, and only of the path passed in.
        EXPECT_EQ(opened, c.opens ? QStringList{path} : QStringList{});
    }
}

} // namespace

TEST(ModelRecordSource, WalksTheChosenColumnsAsShown) {
    QStringListModel model({QStringLiteral("първи"), QStringLiteral("втори"), QStringLiteral("трети")});
    // The column list {0, 0} takes column 0 twice, so each record gives two values. After first()
    // and one next(), the cursor is on the second row.
    ModelRecordSource all(model, {0, 0});
    EXPECT_EQ(all.recordCount(), 3);
    QStringList values;
    all.first();
    all.next();
    all.values(values);
    EXPECT_EQ(values, (QStringList{QStringLiteral("втори"), QStringLiteral("втори")}));
    // Two more steps go past the third row, so eof() turns true.
    all.next();
    all.next();
    EXPECT_TRUE(all.eof());
    // The third argument caps the record count at 2 of the model's 3 rows.
    ModelRecordSource limited(model, {0}, 2);
    EXPECT_EQ(limited.recordCount(), 2);
}
