/*
 * Reads and rewrites Windows-1251 ini files as lists of lines. Every public call loads the whole
 * file afresh, and the helpers find sections and entries by case-insensitive name. Writes save the
 * full text back with CRLF endings through a QSaveFile. UserFolderPath picks the per-user folder
 * such files live in.
 */
#include "IniFile.h"

#include "Win1251.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QStandardPaths>

#include <vector>

namespace pelvor {
namespace {

// The section named by a "[name]" line, or a null string.
QString sectionOf(const QString& line) {
    const QString t = line.trimmed();
    if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']')))
        return t.mid(1, t.size() - 2).trimmed();
    return {};
}

bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Key and value of a "key=value" line; false for other lines.
bool splitEntry(const QString& line, QString& key, QString& value) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // eq <= 0 rejects lines with no '=' or starting with it; lines beginning with ';' are comments
    // even when they hold '='.
    if (eq <= 0 || line.trimmed().startsWith(QLatin1Char(';')))
        return false;
    key = line.left(eq).trimmed();
    value = line.mid(eq + 1).trimmed();
    return !key.isEmpty();
}

// The key=value entries of one section, in file order.
std::vector<std::pair<QString, QString>> entriesOf(const QStringList& lines, const QString& section) {
    std::vector<std::pair<QString, QString>> out;
    bool inSection = false;
    for (const QString& line : lines) {
        const QString s = sectionOf(line);
        if (!s.isNull()) {
            // A later header of the same section re-enters it, so the entries of every occurrence
            // are returned.
            inSection = sameName(s, section);
            continue;
        }
        QString k, v;
        if (inSection && splitEntry(line, k, v))
            out.emplace_back(k, v);
    }
    return out;
}

} // namespace

bool IniFile::load(QStringList& lines) const {
    lines.clear();
    QFile f(path_);
    // A missing file reads as no lines and counts as success, so writes create it.
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = f.readAll();
    const QString text = fromWin1251(std::string_view(bytes.constData(), size_t(bytes.size())));
    lines = text.split(QLatin1Char('\n'));
    for (QString& l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    // The final newline leaves one empty last element; dropping it keeps save from adding a blank
    // line on each rewrite.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return true;
}

bool IniFile::save(const QStringList& lines) const {
    std::string bytes;
    // Text outside the code page fails here, before the file is touched.
    if (!toWin1251(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"), bytes))
        return false;
    QSaveFile f(path_);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    if (f.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()))
        return false;
    return f.commit();
}

QString IniFile::readString(const QString& section, const QString& key, const QString& fallback) const {
    QStringList lines;
    if (!load(lines))
        return fallback;
    for (const auto& [k, v] : entriesOf(lines, section))
        if (sameName(k, key))
            return v;
    return fallback;
}

void IniFile::setEntry(QStringList& lines, const QString& section, const QString& key, const QString& value) {
    // lastOfSection ends as the last non-blank line of any occurrence of the section, so a new key
    // goes after it and ahead of trailing blank lines.
    qsizetype sectionLine = -1, lastOfSection = -1;
    bool inSection = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString s = sectionOf(lines[i]);
        if (!s.isNull()) {
            inSection = sameName(s, section);
            if (inSection && sectionLine < 0) {
                sectionLine = i;
                lastOfSection = i;
            }
            continue;
        }
        if (!inSection)
            continue;
        QString k, v;
        if (splitEntry(lines[i], k, v)) {
            // Only the first matching key is rewritten; later duplicates keep their values.
            if (sameName(k, key)) {
                lines[i] = k + QLatin1Char('=') + value; // the key keeps its spelling
                return;
            }
        }
        if (!lines[i].trimmed().isEmpty())
            lastOfSection = i;
    }
    const QString entry = key + QLatin1Char('=') + value;
    // A missing section is appended at the end, after a blank separator line when the last line is
    // not already blank.
    if (sectionLine < 0) {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines << QString();
        lines << QLatin1Char('[') + section + QLatin1Char(']') << entry;
    } else {
        // Example: with the header at 0, a key at 1 and a blank at 2, the entry is inserted at
        // index 2, ahead of the blank.
        lines.insert(lastOfSection + 1, entry);
    }
}

bool IniFile::writeString(const QString& section, const QString& key, const QString& value) {
    return writeStrings(section, {{key, value}});
}

bool IniFile::writeStrings(const QString& section, const IniEntries& entries) {
    // A line break would end the entry and start a line of its own, and the
    // profile functions end a value at a NUL: neither reads back as written.
    const auto fitsOneLine = [](const QString& text) {
        return !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')) && !text.contains(QChar(u'\0'));
    };
    // Everything is checked before loading, so one bad entry writes nothing.
    if (!fitsOneLine(section))
        return false;
    for (const auto& [key, value] : entries)
        if (!fitsOneLine(key) || !fitsOneLine(value))
            return false;
    QStringList lines;
    if (!load(lines))
        return false;
    if (entries.empty())
        return true;
    for (const auto& [key, value] : entries)
        setEntry(lines, section, key, value);
    return save(lines);
}

bool IniFile::readSections(std::vector<IniSection>& out) const {
    out.clear();
    QStringList lines;
    if (!load(lines))
        return false;
    QHash<QString, size_t> places; // case-folded name -> index in `out`
    IniSection* current = nullptr;
    for (const QString& line : lines) {
        const QString s = sectionOf(line);
        if (!s.isNull()) {
            const QString folded = s.toCaseFolded();
            auto place = places.constFind(folded);
            if (place == places.cend()) {
                place = places.insert(folded, out.size());
                out.push_back({s, {}});
            }
            // Taken after any push_back, since growing `out` may move its elements.
            current = &out[*place];
            continue;
        }
        QString k, v;
        // Entries before the first header belong to no section and are dropped.
        if (current && splitEntry(line, k, v))
            current->entries.emplace_back(k, v);
    }
    return true;
}

QStringList IniFile::sections() const {
    QStringList lines, out;
    // A read failure is ignored and gives no lines; unlike readSections, a repeated header is
    // listed once per occurrence.
    load(lines);
    for (const QString& line : lines) {
        const QString s = sectionOf(line);
        if (!s.isNull())
            out << s;
    }
    return out;
}

QStringList IniFile::keys(const QString& section) const {
    QStringList lines, out;
    load(lines);
    for (const auto& entry : entriesOf(lines, section))
        out << entry.first;
    return out;
}

bool IniFile::eraseSection(const QString& section) {
    QStringList lines;
    if (!load(lines))
        return false;
    QStringList kept;
    bool inSection = false;
    // Each occurrence is dropped from its header up to the next header of another section.
    for (const QString& line : lines) {
        const QString s = sectionOf(line);
        if (!s.isNull())
            inSection = sameName(s, section);
        if (!inSection)
            kept << line;
    }
    // Saved even when nothing was removed, so a missing file is created holding one empty line.
    return save(kept);
}

QString UserFolderPath() {
    const QString profile = qEnvironmentVariable("USERPROFILE");
    if (!profile.isEmpty())
        return QDir::cleanPath(profile) + QLatin1Char('/');
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (!config.isEmpty()) {
        const QString dir = config + QStringLiteral("/pelvor");
        // When the folder cannot be created, the temporary folder is used instead.
        if (QDir().mkpath(dir))
            return dir + QLatin1Char('/');
    }
    QString temp = QDir::tempPath();
    // Example: "/tmp//" is trimmed to "/tmp" and returned as "/tmp/".
    while (temp.endsWith(QLatin1Char('/')) && temp.size() > 1)
        temp.chop(1);
    return temp + QLatin1Char('/');
}

} // namespace pelvor
