/*
 * Checks LoginCheck's login and password change against a real register, along with fillRecord,
 * fillUsers, fillRights, reading the connection configuration and remembering the last login.
 * LoginCheckTest creates one register with two accounts per suite and shares its connection. Tests
 * that change a password therefore put it back before they end. The input test and the list test
 * do not use that register; the input test creates a register of its own. ConfigTest empties its
 * own folder before each test and points every configuration place inside it, so no file outside
 * that folder is read.
 */
#include "login/LoginCheck.h"
#include "login/LoginConfig.h"

#include "platform/Win1251.h"
#include "support/BadInput.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

using namespace pelvor;
using namespace pelvor::login;

namespace {

// Creates missing parent folders and truncates any old content. A failing ASSERT_TRUE here ends
// only this helper, not the calling test.
void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

// A fresh register with two accounts.
class LoginCheckTest : public ::testing::Test {
protected:
    // Runs once before the suite's tests. The accounts are added in a fixed order, which later
    // checks rely on: accounts[1] must be "мария". The second account's name holds an apostrophe
    // and its login is Cyrillic.
    static void SetUpTestSuite() {
        connection = new fb::ConnectParams(test::freshRegister(QStringLiteral("login_check")));
        fb::Attachment a = fb::Attachment::connect(*connection);
        fb::Transaction tx(a);
        addAccount(tx, {0, QStringLiteral("Иван Петров"), QStringLiteral("ivan"), QStringLiteral("USER3")},
                   QStringLiteral("тайна"));
        addAccount(tx, {0, QStringLiteral("Мария О'Нийл"), QStringLiteral("мария"), QStringLiteral("USER6")},
                   QStringLiteral("x"));
        tx.commit();
    }
    // Frees the connection created in SetUpTestSuite.
    static void TearDownTestSuite() { delete connection; }

    // Builds a fresh LoginCheck for each call. Only Accepted counts as working, so Refused and
    // Failed both give false.
    static bool passwordWorks(const QString& login, const QString& password) {
        return LoginCheck(*connection).login(login, password).outcome == CheckResult::Accepted;
    }

    // Shared by every test in the suite. It is set in SetUpTestSuite and deleted in
    // TearDownTestSuite.
    static fb::ConnectParams* connection;
};

fb::ConnectParams* LoginCheckTest::connection = nullptr;

// Decodes a record field's short string from Win-1251 for comparison.
template <std::size_t N>
QString text(const unsigned char (&field)[N]) {
    return fromWin1251(shortString(field));
}

} // namespace

TEST_F(LoginCheckTest, RightPasswordFillsTheRecord) {
    const CheckResult r = LoginCheck(*connection).login(QStringLiteral("ivan"), QStringLiteral("тайна"));
    ASSERT_EQ(r.outcome, CheckResult::Accepted) << r.message.toStdString();
    EXPECT_EQ(r.account.name, QStringLiteral("Иван Петров"));
    ASSERT_EQ(r.accounts.size(), 2u);
    EXPECT_EQ(r.accounts[1].login, QStringLiteral("мария"));

    TLogInfoRec rec{};
    // Both counts start at -1, so the expected values 1 and 2 show that fillRecord wrote them. The
    // rights count is 1 for the single role; the users count is 2 for the two accounts.
    rec.UsersCount = rec.RightsCount = -1;
    // The connection's three values go to DBName, DBUser and DBPassword. The configuration file
    // path goes to PasswordContext.
    fillRecord(rec, {QStringLiteral("/data/регистър.fdb"), QStringLiteral("SYSDBA"), QStringLiteral("пар")},
               QStringLiteral("/etc/pelvor/pelvor.conf"), r);
    EXPECT_EQ(text(rec.DBName), QStringLiteral("/data/регистър.fdb"));
    EXPECT_EQ(text(rec.PasswordContext), QStringLiteral("/etc/pelvor/pelvor.conf"));
    EXPECT_EQ(text(rec.DBUser), QStringLiteral("SYSDBA"));
    EXPECT_EQ(text(rec.DBPassword), QStringLiteral("пар"));
    EXPECT_EQ(text(rec.UserName), QStringLiteral("Иван Петров"));
    EXPECT_EQ(text(rec.LoginName), QStringLiteral("ivan"));
    EXPECT_EQ(text(rec.RoleName), QStringLiteral("USER3"));
    EXPECT_EQ(rec.RightsCount, 1);
    EXPECT_EQ(rec.UsersCount, 2);
}

TEST_F(LoginCheckTest, WrongPasswordsAndUnknownNamesAreRefused) {
    // The cases cover a password whose first letter differs only in case, an empty password, an
    // unknown login, an empty login, a login with a character Win-1251 lacks, and a login with a
    // quote and comment marks. Every one gets the same message, so the message does not tell which
    // part was wrong.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("ivan"), QStringLiteral("Тайна")},
        {QStringLiteral("ivan"), QString()},
        {QStringLiteral("petar"), QStringLiteral("тайна")},
        {QString(), QStringLiteral("тайна")},
        {QStringLiteral("ivanω"), QStringLiteral("тайна")},
        {QStringLiteral("ivan'--"), QStringLiteral("тайна")},
    };
    for (const auto& [login, password] : cases) {
        const CheckResult r = LoginCheck(*connection).login(login, password);
        EXPECT_EQ(r.outcome, CheckResult::Refused) << login.toStdString();
        EXPECT_EQ(r.message, QStringLiteral("Грешно потребителско име или парола."));
    }
}

TEST_F(LoginCheckTest, RegisterThatCannotBeOpenedIsReported) {
    const QString missing = test::testDir() + QStringLiteral("/няма.fdb");
    const QString garbage = test::testDir() + QStringLiteral("/garbage.fdb");
    // 4096 'x' bytes make a file that exists but is no database. It must be reported differently
    // from the missing file.
    writeFile(garbage, QByteArray(4096, 'x'));
    // The braces give database, user and password; the password is empty. A missing file is
    // Failed, not Refused.
    const CheckResult m = LoginCheck({missing, QStringLiteral("SYSDBA"), {}}).login(QStringLiteral("ivan"), QStringLiteral("тайна"));
    EXPECT_EQ(m.outcome, CheckResult::Failed);
    EXPECT_EQ(m.message, QStringLiteral("Базата данни „%1“ не съществува.").arg(missing));
    const CheckResult g = LoginCheck({garbage, QStringLiteral("SYSDBA"), {}}).login(QStringLiteral("ivan"), QStringLiteral("тайна"));
    EXPECT_EQ(g.outcome, CheckResult::Failed);
    // Only the prefix is fixed. The server's own text follows the newline.
    EXPECT_TRUE(g.message.startsWith(QStringLiteral("Базата данни „%1“ не може да бъде отворена:\n").arg(garbage)))
        << g.message.toStdString();
    // The password change reaches the same open error and also reports Failed.
    const CheckResult c = LoginCheck({missing, QStringLiteral("SYSDBA"), {}})
                              .changePassword(QStringLiteral("ivan"), QStringLiteral("тайна"), QStringLiteral("a"),
                                              QStringLiteral("a"));
    EXPECT_EQ(c.outcome, CheckResult::Failed);
}

TEST_F(LoginCheckTest, PasswordChange) {
    const LoginCheck check(*connection);
    struct Case {
        QString oldPassword, newPassword, repeated, message;
    };
    // The checks come in this order: wrong old password, repetition that differs only in case, and
    // empty new password. The second case shows that the repetition is compared exactly.
    const Case refused[] = {
        {QStringLiteral("грешна"), QStringLiteral("нова"), QStringLiteral("нова"), QStringLiteral("Старата парола е грешна.")},
        {QStringLiteral("тайна"), QStringLiteral("нова"), QStringLiteral("Нова"),
         QStringLiteral("Новата парола и повторението ѝ се различават.")},
        {QStringLiteral("тайна"), QString(), QString(), QStringLiteral("Новата парола не може да бъде празна.")},
    };
    for (const Case& c : refused) {
        const CheckResult r = check.changePassword(QStringLiteral("ivan"), c.oldPassword, c.newPassword, c.repeated);
        EXPECT_EQ(r.outcome, CheckResult::Refused);
        EXPECT_EQ(r.message, c.message);
    }
    // The refused attempts must have left the old password working.
    EXPECT_TRUE(passwordWorks(QStringLiteral("ivan"), QStringLiteral("тайна")));

    const CheckResult ok = check.changePassword(QStringLiteral("ivan"), QStringLiteral("тайна"), QStringLiteral("нова"),
                                                QStringLiteral("нова"));
    ASSERT_EQ(ok.outcome, CheckResult::Accepted) << ok.message.toStdString();
    EXPECT_TRUE(passwordWorks(QStringLiteral("ivan"), QStringLiteral("нова")));
    EXPECT_FALSE(passwordWorks(QStringLiteral("ivan"), QStringLiteral("тайна")));
    // Changing ivan's password must leave the other account untouched.
    EXPECT_TRUE(passwordWorks(QStringLiteral("мария"), QStringLiteral("x")));
    // Put back for the other tests.
    ASSERT_EQ(check.changePassword(QStringLiteral("ivan"), QStringLiteral("нова"), QStringLiteral("тайна"),
                                   QStringLiteral("тайна"))
                  .outcome,
              CheckResult::Accepted);
}

// Awkward input in the login dialog's fields (LoginName, Password) and the
// password change's (NewPassword, RepeatedPassword): an account whose name
// or password holds the text logs in with exactly that text, a name no
// account can have is a wrong login, never the server's error.
TEST(LoginInput, EveryFieldTakesAwkwardTextAsTyped) {
    // A register of its own, so the many accounts added here do not reach the suite's shared
    // register.
    const fb::ConnectParams db = test::freshRegister(QStringLiteral("login_input"));
    const LoginCheck check(db);
    const QString wrong = QStringLiteral("Грешно потребителско име или парола.");
    int n = 0;
    // SCOPED_TRACE tags every failure with the input's name.
    for (const test::BadInput& in : test::badInputs(100)) {
        SCOPED_TRACE(in.name);
        // The counter makes a plain login for each input: "user1", "user2" and so on. The password
        // checks therefore run even for inputs that cannot be a login.
        const QString other = QStringLiteral("user%1").arg(++n);
        // LoginName: a name the USERS.LOGIN column holds is an account's name like any other.
        const bool storable = in.kind != test::Bad::Unencodable && in.kind != test::Bad::OverLimit &&
                              in.kind != test::Bad::Empty && in.kind != test::Bad::Nul;
        if (storable) {
            fb::Attachment a = fb::Attachment::connect(db);
            fb::Transaction tx(a);
            addAccount(tx, {0, QStringLiteral("Потребител %1").arg(n), in.text, QStringLiteral("USER3")},
                       QStringLiteral("парола"));
            tx.commit();
            const CheckResult r = check.login(in.text, QStringLiteral("парола"));
            ASSERT_EQ(r.outcome, CheckResult::Accepted) << r.message.toStdString();
            EXPECT_EQ(r.account.login, in.text);
        } else {
            const CheckResult r = check.login(in.text, QStringLiteral("парола"));
            EXPECT_EQ(r.outcome, CheckResult::Refused);
            EXPECT_EQ(r.message, wrong);
            EXPECT_EQ(check.changePassword(in.text, QStringLiteral("парола"), QStringLiteral("x"), QStringLiteral("x"))
                          .outcome,
                      CheckResult::Refused);
        }
        // The "%" and "_" of a name match themselves.
        if (in.kind == test::Bad::Percent || in.kind == test::Bad::Underscore) {
            QString wildcard = in.text;
            wildcard.replace(QLatin1Char('%'), QLatin1Char('0')).replace(QLatin1Char('_'), QLatin1Char('x'));
            EXPECT_EQ(check.login(wildcard, QStringLiteral("парола")).outcome, CheckResult::Refused);
        }

        // Password, NewPassword and RepeatedPassword: any text but an empty one.
        {
            fb::Attachment a = fb::Attachment::connect(db);
            fb::Transaction tx(a);
            addAccount(tx, {0, QStringLiteral("Друг %1").arg(n), other, QStringLiteral("USER3")},
                       QStringLiteral("стара"));
            tx.commit();
        }
        const CheckResult changed = check.changePassword(other, QStringLiteral("стара"), in.text, in.text);
        // An empty new password is refused, so nothing changed and the login checks below are
        // skipped.
        if (in.kind == test::Bad::Empty) {
            EXPECT_EQ(changed.outcome, CheckResult::Refused);
            EXPECT_EQ(changed.message, QStringLiteral("Новата парола не може да бъде празна."));
            continue;
        }
        ASSERT_EQ(changed.outcome, CheckResult::Accepted) << changed.message.toStdString();
        // The new password must match exactly: one extra character fails, and the old password no
        // longer works.
        EXPECT_EQ(check.login(other, in.text).outcome, CheckResult::Accepted);
        EXPECT_EQ(check.login(other, in.text + QLatin1Char('x')).outcome, CheckResult::Refused);
        EXPECT_EQ(check.login(other, QStringLiteral("стара")).outcome, CheckResult::Refused);
    }
}

TEST(LoginLists, FillNoMoreEntriesThanTheListHolds) {
    const std::vector<Account> accounts = {{1, QStringLiteral("Иван"), QStringLiteral("ivan"), QStringLiteral("USER1")},
                                           {2, QStringLiteral("Петър"), QStringLiteral("petar"), QStringLiteral("USER2")}};
    // A counted list of one entry followed by a guard entry.
    alignas(8) unsigned char users[8 + 2 * sizeof(TUsersInfo)];
    std::memset(users, 0xAB, sizeof users);
    const std::int64_t one = 1;
    std::memcpy(users, &one, 8);
    auto* list = reinterpret_cast<TUsersInfo*>(users + 8);
    fillUsers(list, accounts);
    EXPECT_EQ(std::int32_t(list[0].UserId), 1);
    EXPECT_EQ(fromWin1251(shortString(list[0].UserName)), QStringLiteral("Иван"));
    EXPECT_EQ(fromWin1251(shortString(list[0].LoginName)), QStringLiteral("ivan"));
    // The loop starts at the second entry's first byte and checks every guard byte up to the end
    // of the buffer.
    for (std::size_t i = 8 + sizeof(TUsersInfo); i < sizeof users; ++i)
        ASSERT_EQ(users[i], 0xAB) << i;

    // Room for exactly one entry, with a count of 1. The role text passed in is what the entry's
    // Right field must hold.
    alignas(8) unsigned char rights[8 + sizeof(TUserRightsInfo)];
    std::memcpy(rights, &one, 8);
    fillRights(reinterpret_cast<TUserRightsInfo*>(rights + 8), QStringLiteral("USER2"));
    EXPECT_EQ(shortString(reinterpret_cast<TUserRightsInfo*>(rights + 8)->Right), "USER2");
}

namespace {

// Configuration files in a folder of their own.
class ConfigTest : public ::testing::Test {
protected:
    // Removes what earlier tests left behind. The places user, system and demoDatabase all point
    // inside dir.
    ConfigTest() {
        QDir(dir).removeRecursively();
        places.user = dir + QStringLiteral("/home/pelvor/pelvor.conf");
        places.system = dir + QStringLiteral("/etc/pelvor/pelvor.conf");
        places.demoDatabase = dir + QStringLiteral("/data/pelvor/demo.fdb");
    }
    // Reads whichever file the places select, with the demo register as the fallback database.
    ConfigResult read() const { return readConfiguration(places.configurationFile(), places.demoDatabase); }

    const QString dir = test::testDir() + QStringLiteral("/config");
    ConfigPlaces places;
};

} // namespace

TEST_F(ConfigTest, WithoutAFileTheDemoRegisterIsUsed) {
    // With no file at all, the result is still a configuration: no file name, the demo database,
    // user SYSDBA and an empty password.
    const ConfigResult r = read();
    ASSERT_TRUE(r.config) << r.error.toStdString();
    EXPECT_EQ(r.config->file, QString());
    EXPECT_EQ(r.config->connection.database, places.demoDatabase);
    EXPECT_EQ(r.config->connection.user, QStringLiteral("SYSDBA"));
    EXPECT_EQ(r.config->connection.password, QString());
}

TEST_F(ConfigTest, AFirstStartWithoutRegisterSaysHowToMakeOne) {
    // Nothing at all: the message names both places, an example and the commands.
    const QString missing = missingConfiguration(places);
    for (const QString& part : {places.user, places.system, QStringLiteral("[Database]"), QStringLiteral("Name="),
                                QStringLiteral("pelvor-admin create ") + places.demoDatabase,
                                QStringLiteral("pelvor-admin demo ") + places.demoDatabase,
                                QStringLiteral("man pelvor-admin")})
        EXPECT_TRUE(missing.contains(part)) << part.toStdString();
    // The demo register alone, or a configuration file, is a configuration.
    writeFile(places.demoDatabase, "x");
    // The demo register alone is enough, even when it holds nothing but the single byte "x".
    EXPECT_EQ(missingConfiguration(places), QString());
    QFile::remove(places.demoDatabase);
    writeFile(places.system, "[Database]\nName=/srv/register.fdb\n");
    EXPECT_EQ(missingConfiguration(places), QString());
    // A file named by PELVOR_CONFIG is in force even when missing: reading it says so.
    QFile::remove(places.system);
    places.named = dir + QStringLiteral("/named.conf");
    EXPECT_EQ(missingConfiguration(places), QString());
}

// The system file is used while it is the only one. Once a user file exists, that file wins.
TEST_F(ConfigTest, PerUserFileComesBeforeTheSystemOne) {
    writeFile(places.system, "[Database]\nName=server:/srv/register.fdb\nUser=CLERK\nPassword=s\n");
    ConfigResult r = read();
    ASSERT_TRUE(r.config) << r.error.toStdString();
    EXPECT_EQ(r.config->file, places.system);
    EXPECT_EQ(r.config->connection.database, QStringLiteral("server:/srv/register.fdb"));
    EXPECT_EQ(r.config->connection.user, QStringLiteral("CLERK"));

    writeFile(places.user, "[Database]\nName=registers/мой.fdb\nUser=SYSDBA\nPassword=таен\n");
    r = read();
    ASSERT_TRUE(r.config) << r.error.toStdString();
    EXPECT_EQ(r.config->file, places.user);
    // A relative path is taken from the file's folder.
    EXPECT_EQ(r.config->connection.database, dir + QStringLiteral("/home/pelvor/registers/мой.fdb"));
    EXPECT_EQ(r.config->connection.password, QStringLiteral("таен"));

    // The named file is the only one looked at.
    places.named = dir + QStringLiteral("/named.conf");
    writeFile(places.named, "[Database]\nName=/srv/other.fdb\n");
    r = read();
    ASSERT_TRUE(r.config) << r.error.toStdString();
    EXPECT_EQ(r.config->connection.database, QStringLiteral("/srv/other.fdb"));
    // The user stays empty rather than taking SYSDBA from the user file, which shows that nothing
    // of the other files is merged in.
    EXPECT_EQ(r.config->connection.user, QString());
}

// The ini format reads an unquoted value with commas as a list; each value
// is taken whole all the same.
TEST_F(ConfigTest, ValuesWithCommasAreReadWhole) {
    writeFile(places.user, "[Database]\nName=/srv/a,b.fdb\nUser=SYS,DBA\nPassword=se, cret,\n");
    const ConfigResult r = read();
    ASSERT_TRUE(r.config) << r.error.toStdString();
    EXPECT_EQ(r.config->connection.database, QStringLiteral("/srv/a,b.fdb"));
    EXPECT_EQ(r.config->connection.user, QStringLiteral("SYS,DBA"));
    // "se, cret," comes back as "se,cret,": the space after the first comma is lost and the
    // trailing comma is kept.
    EXPECT_EQ(r.config->connection.password, QStringLiteral("se,cret,"));
}

TEST_F(ConfigTest, UnusableFilesAreReported) {
    const QString named = dir + QStringLiteral("/named.conf");
    // The user file is valid, so each error below shows that a broken named file is not replaced
    // by the user file.
    writeFile(places.user, "[Database]\nName=/srv/register.fdb\n");
    struct Case {
        const char* content; // nullptr: no file
        bool directory;
        QString error;
    };
    // The cases are: the named file is missing, the named file is a folder, the Name key is
    // missing, the 55-character user is longer than the 50 the record field holds, and the
    // database name has a character Win-1251 lacks.
    const Case cases[] = {
        {nullptr, false, QStringLiteral("Файлът с настройки на връзката „%1“ не съществува.").arg(named)},
        {nullptr, true, QStringLiteral("Файлът с настройки на връзката „%1“ не може да бъде прочетен.").arg(named)},
        {"[Database]\nUser=SYSDBA\n", false,
         QStringLiteral("Във файла с настройки на връзката „%1“ липсва базата данни (раздел [Database], ключ Name).")
             .arg(named)},
        {"[Database]\nName=/srv/register.fdb\nUser=ПОТРЕБИТЕЛ_С_ТВЪРДЕ_ДЪЛГО_ИМЕ_ЗА_ПОЛЕТО_НА_ЗАПИСА_12345\n", false,
         QStringLiteral("Потребителят на базата данни е по-дълго от 50 знака.")},
        {"[Database]\nName=/srv/регистърω.fdb\n", false,
         QStringLiteral("Името на базата данни съдържа знака „ω“, който не може да бъде предаден на програмата.")},
    };
    places.named = named;
    // Both the file and the folder form are removed before each case, so one case's leftovers
    // cannot change the next case's result.
    for (const Case& c : cases) {
        QFile::remove(named);
        QDir(named).removeRecursively();
        if (c.directory)
            QDir().mkpath(named);
        else if (c.content)
            writeFile(named, c.content);
        const ConfigResult r = read();
        EXPECT_FALSE(r.config);
        EXPECT_EQ(r.error, c.error);
    }
}

TEST(ConfigPlaces, FollowTheBaseDirectoryVariables) {
    const char* names[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "PELVOR_CONFIG"};
    // std::optional tells an unset variable apart from one set to an empty value, so the loop at
    // the end restores each one exactly.
    std::optional<QByteArray> saved[4];
    for (int i = 0; i < 4; ++i)
        if (qEnvironmentVariableIsSet(names[i]))
            saved[i] = qgetenv(names[i]);
    qputenv("XDG_CONFIG_HOME", "/x/config");
    // A relative XDG_DATA_HOME is ignored, and the demo database falls back to ~/.local/share. The
    // system file stays at /etc whatever the variables say.
    qputenv("XDG_DATA_HOME", "relative/is/ignored");
    qputenv("XDG_STATE_HOME", "/x/state");
    qputenv("PELVOR_CONFIG", "/x/named.conf");
    const ConfigPlaces p = ConfigPlaces::fromEnvironment();
    EXPECT_EQ(p.user, QStringLiteral("/x/config/pelvor/pelvor.conf"));
    EXPECT_EQ(p.system, QStringLiteral("/etc/pelvor/pelvor.conf"));
    EXPECT_EQ(p.demoDatabase, QDir::homePath() + QStringLiteral("/.local/share/pelvor/demo.fdb"));
    EXPECT_EQ(p.stateFile, QStringLiteral("/x/state/pelvor/login.conf"));
    EXPECT_EQ(p.named, QStringLiteral("/x/named.conf"));
    for (int i = 0; i < 4; ++i) {
        if (saved[i])
            qputenv(names[i], *saved[i]);
        else
            qunsetenv(names[i]);
    }
}

// A missing state file gives an empty last login. A remembered login is then read back unchanged,
// Cyrillic included.
TEST(LastLogin, IsRememberedPerUser) {
    const QString state = test::testDir() + QStringLiteral("/state/pelvor/login.conf");
    QFile::remove(state);
    EXPECT_EQ(lastLogin(state), QString());
    rememberLogin(state, QStringLiteral("мария"));
    EXPECT_EQ(lastLogin(state), QStringLiteral("мария"));
}
