#pragma once
// Static helpers for file paths, renaming, copying and deleting files and
// directory trees. Paths are narrow strings; for splitting a path into its
// directory and file name both '/' and '\' count as separators.
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "core/Log/Log.h"

namespace Vorn {

class FileTools {
public:
    // Renames (copy = false) or copies (copy = true) the file at path to
    // newFileName in the same directory and returns the new path; an empty
    // string on failure. The new name is a plain file name: one holding a
    // separator or ".." is refused. A rename never replaces an existing file;
    // a copy replaces the target, and copying a file onto itself changes
    // nothing.
    static std::string RenameFile(const std::string& path, const std::string& newFileName,
                                  bool copy) {
        if (!_isPlainFileName(newFileName)) {
            Log::Error("Invalid new file name (it must be a plain file name): " + newFileName,
                       "Vorn::FileTools::RenameFile", __FILE__, __LINE__);
            return std::string();
        }
        const std::string newPath = _directoryPart(path) + newFileName;

        if (copy) {
            if (_isSameFile(path, newPath)) {
                return newPath;
            }
            std::ifstream in(path, std::ios::in | std::ios::binary);
            if (!in.is_open()) {
                Log::Error("Error opening file for copying!", "Vorn::FileTools::RenameFile",
                           __FILE__, __LINE__);
                return std::string();
            }
            std::ofstream out(newPath, std::ios::out | std::ios::binary | std::ios::trunc);
            if (!out.is_open()) {
                Log::Error("Error opening file for copying!", "Vorn::FileTools::RenameFile",
                           __FILE__, __LINE__);
                return std::string();
            }
            if (!_copyStream(in, out)) {
                Log::Error("Error during file copy!", "Vorn::FileTools::RenameFile", __FILE__,
                           __LINE__);
                return std::string();
            }
            return newPath;
        }

        if (_isSameFile(path, newPath)) {
            return newPath;  // renaming a file to its own name changes nothing
        }
        if (!_renameNoReplace(path, newPath)) {
            Log::Error("Error renaming file!", "Vorn::FileTools::RenameFile", __FILE__, __LINE__);
            return std::string();
        }
        return newPath;
    }

    // Deletes one file. As the Windows call it stands for (DeleteFileW), it
    // never removes a directory: C's remove() would also remove an empty
    // directory on POSIX, so only regular files and links that do not lead
    // to a directory are unlinked (a link goes itself, its target stays).
    static bool DeleteFileByPath(const std::string& path) {
        if (_isDeletableFile(path) && ::unlink(path.c_str()) == 0) {
            return true;
        }
        Log::Error("Error deleting file: " + path, "Vorn::FileTools::DeleteFileByPath", __FILE__,
                   __LINE__);
        return false;
    }

    // The text before the last separator; empty when there is none.
    static std::string GetDirectoryAbove(const std::string& path) {
        const auto pos = path.find_last_of("/\\");
        return pos == std::string::npos ? std::string() : path.substr(0, pos);
    }

    // Deletes the directory's entries depth first, then the directory, and
    // stops at the first failure. The Windows walk (FindFirstFileW,
    // DeleteFileW, RemoveDirectoryW) is done with std::filesystem here.
    // Symbolic links are removed themselves, never followed. The empty path
    // and the filesystem root are refused, and so is every path with a ".."
    // component: the system resolves ".." after a symbolic link from the
    // link's target, so "x/link/.." may lie anywhere, and "x/assets/.." names
    // x itself. The path is made absolute and normalised lexically (symbolic
    // links are not resolved), so "link/" and "link/." name the link, not the
    // directory it points to.
    static bool DeleteDirectoryRecursively(const std::string& directory) {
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
        if (fs::is_symlink(status)) {
            // A link to a directory is removed as a link; its target stays.
            return fs::remove(target, ec) && !ec;
        }
        if (!fs::is_directory(status)) {
            return false;
        }
        return _deleteTree(target);
    }

    // Whether one of the path's components, split at '/' or '\', is "..".
    static bool HasParentComponent(const std::string& path) {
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

    // Whether the path names the filesystem root, however it is spelled
    // ("/", "//", "/tmp/..", a link to it, "." with the root as working
    // directory).
    static bool IsFilesystemRoot(const std::string& path) {
        namespace fs = std::filesystem;
        if (path.empty()) {
            return false;
        }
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
        const fs::path canonical = fs::weakly_canonical(absolute, ec);
        if (ec) {
            return false;
        }
        return canonical.lexically_normal() == canonical.root_path();
    }

    // Whether the path names an existing directory.
    static bool DirectoryExists(const std::string& path) {
        if (path.empty()) {
            return false;
        }
        std::error_code ec;
        return std::filesystem::is_directory(path, ec);
    }

    // Creates one directory level; an existing directory counts as created.
    static bool CreateEmptyDirectory(const std::string& directory) {
        if (!directory.empty()) {
            if (::mkdir(directory.c_str(), 0777) == 0) {
                return true;
            }
            if (errno == EEXIST && DirectoryExists(directory)) {
                return true;
            }
        }
        Log::Error("Failed to create directory: " + directory,
                   "Vorn::FileTools::CreateEmptyDirectory", __FILE__, __LINE__);
        return false;
    }

private:
    static std::string _directoryPart(const std::string& path) {
        const auto pos = path.find_last_of("/\\");
        return pos == std::string::npos ? std::string() : path.substr(0, pos + 1);
    }

    static bool _isPlainFileName(const std::string& name) {
        return !name.empty() && name != "." && name.find_first_of("/\\") == std::string::npos &&
               name.find("..") == std::string::npos;
    }

    // A regular file, or a link that does not lead to a directory (a
    // dangling link included).
    static bool _isDeletableFile(const std::string& path) {
        namespace fs = std::filesystem;
        std::error_code ec;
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
        const fs::file_status target = fs::status(path, ec);
        return !fs::is_directory(target);
    }

    static bool _isSameFile(const std::string& a, const std::string& b) {
        std::error_code ec;
        if (a == b) {
            return std::filesystem::exists(a, ec);
        }
        return std::filesystem::equivalent(a, b, ec) && !ec;
    }

    static bool _copyStream(std::istream& in, std::ostream& out) {
        char buffer[65536];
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

    static bool _renameNoReplace(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(),
                        RENAME_NOREPLACE) == 0) {
            return true;
        }
        if (errno != EINVAL && errno != ENOSYS) {
            return false;  // EEXIST and every real failure
        }
#endif
        // The filesystem cannot refuse the replacement itself: check first.
        std::error_code ec;
        if (std::filesystem::exists(std::filesystem::symlink_status(to, ec))) {
            return false;
        }
        return std::rename(from.c_str(), to.c_str()) == 0;
    }

    static bool _deleteTree(const std::filesystem::path& dir) {
        namespace fs = std::filesystem;
        std::error_code ec;
        fs::directory_iterator it(dir, ec);
        if (ec) {
            return false;
        }
        for (const fs::directory_iterator end; it != end; it.increment(ec)) {
            if (ec) {
                return false;
            }
            const fs::file_status status = it->symlink_status(ec);
            if (ec) {
                return false;
            }
            if (fs::is_directory(status)) {
                if (!_deleteTree(it->path())) {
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

};

}  // namespace Vorn
