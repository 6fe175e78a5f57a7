"""The master mesh's editing methods from Python: copy- and cut-paste with
couplings, reversing normals, 2D quality, free edges and faces, their
out-parameters and refusals."""
import math

import pytest

import vorncore as v

S3 = v.SolverElementType.S3
B31 = v.SolverElementType.B31
MODELS = {"2": int(v.SolverElementType.S3), "3": int(v.SolverElementType.S4), "1": int(v.SolverElementType.B31)}


def attributes(generic=v.GenericElementType.NOT_SPECIFIED, weight=0.0):
    return v.ElementAttributes([1.0] * 6, weight, generic)


def add(component, shape, nodes, models, generic=v.GenericElementType.NOT_SPECIFIED):
    t = v.MasterMesh.add_elements(component, [shape], [], [], [v.ElementData(nodes, models)], [],
                                  attributes(generic), False)
    return t.elements[0::5]


def counts():
    return len(v.MasterMesh.get_active_node_ids()), len(v.MasterMesh.get_all_elements())


@pytest.fixture
def scene(export_dir, component):
    """An equilateral triangle, a square, a sliver and two coupling beams far
    from anything else; a source and a target component of their own."""
    base = 5000.0 + 100 * len(v.MasterMesh.get_all_node_ids())
    h = math.sqrt(3) / 2
    points = [(0, 0), (1, 0), (0.5, h), (2, 0), (3, 0), (3, 1), (2, 1), (4, 0), (5, 0), (4.5, 0.02), (6, 0), (7, 0)]
    n = [node.NodeId for node in v.MasterMesh.add_nodes([v.XYZ(x, y, base) for x, y in points], False)]
    source, target = component("Source"), component("Target")
    equilateral, sliver = add(source, v.ElementShape.TRIANGLE_3NODE, [n[0], n[1], n[2], n[7], n[8], n[9]], [S3, S3])
    square, = add(source, v.ElementShape.QUADRANGLE_4NODE, [n[3], n[4], n[5], n[6]], [v.SolverElementType.S4])
    beams = add(source, v.ElementShape.LINE_2NODE, [n[0], n[10], n[0], n[11]], [B31, B31],
                v.GenericElementType.KINCOUP)
    add(target, v.ElementShape.TRIANGLE_3NODE, [n[3], n[4], n[5]], [S3])
    return dict(n=n, source=source, target=target, equilateral=equilateral, sliver=sliver, square=square,
                beams=beams)


def test_master_mesh_cannot_be_constructed():
    with pytest.raises(TypeError):
        v.MasterMesh()


def test_check_quality_2d(scene):
    ids = [scene["equilateral"], scene["sliver"], scene["square"], scene["beams"][0], 10 ** 9]
    for measure in v.QualityMeasure.__members__.values():
        low = v.MasterMesh.check_quality_2d(measure, v.ComparisonCondition.LESS_THAN, 0.5, ids)
        assert list(low) == [scene["sliver"]]
        high = v.MasterMesh.check_quality_2d(measure, v.ComparisonCondition.GREATER_THAN, 0.5, ids)
        assert sorted(high) == sorted([scene["equilateral"], scene["square"]])
        assert all(abs(q - 1) < 1e-5 for q in high.values())
    # The square's scaled Jacobian is exactly 1: in neither result at 1.
    for condition in (v.ComparisonCondition.LESS_THAN, v.ComparisonCondition.GREATER_THAN):
        assert v.MasterMesh.check_quality_2d(v.QualityMeasure.MIN_SJ, condition, 1.0, [scene["square"]]) == {}
    assert v.MasterMesh.check_quality_2d(v.QualityMeasure.GAMMA, v.ComparisonCondition.LESS_THAN, float("nan"),
                                         ids) == {}
    with pytest.raises(ValueError, match="quality measure 7"):
        v.MasterMesh.check_quality_2d(v.QualityMeasure(7), v.ComparisonCondition.LESS_THAN, 0.5, ids)
    with pytest.raises(TypeError):
        v.MasterMesh.check_quality_2d(v.QualityMeasure.GAMMA, v.ComparisonCondition.LESS_THAN, 0.5, [-1])


def test_reverse_normals_fills_the_out_list_and_twice_restores(scene):
    n = scene["n"]
    reversed_ids = ["kept"]
    result = v.MasterMesh.reverse_normals([scene["equilateral"], scene["square"]], reversed_ids, MODELS)
    assert reversed_ids == ["kept", scene["equilateral"], scene["square"]]
    assert len(result) == 1 and result[0].meshComponentId == scene["source"]
    assert result[0].connectivity == [[n[2], n[1], n[0]], [n[6], n[5], n[4], n[3]]]
    assert sorted(result[0].removedElementIds) == sorted([scene["equilateral"], scene["square"]])
    assert v.MasterMesh.get_element_definition(scene["equilateral"]).ElementId == 0
    flipped = result[0].elements[0]
    again = v.MasterMesh.reverse_normals([flipped], [], {})
    assert v.MasterMesh.get_element_definition(again[0].elements[0]).NodeIDs == [n[0], n[1], n[2]]


def test_reverse_normals_refusals_change_nothing(scene):
    before = counts()
    out = []
    with pytest.raises(ValueError, match="No element IDs provided for reversing normals."):
        v.MasterMesh.reverse_normals([], out, MODELS)
    with pytest.raises(RuntimeError, match="ReverseNormals: Invalid element shape."):
        v.MasterMesh.reverse_normals([scene["equilateral"], scene["beams"][0]], out, MODELS)
    with pytest.raises(RuntimeError, match="does not exist"):
        v.MasterMesh.reverse_normals([scene["equilateral"], 10 ** 9], out, MODELS)
    for bad in ({"triangle": 43}, {"2": "S3"}, {"19": 43}, {"2": 999}, {2: 43}):
        with pytest.raises(ValueError, match="element models"):
            v.MasterMesh.reverse_normals([scene["equilateral"]], out, bad)
    assert out == []
    assert counts() == before
    assert v.MasterMesh.get_element_definition(scene["equilateral"]).NodeIDs == scene["n"][:3]


def test_copy_paste_duplicates_elements_and_couplings(scene, capfd):
    n = scene["n"]
    selection = {scene["equilateral"], *scene["beams"]}
    kinematic = len(v.MasterMesh.get_kinematic_couplings())
    nodes_before, elements_before = counts()
    capfd.readouterr()
    t = v.MasterMesh.copypaste_cutpaste_elements_nodes(selection, {n[7]}, scene["target"], MODELS, False)
    assert t.meshComponentId == scene["target"]
    # One copy of the listed node, then one per distinct node of the selection.
    assert len(t.addedNodes) == 4 * (1 + 5)
    assert counts() == (nodes_before + 6, elements_before + 3)
    assert t.addedNodes[1:4] == [4.0, 0.0, v.MasterMesh.get_node_definition(n[7]).Position.Z()]
    couplings = v.MasterMesh.get_kinematic_couplings()
    assert len(couplings) == kinematic + 1
    copy = couplings[-1]
    assert copy.mesh_component_id == scene["target"]
    assert copy.beam_repr_ids == set(t.elements[0:10:5])
    assert copy.master_node_id not in n
    assert f"Duplicated kinematic coupling (master node {copy.master_node_id}) into mesh component " \
           f"{scene['target']} after copy-paste." in capfd.readouterr().out


def test_cut_paste_moves_elements_and_migrates_couplings(scene, capfd):
    n = scene["n"]
    selection = {scene["equilateral"], *scene["beams"]}
    nodes_before, elements_before = counts()
    capfd.readouterr()
    t = v.MasterMesh.copypaste_cutpaste_elements_nodes(selection, set(), scene["target"], MODELS, True)
    assert t.meshComponentId == scene["target"]
    assert sorted(t.removedElementIds) == sorted(selection)
    assert sorted(t.existingNodes) == sorted([n[0], n[1], n[2], n[10], n[11]])
    assert counts() == (nodes_before, elements_before)
    assert t.connectivity[-1] == [n[0], n[1], n[2]]
    moved = [c for c in v.MasterMesh.get_kinematic_couplings() if c.master_node_id == n[0]]
    assert len(moved) == 1
    assert moved[0].beam_repr_ids == set(t.elements[0:10:5])
    assert moved[0].mesh_component_id == scene["target"]
    assert f"Migrated kinematic coupling (master node {n[0]}) to mesh component {scene['target']} after " \
           f"cut-paste." in capfd.readouterr().out

    # One beam of a two-beam coupling into another component would split the
    # coupling: refused, nothing changed.
    beam, other = t.elements[0], t.elements[5]
    before = counts()
    refused = v.MasterMesh.copypaste_cutpaste_elements_nodes({beam}, set(), scene["source"], MODELS, True)
    assert refused.meshComponentId == -1
    assert f"would split the kinematic coupling with master node ID {n[0]} of component mesh {scene['target']} " \
           "(1 of its 2 beams selected) from its component mesh" in capfd.readouterr().out
    assert counts() == before
    assert [c.beam_repr_ids for c in v.MasterMesh.get_kinematic_couplings() if c.master_node_id == n[0]] == \
        [{beam, other}]
    # Within the coupling's own component: a warning, the coupling stays and
    # names the re-created beam instead of the cut one.
    t = v.MasterMesh.copypaste_cutpaste_elements_nodes({beam}, set(), scene["target"], MODELS, True)
    assert t.meshComponentId == scene["target"]
    assert "is only partially selected for copy/cut-paste" in capfd.readouterr().out
    assert [c.beam_repr_ids for c in v.MasterMesh.get_kinematic_couplings() if c.master_node_id == n[0]] == \
        [{t.elements[0], other}]
    assert v.MasterMesh.get_element_definition(t.elements[0]).NodeIDs == [n[0], n[10]]


@pytest.mark.parametrize("cut", [False, True])
def test_copy_paste_refusals_change_nothing(scene, capfd, cut):
    n = scene["n"]
    before = counts()
    cases = [
        ({scene["equilateral"]}, {10 ** 8}, scene["target"], "node ID 100000000 does not exist"),
        ({scene["equilateral"]}, {n[0]}, 424243, "target component mesh 424243 does not exist"),
        ({scene["equilateral"], 10 ** 8}, {n[0]}, scene["target"], "Invalid element shape."),
    ]
    for elements, nodes, target, message in cases:
        capfd.readouterr()
        t = v.MasterMesh.copypaste_cutpaste_elements_nodes(elements, nodes, target, MODELS, cut)
        assert t.meshComponentId == -1
        assert t.elements == [] and t.addedNodes == []
        assert message in capfd.readouterr().out
        assert counts() == before
    with pytest.raises(ValueError, match="element models"):
        v.MasterMesh.copypaste_cutpaste_elements_nodes({scene["equilateral"]}, set(), scene["target"],
                                                       {"x": 1}, cut)
    with pytest.raises(TypeError):
        v.MasterMesh.copypaste_cutpaste_elements_nodes({"a"}, set(), scene["target"], MODELS, cut)
    assert counts() == before


def test_free_edges_faces_and_orphans(scene):
    n = scene["n"]
    edges = v.MasterMesh.get_free_element_edges([scene["equilateral"]])
    assert sorted(map(tuple, edges)) == sorted([(n[0], n[1]), (n[1], n[2]), (n[0], n[2])])
    assert edges == v.MasterMesh.get_boundary_node_pairs(element_ids=[scene["equilateral"]])
    assert v.MasterMesh.get_free_element_edges([scene["beams"][0]]) == []
    with pytest.raises(RuntimeError, match="GetFreeElementFaces: Invalid element shape."):
        v.MasterMesh.get_free_element_faces([scene["equilateral"]])
    assert not v.MasterMesh.is_node_orphan(n[0])
    lonely = v.MasterMesh.add_node(v.XYZ(-1, -1, -1), False).NodeId
    assert v.MasterMesh.is_node_orphan(lonely)
