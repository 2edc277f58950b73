// The name comparison window on the whole register: every member read in one
// query, looked up in the substitute population register, the differing
// names compared and listed. Against it, in the same run and taking turns:
// the same query read with one lookup per member and nothing else. The
// residents file is made from the register's own members, every personal
// number once, every second one under a name that differs in case.
#include "bench/BenchMeasure.h"
#include "bench/BenchRegister.h"
#include "data/DataModule.h"
#include "data/StatusForm.h"
#include "platform/Messages.h"
#include "platform/personinfo/PersonInfoPlugin.h"
#include "register/LbdNamesForm.h"

#include <QApplication>
#include <QFile>
#include <QSet>
#include <QTableView>

#include <cstdio>
#include <cstdlib>

using namespace pelvor;

namespace {

// Every message box answered at once, and counted: a run shows none.
class SilentMessages : public MessageBox {
public:
    MsgButton show(MsgIcon, const QString&, const QString&, int, MsgButton def) override { return ++shown, def; }
    int shown = 0;
};

bool tenDigits(const QString& egn) {
    if (egn.size() != 10)
        return false;
    for (QChar c : egn)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

struct ResidentsFile {
    QString path;
    int members = 0;
    int residents = 0;
    int renamed = 0;
};

// One resident for each personal number of the register (the first member
// holding it); the names split at blanks into first, middle and the rest,
// so that the register's name is the stored one, and every second resident
// with the first name in title case.
ResidentsFile writeResidents(const fb::ConnectParams& p) {
    ResidentsFile out;
    out.path = p.database + QStringLiteral(".residents.txt");
    QFile file(out.path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(out.path));
    QStringList header{QStringLiteral("EGN")};
    for (std::string_view key : kPersonInfoKeys)
        header << QString::fromLatin1(key.data(), qsizetype(key.size()));
    file.write(header.join(QLatin1Char('\t')).toUtf8() + '\n');
    // The other fields as a real register has them, so that a lookup reads what it would.
    const QByteArray tail =
        QStringLiteral("\tПловдив\tПловдив\tгр. Пловдив\tул. Липа\t12\tА\t3\t7\t20050315\tПловдив\tПловдив\t"
                       "гр. Пловдив\tул. Липа\t12\tА\t3\t7\t20050315\tБЪЛГАРИЯ\t\t645123456\t20150301\tМВР\t"
                       "Пловдив\tгр. Пловдив\tгр. Пловдив\n")
            .toUtf8();
    TDataModule1 dm;
    dm.connect(p);
    fb::Statement all(dm.Transaction(), QStringLiteral("select EGN, NAME from RGS_PERSON"));
    QSet<QString> written;
    for (fb::ResultSet rs = all.open(); rs.next();) {
        ++out.members;
        const QString egn = rs.text(0);
        if (!tenDigits(egn) || written.contains(egn))
            continue;
        written.insert(egn);
        QStringList words = rs.text(1).split(QLatin1Char(' '));
        while (words.size() < 3)
            words << QString();
        QString first = words[0];
        if (out.residents % 2 == 1) {
            first = first.left(1) + first.mid(1).toLower();
            out.renamed += first != words[0];
        }
        const QString names =
            first + QLatin1Char('\t') + words[1] + QLatin1Char('\t') + QStringList(words.mid(2)).join(QLatin1Char(' '));
        file.write((egn + QLatin1Char('\t') + names).toUtf8() + tail);
        ++out.residents;
    }
    return out;
}

struct Run {
    double wall = 0, cpu = 0;
    int rows = 0; // looked up and found (baseline) or listed (comparison)
};

// The same query read through, one lookup per member.
Run baseline(TDataModule1& dm, TPersonInfo& reg) {
    Run r;
    const bench::Stopwatch clock;
    fb::Statement all(dm.Transaction(), QStringLiteral("select PERSON_ID, EGN, NAME from RGS_PERSON"));
    for (fb::ResultSet rs = all.open(); rs.next();)
        r.rows += reg.Lookup(rs.text(1));
    r.wall = clock.wall();
    r.cpu = clock.cpu();
    return r;
}

// The window's comparison as F10 runs it, progress window and grid included.
Run comparison(TLbdNamesForm& window) {
    Run r;
    const bench::Stopwatch clock;
    window.FormShow();
    QCoreApplication::processEvents(); // the grid laid out anew
    r.wall = clock.wall();
    r.cpu = clock.cpu();
    r.rows = window.rows().rowCount();
    return r;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int families = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const fb::ConnectParams p = bench::benchRegister(families);
    auto silent = std::make_shared<SilentMessages>();
    setMessages(silent);

    double t0 = bench::seconds();
    const ResidentsFile residents = writeResidents(p);
    std::printf("%d members; residents file of %d numbers, %d of them under another name: %.2f s\n", residents.members,
                residents.residents, residents.renamed, bench::seconds() - t0);
    const QString conf = p.database + QStringLiteral(".lbd.conf");
    QFile c(conf);
    if (!c.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(conf));
    c.write(("[PopulationRegister]\nPlugin=libpelvor-residents.so\nResidentsFile=" + residents.path + "\n").toUtf8());
    c.close();
    qputenv("PELVOR_CONFIG", conf.toUtf8());

    t0 = bench::seconds();
    const std::shared_ptr<TPersonInfo> reg = PersonRegister();
    if (!reg->Connected())
        qFatal("no register: %s", qPrintable(reg->ConnectionError()));
    std::printf("register started: %.2f s\n", bench::seconds() - t0);

    TDataModule1 dm;
    dm.connect(p);
    TStatusForm progress;
    TLbdNamesForm window(&dm, &progress);
    window.show(); // its first comparison warms the engine's cache for both

    Run best[2] = {{1e9, 1e9, 0}, {1e9, 1e9, 0}};
    for (int r = 0; r < rounds; ++r) {
        // Taking turns, the one that went second going first the next time.
        for (int k = 0; k < 2; ++k) {
            const int which = (k + r) % 2;
            dm.commit(); // each from a fresh view, as F10 starts
            const Run run = which == 0 ? baseline(dm, *reg) : comparison(window);
            std::printf("  %-10s %.3f s (cpu %.3f s), %d %s\n", which == 0 ? "baseline" : "comparison", run.wall,
                        run.cpu, run.rows, which == 0 ? "found" : "listed");
            if (run.wall < best[which].wall)
                best[which] = run;
        }
    }
    std::printf("read and one lookup per member: %.3f s (cpu %.3f s), %d found\n", best[0].wall, best[0].cpu,
                best[0].rows);
    std::printf("name comparison window:         %.3f s (cpu %.3f s), %d listed, progress repainted %d times\n",
                best[1].wall, best[1].cpu, best[1].rows, progress.repaints());
    std::printf("ratio %.2f (cpu %.2f); message boxes: %d\n", best[1].wall / best[0].wall, best[1].cpu / best[0].cpu,
                silent->shown);
    return 0;
}
