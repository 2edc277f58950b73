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
        fb::Statement add(dm.Transaction(), QStringLiteral("insert into USERS (NAME, LOGIN, ROLE_NAME, PASS_HASH) "
                                                           "values (?, ?, 'USER1', '-')"));
        add.execute({fb::val(QStringLiteral("Иван Петров")), fb::val(QStringLiteral("ivan"))});
        add.execute({fb::val(QStringLiteral("Мария О'Нийл")), fb::val(QStringLiteral("maria"))});
        dm.commit();
    }

    int userId(const QString& name) {
        return fb::scalar(dm.Transaction(), QStringLiteral("select USER_ID from USERS where NAME = ?"), {fb::val(name)})
            .toInt();
    }

    // The action log as "USER_ID/T_ID/U_NAME/T_TEXT" lines, oldest first.
    QStringList logLines() {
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

TEST_F(SessionTest, LogInNeedsTheExactNameInUsers) {
    const std::pair<const char*, bool> names[] = {
        {"Иван Петров", true}, {"Мария О'Нийл", true}, {"Иван", false},
        {"иван петров", false}, {"' or ''='", false},  {"", false},
    };
    for (auto [typed, known] : names) {
        const QString name = QString::fromUtf8(typed);
        dm.user = {name, {}, QStringLiteral("login"), 1};
        EXPECT_EQ(LogIn(dm), known) << typed;
        if (known) {
            const QString id = QString::number(userId(name));
            EXPECT_EQ(dm.user.number, id) << typed;
            EXPECT_EQ(logLines(), QStringList{id + QLatin1Char('/') + id + QLatin1Char('/') + name +
                                              QStringLiteral("/Влизане на потребител с име ") + name})
                << typed;
        } else {
            EXPECT_TRUE(dm.user.number.isEmpty()) << typed;
            EXPECT_TRUE(logLines().isEmpty()) << typed;
        }
        dm.rollback();
    }
}

TEST_F(SessionTest, LogOutFollowsTheLogInEntry) {
    const QString name = QStringLiteral("Мария О'Нийл");
    dm.user = {name, {}, QStringLiteral("maria"), 1};
    ASSERT_TRUE(LogIn(dm));
    LogOut(dm);
    const QString id = QString::number(userId(name));
    const QString who = id + QLatin1Char('/') + id + QLatin1Char('/') + name;
    EXPECT_EQ(logLines(), (QStringList{who + QStringLiteral("/Влизане на потребител с име ") + name,
                                       who + QStringLiteral("/Излизане на потребител с име ") + name}));
}

TEST(LastUser, KeptInTheSettingsFileOfTheUserFolder) {
    QTemporaryDir profile;
    const QByteArray saved = qgetenv("USERPROFILE");
    qputenv("USERPROFILE", profile.path().toUtf8());
    EXPECT_EQ(UserSettingsPath(), profile.filePath(QStringLiteral("pelvor.ini")));
    ASSERT_TRUE(IniFile(UserSettingsPath()).writeString(QStringLiteral("User"), QStringLiteral("pageheader"),
                                                        QStringLiteral("КЛАСИРАНЕ")));
    EXPECT_TRUE(WriteLastUser(QStringLiteral("иван")));
    EXPECT_TRUE(WriteLastUser(QStringLiteral("maria"))); // every start writes it again
    const IniFile ini(UserSettingsPath());
    EXPECT_EQ(ini.readString(QStringLiteral("User"), QStringLiteral("lastuser")), QStringLiteral("maria"));
    EXPECT_EQ(ini.readString(QStringLiteral("User"), QStringLiteral("pageheader")), QStringLiteral("КЛАСИРАНЕ"));

    qputenv("USERPROFILE", "/proc/no-such-folder");
    EXPECT_FALSE(WriteLastUser(QStringLiteral("maria")));
    qputenv("USERPROFILE", saved);
}
