/*
 * Tests that logging in and out writes the action log under the exact account, and where the last
 * user's login is kept. The fixture creates a fresh register with three accounts, two of them
 * sharing a display name, and commits them. Each case can then roll back its own log entries
 * without losing the accounts. Helpers look up an account's number by login and read the SYSTEM
 * entries of the log as text lines. The last test points USERPROFILE at a temporary folder to
 * check the settings file's location and contents.
 */
#include "data/DataModule.h"
#include "data/Session.h"

#include "platform/IniFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace pelvor;

namespace {

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        dm.connect(test::freshRegister(QStringLiteral("session")));
        // Role and password hash are fixed; only the display name and login vary between accounts.
        fb::Statement add(dm.Transaction(), QStringLiteral("insert into USERS (NAME, LOGIN, ROLE_NAME, PASS_HASH) "
                                                           "values (?, ?, 'USER1', '-')"));
        add.execute({fb::val(QStringLiteral("Иван Петров")), fb::val(QStringLiteral("ivan"))});
        add.execute({fb::val(QStringLiteral("Мария О'Нийл")), fb::val(QStringLiteral("maria"))});
        // A second account with the first one's display name.
        add.execute({fb::val(QStringLiteral("Иван Петров")), fb::val(QStringLiteral("ivan.p"))});
        // Committing here lets the rollback after each case discard log entries while keeping the
        // three accounts.
        dm.commit();
    }

    int userId(const QString& login) {
        // The login is matched by exact equality, so case variants and prefixes find nothing.
        return fb::scalar(dm.Transaction(), QStringLiteral("select USER_ID from USERS where LOGIN = ?"),
                          {fb::val(login)})
            .toInt();
    }

    // The action log as "USER_ID/T_ID/U_NAME/T_TEXT" lines, oldest first.
    QStringList logLines() {
        // rs.text turns every column, including the T_TEXT blob, into text for one line.
        fb::Statement st(dm.Transaction(), QStringLiteral("select USER_ID, T_ID, U_NAME, T_TEXT from INF_LOG "
                                                          "where TYPE_T = 'SYSTEM' order by LOG_ID"));
        fb::ResultSet rs = st.open();
        QStringList lines;
        while (rs.next())
            lines << QStringLiteral("%1/%2/%3/%4").arg(rs.text(0), rs.text(1), rs.text(2), rs.text(3));
        return lines;
    }

    TDataModule1 dm;
};

} // namespace

// The user's number comes from the account's login, so two accounts with
// one display name each keep their own number in the log.
TEST_F(SessionTest, LogInTakesTheNumberOfTheExactLogin) {
    struct Case {
        const char* name;
        const char* login;
        bool known;
    };
    // Case variants, a prefix, a quote-bearing text and an empty login must all be unknown, even
    // with a display name that exists.
    const Case cases[] = {
        {"Иван Петров", "ivan", true},  {"Иван Петров", "ivan.p", true}, {"Мария О'Нийл", "maria", true},
        {"Иван Петров", "IVAN", false}, {"Иван Петров", "iva", false},   {"Иван Петров", "' or ''='", false},
        {"Иван Петров", "", false},
    };
    for (const Case& k : cases) {
        const QString name = QString::fromUtf8(k.name);
        const QString login = QString::fromUtf8(k.login);
        // Each case starts from a fresh user value carrying the display name and login.
        dm.user = {name, {}, login, 1};
        EXPECT_EQ(LogIn(dm), k.known) << k.login;
        if (k.known) {
            const QString id = QString::number(userId(login));
            EXPECT_EQ(dm.user.number, id) << k.login;
            // Exactly one entry is expected. Both its USER_ID and its T_ID are the account's
            // number, followed by the display name and the login text naming that user.
            EXPECT_EQ(logLines(), QStringList{id + QLatin1Char('/') + id + QLatin1Char('/') + name +
                                              QStringLiteral("/Влизане на потребител с име ") + name})
                << k.login;
        } else {
            // An unknown login must leave the number empty and write nothing to the log.
            EXPECT_TRUE(dm.user.number.isEmpty()) << k.login;
            EXPECT_TRUE(logLines().isEmpty()) << k.login;
        }
        // Rolling back removes this case's entry, so the next case starts with an empty log.
        dm.rollback();
    }
    // The two accounts that share a display name must have different numbers, which is what makes
    // the per-login checks above meaningful.
    EXPECT_NE(userId(QStringLiteral("ivan")), userId(QStringLiteral("ivan.p")));
}

TEST_F(SessionTest, LogOutFollowsTheLogInEntry) {
    const QString name = QStringLiteral("Мария О'Нийл");
    dm.user = {name, {}, QStringLiteral("maria"), 1};
    ASSERT_TRUE(LogIn(dm));
    // Logging out right after logging in must append its entry after the login entry, with the
    // same number and name.
    LogOut(dm);
    const QString id = QString::number(userId(QStringLiteral("maria")));
    const QString who = id + QLatin1Char('/') + id + QLatin1Char('/') + name;
    EXPECT_EQ(logLines(), (QStringList{who + QStringLiteral("/Влизане на потребител с име ") + name,
                                       who + QStringLiteral("/Излизане на потребител с име ") + name}));
}

TEST(LastUser, KeptInTheSettingsFileOfTheUserFolder) {
    QTemporaryDir profile;
    // The original value is kept so it can be put back at the end.
    const QByteArray saved = qgetenv("USERPROFILE");
    qputenv("USERPROFILE", profile.path().toUtf8());
    // The settings file is pelvor.ini directly inside the USERPROFILE folder.
    EXPECT_EQ(UserSettingsPath(), profile.filePath(QStringLiteral("pelvor.ini")));
    // An unrelated key in the same section is written first, to show that WriteLastUser keeps the
    // other keys.
    ASSERT_TRUE(IniFile(UserSettingsPath()).writeString(QStringLiteral("User"), QStringLiteral("pageheader"),
                                                        QStringLiteral("КЛАСИРАНЕ")));
    EXPECT_TRUE(WriteLastUser(QStringLiteral("иван")));
    EXPECT_TRUE(WriteLastUser(QStringLiteral("maria"))); // every start writes it again
    const IniFile ini(UserSettingsPath());
    EXPECT_EQ(ini.readString(QStringLiteral("User"), QStringLiteral("lastuser")), QStringLiteral("maria"));
    EXPECT_EQ(ini.readString(QStringLiteral("User"), QStringLiteral("pageheader")), QStringLiteral("КЛАСИРАНЕ"));

    // A folder that does not exist makes the write fail, and WriteLastUser reports false.
    qputenv("USERPROFILE", "/proc/no-such-folder");
    EXPECT_FALSE(WriteLastUser(QStringLiteral("maria")));
    qputenv("USERPROFILE", saved);
}
