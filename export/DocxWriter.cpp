// The Word document: a small WordprocessingML package written with libzip.
// The body is streamed into a scratch file while the records are walked; the
// column widths, which come before the rows, are filled in afterwards into
// slots of fixed length.
#include "ExportSupport.h"
#include "ReportWriters.h"

#include <QFile>
#include <QTemporaryFile>

#include <zip.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace pelvor {
namespace {

using namespace exportsupport;

// Used when the job's font size is zero or negative.
constexpr int kDefaultPoints = 12;
// A4 and margins of 2.5 cm, in twentieths of a point.
constexpr int kPageShort = 11906;
constexpr int kPageLong = 16838;
constexpr int kMargin = 1417;
// The left and right cell margins of the table style (108 each) plus 40 more, all in twentieths of
// a point.
constexpr int kCellPadding = 2 * 108 + 40;
// Widths are clamped to six digits, at most 999999.
constexpr size_t kGridSlot = 6; // digits of a column width

const char* const kContentTypes =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
    R"(<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>)"
    R"(</Types>)";

const char* const kPackageRels =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
    R"(</Relationships>)";

const char* const kDocumentRels =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
    R"(</Relationships>)";

// Sizes are written in half points; for example, 12 points becomes "24".
std::string stylesXml(int points) {
    const std::string halfPoints = std::to_string(points * 2);
    return std::string(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                       "\n"
                       R"(<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
                       R"(<w:docDefaults><w:rPrDefault><w:rPr>)"
                       R"(<w:rFonts w:ascii="Times New Roman" w:eastAsia="Times New Roman" w:hAnsi="Times New Roman" w:cs="Times New Roman"/>)"
                       R"(<w:sz w:val=")") +
        halfPoints + R"("/><w:szCs w:val=")" + halfPoints +
        R"("/><w:lang w:val="bg-BG" w:eastAsia="bg-BG" w:bidi="ar-SA"/>)"
        R"(</w:rPr></w:rPrDefault>)"
        R"(<w:pPrDefault><w:pPr><w:spacing w:after="0" w:line="240" w:lineRule="auto"/></w:pPr></w:pPrDefault>)"
        R"(</w:docDefaults>)"
        R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/><w:qFormat/></w:style>)"
        R"(<w:style w:type="table" w:default="1" w:styleId="TableNormal"><w:name w:val="Normal Table"/>)"
        R"(<w:uiPriority w:val="99"/><w:semiHidden/><w:unhideWhenUsed/><w:tblPr><w:tblInd w:w="0" w:type="dxa"/>)"
        R"(<w:tblCellMar><w:top w:w="0" w:type="dxa"/><w:left w:w="108" w:type="dxa"/>)"
        R"(<w:bottom w:w="0" w:type="dxa"/><w:right w:w="108" w:type="dxa"/></w:tblCellMar></w:tblPr></w:style>)"
        R"(</w:styles>)";
}

enum class Align { Left, Center, Right };

// The XML of the body, buffered and written to the scratch file in chunks.
class BodyWriter {
public:
    // The writer keeps a reference, so the file must outlive it.
    explicit BodyWriter(QFile& file) : file_(file) {}
    std::string& out() { return buf_; }
    // The byte offset in the scratch file where the next appended text will land: bytes already
    // written plus the buffer.
    qint64 position() const { return written_ + static_cast<qint64>(buf_.size()); }
    // Writes only once the buffer holds at least one chunk, unless all is set. After a failed
    // write, ok_ stays false, and every later call writes nothing and returns false.
    bool flush(bool all = false) {
        if (!ok_ || (!all && buf_.size() < kChunk))
            return ok_;
        ok_ = file_.write(buf_.data(), static_cast<qint64>(buf_.size())) == static_cast<qint64>(buf_.size());
        written_ += static_cast<qint64>(buf_.size());
        buf_.clear();
        return ok_;
    }

    // A paragraph holding the text; tabs and line breaks inside stay in it.
    void paragraph(const QString& text, Align align) {
        // Left alignment adds no paragraph properties; centre and right add a jc element.
        switch (align) {
        case Align::Left: buf_ += "<w:p>"; break;
        case Align::Center: buf_ += R"(<w:p><w:pPr><w:jc w:val="center"/></w:pPr>)"; break;
        case Align::Right: buf_ += R"(<w:p><w:pPr><w:jc w:val="right"/></w:pPr>)"; break;
        }
        // Empty text gives an empty paragraph with no run.
        if (!text.isEmpty())
            run(text);
        buf_ += "</w:p>";
    }

private:
    void run(const QString& text) {
        buf_ += "<w:r>";
        qsizetype start = 0;
        const qsizetype n = text.size();
        // The loop runs one past the end with a null character so the last piece is emitted. For
        // example, "a\r\nb\tc" yields text a, a break, text b, a tab, then text c.
        for (qsizetype i = 0; i <= n; ++i) {
            const QChar c = i < n ? text[i] : QChar();
            if (i < n && c != QLatin1Char('\t') && c != QLatin1Char('\n') && c != QLatin1Char('\r'))
                continue;
            textPiece(text.mid(start, i - start));
            if (i < n) {
                if (c == QLatin1Char('\t'))
                    buf_ += "<w:tab/>";
                else
                    buf_ += "<w:br/>";
                // A CR followed by LF counts as one line break, not two.
                if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n'))
                    ++i;
            }
            start = i + 1;
        }
        buf_ += "</w:r>";
    }
    void textPiece(const QString& piece) {
        if (piece.isEmpty())
            return;
        // Without xml:space="preserve", blanks at the start or end of a w:t element are dropped by
        // readers. The attribute is added only when they are present.
        const bool keepBlanks = piece.front().isSpace() || piece.back().isSpace();
        buf_ += keepBlanks ? R"(<w:t xml:space="preserve">)" : "<w:t>";
        appendXmlEscaped(buf_, piece);
        buf_ += "</w:t>";
    }

    static constexpr size_t kChunk = 256 * 1024;
    QFile& file_;
    std::string buf_;
    qint64 written_ = 0;
    bool ok_ = true;
};

// Column widths from the longest line of each column, in twentieths of a
// point. When they do not fit between the margins, the widest columns are
// narrowed to one common width so that the narrow ones keep theirs.
std::vector<int> columnWidths(const std::vector<int>& longest, int points, int available) {
    // Each column gets its longest line in characters, times points times 12, plus the cell
    // padding. An empty column counts as one character. For example, 10 characters at 12 points
    // gives 10*12*12+256 = 1696.
    std::vector<int> widths;
    for (int chars : longest)
        widths.push_back(std::max(chars, 1) * points * 12 + kCellPadding);
    // The sum is kept in a long long so many wide columns cannot overflow it.
    long long total = 0;
    for (int w : widths)
        total += w;
    if (total <= available)
        return widths;
    // In ascending order, this finds the first column wider than an even share of the space left
    // by the narrower ones. For example, with 9000 available and widths 1000, 2000, 8000 and 9000,
    // the shares are 2250, 2666 and then 3000. The cap is 3000, giving 1000, 2000, 3000 and 3000.
    std::vector<int> sorted = widths;
    std::sort(sorted.begin(), sorted.end());
    long long below = 0; // the sum of the columns narrower than the cap
    const auto n = static_cast<long long>(sorted.size());
    // This value is always replaced: the total exceeds the available width, so the loop breaks at
    // the latest on the widest column.
    int cap = available / static_cast<int>(n);
    for (long long i = 0; i < n; ++i) {
        const long long capHere = (available - below) / (n - i);
        if (sorted[static_cast<size_t>(i)] > capHere) {
            cap = static_cast<int>(capHere);
            break;
        }
        below += sorted[static_cast<size_t>(i)];
    }
    // The cap never goes below one character's width (400 at 12 points), so many columns can still
    // overrun the margins.
    cap = std::max(cap, points * 12 + kCellPadding);
    for (int& w : widths)
        w = std::min(w, cap);
    return widths;
}

std::string gridSlot(int width) {
    std::string digits = std::to_string(std::min(width, 999999));
    // Blanks pad the digits so every slot has the same length. A placeholder written with 0 can
    // then be overwritten later without moving any byte after it.
    return R"(<w:gridCol w:w=")" + digits + '"' + std::string(kGridSlot - digits.size(), ' ') + "/>";
}

// If the function returns early, the archive is dropped instead of being written.
struct ZipDiscard {
    void operator()(zip_t* z) const { zip_discard(z); }
};

QString zipError(zip_t* z) { return QString::fromLocal8Bit(zip_error_strerror(zip_get_error(z))); }

bool addPart(zip_t* z, const char* name, zip_source_t* source) {
    if (!source)
        return false;
    // zip_file_add takes ownership of the source only when it succeeds, so it is freed here
    // otherwise. A null source from a failed zip_source call is refused up front.
    if (zip_file_add(z, name, source, ZIP_FL_ENC_UTF_8) < 0) {
        zip_source_free(source);
        return false;
    }
    return true;
}

// The body, large for long lists, is packed with the fastest compression:
// several times quicker, at a fraction more size.
bool addBody(zip_t* z, zip_source_t* source) {
    if (!addPart(z, "word/document.xml", source))
        return false;
    // The entry just added has the last index. It is deflated at level 1.
    return zip_set_file_compression(z, static_cast<zip_uint64_t>(zip_get_num_entries(z, 0) - 1), ZIP_CM_DEFLATE, 1) == 0;
}

} // namespace

ExportResult WriteWordDocument(const ExportJob& job) {
    const int count = static_cast<int>(job.columns.size());
    // Without a header there is nothing to write, and the function returns before any file is
    // created.
    if (!hasHeader(job))
        return noColumns();
    const QStringList titles = columnTitles(job);

    // The archive is written to pending.path() and handed on through placeForOpening only when
    // every step has succeeded.
    PendingFile pending(job.fileName);
    if (!pending.created())
        return writeError(pending.error());
    QTemporaryFile bodyFile(tempPattern(job.fileName));
    if (!bodyFile.open())
        return writeError(bodyFile.errorString());

    const bool landscape = job.orientation == PageOrientation::Landscape;
    // For example, a font size of 0 falls back to 12 points.
    const int points = job.fontSize > 0 ? job.fontSize : kDefaultPoints;
    BodyWriter body(bodyFile);
    std::string& x = body.out();
    x += R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
         "\n"
         R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)";

    // The title, each line a centred paragraph, then three empty ones.
    for (const QString& line : job.title)
        body.paragraph(line, Align::Center);
    for (int i = 0; i < 3; ++i)
        body.paragraph(QString(), Align::Center);

    x += R"(<w:tbl><w:tblPr><w:tblW w:w="0" w:type="auto"/><w:jc w:val="center"/><w:tblBorders>)"
         R"(<w:top w:val="single" w:sz="4" w:space="0" w:color="auto"/>)"
         R"(<w:left w:val="single" w:sz="4" w:space="0" w:color="auto"/>)"
         R"(<w:bottom w:val="single" w:sz="4" w:space="0" w:color="auto"/>)"
         R"(<w:right w:val="single" w:sz="4" w:space="0" w:color="auto"/>)"
         R"(<w:insideH w:val="single" w:sz="4" w:space="0" w:color="auto"/>)"
         R"(<w:insideV w:val="single" w:sz="4" w:space="0" w:color="auto"/>)"
         R"(</w:tblBorders><w:tblLayout w:type="autofit"/><w:tblLook w:val="0000"/></w:tblPr><w:tblGrid>)";
    // The offset of the first grid slot is remembered. The slots are written with width 0 now and
    // overwritten with the real widths once every row has been measured.
    const qint64 gridAt = body.position();
    for (int i = 0; i < count; ++i)
        x += gridSlot(0);
    x += "</w:tblGrid>";

    // Holds the longest line seen in each column, in characters. Titles, records and totals all
    // update it.
    std::vector<int> longest(static_cast<size_t>(count), 0);
    const auto row = [&](const QStringList& values) {
        x += "<w:tr>";
        for (int i = 0; i < count; ++i) {
            x += "<w:tc>";
            // values must hold at least count entries. Floating columns are right-aligned.
            body.paragraph(values[i], job.columns[static_cast<size_t>(i)].floating ? Align::Right : Align::Left);
            x += "</w:tc>";
            longest[static_cast<size_t>(i)] = std::max(longest[static_cast<size_t>(i)], longestLine(values[i]));
        }
        x += "</w:tr>";
    };

    row(titles);
    // The loop ends when the records run out, when the run is cancelled, or when writing a chunk
    // fails.
    RecordWalk walk(job.records, job.progress, count);
    while (walk.next()) {
        row(walk.values());
        // A failed write only stops the walk. The error is reported by flush(true) below, which
        // keeps returning false.
        if (!body.flush())
            break;
    }
    // On cancel, the scratch file is removed when bodyFile goes out of scope.
    if (walk.cancelled())
        return {ExportStatus::Cancelled, QString(), false};
    // Totals are written only when they have a value for every column; a shorter list is ignored.
    if (job.totals && job.totals->size() >= count)
        row(*job.totals);
    x += "</w:tbl>";

    // The footer, centred; without one, the paragraph a table must be followed by.
    const QStringList footer = textLines(job.footer);
    // A table must be followed by a paragraph, so an empty one is added only when there is no
    // footer.
    if (job.footer.isEmpty())
        body.paragraph(QString(), Align::Left);
    for (const QString& line : footer)
        body.paragraph(line, Align::Center);

    // Landscape swaps the two sides. In portrait, the width left for the columns is 11906-2*1417 =
    // 9072.
    const int width = landscape ? kPageLong : kPageShort;
    const int height = landscape ? kPageShort : kPageLong;
    x += R"(<w:sectPr><w:pgSz w:w=")" + std::to_string(width) + R"(" w:h=")" + std::to_string(height) + '"';
    if (landscape)
        x += R"( w:orient="landscape")";
    const std::string margin = std::to_string(kMargin);
    x += R"(/><w:pgMar w:top=")" + margin + R"(" w:right=")" + margin + R"(" w:bottom=")" + margin +
        R"(" w:left=")" + margin + R"(" w:header="709" w:footer="709" w:gutter="0"/></w:sectPr></w:body></w:document>)";

    // Everything must be on disk before seeking back, or the overwrite could land in unwritten
    // space.
    if (!body.flush(true) || !bodyFile.flush())
        return writeError(bodyFile.errorString());
    std::string grid;
    for (int w : columnWidths(longest, points, width - 2 * kMargin))
        grid += gridSlot(w);
    // Overwrites the placeholder slots in place. Each slot has the same length, so the rest of the
    // body is unchanged.
    if (!bodyFile.seek(gridAt) || bodyFile.write(grid.data(), static_cast<qint64>(grid.size())) != qint64(grid.size()) ||
        !bodyFile.flush()) {
        return writeError(bodyFile.errorString());
    }
    // Closing keeps the file on disk until bodyFile is destroyed at return, after zip_close has
    // read it through zip_source_file.
    bodyFile.close();

    int zipErrorCode = 0;
    std::unique_ptr<zip_t, ZipDiscard> archive(
        zip_open(QFile::encodeName(pending.path()).constData(), ZIP_CREATE | ZIP_TRUNCATE, &zipErrorCode));
    if (!archive) {
        // The open failed before any archive existed, so the code is turned into text through a
        // temporary error object.
        zip_error_t error;
        zip_error_init_with_code(&error, zipErrorCode);
        const QString reason = QString::fromLocal8Bit(zip_error_strerror(&error));
        zip_error_fini(&error);
        return writeError(reason);
    }
    zip_t* z = archive.get();
    // zip_source_buffer with freep 0 does not copy the data. This string and the constants must
    // therefore live until zip_close.
    const std::string styles = stylesXml(points);
    // The && chain stops at the first part that fails. Its reason is then read from the archive.
    const bool added =
        addPart(z, "[Content_Types].xml", zip_source_buffer(z, kContentTypes, std::strlen(kContentTypes), 0)) &&
        addPart(z, "_rels/.rels", zip_source_buffer(z, kPackageRels, std::strlen(kPackageRels), 0)) &&
        addBody(z, zip_source_file(z, QFile::encodeName(bodyFile.fileName()).constData(), 0, -1)) &&
        addPart(z, "word/_rels/document.xml.rels", zip_source_buffer(z, kDocumentRels, std::strlen(kDocumentRels), 0)) &&
        addPart(z, "word/styles.xml", zip_source_buffer(z, styles.data(), styles.size(), 0));
    if (!added || zip_close(z) != 0)
        return writeError(zipError(z));
    // A successful zip_close frees the handle itself, so the deleter must not discard it again.
    archive.release(); // closed
    return placeForOpening(pending);
}

} // namespace pelvor
