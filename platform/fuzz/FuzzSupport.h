#pragma once
// What the libFuzzer entries share (scripts/fuzz.sh builds them): stopping
// on a broken invariant with a word about which, and a scratch folder for the
// readers that only take files.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace pelvor::fuzz {

// Stops the run: libFuzzer keeps the input that got here.
[[noreturn]] inline void fault(const char* what) {
    std::fprintf(stderr, "broken invariant: %s\n", what);
    std::fflush(stderr);
    __builtin_trap();
}

inline void check(bool holds, const char* what) {
    if (!holds)
        fault(what);
}

// Two texts that must be equal; when not, both are shown.
inline void checkSame(const QString& got, const QString& expected, const char* what) {
    if (got == expected)
        return;
    std::fprintf(stderr, "got:      \"%s\"\nexpected: \"%s\"\n", got.toUtf8().constData(),
                 expected.toUtf8().constData());
    fault(what);
}

// A file in this process's own scratch folder, under $FUZZ_SCRATCH (the
// script points it at memory) or the folder for temporary files.
inline QString scratchFile(const QString& name) {
    static const QTemporaryDir dir = [] {
        const QString base = qEnvironmentVariable("FUZZ_SCRATCH", QDir::tempPath());
        return QTemporaryDir(base + QStringLiteral("/pelvor-fuzz-XXXXXX"));
    }();
    if (!dir.isValid())
        fault("no scratch folder");
    return dir.filePath(name);
}

inline QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeBytes(const QString& path, std::string_view bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        f.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()))
        fault("cannot write the scratch file");
}

inline void removeFile(const QString& path) { QFile::remove(path); }

} // namespace pelvor::fuzz
