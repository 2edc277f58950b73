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

    void loginAs(testlogin::ScopedTestLogin& t, const QString& user) {
        t.set(testlogin::kDbName, db.database)
            .set(testlogin::kDbUser, db.user)
            .set(testlogin::kDbPassword, db.password)
            .set(testlogin::kUserName, user)
            .set(testlogin::kLoginName, QStringLiteral("ivan"))
            .set(testlogin::kRoleName, QStringLiteral("USER3"));
    }

private slots:
    void initTestCase() { qputenv("USERPROFILE", profile.path().toUtf8()); }

    void init() {
        db = test::freshRegister(QStringLiteral("program"));
        TDataModule1 dm;
        dm.connect(db);
        fb::execute(dm.Transaction(), QStringLiteral("insert into USERS (NAME, LOGIN, ROLE_NAME, PASS_HASH) values "
                                                     "('Иван Петров', 'ivan', 'USER3', '-')"));
        dm.commit();
    }

    void logInThenExitLeavesBothEntries() {
        testlogin::ScopedTestLogin t(QString::fromUtf8(PELVOR_TEST_LOGIN_LIBRARY));
        loginAs(t, QStringLiteral("Иван Петров"));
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
        QCOMPARE(count(QStringLiteral("select count(*) from INF_LOG where TYPE_T = 'SYSTEM' and T_TEXT in ("
                                      "'Влизане на потребител с име Иван Петров', "
                                      "'Излизане на потребител с име Иван Петров')")),
                 2);
    }

    void unknownUserEndsTheProgram() {
        testlogin::ScopedTestLogin t(QString::fromUtf8(PELVOR_TEST_LOGIN_LIBRARY));
        loginAs(t, QStringLiteral("Никой"));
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
