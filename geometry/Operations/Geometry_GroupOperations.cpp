/*
 * Defines the group wrapper on the same pattern: construction looks up the kit engine and its
 * group-operation object once, and every method hands its arguments to that object. Methods that
 * edit a group's membership return void, so the return value tells the caller nothing about the
 * outcome. The set operations between groups instead return a handle to the object the kit
 * produced.
 */
#include "geometry/Operations/Geometry_GroupOperations.h"

namespace Vorn {

// myOperations is read from myEngine, which works only because myEngine is declared, and therefore
// initialised, first.
GeometryGroupOperations::GeometryGroupOperations()
    : myEngine(GEOMImpl_Gen::GetGeometryEngine()),
      myKernelEngine(GEOM_Engine::GetEngine()),
      myOperations(myEngine->GetIGroupOperations()) {}

GeometryGroupOperations::~GeometryGroupOperations() {}

Handle(GEOM_Object) GeometryGroupOperations::CreateGroup(Handle(GEOM_Object) theMainShape,
                                                         TopAbs_ShapeEnum theShapeType) {
    return myOperations->CreateGroup(theMainShape, theShapeType);
}

// Membership is edited by sub-shape ID. AddObject and RemoveObject each take one ID per call,
// while UnionIDs and DifferenceIDs below take a whole sequence of IDs.
void GeometryGroupOperations::AddObject(Handle(GEOM_Object) theGroup, int theSubShapeID) {
    myOperations->AddObject(theGroup, theSubShapeID);
}

void GeometryGroupOperations::RemoveObject(Handle(GEOM_Object) theGroup, int theSubShapeID) {
    myOperations->RemoveObject(theGroup, theSubShapeID);
}

// UnionList and DifferenceList take the sub-shapes as a sequence of transient objects rather than
// as integer IDs.
void GeometryGroupOperations::UnionList(Handle(GEOM_Object) theGroup,
                                        const Handle(TColStd_HSequenceOfTransient)& theSubShapes) {
    myOperations->UnionList(theGroup, theSubShapes);
}

void GeometryGroupOperations::DifferenceList(Handle(GEOM_Object) theGroup,
                                             const Handle(TColStd_HSequenceOfTransient)& theSubShapes) {
    myOperations->DifferenceList(theGroup, theSubShapes);
}

void GeometryGroupOperations::UnionIDs(Handle(GEOM_Object) theGroup,
                                       const Handle(TColStd_HSequenceOfInteger)& theSubShapes) {
    myOperations->UnionIDs(theGroup, theSubShapes);
}

void GeometryGroupOperations::DifferenceIDs(Handle(GEOM_Object) theGroup,
                                            const Handle(TColStd_HSequenceOfInteger)& theSubShapes) {
    myOperations->DifferenceIDs(theGroup, theSubShapes);
}

// These are the two-group forms. The ListOfGroups variants further down take the groups as a
// sequence, and CutListOfGroups takes two separate sequences.
Handle(GEOM_Object) GeometryGroupOperations::UnionGroups(Handle(GEOM_Object) theGroup1,
                                                         Handle(GEOM_Object) theGroup2) {
    return myOperations->UnionGroups(theGroup1, theGroup2);
}

Handle(GEOM_Object) GeometryGroupOperations::IntersectGroups(Handle(GEOM_Object) theGroup1,
                                                             Handle(GEOM_Object) theGroup2) {
    return myOperations->IntersectGroups(theGroup1, theGroup2);
}

Handle(GEOM_Object) GeometryGroupOperations::CutGroups(Handle(GEOM_Object) theGroup1,
                                                       Handle(GEOM_Object) theGroup2) {
    return myOperations->CutGroups(theGroup1, theGroup2);
}

Handle(GEOM_Object) GeometryGroupOperations::UnionListOfGroups(
    const Handle(TColStd_HSequenceOfTransient)& theGList) {
    return myOperations->UnionListOfGroups(theGList);
}

Handle(GEOM_Object) GeometryGroupOperations::IntersectListOfGroups(
    const Handle(TColStd_HSequenceOfTransient)& theGList) {
    return myOperations->IntersectListOfGroups(theGList);
}

Handle(GEOM_Object) GeometryGroupOperations::CutListOfGroups(
    const Handle(TColStd_HSequenceOfTransient)& theGList1,
    const Handle(TColStd_HSequenceOfTransient)& theGList2) {
    return myOperations->CutListOfGroups(theGList1, theGList2);
}

TopAbs_ShapeEnum GeometryGroupOperations::GetType(Handle(GEOM_Object) theGroup) {
    return myOperations->GetType(theGroup);
}

Handle(GEOM_Object) GeometryGroupOperations::GetMainShape(Handle(GEOM_Object) theGroup) {
    return myOperations->GetMainShape(theGroup);
}

// Member IDs come back as a handle to an integer array rather than a sequence.
Handle(TColStd_HArray1OfInteger) GeometryGroupOperations::GetObjects(Handle(GEOM_Object) theGroup) {
    return myOperations->GetObjects(theGroup);
}

}  // namespace Vorn
