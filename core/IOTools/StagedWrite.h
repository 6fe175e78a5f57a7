#pragma once
// A file written under a temporary name beside its destination and put in
// place only when its content is complete and on disk: a writer that fails
// half way (a full disk, a file-size limit, a failing device) leaves the
// file that was there before, and no partial file under the final name.
// For writers that report failures poorly or not at all (the kernel's STEP
// and STL writers, gmsh): the caller checks the written content itself.
//
//   StagedWrite file(path);
//   if (!file.Begin(problem)) ...              // destination unusable
//   writer(file.TemporaryPath());
//   if (!writerOk) problem = file.FailureReason("the writer's own text");
//   else if (!file.Commit(IsComplete, problem)) ...
//
// The problem texts name no path: callers put the file's name in front.
// Platform mapping: the replacement is std::filesystem::rename (rename(2);
// MoveFileExW with MOVEFILE_REPLACE_EXISTING on Windows).
#include <functional>
#include <string>

#include "core/IOTools/WriterLock.h"

namespace Vorn {

class StagedWrite {
public:
    // What a content check answers for a written file: empty when it is
    // complete, otherwise what is wrong with it.
    using ContentCheck = std::function<std::string(const std::string& path)>;

    // Nothing is touched yet. A destination that is a symbolic link is
    // replaced at the link's target, as a writer writing through the link
    // would have changed it.
    explicit StagedWrite(std::string path);
    // Removes the temporary file unless it was committed.
    ~StagedWrite();
    StagedWrite(const StagedWrite&) = delete;
    StagedWrite& operator=(const StagedWrite&) = delete;

    // Checks the destination (a file name is given, its folder exists, it
    // is no directory), removes what writes that ended left in the folder
    // (RemoveEndedWrites) and creates the empty temporary file beside it,
    // with the destination's extension (writers that choose the format by
    // the extension see the right one), under a name nothing stands at. The
    // file is held (WriterLock) until it is in place or removed. False with
    // the reason otherwise.
    bool Begin(std::string& problem);

    // The process that a temporary file of a staged write was made by, read
    // from its name ".<stem>.writing-<process>-<counter>-<mark><extension>"
    // (TemporaryName; the process ID is for people to read: in another PID
    // namespace the number means another process); -1 for every other name,
    // those whose mark does not match included (a user's
    // ".draft.writing-12-1.txt", the names of releases before the mark).
    static long WriterOf(const std::string& fileName);
    // Removes from the folder the temporary files of staged writes that no
    // writer holds (WriterLock::RemoveUnlessHeld): a writer killed part-way
    // never removes its own, whatever its process ID was. Those still held
    // stay, whichever process holds them (this one's other threads
    // included), and so does whatever at such a name is no regular file.
    // Each removal is logged (INFO), a failed one with a WARN; nothing else
    // is reported.
    static void RemoveEndedWrites(const std::string& folder);

    const std::string& Path() const { return m_path; }
    const std::string& TemporaryPath() const { return m_temporary; }

    // Why the writer failed: the system's answer to a further write to the
    // temporary file ("No space left on device", "File too large") when it
    // gives one, otherwise the writer's own text, with the temporary name
    // in it replaced by the destination's. Only before Commit.
    std::string FailureReason(const std::string& writerProblem) const;

    // Checks the temporary file's content, flushes it to the disk and puts
    // it in place of the destination, then flushes the folder. False with
    // the reason when any step fails; the destination then still holds
    // what it held before, except when only the final flush of the folder
    // failed. Ctrl-C: the interruption check (core/Process/Interruption.h)
    // is asked before the flush and before the file goes in place (and by
    // a check that reads the file through, as it goes); when it says to
    // stop, Commit throws Interrupted, the destination holds what it held
    // and the temporary file goes with this object. Once in place, the file
    // is complete. Called on the engine's calling thread (the check may need
    // what that thread holds).
    bool Commit(const ContentCheck& isComplete, std::string& problem);

private:
    std::string m_path;
    std::string m_temporary;
    WriterLock m_hold;
    bool m_committed = false;
};

}  // namespace Vorn
