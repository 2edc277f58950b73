#pragma once
// Measuring what a benchmark runs: wall-clock and processor time, the growth
// of the peak resident size, and a run in a child process of its own, so
// that the heap one run leaves behind does not hide the peak of the next.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pelvor::bench {

// A field of /proc/self/status in kB, e.g. "VmRSS:" or "VmHWM:"; -1 when absent.
inline long statusKb(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(std::string(key).size()));
    return -1;
}

// Resets the peak resident size, so that VmHWM shows the peak of what follows.
inline void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Wall-clock and processor time (user and system) of what follows; on a
// shared machine the processor time is the steadier of the two.
class Stopwatch {
public:
    Stopwatch() : wall_(std::chrono::steady_clock::now()), cpu_(cpuNow()) {}
    double wall() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_).count(); }
    double cpu() const { return cpuNow() - cpu_; }

private:
    static double cpuNow() {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    }
    std::chrono::steady_clock::time_point wall_;
    double cpu_;
};

// Runs `what` in a child process and brings its result (plain data) back.
template <typename Result, typename F>
Result inChild(F what) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return what();
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        const Result r = what();
        const bool sent = write(pipeFds[1], &r, sizeof r) == static_cast<ssize_t>(sizeof r);
        _exit(sent ? 0 : 1);
    }
    close(pipeFds[1]);
    Result r{};
    if (read(pipeFds[0], &r, sizeof r) != static_cast<ssize_t>(sizeof r))
        std::fprintf(stderr, "a measuring run failed\n");
    close(pipeFds[0]);
    waitpid(child, nullptr, 0);
    return r;
}

} // namespace pelvor::bench
