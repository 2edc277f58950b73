/*
 * Checks IniFile against files on disk. It covers section and key lookup that ignores letter case,
 * and the exact bytes written, with CRLF line ends and a blank line before each new section. It
 * also covers writeStrings applying either all of its values or none, readSections gathering every
 * section including repeated ones, and refusal of values that would break the one-line-per-entry
 * layout. The last tests cover failure on an unwritable folder and how UserFolderPath ends.
 */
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
    // The file does not exist yet, so the default is returned.
    EXPECT_EQ(ini.readString(QStringLiteral("User"), QStringLiteral("pageheader"), QStringLiteral("по подразбиране")),
              QStringLiteral("по подразбиране"));
    ASSERT_TRUE(ini.writeString(QStringLiteral("User"), QStringLiteral("lastuser"), QStringLiteral("иван")));
    // Writing in another letter case updates the existing entry; the file keeps the section and
    // key names as first written, as the bytes below show.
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
    // A character the file's encoding cannot hold makes the write return false.
    EXPECT_FALSE(ini.writeString(QStringLiteral("User"), QStringLiteral("x"), QStringLiteral("😀")));
}

TEST(IniFile, WritesSeveralValuesWithOneRewriteAndReadsEverySection) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("views.ini"));
    IniFile ini(path);
    const auto bytes = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A comment line and an existing order are in place before the batch writes, and the
        // expected bytes show that both survive.
        f.write("; views\r\n[A]\r\nKeep=1\r\nKey=old\r\n\r\n[B]\r\nx=y\r\n");
    }
    // "a" finds section [A] and KEY updates Key in place; Added and added are one key, so the
    // later value wins and the first spelling stays.
    ASSERT_TRUE(ini.writeStrings(QStringLiteral("a"), {{QStringLiteral("KEY"), QStringLiteral("new")},
                                                       {QStringLiteral("Added"), QStringLiteral("2")},
                                                       {QStringLiteral("added"), QStringLiteral("3")}}));
    // A section not yet in the file is appended after B, with a blank line before it.
    ASSERT_TRUE(ini.writeStrings(QStringLiteral("C"), {{QStringLiteral("k"), QStringLiteral("ж")}}));
    const QByteArray written =
        "; views\r\n[A]\r\nKeep=1\r\nKey=new\r\nAdded=3\r\n\r\n[B]\r\nx=y\r\n\r\n[C]\r\nk=\xE6\r\n";
    EXPECT_EQ(bytes(), written);
    // One value that cannot be encoded refuses the whole batch, so x=z is not written either and
    // the file is byte for byte unchanged.
    EXPECT_FALSE(ini.writeStrings(
        QStringLiteral("B"), {{QStringLiteral("x"), QStringLiteral("z")}, {QStringLiteral("w"), QStringLiteral("😀")}}));
    EXPECT_EQ(bytes(), written);

    ASSERT_TRUE(ini.writeString(QStringLiteral("B"), QStringLiteral("more"), QStringLiteral("1")));
    ASSERT_TRUE(ini.writeString(QStringLiteral("a"), QStringLiteral("Key"), QStringLiteral("last")));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::Append));
        // A second [a] section is appended by hand; readSections merges it into the first A and
        // keeps duplicate keys in file order.
        f.write("[a]\r\nKey=later\r\nOnlyHere=5\r\n");
    }
    std::vector<IniSection> sections;
    ASSERT_TRUE(ini.readSections(sections));
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[0].name, QStringLiteral("A"));
    EXPECT_EQ(sections[0].entries, (IniEntries{{QStringLiteral("Keep"), QStringLiteral("1")},
                                               {QStringLiteral("Key"), QStringLiteral("last")},
                                               {QStringLiteral("Added"), QStringLiteral("3")},
                                               {QStringLiteral("Key"), QStringLiteral("later")},
                                               {QStringLiteral("OnlyHere"), QStringLiteral("5")}}));
    EXPECT_EQ(sections[1].entries,
              (IniEntries{{QStringLiteral("x"), QStringLiteral("y")}, {QStringLiteral("more"), QStringLiteral("1")}}));
    EXPECT_EQ(sections[2].entries, (IniEntries{{QStringLiteral("k"), QStringLiteral("ж")}}));

    // A missing file counts as success with no sections, and the vector that still held three is
    // cleared.
    EXPECT_TRUE(IniFile(dir.filePath(QStringLiteral("missing.ini"))).readSections(sections));
    EXPECT_TRUE(sections.empty());
    // A folder cannot be read as a file, so this fails.
    EXPECT_FALSE(IniFile(dir.path()).readSections(sections));
}

// A value is one line of the file: one that would end the line early, or
// start another (a section of its own, say), is refused and nothing written.
TEST(IniFile, AValueThatIsNoLineIsRefused) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pelvor.ini"));
    IniFile ini(path);
    ASSERT_TRUE(
        ini.writeString(QStringLiteral("User"), QStringLiteral("pageheader"), QStringLiteral("a;b=c \"d\"\t%_")));
    EXPECT_EQ(ini.readString(QStringLiteral("User"), QStringLiteral("pageheader")), QStringLiteral("a;b=c \"d\"\t%_"));
    const QString nul = QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b");
    // Each of these holds a line break or a NUL and is refused as a value, a key or a section name
    // alike.
    for (const QString& bad :
         {QStringLiteral("a\n[Other]\nk=v"), QStringLiteral("a\r\nb"), QStringLiteral("a\rb"), nul}) {
        EXPECT_FALSE(ini.writeString(QStringLiteral("User"), QStringLiteral("pagefooter"), bad));
        EXPECT_FALSE(ini.writeString(QStringLiteral("User"), bad, QStringLiteral("x")));
        EXPECT_FALSE(ini.writeString(bad, QStringLiteral("k"), QStringLiteral("x")));
    }
    // None of the refused writes left anything behind.
    EXPECT_EQ(ini.sections(), QStringList{QStringLiteral("User")});
    EXPECT_EQ(ini.keys(QStringLiteral("User")), QStringList{QStringLiteral("pageheader")});
}

TEST(IniFile, UnwritableFolderFailsAndReadsFallBack) {
    // A folder cannot be created under /proc, so the write fails and the read falls back to its
    // default.
    IniFile ini(QStringLiteral("/proc/no-such-folder/pelvor.ini"));
    EXPECT_FALSE(ini.writeString(QStringLiteral("User"), QStringLiteral("lastuser"), QStringLiteral("x")));
    EXPECT_EQ(ini.readString(QStringLiteral("User"), QStringLiteral("pagefooter"), QStringLiteral("Проверил:_________")),
              QStringLiteral("Проверил:_________"));
}

TEST(UserFolder, EndsWithOneSeparator) {
    // The doubled trailing separator is cut to one.
    qputenv("USERPROFILE", QDir::tempPath().toUtf8() + "/profile//");
    EXPECT_EQ(UserFolderPath(), QDir::tempPath() + QStringLiteral("/profile/"));
    qunsetenv("USERPROFILE");
    // Without USERPROFILE some other folder is returned, still ending in exactly one separator.
    EXPECT_TRUE(UserFolderPath().endsWith(QLatin1Char('/')));
    EXPECT_FALSE(UserFolderPath().endsWith(QStringLiteral("//")));
}
