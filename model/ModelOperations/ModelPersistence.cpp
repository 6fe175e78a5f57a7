// Saving, loading, clearing and closing a model.
//
// A save never loses the previous one, and a load never takes a mix of two
// saves or changed bytes for a model (the files and the commit point are
// described in ModelFiles.h): the master mesh file goes into a new master
// mesh directory, the document records that directory with the file's size
// and checksum and is sealed with its own checksum, and renaming the
// document into place commits the save. A load checks the seal and the mesh
// file's checksum before any reader sees them. A document saved before seals
// existed is read once in a child process first, so that a damaged one that
// crashes or hangs the document reader ends only the child.
#include <fcntl.h>
#include <sys/stat.h>
#include <cerrno>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <ostream>
#include <streambuf>
#include <utility>
#include <vector>

#include <BinDrivers_DocumentStorageDriver.hxx>
#include <Standard_Failure.hxx>
#include <TDataStd_ByteArray.hxx>
#include <TDataStd_IntegerArray.hxx>
#include <TDataStd_Name.hxx>

#include "core/Diagnostics/LumarcException.h"
#include "core/IOTools/Checksum.h"
#include "core/IOTools/DirectoryLock.h"
#include "core/IOTools/FileTools.h"
#include "core/IOTools/WriterLock.h"
#include "core/Log/Log.h"
#include "core/Process/IsolatedCall.h"
#include "geometry/Common/LabelHandler.h"
#include "geomkit/IsolatedRead.h"
#include "mesh/Entities/MasterMeshStructure/MasterMesh.h"
#include "mesh/MeshFactory/MeshFactory.h"
#include "model/ModelOperations/MeshStateChanges.h"
#include "model/ModelOperations/Model.h"
#include "model/ModelOperations/ModelFiles.h"

namespace Vorn {

namespace {

const std::string kRule = "\n============================================================\n";

void Banner(const std::string& title, const char* function) {
    VORN_LOG_INFO(kRule + title + kRule, function);
}

// The number of this process's next save; with the process ID it makes the
// save's temporary names unique.
unsigned NextSaveCounter() {
    static std::atomic<unsigned> counter{0};
    return ++counter;
}

// The label of the mesh record below the model's information label.
constexpr int kMeshRecordTag = 3;
// The label of the document's identity record (DocumentIdentityRecord).
constexpr int kIdentityTag = 4;

// A save that failed at one part: logged with the part's name.
struct SaveFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The binary document writer asks its stream for the position of every
// label, and after the whole tree it seeks back to every label to fill in
// the size of its sub-tree; on a file stream each of those is a system call
// (seconds per hundred thousand elements). This buffer keeps the last
// stretch of the file in memory, where positions, seeks and writes cost
// nothing; writes to older bytes, which are already in the file, are kept as
// patches and applied in one pass through the file at the end.
class DocumentFileBuffer : public std::streambuf {
public:
    explicit DocumentFileBuffer(int fd) : m_fd(fd) { m_window.reserve(kWindow); }
    // Writes out what the window still holds and applies the patches; false
    // when any write failed.
    bool Finish() { return flushWindow(m_window.size()) && applyPatches() && !m_failed; }
    // The error number of the first failed write or read (0 when none).
    int Error() const { return m_error; }

protected:
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        std::size_t n = static_cast<std::size_t>(count);
        // The part before the window goes straight into the file.
        if (m_position < m_windowStart) {
            const std::size_t direct = std::min<std::size_t>(n, m_windowStart - m_position);
            m_patches.push_back({m_position, m_patchBytes.size(), direct});
            m_patchBytes.insert(m_patchBytes.end(), text, text + direct);
            text += direct;
            n -= direct;
            m_position += direct;
        }
        while (n > 0) {
            std::size_t offset = m_position - m_windowStart;
            if (offset >= kWindow) {
                // Past the window: move it on (only when writing at its end).
                if (!flushWindow(m_window.size())) return 0;
                offset = m_position - m_windowStart;
            }
            const std::size_t room = kWindow - offset;
            const std::size_t take = std::min(n, room);
            if (offset + take > m_window.size()) m_window.resize(offset + take);
            std::memcpy(m_window.data() + offset, text, take);
            text += take;
            n -= take;
            m_position += take;
            if (m_window.size() == kWindow && m_position == m_windowStart + kWindow) {
                // Keep the newest half: sizes are patched close to where
                // they were written.
                if (!flushWindow(kWindow / 2)) return 0;
            }
        }
        return count;
    }
    int_type overflow(int_type ch) override {
        if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
        const char c = traits_type::to_char_type(ch);
        return xsputn(&c, 1) == 1 ? ch : traits_type::eof();
    }
    pos_type seekoff(off_type offset, std::ios_base::seekdir way, std::ios_base::openmode) override {
        const std::size_t end = m_windowStart + m_window.size();
        const off_type base = way == std::ios_base::beg   ? 0
                              : way == std::ios_base::cur ? static_cast<off_type>(m_position)
                                                          : static_cast<off_type>(end);
        const off_type target = base + offset;
        if (target < 0 || target > static_cast<off_type>(end)) return pos_type(off_type(-1));
        m_position = static_cast<std::size_t>(target);
        return pos_type(target);
    }
    pos_type seekpos(pos_type position, std::ios_base::openmode mode) override {
        return seekoff(off_type(position), std::ios_base::beg, mode);
    }

private:
    static constexpr std::size_t kWindow = std::size_t(16) << 20;

    void writeAt(const char* data, std::size_t n, std::size_t at) {
        while (n > 0 && !m_failed) {
            const ssize_t done = ::pwrite(m_fd, data, n, static_cast<off_t>(at));
            if (done < 0 && errno == EINTR) continue;
            if (done <= 0) {
                // A write that takes nothing is a short write.
                fail(done < 0 ? errno : EIO);
                return;
            }
            data += done;
            at += static_cast<std::size_t>(done);
            n -= static_cast<std::size_t>(done);
        }
    }
    // Writes the first count bytes of the window into the file and drops
    // them from the window.
    bool flushWindow(std::size_t count) {
        writeAt(m_window.data(), count, m_windowStart);
        m_window.erase(m_window.begin(), m_window.begin() + static_cast<std::ptrdiff_t>(count));
        m_windowStart += count;
        return !m_failed;
    }

    // Applies the patches in the order they were written, chunk by chunk of
    // the file.
    bool applyPatches() {
        if (m_patches.empty()) return true;
        std::stable_sort(m_patches.begin(), m_patches.end(),
                         [](const Patch& a, const Patch& b) { return a.position < b.position; });
        std::vector<char> chunk;
        std::size_t next = 0;
        while (next < m_patches.size() && !m_failed) {
            const std::size_t chunkStart = m_patches[next].position;
            const std::size_t chunkEnd = std::min(chunkStart + kWindow, m_windowStart);
            chunk.resize(chunkEnd - chunkStart);
            std::size_t read = 0;
            while (read < chunk.size()) {
                const ssize_t got = ::pread(m_fd, chunk.data() + read, chunk.size() - read,
                                            static_cast<off_t>(chunkStart + read));
                if (got < 0 && errno == EINTR) continue;
                if (got <= 0) {
                    fail(got < 0 ? errno : EIO);
                    return false;
                }
                read += static_cast<std::size_t>(got);
            }
            std::size_t last = next;
            for (; last < m_patches.size() && m_patches[last].position < chunkEnd; ++last) {
                const Patch& patch = m_patches[last];
                const std::size_t length = std::min(patch.length, chunkEnd - patch.position);
                std::memcpy(chunk.data() + (patch.position - chunkStart), m_patchBytes.data() + patch.offset,
                            length);
                if (length < patch.length) {
                    // The rest lies in the next chunk.
                    m_patches[last] = {chunkEnd, patch.offset + length, patch.length - length};
                    break;
                }
            }
            writeAt(chunk.data(), chunk.size(), chunkStart);
            next = last;
        }
        return !m_failed;
    }

    struct Patch {
        std::size_t position;
        std::size_t offset;  // into m_patchBytes
        std::size_t length;
    };

    void fail(int error) {
        if (!m_failed) m_error = error;
        m_failed = true;
    }

    int m_fd;
    int m_error = 0;
    std::vector<Patch> m_patches;
    std::vector<char> m_patchBytes;
    std::vector<char> m_window;
    std::size_t m_windowStart = 0;
    std::size_t m_position = 0;
    bool m_failed = false;
};

// A stream buffer that keeps nothing: it lets the binary document writer
// run over a document (with its seeks back to earlier positions) to show
// that the document can be written.
class DiscardingBuffer : public std::streambuf {
protected:
    std::streamsize xsputn(const char*, std::streamsize count) override {
        m_position += static_cast<std::size_t>(count);
        m_end = std::max(m_end, m_position);
        return count;
    }
    int_type overflow(int_type ch) override {
        if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
        xsputn(nullptr, 1);
        return ch;
    }
    pos_type seekoff(off_type offset, std::ios_base::seekdir way, std::ios_base::openmode) override {
        const off_type base = way == std::ios_base::beg   ? 0
                              : way == std::ios_base::cur ? static_cast<off_type>(m_position)
                                                          : static_cast<off_type>(m_end);
        const off_type target = base + offset;
        if (target < 0 || target > static_cast<off_type>(m_end)) return pos_type(off_type(-1));
        m_position = static_cast<std::size_t>(target);
        return pos_type(target);
    }
    pos_type seekpos(pos_type position, std::ios_base::openmode mode) override {
        return seekoff(off_type(position), std::ios_base::beg, mode);
    }

private:
    std::size_t m_position = 0;
    std::size_t m_end = 0;
};

// Makes the temporary file or directory of a save anew at path, held by
// hold while it is written: whatever stands at the name goes first (a link
// itself, never what it leads to), unless a writer holds it.
bool CreateHeld(const std::string& path, bool directory, WriterLock& hold, int* fd, std::string& problem) {
    if (WriterLock::RemoveUnlessHeld(path, true) == WriterLock::Removal::Held ||
        WriterLock::RemoveUnlessHeld(path, false) == WriterLock::Removal::Held) {
        problem = path + ": another process writes there";
        return false;
    }
    std::error_code ec;
    const std::filesystem::file_status standing = std::filesystem::symlink_status(path, ec);
    if (std::filesystem::exists(standing) && !std::filesystem::is_directory(standing)) {
        std::filesystem::remove(path, ec);
    }
    if (!directory) return (*fd = hold.CreateFile(path, problem)) >= 0;
    return hold.CreateDirectory(path, problem);
}

// Writes the document into a new file at path, created here and never
// through a link (whatever stands at the name, a leftover or a planted link,
// goes first, unless a writer holds it); false when the file cannot be
// written or the writer reports a failure. The file is held by hold from its
// creation; created is called with its descriptor before anything is
// written.
bool WriteDocument(const opencascade::handle<TDocStd_Document>& document, const std::string& path,
                   WriterLock& hold, const std::function<void(int)>& created, std::string& problem) {
    int fd = -1;
    if (!CreateHeld(path, false, hold, &fd, problem)) {
        problem = "cannot create " + problem;
        return false;
    }
    created(fd);
    PCDM_StoreStatus status = PCDM_SS_WriteFailure;
    std::string failed;
    bool written = false;
    int error = 0;
    {
        DocumentFileBuffer buffer(fd);
        std::ostream stream(&buffer);
        // A storage driver of this write's own. The application's cached
        // driver keeps the status of a write that failed part-way (Open
        // CASCADE 7.6 sets it on a failure and never resets it), and with it
        // the shapes of the write it did not finish: every later save of
        // the process would fail, or write them.
        try {
            const opencascade::handle<BinDrivers_DocumentStorageDriver> driver =
                new BinDrivers_DocumentStorageDriver();
            driver->SetFormat(document->StorageFormat());
            driver->Write(document, stream);
            status = driver->GetStoreStatus();
            if (status == PCDM_SS_OK) document->SetSaved();
        } catch (const Standard_Failure& failure) {
            status = PCDM_SS_Failure;
            failed = failure.GetMessageString();
        }
        written = stream.good() && buffer.Finish();
        error = buffer.Error();
    }
    if (::close(fd) != 0 && error == 0) error = errno;
    // A failed write is named with the system's reason, also when it made
    // the writer fail.
    if (error != 0) {
        problem = "cannot write " + path + ": " + FileTools::SystemErrorText(error);
        return false;
    }
    if (status != PCDM_SS_OK) {
        problem = "the document writer failed (status " + std::to_string(static_cast<int>(status)) + ")" +
                  (failed.empty() ? std::string() : ": " + failed);
        return false;
    }
    if (!written) {
        problem = "cannot write " + path;
        return false;
    }
    return true;
}

bool HasBinaryDocumentMagic(const std::string& path) {
    static const char kMagic[] = "BINFILE";
    char head[sizeof(kMagic) - 1] = {};
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    const std::size_t read = std::fread(head, 1, sizeof(head), file);
    std::fclose(file);
    return read == sizeof(head) && std::equal(head, head + sizeof(head), kMagic);
}

std::string DirectoryOf(const std::string& path) {
    const auto pos = path.find_last_of('/');
    return pos == std::string::npos ? std::string(".") : (pos == 0 ? std::string("/") : path.substr(0, pos));
}

}  // namespace

const std::string& Model::_assetOwner() {
    std::error_code ec;
    const std::string here = std::filesystem::absolute(GetDocumentPath(), ec).lexically_normal().string();
    if (m_ownership.identity.empty() || here != m_ownership.home) {
        m_ownership.identity = NewDocumentIdentity();
        m_ownership.home = here;
    }
    return m_ownership.identity;
}

const std::string& Model::_editOwner() {
    return m_ownership.committedIdentity.empty() ? _assetOwner() : m_ownership.committedIdentity;
}

void Model::_holdNewGeometryFile(const std::string& name) {
    // Each hold keeps a descriptor open: at most this many, so that an edit
    // of many shapes leaves the process its descriptors.
    constexpr std::size_t kMostHeld = 256;
    if (name.empty() || !GeometricShape::IsPlainFileName(name) || m_heldGeometryFiles.size() >= kMostHeld) return;
    // A file that cannot be held (the file system offers no locks, no
    // descriptor is left, one past the bound) is kept unheld: another
    // process's sweep may take it, and this model's next save writes it
    // again from its records.
    WriterLock hold;
    std::string ignored;
    if (hold.Hold(GetGeometryAssetDirectory() + "/" + name, ignored)) m_heldGeometryFiles[name] = std::move(hold);
}

void Model::_releaseHeldGeometryFiles() const { m_heldGeometryFiles.clear(); }

void Model::_takeOwnership(const std::string& path, const DocumentSeal* seal) {
    constexpr const char* fn = "Vorn::Model::LoadModel";
    std::string text;
    DocumentIdentityRecord record;
    const TDF_Label label = m_info.FindChild(kIdentityTag, Standard_False);
    const bool recorded = !label.IsNull() && Core::LabelHandler::GetName(label, text) &&
                          DocumentIdentityRecord::FromText(text, record);
    const bool home = recorded && IsHomeOf(record, path);
    std::error_code ec;
    m_ownership.home = std::filesystem::absolute(path, ec).lexically_normal().string();
    m_ownership.identity = home ? record.id : NewDocumentIdentity();
    // Only a sealed document can be told from a later one at its path.
    m_ownership.committedIdentity = recorded && seal != nullptr ? record.id : std::string();
    m_ownership.committedChecksum = seal != nullptr ? seal->documentChecksum : 0;
    MeshRecord meshRecord;
    m_ownership.committedMeshDirectory =
        seal != nullptr && MeshRecord::FromText(seal->meshRecord, meshRecord) ? meshRecord.directory : std::string();
    if (recorded && !home) {
        VORN_LOG_INFO("The document " + path + " is not where it was saved (it was copied, moved, linked or is "
                      "reached through another path): the files of its earlier saves stay, and its next save "
                      "gives it an identity of its own.",
                      fn);
    }
}

void Model::_sweep(const std::string& documentDirectory, const std::string& replaced) {
    const std::string documentPath = GetDocumentPath();
    std::unique_ptr<SweepOwner> owner;
    std::error_code ec;
    const std::string here = std::filesystem::absolute(documentPath, ec).lexically_normal().string();
    if (!m_ownership.committedIdentity.empty() && m_ownership.committedIdentity == m_ownership.identity &&
        here == m_ownership.home) {
        // The document on disk must be the one committed under the identity
        // (a process that saved it since has swept its own way).
        DocumentSeal seal;
        std::string problem;
        if (ReadSeal(documentPath, seal, problem) == SealState::Present &&
            seal.documentChecksum == m_ownership.committedChecksum) {
            owner = std::make_unique<SweepOwner>();
            owner->identity = m_ownership.identity;
            owner->meshDirectory = m_ownership.committedMeshDirectory;
            owner->geometryFiles = GeometryFileNames(m_geometryRoot);
            owner->replaced = replaced;
        }
    }
    SweepModelDirectory(documentDirectory, GetMeshAssetDirectory(), GetGeometryAssetDirectory(), owner.get());
}

std::string Model::_replacedIdentity(const std::string& documentPath) const {
    DocumentSeal previous;
    MeshRecord previousMesh;
    std::string ignored;
    if (ReadSeal(documentPath, previous, ignored) != SealState::Present ||
        !MeshRecord::FromText(previous.meshRecord, previousMesh)) {
        return std::string();
    }
    // Its master mesh directory's name carries its identity; its note says
    // where it was saved.
    const std::string identity = IdentityOfMasterMeshDirectory(previousMesh.directory);
    if (identity.empty() || identity == m_ownership.identity) return identity;
    DocumentIdentityRecord home;
    if (ReadIdentityNote(documentPath, previous, home) && home.id == identity && IsHomeOf(home, documentPath)) {
        return identity;
    }
    VORN_LOG_INFO("The document this save replaces at " + documentPath +
                      (home.id == identity ? " is not the home of its identity (it was saved as " + home.location +
                                                 "; this is a copy, a link, a second name or a move of it)"
                                           : std::string(" does not say where it was saved")) +
                      ": the files of its identity " + identity + " stay for the document they belong to.",
                  "Vorn::Model::SaveModel");
    return std::string();
}

bool Model::SaveModel() {
    constexpr const char* fn = "Vorn::Model::SaveModel";
    // Never another model's mesh, nor an emptied one, under this model's name.
    RequireMasterMesh();
    // A bad lock wait setting fails the call before anything is written.
    DirectoryLock::WaitLimitSeconds();
    Banner("\t\t\t\tSAVE MODEL\t\t\t", fn);

    const std::string meshDirectory = GetMeshAssetDirectory();
    const std::string documentPath = GetDocumentPath();
    const std::string documentDirectory = DirectoryOf(documentPath);
    const std::string owner = _assetOwner();
    const unsigned counter = NextSaveCounter();
    const std::string temporaryMeshDirectory = meshDirectory + "/" + TemporaryMeshDirectoryName(owner, counter);
    const std::string temporaryDocument = documentDirectory + "/" + TemporaryDocumentName(owner, counter);
    const std::string newMeshName = NewMeshDirectoryName(owner, counter);
    const std::string newMeshDirectory = meshDirectory + "/" + newMeshName;
    bool meshInPlace = false;
    bool committed = false;
    // The temporaries are held while this save writes them (no sweep takes
    // them), until they are in place or removed.
    WriterLock meshHold;
    WriterLock documentHold;

    auto cleanUp = [&]() {
        std::error_code ec;
        std::filesystem::remove_all(temporaryMeshDirectory, ec);
        std::filesystem::remove(temporaryDocument, ec);
        if (meshInPlace && !committed) std::filesystem::remove_all(newMeshDirectory, ec);
    };

    try {
        if (m_document.IsNull()) throw SaveFailure("the model has no document");
        if (!FileTools::DirectoryExists(m_modelDirectory.empty() ? "." : m_modelDirectory)) {
            throw SaveFailure("the model directory does not exist: " + m_modelDirectory);
        }
        // An asset directory removed under the open model is made again: the
        // mesh file goes into a new master mesh directory, and the geometry
        // files the document names are written again from its records (the
        // check of the geometry files below finds them missing).
        for (const auto& [directory, what] : {std::pair<std::string, const char*>{meshDirectory, "mesh"},
                                              {GetGeometryAssetDirectory(), "geometry"}}) {
            std::string reason;
            if (!FileTools::DirectoryExists(directory) && !FileTools::CreateDirectoryWithParents(directory, reason)) {
                throw SaveFailure(std::string("the ") + what + " asset directory " + directory +
                                  " cannot be created: " + reason);
            }
        }
        // Saves, the sweeps of loads and clears of this directory run one
        // after the other: from here to the end of the save, the document on
        // disk is the one read now or this save's.
        DirectoryLock lock(documentDirectory);
        if (!lock.Locked()) throw SaveFailure(lock.Problem());

        // 1. The master mesh file, into a temporary directory of the mesh
        //    asset directory.
        //    The directory is created anew: gmsh writes into nothing that
        //    stood at its name (a link planted there included).
        MasterMesh& master = MasterMesh::getInstance();
        std::string problem;
        if (!CreateHeld(temporaryMeshDirectory, true, meshHold, nullptr, problem)) {
            throw SaveFailure("cannot write into the mesh asset directory " + meshDirectory + ": " + problem);
        }
        const std::string temporaryMeshFile = master.WriteExactMesh(temporaryMeshDirectory);
        if (temporaryMeshFile.empty() || !std::filesystem::is_regular_file(temporaryMeshFile)) {
            throw SaveFailure("the master mesh file was not written");
        }
        // gmsh does not report failed writes, and writes on after one: the
        // whole file is read back and compared with the mesh, then flushed
        // to the disk with its directory entry.
        if (!CheckWrittenMeshFile(temporaryMeshFile, master, problem)) {
            throw SaveFailure(problem);
        }
        if (!FileTools::SyncFile(temporaryMeshFile, problem) ||
            !FileTools::SyncDirectory(temporaryMeshDirectory, problem)) {
            throw SaveFailure("the master mesh file could not be flushed to the disk: " + problem);
        }
        MeshRecord meshRecord;
        meshRecord.directory = newMeshName;
        if (!ChecksumOfFile(temporaryMeshFile, meshRecord.checksum, problem)) {
            throw SaveFailure("the master mesh file cannot be read back: " + problem);
        }
        meshRecord.size = std::filesystem::file_size(temporaryMeshFile);
        ReachSaveStage(SaveStage::MeshWritten);

        // 2. The master mesh's state and the model's own records.
        if (!NodeRepositoryChanges::SaveNodeRepository(*master.GetNodeRepositoryPtr(), m_meshRoot)) {
            throw SaveFailure("the node repository could not be saved");
        }
        if (!ElementModelChanges::SaveElementData(*master.GetElementStoragePtr(), m_meshRoot)) {
            throw SaveFailure("the elements could not be saved");
        }
        _saveMeshInstances();
        std::vector<ElementCoupling> couplings = master.GetKinematicCouplings();
        const std::vector<ElementCoupling> distributing = master.GetDistributingCouplings();
        couplings.insert(couplings.end(), distributing.begin(), distributing.end());
        if (!ElementCouplingChanges::SaveElementCouplings(couplings, m_meshRoot)) {
            throw SaveFailure("the element couplings could not be saved");
        }
        if (!AnalysisModelChanges::SaveAnalysisSettings(*master.GetAnalysisDeckSettingsPtr(), m_meshRoot)) {
            throw SaveFailure("the analysis settings could not be saved");
        }

        Handle(TDataStd_ByteArray) idTable =
            TDataStd_ByteArray::Set(m_info, 0, m_ids.GetUpperBound(), Standard_False);
        m_ids.PopulateByteArray(idTable);

        // An array cannot be empty: an empty list is stored as one 0, which
        // ends the list on load.
        const int count = static_cast<int>(m_addedItemIds.size());
        Handle(TDataStd_IntegerArray) items =
            TDataStd_IntegerArray::Set(m_info, 0, count > 0 ? count - 1 : 0, Standard_False);
        if (count == 0) items->SetValue(0, 0);
        for (int i = 0; i < count; ++i) items->SetValue(i, m_addedItemIds[static_cast<std::size_t>(i)]);

        // The master mesh file this document goes with.
        TDataStd_Name::Set(m_info.FindChild(kMeshRecordTag, Standard_True), ToStoredName(meshRecord.ToText()));

        // The geometry files as the document records them (one changed
        // since it was written is written again), each under this document's
        // identity.
        if (!AdoptGeometryFiles(m_geometryRoot, GetGeometryAssetDirectory(), owner, problem) ||
            !CheckGeometryFiles(m_geometryRoot, GetGeometryAssetDirectory(), owner, fn, problem)) {
            throw SaveFailure(problem);
        }
        const std::set<std::string> namedFiles = GeometryFileNames(m_geometryRoot);

        // 3. The document, under its temporary name, sealed.
        VORN_LOG_INFO("Trying to save model to " + documentPath + ".", fn);
        // The document records its identity with the file's own (device,
        // inode) and location, learnt from the file just made, and ends in
        // the same record as a note that a later save over it reads, with
        // the T2G files it names (for the sweeps beside a copy of it).
        DocumentIdentityRecord identity;
        auto recordIdentity = [&](int fd) {
            struct stat info {};
            identity.id = owner;
            if (::fstat(fd, &info) == 0) {
                identity.device = static_cast<unsigned long long>(info.st_dev);
                identity.inode = static_cast<unsigned long long>(info.st_ino);
            }
            identity.location = DocumentLocation(documentPath);
            TDataStd_Name::Set(m_info.FindChild(kIdentityTag, Standard_True), ToStoredName(identity.ToText()));
        };
        if (!WriteDocument(m_document, temporaryDocument, documentHold, recordIdentity, problem) ||
            !AppendIdentityNote(temporaryDocument, identity, namedFiles, problem)) {
            throw SaveFailure("the document " + documentPath + " could not be written: " + problem);
        }
        DocumentSeal seal;
        seal.meshRecord = meshRecord.ToText();
        seal.documentLength = std::filesystem::file_size(temporaryDocument);
        if (!ChecksumOfFile(temporaryDocument, seal.documentChecksum, problem) ||
            !AppendSeal(temporaryDocument, seal, problem)) {
            throw SaveFailure("the document could not be sealed: " + problem);
        }
        if (!FileTools::SyncFile(temporaryDocument, problem)) {
            throw SaveFailure("the document " + documentPath + " could not be flushed to the disk: " + problem);
        }
        ReachSaveStage(SaveStage::DocumentWritten);

        // 4. Into place: the master mesh directory under its new name (no
        //    document names it yet), then the document, which commits the
        //    save. The document's target is checked first, so that nothing
        //    moves when the document could not.
        std::error_code ec;
        if (std::filesystem::is_directory(documentPath, ec)) {
            throw SaveFailure("a directory stands where the document belongs: " + documentPath);
        }
        const std::string replaced = _replacedIdentity(documentPath);
        if (std::rename(temporaryMeshDirectory.c_str(), newMeshDirectory.c_str()) != 0) {
            throw SaveFailure("the master mesh file could not be moved to " + newMeshDirectory + ": " +
                              FileTools::SystemErrorText(errno));
        }
        meshInPlace = true;
        // The new name on the disk before any document names it.
        if (!FileTools::SyncDirectory(meshDirectory, problem)) {
            throw SaveFailure("the mesh asset directory could not be flushed to the disk: " + problem);
        }
        ReachSaveStage(SaveStage::MeshInPlace);
        if (std::rename(temporaryDocument.c_str(), documentPath.c_str()) != 0) {
            throw SaveFailure("the document could not be moved to " + documentPath + ": " +
                              FileTools::SystemErrorText(errno));
        }
        committed = true;
        m_ownership.committedIdentity = owner;
        m_ownership.committedChecksum = seal.documentChecksum;
        m_ownership.committedMeshDirectory = newMeshName;
        // The T2G files this model wrote since its last commit: the new
        // document names them now and keeps them, or no document ever named
        // them (their shapes were deleted again, or their copies under the
        // model's own identity are named instead) and they go.
        {
            std::vector<std::string> unnamed;
            for (const auto& held : m_heldGeometryFiles) {
                if (namedFiles.count(held.first) == 0) unnamed.push_back(held.first);
            }
            _releaseHeldGeometryFiles();
            for (const std::string& name : unnamed) {
                const std::string path = GetGeometryAssetDirectory() + "/" + name;
                if (FileTools::DeleteFileByPath(path)) {
                    VORN_LOG_INFO("Removed " + path + ", written by an edit of this model that no document names.",
                                  fn);
                }
            }
        }
        // The commit on the disk before the previous save's files go: a
        // power cut leaves the previous save or this one. A failure here
        // comes after the commit, which stands: the save is reported as
        // done, with a WARN that it may not survive a power cut, and the
        // sweep is left out, so that the previous save's files stay for the
        // previous document that a power cut could bring back.
        const bool flushed = FileTools::SyncDirectory(documentDirectory, problem);
        if (!flushed) {
            VORN_LOG_WARN("The model is saved to " + documentPath + ", but the directory " + documentDirectory +
                              " could not be flushed to the disk (" + problem +
                              "): after a power cut the previous save may come back instead.",
                          fn);
        }
        ReachSaveStage(SaveStage::Committed);

        // 5. What no document of the directory names any more: the previous
        //    save's master mesh directory, those of killed saves, geometry
        //    files of models gone.
        //    The save stands whatever happens here.
        try {
            if (flushed) _sweep(documentDirectory, replaced);
        } catch (const std::exception& e) {
            VORN_LOG_WARN(std::string("The files of earlier saves were not swept: ") + e.what(), fn);
        } catch (const Standard_Failure& failure) {
            VORN_LOG_WARN(std::string("The files of earlier saves were not swept: ") + failure.GetMessageString(), fn);
        }
    } catch (const Standard_Failure& failure) {
        cleanUp();
        VORN_LOG_ERROR(std::string("Cannot save Vorn model. Open CASCADE failed: ") + failure.GetMessageString(),
                       fn);
        return false;
    } catch (const std::exception& e) {
        cleanUp();
        VORN_LOG_ERROR_EX("Cannot save Vorn model.", e, fn);
        return false;
    } catch (...) {
        cleanUp();  // an interrupted lock wait: it reaches the caller
        throw;
    }
    cleanUp();
    m_lastSaveLocation = documentPath;
    Banner("\t\t\t\tSAVE MODEL FINISHED\t\t\t", fn);
    return true;
}

Model* Model::LoadModel(const std::string& path, const Model* replacing) {
    constexpr const char* fn = "Vorn::Model::LoadModel";
    // A bad lock wait setting fails the call before anything is read.
    DirectoryLock::WaitLimitSeconds();
    const opencascade::handle<TDocStd_Application> application = GetApplication();
    opencascade::handle<TDocStd_Document> document;
    std::unique_ptr<Model> model;
    DocumentSeal seal;
    bool sealed = false;

    // Opens the document and builds the model and the master mesh from it;
    // throws with the reason.
    auto build = [&](opencascade::handle<TDocStd_Document>& opened, std::unique_ptr<Model>& built) {
        // Read through a stream opened on the path's own bytes, so that a
        // UTF-8 path names the same file for us and for the reader.
        std::ifstream stream(path, std::ios::in | std::ios::binary);
        const PCDM_ReaderStatus status = application->Open(stream, opened);
        if (status != PCDM_RS_OK || opened.IsNull()) {
            throw LumarcException("the document reader refused it (status " +
                                  std::to_string(static_cast<int>(status)) + ")");
        }
        Banner("\t\t\t\tLOAD MODEL\t\t\t", fn);
        built.reset(new Model(opened, path));
        built->m_replacing = replacing;
        built->_loadModelDocumentInfos();
        // A sealed document names its master mesh file in the seal and in
        // the document alike; a document that names one must be sealed.
        std::string record;
        const TDF_Label recordLabel = built->m_info.FindChild(kMeshRecordTag, Standard_False);
        const bool hasRecord = !recordLabel.IsNull() && Core::LabelHandler::GetName(recordLabel, record);
        if (sealed && (!hasRecord || record != seal.meshRecord)) {
            throw LumarcException(std::string("the document and its checksum record disagree"));
        }
        if (!sealed && hasRecord) {
            throw LumarcException(std::string("its checksum record is missing or damaged"));
        }
        built->_loadDiscreteMeshModel();
    };

    // Nothing of a failed load stays behind: the half-opened document is
    // closed, and the master mesh is left empty once this load had taken it
    // (before that it is another model's, which keeps it and its mesh
    // export directory).
    const std::string exportDirectory = MeshFactory::GetExportDirectory();
    auto abandon = [&]() {
        const bool tookMasterMesh = model && model->HoldsMasterMesh();
        if (model) model->_releaseMasterMesh();
        model.reset();
        if (!tookMasterMesh) MeshFactory::SetExportDirectory(exportDirectory);
        if (!document.IsNull()) {
            try {
                if (document->IsOpened()) application->Close(document);
            } catch (const Standard_Failure&) {
            }
        }
    };

    const std::string directory = DirectoryOf(path);
    std::unique_ptr<DirectoryLock> readLock;
    try {
        try {
            std::error_code ec;
            if (path.empty()) throw LumarcException(std::string("no document path was given"));
            if (!std::filesystem::exists(path, ec)) throw LumarcException(std::string("the file does not exist"));
            if (!std::filesystem::is_regular_file(path, ec)) {
                throw LumarcException(std::string("it is not a file"));
            }
            // The document and the master mesh file it names are read while
            // no save of the directory commits: the lock held shared. A
            // directory where no lock file can be made (read-only) has no
            // saves to wait for.
            readLock = std::make_unique<DirectoryLock>(directory, DirectoryLock::Mode::Shared);
            if (!readLock->Locked() && readLock->Busy()) throw LumarcException(readLock->Problem());
            // Open CASCADE 7.6 dereferences a null header when the file is
            // not a binary document at all; such files are refused here.
            if (!HasBinaryDocumentMagic(path)) throw LumarcException(std::string("it is not a binary model document"));

            std::string problem;
            switch (ReadSeal(path, seal, problem)) {
                case SealState::Damaged: throw LumarcException(problem);
                case SealState::Present: {
                    std::uint64_t checksum = 0;
                    if (!ChecksumOfFile(path, checksum, problem, seal.documentLength)) {
                        throw LumarcException(problem);
                    }
                    if (checksum != seal.documentChecksum) {
                        throw LumarcException(std::string(
                            "its content does not match the checksum saved with it (it changed after it was saved)"));
                    }
                    sealed = true;
                    break;
                }
                case SealState::Absent: {
                    // Saved before seals (or damaged at its end): a damaged
                    // document can crash or hang the reader, so the whole
                    // load runs in a child process first, under the limits
                    // of every reading of a file from outside
                    // (geomkit/IsolatedRead.h).
                    const std::uintmax_t bytes = std::filesystem::file_size(path, ec);
                    std::string ignored, reason;
                    const bool read = IsolatedRead::ReadInChild(
                        [&](std::string&, std::string& message) {
                            Log::SetOutputFile("/dev/null");  // the real load below reports
                            opencascade::handle<TDocStd_Document> opened;
                            std::unique_ptr<Model> built;
                            try {
                                build(opened, built);
                                // A damaged document can load into
                                // attributes that crash the writer: the
                                // next save must not meet them.
                                DiscardingBuffer discard;
                                std::ostream sink(&discard);
                                if (application->SaveAs(opened, sink) != PCDM_SS_OK) {
                                    message = "the loaded document cannot be written again";
                                    return false;
                                }
                            } catch (const Standard_Failure& failure) {
                                message = std::string("Open CASCADE failed: ") + failure.GetMessageString();
                                return false;
                            }
                            return true;
                        },
                        ec ? 0 : bytes, {"document reader", "reading", path}, ignored, reason);
                    if (!read) {
                        throw LumarcException(reason);
                    }
                    break;
                }
            }
            build(document, model);
            model->_takeOwnership(path, sealed ? &seal : nullptr);
            // Geometry files that do not match their records are written
            // again from the shapes the document holds, each under a new
            // name (one at which nothing stands, so no file that another
            // document may name is written) of the identity the model's
            // unsaved edits write under (_editOwner), and held by the model.
            std::string geometryProblem;
            std::vector<std::string> written;
            if (!CheckGeometryFiles(model->m_geometryRoot, model->GetGeometryAssetDirectory(),
                                    model->_editOwner(), fn, geometryProblem, &written)) {
                // Named by no document: the failed load takes them back.
                for (const std::string& file : written) {
                    std::error_code ignored;
                    std::filesystem::remove(file, ignored);
                }
                throw LumarcException(geometryProblem);
            }
            for (const std::string& file : written) {
                model->_holdNewGeometryFile(std::filesystem::path(file).filename().string());
            }
        } catch (const Standard_Failure& failure) {
            throw LumarcException(std::string("Open CASCADE failed: ") + failure.GetMessageString());
        }
    } catch (const std::exception& e) {
        VORN_LOG_ERROR("LoadModel: Failed to open model.: " + path + ": " + e.what(), fn);
        readLock.reset();
        abandon();
        return nullptr;
    } catch (...) {
        readLock.reset();
        abandon();  // an interrupted lock wait: it reaches the caller
        throw;
    }
    readLock.reset();
    ReachLoadStage(LoadStage::DocumentRead);
    // The model this load replaces is closed once it returns: what it wrote
    // and never saved is held no more.
    if (replacing != nullptr) replacing->_releaseHeldGeometryFiles();
    {
        // The sweep runs when no other process works on the directory at
        // this moment; a load never waits for it.
        DirectoryLock lock(directory, DirectoryLock::Mode::Exclusive, DirectoryLock::Wait::Never);
        if (lock.Locked()) {
            model->_sweep(directory, std::string());
        }
    }
    model->m_replacing = nullptr;
    Banner("\t\t\t\tLOAD MODEL FINISHED\t\t\t", fn);
    return model.release();
}

void Model::_loadModelDocumentInfos() {
    constexpr const char* fn = "Vorn::Model::_loadModelDocumentInfos";
    m_name = GetModelName();
    std::string geometryPath;
    std::string meshPath;
    if (!Core::LabelHandler::GetName(m_info.FindChild(1, Standard_True), geometryPath)) {
        throw LumarcException("Missing geometry exports path on model doc info load!");
    }
    if (!Core::LabelHandler::GetName(m_info.FindChild(2, Standard_True), meshPath)) {
        throw LumarcException("Missing mesh exports path on model doc info load!");
    }
    // Paths read from a file are outside input: the same check as at
    // construction, before any directory is created.
    std::string reason;
    if (!IsSafeAssetPath(geometryPath, &reason) || !IsSafeAssetPath(meshPath, &reason)) {
        throw LumarcException("The document holds an unsafe asset path: " + reason);
    }
    _setExportPaths(geometryPath, meshPath);

    Handle(TDataStd_ByteArray) idTable;
    if (!m_info.FindAttribute(TDataStd_ByteArray::GetID(), idTable)) {
        throw LumarcException("There was no ID tracking container attached to the Model!");
    }
    m_ids.CopyFromByteArray(idTable);

    m_addedItemIds.clear();
    Handle(TDataStd_IntegerArray) items;
    if (!m_info.FindAttribute(TDataStd_IntegerArray::GetID(), items)) {
        throw LumarcException("There were no main components saved in the document!");
    }
    for (int i = items->Lower(); i <= items->Upper(); ++i) {
        if (items->Value(i) == 0) break;
        m_addedItemIds.push_back(items->Value(i));
    }

    m_version = GetModelVersion();
    if (m_version.empty()) {
        VORN_LOG_INFO(std::string("Setting Lumarc version to ") + kNewModelVersion + " because it was not set.", fn);
        SetModelVersion(kNewModelVersion);
    }
}

void Model::_loadDiscreteMeshModel() {
    // The master mesh file: the one the document records, checked against
    // its size and checksum before gmsh reads it; for a document saved
    // before records, the one file of the mesh asset directory. A file that
    // fails the check leaves the master mesh (perhaps another model's) as
    // it is: this model takes it only once its file is known good.
    const std::string meshFileName = MasterMesh::getInstance().GetFileName();
    std::string meshDirectory = GetMeshAssetDirectory();
    std::string recordText;
    const TDF_Label recordLabel = m_info.FindChild(kMeshRecordTag, Standard_False);
    if (!recordLabel.IsNull() && Core::LabelHandler::GetName(recordLabel, recordText)) {
        MeshRecord record;
        if (!MeshRecord::FromText(recordText, record)) {
            throw LumarcException(std::string("the document's master mesh record is damaged"));
        }
        meshDirectory += "/" + record.directory;
        const std::string file = meshDirectory + "/" + meshFileName + ".msh";
        std::error_code ec;
        if (!std::filesystem::is_regular_file(file, ec)) {
            throw LumarcException("the master mesh file it goes with is missing: " + file);
        }
        std::uint64_t checksum = 0;
        std::string problem;
        if (std::filesystem::file_size(file, ec) != record.size || !ChecksumOfFile(file, checksum, problem) ||
            checksum != record.checksum) {
            throw LumarcException("the master mesh file " + file +
                                  " is not the one saved with the document (its size or checksum differs)");
        }
    }
    // A fresh master mesh, created after the mesh directory was handed to
    // the mesh library so that it keeps its node file there.
    _takeMasterMesh();
    MasterMesh::deleteInstance();
    MasterMesh& master = MasterMesh::getInstance();
    if (!master.LoadMesh(meshDirectory, MeshFileFormat::MSH)) {
        throw LumarcException("Failed to load the master mesh file from " + meshDirectory);
    }
    NodeRepositoryChanges::LoadNodeRepository(m_meshRoot, *master.GetNodeRepositoryPtr());
    master.GetElementStoragePtr()->TransferContents(ElementModelChanges::LoadElementData(m_meshRoot));
    master.GetAnalysisDeckSettingsPtr()->SetSolverProfile(
        AnalysisModelChanges::LoadAnalysisSettings(m_meshRoot).GetSolverProfile());

    _loadMeshInstances();

    std::vector<ElementCoupling> couplings;
    if (!ElementCouplingChanges::LoadElementCouplings(couplings, m_meshRoot)) {
        throw LumarcException("Failed to load element couplings from the model!");
    }
    std::vector<ElementCoupling> kinematic;
    std::vector<ElementCoupling> distributing;
    for (const ElementCoupling& coupling : couplings) {
        (coupling.IsKinematicCoupling() ? kinematic : distributing).push_back(coupling);
    }
    master.SetKinematicCouplings(kinematic);
    master.SetDistributingCouplings(distributing);
    master.SyncNodeIdToElementConnections();
}

bool Model::ClearModel() {
    constexpr const char* fn = "Vorn::Model::ClearModel";
    RequireMasterMesh();
    try {
        Banner("\t\t\t\tCLEAR MODEL\t\t\t", fn);
        // Nothing on the disk goes: the files of the last save stay with its
        // document until a save commits another one and sweeps them. The
        // asset paths are checked, and their directories made, before the
        // document forgets anything.
        _makeAssetDirectories(m_geometryExportPath, m_meshExportPath);
        m_main.ForgetAllAttributes(Standard_True);
        _fetchLabels();
        _setExportPaths(m_geometryExportPath, m_meshExportPath);
        SetModelName(m_name);
        SetModelVersion(kNewModelVersion);
        m_addedItemIds.clear();
        m_ids.Clear();
        MasterMesh::deleteInstance();
        MasterMesh::getInstance();
        Banner("\t\t\t\tCLEAR MODEL FINISHED\t\t\t", fn);
        return true;
    } catch (const std::exception& e) {
        VORN_LOG_ERROR_EX("Failed to clear model!", e, fn);
    } catch (const Standard_Failure& failure) {
        VORN_LOG_ERROR(std::string("Failed to clear model!: ") + failure.GetMessageString(), fn);
    }
    return false;
}

bool Model::CloseModel(Model* model) {
    constexpr const char* fn = "Vorn::Model::CloseModel";
    if (model == nullptr) {
        VORN_LOG_ERROR("Cannot close a model that does not exist.", fn);
        return false;
    }
    const std::string name = model->m_name;
    try {
        Banner("\t\t\t\tCLOSE MODEL\t\t\t", fn);
        if (!model->m_document.IsNull() && model->m_document->IsOpened()) {
            GetApplication()->Close(model->m_document);
        }
        model->_releaseMasterMesh();
        delete model;
        VORN_LOG_INFO("Successfully closed model!", fn);
        Banner("\t\t\t\tCLOSE MODEL\tFINISHED\t\t", fn);
        return true;
    } catch (const std::exception& e) {
        VORN_LOG_ERROR_EX("Failed to close model " + name, e, fn);
    } catch (const Standard_Failure& failure) {
        VORN_LOG_ERROR("Failed to close model " + name + ": " + failure.GetMessageString(), fn);
    }
    return false;
}

}  // namespace Vorn
