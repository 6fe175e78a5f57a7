/*
 * Implements the shape facade. Most methods hand their arguments to the kit shapes operations
 * object taken in the constructor and return its result untouched. Three methods instead run the
 * library's own algorithms on raw shapes and wrap the outcome in a new kit object through
 * WrapShape, with ShapeOf turning null handles into null shapes and ToPoint and ToVector
 * converting XYZ values. One call routes the kit result through ReportKitFailure. The wire split
 * logs its two failure cases and returns a null handle. A few methods rename or reorder their kit
 * call, as noted where they occur.
 */
#include "geometry/Operations/Geometry_ShapeOperations.h"

#include "geometry/Operations/KitFailureReport.h"

#include <TopAbs_ShapeEnum.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Shape.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Vec.hxx>

#include "core/Log/Log.h"
#include "geometry/Operations/Geometry_SolidGeneration.h"
#include "geometry/Operations/WireUtilities.h"
#include "geomkit/GEOMImpl_CopyDriver.h"

namespace Vorn {

namespace {

// The x, y and z of an XYZ; its validity flag is not consulted.
gp_Pnt ToPoint(const XYZ& p) { return gp_Pnt(p.x, p.y, p.z); }
// Like ToPoint, this copies the three components and ignores the validity flag, so an invalid XYZ
// becomes whatever numbers it holds.
gp_Vec ToVector(const XYZ& v) { return gp_Vec(v.x, v.y, v.z); }

// The object's shape, or a null shape for a null handle.
TopoDS_Shape ShapeOf(const Handle(GEOM_Object)& object) {
    // The null test guards the GetValue call, which needs an object to call on. Callers then only
    // have to deal with a null shape.
    return object.IsNull() ? TopoDS_Shape() : object->GetValue();
}

// A shape the library computed itself, as a new kit object of this library's
// engine driven by the kit's copy driver.
Handle(GEOM_Object) WrapShape(const TopoDS_Shape& shape) {
    // The object comes from the geometry engine fetched here, not from an instance's myEngine, so
    // this free helper needs no facade instance.
    Handle(GEOM_Object) object = GEOMImpl_Gen::GetGeometryEngine()->AddObject(1);
    // A function is added to the object first, and the shape is then stored on that function
    // rather than on the object itself.
    Handle(GEOM_Function) function = object->AddFunction(GEOMImpl_CopyDriver::GetID(), 2, false);
    function->SetValue(shape);
    // There is no test on shape, so a null shape is stored in the same way as any other.
    return object;
}

}  // namespace

// As in the other facades, myEngine is declared before myOperations, so it is set before
// GetIShapesOperations is called on it. Reordering the fields would break this.
GeometryShapeOperations::GeometryShapeOperations()
    : myEngine(GEOMImpl_Gen::GetGeometryEngine()),
      myKernelEngine(GEOM_Engine::GetEngine()),
      myOperations(myEngine->GetIShapesOperations()) {}

// The body is empty, so the three pointers are not released here.
GeometryShapeOperations::~GeometryShapeOperations() {}

Handle(GEOM_Object) GeometryShapeOperations::MakeEdge(Handle(GEOM_Object) thePoint1,
                                                      Handle(GEOM_Object) thePoint2) {
    // Forwarders like this one return the kit's handle unchanged, so a null result from the kit
    // reaches the caller as a null handle.
    return myOperations->MakeEdge(thePoint1, thePoint2);
}

Handle(GEOM_Object) GeometryShapeOperations::MakeEdgeOnCurveByLength(
    Handle(GEOM_Object) theCurve, double theLength, Handle(GEOM_Object) theStartPoint) {
    return myOperations->MakeEdgeOnCurveByLength(theCurve, theLength, theStartPoint);
}

Handle(GEOM_Object) GeometryShapeOperations::MakeEdgeWire(Handle(GEOM_Object) theWire,
                                                          double theLinearTolerance,
                                                          double theAngularTolerance) {
    // Both tolerances go to the kit in the order linear, then angular.
    return myOperations->MakeEdgeWire(theWire, theLinearTolerance, theAngularTolerance);
}

Handle(GEOM_Object) GeometryShapeOperations::MakeWire(
    std::list<Handle(GEOM_Object)> theEdgesAndWires, double theTolerance) {
    // The list is taken by value, so anything done through this parameter leaves the caller's list
    // as it was. The same holds for the other by-value list makers below.
    return myOperations->MakeWire(theEdgesAndWires, theTolerance);
}

Handle(GEOM_Object) GeometryShapeOperations::MakeFace(Handle(GEOM_Object) theWire,
                                                      bool isPlanarWanted) {
    // The isPlanarWanted flag is passed on as it is, and MakeFaceWires does the same for a list of
    // wires.
    return myOperations->MakeFace(theWire, isPlanarWanted);
}

Handle(GEOM_Object) GeometryShapeOperations::MakeFaceWires(std::list<Handle(GEOM_Object)> theWires,
                                                           bool isPlanarWanted) {
    return myOperations->MakeFaceWires(theWires, isPlanarWanted);
}

Handle(GEOM_Object) GeometryShapeOperations::MakeFaceFromSurface(Handle(GEOM_Object) theFace,
                                                                 Handle(GEOM_Object) theWire) {
    return myOperations->MakeFaceFromSurface(theFace, theWire);
}

Handle(GEOM_Object) GeometryShapeOperations::MakeFaceWithConstraints(
    std::list<Handle(GEOM_Object)> theConstraints) {
    // The constraint list is handed over whole, and no check on its length is made here.
    return myOperations->MakeFaceWithConstraints(theConstraints);
}

Handle(GEOM_Object) GeometryShapeOperations::MakeShell(std::list<Handle(GEOM_Object)> theShapes) {
    return myOperations->MakeShell(theShapes);
}

Handle(GEOM_Object) GeometryShapeOperations::MakeSolidShells(
    std::list<Handle(GEOM_Object)> theShells) {
    return myOperations->MakeSolidShells(theShells);
}

Handle(GEOM_Object) GeometryShapeOperations::MakeCompound(
    std::list<Handle(GEOM_Object)> theShapes) {
    return myOperations->MakeCompound(theShapes);
}

Handle(GEOM_Object) GeometryShapeOperations::MakeSolidFromConnectedFaces(
    std::list<Handle(GEOM_Object)> theFacesOrShells, bool isIntersect) {
    // isIntersect follows the list, matching the kit call's order.
    return myOperations->MakeSolidFromConnectedFaces(theFacesOrShells, isIntersect);
}

Handle(GEOM_Object) GeometryShapeOperations::MakeGlueFaces(
    std::list<Handle(GEOM_Object)>& theShapes, double theTolerance, bool doKeepNonSolids) {
    // The glue methods take their lists by non-const reference and pass the caller's own list
    // object on, unlike the by-value makers above.
    return myOperations->MakeGlueFaces(theShapes, theTolerance, doKeepNonSolids);
}

Handle(GEOM_Object) GeometryShapeOperations::MakeGlueFacesByList(
    std::list<Handle(GEOM_Object)>& theShapes, double theTolerance,
    std::list<Handle(GEOM_Object)>& theFaces, bool doKeepNonSolids, bool doGlueAllEdges) {
    // The two flags keep their order, doKeepNonSolids then doGlueAllEdges, after the face list.
    return myOperations->MakeGlueFacesByList(theShapes, theTolerance, theFaces, doKeepNonSolids,
                                             doGlueAllEdges);
}

Handle(GEOM_Object) GeometryShapeOperations::MakeGlueEdges(
    std::list<Handle(GEOM_Object)>& theShapes, double theTolerance) {
    return myOperations->MakeGlueEdges(theShapes, theTolerance);
}

Handle(TColStd_HSequenceOfTransient) GeometryShapeOperations::GetGlueShapes(
    std::list<Handle(GEOM_Object)>& theShapes, double theTolerance, TopAbs_ShapeEnum theType) {
    // The sub-shape type is a TopAbs_ShapeEnum here, while most queries in this file take it as a
    // plain int.
    return myOperations->GetGlueShapes(theShapes, theTolerance, theType);
}

Handle(GEOM_Object) GeometryShapeOperations::MakeGlueEdgesByList(
    std::list<Handle(GEOM_Object)>& theShapes, double theTolerance,
    std::list<Handle(GEOM_Object)>& theEdges) {
    // This is the edge counterpart of MakeGlueFacesByList, without the two flags.
    return myOperations->MakeGlueEdgesByList(theShapes, theTolerance, theEdges);
}

Handle(TColStd_HSequenceOfTransient) GeometryShapeOperations::GetExistingSubObjects(
    Handle(GEOM_Object) theShape, int subshapeType) {
    // subshapeType is an int here, while GetExistingSubObjectsGroups below reaches a different kit
    // overload of the same name through a bool.
    return myOperations->GetExistingSubObjects(theShape, subshapeType);
}

Handle(TColStd_HSequenceOfTransient) GeometryShapeOperations::MakeExplode(
    Handle(GEOM_Object)& theShape, int theShapeType, bool isSorted,
    GEOMImpl_IShapesOperations::ExplodeType explodeType) {
    // theShape is taken by reference. isSorted and explodeType are passed through, and
    // SubShapeAllIDs below takes the same four arguments but returns IDs instead of objects.
    return myOperations->MakeExplode(theShape, theShapeType, isSorted, explodeType);
}

Handle(TColStd_HSequenceOfInteger) GeometryShapeOperations::SubShapeAllIDs(
    Handle(GEOM_Object) theShape, int theShapeType, bool isSorted,
    GEOMImpl_IShapesOperations::ExplodeType explodeType) {
    return myOperations->SubShapeAllIDs(theShape, theShapeType, isSorted, explodeType);
}

Handle(GEOM_Object) GeometryShapeOperations::GetSubShape(Handle(GEOM_Object) theMainShape,
                                                         int theID) {
    // theID is passed through unchecked, so its range is whatever the kit accepts.
    return myOperations->GetSubShape(theMainShape, theID);
}

Handle(TColStd_HSequenceOfTransient) GeometryShapeOperations::MakeSubShapes(
    Handle(GEOM_Object) theMainShape, Handle(TColStd_HArray1OfInteger) theIndices) {
    return myOperations->MakeSubShapes(theMainShape, theIndices);
}

int GeometryShapeOperations::GetSubShapeIndex(Handle(GEOM_Object) theMainShape,
                                              Handle(GEOM_Object) theSubShape) {
    // GetSubShapeIndex and GetTopologyIndex below take the same two handles and both return an
    // int, but they call different kit methods.
    return myOperations->GetSubShapeIndex(theMainShape, theSubShape);
}

Handle(TColStd_HSequenceOfInteger) GeometryShapeOperations::GetSubShapesIndices(
    Handle(GEOM_Object)& theMainShape, std::list<Handle(GEOM_Object)>& theSubShapes) {
    // Both the main shape and the sub-shape list are passed by reference.
    return myOperations->GetSubShapesIndices(theMainShape, theSubShapes);
}

int GeometryShapeOperations::GetTopologyIndex(Handle(GEOM_Object) theMainShape,
                                              Handle(GEOM_Object) theSubShape) {
    return myOperations->GetTopologyIndex(theMainShape, theSubShape);
}

TCollection_AsciiString GeometryShapeOperations::GetShapeTypeString(Handle(GEOM_Object) theShape) {
    return myOperations->GetShapeTypeString(theShape);
}

bool GeometryShapeOperations::IsSubShapeBelongsTo(Handle(GEOM_Object) theSubObject,
                                                  int theSubObjectIndex,
                                                  Handle(GEOM_Object) theObject,
                                                  int theObjectIndex) {
    // Each object is paired with its index, and the sub-object pair comes first.
    return myOperations->IsSubShapeBelongsTo(theSubObject, theSubObjectIndex, theObject,
                                             theObjectIndex);
}

int GeometryShapeOperations::NumberOfSubShapes(Handle(GEOM_Object) theShape, int theShapeType) {
    return myOperations->NumberOfSubShapes(theShape, theShapeType);
}

Handle(GEOM_Object) GeometryShapeOperations::ReverseShape(Handle(GEOM_Object) theShapes) {
    // Despite the plural parameter name, a single handle is passed.
    return myOperations->ReverseShape(theShapes);
}

Handle(TColStd_HSequenceOfInteger) GeometryShapeOperations::GetFreeFacesIDs(
    Handle(GEOM_Object) theShape) {
    return myOperations->GetFreeFacesIDs(theShape);
}

Handle(TColStd_HSequenceOfTransient) GeometryShapeOperations::GetSharedShapes(
    Handle(GEOM_Object) theShape1, Handle(GEOM_Object) theShape2, int theShapeType) {
    // This pairwise form takes two shapes. GetMultiSharedShapes below reaches a list-based kit
    // overload of the same name.
    return myOperations->GetSharedShapes(theShape1, theShape2, theShapeType);
}

Handle(TColStd_HSequenceOfTransient) GeometryShapeOperations::GetShapesOnPlane(
    const Handle(GEOM_Object)& theShape, int theShapeType, const Handle(GEOM_Object)& theAx1,
    GEOMAlgo_State theState) {
    // Each location query comes in two forms: this one returns a sequence of objects, and the IDs
    // form further down returns an integer sequence for the same arguments.
    return myOperations->GetShapesOnPlane(theShape, theShapeType, theAx1, theState);
}

Handle(TColStd_HSequenceOfTransient) GeometryShapeOperations::GetShapesOnPlaneWithLocation(
    const Handle(GEOM_Object)& theShape, int theShapeType, const Handle(GEOM_Object)& theAx1,
    const Handle(GEOM_Object)& thePnt, GEOMAlgo_State theState) {
    return myOperations->GetShapesOnPlaneWithLocation(theShape, theShapeType, theAx1, thePnt,
                                                      theState);
}

Handle(TColStd_HSequenceOfTransient) GeometryShapeOperations::GetShapesOnCylinder(
    const Handle(GEOM_Object)& theShape, int theShapeType, const Handle(GEOM_Object)& theAxis,
    double theRadius, GEOMAlgo_State theState) {
    // The radius comes before the state, and the WithLocation form adds thePnt right after the
    // axis.
    return myOperations->GetShapesOnCylinder(theShape, theShapeType, theAxis, theRadius, theState);
}

Handle(TColStd_HSequenceOfTransient) GeometryShapeOperations::GetShapesOnCylinderWithLocation(
    const Handle(GEOM_Object)& theShape, int theShapeType, const Handle(GEOM_Object)& theAxis,
    const Handle(GEOM_Object)& thePnt, double theRadius, GEOMAlgo_State theState) {
    return myOperations->GetShapesOnCylinderWithLocation(theShape, theShapeType, theAxis, thePnt,
                                                         theRadius, theState);
}

Handle(TColStd_HSequenceOfTransient) GeometryShapeOperations::GetShapesOnSphere(
    const Handle(GEOM_Object)& theShape, int theShapeType, const Handle(GEOM_Object)& theCenter,
    double theRadius, GEOMAlgo_State theState) {
    // The sphere query names its reference theCenter but otherwise follows the cylinder argument
    // layout without an axis.
    return myOperations->GetShapesOnSphere(theShape, theShapeType, theCenter, theRadius, theState);
}

Handle(TColStd_HSequenceOfInteger) GeometryShapeOperations::GetShapesOnPlaneIDs(
    const Handle(GEOM_Object)& theShape, int theShapeType, const Handle(GEOM_Object)& theAx1,
    GEOMAlgo_State theState) {
    return myOperations->GetShapesOnPlaneIDs(theShape, theShapeType, theAx1, theState);
}

Handle(TColStd_HSequenceOfInteger) GeometryShapeOperations::GetShapesOnPlaneWithLocationIDs(
    const Handle(GEOM_Object)& theShape, int theShapeType, const Handle(GEOM_Object)& theAx1,
    const Handle(GEOM_Object)& thePnt, GEOMAlgo_State theState) {
    // This is the IDs form of GetShapesOnPlaneWithLocation, taking the same five arguments in the
    // same order.
    return myOperations->GetShapesOnPlaneWithLocationIDs(theShape, theShapeType, theAx1, thePnt,
                                                         theState);
}

Handle(TColStd_HSequenceOfInteger) GeometryShapeOperations::GetShapesOnCylinderIDs(
    const Handle(GEOM_Object)& theShape, int theShapeType, const Handle(GEOM_Object)& theAxis,
    double theRadius, GEOMAlgo_State theState) {
    return myOperations->GetShapesOnCylinderIDs(theShape, theShapeType, theAxis, theRadius,
                                                theState);
}

Handle(TColStd_HSequenceOfInteger) GeometryShapeOperations::GetShapesOnCylinderWithLocationIDs(
    const Handle(GEOM_Object)& theShape, int theShapeType, const Handle(GEOM_Object)& theAxis,
    const Handle(GEOM_Object)& thePnt, double theRadius, GEOMAlgo_State theState) {
    return myOperations->GetShapesOnCylinderWithLocationIDs(theShape, theShapeType, theAxis, thePnt,
                                                            theRadius, theState);
}

Handle(TColStd_HSequenceOfInteger) GeometryShapeOperations::GetShapesOnSphereIDs(
    const Handle(GEOM_Object)& theShape, int theShapeType, const Handle(GEOM_Object)& theCenter,
    double theRadius, GEOMAlgo_State theState) {
    return myOperations->GetShapesOnSphereIDs(theShape, theShapeType, theCenter, theRadius,
                                              theState);
}

Handle(TColStd_HSequenceOfTransient) GeometryShapeOperations::GetShapesOnQuadrangle(
    const Handle(GEOM_Object)& theShape, int theShapeType,
    const Handle(GEOM_Object)& theTopLeftPoint, const Handle(GEOM_Object)& theTopRightPoint,
    const Handle(GEOM_Object)& theBottomLeftPoint, const Handle(GEOM_Object)& theBottomRightPoint,
    GEOMAlgo_State theState) {
    // The four corner points go in the order top-left, top-right, bottom-left, bottom-right. The
    // IDs form below uses the same order.
    return myOperations->GetShapesOnQuadrangle(theShape, theShapeType, theTopLeftPoint,
                                               theTopRightPoint, theBottomLeftPoint,
                                               theBottomRightPoint, theState);
}

Handle(TColStd_HSequenceOfInteger) GeometryShapeOperations::GetShapesOnQuadrangleIDs(
    const Handle(GEOM_Object)& theShape, int theShapeType,
    const Handle(GEOM_Object)& theTopLeftPoint, const Handle(GEOM_Object)& theTopRightPoint,
    const Handle(GEOM_Object)& theBottomLeftPoint, const Handle(GEOM_Object)& theBottomRightPoint,
    GEOMAlgo_State theState) {
    return myOperations->GetShapesOnQuadrangleIDs(theShape, theShapeType, theTopLeftPoint,
                                                  theTopRightPoint, theBottomLeftPoint,
                                                  theBottomRightPoint, theState);
}

Handle(GEOM_Object) GeometryShapeOperations::GetInPlace(Handle(GEOM_Object) theShapeWhere,
                                                        Handle(GEOM_Object) theShapeWhat) {
    // GetInPlace, GetInPlaceOld and GetInPlaceByHistory each call a different kit method with the
    // same where-then-what argument order.
    return myOperations->GetInPlace(theShapeWhere, theShapeWhat);
}

Handle(GEOM_Object) GeometryShapeOperations::GetInPlaceOld(Handle(GEOM_Object) theShapeWhere,
                                                           Handle(GEOM_Object) theShapeWhat) {
    return myOperations->GetInPlaceOld(theShapeWhere, theShapeWhat);
}

Handle(GEOM_Object) GeometryShapeOperations::GetInPlaceByHistory(Handle(GEOM_Object) theShapeWhere,
                                                                 Handle(GEOM_Object) theShapeWhat) {
    // Unlike its neighbours, this hands the kit result to ReportKitFailure together with the
    // operations object, this method's qualified name and the source position. It returns what
    // that call gives back.
    return ReportKitFailure(myOperations->GetInPlaceByHistory(theShapeWhere, theShapeWhat),
                            *myOperations, "Vorn::GeometryShapeOperations::GetInPlaceByHistory",
                            __FILE__, __LINE__);
}

void GeometryShapeOperations::GetInPlaceMap(Handle(GEOM_Object) theShapeWhere,
                                            Handle(GEOM_Object) theShapeWhat,
                                            std::vector<std::vector<int>>& theResVec) {
    // Nothing is returned. Results arrive only through theResVec, which is passed to the kit by
    // reference.
    myOperations->GetInPlaceMap(theShapeWhere, theShapeWhat, theResVec);
}

Handle(GEOM_Object) GeometryShapeOperations::GetSame(const Handle(GEOM_Object)& theShapeWhere,
                                                     const Handle(GEOM_Object)& theShapeWhat) {
    return myOperations->GetSame(theShapeWhere, theShapeWhat);
}

Handle(TColStd_HSequenceOfInteger) GeometryShapeOperations::GetSameIDs(
    const Handle(GEOM_Object)& theShapeWhere, const Handle(GEOM_Object)& theShapeWhat) {
    return myOperations->GetSameIDs(theShapeWhere, theShapeWhat);
}

Handle(TColStd_HSequenceOfInteger) GeometryShapeOperations::GetShapesOnBoxIDs(
    const Handle(GEOM_Object)& theBox, const Handle(GEOM_Object)& theShape, int theShapeType,
    GEOMAlgo_State theState) {
    // The box comes first and the searched shape second, the reverse of the shape-first order used
    // by the plane, cylinder and sphere queries.
    return myOperations->GetShapesOnBoxIDs(theBox, theShape, theShapeType, theState);
}

Handle(TColStd_HSequenceOfTransient) GeometryShapeOperations::GetShapesOnBox(
    const Handle(GEOM_Object)& theBox, const Handle(GEOM_Object)& theShape, int theShapeType,
    GEOMAlgo_State theState) {
    return myOperations->GetShapesOnBox(theBox, theShape, theShapeType, theState);
}

Handle(TColStd_HSequenceOfInteger) GeometryShapeOperations::GetShapesOnShapeIDs(
    const Handle(GEOM_Object)& theCheckShape, const Handle(GEOM_Object)& theShape, int theShapeType,
    GEOMAlgo_State theState) {
    // theCheckShape comes first here as well, ahead of the shape being searched. The compound form
    // below takes the same four arguments.
    return myOperations->GetShapesOnShapeIDs(theCheckShape, theShape, theShapeType, theState);
}

Handle(TColStd_HSequenceOfTransient) GeometryShapeOperations::GetShapesOnShape(
    const Handle(GEOM_Object)& theCheckShape, const Handle(GEOM_Object)& theShape, int theShapeType,
    GEOMAlgo_State theState) {
    return myOperations->GetShapesOnShape(theCheckShape, theShape, theShapeType, theState);
}

Handle(GEOM_Object) GeometryShapeOperations::GetShapesOnShapeAsCompound(
    const Handle(GEOM_Object)& theCheckShape, const Handle(GEOM_Object)& theShape, int theShapeType,
    GEOMAlgo_State theState) {
    return myOperations->GetShapesOnShapeAsCompound(theCheckShape, theShape, theShapeType,
                                                    theState);
}

Handle(GEOM_Object) GeometryShapeOperations::ExtendEdge(const Handle(GEOM_Object)& theEdge,
                                                        double theMin, double theMax) {
    // theMin and theMax are handed over as they are, with no check that the first is below the
    // second.
    return myOperations->ExtendEdge(theEdge, theMin, theMax);
}

Handle(GEOM_Object) GeometryShapeOperations::ExtendFace(const Handle(GEOM_Object)& theFace,
                                                        double theUMin, double theUMax,
                                                        double theVMin, double theVMax) {
    // The U pair comes before the V pair, each given as min then max.
    return myOperations->ExtendFace(theFace, theUMin, theUMax, theVMin, theVMax);
}

Handle(GEOM_Object) GeometryShapeOperations::MakeSurfaceFromFace(
    const Handle(GEOM_Object)& theFace) {
    return myOperations->MakeSurfaceFromFace(theFace);
}

Handle(TColStd_HSequenceOfTransient) GeometryShapeOperations::GetSubShapeEdgeSorted(
    const Handle(GEOM_Object)& theShape, const Handle(GEOM_Object)& theStartPoint) {
    // theStartPoint is passed along with the shape, and the sorting itself happens in the kit.
    return myOperations->GetSubShapeEdgeSorted(theShape, theStartPoint);
}

Handle(TColStd_HSequenceOfTransient) GeometryShapeOperations::GetSubShapesWithTolerance(
    const Handle(GEOM_Object)& theShape, int theShapeType,
    GEOMUtils::ComparisonCondition theCondition, double theTolerance) {
    // The condition and the tolerance are passed in that order after the sub-shape type.
    return myOperations->GetSubShapesWithTolerance(theShape, theShapeType, theCondition,
                                                   theTolerance);
}

Handle(TColStd_HSequenceOfTransient) GeometryShapeOperations::GetExistingSubObjectsGroups(
    Handle(GEOM_Object) theShape, bool theGroupsOnly) {
    // The kit is called with a bool, which selects a different overload from the int-typed
    // GetExistingSubObjects above. The parameter type must stay bool to keep reaching it.
    return myOperations->GetExistingSubObjects(theShape, theGroupsOnly);
}

Handle(TColStd_HSequenceOfTransient) GeometryShapeOperations::GetMultiSharedShapes(
    std::list<Handle(GEOM_Object)>& theShapes, int theShapeType, bool shouldBeMultiShared) {
    // Same kit name as GetSharedShapes above, selected here by the list, type and flag arguments.
    return myOperations->GetSharedShapes(theShapes, theShapeType, shouldBeMultiShared);
}

void GeometryShapeOperations::GetSortedHLREdges(Handle(GEOM_Object)& theShape, gp_Pnt thePoint,
                                                gp_Dir theDirection, bool includeHidden,
                                                Handle(TColStd_HSequenceOfTransient)& theVisible,
                                                Handle(TColStd_HSequenceOfTransient)& theHidden) {
    // includeHidden moves from fourth place in this signature to last place in the kit call. Keep
    // the two orders in step when editing either one.
    myOperations->GetSortedHLREdges(theShape, thePoint, theDirection, theVisible, theHidden,
                                    includeHidden);
}

// The swept solids and the wire split are the geometry library's own
// algorithms; their shapes come back wrapped as new kit objects.

Handle(GEOM_Object) GeometryShapeOperations::MakeCircleToCircleSweep(
    const XYZ& circle1CenterPoint, double circle1Radius, const XYZ& circle1Normal,
    const XYZ& circle2CenterPoint, double circle2Radius, const XYZ& circle2Normal) {
    // Centres and normals are converted without looking at XYZ validity, and both radii are passed
    // as they are.
    return WrapShape(GeometrySolidGeneration::MakeCircleToCircleSweep(
        ToPoint(circle1CenterPoint), circle1Radius, ToVector(circle1Normal),
        ToPoint(circle2CenterPoint), circle2Radius, ToVector(circle2Normal)));
}

Handle(GEOM_Object) GeometryShapeOperations::MakeWireToWireSweep(Handle(GEOM_Object) wire1,
                                                                 Handle(GEOM_Object) wire2,
                                                                 const XYZ& direction1,
                                                                 const XYZ& direction2) {
    // A null handle is a null shape: the sweep refuses it with its own failure.
    return WrapShape(GeometrySolidGeneration::MakeWireToWireSweep(
        ShapeOf(wire1), ShapeOf(wire2), ToVector(direction1), ToVector(direction2)));
}

Handle(GEOM_Object) GeometryShapeOperations::SplitWireByVector(Handle(GEOM_Object) wire,
                                                               const XYZ& splitVector) {
    // The name is static, so a single constant serves both error logs below.
    static const char* const function = "Vorn::GeometryShapeOperations::SplitWireByVector";
    const TopoDS_Shape shape = ShapeOf(wire);
    // The null test comes first because ShapeType reads the underlying shape, which a null shape
    // lacks. Both a null handle and a non-wire end up here.
    if (shape.IsNull() || shape.ShapeType() != TopAbs_WIRE) {
        VORN_LOG_ERROR("SplitWireByVector: Input shape is not a wire", function);
        return Handle(GEOM_Object)();
    }
    // TopoDS::Wire is a checked downcast, and the type test above ensures it succeeds here.
    const TopoDS_Wire split =
        WireUtilities::SplitWireByVector(TopoDS::Wire(shape), ToVector(splitVector));
    // A null wire from the split is its failure signal. It is logged and turned into a null
    // handle, the same outcome as bad input.
    if (split.IsNull()) {
        VORN_LOG_ERROR("SplitWireByVector: Failed to split wire", function);
        return Handle(GEOM_Object)();
    }
    // Only a non-null split reaches the wrap, unlike the two sweeps above, which wrap whatever
    // they get.
    return WrapShape(split);
}

}  // namespace Vorn
