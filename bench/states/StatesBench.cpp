// One state for every card of the whole-register list: the state change with
// its own trail line per card, its single commit and its progress steps,
// against one set-based update writing one fixed line to the same cards.
// Every run starts from a fresh copy of the generated register, so that all
// runs find the same trails and the same old states.
#include "bench/BenchRegister.h"
#include "data/CardList.h"
#include "data/CardStates.h"
#include "data/DataModule.h"
#include "platform/Clock.h"

#include <QFile>
#include <QHash>
#include <QSet>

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

// The generated register copied anew beside it.
fb::ConnectParams freshCopy(const fb::ConnectParams& source) {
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
        const QString expected =
            StateTrailLine(kUser, QDateTime::fromString(stamp, QStringLiteral("dd.MM.yyyy hh:mm:ss")),
                           StateName(names, it->state), StateName(names, code)) +
            QStringLiteral("\r\n") + it->notes;
        if (now.state != code || stamp.size() != 19 || now.notes != expected) {
            if (wrong == 0)
                std::printf("card %d written as: %s\n", it.key(), qPrintable(now.notes.left(200)));
            ++wrong;
        }
    }
    return wrong;
}

} // namespace

int main(int argc, char** argv) {
    const int families = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int rounds = 3;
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

    double states = 1e9, setBased = 1e9;
    for (int r = 0; r < rounds; ++r) {
        {
            TDataModule1 dm;
            dm.connect(freshCopy(p));
            dm.user.name = kUser;
            QHash<int, CardRow> before;
            if (r == 0)
                before = readCards(dm.Transaction());
            CardStates cs(dm);
            CountingProgress progress;
            const double t0 = bench::seconds();
            const int changed = cs.setStates(ids, code, names, &progress);
            const double t = bench::seconds() - t0;
            states = std::min(states, t);
            std::printf("state change: %.3f s, %d cards, progress %d/%d/%d (begin/moves/end, last at %d)\n", t,
                        changed, progress.begins, progress.moves, progress.ends, progress.last);
            if (progress.moves > 101 || progress.begins != 1 || progress.ends != 1)
                std::printf("  PROGRESS WRONG: the bar may move at most 101 times\n");
            if (r == 0) {
                const int wrong = checkWritten(before, readCards(dm.Transaction()), ids, code, names);
                std::printf("  written as expected: %s (%d cards differ)\n", wrong == 0 ? "yes" : "NO", wrong);
            }
        }
        {
            TDataModule1 dm;
            dm.connect(freshCopy(p));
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
            std::printf("set-based update: %.3f s\n", t);
        }
    }
    QFile::remove(p.database + QStringLiteral(".states.fdb"));
    std::printf("single set-based update and commit: %.3f s\n", setBased);
    std::printf("state change of every listed card:  %.3f s  ratio %.2f\n", states, states / setBased);
    return 0;
}
