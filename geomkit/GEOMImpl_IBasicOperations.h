/*
 * Declares point, vector, line, plane and marker builders that share one pattern: each method
 * validates its inputs inside Run, reads shapes through the ReadPoint, ReadEdge, ReadFace and
 * ReadVector helpers, builds the result with Open CASCADE, and wraps it with MakeObject. On
 * failure it returns a null handle and sets an error code. Plane and marker methods finish through
 * SquareFace with a gp_Ax3.
 */
#pragma once
// Basic construction operations of the kit: points, vectors, lines, planes
// and local coordinate markers. See GEOMImpl_IBasicOperations.cpp for the
// conventions (units, sizes, what a marker is).
#include <Standard_Handle.hxx>

#include "geomkit/GEOM_IOperations.h"

class VORN_API GEOMImpl_IBasicOperations : public GEOM_IOperations {
public:
    // The class holds no state of its own. The engine only goes to the base class.
    explicit GEOMImpl_IBasicOperations(GEOM_Engine* engine) : GEOM_IOperations(engine) {}

    // Points
    Handle(GEOM_Object) MakePointXYZ(double theX, double theY, double theZ);
    Handle(GEOM_Object) MakePointWithReference(Handle(GEOM_Object) theReference, double theX,
                                               double theY, double theZ);
    // Example: for an edge range [2, 6], a parameter of 0.25 gives 3. With the orientation flag on
    // a reversed edge, it becomes 1 - 0.25 = 0.75, which gives 5.
    Handle(GEOM_Object) MakePointOnCurve(Handle(GEOM_Object) theCurve, double theParameter,
                                         bool takeOrientationIntoAccount);
    // The length comes second and the start point third.
    Handle(GEOM_Object) MakePointOnCurveByLength(Handle(GEOM_Object) theCurve, double theLength,
                                                 Handle(GEOM_Object) theStartPoint);
    // When the projection finds no foot point, the nearer end of the edge is returned.
    Handle(GEOM_Object) MakePointOnCurveByCoord(Handle(GEOM_Object) theCurve, double theXParam,
                                                double theYParam, double theZParam);
    // Solution points closer than 1e-6 are merged. A minimum distance above 1e-6 fails.
    Handle(GEOM_Object) MakePointOnLinesIntersection(Handle(GEOM_Object) theLine1,
                                                     Handle(GEOM_Object) theLine2);
    Handle(GEOM_Object) MakePointOnSurface(Handle(GEOM_Object) theSurface, double theUParameter,
                                           double theVParameter);
    Handle(GEOM_Object) MakePointOnSurfaceByCoord(Handle(GEOM_Object) theSurface, double theXParam,
                                                  double theYParam, double theZParam);
    // Tries cell centres of grids with 1, 2, 4 … 64 cells per side over the UV box, for example u
    // at 1/4 and 3/4 when n is 2. It returns the first point classified inside the face.
    Handle(GEOM_Object) MakePointOnFace(Handle(GEOM_Object) theFace);

    // Vectors
    Handle(GEOM_Object) MakeVectorDXDYDZ(double theDX, double theDY, double theDZ);
    Handle(GEOM_Object) MakeVectorTwoPnt(Handle(GEOM_Object) thePnt1, Handle(GEOM_Object) thePnt2);
    // The orientation is always respected. The derivative is flipped for a reversed edge, and a
    // zero derivative fails.
    Handle(GEOM_Object) MakeTangentOnCurve(const Handle(GEOM_Object)& theCurve,
                                           double theParameter);

    // Lines
    Handle(GEOM_Object) MakeLineTwoPnt(Handle(GEOM_Object) thePnt1, Handle(GEOM_Object) thePnt2);
    Handle(GEOM_Object) MakeLineTwoFaces(Handle(GEOM_Object) theFace1, Handle(GEOM_Object) theFace2);
    Handle(GEOM_Object) MakeLine(Handle(GEOM_Object) thePnt, Handle(GEOM_Object) theDir);

    // Planes (square planar faces of side theSize)
    Handle(GEOM_Object) MakePlaneThreePnt(Handle(GEOM_Object) thePnt1, Handle(GEOM_Object) thePnt2,
                                          Handle(GEOM_Object) thePnt3, double theSize);
    Handle(GEOM_Object) MakePlanePntVec(Handle(GEOM_Object) thePnt, Handle(GEOM_Object) theVec,
                                        double theSize);
    Handle(GEOM_Object) MakePlaneFace(Handle(GEOM_Object) theFace, double theSize);
    // The normal is v1×v2, and |v1×v2| ≤ 1e-9·|v1|·|v2| counts as parallel.
    Handle(GEOM_Object) MakePlane2Vec(Handle(GEOM_Object) theVec1, Handle(GEOM_Object) theVec2,
                                      double theSize);
    // Orientation 2 uses the system's X as the normal and Y as the plane's X. Orientation 3 uses Y
    // as the normal and Z as the plane's X.
    Handle(GEOM_Object) MakePlaneLCS(Handle(GEOM_Object) theLCS, double theSize,
                                     int theOrientation);

    // Local coordinate systems (markers)
    Handle(GEOM_Object) MakeMarker(double theOX, double theOY, double theOZ, double theXDX,
                                   double theXDY, double theXDZ, double theYDX, double theYDY,
                                   double theYDZ);
    Handle(GEOM_Object) MakeMarkerFromShape(const Handle(GEOM_Object)& theShape);
    Handle(GEOM_Object) MakeMarkerPntTwoVec(const Handle(GEOM_Object)& theOrigin,
                                            const Handle(GEOM_Object)& theXVec,
                                            const Handle(GEOM_Object)& theYVec);
    // The plane's X is the U derivative projected into the tangent plane, when that projection is
    // not negligible.
    Handle(GEOM_Object) MakeTangentPlaneOnFace(const Handle(GEOM_Object)& theFace, double theParamU,
                                               double theParamV, double theSize);
};
