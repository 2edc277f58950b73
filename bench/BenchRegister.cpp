/*
 * Creates the benchmark's demo register on first use and reuses it afterwards, and gives a
 * steady-clock reading for timing.
 */
#include "BenchRegister.h"

#include "data/DataModule.h"
#include "data/Register.h"
#include "tools/demo/DemoRegister.h"

#include <QDir>
#include <QFile>

#include <chrono>
#include <cstdio>

namespace pelvor::bench {

double seconds() {
    using namespace std::chrono;
    // The steady clock's start is arbitrary, so only the difference of two readings means
    // anything.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

fb::ConnectParams benchRegister(int families) {
    QString dir = qEnvironmentVariable("PELVOR_BENCH_DIR", QDir::tempPath());
    QDir().mkpath(dir);
    // The family count is part of the file name, so registers of different sizes live side by
    // side; for example, 100000 gives pelvor-bench-100000.fdb.
    const fb::ConnectParams p{dir + QStringLiteral("/pelvor-bench-%1.fdb").arg(families), QStringLiteral("SYSDBA"), {}};
    if (QFile::exists(p.database))
        return p;
    // The register is built under a ".part" name and renamed only after the commit, so an
    // interrupted generation is never taken as finished by the check above.
    const QString partial = p.database + QStringLiteral(".part");
    QFile::remove(partial);
    const double t0 = seconds();
    createRegister({partial, p.user, p.password});
    {
        TDataModule1 dm;
        dm.connect({partial, p.user, p.password});
        demo::insertFamilies(dm.Transaction(), families, 1u);
        dm.commit();
    }
    QFile::rename(partial, p.database);
    std::printf("generated %d demo families in %.1f s\n", families, seconds() - t0);
    return p;
}

} // namespace pelvor::bench
