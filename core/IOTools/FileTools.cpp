/*
 * Wraps POSIX calls and std::filesystem for file work. It renames or copies a file within its
 * directory without overwriting, deletes files and whole trees, and refuses roots, ".." components
 * and parents reached through links. It creates files and directories, flushes them to disk,
 * writes and reads full byte ranges, retrying interrupted calls, and reads stamps and file tails.
 * It also makes temporary files and directories. Failures are reported in three ways: a logged
 * error with an empty or false result, a returned errno value, or a problem string of the form
 * "path: reason", which ProblemWithoutPath and WriteFailureReason can strip back to the reason.
 */
#include "core/IOTools/FileTools.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "core/Log/Log.h"

namespace Vorn {

namespace {

// Keeps the trailing separator, so "a/b.txt" gives "a/" and "b.txt" gives "". RenameFile can then
// append a name directly.
std::string DirectoryPart(const std::string& path) {
    const auto pos = path.find_last_of("/\\");
    return pos == std::string::npos ? std::string() : path.substr(0, pos + 1);
}

// Any ".." substring is rejected, so "a..b" fails as well as "..".
bool IsPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name.find_first_of("/\\") == std::string::npos &&
           name.find("..") == std::string::npos;
}

// A regular file, or a link that does not lead to a directory (a
// dangling link included).
bool IsDeletableFile(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // symlink_status examines a link itself rather than what it leads to.
    const fs::file_status own = fs::symlink_status(path, ec);
    if (ec) {
        return false;
    }
    if (fs::is_regular_file(own)) {
        return true;
    }
    if (!fs::is_symlink(own)) {
        return false;
    }
    // For a dangling link, status fails and reports "not found", which is not a directory, so the
    // link counts as deletable.
    const fs::file_status target = fs::status(path, ec);
    return !fs::is_directory(target);
}

bool IsSameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    // Identical strings need only existence. Otherwise equivalent compares the two files, and any
    // error, such as a missing second file, gives false.
    if (a == b) {
        return std::filesystem::exists(a, ec);
    }
    return std::filesystem::equivalent(a, b, ec) && !ec;
}

bool CopyStream(std::istream& in, std::ostream& out) {
    char buffer[65536];
    // At end of input, read sets failbit but gcount still reports the last partial block, which is
    // written before the loop ends. Only bad() marks a real read error.
    while (in) {
        in.read(buffer, sizeof(buffer));
        const std::streamsize n = in.gcount();
        if (n > 0 && !out.write(buffer, n)) {
            return false;
        }
    }
    if (in.bad()) {
        return false;
    }
    out.flush();
    return static_cast<bool>(out);
}

bool RenameNoReplace(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(),
                    RENAME_NOREPLACE) == 0) {
        return true;
    }
    // EINVAL or ENOSYS means the filesystem or kernel lacks RENAME_NOREPLACE, so the code falls
    // back to the check below.
    if (errno != EINVAL && errno != ENOSYS) {
        return false;  // EEXIST and every real failure
    }
#endif
    // The filesystem cannot refuse the replacement itself: check first.
    std::error_code ec;
    // symlink_status makes a dangling link at the destination count as present.
    if (std::filesystem::exists(std::filesystem::symlink_status(to, ec))) {
        return false;
    }
    return std::rename(from.c_str(), to.c_str()) == 0;
}

// Deletes depth-first. Entries are judged by symlink_status, so a link inside the tree is removed
// as a link and never followed. The first failure stops the deletion and leaves the rest in place.
bool DeleteTree(const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) {
        return false;
    }
    // increment(ec) reports failure through ec, which is checked at the top of each pass and once
    // more after the loop.
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) {
            return false;
        }
        const fs::file_status status = it->symlink_status(ec);
        if (ec) {
            return false;
        }
        if (fs::is_directory(status)) {
            if (!DeleteTree(it->path())) {
                return false;
            }
        } else if (!fs::remove(it->path(), ec) || ec) {
            return false;
        }
    }
    if (ec) {
        return false;
    }
    return fs::remove(dir, ec) && !ec;
}

// The directory a temporary entry goes into: the given one when it is a
// directory, else the system's temporary directory; empty when neither.
std::filesystem::path TemporaryBase(const std::string& directory) {
    std::error_code ec;
    // An empty or missing directory falls back to the system's temporary directory.
    if (!directory.empty() && std::filesystem::is_directory(directory, ec)) {
        return std::filesystem::path(directory);
    }
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    return ec ? std::filesystem::path() : base;
}

// A prefix or suffix may only add characters to one file name.
bool IsNamePart(const std::string& part) {
    // An empty part is allowed. An embedded NUL would cut the name short at the system call.
    return part.find_first_of("/\\") == std::string::npos && part.find("..") == std::string::npos &&
           part.find('\0') == std::string::npos;
}

}  // namespace

// The new name always stays in path's directory. With copy, the original stays and an existing
// newPath is truncated. Without copy, an existing newPath is never replaced. Returns the new path,
// or empty on failure.
std::string FileTools::RenameFile(const std::string& path, const std::string& newFileName,
                                  bool copy) {
    if (!IsPlainFileName(newFileName)) {
        VORN_LOG_ERROR("Invalid new file name (it must be a plain file name): " + newFileName,
                       "Vorn::FileTools::RenameFile");
        return std::string();
    }
    const std::string newPath = DirectoryPart(path) + newFileName;

    if (copy) {
        // Copying onto the same file would truncate the source before it is read.
        if (IsSameFile(path, newPath)) {
            return newPath;
        }
        std::ifstream in(path, std::ios::in | std::ios::binary);
        if (!in.is_open()) {
            VORN_LOG_ERROR("Error opening file for copying!", "Vorn::FileTools::RenameFile");
            return std::string();
        }
        std::ofstream out(newPath, std::ios::out | std::ios::binary | std::ios::trunc);
        if (!out.is_open()) {
            VORN_LOG_ERROR("Error opening file for copying!", "Vorn::FileTools::RenameFile");
            return std::string();
        }
        if (!CopyStream(in, out)) {
            VORN_LOG_ERROR("Error during file copy!", "Vorn::FileTools::RenameFile");
            return std::string();
        }
        return newPath;
    }

    if (IsSameFile(path, newPath)) {
        return newPath;  // renaming a file to its own name changes nothing
    }
    if (!RenameNoReplace(path, newPath)) {
        VORN_LOG_ERROR("Error renaming file!", "Vorn::FileTools::RenameFile");
        return std::string();
    }
    return newPath;
}

bool FileTools::DeleteFileByPath(const std::string& path) {
    // unlink removes a link itself, never its target. Directories are refused by IsDeletableFile.
    if (IsDeletableFile(path) && ::unlink(path.c_str()) == 0) {
        return true;
    }
    VORN_LOG_ERROR("Error deleting file: " + path, "Vorn::FileTools::DeleteFileByPath");
    return false;
}

// Unlike DirectoryPart, drops the separator: "a/b/c" gives "a/b", "/x" gives "" and "x" gives "".
std::string FileTools::GetDirectoryAbove(const std::string& path) {
    const auto pos = path.find_last_of("/\\");
    return pos == std::string::npos ? std::string() : path.substr(0, pos);
}

bool FileTools::DeleteDirectoryRecursively(const std::string& directory) {
    namespace fs = std::filesystem;
    if (directory.empty() || IsFilesystemRoot(directory)) {
        return false;
    }
    if (HasParentComponent(directory)) {
        VORN_LOG_ERROR("Refusing to delete a directory named with a \"..\" component: " +
                           directory,
                       "Vorn::FileTools::DeleteDirectoryRecursively");
        return false;
    }
    std::error_code ec;
    // The path is made absolute and then normalized, so "a/./b/" becomes "<cwd>/a/b/". Its empty
    // filename is then dropped by the next step.
    fs::path target = fs::absolute(fs::path(directory), ec);
    if (ec) {
        return false;
    }
    target = target.lexically_normal();
    if (!target.has_filename()) {
        target = target.parent_path();  // "dir/" names "dir"
    }
    if (target == target.root_path()) {
        return false;
    }
    const fs::file_status status = fs::symlink_status(target, ec);
    if (ec || !fs::exists(status)) {
        return false;
    }
    // A link among the directories above the named one would lead the
    // delete to wherever it points: such a path is refused. Resolved, the
    // parent must be itself.
    const fs::path parent = target.parent_path();
    // weakly_canonical resolves links along the existing part. If /data is a link to /mnt/data,
    // deleting /data/x gives a resolved parent of /mnt/data, which differs from /data, so the call
    // is refused.
    const fs::path resolvedParent = fs::weakly_canonical(parent, ec);
    if (ec || resolvedParent.lexically_normal() != parent) {
        VORN_LOG_ERROR("Refusing to delete a directory reached through a symbolic link: " + directory +
                           (ec ? std::string() : " (its parent is " + resolvedParent.string() + ")"),
                       "Vorn::FileTools::DeleteDirectoryRecursively");
        return false;
    }
    if (fs::is_symlink(status)) {
        // A link to a directory is removed as a link; its target stays.
        return fs::remove(target, ec) && !ec;
    }
    if (!fs::is_directory(status)) {
        return false;
    }
    return DeleteTree(target);
}

// Compares whole components: "a/../b" and "../" are true, while "a..b" and "..x" are false. Both
// separators count.
bool FileTools::HasParentComponent(const std::string& path) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = path.find_first_of("/\\", start);
        const std::size_t length = (end == std::string::npos ? path.size() : end) - start;
        if (length == 2 && path.compare(start, 2, "..") == 0) {
            return true;
        }
        if (end == std::string::npos) {
            return false;
        }
        start = end + 1;
    }
}

bool FileTools::IsFilesystemRoot(const std::string& path) {
    namespace fs = std::filesystem;
    if (path.empty()) {
        return false;
    }
    // A path of only slashes, such as "///", is the root without asking the filesystem.
    if (path.find_first_not_of('/') == std::string::npos) {
        return true;
    }
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    if (ec) {
        return true;  // cannot tell: treat as the root, refusing is safe
    }
    const fs::path normal = absolute.lexically_normal();
    if (normal == normal.root_path()) {
        return true;
    }
    // Catches a path that only resolves to the root through links. An error at this step answers
    // "not root".
    const fs::path canonical = fs::weakly_canonical(absolute, ec);
    if (ec) {
        return false;
    }
    return canonical.lexically_normal() == canonical.root_path();
}

bool FileTools::DirectoryExists(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

bool FileTools::CreateEmptyDirectory(const std::string& directory) {
    if (!directory.empty()) {
        // Creates one level only. The mode is further limited by the umask. An existing directory
        // counts as success, but an existing file at that name fails.
        if (::mkdir(directory.c_str(), 0777) == 0) {
            return true;
        }
        if (errno == EEXIST && DirectoryExists(directory)) {
            return true;
        }
    }
    VORN_LOG_ERROR("Failed to create directory: " + directory,
                   "Vorn::FileTools::CreateEmptyDirectory");
    return false;
}

bool FileTools::CreateDirectoryWithParents(const std::string& directory, std::string& problem) {
    if (directory.empty()) {
        problem = "no directory was given";
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(directory, ec);
    // create_directories leaves ec clear when everything already exists. A clear ec together with
    // a missing directory therefore means a non-directory is in the way.
    if (!ec && DirectoryExists(directory)) return true;
    problem = ec ? ec.message() : std::string("a file stands there");
    return false;
}

namespace {

bool SyncPath(const std::string& path, int flags, std::string& problem) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) {
        problem = path + ": " + FileTools::SystemErrorText(errno);
        return false;
    }
    int result = 0;
    do {
        result = ::fsync(fd);
    } while (result != 0 && errno == EINTR);
    // errno is saved before close, so an error from close cannot replace the fsync error.
    const int error = errno;
    ::close(fd);
    if (result != 0) {
        problem = path + ": " + FileTools::SystemErrorText(error);
        return false;
    }
    return true;
}

}  // namespace

bool FileTools::SyncFile(const std::string& path, std::string& problem) {
    return SyncPath(path, O_RDONLY, problem);
}

// Syncing the directory makes entries created or renamed in it durable.
bool FileTools::SyncDirectory(const std::string& directory, std::string& problem) {
    return SyncPath(directory.empty() ? std::string(".") : directory, O_RDONLY | O_DIRECTORY, problem);
}

// Returns 0 or an errno value. Partial writes continue from where they stopped.
int FileTools::WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t done = ::write(fd, data, size);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            // A write that takes nothing without an error would repeat
            // forever: it is a short write.
            return done < 0 ? errno : EIO;
        }
        data += done;
        size -= static_cast<std::size_t>(done);
    }
    return 0;
}

int FileTools::CloseFile(int fd) { return ::close(fd) == 0 ? 0 : errno; }

// Returns flock's result with errno left set. Only EINTR is retried, so LOCK_NB callers see
// EWOULDBLOCK.
int FileTools::Flock(int fd, int operation) {
    int result = 0;
    do {
        result = ::flock(fd, operation);
    } while (result != 0 && errno == EINTR);
    return result;
}

int FileTools::CreateNewFile(const std::string& path, std::string& problem) {
    struct stat standing {};
    // Any existing non-directory entry, links included, is removed first. O_EXCL then fails with
    // EEXIST if another entry appears in between.
    if (::lstat(path.c_str(), &standing) == 0) {
        if (S_ISDIR(standing.st_mode)) {
            problem = path + ": " + SystemErrorText(EISDIR);
            return -1;
        }
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            problem = path + ": " + SystemErrorText(errno);
            return -1;
        }
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        problem = path + ": " + SystemErrorText(errno);
        return -1;
    }
    return fd;
}

// Keeps existing contents unless truncate is set. A non-regular file fails with EINVAL. On
// failure, it returns -1 with errno set to the reported error.
int FileTools::OpenOwnFile(const std::string& path, std::string& problem, bool truncate) {
    auto failed = [&](int error) {
        problem = path + ": " + SystemErrorText(error);
        errno = error;
        return -1;
    };
    // O_NONBLOCK: a FIFO at the name is never waited for.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) {
        const int error = errno;
        // A link at the name: the link itself gives way to a new, empty file.
        if (error == ELOOP && IsLink(path)) return CreateNewFile(path, problem);
        return failed(error);
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return failed(EINVAL);
    }
    if (truncate && ::ftruncate(fd, 0) != 0) {
        const int error = errno;
        ::close(fd);
        return failed(error);
    }
    const int flags = ::fcntl(fd, F_GETFL);
    // Blocking mode is restored, so later reads and writes on the descriptor wait as usual.
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

bool FileTools::IsLink(const std::string& path) {
    struct stat standing {};
    return ::lstat(path.c_str(), &standing) == 0 && S_ISLNK(standing.st_mode);
}

int FileTools::OpenTruncatedFile(const std::string& path, std::string& problem) {
    // No O_NOFOLLOW here: a link at path is followed and its target is truncated.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) problem = path + ": " + SystemErrorText(errno);
    return fd;
}

bool FileTools::CreateNewDirectory(const std::string& path, std::string& problem) {
    std::error_code ec;
    // A missing path is not an error for remove_all, and mkdir then creates it.
    std::filesystem::remove_all(path, ec);  // a link goes itself, never what it leads to
    if (ec) {
        problem = path + ": " + ec.message();
        return false;
    }
    if (path.empty() || ::mkdir(path.c_str(), 0777) != 0) {
        problem = path + ": " + SystemErrorText(path.empty() ? ENOENT : errno);
        return false;
    }
    return true;
}

bool FileTools::AppendToFile(const std::string& path, const std::string& bytes, std::string& problem) {
    // No O_CREAT, so the file must already exist. A failure from close is reported only when every
    // write succeeded.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) {
        problem = path + ": " + SystemErrorText(errno);
        return false;
    }
    int error = WriteAll(fd, bytes.data(), bytes.size());
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) {
        problem = path + ": " + SystemErrorText(error);
        return false;
    }
    return true;
}

bool FileTools::ReadAt(const std::string& path, std::uint64_t offset, std::size_t size, std::string& bytes,
                       std::string& problem) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        problem = path + ": " + SystemErrorText(errno);
        return false;
    }
    bytes.assign(size, '\0');
    std::size_t done = 0;
    int error = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, &bytes[done], size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = errno;
            break;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (error != 0) {
        problem = path + ": " + SystemErrorText(error);
        return false;
    }
    // On a short file, bytes keeps what was read. For example, offset 100 and size 50 on a
    // 120-byte file gives 20 bytes and "it ends at byte 120".
    if (done < size) {
        problem = path + ": it ends at byte " + std::to_string(offset + done);
        bytes.resize(done);
        return false;
    }
    return true;
}

namespace {
FileStamp StampFrom(const struct stat& info) {
    FileStamp stamp;
    stamp.device = static_cast<unsigned long long>(info.st_dev);
    stamp.inode = static_cast<unsigned long long>(info.st_ino);
    stamp.size = static_cast<unsigned long long>(info.st_size);
    // Times are counted in nanoseconds since the epoch.
    stamp.modified = static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
    stamp.changed = static_cast<long long>(info.st_ctim.tv_sec) * 1000000000LL + info.st_ctim.tv_nsec;
    return stamp;
}
}  // namespace

int FileTools::Stamp(const std::string& path, FileStamp& stamp) {
    struct stat info {};
    // stat follows links, so the stamp describes the target.
    if (::stat(path.c_str(), &info) != 0) return errno;
    stamp = StampFrom(info);
    return 0;
}

namespace {

// Reads size bytes at offset of the open file into bytes: 0 or the error
// number (a file shorter than that reads as EIO: it changed while read).
int ReadFully(int fd, std::uint64_t offset, std::size_t size, std::string& bytes) {
    bytes.assign(size, '\0');
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, &bytes[done], size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : EIO;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

}  // namespace

// Reads the last min(size, fileSize) bytes: on a 10-byte file with size 4, that is bytes 6 to 9.
// O_NONBLOCK keeps opening a FIFO from hanging, and non-regular files get EINVAL. fileSize and
// *stamp are set only for a regular file. head, when given, gets the first headSize bytes.
int FileTools::ReadTail(const std::string& path, std::size_t size, std::string& bytes, std::uint64_t& fileSize,
                        FileStamp* stamp, std::string* head, std::size_t headSize) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat info {};
    int error = 0;
    if (::fstat(fd, &info) != 0) {
        error = errno;
    } else if (!S_ISREG(info.st_mode)) {
        error = EINVAL;
    } else {
        if (stamp != nullptr) *stamp = StampFrom(info);
        fileSize = static_cast<std::uint64_t>(info.st_size);
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size, fileSize));
        error = ReadFully(fd, fileSize - want, want, bytes);
        if (error == 0 && head != nullptr) {
            const std::size_t first = static_cast<std::size_t>(std::min<std::uint64_t>(headSize, fileSize));
            // When the tail already covers the whole file, the head is taken from it without a
            // second read.
            if (want == fileSize) {
                *head = bytes.substr(0, first);
            } else {
                error = ReadFully(fd, 0, first, *head);
            }
        }
    }
    ::close(fd);
    return error;
}

std::string FileTools::WriteFailureReason(const std::string& path) {
    std::string problem;
    // Tests writability by appending 65536 newline bytes, which stay in the file when the append
    // succeeds. Returns empty on success, otherwise the reason with the "path: " prefix removed.
    if (AppendToFile(path, std::string(65536, '\n'), problem)) return std::string();
    return problem.compare(0, path.size() + 2, path + ": ") == 0 ? problem.substr(path.size() + 2) : problem;
}

std::string FileTools::ProblemWithoutPath(const std::string& problem, const std::string& path) {
    const std::string prefix = path + ": ";
    return problem.compare(0, prefix.size(), prefix) == 0 ? problem.substr(prefix.size()) : problem;
}

std::string FileTools::ShortenToBytes(std::string name, std::size_t maxBytes) {
    if (name.size() <= maxBytes) return name;
    std::size_t cut = maxBytes;
    // Step back over UTF-8 continuation bytes so no character is split.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
    return name;
}

std::string FileTools::SystemErrorText(int error) {
    return std::system_category().message(error);
}

std::string FileTools::MakeTemporaryFile(const std::string& directory, const std::string& prefix,
                                         const std::string& suffix) {
    if (!IsNamePart(prefix) || !IsNamePart(suffix)) {
        return std::string();
    }
    const std::filesystem::path base = TemporaryBase(directory);
    if (base.empty()) {
        return std::string();
    }
    const std::string pattern = (base / (prefix + "XXXXXX" + suffix)).string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // The suffix length tells mkstemps how many characters follow the six X's. The file is created
    // exclusively under a unique name, then closed and left empty.
    const int fd = ::mkstemps(buffer.data(), static_cast<int>(suffix.size()));
    if (fd < 0) {
        return std::string();
    }
    ::close(fd);
    return std::string(buffer.data());
}

std::string FileTools::MakeTemporaryDirectory(const std::string& directory,
                                              const std::string& prefix) {
    if (!IsNamePart(prefix)) {
        return std::string();
    }
    const std::filesystem::path base = TemporaryBase(directory);
    if (base.empty()) {
        return std::string();
    }
    const std::string pattern = (base / (prefix + "XXXXXX")).string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkdtemp replaces the X's and creates the directory. Only the resulting path is returned, or
    // empty on failure.
    if (::mkdtemp(buffer.data()) == nullptr) {
        return std::string();
    }
    return std::string(buffer.data());
}

}  // namespace Vorn
