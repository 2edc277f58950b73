// The printed ranking over the card list of the generated 100,000-family
// register, printed to a PDF file for 10,000 and for 100,000 families, each
// run in a process of its own: seconds, growth of the peak resident size,
// file size and pages, and how the time grows with the families; then the
// preview window opened on the larger list up to its first page drawn.
//
//   bench_print [folder]   (default: a temporary folder in the current one)
#include "bench/BenchMeasure.h"
#include "bench/BenchRegister.h"
#include "data/CardListModel.h"
#include "data/DataModule.h"
#include "platform/print/BandedReport.h"
#include "platform/print/ReportPreview.h"
#include "ranking/PrintForm.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

using namespace pelvor;
using namespace pelvor::bench;

namespace {

// The list of the first `families` registration numbers in the ranking's
// order, fetched whole with its member counts before any measured run.
void openList(CardListModel& list, TDataModule1& dm, int families) {
    list.query().filterLine = CardListQuery::kHoldersFilter + QStringLiteral("and C.REG_NUM <= %1").arg(families);
    list.query().orderLine = QStringLiteral("order by GRUPA,POINTS DESC,REGDATE");
    list.open(dm.Transaction());
    list.field(0, QStringLiteral("N"));
}

BandedReport ranking(const CardListModel& list) {
    TPrintForm form;
    form.setSixthColumn(QStringLiteral("Точки"), QStringLiteral("POINTS"));
    return form.report(list);
}

struct Run {
    double wall = 0, cpu = 0;
    double peakGrowthMb = 0, fileMb = 0;
    int pages = 0;
    bool ok = false;
};

Run printHere(const CardListModel& list, const QString& file) {
    const BandedReport report = ranking(list);
    QFile::remove(file);
    resetPeak();
    const long before = statusKb("VmRSS:");
    const Stopwatch watch;
    QString error;
    const bool ok = report.printToPdf(file, &error);
    Run run{watch.wall(),       watch.cpu(), (statusKb("VmHWM:") - before) / 1024.0, QFileInfo(file).size() / 1048576.0,
            report.pageCount(), ok};
    if (!ok)
        std::fprintf(stderr, "printing %d families failed: %s\n", list.rowCount(), qPrintable(error));
    return run;
}

struct PreviewRun {
    double construct = 0, firstPage = 0;
    int pages = 0;
};

PreviewRun previewHere(const CardListModel& list) {
    const BandedReport report = ranking(list);
    const Stopwatch watch;
    TReportPreview preview(report);
    preview.setWindowTitle(QStringLiteral("Класиране"));
    const double construct = watch.wall();
    preview.show();
    QApplication::processEvents();
    preview.pageImage();
    return {construct, watch.wall(), preview.pageCount()};
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir scratch(QDir::currentPath() + QStringLiteral("/print-bench-XXXXXX"));
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : scratch.path();
    QDir().mkpath(dir);
    TDataModule1 dm;
    dm.connect(benchRegister(100000));
    CardListModel lists[2];
    openList(lists[0], dm, 10000);
    openList(lists[1], dm, 100000);

    std::printf("The printed ranking (A4 landscape, ten columns, the address wrapped onto two lines)\n"
                "over the card list, printed to PDF at high resolution, each run in a process of its own\n\n");
    std::printf("%9s %7s %9s %9s %14s %9s\n", "families", "pages", "wall s", "cpu s", "peak +MB", "file MB");
    Run runs[2];
    for (int i = 0; i < 2; ++i) {
        const QString file = dir + QStringLiteral("/ranking-%1.pdf").arg(lists[i].rowCount());
        std::fflush(stdout);
        runs[i] = inChild<Run>([&] { return printHere(lists[i], file); });
        std::printf("%9d %7d %9.2f %9.2f %14.1f %9.1f%s\n", lists[i].rowCount(), runs[i].pages, runs[i].wall, runs[i].cpu,
                    runs[i].peakGrowthMb, runs[i].fileMb, runs[i].ok ? "" : "  FAILED");
    }
    const double ratio = runs[1].cpu / runs[0].cpu;
    std::printf("\n100k / 10k: cpu %.2f, wall %.2f (target <= 12)  %s\n", ratio, runs[1].wall / runs[0].wall,
                ratio <= 12 ? "ok" : "OVER");

    std::fflush(stdout);
    const PreviewRun preview = inChild<PreviewRun>([&] { return previewHere(lists[1]); });
    std::printf("preview of %d pages: constructed in %.3f s, first page shown in %.3f s (target <= 1.5)  %s\n",
                preview.pages, preview.construct, preview.firstPage, preview.firstPage <= 1.5 ? "ok" : "OVER");
    return 0;
}
