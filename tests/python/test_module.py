import importlib
import subprocess
import sys

import vorncore


def test_module_doc():
    assert vorncore.__doc__ == "PyModuleForVorn"


def test_reimport_returns_same_module():
    first = sys.modules.pop("vorncore")
    again = importlib.import_module("vorncore")
    assert again is first


def test_import_from_any_directory(tmp_path):
    out = subprocess.run([sys.executable, "-c", "import vorncore; print(vorncore.__doc__)"],
                         cwd=tmp_path, capture_output=True, text=True, check=True)
    assert out.stdout.strip() == "PyModuleForVorn"
