/*
 * Serves the local wall-clock time as a zone-free value, or the value setFixed stored until reset
 * clears it.
 */
#include "Clock.h"

#include "DateTime.h"

#include <optional>

namespace pelvor {
namespace {
std::optional<QDateTime>& fixedValue() {
    static std::optional<QDateTime> value;
    return value;
}
} // namespace

QDateTime Clock::now() {
    if (fixedValue())
        return *fixedValue();
    const QDateTime local = QDateTime::currentDateTime();
    return naive(local.date(), local.time());
}

// The value is stored stripped of its zone, so now() returns the same kind of value either way.
void Clock::setFixed(const QDateTime& value) { fixedValue() = naive(value.date(), value.time()); }
void Clock::reset() { fixedValue().reset(); }

} // namespace pelvor
