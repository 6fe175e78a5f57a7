#pragma once
// The files of a saved model and how a save puts them in place.
//
// A saved model is the document <stem>.cbf and, in the mesh asset directory,
// one master mesh directory per save, <mesh dir>/master-<tag>-<pid>-<n>-<time>/
// holding DefaultMasterMesh.msh (tag: eight hexadecimal digits of the stem's
// checksum, pid and n: the saving process and its save counter). The
// document names its master mesh directory with the file's size and checksum
// (the mesh record, label Main:0:3), and ends in a seal: a trailer after the
// binary document that holds the document's length and checksum and the
// same mesh record. Open CASCADE's binary reader stops at the end of the
// document's own sections and never reads the seal.
//
// The renaming of the document into place is the one commit point of a
// save: before it the directory still holds the previous save whole (the new
// master mesh directory is not named by anything), after it the new save.
// Afterwards the save sweeps the directory (SweepModelDirectory): the
// previous master mesh directory goes once no document names it, and so
// does what killed saves left behind; a load sweeps too when it can.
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
// existed have neither.
#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include <TDF_Label.hxx>

#include "core/Common/Export.h"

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
// (Main:2) against its record: a file that differs is written again from the
// shapes the document holds, with one WARN naming it, and recorded anew; a
// main shape without a record (added before records existed) is passed
// over, as its file always was. False, with the reason
// naming the file, when a file that differs cannot be written again (no
// mesh size recorded, a shape without its record, a failed write); the
// files checked before it stay as they are then.
bool CheckGeometryFiles(const TDF_Label& geometryRoot, const std::string& geometryDirectory, const char* function,
                        std::string& problem);

// Whether the master mesh file gmsh wrote at path for a save is whole and
// holds the mesh (Mesh::ConfirmExactMeshFile: read back to its end and
// compared with the mesh, node by node and element by element; gmsh reports
// no failed write, and writes on after one). When it is not, problem names
// the file and, where the system can tell, why the writes failed ("No space
// left on device", "File too large"), learnt from a further write at its
// end, or else the first difference: the file is to be discarded.
bool CheckWrittenMeshFile(const std::string& path, const Mesh& mesh, std::string& problem);

// Eight hexadecimal digits naming the documents of one file stem in the
// names of their temporary files and master mesh directories.
std::string StemTag(const std::string& stem);
// The names of a save in progress (counter: the save's own number in this
// process): its new master mesh directory (the time makes it new even when a
// later process has the same ID) and its temporary document and mesh
// directory (".<tag>.saving-<pid>-<counter>.cbf" and
// ".<tag>.saving-<pid>-<counter>"), which the save creates anew: whatever
// stands at those names, a link included, goes first.
std::string NewMeshDirectoryName(const std::string& stem, unsigned counter);
std::string TemporaryDocumentName(const std::string& stem, unsigned counter);
std::string TemporaryMeshDirectoryName(const std::string& stem, unsigned counter);

// The geometry files (T2G file names) that the sealed document at path
// (whose seal the sweep read) names in the geometry directory being swept;
// false when it cannot tell (then no geometry file is removed). The sweep
// asks it for each document.
using DocumentGeometryFiles =
    std::function<bool(const std::string& path, const DocumentSeal& seal, std::set<std::string>& names)>;

// The sweep of a model directory, run under its exclusive lock (so that no
// save is under way): removes what no document that may reach the asset
// directories names and what processes that ended left behind. The
// documents counted are those of the model directory and those of every
// other directory above an asset directory (links resolved): a model there
// may have an asset path into the same directory (a model in "D" with
// "sub/mesh" beside one in "D/sub" with "mesh"). No document elsewhere can
// reach them, as asset directories lie below their model directory. Never
// removed: what any of those documents names, whichever model it belongs
// to, and anything whose name is not one of the names below. In order:
// - temporary files and directories of processes that ended (this process
//   counts as ended: under the lock it writes none): the temporary
//   documents and master mesh directories of saves
//   (".<tag>.saving-<pid>-<n>[.cbf]", and "<stem>.cbf.saving-<pid>-<n>" and
//   ".saving-<pid>-<n>" of earlier releases), and the temporary files of
//   rewrites ("<name>.rewriting-<pid>[-...]", "<name>.tmp-<pid>[-...]"), in
//   the model directory and both asset directories; there too, what staged
//   writes of processes that ended left (StagedWrite::RemoveEndedWrites);
// - master mesh directories ("master-<tag>-<pid>-<n>-<time>") of the models
//   whose documents lie in the model directory (the tag of a document's
//   stem) that no counted document's seal names, unless a counted
//   document's seal cannot be read
//   (documents saved before seals name the file DefaultMasterMesh.msh of
//   the mesh directory, which the sweep never removes);
// - T2G files ("*.t2g") of the geometry directory that neither keep nor any
//   counted document names, unless a document cannot tell (geometryFilesOf
//   false, a document without seal). A T2G file that a model of another
//   process added and has not saved since is written again by that model's
//   next save, from the shapes its document holds.
// Nothing of the last two is removed while another process holds the lock
// of one of the other directories (a save may be committing there); their
// documents are read under their locks held shared.
// Problems are logged as WARN; the sweep never fails its caller.
void SweepModelDirectory(const std::string& modelDirectory, const std::string& meshDirectory,
                         const std::string& geometryDirectory, const std::set<std::string>& keep,
                         const DocumentGeometryFiles& geometryFilesOf);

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
