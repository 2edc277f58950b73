// Starting the substitute population register over 300,000 residents and
// looking residents up in it through the client.
#include "ident/PersonalNumber.h"
#include "platform/personinfo/PersonInfoPlugin.h"
#include "register/PersonInfo.h"

#include <QDate>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace pelvor;

namespace {

constexpr int kResidents = 300000;

// Birth dates step seven days from 1 January 1940 for every thousand residents, and the remainder
// is the sequence number, so each date carries a thousand residents. For example, i = 2500 gives
// 15 January 1940 with sequence number 500.
QString personalNumber(int i) { return MakePersonalNumber(QDate(1940, 1, 1).addDays(i / 1000 * 7), i % 1000); }

// Writes the residents file and a configuration naming it, once.
void prepare() {
    // Static, so the file is written only on the first call in the process, whichever benchmark
    // makes it; the flag is set before writing starts.
    static bool done = false;
    if (done)
        return;
    done = true;
    static QTemporaryDir folder; // removed when the program ends
    const QString dir = folder.path();
    const QString residents = dir + QStringLiteral("/residents.txt");
    QFile out(residents);
    if (!out.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(residents));
    // The header is EGN followed by every key in kPersonInfoKeys, separated by tabs; each data row
    // follows that column order.
    QStringList header{QStringLiteral("EGN")};
    for (std::string_view key : kPersonInfoKeys)
        header << QString::fromLatin1(key.data(), qsizetype(key.size()));
    out.write(header.join(QLatin1Char('\t')).toUtf8() + '\n');
    // Every resident shares these trailing columns; only the number and the first name ИВАН<i>
    // differ from row to row.
    const QString tail = QStringLiteral(
        "ГЕОРГИЕВ\tПЕТРОВ\tПловдив\tПловдив\tгр. Пловдив\tул. Липа\t12\tА\t3\t7\t20050315\tПловдив\tПловдив\t"
        "гр. Пловдив\tул. Липа\t12\tА\t3\t7\t20050315\tБЪЛГАРИЯ\t\t645123456\t20150301\tМВР\tПловдив\t"
        "гр. Пловдив\tгр. Пловдив\n");
    for (int i = 0; i < kResidents; ++i)
        out.write((personalNumber(i) + QStringLiteral("\tИВАН%1\t").arg(i) + tail).toUtf8());
    out.close();
    const QString conf = dir + QStringLiteral("/pelvor.conf");
    QFile c(conf);
    if (!c.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(conf));
    c.write(("[PopulationRegister]\nPlugin=libpelvor-residents.so\nResidentsFile=" + residents + "\n").toUtf8());
    c.close();
    // Set before any TPersonInfo below is constructed, so each one is built after the
    // configuration exists.
    qputenv("PELVOR_CONFIG", conf.toUtf8());
}

void Start(benchmark::State& state) {
    prepare();
    // A new TPersonInfo is built in every iteration, so each timed step covers a whole start over
    // the residents file.
    for (auto _ : state) {
        TPersonInfo info;
        if (!info.Connected())
            state.SkipWithError(qPrintable(info.ConnectionError()));
    }
}
BENCHMARK(Start)->Unit(benchmark::kMillisecond);

void LookupFound(benchmark::State& state) {
    prepare();
    TPersonInfo info;
    QStringList numbers;
    // The stride 7919, taken modulo kResidents in 64 bits, spreads the thousand samples over the
    // file. For example, i = 100 gives 791900 % 300000 = 191900.
    for (int i = 0; i < 1000; ++i)
        numbers << personalNumber(int((i * 7919LL) % kResidents));
    int i = 0;
    for (auto _ : state) {
        // The index wraps with % numbers.size(), so the thousand numbers repeat in the same order.
        if (!info.Lookup(numbers[i++ % numbers.size()]))
            state.SkipWithError("a resident was not found");
        benchmark::DoNotOptimize(info.LastName);
    }
}
BENCHMARK(LookupFound)->Unit(benchmark::kMicrosecond);

void LookupMissing(benchmark::State& state) {
    prepare();
    TPersonInfo info;
    const QString number = QStringLiteral("9912319999");
    // The lookup result is not checked here; DoNotOptimize only keeps the call from being dropped.
    for (auto _ : state)
        benchmark::DoNotOptimize(info.Lookup(number));
}
BENCHMARK(LookupMissing)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
