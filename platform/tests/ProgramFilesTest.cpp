#include "platform/ProgramFiles.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace pelvor;

namespace {

void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

} // namespace

// The files are found the same way in a build tree (everything beside the
// program) and in an installed tree (bin/, lib/pelvor/, share/pelvor/).
TEST(ProgramFiles, AreFoundBesideTheProgramThenInTheInstalledFolders) {
    const QString root = test::testDir() + QStringLiteral("/installed");
    QDir(root).removeRecursively();
    const QString bin = root + QStringLiteral("/bin");
    QDir().mkpath(bin);
    touch(root + QStringLiteral("/lib/pelvor/libVelmarLogin.so"));
    touch(root + QStringLiteral("/share/pelvor/Pelvor_card.rtf"));

    EXPECT_EQ(pluginFileFrom(bin, QStringLiteral("libVelmarLogin.so")),
              root + QStringLiteral("/lib/pelvor/libVelmarLogin.so"));
    EXPECT_EQ(pluginFileFrom(bin, QStringLiteral("libother.so")), QStringLiteral("libother.so"));
    EXPECT_EQ(pluginFileFrom(bin, QStringLiteral("/opt/x/libVelmarLogin.so")),
              QStringLiteral("/opt/x/libVelmarLogin.so"));
    EXPECT_EQ(programDataFoldersFrom(bin), (QStringList{bin, root + QStringLiteral("/share/pelvor")}));

    // One beside the program comes first, as in the build tree.
    touch(bin + QStringLiteral("/libVelmarLogin.so"));
    EXPECT_EQ(pluginFileFrom(bin, QStringLiteral("libVelmarLogin.so")), bin + QStringLiteral("/libVelmarLogin.so"));
}
