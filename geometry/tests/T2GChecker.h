/*
 * Parses T2G text into a T2GReport in a single pass. CheckT2GText first splits the text on '\n'
 * and rejects any line with bad blanks. It then walks the file block by block: keyword, ID line,
 * and then whichever of the $vP, $eD and $fD sections that block kind carries. For each block it
 * records the line range, node numbers, vertex IDs, and edge and face rows. Errors pile up as
 * "line N: ..." strings; a structural break ends the walk early, while a faulty row does not, and
 * the report's helpers let tests compare blocks before and after an edit.
 */
#pragma once
// A grammar checker for T2G shape files, used by the tests: block keywords
// and order, ID lines, section headers and counts, row shapes and number
// formats, file-global node numbering, and that every node an edge or face
// row names is defined in the same block.
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace VornTest {

// One parsed $eD row: its ID, its owner (parsed only in surface blocks, otherwise left at -1) and
// the node numbers taken from the sixth token on, so at least two of them.
struct T2GEdgeRowInfo {
    int edgeId = -1;
    int owner = -1;  // -1 for "-"
    std::vector<int> nodes;
};

// One parsed $fD row; triangleNodes holds every token from the fifth on, with -1 for a token that
// is not an integer, so its size is a multiple of three.
struct T2GFaceRowInfo {
    int faceId = -1;
    std::vector<int> triangleNodes;
};

// Everything recorded for one block. firstLine and lastLine are zero-based indices into the
// report's lines, so BlockText can cut the block out again. nodeNumbers and nodeVertexIds run in
// parallel, one entry per $vP row that had 5 or 6 tokens.
struct T2GBlockInfo {
    std::string keyword;
    int id = -1;
    int firstLine = -1;  // keyword line
    int lastLine = -1;   // inclusive
    // Set when the ID line is followed by another keyword or by the end of the text; only $f
    // blocks may look like this.
    bool headerOnly = false;
    std::vector<int> nodeNumbers;
    std::vector<int> nodeVertexIds;  // -1 when a row has none
    std::vector<T2GEdgeRowInfo> edgeRows;
    std::vector<T2GFaceRowInfo> faceRows;
};

// Result of one check. blocks holds only the blocks read before the first structural break, while
// lines always holds the whole split text. nodeTotal is set only when the walk reaches the end of
// the text.
struct T2GReport {
    std::vector<std::string> errors;
    std::vector<T2GBlockInfo> blocks;
    std::vector<std::string> lines;
    int nodeTotal = 0;

    bool ok() const { return errors.empty(); }
    // Joins at most the first 20 errors, one per line, for use in test failure messages.
    std::string Text() const {
        std::string all;
        for (std::size_t i = 0; i < errors.size() && i < 20; ++i) {
            all += errors[i] + "\n";
        }
        return all;
    }
    int CountBlocks(const std::string& keyword) const {
        int n = 0;
        for (const auto& b : blocks) {
            n += b.keyword == keyword ? 1 : 0;
        }
        return n;
    }
    std::vector<std::string> Keywords() const {
        std::vector<std::string> k;
        for (const auto& b : blocks) {
            k.push_back(b.keyword);
        }
        return k;
    }
    // The text of a block, keyword line to last line, joined with "\n".
    std::string BlockText(std::size_t index) const {
        std::string text;
        for (int i = blocks.at(index).firstLine; i <= blocks.at(index).lastLine; ++i) {
            text += lines[static_cast<std::size_t>(i)] + "\n";
        }
        return text;
    }
};

namespace t2gdetail {

// Only the eight block keywords count; section headers such as $vP are not keywords, which is how
// the end of a header-only block is recognised.
inline bool IsKeyword(const std::string& s) {
    static const std::set<std::string> k{"$s", "$sh", "$f", "$w", "$sys", "$e", "$vec", "$v"};
    return k.count(s) > 0;
}

// Order rank of a block kind: $s, then $sh, then $f, then $w or $sys, then $e or $vec, and $v
// last. Blocks of equal rank may follow each other, so only a drop in rank is an error.
inline int Rank(const std::string& k) {
    if (k == "$s") return 0;
    if (k == "$sh") return 1;
    if (k == "$f") return 2;
    if (k == "$w" || k == "$sys") return 3;
    if (k == "$e" || k == "$vec") return 4;
    return 5;
}

// Decimal integer with an optional minus and no leading zeros, so "007" and "+1" fail while "-0"
// passes.
inline bool IsInt(const std::string& s) {
    static const std::regex re("-?(0|[1-9][0-9]*)");
    return std::regex_match(s, re);
}

// Same as IsInt without a sign; used for ID lines and count lines.
inline bool IsCount(const std::string& s) {
    static const std::regex re("0|[1-9][0-9]*");
    return std::regex_match(s, re);
}

// Fixed notation with exactly nine decimals, such as "1.000000000"; "1", "1.0" and any exponent
// fail.
inline bool IsFixed9(const std::string& s) {
    static const std::regex re("-?[0-9]+\\.[0-9]{9}");
    return std::regex_match(s, re);
}

// Looser number form accepting "0.5", "2.", ".5", "1e-07" and "2e+06". An exponent needs a
// lowercase e and an explicit sign, so "1e7" fails.
inline bool IsNumber(const std::string& s) {
    static const std::regex re("-?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)(e[-+][0-9]+)?");
    return std::regex_match(s, re);
}

// Splits on single blanks and keeps empty tokens, so "a  b" gives three tokens. Lines with double,
// leading or trailing blanks are rejected before any split, so every token reaching here is
// nonempty.
inline std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> tokens;
    std::string cur;
    for (char c : line) {
        if (c == ' ') {
            tokens.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    tokens.push_back(cur);
    return tokens;
}

}  // namespace t2gdetail

// With `edited` set, node numbers only have to increase (a block rewritten
// after a deletion leaves gaps in the numbering).
inline T2GReport CheckT2GText(const std::string& text, bool edited = false) {
    using namespace t2gdetail;
    T2GReport report;
    // Messages use one-based line numbers; the indices passed in are zero-based.
    auto err = [&report](int line, const std::string& what) {
        report.errors.push_back("line " + std::to_string(line + 1) + ": " + what);
    };
    // An empty text passes here and gives a report with no blocks and no errors.
    if (!text.empty() && text.back() != '\n') {
        report.errors.push_back("file does not end with a newline");
    }
    {
        // A last line without '\n' is still kept, and a trailing '\n' adds no empty line. Any '\r'
        // stays inside the line and is caught by the blank check below.
        std::string cur;
        for (char c : text) {
            if (c == '\n') {
                report.lines.push_back(cur);
                cur.clear();
            } else {
                cur += c;
            }
        }
        if (!cur.empty()) report.lines.push_back(cur);
    }
    const auto& L = report.lines;
    const int n = static_cast<int>(L.size());
    for (int i = 0; i < n; ++i) {
        // Every line must be nonempty, use single blanks only and hold no CR or tab.
        if (L[i].empty() || L[i].front() == ' ' || L[i].back() == ' ' ||
            L[i].find("  ") != std::string::npos || L[i].find('\r') != std::string::npos ||
            L[i].find('\t') != std::string::npos) {
            err(i, "empty line or bad blanks: '" + L[i] + "'");
        }
    }
    // Also taken when the only error is a missing final newline, so such a file is returned
    // without any of its blocks parsed.
    if (!report.errors.empty()) return report;

    // The next node number the file must use. It runs across all blocks, which is what makes node
    // numbering file-global.
    int expectedNode = 0;
    int lastRank = -1;
    // Block IDs and the row IDs of multi-row blocks share one ID space; a repeat anywhere in the
    // file is an error.
    std::set<int> recordIds;
    std::set<std::string> wireKeywords;
    std::set<std::string> edgeKeywords;
    auto addRecordId = [&](int line, int id) {
        if (id <= 0) err(line, "record ID not positive");
        if (!recordIds.insert(id).second) err(line, "record ID used twice: " + std::to_string(id));
    };

    int i = 0;
    while (i < n) {
        T2GBlockInfo block;
        block.firstLine = i;
        block.keyword = L[i];
        // Once a block cannot start with a keyword, block boundaries can no longer be found, so
        // the walk stops.
        if (!IsKeyword(block.keyword)) {
            err(i, "expected a block keyword, got '" + L[i] + "'");
            return report;
        }
        const std::string& k = block.keyword;
        // Surface blocks ($s, $sh, $f) carry integer owners and a $fD section. $v blocks stop
        // after $vP, and all other kinds stop after $eD.
        const bool surface = k == "$s" || k == "$sh" || k == "$f";
        const bool vertex = k == "$v";
        // lastRank is updated even after an error, so one misplaced block gives one error and not
        // one for every block after it. Example: ranks 0, 4, 1, 3 give an error only at 1.
        if (Rank(k) < lastRank) err(i, "block " + k + " out of order");
        lastRank = Rank(k);
        if (k == "$w" || k == "$sys") wireKeywords.insert(k);
        if (k == "$e" || k == "$vec") edgeKeywords.insert(k);
        ++i;
        // i may equal n here, in which case the message names the line after the last.
        if (i >= n || !IsCount(L[i])) {
            err(i, "missing ID line");
            return report;
        }
        block.id = std::stoi(L[i]);
        addRecordId(i, block.id);
        ++i;
        if (i >= n || IsKeyword(L[i])) {
            block.headerOnly = true;
            block.lastLine = i - 1;
            if (k != "$f") err(i - 1, "only face blocks may consist of keyword and ID");
            report.blocks.push_back(block);
            continue;
        }
        // $vP
        if (L[i] != "$vP" || i + 1 >= n || !IsCount(L[i + 1])) {
            err(i, "expected $vP and a count");
            return report;
        }
        const int nodeCount = std::stoi(L[i + 1]);
        i += 2;
        // Node numbers of this block only. Edge and face rows are checked against this set, so
        // naming a node of another block is an error even though that node exists.
        std::set<int> defined;
        // The count line decides how many lines are treated as rows. A count that is too high
        // reaches into the next header, which fails the token check here, and the walk then stops
        // at the $eD check.
        for (int r = 0; r < nodeCount; ++r, ++i) {
            if (i >= n) {
                err(i, "file ends inside $vP rows");
                return report;
            }
            const auto t = Split(L[i]);
            if (t.size() != 5 && t.size() != 6) {
                err(i, "node row needs 5 or 6 tokens");
                // A row of the wrong width is skipped without using up a node number.
                continue;
            }
            const int node = IsInt(t[0]) ? std::stoi(t[0]) : -1;
            // Strict mode wants exactly the next number. Edited mode accepts any number at least
            // that large and continues from it; for example, with 3 expected a row reading 7
            // passes, and 8 is expected next. An unparseable number becomes -1 and fails in both
            // modes.
            if (edited ? node < expectedNode : node != expectedNode) {
                err(i, "node number " + t[0] + " but expected " + std::to_string(expectedNode));
            }
            if (edited && node >= expectedNode) expectedNode = node;
            block.nodeNumbers.push_back(node);
            defined.insert(node);
            // In strict mode counting continues from the expected value, not from the faulty one,
            // so a single wrong number gives a single error.
            ++expectedNode;
            if (surface ? !IsInt(t[1]) : t[1] != "-") err(i, "bad node owner '" + t[1] + "'");
            // Node coordinates must be in nine-decimal fixed form in every block kind, unlike edge
            // positions.
            for (int c = 2; c < 5; ++c) {
                if (!IsFixed9(t[c])) err(i, "coordinate not in fixed nine-decimal notation");
            }
            const int vid = t.size() == 6 && IsInt(t[5]) ? std::stoi(t[5]) : -1;
            if (t.size() == 6 && !IsInt(t[5])) err(i, "bad vertex ID");
            block.nodeVertexIds.push_back(vid);
            // A five-token row has vid -1, so a $v row without its trailing ID also fails here.
            if (vertex && vid != block.id) err(i, "vertex row must carry the block's own ID");
        }
        if (vertex) {
            if (nodeCount != 1) err(block.firstLine, "vertex block needs exactly one node row");
            block.lastLine = i - 1;
            report.blocks.push_back(block);
            continue;
        }
        // $eD
        if (i + 1 >= n || L[i] != "$eD" || !IsCount(L[i + 1])) {
            err(i, "expected $eD and a count");
            return report;
        }
        const int edgeCount = std::stoi(L[i + 1]);
        // $e and $vec blocks describe exactly one edge.
        if ((k == "$e" || k == "$vec") && edgeCount != 1) err(i, "edge block needs one edge row");
        i += 2;
        for (int r = 0; r < edgeCount; ++r, ++i) {
            if (i >= n) {
                err(i, "file ends inside $eD rows");
                return report;
            }
            const auto t = Split(L[i]);
            if (t.size() < 7) {
                err(i, "edge row needs at least 7 tokens");
                continue;
            }
            T2GEdgeRowInfo row;
            if (!IsInt(t[0])) err(i, "bad edge ID");
            row.edgeId = IsInt(t[0]) ? std::stoi(t[0]) : -1;
            if (k == "$e" || k == "$vec") {
                // The one row of an edge block is the block's own edge.
                if (row.edgeId != block.id) err(i, "edge block row must carry the block's ID");
            } else {
                // In every other block kind, each edge row is a record of its own, so its ID
                // enters the shared ID set.
                addRecordId(i, row.edgeId);
            }
            if (surface) {
                if (!IsInt(t[1])) err(i, "edge owner must be a face ID");
                row.owner = IsInt(t[1]) ? std::stoi(t[1]) : -1;
            } else if (t[1] != "-") {
                err(i, "edge owner must be '-'");
            }
            for (int c = 2; c < 5; ++c) {
                // Any IsNumber form is accepted, which covers both nine-decimal rows and rows
                // written in the default format.
                if (!IsFixed9(t[c]) && !IsNumber(t[c])) err(i, "bad edge position");
            }
            // Since the row has at least 7 tokens, it names at least two nodes.
            for (std::size_t c = 5; c < t.size(); ++c) {
                if (!IsInt(t[c])) {
                    err(i, "bad node number in edge row");
                    continue;
                }
                const int node = std::stoi(t[c]);
                if (!defined.count(node)) err(i, "edge row names node " + t[c] + " of another block");
                row.nodes.push_back(node);
            }
            block.edgeRows.push_back(row);
        }
        // Wire and edge blocks end after $eD. Their rows must not descend by ID, and equal IDs are
        // left to the shared duplicate check.
        if (!surface) {
            for (std::size_t r = 1; r < block.edgeRows.size(); ++r) {
                if (block.edgeRows[r - 1].edgeId > block.edgeRows[r].edgeId) {
                    err(block.firstLine, "edge rows not sorted by edge ID");
                }
            }
            block.lastLine = i - 1;
            report.blocks.push_back(block);
            continue;
        }
        // $fD
        if (i + 1 >= n || L[i] != "$fD" || !IsCount(L[i + 1])) {
            err(i, "expected $fD and a count");
            return report;
        }
        const int faceCount = std::stoi(L[i + 1]);
        if (k == "$f" && faceCount != 1) err(i, "face block needs one face row");
        i += 2;
        std::set<int> faceIds;
        for (int r = 0; r < faceCount; ++r, ++i) {
            if (i >= n) {
                err(i, "file ends inside $fD rows");
                return report;
            }
            const auto t = Split(L[i]);
            // Four leading tokens (ID and three position values) followed by whole triangles: 7
            // tokens is one triangle and 10 is two, while 8 or 9 fail.
            if (t.size() < 7 || (t.size() - 4) % 3 != 0) {
                err(i, "face row needs an ID, a position and whole triangles");
                continue;
            }
            T2GFaceRowInfo row;
            row.faceId = IsInt(t[0]) ? std::stoi(t[0]) : -1;
            if (k == "$f") {
                if (row.faceId != block.id) err(i, "face row of a face block must carry its ID");
                // A face block's single row may use any IsNumber position format.
                for (int c = 1; c < 4; ++c) {
                    if (!IsNumber(t[c])) err(i, "bad face position");
                }
            } else {
                addRecordId(i, row.faceId);
                // Solid blocks are only ever written by the tessellator; a
                // shell block may have been rewritten in the default format.
                for (int c = 1; c < 4; ++c) {
                    // $s rows need nine-decimal positions, while $sh rows accept any IsNumber
                    // form.
                    if (k == "$s" ? !IsFixed9(t[c]) : !IsNumber(t[c])) {
                        err(i, "bad face position format");
                    }
                }
            }
            faceIds.insert(row.faceId);
            for (std::size_t c = 4; c < t.size(); ++c) {
                const int node = IsInt(t[c]) ? std::stoi(t[c]) : -1;
                if (!defined.count(node)) err(i, "face row names node " + t[c] + " of another block");
                row.triangleNodes.push_back(node);
            }
            block.faceRows.push_back(row);
        }
        // Owners must be faces of this block; edge rows of one face ascend.
        std::map<int, int> lastEdgeOfFace;
        for (const auto& row : block.edgeRows) {
            // Owners are checked only after all face rows are read, so an edge row may name a face
            // listed later in $fD.
            if (!faceIds.count(row.owner)) err(block.firstLine, "edge row owned by a foreign face");
            auto it = lastEdgeOfFace.find(row.owner);
            // Rows of different faces may interleave; order is checked only among rows that share
            // an owner.
            if (it != lastEdgeOfFace.end() && it->second > row.edgeId) {
                err(block.firstLine, "edge rows of a face not sorted by edge ID");
            }
            lastEdgeOfFace[row.owner] = row.edgeId;
        }
        block.lastLine = i - 1;
        report.blocks.push_back(block);
    }
    // These file-level errors carry no line number.
    if (wireKeywords.size() > 1) report.errors.push_back("both $w and $sys blocks in one file");
    if (edgeKeywords.size() > 1) report.errors.push_back("both $e and $vec blocks in one file");
    // The number after the last node row. In strict mode this equals the count of node rows read;
    // kGood in the tests gives 6.
    report.nodeTotal = expectedNode;
    return report;
}

// Binary mode keeps '\r' bytes, so CRLF files reach the blank check unchanged. If the file cannot
// be opened, the result is an empty string.
inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline T2GReport CheckT2GFile(const std::string& path, bool edited = false) {
    return CheckT2GText(ReadWholeFile(path), edited);
}

}  // namespace VornTest
