#pragma once
// What the engine asks the system about processes: its own ID (which names
// the temporary files of a save) and whether another process is still
// running (so that its temporary files are left alone).
//
// Platform mapping: getpid and kill(pid, 0) on POSIX; on Windows
// GetCurrentProcessId and OpenProcess with GetExitCodeProcess.
#include "core/Common/Export.h"

namespace Vorn {

class VORN_API ProcessInfo {
public:
    static long CurrentId();
    // Whether a process with this ID exists (one this user may not signal
    // counts as existing). False for IDs below 1.
    static bool IsRunning(long pid);
};

}  // namespace Vorn
