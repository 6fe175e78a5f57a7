// Curve operations of the kit.
//
// Conventions of this family (decided once, relied on by the tests):
// - Every failure returns a null handle (false, an empty text) with the
//   reason in the error code; null handles, objects without a shape and
//   numbers that are NaN or infinite are refused the same way.
// - Points are vertices, vectors are edges (see the basic family).
// - Circles, ellipses and arcs are single edges; radii must be positive and
//   an ellipse's major radius not smaller than its minor one.
// - MakeCircleCenter2Pnt: centre, a point on the circle, and a third point
//   fixing the plane. MakeArcCenter: centre, start, end; the end point only
//   gives the end direction; theSense false runs counter-clockwise about
//   (start - centre) x (end - centre), true takes the other (longer) way.
// - MakeEllipse: the major axis runs along the projection of theVecMaj onto
//   the ellipse's plane.
// - MakeArcOfEllipse(centre, p1, p2): the ellipse centred at the centre with
//   its major axis through p1 and passing through p2; the arc runs from p1
//   to p2, counter-clockwise about (p1 - centre) x (p2 - centre).
// - MakePolyline is a wire of straight segments through the points (at least
//   two distinct ones); theIsClosed adds the closing segment. Repeated
//   consecutive points are skipped.
// - MakeSplineBezier uses the points as poles; closed adds the first pole at
//   the end. MakeSplineInterpolation passes through the points (periodic
//   when closed); theDoReordering first orders the points by nearest
//   neighbour starting from the first. MakeSplineInterpolWithTangents takes
//   the tangent directions of two vectors at both ends.
// - MakeIsoline: parameter normalised to [0, 1] over the face's UV bounds;
//   the isoline spans the face's whole UV box in the other direction.
// - MakePolyline2D: theCoords holds one list x1, y1, x2, y2, ... per
//   section; theTypes 0 = polyline, 1 = interpolated spline; theCloseds
//   non-zero closes a section; theWorkingPlane is nine numbers: origin,
//   normal (Z) and X direction (an empty array means the global XY plane);
//   the OnPlane variant takes a plane face or marker instead. One section
//   gives a wire, several a compound of wires.
// - Make3DSketcher: a polyline through the points x1, y1, z1, x2, ...
// - MakeCurveParametric: x(t), y(t), z(t) are muParser expressions in the
//   one variable t; t runs from the start to the end value by the step (the
//   end value always last), or, with theNewMethod, in theParamNbStep equal
//   steps. Polyline: straight segments through the samples; Bezier: a cubic
//   Bezier segment between consecutive samples along the expressions'
//   derivative there, joined into one curve; Interpolation: the spline
//   through the samples. An expression that does not parse fails with the
//   evaluator's message, a value that is not finite with its expression and t.
// - Sketcher command strings are not supported by this kit: they fail with a
//   message saying so.
#include "geomkit/GEOMImpl_ICurvesOperations.h"

#include <cmath>
#include <iomanip>
#include <locale>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <muParser.h>

#include <BRepAdaptor_Surface.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <GC_MakeArcOfEllipse.hxx>
#include <GC_MakeCircle.hxx>
#include <GeomAPI_Interpolate.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BezierCurve.hxx>
#include <Geom_Circle.hxx>
#include <Geom_Ellipse.hxx>
#include <Geom_Surface.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_HArray1OfPnt.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Circ.hxx>
#include <gp_Elips.hxx>

#include "geomkit/GEOMImpl_PrimTools.h"

using namespace GEOMImpl_PrimTools;

namespace {

// Points of a list of point objects; "" or the reason.
std::string ReadPoints(const std::list<Handle(GEOM_Object)>& objects, std::vector<gp_Pnt>& points,
                       bool skipRepeated) {
    points.clear();
    int index = 0;
    for (const Handle(GEOM_Object)& object : objects) {
        ++index;
        gp_Pnt p;
        std::string what = "point " + std::to_string(index);
        std::string why = ReadPoint(object, p, what.c_str());
        if (!why.empty()) {
            return why;
        }
        if (skipRepeated && !points.empty() && points.back().Distance(p) <= kLinearTol) {
            continue;
        }
        points.push_back(p);
    }
    return std::string();
}

Handle(TColgp_HArray1OfPnt) ToArray(const std::vector<gp_Pnt>& points) {
    Handle(TColgp_HArray1OfPnt) array = new TColgp_HArray1OfPnt(1, static_cast<int>(points.size()));
    for (size_t i = 0; i < points.size(); ++i) {
        array->SetValue(static_cast<int>(i) + 1, points[i]);
    }
    return array;
}

TopoDS_Shape PolylineWire(const std::vector<gp_Pnt>& points, bool closed) {
    BRepBuilderAPI_MakePolygon polygon;
    for (const gp_Pnt& p : points) {
        polygon.Add(p);
    }
    if (closed && points.size() > 2 && points.front().Distance(points.back()) > kLinearTol) {
        polygon.Close();
    }
    polygon.Build();
    return polygon.IsDone() ? polygon.Shape() : TopoDS_Shape();
}

// Interpolated curve through the points (periodic when closed).
Handle(Geom_BSplineCurve) Interpolate(const std::vector<gp_Pnt>& points, bool closed,
                                      const gp_Vec* first = nullptr,
                                      const gp_Vec* last = nullptr) {
    GeomAPI_Interpolate interpolate(ToArray(points), closed ? Standard_True : Standard_False,
                                    Precision::Confusion());
    if (first != nullptr && last != nullptr) {
        interpolate.Load(*first, *last, Standard_True);
    }
    interpolate.Perform();
    return interpolate.IsDone() ? interpolate.Curve() : Handle(Geom_BSplineCurve)();
}

}  // namespace

Handle(GEOM_Object) GEOMImpl_ICurvesOperations::MakeCircleThreePnt(Handle(GEOM_Object) thePnt1,
                                                                   Handle(GEOM_Object) thePnt2,
                                                                   Handle(GEOM_Object) thePnt3) {
    return Run([&]() -> Handle(GEOM_Object) {
        Handle(Geom_Circle) circle;
        PRIM_REFUSE_IF(ReadCircleThrough(thePnt1, thePnt2, thePnt3, circle));
        return MakeObject(BRepBuilderAPI_MakeEdge(circle).Shape());
    });
}

Handle(GEOM_Object) GEOMImpl_ICurvesOperations::MakeCircleCenter2Pnt(Handle(GEOM_Object) thePnt1,
                                                                     Handle(GEOM_Object) thePnt2,
                                                                     Handle(GEOM_Object) thePnt3) {
    return Run([&]() -> Handle(GEOM_Object) {
        gp_Pnt c, p2, p3;
        PRIM_REFUSE_IF(ReadPoint(thePnt1, c, "centre"));
        PRIM_REFUSE_IF(ReadPoint(thePnt2, p2, "second point"));
        PRIM_REFUSE_IF(ReadPoint(thePnt3, p3, "third point"));
        gp_Vec a(c, p2), b(c, p3);
        gp_Vec n = a.Crossed(b);
        PRIM_FAIL_IF(a.Magnitude() <= kLinearTol,
                     "The point on the circle coincides with the centre");
        PRIM_FAIL_IF(n.Magnitude() <= kLinearTol * a.Magnitude(), "The points lie on one line");
        gp_Circ circ(gp_Ax2(c, gp_Dir(n), gp_Dir(a)), a.Magnitude());
        return MakeObject(BRepBuilderAPI_MakeEdge(circ).Shape());
    });
}

Handle(GEOM_Object) GEOMImpl_ICurvesOperations::MakeCirclePntVecR(Handle(GEOM_Object) thePnt,
                                                                  Handle(GEOM_Object) theVec,
                                                                  double theR) {
    return Run([&]() -> Handle(GEOM_Object) {
        PRIM_REQUIRE_FINITE(theR);
        gp_Circ circ;
        PRIM_REFUSE_IF(ReadCircle(thePnt, theVec, theR, circ));
        return MakeObject(BRepBuilderAPI_MakeEdge(circ).Shape());
    });
}

Handle(GEOM_Object) GEOMImpl_ICurvesOperations::MakeEllipse(Handle(GEOM_Object) thePnt,
                                                            Handle(GEOM_Object) theVec,
                                                            double theRMajor, double theRMinor,
                                                            Handle(GEOM_Object) theVecMaj) {
    return Run([&]() -> Handle(GEOM_Object) {
        PRIM_REQUIRE_FINITE(theRMajor, theRMinor);
        gp_Pnt c;
        gp_Vec n;
        PRIM_REFUSE_IF(ReadPoint(thePnt, c, "centre"));
        PRIM_REFUSE_IF(ReadVector(theVec, n, "normal vector"));
        PRIM_FAIL_IF(theRMajor <= kLinearTol || theRMinor <= kLinearTol,
                     "The radii must be positive");
        PRIM_FAIL_IF(theRMajor < theRMinor, "The major radius is smaller than the minor radius");
        gp_Vec major;
        PRIM_REFUSE_IF(ReadVector(theVecMaj, major, "major axis vector"));
        gp_Ax2 axes(c, gp_Dir(n));
        gp_Vec inPlane = major - gp_Vec(axes.Direction()) * major.Dot(gp_Vec(axes.Direction()));
        PRIM_FAIL_IF(inPlane.Magnitude() <= kLinearTol,
                     "The major axis vector is parallel to the normal");
        axes.SetXDirection(gp_Dir(inPlane));
        gp_Elips elips(axes, theRMajor, theRMinor);
        return MakeObject(BRepBuilderAPI_MakeEdge(elips).Shape());
    });
}

Handle(GEOM_Object) GEOMImpl_ICurvesOperations::MakeArc(Handle(GEOM_Object) thePnt1,
                                                        Handle(GEOM_Object) thePnt2,
                                                        Handle(GEOM_Object) thePnt3) {
    return Run([&]() -> Handle(GEOM_Object) {
        gp_Pnt p1, p2, p3;
        PRIM_REFUSE_IF(ReadPoint(thePnt1, p1, "first point"));
        PRIM_REFUSE_IF(ReadPoint(thePnt2, p2, "second point"));
        PRIM_REFUSE_IF(ReadPoint(thePnt3, p3, "third point"));
        GC_MakeArcOfCircle arc(p1, p2, p3);
        PRIM_FAIL_IF(!arc.IsDone(), "No arc passes through these points");
        return MakeObject(BRepBuilderAPI_MakeEdge(arc.Value()).Shape());
    });
}

Handle(GEOM_Object) GEOMImpl_ICurvesOperations::MakeArcCenter(Handle(GEOM_Object) thePnt1,
                                                              Handle(GEOM_Object) thePnt2,
                                                              Handle(GEOM_Object) thePnt3,
                                                              bool theSense) {
    return Run([&]() -> Handle(GEOM_Object) {
        gp_Pnt c, p1, p2;
        PRIM_REFUSE_IF(ReadPoint(thePnt1, c, "centre"));
        PRIM_REFUSE_IF(ReadPoint(thePnt2, p1, "start point"));
        PRIM_REFUSE_IF(ReadPoint(thePnt3, p2, "end point"));
        gp_Vec a(c, p1), b(c, p2);
        PRIM_FAIL_IF(a.Magnitude() <= kLinearTol || b.Magnitude() <= kLinearTol,
                     "A point coincides with the centre");
        gp_Vec n = a.Crossed(b);
        PRIM_FAIL_IF(n.Magnitude() <= kLinearTol * a.Magnitude() * b.Magnitude(),
                     "The points lie on one line");
        gp_Circ circ(gp_Ax2(c, gp_Dir(n), gp_Dir(a)), a.Magnitude());
        double angle = gp_Vec(a).AngleWithRef(b, n);  // in (0, pi)
        if (theSense) {
            angle -= 2 * M_PI;  // the other way round
        }
        Handle(Geom_Circle) curve = new Geom_Circle(circ);
        Handle(Geom_TrimmedCurve) arc = angle > 0 ? new Geom_TrimmedCurve(curve, 0.0, angle)
                                                  : new Geom_TrimmedCurve(curve, angle, 0.0);
        TopoDS_Shape edge = BRepBuilderAPI_MakeEdge(arc).Shape();
        if (angle < 0) {
            edge.Reverse();  // start at the start point
        }
        return MakeObject(edge);
    });
}

Handle(GEOM_Object) GEOMImpl_ICurvesOperations::MakeArcOfEllipse(Handle(GEOM_Object) thePnt1,
                                                                 Handle(GEOM_Object) thePnt2,
                                                                 Handle(GEOM_Object) thePnt3) {
    return Run([&]() -> Handle(GEOM_Object) {
        gp_Pnt c, p1, p2;
        PRIM_REFUSE_IF(ReadPoint(thePnt1, c, "centre"));
        PRIM_REFUSE_IF(ReadPoint(thePnt2, p1, "major axis point"));
        PRIM_REFUSE_IF(ReadPoint(thePnt3, p2, "end point"));
        gp_Vec a(c, p1), b(c, p2);
        PRIM_FAIL_IF(a.Magnitude() <= kLinearTol || b.Magnitude() <= kLinearTol,
                     "A point coincides with the centre");
        gp_Vec n = a.Crossed(b);
        PRIM_FAIL_IF(n.Magnitude() <= kLinearTol * a.Magnitude() * b.Magnitude(),
                     "The points lie on one line");
        gp_Ax2 axes(c, gp_Dir(n), gp_Dir(a));
        double major = a.Magnitude();
        double x = b.Dot(gp_Vec(axes.XDirection()));
        double y = b.Dot(gp_Vec(axes.YDirection()));
        PRIM_FAIL_IF(std::abs(x) >= major,
                     "The end point lies outside the ellipse's major axis span");
        double minor = std::abs(y) / std::sqrt(1.0 - (x * x) / (major * major));
        PRIM_FAIL_IF(minor > major,
                     "The end point needs a minor radius larger than the major radius");
        gp_Elips elips(axes, major, minor);
        double end = std::atan2(y / minor, x / major);  // y > 0 by construction
        Handle(Geom_TrimmedCurve) arc = new Geom_TrimmedCurve(new Geom_Ellipse(elips), 0.0, end);
        return MakeObject(BRepBuilderAPI_MakeEdge(arc).Shape());
    });
}

Handle(GEOM_Object) GEOMImpl_ICurvesOperations::MakePolyline(
    std::list<Handle(GEOM_Object)> thePoints, bool theIsClosed) {
    return Run([&]() -> Handle(GEOM_Object) {
        std::vector<gp_Pnt> points;
        PRIM_REFUSE_IF(ReadPoints(thePoints, points, true));
        PRIM_FAIL_IF(points.size() < 2, "A polyline needs at least two distinct points");
        TopoDS_Shape wire = PolylineWire(points, theIsClosed);
        PRIM_FAIL_IF(wire.IsNull(), "Cannot build the polyline");
        return MakeObject(wire);
    });
}

Handle(GEOM_Object) GEOMImpl_ICurvesOperations::MakeSplineBezier(
    std::list<Handle(GEOM_Object)> thePoints, bool theIsClosed) {
    return Run([&]() -> Handle(GEOM_Object) {
        std::vector<gp_Pnt> points;
        PRIM_REFUSE_IF(ReadPoints(thePoints, points, false));
        PRIM_FAIL_IF(points.size() < 2, "A Bezier curve needs at least two points");
        if (theIsClosed && points.front().Distance(points.back()) > kLinearTol) {
            points.push_back(points.front());
        }
        PRIM_FAIL_IF(static_cast<int>(points.size()) > Geom_BezierCurve::MaxDegree() + 1,
                     "Too many points for a Bezier curve");
        TColgp_Array1OfPnt poles(1, static_cast<int>(points.size()));
        for (size_t i = 0; i < points.size(); ++i) {
            poles.SetValue(static_cast<int>(i) + 1, points[i]);
        }
        Handle(Geom_BezierCurve) curve = new Geom_BezierCurve(poles);
        return MakeObject(BRepBuilderAPI_MakeEdge(curve).Shape());
    });
}

Handle(GEOM_Object) GEOMImpl_ICurvesOperations::MakeSplineInterpolation(
    std::list<Handle(GEOM_Object)> thePoints, bool theIsClosed, bool theDoReordering) {
    return Run([&]() -> Handle(GEOM_Object) {
        std::vector<gp_Pnt> points;
        PRIM_REFUSE_IF(ReadPoints(thePoints, points, true));
        if (theIsClosed && points.size() > 2 &&
            points.front().Distance(points.back()) <= kLinearTol) {
            points.pop_back();
        }
        PRIM_FAIL_IF(points.size() < 2, "An interpolated curve needs at least two distinct points");
        if (theDoReordering) {
            std::vector<gp_Pnt> ordered{points.front()};
            std::vector<gp_Pnt> rest(points.begin() + 1, points.end());
            while (!rest.empty()) {
                size_t best = 0;
                for (size_t i = 1; i < rest.size(); ++i) {
                    if (rest[i].Distance(ordered.back()) < rest[best].Distance(ordered.back())) {
                        best = i;
                    }
                }
                ordered.push_back(rest[best]);
                rest.erase(rest.begin() + static_cast<long>(best));
            }
            points.swap(ordered);
        }
        Handle(Geom_BSplineCurve) curve = Interpolate(points, theIsClosed);
        PRIM_FAIL_IF(curve.IsNull(), "Cannot interpolate the points");
        return MakeObject(BRepBuilderAPI_MakeEdge(curve).Shape());
    });
}

Handle(GEOM_Object) GEOMImpl_ICurvesOperations::MakeSplineInterpolWithTangents(
    std::list<Handle(GEOM_Object)> thePoints, Handle(GEOM_Object) theFirstVec,
    Handle(GEOM_Object) theLastVec) {
    return Run([&]() -> Handle(GEOM_Object) {
        std::vector<gp_Pnt> points;
        PRIM_REFUSE_IF(ReadPoints(thePoints, points, true));
        gp_Vec first, last;
        PRIM_REFUSE_IF(ReadVector(theFirstVec, first, "first tangent"));
        PRIM_REFUSE_IF(ReadVector(theLastVec, last, "last tangent"));
        PRIM_FAIL_IF(points.size() < 2, "An interpolated curve needs at least two distinct points");
        Handle(Geom_BSplineCurve) curve = Interpolate(points, false, &first, &last);
        PRIM_FAIL_IF(curve.IsNull(), "Cannot interpolate the points with these tangents");
        return MakeObject(BRepBuilderAPI_MakeEdge(curve).Shape());
    });
}

namespace {

// More samples than any display or mesh needs; guards against a step that
// would take the whole memory.
constexpr double kMaxParametricSteps = 100000;

// x(t), y(t) and z(t) as muParser evaluates them, with t the only variable.
class ParametricCurve {
public:
    // Throws mu::Parser::exception_type (the evaluator's message) when an
    // expression does not parse.
    ParametricCurve(const char* x, const char* y, const char* z) {
        const char* expressions[3] = {x, y, z};
        for (int i = 0; i < 3; ++i) {
            myParsers[i].DefineVar("t", &myT);
            myParsers[i].SetExpr(expressions[i]);
            myParsers[i].Eval();  // parses now, so a bad expression is refused first
        }
    }

    // The point at t; false with the reason when a coordinate is not finite.
    bool Value(double t, gp_Pnt& point, std::string& why) {
        double xyz[3];
        for (int i = 0; i < 3; ++i) {
            myT = t;
            xyz[i] = myParsers[i].Eval();
            if (!std::isfinite(xyz[i])) {
                why = std::string(kNames[i]) + " = " + Expression(i) +
                      " is not a finite number at t = " + Number(t);
                return false;
            }
        }
        point.SetCoord(xyz[0], xyz[1], xyz[2]);
        return true;
    }

    // The derivative at t (the evaluator's numerical differentiation).
    bool Derivative(double t, gp_Vec& d, std::string& why) {
        double xyz[3];
        for (int i = 0; i < 3; ++i) {
            xyz[i] = myParsers[i].Diff(&myT, t);
            if (!std::isfinite(xyz[i])) {
                why = std::string("the derivative of ") + kNames[i] + " = " + Expression(i) +
                      " is not a finite number at t = " + Number(t);
                return false;
            }
        }
        d.SetCoord(xyz[0], xyz[1], xyz[2]);
        return true;
    }

private:
    // The expression as given (the evaluator keeps it with a blank appended).
    std::string Expression(int i) const {
        std::string text = myParsers[i].GetExpr();
        while (!text.empty() && text.back() == ' ') {
            text.pop_back();
        }
        return text;
    }

    static std::string Number(double t) {
        std::ostringstream text;
        text.imbue(std::locale::classic());
        text << std::setprecision(15) << t;
        return text.str();
    }

    static constexpr const char* kNames[3] = {"x(t)", "y(t)", "z(t)"};
    double myT = 0.0;
    mu::Parser myParsers[3];
};

// Cubic Bezier segments between consecutive samples, each leaving and
// reaching its samples along the curve's derivative there (Hermite form),
// joined into one tangent-continuous B-spline parametrised by t.
Handle(Geom_BSplineCurve) BezierSegments(const std::vector<double>& ts,
                                         const std::vector<gp_Pnt>& points,
                                         const std::vector<gp_Vec>& tangents) {
    const int n = static_cast<int>(points.size()) - 1;
    TColgp_Array1OfPnt poles(1, 3 * n + 1);
    TColStd_Array1OfReal knots(1, n + 1);
    TColStd_Array1OfInteger mults(1, n + 1);
    for (int i = 0; i < n; ++i) {
        const double h = ts[i + 1] - ts[i];
        poles.SetValue(3 * i + 1, points[i]);
        poles.SetValue(3 * i + 2, points[i].Translated(tangents[i] * (h / 3.0)));
        poles.SetValue(3 * i + 3, points[i + 1].Translated(-tangents[i + 1] * (h / 3.0)));
    }
    poles.SetValue(3 * n + 1, points[n]);
    for (int i = 0; i <= n; ++i) {
        knots.SetValue(i + 1, ts[i]);
        mults.SetValue(i + 1, (i == 0 || i == n) ? 4 : 3);
    }
    return new Geom_BSplineCurve(poles, knots, mults, 3);
}

}  // namespace

Handle(GEOM_Object) GEOMImpl_ICurvesOperations::MakeCurveParametric(
    const char* thexExpr, const char* theyExpr, const char* thezExpr, double theParamMin,
    double theParamMax, double theParamStep, CurveType theCurveType, int theParamNbStep,
    bool theNewMethod) {
    PRIM_REQUIRE_FINITE(theParamMin, theParamMax, theParamStep);
    return Run([&]() -> Handle(GEOM_Object) {
        PRIM_FAIL_IF(thexExpr == nullptr || theyExpr == nullptr || thezExpr == nullptr,
                     "MakeCurveParametric: an expression is missing");
        PRIM_FAIL_IF(!(theParamMax > theParamMin),
                     "MakeCurveParametric: the end value of t must be greater than the start value");
        // The values of t: by the step from the start, the end value last (a
        // last step shorter than the others when the step does not divide the
        // range); with the new method, the number of equal steps instead.
        std::vector<double> ts;
        const double range = theParamMax - theParamMin;
        if (theNewMethod) {
            PRIM_FAIL_IF(theParamNbStep < 1 || theParamNbStep > kMaxParametricSteps,
                         "MakeCurveParametric: the number of steps must be between 1 and 100000");
            for (int i = 0; i <= theParamNbStep; ++i) {
                ts.push_back(i == theParamNbStep ? theParamMax
                                                 : theParamMin + range * i / theParamNbStep);
            }
        } else {
            PRIM_FAIL_IF(!(theParamStep > 0.0),
                         "MakeCurveParametric: the step of t must be greater than 0");
            PRIM_FAIL_IF(range / theParamStep > kMaxParametricSteps,
                         "MakeCurveParametric: the step gives more than 100000 steps");
            const int steps = static_cast<int>(std::floor(range / theParamStep + 1e-9));
            for (int i = 0; i <= steps; ++i) {
                ts.push_back(theParamMin + theParamStep * i);
            }
            if (theParamMax - ts.back() > 1e-9 * range) {
                ts.push_back(theParamMax);
            } else {
                ts.back() = theParamMax;
            }
        }

        std::unique_ptr<ParametricCurve> curve;
        try {
            curve = std::make_unique<ParametricCurve>(thexExpr, theyExpr, thezExpr);
        } catch (const mu::Parser::exception_type& e) {
            SetErrorCode(TCollection_AsciiString("MakeCurveParametric: ") + e.GetMsg().c_str());
            return {};
        }
        // Samples, a sample at the place of the one before left out.
        std::vector<double> kept;
        std::vector<gp_Pnt> points;
        std::string why;
        for (double t : ts) {
            gp_Pnt p;
            if (!curve->Value(t, p, why)) {
                SetErrorCode(TCollection_AsciiString("MakeCurveParametric: ") + why.c_str());
                return {};
            }
            if (points.empty() || p.Distance(points.back()) > kLinearTol) {
                kept.push_back(t);
                points.push_back(p);
            }
        }
        PRIM_FAIL_IF(points.size() < 2, "MakeCurveParametric: the expressions give a single point");

        switch (theCurveType) {
            case Polyline: {
                const TopoDS_Shape wire = PolylineWire(points, false);
                PRIM_FAIL_IF(wire.IsNull(), "MakeCurveParametric: cannot build the polyline");
                return MakeObject(wire);
            }
            case Bezier: {
                std::vector<gp_Vec> tangents(points.size());
                for (std::size_t i = 0; i < points.size(); ++i) {
                    if (!curve->Derivative(kept[i], tangents[i], why)) {
                        SetErrorCode(TCollection_AsciiString("MakeCurveParametric: ") + why.c_str());
                        return {};
                    }
                }
                return MakeObject(BRepBuilderAPI_MakeEdge(BezierSegments(kept, points, tangents)).Shape());
            }
            case Interpolation: {
                const Handle(Geom_BSplineCurve) spline = Interpolate(points, false);
                PRIM_FAIL_IF(spline.IsNull(), "MakeCurveParametric: cannot interpolate the points");
                return MakeObject(BRepBuilderAPI_MakeEdge(spline).Shape());
            }
        }
        SetErrorCode("MakeCurveParametric: unknown curve type");
        return {};
    });
}

Handle(GEOM_Object) GEOMImpl_ICurvesOperations::MakeIsoline(const Handle(GEOM_Object)& theFace,
                                                            bool IsUIso, double theParameter) {
    return Run([&]() -> Handle(GEOM_Object) {
        PRIM_REQUIRE_FINITE(theParameter);
        TopoDS_Face face;
        PRIM_REFUSE_IF(ReadFace(theFace, face, "face"));
        PRIM_FAIL_IF(theParameter < 0.0 || theParameter > 1.0,
                     "The isoline parameter must lie between 0 and 1");
        double u1, u2, v1, v2;
        BRepTools::UVBounds(face, u1, u2, v1, v2);
        Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
        Handle(Geom_Curve) iso;
        double from, to;
        if (IsUIso) {
            iso = surface->UIso(u1 + theParameter * (u2 - u1));
            from = v1;
            to = v2;
        } else {
            iso = surface->VIso(v1 + theParameter * (v2 - v1));
            from = u1;
            to = u2;
        }
        PRIM_FAIL_IF(iso.IsNull() || to - from <= Precision::PConfusion(),
                     "Cannot build the isoline");
        return MakeObject(BRepBuilderAPI_MakeEdge(iso, from, to).Shape());
    });
}

namespace {

// Wires of a 2D polyline description placed on a plane; "" or the reason.
std::string BuildPolyline2D(const std::list<std::list<double>>& coords,
                            const Handle(TColStd_HArray1OfByte)& types,
                            const Handle(TColStd_HArray1OfByte)& closeds, const gp_Ax3& plane,
                            TopoDS_Shape& result) {
    if (coords.empty()) {
        return "No sections given";
    }
    std::vector<TopoDS_Shape> wires;
    int index = 0;
    for (const std::list<double>& section : coords) {
        ++index;
        int arrayIndex = index - 1;
        if (section.size() % 2 != 0 || section.size() < 4) {
            return "Section " + std::to_string(index) + " needs pairs of at least two points";
        }
        bool spline = false, closed = false;
        if (!types.IsNull() && arrayIndex + types->Lower() <= types->Upper()) {
            spline = types->Value(arrayIndex + types->Lower()) != 0;
        }
        if (!closeds.IsNull() && arrayIndex + closeds->Lower() <= closeds->Upper()) {
            closed = closeds->Value(arrayIndex + closeds->Lower()) != 0;
        }
        std::vector<gp_Pnt> points;
        for (auto it = section.begin(); it != section.end(); ++it) {
            double x = *it++;
            double y = *it;
            gp_Pnt p = plane.Location()
                           .Translated(gp_Vec(plane.XDirection()) * x)
                           .Translated(gp_Vec(plane.YDirection()) * y);
            if (points.empty() || points.back().Distance(p) > kLinearTol) {
                points.push_back(p);
            }
        }
        if (points.size() < 2) {
            return "Section " + std::to_string(index) + " needs two distinct points";
        }
        TopoDS_Shape wire;
        if (spline) {
            if (closed && points.size() > 2 && points.front().Distance(points.back()) <= kLinearTol) {
                points.pop_back();
            }
            Handle(Geom_BSplineCurve) curve = Interpolate(points, closed);
            if (curve.IsNull()) {
                return "Cannot interpolate section " + std::to_string(index);
            }
            wire = BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(curve).Edge()).Wire();
        } else {
            wire = PolylineWire(points, closed);
        }
        if (wire.IsNull()) {
            return "Cannot build section " + std::to_string(index);
        }
        wires.push_back(wire);
    }
    if (wires.size() == 1) {
        result = wires.front();
        return std::string();
    }
    result = CompoundOf(wires);
    return std::string();
}

}  // namespace

Handle(GEOM_Object) GEOMImpl_ICurvesOperations::MakePolyline2D(
    const std::list<std::list<double>>& theCoords,
    const Handle(TColStd_HArray1OfExtendedString)& theNames,
    const Handle(TColStd_HArray1OfByte)& theTypes, const Handle(TColStd_HArray1OfByte)& theCloseds,
    const Handle(TColStd_HArray1OfReal)& theWorkingPlane) {
    return Run([&]() -> Handle(GEOM_Object) {
        PRIM_REQUIRE_FINITE(theCoords, theWorkingPlane);
        gp_Ax3 plane;  // global XY
        if (!theWorkingPlane.IsNull() && theWorkingPlane->Length() > 0) {
            PRIM_FAIL_IF(theWorkingPlane->Length() != 9,
                         "The working plane needs nine numbers: origin, normal and X direction");
            int l = theWorkingPlane->Lower();
            auto at = [&](int i) { return theWorkingPlane->Value(l + i); };
            gp_Vec n(at(3), at(4), at(5)), x(at(6), at(7), at(8));
            PRIM_FAIL_IF(n.Magnitude() <= kLinearTol || x.Magnitude() <= kLinearTol ||
                             n.Crossed(x).Magnitude() <= 1e-9 * n.Magnitude() * x.Magnitude(),
                         "The working plane's directions are zero or parallel");
            plane = gp_Ax3(gp_Pnt(at(0), at(1), at(2)), gp_Dir(n), gp_Dir(x));
        }
        TopoDS_Shape result;
        PRIM_REFUSE_IF(BuildPolyline2D(theCoords, theTypes, theCloseds, plane, result));
        return MakeObject(result);
    });
}

Handle(GEOM_Object) GEOMImpl_ICurvesOperations::MakePolyline2DOnPlane(
    const std::list<std::list<double>>& theCoords,
    const Handle(TColStd_HArray1OfExtendedString)& theNames,
    const Handle(TColStd_HArray1OfByte)& theTypes, const Handle(TColStd_HArray1OfByte)& theCloseds,
    const Handle(GEOM_Object)& theWorkingPlane) {
    return Run([&]() -> Handle(GEOM_Object) {
        PRIM_REQUIRE_FINITE(theCoords);
        TopoDS_Shape planeShape;
        PRIM_REFUSE_IF(ReadShape(theWorkingPlane, planeShape, "working plane"));
        gp_Ax3 plane;
        std::string why;
        PRIM_FAIL_IF(!AxesOf(planeShape, plane, why), why.c_str());
        TopoDS_Shape result;
        PRIM_REFUSE_IF(BuildPolyline2D(theCoords, theTypes, theCloseds, plane, result));
        return MakeObject(result);
    });
}

Handle(GEOM_Object) GEOMImpl_ICurvesOperations::MakeSketcher(const char*,
                                                             std::list<double> theWorkingPlane) {
    PRIM_REQUIRE_FINITE(theWorkingPlane);
    SetErrorCode("MakeSketcher: sketcher command strings are not supported by this geometry kit");
    return nullptr;
}

Handle(GEOM_Object) GEOMImpl_ICurvesOperations::MakeSketcherOnPlane(const char*,
                                                                    Handle(GEOM_Object)) {
    SetErrorCode("MakeSketcherOnPlane: sketcher command strings are not supported by this geometry kit");
    return nullptr;
}

Handle(GEOM_Object) GEOMImpl_ICurvesOperations::Make3DSketcherCommand(const char*) {
    SetErrorCode("Make3DSketcherCommand: 3D sketcher command strings are not supported by this geometry kit");
    return nullptr;
}

Handle(GEOM_Object) GEOMImpl_ICurvesOperations::Make3DSketcher(std::list<double> theCoordinates) {
    return Run([&]() -> Handle(GEOM_Object) {
        PRIM_REQUIRE_FINITE(theCoordinates);
        PRIM_FAIL_IF(theCoordinates.size() % 3 != 0,
                     "The 3D sketch needs x, y, z triples of coordinates");
        std::vector<gp_Pnt> points;
        for (auto it = theCoordinates.begin(); it != theCoordinates.end();) {
            double x = *it++;
            double y = *it++;
            double z = *it++;
            gp_Pnt p(x, y, z);
            if (points.empty() || points.back().Distance(p) > kLinearTol) {
                points.push_back(p);
            }
        }
        PRIM_FAIL_IF(points.size() < 2, "The 3D sketch needs at least two distinct points");
        bool closed = points.size() > 2 && points.front().Distance(points.back()) <= kLinearTol;
        if (closed) {
            points.pop_back();
        }
        TopoDS_Shape wire = PolylineWire(points, closed);
        PRIM_FAIL_IF(wire.IsNull(), "Cannot build the 3D sketch");
        return MakeObject(wire);
    });
}
