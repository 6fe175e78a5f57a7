"""A clone without the sample STEP parts passes its own tests. The C++ cases
that run the kit's shapes and the sample parts alike (the booleans and half
partitions of ModellingResultCheck, and the pieces shown to re-cut their
shape) run on the kit's shapes alone there, with
floors that count the cases that ran; where the samples are required (CI:
VORN_STEP_DATA_REQUIRED=1), they fail naming the folder. The cases run in the
GoogleTest program in a child process with a sample folder that is empty."""
import os

import pytest

import processes

CASES = "ModellingResultCheck.Healthy*:ModellingResultCheck.PiecesShownToRecutTheirShapeHoldItsVolume"


def run_cases(folder, required):
    program = os.environ.get("VORN_GEOMKIT_TESTS", "")
    assert os.path.isfile(program), "VORN_GEOMKIT_TESTS must name the geomkit_tests program (ctest sets it)"
    env = dict(os.environ, VORN_STEP_DATA_DIR=str(folder), VORN_STEP_DATA_REQUIRED="1" if required else "0")
    return processes.run([program, "--gtest_filter=" + CASES], capture_output=True, text=True, env=env)


@pytest.mark.parametrize("required", [False, True], ids=["optional", "required"])
def test_the_cases_with_samples_pass_on_the_kit_alone_unless_samples_are_required(tmp_path, required):
    done = run_cases(tmp_path, required)
    if required:
        assert done.returncode != 0, done.stdout[-3000:]
        assert "not found in %s" % tmp_path in done.stdout, done.stdout[-3000:]
    else:
        assert done.returncode == 0, done.stdout[-3000:] + done.stderr[-3000:]
        for case in ("HealthyBooleansAreOpenCascadesOwnByteForByte",
                     "HealthyHalfPartitionsAreOpenCascadesOwnByteForByte",
                     "PiecesShownToRecutTheirShapeHoldItsVolume"):
            assert "[       OK ] ModellingResultCheck." + case in done.stdout, done.stdout[-3000:]
        assert "SKIPPED" not in done.stdout, done.stdout[-3000:]
