/*
 * Resolves a plugin library name to a file beside the running program, or leaves it to the
 * system's search.
 */
#include "PluginFile.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace pelvor {
namespace {

QString programDir() {
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Without a QCoreApplication, the folder comes from the /proc/self/exe link.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

} // namespace

QString pluginFile(const QString& nameOrPath) {
    if (nameOrPath.contains(QLatin1Char('/')))
        return nameOrPath;
    const QString beside = programDir() + QLatin1Char('/') + nameOrPath;
    return QFileInfo::exists(beside) ? beside : nameOrPath;
}

} // namespace pelvor
