/*
 * Checks a login name and password against the register, changes a password, and copies an
 * accepted login into the fixed-size fields of the login record. Each check follows the same
 * order: it rejects a name no account can have, opens the register through attach, and then runs
 * checkLogin inside one transaction. A login then reads every account. A password change stores
 * the new password and commits. fillRecord, fillRights and fillUsers take an accepted CheckResult
 * and convert its texts to Win1251 through put.
 */
#include "LoginCheck.h"

#include "LoginConfig.h"
#include "data/Schema.h"
#include "platform/Win1251.h"

#include <QFileInfo>

#include <algorithm>

namespace pelvor::login {
namespace {

// Both helpers leave the account and the account list empty; only an accepted result fills them.
CheckResult refused(const QString& message) { return {CheckResult::Refused, message, {}, {}}; }
CheckResult failed(const QString& message) { return {CheckResult::Failed, message, {}, {}}; }

// A single shared text is used both for a name that cannot exist and for a wrong password, so the
// reply does not tell which of the two was wrong.
const QString& wrongLogin() {
    static const QString text = QStringLiteral("Грешно потребителско име или парола.");
    return text;
}

// Texts reaching the record come from columns no longer than their fields;
// a text that still does not fit is cut.
template <std::size_t N>
void put(unsigned char (&field)[N], const QString& text) {
    std::string bytes;
    // A text with a character Win1251 cannot hold puts an empty text into the field rather than a
    // partial one.
    if (!toWin1251(text, bytes))
        bytes.clear();
    // The field keeps at most N - 1 bytes; for example, a field of 51 bytes takes a 60-byte text
    // as its first 50 bytes.
    bytes.resize(std::min(bytes.size(), N - 1));
    setShortString(field, bytes);
}

// A name an account can have: one the register's LOGIN column holds. Any
// other matches no account, and the server would refuse it as a parameter.
bool possibleLogin(const QString& name) {
    // An empty name is refused before any encoding or column lookup. The length limit counts
    // QString units against the LOGIN column's length.
    return !name.isEmpty() && fitsWin1251(name) &&
           name.size() <= columnLength(QStringLiteral("USERS"), QStringLiteral("LOGIN"));
}

} // namespace

QString LoginCheck::unavailable() const {
    const QString& db = connection_.database;
    // Only local paths are checked; a server name is never checked here, so a missing file on a
    // server shows up only when connecting.
    if (!isServerName(db) && !QFileInfo::exists(db))
        return QStringLiteral("Базата данни „%1“ не съществува.").arg(db);
    return {};
}

QString LoginCheck::attach(fb::Attachment& attachment) const {
    const QString& db = connection_.database;
    // A missing local file is reported without trying to connect. On any failure, the attachment
    // passed in is not assigned.
    if (const QString why = unavailable(); !why.isEmpty())
        return why;
    try {
        attachment = fb::Attachment::connect(connection_);
    } catch (const fb::Error& e) {
        return QStringLiteral("Базата данни „%1“ не може да бъде отворена:\n%2").arg(db, e.message());
    }
    return {};
}

CheckResult LoginCheck::login(const QString& loginName, const QString& password) const {
    // The name is checked before connecting, so an impossible name never opens the database.
    if (!possibleLogin(loginName))
        return refused(wrongLogin());
    fb::Attachment attachment;
    if (const QString error = attach(attachment); !error.isEmpty())
        return failed(error);
    try {
        // The transaction is never committed, because the login only reads.
        fb::Transaction tx(attachment);
        const std::optional<Account> account = checkLogin(tx, loginName, password);
        if (!account)
            return refused(wrongLogin());
        CheckResult r{CheckResult::Accepted, {}, *account, {}};
        fb::Statement st(tx, QStringLiteral("select USER_ID, NAME, LOGIN, ROLE_NAME from USERS order by USER_ID"));
        fb::ResultSet rs = st.open();
        // Accounts come in USER_ID order. This is the order fillUsers later copies into the
        // program's list.
        while (rs.next())
            r.accounts.push_back({static_cast<int>(rs.integer(0)), rs.text(1), rs.text(2), rs.text(3)});
        return r;
    } catch (const fb::Error& e) {
        // fb::Error is caught first, so a database error is shown together with the database name;
        // any other std::exception is shown with its own text.
        return failed(QStringLiteral("Потребителите на базата данни „%1“ не могат да бъдат прочетени:\n%2")
                          .arg(connection_.database, e.message()));
    } catch (const std::exception& e) {
        return failed(QString::fromLocal8Bit(e.what()));
    }
}

CheckResult LoginCheck::changePassword(const QString& loginName, const QString& oldPassword,
                                       const QString& newPassword, const QString& repeated) const {
    // The mismatch is checked first. For example, two empty entries pass this check and are then
    // refused as empty.
    if (newPassword != repeated)
        return refused(QStringLiteral("Новата парола и повторението ѝ се различават."));
    if (newPassword.isEmpty())
        return refused(QStringLiteral("Новата парола не може да бъде празна."));
    // An impossible name is reported as a wrong old password, just as an unknown account is.
    if (!possibleLogin(loginName))
        return refused(QStringLiteral("Старата парола е грешна."));
    fb::Attachment attachment;
    if (const QString error = attach(attachment); !error.isEmpty())
        return failed(error);
    try {
        fb::Transaction tx(attachment);
        const std::optional<Account> account = checkLogin(tx, loginName, oldPassword);
        if (!account)
            return refused(QStringLiteral("Старата парола е грешна."));
        // The password is set for the login stored in the account, not for the name as typed.
        setAccountPassword(tx, account->login, newPassword);
        // The commit runs only after setAccountPassword returns, so a throw leaves nothing
        // committed.
        tx.commit();
        return {CheckResult::Accepted, {}, *account, {}};
    } catch (const fb::Error& e) {
        return failed(QStringLiteral("Паролата не може да бъде променена:\n%1").arg(e.message()));
    } catch (const std::exception& e) {
        return failed(QString::fromLocal8Bit(e.what()));
    }
}

void fillRecord(TLogInfoRec& record, const fb::ConnectParams& connection, const QString& passwordContext,
                const CheckResult& accepted) {
    put(record.DBName, connection.database);
    put(record.PasswordContext, passwordContext);
    put(record.DBUser, connection.user);
    put(record.DBPassword, connection.password);
    put(record.UserName, accepted.account.name);
    put(record.LoginName, accepted.account.login);
    put(record.RoleName, accepted.account.role);
    record.RightsCount = 1;
    // The account count is narrowed to 32 bits for the record.
    record.UsersCount = static_cast<std::int32_t>(accepted.accounts.size());
}

void fillRights(TUserRightsInfo* list, const QString& role) {
    // The role is written only when the list has room for at least one entry.
    if (listLength(list) >= 1)
        put(list[0].Right, role);
}

void fillUsers(TUsersInfo* list, const std::vector<Account>& accounts) {
    // A negative list length counts as zero. For example, 5 accounts and a length of 3 give 3
    // entries, and a length of -1 gives none.
    const std::size_t n = std::min<std::size_t>(accounts.size(), std::size_t(std::max<std::int64_t>(0, listLength(list))));
    for (std::size_t i = 0; i < n; ++i) {
        list[i].UserId = accounts[i].userId;
        put(list[i].LoginName, accounts[i].login);
        put(list[i].UserName, accounts[i].name);
    }
}

} // namespace pelvor::login
