#include "Program.h"

#include "MainForm.h"

#include "data/DataModule.h"
#include "platform/Messages.h"
#include "platform/login/LoginSession.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <QApplication>

#include <memory>

namespace pelvor {

void prepareApplication(QApplication& app, QTranslator& translator) {
    app.setApplicationName(QStringLiteral("VelmarPelvor"));
    QLocale::setDefault(QLocale(QLocale::Bulgarian, QLocale::Bulgaria));
    if (translator.load(QStringLiteral("qtbase_bg"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&translator);
}

int runProgram(QApplication& app, const WindowInstaller& installWindows) {
    auto session = std::make_unique<login::LoginSession>();
    try {
        if (!session->login(nullptr))
            return 0; // the login library has said what there was to say
    } catch (const login::MissingLibrary& e) {
        showError(e.message());
        return 1;
    }
    app.setApplicationName(QStringLiteral("VelmarPelvor"));

    LoginInfo info{session->dbName(),   session->passwordContext(), session->dbUser(), session->dbPassword(),
                   session->userName(), session->loginName(),       session->roleName()};
    LoginServices services;
    TMainForm* mainForm = nullptr;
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
    if (!main.isVisible())
        return 0; // the log-in steps ended the program (user unknown to the register)
    return app.exec();
}

} // namespace pelvor
