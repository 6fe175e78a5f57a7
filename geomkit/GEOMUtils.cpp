#include "geomkit/GEOMUtils.h"

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepBndLib.hxx>
#include <BRepGProp.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <Precision.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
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

// The centre of mass by the highest dimension present; the middle of the
// bounding box when the mass is (nearly) zero.
// Positions are display anchors: a shape that is already meshed takes its
// centre from its triangulation (much cheaper than integrating the exact
// surfaces, and exact for straight-edged planar faces); an unmeshed shape
// falls back to the exact geometry.
gp_Pnt CentreOf(const TopoDS_Shape& shape) {
    GProp_GProps props;
    const Standard_Boolean useMesh = Standard_True;
    if (HasSubShape(shape, TopAbs_SOLID)) {
        BRepGProp::VolumeProperties(shape, props, Standard_False, Standard_False, useMesh);
    } else if (HasSubShape(shape, TopAbs_FACE)) {
        BRepGProp::SurfaceProperties(shape, props, Standard_False, useMesh);
    } else if (HasSubShape(shape, TopAbs_EDGE)) {
        BRepGProp::LinearProperties(shape, props, Standard_False, useMesh);
    } else {
        TopExp_Explorer vertex(shape, TopAbs_VERTEX);
        if (vertex.More()) {
            return BRep_Tool::Pnt(TopoDS::Vertex(vertex.Current()));
        }
        return gp_Pnt();
    }
    if (std::abs(props.Mass()) > Precision::Confusion() * Precision::Confusion()) {
        return props.CentreOfMass();
    }
    Bnd_Box box;
    BRepBndLib::Add(shape, box);
    if (box.IsVoid()) {
        return gp_Pnt();
    }
    double x0, y0, z0, x1, y1, z1;
    box.Get(x0, y0, z0, x1, y1, z1);
    return gp_Pnt((x0 + x1) / 2, (y0 + y1) / 2, (z0 + z1) / 2);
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

gp_Ax3 GEOMUtils::GetPosition(const TopoDS_Shape& shape) {
    if (shape.IsNull()) {
        return gp_Ax3();
    }
    try {
        const gp_Pnt origin = CentreOf(shape);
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
