// Basic construction operations of the kit.
//
// Conventions of this family (decided once, relied on by the tests):
// - Every failure returns a null handle (false, an empty text) with the
//   reason in the error code; null handles, objects without a shape and
//   numbers that are NaN or infinite are refused the same way.
// - A point is a vertex. A vector is an edge, directed from its first vertex
//   to its last one (edge orientation respected); zero-length vectors are
//   refused. A line is a straight edge of finite length.
// - Curve parameters (MakePointOnCurve, MakeTangentOnCurve) are normalised:
//   0 is the start of the edge's parameter range, 1 its end. With
//   takeOrientationIntoAccount a reversed edge is measured from its other
//   end. Surface parameters (MakePointOnSurface, MakeTangentPlaneOnFace) are
//   normalised in the same way over the face's UV bounds. Parameters
//   outside [0, 1] fail.
// - MakePointOnCurveByLength measures the length along the curve from the
//   curve end nearest to the start point; a negative length measures from
//   the opposite end. A length beyond the curve fails.
// - ...ByCoord operations project the given coordinates onto the curve or
//   face and return the nearest point.
// - MakePointOnLinesIntersection returns the common point of two edges
//   (a compound of vertices when they meet more than once).
// - MakeVectorDXDYDZ is an edge from the origin to (dx, dy, dz).
//   MakeTangentOnCurve is a unit-length edge starting on the curve.
// - MakeLine(point, direction) is the edge from the point to the point
//   moved by the direction vector (its length is the vector's length).
// - MakeLineTwoFaces: the section of the two faces (an edge, or a compound
//   when the section has several edges).
// - Planes are square planar faces of side theSize (> 0), centred on the
//   given point (MakePlanePntVec), on the first point (MakePlaneThreePnt),
//   on the face's centre of mass (MakePlaneFace), on the start of the first
//   vector (MakePlane2Vec) or on the origin of the coordinate system
//   (MakePlaneLCS, orientation 1 = its XY plane, 2 = YZ, 3 = ZX).
// - A marker (local coordinate system) is a square planar face of side 1
//   whose plane carries the system itself: origin at the face centre, X and
//   Z (normal) as given. MakeMarkerFromShape reads a marker face back, takes
//   any other planar face's plane axes at its centre, a straight edge's
//   direction as Z at its centre, and for anything else the global axes at
//   the centre of mass.
#include "geomkit/GEOMImpl_IBasicOperations.h"

#include <algorithm>
#include <cmath>

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepAlgoAPI_Section.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepClass_FaceClassifier.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <GeomLProp_SLProps.hxx>
#include <Geom_Curve.hxx>
#include <Geom_Plane.hxx>
#include <Geom_Surface.hxx>
#include <TopExp.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Vertex.hxx>
#include <gp_Pln.hxx>
#include <gp_Pnt2d.hxx>

#include "geomkit/GEOMImpl_PrimTools.h"

using namespace GEOMImpl_PrimTools;

namespace {

TopoDS_Shape Vertex(const gp_Pnt& p) { return BRepBuilderAPI_MakeVertex(p).Shape(); }

// Parameter of an edge's curve at a normalised position t in [0, 1].
double EdgeParameter(const TopoDS_Edge& edge, double t, bool orientation) {
    double first = 0.0, last = 0.0;
    BRep_Tool::Range(edge, first, last);
    if (orientation && edge.Orientation() == TopAbs_REVERSED) {
        t = 1.0 - t;
    }
    return first + t * (last - first);
}

bool InUnitRange(double t) { return t >= -1e-12 && t <= 1.0 + 1e-12; }

// Point of the face's surface at normalised (u, v) over the face bounds.
bool FaceUV(const TopoDS_Face& face, double u, double v, double& uPar, double& vPar) {
    double u1, u2, v1, v2;
    BRepTools::UVBounds(face, u1, u2, v1, v2);
    uPar = u1 + u * (u2 - u1);
    vPar = v1 + v * (v2 - v1);
    return true;
}

}  // namespace

Handle(GEOM_Object) GEOMImpl_IBasicOperations::MakePointXYZ(double theX, double theY, double theZ) {
    return Run([&]() -> Handle(GEOM_Object) {
        PRIM_REQUIRE_FINITE(theX, theY, theZ);
        return MakeObject(Vertex(gp_Pnt(theX, theY, theZ)));
    });
}

Handle(GEOM_Object) GEOMImpl_IBasicOperations::MakePointWithReference(
    Handle(GEOM_Object) theReference, double theX, double theY, double theZ) {
    return Run([&]() -> Handle(GEOM_Object) {
        PRIM_REQUIRE_FINITE(theX, theY, theZ);
        gp_Pnt ref;
        PRIM_REFUSE_IF(ReadPoint(theReference, ref, "reference point"));
        return MakeObject(Vertex(ref.Translated(gp_Vec(theX, theY, theZ))));
    });
}

Handle(GEOM_Object) GEOMImpl_IBasicOperations::MakePointOnCurve(Handle(GEOM_Object) theCurve,
                                                                double theParameter,
                                                                bool takeOrientationIntoAccount) {
    return Run([&]() -> Handle(GEOM_Object) {
        PRIM_REQUIRE_FINITE(theParameter);
        TopoDS_Edge edge;
        PRIM_REFUSE_IF(ReadEdge(theCurve, edge, "curve"));
        PRIM_FAIL_IF(!InUnitRange(theParameter), "The curve parameter must lie between 0 and 1");
        BRepAdaptor_Curve curve(edge);
        double t = EdgeParameter(edge, theParameter, takeOrientationIntoAccount);
        return MakeObject(Vertex(curve.Value(t)));
    });
}

Handle(GEOM_Object) GEOMImpl_IBasicOperations::MakePointOnCurveByLength(
    Handle(GEOM_Object) theCurve, double theLength, Handle(GEOM_Object) theStartPoint) {
    return Run([&]() -> Handle(GEOM_Object) {
        PRIM_REQUIRE_FINITE(theLength);
        TopoDS_Edge edge;
        PRIM_REFUSE_IF(ReadEdge(theCurve, edge, "curve"));
        gp_Pnt start;
        PRIM_REFUSE_IF(ReadPoint(theStartPoint, start, "start point"));
        BRepAdaptor_Curve curve(edge);
        double first = curve.FirstParameter(), last = curve.LastParameter();
        double total = GCPnts_AbscissaPoint::Length(curve);
        PRIM_FAIL_IF(std::abs(theLength) > total + Precision::Confusion(),
                     "The length exceeds the length of the curve");
        bool fromFirst = curve.Value(first).Distance(start) <= curve.Value(last).Distance(start);
        if (theLength < 0) {
            fromFirst = !fromFirst;
        }
        double length = std::min(std::abs(theLength), total);
        GCPnts_AbscissaPoint abscissa(curve, fromFirst ? length : -length,
                                      fromFirst ? first : last);
        PRIM_FAIL_IF(!abscissa.IsDone(), "Cannot find the point at this length on the curve");
        return MakeObject(Vertex(curve.Value(abscissa.Parameter())));
    });
}

Handle(GEOM_Object) GEOMImpl_IBasicOperations::MakePointOnCurveByCoord(Handle(GEOM_Object) theCurve,
                                                                       double theXParam,
                                                                       double theYParam,
                                                                       double theZParam) {
    return Run([&]() -> Handle(GEOM_Object) {
        PRIM_REQUIRE_FINITE(theXParam, theYParam, theZParam);
        TopoDS_Edge edge;
        PRIM_REFUSE_IF(ReadEdge(theCurve, edge, "curve"));
        double first, last;
        Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
        PRIM_FAIL_IF(curve.IsNull(), "The edge has no 3D curve");
        GeomAPI_ProjectPointOnCurve proj(gp_Pnt(theXParam, theYParam, theZParam), curve, first,
                                         last);
        gp_Pnt result;
        if (proj.NbPoints() > 0) {
            result = proj.NearestPoint();
        } else {
            // The nearest end of the edge.
            gp_Pnt p(theXParam, theYParam, theZParam);
            gp_Pnt a = curve->Value(first), b = curve->Value(last);
            result = a.Distance(p) <= b.Distance(p) ? a : b;
        }
        return MakeObject(Vertex(result));
    });
}

Handle(GEOM_Object) GEOMImpl_IBasicOperations::MakePointOnLinesIntersection(
    Handle(GEOM_Object) theLine1, Handle(GEOM_Object) theLine2) {
    return Run([&]() -> Handle(GEOM_Object) {
        TopoDS_Shape s1, s2;
        PRIM_REFUSE_IF(ReadShape(theLine1, s1, "first line"));
        PRIM_REFUSE_IF(ReadShape(theLine2, s2, "second line"));
        BRepExtrema_DistShapeShape dist(s1, s2);
        PRIM_FAIL_IF(!dist.IsDone() || dist.NbSolution() == 0, "Cannot intersect the lines");
        PRIM_FAIL_IF(dist.Value() > 1e-6, "The lines do not intersect");
        std::vector<gp_Pnt> points;
        for (int i = 1; i <= dist.NbSolution(); ++i) {
            gp_Pnt p = dist.PointOnShape1(i);
            bool known = false;
            for (const gp_Pnt& q : points) {
                known = known || q.Distance(p) <= 1e-6;
            }
            if (!known) {
                points.push_back(p);
            }
        }
        if (points.size() == 1) {
            return MakeObject(Vertex(points.front()));
        }
        BRep_Builder builder;
        TopoDS_Compound compound;
        builder.MakeCompound(compound);
        for (const gp_Pnt& p : points) {
            builder.Add(compound, Vertex(p));
        }
        return MakeObject(compound);
    });
}

Handle(GEOM_Object) GEOMImpl_IBasicOperations::MakePointOnSurface(Handle(GEOM_Object) theSurface,
                                                                  double theUParameter,
                                                                  double theVParameter) {
    return Run([&]() -> Handle(GEOM_Object) {
        PRIM_REQUIRE_FINITE(theUParameter, theVParameter);
        TopoDS_Face face;
        PRIM_REFUSE_IF(ReadFace(theSurface, face, "surface"));
        PRIM_FAIL_IF(!InUnitRange(theUParameter) || !InUnitRange(theVParameter),
                     "The surface parameters must lie between 0 and 1");
        double u, v;
        FaceUV(face, theUParameter, theVParameter, u, v);
        BRepAdaptor_Surface surface(face);
        return MakeObject(Vertex(surface.Value(u, v)));
    });
}

Handle(GEOM_Object) GEOMImpl_IBasicOperations::MakePointOnSurfaceByCoord(
    Handle(GEOM_Object) theSurface, double theXParam, double theYParam, double theZParam) {
    return Run([&]() -> Handle(GEOM_Object) {
        PRIM_REQUIRE_FINITE(theXParam, theYParam, theZParam);
        TopoDS_Face face;
        PRIM_REFUSE_IF(ReadFace(theSurface, face, "surface"));
        // The nearest point of the bounded face, not of its infinite surface.
        TopoDS_Shape probe = Vertex(gp_Pnt(theXParam, theYParam, theZParam));
        BRepExtrema_DistShapeShape dist(face, probe);
        PRIM_FAIL_IF(!dist.IsDone() || dist.NbSolution() == 0,
                     "Cannot project the point onto the surface");
        return MakeObject(Vertex(dist.PointOnShape1(1)));
    });
}

Handle(GEOM_Object) GEOMImpl_IBasicOperations::MakePointOnFace(Handle(GEOM_Object) theFace) {
    return Run([&]() -> Handle(GEOM_Object) {
        TopoDS_Face face;
        PRIM_REFUSE_IF(ReadFace(theFace, face, "face"));
        // A point strictly inside the face: the middle of the UV box when it is
        // inside, otherwise the first inside point of a refining grid.
        double u1, u2, v1, v2;
        BRepTools::UVBounds(face, u1, u2, v1, v2);
        BRepAdaptor_Surface surface(face);
        const double tol = BRep_Tool::Tolerance(face);
        for (int n = 1; n <= 64; n *= 2) {
            for (int i = 0; i < n; ++i) {
                for (int j = 0; j < n; ++j) {
                    double u = u1 + (i + 0.5) / n * (u2 - u1);
                    double v = v1 + (j + 0.5) / n * (v2 - v1);
                    BRepClass_FaceClassifier classifier(face, gp_Pnt2d(u, v), tol);
                    if (classifier.State() == TopAbs_IN) {
                        return MakeObject(Vertex(surface.Value(u, v)));
                    }
                }
            }
        }
        SetErrorCode("Cannot find a point inside the face");
        return nullptr;
    });
}

Handle(GEOM_Object) GEOMImpl_IBasicOperations::MakeVectorDXDYDZ(double theDX, double theDY,
                                                                double theDZ) {
    return Run([&]() -> Handle(GEOM_Object) {
        PRIM_REQUIRE_FINITE(theDX, theDY, theDZ);
        gp_Vec vec(theDX, theDY, theDZ);
        PRIM_FAIL_IF(vec.Magnitude() <= kLinearTol, "The vector has zero length");
        return MakeObject(
            BRepBuilderAPI_MakeEdge(gp::Origin(), gp::Origin().Translated(vec)).Shape());
    });
}

Handle(GEOM_Object) GEOMImpl_IBasicOperations::MakeVectorTwoPnt(Handle(GEOM_Object) thePnt1,
                                                                Handle(GEOM_Object) thePnt2) {
    return Run([&]() -> Handle(GEOM_Object) {
        gp_Pnt p1, p2;
        PRIM_REFUSE_IF(ReadPoint(thePnt1, p1, "first point"));
        PRIM_REFUSE_IF(ReadPoint(thePnt2, p2, "second point"));
        PRIM_FAIL_IF(p1.Distance(p2) <= kLinearTol, "The points coincide");
        return MakeObject(BRepBuilderAPI_MakeEdge(p1, p2).Shape());
    });
}

Handle(GEOM_Object) GEOMImpl_IBasicOperations::MakeTangentOnCurve(
    const Handle(GEOM_Object)& theCurve, double theParameter) {
    return Run([&]() -> Handle(GEOM_Object) {
        PRIM_REQUIRE_FINITE(theParameter);
        TopoDS_Edge edge;
        PRIM_REFUSE_IF(ReadEdge(theCurve, edge, "curve"));
        PRIM_FAIL_IF(!InUnitRange(theParameter), "The curve parameter must lie between 0 and 1");
        BRepAdaptor_Curve curve(edge);
        double t = EdgeParameter(edge, theParameter, true);
        gp_Pnt p;
        gp_Vec d1;
        curve.D1(t, p, d1);
        PRIM_FAIL_IF(d1.Magnitude() <= kLinearTol, "The curve has no tangent at this parameter");
        if (edge.Orientation() == TopAbs_REVERSED) {
            d1.Reverse();
        }
        return MakeObject(BRepBuilderAPI_MakeEdge(p, p.Translated(d1.Normalized())).Shape());
    });
}

Handle(GEOM_Object) GEOMImpl_IBasicOperations::MakeLineTwoPnt(Handle(GEOM_Object) thePnt1,
                                                              Handle(GEOM_Object) thePnt2) {
    // A line between two points is the same edge as the vector between them.
    return MakeVectorTwoPnt(thePnt1, thePnt2);
}

Handle(GEOM_Object) GEOMImpl_IBasicOperations::MakeLineTwoFaces(Handle(GEOM_Object) theFace1,
                                                                Handle(GEOM_Object) theFace2) {
    return Run([&]() -> Handle(GEOM_Object) {
        TopoDS_Face f1, f2;
        PRIM_REFUSE_IF(ReadFace(theFace1, f1, "first face"));
        PRIM_REFUSE_IF(ReadFace(theFace2, f2, "second face"));
        BRepAlgoAPI_Section section(f1, f2, Standard_False);
        section.ComputePCurveOn1(Standard_False);
        section.Approximation(Standard_True);
        section.Build();
        PRIM_FAIL_IF(!section.IsDone(), "Cannot intersect the faces");
        std::vector<TopoDS_Shape> edges = SubShapes(section.Shape(), TopAbs_EDGE);
        PRIM_FAIL_IF(edges.empty(), "The faces do not intersect along a line");
        if (edges.size() == 1) {
            return MakeObject(edges.front());
        }
        return MakeObject(section.Shape());
    });
}

Handle(GEOM_Object) GEOMImpl_IBasicOperations::MakeLine(Handle(GEOM_Object) thePnt,
                                                        Handle(GEOM_Object) theDir) {
    return Run([&]() -> Handle(GEOM_Object) {
        gp_Pnt p;
        gp_Vec dir;
        PRIM_REFUSE_IF(ReadPoint(thePnt, p, "point"));
        PRIM_REFUSE_IF(ReadVector(theDir, dir, "direction"));
        return MakeObject(BRepBuilderAPI_MakeEdge(p, p.Translated(dir)).Shape());
    });
}

Handle(GEOM_Object) GEOMImpl_IBasicOperations::MakePlaneThreePnt(Handle(GEOM_Object) thePnt1,
                                                                 Handle(GEOM_Object) thePnt2,
                                                                 Handle(GEOM_Object) thePnt3,
                                                                 double theSize) {
    return Run([&]() -> Handle(GEOM_Object) {
        PRIM_REQUIRE_FINITE(theSize);
        gp_Pnt p1, p2, p3;
        PRIM_REFUSE_IF(ReadPoint(thePnt1, p1, "first point"));
        PRIM_REFUSE_IF(ReadPoint(thePnt2, p2, "second point"));
        PRIM_REFUSE_IF(ReadPoint(thePnt3, p3, "third point"));
        PRIM_FAIL_IF(theSize <= kLinearTol, "The size of the plane must be positive");
        gp_Vec a(p1, p2), b(p1, p3);
        gp_Vec n = a.Crossed(b);
        PRIM_FAIL_IF(a.Magnitude() <= kLinearTol || n.Magnitude() <= kLinearTol * a.Magnitude(),
                     "The points lie on one line");
        return MakeObject(SquareFace(gp_Ax3(p1, gp_Dir(n), gp_Dir(a)), theSize));
    });
}

Handle(GEOM_Object) GEOMImpl_IBasicOperations::MakePlanePntVec(Handle(GEOM_Object) thePnt,
                                                               Handle(GEOM_Object) theVec,
                                                               double theSize) {
    return Run([&]() -> Handle(GEOM_Object) {
        PRIM_REQUIRE_FINITE(theSize);
        gp_Pnt p;
        gp_Vec n;
        PRIM_REFUSE_IF(ReadPoint(thePnt, p, "point"));
        PRIM_REFUSE_IF(ReadVector(theVec, n, "normal vector"));
        PRIM_FAIL_IF(theSize <= kLinearTol, "The size of the plane must be positive");
        return MakeObject(SquareFace(gp_Ax3(p, gp_Dir(n)), theSize));
    });
}

Handle(GEOM_Object) GEOMImpl_IBasicOperations::MakePlaneFace(Handle(GEOM_Object) theFace,
                                                             double theSize) {
    return Run([&]() -> Handle(GEOM_Object) {
        PRIM_REQUIRE_FINITE(theSize);
        TopoDS_Face face;
        PRIM_REFUSE_IF(ReadFace(theFace, face, "face"));
        PRIM_FAIL_IF(theSize <= kLinearTol, "The size of the plane must be positive");
        Handle(Geom_Plane) plane = Handle(Geom_Plane)::DownCast(BRep_Tool::Surface(face));
        PRIM_FAIL_IF(plane.IsNull(), "The face is not planar");
        // The plane of the face as the face sees it, centred on the face.
        gp_Ax3 axes;
        std::string why;
        PRIM_FAIL_IF(!AxesOf(face, axes, why), why.c_str());
        return MakeObject(SquareFace(axes, theSize));
    });
}

Handle(GEOM_Object) GEOMImpl_IBasicOperations::MakePlane2Vec(Handle(GEOM_Object) theVec1,
                                                             Handle(GEOM_Object) theVec2,
                                                             double theSize) {
    return Run([&]() -> Handle(GEOM_Object) {
        PRIM_REQUIRE_FINITE(theSize);
        gp_Vec v1, v2;
        PRIM_REFUSE_IF(ReadVector(theVec1, v1, "first vector"));
        PRIM_REFUSE_IF(ReadVector(theVec2, v2, "second vector"));
        PRIM_FAIL_IF(theSize <= kLinearTol, "The size of the plane must be positive");
        gp_Vec n = v1.Crossed(v2);
        PRIM_FAIL_IF(n.Magnitude() <= 1e-9 * v1.Magnitude() * v2.Magnitude(),
                     "The vectors are parallel");
        TopoDS_Edge e1;
        std::string ignored;
        EdgeOf(theVec1->GetValue(), e1, ignored);
        TopoDS_Vertex a, b;
        TopExp::Vertices(e1, a, b, Standard_True);
        return MakeObject(SquareFace(gp_Ax3(BRep_Tool::Pnt(a), gp_Dir(n), gp_Dir(v1)), theSize));
    });
}

Handle(GEOM_Object) GEOMImpl_IBasicOperations::MakePlaneLCS(Handle(GEOM_Object) theLCS,
                                                            double theSize, int theOrientation) {
    return Run([&]() -> Handle(GEOM_Object) {
        PRIM_REQUIRE_FINITE(theSize);
        TopoDS_Shape shape;
        PRIM_REFUSE_IF(ReadShape(theLCS, shape, "coordinate system"));
        PRIM_FAIL_IF(theSize <= kLinearTol, "The size of the plane must be positive");
        PRIM_FAIL_IF(theOrientation < 1 || theOrientation > 3,
                     "The orientation must be 1 (XY), 2 (YZ) or 3 (ZX)");
        gp_Ax3 lcs;
        std::string why;
        PRIM_FAIL_IF(!AxesOf(shape, lcs, why), why.c_str());
        gp_Ax3 axes = lcs;
        if (theOrientation == 2) {
            axes = gp_Ax3(lcs.Location(), lcs.XDirection(), lcs.YDirection());
        } else if (theOrientation == 3) {
            axes = gp_Ax3(lcs.Location(), lcs.YDirection(), lcs.Direction());
        }
        return MakeObject(SquareFace(axes, theSize));
    });
}

Handle(GEOM_Object) GEOMImpl_IBasicOperations::MakeMarker(double theOX, double theOY, double theOZ,
                                                          double theXDX, double theXDY,
                                                          double theXDZ, double theYDX,
                                                          double theYDY, double theYDZ) {
    return Run([&]() -> Handle(GEOM_Object) {
        PRIM_REQUIRE_FINITE(theOX, theOY, theOZ, theXDX, theXDY, theXDZ, theYDX, theYDY, theYDZ);
        gp_Vec x(theXDX, theXDY, theXDZ), y(theYDX, theYDY, theYDZ);
        PRIM_FAIL_IF(x.Magnitude() <= kLinearTol || y.Magnitude() <= kLinearTol,
                     "The axis vectors of the marker must not be zero");
        gp_Vec z = x.Crossed(y);
        PRIM_FAIL_IF(z.Magnitude() <= 1e-9 * x.Magnitude() * y.Magnitude(),
                     "The axis vectors of the marker are parallel");
        return MakeObject(
            SquareFace(gp_Ax3(gp_Pnt(theOX, theOY, theOZ), gp_Dir(z), gp_Dir(x)), 1.0));
    });
}

Handle(GEOM_Object) GEOMImpl_IBasicOperations::MakeMarkerFromShape(
    const Handle(GEOM_Object)& theShape) {
    return Run([&]() -> Handle(GEOM_Object) {
        TopoDS_Shape shape;
        PRIM_REFUSE_IF(ReadShape(theShape, shape, "shape"));
        gp_Ax3 axes;
        std::string why;
        PRIM_FAIL_IF(!AxesOf(shape, axes, why), why.c_str());
        return MakeObject(SquareFace(axes, 1.0));
    });
}

Handle(GEOM_Object) GEOMImpl_IBasicOperations::MakeMarkerPntTwoVec(
    const Handle(GEOM_Object)& theOrigin, const Handle(GEOM_Object)& theXVec,
    const Handle(GEOM_Object)& theYVec) {
    return Run([&]() -> Handle(GEOM_Object) {
        gp_Pnt o;
        gp_Vec x, y;
        PRIM_REFUSE_IF(ReadPoint(theOrigin, o, "origin"));
        PRIM_REFUSE_IF(ReadVector(theXVec, x, "X vector"));
        PRIM_REFUSE_IF(ReadVector(theYVec, y, "Y vector"));
        gp_Vec z = x.Crossed(y);
        PRIM_FAIL_IF(z.Magnitude() <= 1e-9 * x.Magnitude() * y.Magnitude(),
                     "The axis vectors of the marker are parallel");
        return MakeObject(SquareFace(gp_Ax3(o, gp_Dir(z), gp_Dir(x)), 1.0));
    });
}

Handle(GEOM_Object) GEOMImpl_IBasicOperations::MakeTangentPlaneOnFace(
    const Handle(GEOM_Object)& theFace, double theParamU, double theParamV, double theSize) {
    return Run([&]() -> Handle(GEOM_Object) {
        PRIM_REQUIRE_FINITE(theParamU, theParamV, theSize);
        TopoDS_Face face;
        PRIM_REFUSE_IF(ReadFace(theFace, face, "face"));
        PRIM_FAIL_IF(theSize <= kLinearTol, "The size of the plane must be positive");
        PRIM_FAIL_IF(!InUnitRange(theParamU) || !InUnitRange(theParamV),
                     "The surface parameters must lie between 0 and 1");
        double u, v;
        FaceUV(face, theParamU, theParamV, u, v);
        Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
        GeomLProp_SLProps props(surface, u, v, 1, Precision::Confusion());
        PRIM_FAIL_IF(!props.IsNormalDefined(), "The face has no normal at these parameters");
        gp_Dir normal = props.Normal();
        if (face.Orientation() == TopAbs_REVERSED) {
            normal.Reverse();
        }
        gp_Ax3 axes(props.Value(), normal);
        if (props.D1U().Magnitude() > kLinearTol) {
            gp_Vec du = props.D1U();
            gp_Vec inPlane = du - gp_Vec(normal) * du.Dot(gp_Vec(normal));
            if (inPlane.Magnitude() > kLinearTol) {
                axes.SetXDirection(gp_Dir(inPlane));
            }
        }
        return MakeObject(SquareFace(axes, theSize));
    });
}
