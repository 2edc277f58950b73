/*
 * Applies the field checks to a text with the length the schema gives for its column.
 */
#include "FieldCheck.h"

#include "Schema.h"

namespace pelvor {

QString checkColumnText(const QString& fieldLabel, const QString& text, const QString& table, const QString& column,
                        FieldLines lines) {
    return checkFieldText(fieldLabel, text, columnLength(table, column), lines);
}

} // namespace pelvor
