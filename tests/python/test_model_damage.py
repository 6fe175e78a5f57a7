"""Damaged model documents from Python: a changed byte, a cut-off end or a
file that is no document never loads as success and never takes the
interpreter down; load_model returns False with one ERROR line naming the
file, and a healthy document loads in the same process afterwards."""
import os
import shutil

import pytest

import vorncore as v


def volume(shape):
    measure = v.ExtGeometryMeasureOperations(v.GeometryMeasureOperations())
    return measure.get_basic_properties(shape, 1e-6)[2]


@pytest.fixture
def saved(tmp_path):
    """A saved model holding a box as geometry: (document path, box item ID, volume)."""
    base = tmp_path / "saved"
    base.mkdir()
    model = v.Model(v.ModelConfiguration("Part", str(base), "geo", "mesh"))
    container = model.add_container("Geometry").get_instance_id()
    item = model.add_file("Box", container).get_instance_id()
    box = v.Geometry3DPrimitives().make_box_dx_dy_dz(10.0, 20.0, 30.0)
    assert model.add_geometry(item, box, False, False, {}).is_valid()
    assert model.save_model()
    return model.get_last_save_location(), item, volume(model.get_geometry_instances_compound([item]))


def flip(offset):
    def damage(data):
        data[offset] ^= 0x5A
    return damage


def cut(count):
    def damage(data):
        del data[len(data) - count:]
    return damage


def garble_header(data):
    data[8:40] = bytes((i * 37 + 11) % 256 for i in range(32))


@pytest.mark.parametrize("damage", [flip(3), flip(-200), flip(-3000), flip(-30000), cut(1), cut(48), cut(5000),
                                    garble_header],
                         ids=["magic", "end", "tree", "shapes", "last byte", "seal", "tail", "header"])
def test_a_damaged_copy_is_refused_and_the_healthy_document_loads_after_it(tmp_path, saved, damage, capfd):
    path, item, expected = saved
    copy = tmp_path / "copy"
    shutil.copytree(os.path.dirname(path), copy)
    damaged = copy / "Part.cbf"
    data = bytearray(damaged.read_bytes())
    damage(data)
    damaged.write_bytes(bytes(data))

    model = v.Model(v.ModelConfiguration("Other", str(tmp_path), "geo", "mesh"))
    capfd.readouterr()
    assert not model.load_model(str(damaged))
    errors = [line for line in capfd.readouterr().out.splitlines() if "[ERROR]" in line]
    assert len(errors) == 1 and str(damaged) in errors[0], errors
    assert model.get_model_name() == "Other"  # the open model stays as it was

    assert model.load_model(path)
    assert model.get_model_name() == "Part"
    assert volume(model.get_geometry_instances_compound([item])) == pytest.approx(expected, rel=1e-12)


@pytest.mark.parametrize("kind", ["text file", "directory", "mesh file changed"])
def test_what_is_no_document_or_not_its_own_mesh_is_refused(tmp_path, saved, kind, capfd):
    path, _, _ = saved
    if kind == "text file":
        target = tmp_path / "notes.cbf"
        target.write_text("These are my notes.\n")
    elif kind == "directory":
        target = tmp_path / "x.cbf"
        (target / "mesh").mkdir(parents=True)
    else:
        copy = tmp_path / "copy"
        shutil.copytree(os.path.dirname(path), copy)
        target = copy / "Part.cbf"
        mesh = next((copy / "mesh").glob("master-*/DefaultMasterMesh.msh"))
        data = bytearray(mesh.read_bytes())
        data[len(data) // 2] ^= 0x01
        mesh.write_bytes(bytes(data))
    model = v.Model(v.ModelConfiguration("Other", str(tmp_path / "other"), "geo", "mesh"))
    capfd.readouterr()
    assert not model.load_model(str(target))
    errors = [line for line in capfd.readouterr().out.splitlines() if "[ERROR]" in line]
    assert len(errors) == 1 and str(target) in errors[0], errors
    assert model.load_model(path)
