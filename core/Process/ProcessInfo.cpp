/*
 * Reports this process's ID through getpid, and probes another with kill and signal 0, counting
 * EPERM as still running.
 */
#include "core/Process/ProcessInfo.h"

#include <cerrno>

#include <signal.h>
#include <unistd.h>

namespace Vorn {

long ProcessInfo::CurrentId() { return static_cast<long>(::getpid()); }

bool ProcessInfo::IsRunning(long pid) {
    if (pid < 1) return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace Vorn
