#pragma once
// Shared helpers of the kit's tests: shapes made directly with Open CASCADE
// and wrapped as kit objects the way the geometry library wraps computed
// shapes, and measurements of results (volume, area, length, centre, bounds,
// sub-shape counts and IDs).
#include <cmath>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include <Bnd_Box.hxx>
#include <BRep_Tool.hxx>
#include <BRepAdaptor_Curve.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepGProp.hxx>
#include <BRepGProp_Domain.hxx>
#include <BRepGProp_Face.hxx>
#include <BRepGProp_Vinert.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <gp_Pln.hxx>
#include <gp_Pnt.hxx>
#include <GProp_GProps.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Shape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>

#include "geomkit/GEOMImpl_CopyDriver.h"
#include "geomkit/GEOMImpl_Gen.h"
#include "geomkit/GEOMUtils.h"
#include "geomkit/GEOM_Object.h"

namespace kittest {

inline GEOMImpl_Gen* Engine() { return GEOMImpl_Gen::GetGeometryEngine(); }

// A file name in the temporary folder that no other test process uses: two
// builds' test runs on one machine never read each other's scratch files.
inline std::string ScratchPath(const std::string& name)
{
    return std::string(testing::TempDir()) + "/kit" + std::to_string(getpid()) + "_" + name;
}

// Every operation family of the engine, for tests that call across families.
struct Families {
    GEOMImpl_Gen* engine = Engine();
    GEOMImpl_IBasicOperations* basic = engine->GetIBasicOperations();
    GEOMImpl_ICurvesOperations* curves = engine->GetICurvesOperations();
    GEOMImpl_I3DPrimOperations* prim = engine->GetI3DPrimOperations();
    GEOMImpl_IBlocksOperations* blocks = engine->GetIBlocksOperations();
    GEOMImpl_IBooleanOperations* boolean = engine->GetIBooleanOperations();
    GEOMImpl_IFieldOperations* fields = engine->GetIFieldOperations();
    GEOMImpl_IGroupOperations* groups = engine->GetIGroupOperations();
    GEOMImpl_IHealingOperations* healing = engine->GetIHealingOperations();
    GEOMImpl_IInsertOperations* insert = engine->GetIInsertOperations();
    GEOMImpl_ILocalOperations* local = engine->GetILocalOperations();
    GEOMImpl_IMeasureOperations* measure = engine->GetIMeasureOperations();
    GEOMImpl_IShapesOperations* shapes = engine->GetIShapesOperations();
    GEOMImpl_ITransformOperations* transform = engine->GetITransformOperations();
};

inline double Volume(const Handle(GEOM_Object)& o) {
    GProp_GProps p;
    BRepGProp::VolumeProperties(o->GetValue(), p);
    return p.Mass();
}

// The volume of the solids of a shape, each face's share measured from the
// one point `from` with Open CASCADE's adaptive rule (a millionth of each
// share): the pieces of a split and the shape split, measured from the same
// point, differ by what the split changed, however loosely the faces of each
// piece meet (a piece measured from a point of its own also counts its share
// of the gaps its faces leave within their tolerances: Ventilator's pieces
// cut askew read 1.06e-4 light so). Pick a point off the planes of the faces:
// a share of nothing costs the adaptive rule its deepest subdivision.
inline double VolumeFrom(const TopoDS_Shape& shape, const gp_Pnt& from) {
    double volume = 0.0;
    for (TopExp_Explorer solid(shape, TopAbs_SOLID); solid.More(); solid.Next()) {
        for (TopExp_Explorer face(solid.Current(), TopAbs_FACE); face.More(); face.Next()) {
            const TopAbs_Orientation orientation = face.Current().Orientation();
            if (orientation != TopAbs_FORWARD && orientation != TopAbs_REVERSED) continue;
            BRepGProp_Face surface(TopoDS::Face(face.Current()));
            BRepGProp_Domain domain(TopoDS::Face(face.Current()));
            volume += BRep_Tool::NaturalRestriction(TopoDS::Face(face.Current()))
                          ? BRepGProp_Vinert(surface, from, 1e-6).Mass()
                          : BRepGProp_Vinert(surface, domain, from, 1e-6).Mass();
        }
    }
    return volume;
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

// The centre of the shape's tight box.
inline gp_Pnt BoxCentre(const TopoDS_Shape& shape) {
    const Bounds b = TightBounds(shape);
    return gp_Pnt((b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2, (b.z0 + b.z1) / 2);
}

// Whether the pieces of a split hold the volume of the shape split, within
// the kit's margin (GEOMUtils::VolumeTolerance), both measured from one
// point (VolumeFrom) a little off the centre of the shape's box, where the
// tests' planes pass.
inline bool HoldsVolume(const TopoDS_Shape& shape, const TopoDS_Shape& pieces) {
    const Bounds b = TightBounds(shape);
    const gp_Pnt from(b.x0 + 0.5377 * (b.x1 - b.x0), b.y0 + 0.4613 * (b.y1 - b.y0), b.z0 + 0.5291 * (b.z1 - b.z0));
    const double volume = VolumeFrom(shape, from);
    return std::abs(VolumeFrom(pieces, from) - volume) <= GEOMUtils::VolumeTolerance * std::abs(volume);
}

// The sub-shape ID (index in TopExp::MapShapes of the main shape) of the
// n-th (1-based) sub-shape of the given type.
inline int SubShapeID(const TopoDS_Shape& main, TopAbs_ShapeEnum type, int n) {
    TopTools_IndexedMapOfShape all, typed;
    TopExp::MapShapes(main, all);
    TopExp::MapShapes(main, type, typed);
    return all.FindIndex(typed(n));
}

}  // namespace kittest
