#pragma once
// The program's side of the login library: loading it by name for each use,
// the login sequence that fills the login record, the record's texts, the
// password change and the rights level of a role.
#include "platform/firebird/Firebird.h"
#include "platform/login/LoginRecord.h"

#include <QString>

#include <memory>
#include <stdexcept>
#include <vector>

namespace pelvor::login {

// The library the program loads: kLibraryFileName unless set otherwise.
// A bare file name is looked up beside the program first, then on the
// system's library path; a path is loaded as it is (pelvor::pluginFile).
// Tests point this at the test library.
QString libraryFile();
void setLibraryFile(const QString& nameOrPath);

// Raised by the login sequence when the library cannot be loaded; the text is
// "Missing <file name>.".
class MissingLibrary : public std::runtime_error {
public:
    explicit MissingLibrary(const QString& message);
    const QString& message() const { return message_; }

private:
    QString message_;
};

// The login record with its two lists. Lives from the program's start until
// the exit command (or a failed login) releases it.
class LoginSession {
public:
    // A zeroed record with UsersCount and RightsCount set to -1.
    LoginSession();
    ~LoginSession();
    LoginSession(const LoginSession&) = delete;
    LoginSession& operator=(const LoginSession&) = delete;

    // The login sequence: loads the library, calls SetClientNames(null, null)
    // and ExternalLogin(window, "Pelvor", "Tarnis", 1, 1, record), then
    // whatever the result fills the rights list and the users list when the
    // library offered entries, and unloads the library. True exactly when
    // ExternalLogin returned true; false when the library lacks it.
    // Throws MissingLibrary when the library cannot be loaded.
    bool login(void* window = nullptr);

    // Calls the library's ExternalChangePWD with the record's password
    // context and login name. Silent: a missing library or function and the
    // result are all ignored.
    void changePassword(void* window = nullptr) const;

    QString dbName() const;
    QString passwordContext() const;
    QString dbUser() const;
    QString dbPassword() const;
    QString userName() const;
    QString loginName() const;
    QString roleName() const;
    int usersCount() const { return record_->UsersCount; }
    int rightsCount() const { return record_->RightsCount; }
    // DBName, DBUser and DBPassword as connection data.
    fb::ConnectParams connection() const;

    TLogInfoRec& record() { return *record_; }
    const TLogInfoRec& record() const { return *record_; }

private:
    // A counted list: a 64-bit entry count followed by the entries.
    struct List {
        std::vector<std::int64_t> storage;
        void* resize(std::int32_t count, std::size_t entrySize);
    };

    std::unique_ptr<TLogInfoRec> record_;
    List users_;
    List rights_;
};

// The rights level of a role text: USER1 → 1, USER2 → 2, USER3 → 3,
// USER4 → 4, USER6 → 6, anything else → 0. A higher level means fewer rights.
int rightsLevel(const QString& roleName);

} // namespace pelvor::login
