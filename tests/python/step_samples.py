"""Where the Python tests find the sample STEP parts.

The folder is VORN_STEP_DATA_DIR from the environment when set, else the one
the build was configured with (CTest passes it as
VORN_CONFIGURED_STEP_DATA_DIR), else ../shared/data/step beside the clone.
`step_sample(name)` gives the path of a sample; when it is missing the test
is skipped with a message naming the folder, or fails where the samples must
be there (CI: VORN_STEP_DATA_REQUIRED=1). Call it inside a test or a fixture,
never at module level: a module that skips collects nothing, and pytest's
exit code 5 fails its CTest test."""
import os

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
STEP_DIR = os.path.abspath(os.environ.get("VORN_STEP_DATA_DIR")
                           or os.environ.get("VORN_CONFIGURED_STEP_DATA_DIR")
                           or os.path.join(ROOT, "..", "shared", "data", "step"))


def need_step_samples(*names):
    """Skips the calling test (fails it where samples are required) unless
    every named sample is a file in STEP_DIR."""
    missing = [name for name in dict.fromkeys(names) if not os.path.isfile(os.path.join(STEP_DIR, name))]
    if not missing:
        return
    message = (f"sample STEP file(s) {', '.join(missing)} not found in {STEP_DIR} "
               f"(configure with -DVORN_STEP_DATA_DIR=<folder> or set VORN_STEP_DATA_DIR)")
    if os.environ.get("VORN_STEP_DATA_REQUIRED", "0") not in ("", "0"):
        pytest.fail(message + "; VORN_STEP_DATA_REQUIRED is set", pytrace=False)
    pytest.skip(message)


def step_sample(name):
    """The path of one sample; skips the calling test when it is missing."""
    need_step_samples(name)
    return os.path.join(STEP_DIR, name)
