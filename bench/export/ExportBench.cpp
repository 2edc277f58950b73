// Exports 10,000 and 100,000 rows of the card list's 17 shown columns to a
// text file, a Word document and an Excel workbook, and prints the time and
// the peak memory of each run side by side. The text export is also compared
// with writing the same bytes in one buffered write.
//
//   bench_export [folder]   (default: a temporary folder in the current one)
//
// The rows are the card list of the generated 100,000-family demo register.
#include "bench/BenchMeasure.h"
#include "bench/BenchRegister.h"
#include "data/CardListModel.h"
#include "data/DataModule.h"
#include "export/ModelRecordSource.h"
#include "export/ReportWriters.h"
#include "export/SaveRepForm.h"
#include "platform/Opener.h"

#include <QApplication>
#include <QHeaderView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QTableView>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>


using namespace pelvor;
using namespace pelvor::bench;

namespace {

// The shown columns of the main window's card list over the generated demo
// register; opened once, before any measured run.
CardListModel* g_list = nullptr;

std::vector<int> shownColumns() {
    std::vector<int> out;
    for (size_t c = 0; c < CardListModel::columns().size(); ++c)
        if (CardListModel::columns()[c].shown)
            out.push_back(int(c));
    return out;
}

std::vector<ExportColumn> cardListColumns() {
    std::vector<ExportColumn> columns;
    for (int c : shownColumns()) {
        const QString title = QString::fromUtf8(CardListModel::columns()[size_t(c)].title);
        columns.push_back({title, false});
    }
    return columns;
}

struct Times {
    double wall = 1e9, cpu = 1e9;
    void keepBest(const Times& t) {
        wall = std::min(wall, t.wall);
        cpu = std::min(cpu, t.cpu);
    }
};

struct Run {
    Times time;
    double peakGrowthMb = 0;
    double fileMb = 0;
};

Run measureHere(ExportResult (*writer)(const ExportJob&), qint64 rows, const QString& file) {
    ModelRecordSource source(*g_list, shownColumns(), int(rows));
    ExportJob job;
    job.fileName = file;
    job.columns = cardListColumns();
    job.records = &source;
    job.title = {QStringLiteral("Списък на картотеката - 01.02.2024")};
    job.footer = QStringLiteral("Изготвил:");
    job.progress = [](qint64, qint64) { return true; };
    QFile::remove(file);
    resetPeak();
    const long before = statusKb("VmRSS:");
    const Stopwatch watch;
    const ExportResult result = writer(job);
    const Times time{watch.wall(), watch.cpu()};
    const long peak = statusKb("VmHWM:");
    if (result.status != ExportStatus::Written)
        std::fprintf(stderr, "export to %s failed: %s\n", qPrintable(file), qPrintable(result.message));
    return {time, (peak - before) / 1024.0, QFileInfo(file).size() / 1048576.0};
}

// Each run in a child process of its own, so that the heap one run leaves
// behind does not hide the peak of the next.
Run measure(ExportResult (*writer)(const ExportJob&), qint64 rows, const QString& file) {
    return inChild<Run>([&] { return measureHere(writer, rows, file); });
}

// The same bytes as the text export, written anew with one buffered write.
Times oneWrite(const QByteArray& bytes, const QString& file) {
    QFile::remove(file);
    const Stopwatch watch;
    std::FILE* f = std::fopen(QFile::encodeName(file).constData(), "wb");
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), f);
    std::fclose(f);
    return {watch.wall(), watch.cpu()};
}

// The record walk over the card list rows, without writing anything.
Times readRows(qint64 rows) {
    ModelRecordSource source(*g_list, shownColumns(), int(rows));
    const ExportProgress progress = [](qint64, qint64) { return true; };
    qsizetype chars = 0;
    const Stopwatch watch;
    RecordWalk walk(&source, progress, 17);
    while (walk.next())
        for (const QString& v : walk.values())
            chars += v.size();
    const Times time{watch.wall(), watch.cpu()};
    if (chars == 0)
        std::fprintf(stderr, "no rows\n");
    return time;
}

// One export of the whole list through the export dialog over a grid like
// the main window's, every column ticked; the gauge's repaints counted.
struct DialogRun {
    Run run;
    int gaugeSteps = 0;
};

DialogRun measureDialogHere(const char* kind, const QString& file) {
    QTableView grid;
    grid.setModel(g_list);
    for (size_t c = 0; c < CardListModel::columns().size(); ++c)
        grid.setColumnHidden(int(c), !CardListModel::columns()[c].shown);
    TfrmSaveRep dialog;
    dialog.FillFromGrid(&grid, QStringLiteral("Списък на картотеката - 01.02.2024"), QString());
    dialog.SelectAll_SBClick();
    dialog.findChild<QPlainTextEdit*>(QStringLiteral("Footer_M"))->setPlainText(QStringLiteral("Изготвил:"));
    dialog.findChild<QRadioButton*>(QString::fromLatin1(kind))->click();
    dialog.chooseFile = [&](const SaveFileRequest&) { return file; };
    int steps = 0;
    QObject::connect(dialog.findChild<QProgressBar*>(QStringLiteral("FillProgress")), &QProgressBar::valueChanged,
                     [&] { ++steps; });
    QFile::remove(file);
    resetPeak();
    const long before = statusKb("VmRSS:");
    const Stopwatch watch;
    dialog.Save_SBClick();
    const Times time{watch.wall(), watch.cpu()};
    const long peak = statusKb("VmHWM:");
    return {{time, (peak - before) / 1024.0, QFileInfo(file).size() / 1048576.0}, steps};
}

// The dialog against the writer alone on the same rows, in turns, best of three.
void dialogAgainstWriter(const QString& dir) {
    struct Kind {
        const char* name;
        const char* button;
        ExportResult (*writer)(const ExportJob&);
        const char* extension;
    };
    const Kind kinds[] = {{"text", "rbTextFile", &WriteTextLines, "txt"},
                          {"docx", "MSWord_RB", &WriteWordDocument, "docx"},
                          {"xlsx", "MSExcel_RB", &WriteExcelWorkbook, "xlsx"}};
    setOpenHandler([](const QString&) { return OpenResult{}; });
    std::printf("\nthe export dialog, %d rows, every column ticked, against the writer alone, best of 3:\n",
                g_list->rowCount());
    std::printf("%-5s %22s %22s %9s %16s %6s\n", "", "dialog wall | cpu", "writer wall | cpu", "ratio cpu",
                "peak MB (dlg|wr)", "gauge");
    for (const Kind& k : kinds) {
        const QString file = dir + QStringLiteral("/dialog.%1").arg(QString::fromLatin1(k.extension));
        Times dialogBest, writerBest;
        DialogRun dialog{};
        Run writer{};
        for (int i = 0; i < 3; ++i) {
            dialog = inChild<DialogRun>([&] { return measureDialogHere(k.button, file); });
            writer = measure(k.writer, g_list->rowCount(), file);
            dialogBest.keepBest(dialog.run.time);
            writerBest.keepBest(writer.time);
        }
        std::printf("%-5s %10.3f | %-9.3f %10.3f | %-9.3f %9.2f %7.1f | %-6.1f %6d\n", k.name, dialogBest.wall,
                    dialogBest.cpu, writerBest.wall, writerBest.cpu, dialogBest.cpu / writerBest.cpu,
                    dialog.run.peakGrowthMb, writer.peakGrowthMb, dialog.gaugeSteps);
    }
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    TDataModule1 dm;
    dm.connect(bench::benchRegister(100000));
    CardListModel list;
    list.open(dm.Transaction());
    g_list = &list;
    QTemporaryDir scratch(QDir::currentPath() + QStringLiteral("/export-bench-XXXXXX"));
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : scratch.path();
    QDir().mkpath(dir);

    struct Format {
        const char* name;
        ExportResult (*writer)(const ExportJob&);
        const char* extension;
    };
    const Format formats[] = {{"text", &WriteTextLines, "txt"},
                              {"docx", &WriteWordDocument, "docx"},
                              {"xlsx", &WriteExcelWorkbook, "xlsx"}};
    const qint64 sizes[] = {10000, 100000};

    std::printf("17 columns; wall and processor (user + system) seconds; peak = growth of the peak\n"
                "resident size during the export, each run in a process of its own\n\n");
    std::printf("%-5s %19s %19s %17s %17s\n", "", "wall s (10k | 100k)", "cpu s (10k | 100k)",
                "peak MB (10k|100k)", "file MB (10k|100k)");
    QString textFile;
    for (const Format& f : formats) {
        Run runs[2];
        for (int i = 0; i < 2; ++i) {
            const QString file = dir + QStringLiteral("/export-%1.%2").arg(sizes[i]).arg(f.extension);
            runs[i] = measure(f.writer, sizes[i], file);
            if (f.writer == &WriteTextLines)
                textFile = file;
        }
        std::printf("%-5s %8.3f | %-8.3f %8.3f | %-8.3f %7.1f | %-7.1f %7.1f | %-7.1f\n", f.name, runs[0].time.wall,
                    runs[1].time.wall, runs[0].time.cpu, runs[1].time.cpu, runs[0].peakGrowthMb, runs[1].peakGrowthMb,
                    runs[0].fileMb, runs[1].fileMb);
    }

    // Text against one write of its bytes: the best of five runs of each, in
    // turns, so that both meet the same state of the disk cache.
    QFile in(textFile);
    in.open(QIODevice::ReadOnly);
    const QByteArray bytes = in.readAll();
    Times text, write, walk;
    for (int i = 0; i < 5; ++i) {
        write.keepBest(oneWrite(bytes, dir + QStringLiteral("/one-write.txt")));
        text.keepBest(measureHere(&WriteTextLines, 100000, textFile).time);
        walk.keepBest(readRows(100000));
    }
    std::printf("\ntext, 100k rows, best of 5:            wall %.3f s, cpu %.3f s\n", text.wall, text.cpu);
    std::printf("  the same %.1f MB in one buffered write: wall %.3f s, cpu %.3f s\n", bytes.size() / 1048576.0,
                write.wall, write.cpu);
    std::printf("  ratio:                                wall %.2f,   cpu %.2f\n", text.wall / write.wall,
                text.cpu / write.cpu);
    std::printf("  of which reading the card list rows alone:        wall %.3f s, cpu %.3f s\n", walk.wall, walk.cpu);

    dialogAgainstWriter(dir);
    return 0;
}
