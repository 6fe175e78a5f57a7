/*
 * Exercises FileTools and OutputFile against real entries in a ScratchDir: renaming and copying
 * within one directory, deleting files and directory trees, recognizing the filesystem root,
 * creating directories and temporary entries, creating files without writing through links,
 * reporting failed writes, and reading a file's tail. A failure is checked both by its return
 * value (an empty string, false, a negative descriptor or an error number) and, where logged, by
 * the text StdoutCapture collects. Each test builds its own entries and afterwards checks that
 * what lay outside the operation, link targets above all, keeps its content.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include <unistd.h>

#include "core/IOTools/FileTools.h"
#include "core/IOTools/OutputFile.h"
#include "core/tests/CoreTestSupport.h"

using Vorn::FileTools;
using VornTest::Exists;
using VornTest::ReadFile;
using VornTest::ScratchDir;
using VornTest::StdoutCapture;
using VornTest::WriteFile;

namespace fs = std::filesystem;

TEST(FileTools, GetDirectoryAbove) {
    // Both slash and backslash separate; the part before the last separator is returned. A name
    // with no separator, or directly under the root, gives "". A trailing separator ("a/") gives
    // the name before it.
    const std::pair<const char*, const char*> cases[] = {
        {"dir\\sub/file", "dir\\sub"}, {"a/b/c.txt", "a/b"}, {"file", ""},
        {"/file", ""},                 {"C:\\x\\y", "C:\\x"}, {"a/", "a"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileTools::GetDirectoryAbove(c.first), c.second) << c.first;
    }
}

TEST(FileTools, RenameMovesWithinTheDirectory) {
    ScratchDir dir;
    WriteFile(dir / "c.txt", "content");
    // The new name is a plain name in the source's directory; the result is the full new path.
    EXPECT_EQ(FileTools::RenameFile(dir / "c.txt", "d.txt", false), dir / "d.txt");
    EXPECT_FALSE(Exists(dir / "c.txt"));
    EXPECT_EQ(ReadFile(dir / "d.txt"), "content");

    // A path without a directory part stays in the working directory.
    const std::string cwd = fs::current_path().string();
    // The working directory is restored right after the call, before any check, so later tests do
    // not run inside a directory that ScratchDir removes.
    fs::current_path(dir.path());
    const std::string result = FileTools::RenameFile("d.txt", "e.txt", false);
    fs::current_path(cwd);
    EXPECT_EQ(result, "e.txt");
    EXPECT_EQ(ReadFile(dir / "e.txt"), "content");
}

TEST(FileTools, RenameNeverReplacesAnExistingFile) {
    ScratchDir dir;
    WriteFile(dir / "a.txt", "source");
    WriteFile(dir / "b.txt", "target");
    StdoutCapture capture;
    // The target exists, so the rename fails with "" and both files keep their content.
    EXPECT_EQ(FileTools::RenameFile(dir / "a.txt", "b.txt", false), "");
    EXPECT_NE(capture.Take().find("RenameFile: Error renaming file!"), std::string::npos);
    EXPECT_EQ(ReadFile(dir / "a.txt"), "source");
    EXPECT_EQ(ReadFile(dir / "b.txt"), "target");

    // Renaming to its own name loses nothing.
    EXPECT_EQ(FileTools::RenameFile(dir / "a.txt", "a.txt", false), dir / "a.txt");
    EXPECT_EQ(ReadFile(dir / "a.txt"), "source");

    // Held only to swallow the error log of the missing source.
    StdoutCapture missing;
    EXPECT_EQ(FileTools::RenameFile(dir / "nothing.txt", "x.txt", false), "");
    EXPECT_FALSE(Exists(dir / "x.txt"));
}

TEST(FileTools, NewNamesThatAreNotPlainFileNamesAreRefused) {
    ScratchDir dir;
    fs::create_directory(dir / "sub");
    WriteFile(dir / "a.txt", "source");
    // The names include separators of either kind, dot components, the empty name, and even
    // "x..y", which contains no separator.
    const char* names[] = {"sub/b.txt", "../b.txt", "..", ".", "", "a\\b.txt", "x..y"};
    for (const char* name : names) {
        // Every name is refused both for renaming and for copying.
        for (bool copy : {false, true}) {
            SCOPED_TRACE(std::string(name) + (copy ? " copy" : " rename"));
            StdoutCapture capture;
            EXPECT_EQ(FileTools::RenameFile(dir / "a.txt", name, copy), "");
            const std::string log = capture.Take();
            EXPECT_NE(log.find("[ERROR]"), std::string::npos) << log;
            EXPECT_NE(log.find("RenameFile: "), std::string::npos) << log;
        }
    }
    EXPECT_EQ(ReadFile(dir / "a.txt"), "source");
    // Nothing landed in sub or in the scratch directory's parent, so no name let the operation
    // leave the directory.
    EXPECT_TRUE(fs::is_empty(dir / "sub"));
    EXPECT_FALSE(Exists(dir.path() + "/../b.txt"));
}

TEST(FileTools, CopyKeepsTheSource) {
    ScratchDir dir;
    // The length constructor keeps the embedded NUL; copying the NUL and the CR LF checks a
    // byte-exact copy.
    std::string binary("a\0b\r\nc", 6);
    WriteFile(dir / "m.msh", binary);
    EXPECT_EQ(FileTools::RenameFile(dir / "m.msh", "DefaultMasterMesh.msh", true),
              dir / "DefaultMasterMesh.msh");
    EXPECT_EQ(ReadFile(dir / "DefaultMasterMesh.msh"), binary);
    EXPECT_EQ(ReadFile(dir / "m.msh"), binary);

    // A second copy onto the earlier one replaces it.
    WriteFile(dir / "m.msh", "newer");
    EXPECT_EQ(FileTools::RenameFile(dir / "m.msh", "DefaultMasterMesh.msh", true),
              dir / "DefaultMasterMesh.msh");
    EXPECT_EQ(ReadFile(dir / "DefaultMasterMesh.msh"), "newer");
}

TEST(FileTools, CopyEdgeCases) {
    ScratchDir dir;
    // An empty file copies to an empty file.
    WriteFile(dir / "empty.txt", "");
    EXPECT_EQ(FileTools::RenameFile(dir / "empty.txt", "copy.txt", true), dir / "copy.txt");
    EXPECT_TRUE(Exists(dir / "copy.txt"));
    EXPECT_EQ(ReadFile(dir / "copy.txt"), "");

    // Onto itself: nothing changes.
    WriteFile(dir / "self.txt", "keep me");
    EXPECT_EQ(FileTools::RenameFile(dir / "self.txt", "self.txt", true), dir / "self.txt");
    EXPECT_EQ(ReadFile(dir / "self.txt"), "keep me");

    // A missing source fails without touching an existing target.
    WriteFile(dir / "target.txt", "old");
    StdoutCapture capture;
    // The missing source fails before the target is opened, so "old" survives.
    EXPECT_EQ(FileTools::RenameFile(dir / "missing.txt", "target.txt", true), "");
    EXPECT_NE(capture.Take().find("Error opening file for copying!"), std::string::npos);
    EXPECT_EQ(ReadFile(dir / "target.txt"), "old");
}

TEST(FileTools, DeleteFileByPath) {
    ScratchDir dir;
    WriteFile(dir / "f.txt", "x");
    EXPECT_TRUE(FileTools::DeleteFileByPath(dir / "f.txt"));
    EXPECT_FALSE(Exists(dir / "f.txt"));
    StdoutCapture capture;
    // A second delete of the same path fails and logs the full path.
    EXPECT_FALSE(FileTools::DeleteFileByPath(dir / "f.txt"));
    EXPECT_NE(capture.Take().find("DeleteFileByPath: Error deleting file: " + (dir / "f.txt")),
              std::string::npos);
}

TEST(FileTools, DeleteFileByPathRemovesFilesOnly) {
    ScratchDir dir;
    fs::create_directory(dir / "empty_dir");
    fs::create_directory(dir / "target_dir");
    WriteFile(dir / "target.txt", "keep");
    // A link to a file, a link to a directory and a dangling link, so each kind of entry is tried.
    fs::create_symlink(dir / "target.txt", dir / "filelink");
    fs::create_directory_symlink(dir / "target_dir", dir / "dirlink");
    fs::create_symlink(dir / "nowhere", dir / "dangling");

    // A directory, empty or reached through a link, is no file to delete.
    for (const char* name : {"empty_dir", "dirlink"}) {
        SCOPED_TRACE(name);
        StdoutCapture capture;
        EXPECT_FALSE(FileTools::DeleteFileByPath(dir / name));
        EXPECT_NE(capture.Take().find("Error deleting file: " + (dir / name)), std::string::npos);
        EXPECT_TRUE(fs::exists(fs::symlink_status(dir / name)));
    }
    EXPECT_TRUE(fs::is_directory(dir / "target_dir"));

    // A link goes itself; its target stays.
    EXPECT_TRUE(FileTools::DeleteFileByPath(dir / "filelink"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "filelink")));
    EXPECT_EQ(ReadFile(dir / "target.txt"), "keep");
    EXPECT_TRUE(FileTools::DeleteFileByPath(dir / "dangling"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "dangling")));
}

TEST(FileTools, DeleteDirectoryRecursivelyRefusesParentComponents) {
    ScratchDir dir;
    const std::string x = dir / "x";
    fs::create_directories(x + "/assets");
    WriteFile(x + "/model.cbf", "keep");
    WriteFile(x + "/assets/a.t2g", "keep");
    // A link whose ".." is the parent of its target, far from the holder.
    const std::string outside = dir / "outside";
    fs::create_directories(outside + "/target");
    WriteFile(outside + "/keep.txt", "keep");
    fs::create_directories(dir / "holder");
    // From holder/link, ".." resolves through the link to outside, not to holder, so following it
    // would reach an unrelated tree.
    fs::create_directory_symlink(outside + "/target", dir / "holder/link");

    // Each path holds ".." as a whole component: after a slash or a backslash, before trailing
    // separators and "." parts, or through the link. Every one is refused without deleting
    // anything.
    const std::string refused[] = {x + "/assets/..",   x + "/assets/../",  x + "/assets/..//.",
                                   x + "/../x",        x + "/assets\\..", dir / "holder/link/..",
                                   dir / "holder/link/../target"};
    for (const std::string& path : refused) {
        SCOPED_TRACE(path);
        StdoutCapture capture;
        EXPECT_FALSE(FileTools::DeleteDirectoryRecursively(path));
        const std::string log = capture.Take();
        EXPECT_NE(log.find("[ERROR]"), std::string::npos) << log;
        // The log repeats the path exactly as given.
        EXPECT_NE(log.find(path), std::string::npos) << log;
    }
    EXPECT_EQ(ReadFile(x + "/model.cbf"), "keep");
    EXPECT_EQ(ReadFile(x + "/assets/a.t2g"), "keep");
    EXPECT_EQ(ReadFile(outside + "/keep.txt"), "keep");
    EXPECT_TRUE(fs::is_directory(outside + "/target"));
    EXPECT_TRUE(fs::is_symlink(dir / "holder/link"));

    // ".." inside a name is no parent component; "." parts are dropped.
    fs::create_directories(x + "/a..b/c");
    EXPECT_TRUE(FileTools::DeleteDirectoryRecursively(x + "/./a..b/"));
    EXPECT_FALSE(Exists(x + "/a..b"));
    EXPECT_TRUE(FileTools::DeleteDirectoryRecursively(x + "//assets"));
    EXPECT_FALSE(Exists(x + "/assets"));
    EXPECT_EQ(ReadFile(x + "/model.cbf"), "keep");
}

TEST(FileTools, DeleteDirectoryRecursivelyRemovesNestedTree) {
    ScratchDir dir;
    const std::string root = dir / "tree";
    fs::create_directories(root + "/a/b/c");
    fs::create_directories(root + "/empty");
    WriteFile(root + "/top.txt", "1");
    WriteFile(root + "/a/one.txt", "2");
    WriteFile(root + "/a/b/c/deep.txt", "3");
    // A trailing slash is accepted; all levels, files and empty directories go.
    EXPECT_TRUE(FileTools::DeleteDirectoryRecursively(root + "/"));
    EXPECT_FALSE(Exists(root));
    // A path that is already gone gives false, and so does a regular file, which is left in place.
    EXPECT_FALSE(FileTools::DeleteDirectoryRecursively(root));  // no longer there
    // A file is not a directory.
    WriteFile(dir / "plain.txt", "x");
    EXPECT_FALSE(FileTools::DeleteDirectoryRecursively(dir / "plain.txt"));
    EXPECT_TRUE(Exists(dir / "plain.txt"));
}

TEST(FileTools, DeleteDirectoryRecursivelyNeverFollowsLinksOut) {
    ScratchDir dir;
    const std::string outside = dir / "outside";
    fs::create_directories(outside + "/inner");
    WriteFile(outside + "/keep.txt", "keep");
    WriteFile(outside + "/inner/keep2.txt", "keep");
    WriteFile(dir / "outside.txt", "keep");

    const std::string tree = dir / "tree";
    fs::create_directories(tree + "/sub");
    WriteFile(tree + "/sub/gone.txt", "x");
    // Links inside the tree, at the top and nested, to a file, a directory or nowhere, are removed
    // as entries; what they point to stays.
    fs::create_directory_symlink(outside, tree + "/dirlink");
    fs::create_directory_symlink(outside, tree + "/sub/nested_dirlink");
    fs::create_symlink(dir / "outside.txt", tree + "/filelink");
    fs::create_symlink(dir / "nowhere", tree + "/dangling");

    EXPECT_TRUE(FileTools::DeleteDirectoryRecursively(tree));
    EXPECT_FALSE(Exists(tree));
    EXPECT_EQ(ReadFile(outside + "/keep.txt"), "keep");
    EXPECT_EQ(ReadFile(outside + "/inner/keep2.txt"), "keep");
    EXPECT_EQ(ReadFile(dir / "outside.txt"), "keep");

    // A link among the directories above the named one is not followed
    // either: the named path is refused, with an ERROR, and the directory the
    // link leads to stays.
    fs::create_directories(dir / "holder");
    fs::create_directory_symlink(outside, dir / "holder/link");
    fs::create_directories(outside + "/inner/deeper");
    // Each path passes through holder/link; deleting it would remove entries inside outside, so it
    // is refused.
    for (const std::string& through : {dir / "holder/link/inner", dir / "holder/link/inner/deeper",
                                       dir / "holder/link/./inner/"}) {
        SCOPED_TRACE(through);
        StdoutCapture capture;
        EXPECT_FALSE(FileTools::DeleteDirectoryRecursively(through));
        EXPECT_NE(capture.Take().find("[ERROR]"), std::string::npos);
        EXPECT_EQ(ReadFile(outside + "/inner/keep2.txt"), "keep");
        EXPECT_TRUE(fs::is_directory(outside + "/inner/deeper"));
    }

    // Given a link to a directory, only the link goes, also when spelled with
    // a trailing separator.
    for (const char* spelling : {"", "/", "/.", "/./"}) {
        SCOPED_TRACE(spelling);
        // Recreated on each pass, since each successful call removes it.
        fs::create_directory_symlink(outside, dir / "toplink");
        EXPECT_TRUE(FileTools::DeleteDirectoryRecursively((dir / "toplink") + spelling));
        EXPECT_FALSE(Exists(dir / "toplink"));
        EXPECT_EQ(ReadFile(outside + "/keep.txt"), "keep");
    }
}

TEST(FileTools, RootAndEmptyPathAreRefused) {
    // Only the recognition is exercised for the root spellings: a real call
    // must never be able to reach the root.
    ScratchDir dir;
    const std::string linkToRoot = dir / "rootlink";
    fs::create_directory_symlink("/", linkToRoot);
    // Roots spelled with repeated slashes, "." or "..", through a link to "/", and with enough
    // ".." components to climb past the top; ".." of "/" is "/" itself.
    const std::string roots[] = {"/", "//", "///", "/.", "/tmp/..", "/tmp/../", linkToRoot,
                                 linkToRoot + "/", dir.path() + "/../../../../../../../.."};
    for (const std::string& r : roots) {
        EXPECT_TRUE(FileTools::IsFilesystemRoot(r)) << r;
    }
    // An empty path and a missing path are not roots.
    const std::string notRoots[] = {"", dir.path(), "/tmp", "relative/dir", dir / "missing"};
    for (const std::string& r : notRoots) {
        EXPECT_FALSE(FileTools::IsFilesystemRoot(r)) << r;
    }
    EXPECT_FALSE(FileTools::DeleteDirectoryRecursively(""));
    // The link to the root is refused, and the link itself stays.
    EXPECT_FALSE(FileTools::DeleteDirectoryRecursively(linkToRoot));
    EXPECT_TRUE(Exists(linkToRoot));
}

TEST(FileTools, CreateEmptyDirectoryAndDirectoryExists) {
    ScratchDir dir;
    const std::string made = dir / "assets";
    EXPECT_FALSE(FileTools::DirectoryExists(made));
    EXPECT_TRUE(FileTools::CreateEmptyDirectory(made));
    EXPECT_TRUE(FileTools::DirectoryExists(made));
    EXPECT_TRUE(FileTools::CreateEmptyDirectory(made));  // an existing one counts as created

    WriteFile(dir / "file", "x");
    // A regular file is no directory, and an empty path exists as neither.
    EXPECT_FALSE(FileTools::DirectoryExists(dir / "file"));
    EXPECT_FALSE(FileTools::DirectoryExists(""));

    // Only one level is created: a missing parent fails, and so do a file in the way and an empty
    // path, each with the path in the log.
    const std::pair<std::string, const char*> failing[] = {
        {dir / "missing/child", "one level only"},
        {dir / "file", "a file is in the way"},
        {"", "empty path"},
    };
    for (const auto& f : failing) {
        SCOPED_TRACE(f.second);
        StdoutCapture capture;
        EXPECT_FALSE(FileTools::CreateEmptyDirectory(f.first));
        EXPECT_NE(capture.Take().find("CreateEmptyDirectory: Failed to create directory: " + f.first),
                  std::string::npos);
    }
}

TEST(FileTools, TemporaryEntriesAreNewAndUnique) {
    ScratchDir dir;
    // Two calls with the same prefix and suffix give two distinct names. Each is an empty regular
    // file in the given directory, starting with the prefix and ending with the suffix.
    const std::string a = FileTools::MakeTemporaryFile(dir.path(), "part_", ".step");
    const std::string b = FileTools::MakeTemporaryFile(dir.path(), "part_", ".step");
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    EXPECT_NE(a, b);
    for (const std::string& path : {a, b}) {
        EXPECT_EQ(fs::path(path).parent_path(), fs::path(dir.path()));
        EXPECT_EQ(fs::path(path).extension(), ".step");
        EXPECT_EQ(fs::path(path).filename().string().rfind("part_", 0), 0u) << path;
        EXPECT_TRUE(fs::is_regular_file(path));
        EXPECT_EQ(fs::file_size(path), 0u);
    }

    const std::string sub = FileTools::MakeTemporaryDirectory(dir.path(), "work_");
    ASSERT_FALSE(sub.empty());
    EXPECT_TRUE(fs::is_directory(sub));
    EXPECT_EQ(fs::path(sub).parent_path(), fs::path(dir.path()));
    EXPECT_NE(FileTools::MakeTemporaryDirectory(dir.path(), "work_"), sub);
    // Only the owner may look inside before the caller fills them.
    EXPECT_EQ(fs::status(sub).permissions() & (fs::perms::group_all | fs::perms::others_all),
              fs::perms::none);
    EXPECT_EQ(fs::status(a).permissions() & (fs::perms::group_all | fs::perms::others_all),
              fs::perms::none);
}

TEST(FileTools, TemporaryEntriesFallBackToTheSystemDirectoryAndStayInside) {
    ScratchDir dir;
    // A missing directory falls back to the system's temporary directory.
    const std::string fallback =
        FileTools::MakeTemporaryFile(dir / "missing", "vorn_core_test_", ".tmp");
    ASSERT_FALSE(fallback.empty());
    EXPECT_EQ(fs::path(fallback).parent_path(), fs::temp_directory_path());
    fs::remove(fallback);

    // A prefix or suffix that would leave the directory is refused.
    EXPECT_EQ(FileTools::MakeTemporaryFile(dir.path(), "../x_", ".tmp"), "");
    EXPECT_EQ(FileTools::MakeTemporaryFile(dir.path(), "x_", "/../y"), "");
    EXPECT_EQ(FileTools::MakeTemporaryDirectory(dir.path(), "a/b_"), "");
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// What may stand at a name that is to be created anew: nothing, a leftover,
// a link to a file or a directory outside, a dangling link. Nothing is ever
// written through a link; the new entry is the caller's own.
TEST(FileTools, NewFilesAndDirectoriesAreCreatedAnewNeverThroughALink) {
    ScratchDir dir;
    const std::string outsideFile = dir / "outside.txt";
    const std::string outsideDirectory = dir / "outside";
    WriteFile(outsideFile, "outside");
    fs::create_directory(outsideDirectory);
    WriteFile(outsideDirectory + "/kept.txt", "kept");
    // Each entry prepares what stands at a name before creation; each lambda gets the fresh path.
    const std::pair<const char*, std::function<void(const std::string&)>> standing[] = {
        {"nothing", [](const std::string&) {}},
        {"a leftover file", [](const std::string& path) { WriteFile(path, "left"); }},
        {"a leftover directory",
         [](const std::string& path) {
             fs::create_directory(path);
             WriteFile(path + "/inside.txt", "left");
         }},
        {"a link to a file outside", [&](const std::string& path) { fs::create_symlink(outsideFile, path); }},
        {"a link to a directory outside",
         [&](const std::string& path) { fs::create_directory_symlink(outsideDirectory, path); }},
        {"a dangling link", [&](const std::string& path) { fs::create_symlink(dir / "missing", path); }},
    };
    // Counts the cases so that each gets its own names (file1, directory1, own1, ...) and no case
    // sees another's leftovers.
    int n = 0;
    for (const auto& s : standing) {
        SCOPED_TRACE(s.first);
        const std::string file = dir / ("file" + std::to_string(++n));
        s.second(file);
        std::string problem;
        const int fd = FileTools::CreateNewFile(file, problem);
        if (std::string(s.first) == "a leftover directory") {
            // A directory is never taken for a file.
            EXPECT_LT(fd, 0);
            EXPECT_NE(problem.find(file + ": Is a directory"), std::string::npos) << problem;
            EXPECT_TRUE(Exists(file + "/inside.txt"));
        } else {
            ASSERT_GE(fd, 0) << problem;
            EXPECT_EQ(FileTools::WriteAll(fd, "new", 3), 0);
            EXPECT_EQ(FileTools::CloseFile(fd), 0);
            // symlink_status shows the entry itself is now a regular file: a link standing there
            // was replaced, not written through.
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
            EXPECT_EQ(ReadFile(file), "new");
        }

        const std::string directory = dir / ("directory" + std::to_string(n));
        s.second(directory);
        // Succeeds in every case, even over a leftover directory holding a file, and the result is
        // empty.
        ASSERT_TRUE(FileTools::CreateNewDirectory(directory, problem)) << problem;
        EXPECT_TRUE(fs::is_directory(fs::symlink_status(directory)));
        EXPECT_TRUE(fs::is_empty(directory));

        // The engine's own file at its name: kept and emptied when it is one,
        // a link replaced by it, a directory refused.
        const std::string own = dir / ("own" + std::to_string(n));
        s.second(own);
        // A leftover directory is refused with the path in the problem and its content kept; a
        // link is replaced by a regular file.
        const int ownFd = FileTools::OpenOwnFile(own, problem, true);
        if (std::string(s.first) == "a leftover directory") {
            EXPECT_LT(ownFd, 0);
            EXPECT_NE(problem.find(own + ": "), std::string::npos) << problem;
            EXPECT_TRUE(Exists(own + "/inside.txt"));
        } else {
            ASSERT_GE(ownFd, 0) << problem;
            EXPECT_FALSE(FileTools::IsLink(own));
            EXPECT_EQ(FileTools::WriteAll(ownFd, "own", 3), 0);
            EXPECT_EQ(FileTools::CloseFile(ownFd), 0);
            EXPECT_EQ(ReadFile(own), "own");
        }

        // After every case the outside file and directory are unchanged, and the dangling link's
        // target was never created.
        EXPECT_EQ(ReadFile(outsideFile), "outside");
        EXPECT_EQ(ReadFile(outsideDirectory + "/kept.txt"), "kept");
        EXPECT_FALSE(Exists(dir / "missing"));
    }
}

// Every write through an OutputFile is checked: a refused one fails the
// stream with the system's reason, and nothing reaches the file after it.
TEST(FileTools, AnOutputFileTellsAFailedWrite) {
    ScratchDir dir;
    Vorn::OutputFile out;
    ASSERT_TRUE(out.OpenTruncated(dir / "written.txt"));
    // 200000 bytes; the /dev/full case below reports bad() right after such an insertion, before
    // close.
    out << "line " << 1 << '\n' << std::string(200000, 'x');
    EXPECT_TRUE(out.close());
    EXPECT_EQ(ReadFile(dir / "written.txt"), "line 1\n" + std::string(200000, 'x'));

    // /dev/full refuses every write as a full disk does.
    ASSERT_TRUE(out.OpenTruncated("/dev/full"));
    out << std::string(200000, 'x');
    EXPECT_TRUE(out.bad());
    EXPECT_FALSE(out.close());
    EXPECT_EQ(out.Problem(), "/dev/full: No space left on device");

    // What is still buffered fails at the close.
    ASSERT_TRUE(out.OpenTruncated("/dev/full"));
    out << "short";
    // The stream still reports good() after "short"; the refusal appears only at close, which
    // returns false with the reason.
    EXPECT_TRUE(out.good());
    EXPECT_FALSE(out.close());
    EXPECT_EQ(out.Problem(), "/dev/full: No space left on device");

    fs::create_directory(dir / "taken");
    // OpenNew fails on an existing directory, leaves the stream closed, and names the path in the
    // problem.
    EXPECT_FALSE(out.OpenNew(dir / "taken"));
    EXPECT_FALSE(out.is_open());
    EXPECT_EQ(out.Problem(), dir / "taken" + ": Is a directory");
}

TEST(FileTools, ReadTailGivesTheLastAndTheFirstBytes) {
    ScratchDir dir;
    const std::string path = dir / "data";
    // Shorter than the tail (one read), longer (a second read), empty.
    for (const std::string& content : {std::string("BINFILE and a short end"),
                                       "BINFILE" + std::string(10000, 'x') + "END", std::string()}) {
        WriteFile(path, content);
        std::string tail, head;
        std::uint64_t size = 0;
        // ReadTail returns 0 on success, and otherwise an error number, here EINVAL for a
        // directory.
        ASSERT_EQ(FileTools::ReadTail(path, 4096, tail, size, nullptr, &head, 7), 0);
        EXPECT_EQ(size, content.size());
        EXPECT_EQ(tail, content.substr(content.size() - std::min<std::size_t>(4096, content.size())));
        EXPECT_EQ(head, content.substr(0, 7));
    }
    std::string tail, head;
    std::uint64_t size = 0;
    EXPECT_EQ(FileTools::ReadTail(dir.path(), 4096, tail, size, nullptr, &head, 7), EINVAL);  // a folder
}
