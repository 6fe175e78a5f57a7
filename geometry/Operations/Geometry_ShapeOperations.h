#pragma once
// Facade over the kit's shape operations. Every method forwards to the kit
// method of the same name, except the swept solids and the wire split, which
// the geometry library computes itself and wraps as new kit objects.
#include <list>
#include <vector>

#include <TColStd_HArray1OfInteger.hxx>
#include <TColStd_HSequenceOfInteger.hxx>
#include <TColStd_HSequenceOfTransient.hxx>
#include <TCollection_AsciiString.hxx>
#include <TopAbs_ShapeEnum.hxx>
#include <gp_Dir.hxx>
#include <gp_Pnt.hxx>

#include "geometry/Common/XYZ.h"
#include "geomkit/GEOMAlgo_State.hxx"
#include "geomkit/GEOMImpl_Gen.h"
#include "geomkit/GEOMImpl_IShapesOperations.h"
#include "geomkit/GEOMUtils.h"
#include "geomkit/GEOM_Object.h"

namespace Vorn {

// A plain class with three raw pointer fields and no declared copy operations. Copying an instance
// with the compiler-generated copy therefore leaves two instances pointing at the same engine
// objects, and both run the same destructor.
class GeometryShapeOperations {
public:
    GeometryShapeOperations();
    ~GeometryShapeOperations();

    Handle(GEOM_Object) MakeEdge(Handle(GEOM_Object) thePoint1, Handle(GEOM_Object) thePoint2);
    Handle(GEOM_Object) MakeEdgeOnCurveByLength(Handle(GEOM_Object) theCurve, double theLength,
                                                Handle(GEOM_Object) theStartPoint);
    Handle(GEOM_Object) MakeEdgeWire(Handle(GEOM_Object) theWire, double theLinearTolerance,
                                     double theAngularTolerance);
    // The list is taken by value, so the call works on its own copy of the handles while the
    // GEOM_Objects they point to stay shared with the caller. A temporary list can be passed
    // directly.
    Handle(GEOM_Object) MakeWire(std::list<Handle(GEOM_Object)> theEdgesAndWires,
                                 double theTolerance);
    Handle(GEOM_Object) MakeFace(Handle(GEOM_Object) theWire, bool isPlanarWanted);
    // Same by-value list as MakeWire: passing several wires here differs from MakeFace, which
    // takes a single wire handle.
    Handle(GEOM_Object) MakeFaceWires(std::list<Handle(GEOM_Object)> theWires, bool isPlanarWanted);
    Handle(GEOM_Object) MakeFaceFromSurface(Handle(GEOM_Object) theFace,
                                            Handle(GEOM_Object) theWire);
    Handle(GEOM_Object) MakeFaceWithConstraints(std::list<Handle(GEOM_Object)> theConstraints);
    Handle(GEOM_Object) MakeShell(std::list<Handle(GEOM_Object)> theShapes);
    Handle(GEOM_Object) MakeSolidShells(std::list<Handle(GEOM_Object)> theShells);
    Handle(GEOM_Object) MakeCompound(std::list<Handle(GEOM_Object)> theShapes);
    // Takes faces or shells by value, like MakeShell and MakeCompound. isIntersect is passed
    // through as a plain flag.
    Handle(GEOM_Object) MakeSolidFromConnectedFaces(std::list<Handle(GEOM_Object)> theFacesOrShells,
                                                    bool isIntersect);

    // Swept solid between two circles (centre, radius, normal each).
    Handle(GEOM_Object) MakeCircleToCircleSweep(const XYZ& circle1CenterPoint, double circle1Radius,
                                                const XYZ& circle1Normal,
                                                const XYZ& circle2CenterPoint, double circle2Radius,
                                                const XYZ& circle2Normal);
    // Swept solid between two wires along the two directions.
    Handle(GEOM_Object) MakeWireToWireSweep(Handle(GEOM_Object) wire1, Handle(GEOM_Object) wire2,
                                            const XYZ& direction1, const XYZ& direction2);
    // Splits a wire at its point farthest along the vector.
    Handle(GEOM_Object) SplitWireByVector(Handle(GEOM_Object) wire, const XYZ& splitVector);

    // The glue methods take their shape list by non-const reference, unlike the Make methods
    // above. Callers must therefore pass a named list, not a temporary.
    Handle(GEOM_Object) MakeGlueFaces(std::list<Handle(GEOM_Object)>& theShapes,
                                      double theTolerance, bool doKeepNonSolids);
    // Two lists by reference: the shapes to glue and theFaces, the faces to restrict gluing to.
    // The two bool flags are independent switches.
    Handle(GEOM_Object) MakeGlueFacesByList(std::list<Handle(GEOM_Object)>& theShapes,
                                            double theTolerance,
                                            std::list<Handle(GEOM_Object)>& theFaces,
                                            bool doKeepNonSolids, bool doGlueAllEdges);
    Handle(GEOM_Object) MakeGlueEdges(std::list<Handle(GEOM_Object)>& theShapes,
                                      double theTolerance);
    // The only method here that names the sub-shape type as TopAbs_ShapeEnum; the others take a
    // plain int for the same kind of argument.
    Handle(TColStd_HSequenceOfTransient) GetGlueShapes(std::list<Handle(GEOM_Object)>& theShapes,
                                                       double theTolerance,
                                                       TopAbs_ShapeEnum theType);
    // Edge counterpart of MakeGlueFacesByList, with a list of edges by reference and no keep or
    // all-edges flags.
    Handle(GEOM_Object) MakeGlueEdgesByList(std::list<Handle(GEOM_Object)>& theShapes,
                                            double theTolerance,
                                            std::list<Handle(GEOM_Object)>& theEdges);

    // theGroupsOnly is a bool switch, while the overload below filters by an int sub-shape type
    // instead.
    Handle(TColStd_HSequenceOfTransient) GetExistingSubObjectsGroups(Handle(GEOM_Object) theShape,
                                                                     bool theGroupsOnly);
    Handle(TColStd_HSequenceOfTransient) GetExistingSubObjects(Handle(GEOM_Object) theShape,
                                                               int subshapeType);
    // theShape is a non-const reference to the handle, so an lvalue handle is required.
    // explodeType is the kit's own enum from GEOMImpl_IShapesOperations.
    Handle(TColStd_HSequenceOfTransient) MakeExplode(
        Handle(GEOM_Object)& theShape, int theShapeType, bool isSorted,
        GEOMImpl_IShapesOperations::ExplodeType explodeType);
    // Same shape type, sort flag and explode type as MakeExplode, but it returns integer IDs
    // instead of objects and takes the handle by value.
    Handle(TColStd_HSequenceOfInteger) SubShapeAllIDs(
        Handle(GEOM_Object) theShape, int theShapeType, bool isSorted,
        GEOMImpl_IShapesOperations::ExplodeType explodeType);
    Handle(GEOM_Object) GetSubShape(Handle(GEOM_Object) theMainShape, int theID);
    // The indices come as a kit integer array handle, not a std::list, so callers build a
    // TColStd_HArray1OfInteger first.
    Handle(TColStd_HSequenceOfTransient) MakeSubShapes(Handle(GEOM_Object) theMainShape,
                                                       Handle(TColStd_HArray1OfInteger) theIndices);
    int GetSubShapeIndex(Handle(GEOM_Object) theMainShape, Handle(GEOM_Object) theSubShape);
    // Both arguments are non-const references; the result is one integer sequence for the list of
    // sub-shapes.
    Handle(TColStd_HSequenceOfInteger) GetSubShapesIndices(
        Handle(GEOM_Object)& theMainShape, std::list<Handle(GEOM_Object)>& theSubShapes);
    int GetTopologyIndex(Handle(GEOM_Object) theMainShape, Handle(GEOM_Object) theSubShape);
    TCollection_AsciiString GetShapeTypeString(Handle(GEOM_Object) theShape);
    // Each object is paired with an index, so a sub-shape is named either by its own handle or by
    // an index into the given object.
    bool IsSubShapeBelongsTo(Handle(GEOM_Object) theSubObject, int theSubObjectIndex,
                             Handle(GEOM_Object) theObject, int theObjectIndex);
    int NumberOfSubShapes(Handle(GEOM_Object) theShape, int theShapeType);
    // Takes a single handle despite the plural parameter name.
    Handle(GEOM_Object) ReverseShape(Handle(GEOM_Object) theShapes);
    Handle(TColStd_HSequenceOfInteger) GetFreeFacesIDs(Handle(GEOM_Object) theShape);
    Handle(TColStd_HSequenceOfTransient) GetSharedShapes(Handle(GEOM_Object) theShape1,
                                                         Handle(GEOM_Object) theShape2,
                                                         int theShapeType);
    // shouldBeMultiShared is a plain flag passed with the list, which is taken by reference.
    Handle(TColStd_HSequenceOfTransient) GetMultiSharedShapes(
        std::list<Handle(GEOM_Object)>& theShapes, int theShapeType, bool shouldBeMultiShared);

    // The plane, cylinder, sphere and quadrangle queries take const references to their handles.
    // GEOMAlgo_State selects which relation to the surface a sub-shape must have to be returned.
    Handle(TColStd_HSequenceOfTransient) GetShapesOnPlane(const Handle(GEOM_Object)& theShape,
                                                          int theShapeType,
                                                          const Handle(GEOM_Object)& theAx1,
                                                          GEOMAlgo_State theState);
    // The WithLocation variants add thePnt to the matching query without a location and otherwise
    // keep its parameters.
    Handle(TColStd_HSequenceOfTransient) GetShapesOnPlaneWithLocation(
        const Handle(GEOM_Object)& theShape, int theShapeType, const Handle(GEOM_Object)& theAx1,
        const Handle(GEOM_Object)& thePnt, GEOMAlgo_State theState);
    Handle(TColStd_HSequenceOfTransient) GetShapesOnCylinder(const Handle(GEOM_Object)& theShape,
                                                             int theShapeType,
                                                             const Handle(GEOM_Object)& theAxis,
                                                             double theRadius,
                                                             GEOMAlgo_State theState);
    Handle(TColStd_HSequenceOfTransient) GetShapesOnCylinderWithLocation(
        const Handle(GEOM_Object)& theShape, int theShapeType, const Handle(GEOM_Object)& theAxis,
        const Handle(GEOM_Object)& thePnt, double theRadius, GEOMAlgo_State theState);
    Handle(TColStd_HSequenceOfTransient) GetShapesOnSphere(const Handle(GEOM_Object)& theShape,
                                                           int theShapeType,
                                                           const Handle(GEOM_Object)& theCenter,
                                                           double theRadius,
                                                           GEOMAlgo_State theState);
    // From here to the quadrangle queries, each IDs method repeats the parameters of the
    // object-returning method of the same stem.
    Handle(TColStd_HSequenceOfInteger) GetShapesOnPlaneIDs(const Handle(GEOM_Object)& theShape,
                                                           int theShapeType,
                                                           const Handle(GEOM_Object)& theAx1,
                                                           GEOMAlgo_State theState);
    Handle(TColStd_HSequenceOfInteger) GetShapesOnPlaneWithLocationIDs(
        const Handle(GEOM_Object)& theShape, int theShapeType, const Handle(GEOM_Object)& theAx1,
        const Handle(GEOM_Object)& thePnt, GEOMAlgo_State theState);
    Handle(TColStd_HSequenceOfInteger) GetShapesOnCylinderIDs(const Handle(GEOM_Object)& theShape,
                                                              int theShapeType,
                                                              const Handle(GEOM_Object)& theAxis,
                                                              double theRadius,
                                                              GEOMAlgo_State theState);
    Handle(TColStd_HSequenceOfInteger) GetShapesOnCylinderWithLocationIDs(
        const Handle(GEOM_Object)& theShape, int theShapeType, const Handle(GEOM_Object)& theAxis,
        const Handle(GEOM_Object)& thePnt, double theRadius, GEOMAlgo_State theState);
    Handle(TColStd_HSequenceOfInteger) GetShapesOnSphereIDs(const Handle(GEOM_Object)& theShape,
                                                            int theShapeType,
                                                            const Handle(GEOM_Object)& theCenter,
                                                            double theRadius,
                                                            GEOMAlgo_State theState);
    // The four corner points are passed separately in top-left, top-right, bottom-left,
    // bottom-right order, and the IDs twin below uses the same order.
    Handle(TColStd_HSequenceOfTransient) GetShapesOnQuadrangle(
        const Handle(GEOM_Object)& theShape, int theShapeType,
        const Handle(GEOM_Object)& theTopLeftPoint, const Handle(GEOM_Object)& theTopRightPoint,
        const Handle(GEOM_Object)& theBottomLeftPoint,
        const Handle(GEOM_Object)& theBottomRightPoint, GEOMAlgo_State theState);
    Handle(TColStd_HSequenceOfInteger) GetShapesOnQuadrangleIDs(
        const Handle(GEOM_Object)& theShape, int theShapeType,
        const Handle(GEOM_Object)& theTopLeftPoint, const Handle(GEOM_Object)& theTopRightPoint,
        const Handle(GEOM_Object)& theBottomLeftPoint,
        const Handle(GEOM_Object)& theBottomRightPoint, GEOMAlgo_State theState);

    Handle(GEOM_Object) GetInPlace(Handle(GEOM_Object) theShapeWhere,
                                   Handle(GEOM_Object) theShapeWhat);
    Handle(GEOM_Object) GetInPlaceOld(Handle(GEOM_Object) theShapeWhere,
                                      Handle(GEOM_Object) theShapeWhat);
    Handle(GEOM_Object) GetInPlaceByHistory(Handle(GEOM_Object) theShapeWhere,
                                            Handle(GEOM_Object) theShapeWhat);
    // Gives no return value; the result is written into theResVec, a vector of integer vectors
    // supplied by the caller.
    void GetInPlaceMap(Handle(GEOM_Object) theShapeWhere, Handle(GEOM_Object) theShapeWhat,
                       std::vector<std::vector<int>>& theResVec);
    Handle(GEOM_Object) GetSame(const Handle(GEOM_Object)& theShapeWhere,
                                const Handle(GEOM_Object)& theShapeWhat);
    Handle(TColStd_HSequenceOfInteger) GetSameIDs(const Handle(GEOM_Object)& theShapeWhere,
                                                  const Handle(GEOM_Object)& theShapeWhat);
    // Box and shape queries put the bounding shape first and the searched shape second, the
    // reverse of the plane, cylinder and sphere queries above.
    Handle(TColStd_HSequenceOfInteger) GetShapesOnBoxIDs(const Handle(GEOM_Object)& theBox,
                                                         const Handle(GEOM_Object)& theShape,
                                                         int theShapeType, GEOMAlgo_State theState);
    Handle(TColStd_HSequenceOfTransient) GetShapesOnBox(const Handle(GEOM_Object)& theBox,
                                                        const Handle(GEOM_Object)& theShape,
                                                        int theShapeType, GEOMAlgo_State theState);
    Handle(TColStd_HSequenceOfInteger) GetShapesOnShapeIDs(const Handle(GEOM_Object)& theCheckShape,
                                                           const Handle(GEOM_Object)& theShape,
                                                           int theShapeType,
                                                           GEOMAlgo_State theState);
    Handle(TColStd_HSequenceOfTransient) GetShapesOnShape(const Handle(GEOM_Object)& theCheckShape,
                                                          const Handle(GEOM_Object)& theShape,
                                                          int theShapeType,
                                                          GEOMAlgo_State theState);
    // Same arguments as GetShapesOnShape, but the result is a single GEOM_Object instead of a
    // sequence.
    Handle(GEOM_Object) GetShapesOnShapeAsCompound(const Handle(GEOM_Object)& theCheckShape,
                                                   const Handle(GEOM_Object)& theShape,
                                                   int theShapeType, GEOMAlgo_State theState);
    // theMin and theMax are plain doubles passed with the edge.
    Handle(GEOM_Object) ExtendEdge(const Handle(GEOM_Object)& theEdge, double theMin,
                                   double theMax);
    // Four bounds, in U then V order, each as min then max.
    Handle(GEOM_Object) ExtendFace(const Handle(GEOM_Object)& theFace, double theUMin,
                                   double theUMax, double theVMin, double theVMax);
    Handle(GEOM_Object) MakeSurfaceFromFace(const Handle(GEOM_Object)& theFace);
    Handle(TColStd_HSequenceOfTransient) GetSubShapeEdgeSorted(
        const Handle(GEOM_Object)& theShape, const Handle(GEOM_Object)& theStartPoint);
    // theCondition is the GEOMUtils comparison enum and is applied together with theTolerance.
    Handle(TColStd_HSequenceOfTransient) GetSubShapesWithTolerance(
        const Handle(GEOM_Object)& theShape, int theShapeType,
        GEOMUtils::ComparisonCondition theCondition, double theTolerance);
    // Both results come back through the two handle references, theVisible and theHidden. thePoint
    // and theDirection are taken by value and includeHidden is a plain flag.
    void GetSortedHLREdges(Handle(GEOM_Object)& theShape, gp_Pnt thePoint, gp_Dir theDirection,
                           bool includeHidden, Handle(TColStd_HSequenceOfTransient)& theVisible,
                           Handle(TColStd_HSequenceOfTransient)& theHidden);

private:
    // Raw pointer. The class shows no smart pointer or ownership marker for it, so its lifetime
    // follows whatever the constructor and destructor do.
    GEOMImpl_Gen* myEngine;
    GEOM_Engine* myKernelEngine;
    // The kit's shape-operations interface; its type also supplies the ExplodeType enum used in
    // the explode signatures above.
    GEOMImpl_IShapesOperations* myOperations;
};

}  // namespace Vorn
