"""Mirroring, translating and merging from Python: results, transactions,
previews and refusals."""
import math
import struct

import pytest

import vorncore as v

TRI = v.ElementShape.TRIANGLE_3NODE
QUAD = v.ElementShape.QUADRANGLE_4NODE
S3 = v.SolverElementType.S3
S4 = v.SolverElementType.S4


def stored(value):
    """A coordinate as the edits store it: single precision, six decimals."""
    single = struct.unpack("f", struct.pack("f", value))[0]
    return round(single * 1e6) / 1e6


def counts():
    return len(v.MasterMesh.get_active_node_ids()), len(v.MasterMesh.get_all_elements())


def nodes(points):
    return [n.NodeId for n in v.MasterMesh.add_nodes([v.XYZ(*p) for p in points], False)]


def add(component, shape, node_ids, models):
    t = v.MasterMesh.add_elements(component, [shape], [], [], [v.ElementData(node_ids, models)], [],
                                  v.ElementAttributes([1.0] * 6, 0.0, v.GenericElementType.NOT_SPECIFIED), False)
    return t.elements[0::5]


def position(node_id):
    p = v.MasterMesh.get_node_definition(node_id).Position
    return (p.X(), p.Y(), p.Z())


@pytest.fixture
def model(tmp_path):
    return v.Model(v.ModelConfiguration("Edits", str(tmp_path), "geo", "mesh"))


def plate_component(model, container, name):
    """A component mesh (with its element sets) from a small meshed plate."""
    face = v.Geometry3DPrimitives().make_face_h_w(1.0, 1.0, 1)
    mesh = v.MeshFactory().create_2d_mesh(face, v.Mesh2DSettings.get_default_tria_mesh_settings(1.0))
    item = model.add_file(name, container).get_instance_id()
    model.add_mesh(item, mesh, {}, False)
    return item


@pytest.fixture
def place(model):
    """A z level far from the plates and a component mesh to add to."""
    container = model.add_container("Mesh").get_instance_id()
    component = plate_component(model, container, "First")
    second = plate_component(model, container, "Second")
    return 9000.0, component, second


def test_mirror_nodes_rounds_previews_and_restores(place):
    z = place[0]
    a, b = nodes([(1, 1000.123456, z), (0.5, 2.25, z)])
    before = counts()
    preview = v.MasterMesh.mirror_nodes([a, b, a], [0, 0, 0], [2, 0, 0], {}, True)
    assert counts() == before
    mirrored = v.MasterMesh.mirror_nodes([a, b, a], [0, 0, 0], [2, 0, 0], {}, False)
    assert [n.NodeId for n in mirrored] == [n.NodeId for n in preview]
    assert [n.NodeId for n in mirrored] == [b + 1, b + 2, b + 3]
    assert position(mirrored[0].NodeId) == (-1.0, 1000.123474, stored(z))
    # Mirroring the mirror images back restores the positions.
    back = v.MasterMesh.mirror_nodes([n.NodeId for n in mirrored[:2]], [0, 0, 0], [1, 0, 0], {}, False)
    assert position(back[1].NodeId) == position(b)
    assert back[0].Position.X() == 1.0 and abs(back[0].Position.Y() - 1000.123456) < 1e-4


@pytest.mark.parametrize("point, normal", [([0, 0], [1, 0, 0]), ([0, 0, 0, 0], [1, 0, 0]), ([0, 0, 0], [1, 0]),
                                           ([0, math.nan, 0], [1, 0, 0]), ([0, 0, 0], [math.inf, 0, 0]),
                                           ([0, 0, 0], [1e39, 0, 0])])
def test_mirror_refuses_bad_planes_with_value_error(place, point, normal):
    z, component, second = place
    a, b, c = nodes([(0, 0, z), (1, 0, z), (0, 1, z)])
    tri, = add(component, TRI, [a, b, c], [S3])
    before = counts()
    with pytest.raises(ValueError):
        v.MasterMesh.mirror_nodes([a], point, normal, {}, False)
    with pytest.raises(ValueError):
        v.MasterMesh.mirror_elements(component, [tri], point, normal, {}, False)
    assert counts() == before


def test_mirror_elements_copies_into_the_component(place):
    z, component, second = place
    a, b, c = nodes([(0, 0, z), (1, 0, z), (0, 1, z)])
    tri, = add(component, TRI, [a, b, c], [S3])
    before = counts()
    preview = v.MasterMesh.mirror_elements(component, [tri, tri], [0, 0, z], [0, 0, 1], {}, True)
    assert counts() == before
    models = {}
    result = v.MasterMesh.mirror_elements(component, [tri, tri], [0, 0, z], [0, 0, 1], models, False)
    assert models == {}  # the caller's dict is not filled
    assert len(result) == 1 and len(preview) == 1
    t = result[0]
    assert t.elements == preview[0].elements and t.connectivity == preview[0].connectivity
    assert t.meshComponentId == component
    # One copy per listed element over the same new nodes, reversed.
    first = c + 1
    assert t.connectivity == [[first + 2, first + 1, first]] * 2
    assert t.addedNodes[:4] == [first, 0.0, 0.0, stored(z)]
    assert t.existingNodes == []
    assert counts() == (before[0] + 3, before[1] + 2)
    # Refusals that reach the master mesh: empty result, nothing changes.
    before = counts()
    assert v.MasterMesh.mirror_elements(987654, [tri], [0, 0, 0], [0, 0, 1], {}, False) == []
    assert v.MasterMesh.mirror_elements(component, [tri, 987654321], [0, 0, 0], [0, 0, 1], {}, False) == []
    assert v.MasterMesh.mirror_nodes([987654321], [0, 0, 0], [0, 0, 1], {}, False) == []
    assert v.MasterMesh.mirror_nodes([a], [0, 0, 0], [0, 0, 0], {}, False) == []
    assert counts() == before


def test_translate_nodes_rebuilds_over_new_nodes(place):
    z, component, second = place
    a, b, c, d = nodes([(0, 0, z), (1, 0, z), (0, 1000.123456, z), (1, 1, z)])
    first, second = add(component, TRI, [a, b, c, c, b, d], [S3, S3])
    before = counts()
    preview = v.MasterMesh.translate_nodes([c], [1, 0, 0], {}, True)
    assert counts() == before
    result = v.MasterMesh.translate_nodes([c], [1, 0, 0], {}, False)
    assert [t.elements for t in result] == [t.elements for t in preview]
    new = d + 1
    assert position(new) == (1.0, 1000.123474, stored(z))
    add_t, removal = result
    assert add_t.meshComponentId == component
    assert add_t.connectivity == [[a, b, new], [new, b, d]]
    assert add_t.existingNodes == [a, b, c, c, b, d]
    assert add_t.addedNodes == [new, 1.0, 1000.123474, stored(z)] * 2
    assert removal.removedElementIds == [first, second]
    assert v.MasterMesh.is_node_orphan(c)
    assert counts() == (before[0] + 1, before[1])
    with pytest.raises(ValueError):
        v.MasterMesh.translate_nodes([a], [1, 0], {}, False)
    with pytest.raises(ValueError):
        v.MasterMesh.translate_nodes([a], [1, 0, math.nan], {}, False)
    with pytest.raises(ValueError):
        v.MasterMesh.translate_nodes([a], [1, 0, 0], {"2": "S3"}, False)
    before = counts()
    assert v.MasterMesh.translate_nodes([a, 987654321], [1, 0, 0], {}, False) == []
    assert counts() == before


def test_merge_nodes_takes_a_list_as_a_set(place):
    z, component, second = place
    a, b, c, d = nodes([(0, 0, z), (1, 0, z), (1, 1, z), (0, 1, z)])
    quad, = add(component, QUAD, [a, b, c, d], [S4])
    before = counts()
    preview = v.MasterMesh.merge_nodes([b, b], a, {"2": int(v.SolverElementType.DKT)}, True)
    assert counts() == before
    result = v.MasterMesh.merge_nodes([b, b], a, {"2": int(v.SolverElementType.DKT)}, False)
    assert [t.elements for t in result] == [t.elements for t in preview]
    rebuilt, removal = result
    # The quadrangle loses an edge and becomes a triangle of the dict's type.
    assert rebuilt.connectivity == [[a, c, d]]
    assert rebuilt.elements[3:] == [int(TRI), int(v.SolverElementType.DKT)]
    assert removal.removedElementIds == [quad]
    assert b not in v.MasterMesh.get_active_node_ids()
    assert a in v.MasterMesh.get_active_node_ids()
    before = counts()
    assert v.MasterMesh.merge_nodes([c], 987654321, {}, False) == []
    assert counts() == before


def test_merge_by_elements_welds_two_strips(place):
    z, component, second = place
    # Two strips of two quadrangles; the right strip's left column lies on
    # the left strip's right column.
    left = nodes([(0, 0, z), (1, 0, z), (2, 0, z), (0, 1, z), (1, 1, z), (2, 1, z)])
    right = nodes([(2, 0, z), (3, 0, z), (4, 0, z), (2, 1, z), (3, 1, z), (4, 1, z)])
    quads = []
    for row in (left, right):
        quads += add(component if row is left else second, QUAD,
                     [row[0], row[1], row[4], row[3], row[1], row[2], row[5], row[4]], [S4, S4])
    before = counts()
    assert v.MasterMesh.merge_by_elements(quads, math.nan, {}, True)[0].connectivity  # NaN merges nothing
    preview = v.MasterMesh.merge_by_elements(quads, 1e-6, {}, True)
    assert counts() == before
    result = v.MasterMesh.merge_by_elements(quads, 1e-6, {}, False)
    assert [t.elements for t in result] == [t.elements for t in preview]
    assert [t.meshComponentId for t in result] == sorted([component, second]) + [component]
    assert sorted(result[-1].removedElementIds) == sorted(quads)
    # One node per position, four quadrangles over them, two nodes retired.
    assert counts() == (before[0] - 2, before[1])
    used = sorted({n for t in result[:-1] for element in t.connectivity for n in element})
    assert len(used) == 10
    assert len({position(n) for n in used}) == 10
    assert right[0] not in used and right[3] not in used and left[2] in used and left[5] in used
    assert v.MasterMesh.merge_by_elements([], 1.0, {}, False) == []
    before = counts()
    assert v.MasterMesh.merge_by_elements([987654321], 1.0, {}, False) == []
    assert counts() == before
