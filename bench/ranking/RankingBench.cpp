// The passes around a ranking on a large register: every card's points
// refreshed, against a single set-based pass that reads every member once and
// writes every card's seven point columns once; then the places of a ranking
// of every ranked card written to the cards.
//
// The generated register is first given its points, as every register holds
// them from the cards' saves; each run then starts from a fresh copy of that,
// so that all runs find the same rows and none pays for the record versions
// another run left.
#include "bench/BenchRegister.h"
#include "data/DataModule.h"
#include "data/Points.h"
#include "data/Ranking.h"

#include <QFile>
#include <QHash>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include <unistd.h>

using namespace pelvor;

namespace {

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

// A copy of `source` beside it, named with `suffix`.
fb::ConnectParams copyOf(const fb::ConnectParams& source, const QString& suffix) {
    fb::ConnectParams copy = source;
    copy.database = source.database + suffix;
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

// The generated register with every card's points stored and the record
// versions that left behind collected.
fb::ConnectParams withPoints(const fb::ConnectParams& generated) {
    const fb::ConnectParams p = copyOf(generated, QStringLiteral(".points.fdb"));
    const double t0 = bench::seconds();
    {
        TDataModule1 dm;
        dm.connect(p);
        RefreshRankingData(dm, nullptr);
    }
    {
        TDataModule1 dm;
        dm.connect(p);
        fb::scalar(dm.Transaction(), QStringLiteral("select count(*) from RGS_CARD where KIDS_AGE >= 0"));
    }
    std::printf("points stored and old versions collected in %.1f s\n", bench::seconds() - t0);
    return p;
}

void report(const CountingProgress& p) {
    std::printf("  progress %d/%d/%d (begin/moves including the 0/end, last at %d)%s\n", p.begins, p.moves, p.ends,
                p.last, p.moves > 101 || p.begins != 1 || p.ends != 1 ? "  WRONG" : "");
}

// The reference: the cards with their members in one ordered pass, every
// member's values decoded, one prepared update of the seven columns per card,
// one commit. It writes back the values the card holds, so that its records
// keep their size as the refresh's do.
double setBasedPass(TDataModule1& dm) {
    fb::Transaction& tx = dm.Transaction();
    const double t0 = bench::seconds();
    fb::Statement read(tx, QStringLiteral("select C.CARD_ID, C.ALONE_PARENT, C.GRUPA_DATE, C.YEARS_NO_DECLR, "
                                          "C.KIDS, C.POINTS, C.POINTS_DESCR, C.KIDS_AGE, C.ONLY_PARENT, C.N_INVALIDS, "
                                          "C.YOUNG_FAMILY, P.PERSON_TYPE, P.EGN, P.INV_PROC, P.INV_DATE, P.NAME "
                                          "from RGS_CARD C left join RGS_PERSON P on P.CARD_ID = C.CARD_ID "
                                          "order by C.CARD_ID desc"));
    fb::Statement update(tx, QStringLiteral("update RGS_CARD set KIDS = ?, POINTS = ?, POINTS_DESCR = ?, KIDS_AGE = ?, "
                                            "ONLY_PARENT = ?, N_INVALIDS = ?, YOUNG_FAMILY = ? where CARD_ID = ?"));
    fb::Params values;
    int cardId = 0;
    qint64 decoded = 0;
    fb::ResultSet rs = read.open();
    while (rs.next()) {
        const int id = int(rs.integer(0));
        if (id != cardId) {
            if (cardId != 0)
                update.execute(values);
            cardId = id;
            decoded += rs.integer(1) + rs.dateTime(2).date().day() + rs.integer(3);
            values = {fb::val(rs.integer(4)), fb::val(rs.integer(5)), fb::val(rs.text(6)),     fb::val(rs.number(7)),
                      fb::val(rs.integer(8)), fb::val(rs.integer(9)), fb::val(rs.integer(10)), fb::val(id)};
        }
        if (rs.isNull(11))
            continue;
        decoded += rs.integer(11) + rs.text(12).size() + rs.integer(13) + rs.text(14).size() + rs.text(15).size();
    }
    if (cardId != 0)
        update.execute(values);
    dm.commit();
    const double t = bench::seconds() - t0;
    if (decoded == 0)
        std::printf("  nothing read\n");
    return t;
}

using Stored = std::map<int, std::string>;

// The seven point columns of every `every`-th card.
Stored pointColumns(fb::Transaction& tx, int every) {
    Stored out;
    fb::Statement st(tx,
                     QStringLiteral("select CARD_ID, KIDS, POINTS, POINTS_DESCR, KIDS_AGE, ONLY_PARENT, N_INVALIDS, "
                                    "YOUNG_FAMILY from RGS_CARD where mod(CARD_ID, ?) = 0"));
    fb::ResultSet rs = st.open({fb::val(every)});
    while (rs.next()) {
        QStringList values;
        for (int i = 1; i < rs.columnCount(); ++i)
            values << rs.text(i);
        out[int(rs.integer(0))] = values.join(QLatin1Char('|')).toStdString();
    }
    return out;
}

// Cards whose refreshed columns differ from what ComputeCardPoints stores,
// among a sample; the recomputation is rolled back.
int checkRefreshed(TDataModule1& dm) {
    const int every = 250;
    const Stored refreshed = pointColumns(dm.Transaction(), every);
    for (const auto& [cardId, columns] : refreshed)
        ComputeCardPoints(dm.Transaction(), cardId);
    const Stored computed = pointColumns(dm.Transaction(), every);
    dm.rollback();
    int wrong = 0;
    for (const auto& [cardId, columns] : refreshed)
        wrong += computed.at(cardId) != columns;
    std::printf("  refreshed as each card's own computation: %s (%d of %zu sampled cards differ)\n",
                wrong == 0 ? "yes" : "NO", wrong, refreshed.size());
    return wrong;
}

// Cards whose CLASSINFO does not name their place in `regNums` or whose
// trail does not end with it, and unlisted cards given a place.
int checkPlaces(fb::Transaction& tx, const std::vector<int>& regNums) {
    QHash<int, int> places;
    for (size_t i = 0; i < regNums.size(); ++i)
        places.insert(regNums[i], int(i) + 1);
    fb::Statement st(tx, QStringLiteral("select REG_NUM, CLASSINFO, SYS_NOTES from RGS_CARD"));
    fb::ResultSet rs = st.open();
    int wrong = 0;
    while (rs.next()) {
        const int place = places.value(int(rs.integer(0)));
        const QString line = rs.text(1);
        if (place == 0)
            wrong += !rs.isNull(1);
        else
            wrong +=
                !line.startsWith(QString::number(place) + QStringLiteral("-о място от ")) || !rs.text(2).endsWith(line);
    }
    std::printf("  places written as expected: %s (%d cards differ)\n", wrong == 0 ? "yes" : "NO", wrong);
    return wrong;
}

// The ranked cards in the ranking window's default order: state 1, a group,
// each group by points (highest first), then the criteria after them.
std::vector<int> rankedCards(fb::Transaction& tx) {
    std::vector<int> regNums;
    fb::Statement st(
        tx, QStringLiteral("select REG_NUM from RGS_CARD where STATUS = 1 and GRUPA <> 0 "
                           "order by GRUPA, POINTS desc, REGDATE, KIDS desc, ONLY_PARENT desc, N_INVALIDS desc, "
                           "YOUNG_FAMILY desc, HARD_LIFE desc, KIDS_AGE desc, REG_NUM"));
    fb::ResultSet rs = st.open();
    while (rs.next())
        regNums.push_back(int(rs.integer(0)));
    return regNums;
}

} // namespace

int main(int argc, char** argv) {
    const int families = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int rounds = 3;
    const fb::ConnectParams p = withPoints(bench::benchRegister(families));

    double refresh = 1e9, reference = 1e9, places = 1e9;
    size_t ranked = 0;
    for (int r = 0; r < rounds; ++r) {
        {
            TDataModule1 dm;
            dm.connect(copyOf(p, QStringLiteral(".run.fdb")));
            dm.Transaction().ensureStarted();
            CountingProgress progress;
            double t0 = bench::seconds();
            RefreshRankingData(dm, &progress);
            double t = bench::seconds() - t0;
            refresh = std::min(refresh, t);
            std::printf("refresh of every card's points: %.3f s\n", t);
            report(progress);
            if (r == 0)
                checkRefreshed(dm);

            const std::vector<int> regNums = rankedCards(dm.Transaction());
            ranked = regNums.size();
            CountingProgress placeProgress;
            t0 = bench::seconds();
            SaveRankingPlaces(dm, regNums, &placeProgress);
            t = bench::seconds() - t0;
            places = std::min(places, t);
            std::printf("places of %zu ranked cards: %.3f s\n", ranked, t);
            report(placeProgress);
            if (r == 0)
                checkPlaces(dm.Transaction(), regNums);
        }
        {
            TDataModule1 dm;
            dm.connect(copyOf(p, QStringLiteral(".run.fdb")));
            dm.Transaction().ensureStarted();
            const double t = setBasedPass(dm);
            reference = std::min(reference, t);
            std::printf("set-based pass: %.3f s\n", t);
        }
    }
    QFile::remove(p.database + QStringLiteral(".run.fdb"));
    QFile::remove(p.database);
    std::printf("set-based pass, one read and one update per card: %.3f s\n", reference);
    std::printf("refresh of every card's points:                   %.3f s  ratio %.2f\n", refresh, refresh / reference);
    std::printf("places of %zu ranked cards:                    %.3f s\n", ranked, places);
    return 0;
}
