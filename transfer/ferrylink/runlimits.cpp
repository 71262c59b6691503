/*
 * Holds one process-wide deadline and the SIGTERM flag, which Start sets up and the other
 * functions read. The signal handler sets the flag and writes a byte into a pipe, so code that
 * asks Over and code blocked in poll on WakeFd both learn of it. Before Start the deadline is the
 * clock's maximum and no handler is installed.
 */
#include "runlimits.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace runlimits {

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point g_deadline = Clock::time_point::max();
int g_deadlineSeconds = 0;
int g_wake[2] = {-1, -1};
volatile std::sig_atomic_t g_terminated = 0;

void OnTerminate(int) {
    g_terminated = 1;
    // The handler can run between a failed call and the code that reads its errno, and write may
    // change errno.
    const int saved = errno;
    if (g_wake[1] >= 0) {
        const char c = 't';
        [[maybe_unused]] const ssize_t n = ::write(g_wake[1], &c, 1);
    }
    errno = saved;
}

bool DeadlinePassed() {
    return Clock::now() >= g_deadline;
}

} // namespace

void Start(int deadlineSeconds) {
    g_deadlineSeconds = deadlineSeconds;
    g_deadline = Clock::now() + std::chrono::seconds(deadlineSeconds);
    // The pipe is non-blocking so that a full one cannot stall the handler; a second Start keeps
    // the existing pipe.
    if (g_wake[0] < 0 && ::pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        g_wake[0] = g_wake[1] = -1;
    struct sigaction sa {};
    sa.sa_handler = OnTerminate;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0; // no restart: a blocking call returns and the run looks at why
    ::sigaction(SIGTERM, &sa, nullptr);
}

int WaitBudgetMs(int timeoutMs) {
    if (Over())
        return 0;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(g_deadline - Clock::now()).count();
    // A negative timeout has no bound of its own, which leaves the deadline to decide.
    if (timeoutMs < 0)
        timeoutMs = INT_MAX;
    return int(std::max<long long>(0, std::min<long long>(timeoutMs, left)));
}

int WakeFd() {
    return g_wake[0];
}

bool Over() {
    return g_terminated || DeadlinePassed();
}

QString OverReason() {
    if (g_terminated)
        return QStringLiteral("the run was ended by SIGTERM");
    if (DeadlinePassed())
        return QStringLiteral("the run's deadline of %1 s passed").arg(g_deadlineSeconds);
    return QString();
}

} // namespace runlimits
