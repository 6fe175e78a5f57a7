/*
 * Manages the main shapes of one geometry instance. AddMainShape copies a shape, takes an ID,
 * picks a free T2G file name and has the tessellator write the file. For a document-bound instance
 * it then records the file, appends the ID to the in-memory lists and mirrors both lists into the
 * instance label's arrays through storeShapeReferences. Any failure on that path goes to
 * discardFailedShape, which releases the IDs, clears the records and removes the file.
 * DeleteMainShape goes the other way, references first and then the shape's own records and file;
 * the two static name builders keep every file name within 255 bytes.
 */
#include "model/ModelInstances/GeometryInstance.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <utility>

#include <BRepBuilderAPI_Copy.hxx>
#include <Standard_Failure.hxx>
#include <TDataStd_BooleanArray.hxx>
#include <TDataStd_IntegerArray.hxx>
#include <TopoDS_Builder.hxx>
#include <TopoDS_Compound.hxx>

#include "core/Diagnostics/LumarcException.h"
#include "core/IDContainer/IDContainer.h"
#include "core/Log/Log.h"
#include "core/Process/Interruption.h"
#include "geometry/Common/LabelHandler.h"
#include "geometry/Entities/GeometricShape.h"
#include "geometry/ShapeTesselation/Tesselator.h"
#include "core/IOTools/FileTools.h"
#include "mesh/Entities/FileNames.h"
#include "model/ModelOperations/Model.h"
#include "model/ModelOperations/ModelFiles.h"

namespace Vorn {

GeometryInstance::GeometryInstance(const ModelItemInstance& item, const TDF_Label& instanceRoot)
    : ModelItemInstance(item.GetLabel(), item.GetInstanceID(), ITEM_TYPE_FILE, GEOMETRY_ENTITY,
                        item.GetItemDisplayName(), true) {
    // FindChild with true creates the child when it is missing, so a fresh item gets its instance
    // label here, though nothing is stored on it yet.
    m_instanceLabel = instanceRoot.FindChild(item.GetInstanceID(), true);
}

// Takes the lists exactly as read; the flags list may be shorter than the ID list, which
// GetActiveShapeIDs and deleteMainShapeReference both tolerate.
GeometryInstance::GeometryInstance(const TDF_Label& itemLabel, const TDF_Label& instanceLabel,
                                   const DeserializedGeometryInstanceProperties& properties)
    : ModelItemInstance(itemLabel, properties.ItemProperties),
      m_instanceLabel(instanceLabel),
      m_mainShapeIds(properties.MainShapeIDs),
      m_activeFlags(properties.ActiveFlags) {}

GeometryInstance::GeometryInstance() = default;

GeometryInstance::GeometryInstance(std::string errorMessage)
    : ModelItemInstance(std::move(errorMessage)) {}

// Merges into the set, so an ID reported by several adds is kept once.
void GeometryInstance::AddFaultyShapeIDs(const std::unordered_set<int>& ids) {
    m_faultyShapeIds.insert(ids.begin(), ids.end());
}

// An ID without a matching flag counts as inactive: IDs {5,7,9} with flags {true,false} give {5}.
std::vector<int> GeometryInstance::GetActiveShapeIDs() const {
    std::vector<int> active;
    for (std::size_t i = 0; i < m_mainShapeIds.size(); ++i) {
        if (i < m_activeFlags.size() && m_activeFlags[i]) {
            active.push_back(m_mainShapeIds[i]);
        }
    }
    return active;
}

std::string GeometryInstance::MakeT2GFileName(int instanceId, int shapeId,
                                              const std::string& displayName, const std::string& owner) {
    // For instance 12 and shape 40 the prefix is "12_40_", and the display name follows it
    // unchanged apart from the cleaning below.
    const std::string prefix = std::to_string(instanceId) + "_" + std::to_string(shapeId) + "_";
    const std::string suffix = owner.empty() ? std::string(".t2g") : OwnerSuffix(owner);
    std::string cleaned;
    cleaned.reserve(displayName.size());
    for (char c : displayName) {
        const unsigned char u = static_cast<unsigned char>(c);
        const bool separator = c == '/' || c == '\\';
        // Bytes 0x00-0x1f and DEL are replaced; bytes of 0x80 and above pass, so UTF-8 display
        // names survive.
        const bool control = u < 0x20 || u == 0x7f;
        // A dot next to another dot would form "..", which readers of the
        // document refuse as a file name.
        const bool dotRun = c == '.' && !cleaned.empty() && cleaned.back() == '.';
        // "a/b..c" becomes "a_b._c": the slash is a separator, the first dot follows 'b' and
        // stays, and the second follows a dot and is replaced, giving "12_40_a_b._c.t2g".
        cleaned.push_back(separator || control || dotRun ? '_' : c);
    }
    // The room left for the display name is 255 minus the prefix and suffix bytes, so the whole
    // name fits one file-name component.
    cleaned = FileTools::ShortenToBytes(std::move(cleaned), 255 - prefix.size() - suffix.size());
    // A trailing dot would meet the dot of ".t2g".
    if (!cleaned.empty() && cleaned.back() == '.') {
        cleaned.back() = '_';
    }
    return prefix + cleaned + suffix;
}

namespace {

// The length of the run of characters of set at text[at...].
std::size_t RunOf(const std::string& text, std::size_t at, const char* set) {
    // Gives 0 when at is the end of text, since find_first_not_of then returns npos and size minus
    // at is zero.
    const std::size_t end = text.find_first_not_of(set, at);
    return (end == std::string::npos ? text.size() : end) - at;
}

}  // namespace

std::string GeometryInstance::RevisedT2GFileName(const std::string& fileName, const std::string& revision,
                                                 const std::string& owner) {
    static const char kDigits[] = "0123456789";
    static const char kHex[] = "0123456789abcdef";
    static const std::string kExtension = ".t2g";
    // The stem: the name without ".t2g" and without the owner before it.
    std::string stem = fileName;
    if (stem.size() > kExtension.size() &&
        stem.compare(stem.size() - kExtension.size(), kExtension.size(), kExtension) == 0) {
        stem.resize(stem.size() - kExtension.size());
        // An owner part is a dot followed by exactly 32 lower-case hexadecimal digits; any other
        // text before ".t2g" is kept as part of the stem.
        if (stem.size() > 33 && stem[stem.size() - 33] == '.' && RunOf(stem, stem.size() - 32, kHex) == 32) {
            stem.resize(stem.size() - 33);
        }
    }
    // "<item>_<shape>[-<revision>]_<display name>", or "r<revision>_<stem>".
    std::string head;
    std::string display = stem;
    // Splits "12_40_part": the leading digit run "12" is the item, and the run after its '_'
    // ("40") is the shape.
    const std::size_t item = RunOf(stem, 0, kDigits);
    const std::size_t shape = item > 0 && item < stem.size() && stem[item] == '_' ? RunOf(stem, item + 1, kDigits) : 0;
    if (shape > 0) {
        std::size_t at = item + 1 + shape;
        // Skips an earlier revision, so "12_40-a_part" yields display "part" rather than "a_part",
        // and a second revision replaces the first instead of stacking.
        if (at < stem.size() && stem[at] == '-') at += 1 + RunOf(stem, at + 1, kHex);
        // Only when an underscore ends the IDs (and any revision) is the name taken as structured;
        // otherwise head stays empty and the whole stem is kept.
        if (at < stem.size() && stem[at] == '_') {
            head = stem.substr(0, item + 1 + shape);
            display = stem.substr(at + 1);
        }
    } else if (stem.size() > 1 && stem[0] == 'r') {
        const std::size_t at = 1 + RunOf(stem, 1, kHex);
        if (at > 1 && at < stem.size() && stem[at] == '_') display = stem.substr(at + 1);
    }
    // "12_40_part.t2g" with revision "1f" and no owner becomes "12_40-1f_part.t2g"; "widget.t2g"
    // becomes "r1f_widget.t2g".
    const std::string prefix = (head.empty() ? "r" : head + "-") + revision + "_";
    const std::string suffix = owner.empty() ? kExtension : OwnerSuffix(owner);
    display = FileTools::ShortenToBytes(std::move(display), 255 - prefix.size() - suffix.size());
    if (!display.empty() && display.back() == '.') display.back() = '_';
    return prefix + display + suffix;
}

// The instance label is geometry-root:0:<item ID>, so its grandparent is the root under which each
// main shape's record sits at child <shape ID>.
TDF_Label GeometryInstance::geometryRoot() const {
    if (m_instanceLabel.IsNull()) {
        return TDF_Label();
    }
    return m_instanceLabel.Father().Father();
}

bool GeometryInstance::AddMainShape(const TopoDS_Shape& shape, const std::string& assetDirectory,
                                    bool refined,
                                    std::unordered_map<std::string, bool> shapeProperties,
                                    Core::IDContainer* ids, bool temporary, const std::string& owner,
                                    std::string* reason) {
    static const char* kFunction = "Vorn::GeometryInstance::AddMainShape";
    // Checked before anything is allocated, so these early returns leave the ID table, the
    // document and the directory untouched.
    if (!IsValid()) {
        VORN_LOG_ERROR("Cannot add a shape to an invalid geometry instance: " + GetErrorMessage(),
                       kFunction);
        return false;
    }
    if (ids == nullptr || shape.IsNull()) {
        VORN_LOG_ERROR("Failed to AttachShape!: no shape or no ID container given", kFunction);
        return false;
    }
    if (!temporary && m_instanceLabel.IsNull()) {
        VORN_LOG_ERROR("Failed to AttachShape!: the instance is not bound to an item", kFunction);
        return false;
    }

    // Kept so a failed add can restore the previous current name.
    const std::string previousFileName = m_currentT2GFileName;
    // Stays -1 until an ID is handed out; the cleanup below runs only for a positive ID.
    int shapeId = -1;
    std::string path;
    try {
        // Copies the topology only (both flags false: geometry and triangulation are not copied),
        // so the caller's shape is not the one handed to the tessellator.
        const TopoDS_Shape copy = BRepBuilderAPI_Copy(shape, false, false).Shape();
        // A temporary shape gets a null parent, so nothing is recorded under the geometry root.
        const TDF_Label parent = temporary ? TDF_Label() : geometryRoot();
        shapeId = static_cast<int>(temporary ? ids->AddNewTemporaryInstanceId()
                                             : ids->AddNewInstanceId());
        // A file standing at the name (a shape ID used again, whose earlier
        // file a copy of the document still names) is left as it is.
        std::string fileName;
        std::string problem;
        std::string directory = assetDirectory;
        // The free-name lookup gets the directory without its trailing separator ("/" alone is
        // kept); the file path below still joins assetDirectory as given.
        if (directory.size() > 1 && directory.back() == '/') directory.pop_back();
        if (!FreeGeometryFileName(directory, MakeT2GFileName(GetInstanceID(), shapeId, GetItemDisplayName(), owner),
                                  owner, false, fileName, problem)) {
            throw LumarcException(problem);
        }
        m_currentT2GFileName = fileName;
        path = assetDirectory + fileName;

        Tesselator tesselator(copy, shapeId, path, refined, parent, ids,
                              std::move(shapeProperties), temporary);
        // Both branches check this result, each raising its own failure when it is false.
        const bool exported = tesselator.ExportTesselation(0.0);
        if (!temporary) {
            // What the file can be written again from, and the file itself,
            // recorded before the instance lists the shape.
            std::string problem;
            // The mesh size and file record are written before addMainShapeReference, so the
            // arrays never list a shape whose file is unrecorded.
            if (exported) {
                SetGeometryMeshSize(tesselator.GetMainLabel(), tesselator.GetMeshSize());
                if (!RecordGeometryFile(tesselator.GetMainLabel(), path, problem)) {
                    throw LumarcException("Could not record the T2G file: " + problem);
                }
            }
            // A duplicate ID or a failed array write also lands here; the catch below then removes
            // the records and file already written.
            if (!exported || !addMainShapeReference(shapeId)) {
                throw LumarcException("Could not successfully export tesselation for geometry!");
            }
            VORN_LOG_INFO("Successfully saved shape (ID=" + std::to_string(shapeId) +
                              ") under geom. instance (ID=" + std::to_string(GetInstanceID()) + ")",
                          kFunction);
        } else {
            if (!exported) {
                throw LumarcException("Could not successfully export tesselation for geometry!");
            }
            // Temporary geometry has no instance label to store arrays on, so only the in-memory
            // lists grow.
            m_mainShapeIds.push_back(shapeId);
            m_activeFlags.push_back(true);
            VORN_LOG_INFO("Successfully created temporary object", kFunction);
        }
        // Recorded only on success, so a failed add adds no faulty IDs.
        AddFaultyShapeIDs(tesselator.GetFailedShapeIDs());
        return true;
    } catch (const Interrupted&) {
        // Ended by its caller: nothing stays behind, and the interruption
        // goes on to the caller.
        if (shapeId > 0) {
            discardFailedShape(shapeId, path, ids, temporary);
        }
        m_currentT2GFileName = previousFileName;
        throw;
    } catch (const std::exception& e) {
        VORN_LOG_ERROR_EX("Failed to AttachShape!", e, kFunction);
        if (reason != nullptr) *reason = e.what();
    } catch (const Standard_Failure& failure) {
        const char* text = failure.GetMessageString();
        VORN_LOG_ERROR(std::string("Failed to AttachShape!: ") + (text ? text : "kernel failure"),
                       kFunction);
        if (reason != nullptr) *reason = text ? text : "kernel failure";
    }
    // A failed add leaves nothing behind: no records, no IDs, no file.
    if (shapeId > 0) {
        discardFailedShape(shapeId, path, ids, temporary);
    }
    m_currentT2GFileName = previousFileName;
    return false;
}

void GeometryInstance::discardFailedShape(int shapeId, const std::string& path,
                                          Core::IDContainer* ids, bool temporary) const {
    // Temporary shapes have no records under the root, so only their file is removed.
    if (!temporary) {
        const TDF_Label root = geometryRoot();
        const TDF_Label mainLabel = root.IsNull() ? TDF_Label() : root.FindChild(shapeId, false);
        if (!mainLabel.IsNull()) {
            std::vector<int> tags;
            // Collects the tags of the labels nested under the main shape's record so the IDs the
            // tessellator took for sub-shapes go back too; tag 0 is skipped.
            Core::CollectNestedLabelTags(mainLabel, tags);
            for (int tag : tags) {
                if (tag > 0) {
                    ids->ReleaseInstanceId(static_cast<unsigned int>(tag));
                }
            }
            // The true argument clears the child labels as well, leaving the record empty.
            mainLabel.ForgetAllAttributes(true);
        }
        ids->ReleaseInstanceId(static_cast<unsigned int>(shapeId));
    }
    if (!path.empty()) {
        // The result is ignored: if the failure came before the file was written, there is nothing
        // to remove.
        std::remove(path.c_str());
    }
}

bool GeometryInstance::addMainShapeReference(int shapeId) {
    // An ID appears at most once in the list; a repeat is refused with a warning.
    if (std::find(m_mainShapeIds.begin(), m_mainShapeIds.end(), shapeId) != m_mainShapeIds.end()) {
        VORN_LOG_WARN("Cannot add shape ID " + std::to_string(shapeId) +
                          " because it is already present under geometry instance!",
                      "Vorn::GeometryInstance::addMainShapeReference");
        return false;
    }
    m_mainShapeIds.push_back(shapeId);
    m_activeFlags.push_back(true);
    VORN_LOG_INFO("Added main shape with ID " + std::to_string(shapeId) +
                      " under geometry instance ID " + std::to_string(GetInstanceID()),
                  "Vorn::GeometryInstance::addMainShapeReference");
    // If the arrays cannot be written, the appended entries are taken off again so memory and
    // document agree.
    if (!storeShapeReferences()) {
        m_mainShapeIds.pop_back();
        m_activeFlags.pop_back();
        return false;
    }
    return true;
}

bool GeometryInstance::storeShapeReferences() {
    try {
        if (m_instanceLabel.IsNull()) {
            throw LumarcException(std::string("the instance has no label"));
        }
        // The empty list is stored as 0..0 (see the header): arrays with
        // empty bounds cannot be created or read back.
        const int n = static_cast<int>(m_mainShapeIds.size());
        const int m = static_cast<int>(m_activeFlags.size());
        Handle(TDataStd_IntegerArray) shapeIds =
            TDataStd_IntegerArray::Set(m_instanceLabel, n > 0 ? 1 : 0, n > 0 ? n : 0);
        if (n == 0) {
            shapeIds->SetValue(0, 0);
        }
        for (int i = 0; i < n; ++i) {
            shapeIds->SetValue(i + 1, m_mainShapeIds[static_cast<std::size_t>(i)]);
        }
        Handle(TDataStd_BooleanArray) active =
            TDataStd_BooleanArray::Set(m_instanceLabel, m > 0 ? 1 : 0, m > 0 ? m : 0);
        if (m == 0) {
            active->SetValue(0, false);
        }
        for (int i = 0; i < m; ++i) {
            active->SetValue(i + 1, m_activeFlags[static_cast<std::size_t>(i)]);
        }
        return true;
    } catch (const std::exception& e) {
        VORN_LOG_ERROR_EX("Failed to save shape references under geometry instance.", e,
                          "Vorn::GeometryInstance::storeShapeReferences");
    } catch (const Standard_Failure& failure) {
        const char* text = failure.GetMessageString();
        VORN_LOG_ERROR(std::string("Failed to save shape references under geometry instance.: ") +
                           (text ? text : "kernel failure"),
                       "Vorn::GeometryInstance::storeShapeReferences");
    }
    return false;
}

bool GeometryInstance::deleteMainShapeReference(int shapeId) {
    const auto it = std::find(m_mainShapeIds.begin(), m_mainShapeIds.end(), shapeId);
    if (it == m_mainShapeIds.end()) {
        VORN_LOG_WARN("Shape ID " + std::to_string(shapeId) + " not found under geometry instance!",
                      "Vorn::GeometryInstance::deleteMainShapeReference");
        return false;
    }
    // The position is taken before erasing so the flag at the same index goes with its ID.
    const std::size_t index = static_cast<std::size_t>(it - m_mainShapeIds.begin());
    m_mainShapeIds.erase(it);
    // The flags list can be shorter than the ID list when it was read back that way.
    if (index < m_activeFlags.size()) {
        m_activeFlags.erase(m_activeFlags.begin() + static_cast<std::ptrdiff_t>(index));
    }
    // The in-memory removal stands even if the arrays cannot be rewritten; only the info line
    // depends on it.
    if (storeShapeReferences()) {
        VORN_LOG_INFO("Deleted main shape with ID " + std::to_string(shapeId),
                      "Vorn::GeometryInstance::deleteMainShapeReference");
    }
    return true;
}

std::vector<int> GeometryInstance::DeleteMainShape(GeometricShape& shape,
                                                   const std::string& directory) {
    const int shapeId = shape.GetShapeID();
    // Only this instance's own main shapes can be deleted here; a sub-shape ID or a foreign ID
    // returns an empty list.
    if (std::find(m_mainShapeIds.begin(), m_mainShapeIds.end(), shapeId) == m_mainShapeIds.end()) {
        VORN_LOG_WARN("Could not find " + std::to_string(shapeId) + " under geom. instance " +
                          std::to_string(GetInstanceID()),
                      "Vorn::GeometryInstance::DeleteMainShape");
        return {};
    }
    deleteMainShapeReference(shapeId);
    // The references go first, so the arrays stop naming the shape before its records and file are
    // removed.
    return shape.DeleteShape(directory);
}

bool GeometryInstance::HasShape(int shapeId) const {
    const TDF_Label root = geometryRoot();
    for (int mainId : m_mainShapeIds) {
        if (mainId == shapeId) {
            return true;
        }
        // A null root means an unbound or temporary instance, where only the main IDs themselves
        // can match.
        if (root.IsNull()) {
            continue;  // temporary geometry has no records to search
        }
        const TDF_Label mainLabel = root.FindChild(mainId, false);
        // A sub-shape matches when its ID labels a descendant of one of the main shape records.
        if (!mainLabel.IsNull() &&
            !Core::LabelHandler::FindLabelRecursivelyById(mainLabel, shapeId).IsNull()) {
            return true;
        }
    }
    return false;
}

TopoDS_Shape GeometryInstance::BuildResultShape(Model* model) const {
    TopoDS_Compound compound;
    TopoDS_Builder builder;
    builder.MakeCompound(compound);
    // The compound exists before any check, so callers always get a non-null, possibly empty,
    // shape.
    if (model == nullptr) {
        return compound;
    }
    for (int id : GetActiveShapeIDs()) {
        try {
            const GeometricShape record = model->GetGeometricShapeById(id);
            const TopoDS_Shape shape = record.IsValid() ? record.GetShape() : TopoDS_Shape();
            if (shape.IsNull()) {
                // A temporary main shape has no record to assemble.
                continue;
            }
            builder.Add(compound, shape);
        } catch (const std::exception& e) {
            VORN_LOG_ERROR_EX("Skipping main shape " + std::to_string(id) +
                                  " that could not be read back",
                              e, "Vorn::GeometryInstance::BuildResultShape");
        }
    }
    return compound;
}

}  // namespace Vorn
