// libFuzzer entry over the date texts. The input's first line is a text as
// typed; the rest picks a date, a time and a way of writing them. A text read
// as a date writes back as one that reads the same, and its time never moves
// its day; a text that is no date stays none with a time after it; a date
// written in any of the accepted ways reads back as itself; whole years of
// days grow with the days.
#include "ident/Dates.h"
#include "platform/fuzz/FuzzSupport.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QDate>

#include <cstdint>
#include <string>

using namespace pelvor;
using pelvor::fuzz::check;

namespace {

void checkText(const QString& text) {
    const std::optional<TDateTime> read = ReadDateTimeText(text);
    check(ParseDateTimeText(text) == read.value_or(0), "ParseDateTimeText is ReadDateTimeText or 0");
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    const QString datePart = blank < 0 ? text : text.left(blank);
    if (!read) {
        check(!ReadDateTimeText(datePart + QStringLiteral(" 10:30")), "a time never makes a date");
        return;
    }
    const QDateTime at = fromTDateTime(*read);
    check(at.date().isValid() && at.date().year() >= 1 && at.date().year() <= 9999, "a date of four-digit years");
    check(at.time().msec() == 0, "a date's time is in whole seconds");
    check(ReadDateTimeText(datePart) == toTDateTime(at.date()), "a time after the date never moves its day");
    check(ReadDateTimeText(dateTimeText(at)) == read, "a date read writes back as itself");
    check(ReadDateTimeText(dateText(at.date())) == toTDateTime(at.date()), "a day read writes back as itself");
}

// The date and time in one of the ways the text may have them.
QString written(const QDate& d, const QTime& t, int way) {
    const auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    const QString year = QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0'));
    QString text;
    switch (way % 4) {
    case 0: text = two(d.day()) + QLatin1Char('.') + two(d.month()) + QLatin1Char('.') + year; break;
    case 1:
        text = QString::number(d.day()) + QLatin1Char('.') + QString::number(d.month()) + QLatin1Char('.') + year;
        break;
    case 2:
        text = QString::number(d.month()) + QLatin1Char('/') + QString::number(d.day()) + QLatin1Char('/') + year;
        break;
    default: text = two(d.month()) + QLatin1Char('/') + two(d.day()) + QLatin1Char('/') + year; break;
    }
    switch (way / 4 % 4) {
    case 0: break;
    case 1: text += QLatin1Char(' ') + two(t.hour()) + QLatin1Char(':') + two(t.minute()); break;
    case 2:
        text +=
            QLatin1Char(' ') + two(t.hour()) + QLatin1Char(':') + two(t.minute()) + QLatin1Char(':') + two(t.second());
        break;
    default:
        text += QStringLiteral("   ") + QString::number(t.hour()) + QLatin1Char(':') + QString::number(t.minute()) +
                QStringLiteral(" ");
        break;
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string typed = in.ConsumeRandomLengthString(40);
    const QDate date = QDate(in.ConsumeIntegralInRange(1, 9999), 1, 1).addDays(in.ConsumeIntegralInRange(0, 365));
    const QTime time(in.ConsumeIntegralInRange(0, 23), in.ConsumeIntegralInRange(0, 59),
                     in.ConsumeIntegralInRange(0, 59));
    const int way = in.ConsumeIntegralInRange(0, 15);
    const int days = in.ConsumeIntegralInRange(0, 4000000);

    checkText(QString::fromUtf8(typed.data(), qsizetype(typed.size())));
    checkText(QString::fromLatin1(typed.data(), qsizetype(typed.size())));

    if (date.year() <= 9999) {
        const QString text = written(date, time, way);
        const bool withTime = way / 4 % 4 != 0;
        const bool withSeconds = way / 4 % 4 == 2;
        const QTime expected =
            withTime ? QTime(time.hour(), time.minute(), withSeconds ? time.second() : 0) : QTime(0, 0);
        check(ReadDateTimeText(text) == toTDateTime(date, expected), "a written date reads back as itself");
        checkText(text);
    }

    const int years = WholeYearsFromDays(days);
    check(years >= 0 && years <= WholeYearsFromDays(days + 1), "whole years grow with the days");
    check(365 * years <= days && days < 366 * (years + 1), "a whole year is 365 or 366 days");
    return 0;
}
