#pragma once
// Static helpers for file paths, renaming, copying and deleting files and
// directory trees, and for unique temporary files and directories. Paths are
// narrow strings; for splitting a path into its directory and file name both
// '/' and '\' count as separators. The system calls behind them live in
// FileTools.cpp, so that no POSIX header reaches the includers.
#include <cstddef>
#include <cstdint>
#include <string>

namespace Vorn {

// One state of a file, as its status tells (FileTools::Stamp).
struct FileStamp {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    unsigned long long size = 0;
    long long modified = 0;  // nanoseconds
    long long changed = 0;   // nanoseconds
    bool operator==(const FileStamp& other) const {
        return device == other.device && inode == other.inode && size == other.size && modified == other.modified &&
               changed == other.changed;
    }
};

class FileTools {
public:
    // Renames (copy = false) or copies (copy = true) the file at path to
    // newFileName in the same directory and returns the new path; an empty
    // string on failure. The new name is a plain file name: one holding a
    // separator or ".." is refused. A rename never replaces an existing file;
    // a copy replaces the target, and copying a file onto itself changes
    // nothing.
    static std::string RenameFile(const std::string& path, const std::string& newFileName,
                                  bool copy);

    // Deletes one file. As the Windows call it stands for (DeleteFileW), it
    // never removes a directory: C's remove() would also remove an empty
    // directory on POSIX, so only regular files and links that do not lead
    // to a directory are unlinked (a link goes itself, its target stays).
    static bool DeleteFileByPath(const std::string& path);

    // The text before the last separator; empty when there is none.
    static std::string GetDirectoryAbove(const std::string& path);

    // Deletes the directory's entries depth first, then the directory, and
    // stops at the first failure. The Windows walk (FindFirstFileW,
    // DeleteFileW, RemoveDirectoryW) is done with std::filesystem here.
    // Symbolic links are removed themselves, never followed. The empty path
    // and the filesystem root are refused, and so is every path with a ".."
    // component: the system resolves ".." after a symbolic link from the
    // link's target, so "x/link/.." may lie anywhere, and "x/assets/.." names
    // x itself. The path is made absolute and normalised lexically (symbolic
    // links are not resolved), so "link/" and "link/." name the link, not the
    // directory it points to. A path that passes through a symbolic link
    // before its last component ("x/link/assets") is refused with an ERROR:
    // the directory it names lies wherever the link points. Callers that
    // accept such paths resolve them first (std::filesystem::weakly_canonical).
    static bool DeleteDirectoryRecursively(const std::string& directory);

    // Whether one of the path's components, split at '/' or '\', is "..".
    static bool HasParentComponent(const std::string& path);

    // Whether the path names the filesystem root, however it is spelled
    // ("/", "//", "/tmp/..", a link to it, "." with the root as working
    // directory).
    static bool IsFilesystemRoot(const std::string& path);

    // Whether the path names an existing directory.
    static bool DirectoryExists(const std::string& path);

    // Creates one directory level; an existing directory counts as created.
    static bool CreateEmptyDirectory(const std::string& directory);
    // Creates the directory with the parents it lacks; an existing directory
    // counts as created. False with the system's reason in problem (no path
    // in it), or "a file stands there" when something that is no directory
    // stands at the name. Logs nothing: the caller reports. Platform mapping:
    // std::filesystem::create_directories (CreateDirectoryW level by level).
    static bool CreateDirectoryWithParents(const std::string& directory, std::string& problem);

    // Flushes the file's data (SyncFile) or a directory's entries
    // (SyncDirectory: names created, renamed or removed in it) to the disk,
    // so that they survive a power cut; false with the path and the system's
    // reason in problem. Platform mapping: fsync on an opened descriptor;
    // on Windows FlushFileBuffers on a handle from CreateFileW, and for a
    // directory nothing (NTFS journals its directory changes itself).
    static bool SyncFile(const std::string& path, std::string& problem);
    static bool SyncDirectory(const std::string& directory, std::string& problem);

    // Appends bytes to the file at path, checking every write; false with
    // the path and the system's reason ("No space left on device") in
    // problem. A short write counts as a failure.
    static bool AppendToFile(const std::string& path, const std::string& bytes, std::string& problem);

    // Creates the file at path anew and returns a descriptor open for
    // reading and writing (-1 with the path and the system's reason in
    // problem). It is created exclusively and never through a link: what
    // stands at the name (a file an earlier holder of the name left, or a
    // link) is removed first, a link itself and never what it leads to; a
    // directory there is refused. For temporary names of the caller's own,
    // which hold its process ID. Platform mapping: open with
    // O_CREAT|O_EXCL|O_NOFOLLOW; on Windows CreateFileW with CREATE_NEW
    // (which never follows a reparse point at the name it creates).
    static int CreateNewFile(const std::string& path, std::string& problem);
    // Opens the engine's own file at path for reading and writing, created
    // when it is missing, never through a link: a link standing at the name
    // is removed first (the link itself, never what it leads to) and the
    // file created anew; anything else that is no regular file there is
    // refused. Emptied when truncate is true. -1 with the path and the
    // system's reason in problem, and errno set. Platform mapping: open with
    // O_NOFOLLOW (and O_CREAT|O_EXCL after a link went), ftruncate; on
    // Windows CreateFileW with FILE_FLAG_OPEN_REPARSE_POINT, SetEndOfFile.
    static int OpenOwnFile(const std::string& path, std::string& problem, bool truncate = false);
    // Whether a symbolic link stands at path (not followed).
    static bool IsLink(const std::string& path);
    // Opens the file at path for writing, emptied, and creates it when it is
    // missing, as std::ofstream opens it; -1 with the reason in problem.
    static int OpenTruncatedFile(const std::string& path, std::string& problem);
    // Writes all size bytes to the descriptor; 0, or the error number of the
    // first failed write (a write that takes nothing counts as EIO).
    static int WriteAll(int fd, const char* data, std::size_t size);
    // Closes the descriptor; 0 or the error number.
    static int CloseFile(int fd);
    // flock(2) on the descriptor, asked again when a signal breaks it: 0, or
    // -1 with errno. Platform mapping: BSD file locks, as Linux has them.
    static int Flock(int fd, int operation);
    // Creates the directory at path anew, as CreateNewFile creates a file:
    // a directory, file or link standing at the name is removed first (a
    // link itself), so that what is written into it goes nowhere else.
    // False with the reason in problem. Platform mapping: mkdir, which
    // never follows a link at the name it creates; on Windows
    // CreateDirectoryW.
    static bool CreateNewDirectory(const std::string& path, std::string& problem);

    // Reads size bytes at offset of the file at path into bytes, checking
    // every read; false with the path and the system's reason in problem
    // (a file that ends before them reads as "it ends at byte N").
    static bool ReadAt(const std::string& path, std::uint64_t offset, std::size_t size, std::string& bytes,
                       std::string& problem);
    // Reads the last size bytes of the regular file at path (all of it when
    // it is shorter) into bytes, with one open and one read, and its length
    // into fileSize: 0, or the system's error number (ENOENT when nothing
    // stands at path, EINVAL when what stands there is no regular file;
    // never blocks on a FIFO). Platform mapping: open with O_NONBLOCK,
    // fstat, pread; on Windows CreateFileW, GetFileSizeEx, ReadFile.
    // head, when given, receives the first headSize bytes (fewer for a
    // shorter file), read from the tail when it holds them and otherwise with
    // a second read of the same open file.
    static int ReadTail(const std::string& path, std::size_t size, std::string& bytes, std::uint64_t& fileSize,
                        FileStamp* stamp = nullptr, std::string* head = nullptr, std::size_t headSize = 0);
    // What tells one state of a file from another without reading it: the
    // file (device, inode), its length and its modification and change
    // times (nanoseconds). ReadTail gives that of the file it read; Stamp
    // that of the file at path now, links followed (0, or the system's
    // error number). Platform mapping: stat; on Windows the file's ID,
    // size and write times.
    static int Stamp(const std::string& path, FileStamp& stamp);

    // Why writes to the file at path fail, as the system answers a further
    // write of 64 kB at its end (a full disk, a file-size limit, a failing
    // device): its reason, or empty when that write passes. Only for a file
    // that is being discarded: the probe's bytes stay in it.
    static std::string WriteFailureReason(const std::string& path);

    // The system's text for an error number ("No space left on device").
    static std::string SystemErrorText(int error);
    // A problem of these helpers without the "path: " it starts with (for a
    // temporary name that means nothing to the caller's reader).
    static std::string ProblemWithoutPath(const std::string& problem, const std::string& path);
    // The name shortened to at most maxBytes bytes without splitting a UTF-8
    // character (file names are limited to 255 bytes on the systems we run on).
    static std::string ShortenToBytes(std::string name, std::size_t maxBytes);

    // Creates a new, uniquely named, empty file in directory and returns its
    // path: prefix, six random characters, suffix. An empty or missing
    // directory means the system's temporary directory. Empty on failure,
    // and when prefix or suffix is not part of a plain file name. The Windows
    // pair GetTempPathW/GetTempFileNameW is std::filesystem's
    // temp_directory_path and mkstemps here; the file is created with owner
    // access only, so no other user can read it before the caller does.
    static std::string MakeTemporaryFile(const std::string& directory, const std::string& prefix,
                                         const std::string& suffix);

    // Creates a new, uniquely named directory in directory (the system's
    // temporary directory when empty or missing) and returns its path:
    // prefix and six random characters. Empty on failure. mkdtemp stands for
    // the Windows GetTempPathW/CreateDirectoryW pair; the directory is
    // created with owner access only.
    static std::string MakeTemporaryDirectory(const std::string& directory,
                                              const std::string& prefix);
};

}  // namespace Vorn
