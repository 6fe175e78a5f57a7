/*
 * Declares a wrapper whose instances keep three pointers into the geometry kit and offer one
 * member per curve-building call. Shape inputs (points, vectors, faces, planes) travel as handles,
 * while sketches and parametric curves are described by C strings and number lists. Point lists
 * arrive as std::list of handles. MakePolyline and MakeSplineBezier take that list by non-const
 * reference, so callers must pass an lvalue list. The two interpolation builders take it by value,
 * which copies the list on every call. Each member yields a handle to the new object.
 */
#pragma once
// Facade over the kit's GEOMImpl_ICurvesOperations: circles, ellipses, arcs, polylines, splines,
// isolines and sketches. Every method calls the kit operation of the same name with its own
// arguments and returns the kit's result unchanged (a null handle on a kit failure); nothing is
// checked, logged or caught here.
#include <list>

#include <Standard_Handle.hxx>
#include <TCollection_AsciiString.hxx>
#include <TColStd_HArray1OfByte.hxx>
#include <TColStd_HSequenceOfTransient.hxx>

#include "geomkit/GEOMImpl_Gen.h"
#include "geomkit/GEOMImpl_ICurvesOperations.h"
#include "geomkit/GEOM_Object.h"

namespace Vorn {

class GeometryCurveOperations {
public:
    GeometryCurveOperations();
    ~GeometryCurveOperations();

    Handle(GEOM_Object) MakeCircleThreePnt(Handle(GEOM_Object) thePnt1, Handle(GEOM_Object) thePnt2,
                                           Handle(GEOM_Object) thePnt3);
    Handle(GEOM_Object)
        MakeCircleCenter2Pnt(Handle(GEOM_Object) thePnt1, Handle(GEOM_Object) thePnt2,
                             Handle(GEOM_Object) thePnt3);
    Handle(GEOM_Object)
        MakeCirclePntVecR(Handle(GEOM_Object) thePnt, Handle(GEOM_Object) theVec, double theR);
    // Takes both radii and a second vector, theVecMaj, in addition to thePnt and theVec; all five
    // reach the kit as given.
    Handle(GEOM_Object)
        MakeEllipse(Handle(GEOM_Object) thePnt, Handle(GEOM_Object) theVec, double theRMajor,
                    double theRMinor, Handle(GEOM_Object) theVecMaj);
    Handle(GEOM_Object) MakeArc(Handle(GEOM_Object) thePnt1, Handle(GEOM_Object) thePnt2,
                                Handle(GEOM_Object) thePnt3);
    Handle(GEOM_Object) MakeArcCenter(Handle(GEOM_Object) thePnt1, Handle(GEOM_Object) thePnt2,
                                      Handle(GEOM_Object) thePnt3, bool theSense);
    Handle(GEOM_Object) MakeArcOfEllipse(Handle(GEOM_Object) thePnt1, Handle(GEOM_Object) thePnt2,
                                         Handle(GEOM_Object) thePnt3);
    Handle(GEOM_Object) MakePolyline(std::list<Handle(GEOM_Object)>& thePoints, bool theIsClosed);
    Handle(GEOM_Object)
        MakeSplineBezier(std::list<Handle(GEOM_Object)>& thePoints, bool theIsClosed);
    // theDoReordering sits alongside theIsClosed. The point list is a by-value copy, so nothing
    // the call does to it reaches the caller's list.
    Handle(GEOM_Object) MakeSplineInterpolation(std::list<Handle(GEOM_Object)> thePoints,
                                                bool theIsClosed, bool theDoReordering);
    Handle(GEOM_Object) MakeSplineInterpolWithTangents(std::list<Handle(GEOM_Object)> thePoints,
                                                       Handle(GEOM_Object) theFirstVec,
                                                       Handle(GEOM_Object) theLastVec);
    // Takes both a step size (theParamStep) and a step count (theParamNbStep) for the range
    // theParamMin to theParamMax, together with theNewMethod. No default is given for any of them,
    // so every call supplies all of them.
    Handle(GEOM_Object)
        MakeCurveParametric(const char* thexExpr, const char* theyExpr, const char* thezExpr,
                            double theParamMin, double theParamMax, double theParamStep,
                            GEOMImpl_ICurvesOperations::CurveType theCurveType, int theParamNbStep,
                            bool theNewMethod);
    Handle(GEOM_Object)
        MakeIsoline(const Handle(GEOM_Object)& theFace, bool IsUIso, double theParameter);
    // theCoords is a list of lists of doubles, passed with parallel name, type and closed-flag
    // arrays. Here the working plane is a real array, whereas MakePolyline2DOnPlane below takes a
    // plane object.
    Handle(GEOM_Object) MakePolyline2D(const std::list<std::list<double>>& theCoords,
                                       const Handle(TColStd_HArray1OfExtendedString)& theNames,
                                       const Handle(TColStd_HArray1OfByte)& theTypes,
                                       const Handle(TColStd_HArray1OfByte)& theCloseds,
                                       const Handle(TColStd_HArray1OfReal)& theWorkingPlane);
    Handle(GEOM_Object)
        MakePolyline2DOnPlane(const std::list<std::list<double>>& theCoords,
                              const Handle(TColStd_HArray1OfExtendedString)& theNames,
                              const Handle(TColStd_HArray1OfByte)& theTypes,
                              const Handle(TColStd_HArray1OfByte)& theCloseds,
                              const Handle(GEOM_Object)& theWorkingPlane);
    // The working plane comes as a list of doubles taken by value, whereas MakeSketcherOnPlane
    // takes it as an object handle.
    Handle(GEOM_Object) MakeSketcher(const char* theCommand, std::list<double> theWorkingPlane);
    Handle(GEOM_Object)
        MakeSketcherOnPlane(const char* theCommand, Handle(GEOM_Object) theWorkingPlane);
    // There are two 3D sketch entry points: this one builds from a command string, and
    // Make3DSketcher below builds from a flat list of coordinates taken by value.
    Handle(GEOM_Object) Make3DSketcherCommand(const char* theCommand);
    Handle(GEOM_Object) Make3DSketcher(std::list<double> theCoordinates);

private:
    GEOMImpl_Gen* myEngine;                    // the library's kit engine (not owned)
    GEOM_Engine* myKernelEngine;               // GEOM_Engine::GetEngine() at construction
    GEOMImpl_ICurvesOperations* myOperations;  // the engine's family object
};

}  // namespace Vorn
