#include "Program.h"

#include "MainForm.h"

#include "data/DataModule.h"
#include "platform/Messages.h"
#include "platform/ProgramFiles.h"
#include "platform/SignalQuit.h"
#include "platform/Version.h"
#include "platform/login/LoginSession.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>

#include <QApplication>

#include <memory>

namespace pelvor {
namespace {

// Closes the open menus and the modal windows, the topmost first. Hiding a
// dialog ends its exec() with a refusal (Rejected, which a message box takes
// for No or Cancel) without asking anything, where reject() lets a window
// ask whether to save first.
void hideModalWindows() {
    for (int i = 0; i < 100 && QApplication::activePopupWidget(); ++i)
        QApplication::activePopupWidget()->close();
    // A hidden window leaves the modal stack; the bound is for one that will not hide.
    for (int i = 0; i < 100 && QApplication::activeModalWidget(); ++i)
        QApplication::activeModalWidget()->hide();
}

} // namespace

QStringList translationFolders() {
    QStringList folders;
    for (const QString& folder : programDataFolders())
        folders << folder + QStringLiteral("/translations");
    return folders << QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

void prepareApplication(QApplication& app, QTranslator& translator) {
    // The name is the title message boxes take; the organisation and the
    // version are what the desktop and Qt's own folders know the program by,
    // and the desktop file name ties the windows to the menu entry and icon.
    app.setApplicationName(QStringLiteral("VelmarPelvor"));
    app.setOrganizationName(QStringLiteral("Velmar"));
    app.setApplicationVersion(QString::fromLatin1(kProgramVersion));
    QGuiApplication::setDesktopFileName(QStringLiteral("pelvor"));
    QLocale::setDefault(QLocale(QLocale::Bulgarian, QLocale::Bulgaria));
    // The standard buttons in Bulgarian: the copy installed with the program,
    // else Qt's own.
    for (const QString& folder : translationFolders())
        if (translator.load(QStringLiteral("qtbase_bg"), folder)) {
            app.installTranslator(&translator);
            break;
        }
}

int runProgram(QApplication& app, const WindowInstaller& installWindows) {
    auto session = std::make_unique<login::LoginSession>();
    TMainForm* mainForm = nullptr;

    // SIGTERM, SIGINT or SIGHUP (a session's log-out, a system shutdown) ends
    // the program as closing the main window by its frame does: the pending
    // work is committed when the data module goes, no log-out entry is
    // written. The modal windows go first so that none holds the end up; in
    // the message loop every loop is then told to end, and a window opened
    // while they unwind returns at once. Before it (the login, the log-in
    // steps) the windows that open are closed until the run returns.
    bool ending = false;
    bool looping = false;
    QTimer sweep;
    sweep.setInterval(50);
    QObject::connect(&sweep, &QTimer::timeout, hideModalWindows);
    const SignalQuit onSignal([&](int) {
        ending = true;
        hideModalWindows();
        if (mainForm)
            mainForm->close();
        if (looping)
            QCoreApplication::exit(0);
        else
            sweep.start();
    });

    try {
        // A failed login: the login library has said what there was to say.
        if (!session->login(nullptr) || ending)
            return 0;
    } catch (const login::MissingLibrary& e) {
        showError(e.message());
        return 1;
    }
    app.setApplicationName(QStringLiteral("VelmarPelvor"));

    LoginInfo info{session->dbName(),   session->passwordContext(), session->dbUser(), session->dbPassword(),
                   session->userName(), session->loginName(),       session->roleName()};
    LoginServices services;
    services.changePassword = [&] {
        if (session)
            session->changePassword(mainForm ? reinterpret_cast<void*>(mainForm->winId()) : nullptr);
    };
    services.release = [&] { session.reset(); };

    // The windows are created once, the main window first, then the data module.
    TMainForm main(info, services);
    mainForm = &main;
    TDataModule1 dataModule;
    if (installWindows)
        installWindows(main);
    main.show();
    if (!main.isVisible() || ending)
        return 0; // the log-in steps ended the program (user unknown to the register), or a signal
    looping = true;
    return app.exec();
}

} // namespace pelvor
