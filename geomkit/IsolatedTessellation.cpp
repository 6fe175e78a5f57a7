/*
 * Meshes shapes in a child process capped in memory and brings the mesher's result back to the
 * caller. Mesh maps every face and edge before the child starts, so the child's copy and the
 * caller's use the same 1-based indices. The child runs BRepMesh_IncrementalMesh and writes only
 * the triangulations and 3D polygons that changed, as records sent in parts of about 4 MiB. The
 * caller's Received parses each part as it arrives and puts the result onto the shapes only once
 * the child has succeeded. MeshThere and MeasureThere instead run a given function in the child
 * and return its bytes, and RunCapped turns every child's outcome into a message.
 */
#include "geomkit/IsolatedTessellation.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <stdexcept>
#include <unordered_set>

#include <sys/resource.h>

#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <IMeshData_Status.hxx>
#include <IMeshTools_Parameters.hxx>
#include <Poly_Polygon3D.hxx>
#include <Poly_PolygonOnTriangulation.hxx>
#include <Poly_Triangulation.hxx>
#include <Poly_TriangulationParameters.hxx>
#include <Standard_OutOfMemory.hxx>
#include <TColStd_HArray1OfReal.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <gp_Trsf.hxx>

#include "core/Common/EnvironmentSetting.h"
#include "core/Process/ChildPayload.h"
#include "core/Process/IsolatedCall.h"

namespace Vorn {

namespace {

// Set by SetMemoryBoundMiB and read by MemoryBoundMiB, for every later call in this process.
std::size_t theMemoryBoundMiB = 0;  // 0: the environment's or the default

// The child has no wall-clock limit: its memory bounds it, and Ctrl-C ends
// it. IsolatedCall still wants every child to end, so it gets a CPU time
// and a stall limit far beyond any meshing the memory bound admits (the
// mesher fills 2 GiB within minutes).
constexpr double kCpuSeconds = 24.0 * 3600;
// 24 h of CPU time, 86400 s, and an hour without CPU progress.
constexpr double kStallSeconds = 3600.0;
// Parts of the answer are handed over at about this size, so that neither
// side holds the whole answer as bytes besides its triangulations.
constexpr std::size_t kPartBytes = std::size_t(4) << 20;
// The child's message for an allocation the cap refused.
const char* const kOutOfMemory = "out of memory";

// Used only in messages: "%g" keeps six significant digits, so 0.1 reads "0.1", 1e-7 reads
// "1e-07", and a NaN prints as nan.
std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Layout, read back field by field in this order by GetTriangulation: node and triangle counts,
// three flags, deflection, purpose, optional parameters, then nodes, UV nodes and normals per
// node, then triangles.
void PutTriangulation(ChildPayloadWriter& w, const Poly_Triangulation& t) {
    const std::int32_t nodes = t.NbNodes();
    const std::int32_t triangles = t.NbTriangles();
    w.Put(nodes);
    w.Put(triangles);
    // Nodes are always written as doubles; this flag lets the reader switch the copy back to
    // single precision.
    w.Put<std::uint8_t>(t.IsDoublePrecision());
    w.Put<std::uint8_t>(t.HasUVNodes());
    w.Put<std::uint8_t>(t.HasNormals());
    w.Put<double>(t.Deflection());
    w.Put<std::uint32_t>(t.MeshPurpose());
    const Handle(Poly_TriangulationParameters)& params = t.Parameters();
    w.Put<std::uint8_t>(!params.IsNull());
    if (!params.IsNull()) {
        w.Put(params->Deflection());
        w.Put(params->Angle());
        w.Put(params->MinSize());
    }
    for (std::int32_t i = 1; i <= nodes; ++i) {
        const gp_Pnt p = t.Node(i);
        w.Put(p.X());
        w.Put(p.Y());
        w.Put(p.Z());
    }
    if (t.HasUVNodes()) {
        for (std::int32_t i = 1; i <= nodes; ++i) {
            const gp_Pnt2d p = t.UVNode(i);
            w.Put(p.X());
            w.Put(p.Y());
        }
    }
    if (t.HasNormals()) {
        for (std::int32_t i = 1; i <= nodes; ++i) {
            gp_Vec3f n;
            t.Normal(i, n);
            // Normals go as floats, 12 bytes per node, matching the Get<float> reads on the other
            // side.
            w.Put(n.x());
            w.Put(n.y());
            w.Put(n.z());
        }
    }
    for (std::int32_t i = 1; i <= triangles; ++i) {
        const Poly_Triangle& tri = t.Triangle(i);
        w.Put<std::int32_t>(tri.Value(1));
        w.Put<std::int32_t>(tri.Value(2));
        w.Put<std::int32_t>(tri.Value(3));
    }
}

// Mirrors PutTriangulation; a negative node or triangle count stops the read through WrongCount
// before anything is allocated.
Handle(Poly_Triangulation) GetTriangulation(ChildPayloadReader& r) {
    const std::int32_t nodes = r.Get<std::int32_t>();
    const std::int32_t triangles = r.Get<std::int32_t>();
    const bool isDouble = r.Get<std::uint8_t>() != 0;
    const bool hasUV = r.Get<std::uint8_t>() != 0;
    const bool hasNormals = r.Get<std::uint8_t>() != 0;
    if (nodes < 0 || triangles < 0) r.WrongCount();
    Handle(Poly_Triangulation) t = new Poly_Triangulation(nodes, triangles, hasUV, hasNormals);
    // Switched before any node is set, so the nodes go straight into an array of the child's
    // precision.
    if (!isDouble) t->SetDoublePrecision(false);
    t->Deflection(r.Get<double>());
    t->SetMeshPurpose(r.Get<std::uint32_t>());
    if (r.Get<std::uint8_t>() != 0) {
        const double deflection = r.Get<double>();
        const double angle = r.Get<double>();
        const double minSize = r.Get<double>();
        t->Parameters(new Poly_TriangulationParameters(deflection, angle, minSize));
    }
    for (std::int32_t i = 1; i <= nodes; ++i) {
        const double x = r.Get<double>();
        const double y = r.Get<double>();
        const double z = r.Get<double>();
        t->SetNode(i, gp_Pnt(x, y, z));
    }
    if (hasUV) {
        for (std::int32_t i = 1; i <= nodes; ++i) {
            const double u = r.Get<double>();
            const double v = r.Get<double>();
            t->SetUVNode(i, gp_Pnt2d(u, v));
        }
    }
    if (hasNormals) {
        for (std::int32_t i = 1; i <= nodes; ++i) {
            const float x = r.Get<float>();
            const float y = r.Get<float>();
            const float z = r.Get<float>();
            t->SetNormal(i, gp_Vec3f(x, y, z));
        }
    }
    for (std::int32_t i = 1; i <= triangles; ++i) {
        const std::int32_t a = r.Get<std::int32_t>();
        const std::int32_t b = r.Get<std::int32_t>();
        const std::int32_t c = r.Get<std::int32_t>();
        t->SetTriangle(i, Poly_Triangle(a, b, c));
    }
    return t;
}

// A null array is written as the length -1 with no values; otherwise the length, then the values
// from Lower to Upper.
void PutParameters(ChildPayloadWriter& w, const Handle(TColStd_HArray1OfReal)& params) {
    w.Put<std::int32_t>(params.IsNull() ? -1 : params->Length());
    if (params.IsNull()) return;
    for (int i = params->Lower(); i <= params->Upper(); ++i) w.Put(params->Value(i));
}

Handle(TColStd_HArray1OfReal) GetParameters(ChildPayloadReader& r) {
    const std::int32_t n = r.Get<std::int32_t>();
    if (n < 0) return Handle(TColStd_HArray1OfReal)();
    // The rebuilt array always runs from 1; a length of 0, or above 2^30 (1073741824) values, is
    // refused as a wrong count.
    if (n == 0 || static_cast<std::size_t>(n) > (std::size_t(1) << 30)) {
        r.WrongCount();
    }
    Handle(TColStd_HArray1OfReal) params = new TColStd_HArray1OfReal(1, n);
    for (int i = 1; i <= n; ++i) params->SetValue(i, r.Get<double>());
    return params;
}

// Node count, deflection, one index per node into the face's triangulation, then the parameters as
// PutParameters writes them.
void PutPolygonOnTriangulation(ChildPayloadWriter& w, const Poly_PolygonOnTriangulation& p) {
    w.Put<std::int32_t>(p.NbNodes());
    w.Put(p.Deflection());
    for (int i = 1; i <= p.NbNodes(); ++i) w.Put<std::int32_t>(p.Node(i));
    PutParameters(w, p.Parameters());
}

Handle(Poly_PolygonOnTriangulation) GetPolygonOnTriangulation(ChildPayloadReader& r) {
    const std::int32_t n = r.Count(sizeof(std::int32_t));
    const double deflection = r.Get<double>();
    // Built without a parameter array; one is set only when the answer carries one.
    Handle(Poly_PolygonOnTriangulation) p = new Poly_PolygonOnTriangulation(n, Standard_False);
    p->Deflection(deflection);
    for (int i = 1; i <= n; ++i) p->SetNode(i, r.Get<std::int32_t>());
    const Handle(TColStd_HArray1OfReal) params = GetParameters(r);
    if (!params.IsNull()) p->SetParameters(params);
    return p;
}

// Parameters follow the points, one per node, only when the polygon has them; a flag byte says
// which.
void PutPolygon3D(ChildPayloadWriter& w, const Poly_Polygon3D& p) {
    w.Put<std::int32_t>(p.NbNodes());
    w.Put(p.Deflection());
    for (int i = 1; i <= p.NbNodes(); ++i) {
        const gp_Pnt& n = p.Nodes()(i);
        w.Put(n.X());
        w.Put(n.Y());
        w.Put(n.Z());
    }
    w.Put<std::uint8_t>(p.HasParameters());
    if (p.HasParameters()) {
        for (int i = 1; i <= p.NbNodes(); ++i) w.Put(p.Parameters()(i));
    }
}

Handle(Poly_Polygon3D) GetPolygon3D(ChildPayloadReader& r) {
    const std::int32_t n = r.Count(3 * sizeof(double));
    const double deflection = r.Get<double>();
    // The node and parameter arrays run from 1 to n, or to 1 when n is 0.
    TColgp_Array1OfPnt nodes(1, std::max(n, 1));
    for (int i = 1; i <= n; ++i) {
        const double x = r.Get<double>();
        const double y = r.Get<double>();
        const double z = r.Get<double>();
        nodes.SetValue(i, gp_Pnt(x, y, z));
    }
    Handle(Poly_Polygon3D) p;
    if (r.Get<std::uint8_t>() != 0) {
        TColStd_Array1OfReal params(1, std::max(n, 1));
        for (int i = 1; i <= n; ++i) params.SetValue(i, r.Get<double>());
        p = new Poly_Polygon3D(nodes, params);
    } else {
        p = new Poly_Polygon3D(nodes);
    }
    p->Deflection(deflection);
    return p;
}

// Records of the answer.
constexpr char kFace = 'T';       // a face's new triangulation and its edges' polygons on it
// Each record is this byte and the index in the face or edge map of Parts; a kNoFace record ends
// there.
constexpr char kNoFace = 'N';     // a face left without a triangulation
constexpr char kEdge = 'E';       // an edge's new 3D polygon (or none)

// What the shapes are made of, the same in the child (a fork) and the caller.
struct Parts {
    // The child gets these maps as they stood in the caller, so an index sent in a record names
    // the same face or edge on both sides.
    TopTools_IndexedMapOfShape faces;
    TopTools_IndexedMapOfShape edges;
    // What each had before the meshing: a face's triangulation, an edge's
    // 3D polygon. Held, so that a new one the mesher makes cannot take the
    // address of one it dropped and pass for it.
    std::vector<Handle(Poly_Triangulation)> triangulations;
    // Both vectors have Extent() + 1 slots; slot 0 stays empty so that slot i belongs to map index
    // i.
    std::vector<Handle(Poly_Polygon3D)> polygons;
};

// Null shapes are skipped, and a face or edge reached from several shapes or several times is
// mapped once.
void MapParts(const std::vector<TopoDS_Shape>& shapes, Parts& parts) {
    for (const TopoDS_Shape& shape : shapes) {
        if (shape.IsNull()) continue;
        TopExp::MapShapes(shape, TopAbs_FACE, parts.faces);
        TopExp::MapShapes(shape, TopAbs_EDGE, parts.edges);
    }
    parts.triangulations.assign(parts.faces.Extent() + 1, Handle(Poly_Triangulation)());
    for (int i = 1; i <= parts.faces.Extent(); ++i) {
        TopLoc_Location location;
        parts.triangulations[i] = BRep_Tool::Triangulation(TopoDS::Face(parts.faces(i)), location);
    }
    parts.polygons.assign(parts.edges.Extent() + 1, Handle(Poly_Polygon3D)());
    for (int i = 1; i <= parts.edges.Extent(); ++i) {
        TopLoc_Location location;
        parts.polygons[i] = BRep_Tool::Polygon3D(TopoDS::Edge(parts.edges(i)), location);
    }
}

// Whether an allocation was refused while the mesher ran. The mesher
// catches the failure itself and goes on, leaving the face without its
// triangulation (and often without marking it failed), so what tells is
// the allocator: it sets ENOMEM when the cap refuses memory. Where the
// mesher did mark a face failed, an address space that came within an
// eighth of the cap tells too (in case a later call reset errno).
// Platform mapping: errno of malloc, VmPeak of /proc/self/status and
// RLIMIT_AS (Linux).
bool AllocationRefused(int statusFlags) {
    // Meaningful only because MeshHere sets errno to 0 before each mesher runs.
    if (errno == ENOMEM) return true;
    if ((statusFlags & IMeshData_Failure) == 0) return false;
    rlimit limit{};
    // Without a cap, or when the peak cannot be read, a failed face is not taken for a refused
    // allocation.
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return false;
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return false;
    char line[256];
    unsigned long long peakKiB = 0;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        // VmPeak is the largest address space the process reached, in KiB.
        if (std::sscanf(line, "VmPeak: %llu kB", &peakKiB) == 1) break;
    }
    std::fclose(status);
    const unsigned long long cap = static_cast<unsigned long long>(limit.rlim_cur);
    // The peak counts when it reached seven eighths of the cap: with a cap of 8 GiB, a peak of 7
    // GiB or more does.
    return peakKiB * 1024ULL >= cap - cap / 8;
}

// In the child: the mesher on each shape in turn. False with kOutOfMemory
// when the cap refused it memory.
bool MeshHere(const std::vector<TopoDS_Shape>& shapes, double deflection, double angle, std::string& message) {
    // Deflection is absolute, in model units. The mesher runs on this thread only; errno is per
    // thread, so an allocation refused on another thread would not show in AllocationRefused.
    IMeshTools_Parameters parameters;
    parameters.Deflection = deflection;
    parameters.Angle = angle;
    parameters.Relative = Standard_False;
    parameters.InParallel = Standard_False;
    for (const TopoDS_Shape& shape : shapes) {
        if (shape.IsNull()) continue;
        // Cleared per shape, so an ENOMEM left from before does not count against this one.
        errno = 0;
        // The constructor does the meshing; its status flags are read just after.
        BRepMesh_IncrementalMesh mesher(shape, parameters);
        if (AllocationRefused(mesher.GetStatusFlags())) {
            message = kOutOfMemory;
            return false;
        }
    }
    return true;
}

// In the child: meshes, then sends what changed.
bool MeshAndSend(const std::vector<TopoDS_Shape>& shapes, const Parts& parts, double deflection, double angle,
                 const IsolatedCall::Send& send, std::string& message) {
    // Meshing runs before any record is written; when the cap refused memory no record is sent at
    // all.
    if (!MeshHere(shapes, deflection, angle, message)) return false;
    ChildPayloadWriter w;
    // Sends the buffer once it holds kPartBytes or more, or at the end whatever its size; a false
    // from send, which ends the child's work, is passed up.
    auto flush = [&](bool always) {
        if (w.Size() == 0 || (!always && w.Size() < kPartBytes)) return true;
        return send(w.Take());
    };
    // Keyed by the face's TShape, so a face placed at several locations is sent for its first
    // index only.
    std::unordered_set<const void*> sent;
    for (int i = 1; i <= parts.faces.Extent(); ++i) {
        const TopoDS_Face& face = TopoDS::Face(parts.faces(i));
        TopLoc_Location location;
        const Handle(Poly_Triangulation)& t = BRep_Tool::Triangulation(face, location);
        // Unchanged handle, nothing to send: Parts keeps the old triangulation alive, so a new one
        // cannot reuse its address and compare equal.
        if (t == parts.triangulations[i]) continue;
        // A face placed twice shares its triangulation: handed over once.
        if (!sent.insert(face.TShape().get()).second) continue;
        // The mesher left the face without a triangulation; the caller clears it too.
        if (t.IsNull()) {
            w.Put(kNoFace);
            w.Put<std::int32_t>(i);
            continue;
        }
        w.Put(kFace);
        w.Put<std::int32_t>(i);
        PutTriangulation(w, *t);
        TopTools_IndexedMapOfShape edges;
        TopExp::MapShapes(face, TopAbs_EDGE, edges);
        w.Put<std::int32_t>(edges.Extent());
        for (int e = 1; e <= edges.Extent(); ++e) {
            const TopoDS_Edge& edge = TopoDS::Edge(edges(e));
            // A closed edge (a seam) has two polygons on the same triangulation, one per
            // orientation.
            const bool closed = BRep_Tool::IsClosed(edge, t, location);
            const Handle(Poly_PolygonOnTriangulation)& first =
                BRep_Tool::PolygonOnTriangulation(TopoDS::Edge(edge.Oriented(TopAbs_FORWARD)), t, location);
            const Handle(Poly_PolygonOnTriangulation)& second =
                BRep_Tool::PolygonOnTriangulation(TopoDS::Edge(edge.Oriented(TopAbs_REVERSED)), t, location);
            // 0: no polygon on this triangulation; 1: one polygon; 2: the seam's two, forward
            // first.
            const std::uint8_t kind = first.IsNull() ? 0 : (closed && !second.IsNull() ? 2 : 1);
            w.Put(kind);
            if (kind >= 1) PutPolygonOnTriangulation(w, *first);
            if (kind == 2) PutPolygonOnTriangulation(w, *second);
        }
        // Flushed after each face, so a part exceeds kPartBytes by at most the records of one
        // face.
        if (!flush(false)) return false;
    }
    // The edges' 3D polygons, compared with the handles saved before meshing as for faces.
    for (int i = 1; i <= parts.edges.Extent(); ++i) {
        const TopoDS_Edge& edge = TopoDS::Edge(parts.edges(i));
        TopLoc_Location location;
        const Handle(Poly_Polygon3D)& p = BRep_Tool::Polygon3D(edge, location);
        if (p == parts.polygons[i]) continue;
        w.Put(kEdge);
        w.Put<std::int32_t>(i);
        w.Put<std::uint8_t>(!p.IsNull());
        if (!p.IsNull()) {
            PutPolygon3D(w, *p);
            // Where the polygon lies relative to the edge: the mesher puts it
            // in the edge's own frame.
            const bool own = location.IsEqual(edge.Location());
            w.Put<std::uint8_t>(own);
            if (!own) {
                // Relative placement = inverse of the edge's location times the polygon's
                // location; the caller multiplies the edge's location by it to get the polygon's
                // back. The 12 values are the 3 by 4 matrix, row by row.
                const gp_Trsf relative = edge.Location().Inverted().Multiplied(location).Transformation();
                for (int row = 1; row <= 3; ++row) {
                    for (int column = 1; column <= 4; ++column) w.Put(relative.Value(row, column));
                }
            }
        }
        if (!flush(false)) return false;
    }
    return flush(true);
}

// In the caller: what the answer's parts bring, put onto the shapes once the
// child has succeeded.
struct Received {
    // One record of kFace or kNoFace; for kNoFace the triangulation stays null and edges empty.
    struct FaceMesh {
        int face = 0;
        Handle(Poly_Triangulation) triangulation;  // null: the face has none now
        // Per edge of the face (its own map's order): none, one polygon, or
        // the two of a seam.
        std::vector<std::pair<Handle(Poly_PolygonOnTriangulation), Handle(Poly_PolygonOnTriangulation)>> edges;
    };
    std::vector<FaceMesh> faces;
    struct EdgePolygon {
        int edge = 0;
        Handle(Poly_Polygon3D) polygon;  // null: the edge has none now
        // Left the identity when the polygon lies in the edge's own frame.
        TopLoc_Location relative;        // from the edge's frame to the polygon's
    };
    std::vector<EdgePolygon> polygons;

    // Runs in the caller for each part as it arrives. Each face or edge index is checked against
    // the caller's maps, and an unknown record kind throws.
    void Take(const std::string& part, const Parts& parts) {
        ChildPayloadReader r(part, "the mesher's answer");
        while (!r.AtEnd()) {
            const char kind = r.Get<char>();
            if (kind == kFace || kind == kNoFace) {
                FaceMesh mesh;
                mesh.face = r.Get<std::int32_t>();
                if (mesh.face < 1 || mesh.face > parts.faces.Extent()) {
                    throw std::runtime_error("the mesher's answer names no face of the shape");
                }
                if (kind == kFace) {
                    mesh.triangulation = GetTriangulation(r);
                    // Edge entries are kept in the order the child wrote them, which is the order
                    // of the face's own edge map.
                    const std::int32_t edges = r.Get<std::int32_t>();
                    for (std::int32_t e = 0; e < edges; ++e) {
                        const std::uint8_t polygons = r.Get<std::uint8_t>();
                        Handle(Poly_PolygonOnTriangulation) first;
                        Handle(Poly_PolygonOnTriangulation) second;
                        if (polygons >= 1) first = GetPolygonOnTriangulation(r);
                        if (polygons == 2) second = GetPolygonOnTriangulation(r);
                        mesh.edges.emplace_back(first, second);
                    }
                }
                faces.push_back(std::move(mesh));
            } else if (kind == kEdge) {
                const std::int32_t edge = r.Get<std::int32_t>();
                if (edge < 1 || edge > parts.edges.Extent()) {
                    throw std::runtime_error("the mesher's answer names no edge of the shape");
                }
                EdgePolygon polygon;
                polygon.edge = edge;
                if (r.Get<std::uint8_t>() != 0) {
                    polygon.polygon = GetPolygon3D(r);
                    if (r.Get<std::uint8_t>() == 0) {
                        double m[12];
                        for (double& value : m) value = r.Get<double>();
                        gp_Trsf relative;
                        relative.SetValues(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11]);
                        polygon.relative = TopLoc_Location(relative);
                    }
                }
                polygons.push_back(polygon);
            } else {
                throw std::runtime_error("the mesher's answer holds an unknown record");
            }
        }
    }

    // What BRepMesh_IncrementalMesh does with its result in the calling process.
    void PutOnto(const Parts& parts) const {
        // Applied in the caller's shapes, which the child's meshing did not change.
        BRep_Builder builder;
        for (const FaceMesh& mesh : faces) {
            const TopoDS_Face& face = TopoDS::Face(parts.faces(mesh.face));
            const TopLoc_Location& location = face.Location();
            TopTools_IndexedMapOfShape edges;
            TopExp::MapShapes(face, TopAbs_EDGE, edges);
            // The mesher drops the polygons on a triangulation it replaces.
            TopLoc_Location ignored;
            // Polygons on the old triangulation are removed from each edge of the face before
            // UpdateFace replaces it.
            const Handle(Poly_Triangulation) old = BRep_Tool::Triangulation(face, ignored);
            if (!old.IsNull()) {
                for (int e = 1; e <= edges.Extent(); ++e) {
                    builder.UpdateEdge(TopoDS::Edge(edges(e)), Handle(Poly_PolygonOnTriangulation)(), old, location);
                }
            }
            // A null triangulation clears the face, as the child's kNoFace record says.
            builder.UpdateFace(face, mesh.triangulation);
            if (mesh.triangulation.IsNull()) continue;
            // Only edges present both in the caller's map and in the answer are updated.
            const int count = std::min(edges.Extent(), static_cast<int>(mesh.edges.size()));
            for (int e = 1; e <= count; ++e) {
                const auto& polygons = mesh.edges[static_cast<std::size_t>(e - 1)];
                const TopoDS_Edge& edge = TopoDS::Edge(edges(e));
                // A seam takes both polygons in one call; an edge with none keeps none.
                if (!polygons.second.IsNull()) {
                    builder.UpdateEdge(edge, polygons.first, polygons.second, mesh.triangulation, location);
                } else if (!polygons.first.IsNull()) {
                    builder.UpdateEdge(edge, polygons.first, mesh.triangulation, location);
                }
            }
        }
        for (const EdgePolygon& polygon : polygons) {
            const TopoDS_Edge& edge = TopoDS::Edge(parts.edges(polygon.edge));
            // The polygon's location is rebuilt from the edge's location and the relative
            // placement the child sent; a null polygon clears the edge's.
            builder.UpdateEdge(edge, polygon.polygon, edge.Location() * polygon.relative);
        }
    }
};

}  // namespace

// The value set by SetMemoryBoundMiB comes first, then the environment variable when it holds a
// whole number from 1 to kMostMemoryBoundMiB, else the default. RunCapped catches the SettingError
// this can throw.
std::size_t IsolatedTessellation::MemoryBoundMiB() {
    if (theMemoryBoundMiB > 0) return theMemoryBoundMiB;
    const std::optional<std::uint64_t> mib =
        EnvironmentSetting::WholeNumber(kMemoryBoundVariable, 1, kMostMemoryBoundMiB, "MiB");
    return mib ? static_cast<std::size_t>(*mib) : kDefaultMemoryBoundMiB;
}

// 0 gives the choice back to the environment or the default.
void IsolatedTessellation::SetMemoryBoundMiB(std::size_t mib) {
    theMemoryBoundMiB = mib;
}

// All distinct edges of `shape` gathered in one compound, or a null shape when it has none.
TopoDS_Shape IsolatedTessellation::EdgesAlone(const TopoDS_Shape& shape) {
    TopTools_IndexedMapOfShape edges;
    TopExp::MapShapes(shape, TopAbs_EDGE, edges);
    if (edges.IsEmpty()) return TopoDS_Shape();
    TopoDS_Compound compound;
    BRep_Builder builder;
    builder.MakeCompound(compound);
    for (int i = 1; i <= edges.Extent(); ++i) builder.Add(compound, edges(i));
    return compound;
}

namespace {

// The one frame of every call: runs `work` in the capped child (which meshes
// or measures, and answers), and names what went wrong, `request` first.
IsolatedTessellation::Outcome RunCapped(const std::string& request, const IsolatedCall::PartWork& work,
                                        const IsolatedCall::PartReceived& onPart, std::string* answer) {
    using Outcome = IsolatedTessellation::Outcome;
    // Stays in its default status unless the child succeeded or memory ran out; every failure
    // fills message.
    Outcome outcome;
    std::size_t bound = 0;
    try {
        bound = IsolatedTessellation::MemoryBoundMiB();
    } catch (const SettingError& e) {
        outcome.message = request + " could not run: " + e.what();
        return outcome;
    }
    IsolatedLimits limits;
    limits.cpuSeconds = kCpuSeconds;
    limits.stallSeconds = kStallSeconds;
    // The cap is the caller's address space plus the bound in bytes (MiB shifted by 20): 1 GiB in
    // use and a bound of 2048 MiB give 3 GiB.
    limits.memoryBytes = IsolatedCall::AddressSpaceInUse() + (bound << 20);
    const IsolatedOutcome child = IsolatedCall::RunInParts(
        [&](const IsolatedCall::Send& send, std::string& payload, std::string& message) {
            // An allocation failure that reaches this point becomes kOutOfMemory, which the Failed
            // case below reports as BeyondMemory.
            try {
                return work(send, payload, message);
            } catch (const std::bad_alloc&) {
                message = kOutOfMemory;
            } catch (const Standard_OutOfMemory&) {
                message = kOutOfMemory;
            }
            return false;
        },
        onPart, limits);
    const char* const variable = IsolatedTessellation::kMemoryBoundVariable;
    switch (child.status) {
        case IsolatedOutcome::Status::Succeeded:
            // The whole payload is copied only for calls that asked for it; Mesh gets its answer
            // through onPart instead.
            if (answer != nullptr) *answer = child.payload;
            outcome.status = Outcome::Status::Meshed;
            return outcome;
        case IsolatedOutcome::Status::Failed:
            // Compared as text: only the exact message "out of memory" counts as running out of
            // the bound.
            if (child.message == kOutOfMemory) {
                outcome.status = Outcome::Status::BeyondMemory;
                outcome.message = request + " needs more than the " + std::to_string(bound) +
                                  " MiB of memory a tessellation may use (" + variable + " sets another bound)";
            } else {
                outcome.message = request + " failed: " + child.message;
            }
            return outcome;
        case IsolatedOutcome::Status::Crashed:
            // An allocation refused where nothing can take the failure ends
            // the child by a signal too: the bound is named as the likely cause.
            outcome.message = request + " failed: the mesher's child process, capped at " + std::to_string(bound) +
                              " MiB of memory (" + variable + "), ended: " + child.message;
            return outcome;
        // These end in "could not run" with the child's message.
        case IsolatedOutcome::Status::TimedOut:
        case IsolatedOutcome::Status::OutOfCpuTime:
        case IsolatedOutcome::Status::Stalled:
        case IsolatedOutcome::Status::NotStarted:
            break;
    }
    outcome.message = request + " could not run: " + child.message;
    return outcome;
}

// The same for a meshing: the request is checked first.
IsolatedTessellation::Outcome RunCapped(double deflection, double angle, const IsolatedCall::PartWork& work,
                                        const IsolatedCall::PartReceived& onPart, std::string* answer) {
    // The request names the deflection; the angle is added only when it is refused.
    const std::string request = "meshing with deflection " + Number(deflection);
    // !(x > 0.0) is also true for a NaN, so NaN, infinities, 0 and negative values are all
    // refused: deflection 0 gives "meshing with deflection 0 and angle 0.5: both must be finite
    // numbers above 0".
    if (!std::isfinite(deflection) || !(deflection > 0.0) || !std::isfinite(angle) || !(angle > 0.0)) {
        IsolatedTessellation::Outcome outcome;
        outcome.message = request + " and angle " + Number(angle) + ": both must be finite numbers above 0";
        return outcome;
    }
    return RunCapped(request, work, onPart, answer);
}

}  // namespace

// Parts is built before the child starts, so the child sees the same maps and the saved handles it
// compares against.
IsolatedTessellation::Outcome IsolatedTessellation::Mesh(const std::vector<TopoDS_Shape>& shapes, double deflection,
                                                         double angle) {
    Parts parts;
    MapParts(shapes, parts);
    // Nothing to mesh: reported as meshed without starting a child.
    if (parts.faces.IsEmpty() && parts.edges.IsEmpty()) {
        Outcome outcome;
        outcome.status = Outcome::Status::Meshed;  // nothing to mesh
        return outcome;
    }
    Received received;
    Outcome outcome = RunCapped(
        deflection, angle,
        [&](const IsolatedCall::Send& send, std::string&, std::string& message) {
            return MeshAndSend(shapes, parts, deflection, angle, send, message);
        },
        [&](const std::string& part) { received.Take(part, parts); }, nullptr);
    // Applied only on success, so a failed or crashed child leaves the caller's shapes as they
    // were.
    if (outcome.Meshed()) received.PutOnto(parts);
    return outcome;
}

// BRepTools::Clean drops the existing meshes in the child alone, so the mesher builds them anew
// there; the caller's shapes stay as they were, and only inChild's bytes come back.
IsolatedTessellation::Outcome IsolatedTessellation::MeshThere(const std::vector<TopoDS_Shape>& shapes,
                                                              double deflection, const InChild& inChild,
                                                              std::string& answer, double angle) {
    return RunCapped(
        deflection, angle,
        [&](const IsolatedCall::Send&, std::string& payload, std::string& message) {
            for (const TopoDS_Shape& shape : shapes) {
                if (!shape.IsNull()) BRepTools::Clean(shape);
            }
            if (!MeshHere(shapes, deflection, angle, message)) return false;
            payload = inChild();
            return true;
        },
        IsolatedCall::PartReceived(), &answer);
}

// Runs inChild under the same memory cap without meshing; as this work always returns true, only
// the child's end or a refused allocation makes it fail.
IsolatedTessellation::Outcome IsolatedTessellation::MeasureThere(const std::string& what, const InChild& inChild,
                                                                 std::string& answer) {
    return RunCapped(
        what,
        [&](const IsolatedCall::Send&, std::string& payload, std::string&) {
            payload = inChild();
            return true;
        },
        IsolatedCall::PartReceived(), &answer);
}

}  // namespace Vorn
