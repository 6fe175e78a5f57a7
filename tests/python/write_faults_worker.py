"""Runs in a child interpreter started with the write-fault preload library
(tests/faults) by test_model_write_faults.py. For every case given as JSON
on the command line: a model is saved, changed, saved again under the fault,
then loaded, changed and saved once more without it; every save is loaded
by a fresh process and compared bit for bit. Prints one JSON result line per
case after the marker "RESULT "; the engine's log of the faulty save lies
between the lines "<<<SAVE" and "SAVE>>>"."""
import hashlib
import json
import os
import resource
import signal
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import model_snapshot  # noqa: E402
import temporary_names  # noqa: E402
import vorncore as v  # noqa: E402

FAULT_VARIABLES = ("VORN_FAULT_PATH", "VORN_FAULT_AFTER", "VORN_FAULT_ERRNO", "VORN_FAULT_FSYNC", "VORN_FAULT_NTH")
# A fresh process that plants a link at its own name for rewriting a T2G
# file, then loads the model and prints its snapshot.
LINKED_LOAD = """
import os, sys
sys.path.insert(0, %r)
import model_snapshot, temporary_names
os.symlink(sys.argv[3], os.path.join(os.path.dirname(sys.argv[2]),
                                     temporary_names.name(os.path.basename(sys.argv[2]), "rewriting")))
sys.exit(model_snapshot.main(sys.argv[1], exact=True))
""" % os.path.dirname(os.path.abspath(__file__))


def files(base):
    """Every file under base (the lock file aside) with the checksum of its bytes."""
    found = {}
    for root, _, names in os.walk(base):
        for name in names:
            if name == ".vorncore.lock":
                continue
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, base)] = hashlib.sha256(f.read()).hexdigest()
    return found


def build(base, large=False):
    """A box and a plate; the large plate's document is over 16 MiB."""
    model = v.Model(v.ModelConfiguration("Part", base, "geo", "mesh"))
    prims = v.Geometry3DPrimitives()
    geometry = model.add_container("Geometry").get_instance_id()
    box = model.add_file("Box", geometry).get_instance_id()
    assert model.add_geometry(box, prims.make_box_dx_dy_dz(10.0, 20.0, 30.0), False, False, {}).is_valid()
    face = prims.make_face_h_w(100.0, 100.0, 1) if large else prims.make_face_h_w(5.0, 10.0, 1)
    plate = v.MeshFactory().create_2d_mesh(face, v.Mesh2DSettings.get_default_tria_mesh_settings(0.5))
    assert plate.is_valid(), plate.get_error_message()
    item = model.add_file("Plate", model.add_container("Mesh").get_instance_id()).get_instance_id()
    model.add_mesh(item, plate, {}, False)
    return model


def arm(case):
    if "fsize" in case:
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (case["fsize"], resource.getrlimit(resource.RLIMIT_FSIZE)[1]))
    else:
        os.environ.update(case["env"])


def disarm():
    hard = resource.getrlimit(resource.RLIMIT_FSIZE)[1]
    resource.setrlimit(resource.RLIMIT_FSIZE, (hard, hard))
    for name in FAULT_VARIABLES:
        os.environ.pop(name, None)


def fresh_snapshot(path, process=None):
    """The snapshot of the model file at path as a fresh process loads it
    (with its own next ID left out); None when the load fails."""
    try:
        loaded = model_snapshot.finish_fresh_load(process or model_snapshot.start_fresh_load(path, exact=True))
    except AssertionError:
        return None
    loaded.pop("next_new_id", None)
    return loaded


def run(case, base):
    os.makedirs(base)
    model = build(base, case.get("large", False))
    assert model.save_model()
    document = os.path.join(base, "Part.cbf")
    saved = model_snapshot.snapshot(model, base, exact=True)
    on_disk = files(base)
    model.add_file("Added", model.add_container("More").get_instance_id())

    arm(case)
    os.write(1, b"<<<SAVE\n")
    failed_save = model.save_model()
    os.write(1, b"SAVE>>>\n")
    disarm()
    result = {"save": failed_save, "unchanged": files(base) == on_disk}

    # The previous save loads, here and in a fresh process, and is what it
    # was.
    result["loads"] = model.load_model(document)
    result["same"] = fresh_snapshot(document) == saved
    # The next save of this process without the fault works and loads as
    # saved.
    model.add_file("Added", model.add_container("More").get_instance_id())
    result["next_save"] = model.save_model()
    result["next_loads"] = fresh_snapshot(document) == model_snapshot.snapshot(model, base, exact=True)
    return result


def run_geometry(case, base):
    """A geometry added under the fault: its T2G file cannot be written."""
    os.makedirs(base)
    model = build(base)
    assert model.save_model()
    t2g_before = set(os.listdir(os.path.join(base, "geo")))
    item = model.add_file("Cylinder", model.get_container_id_by_name("Geometry")).get_instance_id()
    arm(case)
    os.write(1, b"<<<SAVE\n")
    added = model.add_geometry(item, v.Geometry3DPrimitives().make_cylinder_r_h(5.0, 10.0), False, False, {})
    os.write(1, b"SAVE>>>\n")
    disarm()
    result = {"added": added.is_valid(), "t2g_unchanged": set(os.listdir(os.path.join(base, "geo"))) == t2g_before}
    result["next_save"] = model.save_model()
    result["next_loads"] = fresh_snapshot(os.path.join(base, "Part.cbf")) == \
        model_snapshot.snapshot(model, base, exact=True)
    return result


def run_links(case, base):
    """Links planted at the temporary names of a save (its document and its
    master mesh directory) and at the rewrite names of the T2G file a
    document names (in the saving and in a loading process, which write a
    new file under a new name instead), to a file and a directory outside
    the model folder: nothing is written through them, and none is put in
    place."""
    os.makedirs(base)
    outside = base + "-outside"
    os.makedirs(os.path.join(outside, "directory"))
    outside_file = os.path.join(outside, "file")
    with open(outside_file, "w") as f:
        f.write("outside")
    with open(os.path.join(outside, "directory", "kept"), "w") as f:
        f.write("kept")
    model = build(base)
    assert model.save_model()
    # The names of this process's next save: the identity's first eight
    # digits, the process ID and the save's counter, one more than in the
    # master mesh directory of the save just made
    # ("master-<identity>-<pid>-<counter>-<time>").
    _, identity, pid, counter, _ = [n for n in os.listdir(os.path.join(base, "mesh")) if n.startswith("master-")][0] \
        .split("-")
    own = [temporary_names.name("." + identity[:8], "saving", int(pid), int(counter) + 1, tail) for tail in ("", ".cbf")]
    os.symlink(outside_file, os.path.join(base, own[1]))
    os.symlink(os.path.join(outside, "directory"), os.path.join(base, "mesh", own[0]))
    t2g = os.path.join(base, "geo", [n for n in os.listdir(os.path.join(base, "geo")) if n.endswith(".t2g")][0])

    def change_t2g(path):
        with open(path, "ab") as f:
            f.write(b"changed\n")

    # The T2G file changed since it was recorded: the save writes a new one
    # (under a new name: the link at the rewrite's name of the old one is
    # never used, and stays a link).
    change_t2g(t2g)
    os.symlink(outside_file, os.path.join(os.path.dirname(t2g), temporary_names.name(os.path.basename(t2g), "rewriting")))
    model.add_file("Added", model.add_container("More").get_instance_id())
    os.write(1, b"<<<SAVE\n")
    result = {"save": model.save_model()}
    os.write(1, b"SAVE>>>\n")
    expected = model_snapshot.snapshot(model, base, exact=True)
    result["loads"] = fresh_snapshot(os.path.join(base, "Part.cbf")) == expected
    # And once more before a load, which writes a new one under a new name
    # of its own.
    t2g = os.path.join(base, "geo", [shape["t2g"] for store in expected["stores"].values()
                                     for shape in store.get("shapes", [])][0])
    change_t2g(t2g)
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    env.pop("LD_PRELOAD", None)
    loading = subprocess.Popen([sys.executable, "-c", LINKED_LOAD, os.path.join(base, "Part.cbf"), t2g,
                                outside_file], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
    loaded = fresh_snapshot(None, loading)
    result["linked_load"] = loaded is not None and \
        model_snapshot.without_t2g_names(loaded) == model_snapshot.without_t2g_names(expected)
    with open(outside_file, "rb") as f:
        result["outside_file"] = f.read().decode(errors="replace")[:100]
    result["outside_directory"] = sorted(os.listdir(os.path.join(outside, "directory")))
    result["t2g_is_a_file"] = os.path.isfile(t2g) and not os.path.islink(t2g)
    # The links at the rewrite names of the T2G files a document names stay
    # as they were planted: no write uses those names.
    result["links_left"] = sorted(name for root, dirs, names in os.walk(base) for name in dirs + names
                                  if os.path.islink(os.path.join(root, name)) and ".t2g.rewriting-" not in name)
    return result


def main():
    cases = json.loads(sys.argv[1])
    work = sys.argv[2]
    for number, case in enumerate(cases):
        worker = run_geometry if case.get("geometry") else run_links if case.get("links") else run
        result = worker(case, os.path.join(work, str(number)))
        os.write(1, ("RESULT " + json.dumps(result) + "\n").encode())


if __name__ == "__main__":
    main()
