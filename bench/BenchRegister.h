#pragma once
// The generated register the benchmarks run against.
#include "platform/firebird/Firebird.h"

namespace pelvor::bench {

// A register of `families` demo families in the benchmark folder
// (PELVOR_BENCH_DIR, by default the system's temporary folder), generated on
// first use and reused afterwards. Prints how long the generation took.
fb::ConnectParams benchRegister(int families);

// Seconds since an arbitrary start, for timing.
double seconds();

} // namespace pelvor::bench
