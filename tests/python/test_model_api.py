"""The Python model API: configuration, item tree, geometry instances and shape
records, and the lifetime of objects across load_model and clear_model."""
import os
import re
import shutil

import pytest

import vorncore as v


def rgb(item, r, g, b):
    """A Color (it has no Python constructor) with the given components."""
    color = item.get_item_color()
    color.R, color.G, color.B = r, g, b
    return color


def make_model(base, name="Plate"):
    return v.Model(v.ModelConfiguration(name, str(base), "geo", "mesh"))


@pytest.fixture
def model(tmp_path):
    return make_model(tmp_path)


@pytest.fixture(scope="module")
def prims():
    return v.Geometry3DPrimitives()


def box(prims, dx=10.0, dy=20.0, dz=30.0):
    shape = prims.make_box_dx_dy_dz(dx, dy, dz)
    assert not shape.is_null()
    return shape


def volume(shape):
    measure = v.ExtGeometryMeasureOperations(v.GeometryMeasureOperations())
    return measure.get_basic_properties(shape, 1e-6)[2]


def geometry_file(model, name="Part"):
    container = model.add_container("Geometry").get_instance_id()
    return model.add_file(name, container).get_instance_id()


def test_configuration_and_enumerations():
    config = v.ModelConfiguration("m", "C:/models", "geo", "mesh")
    assert config.ModelBasePath == "C:/models"
    assert config.ModelDocumentName == "m"
    assert repr(config) == ("<ModelConfiguration(modelName='m', basePath='C:/models', "
                            "geomExport='geo', meshExport='mesh')>")
    config.MeshAssetExportsPath = "other"
    assert config.MeshAssetExportsPath == "other"
    assert v.ITEM_TYPE_FOLDER == v.ItemType.ITEM_TYPE_FOLDER and int(v.ITEM_TYPE_FOLDER) == 1
    assert int(v.INVALID_ENTITY) == -1 and int(v.INFORMATION) == 6
    for cls in (v.ModelItemInstance, v.GeometryInstance, v.MeshComponentInstance,
                v.MeshSetInstance):
        with pytest.raises(TypeError):
            cls()


def test_registration_order():
    names = ["StoredEntityType", "ItemType", "ModelItemInstance", "GeometryInstance",
             "MeshComponentInstance", "MeshSetInstance",
             "ModelConfiguration", "Model"]
    registered = [name for name in vars(v) if name in names]
    assert registered == names
    assert issubclass(v.GeometryInstance, v.ModelItemInstance)


def test_item_tree(model):
    assert model.get_model_name() == "Plate"
    assert model.get_model_version() == "25.04.21"
    assert model.get_added_item_ids() == []
    container = model.add_container("Geometry")
    folder = model.add_folder("A", container.get_instance_id())
    a1 = model.add_file("a1", folder.get_instance_id())
    b = model.add_file("b", container.get_instance_id())
    ids = [x.get_instance_id() for x in (container, folder, a1, b)]
    assert model.get_added_item_ids() == ids
    assert model.get_all_nested_component_ids(ids[0]) == [ids[1], ids[2], ids[3]]
    assert model.get_nested_component_ids(ids[0]) == [ids[1], ids[3]]
    assert model.get_all_ancestors(ids[2]) == [ids[1], ids[0]]
    assert model.get_item_nesting_level(ids[2]) == 2
    assert model.get_container_id_by_name("Geometry") == ids[0]
    assert folder.get_directly_nested_item_ids() == [ids[2]]
    assert a1.get_item_type() == v.ITEM_TYPE_FILE
    assert a1.get_stored_entity_type() == v.STORAGE_ONLY_ENTITY
    with pytest.raises(TypeError):
        model.add_folder(name="x", parent=ids[0])  # the argument is named parent_id
    with pytest.raises(RuntimeError, match="FOLDER or CONTAINER"):
        model.add_folder("under a file", ids[2])
    with pytest.raises(RuntimeError, match="under item 4711: No item instance label found under 4711"):
        model.add_file("under nothing", 4711)
    assert model.get_added_item_ids() == ids
    unknown = model.get_model_item_instance(4711)
    assert not unknown.is_valid()
    assert "4711" in unknown.get_error_message()


def test_item_properties_and_utf8_names(model):
    item = model.add_container("Geometrie \u00e4\u00f6\u00fc \u2713")
    assert item.get_item_display_name() == "Geometrie \u00e4\u00f6\u00fc \u2713"
    again = model.get_model_item_instance(item.get_instance_id())
    assert again.get_item_display_name() == "Geometrie \u00e4\u00f6\u00fc \u2713"
    assert item.set_item_color(rgb(item, 1, 2, 3))
    assert item.set_item_visibility(False)
    assert item.set_item_opacity(0.25)
    assert not item.set_item_opacity(1.5)
    assert not item.set_item_opacity(float("nan"))
    assert item.get_item_opacity() == 0.25
    again = model.get_model_item_instance(item.get_instance_id())
    color = again.get_item_color()
    assert (color.R, color.G, color.B) == (1, 2, 3)
    assert not again.get_is_visible()


def test_add_geometry_and_shape_records(model, prims, tmp_path, capfd):
    file_id = geometry_file(model, "Bracket")
    capfd.readouterr()
    instance = model.add_geometry(file_id, box(prims), False, False, {})
    assert instance.is_valid(), instance.get_error_message()
    # An item's first shape is the usual case, not a failure worth an ERROR.
    assert "[ERROR]" not in capfd.readouterr().out
    assert isinstance(instance, v.ModelItemInstance)
    assert instance.get_stored_entity_type() == v.GEOMETRY_ENTITY
    (shape_id,) = instance.get_main_shape_ids()
    t2g = instance.get_current_t2g_file_name()
    # The model's identity ends the name (its sweep tells its own files by it).
    assert re.fullmatch(f"{file_id}_{shape_id}_Bracket\\.[0-9a-f]{{32}}\\.t2g", t2g), t2g
    assert os.path.isfile(tmp_path / "geo" / t2g)
    assert instance.has_shape(shape_id) and not instance.has_shape(999999)
    assert isinstance(instance.get_failed_shape_ids(), list)

    record = model.get_geometric_shape_by_id(shape_id)
    assert record.is_valid() and record.is_main_shape() and record.is_deletable()
    assert record.get_shape_id() == shape_id
    # A main record is stored with the type SHAPE; its solid lies below it.
    assert record.get_main_shape_id() == (shape_id, v.TopAbs_ShapeEnum.SHAPE)
    assert record.get_t2g_file_name() == t2g
    nested = record.get_all_nested_shape_ids()
    faces = [i for i, kind in nested if kind == v.TopAbs_ShapeEnum.FACE]
    assert len(faces) == 6
    assert record.get_shape_types([faces[0], 999999, shape_id]) == [
        v.TopAbs_ShapeEnum.FACE, v.TopAbs_ShapeEnum.SHAPE]
    face = model.get_geometric_shape_by_id(faces[0])
    assert not face.is_main_shape() and not face.is_deletable()
    assert face.get_main_shape_id()[0] == shape_id
    with pytest.raises(TypeError):
        record.get_shape()  # TopoDS_Shape has no Python class
    assert volume(record.get_geometry()) == pytest.approx(6000.0)
    # The record is a copy, but its name is written through the document.
    assert record.set_t2g_file_name("renamed.t2g")
    assert model.get_geometric_shape_by_id(shape_id).get_t2g_file_name() == "renamed.t2g"
    assert record.set_t2g_file_name(t2g)
    assert volume(model.get_geometry_instances_compound([file_id])) == pytest.approx(6000.0)
    missing = model.get_geometric_shape_by_id(999999)
    assert not missing.is_valid() and "999999" in missing.get_error_message()

    # A face of the solid is not deletable; the main shape is, with its file:
    # the file goes with the sweep of the save that commits the deletion
    # (until then a saved document may name it).
    assert model.delete_geometric_shape(faces[0]) == []
    deleted = model.delete_geometric_shape(shape_id)
    assert sorted(deleted) == sorted({i for i, _ in nested})
    assert os.path.exists(tmp_path / "geo" / t2g)
    assert model.save_model()
    assert not os.path.exists(tmp_path / "geo" / t2g)
    assert model.get_geometry_instance(file_id).get_main_shape_ids() == []


def test_add_geometry_refusals_change_nothing(model, prims, tmp_path):
    container = model.add_container("Geometry").get_instance_id()
    folder = model.add_folder("Parts", container).get_instance_id()
    file_id = model.add_file("Part", folder).get_instance_id()
    null_shape = prims.make_box_dx_dy_dz(0.0, 0.0, 0.0)
    assert null_shape.is_null()
    before = model.get_added_item_ids()
    for item, shape, text in [(file_id, null_shape, "null geometry object"),
                              (folder, box(prims), "file items"),
                              (container, box(prims), "file items"),
                              (4711, box(prims), "non-existent item")]:
        refused = model.add_geometry(item, shape, False, False, {})
        assert not refused.is_valid()
        assert text in refused.get_error_message()
    with pytest.raises(TypeError):
        model.add_geometry(file_id, None, False, False, {})
    assert model.get_added_item_ids() == before
    assert os.listdir(tmp_path / "geo") == []
    assert model.get_model_item_instance(folder).get_item_type() == v.ITEM_TYPE_FOLDER
    assert model.get_nested_component_ids(folder) == [file_id]
    assert model.add_container("Next").get_instance_id() == file_id + 1


def test_shape_file_names_stay_in_the_asset_directory(model, prims, tmp_path):
    container = model.add_container("Geometry").get_instance_id()
    hostile = model.add_file("../../escape/..\\x", container).get_instance_id()
    instance = model.add_geometry(hostile, box(prims), False, False, {})
    assert instance.is_valid()
    name = instance.get_current_t2g_file_name()
    assert "/" not in name and "\\" not in name and ".." not in name
    assert os.listdir(tmp_path / "geo") == [name]
    assert sorted(os.listdir(tmp_path)) == ["geo", "mesh"]
    # A model name of 10,000 characters: the document's file name is cut to
    # 255 bytes (ending in a checksum of the whole name, which keeps it apart
    # from other long names), and the model saves and loads with its whole
    # name.
    assert model.set_model_name("\u00e4" * 10000)
    assert model.save_model()
    file_name = os.path.basename(model.get_last_save_location())
    assert re.fullmatch("\u00e4{116}%%[0-9a-f]{16}\\.cbf", file_name) and len(file_name.encode()) <= 255
    assert model.load_model(model.get_last_save_location())
    assert model.get_model_name() == "\u00e4" * 10000


def test_set_item_name_on_geometry_instance(model, prims):
    file_id = geometry_file(model)
    instance = model.add_geometry(file_id, box(prims), False, False, {})
    assert instance.set_item_name("Renamed")
    assert instance.get_item_display_name() == "Renamed"
    assert model.get_model_item_instance(file_id).get_item_display_name() == "Renamed"


def test_temporary_geometry_without_item(model, prims):
    temporary = model.add_geometry(4711, box(prims), True, False, {})
    assert temporary.is_valid()
    assert temporary.get_instance_id() == -1
    (shape_id,) = temporary.get_main_shape_ids()
    assert re.fullmatch(f"-1_{shape_id}_\\.[0-9a-f]{{32}}\\.t2g", temporary.get_current_t2g_file_name())
    assert model.get_added_item_ids() == []


def test_failed_load_keeps_the_model_and_a_load_closes_its_objects(tmp_path, prims):
    model = make_model(tmp_path)
    file_id = geometry_file(model)
    assert model.add_geometry(file_id, box(prims), False, False, {}).is_valid()
    assert model.save_model()
    saved = model.get_last_save_location()
    assert os.path.isfile(saved)

    item = model.get_model_item_instance(file_id)
    instance = model.get_geometry_instance(file_id)
    shape = model.get_geometric_shape_by_id(instance.get_main_shape_ids()[0])

    # A failed load leaves the model and its objects as they were.
    added = model.get_added_item_ids()
    assert not model.load_model(str(tmp_path / "missing.cbf"))
    assert model.get_model_name() == "Plate" and model.get_added_item_ids() == added
    assert item.get_item_display_name() == "Part" and shape.get_shape_id() == instance.get_main_shape_ids()[0]

    # A load that works closes it: objects of the closed model raise
    # instead of reading freed memory.
    assert model.load_model(saved)
    for call in (item.get_item_display_name, item.get_parent_id,
                 lambda: item.set_item_name("x"), instance.get_main_shape_ids,
                 lambda: instance.has_shape(1), shape.get_shape_id,
                 shape.get_all_nested_shape_ids, shape.get_geometry):
        with pytest.raises(RuntimeError, match="closed"):
            call()

    assert model.load_model(saved)
    assert model.get_model_name() == "Plate"
    reloaded = model.get_geometry_instance(file_id)
    assert reloaded.is_valid() and len(reloaded.get_main_shape_ids()) == 1
    assert volume(model.get_geometry_instances_compound([file_id])) == pytest.approx(6000.0)


def test_clear_model_invalidates_its_objects(model, prims):
    file_id = geometry_file(model)
    instance = model.add_geometry(file_id, box(prims), False, False, {})
    item = model.get_model_item_instance(file_id)
    assert model.clear_model()
    assert model.get_added_item_ids() == []
    with pytest.raises(RuntimeError, match="cleared"):
        item.set_item_name("ghost")
    with pytest.raises(RuntimeError, match="cleared"):
        instance.get_main_shape_ids()
    fresh = model.add_container("Fresh")
    assert fresh.get_item_display_name() == "Fresh"


def test_deleting_a_standalone_face_rewrites_the_t2g_file(model, tmp_path):
    file_id = geometry_file(model, "Face")
    face = v.Geometry3DPrimitives().make_face_h_w(5.0, 10.0, 1)
    instance = model.add_geometry(file_id, face, False, False, {})
    (shape_id,) = instance.get_main_shape_ids()
    record = model.get_geometric_shape_by_id(shape_id)
    nested = record.get_all_nested_shape_ids()
    (face_id,) = [i for i, kind in nested if kind == v.TopAbs_ShapeEnum.FACE]
    t2g = tmp_path / "geo" / record.get_t2g_file_name()
    assert "$f" in t2g.read_text()

    saved = t2g.read_bytes()
    deleted = model.delete_geometric_shape(face_id)
    assert sorted(deleted) == sorted(i for i, _ in nested if i != shape_id)
    # Written anew under a new name: the file as it was stays for any
    # saved document that names it.
    rewritten = tmp_path / "geo" / model.get_geometric_shape_by_id(shape_id).get_t2g_file_name()
    assert rewritten != t2g and t2g.read_bytes() == saved
    assert "$f" not in rewritten.read_text()
    # The main shape stays, without the face; the face's IDs are free again.
    assert model.get_geometry_instance(file_id).get_main_shape_ids() == [shape_id]
    assert model.get_geometric_shape_by_id(shape_id).get_all_nested_shape_ids() == [
        (shape_id, v.TopAbs_ShapeEnum.SHAPE)]
    assert model.add_container("Next").get_instance_id() == face_id


def test_load_model_closes_the_constructed_model_first(tmp_path, capfd):
    (tmp_path / "a").mkdir()
    first = make_model(tmp_path / "a")
    assert first.save_model()
    saved = first.get_last_save_location()
    other = make_model(tmp_path)
    capfd.readouterr()
    assert other.load_model(saved)
    out = capfd.readouterr().out
    assert out.index("Closing model...") < out.index("Successfully closed model!")
    assert other.get_model_name() == "Plate"


@pytest.mark.parametrize("geo, mesh", [("../geo", "mesh"), ("/tmp/geo", "mesh"), ("geo", ""),
                                       ("geo", "a/../../mesh"), (".", "mesh")])
def test_unsafe_asset_paths_are_refused_before_the_disk_is_touched(tmp_path, geo, mesh):
    base = tmp_path / "base"
    base.mkdir()
    (base / "sentinel").write_text("keep")
    (tmp_path / "outside").write_text("keep")
    with pytest.raises(RuntimeError):
        v.Model(v.ModelConfiguration("Unsafe", str(base), geo, mesh))
    assert sorted(os.listdir(base)) == ["sentinel"]
    assert sorted(os.listdir(tmp_path)) == ["base", "outside"]
    assert (base / "sentinel").read_text() == "keep"


def outside_with_sentinels(tmp_path):
    """A directory beside the model's base, with a sentinel where an asset
    folder reached through a link would lie, and its listing."""
    outside = tmp_path / "outside"
    (outside / "geo").mkdir(parents=True)
    (outside / "geo" / "sentinel").write_text("keep")
    (outside / "sentinel").write_text("keep")
    return outside, sorted(str(p.relative_to(outside)) for p in outside.rglob("*"))


def link_assets_outside(base, outside):
    """Puts a link named "assets" inside the base, pointing outside it."""
    if (base / "assets").is_dir() and not (base / "assets").is_symlink():
        shutil.rmtree(base / "assets")
    os.symlink(outside, base / "assets")


@pytest.mark.parametrize("when", ["construction", "load", "clear_model"])
def test_asset_folders_behind_links_out_of_the_base_are_refused(tmp_path, prims, when):
    base = tmp_path / "base"
    base.mkdir()
    outside, listing = outside_with_sentinels(tmp_path)
    config = v.ModelConfiguration("Linked", str(base), "assets/geo", "assets/mesh")
    if when == "construction":
        link_assets_outside(base, outside)
        with pytest.raises(RuntimeError, match="symbolic links"):
            v.Model(config)
        assert sorted(os.listdir(base)) == ["assets"]
    else:
        (base / "assets").mkdir()
        model = v.Model(config)
        file_id = geometry_file(model)
        assert model.add_geometry(file_id, box(prims), False, False, {}).is_valid()
        assert model.save_model()
        link_assets_outside(base, outside)
        if when == "load":
            assert not model.load_model(str(base / "Linked.cbf"))
        else:
            assert not model.clear_model()
            # Refused before the document forgot anything.
            assert model.get_added_item_ids() == [file_id - 1, file_id]
    assert sorted(str(p.relative_to(outside)) for p in outside.rglob("*")) == listing
    assert (outside / "geo" / "sentinel").read_text() == "keep"


def test_a_load_closes_the_objects_of_its_own_model_only(tmp_path, prims):
    (tmp_path / "one").mkdir()
    (tmp_path / "two").mkdir()
    one = make_model(tmp_path / "one")
    doomed = one.add_container("Doomed")
    assert one.save_model()
    two = make_model(tmp_path / "two")
    file_id = geometry_file(two)
    instance = two.add_geometry(file_id, box(prims), False, False, {})
    shape = two.get_geometric_shape_by_id(instance.get_main_shape_ids()[0])
    assert two.save_model()
    # A load closes the model it replaces; the other model only loses the
    # master mesh, and its objects say so, not that it was closed.
    assert one.load_model(str(tmp_path / "one" / "Plate.cbf"))
    with pytest.raises(RuntimeError, match="closed"):
        doomed.get_instance_id()
    with pytest.raises(RuntimeError, match="no longer holds the master mesh"):
        instance.get_item_display_name()
    assert two.load_model(str(tmp_path / "two" / "Plate.cbf"))
    reloaded = two.get_geometry_instance(file_id)
    assert reloaded.get_item_display_name() == "Part"
    shape = two.get_geometric_shape_by_id(reloaded.get_main_shape_ids()[0])
    assert shape.is_main_shape() and len(shape.get_all_nested_shape_ids()) > 1
    assert two.get_added_item_ids() == [file_id - 1, file_id]


def test_an_emptied_geometry_item_saves_and_reloads_empty(model, prims):
    file_id = geometry_file(model)
    kept = geometry_file(model, "Kept")
    instance = model.add_geometry(file_id, box(prims), False, False, {})
    assert model.add_geometry(kept, box(prims, 1.0, 2.0, 3.0), False, False, {}).is_valid()
    assert model.delete_geometric_shape(instance.get_main_shape_ids()[0])
    assert model.save_model()
    assert model.load_model(model.get_last_save_location())
    emptied = model.get_geometry_instance(file_id)
    assert emptied.is_valid() and emptied.get_main_shape_ids() == []
    assert volume(model.get_geometry_instances_compound([file_id, kept])) == pytest.approx(6.0)
    assert model.add_geometry(file_id, box(prims), False, False, {}).is_valid()
