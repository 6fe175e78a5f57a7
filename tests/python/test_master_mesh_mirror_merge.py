"""Mirroring, translating and merging from Python: results, transactions,
previews and refusals."""
import math
import os
import struct

import pytest

import vorncore as v

TRI = v.ElementShape.TRIANGLE_3NODE
QUAD = v.ElementShape.QUADRANGLE_4NODE
S3 = v.SolverElementType.S3
S4 = v.SolverElementType.S4
B31 = v.SolverElementType.B31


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
    with pytest.raises(ValueError, match="plane normal must be non-zero"):
        v.MasterMesh.mirror_nodes([a], [0, 0, 0], [0, 0, 0], {}, False)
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
    # A tolerance beyond every distance here (however large) merges all
    # twelve nodes into one: every quadrangle collapses. NaN and infinity are
    # refused (test_edit_numbers.py).
    for tolerance, rebuilt in ((4.5e307, 0), (1.7e308, 0)):
        assert sum(len(t.connectivity) for t in v.MasterMesh.merge_by_elements(quads, tolerance, {}, True)) == \
            rebuilt, tolerance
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


def element_components():
    """Each element of the master mesh and the component mesh whose element
    set holds it (None when none does)."""
    holder = {}
    for component in {e.ElementReferences.ComponentMeshId for e in v.MasterMesh.get_all_elements()}:
        try:
            held = v.MasterMesh.get_component_mesh(component).get_all_elements()
        except RuntimeError:
            continue
        holder.update({e.ElementId: component for e in held})
    return {e.ElementId: holder.get(e.ElementId) for e in v.MasterMesh.get_all_elements()}


def test_hand_made_components_take_every_edit_and_reload_with_the_model(tmp_path):
    model = v.Model(v.ModelConfiguration("Hand", str(tmp_path), "geo", "mesh"))
    model.clear_model()  # a master mesh of this model alone
    container = model.add_container("Mesh").get_instance_id()
    first, second = (model.add_file(name, container).get_instance_id() for name in ("First", "Second"))
    a, b, c, d, e, f = nodes([(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0), (2, 0, 0), (2, 1, 0)])
    before = counts()
    # An unknown component is refused (preview too) and not created.
    for preview in (True, False):
        with pytest.raises(RuntimeError, match="component mesh 424242 does not exist in the master mesh; make it "
                                               r"first by placing a mesh \(an empty one will do\)"):
            v.MasterMesh.add_elements(424242, [TRI], [], [], [v.ElementData([a, b, c], [S3])], [],
                                      v.ElementAttributes([1.0] * 6, 0.0, v.GenericElementType.NOT_SPECIFIED), preview)
    with pytest.raises(RuntimeError, match="424242"):
        v.MasterMesh.get_component_mesh(424242)
    assert counts() == before

    # A file item given an empty mesh is a component for hand-made elements.
    for item in (first, second):
        model.add_mesh(item, v.Mesh(True), {}, False)
    add(first, TRI, [a, b, c, a, c, d], [S3, S3])
    add(second, QUAD, [b, e, f, c], [S4])

    def of(component, shape=TRI):
        return sorted(i for i, owner in element_components().items()
                      if owner == component and v.MasterMesh.get_element_definition(i).ElementShape == shape)

    # Every edit, each on what the edits before left: never an element lost,
    # every element in the element set of its component.
    edits = [
        ("translate", lambda: v.MasterMesh.translate_nodes([d], [0, 0, 1], {}, False), 0),
        ("mirror", lambda: v.MasterMesh.mirror_elements(second, of(first)[:1], [0, 0, 5], [0, 0, 1], {}, False), 1),
        ("merge onto a target", lambda: v.MasterMesh.merge_nodes([f], e, {}, False), 0),
        ("merge by elements", lambda: v.MasterMesh.merge_by_elements(of(first), 1e-6, {}, False), 0),
        ("copy-paste", lambda: v.MasterMesh.copypaste_cutpaste_elements_nodes(set(of(first)[:1]), set(), second,
                                                                               {}, False), 1),
        ("cut-paste", lambda: v.MasterMesh.copypaste_cutpaste_elements_nodes(set(of(first)[:1]), set(), second,
                                                                              {}, True), 0),
        ("reverse normals", lambda: v.MasterMesh.reverse_normals(of(second)[:1], [], {}), 0),
        ("delete", lambda: v.MasterMesh.delete_elements(set(of(second)[:1]), []), -1),
    ]
    for what, edit, change in edits:
        count = counts()[1]
        assert edit(), what
        assert counts()[1] == count + change, what
        assert None not in element_components().values(), what

    # Each component writes an asset file of its own.
    names = {v.MasterMesh.get_component_mesh(item).get_file_name() for item in (first, second)}
    assert len(names) == 2

    # Saved and reloaded, the components hold the same elements and take edits.
    held = element_components()
    assert set(held.values()) == {first, second}
    assert model.save_model()
    assert model.load_model(model.get_last_save_location())
    assert element_components() == held
    assert v.MasterMesh.translate_nodes([a], [0, 0, 2], {}, False)
    assert len(element_components()) == len(held) and None not in element_components().values()


def live_couplings():
    """Every coupling names stored lines from its master to a slave, and
    active nodes."""
    active = set(v.MasterMesh.get_active_node_ids())
    couplings = v.MasterMesh.get_kinematic_couplings() + v.MasterMesh.get_distributed_couplings()
    for coupling in couplings:
        assert coupling.master_node_id in active
        assert coupling.node_ids <= active
        assert coupling.beam_repr_ids
        for beam in coupling.beam_repr_ids:
            element = v.MasterMesh.get_element_definition(beam)
            assert element.ElementShape == v.ElementShape.LINE_2NODE, beam
            assert element.NodeIDs[0] == coupling.master_node_id and element.NodeIDs[1] in coupling.node_ids
    return couplings


def test_couplings_follow_translating_and_merging(place):
    z, component, second = place
    # The twin of slave s1 has the smaller ID: a weld keeps it.
    twin, master, s1, s2, corner = nodes([(1, 0, z), (0, 0, z), (1, 0, z), (0, 1, z), (1, 1, z)])
    v.MasterMesh.add_elements(component, [v.ElementShape.LINE_2NODE], [], [],
                              [v.ElementData([master, s1, master, s2], [B31, B31])], [],
                              v.ElementAttributes([1.0] * 6, 0.0, v.GenericElementType.KINCOUP), False)
    triangle, = add(second, TRI, [twin, corner, s2], [S3])
    ours = lambda: [c for c in live_couplings() if c.mesh_component_id == component]  # noqa: E731
    assert len(ours()) == 1
    # Translating the master node: the beams are rebuilt over its new node.
    moved = v.MasterMesh.translate_nodes([master], [0, 0, 1], {}, False)
    new_master = moved[0].connectivity[0][0]
    coupling, = ours()
    assert coupling.master_node_id == new_master
    assert coupling.beam_repr_ids == set(moved[0].elements[0::5])
    # A weld that merges nothing still rebuilds the beam over the triangle's
    # node s2; the other beam stays.
    before = coupling.beam_repr_ids
    welded = v.MasterMesh.merge_by_elements([triangle], 1e-6, {}, False)
    coupling, = ours()
    rebuilt = {i for t in welded for i in t.elements[0::5]}
    assert len(coupling.beam_repr_ids & rebuilt) == 1 and len(coupling.beam_repr_ids & before) == 1
    # A weld that merges slave s1 into its twin.
    triangle = [i for t in welded for i, shape in zip(t.elements[0::5], t.elements[3::5]) if shape == int(TRI)][0]
    beams = [i for i in coupling.beam_repr_ids]
    v.MasterMesh.merge_by_elements(beams + [triangle], 1e-6, {}, False)
    coupling, = ours()
    assert coupling.node_ids == {twin, s2}
    assert s1 not in v.MasterMesh.get_active_node_ids()
    # Merging a slave onto the master drops its beam; the other stays.
    v.MasterMesh.merge_nodes([s2], new_master, {}, False)
    coupling, = ours()
    assert coupling.node_ids == {twin} and len(coupling.beam_repr_ids) == 1
    # Deleting the last beam takes it out of the coupling, which goes.
    assert v.MasterMesh.delete_elements(set(coupling.beam_repr_ids), [])
    assert ours() == []
