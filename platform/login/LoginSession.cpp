/*
 * Loads the login library afresh for each use, resolves its exported functions by name and drives
 * them over one heap-allocated packed record. login passes the record to ExternalLogin, then sizes
 * a counted list for each positive count the library wrote back and hands the fill functions the
 * address of the list reference inside the record. The accessors decode the record's short strings
 * from Windows-1251, and changePassword reads the password context and login name from the record,
 * so it depends on login having filled them. The library file name is process-wide state read at
 * every load.
 */
#include "LoginSession.h"

#include "platform/ProgramFiles.h"
#include "platform/Win1251.h"

#include <QFileInfo>
#include <QLibrary>
#include <QScopeGuard>
#include <QtGlobal>

#include <string>

namespace pelvor::login {
namespace {

// A function-local static, created on first use; setLibraryFile assigns into it and every later
// load reads it.
QString& currentLibrary() {
    static QString file = QString::fromLatin1(kLibraryFileName);
    return file;
}

// Loads the library into `lib`; false, after a warning with the system's
// reason, when it cannot be loaded.
bool load(QLibrary& lib) {
    // The name is read again on each load, so a setLibraryFile call takes effect at the next login
    // or password change.
    lib.setFileName(pluginFile(libraryFile()));
    if (lib.load())
        return true;
    qWarning("%s", qUtf8Printable(lib.errorString()));
    return false;
}

// The exported function, or null when the library lacks it.
template <typename Fn>
Fn function(QLibrary& lib, const char* name) {
    // resolve gives null for a missing name, and the cast keeps it null, so each caller tests the
    // result before calling.
    return reinterpret_cast<Fn>(lib.resolve(name));
}

template <std::size_t N>
QString text(const unsigned char (&field)[N]) {
    return fromWin1251(shortString(field));
}

// The address of a list reference inside the packed record, as the library
// receives it (not necessarily aligned; the library copies it out).
template <typename T>
T** referenceAt(TLogInfoRec& record, std::size_t offset) {
    // The address is built from the byte offset rather than from the member, because the packed
    // member may be unaligned.
    return reinterpret_cast<T**>(reinterpret_cast<unsigned char*>(&record) + offset);
}

// A short string of the record as a zero-terminated argument.
template <std::size_t N>
std::string argument(const unsigned char (&field)[N]) {
    // The copy adds the terminating zero that the library's text arguments need; shortString has
    // already clamped an oversized length byte.
    return std::string(shortString(field));
}

} // namespace

QString libraryFile() { return currentLibrary(); }
void setLibraryFile(const QString& nameOrPath) { currentLibrary() = nameOrPath; }

MissingLibrary::MissingLibrary(const QString& message)
    : std::runtime_error(message.toStdString()), message_(message) {}

// For 3 users of 108 bytes: 324 bytes round up to 41 words, plus one word for the count, giving 42
// zeroed words with storage[0] = 3. The pointer returned is storage[1], so listLength finds the
// count in the word before it. Reassigning storage can move it, so the record's reference is set
// again after each resize.
void* LoginSession::List::resize(std::int32_t count, std::size_t entrySize) {
    const std::size_t bytes = std::size_t(count) * entrySize;
    storage.assign(1 + (bytes + sizeof(std::int64_t) - 1) / sizeof(std::int64_t), 0);
    storage[0] = count;
    return storage.data() + 1;
}

// The counts stay at -1 unless the library writes them, and login sizes no list for a count that
// is not positive.
LoginSession::LoginSession() : record_(std::make_unique<TLogInfoRec>()) {
    record_->UsersCount = -1;
    record_->RightsCount = -1;
}

LoginSession::~LoginSession() = default;

bool LoginSession::login(void* window) {
    QLibrary lib;
    if (!load(lib))
        throw MissingLibrary(QString::asprintf("Missing %s.", QFileInfo(libraryFile()).fileName().toUtf8().constData()));
    // The guard unloads on every return, but only after the fill calls, so the library is still
    // loaded while it writes the lists.
    const auto unload = qScopeGuard([&lib] { lib.unload(); });

    const auto externalLogin = function<ExternalLoginFn>(lib, "ExternalLogin");
    const auto getUserRights = function<GetUserRightsFn>(lib, "GetUserRights");
    const auto getAppUsersList = function<GetAppUsersListFn>(lib, "GetAppUsersList");
    const auto setClientNames = function<SetClientNamesFn>(lib, "SetClientNames");
    // Only ExternalLogin is required; the other three are skipped when missing.
    if (!externalLogin)
        return false;

    if (setClientNames)
        setClientNames(nullptr, nullptr);
    const bool ok = externalLogin(window, "Pelvor", "Tarnis", true, true, record_.get());

    // This runs whatever ExternalLogin returned, using counts it left in the record; the list is
    // sized before the call so the library can read its capacity.
    if (record_->RightsCount > 0) {
        record_->RightsList = static_cast<TUserRightsInfo*>(rights_.resize(record_->RightsCount, sizeof(TUserRightsInfo)));
        if (getUserRights)
            getUserRights(referenceAt<TUserRightsInfo>(*record_, offsetof(TLogInfoRec, RightsList)));
    }
    if (record_->UsersCount > 0) {
        record_->UsersList = static_cast<TUsersInfo*>(users_.resize(record_->UsersCount, sizeof(TUsersInfo)));
        if (getAppUsersList)
            getAppUsersList(referenceAt<TUsersInfo>(*record_, offsetof(TLogInfoRec, UsersList)));
    }
    return ok;
}

void LoginSession::changePassword(void* window) const {
    QLibrary lib;
    if (!load(lib))
        return;
    const auto unload = qScopeGuard([&lib] { lib.unload(); });
    const auto change = function<ExternalChangePWDFn>(lib, "ExternalChangePWD");
    if (!change)
        return;
    // The strings are kept in locals so their c_str pointers stay valid for the whole call.
    const std::string context = argument(record_->PasswordContext);
    const std::string loginName = argument(record_->LoginName);
    change(window, "Pelvor", context.c_str(), loginName.c_str(), "Velmar Pelvor");
}

QString LoginSession::dbName() const { return text(record_->DBName); }
QString LoginSession::passwordContext() const { return text(record_->PasswordContext); }
QString LoginSession::dbUser() const { return text(record_->DBUser); }
QString LoginSession::dbPassword() const { return text(record_->DBPassword); }
QString LoginSession::userName() const { return text(record_->UserName); }
QString LoginSession::loginName() const { return text(record_->LoginName); }
QString LoginSession::roleName() const { return text(record_->RoleName); }

fb::ConnectParams LoginSession::connection() const { return {dbName(), dbUser(), dbPassword()}; }

// The match is exact and case-sensitive, so "user1" and "USER5" both give 0.
int rightsLevel(const QString& roleName) {
    static const std::pair<const char*, int> roles[] = {
        {"USER1", 1}, {"USER2", 2}, {"USER3", 3}, {"USER4", 4}, {"USER6", 6},
    };
    for (const auto& [role, level] : roles)
        if (roleName == QLatin1String(role))
            return level;
    return 0;
}

} // namespace pelvor::login
