#include "AdminCommands.h"

#include "data/Accounts.h"
#include "data/DataModule.h"
#include "data/Points.h"
#include "data/Register.h"
#include "platform/Win1251.h"
#include "tools/demo/DemoRegister.h"
#include "tools/demo/DemoResidents.h"

#include <QFile>
#include <QFileInfo>

#include <optional>

namespace pelvor::admin {
namespace {

const char* const kUsage =
    "Usage: pelvor-admin [--user USER] [--password PASSWORD] COMMAND ARGUMENTS\n"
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
    "\n"
    "Server connections take the Firebird user and password from the options,\n"
    "or from ISC_USER and ISC_PASSWORD; the embedded engine uses SYSDBA.\n";

struct Options {
    QString user;
    QString password;
    QString residents;
    QStringList positional;
};

std::optional<Options> parse(const QStringList& args, QTextStream& err) {
    Options o;
    o.user = qEnvironmentVariable("ISC_USER");
    o.password = qEnvironmentVariable("ISC_PASSWORD");
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--user") || a == QLatin1String("--password") || a == QLatin1String("--residents")) {
            if (i + 1 >= args.size()) {
                err << "pelvor-admin: " << a << " needs a value\n";
                return std::nullopt;
            }
            (a == QLatin1String("--user") ? o.user : a == QLatin1String("--password") ? o.password : o.residents) =
                args[++i];
        } else if (a.startsWith(QLatin1String("--"))) {
            err << "pelvor-admin: unknown option " << a << "\n";
            return std::nullopt;
        } else {
            o.positional << a;
        }
    }
    if (o.user.isEmpty())
        o.user = QStringLiteral("SYSDBA");
    return o;
}

bool isServerName(const QString& database) {
    // "host:path"; a single letter before the colon is a drive, not a host.
    const qsizetype colon = database.indexOf(QLatin1Char(':'));
    return colon > 1 && !database.startsWith(QLatin1Char('/'));
}

fb::ConnectParams paramsFor(const Options& o, const QString& database) {
    QString path = database;
    if (!isServerName(database))
        path = QFileInfo(database).absoluteFilePath();
    return {path, o.user, o.password};
}

bool wrongCount(const Options& o, int count, QTextStream& err) {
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
    explicit RollbackUnlessCommitted(TDataModule1& dm) : dm_(dm) {}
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
    return [&io](int, int) {
        if (io.betweenSteps)
            io.betweenSteps();
    };
}

void commit(TDataModule1& dm, Streams& io) {
    if (io.beforeCommit)
        io.beforeCommit();
    dm.commit();
}

// Connects and checks that the database is a register.
bool openRegister(TDataModule1& dm, const fb::ConnectParams& p, QTextStream& err) {
    dm.connect(p);
    if (!isRegister(dm.Transaction())) {
        err << "pelvor-admin: " << p.database << " is not a housing register\n";
        return false;
    }
    return true;
}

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
    if (wrongCount(o, 2, io.err))
        return 2;
    const fb::ConnectParams p = paramsFor(o, o.positional[1]);
    const bool file = !isServerName(o.positional[1]);
    if (file && QFileInfo::exists(p.database)) {
        io.err << "pelvor-admin: " << p.database << " already exists\n";
        return 1;
    }
    try {
        createRegister(p);
    } catch (...) {
        // createRegister drops what it attached to; when the engine fails
        // while making the file, a part of it can stay behind.
        if (file)
            QFile::remove(p.database);
        throw;
    }
    io.out << "Created the register " << p.database << "\n";
    return 0;
}

int addUser(const Options& o, Streams& io) {
    if (wrongCount(o, 5, io.err))
        return 2;
    const Account a{0, o.positional[3], o.positional[2], o.positional[4]};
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
    const int n = o.positional[2].toInt(&ok);
    if (!ok || n < 0 || n > 1000000) {
        io.err << "pelvor-admin: N must be a whole number from 0 to 1000000\n";
        return 2;
    }
    TDataModule1 dm;
    const RollbackUnlessCommitted unit(dm);
    if (!openRegister(dm, paramsFor(o, o.positional[1]), io.err))
        return 1;
    const unsigned seed = 20051026u + unsigned(n);
    std::optional<DemoResidentsWriter> residents;
    if (!o.residents.isEmpty())
        residents.emplace(o.residents, seed);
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

int check(const Options& o, Streams& io) {
    if (wrongCount(o, 2, io.err))
        return 2;
    TDataModule1 dm;
    const RollbackUnlessCommitted unit(dm);
    if (!openRegister(dm, paramsFor(o, o.positional[1]), io.err))
        return 1;
    auto& tx = dm.Transaction();
    const int cards = fb::scalar(tx, QStringLiteral("select count(*) from RGS_CARD")).toInt();
    const int users = fb::scalar(tx, QStringLiteral("select count(*) from USERS")).toInt();
    io.out << "Register " << o.positional[1] << ": " << cards << " cards, " << users << " login accounts\n";
    return 0;
}

} // namespace

int run(const QStringList& args, Streams& io) {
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
