/*
 * Opens a file through the installed handler when there is one, otherwise through xdg-open started
 * detached; failures come back as an OpenResult carrying a reason text.
 */
#include "Opener.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace pelvor {
namespace {

OpenResult systemOpen(const QString& path) {
    if (!QFileInfo::exists(path))
        return {false, QStringLiteral("The system cannot find the file specified.")};
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (tool.isEmpty())
        return {false, QStringLiteral("There is no application associated with the given file name extension.")};
    // Only a failed start is reported; what the opened program does afterwards is not awaited.
    if (!QProcess::startDetached(tool, {path}))
        return {false, QStringLiteral("The operating system denied access to the specified file.")};
    return {};
}

OpenHandler& handler() {
    static OpenHandler h;
    return h;
}

} // namespace

// An empty std::function tests false, so an empty handler falls back to the system opener.
OpenResult openWithSystem(const QString& path) { return handler() ? handler()(path) : systemOpen(path); }

OpenHandler setOpenHandler(OpenHandler h) {
    auto previous = handler();
    handler() = std::move(h);
    return previous;
}

} // namespace pelvor
