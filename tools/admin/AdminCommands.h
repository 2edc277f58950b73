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
    // Runs between the steps of a long command (each demo family, each
    // card's points). The tool throws from it to stop the command when a
    // signal has come; the command's work is rolled back.
    std::function<void()> betweenSteps = {};
};

// Runs one command line (without the program name); returns the exit code.
int run(const QStringList& args, Streams& io);

} // namespace pelvor::admin
