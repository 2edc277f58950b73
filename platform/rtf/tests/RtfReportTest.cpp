/*
 * Tests Report end to end with real files in a fresh directory per test. The cases cover duplicate
 * variable names, replacing an old output, failures that leave no output, the wording of open
 * errors, and a round trip through LibreOffice. OpenSpy swaps the process-wide open handler for
 * one that records each path and returns a fixed result, so no document is handed to the system's
 * program. It restores the previous handler when destroyed, so spies nest in scope order. Paths
 * come from test::testDir() and from the corpus directory that the build defines.
 */
#include "platform/rtf/RtfReport.h"

#include "platform/Opener.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

// Readable QStrings in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using namespace pelvor;
using namespace pelvor::rtf;

namespace {

// Records what would be opened and answers with a fixed result.
class OpenSpy {
public:
    // The handler captures this, so the spy must stay in scope for as long as anything may open a
    // file.
    explicit OpenSpy(OpenResult result = {}) : result_(std::move(result)) {
        previous_ = setOpenHandler([this](const QString& path) {
            opened << path;
            return result_;
        });
    }
    // Restores whatever handler was set before, including another spy's.
    ~OpenSpy() { setOpenHandler(previous_); }
    QStringList opened;

private:
    OpenResult result_;
    OpenHandler previous_;
};

// Leftovers from earlier runs are deleted first, so the directory listings checked later hold only
// this test's files.
QString freshDir(const QString& name) {
    QDir dir(test::testDir() + QStringLiteral("/") + name);
    dir.removeRecursively();
    QDir().mkpath(dir.path());
    return dir.path();
}

// ASSERT_TRUE here returns only from writeFile; the test itself continues after a failed write.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// A missing or unreadable file reads as empty bytes.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString corpusFile(const char* name) { return QStringLiteral(RTF_CORPUS_DIR "/") + QLatin1String(name); }

} // namespace

// The same spelling and a different letter case are both refused with the same message; after
// clearVariables the name is free again.
TEST(RtfReport, EachNameIsDefinedOnceInAnyLetterCase) {
    Report report;
    report.addVariable(QStringLiteral("reg_nomer"), QStringLiteral("1"));
    for (const QString& name : {QStringLiteral("reg_nomer"), QStringLiteral("REG_Nomer")}) {
        try {
            report.addVariable(name, QStringLiteral("2"));
            ADD_FAILURE() << "defined twice: " << name.toStdString();
        } catch (const Error& e) {
            EXPECT_EQ(e.kind(), ErrorKind::DuplicateVariable);
            EXPECT_EQ(e.message(), QStringLiteral("Can't add report variable ") + name +
                                       QStringLiteral(" - variable already exists"));
        }
    }
    report.clearVariables();
    EXPECT_NO_THROW(report.addVariable(QStringLiteral("Reg_Nomer"), QStringLiteral("2")));
}

TEST(RtfReport, ReplacesAnOldOutputAndOpensTheNewOne) {
    const QString dir = freshDir(QStringLiteral("rtf-replace"));
    const QString templ = dir + QStringLiteral("/card.rtf"), output = dir + QStringLiteral("/output.rtf");
    writeFile(templ, "{\\rtf1 \\\\reg_nomer\\\\}");
    // The old output is longer than the new one and readable only by its owner; the exact
    // comparison below shows that it was replaced, not overwritten in place.
    writeFile(output, "old output, longer than the new one");
    QFile::setPermissions(output, QFile::ReadOwner);

    OpenSpy spy;
    Report report;
    report.setFiles(templ, output);
    report.addVariable(QStringLiteral("reg_nomer"), QStringLiteral("1"));
    // Only the value added after clearVariables may appear in the output.
    report.clearVariables();
    report.addVariable(QStringLiteral("reg_nomer"), QStringLiteral("2"));
    report.generateAndOpen();

    // The template's "\\reg_nomer\\" becomes "\lang0 2" and the rest of the file is unchanged.
    EXPECT_EQ(readFile(output), QByteArray("{\\rtf1 \\lang0 2}"));
    EXPECT_EQ(spy.opened, QStringList{output});
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), (QStringList{QStringLiteral("card.rtf"), QStringLiteral("output.rtf")}))
        << "no temporary file is left behind";
}

TEST(RtfReport, AFailedGenerationLeavesNoOutputAndOpensNothing) {
    const QString dir = freshDir(QStringLiteral("rtf-fail"));
    const QString templ = dir + QStringLiteral("/card.rtf"), output = dir + QStringLiteral("/output.rtf");
    // The last case expects offset 27, which is the template's length, because unclosed groups are
    // reported at the end of the input.
    const struct {
        QByteArray content;
        ErrorKind kind;
        QString message;
    } cases[] = {
        {"Hello", ErrorKind::NotRtf, QStringLiteral("Template is not RTF file.")},
        {"", ErrorKind::NotRtf, QStringLiteral("Template is not RTF file.")},
        {"{\\rtf1 \\\\reg_nomer\\\\ {\\b x}", ErrorKind::Malformed,
         QStringLiteral("Template is malformed: unbalanced braces, 1 group(s) not closed at offset 27.")},
    };
    // Each case starts with an old output; after the failure that file is gone and nothing was
    // opened.
    for (const auto& c : cases) {
        writeFile(templ, c.content);
        writeFile(output, "old");
        OpenSpy spy;
        Report report;
        report.setFiles(templ, output);
        report.addVariable(QStringLiteral("reg_nomer"), QStringLiteral("1"));
        try {
            report.generateAndOpen();
            ADD_FAILURE() << "accepted " << c.content.constData();
        } catch (const Error& e) {
            EXPECT_EQ(e.kind(), c.kind);
            EXPECT_EQ(e.message(), c.message);
        }
        EXPECT_FALSE(QFile::exists(output)) << c.content.constData();
        EXPECT_TRUE(spy.opened.isEmpty());
        EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{QStringLiteral("card.rtf")});
    }

    // A template too large is refused before it is read (a sparse file here).
    QFile big(templ);
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write("{\\rtf1 ");
    // Resizing to kMaxTemplateSize + 1 = 67108865 bytes puts the file just over the limit without
    // writing its content.
    big.resize(kMaxTemplateSize + 1);
    big.close();
    Report report;
    report.setFiles(templ, output);
    try {
        report.generateAndOpen();
        ADD_FAILURE() << "accepted a huge template";
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), ErrorKind::TooLarge);
        EXPECT_EQ(e.message(), QStringLiteral("Template is too large: 67108865 bytes (at most 64 MB)."));
    }

    // A missing template reports the system's reason; an output path equal to the template is
    // refused, and the check after the loop shows that the template survives.
    const struct {
        QString templ, output, message;
    } fileCases[] = {
        {dir + QStringLiteral("/missing.rtf"), output,
         QStringLiteral("Can't open template file %1/missing.rtf: No such file or directory").arg(dir)},
        {templ, templ, QStringLiteral("Output file %1 is the template file.").arg(templ)},
    };
    // A valid template again, so that only the paths cause these errors.
    writeFile(templ, "{\\rtf1 x}");
    for (const auto& c : fileCases) {
        report.setFiles(c.templ, c.output);
        try {
            report.generateAndOpen();
            ADD_FAILURE() << "no error for " << c.message.toStdString();
        } catch (const Error& e) {
            EXPECT_EQ(e.kind(), ErrorKind::File);
            EXPECT_EQ(e.message(), c.message);
        }
    }
    EXPECT_EQ(readFile(templ), QByteArray("{\\rtf1 x}")) << "the template is never deleted as the output";
}

// Known opener messages keep a fixed wording with a capital letter, "Permission denied" becomes
// the access message, and anything else is "Reason unknown."; the output is still written before
// opening fails.
TEST(RtfReport, AnOpenFailureNamesTheReason) {
    const QString dir = freshDir(QStringLiteral("rtf-open"));
    const QString templ = dir + QStringLiteral("/card.rtf"), output = dir + QStringLiteral("/output.rtf");
    writeFile(templ, "{\\rtf1 x}");

    // What the system's opener says for a missing file.
    const QString missing = [] {
        // With the handler cleared, openWithSystem gives its own answer for a path that does not
        // exist; the previous handler is restored before the spies run.
        const OpenHandler own = setOpenHandler({});
        const QString reason = openWithSystem(QStringLiteral("/nonexistent/output.rtf")).error;
        setOpenHandler(own);
        return reason;
    }();

    const struct {
        QString reported;
        QString reason;
    } cases[] = {
        {missing, QStringLiteral("The specified file was not found.")},
        {QStringLiteral("There is no application associated with the given file name extension."),
         QStringLiteral("There is no application associated with the given filename extension.")},
        {QStringLiteral("The operating system denied access to the specified file."),
         QStringLiteral("The operating system denied access to the specified file.")},
        {QStringLiteral("The specified path was not found."), QStringLiteral("The specified path was not found.")},
        {QStringLiteral("a sharing violation occurred."), QStringLiteral("A sharing violation occurred.")},
        {QStringLiteral("Permission denied"), QStringLiteral("The operating system denied access to the specified file.")},
        {QStringLiteral("xdg-open crashed"), QStringLiteral("Reason unknown.")},
    };
    for (const auto& c : cases) {
        // Each spy reports a failure with the given text.
        OpenSpy spy({false, c.reported});
        Report report;
        report.setFiles(templ, output);
        try {
            report.generateAndOpen();
            ADD_FAILURE() << "no error for " << c.reported.toStdString();
        } catch (const Error& e) {
            EXPECT_EQ(e.kind(), ErrorKind::Open);
            EXPECT_EQ(e.message(), QStringLiteral("Failed to open report results. Error message: ") + c.reason)
                << c.reported.toStdString();
        }
        EXPECT_EQ(spy.opened, QStringList{output});
        EXPECT_EQ(readFile(output), QByteArray("{\\rtf1 x}")) << "the output is written before it is opened";
    }
}

// Templates written by word processors, filled with Cyrillic values, read
// back by LibreOffice as plain text.
TEST(RtfReport, LibreOfficeShowsTheFilledValues) {
    // The round trip needs LibreOffice; without it the test is skipped, not failed.
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    const QString dir = freshDir(QStringLiteral("rtf-libreoffice"));
    const QString members = QStringLiteral("Титуляр с име Иван Петров и ЕГН 7501020018;\r\n"
                                           "Съпруга с име Мария Петрова и ЕГН 7803040015;");
    // The values include quotes, braces, a backslash, characters outside Windows-1251 and a CR LF
    // pair.
    const QList<std::pair<QString, QString>> values = {
        {QStringLiteral("reg_nomer"), QStringLiteral("12/А")},
        {QStringLiteral("reg_date"), QStringLiteral("26.10.2005г.")},
        {QStringLiteral("address"), QStringLiteral("ул. „Шипка“ № 5, вх. {Б}")},
        {QStringLiteral("add_date"), QStringLiteral("01.02.1999г.")},
        {QStringLiteral("group"), QStringLiteral("Първа")},
        {QStringLiteral("cond"), QStringLiteral("Картотекиран")},
        {QStringLiteral("cond_info"), QStringLiteral("няма")},
        {QStringLiteral("chlenove"), members},
        {QStringLiteral("notes1"), QString::fromUtf8("Łódź \\ 😀 €")},
        {QStringLiteral("date_now"), QStringLiteral("12.03.2024 г.")},
        {QStringLiteral("podpis_name"), QStringLiteral("/Иванов/")},
    };

    for (const char* name : {"card-libreoffice.rtf", "word-style.rtf"}) {
        SCOPED_TRACE(name);
        const QString output = dir + QStringLiteral("/output.rtf");
        OpenSpy spy;
        Report report;
        report.setFiles(corpusFile(name), output);
        for (const auto& [variable, value] : values)
            report.addVariable(variable, value);
        report.generateAndOpen();

        QProcess lo;
        // A private profile under the test directory keeps the conversion away from the user's own
        // LibreOffice settings.
        lo.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + dir + QStringLiteral("/profile"),
                           QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                           QStringLiteral("txt:Text (encoded):UTF8"), QStringLiteral("--outdir"), dir, output});
        ASSERT_TRUE(lo.waitForFinished(180000)) << "LibreOffice did not finish";
        const QString text = QString::fromUtf8(readFile(dir + QStringLiteral("/output.txt")));
        // An empty text means the conversion failed, and LibreOffice's error output is shown.
        ASSERT_FALSE(text.isEmpty()) << lo.readAllStandardError().constData();
        const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r?\n")));

        // The template is lowered because references match in any letter case; a variable whose
        // name does not appear in the template is not checked.
        const QByteArray source = readFile(corpusFile(name)).toLower();
        for (const auto& [variable, value] : values) {
            if (!source.contains(variable.toLatin1()))
                continue;
            // The members value spans two paragraphs, so it is checked line by line below instead.
            if (variable != QStringLiteral("chlenove")) {
                EXPECT_TRUE(text.contains(value)) << variable.toStdString() << " in\n" << text.toStdString();
            }
            EXPECT_FALSE(text.contains(QStringLiteral("\\") + variable + QStringLiteral("\\"), Qt::CaseInsensitive))
                << variable.toStdString() << " not replaced";
        }
        // The carriage return between members starts a new paragraph.
        const qsizetype first = lines.indexOf(members.section(QStringLiteral("\r\n"), 0, 0));
        ASSERT_GE(first, 0) << text.toStdString();
        EXPECT_EQ(lines.value(first + 1), members.section(QStringLiteral("\r\n"), 1, 1));
    }
}
