// A preload library for tests that makes writes to chosen files fail as a
// full disk or a failing device makes them fail. Loaded with LD_PRELOAD; it
// does nothing until VORN_FAULT_PATH is set, and reads its settings at every
// opening of a file, so a test switches faults on and off by changing its
// own environment:
//   VORN_FAULT_PATH   a part of the path of the files whose writes fail;
//                     ending in '$', the end of the path (a directory's
//                     own path, not the paths below it)
//   VORN_FAULT_AFTER  bytes such a file takes before its writes fail (0)
//   VORN_FAULT_ERRNO  the error number of the failed writes (ENOSPC)
//   VORN_FAULT_FSYNC  when set, the writes pass and fsync fails instead
//   VORN_FAULT_NTH    when set to n >= 1, only the n-th write call on such a
//                     file fails, once, and takes nothing; the writes before
//                     and after it pass (a disk full for an instant)
//   VORN_FAULT_READ_SIGNAL  when set to a signal number, the writes pass, and
//                     the first read of such a file in the process (read,
//                     pread) sends the process that signal before it reads:
//                     a Ctrl-C (2) that lands while a written file is read
//                     back, wherever the reading stands in time
//   VORN_FAULT_READ_ERRNO  when set to an error number, the writes pass,
//                     and every read of such a file (read, pread) fails with
//                     it: a file that cannot be read, whoever reads it (root
//                     included, whom permissions do not stop)
//   VORN_FAULT_WRITE_SIGNAL  when set to a signal number, the writes pass,
//                     and the first write call on such a file in the
//                     process sends the process group that signal (as Ctrl-C
//                     on a terminal does) before it writes: a Ctrl-C that
//                     lands while the file is being written
// Writes through descriptors (write, pwrite, writev) and through standard C
// streams (a stream opened with fopen for such a file writes through the
// same budget) are covered; the write that crosses the budget is cut short,
// the ones after it fail. A C++ file stream writes through the descriptor
// of its C stream, which a budgeted stream lacks: its first write fails
// (with VORN_FAULT_FSYNC the real stream stays, and its writes pass).
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <signal.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

constexpr int kMaxFd = 65536;

struct Fault {
    bool tracked = false;
    long long left = 0;
    int error = ENOSPC;
    bool onSync = false;
    long long nth = 0;    // the one write call that fails (0: the budget counts)
    long long calls = 0;  // write calls so far
    int readSignal = 0;   // sent at the first read (0: the writes fail instead)
    int readError = 0;    // of every read (0: reads pass)
    int writeSignal = 0;  // sent at the first write (0: none)
};

Fault g_faults[kMaxFd];
bool g_readSignalSent = false;
bool g_writeSignalSent = false;

template <typename F>
F Next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

bool Matches(const char* path, const char* match) {
    if (match == nullptr || *match == '\0' || path == nullptr) return false;
    const size_t length = strlen(match);
    if (match[length - 1] != '$') return strstr(path, match) != nullptr;
    const size_t pathLength = strlen(path);
    return pathLength >= length - 1 && strncmp(path + pathLength - (length - 1), match, length - 1) == 0;
}

void Track(int fd, const char* path) {
    if (fd < 0 || fd >= kMaxFd || path == nullptr) return;
    g_faults[fd].tracked = false;
    if (!Matches(path, getenv("VORN_FAULT_PATH"))) return;
    const char* after = getenv("VORN_FAULT_AFTER");
    const char* error = getenv("VORN_FAULT_ERRNO");
    g_faults[fd].left = after ? atoll(after) : 0;
    g_faults[fd].error = error ? atoi(error) : ENOSPC;
    g_faults[fd].onSync = getenv("VORN_FAULT_FSYNC") != nullptr;
    const char* nth = getenv("VORN_FAULT_NTH");
    g_faults[fd].nth = nth ? atoll(nth) : 0;
    g_faults[fd].calls = 0;
    const char* readSignal = getenv("VORN_FAULT_READ_SIGNAL");
    g_faults[fd].readSignal = readSignal ? atoi(readSignal) : 0;
    const char* readError = getenv("VORN_FAULT_READ_ERRNO");
    g_faults[fd].readError = readError ? atoi(readError) : 0;
    const char* writeSignal = getenv("VORN_FAULT_WRITE_SIGNAL");
    g_faults[fd].writeSignal = writeSignal ? atoi(writeSignal) : 0;
    g_faults[fd].tracked = true;
}

// Whether the writes of a file this setting tracks pass.
bool WritesPass() {
    return getenv("VORN_FAULT_FSYNC") != nullptr || getenv("VORN_FAULT_READ_SIGNAL") != nullptr ||
           getenv("VORN_FAULT_WRITE_SIGNAL") != nullptr || getenv("VORN_FAULT_READ_ERRNO") != nullptr;
}

// Before a read of the descriptor: the signal of VORN_FAULT_READ_SIGNAL,
// once in the process. False with errno set when the read fails
// (VORN_FAULT_READ_ERRNO).
bool BeforeRead(int fd) {
    if (fd < 0 || fd >= kMaxFd || !g_faults[fd].tracked) return true;
    if (g_faults[fd].readError > 0) {
        errno = g_faults[fd].readError;
        return false;
    }
    if (g_faults[fd].readSignal <= 0 || g_readSignalSent) return true;
    g_readSignalSent = true;
    kill(getpid(), g_faults[fd].readSignal);
    return true;
}

// How many of count bytes the descriptor may still write; -1 with errno set
// when none. With VORN_FAULT_WRITE_SIGNAL, the first write call of the
// process on such a file sends the signal to the process group first.
long long Allowance(int fd, size_t count) {
    if (fd >= 0 && fd < kMaxFd && g_faults[fd].tracked && g_faults[fd].writeSignal > 0) {
        if (!g_writeSignalSent) {
            g_writeSignalSent = true;
            kill(0, g_faults[fd].writeSignal);
        }
        return static_cast<long long>(count);
    }
    if (fd < 0 || fd >= kMaxFd || !g_faults[fd].tracked || g_faults[fd].onSync || g_faults[fd].readSignal > 0 ||
        g_faults[fd].readError > 0) {
        return static_cast<long long>(count);
    }
    Fault& fault = g_faults[fd];
    if (fault.nth > 0) {
        if (count > 0 && ++fault.calls == fault.nth) {
            errno = fault.error;
            return -1;
        }
        return static_cast<long long>(count);
    }
    if (count > 0 && fault.left <= 0) {
        errno = fault.error;
        return -1;
    }
    return static_cast<long long>(count) < fault.left ? static_cast<long long>(count) : fault.left;
}

void Spend(int fd, ssize_t done) {
    if (done > 0 && fd >= 0 && fd < kMaxFd && g_faults[fd].tracked) g_faults[fd].left -= done;
}

bool Writes(const char* mode) { return strpbrk(mode, "wa+") != nullptr; }

// The stream of a tracked file: its bytes go through write() on its
// descriptor, and so through the budget.
ssize_t CookieRead(void* cookie, char* buffer, size_t size) {
    return read(static_cast<int>(reinterpret_cast<intptr_t>(cookie)), buffer, size);
}
ssize_t CookieWrite(void* cookie, const char* buffer, size_t size) {
    const ssize_t done = write(static_cast<int>(reinterpret_cast<intptr_t>(cookie)), buffer, size);
    return done < 0 ? 0 : done;  // a cookie writer reports failure as 0
}
int CookieSeek(void* cookie, off64_t* offset, int whence) {
    const off64_t at = lseek64(static_cast<int>(reinterpret_cast<intptr_t>(cookie)), *offset, whence);
    if (at < 0) return -1;
    *offset = at;
    return 0;
}
int CookieClose(void* cookie) { return close(static_cast<int>(reinterpret_cast<intptr_t>(cookie))); }

FILE* OpenStream(const char* name, const char* path, const char* mode) {
    using Fopen = FILE* (*)(const char*, const char*);
    static Fopen fopenNext = Next<Fopen>(name);
    FILE* real = fopenNext(path, mode);
    if (real == nullptr || !Writes(mode)) return real;
    if (!Matches(path, getenv("VORN_FAULT_PATH"))) return real;
    if (WritesPass()) {
        // Only fsync fails (or a read sends a signal): the real stream keeps
        // its descriptor, which C++ file streams (they write through fileno)
        // need, and that descriptor's fsync fails.
        Track(fileno(real), path);
        return real;
    }
    // A descriptor of its own for the cookie stream; the real stream goes.
    const int fd = dup(fileno(real));
    fclose(real);
    if (fd < 0) return nullptr;
    Track(fd, path);
    cookie_io_functions_t io = {CookieRead, CookieWrite, CookieSeek, CookieClose};
    FILE* stream = fopencookie(reinterpret_cast<void*>(static_cast<intptr_t>(fd)), mode, io);
    if (stream == nullptr) close(fd);
    return stream;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    using F = int (*)(const char*, int, ...);
    static F next = Next<F>("open");
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    const int fd = next(path, flags, mode);
    Track(fd, path);
    return fd;
}

int open64(const char* path, int flags, ...) {
    using F = int (*)(const char*, int, ...);
    static F next = Next<F>("open64");
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    const int fd = next(path, flags, mode);
    Track(fd, path);
    return fd;
}

int openat(int dirfd, const char* path, int flags, ...) {
    using F = int (*)(int, const char*, int, ...);
    static F next = Next<F>("openat");
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    const int fd = next(dirfd, path, flags, mode);
    Track(fd, path);
    return fd;
}

FILE* fopen(const char* path, const char* mode) { return OpenStream("fopen", path, mode); }
FILE* fopen64(const char* path, const char* mode) { return OpenStream("fopen64", path, mode); }

ssize_t write(int fd, const void* buffer, size_t count) {
    using F = ssize_t (*)(int, const void*, size_t);
    static F next = Next<F>("write");
    const long long allowed = Allowance(fd, count);
    if (allowed < 0) return -1;
    const ssize_t done = next(fd, buffer, static_cast<size_t>(allowed));
    Spend(fd, done);
    return done;
}

ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset) {
    using F = ssize_t (*)(int, const void*, size_t, off_t);
    static F next = Next<F>("pwrite");
    const long long allowed = Allowance(fd, count);
    if (allowed < 0) return -1;
    const ssize_t done = next(fd, buffer, static_cast<size_t>(allowed), offset);
    Spend(fd, done);
    return done;
}

ssize_t pwrite64(int fd, const void* buffer, size_t count, off64_t offset) {
    using F = ssize_t (*)(int, const void*, size_t, off64_t);
    static F next = Next<F>("pwrite64");
    const long long allowed = Allowance(fd, count);
    if (allowed < 0) return -1;
    const ssize_t done = next(fd, buffer, static_cast<size_t>(allowed), offset);
    Spend(fd, done);
    return done;
}

ssize_t writev(int fd, const struct iovec* parts, int count) {
    using F = ssize_t (*)(int, const struct iovec*, int);
    static F next = Next<F>("writev");
    if (fd < 0 || fd >= kMaxFd || !g_faults[fd].tracked) return next(fd, parts, count);
    // A tracked descriptor writes its parts one by one through write().
    ssize_t total = 0;
    for (int i = 0; i < count; ++i) {
        const ssize_t done = write(fd, parts[i].iov_base, parts[i].iov_len);
        if (done < 0) return total > 0 ? total : -1;
        total += done;
        if (static_cast<size_t>(done) < parts[i].iov_len) break;
    }
    return total;
}

ssize_t read(int fd, void* buffer, size_t count) {
    using F = ssize_t (*)(int, void*, size_t);
    static F next = Next<F>("read");
    if (!BeforeRead(fd)) return -1;
    return next(fd, buffer, count);
}

ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
    using F = ssize_t (*)(int, void*, size_t, off_t);
    static F next = Next<F>("pread");
    if (!BeforeRead(fd)) return -1;
    return next(fd, buffer, count, offset);
}

ssize_t pread64(int fd, void* buffer, size_t count, off64_t offset) {
    using F = ssize_t (*)(int, void*, size_t, off64_t);
    static F next = Next<F>("pread64");
    if (!BeforeRead(fd)) return -1;
    return next(fd, buffer, count, offset);
}

int fsync(int fd) {
    using F = int (*)(int);
    static F next = Next<F>("fsync");
    if (fd >= 0 && fd < kMaxFd && g_faults[fd].tracked && g_faults[fd].onSync) {
        errno = g_faults[fd].error;
        return -1;
    }
    return next(fd);
}

int close(int fd) {
    using F = int (*)(int);
    static F next = Next<F>("close");
    if (fd >= 0 && fd < kMaxFd) g_faults[fd].tracked = false;
    return next(fd);
}

}  // extern "C"
