// The Python MasterMesh: static functions that fetch the process-wide master
// mesh, call one of its operations and convert arguments and results.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <stdexcept>

#include "core/Diagnostics/LumarcException.h"
#include "core/Log/Log.h"
#include "geomkit/GEOM_Object.h"
#include "mesh/Entities/MasterMeshStructure/MasterMesh.h"
#include "python/Geometry/GeomHandles.h"
#include "python/Mesh/MeshBindings.h"
#include "python/Mesh/PyMeshReference.h"

namespace py = pybind11;

namespace Vorn::Python {

namespace {

MasterMesh& Master() { return MasterMesh::getInstance(); }

class PyMasterMesh {};

}  // namespace

void BindMasterMesh(py::module_& m)
{
    py::class_<PyMasterMesh>(m, "MasterMesh")
        .def_static("run_local_debug_viewer", []() {})
        .def_static("create_node_set",
                    [](int id, const std::unordered_set<int>& ids) { return PyNodeSet(*Master().CreateNodeSet(id, ids)); })
        .def_static("create_element_set",
                    [](int id, const std::unordered_set<int>& ids) {
                        return PyElementSet(*Master().CreateElementSet(id, ids));
                    })
        .def_static("get_mesh_set",
                    [](int id) {
                        MeshReference* set = Master().GetMeshSet(id);
                        if (!set) throw std::runtime_error("get_mesh_set: Could not find mesh set for ID " + std::to_string(id));
                        MeshReference copy(set->GetComponentId(), set->GetMeshReferenceType());
                        copy.SetElementIds(set->GetElementIds());
                        copy.SetNodeIds(set->GetNodeIds());
                        return PyMeshReference(copy);
                    })
        .def_static("get_component_mesh",
                    [](int id) {
                        ComponentMesh* component = Master().GetComponentMesh(id);
                        if (!component) {
                            throw std::runtime_error("get_component_mesh: Could not find component mesh for ID " +
                                                     std::to_string(id));
                        }
                        return PyComponentMesh(*component);
                    })
        .def_static("insert_mesh_reference",
                    [](const MeshReference& reference) { return Master().InsertMeshReference(reference); })
        .def_static("delete_mesh_set", [](int id) { return Master().DeleteMeshSet(id); })
        .def_static("get_all_elements", []() { return Master().GetAllElements(); })
        .def_static("get_node_definition", [](int id) { return Master().GetNodeDefinition(id); })
        .def_static("get_element_definition", [](int id) { return Master().GetElementDefinition(id); })
        .def_static("get_distributed_couplings", []() { return Master().GetDistributingCouplings(); })
        .def_static("get_kinematic_couplings", []() { return Master().GetKinematicCouplings(); })
        .def_static("get_elements_associated_with_node",
                    [](int nodeId) { return Master().GetElementsAssociatedWithNode(nodeId); }, py::arg("node_id"))
        .def_static("get_elements_near_position",
                    [](const XYZ& position) { return Master().GetElementsNearPosition(position); },
                    py::arg("position"))
        .def_static("get_boundary_node_ids",
                    [](const std::vector<int>& ids) { return Master().GetBoundaryNodeIDs(ids); },
                    py::arg("element_ids"))
        .def_static("get_boundary_node_pairs",
                    [](const std::vector<int>& ids) {
                        std::vector<std::vector<int>> pairs;
                        for (const auto& edge : Master().GetFreeElementEdges(ids)) pairs.push_back({edge[0], edge[1]});
                        return pairs;
                    },
                    py::arg("element_ids"))
        .def_static("get_bounding_wires_for_elements",
                    [](const std::vector<int>& ids) { return Master().GenerateBoundingWiresForElements(ids); },
                    py::arg("element_ids"))
        .def_static("add_node", [](const XYZ& position, bool preview) { return Master().AddNode(position, preview); })
        .def_static("add_nodes",
                    [](std::vector<XYZ> positions, bool preview) { return Master().AddNodes(positions, preview); })
        .def_static("get_all_node_ids", []() { return Master().GetAllNodeIDs(); })
        .def_static("get_active_node_ids", []() { return Master().GetActiveNodeIDs(); })
        .def_static("get_deleted_node_ids", []() { return Master().GetDeletedNodeIDs(); })
        .def_static("delete_nodes",
                    [](py::set nodeIds, py::set elementIdsOut, py::set nodeIdsOut) {
                        std::unordered_set<int> ids;
                        for (py::handle item : nodeIds) ids.insert(item.cast<int>());
                        std::vector<Element> affected;
                        std::unordered_set<int> orphaned;
                        const bool result = Master().DeleteNodes(ids, affected, orphaned, true);
                        for (const Element& element : affected) elementIdsOut.add(py::int_(element.ElementId));
                        for (int node : orphaned) nodeIdsOut.add(py::int_(node));
                        return result;
                    })
        .def_static("add_element",
                    [](int componentId, ElementShape shape, const ElementData& data) {
                        return Master().AddElement(componentId, shape, data);
                    })
        .def_static("add_elements",
                    [](int componentId, std::vector<ElementShape> shapes, std::vector<int> existing,
                       std::vector<double> added, std::vector<ElementData> data, std::vector<SolverElementType> models,
                       ElementAttributes attributes, bool preview) {
                        return Master().AddElements(componentId, std::move(shapes), std::move(existing),
                                                    std::move(added), std::move(data), std::move(models),
                                                    std::move(attributes), preview);
                    })
        .def_static("delete_elements",
                    [](const std::unordered_set<int>& elementIds, py::list nodeIdsOut) {
                        std::unordered_set<int> orphaned;
                        const bool result = Master().DeleteElements(elementIds, orphaned, true);
                        for (int node : orphaned) nodeIdsOut.append(py::int_(node));
                        Log::Info("PyAPI (delete_elements): orphaned node IDs count " +
                                      std::to_string(py::len(nodeIdsOut)),
                                  "Vorn::PyMasterMesh::delete_elements", __FILE__, __LINE__);
                        return result;
                    })
        .def_static("get_free_element_faces",
                    [](const std::vector<int>& ids) { return Master().GetFreeElementFaces(ids); })
        .def_static("is_node_orphan", [](int id) { return Master().IsNodeOrphan(id); })
        .def_static("export_mesh_file",
                    [](MeshFileFormat format, int componentId) { return Master().ExportMeshFile(format, componentId); })
        .def_static("get_element_dimension_by_type", [](ElementShape shape) { return GetElementDimension(shape); });
}

}  // namespace Vorn::Python
