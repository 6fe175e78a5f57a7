// The Python MasterMesh: the static members of PyMasterMesh and their
// registration from the table MasterMesh.def.
#include "python/Mesh/PyMasterMesh.h"

#include <pybind11/stl.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <unordered_set>

#include "core/Log/Log.h"
#include "geomkit/GEOM_Object.h"
#include "model/ModelOperations/Model.h"
#include "python/Geometry/GeomHandles.h"
#include "python/Mesh/MeshBindings.h"

namespace py = pybind11;

namespace Vorn {

namespace {

// Each wrapper below reaches the process-wide master mesh through this accessor on every call, so
// no wrapper keeps a reference of its own between calls.
MasterMesh& Master() { return MasterMesh::getInstance(); }

// Packs the argument names of one table line into an array whose size is the number of names, so
// the count is a compile-time constant; StaticArgNames("id", "nodeIds") gives a std::array<const
// char*, 2>.
template <class... S>
constexpr std::array<const char*, sizeof...(S)> StaticArgNames(S... names)
{
    return {{names...}};
}

// Expands the index sequence into one py::arg per name, matched by position to the function's
// parameters; with N == 2 it passes py::arg(names[0]), py::arg(names[1]).
template <class Cls, class R, class... A, std::size_t N, std::size_t... I>
void DefStatic(Cls& cls, const char* name, R (*function)(A...), const char* doc,
               const std::array<const char*, N>& names, std::index_sequence<I...>)
{
    cls.def_static(name, function, doc, py::arg(names[I])...);
}

// One table line: the method's docstring, and the table names every argument
// of the method.
template <class Cls, class R, class... A, std::size_t N>
void BindStatic(Cls& cls, const char* name, R (*function)(A...), const char* doc,
                const std::array<const char*, N>& names)
{
    // A table line naming too few or too many arguments stops the build instead of registering
    // keyword names that sit on the wrong parameters.
    static_assert(N == sizeof...(A), "the table must name every argument of the method");
    DefStatic(cls, name, function, doc, names, std::make_index_sequence<N>{});
}

// create_node_set and create_element_set on the ID of a set item of the
// model that holds the master mesh: the item's set takes the IDs by the rule
// of the item's hand edits (MeshSetInstance::SaveUpdatedMeshReference). The
// item keeps its kind, an added ID must name an element (node) of the master
// mesh, and IDs the set names already may stay (a loaded set keeps what its
// file named). A refusal raises ValueError naming the item and changes
// nothing. False, nothing done, when no item holds the set.
bool ReplaceSetOfItem(const std::string& call, int id, MeshReferenceType type, const std::unordered_set<int>& ids)
{
    // With no holder model, or no item for this ID, the description stays empty and the caller
    // creates a plain set instead.
    const Model* holder = Model::MasterMeshHolder();
    const std::string item = holder ? holder->DescribeMeshSetItem(id) : std::string();
    if (item.empty()) return false;
    const std::string fn = "Vorn::PyMasterMesh::" + call;
    const std::string belongs = call + ": mesh set " + std::to_string(id) + " belongs to " + item;
    const MeshReference* held = Master().GetMeshSet(id);
    // The kind is checked before anything is written, so a mismatch changes nothing; a set the
    // master mesh does not hold yet (null) skips the check.
    if (held && held->GetMeshReferenceType() != type) {
        const bool nodes = held->GetMeshReferenceType() == MeshReferenceType::NODE_SET;
        const std::string message = belongs + ", which holds a " + (nodes ? "node" : "element") +
                                    " set; a set item keeps its kind (" +
                                    (nodes ? "create_node_set" : "create_element_set") +
                                    " changes its members; delete the item and add it again for a set of the "
                                    "other kind). Nothing was changed.";
        VORN_LOG_ERROR(message, fn.c_str());
        throw std::invalid_argument(message);
    }
    // ReplaceMeshSetMembers refuses in two ways, by returning false or by throwing
    // invalid_argument; both are raised again with the owning item named in front of the reason.
    try {
        if (!Master().ReplaceMeshSetMembers(id, type, ids)) {
            throw std::runtime_error(belongs + ": its members could not be changed (the log says why).");
        }
    } catch (const std::invalid_argument& e) {
        throw std::invalid_argument(belongs + ": " + e.what());
    }
    return true;
}

}  // namespace

ShapeModelMap PyMasterMesh::ToShapeModelMap(const py::dict& models)
{
    ShapeModelMap map;
    for (const auto& item : models) {
        // Keys must be Python str; an int key such as 3 is refused rather than converted.
        if (!py::isinstance<py::str>(item.first)) {
            throw std::invalid_argument("element models: keys must be ElementShape numbers written as strings.");
        }
        const std::string key = item.first.cast<std::string>();
        int shape = 0;
        std::size_t used = 0;
        // stoi throws on text that is no number or is out of int range; used is set to 0 so both
        // cases fail the check below.
        try {
            shape = std::stoi(key, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        // The empty test is needed because an empty key gives used == 0 == key.size(). '3' passes
        // (shape 3, one character used); '3a' uses one of its two characters and is refused; '19'
        // is out of range.
        if (key.empty() || used != key.size() || shape < 1 || shape > 18) {
            throw std::invalid_argument("element models: '" + key + "' is no ElementShape number (1 to 18).");
        }
        // The value may be a plain Python int or a bound SolverElementType; both become a number
        // and face the same range check.
        if (!py::isinstance<py::int_>(item.second) && !py::isinstance<SolverElementType>(item.second)) {
            throw std::invalid_argument("element models: the value of '" + key +
                                        "' must be a SolverElementType number.");
        }
        const long long value = py::isinstance<py::int_>(item.second)
                                    ? item.second.cast<long long>()
                                    : static_cast<long long>(item.second.cast<SolverElementType>());
        // Numbers from 0 to the number of C3D8SH pass; -1, or anything above C3D8SH, raises before
        // the map is used.
        if (value < 0 || value > static_cast<long long>(SolverElementType::C3D8SH)) {
            throw std::invalid_argument("element models: " + std::to_string(value) + " (for '" + key +
                                        "') is no SolverElementType number.");
        }
        // Two keys naming the same shape, such as '3' and then '03', both land here, and the one
        // iterated later overwrites the earlier.
        map[static_cast<ElementShape>(shape)] = static_cast<SolverElementType>(value);
    }
    return map;
}

void PyMasterMesh::run_local_debug_viewer() {}

PyNodeSet PyMasterMesh::create_node_set(int id, const std::unordered_set<int>& nodeIds)
{
    if (!ReplaceSetOfItem("create_node_set", id, MeshReferenceType::NODE_SET, nodeIds)) {
        return PyNodeSet(*Master().CreateNodeSet(id, nodeIds));
    }
    // The copy is built from the set as the master mesh now holds it, so it may also contain IDs
    // the set already named and kept, not only nodeIds.
    NodeSet copy(id);
    copy.SetNodeIds(Master().GetMeshSet(id)->GetNodeIds());
    return PyNodeSet(copy);
}

PyElementSet PyMasterMesh::create_element_set(int id, const std::unordered_set<int>& elementIds)
{
    // Same flow as create_node_set, for element IDs.
    if (!ReplaceSetOfItem("create_element_set", id, MeshReferenceType::ELEMENT_SET, elementIds)) {
        return PyElementSet(*Master().CreateElementSet(id, elementIds));
    }
    ElementSet copy(id);
    copy.SetElementIds(Master().GetMeshSet(id)->GetElementIds());
    return PyElementSet(copy);
}

PyMeshReference PyMasterMesh::get_mesh_set(int id)
{
    MeshReference* set = Master().GetMeshSet(id);
    if (!set) throw std::runtime_error("get_mesh_set: Could not find mesh set for ID " + std::to_string(id));
    // A fresh MeshReference with the same component ID and type is filled with both ID sets, so
    // Python gets a base PyMeshReference whatever the set's kind, and edits to it do not reach the
    // master mesh.
    MeshReference copy(set->GetComponentId(), set->GetMeshReferenceType());
    copy.SetElementIds(set->GetElementIds());
    copy.SetNodeIds(set->GetNodeIds());
    return PyMeshReference(copy);
}

PyComponentMesh PyMasterMesh::get_component_mesh(int id)
{
    ComponentMesh* component = Master().GetComponentMesh(id);
    // An unknown ID raises RuntimeError rather than returning an empty wrapper.
    if (!component) {
        throw std::runtime_error("get_component_mesh: Could not find component mesh for ID " + std::to_string(id));
    }
    return PyComponentMesh(*component);
}

bool PyMasterMesh::insert_mesh_reference(const MeshReference& reference)
{
    return Master().InsertMeshReference(reference);
}

bool PyMasterMesh::delete_mesh_set(int id)
{
    // A set that an item holds goes with its item: deleting it alone would
    // leave the item naming a set the master mesh no longer holds.
    const Model* holder = Model::MasterMeshHolder();
    const std::string item = holder ? holder->DescribeMeshSetItem(id) : std::string();
    if (!item.empty()) {
        const std::string message = "delete_mesh_set: mesh set " + std::to_string(id) + " belongs to " + item +
                                    "; delete the item (Model.delete_model_instance) to delete its set. Nothing "
                                    "was deleted.";
        VORN_LOG_ERROR(message, "Vorn::PyMasterMesh::delete_mesh_set");
        throw std::invalid_argument(message);
    }
    // Only sets that no item holds reach this call; its result is passed through unchanged.
    return Master().DeleteMeshSet(id);
}
std::vector<Element> PyMasterMesh::get_all_elements() { return Master().GetAllElements(); }
Node PyMasterMesh::get_node_definition(int nodeId) { return Master().GetNodeDefinition(nodeId); }
Element PyMasterMesh::get_element_definition(int elementId) { return Master().GetElementDefinition(elementId); }
std::vector<ElementCoupling> PyMasterMesh::get_distributed_couplings() { return Master().GetDistributingCouplings(); }
std::vector<ElementCoupling> PyMasterMesh::get_kinematic_couplings() { return Master().GetKinematicCouplings(); }

std::vector<Element> PyMasterMesh::get_elements_associated_with_node(int nodeId)
{
    return Master().GetElementsAssociatedWithNode(nodeId);
}

std::vector<Element> PyMasterMesh::get_elements_near_position(const XYZ& position)
{
    return Master().GetElementsNearPosition(position);
}

std::vector<int> PyMasterMesh::get_boundary_node_ids(const std::vector<int>& elementIds)
{
    return Master().GetBoundaryNodeIDs(elementIds);
}

std::vector<std::vector<int>> PyMasterMesh::get_boundary_node_pairs(const std::vector<int>& elementIds)
{
    std::vector<std::vector<int>> pairs;
    // Each free edge becomes a two-element list of its first two node IDs, so Python receives a
    // list of pairs.
    for (const auto& edge : Master().GetFreeElementEdges(elementIds)) pairs.push_back({edge[0], edge[1]});
    return pairs;
}

std::vector<opencascade::handle<GEOM_Object>> PyMasterMesh::get_bounding_wires_for_elements(
    const std::vector<int>& elementIds)
{
    return Master().GenerateBoundingWiresForElements(elementIds);
}

Node PyMasterMesh::add_node(const XYZ& position, bool preview) { return Master().AddNode(position, preview); }

std::vector<Node> PyMasterMesh::add_nodes(std::vector<XYZ> positions, bool preview)
{
    return Master().AddNodes(positions, preview);
}

std::vector<std::uint64_t> PyMasterMesh::get_all_node_ids() { return Master().GetAllNodeIDs(); }
std::vector<std::uint64_t> PyMasterMesh::get_active_node_ids() { return Master().GetActiveNodeIDs(); }
std::vector<std::uint64_t> PyMasterMesh::get_deleted_node_ids() { return Master().GetDeletedNodeIDs(); }

bool PyMasterMesh::delete_nodes(py::set nodeIds, py::set elementIdsOut, py::set nodeIdsOut)
{
    std::unordered_set<int> ids;
    // Each member is cast to int before anything is deleted, so a non-integer member raises with
    // the mesh unchanged.
    for (py::handle item : nodeIds) ids.insert(item.cast<int>());
    std::vector<Element> affected;
    std::unordered_set<int> orphaned;
    const bool result = Master().DeleteNodes(ids, affected, orphaned, true);
    // The Python sets are filled in place with add; the caller's set objects receive the IDs and
    // keep whatever they already held.
    for (const Element& element : affected) elementIdsOut.add(py::int_(element.ElementId));
    for (int node : orphaned) nodeIdsOut.add(py::int_(node));
    return result;
}

MeshTransaction PyMasterMesh::add_element(int componentId, ElementShape shape, const ElementData& data)
{
    return Master().AddElement(componentId, shape, data);
}

MeshTransaction PyMasterMesh::add_elements(int componentId, std::vector<ElementShape> shapes,
                                           std::vector<int> existingNodes, std::vector<double> addedNodes,
                                           std::vector<ElementData> data, std::vector<SolverElementType> models,
                                           ElementAttributes attributes, bool preview)
{
    return Master().AddElements(componentId, std::move(shapes), std::move(existingNodes), std::move(addedNodes),
                                std::move(data), std::move(models), std::move(attributes), preview);
}

bool PyMasterMesh::delete_elements(const std::unordered_set<int>& elementIds, py::list nodeIdsOut)
{
    std::unordered_set<int> orphaned;
    const bool result = Master().DeleteElements(elementIds, orphaned, true);
    for (int node : orphaned) nodeIdsOut.append(py::int_(node));
    // The count is the list's length after appending, so IDs the caller passed in the list are
    // counted along with the orphaned ones.
    VORN_LOG_INFO("PyAPI (delete_elements): orphaned node IDs count " + std::to_string(py::len(nodeIdsOut)),
                  "Vorn::PyMasterMesh::delete_elements");
    return result;
}

std::vector<MeshTransaction> PyMasterMesh::reverse_normals(const std::vector<int>& elementIds,
                                                           py::list reversedIdsOut, const py::dict& models)
{
    // The models dict is converted before the master mesh is called, so a bad dict raises
    // ValueError with nothing reversed.
    ShapeModelMap map = ToShapeModelMap(models);
    std::vector<int> reversed;
    std::vector<MeshTransaction> result = Master().ReverseNormals(elementIds, reversed, map);
    for (int id : reversed) reversedIdsOut.append(py::int_(id));
    return result;
}

std::map<int, float> PyMasterMesh::check_quality_2d(QualityMeasure measure, ComparisonCondition condition,
                                                    double threshold, const std::vector<std::uint64_t>& elementIds)
{
    return Master().CheckQuality2D(measure, condition, threshold, elementIds);
}

namespace {

// Three finite values within the single-precision range, narrowed as the
// master mesh takes them.
std::vector<float> Triple(const std::vector<double>& values, const char* what)
{
    // Any length other than 3 is refused: a 2D point [1, 2] raises, naming the 2 values given.
    if (values.size() != 3) {
        throw std::invalid_argument(std::string(what) + " must hold exactly 3 values, " +
                                    std::to_string(values.size()) + " were given.");
    }
    std::vector<float> narrowed;
    for (double v : values) {
        // NaN and infinities fail isfinite; a magnitude above the float maximum would overflow in
        // the cast, so 1e39 is refused while 3.0e38 passes and is narrowed.
        if (!std::isfinite(v) || std::fabs(v) > static_cast<double>(std::numeric_limits<float>::max())) {
            throw std::invalid_argument(std::string(what) + " must hold finite numbers within the single-precision range.");
        }
        narrowed.push_back(static_cast<float>(v));
    }
    return narrowed;
}

}  // namespace

std::vector<Node> PyMasterMesh::mirror_nodes(std::vector<int> nodeIds, const std::vector<double>& planePoint,
                                             const std::vector<double>& planeNormal, const py::dict& models,
                                             bool preview)
{
    // Point, normal and models are all checked before the master mesh is touched, so any
    // ValueError leaves the mesh unchanged.
    std::vector<float> point = Triple(planePoint, "mirror_nodes: the plane point");
    std::vector<float> normal = Triple(planeNormal, "mirror_nodes: the plane normal");
    ShapeModelMap map = ToShapeModelMap(models);
    return Master().MirrorNodes(std::move(nodeIds), std::move(point), std::move(normal), map, preview);
}

std::vector<MeshTransaction> PyMasterMesh::mirror_elements(int componentId, std::vector<int> elementIds,
                                                           const std::vector<double>& planePoint,
                                                           const std::vector<double>& planeNormal,
                                                           const py::dict& models, bool preview)
{
    std::vector<float> point = Triple(planePoint, "mirror_elements: the plane point");
    std::vector<float> normal = Triple(planeNormal, "mirror_elements: the plane normal");
    ShapeModelMap map = ToShapeModelMap(models);
    return Master().MirrorElements(componentId, std::move(elementIds), std::move(point), std::move(normal), map,
                                   preview);
}

std::vector<MeshTransaction> PyMasterMesh::translate_nodes(std::vector<int> nodeIds,
                                                           const std::vector<double>& translation,
                                                           const py::dict& models, bool preview)
{
    // The translation is validated as a triple first, so a wrong length or a non-finite value
    // raises before any node moves.
    std::vector<float> vector = Triple(translation, "translate_nodes: the translation");
    ShapeModelMap map = ToShapeModelMap(models);
    return Master().TranslateNodes(std::move(nodeIds), std::move(vector), map, preview);
}

std::vector<MeshTransaction> PyMasterMesh::merge_nodes(const std::vector<int>& nodeIds, int targetNodeId,
                                                       const py::dict& models, bool preview)
{
    ShapeModelMap map = ToShapeModelMap(models);
    return Master().MergeNodes(std::unordered_set<int>(nodeIds.begin(), nodeIds.end()), targetNodeId, map,
                               preview);
}

std::vector<MeshTransaction> PyMasterMesh::merge_by_elements(const std::vector<int>& elementIds, double tolerance,
                                                             const py::dict& models, bool preview)
{
    ShapeModelMap map = ToShapeModelMap(models);
    return Master().MergeByElements(elementIds, tolerance, map, preview);
}

std::vector<ElementData> PyMasterMesh::get_free_element_faces(const std::vector<int>& elementIds)
{
    return Master().GetFreeElementFaces(elementIds);
}

std::vector<std::vector<int>> PyMasterMesh::get_free_element_edges(const std::vector<int>& elementIds)
{
    // Free edges are the same node pairs as the boundary pairs; both names share one
    // implementation.
    return get_boundary_node_pairs(elementIds);
}

bool PyMasterMesh::is_node_orphan(int nodeId) { return Master().IsNodeOrphan(nodeId); }

MeshTransaction PyMasterMesh::copypaste_cutpaste_elements_nodes(const std::unordered_set<int>& elementIds,
                                                                const std::unordered_set<int>& nodeIds,
                                                                int targetComponentId, const py::dict& models,
                                                                bool cut)
{
    ShapeModelMap map = ToShapeModelMap(models);
    // The wrapper takes elements first and nodes second, while the master mesh takes nodes first;
    // the order is swapped here.
    return Master().CopyPaste_CutPaste_ElementsAndNodes(nodeIds, elementIds, targetComponentId, map, cut);
}

bool PyMasterMesh::export_mesh_file(MeshFileFormat format, int componentId)
{
    return Master().ExportMeshFile(format, componentId);
}

// The dimension depends on the shape alone, so this call does not touch the master mesh.
int PyMasterMesh::get_element_dimension_by_type(ElementShape shape) { return GetElementDimension(shape); }

void Python::BindMasterMesh(py::module_& m)
{
    // No py::init is registered and the C++ constructor is deleted, so Python can only call the
    // static methods.
    py::class_<PyMasterMesh> cls(m, "MasterMesh",
                                 "The process-wide master mesh, which every model and mesh refers to; static "
                                 "methods only (the first call creates it).");
// Each table line VORN_PY_STATIC(name, doc, argument names...) becomes a BindStatic call; #NAME
// makes the Python name equal to the C++ member name, so VORN_PY_STATIC(get_mesh_set, doc, "id")
// registers MasterMesh.get_mesh_set(id). The #undef keeps the macro local to this table.
#define VORN_PY_STATIC(NAME, DOC, ...) \
    BindStatic(cls, #NAME, &PyMasterMesh::NAME, DOC, StaticArgNames(__VA_ARGS__));
#include "python/Mesh/MasterMesh.def"
#undef VORN_PY_STATIC
}

}  // namespace Vorn
