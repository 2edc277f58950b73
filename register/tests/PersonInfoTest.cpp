/*
 * Tests the population register client: how RegisterDate reads eight-digit dates, how one
 * residents line fills every field, what a failed lookup leaves, and how texts are narrowed to
 * what Windows-1251 holds. Each test writes a residents file and installs it through a
 * RegisterConfig before building a TPersonInfo. A client that cannot connect reports why through
 * ConnectionError, and its Lookup then throws PersonInfoError. The shared PersonRegister client is
 * kept while connected, rebuilt while not, and dropped by ReleasePersonRegister. The last test
 * shows where the program's configuration file and its register settings come from.
 */
#include "register/PersonInfo.h"

#include "RegisterFiles.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace pelvor;
using namespace pelvor::test;

namespace {

// Builds the TDateTime the client stores for a calendar day. Throughout these tests 0 means no
// date.
TDateTime day(int y, int m, int d) { return toTDateTime(QDate(y, m, d)); }

// One value per column, each different, so that a value read into the wrong
// field shows. Entrance, floor and apartment of the permanent address are empty.
const QString kFound = QStringLiteral(
    "7501020018\tГеорги\tИванов\tПетров\tПловдив\tПловдив-град\tгр. Пловдив\tул. Липа\t12\t\t\t\t20050315\t"
    "София-град\tСтолична\tгр. София\tбул. Витоша\t7\tА\t3\t7\t2005031\tБЪЛГАРИЯ\tГЪРЦИЯ\t645123456\t20051315\t"
    "02 РПУ\tПловдив\tгр. Пловдив\tс. Брестовица");

// Writes the lines through writeResidents and returns the file's path. The PersonRegister test
// also uses it to rewrite later.txt between calls.
QString residents(const QString& name, const QStringList& lines) { return writeResidents(name, lines); }

// Without a connection Lookup must throw PersonInfoError carrying this message rather than return
// false. ADD_FAILURE is reached only when nothing is thrown.
void expectNoConnection(TPersonInfo& info) {
    EXPECT_FALSE(info.Connected());
    try {
        info.Lookup(QStringLiteral("7501020018"));
        ADD_FAILURE() << "a lookup without a connection must raise";
    } catch (const PersonInfoError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("НЯМА ВРЪЗКА С ЛБД!"));
    }
}

} // namespace

// Only exactly eight digits that name a real day give a date; everything else gives 0. "20050230"
// is 30 February and fails, while "20000229" is a leap day and passes. Seven or nine digits,
// dashes and a leading space all fail.
TEST(RegisterDate, EightDigitsNamingARealDay) {
    const struct {
        const char* text;
        TDateTime expected;
    } cases[] = {
        {"20050315", day(2005, 3, 15)}, {"2005031", 0},   {"20051315", 0},  {"20050230", 0},
        {"20000229", day(2000, 2, 29)}, {"200503150", 0}, {"2005-3-1", 0}, {" 2005031", 0},
        {"", 0},                        {"00000000", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RegisterDate(QString::fromLatin1(c.text)), c.expected) << c.text;
}

// All 30 columns map to their own fields. A seven-digit CAddrDate and a month-13 IdDocDate become
// 0, while the texts around them still load, so a bad date does not reject the line.
TEST(PersonInfo, FoundPersonFillsEveryField) {
    RegisterConfig config(QStringLiteral("found"),
                          RegisterConfig::substitute(residents(QStringLiteral("found.txt"), {kFound})));
    TPersonInfo info;
    ASSERT_TRUE(info.Connected()) << qPrintable(info.ConnectionError());
    ASSERT_TRUE(info.Lookup(QStringLiteral("7501020018")));

    EXPECT_EQ(info.FirstName, QStringLiteral("Георги"));
    EXPECT_EQ(info.MiddleName, QStringLiteral("Иванов"));
    EXPECT_EQ(info.LastName, QStringLiteral("Петров"));
    EXPECT_EQ(info.PAddrDistrict, QStringLiteral("Пловдив"));
    EXPECT_EQ(info.PAddrMunicipality, QStringLiteral("Пловдив-град"));
    EXPECT_EQ(info.PAddrPopulatedPlace, QStringLiteral("гр. Пловдив"));
    EXPECT_EQ(info.PAddrStreet, QStringLiteral("ул. Липа"));
    EXPECT_EQ(info.PAddrNumber, QStringLiteral("12"));
    EXPECT_TRUE(info.PAddrEntrance.isEmpty());
    EXPECT_TRUE(info.PAddrFloor.isEmpty());
    EXPECT_TRUE(info.PAddrAppartment.isEmpty());
    EXPECT_EQ(info.PAddrDate, day(2005, 3, 15));
    EXPECT_EQ(info.CAddrDistrict, QStringLiteral("София-град"));
    EXPECT_EQ(info.CAddrMunicipality, QStringLiteral("Столична"));
    EXPECT_EQ(info.CAddrPopulatedPlace, QStringLiteral("гр. София"));
    EXPECT_EQ(info.CAddrStreet, QStringLiteral("бул. Витоша"));
    EXPECT_EQ(info.CAddrNumber, QStringLiteral("7"));
    EXPECT_EQ(info.CAddrEntrance, QStringLiteral("А"));
    EXPECT_EQ(info.CAddrFloor, QStringLiteral("3"));
    EXPECT_EQ(info.CAddrAppartment, QStringLiteral("7"));
    EXPECT_EQ(info.CAddrDate, 0); // seven digits
    EXPECT_EQ(info.Sitizenship, QStringLiteral("БЪЛГАРИЯ"));
    EXPECT_EQ(info.Sitizenship2, QStringLiteral("ГЪРЦИЯ"));
    EXPECT_EQ(info.IdDocNumber, QStringLiteral("645123456"));
    EXPECT_EQ(info.IdDocDate, 0); // month 13
    EXPECT_EQ(info.IdDocRPU, QStringLiteral("02 РПУ"));
    EXPECT_EQ(info.IdDocRDVR, QStringLiteral("Пловдив"));
    EXPECT_EQ(info.IdDocPopulatedPlace, QStringLiteral("гр. Пловдив"));
    EXPECT_EQ(info.BAddrPopulatedPlace, QStringLiteral("с. Брестовица"));
}

// A fresh client whose first lookup fails has empty texts and zero dates.
TEST(PersonInfo, NotFoundKeepsTheValues) {
    RegisterConfig config(QStringLiteral("notfound"),
                          RegisterConfig::substitute(residents(QStringLiteral("notfound.txt"), {kFound})));
    {
        TPersonInfo fresh;
        ASSERT_TRUE(fresh.Connected()) << qPrintable(fresh.ConnectionError());
        EXPECT_FALSE(fresh.Lookup(QStringLiteral("7501020050")));
        for (const QString* text : {&fresh.FirstName, &fresh.MiddleName, &fresh.LastName, &fresh.PAddrStreet,
                                    &fresh.CAddrStreet, &fresh.Sitizenship, &fresh.IdDocNumber,
                                    &fresh.BAddrPopulatedPlace})
            EXPECT_TRUE(text->isEmpty());
        EXPECT_EQ(fresh.PAddrDate, 0);
        EXPECT_EQ(fresh.CAddrDate, 0);
        EXPECT_EQ(fresh.IdDocDate, 0);
    }
    TPersonInfo info;
    ASSERT_TRUE(info.Lookup(QStringLiteral("7501020018")));
    // After a successful lookup, a failed lookup returns false and keeps the found person's
    // values. This covers an unknown number, one digit short, one digit long and an empty number.
    for (const char* number : {"7501020050", "750102001", "75010200181", ""})
        EXPECT_FALSE(info.Lookup(QString::fromLatin1(number))) << number;
    EXPECT_EQ(info.FirstName, QStringLiteral("Георги"));
    EXPECT_EQ(info.PAddrDate, day(2005, 3, 15));
    EXPECT_EQ(info.BAddrPopulatedPlace, QStringLiteral("с. Брестовица"));
}

// What the register sends is taken as a card can store it: a character
// Windows-1251 lacks becomes '?', in every text field.
TEST(PersonInfo, TextsComeAsWindows1251CanHoldThem) {
    // Each character that Windows-1251 lacks becomes a single '?'. "Łukasz" gives "?ukasz". The
    // emoji in "Müller😀" gives one '?' even though it takes two UTF-16 units. "Ёлкин „№5“" passes
    // unchanged because every character in it fits.
    const QString line = residentLine(QStringLiteral("7501020018"),
                                      {{QStringLiteral("FirstName"), QStringLiteral("Łukasz")},
                                       {QStringLiteral("MiddleName"), QStringLiteral("Ёлкин „№5“")},
                                       {QStringLiteral("LastName"), QStringLiteral("Müller😀")},
                                       {QStringLiteral("CAddrStreet"), QStringLiteral("ul. Świętokrzyska")},
                                       {QStringLiteral("IdDocRPU"), QStringLiteral("中")},
                                       {QStringLiteral("IdDocRDVR"), QStringLiteral("\uFFFEОДМВР Пловдив")},
                                       {QStringLiteral("IdDocPopulatedPlace"), QStringLiteral("\uFEFFгр. Пловдив")},
                                       {QStringLiteral("BAddrPopulatedPlace"), QStringLiteral("Zürich")}});
    RegisterConfig config(QStringLiteral("codepage"),
                          RegisterConfig::substitute(residents(QStringLiteral("codepage.txt"), {line})));
    TPersonInfo info;
    ASSERT_TRUE(info.Lookup(QStringLiteral("7501020018"))) << qPrintable(info.ConnectionError());
    EXPECT_EQ(info.FirstName, QStringLiteral("?ukasz"));
    EXPECT_EQ(info.MiddleName, QStringLiteral("Ёлкин „№5“"));
    EXPECT_EQ(info.LastName, QStringLiteral("M?ller?"));
    EXPECT_EQ(info.CAddrStreet, QStringLiteral("ul. ?wi?tokrzyska"));
    EXPECT_EQ(info.IdDocRPU, QStringLiteral("?"));
    // A value starting with what a byte order mark looks like keeps it, and its bytes.
    EXPECT_EQ(info.IdDocRDVR, QStringLiteral("?ОДМВР Пловдив"));
    EXPECT_EQ(info.IdDocPopulatedPlace, QStringLiteral("?гр. Пловдив"));
    EXPECT_EQ(info.BAddrPopulatedPlace, QStringLiteral("Z?rich"));
}

// One client for the run: the residents file is read once, and a client
// that could not connect is tried again at the next call.
TEST(PersonRegister, KeptWhileConnectedRetriedWhileNot) {
    // Removing the file makes the first PersonRegister call fail to connect.
    const QString file = testDir() + QStringLiteral("/later.txt");
    QFile::remove(file);
    RegisterConfig config(QStringLiteral("later"), RegisterConfig::substitute(file));
    const std::shared_ptr<TPersonInfo> first = PersonRegister();
    EXPECT_FALSE(first->Connected());
    expectNoConnection(*first);

    // The register comes back: used without a restart.
    residents(QStringLiteral("later.txt"), {kFound});
    // Once the file exists, the next call builds a new client because the kept one had failed.
    const std::shared_ptr<TPersonInfo> second = PersonRegister();
    ASSERT_TRUE(second->Connected()) << qPrintable(second->ConnectionError());
    EXPECT_NE(second, first);
    EXPECT_TRUE(second->Lookup(QStringLiteral("7501020018")));

    // Kept: a changed file is not read again.
    residents(QStringLiteral("later.txt"), {});
    // A connected client is returned again and keeps the person it loaded, even though the file
    // now lists nobody.
    EXPECT_EQ(PersonRegister(), second);
    EXPECT_TRUE(PersonRegister()->Lookup(QStringLiteral("7501020018")));

    // Releasing drops the kept client. The next call builds one from the now-empty file, so it
    // connects, and Lookup returns false instead of throwing.
    ReleasePersonRegister();
    EXPECT_FALSE(PersonRegister()->Lookup(QStringLiteral("7501020018")));
}

// Each section leaves a ConnectionError that names its cause. An empty section falls back to
// libpelvor-personinfo.so, the same default plugin the configuration test expects.
// libpelvor-residents.so without a ResidentsFile key reports that key, and a missing file reports
// its path.
TEST(PersonInfo, WithoutRegisterTheLookupRaises) {
    const QString missingFile = testDir() + QStringLiteral("/none.txt");
    const struct {
        const char* what;
        QString section;
        QString reason;
    } cases[] = {
        {"no library at the path", QStringLiteral("Plugin=/nowhere/libpelvor-personinfo.so"),
         QStringLiteral("/nowhere/libpelvor-personinfo.so")},
        {"default library not installed", QString(), QStringLiteral("libpelvor-personinfo.so")},
        {"no residents file named", QStringLiteral("Plugin=libpelvor-residents.so"), QStringLiteral("ResidentsFile")},
        {"residents file missing", RegisterConfig::substitute(missingFile), missingFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RegisterConfig config(QStringLiteral("noplugin"), c.section);
        TPersonInfo info;
        EXPECT_TRUE(info.ConnectionError().contains(c.reason)) << qPrintable(info.ConnectionError());
        expectNoConnection(info);
    }
}

TEST(PersonInfo, MalformedResidentsFileLeavesNoConnection) {
    const QString header = residentsHeader();
    const QByteArray good = kFound.toUtf8();
    const struct {
        const char* what;
        QByteArray content;
        QString reason;
    } cases[] = {
        {"empty", "# nothing but a comment\n", QStringLiteral("line 2: no header line")},
        {"column missing", (QString(header).replace(QStringLiteral("\tIdDocRPU"), QString()) + '\n').toUtf8(),
         QStringLiteral("line 1: the header lacks the column \"IdDocRPU\"")},
        {"key misspelt", (QString(header).replace(QStringLiteral("Sitizenship\t"), QStringLiteral("Citizenship\t")) + '\n').toUtf8(),
         QStringLiteral("line 1: the header names an unknown column \"Citizenship\"")},
        {"column twice", (header + QStringLiteral("\tLastName\n")).toUtf8(),
         QStringLiteral("line 1: the header names the column \"LastName\" twice")},
        {"value missing", (header + '\n').toUtf8() + good + "\n" + good.left(good.lastIndexOf('\t')) + "\n",
         QStringLiteral("line 3: 29 values where the header has 30 columns")},
        {"short number", (header + '\n').toUtf8() + QByteArray(good).replace("7501020018", "750102001") + "\n",
         QStringLiteral("line 2: the personal number \"750102001\" is not ten digits")},
        {"number twice", (header + "\n\n").toUtf8() + good + "\n" + good + "\n",
         QStringLiteral("line 4: the personal number of line 3 again")},
        {"windows-1251 bytes", (header + '\n').toUtf8() + "7501020018\t\xc3\xe5\xee\xf0\xe3\xe8" + QByteArray(28, '\t') + "\n",
         QStringLiteral("line 2: not UTF-8 text")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = writeFile(QStringLiteral("malformed.txt"), c.content);
        RegisterConfig config(QStringLiteral("malformed"), RegisterConfig::substitute(file));
        TPersonInfo info;
        EXPECT_TRUE(info.ConnectionError().contains(QStringLiteral("residents file ") + file + QStringLiteral(", ") + c.reason))
            << qPrintable(info.ConnectionError());
        expectNoConnection(info);
    }
}

// With PELVOR_CONFIG unset, the file is $XDG_CONFIG_HOME/pelvor/pelvor.conf. Plugin from
// [PopulationRegister] becomes settings.plugin and the other keys go into options. The value
// containing a comma is kept whole rather than split into a list.
TEST(ProgramConfig, EnvironmentFirstThenTheUsersFile) {
    const QString home = testDir() + QStringLiteral("/xdg");
    QDir().mkpath(home + QStringLiteral("/pelvor"));
    writeFile(QStringLiteral("xdg/pelvor/pelvor.conf"),
              "[PopulationRegister]\nPlugin=/opt/register/libmunicipal.so\nResidentsFile=/data/residents,2024.txt\nTimeout=5\n");
    const QByteArray savedXdg = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", home.toUtf8());
    qunsetenv("PELVOR_CONFIG");

    EXPECT_EQ(programConfigFile(), home + QStringLiteral("/pelvor/pelvor.conf"));
    const PersonInfoSettings settings = readPersonInfoSettings();
    EXPECT_EQ(settings.plugin, QStringLiteral("/opt/register/libmunicipal.so"));
    const decltype(settings.options) options{{QStringLiteral("ResidentsFile"), QStringLiteral("/data/residents,2024.txt")},
                                             {QStringLiteral("Timeout"), QStringLiteral("5")}};
    EXPECT_EQ(settings.options, options);
    {
        // While this RegisterConfig lives, programConfigFile points at testDir()/chosen.conf
        // instead of the XDG file. Its empty section gives the default plugin.
        RegisterConfig config(QStringLiteral("chosen"), QString());
        EXPECT_EQ(programConfigFile(), testDir() + QStringLiteral("/chosen.conf"));
        EXPECT_EQ(readPersonInfoSettings().plugin, QStringLiteral("libpelvor-personinfo.so"));
    }
    // qgetenv cannot tell an unset variable from an empty one, so either case is restored by
    // unsetting it.
    if (savedXdg.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", savedXdg);
}
