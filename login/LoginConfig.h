#pragma once
// Where the login library finds the register: the program's configuration
// file (per user, then system-wide, or the file named by PELVOR_CONFIG), or
// by default the embedded demo register in the per-user data folder. Also
// the library's own per-user state: the login name used last.
#include "platform/ConfigFile.h"
#include "platform/firebird/Firebird.h"

#include <QString>

#include <optional>

namespace pelvor::login {

// The configuration file's places (configurationFile() gives the one in
// force) and the library's own.
struct ConfigPlaces : ConfigFilePlaces {
    QString demoDatabase; // $XDG_DATA_HOME/pelvor/demo.fdb
    QString stateFile;    // $XDG_STATE_HOME/pelvor/login.conf

    static ConfigPlaces fromEnvironment();
};

struct Configuration {
    QString file; // the file read; empty for the built-in default
    fb::ConnectParams connection;
};

struct ConfigResult {
    std::optional<Configuration> config;
    QString error; // set when there is no config
};

// What a first start without a configuration tells: that no register is
// configured, where the configuration file goes with a short example, and how
// to make a demo or a real register. Empty when a configuration is in force:
// a configuration file, or without one the demo register when it exists.
QString missingConfiguration(const ConfigPlaces& places);

// Reads the [Database] section (Name, User, Password) of a UTF-8 ini file.
// An empty file name gives the demo register with user SYSDBA and no
// password. A relative database path is taken from the file's folder. A
// value is read as the ini format has it: blanks around it and around its
// commas are dropped (a value in double quotes keeps them).
ConfigResult readConfiguration(const QString& file, const QString& demoDatabase);

// True for "host:path" names, which go to a server.
bool isServerName(const QString& database);

// The login name used last, or empty.
QString lastLogin(const QString& stateFile);
void rememberLogin(const QString& stateFile, const QString& login);

} // namespace pelvor::login
