// The user manual as the build leaves it beside the program: every chapter
// and section of its text is in the contents with the page it starts on,
// the pages are numbered, and every picture the text names is in it.
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

const QString kPdf = QStringLiteral(PELVOR_MANUAL_PDF);
const QString kSource = QStringLiteral(PELVOR_MANUAL_SOURCE);

QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        ADD_FAILURE() << program.toStdString() << " failed: " << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The level-1 and level-2 headings of the text after its title and contents,
// and how many pictures it names.
struct Source {
    QStringList headings;
    int pictures = 0;
};

Source readSource() {
    QFile f(kSource);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << kSource.toStdString();
    Source s;
    bool code = false;
    int chapters = 0;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("```")))
            code = !code;
        if (code)
            continue;
        s.pictures += int(line.count(QLatin1String("![")));
        const bool chapter = line.startsWith(QLatin1String("# "));
        if (chapter)
            ++chapters;
        if ((chapter || line.startsWith(QLatin1String("## "))) && chapters > 2)
            s.headings << line.mid(line.indexOf(QLatin1Char(' ')) + 1).trimmed();
    }
    return s;
}

} // namespace

TEST(Manual, ContentsPointAtTheChaptersAndThePagesAreNumbered) {
    ASSERT_TRUE(QFile::exists(kPdf)) << kPdf.toStdString();
    const Source source = readSource();
    ASSERT_GE(source.headings.size(), 10);

    EXPECT_TRUE(run(QStringLiteral("pdfinfo"), {kPdf}).contains(QRegularExpression(QStringLiteral("Page size:.*\\(A4\\)"))));
    QStringList pages = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), kPdf, QStringLiteral("-")})
                            .split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    ASSERT_GE(pages.size(), 3);

    // The contents page: "Title     page" lines.
    QMap<QString, int> contents;
    static const QRegularExpression entry(QStringLiteral("^\\s*(\\S.*\\S)\\s{2,}(\\d+)\\s*$"));
    for (const QString& line : pages[1].split(QLatin1Char('\n')))
        if (const auto m = entry.match(line); m.hasMatch())
            contents[m.captured(1)] = m.captured(2).toInt();
    for (const QString& heading : source.headings) {
        ASSERT_TRUE(contents.contains(heading)) << "not in the contents: " << heading.toStdString();
        const int page = contents[heading];
        ASSERT_TRUE(page >= 3 && page <= pages.size()) << heading.toStdString();
        const QRegularExpression alone(QStringLiteral("^\\s*") + QRegularExpression::escape(heading) +
                                           QStringLiteral("\\s*$"),
                                       QRegularExpression::MultilineOption);
        EXPECT_TRUE(pages[page - 1].contains(alone)) << heading.toStdString() << " is not on page " << page;
    }

    for (int p = 2; p <= pages.size(); ++p)
        EXPECT_TRUE(pages[p - 1].contains(QStringLiteral("стр. %1 от %2").arg(p).arg(pages.size()))) << "page " << p;
}

TEST(Manual, HoldsEveryPictureItsTextNames) {
    const Source source = readSource();
    ASSERT_GE(source.pictures, 1);
    // "page num type width height color comp bpc enc interp object ...": one
    // row per use of a picture; a picture drawn on two pages is one object.
    QSet<QString> objects;
    for (const QString& line : run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), kPdf}).split(QLatin1Char('\n'))) {
        const QStringList f = line.simplified().split(QLatin1Char(' '));
        if (f.size() > 10 && f[2] == QLatin1String("image"))
            objects.insert(f[10]);
    }
    EXPECT_EQ(objects.size(), source.pictures);
}
