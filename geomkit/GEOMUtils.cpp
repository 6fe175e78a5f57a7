#include "geomkit/GEOMUtils.h"

#include <cmath>

#include <BRepAdaptor_Curve.hxx>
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

bool GEOMUtils::Compare(double value, ComparisonCondition condition, double reference) {
    switch (condition) {
        case CC_GT: return value > reference;
        case CC_GE: return value >= reference;
        case CC_LT: return value < reference;
        case CC_LE: return value <= reference;
    }
    return false;
}

namespace {

bool HasSubShape(const TopoDS_Shape& shape, TopAbs_ShapeEnum type) {
    return TopExp_Explorer(shape, type).More();
}

// The natural axis of a face or an edge, when it has one.
bool AxisOf(const TopoDS_Shape& shape, gp_Dir& axis) {
    if (shape.ShapeType() == TopAbs_FACE) {
        const TopoDS_Face& face = TopoDS::Face(shape);
        BRepAdaptor_Surface surface(face);
        switch (surface.GetType()) {
            case GeomAbs_Plane:
                axis = surface.Plane().Axis().Direction();
                if (face.Orientation() == TopAbs_REVERSED) {
                    axis.Reverse();
                }
                return true;
            case GeomAbs_Cylinder: axis = surface.Cylinder().Axis().Direction(); return true;
            case GeomAbs_Cone: axis = surface.Cone().Axis().Direction(); return true;
            case GeomAbs_Sphere: axis = surface.Sphere().Position().Direction(); return true;
            case GeomAbs_Torus: axis = surface.Torus().Axis().Direction(); return true;
            default: return false;
        }
    }
    if (shape.ShapeType() == TopAbs_EDGE) {
        const TopoDS_Edge& edge = TopoDS::Edge(shape);
        if (BRep_Tool::Degenerated(edge)) {
            return false;
        }
        BRepAdaptor_Curve curve(edge);
        switch (curve.GetType()) {
            case GeomAbs_Line:
                axis = curve.Line().Direction();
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
    if (measure != nullptr) {
        *measure = mass;
    }
    // Below this a centre of mass is noise (a mass's square of the
    // confusion distance); a solid turned inside out has a negative mass
    // and a sound centre.
    if (std::abs(mass) > 1e-12) {
        return props.CentreOfMass();
    }
    TopTools_IndexedMapOfShape vertices;
    TopExp::MapShapes(shape, TopAbs_VERTEX, vertices);
    if (vertices.IsEmpty()) {
        return gp_Pnt();
    }
    gp_XYZ sum(0, 0, 0);
    for (int i = 1; i <= vertices.Extent(); ++i) {
        sum += BRep_Tool::Pnt(TopoDS::Vertex(vertices(i))).XYZ();
    }
    return gp_Pnt(sum / vertices.Extent());
}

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
        gp_Vec xp = x - zv * x.Dot(zv);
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
