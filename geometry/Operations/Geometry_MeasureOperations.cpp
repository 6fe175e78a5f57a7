/*
 * Implements the measure facade by handing each call to the kit measure operations object that the
 * constructor fetches once. Arguments pass through, and the kit's value comes back, so results,
 * out-parameters and failure signalling all come from the kit. Two methods reshape the call: the
 * normal without a point sends a default null handle, and the curve location turns the kit's
 * boolean and three coordinates into an XYZ. Thickness is the one path that leaves the kit, going
 * to the library's thickness analysis instead. No method stores anything between calls.
 */
#include "geometry/Operations/Geometry_MeasureOperations.h"

#include "geometry/Analysis/ThicknessAnalysis.h"

namespace Vorn {

// Members are initialised in declaration order. myEngine is declared before myOperations, so it is
// already set when GetIMeasureOperations is called on it. Reordering the fields in the class would
// have that call read an unset pointer.
GeometryMeasureOperations::GeometryMeasureOperations()
    : myEngine(GEOMImpl_Gen::GetGeometryEngine()),
      myKernelEngine(GEOM_Engine::GetEngine()),
      myOperations(myEngine->GetIMeasureOperations()) {}

// The body is empty, so none of the three pointers is released here.
GeometryMeasureOperations::~GeometryMeasureOperations() {}

GEOMImpl_IMeasureOperations::ShapeKind GeometryMeasureOperations::KindOfShape(
    Handle(GEOM_Object)& theShape, Handle(TColStd_HSequenceOfInteger)& theIntegers,
    Handle(TColStd_HSequenceOfReal)& theDoubles) {
    // Both sequence handles are taken by reference, so whatever the kit assigns to them, including
    // a new sequence, reaches the caller's handles.
    return myOperations->KindOfShape(theShape, theIntegers, theDoubles);
}

void GeometryMeasureOperations::GetPosition(Handle(GEOM_Object) theShape, double& Ox, double& Oy,
                                            double& Oz, double& Zx, double& Zy, double& Zz,
                                            double& Xx, double& Xy, double& Xz) {
    // The nine references go to the kit in the same order they arrive: the O triple, then the Z
    // triple, then the X triple.
    myOperations->GetPosition(theShape, Ox, Oy, Oz, Zx, Zy, Zz, Xx, Xy, Xz);
}

Handle(GEOM_Object) GeometryMeasureOperations::GetCentreOfMass(Handle(GEOM_Object) theShape) {
    return myOperations->GetCentreOfMass(theShape);
}

Handle(GEOM_Object) GeometryMeasureOperations::GetVertexByIndex(Handle(GEOM_Object) theShape,
                                                                int theIndex, bool theUseOri) {
    return myOperations->GetVertexByIndex(theShape, theIndex, theUseOri);
}

Handle(GEOM_Object) GeometryMeasureOperations::GetNormalRefPoint(Handle(GEOM_Object) theFace,
                                                                 Handle(GEOM_Object) theOptionalPoint) {
    // Both normal methods land on the same kit GetNormal, so a null theOptionalPoint here behaves
    // the same as calling GetNormal below.
    return myOperations->GetNormal(theFace, theOptionalPoint);
}

Handle(GEOM_Object) GeometryMeasureOperations::GetNormal(Handle(GEOM_Object) theFace) {
    // The null handle is built on the spot for this call, so the caller never needs to create a
    // point object.
    return myOperations->GetNormal(theFace, Handle(GEOM_Object)());
}

void GeometryMeasureOperations::GetBasicProperties(Handle(GEOM_Object) theShape, double theTolerance,
                                                   double& theLength, double& theSurfArea,
                                                   double& theVolume) {
    // Only theTolerance goes in; the length, area and volume references receive whatever the kit
    // writes to them.
    myOperations->GetBasicProperties(theShape, theTolerance, theLength, theSurfArea, theVolume);
}

void GeometryMeasureOperations::GetInertia(Handle(GEOM_Object)& theShape, double& I11, double& I12,
                                           double& I13, double& I21, double& I22, double& I23,
                                           double& I31, double& I32, double& I33, double& Ix,
                                           double& Iy, double& Iz) {
    // The shape is taken by reference, like KindOfShape, while most methods here take it by value.
    // The nine matrix entries and Ix, Iy, Iz keep the caller's order.
    myOperations->GetInertia(theShape, I11, I12, I13, I21, I22, I23, I31, I32, I33, Ix, Iy, Iz);
}

void GeometryMeasureOperations::GetBoundingBox(Handle(GEOM_Object) theShape, bool precise,
                                               double& Xmin, double& Xmax, double& Ymin,
                                               double& Ymax, double& Zmin, double& Zmax) {
    myOperations->GetBoundingBox(theShape, precise, Xmin, Xmax, Ymin, Ymax, Zmin, Zmax);
}

Handle(GEOM_Object) GeometryMeasureOperations::GetBoundingBoxShape(Handle(GEOM_Object) theShape,
                                                                   bool precise) {
    // Same kit name as the six-double form above, but this two-argument call selects the form that
    // returns an object, so no coordinates come back.
    return myOperations->GetBoundingBox(theShape, precise);
}

Handle(GEOM_Object) GeometryMeasureOperations::GetOrientedBoundingBox(Handle(GEOM_Object)& theShape,
                                                                      double& theSize1,
                                                                      double& theSize2,
                                                                      double& theSize3,
                                                                      bool /*precise*/) {
    return myOperations->GetOrientedBoundingBox(theShape, theSize1, theSize2, theSize3);
}

void GeometryMeasureOperations::GetTolerance(Handle(GEOM_Object) theShape, double& FaceMin,
                                             double& FaceMax, double& EdgeMin, double& EdgeMax,
                                             double& VertMin, double& VertMax) {
    myOperations->GetTolerance(theShape, FaceMin, FaceMax, EdgeMin, EdgeMax, VertMin, VertMax);
}

bool GeometryMeasureOperations::CheckShape(
    Handle(GEOM_Object) theShape, bool theIsCheckGeom,
    std::list<GEOMImpl_IMeasureOperations::ShapeError>& theErrors) {
    // theErrors is passed by reference for the kit to fill, and the same list can then be given to
    // PrintShapeErrors below to get text.
    return myOperations->CheckShape(theShape, theIsCheckGeom, theErrors);
}

TCollection_AsciiString GeometryMeasureOperations::PrintShapeErrors(
    Handle(GEOM_Object) theShape,
    const std::list<GEOMImpl_IMeasureOperations::ShapeError>& theErrors) {
    return myOperations->PrintShapeErrors(theShape, theErrors);
}

bool GeometryMeasureOperations::CheckSelfIntersections(
    Handle(GEOM_Object) theShape, GEOMImpl_IMeasureOperations::SICheckLevel theCheckLevel,
    Handle(TColStd_HSequenceOfInteger)& theIntersections) {
    return myOperations->CheckSelfIntersections(theShape, theCheckLevel, theIntersections);
}

bool GeometryMeasureOperations::CheckSelfIntersectionsFast(
    Handle(GEOM_Object) theShape, float deflection, double tolerance,
    Handle(TColStd_HSequenceOfInteger)& theIntersections) {
    // This method takes deflection before tolerance, while FastIntersect below takes tolerance
    // before deflection. Each matches its own kit call, so keep the orders as they are when
    // editing either one.
    return myOperations->CheckSelfIntersectionsFast(theShape, deflection, tolerance, theIntersections);
}

bool GeometryMeasureOperations::CheckBOPArguments(const Handle(GEOM_Object)& theShape) {
    return myOperations->CheckBOPArguments(theShape);
}

bool GeometryMeasureOperations::FastIntersect(Handle(GEOM_Object)& theShape1,
                                              Handle(GEOM_Object)& theShape2, double tolerance,
                                              float deflection,
                                              Handle(TColStd_HSequenceOfInteger)& theIntersections1,
                                              Handle(TColStd_HSequenceOfInteger)& theIntersections2) {
    // The two intersection sequences are separate references, one for each input shape, in the
    // same order as the shapes.
    return myOperations->FastIntersect(theShape1, theShape2, tolerance, deflection,
                                       theIntersections1, theIntersections2);
}

TCollection_AsciiString GeometryMeasureOperations::IsGoodForSolid(Handle(GEOM_Object) theShape) {
    return myOperations->IsGoodForSolid(theShape);
}

std::string GeometryMeasureOperations::WhatIs(Handle(GEOM_Object) theShape) {
    // text is a local copy, and the std::string copies its characters, so the returned string does
    // not depend on the kit's buffer once this returns.
    const TCollection_AsciiString text = myOperations->WhatIs(theShape);
    return std::string(text.ToCString());
}

std::vector<bool> GeometryMeasureOperations::AreCoordsInside(Handle(GEOM_Object) theShape,
                                                             const std::vector<double>& coords,
                                                             double tolerance) {
    // The vector of flags comes straight from the kit, so its length is whatever the kit produces
    // for the given coords.
    return myOperations->AreCoordsInside(theShape, coords, tolerance);
}

double GeometryMeasureOperations::GetMinDistance(Handle(GEOM_Object)& theShape1,
                                                 Handle(GEOM_Object)& theShape2, double& X1,
                                                 double& Y1, double& Z1, double& X2, double& Y2,
                                                 double& Z2) {
    // The distance is the return value, and the two points come back through the six references,
    // with the first shape's point first.
    return myOperations->GetMinDistance(theShape1, theShape2, X1, Y1, Z1, X2, Y2, Z2);
}

int GeometryMeasureOperations::ClosestPoints(Handle(GEOM_Object)& theShape1,
                                             Handle(GEOM_Object)& theShape2,
                                             Handle(TColStd_HSequenceOfReal)& theDoubles) {
    // Both shapes and the sequence are taken by reference, and the int the kit returns is handed
    // back unchanged.
    return myOperations->ClosestPoints(theShape1, theShape2, theDoubles);
}

void GeometryMeasureOperations::PointCoordinates(Handle(GEOM_Object) thePoint, double& theX,
                                                 double& theY, double& theZ) {
    myOperations->PointCoordinates(thePoint, theX, theY, theZ);
}

double GeometryMeasureOperations::GetAngle(Handle(GEOM_Object) theLine1, Handle(GEOM_Object) theLine2) {
    return myOperations->GetAngle(theLine1, theLine2);
}

double GeometryMeasureOperations::GetAngleBtwVectors(Handle(GEOM_Object) theVec1,
                                                     Handle(GEOM_Object) theVec2) {
    return myOperations->GetAngleBtwVectors(theVec1, theVec2);
}

double GeometryMeasureOperations::CurveCurvatureByParam(Handle(GEOM_Object) theCurve, double& theParam) {
    // theParam is a non-const reference passed on as it is, so any change the kit makes to it is
    // seen by the caller. The surface forms below treat theUParam and theVParam the same way.
    return myOperations->CurveCurvatureByParam(theCurve, theParam);
}

XYZ GeometryMeasureOperations::GetCurveLocationByParameter(Handle(GEOM_Object) theCurve,
                                                           const double& theParam) {
    // The three coordinates start at zero so they hold defined values before the kit call. They
    // are read only when the kit reports success.
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    // Example: a curve for which the kit returns true and writes 1, 2 and 0 gives XYZ(1, 2, 0). A
    // false return gives the invalid XYZ no matter what x, y and z hold.
    if (myOperations->GetCurveLocationByParam(theCurve, theParam, x, y, z)) {
        return XYZ(x, y, z);
    }
    return XYZ::ConstructInvalid();
}

double GeometryMeasureOperations::CurveCurvatureByPoint(Handle(GEOM_Object) theCurve,
                                                        Handle(GEOM_Object) thePoint) {
    return myOperations->CurveCurvatureByPoint(theCurve, thePoint);
}

double GeometryMeasureOperations::MaxSurfaceCurvatureByParam(Handle(GEOM_Object) theSurf,
                                                             double& theUParam, double& theVParam) {
    return myOperations->MaxSurfaceCurvatureByParam(theSurf, theUParam, theVParam);
}

double GeometryMeasureOperations::MaxSurfaceCurvatureByPoint(Handle(GEOM_Object) theSurf,
                                                             Handle(GEOM_Object) thePoint) {
    return myOperations->MaxSurfaceCurvatureByPoint(theSurf, thePoint);
}

double GeometryMeasureOperations::MinSurfaceCurvatureByParam(Handle(GEOM_Object) theSurf,
                                                             double& theUParam, double& theVParam) {
    return myOperations->MinSurfaceCurvatureByParam(theSurf, theUParam, theVParam);
}

double GeometryMeasureOperations::MinSurfaceCurvatureByPoint(Handle(GEOM_Object) theSurf,
                                                             Handle(GEOM_Object) thePoint) {
    return myOperations->MinSurfaceCurvatureByPoint(theSurf, thePoint);
}

std::unordered_map<int, std::vector<double>> GeometryMeasureOperations::CalcThickness(
    const std::unordered_map<int, Handle(GEOM_Object)>& theShapes, int mode, double step,
    double radius) {
    // myOperations is not used here. The map, mode, step and radius go to RunThicknessAnalysis,
    // and its map is returned as it is.
    return RunThicknessAnalysis(theShapes, mode, step, radius);
}

}  // namespace Vorn
