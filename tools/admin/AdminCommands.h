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
};

// Runs one command line (without the program name); returns the exit code.
int run(const QStringList& args, Streams& io);

} // namespace pelvor::admin
