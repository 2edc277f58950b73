// The test login library: see TestLogin.h.
#include "TestLogin.h"

#include "platform/Win1251.h"
#include "platform/login/LoginRecord.h"

#include <QFile>

#include <cstdio>
#include <cstring>

// extern "C" keeps the exported names unmangled, so a loader can look them up by their plain
// names. Default visibility keeps them exported even when the build hides symbols by default.
#define LOGIN_EXPORT extern "C" __attribute__((visibility("default")))

using namespace pelvor;
using namespace pelvor::login;

namespace {

// Appends one UTF-8 line to the file named by kCalls. The file is opened anew for each call, so
// the lines follow call order. An unset or empty variable logs nothing, and a file that cannot be
// opened drops the line without an error.
void logCall(const QString& line) {
    const QString file = qEnvironmentVariable(testlogin::kCalls);
    if (file.isEmpty())
        return;
    QFile f(file);
    if (f.open(QIODevice::Append))
        f.write(line.toUtf8() + '\n');
}

// Decodes a Win-1251 argument for the log. A null pointer is written as "<null>", so
// SetClientNames(nullptr, nullptr) logs "SetClientNames <null> <null>".
QString arg(const char* s) {
    return s ? fromWin1251(std::string_view(s, std::strlen(s))) : QStringLiteral("<null>");
}

// Leaves the field as it was when the variable is unset. A set but empty variable writes an empty
// string. The text is cut to N - 1 bytes because the field's first byte holds the length: a
// 51-byte field such as DBUser takes at most 50 bytes.
template <std::size_t N>
void fill(unsigned char (&field)[N], const char* variable) {
    if (!qEnvironmentVariableIsSet(variable))
        return;
    std::string bytes = toWin1251OrThrow(qEnvironmentVariable(variable));
    bytes.resize(std::min(bytes.size(), N - 1));
    setShortString(field, bytes);
}

} // namespace

// Records its arguments and nothing else.
LOGIN_EXPORT void SetClientNames(const char* clientName, const char* clientVersion) {
    logCall(QStringLiteral("SetClientNames %1 %2").arg(arg(clientName), arg(clientVersion)));
}

// The partial variant lacks ExternalLogin and ExternalChangePWD.
#ifndef PELVOR_TEST_LOGIN_PARTIAL
namespace {

// Overwrites the count only when the variable is set, so an unset variable keeps whatever the
// caller passed, such as the -1 the session starts with. Qt turns text that is not a number into
// 0.
void fillCount(std::int32_t& count, const char* variable) {
    if (qEnvironmentVariableIsSet(variable))
        count = qEnvironmentVariableIntValue(variable);
}

// Only the exact text "0" gives false. An unset or empty variable gives true.
bool flag(const char* variable) { return qEnvironmentVariable(variable) != QStringLiteral("0"); }

} // namespace

// The log line is written before any field is filled, so it shows the counts as the caller passed
// them in. The window pointer is logged only as present or absent.
LOGIN_EXPORT bool ExternalLogin(void* window, const char* product, const char* productFamily, bool flag1, bool flag2,
                                TLogInfoRec* record) {
    logCall(QStringLiteral("ExternalLogin %1 %2 %3 %4 %5 users=%6 rights=%7")
                .arg(window ? QStringLiteral("window") : QStringLiteral("<null>"), arg(product), arg(productFamily))
                .arg(int(flag1))
                .arg(int(flag2))
                .arg(record->UsersCount)
                .arg(record->RightsCount));
    fill(record->DBName, testlogin::kDbName);
    fill(record->PasswordContext, testlogin::kPasswordContext);
    fill(record->DBUser, testlogin::kDbUser);
    fill(record->DBPassword, testlogin::kDbPassword);
    fill(record->UserName, testlogin::kUserName);
    fill(record->LoginName, testlogin::kLoginName);
    fill(record->RoleName, testlogin::kRoleName);
    fillCount(record->UsersCount, testlogin::kUsersCount);
    fillCount(record->RightsCount, testlogin::kRightsCount);
    return flag(testlogin::kResult);
}
#endif

// The entries' numbers are written with QByteArray::number, not
// std::to_string: the latter's digit table is a GNU unique symbol, which
// would keep the library loaded for good, and the tests check that the
// program unloads it after each use.
LOGIN_EXPORT void GetUserRights(TUserRightsInfo** reference) {
    // Every entry that listLength reports gets "right i": a length of 3 yields "right 0" to "right
    // 2" and the log line "GetUserRights 3". A length of zero or less writes nothing.
    TUserRightsInfo* list = listAt(reference);
    const std::int64_t n = listLength(list);
    for (std::int64_t i = 0; i < n; ++i)
        setShortString(list[i].Right, ("right " + QByteArray::number(i)).toStdString());
    logCall(QStringLiteral("GetUserRights %1").arg(n));
}

// Ids start at 1 while login names start at 0: entry 1 gets id 2 and the login "user 1".
LOGIN_EXPORT void GetAppUsersList(TUsersInfo** reference) {
    TUsersInfo* list = listAt(reference);
    const std::int64_t n = listLength(list);
    for (std::int64_t i = 0; i < n; ++i) {
        list[i].UserId = std::int32_t(i + 1);
        setShortString(list[i].LoginName, ("user " + QByteArray::number(i)).toStdString());
    }
    logCall(QStringLiteral("GetAppUsersList %1").arg(n));
}

#ifndef PELVOR_TEST_LOGIN_PARTIAL
// Changes nothing. It logs all five arguments and returns flag(kChangeResult), so "0" makes the
// password change report failure.
LOGIN_EXPORT bool ExternalChangePWD(void* window, const char* product, const char* passwordContext,
                                    const char* loginName, const char* caption) {
    logCall(QStringLiteral("ExternalChangePWD %1 %2 %3 %4 %5")
                .arg(window ? QStringLiteral("window") : QStringLiteral("<null>"), arg(product),
                     arg(passwordContext), arg(loginName), arg(caption)));
    return flag(testlogin::kChangeResult);
}
#endif
