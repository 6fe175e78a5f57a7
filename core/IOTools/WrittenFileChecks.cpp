#include "core/IOTools/WrittenFileChecks.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "core/IOTools/FileTools.h"
#include "core/Process/Interruption.h"

namespace Vorn {

namespace {

// The file's size, its first head and its last tail bytes (fewer when it is
// smaller); an empty text when all were read, otherwise why not.
std::string ReadEnds(const std::string& path, std::size_t head, std::size_t tail, std::uint64_t& size,
                     std::string& first, std::string& last) {
    std::error_code ec;
    size = std::filesystem::file_size(path, ec);
    if (ec) return "it cannot be read: " + ec.message();
    if (size == 0) return "it is empty";
    std::string problem;
    const std::size_t headSize = static_cast<std::size_t>(std::min<std::uint64_t>(size, head));
    const std::size_t tailSize = static_cast<std::size_t>(std::min<std::uint64_t>(size, tail));
    if (!FileTools::ReadAt(path, 0, headSize, first, problem) ||
        !FileTools::ReadAt(path, size - tailSize, tailSize, last, problem)) {
        return "it cannot be read: " + FileTools::ProblemWithoutPath(problem, path);
    }
    return std::string();
}

// The last line of the text that holds more than blanks, without its line
// end and trailing blanks.
std::string LastLine(const std::string& text) {
    const std::size_t end = text.find_last_not_of(" \t\r\n");
    if (end == std::string::npos) return std::string();
    const std::size_t start = text.find_last_of('\n', end);
    return text.substr(start == std::string::npos ? 0 : start + 1, end + 1 - (start == std::string::npos ? 0 : start + 1));
}

bool StartsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

std::uint32_t LittleEndian32(const std::string& bytes) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[3])) << 24;
}

const char* const kIncomplete = "it is incomplete (the writer reported no error)";

// The words of a line, parted by blanks.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// Whether the words from first on are count numbers, and no more.
bool Numbers(const std::vector<std::string>& words, std::size_t first, std::size_t count) {
    if (words.size() != first + count) return false;
    for (std::size_t i = first; i < words.size(); ++i) {
        char* end = nullptr;
        std::strtod(words[i].c_str(), &end);
        if (end == words[i].c_str() || *end != '\0') return false;
    }
    return true;
}

// An ASCII STL file line by line: solids of facets, each its normal, an
// outer loop of three vertices, and nothing else. A chunk missing anywhere
// breaks a line or the facet count. Empty when it holds expected facets.
// A large file takes seconds: the interruption check is asked as it goes.
std::string AsciiStlProblem(const std::string& path, std::int64_t expected) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "it cannot be read";
    InterruptionPoll poll;
    // What the next line must be: 0 solid, 1 facet or endsolid, 2 outer
    // loop, 3..5 a vertex, 6 endloop, 7 endfacet.
    int next = 0;
    std::int64_t facets = 0;
    std::uint64_t lineNumber = 0;
    for (std::string line; std::getline(in, line);) {
        poll.Pass();
        ++lineNumber;
        const std::vector<std::string> words = Words(line);
        bool fits = false;
        switch (next) {
            case 0: fits = !words.empty() && words[0] == "solid"; next = 1; break;
            case 1:
                if (!words.empty() && words[0] == "endsolid") {
                    fits = true;
                    next = 0;
                } else {
                    fits = words.size() >= 2 && words[0] == "facet" && words[1] == "normal" && Numbers(words, 2, 3);
                    next = 2;
                }
                break;
            case 2: fits = words.size() == 2 && words[0] == "outer" && words[1] == "loop"; next = 3; break;
            case 3:
            case 4:
            case 5: fits = !words.empty() && words[0] == "vertex" && Numbers(words, 1, 3); ++next; break;
            case 6: fits = words.size() == 1 && words[0] == "endloop"; next = 7; break;
            case 7:
                fits = words.size() == 1 && words[0] == "endfacet";
                next = 1;
                ++facets;
                break;
        }
        if (!fits) return "line " + std::to_string(lineNumber) + " breaks its facets";
    }
    if (in.bad()) return "it cannot be read";
    if (next != 0) return kIncomplete;
    if (facets != expected) {
        return "it holds " + std::to_string(facets) + " triangles instead of " + std::to_string(expected);
    }
    return std::string();
}

}  // namespace

std::string StepFileProblem(const std::string& path) {
    std::uint64_t size = 0;
    std::string head, tail;
    const std::string problem = ReadEnds(path, 16, 256, size, head, tail);
    if (!problem.empty()) return problem;
    if (!StartsWith(head, "ISO-10303-21;")) return "it is no STEP file (no ISO-10303-21 header)";
    if (LastLine(tail) != "END-ISO-10303-21;") return kIncomplete;
    return std::string();
}

std::string StlFileProblem(const std::string& path, bool binary, std::int64_t expectedTriangles) {
    std::uint64_t size = 0;
    std::string head, tail;
    const std::string problem = ReadEnds(path, 84, 256, size, head, tail);
    if (!problem.empty()) return problem;
    if (!binary) {
        if (!StartsWith(head, "solid")) return "it is no ASCII STL file (no \"solid\" at its start)";
        if (tail.back() != '\n' || !StartsWith(LastLine(tail), "endsolid")) return kIncomplete;
        return expectedTriangles >= 0 ? AsciiStlProblem(path, expectedTriangles) : std::string();
    }
    // Solid after solid: an 80-byte header, the triangle count, the
    // triangles; the last one ends where the file ends.
    std::uint64_t at = 0;
    std::uint64_t triangles = 0;
    std::string count;
    std::string read;
    while (at < size) {
        if (size - at < 84) return kIncomplete;
        if (!FileTools::ReadAt(path, at + 80, 4, count, read)) return "it cannot be read: " + read;
        const std::uint32_t n = LittleEndian32(count);
        triangles += n;
        at += 84 + 50 * static_cast<std::uint64_t>(n);
    }
    if (at != size) return kIncomplete;
    if (expectedTriangles >= 0 && triangles != static_cast<std::uint64_t>(expectedTriangles)) {
        return "it holds " + std::to_string(triangles) + " triangles instead of " +
               std::to_string(expectedTriangles);
    }
    return std::string();
}

std::string MshFileProblem(const std::string& path, bool holdsElements) {
    static const char* const kAfterElements[] = {"Elements",         "Periodic",    "GhostElements",
                                                 "Parametrizations", "NodeData",    "ElementData",
                                                 "ElementNodeData",  "InterpolationScheme"};
    static const char* const kWithoutElements[] = {"Nodes", "Entities", "PartitionedEntities", "PhysicalNames",
                                                   "MeshFormat"};
    std::uint64_t size = 0;
    std::string head, tail;
    const std::string problem = ReadEnds(path, 12, 64, size, head, tail);
    if (!problem.empty()) return problem;
    if (tail.back() != '\n') return kIncomplete;
    if (StartsWith(head, "$NOD\n")) {
        // Version 1: nodes, then elements.
        const std::string last = LastLine(tail);
        return last == "$ENDELM" || (!holdsElements && last == "$ENDNOD") ? std::string() : kIncomplete;
    }
    if (head != "$MeshFormat\n") return "it is no MSH file (no $MeshFormat at its start)";
    // The end line of the last section, whole: the line before it ended.
    const std::size_t start = tail.rfind("\n$End", tail.size() - 2);
    if (start == std::string::npos) return kIncomplete;
    const std::string section = tail.substr(start + 5, tail.size() - start - 6);
    for (const char* last : kAfterElements) {
        if (section == last) return std::string();
    }
    if (!holdsElements) {
        for (const char* last : kWithoutElements) {
            if (section == last) return std::string();
        }
    }
    return kIncomplete;
}

}  // namespace Vorn
