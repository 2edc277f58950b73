#pragma once
// The checks behind the login library's two dialogs: a login name and
// password against the register's accounts, and a password change. The
// dialogs only show what these return.
#include "data/Accounts.h"
#include "platform/firebird/Firebird.h"
#include "platform/login/LoginRecord.h"

#include <QString>

#include <vector>

namespace pelvor::login {

struct CheckResult {
    enum Outcome {
        Accepted,
        Refused, // the user may try again; `message` says why
        Failed,  // the register could not be used; `message` says why
    };
    Outcome outcome = Failed;
    QString message;
    Account account;               // the account, when accepted
    std::vector<Account> accounts; // every account of the register, when a login is accepted
};

class LoginCheck {
public:
    explicit LoginCheck(fb::ConnectParams connection) : connection_(std::move(connection)) {}

    // Why the register cannot be used, known before any attempt: a local
    // database file that does not exist. Empty otherwise.
    QString unavailable() const;

    CheckResult login(const QString& loginName, const QString& password) const;
    // Stores the new password when the old one is right and the new one was
    // typed twice alike.
    CheckResult changePassword(const QString& loginName, const QString& oldPassword, const QString& newPassword,
                               const QString& repeated) const;

private:
    // Opens the register; on failure returns why.
    QString attach(fb::Attachment& attachment) const;

    fb::ConnectParams connection_;
};

// Fills the login record after an accepted login: the connection data, the
// password context (the configuration file), the user's name, login name and
// role, and the counts of the lists offered (one right: the role; the
// register's accounts).
void fillRecord(TLogInfoRec& record, const fb::ConnectParams& connection, const QString& passwordContext,
                const CheckResult& accepted);
// Fill as many entries as the counted list holds.
void fillRights(TUserRightsInfo* list, const QString& role);
void fillUsers(TUsersInfo* list, const std::vector<Account>& accounts);

} // namespace pelvor::login
