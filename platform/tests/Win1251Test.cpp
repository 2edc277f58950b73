/*
 * Checks the code-page helpers. Every byte decodes to its own character and encodes back
 * unchanged. Cyrillic and typographic characters encode to fixed bytes. Characters outside the
 * page are refused by the strict forms, and fitWin1251 replaces each of them, surrogate pairs
 * counted as one, with a question mark.
 */
#include "platform/Win1251.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace pelvor;

TEST(Win1251, RoundTripsEveryByte) {
    // 0x98 too, which the code page leaves unassigned: a legacy text holding
    // it must be written back as it was read.
    std::string all;
    // All 256 byte values, once each, so a lossless round trip needs 256 distinct characters.
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    const QString text = fromWin1251(all);
    ASSERT_EQ(text.size(), 256);
    // Distinct characters show that the decoding is one-to-one; a shared character would leave one
    // of its bytes impossible to write back.
    EXPECT_EQ(QSet<QChar>(text.begin(), text.end()).size(), 256) << "two bytes decode to one character";
    std::string back;
    // On refusal, the failure message shows the first character the encoder rejected.
    ASSERT_TRUE(toWin1251(text, back)) << "refuses \"" << firstUnencodable(text).toStdString() << '"';
    EXPECT_EQ(back, all);
    EXPECT_TRUE(fitsWin1251(text));
    // The throwing form must accept the unassigned byte's character as well.
    EXPECT_EQ(toWin1251OrThrow(fromWin1251("\x98")), "\x98");
}

TEST(Win1251, EncodesCyrillicAndTypography) {
    std::string out;
    ASSERT_TRUE(toWin1251(QStringLiteral("Иван №5 „ок“ €"), out));
    EXPECT_EQ(out, std::string("\xC8\xE2\xE0\xED \xB9\x35 \x84\xEE\xEA\x93 \x88"));
}

TEST(Win1251, RefusesWhatTheCodePageLacks) {
    // U+FFFD stands for a character lost before the text reached the program.
    for (const QString& s : {QStringLiteral("smile 😀"), QStringLiteral("Ærø ł"), QStringLiteral("中"),
                             QString(QChar::ReplacementCharacter)}) {
        std::string out;
        EXPECT_FALSE(toWin1251(s, out)) << s.toStdString();
        EXPECT_FALSE(fitsWin1251(s));
    }
    // The surrogate pair is returned whole, not as half a character.
    EXPECT_EQ(firstUnencodable(QStringLiteral("аб😀в")), QStringLiteral("😀"));
    EXPECT_THROW(toWin1251OrThrow(QStringLiteral("ł")), EncodingError);
}

TEST(Win1251, FitReplacesEachMissingCharacterWithAQuestionMark) {
    const struct {
        QString text;
        QString fitted;
    } cases[] = {
        {QStringLiteral("Иван №5 „ок“ € ёЁ"), QStringLiteral("Иван №5 „ок“ € ёЁ")},
        {QStringLiteral("Łukasz Ærø"), QStringLiteral("?ukasz ?r?")},
        {QStringLiteral("аб😀в"), QStringLiteral("аб?в")}, // a surrogate pair is one character
        {QStringLiteral("😀😀"), QStringLiteral("??")},
        {QString(QChar(0xD83D)) + QStringLiteral("я"), QStringLiteral("?я")}, // a lone surrogate
        {QStringLiteral("中文"), QStringLiteral("??")},
        {QString(), QString()},
    };
    // Each fitted result must itself encode, so a question mark appears only where a character
    // could not.
    for (const auto& c : cases) {
        const QString fitted = fitWin1251(c.text);
        EXPECT_EQ(fitted, c.fitted) << c.text.toStdString();
        EXPECT_TRUE(fitsWin1251(fitted)) << c.text.toStdString();
    }
}
