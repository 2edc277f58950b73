#pragma once
// Login accounts of the register: the USERS rows that the login library
// checks. Passwords are kept only as salted slow hashes.
#include "platform/firebird/Firebird.h"

#include <QString>
#include <optional>

namespace pelvor {

struct Account {
    int userId = 0;
    QString name;  // USERS.NAME, as the register knows the user
    QString login; // the account name typed at login
    QString role;  // USER1, USER2, USER3, USER4 or USER6
};

// The roles an account may carry.
bool isKnownRole(const QString& role);

QString hashPassword(const QString& password);
bool verifyPassword(const QString& password, const QString& hash);

// Adds an account; fails when the login name is taken.
int addAccount(fb::Transaction& tx, const Account& account, const QString& password);
// Sets a new password; false when there is no such login.
bool setAccountPassword(fb::Transaction& tx, const QString& login, const QString& password);
// The account when the login and password match.
std::optional<Account> checkLogin(fb::Transaction& tx, const QString& login, const QString& password);

} // namespace pelvor
