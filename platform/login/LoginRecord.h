#pragma once
// The binary interface between the program and the login library: the login
// record `TLogInfoRec`, the entries of its two lists and the five exported
// functions. Both sides include this header; nothing in it needs Qt.
//
// Texts in the record are short strings: one length byte followed by up to
// (size - 1) Windows-1251 bytes; the bytes after the text carry nothing.
// Texts passed as function arguments are zero-terminated Windows-1251 strings.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace pelvor::login {

// The file the program loads by name.
inline constexpr const char* kLibraryFileName = "libVelmarLogin.so";

// One entry of the rights list: a short string of up to 254 bytes.
struct TUserRightsInfo {
    unsigned char Right[255];
};
static_assert(sizeof(TUserRightsInfo) == 255);

// One entry of the users list: an account of the register.
#pragma pack(push, 1)
struct TUsersInfo {
    std::int32_t UserId;
    unsigned char LoginName[51]; // short string, up to 50 bytes
    unsigned char UserName[51];  // short string, up to 50 bytes
    unsigned char Unused[2];
};
#pragma pack(pop)
static_assert(sizeof(TUsersInfo) == 108);

// The record the program allocates and the library fills. Packed; the two
// list references are native pointers, so on a 64-bit system the record is
// 1940 bytes and the fields after `UsersList` move by four bytes.
#pragma pack(push, 1)
struct TLogInfoRec {
    unsigned char DBName[251];
    unsigned char PasswordContext[251];
    unsigned char DBUser[51];
    unsigned char DBPassword[51];
    unsigned char Reserved1[4];
    unsigned char UserName[51];
    unsigned char LoginName[101];
    unsigned char Reserved2[1];
    // The role as a short string at the start; the rest of the area belongs
    // to the library.
    unsigned char RoleName[256];
    unsigned char LibraryArea[899];
    std::int32_t UsersCount;
    TUsersInfo* UsersList;
    std::int32_t RightsCount;
    TUserRightsInfo* RightsList;
};
#pragma pack(pop)

static_assert(offsetof(TLogInfoRec, DBName) == 0);
static_assert(offsetof(TLogInfoRec, PasswordContext) == 251);
static_assert(offsetof(TLogInfoRec, DBUser) == 502);
static_assert(offsetof(TLogInfoRec, DBPassword) == 553);
static_assert(offsetof(TLogInfoRec, UserName) == 608);
static_assert(offsetof(TLogInfoRec, LoginName) == 659);
static_assert(offsetof(TLogInfoRec, RoleName) == 761);
static_assert(offsetof(TLogInfoRec, UsersCount) == 1916);
static_assert(offsetof(TLogInfoRec, UsersList) == 1920);
static_assert(offsetof(TLogInfoRec, RightsCount) == 1920 + sizeof(void*));
static_assert(offsetof(TLogInfoRec, RightsList) == 1924 + sizeof(void*));
static_assert(sizeof(TLogInfoRec) == 1924 + 2 * sizeof(void*));

// The lists are counted: the program allocates the entries right after a
// 64-bit entry count, and the record's reference points at the first entry,
// so the library can read how many entries it may fill.
inline std::int64_t listLength(const void* firstEntry) {
    if (!firstEntry)
        return 0;
    std::int64_t n;
    std::memcpy(&n, static_cast<const unsigned char*>(firstEntry) - sizeof(std::int64_t), sizeof n);
    return n;
}

// Reads the list reference that `GetUserRights` and `GetAppUsersList` are
// given. In the packed record it need not be aligned, so it is copied.
template <typename T>
T* listAt(T* const* reference) {
    T* p;
    std::memcpy(&p, reference, sizeof p);
    return p;
}

// Reads the short string of a field.
template <std::size_t N>
std::string_view shortString(const unsigned char (&field)[N]) {
    const std::size_t len = field[0] < N - 1 ? field[0] : N - 1;
    return {reinterpret_cast<const char*>(field + 1), len};
}

// Writes a short string into a field; false (field unchanged) when it does not fit.
template <std::size_t N>
bool setShortString(unsigned char (&field)[N], std::string_view bytes) {
    static_assert(N >= 2 && N <= 256);
    if (bytes.size() > N - 1)
        return false;
    std::memset(field, 0, N);
    field[0] = static_cast<unsigned char>(bytes.size());
    std::memcpy(field + 1, bytes.data(), bytes.size());
    return true;
}

extern "C" {
// Names of the calling application; both may be null.
using SetClientNamesFn = void (*)(const char* clientName, const char* clientVersion);
// Shows the login dialog and fills the record. True when the user logged in.
using ExternalLoginFn = bool (*)(void* window, const char* product, const char* productFamily, bool flag1,
                                 bool flag2, TLogInfoRec* record);
// Fill the lists the record's counts offered; the argument is the address of
// the record's list reference, already sized.
using GetUserRightsFn = void (*)(TUserRightsInfo** list);
using GetAppUsersListFn = void (*)(TUsersInfo** list);
// Asks for the old password and the new one twice. True when it was changed.
using ExternalChangePWDFn = bool (*)(void* window, const char* product, const char* passwordContext,
                                     const char* loginName, const char* caption);
}

static_assert(sizeof(bool) == 1, "the library's results are one-byte booleans");

} // namespace pelvor::login
