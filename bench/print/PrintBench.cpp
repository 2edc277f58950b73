// A ranking-like list on A4 landscape printed to a PDF file for 10,000 and
// 100,000 families, each run in a process of its own: seconds, growth of the
// peak resident size, file size and pages, and how the time grows with the
// records; then the preview window opened on the larger list up to its first
// page drawn.
//
//   bench_print [folder]   (default: a temporary folder in the current one)
#include "platform/Clock.h"
#include "platform/print/BandedReport.h"
#include "platform/print/ReportPreview.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace pelvor;

namespace {

long statusKb(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(std::string(key).size()));
    return -1;
}

// Resets the peak resident size, so that VmHWM shows the peak of what follows.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Wall-clock and processor time (user and system) of what follows.
class Stopwatch {
public:
    Stopwatch() : wall_(std::chrono::steady_clock::now()), cpu_(cpuNow()) {}
    double wall() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_).count(); }
    double cpu() const { return cpuNow() - cpu_; }

private:
    static double cpuNow() {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    }
    std::chrono::steady_clock::time_point wall_;
    double cpu_;
};

// Runs `what` in a child process and brings its result back, so that the
// heap one run leaves behind does not hide the peak of the next.
template <typename Result, typename F>
Result inChild(F what) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return what();
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        const Result r = what();
        const bool sent = write(pipeFds[1], &r, sizeof r) == static_cast<ssize_t>(sizeof r);
        _exit(sent ? 0 : 1);
    }
    close(pipeFds[1]);
    Result r{};
    if (read(pipeFds[0], &r, sizeof r) != static_cast<ssize_t>(sizeof r))
        std::fprintf(stderr, "a measuring run failed\n");
    close(pipeFds[0]);
    waitpid(child, nullptr, 0);
    return r;
}

// The synthetic families: names, addresses long enough to wrap, points.
const char* const kFirst[] = {"Иван", "Мария", "Георги", "Елена", "Петър", "Десислава", "Николай", "Снежана"};
const char* const kLast[] = {"Петров", "Иванова", "Стоянов", "Димитрова", "Колев", "Христова", "Атанасов"};
const char* const kStreets[] = {"ул. Цар Симеон Велики", "бул. Александър Стамболийски", "ж.к. Младост, бл.",
                                "ул. Отец Паисий", "бул. Христо Ботев"};
const char* const kStates[] = {"Картотекиран", "Чакащ", "Настанен", "Отказан"};

struct Column {
    const char* title;
    double width; // points; the ten add up to the printable width of 785 points
    Qt::Alignment align;
};
const std::array<Column, 10> kColumns{{{"№", 40, Qt::AlignRight},
                                       {"Рег. №", 50, Qt::AlignRight},
                                       {"Дата на рег.", 60, Qt::AlignHCenter},
                                       {"Име, презиме, фамилия", 150, Qt::AlignLeft},
                                       {"Адрес", 200, Qt::AlignLeft},
                                       {"Членове", 45, Qt::AlignRight},
                                       {"Група", 40, Qt::AlignHCenter},
                                       {"Точки", 50, Qt::AlignRight},
                                       {"Състояние", 80, Qt::AlignLeft},
                                       {"Бележки", 70, Qt::AlignLeft}}};

QString cell(int record, size_t column) {
    const int r = record + 1;
    switch (column) {
    case 0: return QString::number(r);
    case 1: return QString::number(100000 + r * 7 % 900000);
    case 2:
        return QStringLiteral("%1.%2.%3")
            .arg(1 + r % 28, 2, 10, QLatin1Char('0'))
            .arg(1 + r % 12, 2, 10, QLatin1Char('0'))
            .arg(1995 + r % 30);
    case 3:
        return QStringLiteral("%1 %2 %3")
            .arg(QString::fromUtf8(kFirst[r % 8]), QString::fromUtf8(kFirst[(r / 8) % 8]) + QStringLiteral("ов"),
                 QString::fromUtf8(kLast[r % 7]));
    case 4:
        return QStringLiteral("гр. София, %1 № %2, вх. %3, ет. %4, ап. %5")
            .arg(QString::fromUtf8(kStreets[r % 5]))
            .arg(1 + r % 140)
            .arg(QChar(0x0410 + r % 4))
            .arg(1 + r % 12)
            .arg(1 + r % 90);
    case 5: return QString::number(1 + r % 6);
    case 6: return QString::number(1 + r % 4);
    case 7: return QString::number(10 + (r * 37) % 480 / 10.0, 'f', 1);
    case 8: return QString::fromUtf8(kStates[r % 4]);
    default: return r % 5 == 0 ? QStringLiteral("непълнолетни") : QString();
    }
}

// Draws one line of cells; `wrapped` is the column that may take two lines.
void drawCells(BandContext& c, const std::function<QString(size_t)>& text, int wrapped) {
    double x = 0;
    const double pad = 2 * c.unit;
    for (size_t i = 0; i < kColumns.size(); ++i) {
        const QRectF box(c.rect.left() + x * c.unit + pad, c.rect.top(), kColumns[i].width * c.unit - 2 * pad,
                         c.rect.height());
        const int flags = int(kColumns[i].align) | (int(i) == wrapped ? Qt::TextWordWrap | Qt::AlignTop : Qt::AlignTop);
        c.painter.drawText(box, flags, text(i));
        x += kColumns[i].width;
    }
}

BandedReport rankingList(int families, const QString& date) {
    BandedReport r;
    r.pageLayout = QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10),
                               QPageLayout::Millimeter);
    r.recordCount = families;
    r.pageHeader = {28, [date](BandContext& c) {
                        c.painter.setFont(reportFont(QStringLiteral("Arial"), 15, c.painter.device(), true));
                        c.painter.drawText(c.rect, Qt::AlignLeft | Qt::AlignTop,
                                           QStringLiteral("Ранглиста на картотекираните семейства към %1").arg(date));
                        c.painter.setFont(reportFont(QStringLiteral("Arial"), 9, c.painter.device()));
                        c.painter.drawText(c.rect, Qt::AlignRight | Qt::AlignTop,
                                           QStringLiteral("стр. %1").arg(c.page));
                    }};
    r.columnHeader = {16, [](BandContext& c) {
                          c.painter.setFont(reportFont(QStringLiteral("Arial"), 9, c.painter.device(), true));
                          drawCells(
                              c, [](size_t i) { return QString::fromUtf8(kColumns[i].title); }, -1);
                          c.painter.setPen(QPen(Qt::black, 0.8 * c.unit));
                          c.painter.drawLine(QPointF(c.rect.left(), c.rect.bottom() - c.unit),
                                             QPointF(c.rect.right(), c.rect.bottom() - c.unit));
                      }};
    r.detail = {24, [](BandContext& c) {
                    c.painter.setFont(reportFont(QStringLiteral("Arial"), 9, c.painter.device()));
                    drawCells(
                        c, [&c](size_t i) { return cell(c.record, i); }, 4);
                }};
    r.summary = {30, [](BandContext& c) {
                     c.painter.setFont(reportFont(QStringLiteral("Arial"), 10, c.painter.device(), true));
                     c.painter.drawText(c.rect.adjusted(0, 6 * c.unit, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                                        QStringLiteral("Общо семейства: %1").arg(c.recordCount));
                 }};
    r.pageFooter = {20, [date](BandContext& c) {
                        c.painter.setPen(QPen(Qt::black, 0.5 * c.unit));
                        c.painter.drawLine(c.rect.topLeft(), c.rect.topRight());
                        c.painter.setFont(reportFont(QStringLiteral("Arial"), 8, c.painter.device()));
                        c.painter.drawText(c.rect.adjusted(0, 3 * c.unit, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                                           QStringLiteral("Изготвил: ....................    %1").arg(date));
                        c.painter.drawText(c.rect.adjusted(0, 3 * c.unit, 0, 0), Qt::AlignRight | Qt::AlignTop,
                                           QStringLiteral("стр. %1 от %2").arg(c.page).arg(c.pageCount));
                    }};
    return r;
}

struct Run {
    double wall = 0, cpu = 0;
    double peakGrowthMb = 0, fileMb = 0;
    int pages = 0;
    bool ok = false;
};

Run printHere(int families, const QString& file, const QString& date) {
    const BandedReport report = rankingList(families, date);
    QFile::remove(file);
    resetPeak();
    const long before = statusKb("VmRSS:");
    const Stopwatch watch;
    QString error;
    const bool ok = report.printToPdf(file, &error);
    Run run{watch.wall(),       watch.cpu(), (statusKb("VmHWM:") - before) / 1024.0, QFileInfo(file).size() / 1048576.0,
            report.pageCount(), ok};
    if (!ok)
        std::fprintf(stderr, "printing %d families failed: %s\n", families, qPrintable(error));
    return run;
}

struct PreviewRun {
    double construct = 0, firstPage = 0;
    int pages = 0;
};

PreviewRun previewHere(int families, const QString& date) {
    const BandedReport report = rankingList(families, date);
    const Stopwatch watch;
    TReportPreview preview(report);
    preview.setWindowTitle(QStringLiteral("Ранглиста"));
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
    const QString date = Clock::now().date().toString(QStringLiteral("dd.MM.yyyy"));

    std::printf("A4 landscape ranking list, ten columns, the address wrapped onto two lines;\n"
                "printed to PDF at high resolution, each run in a process of its own\n\n");
    std::printf("%9s %7s %9s %9s %14s %9s\n", "families", "pages", "wall s", "cpu s", "peak +MB", "file MB");
    const int sizes[] = {10000, 100000};
    Run runs[2];
    for (int i = 0; i < 2; ++i) {
        const QString file = dir + QStringLiteral("/ranking-%1.pdf").arg(sizes[i]);
        std::fflush(stdout);
        runs[i] = inChild<Run>([&] { return printHere(sizes[i], file, date); });
        std::printf("%9d %7d %9.2f %9.2f %14.1f %9.1f%s\n", sizes[i], runs[i].pages, runs[i].wall, runs[i].cpu,
                    runs[i].peakGrowthMb, runs[i].fileMb, runs[i].ok ? "" : "  FAILED");
    }
    const double ratio = runs[1].cpu / runs[0].cpu;
    std::printf("\n100k / 10k: cpu %.2f, wall %.2f (target <= 12)  %s\n", ratio, runs[1].wall / runs[0].wall,
                ratio <= 12 ? "ok" : "OVER");

    std::fflush(stdout);
    const PreviewRun preview = inChild<PreviewRun>([&] { return previewHere(100000, date); });
    std::printf("preview of %d pages: constructed in %.3f s, first page shown in %.3f s (target <= 1.5)  %s\n",
                preview.pages, preview.construct, preview.firstPage, preview.firstPage <= 1.5 ? "ok" : "OVER");
    return 0;
}
