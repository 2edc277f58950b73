// The manual page of pelvor-admin against the tool's own --help: every
// command with its arguments and every option, so that neither can change
// without the other; and the built page reads without warnings.
#include "Run.h"

#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using Synopses = std::map<std::string, std::string>; // command -> its arguments, in lower case

QString adminHelp() {
    const auto r = packaging_test::run(QStringLiteral(PELVOR_ADMIN), {QStringLiteral("--help")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QString::fromUtf8(r.out);
}

QString pageSource() {
    QFile f(QStringLiteral(PELVOR_ADMIN_MAN_SOURCE));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return QString::fromUtf8(f.readAll());
}

// The lines from `start` up to the first line that `end` matches.
QStringList linesBetween(const QString& text, const QString& start, const QRegularExpression& end) {
    const QStringList lines = text.split(QLatin1Char('\n'));
    const qsizetype from = lines.indexOf(start);
    EXPECT_GE(from, 0) << start.toStdString();
    QStringList part;
    for (qsizetype i = from + 1; from >= 0 && i < lines.size() && !end.match(lines[i]).hasMatch(); ++i)
        part << lines[i];
    return part;
}

// "Commands:" of --help: a command starts a line after two blanks; its
// arguments are the words in capitals and the bracketed options after it.
Synopses helpCommands(const QString& help) {
    static const QRegularExpression entry(
        QStringLiteral(R"(^  ([a-z][a-z-]*)((?: (?:[A-Z]+|\[--[a-z]+(?: [A-Z]+)?\]))*))"));
    Synopses s;
    for (const QString& line :
         linesBetween(help, QStringLiteral("Commands:"), QRegularExpression(QStringLiteral("^$"))))
        if (const auto m = entry.match(line); m.hasMatch())
            s[m.captured(1).toStdString()] = m.captured(2).trimmed().toLower().toStdString();
    return s;
}

// "# COMMANDS" of the page: a command starts an unindented line in bold,
// its arguments follow in the page's markup.
Synopses pageCommands(const QString& source) {
    static const QRegularExpression entry(QStringLiteral(R"(^\*([a-z][a-z-]*)\*(.*)$)"));
    Synopses s;
    for (const QString& line :
         linesBetween(source, QStringLiteral("# COMMANDS"), QRegularExpression(QStringLiteral("^# "))))
        if (const auto m = entry.match(line); m.hasMatch()) {
            QString args = m.captured(2);
            args.remove(QLatin1Char('*')).remove(QLatin1Char('_'));
            s[m.captured(1).toStdString()] = args.simplified().toLower().toStdString();
        }
    return s;
}

} // namespace

TEST(AdminManPage, ListsEveryCommandOfTheHelpWithItsArguments) {
    const Synopses help = helpCommands(adminHelp());
    ASSERT_GE(help.size(), 9u) << adminHelp().toStdString();
    EXPECT_EQ(pageCommands(pageSource()), help);
}

TEST(AdminManPage, DescribesEveryOptionOfTheHelp) {
    const QString source = pageSource();
    static const QRegularExpression option(QStringLiteral("--[a-z][a-z-]*"));
    int options = 0;
    for (const auto& m : option.globalMatch(adminHelp())) {
        ++options;
        EXPECT_TRUE(source.contains(QLatin1Char('*') + m.captured() + QLatin1Char('*'))) << m.captured().toStdString();
    }
    EXPECT_GE(options, 5);
}

// Both manual pages, pelvor(1) and pelvor-admin(1).
TEST(ManPages, ReadWithoutWarnings) {
    const QString groff = QStandardPaths::findExecutable(QStringLiteral("groff"));
    if (groff.isEmpty())
        GTEST_SKIP() << "groff is missing (package groff-base)";
    for (const char* file : {PELVOR_ADMIN_MAN, PELVOR_MAN}) {
        SCOPED_TRACE(file);
        const auto page = packaging_test::run(QStringLiteral("gzip"), {QStringLiteral("-dc"), QString::fromUtf8(file)});
        ASSERT_EQ(page.exitCode, 0) << page.err.toStdString();
        ASSERT_TRUE(page.out.contains(".TH")) << "not a manual page";
        // -k reads the page as UTF-8, as man does; -ww turns every warning on.
        const auto r = packaging_test::run(groff,
                                           {QStringLiteral("-k"), QStringLiteral("-man"), QStringLiteral("-Tutf8"),
                                            QStringLiteral("-ww"), QStringLiteral("-z")},
                                           page.out);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err.toStdString(), "");
    }
}
