/*
 * Turns argument shapes into geometric primitives (points, vectors, edges, faces, wires,
 * coordinate systems), builds compounds and rectangle faces, finds distances and nearest
 * sub-shapes, and checks transformed or offset results. Each *Of converter returns false and
 * writes a reason. The PRIM_READER readers first take the object's shape through ReadShape, then
 * run the matching converter, so every reason names the argument it concerns. The copy, move and
 * offset checks return an empty string when the result is accepted and a readable reason
 * otherwise, which callers pass on as their error text.
 */
#include "geomkit/GEOMImpl_PrimTools.h"
#include "geomkit/GEOMUtils.h"

#include <BRep_Builder.hxx>
#include <GC_MakeCircle.hxx>
#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

#include <BRepAdaptor_Curve.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepGProp.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <Geom_Plane.hxx>
#include <Geom_Surface.hxx>
#include <Precision.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Vertex.hxx>
#include <gp_Mat.hxx>
#include <gp_Pln.hxx>

namespace GEOMImpl_PrimTools {

namespace {
// The only sub-shape of a compound that holds exactly one shape of `type`.
TopoDS_Shape SingleOf(const TopoDS_Shape& shape, TopAbs_ShapeEnum type) {
    if (shape.ShapeType() == type) {
        return shape;
    }
    TopTools_IndexedMapOfShape map;
    TopExp::MapShapes(shape, type, map);
    // The map holds each shared sub-shape once. In TopAbs order compound comes first and wire last
    // among the containers, so an edge or a vertex never yields a sub-shape here: a closed
    // circular edge with its single vertex is not taken as a point.
    if (map.Extent() == 1 && shape.ShapeType() <= TopAbs_WIRE) {
        return map(1);
    }
    return TopoDS_Shape();
}
}  // namespace

bool PointOf(const TopoDS_Shape& shape, gp_Pnt& point, std::string& why) {
    if (shape.IsNull()) {
        why = "Null shape given as a point";
        return false;
    }
    // Only a vertex, or a compound whose distinct vertices number exactly one, gives a point; an
    // edge, wire or face is refused even when it has one vertex.
    TopoDS_Shape v = shape.ShapeType() == TopAbs_VERTEX || shape.ShapeType() == TopAbs_COMPOUND
                         ? SingleOf(shape, TopAbs_VERTEX)
                         : TopoDS_Shape();
    if (v.IsNull()) {
        why = "A point (vertex) is expected";
        return false;
    }
    point = BRep_Tool::Pnt(TopoDS::Vertex(v));
    return true;
}

bool EdgeOf(const TopoDS_Shape& shape, TopoDS_Edge& edge, std::string& why) {
    if (shape.IsNull()) {
        why = "Null shape given as an edge";
        return false;
    }
    // Any container up to a wire qualifies when it holds exactly one distinct edge, for example a
    // wire of one edge or a face bounded by one closed edge.
    TopoDS_Shape e = SingleOf(shape, TopAbs_EDGE);
    if (e.IsNull()) {
        why = "An edge is expected";
        return false;
    }
    edge = TopoDS::Edge(e);
    return true;
}

bool VectorOf(const TopoDS_Shape& shape, gp_Vec& vec, std::string& why) {
    TopoDS_Edge edge;
    if (!EdgeOf(shape, edge, why)) {
        // The reason from EdgeOf is replaced, so the caller sees one message whether the shape was
        // null or held several edges.
        why = "A vector (edge) is expected";
        return false;
    }
    TopoDS_Vertex v1, v2;
    // With cumulated orientation the vertices follow the edge's orientation, so a reversed edge
    // gives the opposite vector; the vector is the chord between the ends, even for a curved edge.
    TopExp::Vertices(edge, v1, v2, Standard_True);
    if (v1.IsNull() || v2.IsNull()) {
        why = "A vector edge must have two end vertices";
        return false;
    }
    vec = gp_Vec(BRep_Tool::Pnt(v1), BRep_Tool::Pnt(v2));
    // A closed edge, whose first and last vertices coincide, has a zero chord and is refused here.
    if (vec.Magnitude() <= kLinearTol) {
        why = "The vector has zero length";
        return false;
    }
    return true;
}

bool FaceOf(const TopoDS_Shape& shape, TopoDS_Face& face, std::string& why) {
    if (shape.IsNull()) {
        why = "Null shape given as a face";
        return false;
    }
    // The first face in exploration order is taken and any others are ignored, unlike EdgeOf,
    // which needs exactly one; planarity is not checked.
    TopExp_Explorer exp(shape, TopAbs_FACE);
    if (!exp.More()) {
        why = "A face is expected";
        return false;
    }
    face = TopoDS::Face(exp.Current());
    return true;
}

bool WireOf(const TopoDS_Shape& shape, TopoDS_Wire& wire, std::string& why) {
    if (shape.IsNull()) {
        why = "Null shape given as a wire";
        return false;
    }
    switch (shape.ShapeType()) {
        case TopAbs_WIRE:
            wire = TopoDS::Wire(shape);
            return true;
        case TopAbs_EDGE:
            wire = BRepBuilderAPI_MakeWire(TopoDS::Edge(shape)).Wire();
            return true;
        case TopAbs_FACE:
            // Only the outer boundary is kept; the wires of holes are dropped.
            wire = BRepTools::OuterWire(TopoDS::Face(shape));
            if (wire.IsNull()) {
                why = "The face has no outer wire";
                return false;
            }
            return true;
        case TopAbs_COMPOUND: {
            // A compound of edges or of one wire.
            TopTools_IndexedMapOfShape wires;
            TopExp::MapShapes(shape, TopAbs_WIRE, wires);
            // When the compound does not hold exactly one distinct wire, all its distinct edges,
            // including those inside wires, are chained in map order; if they do not connect, the
            // builder is not done and the code falls through to the error.
            if (wires.Extent() == 1) {
                wire = TopoDS::Wire(wires(1));
                return true;
            }
            BRepBuilderAPI_MakeWire mk;
            TopTools_IndexedMapOfShape edges;
            TopExp::MapShapes(shape, TopAbs_EDGE, edges);
            for (int i = 1; i <= edges.Extent(); ++i) {
                mk.Add(TopoDS::Edge(edges(i)));
            }
            if (edges.Extent() > 0 && mk.IsDone()) {
                wire = mk.Wire();
                return true;
            }
            break;
        }
        default:
            break;
    }
    why = "A wire, an edge or a face is expected";
    return false;
}

// An empty vector gives an empty compound; shapes are added as given, so duplicates stay.
TopoDS_Compound CompoundOf(const std::vector<TopoDS_Shape>& shapes) {
    BRep_Builder builder;
    TopoDS_Compound compound;
    builder.MakeCompound(compound);
    for (const TopoDS_Shape& s : shapes) {
        builder.Add(compound, s);
    }
    return compound;
}

std::string CopiesFit(const TopoDS_Shape& shape, double count) {
    TopTools_IndexedMapOfShape subShapes;
    TopExp::MapShapes(shape, subShapes);
    // MapShapes counts the shape itself and each distinct sub-shape once; the max keeps the factor
    // at one or more, for example for a null shape. count is a double, so a large repetition is
    // compared without integer overflow.
    const double total = count * std::max(subShapes.Extent(), 1);
    if (total <= kMaxCopiedSubShapes) {
        return std::string();
    }
    std::ostringstream why;
    // Fifteen digits print a large count in full rather than in rounded exponent form.
    why.precision(15);
    why << count << " copies of a shape of " << subShapes.Extent() << " sub-shapes exceed the "
        << kMaxCopiedSubShapes << " sub-shapes a result of copies may hold";
    return why.str();
}

// Only a compound with exactly one child is replaced by that child, one level deep; an empty
// compound or one with several children is returned as it is.
TopoDS_Shape Unwrap(const TopoDS_Shape& shape) {
    if (shape.IsNull() || shape.ShapeType() != TopAbs_COMPOUND) {
        return shape;
    }
    TopoDS_Iterator it(shape);
    if (!it.More()) {
        return shape;
    }
    TopoDS_Shape first = it.Value();
    it.Next();
    return it.More() ? shape : first;
}

bool AxesOf(const TopoDS_Shape& shape, gp_Ax3& axes, std::string& why) {
    if (shape.IsNull()) {
        why = "Null shape given as a coordinate system";
        return false;
    }
    if (shape.ShapeType() == TopAbs_FACE) {
        Handle(Geom_Surface) surface = BRep_Tool::Surface(TopoDS::Face(shape));
        Handle(Geom_Plane) plane = Handle(Geom_Plane)::DownCast(surface);
        if (!plane.IsNull()) {
            // The plane's own axes at the face's centre (a marker face is
            // centred on its plane's origin); a reversed face turns its normal
            // round and keeps a right-handed system.
            gp_Ax3 pos = plane->Position();
            gp_Dir normal = pos.Direction();
            if (shape.Orientation() == TopAbs_REVERSED) {
                normal.Reverse();
            }
            // A reversed face and a left-handed plane each turn the normal once, so both together
            // cancel. gp_Ax3 from a normal and an X direction builds a right-handed system, which
            // keeps the axes right-handed.
            if (!pos.Direct()) {
                normal.Reverse();
            }
            // The origin is the face's exact centre of mass, not the plane's origin; X stays the
            // plane's X direction.
            axes = gp_Ax3(GEOMUtils::CentreOfMass(shape, GEOMUtils::MassSource::Exact), normal,
                          pos.XDirection());
            return true;
        }
    }
    // Every shape that is not a planar face lands here: a linear edge gives Z along its line at
    // the centre of mass, and any other shape (vertex, curved edge, non-planar face) gives the
    // global axes at its centre of mass.
    gp_Pnt centre = GEOMUtils::CentreOfMass(shape, GEOMUtils::MassSource::Exact);
    TopoDS_Edge edge;
    std::string ignored;
    if (shape.ShapeType() == TopAbs_EDGE && EdgeOf(shape, edge, ignored)) {
        BRepAdaptor_Curve curve(edge);
        if (curve.GetType() == GeomAbs_Line) {
            gp_Dir dir = curve.Line().Direction();
            // The line's direction follows the curve's parametrisation, so a reversed edge flips
            // it to agree with the edge's own orientation.
            if (edge.Orientation() == TopAbs_REVERSED) {
                dir.Reverse();
            }
            axes = gp_Ax3(centre, dir);
            return true;
        }
    }
    axes = gp_Ax3(centre, gp::DZ(), gp::DX());
    return true;
}

// The face is centred on the axes' origin, with width along the plane's X direction and height
// along its Y direction.
TopoDS_Face RectangleFace(const gp_Ax3& axes, double width, double height) {
    Handle(Geom_Plane) plane = new Geom_Plane(axes);
    return BRepBuilderAPI_MakeFace(plane, -width / 2, width / 2, -height / 2, height / 2,
                                   Precision::Confusion())
        .Face();
}

TopoDS_Face SquareFace(const gp_Ax3& axes, double size) { return RectangleFace(axes, size, size); }

double DistanceBetween(const TopoDS_Shape& a, const TopoDS_Shape& b) {
    BRepExtrema_DistShapeShape dist(a, b);
    if (!dist.IsDone() || dist.NbSolution() == 0) {
        // The largest double stands for no measurable distance, so callers looking for a minimum
        // pass over this pair.
        return std::numeric_limits<double>::max();
    }
    return dist.Value();
}

std::vector<TopoDS_Shape> SubShapes(const TopoDS_Shape& shape, TopAbs_ShapeEnum type) {
    std::vector<TopoDS_Shape> result;
    TopTools_IndexedMapOfShape map;
    TopExp::MapShapes(shape, type, map);
    result.reserve(map.Extent());
    for (int i = 1; i <= map.Extent(); ++i) {
        result.push_back(map(i));
    }
    return result;
}

TopoDS_Shape NearestSubShape(const TopoDS_Shape& shape, TopAbs_ShapeEnum type, const gp_Pnt& point,
                             double* distance) {
    TopoDS_Vertex probe = BRepBuilderAPI_MakeVertex(point).Vertex();
    TopoDS_Shape best;
    double bestDistance = std::numeric_limits<double>::max();
    for (const TopoDS_Shape& sub : SubShapes(shape, type)) {
        double d = DistanceBetween(sub, probe);
        // A later sub-shape replaces the best one only when it is closer by more than
        // Precision::Confusion, so near ties keep the earlier sub-shape in map order. With no
        // sub-shape of the type, the result is null and the distance is the largest double.
        if (d < bestDistance - Precision::Confusion()) {
            bestDistance = d;
            best = sub;
        }
    }
    if (distance != nullptr) {
        *distance = bestDistance;
    }
    return best;
}

bool StaysFinite(const TopoDS_Shape& shape, const gp_GTrsf& trsf) {
    Bnd_Box box;
    // The box covers the shape's vertices and tolerances; a shape with no geometry gives a void
    // box, which passes below.
    BRepBndLib::Add(shape, box);
    return StaysFinite(box, trsf);
}

bool StaysFinite(const Bnd_Box& box, const gp_GTrsf& trsf) {
    if (box.IsVoid()) {
        return true;
    }
    double x[2], y[2], z[2];
    box.Get(x[0], y[0], z[0], x[1], y[1], z[1]);
    // The move is affine, so the image of the box is a parallelepiped whose extreme coordinates
    // lie at the images of its eight corners. The negated test also refuses NaN coordinates.
    for (double cx : x) {
        for (double cy : y) {
            for (double cz : z) {
                gp_XYZ corner(cx, cy, cz);
                trsf.Transforms(corner);
                const double limit = Precision::Infinite();
                if (!(std::abs(corner.X()) < limit && std::abs(corner.Y()) < limit &&
                      std::abs(corner.Z()) < limit)) {
                    return false;
                }
            }
        }
    }
    return true;
}

std::string MoveLosesShape(const TopoDS_Shape& shape, const gp_GTrsf& trsf) {
    return MovesLoseShape(shape, {trsf});
}

std::string MovesLoseShape(const TopoDS_Shape& shape, const std::vector<gp_GTrsf>& moves) {
    TopTools_IndexedMapOfShape vertices;
    TopExp::MapShapes(shape, TopAbs_VERTEX, vertices);
    for (const gp_GTrsf& trsf : moves) {
        // Each vertex is moved and moved back: where a double cannot hold the
        // moved vertex, it does not come back to where it was. The way back is
        // inverted as a general matrix: Open CASCADE 7.6 inverts a point mirror
        // (gp_Trsf::Invert, gp_PntMirror) by reversing its translation, which
        // gives the mirror in the opposite point.
        gp_Mat matrix;
        gp_XYZ translation;
        for (int row = 1; row <= 3; ++row) {
            for (int col = 1; col <= 3; ++col) {
                matrix.SetValue(row, col, trsf.Value(row, col));
            }
            translation.SetCoord(row, trsf.Value(row, 4));
        }
        const gp_GTrsf back = gp_GTrsf(matrix, translation).Inverted();
        // Example: a vertex at x = 1 translated by 1e20 lands at 1e20, where the 1 is lost to
        // rounding; moving it back gives 0, one unit away, which is beyond a usual vertex
        // tolerance, so the move is refused. The negated test also refuses a NaN distance. An
        // empty move list or a shape without vertices passes.
        for (int i = 1; i <= vertices.Extent(); ++i) {
            const TopoDS_Vertex& vertex = TopoDS::Vertex(vertices(i));
            const gp_XYZ point = BRep_Tool::Pnt(vertex).XYZ();
            gp_XYZ landed = point;
            trsf.Transforms(landed);
            gp_XYZ returned = landed;
            back.Transforms(returned);
            const double off = (returned - point).Modulus();
            const double tolerance = BRep_Tool::Tolerance(vertex);
            if (!(off <= tolerance)) {
                std::ostringstream why;
                why.precision(6);
                why << "the moved shape cannot be held at coordinates this large: vertex " << i << " at ("
                    << point.X() << ", " << point.Y() << ", " << point.Z() << ") lands at ("
                    << landed.X() << ", " << landed.Y() << ", " << landed.Z() << "), " << off
                    << " away from its place once moved back, beyond its tolerance " << tolerance;
                return why.str();
            }
        }
    }
    return std::string();
}

// A null array counts as finite; otherwise each value is checked in turn with the scalar IsFinite,
// and the first non-finite value stops the loop.
bool IsFinite(const Handle(TColStd_HArray1OfReal)& values) {
    if (values.IsNull()) {
        return true;
    }
    for (int i = values->Lower(); i <= values->Upper(); ++i) {
        if (!IsFinite(values->Value(i))) {
            return false;
        }
    }
    return true;
}

namespace {
// Prefixes a converter's reason with the argument's name, as in "normal vector: The vector has
// zero length".
std::string Named(const char* what, const std::string& why) {
    return std::string(what) + ": " + why;
}
}  // namespace

// An empty string means success; on a null object the output shape is left unchanged.
std::string ReadShape(const Handle(GEOM_Object)& object, TopoDS_Shape& shape, const char* what) {
    if (object.IsNull()) {
        return std::string("Null object given as ") + what;
    }
    shape = object->GetValue();
    if (shape.IsNull()) {
        return std::string("Null shape given as ") + what;
    }
    return std::string();
}

// ReadShape's reasons already name the argument and are returned as they are; only the converter's
// reasons get the prefix from Named.
#define PRIM_READER(Name, Type, Fn)                                                      \
    std::string Name(const Handle(GEOM_Object)& object, Type& value, const char* what) { \
        TopoDS_Shape shape;                                                              \
        std::string why = ReadShape(object, shape, what);                                \
        if (!why.empty()) {                                                              \
            return why;                                                                  \
        }                                                                                \
        return Fn(shape, value, why) ? std::string() : Named(what, why);                 \
    }

PRIM_READER(ReadPoint, gp_Pnt, PointOf)
PRIM_READER(ReadVector, gp_Vec, VectorOf)
PRIM_READER(ReadEdge, TopoDS_Edge, EdgeOf)
PRIM_READER(ReadFace, TopoDS_Face, FaceOf)
PRIM_READER(ReadWire, TopoDS_Wire, WireOf)

std::string ReadCircle(const Handle(GEOM_Object)& centre, const Handle(GEOM_Object)& normal, double radius,
                       gp_Circ& circle) {
    // Each step runs only while no fault has been found, so the first fault is the one returned,
    // and the circle is set only on success. The zero-length check in VectorOf means gp_Dir never
    // receives a null vector.
    gp_Pnt c;
    gp_Vec n;
    std::string why = ReadPoint(centre, c, "centre");
    if (why.empty()) why = ReadVector(normal, n, "normal vector");
    if (why.empty() && radius <= kLinearTol) why = "The radius must be positive";
    if (why.empty()) circle = gp_Circ(gp_Ax2(c, gp_Dir(n)), radius);
    return why;
}

std::string ReadCircleThrough(const Handle(GEOM_Object)& point1, const Handle(GEOM_Object)& point2,
                              const Handle(GEOM_Object)& point3, Handle(Geom_Circle)& circle) {
    gp_Pnt p1, p2, p3;
    std::string why = ReadPoint(point1, p1, "first point");
    if (why.empty()) why = ReadPoint(point2, p2, "second point");
    if (why.empty()) why = ReadPoint(point3, p3, "third point");
    if (!why.empty()) {
        return why;
    }
    // The maker fails when the points are collinear or coincide; the output circle is then left
    // unchanged.
    GC_MakeCircle maker(p1, p2, p3);
    if (!maker.IsDone()) {
        return "No circle passes through these points";
    }
    circle = maker.Value();
    return std::string();
}

std::string OffsetVolumeFault(const TopoDS_Shape& before, const TopoDS_Shape& after,
                              int direction) {
    TopTools_IndexedMapOfShape solidsBefore, solidsAfter;
    TopExp::MapShapes(before, TopAbs_SOLID, solidsBefore);
    // A shape without solids is never refused here, since there is no volume to compare.
    if (solidsBefore.IsEmpty()) {
        return std::string();
    }
    TopExp::MapShapes(after, TopAbs_SOLID, solidsAfter);
    // Losing a solid is always refused, and the shell and face counts show what the offset left,
    // for example "the offset of 1 solid holds no solid (2 shells, 12 faces)".
    if (solidsAfter.Extent() < solidsBefore.Extent()) {
        auto count = [&after](TopAbs_ShapeEnum type) {
            TopTools_IndexedMapOfShape shapes;
            TopExp::MapShapes(after, type, shapes);
            return shapes.Extent();
        };
        std::ostringstream why;
        why << "the offset of " << solidsBefore.Extent() << (solidsBefore.Extent() == 1 ? " solid" : " solids")
            << " holds " << (solidsAfter.IsEmpty() ? std::string("no solid") : std::to_string(solidsAfter.Extent()))
            << " (" << count(TopAbs_SHELL) << " shells, " << count(TopAbs_FACE) << " faces)";
        return why.str();
    }
    // Zero direction skips the volume test; a positive direction means outward, a negative one
    // inward.
    if (direction == 0) {
        return std::string();
    }
    auto volumeOf = [](const TopoDS_Shape& shape) {
        GProp_GProps props;
        BRepGProp::VolumeProperties(shape, props);
        return props.Mass();
    };
    const double original = volumeOf(before);
    // A non-positive or NaN original volume skips the test, as a solid with an inverted
    // orientation can give a negative volume.
    if (!(original > 0)) {
        return std::string();
    }
    const double result = volumeOf(after);
    // The margin grows with the original volume: an outward offset is refused only when the new
    // volume falls more than VolumeTolerance times the original below it, and an inward one only
    // when it rises by more than that.
    const double margin = GEOMUtils::VolumeTolerance * original;
    std::ostringstream why;
    why.precision(6);
    if (!(result > 0)) {
        why << "its volume " << result << " is not positive";
    } else if (direction < 0 && result > original + margin) {
        why << "an inward offset grew the volume from " << original << " to " << result;
    } else if (direction > 0 && result < original - margin) {
        why << "an outward offset shrank the volume from " << original << " to " << result;
    } else {
        return std::string();
    }
    return why.str();
}

}  // namespace GEOMImpl_PrimTools
