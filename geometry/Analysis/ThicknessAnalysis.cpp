#include "geometry/Analysis/ThicknessAnalysis.h"

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>

#include <nanoflann.hpp>

#include <BRepAdaptor_Surface.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRep_Tool.hxx>
#include <Geom_Surface.hxx>
#include <Poly_Triangle.hxx>
#include <Poly_Triangulation.hxx>
#include <ShapeAnalysis_Surface.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Vertex.hxx>
#include <gp_Pnt2d.hxx>

#include "geometry/Analysis/ThicknessPatches.h"

namespace Vorn {

namespace {

// A point on a face and the face's outward unit normal there.
struct SurfaceSample {
    double x, y, z, nx, ny, nz;
};

// A triangulation node, the unit normal of its face there, and the shape the
// face came from.
struct CloudPoint {
    double x, y, z, nx, ny, nz;
    int shapeId;
};

// A face that has a triangulation after meshing.
struct TriangulatedFace {
    int shapeId;
    TopoDS_Face face;
    Handle(Poly_Triangulation) triangulation;
};

// What nanoflann reads: the point cloud's coordinates.
struct PointCloud {
    const std::vector<CloudPoint>* points = nullptr;
    std::size_t kdtree_get_point_count() const { return points->size(); }
    double kdtree_get_pt(std::size_t i, std::size_t dim) const {
        const CloudPoint& p = (*points)[i];
        return dim == 0 ? p.x : (dim == 1 ? p.y : p.z);
    }
    template <class BoundingBox>
    bool kdtree_get_bbox(BoundingBox&) const {
        return false;
    }
};

using KDIndex =
    nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<double, PointCloud, double, unsigned int>,
                                        PointCloud, 3, unsigned int>;

// The module-wide tables: the samples, the point cloud and the index of the
// last analysis stay until the next one replaces them.
std::unordered_map<int, std::vector<SurfaceSample>> gSamples;
std::vector<CloudPoint> gCloud;
PointCloud gCloudAdaptor{&gCloud};
std::unique_ptr<KDIndex> gIndex;

constexpr double kOpposite = -0.985;  // cosine of about 170 degrees
constexpr int kMarchSteps = 100;

// Evaluates a face's outward normal at points in the global frame.
class FaceNormals {
public:
    explicit FaceNormals(const TopoDS_Face& face)
        : mySurface(face, true),
          myAnalysis(BRep_Tool::Surface(face)),
          myReversed(face.Orientation() == TopAbs_REVERSED) {}

    // False where the surface's parametrisation degenerates (sphere poles, a
    // cone's apex): the two first derivatives are (nearly) parallel or one of
    // them vanishes, so their cross product carries no direction.
    bool At(const gp_Pnt& p, gp_Dir& normal) {
        const gp_Pnt2d uv = myAnalysis.ValueOfUV(p, 1e-7);
        gp_Pnt point;
        gp_Vec du, dv;
        mySurface.D1(uv.X(), uv.Y(), point, du, dv);
        const gp_Vec cross = du.Crossed(dv);
        const double larger = std::max(du.Magnitude(), dv.Magnitude());
        const double size = cross.Magnitude();
        if (!(size > 1e-10 * larger * larger) || !(size > gp::Resolution())) {
            return false;
        }
        normal = gp_Dir(cross);
        if (myReversed) {
            normal.Reverse();
        }
        return true;
    }

private:
    BRepAdaptor_Surface mySurface;
    ShapeAnalysis_Surface myAnalysis;
    bool myReversed;
};

void BuildSamplesAndCloud(const std::vector<TriangulatedFace>& records) {
    gSamples.clear();
    gCloud.clear();
    for (const TriangulatedFace& record : records) {
        FaceNormals normals(record.face);
        std::vector<SurfaceSample>& samples = gSamples[record.shapeId];
        TopTools_IndexedMapOfShape vertices;
        TopExp::MapShapes(record.face, TopAbs_VERTEX, vertices);
        for (int i = 1; i <= vertices.Extent(); ++i) {
            const gp_Pnt p = BRep_Tool::Pnt(TopoDS::Vertex(vertices(i)));
            gp_Dir n;
            if (normals.At(p, n)) {
                samples.push_back({p.X(), p.Y(), p.Z(), n.X(), n.Y(), n.Z()});
            }
        }
        const gp_Trsf placement = record.face.Location().Transformation();
        const Poly_Triangulation& mesh = *record.triangulation;
        // A node is a cloud point once per triangle it belongs to; its
        // position and normal are worked out once (the projection onto the
        // surface is the expensive part).
        std::vector<CloudPoint> nodes(mesh.NbNodes() + 1);
        std::vector<char> state(mesh.NbNodes() + 1, 0);  // 0 unknown, 1 usable, 2 no normal
        for (int t = 1; t <= mesh.NbTriangles(); ++t) {
            int corner[3];
            mesh.Triangle(t).Get(corner[0], corner[1], corner[2]);
            for (int c : corner) {
                if (state[c] == 0) {
                    const gp_Pnt p = mesh.Node(c).Transformed(placement);
                    gp_Dir n;
                    state[c] = normals.At(p, n) ? 1 : 2;
                    nodes[c] = {p.X(), p.Y(), p.Z(), n.X(), n.Y(), n.Z(), record.shapeId};
                }
                if (state[c] == 1) {
                    gCloud.push_back(nodes[c]);
                }
            }
        }
    }
    // nanoflann 1.4 builds on the calling thread (it has no build-thread
    // option); leaf size 10, no flags.
    gIndex = std::make_unique<KDIndex>(3, gCloudAdaptor,
                                       nanoflann::KDTreeSingleIndexAdaptorParams(10));
}

double MarchAlongNormal(const gp_Pnt& p, const gp_Vec& n, int shapeId, double step,
                        double radius) {
    const gp_Vec d = n.Normalized();
    if (gCloud.empty()) {
        return -1.0;
    }
    std::vector<std::pair<unsigned int, double>> matches;
    // nanoflann 1.4: SearchParams(checks (ignored), eps, sorted).
    const nanoflann::SearchParams params(32, 0.0f, true);
    gp_XYZ q = p.XYZ();
    for (int k = 1; k <= kMarchSteps; ++k) {
        q -= step * d.XYZ();
        const double query[3] = {q.X(), q.Y(), q.Z()};
        matches.clear();
        gIndex->radiusSearch(query, radius * radius, matches, params);
        for (const auto& match : matches) {
            const CloudPoint& c = gCloud[match.first];
            const double distance = std::sqrt(match.second);
            if (c.shapeId != shapeId && distance < radius &&
                c.nx * d.X() + c.ny * d.Y() + c.nz * d.Z() <= kOpposite) {
                return std::abs(gp_Vec(p, gp_Pnt(c.x, c.y, c.z)).Dot(n));
            }
        }
    }
    return -1.0;
}

double NearestTriangleHit(const gp_Pnt& p, const gp_Vec& n,
                          const std::vector<TriangulatedFace>& records) {
    const gp_Vec r = -n.Normalized();
    double best = std::numeric_limits<double>::max();
    for (const TriangulatedFace& record : records) {
        const gp_Trsf placement = record.face.Location().Transformation();
        const Poly_Triangulation& mesh = *record.triangulation;
        for (int t = 1; t <= mesh.NbTriangles(); ++t) {
            int i0, i1, i2;
            mesh.Triangle(t).Get(i0, i1, i2);
            double hit = 0.0;
            if (IntersectRayTriangle(p, r, mesh.Node(i0).Transformed(placement),
                                     mesh.Node(i1).Transformed(placement),
                                     mesh.Node(i2).Transformed(placement), hit)) {
                best = std::min(best, hit);
            }
        }
    }
    return best;
}

}  // namespace

bool IntersectRayTriangle(const gp_Pnt& origin, const gp_Vec& direction, const gp_Pnt& t0,
                          const gp_Pnt& t1, const gp_Pnt& t2, double& t) {
    const gp_Vec e1(t0, t1), e2(t0, t2);
    const gp_Vec h = direction.Crossed(e2);
    const double a = e1.Dot(h);
    if (std::abs(a) < 1e-9) {
        return false;  // the ray grazes the triangle's plane
    }
    const double f = 1.0 / a;
    const gp_Vec s(t0, origin);
    const double u = f * s.Dot(h);
    if (u < 0.0 || u > 1.0) {
        return false;
    }
    const gp_Vec q = s.Crossed(e1);
    const double v = f * direction.Dot(q);
    if (v < 0.0 || u + v > 1.0) {
        return false;
    }
    const double distance = f * e2.Dot(q);
    if (distance > 1e-9) {
        t = distance;
        return true;
    }
    return false;
}

std::unordered_map<int, std::vector<double>> RunThicknessAnalysis(
    const std::unordered_map<int, Handle(GEOM_Object)>& shapes, int mode, double step,
    double radius) {
    // NaN and infinity would become query points and radii of the search.
    if (!std::isfinite(step) || !std::isfinite(radius)) {
        throw std::invalid_argument(
            "thickness analysis: the step (epsilon) and the search radius (delta) must be finite "
            "numbers");
    }
    // Objects without a shape take no part.
    ThicknessShapeMap usable;
    std::vector<int> ids;
    for (const auto& [id, object] : shapes) {
        if (!object.IsNull() && !object->GetValue().IsNull()) {
            usable.emplace(id, object);
            ids.push_back(id);
        }
    }

    const EdgeKeyTables keys = BuildEdgeKeys(ids, usable);

    // The triangulations stay on the faces, so the caller's shapes keep them.
    for (int id : ids) {
        BRepMesh_IncrementalMesh(usable.at(id)->GetValue(), 0.2, false, 0.3, false);
    }
    std::vector<TriangulatedFace> records;
    for (int id : ids) {
        for (TopExp_Explorer faces(usable.at(id)->GetValue(), TopAbs_FACE); faces.More();
             faces.Next()) {
            const TopoDS_Face& face = TopoDS::Face(faces.Current());
            TopLoc_Location location;
            const Handle(Poly_Triangulation) triangulation = BRep_Tool::Triangulation(face, location);
            if (!triangulation.IsNull()) {
                records.push_back({id, face, triangulation});
            }
        }
    }
    BuildSamplesAndCloud(records);

    const std::unordered_map<int, std::vector<int>> patches = GroupSmoothPatches(ids, usable, keys);

    std::unordered_map<int, std::vector<double>> result;
    for (const auto& [number, members] : patches) {
        std::unordered_map<int, std::vector<double>> rows;
        double maxThickness = 0.0;
        for (int id : members) {
            std::vector<double>& row = rows[id];
            const auto found = gSamples.find(id);
            if (found == gSamples.end()) {
                continue;
            }
            row.reserve(7 * found->second.size());
            for (const SurfaceSample& sample : found->second) {
                const gp_Pnt p(sample.x, sample.y, sample.z);
                const gp_Vec n(sample.nx, sample.ny, sample.nz);
                double thickness = MarchAlongNormal(p, n, id, step, radius);
                if (mode == 2 && thickness == -1.0) {
                    thickness = NearestTriangleHit(p, n, records);
                }
                row.insert(row.end(), {p.X(), p.Y(), p.Z(), n.X(), n.Y(), n.Z(), thickness});
                maxThickness = std::max(maxThickness, thickness);
            }
        }
        std::vector<Handle(GEOM_Object)> objects;
        for (int id : members) {
            objects.push_back(usable.at(id));
        }
        if (IsPatchPlausible(objects, maxThickness)) {
            for (int id : members) {
                result[id] = std::move(rows[id]);
            }
        }
    }
    return result;
}

}  // namespace Vorn
