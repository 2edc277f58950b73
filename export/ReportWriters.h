#pragma once
// Report writers: the rows of a list go out as a delimited text file, a Word
// document (.docx) or an Excel workbook (.xlsx). The export dialog gathers
// what to write into an ExportJob and calls one writer; tests call them
// directly.
//
// Every writer walks the records once, from first to last, without keeping
// them: each record is written as soon as it is read. The output goes into a
// temporary file beside the target and is renamed over it only when it is
// complete, so a failure or a cancellation leaves an existing file untouched.
//
// The writers show nothing and open nothing. Each returns an ExportResult:
// the status, the text the user is to see and whether the written file is to
// be opened with the system's program. The export dialog hands the result to
// presentExportResult, which shows the text through pelvor::messages() and
// opens the file with pelvor::openWithSystem.
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace pelvor {

// One exported column, in output order.
struct ExportColumn {
    QString title;
    bool floating = false; // a floating-point field: right-aligned in documents and workbooks
};

// The records of the list, as a dataset behind a grid presents them.
class RecordSource {
public:
    virtual ~RecordSource() = default;
    virtual void last() = 0;
    virtual void first() = 0;
    virtual qint64 recordCount() = 0;
    virtual bool eof() = 0;
    virtual void next() = 0;
    // The display texts of the current record, one per exported column in
    // column order. Missing texts count as empty, extra ones are ignored.
    virtual void values(QStringList& out) = 0;
};

// Called with (0, total) before the first record and with (n, total) after
// the n-th; returning false stops the export.
using ExportProgress = std::function<bool(qint64 done, qint64 total)>;

enum class PageOrientation { Portrait, Landscape };

inline const QString kPortraitText = QStringLiteral("Портрет");
inline const QString kLandscapeText = QStringLiteral("Пейзаж");
inline const QString kDefaultFontSizeText = QStringLiteral("По подразбиране");

// "Пейзаж" is landscape, anything else portrait.
PageOrientation orientationFromText(const QString& text);
// "8".."20" give that size; "По подразбиране" (or anything else) gives 0.
int fontSizeFromText(const QString& text);
// The lines of a multi-line text as an edit box holds them: a line break at
// the very end does not start another line, an empty text has no lines.
QStringList textLines(const QString& text);

struct ExportJob {
    QString fileName;
    std::vector<ExportColumn> columns; // the ticked columns, in list order
    RecordSource* records = nullptr;   // none: an empty list
    QStringList title;                 // title lines of the document or workbook
    QString footer;                    // footer of the document or workbook; may hold line breaks
    // Totals row, one value per exported column. A row with fewer values is left out.
    std::optional<QStringList> totals;
    QString separator = QStringLiteral("|"); // text file only
    PageOrientation orientation = PageOrientation::Landscape;
    int fontSize = 0; // points; 0 leaves the default
    ExportProgress progress;
};

enum class ExportStatus {
    Written,   // the file is in place
    NoColumns, // no column is chosen; nothing written
    Cancelled, // the progress callback stopped the export; nothing written
    Failed,    // the file could not be written; nothing written
};

// What a writer did and what the user is to be told about it.
struct ExportResult {
    ExportStatus status = ExportStatus::Written;
    // The text to show: an error for NoColumns and Failed, an information
    // otherwise; empty when there is nothing to say.
    QString message;
    // The written file is to be opened with the system's program.
    bool open = false;

    bool operator==(const ExportResult&) const = default;
};

// Delimited text in Windows-1251: the header line, one line per record and
// the totals line, values joined by the separator, every line ended by CR LF.
// Written, it reports "Файлът е записан успешно." and is not opened.
ExportResult WriteTextLines(const ExportJob& job);
// A Word document: the centred title, one table (header, records, totals)
// and the centred footer. Written, it is to be opened.
ExportResult WriteWordDocument(const ExportJob& job);
// An Excel workbook with one worksheet: the title rows, the header, the
// records, the totals and the footer. Written, it is to be opened. A text
// longer than a cell holds fails the export, naming where it is.
ExportResult WriteExcelWorkbook(const ExportJob& job);

// Tells the user what an export to `path` did: shows the result's text (an
// error box captioned "Грешка" for NoColumns and Failed, an information box
// otherwise), then opens the file with the system's program when the result
// asks for it; a file that does not open is reported with the system's reason.
void presentExportResult(const ExportResult& result, const QString& path);

// The column after the given one: "A" → "B", "Z" → "AA", "AZ" → "BA".
QString NextColumnLetters(const QString& name);

// The record walk shared by the writers: reports (0, count) after moving to
// the last record, then starts at the first; next() moves on one record at
// a time and reports one step for each record done.
class RecordWalk {
public:
    RecordWalk(RecordSource* source, const ExportProgress& progress, int columnCount);
    // Moves to the next record (the first one on the first call). False at
    // the end, or when the progress callback asked to stop.
    bool next();
    const QStringList& values() const { return values_; }
    qint64 row() const { return row_; } // 1 for the first record
    bool cancelled() const { return cancelled_; }

private:
    RecordSource* source_;
    const ExportProgress& progress_;
    int columnCount_;
    qint64 total_ = 0;
    qint64 row_ = 0;
    bool cancelled_ = false;
    bool ended_ = false;
    QStringList values_;
};

} // namespace pelvor
