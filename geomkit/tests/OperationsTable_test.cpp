// Every operation of every family, once with valid arguments (a result and a
// done flag) and once with its main object argument null (no result, the
// done flag down, no exception). A row whose operation takes no object has
// only the first column. The operations failing on purpose are listed at the
// end with the message they must give.
#include <functional>
#include <list>
#include <sstream>
#include <string>
#include <vector>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepTools.hxx>
#include <TColStd_HArray1OfByte.hxx>
#include <TColStd_HArray1OfExtendedString.hxx>
#include <TColStd_HArray1OfInteger.hxx>
#include <TColStd_HArray1OfReal.hxx>
#include <TColStd_HSequenceOfInteger.hxx>
#include <TColStd_HSequenceOfReal.hxx>
#include <TColStd_HSequenceOfTransient.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Circ.hxx>
#include <gtest/gtest.h>

#include "geomkit/GEOMImpl_Gen.h"
#include "geomkit/GEOMImpl_I3DPrimOperations.h"
#include "geomkit/GEOMImpl_IBasicOperations.h"
#include "geomkit/GEOMImpl_IBlocksOperations.h"
#include "geomkit/GEOMImpl_IBooleanOperations.h"
#include "geomkit/GEOMImpl_ICurvesOperations.h"
#include "geomkit/GEOMImpl_IFieldOperations.h"
#include "geomkit/GEOMImpl_IGroupOperations.h"
#include "geomkit/GEOMImpl_IHealingOperations.h"
#include "geomkit/GEOMImpl_IInsertOperations.h"
#include "geomkit/GEOMImpl_ILocalOperations.h"
#include "geomkit/GEOMImpl_IMeasureOperations.h"
#include "geomkit/GEOMImpl_IShapesOperations.h"
#include "geomkit/GEOMImpl_ITransformOperations.h"
#include "geomkit/tests/GeomKitTestSupport.h"

namespace {

using H = Handle(GEOM_Object);
using Seq = Handle(TColStd_HSequenceOfTransient);

// Judges a row's result for any handle type. A non-null handle counts as a result, so an operation
// that returns a null handle fails the first column and passes the second.
template <class T>
bool Got(const T& handle) {
    return !handle.IsNull();
}

// run(null): the operation with its main object argument null when `null`;
// true when it gave a result.
struct Row {
    // Label printed in every failure message. ROW, VROW and NOOBJ fill it by stringizing their
    // name argument, so it may hold spaces, as in "Rotate1D steps", to tell two rows of one
    // operation apart.
    const char* name;
    // The operations object whose IsDone and GetErrorCode Check reads after each run. It must be
    // the object that made the call being judged, or the done flag belongs to another call.
    GEOM_IOperations* family;
    // Gets true for the second column. Inside the lambda, A turns that into a null main argument.
    std::function<bool(bool null)> run;
    // False for operations with no object argument. Check then runs only the first column.
    bool takesObject = true;
};

// Fixture shared by every test below. The family pointers used in the rows (basic, curves, prim,
// blocks, boolean, groups, fields, healing, insert, local, measure, transform, shapes) come from
// its bases. The static helpers build the geometry the rows pass in, and Check runs the rows.
class OperationsTable : public ::testing::Test, protected kittest::Families {
protected:
    // Fresh objects for every row that might change its argument.
    static H Box() { return kittest::Box(0, 0, 0, 10, 10, 10); }
    // Shorthands that keep the rows narrow: P makes a point object and E an edge object between
    // two points, both through kittest.
    static H P(double x, double y, double z) { return kittest::Point(x, y, z); }
    static H E(double x0, double y0, double z0, double x1, double y1, double z1) {
        return kittest::Edge(x0, y0, z0, x1, y1, z1);
    }
    // Closed square wire with corners (0,0), (10,0), (10,10) and (0,10) at height z. Standard_True
    // joins the last corner back to the first. Two squares at different heights, z 0 and z 5 in
    // the MakeThruSections row, give the sections to loft between.
    static H Square(double z = 0) {
        return kittest::Wrap(BRepBuilderAPI_MakePolygon(gp_Pnt(0, 0, z), gp_Pnt(10, 0, z), gp_Pnt(10, 10, z),
                                                     gp_Pnt(0, 10, z), Standard_True)
                              .Wire());
    }
    // The same first three corners without the closing flag, so the wire stays open. CloseContour,
    // MakeFillet1D, PositionAlongPath and ProjectPointOnWire take this open wire.
    static H OpenWire() {
        return kittest::Wrap(
            BRepBuilderAPI_MakePolygon(gp_Pnt(0, 0, 0), gp_Pnt(10, 0, 0), gp_Pnt(10, 10, 0)).Wire());
    }
    // Planar face through the origin with its normal along Z and size argument 5. It is the usual
    // flat-face argument for the rows.
    static H Face() { return kittest::PlaneFace(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1), 5); }
    // Full circle edge of radius 5. The default gp_Ax2 puts it at the origin in the XY plane, so
    // the curvature rows query a curve of known radius.
    static H Circle() { return kittest::Wrap(BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(), 5)).Edge()); }
    // The first face the explorer meets on a radius-5 sphere. It is used where a curved face is
    // needed: tangent planes, isolines and the surface curvature queries.
    static H SphereFace() {
        return kittest::Wrap(TopExp_Explorer(BRepPrimAPI_MakeSphere(5).Shape(), TopAbs_FACE).Current());
    }
    // Puts the handles into a transient sequence in the given order. A null handle from A is
    // appended like any other, which is how list-taking operations get their null column while the
    // other entries stay valid.
    static Seq SeqOf(std::initializer_list<H> objects) {
        Seq seq = new TColStd_HSequenceOfTransient;
        for (const H& o : objects) seq->Append(o);
        return seq;
    }
    // Index of the n-th sub-shape of the given type in main's shape, as kittest computes it.
    // GetValue is called on main directly, so main must not be null. No row passes an A(...) value
    // here.
    static int Sub(const H& main, TopAbs_ShapeEnum type, int n) { return kittest::SubShapeID(main->GetValue(), type, n); }
    // Builds a 1-based integer array with lower bound 1 and upper bound the list size. For Ids({2,
    // 3}), i is pre-incremented before each store, giving array(1) = 2 and array(2) = 3.
    static Handle(TColStd_HArray1OfInteger) Ids(std::initializer_list<int> ids) {
        Handle(TColStd_HArray1OfInteger) array = new TColStd_HArray1OfInteger(1, static_cast<int>(ids.size()));
        int i = 0;
        for (int id : ids) array->SetValue(++i, id);
        return array;
    }

    // Runs each row once with valid arguments and, unless the row takes no object, once more with
    // its main argument null. Every check uses EXPECT, so one failing row does not stop the
    // others.
    void Check(const std::vector<Row>& rows) {
        for (const Row& row : rows) {
            // Starting false means a first run that throws also fails the result check on the next
            // line, not only EXPECT_NO_THROW.
            bool got = false;
            EXPECT_NO_THROW(got = row.run(false)) << row.name;
            // IsDone is read after the whole lambda has returned, so it reflects the family's last
            // call. In a ROW that is the judged call: helper calls inside the argument list, such
            // as prim->MakeDiskR, are evaluated before it. The error code is printed to explain a
            // failure.
            EXPECT_TRUE(got && row.family->IsDone()) << row.name << ": " << row.family->GetErrorCode();
            // A NOOBJ row has nothing to null, so its second column is skipped.
            if (!row.takesObject) continue;
            // Seeding true makes a null run that throws fail the "no result" check as well as
            // EXPECT_NO_THROW.
            got = true;
            EXPECT_NO_THROW(got = row.run(true)) << row.name << " (null)";
            EXPECT_FALSE(got) << row.name << " gave a result for a null object";
            // The flag must drop too. A null result is not enough if IsDone still reports success.
            EXPECT_FALSE(row.family->IsDone()) << row.name << " reported success for a null object";
        }
    }
};

// The main object argument: null in the second column.
#define A(x) (null ? H() : (x))
// A row of an operation returning a handle, a value judged by the done flag,
// or taking no object.
#define ROW(family, name, call) \
    Row { #name, family, [&](bool null) { return Got(family->call); } }
// For operations whose return value is not a handle: a flag, a count, a void call or results
// written to out parameters. The value is dropped and IsDone alone decides the row. The second
// column then passes only when the operation lowers the flag for a null object.
#define VROW(family, name, call) \
    Row { #name, family, [&](bool null) { family->call; return family->IsDone(); } }
// The lambda's parameter has no name, so A cannot be used inside it. The false in the last field
// makes Check skip the null column.
#define NOOBJ(family, name, call) \
    Row { #name, family, [&](bool) { return Got(family->call); }, false }

// Point, vector, line, plane and marker builders of the basic family, then the curve builders of
// curves. Every main argument is built anew inside its row's lambda, so a row never sees what an
// earlier row did to its object.
TEST_F(OperationsTable, BasicAndCurves) {
    // For the rows taking a braced list of points (MakePolyline, the splines and
    // MakePolyline2DOnPlane's face), A nulls only the one marked entry. The rest of the list stays
    // valid, so the null column tests a single missing object.
    Check({
        NOOBJ(basic, MakePointXYZ, MakePointXYZ(1, 2, 3)),
        ROW(basic, MakePointWithReference, MakePointWithReference(A(P(1, 1, 1)), 1, 0, 0)),
        ROW(basic, MakePointOnCurve, MakePointOnCurve(A(E(0, 0, 0, 10, 0, 0)), 0.5, false)),
        ROW(basic, MakePointOnCurveByLength, MakePointOnCurveByLength(A(E(0, 0, 0, 10, 0, 0)), 3, P(0, 0, 0))),
        ROW(basic, MakePointOnCurveByCoord, MakePointOnCurveByCoord(A(E(0, 0, 0, 10, 0, 0)), 4, 1, 0)),
        ROW(basic, MakePointOnLinesIntersection,
            MakePointOnLinesIntersection(A(E(0, 0, 0, 10, 0, 0)), E(5, -5, 0, 5, 5, 0))),
        ROW(basic, MakePointOnSurface, MakePointOnSurface(A(Face()), 0.5, 0.5)),
        ROW(basic, MakePointOnSurfaceByCoord, MakePointOnSurfaceByCoord(A(Face()), 1, 1, 3)),
        ROW(basic, MakePointOnFace, MakePointOnFace(A(Face()))),
        NOOBJ(basic, MakeVectorDXDYDZ, MakeVectorDXDYDZ(1, 0, 0)),
        ROW(basic, MakeVectorTwoPnt, MakeVectorTwoPnt(A(P(0, 0, 0)), P(1, 0, 0))),
        ROW(basic, MakeTangentOnCurve, MakeTangentOnCurve(A(Circle()), 0.3)),
        ROW(basic, MakeLineTwoPnt, MakeLineTwoPnt(A(P(0, 0, 0)), P(1, 0, 0))),
        ROW(basic, MakeLineTwoFaces,
            MakeLineTwoFaces(A(Face()), kittest::PlaneFace(gp_Pnt(), gp_Dir(0, 1, 0)))),
        ROW(basic, MakeLine, MakeLine(A(P(0, 0, 0)), E(0, 0, 0, 0, 0, 1))),
        ROW(basic, MakePlaneThreePnt, MakePlaneThreePnt(A(P(0, 0, 0)), P(1, 0, 0), P(0, 1, 0), 10)),
        ROW(basic, MakePlanePntVec, MakePlanePntVec(A(P(0, 0, 0)), E(0, 0, 0, 0, 0, 1), 10)),
        ROW(basic, MakePlaneFace, MakePlaneFace(A(Face()), 10)),
        ROW(basic, MakePlane2Vec, MakePlane2Vec(A(E(0, 0, 0, 1, 0, 0)), E(0, 0, 0, 0, 1, 0), 10)),
        ROW(basic, MakePlaneLCS, MakePlaneLCS(A(Face()), 10, 1)),
        NOOBJ(basic, MakeMarker, MakeMarker(0, 0, 0, 1, 0, 0, 0, 1, 0)),
        ROW(basic, MakeMarkerFromShape, MakeMarkerFromShape(A(Face()))),
        ROW(basic, MakeMarkerPntTwoVec,
            MakeMarkerPntTwoVec(A(P(0, 0, 0)), E(0, 0, 0, 1, 0, 0), E(0, 0, 0, 0, 1, 0))),
        ROW(basic, MakeTangentPlaneOnFace, MakeTangentPlaneOnFace(A(SphereFace()), 0.5, 0.5, 10)),

        ROW(curves, MakeCircleThreePnt, MakeCircleThreePnt(A(P(0, 0, 0)), P(10, 0, 0), P(5, 5, 0))),
        ROW(curves, MakeCircleCenter2Pnt, MakeCircleCenter2Pnt(A(P(0, 0, 0)), P(5, 0, 0), P(0, 5, 0))),
        ROW(curves, MakeCirclePntVecR, MakeCirclePntVecR(A(P(0, 0, 0)), E(0, 0, 0, 0, 0, 1), 5)),
        ROW(curves, MakeEllipse, MakeEllipse(A(P(0, 0, 0)), E(0, 0, 0, 0, 0, 1), 10, 5, E(0, 0, 0, 1, 0, 0))),
        ROW(curves, MakeArc, MakeArc(A(P(0, 0, 0)), P(5, 5, 0), P(10, 0, 0))),
        ROW(curves, MakeArcCenter, MakeArcCenter(A(P(0, 0, 0)), P(5, 0, 0), P(0, 5, 0), false)),
        ROW(curves, MakeArcOfEllipse, MakeArcOfEllipse(A(P(0, 0, 0)), P(10, 0, 0), P(0, 5, 0))),
        ROW(curves, MakePolyline, MakePolyline({A(P(0, 0, 0)), P(1, 0, 0), P(1, 1, 0)}, false)),
        ROW(curves, MakeSplineBezier, MakeSplineBezier({A(P(0, 0, 0)), P(1, 1, 0), P(2, 0, 0)}, false)),
        ROW(curves, MakeSplineInterpolation,
            MakeSplineInterpolation({A(P(0, 0, 0)), P(1, 1, 0), P(2, 0, 0)}, false, false)),
        ROW(curves, MakeSplineInterpolWithTangents,
            MakeSplineInterpolWithTangents({A(P(0, 0, 0)), P(1, 1, 0), P(2, 0, 0)}, E(0, 0, 0, 1, 0, 0),
                                           E(0, 0, 0, 1, 0, 0))),
        ROW(curves, MakeIsoline, MakeIsoline(A(SphereFace()), true, 0.5)),
        ROW(curves, MakePolyline2DOnPlane,
            MakePolyline2DOnPlane({{0, 0, 1, 0, 1, 1}}, nullptr, nullptr, nullptr, A(Face()))),
        NOOBJ(curves, Make3DSketcher, Make3DSketcher({0, 0, 0, 1, 0, 0, 1, 1, 0})),
    });
    // The polyline on a working plane given by numbers.
    Handle(TColStd_HArray1OfReal) plane = new TColStd_HArray1OfReal(1, 9);
    // Nine numbers give MakePolyline2D its plane instead of an object argument. The operation has
    // no object to null, so it gets a NOOBJ row of its own, run after the main table.
    const double axes[] = {0, 0, 0, 0, 0, 1, 1, 0, 0};
    // The array is 1-based, so C index i is stored at position i + 1: axes[0] goes to position 1
    // and axes[8] to position 9.
    for (int i = 0; i < 9; ++i) plane->SetValue(i + 1, axes[i]);
    Check({NOOBJ(curves, MakePolyline2D, MakePolyline2D({{0, 0, 1, 0, 1, 1}}, nullptr, nullptr, nullptr, plane))});
}

// Solids, faces, disks, prisms, revolutions, fillings, lofts, pipes, thickening and RestorePath of
// the prim family.
TEST_F(OperationsTable, PrimitivesAndSweeps) {
    // Edge along Z shared by many rows as a direction or axis argument. It is never the main
    // argument, so A never nulls it.
    H vz = E(0, 0, 0, 0, 0, 1);
    // Two-point wire of length 10 along Z, the sweep path for every pipe row.
    H straight = kittest::Wrap(BRepBuilderAPI_MakePolygon(gp_Pnt(0, 0, 0), gp_Pnt(0, 0, 10)).Wire());
    // MakePipe's section is the outer wire of a disk made by MakeDiskR. Because A evaluates its
    // argument only in the first column, the disk, TopoDS::Face and BRepTools::OuterWire are not
    // called at all in the null column.
    Check({
        NOOBJ(prim, MakeBoxDXDYDZ, MakeBoxDXDYDZ(1, 2, 3)),
        ROW(prim, MakeBoxTwoPnt, MakeBoxTwoPnt(A(P(0, 0, 0)), P(1, 2, 3))),
        NOOBJ(prim, MakeFaceHW, MakeFaceHW(2, 3, 1)),
        ROW(prim, MakeFaceObjHW, MakeFaceObjHW(A(vz), 2, 3)),
        ROW(prim, MakeDiskThreePnt, MakeDiskThreePnt(A(P(0, 0, 0)), P(10, 0, 0), P(5, 5, 0))),
        ROW(prim, MakeDiskPntVecR, MakeDiskPntVecR(A(P(0, 0, 0)), vz, 2)),
        NOOBJ(prim, MakeDiskR, MakeDiskR(2, 1)),
        NOOBJ(prim, MakeCylinderRH, MakeCylinderRH(1, 2)),
        ROW(prim, MakeCylinderPntVecRH, MakeCylinderPntVecRH(A(P(0, 0, 0)), vz, 1, 2)),
        NOOBJ(prim, MakeCylinderRHA, MakeCylinderRHA(1, 2, 1)),
        ROW(prim, MakeCylinderPntVecRHA, MakeCylinderPntVecRHA(A(P(0, 0, 0)), vz, 1, 2, 1)),
        NOOBJ(prim, MakeConeR1R2H, MakeConeR1R2H(2, 1, 2)),
        ROW(prim, MakeConePntVecR1R2H, MakeConePntVecR1R2H(A(P(0, 0, 0)), vz, 2, 1, 2)),
        NOOBJ(prim, MakeSphereR, MakeSphereR(2)),
        ROW(prim, MakeSpherePntR, MakeSpherePntR(A(P(0, 0, 0)), 2)),
        NOOBJ(prim, MakeTorusRR, MakeTorusRR(5, 1)),
        ROW(prim, MakeTorusPntVecRR, MakeTorusPntVecRR(A(P(0, 0, 0)), vz, 5, 1)),
        ROW(prim, MakePrismVecH, MakePrismVecH(A(Face()), vz, 2, -1)),
        ROW(prim, MakePrismVecH2Ways, MakePrismVecH2Ways(A(Face()), vz, 2)),
        ROW(prim, MakePrismTwoPnt, MakePrismTwoPnt(A(Face()), P(0, 0, 0), P(0, 0, 2), -1)),
        ROW(prim, MakePrismTwoPnt2Ways, MakePrismTwoPnt2Ways(A(Face()), P(0, 0, 0), P(0, 0, 2))),
        ROW(prim, MakePrismDXDYDZ, MakePrismDXDYDZ(A(Face()), 0, 0, 2, -1)),
        ROW(prim, MakePrismDXDYDZ2Ways, MakePrismDXDYDZ2Ways(A(Face()), 0, 0, 2)),
        ROW(prim, MakeDraftPrism,
            MakeDraftPrism(A(Box()), kittest::PlaneFace(gp_Pnt(5, 5, 10), gp_Dir(0, 0, 1), 2), 2, 0.1, true, false)),
        ROW(prim, MakeRevolutionAxisAngle, MakeRevolutionAxisAngle(A(Face()), E(20, 0, 0, 20, 1, 0), 1)),
        ROW(prim, MakeRevolutionAxisAngle2Ways, MakeRevolutionAxisAngle2Ways(A(Face()), E(20, 0, 0, 20, 1, 0), 1)),
        Row{"MakeFilling", prim,
            [&](bool null) {
                // The list is built in the lambda body because MakeFilling takes a std::list
                // rather than a sequence. Only the first contour goes through A. The second edge,
                // at y 5 and z 1, stays valid in both columns.
                std::list<H> contours = {A(E(0, 0, 0, 10, 0, 0)), E(0, 5, 1, 10, 5, 1)};
                // MakeFilling is the last prim call in this lambda, so the IsDone that Check reads
                // afterwards belongs to it.
                return Got(prim->MakeFilling(contours, 2, 5, 1e-4, 1e-4, 0, 0, false));
            }},
        ROW(prim, MakeThruSections, MakeThruSections(SeqOf({A(Square()), Square(5)}), true, 1e-6, false)),
        ROW(prim, MakePipe, MakePipe(A(kittest::Wrap(BRepTools::OuterWire(TopoDS::Face(prim->MakeDiskR(1, 1)->GetValue())))),
                                     straight, false)),
        ROW(prim, MakePipeWithDifferentSections,
            MakePipeWithDifferentSections(SeqOf({A(prim->MakeDiskR(1, 1))}), nullptr, straight, false, false, false,
                                          false)),
        ROW(prim, MakePipeWithShellSections,
            MakePipeWithShellSections(SeqOf({A(prim->MakeDiskR(1, 1)),
                                             prim->MakeDiskPntVecR(P(0, 0, 10), E(0, 0, 0, 0, 0, 1), 1)}),
                                      nullptr, nullptr, straight, false, false, true)),
        ROW(prim, MakePipeShellsWithoutPath,
            MakePipeShellsWithoutPath(SeqOf({A(prim->MakeDiskR(1, 1)),
                                             prim->MakeDiskPntVecR(P(0, 0, 10), E(0, 0, 0, 0, 0, 1), 2)}),
                                      nullptr, false)),
        ROW(prim, MakePipeBiNormalAlongVector,
            MakePipeBiNormalAlongVector(A(prim->MakeDiskR(1, 1)), straight, E(0, 0, 0, 1, 0, 0), false)),
        ROW(prim, MakeThickening, MakeThickening(A(Face()), nullptr, 1, true, false)),
        ROW(prim, RestorePath,
            RestorePath(A(prim->MakeCylinderRH(1, 5)), prim->MakeDiskR(1, 1),
                        prim->MakeDiskPntVecR(P(0, 0, 5), E(0, 0, 0, 0, 0, 1), 1))),
    });
}

// Block operations, many run against glued, a block compound built once before the rows. The
// boolean family's rows follow. MakeHexa comes last in its own Check because its faces come from
// SubShapeAll.
TEST_F(OperationsTable, BlocksAndBooleans) {
    // Compound of two boxes: one from Box() and one through kittest with other arguments.
    // MakeBlockCompound glues it here, and its own row glues it again.
    H twoBoxes = shapes->MakeCompound({Box(), kittest::Box(10, 0, 0, 10, 10, 10)});
    // Built before Check, so the VROW and ROW entries that read glued share this one object
    // instead of gluing again per row.
    H glued = blocks->MakeBlockCompound(twoBoxes);
    // ASSERT ends the test here if gluing failed. Otherwise every first column using glued would
    // fail and hide the real cause, and the error code tells why.
    ASSERT_FALSE(glued.IsNull()) << blocks->GetErrorCode();
    // Out parameters for IsCompoundOfBlocks, CheckCompoundOfBlocks and GetNonBlocks. Their
    // contents are never inspected; only done flags and returned handles are judged.
    int nbBlocks = 0;
    std::list<GEOMImpl_IBlocksOperations::BCError> errors;
    H nonQuads;
    // MakeQuad's four edges run (0,0) to (1,0) to (1,1) to (0,1) and back, a closed loop. The
    // MakeMultiTransformation rows take face indices from separate Box() calls rather than from
    // the main argument. Those indices only fit if every Box() numbers its faces the same way.
    Check({
        ROW(blocks, MakeQuad,
            MakeQuad(A(E(0, 0, 0, 1, 0, 0)), E(1, 0, 0, 1, 1, 0), E(1, 1, 0, 0, 1, 0), E(0, 1, 0, 0, 0, 0))),
        ROW(blocks, MakeQuad2Edges, MakeQuad2Edges(A(E(0, 0, 0, 1, 0, 0)), E(0, 1, 0, 1, 1, 0))),
        ROW(blocks, MakeQuad4Vertices, MakeQuad4Vertices(A(P(0, 0, 0)), P(1, 0, 0), P(1, 1, 0), P(0, 1, 0))),
        ROW(blocks, MakeHexa2Faces,
            MakeHexa2Faces(A(kittest::PlaneFace(gp_Pnt(), gp_Dir(0, 0, 1), 1)),
                           kittest::PlaneFace(gp_Pnt(0, 0, 2), gp_Dir(0, 0, 1), 1))),
        ROW(blocks, MakeBlockCompound, MakeBlockCompound(A(twoBoxes))),
        ROW(blocks, GetPoint, GetPoint(A(Box()), 0, 0, 0, 1e-3)),
        ROW(blocks, GetVertexNearPoint, GetVertexNearPoint(A(Box()), P(1, 1, 1))),
        ROW(blocks, GetEdge, GetEdge(A(Box()), P(0, 0, 0), P(10, 0, 0))),
        ROW(blocks, GetEdgeNearPoint, GetEdgeNearPoint(A(Box()), P(5, 0, 0))),
        ROW(blocks, GetFaceByPoints, GetFaceByPoints(A(Box()), P(0, 0, 0), P(10, 0, 0), P(10, 10, 0), P(0, 10, 0))),
        ROW(blocks, GetOppositeFace, GetOppositeFace(A(Box()), kittest::PlaneFace(gp_Pnt(5, 5, 0), gp_Dir(0, 0, 1), 5))),
        ROW(blocks, GetFaceNearPoint, GetFaceNearPoint(A(Box()), P(5, 5, 0))),
        ROW(blocks, GetFaceByNormale, GetFaceByNormale(A(Box()), E(0, 0, 0, 0, 0, 1))),
        ROW(blocks, GetShapesNearPoint, GetShapesNearPoint(A(Box()), P(5, 5, 0), TopAbs_FACE, 1e-3)),
        VROW(blocks, IsCompoundOfBlocks, IsCompoundOfBlocks(A(glued), 6, 6, nbBlocks)),
        VROW(blocks, CheckCompoundOfBlocks, CheckCompoundOfBlocks(A(glued), 1e-3, errors)),
        ROW(blocks, GetNonBlocks, GetNonBlocks(A(shapes->MakeCompound({Box(), prim->MakeSphereR(1)})), 1e-3, nonQuads)),
        ROW(blocks, RemoveExtraEdges, RemoveExtraEdges(A(glued), 6)),
        ROW(blocks, UnionFaces, UnionFaces(A(glued))),
        ROW(blocks, CheckAndImprove, CheckAndImprove(A(glued))),
        ROW(blocks, ExplodeCompoundOfBlocks, ExplodeCompoundOfBlocks(A(glued), 6, 6)),
        ROW(blocks, GetBlockNearPoint, GetBlockNearPoint(A(glued), P(15, 5, 5))),
        ROW(blocks, GetBlockByParts, GetBlockByParts(A(glued), SeqOf({P(15, 5, 5)}))),
        ROW(blocks, GetBlocksByParts, GetBlocksByParts(A(glued), SeqOf({P(15, 5, 5)}))),
        ROW(blocks, MakeMultiTransformation1D,
            MakeMultiTransformation1D(A(Box()), Sub(Box(), TopAbs_FACE, 1), Sub(Box(), TopAbs_FACE, 2), 3)),
        ROW(blocks, MakeMultiTransformation2D,
            MakeMultiTransformation2D(A(Box()), Sub(Box(), TopAbs_FACE, 1), Sub(Box(), TopAbs_FACE, 2), 2,
                                      Sub(Box(), TopAbs_FACE, 3), Sub(Box(), TopAbs_FACE, 4), 2)),
        ROW(blocks, Propagate, Propagate(A(Box()))),

        ROW(boolean, MakeBoolean, MakeBoolean(A(Box()), kittest::Box(5, 5, 5, 10, 10, 10), 1, false)),
        ROW(boolean, MakeFuse, MakeFuse(A(Box()), kittest::Box(5, 5, 5, 10, 10, 10), false, true)),
        ROW(boolean, MakeFuseList, MakeFuseList(SeqOf({A(Box()), kittest::Box(5, 5, 5, 10, 10, 10)}), false, false)),
        ROW(boolean, MakeCommonList, MakeCommonList(SeqOf({A(Box()), kittest::Box(5, 5, 5, 10, 10, 10)}), false)),
        ROW(boolean, MakeCutList, MakeCutList(A(Box()), SeqOf({kittest::Box(5, 5, 5, 10, 10, 10)}), false)),
        ROW(boolean, MakePartition,
            MakePartition(SeqOf({A(Box())}), SeqOf({kittest::Box(5, 5, 5, 10, 10, 10)}), nullptr, nullptr,
                          TopAbs_SOLID, false, nullptr, 0, true, false)),
        ROW(boolean, MakeHalfPartition, MakeHalfPartition(A(Box()), kittest::PlaneFace(gp_Pnt(0, 0, 5), gp_Dir(0, 0, 1)))),
    });
    // The six faces of a box make a hexahedron.
    Handle(TColStd_HSequenceOfTransient) sides = shapes->SubShapeAll(Box(), TopAbs_FACE);
    // Sequence entries are transient handles, so DownCast recovers the GEOM_Object. Sequence
    // indices start at 1, so side(1) to side(6) are the six faces in SubShapeAll order.
    auto side = [&](int i) { return Handle(GEOM_Object)::DownCast(sides->Value(i)); };
    // Only the first face is nulled in the second column; the other five stay valid.
    Check({ROW(blocks, MakeHexa, MakeHexa(A(side(1)), side(2), side(3), side(4), side(5), side(6)))});
}

// Groups on one box, fields, healing, copying, and the fillet and chamfer operations of local. The
// group and field rows share state, so their order in the list matters.
TEST_F(OperationsTable, GroupsFieldsHealingInsertAndLocal) {
    // One box for the group and field rows, since groups and fields refer to its sub-shape
    // indices. Rows of the other families build their own boxes.
    H box = Box();
    // group starts with face 1 and other with face 2. The union, intersection and cut rows later
    // combine these two groups.
    H group = groups->CreateGroup(box, TopAbs_FACE);
    groups->AddObject(group, Sub(box, TopAbs_FACE, 1));
    H other = groups->CreateGroup(box, TopAbs_FACE);
    // Face 2 is in other here. RemoveObject takes it out and the "AddObject again" row puts it
    // back, so the group set rows after them see other holding face 2 again.
    groups->AddObject(other, Sub(box, TopAbs_FACE, 2));
    // Face 3's index, which UnionIDs adds to group and DifferenceIDs removes again.
    Handle(TColStd_HSequenceOfInteger) ids = new TColStd_HSequenceOfInteger;
    ids->Append(Sub(box, TopAbs_FACE, 3));
    // One component name for the fields CreateField makes. The two arguments after the name are
    // both 2.
    Handle(TColStd_HArray1OfExtendedString) names = new TColStd_HArray1OfExtendedString(1, 1);
    names->SetValue(1, "c");
    // Counter that gives each CreateField call a new name. The first column makes "f1", and the
    // null column asks for "f2". GetField, listed after CreateField, then looks up "f1".
    int field = 0;
    Handle(TColStd_HArray1OfExtendedString) process = new TColStd_HArray1OfExtendedString(1, 1);
    // The single step name ShapeProcess is given. none is a null array passed for its other two
    // array arguments.
    process->SetValue(1, "FixShape");
    Handle(TColStd_HArray1OfExtendedString) none;
    // UnionList and then DifferenceList add face 5 to group and take it out again. The set rows
    // below therefore see group and other as they were built above, apart from what AddObject
    // added.
    Check({
        ROW(groups, CreateGroup, CreateGroup(A(box), TopAbs_EDGE)),
        VROW(groups, AddObject, AddObject(A(groups->CreateGroup(box, TopAbs_FACE)), Sub(box, TopAbs_FACE, 4))),
        VROW(groups, RemoveObject, RemoveObject(A(other), Sub(box, TopAbs_FACE, 2))),
        VROW(groups, AddObject again, AddObject(A(other), Sub(box, TopAbs_FACE, 2))),
        VROW(groups, UnionList, UnionList(A(group), SeqOf({shapes->GetSubShape(box, Sub(box, TopAbs_FACE, 5))}))),
        VROW(groups, DifferenceList, DifferenceList(A(group), SeqOf({shapes->GetSubShape(box, Sub(box, TopAbs_FACE, 5))}))),
        VROW(groups, UnionIDs, UnionIDs(A(group), ids)),
        VROW(groups, DifferenceIDs, DifferenceIDs(A(group), ids)),
        ROW(groups, UnionGroups, UnionGroups(A(group), other)),
        ROW(groups, IntersectGroups, IntersectGroups(A(group), other)),
        ROW(groups, CutGroups, CutGroups(A(group), other)),
        ROW(groups, UnionListOfGroups, UnionListOfGroups(SeqOf({A(group), other}))),
        ROW(groups, IntersectListOfGroups, IntersectListOfGroups(SeqOf({A(group), other}))),
        ROW(groups, CutListOfGroups, CutListOfGroups(SeqOf({A(group)}), SeqOf({other}))),
        VROW(groups, GetType, GetType(A(group))),
        ROW(groups, GetMainShape, GetMainShape(A(group))),
        ROW(groups, GetObjects, GetObjects(A(group))),

        Row{"CreateField", fields,
            [&](bool null) {
                // ++field runs before to_string, so the first call yields "f1" and the second
                // "f2".
                const std::string name = "f" + std::to_string(++field);
                // c_str points into name, which lives until the lambda returns, after the call is
                // done.
                return Got(fields->CreateField(A(box), name.c_str(), 2, 2, names));
            }},
        VROW(fields, CountFields, CountFields(A(box))),
        ROW(fields, GetFields, GetFields(A(box))),
        ROW(fields, GetField, GetField(A(box), "f1")),

        ROW(healing, ShapeProcess, ShapeProcess(A(Box()), process, none, none)),
        ROW(healing, SuppressFaces, SuppressFaces(A(Box()), Ids({Sub(Box(), TopAbs_FACE, 1)}))),
        ROW(healing, CloseContour, CloseContour(A(OpenWire()), nullptr, false)),
        ROW(healing, RemoveIntWires, RemoveIntWires(A(Face()), nullptr)),
        ROW(healing, FillHoles, FillHoles(A(healing->SuppressFaces(Box(), Ids({Sub(Box(), TopAbs_FACE, 1)}))), nullptr)),
        Row{"Sew", healing,
            [&](bool null) {
                // Two faces: the usual Face and a second one at x 10. Only the first goes through
                // A; the operation takes a std::list, built here because ROW allows a single
                // expression.
                std::list<H> faces = {A(Face()), kittest::PlaneFace(gp_Pnt(10, 0, 0), gp_Dir(0, 0, 1), 5)};
                return Got(healing->Sew(faces, 1e-6, false));
            }},
        Row{"RemoveInternalFaces", healing,
            [&](bool null) {
                // Two boxes for RemoveInternalFaces, again with only the first nulled in the
                // second column.
                std::list<H> solids = {A(Box()), kittest::Box(10, 0, 0, 10, 10, 10)};
                return Got(healing->RemoveInternalFaces(solids));
            }},
        ROW(healing, DivideEdge, DivideEdge(A(E(0, 0, 0, 10, 0, 0)), -1, 0.5, true)),
        Row{"DivideEdgeByPoint", healing,
            [&](bool null) {
                // A single point at x 3 on the edge from x 0 to x 10. The edge itself is the main
                // argument, so it goes through A.
                std::list<H> points = {P(3, 0, 0)};
                return Got(healing->DivideEdgeByPoint(A(E(0, 0, 0, 10, 0, 0)), -1, points));
            }},
        ROW(healing, FuseCollinearEdgesWithinWire,
            FuseCollinearEdgesWithinWire(
                A(kittest::Wrap(BRepBuilderAPI_MakePolygon(gp_Pnt(0, 0, 0), gp_Pnt(5, 0, 0), gp_Pnt(10, 0, 0)).Wire())), {})),
        Row{"GetFreeBoundary", healing,
            [&](bool null) {
                // Declares three sequence handles; only objects is set, and closed and open
                // receive the results. The null column passes a sequence holding one null handle
                // rather than a null sequence.
                Seq objects = null ? SeqOf({H()}) : SeqOf({Face()}), closed, open;
                // The operation's own return value is the row's result, and Check still requires
                // IsDone to match it.
                return healing->GetFreeBoundary(objects, closed, open);
            }},
        ROW(healing, ChangeOrientation, ChangeOrientation(A(Face()))),
        ROW(healing, ChangeOrientationCopy, ChangeOrientationCopy(A(Face()))),
        ROW(healing, LimitTolerance, LimitTolerance(A(Box()), 1e-5)),

        ROW(insert, MakeCopy, MakeCopy(A(Box()))),

        ROW(local, MakeFilletAll, MakeFilletAll(A(Box()), 1)),
        ROW(local, MakeFilletEdges, MakeFilletEdges(A(Box()), 1, {Sub(Box(), TopAbs_EDGE, 1)})),
        ROW(local, MakeFilletEdgesR1R2, MakeFilletEdgesR1R2(A(Box()), 1, 2, {Sub(Box(), TopAbs_EDGE, 1)})),
        ROW(local, MakeFilletFaces, MakeFilletFaces(A(Box()), 1, {Sub(Box(), TopAbs_FACE, 1)})),
        ROW(local, MakeFilletFacesR1R2, MakeFilletFacesR1R2(A(Box()), 1, 2, {Sub(Box(), TopAbs_FACE, 1)})),
        ROW(local, MakeFillet2D, MakeFillet2D(A(Face()), 1, {})),
        ROW(local, MakeFillet1D, MakeFillet1D(A(OpenWire()), 1, {}, false)),
        ROW(local, MakeChamferAll, MakeChamferAll(A(Box()), 1)),
        ROW(local, MakeChamferEdge, MakeChamferEdge(A(Box()), 1, 1, Sub(Box(), TopAbs_FACE, 1), Sub(Box(), TopAbs_FACE, 3))),
        ROW(local, MakeChamferEdgeAD,
            MakeChamferEdgeAD(A(Box()), 1, 0.5, Sub(Box(), TopAbs_FACE, 1), Sub(Box(), TopAbs_FACE, 3))),
        ROW(local, MakeChamferFaces, MakeChamferFaces(A(Box()), 1, 1, {Sub(Box(), TopAbs_FACE, 1)})),
        ROW(local, MakeChamferFacesAD, MakeChamferFacesAD(A(Box()), 1, 0.5, {Sub(Box(), TopAbs_FACE, 1)})),
        ROW(local, MakeChamferEdges, MakeChamferEdges(A(Box()), 1, 1, {Sub(Box(), TopAbs_EDGE, 1)})),
        ROW(local, MakeChamferEdgesAD, MakeChamferEdgesAD(A(Box()), 1, 0.5, {Sub(Box(), TopAbs_EDGE, 1)})),
        ROW(local, MakeArchimede, MakeArchimede(A(Box()), 100, 1, 0.1)),
        Row{"GetSubShapeIndex", local,
            [&](bool null) {
                // No handle comes back, so an index above 0 counts as a result. The sub-shape is
                // face 1 of the same box, so a positive index is expected in the first column.
                return local->GetSubShapeIndex(A(box), shapes->GetSubShape(box, Sub(box, TopAbs_FACE, 1))) > 0;
            }},
    });
}

// Measurement queries, judged mostly by IsDone because they answer through numbers and out
// parameters. Then the transform family's moves, copies, mirrors, scalings and rotations, each
// given a fresh box.
TEST_F(OperationsTable, MeasureAndTransform) {
    // Out handles filled by KindOfShape, CheckSelfIntersections, FastIntersect and ClosestPoints.
    // The test never reads them.
    Handle(TColStd_HSequenceOfInteger) integers, pairs, pairs2;
    Handle(TColStd_HSequenceOfReal) doubles;
    // Scratch outputs shared by the numeric queries. Each call writes the ones it takes, and none
    // are read afterwards.
    double a, b, c, d, e, f, g, h, i, j, k, l;
    std::list<GEOMImpl_IMeasureOperations::ShapeError> errors;
    // ProjectPointOnWire writes its point into pointOnEdge and an index into edgeIndex. Only the
    // point handle is judged.
    H pointOnEdge;
    int edgeIndex = 0;
    // GetBoundingBox appears twice: the VROW form answers through six numbers, the ROW form as an
    // object. Both print the same label, so a failure message alone does not say which form
    // failed.
    Check({
        VROW(measure, KindOfShape, KindOfShape(A(Box()), integers, doubles)),
        VROW(measure, GetPosition, GetPosition(A(Box()), a, b, c, d, e, f, g, h, i)),
        ROW(measure, GetCentreOfMass, GetCentreOfMass(A(Box()))),
        ROW(measure, GetVertexByIndex, GetVertexByIndex(A(E(0, 0, 0, 1, 0, 0)), 0, true)),
        ROW(measure, GetNormal, GetNormal(A(Face()), H())),
        VROW(measure, GetBasicProperties, GetBasicProperties(A(Box()), 1e-7, a, b, c)),
        VROW(measure, GetInertia, GetInertia(A(Box()), a, b, c, d, e, f, g, h, i, j, k, l)),
        VROW(measure, GetBoundingBox, GetBoundingBox(A(Box()), true, a, b, c, d, e, f)),
        ROW(measure, GetBoundingBox, GetBoundingBox(A(Box()), false)),
        ROW(measure, GetOrientedBoundingBox, GetOrientedBoundingBox(A(Box()), a, b, c)),
        VROW(measure, GetTolerance, GetTolerance(A(Box()), a, b, c, d, e, f)),
        VROW(measure, CheckShape, CheckShape(A(Box()), true, errors)),
        VROW(measure, PrintShapeErrors, PrintShapeErrors(A(Box()), errors)),
        VROW(measure, CheckSelfIntersections,
             CheckSelfIntersections(A(Box()), GEOMImpl_IMeasureOperations::SI_ALL, integers)),
        VROW(measure, CheckSelfIntersectionsFast, CheckSelfIntersectionsFast(A(Box()), 0.01f, 1e-7, integers)),
        VROW(measure, CheckBOPArguments, CheckBOPArguments(A(Box()))),
        VROW(measure, FastIntersect, FastIntersect(A(Box()), kittest::Box(5, 5, 5, 1, 1, 1), 0, 0.01f, pairs, pairs2)),
        VROW(measure, IsGoodForSolid, IsGoodForSolid(A(Box()))),
        VROW(measure, WhatIs, WhatIs(A(Box()))),
        VROW(measure, AreCoordsInside, AreCoordsInside(A(Box()), {1, 1, 1}, 1e-7)),
        VROW(measure, GetMinDistance, GetMinDistance(A(Box()), P(20, 0, 0), a, b, c, d, e, f)),
        VROW(measure, ClosestPoints, ClosestPoints(A(Box()), P(20, 0, 0), doubles)),
        VROW(measure, PointCoordinates, PointCoordinates(A(P(1, 2, 3)), a, b, c)),
        VROW(measure, GetAngle, GetAngle(A(E(0, 0, 0, 1, 0, 0)), E(0, 0, 0, 0, 1, 0))),
        VROW(measure, GetAngleBtwVectors, GetAngleBtwVectors(A(E(0, 0, 0, 1, 0, 0)), E(0, 0, 0, 0, 1, 0))),
        VROW(measure, CurveCurvatureByParam, CurveCurvatureByParam(A(Circle()), 0.5)),
        VROW(measure, CurveCurvatureByPoint, CurveCurvatureByPoint(A(Circle()), P(6, 0, 0))),
        VROW(measure, GetCurveLocationByParam, GetCurveLocationByParam(A(Circle()), 0.5, a, b, c)),
        VROW(measure, MaxSurfaceCurvatureByParam, MaxSurfaceCurvatureByParam(A(SphereFace()), 0.5, 0.5)),
        VROW(measure, MaxSurfaceCurvatureByPoint, MaxSurfaceCurvatureByPoint(A(SphereFace()), P(0, 0, 9))),
        VROW(measure, MinSurfaceCurvatureByParam, MinSurfaceCurvatureByParam(A(SphereFace()), 0.5, 0.5)),
        VROW(measure, MinSurfaceCurvatureByPoint, MinSurfaceCurvatureByPoint(A(SphereFace()), P(0, 0, 9))),

        ROW(transform, TranslateTwoPoints, TranslateTwoPoints(A(Box()), P(0, 0, 0), P(1, 0, 0))),
        ROW(transform, TranslateTwoPointsCopy, TranslateTwoPointsCopy(A(Box()), P(0, 0, 0), P(1, 0, 0))),
        ROW(transform, TranslateDXDYDZ, TranslateDXDYDZ(A(Box()), 1, 0, 0)),
        ROW(transform, TranslateDXDYDZCopy, TranslateDXDYDZCopy(A(Box()), 1, 0, 0)),
        ROW(transform, TranslateVector, TranslateVector(A(Box()), E(0, 0, 0, 1, 0, 0))),
        ROW(transform, TranslateVectorCopy, TranslateVectorCopy(A(Box()), E(0, 0, 0, 1, 0, 0))),
        ROW(transform, TranslateVectorDistance, TranslateVectorDistance(A(Box()), E(0, 0, 0, 1, 0, 0), 3, true)),
        ROW(transform, Translate1D, Translate1D(A(Box()), E(0, 0, 0, 1, 0, 0), 20, 3)),
        ROW(transform, Translate2D, Translate2D(A(Box()), E(0, 0, 0, 1, 0, 0), 20, 2, E(0, 0, 0, 0, 1, 0), 20, 2)),
        ROW(transform, MirrorPlane, MirrorPlane(A(Box()), Face())),
        ROW(transform, MirrorPlaneCopy, MirrorPlaneCopy(A(Box()), Face())),
        ROW(transform, MirrorAxis, MirrorAxis(A(Box()), E(0, 0, 0, 1, 0, 0))),
        ROW(transform, MirrorAxisCopy, MirrorAxisCopy(A(Box()), E(0, 0, 0, 1, 0, 0))),
        ROW(transform, MirrorPoint, MirrorPoint(A(Box()), P(0, 0, 0))),
        ROW(transform, MirrorPointCopy, MirrorPointCopy(A(Box()), P(0, 0, 0))),
        ROW(transform, OffsetShape, OffsetShape(A(Box()), 1, false)),
        ROW(transform, OffsetShapeCopy, OffsetShapeCopy(A(Box()), 1, false)),
        ROW(transform, ProjectShapeCopy, ProjectShapeCopy(A(P(1, 1, 5)), Face())),
        Row{"ProjectPointOnWire", transform,
            [&](bool null) {
                // The operation returns its point through pointOnEdge, so the row judges that
                // handle. P(5, 1, 0) lies 1 unit off the first segment of the open wire.
                transform->ProjectPointOnWire(A(P(5, 1, 0)), OpenWire(), pointOnEdge, edgeIndex);
                // Got reads the handle after the call, the same way ROW judges a returned handle.
                return Got(pointOnEdge);
            }},
        ROW(transform, ScaleShape, ScaleShape(A(Box()), P(0, 0, 0), 2)),
        ROW(transform, ScaleShapeCopy, ScaleShapeCopy(A(Box()), P(0, 0, 0), 2)),
        ROW(transform, ScaleShapeAlongAxes, ScaleShapeAlongAxes(A(Box()), P(0, 0, 0), 1, 2, 3, true)),
        ROW(transform, PositionShape, PositionShape(A(Box()), H(), Face())),
        ROW(transform, PositionShapeCopy, PositionShapeCopy(A(Box()), H(), Face())),
        ROW(transform, PositionAlongPath, PositionAlongPath(A(Box()), OpenWire(), 0.5, true, false)),
        ROW(transform, Rotate, Rotate(A(Box()), E(0, 0, 0, 0, 0, 1), 1)),
        ROW(transform, RotateCopy, RotateCopy(A(Box()), E(0, 0, 0, 0, 0, 1), 1)),
        ROW(transform, Rotate1D, Rotate1D(A(Box()), E(0, 0, 0, 0, 0, 1), 4)),
        ROW(transform, Rotate1D steps, Rotate1D(A(Box()), E(0, 0, 0, 0, 0, 1), 0.5, 4)),
        ROW(transform, Rotate2D, Rotate2D(A(Box()), E(0, 0, 0, 0, 0, 1), 4, 20, 2)),
        ROW(transform, Rotate2D angle, Rotate2D(A(Box()), E(0, 0, 0, 0, 0, 1), 0.5, 4, 20, 2)),
        ROW(transform, RotateThreePoints, RotateThreePoints(A(Box()), P(0, 0, 0), P(1, 0, 0), P(0, 1, 0))),
        ROW(transform, RotateThreePointsCopy, RotateThreePointsCopy(A(Box()), P(0, 0, 0), P(1, 0, 0), P(0, 1, 0))),
        ROW(transform, TransformLikeOtherCopy, TransformLikeOtherCopy(A(Box()), Box())),
        ROW(transform, MakeProjectionOnCylinder, MakeProjectionOnCylinder(A(Face()), 10, 0, 1, 0)),
    });
}

// Construction, exploring, sub-shape lookup, gluing and "shapes on" queries of the shapes family.
// Most rows work on one box created at the start.
TEST_F(OperationsTable, Shapes) {
    H box = Box();
    // Gives face n of box as its own object, found by the index Sub computes, each time it is
    // called.
    auto faceOf = [&](int n) { return shapes->GetSubShape(box, Sub(box, TopAbs_FACE, n)); };
    H vz = E(0, 0, 0, 0, 0, 1);
    // Receives GetInPlaceMap's output. visible and hidden receive the edge sets of
    // GetSortedHLREdges.
    std::vector<std::vector<int>> map;
    Seq visible, hidden;
    // MakeFaceWithConstraints takes edges alternating with null handles. Only the first edge goes
    // through A, so the null column differs from the first only in that entry.
    Check({
        ROW(shapes, MakeEdge, MakeEdge(A(P(0, 0, 0)), P(1, 0, 0))),
        ROW(shapes, MakeEdgeOnCurveByLength, MakeEdgeOnCurveByLength(A(E(0, 0, 0, 10, 0, 0)), 3, P(0, 0, 0))),
        ROW(shapes, MakeEdgeWire, MakeEdgeWire(A(OpenWire()), 1e-7, 1e-4)),
        ROW(shapes, MakeWire, MakeWire({A(E(0, 0, 0, 1, 0, 0)), E(1, 0, 0, 1, 1, 0)}, 1e-7)),
        ROW(shapes, MakeFace, MakeFace(A(Square()), true)),
        ROW(shapes, MakeFaceWires, MakeFaceWires({A(Square())}, true)),
        ROW(shapes, MakeFaceFromSurface, MakeFaceFromSurface(A(Face()), Square())),
        ROW(shapes, MakeFaceWithConstraints, MakeFaceWithConstraints({A(E(0, 0, 0, 10, 0, 0)), H(), E(10, 0, 0, 10, 10, 2), H(),
                                                                      E(10, 10, 2, 0, 10, 0), H(), E(0, 10, 0, 0, 0, 0), H()})),
        ROW(shapes, MakeShell, MakeShell({A(faceOf(1)), faceOf(2)})),
        ROW(shapes, MakeSolidShells, MakeSolidShells({A(shapes->MakeShell({faceOf(1), faceOf(2), faceOf(3), faceOf(4),
                                                                           faceOf(5), faceOf(6)}))})),
        ROW(shapes, MakeCompound, MakeCompound({A(Box()), Face()})),
        ROW(shapes, MakeSolidFromConnectedFaces,
            MakeSolidFromConnectedFaces({A(faceOf(1)), faceOf(2), faceOf(3), faceOf(4), faceOf(5), faceOf(6)}, false)),
        Row{"MakeGlueFaces etc.", shapes,
            [&](bool null) {
                // One declaration holds three lists the glue calls use: pair has the two boxes,
                // listed one face at x 10 and edges one edge at x 10, for the by-list variants.
                std::list<H> pair = {A(Box()), kittest::Box(10, 0, 0, 10, 10, 10)}, none,
                             listed = {kittest::PlaneFace(gp_Pnt(10, 5, 5), gp_Dir(1, 0, 0), 5)},
                             edges = {E(10, 0, 0, 10, 0, 10)};
                // Five glue calls share one row. && stops at the first null result, so in the null
                // column only MakeGlueFaces runs and the flag Check reads is its own. In the first
                // column the flag comes from MakeGlueEdgesByList.
                return Got(shapes->MakeGlueFaces(pair, 1e-6, true)) &&
                       Got(shapes->MakeGlueFacesByList(pair, 1e-6, listed, true, false)) &&
                       Got(shapes->MakeGlueEdges(pair, 1e-6)) && Got(shapes->GetGlueShapes(pair, 1e-6, TopAbs_FACE)) &&
                       Got(shapes->MakeGlueEdgesByList(pair, 1e-6, edges));
            }},
        ROW(shapes, GetExistingSubObjects, GetExistingSubObjects(A(box), true)),
        ROW(shapes, GetExistingSubObjects kinds, GetExistingSubObjects(A(box), int(TopAbs_FACE))),
        ROW(shapes, MakeExplode, MakeExplode(A(box), TopAbs_FACE, true, GEOMImpl_IShapesOperations::EXPLODE_NEW_EXCLUDE_MAIN)),
        ROW(shapes, SubShapeAllIDs, SubShapeAllIDs(A(box), TopAbs_FACE, false, GEOMImpl_IShapesOperations::EXPLODE_NEW_EXCLUDE_MAIN)),
        ROW(shapes, SubShapeAll, SubShapeAll(A(box), TopAbs_EDGE)),
        ROW(shapes, SubShapeAllSorted, SubShapeAllSorted(A(box), TopAbs_EDGE)),
        ROW(shapes, GetSubShape, GetSubShape(A(box), 2)),
        ROW(shapes, MakeSubShapes, MakeSubShapes(A(box), Ids({2, 3}))),
        Row{"GetSubShapeIndex", shapes, [&](bool null) { return shapes->GetSubShapeIndex(A(box), faceOf(1)) > 0; }},
        ROW(shapes, GetSubShapesIndices, GetSubShapesIndices(A(box), {faceOf(1)})),
        Row{"GetTopologyIndex", shapes, [&](bool null) { return shapes->GetTopologyIndex(A(box), faceOf(1)) > 0; }},
        Row{"GetShapeTypeString", shapes, [&](bool null) { return !shapes->GetShapeTypeString(A(box)).IsEmpty(); }},
        Row{"GetShapeType", shapes, [&](bool null) { return shapes->GetShapeType(A(box)) >= 0; }},
        VROW(shapes, IsSubShapeBelongsTo, IsSubShapeBelongsTo(A(faceOf(1)), 0, box, 0)),
        VROW(shapes, NumberOfSubShapes, NumberOfSubShapes(A(box), TopAbs_FACE)),
        VROW(shapes, NumberOfFaces, NumberOfFaces(A(box))),
        VROW(shapes, NumberOfEdges, NumberOfEdges(A(box))),
        ROW(shapes, ReverseShape, ReverseShape(A(box))),
        ROW(shapes, GetFreeFacesIDs, GetFreeFacesIDs(A(box))),
        ROW(shapes, GetSharedShapes, GetSharedShapes(A(faceOf(1)), faceOf(3), TopAbs_EDGE)),
        Row{"GetSharedShapes list", shapes,
            [&](bool null) {
                // Faces 1 and 3 are the same pair used in the single-pair GetSharedShapes row
                // above, given here as a list with the first one nulled.
                std::list<H> list = {A(faceOf(1)), faceOf(3)};
                return Got(shapes->GetSharedShapes(list, TopAbs_EDGE, true));
            }},
        ROW(shapes, GetShapesOnPlane, GetShapesOnPlane(A(box), TopAbs_FACE, vz, GEOMAlgo_ST_ON)),
        ROW(shapes, GetShapesOnPlaneWithLocation,
            GetShapesOnPlaneWithLocation(A(box), TopAbs_FACE, vz, P(0, 0, 0), GEOMAlgo_ST_ON)),
        ROW(shapes, GetShapesOnCylinder, GetShapesOnCylinder(A(box), TopAbs_VERTEX, vz, 20, GEOMAlgo_ST_IN)),
        ROW(shapes, GetShapesOnCylinderWithLocation,
            GetShapesOnCylinderWithLocation(A(box), TopAbs_VERTEX, vz, P(0, 0, 0), 20, GEOMAlgo_ST_IN)),
        ROW(shapes, GetShapesOnSphere, GetShapesOnSphere(A(box), TopAbs_VERTEX, P(0, 0, 0), 30, GEOMAlgo_ST_IN)),
        ROW(shapes, GetShapesOnPlaneIDs, GetShapesOnPlaneIDs(A(box), TopAbs_FACE, vz, GEOMAlgo_ST_ON)),
        ROW(shapes, GetShapesOnPlaneWithLocationIDs,
            GetShapesOnPlaneWithLocationIDs(A(box), TopAbs_FACE, vz, P(0, 0, 0), GEOMAlgo_ST_ON)),
        ROW(shapes, GetShapesOnCylinderIDs, GetShapesOnCylinderIDs(A(box), TopAbs_VERTEX, vz, 20, GEOMAlgo_ST_IN)),
        ROW(shapes, GetShapesOnCylinderWithLocationIDs,
            GetShapesOnCylinderWithLocationIDs(A(box), TopAbs_VERTEX, vz, P(0, 0, 0), 20, GEOMAlgo_ST_IN)),
        ROW(shapes, GetShapesOnSphereIDs, GetShapesOnSphereIDs(A(box), TopAbs_VERTEX, P(0, 0, 0), 30, GEOMAlgo_ST_IN)),
        ROW(shapes, GetShapesOnQuadrangle,
            GetShapesOnQuadrangle(A(box), TopAbs_VERTEX, P(0, 0, 10), P(10, 0, 10), P(0, 0, 0), P(10, 0, 0),
                                  GEOMAlgo_ST_ON)),
        ROW(shapes, GetShapesOnQuadrangleIDs,
            GetShapesOnQuadrangleIDs(A(box), TopAbs_VERTEX, P(0, 0, 10), P(10, 0, 10), P(0, 0, 0), P(10, 0, 0),
                                     GEOMAlgo_ST_ON)),
        ROW(shapes, GetInPlace, GetInPlace(A(box), faceOf(1))),
        ROW(shapes, GetInPlaceOld, GetInPlaceOld(A(box), faceOf(1))),
        VROW(shapes, GetInPlaceMap, GetInPlaceMap(A(box), faceOf(1), map)),
        ROW(shapes, GetSame, GetSame(A(box), faceOf(1))),
        ROW(shapes, GetSameIDs, GetSameIDs(A(box), faceOf(1))),
        ROW(shapes, GetShapesOnBoxIDs, GetShapesOnBoxIDs(A(kittest::Box(-1, -1, -1, 20, 20, 20)), box, TopAbs_FACE, GEOMAlgo_ST_IN)),
        ROW(shapes, GetShapesOnBox, GetShapesOnBox(A(kittest::Box(-1, -1, -1, 20, 20, 20)), box, TopAbs_FACE, GEOMAlgo_ST_IN)),
        ROW(shapes, GetShapesOnShapeIDs,
            GetShapesOnShapeIDs(A(kittest::Box(-1, -1, -1, 20, 20, 20)), box, TopAbs_FACE, GEOMAlgo_ST_IN)),
        ROW(shapes, GetShapesOnShape, GetShapesOnShape(A(kittest::Box(-1, -1, -1, 20, 20, 20)), box, TopAbs_FACE, GEOMAlgo_ST_IN)),
        ROW(shapes, GetShapesOnShapeAsCompound,
            GetShapesOnShapeAsCompound(A(kittest::Box(-1, -1, -1, 20, 20, 20)), box, TopAbs_FACE, GEOMAlgo_ST_IN)),
        ROW(shapes, ExtendEdge, ExtendEdge(A(E(0, 0, 0, 10, 0, 0)), -0.5, 1.5)),
        ROW(shapes, ExtendFace, ExtendFace(A(Face()), -0.5, 1.5, -0.5, 1.5)),
        ROW(shapes, MakeSurfaceFromFace, MakeSurfaceFromFace(A(Face()))),
        ROW(shapes, GetSubShapeEdgeSorted, GetSubShapeEdgeSorted(A(OpenWire()), P(0, 0, 0))),
        ROW(shapes, GetSubShapesWithTolerance, GetSubShapesWithTolerance(A(box), TopAbs_EDGE, GEOMUtils::CC_GT, 0)),
        Row{"GetSortedHLREdges", shapes,
            [&](bool null) {
                // Results arrive in visible and hidden. The view is from (50, 40, 30) looking
                // along (-1, -1, -1).
                shapes->GetSortedHLREdges(A(box), gp_Pnt(50, 40, 30), gp_Dir(-1, -1, -1), visible, hidden, true);
                // IsDone is tested first, so visible is read only after a call that reports
                // success.
                return shapes->IsDone() && !visible->IsEmpty();
            }},
    });
}

// What the kit cannot derive fails on purpose, naming the operation.
TEST_F(OperationsTable, OperationsFailingOnPurposeNameThemselves) {
    // Row kind for operations that must refuse. They get no null column; the test checks the
    // refusal and its message instead.
    struct Refused {
        const char* name;
        GEOM_IOperations* family;
        std::function<H()> run;
    };
    // Each entry names the operation and the family whose error code must carry the refusal.
    const std::vector<Refused> refused = {
        {"MakeSketcher", curves, [&] { return curves->MakeSketcher("Sketcher:F 0 0:TT 1 0", {0, 0, 0, 0, 0, 1, 1, 0, 0}); }},
        {"MakeSketcherOnPlane", curves, [&] { return curves->MakeSketcherOnPlane("Sketcher:F 0 0:TT 1 0", Face()); }},
        {"Make3DSketcherCommand", curves, [&] { return curves->Make3DSketcherCommand("3DSketcher:TT 1 0 0"); }},
        {"GetInPlaceByHistory", shapes, [&] { return shapes->GetInPlaceByHistory(Box(), Box()); }},
    };
    // Each refused call must return null and leave a message that starts with its own name.
    for (const Refused& r : refused) {
        EXPECT_TRUE(r.run().IsNull()) << r.name;
        // Copied into a std::string so that rfind and find can be used on it.
        const std::string code = r.family->GetErrorCode();
        // rfind starting at position 0 can only match there, so this checks a prefix. For
        // "MakeSketcher" the code must begin with "MakeSketcher:", and for "MakeSketcherOnPlane"
        // with that longer name and a colon.
        EXPECT_EQ(code.rfind(std::string(r.name) + ":", 0), 0u) << code;
        // The phrase may appear anywhere after the prefix.
        EXPECT_NE(code.find("not supported"), std::string::npos) << code;
    }
}

}  // namespace
