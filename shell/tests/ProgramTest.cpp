// The whole program started through the test login library, offscreen.
#include "shell/MainForm.h"
#include "shell/Program.h"

#include "data/DataModule.h"
#include "login/testlib/TestLogin.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace pelvor;

class ProgramTest : public QObject {
    Q_OBJECT
    QTemporaryDir profile;
    fb::ConnectParams db;

    int count(const QString& sql) {
        TDataModule1 dm;
        dm.connect(db);
        return fb::scalar(dm.Transaction(), sql).toInt();
    }

    void loginAs(testlogin::ScopedTestLogin& t, const QString& user, const QString& login) {
        t.set(testlogin::kDbName, db.database)
            .set(testlogin::kDbUser, db.user)
            .set(testlogin::kDbPassword, db.password)
            .set(testlogin::kUserName, user)
            .set(testlogin::kLoginName, login)
            .set(testlogin::kRoleName, QStringLiteral("USER3"));
    }

private slots:
    void initTestCase() { qputenv("USERPROFILE", profile.path().toUtf8()); }

    void init() {
        db = test::freshRegister(QStringLiteral("program"));
        TDataModule1 dm;
        dm.connect(db);
        // Two accounts with one display name.
        fb::execute(dm.Transaction(), QStringLiteral("insert into USERS (NAME, LOGIN, ROLE_NAME, PASS_HASH) values "
                                                     "('Иван Петров', 'ivan', 'USER3', '-')"));
        fb::execute(dm.Transaction(), QStringLiteral("insert into USERS (NAME, LOGIN, ROLE_NAME, PASS_HASH) values "
                                                     "('Иван Петров', 'ivan.p', 'USER3', '-')"));
        dm.commit();
    }

    void logInThenExitLeavesBothEntries() {
        testlogin::ScopedTestLogin t(QString::fromUtf8(PELVOR_TEST_LOGIN_LIBRARY));
        loginAs(t, QStringLiteral("Иван Петров"), QStringLiteral("ivan.p"));
        test::MessageScript script;
        int rights = -1;
        QTimer::singleShot(0, [&] {
            rights = MainForm()->rightsLevel();
            MainForm()->tbExitClick();
        });
        QCOMPARE(runProgram(*qApp), 0);
        QCOMPARE(rights, 3);
        QCOMPARE(qApp->applicationName(), QStringLiteral("VelmarPelvor"));
        QVERIFY((*script).shown.empty());
        // Both entries carry the number of the account logged in.
        QCOMPARE(count(QStringLiteral("select count(*) from INF_LOG L join USERS U on U.USER_ID = L.USER_ID and "
                                      "U.USER_ID = L.T_ID where U.LOGIN = 'ivan.p' and TYPE_T = 'SYSTEM' and "
                                      "T_TEXT in ('Влизане на потребител с име Иван Петров', "
                                      "'Излизане на потребител с име Иван Петров')")),
                 2);
    }

    void unknownUserEndsTheProgram() {
        testlogin::ScopedTestLogin t(QString::fromUtf8(PELVOR_TEST_LOGIN_LIBRARY));
        loginAs(t, QStringLiteral("Никой"), QStringLiteral("nikoy"));
        test::MessageScript script;
        QCOMPARE(runProgram(*qApp), 0);
        QCOMPARE((*script).texts(),
                 QStringList{QStringLiteral(
                     "На потребителя не са предоставени коректни права! Моля предупредете администратора!")});
        QCOMPARE(count(QStringLiteral("select count(*) from INF_LOG")), 0);
    }

    void failedLoginEndsSilently() {
        testlogin::ScopedTestLogin t(QString::fromUtf8(PELVOR_TEST_LOGIN_LIBRARY));
        t.set(testlogin::kResult, QStringLiteral("0"));
        test::MessageScript script;
        QCOMPARE(runProgram(*qApp), 0);
        QVERIFY((*script).shown.empty());
        QVERIFY(!MainForm());
    }

    void missingLibraryStopsTheProgram() {
        testlogin::ScopedTestLogin t(QStringLiteral("libVelmarLoginNowhere.so"));
        test::MessageScript script;
        QCOMPARE(runProgram(*qApp), 1);
        QCOMPARE((*script).texts(), QStringList{QStringLiteral("Missing libVelmarLoginNowhere.so.")});
    }
};

QTEST_MAIN(ProgramTest)
#include "ProgramTest.moc"
