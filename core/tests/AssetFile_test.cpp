/*
 * Exercises AssetFile against real files in a scratch directory that each test gets fresh. Each
 * test writes known bytes with Make, opens an AssetFile on them, calls a lookup or an edit, then
 * reads the file back with ReadFile and compares it byte for byte. Failures are checked twice: by
 * the return value or exception, and by the message caught from stdout with StdoutCapture. The
 * state of the object's stream after each call is checked as well. Searches and whole-file
 * rewrites leave it closed, GetLineContent leaves it open, and line edits keep it open. Later
 * calls depend on that state.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/IOTools/AssetFile.h"
#include "core/IOTools/TemporaryName.h"
#include "core/tests/CoreTestSupport.h"

using Vorn::AssetFile;
using Vorn::FileSection;
using VornTest::Exists;
using VornTest::ReadFile;
using VornTest::ScratchDir;
using VornTest::StdoutCapture;
using VornTest::WriteFile;

namespace {

// Fixture giving each test its own ScratchDir, so file names such as "asset.t2g" never collide
// between tests.
class AssetFileTest : public ::testing::Test {
protected:
    // Writes content to a fresh file and returns its path.
    std::string Make(const std::string& content, const std::string& name = "asset.t2g") {
        const std::string path = m_dir / name;
        WriteFile(path, content);
        return path;
    }
    ScratchDir m_dir;
};

// Compares all three fields of a section. A section that was not found is expected to carry -1 for
// both ends.
void ExpectSection(const FileSection& s, bool found, int first, int last) {
    EXPECT_EQ(s.found, found);
    EXPECT_EQ(s.firstLine, first);
    EXPECT_EQ(s.lastLine, last);
}

// Seven newline-terminated lines, l0 to l6, at indices 0 to 6.
const std::string kSevenLines = "l0\nl1\nl2\nl3\nl4\nl5\nl6\n";

}  // namespace

// Constructing with a path creates the file if it is missing and opens it for writing. GetFileName
// gives only the last path component.
TEST_F(AssetFileTest, ConstructorCreatesAndOpens) {
    const std::string path = m_dir / "new.mshp";
    AssetFile file(path);
    EXPECT_TRUE(Exists(path));
    EXPECT_TRUE(file.GetFilePtr()->is_open());
    EXPECT_EQ(file.GetFileName(), "new.mshp");
    *file.GetFilePtr() << "written\n";
    file.GetFilePtr()->flush();
    EXPECT_EQ(ReadFile(path), "written\n");

    // No path or an empty path creates nothing and leaves the stream closed. So does a path under
    // a missing directory, which also logs "Unable to open file".
    AssetFile none;
    EXPECT_FALSE(none.GetFilePtr()->is_open());
    AssetFile empty("");
    EXPECT_FALSE(empty.GetFilePtr()->is_open());

    StdoutCapture capture;
    AssetFile bad(m_dir / "no/such/dir/x.t2g");
    EXPECT_FALSE(bad.GetFilePtr()->is_open());
    EXPECT_NE(capture.Take().find("AssetFile: AssetFile: Unable to open file: "), std::string::npos);
}

TEST_F(AssetFileTest, FindFirstSection) {
    struct Case {
        const char* content;
        const char* start;
        int startIndex;
        bool found;
        int first;
        int last;
    };
    const std::vector<std::string> markers = {"$s", "$f", "$e"};
    const Case cases[] = {
        {"$s\n1\na\n$f\n2\nb\n", "$s", 0, true, 0, 2},       // ends before the marker
        {"$s\n1\na\n$f\n2\nb\n", "$f", 0, true, 3, 5},       // runs to the end
        {"$s\n1\na\n$f\n2\nb", "$f", 0, true, 3, 5},         // last line without newline
        {"$s\n1\n$f", "$s", 0, true, 0, 2},                  // unterminated marker is content
        {"x\n$s\n", "$s", 0, true, 1, 1},                    // start is the last line
        {"x\n$s", "$s", 0, true, 1, 1},
        {"$s\n1\n$s\n2\n", "$s", 1, true, 2, 3},             // search starts at index 1
        {"$s\n1\n", "$e", 0, false, -1, -1},
        {"", "$s", 0, false, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.content) + " / " + c.start);
        AssetFile file(Make(c.content));
        ExpectSection(file.FindFirstSection(c.start, markers, c.startIndex), c.found, c.first,
                      c.last);
        // Each search opens the file for reading and closes it again, leaving the stream closed.
        EXPECT_FALSE(file.GetFilePtr()->is_open());
    }
}

TEST_F(AssetFileTest, FindAdjacentLinesSection) {
    struct Case {
        const char* content;
        int startIndex;
        bool found;
        int first;
    };
    const Case cases[] = {
        {"A\nC\nB\n", 0, false, -1}, {"A\nB\n", 0, true, 0},   {"A\nA\nB\n", 0, false, -1},
        {"x\nA\nB\n", 0, true, 1},   {"A\nB\nA\nB\n", 1, true, 2}, {"A", 0, false, -1},
        {"A\nB", 0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        AssetFile file(Make(c.content));
        // When found, the section's last line is always the line after its first.
        ExpectSection(file.FindAdjacentLinesSection("A", "B", c.startIndex), c.found, c.first,
                      c.found ? c.first + 1 : -1);
    }
}

TEST_F(AssetFileTest, LineLookups) {
    AssetFile file(Make("a\nb\na\nlast"));
    EXPECT_EQ(file.GetLineNumber("a", 0), 0);
    EXPECT_EQ(file.GetLineNumber("a", 1), 2);
    EXPECT_EQ(file.GetLineNumber("last", 0), 3);
    EXPECT_EQ(file.GetLineNumber("zzz", 0), -1);
    EXPECT_EQ(file.GetLineContent(0), "a");
    EXPECT_EQ(file.GetLineContent(3), "last");
    // GetLineContent leaves the stream open, unlike the searches.
    EXPECT_TRUE(file.GetFilePtr()->is_open());
    // An index past the last line (4 of 0..3) or below 0 throws out_of_range.
    EXPECT_THROW(file.GetLineContent(4), std::out_of_range);
    EXPECT_THROW(file.GetLineContent(-1), std::out_of_range);

    // With no path, GetLineContent throws runtime_error. The lookups do not throw: they log, then
    // give -1 or a not-found section.
    AssetFile missing;  // no path: nothing can be opened
    EXPECT_THROW(missing.GetLineContent(0), std::runtime_error);
    StdoutCapture capture;
    EXPECT_EQ(missing.GetLineNumber("a", 0), -1);
    ExpectSection(missing.FindFirstSection("a", {}, 0), false, -1, -1);
    ExpectSection(missing.FindAdjacentLinesSection("a", "b", 0), false, -1, -1);
    EXPECT_NE(capture.Take().find("GetLineNumber: Unable to open file for reading: "),
              std::string::npos);
}

TEST_F(AssetFileTest, ReplaceSection) {
    const std::string path = Make(kSevenLines);
    AssetFile file(path);
    EXPECT_TRUE(file.ReplaceSection({true, 2, 4}, "X\nY\n"));
    EXPECT_EQ(ReadFile(path), "l0\nl1\nX\nY\nl5\nl6\n");
    EXPECT_TRUE(file.GetFilePtr()->is_open());

    // Refused ranges leave the file as it is.
    const FileSection refused[] = {{true, 0, 6}, {true, 3, 2}, {true, -1, 1}};
    for (const FileSection& s : refused) {
        EXPECT_FALSE(file.ReplaceSection(s, "Z\n")) << s.firstLine << ".." << s.lastLine;
    }
    EXPECT_EQ(ReadFile(path), "l0\nl1\nX\nY\nl5\nl6\n");

    // An empty text removes the lines; a text without final newline still
    // gives whole lines.
    EXPECT_TRUE(file.ReplaceSection({true, 0, 1}, ""));
    EXPECT_TRUE(file.ReplaceSection({true, 3, 3}, "p\nq"));
    EXPECT_EQ(ReadFile(path), "X\nY\nl5\np\nq\n");

    // A closed stream cannot be edited.
    file.GetLineNumber("X", 0);
    EXPECT_THROW(file.ReplaceSection({true, 0, 0}, "a"), std::runtime_error);
    // The usual sequence: find, read a line (stream open for reading), replace.
    const FileSection s = file.FindAdjacentLinesSection("Y", "l5", 0);
    EXPECT_EQ(file.GetLineContent(s.firstLine), "Y");
    EXPECT_TRUE(file.ReplaceSection(s, "joined\n"));
    EXPECT_EQ(ReadFile(path), "X\njoined\np\nq\n");
}

// Every found section's lines are dropped, whatever the order of the list. Not-found entries and
// inverted ranges such as {3, 1} are skipped while the others still apply. Overlaps drop their
// union: 1..4, 2..3 and 4..5 leave l0 and l6. A range past the end drops up to the last line.
TEST_F(AssetFileTest, WriteOutWithoutSections) {
    struct Case {
        const char* name;
        std::vector<FileSection> sections;
        const char* expected;
    };
    const Case cases[] = {
        {"sorted", {{true, 1, 2}, {true, 4, 5}}, "l0\nl3\nl6\n"},
        {"out of order", {{true, 4, 5}, {true, 1, 2}}, "l0\nl3\nl6\n"},
        {"only not found", {{false, -1, -1}}, "l0\nl1\nl2\nl3\nl4\nl5\nl6\n"},
        {"not found first", {{false, -1, -1}, {true, 1, 2}, {true, 6, 6}}, "l0\nl3\nl4\nl5\n"},
        {"inverted among valid", {{true, 0, 0}, {true, 3, 1}, {true, 5, 6}}, "l1\nl2\nl3\nl4\n"},
        {"overlapping", {{true, 1, 4}, {true, 2, 3}, {true, 4, 5}}, "l0\nl6\n"},
        {"past the end", {{true, 5, 20}}, "l0\nl1\nl2\nl3\nl4\n"},
        {"none", {}, "l0\nl1\nl2\nl3\nl4\nl5\nl6\n"},
    };
    // The file's temporary name beside it (TemporaryName, kind "tmp").
    auto temporaryOf = [](const std::string& path) {
        // The file is rewritten through a temporary file in the same directory, named by
        // TemporaryName::Own from the file's name and kind "tmp".
        const std::filesystem::path at(path);
        return (at.parent_path() / Vorn::TemporaryName::Own(at.filename().string(), "tmp").Text()).string();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Make(kSevenLines);
        AssetFile file(path);
        EXPECT_TRUE(file.WriteOutWithoutSections(c.sections));
        EXPECT_EQ(ReadFile(path), c.expected);
        // After a successful rewrite the temporary file is gone and the stream is closed.
        EXPECT_FALSE(Exists(temporaryOf(path)));
        EXPECT_FALSE(file.GetFilePtr()->is_open());
    }
    // A link planted at the temporary name, to a file outside, and a file
    // left there: neither is written through, and the file stays a file.
    const std::string outside = Make("outside\n", "outside.txt");
    // A symlink or a stale file already at the temporary name must not be written through. Either
    // way the result lands in a regular file at the path, the temporary name is cleared, and the
    // link's target keeps its bytes.
    for (const bool link : {true, false}) {
        SCOPED_TRACE(link ? "link" : "leftover");
        const std::string path = Make(kSevenLines);
        if (link) {
            std::filesystem::create_symlink(outside, temporaryOf(path));
        } else {
            WriteFile(temporaryOf(path), "left\n");
        }
        AssetFile file(path);
        EXPECT_TRUE(file.WriteOutWithoutSections({{true, 1, 5}}));
        EXPECT_EQ(ReadFile(path), "l0\nl6\n");
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(path)));
        EXPECT_FALSE(Exists(temporaryOf(path)));
        EXPECT_EQ(ReadFile(outside), "outside\n");
    }
    // A file name of 255 bytes: its temporary name is cut to fit, keeping
    // the name's end.
    std::string wide;
    // 83 three-byte sequences give a 249-byte stem. With ".t2g" the name is 253 bytes, beside the
    // 255-byte name of 251 'n's plus ".t2g".
    for (int i = 0; i < 83; ++i) wide += "\xe5\x8d\x97";  // a CJK character, 3 bytes
    for (const std::string& name : {std::string(251, 'n') + ".t2g", wide + ".t2g"}) {
        const std::string path = Make(kSevenLines, name);
        // Even for these long names, the temporary name built from them stays within 255 bytes.
        EXPECT_LE(std::filesystem::path(temporaryOf(path)).filename().string().size(), 255u);
        AssetFile file(path);
        EXPECT_TRUE(file.WriteOutWithoutSections({{true, 1, 5}}));
        EXPECT_EQ(ReadFile(path), "l0\nl6\n");
        EXPECT_FALSE(Exists(temporaryOf(path)));
    }
    // The temporary file cannot be created: the original stays untouched.
    const std::string blocked = Make(kSevenLines, "blocked.t2g");
    // A directory at the temporary name makes it impossible to create. The rewrite returns false
    // and logs the temporary path, and both the original and the directory stay as they were.
    std::filesystem::create_directory(temporaryOf(blocked));
    AssetFile blockedFile(blocked);
    {
        StdoutCapture capture;
        EXPECT_FALSE(blockedFile.WriteOutWithoutSections({{true, 0, 3}}));
        EXPECT_NE(capture.Take().find("Unable to open temporary file for writing: " + temporaryOf(blocked)),
                  std::string::npos);
    }
    EXPECT_EQ(ReadFile(blocked), kSevenLines);
    EXPECT_TRUE(std::filesystem::is_directory(temporaryOf(blocked)));

    AssetFile missing(m_dir / "gone.t2g");
    // The file is removed after construction, so the rewrite fails at reading the source and logs
    // that.
    std::remove((m_dir / "gone.t2g").c_str());  // deleted behind the object's back
    StdoutCapture capture;
    EXPECT_FALSE(missing.WriteOutWithoutSections({{true, 0, 0}}));
    EXPECT_NE(capture.Take().find("WriteOutWithoutSections: Unable to open file for reading"),
              std::string::npos);
}

// An empty file has no lines, so there is no index 0 to insert before. -1 appends instead.
TEST_F(AssetFileTest, LineEditing) {
    const std::string path = Make("");
    AssetFile file(path);
    {
        StdoutCapture capture;
        EXPECT_FALSE(file.InsertLine("x", 0));  // nothing to insert before
        EXPECT_NE(capture.Take().find("InsertLine: Invalid line number."), std::string::npos);
    }
    EXPECT_TRUE(file.InsertLine("first", -1));
    EXPECT_EQ(ReadFile(path), "first\n");
    // Inserting at 0 puts "zero" before "first", and -1 then appends "last". ReplaceLine(1) and
    // RemoveLine(0) then leave "middle" and "last".
    EXPECT_TRUE(file.InsertLine("zero", 0));
    EXPECT_TRUE(file.InsertLine("last", -1));
    EXPECT_EQ(ReadFile(path), "zero\nfirst\nlast\n");
    EXPECT_TRUE(file.GetFilePtr()->is_open());

    EXPECT_TRUE(file.ReplaceLine(1, "middle"));
    EXPECT_TRUE(file.RemoveLine(0));
    EXPECT_EQ(ReadFile(path), "middle\nlast\n");

    StdoutCapture capture;
    // With two lines, the valid indices are 0 and 1. Each of these calls is refused, logs "Invalid
    // line number." and leaves the file unchanged.
    EXPECT_FALSE(file.InsertLine("x", 2));  // equal to the count: use -1
    EXPECT_FALSE(file.InsertLine("x", -2));
    EXPECT_FALSE(file.RemoveLine(2));
    EXPECT_FALSE(file.RemoveLine(-1));
    EXPECT_FALSE(file.ReplaceLine(2, "x"));
    const std::string log = capture.Take();
    EXPECT_NE(log.find("RemoveLine: Invalid line number."), std::string::npos);
    EXPECT_NE(log.find("ReplaceLine: Invalid line number."), std::string::npos);
    EXPECT_EQ(ReadFile(path), "middle\nlast\n");
}

// ClearFile truncates the file to nothing. OpenFileForAppending opens the stream so that writes go
// after the existing lines.
TEST_F(AssetFileTest, ClearAndAppend) {
    const std::string path = Make("old\ncontent\n");
    AssetFile file(path);
    EXPECT_TRUE(file.ClearFile());
    EXPECT_EQ(ReadFile(path), "");
    EXPECT_TRUE(file.OpenFileForAppending());
    *file.GetFilePtr() << "$n\n1\n";
    file.GetFilePtr()->flush();
    EXPECT_EQ(ReadFile(path), "$n\n1\n");

    // Even after a search has closed the stream, reopening it for appending adds "2" after "$n"
    // and "1".
    file.GetLineNumber("$n", 0);  // leaves the stream closed
    EXPECT_TRUE(file.OpenFileForAppending());
    *file.GetFilePtr() << "2\n";
    file.GetFilePtr()->flush();
    EXPECT_EQ(ReadFile(path), "$n\n1\n2\n");

    // Under a missing directory both calls return false, each with its own message.
    AssetFile unreachable(m_dir / "missing/dir/a.mshp");
    StdoutCapture capture;
    EXPECT_FALSE(unreachable.ClearFile());
    EXPECT_FALSE(unreachable.OpenFileForAppending());
    const std::string log = capture.Take();
    EXPECT_NE(log.find("ClearFile: Unable to open file for clearing: "), std::string::npos);
    EXPECT_NE(log.find("OpenFileForAppending: Unable to open file for writing: "),
              std::string::npos);
}

// No write goes through a link at the file's name: every edit fails as one
// whose file cannot be opened, and what the link leads to keeps its bytes.
TEST_F(AssetFileTest, NothingIsWrittenThroughALink) {
    const std::string target = Make("the user's\nlines\n", "target.txt");
    const std::string link = m_dir / "linked.mshp";
    std::filesystem::create_symlink(target, link);
    StdoutCapture capture;
    AssetFile file(link);
    EXPECT_FALSE(file.GetFilePtr()->is_open());
    EXPECT_FALSE(file.ClearFile());
    EXPECT_FALSE(file.OpenFileForAppending());
    EXPECT_FALSE(file.InsertLine("x", -1));
    EXPECT_FALSE(file.ReplaceLine(0, "x"));
    EXPECT_FALSE(file.RemoveLine(0));
    EXPECT_NE(capture.Take().find("a link stands at its name"), std::string::npos);
    EXPECT_EQ(ReadFile(target), "the user's\nlines\n");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
}

// CopyOverFileAs writes the contents to the new path and retargets the object there with its
// stream open. The next InsertLine therefore changes only the copy.
TEST_F(AssetFileTest, CopyOverFileAs) {
    const std::string path = Make("a\nb\n");
    AssetFile file(path);
    const std::string copyPath = m_dir / "copy.t2g";
    EXPECT_TRUE(file.CopyOverFileAs(copyPath));
    EXPECT_EQ(file.GetPath(), copyPath);
    EXPECT_TRUE(file.GetFilePtr()->is_open());
    EXPECT_TRUE(file.InsertLine("c", -1));
    EXPECT_EQ(ReadFile(copyPath), "a\nb\nc\n");
    EXPECT_EQ(ReadFile(path), "a\nb\n");  // the original stays as it was

    // Onto its own path: nothing is lost.
    EXPECT_TRUE(file.CopyOverFileAs(copyPath));
    EXPECT_EQ(ReadFile(copyPath), "a\nb\nc\n");
    EXPECT_TRUE(file.CopyOverFileAs(m_dir.path() + "/./copy.t2g"));
    EXPECT_EQ(ReadFile(copyPath), "a\nb\nc\n");

    // An empty file copies too.
    AssetFile empty(Make("", "empty.t2g"));
    EXPECT_TRUE(empty.CopyOverFileAs(m_dir / "empty2.t2g"));
    EXPECT_TRUE(Exists(m_dir / "empty2.t2g"));

    StdoutCapture capture;
    EXPECT_FALSE(file.CopyOverFileAs(m_dir / "missing/dir/x.t2g"));
    EXPECT_NE(capture.Take().find("CopyOverFileAs: Unable to open destination file for copying: "),
              std::string::npos);
}

// RenameFile takes a bare name in the same directory. When that name is taken it returns false,
// leaving both files and GetPath unchanged.
TEST_F(AssetFileTest, RenameFile) {
    const std::string path = Make("a\n");
    Make("other\n", "taken.t2g");
    AssetFile file(path);
    {
        StdoutCapture capture;
        EXPECT_FALSE(file.RenameFile("taken.t2g"));
    }
    EXPECT_EQ(file.GetPath(), path);
    EXPECT_EQ(ReadFile(m_dir / "taken.t2g"), "other\n");
    EXPECT_EQ(ReadFile(path), "a\n");

    // After a rename, GetPath and GetFileName follow the new name, the old path is gone, and the
    // lines read as before.
    EXPECT_TRUE(file.RenameFile("renamed.t2g"));
    EXPECT_EQ(file.GetPath(), m_dir / "renamed.t2g");
    EXPECT_EQ(file.GetFileName(), "renamed.t2g");
    EXPECT_FALSE(Exists(path));
    EXPECT_EQ(file.GetLineContent(0), "a");
}

TEST_F(AssetFileTest, CrlfLinesCompareAsLf) {
    const std::string path = Make("$s\r\n1\r\na b\r\n$f\r\n2\r\nlast");
    AssetFile file(path);
    ExpectSection(file.FindAdjacentLinesSection("$s", "1", 0), true, 0, 1);
    ExpectSection(file.FindFirstSection("$s", {"$f"}, 0), true, 0, 2);
    ExpectSection(file.FindFirstSection("$f", {"$s"}, 0), true, 3, 5);
    EXPECT_EQ(file.GetLineNumber("$f", 0), 3);
    EXPECT_EQ(file.GetLineContent(2), "a b");
    EXPECT_EQ(file.GetLineContent(5), "last");
    EXPECT_TRUE(file.WriteOutWithoutSections({{true, 3, 4}}));
    EXPECT_EQ(ReadFile(path), "$s\n1\na b\nlast\n");
}
