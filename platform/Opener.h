#pragma once
// Opens a file with the program the system associates with it.
#include <QString>
#include <functional>

namespace pelvor {

struct OpenResult {
    bool ok = true;
    QString error; // the system's reason when !ok
};

using OpenHandler = std::function<OpenResult(const QString& path)>;

OpenResult openWithSystem(const QString& path);
// Replaces the opener (tests); an empty handler restores the system's.
OpenHandler setOpenHandler(OpenHandler handler);

} // namespace pelvor
