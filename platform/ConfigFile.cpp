/*
 * Builds the three places the configuration file may be from the environment, then picks the one
 * in force: PELVOR_CONFIG outright, otherwise the first existing user or system file.
 */
#include "ConfigFile.h"

#include <QDir>
#include <QFileInfo>

namespace pelvor {

QString xdgBaseDirectory(const char* variable, const QString& fallback) {
    const QString value = qEnvironmentVariable(variable);
    // An unset variable reads as an empty string, which is not absolute, so it takes the fallback
    // as well.
    return QDir::isAbsolutePath(value) ? value : QDir::homePath() + fallback;
}

ConfigFilePlaces ConfigFilePlaces::fromEnvironment() {
    return {qEnvironmentVariable("PELVOR_CONFIG"),
            xdgBaseDirectory("XDG_CONFIG_HOME", QStringLiteral("/.config")) + QStringLiteral("/pelvor/pelvor.conf"),
            QStringLiteral("/etc/pelvor/pelvor.conf")};
}

QString ConfigFilePlaces::configurationFile() const {
    if (!named.isEmpty())
        return named;
    for (const QString& f : {user, system})
        if (QFileInfo::exists(f))
            return f;
    return {};
}

QString programConfigFile() { return ConfigFilePlaces::fromEnvironment().configurationFile(); }

} // namespace pelvor
