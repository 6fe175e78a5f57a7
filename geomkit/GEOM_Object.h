#pragma once
// Geometry objects of the kit: a reference-counted object that carries a
// shape (its value) and the functions that produced it.
#include <optional>
#include <string>
#include <vector>

#include <NCollection_DataMap.hxx>
#include <Standard_GUID.hxx>
#include <Standard_Transient.hxx>
#include <Standard_Type.hxx>
#include <TCollection_AsciiString.hxx>
#include <TopTools_OrientedShapeMapHasher.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_GTrsf.hxx>
#include <gp_XYZ.hxx>

#include "core/Common/Export.h"

class GEOM_Function;
class GEOM_BaseObject;
class GEOM_Object;
DEFINE_STANDARD_HANDLE(GEOM_BaseObject, Standard_Transient)
DEFINE_STANDARD_HANDLE(GEOM_Object, GEOM_BaseObject)
DEFINE_STANDARD_HANDLE(GEOM_Function, Standard_Transient)

// The share of a face of a solid in the solid's volume, as measured from a
// point: `share` from `from`, less the point's offset from there dotted with
// `area` (a third of the face's normal integrated over it) from any other
// point, once the area is known (`withArea`; until then, from `from` only)
// (GEOMImpl_IBooleanOperations::VolumeOfSolids).
struct GEOM_FaceVolume {
    gp_XYZ from;
    double share = 0.0;
    gp_XYZ area;
    bool withArea = false;
};
// The faces of a shape's solids, as placed and oriented, with their shares.
using GEOM_FaceVolumes = NCollection_DataMap<TopoDS_Shape, GEOM_FaceVolume, TopTools_OrientedShapeMapHasher>;

// Object type codes used by the kit. Type 1 is a copied (wrapped) shape.
enum GEOMKit_ObjectType {
    GEOM_COPY = 1,
    GEOM_FIELD_OBJ = 52,
};

class VORN_API GEOM_BaseObject : public Standard_Transient {
public:
    explicit GEOM_BaseObject(int type) : myType(type) {}

    int GetType() const { return myType; }
    void SetType(int type) { myType = type; }

    // Adds a function driven by driverID to the object; the new function
    // becomes the last one.
    Handle(GEOM_Function) AddFunction(const Standard_GUID& driverID, int funcType,
                                      bool allowSubShape = false);
    Handle(GEOM_Function) GetLastFunction() const;
    int GetNbFunctions() const { return static_cast<int>(myFunctions.size()); }

    void SetName(const char* name) { myName = name ? name : ""; }
    TCollection_AsciiString GetName() const { return TCollection_AsciiString(myName.c_str()); }
    // A unique text per object within the process, like "0:1:7".
    TCollection_AsciiString GetEntry() const { return myEntry; }
    void SetEntry(const TCollection_AsciiString& entry) { myEntry = entry; }

    DEFINE_STANDARD_RTTI_INLINE(GEOM_BaseObject, Standard_Transient)

protected:
    int myType;
    std::string myName;
    TCollection_AsciiString myEntry;
    std::vector<Handle(GEOM_Function)> myFunctions;
};

class VORN_API GEOM_Object : public GEOM_BaseObject {
public:
    explicit GEOM_Object(int type) : GEOM_BaseObject(type) {}

    // The object's current shape (null when no function set one).
    TopoDS_Shape GetValue() const { return myValue; }
    void SetValue(const TopoDS_Shape& shape) {
        myValue = shape;
        myValueChecked = false;
        myValueVolume.reset();
        myValueFaceVolumes.Clear();
    }

    // Whether the shape checker has accepted the current value (a modelling
    // result the kit checked, an import without problems, an argument a
    // modelling operation checked). A new value is unchecked until then.
    bool IsValueChecked() const { return myValueChecked && !myValue.IsNull(); }
    void SetValueChecked() { myValueChecked = true; }

    // The volume of the solids of the current value, once an operation has
    // measured it (GEOMImpl_IBooleanOperations::VolumeOfSolids): a
    // partition or half partition measures it at its first split of the
    // object (of its value, or of the one member of a compound value) not
    // shown to re-cut it, and keeps it
    // for the next, with the share of each face of its solids in it (and,
    // from the split that needs them on, their areas), so that a piece which
    // keeps a face of the value need not measure it again. A new value has
    // none until then.
    const std::optional<double>& GetValueVolume() const { return myValueVolume; }
    const GEOM_FaceVolumes& GetValueFaceVolumes() const { return myValueFaceVolumes; }
    GEOM_FaceVolumes& ChangeValueFaceVolumes() { return myValueFaceVolumes; }
    void SetValueVolume(double volume, GEOM_FaceVolumes&& faces = GEOM_FaceVolumes()) {
        myValueVolume = volume;
        myValueFaceVolumes.Exchange(faces);
    }

    // What the kit's transformations have applied to this object's shape so
    // far, composed in order (identity for an untransformed object). The
    // transformations bake their result into the geometry, so the shape's
    // own location does not show them; TransformLikeOtherCopy reads this.
    const gp_GTrsf& GetTransformation() const { return myTransformation; }
    void SetTransformation(const gp_GTrsf& trsf) { myTransformation = trsf; }

    // The groups and fields made on this object, in the order made. They are
    // not owned here: each one holds this object as its main shape, so this
    // object outlives it, and each removes itself when it is destroyed.
    void AddSubObject(GEOM_BaseObject* sub);
    void RemoveSubObject(GEOM_BaseObject* sub);
    std::vector<Handle(GEOM_BaseObject)> GetSubObjects() const;

    DEFINE_STANDARD_RTTI_INLINE(GEOM_Object, GEOM_BaseObject)

private:
    TopoDS_Shape myValue;
    bool myValueChecked = false;
    std::optional<double> myValueVolume;
    GEOM_FaceVolumes myValueFaceVolumes;
    gp_GTrsf myTransformation;
    std::vector<GEOM_BaseObject*> mySubObjects;
};

class VORN_API GEOM_Function : public Standard_Transient {
public:
    GEOM_Function(GEOM_Object* owner, const Standard_GUID& driverID, int type)
        : myOwner(owner), myDriver(driverID), myType(type) {}

    // Stores the shape as this function's result and as the owner's value.
    void SetValue(const TopoDS_Shape& shape);
    TopoDS_Shape GetValue() const { return myValue; }
    const Standard_GUID& GetDriverGUID() const { return myDriver; }
    int GetType() const { return myType; }

    DEFINE_STANDARD_RTTI_INLINE(GEOM_Function, Standard_Transient)

private:
    friend class GEOM_BaseObject;
    GEOM_Object* myOwner;  // not owned; the object owns its functions
    Standard_GUID myDriver;
    int myType;
    TopoDS_Shape myValue;
};
