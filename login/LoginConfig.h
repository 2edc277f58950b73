#pragma once
// Where the login library finds the register: the program's configuration
// file (per user, then system-wide, or the file named by PELVOR_CONFIG), or
// by default the embedded demo register in the per-user data folder. Also
// the library's own per-user state: the login name used last.
#include "platform/firebird/Firebird.h"

#include <QString>

#include <optional>

namespace pelvor::login {

struct ConfigPlaces {
    QString named;        // PELVOR_CONFIG when set: the only file looked at
    QString user;         // $XDG_CONFIG_HOME/pelvor/pelvor.conf
    QString system;       // /etc/pelvor/pelvor.conf
    QString demoDatabase; // $XDG_DATA_HOME/pelvor/demo.fdb
    QString stateFile;    // $XDG_STATE_HOME/pelvor/login.conf

    static ConfigPlaces fromEnvironment();
    // The configuration file in force: `named` when set, otherwise the first
    // of `user` and `system` that exists; empty when there is none.
    QString configurationFile() const;
};

struct Configuration {
    QString file; // the file read; empty for the built-in default
    fb::ConnectParams connection;
};

struct ConfigResult {
    std::optional<Configuration> config;
    QString error; // set when there is no config
};

// Reads the [Database] section (Name, User, Password) of a UTF-8 ini file.
// An empty file name gives the demo register with user SYSDBA and no
// password. A relative database path is taken from the file's folder.
ConfigResult readConfiguration(const QString& file, const QString& demoDatabase);

// True for "host:path" names, which go to a server.
bool isServerName(const QString& database);

// The login name used last, or empty.
QString lastLogin(const QString& stateFile);
void rememberLogin(const QString& stateFile, const QString& login);

} // namespace pelvor::login
