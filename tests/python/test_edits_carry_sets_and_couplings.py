"""Element sets, node sets, couplings and the element lists of component
items follow the edits that rebuild, merge, move or cut their members at
once, however the members were added; a cut never
splits a coupling between two component meshes; a hand edit of a set item,
or the master mesh's set call on its ID, takes only what the mesh holds and
keeps the item's kind, and the master mesh deletes no set an item holds; and
whatever the edits leave, a fresh process loads back exactly as it was
saved."""
import json
import os
import sys

import pytest

import vorncore as v

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import model_snapshot  # noqa: E402
import processes  # noqa: E402

TRI = v.ElementShape.TRIANGLE_3NODE
QUAD = v.ElementShape.QUADRANGLE_4NODE
LINE = v.ElementShape.LINE_2NODE
S3, S4, B31 = v.SolverElementType.S3, v.SolverElementType.S4, v.SolverElementType.B31


def nodes(points):
    return [n.NodeId for n in v.MasterMesh.add_nodes([v.XYZ(*p) for p in points], False)]


def add(component, shape, node_ids, models, generic=v.GenericElementType.NOT_SPECIFIED, weight=0.0):
    t = v.MasterMesh.add_elements(component, [shape], [], [], [v.ElementData(node_ids, models)], [],
                                  v.ElementAttributes([1.0] * 6, weight, generic), False)
    return t.elements[0::5]


def couplings():
    return sorted([c.is_kinematic_coupling(), c.mesh_component_id, c.master_node_id, sorted(c.node_ids),
                   sorted(c.beam_repr_ids), list(c.weights)]
                  for c in v.MasterMesh.get_kinematic_couplings() + v.MasterMesh.get_distributed_couplings())


def state(model, directory):
    """The snapshot of a saved model (elements with their components and
    nodes, node positions, mesh set items), with every coupling in full and
    the master mesh's live sets."""
    result = model_snapshot.snapshot(model, directory)
    result["couplings"] = couplings()
    result["live_sets"] = {}
    for item in result["items"]:
        if item["entity"] == int(v.MESH_SET_ENTITY):
            live = v.MasterMesh.get_mesh_set(item["id"])
            result["live_sets"][str(item["id"])] = [sorted(live.get_element_ids()), sorted(live.get_node_ids())]
    return json.loads(json.dumps(result, sort_keys=True))


def state_in_fresh_process(path):
    script = (f"import json, sys, tempfile\nsys.path.insert(0, {HERE!r})\n"
              "import vorncore as v\nimport test_edits_carry_sets_and_couplings as t\n"
              "with tempfile.TemporaryDirectory() as scratch:\n"
              "    model = v.Model(v.ModelConfiguration('scratch', scratch, 'geo', 'mesh'))\n"
              f"    assert model.load_model({path!r})\n"
              f"    print('STATE ' + json.dumps(t.state(model, {os.path.dirname(path)!r})))\n")
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(p for p in sys.path if p)
    done = processes.run([sys.executable, "-c", script], capture_output=True, text=True, env=env)
    assert done.returncode == 0, done.stdout[-3000:] + done.stderr[-3000:]
    lines = [line for line in done.stdout.splitlines() if line.startswith("STATE ")]
    assert len(lines) == 1, done.stdout[-3000:]
    return json.loads(lines[0][len("STATE "):]), done.stdout


def saved_and_reloaded_equal(model):
    """Saves the model and loads it in a fresh process: the state the caller
    read just before the save (the models here hold no geometry, whose files
    would need the model's directory), unchanged by the save, and no
    coupling dropped on the way."""
    before = state(model, ".")
    assert model.save_model()
    path = model.get_last_save_location()
    assert state(model, os.path.dirname(path)) == before
    after, log = state_in_fresh_process(path)
    for key in sorted(before):
        assert after[key] == before[key], key
    assert "_filterValidCouplings" not in log
    # Whole couplings load without a WARN that one was skipped.
    assert not [line for line in log.splitlines() if "[WARN]" in line and "skipped" in line], log[-3000:]
    return before


@pytest.fixture
def fresh_model(tmp_path):
    """A model of this test alone (the master mesh starts afresh), with a
    function that makes a component mesh for hand-made elements in it."""
    previous = v.MeshFactory.get_export_directory()
    made = v.Model(v.ModelConfiguration("Follow", str(tmp_path), "geo", "mesh"))
    made.clear_model()
    container = made.add_container("Mesh").get_instance_id()

    def component(name):
        item = made.add_file(name, container).get_instance_id()
        made.add_mesh(item, v.Mesh(True), {}, False)
        return item

    yield made, component
    made.clear_model()
    v.MeshFactory.set_export_directory(previous)


def test_a_partial_cut_or_copy_of_coupling_beams(fresh_model, capfd):
    model, component = fresh_model
    source, target = component("Source"), component("Target")
    kinematic_master, k1, k2, distributing_master, d1, d2 = nodes(
        [(0, 0, 0), (1, 0, 0), (0, 1, 0), (5, 0, 0), (6, 0, 0), (5, 1, 0)])
    add(source, LINE, [kinematic_master, k1, kinematic_master, k2], [B31, B31], v.GenericElementType.KINCOUP)
    add(source, LINE, [distributing_master, d1, distributing_master, d2], [B31, B31], v.GenericElementType.DISTCOUP,
        0.5)

    def coupling(master):
        found, = [c for c in v.MasterMesh.get_kinematic_couplings() + v.MasterMesh.get_distributed_couplings()
                  if c.master_node_id == master]
        return found

    # One beam of each coupling. Cut into another component: refused with
    # nothing changed (the coupling would name beams of two components).
    # Cut within the coupling's component: the coupling names the re-created
    # beam. Copied into another component: the copy is a plain beam and the
    # coupling stays as it was.
    cases = [("cut into another component", True, target, "refused"),
             ("cut within its component", True, source, "renamed"),
             ("copy into another component", False, target, "kept")]
    for master, kind in ((kinematic_master, "kinematic"), (distributing_master, "distributing")):
        for what, cut, into, outcome in cases:
            before = (couplings(), len(v.MasterMesh.get_all_elements()), len(v.MasterMesh.get_active_node_ids()))
            beam, other = sorted(coupling(master).beam_repr_ids)
            capfd.readouterr()
            t = v.MasterMesh.copypaste_cutpaste_elements_nodes({beam}, set(), into, {}, cut)
            out = capfd.readouterr().out
            if outcome == "refused":
                assert t.meshComponentId == -1, what
                assert f"would split the {kind} coupling with master node ID {master} of component mesh {source} " \
                       "(1 of its 2 beams selected)" in out, what
                assert (couplings(), len(v.MasterMesh.get_all_elements()),
                        len(v.MasterMesh.get_active_node_ids())) == before, what
                continue
            assert t.meshComponentId == into, what
            new_beam = t.elements[0]
            assert coupling(master).mesh_component_id == source, what
            expected = {new_beam, other} if outcome == "renamed" else {beam, other}
            assert coupling(master).beam_repr_ids == expected, what
            held = v.MasterMesh.get_component_mesh(into).get_elements_by_dimension(v.ElementDimension.ONE)
            assert new_beam in held.get_element_ids(), what
    saved = saved_and_reloaded_equal(model)
    assert len(saved["couplings"]) == 2


def test_sets_follow_each_rebuilding_edit_and_reload(fresh_model):
    model, component = fresh_model
    first, second = component("First"), component("Second")
    sets = model.add_container("Sets").get_instance_id()
    a, b, c, d, e, g, h, i, free = nodes([(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0), (2, 0, 0), (2, 0, 0), (3, 0, 0),
                                         (3, 1, 0), (9, 9, 0)])
    q, = add(first, QUAD, [a, b, c, d], [S4])
    t, = add(first, TRI, [b, e, c], [S3])
    add(second, TRI, [g, h, i], [S3])
    element_set = model.add_file("Loaded elements", sets).get_instance_id()
    node_set = model.add_file("Fixed nodes", sets).get_instance_id()
    assert model.add_mesh_set(element_set, {q, t}, set()).is_valid()
    assert model.add_mesh_set(node_set, set(), {b, d, g, free}).is_valid()

    def members():
        return sorted(v.MasterMesh.get_mesh_set(element_set).get_element_ids())

    def lists():
        return sorted(tuple(v.MasterMesh.get_element_definition(e).NodeIDs) for e in members())

    def held_nodes():
        return set(v.MasterMesh.get_mesh_set(node_set).get_node_ids())

    def orphan_translate():
        result = v.MasterMesh.translate_nodes([free], [1, 0, 0], {}, False)
        # The one new node is reported, in a transaction without a component.
        assert len(result) == 1 and result[0].meshComponentId == -1
        assert result[0].elements == [] and result[0].removedElementIds == []
        new = int(result[0].addedNodes[0])
        assert result[0].addedNodes[1:] == [10.0, 9.0, 0.0]
        assert v.MasterMesh.get_node_definition(new).Position.X() == 10.0
        return new

    w, = [el.ElementId for el in v.MasterMesh.get_all_elements() if list(el.NodeIDs) == [g, h, i]]
    moved = v.MasterMesh.translate_nodes([b], [0, 0, 1], {}, False)
    b2 = int(moved[0].addedNodes[0])
    assert lists() == sorted([(a, b2, c, d), (b2, e, c)])
    assert held_nodes() == {b2, d, g, free}
    assert not set(members()) & {q, t}
    steps = [
        # (edit, node lists of the element set, nodes of the node set, whether
        # the set keeps its element IDs)
        ("merge onto a target", lambda: v.MasterMesh.merge_nodes([d], a, {}, False),
         [(a, b2, c), (b2, e, c)], {b2, a, g, free}, False),
        ("merge coincident nodes", lambda: v.MasterMesh.merge_by_elements(members() + [w], 1e-6, {}, False),
         [(a, b2, c), (b2, e, c)], {b2, a, e, free}, False),
        ("merge coincident nodes merging nothing", lambda: v.MasterMesh.merge_by_elements(members(), 1e-6, {}, False),
         [(a, b2, c), (b2, e, c)], {b2, a, e, free}, False),
        ("reverse normals", lambda: v.MasterMesh.reverse_normals(members(), [], {}),
         [(c, b2, a), (c, e, b2)], {b2, a, e, free}, False),
        ("cut-paste", lambda: v.MasterMesh.copypaste_cutpaste_elements_nodes(set(members()), set(), second, {}, True),
         [(c, b2, a), (c, e, b2)], {b2, a, e, free}, False),
        ("copy-paste", lambda: v.MasterMesh.copypaste_cutpaste_elements_nodes(set(members()), set(), first, {}, False),
         [(c, b2, a), (c, e, b2)], {b2, a, e, free}, True),
    ]
    for what, edit, expected_lists, expected_nodes, kept in steps:
        before = members()
        assert edit(), what
        assert lists() == sorted(expected_lists), what
        assert held_nodes() == expected_nodes, what
        assert (members() == before) == kept, what
    assert {v.MasterMesh.get_element_definition(m).ElementReferences.ComponentMeshId for m in members()} == {second}
    new_free = orphan_translate()
    assert held_nodes() == {b2, a, e, new_free}
    saved = saved_and_reloaded_equal(model)
    assert saved["live_sets"][str(element_set)][0] == members()
    assert saved["stores"][str(node_set)]["nodes"] == sorted({b2, a, e, new_free})


DIMENSIONS = (v.ElementDimension.ZERO, v.ElementDimension.ONE, v.ElementDimension.TWO, v.ElementDimension.THREE)


def element_lists(component):
    """A component mesh's element IDs, dimension by dimension."""
    return [sorted(component.get_elements_by_dimension(d).get_element_ids()) for d in DIMENSIONS]


# (edit, the edit on the scene). The scene: component First holds quad q
# (a b c d), triangle t (b e c) and beam l (e f), component Second triangle u
# (g h i) whose node g lies on e; an element set holds q, t, l and u.
EDITS_OF_ELEMENTS = [
    ("translate", lambda s: v.MasterMesh.translate_nodes([s["e"]], [0, 0, 1], {}, False)),
    ("merge onto a target", lambda s: v.MasterMesh.merge_nodes([s["g"]], s["e"], {}, False)),
    ("merge coincident nodes", lambda s: v.MasterMesh.merge_by_elements([s["t"], s["u"]], 0.0, {}, False)),
    ("reverse normals", lambda s: v.MasterMesh.reverse_normals([s["q"], s["u"]], [], {})),
    ("mirror", lambda s: v.MasterMesh.mirror_elements(s["Second"], [s["q"], s["l"]], [-1, 0, 0], [1, 0, 0], {},
                                                      False)),
    ("cut-paste", lambda s: v.MasterMesh.copypaste_cutpaste_elements_nodes({s["t"], s["l"]}, set(), s["Second"], {},
                                                                           True)),
    ("copy-paste", lambda s: v.MasterMesh.copypaste_cutpaste_elements_nodes({s["u"]}, set(), s["First"], {}, False)),
    ("delete elements", lambda s: v.MasterMesh.delete_elements({s["t"], s["u"]}, [])),
    ("delete nodes", lambda s: v.MasterMesh.delete_nodes({s["e"]}, set(), set())),
    ("add elements", lambda s: add(s["Second"], TRI, [s["h"], s["i"], s["a"]], [S3])),
]


@pytest.mark.parametrize("what, edit", EDITS_OF_ELEMENTS, ids=[case[0] for case in EDITS_OF_ELEMENTS])
def test_component_items_list_their_elements_at_once(fresh_model, what, edit):
    """Right after an edit that rebuilds elements under new IDs (or adds,
    moves or deletes them), a component item lists its elements as the
    master mesh holds them, fetched anew or fetched before the edit, and as a
    fresh process loads them back from the save."""
    model, component = fresh_model
    scene = {name: component(name) for name in ("First", "Second")}
    scene.update(zip("abcdefghi", nodes([(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0), (2, 0, 0), (2, 1, 1), (2, 0, 0),
                                          (3, -1, 0), (2, -1, 0)])))
    scene["q"], = add(scene["First"], QUAD, [scene[n] for n in "abcd"], [S4])
    scene["t"], = add(scene["First"], TRI, [scene[n] for n in "bec"], [S3])
    scene["l"], = add(scene["First"], LINE, [scene[n] for n in "ef"], [B31])
    scene["u"], = add(scene["Second"], TRI, [scene[n] for n in "ghi"], [S3])
    picked = model.add_file("Picked", model.add_container("Sets").get_instance_id()).get_instance_id()
    assert model.add_mesh_set(picked, {scene[n] for n in "qtlu"}, set()).is_valid()
    items = (scene["First"], scene["Second"])
    held = {item: model.get_mesh_component_instance(item) for item in items}
    before = {item: element_lists(v.MasterMesh.get_component_mesh(item)) for item in items}

    assert edit(scene), what
    live = {item: element_lists(v.MasterMesh.get_component_mesh(item)) for item in items}
    assert live != before, what
    stored = {e.ElementId: e.ElementReferences.ComponentMeshId for e in v.MasterMesh.get_all_elements()}
    for item in items:
        assert {stored.get(e) for ids in live[item] for e in ids} <= {item}, what
        assert element_lists(model.get_mesh_component_instance(item).get_mesh_component()) == live[item], what
        assert element_lists(held[item].get_mesh_component()) == live[item], what
    saved = saved_and_reloaded_equal(model)
    for item in items:
        assert [saved["stores"][str(item)]["elements"][str(int(d))] for d in DIMENSIONS] == live[item], what


def hand_edit(model, item, add=(), remove=()):
    """Adds and removes members of a set item the way a user does: through
    the item's reference, written back with save_updated_mesh_reference."""
    instance = model.get_mesh_set_instance(item)
    reference = instance.get_mesh_reference()
    elements = reference.get_mesh_reference_type() == v.MeshReferenceType.ELEMENT_SET
    for member in add:
        (reference.add_element_id if elements else reference.add_node_id)(member)
    for member in remove:
        (reference.remove_element_id if elements else reference.remove_node_id)(member)
    return instance.save_updated_mesh_reference(reference)


def where(node_id):
    p = v.MasterMesh.get_node_definition(node_id).Position
    return (p.X(), p.Y(), p.Z())


def members_by_position(item):
    """A set's members by where they lie: an element set's elements as the
    positions of their nodes in order, a node set's nodes as positions."""
    live = v.MasterMesh.get_mesh_set(item)
    if live.get_mesh_reference_type() == v.MeshReferenceType.ELEMENT_SET:
        return sorted(tuple(where(n) for n in v.MasterMesh.get_element_definition(e).NodeIDs)
                      for e in live.get_element_ids())
    return sorted(where(n) for n in live.get_node_ids())


P = {"a": (0.0, 0.0, 0.0), "b": (1.0, 0.0, 0.0), "c": (1.0, 1.0, 0.0), "d": (0.0, 1.0, 0.0),
     "e": (2.0, 0.0, 0.0), "g": (3.0, 0.0, 0.0), "h": (3.0, 1.0, 0.0), "e_up": (2.0, 0.0, 1.0)}


def at(*names):
    return tuple(P[n] for n in names)


# (edit, the element and node added by hand (and removed again when the last
# field is set), the edit, the element set's members by position and the node
# set's after it). The scene: quad q (a b c d), triangle t (b e c), triangle u
# (f g h) whose node f lies on e; both sets start with q and a.
HAND_EDITED = [
    ("translate", "t", "e", lambda s: v.MasterMesh.translate_nodes([s["e"]], [0, 0, 1], {}, False),
     [at("a", "b", "c", "d"), at("b", "e_up", "c")], [P["a"], P["e_up"]], False),
    ("merge coincident nodes", "u", "f", lambda s: v.MasterMesh.merge_by_elements([s["t"], s["u"]], 0.0, {}, False),
     [at("a", "b", "c", "d"), at("e", "g", "h")], [P["a"], P["e"]], False),
    ("reverse normals", "t", "e", lambda s: v.MasterMesh.reverse_normals([s["t"]], [], {}),
     [at("a", "b", "c", "d"), at("c", "e", "b")], [P["a"], P["e"]], False),
    ("delete", "t", "e", lambda s: v.MasterMesh.delete_elements({s["t"]}, []),
     [at("a", "b", "c", "d")], [P["a"]], False),
    ("removed by hand, then translated", "t", "e",
     lambda s: v.MasterMesh.translate_nodes([s["e"]], [0, 0, 1], {}, False),
     [at("a", "b", "c", "d")], [P["a"]], True),
]


@pytest.mark.parametrize("what, element, node, edit, expected_elements, expected_nodes, removed", HAND_EDITED,
                         ids=[case[0] for case in HAND_EDITED])
def test_a_hand_edited_set_follows_edits_as_a_made_one(fresh_model, what, element, node, edit, expected_elements,
                                                       expected_nodes, removed):
    """Members written back through save_updated_mesh_reference follow the
    edits exactly as those of add_mesh_set: both sets end alike, as the
    edit describes, and come back so in a fresh process."""
    model, component = fresh_model
    plate = component("Plate")
    sets = model.add_container("Sets").get_instance_id()
    scene = dict(zip("abcdefgh", nodes([P[n] for n in "abcde"] + [P["e"], P["g"], P["h"]])))
    scene["q"], = add(plate, QUAD, [scene[n] for n in "abcd"], [S4])
    scene["t"], = add(plate, TRI, [scene[n] for n in "bec"], [S3])
    scene["u"], = add(plate, TRI, [scene[n] for n in "fgh"], [S3])
    hand_elements, hand_nodes, made_elements, made_nodes = (
        model.add_file(name, sets).get_instance_id() for name in ("Hand elements", "Hand nodes", "Made elements",
                                                                  "Made nodes"))
    assert model.add_mesh_set(hand_elements, {scene["q"]}, set()).is_valid()
    assert model.add_mesh_set(hand_nodes, set(), {scene["a"]}).is_valid()
    assert hand_edit(model, hand_elements, add=[scene[element]])
    assert hand_edit(model, hand_nodes, add=[scene[node]])
    if removed:
        assert hand_edit(model, hand_elements, remove=[scene[element]])
        assert hand_edit(model, hand_nodes, remove=[scene[node]])
        assert model.add_mesh_set(made_elements, {scene["q"]}, set()).is_valid()
        assert model.add_mesh_set(made_nodes, set(), {scene["a"]}).is_valid()
    else:
        assert model.add_mesh_set(made_elements, {scene["q"], scene[element]}, set()).is_valid()
        assert model.add_mesh_set(made_nodes, set(), {scene["a"], scene[node]}).is_valid()

    assert edit(scene), what
    assert members_by_position(hand_elements) == sorted(expected_elements), what
    assert members_by_position(hand_nodes) == sorted(expected_nodes), what
    for hand, made in ((hand_elements, made_elements), (hand_nodes, made_nodes)):
        assert v.MasterMesh.get_mesh_set(hand).get_element_ids() == v.MasterMesh.get_mesh_set(made).get_element_ids()
        assert v.MasterMesh.get_mesh_set(hand).get_node_ids() == v.MasterMesh.get_mesh_set(made).get_node_ids()
    # Every member exists, and a rebuilt or deleted element has left the set.
    stored = {e.ElementId for e in v.MasterMesh.get_all_elements()}
    assert v.MasterMesh.get_mesh_set(hand_elements).get_element_ids() <= stored
    saved = saved_and_reloaded_equal(model)
    assert saved["stores"][str(hand_elements)]["elements"] == saved["stores"][str(made_elements)]["elements"]
    assert saved["stores"][str(hand_nodes)]["nodes"] == saved["stores"][str(made_nodes)]["nodes"]


def set_call(model, item, add=()):
    """The same edit through the master mesh's set call on the item's ID:
    the set's members and the added ones, of the set's kind."""
    held = v.MasterMesh.get_mesh_set(item)
    if held.get_mesh_reference_type() == v.MeshReferenceType.ELEMENT_SET:
        made = v.MasterMesh.create_element_set(item, held.get_element_ids() | set(add))
        return made.get_element_ids() == v.MasterMesh.get_mesh_set(item).get_element_ids()
    made = v.MasterMesh.create_node_set(item, held.get_node_ids() | set(add))
    return made.get_node_ids() == v.MasterMesh.get_mesh_set(item).get_node_ids()


@pytest.mark.parametrize("writer", ["hand edit", "set call"])
def test_edits_of_a_set_item_take_only_what_the_mesh_holds(fresh_model, writer):
    """A hand edit, or MasterMesh.create_element_set / create_node_set on the
    item's ID, that adds an ID naming no element or node (unknown or deleted)
    is refused with ValueError naming the set and changes nothing, whatever
    else it adds; one that adds what the mesh holds is taken, and the added
    member follows the edits as the others do. (A set that still names what
    an older document named keeps those IDs: the model tests load one.)"""
    model, component = fresh_model
    plate = component("Plate")
    sets = model.add_container("Sets").get_instance_id()
    a, b, c, d, e, gone_node = nodes([(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0), (2, 0, 0), (5, 5, 0)])
    q, = add(plate, QUAD, [a, b, c, d], [S4])
    t, = add(plate, TRI, [b, e, c], [S3])
    gone, = add(plate, TRI, [c, e, gone_node], [S3])
    assert v.MasterMesh.delete_elements({gone}, [])
    assert gone_node not in v.MasterMesh.get_active_node_ids()

    # (case, element set or not, IDs added, the refusal's text or None when
    # taken)
    cases = [
        ("an unknown element", True, [987654], "1 of the 1 element ID(s) added to mesh set {} name no element of "
                                               "the master mesh: 987654; the set is unchanged."),
        ("a deleted element", True, [gone], "name no element of the master mesh: {}".format(gone)),
        ("a known and an unknown element", True, [t, 987654], "1 of the 2 element ID(s)"),
        ("an unknown node", False, [987654], "1 of the 1 node ID(s) added to mesh set {} name no node of the "
                                             "master mesh: 987654; the set is unchanged."),
        ("a retired node", False, [gone_node], "name no node of the master mesh: {}".format(gone_node)),
        ("a known and an unknown node", False, [b, 987654], "1 of the 2 node ID(s)"),
        ("a known element", True, [t], None),
        ("a known node", False, [b], None),
    ]
    write = hand_edit if writer == "hand edit" else set_call
    for what, elements, added, refusal in cases:
        item = model.add_file(what, sets).get_instance_id()
        assert model.add_mesh_set(item, {q} if elements else set(), set() if elements else {a}).is_valid()
        before = (v.MasterMesh.get_mesh_set(item).get_element_ids(), v.MasterMesh.get_mesh_set(item).get_node_ids())
        if refusal is None:
            assert write(model, item, add=added), what
            held = v.MasterMesh.get_mesh_set(item)
            assert (held.get_element_ids() if elements else held.get_node_ids()) == \
                (before[0] if elements else before[1]) | set(added), what
            continue
        with pytest.raises(ValueError) as refused:
            write(model, item, add=added)
        assert refusal.format(item) in str(refused.value), (what, str(refused.value))
        call = "create_element_set" if elements else "create_node_set"
        start = (f"Failed to save mesh set{item}, error: " if writer == "hand edit" else
                 f"{call}: mesh set {item} belongs to item {item} '{what}' of model 'Follow'")
        assert str(refused.value).startswith(start), (what, str(refused.value))
        held = v.MasterMesh.get_mesh_set(item)
        assert (held.get_element_ids(), held.get_node_ids()) == before, what
        reported = model.get_mesh_set_instance(item).get_mesh_reference()
        assert (reported.get_element_ids(), reported.get_node_ids()) == before, what
    # After an edit that rebuilds t, the set that refused it still holds q
    # alone and one that took it holds the rebuilt t.
    assert v.MasterMesh.translate_nodes([e], [0, 0, 1], {}, False)
    saved = saved_and_reloaded_equal(model)
    refused_sets = [entry for entry in saved["items"] if entry["name"] == "a known and an unknown element"]
    assert saved["stores"][str(refused_sets[0]["id"])]["elements"] == [q]
    taken = [entry for entry in saved["items"] if entry["name"] == "a known element"]
    kept = saved["stores"][str(taken[0]["id"])]["elements"]
    assert len(kept) == 2 and t not in kept
    assert set(kept) <= {element.ElementId for element in v.MasterMesh.get_all_elements()}


def test_delete_mesh_set_spares_the_sets_of_items(fresh_model):
    """MasterMesh.delete_mesh_set refuses a set that an item holds, naming
    the item, and changes nothing; a set no item holds is deleted. The model
    saves and reloads either way; deleting the item deletes its set."""
    model, component = fresh_model
    plate = component("Plate")
    sets = model.add_container("Sets").get_instance_id()
    a, b, c = nodes([(0, 0, 0), (1, 0, 0), (0, 1, 0)])
    t, = add(plate, TRI, [a, b, c], [S3])
    element_item = model.add_file("Picked", sets).get_instance_id()
    node_item = model.add_file("Fixed", sets).get_instance_id()
    gone_item = model.add_file("Gone", sets).get_instance_id()
    assert model.add_mesh_set(element_item, {t}, set()).is_valid()
    assert model.add_mesh_set(node_item, set(), {a, b}).is_valid()
    assert model.add_mesh_set(gone_item, {t}, set()).is_valid()
    assert model.delete_model_instance(gone_item)
    v.MasterMesh.create_element_set(900001, {t})

    # (case, set ID, the refusal's text or None when deleted)
    cases = [
        ("an element set an item holds", element_item, f"mesh set {element_item} belongs to item {element_item} "
                                                        "'Picked' of model 'Follow'"),
        ("a node set an item holds", node_item, f"mesh set {node_item} belongs to item {node_item} 'Fixed'"),
        ("a set no item holds", 900001, None),
        ("the set of a deleted item", gone_item, None),
        ("a set the master mesh does not hold", 900002, None),
    ]
    for what, set_id, refusal in cases:
        if refusal is None:
            assert v.MasterMesh.delete_mesh_set(set_id), what
            with pytest.raises(RuntimeError, match="Could not find mesh set"):
                v.MasterMesh.get_mesh_set(set_id)
            continue
        before = model_snapshot.snapshot(model, ".")["stores"]
        with pytest.raises(ValueError, match="delete_model_instance") as refused:
            v.MasterMesh.delete_mesh_set(set_id)
        assert refusal in str(refused.value), (what, str(refused.value))
        assert model_snapshot.snapshot(model, ".")["stores"] == before, what
        assert v.MasterMesh.get_mesh_set(set_id).get_component_id() == set_id, what
    saved = saved_and_reloaded_equal(model)
    assert saved["stores"][str(element_item)]["elements"] == [t]
    assert saved["stores"][str(node_item)]["nodes"] == sorted([a, b])
    # The item goes with its set, and the model saves without it.
    assert model.delete_model_instance(element_item)
    with pytest.raises(RuntimeError, match="Could not find mesh set"):
        v.MasterMesh.get_mesh_set(element_item)
    saved_and_reloaded_equal(model)


def test_set_calls_on_a_set_items_id_keep_its_kind(fresh_model):
    """create_element_set on a node set item's ID, or create_node_set on an
    element set item's, raises ValueError naming the item and changes
    nothing; of the item's own kind the call replaces its members, which a
    fresh process loads back. A set no item holds is made as before."""
    model, component = fresh_model
    plate = component("Plate")
    sets = model.add_container("Sets").get_instance_id()
    a, b, c, d = nodes([(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)])
    q, = add(plate, QUAD, [a, b, c, d], [S4])
    t, = add(plate, TRI, [a, b, c], [S3])
    picked = model.add_file("Picked", sets).get_instance_id()
    fixed = model.add_file("Fixed", sets).get_instance_id()
    gone = model.add_file("Gone", sets).get_instance_id()
    assert model.add_mesh_set(picked, {q}, set()).is_valid()
    assert model.add_mesh_set(fixed, set(), {a}).is_valid()
    assert model.add_mesh_set(gone, {q}, set()).is_valid()
    assert model.delete_model_instance(gone)

    # (call, item, IDs, the kind the item holds, its name)
    refusals = [
        (v.MasterMesh.create_element_set, fixed, {t}, "node", "Fixed"),
        (v.MasterMesh.create_element_set, fixed, {a}, "node", "Fixed"),   # IDs that also name a node
        (v.MasterMesh.create_node_set, picked, {a}, "element", "Picked"),
        (v.MasterMesh.create_node_set, picked, set(), "element", "Picked"),
    ]
    for call, item, ids, kind, name in refusals:
        before = state(model, ".")
        with pytest.raises(ValueError) as refused:
            call(item, ids)
        message = str(refused.value)
        assert message.startswith(f"{call.__name__}: mesh set {item} belongs to item {item} '{name}' of model "
                                  "'Follow'"), message
        assert f"which holds a {kind} set; a set item keeps its kind" in message, message
        assert message.endswith("Nothing was changed."), message
        assert state(model, ".") == before, (call.__name__, item, ids)

    # Of the item's own kind: the members are replaced, a removed one too.
    assert v.MasterMesh.create_node_set(fixed, {b, c}).get_node_ids() == {b, c}
    assert v.MasterMesh.create_element_set(picked, {t}).get_element_ids() == {t}
    assert model.get_mesh_set_instance(fixed).get_mesh_reference().get_node_ids() == {b, c}
    assert v.MasterMesh.create_element_set(picked, set()).get_element_ids() == set()
    assert v.MasterMesh.create_element_set(picked, {q, t}).get_element_ids() == {q, t}
    # No item holds these: the call makes the set.
    for free in (gone, 900001):
        assert v.MasterMesh.create_node_set(free, {a}).get_node_ids() == {a}
        assert v.MasterMesh.get_mesh_set(free).get_mesh_reference_type() == v.MeshReferenceType.NODE_SET
    saved = saved_and_reloaded_equal(model)
    assert saved["stores"][str(fixed)] == {"type": int(v.MeshReferenceType.NODE_SET), "elements": [],
                                           "nodes": sorted([b, c])}
    assert saved["stores"][str(picked)] == {"type": int(v.MeshReferenceType.ELEMENT_SET),
                                            "elements": sorted([q, t]), "nodes": []}
