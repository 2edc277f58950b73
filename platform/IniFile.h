#pragma once
// Ini files as the Windows profile functions keep them: Windows-1251 text,
// "[Section]" lines followed by "Key=Value" lines, section and key names
// compared without regard to letter case. Unknown lines are kept as they are.
#include <QString>
#include <QStringList>

namespace pelvor {

class IniFile {
public:
    explicit IniFile(QString path) : path_(std::move(path)) {}

    // The value, or `fallback` when the file, the section or the key is missing.
    QString readString(const QString& section, const QString& key, const QString& fallback = QString()) const;
    // Writes one value, creating the file, section or key as needed. False
    // when the file cannot be read or written, or the text does not fit the code page.
    bool writeString(const QString& section, const QString& key, const QString& value);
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

    QString path_;
};

// The per-user folder of settings and printouts, ending with a separator:
// USERPROFILE when set, otherwise the user's configuration folder for the
// program, otherwise the folder for temporary files.
QString UserFolderPath();

} // namespace pelvor
