"""Numbers that are not numbers, given to the edits of the master mesh: NaN,
infinity, a negative tolerance, a zero normal and positions beyond single
precision raise ValueError before anything changes; healthy numbers still
edit."""
import math

import pytest

import vorncore as v

TRI = v.ElementShape.TRIANGLE_3NODE
LINE = v.ElementShape.LINE_2NODE
S3 = v.SolverElementType.S3
B31 = v.SolverElementType.B31
NAN, INF = math.nan, math.inf


def nodes(points):
    return [n.NodeId for n in v.MasterMesh.add_nodes([v.XYZ(*p) for p in points], False)]


def attributes(weight=0.0, dofs=None, kind=v.GenericElementType.NOT_SPECIFIED):
    return v.ElementAttributes([1.0] * 6 if dofs is None else dofs, weight, kind)


def add(component, shape, node_ids, model, attrs=None):
    count = len(node_ids) // {TRI: 3, LINE: 2}[shape]
    t = v.MasterMesh.add_elements(component, [shape], [], [], [v.ElementData(node_ids, [model] * count)], [],
                                  attrs or attributes(), False)
    return t.elements[0::5]


def state():
    """Every active node with its position, and every element with its nodes."""
    positions = {}
    for n in v.MasterMesh.get_active_node_ids():
        p = v.MasterMesh.get_node_definition(int(n)).Position
        positions[int(n)] = (p.X(), p.Y(), p.Z())
    elements = {e.ElementId: tuple(e.NodeIDs) for e in v.MasterMesh.get_all_elements()}
    return positions, elements


@pytest.fixture
def scene(tmp_path):
    """Two triangles a hair apart in a component mesh, and a node far out."""
    model = v.Model(v.ModelConfiguration("Numbers", str(tmp_path), "geo", "mesh"))
    container = model.add_container("Mesh").get_instance_id()
    component = model.add_file("Shells", container).get_instance_id()
    model.add_mesh(component, v.Mesh(True), {}, False)
    a, b, c, d, e, f = nodes([(0, 0, 0), (1, 0, 0), (0, 1, 0), (1, 0, 1e-5), (2, 0, 0), (1, 1, 0)])
    far, = nodes([(3e38, 0, 0)])
    tris = add(component, TRI, [a, b, c, d, e, f], S3)
    return {"model": model, "component": component, "tris": tris, "a": a, "far": far}


# name -> edit(scene, bad number); every bad number of BAD goes into each.
EDITS = {
    "merge_by_elements": lambda s, x: v.MasterMesh.merge_by_elements(s["tris"], x, {}, False),
    "merge_by_elements preview": lambda s, x: v.MasterMesh.merge_by_elements(s["tris"], x, {}, True),
    "translate_nodes": lambda s, x: v.MasterMesh.translate_nodes([s["a"]], [0, x, 0], {}, False),
    "mirror_nodes point": lambda s, x: v.MasterMesh.mirror_nodes([s["a"]], [x, 0, 0], [1, 0, 0], {}, False),
    "mirror_nodes normal": lambda s, x: v.MasterMesh.mirror_nodes([s["a"]], [0, 0, 0], [1, x, 0], {}, False),
    "mirror_elements": lambda s, x: v.MasterMesh.mirror_elements(s["component"], s["tris"], [0, 0, x],
                                                                 [0, 0, 1], {}, False),
    "add_node": lambda s, x: v.MasterMesh.add_node(v.XYZ(0, 0, x), False),
    "add_nodes": lambda s, x: v.MasterMesh.add_nodes([v.XYZ(5, 5, 5), v.XYZ(x, 5, 5)], False),
    "add_elements weight": lambda s, x: add(s["component"], LINE, [s["a"], s["far"]], B31,
                                            attributes(weight=x)),
    "add_elements dofs": lambda s, x: add(s["component"], LINE, [s["a"], s["far"]], B31,
                                          attributes(dofs=[1.0, 1.0, x, 1.0, 1.0, 1.0])),
}
BAD = [NAN, INF, -INF]


@pytest.mark.parametrize("bad", BAD, ids=str)
@pytest.mark.parametrize("edit", sorted(EDITS))
def test_numbers_that_are_not_numbers_raise_and_change_nothing(scene, edit, bad):
    before = state()
    with pytest.raises(ValueError, match="finite|non-zero"):
        EDITS[edit](scene, bad)
    assert state() == before


@pytest.mark.parametrize("case", [
    # A tolerance below 0, however small.
    ("merge_by_elements", lambda s: v.MasterMesh.merge_by_elements(s["tris"], -1.0, {}, False),
     "tolerance must be a finite number not below 0, got -1"),
    ("merge_by_elements", lambda s: v.MasterMesh.merge_by_elements(s["tris"], -1e-300, {}, True),
     "not below 0"),
    # A normal of no length.
    ("mirror_nodes", lambda s: v.MasterMesh.mirror_nodes([s["a"]], [0, 0, 0], [0, 0, 0], {}, False), "non-zero"),
    ("mirror_elements", lambda s: v.MasterMesh.mirror_elements(s["component"], s["tris"], [0, 0, 0], [0, 0, 0],
                                                                {}, True), "non-zero"),
    # Numbers beyond single precision, given or computed.
    ("translate_nodes", lambda s: v.MasterMesh.translate_nodes([s["a"]], [1e39, 0, 0], {}, False),
     "single-precision"),
    ("translate_nodes", lambda s: v.MasterMesh.translate_nodes([s["far"]], [3e38, 0, 0], {}, False),
     "translated position of node ID .* lies outside the single-precision range"),
    ("mirror_nodes", lambda s: v.MasterMesh.mirror_nodes([s["far"]], [-3e38, 0, 0], [1, 0, 0], {}, False),
     "mirror image of node ID .* lies outside the single-precision range"),
], ids=lambda c: c[0] + ": " + c[2])
def test_numbers_out_of_range_raise_and_change_nothing(scene, case):
    _, edit, message = case
    before = state()
    with pytest.raises(ValueError, match=message):
        edit(scene)
    assert state() == before


def test_healthy_numbers_still_edit(scene):
    s = scene
    # Tolerance 0 merges only nodes at one place: none here. A tolerance
    # past the gap of 1e-5 welds the two triangles.
    def used(transactions):
        return len({n for t in transactions[:-1] for e in t.connectivity for n in e})
    assert used(v.MasterMesh.merge_by_elements(s["tris"], 0.0, {}, True)) == 6
    assert used(v.MasterMesh.merge_by_elements(s["tris"], 1e300, {}, True)) == 0  # all collapse
    assert used(v.MasterMesh.merge_by_elements(s["tris"], 1e-4, {}, False)) == 5
    # Negative coordinates, a translation back and forth, a normal of any
    # length, the largest single-precision numbers.
    a = v.MasterMesh.add_node(v.XYZ(-1e30, -3.4e38, 0), False)
    assert a.NodeId > 0
    assert v.MasterMesh.translate_nodes([a.NodeId], [1e30, 3.4e38, -0.5], {}, False)
    mirrored = v.MasterMesh.mirror_nodes([s["a"]], [0, 0, 0.5], [0, 0, -1e-6], {}, False)
    assert mirrored[0].Position.Z() == 1.0
    line = add(s["component"], LINE, [s["a"], s["far"]], B31, attributes(weight=-1.0, dofs=[0.0] * 6))
    assert len(line) == 1
