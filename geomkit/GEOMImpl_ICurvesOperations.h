/*
 * Declares an operations class for building curves, in which every public method takes its inputs
 * as GEOM_Object handles, numbers, lists, strings or OCCT handle arrays and returns a
 * Handle(GEOM_Object). The class adds no fields of its own and receives its engine only through
 * the constructor, which forwards it to GEOM_IOperations. Several methods come in pairs that
 * differ only in how the working plane is passed: as raw numbers or as a GEOM_Object.
 */
#pragma once
// Curve operations of the kit: circles, ellipses, arcs, polylines, splines,
// isolines. Sketcher command strings and curves from expressions are not
// supported by this kit and fail with a message saying so.
#include <list>

#include <Standard_Handle.hxx>
#include <TColStd_HArray1OfByte.hxx>
#include <TColStd_HArray1OfExtendedString.hxx>
#include <TColStd_HArray1OfReal.hxx>

#include "geomkit/GEOM_IOperations.h"

class VORN_API GEOMImpl_ICurvesOperations : public GEOM_IOperations {
public:
    // How a parametric curve is built from its sampled points.
    enum CurveType { Polyline, Bezier, Interpolation };

    // The engine pointer goes straight to the GEOM_IOperations constructor with no check here, and
    // explicit keeps a bare GEOM_Engine* from converting implicitly into an operations object.
    explicit GEOMImpl_ICurvesOperations(GEOM_Engine* engine) : GEOM_IOperations(engine) {}

    Handle(GEOM_Object) MakeCircleThreePnt(Handle(GEOM_Object) thePnt1, Handle(GEOM_Object) thePnt2,
                                           Handle(GEOM_Object) thePnt3);
    Handle(GEOM_Object) MakeCircleCenter2Pnt(Handle(GEOM_Object) thePnt1,
                                             Handle(GEOM_Object) thePnt2,
                                             Handle(GEOM_Object) thePnt3);
    Handle(GEOM_Object) MakeCirclePntVecR(Handle(GEOM_Object) thePnt, Handle(GEOM_Object) theVec,
                                          double theR);
    Handle(GEOM_Object) MakeEllipse(Handle(GEOM_Object) thePnt, Handle(GEOM_Object) theVec,
                                    double theRMajor, double theRMinor,
                                    Handle(GEOM_Object) theVecMaj);
    Handle(GEOM_Object) MakeArc(Handle(GEOM_Object) thePnt1, Handle(GEOM_Object) thePnt2,
                                Handle(GEOM_Object) thePnt3);
    Handle(GEOM_Object) MakeArcCenter(Handle(GEOM_Object) thePnt1, Handle(GEOM_Object) thePnt2,
                                      Handle(GEOM_Object) thePnt3, bool theSense);
    Handle(GEOM_Object) MakeArcOfEllipse(Handle(GEOM_Object) thePnt1, Handle(GEOM_Object) thePnt2,
                                         Handle(GEOM_Object) thePnt3);

    // The point lists are taken by value: the kit works on its own copy.
    Handle(GEOM_Object) MakePolyline(std::list<Handle(GEOM_Object)> thePoints, bool theIsClosed);
    Handle(GEOM_Object) MakeSplineBezier(std::list<Handle(GEOM_Object)> thePoints,
                                         bool theIsClosed);
    Handle(GEOM_Object) MakeSplineInterpolation(std::list<Handle(GEOM_Object)> thePoints,
                                                bool theIsClosed, bool theDoReordering);
    // Unlike the other spline makers, this one takes no closed flag, and its two end vectors are
    // extra GEOM_Object inputs next to the point list.
    Handle(GEOM_Object) MakeSplineInterpolWithTangents(std::list<Handle(GEOM_Object)> thePoints,
                                                       Handle(GEOM_Object) theFirstVec,
                                                       Handle(GEOM_Object) theLastVec);

    // Both a step size, theParamStep, and a step count, theParamNbStep, are passed for the range
    // theParamMin to theParamMax, and theCurveType takes one of the three CurveType values
    // declared above.
    Handle(GEOM_Object) MakeCurveParametric(const char* thexExpr, const char* theyExpr,
                                            const char* thezExpr, double theParamMin,
                                            double theParamMax, double theParamStep,
                                            CurveType theCurveType, int theParamNbStep,
                                            bool theNewMethod);
    // theFace is taken by const reference, so the call makes no extra handle copy, unlike the
    // by-value handles of the circle and arc makers.
    Handle(GEOM_Object) MakeIsoline(const Handle(GEOM_Object)& theFace, bool IsUIso,
                                    double theParameter);

    // The working plane comes here as a TColStd_HArray1OfReal, whereas MakePolyline2DOnPlane below
    // takes it as a GEOM_Object, and the other four parameters match between the two.
    Handle(GEOM_Object) MakePolyline2D(const std::list<std::list<double>>& theCoords,
                                       const Handle(TColStd_HArray1OfExtendedString)& theNames,
                                       const Handle(TColStd_HArray1OfByte)& theTypes,
                                       const Handle(TColStd_HArray1OfByte)& theCloseds,
                                       const Handle(TColStd_HArray1OfReal)& theWorkingPlane);
    Handle(GEOM_Object) MakePolyline2DOnPlane(
        const std::list<std::list<double>>& theCoords,
        const Handle(TColStd_HArray1OfExtendedString)& theNames,
        const Handle(TColStd_HArray1OfByte)& theTypes,
        const Handle(TColStd_HArray1OfByte)& theCloseds,
        const Handle(GEOM_Object)& theWorkingPlane);

    // theWorkingPlane is a by-value list of doubles here but a GEOM_Object in MakeSketcherOnPlane.
    Handle(GEOM_Object) MakeSketcher(const char* theCommand, std::list<double> theWorkingPlane);
    Handle(GEOM_Object) MakeSketcherOnPlane(const char* theCommand,
                                            Handle(GEOM_Object) theWorkingPlane);
    Handle(GEOM_Object) Make3DSketcherCommand(const char* theCommand);
    // Coordinates arrive as one flat list of doubles taken by value, while Make3DSketcherCommand
    // above takes a command string instead.
    Handle(GEOM_Object) Make3DSketcher(std::list<double> theCoordinates);
};
