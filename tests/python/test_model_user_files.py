"""The files a user puts in a model folder are the user's: no load, edit or
save deletes them, whatever their names (only the engine's own temporaries,
whose names carry its mark, go), and none keeps the sweeps from removing what
no document names (a file that cannot be read, or only ends like a document,
names nothing). A sub-shape deletion whose new geometry file cannot be
written is refused and changes nothing; a long display name never keeps the
file from being written. A save makes a removed geometry folder again."""
import errno
import json
import os
import shutil
import subprocess
import sys

import pytest

import vorncore as v

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import model_snapshot  # noqa: E402
import processes  # noqa: E402


def point(x, y, z):
    return v.GeometryBasicOperations().make_point_xyz(x, y, z)


def boxes(count=4):
    """A compound of count boxes apart: solids a deletion takes one by one."""
    prim = v.Geometry3DPrimitives()
    return v.GeometryShapeOperations().make_compound(
        [prim.make_box_two_pnt(point(20.0 * i, 0, 0), point(20.0 * i + 10, 10, 10 + i)) for i in range(count)])


def build(base, name="frame", display="Boxes", count=4):
    """A model with one file item holding count boxes; (model, item)."""
    model = v.Model(v.ModelConfiguration(name, base, "geo", "mesh"))
    item = model.add_file(display, model.add_container("Geometry").get_instance_id()).get_instance_id()
    assert model.add_geometry(item, boxes(count), False, False, {}).is_valid()
    return model, item


def solids_of(model, item):
    main = model.get_geometry_instance(item).get_main_shape_ids()[0]
    return sorted(i for i, kind in model.get_geometric_shape_by_id(main).get_all_nested_shape_ids()
                  if kind == v.TopAbs_ShapeEnum.SOLID)


def t2g_name(model, item):
    main = model.get_geometry_instance(item).get_main_shape_ids()[0]
    return model.get_geometric_shape_by_id(main).get_t2g_file_name()


def solids_in_file(base, model, item):
    """The IDs of the solid sections of the item's T2G file."""
    with open(os.path.join(base, "geo", t2g_name(model, item)), "rb") as f:
        lines = f.read().decode().split("\n")
    return sorted(int(lines[i + 1]) for i, line in enumerate(lines[:-1]) if line == "$s")


def exact(model, base):
    return model_snapshot.snapshot(model, base, exact=True)


def fresh_load(path):
    loaded = model_snapshot.load_in_fresh_process(path, exact=True)
    loaded.pop("next_new_id")
    return loaded


def ended_pid():
    process = subprocess.Popen(["true"])
    process.wait()
    return process.pid


def test_the_users_files_stay_through_load_edit_and_save_whatever_their_names(tmp_path):
    base = str(tmp_path)
    model, item = build(base)
    assert model.save_model()
    document = os.path.join(base, "frame.cbf")
    t2g = t2g_name(model, item)
    dead = ended_pid()
    # Names of temporaries, of earlier releases' temporaries (without the
    # engine's mark), of editors, of backups: in the model folder and both
    # asset folders.
    names = ["report.tmp-2024.pdf", "results.tmp-7", "frame.tmp-1.cbf", "frame.cbf.tmp-1", "notes.rewriting-3",
             ".draft.writing-12-1.txt", "data.tmp", "~$notes.docx", "frame.cbf.saving-%d-3" % dead,
             ".0badcafe.saving-%d-2.cbf" % dead, ".part.writing-%d-1.step" % dead, t2g + ".rewriting-%d" % dead,
             t2g + ".tmp-1", "frame.cbf.rewriting-%d" % dead, "AllActiveNodes.mshp.tmp-%d" % dead]
    planted = {}
    for folder in (".", "geo", "mesh"):
        for name in names:
            path = os.path.normpath(os.path.join(base, folder, name))
            with open(path, "wb") as f:
                f.write(("the user's %s\n" % name).encode())
            planted[path] = ("the user's %s\n" % name).encode()
    # A folder named so, and a backup of the document under such a name.
    os.mkdir(os.path.join(base, "mesh", ".0badcafe.saving-%d-4" % dead))
    backup = os.path.join(base, "frame.cbf.tmp-1")
    shutil.copyfile(document, backup)
    with open(backup, "rb") as f:
        planted[backup] = f.read()
    as_saved = exact(model, base)

    # Load, edit (a solid deleted, an item added), save, load, save.
    assert model.load_model(document)
    solid = solids_of(model, item)[1]
    assert solid in model.delete_geometric_shape(solid)
    model.add_container("More")
    assert model.save_model()
    assert model.load_model(document)
    assert model.save_model()

    left = {}
    for path in planted:
        if os.path.exists(path):
            with open(path, "rb") as f:
                left[path] = f.read()
    assert left == planted
    assert os.path.isdir(os.path.join(base, "mesh", ".0badcafe.saving-%d-4" % dead))
    # The backup keeps what it names, and loads as it was made.
    assert fresh_load(backup) == as_saved
    assert fresh_load(document) == exact(model, base)


# Three saves, each deleting a solid (a new T2G file and master mesh folder
# each), run in a child under the write-fault preload library, which makes
# every read of a file whose name holds LOCKED fail as a file of another user
# does (permissions do not stop root; the file is also made mode 000, which
# stops every other user).
LOCKED = "locked~x1"
THREE_SAVES = """
import json, os, sys
sys.path.insert(0, %r)
import test_model_user_files as t
LOCKED = t.LOCKED
base = sys.argv[1]
model, item = t.build(base, "plate")
assert model.save_model()
with open(os.path.join(base, "plate.cbf"), "rb") as f:
    end = f.read()[-4096:]
if sys.argv[2] == "strange":
    # A solver's output that holds a document's end (its seal names this
    # save's folder and files), one whose end is a damaged seal, and files
    # that cannot be read, under a plain name and under a document's.
    with open(os.path.join(base, "solver.out"), "wb") as f:
        f.write(b"solver output\\n" + end)
    with open(os.path.join(base, "results.bin"), "wb") as f:
        f.write(b"results\\n" + end[:-40] + bytes(32) + end[-8:])
    for name in ("locked~x1.dat", "geo/locked~x1.t2g"):
        with open(os.path.join(base, name), "wb") as f:
            f.write(b"x" + end)
        os.chmod(os.path.join(base, name), 0)
for _ in range(3):
    solid = t.solids_of(model, item)[0]
    assert solid in model.delete_geometric_shape(solid)
    assert model.save_model()
masters = [n for n in os.listdir(os.path.join(base, "mesh")) if n.startswith("master-")]
files = [n for n in os.listdir(os.path.join(base, "geo")) if n.endswith(".t2g") and LOCKED not in n]
try:
    with open(os.path.join(base, "locked~x1.dat"), "rb") as f:
        readable = f.read(1) is not None
except OSError:
    readable = False
print("RESULT " + json.dumps({"masters": len(masters), "t2g": len(files), "readable": readable}))
""" % HERE


def three_saves(base, kind):
    shim = os.environ.get("VORN_WRITE_FAULT_SHIM", "")
    assert os.path.isfile(shim), "VORN_WRITE_FAULT_SHIM must name the built preload library (ctest sets it)"
    env = dict(os.environ, LD_PRELOAD=shim, VORN_FAULT_PATH=LOCKED, VORN_FAULT_READ_ERRNO=str(errno.EACCES),
               PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    done = processes.run([sys.executable, "-c", THREE_SAVES, base, kind], capture_output=True, text=True, env=env)
    assert done.returncode == 0, done.stdout[-3000:] + done.stderr[-3000:]
    result = json.loads([line for line in done.stdout.splitlines() if line.startswith("RESULT ")][0][7:])
    return result, done.stdout


def test_files_that_cannot_be_read_or_only_end_like_a_document_keep_nothing(tmp_path):
    clean, _ = three_saves(str(tmp_path / "clean"), "clean")
    strange, out = three_saves(str(tmp_path / "strange"), "strange")
    assert clean["masters"] == 1 and clean["t2g"] == 1, clean
    assert (strange["masters"], strange["t2g"]) == (clean["masters"], clean["t2g"]), out[-3000:]
    assert "cannot be told" not in out
    assert not strange["readable"]  # root's reads too
    for name in ("solver.out", "results.bin", "locked~x1.dat", "geo/locked~x1.t2g"):
        assert os.path.exists(os.path.join(str(tmp_path / "strange"), name))


def test_an_unreadable_file_named_like_a_document_keeps_what_it_may_name(tmp_path):
    base = str(tmp_path)
    # The same three saves beside a document copy that cannot be read: what
    # it names cannot be told, and every file of the identity stays.
    shim = os.environ.get("VORN_WRITE_FAULT_SHIM", "")
    script = THREE_SAVES.replace('"locked~x1.dat", "geo/locked~x1.t2g"', '"plate.cbf.locked~x1",')
    env = dict(os.environ, LD_PRELOAD=shim, VORN_FAULT_PATH=LOCKED, VORN_FAULT_READ_ERRNO=str(errno.EACCES),
               PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    done = processes.run([sys.executable, "-c", script, base, "strange"], capture_output=True, text=True, env=env)
    assert done.returncode == 0, done.stdout[-3000:] + done.stderr[-3000:]
    result = json.loads([line for line in done.stdout.splitlines() if line.startswith("RESULT ")][0][7:])
    assert result["masters"] == 4 and result["t2g"] == 4, result
    assert "cannot be told" in done.stdout


def long_display_names():
    return ["n" * 250, "\u5357" * 83 + "x"]  # 250 bytes: ASCII, and CJK characters of 3 bytes


@pytest.mark.parametrize("display", long_display_names(), ids=["ascii", "cjk"])
def test_a_deletion_on_an_item_with_a_250_byte_name_is_followed_by_its_file(tmp_path, display):
    base = str(tmp_path)
    model, item = build(base, display=display)
    assert len(display.encode()) == 250
    assert model.save_model()
    for _ in range(2):
        solid = solids_of(model, item)[0]
        assert solid in model.delete_geometric_shape(solid)
        assert solids_in_file(base, model, item) == solids_of(model, item)
        assert len(t2g_name(model, item).encode()) <= 255
    assert model.save_model()
    assert solids_in_file(base, model, item) == solids_of(model, item) and len(solids_of(model, item)) == 2
    assert fresh_load(os.path.join(base, "frame.cbf")) == exact(model, base)


@pytest.fixture
def small_disk(tmp_path):
    """A file system of 8 MiB mounted for the test (root only)."""
    if os.geteuid() != 0:
        pytest.skip("mounting a small file system needs root")
    disk = str(tmp_path / "disk")
    os.mkdir(disk)
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=8m", "tmpfs", disk], capture_output=True, text=True)
    if mounted.returncode != 0:
        pytest.skip("no tmpfs can be mounted here: " + mounted.stderr.strip())
    try:
        yield disk
    finally:
        subprocess.run(["umount", "-l", disk], check=False)


def fill(disk):
    """Fills the file system to its last byte; the filler's path."""
    filler = os.path.join(disk, "filler")
    with open(filler, "wb", buffering=0) as f:
        try:
            while True:
                f.write(b"\0" * 65536)
        except OSError as error:
            assert error.errno == errno.ENOSPC
        try:
            while True:
                f.write(b"\0")
        except OSError:
            pass
    return filler


def test_a_deletion_on_a_full_disk_is_refused_and_changes_nothing(small_disk):
    base = os.path.join(small_disk, "model")
    model, item = build(base)
    assert model.save_model()
    before = exact(model, base)
    solids = solids_of(model, item)
    filler = fill(small_disk)
    with pytest.raises(RuntimeError, match="was not deleted.*could not be written"):
        model.delete_geometric_shape(solids[1])
    assert exact(model, base) == before
    assert solids_of(model, item) == solids == solids_in_file(base, model, item)
    # Nor were its IDs given back: a new item gets none of them.
    assert model.add_container("Probe").get_instance_id() not in solids
    # Space again: the deletion is made with its file, and saved.
    os.remove(filler)
    assert solids[1] in model.delete_geometric_shape(solids[1])
    assert solids_in_file(base, model, item) == solids_of(model, item) == solids[:1] + solids[2:]
    assert model.save_model()
    added = model.add_file("New", model.add_container("More").get_instance_id()).get_instance_id()
    assert added not in solids_in_file(base, model, item)
    assert model.save_model()
    assert fresh_load(os.path.join(base, "frame.cbf")) == exact(model, base)


def test_a_save_makes_a_removed_geometry_folder_again(tmp_path, capfd):
    base = str(tmp_path)
    model, item = build(base)
    assert model.save_model()
    shutil.rmtree(os.path.join(base, "geo"))
    assert model.save_model()
    assert solids_in_file(base, model, item) == solids_of(model, item)
    assert model.save_model()
    assert fresh_load(os.path.join(base, "frame.cbf")) == exact(model, base)
    # One that cannot be made (a file stands at its name) fails the save,
    # naming the folder; the save before stays.
    shutil.rmtree(os.path.join(base, "geo"))
    with open(os.path.join(base, "geo"), "w") as f:
        f.write("the user's")
    capfd.readouterr()
    assert model.save_model() is False
    errors = [line for line in capfd.readouterr().out.splitlines() if "[ERROR]" in line]
    assert len(errors) == 1 and "geometry asset directory " + os.path.join(base, "geo") in errors[0], errors
