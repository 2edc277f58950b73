// The substitute population register: a plugin (see PersonInfoPlugin.h)
// that answers lookups from a residents file instead of a real register.
//
// Options: ResidentsFile, the path of the residents file (relative paths
// start at the program's working folder). Other options are ignored.
//
// The residents file
//   - UTF-8 text; a leading byte order mark is skipped; lines end in LF or
//     CR LF; a zero byte is not allowed.
//   - Empty lines and lines beginning with '#' are comments, anywhere.
//   - The first other line is the header: column names separated by TAB.
//     It names "EGN" and every field key of the register exactly once, in
//     any order, and nothing else.
//   - Every following line is one resident, with exactly as many
//     TAB-separated values as the header has columns. EGN is the personal
//     number: ten digits, unique in the file. The other values are any text
//     without TAB; dates are "YYYYMMDD"; an empty value means unknown.
//     Values are handed over exactly as they stand, blanks included.
//
// The whole file is read and indexed by personal number when the plugin
// starts; a file that breaks any rule above stops the start with an error
// naming the file, the line and the rule.
#include "platform/personinfo/PersonInfoPlugin.h"
#include "platform/personinfo/residents/ResidentsFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

using namespace pelvor::residents;

struct PersonInfo {
    std::string residentsFile;
    ResidentsFile file;
    bool started = false;

    std::vector<std::string_view> current; // the current person's values
    std::u16string value;
    std::string error;

    void load();
};

void PersonInfo::load() {
    if (residentsFile.empty())
        throw FileError("the option ResidentsFile names no residents file");
    std::string& text = file.text;
    {
        std::unique_ptr<FILE, int (*)(FILE*)> stream(std::fopen(residentsFile.c_str(), "rb"), &std::fclose);
        if (!stream)
            throw FileError("cannot open the residents file " + residentsFile + ": " + std::strerror(errno));
        if (std::fseek(stream.get(), 0, SEEK_END) == 0) {
            const long size = std::ftell(stream.get());
            if (size > 0)
                text.reserve(static_cast<size_t>(size));
            std::rewind(stream.get());
        }
        char buffer[1 << 16];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, stream.get())) > 0)
            text.append(buffer, n);
        if (std::ferror(stream.get()))
            throw FileError("cannot read the residents file " + residentsFile);
    }

    file.index(residentsFile);
}

extern "C" {

PERSONINFO_EXPORT int PersonInfo_Version(void) { return PERSONINFO_INTERFACE_VERSION; }

PERSONINFO_EXPORT PersonInfo* PersonInfo_Create(void) { return new (std::nothrow) PersonInfo; }

PERSONINFO_EXPORT int PersonInfo_SetOption(PersonInfo* self, const char* key, const char* value) {
    try {
        if (key && value && std::string_view(key) == "ResidentsFile")
            self->residentsFile = value;
        return 0;
    } catch (...) {
        self->error = "out of memory";
        return 1;
    }
}

PERSONINFO_EXPORT int PersonInfo_Start(PersonInfo* self) {
    try {
        self->error.clear();
        self->load();
        self->started = true;
        return 0;
    } catch (const std::exception& e) {
        self->file.text.clear();
        self->file.residents.clear();
        self->error = e.what();
    } catch (...) {
        self->error = "unknown failure";
    }
    return 1;
}

PERSONINFO_EXPORT const char* PersonInfo_ErrorText(PersonInfo* self) { return self->error.c_str(); }

PERSONINFO_EXPORT int PersonInfo_FindPerson(PersonInfo* self, const char16_t* personalNumber) {
    try {
        self->current.clear();
        if (!self->started || !personalNumber)
            return 1;
        const long long key =
            personalNumberKey(personalNumber, std::char_traits<char16_t>::length(personalNumber));
        if (key < 0)
            return 1;
        const auto it = std::lower_bound(self->file.residents.begin(), self->file.residents.end(), Resident{key, 0, 0});
        if (it == self->file.residents.end() || it->key != key)
            return 1;
        self->current = splitTabs(self->file.lineAt(it->offset));
        return 0;
    } catch (...) {
        self->current.clear();
        self->error = "out of memory";
        return 1;
    }
}

PERSONINFO_EXPORT int PersonInfo_GetValue(PersonInfo* self, const char16_t* key, const char16_t** value) {
    if (!value)
        return 1;
    try {
        self->value.clear();
        *value = self->value.c_str();
        if (self->current.empty() || !key)
            return 1;
        const std::u16string_view wanted(key);
        for (size_t k = 0; k < pelvor::kPersonInfoKeys.size(); ++k) {
            const std::string_view name = pelvor::kPersonInfoKeys[k];
            if (std::equal(name.begin(), name.end(), wanted.begin(), wanted.end(),
                           [](char a, char16_t b) { return char16_t(static_cast<unsigned char>(a)) == b; })) {
                appendUtf16(self->value, self->current[self->file.keyColumn[k]]);
                *value = self->value.c_str();
                return 0;
            }
        }
        return 1;
    } catch (...) {
        self->value.clear();
        *value = self->value.c_str();
        self->error = "out of memory";
        return 1;
    }
}

PERSONINFO_EXPORT void PersonInfo_Destroy(PersonInfo* self) { delete self; }

} // extern "C"
