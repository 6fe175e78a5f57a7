#include "core/IOTools/DirectoryLock.h"

#include <cerrno>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/IOTools/FileTools.h"
#include "core/Log/Log.h"

namespace Vorn {

namespace {

// The locks this process holds: the lock file's (device, inode) with the
// descriptor that holds it, the number of holders and the process (a child
// forked while a lock was held inherits the table, not the lock's holders).
struct Held {
    int fd = -1;
    int holders = 0;
    pid_t process = 0;
    std::string path;
};

std::mutex g_mutex;
std::map<std::pair<unsigned long long, unsigned long long>, Held>& HeldLocks() {
    static std::map<std::pair<unsigned long long, unsigned long long>, Held> locks;
    return locks;
}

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

}  // namespace

DirectoryLock::DirectoryLock(const std::string& directory) {
    const std::string path = LockPath(directory);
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
        std::lock_guard<std::mutex> guard(g_mutex);
        Held& held = HeldLocks()[{m_device, m_inode}];
        if (held.holders > 0 && held.process == ::getpid()) {
            ::close(fd);
            ++held.holders;
            m_locked = true;
            return;
        }
        if (held.holders > 0) {
            // Inherited from the parent: its descriptor goes, so that this
            // process does not keep the parent's lock alive while it waits.
            ::close(held.fd);
            held = Held();
        }
        if (Flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const bool busy = errno == EWOULDBLOCK;
            if (busy && !waited) {
                VORN_LOG_INFO("Waiting for another process that works on " +
                                  (directory.empty() ? std::string(".") : directory) + " (it holds " + path + ").",
                              "Vorn::DirectoryLock::DirectoryLock");
                waited = true;
            }
            if (!busy || Flock(fd, LOCK_EX) != 0) {
                m_problem = "cannot lock " + path + ": " + FileTools::SystemErrorText(errno);
                ::close(fd);
                HeldLocks().erase({m_device, m_inode});
                return;
            }
        }
        // The holder before may have removed the file after it was opened
        // here: a lock on a removed file excludes nobody, so it is taken
        // again on the file that the path names now.
        struct stat now {};
        if (::stat(path.c_str(), &now) != 0 || now.st_dev != info.st_dev || now.st_ino != info.st_ino) {
            ::close(fd);
            HeldLocks().erase({m_device, m_inode});
            continue;
        }
        held.fd = fd;
        held.holders = 1;
        held.process = ::getpid();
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
    // The file goes while the lock is held (a process that opened it
    // meanwhile finds it removed and opens a new one), then closing the
    // descriptor releases the lock. A process that ends while holding the
    // lock leaves the file, which the next holder removes.
    ::unlink(it->second.path.c_str());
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
