#include "model/ModelOperations/ModelFiles.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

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
#include "core/Log/Log.h"
#include "core/Process/ProcessInfo.h"
#include "geometry/Entities/GeometricShape.h"
#include "geometry/ShapeTesselation/Tesselator.h"
#include "mesh/Entities/FileNames.h"
#include "mesh/Entities/Mesh.h"
#include "model/ModelInstances/ModelItemInstance.h"

namespace Vorn {

namespace {

// The seal: "VORNSEAL", format 1 (4 bytes), record length (4), document
// length (8), document checksum (8), the record, the checksum of all seal
// bytes before it (8), the seal's whole length (8), "VORNSEND". Numbers are
// little-endian.
constexpr char kSealStart[] = "VORNSEAL";
constexpr char kSealEnd[] = "VORNSEND";
constexpr std::uint32_t kSealFormat = 1;
constexpr std::size_t kSealFixed = 8 + 4 + 4 + 8 + 8 + 8 + 8 + 8;
constexpr std::size_t kLongestRecord = 4096;

void PutNumber(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

std::uint64_t GetNumber(const std::string& in, std::size_t at, int bytes) {
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(in[at + i]);
    return value;
}

// Reads size bytes at offset at of the stream; false when the stream ends
// before.
bool ReadAllAt(std::ifstream& in, std::string& bytes, std::size_t size, std::uint64_t at) {
    bytes.assign(size, '\0');
    in.clear();
    in.seekg(static_cast<std::streamoff>(at));
    in.read(&bytes[0], static_cast<std::streamsize>(size));
    return static_cast<std::size_t>(in.gcount()) == size;
}

// Whether the process that made a temporary name may still be using it.
bool ProcessMayRun(long pid) {
    if (pid == ProcessInfo::CurrentId()) return false;  // this process runs no other save
    return ProcessInfo::IsRunning(pid);
}

// Reads the decimal number at text[at...] up to the next '-' or '.' or the
// end; -1 when there is none.
long NumberAt(const std::string& text, std::size_t at, std::size_t* end) {
    std::size_t i = at;
    long value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - at < 10) {
        value = value * 10 + (text[i] - '0');
        ++i;
    }
    if (i == at) return -1;
    if (end) *end = i;
    return value;
}

// The pid of a temporary name "<prefix><pid>-<n><suffix>", or -1 when the
// name is not of that form.
long PidOfName(const std::string& name, const std::string& prefix, const std::string& suffix) {
    if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return -1;
    }
    std::size_t end = 0;
    const long pid = NumberAt(name, prefix.size(), &end);
    if (pid < 0 || end >= name.size() || name[end] != '-') return -1;
    std::size_t counterEnd = 0;
    if (NumberAt(name, end + 1, &counterEnd) < 0) return -1;
    // A master mesh directory goes on with "-<time>"; temporary names end here.
    const std::string rest = name.substr(counterEnd, name.size() - suffix.size() - counterEnd);
    if (!rest.empty() && (rest[0] != '-' || rest.find_first_not_of("0123456789abcdef", 1) != std::string::npos)) {
        return -1;
    }
    return pid;
}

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
    std::string bytes(kSealStart, 8);
    PutNumber(bytes, kSealFormat, 4);
    PutNumber(bytes, seal.meshRecord.size(), 4);
    PutNumber(bytes, seal.documentLength, 8);
    PutNumber(bytes, seal.documentChecksum, 8);
    bytes += seal.meshRecord;
    Checksum64 sum;
    sum.Update(bytes.data(), bytes.size());
    PutNumber(bytes, sum.Digest(), 8);
    PutNumber(bytes, bytes.size() + 16, 8);
    bytes.append(kSealEnd, 8);
    // The document's own bytes end at documentLength: anything after them
    // (a seal of an earlier save) goes before the new seal is appended.
    std::error_code ec;
    std::filesystem::resize_file(path, seal.documentLength, ec);
    if (ec) {
        problem = "cannot seal " + path + ": " + ec.message();
        return false;
    }
    if (!FileTools::AppendToFile(path, bytes, problem)) {
        problem = "cannot write the seal of " + problem;
        return false;
    }
    return true;
}

SealState ReadSeal(const std::string& path, DocumentSeal& seal, std::string& problem) {
    std::ifstream in(path, std::ios::binary);
    std::error_code ec;
    const std::uint64_t fileSize = std::filesystem::file_size(path, ec);
    if (!in || ec) {
        problem = "cannot open " + path + (ec ? ": " + ec.message() : std::string());
        return SealState::Damaged;
    }
    std::string tail;
    if (fileSize < kSealFixed || !ReadAllAt(in, tail, 16, fileSize - 16) ||
        tail.compare(8, 8, kSealEnd, 8) != 0) {
        return SealState::Absent;
    }
    problem = "its checksum record is damaged";
    const std::uint64_t length = GetNumber(tail, 0, 8);
    if (length < kSealFixed || length > kSealFixed + kLongestRecord || length > fileSize) {
        return SealState::Damaged;
    }
    std::string bytes;
    const std::uint64_t start = fileSize - length;
    if (!ReadAllAt(in, bytes, static_cast<std::size_t>(length), start)) return SealState::Damaged;
    const std::uint64_t recordLength = GetNumber(bytes, 12, 4);
    if (bytes.compare(0, 8, kSealStart, 8) != 0 || GetNumber(bytes, 8, 4) != kSealFormat ||
        recordLength != length - kSealFixed) {
        return SealState::Damaged;
    }
    const std::size_t summed = 32 + static_cast<std::size_t>(recordLength);
    Checksum64 sum;
    sum.Update(bytes.data(), summed);
    if (sum.Digest() != GetNumber(bytes, summed, 8)) return SealState::Damaged;
    seal.documentLength = GetNumber(bytes, 16, 8);
    seal.documentChecksum = GetNumber(bytes, 24, 8);
    seal.meshRecord = bytes.substr(32, static_cast<std::size_t>(recordLength));
    if (seal.documentLength != start) return SealState::Damaged;
    problem.clear();
    return SealState::Present;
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

bool CheckGeometryFiles(const TDF_Label& geometryRoot, const std::string& geometryDirectory, const char* function,
                        std::string& problem) {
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
        double meshSize = 0.0;
        std::string reason;
        if (!GetGeometryMeshSize(label, meshSize)) {
            reason = "the document holds no mesh size to tessellate it with";
        } else if (Tesselator::RewriteFromRecords(label, path, meshSize, reason) &&
                   RecordGeometryFile(label, path, reason)) {
            VORN_LOG_WARN("The geometry file " + path + " was not the one saved with the model (" + difference +
                              "); it was written again from the shapes the model holds.",
                          function);
            continue;
        }
        problem = "the geometry file " + path + " is not the one saved with the model (" + difference +
                  ") and cannot be written again: " + reason;
        return false;
    }
    return true;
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

std::string StemTag(const std::string& stem) {
    Checksum64 sum;
    sum.Update(stem.data(), stem.size());
    return Checksum64::ToText(sum.Digest()).substr(0, 8);
}

std::string NewMeshDirectoryName(const std::string& stem, unsigned counter) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto ticks = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
    std::string time = Checksum64::ToText(ticks);
    time.erase(0, time.find_first_not_of('0') == std::string::npos ? 15 : time.find_first_not_of('0'));
    return "master-" + StemTag(stem) + "-" + std::to_string(ProcessInfo::CurrentId()) + "-" + std::to_string(counter) +
           "-" + time;
}

std::string TemporaryDocumentName(const std::string& stem, unsigned counter) {
    return "." + StemTag(stem) + ".saving-" + std::to_string(ProcessInfo::CurrentId()) + "-" + std::to_string(counter) + ".cbf";
}

std::string TemporaryMeshDirectoryName(const std::string& stem, unsigned counter) {
    return "." + StemTag(stem) + ".saving-" + std::to_string(ProcessInfo::CurrentId()) + "-" + std::to_string(counter);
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

// The pid of a save's temporary name of any model, ".<tag>.saving-<pid>-<n>"
// followed by suffix; -1 otherwise.
long PidOfSaveName(const std::string& name, const std::string& suffix) {
    static const std::string kSaving = ".saving-";
    if (name.size() < 9 + kSaving.size() || name[0] != '.' || !IsHexDigits(name, 1, 8) ||
        name.compare(9, kSaving.size(), kSaving) != 0) {
        return -1;
    }
    return PidOfName(name, name.substr(0, 9 + kSaving.size()), suffix);
}

// The pid of a rewrite's temporary file, "<name>.rewriting-<pid>" or
// "<name>.tmp-<pid>", either perhaps going on with "-..." or "....";
// -1 otherwise.
long PidOfRewriteName(const std::string& name) {
    for (const char* marker : {".rewriting-", ".tmp-"}) {
        const std::size_t at = name.rfind(marker);
        if (at == std::string::npos || at == 0) continue;
        std::size_t end = 0;
        const std::size_t digits = at + std::char_traits<char>::length(marker);
        const long pid = NumberAt(name, digits, &end);
        if (pid > 0 && (end == name.size() || name[end] == '-' || name[end] == '.')) return pid;
    }
    return -1;
}

// The pid of a master mesh directory's name, "master-<tag>-<pid>-<n>-<time>";
// -1 for other names.
long PidOfMasterMeshName(const std::string& name) {
    static const std::string kMaster = "master-";
    if (name.size() < kMaster.size() + 9 || name.compare(0, kMaster.size(), kMaster) != 0 ||
        !IsHexDigits(name, kMaster.size(), 8) || name[kMaster.size() + 8] != '-') {
        return -1;
    }
    const long pid = PidOfName(name, name.substr(0, kMaster.size() + 9), "");
    return pid > 0 ? pid : -1;
}

void RemoveSwept(const std::string& path, bool directory, const std::string& why) {
    const bool removed = directory ? FileTools::DeleteDirectoryRecursively(path) : FileTools::DeleteFileByPath(path);
    if (removed) {
        VORN_LOG_INFO("Removed " + path + ", " + why + ".", "Vorn::SweepModelDirectory");
    } else {
        VORN_LOG_WARN("Could not remove " + path + ", " + why + ".", "Vorn::SweepModelDirectory");
    }
}

struct Entry {
    std::string name;
    std::string path;
    bool file = false;
    bool directory = false;
};

// The entries of a directory, links never followed (a link is neither a
// file nor a directory here).
std::vector<Entry> EntriesOf(const std::string& directory) {
    namespace fs = std::filesystem;
    std::vector<Entry> entries;
    std::error_code ec;
    fs::directory_iterator it(directory.empty() ? "." : directory, ec);
    if (ec) return entries;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const fs::file_status status = it->symlink_status(ec);
        if (ec) continue;
        entries.push_back({it->path().filename().string(), it->path().string(), fs::is_regular_file(status),
                           fs::is_directory(status)});
    }
    return entries;
}

// Whether the entry is a committed document: a file "<stem>.cbf" that is
// no save's temporary document.
bool IsDocument(const Entry& entry) {
    return entry.file && entry.name.size() > 4 && entry.name.compare(entry.name.size() - 4, 4, ".cbf") == 0 &&
           PidOfSaveName(entry.name, ".cbf") < 0;
}

// The directories other than the model directory whose documents may name
// what lies in the asset directories: every directory above an asset
// directory, its links resolved. An asset directory lies below its model
// directory once links are resolved (Model::ResolveAssetDirectory), so no
// document elsewhere can reach it.
std::vector<std::string> OtherDocumentDirectories(const std::string& modelDirectory,
                                                  const std::vector<std::string>& assetDirectories) {
    namespace fs = std::filesystem;
    auto canonical = [](const std::string& directory, fs::path& result) {
        std::error_code ec;
        const fs::path absolute = fs::absolute(directory.empty() ? "." : directory, ec);
        if (!ec) result = fs::weakly_canonical(absolute, ec).lexically_normal();
        if (!ec && !result.has_filename()) result = result.parent_path();
        return !ec;
    };
    fs::path model;
    if (!canonical(modelDirectory, model)) return {};
    std::set<std::string> above;
    for (const std::string& asset : assetDirectories) {
        fs::path directory;
        if (!canonical(asset, directory)) continue;
        while (directory.has_relative_path()) {
            directory = directory.parent_path();
            if (directory != model) above.insert(directory.string());
        }
    }
    return std::vector<std::string>(above.begin(), above.end());
}

}  // namespace

void SweepModelDirectory(const std::string& modelDirectory, const std::string& meshDirectory,
                         const std::string& geometryDirectory, const std::set<std::string>& keep,
                         const DocumentGeometryFiles& geometryFilesOf) {
    // 1. What processes that ended left behind.
    const std::vector<Entry> model = EntriesOf(modelDirectory);
    const std::vector<Entry> mesh = EntriesOf(meshDirectory);
    const std::vector<Entry> geometry = EntriesOf(geometryDirectory);
    for (const std::vector<Entry>* entries : {&model, &mesh, &geometry}) {
        const bool inModel = entries == &model;
        const bool inMesh = entries == &mesh;
        for (const Entry& entry : *entries) {
            long pid = -1;
            if (entry.file) {
                pid = PidOfRewriteName(entry.name);
                if (pid < 0 && inModel) pid = PidOfSaveName(entry.name, ".cbf");
                const std::size_t older = entry.name.find(".cbf.saving-");  // the earlier form of the name
                if (pid < 0 && inModel && older != std::string::npos) {
                    pid = PidOfName(entry.name, entry.name.substr(0, older + 12), "");
                }
            } else if (entry.directory && inMesh) {
                pid = PidOfSaveName(entry.name, "");
                if (pid < 0) pid = PidOfName(entry.name, ".saving-", "");
            }
            if (pid < 0 || ProcessMayRun(pid)) continue;
            RemoveSwept(entry.path, entry.directory, "left by a process that ended");
        }
    }
    // Exports and other staged writes killed part-way, by their own rule.
    for (const std::string& directory : {modelDirectory, meshDirectory, geometryDirectory}) {
        StagedWrite::RemoveEndedWrites(directory);
    }

    // 2. What the documents of the directory name. Temporary documents are
    //    none (the sweep above took those of ended processes, and no save
    //    runs under the lock).
    //    The documents of other model directories count too where they may
    //    name something in the asset directories (a model in a directory
    //    above, whose asset path leads into this model's asset directory, or
    //    one below, whose asset directories this model's path names). None
    //    of those directories may hold a save under way: one that does (its
    //    lock held) leaves everything in place until a later sweep. A save
    //    holds its directory's lock from before it puts its master mesh
    //    directory in place until after its commit, so a directory whose lock
    //    is free after the listing above has committed all it put in the
    //    asset directories by then; the locks of those that hold documents
    //    are held shared while they are read.
    std::set<std::string> meshDirectories;
    std::set<std::string> tags;  // of the stems of this directory's documents
    std::vector<std::pair<std::string, DocumentSeal>> sealedDocuments;
    bool meshKnown = true;
    bool geometryKnown = true;
    std::vector<Entry> documents;
    for (const Entry& entry : model) {
        if (!IsDocument(entry)) continue;
        tags.insert(StemTag(entry.name.substr(0, entry.name.size() - 4)));
        documents.push_back(entry);
    }
    std::vector<std::unique_ptr<DirectoryLock>> otherLocks;
    for (const std::string& directory : OtherDocumentDirectories(modelDirectory, {meshDirectory, geometryDirectory})) {
        auto busy = [&directory]() {
            VORN_LOG_INFO("The files of earlier saves stay until a later sweep: another process works in " +
                              directory + ", whose documents may name some of them.",
                          "Vorn::SweepModelDirectory");
        };
        if (DirectoryLock::HeldElsewhere(directory)) return busy();
        const std::vector<Entry> entries = EntriesOf(directory);
        if (std::none_of(entries.begin(), entries.end(), IsDocument)) continue;
        auto lock = std::make_unique<DirectoryLock>(directory, DirectoryLock::Mode::Shared, DirectoryLock::Wait::Never);
        // A directory where no lock file can be made (read-only) has no
        // saves to wait for.
        if (!lock->Locked() && lock->Busy()) return busy();
        otherLocks.push_back(std::move(lock));
        for (const Entry& entry : EntriesOf(directory)) {  // as they are under the lock
            if (IsDocument(entry)) documents.push_back(entry);
        }
    }
    for (const Entry& entry : documents) {
        DocumentSeal seal;
        std::string problem;
        MeshRecord record;
        switch (ReadSeal(entry.path, seal, problem)) {
            case SealState::Absent: geometryKnown = false; break;  // saved before seals
            case SealState::Damaged: meshKnown = geometryKnown = false; break;
            case SealState::Present:
                if (MeshRecord::FromText(seal.meshRecord, record)) {
                    meshDirectories.insert(record.directory);
                    sealedDocuments.emplace_back(entry.path, seal);
                } else {
                    meshKnown = geometryKnown = false;
                }
                break;
        }
    }
    if (meshKnown) {
        for (const Entry& entry : mesh) {
            // Only of the models whose documents lie here (and none that a
            // document of another directory names, above).
            if (entry.directory && PidOfMasterMeshName(entry.name) > 0 && meshDirectories.count(entry.name) == 0 &&
                tags.count(entry.name.substr(7, 8)) != 0) {
                RemoveSwept(entry.path, true, "which no document names");
            }
        }
    }
    std::vector<const Entry*> unnamed;
    for (const Entry& entry : geometry) {
        if (entry.file && entry.name.size() > 4 && entry.name.compare(entry.name.size() - 4, 4, ".t2g") == 0 &&
            keep.count(entry.name) == 0) {
            unnamed.push_back(&entry);
        }
    }
    if (!geometryKnown || unnamed.empty()) return;
    std::set<std::string> named;
    for (const auto& [document, seal] : sealedDocuments) {
        if (!geometryFilesOf || !geometryFilesOf(document, seal, named)) return;
    }
    for (const Entry* entry : unnamed) {
        if (named.count(entry->name) == 0) RemoveSwept(entry->path, false, "which no document names");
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
