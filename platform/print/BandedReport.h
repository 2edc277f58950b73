#pragma once
// The banded report engine that the printed lists and certificates are built
// on: a page header, a column header, one detail band per record, a summary
// and a page footer, laid out on pages from their heights alone and drawn
// page by page on a printer, a PDF file or a preview image.
#include <QFont>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QRectF>
#include <QString>

#include <functional>

class QPaintDevice;
class QPainter;
class QPrinter;

namespace pelvor {

// What a band's drawing function gets. Coordinates are device pixels; `unit`
// is device pixels per point (1/72 inch), so a band draws at
// rect.left() + x * unit. Fonts come from reportFont().
struct BandContext {
    QPainter& painter;
    QRectF rect; // the band's area on the page, in device pixels (full printable width)
    double unit; // device pixels per point
    int page;    // 1-based page number
    int pageCount;
    int record; // 0-based record of a detail band; -1 elsewhere
    int recordCount;
};

// A font of `points` size for drawing on `device`, its size resolved against
// the device's resolution and unhinted, so that a line measures the same on
// the preview at any zoom as on paper. A family that is not installed falls
// back through fontconfig to a metric-compatible one ("Arial" to Liberation
// Sans).
QFont reportFont(const QString& family, double points, QPaintDevice* device, bool bold = false);

class BandedReport {
public:
    using Draw = std::function<void(BandContext&)>;
    struct Band {
        double height = 0; // points; a band of height 0 is absent
        Draw draw;
    };
    QPageLayout pageLayout{QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                           QPageLayout::Millimeter};
    Band pageHeader, columnHeader, detail, summary, pageFooter;
    int recordCount = 0;

    // Pages, reckoned from the band heights alone without drawing anything:
    // every page has the page header and the column header at the top of the
    // printable area and the page footer at its bottom, and as many detail
    // bands as fit between them (at least one, should a band be taller than
    // that space). The summary follows the last detail band, or goes to a
    // page of its own (with the headers and the footer) when it does not fit
    // there. A report without records is one page with the headers, the
    // summary and the footer. Constant time whatever the number of records.
    int pageCount() const;
    // The records on a page (0-based): [first, last); and whether the summary
    // is on it.
    struct PageContent {
        int first = 0, last = 0;
        bool summary = false;
    };
    PageContent pageContent(int page) const;
    // The paper's size and the printable area's, in points.
    QSizeF paperSize() const;
    QSizeF printableSize() const;
    // The detail bands that fit on a page.
    int recordsPerPage() const;

    // Draws one page (0-based) with `painter` active on a device whose page is
    // pageLayout's full page: the paper at the device's resolution, the
    // printable area starting at the margins. A QPrinter is used in full-page
    // mode, so that (0,0) is the paper's corner.
    void paintPage(QPainter& painter, int page) const;

    // Prints pages from..to (1-based, inclusive; 0 and 0 for all, a `to` of 0
    // up to the last) page by page, after applying the page layout to the
    // printer. `progress(done, total)` is called after each page when given;
    // false from it stops the run. False, with `error` set, when the printer
    // could not start or finish or the run was stopped.
    bool print(QPrinter& printer, int fromPage = 0, int toPage = 0, const std::function<bool(int, int)>& progress = {},
               QString* error = nullptr) const;
    // Prints every page to a PDF file at high resolution. The file is written
    // beside under another name and takes its place only when complete, so a
    // failed or stopped run leaves what was there before. False on failure.
    bool printToPdf(const QString& path, QString* error = nullptr) const;
    bool printToPdf(const QString& path, QString* error, const std::function<bool(int, int)>& progress,
                    const QString& title = QString()) const;
};

} // namespace pelvor
