// The history window over a large action log: 300,000 entries in the
// benchmark register. Side by side in one run:
//   - the bare fetch of the first thousand entries, as a naive window would
//     read them (every text blob whole) and with the window's own query;
//   - the window opened offscreen until its first screen is painted, which
//     should take at most 1.5 times the naive bare fetch;
//   - scrolling the window to its last entry: time and peak memory.
#include "bench/BenchMeasure.h"
#include "bench/BenchRegister.h"
#include "data/DataModule.h"
#include "data/LogForm.h"
#include "data/LogList.h"
#include "platform/Messages.h"

#include <QApplication>
#include <QHeaderView>
#include <QTableView>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace pelvor;

namespace {

constexpr int kEntries = 300000;
constexpr int kFirst = LogListModel::kBatch;
constexpr int kRounds = 9;

const char* const kClerks[] = {"Мария Иванова", "Петър Георгиев", "Администратор", "Елена Стоянова",
                               "Николай Димитров", "Десислава Петрова"};
const char* const kNames[] = {"ГЕОРГИ ИВАНОВ ПЕТРОВ", "МАРИЯ ДИМИТРОВА СТОЯНОВА", "ЙОРДАНКА БОРИСЛАВОВА КОЛЕВА",
                              "АЛЕКСАНДЪР ХРИСТОВ АТАНАСОВ", "ЦВЕТЕЛИНА НИКОЛАЕВА АНГЕЛОВА"};
const char* const kStates[] = {"регистриран", "вписан в картотеката", "временно спрян", "настанен", "отказал"};

// An entry's text of the kinds the program writes: short ones (log-ins,
// new cards and members, a changed field) and member changes of several
// lines, longer than what the window shows of them.
QString entryText(int i, int regNum) {
    const QString name = QString::fromUtf8(kNames[i % 5]);
    const QString number = QString::number(regNum);
    switch (i % 8) {
    case 0: return QStringLiteral("Влизане на потребител с име ") + QString::fromUtf8(kClerks[i % 6]);
    case 1: return QStringLiteral("Създаване на картон с регистрационен номер ") + number;
    case 2: return QStringLiteral("Добавяне на член със име ") + name;
    case 3:
        return QStringLiteral("Промяна на състояние от %1 на %2 на картон с номер : %3")
            .arg(QString::fromUtf8(kStates[i % 5]), QString::fromUtf8(kStates[(i + 1) % 5]), number);
    case 4:
        return QStringLiteral("Промяна на последно подадена декларация от Д-%1/2019 на Д-%2/2024 на картон с "
                              "номер : %3")
            .arg(i % 9000)
            .arg(i % 7000)
            .arg(number);
    case 5:
        return QStringLiteral("Изтриване на Дете с име %1 с картон номер :%2").arg(name, number);
    default:
        return QStringLiteral("Промяна на име от %1 на %2\r\nПромяна на ЕГН от 8503126741 на 8503126745\r\n"
                              "Промяна на бележки от  на Представи служебна бележка от работодателя и "
                              "удостоверение за доходите на семейството за последните дванадесет месеца\r\n"
                              "Картон номер :%3\r\n")
            .arg(name, QString::fromUtf8(kNames[(i + 2) % 5]), number);
    }
}

// Fills the register's log up to kEntries entries with one prepared insert,
// the texts going to the engine as parameters in Windows-1251.
void fillLog(const fb::ConnectParams& p) {
    TDataModule1 dm;
    dm.connect(p);
    auto& tx = dm.Transaction();
    const int have = fb::scalar(tx, QStringLiteral("select count(*) from INF_LOG")).toInt();
    if (have >= kEntries)
        return;
    const double t0 = bench::seconds();
    fb::Statement insert(tx, QStringLiteral("insert into INF_LOG (USER_ID, U_NAME, TYPE_T, T_ID, T_TEXT, C_DATE, "
                                            "S_DATE) values (?, ?, ?, ?, ?, ?, ?)"));
    QDateTime when(QDate(2005, 10, 26), QTime(8, 30));
    long long chars = 0;
    int longer = 0;
    for (int i = have; i < kEntries; ++i) {
        const int regNum = 1 + (i * 7919) % 100000;
        const QString text = entryText(i, regNum);
        chars += text.size();
        longer += text.size() > LogListModel::kShownChars;
        when = when.addSecs(60 + i % 600);
        insert.execute({fb::val(1 + i % 6), fb::val(QString::fromUtf8(kClerks[i % 6])),
                        fb::val(i % 8 == 0 ? QStringLiteral("SYSTEM") : QStringLiteral("RGS_CARD")), fb::val(regNum),
                        fb::val(text), fb::val(when), fb::val(when.addSecs(i % 3))});
    }
    dm.commit();
    std::printf("wrote %d log entries in %.1f s: %.0f characters on average, %d longer than %d\n", kEntries - have,
                bench::seconds() - t0, double(chars) / (kEntries - have), longer, LogListModel::kShownChars);
}

// Wall-clock and processor time of a run; the best of several runs of each.
struct Times {
    double wall = 1e9, cpu = 1e9;
    void keepBest(const bench::Stopwatch& clock) {
        wall = std::min(wall, clock.wall());
        cpu = std::min(cpu, clock.cpu());
    }
};

// Prepares the query and reads its first `rows` rows as the window keeps
// them: the user, the text, both times.
void bareFetch(fb::Transaction& tx, const QString& sql, int rows, Times& times) {
    const bench::Stopwatch clock;
    fb::Statement st(tx, sql);
    fb::ResultSet rs = st.open();
    long long chars = 0;
    for (int n = 0; n < rows && rs.next(); ++n) {
        chars += rs.text(1).size() + rs.text(2).size();
        chars += rs.dateTime(3).isValid() + rs.dateTime(4).isValid();
    }
    times.keepBest(clock);
    if (chars == 0)
        std::printf("nothing read\n");
}

// Counts the paintings of the list.
class Paints : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            ++count;
        return QObject::eventFilter(o, e);
    }
};

QTableView* grid(TLogF& window) { return window.findChild<QTableView*>(QStringLiteral("DBGrid1")); }

// From creating the window to its first screen painted.
void openWindow(QApplication& app, Times& times) {
    const bench::Stopwatch clock;
    TLogF window;
    Paints paints;
    grid(window)->viewport()->installEventFilter(&paints);
    window.show();
    while (paints.count == 0)
        app.processEvents();
    times.keepBest(clock);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const fb::ConnectParams p = bench::benchRegister(100000);
    fillLog(p);

    TDataModule1 dm;
    dm.connect(p);
    auto& tx = dm.Transaction();
    const QString naive =
        QStringLiteral("select LOG_ID, U_NAME, T_TEXT, C_DATE, S_DATE from INF_LOG order by LOG_ID");
    Times bareNaive, bareOwn, window;
    for (int r = 0; r < kRounds; ++r) {
        bareFetch(tx, naive, kFirst, bareNaive);
        bareFetch(tx, LogListModel::sqlText(), kFirst, bareOwn);
        openWindow(app, window);
    }
    // Processor time decides: it is the steadier on a shared machine.
    std::printf("first %d entries, bare fetch, whole texts:     %.4f s cpu (%.4f s wall)\n", kFirst, bareNaive.cpu,
                bareNaive.wall);
    std::printf("first %d entries, bare fetch, window's query:  %.4f s cpu (%.4f s wall)\n", kFirst, bareOwn.cpu,
                bareOwn.wall);
    std::printf("history window opened, first screen painted: %.4f s cpu (%.4f s wall)  ratio %.2f to the naive "
                "fetch (target 1.5), %.2f to its own query's\n",
                window.cpu, window.wall, window.cpu / bareNaive.cpu, window.cpu / bareOwn.cpu);

    // Scrolling to the end: the view asks for the next thousand each time it
    // reaches its last row.
    TLogF history;
    QTableView* view = grid(history);
    history.show();
    app.processEvents();
    const long rssBefore = bench::statusKb("VmRSS:");
    bench::resetPeak();
    const bench::Stopwatch clock;
    int steps = 0;
    while (history.log().canFetchMore({}) && steps < 2 * kEntries / kFirst) {
        view->scrollToBottom();
        app.processEvents();
        ++steps;
    }
    view->viewport()->repaint();
    const double wall = clock.wall(), cpu = clock.cpu();
    const long peak = bench::statusKb("VmHWM:");
    std::printf("scrolled to entry %d of the log in %d steps: %.2f s (cpu %.2f s), peak +%.1f MB (%.0f bytes an "
                "entry)\n",
                history.log().rowCount(), steps, wall, cpu, (peak - rssBefore) / 1024.0,
                (peak - rssBefore) * 1024.0 / std::max(1, history.log().rowCount()));
    return window.cpu <= 1.5 * bareNaive.cpu ? 0 : 1;
}
