// Shapes the kit makes, with the features of real parts that leave
// degenerated edges (a cone's apex, a sphere's pole, a fillet's vertex blend,
// a drill point) and an empty compound among solids: each is written with the
// kit's own STEP and BREP exports and comes back through every import (STEP
// whole and by hierarchy, BREP from a file and from a stream) as a success,
// with the faces, solids and volume it was written with.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <list>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_GTransform.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepGProp.hxx>
#include <BRepOffsetAPI_MakeThickSolid.hxx>
#include <BRepOffsetAPI_ThruSections.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_ListOfShape.hxx>
#include <gp_Circ.hxx>
#include <gp_GTrsf.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <TColStd_HSequenceOfTransient.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS_Compound.hxx>
#include <gtest/gtest.h>

#include "geomkit/GEOMImpl_I3DPrimOperations.h"
#include "geomkit/GEOMImpl_IBooleanOperations.h"
#include "geomkit/GEOMImpl_ICurvesOperations.h"
#include "geomkit/GEOMImpl_IInsertOperations.h"
#include "geomkit/GEOMImpl_ILocalOperations.h"
#include "geomkit/GEOMImpl_IShapesOperations.h"
#include "geomkit/GEOMUtils.h"
#include "geomkit/STEPPlugin_IOperations.h"
#include "geomkit/tests/GeomKitTestSupport.h"

namespace {

using Maker = std::function<Handle(GEOM_Object)(kittest::Families&)>;

// One parameter of the suite: the name used in test names and failures, a maker that builds the
// shape through the kit or wraps one built with Open CASCADE, and a lower bound on degenerated
// edges, so a row cannot pass once the feature it stands for is gone.
struct Row {
    const char* name;
    Maker make;
    int degenerated;  // at least this many degenerated edges
};

// The row's name in the test's name and in failures.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

// Returns the kit's boolean of from and tool with code 2, unchecked; a null result is caught by
// the assertion on the made shape.
Handle(GEOM_Object) Cut(kittest::Families& k, const Handle(GEOM_Object)& from, const Handle(GEOM_Object)& tool) {
    return k.boolean->MakeBoolean(from, tool, 2, false);
}

// A cone or cylinder on the Z axis through (x, y, z0), upwards.
Handle(GEOM_Object) ConeAt(kittest::Families& k, double x, double y, double z0, double r1, double r2, double h) {
    // The point gives the base and the edge from the origin to (0, 0, 1) the direction; r1 is the
    // radius at z0 and r2 the radius at z0 + h.
    return k.prim->MakeConePntVecR1R2H(kittest::Point(x, y, z0), kittest::Edge(0, 0, 0, 0, 0, 1), r1, r2, h);
}

Handle(GEOM_Object) CylinderAt(kittest::Families& k, double x, double y, double z0, double r, double h) {
    return k.prim->MakeCylinderPntVecRH(kittest::Point(x, y, z0), kittest::Edge(0, 0, 0, 0, 0, 1), r, h);
}

Handle(GEOM_Object) FilletedBox(kittest::Families& k) {
    // A 40 x 30 x 20 box rounded to radius 4 on every edge; each of its 8 corners gets a vertex
    // blend, which the row counts as 8 degenerated edges.
    return k.local->MakeFilletAll(k.prim->MakeBoxDXDYDZ(40, 30, 20), 4);
}

TopoDS_Wire CircleWire(double z, double r) {
    // A full circle of radius r at height z, centred on the Z axis, as a one-edge wire.
    return BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(gp_Pnt(0, 0, z), gp::DZ()), r)));
}

Handle(GEOM_Object) Sections(kittest::Families& k, const std::list<Handle(GEOM_Object)>& sections, bool ruled) {
    // Copies the list into a 1-based sequence of objects, the form MakeThruSections takes.
    Handle(TColStd_HSequenceOfTransient) seq = new TColStd_HSequenceOfTransient();
    for (const Handle(GEOM_Object)& s : sections) {
        seq->Append(s);
    }
    return k.prim->MakeThruSections(seq, true, 1e-6, ruled);
}

// Shapes made with Open CASCADE itself, as another program would write them.
TopoDS_Shape SphereSlice() {
    // Half a turn of a sphere from its south pole up to 45 degrees.
    return BRepPrimAPI_MakeSphere(gp_Ax2(gp_Pnt(3, 4, 5), gp::DZ()), 15, -M_PI / 2, M_PI / 4, M_PI).Shape();
}

TopoDS_Shape ConeWithItsBaseFilleted() {
    // The apex of a cone with top radius 0 is a degenerated edge; it is skipped so the radius-2
    // fillet is asked only of edges with length.
    TopoDS_Shape cone = BRepPrimAPI_MakeCone(10, 0, 20).Shape();
    BRepFilletAPI_MakeFillet fillet(cone);
    for (TopExp_Explorer e(cone, TopAbs_EDGE); e.More(); e.Next()) {
        if (!BRep_Tool::Degenerated(TopoDS::Edge(e.Current()))) {
            fillet.Add(2, TopoDS::Edge(e.Current()));
        }
    }
    return fillet.Shape();
}

TopoDS_Shape LoftFromACircleToAPoint() {
    // Narrows from radius 10 at z = 0 through radius 6 at z = 8 to a single vertex at z = 20.
    BRepOffsetAPI_ThruSections loft(true);
    loft.AddWire(CircleWire(0, 10));
    loft.AddWire(CircleWire(8, 6));
    loft.AddVertex(BRepBuilderAPI_MakeVertex(gp_Pnt(0, 0, 20)));
    loft.Build();
    return loft.Shape();
}

TopoDS_Shape HalfRevolutionOfATriangleOnTheAxis() {
    // Two corners of the triangle lie on the Z axis, at z = 0 and z = 12; turning it half a turn
    // about that axis makes each a pole, hence 2 degenerated edges.
    const TopoDS_Wire w = BRepBuilderAPI_MakePolygon(gp_Pnt(0, 0, 0), gp_Pnt(10, 0, 5), gp_Pnt(0, 0, 12), true);
    return BRepPrimAPI_MakeRevol(BRepBuilderAPI_MakeFace(w, true).Face(), gp_Ax1(gp::Origin(), gp::DZ()), M_PI)
        .Shape();
}

TopoDS_Shape Ellipsoid() {
    // A sphere stretched unevenly: its faces become B-spline surfaces that
    // keep the poles.
    gp_GTrsf stretch;
    // The diagonal keeps x, doubles y and triples z, so the radius-5 sphere becomes 5 by 10 by 15
    // across its half-axes.
    stretch.SetValue(1, 1, 1.0);
    stretch.SetValue(2, 2, 2.0);
    stretch.SetValue(3, 3, 3.0);
    return BRepBuilderAPI_GTransform(BRepPrimAPI_MakeSphere(5).Shape(), stretch, true).Shape();
}

TopoDS_Shape HollowedBox() {
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(20, 20, 20).Shape();
    TopTools_ListOfShape open;
    // The first face the explorer yields is the opening; the rest are offset by -2 with tolerance
    // 1e-3.
    TopExp_Explorer top(box, TopAbs_FACE);
    open.Append(top.Current());
    BRepOffsetAPI_MakeThickSolid thick;
    thick.MakeThickSolidByJoin(box, open, -2, 1e-3);
    return thick.Shape();
}

TopoDS_Shape SphereFusedWithACylinderThroughItsPole() {
    // The radius-3 cylinder runs from z = 5 to z = 15 through the sphere's north pole at z = 10,
    // so only the south pole keeps its degenerated edge.
    return BRepAlgoAPI_Fuse(BRepPrimAPI_MakeSphere(10).Shape(),
                            BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, 5), gp::DZ()), 3, 10).Shape())
        .Shape();
}

TopoDS_Shape TorusSector() {
    // Three quarters of a turn about the X axis, major radius 20 and minor radius 5.
    return BRepPrimAPI_MakeTorus(gp_Ax2(gp::Origin(), gp::DX()), 20, 5, 3 * M_PI / 2).Shape();
}

// Degenerated counts are lower bounds: a cone has one at its apex, a sphere two at its poles, a
// torus or frustum none.
const Row kRows[] = {
    {"ConeApexOnTop", [](kittest::Families& k) { return k.prim->MakeConeR1R2H(10, 0, 20); }, 1},
    {"ConeApexBelow", [](kittest::Families& k) { return k.prim->MakeConeR1R2H(0, 10, 20); }, 1},
    {"Frustum", [](kittest::Families& k) { return k.prim->MakeConeR1R2H(10, 4, 20); }, 0},
    {"Sphere", [](kittest::Families& k) { return k.prim->MakeSphereR(15); }, 2},
    {"Hemisphere",
     [](kittest::Families& k) { return Cut(k, k.prim->MakeSphereR(15), kittest::Box(-20, -20, -20, 40, 40, 20)); },
     1},
    {"Torus", [](kittest::Families& k) { return k.prim->MakeTorusRR(20, 5); }, 0},
    {"ProfileRevolvedTouchingTheAxis",
     [](kittest::Families& k) {
         // In the XZ plane: from the axis at z = 0 out and back to the axis
         // at z = 30, closed along the axis.
         std::list<Handle(GEOM_Object)> points = {kittest::Point(0, 0, 0), kittest::Point(12, 0, 6),
                                                  kittest::Point(8, 0, 20), kittest::Point(0, 0, 30)};
         // The first and last points lie on the Z axis, so revolving the closed polyline a full
         // turn makes two poles.
         Handle(GEOM_Object) contour = k.curves->MakePolyline(points, true);
         Handle(GEOM_Object) face = k.shapes->MakeFace(contour, true);
         return k.prim->MakeRevolutionAxisAngle(face, kittest::Edge(0, 0, 0, 0, 0, 1), 2 * M_PI);
     },
     2},
    {"BoxWithEveryEdgeFilleted", FilletedBox, 8},
    {"FilletedBoxFusedWithASphere",
     [](kittest::Families& k) {
         return k.boolean->MakeFuse(FilletedBox(k), k.prim->MakeSpherePntR(kittest::Point(40, 30, 20), 8), false,
                                    false);
     },
     8},
    {"ChamferedBox", [](kittest::Families& k) { return k.local->MakeChamferAll(k.prim->MakeBoxDXDYDZ(40, 30, 20), 3); },
     0},
    {"PlateWithACountersunkHole",
     [](kittest::Families& k) {
         Handle(GEOM_Object) plate = k.prim->MakeBoxDXDYDZ(60, 40, 10);
         // A hole of radius 3 from z = -1 to z = 11, through the plate of thickness 10. The cone
         // below widens by 1 per unit of height, from its apex at z = 4 to radius 7 at z = 11. It
         // meets the hole wall at z = 7 and leaves radius 6 on the top face. Its apex falls inside
         // the hole, so the row expects no degenerated edge.
         plate = Cut(k, plate, CylinderAt(k, 30, 20, -1, 3, 12));
         // The countersink: a cone whose apex lies on the axis inside the hole.
         return Cut(k, plate, ConeAt(k, 30, 20, 4, 0, 7, 7));
     },
     0},
    {"PlateWithADrilledBlindHole",
     [](kittest::Families& k) {
         Handle(GEOM_Object) plate = k.prim->MakeBoxDXDYDZ(60, 40, 10);
         // A drill of radius 4 down to z = 4, its 118-degree point below.
         const double tip = 4 / std::tan(59.0 * M_PI / 180.0);
         // A 118-degree point has a half-angle of 59 degrees, so its height is 4 / tan 59°, about
         // 2.40. The cone runs from its apex at about z = 1.60 up to radius 4 at z = 4, where the
         // cylinder starts. The apex lies inside the plate, so the hole keeps it as 1 degenerated
         // edge.
         Handle(GEOM_Object) drill =
             k.boolean->MakeFuse(CylinderAt(k, 30, 20, 4, 4, 7), ConeAt(k, 30, 20, 4 - tip, 0, 4, tip), false, true);
         return Cut(k, plate, drill);
     },
     1},
    {"SolidsAndAnEmptyCompound",
     [](kittest::Families& k) {
         // A compound given no content, set beside a box and a cone whose apex supplies the 1
         // degenerated edge.
         TopoDS_Compound empty;
         BRep_Builder().MakeCompound(empty);
         std::list<Handle(GEOM_Object)> parts = {k.prim->MakeBoxDXDYDZ(10, 10, 10),
                                                 ConeAt(k, 30, 0, 0, 5, 0, 10), kittest::Wrap(empty)};
         return k.shapes->MakeCompound(parts);
     },
     1},
    // Each part is judged by its own size: a sphere of 0.01 mm radius 5 m
    // from a 1 m box, and a 1 m box beside it.
    {"TinySphereFarFromALargeBox",
     [](kittest::Families& k) {
         // The 2 degenerated edges are the tiny sphere's poles.
         std::list<Handle(GEOM_Object)> parts = {k.prim->MakeBoxDXDYDZ(1000, 1000, 1000),
                                                 k.prim->MakeSpherePntR(kittest::Point(5000, 0, 0), 0.01)};
         return k.shapes->MakeCompound(parts);
     },
     2},
    {"TiltedTorus",
     [](kittest::Families& k) { return k.prim->MakeTorusPntVecRR(kittest::Point(1, 2, 3), kittest::Edge(1, 2, 3, 2, 3, 3), 10, 3); },
     0},
    {"LoftThroughCircles",
     [](kittest::Families& k) {
         // Circles of radii 10, 5 and 8 at z = 0, 10 and 20.
         return Sections(k, {kittest::Wrap(CircleWire(0, 10)), kittest::Wrap(CircleWire(10, 5)),
                             kittest::Wrap(CircleWire(20, 8))}, false);
     },
     0},
    {"LoftFromACircleToAVertex",
     [](kittest::Families& k) { return Sections(k, {kittest::Wrap(CircleWire(0, 10)), kittest::Point(0, 0, 15)}, false); },
     0},
    {"PipeAlongAnArc",
     [](kittest::Families& k) {
         // A circle of radius 2 in the plane through the origin normal to Y. The arc through
         // (0,0,0), (20,20,0) and (40,0,0) is centred at (20,0,0) with radius 20. It leaves the
         // origin along Y, normal to the section.
         Handle(GEOM_Object) section = k.shapes->MakeFace(
             kittest::Wrap(BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(gp::Origin(), gp::DY()), 2)))),
             true);
         Handle(GEOM_Object) path = k.curves->MakeArc(kittest::Point(0, 0, 0), kittest::Point(20, 20, 0), kittest::Point(40, 0, 0));
         Handle(TColStd_HSequenceOfTransient) pipe = k.prim->MakePipe(section, path, false);
         // The first object of the sequence; a null sequence becomes a null object, which the
         // test's first assertion reports.
         return pipe.IsNull() ? Handle(GEOM_Object)() : Handle(GEOM_Object)::DownCast(pipe->Value(1));
     },
     0},
    {"OcctSphereSlice", [](kittest::Families&) { return kittest::Wrap(SphereSlice()); }, 1},
    {"OcctConeWithItsBaseFilleted", [](kittest::Families&) { return kittest::Wrap(ConeWithItsBaseFilleted()); }, 1},
    {"OcctLoftFromACircleToAPoint", [](kittest::Families&) { return kittest::Wrap(LoftFromACircleToAPoint()); }, 0},
    {"OcctHalfRevolutionOfATriangleOnTheAxis",
     [](kittest::Families&) { return kittest::Wrap(HalfRevolutionOfATriangleOnTheAxis()); }, 2},
    {"OcctEllipsoid", [](kittest::Families&) { return kittest::Wrap(Ellipsoid()); }, 2},
    {"OcctHollowedBox", [](kittest::Families&) { return kittest::Wrap(HollowedBox()); }, 0},
    {"OcctSphereFusedWithACylinderThroughItsPole",
     [](kittest::Families&) { return kittest::Wrap(SphereFusedWithACylinderThroughItsPole()); }, 1},
    {"OcctTorusSector", [](kittest::Families&) { return kittest::Wrap(TorusSector()); }, 0},
};

struct Measures {
    int faces = 0;
    int solids = 0;
    double volume = 0;
};

// The distinct faces and solids and the volume of a shape, the three values each import is
// compared on.
Measures Measure(const TopoDS_Shape& shape) {
    Measures m;
    TopTools_IndexedMapOfShape faces, solids;
    TopExp::MapShapes(shape, TopAbs_FACE, faces);
    TopExp::MapShapes(shape, TopAbs_SOLID, solids);
    m.faces = faces.Extent();
    m.solids = solids.Extent();
    GProp_GProps props;
    BRepGProp::VolumeProperties(shape, props);
    m.volume = props.Mass();
    return m;
}

// Faces and solids must match exactly and the volume within a millionth of the written one, for
// example 0.006 for a volume of 6000; how names the import in the failure.
void ExpectSame(const Measures& got, const Measures& written, const std::string& how) {
    EXPECT_EQ(got.faces, written.faces) << how;
    EXPECT_EQ(got.solids, written.solids) << how;
    EXPECT_NEAR(got.volume, written.volume, 1e-6 * written.volume) << how;
}

// Counts distinct edges flagged as degenerated.
int Degenerated(const TopoDS_Shape& shape) {
    TopTools_IndexedMapOfShape edges;
    TopExp::MapShapes(shape, TopAbs_EDGE, edges);
    int n = 0;
    for (int i = 1; i <= edges.Extent(); ++i) {
        n += BRep_Tool::Degenerated(TopoDS::Edge(edges(i))) ? 1 : 0;
    }
    return n;
}

class HealthyShapesImport : public ::testing::TestWithParam<Row>, protected kittest::Families {
protected:
    // Runs even after a failed assertion, so a row's scratch files are removed however its test
    // ends.
    void TearDown() override {
        std::remove(stepPath.c_str());
        std::remove(brepPath.c_str());
    }

    // Members initialise in declaration order, so stem must stay above the two paths built from
    // it; the row name gives each row files of its own.
    const std::string stem = kittest::ScratchPath(std::string("healthy_") + GetParam().name);
    const std::string stepPath = stem + ".stp";
    const std::string brepPath = stem + ".brep";
    // Built from the engine of the Families base, which is constructed before any member.
    STEPPlugin_IOperations step{engine};
};

TEST_P(HealthyShapesImport, ComesBackFromEveryImportAsWritten) {
    const Row& row = GetParam();
    // The fixture is itself the Families the maker needs.
    Handle(GEOM_Object) made = row.make(*this);
    ASSERT_FALSE(made.IsNull()) << row.name;
    const TopoDS_Shape shape = made->GetValue();
    ASSERT_GE(Degenerated(shape), row.degenerated) << "the shape has lost the feature it stands for";
    const Measures written = Measure(shape);
    // Every row must carry a solid, so the relative volume check has a nonzero volume to compare
    // against.
    ASSERT_GT(written.solids, 0);
    std::string problem;
    // FindBadNumber puts what it found into problem when it returns true.
    EXPECT_FALSE(GEOMUtils::FindBadNumber(shape, problem)) << problem;

    // The STEP file is written in millimetres and the BREP one through the kit's export; both must
    // succeed before anything is read back.
    step.ExportSTEP(made, stepPath.c_str(), STEPPlugin_IOperations::LengthUnit_Millimeter);
    ASSERT_TRUE(step.IsDone()) << step.GetErrorCode();
    insert->Export(made, brepPath.c_str(), "BREP");
    ASSERT_TRUE(insert->IsDone()) << insert->GetErrorCode();

    Handle(GEOM_Object) whole;
    step.ImportSTEP(whole, stepPath.c_str(), true, false);
    ASSERT_FALSE(whole.IsNull()) << step.GetErrorCode();
    EXPECT_TRUE(step.IsDone()) << step.GetErrorCode();
    ExpectSame(Measure(whole->GetValue()), written, "STEP whole");

    // By hierarchy: the parts (entries that are no assembly) together.
    bool assembly[STEPPlugin_IOperations::MaxHierarchyEntries] = {};
    Handle(TColStd_HSequenceOfTransient) objects;
    std::vector<std::string> names, paths;
    const unsigned short n = step.ImportSTEPByHierarchy(stepPath.c_str(), assembly, objects, names, paths, true);
    ASSERT_GT(n, 0) << step.GetErrorCode();
    EXPECT_TRUE(step.IsDone()) << step.GetErrorCode();
    TopoDS_Compound parts;
    BRep_Builder builder;
    builder.MakeCompound(parts);
    // objects is 1-based and names 0-based: entry i is objects->Value(i + 1) and names[i].
    for (int i = 0; i < n; ++i) {
        Handle(GEOM_Object) object = Handle(GEOM_Object)::DownCast(objects->Value(i + 1));
        ASSERT_FALSE(object.IsNull()) << names[i];
        if (!assembly[i]) {
            builder.Add(parts, object->GetValue());
        }
    }
    ExpectSame(Measure(parts), written, "STEP by hierarchy");

    Handle(TColStd_HSequenceOfTransient) read = insert->Import(brepPath.c_str(), "BREP");
    // The BREP import must give exactly one object.
    ASSERT_TRUE(!read.IsNull() && read->Length() == 1) << insert->GetErrorCode();
    EXPECT_TRUE(insert->IsDone()) << insert->GetErrorCode();
    ExpectSame(Measure(Handle(GEOM_Object)::DownCast(read->Value(1))->GetValue()), written, "BREP file");

    std::ifstream file(brepPath, std::ios::binary);
    // Reads the whole file's bytes into a string stream, so RestoreShape reads the same BREP text
    // from memory instead of from a file.
    std::istringstream stream(std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>()));
    Handle(GEOM_Object) restored = insert->RestoreShape(stream);
    ASSERT_FALSE(restored.IsNull()) << insert->GetErrorCode();
    EXPECT_TRUE(insert->IsDone()) << insert->GetErrorCode();
    ExpectSame(Measure(restored->GetValue()), written, "BREP stream");
}

// Test names come from row names, which gtest accepts only with letters, digits and underscores; a
// new row's name must keep to that.
INSTANTIATE_TEST_SUITE_P(KitShapes, HealthyShapesImport, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
