#pragma once
// Healing operations of the kit: shape processing, removing and filling
// holes, sewing, dividing and fusing edges, free boundaries, orientation and
// tolerances. Sub-shape indices are IDs in the sense of the shape
// operations (1-based index in TopExp::MapShapes of the object's shape).
// Every operation returns a new object (the input stays unchanged), except
// ChangeOrientation, which changes the given object and returns it.
#include <list>
#include <string>

#include <TColStd_HArray1OfExtendedString.hxx>
#include <TColStd_HArray1OfInteger.hxx>
#include <TColStd_HSequenceOfTransient.hxx>
#include <TopAbs_ShapeEnum.hxx>

#include "geomkit/GEOM_IOperations.h"

class VORN_API GEOMImpl_IHealingOperations : public GEOM_IOperations {
public:
    explicit GEOMImpl_IHealingOperations(GEOM_Engine* engine) : GEOM_IOperations(engine) {}

    // Runs the named operators in order ("FixShape", "FixFaceSize",
    // "DropSmallEdges", "SameParameter", "SplitAngle", "SplitClosedFaces",
    // "BSplineRestriction", "ToBezier", "DirectFaces", ...) with the given
    // "Operator.Parameter" values.
    Handle(GEOM_Object) ShapeProcess(Handle(GEOM_Object) theObject,
                                     const Handle(TColStd_HArray1OfExtendedString)& theOperations,
                                     const Handle(TColStd_HArray1OfExtendedString)& theParams,
                                     const Handle(TColStd_HArray1OfExtendedString)& theValues);
    // The default operators with their parameters and values.
    void GetShapeProcessParameters(std::list<std::string>& theOperations,
                                   std::list<std::string>& theParams,
                                   std::list<std::string>& theValues);
    // The parameters (as "Operator.Parameter") and default values of one
    // operator; false for an unknown operator.
    bool GetOperatorParameters(const std::string& theOperation, std::list<std::string>& theParams,
                               std::list<std::string>& theValues);

    Handle(GEOM_Object) SuppressFaces(Handle(GEOM_Object) theObject,
                                      const Handle(TColStd_HArray1OfInteger)& theFaces);
    // Closes the listed open wires of the shape (every open wire of it for a
    // null or empty list): by a straight edge from each wire's last free end
    // to its first, or, when isCommonVertex, by moving the last end onto the
    // first, which is done only when the gap is within theTolerance (the
    // form without one, or a negative one, takes the tolerance of the two
    // end vertices: it joins ends that already coincide for the kernel). A wire already
    // closed, a gap too wide for a common vertex or ends too close for an
    // edge fail the operation.
    Handle(GEOM_Object) CloseContour(Handle(GEOM_Object) theObject,
                                     const Handle(TColStd_HArray1OfInteger)& theWires,
                                     bool isCommonVertex);
    Handle(GEOM_Object) CloseContour(Handle(GEOM_Object) theObject,
                                     const Handle(TColStd_HArray1OfInteger)& theWires,
                                     bool isCommonVertex, double theTolerance);
    // Removes the given inner wires of faces (all inner wires for a null or
    // empty array).
    Handle(GEOM_Object) RemoveIntWires(Handle(GEOM_Object) theObject,
                                       const Handle(TColStd_HArray1OfInteger)& theWires);
    // Fills the given free-boundary wires (every free boundary for a null or
    // empty array) with faces.
    Handle(GEOM_Object) FillHoles(Handle(GEOM_Object) theObject,
                                  const Handle(TColStd_HArray1OfInteger)& theWires);
    Handle(GEOM_Object) Sew(std::list<Handle(GEOM_Object)>& theObjects, double theTolerance,
                            bool isAllowNonManifold);
    Handle(GEOM_Object) RemoveInternalFaces(std::list<Handle(GEOM_Object)>& theSolids);
    // Splits edge theIndex (ID of an edge of the object; for an edge object
    // use index -1) at theValue: a curve parameter relative to the edge's
    // range (0..1) when isByParameter, otherwise a relative length.
    Handle(GEOM_Object) DivideEdge(Handle(GEOM_Object) theObject, int theIndex, double theValue,
                                   bool isByParameter);
    Handle(GEOM_Object) DivideEdgeByPoint(Handle(GEOM_Object) theObject, int theIndex,
                                          std::list<Handle(GEOM_Object)>& thePoints);
    // Merges collinear adjacent edges of the wire, except at the given
    // vertices.
    Handle(GEOM_Object) FuseCollinearEdgesWithinWire(Handle(GEOM_Object) theWire,
                                                     std::list<Handle(GEOM_Object)> theVertices);
    // Free boundaries of the objects' shapes (tolerance 1e-6): closed wires
    // into theClosed, open ones into theOpen (new sequences when null).
    bool GetFreeBoundary(Handle(TColStd_HSequenceOfTransient)& theObjects,
                         Handle(TColStd_HSequenceOfTransient)& theClosed,
                         Handle(TColStd_HSequenceOfTransient)& theOpen);
    Handle(GEOM_Object) ChangeOrientation(Handle(GEOM_Object) theObject);
    Handle(GEOM_Object) ChangeOrientationCopy(Handle(GEOM_Object) theObject);
    Handle(GEOM_Object) LimitTolerance(Handle(GEOM_Object) theObject, double theTolerance,
                                       TopAbs_ShapeEnum theType = TopAbs_SHAPE);
};
