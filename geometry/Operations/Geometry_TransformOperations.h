#pragma once
// Facade over the kit's GEOMImpl_ITransformOperations: translations, mirrors, offsets,
// projections, scaling, positioning, rotations and copies. Methods call the kit operation of the
// same name with their own arguments and return the kit's result unchanged; nothing is checked,
// logged or caught here. The few that do more say so beside their declaration.
#include <Standard_Handle.hxx>

#include "geomkit/GEOMImpl_Gen.h"
#include "geomkit/GEOMImpl_ITransformOperations.h"
#include "geomkit/GEOM_Object.h"

namespace Vorn {

class GeometryTransformOperations {
public:
    GeometryTransformOperations();
    ~GeometryTransformOperations();

    Handle(GEOM_Object) TranslateTwoPoints(Handle(GEOM_Object) theObject, Handle(GEOM_Object) thePoint1,
                                           Handle(GEOM_Object) thePoint2);
    Handle(GEOM_Object) TranslateTwoPointsCopy(Handle(GEOM_Object) theObject, Handle(GEOM_Object) thePoint1,
                                               Handle(GEOM_Object) thePoint2);
    // The offsets are rounded to six decimal places (halves away from zero) before they reach the
    // kit.
    Handle(GEOM_Object) TranslateDXDYDZ(Handle(GEOM_Object) theObject, double theX, double theY, double theZ);
    Handle(GEOM_Object) TranslateDXDYDZCopy(Handle(GEOM_Object) theObject, double theX, double theY,
                                            double theZ);
    Handle(GEOM_Object) TranslateVector(Handle(GEOM_Object) theObject, Handle(GEOM_Object) theVector);
    Handle(GEOM_Object) TranslateVectorCopy(Handle(GEOM_Object) theObject, Handle(GEOM_Object) theVector);
    Handle(GEOM_Object) TranslateVectorDistance(Handle(GEOM_Object) theObject, Handle(GEOM_Object) theVector,
                                                double theDistance, bool theCopy);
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
    Handle(GEOM_Object) OffsetShape(Handle(GEOM_Object) theObject, double theOffset, bool theJoinByPipes);
    Handle(GEOM_Object) OffsetShapeCopy(Handle(GEOM_Object) theObject, double theOffset, bool theJoinByPipes);
    Handle(GEOM_Object) ProjectShapeCopy(Handle(GEOM_Object) theSource, Handle(GEOM_Object) theTarget);
    double ProjectPointOnWire(Handle(GEOM_Object) thePoint, Handle(GEOM_Object) theWire,
                              Handle(GEOM_Object)& thePointOnEdge, int& theEdgeInWireIndex);
    Handle(GEOM_Object) ScaleShape(Handle(GEOM_Object) theObject, Handle(GEOM_Object) thePoint, double theFactor);
    Handle(GEOM_Object) ScaleShapeCopy(Handle(GEOM_Object) theObject, Handle(GEOM_Object) thePoint,
                                       double theFactor);
    Handle(GEOM_Object) ScaleShapeAlongAxes(Handle(GEOM_Object) theObject, Handle(GEOM_Object) thePoint,
                                            double theFactorX, double theFactorY, double theFactorZ,
                                            bool doCopy);
    Handle(GEOM_Object) PositionShape(Handle(GEOM_Object) theObject, Handle(GEOM_Object) theStartLCS,
                                      Handle(GEOM_Object) theEndLCS);
    Handle(GEOM_Object) PositionShapeCopy(Handle(GEOM_Object) theObject, Handle(GEOM_Object) theStartLCS,
                                          Handle(GEOM_Object) theEndLCS);
    Handle(GEOM_Object) PositionAlongPath(Handle(GEOM_Object) theObject, Handle(GEOM_Object) thePath,
                                          double theDistance, bool theCopy, bool theReverse);
    Handle(GEOM_Object) Rotate(Handle(GEOM_Object) theObject, Handle(GEOM_Object) theAxis, double theAngle);
    Handle(GEOM_Object) RotateCopy(Handle(GEOM_Object) theObject, Handle(GEOM_Object) theAxis, double theAngle);
    // The kit's Rotate1D without an angle.
    Handle(GEOM_Object) Rotate1D(Handle(GEOM_Object) theObject, Handle(GEOM_Object) theAxis, int theNbTimes);
    // The kit's Rotate1D with an angle step and a number of steps.
    Handle(GEOM_Object) Rotate1DSteps(Handle(GEOM_Object) theObject, Handle(GEOM_Object) theAxis,
                                      double theAngleStep, int theNbSteps);
    // The kit's Rotate2D (object, axis, int, double, int).
    Handle(GEOM_Object) Rotate2D(Handle(GEOM_Object) theObject, Handle(GEOM_Object) theAxis,
                                 int theNbObjects, double theRadialStep, int theNbSteps);
    // The kit's Rotate2D (object, axis, double, int, double, int).
    Handle(GEOM_Object) Rotate2DSteps(Handle(GEOM_Object) theObject, Handle(GEOM_Object) theAxis,
                                      double theAngle, int theNbTimes1, double theStep, int theNbTimes2);
    Handle(GEOM_Object) RotateThreePoints(Handle(GEOM_Object) theObject, Handle(GEOM_Object) theCentPoint,
                                          Handle(GEOM_Object) thePoint1, Handle(GEOM_Object) thePoint2);
    Handle(GEOM_Object) RotateThreePointsCopy(Handle(GEOM_Object) theObject, Handle(GEOM_Object) theCentPoint,
                                              Handle(GEOM_Object) thePoint1, Handle(GEOM_Object) thePoint2);
    Handle(GEOM_Object) TransformLikeOtherCopy(Handle(GEOM_Object) theObject, Handle(GEOM_Object) theSample);
    Handle(GEOM_Object) MakeProjectionOnCylinder(const Handle(GEOM_Object)& theObject, double theRadius,
                                                 double theStartAngle, double theAngleLength,
                                                 double theAngleRotation);
    // A new object with a copy of the shape: the kit's TranslateDXDYDZCopy by (0, 0, 0), unrounded.
    Handle(GEOM_Object) DeepCopy(Handle(GEOM_Object)& theShape);

private:
    GEOMImpl_Gen* myEngine;
    GEOM_Engine* myKernelEngine;
    GEOMImpl_ITransformOperations* myOperations;
};

}  // namespace Vorn
