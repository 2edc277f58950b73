#pragma once
// Pieces the report writers share: the file that is put in place only when
// complete, the common results and the text clean-up for XML.
#include "ReportWriters.h"

#include <QString>

#include <string>

namespace pelvor::exportsupport {

// A temporary file beside the target. commit() renames it over the target;
// without a commit the destructor removes it, so the target stays as it was.
class PendingFile {
public:
    explicit PendingFile(const QString& target);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    bool created() const { return !path_.isEmpty(); }
    const QString& path() const { return path_; }
    const QString& error() const { return error_; }
    // Puts the file in place; false (with error()) when the rename fails.
    bool commit();

private:
    QString target_;
    QString path_;
    QString error_;
    bool committed_ = false;
};

// A name pattern for QTemporaryFile beside the target: "<folder>/.<name>.XXXXXX".
QString tempPattern(const QString& target);

// The exported columns' titles in order.
QStringList columnTitles(const ExportJob& job);
// False when the header line (the titles joined by the separator) is empty.
bool hasHeader(const ExportJob& job);

// Nothing written: "Няма избрани колони за извеждане !".
ExportResult noColumns();
// Nothing written: "Грешка при запис на файл!" with the system's reason on the next line.
ExportResult writeError(const QString& reason);
// Nothing written, for the reason the text gives.
ExportResult failed(const QString& text);
// Puts a written document or workbook in place, to be opened with the
// system's program.
ExportResult placeForOpening(PendingFile& pending);

// Appends the text to `out` in UTF-8 with the XML special characters escaped
// and the characters XML cannot hold (control characters other than tab and
// line breaks, unpaired surrogates) left out.
void appendXmlEscaped(std::string& out, const QString& text);
// The text without the characters XML cannot hold.
QString xmlSafe(const QString& text);

// The extent of a text: its longest line in characters and its number of lines.
struct TextExtent {
    int longest = 0;
    int lines = 1;
};
TextExtent measure(const QString& text);
inline int longestLine(const QString& text) { return measure(text).longest; }

} // namespace pelvor::exportsupport
