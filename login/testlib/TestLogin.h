#pragma once
// The test login library: the five exports without a dialog, answering from
// environment variables so that the program's windows start headless in
// tests. Each call is appended as a line to the file named by
// PELVOR_TEST_LOGIN_CALLS, when set.
//
// ExternalLogin returns PELVOR_TEST_LOGIN_RESULT (1 unless "0") and fills
// the record's texts from the variables below that are set; the counts only
// when their variable is set. The lists are filled with entry i holding the
// short string "right i" or the user id i + 1 and login "user i".
// ExternalChangePWD returns PELVOR_TEST_LOGIN_CHANGE_RESULT (1 unless "0").
//
// ScopedTestLogin points the program at the test library and sets the
// variables for its lifetime.
#include "platform/login/LoginSession.h"

#include <QByteArray>
#include <QString>

#include <map>

namespace pelvor::testlogin {

inline constexpr const char* kResult = "PELVOR_TEST_LOGIN_RESULT";
inline constexpr const char* kDbName = "PELVOR_TEST_LOGIN_DB";
inline constexpr const char* kDbUser = "PELVOR_TEST_LOGIN_DBUSER";
inline constexpr const char* kDbPassword = "PELVOR_TEST_LOGIN_DBPASSWORD";
inline constexpr const char* kUserName = "PELVOR_TEST_LOGIN_USER";
inline constexpr const char* kLoginName = "PELVOR_TEST_LOGIN_LOGIN";
inline constexpr const char* kRoleName = "PELVOR_TEST_LOGIN_ROLE";
inline constexpr const char* kPasswordContext = "PELVOR_TEST_LOGIN_CONTEXT";
inline constexpr const char* kUsersCount = "PELVOR_TEST_LOGIN_USERS_COUNT";
inline constexpr const char* kRightsCount = "PELVOR_TEST_LOGIN_RIGHTS_COUNT";
inline constexpr const char* kChangeResult = "PELVOR_TEST_LOGIN_CHANGE_RESULT";
inline constexpr const char* kCalls = "PELVOR_TEST_LOGIN_CALLS";

class ScopedTestLogin {
public:
    // `library`: the test library's path (PELVOR_TEST_LOGIN_LIBRARY in tests
    // set up with pelvor_use_test_login).
    explicit ScopedTestLogin(const QString& library) : previousLibrary_(login::libraryFile()) { login::setLibraryFile(library); }
    ~ScopedTestLogin() {
        login::setLibraryFile(previousLibrary_);
        for (const auto& [name, value] : previous_) {
            if (value.isNull())
                qunsetenv(name.constData());
            else
                qputenv(name.constData(), value);
        }
    }
    ScopedTestLogin(const ScopedTestLogin&) = delete;
    ScopedTestLogin& operator=(const ScopedTestLogin&) = delete;

    ScopedTestLogin& set(const char* variable, const QString& value) {
        const QByteArray name(variable);
        if (!previous_.count(name))
            previous_[name] = qEnvironmentVariableIsSet(variable) ? qgetenv(variable) : QByteArray();
        qputenv(variable, value.toUtf8());
        return *this;
    }

private:
    QString previousLibrary_;
    std::map<QByteArray, QByteArray> previous_;
};

} // namespace pelvor::testlogin
