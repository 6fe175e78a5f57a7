/*
 * Implements the curve facade over the engine's curves-operations object, which the constructor
 * fetches along with the kit and kernel engines. Most methods forward their arguments to the kit
 * method of the same name and return its handle directly. Four methods take a command or
 * expression string: MakeCurveParametric, MakeSketcher, MakeSketcherOnPlane and
 * Make3DSketcherCommand. These instead pass the kit's result, the operations object, a qualified
 * method name and the source position to ReportKitFailure, and return what it gives back.
 */
#include "geometry/Operations/Geometry_CurveOperations.h"

#include "geometry/Operations/KitFailureReport.h"

namespace Vorn {

// The initialiser for myOperations reads myEngine, so it relies on myEngine being declared, and
// thus initialised, before myOperations.
GeometryCurveOperations::GeometryCurveOperations()
    : myEngine(GEOMImpl_Gen::GetGeometryEngine()),
      myKernelEngine(GEOM_Engine::GetEngine()),
      myOperations(myEngine->GetICurvesOperations()) {}

GeometryCurveOperations::~GeometryCurveOperations() {}

Handle(GEOM_Object) GeometryCurveOperations::MakeCircleThreePnt(Handle(GEOM_Object) thePnt1,
                                                                Handle(GEOM_Object) thePnt2,
                                                                Handle(GEOM_Object) thePnt3) {
    return myOperations->MakeCircleThreePnt(thePnt1, thePnt2, thePnt3);
}

// The three points keep their positional order. This wrapper names them only by number, so the
// role of each point is fixed by the kit method, not here.
Handle(GEOM_Object) GeometryCurveOperations::MakeCircleCenter2Pnt(Handle(GEOM_Object) thePnt1,
                                                                  Handle(GEOM_Object) thePnt2,
                                                                  Handle(GEOM_Object) thePnt3) {
    return myOperations->MakeCircleCenter2Pnt(thePnt1, thePnt2, thePnt3);
}

Handle(GEOM_Object) GeometryCurveOperations::MakeCirclePntVecR(Handle(GEOM_Object) thePnt,
                                                               Handle(GEOM_Object) theVec,
                                                               double theR) {
    return myOperations->MakeCirclePntVecR(thePnt, theVec, theR);
}

Handle(GEOM_Object) GeometryCurveOperations::MakeEllipse(Handle(GEOM_Object) thePnt,
                                                         Handle(GEOM_Object) theVec,
                                                         double theRMajor, double theRMinor,
                                                         Handle(GEOM_Object) theVecMaj) {
    return myOperations->MakeEllipse(thePnt, theVec, theRMajor, theRMinor, theVecMaj);
}

Handle(GEOM_Object) GeometryCurveOperations::MakeArc(Handle(GEOM_Object) thePnt1,
                                                     Handle(GEOM_Object) thePnt2,
                                                     Handle(GEOM_Object) thePnt3) {
    return myOperations->MakeArc(thePnt1, thePnt2, thePnt3);
}

Handle(GEOM_Object) GeometryCurveOperations::MakeArcCenter(Handle(GEOM_Object) thePnt1,
                                                           Handle(GEOM_Object) thePnt2,
                                                           Handle(GEOM_Object) thePnt3,
                                                           bool theSense) {
    // theSense is forwarded as given, after the three points in their positional order.
    return myOperations->MakeArcCenter(thePnt1, thePnt2, thePnt3, theSense);
}

Handle(GEOM_Object) GeometryCurveOperations::MakeArcOfEllipse(Handle(GEOM_Object) thePnt1,
                                                              Handle(GEOM_Object) thePnt2,
                                                              Handle(GEOM_Object) thePnt3) {
    return myOperations->MakeArcOfEllipse(thePnt1, thePnt2, thePnt3);
}

// thePoints is a non-const reference, so the caller must pass a named list. The kit receives that
// same list, not a copy.
Handle(GEOM_Object) GeometryCurveOperations::MakePolyline(std::list<Handle(GEOM_Object)>& thePoints,
                                                          bool theIsClosed) {
    return myOperations->MakePolyline(thePoints, theIsClosed);
}

Handle(GEOM_Object) GeometryCurveOperations::MakeSplineBezier(
    std::list<Handle(GEOM_Object)>& thePoints, bool theIsClosed) {
    return myOperations->MakeSplineBezier(thePoints, theIsClosed);
}

// thePoints is taken by value here, unlike in MakePolyline and MakeSplineBezier. Each call
// therefore copies the list of handles, or moves it from a temporary, before forwarding.
Handle(GEOM_Object) GeometryCurveOperations::MakeSplineInterpolation(
    std::list<Handle(GEOM_Object)> thePoints, bool theIsClosed, bool theDoReordering) {
    return myOperations->MakeSplineInterpolation(thePoints, theIsClosed, theDoReordering);
}

Handle(GEOM_Object) GeometryCurveOperations::MakeSplineInterpolWithTangents(
    std::list<Handle(GEOM_Object)> thePoints, Handle(GEOM_Object) theFirstVec,
    Handle(GEOM_Object) theLastVec) {
    return myOperations->MakeSplineInterpolWithTangents(thePoints, theFirstVec, theLastVec);
}

Handle(GEOM_Object) GeometryCurveOperations::MakeCurveParametric(
    const char* thexExpr, const char* theyExpr, const char* thezExpr, double theParamMin,
    double theParamMax, double theParamStep, GEOMImpl_ICurvesOperations::CurveType theCurveType,
    int theParamNbStep, bool theNewMethod) {
    // The kit call runs first, as an argument to ReportKitFailure. The dereferenced operations
    // object, this method's qualified name, __FILE__ and __LINE__ go along with it, and the caller
    // gets whatever ReportKitFailure returns.
    return ReportKitFailure(
        myOperations->MakeCurveParametric(thexExpr, theyExpr, thezExpr, theParamMin, theParamMax,
                                          theParamStep, theCurveType, theParamNbStep, theNewMethod),
        *myOperations, "Vorn::GeometryCurveOperations::MakeCurveParametric", __FILE__, __LINE__);
}

Handle(GEOM_Object) GeometryCurveOperations::MakeIsoline(const Handle(GEOM_Object)& theFace,
                                                         bool IsUIso, double theParameter) {
    // IsUIso and theParameter are forwarded without any range check on theParameter.
    return myOperations->MakeIsoline(theFace, IsUIso, theParameter);
}

Handle(GEOM_Object) GeometryCurveOperations::MakePolyline2D(
    const std::list<std::list<double>>& theCoords,
    const Handle(TColStd_HArray1OfExtendedString)& theNames,
    const Handle(TColStd_HArray1OfByte)& theTypes,
    const Handle(TColStd_HArray1OfByte)& theCloseds,
    const Handle(TColStd_HArray1OfReal)& theWorkingPlane) {
    // The five inputs pass through in declared order. Here theWorkingPlane is an array of reals,
    // whereas MakePolyline2DOnPlane below takes a plane object.
    return myOperations->MakePolyline2D(theCoords, theNames, theTypes, theCloseds, theWorkingPlane);
}

Handle(GEOM_Object) GeometryCurveOperations::MakePolyline2DOnPlane(
    const std::list<std::list<double>>& theCoords,
    const Handle(TColStd_HArray1OfExtendedString)& theNames,
    const Handle(TColStd_HArray1OfByte)& theTypes,
    const Handle(TColStd_HArray1OfByte)& theCloseds, const Handle(GEOM_Object)& theWorkingPlane) {
    return myOperations->MakePolyline2DOnPlane(theCoords, theNames, theTypes, theCloseds,
                                               theWorkingPlane);
}

Handle(GEOM_Object) GeometryCurveOperations::MakeSketcher(const char* theCommand,
                                                          std::list<double> theWorkingPlane) {
    // The command string and the by-value list of working-plane doubles go to the kit. The result
    // then passes through ReportKitFailure under this method's name.
    return ReportKitFailure(myOperations->MakeSketcher(theCommand, theWorkingPlane), *myOperations,
                            "Vorn::GeometryCurveOperations::MakeSketcher", __FILE__, __LINE__);
}

Handle(GEOM_Object) GeometryCurveOperations::MakeSketcherOnPlane(const char* theCommand,
                                                                 Handle(GEOM_Object)
                                                                     theWorkingPlane) {
    // Wrapped the same way as MakeSketcher, but the working plane arrives as an object handle
    // instead of a list of doubles.
    return ReportKitFailure(myOperations->MakeSketcherOnPlane(theCommand, theWorkingPlane),
                            *myOperations, "Vorn::GeometryCurveOperations::MakeSketcherOnPlane",
                            __FILE__, __LINE__);
}

Handle(GEOM_Object) GeometryCurveOperations::Make3DSketcherCommand(const char* theCommand) {
    // Only the command string is forwarded, and the result passes through ReportKitFailure.
    return ReportKitFailure(myOperations->Make3DSketcherCommand(theCommand), *myOperations,
                            "Vorn::GeometryCurveOperations::Make3DSketcherCommand", __FILE__,
                            __LINE__);
}

Handle(GEOM_Object) GeometryCurveOperations::Make3DSketcher(std::list<double> theCoordinates) {
    // Takes raw coordinates rather than a command string. Unlike Make3DSketcherCommand, it returns
    // the kit's handle directly without going through ReportKitFailure.
    return myOperations->Make3DSketcher(theCoordinates);
}

}  // namespace Vorn
