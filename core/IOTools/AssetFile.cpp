/*
 * Edits one text file by line through the single std::fstream that AssetFile holds. The lookups
 * re-open the file for reading from its start and close it again afterwards. Most edits read every
 * line into a vector, truncate the file, write the lines back with LF endings, and reopen it for
 * reading, writing and appending. Every open of m_path for writing goes through _openForWriting,
 * which refuses a link at the path. WriteOutWithoutSections instead streams the kept lines into a
 * new temporary file held by a WriterLock and renames it over the original. Callers that write
 * through GetFilePtr share this stream, so any call here may close or reopen it under them.
 */
#include "core/IOTools/AssetFile.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "core/IOTools/FileTools.h"
#include "core/IOTools/OutputFile.h"
#include "core/IOTools/TemporaryName.h"
#include "core/IOTools/WriterLock.h"
#include "core/Log/Log.h"

namespace Vorn {
namespace {

// Read, write and append: reads may seek anywhere, and every write lands at the end of the file.
constexpr std::ios::openmode kReadWriteAppend = std::ios::in | std::ios::out | std::ios::app;
// Empties the file, or creates it, before a full rewrite.
constexpr std::ios::openmode kTruncatingWrite = std::ios::out | std::ios::trunc;

// One line up to '\n', without a trailing '\r' (CRLF files read like LF).
bool readLine(std::istream& in, std::string& line) {
    // getline fails only when it extracts nothing, so a final line without a newline is still
    // returned and an empty file yields no lines.
    if (!std::getline(in, line)) {
        return false;
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return true;
}

std::string fileNameOf(const std::string& path) {
    // Both separators are searched: "dir/a.stl" and "dir\\a.stl" give "a.stl", and a bare name
    // comes back whole.
    const auto pos = path.find_last_of("/\\");
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

bool writeLines(std::ostream& out, const std::vector<std::string>& lines) {
    for (const std::string& l : lines) {
        out << l << '\n';
    }
    out.flush();
    return static_cast<bool>(out);
}

bool sameFile(const std::string& a, const std::string& b) {
    // Identical text needs no filesystem call; otherwise equivalent compares the actual files, so
    // "./a" matches "a", and a path that cannot be resolved gives false.
    if (a == b) {
        return true;
    }
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec) && !ec;
}

}  // namespace

AssetFile::AssetFile() = default;

AssetFile::AssetFile(const std::string& path) : m_path(path) {
    // An empty path leaves the stream closed and the name empty, as the default constructor does.
    if (m_path.empty()) {
        return;
    }
    _openForWriting(kReadWriteAppend);
    if (m_stream.is_open()) {
        // The name is set only on success, so after a failed open GetFileName is empty.
        m_fileName = fileNameOf(m_path);
    } else {
        VORN_LOG_ERROR("AssetFile: Unable to open file: " + m_path +
                           (FileTools::IsLink(m_path) ? " (a link stands at its name; nothing is written through a link)"
                                                      : std::string()),
                       "Vorn::AssetFile::AssetFile");
    }
}

AssetFile::~AssetFile() {
    if (m_stream.is_open()) {
        m_stream.close();
    }
}

std::fstream* AssetFile::GetFilePtr() {
    return &m_stream;
}

void AssetFile::_openForWriting(std::ios::openmode mode) {
    // Never through a link: the stream stays closed, and the caller reports
    // that the file could not be opened.
    if (FileTools::IsLink(m_path)) {
        // open is not called, so is_open stays false, and the failbit makes any later stream
        // operation fail at once.
        m_stream.setstate(std::ios::failbit);
        return;
    }
    m_stream.open(m_path, mode);
}

bool AssetFile::_reopenForReading() {
    if (m_stream.is_open()) {
        m_stream.close();
    }
    // Drops the eof or fail bits left by the last read or by a refused write open.
    m_stream.clear();
    m_stream.open(m_path, std::ios::in);
    return m_stream.is_open();
}

bool AssetFile::_openReadWriteAppend() {
    if (m_stream.is_open()) {
        m_stream.close();
    }
    m_stream.clear();
    _openForWriting(kReadWriteAppend);
    return m_stream.is_open();
}

bool AssetFile::_readAllLines(std::vector<std::string>& lines, const char* function, int line) {
    if (!_reopenForReading()) {
        // The caller passes its own name and line, so the log points at the operation that failed
        // rather than at this helper.
        Log::Error("Unable to open file for reading: " + m_path, function, __FILE__, line);
        return false;
    }
    std::string text;
    // Lines are appended to what the vector already holds; each caller here passes an empty one.
    while (readLine(m_stream, text)) {
        lines.push_back(text);
    }
    m_stream.close();
    return true;
}

bool AssetFile::RenameFile(const std::string& newFileName) {
    // FileTools::RenameFile gives the new full path, or an empty string on failure; on failure the
    // path and name keep their old values.
    const std::string newPath = FileTools::RenameFile(m_path, newFileName, false);
    if (newPath.empty()) {
        return false;
    }
    m_path = newPath;
    m_fileName = newFileName;
    return true;
}

bool AssetFile::CopyOverFileAs(const std::string& newPath) {
    // Closing first means the copy reads what has reached the disk; the stream is reopened on the
    // new path at the end.
    if (m_stream.is_open()) {
        m_stream.close();
    }
    m_stream.clear();
    // Copying a file onto itself would truncate it before it is read, so the same file, matched by
    // text or by identity, skips the copy.
    if (!sameFile(m_path, newPath)) {
        std::ifstream in(m_path, std::ios::in | std::ios::binary);
        if (!in.is_open()) {
            VORN_LOG_ERROR("Unable to open source file for copying: " + m_path,
                           "Vorn::AssetFile::CopyOverFileAs");
            return false;
        }
        std::ofstream out;
        // When a link stands at newPath, out is never opened and the copy fails like any other
        // failed open.
        if (!FileTools::IsLink(newPath)) out.open(newPath, std::ios::out | std::ios::binary | std::ios::trunc);
        if (!out.is_open()) {
            VORN_LOG_ERROR("Unable to open destination file for copying: " + newPath,
                           "Vorn::AssetFile::CopyOverFileAs");
            return false;
        }
        char buffer[65536];
        // A short read ends the loop, but gcount still gives that last chunk. Example: for 100,000
        // bytes, reads of 65,536 and 34,464 bytes are both written.
        while (in) {
            in.read(buffer, sizeof(buffer));
            if (in.gcount() > 0) {
                out.write(buffer, in.gcount());
            }
        }
        out.close();
        // eof and fail are the normal end on the source, so only bad counts there; on the
        // destination any failure counts.
        if (in.bad() || out.fail()) {
            VORN_LOG_ERROR("Failed to copy the file contents to: " + newPath,
                           "Vorn::AssetFile::CopyOverFileAs");
            return false;
        }
    }
    // Copying onto the file's own path keeps it as it is.
    m_path = newPath;
    m_fileName = fileNameOf(newPath);
    // Reopened for reading, writing and appending, as the constructor opens a file.
    if (!_openReadWriteAppend()) {
        VORN_LOG_ERROR("Unable to open the new file after copying: " + newPath,
                       "Vorn::AssetFile::CopyOverFileAs");
        return false;
    }
    return true;
}

std::string AssetFile::GetLineContent(int lineNumber) {
    if (!_reopenForReading()) {
        throw std::runtime_error("File not open");
    }
    m_stream.clear();
    m_stream.seekg(0, std::ios::beg);
    // A negative index never matches and falls straight to out_of_range. Example: a three-line
    // file answers 0..2 and throws for 3.
    if (lineNumber >= 0) {
        std::string line;
        int index = 0;
        while (readLine(m_stream, line)) {
            if (index == lineNumber) {
                return line;
            }
            ++index;
        }
    }
    throw std::out_of_range("Line number exceeds file length");
}

int AssetFile::GetLineNumber(const std::string& lineContent, int startIndex) {
    if (!_reopenForReading()) {
        VORN_LOG_ERROR("Unable to open file for reading: " + m_path, "Vorn::AssetFile::GetLineNumber");
        return -1;
    }
    std::string line;
    int index = 0;
    int result = -1;
    while (readLine(m_stream, line)) {
        // Lines before startIndex are counted but not compared, so the result is an absolute line
        // index.
        if (index >= startIndex && line == lineContent) {
            result = index;
            break;
        }
        ++index;
    }
    m_stream.close();
    return result;
}

FileSection AssetFile::FindFirstSection(const std::string& startLine,
                                        const std::vector<std::string>& endMarkers,
                                        int startIndex) {
    if (!_reopenForReading()) {
        VORN_LOG_ERROR("Unable to open file for reading: " + m_path,
                       "Vorn::AssetFile::FindFirstSection");
        return FileSection{};
    }
    std::string line;
    int index = 0;
    int first = -1;
    while (readLine(m_stream, line)) {
        if (index >= startIndex && line == startLine) {
            first = index;
            break;
        }
        ++index;
    }
    if (first < 0) {
        m_stream.close();
        return FileSection{};
    }
    int last = first;
    // index keeps counting from the top of the file, so first and last are both absolute indexes.
    while (readLine(m_stream, line)) {
        ++index;
        // eof after a successful read means this line had no newline.
        if (m_stream.eof()) {
            // A final line without a newline ends the section and is never
            // taken as a marker.
            last = index;
            break;
        }
        if (std::find(endMarkers.begin(), endMarkers.end(), line) != endMarkers.end()) {
            last = index - 1;
            break;
        }
        last = index;
    }
    m_stream.close();
    return FileSection{true, first, last};
}

FileSection AssetFile::FindAdjacentLinesSection(const std::string& lineA,
                                                const std::string& lineB, int startIndex) {
    if (!_reopenForReading()) {
        VORN_LOG_ERROR("Unable to open file for reading: " + m_path,
                       "Vorn::AssetFile::FindAdjacentLinesSection");
        return FileSection{};
    }
    std::string line;
    std::string next;
    int index = 0;
    while (readLine(m_stream, line)) {
        if (index >= startIndex && line == lineA) {
            // A matching A on the final line has no partner, so the search ends unfound.
            if (!readLine(m_stream, next)) {
                break;
            }
            if (next == lineB) {
                m_stream.close();
                return FileSection{true, index, index + 1};
            }
            // The line after a matching line A is not tested as line A.
            index += 2;
            continue;
        }
        ++index;
    }
    m_stream.close();
    return FileSection{};
}

bool AssetFile::ReplaceSection(FileSection section, const std::string& text) {
    // Unlike the lookups, this reads through the stream that is already open, so it depends on the
    // read-write stream left by the constructor or by a rewrite.
    if (!m_stream.is_open()) {
        throw std::runtime_error("File not open");
    }
    m_stream.clear();
    m_stream.seekg(0, std::ios::beg);
    std::vector<std::string> lines;
    std::string line;
    while (readLine(m_stream, line)) {
        lines.push_back(line);
    }
    m_stream.clear();
    const int count = static_cast<int>(lines.size());
    // A section outside the file, a section that was not found (-1), or an inverted one returns
    // false before anything is written.
    if (section.firstLine < 0 || section.lastLine >= count ||
        section.firstLine > section.lastLine) {
        return false;
    }
    lines.erase(lines.begin() + section.firstLine, lines.begin() + section.lastLine + 1);

    std::vector<std::string> replacement;
    std::size_t start = 0;
    // Split on LF: a trailing newline adds no empty line, so "a\nb\n" and "a\nb" both give two
    // lines, and empty text only deletes the section.
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            replacement.push_back(text.substr(start));
            break;
        }
        replacement.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    lines.insert(lines.begin() + section.firstLine, replacement.begin(), replacement.end());

    m_stream.close();
    m_stream.clear();
    // The file is truncated only after all its lines are in memory, so the rewrite never reads its
    // own partial output.
    _openForWriting(kTruncatingWrite);
    if (!m_stream.is_open()) {
        throw std::runtime_error("Failed to reopen file for writing");
    }
    writeLines(m_stream, lines);
    m_stream.close();
    // Back to reading, writing and appending, as after construction.
    _openReadWriteAppend();
    return true;
}

bool AssetFile::WriteOutWithoutSections(const std::vector<FileSection>& sections) {
    // Only sections with 0 <= firstLine <= lastLine remove lines; sorted by
    // their first line they are walked together with the file.
    std::vector<FileSection> valid;
    for (const FileSection& s : sections) {
        if (s.firstLine >= 0 && s.firstLine <= s.lastLine) {
            valid.push_back(s);
        }
    }
    // stable_sort keeps sections with equal first lines in their given order; the walk below needs
    // only the order of first lines.
    std::stable_sort(valid.begin(), valid.end(), [](const FileSection& a, const FileSection& b) {
        return a.firstLine < b.firstLine;
    });

    if (!_reopenForReading()) {
        VORN_LOG_ERROR("Unable to open file for reading: " + m_path,
                       "Vorn::AssetFile::WriteOutWithoutSections");
        return false;
    }
    // A name of this process's own, created anew: a link planted at it is
    // neither written through nor renamed into place.
    const std::string fileName = fileNameOf(m_path);
    const std::string tmpPath =
        m_path.substr(0, m_path.size() - fileName.size()) + TemporaryName::Own(fileName, TemporaryName::kEdit).Text();
    OutputFile out;
    // When another writer holds a temporary file of that name, it is left alone, and the call
    // fails before anything is created.
    if (WriterLock::IsHeld(tmpPath, false)) {
        VORN_LOG_ERROR("Unable to open temporary file for writing: another process writes " + tmpPath,
                       "Vorn::AssetFile::WriteOutWithoutSections");
        m_stream.close();
        return false;
    }
    if (!out.OpenNew(tmpPath)) {
        VORN_LOG_ERROR("Unable to open temporary file for writing: " + out.Problem(),
                       "Vorn::AssetFile::WriteOutWithoutSections");
        m_stream.close();
        return false;
    }
    // Held while it is written, so that no cleanup takes it meanwhile.
    WriterLock hold;
    std::string unheld;
    if (!hold.Hold(tmpPath, unheld)) {
        VORN_LOG_ERROR("Unable to hold temporary file for writing: " + unheld,
                       "Vorn::AssetFile::WriteOutWithoutSections");
        out.close();
        m_stream.close();
        return false;
    }
    std::size_t current = 0;
    std::string line;
    int index = 0;
    while (readLine(m_stream, line)) {
        while (current < valid.size() && valid[current].lastLine < index) {
            ++current;
        }
        const bool skipped = current < valid.size() && valid[current].firstLine <= index;
        if (!skipped) {
            out << line << '\n';
        }
        ++index;
    }
    // Only bad marks a real read error; eof and fail are the normal end of the loop.
    const bool readFailed = m_stream.bad();
    m_stream.close();
    const bool written = out.close();
    if (readFailed || !written) {
        // The original stays untouched when the new content could not be
        // written completely.
        VORN_LOG_ERROR("Unable to write temporary file: " + (out.Problem().empty() ? tmpPath : out.Problem()),
                       "Vorn::AssetFile::WriteOutWithoutSections");
        // The partial temporary file is removed; the file at m_path was never opened for writing.
        std::remove(tmpPath.c_str());
        return false;
    }
    // rename replaces the original in one step, so the content is never only
    // in the temporary file.
    if (std::rename(tmpPath.c_str(), m_path.c_str()) != 0) {
        VORN_LOG_ERROR("Unable to rename temporary file: " + tmpPath,
                       "Vorn::AssetFile::WriteOutWithoutSections");
        return false;
    }
    return true;
}

bool AssetFile::InsertLine(std::string line, int lineNumber) {
    std::vector<std::string> lines;
    if (!_readAllLines(lines, "Vorn::AssetFile::InsertLine", __LINE__)) {
        return false;
    }
    const int count = static_cast<int>(lines.size());
    // -1 is the only value outside the lines that is accepted (it appends); an index equal to the
    // line count is refused.
    if (lineNumber != -1 && (lineNumber < 0 || lineNumber >= count)) {
        VORN_LOG_ERROR("Invalid line number.", "Vorn::AssetFile::InsertLine");
        return false;
    }
    if (lineNumber == -1) {
        lines.push_back(std::move(line));
    } else {
        lines.insert(lines.begin() + lineNumber, std::move(line));
    }
    // _readAllLines closed the stream at end of file; clearing its bits lets the truncating open
    // start clean.
    m_stream.clear();
    _openForWriting(kTruncatingWrite);
    if (!m_stream.is_open()) {
        VORN_LOG_ERROR("Unable to open file for writing: " + m_path, "Vorn::AssetFile::InsertLine");
        return false;
    }
    writeLines(m_stream, lines);
    m_stream.close();
    _openReadWriteAppend();
    return true;
}

bool AssetFile::RemoveLine(int lineNumber) {
    std::vector<std::string> lines;
    if (!_readAllLines(lines, "Vorn::AssetFile::RemoveLine", __LINE__)) {
        return false;
    }
    // An empty file has no valid index, so every line number is refused.
    if (lineNumber < 0 || lineNumber >= static_cast<int>(lines.size())) {
        VORN_LOG_ERROR("Invalid line number.", "Vorn::AssetFile::RemoveLine");
        return false;
    }
    lines.erase(lines.begin() + lineNumber);
    m_stream.clear();
    _openForWriting(kTruncatingWrite);
    if (!m_stream.is_open()) {
        VORN_LOG_ERROR("Unable to open file for writing: " + m_path, "Vorn::AssetFile::RemoveLine");
        return false;
    }
    writeLines(m_stream, lines);
    return true;
}

bool AssetFile::ReplaceLine(int lineNumber, std::string line) {
    std::vector<std::string> lines;
    if (!_readAllLines(lines, "Vorn::AssetFile::ReplaceLine", __LINE__)) {
        return false;
    }
    if (lineNumber < 0 || lineNumber >= static_cast<int>(lines.size())) {
        VORN_LOG_ERROR("Invalid line number.", "Vorn::AssetFile::ReplaceLine");
        return false;
    }
    lines[static_cast<std::size_t>(lineNumber)] = std::move(line);
    m_stream.clear();
    _openForWriting(kTruncatingWrite);
    if (!m_stream.is_open()) {
        VORN_LOG_ERROR("Unable to open file for writing: " + m_path, "Vorn::AssetFile::ReplaceLine");
        return false;
    }
    writeLines(m_stream, lines);
    return true;
}

bool AssetFile::ClearFile() {
    // An exception from closing or opening is logged and becomes false.
    try {
        if (m_stream.is_open()) {
            m_stream.close();
        }
        m_stream.clear();
        // The truncating open empties the file; the file is then reopened for reading, writing and
        // appending, as after construction.
        _openForWriting(kTruncatingWrite);
        if (m_stream.is_open()) {
            m_stream.close();
            _openReadWriteAppend();
            return true;
        }
        VORN_LOG_ERROR("Unable to open file for clearing: " + m_path, "Vorn::AssetFile::ClearFile");
        return false;
    } catch (const std::exception& e) {
        VORN_LOG_ERROR_EX("Failed clear file.", e, "Vorn::AssetFile::ClearFile");
        return false;
    }
}

bool AssetFile::OpenFileForAppending() {
    // A stream that is already open keeps whatever mode it has.
    if (m_stream.is_open()) {
        return true;
    }
    m_stream.clear();
    // app alone opens the file write-only, with each write going to the end of the file.
    _openForWriting(std::ios::app);
    if (m_stream.is_open()) {
        return true;
    }
    VORN_LOG_ERROR("Unable to open file for writing: " + m_path,
                   "Vorn::AssetFile::OpenFileForAppending");
    return false;
}

}  // namespace Vorn
