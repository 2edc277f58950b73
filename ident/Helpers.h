#pragma once
// Personal number rules, age tests and the small helpers every window shares.
// None of them touches the database; none raises an error for bad input.
#include "platform/DateTime.h"

#include <QString>

namespace pelvor {

// The placeholder personal number of an expected child.
inline const QString kExpectedChildNumber = QStringLiteral("0000000000");

bool IsValidPersonalNumber(const QString& number);
// The check digit of the first nine digits of a personal number; -1 when
// the text does not start with nine digits.
int PersonalNumberCheckDigit(const QString& nineDigits);
// A valid personal number of someone born on `birth`; `serial` (0-999) fills
// digits 7-9 (an odd ninth digit marks a woman).
QString MakePersonalNumber(const QDate& birth, int serial);
// The birth date moved forward by `years` (00:00), or 0 for an invalid number
// or an impossible date.
TDateTime PersonalNumberDate(const QString& number, int years);
bool IsUnder18(const QString& number);
bool IsUnder35(const QString& number);

// Yes/no code of stored flags such as ALONE_PARENT: 2 yes, 1 no.
QString YesNoText(int code);
bool YesNoIsYes(int code);
int YesNoCode(bool yes);

bool IsAllDigits(const QString& text);
bool IsTenDigitNumber(const QString& text);
int WholeYearsFromDays(int days);

// A modal warning box captioned "Warning" with one OK button.
void ShowWarning(const QString& text);

// "dd.mm.yyyy[ hh:mm[:ss]]" or "M/d/yyyy[ ...]" → date-time value, or 0.
TDateTime ParseDateTimeText(const QString& text);

} // namespace pelvor
