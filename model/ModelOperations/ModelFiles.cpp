#include "model/ModelOperations/ModelFiles.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <unordered_map>
#include <vector>

#include <sys/stat.h>

#include <TCollection_AsciiString.hxx>
#include <TDF_ChildIterator.hxx>
#include <TDataStd_AsciiString.hxx>
#include <TDataStd_BooleanArray.hxx>
#include <TDataStd_Name.hxx>
#include <TDataStd_Real.hxx>

#include "core/IOTools/Checksum.h"
#include "core/IOTools/DirectoryLock.h"
#include "core/IOTools/FileTools.h"
#include "core/IOTools/StagedWrite.h"
#include "core/IOTools/TemporaryName.h"
#include "core/IOTools/WriterLock.h"
#include "core/Log/Log.h"
#include "core/Process/ProcessInfo.h"
#include "geometry/Entities/GeometricShape.h"
#include "geometry/ShapeTesselation/Tesselator.h"
#include "mesh/Entities/FileNames.h"
#include "mesh/Entities/Mesh.h"
#include "model/ModelInstances/GeometryInstance.h"
#include "model/ModelInstances/ModelItemInstance.h"

namespace Vorn {

namespace {

// Blocks after a document's own bytes are framed so that they are found
// from their end: a start marker (8 bytes), the body, the checksum of both
// (8), the block's whole length (8), an end marker (8). Numbers are
// little-endian.
constexpr std::size_t kFrame = 8 + 8 + 8 + 8;
// The seal, the last block of the file; its body: format 1 (4 bytes),
// record length (4), document length (8), document checksum (8), the record.
constexpr char kSealStart[] = "VORNSEAL";
constexpr char kSealEnd[] = "VORNSEND";
constexpr std::uint32_t kSealFormat = 1;
constexpr std::size_t kSealHead = 4 + 4 + 8 + 8;
constexpr std::size_t kSealFixed = kFrame + kSealHead;
constexpr std::size_t kLongestRecord = 4096;
// The identity note, the last block of the document's own bytes; its body is
// the identity record's text, then a zero byte, kNamesMark and each T2G file
// the document names, each after a zero byte (no file name holds one; the
// record's reader stops at the first, as readers of before the list did).
constexpr char kNoteStart[] = "VORNHOME";
constexpr char kNoteEnd[] = "VORNHEND";
constexpr std::size_t kLongestNote = 64 * 1024;
constexpr char kNamesMark[] = "t2g";
// What a sweep reads of each document beside its own: the seal and, mostly,
// the note fit in it.
constexpr std::size_t kTailRead = 4096;
// How every document begins, sealed or not: the magic number of Open
// CASCADE's binary file format (FSD_BinaryFile), which its binary storage
// driver writes first.
const std::string kDocumentStart = "BINFILE";

void PutNumber(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

std::uint64_t GetNumber(const std::string& in, std::size_t at, int bytes) {
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(in[at + i]);
    return value;
}

// Reads size bytes at offset at of a file into bytes; false when the file
// ends before (or cannot be read).
using ReadBytes = std::function<bool(std::string& bytes, std::size_t size, std::uint64_t at)>;

// ReadBytes of the stream.
ReadBytes StreamReader(std::ifstream& in) {
    return [&in](std::string& bytes, std::size_t size, std::uint64_t at) {
        bytes.assign(size, '\0');
        in.clear();
        in.seekg(static_cast<std::streamoff>(at));
        in.read(&bytes[0], static_cast<std::streamsize>(size));
        return static_cast<std::size_t>(in.gcount()) == size;
    };
}

// The framed block of body between the markers start and end.
std::string FramedBlock(const char* start, const char* end, const std::string& body) {
    std::string bytes(start, 8);
    bytes += body;
    Checksum64 sum;
    sum.Update(bytes.data(), bytes.size());
    PutNumber(bytes, sum.Digest(), 8);
    PutNumber(bytes, bytes.size() + 16, 8);
    bytes.append(end, 8);
    return bytes;
}

// Reads the framed block that ends at offset at of the file, its body at
// most longest bytes. Absent: no end marker there; Damaged: an end marker
// whose block does not hold together.
SealState ReadFramedBlock(const ReadBytes& read, std::uint64_t at, const char* start, const char* end,
                          std::size_t longest, std::string& body) {
    std::string tail;
    if (at < kFrame || !read(tail, 16, at - 16) || tail.compare(8, 8, end, 8) != 0) {
        return SealState::Absent;
    }
    const std::uint64_t length = GetNumber(tail, 0, 8);
    if (length < kFrame || length > kFrame + longest || length > at) return SealState::Damaged;
    std::string bytes;
    if (!read(bytes, static_cast<std::size_t>(length), at - length) ||
        bytes.compare(0, 8, start, 8) != 0) {
        return SealState::Damaged;
    }
    const std::size_t summed = static_cast<std::size_t>(length) - 24;
    Checksum64 sum;
    sum.Update(bytes.data(), summed);
    if (sum.Digest() != GetNumber(bytes, summed, 8)) return SealState::Damaged;
    body = bytes.substr(8, summed - 8);
    return SealState::Present;
}

// digits (a multiple of 8) random lower-case hexadecimal digits.
// Platform mapping: std::random_device reads the kernel's random source
// (getrandom / /dev/urandom; rand_s, that is RtlGenRandom, on Windows).
std::string RandomHex(int digits) {
    std::random_device source;
    std::string text;
    for (int i = 0; i < digits / 8; ++i) {
        char part[9];
        std::snprintf(part, sizeof(part), "%08x", static_cast<unsigned>(source()));
        text += part;
    }
    return text;
}

// What a save writes into its master mesh directory.
constexpr char kMasterMeshFile[] = "DefaultMasterMesh.msh";

std::atomic<SaveStageHook> g_hook{nullptr};
std::atomic<LoadStageHook> g_loadHook{nullptr};

}  // namespace

std::string MeshRecord::ToText() const {
    return directory + " " + std::to_string(size) + " " + Checksum64::ToText(checksum);
}

bool MeshRecord::FromText(const std::string& text, MeshRecord& record) {
    std::istringstream in(text);
    std::string directory, size, checksum, extra;
    if (!(in >> directory >> size >> checksum) || (in >> extra)) return false;
    if (directory.empty() || directory == "." || directory == ".." ||
        directory.find_first_of("/\\") != std::string::npos || size.empty() ||
        size.find_first_not_of("0123456789") != std::string::npos || size.size() > 19) {
        return false;
    }
    MeshRecord read;
    read.directory = directory;
    read.size = std::stoull(size);
    if (!Checksum64::FromText(checksum, read.checksum)) return false;
    record = read;
    return true;
}

bool AppendSeal(const std::string& path, const DocumentSeal& seal, std::string& problem) {
    if (seal.meshRecord.size() > kLongestRecord) {
        problem = "the mesh record is too long";
        return false;
    }
    std::string body;
    PutNumber(body, kSealFormat, 4);
    PutNumber(body, seal.meshRecord.size(), 4);
    PutNumber(body, seal.documentLength, 8);
    PutNumber(body, seal.documentChecksum, 8);
    body += seal.meshRecord;
    // The document's own bytes end at documentLength: anything after them
    // (a seal of an earlier save) goes before the new seal is appended.
    std::error_code ec;
    std::filesystem::resize_file(path, seal.documentLength, ec);
    if (ec) {
        problem = "cannot seal " + path + ": " + ec.message();
        return false;
    }
    if (!FileTools::AppendToFile(path, FramedBlock(kSealStart, kSealEnd, body), problem)) {
        problem = "cannot write the seal of " + problem;
        return false;
    }
    return true;
}

namespace {

// The seal of a file of fileSize bytes, read through read (ReadSeal).
SealState ParseSeal(const ReadBytes& read, std::uint64_t fileSize, DocumentSeal& seal, std::string& problem) {
    if (fileSize < kSealFixed) return SealState::Absent;
    std::string body;
    const SealState state = ReadFramedBlock(read, fileSize, kSealStart, kSealEnd, kSealHead + kLongestRecord,
                                            body);
    if (state == SealState::Absent) return state;
    problem = "its checksum record is damaged";
    if (state == SealState::Damaged || body.size() < kSealHead || GetNumber(body, 0, 4) != kSealFormat ||
        GetNumber(body, 4, 4) != body.size() - kSealHead) {
        return SealState::Damaged;
    }
    seal.documentLength = GetNumber(body, 8, 8);
    seal.documentChecksum = GetNumber(body, 16, 8);
    seal.meshRecord = body.substr(kSealHead);
    if (seal.documentLength != fileSize - (body.size() + kFrame)) return SealState::Damaged;
    problem.clear();
    return SealState::Present;
}

// The T2G file names a note's body lists after its record; false when it
// lists none (a note of before the list, or one too long to hold it).
bool NoteGeometryFiles(const std::string& body, std::set<std::string>& names) {
    const std::string mark = std::string(1, '\0') + kNamesMark;
    const std::size_t at = body.find('\0');
    if (at == std::string::npos || body.compare(at, mark.size(), mark) != 0) return false;
    std::size_t next = at + mark.size();
    if (next != body.size() && body[next] != '\0') return false;
    while (next < body.size()) {
        const std::size_t end = std::min(body.find('\0', next + 1), body.size());
        const std::string name = body.substr(next + 1, end - next - 1);
        if (!GeometricShape::IsPlainFileName(name)) return false;
        names.insert(name);
        next = end;
    }
    return true;
}

}  // namespace

SealState ReadSeal(const std::string& path, DocumentSeal& seal, std::string& problem) {
    std::ifstream in(path, std::ios::binary);
    std::error_code ec;
    const std::uint64_t fileSize = std::filesystem::file_size(path, ec);
    if (!in || ec) {
        problem = "cannot open " + path + (ec ? ": " + ec.message() : std::string());
        return SealState::Damaged;
    }
    return ParseSeal(StreamReader(in), fileSize, seal, problem);
}

bool AppendIdentityNote(const std::string& path, const DocumentIdentityRecord& record,
                        const std::set<std::string>& geometryFiles, std::string& problem) {
    const std::string text = record.ToText();
    if (text.size() > kLongestNote) {
        problem = "the identity record of " + path + " is too long";
        return false;
    }
    std::string names = std::string(1, '\0') + kNamesMark;
    for (const std::string& name : geometryFiles) names += '\0' + name;
    // A list too long for a note is left out: the note then names every
    // asset of its identity to the sweeps that read it.
    const std::string body = text.size() + names.size() <= kLongestNote ? text + names : text;
    if (!FileTools::AppendToFile(path, FramedBlock(kNoteStart, kNoteEnd, body), problem)) {
        problem = "cannot write the identity record of " + problem;
        return false;
    }
    return true;
}

bool ReadIdentityNote(const std::string& path, const DocumentSeal& seal, DocumentIdentityRecord& record) {
    std::ifstream in(path, std::ios::binary);
    std::string body;
    return in && ReadFramedBlock(StreamReader(in), seal.documentLength, kNoteStart, kNoteEnd, kLongestNote, body) ==
                     SealState::Present &&
           DocumentIdentityRecord::FromText(body, record);
}

bool ReadDocumentNames(const std::string& path, const std::set<std::string>& identities, DocumentNames& names,
                       std::string& problem, FileStamp* stamp) {
    names = DocumentNames();
    std::string tail;
    std::uint64_t fileSize = 0;
    std::string head;
    const int error = FileTools::ReadTail(path, kTailRead, tail, fileSize, stamp, &head, kDocumentStart.size());
    // No document there: nothing, a link to nothing or a loop, no regular file.
    if (error == ENOENT || error == ENOTDIR || error == ELOOP || error == ENXIO || error == EINVAL) return true;
    if (error != 0) {
        problem = "cannot read " + path + ": " + FileTools::SystemErrorText(error);
        return false;
    }
    names.beginsLikeDocument = head == kDocumentStart;
    // The tail from memory; what lies before it (a long note) read again.
    const std::uint64_t tailStart = fileSize - tail.size();
    const ReadBytes read = [&](std::string& bytes, std::size_t size, std::uint64_t at) {
        if (at + size > fileSize) return false;
        if (at >= tailStart) {
            bytes = tail.substr(static_cast<std::size_t>(at - tailStart), size);
            return true;
        }
        std::string ignored;
        return FileTools::ReadAt(path, at, size, bytes, ignored);
    };
    DocumentSeal seal;
    names.seal = ParseSeal(read, fileSize, seal, problem);
    if (names.seal != SealState::Present) return true;
    MeshRecord record;
    if (!MeshRecord::FromText(seal.meshRecord, record)) {
        names.seal = SealState::Damaged;
        problem = "its checksum record is damaged";
        return true;
    }
    names.meshDirectory = record.directory;
    names.identity = IdentityOfMasterMeshDirectory(record.directory);
    if (names.identity.empty() || identities.count(names.identity) == 0) return true;
    std::string body;
    DocumentIdentityRecord note;
    if (ReadFramedBlock(read, seal.documentLength, kNoteStart, kNoteEnd, kLongestNote, body) == SealState::Present &&
        DocumentIdentityRecord::FromText(body, note) && note.id == names.identity) {
        names.listsGeometryFiles = NoteGeometryFiles(body, names.geometryFiles);
    }
    if (!names.listsGeometryFiles) names.geometryFiles.clear();
    return true;
}

namespace {
// Both on the main shape label, beside its shape record.
Handle(TDataStd_AsciiString) GeometryRecordAttribute(const TDF_Label& label) {
    Handle(TDataStd_AsciiString) attribute;
    if (!label.IsNull()) label.FindAttribute(TDataStd_AsciiString::GetID(), attribute);
    return attribute;
}
}  // namespace

std::string ModelFileStem(const std::string& name) {
    static const char kHex[] = "0123456789ABCDEF";
    if (name.empty()) return "%";
    if (name == "." || name == "..") return name == "." ? "%2E" : "%2E%2E";
    std::string stem;
    stem.reserve(name.size());
    for (char c : name) {
        if (c == '/' || c == '\\' || c == ':' || c == '%') {
            const unsigned char u = static_cast<unsigned char>(c);
            stem += '%';
            stem += kHex[u >> 4];
            stem += kHex[u & 0x0f];
        } else {
            stem += c;
        }
    }
    constexpr std::size_t kLongest = 255 - 4;
    if (stem.size() <= kLongest) return stem;
    Checksum64 sum;
    sum.Update(name.data(), name.size());
    const std::string tail = "%%" + Checksum64::ToText(sum.Digest());
    // Not inside a UTF-8 character, not inside an escape.
    stem = FileTools::ShortenToBytes(std::move(stem), kLongest - tail.size());
    const std::size_t cut = stem.size();
    if (cut >= 1 && stem[cut - 1] == '%') stem.resize(cut - 1);
    else if (cut >= 2 && stem[cut - 2] == '%') stem.resize(cut - 2);
    return stem + tail;
}

std::string GeometryFileRecord::ToText() const { return std::to_string(size) + " " + Checksum64::ToText(checksum); }

bool GeometryFileRecord::FromText(const std::string& text, GeometryFileRecord& record) {
    std::istringstream in(text);
    std::string size, checksum, extra;
    if (!(in >> size >> checksum) || (in >> extra) || size.empty() ||
        size.find_first_not_of("0123456789") != std::string::npos || size.size() > 19) {
        return false;
    }
    GeometryFileRecord read;
    read.size = std::stoull(size);
    if (!Checksum64::FromText(checksum, read.checksum)) return false;
    record = read;
    return true;
}

void SetGeometryMeshSize(const TDF_Label& mainLabel, double size) {
    if (!mainLabel.IsNull()) TDataStd_Real::Set(mainLabel, size);
}

bool GetGeometryMeshSize(const TDF_Label& mainLabel, double& size) {
    Handle(TDataStd_Real) attribute;
    if (mainLabel.IsNull() || !mainLabel.FindAttribute(TDataStd_Real::GetID(), attribute)) return false;
    const double value = attribute->Get();
    if (!std::isfinite(value) || value <= 0.0) return false;
    size = value;
    return true;
}

bool RecordGeometryFile(const TDF_Label& mainLabel, const std::string& path, std::string& problem) {
    if (mainLabel.IsNull()) {
        problem = "the main shape has no record";
        return false;
    }
    GeometryFileRecord record;
    std::error_code ec;
    record.size = std::filesystem::file_size(path, ec);
    if (ec) {
        problem = "cannot read " + path + ": " + ec.message();
        return false;
    }
    if (!ChecksumOfFile(path, record.checksum, problem)) return false;
    TDataStd_AsciiString::Set(mainLabel, TCollection_AsciiString(record.ToText().c_str()));
    return true;
}

GeometryFileState CheckGeometryFile(const TDF_Label& mainLabel, const std::string& path, std::string& problem) {
    const Handle(TDataStd_AsciiString) attribute = GeometryRecordAttribute(mainLabel);
    if (attribute.IsNull()) return GeometryFileState::Unrecorded;
    GeometryFileRecord record;
    if (!GeometryFileRecord::FromText(attribute->Get().ToCString(), record)) {
        // A record that is no record vouches for nothing: the file is
        // treated like one that differs, and rebuilt.
        problem = "its record in the document is damaged";
        return GeometryFileState::Differs;
    }
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(status)) {
        problem = "it is missing";
        return GeometryFileState::Differs;
    }
    if (!std::filesystem::is_regular_file(status)) {
        problem = "it is not a file";
        return GeometryFileState::Differs;
    }
    const std::uint64_t size = std::filesystem::file_size(path, ec);
    if (ec || size != record.size) {
        problem = "its size differs from the one saved with the document";
        return GeometryFileState::Differs;
    }
    std::uint64_t checksum = 0;
    if (!ChecksumOfFile(path, checksum, problem)) return GeometryFileState::Differs;
    if (checksum != record.checksum) {
        problem = "its content differs from the one saved with the document";
        return GeometryFileState::Differs;
    }
    return GeometryFileState::Matches;
}

namespace {

// The file name of the main shape of a geometry instance label; false for
// the instance root and for an instance without a main shape with a file.
bool MainShapeFileName(const TDF_Label& label, std::string& fileName) {
    Handle(TDataStd_BooleanArray) flags;
    Handle(TDataStd_Name) name;
    if (label.Tag() == 0 || !label.FindAttribute(TDataStd_BooleanArray::GetID(), flags) || flags->Length() < 1 ||
        !flags->Value(flags->Lower()) || !label.FindAttribute(TDataStd_Name::GetID(), name)) {
        return false;
    }
    fileName = ExtendedStringToStdString(name->Get());
    return true;
}

}  // namespace

bool CheckGeometryFiles(const TDF_Label& geometryRoot, const std::string& geometryDirectory,
                        const std::string& owner, const char* function, std::string& problem,
                        std::vector<std::string>* written) {
    if (geometryRoot.IsNull()) return true;
    for (TDF_ChildIterator it(geometryRoot, false); it.More(); it.Next()) {
        const TDF_Label label = it.Value();
        std::string fileName;
        if (!MainShapeFileName(label, fileName)) continue;
        if (!GeometricShape::IsPlainFileName(fileName)) continue;  // never a path out of the directory
        const std::string path = geometryDirectory + "/" + fileName;
        std::string difference;
        switch (CheckGeometryFile(label, path, difference)) {
            case GeometryFileState::Matches: continue;
            case GeometryFileState::Unrecorded: continue;  // added before the records existed: as it is

            case GeometryFileState::Differs: break;
        }
        // Never written again in place: a copy of the document may name the
        // file (and hold it as it was saved).
        std::string newName;
        std::string reason;
        if (!FreeGeometryFileName(geometryDirectory, fileName, owner, true, newName, reason)) {
            problem = "the geometry file " + path + " is not the one saved with the model (" + difference +
                      ") and cannot be written again: " + reason;
            return false;
        }
        const std::string newPath = geometryDirectory + "/" + newName;
        if (TakeNewGeometryFile(label, geometryDirectory, fileName, newName, false, reason)) {
            if (written != nullptr) written->push_back(newPath);
            VORN_LOG_WARN("The geometry file " + path + " was not the one saved with the model (" + difference +
                              "); it was written again from the shapes the model holds, as " + newPath + ".",
                          function);
            continue;
        }
        problem = "the geometry file " + path + " is not the one saved with the model (" + difference +
                  ") and cannot be written again: " + reason;
        return false;
    }
    return true;
}

bool AdoptGeometryFiles(const TDF_Label& geometryRoot, const std::string& geometryDirectory,
                        const std::string& identity, std::string& problem) {
    if (geometryRoot.IsNull() || !IsDocumentIdentity(identity)) return true;
    const std::string own = GeometryInstance::OwnerSuffix(identity);
    for (TDF_ChildIterator it(geometryRoot, false); it.More(); it.Next()) {
        const TDF_Label label = it.Value();
        std::string fileName;
        if (!MainShapeFileName(label, fileName) || !GeometricShape::IsPlainFileName(fileName)) continue;
        // "<...>.<identity>.t2g" of another identity.
        if (fileName.size() <= own.size()) continue;
        const std::size_t end = fileName.size() - own.size();
        if (fileName[end] != '.' || fileName.compare(fileName.size() - 4, 4, ".t2g") != 0 ||
            !IsDocumentIdentity(fileName.substr(end + 1, identity.size())) || fileName.compare(end, own.size(), own) == 0) {
            continue;
        }
        const std::string from = geometryDirectory + "/" + fileName;
        std::error_code ec;
        std::string difference;
        const GeometryFileState state = CheckGeometryFile(label, from, difference);
        // A file that is not the recorded one (missing, changed) is left to
        // the check of the geometry files, which writes a new one from the
        // records under a new name of the identity.
        if (state != GeometryFileState::Matches &&
            !(state == GeometryFileState::Unrecorded && std::filesystem::is_regular_file(from, ec))) {
            continue;
        }
        std::string adopted;
        if (!FreeGeometryFileName(geometryDirectory, fileName.substr(0, end) + own, identity, false, adopted,
                                  problem)) {
            return false;
        }
        if (!CopyGeometryFile(from, geometryDirectory + "/" + adopted, problem)) return false;
        RenameGeometryFile(label, fileName, adopted);  // the same bytes: the file's record holds for the copy
    }
    return true;
}

bool CopyGeometryFile(const std::string& from, const std::string& to, std::string& problem) {
    std::ifstream in(from, std::ios::binary);
    std::stringstream bytes;
    if (in.is_open()) bytes << in.rdbuf();
    StagedWrite copy(to);
    auto write = [&]() {
        const int fd = FileTools::OpenTruncatedFile(copy.TemporaryPath(), problem);
        if (fd < 0) return false;
        const std::string content = bytes.str();
        int error = FileTools::WriteAll(fd, content.data(), content.size());
        if (const int closed = FileTools::CloseFile(fd); error == 0) error = closed;
        if (error != 0) problem = FileTools::SystemErrorText(error);
        return error == 0;
    };
    if (!in.is_open()) problem = "it cannot be opened";
    if (!in.is_open() || in.bad() || !copy.Begin(problem) || !write() || !copy.Commit(nullptr, problem)) {
        problem = "the geometry file " + from + " could not be copied to " + to + ": " + problem;
        return false;
    }
    return true;
}

bool TakeNewGeometryFile(const TDF_Label& mainLabel, const std::string& directory, const std::string& fileName,
                         const std::string& newName, bool written, std::string& problem) {
    const std::string newPath = directory + "/" + newName;
    if (!written) {
        double meshSize = 0.0;
        if (!GetGeometryMeshSize(mainLabel, meshSize)) {
            problem = "the document holds no mesh size to tessellate it with";
        } else {
            written = Tesselator::RewriteFromRecords(mainLabel, newPath, meshSize, problem);
        }
    }
    if (written && RecordGeometryFile(mainLabel, newPath, problem)) {
        RenameGeometryFile(mainLabel, fileName, newName);
        return true;
    }
    std::error_code ec;
    std::filesystem::remove(newPath, ec);
    return false;
}

void RenameGeometryFile(const TDF_Label& mainLabel, const std::string& from, const std::string& to) {
    if (mainLabel.IsNull()) return;
    const TCollection_ExtendedString name = ToStoredName(to);
    for (TDF_ChildIterator below(mainLabel, true); below.More(); below.Next()) {
        Handle(TDataStd_Name) stored;
        if (below.Value().FindAttribute(TDataStd_Name::GetID(), stored) &&
            ExtendedStringToStdString(stored->Get()) == from) {
            TDataStd_Name::Set(below.Value(), name);
        }
    }
    TDataStd_Name::Set(mainLabel, name);
}

bool FreeGeometryFileName(const std::string& geometryDirectory, const std::string& fileName,
                          const std::string& owner, bool revise, std::string& name, std::string& problem) {
    // Only a name at which nothing stands is free; one whose status cannot
    // be read (the folder cannot be searched, is no folder, the path is too
    // long) ends the search: no other name would fare better.
    auto free = [&](const std::string& candidate) {
        struct stat info {};
        if (::lstat((geometryDirectory + "/" + candidate).c_str(), &info) == 0) return 0;
        return errno == ENOENT ? 1 : -errno;
    };
    auto fail = [&](int error) {
        problem = "no name for a new geometry file can be had in " + geometryDirectory + ": " +
                  FileTools::SystemErrorText(error);
        return false;
    };
    if (!revise) {
        const int state = free(fileName);
        if (state < 0) return fail(-state);
        if (state == 1) {
            name = fileName;
            return true;
        }
    }
    // 64 random bits a draw: a name taken on every draw means something
    // other than chance answers.
    constexpr int kDraws = 64;
    for (int draw = 0; draw < kDraws; ++draw) {
        const std::string candidate = GeometryInstance::RevisedT2GFileName(fileName, RandomHex(16), owner);
        const int state = free(candidate);
        if (state < 0) return fail(-state);
        if (state == 1) {
            name = candidate;
            return true;
        }
    }
    problem = "no name for a new geometry file can be had in " + geometryDirectory + ": " + std::to_string(kDraws) +
              " names drawn for " + fileName + " were all taken";
    return false;
}

bool CheckWrittenMeshFile(const std::string& path, const Mesh& mesh, std::string& problem) {
    std::string difference;
    if (mesh.ConfirmExactMeshFile(path, difference)) return true;
    // Why the writes failed, where the system still tells: it answers a
    // further write at the end of the file as it answered gmsh's (a write
    // refused only for an instant leaves nothing to tell but the
    // difference).
    const std::string reason = FileTools::WriteFailureReason(path);
    problem = "the master mesh file " + path + " could not be written: " +
              (reason.empty() ? "it does not hold the mesh written into it (" + difference + ")" : reason);
    return false;
}

std::string NewDocumentIdentity() { return RandomHex(32); }

bool IsDocumentIdentity(const std::string& text) {
    return text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

std::string DocumentLocation(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path location = fs::absolute(path.empty() ? "." : path, ec);
    if (ec) return path;
    const fs::path resolved = fs::weakly_canonical(location, ec);
    return (ec ? location : resolved).lexically_normal().string();
}

std::string DocumentIdentityRecord::ToText() const {
    return id + " " + std::to_string(device) + " " + std::to_string(inode) + " " + location;
}

bool DocumentIdentityRecord::FromText(const std::string& text, DocumentIdentityRecord& record) {
    std::istringstream in(text);
    std::string id;
    unsigned long long device = 0;
    unsigned long long inode = 0;
    if (!(in >> id >> device >> inode) || !IsDocumentIdentity(id) || in.get() != ' ') return false;
    std::string location;
    std::getline(in, location, '\0');
    if (location.empty()) return false;
    record.id = id;
    record.device = device;
    record.inode = inode;
    record.location = location;
    return true;
}

bool IsHomeOf(const DocumentIdentityRecord& record, const std::string& path) {
    struct stat info {};
    // A hard link is a second name, a link at path another entry.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1) return false;
    return static_cast<unsigned long long>(info.st_dev) == record.device &&
           static_cast<unsigned long long>(info.st_ino) == record.inode && DocumentLocation(path) == record.location;
}

std::string NewMeshDirectoryName(const std::string& identity, unsigned counter) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto ticks = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
    std::string time = Checksum64::ToText(ticks);
    time.erase(0, time.find_first_not_of('0') == std::string::npos ? 15 : time.find_first_not_of('0'));
    return "master-" + identity + "-" + std::to_string(ProcessInfo::CurrentId()) + "-" + std::to_string(counter) +
           "-" + time;
}

std::string TemporaryDocumentName(const std::string& identity, unsigned counter) {
    return TemporaryName::Own("." + identity.substr(0, 8), TemporaryName::kSaving, counter, ".cbf").Text();
}

std::string TemporaryMeshDirectoryName(const std::string& identity, unsigned counter) {
    return TemporaryName::Own("." + identity.substr(0, 8), TemporaryName::kSaving, counter).Text();
}

std::set<std::string> GeometryFileNames(const TDF_Label& geometryRoot) {
    std::set<std::string> names;
    if (geometryRoot.IsNull()) return names;
    for (TDF_ChildIterator it(geometryRoot, false); it.More(); it.Next()) {
        std::string fileName;
        if (MainShapeFileName(it.Value(), fileName)) names.insert(fileName);
    }
    return names;
}

namespace {

bool IsHexDigits(const std::string& text, std::size_t at, std::size_t count) {
    if (text.size() < at + count) return false;
    for (std::size_t i = at; i < at + count; ++i) {
        if (std::string("0123456789abcdef").find(text[i]) == std::string::npos) return false;
    }
    return true;
}

// Whether the name is that of a save's temporary document or master mesh
// directory, ".<tag>.saving-<pid>-<n>-<mark>" followed by suffix.
bool IsSaveName(const std::string& name, const std::string& suffix) {
    TemporaryName parts;
    return TemporaryName::Parse(name, TemporaryName::kSaving, parts) && parts.counter >= 0 && parts.tail == suffix &&
           parts.head.size() == 9 && parts.head[0] == '.' && IsHexDigits(parts.head, 1, 8);
}

// Whether the name is that of the temporary file of a T2G file's rewrite
// or edit, "<T2G file>.rewriting-<pid>-<mark>" or "<T2G file>.tmp-<pid>-<mark>".
bool IsGeometryRewriteName(const std::string& name) {
    static const std::string kExtension = ".t2g";
    for (const char* kind : {TemporaryName::kRewriting, TemporaryName::kEdit}) {
        TemporaryName parts;
        if (TemporaryName::Parse(name, kind, parts) && parts.counter < 0 && parts.tail.empty() &&
            parts.head.size() > kExtension.size() &&
            parts.head.compare(parts.head.size() - kExtension.size(), kExtension.size(), kExtension) == 0) {
            return true;
        }
    }
    return false;
}

void RemoveSwept(const std::string& path, bool directory, const std::string& why) {
    const bool removed = directory ? FileTools::DeleteDirectoryRecursively(path) : FileTools::DeleteFileByPath(path);
    if (removed) {
        VORN_LOG_INFO("Removed " + path + ", " + why + ".", "Vorn::SweepModelDirectory");
    } else {
        VORN_LOG_WARN("Could not remove " + path + ", " + why + ".", "Vorn::SweepModelDirectory");
    }
}

// Removes what no writer holds (why ends the log line); tells what it did.
WriterLock::Removal RemoveUnheld(const std::string& path, bool directory, const std::string& why) {
    const WriterLock::Removal removal = WriterLock::RemoveUnlessHeld(path, directory);
    switch (removal) {
        case WriterLock::Removal::Removed:
            VORN_LOG_INFO("Removed " + path + ", " + why + ".", "Vorn::SweepModelDirectory");
            break;
        case WriterLock::Removal::Failed:
            VORN_LOG_WARN("Could not remove " + path + ", " + why + ".", "Vorn::SweepModelDirectory");
            break;
        case WriterLock::Removal::Held:
        case WriterLock::Removal::Gone: break;
    }
    return removal;
}

struct Entry {
    std::string name;
    std::string path;
    bool file = false;
    bool directory = false;
    bool link = false;
};

// The entries of a directory, links never followed (a link is neither a
// file nor a directory here). Their types come with the listing (the
// directory entry's type, kept by the iterator); a status call is made only
// where the file system does not tell the type in its listing.
std::vector<Entry> EntriesOf(const std::string& directory) {
    namespace fs = std::filesystem;
    std::vector<Entry> entries;
    std::error_code ec;
    fs::directory_iterator it(directory.empty() ? "." : directory, ec);
    if (ec) return entries;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const bool link = it->is_symlink(ec);
        if (ec) continue;
        // Not a link: the listing's type is the entry's own, and no status
        // call follows anything.
        const bool file = !link && it->is_regular_file(ec);
        const bool folder = !link && !file && !ec && it->is_directory(ec);
        if (ec) continue;
        entries.push_back({it->path().filename().string(), it->path().string(), file, folder, link});
    }
    return entries;
}

// What the documents of the model directory name of the owner's identity
// and of the one it replaced: its own document, and the copies of it and of
// the replaced one kept beside it.
struct NamedBeside {
    std::map<std::string, std::string> meshDirectories;  // name -> the document naming it
    std::map<std::string, std::string> geometryFiles;    // name -> the document naming it
    // Identities of which a document may name any T2G file (its note lists
    // none), with that document.
    std::map<std::string, std::string> everyGeometryFile;
    // A document whose identity cannot be told (a damaged seal, an unreadable
    // file): nothing of either identity goes while it is there.
    std::string unknown;
};

// What the sweeps of this process read of the documents beside their own,
// by path, with the stamp of the file read: a document whose file is the
// same and unchanged (device, inode, length, modification and change
// times) is not read again, so that a save beside many documents costs one
// status call for each. A document read while its identity did not matter
// has its note read when it comes to matter.
struct KnownDocument {
    FileStamp stamp;
    DocumentNames names;
    bool noteRead = false;
};
std::mutex g_knownDocumentsMutex;
std::unordered_map<std::string, KnownDocument> g_knownDocuments;
constexpr std::size_t kMostKnownDocuments = 65536;

// ReadDocumentNames, or what an earlier read of the same unchanged file
// gave; false as ReadDocumentNames.
bool KnownDocumentNames(const std::string& path, const std::set<std::string>& identities, DocumentNames& names,
                        std::string& problem) {
    FileStamp now;
    const int error = FileTools::Stamp(path, now);
    if (error == 0) {
        std::lock_guard<std::mutex> lock(g_knownDocumentsMutex);
        const auto known = g_knownDocuments.find(path);
        if (known != g_knownDocuments.end() && known->second.stamp == now &&
            (known->second.noteRead || identities.count(known->second.names.identity) == 0)) {
            names = known->second.names;
            return true;
        }
    }
    KnownDocument read;
    if (!ReadDocumentNames(path, identities, names, problem, &read.stamp)) return false;
    if (names.seal == SealState::Absent && read.stamp == FileStamp()) return true;  // no file: nothing to keep
    read.names = names;
    read.noteRead = identities.count(names.identity) != 0;
    std::lock_guard<std::mutex> lock(g_knownDocumentsMutex);
    if (g_knownDocuments.size() >= kMostKnownDocuments) g_knownDocuments.clear();
    g_knownDocuments[path] = std::move(read);
    return true;
}

// Whether a file is named like a document: ".cbf" in its name, in any
// case ("frame.cbf", "frame.CBF", "frame.cbf.bak", "frame.cbf~").
bool IsDocumentLikeName(const std::string& name) {
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find(".cbf") != std::string::npos;
}

NamedBeside ReadNamedBeside(const std::vector<Entry>& model, const SweepOwner& owner) {
    NamedBeside named;
    std::set<std::string> identities = {owner.identity};
    if (IsDocumentIdentity(owner.replaced)) identities.insert(owner.replaced);
    for (const Entry& entry : model) {
        // A document is a document whatever its name ("frame.cbf.bak",
        // "frame.cbf~", "frame.bak": the names people and tools give a kept
        // version): every regular file is read, and a link read through (it
        // names what it leads to). A save's temporary names nothing yet.
        // Only a file that begins like a document, or is named like one,
        // counts: any other that cannot be read, or whose end only resembles
        // a seal (a solver's output, another user's file), names nothing and
        // keeps nothing.
        if (!(entry.file || entry.link) || IsSaveName(entry.name, ".cbf")) continue;
        DocumentNames names;
        std::string problem;
        const bool read = KnownDocumentNames(entry.path, identities, names, problem);
        const bool document = IsDocumentLikeName(entry.name) || (read && names.beginsLikeDocument);
        if (!document) continue;
        if (!read || names.seal == SealState::Damaged) {
            if (named.unknown.empty()) named.unknown = entry.path + " (" + problem + ")";
            continue;
        }
        if (names.seal != SealState::Present || identities.count(names.identity) == 0) continue;
        named.meshDirectories.emplace(names.meshDirectory, entry.path);
        if (!names.listsGeometryFiles) named.everyGeometryFile.emplace(names.identity, entry.path);
        for (const std::string& name : names.geometryFiles) named.geometryFiles.emplace(name, entry.path);
    }
    return named;
}

}  // namespace

std::string IdentityOfMasterMeshDirectory(const std::string& name) {
    if (name.size() < 7 + 33 || name.compare(0, 7, "master-") != 0 || name[7 + 32] != '-') return "";
    const std::string identity = name.substr(7, 32);
    return IsDocumentIdentity(identity) ? identity : std::string();
}

namespace {

// The length of the run of bytes of set at text[at...].
std::size_t RunOf(const std::string& text, std::size_t at, const char* set) {
    if (at >= text.size()) return 0;
    const std::size_t end = text.find_first_not_of(set, at);
    return (end == std::string::npos ? text.size() : end) - at;
}

constexpr char kDecimal[] = "0123456789";
constexpr char kLowerHex[] = "0123456789abcdef";

// Whether text is a display-name part as MakeT2GFileName leaves it: no
// separator, no control byte, no run of dots, no dot at its end.
bool IsCleanedDisplayName(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char u = static_cast<unsigned char>(text[i]);
        if (text[i] == '/' || text[i] == '\\' || u < 0x20 || u == 0x7f) return false;
        if (text[i] == '.' && i > 0 && text[i - 1] == '.') return false;
    }
    return text.empty() || text.back() != '.';
}

// Whether stem is the part before ".<identity>.t2g" of a name the engine
// gives a T2G file: "<item>_<shape>_<display name>" (MakeT2GFileName),
// "<item>_<shape>-<revision>_<display name>" or "r<revision>_<stem>"
// (RevisedT2GFileName; revision: 16 lower-case hexadecimal digits), and a
// file adopted from another identity keeps its stem.
bool IsGeometryFileStem(const std::string& stem) {
    // An item ID of -1: a temporary shape, bound to no item.
    const std::size_t sign = !stem.empty() && stem[0] == '-' ? 1 : 0;
    const std::size_t item = sign + RunOf(stem, sign, kDecimal);
    if (item > sign && item < stem.size() && stem[item] == '_') {
        const std::size_t shape = RunOf(stem, item + 1, kDecimal);
        std::size_t at = item + 1 + shape;
        if (shape == 0 || at >= stem.size()) return false;
        if (stem[at] == '-') {
            if (RunOf(stem, at + 1, kLowerHex) != 16) return false;
            at += 17;
        }
        return at < stem.size() && stem[at] == '_' && IsCleanedDisplayName(stem.substr(at + 1));
    }
    if (stem.size() > 18 && stem[0] == 'r' && RunOf(stem, 1, kLowerHex) >= 16 && stem[17] == '_') {
        return IsGeometryFileStem(stem.substr(18)) || IsCleanedDisplayName(stem.substr(18));
    }
    return false;
}

}  // namespace

bool IsOwnMasterMeshDirectory(const std::string& name, const std::string& identity) {
    // "master-<identity>-<pid>-<n>-<time>": decimal process ID and counter,
    // the time in lower-case hexadecimal digits (NewMeshDirectoryName).
    if (!IsDocumentIdentity(identity) || name.size() <= 8 + identity.size() || name.compare(0, 7, "master-") != 0 ||
        name.compare(7, identity.size(), identity) != 0 || name[7 + identity.size()] != '-') {
        return false;
    }
    std::size_t at = 8 + identity.size();
    for (const char* digits : {kDecimal, kDecimal}) {
        const std::size_t run = RunOf(name, at, digits);
        if (run == 0 || run > 20 || at + run >= name.size() || name[at + run] != '-') return false;
        at += run + 1;
    }
    const std::size_t time = RunOf(name, at, kLowerHex);
    return time > 0 && time <= 16 && at + time == name.size();
}

bool IsOwnGeometryFile(const std::string& name, const std::string& identity) {
    if (!IsDocumentIdentity(identity) || name.size() > 255) return false;
    const std::string suffix = GeometryInstance::OwnerSuffix(identity);
    return name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
           IsGeometryFileStem(name.substr(0, name.size() - suffix.size()));
}

void SweepModelDirectory(const std::string& modelDirectory, const std::string& meshDirectory,
                         const std::string& geometryDirectory, const SweepOwner* owner) {
    // 1. Temporaries that no writer holds any more, whoever wrote them.
    const std::vector<Entry> model = EntriesOf(modelDirectory);
    const std::vector<Entry> mesh = EntriesOf(meshDirectory);
    const std::vector<Entry> geometry = EntriesOf(geometryDirectory);
    //    Only names the engine made (TemporaryName: their mark holds), of
    //    the kind that is written into that folder: any other file stays,
    //    whatever its name.
    for (const std::vector<Entry>* entries : {&model, &mesh, &geometry}) {
        const bool inModel = entries == &model;
        const bool inMesh = entries == &mesh;
        const bool inGeometry = entries == &geometry;
        for (const Entry& entry : *entries) {
            const bool temporary =
                entry.file ? (inModel && IsSaveName(entry.name, ".cbf")) ||
                                 (inGeometry && IsGeometryRewriteName(entry.name)) ||
                                 // Exports and other staged writes killed part-way, by their
                                 // own rule (StagedWrite::RemoveEndedWrites, on this listing).
                                 StagedWrite::WriterOf(entry.name) >= 0
                           : entry.directory && inMesh && IsSaveName(entry.name, "");
            if (temporary) RemoveUnheld(entry.path, entry.directory, "left by a write that ended");
        }
    }
    if (owner == nullptr || !IsDocumentIdentity(owner->identity)) return;

    // 2. The assets of the owner's identity (and of the one it replaced)
    //    that its committed document no longer names. Another document's
    //    assets carry another identity (or none: those of documents saved
    //    before identities existed).
    auto carrier = [&](const std::string& name, bool (*carries)(const std::string&, const std::string&)) {
        if (carries(name, owner->identity)) return owner->identity;
        if (owner->replaced != owner->identity && carries(name, owner->replaced)) return owner->replaced;
        return std::string();
    };
    std::vector<const Entry*> meshCandidates;
    std::vector<std::pair<const Entry*, std::string>> geometryCandidates;  // with the identity it carries
    for (const Entry& entry : mesh) {
        if (entry.directory && !carrier(entry.name, IsOwnMasterMeshDirectory).empty() &&
            entry.name != owner->meshDirectory) {
            meshCandidates.push_back(&entry);
        }
    }
    for (const Entry& entry : geometry) {
        if (!entry.file || owner->geometryFiles.count(entry.name) != 0) continue;
        const std::string identity = carrier(entry.name, IsOwnGeometryFile);
        if (!identity.empty()) geometryCandidates.emplace_back(&entry, identity);
    }
    if (meshCandidates.empty() && geometryCandidates.empty()) return;

    // 3. Of those, what another document of the model directory names stays:
    //    a copy kept beside its original carries the original's identity
    //    (and a document opened from such a copy and saved under its
    //    model's name replaces the original). Each document tells what it
    //    names in its last bytes.
    const NamedBeside named = ReadNamedBeside(model, *owner);
    if (!named.unknown.empty()) {
        VORN_LOG_INFO("Kept every file of the identity " + owner->identity +
                          (owner->replaced.empty() || owner->replaced == owner->identity
                               ? std::string()
                               : " and of " + owner->replaced) +
                          ": what the document " + named.unknown + " names cannot be told.",
                      "Vorn::SweepModelDirectory");
        return;
    }
    auto keptFor = [&](const std::string& path, const std::string& document) {
        VORN_LOG_INFO("Kept " + path + ", which its document no longer names but " + document + " does.",
                      "Vorn::SweepModelDirectory");
    };
    for (const Entry* entry : meshCandidates) {
        const auto by = named.meshDirectories.find(entry->name);
        if (by != named.meshDirectories.end()) {
            keptFor(entry->path, by->second);
            continue;
        }
        // A save writes the master mesh file into it and nothing else: a
        // folder that holds anything more (a user's notes, a folder, a link)
        // is not the engine's alone, and stays whole.
        std::string other;
        for (const Entry& inside : EntriesOf(entry->path)) {
            if (!(inside.file && inside.name == kMasterMeshFile)) {
                other = inside.name;
                break;
            }
        }
        if (other.empty()) {
            RemoveSwept(entry->path, true, "which no document names any more");
        } else {
            VORN_LOG_WARN("Kept " + entry->path + ", which no document names any more, but which holds " + other +
                              ", which a save does not write there.",
                          "Vorn::SweepModelDirectory");
        }
    }
    for (const auto& [entry, identity] : geometryCandidates) {
        const std::string* document = nullptr;
        if (const auto by = named.geometryFiles.find(entry->name); by != named.geometryFiles.end()) {
            document = &by->second;
        } else if (const auto every = named.everyGeometryFile.find(identity); every != named.everyGeometryFile.end()) {
            document = &every->second;
        }
        if (document != nullptr) {
            keptFor(entry->path, *document);
            continue;
        }
        // A model that wrote the file and has not saved it yet holds it
        // (Model::_holdNewGeometryFile), in this process or another.
        if (RemoveUnheld(entry->path, false, "which no document names any more") == WriterLock::Removal::Held) {
            VORN_LOG_INFO("Kept " + entry->path +
                              ", which no document names but a model not saved yet holds (or which cannot be "
                              "opened to tell).",
                          "Vorn::SweepModelDirectory");
        }
    }
}

void SetSaveStageHook(SaveStageHook hook) { g_hook.store(hook); }

void ReachSaveStage(SaveStage stage) {
    if (SaveStageHook hook = g_hook.load()) hook(stage);
}

void SetLoadStageHook(LoadStageHook hook) { g_loadHook.store(hook); }

void ReachLoadStage(LoadStage stage) {
    if (LoadStageHook hook = g_loadHook.load()) hook(stage);
}

}  // namespace Vorn
