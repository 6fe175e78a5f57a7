"""The low-level item setters set_item_id and set_parent_id: they write only
the item's own label, and refuse (ValueError, nothing written) what would
lose an item or cut it off from the top level."""
import pytest

import vorncore as v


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
    # New items never take an ID an item holds, though the table counts it
    # free: the next IDs are handed out past it.
    added = [model.add_container(f"N{i}").get_instance_id() for i in range(12)]
    assert free not in added and len(set(added)) == 12
    reloaded(model)
    assert item(model, free).get_item_display_name() == "c"
    for i, id in enumerate(added):
        assert item(model, id).get_item_display_name() == f"N{i}"
