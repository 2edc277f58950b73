// The report preview driven offscreen: the pages it shows and draws, the
// zoom, and printing to PDF files through the printer and file hooks.
#include "platform/print/ReportPreview.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSpinBox>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace pelvor;
using namespace pelvor::test;

namespace {

// Pages of a PDF file by pdfinfo; -1 when it cannot be read.
int pdfPages(const QString& pdf) {
    // The exit status is not checked, so a missing or failing pdfinfo prints no Pages line and the
    // function gives -1.
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    info.waitForFinished(30000);
    const auto m = QRegularExpression(QStringLiteral(R"(Pages:\s+(\d+))")).match(info.readAllStandardOutput());
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
public:
    int paints = 0;
    // Returning false lets the event still reach the widget; the filter only counts.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

// The private slots run in turn as tests, with init before each one and cleanup after it; every
// test builds its own report and preview.
class ReportPreviewTest : public QObject {
    Q_OBJECT

    BandedReport report;
    std::unique_ptr<TReportPreview> preview;
    // Filled by the header band, which runs once for each page drawn, so the list tells which
    // pages were rendered.
    std::vector<int> drawn; // the pages whose header was drawn, in turn
    // Called from the detail band with each record drawn, so a test can look at the window while a
    // print is running.
    std::function<void(int)> onDetail;
    QString folder;

    template <typename T>
    T* child(const char* name) {
        return test::control<T>(*preview, name);
    }
    QString file(const QString& name) const { return folder + QLatin1Char('/') + name; }

    // A4 portrait, 10 mm margins: 785.2 points less a 25-point header hold
    // 30 rows of 25 points on a page.
    void makeReport(int pages) {
        report = BandedReport();
        report.pageHeader = {25, [this](BandContext& c) {
                                 drawn.push_back(c.page);
                                 c.painter.setFont(reportFont(QStringLiteral("Arial"), 12, c.painter.device()));
                                 c.painter.drawText(c.rect, Qt::AlignCenter, QStringLiteral("стр. %1").arg(c.page));
                             }};
        report.detail = {25, [this](BandContext& c) {
                             if (onDetail)
                                 onDetail(c.record);
                             c.painter.setFont(reportFont(QStringLiteral("Arial"), 10, c.painter.device()));
                             c.painter.drawText(c.rect, Qt::AlignLeft, QStringLiteral("Ред %1").arg(c.record + 1));
                         }};
        // There is no column header, footer or summary, and 30 records fill a page, so the record
        // count gives exactly the number of pages asked for.
        report.recordCount = pages * 30;
    }
    // Waits until the window is exposed and then handles the pending events, so the first page has
    // been drawn before the test looks.
    void open(int pages) {
        makeReport(pages);
        QCOMPARE(report.pageCount(), pages);
        preview = std::make_unique<TReportPreview>(report);
        preview->setWindowTitle(QStringLiteral("Класиране"));
        preview->show();
        QVERIFY(QTest::qWaitForWindowExposed(preview.get()));
        QCoreApplication::processEvents();
    }
    void printTo(const QString& pdf, int from = 0, int to = 0) {
        // Replaces the printer dialog. The hook sets PDF output with the given range, and
        // returning true stands for a confirmed dialog; 0, 0 means every page.
        preview->choosePrinter = [pdf, from, to](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            printer.setFromTo(from, to);
            return true;
        };
    }

private slots:
    // Each test function gets a folder, emptied first. The earlier tests' records and hook are
    // cleared, so a hook holding another test's locals cannot fire here.
    void init() {
        folder = testDir() + QStringLiteral("/preview-") + QString::fromLatin1(QTest::currentTestFunction());
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        drawn.clear();
        onDetail = nullptr;
    }
    void cleanup() { preview.reset(); }

    void opensOnTheFirstPageDrawingNoOther() {
        open(2500);
        QCOMPARE(preview->currentPage(), 1);
        QCOMPARE(child<QSpinBox>("PageNo_SE")->value(), 1);
        QCOMPARE(child<QSpinBox>("PageNo_SE")->maximum(), 2500);
        QCOMPARE(child<QLabel>("PageCount_L")->text(), QStringLiteral("от 2500"));
        QCOMPARE(child<QComboBox>("Zoom_CB")->currentText(), QStringLiteral("Цяла страница"));
        // Of the 2500 pages, only page 1 is drawn on opening.
        QCOMPARE(drawn, std::vector<int>{1});
        QVERIFY(!preview->printed());
    }

    void opensWithinTheScreen() {
        open(1);
        const QRect room = preview->screen()->availableGeometry();
        QVERIFY2(room.contains(preview->frameGeometry()), qPrintable(QStringLiteral("%1x%2 on %3x%4")
                                                                         .arg(preview->frameGeometry().width())
                                                                         .arg(preview->frameGeometry().height())
                                                                         .arg(room.width())
                                                                         .arg(room.height())));
    }

    // Each step is paired with the page it should reach. Stepping back from page 1, or on from the
    // last page, stays put.
    void movesBetweenPages_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QList<int>>("pages");
        QTest::newRow("buttons") << QStringList{"NextPage_B", "NextPage_B",  "LastPage_B",
                                                "PrevPage_B", "FirstPage_B", "PrevPage_B"}
                                 << QList<int>{2, 3, 10, 9, 1, 1};
        QTest::newRow("keys") << QStringList{"PgDn", "End", "PgDn", "PgUp", "Home", "PgUp"}
                              << QList<int>{2, 10, 10, 9, 1, 1};
        QTest::newRow("spin box") << QStringList{"spin 7", "NextPage_B", "spin 10"} << QList<int>{7, 8, 10};
    }
    void movesBetweenPages() {
        QFETCH(QStringList, steps);
        QFETCH(QList<int>, pages);
        open(10);
        // Key clicks go to the focused widget, so the window must be active first.
        preview->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(preview.get()));
        const std::map<QString, Qt::Key> keys{
            {"PgDn", Qt::Key_PageDown}, {"PgUp", Qt::Key_PageUp}, {"Home", Qt::Key_Home}, {"End", Qt::Key_End}};
        auto* spin = child<QSpinBox>("PageNo_SE");
        for (qsizetype i = 0; i < steps.size(); ++i) {
            const QString& step = steps[i];
            const int before = preview->currentPage();
            drawn.clear();
            if (keys.count(step)) {
                QTest::keyClick(child<QScrollArea>("PageView"), keys.at(step));
            } else if (step.startsWith(QLatin1String("spin "))) {
                // Selecting everything makes the typed digits replace the value shown; Enter
                // commits it.
                spin->setFocus();
                spin->selectAll();
                QTest::keyClicks(spin, step.mid(5));
                QTest::keyClick(spin, Qt::Key_Enter);
            } else {
                QTest::mouseClick(child<QToolButton>(step.toLatin1().constData()), Qt::LeftButton);
            }
            QCOMPARE(preview->currentPage(), pages[i]);
            QCOMPARE(spin->value(), pages[i]);
            // The new page is drawn once, whether shown already or asked for.
            preview->pageImage();
            QCOMPARE(drawn, pages[i] == before ? std::vector<int>{} : std::vector<int>{pages[i]});
        }
    }

    void zoomSetsTheImageSize() {
        open(3);
        auto* zoom = child<QComboBox>("Zoom_CB");
        // Picks a zoom by its text and returns the page image's size in device-independent pixels,
        // so a high-density screen does not scale the numbers.
        const auto choose = [&](const QString& text) {
            zoom->setCurrentIndex(zoom->findText(text));
            return preview->pageImage().deviceIndependentSize().toSize();
        };
        const QSize atHundred = choose(QStringLiteral("100%"));
        // A4 at the screen's resolution: 210 mm x 297 mm.
        const int dpi = preview->logicalDpiX();
        QVERIFY(qAbs(atHundred.width() - qRound(210 / 25.4 * dpi)) <= 1);
        QVERIFY(qAbs(atHundred.height() - qRound(297 / 25.4 * dpi)) <= 1);
        QVERIFY(qAbs(choose(QStringLiteral("50%")).width() * 2 - atHundred.width()) <= 2);
        QVERIFY(qAbs(choose(QStringLiteral("200%")).width() - atHundred.width() * 2) <= 2);

        const QSize room = child<QScrollArea>("PageView")->viewport()->size();
        const QSize whole = choose(QStringLiteral("Цяла страница"));
        // Each fit fills more than three quarters of the viewport along its side and never exceeds
        // it.
        QVERIFY(whole.height() <= room.height() && whole.height() > room.height() * 3 / 4);
        const QSize width = choose(QStringLiteral("По ширина"));
        QVERIFY(width.width() <= room.width() && width.width() > room.width() * 3 / 4);
        QVERIFY(width.width() > whole.width());

        // The buttons step through the percents, from whatever the fit gave.
        choose(QStringLiteral("100%"));
        // From 100% the button steps up to 150%, and two steps down go through 100% to 75%.
        QTest::mouseClick(child<QToolButton>("ZoomIn_B"), Qt::LeftButton);
        QCOMPARE(zoom->currentText(), QStringLiteral("150%"));
        QTest::mouseClick(child<QToolButton>("ZoomOut_B"), Qt::LeftButton);
        QTest::mouseClick(child<QToolButton>("ZoomOut_B"), Qt::LeftButton);
        QCOMPARE(zoom->currentText(), QStringLiteral("75%"));
        choose(QStringLiteral("По ширина"));
        // The fitted zoom is taken as a percent of the screen's dpi; zooming in must land on a
        // listed percent above it, whatever value the fit gave.
        const int percent = preview->zoomDpi() * 100 / dpi;
        QTest::mouseClick(child<QToolButton>("ZoomIn_B"), Qt::LeftButton);
        QVERIFY(zoom->currentText().remove(QLatin1Char('%')).toInt() > percent);
    }

    // A name without .pdf gets the suffix. An empty name stands for a cancelled file dialog, for
    // which the hook returns a null string.
    void pdfButtonWritesTheFileOrNothingWhenCancelled_data() {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        QTest::newRow("named") << "класиране.pdf"
                               << "класиране.pdf";
        QTest::newRow("without the suffix") << "класиране"
                                            << "класиране.pdf";
        QTest::newRow("cancelled") << ""
                                   << "";
    }
    void pdfButtonWritesTheFileOrNothingWhenCancelled() {
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        open(3);
        QSignalSpy finished(preview.get(), &TReportPreview::printFinished);
        preview->choosePdfFile = [&] { return chosen.isEmpty() ? QString() : file(chosen); };
        QTest::mouseClick(child<QPushButton>("Pdf_B"), Qt::LeftButton);
        QCOMPARE(preview->printed(), !written.isEmpty());
        QCOMPARE(finished.count(), written.isEmpty() ? 0 : 1);
        // Only the written file may be there, hidden files included, so no temporary file is left;
        // a cancel leaves the folder empty.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden),
                 written.isEmpty() ? QStringList() : QStringList{written});
        if (!written.isEmpty())
            QCOMPARE(pdfPages(file(written)), 3);
    }

    void printButtonPrintsTheChosenPages_data() {
        QTest::addColumn<bool>("chosen");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("pages");
        QTest::newRow("all") << true << 0 << 0 << 4;
        QTest::newRow("a range") << true << 2 << 3 << 2;
        QTest::newRow("cancelled") << false << 0 << 0 << 0;
    }
    void printButtonPrintsTheChosenPages() {
        QFETCH(bool, chosen);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, pages);
        open(4);
        QSignalSpy finished(preview.get(), &TReportPreview::printFinished);
        const QString pdf = file(QStringLiteral("printer.pdf"));
        printTo(pdf, from, to);
        if (!chosen)
            preview->choosePrinter = [](QPrinter&) { return false; };
        QTest::mouseClick(child<QPushButton>("Print_B"), Qt::LeftButton);
        QCOMPARE(preview->printed(), chosen);
        QCOMPARE(finished.count(), chosen ? 1 : 0);
        QCOMPARE(QFileInfo::exists(pdf), chosen);
        if (chosen)
            QCOMPARE(pdfPages(pdf), pages);
    }

    // 300 pages of 30 records each. The detail hook samples every 900th record, records 0 to 8100,
    // which is one per 30 pages and ten samples in all.
    void printingRepaintsItsProgressWithTheWindowInert() {
        open(300);
        PaintCounter counter;
        auto* status = child<QLabel>("Status_L");
        status->installEventFilter(&counter);
        QStringList seen;
        onDetail = [&](int record) {
            if (record % 900 == 0) { // every 30th page
                seen << status->text();
                QVERIFY(!child<QPushButton>("Close_B")->isEnabled());
                QVERIFY(!child<QSpinBox>("PageNo_SE")->isEnabled());
            }
        };
        printTo(file(QStringLiteral("long.pdf")));
        // Ctrl+P prints through the same printer hook as the button.
        QTest::keyClick(preview.get(), Qt::Key_P, Qt::ControlModifier);
        QVERIFY(preview->printed());
        // The status label is repainted during the run, at least 10 times but no more than 110
        // times for 300 pages.
        QVERIFY2(counter.paints >= 10 && counter.paints <= 110, qPrintable(QString::number(counter.paints)));
        QCOMPARE(seen.size(), 10);
        // seen[5] is record 4500, on page 151, so its status shows a page number in the hundreds.
        QVERIFY2(QRegularExpression(QStringLiteral("^Отпечатване: страница 1\\d\\d от 300$")).match(seen[5]).hasMatch(),
                 qPrintable(seen[5]));
        // The controls come back once printing ends.
        QVERIFY(child<QPushButton>("Close_B")->isEnabled());
        QCOMPARE(pdfPages(file(QStringLiteral("long.pdf"))), 300);
    }

    void aFailedPrintIsToldAndCountsForNothing() {
        // Its shown list holds the messages shown while the test runs.
        MessageScript script;
        open(2);
        QSignalSpy finished(preview.get(), &TReportPreview::printFinished);
        // The folder does not exist, so the printer cannot write the file.
        const QString pdf = file(QStringLiteral("нема/отчет.pdf"));
        printTo(pdf);
        QTest::mouseClick(child<QPushButton>("Print_B"), Qt::LeftButton);
        QVERIFY(!preview->printed());
        QCOMPARE(finished.count(), 0);
        QCOMPARE(script->shown.size(), size_t(1));
        QCOMPARE(script->shown[0].icon, MsgIcon::Error);
        QVERIFY2(script->shown[0].text.contains(pdf), qPrintable(script->shown[0].text));
        // A failed print leaves the Print button usable for another try.
        QVERIFY(child<QPushButton>("Print_B")->isEnabled());
    }
};

QTEST_MAIN(ReportPreviewTest)
#include "ReportPreviewTest.moc"
