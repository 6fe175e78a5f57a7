#pragma once
// A writer's hold on the temporary file or directory it writes, and the one
// rule by which a cleanup removes such a temporary: only when it can take
// the hold itself, that is when no writer holds it. What a writer that ended
// (however it ended) left behind is free; the file of one that still writes
// is not, whichever process it is and whatever its process ID means there
// (another PID namespace, another machine sharing the folder). The process
// ID in a temporary name is for people to read, never for this decision.
//
// The writer creates its temporary and holds it from then until the
// temporary is renamed into place or removed. A cleanup that took the hold
// checks that the name still leads to what it holds before it removes it (a
// writer may have renamed it meanwhile).
//
// Where the file system offers no locks (the lock call fails otherwise than
// for a holder), a writer writes unheld and a cleanup removes nothing: such
// temporaries stay until someone removes them by hand.
//
// A file that cannot be opened for writing (its permissions, a read-only
// file system) counts as held: nothing proves it free.
//
// Platform mapping: a file takes an open-file-description lock
// (fcntl F_OFD_SETLK, F_WRLCK over the whole file, on a descriptor opened for
// writing; it is independent of flock, which writers such as the HDF5 library
// take on their own file), a directory flock(LOCK_EX | LOCK_NB) on an
// O_RDONLY | O_DIRECTORY descriptor, as DirectoryLock; both belong to the
// open file description, not the process, and are released with its last
// descriptor. On Windows: LockFileEx(LOCKFILE_EXCLUSIVE_LOCK |
// LOCKFILE_FAIL_IMMEDIATELY) on a handle from CreateFileW
// (FILE_FLAG_BACKUP_SEMANTICS for a directory, with FILE_SHARE_READ |
// FILE_SHARE_WRITE | FILE_SHARE_DELETE), released by closing the handle.
#include <string>

#include "core/Common/Export.h"

namespace Vorn {

class VORN_API WriterLock {
public:
    WriterLock() = default;
    ~WriterLock() { Release(); }
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;
    WriterLock(WriterLock&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    WriterLock& operator=(WriterLock&& other) noexcept;

    // Creates a new empty file at path, never over or through what stands
    // there (errno is EEXIST then: the caller picks another name), and holds it. The
    // descriptor returned writes to it (the caller closes it); -1 with the
    // reason (naming the path) otherwise.
    int CreateFile(const std::string& path, std::string& problem);
    // Creates a new directory at path (never over what stands there) and
    // holds it; false with the reason otherwise.
    bool CreateDirectory(const std::string& path, std::string& problem);
    // Holds the file that this writer has just created at path its own way
    // (a writer that opens it by name). False with the reason when it is
    // gone (a cleanup took it before it was held) or another holds it; true
    // also where the file system offers no locks.
    bool Hold(const std::string& path, std::string& problem);

    void Release();

    enum class Removal { Removed, Held, Gone, Failed };
    // Removes the file, or the directory with what it holds, at path when no
    // writer holds it; never follows a link (a link is left alone, as is
    // anything that is neither a regular file nor a directory of the kind
    // asked for). Held: a writer holds it (or the file system offers no
    // locks); Gone: nothing of the kind stands there (any more).
    static Removal RemoveUnlessHeld(const std::string& path, bool directory);
    // Whether a writer holds the file or directory at path at this moment.
    static bool IsHeld(const std::string& path, bool directory);

private:
    int m_fd = -1;
};

}  // namespace Vorn
