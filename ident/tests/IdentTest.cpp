/*
 * Unit tests for the personal number rules, the yes/no codes, the digit helpers, whole years from
 * days and the date text reader, all under GoogleTest. The age tests pin the clock with a
 * FixedClock that lives only inside its own block, so each block sees one fixed moment. Expected
 * dates are built with day(), the same midnight TDateTime that PersonalNumberDate returns.
 */
#include "ident/Dates.h"
#include "ident/PersonalNumber.h"
#include "ident/YesNo.h"

#include "platform/Clock.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace pelvor;

namespace {
// Midnight of the given date as a TDateTime, matching what PersonalNumberDate returns for a birth
// date.
TDateTime day(int y, int m, int d) { return toTDateTime(QDate(y, m, d)); }
} // namespace

TEST(PersonalNumber, CheckDigit) {
    // "7501020050" is valid because its sum of 87 leaves 10, which maps to check digit 0. The
    // all-zero placeholder is valid, with a sum of 0.
    struct Case {
        const char* number;
        bool valid;
    } cases[] = {
        {"7501020018", true},  {"7501020017", false}, {"7501020050", true}, {"7501020051", false},
        {"0041010002", true},  {"0000000000", true},  {"750102001", false}, {"75010200180", false},
        {"75010 0018", false}, {"+501020018", false}, {"750102001a", false}, {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidPersonalNumber(QString::fromLatin1(c.number)), c.valid) << c.number;
}

TEST(PersonalNumber, CheckDigitNeedsNineDigits) {
    // 7·2 + 5·4 + 1·5 + 2·9 + 1·6 = 63, and 63 % 11 = 8.
    EXPECT_EQ(PersonalNumberCheckDigit(QStringLiteral("750102001")), 8);
    for (const char* text : {"", "75010200", "75010200a", "7501 2001"})
        EXPECT_EQ(PersonalNumberCheckDigit(QString::fromLatin1(text)), -1) << text;
}

// Builds a number with a correct check digit from its first nine digits.
static QString withCheck(const QString& nine) { return nine + QString::number(PersonalNumberCheckDigit(nine)); }

TEST(PersonalNumber, BirthDateAndCentury) {
    EXPECT_EQ(PersonalNumberDate(QStringLiteral("7501020018"), 0), day(1975, 1, 2));
    EXPECT_EQ(PersonalNumberDate(QStringLiteral("0041010002"), 0), day(2000, 1, 1));
    // Month code 21 is January of the 1800s, so 99 gives 1899.
    EXPECT_EQ(PersonalNumberDate(withCheck(QStringLiteral("992101001")), 0), day(1899, 1, 1));
    // Month code 52 is December of the 2000s.
    EXPECT_EQ(PersonalNumberDate(withCheck(QStringLiteral("055215001")), 0), day(2005, 12, 15));
    // Codes 13, 20, 33, 40, 53 and 99 leave a month past 12, and 00 a month of 0, so each gives no
    // date even with a correct check digit.
    for (const char* mm : {"13", "20", "33", "40", "53", "99", "00"})
        EXPECT_EQ(PersonalNumberDate(withCheck(QStringLiteral("75") + QLatin1String(mm) + QStringLiteral("01001")), 0), 0) << mm;
    // The placeholder passes the check digit but has month 00, so it has no birth date.
    EXPECT_EQ(PersonalNumberDate(QStringLiteral("0000000000"), 0), 0);
    EXPECT_EQ(PersonalNumberDate(QStringLiteral("7501020017"), 0), 0);
    EXPECT_EQ(PersonalNumberDate(QStringLiteral("7501020018"), 18), day(1993, 1, 2));
    // A backward shift keeps the same day and month, with no leap-day rule.
    EXPECT_EQ(PersonalNumberDate(QStringLiteral("7501020018"), -1), day(1974, 1, 2));
}

// Any count of years is taken; a year the four-digit dates cannot hold gives no date.
TEST(PersonalNumber, YearsBeyondTheCalendar) {
    const QString n = QStringLiteral("7501020018"); // 02.01.1975
    // 1975 + 8024 is 9999, the last year that still gives a date, and 1975 - 1974 is year 1. One
    // more year either way gives 0. The extreme counts are added in 64 bits, so they give 0 rather
    // than wrapping.
    const struct {
        int years;
        TDateTime date;
    } cases[] = {
        {8024, day(9999, 1, 2)}, {8025, 0}, {-1974, day(1, 1, 2)}, {-1975, 0}, {2147483647, 0}, {2147483647 - 1975, 0},
        {-2147483647 - 1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PersonalNumberDate(n, c.years), c.date) << c.years;
}

TEST(PersonalNumber, TwentyNinthOfFebruary) {
    const QString leap = withCheck(QStringLiteral("840229001")); // 29.02.1984
    EXPECT_EQ(PersonalNumberDate(leap, 0), day(1984, 2, 29));
    // Moving forward turns 29 February into 1 March; 1985 has no 29 February, so that number gives
    // no date at all.
    EXPECT_EQ(PersonalNumberDate(leap, 18), day(2002, 3, 1));
    EXPECT_EQ(PersonalNumberDate(leap, 20), day(2004, 3, 1)); // also in a leap year
    EXPECT_EQ(PersonalNumberDate(withCheck(QStringLiteral("850229001")), 0), 0);
}

TEST(PersonalNumber, AgeLimitsTurnAtMidnight) {
    const QString n = QStringLiteral("7501020018"); // 18 on 02.01.1993, 35 on 02.01.2010
    {
        // One second before the 18th birthday's midnight still counts as under 18; at the midnight
        // itself it no longer does.
        FixedClock c(naive(QDate(1993, 1, 1), QTime(23, 59, 59)));
        EXPECT_TRUE(IsUnder18(n));
    }
    {
        FixedClock c(naive(QDate(1993, 1, 2)));
        EXPECT_FALSE(IsUnder18(n));
    }
    {
        FixedClock c(naive(QDate(2010, 1, 1), QTime(12, 0)));
        EXPECT_TRUE(IsUnder35(n));
    }
    {
        FixedClock c(naive(QDate(2010, 1, 2)));
        EXPECT_FALSE(IsUnder35(n));
        // A wrong check digit gives no birth date, so the number is never under 18.
        EXPECT_FALSE(IsUnder18(QStringLiteral("7501020017")));
    }
}

TEST(SharedHelpers, YesNoDigitsAndYears) {
    EXPECT_EQ(YesNoText(2), QStringLiteral("Да"));
    EXPECT_EQ(YesNoText(1), QStringLiteral("Не"));
    EXPECT_EQ(YesNoText(0), QStringLiteral("Не"));
    EXPECT_TRUE(YesNoIsYes(2));
    EXPECT_FALSE(YesNoIsYes(-1));
    EXPECT_EQ(YesNoCode(true), 2);
    EXPECT_EQ(YesNoCode(false), 1);

    EXPECT_TRUE(IsAllDigits(QString()));
    EXPECT_TRUE(IsAllDigits(QStringLiteral("0123")));
    EXPECT_FALSE(IsAllDigits(QStringLiteral("1 ")));
    EXPECT_TRUE(IsTenDigitNumber(QStringLiteral("0000000000")));
    for (const char* t : {"123456789", "12345678901", "12345 6789", "-123456789", "123456789a"})
        EXPECT_FALSE(IsTenDigitNumber(QString::fromLatin1(t))) << t;

    // 364 days is still 0 whole years and 365 is 1; 1460 and 1461 are both 4, and 1826 is 5.
    const std::pair<int, int> years[] = {{0, 0}, {364, 0}, {365, 1}, {730, 2}, {1460, 4}, {1461, 4}, {1826, 5}};
    for (auto [days, y] : years)
        EXPECT_EQ(WholeYearsFromDays(days), y) << days;
}

TEST(SharedHelpers, ParseDateTimeText) {
    EXPECT_EQ(ParseDateTimeText(QStringLiteral("5.3.2004")), day(2004, 3, 5));
    EXPECT_EQ(ParseDateTimeText(QStringLiteral("3/5/2004")), day(2004, 3, 5));
    EXPECT_EQ(ParseDateTimeText(QStringLiteral("05.03.2004 10:30")), toTDateTime(QDate(2004, 3, 5), QTime(10, 30)));
    EXPECT_EQ(ParseDateTimeText(QStringLiteral("05.03.2004 10:30:15")),
              toTDateTime(QDate(2004, 3, 5), QTime(10, 30, 15)));
    // A trailing word that is no time is ignored, leaving the date at midnight.
    EXPECT_EQ(ParseDateTimeText(QStringLiteral("05.03.2004 утре")), day(2004, 3, 5));
    EXPECT_EQ(ParseDateTimeText(QStringLiteral("31.04.2004")), 0);
    // An impossible day stays no date even with a valid time after it.
    EXPECT_EQ(ParseDateTimeText(QStringLiteral("31.04.2004 10:00")), 0);
    EXPECT_EQ(ParseDateTimeText(QString()), 0);
    EXPECT_EQ(ParseDateTimeText(QStringLiteral("01.01.5000")), day(5000, 1, 1));
    // The day the date values begin is a date, told apart from a text that is none.
    EXPECT_EQ(ReadDateTimeText(QStringLiteral("30.12.1899")), std::optional<TDateTime>(0));
    // ReadDateTimeText tells a non-date apart with nullopt, where ParseDateTimeText returns 0, the
    // same value as 30.12.1899.
    EXPECT_EQ(ReadDateTimeText(QStringLiteral("31.04.2004")), std::nullopt);
    EXPECT_EQ(ReadDateTimeText(QStringLiteral("05.03.2004 10:30")), toTDateTime(QDate(2004, 3, 5), QTime(10, 30)));
}
