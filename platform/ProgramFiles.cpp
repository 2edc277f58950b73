/*
 * Finds files shipped with the program relative to its own folder: libraries beside it or in
 * ../lib/pelvor, data files beside it or in ../share/pelvor, with the first that exists winning.
 * The *From variants take that folder as a parameter.
 */
#include "ProgramFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace pelvor {

QString programDir() {
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

QString pluginFileFrom(const QString& dir, const QString& nameOrPath) {
    if (nameOrPath.contains(QLatin1Char('/')))
        return nameOrPath;
    // Example: a program in /usr/bin looks at /usr/bin/name, then /usr/lib/pelvor/name.
    for (const QString& folder : {dir, QDir::cleanPath(dir + QStringLiteral("/../lib/pelvor"))}) {
        const QString path = folder + QLatin1Char('/') + nameOrPath;
        if (QFileInfo::exists(path))
            return path;
    }
    return nameOrPath;
}

QString pluginFile(const QString& nameOrPath) { return pluginFileFrom(programDir(), nameOrPath); }

QStringList programDataFoldersFrom(const QString& dir) {
    return {dir, QDir::cleanPath(dir + QStringLiteral("/../share/pelvor"))};
}

QStringList programDataFolders() { return programDataFoldersFrom(programDir()); }

QString programDataFile(const QString& name) {
    for (const QString& folder : programDataFolders()) {
        const QString path = folder + QLatin1Char('/') + name;
        // isFile skips a folder of that name.
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

} // namespace pelvor
