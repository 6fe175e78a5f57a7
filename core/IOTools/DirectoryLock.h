#pragma once
// An advisory lock that processes take before they change files that belong
// together in one directory (a model's document and its master mesh
// directories). Writers take it exclusively, readers shared: readers go on
// side by side, a writer excludes everyone. The lock lives on the file
// ".vorncore.lock" in the directory, created when the lock is taken and
// removed by the last holder that releases it, so the directory holds it
// only while someone works there. A process that ends, however it ends,
// releases the lock (its file then stays until the next holder removes it).
// An exclusive holder writes its process ID into the file, so that a process
// that gives up waiting can name it.
//
// Within one process the lock is counted: a holder may take it again
// (through any spelling of the directory) without waiting for itself, and it
// is released when the last holder goes. A process that holds it shared
// cannot take it exclusively as well (Problem() says so).
//
// Waiters are served in turn: a process that waits for the lock first holds
// a turnstile, the file ".vorncore.lock.turn" beside the lock file (taken
// exclusively, created and removed the same way), until it has the lock. A
// process that releases the lock and at once wants it again queues at the
// turnstile behind the waiter instead of taking the lock back, so a reader
// cannot be shut out by saves that follow each other, nor a writer by
// readers. A process that holds the lock already joins without the
// turnstile (a waiter ahead may be waiting for it), and so does a try that
// never waits (Wait::Never). Where the turnstile cannot be made (a read-only
// directory) the lock is waited for without it.
//
// A wait is bounded: after WaitLimitSeconds() the lock is not taken, and
// Problem() names the lock file and, when it can be read, the holder's
// process ID (or that of the waiter ahead). The bound covers the turnstile
// and the lock together. While it waits, the process-wide interruption
// check (see core/Process/Interruption.h) is asked about twenty times a
// second; when it says so, the constructor throws Interrupted and nothing is
// locked.
//
// Platform mapping: flock(LOCK_EX / LOCK_SH | LOCK_NB), polled, on a
// descriptor of the lock file (and of the turnstile); on Windows the same
// contract is LockFileEx (LOCKFILE_EXCLUSIVE_LOCK or shared, with
// LOCKFILE_FAIL_IMMEDIATELY, polled) on a handle from CreateFileW(OPEN_ALWAYS,
// FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE), released by
// UnlockFileEx or the handle's closing.
#include <string>

#include "core/Common/Export.h"

namespace Vorn {

class VORN_API DirectoryLock {
public:
    enum class Mode { Exclusive, Shared };
    // Bounded: wait up to WaitLimitSeconds(); Never: give up at once when
    // another process holds the lock (Busy() is true then).
    enum class Wait { Bounded, Never };

    // How long a lock is waited for, unless the environment variable
    // VORN_LOCK_WAIT_SECONDS gives another number of seconds, from 0 (give
    // up at once when another process holds the lock) to 10^9 (tests use a
    // short one). Any other value throws SettingError naming the variable
    // and the value (core/Common/EnvironmentSetting.h), from
    // WaitLimitSeconds and from the constructor of a Bounded wait; the
    // calls that wait (a model's save and load) read it before they start.
    static constexpr double kWaitLimitSeconds = 60.0;
    static constexpr const char* kWaitLimitVariable = "VORN_LOCK_WAIT_SECONDS";
    static double WaitLimitSeconds();

    // Takes the lock of the directory ("." when empty); an INFO line says
    // once that it waits. When the lock file can be neither created nor
    // opened, or the wait ends without the lock, nothing is locked: Locked()
    // is false and Problem() says why, naming the file.
    explicit DirectoryLock(const std::string& directory, Mode mode = Mode::Exclusive, Wait wait = Wait::Bounded);
    ~DirectoryLock();
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;

    bool Locked() const { return m_locked; }
    // Not locked because another process held the lock (at once with
    // Wait::Never, to the end of the wait with Wait::Bounded).
    bool Busy() const { return m_busy; }
    const std::string& Problem() const { return m_problem; }

    // Whether another process holds the directory's lock at this moment.
    static bool HeldElsewhere(const std::string& directory);

    static const char* FileName() { return ".vorncore.lock"; }
    static const char* TurnstileFileName() { return ".vorncore.lock.turn"; }

private:
    bool m_locked = false;
    bool m_busy = false;
    unsigned long long m_device = 0;
    unsigned long long m_inode = 0;
    std::string m_problem;
};

}  // namespace Vorn
