/*
 * Accounts are stored in USERS and checked against libsodium password hashes. Hashing and checking
 * both start libsodium first. Adding an account or setting a password stores a new hash. A login
 * reads the row by LOGIN and accepts it only when the given password verifies against the stored
 * hash.
 */
#include "Accounts.h"

#include <sodium.h>

#include <stdexcept>

namespace pelvor {
namespace {

// The static is set on the first call only, so sodium_init runs once. A failed start is
// remembered, and every later call throws.
void initSodium() {
    static const bool ok = sodium_init() >= 0;
    if (!ok)
        throw std::runtime_error("libsodium could not start");
}

} // namespace

bool isKnownRole(const QString& role) {
    // The match is exact and case-sensitive, because QStringList::contains is case-sensitive by
    // default.
    static const QStringList roles = {QStringLiteral("USER1"), QStringLiteral("USER2"), QStringLiteral("USER3"),
                                      QStringLiteral("USER4"), QStringLiteral("USER6")};
    return roles.contains(role);
}

QString hashPassword(const QString& password) {
    initSodium();
    const QByteArray utf8 = password.toUtf8();
    // crypto_pwhash_str writes a NUL-terminated ASCII string that fits in crypto_pwhash_STRBYTES.
    // The string holds a random salt and the cost settings, so hashing the same password twice
    // gives different strings.
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, utf8.constData(), static_cast<unsigned long long>(utf8.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("out of memory while hashing a password");
    return QString::fromLatin1(out);
}

// The stored string carries its own salt and limits, so no settings are passed here. A wrong
// password and a malformed hash both give false.
bool verifyPassword(const QString& password, const QString& hash) {
    initSodium();
    const QByteArray utf8 = password.toUtf8();
    const QByteArray h = hash.toLatin1();
    return crypto_pwhash_str_verify(h.constData(), utf8.constData(), static_cast<unsigned long long>(utf8.size())) == 0;
}

int addAccount(fb::Transaction& tx, const Account& a, const QString& password) {
    fb::execute(tx, QStringLiteral("insert into USERS (NAME, LOGIN, ROLE_NAME, PASS_HASH) values (?,?,?,?)"),
                {fb::val(a.name), fb::val(a.login), fb::val(a.role), fb::val(hashPassword(password))});
    // The new row is read back by LOGIN inside the same transaction, which already sees its own
    // insert.
    return fb::scalar(tx, QStringLiteral("select USER_ID from USERS where LOGIN = ?"), {fb::val(a.login)}).toInt();
}

bool setAccountPassword(fb::Transaction& tx, const QString& login, const QString& password) {
    // An unknown login returns false before any hashing is done.
    if (fb::scalar(tx, QStringLiteral("select count(*) from USERS where LOGIN = ?"), {fb::val(login)}).toInt() == 0)
        return false;
    fb::execute(tx, QStringLiteral("update USERS set PASS_HASH = ? where LOGIN = ?"),
                {fb::val(hashPassword(password)), fb::val(login)});
    return true;
}

// An unknown login and a wrong password both give nullopt, so the caller cannot tell them apart.
std::optional<Account> checkLogin(fb::Transaction& tx, const QString& login, const QString& password) {
    fb::Statement st(tx, QStringLiteral("select USER_ID, NAME, LOGIN, ROLE_NAME, PASS_HASH from USERS where LOGIN = ?"));
    fb::ResultSet rs = st.open({fb::val(login)});
    if (!rs.next())
        return std::nullopt;
    // Column 4 is PASS_HASH in the select above.
    if (!verifyPassword(password, rs.text(4)))
        return std::nullopt;
    return Account{static_cast<int>(rs.integer(0)), rs.text(1), rs.text(2), rs.text(3)};
}

} // namespace pelvor
