"""The limits of an import's child process follow what the reader does, not
the clock: a translation stopped by its CPU time limit fails naming the limit,
the time used and how to raise it; a sound part imports with the default
limits beside busy processes pinned to the same core; Ctrl-C ends an import
with KeyboardInterrupt and leaves no child behind. The limits are set from
Python or from the environment, and bad values are refused clearly."""
import json
import math
import os
import re
import subprocess
import sys
import textwrap

import pytest

import vorncore as v

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from processes import children_of, interrupted, run, wait_for  # noqa: E402
from step_samples import step_sample  # noqa: E402

MIB = 1024.0 * 1024.0
Ops = v.ImportOperations


@pytest.fixture(autouse=True)
def default_limits():
    Ops.set_cpu_time_limit(0)
    Ops.set_stall_time_limit(0)
    yield
    Ops.set_cpu_time_limit(0)
    Ops.set_stall_time_limit(0)


def many_copies(source, target, copies):
    """A STEP file holding `copies` copies of the data of `source`, each with
    its instances renumbered: sound STEP that costs `copies` times the
    translation of the source, so that a limit of 1 s of CPU time is used up
    on any machine."""
    text = open(source, "r", encoding="latin-1").read()
    head, rest = text.split("DATA;", 1)
    data, tail = rest.split("ENDSEC;", 1)
    numbers = [int(n) for n in re.findall(r"#(\d+)", data)]
    step = max(numbers) + 1
    copied = [re.sub(r"#(\d+)", lambda m, k=k: "#%d" % (int(m.group(1)) + k * step), data)
              for k in range(copies)]
    with open(target, "w", encoding="latin-1") as out:
        out.write(head + "DATA;" + "".join(copied) + "ENDSEC;" + tail)
    return str(target)


def run_python(code, *args, env=None):
    environment = dict(os.environ)
    environment.update(env or {})
    return run([sys.executable, "-c", textwrap.dedent(code), *args], capture_output=True, text=True,
               env=environment)


def test_limits_are_set_and_refused_from_python():
    assert Ops.get_cpu_time_limit() == 120.0
    assert Ops.get_cpu_time_limit(int(2 * MIB)) == 240.0
    assert Ops.get_stall_time_limit() == 600.0
    Ops.set_cpu_time_limit(7.5)
    Ops.set_stall_time_limit(30)
    assert Ops.get_cpu_time_limit(int(100 * MIB)) == 7.5 and Ops.get_stall_time_limit() == 30.0
    for bad in (-1.0, math.nan, math.inf, -math.inf):
        with pytest.raises(ValueError, match="CPU time limit must be a finite number of seconds"):
            Ops.set_cpu_time_limit(bad)
        with pytest.raises(ValueError, match="stall limit must be a finite number of seconds"):
            Ops.set_stall_time_limit(bad)
    # A refused value keeps the limit as it was.
    assert Ops.get_cpu_time_limit() == 7.5 and Ops.get_stall_time_limit() == 30.0
    # Limits beyond any need are no limits, not an overflow.
    Ops.set_cpu_time_limit(1e300)
    Ops.set_stall_time_limit(1e300)
    assert not Ops().import_step(step_sample("face_recognition_sample_part.stp"), False).is_null()
    Ops.set_cpu_time_limit(0)
    Ops.set_stall_time_limit(0)
    assert Ops.get_cpu_time_limit() == 120.0 and Ops.get_stall_time_limit() == 600.0


ENVIRONMENT_CHILD = """
    import json, sys
    import vorncore as v
    ops = v.ImportOperations
    out = {}
    for name, get in (("cpu", lambda: ops.get_cpu_time_limit(0)), ("stall", ops.get_stall_time_limit)):
        try:
            out[name] = get()
        except ValueError as e:
            out[name] = "ValueError: " + str(e)
    try:
        out["imported"] = not ops().import_step(sys.argv[1], False).is_null()
    except ValueError as e:
        out["imported"] = "ValueError: " + str(e)
    print("RESULT " + json.dumps(out), flush=True)
"""


@pytest.mark.parametrize("variable", ["VORN_IMPORT_CPU_SECONDS", "VORN_IMPORT_STALL_SECONDS"])
@pytest.mark.parametrize("value, seconds", [
    ("45", 45.0), (" 2.5 ", 2.5), ("", None),
    ("abc", "bad"), ("0", "bad"), ("-3", "bad"), ("nan", "bad"), ("inf", "bad"), ("1e999", "bad"),
    ("12s", "bad"),
])
def test_limits_from_the_environment(variable, value, seconds):
    part = step_sample("face_recognition_sample_part.stp")
    done = run_python(ENVIRONMENT_CHILD, part, env={variable: value})
    assert done.returncode == 0, done.stderr[-3000:]
    line = [entry for entry in done.stdout.splitlines() if entry.startswith("RESULT ")][-1]
    result = json.loads(line[len("RESULT "):])
    errors = [entry for entry in done.stdout.splitlines() if "[ERROR]" in entry]
    key, other = ("cpu", "stall") if variable.endswith("CPU_SECONDS") else ("stall", "cpu")
    assert result[other] == (600.0 if other == "stall" else 120.0), result
    if seconds == "bad":
        # The getter and the import both raise naming the variable and its
        # value, rather than run with a guess.
        for answer in (result[key], result["imported"]):
            assert answer.startswith("ValueError: ") and '%s is "%s"' % (variable, value) in answer, result
        assert errors == [], errors
    else:
        expected = seconds if seconds is not None else (120.0 if key == "cpu" else 600.0)
        assert result[key] == expected, result
        assert result["imported"] and errors == [], (result, errors)


def test_an_import_that_uses_up_its_cpu_limit_fails_naming_it(tmp_path, capfd):
    # Four copies of Ventilator.stp: seconds of CPU time for the translator
    # on any machine, against a limit of 1 s.
    big = many_copies(step_sample("Ventilator.stp"), tmp_path / "four_ventilators.stp", 4)
    ops = Ops()
    for limit_from in ("python", "environment"):
        if limit_from == "python":
            Ops.set_cpu_time_limit(1)
            capfd.readouterr()
            assert ops.import_step(big, False).is_null()
            assert ops.import_step_by_hierarchy(big) == [[], [], [], []]
            errors = [line for line in capfd.readouterr().out.splitlines() if "[ERROR]" in line]
        else:
            Ops.set_cpu_time_limit(0)
            done = run_python("""
                import sys, vorncore as v
                print("NULL" if v.ImportOperations().import_step(sys.argv[1], False).is_null() else "SHAPE")
            """, big, env={"VORN_IMPORT_CPU_SECONDS": "1"})
            assert done.returncode == 0 and "NULL" in done.stdout, done.stdout[-3000:] + done.stderr[-3000:]
            errors = [line for line in done.stdout.splitlines() if "[ERROR]" in line]
        assert errors, limit_from
        for line in errors:
            assert big in line, line
            assert "used its CPU time limit of 1 s" in line, line
            assert re.search(r"\(\d+(\.\d)? s of CPU time used\)", line), line
            assert "set_cpu_time_limit" in line and "VORN_IMPORT_CPU_SECONDS" in line, line


BURNER = "import time\nend = time.monotonic() + 900\nwhile time.monotonic() < end: pass\n"

BUSY_CHILD = """
    import json, sys, vorncore as v
    ops = v.ImportOperations()
    shape = ops.import_step(sys.argv[1], True)
    print("RESULT " + json.dumps({"whole": not shape.is_null()}), flush=True)
"""


def test_a_sound_part_imports_beside_busy_processes_on_its_core():
    # Twelve processes that only compute share the one core the importing
    # process (and so its child) is pinned to: the import gets a small share
    # of the core and takes many times its usual wall time (beyond the wall
    # time it was once given on this machine), yet is stopped only by its own
    # CPU time, which it does not use up.
    part = step_sample("Ventilator.stp")
    core = sorted(os.sched_getaffinity(0))[-1]
    burners = [subprocess.Popen(["taskset", "-c", str(core), sys.executable, "-c", BURNER],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL) for _ in range(12)]
    try:
        done = run(["taskset", "-c", str(core), sys.executable, "-c", textwrap.dedent(BUSY_CHILD), part],
                   capture_output=True, text=True, env=dict(os.environ))
    finally:
        for burner in burners:
            burner.kill()
        for burner in burners:
            burner.wait()
    assert done.returncode == 0, done.stderr[-3000:]
    line = [entry for entry in done.stdout.splitlines() if entry.startswith("RESULT ")][-1]
    result = json.loads(line[len("RESULT "):])
    assert result["whole"], (result, done.stdout[-3000:])
    assert "[ERROR]" not in done.stdout, done.stdout[-3000:]


INTERRUPTED_CHILD = """
    import json, os, sys, vorncore as v
    sys.path.insert(0, sys.argv[3])
    from processes import children_of
    ops = v.ImportOperations()
    try:
        print("IMPORTING", flush=True)
        for _ in range(100):
            if sys.argv[2] == "whole":
                ops.import_step(sys.argv[1], False)
            else:
                ops.import_step_by_hierarchy(sys.argv[1])
        result = "finished"
    except KeyboardInterrupt:
        result = "KeyboardInterrupt"
    # A child the import left behind, running or not reaped, shows here.
    children = children_of(os.getpid())
    print("RESULT " + json.dumps({"result": result, "children": children}), flush=True)
"""


@pytest.mark.parametrize("form", ["whole", "hierarchy"])
def test_ctrl_c_ends_an_import_and_leaves_no_child(tmp_path, form):
    big = many_copies(step_sample("Ventilator.stp"), tmp_path / "four_ventilators.stp", 4)

    def once_its_child_runs(process):
        # SIGINT once the import's child runs (it is what a Ctrl-C meets).
        assert wait_for(lambda: children_of(process.pid), process), "the import started no child"

    _, out, err = interrupted([sys.executable, "-c", textwrap.dedent(INTERRUPTED_CHILD), big, form,
                               os.path.dirname(os.path.abspath(__file__))], "IMPORTING", once_its_child_runs)
    line = [entry for entry in out.splitlines() if entry.startswith("RESULT ")][-1]
    result = json.loads(line[len("RESULT "):])
    assert result == {"result": "KeyboardInterrupt", "children": []}, (result, out[-3000:], err[-3000:])
    assert "[ERROR]" not in out, out[-3000:]
