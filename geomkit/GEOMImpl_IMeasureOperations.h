#pragma once
// Measuring shapes: kind and position, properties, boxes, tolerances,
// checks, distances, angles and curvatures.
//
// Conventions of this family:
// - angles are returned in degrees (GetAngle, GetAngleBtwVectors);
// - curve parameters (CurveCurvatureByParam, GetCurveLocationByParam) are
//   normalised: 0 is the start and 1 the end of the edge, whatever the
//   underlying curve's own parametrisation;
// - surface parameters (the ...SurfaceCurvatureByParam operations) are
//   normalised the same way over the face's parametric bounds in U and V;
// - the precise bounding box is the tight one (no tolerance enlargement);
//   the other one is Open CASCADE's fast box enlarged by the tolerances.
#include <list>
#include <vector>

#include <BRepCheck_Status.hxx>
#include <TColStd_HSequenceOfInteger.hxx>
#include <TColStd_HSequenceOfReal.hxx>
#include <TCollection_AsciiString.hxx>

#include "geomkit/GEOM_IOperations.h"

class VORN_API GEOMImpl_IMeasureOperations : public GEOM_IOperations {
public:
    explicit GEOMImpl_IMeasureOperations(GEOM_Engine* engine) : GEOM_IOperations(engine) {}

    enum ShapeKind {
        SK_NO_SHAPE,
        SK_COMPOUND,
        SK_COMPSOLID,
        SK_SHELL,
        SK_WIRE,
        SK_SPHERE,
        SK_CYLINDER,
        SK_BOX,
        SK_ROTATED_BOX,
        SK_TORUS,
        SK_CONE,
        SK_POLYHEDRON,
        SK_SOLID,
        SK_SPHERE2D,
        SK_CYLINDER2D,
        SK_TORUS2D,
        SK_CONE2D,
        SK_DISK_CIRCLE,
        SK_DISK_ELLIPSE,
        SK_POLYGON,
        SK_PLANE,
        SK_PLANAR,
        SK_FACE,
        SK_CIRCLE,
        SK_ARC_CIRCLE,
        SK_ELLIPSE,
        SK_ARC_ELLIPSE,
        SK_LINE,
        SK_SEGMENT,
        SK_EDGE,
        SK_VERTEX,
        SK_LCS,
        SK_ADVANCED
    };

    enum SICheckLevel {
        SI_V_V = 0,
        SI_V_E = 1,
        SI_E_E = 2,
        SI_V_F = 3,
        SI_E_F = 4,
        SI_ALL = 5
    };

    // One kind of fault found by CheckShape: its status and the sub-shape
    // IDs (indices in TopExp::MapShapes of the checked shape, all types) of
    // the sub-shapes that show it.
    struct ShapeError {
        BRepCheck_Status error = BRepCheck_NoError;
        std::list<int> incriminated;
    };

    // The kind of a shape and its parameters. Both sequences are always
    // replaced by new ones. Points and directions are x, y, z triples.
    // theDoubles by kind:
    //   SK_VERTEX: point; SK_SEGMENT: first point, last point;
    //   SK_CIRCLE: centre, normal, radius (SK_ARC_CIRCLE: then the first and
    //   last points); SK_ELLIPSE: centre, normal, major and minor radii
    //   (SK_ARC_ELLIPSE: then the end points);
    //   SK_DISK_CIRCLE: centre, normal, radius; SK_DISK_ELLIPSE: centre,
    //   normal, radii; SK_POLYGON, SK_PLANAR: centre of mass, normal;
    //   SK_PLANE: origin, normal; SK_SPHERE2D, SK_SPHERE: centre, radius;
    //   SK_CYLINDER2D, SK_CYLINDER: base centre, axis, radius, height;
    //   SK_CONE2D, SK_CONE: base centre, axis, base radius, top radius,
    //   height; SK_TORUS2D, SK_TORUS: centre, axis, major and minor radii;
    //   SK_BOX: centre, sizes along X, Y, Z; SK_ROTATED_BOX: centre, Z axis,
    //   X axis, sizes along X, Y, Z of the box's own axes.
    // theIntegers, for compounds, compsolids, polyhedra and other solids: the
    // numbers of distinct solids, shells, faces, wires, edges and vertices;
    // for shells and wires the same after a first 1 (closed) or 0 (open).
    ShapeKind KindOfShape(Handle(GEOM_Object) theShape,
                          Handle(TColStd_HSequenceOfInteger)& theIntegers,
                          Handle(TColStd_HSequenceOfReal)& theDoubles);

    // Origin, Z direction and X direction of GEOMUtils::GetPosition.
    void GetPosition(Handle(GEOM_Object) theShape, double& Ox, double& Oy, double& Oz,
                     double& Zx, double& Zy, double& Zz, double& Xx, double& Xy, double& Xz);

    Handle(GEOM_Object) GetCentreOfMass(Handle(GEOM_Object) theShape);

    // The vertex of the given 0-based index among the shape's vertices in
    // TopExp::MapShapes order; with theUseOri and an edge, index 0 is the
    // first vertex of the edge in its orientation.
    Handle(GEOM_Object) GetVertexByIndex(Handle(GEOM_Object) theShape, int theIndex, bool theUseOri);

    // A vector (an edge of length 1 from the point on the face) along the
    // face normal at the projection of the point, or at the middle of the
    // face's parametric range when the point is null.
    Handle(GEOM_Object) GetNormal(Handle(GEOM_Object) theFace, Handle(GEOM_Object) theOptionalPoint);

    void GetBasicProperties(Handle(GEOM_Object) theShape, double theTolerance,
                            double& theLength, double& theSurfArea, double& theVolume);

    // Matrix of inertia at the centre of mass (I11..I33) and the principal
    // moments (Ix, Iy, Iz) of the volume (solids), area (faces) or length.
    void GetInertia(Handle(GEOM_Object) theShape,
                    double& I11, double& I12, double& I13,
                    double& I21, double& I22, double& I23,
                    double& I31, double& I32, double& I33,
                    double& Ix, double& Iy, double& Iz);

    void GetBoundingBox(Handle(GEOM_Object) theShape, bool precise,
                        double& Xmin, double& Xmax, double& Ymin, double& Ymax,
                        double& Zmin, double& Zmax);
    // The bounding box as a new box solid (a face or an edge when the box
    // is flat in one or two directions).
    Handle(GEOM_Object) GetBoundingBox(Handle(GEOM_Object) theShape, bool precise);

    // The oriented box as a new object and its three side lengths, largest
    // first.
    Handle(GEOM_Object) GetOrientedBoundingBox(Handle(GEOM_Object) theShape,
                                               double& theSize1, double& theSize2, double& theSize3);

    void GetTolerance(Handle(GEOM_Object) theShape,
                      double& FaceMin, double& FaceMax,
                      double& EdgeMin, double& EdgeMax,
                      double& VertMin, double& VertMax);

    // True when the shape is valid. theErrors receives the faults found.
    bool CheckShape(Handle(GEOM_Object) theShape, bool theIsCheckGeom,
                    std::list<ShapeError>& theErrors);
    TCollection_AsciiString PrintShapeErrors(Handle(GEOM_Object) theShape,
                                             const std::list<ShapeError>& theErrors);

    // True when no self-intersection is found; theIntersections receives
    // pairs of sub-shape indices that interfere.
    bool CheckSelfIntersections(Handle(GEOM_Object) theShape, SICheckLevel theCheckLevel,
                                Handle(TColStd_HSequenceOfInteger)& theIntersections);
    // The fast checks mesh the shapes within the tessellation's memory
    // bound (IsolatedTessellation.h); a bound variable that holds a value
    // it does not take throws SettingError before anything is done.
    bool CheckSelfIntersectionsFast(Handle(GEOM_Object) theShape, float deflection,
                                    double tolerance,
                                    Handle(TColStd_HSequenceOfInteger)& theIntersections);
    bool CheckBOPArguments(const Handle(GEOM_Object)& theShape);
    // True when the shapes interfere; the sequences receive the indices of
    // the interfering faces of each shape.
    bool FastIntersect(Handle(GEOM_Object) theShape1, Handle(GEOM_Object) theShape2,
                       double tolerance, float deflection,
                       Handle(TColStd_HSequenceOfInteger)& theIntersections1,
                       Handle(TColStd_HSequenceOfInteger)& theIntersections2);

    // An empty text when the shells of the shape can form a solid, otherwise
    // the reason.
    TCollection_AsciiString IsGoodForSolid(Handle(GEOM_Object) theShape);
    // A description: numbers of sub-shapes of each type.
    TCollection_AsciiString WhatIs(Handle(GEOM_Object) theShape);

    // One flag per point (x, y, z triples): inside the solid or on its
    // boundary within the tolerance.
    std::vector<bool> AreCoordsInside(Handle(GEOM_Object) theShape,
                                      const std::vector<double>& coords, double tolerance);

    // The minimal distance and the two closest points; -1 on failure.
    double GetMinDistance(Handle(GEOM_Object) theShape1, Handle(GEOM_Object) theShape2,
                          double& X1, double& Y1, double& Z1, double& X2, double& Y2, double& Z2);
    // The number of solutions; theDoubles receives six numbers per solution
    // (the point on the first shape, then the point on the second).
    int ClosestPoints(Handle(GEOM_Object) theShape1, Handle(GEOM_Object) theShape2,
                      Handle(TColStd_HSequenceOfReal)& theDoubles);

    void PointCoordinates(Handle(GEOM_Object) thePoint, double& theX, double& theY, double& theZ);

    // Angle between two linear edges in degrees, 0 to 90; -1 on failure.
    double GetAngle(Handle(GEOM_Object) theLine1, Handle(GEOM_Object) theLine2);
    // Angle between two vectors (edges from first to last vertex) in degrees,
    // 0 to 180; -1 on failure.
    double GetAngleBtwVectors(Handle(GEOM_Object) theVec1, Handle(GEOM_Object) theVec2);

    // What the curvature operations return on failure. Every curvature they
    // compute is a magnitude (never negative), so no result takes this value.
    static constexpr double kCurvatureFailed = -1.0;

    // The curvature of the edge's curve (a magnitude).
    double CurveCurvatureByParam(Handle(GEOM_Object) theCurve, double theParam);
    double CurveCurvatureByPoint(Handle(GEOM_Object) theCurve, Handle(GEOM_Object) thePoint);
    // The point of the edge (or wire) at the normalised parameter.
    bool GetCurveLocationByParam(Handle(GEOM_Object) theCurve, double theParam,
                                 double& theX, double& theY, double& theZ);
    // The largest (Max) or smallest (Min) principal curvature of the face as
    // a magnitude, whatever the face's orientation: a cylinder of radius 5
    // gives 0.2 and 0, a sphere of radius 5 gives 0.2 for both. Where the
    // curvature is not defined (a sphere's pole, a degenerate bound) the
    // value is the limit from inside the face.
    double MaxSurfaceCurvatureByParam(Handle(GEOM_Object) theSurf, double theUParam, double theVParam);
    double MaxSurfaceCurvatureByPoint(Handle(GEOM_Object) theSurf, Handle(GEOM_Object) thePoint);
    double MinSurfaceCurvatureByParam(Handle(GEOM_Object) theSurf, double theUParam, double theVParam);
    double MinSurfaceCurvatureByPoint(Handle(GEOM_Object) theSurf, Handle(GEOM_Object) thePoint);

private:
    // Meshes the shapes in turn for the fast checks with this deflection within the
    // tessellation's memory bound (geomkit/IsolatedTessellation.h);
    // otherwise false with the reason as the error code. An interruption
    // throws.
    bool MeshForCheck(const std::vector<TopoDS_Shape>& theShapes, double theDeflection);
    // The surface curvatures: the largest (theMax) or smallest principal
    // curvature of the face at the projection of *thePoint or, when
    // thePoint is null, at the normalised parameters.
    double FaceCurvature(Handle(GEOM_Object) theSurf, const Handle(GEOM_Object)* thePoint,
                         double theUParam, double theVParam, bool theMax);
    // GetAngle (theAsLines) and GetAngleBtwVectors.
    double AngleBetween(Handle(GEOM_Object) theFirst, Handle(GEOM_Object) theSecond, bool theAsLines);
};
