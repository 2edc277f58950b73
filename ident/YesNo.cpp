/*
 * Only code 2 reads as yes; 0, -1 and any other value give no and "Не".
 */
#include "YesNo.h"

namespace pelvor {

QString YesNoText(int code) { return code == 2 ? QStringLiteral("Да") : QStringLiteral("Не"); }
bool YesNoIsYes(int code) { return code == 2; }
int YesNoCode(bool yes) { return yes ? 2 : 1; }

} // namespace pelvor
