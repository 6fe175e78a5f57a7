#pragma once
// Small builders for the tests of the measure, transform, boolean, group,
// insert and field families: shapes made directly with Open CASCADE and
// wrapped as kit objects the way the geometry library wraps computed shapes.
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <gp_Pln.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>

#include "geomkit/GEOMImpl_CopyDriver.h"
#include "geomkit/GEOMImpl_Gen.h"

namespace kitb {

inline GEOMImpl_Gen* Engine() { return GEOMImpl_Gen::GetGeometryEngine(); }

inline Handle(GEOM_Object) Wrap(const TopoDS_Shape& shape) {
    Handle(GEOM_Object) object = Engine()->AddObject(1);
    object->AddFunction(GEOMImpl_CopyDriver::GetID(), 2, false)->SetValue(shape);
    return object;
}

inline Handle(GEOM_Object) Box(double x0, double y0, double z0, double dx, double dy, double dz) {
    return Wrap(BRepPrimAPI_MakeBox(gp_Pnt(x0, y0, z0), dx, dy, dz).Shape());
}

inline Handle(GEOM_Object) Point(double x, double y, double z) {
    return Wrap(BRepBuilderAPI_MakeVertex(gp_Pnt(x, y, z)).Shape());
}

// An edge from (x0, y0, z0) to (x1, y1, z1): a vector or an axis.
inline Handle(GEOM_Object) Edge(double x0, double y0, double z0, double x1, double y1, double z1) {
    return Wrap(BRepBuilderAPI_MakeEdge(gp_Pnt(x0, y0, z0), gp_Pnt(x1, y1, z1)).Shape());
}

// The square [-s, s]² of the plane through the point with the normal.
inline Handle(GEOM_Object) PlaneFace(const gp_Pnt& origin, const gp_Dir& normal, double s = 10.0) {
    return Wrap(BRepBuilderAPI_MakeFace(gp_Pln(origin, normal), -s, s, -s, s).Shape());
}

inline double Volume(const Handle(GEOM_Object)& object) {
    GProp_GProps props;
    BRepGProp::VolumeProperties(object->GetValue(), props);
    return props.Mass();
}

struct Bounds {
    double x0, y0, z0, x1, y1, z1;
};

inline Bounds TightBounds(const TopoDS_Shape& shape) {
    Bnd_Box box;
    BRepBndLib::AddOptimal(shape, box, false, false);
    Bounds b{};
    box.Get(b.x0, b.y0, b.z0, b.x1, b.y1, b.z1);
    return b;
}

// The sub-shape ID (index in TopExp::MapShapes of the main shape) of the
// n-th (1-based) sub-shape of the given type.
inline int SubShapeID(const TopoDS_Shape& main, TopAbs_ShapeEnum type, int n) {
    TopTools_IndexedMapOfShape all, typed;
    TopExp::MapShapes(main, all);
    TopExp::MapShapes(main, type, typed);
    return all.FindIndex(typed(n));
}

}  // namespace kitb
