/*
 * Forwards each transform request (translate, mirror, offset, project, scale, position, rotate,
 * copy) to the transform operations interface fetched from the geometry engine at construction,
 * and returns the interface's result unchanged. Only the three translations given as numbers
 * change their input: each offset goes through RoundOffset first, so tiny floating noise in a
 * requested shift is dropped before the kernel sees it. DeepCopy needs no call of its own on the
 * interface. It is built on the copying three-number translation with all offsets zero.
 */
#include "geometry/Operations/Geometry_TransformOperations.h"

#include <cmath>

namespace Vorn {

namespace {
// Six decimal places, halves away from zero. A value too large to scale
// keeps its value (it has no decimals left to round) instead of becoming
// infinite; NaN and infinity pass unchanged, and the kit refuses them.
double RoundOffset(double value) {
    // The factor is 1e6. For example, 0.1234567 scales to 123456.7, std::round gives 123457, and
    // dividing back gives 0.123457; -2.5e-7 scales to -0.25 and rounds to -0, which dividing back
    // keeps as -0.
    const double factor = std::pow(10.0, 6.0);
    const double scaled = value * factor;
    // The product overflows only for magnitudes above about 1.8e302 (the largest double divided by
    // 1e6). Returning the input there avoids handing infinity to the kernel for a finite request.
    if (!std::isfinite(scaled)) {
        return value;
    }
    // The quotient is the double nearest the six-decimal value, not an exact decimal, so 0.123457
    // still carries binary representation error.
    return std::round(scaled) / factor;
}
}  // namespace

// myOperations is obtained from myEngine, so myEngine must be declared before myOperations in the
// class. Members are initialised in declaration order, not in the order of this list, and
// otherwise myEngine would still be unset when it is used.
GeometryTransformOperations::GeometryTransformOperations()
    : myEngine(GEOMImpl_Gen::GetGeometryEngine()),
      myKernelEngine(GEOM_Engine::GetEngine()),
      myOperations(myEngine->GetITransformOperations()) {}

GeometryTransformOperations::~GeometryTransformOperations() {}

Handle(GEOM_Object) GeometryTransformOperations::TranslateTwoPoints(Handle(GEOM_Object) theObject,
                                                                    Handle(GEOM_Object) thePoint1,
                                                                    Handle(GEOM_Object) thePoint2) {
    // The shift comes from two point objects rather than numbers, so no rounding is applied here.
    // The in-place and Copy forms map onto two distinct interface methods.
    return myOperations->TranslateTwoPoints(theObject, thePoint1, thePoint2);
}

Handle(GEOM_Object) GeometryTransformOperations::TranslateTwoPointsCopy(Handle(GEOM_Object) theObject,
                                                                        Handle(GEOM_Object) thePoint1,
                                                                        Handle(GEOM_Object) thePoint2) {
    return myOperations->TranslateTwoPointsCopy(theObject, thePoint1, thePoint2);
}

Handle(GEOM_Object) GeometryTransformOperations::TranslateDXDYDZ(Handle(GEOM_Object) theObject,
                                                                 double theX, double theY, double theZ) {
    // Each component is rounded on its own, so a request of (0.1234567, 0, -1e-9) reaches the
    // kernel as (0.123457, 0, -0). Every other method in this class passes its numbers through at
    // full precision.
    return myOperations->TranslateDXDYDZ(theObject, RoundOffset(theX), RoundOffset(theY),
                                         RoundOffset(theZ));
}

Handle(GEOM_Object) GeometryTransformOperations::TranslateDXDYDZCopy(Handle(GEOM_Object) theObject,
                                                                     double theX, double theY,
                                                                     double theZ) {
    // Same rounding as TranslateDXDYDZ, so the in-place and copying forms move a shape by exactly
    // the same offsets.
    return myOperations->TranslateDXDYDZCopy(theObject, RoundOffset(theX), RoundOffset(theY),
                                             RoundOffset(theZ));
}

Handle(GEOM_Object) GeometryTransformOperations::TranslateVector(Handle(GEOM_Object) theObject,
                                                                 Handle(GEOM_Object) theVector) {
    // The vector object supplies both direction and length, and none of its values is rounded.
    return myOperations->TranslateVector(theObject, theVector);
}

Handle(GEOM_Object) GeometryTransformOperations::TranslateVectorCopy(Handle(GEOM_Object) theObject,
                                                                     Handle(GEOM_Object) theVector) {
    return myOperations->TranslateVectorCopy(theObject, theVector);
}

Handle(GEOM_Object) GeometryTransformOperations::TranslateVectorDistance(Handle(GEOM_Object) theObject,
                                                                         Handle(GEOM_Object) theVector,
                                                                         double theDistance, bool theCopy) {
    // Unlike the DXDYDZ translations, theDistance is not rounded. Copy or in-place is picked by
    // theCopy rather than by a separate method.
    return myOperations->TranslateVectorDistance(theObject, theVector, theDistance, theCopy);
}

Handle(GEOM_Object) GeometryTransformOperations::Translate1D(Handle(GEOM_Object) theObject,
                                                             Handle(GEOM_Object) theVector,
                                                             double theStep, int theNbTimes) {
    // theStep and theNbTimes are passed as given; any check on zero or negative counts is left to
    // the interface.
    return myOperations->Translate1D(theObject, theVector, theStep, theNbTimes);
}

Handle(GEOM_Object) GeometryTransformOperations::Translate2D(Handle(GEOM_Object) theObject,
                                                             Handle(GEOM_Object) theVector,
                                                             double theStep1, int theNbTimes1,
                                                             Handle(GEOM_Object) theVector2,
                                                             double theStep2, int theNbTimes2) {
    // The two directions, steps and counts go through in the same order the interface takes them;
    // swapping the vector arguments would swap the grid's axes.
    return myOperations->Translate2D(theObject, theVector, theStep1, theNbTimes1, theVector2, theStep2,
                                     theNbTimes2);
}

Handle(GEOM_Object) GeometryTransformOperations::MirrorPlane(Handle(GEOM_Object) theObject,
                                                             Handle(GEOM_Object) thePlane) {
    // The mirror methods differ only in the kind of object the shape is reflected in (plane, axis
    // or point) and in whether the Copy interface method is called.
    return myOperations->MirrorPlane(theObject, thePlane);
}

Handle(GEOM_Object) GeometryTransformOperations::MirrorPlaneCopy(Handle(GEOM_Object) theObject,
                                                                 Handle(GEOM_Object) thePlane) {
    return myOperations->MirrorPlaneCopy(theObject, thePlane);
}

Handle(GEOM_Object) GeometryTransformOperations::MirrorAxis(Handle(GEOM_Object) theObject,
                                                            Handle(GEOM_Object) theAxis) {
    return myOperations->MirrorAxis(theObject, theAxis);
}

Handle(GEOM_Object) GeometryTransformOperations::MirrorAxisCopy(Handle(GEOM_Object) theObject,
                                                                Handle(GEOM_Object) theAxis) {
    return myOperations->MirrorAxisCopy(theObject, theAxis);
}

Handle(GEOM_Object) GeometryTransformOperations::MirrorPoint(Handle(GEOM_Object) theObject,
                                                             Handle(GEOM_Object) thePoint) {
    return myOperations->MirrorPoint(theObject, thePoint);
}

Handle(GEOM_Object) GeometryTransformOperations::MirrorPointCopy(Handle(GEOM_Object) theObject,
                                                                 Handle(GEOM_Object) thePoint) {
    return myOperations->MirrorPointCopy(theObject, thePoint);
}

Handle(GEOM_Object) GeometryTransformOperations::OffsetShape(Handle(GEOM_Object) theObject,
                                                             double theOffset, bool theJoinByPipes) {
    // theOffset is forwarded unrounded, and theJoinByPipes is passed through for the interface to
    // interpret.
    return myOperations->OffsetShape(theObject, theOffset, theJoinByPipes);
}

Handle(GEOM_Object) GeometryTransformOperations::OffsetShapeCopy(Handle(GEOM_Object) theObject,
                                                                 double theOffset, bool theJoinByPipes) {
    return myOperations->OffsetShapeCopy(theObject, theOffset, theJoinByPipes);
}

Handle(GEOM_Object) GeometryTransformOperations::ProjectShapeCopy(Handle(GEOM_Object) theSource,
                                                                  Handle(GEOM_Object) theTarget) {
    // Only a copying form exists for projection; theSource is projected onto theTarget by the
    // interface.
    return myOperations->ProjectShapeCopy(theSource, theTarget);
}

double GeometryTransformOperations::ProjectPointOnWire(Handle(GEOM_Object) thePoint,
                                                       Handle(GEOM_Object) theWire,
                                                       Handle(GEOM_Object)& thePointOnEdge,
                                                       int& theEdgeInWireIndex) {
    // thePointOnEdge and theEdgeInWireIndex are output parameters written by the interface. The
    // returned double is the interface's own result, passed back unchanged.
    return myOperations->ProjectPointOnWire(thePoint, theWire, thePointOnEdge, theEdgeInWireIndex);
}

Handle(GEOM_Object) GeometryTransformOperations::ScaleShape(Handle(GEOM_Object) theObject,
                                                            Handle(GEOM_Object) thePoint, double theFactor) {
    // The centre comes from a point object, and theFactor is forwarded as given, with no check for
    // zero or negative values.
    return myOperations->ScaleShape(theObject, thePoint, theFactor);
}

Handle(GEOM_Object) GeometryTransformOperations::ScaleShapeCopy(Handle(GEOM_Object) theObject,
                                                                Handle(GEOM_Object) thePoint,
                                                                double theFactor) {
    return myOperations->ScaleShapeCopy(theObject, thePoint, theFactor);
}

Handle(GEOM_Object) GeometryTransformOperations::ScaleShapeAlongAxes(Handle(GEOM_Object) theObject,
                                                                     Handle(GEOM_Object) thePoint,
                                                                     double theFactorX, double theFactorY,
                                                                     double theFactorZ, bool doCopy) {
    // One method serves both behaviours, with doCopy choosing between in-place and copy. The three
    // factors are independent, so unequal values give a non-uniform scale.
    return myOperations->ScaleShapeAlongAxes(theObject, thePoint, theFactorX, theFactorY, theFactorZ,
                                             doCopy);
}

Handle(GEOM_Object) GeometryTransformOperations::PositionShape(Handle(GEOM_Object) theObject,
                                                               Handle(GEOM_Object) theStartLCS,
                                                               Handle(GEOM_Object) theEndLCS) {
    // The shape is moved from one local coordinate system object to another; both handles go
    // straight to the interface.
    return myOperations->PositionShape(theObject, theStartLCS, theEndLCS);
}

Handle(GEOM_Object) GeometryTransformOperations::PositionShapeCopy(Handle(GEOM_Object) theObject,
                                                                   Handle(GEOM_Object) theStartLCS,
                                                                   Handle(GEOM_Object) theEndLCS) {
    return myOperations->PositionShapeCopy(theObject, theStartLCS, theEndLCS);
}

Handle(GEOM_Object) GeometryTransformOperations::PositionAlongPath(Handle(GEOM_Object) theObject,
                                                                   Handle(GEOM_Object) thePath,
                                                                   double theDistance, bool theCopy,
                                                                   bool theReverse) {
    // theDistance, theCopy and theReverse reach the interface as given, in that order. Swapping
    // the two booleans would still compile but change the meaning.
    return myOperations->PositionAlongPath(theObject, thePath, theDistance, theCopy, theReverse);
}

Handle(GEOM_Object) GeometryTransformOperations::Rotate(Handle(GEOM_Object) theObject,
                                                        Handle(GEOM_Object) theAxis, double theAngle) {
    // theAngle is forwarded without conversion, so its unit is whatever the interface expects.
    return myOperations->Rotate(theObject, theAxis, theAngle);
}

Handle(GEOM_Object) GeometryTransformOperations::RotateCopy(Handle(GEOM_Object) theObject,
                                                            Handle(GEOM_Object) theAxis, double theAngle) {
    return myOperations->RotateCopy(theObject, theAxis, theAngle);
}

Handle(GEOM_Object) GeometryTransformOperations::Rotate1D(Handle(GEOM_Object) theObject,
                                                          Handle(GEOM_Object) theAxis, int theNbTimes) {
    // This is the count-only Rotate1D overload: an int count with no angle.
    return myOperations->Rotate1D(theObject, theAxis, theNbTimes);
}

Handle(GEOM_Object) GeometryTransformOperations::Rotate1DSteps(Handle(GEOM_Object) theObject,
                                                               Handle(GEOM_Object) theAxis,
                                                               double theAngleStep, int theNbSteps) {
    // The interface has no Rotate1DSteps, so this calls the Rotate1D overload taking (double,
    // int). Changing the type of theAngleStep to int would silently select the count-only overload
    // used by Rotate1D above.
    return myOperations->Rotate1D(theObject, theAxis, theAngleStep, theNbSteps);
}

Handle(GEOM_Object) GeometryTransformOperations::Rotate2D(Handle(GEOM_Object) theObject,
                                                          Handle(GEOM_Object) theAxis, int theNbObjects,
                                                          double theRadialStep, int theNbSteps) {
    // This is the Rotate2D overload taking (int, double, int): object count, radial step, step
    // count.
    return myOperations->Rotate2D(theObject, theAxis, theNbObjects, theRadialStep, theNbSteps);
}

Handle(GEOM_Object) GeometryTransformOperations::Rotate2DSteps(Handle(GEOM_Object) theObject,
                                                               Handle(GEOM_Object) theAxis,
                                                               double theAngle, int theNbTimes1,
                                                               double theStep, int theNbTimes2) {
    // This is the other Rotate2D overload, taking (double, int, double, int). As with
    // Rotate1DSteps, the argument types alone choose the overload, so they must stay as they are.
    return myOperations->Rotate2D(theObject, theAxis, theAngle, theNbTimes1, theStep, theNbTimes2);
}

Handle(GEOM_Object) GeometryTransformOperations::RotateThreePoints(Handle(GEOM_Object) theObject,
                                                                   Handle(GEOM_Object) theCentPoint,
                                                                   Handle(GEOM_Object) thePoint1,
                                                                   Handle(GEOM_Object) thePoint2) {
    // The rotation is defined by a centre point and two points; the handles are passed through in
    // that order.
    return myOperations->RotateThreePoints(theObject, theCentPoint, thePoint1, thePoint2);
}

Handle(GEOM_Object) GeometryTransformOperations::RotateThreePointsCopy(Handle(GEOM_Object) theObject,
                                                                       Handle(GEOM_Object) theCentPoint,
                                                                       Handle(GEOM_Object) thePoint1,
                                                                       Handle(GEOM_Object) thePoint2) {
    return myOperations->RotateThreePointsCopy(theObject, theCentPoint, thePoint1, thePoint2);
}

Handle(GEOM_Object) GeometryTransformOperations::TransformLikeOtherCopy(Handle(GEOM_Object) theObject,
                                                                        Handle(GEOM_Object) theSample) {
    // theSample supplies the transformation applied to a copy of theObject. Both handles go to the
    // interface unchanged.
    return myOperations->TransformLikeOtherCopy(theObject, theSample);
}

Handle(GEOM_Object) GeometryTransformOperations::MakeProjectionOnCylinder(
    const Handle(GEOM_Object)& theObject, double theRadius, double theStartAngle,
    double theAngleLength, double theAngleRotation) {
    // The four numbers are forwarded in the interface's order (radius, start angle, angle length,
    // rotation) with no rounding.
    return myOperations->MakeProjectionOnCylinder(theObject, theRadius, theStartAngle, theAngleLength,
                                                  theAngleRotation);
}

Handle(GEOM_Object) GeometryTransformOperations::DeepCopy(Handle(GEOM_Object)& theShape) {
    // Copying a handle shares the object it refers to; it does not duplicate the geometry.
    // theShape itself is left untouched.
    Handle(GEOM_Object) copy = theShape;
    // The copy comes from the copying translation with zero offsets, so position is unchanged. The
    // zeros bypass RoundOffset, which would return them unchanged anyway.
    return myOperations->TranslateDXDYDZCopy(copy, 0.0, 0.0, 0.0);
}

}  // namespace Vorn
