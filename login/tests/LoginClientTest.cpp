/*
 * Drives LoginSession against the test login library built from TestLogin.cpp and checks the calls
 * it makes through that library's call log. Further checks cover the record's byte layout, that
 * the library is unloaded after each use, how library names are looked up, and how role texts map
 * to rights levels. The TestLibrary fixture points the program at the library through
 * ScopedTestLogin and starts each test with an empty log. ScopedTestLogin's destructor puts the
 * library path and the changed variables back.
 */
#include "platform/login/LoginSession.h"
#include "login/testlib/TestLogin.h"

#include "platform/ProgramFiles.h"
#include "platform/Win1251.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>

#include <gtest/gtest.h>

#include <cstring>

using namespace pelvor;
using namespace pelvor::login;

namespace {

// The test library with a fresh call log.
class TestLibrary : public ::testing::Test {
protected:
    // The old log is removed before kCalls is set, so calls() sees only this test's lines.
    TestLibrary() : login(QString::fromUtf8(PELVOR_TEST_LOGIN_LIBRARY)) {
        QFile::remove(callsFile);
        login.set(testlogin::kCalls, callsFile);
    }

    // A missing log file gives an empty list. SkipEmptyParts drops the empty piece after the final
    // newline.
    QStringList calls() const {
        QFile f(callsFile);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    const QString callsFile = pelvor::test::testDir() + QStringLiteral("/calls.txt");
    testlogin::ScopedTestLogin login;
};

// True while the file is mapped into this process.
bool mapped(const QString& library) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    const QByteArray file = QFile::encodeName(QFileInfo(library).canonicalFilePath());
    return maps.readAll().contains(' ' + file + '\n');
}

} // namespace

TEST_F(TestLibrary, SuccessfulLoginFillsTheRecordAndBothLists) {
    login.set(testlogin::kDbName, QStringLiteral("server:/var/db/регистър.fdb"))
        .set(testlogin::kDbUser, QStringLiteral("CLERK"))
        .set(testlogin::kDbPassword, QStringLiteral("таен"))
        .set(testlogin::kUserName, QStringLiteral("Мария О'Нийл"))
        .set(testlogin::kLoginName, QStringLiteral("maria"))
        .set(testlogin::kRoleName, QStringLiteral("USER3"))
        .set(testlogin::kPasswordContext, QStringLiteral("контекст"))
        .set(testlogin::kRightsCount, QStringLiteral("3"))
        .set(testlogin::kUsersCount, QStringLiteral("2"));
    LoginSession session;
    // Any non-null pointer will do, because the library only logs whether one was passed.
    int window = 0;
    ASSERT_TRUE(session.login(&window));

    // SetClientNames gets null names. ExternalLogin sees both counts still at -1. The rights list
    // is asked for before the users list.
    EXPECT_EQ(calls(), QStringList({QStringLiteral("SetClientNames <null> <null>"),
                                    QStringLiteral("ExternalLogin window Pelvor Tarnis 1 1 users=-1 rights=-1"),
                                    QStringLiteral("GetUserRights 3"), QStringLiteral("GetAppUsersList 2")}));
    EXPECT_EQ(session.dbName(), QStringLiteral("server:/var/db/регистър.fdb"));
    EXPECT_EQ(session.dbUser(), QStringLiteral("CLERK"));
    EXPECT_EQ(session.dbPassword(), QStringLiteral("таен"));
    EXPECT_EQ(session.userName(), QStringLiteral("Мария О'Нийл"));
    EXPECT_EQ(session.loginName(), QStringLiteral("maria"));
    EXPECT_EQ(session.roleName(), QStringLiteral("USER3"));
    EXPECT_EQ(session.passwordContext(), QStringLiteral("контекст"));
    const fb::ConnectParams c = session.connection();
    EXPECT_EQ(c.database, session.dbName());
    EXPECT_EQ(c.user, QStringLiteral("CLERK"));
    EXPECT_EQ(c.password, QStringLiteral("таен"));

    // The lists stay with the record, sized as the library offered.
    const TUserRightsInfo* rights = session.record().RightsList;
    const TUsersInfo* users = session.record().UsersList;
    ASSERT_NE(rights, nullptr);
    // The list lengths equal the offered counts of 3 and 2. Following the library's rules,
    // rights[2] is "right 2" and users[1] has id 2 and login "user 1".
    EXPECT_EQ(listLength(rights), 3);
    EXPECT_EQ(shortString(rights[2].Right), "right 2");
    ASSERT_NE(users, nullptr);
    EXPECT_EQ(listLength(users), 2);
    EXPECT_EQ(std::int32_t(users[1].UserId), 2);
    EXPECT_EQ(shortString(users[1].LoginName), "user 1");
}

// Whatever ExternalLogin answers, a list is filled exactly when the library
// offered entries for it.
TEST_F(TestLibrary, ListsAreAskedForOnlyWhenOffered) {
    struct Case {
        const char* result;
        const char* rights; // nullptr: left at -1
        const char* users;
        bool loggedIn;
        QStringList after; // the calls after ExternalLogin
    };
    // A list is asked for only when its count is above zero: 0 and -1 skip it. That holds even
    // when the login itself fails, as in the fourth case.
    const Case cases[] = {
        {"1", nullptr, nullptr, true, {}},
        {"1", "0", "0", true, {}},
        {"1", "1", "0", true, {QStringLiteral("GetUserRights 1")}},
        {"1", "-1", "4", true, {QStringLiteral("GetAppUsersList 4")}},
        {"0", "2", "1", false, {QStringLiteral("GetUserRights 2"), QStringLiteral("GetAppUsersList 1")}},
        {"0", nullptr, nullptr, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("result %1 rights %2 users %3")
                         .arg(QLatin1String(c.result), QLatin1String(c.rights ? c.rights : "unset"),
                              QLatin1String(c.users ? c.users : "unset"))
                         .toStdString());
        QFile::remove(callsFile);
        // Each case gets its own scope, so the variables it sets are put back when the iteration
        // ends.
        testlogin::ScopedTestLogin env(QString::fromUtf8(PELVOR_TEST_LOGIN_LIBRARY));
        env.set(testlogin::kResult, QLatin1String(c.result));
        if (c.rights)
            env.set(testlogin::kRightsCount, QLatin1String(c.rights));
        else
            qunsetenv(testlogin::kRightsCount);
        if (c.users)
            env.set(testlogin::kUsersCount, QLatin1String(c.users));
        else
            qunsetenv(testlogin::kUsersCount);

        LoginSession session;
        EXPECT_EQ(session.login(), c.loggedIn);
        const QStringList all = calls();
        // The first two lines are always SetClientNames and ExternalLogin. Only the rest differs
        // between cases.
        ASSERT_GE(all.size(), 2);
        EXPECT_EQ(all.mid(2), c.after);
        // A list pointer is set exactly when its function was called.
        EXPECT_EQ(session.record().RightsList != nullptr, c.after.join(' ').contains(QStringLiteral("Rights")));
        EXPECT_EQ(session.record().UsersList != nullptr, c.after.join(' ').contains(QStringLiteral("Users")));
    }
}

// The change result "0" makes the change report failure, yet the call is still logged. Removing
// the log after the login leaves only the change call to check.
TEST_F(TestLibrary, PasswordChangePassesTheContextAndLoginBackUnchanged) {
    login.set(testlogin::kPasswordContext, QStringLiteral("/etc/pelvor/pelvor.conf"))
        .set(testlogin::kLoginName, QStringLiteral("петър"))
        .set(testlogin::kChangeResult, QStringLiteral("0"));
    LoginSession session;
    ASSERT_TRUE(session.login());
    QFile::remove(callsFile);
    session.changePassword();
    EXPECT_EQ(calls(),
              QStringList({QStringLiteral("ExternalChangePWD <null> Pelvor /etc/pelvor/pelvor.conf петър Velmar Pelvor")}));
}

// The partial library lacks ExternalLogin. The login fails before even SetClientNames is called,
// and the rights count stays at -1 although the variable offers 2. changePassword calls nothing
// either.
TEST_F(TestLibrary, LibraryWithoutExternalLoginFailsWithoutCallingIt) {
    setLibraryFile(QString::fromUtf8(PELVOR_TEST_LOGIN_PARTIAL_LIBRARY));
    login.set(testlogin::kRightsCount, QStringLiteral("2"));
    LoginSession session;
    EXPECT_FALSE(session.login());
    session.changePassword();
    EXPECT_EQ(calls(), QStringList());
    EXPECT_EQ(session.rightsCount(), -1);
}

// The library is loaded for each call and unloaded after it, whatever it
// offers.
TEST_F(TestLibrary, LibraryIsUnloadedAfterEachUse) {
    // Loading and unloading the library with QLibrary first shows that mapped() can see the
    // library come and go. After that, neither the login nor the password change may leave it
    // mapped.
    for (const char* library : {PELVOR_TEST_LOGIN_LIBRARY, PELVOR_TEST_LOGIN_PARTIAL_LIBRARY}) {
        SCOPED_TRACE(library);
        const QString file = QString::fromUtf8(library);
        QLibrary probe(file);
        ASSERT_TRUE(probe.load()) << qPrintable(probe.errorString());
        ASSERT_TRUE(mapped(file));
        probe.unload();
        ASSERT_FALSE(mapped(file));

        setLibraryFile(file);
        LoginSession session;
        session.login();
        EXPECT_FALSE(mapped(file)) << "after the login";
        session.changePassword();
        EXPECT_FALSE(mapped(file)) << "after the password change";
    }
}

// The error names only the file, not its folder. The later changePassword must neither throw nor
// call anything.
TEST(LoginLibrary, MissingLibraryStopsTheLoginWithItsFileName) {
    testlogin::ScopedTestLogin env(QStringLiteral("/nowhere/libVelmarLogin.so"));
    LoginSession session;
    try {
        session.login();
        FAIL() << "no error";
    } catch (const MissingLibrary& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Missing libVelmarLogin.so."));
    }
    session.changePassword(); // nothing happens at all
}

// A bare name is looked for beside the executable first. A bare name not found there, and any
// absolute path, are returned unchanged. Without ScopedTestLogin, the library file is the built-in
// default.
TEST(LoginLibrary, BareNamesAreLookedForBesideTheProgramFirst) {
    const QString beside = QFileInfo(QString::fromUtf8(PELVOR_TEST_LOGIN_LIBRARY)).fileName();
    const QString dir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    ASSERT_TRUE(QFile::exists(dir + QLatin1Char('/') + beside));
    EXPECT_EQ(pluginFile(beside), dir + QLatin1Char('/') + beside);
    EXPECT_EQ(pluginFile(QStringLiteral("libc.so.6")), QStringLiteral("libc.so.6"));
    EXPECT_EQ(pluginFile(QStringLiteral("/opt/x/libVelmarLogin.so")), QStringLiteral("/opt/x/libVelmarLogin.so"));
    EXPECT_EQ(libraryFile(), QString::fromLatin1(kLibraryFileName));
}

TEST(LoginRecord, FieldsLieAtTheirByteOffsets) {
    LoginSession session;
    TLogInfoRec& rec = session.record();
    // A fresh session starts with both counts at -1 and no lists.
    EXPECT_EQ(session.usersCount(), -1);
    EXPECT_EQ(session.rightsCount(), -1);
    EXPECT_TRUE(rec.UsersList == nullptr);
    EXPECT_TRUE(rec.RightsList == nullptr);

    // Short strings written at the offsets the library writes them at.
    auto* bytes = reinterpret_cast<unsigned char*>(&rec);
    // Writes a short string the way the library does: a length byte, then the Win-1251 bytes.
    const auto put = [&](std::size_t offset, const QString& text) {
        const std::string b = toWin1251OrThrow(text);
        bytes[offset] = static_cast<unsigned char>(b.size());
        std::memcpy(bytes + offset + 1, b.data(), b.size());
    };
    put(0, QStringLiteral("db"));
    put(251, QStringLiteral("context"));
    put(502, QStringLiteral("SYSDBA"));
    put(553, QStringLiteral("masterkey"));
    put(608, QStringLiteral("Иван Петров"));
    put(659, QStringLiteral("ivan"));
    put(761, QStringLiteral("USER6"));
    const std::int32_t users = 5, rights = 7;
    // The users count lies at 1916, with a pointer after it. The rights count follows at 1920 plus
    // the pointer size, and its pointer comes last. That gives 1920+8+4+8 = 1940 bytes with 8-byte
    // pointers and 1920+4+4+4 = 1932 with 4-byte pointers.
    std::memcpy(bytes + 1916, &users, 4);
    std::memcpy(bytes + 1920 + sizeof(void*), &rights, 4);
    EXPECT_EQ(session.dbName(), QStringLiteral("db"));
    EXPECT_EQ(session.passwordContext(), QStringLiteral("context"));
    EXPECT_EQ(session.dbUser(), QStringLiteral("SYSDBA"));
    EXPECT_EQ(session.dbPassword(), QStringLiteral("masterkey"));
    EXPECT_EQ(session.userName(), QStringLiteral("Иван Петров"));
    EXPECT_EQ(session.loginName(), QStringLiteral("ivan"));
    EXPECT_EQ(session.roleName(), QStringLiteral("USER6"));
    EXPECT_EQ(session.usersCount(), 5);
    EXPECT_EQ(session.rightsCount(), 7);
    EXPECT_EQ(sizeof(TLogInfoRec), sizeof(void*) == 8 ? 1940u : 1932u);

    // A length byte beyond the field reads no further than the field.
    bytes[608] = 200;
    EXPECT_EQ(session.userName().size(), 50);
}

TEST(RightsLevel, RoleTextsMatchExactly) {
    // Only the exact upper-case texts USER1 to USER4 and USER6 give a level. USER5, the empty
    // text, lower case, a trailing space, USER and USER66 all give 0.
    const std::pair<const char*, int> cases[] = {
        {"USER1", 1}, {"USER2", 2}, {"USER3", 3}, {"USER4", 4}, {"USER6", 6}, {"USER5", 0},
        {"", 0},      {"user1", 0}, {"USER1 ", 0}, {"USER", 0}, {"USER66", 0},
    };
    for (const auto& [role, level] : cases)
        EXPECT_EQ(rightsLevel(QString::fromLatin1(role)), level) << role;
}
