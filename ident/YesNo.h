#pragma once
// The yes/no code of stored flags such as ALONE_PARENT: 2 yes, 1 no.
#include <QString>

namespace pelvor {

QString YesNoText(int code);
bool YesNoIsYes(int code);
int YesNoCode(bool yes);

} // namespace pelvor
