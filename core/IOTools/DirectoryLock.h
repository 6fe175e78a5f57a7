#pragma once
// An advisory lock that processes take before they change files that belong
// together in one directory (a model's document and its master mesh
// directories): while one process holds it, the others wait. The lock lives
// on the file ".vorncore.lock" in the directory, created when the lock is
// taken and removed when it is released, so the directory holds it only
// while someone works there. A process that ends, however it ends, releases
// the lock (its file then stays until the next holder removes it).
//
// Within one process the lock is counted: a holder may take it again
// (through any spelling of the directory) without waiting for itself, and it
// is released when the last holder goes.
//
// Platform mapping: flock(LOCK_EX) on a descriptor of the lock file; on
// Windows the same contract is LockFileEx(LOCKFILE_EXCLUSIVE_LOCK) on a
// handle from CreateFileW(OPEN_ALWAYS, FILE_SHARE_READ | FILE_SHARE_WRITE |
// FILE_SHARE_DELETE), released by UnlockFileEx or the handle's closing.
#include <string>

#include "core/Common/Export.h"

namespace Vorn {

class VORN_API DirectoryLock {
public:
    // Takes the lock of the directory ("." when empty), waiting as long as
    // another process holds it (an INFO line says so once). When the lock
    // file can be neither created nor opened, nothing is locked: Locked() is
    // false and Problem() names the file and the system's reason.
    explicit DirectoryLock(const std::string& directory);
    ~DirectoryLock();
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;

    bool Locked() const { return m_locked; }
    const std::string& Problem() const { return m_problem; }

    // Whether another process holds the directory's lock at this moment.
    static bool HeldElsewhere(const std::string& directory);

    static const char* FileName() { return ".vorncore.lock"; }

private:
    bool m_locked = false;
    unsigned long long m_device = 0;
    unsigned long long m_inode = 0;
    std::string m_problem;
};

}  // namespace Vorn
