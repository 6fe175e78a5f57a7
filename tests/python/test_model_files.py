"""The files of a saved model from Python: for a geometry file that no
longer matches the document a new one is written from the shapes the model
holds, under a new name (one WARN naming both; the file that differs
stays), a reload gives every node coordinate bit for bit in a fresh process,
and model names each keep a document of their own."""
import json
import os
import re
import shutil
import sys

import pytest

import vorncore as v

sys.path.insert(0, os.path.dirname(__file__))
import processes  # noqa: E402
from step_samples import step_sample  # noqa: E402


def log_lines(capfd, level):
    return [line for line in capfd.readouterr().out.splitlines() if f"[{level}]" in line]


@pytest.fixture(scope="module")
def saved(tmp_path_factory):
    """A saved model with two geometry items, a machined STEP part and a
    cylinder: (model directory, {file name: bytes} of the geometry files)."""
    base = tmp_path_factory.mktemp("saved")
    model = v.Model(v.ModelConfiguration("Parts", str(base), "geo", "mesh"))
    container = model.add_container("Geometry").get_instance_id()
    part = v.ImportOperations().import_step(step_sample("face_recognition_sample_part.stp"), False)
    for name, shape, refined in [("Part", part, False),
                                 ("Cylinder", v.Geometry3DPrimitives().make_cylinder_r_h(5.0, 10.0), True)]:
        item = model.add_file(name, container).get_instance_id()
        assert model.add_geometry(item, shape, False, refined, {}).is_valid()
    assert model.save_model()
    files = {name: (base / "geo" / name).read_bytes() for name in os.listdir(base / "geo")}
    assert len(files) == 2
    return base, files


def t2g_of(files, item_name):
    """The T2G file of the item: "<item>_<shape>_<name>.<identity>.t2g"."""
    return next(name for name in files if re.search(r"_%s\.[0-9a-f]{32}\.t2g$" % re.escape(item_name), name))


def named_file(model, item_name):
    """The T2G file the model names for the item's main shape."""
    item = next(i for i in model.get_added_item_ids()
                if model.get_model_item_instance(i).get_item_display_name() == item_name)
    shape = model.get_geometry_instance(item).get_main_shape_ids()[0]
    return model.get_geometric_shape_by_id(shape).get_t2g_file_name()


def other_part_t2g(tmp_path, name):
    """The geometry file a model of another part writes under the same name."""
    (tmp_path / "other").mkdir()
    model = v.Model(v.ModelConfiguration("Other", str(tmp_path / "other"), "geo", "mesh"))
    container = model.add_container("Geometry").get_instance_id()
    item = model.add_file("Part", container).get_instance_id()
    assert model.add_geometry(item, v.Geometry3DPrimitives().make_box_dx_dy_dz(1.0, 2.0, 3.0), False, False, {})
    written = os.listdir(tmp_path / "other" / "geo")
    # The same IDs, so the same name but for the other model's identity.
    assert len(written) == 1 and written[0].split(".")[0] == name.split(".")[0], written
    return (tmp_path / "other" / "geo" / written[0]).read_bytes()


def flip(path, data):
    data = bytearray(data)
    data[len(data) // 2] ^= 0x20
    path.write_bytes(bytes(data))


DAMAGES = {
    "flipped": lambda path, data, tmp: flip(path, data),
    "truncated": lambda path, data, tmp: path.write_bytes(data[:len(data) - 100]),
    "emptied": lambda path, data, tmp: path.write_bytes(b""),
    "deleted": lambda path, data, tmp: path.unlink(),
    "geo folder deleted": lambda path, data, tmp: shutil.rmtree(path.parent),
    "another part's file": lambda path, data, tmp: path.write_bytes(other_part_t2g(tmp, path.name)),
}


@pytest.mark.parametrize("damage", list(DAMAGES))
def test_a_damaged_geometry_file_is_written_again_as_it_was_saved(tmp_path, saved, damage, capfd):
    base, files = saved
    copy = tmp_path / "copy"
    shutil.copytree(base, copy)
    name = t2g_of(files, "Part")
    DAMAGES[damage](copy / "geo" / name, files[name], tmp_path)
    expect_rebuilt = list(files) if damage == "geo folder deleted" else [name]
    damaged = (copy / "geo" / name).read_bytes() if (copy / "geo" / name).exists() else None

    model = v.Model(v.ModelConfiguration("Loader", str(tmp_path), "lgeo", "lmesh"))
    capfd.readouterr()
    assert model.load_model(str(copy / "Parts.cbf"))
    out = capfd.readouterr().out.splitlines()
    assert [line for line in out if "[ERROR]" in line] == []
    warns = [line for line in out if "[WARN]" in line and ".t2g" in line]
    assert len(warns) == len(expect_rebuilt), warns
    for rebuilt in expect_rebuilt:
        assert sum(rebuilt in line for line in warns) == 1, warns
    # The model names a new file, the one the model was saved with byte for
    # byte, under a new name that keeps the item's: the damaged file, which
    # another document may name, stays as it is.
    def ids_of(file_name):
        return re.match(r"(\d+)_(\d+)[-_]", file_name).groups()

    named = {}
    for item in model.get_added_item_ids():
        if model.get_model_item_instance(item).get_stored_entity_type() == v.GEOMETRY_ENTITY:
            for shape in model.get_geometry_instance(item).get_main_shape_ids():
                file_name = model.get_geometric_shape_by_id(shape).get_t2g_file_name()
                named[ids_of(file_name)] = file_name
    assert len(named) == len(files)
    for original, data in files.items():
        new = named[ids_of(original)]
        assert (copy / "geo" / new).read_bytes() == data
        assert (new == original) == (original not in expect_rebuilt)
        assert new.split("_", 2)[2].split(".")[0] == original.split("_", 2)[2].split(".")[0]  # the display name
    if damaged is not None:
        assert (copy / "geo" / name).read_bytes() == damaged

    # The next save vouches for it, and the next load finds nothing to mend.
    assert model.save_model()
    capfd.readouterr()
    assert model.load_model(str(copy / "Parts.cbf"))
    assert [line for line in capfd.readouterr().out.splitlines() if "[WARN]" in line and ".t2g" in line] == []


def test_a_geometry_file_damaged_after_the_load_is_mended_by_the_save(tmp_path, saved, capfd):
    base, files = saved
    copy = tmp_path / "copy"
    shutil.copytree(base, copy)
    model = v.Model(v.ModelConfiguration("Loader", str(tmp_path), "lgeo", "lmesh"))
    assert model.load_model(str(copy / "Parts.cbf"))
    name = t2g_of(files, "Cylinder")
    (copy / "geo" / name).write_bytes(b"$v\n1\n")
    capfd.readouterr()
    assert model.save_model()
    # The copy's save gives it an identity of its own: the file is written
    # again under a new name of the new identity.
    adopted = named_file(model, "Cylinder")
    assert adopted != name and adopted.split(".")[-2] != name.split(".")[-2]
    assert re.match(r"(\d+_\d+)[-_]", adopted).group(1) == re.match(r"(\d+_\d+)_", name).group(1)
    assert adopted in os.listdir(copy / "geo")
    warns = log_lines(capfd, "WARN")
    assert len([line for line in warns if adopted in line]) == 1, warns
    assert (copy / "geo" / adopted).read_bytes() == files[name]
    # The file of the identity the copy was saved under stays as it was:
    # the replaced document, a copy, was not that identity's home.
    assert (copy / "geo" / name).read_bytes() == b"$v\n1\n"


def test_a_folder_where_a_geometry_file_belongs_stays_and_the_file_is_written_anew(tmp_path, saved, capfd):
    base, files = saved
    copy = tmp_path / "copy"
    shutil.copytree(base, copy)
    name = t2g_of(files, "Part")
    (copy / "geo" / name).unlink()
    (copy / "geo" / name).mkdir()  # a directory stands where the file belongs
    (copy / "geo" / name / "mine.txt").write_text("kept")

    # The file is written under a new name, never where something stands.
    model = v.Model(v.ModelConfiguration("Loader", str(tmp_path), "lgeo", "lmesh"))
    capfd.readouterr()
    assert model.load_model(str(copy / "Parts.cbf"))
    assert log_lines(capfd, "ERROR") == []
    assert (copy / "geo" / named_file(model, "Part")).read_bytes() == files[name]
    assert (copy / "geo" / name / "mine.txt").read_text() == "kept"
    assert not [f for f in os.listdir(copy / "geo") if "rewriting" in f]


def node_bits():
    """Every active node of the master mesh: {ID: the hex of x, y, z}."""
    bits = {}
    for node in v.MasterMesh.get_active_node_ids():
        p = v.MasterMesh.get_node_definition(node).Position
        bits[str(node)] = [float.hex(p.X()), float.hex(p.Y()), float.hex(p.Z())]
    return bits


def load_and_read_nodes(path):
    """Child process: loads the document and prints its node bits."""
    model = v.Model(v.ModelConfiguration("Reader", os.path.dirname(path), "rgeo", "rmesh"))
    assert model.load_model(path)
    print("NODES " + json.dumps(node_bits()))


def test_every_node_coordinate_reloads_bit_for_bit_in_a_fresh_process(tmp_path):
    model = v.Model(v.ModelConfiguration("Exact", str(tmp_path), "geo", "mesh"))
    container = model.add_container("Mesh").get_instance_id()
    for name, shape, size in [("Cylinder", v.Geometry3DPrimitives().make_cylinder_r_h(3.7, 11.3), 0.9),
                              ("Sphere", v.Geometry3DPrimitives().make_sphere_r(2.3), 0.7)]:
        mesh = v.MeshFactory().create_2d_mesh(shape, v.Mesh2DSettings.get_default_tria_mesh_settings(size))
        assert mesh.is_valid(), mesh.get_error_message()
        model.add_mesh(model.add_file(name, container).get_instance_id(), mesh, {}, False)
    before = node_bits()
    # Coordinates that 16 significant digits do not give back exist here,
    # so the comparison below can fail.
    assert any(float("%.16g" % float.fromhex(x)) != float.fromhex(x) for xyz in before.values() for x in xyz)
    assert model.save_model()

    script = (f"import sys; sys.path.insert(0, {os.path.dirname(__file__)!r}); import test_model_files as t; "
              f"t.load_and_read_nodes({model.get_last_save_location()!r})")
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    done = processes.run([sys.executable, "-c", script], capture_output=True, text=True, env=env)
    assert done.returncode == 0, done.stdout[-2000:] + done.stderr[-2000:]
    line = next(line for line in done.stdout.splitlines() if line.startswith("NODES "))
    assert json.loads(line[len("NODES "):]) == before


def test_model_names_each_keep_a_document_of_their_own(tmp_path, capfd):
    with pytest.raises(ValueError, match="modelName holds a zero byte"):
        v.Model(v.ModelConfiguration("a\0b", str(tmp_path), "geo", "mesh"))
    model = v.Model(v.ModelConfiguration("plain", str(tmp_path), "geo", "mesh"))
    with pytest.raises(ValueError, match="zero byte"):
        model.set_model_name("a\0b")
    assert model.get_model_name() == "plain"

    # Names that once shared a file, saved one after the other in one
    # directory: each loads as itself.
    names = ["a/b", "a_b", "a:b", "a%2Fb", "", ".", "..", "%", "\u00e4" * 200 + "x", "\u00e4" * 200 + "y"]
    paths = {}
    for name in names:
        assert model.set_model_name(name)
        assert model.save_model()
        paths[name] = model.get_last_save_location()
        assert os.path.dirname(paths[name]) == str(tmp_path)
        assert len(os.path.basename(paths[name]).encode()) <= 255
    assert len(set(paths.values())) == len(names)
    for name in names:
        assert model.load_model(paths[name])
        assert model.get_model_name() == name
    # A plain name is its own file name, as it always was.
    assert paths["a_b"] == str(tmp_path / "a_b.cbf")


def test_a_directory_at_the_node_scratch_file_loads_without_error(tmp_path, capfd):
    model = v.Model(v.ModelConfiguration("Nodes", str(tmp_path), "geo", "mesh"))
    container = model.add_container("Mesh").get_instance_id()
    mesh = v.MeshFactory().create_2d_mesh(v.Geometry3DPrimitives().make_face_h_w(5.0, 10.0, 1),
                                          v.Mesh2DSettings.get_default_tria_mesh_settings(2.0))
    model.add_mesh(model.add_file("Plate", container).get_instance_id(), mesh, {}, False)
    nodes = sorted(v.MasterMesh.get_active_node_ids())
    assert model.save_model()
    scratch = tmp_path / "mesh" / "AllActiveNodes.mshp"
    if scratch.exists():
        scratch.unlink()
    scratch.mkdir()
    (scratch / "mine.txt").write_text("kept")
    capfd.readouterr()
    assert model.load_model(model.get_last_save_location())
    assert log_lines(capfd, "ERROR") == []
    assert sorted(v.MasterMesh.get_active_node_ids()) == nodes
    assert model.save_model()
    assert log_lines(capfd, "ERROR") == []
    assert (scratch / "mine.txt").read_text() == "kept"
