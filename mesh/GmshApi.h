#pragma once
// The one adapter between the mesh library and gmsh. Every gmsh call of the
// library goes through these functions, which wrap gmsh's flat C interface
// under the names of gmsh's namespaced interface. A call that gmsh reports as
// failed raises std::runtime_error carrying gmsh's last error text.
//
// What the installed gmsh lacks is provided here: an initialised flag (the
// session's own bookkeeping) and option setters that skip options this gmsh
// does not know, with one warning per option name.
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Vorn::Gmsh {

using DimTags = std::vector<std::pair<int, int>>;

// Session.
void initialize(int argc = 0, char** argv = nullptr, bool readConfigFiles = true);
void finalize();
bool isInitialized();
void open(const std::string& fileName);
void merge(const std::string& fileName);
void write(const std::string& fileName);
// Writes the current model (with Mesh.SaveAll as set) as binary MSH 4.1,
// whatever the format options say, and leaves those options as they were.
// gmsh's text MSH keeps 16 significant digits of a coordinate, which does
// not always give the same double back; the binary format writes the
// doubles themselves. gmsh reads either format when it opens a file.
void writeBinaryMsh41(const std::string& fileName);
void clear();

// The text gmsh gave for its last error ("Could not get last error" when even
// that cannot be read).
std::string lastError();

namespace option {
void setNumber(const std::string& name, double value);
double getNumber(const std::string& name);
void setString(const std::string& name, const std::string& value);
std::string getString(const std::string& name);
}  // namespace option

namespace model {
void add(const std::string& name);
void remove();
void list(std::vector<std::string>& names);
void getCurrent(std::string& name);
void setCurrent(const std::string& name);
void getFileName(std::string& fileName);
void setFileName(const std::string& fileName);
void getEntities(DimTags& dimTags, int dim = -1);
void getPhysicalGroups(DimTags& dimTags, int dim = -1);
void getEntitiesForPhysicalGroup(int dim, int tag, std::vector<int>& tags);
int addPhysicalGroup(int dim, const std::vector<int>& tags, int tag = -1);
void removePhysicalGroups(const DimTags& dimTags = DimTags());
void setPhysicalName(int dim, int tag, const std::string& name);
void getPhysicalName(int dim, int tag, std::string& name);
int addDiscreteEntity(int dim, int tag = -1, const std::vector<int>& boundary = {});
void removeEntities(const DimTags& dimTags, bool recursive = false);
void getBoundingBox(int dim, int tag, double& xmin, double& ymin, double& zmin, double& xmax,
                    double& ymax, double& zmax);
void getClosestPoint(int dim, int tag, const std::vector<double>& coord,
                     std::vector<double>& closestCoord, std::vector<double>& parametricCoord);
// getBoundary and reparametrizeOnSurface take the same arguments in gmsh 4.11.
// The boundary of each entity of dimTags (combined false) or of their union,
// signed by orientation when oriented is true. A curve that bounds a face on
// both of its sides (the seam of a cylinder) is listed twice for that face.
void getBoundary(const DimTags& dimTags, DimTags& outDimTags, bool combined = true, bool oriented = true,
                 bool recursive = false);
// The (u, v) pairs on the surface of the points of the boundary entity (a
// point, or a curve at the parameters given); which picks the sheet of a
// periodic surface (0 or 1) for a point on its seam.
void reparametrizeOnSurface(int dim, int tag, const std::vector<double>& parametricCoord, int surfaceTag,
                            std::vector<double>& surfaceParametricCoord, int which = 0);

namespace mesh {
void generate(int dim = 3);
void clear(const DimTags& dimTags = DimTags());
void getNodes(std::vector<std::size_t>& nodeTags, std::vector<double>& coord,
              std::vector<double>& parametricCoord, int dim = -1, int tag = -1,
              bool includeBoundary = false, bool returnParametricCoord = true);
void getNode(std::size_t nodeTag, std::vector<double>& coord, std::vector<double>& parametricCoord);
// Moves the node (its parametric coordinates too, where given).
void setNode(std::size_t nodeTag, const std::vector<double>& coord,
             const std::vector<double>& parametricCoord = std::vector<double>());
void addNodes(int dim, int tag, const std::vector<std::size_t>& nodeTags,
              const std::vector<double>& coord,
              const std::vector<double>& parametricCoord = std::vector<double>());
void getElements(std::vector<int>& elementTypes, std::vector<std::vector<std::size_t>>& elementTags,
                 std::vector<std::vector<std::size_t>>& nodeTags, int dim = -1, int tag = -1);
void getElement(std::size_t elementTag, int& elementType, std::vector<std::size_t>& nodeTags);
void getElementsByType(int elementType, std::vector<std::size_t>& elementTags,
                       std::vector<std::size_t>& nodeTags, int tag = -1, std::size_t task = 0,
                       std::size_t numTasks = 1);
void getElementTypes(std::vector<int>& elementTypes, int dim = -1, int tag = -1);
// Name, dimension, order, node count, the nodes' coordinates in the
// reference element (dim values per node) and the number of corner nodes.
void getElementProperties(int elementType, std::string& elementName, int& dim, int& order, int& numNodes,
                          std::vector<double>& localNodeCoord, int& numPrimaryNodes);
void getElementsByCoordinates(double x, double y, double z, std::vector<std::size_t>& elementTags,
                              int dim = -1, bool strict = false);
void addElements(int dim, int tag, const std::vector<int>& elementTypes,
                 const std::vector<std::vector<std::size_t>>& elementTags,
                 const std::vector<std::vector<std::size_t>>& nodeTags);
void addElementsByType(int tag, int elementType, const std::vector<std::size_t>& elementTags,
                       const std::vector<std::size_t>& nodeTags);
void setOrder(int order);
// Merges the nodes of the current model that coincide within the option
// Geometry.Tolerance (gmsh 4.8 takes no entities: the whole model).
void removeDuplicateNodes();
void setRecombine(int dim, int tag);
void setTransfiniteCurve(int tag, int numNodes, const std::string& meshType = "Progression",
                         double coef = 1.0);
void setTransfiniteSurface(int tag, const std::string& arrangement = "Left",
                           const std::vector<int>& cornerTags = std::vector<int>());
// A size at every point where gmsh meshes: the callback gets the dimension
// and tag of the entity being meshed and the point's coordinates. gmsh
// 4.8.4 meshes with the smallest of the callback's size and its other sizes
// (the model's, from points, from curvature) and then bounds that by the
// options Mesh.MeshSizeMin and Mesh.MeshSizeMax, so a callback can only
// lower the size, within those bounds. The callback stands for the whole
// session (every model) until removeSizeCallback; an exception it raises is
// taken as no size of its own (gmsh's C interface cannot carry it).
void setSizeCallback(std::function<double(int dim, int tag, double x, double y, double z)> callback);
void removeSizeCallback();
}  // namespace mesh

namespace geo {
int addCurveLoop(const std::vector<int>& curveTags, int tag = -1, bool reorient = false);
int addSurfaceLoop(const std::vector<int>& surfaceTags, int tag = -1);
int addVolume(const std::vector<int>& shellTags, int tag = -1);
void synchronize();
}  // namespace geo

namespace occ {
void importShapes(const std::string& fileName, DimTags& outDimTags, bool highestDimOnly = true,
                  const std::string& format = "");
void importShapesNativePointer(const void* shape, DimTags& outDimTags, bool highestDimOnly = true);
void getBoundingBox(int dim, int tag, double& xmin, double& ymin, double& zmin, double& xmax,
                    double& ymax, double& zmax);
void getEntities(DimTags& dimTags, int dim = -1);
void remove(const DimTags& dimTags, bool recursive = false);
void synchronize();
}  // namespace occ
}  // namespace model

// What one entity of the current model holds: the tags of its own nodes and
// its elements' tags per element type.
struct EntityMesh {
    std::pair<int, int> entity;
    std::vector<std::size_t> nodeTags;
    std::vector<int> elementTypes;
    std::vector<std::vector<std::size_t>> elementTags;
};
// Visits every entity of the current model, one entity's content at a time,
// so that a pass over a large model never copies all of it at once.
void forEachEntityMesh(const std::function<void(const EntityMesh&)>& visit);

namespace logger {
void start();
// The messages recorded since start (gmsh prefixes errors with "Error: ").
void get(std::vector<std::string>& log);
void stop();
}  // namespace logger

namespace plugin {
void setNumber(const std::string& name, const std::string& option, double value);
void run(const std::string& name);
}  // namespace plugin

}  // namespace Vorn::Gmsh
