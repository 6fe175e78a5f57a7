/*
 * Stages a file write: Begin resolves a symbolic-link destination to its target, checks the
 * destination and its folder, clears temporaries that ended writes left there, then creates and
 * holds a fresh hidden temporary beside the destination. The caller's writer fills that temporary
 * by name. Commit checks its content, flushes it, renames it over the destination, releases the
 * hold and flushes the folder. Begin must succeed before TemporaryPath, FailureReason or Commit
 * mean anything. If Commit never succeeds, the destructor removes the temporary, and only then
 * lets go of the hold.
 */
#include "core/IOTools/StagedWrite.h"

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "core/IOTools/FileTools.h"
#include "core/IOTools/TemporaryName.h"
#include "core/IOTools/WriterLock.h"
#include "core/Log/Log.h"
#include "core/Process/Interruption.h"

namespace Vorn {

namespace {

namespace fs = std::filesystem;

// A hidden name beside the destination that tells whose write it was:
// ".<stem>.writing-<process>-<counter>-<mark><extension>" (TemporaryName).
std::string TemporaryNameFor(const fs::path& destination) {
    // One counter is shared by every StagedWrite in the process, so writes started in the same
    // process get different names; the pre-increment makes the first counter 1.
    static std::atomic<unsigned> counter{0};
    // This cap only keeps the stem modest; Text cuts the head again so that the whole name fits in
    // 255 bytes.
    const std::string stem = FileTools::ShortenToBytes(destination.stem().string(), 100);
    const std::string name =
        TemporaryName::Own("." + stem, TemporaryName::kWriting, ++counter, destination.extension().string()).Text();
    // The temporary sits in the destination's own folder, so the final rename stays within one
    // directory.
    return (destination.parent_path() / name).string();
}

}  // namespace

long StagedWrite::WriterOf(const std::string& fileName) {
    TemporaryName name;
    // Beyond a matching mark, the name must have a head of "." plus at least one byte, a counter
    // (none is stored as -1), a process of 1 or more, and a tail that is empty or starts with '.'.
    // For example, ".a.writing-12-3-<mark>.stl" yields 12.
    if (!TemporaryName::Parse(fileName, TemporaryName::kWriting, name) || name.head.size() < 2 || name.head[0] != '.' ||
        name.counter < 0 || name.process < 1 || (!name.tail.empty() && name.tail[0] != '.')) {
        return -1;
    }
    return name.process;
}

void StagedWrite::RemoveEndedWrites(const std::string& folder) {
    std::error_code ec;
    // Errors are taken into ec rather than thrown, so an unreadable folder ends the cleanup
    // silently.
    fs::directory_iterator it(folder.empty() ? "." : folder, ec);
    if (ec) return;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        // Names that do not parse as staged-write temporaries are never touched.
        if (WriterOf(it->path().filename().string()) < 0) continue;
        const std::string path = it->path().string();
        // The false argument asks for a regular file; Held and Gone need no log.
        switch (WriterLock::RemoveUnlessHeld(path, false)) {
            case WriterLock::Removal::Removed:
                VORN_LOG_INFO("Removed " + path + ", left by a write that ended.",
                              "Vorn::StagedWrite::RemoveEndedWrites");
                break;
            case WriterLock::Removal::Failed:
                VORN_LOG_WARN("Could not remove " + path + ", left by a write that ended.",
                              "Vorn::StagedWrite::RemoveEndedWrites");
                break;
            case WriterLock::Removal::Held:
            case WriterLock::Removal::Gone: break;
        }
    }
}

StagedWrite::StagedWrite(std::string path) : m_path(std::move(path)) {}

StagedWrite::~StagedWrite() {
    // The temporary is non-empty only after Begin succeeded, and committed only once the rename
    // replaced the destination.
    if (!m_temporary.empty() && !m_committed) {
        std::error_code ec;
        fs::remove(m_temporary, ec);
    }
    m_hold.Release();  // after the removal: no cleanup takes the name meanwhile
}

bool StagedWrite::Begin(std::string& problem) {
    if (m_path.empty()) {
        problem = "no file name was given";
        return false;
    }
    std::error_code ec;
    fs::path destination(m_path);
    // symlink_status looks at the link itself; weakly_canonical resolves its target even when the
    // target does not exist yet.
    if (fs::is_symlink(fs::symlink_status(destination, ec))) {
        const fs::path target = fs::weakly_canonical(destination, ec);
        if (ec) {
            problem = "the symbolic link cannot be followed: " + ec.message();
            return false;
        }
        destination = target;
    }
    if (!destination.has_filename()) {
        problem = "no file name was given";
        return false;
    }
    // A missing destination gives a not-found status, which passes both checks below: the write
    // then makes a new file.
    const fs::file_status status = fs::status(destination, ec);
    if (fs::is_directory(status)) {
        problem = "it is a directory";
        return false;
    }
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        problem = "it is not a regular file";
        return false;
    }
    fs::path folder = destination.parent_path();
    // A bare name such as "out.stl" has an empty parent, which means the current folder.
    if (folder.empty()) folder = ".";
    const fs::file_status folderStatus = fs::status(folder, ec);
    if (!fs::exists(folderStatus)) {
        problem = "the folder " + folder.string() + " does not exist";
        return false;
    }
    if (!fs::is_directory(folderStatus)) {
        problem = folder.string() + " is not a folder";
        return false;
    }
    RemoveEndedWrites(folder.string());
    // A name another writer took (one of another PID namespace may have
    // this process's ID) is passed over for the next.
    std::string temporary;
    int fd = -1;
    std::string created;
    // Each call to TemporaryNameFor bumps the counter, so every attempt gets a new name. Only
    // EEXIST, a taken name, leads to another try; any other error stops the loop.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = TemporaryNameFor(destination);
        fd = m_hold.CreateFile(temporary, created);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        problem = "it cannot be created in " + folder.string() + ": " + FileTools::ProblemWithoutPath(created, temporary);
        return false;
    }
    // The writer opens the file by its name; the descriptor only made it.
    // The hold stays until the file is in place or removed.
    if (const int error = FileTools::CloseFile(fd); error != 0) {
        problem = "it cannot be created in " + folder.string() + ": " + FileTools::SystemErrorText(error);
        // On this path m_temporary stays empty, so the destructor has nothing left to remove.
        FileTools::DeleteFileByPath(temporary);
        m_hold.Release();
        return false;
    }
    // From here on, Commit renames onto the resolved target, not onto the link, and FailureReason
    // puts this path in place of the temporary one.
    m_path = destination.string();
    m_temporary = temporary;
    return true;
}

std::string StagedWrite::FailureReason(const std::string& writerProblem) const {
    if (m_temporary.empty()) return writerProblem;
    const std::string reason = FileTools::WriteFailureReason(m_temporary);
    if (!reason.empty()) return reason;
    std::string text = writerProblem;
    // After each replacement the search resumes past the inserted path, so text that was just put
    // in is never scanned again. For example, "cannot write /d/.a.writing-1-1-<mark>.stl" becomes
    // "cannot write /d/a.stl".
    for (std::size_t at = text.find(m_temporary); at != std::string::npos; at = text.find(m_temporary, at)) {
        text.replace(at, m_temporary.size(), m_path);
        at += m_path.size();
    }
    return text;
}

bool StagedWrite::Commit(const ContentCheck& isComplete, std::string& problem) {
    // A second Commit after a successful one also lands here.
    if (m_temporary.empty() || m_committed) {
        problem = "nothing was written";
        return false;
    }
    // With no check given, the file counts as complete.
    const std::string incomplete = isComplete ? isComplete(m_temporary) : std::string();
    if (!incomplete.empty()) {
        // A writer that does not report failed writes: the system answers a
        // further write as it answered the writer's.
        problem = FailureReason(incomplete);
        return false;
    }
    // The flush and the rename cannot be interrupted: Ctrl-C is asked about
    // before each, and the file goes in place only when it was not.
    Interruption::ThrowIfRequested();
    std::string synced;
    if (!FileTools::SyncFile(m_temporary, synced)) {
        problem = "it could not be flushed to the disk: " + FileTools::ProblemWithoutPath(synced, m_temporary);
        return false;
    }
    Interruption::ThrowIfRequested();
    std::error_code ec;
    fs::rename(m_temporary, m_path, ec);
    if (ec) {
        problem = "it could not replace the file there: " + ec.message();
        return false;
    }
    // The flag is set before the folder flush, so a failure of that flush still leaves the renamed
    // file alone in the destructor.
    m_committed = true;
    m_hold.Release();
    fs::path folder = fs::path(m_path).parent_path();
    if (!FileTools::SyncDirectory(folder.string(), synced)) {
        problem = "its folder could not be flushed to the disk: " + FileTools::ProblemWithoutPath(synced, folder.string());
        return false;
    }
    return true;
}

}  // namespace Vorn
