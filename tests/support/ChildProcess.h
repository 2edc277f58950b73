#pragma once
// Reading what a program started by a test prints, line by line.
#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>

#include <algorithm>

namespace pelvor::test {

// Reads the child's output until a line equal to `line` (blanks around it
// dropped). False when the child ends first, or after two minutes.
inline bool waitForLine(QProcess& p, const QByteArray& line) {
    const QDeadlineTimer deadline(120000);
    for (;;) {
        while (p.canReadLine())
            if (p.readLine().trimmed() == line)
                return true;
        if (deadline.hasExpired() || p.state() != QProcess::Running)
            return false;
        p.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
    }
}

} // namespace pelvor::test
