// libFuzzer entry over the connection settings the login library reads. The
// whole input, as a configuration file, ends in a connection or an error,
// never in a connection without a database. Then the input picks a name, a
// user and a password typed into a file in the documented form: each comes
// back as written (less the blanks the ini format drops) or the reading
// fails, never with a value silently changed. Last, the configuration file
// named by PELVOR_CONFIG or found by XDG_CONFIG_HOME is the one in force.
#include "login/LoginConfig.h"
#include "platform/ConfigFile.h"
#include "platform/Win1251.h"
#include "platform/fuzz/FuzzSupport.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <cstdint>
#include <string>
#include <utility>

using namespace pelvor;
using namespace pelvor::login;
using pelvor::fuzz::check;

namespace {

// A file name of its own for each reading: QSettings keeps what it read of
// a file and rereads it only when its time or size changes, which a file
// rewritten at once with as many bytes may not show.
QString freshFile(const char* stem) {
    static unsigned long long count = 0;
    return pelvor::fuzz::scratchFile(QStringLiteral("%1-%2.conf").arg(QLatin1String(stem)).arg(++count));
}

// What the connection may hold: a database name, user and password that fit
// the login record.
bool fits(const QString& text, int maxBytes) {
    std::string bytes;
    return toWin1251(text, bytes) && int(bytes.size()) <= maxBytes;
}

void checkResult(const ConfigResult& r, const QString& file) {
    check(r.config.has_value() != !r.error.isEmpty(), "a connection or an error, not both");
    if (!r.config)
        return;
    const fb::ConnectParams& c = r.config->connection;
    check(r.config->file == file, "the file read is named");
    check(!c.database.isEmpty(), "a connection always has a database");
    check(isServerName(c.database) || QDir::isAbsolutePath(c.database), "a database is on a server or a full path");
    check(fits(c.database, 250) && fits(c.user, 50) && fits(c.password, 50) && fits(r.config->file, 250),
          "a connection fits the login record");
}

// A value as typed: letters, digits and punctuation of paths and passwords,
// blanks and commas, and now and then a character the login record cannot hold.
QString typed(FuzzedDataProvider& in) {
    static const QString alphabet = QStringLiteral("aZ9_-./:~ ,,  абвЮЯжщ!$%&*()+?ω😀");
    const std::string picks = in.ConsumeRandomLengthString(60);
    QString out;
    for (const char c : picks) {
        const qsizetype i = qsizetype(static_cast<unsigned char>(c)) % alphabet.size();
        if (alphabet[i].isSurrogate()) // the emoji whole
            out += alphabet.mid(alphabet[i].isHighSurrogate() ? i : i - 1, 2);
        else
            out += alphabet[i];
    }
    return out;
}

// An unquoted ini value as read: blanks around it and around its commas dropped.
QString asRead(const QString& value) {
    QStringList items = value.split(QLatin1Char(','));
    for (QString& item : items)
        item = item.trimmed();
    return items.join(QLatin1Char(','));
}

void checkTyped(FuzzedDataProvider& in) {
    const QString name = typed(in), user = typed(in), password = typed(in);
    const bool crlf = in.ConsumeBool(), commented = in.ConsumeBool(), otherSection = in.ConsumeBool();
    const QString nl = crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    const QString comment = commented ? QStringLiteral("   ; как е написано") : QString();
    QString text = QStringLiteral("; връзка с регистъра") + nl;
    if (otherSection)
        text += QStringLiteral("[PopulationRegister]") + nl + QStringLiteral("Plugin=libpelvor-residents.so") + nl;
    text += QStringLiteral("[Database]") + nl + QStringLiteral("Name=") + name + comment + nl +
            QStringLiteral("User = ") + user + nl + QStringLiteral("Password=") + password + nl;
    const QString path = freshFile("typed");
    const QByteArray bytes = text.toUtf8();
    pelvor::fuzz::writeBytes(path, std::string_view(bytes.constData(), size_t(bytes.size())));

    const ConfigResult r = readConfiguration(path, QStringLiteral("/demo.fdb"));
    pelvor::fuzz::removeFile(path);
    checkResult(r, path);
    const QString database = asRead(name);
    if (database.isEmpty()) {
        check(!r.config, "a file without a database name is refused");
        return;
    }
    const QString expected = isServerName(database) || QDir::isAbsolutePath(database)
                                 ? database
                                 : QFileInfo(path).absolutePath() + QLatin1Char('/') + database;
    const bool fitting = fits(expected, 250) && fits(asRead(user), 50) && fits(asRead(password), 50);
    check(r.config.has_value() == fitting, "values that fit are taken, others refused");
    if (!r.config)
        return;
    pelvor::fuzz::checkSame(r.config->connection.database, expected, "the database is the name written");
    pelvor::fuzz::checkSame(r.config->connection.user, asRead(user), "the user is the one written");
    pelvor::fuzz::checkSame(r.config->connection.password, asRead(password), "the password is the one written");
}

void checkPlaces(FuzzedDataProvider& in) {
    const QString named = typed(in), config = typed(in);
    const QByteArray savedNamed = qgetenv("PELVOR_CONFIG"), savedConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("PELVOR_CONFIG", named.toUtf8());
    qputenv("XDG_CONFIG_HOME", config.toUtf8());
    const ConfigPlaces places = ConfigPlaces::fromEnvironment();
    const QString home = QDir::isAbsolutePath(config) ? config : QDir::homePath() + QStringLiteral("/.config");
    check(places.user == home + QStringLiteral("/pelvor/pelvor.conf"), "the user's file follows XDG_CONFIG_HOME");
    check(places.named == named, "PELVOR_CONFIG names the file");
    if (!named.isEmpty())
        check(places.configurationFile() == named && programConfigFile() == named, "a named file is the one in force");
    for (const auto& [variable, saved] :
         {std::pair{"PELVOR_CONFIG", savedNamed}, std::pair{"XDG_CONFIG_HOME", savedConfig}}) {
        if (saved.isNull())
            qunsetenv(variable);
        else
            qputenv(variable, saved);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = freshFile("pelvor");
    pelvor::fuzz::writeBytes(path, std::string_view(reinterpret_cast<const char*>(data), size));
    const ConfigResult r = readConfiguration(path, QStringLiteral("/demo.fdb"));
    pelvor::fuzz::removeFile(path);
    checkResult(r, path);

    FuzzedDataProvider in(data, size);
    checkTyped(in);
    checkPlaces(in);
    return 0;
}
