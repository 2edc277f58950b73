// The login library's exported functions. The library runs in the program's
// thread and shows its own modal dialogs and message boxes.
#include "LoginCheck.h"
#include "LoginConfig.h"
#include "LoginDialog.h"
#include "PasswordDialog.h"
#include "platform/Messages.h"
#include "platform/QtMessageBox.h"
#include "platform/Win1251.h"
#include "platform/login/LoginRecord.h"

#include <QApplication>
#include <QWidget>

#include <optional>

#include <cstdio>
#include <cstring>

#define LOGIN_EXPORT extern "C" __attribute__((visibility("default")))

using namespace pelvor;
using namespace pelvor::login;

namespace {

// What the last accepted login offered through the record's two counts,
// handed out by GetUserRights and GetAppUsersList while the library stays loaded.
struct Offered {
    QString role;
    std::vector<Account> accounts;
};

Offered& offered() {
    static Offered o;
    return o;
}

QString text(const char* s) { return s ? fromWin1251(std::string_view(s, std::strlen(s))) : QString(); }

// The program's window of the given handle, to parent the dialogs to.
QWidget* windowOf(void* handle) {
    return handle ? QWidget::find(static_cast<WId>(reinterpret_cast<quintptr>(handle))) : nullptr;
}

// The dialogs need the program's QApplication; the message boxes of this
// library are Qt's.
bool prepare() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        qWarning("The login library needs the program's QApplication.");
        return false;
    }
    static const bool boxes = (setMessages(std::make_shared<QtMessageBox>()), true);
    return boxes;
}

// The configuration and the check over the register it names; nothing,
// after saying why, when the configuration or the register cannot be used.
struct Checked {
    Configuration config;
    LoginCheck check;
};

std::optional<Checked> checkFor(const QString& configFile, const QString& demoDatabase) {
    const ConfigResult read = readConfiguration(configFile, demoDatabase);
    if (!read.config) {
        showError(read.error);
        return std::nullopt;
    }
    Checked checked{*read.config, LoginCheck(read.config->connection)};
    if (const QString why = checked.check.unavailable(); !why.isEmpty()) {
        showError(why);
        return std::nullopt;
    }
    return checked;
}

} // namespace

// The calling program's names; the library has no use for them.
LOGIN_EXPORT void SetClientNames(const char*, const char*) {}

LOGIN_EXPORT bool ExternalLogin(void* window, const char* product, const char*, bool, bool, TLogInfoRec* record) {
    if (!record || !prepare())
        return false;
    try {
        const ConfigPlaces places = ConfigPlaces::fromEnvironment();
        if (const QString missing = missingConfiguration(places); !missing.isEmpty()) {
            // Also on the terminal, for a start from a shell or a desktop's log.
            std::fprintf(stderr, "%s\n", missing.toLocal8Bit().constData());
            showError(missing, QStringLiteral("Няма настроен регистър"));
            return false;
        }
        const std::optional<Checked> checked = checkFor(places.configurationFile(), places.demoDatabase);
        if (!checked)
            return false;
        LoginDialog dialog(checked->check, lastLogin(places.stateFile), windowOf(window));
        if (const QString name = text(product); !name.isEmpty())
            dialog.setWindowTitle(name + QStringLiteral(": вход в системата"));
        const int result = dialog.exec();
        if (result == LoginDialog::Failed)
            showError(dialog.outcome().message);
        if (result != QDialog::Accepted)
            return false;
        const CheckResult& accepted = dialog.outcome();
        fillRecord(*record, checked->config.connection, checked->config.file, accepted);
        offered() = {accepted.account.role, accepted.accounts};
        rememberLogin(places.stateFile, accepted.account.login);
        return true;
    } catch (const std::exception& e) {
        showError(QString::fromLocal8Bit(e.what()));
        return false;
    }
}

LOGIN_EXPORT void GetUserRights(TUserRightsInfo** list) {
    if (list)
        fillRights(listAt(list), offered().role);
}

LOGIN_EXPORT void GetAppUsersList(TUsersInfo** list) {
    if (list)
        fillUsers(listAt(list), offered().accounts);
}

LOGIN_EXPORT bool ExternalChangePWD(void* window, const char*, const char* passwordContext, const char* loginName,
                                    const char* caption) {
    if (!prepare())
        return false;
    try {
        const ConfigPlaces places = ConfigPlaces::fromEnvironment();
        const std::optional<Checked> checked = checkFor(text(passwordContext), places.demoDatabase);
        if (!checked)
            return false;
        PasswordDialog dialog(checked->check, text(loginName), text(caption), windowOf(window));
        const int result = dialog.exec();
        if (result == PasswordDialog::Failed)
            showError(dialog.outcome().message);
        return result == QDialog::Accepted;
    } catch (const std::exception& e) {
        showError(QString::fromLocal8Bit(e.what()));
        return false;
    }
}

// The exported functions must keep the types the program calls them with.
static_assert(std::is_same_v<decltype(&ExternalLogin), ExternalLoginFn>);
static_assert(std::is_same_v<decltype(&SetClientNames), SetClientNamesFn>);
static_assert(std::is_same_v<decltype(&GetUserRights), GetUserRightsFn>);
static_assert(std::is_same_v<decltype(&GetAppUsersList), GetAppUsersListFn>);
static_assert(std::is_same_v<decltype(&ExternalChangePWD), ExternalChangePWDFn>);
