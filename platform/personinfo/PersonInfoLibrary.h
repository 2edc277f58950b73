#pragma once
// Loads the population register plugin described in PersonInfoPlugin.h and
// starts a connection through it. Everything it opens is released by the
// destructor: first the plugin's instance, then the library.
#include "platform/ConfigFile.h"

#include <QString>

#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

struct PersonInfo;
QT_FORWARD_DECLARE_CLASS(QLibrary)

namespace pelvor {

// A failure of the population register: the reason, readable in Unicode;
// what() holds it in UTF-8.
class PersonInfoError : public std::runtime_error {
public:
    explicit PersonInfoError(const QString& message);
    const QString& message() const { return message_; }

private:
    QString message_;
};

// The library file name used when the configuration names none.
inline const QString kDefaultPersonInfoPlugin = QStringLiteral("libpelvor-personinfo.so");

// The section [PopulationRegister] of the program's configuration.
struct PersonInfoSettings {
    QString plugin = kDefaultPersonInfoPlugin; // key Plugin: a path, or a file name to look up
    std::vector<std::pair<QString, QString>> options; // every other key, handed to the plugin
};

// Reads the register's section from a configuration file (UTF-8 ini); an
// empty path or a missing file gives the defaults.
PersonInfoSettings readPersonInfoSettings(const QString& configFile);
inline PersonInfoSettings readPersonInfoSettings() { return readPersonInfoSettings(programConfigFile()); }

// A started connection to the register through its plugin.
class PersonInfoLibrary {
public:
    // Loads the library, creates an instance, hands it the options and starts
    // it. Throws PersonInfoError with the reason when any step fails.
    explicit PersonInfoLibrary(const PersonInfoSettings& settings);
    ~PersonInfoLibrary();
    PersonInfoLibrary(const PersonInfoLibrary&) = delete;
    PersonInfoLibrary& operator=(const PersonInfoLibrary&) = delete;

    // 0 when the person was found and became the current person.
    int FindPerson(const QString& personalNumber);
    // The field `key` of the current person; empty when the plugin gives none.
    QString GetValue(const QString& key);

    // The file the library was loaded from.
    const QString& path() const { return path_; }

private:
    struct Api;
    QString path_;
    std::unique_ptr<QLibrary> library_;
    std::unique_ptr<Api> api_;
    PersonInfo* instance_ = nullptr;
};

} // namespace pelvor
