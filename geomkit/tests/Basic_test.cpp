// Basic family of the kit: points, vectors, lines, planes, markers.
#include <cmath>
#include <functional>

#include <BRepAdaptor_Surface.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>
#include <vector>
#include <Geom_Plane.hxx>
#include <gtest/gtest.h>

#include "geomkit/GEOMImpl_I3DPrimOperations.h"
#include "geomkit/GEOMImpl_IBasicOperations.h"
#include "geomkit/tests/GeomKitTestSupport.h"

using namespace kittest;

namespace {

class BasicOperations : public ::testing::Test {
protected:
    GEOMImpl_IBasicOperations* ops = Engine()->GetIBasicOperations();
    GEOMImpl_I3DPrimOperations* prim = Engine()->GetI3DPrimOperations();

    // Every test builds its points through this helper, so a point is an engine object that other
    // operations accept as an argument, not a bare gp_Pnt.
    Handle(GEOM_Object) P(double x, double y, double z) { return ops->MakePointXYZ(x, y, z); }
    // Both ends lie in the plane z = 0, which is where the intersection and projection checks
    // below expect the lines.
    Handle(GEOM_Object) Segment(double x1, double y1, double x2, double y2) {
        return ops->MakeLineTwoPnt(P(x1, y1, 0), P(x2, y2, 0));
    }
    // ASSERT_FALSE returns only from this helper, so a null result stops the coordinate checks but
    // lets the test go on; the error code of ops is printed to show why the call failed.
    void ExpectPoint(const Handle(GEOM_Object)& o, double x, double y, double z,
                     double tol = 1e-7) {
        ASSERT_FALSE(o.IsNull()) << Code(ops->GetErrorCode());
        gp_Pnt p = PointOf(o);
        EXPECT_NEAR(p.X(), x, tol);
        EXPECT_NEAR(p.Y(), y, tol);
        EXPECT_NEAR(p.Z(), z, tol);
    }
    // Normal of a planar result face.
    gp_Dir Normal(const Handle(GEOM_Object)& o) {
        // The plane's axis gives the normal of the surface. It is flipped when the face is
        // reversed, so the result follows the face as it is oriented. The adaptor expects the face
        // to lie on a plane.
        BRepAdaptor_Surface s(TopoDS::Face(o->GetValue()));
        gp_Dir n = s.Plane().Axis().Direction();
        return o->GetValue().Orientation() == TopAbs_REVERSED ? n.Reversed() : n;
    }
};

TEST_F(BasicOperations, PointsAndReferencePoints) {
    ExpectPoint(P(1, 2, 3), 1, 2, 3);
    EXPECT_TRUE(ops->IsDone());
    // The reference point (1, 2, 3) shifted by (10, 0, -3) gives (11, 2, 0).
    ExpectPoint(ops->MakePointWithReference(P(1, 2, 3), 10, 0, -3), 11, 2, 0);
    // A NaN coordinate gives a null object, and the reason is kept in the error code.
    EXPECT_TRUE(ops->MakePointXYZ(0, std::nan(""), 0).IsNull());
    EXPECT_EQ(Code(ops->GetErrorCode()), "The numbers given must be finite");
}

TEST_F(BasicOperations, PointsOnCurveByParameterLengthAndCoordinates) {
    Handle(GEOM_Object) line = Segment(0, 0, 10, 0);
    // Parameter 0.25 on the segment from x = 0 to x = 10 gives x = 2.5.
    ExpectPoint(ops->MakePointOnCurve(line, 0.25, false), 2.5, 0, 0);
    // A reversed edge measured with its orientation starts at its other end.
    TopoDS_Shape reversed = line->GetValue().Reversed();
    // Wrap turns a raw shape into an engine object without going through an operation.
    Handle(GEOM_Object) back = Wrap(reversed);
    // With the flag true, the reversed edge runs from x = 10 to x = 0, so 0.25 lands at 7.5. With
    // it false, the edge's orientation is ignored and 0.25 lands at 2.5.
    ExpectPoint(ops->MakePointOnCurve(back, 0.25, true), 7.5, 0, 0);
    ExpectPoint(ops->MakePointOnCurve(back, 0.25, false), 2.5, 0, 0);
    // Parameters outside [0, 1] are rejected, not clamped.
    EXPECT_TRUE(ops->MakePointOnCurve(line, 1.5, false).IsNull());
    EXPECT_EQ(Code(ops->GetErrorCode()), "The curve parameter must lie between 0 and 1");

    // Length along the curve from the end nearest to the start point.
    ExpectPoint(ops->MakePointOnCurveByLength(line, 3.0, P(0, 0, 0)), 3, 0, 0);
    // The start point (10, 0, 0) is nearest the far end, so 3 is counted from x = 10: 10 - 3 = 7.
    ExpectPoint(ops->MakePointOnCurveByLength(line, 3.0, P(10, 0, 0)), 7, 0, 0);
    // A negative length from the origin end is expected at the same point: 10 - 3 = 7.
    ExpectPoint(ops->MakePointOnCurveByLength(line, -3.0, P(0, 0, 0)), 7, 0, 0);
    // A length of 12 overruns the 10 long segment, and IsDone turns false.
    EXPECT_TRUE(ops->MakePointOnCurveByLength(line, 12.0, P(0, 0, 0)).IsNull());
    EXPECT_FALSE(ops->IsDone());

    // Along a circle of radius 5: a quarter turn.
    Handle(GEOM_Object) circle =
        Wrap(BRepBuilderAPI_MakeEdge(gp_Circ(gp::XOY(), 5.0)).Shape());
    // The circle's parameter starts at (5, 0, 0) and turns towards +Y. A quarter of its length,
    // 2π·5/4 = 5π/2 ≈ 7.85, reaches (0, 5, 0). The tolerance is looser than for lines.
    ExpectPoint(ops->MakePointOnCurveByLength(circle, M_PI * 5 / 2, P(5, 0, 0)), 0, 5, 0, 1e-6);

    // Projecting (4, 7, 1) onto the x axis gives (4, 0, 0).
    ExpectPoint(ops->MakePointOnCurveByCoord(line, 4, 7, 1), 4, 0, 0);
}

TEST_F(BasicOperations, LineIntersectionsAndSurfacePoints) {
    // The two diagonals of the 10 by 10 square cross at its centre (5, 5).
    ExpectPoint(ops->MakePointOnLinesIntersection(Segment(0, 0, 10, 10), Segment(0, 10, 10, 0)),
                5, 5, 0, 1e-6);
    // The lines y = 0 and y = 1 are parallel.
    EXPECT_TRUE(
        ops->MakePointOnLinesIntersection(Segment(0, 0, 10, 0), Segment(0, 1, 10, 1)).IsNull());
    EXPECT_EQ(Code(ops->GetErrorCode()), "The lines do not intersect");

    Handle(GEOM_Object) face = prim->MakeFaceHW(20, 10, 1);  // x in [-5,5], y in [-10,10]
    // Parameters (0.5, 0.5) give the face centre, and (0, 1) the corner with the smallest x and
    // the largest y.
    ExpectPoint(ops->MakePointOnSurface(face, 0.5, 0.5), 0, 0, 0);
    ExpectPoint(ops->MakePointOnSurface(face, 0.0, 1.0), -5, 10, 0);
    // As on curves, a surface parameter below 0 fails.
    EXPECT_TRUE(ops->MakePointOnSurface(face, -0.1, 0.5).IsNull());
    // The point (2, 3, 8) drops straight onto z = 0.
    ExpectPoint(ops->MakePointOnSurfaceByCoord(face, 2, 3, 8), 2, 3, 0);
    ExpectPoint(ops->MakePointOnSurfaceByCoord(face, 9, 3, 0), 5, 3, 0);  // nearest bounded point

    // A point inside a face whose UV box centre is a hole (an annulus).
    TopoDS_Wire outer = BRepBuilderAPI_MakeWire(
        BRepBuilderAPI_MakeEdge(gp_Circ(gp::XOY(), 10.0)).Edge()).Wire();
    TopoDS_Wire inner = BRepBuilderAPI_MakeWire(
        BRepBuilderAPI_MakeEdge(gp_Circ(gp::XOY(), 5.0)).Edge()).Wire();
    // The outer circle of radius 10 bounds the face.
    BRepBuilderAPI_MakeFace annulus(gp_Pln(gp::XOY()), outer, Standard_True);
    // The inner circle is added reversed so that it bounds a hole of radius 5.
    annulus.Add(TopoDS::Wire(inner.Reversed()));
    Handle(GEOM_Object) ring = Wrap(annulus.Face());
    // The centre of the face's parameter box is the origin, which lies in the hole, so the
    // operation must find a point elsewhere; the radius checks below confirm it lies in the ring.
    Handle(GEOM_Object) inside = ops->MakePointOnFace(ring);
    ASSERT_FALSE(inside.IsNull()) << Code(ops->GetErrorCode());
    gp_Pnt p = PointOf(inside);
    // hypot gives the distance from the Z axis, which must fall strictly between the two radii.
    double r = std::hypot(p.X(), p.Y());
    EXPECT_GT(r, 5.0);
    EXPECT_LT(r, 10.0);
    EXPECT_NEAR(p.Z(), 0.0, 1e-9);
}

TEST_F(BasicOperations, VectorsTangentsAndLines) {
    Handle(GEOM_Object) v = ops->MakeVectorDXDYDZ(3, 4, 0);
    ASSERT_FALSE(v.IsNull());
    // A 3-4-5 triangle: length 5.
    EXPECT_NEAR(Length(v), 5.0, 1e-9);
    EXPECT_TRUE(ops->MakeVectorDXDYDZ(0, 0, 0).IsNull());
    EXPECT_EQ(Code(ops->GetErrorCode()), "The vector has zero length");
    // Two coincident points give a zero vector as well.
    EXPECT_TRUE(ops->MakeVectorTwoPnt(P(1, 1, 1), P(1, 1, 1)).IsNull());

    // Tangent of a circle at a quarter of its parameter range: along -X.
    Handle(GEOM_Object) circle =
        Wrap(BRepBuilderAPI_MakeEdge(gp_Circ(gp::XOY(), 5.0)).Shape());
    // On a circle of radius 5, parameter 0.25 is a quarter turn, reaching (0, 5, 0). The tangent
    // there points along -X, and the expected edge has length 1, ending at (-1, 5, 0).
    Handle(GEOM_Object) tangent = ops->MakeTangentOnCurve(circle, 0.25);
    ASSERT_FALSE(tangent.IsNull());
    TopoDS_Vertex a, b;
    // The final argument makes a the start and b the end as the edge is oriented, so the direction
    // of the tangent is checked too.
    TopExp::Vertices(TopoDS::Edge(tangent->GetValue()), a, b, Standard_True);
    EXPECT_NEAR(BRep_Tool::Pnt(a).Distance(gp_Pnt(0, 5, 0)), 0.0, 1e-9);
    EXPECT_NEAR(BRep_Tool::Pnt(b).Distance(gp_Pnt(-1, 5, 0)), 0.0, 1e-9);

    Handle(GEOM_Object) line = ops->MakeLine(P(1, 0, 0), ops->MakeVectorDXDYDZ(0, 0, 7));
    ASSERT_FALSE(line.IsNull());
    // The line from a point and a vector spans the vector's length, 7.
    EXPECT_NEAR(Length(line), 7.0, 1e-9);
    EXPECT_TRUE(ops->MakeLineTwoPnt(P(0, 0, 0), P(0, 0, 0)).IsNull());

    // Two perpendicular planes meet along the Z axis.
    Handle(GEOM_Object) xz = ops->MakePlanePntVec(P(0, 0, 0), ops->MakeVectorDXDYDZ(0, 1, 0), 10);
    // Planes of size 10 with normals Y and X through the origin meet on the Z axis. The line
    // checked below is 10 long and centred on x = y = 0.
    Handle(GEOM_Object) yz = ops->MakePlanePntVec(P(0, 0, 0), ops->MakeVectorDXDYDZ(1, 0, 0), 10);
    Handle(GEOM_Object) axis = ops->MakeLineTwoFaces(xz, yz);
    ASSERT_FALSE(axis.IsNull()) << Code(ops->GetErrorCode());
    EXPECT_NEAR(Length(axis), 10.0, 1e-6);
    gp_Pnt c = Centre(axis);
    EXPECT_NEAR(c.X(), 0.0, 1e-7);
    EXPECT_NEAR(c.Y(), 0.0, 1e-7);
}

TEST_F(BasicOperations, PlanesAreSquaresWithTheRightNormal) {
    Handle(GEOM_Object) ox = ops->MakeVectorDXDYDZ(1, 0, 0);
    Handle(GEOM_Object) oy = ops->MakeVectorDXDYDZ(0, 1, 0);
    // Each case names itself for SCOPED_TRACE and gives the maker, the normal the face must have
    // as oriented, and its centre.
    struct Case {
        const char* name;
        std::function<Handle(GEOM_Object)()> make;
        gp_Dir normal;
        gp_Pnt centre;
    };
    // Every case uses size 4, so the expected area is 4·4 = 16. For two vectors the normal is oy ×
    // ox = -Z.
    std::vector<Case> cases = {
        {"three points", [&] { return ops->MakePlaneThreePnt(P(1, 1, 2), P(2, 1, 2), P(1, 2, 2), 4); },
         gp::DZ(), gp_Pnt(1, 1, 2)},
        {"point and vector", [&] { return ops->MakePlanePntVec(P(0, 0, 5), ox, 4); }, gp::DX(),
         gp_Pnt(0, 0, 5)},
        {"two vectors", [&] { return ops->MakePlane2Vec(oy, ox, 4); }, -gp::DZ(), gp_Pnt(0, 0, 0)},
        {"face", [&] { return ops->MakePlaneFace(prim->MakeFaceHW(1, 1, 2), 4); }, gp::DX(),
         gp_Pnt(0, 0, 0)},
        {"outward face of a box",
         [&] {
             // The box spans 0 to 10 on each axis.
             Handle(GEOM_Object) box = prim->MakeBoxDXDYDZ(10, 10, 10);
             TopoDS_Shape atOrigin;  // the face lying in x = 0
             for (TopExp_Explorer exp(box->GetValue(), TopAbs_FACE); exp.More(); exp.Next()) {
                 // Only the face at x = 0 has its centre's x below 1e-9, at (0, 5, 5).
                 if (Centre(Wrap(exp.Current())).X() < 1e-9) {
                     atOrigin = exp.Current();
                 }
             }
             // The plane takes the box face's outward orientation, so its normal is -X, not +X.
             return ops->MakePlaneFace(Wrap(atOrigin), 4);
         },
         -gp::DX(), gp_Pnt(0, 5, 5)},
        {"tangent to a sphere",
         [&] { return ops->MakeTangentPlaneOnFace(prim->MakeSphereR(3), 0.0, 0.5, 4); }, gp::DX(),
         gp_Pnt(3, 0, 0)},
    };
    for (const Case& c : cases) {
        // Failures inside the loop name the case they belong to.
        SCOPED_TRACE(c.name);
        Handle(GEOM_Object) plane = c.make();
        ASSERT_FALSE(plane.IsNull()) << Code(ops->GetErrorCode());
        EXPECT_NEAR(Area(plane), 16.0, 1e-7);
        EXPECT_TRUE(Normal(plane).IsEqual(c.normal, 1e-7));
        EXPECT_NEAR(Centre(plane).Distance(c.centre), 0.0, 1e-6);
    }

    // Invalid sizes and degenerate inputs fail.
    EXPECT_TRUE(ops->MakePlanePntVec(P(0, 0, 0), ox, 0.0).IsNull());
    // Zero and negative sizes both fail.
    EXPECT_TRUE(ops->MakePlanePntVec(P(0, 0, 0), ox, -2.0).IsNull());
    // Three collinear points span no plane.
    EXPECT_TRUE(ops->MakePlaneThreePnt(P(0, 0, 0), P(1, 0, 0), P(2, 0, 0), 4).IsNull());
    EXPECT_EQ(Code(ops->GetErrorCode()), "The points lie on one line");
    EXPECT_TRUE(ops->MakePlane2Vec(ox, ox, 4).IsNull());
    // A sphere has no planar face to take a plane from.
    EXPECT_TRUE(ops->MakePlaneFace(prim->MakeSphereR(1), 4).IsNull());
}

TEST_F(BasicOperations, MarkersCarryTheirCoordinateSystem) {
    // Origin (1, 2, 3), X along +Y, Y along +Z: the marker's Z is +X.
    Handle(GEOM_Object) lcs = ops->MakeMarker(1, 2, 3, 0, 1, 0, 0, 0, 1);
    ASSERT_FALSE(lcs.IsNull());
    // The vectors have lengths 2 and 5, yet they give the same frame as the unit axes above; only
    // their directions count.
    Handle(GEOM_Object) viaVectors = ops->MakeMarkerPntTwoVec(
        P(1, 2, 3), ops->MakeVectorDXDYDZ(0, 2, 0), ops->MakeVectorDXDYDZ(0, 0, 5));
    ASSERT_FALSE(viaVectors.IsNull());
    // The three markers must agree: given by coordinates, by a point and two vectors, and taken
    // from the first marker's shape.
    for (const Handle(GEOM_Object)& marker : {lcs, viaVectors, ops->MakeMarkerFromShape(lcs)}) {
        ASSERT_FALSE(marker.IsNull());
        const gp_Dir normals[] = {gp::DX(), gp::DY(), gp::DZ()};  // XY, YZ, ZX of the marker
        // Orientations 1, 2 and 3 are the marker's XY, YZ and ZX planes. Their normals are the
        // marker's Z, X and Y axes, i.e. the global +X, +Y and +Z here.
        for (int orientation = 1; orientation <= 3; ++orientation) {
            Handle(GEOM_Object) plane = ops->MakePlaneLCS(marker, 2, orientation);
            ASSERT_FALSE(plane.IsNull()) << Code(ops->GetErrorCode());
            EXPECT_TRUE(Normal(plane).IsEqual(normals[orientation - 1], 1e-9)) << orientation;
            EXPECT_NEAR(Centre(plane).Distance(gp_Pnt(1, 2, 3)), 0.0, 1e-9);
        }
    }
    // Orientation 4 is outside 1 to 3.
    EXPECT_TRUE(ops->MakePlaneLCS(lcs, 2, 4).IsNull());

    // Any other shape: global axes at its centre of mass.
    Handle(GEOM_Object) fromBox = ops->MakeMarkerFromShape(prim->MakeBoxDXDYDZ(10, 20, 30));
    ASSERT_FALSE(fromBox.IsNull());
    // Orientation 1 with global axes is the XY plane, so the normal is +Z, centred at the box's
    // centre of mass (5, 10, 15).
    Handle(GEOM_Object) plane = ops->MakePlaneLCS(fromBox, 2, 1);
    EXPECT_TRUE(Normal(plane).IsEqual(gp::DZ(), 1e-9));
    EXPECT_NEAR(Centre(plane).Distance(gp_Pnt(5, 10, 15)), 0.0, 1e-9);

    // The X direction (1, 0, 0) and Y direction (2, 0, 0) are parallel.
    EXPECT_TRUE(ops->MakeMarker(0, 0, 0, 1, 0, 0, 2, 0, 0).IsNull());
    EXPECT_EQ(Code(ops->GetErrorCode()), "The axis vectors of the marker are parallel");
}

TEST_F(BasicOperations, NullArgumentsFailWithoutThrowing) {
    Handle(GEOM_Object) none;
    // AddObject gives an object with no shape, which must fail like a null handle.
    Handle(GEOM_Object) empty = Engine()->AddObject(1);  // an object without a shape
    Handle(GEOM_Object) pnt = P(0, 0, 0);
    Handle(GEOM_Object) vec = ops->MakeVectorDXDYDZ(1, 0, 0);
    // Each call below is run once with a null handle and once with the shapeless object, each in a
    // different argument position.
    for (const Handle(GEOM_Object)& bad : {none, empty}) {
        std::vector<std::function<Handle(GEOM_Object)()>> calls = {
            [&] { return ops->MakePointWithReference(bad, 1, 2, 3); },
            [&] { return ops->MakePointOnCurve(bad, 0.5, true); },
            [&] { return ops->MakePointOnCurveByLength(vec, 0.5, bad); },
            [&] { return ops->MakePointOnCurveByCoord(bad, 0, 0, 0); },
            [&] { return ops->MakePointOnLinesIntersection(vec, bad); },
            [&] { return ops->MakePointOnSurface(bad, 0.5, 0.5); },
            [&] { return ops->MakePointOnSurfaceByCoord(bad, 0, 0, 0); },
            [&] { return ops->MakePointOnFace(bad); },
            [&] { return ops->MakeVectorTwoPnt(pnt, bad); },
            [&] { return ops->MakeTangentOnCurve(bad, 0.5); },
            [&] { return ops->MakeLineTwoPnt(bad, pnt); },
            [&] { return ops->MakeLineTwoFaces(bad, bad); },
            [&] { return ops->MakeLine(pnt, bad); },
            [&] { return ops->MakePlaneThreePnt(pnt, pnt, bad, 1); },
            [&] { return ops->MakePlanePntVec(bad, vec, 1); },
            [&] { return ops->MakePlaneFace(bad, 1); },
            [&] { return ops->MakePlane2Vec(vec, bad, 1); },
            [&] { return ops->MakePlaneLCS(bad, 1, 1); },
            [&] { return ops->MakeMarkerFromShape(bad); },
            [&] { return ops->MakeMarkerPntTwoVec(pnt, vec, bad); },
            [&] { return ops->MakeTangentPlaneOnFace(bad, 0.5, 0.5, 1); },
        };
        for (size_t i = 0; i < calls.size(); ++i) {
            Handle(GEOM_Object) result;
            // Each call must report failure through the error code, not by throwing; the index
            // names the failing call.
            EXPECT_NO_THROW(result = calls[i]()) << "call " << i;
            EXPECT_TRUE(result.IsNull()) << "call " << i;
            EXPECT_FALSE(ops->IsDone()) << "call " << i;
            std::string code = Code(ops->GetErrorCode());
            // The two kinds of bad input may give either message, so both are accepted.
            EXPECT_TRUE(code.find("Null object") != std::string::npos ||
                        code.find("Null shape") != std::string::npos)
                << "call " << i << ": " << code;
        }
    }
    // Wrong kinds of shapes are ordinary failures too.
    EXPECT_TRUE(ops->MakeLineTwoPnt(vec, pnt).IsNull());
    // The message names which argument was wrong before giving the reason.
    EXPECT_EQ(Code(ops->GetErrorCode()), "first point: A point (vertex) is expected");
}

}  // namespace
