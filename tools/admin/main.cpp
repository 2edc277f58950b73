// pelvor-admin: creates registers, manages login accounts and fills demo data.
#include "AdminCommands.h"

#include "platform/SignalQuit.h"

#include <QCoreApplication>
#include <QTextStream>

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <string>

namespace {

// Thrown from the tool's hooks once a signal has come: the command stops
// where it is, and its transaction is rolled back as the stack unwinds.
struct Interrupted {};

// Waits until standard input has a line to read or a signal has come.
void waitForInput(const pelvor::SignalQuit& signal) {
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signal.wakeDescriptor(), POLLIN, 0}};
    while (!signal.received() && ::poll(fds, 2, -1) < 0 && errno == EINTR) {
    }
    if (signal.received())
        throw Interrupted{};
}

QString readPassword(const QString& prompt, const pelvor::SignalQuit& signal) {
    const bool tty = isatty(STDIN_FILENO);
    termios old{};
    if (tty) {
        std::cerr << prompt.toStdString() << std::flush;
        tcgetattr(STDIN_FILENO, &old);
        termios quiet = old;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string line;
    try {
        waitForInput(signal);
    } catch (const Interrupted&) {
        if (tty) {
            tcsetattr(STDIN_FILENO, TCSANOW, &old);
            std::cerr << "\n";
        }
        throw;
    }
    std::getline(std::cin, line);
    if (tty) {
        tcsetattr(STDIN_FILENO, TCSANOW, &old);
        std::cerr << "\n";
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromStdString(line);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // SIGTERM, SIGINT and SIGHUP stop a command at its next step (a family,
    // a card, the commit, a password prompt) with its work rolled back. The
    // steps are short, so a flag asked between them ends the tool within a
    // moment, and never in the middle of a statement: the engine is not
    // cancelled from another thread.
    const pelvor::SignalQuit signal;
    const auto stopOnSignal = [&signal] {
        if (signal.received())
            throw Interrupted{};
    };
    QTextStream out(stdout);
    QTextStream err(stderr);
    pelvor::admin::Streams io{out, err, [&](const QString& prompt) { return readPassword(prompt, signal); },
                              stopOnSignal, stopOnSignal};
    QStringList args = app.arguments();
    args.removeFirst();
    int rc = 0;
    try {
        rc = pelvor::admin::run(args, io);
    } catch (const Interrupted&) {
        out.flush();
        err << "pelvor-admin: interrupted by " << pelvor::SignalQuit::name(signal.received()) << ", nothing written\n";
        rc = 128 + signal.received();
    }
    if (signal.received() && rc != 128 + signal.received()) {
        // It came during a step that runs to its end (creating a register, the commit).
        err << "pelvor-admin: " << pelvor::SignalQuit::name(signal.received())
            << " came as the command was ending; it ran to its end\n";
    }
    out.flush();
    err.flush();
    return rc;
}
