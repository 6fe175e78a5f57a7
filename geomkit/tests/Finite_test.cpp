// NaN and infinity are refused by every operation that takes numbers, before
// anything reaches the kernel: the kernel does not fail on them but builds
// corrupt shapes (measuring them never returns) or loops for minutes. Each
// case puts the bad number into one numeric argument; the refusal has to be
// the finiteness check itself (its error code), so a case that reached the
// kernel would show up as another code, or hang. The boolean, group, field
// and insert families take no numbers.
#include <cmath>
#include <functional>
#include <limits>
#include <list>
#include <string>
#include <vector>

#include <BRepBuilderAPI_MakePolygon.hxx>
#include <TColStd_HArray1OfByte.hxx>
#include <TColStd_HArray1OfExtendedString.hxx>
#include <TColStd_HArray1OfReal.hxx>
#include <TColStd_HSequenceOfInteger.hxx>
#include <TColStd_HSequenceOfTransient.hxx>
#include <gtest/gtest.h>

#include "geomkit/GEOMImpl_Gen.h"
#include "geomkit/GEOMImpl_I3DPrimOperations.h"
#include "geomkit/GEOMImpl_IBasicOperations.h"
#include "geomkit/GEOMImpl_IBlocksOperations.h"
#include "geomkit/GEOMImpl_ICurvesOperations.h"
#include "geomkit/GEOMImpl_IHealingOperations.h"
#include "geomkit/GEOMImpl_ILocalOperations.h"
#include "geomkit/GEOMImpl_IMeasureOperations.h"
#include "geomkit/GEOMImpl_IShapesOperations.h"
#include "geomkit/GEOMImpl_ITransformOperations.h"
#include "geomkit/GEOMImpl_PrimTools.h"
#include "geomkit/tests/GeomKitTestSupport.h"

namespace {

using Handle_ = Handle(GEOM_Object);

// A quiet NaN compares false with every number, itself included. Each table of cases below is run
// with this value, kInf and -kInf, so each case is called three times.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
// Only positive infinity is stored; the negative one is formed with unary minus where the value
// lists are written.
const double kInf = std::numeric_limits<double>::infinity();

// One operation with the bad number `v` in one of its numeric arguments;
// returns true when the result is the operation's failure result.
struct Case {
    // Used only in failure messages, together with the bad value, so a failing row names both the
    // operation and the number it was given.
    const char* name;
    // The object whose GetErrorCode is read after the call. It has to be the same family object
    // the lambda calls, because the code is read from this pointer and not from whatever the
    // lambda used.
    GEOM_IOperations* ops;
    // Puts v into one argument and maps the operation's failure result to true. Methods that
    // return handles, sequences, booleans or numbers each have their own failure form, so every
    // lambda translates its own.
    std::function<bool(double v)> call;
};

// Wraps IsNull so that handle-returning cases read the same way as the ones that test sequences,
// booleans or numbers.
bool Null(const Handle_& object) { return object.IsNull(); }
// A template so that any handle type with IsNull fits, such as the sequence handles returned by
// the GetShapesOn and GetGlueShapes calls.
template <class Sequence>
bool NullSeq(const Sequence& sequence) {
    return sequence.IsNull();
}

// Google Test builds a new fixture for each test, so these inputs are made afresh every time. The
// family pointers used unqualified below (transform, curves, healing, shapes, measure, local,
// basic, prim, blocks) are inherited from kittest::Families.
class FiniteArguments : public ::testing::Test, protected kittest::Families {
protected:
    // One shared input for every case in a test. A plain, non-copy transform that went through
    // would change the object seen by all later cases.
    Handle_ box = kittest::Box(0, 0, 0, 10, 20, 30);
    Handle_ point = kittest::Point(1, 2, 3);
    // A unit edge along +Z, passed wherever a direction or axis argument is needed.
    Handle_ vector = kittest::Edge(0, 0, 0, 0, 0, 1);
    // A 10-long edge along +X, used as a curve, as a second direction and as the edge to extend.
    Handle_ line = kittest::Edge(0, 0, 0, 10, 0, 0);
    Handle_ face = kittest::PlaneFace(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1));
    // An open two-segment polyline from (0,0,0) to (10,0,0) to (10,10,0), used as a path, a
    // contour to close and a wire to fillet.
    Handle_ wire = kittest::Wrap(
        BRepBuilderAPI_MakePolygon(gp_Pnt(0, 0, 0), gp_Pnt(10, 0, 0), gp_Pnt(10, 10, 0)).Wire());

    // Returns a new one-face list on each call. The lambdas keep it in a local before passing it,
    // so every call gets its own list.
    std::list<Handle_> Faces() { return {face}; }

    // For each case and each value, the call must not throw, must report failure, and must leave
    // exactly the not-finite code. A null result that carries any other code still fails, and that
    // is how a value that reached the kernel is caught.
    void ExpectRefused(const std::vector<Case>& cases, const std::vector<double>& values) {
        for (const Case& c : cases) {
            for (double v : values) {
                // Starts at false, so a call that throws also fails the EXPECT_TRUE below, not
                // only the no-throw check.
                bool failed = false;
                EXPECT_NO_THROW(failed = c.call(v)) << c.name << " with " << v;
                EXPECT_TRUE(failed) << c.name << " with " << v;
                // EXPECT_STREQ compares the texts, not the pointers. The code may be any equal
                // string, but it must be this message exactly.
                EXPECT_STREQ(c.ops->GetErrorCode(), GEOMImpl_PrimTools::kNotFiniteMsg)
                    << c.name << " with " << v;
            }
        }
    }
};

// All 17 cases share one box. Besides the refusal, the test checks that no plain transform given a
// bad number replaced the box's shape.
TEST_F(FiniteArguments, TransformsRefuseNaNAndInfinityAndLeaveTheObject) {
    auto* t = transform;
    // A TopoDS_Shape copy shares the underlying shape. IsEqual later compares that shared shape,
    // its location and its orientation, so any replacement of the value is noticed.
    const TopoDS_Shape before = box->GetValue();
    // Each row varies one argument. In Translate2D the bad value is the second step, taken along
    // line, while the first step is the finite 1.
    std::vector<Case> cases = {
        {"TranslateDXDYDZ", t, [&](double v) { return Null(t->TranslateDXDYDZ(box, v, 0, 0)); }},
        {"TranslateDXDYDZCopy", t, [&](double v) { return Null(t->TranslateDXDYDZCopy(box, 0, 0, v)); }},
        {"TranslateVectorDistance", t,
         [&](double v) { return Null(t->TranslateVectorDistance(box, vector, v, false)); }},
        {"Translate1D", t, [&](double v) { return Null(t->Translate1D(box, vector, v, 2)); }},
        {"Translate2D", t,
         [&](double v) { return Null(t->Translate2D(box, vector, 1, 2, line, v, 2)); }},
        {"OffsetShape", t, [&](double v) { return Null(t->OffsetShape(box, v, false)); }},
        {"OffsetShapeCopy", t, [&](double v) { return Null(t->OffsetShapeCopy(box, v, true)); }},
        {"ScaleShape", t, [&](double v) { return Null(t->ScaleShape(box, point, v)); }},
        {"ScaleShapeCopy", t, [&](double v) { return Null(t->ScaleShapeCopy(box, point, v)); }},
        {"ScaleShapeAlongAxes", t,
         [&](double v) { return Null(t->ScaleShapeAlongAxes(box, point, 1, v, 1, false)); }},
        {"PositionAlongPath", t,
         [&](double v) { return Null(t->PositionAlongPath(box, wire, v, false, false)); }},
        {"Rotate", t, [&](double v) { return Null(t->Rotate(box, vector, v)); }},
        {"RotateCopy", t, [&](double v) { return Null(t->RotateCopy(box, vector, v)); }},
        {"Rotate1D steps", t, [&](double v) { return Null(t->Rotate1D(box, vector, v, 3)); }},
        {"Rotate2D radial step", t, [&](double v) { return Null(t->Rotate2D(box, vector, 3, v, 2)); }},
        {"Rotate2D angle", t, [&](double v) { return Null(t->Rotate2D(box, vector, v, 3, 1.0, 2)); }},
        {"MakeProjectionOnCylinder", t,
         [&](double v) { return Null(t->MakeProjectionOnCylinder(box, v, 0, 1, 0)); }},
    };
    // 17 cases times 3 values gives 51 calls, each checked three ways.
    ExpectRefused(cases, {kNaN, kInf, -kInf});
    EXPECT_TRUE(box->GetValue().IsEqual(before)) << "a refused plain transform changed the object";
}

// These inputs are finite, but the results cannot be held. Each row expects the exact code it
// names, and the last two expect the not-finite code, not the beyond-coordinates code.
TEST_F(FiniteArguments, FiniteNumbersWhoseResultWouldOverflowAreRefused) {
    auto* t = transform;
    const char* beyond = "The transformed shape would lie beyond finite coordinates";
    // Unlike Case, each row carries its own expected code and returns the handle itself, not a
    // flag.
    struct Overflow {
        const char* name;
        GEOM_IOperations* ops;
        std::function<Handle_()> call;
        const char* code;
    };
    // Worked case: in Translate1D with a step of 1e308 and 3 copies, the copies sit 0, 1e308 and
    // 2e308 along Z. 2e308 is past the largest double (about 1.8e308), so the last copy cannot be
    // placed. Rotate2D's radial step of 1e308 over 3 steps reaches the same 2e308.
    const std::vector<Overflow> cases = {
        {"Translate1D", t, [&] { return t->Translate1D(box, vector, 1e308, 3); }, beyond},
        {"Translate2D", t, [&] { return t->Translate2D(box, vector, 1e308, 3, line, 1, 1); }, beyond},
        {"Rotate2D radial step", t, [&] { return t->Rotate2D(box, vector, 2, 1e308, 3); }, beyond},
        {"ScaleShapeCopy", t, [&] { return t->ScaleShapeCopy(box, point, 1e99); }, beyond},
        {"ScaleShapeAlongAxes", t, [&] { return t->ScaleShapeAlongAxes(box, point, 1, 1, -1e99, true); }, beyond},
        {"TranslateDXDYDZCopy", t, [&] { return t->TranslateDXDYDZCopy(box, 0, 2e100, 0); }, beyond},
        {"Rotate2D angle steps", t, [&] { return t->Rotate2D(box, vector, 1e308, 3, 1, 1); },
         GEOMImpl_PrimTools::kNotFiniteMsg},
        {"ExtendEdge", shapes, [&] { return shapes->ExtendEdge(line, -1e308, 1); },
         GEOMImpl_PrimTools::kNotFiniteMsg},
    };
    // Each row must not throw, must return null and must leave its own code on the family object
    // named in the row.
    for (const Overflow& c : cases) {
        // Starts as a null handle and is assigned only when the call returns. This is why the
        // no-throw check has to come first: a throw would leave the handle null and would pass the
        // null check on its own.
        Handle_ result;
        EXPECT_NO_THROW(result = c.call()) << c.name;
        EXPECT_TRUE(result.IsNull()) << c.name;
        EXPECT_STREQ(c.ops->GetErrorCode(), c.code) << c.name;
    }
    // Far results that a double still holds are built; a move whose
    // coordinates a double cannot hold loses the part and is refused.
    EXPECT_FALSE(t->TranslateDXDYDZCopy(box, 1e16, 0, 0).IsNull()) << t->GetErrorCode();
    // Worked number: next to 1e90, doubles are spaced about 2.3e74 apart (2 to the 247th). The
    // 10-wide box collapses to one value in X and is refused. Next to 1e16 the spacing is 2, so
    // the copy above keeps its extent.
    EXPECT_TRUE(t->TranslateDXDYDZCopy(box, 1e90, 0, 0).IsNull());
    // Scaling by 1e90 about (1,2,3) stretches every distance alike, so the box keeps its
    // proportions at sizes near 1e91 and is built.
    EXPECT_FALSE(t->ScaleShapeCopy(box, point, 1e90).IsNull()) << t->GetErrorCode();
}

TEST_F(FiniteArguments, CurvesRefuseNaNAndInfinityAmongPointCoordinates) {
    auto* c = curves;
    // Nine reals, indexed from 1 and all zero except the two set below. This shared plane stays
    // finite for every case except the one given by planeWith.
    Handle(TColStd_HArray1OfReal) plane = new TColStd_HArray1OfReal(1, 9, 0.0);
    plane->SetValue(6, 1.0);  // normal +Z
    plane->SetValue(7, 1.0);  // X direction +X
    // Copies the shared plane into a new array and puts v at index 2, so only the working-plane
    // case sees the bad number.
    auto planeWith = [&](double v) {
        Handle(TColStd_HArray1OfReal) p = new TColStd_HArray1OfReal(1, 9);
        p->ChangeArray1() = plane->Array1();
        p->SetValue(2, v);
        return p;
    };
    // Null handles stand for the empty name and flag arrays, so the point lists and the plane are
    // the only numeric inputs.
    const Handle(TColStd_HArray1OfExtendedString) noNames;
    const Handle(TColStd_HArray1OfByte) noFlags;
    std::vector<Case> cases = {
        {"Make3DSketcher", c,
         [&](double v) { return Null(c->Make3DSketcher({0, 0, 0, 1, v, 0, 2, 0, 0})); }},
        {"MakePolyline2D point", c,
         [&](double v) {
             // The bad value is the third number of the single point list, with the finite plane.
             return Null(c->MakePolyline2D({{0, 0, v, 1, 2, 0}}, noNames, noFlags, noFlags, plane));
         }},
        {"MakePolyline2D working plane", c,
         [&](double v) {
             // Here the point list is finite and only the working plane carries the bad value.
             return Null(c->MakePolyline2D({{0, 0, 1, 1}}, noNames, noFlags, noFlags, planeWith(v)));
         }},
        {"MakePolyline2DOnPlane", c,
         [&](double v) {
             // The bad value is in the second list, and the plane comes from the face, so no plane
             // array is involved.
             return Null(c->MakePolyline2DOnPlane({{0, 0}, {1, v, 2, 2}}, noNames, noFlags, noFlags, face));
         }},
        {"MakeSketcher working plane", c,
         [&](double v) { return Null(c->MakeSketcher("Sketcher:F 0 0:TT 1 0", {0, 0, v, 0, 0, 1, 1, 0, 0})); }},
        {"MakeCurveParametric", c,
         [&](double v) {
             return Null(c->MakeCurveParametric("t", "0", "0", 0, v, 0.1,
                                                GEOMImpl_ICurvesOperations::Polyline, 0, false));
         }},
        {"MakeCirclePntVecR", c, [&](double v) { return Null(c->MakeCirclePntVecR(point, vector, v)); }},
        {"MakeEllipse", c, [&](double v) { return Null(c->MakeEllipse(point, vector, v, 1, nullptr)); }},
        {"MakeIsoline", c, [&](double v) { return Null(c->MakeIsoline(face, true, v)); }},
    };
    // Nine cases times three values.
    ExpectRefused(cases, {kNaN, kInf, -kInf});
}

TEST_F(FiniteArguments, HealingRefusesNaNAndInfiniteTolerancesAndValues) {
    auto* h = healing;
    // One operator with one parameter name. Only the value text changes between the calls below.
    Handle(TColStd_HArray1OfExtendedString) ops = new TColStd_HArray1OfExtendedString(1, 1);
    ops->SetValue(1, "FixShape");
    Handle(TColStd_HArray1OfExtendedString) params = new TColStd_HArray1OfExtendedString(1, 1);
    params->SetValue(1, "FixShape.Tolerance3d");
    // Builds a new one-entry value array from a text, so each ShapeProcess call reads only the
    // text given to it.
    auto values = [](const char* text) {
        Handle(TColStd_HArray1OfExtendedString) a = new TColStd_HArray1OfExtendedString(1, 1);
        a->SetValue(1, text);
        return a;
    };
    // The bad value is a tolerance in each case. For DivideEdge it is the value after the -1
    // index.
    std::vector<Case> cases = {
        {"Sew", h, [&](double v) { auto faces = Faces(); return Null(h->Sew(faces, v, false)); }},
        {"LimitTolerance", h, [&](double v) { return Null(h->LimitTolerance(box, v, TopAbs_SHAPE)); }},
        {"DivideEdge", h, [&](double v) { return Null(h->DivideEdge(line, -1, v, true)); }},
        {"CloseContour", h, [&](double v) { return Null(h->CloseContour(wire, nullptr, true, v)); }},
    };
    // These four cases carry the number directly, unlike ShapeProcess below, which gets it as
    // text.
    ExpectRefused(cases, {kNaN, kInf, -kInf});
    // Shape-processing values are texts that the operators read as numbers.
    for (const char* text : {"nan", "inf", "-infinity", "1e999"}) {
        // 1e999 is written in finite notation, but it is beyond the largest double, so it cannot
        // be read as a finite value. Like nan, inf and -infinity, it must produce the not-finite
        // code.
        EXPECT_TRUE(h->ShapeProcess(box, ops, params, values(text)).IsNull()) << text;
        EXPECT_STREQ(h->GetErrorCode(), GEOMImpl_PrimTools::kNotFiniteMsg) << text;
    }
    // An ordinary tolerance text with the same operator and parameter is accepted. This shows the
    // refusals above come from the value text alone.
    EXPECT_FALSE(h->ShapeProcess(box, ops, params, values("1e-5")).IsNull()) << h->GetErrorCode();
}

TEST_F(FiniteArguments, ShapeLocalAndMeasureFamiliesRefuseNaNAndInfinity) {
    auto* s = shapes;
    auto* m = measure;
    auto* l = local;
    // The ID of the box's first edge. The fillet and chamfer cases that take an edge list need a
    // real edge, so only the number can be wrong.
    std::list<int> edgeIds = {kittest::SubShapeID(box->GetValue(), TopAbs_EDGE, 1)};
    std::list<int> faceIds = {kittest::SubShapeID(box->GetValue(), TopAbs_FACE, 1)};
    std::vector<Case> cases = {
        // Shapes
        {"MakeEdgeOnCurveByLength", s, [&](double v) { return Null(s->MakeEdgeOnCurveByLength(line, v, point)); }},
        {"MakeEdgeWire", s, [&](double v) { return Null(s->MakeEdgeWire(wire, v, 1e-7)); }},
        {"MakeWire", s, [&](double v) { return Null(s->MakeWire({line}, v)); }},
        {"MakeGlueFaces", s, [&](double v) { auto a = Faces(); return Null(s->MakeGlueFaces(a, v, true)); }},
        {"MakeGlueEdges", s, [&](double v) { auto a = Faces(); return Null(s->MakeGlueEdges(a, v)); }},
        {"MakeGlueFacesByList", s,
         [&](double v) {
             // A fresh face list, with an empty list of shapes to keep, so the tolerance is the
             // only input that could be refused.
             auto a = Faces();
             std::list<Handle_> none;
             return Null(s->MakeGlueFacesByList(a, v, none, true, false));
         }},
        {"MakeGlueEdgesByList", s,
         [&](double v) {
             auto a = Faces();
             std::list<Handle_> none;
             return Null(s->MakeGlueEdgesByList(a, v, none));
         }},
        {"GetGlueShapes", s,
         [&](double v) { auto a = Faces(); return NullSeq(s->GetGlueShapes(a, v, TopAbs_FACE)); }},
        {"GetShapesOnCylinder", s,
         [&](double v) {
             // The bad value is the cylinder radius. These calls return sequence handles, and a
             // null sequence counts as refusal.
             return NullSeq(s->GetShapesOnCylinder(box, TopAbs_VERTEX, vector, v, GEOMAlgo_ST_IN));
         }},
        {"GetShapesOnCylinderWithLocationIDs", s,
         [&](double v) {
             return NullSeq(s->GetShapesOnCylinderWithLocationIDs(box, TopAbs_VERTEX, vector, point,
                                                                  v, GEOMAlgo_ST_IN));
         }},
        {"GetShapesOnCylinderIDs", s,
         [&](double v) { return NullSeq(s->GetShapesOnCylinderIDs(box, TopAbs_VERTEX, vector, v, GEOMAlgo_ST_IN)); }},
        {"GetShapesOnCylinderWithLocation", s,
         [&](double v) {
             return NullSeq(s->GetShapesOnCylinderWithLocation(box, TopAbs_VERTEX, vector, point, v,
                                                               GEOMAlgo_ST_IN));
         }},
        {"GetShapesOnSphere", s,
         [&](double v) { return NullSeq(s->GetShapesOnSphere(box, TopAbs_VERTEX, point, v, GEOMAlgo_ST_IN)); }},
        {"GetShapesOnSphereIDs", s,
         [&](double v) { return NullSeq(s->GetShapesOnSphereIDs(box, TopAbs_VERTEX, point, v, GEOMAlgo_ST_IN)); }},
        {"ExtendEdge", s, [&](double v) { return Null(s->ExtendEdge(line, 0, v)); }},
        {"ExtendFace", s, [&](double v) { return Null(s->ExtendFace(face, 0, 1, v, 1)); }},
        {"GetSubShapesWithTolerance", s,
         [&](double v) {
             // The bad value is the tolerance limit that sub-shapes are compared against.
             return NullSeq(s->GetSubShapesWithTolerance(box, TopAbs_EDGE, GEOMUtils::CC_GT, v));
         }},
        {"GetSortedHLREdges", s,
         [&](double v) {
             // Results come back only through the two output sequences, so failure is read as both
             // being empty.
             Handle(TColStd_HSequenceOfTransient) visible, hidden;
             s->GetSortedHLREdges(box, gp_Pnt(50, v, 50), gp_Dir(-1, -1, -1), visible, hidden, true);
             return visible->IsEmpty() && hidden->IsEmpty();
         }},
        // Local
        {"MakeFilletAll", l, [&](double v) { return Null(l->MakeFilletAll(box, v)); }},
        {"MakeFilletEdgesR1R2", l, [&](double v) { return Null(l->MakeFilletEdgesR1R2(box, 1, v, edgeIds)); }},
        {"MakeFilletFaces", l, [&](double v) { return Null(l->MakeFilletFaces(box, v, faceIds)); }},
        {"MakeFillet2D", l, [&](double v) { return Null(l->MakeFillet2D(face, v, {})); }},
        {"MakeFillet1D", l, [&](double v) { return Null(l->MakeFillet1D(wire, v, {}, false)); }},
        {"MakeChamferAll", l, [&](double v) { return Null(l->MakeChamferAll(box, v)); }},
        {"MakeChamferEdgeAD", l, [&](double v) { return Null(l->MakeChamferEdgeAD(box, 1, v, 1, 2)); }},
        {"MakeChamferEdges", l, [&](double v) { return Null(l->MakeChamferEdges(box, v, 1, edgeIds)); }},
        {"MakeChamferFacesAD", l, [&](double v) { return Null(l->MakeChamferFacesAD(box, 1, v, faceIds)); }},
        {"MakeArchimede", l, [&](double v) { return Null(l->MakeArchimede(box, 100, v, 0.1)); }},
        {"MakeFilletEdges", l, [&](double v) { return Null(l->MakeFilletEdges(box, v, edgeIds)); }},
        {"MakeFilletFacesR1R2", l, [&](double v) { return Null(l->MakeFilletFacesR1R2(box, v, 1, faceIds)); }},
        {"MakeChamferEdge", l, [&](double v) { return Null(l->MakeChamferEdge(box, v, 1, 1, 2)); }},
        {"MakeChamferFaces", l, [&](double v) { return Null(l->MakeChamferFaces(box, 1, v, faceIds)); }},
        {"MakeChamferEdgesAD", l, [&](double v) { return Null(l->MakeChamferEdgesAD(box, v, 0.5, edgeIds)); }},
        // Measure
        {"GetBasicProperties", m,
         [&](double v) {
             // The outputs start at -1, and the case passes only if all three come back exactly 0.
             // Outputs left untouched do not count as a refusal.
             double length = -1, area = -1, volume = -1;
             m->GetBasicProperties(box, v, length, area, volume);
             return length == 0 && area == 0 && volume == 0;
         }},
        {"CheckSelfIntersectionsFast", m,
         [&](double v) {
             // Converting to float keeps NaN and both infinities as they are, so the float
             // argument gets the same bad value.
             Handle(TColStd_HSequenceOfInteger) pairs;
             return !m->CheckSelfIntersectionsFast(box, static_cast<float>(v), 1e-7, pairs);
         }},
        {"FastIntersect", m,
         [&](double v) {
             // The boolean return is the failure signal, so it is negated to give true on refusal.
             Handle(TColStd_HSequenceOfInteger) a, b;
             return !m->FastIntersect(box, box, v, 0.01f, a, b);
         }},
        {"AreCoordsInside", m, [&](double v) { return m->AreCoordsInside(box, {1, v, 1}, 1e-7).empty(); }},
        {"AreCoordsInside tolerance", m,
         [&](double v) { return m->AreCoordsInside(box, {1, 1, 1}, v).empty(); }},
        {"CurveCurvatureByParam", m, [&](double v) { return m->CurveCurvatureByParam(line, v) == -1.0; }},
        {"GetCurveLocationByParam", m,
         [&](double v) {
             // Failure is read from the false return, not from the coordinates, which may be left
             // unset.
             double x, y, z;
             return !m->GetCurveLocationByParam(line, v, x, y, z);
         }},
        {"MaxSurfaceCurvatureByParam", m,
         [&](double v) { return m->MaxSurfaceCurvatureByParam(face, v, 0.5) == -1.0; }},
        {"MinSurfaceCurvatureByParam", m,
         [&](double v) { return m->MinSurfaceCurvatureByParam(face, 0.5, v) == -1.0; }},
    };
    // 36 cases across three families, each run with all three values.
    ExpectRefused(cases, {kNaN, kInf, -kInf});
}

TEST_F(FiniteArguments, BasicPrimitiveAndBlockFamiliesRefuseNaNAndInfinity) {
    auto* b = basic;
    auto* p = prim;
    auto* k = blocks;
    // A 2 by 2 face used as the profile for prisms and revolutions and as the first section. It is
    // built with finite numbers before any case runs.
    Handle_ square = p->MakeFaceHW(2, 2, 1);
    // Two sections, the square and the plane face, for MakeThruSections.
    Handle(TColStd_HSequenceOfTransient) sections = new TColStd_HSequenceOfTransient;
    sections->Append(square);
    sections->Append(face);
    // Two edges, the second rising from z 0 to 1, used as contours for MakeFilling.
    std::list<Handle_> contours = {line, kittest::Edge(0, 5, 0, 10, 5, 1)};
    std::vector<Case> cases = {
        {"MakePointXYZ", b, [&](double v) { return Null(b->MakePointXYZ(0, v, 0)); }},
        {"MakePointWithReference", b, [&](double v) { return Null(b->MakePointWithReference(point, 0, 0, v)); }},
        {"MakePointOnCurve", b, [&](double v) { return Null(b->MakePointOnCurve(line, v, false)); }},
        {"MakePointOnCurveByLength", b, [&](double v) { return Null(b->MakePointOnCurveByLength(line, v, point)); }},
        {"MakePointOnCurveByCoord", b, [&](double v) { return Null(b->MakePointOnCurveByCoord(line, v, 0, 0)); }},
        {"MakePointOnSurface", b, [&](double v) { return Null(b->MakePointOnSurface(face, 0.5, v)); }},
        {"MakePointOnSurfaceByCoord", b,
         [&](double v) { return Null(b->MakePointOnSurfaceByCoord(face, 0, v, 0)); }},
        {"MakeVectorDXDYDZ", b, [&](double v) { return Null(b->MakeVectorDXDYDZ(v, 0, 1)); }},
        {"MakeTangentOnCurve", b, [&](double v) { return Null(b->MakeTangentOnCurve(line, v)); }},
        {"MakePlaneThreePnt", b,
         [&](double v) { return Null(b->MakePlaneThreePnt(point, kittest::Point(0, 0, 0), kittest::Point(5, 0, 0), v)); }},
        {"MakePlanePntVec", b, [&](double v) { return Null(b->MakePlanePntVec(point, vector, v)); }},
        {"MakePlaneFace", b, [&](double v) { return Null(b->MakePlaneFace(face, v)); }},
        {"MakePlane2Vec", b, [&](double v) { return Null(b->MakePlane2Vec(vector, line, v)); }},
        {"MakePlaneLCS", b, [&](double v) { return Null(b->MakePlaneLCS(nullptr, v, 1)); }},
        {"MakeMarker", b, [&](double v) { return Null(b->MakeMarker(0, 0, 0, 1, 0, 0, 0, v, 0)); }},
        {"MakeTangentPlaneOnFace", b, [&](double v) { return Null(b->MakeTangentPlaneOnFace(face, 0.5, 0.5, v)); }},

        {"MakeBoxDXDYDZ", p, [&](double v) { return Null(p->MakeBoxDXDYDZ(1, 1, v)); }},
        {"MakeFaceHW", p, [&](double v) { return Null(p->MakeFaceHW(v, 1, 1)); }},
        {"MakeFaceObjHW", p, [&](double v) { return Null(p->MakeFaceObjHW(vector, 1, v)); }},
        {"MakeDiskPntVecR", p, [&](double v) { return Null(p->MakeDiskPntVecR(point, vector, v)); }},
        {"MakeDiskR", p, [&](double v) { return Null(p->MakeDiskR(v, 1)); }},
        {"MakeCylinderRH", p, [&](double v) { return Null(p->MakeCylinderRH(1, v)); }},
        {"MakeCylinderPntVecRH", p, [&](double v) { return Null(p->MakeCylinderPntVecRH(point, vector, v, 1)); }},
        {"MakeCylinderRHA", p, [&](double v) { return Null(p->MakeCylinderRHA(1, 1, v)); }},
        {"MakeCylinderPntVecRHA", p,
         [&](double v) { return Null(p->MakeCylinderPntVecRHA(point, vector, 1, v, 1)); }},
        {"MakeConeR1R2H", p, [&](double v) { return Null(p->MakeConeR1R2H(v, 0, 1)); }},
        {"MakeConePntVecR1R2H", p, [&](double v) { return Null(p->MakeConePntVecR1R2H(point, vector, 1, v, 1)); }},
        {"MakeSphereR", p, [&](double v) { return Null(p->MakeSphereR(v)); }},
        {"MakeSpherePntR", p, [&](double v) { return Null(p->MakeSpherePntR(point, v)); }},
        {"MakeTorusRR", p, [&](double v) { return Null(p->MakeTorusRR(v, 1)); }},
        {"MakeTorusPntVecRR", p, [&](double v) { return Null(p->MakeTorusPntVecRR(point, vector, 5, v)); }},
        {"MakePrismVecH", p, [&](double v) { return Null(p->MakePrismVecH(square, vector, v, -1)); }},
        {"MakePrismVecH scale", p, [&](double v) { return Null(p->MakePrismVecH(square, vector, 1, v)); }},
        {"MakePrismVecH2Ways", p, [&](double v) { return Null(p->MakePrismVecH2Ways(square, vector, v)); }},
        {"MakePrismTwoPnt", p,
         [&](double v) { return Null(p->MakePrismTwoPnt(square, kittest::Point(0, 0, 0), point, v)); }},
        {"MakePrismDXDYDZ", p, [&](double v) { return Null(p->MakePrismDXDYDZ(square, 0, 0, v, -1)); }},
        {"MakePrismDXDYDZ2Ways", p, [&](double v) { return Null(p->MakePrismDXDYDZ2Ways(square, v, 0, 1)); }},
        {"MakeDraftPrism", p, [&](double v) { return Null(p->MakeDraftPrism(box, square, 1, v, true, false)); }},
        {"MakeRevolutionAxisAngle", p,
         [&](double v) { return Null(p->MakeRevolutionAxisAngle(square, kittest::Edge(5, 0, 0, 5, 1, 0), v)); }},
        {"MakeRevolutionAxisAngle2Ways", p,
         [&](double v) { return Null(p->MakeRevolutionAxisAngle2Ways(square, kittest::Edge(5, 0, 0, 5, 1, 0), v)); }},
        {"MakeFilling", p, [&](double v) { return Null(p->MakeFilling(contours, 2, 5, v, 1e-4, 0, 0, false)); }},
        {"MakeThruSections", p, [&](double v) { return Null(p->MakeThruSections(sections, true, v, false)); }},
        {"MakeThickening", p, [&](double v) { return Null(p->MakeThickening(face, nullptr, v, true, false)); }},

        {"GetPoint", k, [&](double v) { return Null(k->GetPoint(box, 0, v, 0, 1e-3)); }},
        {"GetPoint epsilon", k, [&](double v) { return Null(k->GetPoint(box, 0, 0, 0, v)); }},
        {"GetShapesNearPoint", k, [&](double v) { return Null(k->GetShapesNearPoint(box, point, TopAbs_FACE, v)); }},
        {"CheckCompoundOfBlocks", k,
         [&](double v) {
             // Failure shows as a false return, whatever the error list holds.
             std::list<GEOMImpl_IBlocksOperations::BCError> errors;
             return !k->CheckCompoundOfBlocks(box, v, errors);
         }},
        {"GetNonBlocks", k,
         [&](double v) {
             // A refusal must leave both the returned handle and the output handle null.
             Handle_ nonQuads;
             return Null(k->GetNonBlocks(box, v, nonQuads)) && nonQuads.IsNull();
         }},
    };
    // The three values are run through all of the basic, primitive and block cases.
    ExpectRefused(cases, {kNaN, kInf, -kInf});
}

}  // namespace
