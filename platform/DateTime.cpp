/*
 * Converts between QDate/QTime values and TDateTime, a day count from 30.12.1899 with the time of
 * day as a fraction, and formats dates as dd.MM.yyyy text; every QDateTime this file returns is
 * built by naive() as a Qt::UTC container.
 */
#include "DateTime.h"

#include <cmath>

namespace pelvor {
namespace {
const QDate kEpoch(1899, 12, 30);
}

TDateTime toTDateTime(const QDate& date, const QTime& time) {
    double days = static_cast<double>(kEpoch.daysTo(date));
    // Example: 18:00 is 64800000 ms, a fraction of 0.75.
    double frac = time.isValid() ? time.msecsSinceStartOfDay() / 86400000.0 : 0.0;
    // Delphi's encoding of dates before the epoch: the fraction counts away from zero.
    return days < 0 ? days - frac : days + frac;
}

TDateTime toTDateTime(const QDateTime& dt) { return toTDateTime(dt.date(), dt.time()); }

QDateTime fromTDateTime(TDateTime value) {
    double whole = std::trunc(value);
    // fabs undoes the away-from-zero sign of negative values: -1.25 gives whole -1 and frac 0.25,
    // so 29.12.1899 06:00.
    double frac = std::fabs(value - whole);
    qint64 ms = std::llround(frac * 86400000.0);
    QDate date = kEpoch.addDays(static_cast<qint64>(whole));
    if (ms >= 86400000) { // rounding reached the next midnight
        ms = 0;
        date = date.addDays(value < 0 ? -1 : 1);
    }
    return naive(date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
}

QDateTime naive(const QDate& date, const QTime& time) { return QDateTime(date, time, Qt::UTC); }

QString dateText(const QDate& date) { return date.toString(QStringLiteral("dd.MM.yyyy")); }

QString dateTimeText(const QDateTime& dt) {
    if (dt.time() == QTime(0, 0))
        return dateText(dt.date());
    return dateText(dt.date()) + QLatin1Char(' ') + dt.time().toString(QStringLiteral("hh:mm:ss"));
}

} // namespace pelvor
