#include "platform/IniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pelvor;

TEST(IniFile, ReadsAndWritesWindows1251WithoutRegardToCase) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pelvor.ini"));
    IniFile ini(path);
    EXPECT_EQ(ini.readString(QStringLiteral("User"), QStringLiteral("pageheader"), QStringLiteral("по подразбиране")),
              QStringLiteral("по подразбиране"));
    ASSERT_TRUE(ini.writeString(QStringLiteral("User"), QStringLiteral("lastuser"), QStringLiteral("иван")));
    ASSERT_TRUE(ini.writeString(QStringLiteral("USER"), QStringLiteral("PageHeader"), QStringLiteral("КЛАСИРАНЕ")));
    ASSERT_TRUE(ini.writeString(QStringLiteral("user"), QStringLiteral("LASTUSER"), QStringLiteral("мария")));
    ASSERT_TRUE(ini.writeString(QStringLiteral("Other"), QStringLiteral("k"), QStringLiteral("v")));

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("[User]\r\nlastuser=\xEC\xE0\xF0\xE8\xFF\r\nPageHeader=\xCA\xCB\xC0\xD1\xC8\xD0\xC0\xCD\xC5\r\n"
                                      "\r\n[Other]\r\nk=v\r\n"));
    EXPECT_EQ(ini.readString(QStringLiteral("uSeR"), QStringLiteral("pageheader")), QStringLiteral("КЛАСИРАНЕ"));
    EXPECT_EQ(ini.sections(), (QStringList{QStringLiteral("User"), QStringLiteral("Other")}));
    ASSERT_TRUE(ini.eraseSection(QStringLiteral("user")));
    EXPECT_EQ(ini.sections(), QStringList{QStringLiteral("Other")});
    EXPECT_FALSE(ini.writeString(QStringLiteral("User"), QStringLiteral("x"), QStringLiteral("😀")));
}

TEST(IniFile, UnwritableFolderFailsAndReadsFallBack) {
    IniFile ini(QStringLiteral("/proc/no-such-folder/pelvor.ini"));
    EXPECT_FALSE(ini.writeString(QStringLiteral("User"), QStringLiteral("lastuser"), QStringLiteral("x")));
    EXPECT_EQ(ini.readString(QStringLiteral("User"), QStringLiteral("pagefooter"), QStringLiteral("Проверил:_________")),
              QStringLiteral("Проверил:_________"));
}

TEST(UserFolder, EndsWithOneSeparator) {
    qputenv("USERPROFILE", QDir::tempPath().toUtf8() + "/profile//");
    EXPECT_EQ(UserFolderPath(), QDir::tempPath() + QStringLiteral("/profile/"));
    qunsetenv("USERPROFILE");
    EXPECT_TRUE(UserFolderPath().endsWith(QLatin1Char('/')));
    EXPECT_FALSE(UserFolderPath().endsWith(QStringLiteral("//")));
}
