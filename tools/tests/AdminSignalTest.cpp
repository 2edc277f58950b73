// pelvor-admin itself (the built tool), stopped by a real signal in the
// middle of a command: the command's work is rolled back.
#include "tools/admin/AdminCommands.h"

#include "data/DataModule.h"
#include "support/ChildProcess.h"
#include "support/TestSupport.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <csignal>


using namespace pelvor;

class AdminSignalTest : public QObject {
    Q_OBJECT
    int registers = 0;

    static QString content(const fb::ConnectParams& db) {
        TDataModule1 dm;
        dm.connect(db);
        QStringList out;
        for (const char* sql :
             {"select count(*) || ' cards' from RGS_CARD", "select count(*) || ' members' from RGS_PERSON",
              "select count(POINTS) || ' with points' from RGS_CARD", "select count(*) || ' accounts' from USERS",
              "select 'NOM ' || COUNTER from NOM where N = 1"})
            out << fb::scalar(dm.Transaction(), QString::fromUtf8(sql)).toString();
        return out.join(QStringLiteral(", "));
    }

    // Once the tool has its handlers in place: SIGHUP, the last one it
    // installs, is caught.
    static bool waitForHandlers(const QProcess& p) {
        const QDeadlineTimer deadline(120000);
        const QString status = QStringLiteral("/proc/%1/status").arg(p.processId());
        while (!deadline.hasExpired() && p.state() == QProcess::Running) {
            QFile f(status);
            if (f.open(QIODevice::ReadOnly))
                for (const QByteArray& line : f.readAll().split('\n'))
                    if (line.startsWith("SigCgt:") &&
                        (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGHUP - 1)) & 1)
                        return true;
            QThread::msleep(20);
        }
        return false;
    }

private slots:
    // The command, the signal, and what the tool must have reached when it
    // comes: a line of its output, or else just its handlers in place.
    void aSignalRollsTheCommandBack_data() {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<int>("signal");
        QTest::addColumn<QByteArray>("line");
        const QStringList demo{QStringLiteral("demo"), QStringLiteral("DB"), QStringLiteral("50000")};
        const QByteArray families("10000 families...");
        QTest::newRow("SIGTERM, demo families") << demo << SIGTERM << families;
        QTest::newRow("SIGINT, demo families") << demo << SIGINT << families;
        QTest::newRow("SIGHUP, demo families") << demo << SIGHUP << families;
        QTest::newRow("SIGTERM, points") << QStringList{QStringLiteral("points"), QStringLiteral("DB")} << SIGTERM
                                         << QByteArray();
        // Waiting for a password on standard input.
        QTest::newRow("SIGINT, an account's password")
            << QStringList{QStringLiteral("add-user"), QStringLiteral("DB"), QStringLiteral("ivan"),
                           QStringLiteral("Иван Петров"), QStringLiteral("USER1")}
            << SIGINT << QByteArray();
    }

    void aSignalRollsTheCommandBack() {
        QFETCH(QStringList, command);
        QFETCH(int, signal);
        QFETCH(QByteArray, line);

        const fb::ConnectParams db = test::freshRegister(QStringLiteral("admin-signal-%1").arg(++registers));
        if (command[0] == QLatin1String("points")) {
            // Cards without their points, which a finished pass would give them.
            QString out, err;
            QTextStream o(&out), e(&err);
            admin::Streams io{o, e, [](const QString&) { return QString(); }};
            QCOMPARE(admin::run({QStringLiteral("demo"), db.database, QStringLiteral("3000")}, io), 0);
            TDataModule1 dm;
            dm.connect(db);
            fb::execute(dm.Transaction(), QStringLiteral("update RGS_CARD set POINTS = null"));
            dm.commit();
        }
        const QString before = content(db);
        command[1] = db.database;

        QProcess tool;
        // The signals as a session gives them, whatever this test was started with.
        tool.setChildProcessModifier([] {
            for (int s : {SIGTERM, SIGINT, SIGHUP})
                std::signal(s, SIG_DFL);
        });
        tool.start(QString::fromUtf8(PELVOR_ADMIN), command);
        QVERIFY(tool.waitForStarted(60000));
        const bool ready = line.isEmpty() ? waitForHandlers(tool) : test::waitForLine(tool, line);
        if (!ready)
            tool.kill();
        QVERIFY(ready);

        QCOMPARE(::kill(pid_t(tool.processId()), signal), 0);
        const bool ended = tool.waitForFinished(120000);
        if (!ended)
            tool.kill();
        QVERIFY2(ended, "the tool goes on after the signal");
        QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tool.exitCode(), 128 + signal);
        const QString err = QString::fromUtf8(tool.readAllStandardError());
        const char* name = signal == SIGTERM ? "SIGTERM" : signal == SIGINT ? "SIGINT" : "SIGHUP";
        QCOMPARE(err.trimmed(),
                 QStringLiteral("pelvor-admin: interrupted by %1, nothing written").arg(QLatin1String(name)));
        QCOMPARE(content(db), before);
    }
};

QTEST_GUILESS_MAIN(AdminSignalTest)
#include "AdminSignalTest.moc"
