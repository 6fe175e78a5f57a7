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


def test_reimport_registers_nothing_twice():
    classes = {name: getattr(vorncore, name) for name in
               ["XYZ", "Color", "Palette", "ColorSelection", "ComparisonCondition",
                "Line", "Ray", "Segment"]}
    names = set(dir(vorncore))
    sys.modules.pop("vorncore")
    again = importlib.import_module("vorncore")
    assert set(dir(again)) == names
    for name, cls in classes.items():
        assert getattr(again, name) is cls, name
    assert repr(again.XYZ(1, 2, 3)) == "<Vorn.XYZ(x=1.000000, y=2.000000, z=3.000000)>"


def test_reload_keeps_the_module_and_its_classes():
    xyz = vorncore.XYZ
    reloaded = importlib.reload(vorncore)
    assert reloaded is vorncore
    assert reloaded.XYZ is xyz
    assert reloaded.__doc__ == "PyModuleForVorn"


def test_repeated_import_in_a_fresh_interpreter(tmp_path):
    script = (
        "import importlib, sys\n"
        "import vorncore\n"
        "first = vorncore\n"
        "for _ in range(3):\n"
        "    del sys.modules['vorncore']\n"
        "    again = importlib.import_module('vorncore')\n"
        "    assert again is first and again.XYZ is first.XYZ\n"
        "print(again.__doc__, again.GREATER_THAN.value, again.TEAL.value)\n"
    )
    out = subprocess.run([sys.executable, "-c", script], cwd=tmp_path,
                         capture_output=True, text=True, check=True)
    assert out.stdout.strip() == "PyModuleForVorn 1 12"


def test_module_spec_and_entry_point():
    assert vorncore.__spec__.name == "vorncore"
    assert vorncore.__name__ == "vorncore"
