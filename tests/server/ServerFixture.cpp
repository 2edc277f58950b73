/*
 * Runs child processes through pipes, builds and runs a private Firebird server, and drives
 * workstation processes line by line. Process forks and execs a child in its own process group,
 * keeps the write end of its standard input and the read end of its standard output, splits the
 * output into lines and reaps the child with waitpid, caching its exit status. PrivateServer
 * builds a root folder from the system's engine, has isql-fb make the security database through
 * runToEnd, then runs the server as a Process and polls its port until it accepts connections.
 * Driver runs pelvor-driver as a Process and collects its lines into a Reply until an "end " line
 * arrives.
 */
#include "ServerFixture.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <firebird/Interface.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace pelvor::test {
namespace {

using Clock = std::chrono::steady_clock;

std::runtime_error failure(const QString& what) { return std::runtime_error(what.toStdString()); }

// Binding to port 0 (the zero-initialised sin_port) lets the kernel choose a free port, which
// getsockname reads back before the socket is closed. The port is only known to be free at that
// moment, so another process may take it before the server binds it; start() retries for that
// case.
int freePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    if (s >= 0)
        ::close(s);
    // A port of 0 means socket, bind or getsockname failed, so errno still holds that call's
    // error.
    if (port == 0)
        throw failure(
            QStringLiteral("no free port on 127.0.0.1: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    return port;
}

// The installed Firebird root, found as the client finds it.
QString systemRoot() {
    // The environment variable wins over every other place, without any check that its folder
    // exists.
    if (const QString r = qEnvironmentVariable("PELVOR_FIREBIRD_ROOT"); !r.isEmpty())
        return r;
    Dl_info info{};
    // dladdr names the shared library that defines fb_get_master_interface, and canonicalPath
    // follows its symlinks. For example, a library in /usr/lib/x86_64-linux-gnu gives the root
    // /usr/lib/x86_64-linux-gnu/firebird/3.0, which is accepted only if it holds a plugins folder.
    if (dladdr(reinterpret_cast<void*>(&Firebird::fb_get_master_interface), &info) && info.dli_fname) {
        const QString dir =
            QFileInfo(QString::fromLocal8Bit(info.dli_fname)).canonicalPath() + QStringLiteral("/firebird/3.0");
        if (QFileInfo::exists(dir + QStringLiteral("/plugins")))
            return dir;
    }
    for (const char* c : {"/usr/lib/x86_64-linux-gnu/firebird/3.0", "/usr/lib/aarch64-linux-gnu/firebird/3.0"})
        if (QFileInfo::exists(QString::fromLatin1(c) + QStringLiteral("/plugins")))
            return QString::fromLatin1(c);
    throw failure(QStringLiteral("no Firebird root beside libfbclient"));
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // A short write counts as a failure too.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw failure(QStringLiteral("cannot write %1").arg(path));
}

} // namespace

// ------------------------------------------------------------------ Process

Process::Process(const QString& program, const QStringList& args, const QStringList& env, const QString& errorFile)
    : errorFile_(errorFile) {
    // Everything the child needs is made before the fork: after it only
    // system calls run.
    std::vector<std::string> argStrings{program.toStdString()};
    for (const QString& a : args)
        argStrings.push_back(a.toStdString());
    std::vector<std::string> envStrings;
    // Each inherited entry whose key matches a KEY= of env is dropped, and the overrides are
    // appended afterwards. The key keeps its '=', so an override of PATH does not drop PATHX; an
    // entry with no '=' gets an empty key, which every override matches.
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        const std::string key = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const QString& x : env)
            replaced = replaced || x.toStdString().rfind(key, 0) == 0;
        if (!replaced)
            envStrings.push_back(entry);
    }
    for (const QString& x : env)
        envStrings.push_back(x.toStdString());
    // argv and envp point into argStrings and envStrings, which stay alive until execvpe has
    // copied them in the child.
    std::vector<char*> argv, envp;
    for (std::string& s : argStrings)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    for (std::string& s : envStrings)
        envp.push_back(s.data());
    envp.push_back(nullptr);

    int inPipe[2], outPipe[2];
    // O_CLOEXEC keeps the pipes from leaking into the exec'd program; dup2 clears that flag on
    // descriptors 0, 1 and 2, so only those survive exec.
    if (::pipe2(inPipe, O_CLOEXEC) != 0 || ::pipe2(outPipe, O_CLOEXEC) != 0)
        throw failure(QStringLiteral("pipe: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    // Without an error file, standard error shares the output pipe, so readLine returns error
    // lines mixed with output lines; runToEnd relies on this.
    int errFd = outPipe[1];
    if (!errorFile.isEmpty()) {
        errFd = ::open(QFile::encodeName(errorFile).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (errFd < 0)
            throw failure(QStringLiteral("cannot open %1").arg(errorFile));
    }
    // The parent's pid is read before fork so that the child can notice a parent that died before
    // prctl took effect. Such a death would never deliver the signal, so the child exits at once.
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
        ::setpgid(0, 0);
        // The child dies with the test program, whatever ends it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
        ::dup2(inPipe[0], 0);
        ::dup2(outPipe[1], 1);
        ::dup2(errFd, 2);
        ::execvpe(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    if (pid_ < 0)
        throw failure(QStringLiteral("fork: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    ::setpgid(pid_, pid_); // also here, so that a signal to the group never misses it
    ::close(inPipe[0]);
    ::close(outPipe[1]);
    // errFd is closed only when it is a separate file, since outPipe[1] was closed just above.
    if (errFd != outPipe[1])
        ::close(errFd);
    // The parent keeps the write end of the child's input and the read end of its output. The
    // output is non-blocking so that a read after poll never hangs.
    in_ = inPipe[1];
    out_ = outPipe[0];
    ::fcntl(out_, F_SETFL, ::fcntl(out_, F_GETFL) | O_NONBLOCK);
}

// The negative pid kills the whole group, and waitpid reaps the child so that it does not linger
// as a zombie.
Process::~Process() {
    if (running()) {
        ::kill(-pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    closeInput();
    if (out_ >= 0)
        ::close(out_);
}

// SIGPIPE is ignored once per program through the static's initialisation. The loop writes partial
// chunks until all bytes are sent, retries EINTR, and silently drops the rest on an error or once
// closeInput has run.
void Process::write(const QString& text) {
    // A child that died is seen at the next read, not by a signal here.
    static const bool pipeSignalIgnored = ::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
    (void)pipeSignalIgnored;
    const QByteArray bytes = text.toUtf8();
    qsizetype done = 0;
    while (in_ >= 0 && done < bytes.size()) {
        const ssize_t n = ::write(in_, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
}

// Safe to call twice: in_ becomes -1, and later calls and write() skip it.
void Process::closeInput() {
    if (in_ >= 0)
        ::close(in_);
    in_ = -1;
}

// Lines already buffered come out first, even after the pipe closed; each returned line is also
// appended to lines_. For example, with "a\nb" buffered it returns "a" and keeps "b" until a line
// break or end of file arrives.
std::optional<QString> Process::readLine(Millis timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (const size_t eol = buffer_.find('\n'); eol != std::string::npos) {
            QString line = QString::fromUtf8(buffer_.data(), qsizetype(eol));
            buffer_.erase(0, eol + 1);
            lines_ << line;
            return line;
        }
        if (out_ < 0)
            return std::nullopt;
        const auto left = std::chrono::duration_cast<Millis>(deadline - Clock::now()).count();
        if (left <= 0)
            return std::nullopt;
        pollfd p{out_, POLLIN, 0};
        // Each poll waits at most 1000 ms, so the int cast cannot overflow and the deadline is
        // checked again after every wake or EINTR.
        const int r = ::poll(&p, 1, int(std::min<long long>(left, 1000)));
        if (r < 0 && errno != EINTR)
            return std::nullopt;
        if (r <= 0)
            continue;
        char chunk[4096];
        const ssize_t n = ::read(out_, chunk, sizeof chunk);
        if (n > 0) {
            buffer_.append(chunk, size_t(n));
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            ::close(out_);
            out_ = -1;
            // The last text gets a line break appended, so the next pass returns it as a line.
            if (!buffer_.empty()) { // a last line without its line break
                buffer_ += '\n';
                continue;
            }
            return std::nullopt;
        }
    }
}

void Process::signal(int sig) {
    if (running())
        ::kill(-pid_, sig);
}

// Once reaped, the status is cached and waitpid is not called again for this pid. A child killed
// by SIGKILL gives 128 + 9 = 137. If waitpid fails, this returns false with status_ still empty.
bool Process::running() {
    if (status_ || pid_ <= 0)
        return false;
    int st = 0;
    const pid_t r = ::waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        return false;
    }
    return r == 0;
}

// Polls running() every 20 ms. It returns status_, which stays empty when the deadline passes
// first.
std::optional<int> Process::wait(Millis timeout) {
    const auto deadline = Clock::now() + timeout;
    while (running()) {
        if (Clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(Millis(20));
    }
    return status_;
}

// With a grace of 0, wait(0) gives up at once for a live process, so SIGKILL follows immediately
// and the second wait uses the default bound.
void Process::stop(Millis grace) {
    if (!running())
        return;
    signal(SIGTERM);
    if (!wait(grace)) {
        signal(SIGKILL);
        wait();
    }
}

// Empty when there is no error file, because opening an empty path fails.
QString Process::errors() const {
    QFile f(errorFile_);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The whole input is written and standard input closed before reading, so the program sees end of
// file. Reading stops at end of file or at the shared deadline, and the exit code is -1 when the
// program has not ended within 10 s more.
std::pair<int, QString> runToEnd(const QString& program, const QStringList& args, const QStringList& env,
                                 const QString& input) {
    Process p(program, args, env, QString());
    p.write(input);
    p.closeInput();
    const auto deadline = Clock::now() + kStepBound;
    while (Clock::now() < deadline && p.readLine(std::chrono::duration_cast<Millis>(deadline - Clock::now())))
        ;
    const std::optional<int> code = p.wait(Millis(10'000));
    return {code.value_or(-1), p.lines().join(QLatin1Char('\n'))};
}

QString findServerProgram(QString& where) {
    QStringList places;
    if (const QString named = qEnvironmentVariable("PELVOR_FIREBIRD_SERVER"); !named.isEmpty())
        places << named;
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (cache.isEmpty())
        cache = QDir::homePath() + QStringLiteral("/.cache");
    places << cache + QStringLiteral("/pelvor/firebird-server/usr/sbin/firebird")
           << QStringLiteral("/usr/sbin/firebird");
    where = places.join(QStringLiteral(", "));
    // The first executable place wins; `where` lists every place tried, in order.
    for (const QString& p : places)
        if (QFileInfo(p).isExecutable())
            return p;
    return {};
}

// ------------------------------------------------------------ PrivateServer

PrivateServer::PrivateServer(const QString& program, const QString& folder)
    : program_(program), folder_(folder), root_(folder + QStringLiteral("/root")) {
    // Starts from an empty folder, removing what an earlier run left there.
    QDir(folder_).removeRecursively();
    for (const QString& d :
         {root_ + QStringLiteral("/intl"), folder_ + QStringLiteral("/lock"), folder_ + QStringLiteral("/data")})
        if (!QDir().mkpath(d))
            throw failure(QStringLiteral("cannot make %1").arg(d));
    // The engine's files, as the system has them; the character sets load
    // only from a real folder holding a real library.
    const QString sys = systemRoot();
    bool ok = true;
    // The && chain stops at the first link or copy that fails.
    for (const char* link : {"plugins", "lib", "firebird.msg"})
        ok = ok &&
             QFile::link(sys + QLatin1Char('/') + QLatin1String(link), root_ + QLatin1Char('/') + QLatin1String(link));
    for (const char* file : {"plugins.conf", "intl/libfbintl.so", "intl/fbintl.conf"})
        ok = ok &&
             QFile::copy(sys + QLatin1Char('/') + QLatin1String(file), root_ + QLatin1Char('/') + QLatin1String(file));
    if (!ok)
        throw failure(QStringLiteral("cannot build the server's root from %1").arg(sys));
    // The port is chosen before firebird.conf is written, because the configuration names it.
    port_ = freePort();
    writeConfiguration();

    // The security database, made by the embedded engine under the server's
    // own configuration, with SYSDBA's password and the workstations' user.
    const auto [code, output] = runToEnd(
        QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA")},
        {QStringLiteral("FIREBIRD=") + root_, QStringLiteral("FIREBIRD_LOCK=") + folder_ + QStringLiteral("/lock")},
        QStringLiteral("set bail on;\ncreate database '%1/security3.fdb';\n"
                       "create user SYSDBA password '%2' using plugin Srp;\n"
                       "create user %3 password '%4' using plugin Srp;\ncommit;\n")
            .arg(root_, kPassword, kWorkstationUser, kWorkstationPassword));
    // Both the exit code and the file are checked, since isql-fb may exit 0 without having made
    // the database.
    if (code != 0 || !QFileInfo::exists(root_ + QStringLiteral("/security3.fdb")))
        throw failure(QStringLiteral("the security database was not made (isql-fb exit %1): %2").arg(code).arg(output));
}

PrivateServer::~PrivateServer() { stop(); }

// Rewritten whenever start() moves to a new port.
void PrivateServer::writeConfiguration() {
    writeFile(root_ + QStringLiteral("/firebird.conf"),
              QStringLiteral("# The tests' own server: 127.0.0.1 only, its own port and users.\n"
                             "ServerMode = Super\n"
                             "RemoteServicePort = %1\n"
                             "RemoteBindAddress = 127.0.0.1\n"
                             "SecurityDatabase = %2/security3.fdb\n"
                             "AuthServer = Srp\n"
                             "AuthClient = Srp\n"
                             "UserManager = Srp\n"
                             "WireCrypt = Enabled\n"
                             "UdfAccess = None\n")
                  .arg(port_)
                  .arg(root_)
                  .toUtf8());
}

bool PrivateServer::listening() const {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port_));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = s >= 0 && ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (s >= 0)
        ::close(s);
    return ok;
}

void PrivateServer::start() {
    if (running())
        return;
    // The first start may meet its port taken by someone else meanwhile: it
    // tries another. A restart keeps the port the workstations know.
    const bool restart = starts_ > 0;
    // Each attempt raises starts_, so every start writes its own server-N.err, which log() reads
    // back. A first start may try three ports; a restart throws after one attempt.
    for (int attempt = 1;; ++attempt) {
        ++starts_;
        const QString err = folder_ + QStringLiteral("/server-%1.err").arg(starts_);
        process_ =
            std::make_unique<Process>(program_, QStringList{},
                                      QStringList{QStringLiteral("FIREBIRD=") + root_,
                                                  QStringLiteral("FIREBIRD_LOCK=") + folder_ + QStringLiteral("/lock")},
                                      err);
        const auto began = Clock::now();
        const auto deadline = began + kStepBound;
        // Polls every 100 ms until the server listens, ends, or kStepBound passes.
        while (process_->running() && !listening() && Clock::now() < deadline)
            std::this_thread::sleep_for(Millis(100));
        if (process_->running() && listening()) {
            const auto took = std::chrono::duration_cast<Millis>(Clock::now() - began).count();
            if (took > 5000) // worth a line in the test's output: the engine waits for a port in use
                std::cout << "the server took " << took << " ms to take connections\n";
            return;
        }
        // The reason is taken before stop(), while running() still tells whether the server ended
        // by itself.
        const QString why = process_->running() ? QStringLiteral("it does not listen on port %1").arg(port_)
                                                : QStringLiteral("it ended: %1").arg(process_->errors());
        process_->stop(Millis(10'000));
        if (restart || attempt == 3)
            throw failure(QStringLiteral("the Firebird server %1 did not start: %2").arg(program_, why));
        port_ = freePort();
        writeConfiguration();
    }
}

// Gives SIGTERM 15 s. stop(Millis(0)) then kills the group at once, and the printed time covers
// both steps.
void PrivateServer::stop() {
    if (!process_ || !process_->running())
        return;
    const auto started = Clock::now();
    process_->signal(SIGTERM);
    const bool ended = process_->wait(Millis(15'000)).has_value();
    if (!ended)
        process_->stop(Millis(0));
    std::cout << "the server stopped in " << std::chrono::duration_cast<Millis>(Clock::now() - started).count() << " ms"
              << (ended ? "" : ", killed after SIGTERM did not end it") << "\n";
}

bool PrivateServer::running() { return process_ && process_->running(); }

QString PrivateServer::database(const QString& name) const {
    return QStringLiteral("127.0.0.1/%1:%2/data/%3").arg(port_).arg(folder_, name);
}

fb::ConnectParams PrivateServer::connection(const QString& name) const {
    return {database(name), QStringLiteral("SYSDBA"), kPassword};
}

// Joins the error files of every start in order, including failed attempts.
QString PrivateServer::log() const {
    QString out;
    for (int i = 1; i <= starts_; ++i) {
        QFile f(folder_ + QStringLiteral("/server-%1.err").arg(i));
        if (f.open(QIODevice::ReadOnly))
            out += QString::fromUtf8(f.readAll());
    }
    return out;
}

// ------------------------------------------------------------------- Driver

QStringList Driver::Reply::texts() const {
    // Takes the second tab-separated field, the text, and turns the "\n" escapes back into line
    // breaks.
    QStringList out;
    for (const QString& s : shown)
        out << s.section(QLatin1Char('\t'), 1, 1).replace(QLatin1String("\\n"), QLatin1String("\n"));
    return out;
}

Driver::Driver(const QString& name, const QString& database, const QString& login, const QString& userName)
    : name_(name) {
    // Each workstation name gets its own profile folder, passed to the driver as USERPROFILE.
    const QString profile = testDir() + QStringLiteral("/profile-") + name;
    QDir().mkpath(profile);
    process_ = std::make_unique<Process>(
        QStringLiteral(PELVOR_DRIVER),
        QStringList{database, PrivateServer::kWorkstationUser, PrivateServer::kWorkstationPassword, login, userName},
        QStringList{QStringLiteral("QT_QPA_PLATFORM=offscreen"), QStringLiteral("USERPROFILE=") + profile},
        testDir() + QStringLiteral("/driver-") + name + QStringLiteral(".err"));
    // The driver's first reply must be exactly "started connected=1"; otherwise construction
    // throws with the boxes it showed.
    const Reply started = reply();
    if (started.end != QLatin1String("started connected=1"))
        throw failure(QStringLiteral("workstation %1 did not connect: %2 %3")
                          .arg(name, started.end, started.shown.join(QLatin1Char('|'))));
}

void Driver::send(const QString& command) { process_->write(command + QLatin1Char('\n')); }

Driver::Reply Driver::reply(Millis timeout) {
    Reply r;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<Millis>(deadline - Clock::now());
        // The timeout is clamped at 0, so buffered lines are still returned after the deadline.
        const std::optional<QString> line = process_->readLine(std::max(left, Millis(0)));
        if (!line)
            throw failure(QStringLiteral("workstation %1 gave no answer (%2); so far: %3; errors: %4")
                              .arg(name_,
                                   process_->running() ? QStringLiteral("still running") : QStringLiteral("ended"),
                                   (r.shown + r.others).join(QLatin1Char('|')), process_->errors().right(4000)));
        // An "end " line finishes the reply; "msg " lines go to shown, and all others, including
        // saving and saved lines, go to others.
        if (line->startsWith(QLatin1String("end "))) {
            r.end = line->mid(4);
            return r;
        }
        if (line->startsWith(QLatin1String("msg ")))
            r.shown << line->mid(4);
        else
            r.others << *line;
    }
}

Driver::Reply Driver::run(const QString& command) {
    send(command);
    return reply();
}

// Input is closed only after the bye reply, so the driver sees end of file. The process must then
// end with exit code 0.
void Driver::quit() {
    const Reply r = run(QStringLiteral("quit"));
    process_->closeInput();
    const std::optional<int> code = process_->wait();
    if (r.end != QLatin1String("bye") || code != 0)
        throw failure(QStringLiteral("workstation %1 did not end cleanly (%2, exit %3): %4")
                          .arg(name_, r.end)
                          .arg(code.value_or(-1))
                          .arg(process_->errors().right(4000)));
}

} // namespace pelvor::test
