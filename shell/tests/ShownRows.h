#pragma once
// What the main window's card list shows, for the tests that search it.
#include "shell/MainForm.h"

#include <QList>

#include <algorithm>

namespace pelvor::test {

// Registration numbers of the rows the list shows, in ascending order.
inline QList<int> shownRegNums(TMainForm& form) {
    QList<int> out;
    for (int r = 0; r < form.list().rowCount(); ++r)
        out << form.list().field(r, QStringLiteral("REG_NUM")).toInt();
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace pelvor::test
