// Primitives and moves far out, where a double holds coordinates only in
// coarse steps. Primitives are decided from their numbers (the kit runs no
// shape checker on them): the kit never keeps one that the shape checker
// rejects, and keeps every one of ordinary size. Every move that returns
// copies checks each copy as a single move is checked: a box turned about an
// axis 1e16 or 1e17 away is refused in every form, and copies near the axis
// are exactly the shapes Open CASCADE's own transformation gives.
#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GC_MakeCircle.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Iterator.hxx>
#include <gp_Circ.hxx>
#include <gtest/gtest.h>

#include "geomkit/GEOMImpl_I3DPrimOperations.h"
#include "geomkit/GEOMImpl_IBasicOperations.h"
#include "geomkit/GEOMImpl_ITransformOperations.h"
#include "geomkit/GEOM_ResultCheck.h"
#include "geomkit/tests/GeomKitTestSupport.h"

namespace {

using Handle_ = Handle(GEOM_Object);

class FarShapes : public ::testing::Test, protected kittest::Families {};

// One round primitive: the kit's call and the same shape built directly.
struct Primitive {
    std::string name;
    std::function<Handle_()> kit;
    std::function<TopoDS_Shape()> direct;
};

// Round primitives of every kind, sizes spread over eleven decades and
// placed at the origin or up to 1e12 away, along the main axes or tilted.
std::vector<Primitive> RoundPrimitives(const kittest::Families& f, int count) {
    std::mt19937 random(51);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto decades = [&](double lo, double hi) { return std::pow(10.0, lo + (hi - lo) * unit(random)); };
    std::vector<Primitive> all;
    for (int i = 0; i < count; ++i) {
        const double r = decades(-2, 10);
        const double h = decades(-2, 10);
        const bool atOrigin = i % 3 == 0;
        const gp_Pnt c = atOrigin ? gp::Origin()
                                  : gp_Pnt((unit(random) - 0.5) * decades(0, 12), (unit(random) - 0.5) * decades(0, 12),
                                           (unit(random) - 0.5) * decades(0, 12));
        const gp_Dir n = i % 2 == 0 ? gp::DZ() : gp_Dir(unit(random) - 0.5, unit(random) - 0.5, unit(random) + 0.1);
        const gp_Ax2 axes(c, n);
        std::ostringstream what;
        what.precision(17);
        what << " r " << r << " h " << h << " at (" << c.X() << ", " << c.Y() << ", " << c.Z() << ") along ("
             << n.X() << ", " << n.Y() << ", " << n.Z() << ")";
        auto point = [&f, c] { return f.basic->MakePointXYZ(c.X(), c.Y(), c.Z()); };
        auto vector = [&f, n] { return f.basic->MakeVectorDXDYDZ(n.X(), n.Y(), n.Z()); };
        switch (i % 5) {
            case 0:
                all.push_back({"cylinder" + what.str(),
                               [=, &f] { return f.prim->MakeCylinderPntVecRH(point(), vector(), r, h); },
                               [=] { return BRepPrimAPI_MakeCylinder(axes, r, h).Shape(); }});
                break;
            case 1:
                all.push_back({"cone" + what.str(),
                               [=, &f] { return f.prim->MakeConePntVecR1R2H(point(), vector(), r, r / 3, h); },
                               [=] { return BRepPrimAPI_MakeCone(axes, r, r / 3, h).Shape(); }});
                break;
            case 2:
                all.push_back({"sphere" + what.str(), [=, &f] { return f.prim->MakeSpherePntR(point(), r); },
                               [=] { return BRepPrimAPI_MakeSphere(c, r).Shape(); }});
                break;
            case 3:
                all.push_back({"torus" + what.str(),
                               [=, &f] { return f.prim->MakeTorusPntVecRR(point(), vector(), r + h, h); },
                               [=] { return BRepPrimAPI_MakeTorus(axes, r + h, h).Shape(); }});
                break;
            default:
                all.push_back({"disk" + what.str(), [=, &f] { return f.prim->MakeDiskPntVecR(point(), vector(), r); },
                               [=] {
                                   const gp_Circ circle(axes, r);
                                   const TopoDS_Wire wire =
                                       BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(circle)).Wire();
                                   return BRepBuilderAPI_MakeFace(gp_Pln(c, n), wire, Standard_True).Shape();
                               }});
        }
    }
    return all;
}

// About half of these are kept, and the checker rejects about a fifth.
TEST_F(FarShapes, RoundPrimitivesTheKitKeepsAreOnesTheShapeCheckerAccepts) {
    int kept = 0, rejected = 0;
    for (const Primitive& p : RoundPrimitives(*this, 1500)) {
        const Handle_ object = p.kit();
        const TopoDS_Shape direct = p.direct();
        const std::string problem = GEOM_ResultCheck::Invalid(direct);
        rejected += problem.empty() ? 0 : 1;
        Bnd_Box box;
        BRepBndLib::Add(direct, box);
        const double farthest = std::sqrt(std::max(box.CornerMin().XYZ().SquareModulus(), box.CornerMax().XYZ().SquareModulus()));
        if (object.IsNull()) {
            EXPECT_NE(kittest::Code(prim->GetErrorCode()).find("a double cannot hold it"), std::string::npos)
                << p.name << ": " << prim->GetErrorCode();
            EXPECT_GT(farthest, 1e8) << p.name << " was refused at an ordinary size";
            continue;
        }
        ++kept;
        EXPECT_EQ(problem, "") << p.name << " was kept";
        EXPECT_TRUE(object->IsValueChecked()) << p.name;
    }
    EXPECT_GT(kept, 500);
    EXPECT_GT(rejected, 200);
}

// The edges the kit has always decided: radii from 1e9 on refused, 1e8 kept,
// boxes and rectangles of any finite size kept, huge sizes refused (also
// where the area or volume would overflow).
TEST_F(FarShapes, PrimitivesAtTheEdgesAreDecidedAsBefore) {
    struct Edge {
        const char* name;
        std::function<Handle_()> call;
        bool kept;
    };
    const Handle_ origin = basic->MakePointXYZ(0, 0, 0), z = basic->MakeVectorDXDYDZ(0, 0, 1);
    const std::vector<Edge> edges = {
        {"cylinder r 1e8", [&] { return prim->MakeCylinderRH(1e8, 1); }, true},
        {"cylinder r 1e9", [&] { return prim->MakeCylinderRH(1e9, 1); }, false},
        {"cylinder r 1e10", [&] { return prim->MakeCylinderRH(1e10, 1); }, false},
        {"cylinder r 1e300", [&] { return prim->MakeCylinderRH(1e300, 1); }, false},
        {"sphere r 1e8", [&] { return prim->MakeSphereR(1e8); }, true},
        {"sphere r 1e9", [&] { return prim->MakeSphereR(1e9); }, false},
        {"sphere r 1e300", [&] { return prim->MakeSphereR(1e300); }, false},
        {"cone r 1e9", [&] { return prim->MakeConeR1R2H(1e9, 0, 1); }, false},
        {"torus R 1e9", [&] { return prim->MakeTorusRR(1e9, 1); }, false},
        {"disk r 1e8", [&] { return prim->MakeDiskR(1e8, 1); }, true},
        {"disk r 1e9", [&] { return prim->MakeDiskPntVecR(origin, z, 1e9); }, false},
        {"box 1e10 long", [&] { return prim->MakeBoxDXDYDZ(1e10, 20, 30); }, true},
        {"box 1e16 away", [&] { return prim->MakeBoxTwoPnt(basic->MakePointXYZ(1e16, 0, 0), basic->MakePointXYZ(1e16 + 10, 20, 30)); }, true},
        {"box 1e90 wide", [&] { return prim->MakeBoxDXDYDZ(1e90, 1e90, 1e90); }, true},
        {"box overflowing", [&] { return prim->MakeBoxTwoPnt(basic->MakePointXYZ(-1e308, 0, 0), basic->MakePointXYZ(1e308, 1, 1)); }, false},
        {"rectangle 1e10", [&] { return prim->MakeFaceHW(1e10, 1e10, 1); }, true},
        {"rectangle 1e200", [&] { return prim->MakeFaceHW(1e200, 1e200, 1); }, false},
    };
    for (const Edge& e : edges) {
        const Handle_ object = e.call();
        EXPECT_EQ(!object.IsNull(), e.kept) << e.name << ": " << kittest::Code(prim->GetErrorCode());
        if (object.IsNull()) {
            EXPECT_NE(kittest::Code(prim->GetErrorCode()).find("Result shape is not valid"), std::string::npos)
                << e.name << ": " << kittest::Code(prim->GetErrorCode());
        } else {
            EXPECT_EQ(GEOM_ResultCheck::Invalid(object->GetValue()), "") << e.name;
        }
    }
}

// A disk through three points is built on its circle's own plane and
// decided by the rule of the disk given by its centre, normal and radius:
// tiny and ordinary circles 100 m to 10 km from the origin (model units of a
// millimetre) and ordinary ones near it, each against the point-and-vector
// disk of the same circle: the same verdict (radii within the linear
// tolerance refused), the same area where kept, and every kept one accepted
// by the shape checker.
TEST_F(FarShapes, ThreePointDisksAreDecidedAsTheSameCircleByCentreAndNormal) {
    const std::vector<gp_Dir> normals = {gp::DZ(), gp_Dir(1, 2, 3), gp_Dir(-3, 1, 0.5), gp_Dir(0.2, -1, 0.1)};
    const std::vector<gp_Dir> outwards = {gp_Dir(1, 0, 0), gp_Dir(1, 1, 1), gp_Dir(-2, 3, -1)};
    int kept = 0, refused = 0, cases = 0;
    for (const double away : {0.0, 1e5, 1e6, 1e7}) {
        for (const double r : {5e-8, 1e-7, 1.2e-7, 3e-7, 1e-6, 1e-5, 1e-4, 1.0, 25.0, 1000.0}) {
            if (away == 0.0 && r < 1.0) continue;
            for (size_t k = 0; k < normals.size(); ++k) {
                const gp_Pnt centre = gp::Origin().Translated(away * gp_Vec(outwards[k % outwards.size()]));
                const gp_Ax2 axes(centre, normals[k]);
                gp_Pnt p[3];
                for (int i = 0; i < 3; ++i) {
                    const double a = 0.3 + 2.1 * i + 0.2 * static_cast<double>(k);
                    p[i] = centre.Translated(r * (std::cos(a) * gp_Vec(axes.XDirection()) +
                                                  std::sin(a) * gp_Vec(axes.YDirection())));
                }
                std::ostringstream what;
                what.precision(17);
                what << "r " << r << " at (" << centre.X() << ", " << centre.Y() << ", " << centre.Z()
                     << ") normal " << k;
                SCOPED_TRACE(what.str());
                ++cases;
                auto point = [&](const gp_Pnt& q) { return basic->MakePointXYZ(q.X(), q.Y(), q.Z()); };
                const Handle_ three = prim->MakeDiskThreePnt(point(p[0]), point(p[1]), point(p[2]));
                const std::string threeCode = kittest::Code(prim->GetErrorCode());
                // The circle the kit reads through the three points, given by
                // its centre, normal and radius.
                GC_MakeCircle through(BRep_Tool::Pnt(TopoDS::Vertex(point(p[0])->GetValue())),
                                      BRep_Tool::Pnt(TopoDS::Vertex(point(p[1])->GetValue())),
                                      BRep_Tool::Pnt(TopoDS::Vertex(point(p[2])->GetValue())));
                ASSERT_TRUE(through.IsDone());
                const gp_Circ circle = through.Value()->Circ();
                const gp_Dir n = circle.Axis().Direction();
                const Handle_ byVector = prim->MakeDiskPntVecR(point(circle.Location()),
                                                               basic->MakeVectorDXDYDZ(n.X(), n.Y(), n.Z()),
                                                               circle.Radius());
                const std::string vectorCode = kittest::Code(prim->GetErrorCode());
                if (three.IsNull() != byVector.IsNull()) {
                    ADD_FAILURE() << "three points: " << (three.IsNull() ? threeCode : "kept")
                                  << "; centre and normal: " << (byVector.IsNull() ? vectorCode : "kept");
                    continue;
                }
                if (three.IsNull()) {
                    EXPECT_EQ(threeCode, vectorCode);
                    EXPECT_LE(circle.Radius(), 1e-7) << threeCode;
                    ++refused;
                    continue;
                }
                ++kept;
                EXPECT_GT(circle.Radius(), 1e-7);
                EXPECT_TRUE(three->IsValueChecked());
                EXPECT_TRUE(BRepCheck_Analyzer(three->GetValue()).IsValid());
                EXPECT_EQ(GEOM_ResultCheck::Invalid(three->GetValue()), "");
                // The area is integrated on the plane from points a double
                // holds only in steps of the coordinates reached: the rim may
                // move by a few steps (a sixth of a tiny disk's area at 10 km,
                // where the disk on a fitted plane lost up to half).
                const double far = std::max({std::abs(centre.X()), std::abs(centre.Y()), std::abs(centre.Z())}) + r;
                const double rim = 2.0 * M_PI * circle.Radius() * 4.0 * (std::nextafter(far, HUGE_VAL) - far);
                const double area = kittest::Area(three);
                EXPECT_NEAR(area, kittest::Area(byVector), rim + 1e-12 * area);
                EXPECT_NEAR(area, M_PI * circle.Radius() * circle.Radius(), 2.0 * rim + 1e-12 * area);
            }
        }
    }
    EXPECT_GE(refused, 12) << "radii within the tolerance are refused";
    EXPECT_GE(kept, cases * 3 / 4);
}

// A 10 x 20 x 30 box turned about an axis far from it comes back narrower
// (12 wide at 1e16, flat at 1e17) without a fault: every form of the
// rotation refuses it, as a single rotated copy is refused; the same calls
// about the same axis near the box give the copies as before.
TEST_F(FarShapes, RepeatedRotationsCheckEveryCopy) {
    struct Form {
        const char* name;
        std::function<Handle_(const Handle_& box, const Handle_& axis)> call;
    };
    const std::vector<Form> forms = {
        {"RotateCopy", [&](const Handle_& b, const Handle_& a) { return transform->RotateCopy(b, a, 2 * M_PI / 3); }},
        {"Rotate1D", [&](const Handle_& b, const Handle_& a) { return transform->Rotate1D(b, a, 3); }},
        {"Rotate1D steps", [&](const Handle_& b, const Handle_& a) { return transform->Rotate1D(b, a, 2 * M_PI / 3, 2); }},
        {"Rotate2D", [&](const Handle_& b, const Handle_& a) { return transform->Rotate2D(b, a, 3, 0.0, 1); }},
        {"Rotate2D radial", [&](const Handle_& b, const Handle_& a) { return transform->Rotate2D(b, a, 3, 5.0, 2); }},
        {"Rotate2D steps", [&](const Handle_& b, const Handle_& a) { return transform->Rotate2D(b, a, 2 * M_PI / 3, 2, 5.0, 2); }},
    };
    for (const double away : {1e16, 1e17}) {
        const Handle_ axis = basic->MakeVectorTwoPnt(basic->MakePointXYZ(0, away, 0), basic->MakePointXYZ(0, away, 1));
        for (const Form& f : forms) {
            const Handle_ box = kittest::Box(0, 0, 0, 10, 20, 30);
            EXPECT_TRUE(f.call(box, axis).IsNull()) << f.name << " about an axis " << away << " away";
            EXPECT_NE(kittest::Code(transform->GetErrorCode()).find("cannot be held at coordinates this large"),
                      std::string::npos)
                << f.name << ": " << transform->GetErrorCode();
        }
    }
    // Near the box: each copy as Open CASCADE's transformation gives it.
    const gp_Pnt p1(5, 5, 0), p2(5, 5, 1);
    const gp_Ax1 line(p1, gp_Dir(gp_Vec(p1, p2)));
    const Handle_ axis = basic->MakeVectorTwoPnt(basic->MakePointXYZ(5, 5, 0), basic->MakePointXYZ(5, 5, 1));
    auto text = [](const TopoDS_Shape& shape) {
        std::ostringstream out;
        BRepTools::Write(shape, out);
        return out.str();
    };
    auto expected = [&](const TopoDS_Shape& box, double angle, int turns, const gp_Vec& radial, int steps) {
        BRep_Builder builder;
        TopoDS_Compound all;
        builder.MakeCompound(all);
        for (int j = 0; j < steps; ++j) {
            gp_Trsf move, turn;
            move.SetTranslation(radial * j);
            for (int i = 0; i < turns; ++i) {
                turn.SetRotation(line, angle * i);
                builder.Add(all, BRepBuilderAPI_Transform(box, turn * move, Standard_True).Shape());
            }
        }
        return text(all);
    };
    const Handle_ box = kittest::Box(0, 0, 0, 10, 20, 30);
    const TopoDS_Shape shape = box->GetValue();
    const gp_Vec radial = gp_Vec(0, 1, 0) * 5.0;  // from the axis towards the box's centre (5, 10, 15)
    EXPECT_EQ(text(transform->Rotate1D(box, axis, 4)->GetValue()), expected(shape, 2 * M_PI / 4, 4, gp_Vec(), 1));
    EXPECT_EQ(text(transform->Rotate1D(box, axis, M_PI / 3, 3)->GetValue()), expected(shape, M_PI / 3, 3, gp_Vec(), 1));
    EXPECT_EQ(text(transform->Rotate2D(box, axis, 4, 5.0, 2)->GetValue()), expected(shape, 2 * M_PI / 4, 4, radial, 2));
    EXPECT_EQ(text(transform->Rotate2D(box, axis, M_PI / 3, 3, 5.0, 2)->GetValue()), expected(shape, M_PI / 3, 3, radial, 2));
}

// Grids of translated copies check the copies that land farthest: the far
// corners of the grid, whichever way its steps point.
TEST_F(FarShapes, TranslatedCopiesCheckTheirFarthestCorners) {
    const Handle_ x = basic->MakeVectorDXDYDZ(1, 0, 0);
    const Handle_ box = kittest::Box(0, 0, 0, 10, 20, 30);
    EXPECT_FALSE(transform->Translate1D(box, x, 1e16, 2).IsNull()) << transform->GetErrorCode();
    EXPECT_TRUE(transform->Translate1D(box, x, 1e17, 2).IsNull());
    EXPECT_FALSE(transform->Translate2D(box, x, 1e16, 2, x, -1e16, 2).IsNull()) << transform->GetErrorCode();
    // Steps of opposite signs: the far corner is back at the start, the copy
    // at the end of the first row is 1e17 away.
    EXPECT_TRUE(transform->Translate2D(box, x, 1e17, 2, x, -1e17, 2).IsNull());
    EXPECT_NE(kittest::Code(transform->GetErrorCode()).find("cannot be held at coordinates this large"),
              std::string::npos)
        << transform->GetErrorCode();
}

}  // namespace
