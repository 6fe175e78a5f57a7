/*
 * Wraps the gmsh C API in C++ functions that throw std::runtime_error carrying gmsh's last logged
 * error whenever a call reports a nonzero ierr. Each wrapper passes a local ierr, copies the
 * arrays and strings gmsh allocates into std containers, and frees them with gmshFree. It also
 * converts between DimTags pairs and the flat int arrays gmsh takes. initialize first sets FLTK's
 * preferences-read flag and only then starts gmsh, recording the state isInitialized reports.
 * Option setters skip options gmsh does not know, and one process-wide std::function serves as
 * gmsh's mesh size callback.
 */
#include "mesh/GmshApi.h"

#include <dlfcn.h>

#include <mutex>
#include <stdexcept>
#include <unordered_set>

#include "core/Log/Log.h"

extern "C" {
#include <gmshc.h>
}

namespace Vorn::Gmsh {

namespace {

// Set only after gmshInitialize succeeds and cleared before gmshFinalize runs, so a failing
// finalize still leaves the session reported as not initialized.
bool g_initialized = false;

// Fetches gmsh's last logged error and frees gmsh's buffer. A failed query, a null text or an
// empty text all give a fixed message, so no exception thrown through Check carries an empty
// message.
std::string ReadLastError()
{
    char* text = nullptr;
    int ierr = 0;
    gmshLoggerGetLastError(&text, &ierr);
    if (ierr != 0 || text == nullptr) {
        // The buffer may have been allocated even when the query reports failure, so it is freed
        // on this path too.
        if (text) gmshFree(text);
        return "Could not get last error";
    }
    std::string result(text);
    gmshFree(text);
    if (result.empty()) return "Could not get last error";
    return result;
}

// Every wrapper calls this after its gmsh call; in most of them the gmsh-owned outputs sit in
// GmshArray holders or have already been freed, so throwing here loses no memory.
void Check(int ierr)
{
    if (ierr != 0) throw std::runtime_error(ReadLastError());
}

// Owns one gmsh-allocated array and frees it on scope exit.
template <typename T>
struct GmshArray {
    // Filled through &data and &size by the gmsh call; size counts elements of T, not bytes.
    T* data = nullptr;
    std::size_t size = 0;
    ~GmshArray() { if (data) gmshFree(data); }
    // A null data gives an empty vector whatever size says.
    std::vector<T> ToVector() const { return data ? std::vector<T>(data, data + size) : std::vector<T>(); }
};

// Copies a gmsh-allocated C string and frees it; null gives an empty string.
std::string TakeString(char* text)
{
    std::string result = text ? std::string(text) : std::string();
    if (text) gmshFree(text);
    return result;
}

// Pairs consecutive ints as (dim, tag): {2,5,3,1} gives (2,5),(3,1). Because the loop needs i + 1
// < n, an odd trailing int is dropped.
DimTags ToDimTags(const int* data, std::size_t n)
{
    DimTags out;
    out.reserve(n / 2);
    for (std::size_t i = 0; i + 1 < n; i += 2) out.emplace_back(data[i], data[i + 1]);
    return out;
}

// The inverse of ToDimTags: (2,5),(3,1) becomes {2,5,3,1}, the layout the gmsh calls below take.
std::vector<int> FlattenDimTags(const DimTags& dimTags)
{
    std::vector<int> flat;
    flat.reserve(dimTags.size() * 2);
    for (const auto& dt : dimTags) {
        flat.push_back(dt.first);
        flat.push_back(dt.second);
    }
    return flat;
}

// Options this gmsh does not know are skipped with one warning per name.
bool SkipUnknownOption(const std::string& name, const std::string& error)
{
    // Only an error text containing "Unknown" or "Could not set option" counts as an unknown
    // option. Any other text returns false, so the caller throws.
    if (error.find("Unknown") == std::string::npos && error.find("Could not set option") == std::string::npos) {
        return false;
    }
    // Shared by all threads; insert(...).second is true only the first time a name is seen, so
    // each name warns once per process.
    static std::mutex mutex;
    static std::unordered_set<std::string> warned;
    std::lock_guard<std::mutex> lock(mutex);
    if (warned.insert(name).second) {
        VORN_LOG_WARN("gmsh does not know the option " + name + "; it is skipped.",
                      "Vorn::Gmsh::option");
    }
    return true;
}

// gmsh's start sets FLTK's tooltip option, and FLTK reads its preferences
// before it sets an option: reading them creates ~/.fltk/fltk.org/fltk.prefs
// and, for a process that may, /etc/fltk/fltk.org/fltk.prefs, written out
// when the preferences are let go. The engine runs no FLTK window and asks
// for no preferences, so FLTK is told that it has read them already (its
// flag Fl::options_read_, which FLTK 1.3 exports as a data symbol): its
// options keep their built-in values and no file is written. Looked up in
// the gmsh library's dependencies; a gmsh without FLTK has no such flag and
// nothing to keep from writing.
// Platform mapping: dladdr, dlopen (RTLD_NOLOAD) and dlsym are POSIX and
// glibc's; on Windows FLTK keeps its preferences under the user's
// application data, and the flag would be looked up with GetProcAddress.
void KeepFltkFromWritingPreferences()
{
    // Finds the shared library file that holds gmshInitialize. Without one there is no library to
    // search, and nothing is done.
    Dl_info info;
    if (::dladdr(reinterpret_cast<void*>(&gmshInitialize), &info) == 0 || info.dli_fname == nullptr) return;
    // RTLD_NOLOAD only returns a handle to a library already loaded and never loads one. dlsym on
    // that handle also searches the library's dependencies, where FLTK sits.
    void* library = ::dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    if (library == nullptr) return;
    auto* read = static_cast<unsigned char*>(::dlsym(library, "_ZN2Fl13options_read_E"));
    // The flag is the C++ symbol name of Fl::options_read_. Setting it to 1 makes FLTK treat its
    // preferences as read; the dlclose below balances the reference dlopen took.
    if (read != nullptr) *read = 1;
    ::dlclose(library);
}

}  // namespace

void initialize(int argc, char** argv, bool readConfigFiles)
{
    // Must come before gmshInitialize, since gmsh's start is what makes FLTK read its preferences.
    KeepFltkFromWritingPreferences();
    int ierr = 0;
    gmshInitialize(argc, argv, readConfigFiles ? 1 : 0, &ierr);
    Check(ierr);
    g_initialized = true;
}

void finalize()
{
    int ierr = 0;
    // Cleared before the call, so even when finalize throws, isInitialized no longer reports a
    // live session.
    g_initialized = false;
    gmshFinalize(&ierr);
    Check(ierr);
}

bool isInitialized() { return g_initialized; }

void open(const std::string& fileName)
{
    int ierr = 0;
    gmshOpen(fileName.c_str(), &ierr);
    Check(ierr);
}

void merge(const std::string& fileName)
{
    int ierr = 0;
    gmshMerge(fileName.c_str(), &ierr);
    Check(ierr);
}

void write(const std::string& fileName)
{
    int ierr = 0;
    gmshWrite(fileName.c_str(), &ierr);
    Check(ierr);
}

void writeBinaryMsh41(const std::string& fileName)
{
    // Saves both options so the caller's MSH version and binary setting survive this write.
    const double version = option::getNumber("Mesh.MshFileVersion");
    const double binary = option::getNumber("Mesh.Binary");
    // Uses the raw C setter and ignores its ierr, so restoring can neither throw nor replace an
    // exception already in flight.
    auto restore = [&]() {
        int ierr = 0;
        gmshOptionSetNumber("Mesh.MshFileVersion", version, &ierr);
        gmshOptionSetNumber("Mesh.Binary", binary, &ierr);
    };
    try {
        option::setNumber("Mesh.MshFileVersion", 4.1);
        // These go through option::setNumber, which skips an option this gmsh does not know
        // instead of throwing.
        option::setNumber("Mesh.Binary", 1);
        write(fileName);
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

void clear()
{
    int ierr = 0;
    gmshClear(&ierr);
    Check(ierr);
}

std::string lastError() { return ReadLastError(); }

namespace option {
// An option gmsh does not know is skipped with a one-time warning; any other failure throws.
void setNumber(const std::string& name, double value)
{
    int ierr = 0;
    gmshOptionSetNumber(name.c_str(), value, &ierr);
    if (ierr != 0) {
        std::string error = ReadLastError();
        if (SkipUnknownOption(name, error)) return;
        throw std::runtime_error(error);
    }
}

// Unlike the setters, an unknown option here throws rather than being skipped.
double getNumber(const std::string& name)
{
    int ierr = 0;
    double value = 0.0;
    gmshOptionGetNumber(name.c_str(), &value, &ierr);
    Check(ierr);
    return value;
}

void setString(const std::string& name, const std::string& value)
{
    int ierr = 0;
    gmshOptionSetString(name.c_str(), value.c_str(), &ierr);
    if (ierr != 0) {
        std::string error = ReadLastError();
        if (SkipUnknownOption(name, error)) return;
        throw std::runtime_error(error);
    }
}

std::string getString(const std::string& name)
{
    int ierr = 0;
    char* value = nullptr;
    gmshOptionGetString(name.c_str(), &value, &ierr);
    // Taken before Check, so gmsh's string is freed even when the call failed.
    std::string result = TakeString(value);
    Check(ierr);
    return result;
}
}  // namespace option

namespace model {
void add(const std::string& name)
{
    int ierr = 0;
    gmshModelAdd(name.c_str(), &ierr);
    Check(ierr);
}

void remove()
{
    int ierr = 0;
    gmshModelRemove(&ierr);
    Check(ierr);
}

// Each name is freed through TakeString, then the pointer array itself; Check comes last, so a
// failure leaks nothing.
void list(std::vector<std::string>& names)
{
    int ierr = 0;
    char** raw = nullptr;
    std::size_t n = 0;
    gmshModelList(&raw, &n, &ierr);
    names.clear();
    for (std::size_t i = 0; i < n; ++i) names.push_back(TakeString(raw[i]));
    if (raw) gmshFree(raw);
    Check(ierr);
}

void getCurrent(std::string& name)
{
    int ierr = 0;
    char* raw = nullptr;
    gmshModelGetCurrent(&raw, &ierr);
    name = TakeString(raw);
    Check(ierr);
}

void setCurrent(const std::string& name)
{
    int ierr = 0;
    gmshModelSetCurrent(name.c_str(), &ierr);
    Check(ierr);
}

void getFileName(std::string& fileName)
{
    int ierr = 0;
    char* raw = nullptr;
    gmshModelGetFileName(&raw, &ierr);
    fileName = TakeString(raw);
    Check(ierr);
}

void setFileName(const std::string& fileName)
{
    int ierr = 0;
    gmshModelSetFileName(fileName.c_str(), &ierr);
    Check(ierr);
}

// dim -1 asks gmsh for entities of every dimension.
void getEntities(DimTags& dimTags, int dim)
{
    int ierr = 0;
    GmshArray<int> raw;
    gmshModelGetEntities(&raw.data, &raw.size, dim, &ierr);
    Check(ierr);
    dimTags = ToDimTags(raw.data, raw.size);
}

}  // namespace model

// Visits every entity of every dimension with one reused EntityMesh, so its contents are valid
// only during that visit call. Nodes are fetched without boundary nodes, so each node comes with
// the entity gmsh classifies it on. Coordinates and element node tags are fetched but not handed
// to visit.
void forEachEntityMesh(const std::function<void(const EntityMesh&)>& visit)
{
    DimTags entities;
    model::getEntities(entities, -1);
    EntityMesh content;
    std::vector<double> coord;
    std::vector<double> parametric;
    std::vector<std::vector<std::size_t>> elementNodes;
    for (const auto& entity : entities) {
        content.entity = entity;
        model::mesh::getNodes(content.nodeTags, coord, parametric, entity.first, entity.second, false, false);
        model::mesh::getElements(content.elementTypes, content.elementTags, elementNodes, entity.first,
                                 entity.second);
        visit(content);
    }
}

namespace model {

void getPhysicalGroups(DimTags& dimTags, int dim)
{
    int ierr = 0;
    GmshArray<int> raw;
    gmshModelGetPhysicalGroups(&raw.data, &raw.size, dim, &ierr);
    Check(ierr);
    dimTags = ToDimTags(raw.data, raw.size);
}

void getEntitiesForPhysicalGroup(int dim, int tag, std::vector<int>& tags)
{
    int ierr = 0;
    GmshArray<int> raw;
    gmshModelGetEntitiesForPhysicalGroup(dim, tag, &raw.data, &raw.size, &ierr);
    Check(ierr);
    tags = raw.ToVector();
}

int addPhysicalGroup(int dim, const std::vector<int>& tags, int tag)
{
    int ierr = 0;
    // The C API takes a non-const int*, so the tags are copied. The result is the group tag gmsh
    // reports.
    std::vector<int> copy(tags);
    int result = gmshModelAddPhysicalGroup(dim, copy.data(), copy.size(), tag, &ierr);
    Check(ierr);
    return result;
}

void removePhysicalGroups(const DimTags& dimTags)
{
    int ierr = 0;
    std::vector<int> flat = FlattenDimTags(dimTags);
    gmshModelRemovePhysicalGroups(flat.data(), flat.size(), &ierr);
    Check(ierr);
}

void setPhysicalName(int dim, int tag, const std::string& name)
{
    int ierr = 0;
    gmshModelSetPhysicalName(dim, tag, name.c_str(), &ierr);
    Check(ierr);
}

void getPhysicalName(int dim, int tag, std::string& name)
{
    int ierr = 0;
    char* raw = nullptr;
    gmshModelGetPhysicalName(dim, tag, &raw, &ierr);
    name = TakeString(raw);
    Check(ierr);
}

int addDiscreteEntity(int dim, int tag, const std::vector<int>& boundary)
{
    int ierr = 0;
    std::vector<int> copy(boundary);
    int result = gmshModelAddDiscreteEntity(dim, tag, copy.data(), copy.size(), &ierr);
    Check(ierr);
    return result;
}

void removeEntities(const DimTags& dimTags, bool recursive)
{
    int ierr = 0;
    // recursive is passed as 1 or 0 and decides whether gmsh also removes the entities'
    // boundaries.
    std::vector<int> flat = FlattenDimTags(dimTags);
    gmshModelRemoveEntities(flat.data(), flat.size(), recursive ? 1 : 0, &ierr);
    Check(ierr);
}

void getBoundingBox(int dim, int tag, double& xmin, double& ymin, double& zmin, double& xmax,
                    double& ymax, double& zmax)
{
    int ierr = 0;
    gmshModelGetBoundingBox(dim, tag, &xmin, &ymin, &zmin, &xmax, &ymax, &zmax, &ierr);
    Check(ierr);
}

void getClosestPoint(int dim, int tag, const std::vector<double>& coord,
                     std::vector<double>& closestCoord, std::vector<double>& parametricCoord)
{
    int ierr = 0;
    // Copied because the C API takes non-const input pointers; the same pattern recurs in the
    // wrappers below.
    std::vector<double> copy(coord);
    GmshArray<double> closest;
    GmshArray<double> parametric;
    gmshModelGetClosestPoint(dim, tag, copy.data(), copy.size(), &closest.data, &closest.size,
                             &parametric.data, &parametric.size, &ierr);
    Check(ierr);
    closestCoord = closest.ToVector();
    parametricCoord = parametric.ToVector();
}

void getBoundary(const DimTags& dimTags, DimTags& outDimTags, bool combined, bool oriented, bool recursive)
{
    int ierr = 0;
    std::vector<int> flat = FlattenDimTags(dimTags);
    GmshArray<int> raw;
    gmshModelGetBoundary(flat.data(), flat.size(), &raw.data, &raw.size, combined ? 1 : 0, oriented ? 1 : 0,
                         recursive ? 1 : 0, &ierr);
    Check(ierr);
    outDimTags = ToDimTags(raw.data, raw.size);
}

void reparametrizeOnSurface(int dim, int tag, const std::vector<double>& parametricCoord, int surfaceTag,
                            std::vector<double>& surfaceParametricCoord, int which)
{
    int ierr = 0;
    std::vector<double> copy(parametricCoord);
    GmshArray<double> uv;
    gmshModelReparametrizeOnSurface(dim, tag, copy.data(), copy.size(), surfaceTag, &uv.data, &uv.size, which,
                                    &ierr);
    Check(ierr);
    surfaceParametricCoord = uv.ToVector();
}

namespace mesh {
void generate(int dim)
{
    int ierr = 0;
    gmshModelMeshGenerate(dim, &ierr);
    Check(ierr);
}

void clear(const DimTags& dimTags)
{
    int ierr = 0;
    std::vector<int> flat = FlattenDimTags(dimTags);
    gmshModelMeshClear(flat.data(), flat.size(), &ierr);
    Check(ierr);
}

void getNodes(std::vector<std::size_t>& nodeTags, std::vector<double>& coord,
              std::vector<double>& parametricCoord, int dim, int tag, bool includeBoundary,
              bool returnParametricCoord)
{
    int ierr = 0;
    GmshArray<std::size_t> tags;
    GmshArray<double> xyz;
    GmshArray<double> uvw;
    // includeBoundary and returnParametricCoord go to gmsh as 1 or 0. parametricCoord is left
    // empty when no parametric coordinates are returned, since a null array gives an empty vector.
    gmshModelMeshGetNodes(&tags.data, &tags.size, &xyz.data, &xyz.size, &uvw.data, &uvw.size, dim,
                          tag, includeBoundary ? 1 : 0, returnParametricCoord ? 1 : 0, &ierr);
    Check(ierr);
    nodeTags = tags.ToVector();
    coord = xyz.ToVector();
    parametricCoord = uvw.ToVector();
}

void setNode(std::size_t nodeTag, const std::vector<double>& coord, const std::vector<double>& parametricCoord)
{
    int ierr = 0;
    std::vector<double> xyz(coord), uvw(parametricCoord);
    gmshModelMeshSetNode(nodeTag, xyz.data(), xyz.size(), uvw.data(), uvw.size(), &ierr);
    Check(ierr);
}

void getNode(std::size_t nodeTag, std::vector<double>& coord, std::vector<double>& parametricCoord)
{
    int ierr = 0;
    GmshArray<double> xyz;
    GmshArray<double> uvw;
    gmshModelMeshGetNode(nodeTag, &xyz.data, &xyz.size, &uvw.data, &uvw.size, &ierr);
    Check(ierr);
    coord = xyz.ToVector();
    parametricCoord = uvw.ToVector();
}

void addNodes(int dim, int tag, const std::vector<std::size_t>& nodeTags,
              const std::vector<double>& coord, const std::vector<double>& parametricCoord)
{
    int ierr = 0;
    // The const_casts only satisfy the C signature; these arrays are passed to gmsh as input.
    gmshModelMeshAddNodes(dim, tag, const_cast<std::size_t*>(nodeTags.data()), nodeTags.size(),
                          const_cast<double*>(coord.data()), coord.size(),
                          const_cast<double*>(parametricCoord.data()), parametricCoord.size(),
                          &ierr);
    Check(ierr);
}

void getElements(std::vector<int>& elementTypes, std::vector<std::vector<std::size_t>>& elementTags,
                 std::vector<std::vector<std::size_t>>& nodeTags, int dim, int tag)
{
    int ierr = 0;
    int* types = nullptr;
    std::size_t ntypes = 0;
    std::size_t** etags = nullptr;
    std::size_t* etagsN = nullptr;
    std::size_t etagsNN = 0;
    std::size_t** ntags = nullptr;
    std::size_t* ntagsN = nullptr;
    std::size_t ntagsNN = 0;
    // gmsh returns one array per element type: elementTypes[i] pairs with elementTags[i] and
    // nodeTags[i], and nodeTags[i] holds each element's nodes back to back.
    gmshModelMeshGetElements(&types, &ntypes, &etags, &etagsN, &etagsNN, &ntags, &ntagsN, &ntagsNN,
                             dim, tag, &ierr);
    // A null types array leaves elementTypes empty instead of reading from null.
    elementTypes.assign(types, types + (types ? ntypes : 0));
    elementTags.assign(etagsNN, {});
    nodeTags.assign(ntagsNN, {});
    for (std::size_t i = 0; i < etagsNN; ++i) {
        elementTags[i].assign(etags[i], etags[i] + etagsN[i]);
        // Each inner array is freed right after it is copied. The outer arrays follow, all before
        // Check, so a failed call leaks nothing.
        gmshFree(etags[i]);
    }
    for (std::size_t i = 0; i < ntagsNN; ++i) {
        nodeTags[i].assign(ntags[i], ntags[i] + ntagsN[i]);
        gmshFree(ntags[i]);
    }
    if (types) gmshFree(types);
    if (etags) gmshFree(etags);
    if (etagsN) gmshFree(etagsN);
    if (ntags) gmshFree(ntags);
    if (ntagsN) gmshFree(ntagsN);
    Check(ierr);
}

void getElement(std::size_t elementTag, int& elementType, std::vector<std::size_t>& nodeTags)
{
    int ierr = 0;
    GmshArray<std::size_t> nodes;
    gmshModelMeshGetElement(elementTag, &elementType, &nodes.data, &nodes.size, &ierr);
    Check(ierr);
    nodeTags = nodes.ToVector();
}

void getElementsByType(int elementType, std::vector<std::size_t>& elementTags,
                       std::vector<std::size_t>& nodeTags, int tag, std::size_t task,
                       std::size_t numTasks)
{
    int ierr = 0;
    GmshArray<std::size_t> etags;
    GmshArray<std::size_t> ntags;
    // task and numTasks are forwarded unchanged with the entity tag, so gmsh can split the
    // elements of one type among several callers.
    gmshModelMeshGetElementsByType(elementType, &etags.data, &etags.size, &ntags.data, &ntags.size,
                                   tag, task, numTasks, &ierr);
    Check(ierr);
    elementTags = etags.ToVector();
    nodeTags = ntags.ToVector();
}

void removeDuplicateNodes()
{
    int ierr = 0;
    gmshModelMeshRemoveDuplicateNodes(&ierr);
    Check(ierr);
}

void getElementTypes(std::vector<int>& elementTypes, int dim, int tag)
{
    int ierr = 0;
    GmshArray<int> types;
    gmshModelMeshGetElementTypes(&types.data, &types.size, dim, tag, &ierr);
    Check(ierr);
    elementTypes = types.ToVector();
}

void getElementProperties(int elementType, std::string& elementName, int& dim, int& order, int& numNodes,
                          std::vector<double>& localNodeCoord, int& numPrimaryNodes)
{
    int ierr = 0;
    char* name = nullptr;
    GmshArray<double> local;
    gmshModelMeshGetElementProperties(elementType, &name, &dim, &order, &numNodes, &local.data, &local.size,
                                      &numPrimaryNodes, &ierr);
    // The name is taken before Check, so it is freed on failure as well.
    elementName = TakeString(name);
    Check(ierr);
    localNodeCoord = local.ToVector();
}

void getElementsByCoordinates(double x, double y, double z, std::vector<std::size_t>& elementTags,
                              int dim, bool strict)
{
    int ierr = 0;
    GmshArray<std::size_t> tags;
    gmshModelMeshGetElementsByCoordinates(x, y, z, &tags.data, &tags.size, dim, strict ? 1 : 0,
                                          &ierr);
    Check(ierr);
    elementTags = tags.ToVector();
}

void addElements(int dim, int tag, const std::vector<int>& elementTypes,
                 const std::vector<std::vector<std::size_t>>& elementTags,
                 const std::vector<std::vector<std::size_t>>& nodeTags)
{
    int ierr = 0;
    std::vector<int> types(elementTypes);
    // The pointers point into the caller's vectors, which outlive the call; only the pointer and
    // size arrays are built here.
    std::vector<const std::size_t*> tagData, nodeData;
    std::vector<std::size_t> tagSizes, nodeSizes;
    for (const auto& t : elementTags) {
        tagData.push_back(t.data());
        tagSizes.push_back(t.size());
    }
    for (const auto& n : nodeTags) {
        nodeData.push_back(n.data());
        nodeSizes.push_back(n.size());
    }
    gmshModelMeshAddElements(dim, tag, types.data(), types.size(), tagData.data(), tagSizes.data(),
                             tagData.size(), nodeData.data(), nodeSizes.data(), nodeData.size(),
                             &ierr);
    Check(ierr);
}

void addElementsByType(int tag, int elementType, const std::vector<std::size_t>& elementTags,
                       const std::vector<std::size_t>& nodeTags)
{
    int ierr = 0;
    // Node tags are given back to back, so their count is the element count times the node count
    // of elementType.
    gmshModelMeshAddElementsByType(tag, elementType, const_cast<std::size_t*>(elementTags.data()),
                                   elementTags.size(), const_cast<std::size_t*>(nodeTags.data()),
                                   nodeTags.size(), &ierr);
    Check(ierr);
}

void setOrder(int order)
{
    int ierr = 0;
    gmshModelMeshSetOrder(order, &ierr);
    Check(ierr);
}

void setRecombine(int dim, int tag)
{
    int ierr = 0;
    gmshModelMeshSetRecombine(dim, tag, &ierr);
    Check(ierr);
}

void setTransfiniteCurve(int tag, int numNodes, const std::string& meshType, double coef)
{
    int ierr = 0;
    gmshModelMeshSetTransfiniteCurve(tag, numNodes, meshType.c_str(), coef, &ierr);
    Check(ierr);
}

void setTransfiniteSurface(int tag, const std::string& arrangement, const std::vector<int>& cornerTags)
{
    int ierr = 0;
    std::vector<int> corners(cornerTags);
    gmshModelMeshSetTransfiniteSurface(tag, arrangement.c_str(), corners.data(), corners.size(), &ierr);
    Check(ierr);
}

namespace {
// The callback gmsh calls through SizeFromCallback; gmsh meshes in one
// thread of the process at a time (its session is one per process).
std::function<double(int, int, double, double, double)> g_sizeCallback;

// A callback exception must not unwind through gmsh's C frames, so it is swallowed. That point,
// like one meshed with no callback set, gets the value below.
double SizeFromCallback(int dim, int tag, double x, double y, double z, void*)
{
    try {
        if (g_sizeCallback) return g_sizeCallback(dim, tag, x, y, z);
    } catch (...) {
    }
    return 1e22;  // gmsh's own "no size" (its MAX_LC)
}
}  // namespace

void setSizeCallback(std::function<double(int dim, int tag, double x, double y, double z)> callback)
{
    int ierr = 0;
    // Stored before registering, so the callback is in place the first time gmsh calls
    // SizeFromCallback. On failure it is reset, so no callback remains held that gmsh never
    // registered.
    g_sizeCallback = std::move(callback);
    gmshModelMeshSetSizeCallback(&SizeFromCallback, nullptr, &ierr);
    if (ierr != 0) g_sizeCallback = nullptr;
    Check(ierr);
}

void removeSizeCallback()
{
    int ierr = 0;
    gmshModelMeshRemoveSizeCallback(&ierr);
    // Cleared even when gmsh's removal fails, before Check throws.
    g_sizeCallback = nullptr;
    Check(ierr);
}
}  // namespace mesh

namespace geo {
int addCurveLoop(const std::vector<int>& curveTags, int tag, bool reorient)
{
    int ierr = 0;
    std::vector<int> copy(curveTags);
    // reorient is passed as 1 or 0; the returned value is the loop tag gmsh reports.
    int result = gmshModelGeoAddCurveLoop(copy.data(), copy.size(), tag, reorient ? 1 : 0, &ierr);
    Check(ierr);
    return result;
}

int addSurfaceLoop(const std::vector<int>& surfaceTags, int tag)
{
    int ierr = 0;
    std::vector<int> copy(surfaceTags);
    int result = gmshModelGeoAddSurfaceLoop(copy.data(), copy.size(), tag, &ierr);
    Check(ierr);
    return result;
}

int addVolume(const std::vector<int>& shellTags, int tag)
{
    int ierr = 0;
    std::vector<int> copy(shellTags);
    int result = gmshModelGeoAddVolume(copy.data(), copy.size(), tag, &ierr);
    Check(ierr);
    return result;
}

void synchronize()
{
    int ierr = 0;
    // Moves the geo kernel's entities into the model; entities added through geo are not visible
    // to model queries until this runs.
    gmshModelGeoSynchronize(&ierr);
    Check(ierr);
}
}  // namespace geo

namespace occ {
void importShapes(const std::string& fileName, DimTags& outDimTags, bool highestDimOnly,
                  const std::string& format)
{
    int ierr = 0;
    GmshArray<int> raw;
    // highestDimOnly is passed as 1 or 0; the imported entities come back as flat pairs and are
    // split by ToDimTags.
    gmshModelOccImportShapes(fileName.c_str(), &raw.data, &raw.size, highestDimOnly ? 1 : 0,
                             format.c_str(), &ierr);
    Check(ierr);
    outDimTags = ToDimTags(raw.data, raw.size);
}

void importShapesNativePointer(const void* shape, DimTags& outDimTags, bool highestDimOnly)
{
    int ierr = 0;
    GmshArray<int> raw;
    // The shape pointer is handed to gmsh unchanged; this wrapper neither reads nor frees it.
    gmshModelOccImportShapesNativePointer(shape, &raw.data, &raw.size, highestDimOnly ? 1 : 0,
                                          &ierr);
    Check(ierr);
    outDimTags = ToDimTags(raw.data, raw.size);
}

void getBoundingBox(int dim, int tag, double& xmin, double& ymin, double& zmin, double& xmax,
                    double& ymax, double& zmax)
{
    int ierr = 0;
    gmshModelOccGetBoundingBox(dim, tag, &xmin, &ymin, &zmin, &xmax, &ymax, &zmax, &ierr);
    Check(ierr);
}

void getEntities(DimTags& dimTags, int dim)
{
    int ierr = 0;
    GmshArray<int> raw;
    gmshModelOccGetEntities(&raw.data, &raw.size, dim, &ierr);
    Check(ierr);
    dimTags = ToDimTags(raw.data, raw.size);
}

void remove(const DimTags& dimTags, bool recursive)
{
    int ierr = 0;
    std::vector<int> flat = FlattenDimTags(dimTags);
    gmshModelOccRemove(flat.data(), flat.size(), recursive ? 1 : 0, &ierr);
    Check(ierr);
}

void synchronize()
{
    int ierr = 0;
    // Moves the OCC kernel's entities into the model, as geo::synchronize does for the geo kernel.
    gmshModelOccSynchronize(&ierr);
    Check(ierr);
}
}  // namespace occ
}  // namespace model

namespace logger {
void start()
{
    int ierr = 0;
    gmshLoggerStart(&ierr);
    Check(ierr);
}

void get(std::vector<std::string>& log)
{
    int ierr = 0;
    char** raw = nullptr;
    std::size_t count = 0;
    // Each message is freed through TakeString, then the pointer array; Check comes last, so a
    // failing call still releases everything.
    gmshLoggerGet(&raw, &count, &ierr);
    log.clear();
    for (std::size_t i = 0; i < count; ++i) log.push_back(TakeString(raw[i]));
    if (raw) gmshFree(raw);
    Check(ierr);
}

void stop()
{
    int ierr = 0;
    gmshLoggerStop(&ierr);
    Check(ierr);
}
}  // namespace logger

namespace plugin {
void setNumber(const std::string& name, const std::string& option, double value)
{
    int ierr = 0;
    // Plugin failures throw; unlike option setters, no unknown name is skipped here.
    gmshPluginSetNumber(name.c_str(), option.c_str(), value, &ierr);
    Check(ierr);
}

void run(const std::string& name)
{
    int ierr = 0;
    gmshPluginRun(name.c_str(), &ierr);
    Check(ierr);
}
}  // namespace plugin

}  // namespace Vorn::Gmsh
