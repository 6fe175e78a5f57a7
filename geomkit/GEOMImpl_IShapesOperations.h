#pragma once
// Shape operations of the kit: building edges, wires, faces, shells, solids
// and compounds, gluing, exploding and querying sub-shapes.
//
// Decided semantics:
// - A sub-shape ID is the 1-based index of the sub-shape in
//   TopExp::MapShapes(main shape) (all types in one map, as OCC orders it).
// - Shape types are TopAbs_ShapeEnum values given as int. TopAbs_SHAPE (8)
//   means the direct children when exploding, every sub-shape when counting;
//   the "shapes on ..." queries refuse it.
// - "Sorted" explosion orders sub-shapes by the coordinates of their centre of
//   mass (x, then y, then z, each compared with a tolerance of 1e-7), then by
//   length, area or volume.
// - The "shapes on ..." queries classify sample points of each sub-shape
//   (vertices, points inside edges and faces) with a tolerance of 1e-6: ON
//   when all lie on the surface, IN (OUT) when none lies outside (inside) and
//   some inside (outside), INOUT when some lie on each side; ONIN and ONOUT
//   accept either state. For a plane the side its normal points to is OUT.
// - Angles are in radians, lengths in model units.
// - Every operation returns a null handle, false, 0 or a null / empty
//   sequence on failure with the reason in the error code; nothing throws.
#include <functional>
#include <list>
#include <vector>

#include <TColStd_HArray1OfInteger.hxx>
#include <TColStd_HSequenceOfInteger.hxx>
#include <TColStd_HSequenceOfTransient.hxx>
#include <TCollection_AsciiString.hxx>
#include <TopAbs_ShapeEnum.hxx>
#include <gp_Dir.hxx>
#include <gp_Pnt.hxx>

#include "geomkit/GEOMAlgo_State.hxx"
#include "geomkit/GEOMUtils.h"
#include "geomkit/GEOM_IOperations.h"

class VORN_API GEOMImpl_IShapesOperations : public GEOM_IOperations {
public:
    // How MakeExplode and SubShapeAllIDs treat the main shape: the two
    // INCLUDE_MAIN kinds give every distinct sub-shape of the type in map
    // order, the shape itself included when it has the type;
    // EXPLODE_NEW_EXCLUDE_MAIN never returns the shape itself.
    enum ExplodeType {
        EXPLODE_OLD_INCLUDE_MAIN = 0,
        EXPLODE_NEW_INCLUDE_MAIN = 1,
        EXPLODE_NEW_EXCLUDE_MAIN = 2
    };

    explicit GEOMImpl_IShapesOperations(GEOM_Engine* engine) : GEOM_IOperations(engine) {}

    // --- construction ------------------------------------------------------
    Handle(GEOM_Object) MakeEdge(Handle(GEOM_Object) thePoint1, Handle(GEOM_Object) thePoint2);
    Handle(GEOM_Object) MakeEdgeOnCurveByLength(Handle(GEOM_Object) theCurve, double theLength,
                                                Handle(GEOM_Object) theStartPoint);
    // One edge along the whole wire: ends closer than theLinearTolerance are
    // joined first; joins whose tangents differ by at most
    // theAngularTolerance (radians, when positive) become smooth, the others
    // stay corners of the merged edge.
    Handle(GEOM_Object) MakeEdgeWire(Handle(GEOM_Object) theWire, double theLinearTolerance,
                                     double theAngularTolerance);
    Handle(GEOM_Object) MakeWire(std::list<Handle(GEOM_Object)> theEdgesAndWires,
                                 double theTolerance);
    Handle(GEOM_Object) MakeFace(Handle(GEOM_Object) theWire, bool isPlanarWanted);
    Handle(GEOM_Object) MakeFaceWires(std::list<Handle(GEOM_Object)> theWires, bool isPlanarWanted);
    Handle(GEOM_Object) MakeFaceFromSurface(Handle(GEOM_Object) theFace,
                                            Handle(GEOM_Object) theWire);
    Handle(GEOM_Object) MakeFaceWithConstraints(std::list<Handle(GEOM_Object)> theConstraints);
    Handle(GEOM_Object) MakeShell(std::list<Handle(GEOM_Object)> theShapes);
    Handle(GEOM_Object) MakeSolidShells(std::list<Handle(GEOM_Object)> theShells);
    Handle(GEOM_Object) MakeCompound(std::list<Handle(GEOM_Object)> theShapes);
    Handle(GEOM_Object) MakeSolidFromConnectedFaces(std::list<Handle(GEOM_Object)> theFacesOrShells,
                                                    bool isIntersect);

    // --- gluing ------------------------------------------------------------
    // Gluing makes coincident sub-shapes of the shapes (within the tolerance)
    // common to them; the result is the compound of the glued shapes (their
    // solids only unless doKeepNonSolids).
    // The ByList forms glue only the listed faces (edges): sub-shapes of the
    // shapes, or shapes lying where such sub-shapes lie (as GetGlueShapes
    // returns them); an empty list glues all. MakeGlueFacesByList keeps the
    // edges of the glued faces common, and the other coincident edges too
    // only when doGlueAllEdges. MakeGlueEdges and MakeGlueEdgesByList glue no
    // face: coincident faces stay two faces on common edges. Coincident
    // vertices always end common: the kernel's gluing joins them all, and a
    // vertex of its own on each side would change no geometry.
    Handle(GEOM_Object) MakeGlueFaces(std::list<Handle(GEOM_Object)>& theShapes,
                                      double theTolerance, bool doKeepNonSolids);
    Handle(GEOM_Object) MakeGlueFacesByList(std::list<Handle(GEOM_Object)>& theShapes,
                                            double theTolerance,
                                            std::list<Handle(GEOM_Object)>& theFaces,
                                            bool doKeepNonSolids, bool doGlueAllEdges);
    Handle(GEOM_Object) MakeGlueEdges(std::list<Handle(GEOM_Object)>& theShapes,
                                      double theTolerance);
    Handle(TColStd_HSequenceOfTransient) GetGlueShapes(std::list<Handle(GEOM_Object)>& theShapes,
                                                       double theTolerance,
                                                       TopAbs_ShapeEnum theType);
    Handle(GEOM_Object) MakeGlueEdgesByList(std::list<Handle(GEOM_Object)>& theShapes,
                                            double theTolerance,
                                            std::list<Handle(GEOM_Object)>& theEdges);

    // --- sub-shapes --------------------------------------------------------
    // The groups and fields made on the shape and still alive, in the order
    // made: only the groups when theGroupsOnly, groups and fields otherwise.
    // Sub-shape objects (GetSubShape, MakeExplode) are plain objects not tied
    // to their main shape, so they are never listed.
    Handle(TColStd_HSequenceOfTransient) GetExistingSubObjects(Handle(GEOM_Object) theShape,
                                                               bool theGroupsOnly);
    // The same for one type of sub-shape (a TopAbs_ShapeEnum value): the
    // groups of that type and the fields on sub-shapes of that dimension
    // (solids 3, faces 2, edges 1, vertices 0); TopAbs_SHAPE gives them all.
    Handle(TColStd_HSequenceOfTransient) GetExistingSubObjects(Handle(GEOM_Object) theShape,
                                                               int theTypes);

    Handle(TColStd_HSequenceOfTransient) MakeExplode(Handle(GEOM_Object) theShape, int theShapeType,
                                                     bool isSorted, ExplodeType theExplodeType);
    Handle(TColStd_HSequenceOfInteger) SubShapeAllIDs(Handle(GEOM_Object) theShape,
                                                      int theShapeType, bool isSorted,
                                                      ExplodeType theExplodeType);
    // Convenience forms: every sub-shape of the type (new explode, main excluded).
    Handle(TColStd_HSequenceOfTransient) SubShapeAll(Handle(GEOM_Object) theShape,
                                                     int theShapeType);
    Handle(TColStd_HSequenceOfTransient) SubShapeAllSorted(Handle(GEOM_Object) theShape,
                                                           int theShapeType);

    Handle(GEOM_Object) GetSubShape(Handle(GEOM_Object) theMainShape, int theID);
    Handle(TColStd_HSequenceOfTransient) MakeSubShapes(Handle(GEOM_Object) theMainShape,
                                                       Handle(TColStd_HArray1OfInteger) theIndices);
    int GetSubShapeIndex(Handle(GEOM_Object) theMainShape, Handle(GEOM_Object) theSubShape);
    Handle(TColStd_HSequenceOfInteger) GetSubShapesIndices(
        Handle(GEOM_Object) theMainShape, std::list<Handle(GEOM_Object)> theSubShapes);
    // 1-based index of the sub-shape among the sub-shapes of its own type.
    int GetTopologyIndex(Handle(GEOM_Object) theMainShape, Handle(GEOM_Object) theSubShape);
    TCollection_AsciiString GetShapeTypeString(Handle(GEOM_Object) theShape);
    // The shape's TopAbs type, or -1 on failure.
    int GetShapeType(Handle(GEOM_Object) theShape);
    bool IsSubShapeBelongsTo(Handle(GEOM_Object) theSubObject, int theSubObjectIndex,
                             Handle(GEOM_Object) theObject, int theObjectIndex);
    // Number of distinct sub-shapes of the type, the shape itself included
    // when it has the type (TopAbs_SHAPE: of all types, the shape included).
    int NumberOfSubShapes(Handle(GEOM_Object) theShape, int theShapeType);
    int NumberOfFaces(Handle(GEOM_Object) theShape);
    int NumberOfEdges(Handle(GEOM_Object) theShape);

    // A new object holding the shape with reversed orientation.
    Handle(GEOM_Object) ReverseShape(Handle(GEOM_Object) theShapes);
    // IDs of the faces that belong to only one solid (or to no solid).
    Handle(TColStd_HSequenceOfInteger) GetFreeFacesIDs(Handle(GEOM_Object) theShape);
    Handle(TColStd_HSequenceOfTransient) GetSharedShapes(Handle(GEOM_Object) theShape1,
                                                         Handle(GEOM_Object) theShape2,
                                                         int theShapeType);
    Handle(TColStd_HSequenceOfTransient) GetSharedShapes(std::list<Handle(GEOM_Object)>& theShapes,
                                                         int theShapeType, bool theMultiShare);

    // --- sub-shapes on surfaces --------------------------------------------
    Handle(TColStd_HSequenceOfTransient) GetShapesOnPlane(const Handle(GEOM_Object)& theShape,
                                                          int theShapeType,
                                                          const Handle(GEOM_Object)& theAx1,
                                                          GEOMAlgo_State theState);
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

    // --- in place / same ---------------------------------------------------
    // In place: the sub-shapes of theShapeWhere of theShapeWhat's type (for a
    // compound, the type of its first child) whose sample points all lie on
    // theShapeWhat; one shape, or a compound when several are found.
    // GetInPlaceOld is the same search. The kit keeps no construction
    // history, so GetInPlaceByHistory always fails.
    Handle(GEOM_Object) GetInPlace(Handle(GEOM_Object) theShapeWhere,
                                   Handle(GEOM_Object) theShapeWhat);
    Handle(GEOM_Object) GetInPlaceOld(Handle(GEOM_Object) theShapeWhere,
                                      Handle(GEOM_Object) theShapeWhat);
    Handle(GEOM_Object) GetInPlaceByHistory(Handle(GEOM_Object) theShapeWhere,
                                            Handle(GEOM_Object) theShapeWhat);
    // One entry per child of theShapeWhat when it is a compound (otherwise one
    // entry for it) with the IDs in theShapeWhere of the shapes in its place.
    void GetInPlaceMap(Handle(GEOM_Object) theShapeWhere, Handle(GEOM_Object) theShapeWhat,
                       std::vector<std::vector<int>>& theResVec);
    // Sub-shapes of theShapeWhere of theShapeWhat's type that coincide with it
    // (same centre and measure, every sample point on it).
    Handle(GEOM_Object) GetSame(const Handle(GEOM_Object)& theShapeWhere,
                                const Handle(GEOM_Object)& theShapeWhat);
    Handle(TColStd_HSequenceOfInteger) GetSameIDs(const Handle(GEOM_Object)& theShapeWhere,
                                                  const Handle(GEOM_Object)& theShapeWhat);

    // --- sub-shapes on a box / on a shape ----------------------------------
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
    Handle(GEOM_Object) GetShapesOnShapeAsCompound(const Handle(GEOM_Object)& theCheckShape,
                                                   const Handle(GEOM_Object)& theShape,
                                                   int theShapeType, GEOMAlgo_State theState);

    // --- extension, surfaces, edges ----------------------------------------
    // Parameters are relative: 0 and 1 are the ends of the edge (of the face's
    // parametric range); values outside extend the curve (surface).
    Handle(GEOM_Object) ExtendEdge(const Handle(GEOM_Object)& theEdge, double theMin,
                                   double theMax);
    Handle(GEOM_Object) ExtendFace(const Handle(GEOM_Object)& theFace, double theUMin,
                                   double theUMax, double theVMin, double theVMax);
    Handle(GEOM_Object) MakeSurfaceFromFace(const Handle(GEOM_Object)& theFace);
    Handle(TColStd_HSequenceOfTransient) GetSubShapeEdgeSorted(
        const Handle(GEOM_Object)& theShape, const Handle(GEOM_Object)& theStartPoint);
    Handle(TColStd_HSequenceOfTransient) GetSubShapesWithTolerance(
        const Handle(GEOM_Object)& theShape, int theShapeType,
        GEOMUtils::ComparisonCondition theCondition, double theTolerance);
    // The edges of the shape seen from a camera at thePoint looking along
    // theDir: visible edges into theVisible, hidden ones into theHidden when
    // includeHidden is true (theHidden stays empty otherwise).
    void GetSortedHLREdges(const Handle(GEOM_Object)& theShape, gp_Pnt thePoint, gp_Dir theDir,
                           Handle(TColStd_HSequenceOfTransient)& theVisible,
                           Handle(TColStd_HSequenceOfTransient)& theHidden, bool includeHidden);

private:
    // The ByList gluing of faces or edges (theType) under the operation's name.
    Handle(GEOM_Object) GlueListed(std::list<Handle(GEOM_Object)>& theShapes, double theTolerance,
                                   std::list<Handle(GEOM_Object)>& theListed, TopAbs_ShapeEnum theType,
                                   bool doKeepNonSolids, bool doGlueAllEdges, const char* theOperation);
    // Shared frame of the "shapes on ..." queries: theBuild fills in the
    // point classifier (-1 inside, 0 on, 1 outside, 2 rejects the sub-shape)
    // or sets the error code and leaves it empty.
    Handle(TColStd_HSequenceOfInteger) OnIDs(
        const Handle(GEOM_Object)& theShape, int theShapeType, GEOMAlgo_State theState,
        const char* theName,
        const std::function<void(std::function<int(const gp_Pnt&)>&)>& theBuild);
    Handle(TColStd_HSequenceOfTransient) GetSubShapesByIDs(
        const Handle(GEOM_Object)& theShape, const Handle(TColStd_HSequenceOfInteger)& theIDs);
};
