#pragma once
// A file item that holds geometry: the binding of the item to its geometry
// instance label Main:2:0:<item ID> and the item's main shapes.
//
//   Main:2:0:<item ID>  TDataStd_IntegerArray  main shape IDs, in added order
//                       TDataStd_BooleanArray  active flag of each main shape
//   Main:2:<shape ID>   the main shape's record, written by the tessellator,
//                       with its recorded sub-shapes below it
//
// Both arrays have bounds 1..n. Open CASCADE arrays cannot have empty bounds
// (neither in memory nor when a document is read back), so an instance whose
// last main shape was deleted stores both arrays with bounds 0..0; readers
// take the values from index 1 on and so see no main shapes.
//
// Each main shape has one T2G file in the geometry asset directory, named
// <item ID>_<shape ID>_<display name>.<owner>.t2g (owner: the identity of
// the model's document, which tells the model's sweep its own files); the
// display-name part is cleaned (MakeT2GFileName) so the name can never leave
// that directory. Files of documents saved before identities existed have
// no owner part. A file that a saved document names is never written again:
// a change of the main shape's file (a sub-shape deleted, a file mended from
// the records) writes a new file whose name holds a revision,
// <item ID>_<shape ID>-<revision>_<display name>.<owner>.t2g
// (RevisedT2GFileName), and the document names that one.
//
// A GeometryInstance is a value like its base: copies share the labels but
// each keeps its own lists, so shapes added through one copy reach the
// document and not the other copies.
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <TDF_Label.hxx>
#include <TopoDS_Shape.hxx>

#include "model/ModelInstances/ModelItemInstance.h"

namespace Vorn {

class GeometricShape;
class Model;
namespace Core {
class IDContainer;
}

// What GeometryInstanceLoader reads before it builds an instance.
struct DeserializedGeometryInstanceProperties {
    DeserializedModelItemProperties ItemProperties;
    std::vector<int> MainShapeIDs;
    std::vector<bool> ActiveFlags;
};

class GeometryInstance : public ModelItemInstance {
public:
    // Binds the item: rewrites it as a geometry file item (its visibility,
    // colour and opacity kept) and takes instanceRoot's child <item ID> as
    // the instance label.
    // Nothing is written on the instance label until a shape is added.
    GeometryInstance(const ModelItemInstance& item, const TDF_Label& instanceRoot);
    // An instance read back from the document; writes nothing.
    GeometryInstance(const TDF_Label& itemLabel, const TDF_Label& instanceLabel,
                     const DeserializedGeometryInstanceProperties& properties);
    // Unbound (ID -1, no labels): holds temporary geometry without an item.
    GeometryInstance();
    // An invalid instance carrying the reason.
    explicit GeometryInstance(std::string errorMessage);

    TDF_Label GetGeometryInstanceLabel() const { return m_instanceLabel; }
    std::vector<int> GetMainShapeIDs() const { return m_mainShapeIds; }
    std::unordered_set<int> GetFaultyShapeIDs() const { return m_faultyShapeIds; }
    std::string GetCurrentT2GFileName() const { return m_currentT2GFileName; }
    void AddFaultyShapeIDs(const std::unordered_set<int>& ids);
    std::vector<int> GetActiveShapeIDs() const;

    // Copies the shape, gives it an ID from ids (a temporary ID when
    // temporary), and has the tessellator write its T2G file into
    // assetDirectory (which ends with a separator) and, unless temporary,
    // record it and its sub-shapes under the geometry root; owner goes into
    // the file's name (MakeT2GFileName). False, with an ERROR line, when that
    // fails (no free name for the file among them: FreeGeometryFileName);
    // the document, the ID table and the asset directory are then as before
    // the call, and reason, when given, receives why.
    bool AddMainShape(const TopoDS_Shape& shape, const std::string& assetDirectory, bool refined,
                      std::unordered_map<std::string, bool> shapeProperties,
                      Core::IDContainer* ids, bool temporary, const std::string& owner = "",
                      std::string* reason = nullptr);
    // Removes one of this instance's main shapes: its entry in the arrays, its
    // records and its T2G file in directory (no trailing separator). The IDs
    // removed are returned, not released.
    std::vector<int> DeleteMainShape(GeometricShape& shape, const std::string& directory);
    // Whether the ID is a main shape of this instance or a record below one.
    bool HasShape(int shapeId) const;
    // A compound of the shapes of the active main shapes; never null.
    TopoDS_Shape BuildResultShape(Model* model) const;

    // The T2G file name of a main shape. Separators, control bytes and runs
    // of dots in the display name become '_', and the name is shortened (at a
    // UTF-8 character boundary) so the file name stays within 255 bytes. An
    // owner (a document identity) ends the name before ".t2g" (OwnerSuffix).
    static std::string MakeT2GFileName(int instanceId, int shapeId, const std::string& displayName,
                                       const std::string& owner = "");
    // The end of the T2G file names of an owner: ".<owner>.t2g".
    static std::string OwnerSuffix(const std::string& owner) { return "." + owner + ".t2g"; }
    // The name of a new revision of the T2G file fileName, under owner (a
    // document identity; "" for none): its item and shape IDs and its
    // display-name part are kept (the display name shortened where the
    // revision leaves it less room), an earlier revision and owner
    // replaced: "<item>_<shape>-<revision>_<display name>.<owner>.t2g".
    // A name not of that form keeps all of its stem:
    // "r<revision>_<stem>.<owner>.t2g". revision: lower-case hexadecimal
    // digits.
    static std::string RevisedT2GFileName(const std::string& fileName, const std::string& revision,
                                          const std::string& owner);

private:
    bool addMainShapeReference(int shapeId);
    bool deleteMainShapeReference(int shapeId);
    bool storeShapeReferences();
    // Takes back what a failed AddMainShape wrote: the main shape's labels
    // and their IDs, the shape ID and the partial T2G file.
    void discardFailedShape(int shapeId, const std::string& path, Core::IDContainer* ids,
                            bool temporary) const;
    TDF_Label geometryRoot() const;

    TDF_Label m_instanceLabel;
    std::vector<int> m_mainShapeIds;
    std::vector<bool> m_activeFlags;
    std::unordered_set<int> m_faultyShapeIds;
    std::string m_currentT2GFileName;
};

}  // namespace Vorn
