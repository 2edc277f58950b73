// The desktop entry the build makes: valid for the desktops, and naming the
// program, its icon and its window class as the rest of the build makes them.
#include "Run.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <gtest/gtest.h>

namespace {

const QString kEntry = QStringLiteral(PELVOR_DESKTOP_ENTRY);
const QString kTheme = QStringLiteral(PELVOR_ICON_THEME);

// The keys of the [Desktop Entry] group.
QMap<QString, QString> readEntry() {
    QFile f(kEntry);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << kEntry.toStdString();
    QMap<QString, QString> keys;
    bool inGroup = false;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('[')))
            inGroup = line == QLatin1String("[Desktop Entry]");
        else if (const qsizetype eq = line.indexOf(QLatin1Char('=')); inGroup && eq > 0)
            keys.insert(line.left(eq), line.mid(eq + 1));
    }
    return keys;
}

} // namespace

TEST(DesktopEntry, PassesDesktopFileValidate) {
    const auto r = packaging_test::run(QStringLiteral("desktop-file-validate"), {kEntry});
    ASSERT_TRUE(r.started) << "desktop-file-validate is missing (package desktop-file-utils)";
    EXPECT_EQ(r.exitCode, 0);
    // Warnings and hints leave the exit code 0; our own entry has none.
    EXPECT_EQ((r.out + r.err).toStdString(), "");
}

TEST(DesktopEntry, NamesTheProgramItsIconAndItsWindowClass) {
    const QMap<QString, QString> keys = readEntry();
    const QString program = QStringLiteral(PELVOR_PROGRAM_NAME);
    const QFileInfo exec(keys.value(QStringLiteral("Exec")));
    EXPECT_TRUE(exec.isAbsolute()) << exec.filePath().toStdString();
    EXPECT_EQ(exec.fileName().toStdString(), program.toStdString());
    // Qt on X11 takes the window class from the executable's name.
    EXPECT_EQ(keys.value(QStringLiteral("StartupWMClass")).toStdString(), program.toStdString());
    const QString icon = keys.value(QStringLiteral("Icon"));
    ASSERT_FALSE(icon.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("%1/scalable/apps/%2.svg").arg(kTheme, icon))) << icon.toStdString();
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("%1/48x48/apps/%2.png").arg(kTheme, icon))) << icon.toStdString();
}
