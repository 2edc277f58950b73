#pragma once
// The program's configuration file, pelvor.conf, read by the login library
// (section [Database]) and the population register (section
// [PopulationRegister]), and the per-user base folders of the XDG base
// directory rules.
#include <QString>

namespace pelvor {

// The per-user base folder an XDG variable names (XDG_CONFIG_HOME,
// XDG_DATA_HOME, XDG_STATE_HOME): its value when that is an absolute path;
// otherwise, unset, empty or relative as the rules say to ignore, the home
// folder followed by `fallback` ("/.config", "/.local/share", ...).
QString xdgBaseDirectory(const char* variable, const QString& fallback);

// Where the configuration file is looked for.
struct ConfigFilePlaces {
    QString named;  // PELVOR_CONFIG when set and not empty: the only file looked at
    QString user;   // $XDG_CONFIG_HOME/pelvor/pelvor.conf, by default ~/.config/pelvor/pelvor.conf
    QString system; // /etc/pelvor/pelvor.conf

    static ConfigFilePlaces fromEnvironment();
    // `named` when set, whether it exists or not; otherwise the first of
    // `user` and `system` that exists; empty when there is none.
    QString configurationFile() const;
};

// The configuration file in force: the places the environment gives, looked
// at as configurationFile() says.
QString programConfigFile();

} // namespace pelvor
