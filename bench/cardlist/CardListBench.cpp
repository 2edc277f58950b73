// The card list on a large register: the list query with its NOM lookups
// and member counts, against the engine's bare fetch of the same query.
#include "bench/BenchRegister.h"
#include "data/CardList.h"
#include "data/DataModule.h"

#include <cstdio>
#include <cstdlib>

using namespace pelvor;

namespace {

// Fetches every row of the query and reads nothing.
double bareFetch(fb::Transaction& tx, const QString& sql, int& rows) {
    const double t0 = bench::seconds();
    fb::Statement st(tx, sql);
    fb::ResultSet rs = st.open();
    rows = 0;
    while (rs.next())
        ++rows;
    return bench::seconds() - t0;
}

} // namespace

int main(int argc, char** argv) {
    const int families = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int rounds = 3;
    const fb::ConnectParams p = bench::benchRegister(families);
    TDataModule1 dm;
    dm.connect(p);
    auto& tx = dm.Transaction();

    CardListQuery q;
    double bare = 1e9, list = 1e9, listAll = 1e9;
    int rows = 0;
    for (int r = 0; r < rounds; ++r) {
        bare = std::min(bare, bareFetch(tx, q.sqlText(), rows));

        double t0 = bench::seconds();
        q.open(tx);
        list = std::min(list, bench::seconds() - t0);

        // Every row's lookups and member count, as a grid showing them all would read them.
        t0 = bench::seconds();
        q.open(tx);
        const int stat = q.fieldIndex(QStringLiteral("Stat")), grupa = q.fieldIndex(QStringLiteral("grupa1")),
                  n = q.fieldIndex(QStringLiteral("N"));
        qint64 members = 0;
        for (int row = 0; row < q.rowCount(); ++row) {
            members += q.value(row, n).toInt();
            (void)q.value(row, stat);
            (void)q.value(row, grupa);
        }
        listAll = std::min(listAll, bench::seconds() - t0);
        if (r == 0)
            std::printf("rows %d, members %lld\n", q.rowCount(), static_cast<long long>(members));
    }
    std::printf("bare fetch of the list query:           %.3f s (%d rows)\n", bare, rows);
    std::printf("card list open (rows and NOM lookups): %.3f s  ratio %.2f\n", list, list / bare);
    std::printf("open, every row's lookups and count:  %.3f s  ratio %.2f\n", listAll, listAll / bare);
    return 0;
}
