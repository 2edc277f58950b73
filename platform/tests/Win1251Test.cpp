#include "platform/Win1251.h"

#include <gtest/gtest.h>

using namespace pelvor;

TEST(Win1251, RoundTripsEveryAssignedByte) {
    std::string all;
    for (int b = 1; b < 256; ++b)
        if (b != 0x98)
            all.push_back(static_cast<char>(b));
    std::string back;
    ASSERT_TRUE(toWin1251(fromWin1251(all), back));
    EXPECT_EQ(back, all);
}

TEST(Win1251, EncodesCyrillicAndTypography) {
    std::string out;
    ASSERT_TRUE(toWin1251(QStringLiteral("Иван №5 „ок“ €"), out));
    EXPECT_EQ(out, std::string("\xC8\xE2\xE0\xED \xB9\x35 \x84\xEE\xEA\x93 \x88"));
}

TEST(Win1251, RefusesWhatTheCodePageLacks) {
    for (const QString& s : {QStringLiteral("smile 😀"), QStringLiteral("Ærø ł"), QStringLiteral("中")}) {
        std::string out;
        EXPECT_FALSE(toWin1251(s, out)) << s.toStdString();
        EXPECT_FALSE(fitsWin1251(s));
    }
    EXPECT_EQ(firstUnencodable(QStringLiteral("аб😀в")), QStringLiteral("😀"));
    EXPECT_THROW(toWin1251OrThrow(QStringLiteral("ł")), EncodingError);
}
