#include "FieldCheck.h"

#include "Schema.h"
#include "platform/Win1251.h"

namespace pelvor {

QString checkFieldText(const QString& fieldLabel, const QString& text, int maxLength) {
    const QString bad = firstUnencodable(text);
    if (!bad.isEmpty())
        return QStringLiteral("Полето „%1“ съдържа знак, който не може да бъде записан: „%2“.").arg(fieldLabel, bad);
    if (maxLength > 0 && text.size() > maxLength)
        return QStringLiteral("Полето „%1“ може да съдържа най-много %2 знака.").arg(fieldLabel).arg(maxLength);
    return {};
}

QString checkColumnText(const QString& fieldLabel, const QString& text, const QString& table, const QString& column) {
    return checkFieldText(fieldLabel, text, columnLength(table, column));
}

} // namespace pelvor
