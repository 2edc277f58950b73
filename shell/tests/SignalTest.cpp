// The program itself (the built pelvor), started offscreen and ended by a
// real signal from this test. It says which windows it shows on standard
// output (a test-hook build), so the signal goes once the window is up.
#include "data/DataModule.h"
#include "support/ChildProcess.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>


using namespace pelvor;

class SignalTest : public QObject {
    Q_OBJECT
    QTemporaryDir home;
    fb::ConnectParams db;
    int registers = 0;

    int count(const QString& sql) {
        TDataModule1 dm;
        dm.connect(db);
        return fb::scalar(dm.Transaction(), sql).toInt();
    }
    int logIns() { return count(QStringLiteral("select count(*) from INF_LOG where T_TEXT starting with 'Влизане'")); }
    int logOuts() {
        return count(QStringLiteral("select count(*) from INF_LOG where T_TEXT starting with 'Излизане'"));
    }

private slots:
    void initTestCase() { QVERIFY(home.isValid()); }

    // The situation when the signal comes, what the program shows then, and
    // whether a log-in entry is left to commit.
    void endsAsClosingTheMainWindowByItsFrame_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QByteArray>("shown");
        QTest::addColumn<int>("committed");
        const QByteArray main("shown MainForm");
        QTest::newRow("SIGTERM, the main window") << SIGTERM << QStringLiteral("main") << main << 1;
        QTest::newRow("SIGINT, the main window") << SIGINT << QStringLiteral("main") << main << 1;
        QTest::newRow("SIGHUP, the main window") << SIGHUP << QStringLiteral("main") << main << 1;
        // The settings file cannot be written: a message box during the log-in steps.
        QTest::newRow("SIGTERM, a message box while logging in")
            << SIGTERM << QStringLiteral("box") << QByteArray("shown QMessageBox") << 1;
        // The login library's own dialog, before the register is open.
        QTest::newRow("SIGTERM, the login dialog")
            << SIGTERM << QStringLiteral("login") << QByteArray("shown LoginDialog") << 0;
    }

    void endsAsClosingTheMainWindowByItsFrame() {
        QFETCH(int, signal);
        QFETCH(QString, situation);
        QFETCH(QByteArray, shown);
        QFETCH(int, committed);

        db = test::freshRegister(QStringLiteral("signal-%1").arg(++registers));
        {
            TDataModule1 dm;
            dm.connect(db);
            fb::execute(dm.Transaction(), QStringLiteral("insert into USERS (NAME, LOGIN, ROLE_NAME, PASS_HASH) "
                                                         "values ('Иван Петров', 'ivan', 'USER3', '-')"));
            dm.commit();
        }
        const QString dir = home.path() + QStringLiteral("/%1").arg(registers);
        QVERIFY(QDir().mkpath(dir + QStringLiteral("/profile")));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PELVOR_TEST_WINDOWS"), QStringLiteral("1"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_STATE_HOME"), dir + QStringLiteral("/state"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir + QStringLiteral("/data"));
        env.insert(QStringLiteral("USERPROFILE"), dir + QStringLiteral("/profile"));
        if (situation == QLatin1String("login")) {
            const QString config = dir + QStringLiteral("/pelvor.conf");
            QFile f(config);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[Database]\nName=" + db.database.toUtf8() + "\nUser=" + db.user.toUtf8() + "\nPassword=\n");
            f.close();
            env.insert(QStringLiteral("PELVOR_CONFIG"), config);
        } else {
            env.insert(QStringLiteral("PELVOR_TEST_LOGIN_LIBRARY"), QString::fromUtf8(PELVOR_TEST_LOGIN_LIBRARY));
            env.insert(QStringLiteral("PELVOR_TEST_LOGIN_DB"), db.database);
            env.insert(QStringLiteral("PELVOR_TEST_LOGIN_DBUSER"), db.user);
            env.insert(QStringLiteral("PELVOR_TEST_LOGIN_DBPASSWORD"), db.password);
            env.insert(QStringLiteral("PELVOR_TEST_LOGIN_USER"), QStringLiteral("Иван Петров"));
            env.insert(QStringLiteral("PELVOR_TEST_LOGIN_LOGIN"), QStringLiteral("ivan"));
            env.insert(QStringLiteral("PELVOR_TEST_LOGIN_ROLE"), QStringLiteral("USER3"));
        }
        if (situation == QLatin1String("box")) {
            // The per-user folder lies under a plain file: nothing can be written there.
            QFile plain(dir + QStringLiteral("/plain"));
            QVERIFY(plain.open(QIODevice::WriteOnly));
            plain.close();
            env.insert(QStringLiteral("USERPROFILE"), plain.fileName() + QStringLiteral("/profile"));
        }

        QProcess program;
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The signals as a session gives them, whatever this test was started with.
        program.setChildProcessModifier([] {
            for (int s : {SIGTERM, SIGINT, SIGHUP})
                std::signal(s, SIG_DFL);
        });
        program.start(QString::fromUtf8(PELVOR_PROGRAM), {});
        QVERIFY(program.waitForStarted(60000));
        const bool up = test::waitForLine(program, shown);
        if (!up)
            program.kill();
        QVERIFY2(up, shown.constData());
        // The log-in entry waits in the program's transaction.
        QCOMPARE(logIns(), 0);

        QCOMPARE(::kill(pid_t(program.processId()), signal), 0);
        const bool ended = program.waitForFinished(120000);
        if (!ended)
            program.kill();
        QVERIFY2(ended, "the program goes on after the signal");
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(logIns(), committed);
        QCOMPARE(logOuts(), 0);
    }
};

QTEST_GUILESS_MAIN(SignalTest)
#include "SignalTest.moc"
