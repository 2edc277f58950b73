/*
 * Checks that dates convert to a day count starting at 30 December 1899, with the time of day as a
 * fraction. It also checks that texts drop a midnight time, and that FixedClock overrides
 * Clock::now only while it is in scope.
 */
#include "platform/Clock.h"
#include "platform/DateTime.h"

#include <gtest/gtest.h>

using namespace pelvor;

TEST(DateTime, CountsDaysFromTheEpoch) {
    EXPECT_DOUBLE_EQ(toTDateTime(QDate(1899, 12, 30)), 0.0);
    EXPECT_DOUBLE_EQ(toTDateTime(QDate(1900, 1, 1)), 2.0);
    // 38051 whole days plus noon, half a day, gives 38051.5; reading back .75 gives 18:00.
    EXPECT_DOUBLE_EQ(toTDateTime(QDate(2004, 3, 5), QTime(12, 0)), 38051.5);
    const QDateTime back = fromTDateTime(38051.75);
    EXPECT_EQ(back.date(), QDate(2004, 3, 5));
    EXPECT_EQ(back.time(), QTime(18, 0));
}

TEST(DateTime, TextsLeaveOutMidnight) {
    EXPECT_EQ(dateTimeText(naive(QDate(2005, 3, 15))), QStringLiteral("15.03.2005"));
    EXPECT_EQ(dateTimeText(naive(QDate(2005, 3, 15), QTime(9, 5, 7))), QStringLiteral("15.03.2005 09:05:07"));
}

TEST(Clock, CanBeFixed) {
    {
        FixedClock fixed(naive(QDate(2005, 3, 15), QTime(10, 0)));
        EXPECT_EQ(Clock::now(), naive(QDate(2005, 3, 15), QTime(10, 0)));
    }
    EXPECT_GT(Clock::now().date().year(), 2020);
}
