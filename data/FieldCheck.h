#pragma once
// Checks a text before it is written to a column: it must fit Windows-1251
// and the column's length. The message names the field as the user knows it.
#include <QString>

namespace pelvor {

// Empty when the text may be written; otherwise the message to show.
QString checkFieldText(const QString& fieldLabel, const QString& text, int maxLength);
// The same against a column of the schema.
QString checkColumnText(const QString& fieldLabel, const QString& text, const QString& table, const QString& column);

} // namespace pelvor
