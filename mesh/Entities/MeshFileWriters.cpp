/*
 * Writes the current gmsh model to Abaqus INP, STL (ASCII or binary) or MED files, and removes
 * chosen nodes from an ASCII MSH 4.1 file in place. The INP and MED writers share one path.
 * ReadCurrentModel gathers all nodes and groups the elements by gmsh type. Every type present is
 * checked against the ExportTypes table before the output is opened, so an unsupported shape
 * throws and writes nothing. Blocks are then written in table order, with NodeAt reordering each
 * element's nodes. The STL writer reads only surface elements and splits quadrangles into
 * triangles, and MshText backs the MSH rewrite, which scans the file twice before writing it once.
 */
#include "mesh/Entities/MeshFileWriters.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/Log/Log.h"
#include "core/Process/Interruption.h"
#include "mesh/GmshApi.h"

#include "mesh/MedLibrary.h"

namespace Vorn {

namespace {

// How one gmsh element type is written. An order lists, for each node
// position of the target format, the position of that node in gmsh's order;
// an empty order keeps gmsh's order.
//
// gmsh numbers the nodes of its second-order elements corners first, then
// one node per edge in its own edge order (hexahedron: 0-1, 0-3, 0-4, 1-2,
// 1-5, 2-3, 2-6, 3-7, 4-5, 4-7, 5-6, 6-7; prism: 0-1, 0-2, 0-3, 1-2, 1-4,
// 2-5, 3-4, 3-5, 4-5; tetrahedron: 0-1, 1-2, 2-0, 0-3, 2-3, 1-3; pyramid:
// 0-1, 0-3, 0-4, 1-2, 1-4, 2-3, 2-4, 3-4), then face and volume nodes.
//
// Abaqus keeps gmsh's corner order and lists edges as bottom face, top face,
// then the edges between them; a line's middle node stands between its ends;
// C3D27 puts the centroid first, then the faces 1-2-3-4, 5-6-7-8, 1-2-6-5,
// 2-3-7-6, 3-4-8-7, 4-1-5-8; C3D15V adds the faces 1-2-5-4, 2-3-6-5,
// 3-1-4-6.
//
// MED orients its volumes the other way round (the first face's normal
// points out of the element), so its corners run backwards along the first
// face; its edges then follow the same bottom, top, between pattern, and
// its face nodes follow the bottom edges (1-2-6-5, 2-3-7-6, ... for the
// hexahedron; 1-2-5-4, 2-3-6-5, 3-1-4-6 for the prism).
struct ExportType {
    // The gmsh element type number; FindExportType matches rows on it.
    int shape;
    // Written as the ELSET name of the type's INP block and used in error messages.
    const char* name;
    const char* abaqusType;  // nullptr: Abaqus has no such element
    // When not empty, its size must equal the gmsh node count of the type, which CheckOrderFits
    // enforces before writing.
    std::vector<int> abaqusOrder;
    med_geometry_type medType;  // MED_NONE: MED has no such element
    std::vector<int> medOrder;
};

// Built once, on first call, as a function-local static. The row order is the order in which both
// INP and MED writers emit their element blocks. Example: for the three-node line, gmsh lists the
// two ends and then the middle node, so the Abaqus order {0, 2, 1} writes end, middle, end.
const std::vector<ExportType>& ExportTypes()
{
    static const std::vector<ExportType> types{
        {15, "POINT_1NODE", nullptr, {}, MED_POINT1, {}},
        {1, "LINE_2NODE", "T3D2", {}, MED_SEG2, {}},
        {8, "LINE_3NODE_SECOND_ORDER", "T3D3", {0, 2, 1}, MED_SEG3, {}},
        {2, "TRIANGLE_3NODE", "CPS3", {}, MED_TRIA3, {}},
        {9, "TRIANGLE_6NODE_SECOND_ORDER", "CPS6", {}, MED_TRIA6, {}},
        {3, "QUADRANGLE_4NODE", "CPS4", {}, MED_QUAD4, {}},
        {16, "QUADRANGLE_8NODE_SECOND_ORDER", "CPS8", {}, MED_QUAD8, {}},
        // Abaqus has no nine-node plane element; the membrane is its
        // nine-node quadrilateral.
        {10, "QUADRANGLE_9NODE_SECOND_ORDER", "M3D9", {}, MED_QUAD9, {}},
        {4, "TETRAHEDRON_4NODE", "C3D4", {}, MED_TETRA4, {0, 2, 1, 3}},
        {11, "TETRAHEDRON_10NODE_SECOND_ORDER", "C3D10", {0, 1, 2, 3, 4, 5, 6, 7, 9, 8}, MED_TETRA10,
         {0, 2, 1, 3, 6, 5, 4, 7, 8, 9}},
        {5, "HEXAHEDRON_8NODE", "C3D8", {}, MED_HEXA8, {0, 3, 2, 1, 4, 7, 6, 5}},
        {17, "HEXAHEDRON_20NODE_SECOND_ORDER", "C3D20",
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 13, 9, 16, 18, 19, 17, 10, 12, 14, 15}, MED_HEXA20,
         {0, 3, 2, 1, 4, 7, 6, 5, 9, 13, 11, 8, 17, 19, 18, 16, 10, 15, 14, 12}},
        {12, "HEXAHEDRON_27NODE_SECOND_ORDER", "C3D27",
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 13, 9, 16, 18, 19, 17, 10, 12, 14, 15, 26, 20, 25, 21, 23, 24, 22},
         MED_HEXA27,
         {0, 3, 2, 1, 4, 7, 6, 5, 9, 13, 11, 8, 17, 19, 18, 16, 10, 15, 14, 12, 20, 22, 24, 23, 21, 25, 26}},
        {6, "PRISM_6NODE", "C3D6", {}, MED_PENTA6, {0, 2, 1, 3, 5, 4}},
        {18, "PRISM_15NODE_SECOND_ORDER", "C3D15", {0, 1, 2, 3, 4, 5, 6, 9, 7, 12, 14, 13, 8, 10, 11},
         MED_PENTA15, {0, 2, 1, 3, 5, 4, 7, 9, 6, 13, 14, 12, 8, 11, 10}},
        {13, "PRISM_18NODE_SECOND_ORDER", "C3D15V",
         {0, 1, 2, 3, 4, 5, 6, 9, 7, 12, 14, 13, 8, 10, 11, 15, 17, 16}, MED_PENTA18,
         {0, 2, 1, 3, 5, 4, 7, 9, 6, 13, 14, 12, 8, 11, 10, 16, 17, 15}},
        {7, "PYRAMID_5NODE", "C3D5", {}, MED_PYRA5, {0, 3, 2, 1, 4}},
        // Neither format has a 14-node pyramid (MED stops at 13 nodes,
        // Abaqus at 5); dropping the base centre would change the element.
        {14, "PYRAMID_14NODE_SECOND_ORDER", nullptr, {}, MED_NONE, {}},
    };
    return types;
}

// Linear search returning the first row whose shape matches; nullptr for any gmsh type the table
// does not list.
const ExportType* FindExportType(int gmshType)
{
    for (const ExportType& type : ExportTypes()) {
        if (type.shape == gmshType) return &type;
    }
    return nullptr;
}

// Falls back to the bare gmsh number so messages stay readable for types outside the table.
std::string TypeLabel(int gmshType)
{
    const ExportType* type = FindExportType(gmshType);
    return type ? std::string(type->name) : "gmsh element type " + std::to_string(gmshType);
}

// nodeTags and coord run in parallel: node i's x, y and z sit at coord[3i], coord[3i+1] and
// coord[3i+2].
struct ModelContent {
    std::vector<std::size_t> nodeTags;
    std::vector<double> coord;
    // Per gmsh element type: element tags and their node tags, over all
    // entities of the model.
    std::map<int, std::pair<std::vector<std::size_t>, std::vector<std::size_t>>> byType;
};

// The nodes of the list that an element of the content uses.
NodeTagSet UsedAmong(const NodeTagSet& candidates,
                     const std::map<int, std::pair<std::vector<std::size_t>, std::vector<std::size_t>>>& byType)
{
    // Scans every node entry of every element once; a node used by several elements is inserted
    // once, since the result is a set.
    NodeTagSet used;
    if (candidates.empty()) return used;
    for (const auto& bucket : byType) {
        for (std::size_t tag : bucket.second.second) {
            if (candidates.count(tag)) used.insert(tag);
        }
    }
    return used;
}

// Reads nodes and elements with dim and tag -1. It then drops each node of leaveOut that no
// element uses, while a listed node that some element still needs is kept.
ModelContent ReadCurrentModel(const NodeTagSet& leaveOut)
{
    ModelContent content;
    std::vector<double> parametric;
    Gmsh::model::mesh::getNodes(content.nodeTags, content.coord, parametric, -1, -1, true, false);
    std::vector<int> types;
    std::vector<std::vector<std::size_t>> tags;
    std::vector<std::vector<std::size_t>> nodes;
    Gmsh::model::mesh::getElements(types, tags, nodes, -1, -1);
    for (std::size_t t = 0; t < types.size(); ++t) {
        // Skipping empty types keeps byType free of empty buckets; the writers divide node counts
        // by tag counts, which would divide by zero on an empty bucket.
        if (tags[t].empty()) continue;
        // Tags and node tags are appended in step, so element e of a bucket owns nodes[e*n] to
        // nodes[e*n+n-1], where n is the bucket's nodes per element.
        auto& bucket = content.byType[types[t]];
        bucket.first.insert(bucket.first.end(), tags[t].begin(), tags[t].end());
        bucket.second.insert(bucket.second.end(), nodes[t].begin(), nodes[t].end());
    }
    if (!leaveOut.empty()) {
        // Example: with tags [1, 2, 3], leaveOut {2, 3} and an element on node 3, used is {3}.
        // Only node 2 goes, leaving tags [1, 3] and six coordinates.
        const NodeTagSet used = UsedAmong(leaveOut, content.byType);
        std::size_t kept = 0;
        // In-place compaction that keeps the original order; kept never exceeds i, so each move
        // reads data not yet overwritten.
        for (std::size_t i = 0; i < content.nodeTags.size(); ++i) {
            const std::size_t tag = content.nodeTags[i];
            if (leaveOut.count(tag) && !used.count(tag)) continue;
            content.nodeTags[kept] = tag;
            for (int c = 0; c < 3; ++c) content.coord[3 * kept + c] = content.coord[3 * i + c];
            ++kept;
        }
        content.nodeTags.resize(kept);
        content.coord.resize(3 * kept);
    }
    return content;
}

// Node k of an element in the target format's order.
inline std::size_t NodeAt(const std::vector<int>& order, const std::size_t* nodes, std::size_t k)
{
    // An empty order is the identity, so gmsh's own node order is written.
    return order.empty() ? nodes[k] : nodes[order[k]];
}

void CheckOrderFits(const std::vector<int>& order, std::size_t nodesPerElement, int gmshType)
{
    // An empty order fits any node count.
    if (!order.empty() && order.size() != nodesPerElement) {
        throw std::runtime_error("Unexpected node count " + std::to_string(nodesPerElement) + " for " +
                                 TypeLabel(gmshType));
    }
}

}  // namespace

std::size_t FormatAbaqusReal(double value, char* out)
{
    // Throws on NaN or infinity. The text is written to out without a terminating zero, and the
    // returned length is at most kAbaqusRealWidth once the loop ends.
    if (!std::isfinite(value)) throw std::runtime_error("A number that is not finite cannot be written to an INP file");
    // The shortest text that gives the value back; when it is too long
    // (round-off such as -1.4802973661668753e-16), %g's forms with one
    // significant digit fewer at a time.
    char text[32];
    std::to_chars_result written = std::to_chars(text, text + sizeof text, value);
    // Each pass asks for one significant digit fewer, starting at 16: -1.4802973661668753e-16
    // becomes -1.480297366166875e-16, then -1.48029736616688e-16, until it fits.
    for (int digits = 16; static_cast<std::size_t>(written.ptr - text) > kAbaqusRealWidth; --digits) {
        written = std::to_chars(text, text + sizeof text, value, std::chars_format::general, digits);
    }
    const std::size_t length = static_cast<std::size_t>(written.ptr - text);
    std::memcpy(out, text, length);
    return length;
}

void WriteAbaqusInpOfCurrentModel(const std::string& path, const std::string& heading, const NodeTagSet& leaveOut,
                                  const std::function<SolverElementType(int elementId)>& solverTypeOf)
{
    // Every check below runs before the output is opened, so a model that cannot be written leaves
    // any existing file at path untouched.
    const ModelContent content = ReadCurrentModel(leaveOut);
    for (const auto& bucket : content.byType) {
        const ExportType* type = FindExportType(bucket.first);
        // Point elements (gmsh type 15) have no table Abaqus type; they pass here and are resolved
        // one by one from their solver type below.
        if (!type || (!type->abaqusType && type->shape != 15)) {
            throw std::runtime_error("Elements of shape " + TypeLabel(bucket.first) +
                                     " have no Abaqus element type; the INP file was not written.");
        }
    }
    // A point element is an element of a deck only through its solver type
    // (MASS, SPRING1, DASHPOT1, ...): the point elements by the Abaqus type
    // they are written under, in the order of the model.
    std::vector<std::pair<const char*, std::vector<std::size_t>>> pointBlocks;
    // Blocks hold the element's index e rather than its tag. A point element has one node, so
    // tags[e] and nodes[e] later give its tag and node directly.
    const auto points = content.byType.find(15);
    if (points != content.byType.end()) {
        std::vector<std::size_t> unwritable;
        for (std::size_t e = 0; e < points->second.first.size(); ++e) {
            const std::size_t tag = points->second.first[e];
            const char* abaqusType =
                solverTypeOf ? AbaqusElementTypeFor(solverTypeOf(static_cast<int>(tag)), 1) : nullptr;
            if (!abaqusType) {
                unwritable.push_back(tag);
                continue;
            }
            auto block = std::find_if(pointBlocks.begin(), pointBlocks.end(),
                                      [abaqusType](const auto& b) { return std::string(b.first) == abaqusType; });
            // insert returns an iterator to the new block, so the push_back below fills it.
            if (block == pointBlocks.end()) block = pointBlocks.insert(pointBlocks.end(), {abaqusType, {}});
            block->second.push_back(e);
        }
        // All unwritable point elements are collected first, so the message names the first and
        // counts the others.
        if (!unwritable.empty()) {
            const std::size_t first = unwritable.front();
            std::string text = "point element " + std::to_string(first);
            const SolverElementType solverType =
                solverTypeOf ? solverTypeOf(static_cast<int>(first)) : SolverElementType::NOT_SPECIFIED;
            // A non-null name means the solver type is an Abaqus family with no one-node element,
            // such as C3D8.
            if (const char* name = AbaqusSolverTypeName(solverType)) {
                text += std::string(" has the solver type ") + name;
            } else if (solverType == SolverElementType::NOT_SPECIFIED) {
                text += " has no solver type";
            } else {
                text += " has a Code_Aster solver type (" + std::to_string(static_cast<int>(solverType)) + ")";
            }
            if (unwritable.size() > 1) text += " (and " + std::to_string(unwritable.size() - 1) + " more)";
            throw std::runtime_error(text +
                                     ", and Abaqus has no point element for it (a point element is written "
                                     "under its solver type: MASS, SPRING1, DASHPOT1, PD3D, PC3D, DCOUP3D or "
                                     "KCOUP3D); the INP file was not written.");
        }
    }

    std::ofstream out(path, std::ios::out | std::ios::trunc);
    if (!out.is_open()) throw std::runtime_error("Cannot open " + path + " for writing");
    // Line breaks are turned into spaces so the heading stays on the one data line after *Heading.
    std::string headingLine(heading);
    for (char& c : headingLine) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    out << "*Heading\n " << headingLine << "\n*Node\n";
    // The tag may take up to 24 bytes, and each coordinate takes a comma, a space and at most
    // kAbaqusRealWidth characters.
    char buffer[128];
    for (std::size_t i = 0; i < content.nodeTags.size(); ++i) {
        // Each node line reads "tag, x, y, z".
        const std::to_chars_result tag = std::to_chars(buffer, buffer + 24, content.nodeTags[i]);
        char* at = tag.ptr;
        for (int c = 0; c < 3; ++c) {
            *at++ = ',';
            *at++ = ' ';
            at += FormatAbaqusReal(content.coord[3 * i + c], at);
        }
        *at++ = '\n';
        out.write(buffer, at - buffer);
    }
    // A data line holds at most 16 entries; an element with more nodes ends
    // its line with a comma and goes on in the next line.
    constexpr std::size_t kEntriesPerLine = 16;
    for (const ExportType& type : ExportTypes()) {
        auto found = content.byType.find(type.shape);
        if (found == content.byType.end()) continue;
        const auto& tags = found->second.first;
        const auto& nodes = found->second.second;
        // All point blocks share ELSET=POINT_1NODE, each under its own Abaqus element type.
        if (type.shape == 15) {
            for (const auto& block : pointBlocks) {
                out << "*Element, type=" << block.first << ", ELSET=" << type.name << "\n";
                for (std::size_t e : block.second) out << tags[e] << ", " << nodes[e] << "\n";
            }
            continue;
        }
        // Safe to divide, because byType holds no empty bucket.
        const std::size_t n = nodes.size() / tags.size();
        CheckOrderFits(type.abaqusOrder, n, type.shape);
        out << "*Element, type=" << type.abaqusType << ", ELSET=" << type.name << "\n";
        for (std::size_t e = 0; e < tags.size(); ++e) {
            out << tags[e];
            // Counts entries on the current line, the element tag included. Example: a C3D20
            // element puts its tag and 15 nodes on the first line, ends it with a comma, and
            // writes the last 5 nodes on the next line.
            std::size_t entries = 1;
            for (std::size_t k = 0; k < n; ++k) {
                if (entries == kEntriesPerLine) {
                    out << ",\n";
                    entries = 0;
                } else {
                    out << ", ";
                }
                out << NodeAt(type.abaqusOrder, nodes.data() + e * n, k);
                ++entries;
            }
            out << "\n";
        }
    }
    // Closing flushes the stream; checking its state afterwards catches write errors that happened
    // anywhere during output.
    out.close();
    if (!out) throw std::runtime_error("Failed to write " + path);
}

namespace {

// An Abaqus solver type with the elements of its family: the element of
// the type's own node count, which bears the type's name, first, then the
// second-order ones.
struct AbaqusFamily {
    SolverElementType type;
    std::vector<std::pair<std::size_t, const char*>> elements;
};

// Each pair is a node count and the Abaqus element written for that count. Built once as a
// function-local static.
const std::vector<AbaqusFamily>& AbaqusFamilies()
{
    using S = SolverElementType;
    static const std::vector<AbaqusFamily> families{
        {S::MASS, {{1, "MASS"}}},
        {S::SPRING1, {{1, "SPRING1"}}},
        {S::DASHPOT1, {{1, "DASHPOT1"}}},
        {S::PD3D, {{1, "PD3D"}}},
        {S::PC3D, {{1, "PC3D"}}},
        {S::T3D2, {{2, "T3D2"}, {3, "T3D3"}}},
        {S::B31, {{2, "B31"}, {3, "B32"}}},
        {S::B32, {{3, "B32"}}},
        {S::B33, {{2, "B33"}}},
        {S::RB3D2, {{2, "RB3D2"}}},
        {S::SPRING2, {{2, "SPRING2"}}},
        {S::SPRINGA, {{2, "SPRINGA"}}},
        {S::DASHPOT2, {{2, "DASHPOT2"}}},
        {S::DASHPOTA, {{2, "DASHPOTA"}}},
        {S::JOINTC, {{2, "JOINTC"}}},
        {S::DCOUP3D, {{1, "DCOUP3D"}}},
        {S::KCOUP3D, {{1, "KCOUP3D"}}},
        {S::JOINT3D, {{2, "JOINT3D"}}},
        {S::STRI3, {{3, "STRI3"}, {6, "STRI65"}}},
        {S::S3, {{3, "S3"}, {6, "STRI65"}}},
        {S::S3R, {{3, "S3R"}, {6, "STRI65"}}},
        {S::S3RS, {{3, "S3RS"}}},
        {S::DS3, {{3, "DS3"}, {6, "DS6"}}},
        {S::S4, {{4, "S4"}, {8, "S8R"}}},
        {S::S4R, {{4, "S4R"}, {8, "S8R"}}},
        {S::S4RS, {{4, "S4RS"}}},
        {S::S4RSW, {{4, "S4RSW"}}},
        {S::S4R5, {{4, "S4R5"}, {8, "S8R5"}, {9, "S9R5"}}},
        {S::DS4, {{4, "DS4"}, {8, "DS8"}}},
        {S::C3D4, {{4, "C3D4"}, {10, "C3D10"}}},
        {S::C3D4H, {{4, "C3D4H"}, {10, "C3D10H"}}},
        {S::C3D5, {{5, "C3D5"}}},
        {S::C3D5H, {{5, "C3D5H"}}},
        {S::C3D6, {{6, "C3D6"}, {15, "C3D15"}, {18, "C3D15V"}}},
        {S::C3D6H, {{6, "C3D6H"}, {15, "C3D15H"}, {18, "C3D15VH"}}},
        {S::C3D8, {{8, "C3D8"}, {20, "C3D20"}, {27, "C3D27"}}},
        {S::C3D8H, {{8, "C3D8H"}, {20, "C3D20H"}, {27, "C3D27H"}}},
        {S::C3D8I, {{8, "C3D8I"}}},
        {S::C3D8IH, {{8, "C3D8IH"}}},
        {S::C3D8R, {{8, "C3D8R"}, {20, "C3D20R"}, {27, "C3D27R"}}},
        {S::C3D8RH, {{8, "C3D8RH"}, {20, "C3D20RH"}, {27, "C3D27RH"}}},
        {S::C3D8S, {{8, "C3D8S"}}},
        {S::C3D8SH, {{8, "C3D8SH"}}},
    };
    return families;
}

const AbaqusFamily* FindAbaqusFamily(SolverElementType solverType)
{
    for (const AbaqusFamily& family : AbaqusFamilies()) {
        // Returns the first family with the given solver type, or nullptr when the type has none.
        if (family.type == solverType) return &family;
    }
    return nullptr;
}

}  // namespace

const char* AbaqusSolverTypeName(SolverElementType solverType)
{
    const AbaqusFamily* family = FindAbaqusFamily(solverType);
    // The front entry carries the solver type's own name; nullptr when the type has no Abaqus
    // family.
    return family ? family->elements.front().second : nullptr;
}

const char* AbaqusElementTypeFor(SolverElementType solverType, std::size_t nodeCount)
{
    // Examples: C3D8R with 20 nodes gives C3D20R, C3D8I with 20 nodes gives nullptr, and B31 with
    // 3 nodes gives B32.
    const AbaqusFamily* family = FindAbaqusFamily(solverType);
    if (!family) return nullptr;
    for (const auto& element : family->elements) {
        if (element.first == nodeCount) return element.second;
    }
    return nullptr;
}

namespace {

// The little-endian bytes of an STL number.
void PutLittleEndian32(char* at, std::uint32_t value)
{
    // Writes byte by byte from the value, so the output is little-endian whatever the host's byte
    // order.
    for (int i = 0; i < 4; ++i) at[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

void PutFloat(char* at, float value)
{
    std::uint32_t bits = 0;
    // memcpy copies the float's bit pattern into an integer without aliasing the two types.
    std::memcpy(&bits, &value, sizeof bits);
    PutLittleEndian32(at, bits);
}

}  // namespace

// Returns the number of facets written, counting a quadrangle as two triangles. Element types,
// facet count and the binary count limit are all checked before the file is opened.
std::int64_t WriteStlOfCurrentModel(const std::string& path, const std::string& solidName, bool binary,
                                    double scalingFactor)
{
    // The surface elements by type, with the corners their facets use.
    std::vector<int> types;
    std::vector<std::vector<std::size_t>> tags;
    std::vector<std::vector<std::size_t>> nodes;
    // Asks only for elements of dimension 2, so volume, line and point elements are never written.
    Gmsh::model::mesh::getElements(types, tags, nodes, 2, -1);
    struct Bucket {
        std::size_t perElement;
        int corners;
        // Pointers into tags and nodes, which outlive every use of the buckets in this function.
        const std::vector<std::size_t>* tags;
        const std::vector<std::size_t>* nodes;
    };
    std::vector<Bucket> buckets;
    std::uint64_t facets = 0;
    for (std::size_t t = 0; t < types.size(); ++t) {
        if (tags[t].empty()) continue;
        std::string name;
        int dim = 0, order = 0, numNodes = 0, corners = 0;
        std::vector<double> local;
        // The last value returned is the element's corner (primary) node count; higher-order nodes
        // lie beyond it in each element's node list.
        Gmsh::model::mesh::getElementProperties(types[t], name, dim, order, numNodes, local, corners);
        // Only triangles and quadrangles of any order pass; the size check guarantees e *
        // perElement stays inside the node list.
        if ((corners != 3 && corners != 4) || numNodes < corners ||
            nodes[t].size() != tags[t].size() * static_cast<std::size_t>(numNodes)) {
            throw std::runtime_error("Elements of shape " + TypeLabel(types[t]) +
                                     " have no STL facets; the STL file was not written.");
        }
        buckets.push_back({static_cast<std::size_t>(numNodes), corners, &tags[t], &nodes[t]});
        facets += tags[t].size() * (corners == 3 ? 1u : 2u);
    }
    // A binary file stores the triangle count in 32 bits.
    if (binary && facets > 0xFFFFFFFFull) {
        throw std::runtime_error("A binary STL file holds at most 4294967295 triangles, the surface makes " +
                                 std::to_string(facets) + "; the STL file was not written.");
    }
    std::vector<std::size_t> nodeTags;
    std::vector<double> coord;
    std::vector<double> parametric;
    Gmsh::model::mesh::getNodes(nodeTags, coord, parametric, -1, -1, true, false);
    std::unordered_map<std::size_t, std::size_t> index;
    index.reserve(nodeTags.size());
    for (std::size_t i = 0; i < nodeTags.size(); ++i) index.emplace(nodeTags[i], i);
    // Throws for a node the mesh does not list or a coordinate out of range. The binary limit is
    // the largest float, so the later cast to float stays finite. The ASCII limit catches scaling
    // that overflows to infinity, and the negated comparison also rejects NaN.
    const auto position = [&](std::size_t tag, double out[3]) {
        const auto found = index.find(tag);
        if (found == index.end()) {
            throw std::runtime_error("A surface element uses node " + std::to_string(tag) +
                                     ", which the mesh does not hold; the STL file was not written.");
        }
        for (int c = 0; c < 3; ++c) {
            out[c] = coord[3 * found->second + c] * scalingFactor;
            const double limit = binary ? static_cast<double>(std::numeric_limits<float>::max())
                                        : std::numeric_limits<double>::max();
            if (!(std::fabs(out[c]) <= limit)) {
                throw std::runtime_error("Node " + std::to_string(tag) + " lies beyond what " +
                                         (binary ? "a binary STL file (single precision)" : "an STL file") +
                                         " can hold; the STL file was not written.");
            }
        }
    };

    std::ofstream out(path, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!out.is_open()) throw std::runtime_error("Cannot open " + path + " for writing");
    std::string name(solidName);
    for (char& c : name) {
        // Whitespace becomes underscores so the name is one word after "solid" and "endsolid".
        if (std::isspace(static_cast<unsigned char>(c))) c = '_';
    }
    if (binary) {
        // The header must not start with "solid": readers take such a file
        // for an ASCII one.
        char header[84] = {0};
        // snprintf truncates a long name to fit the 80-byte header, and the zero fill pads the
        // rest. Bytes 80 to 83 hold the triangle count.
        std::snprintf(header, 80, "Binary STL of %s", name.c_str());
        PutLittleEndian32(header + 80, static_cast<std::uint32_t>(facets));
        out.write(header, sizeof header);
    } else {
        out << "solid " << name << "\n";
    }
    // Each triangle with its normal (zero for a degenerate one), counter-
    // clockwise as the element runs; a quadrangle of any order is two
    // triangles over its corners, split along its first diagonal.
    static const int kTriangle[1][3] = {{0, 1, 2}};
    static const int kQuadrangle[2][3] = {{0, 1, 2}, {0, 2, 3}};
    char record[512];
    std::uint64_t written = 0;
    for (const Bucket& bucket : buckets) {
        // Both tables split along the diagonal from corner 0 to corner 2.
        const int (*split)[3] = bucket.corners == 3 ? kTriangle : kQuadrangle;
        const int parts = bucket.corners == 3 ? 1 : 2;
        for (std::size_t e = 0; e < bucket.tags->size(); ++e) {
            const std::size_t* element = bucket.nodes->data() + e * bucket.perElement;
            double corner[4][3];
            // Only the first corners entries are read, so the mid-edge and face nodes of
            // second-order elements play no part.
            for (int k = 0; k < bucket.corners; ++k) position(element[k], corner[k]);
            for (int part = 0; part < parts; ++part) {
                const double* a = corner[split[part][0]];
                const double* b = corner[split[part][1]];
                const double* c = corner[split[part][2]];
                const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
                const double w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
                // The cross product (b - a) × (c - a) follows the right-hand rule for the corner
                // order a, b, c.
                double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
                const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                // A zero or non-finite length gives a zero normal instead of dividing by it.
                for (double& x : n) x = length > 0 && std::isfinite(length) ? x / length : 0.0;
                if (binary) {
                    const double* values[4] = {n, a, b, c};
                    for (int v = 0; v < 4; ++v) {
                        // A binary record holds the normal and the three vertices as twelve floats
                        // (48 bytes), then a 2-byte attribute set to zero: 50 bytes in all.
                        for (int k = 0; k < 3; ++k) PutFloat(record + 12 * v + 4 * k, static_cast<float>(values[v][k]));
                    }
                    record[48] = record[49] = 0;
                    out.write(record, 50);
                } else {
                    // The normal is written with 9 significant digits and the vertices with 15.
                    const int length = std::snprintf(
                        record, sizeof record,
                        "facet normal %.9g %.9g %.9g\n  outer loop\n    vertex %.15g %.15g %.15g\n"
                        "    vertex %.15g %.15g %.15g\n    vertex %.15g %.15g %.15g\n  endloop\nendfacet\n",
                        n[0], n[1], n[2], a[0], a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2]);
                    out.write(record, length);
                }
                // A large surface takes a while: the caller may end it.
                if (++written % 65536 == 0) Interruption::ThrowIfRequested();
            }
        }
    }
    if (!binary) out << "endsolid " << name << "\n";
    out.close();
    if (!out) throw std::runtime_error("Failed to write " + path);
    return static_cast<std::int64_t>(facets);
}

void WriteMedOfCurrentModel(const std::string& path, const std::string& meshName, const NodeTagSet& leaveOut)
{
    // As in the INP writer, types are checked before the file is created, so an unsupported shape
    // leaves nothing behind.
    const ModelContent content = ReadCurrentModel(leaveOut);
    for (const auto& bucket : content.byType) {
        const ExportType* type = FindExportType(bucket.first);
        if (!type || type->medType == MED_NONE) {
            throw std::runtime_error("Elements of shape " + TypeLabel(bucket.first) +
                                     " have no MED element type; the MED file was not written.");
        }
    }

    // HDF5 (under the MED library) closes at exit what it still holds; a
    // file whose close failed (its last writes did not reach the disk) it
    // can neither close nor forget, and HDF5 1.10 crashes on it there. Our
    // files are closed by us: HDF5 is asked for no cleanup at exit (which
    // must be asked before its first use; later it changes nothing).
    static const bool noCleanupAtExit = H5dont_atexit() >= 0;
    (void)noCleanupAtExit;
    const med_idt fid = MEDfileOpen(path.c_str(), MED_ACC_CREAT);
    if (fid < 0) throw std::runtime_error("Cannot create the MED file " + path);
    // Closes the file when an exception leaves the function early.
    struct Closer {
        med_idt id;
        ~Closer() {
            if (id >= 0) MEDfileClose(id);
        }
    } closer{fid};

    // snprintf cuts the mesh name to MED_NAME_SIZE characters.
    char name[MED_NAME_SIZE + 1] = {0};
    std::snprintf(name, sizeof(name), "%s", meshName.c_str());
    char axisNames[3 * MED_SNAME_SIZE + 1] = {0};
    char axisUnits[3 * MED_SNAME_SIZE + 1] = {0};
    // Each axis name is padded with spaces to 16 characters by %-16s, and the units are blank.
    std::snprintf(axisNames, sizeof(axisNames), "%-16s%-16s%-16s", "X", "Y", "Z");
    std::snprintf(axisUnits, sizeof(axisUnits), "%-16s%-16s%-16s", "", "", "");
    // A three-dimensional unstructured Cartesian mesh in three-dimensional space, with no time
    // steps.
    if (MEDmeshCr(fid, name, 3, 3, MED_UNSTRUCTURED_MESH, "Mesh created by the master mesh export", "",
                  MED_SORT_DTIT, MED_CARTESIAN, axisNames, axisUnits) < 0) {
        throw std::runtime_error("Cannot create the mesh in the MED file");
    }
    // Nodes are numbered 1..N in the file; their gmsh tags are the node numbers.
    const std::size_t nodeCount = content.nodeTags.size();
    // Connectivity refers to nodes by their 1-based position in the file, while the entity numbers
    // keep the gmsh tags. Example: node tags [5, 9] get positions 1 and 2, and an element on node
    // 9 stores 2.
    std::unordered_map<std::size_t, med_int> index;
    index.reserve(nodeCount);
    std::vector<med_int> numbers(nodeCount);
    for (std::size_t i = 0; i < nodeCount; ++i) {
        index.emplace(content.nodeTags[i], static_cast<med_int>(i + 1));
        numbers[i] = static_cast<med_int>(content.nodeTags[i]);
    }
    // Full interlace matches content.coord, which already lists x, y and z per node.
    if (MEDmeshNodeCoordinateWr(fid, name, MED_NO_DT, MED_NO_IT, 0.0, MED_FULL_INTERLACE,
                                static_cast<med_int>(nodeCount), content.coord.data()) < 0 ||
        MEDmeshEntityNumberWr(fid, name, MED_NO_DT, MED_NO_IT, MED_NODE, MED_NONE,
                              static_cast<med_int>(nodeCount), numbers.data()) < 0) {
        throw std::runtime_error("Cannot write the nodes to the MED file");
    }
    for (const ExportType& type : ExportTypes()) {
        auto found = content.byType.find(type.shape);
        if (found == content.byType.end()) continue;
        const auto& tags = found->second.first;
        const auto& nodes = found->second.second;
        const std::size_t count = tags.size();
        // Safe to divide, because byType holds no empty bucket.
        const std::size_t n = nodes.size() / count;
        CheckOrderFits(type.medOrder, n, type.shape);
        std::vector<med_int> connectivity(count * n);
        std::vector<med_int> elementNumbers(count);
        for (std::size_t e = 0; e < count; ++e) {
            elementNumbers[e] = static_cast<med_int>(tags[e]);
            for (std::size_t k = 0; k < n; ++k) {
                // Looks up each node in MED order; a node missing from the index stops the export.
                auto it = index.find(NodeAt(type.medOrder, nodes.data() + e * n, k));
                if (it == index.end()) throw std::runtime_error("An element refers to a node the model lacks");
                connectivity[e * n + k] = it->second;
            }
        }
        // Element numbers carry the gmsh element tags, just as node numbers carry node tags.
        if (MEDmeshElementConnectivityWr(fid, name, MED_NO_DT, MED_NO_IT, 0.0, MED_CELL, type.medType, MED_NODAL,
                                         MED_FULL_INTERLACE, static_cast<med_int>(count), connectivity.data()) < 0 ||
            MEDmeshEntityNumberWr(fid, name, MED_NO_DT, MED_NO_IT, MED_CELL, type.medType,
                                  static_cast<med_int>(count), elementNumbers.data()) < 0) {
            throw std::runtime_error(std::string("Cannot write the elements of shape ") + type.name +
                                     " to the MED file");
        }
    }
    char familyName[MED_NAME_SIZE + 1] = "FAMILLE_ZERO";
    // Creates one family numbered 0 with no groups.
    if (MEDfamilyCr(fid, name, familyName, 0, 0, "") < 0) {
        throw std::runtime_error("Cannot write the families of the MED file");
    }
    // The library writes what it still holds when the file is closed.
    closer.id = -1;
    if (MEDfileClose(fid) < 0) throw std::runtime_error("Cannot finish writing the MED file " + path);
}

namespace {

// An ASCII MSH 4.1 file read whole, walked line by line without copying.
class MshText {
public:
    explicit MshText(const std::string& path) : m_path(path)
    {
        // Binary mode keeps offsets equal to byte positions with no line-end translation, and
        // opening at the end lets tellg give the file size.
        std::ifstream in(path, std::ios::in | std::ios::binary | std::ios::ate);
        if (!in.is_open()) throw std::runtime_error("Cannot read " + path);
        const std::streamoff size = in.tellg();
        if (size < 0) throw std::runtime_error("Cannot read " + path);
        m_text.resize(static_cast<std::size_t>(size));
        in.seekg(0);
        // Reads the whole file into m_text; every later offset indexes this one string.
        if (!in.read(&m_text[0], size)) throw std::runtime_error("Cannot read " + path);
    }

    const std::string& Text() const { return m_text; }

    [[noreturn]] void Malformed(const char* section) const
    {
        throw std::runtime_error("The MSH file " + m_path + " has a malformed " + section + " section");
    }

    // Offset of the line that holds only the marker, at or after `from`;
    // npos when there is none.
    std::size_t Find(const char* marker, std::size_t from) const
    {
        // Example: in a search for "$Nodes", a line "$NodesX" is skipped, while "$Nodes" followed
        // by a carriage return counts.
        const std::string wanted(marker);
        for (std::size_t at = m_text.find(wanted, from); at != std::string::npos;
             at = m_text.find(wanted, at + 1)) {
            const bool starts = at == 0 || m_text[at - 1] == '\n';
            const std::size_t end = LineEnd(at);
            if (starts && m_text.find_first_not_of(" \t\r", at + wanted.size()) >= end) return at;
        }
        return std::string::npos;
    }

    // Offset of the line feed that ends the line at `at` (or the text's end).
    std::size_t LineEnd(std::size_t at) const
    {
        const std::size_t end = m_text.find('\n', at);
        return end == std::string::npos ? m_text.size() : end;
    }
    // Offset of the next line; Malformed when the section ends first.
    std::size_t NextLine(std::size_t at, std::size_t sectionEnd, const char* section) const
    {
        // sectionEnd is the offset of the end-marker line, so stepping onto that line is allowed
        // and stepping past it is Malformed.
        const std::size_t next = LineEnd(at) + 1;
        if (next > sectionEnd) Malformed(section);
        return next;
    }

    // Reads the unsigned numbers of the line at `at` into `numbers` (at most
    // `capacity`, the rest is not read); returns how many the line holds, or
    // capacity + 1 when it holds more.
    std::size_t Numbers(std::size_t at, std::size_t* numbers, std::size_t capacity, const char* section) const
    {
        // Only plain decimal digits separated by spaces, tabs or a carriage return are accepted; a
        // sign, point or letter makes the section Malformed. Example: "1 2 3" with capacity 4
        // gives 3, and an empty line gives 0.
        const char* p = m_text.data() + at;
        const char* end = m_text.data() + LineEnd(at);
        std::size_t count = 0;
        while (true) {
            while (p < end && (*p == ' ' || *p == '\t' || *p == '\r')) ++p;
            if (p >= end) return count;
            if (*p < '0' || *p > '9') Malformed(section);
            std::size_t value = 0;
            while (p < end && *p >= '0' && *p <= '9') value = value * 10 + static_cast<std::size_t>(*p++ - '0');
            if (p < end && *p != ' ' && *p != '\t' && *p != '\r') Malformed(section);
            // Once the capacity is full, the next number found makes the call return capacity + 1
            // without reading the rest of the line.
            if (count == capacity) return capacity + 1;
            numbers[count++] = value;
        }
    }
    std::size_t Number(std::size_t at, const char* section) const
    {
        std::size_t value = 0;
        // The line must hold exactly one number.
        if (Numbers(at, &value, 1, section) != 1) Malformed(section);
        return value;
    }
    // The line at `at` without its line feed.
    std::string Line(std::size_t at) const { return m_text.substr(at, LineEnd(at) - at); }

private:
    std::string m_path;
    std::string m_text;
};

}  // namespace

void LeaveNodesOutOfMshFile(const std::string& path, const NodeTagSet& leaveOut)
{
    // Returns without reading or rewriting the file when there is nothing to remove.
    if (leaveOut.empty()) return;
    const MshText file(path);
    const std::string& text = file.Text();
    const std::size_t format = file.Find("$MeshFormat", 0);
    const std::size_t version = format == std::string::npos ? format : file.LineEnd(format) + 1;
    // An MSH header line reads "version file-type data-size", and file type 0 means ASCII.
    if (version >= text.size() || text.compare(version, 6, "4.1 0 ") != 0) {
        throw std::runtime_error("The MSH file " + path + " is not an ASCII MSH 4.1 file");
    }
    const char* nodesName = "$Nodes";
    const std::size_t nodesAt = file.Find("$Nodes", 0);
    // A file with no node section is left unchanged.
    if (nodesAt == std::string::npos) return;
    const std::size_t endNodes = file.Find("$EndNodes", nodesAt);
    if (endNodes == std::string::npos) file.Malformed(nodesName);

    // Which listed nodes the file holds.
    const std::size_t headerAt = file.NextLine(nodesAt, endNodes, nodesName);
    // The node section header holds the block count, node count, and minimum and maximum node tag.
    std::size_t header[4];
    if (file.Numbers(headerAt, header, 4, nodesName) != 4) file.Malformed(nodesName);
    NodeTagSet present;
    std::size_t at = file.NextLine(headerAt, endNodes, nodesName);
    // Each block header holds entity dimension, entity tag, parametric flag and node count. Next
    // come that many tag lines, read one tag per line, then the same number of coordinate lines,
    // which are skipped.
    for (std::size_t b = 0; b < header[0]; ++b) {
        std::size_t block[4];
        if (at >= endNodes || file.Numbers(at, block, 4, nodesName) != 4) file.Malformed(nodesName);
        at = file.NextLine(at, endNodes, nodesName);
        for (std::size_t k = 0; k < block[3]; ++k) {
            if (at >= endNodes) file.Malformed(nodesName);
            const std::size_t tag = file.Number(at, nodesName);
            if (leaveOut.count(tag)) present.insert(tag);
            at = file.NextLine(at, endNodes, nodesName);
        }
        for (std::size_t k = 0; k < block[3]; ++k) at = file.NextLine(at, endNodes, nodesName);
    }
    // The walk must land exactly on the $EndNodes line; any extra or missing lines make the
    // section Malformed.
    if (at != endNodes) file.Malformed(nodesName);
    if (present.empty()) return;

    // Those an element of the file uses stay.
    const char* elementsName = "$Elements";
    const std::size_t elementsAt = file.Find("$Elements", endNodes);
    if (elementsAt != std::string::npos) {
        const std::size_t endElements = file.Find("$EndElements", elementsAt);
        if (endElements == std::string::npos) file.Malformed(elementsName);
        std::size_t elements[4];
        at = file.NextLine(elementsAt, endElements, elementsName);
        if (file.Numbers(at, elements, 4, elementsName) != 4) file.Malformed(elementsName);
        at = file.NextLine(at, endElements, elementsName);
        // An element line holds its tag and its nodes, so elements with more than 63 nodes make
        // the section Malformed.
        std::vector<std::size_t> numbers(64);
        for (std::size_t b = 0; b < elements[0]; ++b) {
            std::size_t block[4];
            if (at >= endElements || file.Numbers(at, block, 4, elementsName) != 4) file.Malformed(elementsName);
            at = file.NextLine(at, endElements, elementsName);
            for (std::size_t k = 0; k < block[3]; ++k) {
                if (at >= endElements) file.Malformed(elementsName);
                const std::size_t count = file.Numbers(at, numbers.data(), numbers.size(), elementsName);
                if (count > numbers.size()) file.Malformed(elementsName);
                // Index 0 is the element tag, so erasing starts at 1.
                for (std::size_t j = 1; j < count; ++j) present.erase(numbers[j]);
                at = file.NextLine(at, endElements, elementsName);
            }
        }
        // When every listed node is used by an element, the file is left unchanged.
        if (present.empty()) return;
    }

    // The node section again, without those nodes, written straight after
    // the text before it; the rest of the file follows unchanged.
    std::size_t blocks = 0, count = 0, minTag = 0, maxTag = 0;
    at = file.NextLine(headerAt, endNodes, nodesName);
    for (std::size_t b = 0; b < header[0]; ++b) {
        std::size_t block[4];
        // The first walk already checked these lines, so the result of Numbers is not checked
        // again.
        file.Numbers(at, block, 4, nodesName);
        at = file.NextLine(at, endNodes, nodesName);
        std::size_t kept = 0;
        for (std::size_t k = 0; k < block[3]; ++k) {
            const std::size_t tag = file.Number(at, nodesName);
            if (!present.count(tag)) {
                minTag = count == 0 ? tag : std::min(minTag, tag);
                maxTag = count == 0 ? tag : std::max(maxTag, tag);
                ++count;
                ++kept;
            }
            at = file.NextLine(at, endNodes, nodesName);
        }
        if (kept) ++blocks;
        for (std::size_t k = 0; k < block[3]; ++k) at = file.NextLine(at, endNodes, nodesName);
    }

    // The whole text is already in memory, so the file can be truncated and rewritten from it.
    std::ofstream out(path, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!out.is_open()) throw std::runtime_error("Cannot open " + path + " for writing");
    // Copies everything up to the old section header, the $Nodes line included.
    out.write(text.data(), static_cast<std::streamsize>(headerAt));
    out << blocks << ' ' << count << ' ' << minTag << ' ' << maxTag << '\n';
    std::vector<char> keep;
    at = file.NextLine(headerAt, endNodes, nodesName);
    for (std::size_t b = 0; b < header[0]; ++b) {
        std::size_t block[4];
        file.Numbers(at, block, 4, nodesName);
        const std::size_t blockAt = at;
        at = file.NextLine(at, endNodes, nodesName);
        keep.assign(block[3], 0);
        std::size_t kept = 0;
        const std::size_t tagsAt = at;
        for (std::size_t k = 0; k < block[3]; ++k) {
            // keep[k] marks the k-th node, and it selects both its tag line and its coordinate
            // line.
            keep[k] = !present.count(file.Number(at, nodesName));
            kept += keep[k];
            at = file.NextLine(at, endNodes, nodesName);
        }
        // A block that keeps no node is left out entirely, matching the block count written above.
        if (kept == 0) {
            for (std::size_t k = 0; k < block[3]; ++k) at = file.NextLine(at, endNodes, nodesName);
            continue;
        }
        std::istringstream words(file.Line(blockAt));
        std::string dim, entity, parametric;
        words >> dim >> entity >> parametric;
        // The dimension, entity and parametric flag are copied as written; only the node count
        // changes.
        out << dim << ' ' << entity << ' ' << parametric << ' ' << kept << '\n';
        // Tag lines, then coordinate lines, of the nodes kept.
        std::size_t line = tagsAt;
        // The first pass goes through the tag lines and the second through the coordinate lines.
        // Line runs on from one pass into the next, and each kept line is copied with its line
        // feed.
        for (int pass = 0; pass < 2; ++pass) {
            for (std::size_t k = 0; k < block[3]; ++k) {
                const std::size_t next = file.NextLine(line, endNodes, nodesName);
                if (keep[k]) out.write(text.data() + line, static_cast<std::streamsize>(next - line));
                line = next;
            }
        }
        at = line;
    }
    // Copies the rest of the file unchanged, starting at the $EndNodes line.
    out.write(text.data() + endNodes, static_cast<std::streamsize>(text.size() - endNodes));
    out.close();
    if (!out) throw std::runtime_error("Failed to write " + path);
}

}  // namespace Vorn
