#pragma once
// How the C++ tests wait for other processes: by the rule of the Python hang
// guard (tests/python/processes.py). A process is waited for as long as it,
// or a process below it, keeps using CPU time, however busy the machine and
// however long that takes; only one whose tree uses no CPU time at all for a
// whole stall window (kStallSeconds) is taken for hung, and the wait says
// "still running after N s". No verdict comes of the clock.
//
// Platform mapping: /proc (Linux) gives the processes, their parents and
// their CPU time; waitpid and kill are POSIX.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/Process/IsolatedCall.h"

namespace VornTest {

// How long a process's tree may use no CPU time before it counts as hung.
constexpr double kStallSeconds = 300.0;

namespace childwatch {

struct Stat {
    pid_t parent = 0;
    char state = '?';
    long ticks = 0;  // own and reaped children's CPU time, user and system
};

inline bool ReadStat(pid_t pid, Stat& stat) {
    std::FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (file == nullptr) return false;
    char text[1024];
    const std::size_t size = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    text[size] = '\0';
    // The name may hold spaces and parentheses: the fields follow the last ')'.
    const std::string line(text);
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) return false;
    long user = 0, system = 0, childUser = 0, childSystem = 0;
    int parent = 0;
    const int read = std::sscanf(line.c_str() + close + 1,
                                 " %c %d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld %ld %ld", &stat.state,
                                 &parent, &user, &system, &childUser, &childSystem);
    stat.parent = parent;
    stat.ticks = user + system + childUser + childSystem;
    return read == 6;
}

inline std::vector<std::pair<pid_t, Stat>> AllStats() {
    std::vector<std::pair<pid_t, Stat>> found;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return found;
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        Stat stat;
        if (*end == '\0' && pid > 0 && ReadStat(static_cast<pid_t>(pid), stat)) {
            found.emplace_back(static_cast<pid_t>(pid), stat);
        }
    }
    ::closedir(proc);
    return found;
}

}  // namespace childwatch

// pid and every process below it.
inline std::vector<pid_t> ProcessTree(pid_t pid) {
    const auto stats = childwatch::AllStats();
    std::vector<pid_t> tree{pid};
    for (std::size_t i = 0; i < tree.size(); ++i) {
        for (const auto& [other, stat] : stats) {
            if (stat.parent == tree[i]) tree.push_back(other);
        }
    }
    return tree;
}

// The CPU time, in clock ticks, that pid and the processes below it have
// used (those they reaped included); -1 once pid is gone.
inline long TreeCpuTicks(pid_t pid) {
    childwatch::Stat own;
    if (!childwatch::ReadStat(pid, own)) return -1;
    long ticks = 0;
    for (pid_t member : ProcessTree(pid)) {
        childwatch::Stat stat;
        if (childwatch::ReadStat(member, stat)) ticks += stat.ticks;
    }
    return ticks;
}

// Whether pid is there and has not ended (a zombie has).
inline bool Running(pid_t pid) {
    childwatch::Stat stat;
    return childwatch::ReadStat(pid, stat) && stat.state != 'Z' && stat.state != 'X';
}

// Kills pid and every process below it (SIGKILL).
inline void KillTree(pid_t pid) {
    const std::vector<pid_t> tree = ProcessTree(pid);
    for (auto it = tree.rbegin(); it != tree.rend(); ++it) ::kill(*it, SIGKILL);
}

enum class Waited { Done, Ended, Stalled };

// Waits until done() holds (Done) or the process watched has ended (Ended; a
// child of the caller stays to be reaped), for as long as the watched
// process's tree keeps using CPU time. A tree that uses none for `stall`
// seconds gives Stalled, with a test failure naming `what` ("... still
// running after N s") unless `quiet`; the caller decides what becomes of it.
inline Waited WaitWhileWorking(pid_t watched, const std::function<bool()>& done, const std::string& what,
                               double stall = kStallSeconds, bool quiet = false) {
    using Clock = std::chrono::steady_clock;
    const auto started = Clock::now();
    auto progressed = started;
    auto looked = started;
    long used = TreeCpuTicks(watched);
    for (;;) {
        if (done()) return Waited::Done;
        if (!Running(watched)) return done() ? Waited::Done : Waited::Ended;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // The tree is read from all of /proc: a few times a second is enough.
        if (Clock::now() - looked < std::chrono::milliseconds(200)) continue;
        looked = Clock::now();
        const long now = TreeCpuTicks(watched);
        if (now != used) {
            used = now;
            progressed = Clock::now();
        } else if (std::chrono::duration<double>(Clock::now() - progressed).count() >= stall) {
            if (!quiet) {
                ADD_FAILURE() << what << " (process " << watched << ") still running after "
                              << static_cast<long>(std::chrono::duration<double>(Clock::now() - started).count())
                              << " s: it used no CPU time for " << stall << " s";
            }
            return Waited::Stalled;
        }
    }
}

// waitpid(child) under the same rule: the child's wait status once it has
// ended, or -1 when it stalled (it and its tree are then killed and the
// child reaped, with a test failure naming `what`).
inline int WaitForChild(pid_t child, const std::string& what = "the child") {
    int status = 0;
    if (WaitWhileWorking(child, [] { return false; }, what) == Waited::Stalled) {
        KillTree(child);
        ::waitpid(child, &status, 0);
        return -1;
    }
    return ::waitpid(child, &status, 0) == child ? status : -1;
}

// The limits of an IsolatedCall child in a test that does not test the
// limits themselves: the same rule, bounded by its stall alone (no wall time,
// no CPU time to speak of).
inline Vorn::IsolatedLimits GuardedLimits(std::size_t memoryBytes = 0) {
    Vorn::IsolatedLimits limits;
    limits.cpuSeconds = 1e9;
    limits.stallSeconds = kStallSeconds;
    limits.memoryBytes = memoryBytes;
    return limits;
}

}  // namespace VornTest
