#include "core/IOTools/DirectoryLock.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/Common/EnvironmentSetting.h"
#include "core/IOTools/FileTools.h"
#include "core/Log/Log.h"
#include "core/Process/Interruption.h"

namespace Vorn {

namespace {

// The locks this process holds: the lock file's (device, inode) with the
// descriptor that holds it, the number of holders, how it is held and the
// process (a child forked while a lock was held inherits the table, not the
// lock's holders).
struct Held {
    int fd = -1;
    int holders = 0;
    pid_t process = 0;
    bool shared = false;
    std::string path;
};

std::mutex g_mutex;
std::map<std::pair<unsigned long long, unsigned long long>, Held>& HeldLocks() {
    static std::map<std::pair<unsigned long long, unsigned long long>, Held> locks;
    return locks;
}

// How often a waiting process tries again and asks the interruption check.
constexpr std::chrono::milliseconds kPollInterval(50);

std::string LockPath(const std::string& directory, const char* name) {
    return (directory.empty() ? std::string(".") : directory) + "/" + name;
}

// Opens (creating when missing) the lock file; a read-only directory still
// lets an existing lock file be opened for reading, which flock accepts.
int OpenLockFile(const std::string& path, std::string& problem) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        const int error = errno;
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) problem = "cannot open the lock file " + path + ": " + FileTools::SystemErrorText(error);
    }
    return fd;
}

// The process ID an exclusive holder wrote into the lock file; 0 when the
// file holds none.
long HolderId(int fd) {
    char text[24] = {};
    const ssize_t read = ::pread(fd, text, sizeof(text) - 1, 0);
    if (read <= 0) return 0;
    char* end = nullptr;
    const long pid = std::strtol(text, &end, 10);
    return end != text && pid > 0 ? pid : 0;
}

// An exclusive holder writes its ID; a shared one empties the file (there
// may be several, and the ID of an ended holder must not stay). A lock file
// opened for reading only (a read-only directory) keeps what it holds: the
// ID is a courtesy to waiting processes.
void WriteHolderId(int fd, bool shared) {
    const std::string text = std::to_string(static_cast<long>(::getpid())) + "\n";
    if (::ftruncate(fd, 0) == 0 && !shared) (void)!::pwrite(fd, text.data(), text.size(), 0);
}

std::string Seconds(double seconds) {
    std::string text = std::to_string(seconds);
    text.erase(text.find_last_not_of('0') + 1);
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

using Key = std::pair<unsigned long long, unsigned long long>;

// One wait, shared by the turnstile and the lock behind it: the same limit
// and end, and one INFO line.
struct Waiting {
    DirectoryLock::Wait wait = DirectoryLock::Wait::Bounded;
    double limit = 0.0;
    std::chrono::steady_clock::time_point deadline;
    std::string shown;  // the directory
    std::string lock;   // the lock file, named by every message
    bool said = false;
};

// What a lock taken with LockFile came to.
struct Outcome {
    int fd = -1;          // holds the file's lock when >= 0
    Key key{};            // the locked file's (device, inode)
    bool joined = false;  // the join step took over instead
    bool busy = false;    // another process held it to the end
    std::string problem;
};

// Opens (creating it when missing) the file at path and locks it
// (operation), polling as waiting says. Every take of a file to lock goes
// through here. join is asked, under g_mutex, once the file is open and after
// every pause, with the file's (device, inode) and descriptor: when it returns
// true it has taken over (and closed the descriptor). blocker says who holds
// the file when the wait ends. A file that the holder before removed after it
// was opened here excludes nobody: it is opened and locked again.
Outcome LockFile(const std::string& path, int operation, Waiting& waiting,
                 const std::function<bool(const Key&, int)>& join, const std::function<std::string(int)>& blocker) {
    Outcome outcome;
    for (;;) {
        const int fd = OpenLockFile(path, outcome.problem);
        if (fd < 0) return outcome;
        struct stat info {};
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            outcome.problem = "the lock file " + path + " is not a file";
            ::close(fd);
            return outcome;
        }
        const Key key{static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino)};
        std::unique_lock<std::mutex> guard(g_mutex);
        auto joined = [&]() { return join && (outcome.joined = join(key, fd)); };
        if (joined()) return outcome;
        // Failing here: nothing is held, the descriptor goes.
        auto giveUp = [&](std::string problem) {
            outcome.problem = std::move(problem);
            ::close(fd);
            const auto it = HeldLocks().find(key);
            if (it != HeldLocks().end() && it->second.holders == 0) HeldLocks().erase(it);
        };
        while (FileTools::Flock(fd, operation | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK) {
                giveUp("cannot lock " + path + ": " + FileTools::SystemErrorText(errno));
                return outcome;
            }
            if (waiting.wait == DirectoryLock::Wait::Never) {
                outcome.busy = true;
                giveUp("another process holds the lock " + waiting.lock);
                return outcome;
            }
            if (std::chrono::steady_clock::now() >= waiting.deadline) {
                outcome.busy = true;
                giveUp("gave up waiting for the lock " + waiting.lock + " after " + Seconds(waiting.limit) + " s: " +
                       blocker(fd));
                return outcome;
            }
            if (!waiting.said) {
                VORN_LOG_INFO("Waiting for another process that works on " + waiting.shown + " (it holds " +
                                  waiting.lock + "); giving up after " + Seconds(waiting.limit) + " s.",
                              "Vorn::DirectoryLock::DirectoryLock");
                waiting.said = true;
            }
            guard.unlock();
            try {
                Interruption::ThrowIfRequested();
            } catch (...) {
                guard.lock();
                giveUp("interrupted while waiting for the lock " + waiting.lock);
                throw;
            }
            std::this_thread::sleep_for(kPollInterval);
            guard.lock();
            if (joined()) return outcome;
        }
        struct stat now {};
        if (::stat(path.c_str(), &now) != 0 || now.st_dev != info.st_dev || now.st_ino != info.st_ino) {
            giveUp("");
            continue;
        }
        outcome.fd = fd;
        outcome.key = key;
        outcome.problem.clear();
        return outcome;
    }
}

// Releases a file's lock taken with LockFile: the file goes while the lock
// is held exclusively (a process that opened it meanwhile finds it removed
// and opens a new one), then closing the descriptor releases the lock. A
// shared holder removes it only when it can hold it exclusively for the
// moment, that is when no one else holds it. A process that ends while
// holding the lock leaves the file, which the next holder removes.
void ReleaseFile(int fd, const std::string& path, bool shared) {
    if (!shared || FileTools::Flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(path.c_str());
    ::close(fd);
}

// Whether this process holds the lock of the lock file at path already. A
// lock inherited from the parent (a child forked while it was held) is let
// go on the way, so that this process does not keep the parent's lock alive
// while it waits.
bool HeldHere(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    bool here = false;
    struct stat info {};
    if (::fstat(fd, &info) == 0) {
        std::lock_guard<std::mutex> guard(g_mutex);
        const auto it = HeldLocks().find(
            Key{static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino)});
        if (it != HeldLocks().end() && it->second.holders > 0) {
            if (it->second.process == ::getpid()) {
                here = true;
            } else {
                ::close(it->second.fd);
                HeldLocks().erase(it);
            }
        }
    }
    ::close(fd);  // a second description of the file: the lock stays
    return here;
}

// Who holds the lock at path, for a waiter that gives up: the process ID an
// exclusive holder wrote, when there is one.
std::string HolderTextFor(long holder) {
    return holder > 0 ? "process " + std::to_string(holder) + " holds it" : std::string("another process holds it");
}
std::string HolderText(int fd) { return HolderTextFor(HolderId(fd)); }

}  // namespace

double DirectoryLock::WaitLimitSeconds() {
    return EnvironmentSetting::Seconds(kWaitLimitVariable, true).value_or(kWaitLimitSeconds);
}

DirectoryLock::DirectoryLock(const std::string& directory, Mode mode, Wait wait) {
    const std::string path = LockPath(directory, FileName());
    const bool shared = mode == Mode::Shared;
    Waiting waiting;
    waiting.wait = wait;
    waiting.limit = wait == Wait::Bounded ? WaitLimitSeconds() : 0.0;
    waiting.deadline = std::chrono::steady_clock::now() +
                       std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                           std::chrono::duration<double>(waiting.limit));
    waiting.shown = directory.empty() ? std::string(".") : directory;
    waiting.lock = path;

    // The turnstile: a waiter holds it until it has the lock, so a process
    // that releases the lock and wants it again queues behind the waiter.
    // A holder in this process joins without it (the waiter ahead waits for
    // this very process), and so does a try that never waits. A directory
    // where the turnstile cannot be made (read-only) has no saves to queue
    // behind.
    struct Turn {
        Outcome taken;
        std::string path;
        ~Turn() {
            if (taken.fd >= 0) ReleaseFile(taken.fd, path, false);
        }
    } turn;
    if (wait == Wait::Bounded && !HeldHere(path)) {
        turn.path = LockPath(directory, TurnstileFileName());
        turn.taken = LockFile(turn.path, LOCK_EX, waiting, nullptr, [&](int fd) {
            // The lock's holder when it names itself, else the waiter ahead.
            const int lockFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            const long holder = lockFd >= 0 ? HolderId(lockFd) : 0;
            if (lockFd >= 0) ::close(lockFd);
            if (holder > 0) return HolderTextFor(holder);
            const long ahead = HolderId(fd);
            return ahead > 0 ? "process " + std::to_string(ahead) + " waits for it ahead of this one"
                             : std::string("another process holds it");
        });
        if (turn.taken.busy) {
            m_busy = true;
            m_problem = turn.taken.problem;
            return;
        }
        if (turn.taken.fd >= 0) WriteHolderId(turn.taken.fd, false);
    }

    // Held by this process already (also by another thread that took it
    // while this one waited): counted, without waiting for itself.
    auto join = [&](const Key& key, int fd) {
        Held& held = HeldLocks()[key];
        if (held.holders > 0 && held.process != ::getpid()) {
            // Inherited from the parent: its descriptor goes.
            ::close(held.fd);
            held = Held();
        }
        if (held.holders == 0) return false;
        ::close(fd);
        if (held.shared && !shared) {
            m_problem = "this process holds the lock " + path + " shared and cannot take it exclusively";
        } else {
            ++held.holders;
            m_locked = true;
        }
        m_device = key.first;
        m_inode = key.second;
        return true;
    };
    Outcome taken = LockFile(path, shared ? LOCK_SH : LOCK_EX, waiting, join, &HolderText);
    if (taken.joined) return;
    if (taken.fd < 0) {
        m_busy = taken.busy;
        m_problem = taken.problem;
        return;
    }
    WriteHolderId(taken.fd, shared);
    m_device = taken.key.first;
    m_inode = taken.key.second;
    std::lock_guard<std::mutex> guard(g_mutex);
    Held& held = HeldLocks()[{m_device, m_inode}];
    held.fd = taken.fd;
    held.holders = 1;
    held.process = ::getpid();
    held.shared = shared;
    held.path = path;
    m_locked = true;
}

DirectoryLock::~DirectoryLock() {
    if (!m_locked) return;
    std::lock_guard<std::mutex> guard(g_mutex);
    auto it = HeldLocks().find({m_device, m_inode});
    if (it == HeldLocks().end()) return;
    if (--it->second.holders > 0) return;
    ReleaseFile(it->second.fd, it->second.path, it->second.shared);
    HeldLocks().erase(it);
}

bool DirectoryLock::HeldElsewhere(const std::string& directory) {
    const int fd = ::open(LockPath(directory, DirectoryLock::FileName()).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat info {};
    bool elsewhere = false;
    if (::fstat(fd, &info) == 0) {
        std::lock_guard<std::mutex> guard(g_mutex);
        const auto key = std::make_pair(static_cast<unsigned long long>(info.st_dev),
                                        static_cast<unsigned long long>(info.st_ino));
        const auto it = HeldLocks().find(key);
        if (it == HeldLocks().end() || it->second.holders == 0 || it->second.process != ::getpid()) {
            elsewhere = FileTools::Flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        }
    }
    ::close(fd);  // releases the lock taken to test
    return elsewhere;
}

}  // namespace Vorn
