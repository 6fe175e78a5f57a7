/*
 * Declares the point, vector, line, plane and marker facade. Each instance keeps three raw
 * pointers, one each to the kit engine, the kernel engine and the engine's basic-operations
 * object, which the constructor sets. Every public method takes its shapes as Handle(GEOM_Object)
 * and returns one. The signatures mix by-value handles, const references and non-const references,
 * so the way a method is declared decides whether a caller may pass a temporary. No method here
 * has default arguments, so every parameter must be given at each call.
 */
#pragma once
// Facade over the kit's GEOMImpl_IBasicOperations: points, vectors, lines, planes and local
// coordinate markers. Every method calls the kit operation of the same name with its own arguments
// and returns the kit's result unchanged (a null handle on a kit failure); nothing is checked,
// logged or caught here.
#include <list>

#include <Standard_Handle.hxx>
#include <TCollection_AsciiString.hxx>
#include <TColStd_HSequenceOfTransient.hxx>

#include "geomkit/GEOMImpl_Gen.h"
#include "geomkit/GEOMImpl_IBasicOperations.h"
#include "geomkit/GEOM_Object.h"

namespace Vorn {

class GeometryBasicOperations {
public:
    GeometryBasicOperations();
    ~GeometryBasicOperations();

    Handle(GEOM_Object) MakePointXYZ(double theX, double theY, double theZ);
    // The reference handle is taken by value, so the call works on a copy of the handle that
    // points to the same object. The three doubles are forwarded unchanged.
    Handle(GEOM_Object) MakePointWithReference(Handle(GEOM_Object) theReference, double theX,
                                               double theY, double theZ);
    Handle(GEOM_Object) MakePointOnCurve(Handle(GEOM_Object) theCurve, double theParameter,
                                         bool takeOrientationIntoAccount);
    Handle(GEOM_Object)
        MakePointOnCurveByLength(Handle(GEOM_Object) theCurve, Handle(GEOM_Object) theStartPoint,
                                 double theLength);
    Handle(GEOM_Object) MakePointOnCurveByCoord(Handle(GEOM_Object) theCurve, double theXParam,
                                                double theYParam, double theZParam);
    Handle(GEOM_Object)
        MakePointOnLinesIntersection(Handle(GEOM_Object) theLine1, Handle(GEOM_Object) theLine2);
    Handle(GEOM_Object) MakePointOnSurface(Handle(GEOM_Object) theSurface, double theUParameter,
                                           double theVParameter);
    Handle(GEOM_Object) MakePointOnSurfaceByCoord(Handle(GEOM_Object) theSurface, double theXParam,
                                                  double theYParam, double theZParam);
    Handle(GEOM_Object) MakePointOnFace(Handle(GEOM_Object) theFace);
    Handle(GEOM_Object) MakeVectorDXDYDZ(double theDX, double theDY, double theDZ);
    Handle(GEOM_Object) MakeVectorTwoPnt(Handle(GEOM_Object) thePnt1, Handle(GEOM_Object) thePnt2);
    // The curve is taken by const reference to its handle, so no handle copy is made. The
    // parameter value is passed on as is, with no range check in this declaration.
    Handle(GEOM_Object)
        MakeTangentOnCurve(const Handle(GEOM_Object)& theCurve, double theParameter);
    Handle(GEOM_Object) MakeLineTwoPnt(Handle(GEOM_Object) thePnt1, Handle(GEOM_Object) thePnt2);
    // Unlike its neighbours, this takes both face handles by non-const reference. The caller must
    // pass named handle variables rather than temporaries, and the signature lets the callee
    // reseat them.
    Handle(GEOM_Object)
        MakeLineTwoFaces(Handle(GEOM_Object)& theFace1, Handle(GEOM_Object)& theFace2);
    Handle(GEOM_Object) MakeLine(Handle(GEOM_Object) thePnt, Handle(GEOM_Object) theDir);
    Handle(GEOM_Object) MakePlaneThreePnt(Handle(GEOM_Object) thePnt1, Handle(GEOM_Object) thePnt2,
                                          Handle(GEOM_Object) thePnt3, double theSize);
    Handle(GEOM_Object)
        MakePlanePntVec(Handle(GEOM_Object) thePnt, Handle(GEOM_Object) theVec, double theSize);
    Handle(GEOM_Object) MakePlaneFace(Handle(GEOM_Object) theFace, double theSize);
    Handle(GEOM_Object)
        MakePlane2Vec(Handle(GEOM_Object) theVec1, Handle(GEOM_Object) theVec2, double theSize);
    // theOrientation is a plain int next to a double size, so passing the two in the wrong order
    // still compiles silently.
    Handle(GEOM_Object)
        MakePlaneLCS(Handle(GEOM_Object) theLCS, double theSize, int theOrientation);
    // The nine doubles form three groups of three, in the order their names give: origin, then X
    // direction, then Y direction. Since all are double, swapping two groups compiles without
    // complaint.
    Handle(GEOM_Object)
        MakeMarker(double theOX, double theOY, double theOZ, double theXDX, double theXDY,
                   double theXDZ, double theYDX, double theYDY, double theYDZ);
    Handle(GEOM_Object) MakeMarkerFromShape(const Handle(GEOM_Object)& theShape);
    Handle(GEOM_Object) MakeMarkerPntTwoVec(const Handle(GEOM_Object)& theOrigin,
                                            const Handle(GEOM_Object)& theXVec,
                                            const Handle(GEOM_Object)& theYVec);
    Handle(GEOM_Object) MakeTangentPlaneOnFace(const Handle(GEOM_Object)& theFace,
                                               double theParamU, double theParamV, double theSize);

private:
    GEOMImpl_Gen* myEngine;                   // the library's kit engine (not owned)
    GEOM_Engine* myKernelEngine;              // GEOM_Engine::GetEngine() at construction
    GEOMImpl_IBasicOperations* myOperations;  // the engine's family object
};

}  // namespace Vorn
