#pragma once
// One text asset file (T2G shape files, ".mshp" mesh files) addressed by
// 0-based line numbers. Every reading operation re-opens the file, so the
// object never caches content. Lines read from files with CRLF endings
// compare as if they ended in LF; every rewrite ends each line with LF.
#include <fstream>
#include <string>
#include <vector>

namespace Vorn {

// A range of lines, both ends inclusive. A section that was not found is
// {false, -1, -1}.
struct FileSection {
    bool found = false;
    int firstLine = -1;
    int lastLine = -1;
};

class AssetFile {
public:
    AssetFile();
    // Opens (creating when missing) the file for reading, writing and
    // appending; an empty path opens nothing, and nor does a link at the
    // path: no opening for writing follows one (the file counts as one that
    // cannot be opened).
    explicit AssetFile(const std::string& path);
    ~AssetFile();
    AssetFile(const AssetFile&) = delete;
    AssetFile& operator=(const AssetFile&) = delete;

    // The held stream, for callers that write contents directly.
    std::fstream* GetFilePtr();
    const std::string& GetPath() const { return m_path; }
    const std::string& GetFileName() const { return m_fileName; }

    // Renames the file within its directory; the stream is not touched.
    bool RenameFile(const std::string& newFileName);
    // Copies the file to newPath and switches this object to the copy.
    bool CopyOverFileAs(const std::string& newPath);

    // The line with that index; throws std::runtime_error("File not open")
    // or std::out_of_range("Line number exceeds file length").
    std::string GetLineContent(int lineNumber);
    // Index of the first line at or after startIndex equal to the text, -1
    // when there is none.
    int GetLineNumber(const std::string& lineContent, int startIndex = 0);
    // The section that starts at startLine and ends before the next end
    // marker (or at the end of the file).
    FileSection FindFirstSection(const std::string& startLine,
                                 const std::vector<std::string>& endMarkers, int startIndex = 0);
    // The first pair of consecutive lines A, B at or after startIndex.
    FileSection FindAdjacentLinesSection(const std::string& lineA, const std::string& lineB,
                                         int startIndex = 0);
    // Replaces the section's lines by the lines of text; needs an open stream.
    bool ReplaceSection(FileSection section, const std::string& text);
    // Removes the lines of every valid section (0 <= firstLine <= lastLine);
    // sections that were not found or are inverted remove nothing. The new
    // content is written beside the file under its temporary name of the
    // kind "tmp" (TemporaryName: "<file name>.tmp-<process ID>-<mark>"),
    // created anew (what stands at that name goes first, a link itself),
    // and renamed over the file once complete.
    bool WriteOutWithoutSections(const std::vector<FileSection>& sections);
    // Inserts before lineNumber; -1 appends.
    bool InsertLine(std::string line, int lineNumber);
    bool RemoveLine(int lineNumber);
    bool ReplaceLine(int lineNumber, std::string line);
    bool ClearFile();
    bool OpenFileForAppending();

private:
    bool _reopenForReading();
    bool _readAllLines(std::vector<std::string>& lines, const char* function, int line);
    bool _openReadWriteAppend();
    // Opens the stream on the file with mode, unless a link stands at its
    // name (the stream stays closed then).
    void _openForWriting(std::ios::openmode mode);

    std::string m_path;
    std::string m_fileName;
    std::fstream m_stream;
};

}  // namespace Vorn
