"""A model folder in a state the engine cannot work in ends each call with its
reason, never an endless search for a free name: a geometry folder the user
cannot search (a colleague's folder), a file where the geometry folder
belongs, a folder path too long for the system. A read-only folder loads
without an ERROR. The users' copies whose names carry the model's identity
stay through loads, deletions and saves; a link where an engine file belongs
is never written through. The file of an edit left unsaved in another process
goes with the next save of the document once that process has ended, and
stays while it lives.

The children run under the hang guard (processes.py) and under a bound on
the CPU time they may use, many times what their work takes, so that a child
that spins is ended by the work it did, never by the clock."""
import json
import os
import resource
import shutil
import subprocess
import sys
import tempfile

import pytest

import vorncore as v

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import processes  # noqa: E402
import test_model_user_files as user_files  # noqa: E402

# CPU seconds a child may use: its load or edit takes a few.
CPU_BOUND = 120


def bounded_cpu():
    resource.setrlimit(resource.RLIMIT_CPU, (CPU_BOUND, resource.RLIM_INFINITY))


def run_child(script, args, user=None):
    """Runs the Python script with args in a child (as user when given) under
    the guard and the CPU bound; (the RESULT it printed, its ERROR lines)."""
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    command = [sys.executable, "-c", script] + list(args)
    if user is not None:
        command = ["setpriv", "--reuid=" + user, "--regid=" + user_group(user), "--clear-groups"] + command
        env["HOME"] = "/"
    done = processes.run(command, capture_output=True, text=True, env=env, preexec_fn=bounded_cpu)
    assert done.returncode == 0, done.stdout[-3000:] + done.stderr[-3000:]
    result = [line for line in done.stdout.splitlines() if line.startswith("RESULT ")]
    assert result, done.stdout[-3000:] + done.stderr[-3000:]
    return json.loads(result[-1][7:]), [line for line in done.stdout.splitlines() if "[ERROR]" in line]


def user_group(user):
    import grp
    import pwd
    return grp.getgrgid(pwd.getpwnam(user).pw_gid).gr_name


def unprivileged_user():
    """A user other than root that the tests can become, or a skip."""
    import pwd
    if os.geteuid() != 0:
        pytest.skip("becoming another user needs root")
    if shutil.which("setpriv") is None:
        pytest.skip("setpriv is not installed")
    try:
        pwd.getpwnam("nobody")
    except KeyError:
        pytest.skip("no unprivileged user 'nobody' here")
    probe = subprocess.run(["setpriv", "--reuid=nobody", "--regid=" + user_group("nobody"), "--clear-groups",
                            sys.executable, "-c", "import os; print(os.geteuid())"], capture_output=True, text=True)
    if probe.returncode != 0 or probe.stdout.strip() == "0":
        pytest.skip("setpriv cannot become nobody here: " + probe.stderr.strip())
    return "nobody"


@pytest.fixture
def shared_folder():
    """A folder every user can reach (pytest's own are root's alone)."""
    folder = tempfile.mkdtemp(prefix="vorn_shared_")
    os.chmod(folder, 0o755)
    try:
        yield folder
    finally:
        shutil.rmtree(folder, ignore_errors=True)


LOAD = """
import json, os, sys, tempfile
import vorncore as v
scratch = tempfile.mkdtemp(prefix="vorn_scratch_")
model = v.Model(v.ModelConfiguration("scratch", scratch, "geo", "mesh"))
loaded = model.load_model(sys.argv[1])
print("RESULT " + json.dumps({"loaded": bool(loaded)}), flush=True)
"""

# What the unprivileged user may do in the model folder, and what the load
# gives: a folder all can read but none write loads whole; a geometry folder
# the user cannot search fails the load with one ERROR naming it.
MODES = {
    "read-only folder": ({".": 0o755, "geo": 0o755, "mesh": 0o755}, True, None),
    "geometry folder not searchable": ({".": 0o755, "geo": 0o700, "mesh": 0o755}, False, "Permission denied"),
}


@pytest.mark.parametrize("case", list(MODES))
def test_a_load_by_another_user_ends_with_its_reason(shared_folder, case):
    user = unprivileged_user()
    base = os.path.join(shared_folder, "model")
    model, item = user_files.build(base)
    assert model.save_model()
    modes, loads, reason = MODES[case]
    for root, folders, files in os.walk(base):
        for name in files:
            os.chmod(os.path.join(root, name), 0o644)
        for name in folders:
            os.chmod(os.path.join(root, name), 0o755)
    for folder, mode in modes.items():
        os.chmod(os.path.normpath(os.path.join(base, folder)), mode)
    before = sorted(os.listdir(os.path.join(base, "geo"))), sorted(os.listdir(os.path.join(base, "mesh")))

    result, errors = run_child(LOAD, [os.path.join(base, "frame.cbf")], user=user)
    assert result["loaded"] is loads
    if loads:
        assert errors == []
    else:
        assert len(errors) == 1 and os.path.join(base, "geo") in errors[0] and reason in errors[0], errors
    # Nothing of the folder changed.
    assert (sorted(os.listdir(os.path.join(base, "geo"))), sorted(os.listdir(os.path.join(base, "mesh")))) == before


EDIT = """
import json, os, sys
sys.path.insert(0, %r)
import vorncore as v
import test_model_user_files as t
base, case = sys.argv[1], sys.argv[2]
result = {}
if case == "a deletion, the geometry folder replaced by a file":
    model, item = t.build(base)
    assert model.save_model()
    solids = t.solids_of(model, item)
    os.rename(os.path.join(base, "geo"), os.path.join(base, "geo.moved"))
    with open(os.path.join(base, "geo"), "w") as f:
        f.write("the user's")
    try:
        model.delete_geometric_shape(solids[1])
        result["error"] = None
    except RuntimeError as error:
        result["error"] = str(error)
    result["kept"] = t.solids_of(model, item) == solids
else:
    # A folder path so long that the geometry folder holds, but no file in it
    # can be named (the system's limit on a path is 4096 bytes).
    deep = base
    while len(deep) < 4060:
        deep = os.path.join(deep, "d" * min(200, 4060 - len(deep) - 1))
    model = v.Model(v.ModelConfiguration("frame", deep, "geo", "mesh"))
    item = model.add_file("Boxes", model.add_container("Geometry").get_instance_id()).get_instance_id()
    added = model.add_geometry(item, t.boxes(2), False, False, {})
    result["error"] = None if added.is_valid() else added.get_error_message()
    result["kept"] = os.listdir(os.path.join(deep, "geo")) == []
    result["folder"] = os.path.join(deep, "geo")
print("RESULT " + json.dumps(result), flush=True)
""" % HERE

EDITS = {
    "a deletion, the geometry folder replaced by a file": "was not deleted.*Not a directory",
    "an added shape under a folder path of 4060 bytes": "File name too long",
}


@pytest.mark.parametrize("case", list(EDITS))
def test_an_edit_in_a_folder_where_no_name_can_be_had_ends_with_its_reason(tmp_path, case):
    import re
    result, errors = run_child(EDIT, [str(tmp_path / "model"), case])
    assert result["error"] is not None and re.search(EDITS[case], result["error"]), result
    assert result["kept"], result
    folder = result.get("folder", os.path.join(str(tmp_path / "model"), "geo"))
    assert folder in result["error"], result


def master_folder(base):
    [name] = [n for n in os.listdir(os.path.join(base, "mesh")) if n.startswith("master-")]
    return name


def identity_of(base):
    return master_folder(base)[len("master-"):len("master-") + 32]


def test_the_users_copies_that_carry_the_identity_stay(tmp_path):
    base = str(tmp_path)
    model, item = user_files.build(base)
    assert model.save_model()
    document = os.path.join(base, "frame.cbf")
    t2g, master, identity = user_files.t2g_name(model, item), master_folder(base), identity_of(base)
    geo, mesh = os.path.join(base, "geo"), os.path.join(base, "mesh")
    # Copies of the T2G file and of the master folder under the names people
    # and tools give them, and a folder of the identity holding the user's
    # file.
    for name in ["old_" + t2g, "Copy of " + t2g, t2g + ".bak", t2g[:-4] + " (copy).t2g.orig"]:
        shutil.copyfile(os.path.join(geo, t2g), os.path.join(geo, name))
    shutil.copytree(os.path.join(mesh, master), os.path.join(mesh, master + "-backup"))
    os.mkdir(os.path.join(mesh, "master-%s-mine" % identity))
    with open(os.path.join(mesh, "master-%s-mine" % identity, "notes.txt"), "w") as f:
        f.write("the user's")
    planted = {}
    for path in [os.path.join(geo, n) for n in os.listdir(geo) if n != t2g] + \
            [os.path.join(mesh, master + "-backup", "DefaultMasterMesh.msh"),
             os.path.join(mesh, "master-%s-mine" % identity, "notes.txt")]:
        with open(path, "rb") as f:
            planted[path] = f.read()
    assert len(planted) == 6

    # Load, delete a solid, save, load, save: the engine's own old files go.
    assert model.load_model(document)
    solid = user_files.solids_of(model, item)[0]
    assert solid in model.delete_geometric_shape(solid)
    assert model.save_model()
    assert model.load_model(document)
    assert model.save_model()
    left = {}
    for path in planted:
        with open(path, "rb") as f:
            left[path] = f.read()
    assert left == planted
    assert not os.path.exists(os.path.join(geo, t2g)) and not os.path.exists(os.path.join(mesh, master))
    assert user_files.fresh_load(document) == user_files.exact(model, base)


# A link where the master mesh's node file belongs: to a user's file outside
# the folder, to a file that does not exist yet.
LINKS = ["to a user's file", "to nothing"]


@pytest.mark.parametrize("link", LINKS)
def test_a_link_where_an_engine_file_belongs_is_never_written_through(tmp_path, link):
    base = str(tmp_path / "model")
    model, item = user_files.build(base)
    assert model.save_model()
    outside = str(tmp_path / "outside.txt")
    if link == "to a user's file":
        with open(outside, "wb") as f:
            f.write(b"the user's bytes\n")
    node_file = os.path.join(base, "mesh", "AllActiveNodes.mshp")
    if os.path.lexists(node_file):
        os.remove(node_file)
    os.symlink(outside, node_file)

    assert model.load_model(os.path.join(base, "frame.cbf"))
    solid = user_files.solids_of(model, item)[0]
    assert solid in model.delete_geometric_shape(solid)
    assert model.save_model()
    if link == "to a user's file":
        with open(outside, "rb") as f:
            assert f.read() == b"the user's bytes\n"
    else:
        assert not os.path.lexists(outside)
    # The link itself was replaced by the engine's file.
    assert not os.path.islink(node_file)


UNSAVED = """
import os, sys
sys.path.insert(0, %r)
import vorncore as v
import test_model_user_files as t
import tempfile
path, item = sys.argv[1], int(sys.argv[2])
model = v.Model(v.ModelConfiguration("scratch", tempfile.mkdtemp(prefix="vorn_scratch_"), "geo", "mesh"))
assert model.load_model(path)
solid = t.solids_of(model, item)[0]
assert solid in model.delete_geometric_shape(solid)
print("UNSAVED " + t.t2g_name(model, item), flush=True)
sys.stdin.readline()
""" % HERE


@pytest.mark.parametrize("opened", ["the document", "a backup beside it"])
def test_an_unsaved_deletion_in_another_process_goes_with_the_next_save(tmp_path, opened):
    base = str(tmp_path)
    model, item = user_files.build(base)
    assert model.save_model()
    document = os.path.join(base, "frame.cbf")
    kept = user_files.exact(model, base)
    path = document
    if opened == "a backup beside it":
        path = os.path.join(base, "frame.cbf.bak")
        shutil.copyfile(document, path)
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    child = subprocess.Popen([sys.executable, "-c", UNSAVED, path, str(item)], stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env,
                             preexec_fn=bounded_cpu)
    try:
        processes.read_until(child, "UNSAVED ")
        [unsaved] = [name for name in os.listdir(os.path.join(base, "geo"))
                     if name != user_files.t2g_name(model, item)]
        # While the process that made it lives, it holds the file: a save of
        # the document keeps it.
        assert model.save_model()
        assert os.path.isfile(os.path.join(base, "geo", unsaved))
        child.stdin.write("\n")
        child.stdin.flush()
        _, err = processes.communicate(child)
        assert child.returncode == 0, err[-3000:]
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
    # Ended without saving: the next save of the document sweeps its file.
    assert model.save_model()
    assert sorted(os.listdir(os.path.join(base, "geo"))) == [user_files.t2g_name(model, item)]
    assert user_files.fresh_load(path) == kept
    assert user_files.fresh_load(document) == user_files.exact(model, base)
