/*
 * Checks and indexes a residents file held whole in memory. index first scans the entire text as
 * UTF-8 without zero bytes, then walks it line by line through lineAt. The first line that is not
 * empty or a comment is the header, which maps EGN and each register key to a column. Every later
 * line records its personal number, offset and line number. The residents are then stably sorted
 * by number and a repeated number fails, so lookups can binary search and read values from the
 * text by offset.
 */
#include "ResidentsFile.h"

#include <algorithm>

namespace pelvor::residents {
namespace {

constexpr std::string_view kNumberColumn = "EGN";
// EGN plus the 29 register keys: 30 columns.
constexpr size_t kColumns = kPersonInfoKeys.size() + 1;

// The value in column `col` of a line.
std::string_view field(std::string_view line, size_t col) {
    // Each step passes one more TAB: for "a\tb\tc" and col 2, start becomes 2 and then 4, and the
    // final find gives npos, which substr clamps to "c". index calls this only on rows it has
    // counted as having exactly kColumns values.
    size_t start = 0;
    for (; col > 0; --col)
        start = line.find('\t', start) + 1;
    return line.substr(start, line.find('\t', start) - start);
}

[[noreturn]] void fail(const std::string& fileName, size_t line, const std::string& rule) {
    throw FileError("residents file " + fileName + ", line " + std::to_string(line) + ": " + rule);
}

} // namespace

long decodeUtf8(std::string_view s, size_t& i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = byte(i);
    // The caller keeps i below s.size(); ASCII takes one byte.
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int extra;
    long cp;
    long min;
    // Lead bytes 110xxxxx, 1110xxxx and 11110xxx carry 1, 2 or 3 continuation bytes; a stray
    // continuation byte or F8 and above returns -1 and leaves i unchanged.
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3, cp = b0 & 0x07, min = 0x10000;
    } else {
        return -1;
    }
    // With size 5, i 3 and extra 2, the last byte would be s[5], so 5 >= 5 rejects it.
    if (i + extra >= s.size())
        return -1;
    for (int k = 1; k <= extra; ++k) {
        const unsigned char b = byte(i + k);
        if ((b & 0xC0) != 0x80)
            return -1;
        cp = (cp << 6) | (b & 0x3F);
    }
    // Rejects overlong forms (C0 80 gives 0, below min 0x80), values past U+10FFFF and surrogates.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return -1;
    // i moves only on success.
    i += extra + 1;
    return cp;
}

void appendUtf16(std::u16string& out, std::string_view utf8) {
    for (size_t i = 0; i < utf8.size();) {
        const long cp = decodeUtf8(utf8, i); // the file was checked at start
        if (cp >= 0x10000) {
            // U+1F600 gives 0xF600, so high 0xD800 + 0x3D = D83D and low 0xDC00 + 0x200 = DE00.
            out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
}

// An empty line gives one empty value, and "a\t" gives "a" and "".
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

std::string_view ResidentsFile::lineAt(size_t offset) const {
    size_t end = text.find('\n', offset);
    if (end == std::string::npos)
        end = text.size();
    // A CR is dropped only right before the LF or at the very end of the text.
    if (end > offset && text[end - 1] == '\r')
        --end;
    return std::string_view(text).substr(offset, end - offset);
}

void ResidentsFile::index(const std::string& fileName) {
    // Comparing three bytes of a shorter text simply fails to match.
    size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    // The whole text must be UTF-8 without zero bytes.
    {
        // Only ASCII LF bytes count lines; continuation bytes are all 0x80 or above, so a sequence
        // never holds an LF.
        size_t line = 1;
        const std::string_view all(text);
        for (size_t i = start; i < all.size();) {
            const unsigned char c = static_cast<unsigned char>(all[i]);
            if (c >= 0x80) {
                if (decodeUtf8(all, i) < 0)
                    fail(fileName, line, "not UTF-8 text");
                continue;
            }
            if (c == '\n')
                ++line;
            else if (c == '\0')
                fail(fileName, line, "a zero byte");
            ++i;
        }
    }

    bool haveHeader = false;
    // Counts every line, comments included, so numbers match the file's own.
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
            // Slot 0 is EGN and slot k+1 is key k. Passing both checks below means exactly 30
            // distinct known names.
            std::vector<bool> seen(kColumns, false);
            for (size_t col = 0; col < values.size(); ++col) {
                const std::string_view name = values[col];
                size_t which;
                if (name == kNumberColumn) {
                    which = 0;
                    numberColumn = col;
                } else {
                    const auto it = std::find(kPersonInfoKeys.begin(), kPersonInfoKeys.end(), name);
                    if (it == kPersonInfoKeys.end())
                        fail(fileName, line, "the header names an unknown column \"" + std::string(name) + "\"");
                    which = 1 + static_cast<size_t>(it - kPersonInfoKeys.begin());
                    keyColumn[which - 1] = col;
                }
                if (seen[which])
                    fail(fileName, line, "the header names the column \"" + std::string(name) + "\" twice");
                seen[which] = true;
            }
            for (size_t k = 0; k < kColumns; ++k)
                if (!seen[k])
                    fail(fileName, line,
                         "the header lacks the column \"" +
                             std::string(k == 0 ? kNumberColumn : kPersonInfoKeys[k - 1]) + "\"");
            continue;
        }
        // The TAB count plus one, checked before field reads any column.
        const size_t count = static_cast<size_t>(std::count(row.begin(), row.end(), '\t')) + 1;
        if (count != kColumns)
            fail(fileName, line,
                 std::to_string(count) + " values where the header has " + std::to_string(kColumns) + " columns");
        const std::string_view number = field(row, numberColumn);
        const long long key = personalNumberKey(number.data(), number.size());
        if (key < 0)
            fail(fileName, line, "the personal number \"" + std::string(number) + "\" is not ten digits");
        // offset is the line start, which lineAt turns back into the row.
        residents.push_back({key, offset, line});
    }
    if (!haveHeader)
        fail(fileName, line + 1, "no header line");

    // The sort is stable, so of two equal numbers the earlier line comes first; the error then
    // names the later line and cites the earlier one.
    std::stable_sort(residents.begin(), residents.end());
    const auto twin = std::adjacent_find(residents.begin(), residents.end(),
                                         [](const Resident& a, const Resident& b) { return a.key == b.key; });
    if (twin != residents.end())
        fail(fileName, std::next(twin)->line, "the personal number of line " + std::to_string(twin->line) + " again");
    residents.shrink_to_fit();
}

} // namespace pelvor::residents
