/*
 * Shows a BandedReport one page at a time in a dialog and prints it to a printer or a PDF file.
 * The page widget asks the dialog for pageImage(), which renders the current page at the zoom's
 * DPI times the screen's pixel ratio and keeps it until the page, DPI or ratio changes. showPage
 * and applyZoom only change state and ask for a repaint. dpiForZoom maps the zoom choice to a DPI,
 * and viewport resizes redo fitting zooms. Printing runs synchronously through runPrint, which
 * marks the window busy so that shortcuts, controls and closing are refused while it pumps paint
 * events for progress.
 */
#include "ReportPreview.h"
#include "ui_ReportPreview.h"

#include "platform/Messages.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QStandardPaths>
#include <QStyle>

#include <algorithm>
#include <array>
#include <cmath>

namespace pelvor {
namespace {

// The grey around the page and the page's shadow, in screen pixels.
constexpr int kPad = 12;
constexpr int kShadow = 4;
// The zoom list: two fitting choices, then these percents of the paper's size.
constexpr int kFitPage = 0;
constexpr int kFitWidth = 1;
constexpr std::array<int, 5> kPercents{50, 75, 100, 150, 200};
// Bounds on the zoom DPI; at 600 dpi an A4 page is about 4961 x 7016 pixels before the screen's
// pixel ratio.
constexpr int kMinDpi = 8;
constexpr int kMaxDpi = 600;

// The page view's page: the shown page's image on the grey with a shadow and
// a border, drawn when it comes into view.
class PageWidget : public QWidget {
public:
    PageWidget(const TReportPreview* preview, QWidget* parent) : QWidget(parent), preview_(preview) {}

protected:
    void paintEvent(QPaintEvent*) override {
        const QImage& image = preview_->pageImage();
        // deviceIndependentSize divides by the image's pixel ratio, so a high-DPI image takes the
        // same widget space as at ratio 1.
        const QRect page(QPoint(kPad, kPad), image.deviceIndependentSize().toSize());
        QPainter p(this);
        // The shadow is drawn first, offset, so the image covers all of it but a kShadow-wide
        // strip to the right and below.
        p.fillRect(page.translated(kShadow, kShadow), QColor(40, 40, 40));
        p.drawImage(page.topLeft(), image);
        p.setPen(QColor(0, 0, 0));
        // Widened by one pixel to the top and left, so the stroked border falls just outside the
        // image on every side.
        p.drawRect(page.adjusted(-1, -1, 0, 0));
    }

private:
    const TReportPreview* preview_;
};

QString showPdfDialog(QWidget* parent, const QString& title) {
    QFileDialog dialog(parent, QStringLiteral("Запис като PDF файл"),
                       QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("PDF файл (*.pdf)"));
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    // The caption as the name offered, without what a file name cannot hold.
    QString name = title;
    // Each run of characters not allowed in file names becomes one space; a title of only such
    // characters or blanks offers no name.
    name.replace(QRegularExpression(QStringLiteral(R"([/\\:*?"<>|]+)")), QStringLiteral(" "));
    if (!name.trimmed().isEmpty())
        dialog.selectFile(name.trimmed() + QStringLiteral(".pdf"));
    // An empty result means the user cancelled.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

} // namespace

TReportPreview::TReportPreview(const BandedReport& report, QWidget* parent)
    : QDialog(parent), ui(new Ui::TReportPreview), report_(report) {
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setWindowFlag(Qt::WindowMinimizeButtonHint, true);

    // Taken once, so later changes to the report do not reach the spin box range or the
    // navigation.
    pageCount_ = report_.pageCount();
    ui->PageNo_SE->setRange(1, pageCount_);
    ui->PageCount_L->setText(QStringLiteral("от %1").arg(pageCount_));
    // Set before the signals are connected, so no zoom change fires yet; applyZoom runs at the
    // end.
    ui->Zoom_CB->setCurrentIndex(kFitPage);

    ui->PageView->setBackgroundRole(QPalette::Dark);
    pageWidget_ = new PageWidget(this, ui->PageView);
    ui->PageView->setWidget(pageWidget_);
    // The viewport's resizes are watched so that the fitting zooms follow the window's size.
    ui->PageView->viewport()->installEventFilter(this);
    ui->PageView->setFocus();

    connect(ui->FirstPage_B, &QToolButton::clicked, this, &TReportPreview::FirstPage_BClick);
    connect(ui->PrevPage_B, &QToolButton::clicked, this, &TReportPreview::PrevPage_BClick);
    connect(ui->NextPage_B, &QToolButton::clicked, this, &TReportPreview::NextPage_BClick);
    connect(ui->LastPage_B, &QToolButton::clicked, this, &TReportPreview::LastPage_BClick);
    connect(ui->PageNo_SE, &QSpinBox::valueChanged, this, &TReportPreview::showPage);
    connect(ui->ZoomIn_B, &QToolButton::clicked, this, &TReportPreview::ZoomIn_BClick);
    connect(ui->ZoomOut_B, &QToolButton::clicked, this, &TReportPreview::ZoomOut_BClick);
    connect(ui->Zoom_CB, &QComboBox::currentIndexChanged, this, &TReportPreview::Zoom_CBChange);
    connect(ui->Print_B, &QPushButton::clicked, this, &TReportPreview::Print_BClick);
    connect(ui->Pdf_B, &QPushButton::clicked, this, &TReportPreview::Pdf_BClick);
    connect(ui->Close_B, &QPushButton::clicked, this, &TReportPreview::close);

    // Shortcuts are checked against busy_ because setBusy disables only the controls, not the
    // dialog the shortcuts belong to.
    const auto key = [this](const QKeySequence& keys, void (TReportPreview::*handler)()) {
        connect(new QShortcut(keys, this), &QShortcut::activated, this, [this, handler] {
            if (!busy_)
                (this->*handler)();
        });
    };
    key(QKeySequence(Qt::Key_PageUp), &TReportPreview::PrevPage_BClick);
    key(QKeySequence(Qt::Key_PageDown), &TReportPreview::NextPage_BClick);
    key(QKeySequence(Qt::Key_Home), &TReportPreview::FirstPage_BClick);
    key(QKeySequence(Qt::Key_End), &TReportPreview::LastPage_BClick);
    key(QKeySequence::Print, &TReportPreview::Print_BClick);

    choosePrinter = [this](QPrinter& printer) {
        QPrintDialog dialog(&printer, this);
        dialog.setWindowTitle(QStringLiteral("Печат"));
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
        dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, true);
        // The page range the user may enter is bounded to the report's pages.
        dialog.setMinMax(1, pageCount_);
        return dialog.exec() == QDialog::Accepted;
    };
    choosePdfFile = [this] { return showPdfDialog(this, windowTitle()); };

    // Sized for a 1366x768 screen, and never beyond the screen it opens on.
    QSize size(1200, 720);
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
        const QRect room = screen->availableGeometry();
        // Kept 16 x 48 pixels within the free screen area, but not below the minimum size hint
        // unless the screen is smaller still. Example: 1366 x 728 free gives a bound of 1350 x
        // 680, so the window is 1200 x 680.
        size = size.boundedTo(room.size() - QSize(16, 48)).expandedTo(minimumSizeHint().boundedTo(room.size()));
        resize(size);
        move(room.center() - QPoint(size.width() / 2, size.height() / 2));
    } else {
        resize(size);
    }
    // Sets page and DPI only; the image is rendered on the first paint.
    showPage(1);
    applyZoom();
}

TReportPreview::~TReportPreview() { delete ui; }

void TReportPreview::showPage(int page) {
    page_ = std::clamp(page, 1, pageCount_);
    {
        // Blocked so the spin box's valueChanged does not call showPage again.
        const QSignalBlocker block(ui->PageNo_SE);
        ui->PageNo_SE->setValue(page_);
    }
    ui->FirstPage_B->setEnabled(page_ > 1);
    ui->PrevPage_B->setEnabled(page_ > 1);
    ui->NextPage_B->setEnabled(page_ < pageCount_);
    ui->LastPage_B->setEnabled(page_ < pageCount_);
    // Each page is shown from its top; update() only schedules the repaint that renders the page
    // through pageImage.
    ui->PageView->verticalScrollBar()->setValue(0);
    pageWidget_->update();
}

const QImage& TReportPreview::pageImage() const {
    const qreal ratio = devicePixelRatioF();
    // The ratio is part of the key because it follows the screen, so moving the window to another
    // screen redraws the page.
    if (imagePage_ != page_ || imageDpi_ != dpi_ || imageRatio_ != ratio) {
        // Freed first so that two full-size images are never held at once.
        image_ = QImage(); // the old page goes before the new one is drawn
        // Rendered at dpi_ * ratio in physical pixels and tagged with the ratio, so its logical
        // size matches dpi_; 100 dpi at ratio 2 renders at 200 dpi.
        image_ = renderPage(page_, dpi_ * ratio);
        image_.setDevicePixelRatio(ratio);
        imagePage_ = page_;
        imageDpi_ = dpi_;
        imageRatio_ = ratio;
    }
    return image_;
}

QImage TReportPreview::renderPage(int page, double dpi) const {
    // A whole number of dots per inch, as a QImage tells its painter.
    const int dots = std::max(1, int(std::lround(dpi)));
    // Example: A4 is 595.28 x 841.89 points, at 96 dots per inch 794 x 1123 pixels after rounding.
    const QSizeF paper = report_.paperSize() / 72.0 * dots;
    QImage image(std::max(1, int(std::lround(paper.width()))), std::max(1, int(std::lround(paper.height()))),
                 QImage::Format_RGB32);
    // paintPage reads the image's logical DPI, which comes from dots per metre: 96 dpi gives 3780,
    // which reads back as 96.
    image.setDotsPerMeterX(int(std::lround(dots / 0.0254)));
    image.setDotsPerMeterY(int(std::lround(dots / 0.0254)));
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    // The preview's pages are 1-based, the report's 0-based; a page out of range leaves the image
    // white.
    report_.paintPage(painter, page - 1);
    return image;
}

int TReportPreview::dpiForZoom() const {
    const int zoom = ui->Zoom_CB->currentIndex();
    const QSizeF inches = report_.paperSize() / 72.0;
    double dpi;
    if (zoom == kFitPage || zoom == kFitWidth) {
        // Room for the page without the grey on both sides and the shadow; maximumViewportSize is
        // the viewport without scroll bars.
        const QSize room = ui->PageView->maximumViewportSize() - QSize(2 * kPad + kShadow, 2 * kPad + kShadow);
        if (zoom == kFitPage) {
            // The smaller of the two ratios, so the whole page fits both ways.
            dpi = std::min(room.width() / inches.width(), room.height() / inches.height());
        } else {
            // Room kept for the vertical scroll bar that a taller page brings.
            const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ui->PageView);
            dpi = (room.width() - bar) / inches.width();
        }
    } else {
        const size_t i = size_t(std::clamp(zoom - 2, 0, int(kPercents.size()) - 1));
        // Percents of the screen's logical DPI, so 100% shows the paper at its nominal size on
        // screen.
        dpi = logicalDpiX() * kPercents[i] / 100.0;
    }
    // Example: fitting A4 (11.69 inches high) into 700 pixels of room gives 59.86, floored to 59
    // dpi.
    return std::clamp(int(std::floor(dpi)), kMinDpi, kMaxDpi);
}

void TReportPreview::applyZoom() {
    dpi_ = dpiForZoom();
    const QSizeF page = report_.paperSize() / 72.0 * dpi_;
    // The same grey, shadow and image size the page widget paints, in logical pixels; the pixel
    // ratio does not enter.
    pageWidget_->setFixedSize(int(std::lround(page.width())) + 2 * kPad + kShadow,
                              int(std::lround(page.height())) + 2 * kPad + kShadow);
    pageWidget_->update();
}

void TReportPreview::Zoom_CBChange() { applyZoom(); }

void TReportPreview::stepZoom(int direction) {
    // From the percent shown, which a fitting choice may put between two.
    const double percent = dpi_ * 100.0 / logicalDpiX();
    int target = -1;
    for (size_t i = 0; i < kPercents.size(); ++i) {
        // The first percent above goes in, the last below goes out; the 1-percent margin keeps the
        // percent just shown, after flooring, from being picked again. Past 200% or below 50%
        // nothing changes.
        if (direction > 0 && kPercents[i] > percent + 1 && target < 0)
            target = int(i);
        if (direction < 0 && kPercents[i] < percent - 1)
            target = int(i);
    }
    if (target >= 0)
        ui->Zoom_CB->setCurrentIndex(target + 2);
}

void TReportPreview::ZoomIn_BClick() { stepZoom(+1); }

void TReportPreview::ZoomOut_BClick() { stepZoom(-1); }

bool TReportPreview::eventFilter(QObject* watched, QEvent* e) {
    // Only the fitting choices depend on the viewport's size; the event still passes on to the
    // base class.
    if (watched == ui->PageView->viewport() && e->type() == QEvent::Resize && ui->Zoom_CB->currentIndex() <= kFitWidth)
        applyZoom();
    return QDialog::eventFilter(watched, e);
}

QPrinter& TReportPreview::printer() {
    // Made once and kept, so the user's choices of printer and pages carry over between runs;
    // print applies the report's layout again anyway.
    if (!printer_) {
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer_->setDocName(windowTitle());
        printer_->setPageOrientation(report_.pageLayout.orientation());
        printer_->setPageSize(report_.pageLayout.pageSize());
    }
    return *printer_;
}

void TReportPreview::setBusy(bool busy) {
    // Direct children other than the status label are disabled; busy_ also stops the shortcuts,
    // closing and reject.
    busy_ = busy;
    // The window repaints while it prints but takes no input.
    for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w != ui->Status_L)
            w->setEnabled(!busy);
}

bool TReportPreview::runPrint(const PrintJob& job, const QString& done) {
    int shown = -1;
    const auto progress = [this, &shown](int page, int total) {
        // A hundred steps at most, however many pages.
        const int step = total > 0 ? int(qint64(page) * 100 / total) : 100;
        if (step != shown) {
            shown = step;
            ui->Status_L->setText(QStringLiteral("Отпечатване: страница %1 от %2").arg(page).arg(total));
            ui->Status_L->repaint();
            // User input is left out, so the window repaints while nothing typed or clicked
            // reaches it mid-run.
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        // The run is never stopped from here.
        return true;
    };
    ui->Status_L->setText(QStringLiteral("Отпечатване..."));
    setBusy(true);
    // Lets the busy state and first status show before the job starts.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QString error;
    bool ok = false;
    try {
        ok = job(progress, &error);
    } catch (...) {
        // Restored before rethrowing, so an exception does not leave the window locked.
        setBusy(false);
        ui->Status_L->clear();
        throw;
    }
    setBusy(false);
    if (!ok) {
        ui->Status_L->clear();
        showError(error);
        return false;
    }
    ui->Status_L->setText(done);
    printed_ = true;
    emit printFinished();
    return true;
}

void TReportPreview::Print_BClick() {
    if (busy_)
        return;
    QPrinter& chosen = printer();
    if (!choosePrinter || !choosePrinter(chosen))
        return;
    // With all pages chosen, both are 0, which print takes as the whole report.
    int from = chosen.fromPage(), to = chosen.toPage();
    if (chosen.printRange() == QPrinter::CurrentPage)
        from = to = page_;
    // The lambda captures locals by reference; that holds because runPrint calls it before
    // returning.
    runPrint([&](const std::function<bool(int, int)>& progress,
                 QString* error) { return report_.print(chosen, from, to, progress, error); },
             QStringLiteral("Отпечатано."));
}

void TReportPreview::Pdf_BClick() {
    if (busy_)
        return;
    QString path = choosePdfFile ? choosePdfFile() : QString();
    if (path.isEmpty())
        return;
    // A name the chooser returns without a suffix still gets .pdf.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".pdf");
    runPrint([&](const std::function<bool(int, int)>& progress,
                 QString* error) { return report_.printToPdf(path, error, progress, windowTitle()); },
             QStringLiteral("Записан файл %1").arg(QDir::toNativeSeparators(path)));
}

void TReportPreview::closeEvent(QCloseEvent* e) {
    // Closing while busy is refused.
    if (busy_) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

void TReportPreview::reject() {
    // Escape reaches reject rather than closeEvent, so it is checked here too.
    if (!busy_)
        QDialog::reject();
}

} // namespace pelvor
