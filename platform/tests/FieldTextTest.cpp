#include "platform/FieldText.h"

#include <gtest/gtest.h>

using namespace pelvor;

// A line edit's text holds no control characters; a memo keeps its line
// breaks and tabs and nothing else below the blank.
TEST(FieldText, ControlCharactersByKindOfField) {
    struct Case {
        QString text;
        FieldLines lines;
        const char* named; // empty: accepted
    };
    const Case cases[] = {
        {QStringLiteral("ред\nдруг"), FieldLines::Single, "нов ред"},
        {QStringLiteral("ред\r\nдруг"), FieldLines::Single, "нов ред"},
        {QStringLiteral("а\tб"), FieldLines::Single, "табулация"},
        {QStringLiteral("а") + QChar(u'\0') + QStringLiteral("б"), FieldLines::Single, "управляващ знак с код 0"},
        {QStringLiteral("а\x1b"
                        "б"),
         FieldLines::Single, "управляващ знак с код 27"},
        {QStringLiteral("а\x7f"), FieldLines::Single, "управляващ знак с код 127"},
        {QStringLiteral("ред\r\nдруг\tтретия"), FieldLines::Multi, ""},
        {QStringLiteral("а") + QChar(u'\0'), FieldLines::Multi, "управляващ знак с код 0"},
        {QStringLiteral("а") + QChar(0x98), FieldLines::Single, ""}, // the code page's 0x98, as legacy texts hold it
    };
    for (const Case& c : cases) {
        const QString message = checkFieldText(QStringLiteral("Адрес"), c.text, 100, c.lines);
        if (*c.named == 0) {
            EXPECT_TRUE(message.isEmpty()) << message.toStdString();
        } else {
            EXPECT_EQ(message, QStringLiteral("Полето „Адрес“ не може да съдържа %1.").arg(QString::fromUtf8(c.named)))
                << c.text.toStdString();
        }
    }
}
