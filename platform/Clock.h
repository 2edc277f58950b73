#pragma once
// The one source of the workstation's current date and time. Tests fix it.
#include <QDateTime>

namespace pelvor {

class Clock {
public:
    // Current local wall-clock time as a zone-free value (see DateTime.h).
    static QDateTime now();
    static void setFixed(const QDateTime& value); // tests
    static void reset();
};

// Fixes the clock for the lifetime of the object.
class FixedClock {
public:
    explicit FixedClock(const QDateTime& value) { Clock::setFixed(value); }
    ~FixedClock() { Clock::reset(); }
    FixedClock(const FixedClock&) = delete;
    FixedClock& operator=(const FixedClock&) = delete;
};

} // namespace pelvor
