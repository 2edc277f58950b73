#pragma once
// Personal number rules: the check digit, the birth date with its century
// code and the age tests. None of them raises an error for bad input.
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
// or an impossible date (a year beyond 9999 among them).
TDateTime PersonalNumberDate(const QString& number, int years);
// Compared with the clock's current date and time.
bool IsUnder18(const QString& number);
bool IsUnder35(const QString& number);

// Digits only (an empty text passes).
bool IsAllDigits(const QString& text);
// Exactly ten digits.
bool IsTenDigitNumber(const QString& text);

} // namespace pelvor
