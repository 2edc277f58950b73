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

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kNumberColumn = "EGN";
constexpr size_t kColumns = pelvor::kPersonInfoKeys.size() + 1;

// Decodes one UTF-8 sequence at s[i]; returns the code point and moves i, or
// returns -1 for a malformed sequence.
long decodeUtf8(std::string_view s, size_t& i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = byte(i);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int extra;
    long cp;
    long min;
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3, cp = b0 & 0x07, min = 0x10000;
    } else {
        return -1;
    }
    if (i + extra >= s.size())
        return -1;
    for (int k = 1; k <= extra; ++k) {
        const unsigned char b = byte(i + k);
        if ((b & 0xC0) != 0x80)
            return -1;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return -1;
    i += extra + 1;
    return cp;
}

void appendUtf16(std::u16string& out, std::string_view utf8) {
    for (size_t i = 0; i < utf8.size();) {
        const long cp = decodeUtf8(utf8, i); // the file was checked at start
        if (cp >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
}

// Splits a line at TABs.
std::vector<std::string_view> splitTabs(std::string_view line) {
    std::vector<std::string_view> out;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        if (tab == std::string_view::npos) {
            out.push_back(line.substr(start));
            return out;
        }
        out.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
}

// The value in column `col` of a line.
std::string_view field(std::string_view line, size_t col) {
    size_t start = 0;
    for (; col > 0; --col)
        start = line.find('\t', start) + 1;
    return line.substr(start, line.find('\t', start) - start);
}

// Ten ASCII digits as a number, or -1.
template <typename Char> long long personalNumberKey(const Char* text, size_t size) {
    if (size != 10)
        return -1;
    long long key = 0;
    for (size_t i = 0; i < size; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        key = key * 10 + (text[i] - '0');
    }
    return key;
}

struct FileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Resident {
    long long key;
    size_t offset; // start of the resident's line in the text
    size_t line;   // line number, from 1
    bool operator<(const Resident& o) const { return key < o.key; }
};

} // namespace

struct PersonInfo {
    std::string residentsFile;
    std::string text;                // the whole file
    std::vector<Resident> residents; // sorted by personal number
    size_t keyColumn[pelvor::kPersonInfoKeys.size()] = {};
    size_t numberColumn = 0;
    bool started = false;

    std::vector<std::string_view> current; // the current person's values
    std::u16string value;
    std::string error;

    void load();
    [[noreturn]] void fail(size_t line, const std::string& rule) const {
        throw FileError("residents file " + residentsFile + ", line " + std::to_string(line) + ": " + rule);
    }
    std::string_view lineAt(size_t offset) const {
        size_t end = text.find('\n', offset);
        if (end == std::string::npos)
            end = text.size();
        if (end > offset && text[end - 1] == '\r')
            --end;
        return std::string_view(text).substr(offset, end - offset);
    }
};

void PersonInfo::load() {
    if (residentsFile.empty())
        throw FileError("the option ResidentsFile names no residents file");
    {
        std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(residentsFile.c_str(), "rb"), &std::fclose);
        if (!file)
            throw FileError("cannot open the residents file " + residentsFile + ": " + std::strerror(errno));
        if (std::fseek(file.get(), 0, SEEK_END) == 0) {
            const long size = std::ftell(file.get());
            if (size > 0)
                text.reserve(static_cast<size_t>(size));
            std::rewind(file.get());
        }
        char buffer[1 << 16];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
            text.append(buffer, n);
        if (std::ferror(file.get()))
            throw FileError("cannot read the residents file " + residentsFile);
    }

    size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    // The whole text must be UTF-8 without zero bytes.
    {
        size_t line = 1;
        const std::string_view all(text);
        for (size_t i = start; i < all.size();) {
            const unsigned char c = static_cast<unsigned char>(all[i]);
            if (c >= 0x80) {
                if (decodeUtf8(all, i) < 0)
                    fail(line, "not UTF-8 text");
                continue;
            }
            if (c == '\n')
                ++line;
            else if (c == '\0')
                fail(line, "a zero byte");
            ++i;
        }
    }

    bool haveHeader = false;
    size_t line = 0;
    while (start < text.size()) {
        ++line;
        const std::string_view row = lineAt(start);
        const size_t offset = start;
        const size_t next = text.find('\n', start);
        start = next == std::string::npos ? text.size() : next + 1;
        if (row.empty() || row.front() == '#')
            continue;
        if (!haveHeader) {
            const std::vector<std::string_view> values = splitTabs(row);
            haveHeader = true;
            std::vector<bool> seen(kColumns, false);
            for (size_t col = 0; col < values.size(); ++col) {
                const std::string_view name = values[col];
                size_t which;
                if (name == kNumberColumn) {
                    which = 0;
                    numberColumn = col;
                } else {
                    const auto it = std::find(pelvor::kPersonInfoKeys.begin(), pelvor::kPersonInfoKeys.end(), name);
                    if (it == pelvor::kPersonInfoKeys.end())
                        fail(line, "the header names an unknown column \"" + std::string(name) + "\"");
                    which = 1 + static_cast<size_t>(it - pelvor::kPersonInfoKeys.begin());
                    keyColumn[which - 1] = col;
                }
                if (seen[which])
                    fail(line, "the header names the column \"" + std::string(name) + "\" twice");
                seen[which] = true;
            }
            for (size_t k = 0; k < kColumns; ++k)
                if (!seen[k])
                    fail(line, "the header lacks the column \"" +
                                   std::string(k == 0 ? kNumberColumn : pelvor::kPersonInfoKeys[k - 1]) + "\"");
            continue;
        }
        const size_t count = static_cast<size_t>(std::count(row.begin(), row.end(), '\t')) + 1;
        if (count != kColumns)
            fail(line, std::to_string(count) + " values where the header has " + std::to_string(kColumns) + " columns");
        const std::string_view number = field(row, numberColumn);
        const long long key = personalNumberKey(number.data(), number.size());
        if (key < 0)
            fail(line, "the personal number \"" + std::string(number) + "\" is not ten digits");
        residents.push_back({key, offset, line});
    }
    if (!haveHeader)
        fail(line + 1, "no header line");

    std::stable_sort(residents.begin(), residents.end());
    const auto twin = std::adjacent_find(residents.begin(), residents.end(),
                                         [](const Resident& a, const Resident& b) { return a.key == b.key; });
    if (twin != residents.end())
        fail(std::next(twin)->line, "the personal number of line " + std::to_string(twin->line) + " again");
    residents.shrink_to_fit();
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
        self->text.clear();
        self->residents.clear();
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
        const auto it = std::lower_bound(self->residents.begin(), self->residents.end(), Resident{key, 0, 0});
        if (it == self->residents.end() || it->key != key)
            return 1;
        self->current = splitTabs(self->lineAt(it->offset));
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
                appendUtf16(self->value, self->current[self->keyColumn[k]]);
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
