// Prepares the embedded Firebird engine before fbclient's first use.
//
// Debian's embedded engine opens a database file exclusively unless it runs
// in a shared mode. We point FIREBIRD at a private root whose firebird.conf
// sets ServerMode = SuperClassic, so that the client and the admin tool (or
// two clients) can use the same register file at the same time. The private
// root is built from the installed one, found next to fbclient or named by
// PELVOR_FIREBIRD_ROOT. When a Firebird server owns the lock folder
// /tmp/firebird, FIREBIRD_LOCK points at a folder of the user's own.
#include "Internal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <dlfcn.h>
#include <langinfo.h>
#include <firebird/Interface.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>

namespace pelvor::fb {
namespace {

QString systemRoot() {
    if (const char* r = std::getenv("PELVOR_FIREBIRD_ROOT"))
        return QString::fromLocal8Bit(r);
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&Firebird::fb_get_master_interface), &info) && info.dli_fname) {
        const QString libDir = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).canonicalPath();
        const QString candidate = libDir + QStringLiteral("/firebird/3.0");
        if (QFileInfo::exists(candidate + QStringLiteral("/plugins")))
            return candidate;
    }
    for (const char* c : {"/usr/lib/x86_64-linux-gnu/firebird/3.0", "/usr/lib/aarch64-linux-gnu/firebird/3.0",
                          "/opt/firebird"})
        if (QFileInfo::exists(QString::fromLatin1(c) + QStringLiteral("/plugins")))
            return QString::fromLatin1(c);
    return {};
}

bool link(const QString& target, const QString& name) {
    QFile::remove(name);
    return QFile::link(target, name);
}

bool copy(const QString& from, const QString& to) {
    QFile::remove(to);
    return QFile::copy(from, to);
}

// Builds the private root in a fresh folder and moves it into place, so that
// programs starting together never see half of it.
QString buildPrivateRoot(const QString& sys) {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                         QStringLiteral("/pelvor");
    const QString root = base + QStringLiteral("/firebird-") + QString::number(getuid());
    const QString marker = root + QStringLiteral("/pelvor-root");
    QFile m(marker);
    if (m.open(QIODevice::ReadOnly) && QString::fromUtf8(m.readAll()) == sys)
        return root;

    const QString tmp = root + QStringLiteral(".tmp") + QString::number(getpid());
    QDir(tmp).removeRecursively();
    if (!QDir().mkpath(tmp + QStringLiteral("/intl")))
        return {};
    bool ok = link(sys + QStringLiteral("/plugins"), tmp + QStringLiteral("/plugins")) &&
              link(sys + QStringLiteral("/lib"), tmp + QStringLiteral("/lib")) &&
              link(sys + QStringLiteral("/firebird.msg"), tmp + QStringLiteral("/firebird.msg")) &&
              copy(sys + QStringLiteral("/plugins.conf"), tmp + QStringLiteral("/plugins.conf")) &&
              // The character sets load only from a real folder holding a real library.
              copy(sys + QStringLiteral("/intl/libfbintl.so"), tmp + QStringLiteral("/intl/libfbintl.so")) &&
              copy(sys + QStringLiteral("/intl/fbintl.conf"), tmp + QStringLiteral("/intl/fbintl.conf"));
    QFile conf(tmp + QStringLiteral("/firebird.conf"));
    ok = ok && conf.open(QIODevice::WriteOnly) &&
         conf.write("# Written by the register client: several local programs may share one file.\n"
                    "ServerMode = SuperClassic\n"
                    "RemoteBindAddress = localhost\n"
                    "UdfAccess = None\n") > 0;
    conf.close();
    QFile mk(tmp + QStringLiteral("/pelvor-root"));
    ok = ok && mk.open(QIODevice::WriteOnly) && mk.write(sys.toUtf8()) > 0;
    mk.close();
    if (!ok) {
        QDir(tmp).removeRecursively();
        return {};
    }
    QDir(root).removeRecursively();
    if (!QDir().rename(tmp, root)) {
        QDir(tmp).removeRecursively();
        // Another program finished first.
        return QFileInfo::exists(marker) ? root : QString();
    }
    return root;
}

} // namespace

void prepareClient() {
    static bool done = false;
    if (done)
        return;
    done = true;
    if (!std::getenv("FIREBIRD")) {
        const QString sys = systemRoot();
        if (!sys.isEmpty()) {
            const QString root = buildPrivateRoot(sys);
            if (!root.isEmpty())
                setenv("FIREBIRD", QFile::encodeName(root).constData(), 1);
        }
    }
    // File names go to the engine as UTF-8, which it turns into the
    // locale's character set; under the plain C locale (a service, a
    // minimal shell) that is ASCII and a Cyrillic name fails. Qt keeps file
    // names in UTF-8 whatever the locale, so the engine is given the same.
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
        std::setlocale(LC_CTYPE, "C.UTF-8");
    // The engine's lock files live in /tmp/firebird; when a server package
    // owns that folder, an ordinary user keeps them in a folder of its own.
    if (!std::getenv("FIREBIRD_LOCK")) {
        const QFileInfo lockDir(QStringLiteral("/tmp/firebird"));
        if (lockDir.exists() && !lockDir.isWritable()) {
            const QByteArray own = "/tmp/firebird-" + QByteArray::number(getuid());
            setenv("FIREBIRD_LOCK", own.constData(), 1);
        }
    }
}

void settleClientSignalHandlers() {
    static const bool settled = [] {
        Status st;
        Firebird::IProvider* dispatcher = master()->getDispatcher();
        // A call without a database name is refused before any provider is
        // asked; the dispatcher's one-time set-up has run by then.
        if (Firebird::IAttachment* none = dispatcher->attachDatabase(&st, nullptr, 0, nullptr))
            none->release();
        dispatcher->release();
        return true;
    }();
    (void)settled;
}

Firebird::IMaster* master() {
    static Firebird::IMaster* m = [] {
        prepareClient();
        return Firebird::fb_get_master_interface();
    }();
    return m;
}

} // namespace pelvor::fb
