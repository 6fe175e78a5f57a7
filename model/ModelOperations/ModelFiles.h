#pragma once
// The files of a saved model and how a save puts them in place.
//
// A saved model is the document <stem>.cbf and, in the mesh asset directory,
// one master mesh directory per save,
// <mesh dir>/master-<identity>-<pid>-<n>-<time>/ holding DefaultMasterMesh.msh
// (identity: the document's own, NewDocumentIdentity; pid and n: the saving
// process and its save counter). The
// document names its master mesh directory with the file's size and checksum
// (the mesh record, label Main:0:3), and ends in a seal: a trailer after the
// binary document that holds the document's length and checksum and the
// same mesh record. Between the two lies the identity note
// (AppendIdentityNote), counted with the document's bytes. Open CASCADE's
// binary reader stops at the end of the document's own sections and never
// reads the note or the seal.
//
// The renaming of the document into place is the one commit point of a
// save: before it the directory still holds the previous save whole (the new
// master mesh directory is not named by anything), after it the new save.
// Afterwards the save sweeps the directory (SweepModelDirectory): the
// previous master mesh directory of the document's identity goes (and the
// assets of the document it replaced, when that one was at home there),
// unless another document beside it names them (a copy kept beside its
// original carries the original's identity), and so does what killed saves
// left behind; a load sweeps too when it can.
// Documents saved before identities existed name master mesh directories
// "master-<tag>-<pid>-<n>-<time>" (tag: eight hexadecimal digits), which
// no sweep removes.
//
// Documents saved before seals existed have no seal and no mesh record;
// their master mesh file is <mesh dir>/DefaultMasterMesh.msh.
//
// The T2G file of each recorded main shape is vouched for the same way: its
// main shape label holds the mesh size the shape was tessellated with and
// the file's size and checksum (the geometry file record), kept up to date
// by every write of the file and by each save. A file that no longer matches
// is written again from the shapes the document holds (the records below the
// main shape label). Main shape labels of documents saved before the record
// existed have neither. No T2G file is written twice: a document and every
// copy of it kept beside it name the same files, so each change (a sub-shape
// deleted, a file mended) writes a new file under a new name
// (FreeGeometryFileName) and the model names that one; the old one stays for
// the documents that name it, and a sweep removes it once none does.
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <TDF_Label.hxx>

#include "core/Common/Export.h"
#include "core/IOTools/FileTools.h"

namespace Vorn {

class Mesh;

// The master mesh file a document goes with.
struct MeshRecord {
    std::string directory;  // name of the directory below the mesh asset directory
    std::uint64_t size = 0;
    std::uint64_t checksum = 0;

    std::string ToText() const;
    // False when the text is not a record ToText wrote.
    static bool FromText(const std::string& text, MeshRecord& record);
};

// The trailer after a document's binary bytes.
struct DocumentSeal {
    std::uint64_t documentLength = 0;
    std::uint64_t documentChecksum = 0;
    std::string meshRecord;  // MeshRecord::ToText
};

enum class SealState { Absent, Damaged, Present };

// Appends the seal to the file at path, whose documentLength bytes are the
// document; false with a reason.
bool AppendSeal(const std::string& path, const DocumentSeal& seal, std::string& problem);
// Reads the seal at the end of the file. Absent: the file does not end in a
// seal (a document saved before seals existed, or a damaged one); Damaged:
// it ends like a seal whose bytes do not hold together (reason in problem).
SealState ReadSeal(const std::string& path, DocumentSeal& seal, std::string& problem);

// The file stem of a model's document: one stem per model name, so that no
// two models share a document. Bytes a file name cannot hold ('/', '\\',
// ':') and the escape byte '%' become '%' and two upper-case hexadecimal
// digits; "" becomes "%", "." and ".." "%2E" and "%2E%2E". A stem longer than
// 251 bytes (255 with ".cbf") is cut, without splitting a UTF-8 character
// or an escape, and ends in "%%" and the sixteen hexadecimal digits of the
// whole name's checksum. Names without those bytes, up to 251 bytes, are
// their own stem, as they always were. The name must hold no zero byte.
std::string ModelFileStem(const std::string& name);

// The geometry file record of a main shape label (above).
struct GeometryFileRecord {
    std::uint64_t size = 0;
    std::uint64_t checksum = 0;

    std::string ToText() const;
    // False when the text is not a record ToText wrote.
    static bool FromText(const std::string& text, GeometryFileRecord& record);
};
// The mesh size the main shape's file was tessellated with; false when the
// label has none (or none that is usable).
void SetGeometryMeshSize(const TDF_Label& mainLabel, double size);
bool GetGeometryMeshSize(const TDF_Label& mainLabel, double& size);
// Records the file at path as the main shape's file; false with a reason
// when it cannot be read.
bool RecordGeometryFile(const TDF_Label& mainLabel, const std::string& path, std::string& problem);
enum class GeometryFileState { Unrecorded, Matches, Differs };
// Whether the file at path is the recorded one; what differs in problem
// ("it is missing", "its size differs" ...).
GeometryFileState CheckGeometryFile(const TDF_Label& mainLabel, const std::string& path, std::string& problem);
// Checks the T2G file of every recorded main shape below the geometry root
// (Main:2) against its record: for a file that differs a new one is written
// from the shapes the document holds, under a new name of owner's
// (FreeGeometryFileName), recorded and named by the main shape, with one
// WARN naming both; the file that differs stays as it is (a copy of the
// document may name it). A main shape without a record (added before
// records existed) is passed over, as its file always was. False, with the
// reason naming the file, when a file that differs cannot be written again
// (no mesh size recorded, a shape without its record, a failed write); the
// main shapes checked before it keep their new files then. written, when
// given, receives the path of each new file (a load that fails removes
// them: no document names them).
bool CheckGeometryFiles(const TDF_Label& geometryRoot, const std::string& geometryDirectory,
                        const std::string& owner, const char* function, std::string& problem,
                        std::vector<std::string>* written = nullptr);

// A name for a new T2G file in geometryDirectory at which nothing stands
// (no file, no link, no folder): fileName itself when revise is false and
// the name is free, otherwise GeometryInstance::RevisedT2GFileName of it
// with a new revision of 16 random hexadecimal digits and owner, drawn
// again while something stands at it. So no document's file, and no name a
// document could name under the owner's identity, is taken by a new file.
// Only a name whose status says "no such entry" is free: any other answer
// (the folder cannot be searched, is a file, the path is too long) ends the
// search, and so do 64 draws that all meet something; false then, with the
// reason naming the folder in problem.
bool FreeGeometryFileName(const std::string& geometryDirectory, const std::string& fileName,
                          const std::string& owner, bool revise, std::string& name, std::string& problem);
// Copies the T2G file at from to the new file at to, written whole before
// it goes in place (StagedWrite); false with the reason naming both.
bool CopyGeometryFile(const std::string& from, const std::string& to, std::string& problem);
// Makes the main shape at mainLabel and every record below it that names
// the T2G file from name the file to instead.
void RenameGeometryFile(const TDF_Label& mainLabel, const std::string& from, const std::string& to);
// Makes the new T2G file directory/newName the main shape's in place of
// fileName: records it and names it wherever fileName is named. Unless
// written, the file is first written from the shapes the document holds,
// tessellated with the recorded mesh size. False with the reason when that
// cannot be done; the new file is removed then, and the old one named still.
bool TakeNewGeometryFile(const TDF_Label& mainLabel, const std::string& directory, const std::string& fileName,
                         const std::string& newName, bool written, std::string& problem);

// Gives every main shape below the geometry root whose T2G file carries
// another document's identity (its document was copied, moved or saved under
// a new name) a copy of the file under its own identity's name, and names
// that copy (a file that is not the recorded one, missing or changed, is
// left to CheckGeometryFiles, which writes a new one under a new name of the
// identity): no sweep of the other identity can then take a file this
// document names.
// Files without identity stay as they are.
// False, with the reason naming the file, when a copy cannot be written.
bool AdoptGeometryFiles(const TDF_Label& geometryRoot, const std::string& geometryDirectory,
                        const std::string& identity, std::string& problem);

// Whether the master mesh file gmsh wrote at path for a save is whole and
// holds the mesh (Mesh::ConfirmExactMeshFile: read back to its end and
// compared with the mesh, node by node and element by element; gmsh reports
// no failed write, and writes on after one). When it is not, problem names
// the file and, where the system can tell, why the writes failed ("No space
// left on device", "File too large"), learnt from a further write at its
// end, or else the first difference: the file is to be discarded.
bool CheckWrittenMeshFile(const std::string& path, const Mesh& mesh, std::string& problem);

// The identity of a model document: 32 lower-case hexadecimal digits
// (128 random bits), made for a new model and kept in its document. Every
// master mesh directory and T2G file the model writes carries it in its
// name, so that a sweep tells its own assets from any other document's
// without reading one.
std::string NewDocumentIdentity();
bool IsDocumentIdentity(const std::string& text);
// The document's location as identities record it: its absolute path,
// links resolved (a bind mount or another machine's path to the same
// folder stays another location).
std::string DocumentLocation(const std::string& path);

// What a document records of its identity (below its information label):
// the identity and where it was saved, the file's (device, inode) and
// DocumentLocation. A document that finds itself elsewhere (copied, moved,
// linked, reached through another path) is not the one its assets belong
// to.
struct DocumentIdentityRecord {
    std::string id;
    unsigned long long device = 0;
    unsigned long long inode = 0;
    std::string location;

    std::string ToText() const;
    // False when the text is not a record ToText wrote.
    static bool FromText(const std::string& text, DocumentIdentityRecord& record);
};
// Whether the document at path is where its record says it was saved: the
// same file (device and inode, with no second name) at the same location,
// and path itself names the file (not a link to it). A load keeps the
// document's identity only then, and a save sweeps the identity of the
// document it replaces only then: a copy, a hard link or a link of another
// document is not that document's home.
bool IsHomeOf(const DocumentIdentityRecord& record, const std::string& path);

// The identity record as a note at the end of the document's own bytes,
// before the seal: the document's checksum covers it, Open CASCADE's reader
// never reads it (releases before the note read such documents as they
// read any other), and a save that replaces the document learns from it
// whose the document is and where it was saved, without reading the
// document. After the record the note lists the T2G files the document
// names (geometryFiles; left out when they do not fit in a note), so that
// a sweep learns what a copy of the document names (ReadDocumentNames).
// Appended to the file at path; false with a reason.
bool AppendIdentityNote(const std::string& path, const DocumentIdentityRecord& record,
                        const std::set<std::string>& geometryFiles, std::string& problem);
// The note of the sealed document at path (seal: its seal, as ReadSeal
// gave it); false when its bytes end in no note or a damaged one (documents
// saved before notes existed have none).
bool ReadIdentityNote(const std::string& path, const DocumentSeal& seal, DocumentIdentityRecord& record);

// What a document names of the assets of an identity, as the last bytes of
// its file tell.
struct DocumentNames {
    // Absent: no document of an identity (a document saved before seals, or
    // no document at all); Damaged: a seal whose bytes do not hold together,
    // which names nothing that can be told.
    SealState seal = SealState::Absent;
    std::string identity;       // that of its master mesh directory; "" for none
    std::string meshDirectory;  // the master mesh directory its seal names
    // Whether its note lists the T2G files it names (geometryFiles). A note
    // of before the list, a damaged note or none at all lists nothing: such
    // a document may name any T2G file of its identity.
    bool listsGeometryFiles = false;
    std::set<std::string> geometryFiles;
    // Whether the file begins as every document does (the magic number of
    // Open CASCADE's binary format): a file that does not, and is not named
    // like a document, is none, whatever its end resembles.
    bool beginsLikeDocument = false;
};
// Reads what the document at path names from its seal and its note, with
// one open and one read of its last few KiB and of its first bytes (one
// read when the file is no longer than those; another for a note longer
// than those). The note is read only when the document's identity is
// one of identities. True with seal Absent when nothing, or no regular
// file, stands at path (a link read through); false with a reason when the
// file cannot be read.
// stamp, when given, receives the stamp of the file read (FileTools::ReadTail).
bool ReadDocumentNames(const std::string& path, const std::set<std::string>& identities, DocumentNames& names,
                       std::string& problem, FileStamp* stamp = nullptr);

// The names of a save in progress (counter: the save's own number in this
// process): its new master mesh directory, "master-<identity>-<pid>-<n>-<time>"
// (the time makes it new even when a later process has the same ID), and
// its temporary document and mesh directory (TemporaryName:
// ".<tag>.saving-<pid>-<n>-<mark>.cbf" and ".<tag>.saving-<pid>-<n>-<mark>",
// tag: the identity's first eight digits),
// which the save creates anew and holds (WriterLock) while it writes them.
std::string NewMeshDirectoryName(const std::string& identity, unsigned counter);
std::string TemporaryDocumentName(const std::string& identity, unsigned counter);
std::string TemporaryMeshDirectoryName(const std::string& identity, unsigned counter);
// Whether a name is exactly one the engine gives a master mesh directory
// of the identity ("master-<identity>-<pid>-<n>-<time>", NewMeshDirectoryName)
// or a T2G file of it ("<item>_<shape>_<display name>.<identity>.t2g",
// "<item>_<shape>-<revision>_<display name>.<identity>.t2g",
// "r<revision>_<stem>.<identity>.t2g": MakeT2GFileName, RevisedT2GFileName),
// never one that merely holds the identity ("old_<T2G file>", "Copy of
// <T2G file>", "<master mesh directory>-backup", "master-<identity>-mine").
bool IsOwnMasterMeshDirectory(const std::string& name, const std::string& identity);
bool IsOwnGeometryFile(const std::string& name, const std::string& identity);

// The identity in a master mesh directory's name; "" for a name without one.
std::string IdentityOfMasterMeshDirectory(const std::string& name);

// Whose assets a sweep removes, and what its committed document names.
struct SweepOwner {
    std::string identity;
    std::string meshDirectory;                // the master mesh directory it names
    std::set<std::string> geometryFiles;      // the T2G files it names
    // The identity of the document that the committed one replaced at its
    // path, when it had another and that document was its identity's home
    // (IsHomeOf by its identity note: a new model saved over an old one):
    // its assets go too, but for what the committed document (or another
    // document beside it, a copy of the replaced one say) names. A copy
    // or a link of another document (and a document without a note) gives
    // none: its identity's assets belong to the document it was made from.
    std::string replaced;
};

// The sweep of a model directory, run under its exclusive lock (so that no
// save of its documents is under way). It looks at nothing but the model
// directory and the two asset directories, takes the type of their entries
// from their listing (no status call per entry), and of the documents
// beside its own reads only their last bytes (ReadDocumentNames; a
// document this process read before, whose file is unchanged by its
// FileStamp, costs one status call), so its cost does not depend on what
// lies around them and grows with the documents beside it by that read
// alone. In order:
// - temporaries that no writer holds (WriterLock::RemoveUnlessHeld),
//   whichever process made them, and only names the engine made
//   (TemporaryName, whose mark holds), each in the folder its writer writes
//   into: the temporary documents of saves (".<tag>.saving-<pid>-<n>-<mark>.cbf",
//   model directory) and their master mesh directories
//   (".<tag>.saving-<pid>-<n>-<mark>", mesh asset directory), the temporary
//   files of T2G files' rewrites and edits
//   ("<T2G file>.rewriting-<pid>-<mark>", "<T2G file>.tmp-<pid>-<mark>",
//   geometry asset directory), and in all three what staged writes left (by
//   StagedWrite::WriterOf's rule, as RemoveEndedWrites has it). Any other
//   file stays, whatever its name (a user's "results.tmp-7", "frame.cbf.tmp-1",
//   the temporaries of releases before the mark);
// - with an owner (the caller has made sure that the document on disk is
//   the committed one of that identity): the master mesh directories and
//   T2G files of its identity (IsOwnMasterMeshDirectory, IsOwnGeometryFile:
//   names of exactly the engine's forms), and of the identity it replaced,
//   that its document does not name, nor
//   any other document of the model directory (any regular file that ends
//   in a seal and begins like a document or is named like one, whatever its
//   name — "frame.cbf.bak", "frame.cbf~", "frame.bak" —, links to documents
//   included): a copy of a document kept beside it carries its identity. A
//   file without a seal costs the same one read of its last bytes, once
//   while it is unchanged.
//   A document whose note lists no T2G files names every T2G file of its
//   identity; one whose identity cannot be told (a damaged seal, a file
//   that cannot be read) keeps every asset of both identities, when it
//   begins like a document or is named like one (".cbf" in its name, in
//   any case); any other file names nothing and keeps nothing. Those
//   documents are read only when there is something to remove. A master
//   mesh directory that holds anything but the master mesh file a save
//   writes there stays whole, with a WARN; a T2G file that a writer holds
//   (a model that wrote it and has not saved yet, Model::_holdNewGeometryFile,
//   in any process) stays, as does one the sweep cannot open to tell.
// Never removed: anything of another identity or of none (assets of
// documents saved before identities existed), and anything whose name is
// not one of the names above. Problems are logged as WARN; the sweep never
// fails its caller.
void SweepModelDirectory(const std::string& modelDirectory, const std::string& meshDirectory,
                         const std::string& geometryDirectory, const SweepOwner* owner);

// The T2G file names the main shapes below the geometry root (Main:2) name.
std::set<std::string> GeometryFileNames(const TDF_Label& geometryRoot);

// Moments of a save at which a test can stop the process: the new master
// mesh file written under its temporary name; the document written and
// sealed under its temporary name; the master mesh directory in place; the
// document in place (committed), before the previous master mesh directory
// is removed.
enum class SaveStage { MeshWritten, DocumentWritten, MeshInPlace, Committed };
using SaveStageHook = void (*)(SaveStage);
// Called at each stage of every save while set; nullptr removes it. For
// tests only.
VORN_API void SetSaveStageHook(SaveStageHook hook);
void ReachSaveStage(SaveStage stage);

// The moment of a load at which a test can pause it: the document read and
// the model built from it (the shared lock released), before its sweep.
enum class LoadStage { DocumentRead };
using LoadStageHook = void (*)(LoadStage);
// Called at each stage of every load while set; nullptr removes it. For
// tests only.
VORN_API void SetLoadStageHook(LoadStageHook hook);
void ReachLoadStage(LoadStage stage);

}  // namespace Vorn
