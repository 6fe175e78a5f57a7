"""Every limit the engine reads from the environment takes the same forms (a
number in plain decimal, an optional sign, spaces around it) and refuses the
rest the same way: the call that reads it raises ValueError naming the
variable and the value, and changes nothing. Each case runs in a child
process with the variable set."""
import fcntl
import json
import os
import sys
import textwrap

import pytest

import processes
from step_samples import step_sample

MEMORY = "VORN_TESSELLATION_MEMORY_MB"
CPU = "VORN_IMPORT_CPU_SECONDS"
STALL = "VORN_IMPORT_STALL_SECONDS"
LOCK_WAIT = "VORN_LOCK_WAIT_SECONDS"
OVERFLOW = "99999999999999999999999"

# The value as written, and what each variable makes of it (None: refused).
VALUES = [
    ("0", {MEMORY: None, CPU: None, STALL: None, LOCK_WAIT: 0}),
    ("-5", {MEMORY: None, CPU: None, STALL: None, LOCK_WAIT: None}),
    ("+5", {MEMORY: 5, CPU: 5, STALL: 5, LOCK_WAIT: 5}),
    (" 5", {MEMORY: 5, CPU: 5, STALL: 5, LOCK_WAIT: 5}),
    ("abc", {MEMORY: None, CPU: None, STALL: None, LOCK_WAIT: None}),
    ("50MB", {MEMORY: None, CPU: None, STALL: None, LOCK_WAIT: None}),
    ("1e3", {MEMORY: None, CPU: None, STALL: None, LOCK_WAIT: None}),
    (OVERFLOW, {MEMORY: None, CPU: None, STALL: None, LOCK_WAIT: None}),
]
CASES = [(variable, value, taken[variable]) for value, taken in VALUES for variable in (MEMORY, CPU, STALL, LOCK_WAIT)]

# Each call that reads a variable, run in the child: its result, or the
# exception it raised as "ValueError: message".
CHILD = textwrap.dedent("""
    import json, os, sys
    import vorncore as v
    variable, folder, part = sys.argv[1:4]
    out = {}
    def call(name, function):
        try:
            out[name] = function()
        except Exception as e:
            out[name] = type(e).__name__ + ": " + str(e)
    sphere = v.Geometry3DPrimitives().make_sphere_r(10.0)
    if variable == "VORN_TESSELLATION_MEMORY_MB":
        target = os.path.join(folder, "sphere.stl")
        call("export_stl", lambda: v.ExportOperations().export_stl(sphere, target, 1e-3, True))
        call("export_stl_default", lambda: v.ExportOperations().export_stl(sphere, target, 0.0, True))
        call("get_refined_stl_size", lambda: v.ExportOperations().get_refined_stl_size(sphere))
        call("fast_intersect", lambda: v.ExtGeometryMeasureOperations(v.GeometryMeasureOperations())
             .fast_intersect(sphere, sphere, 0.0, 1e-3)[0])
        model = v.Model(v.ModelConfiguration("settings", folder, "geo", "mesh"))
        item = model.add_file("sphere", model.add_container("Geometry").get_instance_id()).get_instance_id()
        call("add_geometry", lambda: model.add_geometry(item, sphere, False, False, {}).is_valid())
        out["items_bound"] = model.get_model_item_instance(item).get_stored_entity_type() != v.STORAGE_ONLY_ENTITY
    elif variable == "VORN_LOCK_WAIT_SECONDS":
        model = v.Model(v.ModelConfiguration("settings", folder, "geo", "mesh"))
        call("save_model", model.save_model)
        call("load_model", lambda: model.load_model(os.path.join(folder, "settings.cbf")))
    else:
        ops = v.ImportOperations
        call("limit", (lambda: ops.get_cpu_time_limit(0)) if variable == "VORN_IMPORT_CPU_SECONDS"
             else ops.get_stall_time_limit)
        call("import_step", lambda: not ops().import_step(part, False).is_null())
        call("import_step_by_hierarchy", lambda: len(ops().import_step_by_hierarchy(part)[2]))
    print("RESULT " + json.dumps(out), flush=True)
""")


def run_child(variable, value, folder):
    environment = dict(os.environ)
    environment[variable] = value
    # Only the import limits need a part: the other cases run without the samples.
    part = step_sample("face_recognition_sample_part.stp") if variable in (CPU, STALL) else ""
    done = processes.run([sys.executable, "-c", CHILD, variable, str(folder), part],
                         capture_output=True, text=True, env=environment)
    assert done.returncode == 0, done.stdout[-3000:] + done.stderr[-3000:]
    line = [entry for entry in done.stdout.splitlines() if entry.startswith("RESULT ")][-1]
    return json.loads(line[len("RESULT "):]), done.stdout


def hold_lock(folder):
    """Holds the folder's lock as a save in another process does."""
    handle = open(os.path.join(folder, ".vorncore.lock"), "a+")
    fcntl.flock(handle, fcntl.LOCK_EX)
    handle.truncate(0)
    handle.write("%d\n" % os.getpid())
    handle.flush()
    return handle


@pytest.mark.parametrize("variable, value, taken", CASES,
                         ids=["%s=%r" % (variable, value) for variable, value, _ in CASES])
def test_a_setting_is_taken_in_every_form_or_refused_by_the_call_that_reads_it(tmp_path, variable, value, taken):
    refusal = 'ValueError: the environment variable %s is "%s": it must be ' % (variable, value)
    holder = hold_lock(str(tmp_path)) if variable == LOCK_WAIT else None
    try:
        result, out = run_child(variable, value, tmp_path)
    finally:
        if holder:
            holder.close()
    errors = [line for line in out.splitlines() if "[ERROR]" in line]
    calls = [name for name in result if name != "items_bound"]
    if taken is None:
        # Every call that reads it raises before it does anything.
        for name in calls:
            assert isinstance(result[name], str) and result[name].startswith(refusal), (name, result)
        assert errors == [], errors
        assert not os.path.exists(tmp_path / "sphere.stl") and not os.path.exists(tmp_path / "settings.cbf")
        if variable == MEMORY:
            assert result["items_bound"] is False, result
        return
    # Taken, and in force.
    for name in calls:
        assert not (isinstance(result[name], str) and result[name].startswith(refusal)), (name, result)
    if variable == MEMORY:
        # 5 MiB is far too little for the fine sphere: the refusal names
        # the bound that was set (as ValueError, or the child ended by the
        # cap).
        for name in ("export_stl", "fast_intersect"):
            said = result[name] if isinstance(result[name], str) else " ".join(errors)
            assert "5 MiB" in said, (name, result, errors)
    elif variable == LOCK_WAIT:
        # The other process holds the lock: the save waits as long as the
        # variable says, then gives up naming the lock and the holder.
        assert result["save_model"] is False and result["load_model"] is False, result
        waited = [line for line in errors if "gave up waiting for the lock" in line]
        assert waited and all("after %g s" % taken in line for line in waited), errors
        assert all("process %d holds it" % os.getpid() in line for line in waited), errors
    else:
        assert result["limit"] == taken, result
        assert result["import_step"] is True and result["import_step_by_hierarchy"] > 0, result
        assert errors == [], errors
