#pragma once
// Checks a text before it is written to a column of the register: the
// field's checks (platform/FieldText.h) with the column's length.
#include "platform/FieldText.h"

#include <QString>

namespace pelvor {

// Empty when the text may be written; otherwise the message naming the field.
QString checkColumnText(const QString& fieldLabel, const QString& text, const QString& table, const QString& column,
                        FieldLines lines = FieldLines::Single);

} // namespace pelvor
