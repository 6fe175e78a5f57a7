"""The classes a user meets first say what each of their methods does: every
method (the constructor included) carries a docstring beyond the signature
the binding library writes."""
import re

import pytest

import vorncore as v

CLASSES = ["Model", "MasterMesh", "MeshFactory", "Mesher3D", "EdgeSeedingParameters", "Mesh1DSettings",
           "MeshNETGEN2DSettings", "Mesh2DSettings", "Mesh3DSettings"]


def own_text(name, doc):
    """The docstring without the signature lines the binding library writes
    ("name(...) -> ...", numbered for overloads) and its overload header."""
    signature = re.compile(r"^\s*(\d+\.\s*)?%s\(.*\)( -> .*)?$" % re.escape(name))
    lines = [line for line in (doc or "").splitlines()
             if not signature.match(line) and line.strip() != "Overloaded function."]
    return "\n".join(lines).strip()


@pytest.mark.parametrize("class_name", CLASSES)
def test_every_method_says_what_it_does(class_name):
    cls = getattr(v, class_name)
    assert own_text(class_name, cls.__doc__), class_name
    methods = {name: member for name, member in vars(cls).items()
               if callable(getattr(cls, name)) and (not name.startswith("_") or name == "__init__")}
    if class_name not in ("MasterMesh", "Mesher3D"):
        assert "__init__" in methods, sorted(methods)
    assert methods, class_name
    bare = [name for name, member in methods.items() if not own_text(name, getattr(cls, name).__doc__)]
    assert bare == [], bare


def test_the_flags_of_add_geometry_and_export_mesh_file_are_explained():
    add_geometry = own_text("add_geometry", v.Model.add_geometry.__doc__)
    for flag in ("temporary", "refined", "shape_properties", "isOriented", "isAxis"):
        assert flag in add_geometry, flag
    export = own_text("export_mesh_file", v.MasterMesh.export_mesh_file.__doc__)
    assert "component_id" in export and "-1" in export and "get_export_directory" in export


def test_a_mesh_transaction_says_how_its_elements_are_laid_out():
    elements = v.MeshTransaction.elements.__doc__
    for word in ("five numbers", "element ID", "component", "set", "shape", "solver type", "elements[0::5]"):
        assert word in elements, word
