// libFuzzer entry over the Windows-1251 ini layer (pelvor.ini, the views
// file): the input is the file. Every reading of it must agree with the
// others, and every value written must read back as written (without the
// blanks around it, which the layer drops), leaving every other line as it
// was.
#include "platform/IniFile.h"
#include "platform/Win1251.h"
#include "platform/fuzz/FuzzSupport.h"

#include <QHash>

#include <algorithm>
#include <cstdint>
#include <optional>

using namespace pelvor;
using pelvor::fuzz::check;
using pelvor::fuzz::readBytes;
using pelvor::fuzz::writeBytes;

namespace {

bool same(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The file's lines as the layer reads them: split at LF, a CR before it
// dropped, no last empty line.
QStringList linesOf(const QByteArray& bytes) {
    QStringList lines = fromWin1251(std::string_view(bytes.constData(), size_t(bytes.size()))).split(QLatin1Char('\n'));
    for (QString& l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The first value of the key in the section, as readString gives it.
std::optional<QString> firstValue(const IniSection& section, const QString& key) {
    for (const auto& [k, v] : section.entries)
        if (same(k, key))
            return v;
    return std::nullopt;
}

// The readings of one file agree: readSections, sections, keys and readString
// (each of the last two reads the whole file, so a sample of them).
std::vector<IniSection> readConsistently(const IniFile& ini) {
    constexpr size_t kSample = 4;
    std::vector<IniSection> sections;
    check(ini.readSections(sections), "an existing file is readable");
    QStringList distinct;
    for (const QString& s : ini.sections())
        if (std::none_of(distinct.begin(), distinct.end(), [&](const QString& d) { return same(d, s); }))
            distinct << s;
    check(qsizetype(sections.size()) == distinct.size(), "readSections lists each section once");
    size_t entryCount = 0;
    for (qsizetype i = 0; i < distinct.size(); ++i) {
        const IniSection& section = sections[size_t(i)];
        check(section.name == distinct[i], "readSections keeps the file order and the first spelling");
        for (const auto& [k, v] : section.entries) {
            check(!k.isEmpty() && k == k.trimmed() && v == v.trimmed(), "keys and values come without blanks around");
            check(!k.contains(QLatin1Char('=')), "a key holds no '='");
        }
        entryCount += section.entries.size();
    }
    const size_t sectionStep = sections.size() / kSample + 1;
    for (size_t i = 0; i < sections.size(); i += sectionStep) {
        QStringList keys;
        for (const auto& entry : sections[i].entries)
            keys << entry.first;
        check(ini.keys(sections[i].name) == keys, "keys lists the entries of every occurrence of the section");
    }
    const size_t entryStep = entryCount / kSample + 1;
    size_t n = 0;
    for (const IniSection& section : sections)
        for (const auto& entry : section.entries)
            if (n++ % entryStep == 0)
                check(ini.readString(section.name, entry.first, QStringLiteral("\x01")) ==
                          *firstValue(section, entry.first),
                      "readString gives the first value of a key");
    return sections;
}

// A name or value the layer keeps: on one line, and for names without the
// characters that would make the line something else.
QString oneLine(QString text) {
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}
bool keepsSection(const QString& name) {
    return !name.isEmpty() && name == name.trimmed() && !name.contains(QLatin1Char('\n'));
}
bool keepsKey(const QString& key) {
    return !key.isEmpty() && key == key.trimmed() && !key.contains(QLatin1Char('=')) &&
           !key.contains(QLatin1Char('\n')) && !key.startsWith(QLatin1Char(';')) && !key.startsWith(QLatin1Char('['));
}

// The lines before and after a rewrite differ in one stretch only: at most
// `removed` old lines became at most `added` new ones.
bool onlyOneStretchChanged(const QStringList& before, const QStringList& after, qsizetype removed, qsizetype added) {
    qsizetype head = 0;
    while (head < before.size() && head < after.size() && before[head] == after[head])
        ++head;
    qsizetype tail = 0;
    while (tail < before.size() - head && tail < after.size() - head &&
           before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    return before.size() - head - tail <= removed && after.size() - head - tail <= added;
}

// The section's entries after writing key=value, as the layer documents it:
// the first entry of the key takes the value, keeping its spelling, or the
// entry is added at the end.
void applyWrite(std::vector<IniSection>& sections, const QString& section, const QString& key, const QString& value) {
    for (IniSection& s : sections) {
        if (!same(s.name, section))
            continue;
        for (auto& [k, v] : s.entries)
            if (same(k, key)) {
                v = value.trimmed();
                return;
            }
        s.entries.emplace_back(key, value.trimmed());
        return;
    }
    sections.push_back({section, {{key, value.trimmed()}}});
}

// A line break or NUL would not read back as written: the layer refuses
// them in a section, a key or a value. A file can still hold a lone CR or a
// NUL inside a line, which reads into a value.
bool holdsOnOneLine(const QString& t) {
    return !t.contains(QLatin1Char('\n')) && !t.contains(QLatin1Char('\r')) && !t.contains(QChar(u'\0'));
}

bool sameSections(const std::vector<IniSection>& a, const std::vector<IniSection>& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || a[i].entries != b[i].entries)
            return false;
    return true;
}

// One value written into the file as it is.
void writeOne(const QString& path, const QByteArray& original, const std::vector<IniSection>& before,
              const QString& section, const QString& key, const QString& value) {
    IniFile ini(path);
    // What goes into the file: the value, and the key and section when new
    // (an existing one keeps its spelling).
    const auto existing =
        std::find_if(before.begin(), before.end(), [&](const IniSection& s) { return same(s.name, section); });
    const bool keyExists = existing != before.end() && firstValue(*existing, key);
    const bool fits = fitsWin1251(value) && (keyExists || fitsWin1251(key)) &&
                      (existing != before.end() || fitsWin1251(section)) && holdsOnOneLine(section) &&
                      holdsOnOneLine(key) && holdsOnOneLine(value);
    const bool written = ini.writeString(section, key, value);
    if (!fits) {
        check(!written, "a text the file cannot hold is refused");
        check(readBytes(path) == original, "a refused write leaves the file as it was");
        return;
    }
    check(written, "a value that fits is written");
    check(ini.readString(section, key, QStringLiteral("\x01")) == value.trimmed(), "a written value reads back");
    std::vector<IniSection> expected = before;
    applyWrite(expected, section, key, value);
    check(sameSections(readConsistently(ini), expected), "a write changes that one value only");
    check(onlyOneStretchChanged(linesOf(original), linesOf(readBytes(path)), 1, 3),
          "a write keeps every other line as it was");
    writeBytes(path, std::string_view(original.constData(), size_t(original.size())));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const QString path = pelvor::fuzz::scratchFile(QStringLiteral("pelvor.ini"));
    writeBytes(path, input);
    const QByteArray original = readBytes(path);
    IniFile ini(path);
    const std::vector<IniSection> sections = readConsistently(ini);

    // Names and a value taken from the input's end, as typed in a dialog.
    const QString tail = oneLine(fromWin1251(input.substr(input.size() > 24 ? input.size() - 24 : 0)));
    const QString typed = tail.section(QLatin1Char('|'), 0, 0);
    const QString newKey = tail.section(QLatin1Char('|'), 1, 1).trimmed();
    const QString newSection = tail.section(QLatin1Char('|'), 2, 2).trimmed();

    // Into the settings section, an existing section and key, and a new one.
    writeOne(path, original, sections, QStringLiteral("User"), QStringLiteral("pageheader"),
             QStringLiteral("  КЛАСИРАНЕ ЗА ") + typed);
    if (!sections.empty()) {
        const IniSection& first = sections.front();
        if (keepsSection(first.name)) {
            if (!first.entries.empty() && keepsKey(first.entries.back().first))
                writeOne(path, original, sections, first.name.toUpper(), first.entries.back().first.toLower(), typed);
            if (keepsKey(newKey))
                writeOne(path, original, sections, first.name, newKey, typed);
        }
    }
    if (keepsSection(newSection) && keepsKey(newKey))
        writeOne(path, original, sections, newSection, newKey, typed);
    writeOne(path, original, sections, QStringLiteral("User"), QStringLiteral("lastuser"), typed + QStringLiteral("😀"));

    // Erasing a section leaves the others as they were.
    if (!sections.empty()) {
        const IniSection& gone = sections[sections.size() / 2];
        check(ini.eraseSection(gone.name.toLower()), "a section is erased");
        std::vector<IniSection> expected;
        for (const IniSection& s : sections)
            if (&s != &gone)
                expected.push_back(s);
        check(sameSections(readConsistently(ini), expected), "erasing keeps the other sections");
        check(!ini.sections().contains(gone.name, Qt::CaseInsensitive), "an erased section is gone");
    }

    // Everything the file holds, written into a new file section by section,
    // reads back: each key once, with its last value.
    const QString copy = pelvor::fuzz::scratchFile(QStringLiteral("copy.ini"));
    pelvor::fuzz::removeFile(copy);
    IniFile copied(copy);
    std::vector<IniSection> expected;
    for (const IniSection& s : sections) {
        if (!keepsSection(s.name) || !holdsOnOneLine(s.name))
            continue;
        IniEntries entries;
        for (const auto& entry : s.entries)
            if (keepsKey(entry.first) && holdsOnOneLine(entry.first) && holdsOnOneLine(entry.second))
                entries.push_back(entry);
        if (entries.empty())
            continue;
        check(copied.writeStrings(s.name, entries), "entries read from a file are written");
        for (const auto& [k, v] : entries)
            applyWrite(expected, s.name, k, v);
    }
    check(sameSections(readConsistently(copied), expected), "written entries read back");
    return 0;
}
