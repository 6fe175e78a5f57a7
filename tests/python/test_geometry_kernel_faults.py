"""A modelling operation never ends the interpreter and never returns a shape it
knows is broken: a fault inside Open CASCADE fails the operation (the preload
shim of tests/faults makes the kernel fault inside a chamfer), results the
shape checker rejects are refused, measures the kit cannot take raise, and
the booleans document what skipping their argument check risks."""
import os
import signal
import sys

import pytest

import processes
import vorncore as v

WORKER = r'''
import os, resource, signal, sys
import vorncore as v

# A fault that loops uses CPU time for ever: this limit ends such a worker
# (by SIGXCPU, which fails the test) instead of leaving it to spin.
resource.setrlimit(resource.RLIMIT_CPU, (120, resource.RLIM_INFINITY))

prim = v.Geometry3DPrimitives()
local = v.GeometryLocalOperations()
boolean = v.GeometryBooleanOperations()
measure = v.ExtGeometryMeasureOperations(v.GeometryMeasureOperations())
box = prim.make_box_dx_dy_dz(10, 20, 30)
if sys.argv[3] in ("late", "switched"):
    # The interpreter's fault handler installed after the first operation.
    import faulthandler
    faulthandler.enable()

def volume(shape):
    return measure.get_basic_properties(shape, 1e-7)[2]

os.environ["VORN_KERNEL_FAULT"] = sys.argv[1]
for attempt in range(2):
    faulted = local.make_chamfer_all(box, 1.0)
    print("FAULTED", faulted is None or faulted.is_null(), flush=True)
del os.environ["VORN_KERNEL_FAULT"]

# The session goes on: the same chamfer, a fillet and a checked boolean work.
chamfered = local.make_chamfer_all(box, 1.0)
filleted = local.make_fillet_all(box, 1.0)
cut = boolean.make_boolean(box, prim.make_box_dx_dy_dz(5, 5, 5), 2, True)
print("VOLUMES", round(volume(chamfered), 6), round(volume(filleted), 6), round(volume(cut), 6), flush=True)

# Ctrl-C still reaches the interpreter.
try:
    os.kill(os.getpid(), signal.SIGINT)
    for _ in range(1000000):
        pass
    print("INTERRUPT missed", flush=True)
except KeyboardInterrupt:
    print("INTERRUPT raised", flush=True)

if sys.argv[2] == "crash":
    # A fault outside every operation ends the process as before.
    import ctypes
    if sys.argv[3] == "switched":
        # Switched off again after operations ran with it on.
        faulthandler.disable()
    ctypes.string_at(0)
'''


def run_worker(fault, then, faulthandler):
    shim = os.environ.get("VORN_KERNEL_FAULT_SHIM", "")
    assert os.path.isfile(shim), "VORN_KERNEL_FAULT_SHIM must name the built preload library (ctest sets it)"
    env = dict(os.environ, LD_PRELOAD=shim, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    env.pop("VORN_KERNEL_FAULT", None)
    early = ["-X", "faulthandler"] if faulthandler is True else []
    command = [sys.executable] + early + ["-c", WORKER, fault, then, str(faulthandler)]
    return processes.run(command, capture_output=True, text=True, env=env)


@pytest.mark.parametrize("fault, name, faulthandler", [
    ("segv", "SIGSEGV, segmentation violation", False),
    ("segv", "SIGSEGV, segmentation violation", True),
    ("segv", "SIGSEGV, segmentation violation", "late"),
    ("fpe", "SIGFPE, arithmetic fault", False),
    ("fpe", "SIGFPE, arithmetic fault", "late"),
])
def test_a_kernel_fault_fails_the_operation_and_the_session_goes_on(fault, name, faulthandler):
    done = run_worker(fault, "end", faulthandler)
    out = done.stdout
    assert done.returncode == 0, out[-3000:] + done.stderr[-3000:]
    assert out.count("FAULTED True") == 2, out
    errors = [line for line in out.splitlines() if "[ERROR]" in line]
    assert len(errors) == 2, out  # one per failed operation
    for line in errors:
        assert "MakeChamferAll: a fault inside Open CASCADE (%s) ended the operation" % name in line, line
        assert "may be damaged" in line, line
    chamfered, filleted, cut = map(float, next(l for l in out.splitlines() if l.startswith("VOLUMES")).split()[1:])
    assert 5000 < chamfered < 6000 and 5000 < filleted < 6000 and cut == pytest.approx(6000 - 125)
    assert "INTERRUPT raised" in out, out


@pytest.mark.parametrize("faulthandler", [False, True, "late", "switched"])
def test_a_fault_outside_an_operation_still_ends_the_process(faulthandler):
    done = run_worker("segv", "crash", faulthandler)
    assert done.returncode == -signal.SIGSEGV, done.stdout[-3000:] + done.stderr[-3000:]
    assert "FAULTED True" in done.stdout and "INTERRUPT raised" in done.stdout
    if faulthandler == "switched":
        # Switched on and off between operations: the fault ends the process
        # by its signal, as with no handler at all (not a loop).
        assert "Fatal Python error" not in done.stderr, done.stderr[-3000:]
    elif faulthandler:
        # The interpreter's own fault handler takes a fault outside the
        # operations, installed before them or after, and reports it once.
        assert done.stderr.count("Fatal Python error: Segmentation fault") == 1, done.stderr[-3000:]


def test_the_bounding_box_of_an_empty_compound_raises(ops):
    far_apart = ops.boolean.make_boolean(ops.box_at(0, 0, 0, 1, 1, 1), ops.box_at(10, 10, 10, 1, 1, 1), 1, True)
    assert far_apart is not None
    for measure in (lambda s: ops.ext_measure.bounding_box(s, True),
                    lambda s: ops.ext_measure.bounding_box(s, False)):
        with pytest.raises(RuntimeError, match="bounding_box: The bounding box of the shape is empty"):
            measure(far_apart)
    with pytest.raises(RuntimeError, match="oriented_bounding_box: The bounding box of the shape is empty"):
        ops.ext_measure.oriented_bounding_box(far_apart, True)
    # Healthy shapes measure as before, a flat one's oriented box included.
    box = ops.box_at(1, 2, 3, 4, 5, 6)
    assert ops.ext_measure.bounding_box(box, True) == pytest.approx([1, 5, 2, 7, 3, 9])
    assert ops.props(box) == pytest.approx([4 * (4 + 5 + 6), 2 * (20 + 24 + 30), 120])
    assert ops.ext_measure.get_min_distance(box, ops.box_at(10, 2, 3, 1, 1, 1))[0] == pytest.approx(5)
    face = ops.prim.make_face_h_w(10, 20, 1)
    sizes = ops.ext_measure.oriented_bounding_box(face, True)
    assert sizes[:2] == pytest.approx([20, 10]) and (sizes[3] is None or sizes[3].is_null())


def test_boolean_docstrings_say_what_skipping_the_check_risks():
    for name in ("make_boolean", "make_fuse", "make_fuse_list", "make_common_list", "make_cut_list"):
        doc = getattr(v.GeometryBooleanOperations, name).__doc__
        assert "False skips that check" in doc and "valid yet wrong" in doc, (name, doc)


def test_results_the_shape_checker_rejects_are_refused(ops, capfd):
    # Open CASCADE 7.6 chamfers and fillets the circle where the cylinder
    # meets the box into a solid its own checker rejects; the same operation
    # on another edge of the same part is healthy and comes back.
    local = v.GeometryLocalOperations()
    fused = ops.boolean.make_fuse(ops.prim.make_box_dx_dy_dz(40, 30, 20), ops.prim.make_cylinder_r_h(8, 30), True, False)
    assert ops.measure.check_shape(fused, True, [])
    capfd.readouterr()
    for broken in (local.make_chamfer_edges(fused, 0.5, 0.5, [13]), local.make_fillet_edges(fused, 0.5, [13])):
        assert broken is None or broken.is_null()
    out = capfd.readouterr().out
    assert out.count("Result shape is not valid") == 2, out
    for healthy in (local.make_chamfer_edges(fused, 0.5, 0.5, [18]), local.make_fillet_edges(fused, 0.5, [18])):
        assert healthy is not None and not healthy.is_null()
        assert ops.measure.check_shape(healthy, True, [])
