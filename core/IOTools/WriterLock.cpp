#include "core/IOTools/WriterLock.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/IOTools/FileTools.h"

namespace Vorn {

namespace {

// Takes the writer's lock on the file or directory open at fd, without
// waiting: 0, or -1 with errno (EWOULDBLOCK when another holds it). A file
// takes an open-file-description lock (fcntl F_OFD_SETLK, a write lock over
// the whole file), so that writers that lock their own file with flock, as
// the HDF5 library under the MED writer does, are not refused; a directory
// takes flock, which needs no descriptor open for writing.
int Lock(int fd, bool directory) {
    if (directory) return FileTools::Flock(fd, LOCK_EX | LOCK_NB);
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    int result = 0;
    do {
        result = ::fcntl(fd, F_OFD_SETLK, &whole);
    } while (result != 0 && errno == EINTR);
    if (result != 0 && (errno == EACCES || errno == EAGAIN)) errno = EWOULDBLOCK;
    return result;
}

// Whether path names the object open at fd, links never followed.
bool StillNamed(const std::string& path, int fd) {
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

// Opens what stands at path to lock it: a regular file (for writing, as its
// lock needs) or a directory as asked, never a link (nor a FIFO, which an
// open could wait for).
int OpenToLock(const std::string& path, bool directory) {
    const int fd = ::open(path.c_str(), (directory ? O_RDONLY | O_DIRECTORY : O_RDWR) | O_CLOEXEC | O_NOFOLLOW |
                                            O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || (directory ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode))) {
        ::close(fd);
        errno = ENOENT;  // nothing of the kind
        return -1;
    }
    return fd;
}

// Takes the hold on the object open at fd, which this writer created at
// path: false when a cleanup removed it before (the name leads elsewhere or
// nowhere). A file system without locks holds nothing and passes.
bool TakeHold(int fd, bool directory, const std::string& path, std::string& problem) {
    if (Lock(fd, directory) != 0) {
        if (errno == EWOULDBLOCK) {
            problem = path + ": another process holds it";
            return false;
        }
        return true;  // no locks here: written unheld
    }
    if (!StillNamed(path, fd)) {
        problem = path + ": it was removed before it could be held";
        return false;
    }
    return true;
}

}  // namespace

WriterLock& WriterLock::operator=(WriterLock&& other) noexcept {
    if (this != &other) {
        Release();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

void WriterLock::Release() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

int WriterLock::CreateFile(const std::string& path, std::string& problem) {
    Release();
    // A cleanup may take the new file between its creation and its hold:
    // then the name is free again and the file is made anew.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            const int error = errno;
            problem = path + ": " + FileTools::SystemErrorText(error);
            errno = error;  // the caller tells a taken name by EEXIST
            return -1;
        }
        const int held = ::dup(fd);
        if (held < 0) {
            problem = path + ": " + FileTools::SystemErrorText(errno);
            ::close(fd);
            ::unlink(path.c_str());
            return -1;
        }
        if (TakeHold(held, false, path, problem)) {
            m_fd = held;
            return fd;
        }
        ::close(held);
        ::close(fd);
    }
    return -1;
}

bool WriterLock::CreateDirectory(const std::string& path, std::string& problem) {
    Release();
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (path.empty() || ::mkdir(path.c_str(), 0777) != 0) {
            problem = path + ": " + FileTools::SystemErrorText(path.empty() ? ENOENT : errno);
            return false;
        }
        const int fd = OpenToLock(path, true);
        if (fd < 0) continue;  // taken before it was opened
        if (TakeHold(fd, true, path, problem)) {
            m_fd = fd;
            return true;
        }
        ::close(fd);
    }
    return false;
}

bool WriterLock::Hold(const std::string& path, std::string& problem) {
    Release();
    const int fd = OpenToLock(path, false);
    if (fd < 0) {
        problem = path + ": it was removed before it could be held";
        return false;
    }
    if (!TakeHold(fd, false, path, problem)) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

WriterLock::Removal WriterLock::RemoveUnlessHeld(const std::string& path, bool directory) {
    const int fd = OpenToLock(path, directory);
    if (fd < 0) {
        // Nothing of the kind there, or a file this process may not open
        // for writing: neither can be told free.
        return errno == EACCES || errno == EPERM || errno == EROFS ? Removal::Held : Removal::Gone;
    }
    Removal result = Removal::Held;
    if (Lock(fd, directory) == 0) {
        // Held here: no writer can take it, and a writer that renamed it
        // into place before has left another name (or none) at path.
        if (!StillNamed(path, fd)) {
            result = Removal::Gone;
        } else {
            const bool removed =
                directory ? FileTools::DeleteDirectoryRecursively(path) : FileTools::DeleteFileByPath(path);
            result = removed ? Removal::Removed : Removal::Failed;
        }
    }
    ::close(fd);
    return result;
}

bool WriterLock::IsHeld(const std::string& path, bool directory) {
    const int fd = OpenToLock(path, directory);
    if (fd < 0) return errno == EACCES || errno == EPERM || errno == EROFS;
    const bool held = Lock(fd, directory) != 0;
    ::close(fd);  // releases the lock taken to test
    return held;
}

}  // namespace Vorn
