"""The item setters set_item_id and set_parent_id keep every item reachable:
set_item_id carries the tree's links and the ID table to the new ID and
refuses (ValueError, nothing changed) an ID that keys what an item stores, an
ID outside the ID space or one in use; set_parent_id refuses what would cut an
item off from the top level or give it a parent that takes no nested items;
deleting an item takes the items moved under it with it; an add under a
refused parent creates nothing. Every case is saved and loaded back in a fresh
process."""
import os
import sys

import pytest

import vorncore as v

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import model_snapshot  # noqa: E402


@pytest.fixture
def tree(tmp_path):
    """Container G holding folder F (holding files a and b, b holding
    nothing) and file c; container H."""
    model = v.Model(v.ModelConfiguration("Setters", str(tmp_path), "geo", "mesh"))
    g = model.add_container("G")
    f = model.add_folder("F", g.get_instance_id())
    a = model.add_file("a", f.get_instance_id())
    sub = model.add_folder("S", f.get_instance_id())
    b = model.add_file("b", sub.get_instance_id())
    c = model.add_file("c", g.get_instance_id())
    h = model.add_container("H")
    items = {"G": g, "F": f, "a": a, "S": sub, "b": b, "c": c, "H": h}
    return model, {name: item.get_instance_id() for name, item in items.items()}


def item(model, id):
    return model.get_model_item_instance(id)


def snapshot(model, ids):
    """Name, parent and nested IDs of every item, by ID."""
    out = {}
    for id in ids.values():
        x = item(model, id)
        assert x.is_valid(), id
        out[id] = (x.get_item_display_name(), x.get_parent_id(), x.get_directly_nested_item_ids())
    return out


def reloaded(model):
    assert model.save_model()
    assert model.load_model(model.get_last_save_location())
    return model


@pytest.mark.parametrize("setter, target, message", [
    ("set_item_id", "G", "another item of the model holds it \\('G'\\)"),
    ("set_item_id", "b", "another item of the model holds it \\('b'\\)"),
    ("set_parent_id", 9999, "no item of the model holds that ID"),
    ("set_parent_id", "a", "an item cannot be its own parent"),
])
def test_refused_values_change_nothing(tree, setter, target, message):
    model, ids = tree
    before = snapshot(model, ids)
    value = ids[target] if isinstance(target, str) else target
    with pytest.raises(ValueError, match=message):
        getattr(item(model, ids["a"]), setter)(value)
    assert snapshot(model, ids) == before
    assert snapshot(reloaded(model), ids) == before


@pytest.mark.parametrize("subject, descendant", [("F", "S"), ("F", "b"), ("G", "b"), ("S", "b")])
def test_a_descendant_is_no_parent(tree, subject, descendant):
    model, ids = tree
    before = snapshot(model, ids)
    with pytest.raises(ValueError, match="that item lies below this one"):
        item(model, ids[subject]).set_parent_id(ids[descendant])
    assert snapshot(model, ids) == before


def test_a_descendant_through_parent_ids_is_no_parent(tree):
    model, ids = tree
    # c (a file of G) now names H as its parent; H is no descendant of c,
    # but once c is H's parent, H's way up would lead through c.
    assert item(model, ids["c"]).set_parent_id(ids["H"])
    assert item(model, ids["H"]).get_directly_nested_item_ids() == []  # child lists stay
    with pytest.raises(ValueError, match="that item lies below this one"):
        item(model, ids["H"]).set_parent_id(ids["c"])
    assert model.get_all_ancestors(ids["c"]) == [ids["H"]]
    assert model.get_item_parent_id(ids["H"]) == 0


def test_healthy_values_are_written(tree):
    model, ids = tree
    # A parent anywhere else in the tree, also one above the item's own.
    assert item(model, ids["b"]).set_parent_id(ids["G"])
    assert item(model, ids["a"]).set_parent_id(ids["H"])
    assert item(model, ids["S"]).set_parent_id(ids["G"]) is True
    assert model.get_item_parent_id(ids["b"]) == ids["G"]
    # The parents' child lists stay as they were.
    assert item(model, ids["F"]).get_directly_nested_item_ids() == [ids["a"], ids["S"]]
    # An ID no item holds; the item is found under it, also after a reload.
    free = max(ids.values()) + 10
    c = item(model, ids["c"])
    assert c.set_item_id(free)
    assert c.set_item_id(free)  # its own ID again
    assert item(model, free).get_item_display_name() == "c"
    assert not item(model, ids["c"]).is_valid()
    # New items never take an ID an item holds: the next IDs are handed out
    # past it.
    added = [model.add_container(f"N{i}").get_instance_id() for i in range(12)]
    assert free not in added and len(set(added)) == 12
    reloaded(model)
    assert item(model, free).get_item_display_name() == "c"
    for i, id in enumerate(added):
        assert item(model, id).get_item_display_name() == f"N{i}"


# --- set_item_id carries the tree; what keys data keeps its ID -------------

def saved_and_fresh(model):
    """Saves the model and loads it in a fresh process: its snapshot there
    (with the ID the reloaded model hands out next)."""
    assert model.save_model()
    return model_snapshot.load_in_fresh_process(model.get_last_save_location())


def renumbered(snapshot, old, new):
    """The snapshot's item IDs, with old read as new."""
    ids = lambda values: [new if i == old else i for i in values]  # noqa: E731
    out = dict(snapshot, added=ids(snapshot["added"]))
    out["items"] = [dict(x, id=new if x["id"] == old else x["id"], parent=new if x["parent"] == old else x["parent"],
                         nested=ids(x["nested"])) for x in snapshot["items"]]
    return out


def assert_whole(snapshot):
    """No item names a parent or a nested item that is no item."""
    ids = {x["id"] for x in snapshot["items"]}
    assert ids == set(snapshot["added"])
    for x in snapshot["items"]:
        assert x["parent"] == 0 or x["parent"] in ids, x
        assert set(x["nested"]) <= ids, x


@pytest.mark.parametrize("subject", ["G", "F", "S", "a", "b", "c"])
@pytest.mark.parametrize("target", ["lowest free", "highest"])
def test_set_item_id_carries_the_tree_and_the_id_table(tree, tmp_path, subject, target):
    model, ids = tree
    # c (a file of G) moved under F: F is its parent by ID, G lists it.
    assert item(model, ids["c"]).set_parent_id(ids["F"])
    before = model_snapshot.snapshot(model, str(tmp_path))
    old = ids[subject]
    new = {"lowest free": max(ids.values()) + 1, "highest": 1048575}[target]
    assert item(model, old).set_item_id(new) is True
    expected = renumbered(before, old, new)
    assert model_snapshot.snapshot(model, str(tmp_path)) == expected
    assert not item(model, old).is_valid()
    b = new if subject == "b" else ids["b"]
    assert model.get_all_ancestors(b) == [new if i == old else i for i in (ids["S"], ids["F"], ids["G"])]
    fresh = saved_and_fresh(model)
    # The ID table followed: the old ID is the lowest free one now.
    assert fresh.pop("next_new_id") == old
    assert fresh == expected
    # In the loaded model too, and back to the old ID.
    assert model.load_model(model.get_last_save_location())
    assert item(model, new).set_item_id(old)
    assert model_snapshot.snapshot(model, str(tmp_path)) == before
    old, new = new, old
    # The renumbered item is deleted with all it holds under its new ID.
    if subject in ("F", "S"):
        gone = set(model.delete_model_instance(new))
        assert new in gone and ids["b"] in gone
        assert_whole(saved_and_fresh(model))


@pytest.fixture
def stores(tmp_path):
    """A geometry file, a mesh component with a kinematic coupling and a mesh
    set, each in its container, and a file that stores nothing."""
    model = v.Model(v.ModelConfiguration("Stores", str(tmp_path), "geo", "mesh"))
    model.clear_model()
    ids = {}
    geometry = model.add_container("Geometry").get_instance_id()
    ids["geometry"] = model.add_file("Box", geometry).get_instance_id()
    box = v.Geometry3DPrimitives().make_box_dx_dy_dz(10.0, 20.0, 30.0)
    assert model.add_geometry(ids["geometry"], box, False, False, {}).is_valid()
    ids["plain"] = model.add_file("Notes", geometry).get_instance_id()
    ids["component"] = model.add_file("Plate", model.add_container("Mesh").get_instance_id()).get_instance_id()
    model.add_mesh(ids["component"], v.Mesh(True), {}, False)
    points = [(0, 0, 0), (1, 0, 0), (0, 1, 0), (1, 1, 0)]
    master, n1, n2, n3 = [n.NodeId for n in v.MasterMesh.add_nodes([v.XYZ(*p) for p in points], False)]

    def add(shape, node_ids, models, generic):
        t = v.MasterMesh.add_elements(ids["component"], [shape], [], [], [v.ElementData(node_ids, models)], [],
                                      v.ElementAttributes([1.0] * 6, 0.0, generic), False)
        return t.elements[0::5]

    add(v.ElementShape.LINE_2NODE, [master, n1, master, n2], [v.SolverElementType.B31] * 2,
        v.GenericElementType.KINCOUP)
    triangle, = add(v.ElementShape.TRIANGLE_3NODE, [n1, n2, n3], [v.SolverElementType.S3],
                    v.GenericElementType.NOT_SPECIFIED)
    assert len(v.MasterMesh.get_kinematic_couplings()) == 1
    ids["set"] = model.add_file("Members", model.add_container("Set").get_instance_id()).get_instance_id()
    assert model.add_mesh_set(ids["set"], {triangle}, set()).is_valid()
    yield model, ids, str(tmp_path)
    model.clear_model()


TYPED = {"geometry": "get_geometry_instance", "component": "get_mesh_component_instance",
         "set": "get_mesh_set_instance"}


@pytest.mark.parametrize("subject, keyed", [
    ("geometry", "its geometry"), ("component", "its mesh component"), ("set", "its mesh set")])
def test_an_id_that_keys_data_is_refused_and_nothing_changes(stores, subject, keyed):
    model, ids, directory = stores
    saved = saved_and_fresh(model)
    before = model_snapshot.snapshot(model, directory)
    # The lowest free ID (a refusal that took it, or freed the item's own,
    # would change the ID the reloaded model hands out next) and another.
    for target in (saved["next_new_id"], 1048575):
        for made in (item(model, ids[subject]), getattr(model, TYPED[subject])(ids[subject])):
            with pytest.raises(ValueError, match="its ID keys " + keyed):
                made.set_item_id(target)
    assert model_snapshot.snapshot(model, directory) == before
    assert model_snapshot.snapshot(model, directory)["stores"][str(ids[subject])]
    assert saved_and_fresh(model) == saved


@pytest.mark.parametrize("value, message", [
    (0, "item IDs run from 1 to 1048575"),
    (-3, "item IDs run from 1 to 1048575"),
    (1048576, "item IDs run from 1 to 1048575"),
    ("set", "another item of the model holds it \\('Members'\\)"),
    ("shape", "the model uses it already"),
    ("element set", "the model uses it already"),
])
@pytest.mark.parametrize("subject", ["plain", "Geometry"])
def test_an_id_outside_the_space_or_in_use_is_refused(stores, subject, value, message):
    model, ids, directory = stores
    ids["Geometry"] = model.get_container_id_by_name("Geometry")
    if value == "shape":
        value = model.get_geometry_instance(ids["geometry"]).get_main_shape_ids()[0]
    elif value == "element set":
        component = model.get_mesh_component_instance(ids["component"]).get_mesh_component()
        value = component.get_elements_by_dimension(v.ElementDimension.TWO).get_component_id()
        assert value not in model.get_added_item_ids()
    elif value == "set":
        value = ids["set"]
    saved = saved_and_fresh(model)
    before = model_snapshot.snapshot(model, directory)
    with pytest.raises(ValueError, match=message):
        item(model, ids[subject]).set_item_id(value)
    assert model_snapshot.snapshot(model, directory) == before
    assert saved_and_fresh(model) == saved


# --- An add under a refused parent creates nothing -------------------------

@pytest.mark.parametrize("parent", ["c", 0, -3, 9999])
@pytest.mark.parametrize("adder", ["add_file", "add_folder"])
def test_an_add_under_a_refused_parent_creates_nothing(tree, tmp_path, adder, parent):
    model, ids = tree
    before = model_snapshot.snapshot(model, str(tmp_path))
    with pytest.raises(RuntimeError):
        getattr(model, adder)("half", ids.get(parent, parent))
    assert model_snapshot.snapshot(model, str(tmp_path)) == before
    fresh = saved_and_fresh(model)
    assert fresh.pop("next_new_id") == max(ids.values()) + 1
    assert fresh == before


# --- set_parent_id takes only a folder or container ------------------------

@pytest.mark.parametrize("subject, parent", [("a", "c"), ("F", "c"), ("H", "b"), ("S", "a"), ("c", "b")])
def test_a_file_is_no_parent(tree, tmp_path, subject, parent):
    model, ids = tree
    before = model_snapshot.snapshot(model, str(tmp_path))
    with pytest.raises(ValueError, match="that item takes no nested items"):
        item(model, ids[subject]).set_parent_id(ids[parent])
    assert model_snapshot.snapshot(model, str(tmp_path)) == before
    fresh = saved_and_fresh(model)
    fresh.pop("next_new_id")
    assert fresh == before


# --- Deleting a parent made by set_parent_id -------------------------------

@pytest.mark.parametrize("moved, parent, deleted, gone", [
    ("c", "H", "H", "H c"),               # a file moved under another container
    ("S", "H", "H", "H S b"),             # a folder, with what it holds
    ("a", "S", "S", "S b a"),             # under a sibling folder
    ("c", "H", "c", "c"),                 # the moved item itself: its old parent lists it no more
    ("c", "H", "G", "G F a S b c"),       # its old parent: it goes with the subtree it lies in
    ("H", "F", "G", "G F a S b c H"),     # a container moved under a folder
])
def test_deleting_a_parent_takes_the_items_moved_under_it(tree, tmp_path, moved, parent, deleted, gone):
    model, ids = tree
    assert item(model, ids[moved]).set_parent_id(ids[parent])
    removed = model.delete_model_instance(ids[deleted])
    assert removed[0] == ids[deleted]
    assert sorted(removed) == sorted(ids[name] for name in gone.split())
    left = sorted(ids[name] for name in ids if name not in gone.split())
    assert sorted(model.get_added_item_ids()) == left
    now = model_snapshot.snapshot(model, str(tmp_path))
    assert_whole(now)
    for id in left:
        model.get_all_ancestors(id)
    fresh = saved_and_fresh(model)
    fresh.pop("next_new_id")
    assert fresh == now


def test_a_moved_store_is_deleted_with_its_new_parent(stores):
    model, ids, directory = stores
    geometry = model.get_container_id_by_name("Geometry")
    assert item(model, ids["set"]).set_parent_id(geometry)
    removed = model.delete_model_instance(geometry)
    assert ids["set"] in removed and ids["geometry"] in removed
    with pytest.raises(RuntimeError, match="Could not find mesh set"):
        v.MasterMesh.get_mesh_set(ids["set"])
    fresh = saved_and_fresh(model)
    # (A component instance reads its elements as the last save wrote them.)
    now = model_snapshot.snapshot(model, directory)
    assert_whole(now)
    assert str(ids["set"]) not in now["stores"] and now["stores"][str(ids["component"])]["elements"]["2"]
    fresh.pop("next_new_id")
    assert fresh == now


# --- "Below" is what a deletion takes: nesting and parent IDs together -----

def test_a_loop_through_nesting_and_parent_ids_is_refused(tmp_path):
    """R lies in folder P; P moved under Q, R moved under Z. Q under R would
    close a loop (R holds Q by its parent ID, Q holds P, P holds R by
    nesting): it is refused, and deleting R takes neither P nor P's file."""
    model = v.Model(v.ModelConfiguration("Loop", str(tmp_path), "geo", "mesh"))
    a, b, z = (model.add_container(name).get_instance_id() for name in "ABZ")
    p = model.add_folder("P", a).get_instance_id()
    r = model.add_folder("R", p).get_instance_id()
    f = model.add_file("f", p).get_instance_id()
    q = model.add_folder("Q", b).get_instance_id()
    inner = model.add_file("inner", r).get_instance_id()
    assert item(model, p).set_parent_id(q)
    assert item(model, r).set_parent_id(z)
    before = model_snapshot.snapshot(model, str(tmp_path))
    with pytest.raises(ValueError, match="that item lies below this one"):
        item(model, q).set_parent_id(r)
    assert model_snapshot.snapshot(model, str(tmp_path)) == before
    # A parent not below Q is taken, also one a moved item lies in.
    assert item(model, q).set_parent_id(z)
    assert sorted(model.delete_model_instance(r)) == sorted([r, inner])
    assert sorted(model.get_added_item_ids()) == sorted([a, b, z, p, f, q])
    fresh = saved_and_fresh(model)
    fresh.pop("next_new_id")
    assert fresh == model_snapshot.snapshot(model, str(tmp_path))
    assert_whole(fresh)


class Tree:
    """The item tree as the test sees it: where each item was added (its
    label's parent, for good) and the parent its ID names now. An item lies
    below another when a chain of either link leads up to it; a deletion
    takes exactly the items below the deleted one."""

    def __init__(self):
        self.added_under, self.parent, self.kind = {}, {}, {}

    def add(self, id, kind, under):
        self.added_under[id], self.parent[id], self.kind[id] = under, under, kind

    def below(self, id):
        found, todo = set(), [id]
        while todo:
            at = todo.pop()
            for x in self.kind:
                if x not in found and x != id and at in (self.added_under[x], self.parent[x]):
                    found.add(x)
                    todo.append(x)
        return found

    def delete(self, id):
        gone = self.below(id) | {id}
        for x in gone:
            del self.added_under[x], self.parent[x], self.kind[x]
        return gone


@pytest.mark.parametrize("seed", range(30))
def test_no_sequence_of_moves_lets_a_deletion_take_what_holds_the_item(tmp_path, seed):
    """Random adds, moves and deletions: a move is refused exactly when the
    new parent lies below the item (or is the item, or a file); a deletion
    takes exactly the item and what lies below it, never an item that holds
    it; the tree saved and loaded in the middle goes on by the same rule."""
    import random
    rng = random.Random(seed)
    model = v.Model(v.ModelConfiguration("Random", str(tmp_path), "geo", "mesh"))
    tree = Tree()
    accepted = refused = 0
    for step in range(300):
        holders = [x for x in tree.kind if tree.kind[x] != "file"]
        roll = rng.random()
        if len(tree.kind) < 4 or roll < 0.25:
            if not holders or rng.random() < 0.15:
                tree.add(model.add_container(f"C{step}").get_instance_id(), "container", 0)
            else:
                under = rng.choice(holders)
                kind = rng.choice(["folder", "file"])
                adder = model.add_folder if kind == "folder" else model.add_file
                tree.add(adder(f"{kind}{step}", under).get_instance_id(), kind, under)
        elif roll < 0.85:
            subject, parent = rng.choice(list(tree.kind)), rng.choice(list(tree.kind))
            if parent == subject:
                expected = "an item cannot be its own parent"
            elif parent in tree.below(subject):
                expected = "that item lies below this one"
            elif tree.kind[parent] == "file":
                expected = "that item takes no nested items"
            else:
                expected = None
            if expected is None:
                assert item(model, subject).set_parent_id(parent) is True
                tree.parent[subject] = parent
                accepted += 1
            else:
                with pytest.raises(ValueError, match=expected):
                    item(model, subject).set_parent_id(parent)
                refused += 1
        else:
            deleted = rng.choice(list(tree.kind))
            holding = {x for x in tree.kind if deleted in tree.below(x)}
            gone = set(model.delete_model_instance(deleted))
            assert gone == tree.delete(deleted), (seed, step)
            assert not gone & holding
        assert sorted(model.get_added_item_ids()) == sorted(tree.kind), (seed, step)
        for id in tree.kind:
            assert model.get_item_parent_id(id) == tree.parent[id], (seed, step, id)
        if step == 150:
            reloaded(model)
    # Every item, deleted one at a time in a random order, takes what lies
    # below it and nothing that holds it.
    while tree.kind:
        deleted = rng.choice(list(tree.kind))
        holding = {x for x in tree.kind if deleted in tree.below(x)}
        gone = set(model.delete_model_instance(deleted))
        assert gone == tree.delete(deleted) and not gone & holding, seed
    assert accepted > 20 and refused > 5, (accepted, refused)
