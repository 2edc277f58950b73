#pragma once
// What the login hands to the program: the connection data and the user's
// identity and role, and the password change offered by the same library.
#include <QString>
#include <functional>

namespace pelvor {

struct LoginInfo {
    QString dbName;
    QString passwordContext;
    QString dbUser;
    QString dbPassword;
    QString userName;
    QString loginName;
    QString roleName;
};

// The login library's services that the main window calls after start-up.
struct LoginServices {
    // Offers the password change; every failure is silent.
    std::function<void()> changePassword;
    // Releases the login record (at exit).
    std::function<void()> release;
};

} // namespace pelvor
