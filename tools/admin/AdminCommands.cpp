/*
 * Implements the pelvor-admin command line. run handles --version and --help, parses the rest into
 * Options, rejects options that do not suit the command, and dispatches to one function per
 * command. It turns Firebird and standard exceptions into a message and exit code 1; usage errors
 * give 2 and success gives 0. The database commands connect a TDataModule1 guarded by
 * RollbackUnlessCommitted, check that the database is a register, do their work and then commit
 * through commit(), which first calls the Streams' beforeCommit hook. Backup and restore run
 * through Firebird's service manager, and for local files they write through PendingFile.
 */
#include "AdminCommands.h"

#include "data/Accounts.h"
#include "data/DataModule.h"
#include "data/Points.h"
#include "data/Register.h"
#include "platform/Version.h"
#include "platform/Win1251.h"
#include "platform/firebird/Service.h"
#include "tools/demo/DemoRegister.h"
#include "tools/demo/DemoResidents.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace pelvor::admin {
namespace {

// Printed for --help, for an empty command line, and after argument-count or option errors.
const char* const kUsage =
    "Usage: pelvor-admin [--user USER] [--password PASSWORD] COMMAND ARGUMENTS\n"
    "       pelvor-admin --help | --version\n"
    "\n"
    "Administers a housing register database: a local file for the embedded\n"
    "engine, or host:path on a Firebird server.\n"
    "\n"
    "Commands:\n"
    "  create DATABASE                   create a register with the starter nomenclature\n"
    "  add-user DATABASE LOGIN NAME ROLE add a login account; ROLE is one of USER1,\n"
    "                                    USER2, USER3, USER4, USER6; the password is\n"
    "                                    read from standard input\n"
    "  passwd DATABASE LOGIN             set a new password, read from standard input\n"
    "  demo DATABASE N [--residents FILE]\n"
    "                                    add N demo families with their points; with\n"
    "                                    --residents also write the residents file of\n"
    "                                    the substitute population register for them\n"
    "  points DATABASE                   recompute the points of every card\n"
    "  check DATABASE                    check that the database is a register\n"
    "  grant DATABASE FBUSER             give the Firebird user FBUSER the rights the\n"
    "                                    program needs on the register's tables and\n"
    "                                    generators, so that workstations need not\n"
    "                                    attach as SYSDBA\n"
    "  backup DATABASE FILE [--verbose]  write a backup of the register into FILE,\n"
    "                                    replacing an older backup there\n"
    "  restore FILE DATABASE [--replace] [--verbose]\n"
    "                                    make the register DATABASE from the backup\n"
    "                                    FILE and check it; an existing register is\n"
    "                                    replaced only with --replace, and only\n"
    "                                    while no program has it open\n"
    "\n"
    "Backup and restore run in Firebird itself. For a server DATABASE\n"
    "(host:path) the backup FILE is a path on the server, as the server's\n"
    "Firebird sees it, and the server restores in place. For a local file\n"
    "FILE is local, and both commands make their file under a hidden name\n"
    "beside its place, moving it in only when it is whole (and, for restore,\n"
    "checked). --verbose prints Firebird's steps.\n"
    "\n"
    "Server connections take the Firebird user and password from the options,\n"
    "or from ISC_USER and ISC_PASSWORD; the embedded engine uses SYSDBA.\n"
    "More in the manual page: man pelvor-admin\n";

// positional[0] is the command word and the rest are its arguments; `user` and `password` start
// from ISC_USER and ISC_PASSWORD.
struct Options {
    QString user;
    QString password;
    QString residents;
    bool replace = false;
    bool verbose = false;
    QStringList positional;
};

// Options may stand anywhere among the positional arguments, and a repeated option keeps its last
// value. A word starting with "--" that is not known, including a bare "--", is refused. A
// single-dash word such as "-x" becomes a positional argument.
std::optional<Options> parse(const QStringList& args, QTextStream& err) {
    Options o;
    o.user = qEnvironmentVariable("ISC_USER");
    o.password = qEnvironmentVariable("ISC_PASSWORD");
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // The three valued options share one branch; the nested conditional below picks which
        // member receives the next argument.
        if (a == QLatin1String("--user") || a == QLatin1String("--password") || a == QLatin1String("--residents")) {
            if (i + 1 >= args.size()) {
                err << "pelvor-admin: " << a << " needs a value\n";
                return std::nullopt;
            }
            (a == QLatin1String("--user") ? o.user : a == QLatin1String("--password") ? o.password : o.residents) =
                args[++i];
        } else if (a == QLatin1String("--replace")) {
            o.replace = true;
        } else if (a == QLatin1String("--verbose")) {
            o.verbose = true;
        } else if (a.startsWith(QLatin1String("--"))) {
            err << "pelvor-admin: unknown option " << a << "\n";
            return std::nullopt;
        } else {
            o.positional << a;
        }
    }
    // SYSDBA applies only when neither --user nor ISC_USER gave a name; an empty password is
    // passed on as it is.
    if (o.user.isEmpty())
        o.user = QStringLiteral("SYSDBA");
    return o;
}

bool isServerName(const QString& database) {
    // "host:path"; a single letter before the colon is a drive, not a host.
    const qsizetype colon = database.indexOf(QLatin1Char(':'));
    // Needs at least two characters before the first colon and no leading slash: "C:\reg.fdb"
    // (colon at 1) and "/mnt/a:b" are local, "srv:/data/r.fdb" is a server. Without a colon
    // indexOf gives -1, which is local.
    return colon > 1 && !database.startsWith(QLatin1Char('/'));
}

// Where a database lives: a server's host (or "host/port") and the path
// there, or a local file (no host) by its absolute path.
struct Location {
    QString host;
    QString path;
};

Location locate(const QString& database) {
    if (!isServerName(database))
        return {QString(), QFileInfo(database).absoluteFilePath()};
    const qsizetype colon = database.indexOf(QLatin1Char(':'));
    // Splits at the first colon, e.g. "srv/3050:/data/r.fdb" gives host "srv/3050" and path
    // "/data/r.fdb".
    return {database.left(colon), database.mid(colon + 1)};
}

// Server names are passed on verbatim, while local names become absolute paths.
fb::ConnectParams paramsFor(const Options& o, const QString& database) {
    QString path = database;
    if (!isServerName(database))
        path = QFileInfo(database).absoluteFilePath();
    return {path, o.user, o.password};
}

bool wrongCount(const Options& o, int count, QTextStream& err) {
    // The count includes the command word, e.g. "passwd DB LOGIN" is 3.
    if (o.positional.size() == count)
        return false;
    err << "pelvor-admin: wrong number of arguments for " << o.positional.value(0) << "\n\n" << kUsage;
    return true;
}

// A command's work is all or nothing. The data module commits what is
// pending when it closes, as the program does at its end; a command left
// without its commit (an error, an early return) rolls back first.
class RollbackUnlessCommitted {
public:
    // Declared right after the data module in each command, so every return path, early returns
    // included, passes through the destructor.
    explicit RollbackUnlessCommitted(TDataModule1& dm) : dm_(dm) {}
    // Rolls back unconditionally and swallows engine errors, because the destructor may run while
    // an exception is already unwinding.
    ~RollbackUnlessCommitted() {
        try {
            dm_.rollback();
        } catch (const fb::Error&) {
            // The engine rolls back what the attachment leaves.
        }
    }
    RollbackUnlessCommitted(const RollbackUnlessCommitted&) = delete;
    RollbackUnlessCommitted& operator=(const RollbackUnlessCommitted&) = delete;

private:
    TDataModule1& dm_;
};

PointsProgress eachStep(Streams& io) {
    // Adapts the betweenSteps hook to a points callback that ignores both counts; it holds `io` by
    // reference, so it must not outlive the Streams.
    return [&io](int, int) {
        if (io.betweenSteps)
            io.betweenSteps();
    };
}

void commit(TDataModule1& dm, Streams& io) {
    // The hook runs just before the commit, so anything it throws leaves the work uncommitted for
    // the guard to roll back.
    if (io.beforeCommit)
        io.beforeCommit();
    dm.commit();
}

// Connects and checks that the database is a register; `name` is how the
// messages call it (the database's own name when empty).
bool openRegister(TDataModule1& dm, const fb::ConnectParams& p, QTextStream& err, const QString& name = {}) {
    // A failure to connect throws and is reported by run; only a database that is not a register
    // returns false.
    dm.connect(p);
    if (!isRegister(dm.Transaction())) {
        err << "pelvor-admin: " << (name.isEmpty() ? p.database : name) << " is not a housing register\n";
        return false;
    }
    return true;
}

// Returns the first problem only, in the order empty, not encodable, too long; an empty result
// means the text is acceptable, and `max` is counted in QString characters.
QString checkText(const QString& label, const QString& text, int max) {
    if (text.isEmpty())
        return QStringLiteral("%1 is empty").arg(label);
    if (const QString bad = firstUnencodable(text); !bad.isEmpty())
        return QStringLiteral("%1 holds \"%2\", which the register's code page (Windows-1251) cannot store")
            .arg(label, bad);
    if (text.size() > max)
        return QStringLiteral("%1 is longer than %2 characters").arg(label).arg(max);
    return {};
}

int create(const Options& o, Streams& io) {
    // create takes only the database name.
    if (wrongCount(o, 2, io.err))
        return 2;
    const fb::ConnectParams p = paramsFor(o, o.positional[1]);
    const bool file = !isServerName(o.positional[1]);
    // The existence check and the folder creation apply only to local files; a server path goes
    // straight to the engine.
    if (file && QFileInfo::exists(p.database)) {
        io.err << "pelvor-admin: " << p.database << " already exists\n";
        return 1;
    }
    // A new register's folder is made, as for the per-user data folder on a
    // first demo register.
    if (file && !QDir().mkpath(QFileInfo(p.database).absolutePath())) {
        io.err << "pelvor-admin: cannot make the folder " << QFileInfo(p.database).absolutePath() << "\n";
        return 1;
    }
    try {
        createRegister(p);
    } catch (...) {
        // createRegister drops what it attached to; when the engine fails
        // while making the file, a part of it can stay behind.
        if (file)
            QFile::remove(p.database);
        // Rethrown so that run prints the engine's message and returns 1.
        throw;
    }
    io.out << "Created the register " << p.database << "\n";
    return 0;
}

int addUser(const Options& o, Streams& io) {
    if (wrongCount(o, 5, io.err))
        return 2;
    const Account a{0, o.positional[3], o.positional[2], o.positional[4]};
    // Every argument is checked before the password prompt and before connecting, so bad arguments
    // never ask for a password or touch the database.
    if (!isKnownRole(a.role)) {
        io.err << "pelvor-admin: unknown role " << a.role << " (USER1, USER2, USER3, USER4 or USER6)\n";
        return 2;
    }
    for (const QString& problem : {checkText(QStringLiteral("LOGIN"), a.login, 100), checkText(QStringLiteral("NAME"), a.name, 50)})
        if (!problem.isEmpty()) {
            io.err << "pelvor-admin: " << problem << "\n";
            return 2;
        }
    const QString password = io.readPassword(QStringLiteral("Password for %1: ").arg(a.login));
    if (password.isEmpty()) {
        io.err << "pelvor-admin: the password is empty\n";
        return 2;
    }
    TDataModule1 dm;
    const RollbackUnlessCommitted unit(dm);
    if (!openRegister(dm, paramsFor(o, o.positional[1]), io.err))
        return 1;
    auto& tx = dm.Transaction();
    // The duplicate check runs in the same transaction that then inserts the account.
    if (fb::scalar(tx, QStringLiteral("select count(*) from USERS where LOGIN = ?"), {fb::val(a.login)}).toInt()) {
        io.err << "pelvor-admin: the login " << a.login << " already exists\n";
        return 1;
    }
    const int id = addAccount(tx, a, password);
    commit(dm, io);
    io.out << "Added " << a.login << " (" << a.name << ", " << a.role << ") as user number " << id << "\n";
    return 0;
}

int passwd(const Options& o, Streams& io) {
    if (wrongCount(o, 3, io.err))
        return 2;
    TDataModule1 dm;
    const RollbackUnlessCommitted unit(dm);
    if (!openRegister(dm, paramsFor(o, o.positional[1]), io.err))
        return 1;
    const QString login = o.positional[2];
    // An unknown login is refused before the prompt, so the user is never asked for a password
    // that cannot be used.
    if (fb::scalar(dm.Transaction(), QStringLiteral("select count(*) from USERS where LOGIN = ?"), {fb::val(login)})
            .toInt() == 0) {
        io.err << "pelvor-admin: there is no login " << login << "\n";
        return 1;
    }
    const QString password = io.readPassword(QStringLiteral("New password for %1: ").arg(login));
    if (password.isEmpty()) {
        io.err << "pelvor-admin: the password is empty\n";
        return 2;
    }
    setAccountPassword(dm.Transaction(), login, password);
    commit(dm, io);
    io.out << "Changed the password of " << login << "\n";
    return 0;
}

int demoCmd(const Options& o, Streams& io) {
    if (wrongCount(o, 3, io.err))
        return 2;
    bool ok = false;
    // toInt rejects signs of other forms such as "1e3" or "5x", and the range keeps N between 0
    // and 1000000.
    const int n = o.positional[2].toInt(&ok);
    if (!ok || n < 0 || n > 1000000) {
        io.err << "pelvor-admin: N must be a whole number from 0 to 1000000\n";
        return 2;
    }
    TDataModule1 dm;
    const RollbackUnlessCommitted unit(dm);
    if (!openRegister(dm, paramsFor(o, o.positional[1]), io.err))
        return 1;
    // The seed depends only on N, so the same N gives the same families and the same residents
    // file.
    const unsigned seed = 20051026u + unsigned(n);
    std::optional<DemoResidentsWriter> residents;
    if (!o.residents.isEmpty())
        residents.emplace(o.residents, seed);
    // The callback runs once per family: it feeds the residents writer, calls the step hook, and
    // prints progress whenever k is a multiple of 10000.
    const int done = demo::insertFamilies(dm.Transaction(), n, seed, [&](const demo::DemoFamily& f, int k) {
        if (residents)
            residents->add(f);
        if (io.betweenSteps)
            io.betweenSteps();
        if (k % 10000 == 0) {
            io.out << k << " families...\n";
            io.out.flush();
        }
    });
    // Recomputes the points of every card in the register, not only the new ones, in the same
    // transaction.
    recomputeAllPoints(dm.Transaction(), eachStep(io));
    if (residents)
        residents->flush(); // before the commit: a file that cannot be written leaves the register as it was
    commit(dm, io);
    io.out << "Added " << done << " demo families\n";
    if (residents) {
        // In place once its families are in the register; what is left to
        // fail here is moving a written file within its folder.
        residents->finish();
        io.out << "Wrote " << residents->residents() << " residents to " << o.residents << "\n";
    }
    return 0;
}

int points(const Options& o, Streams& io) {
    if (wrongCount(o, 2, io.err))
        return 2;
    TDataModule1 dm;
    const RollbackUnlessCommitted unit(dm);
    if (!openRegister(dm, paramsFor(o, o.positional[1]), io.err))
        return 1;
    // points catches engine errors itself so that it can add "Nothing was changed"; the rollback
    // is explicit here, and the guard's rollback follows on return.
    try {
        const int done = recomputeAllPoints(dm.Transaction(), eachStep(io));
        commit(dm, io);
        io.out << "Recomputed the points of " << done << " cards\n";
        return 0;
    } catch (const fb::Error& e) {
        dm.rollback();
        io.err << "pelvor-admin: " << e.message() << "\nNothing was changed.\n";
        return 1;
    }
}

// The check of `check`: the database is a register; what it holds, to
// report. Nothing when it is not a register (the reason went to `err`).
std::optional<QString> checkRegister(const fb::ConnectParams& p, const QString& name, QTextStream& err) {
    // Used by check and by restore, which checks the copy at its hidden path while `name` keeps
    // the user's name in the messages.
    TDataModule1 dm;
    const RollbackUnlessCommitted unit(dm);
    if (!openRegister(dm, p, err, name))
        return std::nullopt;
    auto& tx = dm.Transaction();
    const int cards = fb::scalar(tx, QStringLiteral("select count(*) from RGS_CARD")).toInt();
    const int users = fb::scalar(tx, QStringLiteral("select count(*) from USERS")).toInt();
    return QStringLiteral("Register %1: %2 cards, %3 login accounts\n").arg(name).arg(cards).arg(users);
}

int check(const Options& o, Streams& io) {
    if (wrongCount(o, 2, io.err))
        return 2;
    const auto report = checkRegister(paramsFor(o, o.positional[1]), o.positional[1], io.err);
    if (!report)
        return 1;
    io.out << *report;
    return 0;
}

// A Firebird user name as a plain identifier, upper case as the server keeps
// it; empty when it is not one. Grants take the name as an identifier, not as
// a value, so nothing else may reach the statement.
QString plainUserName(const QString& name) {
    // A letter followed by up to 30 more characters, so at most 31; e.g. "clerk" becomes "CLERK".
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]{0,30}$"));
    return plain.match(name).hasMatch() ? name.toUpper() : QString();
}

int grant(const Options& o, Streams& io) {
    if (wrongCount(o, 3, io.err))
        return 2;
    const QString user = plainUserName(o.positional[2]);
    if (user.isEmpty()) {
        io.err << "pelvor-admin: " << o.positional[2]
               << " is not a plain Firebird user name (a letter, then letters, digits, _ or $; at most 31)\n";
        return 2;
    }
    // The comparison comes after the upper-casing, so "sysdba" is refused as well.
    if (user == QLatin1String("SYSDBA")) {
        io.err << "pelvor-admin: SYSDBA has every right already\n";
        return 2;
    }
    TDataModule1 dm;
    const RollbackUnlessCommitted unit(dm);
    if (!openRegister(dm, paramsFor(o, o.positional[1]), io.err))
        return 1;
    auto& tx = dm.Transaction();
    // All the grant statements are collected first, and each block closes its statement and result
    // set before any grant is executed.
    QStringList grants;
    {
        // Covers every relation that is not a system one, views included; trim drops the padding
        // of the name column.
        fb::Statement st(tx, QStringLiteral("select trim(RDB$RELATION_NAME) from RDB$RELATIONS "
                                            "where coalesce(RDB$SYSTEM_FLAG, 0) = 0 order by 1"));
        fb::ResultSet rs = st.open();
        while (rs.next())
            grants << QStringLiteral("grant select, insert, update, delete on %1 to user %2").arg(rs.text(0), user);
    }
    {
        fb::Statement st(tx, QStringLiteral("select trim(RDB$GENERATOR_NAME) from RDB$GENERATORS "
                                            "where coalesce(RDB$SYSTEM_FLAG, 0) = 0 order by 1"));
        fb::ResultSet rs = st.open();
        while (rs.next())
            grants << QStringLiteral("grant usage on generator %1 to user %2").arg(rs.text(0), user);
    }
    {
        fb::Statement st(tx, QStringLiteral("select trim(RDB$PROCEDURE_NAME) from RDB$PROCEDURES "
                                            "where coalesce(RDB$SYSTEM_FLAG, 0) = 0 order by 1"));
        fb::ResultSet rs = st.open();
        while (rs.next())
            grants << QStringLiteral("grant execute on procedure %1 to user %2").arg(rs.text(0), user);
    }
    // All grants run in one transaction and commit together, with the step hook called before
    // each.
    for (const QString& sql : grants) {
        if (io.betweenSteps)
            io.betweenSteps();
        fb::execute(tx, sql);
    }
    commit(dm, io);
    io.out << "Granted " << user << " the register's rights (" << grants.size() << " grants)\n";
    return 0;
}

// ------------------------------------------------------------ backup, restore

// Two names of one file (links included); false when either does not exist.
bool sameFile(const QString& a, const QString& b) {
    // stat follows links, so a link to the database counts as the same file, as does a hard link
    // (same device and inode).
    struct stat sa {}, sb {};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// A local file made beside its final place under a hidden name of its own,
// and removed unless it was moved into place whole: a failed or interrupted
// run never leaves a piece of it under the final name.
class PendingFile {
public:
    // `kind` names the work in the hidden name. The name is taken by an
    // empty file (its owner alone may read it); `leaveFree` removes that file
    // for an engine that must create it itself.
    PendingFile(const QString& target, const char* kind, bool leaveFree) {
        const QFileInfo t(target);
        // E.g. target /data/reg.fdb with kind "restore" gives /data/.reg.fdb.restore-XXXXXX, the
        // X's replaced by QTemporaryFile; being in the same folder keeps the later rename on one
        // file system.
        QTemporaryFile f(t.absolutePath() + QStringLiteral("/.") + t.fileName() + QLatin1Char('.') +
                         QLatin1String(kind) + QStringLiteral("-XXXXXX"));
        // Without this, closing the QTemporaryFile would delete the file whose name is being
        // reserved.
        f.setAutoRemove(false);
        if (!f.open())
            throw std::runtime_error(QStringLiteral("cannot write in %1: %2")
                                         .arg(QDir::toNativeSeparators(t.absolutePath()), f.errorString())
                                         .toStdString());
        path_ = f.fileName();
        f.close();
        if (leaveFree)
            QFile::remove(path_);
    }
    // Also runs while an exception unwinds, so a failed backup or restore removes its partial
    // file.
    ~PendingFile() {
        if (!moved_)
            QFile::remove(path_);
    }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    const QString& path() const { return path_; }

    // Puts what was written on the disk, then renames it over `target`.
    // False, with errno set, when either fails; the file then stays here.
    bool moveInto(const QString& target) {
        const QByteArray from = QFile::encodeName(path_);
        const int fd = ::open(from.constData(), O_RDONLY);
        if (fd < 0)
            return false;
        // The data reaches the disk before the rename, so the final name never points at unwritten
        // data.
        const bool synced = ::fsync(fd) == 0;
        // errno is saved around close so that the caller's strerror reports the fsync failure
        // rather than anything close sets.
        const int savedErrno = errno;
        ::close(fd);
        errno = savedErrno;
        if (!synced || std::rename(from.constData(), QFile::encodeName(target).constData()) != 0)
            return false;
        moved_ = true;
        return true;
    }

private:
    QString path_;
    bool moved_ = false;
};

fb::ServiceManager::Output printer(const Options& o, Streams& io) {
    // An empty Output when --verbose was not given; otherwise each line is printed and flushed as
    // it arrives.
    if (!o.verbose)
        return {};
    return [&io](const QString& line) {
        io.out << line << "\n";
        io.out.flush();
    };
}

int backup(const Options& o, Streams& io) {
    if (wrongCount(o, 3, io.err))
        return 2;
    const QString& database = o.positional[1];
    const QString& file = o.positional[2];
    const Location db = locate(database);
    const fb::ServiceManager services(db.host, o.user, o.password);
    // On a server the backup is written straight to the server-side path, with no hidden file and
    // none of the local checks below.
    if (!db.host.isEmpty()) {
        services.backup(db.path, file, o.verbose, printer(o, io));
        io.out << "Backed up " << database << " into " << file << " on " << db.host << "\n";
        return 0;
    }
    const QString target = QFileInfo(file).absoluteFilePath();
    // Both refusals return 2, before anything is written.
    if (sameFile(target, db.path)) {
        io.err << "pelvor-admin: " << file << " is the database itself; name another file for the backup\n";
        return 2;
    }
    if (QFileInfo(target).isDir()) {
        io.err << "pelvor-admin: " << file << " is a folder; name a file for the backup\n";
        return 2;
    }
    PendingFile pending(target, "backup", false);
    services.backup(db.path, pending.path(), o.verbose, printer(o, io));
    // The size is read now, because the hidden path is gone after the rename.
    const qint64 size = QFileInfo(pending.path()).size();
    if (!pending.moveInto(target)) {
        io.err << "pelvor-admin: cannot put the backup in place as " << file << ": " << std::strerror(errno) << "\n";
        return 1;
    }
    io.out << "Backed up " << database << " into " << file << " (" << size << " bytes)\n";
    return 0;
}

int restore(const Options& o, Streams& io) {
    if (wrongCount(o, 3, io.err))
        return 2;
    const QString& file = o.positional[1];
    const QString& database = o.positional[2];
    const Location db = locate(database);
    const fb::ServiceManager services(db.host, o.user, o.password);
    // Returns 1, like every other refusal to overwrite here.
    const auto refuse = [&] {
        io.err << "pelvor-admin: " << database << " already exists; add --replace to replace it with the backup\n";
        return 1;
    };

    if (!db.host.isEmpty()) {
        // The server refuses to create over an existing database anyway;
        // asking first gives the plain reason.
        if (!o.replace) {
            bool exists = true;
            try {
                // Existence is tested by attaching, and the attachment is dropped at once; any
                // engine error counts as "does not exist".
                fb::Attachment::connect(paramsFor(o, database));
            } catch (const fb::Error&) {
                exists = false;
            }
            if (exists)
                return refuse();
        }
        // The register is restored before it is checked, so a backup that is not a register is
        // reported only after it has been written on the server.
        services.restore(file, db.path, o.replace, o.verbose, printer(o, io));
        io.out << "Restored " << database << " from " << file << " on " << db.host << "\n";
        const auto report = checkRegister(paramsFor(o, database), database, io.err);
        if (!report) {
            io.err << "pelvor-admin: the backup " << file << " does not hold a housing register\n";
            return 1;
        }
        io.out << *report;
        return 0;
    }

    const QFileInfo target(db.path);
    // A dangling link also counts as existing, so it is not replaced without --replace.
    const bool exists = target.exists() || target.isSymLink();
    if (exists && !o.replace)
        return refuse();
    if (sameFile(QFileInfo(file).absoluteFilePath(), db.path)) {
        io.err << "pelvor-admin: " << file << " is the database itself\n";
        return 2;
    }
    // A link stays, and the register it leads to is replaced.
    const QString place = target.isSymLink() && target.exists() ? target.canonicalFilePath() : db.path;
    // Restored and checked beside the register, then moved over it: a
    // failed restore or a backup of something else leaves it as it was.
    PendingFile pending(place, "restore", true);
    // replace is false because PendingFile left the hidden name free for the engine to create; the
    // backup path is made absolute.
    services.restore(QFileInfo(file).absoluteFilePath(), pending.path(), false, o.verbose, printer(o, io));
    const auto report = checkRegister(paramsFor(o, pending.path()), database, io.err);
    if (!report) {
        io.err << "pelvor-admin: the backup " << file << " does not hold a housing register; " << database
               << (exists ? " was left as it was\n" : " was not made\n");
        return 1;
    }
    // With nothing at the target, the checked copy is simply moved in.
    if (!exists) {
        if (!pending.moveInto(place)) {
            io.err << "pelvor-admin: cannot put the restored register in place as " << database << ": "
                   << std::strerror(errno) << "\n";
            return 1;
        }
        io.out << "Restored " << database << " from " << file << "\n" << *report;
        return 0;
    }

    // Off line first, so that nobody opens the old register while it is
    // replaced; refused while anybody has it open. An old file Firebird
    // cannot take off line stays too: another engine may hold it.
    const auto leftAsItWas = [&](const QString& why) {
        // Returns 1 after the message; the old register stays where it was.
        io.err << "pelvor-admin: " << database << " cannot be replaced: " << why << "\n"
               << "It was left as it was. Close the programs that have it open and restore again; a file that "
                  "Firebird cannot open at all, move away first.\n";
        return 1;
    };
    try {
        // False means the engine would not take the file off line because it is in use; an engine
        // error becomes the reason in the message.
        if (!services.shutDown(place))
            return leftAsItWas(QStringLiteral("it is in use"));
    } catch (const fb::Error& e) {
        return leftAsItWas(e.message());
    }
    // A program whose engine keeps its locks elsewhere is not seen by the
    // shutdown; its engine still holds a lock on the open file.
    const int fd = ::open(QFile::encodeName(place).constData(), O_RDONLY | O_CLOEXEC);
    // The exclusive, non-blocking flock fails while another process holds a lock on the file;
    // O_CLOEXEC keeps the descriptor out of child processes.
    QString why;
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        why = QStringLiteral("another program still has it open");
    } else {
        // The pending file was created readable by its owner only, so it takes the old register's
        // permissions before replacing it.
        QFile::setPermissions(pending.path(), QFile::permissions(place));
        if (!pending.moveInto(place))
            why = QStringLiteral("the restored register cannot be moved in place: %1")
                      .arg(QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (fd >= 0)
        ::close(fd);
    // On either failure the old register is brought back on line before the refusal.
    if (!why.isEmpty()) {
        services.bringOnline(place);
        return leftAsItWas(why);
    }
    io.out << "Restored " << database << " from " << file << " in place of the register it held\n" << *report;
    return 0;
}

} // namespace

int run(const QStringList& args, Streams& io) {
    // --version counts only as the sole argument, while --help or -h anywhere wins over everything
    // else; an empty command line prints the usage to the error stream and returns 2.
    if (args == QStringList{QStringLiteral("--version")}) {
        io.out << "pelvor-admin " << kProgramVersion << "\n";
        return 0;
    }
    if (args.isEmpty() || args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
        (args.isEmpty() ? io.err : io.out) << kUsage;
        return args.isEmpty() ? 2 : 0;
    }
    const auto o = parse(args, io.err);
    if (!o)
        return 2;
    if (o->positional.isEmpty()) {
        io.err << kUsage;
        return 2;
    }
    const QString cmd = o->positional[0];
    const bool isRestore = cmd == QLatin1String("restore");
    // --replace goes only with restore, and --verbose only with backup and restore; when both are
    // misused, the message names --replace.
    if ((o->replace && !isRestore) || (o->verbose && !isRestore && cmd != QLatin1String("backup"))) {
        io.err << "pelvor-admin: " << (o->replace ? "--replace" : "--verbose") << " does not go with " << cmd
               << "\n\n"
               << kUsage;
        return 2;
    }
    // Each command returns its own code; engine and standard exceptions become 1, and an unknown
    // command falls through to the usage below.
    try {
        if (cmd == QLatin1String("create"))
            return create(*o, io);
        if (cmd == QLatin1String("add-user"))
            return addUser(*o, io);
        if (cmd == QLatin1String("passwd"))
            return passwd(*o, io);
        if (cmd == QLatin1String("demo"))
            return demoCmd(*o, io);
        if (cmd == QLatin1String("check"))
            return check(*o, io);
        if (cmd == QLatin1String("points"))
            return points(*o, io);
        if (cmd == QLatin1String("grant"))
            return grant(*o, io);
        if (cmd == QLatin1String("backup"))
            return backup(*o, io);
        if (cmd == QLatin1String("restore"))
            return restore(*o, io);
    } catch (const fb::Error& e) {
        io.err << "pelvor-admin: " << e.message() << "\n";
        return 1;
    } catch (const std::exception& e) {
        io.err << "pelvor-admin: " << e.what() << "\n";
        return 1;
    }
    io.err << "pelvor-admin: unknown command " << cmd << "\n\n" << kUsage;
    return 2;
}

} // namespace pelvor::admin
