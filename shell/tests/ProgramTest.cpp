// The whole program started through the test login library, offscreen.
#include "shell/MainForm.h"
#include "shell/Program.h"

#include "card/CardListCursor.h"
#include "card/ViewKarton.h"
#include "data/DataModule.h"
#include "login/testlib/TestLogin.h"
#include "platform/QtMessageBox.h"
#include "platform/Version.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QTranslator>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <unistd.h>

using namespace pelvor;

namespace {

// Qt's own message boxes, each one's text and answer kept.
class RecordedBoxes : public QtMessageBox {
public:
    // Forwards every argument to Qt's own box and returns its answer unchanged, so the program
    // behaves as with the plain box while the test can later check what was asked and which button
    // ended it.
    MsgButton showDetailed(MsgIcon icon, const QString& caption, const QString& text, const QString& detail,
                           int buttons, MsgButton defaultButton) override {
        const MsgButton answer = QtMessageBox::showDetailed(icon, caption, text, detail, buttons, defaultButton);
        shown.emplace_back(text, answer);
        return answer;
    }
    // Each entry is one box, in the order shown: its main text and the button that closed it. The
    // signal test checks how many there were and reads the button of the first.
    std::vector<std::pair<QString, MsgButton>> shown;
};

// The card window over the main window's list, as the program has it.
void installCardWindow(TMainForm& form) {
    // The two lambdas capture form by reference, so the cursor reads and moves the main window's
    // current row live; form must outlive both the cursor and the card window.
    auto cursor = std::make_unique<CardListCursor>(
        form.list(), [&form] { return form.currentRow(); }, [&form](int row) { form.setCurrentRow(row); });
    // The card window is made on the heap with a null first argument; here it is kept only through
    // the pointer captured by openCard.
    auto* window = new TViewKart(nullptr, std::move(cursor), &form);
    // From now on a call to the main window's openCard opens this window in the given mode, with
    // editing allowed or not.
    form.openCard = [window](CardMode mode, bool canEdit) { window->OpenCard(mode, canEdit); };
}

} // namespace

// Each test runs the whole program, through runProgram, against a register database made fresh in
// init. The test login library is told which account to hand over, and a temporary folder stands
// in as USERPROFILE.
class ProgramTest : public QObject {
    Q_OBJECT
    QTemporaryDir profile;
    // Connection parameters of the database made by init before each test; count and loginAs both
    // read them.
    fb::ConnectParams db;

    // Opens a separate data module, so the query sees only what the program has committed, and
    // returns the query's first value as an int.
    int count(const QString& sql) {
        TDataModule1 dm;
        dm.connect(db);
        return fb::scalar(dm.Transaction(), sql).toInt();
    }

    // The database credentials come from db, so the program connects to the same fresh database
    // the test checks. The role is fixed at USER3, which the log-in test expects to give rights
    // level 3.
    void loginAs(testlogin::ScopedTestLogin& t, const QString& user, const QString& login) {
        t.set(testlogin::kDbName, db.database)
            .set(testlogin::kDbUser, db.user)
            .set(testlogin::kDbPassword, db.password)
            .set(testlogin::kUserName, user)
            .set(testlogin::kLoginName, login)
            .set(testlogin::kRoleName, QStringLiteral("USER3"));
    }

private slots:
    // Runs once before every test. Anything the program finds through USERPROFILE lands in the
    // temporary folder, which is removed when the test object goes.
    void initTestCase() {
        qputenv("USERPROFILE", profile.path().toUtf8());
        // The signals as a session gives them, whatever this test was started with.
        for (int s : {SIGTERM, SIGINT, SIGHUP})
            std::signal(s, SIG_DFL);
    }

    // Runs before each test, so no test sees another's log entries or cards.
    void init() {
        db = test::freshRegister(QStringLiteral("program"));
        TDataModule1 dm;
        dm.connect(db);
        // Two accounts with one display name.
        fb::execute(dm.Transaction(), QStringLiteral("insert into USERS (NAME, LOGIN, ROLE_NAME, PASS_HASH) values "
                                                     "('Иван Петров', 'ivan', 'USER3', '-')"));
        // This account shares its display name with the first but has another login. The log-in
        // test joins its entries on the USER_ID of ivan.p, so entries filed under the other
        // account would not be counted.
        fb::execute(dm.Transaction(), QStringLiteral("insert into USERS (NAME, LOGIN, ROLE_NAME, PASS_HASH) values "
                                                     "('Иван Петров', 'ivan.p', 'USER3', '-')"));
        // Committed so that the program's own connection can see both accounts.
        dm.commit();
    }

    // The copy of Qt's Bulgarian texts that goes with the program is the one
    // loaded (share/pelvor/translations beside bin/, here as installed).
    void preparedForBulgarianAndTheDesktop() {
        // Three folders are expected, and the second must be the one beside bin.
        const QStringList folders = translationFolders();
        QCOMPARE(folders.size(), 3);
        QCOMPARE(folders[1], QDir::cleanPath(QCoreApplication::applicationDirPath() +
                                             QStringLiteral("/../share/pelvor/translations")));
        QVERIFY(QFile::exists(folders[1] + QStringLiteral("/qtbase_bg.qm")));
        {
            // The translator lives only inside these braces; once it is destroyed, Qt no longer
            // uses it for the later checks.
            QTranslator translator;
            // The file path shows which copy was loaded, and the translated "&Yes" shows that the
            // translator was installed on the application.
            prepareApplication(*qApp, translator);
            QCOMPARE(translator.filePath(), folders[1] + QStringLiteral("/qtbase_bg.qm"));
            QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("&Да"));
        }
        // The same preparation is expected to have set the version and the desktop file name.
        QCOMPARE(QCoreApplication::applicationVersion(), QString::fromLatin1(kProgramVersion));
        QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("pelvor"));
    }

    void logInThenExitLeavesBothEntries() {
        testlogin::ScopedTestLogin t(QString::fromUtf8(PELVOR_TEST_LOGIN_LIBRARY));
        loginAs(t, QStringLiteral("Иван Петров"), QStringLiteral("ivan.p"));
        test::MessageScript script;
        int rights = -1;
        // A zero-delay timer fires only once runProgram has entered its event loop with the main
        // window up. Rights are therefore read from the live window, and the exit button is
        // pressed as a user would.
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

    // No USERS row has this login, so the program shows the single rights message, ends with 0 and
    // writes no log entry.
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
        // A result of "0" makes the login library report failure. The program then ends with 0,
        // shows no box and leaves no main window behind.
        t.set(testlogin::kResult, QStringLiteral("0"));
        test::MessageScript script;
        QCOMPARE(runProgram(*qApp), 0);
        QVERIFY((*script).shown.empty());
        QVERIFY(!MainForm());
    }

    // A real signal to this program ends the run as closing the main window
    // by its frame does (the log-in entry committed, no log-out entry),
    // whatever modal window is open: a question whose box its frame cannot
    // close, that box over a dialog, the card window holding changes.
    void aSignalEndsTheRunAsTheFrameDoes_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("open");
        QTest::newRow("SIGTERM, the main window alone") << SIGTERM << QString();
        QTest::newRow("SIGINT, a question") << SIGINT << QStringLiteral("question");
        QTest::newRow("SIGHUP, a question over a dialog") << SIGHUP << QStringLiteral("dialog");
        QTest::newRow("SIGTERM, a card with changes") << SIGTERM << QStringLiteral("card");
    }

    void aSignalEndsTheRunAsTheFrameDoes() {
        QFETCH(int, signal);
        QFETCH(QString, open);
        {
            TDataModule1 dm;
            dm.connect(db);
            // Gives the card case a row for openCard to show.
            test::addCard(dm.Transaction(), 1);
            dm.commit();
        }
        testlogin::ScopedTestLogin t(QString::fromUtf8(PELVOR_TEST_LOGIN_LIBRARY));
        loginAs(t, QStringLiteral("Иван Петров"), QStringLiteral("ivan.p"));
        auto boxes = std::make_shared<RecordedBoxes>();
        // The recorder stays in place only for this run; the previous box handler is put back
        // after runProgram returns.
        const std::shared_ptr<MessageBox> previous = setMessages(boxes);

        // The signal goes once the window named is up and its loop runs.
        const auto signalSoon = [signal] { QTimer::singleShot(0, [signal] { ::kill(::getpid(), signal); }); };
        // The signal is scheduled before the blocking question, so it arrives while the box's own
        // loop is running.
        const auto ask = [&] {
            signalSoon();
            messages().show(MsgIcon::Question, QStringLiteral("Въпрос"), QStringLiteral("Продължаване?"),
                            int(MsgButton::Yes) | int(MsgButton::No), MsgButton::Yes);
        };
        int dialogResult = -1;
        bool cardChanged = false;
        QTimer::singleShot(0, [&] {
            if (open == QLatin1String("question")) {
                ask();
            } else if (open == QLatin1String("dialog")) {
                QDialog dialog(MainForm());
                // Scheduled before exec, so the question opens inside the dialog's loop and sits
                // above it.
                QTimer::singleShot(0, ask);
                dialogResult = dialog.exec();
            } else if (open == QLatin1String("card")) {
                // Scheduled before openCard, so it runs inside the card window's modal loop. It
                // marks the window as changed and then sends the signal.
                QTimer::singleShot(0, [&] {
                    if (auto* card = qobject_cast<TViewKart*>(QApplication::activeModalWidget())) {
                        card->Modified = cardChanged = true;
                        ::kill(::getpid(), signal);
                    }
                });
                MainForm()->openCard(CardMode::Show, true);
            } else {
                ::kill(::getpid(), signal);
            }
        });
        // Only the card case installs the card window; the other cases pass an empty installer.
        const int rc =
            runProgram(*qApp, open == QLatin1String("card") ? WindowInstaller(installCardWindow) : WindowInstaller());
        // Restored before any check, because a failing QCOMPARE returns from the test and would
        // skip the restore.
        setMessages(previous);

        QCOMPARE(rc, 0);
        QVERIFY(!MainForm());
        // A question is refused; the card window asks nothing.
        if (open == QLatin1String("question") || open == QLatin1String("dialog")) {
            QCOMPARE(boxes->shown.size(), std::size_t(1));
            // The question is answered No, whether it stood alone or over a dialog.
            QCOMPARE(int(boxes->shown[0].second), int(MsgButton::No));
        } else {
            QVERIFY(boxes->shown.empty());
        }
        if (open == QLatin1String("dialog"))
            QCOMPARE(dialogResult, int(QDialog::Rejected));
        if (open == QLatin1String("card"))
            QVERIFY(cardChanged);
        // Exactly one log-in entry and no log-out entry, as when the main window is closed by its
        // frame.
        QCOMPARE(count(QStringLiteral("select count(*) from INF_LOG where T_TEXT starting with 'Влизане'")), 1);
        QCOMPARE(count(QStringLiteral("select count(*) from INF_LOG where T_TEXT starting with 'Излизане'")), 0);
    }

    void missingLibraryStopsTheProgram() {
        testlogin::ScopedTestLogin t(QStringLiteral("libVelmarLoginNowhere.so"));
        test::MessageScript script;
        // A library that cannot be found gives exit code 1 and one box naming the file.
        QCOMPARE(runProgram(*qApp), 1);
        QCOMPARE((*script).texts(), QStringList{QStringLiteral("Missing libVelmarLoginNowhere.so.")});
    }
};

// Runs every private slot in declaration order, with init before each test.
QTEST_MAIN(ProgramTest)
#include "ProgramTest.moc"
