#pragma once
// Date texts and day counts as the windows read and show them.
#include "platform/DateTime.h"

#include <QString>

namespace pelvor {

// Whole years in a number of days, a leap day every fourth year.
int WholeYearsFromDays(int days);

// "dd.mm.yyyy[ hh:mm[:ss]]" or "M/d/yyyy[ ...]" → date-time value, or 0.
TDateTime ParseDateTimeText(const QString& text);

} // namespace pelvor
