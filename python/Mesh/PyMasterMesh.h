#pragma once
// The Python MasterMesh: static functions that fetch the process-wide master
// mesh, call one of its operations and convert arguments and results. Python
// cannot construct the class; its methods are registered from the table
// python/Mesh/MasterMesh.def, one line per method, by BindMasterMesh.
#include <pybind11/pybind11.h>

#include <array>
#include <cstdint>
#include <map>
#include <unordered_set>
#include <vector>

#include <Standard_Handle.hxx>

#include "mesh/Entities/ComparisonCondition.h"
#include "mesh/Entities/MasterMeshStructure/MasterMesh.h"
#include "python/Mesh/PyMeshReference.h"

class GEOM_Object;

namespace Vorn {

class PyMasterMesh {
public:
    PyMasterMesh() = delete;

    static void run_local_debug_viewer();
    static PyNodeSet create_node_set(int id, const std::unordered_set<int>& nodeIds);
    static PyElementSet create_element_set(int id, const std::unordered_set<int>& elementIds);
    static PyMeshReference get_mesh_set(int id);
    static PyComponentMesh get_component_mesh(int id);
    static bool insert_mesh_reference(const MeshReference& reference);
    static bool delete_mesh_set(int id);
    static std::vector<Element> get_all_elements();
    static Node get_node_definition(int nodeId);
    static Element get_element_definition(int elementId);
    static std::vector<ElementCoupling> get_distributed_couplings();
    static std::vector<ElementCoupling> get_kinematic_couplings();
    static std::vector<Element> get_elements_associated_with_node(int nodeId);
    static std::vector<Element> get_elements_near_position(const XYZ& position);
    static std::vector<int> get_boundary_node_ids(const std::vector<int>& elementIds);
    static std::vector<std::vector<int>> get_boundary_node_pairs(const std::vector<int>& elementIds);
    static std::vector<opencascade::handle<GEOM_Object>> get_bounding_wires_for_elements(
        const std::vector<int>& elementIds);
    static Node add_node(const XYZ& position, bool preview);
    static std::vector<Node> add_nodes(std::vector<XYZ> positions, bool preview);
    static std::vector<std::uint64_t> get_all_node_ids();
    static std::vector<std::uint64_t> get_active_node_ids();
    static std::vector<std::uint64_t> get_deleted_node_ids();
    // Deletes the nodes of the first set; the IDs of the deleted elements go
    // into the second set, the nodes left without elements into the third.
    static bool delete_nodes(pybind11::set nodeIds, pybind11::set elementIdsOut, pybind11::set nodeIdsOut);
    static MeshTransaction add_element(int componentId, ElementShape shape, const ElementData& data);
    static MeshTransaction add_elements(int componentId, std::vector<ElementShape> shapes,
                                        std::vector<int> existingNodes, std::vector<double> addedNodes,
                                        std::vector<ElementData> data, std::vector<SolverElementType> models,
                                        ElementAttributes attributes, bool preview);
    // Deletes the elements; the nodes left without elements are appended to
    // the list.
    static bool delete_elements(const std::unordered_set<int>& elementIds, pybind11::list nodeIdsOut);
    // Reverses the node order of triangles and quadrangles; the IDs of the
    // reversed elements are appended to the list.
    static std::vector<MeshTransaction> reverse_normals(const std::vector<int>& elementIds,
                                                        pybind11::list reversedIdsOut, const pybind11::dict& models);
    static std::map<int, float> check_quality_2d(QualityMeasure measure, ComparisonCondition condition,
                                                 double threshold, const std::vector<std::uint64_t>& elementIds);
    // The editing methods: points, normals and vectors are lists of exactly
    // three finite numbers in the single-precision range, a normal is not
    // zero, a tolerance is finite and not negative, and what an edit computes
    // stays within single precision (ValueError otherwise, nothing changed);
    // any other refusal is the master mesh's empty result.
    static std::vector<Node> mirror_nodes(std::vector<int> nodeIds, const std::vector<double>& planePoint,
                                          const std::vector<double>& planeNormal, const pybind11::dict& models,
                                          bool preview);
    static std::vector<MeshTransaction> mirror_elements(int componentId, std::vector<int> elementIds,
                                                        const std::vector<double>& planePoint,
                                                        const std::vector<double>& planeNormal,
                                                        const pybind11::dict& models, bool preview);
    static std::vector<MeshTransaction> translate_nodes(std::vector<int> nodeIds,
                                                        const std::vector<double>& translation,
                                                        const pybind11::dict& models, bool preview);
    // The node IDs as a set: a repeated ID counts once.
    static std::vector<MeshTransaction> merge_nodes(const std::vector<int>& nodeIds, int targetNodeId,
                                                    const pybind11::dict& models, bool preview);
    static std::vector<MeshTransaction> merge_by_elements(const std::vector<int>& elementIds, double tolerance,
                                                          const pybind11::dict& models, bool preview);
    static std::vector<ElementData> get_free_element_faces(const std::vector<int>& elementIds);
    static std::vector<std::vector<int>> get_free_element_edges(const std::vector<int>& elementIds);
    static bool is_node_orphan(int nodeId);
    static MeshTransaction copypaste_cutpaste_elements_nodes(const std::unordered_set<int>& elementIds,
                                                             const std::unordered_set<int>& nodeIds,
                                                             int targetComponentId, const pybind11::dict& models,
                                                             bool cut);
    static bool export_mesh_file(MeshFileFormat format, int componentId);
    static int get_element_dimension_by_type(ElementShape shape);

    // The shape-to-solver-type map of the editing methods from a Python dict
    // of str (an ElementShape number in decimal) to int (a SolverElementType
    // number); a new map per call. Anything else raises ValueError.
    static ShapeModelMap ToShapeModelMap(const pybind11::dict& models);
};

namespace Python {
void BindMasterMesh(pybind11::module_& m);
}  // namespace Python

}  // namespace Vorn
