"""A model directory that several models and processes work in: a committed
save stays loadable, bit for bit in a fresh process, through the
construction or clearing of a model, a second model in the same directory,
the saves of other processes, a held lock (bounded wait, Ctrl-C), the
leftovers of writers that ended (killed exports too, one as PID 1 of its PID
namespace), exports from another PID namespace, a mistyped path and a failed
flush after the commit, and two nested models that share their asset
folders, one reached through a bind mount. A model in a folder not made yet is made with its folder, and
asset folders with their parents."""
import errno
import hashlib
import json
import os
import shutil
import signal
import subprocess
import sys
import time

import pytest

import vorncore as v

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import model_snapshot  # noqa: E402
import processes  # noqa: E402
import temporary_names  # noqa: E402

LOCK = ".vorncore.lock"
# Runs a command with a folder bind-mounted for it alone: a private mount
# namespace, gone with the command.
BIND = ["unshare", "--mount", "--propagation", "private", "sh", "-c", 'mount --bind "$1" "$2" && shift 2 && exec "$@"',
        "bind"]


def hold(path):
    """Holds the lock of a temporary file or folder as its writer does (an
    open-file-description lock on a file, flock on a folder); returns the
    descriptor, which holds it until closed. BlockingIOError while another
    holds it."""
    import fcntl
    import struct
    if os.path.isdir(path):
        fd = os.open(path, os.O_RDONLY)
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError:
            os.close(fd)
            raise
        return fd
    fd = os.open(path, os.O_RDWR)
    try:
        # struct flock: l_type, l_whence, l_start, l_len, l_pid (0 for OFD locks).
        fcntl.fcntl(fd, fcntl.F_OFD_SETLK, struct.pack("hhqqi4x", fcntl.F_WRLCK, os.SEEK_SET, 0, 0, 0))
    except OSError as error:
        os.close(fd)
        raise BlockingIOError(*error.args) from error
    return fd


def build(base, name, kind="plate", geometry="geo", mesh_path="mesh", pad=0):
    """A model with a geometry item "Part" (so that two models write T2G
    files of the same name, unless pad containers made first shift its IDs)
    and a meshed item."""
    prims = v.Geometry3DPrimitives()
    model = v.Model(v.ModelConfiguration(name, base, geometry, mesh_path))
    for i in range(pad):
        model.add_container("Pad %d" % i)
    part = model.add_file("Part", model.add_container("Geometry").get_instance_id()).get_instance_id()
    shape = prims.make_box_dx_dy_dz(10.0, 20.0, 30.0) if kind == "plate" else prims.make_cylinder_r_h(4.0, 9.0)
    assert model.add_geometry(part, shape, False, False, {}).is_valid()
    face = prims.make_face_h_w(5.0, 10.0, 1) if kind == "plate" else prims.make_sphere_r(2.3)
    mesh = v.MeshFactory().create_2d_mesh(face, v.Mesh2DSettings.get_default_tria_mesh_settings(
        0.5 if kind == "plate" else 0.7))
    assert mesh.is_valid(), mesh.get_error_message()
    model.add_mesh(model.add_file("Mesh", model.add_container("Mesh").get_instance_id()).get_instance_id(),
                   mesh, {}, False)
    return model


def exact(model, base, geometry="geo"):
    return model_snapshot.snapshot(model, base, exact=True, geometry=geometry)


def fresh_load(path, geometry="geo"):
    """The exact snapshot of the document at path, loaded in a fresh process."""
    loaded = model_snapshot.load_in_fresh_process(str(path), exact=True, geometry=geometry)
    loaded.pop("next_new_id", None)
    return loaded


def child(function, *args, env=None, wait=True, bind=None, prefix=()):
    """Runs function(*args) of this module in a fresh interpreter; waits for
    it and returns the JSON it printed after "RESULT ", or the process.
    bind: (folder, mount point), mounted for the child alone (a mount
    namespace of its own); prefix: a command it runs under."""
    script = (f"import json, sys\nsys.path.insert(0, {HERE!r})\nimport test_model_directory as t\n"
              f"print('RESULT ' + json.dumps(t.{function}(*{list(args)!r})), flush=True)\n")
    environment = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p), **(env or {}))
    command = list(prefix) + [sys.executable, "-c", script]
    if bind:
        command = BIND + list(bind) + command
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               text=True, env=environment)
    if not wait:
        return process
    return finish(process)


def finish(process):
    out, err = processes.communicate(process)
    assert process.returncode == 0, out[-3000:] + err[-3000:]
    line = [line for line in out.splitlines() if line.startswith("RESULT ")]
    assert len(line) == 1, out[-3000:]
    return json.loads(line[0][len("RESULT "):]), out


def saved_plate(base):
    model = build(str(base), "plate")
    assert model.save_model()
    return exact(model, str(base))


def master_directories(base):
    return sorted(name for name in os.listdir(os.path.join(base, "mesh")) if name.startswith("master-"))


# What a new session does in the directory of a saved "plate" (in a child
# process, as a new session would), and which documents must then load as
# they were saved.
def construct_plate(base):
    v.Model(v.ModelConfiguration("plate", base, "geo", "mesh"))
    return {}


def construct_and_save_bracket(base):
    model = build(base, "bracket", "bracket")
    assert model.save_model()
    return {"bracket": exact(model, base)}


def load_and_clear_plate(base):
    model = v.Model(v.ModelConfiguration("scratch", base, "geo", "mesh"))
    assert model.load_model(os.path.join(base, "plate.cbf"))
    assert model.clear_model()
    return {}


def clear_and_save_as_bracket(base):
    model = v.Model(v.ModelConfiguration("scratch", base, "geo", "mesh"))
    assert model.load_model(os.path.join(base, "plate.cbf"))
    assert model.clear_model()
    assert model.set_model_name("bracket")
    container = model.add_container("Geometry").get_instance_id()
    part = model.add_file("Part", container).get_instance_id()
    assert model.add_geometry(part, v.Geometry3DPrimitives().make_sphere_r(3.0), False, False, {}).is_valid()
    assert model.save_model()
    return {"bracket": exact(model, base)}


SESSIONS = {
    "construct the same model": construct_plate,
    "a second model saved in the same folder": construct_and_save_bracket,
    "load, then clear": load_and_clear_plate,
    "clear, then save as a second model": clear_and_save_as_bracket,
}


@pytest.mark.parametrize("session", list(SESSIONS))
def test_a_committed_save_survives_what_another_session_does_in_its_folder(tmp_path, session):
    base = str(tmp_path)
    plate = saved_plate(base)
    others, _ = child(SESSIONS[session].__name__, base)
    expected = dict(others, plate=plate)
    for name, snapshot in expected.items():
        assert model_snapshot.differences(snapshot, fresh_load(os.path.join(base, name + ".cbf"))) == [], name
    # The second time, after the first loads rewrote shared T2G names.
    for name, snapshot in expected.items():
        assert fresh_load(os.path.join(base, name + ".cbf")) == snapshot, name
    # What no document names is swept by the next save: one master mesh
    # directory per document.
    model = v.Model(v.ModelConfiguration("scratch", base, "geo", "mesh"))
    assert model.load_model(os.path.join(base, "plate.cbf"))
    assert model.save_model()
    assert len(master_directories(base)) == len(expected)


def test_a_new_save_over_an_old_one_sweeps_what_only_the_old_one_named(tmp_path):
    base = str(tmp_path)
    saved_plate(base)
    old_geometry = set(os.listdir(os.path.join(base, "geo")))
    model = v.Model(v.ModelConfiguration("plate", base, "geo", "mesh"))
    # Another item ID: the old T2G file is named by no document once saved.
    model.add_container("Shift")
    part = model.add_file("Other", model.add_container("Geometry").get_instance_id()).get_instance_id()
    assert model.add_geometry(part, v.Geometry3DPrimitives().make_sphere_r(2.0), False, False, {}).is_valid()
    mine = os.path.join(base, "geo", "notes.txt")
    with open(mine, "w") as f:
        f.write("kept")
    assert model.save_model()
    expected = exact(model, base)
    geometry = set(os.listdir(os.path.join(base, "geo")))
    assert not (old_geometry & geometry)
    assert "notes.txt" in geometry and len(geometry) == 2
    assert len(master_directories(base)) == 1
    assert fresh_load(os.path.join(base, "plate.cbf")) == expected


def test_the_unmarked_files_of_documents_of_earlier_releases_are_kept(tmp_path):
    """Files without an identity (of documents saved before identities
    existed) are no model's own: no save or load sweeps them."""
    base = str(tmp_path)
    plate = saved_plate(base)
    unmarked = {"mesh/master-0badcafe-7-1-1a2b/DefaultMasterMesh.msh": b"an older save's mesh",
                "mesh/DefaultMasterMesh.msh": b"a save before seals",
                "geo/2_3_Part.t2g": b"an older save's shape", "geo/9_10_Gone.t2g": b"named by nothing"}
    for name, data in unmarked.items():
        os.makedirs(os.path.dirname(os.path.join(base, name)), exist_ok=True)
        with open(os.path.join(base, name), "wb") as f:
            f.write(data)
    model = v.Model(v.ModelConfiguration("scratch", os.path.join(base, "scratch"), "geo", "mesh"))
    assert model.load_model(os.path.join(base, "plate.cbf"))
    model.add_container("More")
    assert model.save_model()
    assert model.save_model()
    for name, data in unmarked.items():
        with open(os.path.join(base, name), "rb") as f:
            assert f.read() == data, name
    assert len(master_directories(base)) == 2  # the unmarked one and the last save's
    assert fresh_load(os.path.join(base, "plate.cbf")) == exact(model, base) != plate


# Loads racing with the commits of two other processes.
def save_repeatedly(base, count):
    model = v.Model(v.ModelConfiguration("scratch", base + "/saver", "geo", "mesh"))
    assert model.load_model(os.path.join(base, "plate.cbf"))
    return [model.save_model() for _ in range(count)]


def load_repeatedly(base, count):
    results = []
    for _ in range(count):
        model = v.Model(v.ModelConfiguration("scratch", base + "/reader", "geo", "mesh"))
        loaded = model.load_model(os.path.join(base, "plate.cbf"))
        results.append(exact(model, base) if loaded else None)
    return results


def test_loads_during_the_saves_of_two_other_processes_return_one_whole_save(tmp_path):
    base = str(tmp_path)
    plate = saved_plate(base)
    savers = [child("save_repeatedly", base, 6, wait=False) for _ in range(2)]
    loaders = [child("load_repeatedly", base, 6, wait=False) for _ in range(2)]
    for process in savers:
        saves, _ = finish(process)
        assert saves == [True] * 6
    for process in loaders:
        loads, out = finish(process)
        assert all(load == plate for load in loads), out[-3000:]
    assert fresh_load(os.path.join(base, "plate.cbf")) == plate
    assert len(master_directories(base)) == 1


# A lock that another process holds.
def hold_lock(base, shared=False):
    """Holds the folder's lock as a load (shared) or a save does (its PID in
    the file); returns the open file, which holds it until closed."""
    import fcntl
    f = open(os.path.join(base, LOCK), "a+")
    fcntl.flock(f, fcntl.LOCK_SH if shared else fcntl.LOCK_EX)
    if not shared:
        f.truncate(0)
        f.write("%d\n" % os.getpid())
        f.flush()
    return f


def call_while_locked(base, call):
    model = v.Model(v.ModelConfiguration("plate", base, "geo", "mesh"))
    model.add_container("Unsaved")
    before = exact(model, base)
    start = time.monotonic()
    print("CALLING", flush=True)
    try:
        result = model.save_model() if call == "save_model" else model.load_model(os.path.join(base, "plate.cbf"))
    except KeyboardInterrupt:
        result = "KeyboardInterrupt"
    return {"result": result, "seconds": time.monotonic() - start,
            "model_kept": result is True or exact(model, base) == before}


# The line the engine writes once when a call starts to wait for the lock.
WAITING = "Waiting for another process that works on"


# The lock another process holds, the call, whether it works.
HELD_LOCKS = [
    ("a save holds it", "save_model", False),
    ("a save holds it", "load_model", False),
    ("a load holds it", "save_model", False),
    ("a load holds it", "load_model", True),  # and skips the sweep rather than wait for it
]


@pytest.mark.parametrize("holder, call, works", HELD_LOCKS, ids=["%s, %s" % case[:2] for case in HELD_LOCKS])
def test_a_held_lock_is_waited_for_a_bounded_time(tmp_path, holder, call, works):
    base = str(tmp_path)
    saved_plate(base)
    ended = subprocess.Popen(["true"])
    ended.wait()
    leftover = os.path.join(base, "mesh", temporary_names.name(".0badcafe", "saving", ended.pid, 1))
    os.mkdir(leftover)
    held = hold_lock(base, shared=holder == "a load holds it")
    try:
        process = child("call_while_locked", base, call, env={"VORN_LOCK_WAIT_SECONDS": "1.5"}, wait=False)
        result, out = finish(process)
    finally:
        held.close()
    errors = [line for line in out.splitlines() if "[ERROR]" in line]
    assert os.path.exists(leftover)  # no sweep under another's lock
    if works:
        # It did not wait at all (however long the load itself took).
        assert result["result"] is True and WAITING not in out and errors == [], (result, out[-3000:])
        return
    assert result["result"] is False and result["model_kept"], result
    # It waited its whole limit, the one given, and gave up.
    assert WAITING in out and result["seconds"] >= 1.5, (result, out[-3000:])
    assert len(errors) == 1, out[-3000:]
    assert "after 1.5 s" in errors[0], errors[0]
    holder_named = "another process" if holder == "a load holds it" else "process %d" % os.getpid()
    assert os.path.join(base, LOCK) in errors[0] and holder_named in errors[0], errors[0]
    # Once the lock is free, saves and loads go on, and sweep.
    model = v.Model(v.ModelConfiguration("scratch", base, "geo", "mesh"))
    assert model.load_model(os.path.join(base, "plate.cbf")) and model.save_model()
    assert not os.path.exists(leftover)


@pytest.mark.parametrize("call", ["save_model", "load_model"])
def test_ctrl_c_ends_a_lock_wait_with_keyboard_interrupt(tmp_path, call):
    base = str(tmp_path)
    plate = saved_plate(base)
    holder = hold_lock(base)
    # A wait far longer than the test may take: only Ctrl-C can end the call
    # before the test gives up on it.
    process = child("call_while_locked", base, call, env={"VORN_LOCK_WAIT_SECONDS": "3600"}, wait=False)
    try:
        # Up to the wait (the engine's log lines come first).
        before = processes.read_until(process, lambda line: WAITING in line)
        assert process.poll() is None
        process.send_signal(signal.SIGINT)
        out, err = processes.communicate(process)
        out = before + out
    finally:
        holder.close()
        if process.poll() is None:
            process.kill()
            process.wait()
    assert process.returncode == 0, out[-3000:] + err[-3000:]
    result = json.loads(next(line for line in out.splitlines() if line.startswith("RESULT "))[len("RESULT "):])
    assert result["result"] == "KeyboardInterrupt" and result["model_kept"], result
    # The interrupted call left nothing behind; the save on disk is whole.
    assert not [name for name in os.listdir(os.path.join(base, "mesh")) if "saving" in name]
    assert fresh_load(os.path.join(base, "plate.cbf")) == plate


@pytest.fixture
def pids():
    """The ID of a process that has ended and of one that runs while the test does."""
    ended = subprocess.Popen(["true"])
    ended.wait()
    running = subprocess.Popen(["sleep", "600"])
    try:
        yield ended.pid, running.pid
    finally:
        running.kill()
        running.wait()


def test_the_leftovers_of_ended_writers_are_swept_from_every_folder(tmp_path, pids):
    base = str(tmp_path)
    model = build(base, "plate")
    assert model.save_model()
    dead, alive = pids
    t2g = next(name for name in os.listdir(os.path.join(base, "geo")) if name.endswith(".t2g"))
    planted = {}
    held = []
    held_paths = set()
    # Whatever process ID a name holds (one that ended, one that runs, PID 1
    # of some namespace, this one), only a writer's hold keeps it.
    for pid, kept in [(dead, False), (alive, False), (1, False), (os.getpid(), False), (alive + 1, True)]:
        for folder, name, directory in [
                ("geo", temporary_names.name(t2g, "rewriting", pid), False),
                ("geo", temporary_names.name(t2g, "tmp", pid), False),
                ("mesh", temporary_names.name(".0badcafe", "saving", pid, 3), True),
                (".", temporary_names.name(".0badcafe", "saving", pid, 3, ".cbf"), False)]:
            path = os.path.join(base, folder, name)
            if directory:
                os.mkdir(path)
            else:
                with open(path, "w") as f:
                    f.write("partial")
            if kept:
                held.append(hold(path))
                held_paths.add(path)
            planted[path] = kept
    # Names that only look alike stay: the engine's forms without their
    # mark (those of releases before it among them), its names in a folder
    # it writes no such file into, a user's own.
    for folder, name in [("geo", "notes.rewriting-x"), ("geo", "notes.tmp"), ("geo", "notes.tmp-12ab"),
                         ("geo", t2g + ".rewriting-%d" % dead), ("geo", t2g + ".tmp-%d" % dead),
                         ("mesh", "AllActiveNodes.mshp.tmp-%d" % dead), (".", "plate.cbf.tmp-%d-x" % dead),
                         (".", ".0badcafe.saving-%d-3.cbf" % dead), (".", temporary_names.name(t2g, "rewriting", dead)),
                         ("geo", temporary_names.name("notes", "tmp", dead))]:
        path = os.path.join(base, folder, name)
        open(path, "w").close()
        planted[path] = True
    model.add_container("More")
    assert model.save_model()
    assert {path: os.path.exists(path) for path in planted} == planted
    assert fresh_load(os.path.join(base, "plate.cbf")) == exact(model, base)
    # Their writers gone, the held ones go with the next sweep.
    for fd in held:
        os.close(fd)
    assert model.save_model()
    assert {path: os.path.exists(path) for path in planted} == {
        path: kept and path not in held_paths for path, kept in planted.items()}


def test_a_failed_load_keeps_the_open_model_as_it_was(tmp_path, capfd):
    base = str(tmp_path)
    saved_plate(base)
    model = v.Model(v.ModelConfiguration("open", base + "/open", "geo", "mesh"))
    model.add_container("Unsaved")
    mesh = v.MeshFactory().create_2d_mesh(v.Geometry3DPrimitives().make_face_h_w(3.0, 4.0, 1),
                                          v.Mesh2DSettings.get_default_tria_mesh_settings(0.5))
    model.add_mesh(model.add_file("Edit", model.add_container("Mesh").get_instance_id()).get_instance_id(),
                   mesh, {}, False)
    before = exact(model, base + "/open")
    with open(os.path.join(base, "plate.cbf"), "rb") as f:
        document = f.read()
    damaged = bytearray(document)
    damaged[len(damaged) // 2] ^= 0x01
    cases = {
        "mistyped": os.path.join(base, "plat.cbf"),
        "a folder": os.path.join(base, "mesh"),
        "not a document": os.path.join(base, "notes.cbf"),
        "damaged": os.path.join(base, "damaged.cbf"),
        "cut short": os.path.join(base, "short.cbf"),
        "its mesh file gone": os.path.join(base, "meshless", "plate.cbf"),
    }
    with open(cases["not a document"], "w") as f:
        f.write("hello")
    with open(cases["damaged"], "wb") as f:
        f.write(bytes(damaged))
    with open(cases["cut short"], "wb") as f:
        f.write(document[:len(document) // 2])
    os.makedirs(os.path.join(base, "meshless"))
    with open(cases["its mesh file gone"], "wb") as f:
        f.write(document)
    capfd.readouterr()
    for case, path in cases.items():
        assert model.load_model(path) is False, case
        errors = [line for line in capfd.readouterr().out.splitlines() if "[ERROR]" in line]
        assert len(errors) == 1 and path in errors[0], (case, errors)
        assert exact(model, base + "/open") == before, case
    # The open model goes on working, and a healthy document still loads.
    assert model.save_model()
    assert fresh_load(os.path.join(base, "open", "open.cbf")) == before
    assert model.load_model(os.path.join(base, "plate.cbf"))
    assert model.get_model_name() == "plate"


def test_a_model_in_a_folder_not_made_yet_is_made_with_its_folder(tmp_path):
    base = str(tmp_path / "a" / "folder" / "not" / "made" / "yet")
    model = build(base, "p")
    assert os.path.isdir(os.path.join(base, "geo")) and os.path.isdir(os.path.join(base, "mesh"))
    assert model.save_model()
    assert fresh_load(os.path.join(base, "p.cbf")) == exact(model, base)

    blocked = tmp_path / "file"
    blocked.write_text("in the way")
    with pytest.raises(RuntimeError, match=str(blocked / "below")):
        v.Model(v.ModelConfiguration("p", str(blocked / "below"), "geo", "mesh"))


def save_with_failing_directory_flush(base):
    model = build(base, "plate")
    assert model.save_model()
    model.add_container("More")
    os.environ.update({"VORN_FAULT_PATH": base + "$", "VORN_FAULT_FSYNC": "1",
                       "VORN_FAULT_ERRNO": str(errno.EIO)})
    print("<<<SAVE", flush=True)
    saved = model.save_model()
    print("SAVE>>>", flush=True)
    del os.environ["VORN_FAULT_PATH"]
    result = {"saved": saved, "snapshot": exact(model, base), "masters": len(master_directories(base))}
    assert model.save_model()
    result["masters_after_next_save"] = len(master_directories(base))
    return result


def test_a_failed_flush_after_the_commit_reports_the_committed_save(tmp_path):
    shim = os.environ.get("VORN_WRITE_FAULT_SHIM", "")
    assert os.path.isfile(shim), "VORN_WRITE_FAULT_SHIM must name the built preload library (ctest sets it)"
    base = str(tmp_path)
    result, out = child("save_with_failing_directory_flush", base, env={"LD_PRELOAD": shim})
    log = out.split("<<<SAVE")[1].split("SAVE>>>")[0].splitlines()
    assert result["saved"] is True
    assert not [line for line in log if "[ERROR]" in line], log
    warns = [line for line in log if "[WARN]" in line and "flushed" in line]
    assert len(warns) == 1 and "Input/output error" in warns[0] and "power cut" in warns[0], warns
    # The previous save's files stay until a save whose flush held.
    assert result["masters"] == 2 and result["masters_after_next_save"] == 1
    # The committed save is the one that loads (the next save added nothing).
    assert fresh_load(os.path.join(base, "plate.cbf")) == result["snapshot"]


def test_asset_folders_are_made_with_their_parents_or_the_model_is_refused(tmp_path, capfd):
    base = str(tmp_path / "m")
    model = build(base, "p", geometry="parts/geo", mesh_path="deep/er/mesh")
    assert os.path.isdir(os.path.join(base, "parts", "geo")) and os.path.isdir(os.path.join(base, "deep", "er", "mesh"))
    assert model.save_model()
    saved = exact(model, base, "parts/geo")
    assert fresh_load(os.path.join(base, "p.cbf"), "parts/geo") == saved

    # A file in the way of an asset folder or of one of its parents.
    blocked = tmp_path / "blocked"
    blocked.mkdir()
    for name in ["mesh", "sub"]:
        (blocked / name).write_text("in the way")
    capfd.readouterr()
    for geometry, mesh, folder in [("geo", "mesh", "mesh"), ("geo", "sub/mesh", "sub/mesh"),
                                   ("sub/geo", "mesh", "sub/geo")]:
        with pytest.raises(RuntimeError) as raised:
            v.Model(v.ModelConfiguration("q", str(blocked), geometry, mesh))
        assert str(blocked / folder) in str(raised.value), raised.value
        assert "cannot be created" in str(raised.value), raised.value
        out = capfd.readouterr().out
        errors = [line for line in out.splitlines() if "[ERROR]" in line]
        assert len(errors) == 1 and str(blocked / folder) in errors[0], out
    assert sorted(os.listdir(blocked)) == ["geo", "mesh", "sub"]  # nothing else made

    # A load makes a missing asset folder with its parents (the T2G file is
    # written again from the document); where a file stands in the way, the
    # load fails with one ERROR naming the folder.
    holder = v.Model(v.ModelConfiguration("scratch", str(tmp_path / "scratch"), "geo", "mesh"))
    shutil.rmtree(os.path.join(base, "parts"))
    assert holder.load_model(os.path.join(base, "p.cbf"))
    # Written again with the bytes it was saved with, under a new name.
    assert model_snapshot.without_t2g_names(exact(holder, base, "parts/geo")) == \
        model_snapshot.without_t2g_names(saved)
    shutil.rmtree(os.path.join(base, "parts"))
    with open(os.path.join(base, "parts"), "w") as f:
        f.write("in the way")
    capfd.readouterr()
    assert holder.load_model(os.path.join(base, "p.cbf")) is False
    errors = [line for line in capfd.readouterr().out.splitlines() if "[ERROR]" in line]
    assert len(errors) == 1 and os.path.join(base, "parts", "geo") in errors[0], errors


# Two models nested in one folder D: the inner one in D/sub with asset
# folders "geo" and "mesh", the outer one in D with "sub/geo" and
# "sub/mesh", the same folders.
# The third: whether the inner model is reached through a bind mount of
# D/sub at D/bound (as a container or a second machine sees a shared
# folder), in every step of its own.
NESTED = {"the same name": ("plate", "plate", False), "different names": ("outer", "inner", False),
          "the same name, the inner one through a bind mount": ("plate", "plate", True)}


def nested_model(base, names, which, bound=False):
    """(model directory, name, geometry path) of the inner or outer model."""
    outer, inner = names[:2]
    if which == "inner":
        return os.path.join(base, "bound" if bound else "sub"), inner, "geo"
    return base, outer, "sub/geo"


def nested_step(base, names, which, step):
    """One step of a session on one of the nested models, in a child process:
    "save" builds and saves it, "load" loads it (which sweeps), "resave"
    loads, changes and saves it. The exact snapshot of what it committed."""
    directory, name, geometry = nested_model(base, names, which, names[2])
    document = os.path.join(directory, name + ".cbf")
    if step == "save":
        model = build(directory, name, "plate" if which == "inner" else "bracket", geometry, geometry[:-3] + "mesh",
                      pad=0 if which == "inner" else 3)
    else:
        model = v.Model(v.ModelConfiguration("scratch", os.path.join(base, "scratch"), "geo", "mesh"))
        assert model.load_model(document)
        if step == "load":
            return None
        model.add_container("More")
    assert model.save_model()
    return exact(model, directory, geometry)


@pytest.mark.parametrize("layout", list(NESTED))
def test_nested_models_sharing_asset_folders_keep_each_others_saves(tmp_path, layout):
    base = str(tmp_path)
    names = NESTED[layout]
    bind = None
    if names[2]:
        os.makedirs(os.path.join(base, "sub"))
        os.makedirs(os.path.join(base, "bound"))
        bind = (os.path.join(base, "sub"), os.path.join(base, "bound"))
        tried = subprocess.run(BIND + list(bind) + ["true"], capture_output=True, text=True)
        if tried.returncode != 0:
            pytest.skip("mounting is refused here (a bind mount needs root): " + tried.stderr.strip())
    committed = {}
    steps = [("inner", "save"), ("outer", "save"), ("outer", "load"), ("inner", "load"),
             ("outer", "resave"), ("inner", "resave")]
    for which, step in steps + steps[2:]:
        snapshot, _ = child("nested_step", base, list(names), which, step, bind=bind if which == "inner" else None)
        if snapshot is not None:
            committed[which] = snapshot
        # Every T2G file a committed document names is there as it was
        # saved (a load would write a missing one again and hide the loss).
        for which_saved, saved in committed.items():
            directory, _, geometry = nested_model(base, names, which_saved)
            for store in saved["stores"].values():
                for shape in store.get("shapes", []):
                    with open(os.path.join(directory, geometry, shape["t2g"]), "rb") as f:
                        assert hashlib.sha256(f.read()).hexdigest() == shape["t2g_sha256"], (which, step)
        loads = {which_saved: model_snapshot.start_fresh_load(
                     os.path.join(nested_model(base, names, which_saved)[0],
                                  nested_model(base, names, which_saved)[1] + ".cbf"),
                     exact=True, geometry=nested_model(base, names, which_saved)[2])
                 for which_saved in committed}
        for which_saved, process in loads.items():
            loaded = model_snapshot.finish_fresh_load(process)
            loaded.pop("next_new_id", None)
            assert loaded == committed[which_saved], (which, step, which_saved)
    # Each model's earlier master mesh folders went in its own sweeps.
    def masters():
        return [name for name in os.listdir(os.path.join(base, "sub", "mesh")) if name.startswith("master-")]
    assert len(masters()) == 2, masters()
    if names[2]:
        return

    # While another process may be saving in the outer folder (its lock
    # held), the inner model sweeps its own files: none is the outer's.
    directory, name, _ = nested_model(base, names, "inner")
    model = v.Model(v.ModelConfiguration("scratch", os.path.join(base, "scratch"), "geo", "mesh"))
    assert model.load_model(os.path.join(directory, name + ".cbf"))
    held = hold_lock(base)
    try:
        model.add_container("Again")
        assert model.save_model()
        assert len(masters()) == 2, masters()
    finally:
        held.close()
    assert fresh_load(os.path.join(directory, name + ".cbf")) == exact(model, directory)
    assert fresh_load(os.path.join(base, names[0] + ".cbf"), "sub/geo") == committed["outer"]


# A copy or a hard link of a sibling's document, then a save beside it. The
# layouts (paths below the test's folder D): where "frame" lives with its
# geometry path, where its document is copied to, and where "plate" then
# saves with its geometry path (mesh paths alike). Nested layouts hold an
# inner model "inner" in D/sub too, whose asset folders the outer models
# share.
BESIDE = {
    "side by side": ("", "geo", "plate.cbf", "", "geo"),
    "nested, beside the outer model": ("", "sub/geo", "plate.cbf", "", "sub/geo"),
    "nested, into the inner folder": ("", "sub/geo", "sub/plate.cbf", "sub", "geo"),
}


def beside_step(base, layout, step, link=None):
    """One step of a session beside a copied document, in the process it is
    called in: "inner", "frame" or "plate new" builds and saves that model,
    "plate from the copy" loads the copy, names it "plate", changes and
    saves it, "resave <name>" loads, changes and saves that document: the
    exact snapshot of what it committed, with the document's path. "copy"
    copies or hard-links (link) frame's document to the copy's place: the
    hash and inode of frame's document."""
    frame_dir, frame_geo, copy_to, plate_dir, plate_geo = BESIDE[layout]
    if step == "copy":
        source, target = os.path.join(base, frame_dir, "frame.cbf"), os.path.join(base, copy_to)
        (os.link if link == "hard link" else shutil.copyfile)(source, target)
        return {"copied": document_file(source)}
    if step.startswith("resave ") or step == "plate from the copy":
        name = step.split()[-1] if step.startswith("resave ") else "plate"
        directory, geometry = {"frame": (frame_dir, frame_geo), "plate": (plate_dir, plate_geo),
                               "inner": ("sub", "geo")}[name]
        model = v.Model(v.ModelConfiguration("scratch", os.path.join(base, "scratch"), "geo", "mesh"))
        assert model.load_model(os.path.join(base, copy_to if step == "plate from the copy" else
                                             os.path.join(directory, name + ".cbf")))
        if step == "plate from the copy":
            assert model.set_model_name("plate")
        model.add_container("More")
    else:
        name = step.split()[0]
        directory, geometry, kind = {"inner": ("sub", "geo", "bracket"), "frame": (frame_dir, frame_geo, "plate"),
                                     "plate": (plate_dir, plate_geo, "bracket")}[name]
        model = build(os.path.join(base, directory), name, kind, geometry, geometry[:-3] + "mesh")
    assert model.save_model()
    path = model.get_last_save_location()
    assert path == os.path.join(base, directory, name + ".cbf")
    beside_models.append(model)  # a live model stays in its process
    return {"name": name, "path": path, "geometry": geometry,
            "snapshot": exact(model, os.path.join(base, directory), geometry)}


beside_models = []


def beside_steps(base, layout, steps, link=None):
    """beside_step for each step in turn, in one process (the models it
    makes stay alive there)."""
    return [beside_step(base, layout, step, link) for step in steps]


def document_file(path):
    with open(path, "rb") as f:
        return {"sha256": hashlib.sha256(f.read()).hexdigest(), "inode": os.stat(path).st_ino}


BESIDE_CASES = [(layout, link, maker) for layout in BESIDE for link in ["copy", "hard link"]
                for maker in ["plate new, frame saved by another process", "plate new, frame live in its process",
                              "plate from the copy"]
                if not (maker == "plate from the copy" and BESIDE[layout][2].startswith("sub/"))]


@pytest.mark.parametrize("layout, link, maker", BESIDE_CASES, ids=["%s, %s, %s" % case for case in BESIDE_CASES])
def test_a_save_beside_a_copy_of_a_siblings_document_keeps_the_sibling_whole(tmp_path, layout, link, maker):
    base = str(tmp_path)
    plate_step = "plate from the copy" if maker == "plate from the copy" else "plate new"
    first = (["inner"] if layout.startswith("nested") else []) + ["frame"]
    if "live" in maker:
        # frame's model, and inner's, live in the process that copies and saves plate.
        results, _ = child("beside_steps", base, layout, first + ["copy", plate_step], link)
    else:
        results, _ = child("beside_steps", base, layout, first)
        results.append(beside_step(base, layout, "copy", link))
        results += child("beside_steps", base, layout, [plate_step], link)[0]
    committed = {result["name"]: result for result in results if "name" in result}
    # The save wrote a new file and renamed it into place: a hard link of
    # the copy is broken, frame's document is untouched.
    copied = next(result["copied"] for result in results if "copied" in result)
    assert document_file(committed["frame"]["path"]) == copied
    assert os.stat(committed["frame"]["path"]).st_nlink == 1
    assert document_file(committed["plate"]["path"])["inode"] != copied["inode"]

    def reload_all():
        loads = {name: model_snapshot.start_fresh_load(saved["path"], exact=True, geometry=saved["geometry"])
                 for name, saved in committed.items()}
        for name, process in loads.items():
            loaded = model_snapshot.finish_fresh_load(process)
            loaded.pop("next_new_id", None)
            assert model_snapshot.differences(committed[name]["snapshot"], loaded) == [], name

    reload_all()
    # The sweep goes on where it should: each model's next save, frame's and
    # plate's, removes its own previous master mesh folder, and every
    # document still reloads exactly.
    for result in child("beside_steps", base, layout, ["resave frame", "resave plate"])[0]:
        committed[result["name"]] = result
    reload_all()
    masters = [name for folder in ["mesh", "sub/mesh"] if os.path.isdir(os.path.join(base, folder))
               for name in os.listdir(os.path.join(base, folder)) if name.startswith("master-")]
    assert len(masters) == len(committed), masters


def test_what_killed_exports_left_goes_with_the_next_export_into_the_folder_and_with_the_sweep(tmp_path, pids):
    base = str(tmp_path)
    model = build(base, "plate")
    assert model.save_model()
    dead, alive = pids
    held = []

    def plant(folders):
        planted = {}
        # Unheld, whatever process ID the name holds; held by a writer.
        for pid, kept in [(dead, False), (alive, False), (1, False), (os.getpid(), False), (alive + 1, True)]:
            for folder in folders:
                for name in [temporary_names.name(".DefaultMasterMesh", "writing", pid, 7, ".msh"),
                             temporary_names.name(".part", "writing", pid, 2, ".step")]:
                    path = os.path.join(base, folder, name)
                    with open(path, "wb") as f:
                        f.write(b"$MeshFormat\n" + b"x" * 1000)
                    if kept:
                        held.append(hold(path))
                    planted[path] = kept
        # Names that only look alike stay.
        for name in ["part.writing-%d-2.step" % dead, ".part.writing-%d.step" % dead,
                     ".part.writing-%d-2.step" % dead, ".draft.writing-12-1.txt"]:
            path = os.path.join(base, folders[0], name)
            open(path, "w").close()
            planted[path] = True
        return planted

    # The next export into the mesh folder.
    planted = plant(["mesh"])
    assert v.MasterMesh.export_mesh_file(v.MeshFileFormat.MSH, -1) is True
    assert {path: os.path.exists(path) for path in planted} == planted
    for fd in held:
        os.close(fd)
    held.clear()
    for path in planted:
        if os.path.exists(path):
            os.remove(path)
    # The sweep of the next save, in every folder of the model.
    planted = plant(["mesh", "geo", "."])
    model.add_container("More")
    assert model.save_model()
    assert {path: os.path.exists(path) for path in planted} == planted
    assert fresh_load(os.path.join(base, "plate.cbf")) == exact(model, base)
    for fd in held:
        os.close(fd)


# Exports of one model folder from another PID namespace, where process IDs
# mean other processes (as in a container).
PID_NAMESPACE = ["unshare", "--pid", "--fork", "--kill-child"]


def pid_namespace_or_skip():
    tried = subprocess.run(PID_NAMESPACE + ["true"], capture_output=True, text=True)
    if tried.returncode != 0:
        pytest.skip("no PID namespace can be made here (needs root): " + tried.stderr.strip())


def export_repeatedly(base, count, announce=False):
    """Loads plate and exports its master mesh count times into its mesh
    folder (each export's own staged write); the results."""
    model = v.Model(v.ModelConfiguration("scratch", base + "/scratch", "geo", "mesh"))
    assert model.load_model(os.path.join(base, "plate.cbf"))
    if announce:
        print("PID %d" % os.getpid(), flush=True)
    return [v.MasterMesh.export_mesh_file(v.MeshFileFormat.MSH, -1) for _ in range(count)]


def test_exports_from_another_pid_namespace_beside_ones_here_all_succeed(tmp_path):
    pid_namespace_or_skip()
    base = str(tmp_path)
    saved_plate(base)
    there = [child("export_repeatedly", base, 20, prefix=PID_NAMESPACE, wait=False) for _ in range(2)]
    here = [child("export_repeatedly", base, 20, wait=False) for _ in range(2)]
    for process in there + here:
        results, out = finish(process)
        assert results == [True] * 20, out[-3000:]
    assert not [name for name in os.listdir(os.path.join(base, "mesh")) if ".writing-" in name]


def test_what_an_export_killed_as_pid_1_left_goes_with_the_next_export(tmp_path):
    pid_namespace_or_skip()
    base = str(tmp_path)
    model = build(base, "plate")
    assert model.save_model()
    mesh = os.path.join(base, "mesh")
    # Killed until one dies while it writes (it exports without pause).
    for _ in range(20):
        process = child("export_repeatedly", base, 100000, prefix=PID_NAMESPACE, wait=False)
        while process.poll() is None and not [n for n in os.listdir(mesh) if ".writing-1-" in n]:
            time.sleep(0.01)
        process.kill()  # unshare, and with it PID 1 of its namespace
        process.communicate()
        left = [n for n in os.listdir(mesh) if ".writing-1-" in n]
        if left:
            break
    assert left, "no export was caught while it wrote"
    # Once the killed writer is gone (its hold released with it).
    for name in left:
        while True:
            try:
                os.close(hold(os.path.join(mesh, name)))
                break
            except BlockingIOError:
                time.sleep(0.05)
    assert v.MasterMesh.export_mesh_file(v.MeshFileFormat.MSH, -1) is True
    assert not [n for n in os.listdir(mesh) if ".writing-" in n]
