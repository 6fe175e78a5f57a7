#pragma once
// Groups of sub-shapes of one type of a main shape.
//
// A group is an object whose value is a compound of its members; the main
// shape lists it among its sub-objects (GEOM_Object::GetSubObjects) while it
// lives. A group's members are
// named by their sub-shape ID, the 1-based index in TopExp::MapShapes of the
// main shape (all types in one map); only IDs of sub-shapes of the group's
// type are accepted. Operations on a group change that group;
// operations between groups return a new group.
#include <vector>

#include <TColStd_HArray1OfInteger.hxx>
#include <TColStd_HSequenceOfInteger.hxx>
#include <TColStd_HSequenceOfTransient.hxx>
#include <TopAbs_ShapeEnum.hxx>

#include "geomkit/GEOM_IOperations.h"

// The object type code of groups.
#define GEOM_GROUP 37

// A group object: the value is the compound of the members.
class VORN_API GEOMImpl_GroupObject : public GEOM_Object {
public:
    GEOMImpl_GroupObject() : GEOM_Object(GEOM_GROUP) {}
    // Leaves the main shape's list of sub-objects.
    ~GEOMImpl_GroupObject() override {
        if (!myMainShape.IsNull()) {
            myMainShape->RemoveSubObject(this);
        }
    }

    Handle(GEOM_Object) myMainShape;
    TopAbs_ShapeEnum myType = TopAbs_SHAPE;
    std::vector<int> myIDs;  // in the order added, no duplicates

    DEFINE_STANDARD_RTTI_INLINE(GEOMImpl_GroupObject, GEOM_Object)
};
DEFINE_STANDARD_HANDLE(GEOMImpl_GroupObject, GEOM_Object)

class VORN_API GEOMImpl_IGroupOperations : public GEOM_IOperations {
public:
    explicit GEOMImpl_IGroupOperations(GEOM_Engine* engine) : GEOM_IOperations(engine) {}

    Handle(GEOM_Object) CreateGroup(Handle(GEOM_Object) theMainShape, TopAbs_ShapeEnum theShapeType);
    void AddObject(Handle(GEOM_Object) theGroup, int theSubShapeID);
    void RemoveObject(Handle(GEOM_Object) theGroup, int theSubShapeID);
    // Members given as sub-shape objects (any sub-shape of the main shape of
    // the group's type, or a compound of such).
    void UnionList(Handle(GEOM_Object) theGroup, const Handle(TColStd_HSequenceOfTransient)& theSubShapes);
    void DifferenceList(Handle(GEOM_Object) theGroup, const Handle(TColStd_HSequenceOfTransient)& theSubShapes);
    void UnionIDs(Handle(GEOM_Object) theGroup, const Handle(TColStd_HSequenceOfInteger)& theSubShapes);
    void DifferenceIDs(Handle(GEOM_Object) theGroup, const Handle(TColStd_HSequenceOfInteger)& theSubShapes);
    Handle(GEOM_Object) UnionGroups(Handle(GEOM_Object) theGroup1, Handle(GEOM_Object) theGroup2);
    Handle(GEOM_Object) IntersectGroups(Handle(GEOM_Object) theGroup1, Handle(GEOM_Object) theGroup2);
    Handle(GEOM_Object) CutGroups(Handle(GEOM_Object) theGroup1, Handle(GEOM_Object) theGroup2);
    Handle(GEOM_Object) UnionListOfGroups(const Handle(TColStd_HSequenceOfTransient)& theGList);
    Handle(GEOM_Object) IntersectListOfGroups(const Handle(TColStd_HSequenceOfTransient)& theGList);
    Handle(GEOM_Object) CutListOfGroups(const Handle(TColStd_HSequenceOfTransient)& theGList1,
                                        const Handle(TColStd_HSequenceOfTransient)& theGList2);
    // TopAbs_SHAPE when the object is not a group.
    TopAbs_ShapeEnum GetType(Handle(GEOM_Object) theGroup);
    Handle(GEOM_Object) GetMainShape(Handle(GEOM_Object) theGroup);
    // The member IDs in the order added; a null handle for an empty group.
    Handle(TColStd_HArray1OfInteger) GetObjects(Handle(GEOM_Object) theGroup);
};
