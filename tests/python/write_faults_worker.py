"""Runs in a child interpreter started with the write-fault preload library
(tests/faults) by test_model_write_faults.py. For every case given as JSON
on the command line: a model is saved, changed, saved again under the fault,
then loaded, changed and saved once more without it. Prints one JSON result
line per case after the marker "RESULT "; the engine's log of the faulty save
lies between the lines "<<<SAVE" and "SAVE>>>"."""
import hashlib
import json
import os
import resource
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import model_snapshot  # noqa: E402
import vorncore as v  # noqa: E402

FAULT_VARIABLES = ("VORN_FAULT_PATH", "VORN_FAULT_AFTER", "VORN_FAULT_ERRNO", "VORN_FAULT_FSYNC", "VORN_FAULT_NTH")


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


def build(base):
    model = v.Model(v.ModelConfiguration("Part", base, "geo", "mesh"))
    prims = v.Geometry3DPrimitives()
    geometry = model.add_container("Geometry").get_instance_id()
    box = model.add_file("Box", geometry).get_instance_id()
    assert model.add_geometry(box, prims.make_box_dx_dy_dz(10.0, 20.0, 30.0), False, False, {}).is_valid()
    plate = v.MeshFactory().create_2d_mesh(prims.make_face_h_w(5.0, 10.0, 1),
                                          v.Mesh2DSettings.get_default_tria_mesh_settings(0.5))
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


def run(case, base):
    os.makedirs(base)
    model = build(base)
    assert model.save_model()
    saved = model_snapshot.snapshot(model, base)
    on_disk = files(base)
    model.add_file("Added", model.add_container("More").get_instance_id())

    arm(case)
    os.write(1, b"<<<SAVE\n")
    failed_save = model.save_model()
    os.write(1, b"SAVE>>>\n")
    disarm()
    result = {"save": failed_save, "unchanged": files(base) == on_disk}

    # The previous save loads, and is what it was.
    result["loads"] = model.load_model(os.path.join(base, "Part.cbf"))
    result["same"] = result["loads"] and model_snapshot.snapshot(model, base) == saved
    # The next save without the fault works and reloads as saved.
    model.add_file("Added", model.add_container("More").get_instance_id())
    result["next_save"] = model.save_model()
    expected = model_snapshot.snapshot(model, base)
    result["next_loads"] = model.load_model(os.path.join(base, "Part.cbf")) and \
        model_snapshot.snapshot(model, base) == expected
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
    expected = model_snapshot.snapshot(model, base)
    result["next_loads"] = model.load_model(os.path.join(base, "Part.cbf")) and \
        model_snapshot.snapshot(model, base) == expected
    return result


def main():
    cases = json.loads(sys.argv[1])
    work = sys.argv[2]
    for number, case in enumerate(cases):
        worker = run_geometry if case.get("geometry") else run
        result = worker(case, os.path.join(work, str(number)))
        os.write(1, ("RESULT " + json.dumps(result) + "\n").encode())


if __name__ == "__main__":
    main()
