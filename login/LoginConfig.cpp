/*
 * Finds and reads the connection settings of the login library. ConfigPlaces::fromEnvironment
 * builds the configuration, demo and state paths from the environment. missingConfiguration
 * explains what to do when none of these is present. readConfiguration turns a file, or an empty
 * name meaning the demo register, into a connection, and refuses a file that is missing,
 * unreadable or lacks a database. It also refuses any value that cannot go into the login record
 * as Win1251 within its byte limit. lastLogin and rememberLogin read and write the last login name
 * in the state file.
 */
#include "LoginConfig.h"

#include "platform/Win1251.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace pelvor::login {
namespace {

// The field of the login record a value goes to, with its size in bytes.
QString checkFits(const QString& what, const QString& value, int maxBytes) {
    // Encoding is checked before length, and the message names the first character that cannot be
    // encoded. Win1251 uses one byte per character, so the byte limit is also a character limit.
    std::string bytes;
    if (!toWin1251(value, bytes))
        return QStringLiteral("%1 съдържа знака „%2“, който не може да бъде предаден на програмата.")
            .arg(what, firstUnencodable(value));
    // For example, 251 bytes against a limit of 250 is refused; exactly 250 passes.
    if (int(bytes.size()) > maxBytes)
        return QStringLiteral("%1 е по-дълго от %2 знака.").arg(what).arg(maxBytes);
    return {};
}

// The value as written: an unquoted value with commas comes back as a list.
QString textValue(const QSettings& ini, const QString& key) {
    const QVariant raw = ini.value(key);
    // QSettings gives a list for an unquoted value with commas, with blanks around its items
    // already dropped. Joining the list with commas turns "a , b" into "a,b".
    return raw.typeId() == QMetaType::QStringList ? raw.toStringList().join(QLatin1Char(',')) : raw.toString();
}

} // namespace

ConfigPlaces ConfigPlaces::fromEnvironment() {
    return {ConfigFilePlaces::fromEnvironment(),
            xdgBaseDirectory("XDG_DATA_HOME", QStringLiteral("/.local/share")) + QStringLiteral("/pelvor/demo.fdb"),
            xdgBaseDirectory("XDG_STATE_HOME", QStringLiteral("/.local/state")) + QStringLiteral("/pelvor/login.conf")};
}

bool isServerName(const QString& database) {
    const qsizetype colon = database.indexOf(QLatin1Char(':'));
    // The colon must come after at least two characters, so a drive letter like "C:" is not a
    // server name. A path starting with '/' stays local even if it contains a colon. For example,
    // "host:/data/r.fdb" is a server name and "/data/a:b.fdb" is not.
    return colon > 1 && !database.startsWith(QLatin1Char('/'));
}

QString missingConfiguration(const ConfigPlaces& places) {
    // No guidance is given when a configuration file is in force or when the demo database exists.
    if (!places.configurationFile().isEmpty() || QFileInfo::exists(places.demoDatabase))
        return {};
    const QString demo = places.demoDatabase;
    return QStringLiteral(
               "Не е настроен регистър, с който програмата да работи.\n\n"
               "Настройките се четат от файла\n"
               "    %1\n"
               "(за този потребител) или от\n"
               "    %2\n"
               "(за всички потребители на компютъра). Файлът посочва базата данни на регистъра, например:\n\n"
               "    [Database]\n"
               "    Name=/var/lib/pelvor/register.fdb\n"
               "    User=SYSDBA\n"
               "    Password=\n\n"
               "За регистър на сървър Firebird: Name=сървър:/път/register.fdb, с потребителя и паролата "
               "за сървъра.\n\n"
               "Демонстрационен регистър с 1000 примерни семейства и вход admin с парола admin се прави "
               "с командите:\n"
               "    pelvor-admin create %3\n"
               "    pelvor-admin demo %3 1000\n"
               "    echo admin | pelvor-admin add-user %3 admin Администратор USER1\n"
               "Програмата го отваря и без файл с настройки.\n\n"
               "Истински регистър се прави с „pelvor-admin create ФАЙЛ“, а входовете на служителите – "
               "с „pelvor-admin add-user“. Подробности: man pelvor-admin.")
        .arg(places.user, places.system, demo);
}

ConfigResult readConfiguration(const QString& file, const QString& demoDatabase) {
    Configuration c;
    c.file = file;
    if (file.isEmpty()) {
        // The demo register gets an empty password.
        c.connection = {demoDatabase, QStringLiteral("SYSDBA"), QString()};
    } else {
        // Existence and readability are probed separately, so a missing file and an unreadable one
        // each get their own message instead of reading as empty settings.
        if (!QFileInfo::exists(file))
            return {std::nullopt, QStringLiteral("Файлът с настройки на връзката „%1“ не съществува.").arg(file)};
        QFile probe(file);
        if (!probe.open(QIODevice::ReadOnly))
            return {std::nullopt,
                    QStringLiteral("Файлът с настройки на връзката „%1“ не може да бъде прочетен.").arg(file)};
        probe.close();
        QSettings ini(file, QSettings::IniFormat);
        // Catches a file that opens but that QSettings cannot parse.
        if (ini.status() != QSettings::NoError)
            return {std::nullopt,
                    QStringLiteral("Файлът с настройки на връзката „%1“ не може да бъде прочетен.").arg(file)};
        ini.beginGroup(QStringLiteral("Database"));
        // The name is trimmed again after the ini format's own trimming; user and password are
        // not.
        QString name = textValue(ini, QStringLiteral("Name")).trimmed();
        if (name.isEmpty())
            return {std::nullopt,
                    QStringLiteral("Във файла с настройки на връзката „%1“ липсва базата данни "
                                   "(раздел [Database], ключ Name).")
                        .arg(file)};
        if (!isServerName(name))
            name = QFileInfo(file).absoluteDir().absoluteFilePath(name);
        c.connection = {name, textValue(ini, QStringLiteral("User")), textValue(ini, QStringLiteral("Password"))};
    }
    // The limits are also applied to the demo connection. All four checks are built first, and the
    // first non-empty error in this order is returned.
    for (const QString& error : {checkFits(QStringLiteral("Името на базата данни"), c.connection.database, 250),
                                 checkFits(QStringLiteral("Потребителят на базата данни"), c.connection.user, 50),
                                 checkFits(QStringLiteral("Паролата за базата данни"), c.connection.password, 50),
                                 checkFits(QStringLiteral("Пътят до файла с настройки"), c.file, 250)})
        if (!error.isEmpty())
            return {std::nullopt, error};
    return {c, {}};
}

QString lastLogin(const QString& stateFile) {
    // A missing state file gives an empty name without creating settings for it.
    if (!QFileInfo::exists(stateFile))
        return {};
    QSettings state(stateFile, QSettings::IniFormat);
    return state.value(QStringLiteral("Login/LastLogin")).toString();
}

void rememberLogin(const QString& stateFile, const QString& login) {
    // The folder is created first, so QSettings can write the file when state is destroyed at the
    // end of the function.
    QDir().mkpath(QFileInfo(stateFile).absolutePath());
    QSettings state(stateFile, QSettings::IniFormat);
    state.setValue(QStringLiteral("Login/LastLogin"), login);
}

} // namespace pelvor::login
