// The read-back of a MSH 4.1 file gmsh wrote of a mesh: the binary file
// WriteExactMesh wrote, and the binary or ASCII file of a master mesh export.
// It reads a chunk at a time and asks the interruption check before each
// (core/Process/Interruption.h): Interrupted when it says to stop.
//
// gmsh 4.8 writes the file with C streams and does not look at the result of
// a write: a write the system refuses for an instant (a full disk, a
// file-size limit lowered for a moment) leaves a chunk out of the middle of
// the file, and gmsh writes on. The file is read here section by section, in
// the layout gmsh writes (numbers in the machine's own byte order, sizes in
// eight bytes):
//   $MeshFormat      "4.1 1 8", the int 1;
//   $PhysicalNames   text: a count, then one line "<dim> <tag> "<name>"" each;
//   $Entities        the counts of points, curves, surfaces and volumes
//                    (size_t), then per point its tag (int), x y z (double),
//                    its physical tags (a size_t count, ints), per curve,
//                    surface and volume its tag, its bounding box (six
//                    doubles), its physical tags and its bounding entities
//                    (a size_t count, ints);
//   $Nodes           blocks, nodes, smallest and largest tag (size_t), then
//                    per block the entity's dimension, tag, the parametric
//                    flag (int) and the node count (size_t), the block's node
//                    tags (size_t), their coordinates (x y z, and u [v [w]]
//                    when parametric);
//   $Elements        blocks, elements, smallest and largest tag (size_t),
//                    then per block the entity's dimension, tag, the element
//                    type (int) and the element count (size_t), and per
//                    element its tag and its node tags (size_t).
// Binary data ends with "\n" before its "$End..." line. The ASCII file
// ("4.1 0 8") holds the same numbers as text, one record a line: the
// entity counts, each entity, a section's header, a block's header, each
// node tag, each node's coordinates (written with %.16g) and each element.
// One parser reads both, its numbers given by a binary or a text source.
// Every count is held
// against the bytes left, every block against the mesh of gmsh's model (an
// entity's nodes in the order getNodes gives them, its elements of a type
// in the order getElements gives them), and the file must end right after
// its last section: a chunk missing anywhere shifts what follows it and is
// found.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/Process/Interruption.h"
#include "mesh/Entities/Mesh.h"
#include "mesh/GmshApi.h"
#include "mesh/MeshEngineWrapper.h"

namespace Vorn {

namespace {

// What the file holds that is not the mesh: why the read-back stops.
struct Difference : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string EntityText(int dim, int tag) {
    return "(" + std::to_string(dim) + ", " + std::to_string(tag) + ")";
}

// The file front to back, through a buffer of its own (a large read goes
// past it straight into its target); every read either gets all its bytes
// or stops the read-back.
class FileReader {
public:
    explicit FileReader(const std::string& path) : m_in(path, std::ios::binary) {
        if (!m_in) throw Difference("it cannot be opened");
        m_in.seekg(0, std::ios::end);
        const std::streamoff size = m_in.tellg();
        m_in.seekg(0, std::ios::beg);
        if (size < 0 || !m_in) throw Difference("it cannot be read");
        m_left = m_unread = static_cast<std::uint64_t>(size);
        m_buffer.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kBufferBytes, m_unread)));
    }

    void Read(void* out, std::size_t n, const char* what) {
        if (n > m_left) throw Difference(std::string("it ends inside ") + what);
        char* to = static_cast<char*>(out);
        const std::size_t buffered = std::min(n, m_end - m_pos);
        std::memcpy(to, m_buffer.data() + m_pos, buffered);
        Consume(buffered);
        n -= buffered;
        if (n == 0) return;
        if (n >= m_buffer.size()) {
            m_poll.Pass();
            m_in.read(to + buffered, static_cast<std::streamsize>(n));
            if (static_cast<std::size_t>(m_in.gcount()) != n) {
                throw Difference(std::string("it cannot be read at ") + what);
            }
            m_unread -= n;
            m_left -= n;
            return;
        }
        Fill(what);
        std::memcpy(to + buffered, m_buffer.data() + m_pos, n);
        Consume(n);
    }
    template <typename T>
    T Value(const char* what) {
        T value;
        Read(&value, sizeof value, what);
        return value;
    }
    void Skip(std::uint64_t n, const char* what) {
        if (n > m_left) throw Difference(std::string("it ends inside ") + what);
        const std::size_t buffered = static_cast<std::size_t>(std::min<std::uint64_t>(n, m_end - m_pos));
        Consume(buffered);
        n -= buffered;
        if (n == 0) return;
        m_in.seekg(static_cast<std::streamoff>(n), std::ios::cur);
        if (!m_in) throw Difference(std::string("it cannot be read at ") + what);
        m_unread -= n;
        m_left -= n;
    }
    // The text up to the next '\n' (which is read, not returned); at most
    // limit bytes.
    std::string Line(std::size_t limit, const char* what) {
        std::string line;
        for (;;) {
            if (m_pos == m_end) {
                if (m_left == 0) throw Difference(std::string("it ends inside ") + what);
                Fill(what);
            }
            const char c = m_buffer[m_pos];
            Consume(1);
            if (c == '\n') return line;
            if (line.size() == limit) throw Difference(std::string("a line of ") + what + " is too long");
            line.push_back(c);
        }
    }
    void Expect(const std::string& line, const char* what) {
        if (Line(line.size(), what) != line) throw Difference(std::string("it lacks ") + what);
    }
    bool AtEnd() const { return m_left == 0; }
    std::uint64_t Left() const { return m_left; }
    // The bytes from the next one on, not read: at least `want` of them
    // (at most the buffer's size), or all that are left when fewer are. The
    // view holds until the next read.
    std::string_view Window(std::size_t want, const char* what) {
        if (m_end - m_pos < want && m_unread > 0) Fill(what);
        return {m_buffer.data() + m_pos, m_end - m_pos};
    }
    // Reads n bytes of the window.
    void Consume(std::size_t n) {
        m_pos += n;
        m_left -= n;
    }

private:
    // Keeps the bytes not read yet at the buffer's start and reads the file
    // on behind them. A large file takes seconds: Ctrl-C is asked about at
    // each chunk.
    void Fill(const char* what) {
        m_poll.Pass();
        const std::size_t kept = m_end - m_pos;
        std::memmove(m_buffer.data(), m_buffer.data() + m_pos, kept);
        m_pos = 0;
        m_end = kept;
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(m_buffer.size() - kept, m_unread));
        m_in.read(m_buffer.data() + kept, static_cast<std::streamsize>(n));
        if (static_cast<std::size_t>(m_in.gcount()) != n) {
            throw Difference(std::string("it cannot be read at ") + what);
        }
        m_unread -= n;
        m_end += n;
    }

    static constexpr std::size_t kBufferBytes = 1 << 20;
    std::ifstream m_in;
    std::vector<char> m_buffer;
    std::size_t m_pos = 0;  // the buffer's next byte
    std::size_t m_end = 0;  // the end of what it holds
    std::uint64_t m_left = 0;    // bytes of the file not read, in the buffer or not
    std::uint64_t m_unread = 0;  // bytes of the file not in the buffer yet
    InterruptionPoll m_poll;
};

// The numbers of a file's sections, in the file's form.
class Numbers {
public:
    explicit Numbers(FileReader& file) : m_file(file) {}
    virtual ~Numbers() = default;
    FileReader& File() { return m_file; }

    virtual std::int32_t Int(const char* what) = 0;
    virtual std::uint64_t Size(const char* what) = 0;
    // n values, perRecord of them a record.
    virtual void Sizes(std::uint64_t* out, std::size_t n, std::size_t perRecord, const char* what) = 0;
    virtual void Reals(double* out, std::size_t n, std::size_t perRecord, const char* what) = 0;
    virtual void SkipInts(std::uint64_t n, const char* what) = 0;
    virtual void SkipReals(std::uint64_t n, const char* what) = 0;
    // The end of a record (a line of text) and of a section's data.
    virtual void EndRecord(const char* what) = 0;
    virtual void EndData(const char* what) = 0;
    // A real of the mesh as the file gives it back.
    virtual double AsWritten(double value) const = 0;
    // The smallest number of bytes an item of the given binary size takes.
    virtual std::uint64_t ItemBytes(std::uint64_t binaryBytes) const = 0;

    // A count of items, which must fit into the bytes left.
    std::uint64_t Count(std::uint64_t binaryBytes, const char* what) {
        const std::uint64_t count = Size(what);
        const std::uint64_t itemBytes = ItemBytes(binaryBytes);
        if (itemBytes > 0 && count > m_file.Left() / itemBytes) {
            throw Difference(std::string("its count of ") + what + " exceeds the file");
        }
        return count;
    }

protected:
    FileReader& m_file;
};

// Binary MSH 4.1: ints of four bytes, sizes and reals of eight, in the
// machine's byte order.
class BinaryNumbers : public Numbers {
public:
    using Numbers::Numbers;
    std::int32_t Int(const char* what) override { return m_file.Value<std::int32_t>(what); }
    std::uint64_t Size(const char* what) override { return m_file.Value<std::uint64_t>(what); }
    void Sizes(std::uint64_t* out, std::size_t n, std::size_t, const char* what) override {
        m_file.Read(out, n * 8, what);
    }
    void Reals(double* out, std::size_t n, std::size_t, const char* what) override { m_file.Read(out, n * 8, what); }
    void SkipInts(std::uint64_t n, const char* what) override {
        if (n > m_file.Left() / 4) throw Difference(std::string("it ends inside ") + what);
        m_file.Skip(4 * n, what);
    }
    void SkipReals(std::uint64_t n, const char* what) override {
        if (n > m_file.Left() / 8) throw Difference(std::string("it ends inside ") + what);
        m_file.Skip(8 * n, what);
    }
    void EndRecord(const char*) override {}
    void EndData(const char* what) override { m_file.Expect("", what); }
    double AsWritten(double value) const override { return value; }
    std::uint64_t ItemBytes(std::uint64_t binaryBytes) const override { return binaryBytes; }
};

// ASCII MSH 4.1: numbers parted by blanks, a record a line; reals written
// with %.16g. A number is read where it lies in the reader's buffer, with
// std::from_chars; text that does not read so (a sign '+', a value beyond
// a double's range) goes to the C library's reading, which decides.
class TextNumbers : public Numbers {
public:
    using Numbers::Numbers;
    std::int32_t Int(const char* what) override {
        const std::string_view token = Token(what);
        std::int32_t value = 0;
        const std::from_chars_result read = std::from_chars(token.data(), token.data() + token.size(), value);
        if (read.ec == std::errc() && read.ptr == token.data() + token.size()) return value;
        const std::string text(token);
        char* end = nullptr;
        errno = 0;
        const long slow = std::strtol(text.c_str(), &end, 10);
        if (*end != '\0' || errno != 0 || slow < INT32_MIN || slow > INT32_MAX) NotANumber(what);
        return static_cast<std::int32_t>(slow);
    }
    std::uint64_t Size(const char* what) override {
        // Digits only, within the range.
        std::uint64_t value = 0;
        for (const char c : Token(what)) {
            const unsigned digit = static_cast<unsigned>(static_cast<unsigned char>(c)) - '0';
            if (digit > 9 || __builtin_mul_overflow(value, 10u, &value) || __builtin_add_overflow(value, digit, &value)) {
                NotANumber(what);
            }
        }
        return value;
    }
    void Sizes(std::uint64_t* out, std::size_t n, std::size_t perRecord, const char* what) override {
        for (std::size_t i = 0; i < n; ++i) {
            out[i] = Size(what);
            if ((i + 1) % perRecord == 0) EndRecord(what);
        }
    }
    void Reals(double* out, std::size_t n, std::size_t perRecord, const char* what) override {
        for (std::size_t i = 0; i < n; ++i) {
            out[i] = Real(what);
            if ((i + 1) % perRecord == 0) EndRecord(what);
        }
    }
    void SkipInts(std::uint64_t n, const char* what) override {
        for (std::uint64_t i = 0; i < n; ++i) Int(what);
    }
    void SkipReals(std::uint64_t n, const char* what) override {
        for (std::uint64_t i = 0; i < n; ++i) Real(what);
    }
    void EndRecord(const char* what) override {
        for (;;) {
            const std::string_view window = m_file.Window(1, what);
            if (window.empty()) throw Difference(std::string("it ends inside ") + what);
            for (std::size_t i = 0; i < window.size(); ++i) {
                const char c = window[i];
                if (c == '\n') {
                    m_file.Consume(i + 1);
                    return;
                }
                if (c != ' ' && c != '\t' && c != '\r') {
                    throw Difference(std::string("a line of ") + what + " holds more than it should");
                }
            }
            m_file.Consume(window.size());
        }
    }
    void EndData(const char*) override {}
    double AsWritten(double value) const override {
        // A whole number of up to 16 digits %.16g writes exactly.
        if (std::fabs(value) < 1e16 && std::trunc(value) == value) return value;
        // %.16g: sixteen significant digits, correctly rounded.
        char text[32];
        const std::to_chars_result written =
            std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, 15);
        double back = 0;
        if (std::from_chars(text, written.ptr, back).ec != std::errc()) {
            *written.ptr = '\0';
            back = std::strtod(text, nullptr);
        }
        return back;
    }
    std::uint64_t ItemBytes(std::uint64_t binaryBytes) const override { return binaryBytes > 0 ? 2 : 0; }

private:
    static constexpr std::size_t kLongestToken = 64;

    // The next number's text, after the blanks before it, on the line; it
    // is read, and the view holds until the next read.
    std::string_view Token(const char* what) {
        std::string_view window = m_file.Window(kLongestToken + 1, what);
        for (;;) {
            std::size_t blanks = 0;
            while (blanks < window.size() && (window[blanks] == ' ' || window[blanks] == '\t')) ++blanks;
            if (blanks == 0) break;
            m_file.Consume(blanks);
            window = m_file.Window(kLongestToken + 1, what);
        }
        std::size_t length = 0;
        while (length < window.size()) {
            const char c = window[length];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') break;
            if (length == kLongestToken) NotANumber(what);
            ++length;
        }
        if (length == 0) {
            throw Difference(window.empty() ? std::string("it ends inside ") + what
                                            : std::string("a line of ") + what + " ends too early");
        }
        m_file.Consume(length);
        return window.substr(0, length);
    }
    double Real(const char* what) {
        const std::string_view token = Token(what);
        double value = 0;
        const std::from_chars_result read = std::from_chars(token.data(), token.data() + token.size(), value);
        if (read.ec != std::errc() || read.ptr != token.data() + token.size()) {
            const std::string text(token);
            char* end = nullptr;
            value = std::strtod(text.c_str(), &end);
            if (*end != '\0') NotANumber(what);
        }
        if (!std::isfinite(value)) NotANumber(what);
        return value;
    }
    [[noreturn]] static void NotANumber(const char* what) {
        throw Difference(std::string("it holds other text where a number of ") + what + " should be");
    }
};

// The mesh of gmsh's current model, fetched entity by entity as the file
// names them.
class ModelMesh {
public:
    // leftOut: nodes the file leaves out when no element uses them.
    explicit ModelMesh(const std::unordered_set<std::size_t>& leftOut) {
        Gmsh::DimTags entities;
        Gmsh::model::getEntities(entities, -1);
        for (const auto& entity : entities) m_entities.insert(entity);
        if (leftOut.empty()) return;
        m_leftOut = leftOut;
        std::vector<int> types;
        std::vector<std::vector<std::size_t>> tags;
        std::vector<std::vector<std::size_t>> nodes;
        Gmsh::model::mesh::getElements(types, tags, nodes, -1, -1);
        for (const auto& ofType : nodes) {
            for (std::size_t node : ofType) m_leftOut.erase(node);
        }
    }
    // The nodes of an entity the file holds, with their coordinates.
    void NodesOf(int dim, int tag, std::vector<std::size_t>& tags, std::vector<double>& coordinates) {
        Gmsh::model::mesh::getNodes(tags, coordinates, m_parametric, dim, tag, false, false);
        if (m_leftOut.empty()) return;
        std::size_t kept = 0;
        for (std::size_t i = 0; i < tags.size(); ++i) {
            if (m_leftOut.count(tags[i])) continue;
            tags[kept] = tags[i];
            std::copy(&coordinates[3 * i], &coordinates[3 * i] + 3, &coordinates[3 * kept]);
            ++kept;
        }
        tags.resize(kept);
        coordinates.resize(3 * kept);
    }
    bool Has(int dim, int tag) const { return m_entities.count({dim, tag}) > 0; }
    std::size_t Count(int dim) const {
        return static_cast<std::size_t>(std::count_if(m_entities.begin(), m_entities.end(),
                                                      [dim](const auto& e) { return e.first == dim; }));
    }
    const std::set<std::pair<int, int>>& Entities() const { return m_entities; }

    struct Elements {
        std::vector<int> types;
        std::vector<std::vector<std::size_t>> tags;
        std::vector<std::vector<std::size_t>> nodes;
    };
    // The elements of one entity; the last entity asked for is kept, as the
    // file lists an entity's element types one after the other.
    const Elements& ElementsOf(int dim, int tag) {
        if (m_elementsEntity != std::make_pair(dim, tag)) {
            m_elementsEntity = {dim, tag};
            Gmsh::model::mesh::getElements(m_elements.types, m_elements.tags, m_elements.nodes, dim, tag);
            m_typesHeld[{dim, tag}] = static_cast<std::size_t>(std::count_if(
                m_elements.tags.begin(), m_elements.tags.end(), [](const auto& t) { return !t.empty(); }));
        }
        return m_elements;
    }
    // The number of element types with elements in the entity.
    std::size_t TypesHeld(int dim, int tag) {
        const auto known = m_typesHeld.find({dim, tag});
        return known != m_typesHeld.end() ? known->second : (ElementsOf(dim, tag), m_typesHeld[{dim, tag}]);
    }

private:
    std::set<std::pair<int, int>> m_entities;
    std::unordered_set<std::size_t> m_leftOut;
    std::vector<double> m_parametric;
    std::pair<int, int> m_elementsEntity{-1, -1};
    Elements m_elements;
    std::map<std::pair<int, int>, std::size_t> m_typesHeld;
};

void ReadFormat(Numbers& file) {
    if (file.Int("the format") != 1) throw Difference("its byte order is not this machine's");
    file.EndData("the end of the format");
}

void ReadPhysicalNames(FileReader& file) {
    const std::string countText = file.Line(9, "the physical names");
    if (countText.empty() || countText.find_first_not_of("0123456789") != std::string::npos) {
        throw Difference("its count of physical names is no number");
    }
    const unsigned long count = std::stoul(countText);
    for (unsigned long i = 0; i < count; ++i) {
        // "<dim> <tag> "<name>"": gmsh keeps names to 127 bytes.
        const std::string line = file.Line(300, "the physical names");
        const std::size_t quote = line.find('"');
        if (quote == std::string::npos || line.size() < quote + 2 || line.back() != '"' ||
            line.find_first_not_of("0123456789- ", 0) != quote) {
            throw Difference("physical name " + std::to_string(i + 1) + " is damaged");
        }
    }
    file.Expect("$EndPhysicalNames", "$EndPhysicalNames");
}

void ReadEntities(Numbers& file, const ModelMesh& mesh) {
    std::uint64_t counts[4];
    for (std::uint64_t& count : counts) count = file.Count(4 + 24 + 8, "the entities");
    file.EndRecord("the entities");
    std::set<std::pair<int, int>> seen;
    for (int dim = 0; dim < 4; ++dim) {
        if (counts[dim] != mesh.Count(dim)) {
            throw Difference("it lists " + std::to_string(counts[dim]) + " entities of dimension " +
                             std::to_string(dim) + ", the mesh holds " + std::to_string(mesh.Count(dim)));
        }
        for (std::uint64_t i = 0; i < counts[dim]; ++i) {
            const int tag = file.Int("the entities");
            if (!mesh.Has(dim, tag) || !seen.insert({dim, tag}).second) {
                throw Difference("its entity " + EntityText(dim, tag) + " is not one of the mesh");
            }
            file.SkipReals(dim == 0 ? 3 : 6, "the entities");
            file.SkipInts(file.Count(4, "the physical tags of an entity"), "the entities");
            if (dim > 0) file.SkipInts(file.Count(4, "the bounding entities of an entity"), "the entities");
            file.EndRecord("the entities");
        }
    }
    file.EndData("the end of the entities");
    file.File().Expect("$EndEntities", "$EndEntities");
}

// The header of the nodes or elements section: its block count, its entry
// count and the lowest and highest tag, one after the other.
struct SectionHeader {
    std::uint64_t blocks, total, lowest, highest;
};
SectionHeader ReadSectionHeader(Numbers& file, const char* blocksWhat, const char* what) {
    SectionHeader header{};
    header.blocks = file.Count(4 * 3 + 8, blocksWhat);
    header.total = file.Size(what);
    header.lowest = file.Size(what);
    header.highest = file.Size(what);
    file.EndRecord(what);
    return header;
}

// The tag range a section's header gives, against the tags of its blocks.
void CheckTagRange(std::uint64_t count, std::uint64_t lowest, std::uint64_t highest, std::uint64_t seenLowest,
                   std::uint64_t seenHighest, const char* what) {
    if (count > 0 && (lowest != seenLowest || highest != seenHighest)) {
        throw Difference(std::string("the tag range of its ") + what + " does not match them");
    }
}

void ReadNodes(Numbers& file, ModelMesh& mesh, std::set<std::pair<int, int>>& entitiesSeen) {
    const auto [blocks, total, lowest, highest] = ReadSectionHeader(file, "the node blocks", "the nodes");
    std::uint64_t read = 0;
    std::uint64_t seenLowest = UINT64_MAX;
    std::uint64_t seenHighest = 0;
    std::vector<std::size_t> tags;
    std::vector<double> coordinates;
    std::vector<std::uint64_t> fileTags;
    std::vector<double> fileCoordinates;
    for (std::uint64_t b = 0; b < blocks; ++b) {
        const int dim = file.Int("a node block");
        const int tag = file.Int("a node block");
        const int isParametric = file.Int("a node block");
        if (dim < 0 || dim > 3 || (isParametric != 0 && isParametric != 1)) {
            throw Difference("node block " + std::to_string(b + 1) + " is damaged");
        }
        if (!mesh.Has(dim, tag)) {
            throw Difference("node block " + std::to_string(b + 1) + " names no entity of the mesh");
        }
        const std::size_t perNode = 3 + (isParametric ? static_cast<std::size_t>(dim) : 0);
        const std::uint64_t count = file.Count(8 + 8 * perNode, "the nodes of a block");
        file.EndRecord("a node block");
        if (!entitiesSeen.insert({dim, tag}).second) {
            throw Difference("it lists the nodes of entity " + EntityText(dim, tag) + " twice");
        }
        mesh.NodesOf(dim, tag, tags, coordinates);
        if (count != tags.size()) {
            throw Difference("it lists " + std::to_string(count) + " nodes of entity " + EntityText(dim, tag) +
                             ", the mesh holds " + std::to_string(tags.size()));
        }
        fileTags.resize(count);
        fileCoordinates.resize(count * perNode);
        file.Sizes(fileTags.data(), count, 1, "the node tags");
        file.Reals(fileCoordinates.data(), count * perNode, perNode, "the node coordinates");
        for (std::size_t i = 0; i < count; ++i) {
            // Bit for bit as written: a coordinate the reader would get back
            // otherwise is a difference.
            bool same = fileTags[i] == tags[i];
            for (std::size_t k = 0; same && k < 3; ++k) {
                const double expected = file.AsWritten(coordinates[3 * i + k]);
                same = std::memcmp(&fileCoordinates[i * perNode + k], &expected, sizeof(double)) == 0;
            }
            if (!same) {
                throw Difference(fileTags[i] == tags[i]
                                     ? "the coordinates of node " + std::to_string(tags[i]) + " of entity " +
                                           EntityText(dim, tag) + " differ from the mesh's"
                                     : "node " + std::to_string(fileTags[i]) + " of entity " + EntityText(dim, tag) +
                                           " stands where the mesh has node " + std::to_string(tags[i]));
            }
        }
        if (count > 0) {
            seenLowest = std::min<std::uint64_t>(seenLowest, *std::min_element(fileTags.begin(), fileTags.end()));
            seenHighest = std::max<std::uint64_t>(seenHighest, *std::max_element(fileTags.begin(), fileTags.end()));
        }
        read += count;
    }
    if (read != total) throw Difference("its node count does not match its node blocks");
    CheckTagRange(total, lowest, highest, seenLowest, seenHighest, "nodes");
    file.EndData("the end of the nodes");
    file.File().Expect("$EndNodes", "$EndNodes");
}

void ReadElements(Numbers& file, ModelMesh& mesh, std::map<std::pair<int, int>, std::set<int>>& blocksSeen) {
    const auto [blocks, total, lowest, highest] = ReadSectionHeader(file, "the element blocks", "the elements");
    std::uint64_t read = 0;
    std::uint64_t seenLowest = UINT64_MAX;
    std::uint64_t seenHighest = 0;
    std::vector<std::uint64_t> chunk;
    for (std::uint64_t b = 0; b < blocks; ++b) {
        const int dim = file.Int("an element block");
        const int tag = file.Int("an element block");
        const int type = file.Int("an element block");
        if (dim < 0 || dim > 3 || !mesh.Has(dim, tag)) {
            throw Difference("element block " + std::to_string(b + 1) + " names no entity of the mesh");
        }
        if (!blocksSeen[{dim, tag}].insert(type).second) {
            throw Difference("it lists the elements of type " + std::to_string(type) + " of entity " +
                             EntityText(dim, tag) + " twice");
        }
        const ModelMesh::Elements& elements = mesh.ElementsOf(dim, tag);
        const auto at = std::find(elements.types.begin(), elements.types.end(), type);
        if (at == elements.types.end() || elements.tags[at - elements.types.begin()].empty()) {
            throw Difference("it lists elements of type " + std::to_string(type) + " in entity " +
                             EntityText(dim, tag) + ", which holds none");
        }
        const std::vector<std::size_t>& tags = elements.tags[at - elements.types.begin()];
        const std::vector<std::size_t>& nodes = elements.nodes[at - elements.types.begin()];
        const std::size_t perElement = nodes.size() / tags.size();
        const std::uint64_t count = file.Count(8 * (1 + perElement), "the elements of a block");
        file.EndRecord("an element block");
        if (count != tags.size()) {
            throw Difference("it lists " + std::to_string(count) + " elements of type " + std::to_string(type) +
                             " in entity " + EntityText(dim, tag) + ", the mesh holds " +
                             std::to_string(tags.size()));
        }
        // In chunks, so that the read-back never holds a large block twice.
        constexpr std::size_t kChunk = 1 << 15;
        for (std::size_t first = 0; first < count; first += kChunk) {
            const std::size_t n = std::min<std::size_t>(kChunk, count - first);
            chunk.resize(n * (1 + perElement));
            file.Sizes(chunk.data(), chunk.size(), 1 + perElement, "the elements");
            for (std::size_t i = 0; i < n; ++i) {
                const std::uint64_t* record = &chunk[i * (1 + perElement)];
                const std::size_t k = first + i;
                if (record[0] != tags[k] ||
                    !std::equal(record + 1, record + 1 + perElement, nodes.begin() + k * perElement)) {
                    throw Difference(record[0] == tags[k]
                                         ? "the nodes of element " + std::to_string(tags[k]) + " of entity " +
                                               EntityText(dim, tag) + " differ from the mesh's"
                                         : "element " + std::to_string(record[0]) + " of entity " +
                                               EntityText(dim, tag) + " stands where the mesh has element " +
                                               std::to_string(tags[k]));
                }
                seenLowest = std::min<std::uint64_t>(seenLowest, record[0]);
                seenHighest = std::max<std::uint64_t>(seenHighest, record[0]);
            }
        }
        read += count;
    }
    if (read != total) throw Difference("its element count does not match its element blocks");
    CheckTagRange(total, lowest, highest, seenLowest, seenHighest, "elements");
    file.EndData("the end of the elements");
    file.File().Expect("$EndElements", "$EndElements");
}

// text: whether an ASCII file is read too; leftOut: nodes it may leave out
// when no element uses them.
void ReadFile(const std::string& path, bool text, const std::unordered_set<std::size_t>& leftOut) {
    static_assert(sizeof(std::size_t) == 8 && sizeof(double) == 8 && sizeof(int) == 4,
                  "binary MSH 4.1 as gmsh writes it here");
    FileReader file(path);
    ModelMesh mesh(leftOut);
    file.Expect("$MeshFormat", "$MeshFormat at its start");
    const std::string format = file.Line(16, "the format line");
    BinaryNumbers binaryNumbers(file);
    TextNumbers textNumbers(file);
    Numbers* numbers = nullptr;
    if (format == "4.1 1 8") {
        numbers = &binaryNumbers;
        ReadFormat(binaryNumbers);
    } else if (text && format == "4.1 0 8") {
        numbers = &textNumbers;
    } else {
        throw Difference(text ? "it lacks the format line \"4.1 0 8\" or \"4.1 1 8\""
                              : "it lacks the format line \"4.1 1 8\"");
    }
    file.Expect("$EndMeshFormat", "$EndMeshFormat");
    std::set<std::string> sections;
    std::set<std::pair<int, int>> nodeEntities;
    std::map<std::pair<int, int>, std::set<int>> elementBlocks;
    while (!file.AtEnd()) {
        const std::string line = file.Line(64, "a section's name");
        if (line.size() < 2 || line[0] != '$' ||
            !std::all_of(line.begin(), line.end(),
                         [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '$'; })) {
            throw Difference("it holds other bytes where a section should start");
        }
        if (!sections.insert(line).second) throw Difference("it holds the section " + line + " twice");
        if (line == "$PhysicalNames") {
            ReadPhysicalNames(file);
        } else if (line == "$Entities") {
            ReadEntities(*numbers, mesh);
        } else if (line == "$Nodes") {
            ReadNodes(*numbers, mesh, nodeEntities);
        } else if (line == "$Elements") {
            ReadElements(*numbers, mesh, elementBlocks);
        } else {
            // The master mesh has no periodic nodes, partitions,
            // parametrizations or views.
            throw Difference("it holds the section " + line + ", which a mesh written here does not have");
        }
    }
    // gmsh leaves out empty sections: what the file does not list, the mesh
    // must not hold either.
    if (!sections.count("$Entities") && !mesh.Entities().empty()) throw Difference("it lacks its entities");
    std::vector<std::size_t> tags;
    std::vector<double> coordinates;
    for (const auto& entity : mesh.Entities()) {
        if (!nodeEntities.count(entity)) {
            mesh.NodesOf(entity.first, entity.second, tags, coordinates);
            if (!tags.empty()) {
                throw Difference("it lacks the nodes of entity " + EntityText(entity.first, entity.second));
            }
        }
        // Every block the file lists is one of the entity's types.
        const auto listed = elementBlocks.find(entity);
        const std::size_t typesListed = listed == elementBlocks.end() ? 0 : listed->second.size();
        if (mesh.TypesHeld(entity.first, entity.second) != typesListed) {
            throw Difference("it lacks elements of entity " + EntityText(entity.first, entity.second));
        }
    }
}

// A difference, or gmsh's refusal to give the mesh.
bool Confirm(const Mesh& mesh, const std::string& path, bool text, const std::unordered_set<std::size_t>& leftOut,
             std::string& difference) {
    try {
        MeshEngineWrapper::getInstance().ActivateMesh(mesh);
        ReadFile(path, text, leftOut);
        return true;
    } catch (const std::exception& e) {
        difference = e.what();
        return false;
    }
}

}  // namespace

bool Mesh::ConfirmExactMeshFile(const std::string& path, std::string& difference) const {
    return Confirm(*this, path, false, {}, difference);
}

bool Mesh::ConfirmWrittenMeshFile(const std::string& path, const std::unordered_set<std::size_t>& leftOut,
                                  std::string& difference) const {
    return Confirm(*this, path, true, leftOut, difference);
}

}  // namespace Vorn
