#pragma once
// What the tests over a Firebird server need: child processes that are
// always ended, a private Firebird server on a free port of 127.0.0.1, and
// workstations (pelvor-driver) driven through their standard input.
#include "platform/firebird/Firebird.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace pelvor::test {

using Millis = std::chrono::milliseconds;
// How long a step may take at most on a loaded machine: a bound against
// hanging, not a measure of speed.
inline constexpr Millis kStepBound{120'000};

// A child process in a process group of its own, killed with its group when
// the object goes and when the test program dies. Its standard output is
// read line by line; its standard error goes to a file.
class Process {
public:
    // env: KEY=VALUE entries added to (or replacing those of) the environment.
    Process(const QString& program, const QStringList& args, const QStringList& env, const QString& errorFile);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return pid_; }
    void write(const QString& text);
    void closeInput();
    // The next line of output, or nothing when the process ended or the
    // time ran out.
    std::optional<QString> readLine(Millis timeout = kStepBound);
    // Every line read so far.
    const QStringList& lines() const { return lines_; }
    // Sends a signal to the process's group.
    void signal(int sig);
    // Waits for the end; its exit code, 128 + the signal that ended it, or
    // nothing when the time ran out.
    std::optional<int> wait(Millis timeout = kStepBound);
    bool running();
    // Ends the group: SIGTERM, then SIGKILL after `grace`.
    void stop(Millis grace);
    QString errors() const;

private:
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::string buffer_;
    QStringList lines_;
    std::optional<int> status_;
    QString errorFile_;
};

// Runs a program to its end within the bound; its exit code (or -1) and
// its output and errors together.
std::pair<int, QString> runToEnd(const QString& program, const QStringList& args, const QStringList& env = {},
                                 const QString& input = {});

// The Firebird server program: PELVOR_FIREBIRD_SERVER, the system's, or the
// one scripts/fetch-firebird-server.sh unpacked into the cache folder.
// Empty when there is none; `where` then says where it was looked for.
QString findServerProgram(QString& where);

// A Firebird server of the test's own: a root folder built from the
// system's engine with its own configuration, security database and lock
// folder, listening on a free port of 127.0.0.1 only.
class PrivateServer {
public:
    static inline const QString kPassword = QStringLiteral("pelvor-test"); // SYSDBA's
    // The Firebird user the workstations attach as, not SYSDBA.
    static inline const QString kWorkstationUser = QStringLiteral("PELVOR_WS");
    static inline const QString kWorkstationPassword = QStringLiteral("ws-test");

    PrivateServer(const QString& program, const QString& folder);
    ~PrivateServer();
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    // Starts the server and waits until it takes connections; throws with
    // the reason when it does not within the bound. Starting again after
    // stop() uses the same port.
    void start();
    // SIGTERM, then SIGKILL when it has not ended in time.
    void stop();
    bool running();
    int port() const { return port_; }
    // "127.0.0.1/PORT:FOLDER/NAME", as a workstation names the register.
    QString database(const QString& name) const;
    fb::ConnectParams connection(const QString& name) const;
    const QString& folder() const { return folder_; }
    QString log() const;

private:
    void writeConfiguration();
    bool listening() const;

    QString program_;
    QString folder_;
    QString root_;
    int port_ = 0;
    std::unique_ptr<Process> process_;
    int starts_ = 0;
};

// One workstation: pelvor-driver on a register of the server.
class Driver {
public:
    struct Reply {
        QString end;               // the "end" line without "end "
        QStringList shown;         // the boxes shown: "CAPTION\tTEXT[\tDETAIL]"
        QStringList others;        // other lines
        QStringList texts() const; // the boxes' texts alone
    };

    Driver(const QString& name, const QString& database, const QString& login, const QString& userName);
    // Sends a command and reads its reply; throws when none comes in time.
    Reply run(const QString& command);
    // Sends a command without waiting for the reply.
    void send(const QString& command);
    Reply reply(Millis timeout = kStepBound);
    Process& process() { return *process_; }
    const QString& name() const { return name_; }
    // Quits through the exit command and waits for the end.
    void quit();

private:
    QString name_;
    std::unique_ptr<Process> process_;
};

} // namespace pelvor::test
