// The login library loaded as the program loads it, with its dialogs and
// message boxes answered offscreen.
#include "platform/login/LoginSession.h"

#include "data/Accounts.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace pelvor;
using namespace pelvor::login;

namespace {

// Runs `act` on the first modal window that `match` accepts, once it shows.
void whenModal(std::function<bool(QWidget*)> match, std::function<void(QWidget*)> act) {
    // Polls every 10 ms because the dialog is shown modally inside the call under test, which
    // blocks the test's own code; the timer still fires from the dialog's nested event loop. The
    // timer has no parent and deletes itself once a window matches.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, match, act] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !match(w))
            return;
        // Stopped before `act` runs, so the callback runs at most once even if `act` lets the
        // event loop turn while the same window is still up.
        timer->stop();
        timer->deleteLater();
        act(w);
    });
    timer->start();
}

// Matches on objectName, so the dialog must have that name set for the callback ever to fire.
void whenDialog(const QString& name, std::function<void(QWidget*)> act) {
    whenModal([name](QWidget* w) { return w->objectName() == name; }, std::move(act));
}

// QVERIFY2 here returns only from this helper, not from the test slot; the failure is still
// recorded, and the caller goes on to its next step.
void setText(QWidget* dialog, const char* name, const QString& text) {
    auto* edit = dialog->findChild<QLineEdit*>(QLatin1String(name));
    QVERIFY2(edit, name);
    edit->setText(text);
}

// A placeholder instead of an empty string makes a missing label show up plainly in a failed
// QCOMPARE.
QString labelText(QWidget* dialog, const char* name) {
    auto* label = dialog->findChild<QLabel*>(QLatin1String(name));
    return label ? label->text() : QStringLiteral("<no label>");
}

// Clicks the real standard button inside the box named "buttonBox", so the dialog's own accept
// handling runs.
void press(QWidget* dialog, QDialogButtonBox::StandardButton which) {
    auto* box = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QVERIFY(box);
    QTest::mouseClick(box->button(which), Qt::LeftButton);
}

} // namespace

class LoginLibraryTest : public QObject {
    Q_OBJECT

private:
    // The scratch folder for this run; the config files and XDG_STATE_HOME live under it.
    QString dir;
    fb::ConnectParams reg;
    // The config that PELVOR_CONFIG currently names; the session reports it back as
    // passwordContext.
    QString configFile;

    void useConfig(const QString& name) {
        configFile = dir + QLatin1Char('/') + name;
        qputenv("PELVOR_CONFIG", QFile::encodeName(configFile));
    }

private slots:
    void initTestCase() {
        dir = test::testDir() + QStringLiteral("/library");
        // Wiping the folder also wipes the state folder, so no login name is remembered from an
        // earlier run and the first dialog starts empty.
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        reg = test::freshRegister(QStringLiteral("login_library"));
        fb::Attachment a = fb::Attachment::connect(reg);
        fb::Transaction tx(a);
        addAccount(tx, {0, QStringLiteral("Иван Петров"), QStringLiteral("ivan"), QStringLiteral("USER3")},
                   QStringLiteral("тайна"));
        tx.commit();

        useConfig(QStringLiteral("pelvor.conf"));
        QFile f(configFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Password is left empty, which is why dbPassword is later compared with an empty string.
        f.write("[Database]\nName=" + reg.database.toUtf8() + "\nUser=SYSDBA\nPassword=\n");
        f.close();
        qputenv("XDG_STATE_HOME", QFile::encodeName(dir + QStringLiteral("/state")));
        setLibraryFile(QString::fromUtf8(PELVOR_LOGIN_LIBRARY));
    }

    // A wrong password is said in the dialog and the user tries again; the
    // record then holds the connection and the account.
    void loginThroughTheDialog() {
        // Slots run in declaration order: the next slot depends on the login name that this slot
        // leaves remembered.
        QString firstLogin, refusal;
        bool stillOpen = false;
        // Registered before login(), because login() does not return until the dialog is closed.
        whenDialog(QStringLiteral("LoginDialog"), [&](QWidget* d) {
            firstLogin = d->findChild<QLineEdit*>(QStringLiteral("LoginName"))->text();
            setText(d, "LoginName", QStringLiteral("ivan"));
            setText(d, "Password", QStringLiteral("грешна"));
            press(d, QDialogButtonBox::Ok);
            // Read right after the first OK: a refused login keeps the same dialog open and shows
            // its reason in the "Message" label.
            refusal = labelText(d, "Message");
            stillOpen = d->isVisible();
            setText(d, "Password", QStringLiteral("тайна"));
            press(d, QDialogButtonBox::Ok);
        });
        LoginSession session;
        QVERIFY(session.login());
        // Empty because the state folder was removed in initTestCase.
        QCOMPARE(firstLogin, QString());
        QCOMPARE(refusal, QStringLiteral("Грешно потребителско име или парола."));
        QVERIFY(stillOpen);
        QCOMPARE(session.dbName(), reg.database);
        QCOMPARE(session.dbUser(), QStringLiteral("SYSDBA"));
        QCOMPARE(session.dbPassword(), QString());
        QCOMPARE(session.userName(), QStringLiteral("Иван Петров"));
        QCOMPARE(session.loginName(), QStringLiteral("ivan"));
        QCOMPARE(session.roleName(), QStringLiteral("USER3"));
        QCOMPARE(session.passwordContext(), configFile);
        // The one account has one right, its role USER3, and the record lists one user, with id 1.
        QCOMPARE(session.rightsCount(), 1);
        QCOMPARE(shortString(session.record().RightsList[0].Right), std::string_view("USER3"));
        QCOMPARE(session.usersCount(), 1);
        QCOMPARE(std::int32_t(session.record().UsersList[0].UserId), 1);
    }

    // The next login offers the last login name; cancelling fails the login.
    void cancelAfterThePrefilledName() {
        QString offered;
        whenDialog(QStringLiteral("LoginDialog"), [&](QWidget* d) {
            offered = d->findChild<QLineEdit*>(QStringLiteral("LoginName"))->text();
            press(d, QDialogButtonBox::Cancel);
        });
        LoginSession session;
        // Cancel makes login() return false and leaves the account fields empty.
        QVERIFY(!session.login());
        QCOMPARE(offered, QStringLiteral("ivan"));
        QCOMPARE(session.userName(), QString());
    }

    void missingRegisterIsReported() {
        const QString missing = dir + QStringLiteral("/missing.fdb");
        useConfig(QStringLiteral("missing.conf"));
        QFile f(configFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Database]\nName=" + missing.toUtf8() + "\n");
        f.close();
        // Said before the user is asked for a password.
        QString message;
        // Matches by type rather than by name, so any message box that shows is answered.
        whenModal([](QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr; },
                  [&](QWidget* w) {
                      message = static_cast<QMessageBox*>(w)->text();
                      static_cast<QMessageBox*>(w)->accept();
                  });
        LoginSession session;
        QVERIFY(!session.login());
        // The message names the full path of the missing database file.
        QCOMPARE(message, QStringLiteral("Базата данни „%1“ не съществува.").arg(missing));
        // Restored so that passwordChange connects to the real register again.
        useConfig(QStringLiteral("pelvor.conf"));
    }

    void passwordChange() {
        // Only the password is typed; the login name "ivan" comes prefilled from the earlier
        // successful login.
        whenDialog(QStringLiteral("LoginDialog"), [&](QWidget* d) {
            setText(d, "Password", QStringLiteral("тайна"));
            press(d, QDialogButtonBox::Ok);
        });
        LoginSession session;
        QVERIFY(session.login());

        QString refusal, caption, shownLogin;
        whenDialog(QStringLiteral("PasswordDialog"), [&](QWidget* d) {
            caption = d->windowTitle();
            shownLogin = labelText(d, "LoginName");
            setText(d, "OldPassword", QStringLiteral("тайна"));
            setText(d, "NewPassword", QStringLiteral("нова"));
            setText(d, "RepeatedPassword", QStringLiteral("друга"));
            // A repeat that differs keeps the dialog open with its reason; the second OK then uses
            // a matching repeat.
            press(d, QDialogButtonBox::Ok);
            refusal = labelText(d, "Message");
            setText(d, "OldPassword", QStringLiteral("тайна"));
            setText(d, "NewPassword", QStringLiteral("нова"));
            setText(d, "RepeatedPassword", QStringLiteral("нова"));
            press(d, QDialogButtonBox::Ok);
        });
        // Shows "PasswordDialog" and returns after the handler above has closed it.
        session.changePassword();
        QCOMPARE(refusal, QStringLiteral("Новата парола и повторението ѝ се различават."));
        QCOMPARE(caption, QStringLiteral("Velmar Pelvor: промяна на паролата"));
        QCOMPARE(shownLogin, QStringLiteral("ivan"));

        // Checked over a fresh connection, so the new password must be committed in the register,
        // not just held by the session.
        fb::Attachment a = fb::Attachment::connect(reg);
        fb::Transaction tx(a);
        QVERIFY(checkLogin(tx, QStringLiteral("ivan"), QStringLiteral("нова")));
        QVERIFY(!checkLogin(tx, QStringLiteral("ivan"), QStringLiteral("тайна")));
    }
};

// The .moc include below supplies the Q_OBJECT code for a class declared in this .cpp file.
QTEST_MAIN(LoginLibraryTest)
#include "LoginLibraryTest.moc"
