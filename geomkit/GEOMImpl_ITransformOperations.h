#pragma once
// Moving, mirroring, scaling, offsetting and positioning shapes.
//
// Conventions of this family:
// - a plain operation (no "Copy" in its name and no copy flag set) changes
//   the given object: its value becomes the transformed shape and the same
//   object is returned; the Copy variants (and a true copy flag) return a
//   new object and leave the given one unchanged;
// - the multi-translations and multi-rotations return a new object (a
//   compound of all the copies, the original position included); a count
//   of copies whose result could not be held in memory (more than
//   GEOMImpl_PrimTools::kMaxCopiedSubShapes sub-shapes in all) is refused;
// - angles are in radians; NaN or infinite numbers are refused, and so are
//   repetitions whose farthest copy would lie at an infinite distance;
// - points, vectors, axes and planes are taken from the argument objects:
//   a vertex is a point; a vector or an axis is a linear edge from its first
//   to its last vertex; a plane is a planar face (its normal at its middle);
//   a local coordinate system is a planar face (origin = its centre of mass,
//   Z = its normal), or a vertex (the global axes at the vertex); a null
//   coordinate-system object is the global system.
#include <functional>
#include <vector>
#include <string>

#include <gp_GTrsf.hxx>
#include <gp_Trsf.hxx>
#include <gp_Vec.hxx>

#include "geomkit/GEOM_IOperations.h"

class VORN_API GEOMImpl_ITransformOperations : public GEOM_IOperations {
public:
    explicit GEOMImpl_ITransformOperations(GEOM_Engine* engine) : GEOM_IOperations(engine) {}

    Handle(GEOM_Object) TranslateTwoPoints(Handle(GEOM_Object) theObject,
                                           Handle(GEOM_Object) thePoint1, Handle(GEOM_Object) thePoint2);
    Handle(GEOM_Object) TranslateTwoPointsCopy(Handle(GEOM_Object) theObject,
                                               Handle(GEOM_Object) thePoint1, Handle(GEOM_Object) thePoint2);
    Handle(GEOM_Object) TranslateDXDYDZ(Handle(GEOM_Object) theObject, double theX, double theY, double theZ);
    Handle(GEOM_Object) TranslateDXDYDZCopy(Handle(GEOM_Object) theObject, double theX, double theY, double theZ);
    Handle(GEOM_Object) TranslateVector(Handle(GEOM_Object) theObject, Handle(GEOM_Object) theVector);
    Handle(GEOM_Object) TranslateVectorCopy(Handle(GEOM_Object) theObject, Handle(GEOM_Object) theVector);
    // Along the vector's direction by the distance (the vector's length is
    // not used).
    Handle(GEOM_Object) TranslateVectorDistance(Handle(GEOM_Object) theObject, Handle(GEOM_Object) theVector,
                                                double theDistance, bool theCopy);
    // theNbTimes copies along the vector, theStep apart (a null vector means
    // the global X axis).
    Handle(GEOM_Object) Translate1D(Handle(GEOM_Object) theObject, Handle(GEOM_Object) theVector,
                                    double theStep, int theNbTimes);
    Handle(GEOM_Object) Translate2D(Handle(GEOM_Object) theObject, Handle(GEOM_Object) theVector,
                                    double theStep1, int theNbTimes1, Handle(GEOM_Object) theVector2,
                                    double theStep2, int theNbTimes2);

    Handle(GEOM_Object) MirrorPlane(Handle(GEOM_Object) theObject, Handle(GEOM_Object) thePlane);
    Handle(GEOM_Object) MirrorPlaneCopy(Handle(GEOM_Object) theObject, Handle(GEOM_Object) thePlane);
    Handle(GEOM_Object) MirrorAxis(Handle(GEOM_Object) theObject, Handle(GEOM_Object) theAxis);
    Handle(GEOM_Object) MirrorAxisCopy(Handle(GEOM_Object) theObject, Handle(GEOM_Object) theAxis);
    Handle(GEOM_Object) MirrorPoint(Handle(GEOM_Object) theObject, Handle(GEOM_Object) thePoint);
    Handle(GEOM_Object) MirrorPointCopy(Handle(GEOM_Object) theObject, Handle(GEOM_Object) thePoint);

    // Offset of the faces of a shape by the distance (outwards when
    // positive); theJoinByPipes selects arcs (true) or intersections at the
    // sharp edges.
    Handle(GEOM_Object) OffsetShape(Handle(GEOM_Object) theObject, double theOffset, bool theJoinByPipes);
    Handle(GEOM_Object) OffsetShapeCopy(Handle(GEOM_Object) theObject, double theOffset, bool theJoinByPipes);

    // Projection of a point, edge or wire onto a face (or of a point onto an
    // edge or wire).
    Handle(GEOM_Object) ProjectShapeCopy(Handle(GEOM_Object) theSource, Handle(GEOM_Object) theTarget);
    // Projects the point onto the wire: returns the normalised parameter on
    // the nearest edge (-1 on failure), writes the projected point and the
    // 0-based index of that edge in the wire.
    double ProjectPointOnWire(Handle(GEOM_Object) thePoint, Handle(GEOM_Object) theWire,
                              Handle(GEOM_Object)& thePointOnEdge, int& theEdgeInWireIndex);

    // Scaling about a point (null point: the origin).
    Handle(GEOM_Object) ScaleShape(Handle(GEOM_Object) theObject, Handle(GEOM_Object) thePoint, double theFactor);
    Handle(GEOM_Object) ScaleShapeCopy(Handle(GEOM_Object) theObject, Handle(GEOM_Object) thePoint, double theFactor);
    Handle(GEOM_Object) ScaleShapeAlongAxes(Handle(GEOM_Object) theObject, Handle(GEOM_Object) thePoint,
                                            double theFactorX, double theFactorY, double theFactorZ,
                                            bool doCopy);

    // Moves the shape from the start coordinate system to the end one.
    Handle(GEOM_Object) PositionShape(Handle(GEOM_Object) theObject,
                                      Handle(GEOM_Object) theStartLCS, Handle(GEOM_Object) theEndLCS);
    Handle(GEOM_Object) PositionShapeCopy(Handle(GEOM_Object) theObject,
                                          Handle(GEOM_Object) theStartLCS, Handle(GEOM_Object) theEndLCS);
    // Translates the shape by the vector from the start of the path (its
    // end when theReverse) to the point at the normalised distance (0..1)
    // along the path, measured from that same end.
    Handle(GEOM_Object) PositionAlongPath(Handle(GEOM_Object) theObject, Handle(GEOM_Object) thePath,
                                          double theDistance, bool theCopy, bool theReverse);

    Handle(GEOM_Object) Rotate(Handle(GEOM_Object) theObject, Handle(GEOM_Object) theAxis, double theAngle);
    Handle(GEOM_Object) RotateCopy(Handle(GEOM_Object) theObject, Handle(GEOM_Object) theAxis, double theAngle);
    // theNbTimes copies evenly spread over a full turn.
    Handle(GEOM_Object) Rotate1D(Handle(GEOM_Object) theObject, Handle(GEOM_Object) theAxis, int theNbTimes);
    // theNbSteps copies, theAngleStep apart.
    Handle(GEOM_Object) Rotate1D(Handle(GEOM_Object) theObject, Handle(GEOM_Object) theAxis,
                                 double theAngleStep, int theNbSteps);
    // theNbObjects copies evenly over a full turn, each repeated theNbSteps
    // times moved away from the axis by theRadialStep.
    Handle(GEOM_Object) Rotate2D(Handle(GEOM_Object) theObject, Handle(GEOM_Object) theAxis,
                                 int theNbObjects, double theRadialStep, int theNbSteps);
    Handle(GEOM_Object) Rotate2D(Handle(GEOM_Object) theObject, Handle(GEOM_Object) theAxis,
                                 double theAngle, int theNbTimes1, double theStep, int theNbTimes2);
    // Rotation about the axis through the centre normal to the plane of the
    // three points, taking the first point onto the line of the second.
    Handle(GEOM_Object) RotateThreePoints(Handle(GEOM_Object) theObject, Handle(GEOM_Object) theCentPoint,
                                          Handle(GEOM_Object) thePoint1, Handle(GEOM_Object) thePoint2);
    Handle(GEOM_Object) RotateThreePointsCopy(Handle(GEOM_Object) theObject, Handle(GEOM_Object) theCentPoint,
                                              Handle(GEOM_Object) thePoint1, Handle(GEOM_Object) thePoint2);

    // A copy of the object moved as the sample was: by every transformation
    // this family applied to the sample (in place or when copying it), then
    // by the location of the sample's shape.
    Handle(GEOM_Object) TransformLikeOtherCopy(Handle(GEOM_Object) theObject, Handle(GEOM_Object) theSample);

    // A planar edge, wire or face wrapped onto the cylinder of the global Z
    // axis with the radius: a new object on the cylinder. In the shape's
    // plane (Y: the global Z projected on it, or the global Y for a plane
    // normal to Z; X: perpendicular to Y, along +X, or +Y when X is normal
    // to the plane) the shape is first turned
    // by theAngleRotation about the centre of its box; then its left side
    // goes to the angle theStartAngle and its width to theAngleLength
    // radians (lengths kept when theAngleLength is not positive), a plane
    // height y to the height y on the cylinder. A shape that would wrap
    // more than once around is refused.
    Handle(GEOM_Object) MakeProjectionOnCylinder(const Handle(GEOM_Object)& theObject, double theRadius,
                                                 double theStartAngle, double theAngleLength,
                                                 double theAngleRotation);

private:
    // The transformed shape as the result: the given object changed in place
    // (its last function's value), or a new object when theCopy. The result
    // records theApplied after the object's own transformation. A move that
    // loses theInput (MoveKeepsShape) is refused for theOperation instead.
    Handle(GEOM_Object) Store(const Handle(GEOM_Object)& theObject, const TopoDS_Shape& theInput,
                              const TopoDS_Shape& theShape, bool theCopy, const gp_GTrsf& theApplied,
                              const char* theOperation);
    // Whether `shape` moved by `trsf` is still the shape: a double holds each
    // of its vertices where the move puts it, within the vertex's tolerance
    // (GEOMImpl_PrimTools::MoveLosesShape). Otherwise the result is refused
    // for `operation` (the error code and one ERROR say why) and the answer
    // is false.
    bool MoveKeepsShape(const TopoDS_Shape& shape, const gp_GTrsf& trsf, const char* operation);
    // The same for the moves of repeated copies, each checked as a single
    // move is (a finite step times the count can still overflow): every move
    // must keep the shape finite (else the error code says so) and keep it.
    // The callers pass every move whose copy could be lost first: each
    // rotation, the far corners of a grid of translations.
    bool CopiesFit(const TopoDS_Shape& shape, const std::vector<gp_Trsf>& moves, const char* operation);
    // An offset of the faces of `shape` by `offset`, checked as a modelling
    // result (AcceptResult, and the volume moves the way the offset says):
    // "" with the offset (or a null shape when the kernel built none) in
    // `result`, or the reason it is refused.
    std::string CheckedOffset(const TopoDS_Shape& shape, double offset, bool joinByPipes,
                              const char* operation, TopoDS_Shape& result);

    // Shared frame of the plain and copy variants: reads the object's shape,
    // lets theBuild compute the transformed shape and the transformation it
    // applied (or return why it cannot)
    // and stores the result as Store does; exceptions become the error code.
    // `operation` (the calling member's name) names a fault in the kernel.
    Handle(GEOM_Object)
        Apply(const Handle(GEOM_Object) & theObject, bool theCopy,
              const std::function<std::string(const TopoDS_Shape&, TopoDS_Shape&, gp_GTrsf&)>& theBuild,
              const char* operation = __builtin_FUNCTION());
};
