#pragma once
// Facade over the kit's GEOMImpl_IMeasureOperations: kind and position of shapes, centre of mass,
// normals, basic properties and inertia, bounding boxes, tolerances, checks, distances, angles and
// curvatures. Methods call the kit operation of the same name with their own arguments and return
// the kit's result unchanged; nothing is checked, logged or caught here. The few that do more say
// so beside their declaration.
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include <Standard_Handle.hxx>
#include <TCollection_AsciiString.hxx>
#include <TColStd_HSequenceOfInteger.hxx>
#include <TColStd_HSequenceOfReal.hxx>

#include "geometry/Common/XYZ.h"
#include "geomkit/GEOMImpl_Gen.h"
#include "geomkit/GEOMImpl_IMeasureOperations.h"
#include "geomkit/GEOM_Object.h"

namespace Vorn {

class GeometryMeasureOperations {
public:
    GeometryMeasureOperations();
    ~GeometryMeasureOperations();

    // The kit operations the facade forwards to: their done flag and error
    // code tell how the last call went.
    GEOMImpl_IMeasureOperations* KitOperations() const { return myOperations; }

    GEOMImpl_IMeasureOperations::ShapeKind KindOfShape(Handle(GEOM_Object)& theShape,
                                                       Handle(TColStd_HSequenceOfInteger)& theIntegers,
                                                       Handle(TColStd_HSequenceOfReal)& theDoubles);
    void GetPosition(Handle(GEOM_Object) theShape, double& Ox, double& Oy, double& Oz, double& Zx,
                     double& Zy, double& Zz, double& Xx, double& Xy, double& Xz);
    Handle(GEOM_Object) GetCentreOfMass(Handle(GEOM_Object) theShape);
    Handle(GEOM_Object) GetVertexByIndex(Handle(GEOM_Object) theShape, int theIndex, bool theUseOri);
    // The kit's GetNormal with the face and the point.
    Handle(GEOM_Object) GetNormalRefPoint(Handle(GEOM_Object) theFace, Handle(GEOM_Object) theOptionalPoint);
    // The kit's GetNormal with the face and a null point.
    Handle(GEOM_Object) GetNormal(Handle(GEOM_Object) theFace);
    void GetBasicProperties(Handle(GEOM_Object) theShape, double theTolerance, double& theLength,
                            double& theSurfArea, double& theVolume);
    void GetInertia(Handle(GEOM_Object)& theShape, double& I11, double& I12, double& I13, double& I21,
                    double& I22, double& I23, double& I31, double& I32, double& I33, double& Ix,
                    double& Iy, double& Iz);
    void GetBoundingBox(Handle(GEOM_Object) theShape, bool precise, double& Xmin, double& Xmax,
                        double& Ymin, double& Ymax, double& Zmin, double& Zmax);
    // The kit's GetBoundingBox in its form that returns the box as a new object.
    Handle(GEOM_Object) GetBoundingBoxShape(Handle(GEOM_Object) theShape, bool precise);
    // The kit's GetOrientedBoundingBox; the flag is not passed on.
    Handle(GEOM_Object) GetOrientedBoundingBox(Handle(GEOM_Object)& theShape, double& theSize1,
                                               double& theSize2, double& theSize3, bool precise);
    void GetTolerance(Handle(GEOM_Object) theShape, double& FaceMin, double& FaceMax, double& EdgeMin,
                      double& EdgeMax, double& VertMin, double& VertMax);
    bool CheckShape(Handle(GEOM_Object) theShape, bool theIsCheckGeom,
                    std::list<GEOMImpl_IMeasureOperations::ShapeError>& theErrors);
    TCollection_AsciiString PrintShapeErrors(Handle(GEOM_Object) theShape,
                                             const std::list<GEOMImpl_IMeasureOperations::ShapeError>& theErrors);
    bool CheckSelfIntersections(Handle(GEOM_Object) theShape,
                                GEOMImpl_IMeasureOperations::SICheckLevel theCheckLevel,
                                Handle(TColStd_HSequenceOfInteger)& theIntersections);
    bool CheckSelfIntersectionsFast(Handle(GEOM_Object) theShape, float deflection, double tolerance,
                                    Handle(TColStd_HSequenceOfInteger)& theIntersections);
    bool CheckBOPArguments(const Handle(GEOM_Object)& theShape);
    bool FastIntersect(Handle(GEOM_Object)& theShape1, Handle(GEOM_Object)& theShape2, double tolerance,
                       float deflection, Handle(TColStd_HSequenceOfInteger)& theIntersections1,
                       Handle(TColStd_HSequenceOfInteger)& theIntersections2);
    TCollection_AsciiString IsGoodForSolid(Handle(GEOM_Object) theShape);
    // The kit's WhatIs text as a standard string (up to its first NUL).
    std::string WhatIs(Handle(GEOM_Object) theShape);
    // The kit's AreCoordsInside with the shape, the coordinates and the caller's tolerance.
    std::vector<bool> AreCoordsInside(Handle(GEOM_Object) theShape, const std::vector<double>& coords,
                                      double tolerance);
    double GetMinDistance(Handle(GEOM_Object)& theShape1, Handle(GEOM_Object)& theShape2, double& X1,
                          double& Y1, double& Z1, double& X2, double& Y2, double& Z2);
    int ClosestPoints(Handle(GEOM_Object)& theShape1, Handle(GEOM_Object)& theShape2,
                      Handle(TColStd_HSequenceOfReal)& theDoubles);
    void PointCoordinates(Handle(GEOM_Object) thePoint, double& theX, double& theY, double& theZ);
    double GetAngle(Handle(GEOM_Object) theLine1, Handle(GEOM_Object) theLine2);
    double GetAngleBtwVectors(Handle(GEOM_Object) theVec1, Handle(GEOM_Object) theVec2);
    double CurveCurvatureByParam(Handle(GEOM_Object) theCurve, double& theParam);
    // The kit's GetCurveLocationByParam as a valid XYZ, or XYZ::ConstructInvalid() when the kit
    // rejects the parameter.
    XYZ GetCurveLocationByParameter(Handle(GEOM_Object) theCurve, const double& theParam);
    double CurveCurvatureByPoint(Handle(GEOM_Object) theCurve, Handle(GEOM_Object) thePoint);
    double MaxSurfaceCurvatureByParam(Handle(GEOM_Object) theSurf, double& theUParam, double& theVParam);
    double MaxSurfaceCurvatureByPoint(Handle(GEOM_Object) theSurf, Handle(GEOM_Object) thePoint);
    double MinSurfaceCurvatureByParam(Handle(GEOM_Object) theSurf, double& theUParam, double& theVParam);
    double MinSurfaceCurvatureByPoint(Handle(GEOM_Object) theSurf, Handle(GEOM_Object) thePoint);
    // The thickness analysis of faces given by shape ID: seven numbers per sample (x, y, z, nx, ny,
    // nz, thickness, -1 meaning no opposite wall found).
    std::unordered_map<int, std::vector<double>> CalcThickness(
        const std::unordered_map<int, Handle(GEOM_Object)>& theShapes, int mode, double step,
        double radius);

private:
    GEOMImpl_Gen* myEngine;
    GEOM_Engine* myKernelEngine;
    GEOMImpl_IMeasureOperations* myOperations;
};

}  // namespace Vorn
