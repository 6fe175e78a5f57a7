/*
 * Measures shapes and checks them for numbers that would upset the kernel. MassProperties picks
 * the highest dimension a shape holds and integrates over it; CentreOfMass builds on it, and
 * GetPosition combines that centre with an axis from AxisOf into a frame. FindBadNumber runs
 * NumberWalk over every stored object of a shape once, then checks the box of its placed vertices.
 * FindToleranceBeyondSize splits the shape into parts with PartsOf and judges each vertex and edge
 * tolerance against its part's size. Both finders return true when they report a problem in
 * `problem`, including when the kernel throws while they look.
 */
#include "geomkit/GEOMUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <unordered_set>
#include <vector>

#include <BRep_CurveOnClosedSurface.hxx>
#include <BRep_CurveOnSurface.hxx>
#include <BRep_CurveRepresentation.hxx>
#include <BRep_GCurve.hxx>
#include <BRep_ListIteratorOfListOfCurveRepresentation.hxx>
#include <BRep_ListIteratorOfListOfPointRepresentation.hxx>
#include <BRep_PointRepresentation.hxx>
#include <BRep_TEdge.hxx>
#include <BRep_TFace.hxx>
#include <BRep_TVertex.hxx>
#include <Bnd_Box.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <Geom2d_BezierCurve.hxx>
#include <Geom2d_Circle.hxx>
#include <Geom2d_Ellipse.hxx>
#include <Geom2d_Hyperbola.hxx>
#include <Geom2d_Line.hxx>
#include <Geom2d_OffsetCurve.hxx>
#include <Geom2d_Parabola.hxx>
#include <Geom2d_TrimmedCurve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_BezierCurve.hxx>
#include <Geom_BezierSurface.hxx>
#include <Geom_Circle.hxx>
#include <Geom_ConicalSurface.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Ellipse.hxx>
#include <Geom_Hyperbola.hxx>
#include <Geom_Line.hxx>
#include <Geom_OffsetCurve.hxx>
#include <Geom_OffsetSurface.hxx>
#include <Geom_Parabola.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom_SphericalSurface.hxx>
#include <Geom_SurfaceOfLinearExtrusion.hxx>
#include <Geom_SurfaceOfRevolution.hxx>
#include <Geom_ToroidalSurface.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <Poly_Polygon2D.hxx>
#include <Poly_Polygon3D.hxx>
#include <Poly_PolygonOnTriangulation.hxx>
#include <Poly_Triangulation.hxx>
#include <TopLoc_Datum3D.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS_Iterator.hxx>

#include <BRepAdaptor_Curve.hxx>
#include <BndLib_Add3dCurve.hxx>
#include <BRep_Builder.hxx>
#include <TopoDS_Compound.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepGProp.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <Precision.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>

// Strict or inclusive comparison of `value` with `reference`. For example, Compare(2, CC_GE, 2) is
// true and Compare(2, CC_GT, 2) is false.
bool GEOMUtils::Compare(double value, ComparisonCondition condition, double reference) {
    switch (condition) {
        case CC_GT: return value > reference;
        case CC_GE: return value >= reference;
        case CC_LT: return value < reference;
        case CC_LE: return value <= reference;
    }
    // Reached only for a condition value outside the four cases; such a value compares as false.
    return false;
}

namespace {

// True as soon as the explorer finds one sub-shape of `type`. A shape that is itself of that type
// counts.
bool HasSubShape(const TopoDS_Shape& shape, TopAbs_ShapeEnum type) {
    return TopExp_Explorer(shape, type).More();
}

// The natural axis of a face or an edge, when it has one.
bool AxisOf(const TopoDS_Shape& shape, gp_Dir& axis) {
    // Returns false and leaves `axis` untouched for any other surface or curve type and any other
    // shape type. GetPosition relies on this to keep its default Z.
    if (shape.ShapeType() == TopAbs_FACE) {
        const TopoDS_Face& face = TopoDS::Face(shape);
        BRepAdaptor_Surface surface(face);
        switch (surface.GetType()) {
            case GeomAbs_Plane:
                axis = surface.Plane().Axis().Direction();
                // For a plane the face's orientation decides the sign of the normal. The other
                // surfaces keep their axis sign whatever the orientation.
                if (face.Orientation() == TopAbs_REVERSED) {
                    axis.Reverse();
                }
                return true;
            case GeomAbs_Cylinder: axis = surface.Cylinder().Axis().Direction(); return true;
            case GeomAbs_Cone: axis = surface.Cone().Axis().Direction(); return true;
            // A sphere has no axis of symmetry of its own, so the main direction of its stored
            // position stands in for one.
            case GeomAbs_Sphere: axis = surface.Sphere().Position().Direction(); return true;
            case GeomAbs_Torus: axis = surface.Torus().Axis().Direction(); return true;
            default: return false;
        }
    }
    if (shape.ShapeType() == TopAbs_EDGE) {
        const TopoDS_Edge& edge = TopoDS::Edge(shape);
        // A degenerated edge (a cone's apex, a sphere's pole) has no usable curve, so it gives no
        // axis.
        if (BRep_Tool::Degenerated(edge)) {
            return false;
        }
        BRepAdaptor_Curve curve(edge);
        switch (curve.GetType()) {
            case GeomAbs_Line:
                axis = curve.Line().Direction();
                // Like a plane's normal, a line's direction follows the edge's orientation; circle
                // and ellipse axes do not.
                if (edge.Orientation() == TopAbs_REVERSED) {
                    axis.Reverse();
                }
                return true;
            case GeomAbs_Circle: axis = curve.Circle().Axis().Direction(); return true;
            case GeomAbs_Ellipse: axis = curve.Ellipse().Axis().Direction(); return true;
            default: return false;
        }
    }
    return false;
}

}  // namespace

// Integrates over solids when there are any, else faces, else edges. It returns the dimension
// used, 3, 2 or 1, and 0 (props untouched) when the shape has no edge. A compound of a solid and a
// loose edge is measured by volume only. With MassSource::Triangulation the kernel integrates the
// stored mesh instead of the exact geometry.
int GEOMUtils::MassProperties(const TopoDS_Shape& shape, MassSource source, GProp_GProps& props,
                              bool distinct) {
    const Standard_Boolean useMesh = source == MassSource::Triangulation;
    if (HasSubShape(shape, TopAbs_SOLID)) {
        BRepGProp::VolumeProperties(shape, props, distinct, distinct, useMesh);
        return 3;
    }
    if (HasSubShape(shape, TopAbs_FACE)) {
        BRepGProp::SurfaceProperties(shape, props, distinct, useMesh);
        return 2;
    }
    if (HasSubShape(shape, TopAbs_EDGE)) {
        BRepGProp::LinearProperties(shape, props, distinct, useMesh);
        return 1;
    }
    return 0;
}

gp_Pnt GEOMUtils::CentreOfMass(const TopoDS_Shape& shape, MassSource source, bool distinct,
                               double* measure) {
    GProp_GProps props;
    const double mass = MassProperties(shape, source, props, distinct) > 0 ? props.Mass() : 0.0;
    // `measure` receives the volume, area or length, or 0 when nothing could be integrated.
    if (measure != nullptr) {
        *measure = mass;
    }
    // Below this a centre of mass is noise (a mass's square of the
    // confusion distance); a solid turned inside out has a negative mass
    // and a sound centre.
    if (std::abs(mass) > 1e-12) {
        return props.CentreOfMass();
    }
    // The fallback when nothing could be integrated or the mass is negligible: the average of the
    // distinct vertices. A single vertex gives its own point; vertices at (0,0,0) and (2,0,0) give
    // (1,0,0).
    TopTools_IndexedMapOfShape vertices;
    TopExp::MapShapes(shape, TopAbs_VERTEX, vertices);
    if (vertices.IsEmpty()) {
        // A shape without vertices (null or empty compound) gets the origin.
        return gp_Pnt();
    }
    gp_XYZ sum(0, 0, 0);
    for (int i = 1; i <= vertices.Extent(); ++i) {
        sum += BRep_Tool::Pnt(TopoDS::Vertex(vertices(i))).XYZ();
    }
    return gp_Pnt(sum / vertices.Extent());
}

// The frame is placed at the centre of mass measured on the triangulation. Its Z is the natural
// axis when AxisOf finds one, otherwise global Z, and its X comes from the global axes. Any kernel
// or standard exception gives the default frame instead of escaping.
gp_Ax3 GEOMUtils::GetPosition(const TopoDS_Shape& shape) {
    if (shape.IsNull()) {
        return gp_Ax3();
    }
    try {
        const gp_Pnt origin = CentreOfMass(shape, MassSource::Triangulation);
        gp_Dir z(0, 0, 1);
        AxisOf(shape, z);
        // X: the global X (or Y when X is along Z) projected on the plane normal to Z.
        gp_Vec x(1, 0, 0);
        gp_Vec zv(z);
        // Removes from global X its part along Z. For Z = (0.6, 0, 0.8), x.Dot(zv) = 0.6, so xp =
        // (1,0,0) - (0.36,0,0.48) = (0.64,0,-0.48), of length 0.8, normal to Z.
        gp_Vec xp = x - zv * x.Dot(zv);
        // When Z lies along global X the projection vanishes, so global Y is projected instead.
        // For Z = (1,0,0) this gives X = (0,1,0); gp_Dir would raise on a zero vector.
        if (xp.Magnitude() < 1e-7) {
            const gp_Vec y(0, 1, 0);
            xp = y - zv * y.Dot(zv);
        }
        return gp_Ax3(origin, z, gp_Dir(xp));
    } catch (const Standard_Failure&) {
        return gp_Ax3();
    } catch (const std::exception&) {
        return gp_Ax3();
    }
}

// ---------------------------------------------------------------------------
// The numbers of a shape.
namespace {

// Reads the numbers of a shape's stored data one by one and stops at the
// first bad one. Each kind of stored object is looked at once, however many
// times the shape refers to it.
class NumberWalk {
public:
    // The sub-shape whose data is looked at now, and the bad number found.
    TopoDS_Shape where;
    std::string what;    // "pole 3 of the 3D curve"
    // The offending number itself, reported next to `what`; it may be NaN, infinite or merely too
    // large.
    double value = 0;

    // Visits each TShape once in depth-first order from `root`, checking its own data and then
    // each child's location before pushing the child. Child locations are relative to their parent
    // because the iterator does not accumulate them. Returns false at the first bad number, with
    // `where`, `what` and `value` set.
    bool Shape(const TopoDS_Shape& root) {
        std::vector<TopoDS_Shape> pending{root};
        // The root's own placement is checked before the walk, since the loop checks only the
        // locations of children.
        if (!Location(root.Location(), root)) {
            return false;
        }
        while (!pending.empty()) {
            const TopoDS_Shape shape = pending.back();
            pending.pop_back();
            // A TShape shared by several sub-shapes, or placed several times, has its data checked
            // once. Each different location it is placed with is still checked at its parent.
            if (!mySeen.insert(shape.TShape().get()).second) {
                continue;
            }
            where = shape;
            if (!Own(shape)) {
                return false;
            }
            for (TopoDS_Iterator it(shape, false, false); it.More(); it.Next()) {
                if (!Location(it.Value().Location(), it.Value())) {
                    return false;
                }
                pending.push_back(it.Value());
            }
        }
        return true;
    }

private:
    // One set serves for TShapes, location datums, curves, surfaces, polygons and triangulations.
    // Since it holds object addresses, an object reached from several places is examined once.
    std::unordered_set<const void*> mySeen;

    // Accepts a finite number whose magnitude is at most GEOMUtils::MaxMagnitude. Otherwise it
    // records the name: Value(inf, "tolerance", nullptr) gives "tolerance", and with index 2 and
    // of "the polygon" gives "tolerance 2 of the polygon". An index of 0 means unnumbered.
    bool Value(double v, const char* name, const char* of, int index = 0) {
        if (std::isfinite(v) && std::abs(v) <= GEOMUtils::MaxMagnitude) {
            return true;
        }
        std::string text = name;
        if (index > 0) {
            text += " " + std::to_string(index);
        }
        if (of != nullptr && *of != '\0') {
            text += std::string(" of ") + of;
        }
        what = text;
        value = v;
        return false;
    }
    // Short-circuits at the first bad coordinate, so `value` holds that coordinate rather than the
    // whole point.
    bool XYZ(const gp_XYZ& p, const char* name, const char* of, int index = 0) {
        return Value(p.X(), name, of, index) && Value(p.Y(), name, of, index) &&
               Value(p.Z(), name, of, index);
    }
    bool XY(const gp_XY& p, const char* name, const char* of, int index = 0) {
        return Value(p.X(), name, of, index) && Value(p.Y(), name, of, index);
    }
    bool Ax1(const gp_Ax1& a, const char* of) {
        return XYZ(a.Location().XYZ(), "position", of) && XYZ(a.Direction().XYZ(), "direction", of);
    }
    bool Ax2(const gp_Ax2& a, const char* of) {
        // All three directions of the frame are reported under the same name "direction".
        return XYZ(a.Location().XYZ(), "position", of) && XYZ(a.Direction().XYZ(), "direction", of) &&
               XYZ(a.XDirection().XYZ(), "direction", of) && XYZ(a.YDirection().XYZ(), "direction", of);
    }
    bool Ax3(const gp_Ax3& a, const char* of) {
        return XYZ(a.Location().XYZ(), "position", of) && XYZ(a.Direction().XYZ(), "direction", of) &&
               XYZ(a.XDirection().XYZ(), "direction", of) && XYZ(a.YDirection().XYZ(), "direction", of);
    }
    bool Ax2d(const gp_Ax2d& a, const char* of) {
        return XY(a.Location().XY(), "position", of) && XY(a.Direction().XY(), "direction", of);
    }
    bool Ax22d(const gp_Ax22d& a, const char* of) {
        return XY(a.Location().XY(), "position", of) && XY(a.XDirection().XY(), "direction", of) &&
               XY(a.YDirection().XY(), "direction", of);
    }
    // A null array means there are no numbers to check; the Weights() accessors used below give
    // null for a non-rational curve or surface.
    bool Reals(const TColStd_Array1OfReal* values, const char* name, const char* of) {
        if (values == nullptr) {
            return true;
        }
        for (int i = values->Lower(); i <= values->Upper(); ++i) {
            // The reported index is counted from 1 whatever the array's lower bound. An array over
            // 0..4 reports its first entry as 1.
            if (!Value(values->Value(i), name, of, i - values->Lower() + 1)) {
                return false;
            }
        }
        return true;
    }
    bool Points(const TColgp_Array1OfPnt& points, const char* name, const char* of) {
        for (int i = points.Lower(); i <= points.Upper(); ++i) {
            if (!XYZ(points.Value(i).XYZ(), name, of, i - points.Lower() + 1)) {
                return false;
            }
        }
        return true;
    }
    bool Points2d(const TColgp_Array1OfPnt2d& points, const char* name, const char* of) {
        for (int i = points.Lower(); i <= points.Upper(); ++i) {
            if (!XY(points.Value(i).XY(), name, of, i - points.Lower() + 1)) {
                return false;
            }
        }
        return true;
    }
    // Checks the scale, the translation and the nine entries of the matrix, stopping at the first
    // bad one.
    bool Trsf(const gp_Trsf& t, const char* of) {
        if (!Value(t.ScaleFactor(), "scale", of) || !XYZ(t.TranslationPart(), "translation", of)) {
            return false;
        }
        const gp_Mat& m = t.HVectorialPart();
        for (int r = 1; r <= 3; ++r) {
            for (int c = 1; c <= 3; ++c) {
                if (!Value(m.Value(r, c), "matrix", of)) {
                    return false;
                }
            }
        }
        return true;
    }
    // Walks the chain of elementary transformations that make up the location. Each datum is
    // checked only the first time it is met, even when another shape shares it.
    bool Location(const TopLoc_Location& location, const TopoDS_Shape& shape) {
        for (TopLoc_Location l = location; !l.IsIdentity(); l = l.NextLocation()) {
            const Handle(TopLoc_Datum3D)& datum = l.FirstDatum();
            // `where` is set to the shape carrying the location, which may be a child not yet
            // visited by the walk. That makes the report name the child rather than its parent.
            if (mySeen.insert(datum.get()).second && !Trsf(datum->Transformation(), "a location")) {
                where = shape;
                return false;
            }
        }
        return true;
    }
    // True only for a non-null object never examined before. Callers skip null and repeated
    // objects on false and treat them as sound.
    bool First(const Standard_Transient* object) { return object != nullptr && mySeen.insert(object).second; }

    // Loops down through trimmed and offset curves to their basis curves. It returns true when a
    // basis is null or has already been examined, and the first bad number ends it.
    bool Curve(const Handle(Geom_Curve)& curve, const char* of) {
        // Trimmed and offset curves lead to their basis curves.
        for (Handle(Geom_Curve) c = curve; First(c.get());) {
            if (auto line = Handle(Geom_Line)::DownCast(c)) {
                return Ax1(line->Position(), of);
            }
            if (auto conic = Handle(Geom_Conic)::DownCast(c)) {
                if (!Ax2(conic->Position(), of)) {
                    return false;
                }
                if (auto circle = Handle(Geom_Circle)::DownCast(c)) {
                    return Value(circle->Radius(), "radius", of);
                }
                if (auto ellipse = Handle(Geom_Ellipse)::DownCast(c)) {
                    return Value(ellipse->MajorRadius(), "radius", of) &&
                           Value(ellipse->MinorRadius(), "radius", of);
                }
                if (auto hyperbola = Handle(Geom_Hyperbola)::DownCast(c)) {
                    return Value(hyperbola->MajorRadius(), "radius", of) &&
                           Value(hyperbola->MinorRadius(), "radius", of);
                }
                if (auto parabola = Handle(Geom_Parabola)::DownCast(c)) {
                    return Value(parabola->Focal(), "focal length", of);
                }
                // A conic other than the four known kinds is judged by its frame alone.
                return true;
            }
            if (auto bezier = Handle(Geom_BezierCurve)::DownCast(c)) {
                return Points(bezier->Poles(), "pole", of) && Reals(bezier->Weights(), "weight", of);
            }
            if (auto bspline = Handle(Geom_BSplineCurve)::DownCast(c)) {
                return Points(bspline->Poles(), "pole", of) && Reals(bspline->Weights(), "weight", of) &&
                       Reals(&bspline->Knots(), "knot", of);
            }
            if (auto trimmed = Handle(Geom_TrimmedCurve)::DownCast(c)) {
                if (!Value(trimmed->FirstParameter(), "trim", of) || !Value(trimmed->LastParameter(), "trim", of)) {
                    return false;
                }
                c = trimmed->BasisCurve();
            } else if (auto offset = Handle(Geom_OffsetCurve)::DownCast(c)) {
                if (!Value(offset->Offset(), "offset", of) || !XYZ(offset->Direction().XYZ(), "direction", of)) {
                    return false;
                }
                c = offset->BasisCurve();
            } else {
                // Any other curve kind carries no numbers checked here and is accepted.
                return true;
            }
        }
        return true;
    }

    // The 2D counterpart of Curve for parametric curves on surfaces. It follows the same chain
    // rule, except that a 2D offset curve has no direction to check.
    bool Curve2d(const Handle(Geom2d_Curve)& curve, const char* of) {
        for (Handle(Geom2d_Curve) c = curve; First(c.get());) {
            if (auto line = Handle(Geom2d_Line)::DownCast(c)) {
                return Ax2d(line->Position(), of);
            }
            if (auto conic = Handle(Geom2d_Conic)::DownCast(c)) {
                if (!Ax22d(conic->Position(), of)) {
                    return false;
                }
                if (auto circle = Handle(Geom2d_Circle)::DownCast(c)) {
                    return Value(circle->Radius(), "radius", of);
                }
                if (auto ellipse = Handle(Geom2d_Ellipse)::DownCast(c)) {
                    return Value(ellipse->MajorRadius(), "radius", of) &&
                           Value(ellipse->MinorRadius(), "radius", of);
                }
                if (auto hyperbola = Handle(Geom2d_Hyperbola)::DownCast(c)) {
                    return Value(hyperbola->MajorRadius(), "radius", of) &&
                           Value(hyperbola->MinorRadius(), "radius", of);
                }
                if (auto parabola = Handle(Geom2d_Parabola)::DownCast(c)) {
                    return Value(parabola->Focal(), "focal length", of);
                }
                return true;
            }
            if (auto bezier = Handle(Geom2d_BezierCurve)::DownCast(c)) {
                return Points2d(bezier->Poles(), "pole", of) && Reals(bezier->Weights(), "weight", of);
            }
            if (auto bspline = Handle(Geom2d_BSplineCurve)::DownCast(c)) {
                return Points2d(bspline->Poles(), "pole", of) && Reals(bspline->Weights(), "weight", of) &&
                       Reals(&bspline->Knots(), "knot", of);
            }
            if (auto trimmed = Handle(Geom2d_TrimmedCurve)::DownCast(c)) {
                if (!Value(trimmed->FirstParameter(), "trim", of) || !Value(trimmed->LastParameter(), "trim", of)) {
                    return false;
                }
                c = trimmed->BasisCurve();
            } else if (auto offset = Handle(Geom2d_OffsetCurve)::DownCast(c)) {
                if (!Value(offset->Offset(), "offset", of)) {
                    return false;
                }
                c = offset->BasisCurve();
            } else {
                return true;
            }
        }
        return true;
    }

    // Follows trimmed and offset surfaces down to their basis, as Curve does. Extrusion and
    // revolution surfaces end the loop by checking their basis curve through Curve, which shares
    // the same record of examined objects.
    bool Surface(const Handle(Geom_Surface)& surface, const char* of) {
        for (Handle(Geom_Surface) s = surface; First(s.get());) {
            if (auto elementary = Handle(Geom_ElementarySurface)::DownCast(s)) {
                if (!Ax3(elementary->Position(), of)) {
                    return false;
                }
                if (auto cylinder = Handle(Geom_CylindricalSurface)::DownCast(s)) {
                    return Value(cylinder->Radius(), "radius", of);
                }
                if (auto cone = Handle(Geom_ConicalSurface)::DownCast(s)) {
                    return Value(cone->RefRadius(), "radius", of) && Value(cone->SemiAngle(), "angle", of);
                }
                if (auto sphere = Handle(Geom_SphericalSurface)::DownCast(s)) {
                    return Value(sphere->Radius(), "radius", of);
                }
                if (auto torus = Handle(Geom_ToroidalSurface)::DownCast(s)) {
                    return Value(torus->MajorRadius(), "radius", of) && Value(torus->MinorRadius(), "radius", of);
                }
                // A plane, and any other elementary surface, has only its frame to check.
                return true;
            }
            if (auto bezier = Handle(Geom_BezierSurface)::DownCast(s)) {
                return Points2(bezier->Poles(), of) && Reals2(bezier->Weights(), of);
            }
            if (auto bspline = Handle(Geom_BSplineSurface)::DownCast(s)) {
                return Points2(bspline->Poles(), of) && Reals2(bspline->Weights(), of) &&
                       Reals(&bspline->UKnots(), "knot", of) && Reals(&bspline->VKnots(), "knot", of);
            }
            if (auto trimmed = Handle(Geom_RectangularTrimmedSurface)::DownCast(s)) {
                double u1 = 0, u2 = 0, v1 = 0, v2 = 0;
                trimmed->Bounds(u1, u2, v1, v2);
                if (!Value(u1, "trim", of) || !Value(u2, "trim", of) || !Value(v1, "trim", of) ||
                    !Value(v2, "trim", of)) {
                    return false;
                }
                s = trimmed->BasisSurface();
            } else if (auto offset = Handle(Geom_OffsetSurface)::DownCast(s)) {
                if (!Value(offset->Offset(), "offset", of)) {
                    return false;
                }
                s = offset->BasisSurface();
            } else if (auto extrusion = Handle(Geom_SurfaceOfLinearExtrusion)::DownCast(s)) {
                return XYZ(extrusion->Direction().XYZ(), "direction", of) && Curve(extrusion->BasisCurve(), of);
            } else if (auto revolution = Handle(Geom_SurfaceOfRevolution)::DownCast(s)) {
                return Ax1(revolution->Axis(), of) && Curve(revolution->BasisCurve(), of);
            } else {
                return true;
            }
        }
        return true;
    }
    // Poles are numbered row by row from 1 across the whole grid. In a grid of 3 rows and 4
    // columns, the pole in row 2, column 1 is reported as pole 5.
    bool Points2(const TColgp_Array2OfPnt& poles, const char* of) {
        int index = 0;
        for (int r = poles.LowerRow(); r <= poles.UpperRow(); ++r) {
            for (int c = poles.LowerCol(); c <= poles.UpperCol(); ++c) {
                if (!XYZ(poles.Value(r, c).XYZ(), "pole", of, ++index)) {
                    return false;
                }
            }
        }
        return true;
    }
    // Surface weights are numbered row by row, as in Points2; a null table means the surface is
    // not rational.
    bool Reals2(const TColStd_Array2OfReal* values, const char* of) {
        if (values == nullptr) {
            return true;
        }
        int index = 0;
        for (int r = values->LowerRow(); r <= values->UpperRow(); ++r) {
            for (int c = values->LowerCol(); c <= values->UpperCol(); ++c) {
                if (!Value(values->Value(r, c), "weight", of, ++index)) {
                    return false;
                }
            }
        }
        return true;
    }

    // Checks the deflection, every node, its UV node when the mesh stores them and its normal when
    // stored. A mesh shared by a face and its edges' polygons is checked once.
    bool Triangulation(const Handle(Poly_Triangulation)& mesh) {
        if (!First(mesh.get())) {
            return true;
        }
        const char* of = "the triangulation";
        if (!Value(mesh->Deflection(), "deflection", of)) {
            return false;
        }
        for (int i = 1; i <= mesh->NbNodes(); ++i) {
            if (!XYZ(mesh->Node(i).XYZ(), "node", of, i) ||
                (mesh->HasUVNodes() && !XY(mesh->UVNode(i).XY(), "node", of, i))) {
                return false;
            }
            if (mesh->HasNormals()) {
                gp_Vec3f n;
                mesh->Normal(i, n);
                if (!Value(n.x(), "normal", of, i) || !Value(n.y(), "normal", of, i) ||
                    !Value(n.z(), "normal", of, i)) {
                    return false;
                }
            }
        }
        return true;
    }

    // Only vertices, edges and faces hold numbers of their own; wires, shells, solids and
    // compounds are just containers. A TShape that is not of the BRep kind casts to null and is
    // accepted.
    bool Own(const TopoDS_Shape& shape) {
        switch (shape.ShapeType()) {
            case TopAbs_VERTEX: return Vertex(Handle(BRep_TVertex)::DownCast(shape.TShape()));
            case TopAbs_EDGE: return Edge(Handle(BRep_TEdge)::DownCast(shape.TShape()));
            case TopAbs_FACE: return Face(Handle(BRep_TFace)::DownCast(shape.TShape()));
            default: return true;
        }
    }

    // Checks the point, the tolerance and each representation of the vertex as a parameter on a
    // curve, on a curve on a surface, or on a surface. Each referenced curve or surface goes
    // through the shared first-visit rule.
    bool Vertex(const Handle(BRep_TVertex)& vertex) {
        if (vertex.IsNull()) {
            return true;
        }
        if (!XYZ(vertex->Pnt().XYZ(), "point", nullptr) || !Value(vertex->Tolerance(), "tolerance", nullptr)) {
            return false;
        }
        for (BRep_ListIteratorOfListOfPointRepresentation it(vertex->Points()); it.More(); it.Next()) {
            const Handle(BRep_PointRepresentation)& point = it.Value();
            const char* of = "a point on a curve";
            // A bad location here is reported at `where`, the vertex being visited.
            if (!Value(point->Parameter(), "parameter", of) || !Location(point->Location(), where)) {
                return false;
            }
            if (point->IsPointOnCurve() && !Curve(point->Curve(), "the curve of a point on it")) {
                return false;
            }
            if (point->IsPointOnCurveOnSurface() &&
                (!Curve2d(point->PCurve(), "the curve of a point on it") ||
                 !Surface(point->Surface(), "the surface of a point on it"))) {
                return false;
            }
            if (point->IsPointOnSurface() &&
                (!Value(point->Parameter2(), "parameter", "a point on a surface") ||
                 !Surface(point->Surface(), "the surface of a point on it"))) {
                return false;
            }
        }
        return true;
    }

    // Checks the tolerance and then every representation the edge stores: its location, parameter
    // range, 3D curve, curves on surfaces with their end points, and polygons and triangulations.
    // Each curve, surface, polygon and mesh is examined only the first time it is met.
    bool Edge(const Handle(BRep_TEdge)& edge) {
        if (edge.IsNull()) {
            return true;
        }
        if (!Value(edge->Tolerance(), "tolerance", nullptr)) {
            return false;
        }
        for (BRep_ListIteratorOfListOfCurveRepresentation it(edge->Curves()); it.More(); it.Next()) {
            const Handle(BRep_CurveRepresentation)& rep = it.Value();
            if (!Location(rep->Location(), where)) {
                return false;
            }
            // The range of a record is a number of the shape only when the
            // record carries a curve: the 3D record of a degenerated edge (a
            // cone's apex, a sphere's pole) has none, and Open CASCADE gives
            // it the range (RealFirst, RealLast) by convention.
            const bool carriesCurve = (rep->IsCurve3D() && !rep->Curve3D().IsNull()) ||
                                      (rep->IsCurveOnSurface() && !rep->PCurve().IsNull());
            if (auto range = Handle(BRep_GCurve)::DownCast(rep); !range.IsNull() && carriesCurve) {
                double first = 0, last = 0;
                range->Range(first, last);
                if (!Value(first, "parameter range", nullptr) || !Value(last, "parameter range", nullptr)) {
                    return false;
                }
            }
            if (rep->IsCurve3D() && !Curve(rep->Curve3D(), "the 3D curve")) {
                return false;
            }
            if (rep->IsCurveOnSurface()) {
                const char* of = "the curve on a surface";
                if (!Curve2d(rep->PCurve(), of) || !Surface(rep->Surface(), "the surface of a curve on it")) {
                    return false;
                }
                if (auto onSurface = Handle(BRep_CurveOnSurface)::DownCast(rep)) {
                    gp_Pnt2d p1, p2;
                    onSurface->UVPoints(p1, p2);
                    if (!XY(p1.XY(), "end point", of) || !XY(p2.XY(), "end point", of)) {
                        return false;
                    }
                }
                // An edge on a closed surface (a seam) carries a second curve and a second pair of
                // end points.
                if (auto closed = Handle(BRep_CurveOnClosedSurface)::DownCast(rep)) {
                    gp_Pnt2d p1, p2;
                    closed->UVPoints2(p1, p2);
                    if (!Curve2d(closed->PCurve2(), of) || !XY(p1.XY(), "end point", of) ||
                        !XY(p2.XY(), "end point", of)) {
                        return false;
                    }
                }
            }
            if (rep->IsPolygon3D() && First(rep->Polygon3D().get())) {
                const Handle(Poly_Polygon3D)& polygon = rep->Polygon3D();
                if (!Points(polygon->Nodes(), "node", "the polygon") ||
                    (polygon->HasParameters() && !Reals(&polygon->Parameters(), "parameter", "the polygon"))) {
                    return false;
                }
            }
            if (rep->IsPolygonOnSurface() && First(rep->Polygon().get()) &&
                !Points2d(rep->Polygon()->Nodes(), "node", "the polygon on a surface")) {
                return false;
            }
            if (rep->IsPolygonOnTriangulation()) {
                const Handle(Poly_PolygonOnTriangulation)& polygon = rep->PolygonOnTriangulation();
                // A polygon on a triangulation stores only parameters here. Its mesh is checked
                // even when the polygon was already seen, and Triangulation itself skips a
                // repeated mesh.
                if (First(polygon.get()) && !polygon->Parameters().IsNull() &&
                    !Reals(&polygon->Parameters()->Array1(), "parameter", "the polygon on a triangulation")) {
                    return false;
                }
                if (!Triangulation(rep->Triangulation())) {
                    return false;
                }
            }
        }
        return true;
    }

    // Checks the tolerance, the location and the surface, then every stored triangulation and
    // finally the active one. The active mesh is normally also in the list, so the first-visit
    // rule avoids a second pass.
    bool Face(const Handle(BRep_TFace)& face) {
        if (face.IsNull()) {
            return true;
        }
        if (!Value(face->Tolerance(), "tolerance", nullptr) || !Location(face->Location(), where) ||
            !Surface(face->Surface(), "the surface")) {
            return false;
        }
        for (Poly_ListOfTriangulation::Iterator it(face->Triangulations()); it.More(); it.Next()) {
            if (!Triangulation(it.Value())) {
                return false;
            }
        }
        return Triangulation(face->Triangulation());
    }
};

// The lowercase noun used in problem texts. Any value outside the eight shape types becomes
// "shape".
const char* TypeName(TopAbs_ShapeEnum type) {
    switch (type) {
        case TopAbs_COMPOUND: return "compound";
        case TopAbs_COMPSOLID: return "compsolid";
        case TopAbs_SOLID: return "solid";
        case TopAbs_SHELL: return "shell";
        case TopAbs_FACE: return "face";
        case TopAbs_WIRE: return "wire";
        case TopAbs_EDGE: return "edge";
        case TopAbs_VERTEX: return "vertex";
        default: return "shape";
    }
}

// NaN and infinities are spelled out; other numbers use six significant digits. For example,
// 0.1234567 gives "0.123457" and 3e200 gives "3e+200".
std::string NumberText(double v) {
    if (std::isnan(v)) {
        return "nan";
    }
    if (std::isinf(v)) {
        return v > 0 ? "inf" : "-inf";
    }
    char text[32];
    std::snprintf(text, sizeof(text), "%.6g", v);
    return text;
}

// "edge 7" for a sub-shape of `root`, by its index among the sub-shapes of
// its type; "the shape" for the root itself.
std::string SubShapeName(const TopoDS_Shape& root, const TopoDS_Shape& sub) {
    // The root itself, or a null sub-shape, is named "the shape". Sub-shapes are matched by
    // TShape, so a placed or reversed copy of the root also counts as the root.
    if (sub.IsNull() || sub.TShape() == root.TShape()) {
        return "the shape";
    }
    TopTools_IndexedMapOfShape map;
    // The index is the 1-based position in the root's map of that type, so "edge 7" is the seventh
    // distinct edge in TopExp::MapShapes order.
    TopExp::MapShapes(root, sub.ShapeType(), map);
    for (int i = 1; i <= map.Extent(); ++i) {
        if (map(i).TShape() == sub.TShape()) {
            return std::string(TypeName(sub.ShapeType())) + " " + std::to_string(i);
        }
    }
    // When the sub-shape is not among the root's sub-shapes, the text is "a " followed by the type
    // name, with no index.
    return std::string("a ") + TypeName(sub.ShapeType());
}

}  // namespace

// Returns true and fills `problem` when a stored number is not finite or is beyond MaxMagnitude,
// or when the vertex box is. It also returns true when the kernel throws while looking. A null
// shape, or one whose numbers and box are sound, gives false.
bool GEOMUtils::FindBadNumber(const TopoDS_Shape& shape, std::string& problem) {
    if (shape.IsNull()) {
        return false;
    }
    try {
        NumberWalk walk;
        if (!walk.Shape(shape)) {
            // For example: "edge 7: pole 3 of the 3D curve is not finite (nan)", or "... lies
            // beyond 1e100 (2e+120)" for a finite number that is too large.
            problem = SubShapeName(shape, walk.where) + ": " + walk.what + " " +
                      (std::isfinite(walk.value) ? "lies beyond 1e100" : "is not finite") + " (" +
                      NumberText(walk.value) + ")";
            return true;
        }
        // Every stored number is sound. What only their combination can
        // overflow (locations upon locations) shows in the box of the
        // vertices where the shape places them; the stored positions and
        // radii being bounded, nothing else lies far beyond that box. (The
        // box of the faces' surfaces would cost ten times the walk.)
        Bnd_Box box;
        // BRep_Tool::Pnt applies each vertex's accumulated location, so the box shows where the
        // shape actually places its vertices.
        for (TopExp_Explorer it(shape, TopAbs_VERTEX); it.More(); it.Next()) {
            box.Add(BRep_Tool::Pnt(TopoDS::Vertex(it.Current())));
        }
        // A shape with no vertex has no box to judge, and its numbers were found sound.
        if (box.IsVoid()) {
            return false;
        }
        double xyz[6];
        box.Get(xyz[0], xyz[1], xyz[2], xyz[3], xyz[4], xyz[5]);
        for (const double v : xyz) {
            if (!(std::isfinite(v) && std::abs(v) <= MaxMagnitude)) {
                problem = std::string("the bounding box of the shape ") +
                          (std::isfinite(v) ? "reaches beyond 1e100" : "is not finite") + " (" + NumberText(v) + ")";
                return true;
            }
        }
        return false;
    } catch (const Standard_Failure& failure) {
        problem = std::string("the shape's numbers cannot be examined: ") + failure.GetMessageString();
    } catch (const std::exception& failure) {
        problem = std::string("the shape's numbers cannot be examined: ") + failure.what();
    }
    return true;
}

namespace {

// A part whose tolerances are judged against its size, in its own
// coordinates, and its name in a problem ("solid 2").
struct Part {
    // The part, taken without the location it had in the shape, so its size is measured in its own
    // coordinates.
    TopoDS_Shape shape;
    // The type name and a running count per type, as in "solid 2" or "compound 1".
    std::string name;
};

// The parts of a shape: each distinct solid and compsolid, and for each
// compound the shells, faces, wires and edges it holds outside solids,
// together (a surface model translated shell by shell or face by face is
// one part; a sliver face is not judged alone); a shape that is no compound
// is a part. Loose vertices bound nothing and are left out, so that a stray
// point does not stretch a part's size.
std::vector<Part> PartsOf(const TopoDS_Shape& root) {
    std::vector<Part> parts;
    std::map<std::string, int> counts;
    // Counts separately for each type name. The first solid becomes "solid 1" and the first
    // compound of loose shapes "compound 1", whatever order they come in.
    auto name = [&counts](TopAbs_ShapeEnum type) {
        const std::string kind = TypeName(type);
        return kind + " " + std::to_string(++counts[kind]);
    };
    std::unordered_set<const void*> seen;
    std::vector<TopoDS_Shape> stack{root};
    while (!stack.empty()) {
        // Locations are stripped so each part is measured in its own coordinates, and a TShape
        // placed several times yields one part.
        const TopoDS_Shape current = stack.back().Located(TopLoc_Location());
        stack.pop_back();
        if (!seen.insert(current.TShape().get()).second) {
            continue;
        }
        // Any shape that is not a compound becomes one part whole: a solid, a compsolid with all
        // its solids, or a shell, face, wire or edge given as the root. A vertex becomes no part.
        if (current.ShapeType() != TopAbs_COMPOUND) {
            if (current.ShapeType() != TopAbs_VERTEX) {
                parts.push_back({current, name(current.ShapeType())});
            }
            continue;
        }
        BRep_Builder builder;
        TopoDS_Compound loose;
        builder.MakeCompound(loose);
        bool anyLoose = false;
        std::vector<TopoDS_Shape> inner;
        for (TopoDS_Iterator it(current, Standard_False, Standard_False); it.More(); it.Next()) {
            const TopAbs_ShapeEnum type = it.Value().ShapeType();
            // Loose shells, faces, wires and edges of one compound are gathered into a single new
            // compound, keeping their placement relative to it.
            if (type == TopAbs_SHELL || type == TopAbs_FACE || type == TopAbs_WIRE || type == TopAbs_EDGE) {
                builder.Add(loose, it.Value());
                anyLoose = true;
            } else if (type != TopAbs_VERTEX) {
                inner.push_back(it.Value());
            }
        }
        if (anyLoose) {
            parts.push_back({loose, name(TopAbs_COMPOUND)});
        }
        // Pushed in reverse, so they are popped and named in the order the compound holds them.
        stack.insert(stack.end(), inner.rbegin(), inner.rend());
    }
    return parts;
}

// "24.2 %" for 0.2424.
std::string PercentText(double share) {
    // Scales the share by 100 and keeps three significant digits; 0.11547 gives "11.5 %".
    char text[32];
    std::snprintf(text, sizeof(text), "%.3g %%", 100.0 * share);
    return text;
}

std::string PointText(const gp_Pnt& p) {
    return "(" + NumberText(p.X()) + ", " + NumberText(p.Y()) + ", " + NumberText(p.Z()) + ")";
}

}  // namespace

// Returns true with a problem when any vertex or edge tolerance of a part exceeds that part's
// allowed tolerance. It also returns true when the kernel throws while looking. The text names the
// count and the worst case by ratio of tolerance to allowance.
bool GEOMUtils::FindToleranceBeyondSize(const TopoDS_Shape& shape, std::string& problem) {
    if (shape.IsNull()) {
        return false;
    }
    try {
        // Counts the vertices and edges whose tolerance exceeds their part's allowance, across all
        // parts.
        std::size_t beyond = 0;
        double worstExcess = 0.0;  // tolerance / allowed tolerance
        std::string worst;
        for (const Part& part : PartsOf(shape)) {
            TopTools_IndexedMapOfShape edges;
            TopExp::MapShapes(part.shape, TopAbs_EDGE, edges);
            // A part without edges, such as a compound of empty shapes, has no size to judge
            // against and is skipped.
            if (edges.IsEmpty()) {
                continue;
            }
            TopTools_IndexedMapOfShape vertices;
            Bnd_Box box;
            for (int i = 1; i <= edges.Extent(); ++i) {
                const TopoDS_Edge& edge = TopoDS::Edge(edges(i));
                // Only vertices of edges are judged and measured; the map keeps each vertex once,
                // whichever edge it came from.
                TopExp::MapShapes(edge, TopAbs_VERTEX, vertices);
                if (BRep_Tool::Degenerated(edge)) {
                    continue;
                }
                try {
                    // The curve's box is taken with a gap of 0, so large tolerances do not enlarge
                    // the size they are judged against. Degenerated edges were skipped before this
                    // call.
                    BndLib_Add3dCurve::Add(BRepAdaptor_Curve(edge), 0.0, box);
                } catch (const Standard_Failure&) {
                    // An edge without a curve to measure: its vertices stand for it.
                }
            }
            for (int i = 1; i <= vertices.Extent(); ++i) {
                box.Add(BRep_Tool::Pnt(TopoDS::Vertex(vertices(i))));
            }
            // The size is the diagonal of the part's box. For a 10×10×10 box it is sqrt(300) =
            // 17.3205; a part whose box stays void has size 0.
            const double size = box.IsVoid() ? 0.0 : std::sqrt(box.SquareExtent());
            // The allowance scales with the part's size but never falls below SoundTolerance. A
            // part of size 0 is allowed exactly SoundTolerance.
            const double allowed = std::max(MaxToleranceToSize * size, SoundTolerance);
            auto judge = [&](const TopoDS_Shape& sub, int index, double tolerance) {
                // Written as a negated comparison, so a NaN tolerance compares false and is passed
                // over like a small one.
                if (!(tolerance > allowed)) {
                    return;
                }
                ++beyond;
                // Only a strictly larger ratio replaces the worst case. On a tie the first one met
                // is kept, and vertices are judged before edges.
                if (tolerance / allowed <= worstExcess) {
                    return;
                }
                worstExcess = tolerance / allowed;
                std::string where;
                if (sub.ShapeType() == TopAbs_VERTEX) {
                    where = "vertex " + std::to_string(index) + " of " + part.name + " at " +
                            PointText(BRep_Tool::Pnt(TopoDS::Vertex(sub)));
                } else {
                    TopoDS_Vertex first, last;
                    TopExp::Vertices(TopoDS::Edge(sub), first, last);
                    where = "edge " + std::to_string(index) + " of " + part.name;
                    if (!first.IsNull() && !last.IsNull()) {
                        where += " from " + PointText(BRep_Tool::Pnt(first)) + " to " +
                                 PointText(BRep_Tool::Pnt(last));
                    }
                }
                // For example: "edge 3 of solid 1 from (0, 0, 0) to (10, 0, 0) has 2 against a box
                // diagonal of 17.3205 (11.5 %)". Vertex and edge numbers count within their part,
                // not the whole shape.
                worst = where + " has " + NumberText(tolerance) + " against a box diagonal of " +
                        NumberText(size) +
                        (size > 0.0 ? " (" + PercentText(tolerance / size) + ")" : std::string());
            };
            for (int i = 1; i <= vertices.Extent(); ++i) {
                judge(vertices(i), i, BRep_Tool::Tolerance(TopoDS::Vertex(vertices(i))));
            }
            for (int i = 1; i <= edges.Extent(); ++i) {
                judge(edges(i), i, BRep_Tool::Tolerance(TopoDS::Edge(edges(i))));
            }
        }
        if (beyond == 0) {
            return false;
        }
        const std::string bound = PercentText(MaxToleranceToSize);
        // A single offender gets the singular text. Otherwise the count of vertices and edges
        // beyond the bound is given, followed by the worst one.
        problem = beyond == 1 ? "a tolerance beyond " + bound + " of its part's size: " + worst
                              : "tolerances beyond " + bound + " of their part's size on " + std::to_string(beyond) +
                                    " vertices and edges, the largest: " + worst;
        return true;
    } catch (const Standard_Failure& failure) {
        // An exception while looking is reported as a problem rather than as a sound shape.
        problem = std::string("the shape's tolerances cannot be examined: ") + failure.GetMessageString();
    } catch (const std::exception& failure) {
        problem = std::string("the shape's tolerances cannot be examined: ") + failure.what();
    }
    return true;
}
