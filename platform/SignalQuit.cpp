#include "SignalQuit.h"

#include "firebird/Firebird.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <vector>

namespace pelvor {
namespace {

constexpr std::size_t kCount = std::size(SignalQuit::kSignals);

// What the handler touches: written before the handlers are installed and
// after they are taken away.
std::atomic<int> g_wakeWrite{-1};
volatile std::sig_atomic_t g_received = 0;

int g_wakeRead = -1;
struct sigaction g_previous[kCount];
bool g_active = false;

extern "C" void recordSignal(int signal) {
    const int savedErrno = errno;
    if (!g_received)
        g_received = signal;
    const unsigned char byte = static_cast<unsigned char>(signal);
    if (const int fd = g_wakeWrite.load(std::memory_order_relaxed); fd >= 0 && ::write(fd, &byte, 1) < 0) {
        // A full pipe has woken the loop already.
    }
    errno = savedErrno;
}

} // namespace

SignalQuit::SignalQuit(std::function<void(int)> onSignal) : onSignal_(std::move(onSignal)) {
    Q_ASSERT(!g_active);
    g_active = true;
    // A signal the program was started ignoring (nohup) stays ignored; the
    // client library's handler, which would take it, goes too.
    bool ignored[kCount] = {};
    for (std::size_t i = 0; i < kCount; ++i) {
        struct sigaction now {};
        ::sigaction(kSignals[i], nullptr, &now);
        ignored[i] = !(now.sa_flags & SA_SIGINFO) && now.sa_handler == SIG_IGN;
    }
    // The client library's handlers go in first, so that ours replace them.
    fb::settleClientSignalHandlers();

    int fds[2] = {-1, -1};
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        qFatal("pipe2: %s", std::strerror(errno));
    g_wakeRead = fds[0];
    g_received = 0;
    g_wakeWrite.store(fds[1]);

    struct sigaction action {};
    action.sa_handler = recordSignal;
    // Interrupted system calls go on: the engine's threads may take a signal too.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int s : kSignals)
        sigaddset(&action.sa_mask, s);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (std::size_t i = 0; i < kCount; ++i)
        ::sigaction(kSignals[i], ignored[i] ? &ignore : &action, &g_previous[i]);

    if (onSignal_) {
        notifier_ = std::make_unique<QSocketNotifier>(g_wakeRead, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] {
            // Everything the pipe holds first: the handler may open event loops of its own.
            std::vector<int> arrived;
            unsigned char buffer[64];
            ssize_t n;
            while ((n = ::read(g_wakeRead, buffer, sizeof buffer)) > 0)
                arrived.insert(arrived.end(), buffer, buffer + n);
            for (int s : arrived)
                onSignal_(s);
        });
    }
}

SignalQuit::~SignalQuit() {
    for (std::size_t i = 0; i < kCount; ++i)
        ::sigaction(kSignals[i], &g_previous[i], nullptr);
    notifier_.reset();
    ::close(g_wakeWrite.exchange(-1));
    ::close(g_wakeRead);
    g_wakeRead = -1;
    g_active = false;
}

int SignalQuit::received() const { return g_received; }

int SignalQuit::wakeDescriptor() const { return g_wakeRead; }

QString SignalQuit::name(int signal) {
    switch (signal) {
    case SIGTERM: return QStringLiteral("SIGTERM");
    case SIGINT: return QStringLiteral("SIGINT");
    case SIGHUP: return QStringLiteral("SIGHUP");
    default: return QString::number(signal);
    }
}

} // namespace pelvor
