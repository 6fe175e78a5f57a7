// 3D primitive family of the kit: solids and faces with known measures,
// sweeps, lofts, thickening and the refusal of invalid sizes.
#include <cmath>
#include <functional>
#include <list>
#include <vector>

#include <BRepAdaptor_CompCurve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepOffsetAPI_MakePipe.hxx>
#include <BRep_Builder.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <Bnd_Box.hxx>
#include <TColStd_HArray1OfInteger.hxx>
#include <TColStd_HSequenceOfTransient.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>
#include <gtest/gtest.h>

#include "geomkit/GEOMImpl_I3DPrimOperations.h"
#include "geomkit/GEOMImpl_IBasicOperations.h"
#include "geomkit/GEOMImpl_ICurvesOperations.h"
#include "geomkit/tests/GeomKitTestSupport.h"

using namespace kittest;

namespace {

// Fixture for every test below: each test gets the three operation sets from Engine(), plus short
// helpers for inputs and results. ops is the interface under test, and basic and curves only build
// its inputs. The tests read ops->IsDone() and ops->GetErrorCode() right after the ops call they
// check.
class PrimOperations : public ::testing::Test {
protected:
    GEOMImpl_I3DPrimOperations* ops = Engine()->GetI3DPrimOperations();
    GEOMImpl_IBasicOperations* basic = Engine()->GetIBasicOperations();
    GEOMImpl_ICurvesOperations* curves = Engine()->GetICurvesOperations();

    // P and V call the basic operations, so the case tables can give points and vectors as plain
    // coordinates.
    Handle(GEOM_Object) P(double x, double y, double z) { return basic->MakePointXYZ(x, y, z); }
    Handle(GEOM_Object) V(double x, double y, double z) {
        return basic->MakeVectorDXDYDZ(x, y, z);
    }
    // The pipe family returns a sequence with the pipe at index 1, as these sequences are 1-based.
    // A null or empty sequence gives a null handle, so the caller's IsNull check reports the
    // failure instead of dereferencing nothing.
    Handle(GEOM_Object) First(const Handle(TColStd_HSequenceOfTransient)& seq) {
        if (seq.IsNull() || seq->IsEmpty()) {
            return Handle(GEOM_Object)();
        }
        // DownCast also gives a null handle when item 1 is not a GEOM_Object.
        return Handle(GEOM_Object)::DownCast(seq->Value(1));
    }
    // Bounding box with triangulation and shape tolerance both switched off. The extents then
    // follow the exact geometry, which the placement test compares to 1e-9.
    static Bnd_Box Box(const Handle(GEOM_Object)& o) {
        Bnd_Box box;
        BRepBndLib::AddOptimal(o->GetValue(), box, Standard_False, Standard_False);
        return box;
    }
};

// One row of the measure table: a label for SCOPED_TRACE, a factory run inside the loop, and the
// expected volume and area. A zero skips that check, so faces give only an area and most solids
// only a volume.
struct Measured {
    const char* name;
    std::function<Handle(GEOM_Object)()> make;
    double volume;  // checked when > 0
    double area;    // checked when > 0
};

TEST_F(PrimOperations, SolidsAndFacesHaveTheirExactMeasures) {
    // Shared base of every prism row and of the thickened face. Its area of 200 gives a prism
    // volume of 200 times the height: 1000 for a height of 5, and 2000 for 5 each way.
    Handle(GEOM_Object) rect = ops->MakeFaceHW(20, 10, 1);  // 10 along X, 20 along Y
    // Worked values: a 10 x 20 x 30 box has area 2 (200 + 600 + 300) = 2200. A cone of radii 3 and
    // 1 is pi h/3 (R² + Rr + r²). The torus is 2 pi² R r². The prism on V(0,0,3) still uses the
    // height 5, not the vector's length 3. The sheared dx dy dz prism keeps base x height = 1000.
    // The scaled prism's top has area 200 x 0.25 = 50.
    std::vector<Measured> cases = {
        {"box dx dy dz", [&] { return ops->MakeBoxDXDYDZ(10, 20, 30); }, 6000, 2200},
        {"box two points", [&] { return ops->MakeBoxTwoPnt(P(10, 20, 30), P(0, 0, 0)); }, 6000,
         2200},
        {"face h w", [&] { return rect; }, 0, 200},
        {"face on a vector", [&] { return ops->MakeFaceObjHW(V(0, 0, 1), 3, 4); }, 0, 12},
        {"disk r", [&] { return ops->MakeDiskR(2, 3); }, 0, 4 * M_PI},
        {"disk three points", [&] { return ops->MakeDiskThreePnt(P(2, 0, 0), P(0, 2, 0), P(-2, 0, 0)); },
         0, 4 * M_PI},
        {"disk point vector", [&] { return ops->MakeDiskPntVecR(P(1, 1, 1), V(1, 1, 1), 2); }, 0,
         4 * M_PI},
        {"cylinder", [&] { return ops->MakeCylinderRH(5, 10); }, 250 * M_PI,
         2 * M_PI * 25 + 2 * M_PI * 5 * 10},
        {"cylinder placed", [&] { return ops->MakeCylinderPntVecRH(P(1, 2, 3), V(1, 0, 0), 5, 10); },
         250 * M_PI, 0},
        {"half cylinder", [&] { return ops->MakeCylinderRHA(5, 10, M_PI); }, 125 * M_PI, 0},
        {"half cylinder placed",
         [&] { return ops->MakeCylinderPntVecRHA(P(0, 0, 0), V(0, 1, 0), 5, 10, M_PI); },
         125 * M_PI, 0},
        {"cone", [&] { return ops->MakeConeR1R2H(3, 1, 6); }, M_PI * 6 / 3 * (9 + 3 + 1), 0},
        {"pointed cone", [&] { return ops->MakeConePntVecR1R2H(P(0, 0, 0), V(0, 0, -1), 3, 0, 6); },
         M_PI * 6 / 3 * 9, 0},
        {"cone with equal radii", [&] { return ops->MakeConeR1R2H(2, 2, 5); }, M_PI * 20, 0},
        {"sphere", [&] { return ops->MakeSphereR(3); }, 4.0 / 3 * M_PI * 27, 4 * M_PI * 9},
        {"sphere placed", [&] { return ops->MakeSpherePntR(P(5, 5, 5), 3); }, 4.0 / 3 * M_PI * 27, 0},
        {"torus", [&] { return ops->MakeTorusRR(10, 2); }, 2 * M_PI * M_PI * 10 * 4, 0},
        {"torus placed", [&] { return ops->MakeTorusPntVecRR(P(0, 0, 1), V(1, 1, 0), 10, 2); },
         2 * M_PI * M_PI * 10 * 4, 0},
        {"prism vector", [&] { return ops->MakePrismVecH(rect, V(0, 0, 3), 5, -1); }, 1000, 0},
        {"prism downwards", [&] { return ops->MakePrismVecH(rect, V(0, 0, 3), -5, -1); }, 1000, 0},
        {"prism both ways", [&] { return ops->MakePrismVecH2Ways(rect, V(0, 0, 1), 5); }, 2000, 0},
        {"prism two points", [&] { return ops->MakePrismTwoPnt(rect, P(0, 0, 0), P(0, 0, 5), 1); },
         1000, 0},
        {"prism two points both ways",
         [&] { return ops->MakePrismTwoPnt2Ways(rect, P(0, 0, 0), P(0, 0, 5)); }, 2000, 0},
        {"prism dx dy dz", [&] { return ops->MakePrismDXDYDZ(rect, 3, 0, 5, 0); }, 1000, 0},
        {"prism dx dy dz both ways", [&] { return ops->MakePrismDXDYDZ2Ways(rect, 0, 0, 5); }, 2000,
         0},
        // Top scaled by one half: a frustum of a pyramid, h/3 (A1 + A2 + sqrt(A1 A2)).
        {"scaled prism", [&] { return ops->MakePrismVecH(rect, V(0, 0, 1), 6, 0.5); },
         6.0 / 3 * (200 + 50 + 100), 0},
        // A 2 x 4 rectangle at distance 3..5 from the Z axis turned all round.
        {"revolution",
         [&] {
             // The 4 x 2 profile lies in the plane through (4,0,0) normal to Y and spans x from 3
             // to 5. A full turn about Z gives pi (5² - 3²) = 16 pi of annulus times the height 4,
             // which is 64 pi.
             return ops->MakeRevolutionAxisAngle(
                 ops->MakeFaceObjHW(basic->MakeLine(P(4, 0, 0), V(0, 1, 0)), 4, 2),
                 basic->MakeLine(P(0, 0, 0), V(0, 0, 1)), 2 * M_PI);
         },
         M_PI * (25 - 9) * 4, 0},
        {"half revolution both ways",
         [&] {
             // An angle of pi/2 taken to each side sweeps pi in all, so the expected volume is
             // half of the full ring: 32 pi.
             return ops->MakeRevolutionAxisAngle2Ways(
                 ops->MakeFaceObjHW(basic->MakeLine(P(4, 0, 0), V(0, 1, 0)), 4, 2),
                 basic->MakeLine(P(0, 0, 0), V(0, 0, 1)), M_PI / 2);
         },
         M_PI * (25 - 9) * 4 / 2, 0},
        {"pipe", [&] { return First(ops->MakePipe(ops->MakeDiskR(1, 1), basic->MakeLine(P(0, 0, 0), V(0, 0, 7)), false)); },
         7 * M_PI, 0},
        {"loft of two equal circles",
         [&] {
             // The volume is checked, so the loft must close into a solid. Two circles of radius
             // 2, five apart, give pi x 4 x 5 = 20 pi.
             Handle(TColStd_HSequenceOfTransient) sections = new TColStd_HSequenceOfTransient;
             sections->Append(curves->MakeCirclePntVecR(P(0, 0, 0), V(0, 0, 1), 2));
             sections->Append(curves->MakeCirclePntVecR(P(0, 0, 5), V(0, 0, 1), 2));
             return ops->MakeThruSections(sections, true, 1e-6, true);
         },
         20 * M_PI, 0},
        {"loft from a face to a point",
         [&] {
             // A point as the last section closes the loft at an apex. The result is a pyramid on
             // the 2 x 2 face, 3 high, with volume 4 x 3 / 3 = 4.
             Handle(TColStd_HSequenceOfTransient) sections = new TColStd_HSequenceOfTransient;
             sections->Append(ops->MakeFaceHW(2, 2, 1));
             sections->Append(P(0, 0, 3));
             return ops->MakeThruSections(sections, true, 1e-6, true);
         },
         4.0, 0},
        {"pipe with different sections",
         [&] {
             // One base with one location at the start of the line sweeps the unit disk unchanged.
             // This gives the same 7 pi as the plain pipe row.
             Handle(TColStd_HSequenceOfTransient) bases = new TColStd_HSequenceOfTransient;
             bases->Append(ops->MakeDiskR(1, 1));
             Handle(TColStd_HSequenceOfTransient) locations = new TColStd_HSequenceOfTransient;
             locations->Append(P(0, 0, 0));
             return First(ops->MakePipeWithDifferentSections(
                 bases, locations, basic->MakeLine(P(0, 0, 0), V(0, 0, 7)), false, false, false,
                 false));
         },
         7 * M_PI, 0},
        // Two frustums: radius 1 to 2 over 5, then 2 to 1 over 5.
        {"pipe by steps",
         [&] {
             // Disks at z = 0, 5 and 10 with radii 1, 2 and 1, each with a location at its own
             // height. The sixth argument true selects the by-steps mode. Each step is pi 5/3 (1 +
             // 2 + 4), and there are two steps.
             Handle(TColStd_HSequenceOfTransient) bases = new TColStd_HSequenceOfTransient;
             Handle(TColStd_HSequenceOfTransient) locations = new TColStd_HSequenceOfTransient;
             const double radii[3] = {1, 2, 1};
             for (int i = 0; i < 3; ++i) {
                 bases->Append(ops->MakeDiskPntVecR(P(0, 0, 5 * i), V(0, 0, 1), radii[i]));
                 locations->Append(P(0, 0, 5 * i));
             }
             Handle(GEOM_Object) path = curves->MakePolyline({P(0, 0, 0), P(0, 0, 5), P(0, 0, 10)},
                                                             false);
             return First(ops->MakePipeWithDifferentSections(bases, locations, path, false, false,
                                                             true, false));
         },
         2 * M_PI * 5 / 3 * (1 + 2 + 4), 0},
        {"pipe of shells without a path",
         [&] {
             // Two unit disks seven apart and no locations still give the cylinder of 7 pi.
             Handle(TColStd_HSequenceOfTransient) bases = new TColStd_HSequenceOfTransient;
             bases->Append(ops->MakeDiskPntVecR(P(0, 0, 0), V(0, 0, 1), 1));
             bases->Append(ops->MakeDiskPntVecR(P(0, 0, 7), V(0, 0, 1), 1));
             return First(ops->MakePipeShellsWithoutPath(bases, nullptr, false));
         },
         7 * M_PI, 0},
        {"pipe with a bi-normal",
         [&] {
             // The 2 x 2 square swept 7 along Z gives 4 x 7 = 28.
             return First(ops->MakePipeBiNormalAlongVector(
                 ops->MakeFaceHW(2, 2, 1), basic->MakeLine(P(0, 0, 0), V(0, 0, 7)), V(1, 0, 0),
                 false));
         },
         28, 0},
        {"filling between two lines",
         [&] {
             // Two edges ten long, five apart and both running along +X bound a flat 10 x 5
             // surface of area 50. FillingMethodTurnsTheCurves runs one of them the other way.
             std::list<Handle(GEOM_Object)> contours = {
                 basic->MakeLineTwoPnt(P(0, 0, 0), P(10, 0, 0)),
                 basic->MakeLineTwoPnt(P(0, 5, 0), P(10, 5, 0))};
             return ops->MakeFilling(contours, 2, 5, 1e-4, 1e-4, 0, 0, false);
         },
         0, 50},
        {"face in the plane of a face",
         [&] { return ops->MakeFaceObjHW(ops->MakeDiskPntVecR(P(0, 0, 4), V(0, 1, 0), 1), 3, 4); }, 0,
         12},
        // A 4 x 4 boss on top of a 10 x 10 x 10 box, 5 high, straight walls.
        {"draft prism",
         [&] {
             // The 4 x 4 base sits on the box's top face, centred at (5,5,10) and normal to Z.
             // With angle 0 and these flags the boss adds 16 x 5 = 80 to the box's 1000.
             Handle(GEOM_Object) base = ops->MakeFaceObjHW(
                 basic->MakeLine(P(5, 5, 10), V(0, 0, 1)), 4, 4);
             return ops->MakeDraftPrism(ops->MakeBoxDXDYDZ(10, 10, 10), base, 5, 0, true, false);
         },
         1000 + 80, 0},
        {"draft pocket",
         [&] {
             // Same base with the two flags swapped: the prism is cut out of the box, taking 80
             // from 1000.
             Handle(GEOM_Object) base = ops->MakeFaceObjHW(
                 basic->MakeLine(P(5, 5, 10), V(0, 0, 1)), 4, 4);
             return ops->MakeDraftPrism(ops->MakeBoxDXDYDZ(10, 10, 10), base, 5, 0, false, true);
         },
         1000 - 80, 0},
        {"tapered boss",
         [&] {
             // Draft 0.1 with the boss flags. The added part is a frustum of a square pyramid, h/3
             // (A1 + A2 + side1 x side2), with A1 = 16 and h = 5.
             Handle(GEOM_Object) base = ops->MakeFaceObjHW(
                 basic->MakeLine(P(5, 5, 10), V(0, 0, 1)), 4, 4);
             return ops->MakeDraftPrism(ops->MakeBoxDXDYDZ(10, 10, 10), base, 5, 0.1, true, false);
         },
         // A positive draft narrows the boss: its top side is 4 - 2 * 5 tan(0.1).
         1000 + 5.0 / 3 * (16 + std::pow(4 - 10 * std::tan(0.1), 2) + 4 * (4 - 10 * std::tan(0.1))),
         0},
        {"thickened face", [&] { return ops->MakeThickening(rect, nullptr, 2, true, false); }, 400,
         0},
    };
    // Every row runs the same checks: a non-null result, IsDone, a valid shape by BRepCheck, and
    // its measures within a relative 1e-6. A null result stops the whole test at that row and
    // prints the error code.
    for (const Measured& c : cases) {
        // Names the row in any failure message from the checks below.
        SCOPED_TRACE(c.name);
        Handle(GEOM_Object) result = c.make();
        ASSERT_FALSE(result.IsNull()) << Code(ops->GetErrorCode());
        EXPECT_TRUE(ops->IsDone());
        EXPECT_TRUE(BRepCheck_Analyzer(result->GetValue()).IsValid());
        if (c.volume > 0) {
            // The tolerance scales with the value, so 6000 allows 0.006.
            EXPECT_NEAR(Volume(result), c.volume, 1e-6 * c.volume);
        }
        if (c.area > 0) {
            EXPECT_NEAR(Area(result), c.area, 1e-6 * c.area);
        }
    }
}

TEST_F(PrimOperations, PlacementFollowsTheConventions) {
    // Box from the origin; face orientations; cylinder along its vector.
    Bnd_Box box = Box(ops->MakeBoxDXDYDZ(10, 20, 30));
    // The box starts at the origin and ends at its sizes: x starts at 0 and z reaches 30.
    double x0, y0, z0, x1, y1, z1;
    box.Get(x0, y0, z0, x1, y1, z1);
    EXPECT_NEAR(x0, 0, 1e-9);
    EXPECT_NEAR(z1, 30, 1e-9);

    struct Orientation {
        int code;
        double dx, dy, dz;  // extents of a face 3 high and 5 wide
    };
    // Codes 1, 2 and 3 make the face normal to Z, X and Y. The height 3 lies along Y, Z and X, the
    // width 5 along X, Y and Z, and the extent along the normal is 0.
    for (const Orientation& o : {Orientation{1, 5, 3, 0}, Orientation{2, 0, 5, 3},
                                 Orientation{3, 3, 0, 5}}) {
        Bnd_Box b = Box(ops->MakeFaceHW(3, 5, o.code));
        b.Get(x0, y0, z0, x1, y1, z1);
        EXPECT_NEAR(x1 - x0, o.dx, 1e-9) << o.code;
        EXPECT_NEAR(y1 - y0, o.dy, 1e-9) << o.code;
        EXPECT_NEAR(z1 - z0, o.dz, 1e-9) << o.code;
        // For code 2 both x0 and x1 are 0; for the others the face spans -2.5 to 2.5 or -1.5 to
        // 1.5.
        EXPECT_NEAR(x0 + x1, 0, 1e-9) << o.code;  // centred on the origin
    }

    // The cylinder starts at (1,2,3) and runs 10 along -X, so x spans -9 to 1. Radius 5 about the
    // axis takes z up to 3 + 5 = 8.
    Bnd_Box cyl = Box(ops->MakeCylinderPntVecRH(P(1, 2, 3), V(-1, 0, 0), 5, 10));
    cyl.Get(x0, y0, z0, x1, y1, z1);
    EXPECT_NEAR(x0, -9, 1e-7);
    EXPECT_NEAR(x1, 1, 1e-7);
    EXPECT_NEAR(z1, 8, 1e-7);

    // Both ways takes the full height 5 to each side of the base plane z = 0, so z spans -5 to 5.
    // The same holds for the 2000 in the table.
    Bnd_Box both = Box(ops->MakePrismVecH2Ways(ops->MakeFaceHW(2, 2, 1), V(0, 0, 1), 5));
    both.Get(x0, y0, z0, x1, y1, z1);
    EXPECT_NEAR(z0, -5, 1e-9);
    EXPECT_NEAR(z1, 5, 1e-9);
}

TEST_F(PrimOperations, InvalidSizesFail) {
    // Each factory must return null without throwing, leave IsDone false and set an error code. A
    // single zero radius is allowed, as in the pointed cone above, but two are not. The two-point
    // box with equal z is flat. Orientation 7 lies outside 1 to 3. An angle of 7 exceeds 2 pi.
    // Equal torus radii count as minor >= major.
    std::vector<std::pair<const char*, std::function<Handle(GEOM_Object)()>>> cases = {
        {"zero box side", [&] { return ops->MakeBoxDXDYDZ(0, 20, 30); }},
        {"negative box side", [&] { return ops->MakeBoxDXDYDZ(10, -20, 30); }},
        {"box side not a number", [&] { return ops->MakeBoxDXDYDZ(10, std::nan(""), 30); }},
        {"infinite cone radius", [&] { return ops->MakeConeR1R2H(HUGE_VAL, 1, 1); }},
        {"flat two-point box", [&] { return ops->MakeBoxTwoPnt(P(0, 0, 0), P(10, 10, 0)); }},
        {"zero face height", [&] { return ops->MakeFaceHW(0, 10, 1); }},
        {"bad face orientation", [&] { return ops->MakeFaceHW(1, 10, 7); }},
        {"negative disk radius", [&] { return ops->MakeDiskR(-1, 1); }},
        {"zero cylinder radius", [&] { return ops->MakeCylinderRH(0, 10); }},
        {"negative cylinder height", [&] { return ops->MakeCylinderRH(1, -10); }},
        {"cylinder angle zero", [&] { return ops->MakeCylinderRHA(1, 1, 0); }},
        {"cylinder angle beyond a turn", [&] { return ops->MakeCylinderRHA(1, 1, 7); }},
        {"cone of two zero radii", [&] { return ops->MakeConeR1R2H(0, 0, 1); }},
        {"cone of negative radius", [&] { return ops->MakeConeR1R2H(-1, 2, 1); }},
        {"zero sphere", [&] { return ops->MakeSphereR(0); }},
        {"torus minor >= major", [&] { return ops->MakeTorusRR(2, 2); }},
        {"prism of zero height", [&] { return ops->MakePrismVecH(ops->MakeFaceHW(1, 1, 1), V(0, 0, 1), 0, -1); }},
        {"revolution of zero angle",
         [&] { return ops->MakeRevolutionAxisAngle(ops->MakeFaceHW(1, 1, 2), V(0, 0, 1), 0); }},
        {"thickening by zero", [&] { return ops->MakeThickening(ops->MakeFaceHW(1, 1, 1), nullptr, 0, true, false); }},
        {"loft of one section",
         [&] {
             Handle(TColStd_HSequenceOfTransient) one = new TColStd_HSequenceOfTransient;
             one->Append(ops->MakeFaceHW(1, 1, 1));
             return ops->MakeThruSections(one, true, 1e-6, false);
         }},
        {"filling of one curve",
         [&] {
             std::list<Handle(GEOM_Object)> one = {V(1, 0, 0)};
             return ops->MakeFilling(one, 2, 5, 1e-4, 1e-4, 0, 0, false);
         }},
    };
    // The error state is read right after each row's call, so every check refers to that row.
    for (auto& c : cases) {
        Handle(GEOM_Object) result;
        // The assignment sits inside the macro, so an exception is reported against the row's name
        // and result stays null.
        EXPECT_NO_THROW(result = c.second()) << c.first;
        EXPECT_TRUE(result.IsNull()) << c.first;
        EXPECT_FALSE(ops->IsDone()) << c.first;
        // Here only a non-empty code is required; the exact text is checked once below.
        EXPECT_STRNE(ops->GetErrorCode(), "") << c.first;
    }
    // The message is read after this call, so it belongs to the zero-side box.
    EXPECT_TRUE(ops->MakeBoxDXDYDZ(0, 1, 1).IsNull());
    EXPECT_EQ(Code(ops->GetErrorCode()), "Box sizes must be positive");
}

TEST_F(PrimOperations, NullArgumentsAndUnsupportedPipes) {
    Handle(GEOM_Object) none;
    Handle(GEOM_Object) path = basic->MakeLine(P(0, 0, 0), V(0, 0, 7));
    // A null first point is refused with a message that names that argument.
    EXPECT_TRUE(ops->MakeBoxTwoPnt(none, P(1, 1, 1)).IsNull());
    EXPECT_EQ(Code(ops->GetErrorCode()), "Null object given as first point");
    // A null in any argument position, whether point, vector, base, axis or path, gives a null
    // result.
    EXPECT_TRUE(ops->MakeCylinderPntVecRH(P(0, 0, 0), none, 1, 1).IsNull());
    EXPECT_TRUE(ops->MakePrismVecH(none, V(0, 0, 1), 1, -1).IsNull());
    EXPECT_TRUE(ops->MakeRevolutionAxisAngle(ops->MakeFaceHW(1, 1, 2), none, 1).IsNull());
    EXPECT_TRUE(ops->MakeThickening(none, nullptr, 1, true, false).IsNull());
    // A null sequence of sections is refused just like a null handle.
    EXPECT_TRUE(ops->MakeThruSections(nullptr, true, 1e-6, false).IsNull());
    EXPECT_TRUE(ops->MakePipe(none, path, false).IsNull());
    EXPECT_TRUE(ops->MakePipe(ops->MakeDiskR(1, 1), none, false).IsNull());
    EXPECT_TRUE(ops->MakePipeBiNormalAlongVector(ops->MakeDiskR(1, 1), path, none, false).IsNull());
    // One null contour fails the whole filling, and the caller's list still holds both entries
    // afterwards.
    std::list<Handle(GEOM_Object)> withNull = {V(1, 0, 0), none};
    EXPECT_TRUE(ops->MakeFilling(withNull, 2, 5, 1e-4, 1e-4, 0, 0, false).IsNull());
    EXPECT_EQ(withNull.size(), 2u);

    Handle(TColStd_HSequenceOfTransient) sections = new TColStd_HSequenceOfTransient;
    sections->Append(ops->MakeDiskR(1, 1));
    // A lone disk is refused here, though the pipe with different sections in the table sweeps a
    // single base.
    EXPECT_TRUE(ops->MakePipeWithShellSections(sections, sections, sections, path, false, false,
                                               false)
                    .IsNull());  // one section
    EXPECT_TRUE(ops->MakePipeShellsWithoutPath(sections, sections, false).IsNull());  // one base
    // Null end sections give a null path even for a valid pipe.
    EXPECT_TRUE(ops->RestorePath(ops->MakeCylinderRH(1, 1), none, none).IsNull());
    // By steps needs the locations.
    EXPECT_TRUE(
        ops->MakePipeWithDifferentSections(sections, nullptr, path, false, false, true, false)
            .IsNull());
}

// Sections of two faces each: one solid per pair of corresponding faces.
TEST_F(PrimOperations, PipeWithShellSectionsSweepsEachFaceChain) {
    // Builds one section as a compound of two faces in the plane z, with x in [-size,0] and
    // [0,size] and y in [-size,size]. With size 1 each face has area 2.
    auto twoFaces = [](double z, double size) {
        TopoDS_Compound shell;
        BRep_Builder builder;
        builder.MakeCompound(shell);
        const gp_Pln plane(gp_Pnt(0, 0, z), gp_Dir(0, 0, 1));
        builder.Add(shell, BRepBuilderAPI_MakeFace(plane, -size, 0, -size, size).Face());
        builder.Add(shell, BRepBuilderAPI_MakeFace(plane, 0, size, -size, size).Face());
        return Wrap(shell);
    };
    Handle(GEOM_Object) path = basic->MakeLine(P(0, 0, 0), V(0, 0, 10));
    // A wire of one straight edge from z = 0 to 10, the distance between the two sections.
    path = Wrap(BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(0, 0, 10)).Edge()).Wire());
    // Two sections of two faces each. Swept 10, each face gives a solid of 2 x 10 = 20, for 40 in
    // all.
    Handle(TColStd_HSequenceOfTransient) bases = new TColStd_HSequenceOfTransient;
    bases->Append(twoFaces(0, 1));
    bases->Append(twoFaces(10, 1));
    Handle(TColStd_HSequenceOfTransient) locations = new TColStd_HSequenceOfTransient;
    locations->Append(P(0, 0, 0));
    locations->Append(P(0, 0, 10));
    // No sub-bases, so every face chain is swept. The locations tie each section to its point on
    // the path.
    Handle(GEOM_Object) pipe = First(ops->MakePipeWithShellSections(bases, nullptr, locations, path, false, false, false));
    ASSERT_FALSE(pipe.IsNull()) << ops->GetErrorCode();
    // One solid per pair of corresponding faces: two here.
    EXPECT_EQ(Count(pipe, TopAbs_SOLID), 2);
    EXPECT_NEAR(Volume(pipe), 40.0, 1e-6);

    // The sub-bases pick one face chain.
    Handle(TColStd_HSequenceOfTransient) subBases = new TColStd_HSequenceOfTransient;
    // The face the explorer visits first in each section becomes its sub-base, one per section.
    for (int i = 1; i <= 2; ++i) {
        const TopoDS_Shape base = Handle(GEOM_Object)::DownCast(bases->Value(i))->GetValue();
        subBases->Append(Wrap(TopExp_Explorer(base, TopAbs_FACE).Current()));
    }
    // With these sub-bases and no locations, only one chain is swept: one solid of 20.
    Handle(GEOM_Object) half = First(ops->MakePipeWithShellSections(bases, subBases, nullptr, path, false, false, false));
    ASSERT_FALSE(half.IsNull()) << ops->GetErrorCode();
    EXPECT_EQ(Count(half, TopAbs_SOLID), 1);
    EXPECT_NEAR(Volume(half), 20.0, 1e-6);

    // Sections of different face counts, a sub-base of another section and a
    // location off the path are refused.
    Handle(TColStd_HSequenceOfTransient) uneven = new TColStd_HSequenceOfTransient;
    // A two-face section followed by a one-face section, so the face counts differ.
    uneven->Append(twoFaces(0, 1));
    uneven->Append(ops->MakeFaceHW(2, 2, 1));
    EXPECT_TRUE(ops->MakePipeWithShellSections(uneven, nullptr, nullptr, path, false, false, false).IsNull());
    Handle(TColStd_HSequenceOfTransient) swapped = new TColStd_HSequenceOfTransient;
    // Each sub-base now belongs to the other section's shape, and the call must refuse.
    swapped->Append(subBases->Value(2));
    swapped->Append(subBases->Value(1));
    EXPECT_TRUE(ops->MakePipeWithShellSections(bases, swapped, nullptr, path, false, false, false).IsNull());
    // The second location moves to z = 5 while its section stays at z = 10.
    locations->SetValue(2, P(0, 0, 5));
    EXPECT_TRUE(ops->MakePipeWithShellSections(bases, nullptr, locations, path, false, false, false).IsNull());
}

// The path comes back from the pipe and its end sections: a straight one as
// a line, a bent one through the centres of its cross-sections.
TEST_F(PrimOperations, RestorePathFromThePipeAndItsSections) {
    // A cylinder of radius 2 and height 7. Its planar faces are the two end caps; the lateral face
    // is skipped.
    Handle(GEOM_Object) cylinder = ops->MakeCylinderRH(2, 7);
    std::vector<TopoDS_Shape> planar;
    for (TopExp_Explorer it(cylinder->GetValue(), TopAbs_FACE); it.More(); it.Next()) {
        if (BRepAdaptor_Surface(TopoDS::Face(it.Current())).GetType() == GeomAbs_Plane) planar.push_back(it.Current());
    }
    // Both caps must be found before they are passed as the ends.
    ASSERT_EQ(planar.size(), 2u);
    Handle(GEOM_Object) line = ops->RestorePath(cylinder, Wrap(planar[0]), Wrap(planar[1]));
    ASSERT_FALSE(line.IsNull()) << ops->GetErrorCode();
    // Between the caps the path is one straight edge as long as the height.
    EXPECT_EQ(Count(line, TopAbs_EDGE), 1);
    EXPECT_NEAR(Length(line), 7.0, 1e-9);

    // A disk of radius 1 swept along a quarter circle of radius 10.
    const gp_Circ arc(gp_Ax2(gp_Pnt(-10, 0, 0), gp_Dir(0, 1, 0)), 10);
    // A quarter of a circle of radius 10 is 10 x pi/2 = 5 pi long, the length the restored path
    // must match.
    const TopoDS_Wire spine = BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(arc, 0, M_PI / 2).Edge()).Wire();
    const TopoDS_Face disk = BRepBuilderAPI_MakeFace(
        BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 1)).Edge()).Wire());
    // Swept with the library's pipe directly. FirstShape and LastShape give the end sections that
    // RestorePath receives.
    BRepOffsetAPI_MakePipe sweep(spine, disk);
    sweep.Build();
    ASSERT_TRUE(sweep.IsDone());
    Handle(GEOM_Object) bent = ops->RestorePath(Wrap(sweep.Shape()), Wrap(sweep.FirstShape()), Wrap(sweep.LastShape()));
    ASSERT_FALSE(bent.IsNull()) << ops->GetErrorCode();
    EXPECT_NEAR(Length(bent), M_PI * 5, 1e-3);
    BRepAdaptor_CompCurve restored(TopoDS::Wire(bent->GetValue()));
    // Points at four fractions of the parameter range must lie 10 from the arc's centre. Measuring
    // to (-10, p.Y(), 0) leaves out Y, the circle's normal.
    for (double t : {0.0, 0.3, 0.7, 1.0}) {
        const gp_Pnt p = restored.Value(restored.FirstParameter() + t * (restored.LastParameter() - restored.FirstParameter()));
        EXPECT_NEAR(p.Distance(gp_Pnt(-10, p.Y(), 0)), 10.0, 1e-3) << t;
    }
    // Tapered: a disk of radius 2 at one end and of radius 1 at the other of a
    // 10 mm line. The generatrix is slanted; the path is still the line.
    // Sections as disks (a solid pipe) and as circles (a tube).
    const auto circle = [](double z, double r) {
        // A closed wire circle of radius r at height z, normal to Z. It is a section with no face,
        // so the sweep makes a tube.
        return Wrap(BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(gp_Pnt(0, 0, z), gp_Dir(0, 0, 1)), r)).Edge()).Wire());
    };
    // The same taper from radius 2 to radius 1 is built twice, once for each kind of section. Each
    // time the restored axis must be 10 long and keep hypot(x, y) near 0 at four samples.
    for (const bool disks : {true, false}) {
        SCOPED_TRACE(disks ? "disks" : "circles");
        Handle(TColStd_HSequenceOfTransient) bases = new TColStd_HSequenceOfTransient;
        Handle(TColStd_HSequenceOfTransient) locations = new TColStd_HSequenceOfTransient;
        Handle(GEOM_Object) low = disks ? ops->MakeDiskPntVecR(P(0, 0, 0), V(0, 0, 1), 2) : circle(0, 2);
        Handle(GEOM_Object) high = disks ? ops->MakeDiskPntVecR(P(0, 0, 10), V(0, 0, 1), 1) : circle(10, 1);
        bases->Append(low);
        bases->Append(high);
        locations->Append(P(0, 0, 0));
        locations->Append(P(0, 0, 10));
        Handle(GEOM_Object) taper = First(ops->MakePipeWithDifferentSections(
            bases, locations, basic->MakeLine(P(0, 0, 0), V(0, 0, 10)), false, false, false, false));
        ASSERT_FALSE(taper.IsNull()) << ops->GetErrorCode();
        // The very section handles used to build the pipe are passed as its ends.
        Handle(GEOM_Object) axis = ops->RestorePath(taper, low, high);
        ASSERT_FALSE(axis.IsNull()) << ops->GetErrorCode();
        EXPECT_NEAR(Length(axis), 10.0, 1e-6);
        BRepAdaptor_CompCurve restored(TopoDS::Wire(axis->GetValue()));
        for (double t : {0.0, 0.3, 0.7, 1.0}) {
            const gp_Pnt p = restored.Value(restored.FirstParameter() + t * (restored.LastParameter() - restored.FirstParameter()));
            EXPECT_NEAR(std::hypot(p.X(), p.Y()), 0.0, 1e-6) << t;
        }
    }
    // A section that is no end of the pipe: no generatrix leads there.
    EXPECT_TRUE(ops->RestorePath(cylinder, Wrap(planar[0]), Wrap(disk)).IsNull());
    // The error code must mention RestorePath; npos would mean it does not.
    EXPECT_NE(Code(ops->GetErrorCode()).find("RestorePath"), std::string::npos);
}

// Pipes asked for groups return them after the pipe: the two ends and the side.
TEST_F(PrimOperations, PipesGenerateTheirGroupsOnRequest) {
    Handle(GEOM_Object) path =
        Wrap(BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(0, 0, 10)).Edge()).Wire());
    Handle(GEOM_Object) disk = ops->MakeDiskR(2, 1);
    // Without groups the sequence holds only the pipe.
    EXPECT_EQ(ops->MakePipe(disk, path, false)->Length(), 1);
    Handle(TColStd_HSequenceOfTransient) withGroups = ops->MakePipe(disk, path, true);
    ASSERT_FALSE(withGroups.IsNull()) << ops->GetErrorCode();
    // With groups it holds the pipe at index 1, then three groups.
    ASSERT_EQ(withGroups->Length(), 4);
    const char* names[] = {"Down", "Up", "Side"};
    // Indices 2 to 4 map to names[0] to names[2]. For a disk swept straight, each group holds one
    // face.
    for (int i = 2; i <= 4; ++i) {
        Handle(GEOM_Object) group = Handle(GEOM_Object)::DownCast(withGroups->Value(i));
        EXPECT_EQ(group->GetName(), TCollection_AsciiString(names[i - 2]));
        EXPECT_EQ(Count(group, TopAbs_FACE), 1) << names[i - 2];
    }
    // Up, at index 3, lies at the far end of the path, z = 10.
    EXPECT_NEAR(Centre(Handle(GEOM_Object)::DownCast(withGroups->Value(3))).Z(), 10.0, 1e-9);

    // A wire section: the ends are edges.
    Handle(GEOM_Object) circle = Wrap(BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(), 2)).Edge());
    // A bare circular edge sweeps to a tube, so its end groups hold edges rather than faces.
    Handle(TColStd_HSequenceOfTransient) tube = ops->MakePipe(circle, path, true);
    ASSERT_EQ(tube->Length(), 4);
    EXPECT_EQ(Count(Handle(GEOM_Object)::DownCast(tube->Value(2)), TopAbs_EDGE), 1);
}

// The filling's method decides how the curves run.
TEST_F(PrimOperations, FillingMethodTurnsTheCurves) {
    Handle(GEOM_Object) low = Wrap(BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(10, 0, 0)).Edge());
    // The edges run opposite ways: low along +X at y = 0, high along -X at y = 5.
    Handle(GEOM_Object) high = Wrap(BRepBuilderAPI_MakeEdge(gp_Pnt(10, 5, 0), gp_Pnt(0, 5, 0)).Edge());
    std::list<Handle(GEOM_Object)> contours = {low, high};
    // Taken as they run, the curves cross over: a twisted surface; turned to
    // match, the plain 10 x 5 rectangle.
    Handle(GEOM_Object) twisted = ops->MakeFilling(contours, 2, 5, 1e-4, 1e-4, 0, 0, false);
    Handle(GEOM_Object) plain = ops->MakeFilling(contours, 2, 5, 1e-4, 1e-4, 0, 2, false);
    ASSERT_FALSE(twisted.IsNull()) << ops->GetErrorCode();
    ASSERT_FALSE(plain.IsNull()) << ops->GetErrorCode();
    EXPECT_NEAR(Area(plain), 50.0, 1e-6);
    // The crossed surface must measure clearly under the rectangle's 50.
    EXPECT_LT(Area(twisted), 49.0);
    // Method 3 is not accepted, so the filling is null.
    EXPECT_TRUE(ops->MakeFilling(contours, 2, 5, 1e-4, 1e-4, 0, 3, false).IsNull());
}

TEST_F(PrimOperations, ThickeningInPlaceOrAsACopy) {
    // Hollowing a box by removing its top face (found by its centre).
    Handle(GEOM_Object) box = ops->MakeBoxDXDYDZ(10, 10, 10);
    // MapShapes numbers every sub-shape of the box from 1, and index 1 is the solid. The face
    // whose centre lies near z = 10 is the top, and its index is what the thickening takes.
    TopTools_IndexedMapOfShape map;
    TopExp::MapShapes(box->GetValue(), map);
    int top = 0;
    for (int i = 1; i <= map.Extent(); ++i) {
        if (map(i).ShapeType() == TopAbs_FACE && Centre(Wrap(map(i))).Z() > 9.99) {
            top = i;
        }
    }
    ASSERT_GT(top, 0);
    // One index: the face to remove, which leaves an open box to thicken.
    Handle(TColStd_HArray1OfInteger) ids = new TColStd_HArray1OfInteger(1, 1);
    ids->SetValue(1, top);
    // A thickness of 1 outwards makes a cup with walls 1 thick. Its volume is the outside 12 x 12
    // x 11 = 1584 minus the 1000 inside, which is 584.
    Handle(GEOM_Object) hollow = ops->MakeThickening(box, ids, 1, true, false);
    ASSERT_FALSE(hollow.IsNull()) << Code(ops->GetErrorCode());
    EXPECT_NEAR(Volume(hollow), 12 * 12 * 11 - 1000, 1e-6);
    // With the fourth argument true the result is a separate object.
    EXPECT_NEAR(Volume(box), 1000, 1e-9);  // the copy left the box alone
    // Inwards: the wall grows into the box.
    Handle(GEOM_Object) inner = ops->MakeThickening(box, ids, 1, true, true);
    ASSERT_FALSE(inner.IsNull()) << Code(ops->GetErrorCode());
    EXPECT_NEAR(Volume(inner), 1000 - 8 * 8 * 9, 1e-6);
    ids->SetValue(1, 1);  // the solid itself, not a face
    // Index 1 is the solid, not a face, so the call is refused.
    EXPECT_TRUE(ops->MakeThickening(box, ids, 1, true, false).IsNull());

    // In place: the face object becomes the solid and is returned.
    Handle(GEOM_Object) face = ops->MakeFaceHW(2, 2, 1);
    // With the fourth argument false the 2 x 2 face object is changed in place. The same handle
    // comes back, now a solid of 4 x 3 = 12.
    Handle(GEOM_Object) same = ops->MakeThickening(face, nullptr, 3, false, false);
    EXPECT_EQ(same, face);
    EXPECT_NEAR(Volume(face), 12, 1e-9);
}

}  // namespace
