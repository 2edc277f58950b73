/*
 * Implements the personal number rules: a weighted modulo-11 check digit over the first nine
 * digits, validity as exactly ten digits ending in that digit, building a number from a birth date
 * and a serial with a century code added to the month, and reading the birth date back, shifted by
 * whole years when asked. The age tests compare that shifted date with the clock. Dates are
 * TDateTime values at midnight, and 0 means no date.
 */
#include "PersonalNumber.h"

#include "platform/Clock.h"

#include <QDate>

namespace pelvor {

int PersonalNumberCheckDigit(const QString& nineDigits) {
    // Weight of each of the first nine digits. For "750102001" the sum is 14+20+0+5+0+18+0+0+6 =
    // 63, and 63 % 11 = 8 is its check digit.
    static constexpr int kWeights[9] = {2, 4, 8, 5, 10, 9, 7, 3, 6};
    if (nineDigits.size() < 9 || !IsAllDigits(nineDigits.left(9)))
        return -1;
    int sum = 0;
    for (int i = 0; i < 9; ++i)
        sum += (nineDigits[i].unicode() - '0') * kWeights[i];
    const int r = sum % 11;
    // A remainder of 10 has no single digit, so it maps to 0. "7501020050" sums to 87, which
    // leaves remainder 10, so its last digit must be 0.
    return r == 10 ? 0 : r;
}

bool IsValidPersonalNumber(const QString& number) {
    if (number.size() != 10 || !IsAllDigits(number))
        return false;
    // The length check comes first, so number[9] is always in range here.
    return number[9].unicode() - '0' == PersonalNumberCheckDigit(number);
}

QString MakePersonalNumber(const QDate& birth, int serial) {
    const int year = birth.year();
    // The century goes into the month: +40 from 2000 on, +20 before 1900. So 1899-01 writes "21"
    // and 2005-12 writes "52".
    const int monthCode = birth.month() + (year >= 2000 ? 40 : year < 1900 ? 20 : 0);
    const QString nine = QStringLiteral("%1%2%3%4")
                             .arg(year % 100, 2, 10, QLatin1Char('0'))
                             .arg(monthCode, 2, 10, QLatin1Char('0'))
                             .arg(birth.day(), 2, 10, QLatin1Char('0'))
                             .arg(serial % 1000, 3, 10, QLatin1Char('0'));
    return nine + QString::number(PersonalNumberCheckDigit(nine));
}

TDateTime PersonalNumberDate(const QString& number, int years) {
    if (!IsValidPersonalNumber(number))
        return 0;
    const int yy = number.mid(0, 2).toInt();
    const int mm = number.mid(2, 2).toInt();
    int day = number.mid(4, 2).toInt();
    // Any count of years: the sum is taken wide, and a year beyond four
    // digits, where the register's dates end, gives no date.
    qint64 year = 1900LL + yy + years;
    int month;
    // Codes above 40 are the 2000s and codes above 20 the 1800s. Codes 13-20, 33-40 and 53 or more
    // leave a month past 12, which the range check below rejects.
    if (mm > 40) {
        month = mm - 40;
        year += 100;
    } else if (mm > 20) {
        month = mm - 20;
        year -= 100;
    } else {
        month = mm;
    }
    // Only a forward shift does this, and it does so even into a leap year: 29.02.1984 plus 20
    // years gives 01.03.2004, not 29.02.2004.
    if (day == 29 && month == 2 && years > 0) {
        day = 1;
        month = 3;
    }
    // The year and month are checked before QDate is built, so no out-of-range value ever reaches
    // the date constructor.
    if (month < 1 || month > 12 || year < 1 || year > 9999)
        return 0;
    const QDate date(int(year), month, day);
    if (!date.isValid())
        return 0;
    return toTDateTime(date);
}

namespace {
// Strictly earlier: at the birthday's midnight itself the person already counts as of age.
bool isBefore(const QString& number, int years) {
    return toTDateTime(Clock::now()) < PersonalNumberDate(number, years);
}
} // namespace

bool IsUnder18(const QString& number) { return isBefore(number, 18); }
bool IsUnder35(const QString& number) { return isBefore(number, 35); }

bool IsAllDigits(const QString& text) {
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

bool IsTenDigitNumber(const QString& text) { return text.size() == 10 && IsAllDigits(text); }

} // namespace pelvor
