/*
 * Keeps one shape record of a geometry instance on its OCAF label and edits the T2G file that goes
 * with it. The constructor writes the stored shape, a type integer, a five-entry flag array and
 * the file name onto the label, and the ID queries read those attributes back by walking the
 * label's parents and children. Deletion has a document side, DeleteShape, and a file side,
 * RemoveSubShapeSections, which finds blocks by keyword and ID and edits them through WireSection
 * and ShellSection.
 */
#include "geometry/Entities/GeometricShape.h"

#include <fstream>
#include <functional>
#include <memory>

#include <BRepBuilderAPI_MakeWire.hxx>
#include <Standard_Failure.hxx>
#include <TColStd_HArray1OfInteger.hxx>
#include <TDF_ChildIterator.hxx>
#include <TDataStd_BooleanArray.hxx>
#include <TDataStd_Integer.hxx>
#include <TDataStd_Name.hxx>
#include <TNaming_Builder.hxx>
#include <TNaming_NamedShape.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Builder.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Wire.hxx>

#include "core/Diagnostics/LumarcException.h"
#include "core/IOTools/AssetFile.h"
#include "core/IOTools/FileTools.h"
#include "core/Log/Log.h"
#include "geometry/Entities/ShapeSection.h"
#include "geomkit/GEOMImpl_CopyDriver.h"
#include "geomkit/GEOMImpl_Gen.h"
#include "geomkit/GEOM_Object.h"

namespace Vorn {

namespace {

// Copies the label's Boolean array into flags from its lower to its upper bound, replacing earlier
// content; false with flags untouched when the label is null or has no array. Entry 0 is the main
// flag, entries 3 and 4 the oriented and axis flags.
bool ReadFlags(const TDF_Label& label, std::vector<bool>& flags) {
    if (label.IsNull()) {
        return false;
    }
    Handle(TDataStd_BooleanArray) array;
    if (!label.FindAttribute(TDataStd_BooleanArray::GetID(), array)) {
        return false;
    }
    flags.clear();
    for (int i = array->Lower(); i <= array->Upper(); ++i) {
        flags.push_back(array->Value(i));
    }
    return true;
}

// The label's integer attribute, which holds the shape type; false with value untouched when there
// is none.
bool ReadInteger(const TDF_Label& label, int& value) {
    if (label.IsNull()) {
        return false;
    }
    Handle(TDataStd_Integer) attribute;
    if (!label.FindAttribute(TDataStd_Integer::GetID(), attribute)) {
        return false;
    }
    value = attribute->Get();
    return true;
}

// Tags of the attributed descendants of a label, depth first; a child without
// attributes is skipped together with everything below it.
void CollectTags(const TDF_Label& label, std::vector<int>& tags) {
    for (TDF_ChildIterator it(label, false); it.More(); it.Next()) {
        const TDF_Label child = it.Value();
        if (!child.HasAttribute()) {
            continue;
        }
        // A parent's tag comes before those of its descendants, so the list is in pre-order.
        tags.push_back(child.Tag());
        CollectTags(child, tags);
    }
}

// Tag and stored type of the label itself and of every label below it that has an integer
// attribute, in pre-order; unlike CollectTags it also descends through labels without attributes.
void CollectTypedLabels(const TDF_Label& label,
                        std::vector<std::pair<int, TopAbs_ShapeEnum>>& result) {
    int value = 0;
    if (ReadInteger(label, value)) {
        result.emplace_back(label.Tag(), static_cast<TopAbs_ShapeEnum>(value));
    }
    for (TDF_ChildIterator it(label, false); it.More(); it.Next()) {
        CollectTypedLabels(it.Value(), result);
    }
}

TopoDS_Shape StoredShapeOf(const TDF_Label& label) {
    Handle(TNaming_NamedShape) named;
    if (label.IsNull() || !label.FindAttribute(TNaming_NamedShape::GetID(), named)) {
        return TopoDS_Shape();
    }
    return named->Get();
}

}  // namespace

GeometricShape::GeometricShape(const TopoDS_Shape& shape, const TDF_Label& label, int shapeId,
                               TopAbs_ShapeEnum type, bool isMain, bool isStandalone,
                               bool isDeletable, bool isOriented, bool isAxis,
                               const std::string& t2gFileName, bool isTemporary)
    : m_valid(true),
      m_isMain(isMain),
      m_isStandalone(isStandalone),
      m_isDeletable(isDeletable),
      m_isOriented(isOriented),
      m_isAxis(isAxis),
      m_shapeId(shapeId),
      m_label(label),
      m_shapeType(type) {
    // A temporary record or one without a label writes nothing: a main shape keeps no shape and
    // type TopAbs_SHAPE, a sub-shape keeps shape and type only in memory.
    if (isTemporary || label.IsNull()) {
        if (isMain) {
            m_shapeType = TopAbs_SHAPE;
        } else {
            m_shape = shape;
        }
        m_t2gFileName = t2gFileName;
        return;
    }
    // For a main shape SetShape stores TopAbs_SHAPE whatever type is passed, so one built as
    // TopAbs_SOLID reports TopAbs_SHAPE.
    SetShape(shape, type);
    // Bounds 0 to 4 give five entries; GetMainShapeID reads entry 0 and RemoveSubShapeSections
    // reads entries 3 and 4 of a parent, so this order must stay.
    Handle(TDataStd_BooleanArray) flags = TDataStd_BooleanArray::Set(m_label, 0, 4);
    flags->SetValue(0, isMain);
    flags->SetValue(1, isStandalone);
    flags->SetValue(2, isDeletable);
    flags->SetValue(3, isOriented);
    flags->SetValue(4, isAxis);
    if (!t2gFileName.empty()) {
        SetT2GFileName(t2gFileName);
    }
}

GeometricShape::GeometricShape(const TDF_Label& label,
                               const DeserializedGeometricShapeProperties& properties)
    : m_valid(true),
      m_isMain(properties.isMain),
      m_isStandalone(properties.isStandalone),
      m_isDeletable(properties.isDeletable),
      m_isOriented(properties.isOriented),
      m_isAxis(properties.isAxis),
      m_shapeId(properties.shapeId),
      m_label(label),
      m_t2gFileName(properties.t2gFileName),
      m_shape(properties.shape),
      m_shapeType(properties.shapeType) {}

// m_valid keeps its default false, so IsValid() separates this record from a built one; the ID
// stays -1 and the label null.
GeometricShape::GeometricShape(std::string errorMessage) : m_errorMessage(std::move(errorMessage)) {}

GeometricShape::GeometricShape() = default;

// A main shape has no shape of its own: only the type integer TopAbs_SHAPE is written and m_shape
// is left alone, since GetShape builds it from the children. For a sub-shape the named shape is
// recorded before the members change, so an exception there leaves them as they were and returns
// false.
bool GeometricShape::SetShape(const TopoDS_Shape& shape, TopAbs_ShapeEnum type) {
    try {
        if (m_isMain) {
            TDataStd_Integer::Set(m_label, static_cast<int>(TopAbs_SHAPE));
            m_shapeType = TopAbs_SHAPE;
            return true;
        }
        TNaming_Builder builder(m_label);
        builder.Generated(shape);
        m_shape = shape;
        TDataStd_Integer::Set(m_label, static_cast<int>(type));
        m_shapeType = type;
        return true;
    } catch (const std::exception& e) {
        VORN_LOG_ERROR_EX("Failed to SetShape !", e, "Vorn::GeometricShape::SetShape");
        return false;
    }
}

// Writes the label's name attribute only when there is a label; the member changes either way and
// the call always returns true, without checking that the file exists.
bool GeometricShape::SetT2GFileName(const std::string& name) {
    if (!m_label.IsNull()) {
        TDataStd_Name::Set(m_label, TCollection_ExtendedString(name.c_str()));
    }
    VORN_LOG_WARN("Set T2G file from " + m_t2gFileName + " to " + name +
                      " but this does not guarantee file exists!",
                  "Vorn::GeometricShape::SetT2GFileName");
    m_t2gFileName = name;
    return true;
}

// A main shape is rebuilt on each call as a compound of its direct children's named shapes; a
// child that is missing or has no named shape is logged and left out, so the compound can hold
// fewer shapes than there are IDs. No label gives an empty compound, an exception a null shape.
TopoDS_Shape GeometricShape::GetShape() const {
    if (!m_isMain) {
        return m_shape;
    }
    try {
        TopoDS_Compound compound;
        TopoDS_Builder builder;
        builder.MakeCompound(compound);
        if (m_label.IsNull()) {
            return compound;
        }
        for (int id : GetDirectlyNestedShapeIDs()) {
            const TDF_Label child = m_label.FindChild(id, true);
            if (child.IsNull()) {
                VORN_LOG_ERROR("Failed to retrieve nested shape for InstanceID: " + std::to_string(id),
                               "Vorn::GeometricShape::GetShape");
                continue;
            }
            Handle(TNaming_NamedShape) named;
            if (child.FindAttribute(TNaming_NamedShape::GetID(), named)) {
                builder.Add(compound, named->Get());
            } else {
                VORN_LOG_ERROR("Failed to retrieve nested geometric shape's store shape "
                               "\t\t\t\t\t\t\t\tfor InstanceID: " + std::to_string(id),
                               "Vorn::GeometricShape::GetShape");
            }
        }
        return compound;
    } catch (const std::exception& e) {
        VORN_LOG_ERROR_EX("Exception in GetShape.", e, "Vorn::GeometricShape::GetShape");
        return TopoDS_Shape();
    }
}

// Each call adds a new object to the geometry engine, with a copy-driver function set to the
// current GetShape() result.
Handle(GEOM_Object) GeometricShape::GetGeometry() const {
    GEOMImpl_Gen* engine = GEOMImpl_Gen::GetGeometryEngine();
    Handle(GEOM_Object) object = engine->AddObject(1);
    Handle(GEOM_Function) function = object->AddFunction(GEOMImpl_CopyDriver::GetID(), 2, false);
    function->SetValue(GetShape());
    return object;
}

// A sub-shape walks up from its own label, reading each flag array, until one has entry 0 set;
// that label's tag and type integer are the answer. Throws LumarcException when a label on the
// way, null ones included, has no flag array, or when the main label has no stored type.
std::pair<int, TopAbs_ShapeEnum> GeometricShape::GetMainShapeID() const {
    if (m_isMain) {
        return {m_shapeId, m_shapeType};
    }
    TDF_Label label = m_label;
    while (true) {
        std::vector<bool> flags;
        if (!ReadFlags(label, flags)) {
            throw LumarcException("Cannot find main shape ID for geom. shape " +
                                  std::to_string(m_shapeId));
        }
        if (!flags.empty() && flags[0]) {
            break;
        }
        label = label.Father();
    }
    int type = 0;
    if (!ReadInteger(label, type)) {
        throw LumarcException("Found main shape ID " + std::to_string(label.Tag()) +
                              " under sub-shape ID " + std::to_string(m_shapeId) +
                              " but its shape type was not stored!");
    }
    return {label.Tag(), static_cast<TopAbs_ShapeEnum>(type)};
}

// The father of the record's label and the type integer stored there. A null label or a father
// without a type throws LumarcException, whose message names -1 when there is no father.
std::pair<int, TopAbs_ShapeEnum> GeometricShape::GetParentShapeID() const {
    if (m_isMain) {
        return {m_shapeId, m_shapeType};
    }
    const TDF_Label father = m_label.IsNull() ? TDF_Label() : m_label.Father();
    int type = 0;
    if (!ReadInteger(father, type)) {
        throw LumarcException("Parent shape ID " +
                              std::to_string(father.IsNull() ? -1 : father.Tag()) +
                              " under sub-shape ID " + std::to_string(m_shapeId) +
                              " has no shape type!");
    }
    return {father.Tag(), static_cast<TopAbs_ShapeEnum>(type)};
}

// Direct children that carry any attribute, in iterator order; children whose attributes
// DeleteShape forgot are left out.
std::vector<int> GeometricShape::GetDirectlyNestedShapeIDs() const {
    std::vector<int> ids;
    if (m_label.IsNull()) {
        return ids;
    }
    for (TDF_ChildIterator it(m_label, false); it.More(); it.Next()) {
        if (it.Value().HasAttribute()) {
            ids.push_back(it.Value().Tag());
        }
    }
    return ids;
}

// The record's own label comes first when it has a type integer, then typed descendants at any
// depth.
std::vector<std::pair<int, TopAbs_ShapeEnum>> GeometricShape::GetAllNestedShapeIDs() const {
    std::vector<std::pair<int, TopAbs_ShapeEnum>> result;
    if (!m_label.IsNull()) {
        CollectTypedLabels(m_label, result);
    }
    return result;
}

// Types in request order, each from the first nested entry with that tag; an unknown ID is
// skipped, so the result can be shorter than ids and its positions then no longer match the
// request.
std::vector<TopAbs_ShapeEnum> GeometricShape::GetShapeTypes(const std::vector<int>& ids) const {
    const auto nested = GetAllNestedShapeIDs();
    std::vector<TopAbs_ShapeEnum> types;
    for (int id : ids) {
        for (const auto& entry : nested) {
            if (entry.first == id) {
                types.push_back(entry.second);
                break;
            }
        }
    }
    return types;
}

namespace {
// Whether a T2G file name ends in ".<identity>.t2g" (32 lower-case
// hexadecimal digits), as those a model names under its document's
// identity do.
bool CarriesDocumentIdentity(const std::string& name) {
    // Example: "part.", 32 hex digits and ".t2g" make 41 characters; at = 41 - 4 - 32 = 5, name[4]
    // is the dot, and the first non-hex character from 5 is the '.' at 37, which is 41 - 4. The
    // length check keeps at at least 1, so name[at - 1] is in range.
    constexpr std::size_t kDigits = 32;
    static const std::string kExtension = ".t2g";
    if (name.size() < kDigits + 1 + kExtension.size() ||
        name.compare(name.size() - kExtension.size(), kExtension.size(), kExtension) != 0) {
        return false;
    }
    const std::size_t at = name.size() - kExtension.size() - kDigits;
    return name[at - 1] == '.' &&
           name.find_first_not_of("0123456789abcdef", at) == name.size() - kExtension.size();
}
}  // namespace

// When not deletable nothing changes and no IDs come back. Otherwise the list starts with the
// record's own ID and adds the tags CollectTags finds, then the label and everything under it lose
// their attributes and the record keeps a null label. The IDs are returned whether or not a file
// is deleted.
std::vector<int> GeometricShape::DeleteShape(const std::string& assetDirectory) {
    if (!m_isDeletable) {
        VORN_LOG_WARN("Cannot delete shape ID " + std::to_string(m_shapeId) +
                          " because it is NOT STANDALONE!",
                      "Vorn::GeometricShape::DeleteShape");
        return {};
    }
    std::vector<int> ids{m_shapeId};
    if (!m_label.IsNull()) {
        CollectTags(m_label, ids);
        m_label.ForgetAllAttributes(true);
    }
    m_label = TDF_Label();
    if (!m_isMain) {
        return ids;
    }
    // The name comes from the document and is joined to the asset directory below, so only a bare
    // file name may reach the delete.
    if (!IsPlainFileName(m_t2gFileName)) {
        VORN_LOG_ERROR("Refusing to delete T2G file '" + m_t2gFileName +
                           "': not a plain file name inside the asset directory",
                       "Vorn::GeometricShape::DeleteShape");
        return ids;
    }
    // A file that carries its document's identity ("<...>.<32 hex>.t2g")
    // stays: the document on disk, and any copy of it kept beside it, still
    // name it until a save commits the deletion, and the sweep after that
    // save removes it once no document names it.
    if (CarriesDocumentIdentity(m_t2gFileName)) return ids;
    if (FileTools::DeleteFileByPath(assetDirectory + "/" + m_t2gFileName)) {
        VORN_LOG_INFO("Deleted T2G file called " + m_t2gFileName + " associated with " +
                          " geometric shape ID " + std::to_string(m_shapeId),
                      "Vorn::GeometricShape::DeleteShape");
    }
    return ids;
}

// A main shape succeeds with nothing to rebuild; types other than wire and shell fail. Children
// with no label or stored shape are logged and skipped, so only children still recorded go into
// the rebuild, which is how a deleted edge or face drops out.
bool GeometricShape::UpdateShapeBasedOnChildren() {
    if (m_isMain) {
        return true;
    }
    if (m_shapeType != TopAbs_WIRE && m_shapeType != TopAbs_SHELL) {
        return false;
    }
    std::vector<TopoDS_Shape> children;
    for (int id : GetDirectlyNestedShapeIDs()) {
        const TDF_Label child = m_label.FindChild(id, true);
        if (child.IsNull()) {
            VORN_LOG_ERROR("Failed to retrieve nested shape for InstanceID: " + std::to_string(id),
                           "Vorn::GeometricShape::UpdateShapeBasedOnChildren");
            continue;
        }
        const TopoDS_Shape stored = StoredShapeOf(child);
        if (stored.IsNull()) {
            VORN_LOG_ERROR("Failed to retrieve nested geometric shape's store shape "
                           "\t\t\t\t\t\t\t\tfor InstanceID: " + std::to_string(id),
                           "Vorn::GeometricShape::UpdateShapeBasedOnChildren");
            continue;
        }
        children.push_back(stored);
    }

    if (m_shapeType == TopAbs_WIRE) {
        // A wire without edges is no wire: the builder is never done then.
        if (children.empty()) {
            throw LumarcException("Wire creation failed in shape update!");
        }
        // All remaining edges at once, so their order does not matter; a
        // result that lost an edge is a failure, not a shorter wire.
        TopTools_ListOfShape edges;
        for (const TopoDS_Shape& child : children) {
            edges.Append(TopoDS::Edge(child));
        }
        BRepBuilderAPI_MakeWire maker;
        maker.Add(edges);
        if (!maker.IsDone()) {
            throw LumarcException("Wire creation failed in shape update!");
        }
        const TopoDS_Wire wire = maker.Wire();
        // Counts the edges the wire holds; with three children a wire of two edges throws instead
        // of being stored.
        int edgeCount = 0;
        for (TopExp_Explorer ex(wire, TopAbs_EDGE); ex.More(); ex.Next()) {
            ++edgeCount;
        }
        if (edgeCount != static_cast<int>(children.size())) {
            throw LumarcException("Wire creation failed in shape update!");
        }
        return SetShape(wire, TopAbs_WIRE);
    }

    // Faces are added as they come, with no check that they share edges; no children gives an
    // empty shell, stored like any other.
    TopoDS_Shell shell;
    TopoDS_Builder builder;
    builder.MakeShell(shell);
    for (const TopoDS_Shape& child : children) {
        builder.Add(shell, TopoDS::Face(child));
    }
    return SetShape(shell, TopAbs_SHELL);
}

// Example: "a.t2g" passes; "sub/a.t2g" and "a..t2g" fail, the latter because any ".." is refused,
// even inside a name.
bool GeometricShape::IsPlainFileName(const std::string& name) {
    return !name.empty() && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name.find("..") == std::string::npos;
}

// An oriented axis wire gets the system keyword and an oriented non-axis edge the vector keyword;
// other flag combinations, and the other four types, ignore the flags. TopAbs_COMPOUND,
// TopAbs_SHAPE and every other remaining type throw.
std::string GeometricShape::GetShapeKeyword(TopAbs_ShapeEnum type, bool isOriented, bool isAxis) {
    switch (type) {
        case TopAbs_SOLID:
            return "$s";
        case TopAbs_SHELL:
            return "$sh";
        case TopAbs_FACE:
            return "$f";
        case TopAbs_WIRE:
            return (isOriented && isAxis) ? "$sys" : "$w";
        case TopAbs_EDGE:
            return (isOriented && !isAxis) ? "$vec" : "$e";
        case TopAbs_VERTEX:
            return "$v";
        default:
            throw LumarcException("Not processed shape type string requested!");
    }
}

FileSection GeometricShape::FindShapeFileSection(int shapeId, bool isOriented, bool isAxis,
                                                 TopAbs_ShapeEnum type, AssetFile& file) {
    const std::string keyword = GetShapeKeyword(type, isOriented, isAxis);
    const FileSection pair = file.FindAdjacentLinesSection(keyword, std::to_string(shapeId), 0);
    if (!pair.found) {
        VORN_LOG_ERROR("FindShapeFileSection: Could not find start section!",
                       "Vorn::GeometricShape::FindShapeFileSection");
        FileSection missing;
        missing.found = false;
        missing.firstLine = -1;
        missing.lastLine = -1;
        return missing;
    }
    const std::vector<std::string> markers{"$s", "$sh", "$f", "$w", "$e", "$vec", "$sys", "$v"};
    return file.FindFirstSection(keyword, markers, pair.firstLine);
}

namespace {

// Reads the block that an edit changes. A block that does not read as the
// tessellator writes it (rows against count lines, rows that do not parse) is
// not edited: nothing is written, so the file stays as it is, and the edit is
// reported failed naming the file and the block.
template <class Section>
bool ReadEditedBlock(AssetFile& file, const FileSection& section, const char* kind, int blockId,
                     std::unique_ptr<Section>& block) {
    // Section is WireSection or ShellSection, whose constructor reads and checks the block; on a
    // throw block is not assigned and the log gives 1-based lines.
    try {
        block = std::make_unique<Section>(&file, section);
        return true;
    } catch (const std::exception& e) {
        VORN_LOG_ERROR("T2G file " + file.GetPath() + ": " + kind + " block " +
                           std::to_string(blockId) + " (lines " +
                           std::to_string(section.firstLine + 1) + " to " +
                           std::to_string(section.lastLine + 1) + ") was not edited: " + e.what(),
                       "Vorn::GeometricShape::RemoveSubShapeSections");
        return false;
    }
}

}  // namespace

// A standalone shape has its own block, cut out whole. A sub-shape lives only as rows in its
// parent's block, an edge in a wire or a face in a shell, which is read, edited and written back;
// other pairings are logged and fail. An exception from GetParentShapeID is not caught here.
bool GeometricShape::RemoveSubShapeSections(const std::string& t2gPath) {
    {
        // The asset file opens in a mode that creates missing files; a
        // missing T2G file must stay missing.
        std::ifstream probe(t2gPath);
        if (!probe.is_open()) {
            VORN_LOG_ERROR("T2G file does not exist: " + t2gPath,
                           "Vorn::GeometricShape::RemoveSubShapeSections");
            return false;
        }
    }
    AssetFile file(t2gPath);
    if (m_isStandalone) {
        const FileSection section =
            FindShapeFileSection(m_shapeId, m_isOriented, m_isAxis, m_shapeType, file);
        if (!section.found) {
            return false;
        }
        return file.WriteOutWithoutSections({section});
    }

    const std::pair<int, TopAbs_ShapeEnum> parent = GetParentShapeID();
    const TDF_Label parentLabel = m_label.Father();
    std::vector<bool> parentFlags;
    bool parentOriented = false;
    bool parentAxis = false;
    // The parent's oriented and axis flags choose its keyword; without a full flag array it is
    // looked up as a plain "$w" or "$sh" block.
    if (ReadFlags(parentLabel, parentFlags) && parentFlags.size() >= 5) {
        parentOriented = parentFlags[3];
        parentAxis = parentFlags[4];
    }

    if (m_shapeType == TopAbs_EDGE && parent.second == TopAbs_WIRE) {
        const FileSection section =
            FindShapeFileSection(parent.first, parentOriented, parentAxis, TopAbs_WIRE, file);
        if (!section.found) {
            return false;
        }
        std::unique_ptr<WireSection> wire;
        if (!ReadEditedBlock(file, section, "wire", parent.first, wire)) {
            return false;
        }
        // DeleteEdge's result is not checked: the block is rewritten even when no row carried the
        // ID.
        wire->DeleteEdge(m_shapeId);
        return wire->OverwriteSection();
    }
    if (m_shapeType == TopAbs_FACE && parent.second == TopAbs_SHELL) {
        const FileSection section =
            FindShapeFileSection(parent.first, parentOriented, parentAxis, TopAbs_SHELL, file);
        if (!section.found) {
            return false;
        }
        std::unique_ptr<ShellSection> shell;
        if (!ReadEditedBlock(file, section, "shell", parent.first, shell)) {
            return false;
        }
        shell->DeleteFace(m_shapeId);
        return shell->OverwriteSection();
    }
    VORN_LOG_ERROR("A non-standalone shape that has neither wire nor shell "
                   "\t\t\t\t\tparent type was marked for deletion!",
                   "Vorn::GeometricShape::RemoveSubShapeSections");
    return false;
}

}  // namespace Vorn
