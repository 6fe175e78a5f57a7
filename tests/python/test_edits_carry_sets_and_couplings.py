"""Element sets, node sets and couplings follow the edits that rebuild, merge,
move or cut their members; a cut never splits a coupling between two
component meshes; and whatever the edits leave, a fresh process loads back
exactly as it was saved."""
import json
import os
import subprocess
import sys

import pytest

import vorncore as v

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import model_snapshot  # noqa: E402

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
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, env=env, timeout=300)
    assert done.returncode == 0, done.stdout[-3000:] + done.stderr[-3000:]
    lines = [line for line in done.stdout.splitlines() if line.startswith("STATE ")]
    assert len(lines) == 1, done.stdout[-3000:]
    return json.loads(lines[0][len("STATE "):]), done.stdout


def saved_and_reloaded_equal(model):
    """Saves the model and loads it in a fresh process: the same state, and
    no coupling dropped on the way."""
    assert model.save_model()
    path = model.get_last_save_location()
    before = state(model, os.path.dirname(path))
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
