#pragma once
// The record of one shape of a geometry instance: the main shape or one of its
// recorded sub-shapes. Every record is bound to one OCAF label whose tag is the
// shape's instance ID; copies of a record share that label.
#include <string>
#include <utility>
#include <vector>

#include <Standard_Handle.hxx>
#include <TDF_Label.hxx>
#include <TopAbs_ShapeEnum.hxx>
#include <TopoDS_Shape.hxx>

class GEOM_Object;

namespace Vorn {

class AssetFile;
struct FileSection;

// What the model's loader reads from a shape label before it builds a record.
struct DeserializedGeometricShapeProperties {
    int shapeId = -1;
    TopoDS_Shape shape;
    TopAbs_ShapeEnum shapeType = TopAbs_SHAPE;
    bool isMain = false;
    bool isStandalone = false;
    bool isDeletable = false;
    bool isOriented = false;
    bool isAxis = false;
    std::string t2gFileName;
};

class GeometricShape {
public:
    // Records the shape on the label (unless temporary): the stored shape and
    // type, the flag array [main, standalone, deletable, oriented, axis] and
    // the T2G file name when one is given.
    GeometricShape(const TopoDS_Shape& shape, const TDF_Label& label, int shapeId,
                   TopAbs_ShapeEnum type, bool isMain, bool isStandalone, bool isDeletable,
                   bool isOriented, bool isAxis, const std::string& t2gFileName,
                   bool isTemporary);
    // A record read back from a label; writes nothing.
    GeometricShape(const TDF_Label& label, const DeserializedGeometricShapeProperties& properties);
    // An invalid record carrying the reason.
    explicit GeometricShape(std::string errorMessage);
    GeometricShape();

    bool IsValid() const { return m_valid; }
    bool IsMainShape() const { return m_isMain; }
    bool IsStandaloneShape() const { return m_isStandalone; }
    bool IsDeletable() const { return m_isDeletable; }
    bool IsOriented() const { return m_isOriented; }
    bool IsAxis() const { return m_isAxis; }
    int GetShapeID() const { return m_shapeId; }
    TDF_Label GetShapeLabel() const { return m_label; }
    TopAbs_ShapeEnum GetShapeType() const { return m_shapeType; }
    std::string GetT2GFileName() const { return m_t2gFileName; }
    std::string GetErrorMessage() const { return m_errorMessage; }

    bool SetShape(const TopoDS_Shape& shape, TopAbs_ShapeEnum type);
    bool SetT2GFileName(const std::string& name);

    // A sub-shape's stored shape; for a main shape a compound of the stored
    // shapes of its direct children.
    TopoDS_Shape GetShape() const;
    // A new kit object whose value is GetShape().
    opencascade::handle<GEOM_Object> GetGeometry() const;

    std::pair<int, TopAbs_ShapeEnum> GetMainShapeID() const;
    std::pair<int, TopAbs_ShapeEnum> GetParentShapeID() const;
    std::vector<int> GetDirectlyNestedShapeIDs() const;
    std::vector<std::pair<int, TopAbs_ShapeEnum>> GetAllNestedShapeIDs() const;
    std::vector<TopAbs_ShapeEnum> GetShapeTypes(const std::vector<int>& ids) const;

    // Forgets the record's labels (children included) and returns the IDs
    // they held (the caller releases them). A main shape also deletes its T2G
    // file in the asset directory, unless the file carries its document's
    // identity: the model's sweep removes such a file after the save that
    // commits the deletion, once no document names it.
    std::vector<int> DeleteShape(const std::string& assetDirectory);
    // Rebuilds a wire or shell from its remaining children.
    bool UpdateShapeBasedOnChildren();

    // The block of a shape in a T2G file.
    static FileSection FindShapeFileSection(int shapeId, bool isOriented, bool isAxis,
                                            TopAbs_ShapeEnum type, AssetFile& file);
    // Removes this (deleted) shape's trace from the T2G file at the path.
    bool RemoveSubShapeSections(const std::string& t2gPath);

    // The block keyword of a shape type ("$s", "$sh", "$f", "$w"/"$sys",
    // "$e"/"$vec", "$v"); throws LumarcException for other types.
    static std::string GetShapeKeyword(TopAbs_ShapeEnum type, bool isOriented, bool isAxis);

    // Whether a file name read from a document names a file inside its
    // directory: not empty, no '/' or '\\', no "..".
    static bool IsPlainFileName(const std::string& name);

private:
    bool m_valid = false;
    bool m_isMain = false;
    bool m_isStandalone = false;
    bool m_isDeletable = false;
    bool m_isOriented = false;
    bool m_isAxis = false;
    int m_shapeId = -1;
    TDF_Label m_label;
    std::string m_t2gFileName;
    TopoDS_Shape m_shape;
    TopAbs_ShapeEnum m_shapeType = TopAbs_SHAPE;
    std::string m_errorMessage;
};

}  // namespace Vorn
