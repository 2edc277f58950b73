#pragma once
// Where a library the program loads at run time (the login library, the
// population register's plugin) is found. Both are loaded with QLibrary from
// the file this names.
#include <QString>

namespace pelvor {

// A name holding a '/' is a path and is used as it is. A bare file name is
// the file of that name beside the program when there is one; otherwise the
// name itself, for the system's library search.
QString pluginFile(const QString& nameOrPath);

} // namespace pelvor
