// The housing register client.
#include "MainForm.h"
#include "Program.h"
#include "RegisterCheck.h"

#include "card/CardListCursor.h"
#include "card/ViewKarton.h"
#include "register/LbdDialog.h"

#include "platform/Messages.h"
#include "platform/QtMessageBox.h"
#include "platform/Version.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>
#include <cstring>
#include <memory>

#ifdef PELVOR_TEST_HOOKS
#include "platform/login/LoginSession.h"

#include <QEvent>
#include <QTimer>
#endif

namespace {

// The card window over the main window's card list, moving the list's
// current row; the main window opens it.
void installCardWindow(pelvor::TMainForm& form) {
    auto cursor = std::make_unique<pelvor::CardListCursor>(
        form.list(), [&form] { return form.currentRow(); }, [&form](int row) { form.setCurrentRow(row); });
    auto* window = new pelvor::TViewKart(nullptr, std::move(cursor), &form);
    form.openCard = [window](pelvor::CardMode mode, bool canEdit) { window->OpenCard(mode, canEdit); };
    pelvor::installRegisterCheck(*window, *new pelvor::TLBDForm(window));
}

#ifdef PELVOR_TEST_HOOKS
// Built only with PELVOR_TEST_HOOKS, for the tests that start the program
// itself: it logs in through the library named by PELVOR_TEST_LOGIN_LIBRARY
// (the test login library, which needs no dialog), and with
// PELVOR_TEST_WINDOWS set says on standard output which windows it shows,
// "shown NAME" (the object name, else the class), once the event loop runs
// again after the window's own showing steps.
class ShownWindows : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show && !e->spontaneous() && o->isWidgetType() &&
            static_cast<QWidget*>(o)->isWindow()) {
            const QByteArray name =
                o->objectName().isEmpty() ? QByteArray(o->metaObject()->className()) : o->objectName().toUtf8();
            QTimer::singleShot(0, [name] {
                std::printf("shown %s\n", name.constData());
                std::fflush(stdout);
            });
        }
        return false;
    }
};

void installTestHooks(QApplication& app) {
    if (const QString library = qEnvironmentVariable("PELVOR_TEST_LOGIN_LIBRARY"); !library.isEmpty())
        pelvor::login::setLibraryFile(library);
    if (qEnvironmentVariableIsSet("PELVOR_TEST_WINDOWS"))
        app.installEventFilter(new ShownWindows(&app));
}
#endif

} // namespace

int main(int argc, char** argv) {
    // Answered before any window system is needed, as a terminal expects.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("pelvor %s\n", pelvor::kProgramVersion);
        return 0;
    }
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf("Usage: pelvor [--version | --help]\n\n"
                    "The municipal housing register client. It opens the register that pelvor.conf\n"
                    "names (~/.config/pelvor/pelvor.conf, then /etc/pelvor/pelvor.conf, or the file\n"
                    "PELVOR_CONFIG names) after its login dialog. Registers and accounts are made\n"
                    "with pelvor-admin. More in man pelvor and man pelvor-admin.\n");
        return 0;
    }
    QApplication app(argc, argv);
    QTranslator qtTranslator;
    pelvor::prepareApplication(app, qtTranslator);
    pelvor::setMessages(std::make_shared<pelvor::QtMessageBox>());
#ifdef PELVOR_TEST_HOOKS
    installTestHooks(app);
#endif
    return pelvor::runProgram(app, installCardWindow);
}
