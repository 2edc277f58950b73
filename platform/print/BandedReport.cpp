/*
 * Lays a banded report out on pages from the band heights alone and draws it on any paint device,
 * a printer or a PDF file. reckon() turns the height left after the page header, column header and
 * page footer into detail bands per page, a page count and whether the summary needs a page of its
 * own. pageCount, recordsPerPage and pageContent each recompute it on every call. paintPage places
 * bands in points inside printableRect and scales them by the device's pixels per point before
 * calling each band's draw function. print applies the layout in full-page mode and paints the
 * chosen pages; printToPdf prints into a temporary file beside the target and renames it over the
 * target only on success.
 */
#include "BandedReport.h"

#include <QFile>
#include <QFileInfo>
#include <QPaintDevice>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

namespace pelvor {
namespace {

// Heights that meet within this many points count as fitting exactly.
constexpr double kFitTolerance = 1e-6;

// Negative heights count as zero, so a band given a negative height is absent both in the layout
// and in drawing.
double height(const BandedReport::Band& band) { return std::max(band.height, 0.0); }

// Points per unit of a page layout, for the units that convert exactly.
double pointsPer(QPageLayout::Unit unit) {
    // Returns 0 for units without an exact factor; callers take 0 as the sign to ask Qt for points
    // directly.
    switch (unit) {
    case QPageLayout::Millimeter: return 72.0 / 25.4;
    case QPageLayout::Point: return 1.0;
    case QPageLayout::Inch: return 72.0;
    case QPageLayout::Pica: return 12.0;
    default: return 0;
    }
}

// The printable area in points from the paper's corner: the full page less
// the margins, whatever the layout's mode. Reckoned in the layout's own units
// where they convert exactly, as Qt rounds a named paper's size in points.
QRectF printableRect(const QPageLayout& layout) {
    const double factor = pointsPer(layout.units());
    if (factor == 0)
        return layout.fullRect(QPageLayout::Point).marginsRemoved(layout.margins(QPageLayout::Point));
    // Example: A4 portrait with 10 mm margins gives 190 x 277 mm, which times 72/25.4 is about
    // 538.6 x 785.2 points, with the top-left corner at about (28.35, 28.35).
    const QRectF r = layout.fullRect().marginsRemoved(layout.margins());
    return {r.left() * factor, r.top() * factor, r.width() * factor, r.height() * factor};
}

// How the records fall on pages.
struct Pages {
    int perPage = 1;     // detail bands on a page
    int detailPages = 1; // pages with records (one for a report without any)
    int count = 1;       // with the summary's own page, if it has one
};

// Example: 785.2 points of printable height, headers of 40 and 20 and a footer of 25 leave 700.2;
// a 14-point detail band gives floor(700.2 / 14) = 50 per page; 120 records need (119 / 50) + 1 =
// 3 pages with 20 on the last, and a 60-point summary fits there because 20 * 14 + 60 = 340 is
// within 700.2, so the count stays 3.
Pages reckon(const BandedReport& r) {
    const double space =
        printableRect(r.pageLayout).height() - height(r.pageHeader) - height(r.columnHeader) - height(r.pageFooter);
    const int records = std::max(r.recordCount, 0);
    Pages p;
    if (height(r.detail) > 0) {
        // The tolerance lets bands that add up exactly to the space count as fitting despite
        // rounding in the unit factor. A band taller than the space still gets one per page, and
        // the result is capped at INT_MAX before the conversion to int.
        const double fit = std::floor((space + kFitTolerance) / height(r.detail));
        p.perPage = fit < 1 ? 1 : fit > INT_MAX ? INT_MAX : int(fit);
    } else {
        // Detail bands without height take no room, so all records share one page.
        p.perPage = std::max(records, 1);
    }
    // Ceiling division; with no records there is still one page, so the headers, summary and
    // footer are drawn.
    p.detailPages = records == 0 ? 1 : (records - 1) / p.perPage + 1;
    const int onLast = records - (p.detailPages - 1) * p.perPage;
    // The summary goes to a page of its own only when there are records and it would overrun the
    // space after the last page's detail bands; with no records it stays on the single page even
    // if it does not fit.
    const bool apart =
        records > 0 && height(r.summary) > 0 && onLast * height(r.detail) + height(r.summary) > space + kFitTolerance;
    p.count = p.detailPages + (apart ? 1 : 0);
    return p;
}

// A null `error` is left alone, so callers may pass none.
void fail(QString* error, const QString& text) {
    if (error)
        *error = text;
}

// Why a file cannot be written, in the system's words, without disturbing
// what is there.
QString fileWriteReason(const QString& path) {
    // Opening for append neither truncates nor changes an existing file, and a file made only by
    // this probe is removed again. An empty result means the file opens, so the failure lies
    // elsewhere.
    const bool existed = QFileInfo::exists(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return file.errorString();
    file.close();
    if (!existed)
        QFile::remove(path);
    return QString();
}

QString startError(const QPrinter& printer) {
    // A PDF format or any output file name means the job was going to a file, so the file's own
    // open error is reported; otherwise the printer is either invalid or refused the job.
    if (printer.outputFormat() == QPrinter::PdfFormat || !printer.outputFileName().isEmpty()) {
        const QString reason = fileWriteReason(printer.outputFileName());
        return QStringLiteral("Файлът „%1“ не може да бъде записан%2")
            .arg(printer.outputFileName(), reason.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + reason);
    }
    if (!printer.isValid())
        return QStringLiteral("Принтерът „%1“ не е наличен.").arg(printer.printerName());
    return QStringLiteral("Принтерът „%1“ не приема задания за печат.").arg(printer.printerName());
}

QString endError(const QPrinter& printer) {
    if (printer.outputFormat() == QPrinter::PdfFormat || !printer.outputFileName().isEmpty())
        return QStringLiteral("Файлът „%1“ не беше записан докрай.").arg(printer.outputFileName());
    return QStringLiteral("Принтерът „%1“ не прие заданието за печат.").arg(printer.printerName());
}

// The paper, orientation and margins of the layout on the printer, in
// full-page mode so that the painter's (0,0) is the paper's corner.
void applyLayout(QPrinter& printer, const QPageLayout& layout) {
    // The copy leaves the report's own layout as it is while forcing full-page mode.
    QPageLayout full = layout;
    full.setMode(QPageLayout::FullPageMode);
    printer.setFullPage(true);
    if (!printer.setPageLayout(full)) {
        // A printer that refuses the margins still takes the paper.
        printer.setPageSize(layout.pageSize());
        printer.setPageOrientation(layout.orientation());
    }
    // Set again after the layout calls, so full-page mode holds whichever branch ran; paintPage
    // relies on (0,0) being the paper's corner.
    printer.setFullPage(true);
}

// The permissions a file newly made by the user would get, or those of the
// file it replaces.
void setSavedPermissions(const QString& temp, const QString& target) {
    struct stat st {};
    mode_t mode;
    // An existing target keeps all its permission bits (07777); otherwise the mode is 0666 less
    // the process umask. The umask can only be read by setting it, so it is set to 0 and restored
    // at once.
    if (::stat(QFile::encodeName(target).constData(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::chmod(QFile::encodeName(temp).constData(), mode);
}

} // namespace

QFont reportFont(const QString& family, double points, QPaintDevice* device, bool bold) {
    QFont font(family);
    font.setPointSizeF(points);
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    // QFont(font, device) resolves the point size against the device's resolution; without a
    // device the font stays unresolved.
    return device ? QFont(font, device) : font;
}

int BandedReport::pageCount() const { return reckon(*this).count; }

int BandedReport::recordsPerPage() const { return reckon(*this).perPage; }

QSizeF BandedReport::printableSize() const { return printableRect(pageLayout).size(); }

QSizeF BandedReport::paperSize() const {
    const double factor = pointsPer(pageLayout.units());
    return factor == 0 ? pageLayout.fullRect(QPageLayout::Point).size() : pageLayout.fullRect().size() * factor;
}

// A page out of range gives an empty range at the end of the records and no summary. A summary
// page of its own gets first = last = records, since page * perPage passes the record count. The
// products go through qint64 so that perPage of INT_MAX cannot overflow. Example: 120 records at
// 50 per page, page 2 gives [100, 120).
BandedReport::PageContent BandedReport::pageContent(int page) const {
    const Pages p = reckon(*this);
    const int records = std::max(recordCount, 0);
    if (page < 0 || page >= p.count)
        return {records, records, false};
    PageContent c;
    c.first = int(std::min<qint64>(qint64(page) * p.perPage, records));
    c.last = int(std::min<qint64>(qint64(c.first) + p.perPage, records));
    // The summary is on the last page, whether that is the last detail page or a page of its own.
    c.summary = height(summary) > 0 && page == p.count - 1;
    return c;
}

void BandedReport::paintPage(QPainter& painter, int page) const {
    const int pages = pageCount();
    if (page < 0 || page >= pages)
        return;
    const PageContent content = pageContent(page);
    const QPaintDevice* device = painter.device();
    // Layout stays in points and is scaled here: a 1200 dpi printer gives 16.67 pixels per point,
    // a 96 dpi image 1.333.
    const double unit = device ? device->logicalDpiY() / 72.0 : 1.0;
    const QRectF area = printableRect(pageLayout);
    const auto draw = [&](const Band& band, double top, int record) {
        if (height(band) <= 0 || !band.draw)
            return;
        const QRectF rect(area.left() * unit, top * unit, area.width() * unit, band.height * unit);
        BandContext context{painter, rect, unit, page + 1, pages, record, recordCount};
        // save/restore keeps one band's pen, font or transform from reaching the next band.
        painter.save();
        band.draw(context);
        painter.restore();
    };
    draw(pageHeader, area.top(), -1);
    const double details = area.top() + height(pageHeader) + height(columnHeader);
    draw(columnHeader, area.top() + height(pageHeader), -1);
    for (int r = content.first; r < content.last; ++r)
        draw(detail, details + (r - content.first) * height(detail), r);
    if (content.summary)
        draw(summary, details + (content.last - content.first) * height(detail), -1);
    // The footer is anchored to the bottom of the printable area, not to the last band drawn.
    draw(pageFooter, area.bottom() - height(pageFooter), -1);
}

bool BandedReport::print(QPrinter& printer, int fromPage, int toPage, const std::function<bool(int, int)>& progress,
                         QString* error) const {
    const int pages = pageCount();
    // A `from` below 1 starts at page 1; a `to` of 0 or less means the last page, and a larger one
    // is cut to the page count. Example: with 10 pages, 3 and 50 print 3..10, while 12 and 0 fail
    // because 12 > 10.
    const int from = std::max(fromPage, 1);
    const int to = toPage <= 0 ? pages : std::min(toPage, pages);
    if (from > to) {
        fail(error,
             QStringLiteral("Няма страници от %1 до %2: отчетът е от %3 стр.").arg(fromPage).arg(toPage).arg(pages));
        return false;
    }
    applyLayout(printer, pageLayout);
    QPainter painter;
    if (!painter.begin(&printer)) {
        fail(error, startError(printer));
        return false;
    }
    const int total = to - from + 1;
    for (int page = from; page <= to; ++page) {
        // Only between pages: begin() already opened the first one.
        if (page > from && !printer.newPage()) {
            painter.end();
            fail(error, QStringLiteral("Печатът спря на страница %1.").arg(page));
            return false;
        }
        paintPage(painter, page - 1);
        // The progress counts pages done in this run, not page numbers.
        if (progress && !progress(page - from + 1, total)) {
            // The job is discarded; the painter may already be inactive after abort, hence the
            // check.
            printer.abort();
            if (painter.isActive())
                painter.end();
            fail(error, QStringLiteral("Печатът е прекъснат след страница %1.").arg(page));
            return false;
        }
    }
    // Either a failed end() or an error state left on the printer is reported as the job not
    // finishing.
    if (!painter.end() || printer.printerState() == QPrinter::Error) {
        fail(error, endError(printer));
        return false;
    }
    return true;
}

bool BandedReport::printToPdf(const QString& path, QString* error) const { return printToPdf(path, error, {}); }

bool BandedReport::printToPdf(const QString& path, QString* error, const std::function<bool(int, int)>& progress,
                              const QString& title) const {
    const QFileInfo target(path);
    // The temporary file sits in the target's directory, hidden by a leading dot, so the later
    // rename stays on one file system; QTemporaryFile fills in XXXXXX with a unique suffix.
    QTemporaryFile temp(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
    if (!temp.open()) {
        fail(error, QStringLiteral("Файлът „%1“ не може да бъде записан: %2").arg(path, fileWriteReason(path)));
        return false;
    }
    // Closed so the printer can write it by name; QTemporaryFile still removes it on any early
    // return, leaving the target untouched.
    temp.close();
    {
        // The printer lives only in this block, so it releases the file before permissions are set
        // and the file is renamed.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(temp.fileName());
        printer.setDocName(title.isEmpty() ? target.completeBaseName() : title);
        printer.setCreator(QStringLiteral("Pelvor"));
        if (!print(printer, 0, 0, progress, error))
            return false;
    }
    // Done before the rename, so the target never appears with the temporary file's permissions.
    setSavedPermissions(temp.fileName(), path);
    // rename() replaces the old file in one step.
    if (std::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(path).constData()) != 0) {
        fail(error, QStringLiteral("Файлът „%1“ не може да бъде записан: %2")
                        .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    // After the rename the temporary name is gone; auto-removal is turned off so the destructor
    // does not try to remove it.
    temp.setAutoRemove(false);
    return true;
}

} // namespace pelvor
