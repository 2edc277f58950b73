/*
 * Checks how the program's configuration file is chosen from PELVOR_CONFIG, XDG_CONFIG_HOME and
 * HOME, and from which candidate files exist. Each case rebuilds an empty folder tree under the
 * test folder and creates only its own files. It sets the three variables through ScopedVariable
 * objects, which put the old values back when they go out of scope, and compares
 * ConfigFilePlaces::configurationFile with the expected path. The reported system path is checked
 * first and then pointed into the test folder, so the per-case result never depends on the real
 * /etc.
 */
#include "platform/ConfigFile.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace pelvor;

namespace {

// Sets an environment variable (nullptr: unsets it) and puts it back when
// it goes out of scope.
class ScopedVariable {
public:
    // The old value is recorded only when the variable is set, so a variable that was unset is
    // unset again rather than restored as an empty string.
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (qEnvironmentVariableIsSet(name))
            previous_ = qgetenv(name);
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    // The three objects in the loop are destroyed in reverse order of declaration, and each one
    // restores only its own variable.
    ~ScopedVariable() {
        if (previous_)
            qputenv(name_, *previous_);
        else
            qunsetenv(name_);
    }
    // A copy would restore the same variable a second time, possibly after a newer object had
    // already changed it.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; every caller here passes a
    // string literal.
    const char* name_;
    std::optional<QByteArray> previous_;
};

} // namespace

// A test folder stands in for the home folder (home/), the current folder
// and, in place of /etc/pelvor/pelvor.conf, for the system's file
// (etc/pelvor.conf).
TEST(ConfigFile, FoundByTheEnvironmentAndTheFilesPresent) {
    const QString root = test::testDir() + QStringLiteral("/configfile");
    const char* home = "home/.config/pelvor/pelvor.conf";
    const char* xdg = "xdg/pelvor/pelvor.conf";
    const char* etc = "etc/pelvor.conf";
    const char* named = "named.conf";
    struct Case {
        const char* what;
        const char* pelvorConfig;  // nullptr: unset; "@" stands for the test folder
        const char* xdgConfigHome; // the same
        std::vector<const char*> files;
        const char* found; // nullptr: none
    };
    const Case cases[] = {
        {"no file anywhere", nullptr, nullptr, {}, nullptr},
        {"only the system's file", nullptr, nullptr, {etc}, etc},
        {"the user's file before the system's", nullptr, nullptr, {home, etc}, home},
        {"XDG_CONFIG_HOME moves the user's file", nullptr, "@/xdg", {xdg, home, etc}, xdg},
        {"with XDG_CONFIG_HOME set, ~/.config is not looked at", nullptr, "@/xdg", {home, etc}, etc},
        {"a relative XDG_CONFIG_HOME is ignored", nullptr, "xdg", {xdg, home, etc}, home},
        {"an empty XDG_CONFIG_HOME is ignored", nullptr, "", {home}, home},
        {"PELVOR_CONFIG names the only file looked at", "@/named.conf", "@/xdg", {named, xdg, etc}, named},
        {"PELVOR_CONFIG names a file that is not there", "@/named.conf", nullptr, {home, etc}, named},
        {"an empty PELVOR_CONFIG counts as unset", "", nullptr, {home, etc}, home},
    };
    // Each case switches the current folder to root, so the folder in use before the test is
    // restored once, after all cases.
    const auto back = qScopeGuard([previous = QDir::currentPath()] { QDir::setCurrent(previous); });
    const auto value = [&root](const char* v) {
        // Every '@' becomes the encoded test folder, so "@/xdg" turns into root + "/xdg"; nullptr
        // gives nullopt, which unsets the variable.
        return v ? std::optional<QByteArray>(QByteArray(v).replace('@', QFile::encodeName(root))) : std::nullopt;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Wiping and recreating root leaves no files behind from earlier cases.
        QDir(root).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(root));
        for (const char* f : c.files) {
            const QString path = root + QLatin1Char('/') + QLatin1String(f);
            // Parent folders such as home/.config/pelvor are created before the empty file is
            // opened for writing.
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        // A relative XDG_CONFIG_HOME would name a folder that is there.
        ASSERT_TRUE(QDir::setCurrent(root));
        const std::optional<QByteArray> config = value(c.pelvorConfig), base = value(c.xdgConfigHome);
        // HOME points at root/home, so ~/.config resolves inside the test folder.
        const ScopedVariable homeVariable("HOME", QFile::encodeName(root + QStringLiteral("/home")).constData());
        const ScopedVariable configVariable("PELVOR_CONFIG", config ? config->constData() : nullptr);
        const ScopedVariable baseVariable("XDG_CONFIG_HOME", base ? base->constData() : nullptr);

        // fromEnvironment reads the variables set just above; the system path it gives does not
        // depend on them.
        ConfigFilePlaces places = ConfigFilePlaces::fromEnvironment();
        EXPECT_EQ(places.system, QStringLiteral("/etc/pelvor/pelvor.conf"));
        places.system = root + QLatin1Char('/') + QLatin1String(etc);
        const QString expected = c.found ? root + QLatin1Char('/') + QLatin1String(c.found) : QString();
        EXPECT_EQ(places.configurationFile(), expected);
        // Found before the system's file, the real lookup finds the same.
        if (c.found && QLatin1String(c.found) != QLatin1String(etc)) {
            EXPECT_EQ(programConfigFile(), expected);
        }
    }
}
