"""Mesh component and mesh set instances through the Python model API, and the
ComponentMesh and MeshReference copies they hand out."""
import os
import sys

import pytest

import vorncore as v

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import model_snapshot  # noqa: E402

TRIANGLE = 2


@pytest.fixture
def model(tmp_path):
    return v.Model(v.ModelConfiguration("Meshes", str(tmp_path), "geo", "mesh"))


@pytest.fixture
def plate_mesh():
    """A fresh mesh per test: merging it into the master mesh consumes it."""
    face = v.Geometry3DPrimitives().make_face_h_w(5.0, 10.0, 1)
    mesh = v.MeshFactory().create_2d_mesh(face, v.Mesh2DSettings.get_default_tria_mesh_settings(1.0))
    assert mesh.is_valid(), mesh.get_error_message()
    return mesh


def component_item(model, plate_mesh, name="Plate"):
    container = model.add_container("Mesh").get_instance_id()
    item = model.add_file(name, container).get_instance_id()
    model.add_mesh(item, plate_mesh, {}, False)
    return item


def test_component_mesh_content(model, plate_mesh, tmp_path):
    triangles = [e for e in plate_mesh.get_all_elements() if int(e.ElementShape) == TRIANGLE]
    item = component_item(model, plate_mesh)
    instance = model.get_mesh_component_instance(item)
    assert instance.is_valid(), instance.get_error_message()
    assert isinstance(instance, v.ModelItemInstance)
    assert instance.get_stored_entity_type() == v.MESH_COMPONENT_ENTITY
    component = instance.get_mesh_component()
    assert component.get_component_mesh_id() == item
    assert not component.is_component_mesh_empty()

    in_master = {e.ElementId for e in v.MasterMesh.get_all_elements()
                 if e.ElementReferences.ComponentMeshId == item}
    two_d = component.get_elements_by_dimension(v.ElementDimension.TWO)
    assert isinstance(two_d, v.ElementSet)
    assert two_d.get_element_ids() == in_master
    assert len(in_master) == len(triangles)
    # Only 2D elements are merged (the mesher's element filter).
    for dimension in (v.ElementDimension.ZERO, v.ElementDimension.ONE, v.ElementDimension.THREE):
        assert component.get_elements_by_dimension(dimension).get_element_ids() == set()
    same = component.get_elements_by_reference_id(two_d.get_component_id())
    assert same.get_element_ids() == in_master
    with pytest.raises(RuntimeError):
        component.get_elements_by_reference_id(987654)
    assert {e.ElementId for e in component.get_all_elements()} == in_master

    # The component is a copy: editing it changes nothing until it is saved.
    first = sorted(in_master)[0]
    two_d.remove_element_id(first)
    assert model.get_mesh_component_instance(item).get_mesh_component() \
        .get_elements_by_dimension(v.ElementDimension.TWO).get_element_ids() == in_master

    component.write_mesh_asset_file()
    assert any(name.endswith(".mshp") for name in os.listdir(tmp_path / "mesh"))
    assert isinstance(instance.get_last_mesh_transaction(), v.MeshTransaction)
    assert instance.save_updated_mesh_component(component)
    # After an edit the instance reports the component as the master mesh
    # holds it; the copy taken before no longer describes it, and saving it
    # is refused.
    assert v.MasterMesh.delete_elements({first}, [])
    with pytest.raises(ValueError, match=f"Failed to save component mesh {item}, error: its 2D elements differ "
                                         r"from those of the master mesh's component \(1 listed that it does not "
                                         rf"hold, first {first}\)"):
        instance.save_updated_mesh_component(component)
    assert instance.get_mesh_component().get_elements_by_dimension(v.ElementDimension.TWO).get_element_ids() == \
        in_master - {first}
    assert instance.save_updated_mesh_component(instance.get_mesh_component())


def test_add_mesh_preview_changes_nothing(model, plate_mesh):
    container = model.add_container("Mesh").get_instance_id()
    item = model.add_file("Preview", container).get_instance_id()
    elements_before = len(v.MasterMesh.get_all_elements())
    transaction = model.add_mesh(item, plate_mesh, {}, True)
    assert isinstance(transaction, v.MeshTransaction)
    assert len(v.MasterMesh.get_all_elements()) == elements_before
    assert model.get_model_item_instance(item).get_stored_entity_type() == v.STORAGE_ONLY_ENTITY
    assert not model.get_mesh_component_instance(item).is_valid()


@pytest.mark.parametrize("existing", [False, True])
def test_add_mesh_refuses_a_failed_meshing(model, plate_mesh, existing, capfd):
    """A meshing that failed gives an invalid mesh; placing it would make an
    empty component that looks like a result. The item, the master mesh and
    the component it may already have stay as they were."""
    container = model.add_container("Mesh").get_instance_id()
    item = model.add_file("Failed", container).get_instance_id()
    if existing:
        model.add_mesh(item, plate_mesh, {}, False)
    before = sorted(e.ElementId for e in v.MasterMesh.get_all_elements())
    entity = model.get_model_item_instance(item).get_stored_entity_type()
    failed = v.MeshFactory().create_2d_mesh(v.GeometryShapeOperations().make_compound([]), v.Mesh2DSettings.get_default_tria_mesh_settings(1.0))
    assert not failed.is_valid()
    capfd.readouterr()
    for preview in (True, False):
        with pytest.raises(RuntimeError, match="is not valid: Nothing to mesh"):
            model.add_mesh(item, failed, {}, preview)
    assert capfd.readouterr().out.count("[ERROR]") == 2
    assert sorted(e.ElementId for e in v.MasterMesh.get_all_elements()) == before
    assert model.get_model_item_instance(item).get_stored_entity_type() == entity


def test_mesh_sets_and_their_references(model, plate_mesh):
    item = component_item(model, plate_mesh)
    elements = sorted(model.get_mesh_component_instance(item).get_mesh_component()
                      .get_elements_by_dimension(v.ElementDimension.TWO).get_element_ids())
    node = sorted(v.MasterMesh.get_active_node_ids())[0]
    sets = model.add_container("Set").get_instance_id()
    element_item = model.add_file("Elements", sets).get_instance_id()
    node_item = model.add_file("Nodes", sets).get_instance_id()

    element_set = model.add_mesh_set(element_item, {elements[0], elements[1]}, set())
    assert element_set.is_valid() and isinstance(element_set, v.ModelItemInstance)
    reference = element_set.get_mesh_reference()
    assert reference.get_mesh_reference_type() == v.MeshReferenceType.ELEMENT_SET
    assert reference.get_element_ids() == {elements[0], elements[1]}

    node_set = model.add_mesh_set(node_item, set(), {node})
    reference = node_set.get_mesh_reference()
    assert reference.get_mesh_reference_type() == v.MeshReferenceType.NODE_SET
    assert reference.get_node_ids() == {node}

    # Writing back a changed copy: only the IDs of the set's kind are passed.
    other = sorted(v.MasterMesh.get_active_node_ids())[1]
    reference.add_node_id(other)
    assert node_set.save_updated_mesh_reference(reference)
    stored = model.get_mesh_set_instance(node_item).get_mesh_reference()
    assert stored.get_node_ids() == {node, other}
    assert stored.get_element_ids() == set()

    with pytest.raises(RuntimeError):
        model.add_mesh_set(model.add_folder("Folder", sets).get_instance_id(), {elements[0]}, set())


def test_mesh_objects_of_a_closed_model_raise(model, plate_mesh, tmp_path):
    item = component_item(model, plate_mesh)
    instance = model.get_mesh_component_instance(item)
    component = instance.get_mesh_component()
    # A failed load keeps the model; a load that succeeds closes it.
    assert not model.load_model(str(tmp_path / "nothing.cbf"))
    assert instance.get_mesh_component().get_component_mesh_id() == item
    assert model.save_model()
    assert model.load_model(model.get_last_save_location())
    with pytest.raises(RuntimeError, match="closed"):
        instance.get_mesh_component()
    with pytest.raises(RuntimeError, match="closed"):
        instance.save_updated_mesh_component(component)
    # The copy itself holds no document labels and stays readable.
    assert component.get_component_mesh_id() == item


def component_element_ids(model, item):
    return (model.get_mesh_component_instance(item).get_mesh_component()
            .get_elements_by_dimension(v.ElementDimension.TWO).get_element_ids())


def test_one_model_holds_the_master_mesh_at_a_time(tmp_path, plate_mesh):
    """A model whose master mesh another model took raises on every call,
    naming the holder, and never saves that model's mesh or an empty one;
    load_model gives it its own mesh back. A failed load elsewhere leaves the
    holder's mesh alone."""
    (tmp_path / "a").mkdir()
    (tmp_path / "b").mkdir()
    first = v.Model(v.ModelConfiguration("First", str(tmp_path / "a"), "geo", "mesh"))
    item = component_item(first, plate_mesh)
    elements = component_element_ids(first, item)
    set_item = first.add_file("Set", first.get_item_parent_id(item)).get_instance_id()
    first_set = first.add_mesh_set(set_item, set(sorted(elements)[:2]), set())
    assert elements and first.save_model()
    saved = first.get_last_save_location()
    saved_bytes = (tmp_path / "a" / "First.cbf").read_bytes()
    item_object = first.get_model_item_instance(item)
    component_object = first.get_mesh_component_instance(item)

    second = v.Model(v.ModelConfiguration("Second", str(tmp_path / "b"), "geo", "mesh"))
    # The newly constructed model starts from an empty master mesh.
    assert v.MasterMesh.get_all_elements() == []
    holder = r"'First' .* no longer holds the master mesh: model 'Second' \(.*Second\.cbf\) holds it now"
    calls = [first.save_model, first.clear_model, first.get_model_name,
             lambda: first.add_mesh(item, plate_mesh, {}, False),
             lambda: first.add_mesh_set(set_item, {1}, set()),
             lambda: first.add_file("x", 1), lambda: first.delete_model_instance(item),
             lambda: first.get_mesh_component_instance(item), first.get_solver_profile,
             item_object.get_item_display_name,
             lambda: component_object.save_updated_mesh_component(component_object.get_mesh_component()),
             lambda: first_set.save_updated_mesh_reference(first_set.get_mesh_reference())]
    for call in calls:
        with pytest.raises(RuntimeError, match=holder):
            call()
    assert (tmp_path / "a" / "First.cbf").read_bytes() == saved_bytes

    # The master mesh API edits the holder's mesh; the holder saves only its own.
    node = v.MasterMesh.add_node(v.XYZ(1.0, 2.0, 3.0), False)
    assert set(v.MasterMesh.get_active_node_ids()) == {node.NodeId}
    assert second.save_model()

    # A failed load of the first model's wrapper closes it and leaves the
    # second model's mesh in place.
    assert not first.load_model(str(tmp_path / "missing.cbf"))
    assert set(v.MasterMesh.get_active_node_ids()) == {node.NodeId}
    assert second.get_model_name() == "Second" and second.save_model()

    # Loading the first model again takes the master mesh back: its own mesh,
    # its component listing the same elements; now the second model raises.
    assert first.load_model(saved)
    assert component_element_ids(first, item) == elements
    assert {e.ElementId for e in v.MasterMesh.get_all_elements()} == elements
    with pytest.raises(RuntimeError, match="'Second' .* model 'First' .* holds it now"):
        second.save_model()
    assert first.save_model()
    assert first.load_model(saved)
    assert component_element_ids(first, item) == elements


S = v.SolverElementType
SHAPE = v.ElementShape


def read_inp_types(path):
    """Element ID -> the Abaqus type the INP file gives it."""
    types, kind, continued = {}, None, False
    with open(path) as f:
        for line in f:
            line = line.strip()
            if line.startswith("*"):
                kind = line.split("type=")[1].split(",")[0] if line.startswith("*Element") else None
            elif kind and line and not continued:
                types[int(line.split(",")[0])] = kind
            continued = line.endswith(",")
    return types


@pytest.mark.parametrize("order, quads, types, shape, solver_type, inp_type", [
    # A first-order key reaches the second-order shapes of its family.
    (v.SECOND, False, {"2": S.S3}, SHAPE.TRIANGLE_6NODE_SECOND_ORDER, S.S3, "STRI65"),
    (v.SECOND, True, {"3": S.S4R5}, SHAPE.QUADRANGLE_9NODE_SECOND_ORDER, S.S4R5, "S9R5"),
    # The second-order shape's own key is read, and wins over its family's.
    (v.SECOND, False, {"9": S.S3}, SHAPE.TRIANGLE_6NODE_SECOND_ORDER, S.S3, "STRI65"),
    (v.SECOND, False, {"2": S.S3, "9": S.DS3}, SHAPE.TRIANGLE_6NODE_SECOND_ORDER, S.DS3, "DS6"),
    # ... and gives nothing to the first-order shape.
    (v.FIRST, False, {"9": S.S3}, SHAPE.TRIANGLE_3NODE, S.NOT_SPECIFIED, "CPS3"),
    (v.FIRST, False, {"2": S.S3, "9": S.DS3}, SHAPE.TRIANGLE_3NODE, S.S3, "S3"),
    # A type Abaqus has no element of that order for fails the export.
    (v.SECOND, False, {"2": S.S3RS}, SHAPE.TRIANGLE_6NODE_SECOND_ORDER, S.S3RS, None),
])
def test_solver_types_reach_second_order_shapes(model, tmp_path, capfd, order, quads, types, shape, solver_type,
                                                inp_type):
    settings = v.Mesh2DSettings.get_default_tria_mesh_settings(2.0)
    settings.set_element_order(order)
    if quads:
        settings.set_recombine_all(v.RecombineAll.TRUE)
    mesh = v.MeshFactory().create_2d_mesh(v.Geometry3DPrimitives().make_face_h_w(5.0, 10.0, 1), settings)
    assert mesh.is_valid(), mesh.get_error_message()
    item = model.add_file("Shell", model.add_container("Mesh").get_instance_id()).get_instance_id()
    transaction = model.add_mesh(item, mesh, {key: int(value) for key, value in types.items()}, False)
    placed = transaction.elements[0::5]
    assert placed
    for element in placed:
        definition = v.MasterMesh.get_element_definition(element)
        assert (definition.ElementShape, definition.ElementModel) == (shape, solver_type)

    previous = v.MeshFactory.get_export_directory()
    v.MeshFactory.set_export_directory(str(tmp_path))
    try:
        capfd.readouterr()
        exported = v.MasterMesh.export_mesh_file(v.MeshFileFormat.INP, -1)
        if inp_type is None:
            assert not exported
            assert "has the solver type S3RS, and Abaqus has no such element of 6 nodes" in capfd.readouterr().out
        else:
            assert exported
            written = read_inp_types(str(tmp_path / "DefaultMasterMesh.inp"))
            assert {written[e] for e in placed} == {inp_type}
    finally:
        v.MeshFactory.set_export_directory(previous)


@pytest.mark.parametrize("key", ["TRIANGLE_3NODE", "ElementShape.TRIANGLE_3NODE", "0", "19", "-2", "02", " 2", "",
                                 "two"])
def test_a_key_that_names_no_element_shape_is_refused(model, plate_mesh, key):
    """Refused before anything changes: no component, no element, and the
    mesh can still be placed."""
    container = model.add_container("Mesh").get_instance_id()
    item = model.add_file("Plate", container).get_instance_id()
    for preview in (True, False):
        with pytest.raises(ValueError, match=f"'{key}' names no element shape"):
            model.add_mesh(item, plate_mesh, {"2": int(S.S3), key: int(S.S3)}, preview)
    assert v.MasterMesh.get_all_elements() == []
    assert model.get_model_item_instance(item).get_stored_entity_type() == v.STORAGE_ONLY_ENTITY
    model.add_mesh(item, plate_mesh, {"2": int(S.S3)}, False)
    assert {e.ElementModel for e in v.MasterMesh.get_all_elements()} == {S.S3}


def test_a_mesh_placed_once_is_refused_afterwards(model, plate_mesh, tmp_path):
    """Placing takes the mesh's nodes and elements; a second placement of the
    same mesh names the item they went into and changes nothing, until the
    mesh is loaded (or meshed) again. An empty mesh brought nothing and may
    be placed again."""
    container = model.add_container("Mesh").get_instance_id()
    first, second = (model.add_file(name, container).get_instance_id() for name in ("First", "Second"))
    saved_mesh = plate_mesh.write_mesh(str(tmp_path), v.MeshFileFormat.MSH)
    model.add_mesh(first, plate_mesh, {}, False)
    elements = sorted(e.ElementId for e in v.MasterMesh.get_all_elements())
    plate_mesh.get_all_elements()  # makes its gmsh model again, empty
    for preview in (True, False):
        with pytest.raises(RuntimeError, match=rf"placed already \(in item {first} 'First'\)"):
            model.add_mesh(second, plate_mesh, {}, preview)
    assert model.get_model_item_instance(second).get_stored_entity_type() == v.STORAGE_ONLY_ENTITY
    assert not model.get_mesh_component_instance(second).is_valid()
    assert sorted(e.ElementId for e in v.MasterMesh.get_all_elements()) == elements
    assert model.save_model()

    # Loaded again, the mesh is placed again whole, under new IDs.
    assert plate_mesh.load_mesh(os.path.dirname(saved_mesh), v.MeshFileFormat.MSH)
    model.add_mesh(second, plate_mesh, {}, False)
    again = component_element_ids(model, second)
    assert len(again) == len(elements) and not again & set(elements)

    empty = v.Mesh(True)
    for name in ("Hand-made", "More hand-made"):
        item = model.add_file(name, container).get_instance_id()
        model.add_mesh(item, empty, {}, False)
        assert model.get_mesh_component_instance(item).get_mesh_component().is_component_mesh_empty()


@pytest.mark.parametrize("case", ["unknown element", "unknown node", "both kinds", "deleted element",
                                  "deleted node"])
def test_a_set_names_only_what_the_master_mesh_holds(model, plate_mesh, case):
    """Refused, changing nothing: neither a new set item nor the set an item
    held before."""
    item = component_item(model, plate_mesh)
    elements = sorted(component_element_ids(model, item))
    nodes = sorted(v.MasterMesh.get_active_node_ids())
    sets = model.add_container("Set").get_instance_id()
    held = model.add_file("Held", sets).get_instance_id()
    fresh = model.add_file("Fresh", sets).get_instance_id()
    model.add_mesh_set(held, {elements[0]}, set())
    kept = set(v.MasterMesh.get_element_definition(elements[0]).NodeIDs) | {nodes[0]}
    gone_node = next(n for n in reversed(nodes) if n not in kept)
    if case == "deleted element":
        assert v.MasterMesh.delete_elements({elements[-1]}, [])
    if case == "deleted node":
        assert v.MasterMesh.delete_nodes({gone_node}, set(), set())
    element_ids, node_ids, message = {
        "unknown element": ({elements[1], elements[2], 987654}, set(), "1 of the 3 element ID.* name no element of "
                                                                       "the master mesh: 987654; no set was made"),
        "unknown node": (set(), {nodes[0], 987654, 987655}, "2 of the 3 node ID.*: 987654 987655;"),
        "both kinds": ({elements[1]}, {nodes[0]}, "holds element IDs or node IDs, not both"),
        "deleted element": ({elements[1], elements[-1]}, set(), f"name no element of the master mesh: {elements[-1]};"),
        "deleted node": (set(), {nodes[0], gone_node}, f"name no node of the master mesh: {gone_node};"),
    }[case]
    for target in (held, fresh):
        with pytest.raises(ValueError, match=message):
            model.add_mesh_set(target, element_ids, node_ids)
    assert model.get_model_item_instance(fresh).get_stored_entity_type() == v.STORAGE_ONLY_ENTITY
    with pytest.raises(RuntimeError):
        v.MasterMesh.get_mesh_set(fresh)
    held_set = v.MasterMesh.get_mesh_set(held)
    assert held_set.get_mesh_reference_type() == v.MeshReferenceType.ELEMENT_SET
    assert held_set.get_element_ids() == {elements[0]}
    # What the mesh holds is still taken.
    good = ({elements[1]}, set()) if node_ids == set() or case == "both kinds" else (set(), {nodes[0]})
    assert model.add_mesh_set(fresh, *good).is_valid()
    assert model.save_model()


# (Documents written before sets were checked may name elements or nodes the
# mesh does not hold; the model tests save one and load it back.)


@pytest.mark.parametrize("first, second", [("elements", "elements"), ("elements", "nodes"), ("nodes", "elements")])
def test_a_new_set_keeps_the_items_colour_opacity_and_visibility(model, plate_mesh, tmp_path, first, second):
    """add_mesh_set on an item that holds a set already, of either kind,
    changes its set and nothing of its look: a hidden item stays hidden, a
    shown one shown, each with its colour and opacity, also in a fresh
    process after a save."""
    item = component_item(model, plate_mesh)
    elements = sorted(component_element_ids(model, item))
    nodes = sorted(v.MasterMesh.get_active_node_ids())
    members = {"elements": ({elements[0]}, set()), "nodes": (set(), {nodes[0]})}
    sets = model.add_container("Set").get_instance_id()
    looks = {"Hidden": (False, (10, 20, 30), 0.25), "Shown": (True, (200, 100, 50), 0.75)}
    ids = {}
    for name, (visible, rgb, opacity) in looks.items():
        ids[name] = model.add_file(name, sets).get_instance_id()
        made = model.add_mesh_set(ids[name], *members[first])
        assert made.set_item_visibility(visible) and made.set_item_color(v.Palette.get_specific_color(*rgb))
        assert made.set_item_opacity(opacity)

    def look(x):
        color = x.get_item_color()
        return (x.get_is_visible(), (color.R, color.G, color.B), x.get_item_opacity())

    for name, expected in looks.items():
        again = model.add_mesh_set(ids[name], *members[second])
        assert again.is_valid() and look(again) == expected, name
        assert look(model.get_model_item_instance(ids[name])) == expected, name
        held = v.MasterMesh.get_mesh_set(ids[name])
        assert (held.get_element_ids(), held.get_node_ids()) == members[second], name
    assert model.save_model()
    fresh = model_snapshot.load_in_fresh_process(model.get_last_save_location())
    for name, (visible, rgb, opacity) in looks.items():
        saved, = [x for x in fresh["items"] if x["id"] == ids[name]]
        assert (saved["visible"], tuple(saved["color"]), saved["opacity"]) == (visible, rgb, opacity), name
        assert fresh["stores"][str(ids[name])]["elements" if second == "elements" else "nodes"] == \
            sorted(members[second][0] or members[second][1]), name


def look(item):
    color = item.get_item_color()
    return (item.get_is_visible(), (color.R, color.G, color.B), item.get_item_opacity())


# (store, the file's first store given the model, the file and the
# master mesh's element and node IDs: the item object it gives back, or for
# add_mesh, which gives a transaction, the file's component instance)
FIRST_STORES = [
    ("add_geometry", lambda model, file, elements, nodes: model.add_geometry(
        file, v.Geometry3DPrimitives().make_box_dx_dy_dz(1.0, 2.0, 3.0), False, False, {})),
    ("add_mesh", lambda model, file, elements, nodes: model.add_mesh(file, v.Mesh(True), {}, False)
        and model.get_mesh_component_instance(file)),
    ("add_mesh_set of elements", lambda model, file, elements, nodes: model.add_mesh_set(
        file, set(elements[:2]), set())),
    ("add_mesh_set of nodes", lambda model, file, elements, nodes: model.add_mesh_set(
        file, set(), set(nodes[:2]))),
]


@pytest.mark.parametrize("store, first_store", FIRST_STORES, ids=[case[0] for case in FIRST_STORES])
def test_the_first_store_keeps_the_items_look(model, plate_mesh, store, first_store):
    """A file made under a hidden container is hidden; the first store on it
    keeps it hidden, in the colour and opacity it was given, as it keeps a
    shown file's look; the containers keep theirs. A fresh process loads
    them so from the save."""
    elements = sorted(component_element_ids(model, component_item(model, plate_mesh)))
    nodes = sorted(v.MasterMesh.get_active_node_ids())
    # container name -> (visible, the file's colour, the file's opacity)
    looks = {"Hidden": (False, (10, 20, 30), 0.25), "Shown": (True, (200, 100, 50), 0.75)}
    files, containers = {}, {}
    for name, (visible, rgb, opacity) in looks.items():
        container = model.add_container(name)
        assert container.set_item_visibility(visible)
        containers[name] = container.get_instance_id()
        made = model.add_file(name + " file", containers[name])
        assert made.get_is_visible() == visible, name
        assert made.set_item_color(v.Palette.get_specific_color(*rgb)) and made.set_item_opacity(opacity)
        files[name] = made.get_instance_id()
    container_looks = {name: look(model.get_model_item_instance(i)) for name, i in containers.items()}

    for name, expected in looks.items():
        returned = first_store(model, files[name], elements, nodes)
        assert returned.is_valid(), returned.get_error_message()
        assert look(returned) == expected, name
        assert model.get_model_item_instance(files[name]).get_stored_entity_type() != v.STORAGE_ONLY_ENTITY
        assert look(model.get_model_item_instance(files[name])) == expected, name
    assert {name: look(model.get_model_item_instance(i)) for name, i in containers.items()} == container_looks
    assert model.save_model()
    fresh = {x["id"]: x for x in model_snapshot.load_in_fresh_process(model.get_last_save_location())["items"]}
    for name, (visible, rgb, opacity) in looks.items():
        saved = fresh[files[name]]
        assert (saved["visible"], tuple(saved["color"]), saved["opacity"]) == (visible, rgb, opacity), name
        saved = fresh[containers[name]]
        assert (saved["visible"], tuple(saved["color"]), saved["opacity"]) == container_looks[name], name
