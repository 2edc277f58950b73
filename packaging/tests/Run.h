#pragma once
// Runs a program to its end for a test: what it printed and how it ended.
#include <QProcess>
#include <QStringList>

namespace packaging_test {

struct Ran {
    bool started = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

inline Ran run(const QString& program, const QStringList& args, const QByteArray& input = {}) {
    QProcess p;
    p.start(program, args);
    Ran r;
    r.started = p.waitForStarted(30000);
    if (!r.started)
        return r;
    p.write(input);
    p.closeWriteChannel();
    if (p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit)
        r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

} // namespace packaging_test
