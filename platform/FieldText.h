#pragma once
// Checks a text typed into a field before it is stored anywhere: it must fit
// Windows-1251, hold no control characters (a memo may hold line breaks and
// tabs) and keep within the field's length. The message names the field as
// the user knows it.
#include <QString>

namespace pelvor {

// How many lines a field holds: a line edit one, a memo any number.
enum class FieldLines { Single, Multi };

// Empty when the text may be stored; otherwise the message to show.
// `maxLength` 0: no limit.
QString checkFieldText(const QString& fieldLabel, const QString& text, int maxLength,
                       FieldLines lines = FieldLines::Single);

// The first control character a field of this kind may not hold, named as
// the user knows it ("нов ред", "табулация", ...); empty when there is none.
QString firstControlCharacter(const QString& text, FieldLines lines = FieldLines::Single);

} // namespace pelvor
