#pragma once
// The one way a value is written into SQL text: as a string literal with
// its quotes doubled. Values normally travel as parameters; this serves the
// statements whose text is kept, such as the card list's filter line.
#include <QString>

namespace pelvor::fb {

// 'text' with every ' doubled.
inline QString sqlLiteral(const QString& text) {
    QString out = text;
    out.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

} // namespace pelvor::fb
