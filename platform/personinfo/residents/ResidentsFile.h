#pragma once
// The residents file of the substitute population register, read apart from
// the plugin's entry points so that its reading can be checked on its own.
// The file's rules are at the top of ResidentsRegister.cpp.
#include "platform/personinfo/PersonInfoPlugin.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pelvor::residents {

struct FileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Resident {
    long long key; // the personal number as a number
    size_t offset; // start of the resident's line in the text
    size_t line;   // line number, from 1
    bool operator<(const Resident& o) const { return key < o.key; }
};

// Decodes one UTF-8 sequence at s[i]; returns the code point and moves i, or
// returns -1 for a malformed sequence.
long decodeUtf8(std::string_view s, size_t& i);
// Appends UTF-8 text that decodeUtf8 accepts as UTF-16.
void appendUtf16(std::u16string& out, std::string_view utf8);
// Splits a line at TABs.
std::vector<std::string_view> splitTabs(std::string_view line);

// Ten ASCII digits as a number, or -1.
template <typename Char>
long long personalNumberKey(const Char* text, size_t size) {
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

// The whole file and its residents indexed by personal number.
struct ResidentsFile {
    std::string text;                // the whole file
    std::vector<Resident> residents; // sorted by personal number
    size_t keyColumn[kPersonInfoKeys.size()] = {};
    size_t numberColumn = 0;

    // Checks `text` by the file's rules and indexes its residents; a broken
    // rule throws FileError "residents file FILENAME, line N: RULE".
    void index(const std::string& fileName);
    // The line starting at `offset`, without its line end.
    std::string_view lineAt(size_t offset) const;
};

} // namespace pelvor::residents
