/*
 * Validates field text with three checks in a fixed order (code page, then control characters,
 * then length) and returns the Bulgarian message of the first one that fails;
 * firstControlCharacter names the offending character for that message.
 */
#include "FieldText.h"

#include "Win1251.h"

namespace pelvor {

QString firstControlCharacter(const QString& text, FieldLines lines) {
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        // Only code points below 0x20 and DEL (0x7F) count as control characters; everything else
        // passes.
        if (c >= 0x20 && c != 0x7F)
            continue;
        const bool lineBreak = c == u'\n' || c == u'\r';
        if (lines == FieldLines::Multi && (lineBreak || c == u'\t'))
            continue;
        if (lineBreak)
            return QStringLiteral("нов ред");
        if (c == u'\t')
            return QStringLiteral("табулация");
        // Example: a NUL is reported as code 0 and a form feed as code 12.
        return QStringLiteral("управляващ знак с код %1").arg(int(c));
    }
    return {};
}

QString checkFieldText(const QString& fieldLabel, const QString& text, int maxLength, FieldLines lines) {
    const QString bad = firstUnencodable(text);
    if (!bad.isEmpty())
        return QStringLiteral("Полето „%1“ съдържа знак, който не може да бъде записан: „%2“.").arg(fieldLabel, bad);
    // A pasted line break or tab would show as a blank and break the lists
    // and files the value goes into.
    const QString control = firstControlCharacter(text, lines);
    if (!control.isEmpty())
        return QStringLiteral("Полето „%1“ не може да съдържа %2.").arg(fieldLabel, control);
    // The length counts UTF-16 units of the text; a maxLength of 0 or less turns the check off.
    if (maxLength > 0 && text.size() > maxLength)
        return QStringLiteral("Полето „%1“ може да съдържа най-много %2 знака.").arg(fieldLabel).arg(maxLength);
    return {};
}

} // namespace pelvor
