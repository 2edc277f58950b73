#pragma once
// Ends a program cleanly on SIGTERM, SIGINT and SIGHUP (a session's log-out,
// a system shutdown, Ctrl-C, a closed terminal).
//
// The Firebird client library has handlers of its own for SIGINT and SIGTERM,
// set up once per process at its first call into its dispatcher: they shut
// the engine down, which ends every attachment with its pending work, and
// leave the process running. SignalQuit makes that first call itself before
// it installs its handlers, so that they replace the library's instead of
// being called after them; the library never installs its handlers again.
//
// A signal the program was started ignoring (as nohup does) stays ignored.
//
// A handler only records the signal and wakes the event loop through a pipe;
// `onSignal` then runs on the Qt event loop of the thread that created the
// object, as any other event handler does. A program without an event loop
// asks received() at its own safe points, or waits on wakeDescriptor().
#include <QString>

#include <csignal>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace pelvor {

class SignalQuit {
public:
    // The signals handled, in the order they are installed.
    static constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

    // One object at a time. `onSignal` (may be empty) gets the signal's number,
    // once for each signal that arrives.
    explicit SignalQuit(std::function<void(int signal)> onSignal = {});
    ~SignalQuit(); // the handlers in place before come back
    SignalQuit(const SignalQuit&) = delete;
    SignalQuit& operator=(const SignalQuit&) = delete;

    // The first signal that arrived since the object was made, or 0.
    int received() const;
    // Becomes readable when a signal arrives (for poll).
    int wakeDescriptor() const;

    // "SIGTERM", "SIGINT", "SIGHUP", or the number.
    static QString name(int signal);

private:
    std::function<void(int)> onSignal_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace pelvor
