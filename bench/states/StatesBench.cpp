// One state for every card of the whole-register list: the state change with
// its own trail line per card, its single commit and its progress steps,
// against one set-based update writing one fixed line to the same cards.
// Every run starts from a fresh copy of the generated register, so that all
// runs find the same trails and the same old states. Both are timed twice:
// with forced writes, as the register is created, where waiting for the disk
// takes much of either time, and without, where the engine's own work shows.
#include "bench/BenchRegister.h"
#include "data/CardList.h"
#include "data/CardStates.h"
#include "data/DataModule.h"
#include "platform/Clock.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <firebird/Interface.h>
#include <ibase.h>

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

using namespace pelvor;

namespace {

const QString kUser = QStringLiteral("Бенчмарк");

// Counts what the progress window would be asked to do.
class CountingProgress : public ProgressReport {
public:
    void begin(const QString&, int) override { ++begins; }
    void setPosition(int percent) override {
        ++moves;
        last = percent;
    }
    void end() override { ++ends; }
    int begins = 0, moves = 0, ends = 0, last = -1;
};

// Sets the database's forced writes: off, the engine leaves writing its pages
// to the operating system.
void setForcedWrites(const fb::ConnectParams& p, bool on) {
    using namespace Firebird;
    fb::prepareClient();
    IMaster* master = fb_get_master_interface();
    ThrowStatusWrapper st(master->getStatus());
    try {
        IXpbBuilder* dpb = master->getUtilInterface()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
        dpb->insertString(&st, isc_dpb_user_name, p.user.toUtf8().constData());
        dpb->insertInt(&st, isc_dpb_force_write, on ? 1 : 0);
        IAttachment* att = master->getDispatcher()->attachDatabase(
            &st, QFile::encodeName(p.database).constData(), dpb->getBufferLength(&st), dpb->getBuffer(&st));
        dpb->dispose();
        att->detach(&st);
    } catch (const FbException& e) {
        char text[512];
        master->getUtilInterface()->formatStatus(text, sizeof text, e.getStatus());
        std::fprintf(stderr, "cannot set the write mode: %s\n", text);
        std::exit(1);
    }
    st.dispose();
}

// The generated register copied anew beside it.
fb::ConnectParams freshCopy(const fb::ConnectParams& source, bool forcedWrites) {
    fb::ConnectParams copy = source;
    copy.database = source.database + QStringLiteral(".states.fdb");
    QFile::remove(copy.database);
    QFile file(copy.database);
    if (!QFile::copy(source.database, copy.database) || !file.open(QIODevice::ReadWrite)) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(source.database));
        std::exit(1);
    }
    // On disk before the clock starts: the copy's write-back must not fall
    // into the timed run.
    ::fsync(file.handle());
    file.close();
    if (!forcedWrites)
        setForcedWrites(copy, false);
    return copy;
}

struct CardRow {
    int state = 0;
    QString notes;
};

QHash<int, CardRow> readCards(fb::Transaction& tx) {
    QHash<int, CardRow> cards;
    fb::Statement st(tx, QStringLiteral("select CARD_ID, STATUS, SYS_NOTES from RGS_CARD"));
    fb::ResultSet rs = st.open();
    while (rs.next())
        cards.insert(int(rs.integer(0)), CardRow{int(rs.integer(1)), rs.text(2)});
    return cards;
}

// Every listed card holds the new state and, in front of its old trail, the
// line naming its old state; every other card is as it was. Returns the
// number of cards that differ.
int checkWritten(const QHash<int, CardRow>& before, const QHash<int, CardRow>& after, const std::vector<int>& ids,
                 int code, const QStringList& names) {
    QSet<int> listed(ids.begin(), ids.end());
    int wrong = 0;
    for (auto it = before.constBegin(); it != before.constEnd(); ++it) {
        const CardRow now = after.value(it.key());
        if (!listed.contains(it.key())) {
            wrong += now.state != it->state || now.notes != it->notes;
            continue;
        }
        const QString head = QStringLiteral("***(") + kUser + QLatin1Char('/');
        const qsizetype end = now.notes.indexOf(QStringLiteral(")-> "));
        const QString stamp = end > head.size() ? now.notes.mid(head.size(), end - head.size()) : QString();
        const QString expected = head + stamp + QStringLiteral(")-> Промяна на състояние от ") +
                                 StateName(names, it->state) + QStringLiteral(" на ") + StateName(names, code) +
                                 QStringLiteral("\r\n") + it->notes;
        const QDateTime when = QDateTime::fromString(stamp, QStringLiteral("dd.MM.yyyy hh:mm:ss"));
        if (now.state != code || !when.isValid() || now.notes != expected) {
            if (wrong == 0)
                std::printf("card %d written as: %s\n", it.key(), qPrintable(now.notes.left(200)));
            ++wrong;
        }
    }
    return wrong;
}

// The best of `rounds` runs each, the two kinds taking turns, every run on a
// fresh copy; the first state change is checked.
void compare(const fb::ConnectParams& p, bool forcedWrites, int rounds, const std::vector<int>& ids, int code,
             const QStringList& names) {
    double states = 1e9, setBased = 1e9;
    for (int r = 0; r < rounds; ++r) {
        {
            TDataModule1 dm;
            dm.connect(freshCopy(p, forcedWrites));
            dm.user.name = kUser;
            QHash<int, CardRow> before;
            const bool check = forcedWrites && r == 0;
            if (r == 0)
                std::printf("  the copy's forced writes: %s\n",
                            fb::scalar(dm.Transaction(), QStringLiteral("select MON$FORCED_WRITES from MON$DATABASE"))
                                        .toInt()
                                    ? "on"
                                    : "off");
            if (check)
                before = readCards(dm.Transaction());
            CardStates cs(dm);
            CountingProgress progress;
            const double t0 = bench::seconds();
            const int changed = cs.setStates(ids, code, names, &progress);
            const double t = bench::seconds() - t0;
            states = std::min(states, t);
            std::printf("  state change: %.3f s, %d cards, progress %d/%d/%d (begin/moves/end, last at %d)\n", t,
                        changed, progress.begins, progress.moves, progress.ends, progress.last);
            if (progress.moves > 101 || progress.begins != 1 || progress.ends != 1)
                std::printf("  PROGRESS WRONG: the bar may move at most 101 times\n");
            if (check) {
                const int wrong = checkWritten(before, readCards(dm.Transaction()), ids, code, names);
                std::printf("  written as expected: %s (%d cards differ)\n", wrong == 0 ? "yes" : "NO", wrong);
            }
        }
        {
            TDataModule1 dm;
            dm.connect(freshCopy(p, forcedWrites));
            dm.Transaction().ensureStarted();
            const QString line = StateTrailLine(kUser, Clock::now(), StateName(names, 0), StateName(names, code)) +
                                 QStringLiteral("\r\n");
            const double t0 = bench::seconds();
            fb::Statement update(dm.Transaction(),
                                 QStringLiteral("update RGS_CARD set STATUS = ?, "
                                                "SYS_NOTES = cast(? as varchar(4000)) || coalesce(SYS_NOTES, '')"));
            update.execute({fb::val(code), fb::val(line)});
            dm.commit();
            const double t = bench::seconds() - t0;
            setBased = std::min(setBased, t);
            std::printf("  set-based update: %.3f s\n", t);
        }
    }
    std::printf("  single set-based update and commit: %.3f s\n", setBased);
    std::printf("  state change of every listed card:  %.3f s  ratio %.2f\n", states, states / setBased);
}

} // namespace

int main(int argc, char** argv) {
    const int families = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const fb::ConnectParams p = bench::benchRegister(families);

    // The cards as the whole-register list shows them, and the state names.
    std::vector<int> ids;
    QStringList names;
    {
        TDataModule1 dm;
        dm.connect(p);
        CardListQuery list;
        list.showAllCards();
        list.open(dm.Transaction());
        const int cardId = list.fieldIndex(QStringLiteral("CARD_ID"));
        ids.reserve(size_t(list.rowCount()));
        for (int r = 0; r < list.rowCount(); ++r)
            ids.push_back(list.value(r, cardId).toInt());
        names = dm.NomList(QStringLiteral("STATUS"));
    }
    const int code = names.size() > 2 ? 2 : int(names.size()) - 1;
    std::printf("%zu cards listed, new state %d \"%s\"\n", ids.size(), code, qPrintable(StateName(names, code)));

    std::printf("forced writes, as the register is created:\n");
    compare(p, true, rounds, ids, code, names);
    std::printf("forced writes off (the engine's work without waiting for the disk):\n");
    compare(p, false, rounds, ids, code, names);
    QFile::remove(p.database + QStringLiteral(".states.fdb"));
    return 0;
}
