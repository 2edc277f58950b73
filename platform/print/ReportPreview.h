#pragma once
// The preview window of a banded report: one page at a time at a chosen
// zoom, drawn only when it is shown, and printing to a printer or a PDF file.
// A report of thousands of pages opens at once, as no page but the shown one
// is ever drawn.
#include "platform/print/BandedReport.h"

#include <QDialog>
#include <QImage>

#include <functional>
#include <memory>

class QPrinter;

namespace Ui {
class TReportPreview;
}

namespace pelvor {

class TReportPreview : public QDialog {
    Q_OBJECT
public:
    // The report is drawn from as long as the window lives.
    explicit TReportPreview(const BandedReport& report, QWidget* parent = nullptr);
    ~TReportPreview() override;

    // Chooses the printer and the pages to print on the window's printer;
    // false cancels. The default shows the print dialog; tests replace it.
    std::function<bool(QPrinter&)> choosePrinter;
    // Chooses the PDF file to write; an empty name cancels. The default shows
    // the save-file dialog, which asks before overwriting a file.
    std::function<QString()> choosePdfFile;

    // True once a print run to a printer or a PDF file has finished.
    bool printed() const { return printed_; }

    // Shows a page (1-based; clamped to the report's pages).
    void showPage(int page);
    int currentPage() const { return page_; }
    int pageCount() const { return pageCount_; }

    // The resolution the shown page is drawn at, in dots per inch.
    int zoomDpi() const { return dpi_; }
    // The shown page at the zoom's resolution, drawn when first asked for;
    // only the last one drawn is kept.
    const QImage& pageImage() const;
    // A page (1-based) drawn on white at a resolution.
    QImage renderPage(int page, double dpi) const;

    // Handlers, named after their controls.
    void FirstPage_BClick() { showPage(1); }
    void PrevPage_BClick() { showPage(page_ - 1); }
    void NextPage_BClick() { showPage(page_ + 1); }
    void LastPage_BClick() { showPage(pageCount_); }
    void ZoomIn_BClick();
    void ZoomOut_BClick();
    void Zoom_CBChange();
    void Print_BClick();
    void Pdf_BClick();

signals:
    // A print run to a printer or a PDF file has finished.
    void printFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    using PrintJob = std::function<bool(const std::function<bool(int, int)>& progress, QString* error)>;
    bool runPrint(const PrintJob& job, const QString& done);
    void setBusy(bool busy);
    void applyZoom();
    int dpiForZoom() const;
    void stepZoom(int direction);
    QPrinter& printer();

    Ui::TReportPreview* ui;
    const BandedReport& report_;
    QWidget* pageWidget_ = nullptr;
    std::unique_ptr<QPrinter> printer_; // made at the first print, then kept with its choices
    int pageCount_ = 1;
    int page_ = 1;
    int dpi_ = 72;
    bool printed_ = false;
    bool busy_ = false;
    mutable QImage image_;
    mutable int imagePage_ = 0;
    mutable int imageDpi_ = 0;
    mutable qreal imageRatio_ = 0;
};

} // namespace pelvor
