#include "core/Process/IsolatedCall.h"

#include "core/Process/Interruption.h"
#include "core/Process/KernelFaults.h"

#include <Standard_Failure.hxx>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace Vorn {

namespace {

// What the child writes on the pipe: messages of one kind byte, the length
// of the text as eight little-endian bytes, then the text. Any number of
// parts ('P') come first; the answer ('S' with the payload, 'F' with the
// message) is the last message.
constexpr char kPart = 'P';
constexpr char kSucceeded = 'S';
constexpr char kFailed = 'F';
constexpr std::size_t kHeaderSize = 9;

// The pipe holds this much (where the system lets it), so that a child
// writing a large answer is not stopped every 64 KiB until the caller reads.
// Platform mapping: F_SETPIPE_SZ is Linux's; elsewhere the pipe keeps its size.
constexpr int kPipeBytes = 1 << 20;

void header(char kind, std::uint64_t size, char (&out)[kHeaderSize]) {
    out[0] = kind;
    for (int i = 0; i < 8; ++i) {
        out[1 + i] = static_cast<char>((size >> (8 * i)) & 0xff);
    }
}

// The size a header at `at` of s gives (its eight bytes after the kind).
std::uint64_t sizeAt(const std::string& s, std::size_t at) {
    std::uint64_t size = 0;
    for (int i = 0; i < 8; ++i) {
        size |= static_cast<std::uint64_t>(static_cast<unsigned char>(s[at + 1 + i])) << (8 * i);
    }
    return size;
}

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The CPU time limit as the system counts it: whole seconds, rounded up.
rlim_t cpuLimitSeconds(double seconds) { return static_cast<rlim_t>(std::ceil(seconds)); }

[[noreturn]] void runChild(int fd, const IsolatedCall::PartWork& work, const IsolatedLimits& limits,
                           pid_t caller) {
    // A caller that is killed while it waits takes the child with it: no
    // orphan goes on translating (or looping) for nobody. Platform mapping:
    // prctl(PR_SET_PDEATHSIG) is Linux's; the check after it covers a caller
    // that ended before the request was made.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != caller) {
        _exit(4);
    }
    // A fault ends the child at once and leaves no core file: handlers the
    // caller installed (the interpreter's fault handler, a kernel's
    // signal-to-exception mapping) would only run on state that cannot be
    // trusted any more.
    KernelFaultScope::DisableInThisProcess();
    // The same for the CPU time limit's signal (SIGXCPU).
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGXCPU}) {
        ::signal(sig, SIG_DFL);
    }
    // Ctrl-C on a terminal reaches the whole process group: the caller
    // decides whether the child ends (and ends it), and a child of a caller
    // that Ctrl-C ends goes with it. The caller's interruption check (the
    // interpreter's signal handlers) has no business in the child.
    ::signal(SIGINT, SIG_IGN);
    Interruption::SetCheck(nullptr);
    rlimit noCore{};
    setrlimit(RLIMIT_CORE, &noCore);
    if (limits.memoryBytes > 0) {
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(limits.memoryBytes);
        setrlimit(RLIMIT_AS, &limit);
    }
    if (limits.cpuSeconds > 0.0) {
        // SIGXCPU at the soft limit ends the child; the hard limit a second
        // later (SIGKILL) ends one whose work catches or blocks SIGXCPU.
        rlimit limit{};
        limit.rlim_cur = cpuLimitSeconds(limits.cpuSeconds);
        limit.rlim_max = limit.rlim_cur + 1;
        if (setrlimit(RLIMIT_CPU, &limit) != 0) {
            _exit(5);
        }
    }
    const IsolatedCall::Send send = [fd](const std::string& part) {
        char head[kHeaderSize];
        header(kPart, part.size(), head);
        return writeAll(fd, head, kHeaderSize) && writeAll(fd, part.data(), part.size());
    };
    std::string text;
    bool ok = false;
    try {
        std::string message;
        ok = work(send, text, message);
        if (!ok) {
            text = std::move(message);
        }
    } catch (const Standard_Failure& e) {
        text = std::string(e.DynamicType()->Name()) + ": " +
               (e.GetMessageString() ? e.GetMessageString() : "");
    } catch (const std::exception& e) {
        text = e.what();
    } catch (...) {
        text = "unknown exception";
    }
    char head[kHeaderSize];
    header(ok ? kSucceeded : kFailed, text.size(), head);
    std::cout.flush();
    std::fflush(nullptr);
    const bool written = writeAll(fd, head, kHeaderSize) && writeAll(fd, text.data(), text.size());
    ::close(fd);
    _exit(written ? 0 : 3);
}

double secondsOf(const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); }

// A number of seconds as a message gives it: whole seconds as such, else
// with one decimal.
std::string secondsText(double seconds) {
    char text[64];
    if (seconds == std::floor(seconds) && seconds < 1e15) {
        std::snprintf(text, sizeof text, "%.0f", seconds);
    } else {
        std::snprintf(text, sizeof text, "%.1f", seconds);
    }
    return text;
}

// The CPU time a running child has used so far, in nanoseconds; -1 when it
// cannot be read (the child has ended, or the system has no such clock).
long long cpuNanoseconds(bool haveClock, clockid_t clock) {
    timespec now{};
    if (!haveClock || ::clock_gettime(clock, &now) != 0) {
        return -1;
    }
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// A limit is a number of seconds >= 0 (0: none).
bool validSeconds(double seconds) { return std::isfinite(seconds) && seconds >= 0.0; }

std::string describeExit(int status) {
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        const char* name = strsignal(sig);
        return std::string("the child process ended with signal ") + std::to_string(sig) +
               (name ? std::string(" (") + name + ")" : std::string());
    }
    if (WIFEXITED(status)) {
        return "the child process exited with status " + std::to_string(WEXITSTATUS(status)) +
               " before it answered";
    }
    return "the child process ended before it answered";
}

}  // namespace

std::size_t IsolatedCall::AddressSpaceInUse() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) {
        return 0;
    }
    unsigned long long pages = 0;
    const bool read = std::fscanf(statm, "%llu", &pages) == 1;
    std::fclose(statm);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    return read && pageSize > 0 ? static_cast<std::size_t>(pages * static_cast<unsigned long long>(pageSize)) : 0;
}

const char* IsolatedCall::StatusText(IsolatedOutcome::Status status) {
    switch (status) {
        case IsolatedOutcome::Status::Succeeded: return "succeeded";
        case IsolatedOutcome::Status::Failed: return "failed";
        case IsolatedOutcome::Status::Crashed: return "crashed";
        case IsolatedOutcome::Status::TimedOut: return "timed out";
        case IsolatedOutcome::Status::NotStarted: return "not started";
        case IsolatedOutcome::Status::OutOfCpuTime: return "out of CPU time";
        case IsolatedOutcome::Status::Stalled: return "stalled";
    }
    return "unknown";
}

IsolatedOutcome IsolatedCall::Run(const Work& work, double timeLimitSeconds,
                                  std::size_t memoryLimitBytes) {
    return RunInParts([&work](const Send&, std::string& payload, std::string& message) { return work(payload, message); },
                      PartReceived(), timeLimitSeconds, memoryLimitBytes);
}

IsolatedOutcome IsolatedCall::Run(const Work& work, const IsolatedLimits& limits) {
    return RunInParts([&work](const Send&, std::string& payload, std::string& message) { return work(payload, message); },
                      PartReceived(), limits);
}

IsolatedOutcome IsolatedCall::RunInParts(const PartWork& work, const PartReceived& onPart, double timeLimitSeconds,
                                         std::size_t memoryLimitBytes, const Beside& beside) {
    if (!(timeLimitSeconds > 0.0) || !std::isfinite(timeLimitSeconds)) {
        IsolatedOutcome outcome;
        outcome.message = "the time limit must be a positive number of seconds";
        return outcome;
    }
    IsolatedLimits limits;
    limits.wallSeconds = timeLimitSeconds;
    limits.memoryBytes = memoryLimitBytes;
    return RunInParts(work, onPart, limits, beside);
}

IsolatedOutcome IsolatedCall::RunInParts(const PartWork& work, const PartReceived& onPart, const IsolatedLimits& limits,
                                         const Beside& beside) {
    IsolatedOutcome outcome;
    if (!validSeconds(limits.cpuSeconds) || !validSeconds(limits.stallSeconds) ||
        !validSeconds(limits.wallSeconds)) {
        outcome.message = "the time limits must be numbers of seconds, 0 or more";
        return outcome;
    }
    if (!(limits.wallSeconds > 0.0) && !(limits.cpuSeconds > 0.0 && limits.stallSeconds > 0.0)) {
        outcome.message = "a child process needs a wall time limit, or both a CPU time and a stall limit";
        return outcome;
    }
    int fds[2];
    if (::pipe(fds) != 0) {
        outcome.message = std::string("no pipe: ") + std::strerror(errno);
        return outcome;
    }
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    const pid_t caller = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        outcome.message = std::string("no child process: ") + std::strerror(errno);
        ::close(fds[0]);
        ::close(fds[1]);
        return outcome;
    }
    if (pid == 0) {
        ::close(fds[0]);
        runChild(fds[1], work, limits, caller);
    }
    ::close(fds[1]);
    ::fcntl(fds[0], F_SETPIPE_SZ, kPipeBytes);
    bool pipeOpen = true;
    auto stop = [&]() {
        if (pipeOpen) {
            ::close(fds[0]);
            pipeOpen = false;
        }
        ::kill(pid, SIGKILL);
        int ignored = 0;
        while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
        }
    };
    if (beside) {
        std::string refusal;
        try {
            refusal = beside();
        } catch (...) {
            stop();
            throw;
        }
        if (!refusal.empty()) {
            stop();
            outcome.status = IsolatedOutcome::Status::Failed;
            outcome.message = std::move(refusal);
            return outcome;
        }
    }

    using Clock = std::chrono::steady_clock;
    auto after = [](double seconds) {
        return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    };
    // How often the wait asks the interruption check, at the least.
    constexpr auto kCheckEvery = std::chrono::milliseconds(100);
    const auto started = Clock::now();
    const auto deadline = started + after(limits.wallSeconds);
    // The stall limit watches the child's CPU clock. Where it cannot be read,
    // no progress shows, and the stall limit acts as a wall time limit.
    clockid_t cpuClock{};
    const bool haveCpuClock = limits.stallSeconds > 0.0 && ::clock_getcpuclockid(pid, &cpuClock) == 0;
    long long lastCpu = -1;
    auto lastProgress = started;
    auto lastCheck = started;
    // `received` holds what came after the parts handed to onPart so far.
    std::string received;
    std::exception_ptr partFailure;
    auto takeParts = [&]() {
        std::size_t at = 0;
        while (received.size() - at >= kHeaderSize && received[at] == kPart) {
            const std::uint64_t size = sizeAt(received, at);
            if (received.size() - at - kHeaderSize < size) {
                break;
            }
            if (onPart) {
                onPart(received.substr(at + kHeaderSize, static_cast<std::size_t>(size)));
            }
            at += kHeaderSize + static_cast<std::size_t>(size);
        }
        received.erase(0, at);
    };
    enum class Stopped { No, Wall, Stall } stopped = Stopped::No;
    std::vector<char> buffer(std::size_t(1) << 20);
    for (;;) {
        auto now = Clock::now();
        if (limits.wallSeconds > 0.0 && now >= deadline) {
            stopped = Stopped::Wall;
            break;
        }
        if (limits.stallSeconds > 0.0) {
            const long long cpu = cpuNanoseconds(haveCpuClock, cpuClock);
            if (cpu > lastCpu) {
                lastCpu = cpu;
                lastProgress = now;
            } else if (now - lastProgress >= after(limits.stallSeconds)) {
                stopped = Stopped::Stall;
                break;
            }
        }
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(kCheckEvery);
        if (limits.wallSeconds > 0.0) {
            wait = std::min(wait, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) +
                                      std::chrono::milliseconds(1));
        }
        pollfd p{fds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(std::max<long long>(wait.count(), 0)));
        const int pollError = errno;
        // A signal that breaks the wait (Ctrl-C) is asked about at once;
        // otherwise every kCheckEvery, however busy the pipe is.
        now = Clock::now();
        if ((ready < 0 && pollError == EINTR) || now - lastCheck >= kCheckEvery) {
            lastCheck = now;
            if (Interruption::Requested()) {
                stop();
                throw Interrupted();
            }
        }
        if (ready < 0) {
            if (pollError == EINTR) {
                continue;
            }
            break;
        }
        if (ready == 0) {
            continue;
        }
        const ssize_t n = ::read(fds[0], buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (n == 0) {
            break;  // the child closed its end: answered, or ended
        }
        received.append(buffer.data(), static_cast<std::size_t>(n));
        try {
            takeParts();
        } catch (...) {
            partFailure = std::current_exception();
            break;
        }
        // What the child hands over is progress, and so is the time the
        // caller spent taking it in (the child waits on a full pipe then).
        lastProgress = Clock::now();
    }
    ::close(fds[0]);
    pipeOpen = false;
    if (stopped != Stopped::No || partFailure) {
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    outcome.cpuSeconds = secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime);
    if (partFailure) {
        std::rethrow_exception(partFailure);
    }
    if (stopped == Stopped::Wall) {
        outcome.status = IsolatedOutcome::Status::TimedOut;
        outcome.message = "the child process did not finish within " +
                          std::to_string(static_cast<long long>(std::ceil(limits.wallSeconds))) +
                          " s and was stopped";
        return outcome;
    }
    if (stopped == Stopped::Stall) {
        outcome.status = IsolatedOutcome::Status::Stalled;
        outcome.message = "the child process used no CPU time for " + secondsText(limits.stallSeconds) +
                          " s (stall limit) and was stopped, after " + secondsText(outcome.cpuSeconds) +
                          " s of CPU time";
        return outcome;
    }
    // SIGXCPU is the soft CPU limit; SIGKILL with the limit used up is the
    // hard one (nothing else here kills a child that the caller let run).
    // The system checks the limit on its own count of CPU time, which the
    // child's usage may show a few per cent lower.
    if (limits.cpuSeconds > 0.0 && WIFSIGNALED(status) &&
        (WTERMSIG(status) == SIGXCPU ||
         (WTERMSIG(status) == SIGKILL &&
          outcome.cpuSeconds >= 0.9 * static_cast<double>(cpuLimitSeconds(limits.cpuSeconds))))) {
        outcome.status = IsolatedOutcome::Status::OutOfCpuTime;
        outcome.message = "the child process used its CPU time limit of " +
                          secondsText(static_cast<double>(cpuLimitSeconds(limits.cpuSeconds))) +
                          " s and was stopped (" + secondsText(outcome.cpuSeconds) + " s of CPU time used)";
        return outcome;
    }

    const std::uint64_t size = received.size() >= kHeaderSize ? sizeAt(received, 0) : 0;
    const bool whole = received.size() >= kHeaderSize && received.size() - kHeaderSize == size &&
                       (received[0] == kSucceeded || received[0] == kFailed);
    if (!whole || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        outcome.status = IsolatedOutcome::Status::Crashed;
        outcome.message = describeExit(status);
        return outcome;
    }
    if (received[0] == kSucceeded) {
        outcome.status = IsolatedOutcome::Status::Succeeded;
        outcome.payload = received.substr(kHeaderSize);
    } else {
        outcome.status = IsolatedOutcome::Status::Failed;
        outcome.message = received.substr(kHeaderSize);
    }
    return outcome;
}

}  // namespace Vorn
