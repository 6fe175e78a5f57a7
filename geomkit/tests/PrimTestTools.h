#pragma once
// Small helpers for the tests of the basic, curve, primitive and block
// families: measuring results and wrapping hand-made shapes as objects.
#include <string>

#include <BRepAdaptor_Curve.hxx>
#include <BRepGProp.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <TopExp_Explorer.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <BRepBndLib.hxx>
#include <GProp_GProps.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Pnt.hxx>

#include "geomkit/GEOMImpl_CopyDriver.h"
#include "geomkit/GEOMImpl_Gen.h"
#include "geomkit/GEOM_Object.h"

namespace primtest {

inline GEOMImpl_Gen* Engine() { return GEOMImpl_Gen::GetGeometryEngine(); }

inline double Volume(const Handle(GEOM_Object)& o) {
    GProp_GProps p;
    BRepGProp::VolumeProperties(o->GetValue(), p);
    return p.Mass();
}

inline double Area(const Handle(GEOM_Object)& o) {
    GProp_GProps p;
    BRepGProp::SurfaceProperties(o->GetValue(), p);
    return p.Mass();
}

// Sum of the edge lengths, integrated to 1e-10 (the default integration of
// the linear properties is too coarse for ellipses).
inline double Length(const Handle(GEOM_Object)& o) {
    double total = 0;
    for (TopExp_Explorer exp(o->GetValue(), TopAbs_EDGE); exp.More(); exp.Next()) {
        BRepAdaptor_Curve curve(TopoDS::Edge(exp.Current()));
        total += GCPnts_AbscissaPoint::Length(curve, 1e-10);
    }
    return total;
}

inline gp_Pnt Centre(const Handle(GEOM_Object)& o) {
    GProp_GProps p;
    TopoDS_Shape s = o->GetValue();
    if (s.ShapeType() == TopAbs_VERTEX) {
        return BRep_Tool::Pnt(TopoDS::Vertex(s));
    }
    TopTools_IndexedMapOfShape solids, faces;
    TopExp::MapShapes(s, TopAbs_SOLID, solids);
    TopExp::MapShapes(s, TopAbs_FACE, faces);
    if (solids.Extent() > 0) {
        BRepGProp::VolumeProperties(s, p);
    } else if (faces.Extent() > 0) {
        BRepGProp::SurfaceProperties(s, p);
    } else {
        BRepGProp::LinearProperties(s, p);
    }
    return p.CentreOfMass();
}

inline gp_Pnt PointOf(const Handle(GEOM_Object)& o) {
    return BRep_Tool::Pnt(TopoDS::Vertex(o->GetValue()));
}

inline int Count(const Handle(GEOM_Object)& o, TopAbs_ShapeEnum type) {
    TopTools_IndexedMapOfShape map;
    TopExp::MapShapes(o->GetValue(), type, map);
    return map.Extent();
}

// A hand-made shape as a kit object (the system's wrapping rule).
inline Handle(GEOM_Object) Wrap(const TopoDS_Shape& shape) {
    Handle(GEOM_Object) object = Engine()->AddObject(1);
    object->AddFunction(GEOMImpl_CopyDriver::GetID(), 2, false)->SetValue(shape);
    return object;
}

inline std::string Code(char* code) { return code ? std::string(code) : std::string(); }

}  // namespace primtest
