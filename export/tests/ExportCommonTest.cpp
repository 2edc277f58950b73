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

TEST(ColumnLetters, NextColumnFollowsTheSheetsNaming) {
    const std::vector<std::pair<QString, QString>> cases{
        {"A", "B"}, {"Y", "Z"}, {"Z", "AA"}, {"ab", "AC"}, {"AY", "AZ"}, {"AZ", "BA"}, {"BZ", "CA"}, {"ZY", "ZZ"},
    };
    for (const auto& [from, to] : cases)
        EXPECT_EQ(NextColumnLetters(from), to) << from.toStdString();
    // 27 columns end at "AA".
    QString letters = "A";
    for (int i = 1; i < 27; ++i)
        letters = NextColumnLetters(letters);
    EXPECT_EQ(letters, "AA");
}

TEST(ExportOptions, ChoicesAndEditTextsTranslate) {
    EXPECT_EQ(orientationFromText("Пейзаж"), PageOrientation::Landscape);
    EXPECT_EQ(orientationFromText("Портрет"), PageOrientation::Portrait);
    EXPECT_EQ(fontSizeFromText("По подразбиране"), 0);
    EXPECT_EQ(fontSizeFromText("8"), 8);
    EXPECT_EQ(fontSizeFromText("20"), 20);
    EXPECT_EQ(fontSizeFromText("21"), 0);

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

struct Writer {
    const char* name;
    ExportStatus (*write)(const ExportJob&);
    const char* extension;
    bool opens;
};

class EveryWriter : public ::testing::TestWithParam<Writer> {
protected:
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
    void TearDown() override { setOpenHandler(previousOpener); }
    QStringList folder() const { return QDir(dir).entryList(QDir::Files | QDir::Hidden); }

    MessageScript messages;
    QString dir, file;
    QStringList opened;
    OpenHandler previousOpener;
    ListSource source{{{"ИВАН", "1,5"}, {"МАРИЯ", "2"}, {"ПЕТЪР", "3,25"}}};
    ExportJob job;
};

TEST_P(EveryWriter, ReportsOneStepPerRecordAndOpensOnlyDocuments) {
    std::vector<std::pair<qint64, qint64>> steps;
    job.progress = [&](qint64 done, qint64 total) {
        steps.emplace_back(done, total);
        return true;
    };
    ASSERT_EQ(GetParam().write(job), ExportStatus::Written);
    EXPECT_EQ(steps, (std::vector<std::pair<qint64, qint64>>{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
    EXPECT_EQ(folder(), QStringList{QFileInfo(file).fileName()});
    EXPECT_EQ(opened, GetParam().opens ? QStringList{file} : QStringList{});
}

TEST_P(EveryWriter, CancellingLeavesTheOldFileAndNoTraces) {
    writeFile(file, "old contents");
    job.progress = [](qint64 done, qint64) { return done < 2; };
    EXPECT_EQ(GetParam().write(job), ExportStatus::Cancelled);
    EXPECT_EQ(readFile(file), "old contents");
    EXPECT_EQ(folder(), QStringList{QFileInfo(file).fileName()});
    EXPECT_TRUE(messages->shown.empty());
    EXPECT_TRUE(opened.isEmpty());
}

TEST_P(EveryWriter, ReplacesAnExistingFileWhole) {
    writeFile(file, QByteArray(1 << 20, 'x'));
    ASSERT_EQ(GetParam().write(job), ExportStatus::Written);
    const QByteArray bytes = readFile(file);
    EXPECT_LT(bytes.size(), 1 << 20);
    EXPECT_FALSE(bytes.contains("xxxx"));
}

TEST_P(EveryWriter, WithoutColumnsWritesNothing) {
    job.columns.clear();
    EXPECT_EQ(GetParam().write(job), ExportStatus::NoColumns);
    EXPECT_EQ(messages->texts(), QStringList{"Няма избрани колони за извеждане !"});
    EXPECT_TRUE(folder().isEmpty());
    EXPECT_TRUE(opened.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Writers, EveryWriter,
                         ::testing::Values(Writer{"text", &WriteTextLines, "txt", false},
                                           Writer{"docx", &WriteWordDocument, "docx", true},
                                           Writer{"xlsx", &WriteExcelWorkbook, "xlsx", true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

TEST(ModelRecordSource, WalksTheChosenColumnsAsShown) {
    QStringListModel model({QStringLiteral("първи"), QStringLiteral("втори"), QStringLiteral("трети")});
    ModelRecordSource all(model, {0, 0});
    EXPECT_EQ(all.recordCount(), 3);
    QStringList values;
    all.first();
    all.next();
    all.values(values);
    EXPECT_EQ(values, (QStringList{QStringLiteral("втори"), QStringLiteral("втори")}));
    all.next();
    all.next();
    EXPECT_TRUE(all.eof());
    ModelRecordSource limited(model, {0}, 2);
    EXPECT_EQ(limited.recordCount(), 2);
}
