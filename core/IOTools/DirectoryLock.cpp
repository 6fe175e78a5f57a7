#include "core/IOTools/DirectoryLock.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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

std::string LockPath(const std::string& directory) {
    return (directory.empty() ? std::string(".") : directory) + "/" + DirectoryLock::FileName();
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

int Flock(int fd, int operation) {
    int result = 0;
    do {
        result = ::flock(fd, operation);
    } while (result != 0 && errno == EINTR);
    return result;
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

}  // namespace

double DirectoryLock::WaitLimitSeconds() {
    if (const char* text = std::getenv("VORN_LOCK_WAIT_SECONDS")) {
        char* end = nullptr;
        const double seconds = std::strtod(text, &end);
        if (end != text && *end == '\0' && seconds >= 0.0 && seconds < 1e7) return seconds;
    }
    return kWaitLimitSeconds;
}

DirectoryLock::DirectoryLock(const std::string& directory, Mode mode, Wait wait) {
    const std::string path = LockPath(directory);
    const std::string shown = directory.empty() ? std::string(".") : directory;
    const bool shared = mode == Mode::Shared;
    const int operation = shared ? LOCK_SH : LOCK_EX;
    const double limit = WaitLimitSeconds();
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(limit));
    bool waited = false;
    for (;;) {
        const int fd = OpenLockFile(path, m_problem);
        if (fd < 0) return;
        struct stat info {};
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            m_problem = "the lock file " + path + " is not a file";
            ::close(fd);
            return;
        }
        m_device = static_cast<unsigned long long>(info.st_dev);
        m_inode = static_cast<unsigned long long>(info.st_ino);
        const std::pair<unsigned long long, unsigned long long> key{m_device, m_inode};
        std::unique_lock<std::mutex> guard(g_mutex);
        // Held by this process already (also by another thread that took
        // it while this one waited): counted, without waiting for itself.
        auto joinHeld = [&]() {
            Held& held = HeldLocks()[key];
            if (held.holders == 0 || held.process != ::getpid()) return false;
            ::close(fd);
            if (held.shared && !shared) {
                m_problem = "this process holds the lock " + path + " shared and cannot take it exclusively";
            } else {
                ++held.holders;
                m_locked = true;
            }
            return true;
        };
        if (joinHeld()) return;
        {
            Held& held = HeldLocks()[key];
            if (held.holders > 0) {
                // Inherited from the parent: its descriptor goes, so that this
                // process does not keep the parent's lock alive while it waits.
                ::close(held.fd);
                held = Held();
            }
        }
        // Failing here: nothing is held, the descriptor goes.
        auto forget = [&]() {
            const auto it = HeldLocks().find(key);
            if (it != HeldLocks().end() && it->second.holders == 0) HeldLocks().erase(it);
        };
        auto giveUp = [&](std::string problem) {
            m_problem = std::move(problem);
            ::close(fd);
            forget();
        };
        while (Flock(fd, operation | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK) {
                giveUp("cannot lock " + path + ": " + FileTools::SystemErrorText(errno));
                return;
            }
            if (wait == Wait::Never) {
                m_busy = true;
                giveUp("another process holds the lock " + path);
                return;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                const long holder = HolderId(fd);
                m_busy = true;
                giveUp("gave up waiting for the lock " + path + " after " + Seconds(limit) + " s: " +
                       (holder > 0 ? "process " + std::to_string(holder) : std::string("another process")) +
                       " holds it");
                return;
            }
            if (!waited) {
                VORN_LOG_INFO("Waiting for another process that works on " + shown + " (it holds " + path +
                                  "); giving up after " + Seconds(limit) + " s.",
                              "Vorn::DirectoryLock::DirectoryLock");
                waited = true;
            }
            guard.unlock();
            try {
                Interruption::ThrowIfRequested();
            } catch (...) {
                guard.lock();
                giveUp("interrupted while waiting for the lock " + path);
                throw;
            }
            std::this_thread::sleep_for(kPollInterval);
            guard.lock();
            if (joinHeld()) return;
        }
        // The holder before may have removed the file after it was opened
        // here: a lock on a removed file excludes nobody, so it is taken
        // again on the file that the path names now.
        struct stat now {};
        if (::stat(path.c_str(), &now) != 0 || now.st_dev != info.st_dev || now.st_ino != info.st_ino) {
            ::close(fd);
            forget();
            continue;
        }
        WriteHolderId(fd, shared);
        Held& held = HeldLocks()[key];
        held.fd = fd;
        held.holders = 1;
        held.process = ::getpid();
        held.shared = shared;
        held.path = path;
        m_locked = true;
        return;
    }
}

DirectoryLock::~DirectoryLock() {
    if (!m_locked) return;
    std::lock_guard<std::mutex> guard(g_mutex);
    auto it = HeldLocks().find({m_device, m_inode});
    if (it == HeldLocks().end()) return;
    if (--it->second.holders > 0) return;
    // The file goes while the lock is held exclusively (a process that
    // opened it meanwhile finds it removed and opens a new one), then closing
    // the descriptor releases the lock. A shared holder removes it only when
    // it can hold it exclusively for the moment, that is when no one else
    // holds it. A process that ends while holding the lock leaves the file,
    // which the next holder removes.
    if (!it->second.shared || Flock(it->second.fd, LOCK_EX | LOCK_NB) == 0) ::unlink(it->second.path.c_str());
    ::close(it->second.fd);
    HeldLocks().erase(it);
}

bool DirectoryLock::HeldElsewhere(const std::string& directory) {
    const int fd = ::open(LockPath(directory).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat info {};
    bool elsewhere = false;
    if (::fstat(fd, &info) == 0) {
        std::lock_guard<std::mutex> guard(g_mutex);
        const auto key = std::make_pair(static_cast<unsigned long long>(info.st_dev),
                                        static_cast<unsigned long long>(info.st_ino));
        const auto it = HeldLocks().find(key);
        if (it == HeldLocks().end() || it->second.holders == 0 || it->second.process != ::getpid()) {
            elsewhere = Flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        }
    }
    ::close(fd);  // releases the lock taken to test
    return elsewhere;
}

}  // namespace Vorn
