// The mesh API of the module: enumerations, records and settings, the mesh
// wrappers and the master mesh's static functions, registered in this order.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <sstream>
#include <stdexcept>

#include "mesh/Entities/MasterMeshStructure/ComponentMesh.h"
#include "mesh/Entities/MeshElement.h"
#include "mesh/Entities/Mesh.h"
#include "mesh/MeshFactory/MeshFactory.h"
#include "mesh/Settings/MeshSettings.h"
#include "python/Bindings.h"
#include "python/Common/PathArgument.h"
#include "python/Geometry/GeomHandles.h"
#include "python/Mesh/MeshBindings.h"
#include "python/Mesh/MesherBindings.h"
#include "python/Mesh/PyMeshReference.h"

namespace py = pybind11;

namespace Vorn::Python {

namespace {

// Registers the first enumerations and plain records. Node, ElementReferences and Element bind
// fields but no py::init, so calling Node() or Element() from Python raises TypeError; instances
// only reach Python as results of C++ calls. ElementReferences is bound before Element, so the
// signature of Element's ElementReferences field already shows the Python type name.
void BindRecordsHead(py::module_& m)
{
    // export_values also binds ZERO, ONE, TWO and THREE as module attributes, so m.TWO works as
    // well as ElementDimension.TWO. Every enum below does the same, and a later export of a name
    // overwrites the module attribute an earlier one set.
    py::enum_<ElementDimension>(m, "ElementDimension")
        .value("ZERO", ElementDimension::ZERO)
        .value("ONE", ElementDimension::ONE)
        .value("TWO", ElementDimension::TWO)
        .value("THREE", ElementDimension::THREE)
        .export_values();

    py::class_<Node>(m, "Node")
        .def_readwrite("NodeId", &Node::NodeId)
        .def_readwrite("Position", &Node::Position);

    py::class_<ElementReferences>(m, "ElementReferences")
        .def_readwrite("ComponentMeshId", &ElementReferences::ComponentMeshId)
        .def_readwrite("ElementSetStorageID", &ElementReferences::ElementSetStorageID)
        .def_readwrite("WasFound", &ElementReferences::WasFound);

    py::class_<Element>(m, "Element")
        .def_readwrite("ElementReferences", &Element::ElementReferences)
        .def_readwrite("ElementId", &Element::ElementId)
        .def_readwrite("ElementShape", &Element::ElementShape)
        .def_readwrite("NodeIDs", &Element::NodeIDs)
        .def_readwrite("ElementModel", &Element::ElementModel);

    py::enum_<MeshReferenceType>(m, "MeshReferenceType")
        .value("UNDETERMINED", MeshReferenceType::UNDETERMINED)
        .value("ELEMENT_SET", MeshReferenceType::ELEMENT_SET)
        .value("NODE_SET", MeshReferenceType::NODE_SET)
        .export_values();

    // ElementCoupling is the one record in this group with a constructor. mesh_component_id and
    // master_node_id are fixed once it is built, while node_ids, beam_repr_ids and weights are
    // replaced by assignment. With pybind11/stl.h each getter returns a new Python set or list, so
    // c.node_ids.add(7) changes only that copy; write c.node_ids = c.node_ids | {7} instead. The
    // node_ids setter goes through SetSlaveNodes and its getter through GetNodeIDs, so those two
    // must agree on what the set holds. get_beam_repr_ids returns the same values as the
    // beam_repr_ids getter.
    py::class_<ElementCoupling>(m, "ElementCoupling")
        .def(py::init<int, int>(), py::arg("mesh_component_id"), py::arg("master_node_id"),
             "Create a new coupling given a component-mesh ID and a master-node ID.")
        .def_property_readonly("mesh_component_id", &ElementCoupling::GetMeshComponentId,
                               "ID of the component mesh this coupling belongs to.")
        .def_property_readonly("master_node_id", &ElementCoupling::GetMasterNodeId, "ID of the master node.")
        .def_property(
            "node_ids", [](const ElementCoupling& c) { return c.GetNodeIDs(); },
            [](ElementCoupling& c, const std::set<int>& ids) { c.SetSlaveNodes(ids); },
            "Set of slave-node IDs (master excluded).")
        .def_property(
            "beam_repr_ids", [](const ElementCoupling& c) { return c.GetRepresentationBeamIds(); },
            [](ElementCoupling& c, const std::set<int>& ids) { c.SetRepresentationBeamIds(ids); },
            "Set of beam representation IDs.")
        .def_property(
            "weights", [](const ElementCoupling& c) { return c.GetWeights(); },
            [](ElementCoupling& c, const std::vector<double>& w) { c.SetWeights(w); },
            "Weight values associated with the coupling.")
        .def("is_kinematic_coupling", &ElementCoupling::IsKinematicCoupling,
             "True if this is a kinematic (rigid) coupling.")
        .def("get_beam_repr_ids", &ElementCoupling::GetRepresentationBeamIds,
             "Beam IDs visually representing the coupling")
        .def("__repr__", [](const ElementCoupling& c) {
            // The repr shows counts, not IDs, so it stays short for large couplings. For component
            // 3, master node 10, four slave nodes and no beams it reads <ElementCoupling
            // mesh_component_id=3 master_node_id=10 node_count=4 beam_repr_id_count=0>.
            std::ostringstream out;
            out << "<ElementCoupling mesh_component_id=" << c.GetMeshComponentId()
                << " master_node_id=" << c.GetMasterNodeId() << " node_count=" << c.GetNodeIDs().size()
                << " beam_repr_id_count=" << c.GetRepresentationBeamIds().size() << ">";
            return out.str();
        });
}

// Registers the element, algorithm and recombination enumerations. The Python values keep their
// C++ numeric values; the order of the .value calls only sets the order in which __members__ lists
// them.
void BindEnumerations(py::module_& m)
{
    // POINT_1NODE and the 8-, 20- and 15-node shapes come after PYRAMID_14NODE_SECOND_ORDER, and
    // __members__ shows them in that order rather than grouped by element family.
    py::enum_<ElementShape>(m, "ElementShape")
        .value("LINE_2NODE", ElementShape::LINE_2NODE)
        .value("TRIANGLE_3NODE", ElementShape::TRIANGLE_3NODE)
        .value("QUADRANGLE_4NODE", ElementShape::QUADRANGLE_4NODE)
        .value("TETRAHEDRON_4NODE", ElementShape::TETRAHEDRON_4NODE)
        .value("HEXAHEDRON_8NODE", ElementShape::HEXAHEDRON_8NODE)
        .value("PRISM_6NODE", ElementShape::PRISM_6NODE)
        .value("PYRAMID_5NODE", ElementShape::PYRAMID_5NODE)
        .value("LINE_3NODE_SECOND_ORDER", ElementShape::LINE_3NODE_SECOND_ORDER)
        .value("TRIANGLE_6NODE_SECOND_ORDER", ElementShape::TRIANGLE_6NODE_SECOND_ORDER)
        .value("QUADRANGLE_9NODE_SECOND_ORDER", ElementShape::QUADRANGLE_9NODE_SECOND_ORDER)
        .value("TETRAHEDRON_10NODE_SECOND_ORDER", ElementShape::TETRAHEDRON_10NODE_SECOND_ORDER)
        .value("HEXAHEDRON_27NODE_SECOND_ORDER", ElementShape::HEXAHEDRON_27NODE_SECOND_ORDER)
        .value("PRISM_18NODE_SECOND_ORDER", ElementShape::PRISM_18NODE_SECOND_ORDER)
        .value("PYRAMID_14NODE_SECOND_ORDER", ElementShape::PYRAMID_14NODE_SECOND_ORDER)
        .value("POINT_1NODE", ElementShape::POINT_1NODE)
        .value("QUADRANGLE_8NODE_SECOND_ORDER", ElementShape::QUADRANGLE_8NODE_SECOND_ORDER)
        .value("HEXAHEDRON_20NODE_SECOND_ORDER", ElementShape::HEXAHEDRON_20NODE_SECOND_ORDER)
        .value("PRISM_15NODE_SECOND_ORDER", ElementShape::PRISM_15NODE_SECOND_ORDER)
        .export_values();

    py::enum_<GenericElementType>(m, "GenericElementType")
        .value("NOT_SPECIFIED", GenericElementType::NOT_SPECIFIED)
        .value("ORPHAN_NODE", GenericElementType::ORPHAN_NODE)
        .value("MASS", GenericElementType::MASS)
        .value("SPRING", GenericElementType::SPRING)
        .value("DASHPOT", GenericElementType::DASHPOT)
        .value("PARTICLE", GenericElementType::PARTICLE)
        .value("BEAM", GenericElementType::BEAM)
        .value("TRUSS", GenericElementType::TRUSS)
        .value("KINCOUP", GenericElementType::KINCOUP)
        .value("DISTCOUP", GenericElementType::DISTCOUP)
        .value("JOINT", GenericElementType::JOINT)
        .value("STRUCTURAL", GenericElementType::STRUCTURAL)
        .value("CONTINUUM", GenericElementType::CONTINUUM)
        .export_values();

    // Registered out of value order: 0, 1, then 24 to 28, then 2 to 23 and
    // 29 to 66.
    static const char* const names[67] = {
        "NOT_SPECIFIED", "NODE", "POU_D_T", "POU_D_E", "POU_C_T", "BARRE", "DIS_T", "DIS_TR", "POU_D_TG",
        "POU_D_T_GD", "RBE2", "RBE3", "DKT", "DST", "DKTG", "Q4G", "Q4GG", "GRILLE_EXCENTRE", "GRILLE_MEMBRANE",
        "MEMBRANE", "COQUE", "_3D", "_3D_SI", "_3D_DIAG", "MASS", "SPRING1", "DASHPOT1", "PD3D", "PC3D", "T3D2",
        "B31", "B32", "B33", "RB3D2", "SPRING2", "SPRINGA", "DASHPOT2", "DASHPOTA", "JOINTC", "DCOUP3D",
        "KCOUP3D", "JOINT3D", "STRI3", "S3", "S3R", "S3RS", "DS3", "S4", "S4R", "S4RS", "S4RSW", "S4R5", "DS4",
        "C3D4", "C3D4H", "C3D5", "C3D5H", "C3D6", "C3D6H", "C3D8", "C3D8H", "C3D8I", "C3D8IH", "C3D8R",
        "C3D8RH", "C3D8S", "C3D8SH"};
    // SolverElementType is built as a named object rather than a chain, so its values can be added
    // in a loop. The loop assumes the index into names equals the enumerator's numeric value:
    // names[24] is registered as value 24.
    py::enum_<SolverElementType> solver(m, "SolverElementType");
    // order holds 2 + 5 + 22 + 38 = 67 entries, each index from 0 to 66 once, matching the 67
    // names. This puts NOT_SPECIFIED, NODE, MASS, SPRING1, DASHPOT1, PD3D and PC3D first in
    // __members__. A new enumerator needs its name in the table, a larger array size and a moved
    // loop bound, or names[v] reads past the array.
    std::vector<int> order{0, 1, 24, 25, 26, 27, 28};
    for (int v = 2; v <= 23; ++v) order.push_back(v);
    for (int v = 29; v <= 66; ++v) order.push_back(v);
    // pybind11 raises an error when one enum registers the same name twice, so every entry of the
    // names table must be distinct.
    for (int v : order) solver.value(names[v], static_cast<SolverElementType>(v));
    // Exporting after all values are added binds all 67 names at module level. NOT_SPECIFIED and
    // MASS also exist in GenericElementType, and this later export replaces those module
    // attributes, so GenericElementType.MASS has to be written in full.
    solver.export_values();

    py::enum_<Target3DMeshType>(m, "Target3DMeshType")
        .value("TETRA", Target3DMeshType::TETRA)
        .value("HEXA", Target3DMeshType::HEXA)
        .export_values();
    py::enum_<Mesh2DAlgorithmChoice>(m, "Mesh2DAlgorithmChoice")
        .value("MESH_ADAPT", Mesh2DAlgorithmChoice::MESH_ADAPT)
        .value("DELAUNAY", Mesh2DAlgorithmChoice::DELAUNAY)
        .value("FRONTAL", Mesh2DAlgorithmChoice::FRONTAL)
        .value("BAMG", Mesh2DAlgorithmChoice::BAMG)
        .value("DELAUNAY_QUAD", Mesh2DAlgorithmChoice::DELAUNAY_QUAD)
        .export_values();
    // BASE_TETRAHEDRALIZATION is the only member, so it is the only algorithm value Python can
    // pass to Mesh3DSettings.
    py::enum_<Mesh3DAlgorithmChoice>(m, "Mesh3DAlgorithmChoice")
        .value("BASE_TETRAHEDRALIZATION", Mesh3DAlgorithmChoice::BASE_TETRAHEDRALIZATION)
        .export_values();
    py::enum_<MeshElementOrder>(m, "MeshElementOrder")
        .value("FIRST", MeshElementOrder::FIRST)
        .value("SECOND", MeshElementOrder::SECOND)
        .export_values();
    py::enum_<RecombineAll>(m, "RecombineAll")
        .value("FALSE", RecombineAll::FALSE)
        .value("TRUE", RecombineAll::TRUE)
        .export_values();
    py::enum_<RecombinationAlgorithm>(m, "RecombinationAlgorithm")
        .value("Simple", RecombinationAlgorithm::Simple)
        .value("Blossom", RecombinationAlgorithm::Blossom)
        .value("SimpleFullQuad", RecombinationAlgorithm::SimpleFullQuad)
        .value("BlossomFullQuad", RecombinationAlgorithm::BlossomFullQuad)
        .export_values();
    // RecombineAll and RecombineNodePositioning both export FALSE and TRUE. This later export
    // wins, so m.FALSE is RecombineNodePositioning.FALSE. Passing it where a RecombineAll is
    // expected raises TypeError, because pybind11 does not convert between enum types; write
    // RecombineAll.FALSE.
    py::enum_<RecombineNodePositioning>(m, "RecombineNodePositioning")
        .value("FALSE", RecombineNodePositioning::FALSE)
        .value("TRUE", RecombineNodePositioning::TRUE)
        .export_values();
}

// Registers the settings objects handed to the meshers. It runs after the enumerations because the
// constructors take MeshElementOrder, Mesh2DAlgorithmChoice and the recombination enums, so their
// signatures can show the Python enum names.
void BindSettings(py::module_& m)
{
    py::class_<EdgeSeedingParameters>(m, "EdgeSeedingParameters",
                                      "One edge seed of a 2D meshing: the number of nodes the curve through "
                                      "three given points gets.")
        .def(py::init([](int n, const XYZ& start, const XYZ& mid, const XYZ& end) {
                 // Braced initialization assigns the four values in the struct's member (or
                 // constructor) order. The lambda's parameter order therefore has to match
                 // EdgeSeedingParameters, or start, mid and end would be swapped silently.
                 return EdgeSeedingParameters{n, start, mid, end};
             }),
             "A seed of number_of_nodes nodes on the curve through edge_start, edge_mid and edge_end.",
             py::arg("number_of_nodes"), py::arg("edge_start"), py::arg("edge_mid"), py::arg("edge_end"))
        .def_readwrite("number_of_nodes", &EdgeSeedingParameters::number_of_nodes)
        .def_readwrite("edge_start", &EdgeSeedingParameters::edge_start)
        .def_readwrite("edge_mid", &EdgeSeedingParameters::edge_mid)
        .def_readwrite("edge_end", &EdgeSeedingParameters::edge_end);

    py::class_<Mesh1DSettings>(m, "Mesh1DSettings", "Settings of a 1D meshing (MeshFactory.create_1d_mesh).")
        .def(py::init<double, MeshElementOrder>(),
             "Line elements of length size (gmsh's size bounds), first or second order.", py::arg("size"),
             py::arg("order"))
        .def("set_element_size", &Mesh1DSettings::SetElementSize, "Sets the element length.", py::arg("size"))
        .def("set_element_order", &Mesh1DSettings::SetElementOrder, "Sets the element order (FIRST or SECOND).",
             py::arg("element_order"))
        .def("get_element_size", &Mesh1DSettings::GetElementSize, "The element length.")
        .def("get_element_order", &Mesh1DSettings::GetElementOrder, "The element order.")
        .def("set_edge_seeding", &Mesh1DSettings::SetEdgeSeedingParameters,
             "Replaces the list of EdgeSeedingParameters (kept, but the 1D mesher does not apply them).",
             py::arg("seeds"))
        .def("get_edge_seeding", &Mesh1DSettings::GetEdgeSeedingParameters, "A copy of the edge seeds.");

    using N = MeshNETGEN2DSettings;
    // py::init matches the eleven parameters by position, so the py::arg names must stay in
    // constructor order. Values given to the float parameters (curvaturesafety, surfmeshcurvfac,
    // grading, linelengthfac and closeedgefac) are narrowed to single precision, so 0.1 is stored
    // as about 0.100000001.
    py::class_<N>(m, "MeshNETGEN2DSettings",
                  "NETGEN-style 2D settings, stored and returned as given: no mesher of the engine uses them.")
        .def(py::init<double, float, float, int, float, float, float, bool, int, int, bool>(),
             "Stores every value as given.", py::arg("size"), py::arg("curvaturesafety"),
             py::arg("surfmeshcurvfac"), py::arg("segmentsperedge"), py::arg("grading"), py::arg("linelengthfac"),
             py::arg("closeedgefac"), py::arg("quad_dominated"), py::arg("optsteps2d"), py::arg("optsteps3d"),
             py::arg("secondorder"))
        .def("set_element_size", &N::SetElementSize, "Sets the element size.", py::arg("size"))
        .def("set_curvaturesafety", &N::SetCurvaturesafety, "Sets the curvature safety.",
             py::arg("curvaturesafety"))
        .def("set_surfmeshcurvfac", &N::SetSurfmeshcurvfac, "Sets the surface mesh curvature factor.",
             py::arg("surfmeshcurvfac"))
        .def("set_segmentsperedge", &N::SetSegmentsperedge, "Sets the number of segments per edge.",
             py::arg("segmentsperedge"))
        .def("set_grading", &N::SetGrading, "Sets the grading.", py::arg("grading"))
        .def("set_linelengthfac", &N::SetLinelengthfac, "Sets the line length factor.", py::arg("linelengthfac"))
        .def("set_closeedgefac", &N::SetCloseedgefac, "Sets the close edge factor.", py::arg("closeedgefac"))
        .def("set_quad_dominated", &N::SetQuad_dominated, "Sets whether quadrangles dominate.",
             py::arg("quad_dominated"))
        .def("set_optsteps2d", &N::SetOptsteps2d, "Sets the number of 2D optimisation steps.",
             py::arg("optsteps2d"))
        .def("set_optsteps3d", &N::SetOptsteps3d, "Sets the number of 3D optimisation steps.",
             py::arg("optsteps3d"))
        .def("set_secondorder", &N::SetSecondorder, "Sets whether elements are second order.",
             py::arg("secondorder"))
        .def("get_element_size", &N::GetElementSize, "The element size.")
        .def("get_curvaturesafety", &N::GetCurvaturesafety, "The curvature safety.")
        .def("get_surfmeshcurvfac", &N::GetSurfmeshcurvfac, "The surface mesh curvature factor.")
        .def("get_segmentsperedge", &N::GetSegmentsperedge, "The number of segments per edge.")
        .def("get_grading", &N::GetGrading, "The grading.")
        .def("get_linelengthfac", &N::GetLinelengthfac, "The line length factor.")
        .def("get_closeedgefac", &N::GetCloseedgefac, "The close edge factor.")
        .def("get_quad_dominated", &N::GetQuad_dominated, "Whether quadrangles dominate.")
        .def("get_optsteps2d", &N::GetOptsteps2d, "The number of 2D optimisation steps.")
        .def("get_optsteps3d", &N::GetOptsteps3d, "The number of 3D optimisation steps.")
        .def("get_secondorder", &N::GetSecondorder, "Whether elements are second order.")
        .def("set_edge_seedingXYZ", &N::SetEdgeSeedingParameters, "Replaces the list of edge seeding numbers.",
             py::arg("seeds"))
        .def("get_edge_seedingXYZ", &N::GetEdgeSeedingParameters, "A copy of the edge seeding numbers.");

    using S2 = Mesh2DSettings;
    // The eight constructor arguments map by position, and recombine_minimum_quality is a float,
    // so it is kept in single precision. The 2D algorithm and the recombination algorithm have
    // getters but no setters, so changing either means building a new Mesh2DSettings.
    py::class_<S2>(m, "Mesh2DSettings", "Settings of a 2D meshing (MeshFactory.create_2d_mesh), given to gmsh.")
        .def(py::init<double, MeshElementOrder, Mesh2DAlgorithmChoice, RecombineAll, RecombinationAlgorithm, float,
                      RecombineNodePositioning, int>(),
             "Elements of about size (gmsh's bounds 0.8 and 1.2 times it), of order; gmsh's 2D algorithm; "
             "recombine_all joins triangles into quadrangles with recombination_algorithm where their quality "
             "reaches recombine_minimum_quality; recombine_node_positioning moves nodes after recombining; "
             "recombine_optimize_topology is gmsh's topology optimisation level.",
             py::arg("size"), py::arg("order"), py::arg("algorithm_choice"), py::arg("recombine_all"),
             py::arg("recombination_algorithm"), py::arg("recombine_minimum_quality"),
             py::arg("recombine_node_positioning"), py::arg("recombine_optimize_topology"))
        .def_static("get_default_tria_mesh_settings", &S2::GetDefaultTriaMeshSettings,
                    "First-order triangles of element_size with gmsh's Delaunay algorithm, no recombination.",
                    py::arg("element_size"))
        .def("set_element_size", &S2::SetElementSize, "Sets the element size.", py::arg("size"))
        .def("set_element_order", &S2::SetElementOrder, "Sets the element order (FIRST or SECOND).",
             py::arg("element_order"))
        .def("set_recombine_all", &S2::SetRecombineAll,
             "Sets whether triangles are joined into quadrangles (RecombineAll).", py::arg("recombine_all"))
        .def("set_recombine_minimum_quality", &S2::SetRecombineMinimumQuality,
             "Sets the quality a quadrangle needs to be made by recombination.",
             py::arg("recombine_minimum_quality"))
        .def("set_recombine_node_positioning", &S2::SetRecombineNodePositioning,
             "Sets whether nodes are moved after recombination.", py::arg("recombine_node_positioning"))
        .def("set_recombine_optimize_topology", &S2::SetRecombineOptimizeTopology,
             "Sets gmsh's topology optimisation level of recombination.", py::arg("recombine_optimize_topology"))
        .def("get_element_size", &S2::GetElementSize, "The element size.")
        .def("get_element_order", &S2::GetElementOrder, "The element order.")
        .def("get_mesh_algorithm_choice", &S2::GetMeshAlgorithmChoice,
             "gmsh's 2D algorithm (fixed at construction).")
        .def("get_recombine_all", &S2::GetRecombineAll, "Whether triangles are joined into quadrangles.")
        .def("get_recombination_algorithm", &S2::GetRecombinationAlgorithm,
             "The recombination algorithm (fixed at construction).")
        .def("get_recombine_minimum_quality", &S2::GetRecombineMinimumQuality,
             "The quality a quadrangle needs to be made by recombination.")
        .def("get_recombine_node_positioning", &S2::GetRecombineNodePositioning,
             "Whether nodes are moved after recombination.")
        .def("get_recombine_optimize_topology", &S2::GetRecombineOptimizeTopology,
             "gmsh's topology optimisation level of recombination.")
        .def("set_edge_seeding", &S2::SetEdgeSeedingParameters,
             "Replaces the list of EdgeSeedingParameters: each gives the curve through its three points its "
             "number of nodes.",
             py::arg("seeds"))
        .def("get_edge_seeding", &S2::GetEdgeSeedingParameters, "A copy of the edge seeds.");

    using S3 = Mesh3DSettings;
    // The Python name get_mesh_algorithm maps to GetMeshAlgorithmChoice, while Mesh2DSettings
    // exposes the same getter as get_mesh_algorithm_choice. Scripts that handle both settings
    // types need both names.
    py::class_<S3>(m, "Mesh3DSettings", "Settings of a 3D fill (Mesher3D.generate_3d_mesh).")
        .def(py::init<double, Target3DMeshType, Mesh3DAlgorithmChoice, MeshElementOrder>(),
             "Volume elements of about element_size and order; type and algorithm are recorded and logged "
             "(the fill makes tetrahedra).",
             py::arg("element_size"), py::arg("type"), py::arg("algorithm"), py::arg("order"))
        .def("set_element_size", &S3::SetElementSize, "Sets the element size.", py::arg("element_size"))
        .def("set_element_type", &S3::SetElementType, "Sets the recorded element type (TETRA or HEXA).",
             py::arg("element_type"))
        .def("set_element_order", &S3::SetElementOrder, "Sets the element order (FIRST or SECOND).",
             py::arg("element_order"))
        .def("get_element_size", &S3::GetElementSize, "The element size.")
        .def("get_element_type", &S3::GetElementType, "The recorded element type.")
        .def("get_element_order", &S3::GetElementOrder, "The element order.")
        .def("get_mesh_algorithm", &S3::GetMeshAlgorithmChoice, "The recorded algorithm (fixed at construction).");
}

// Registers records that take ElementShape, SolverElementType and GenericElementType, which is why
// this function runs after BindEnumerations.
void BindRecordsTail(py::module_& m)
{
    // IsValid is writable but not a constructor argument, so its value right after construction
    // comes from the C++ constructor.
    py::class_<ElementShapeToModel>(m, "ElementShapeToModel")
        .def(py::init<ElementShape, SolverElementType>(), py::arg("shape"), py::arg("model"))
        .def_readwrite("Shape", &ElementShapeToModel::Shape)
        .def_readwrite("ElementModel", &ElementShapeToModel::ElementModel)
        .def_readwrite("IsValid", &ElementShapeToModel::IsValid);

    py::class_<ElementAttributes>(m, "ElementAttributes")
        .def(py::init([](std::vector<double> dofs, double weight, GenericElementType type) {
            // The Python constructor takes three arguments and always passes 0 as the fourth
            // ElementAttributes argument. No field for that argument is bound, so Python can
            // neither choose it nor change it later.
            return ElementAttributes(std::move(dofs), weight, type, 0);
        }),
             py::arg("dofs"), py::arg("weight"), py::arg("type"))
        .def_readwrite("degreesOfFreedom", &ElementAttributes::degreesOfFreedom)
        .def_readwrite("weight", &ElementAttributes::weight)
        .def_readwrite("genericElementType", &ElementAttributes::genericElementType);

    // Every vector field goes through pybind11/stl.h, so reading t.elements returns a new Python
    // list. t.elements.append(1) leaves the transaction unchanged, while t.elements = [...]
    // replaces the field. For a transaction that added two elements, elements holds ten numbers,
    // elements[0::5] gives the two element IDs, and connectivity holds two node-ID lists.
    py::class_<MeshTransaction>(m, "MeshTransaction",
                                "What an edit of the master mesh added or removed (add_mesh, add_element, "
                                "add_elements and the other edits return one).")
        .def(py::init<>())
        .def_readwrite("meshComponentId", &MeshTransaction::meshComponentId)
        .def_readwrite("removedElementIds", &MeshTransaction::removedElementIds)
        .def_readwrite("orphanedNodeIds", &MeshTransaction::orphanedNodeIds)
        .def_readwrite("elements", &MeshTransaction::elements,
                       "The elements added, five numbers each, one element after the other: element ID, "
                       "component mesh ID, ID of the component's element set it joined (-1 for none), "
                       "element shape (ElementShape) and solver type (SolverElementType). The element IDs "
                       "are elements[0::5]; set(elements) mixes them with the other numbers.")
        .def_readwrite("connectivity", &MeshTransaction::connectivity,
                       "The node IDs of each added element, in the order of elements.")
        .def_readwrite("existingNodes", &MeshTransaction::existingNodes)
        .def_readwrite("addedNodes", &MeshTransaction::addedNodes)
        .def_readwrite("movedNodes", &MeshTransaction::movedNodes);

    // There are two constructors: an empty one, and one taking nodeIds and elementModels by
    // position. The binding passes both vectors through as given.
    py::class_<ElementData>(m, "ElementData")
        .def(py::init<>())
        .def(py::init<std::vector<int>, std::vector<SolverElementType>>(), py::arg("nodeIds"),
             py::arg("elementModels"))
        .def_readwrite("nodeIds", &ElementData::nodeIds)
        .def_readwrite("elementModels", &ElementData::elementModels);

    py::enum_<QualityMeasure>(m, "QualityMeasure")
        .value("MIN_SJ", QualityMeasure::MIN_SJ)
        .value("MIN_SICN", QualityMeasure::MIN_SICN)
        .value("MIN_SIGE", QualityMeasure::MIN_SIGE)
        .value("GAMMA", QualityMeasure::GAMMA)
        .value("MIN_ISOTROPY", QualityMeasure::MIN_ISOTROPY)
        .value("ANGLE_SHAPE", QualityMeasure::ANGLE_SHAPE)
        .export_values();

    py::class_<Quality2DResult>(m, "Quality2DResult")
        .def(py::init<>())
        .def_readwrite("ElementIDs", &Quality2DResult::ElementIDs, "IDs of the elements")
        .def_readwrite("ElementsQuality", &Quality2DResult::ElementsQuality, "Quality values of the elements");

    py::enum_<SolverProfile>(m, "SolverProfile")
        .value("UNDEFINED", SolverProfile::UNDEFINED)
        .value("CODE_ASTER", SolverProfile::CODE_ASTER)
        .value("ABAQUS", SolverProfile::ABAQUS)
        .export_values();

    // MeshFileFormat is the second argument of load_mesh and write_mesh, so it is registered
    // before BindMeshClass runs and those signatures name it.
    py::enum_<MeshFileFormat>(m, "MeshFileFormat")
        .value("MSH", MeshFileFormat::MSH)
        .value("MED", MeshFileFormat::MED)
        .value("STL", MeshFileFormat::STL)
        .value("INP", MeshFileFormat::INP)
        .export_values();
}

// Binds Mesh. Each method that takes a path sends the string through CheckedPath, with its own
// Python method and argument names, before the C++ call.
void BindMeshClass(py::module_& m)
{
    py::class_<Mesh>(m, "Mesh")
        .def(py::init<bool>(), py::arg("create_model"))
        .def("load_mesh",
             [](Mesh& self, const std::string& directory, MeshFileFormat format) {
                 // CheckedPath runs before LoadMesh, and LoadMesh receives its return value, not
                 // the raw Python string.
                 return self.LoadMesh(CheckedPath(directory, "load_mesh", "mesh_directory"), format);
             },
             py::arg("mesh_directory"), py::arg("mesh_file_format"))
        .def("write_mesh",
             [](const Mesh& self, const std::string& directory, MeshFileFormat format) {
                 // write_mesh binds a const Mesh&, so writing cannot change the mesh. The output
                 // directory goes through the same CheckedPath step as load_mesh.
                 return self.WriteMesh(CheckedPath(directory, "write_mesh", "mesh_directory"), format);
             },
             py::arg("mesh_directory"), py::arg("mesh_file_format"))
        .def("set_file_name",
             [](Mesh& self, const std::string& name) {
                 // Only the setter goes through CheckedPath. get_file_name and the source-path
                 // getters below return the stored values directly.
                 self.SetFileName(CheckedPath(name, "set_file_name", "mesh_file_name"));
             },
             py::arg("mesh_file_name"))
        .def("get_file_name", &Mesh::GetFileName)
        .def("get_source_mesh_path", &Mesh::GetSourceMeshPath)
        .def("get_source_mesh_format", &Mesh::GetSourceMeshFormat)
        .def("get_all_elements", &Mesh::GetAllElements)
        .def("get_node_definition", &Mesh::GetNodeDefinition, py::arg("node_id"))
        .def("get_element_definition", &Mesh::GetElementDefinition, py::arg("element_id"))
        .def("get_elements_associated_with_node", &Mesh::GetElementsAssociatedWithNode, py::arg("node_id"))
        .def("get_elements_near_position", &Mesh::GetElementsNearPosition, py::arg("position"))
        .def("get_boundary_node_ids", &Mesh::GetBoundaryNodeIDs, py::arg("element_ids"))
        .def("get_bounding_wires_for_elements", &Mesh::GenerateBoundingWiresForElements, py::arg("element_ids"))
        .def("is_valid", &Mesh::IsValid, "Check if the mesh instance is valid")
        .def("is_surface_fill", &Mesh::IsSurfaceFill,
             "Whether the mesh is a 3D fill of master surface elements: placing it shares the surface's nodes")
        .def("get_error_message", &Mesh::GetErrorMessage, "Get the error message if the mesh is invalid");
}

// MeshReference is bound first because ElementSet and NodeSet name it as their pybind11 base.
// pybind11 raises an error at import if a derived class names a base that is not yet registered.
void BindReferences(py::module_& m)
{
    // MeshReference has no constructor, so Python gets one only as an ElementSet or NodeSet, or as
    // a C++ result. modify_constituent_ids takes its four ID groups by position: elements to add,
    // elements to remove, nodes to add, nodes to remove.
    py::class_<PyMeshReference>(m, "MeshReference")
        .def("get_component_id", &PyMeshReference::get_component_id)
        .def("get_mesh_reference_type", &PyMeshReference::get_mesh_reference_type)
        .def("add_node_id", &PyMeshReference::add_node_id, py::arg("id"))
        .def("add_element_id", &PyMeshReference::add_element_id, py::arg("id"))
        .def("has_node_id", &PyMeshReference::has_node_id, py::arg("id"))
        .def("has_element_id", &PyMeshReference::has_element_id, py::arg("id"))
        .def("remove_node_id", &PyMeshReference::remove_node_id, py::arg("id"))
        .def("remove_element_id", &PyMeshReference::remove_element_id, py::arg("id"))
        .def("remove_node_ids", &PyMeshReference::remove_node_ids, py::arg("ids"))
        .def("remove_element_ids", &PyMeshReference::remove_element_ids, py::arg("ids"))
        .def("get_node_ids", &PyMeshReference::get_node_ids)
        .def("get_element_ids", &PyMeshReference::get_element_ids)
        .def("set_node_ids", &PyMeshReference::set_node_ids, py::arg("ids"))
        .def("set_element_ids", &PyMeshReference::set_element_ids, py::arg("ids"))
        .def("modify_constituent_ids", &PyMeshReference::modify_constituent_ids, py::arg("element_ids_to_add"),
             py::arg("element_ids_to_remove"), py::arg("node_ids_to_add"), py::arg("node_ids_to_remove"));

    // Each ComponentMesh method forwards to the object Held() returns. The two set lookups raise
    // RuntimeError rather than returning None when no set is found.
    py::class_<PyComponentMesh>(m, "ComponentMesh")
        .def("get_component_mesh_id", [](PyComponentMesh& c) { return c.Held().GetComponentMeshId(); },
             "Returns the component mesh ID")
        .def("is_component_mesh_empty", [](PyComponentMesh& c) { return c.Held().IsComponentMeshEmpty(); },
             "Check if the component mesh is empty")
        .def("get_all_elements", [](PyComponentMesh& c) { return c.Held().GetAllElements(); },
             "Getter for all element definitions")
        .def("write_mesh_asset_file", [](PyComponentMesh& c) { return c.Held().WriteMeshAssetFile(); },
             "Writes the mesh asset file")
        .def(
            "get_elements_by_dimension",
            [](PyComponentMesh& c, ElementDimension dimension) {
                ElementSet* set = c.Held().GetElementsByDimension(dimension);
                if (!set) {
                    // The message prints the dimension through static_cast<int>, so it shows the
                    // enumerator's number, not its Python name.
                    throw std::runtime_error("get_elements_by_dimension: Could not find element set for dimension " +
                                             std::to_string(static_cast<int>(dimension)));
                }
                // The found set is wrapped with the same PyElementSet constructor that the Python
                // call ElementSet(set) uses.
                return PyElementSet(*set);
            },
            py::arg("dimension"), "Get elements by dimension")
        .def(
            "get_elements_by_reference_id",
            [](PyComponentMesh& c, int id) {
                ElementSet* set = c.Held().GetElementsByReferenceId(id);
                if (!set) {
                    // For an unknown ID such as 42, the RuntimeError message ends in "for ID 42".
                    throw std::runtime_error("get_elements_by_reference_id: Could not find element set for ID " +
                                             std::to_string(id));
                }
                return PyElementSet(*set);
            },
            py::arg("reference_id"), "Get elements by reference ID")
        .def("get_file_name", [](PyComponentMesh& c) { return c.Held().GetFileName(); });

    // ElementSet and NodeSet get every MeshReference method through the base; each binds only a
    // constructor from its C++ set type.
    py::class_<PyElementSet, PyMeshReference>(m, "ElementSet").def(py::init<const ElementSet&>(), py::arg("set"));
    py::class_<PyNodeSet, PyMeshReference>(m, "NodeSet").def(py::init<const NodeSet&>(), py::arg("set"));
}

}  // namespace

// Registers the whole mesh API into m in one pass. The order matters because pybind11 writes a
// function's signature when the function is defined, and a type registered later shows there as
// its C++ name. So the enumerations and records come before the settings, meshers and Mesh that
// take them.
void BindMesh(py::module_& m)
{
    BindRecordsHead(m);
    BindEnumerations(m);
    BindSettings(m);
    BindMeshers(m);  // Mesher3D, then MeshFactory
    BindRecordsTail(m);
    BindMeshClass(m);
    BindReferences(m);
    // BindMasterMesh runs last, when every type registered by the earlier calls already exists.
    BindMasterMesh(m);
}

}  // namespace Vorn::Python
