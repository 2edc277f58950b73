#pragma once
// Ini files as the Windows profile functions keep them: Windows-1251 text,
// "[Section]" lines followed by "Key=Value" lines, section and key names
// compared without regard to letter case. Unknown lines are kept as they are.
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace pelvor {

using IniEntries = std::vector<std::pair<QString, QString>>;

// One section as read: its name as first spelled and its key=value entries
// in file order.
struct IniSection {
    QString name;
    IniEntries entries;
};

class IniFile {
public:
    explicit IniFile(QString path) : path_(std::move(path)) {}

    // The value, or `fallback` when the file, the section or the key is missing.
    QString readString(const QString& section, const QString& key, const QString& fallback = QString()) const;
    // Writes one value, creating the file, section or key as needed. False
    // when the file cannot be read or written, or the text does not fit the
    // code page or one line (a line break or NUL in it).
    bool writeString(const QString& section, const QString& key, const QString& value);
    // Writes several values of one section with one rewrite of the file, each
    // as writeString would, in order. Nothing is written when any of them fails.
    bool writeStrings(const QString& section, const IniEntries& entries);
    // Every section with its entries, from one reading of the file. A section
    // that occurs more than once is listed once, at its first place, with the
    // entries of every occurrence. False when the file cannot be read; a
    // missing file has no sections.
    bool readSections(std::vector<IniSection>& out) const;
    // Every section name, in file order.
    QStringList sections() const;
    // Every key of a section, in file order.
    QStringList keys(const QString& section) const;
    // Removes a whole section; false when the file cannot be written.
    bool eraseSection(const QString& section);

    const QString& path() const { return path_; }

private:
    bool load(QStringList& lines) const;
    bool save(const QStringList& lines) const;
    static void setEntry(QStringList& lines, const QString& section, const QString& key, const QString& value);

    QString path_;
};

// The per-user folder of settings and printouts, ending with a separator:
// USERPROFILE when set, otherwise the user's configuration folder for the
// program, otherwise the folder for temporary files.
QString UserFolderPath();

} // namespace pelvor
