#pragma once
// Date texts and day counts as the windows read and show them.
#include "platform/DateTime.h"

#include <QString>

#include <optional>

namespace pelvor {

// Whole years in a number of days, a leap day every fourth year.
int WholeYearsFromDays(int days);

// "dd.mm.yyyy[ hh:mm[:ss]]" or "M/d/yyyy[ ...]" → date-time value, or 0.
TDateTime ParseDateTimeText(const QString& text);
// The same, or nothing when the text is not a date, so that the date
// 30.12.1899 (the value 0) stays apart from a text that is none.
std::optional<TDateTime> ReadDateTimeText(const QString& text);

} // namespace pelvor
