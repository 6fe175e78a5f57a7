/*
 * Forwards basic construction requests for points, vectors, lines, planes and markers to the
 * geometry engine's basic operations interface, which the constructor obtains once from the
 * engine. Each method passes its arguments on and returns the kit's object unchecked.
 * MakePointOnCurveByLength is the one method whose arguments are reordered on the way.
 */
#include "geometry/Operations/Geometry_BasicOperations.h"

namespace Vorn {

// myOperations is read from myEngine during initialisation, so myEngine must stay declared before
// myOperations in the class; members initialise in declaration order, whatever order this list
// shows.
GeometryBasicOperations::GeometryBasicOperations()
    : myEngine(GEOMImpl_Gen::GetGeometryEngine()),
      myKernelEngine(GEOM_Engine::GetEngine()),
      myOperations(myEngine->GetIBasicOperations()) {}

// Empty: members are destroyed by their own destructors in reverse declaration order.
GeometryBasicOperations::~GeometryBasicOperations() {}

Handle(GEOM_Object) GeometryBasicOperations::MakePointXYZ(double theX, double theY, double theZ) {
    return myOperations->MakePointXYZ(theX, theY, theZ);
}

Handle(GEOM_Object) GeometryBasicOperations::MakePointWithReference(Handle(GEOM_Object)
                                                                        theReference,
                                                                    double theX, double theY,
                                                                    double theZ) {
    return myOperations->MakePointWithReference(theReference, theX, theY, theZ);
}

// The orientation flag is forwarded unchanged after the parameter.
Handle(GEOM_Object) GeometryBasicOperations::MakePointOnCurve(Handle(GEOM_Object) theCurve,
                                                              double theParameter,
                                                              bool takeOrientationIntoAccount) {
    return myOperations->MakePointOnCurve(theCurve, theParameter, takeOrientationIntoAccount);
}

// The wrapper takes the start point before the length, but the kit is called with the length
// second and the start point last. For example, (curve, start, 2.5) becomes the kit call (curve,
// 2.5, start).
Handle(GEOM_Object) GeometryBasicOperations::MakePointOnCurveByLength(Handle(GEOM_Object) theCurve,
                                                                      Handle(GEOM_Object)
                                                                          theStartPoint,
                                                                      double theLength) {
    return myOperations->MakePointOnCurveByLength(theCurve, theLength, theStartPoint);
}

Handle(GEOM_Object) GeometryBasicOperations::MakePointOnCurveByCoord(Handle(GEOM_Object) theCurve,
                                                                     double theXParam,
                                                                     double theYParam,
                                                                     double theZParam) {
    return myOperations->MakePointOnCurveByCoord(theCurve, theXParam, theYParam, theZParam);
}

// Both lines are forwarded in the order given.
Handle(GEOM_Object) GeometryBasicOperations::MakePointOnLinesIntersection(Handle(GEOM_Object)
                                                                              theLine1,
                                                                          Handle(GEOM_Object)
                                                                              theLine2) {
    return myOperations->MakePointOnLinesIntersection(theLine1, theLine2);
}

Handle(GEOM_Object) GeometryBasicOperations::MakePointOnSurface(Handle(GEOM_Object) theSurface,
                                                                double theUParameter,
                                                                double theVParameter) {
    return myOperations->MakePointOnSurface(theSurface, theUParameter, theVParameter);
}

Handle(GEOM_Object) GeometryBasicOperations::MakePointOnSurfaceByCoord(
    Handle(GEOM_Object) theSurface, double theXParam, double theYParam, double theZParam) {
    return myOperations->MakePointOnSurfaceByCoord(theSurface, theXParam, theYParam, theZParam);
}

// Takes only the face; no parameters are passed.
Handle(GEOM_Object) GeometryBasicOperations::MakePointOnFace(Handle(GEOM_Object) theFace) {
    return myOperations->MakePointOnFace(theFace);
}

Handle(GEOM_Object) GeometryBasicOperations::MakeVectorDXDYDZ(double theDX, double theDY,
                                                              double theDZ) {
    return myOperations->MakeVectorDXDYDZ(theDX, theDY, theDZ);
}

Handle(GEOM_Object) GeometryBasicOperations::MakeVectorTwoPnt(Handle(GEOM_Object) thePnt1,
                                                              Handle(GEOM_Object) thePnt2) {
    return myOperations->MakeVectorTwoPnt(thePnt1, thePnt2);
}

// The curve is taken by const reference, so no extra handle copy is made for this call.
Handle(GEOM_Object) GeometryBasicOperations::MakeTangentOnCurve(const Handle(GEOM_Object) &
                                                                    theCurve,
                                                                double theParameter) {
    return myOperations->MakeTangentOnCurve(theCurve, theParameter);
}

Handle(GEOM_Object) GeometryBasicOperations::MakeLineTwoPnt(Handle(GEOM_Object) thePnt1,
                                                            Handle(GEOM_Object) thePnt2) {
    return myOperations->MakeLineTwoPnt(thePnt1, thePnt2);
}

// Both faces are non-const references, so callers must pass named handles, not temporaries.
Handle(GEOM_Object) GeometryBasicOperations::MakeLineTwoFaces(Handle(GEOM_Object)& theFace1,
                                                              Handle(GEOM_Object)& theFace2) {
    return myOperations->MakeLineTwoFaces(theFace1, theFace2);
}

Handle(GEOM_Object) GeometryBasicOperations::MakeLine(Handle(GEOM_Object) thePnt,
                                                      Handle(GEOM_Object) theDir) {
    return myOperations->MakeLine(thePnt, theDir);
}

// theSize is forwarded last in every plane builder, with no check in this layer.
Handle(GEOM_Object) GeometryBasicOperations::MakePlaneThreePnt(Handle(GEOM_Object) thePnt1,
                                                               Handle(GEOM_Object) thePnt2,
                                                               Handle(GEOM_Object) thePnt3,
                                                               double theSize) {
    return myOperations->MakePlaneThreePnt(thePnt1, thePnt2, thePnt3, theSize);
}

Handle(GEOM_Object) GeometryBasicOperations::MakePlanePntVec(Handle(GEOM_Object) thePnt,
                                                             Handle(GEOM_Object) theVec,
                                                             double theSize) {
    return myOperations->MakePlanePntVec(thePnt, theVec, theSize);
}

Handle(GEOM_Object) GeometryBasicOperations::MakePlaneFace(Handle(GEOM_Object) theFace,
                                                           double theSize) {
    return myOperations->MakePlaneFace(theFace, theSize);
}

Handle(GEOM_Object) GeometryBasicOperations::MakePlane2Vec(Handle(GEOM_Object) theVec1,
                                                           Handle(GEOM_Object) theVec2,
                                                           double theSize) {
    return myOperations->MakePlane2Vec(theVec1, theVec2, theSize);
}

// theOrientation is passed through as a plain int; its accepted values are set by the kit.
Handle(GEOM_Object) GeometryBasicOperations::MakePlaneLCS(Handle(GEOM_Object) theLCS,
                                                          double theSize, int theOrientation) {
    return myOperations->MakePlaneLCS(theLCS, theSize, theOrientation);
}

// Nine numbers are forwarded in the same order, in three groups of three (theO*, theX*, theY*);
// nothing is normalised or checked here.
Handle(GEOM_Object) GeometryBasicOperations::MakeMarker(double theOX, double theOY, double theOZ,
                                                        double theXDX, double theXDY, double theXDZ,
                                                        double theYDX, double theYDY,
                                                        double theYDZ) {
    return myOperations->MakeMarker(theOX, theOY, theOZ, theXDX, theXDY, theXDZ, theYDX, theYDY,
                                    theYDZ);
}

// The shape is taken by const reference and passed straight on.
Handle(GEOM_Object) GeometryBasicOperations::MakeMarkerFromShape(const Handle(GEOM_Object) &
                                                                 theShape) {
    return myOperations->MakeMarkerFromShape(theShape);
}

Handle(GEOM_Object) GeometryBasicOperations::MakeMarkerPntTwoVec(
    const Handle(GEOM_Object)& theOrigin, const Handle(GEOM_Object)& theXVec,
    const Handle(GEOM_Object)& theYVec) {
    return myOperations->MakeMarkerPntTwoVec(theOrigin, theXVec, theYVec);
}

// U and V parameters precede theSize, matching the kit's argument order.
Handle(GEOM_Object) GeometryBasicOperations::MakeTangentPlaneOnFace(
    const Handle(GEOM_Object)& theFace, double theParamU, double theParamV, double theSize) {
    return myOperations->MakeTangentPlaneOnFace(theFace, theParamU, theParamV, theSize);
}

}  // namespace Vorn
