/*
 * Turns texts typed as "dd.mm.yyyy" or "M/d/yyyy", with an optional time, into TDateTime values.
 * It also counts whole years in a span of days. The date part is split at the first blank, checked
 * for digits and lengths, and built into a QDate. A time that cannot be read falls back to
 * midnight instead of rejecting the whole text.
 */
#include "Dates.h"

#include "PersonalNumber.h"

#include <QDate>
#include <QStringList>

namespace pelvor {

// 1461 days make four years. For example, 1500 days gives 4·1 + 39/365 = 4, and 800 days gives 0 +
// 800/365 = 2.
int WholeYearsFromDays(int days) { return 4 * (days / 1461) + (days % 1461) / 365; }

namespace {

// A date or time part as a plain number of digits; false when it is not one.
bool readNumber(const QString& s, int& out) {
    // An empty part, or one that IsAllDigits rejects, is refused before toInt, so signs and blanks
    // never pass as numbers.
    if (s.isEmpty() || !IsAllDigits(s))
        return false;
    bool ok = false;
    out = s.toInt(&ok);
    return ok;
}

bool readTime(const QString& text, QTime& out) {
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() < 2 || parts.size() > 3)
        return false;
    int h = 0, m = 0, s = 0;
    if (!readNumber(parts[0].trimmed(), h) || !readNumber(parts[1].trimmed(), m))
        return false;
    if (parts.size() == 3 && !readNumber(parts[2].trimmed(), s))
        return false;
    out = QTime(h, m, s);
    return out.isValid();
}

} // namespace

TDateTime ParseDateTimeText(const QString& text) { return ReadDateTimeText(text).value_or(0); }

// For example, "1/2/2024" is read as 2 January 2024 and "01.02.2024 10:30" as 1 February at 10:30.
std::optional<TDateTime> ReadDateTimeText(const QString& text) {
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    QString datePart = blank < 0 ? text : text.left(blank);
    // A slash anywhere in the date marks month-first order. The slashes are then turned into dots
    // so one split serves both forms.
    const bool american = datePart.contains(QLatin1Char('/'));
    datePart.replace(QLatin1Char('/'), QLatin1Char('.'));
    const QStringList parts = datePart.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return std::nullopt;
    int a = 0, b = 0, year = 0;
    if (!readNumber(parts[0], a) || !readNumber(parts[1], b) || !readNumber(parts[2], year))
        return std::nullopt;
    // Day and month take one or two digits, and the year exactly four, so "1.2.24" is refused.
    if (parts[0].size() > 2 || parts[1].size() > 2 || parts[2].size() != 4)
        return std::nullopt;
    const int day = american ? b : a;
    const int month = american ? a : b;
    const QDate date(year, month, day);
    // QDate refuses impossible dates such as 31.02.2024, and a year below 1 is refused as well.
    if (year < 1 || !date.isValid())
        return std::nullopt;
    QTime time(0, 0);
    if (blank >= 0) {
        const QString rest = text.mid(blank + 1).trimmed();
        QTime parsed;
        // Text after the blank that is not a time, such as "10h", is ignored and the date keeps
        // midnight.
        if (!rest.isEmpty() && readTime(rest, parsed))
            time = parsed;
    }
    return toTDateTime(date, time);
}

} // namespace pelvor
