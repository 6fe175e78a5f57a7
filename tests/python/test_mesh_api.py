"""The Python mesh API: value types, enumerations, settings, standalone meshes
and the master mesh's static functions."""
import os

import pytest

import vorncore as v

TWO_TRIANGLES_MSH = """$MeshFormat
2.2 0 8
$EndMeshFormat
$Nodes
4
1 0 0 0
2 1 0 0
3 0 1 0
4 1 1 0
$EndNodes
$Elements
2
11 2 2 0 1 1 2 3
12 2 2 0 1 3 2 4
$EndElements
"""


@pytest.fixture
def two_triangles(export_dir):
    with open(os.path.join(export_dir, "pair.msh"), "w") as f:
        f.write(TWO_TRIANGLES_MSH)
    mesh = v.Mesh(True)
    mesh.set_file_name("pair")
    assert mesh.load_mesh(export_dir, v.MeshFileFormat.MSH)
    return mesh


def test_enumerations_and_member_order():
    assert list(v.SolverElementType.__members__)[:8] == [
        "NOT_SPECIFIED", "NODE", "MASS", "SPRING1", "DASHPOT1", "PD3D", "PC3D", "POU_D_T"]
    assert v.SolverElementType.MASS.value == 24
    assert v.SolverElementType.POU_D_T.value == 2
    assert len(v.SolverElementType.__members__) == 67
    assert v.MASS == v.SolverElementType.MASS
    assert v.TRUE == v.RecombineNodePositioning.TRUE
    assert [m.value for m in v.ElementShape.__members__.values()] == list(range(1, 19))
    assert list(v.Mesh2DAlgorithmChoice.__members__) == ["MESH_ADAPT", "DELAUNAY", "FRONTAL", "BAMG", "DELAUNAY_QUAD"]
    assert [int(m) for m in v.MeshFileFormat.__members__.values()] == [1, 2, 3, 4]
    assert list(v.QualityMeasure.__members__)[0] == "MIN_SJ"
    assert v.ElementShape(40).value == 40


def test_records():
    valid = v.ElementShapeToModel(v.ElementShape.TRIANGLE_3NODE, v.SolverElementType.DKT)
    assert valid.IsValid
    invalid = v.ElementShapeToModel(v.ElementShape.TRIANGLE_3NODE, v.SolverElementType.C3D4)
    assert (int(invalid.Shape), int(invalid.ElementModel), invalid.IsValid) == (0, 0, False)

    coupling = v.ElementCoupling(3, 7)
    assert (coupling.mesh_component_id, coupling.master_node_id) == (3, 7)
    assert coupling.node_ids == set() and not coupling.is_kinematic_coupling()
    coupling.weights = [1.0] * 6
    assert coupling.is_kinematic_coupling()
    coupling.node_ids.add(99)
    assert coupling.node_ids == set()
    coupling.node_ids = {4, 5}
    assert repr(coupling) == "<ElementCoupling mesh_component_id=3 master_node_id=7 node_count=2 beam_repr_id_count=0>"

    transaction = v.MeshTransaction()
    assert transaction.meshComponentId == -1 and transaction.elements == []
    data = v.ElementData([1, 2, 3], [v.SolverElementType.S3])
    assert data.nodeIds == [1, 2, 3]
    attributes = v.ElementAttributes([1.0] * 6, 0.5, v.GenericElementType.BEAM)
    assert attributes.weight == 0.5
    result = v.Quality2DResult()
    assert result.ElementIDs == [] and result.ElementsQuality == []
    for cls in (v.Node, v.Element, v.ElementReferences, v.MasterMesh, v.MeshReference, v.ComponentMesh):
        with pytest.raises(TypeError):
            cls()


def test_settings():
    s2 = v.Mesh2DSettings(1.0, v.MeshElementOrder.FIRST, v.Mesh2DAlgorithmChoice.FRONTAL, v.RecombineAll.FALSE,
                          v.RecombinationAlgorithm.Blossom, 0.5, v.RecombineNodePositioning.TRUE, 1)
    assert s2.get_mesh_algorithm_choice() == v.Mesh2DAlgorithmChoice.FRONTAL
    assert not hasattr(s2, "set_mesh_algorithm_choice")
    default = v.Mesh2DSettings.get_default_tria_mesh_settings(2.5)
    assert (default.get_element_size(), default.get_mesh_algorithm_choice(), default.get_recombine_optimize_topology()) \
        == (2.5, v.Mesh2DAlgorithmChoice.DELAUNAY, 5)
    assert default.get_recombine_minimum_quality() == pytest.approx(0.5)
    s3 = v.Mesh3DSettings(2.0, v.Target3DMeshType.TETRA, v.Mesh3DAlgorithmChoice.BASE_TETRAHEDRALIZATION,
                          v.MeshElementOrder.SECOND)
    assert s3.get_element_order() == v.MeshElementOrder.SECOND
    assert s3.get_mesh_algorithm() == v.Mesh3DAlgorithmChoice.BASE_TETRAHEDRALIZATION
    s1 = v.Mesh1DSettings(0.5, v.MeshElementOrder.FIRST)
    seed = v.EdgeSeedingParameters(number_of_nodes=7, edge_start=v.XYZ(0, 0, 0), edge_mid=v.XYZ(1, 0, 0),
                                   edge_end=v.XYZ(2, 0, 0))
    s1.set_edge_seeding([seed])
    assert s1.get_edge_seeding()[0].number_of_nodes == 7
    netgen = v.MeshNETGEN2DSettings(1.0, 2.0, 3.0, 4, 0.3, 0.5, 0.6, True, 3, 5, False)
    assert (netgen.get_segmentsperedge(), netgen.get_quad_dominated(), netgen.get_optsteps3d()) == (4, True, 5)
    netgen.set_edge_seedingXYZ([1.0, 2.0])
    assert netgen.get_edge_seedingXYZ() == [1.0, 2.0]


def test_export_directory_is_shared(export_dir):
    assert v.MeshFactory.get_export_directory() == export_dir
    other = v.MeshFactory()
    assert other.get_export_directory() == export_dir


def test_standalone_mesh_round_trip_and_border(two_triangles, export_dir):
    elements = sorted(two_triangles.get_all_elements(), key=lambda e: e.ElementId)
    assert [e.ElementId for e in elements] == [11, 12]
    assert [e.NodeIDs for e in elements] == [[1, 2, 3], [3, 2, 4]]
    assert all(e.ElementShape == v.ElementShape.TRIANGLE_3NODE for e in elements)
    two_triangles.set_file_name("again")
    path = two_triangles.write_mesh(export_dir, v.MeshFileFormat.MSH)
    assert path == export_dir + "/again.msh"
    reread = v.Mesh(True)
    reread.set_file_name("again")
    assert reread.load_mesh(export_dir, v.MeshFileFormat.MSH)
    assert sorted((e.ElementId, tuple(e.NodeIDs)) for e in reread.get_all_elements()) == [(11, (1, 2, 3)), (12, (3, 2, 4))]
    node = reread.get_node_definition(4)
    assert (node.Position.X(), node.Position.Y()) == (1.0, 1.0)
    assert sorted(reread.get_boundary_node_ids([])) == [1, 2, 3, 4]
    wires = reread.get_bounding_wires_for_elements([11, 12])
    assert len(wires) == 1 and not wires[0].is_null()
    assert reread.get_element_definition(999).ElementId == 0
    with pytest.raises(RuntimeError, match="Mesh file does not exist"):
        missing = v.Mesh(False)
        missing.set_file_name("nothing_here")
        missing.load_mesh(export_dir, v.MeshFileFormat.MSH)


def test_master_mesh_nodes_and_sets(export_dir):
    nodes = v.MasterMesh.add_nodes([v.XYZ(1.23456789, 0, 0), v.XYZ(2, 2, 2)], False)
    assert len(nodes) == 2
    assert nodes[0].Position.X() == pytest.approx(1.234568, abs=1e-12)
    first = nodes[0].NodeId
    assert nodes[1].NodeId == first + 1
    assert first in v.MasterMesh.get_active_node_ids()
    assert v.MasterMesh.is_node_orphan(first)

    node_set = v.MasterMesh.create_node_set(900001, {first})
    assert isinstance(node_set, v.NodeSet)
    assert node_set.get_node_ids() == {first}
    assert not node_set.has_element_id(1)
    node_set.add_element_id(5)
    assert node_set.get_element_ids() == set()
    reference = v.MasterMesh.get_mesh_set(900001)
    assert reference.get_mesh_reference_type() == v.MeshReferenceType.NODE_SET
    reference.add_element_id(3)
    assert reference.get_element_ids() == {3}
    with pytest.raises(RuntimeError, match="900002"):
        v.MasterMesh.get_mesh_set(900002)
    element_set = v.MasterMesh.create_element_set(900003, {424242})
    assert element_set.get_element_ids() == {424242}
    assert not element_set.has_node_id(1)
    element_set.set_node_ids({7, 3, 5})
    assert element_set.get_node_ids() == {3, 5, 7}
    element_set.remove_node_ids([3])
    assert element_set.get_node_ids() == {5, 7}
    assert v.MasterMesh.delete_mesh_set(900003)
    assert v.MasterMesh.delete_mesh_set(900003)

    touched_elements, orphaned = set(), set()
    assert v.MasterMesh.delete_nodes({first}, touched_elements, orphaned)
    assert first in v.MasterMesh.get_deleted_node_ids()
    with pytest.raises(RuntimeError):
        v.MasterMesh.delete_nodes({"not a number"}, set(), set())
    # Unknown IDs are skipped with a warning; the call succeeds.
    assert v.MasterMesh.delete_nodes({10 ** 8}, set(), set())


def test_master_mesh_bad_input_gives_exceptions_or_false(export_dir):
    with pytest.raises(RuntimeError, match="12345"):
        v.MasterMesh.get_component_mesh(12345)
    with pytest.raises(RuntimeError, match="Unknown ElementShape"):
        v.MasterMesh.get_element_dimension_by_type(v.ElementShape(19))
    assert v.MasterMesh.get_element_dimension_by_type(v.ElementShape.POINT_1NODE) == 0
    # Elements over nodes the master mesh does not hold are refused, and the
    # refused request leaves no component behind.
    data = v.ElementData([987651, 987652, 987653], [v.SolverElementType.S3])
    with pytest.raises(RuntimeError, match="node ID 987651 does not exist"):
        v.MasterMesh.add_element(777777, v.ElementShape.TRIANGLE_3NODE, data)
    with pytest.raises(RuntimeError, match="777777"):
        v.MasterMesh.get_component_mesh(777777)
    out = [99]
    assert v.MasterMesh.delete_elements({987654}, out)
    assert out == [99]
    assert v.MasterMesh.get_element_definition(987654).ElementId == 0
    assert v.MasterMesh.export_mesh_file(v.MeshFileFormat.INP, 5) is False
    with pytest.raises(TypeError):
        v.MasterMesh.insert_mesh_reference(v.MasterMesh.get_mesh_set)
    with pytest.raises(RuntimeError):
        v.MasterMesh.get_free_element_faces([987654])
    assert v.MasterMesh.get_boundary_node_pairs(element_ids=[]) == []


def test_bulk_deletes_delete_the_known_ids_and_warn_about_the_rest(export_dir, component, capfd):
    nodes = [n.NodeId for n in v.MasterMesh.add_nodes([v.XYZ(0, 0, 900), v.XYZ(1, 0, 900), v.XYZ(0, 1, 900),
                                                       v.XYZ(1, 1, 900)], False)]
    data = v.ElementData([nodes[0], nodes[1], nodes[2], nodes[1], nodes[3], nodes[2]], [v.SolverElementType.S3] * 2)
    first, second = v.MasterMesh.add_elements(
        component(), [v.ElementShape.TRIANGLE_3NODE], [], [], [data], [],
        v.ElementAttributes([1.0] * 6, 0.0, v.GenericElementType.NOT_SPECIFIED), False).elements[0::5]
    capfd.readouterr()
    orphaned = []
    assert v.MasterMesh.delete_elements({first, 987656, 987657}, orphaned)
    out = capfd.readouterr().out
    assert "DeleteElements: 2 unknown element ID(s) skipped: 987656 987657" in out
    assert v.MasterMesh.get_element_definition(first).ElementId == 0
    assert orphaned == [nodes[0]]
    touched, orphans = set(), set()
    assert v.MasterMesh.delete_nodes({nodes[3], 987658}, touched, orphans)
    assert "DeleteNodes: 1 unknown node ID(s) skipped: 987658" in capfd.readouterr().out
    assert touched == {second}
    assert orphans == {nodes[1], nodes[2], nodes[3]}


def test_out_of_range_ids_and_positions_never_crash(two_triangles):
    assert two_triangles.get_node_definition(-5).NodeId == 0
    assert two_triangles.get_element_definition(-5).ElementId == 0
    assert v.MasterMesh.get_node_definition(-1).NodeId == 0
    with pytest.raises(ValueError):
        two_triangles.get_elements_near_position(v.XYZ(float("nan"), 0, 0))
    near = two_triangles.get_elements_near_position(position=v.XYZ(0.2, 0.2, 0))
    assert [e.ElementId for e in near] == [11]
    assert v.MasterMesh.delete_nodes({-1}, set(), set())
    # IDs the master mesh never handed out are no orphans.
    for node_id in (-7, -3, 0, 10 ** 9):
        assert not v.MasterMesh.is_node_orphan(node_id), node_id


MESH_API_ORDER = [
    "ElementDimension", "Node", "ElementReferences", "Element", "MeshReferenceType",
    "ElementCoupling", "ElementShape", "GenericElementType", "SolverElementType",
    "Target3DMeshType", "Mesh2DAlgorithmChoice", "Mesh3DAlgorithmChoice", "MeshElementOrder",
    "RecombineAll", "RecombinationAlgorithm", "RecombineNodePositioning",
    "EdgeSeedingParameters", "Mesh1DSettings", "MeshNETGEN2DSettings", "Mesh2DSettings",
    "Mesh3DSettings", "Mesher3D", "MeshFactory", "ElementShapeToModel", "ElementAttributes",
    "MeshTransaction", "ElementData", "QualityMeasure", "Quality2DResult", "SolverProfile",
    "MeshFileFormat", "Mesh", "MeshReference", "ComponentMesh", "ElementSet", "NodeSet",
    "MasterMesh",
]


def test_mesh_api_registration_order():
    import vorncore

    registered = [name for name in vars(vorncore) if name in MESH_API_ORDER]
    assert registered == MESH_API_ORDER
