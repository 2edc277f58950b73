#pragma once
// The commands of pelvor-admin, callable from tests.
#include <QStringList>
#include <QTextStream>

#include <functional>

namespace pelvor::admin {

struct Streams {
    QTextStream& out;
    QTextStream& err;
    // Reads a password; the tool reads standard input without echo.
    std::function<QString(const QString& prompt)> readPassword;
    // Runs just before a command commits its work; the tool leaves it empty.
    // A test throws from it to see a command fail at its last step.
    std::function<void()> beforeCommit = {};
};

// Runs one command line (without the program name); returns the exit code.
int run(const QStringList& args, Streams& io);

} // namespace pelvor::admin
