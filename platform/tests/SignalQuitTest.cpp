#include "platform/SignalQuit.h"
#include "platform/firebird/Firebird.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

using namespace pelvor;

namespace {

[[noreturn]] void fail(const char* why) {
    std::fprintf(stderr, "%s\n", why);
    std::_Exit(1);
}

void (*handlerOf(int signal))(int) {
    struct sigaction now {};
    ::sigaction(signal, nullptr, &now);
    return now.sa_handler;
}

// A program's life in short: the handlers first, then the register, then a
// signal. It must be a program of its own, where no database call came
// before SignalQuit, as in the programs.
[[noreturn]] void signalledProgram(int signal) {
    SignalQuit quit;
    const auto ours = handlerOf(signal);
    const QString dir = qEnvironmentVariable("PELVOR_TEST_TMP", QDir::tempPath());
    QDir().mkpath(dir);
    const fb::ConnectParams params{dir + QStringLiteral("/signal-quit-%1.fdb").arg(::getpid()),
                                   QStringLiteral("SYSDBA"), QString()};
    QFile::remove(params.database);
    fb::Attachment db = fb::Attachment::create(params);
    if (handlerOf(signal) != ours)
        fail("the client library took the signal over");

    ::kill(::getpid(), signal);
    pollfd wake{quit.wakeDescriptor(), POLLIN, 0};
    if (::poll(&wake, 1, 120000) != 1 || quit.received() != signal)
        fail("the signal was not recorded");
    // The engine's own handler would have shut the attachment down by now, or soon.
    fb::Transaction tx(db);
    fb::execute(tx, QStringLiteral("create table T (ID integer)"));
    tx.commit();
    db.detach();
    QFile::remove(params.database);
    std::_Exit(0);
}

// Started with SIGHUP ignored, as nohup starts a program.
[[noreturn]] void programStartedIgnoringHangUps() {
    std::signal(SIGHUP, SIG_IGN);
    SignalQuit quit;
    ::kill(::getpid(), SIGHUP);
    ::kill(::getpid(), SIGTERM);
    pollfd wake{quit.wakeDescriptor(), POLLIN, 0};
    ::poll(&wake, 1, 120000);
    std::_Exit(quit.received() == SIGTERM && handlerOf(SIGHUP) == SIG_IGN ? 0 : 1);
}

} // namespace

TEST(SignalQuit, ASignalIsRecordedAndTheEngineKeepsRunning) {
    // Each in a fresh run of this test program.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int signal : SignalQuit::kSignals)
        EXPECT_EXIT(signalledProgram(signal), ::testing::ExitedWithCode(0), "")
            << SignalQuit::name(signal).toStdString();
}

TEST(SignalQuit, ASignalIgnoredAtTheStartStaysIgnored) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(programStartedIgnoringHangUps(), ::testing::ExitedWithCode(0), "");
}
