"""STEP import (plain and by hierarchy), STEP and STL export from Python, and
the GeometricShape class."""
import os
import re
import sys

import pytest

import vorncore

sys.path.insert(0, os.path.dirname(__file__))
from step_samples import step_sample  # noqa: E402

SAMPLES = ["as1_pe_203.stp", "face_recognition_sample_part.stp", "splinecage.stp", "Ventilator.stp"]


@pytest.fixture(scope="module")
def importer():
    return vorncore.ImportOperations()


@pytest.fixture()
def box():
    return vorncore.Geometry3DPrimitives().make_box_dx_dy_dz(100.0, 40.0, 10.0)


@pytest.fixture()
def null_object(importer, tmp_path):
    obj = importer.import_step(str(tmp_path / "missing.stp"), False)
    assert obj.is_null()
    return obj


@pytest.mark.parametrize("name", SAMPLES)
def test_import_step_reads_every_sample(importer, name, capfd):
    capfd.readouterr()
    obj = importer.import_step(step_sample(name), False)
    assert isinstance(obj, vorncore.GEOM_Object)
    assert not obj.is_null()
    assert not obj.is_shape_null()
    importer.import_step_by_hierarchy(step_sample(name))
    # A whole import with nothing for the reader to repair.
    out = capfd.readouterr().out
    assert "[ERROR]" not in out and "[WARN]" not in out, out


def test_missing_step_file_gives_null_object_and_log_line(importer, tmp_path, capfd):
    obj = importer.import_step(str(tmp_path / "nope.stp"), True)
    assert obj is not None
    assert obj.is_null()
    out = capfd.readouterr().out
    assert "[ERROR]" in out and "Failed to Import STEP file!" in out


def test_import_step_by_hierarchy_of_the_assembly(importer, capfd):
    result = importer.import_step_by_hierarchy(step_sample("as1_pe_203.stp"))
    assert "Import step by hierarchy was a success!" in capfd.readouterr().out
    assert isinstance(result, list) and len(result) == 4
    names, texts, objects, flags = result
    assert len(names) == len(texts) == len(objects) == len(flags) == 9
    for name in names:
        assert re.fullmatch(r"[A-Za-z0-9 _-]+", name), name
    assert "L-BRACKET" in names  # hyphens stay
    assert all(isinstance(t, str) and t for t in texts)
    assert all(isinstance(o, vorncore.GEOM_Object) and not o.is_null() for o in objects)
    assert all(isinstance(f, bool) for f in flags)
    assert any(flags) and not all(flags)
    # Entry i of every list describes the same product.
    for name, text in zip(names, texts):
        assert re.sub(r"[^A-Za-z0-9 -]", "_", text.split("/")[-1]) == name


def test_hierarchy_names_are_cleaned(importer, box, tmp_path):
    plain = tmp_path / "box.step"
    vorncore.ExportOperations().export_step(box, str(plain))
    text = plain.read_bytes()
    marker = re.search(rb"PRODUCT\('([^']*)'", text).group(1)
    renamed = tmp_path / "renamed.step"
    renamed.write_bytes(text.replace(marker, "a/b.c \u00e4-d".encode("utf-8")))
    names, texts, objects, flags = importer.import_step_by_hierarchy(str(renamed))
    assert names == ["a_b_c __-d"]
    assert texts == ["a/b.c \u00e4-d"]
    assert not objects[0].is_null()
    assert flags == [False]


def test_import_step_by_hierarchy_of_a_missing_file(importer, tmp_path):
    assert importer.import_step_by_hierarchy(str(tmp_path / "missing.stp")) == [[], [], [], []]


def inserted(text, line, what):
    """The text with `what` written as its line `line` (from 1)."""
    lines = text.split("\n")
    return "\n".join(lines[:line - 1] + [what] + lines[line - 1:])


# A file that cannot be imported, and what the reason of its failure says.
FAILURES = {
    "missing": (None, "Cannot open STEP file {path}: No such file or directory"),
    "directory": (None, "Cannot open STEP file {path}: it is a folder"),
    "unreadable": (None, "Cannot open STEP file {path}: Permission denied"),
    "junk": (lambda text: "no STEP here", "it is not a STEP file (it does not begin with the header"),
    "empty": (lambda text: "", "Cannot read STEP file {path}: the file is empty"),
    "syntax error on line 30": (lambda text: inserted(text, 30, "END-ISO-10303-21;"),
                                "Cannot read STEP file {path}: Line 30: Incorrect syntax"),
    "no shape": (lambda text: text[:text.index("DATA;") + 6] + "#1 = CARTESIAN_POINT('',(0.,0.,0.));\n"
                 "ENDSEC;\nEND-ISO-10303-21;\n", "No shape in STEP file {path}: the file declares no shape"),
}


@pytest.mark.parametrize("kind", sorted(FAILURES))
def test_failed_import_is_logged_as_a_failure_with_the_readers_reason(importer, box, tmp_path, capfd, kind):
    path = tmp_path / "part.stp"
    damage, reason = FAILURES[kind]
    if kind == "directory":
        path.mkdir()
    elif kind == "unreadable":
        # Root may read any file: the reason cannot be made there.
        if os.geteuid() == 0:
            pytest.skip("root reads a file without read permission")
        vorncore.ExportOperations().export_step(box, str(path))
        path.chmod(0)
    elif damage is not None:
        vorncore.ExportOperations().export_step(box, str(path))
        path.write_text(damage(path.read_text()))
    capfd.readouterr()
    assert importer.import_step(str(path), False).is_null()
    assert importer.import_step_by_hierarchy(str(path)) == [[], [], [], []]
    out = capfd.readouterr().out
    assert "Import step by hierarchy was a success!" not in out
    lines = [line for line in out.splitlines() if "[ERROR]" in line]
    assert len(lines) == 2, out
    assert "Failed to Import STEP file!" in lines[0]
    assert "Failed to import STEP file by hierarchy: " + str(path) in lines[1]
    for line in lines:
        assert reason.format(path=path) in line, line


def listing(folder):
    return sorted(os.listdir(folder))


@pytest.mark.parametrize("kind", ["step", "binary stl", "ascii stl"])
def test_exports_say_whether_they_wrote_the_file(box, tmp_path, capfd, kind):
    exporter = vorncore.ExportOperations()

    def export(path):
        if kind == "step":
            return exporter.export_step(box, str(path))
        return exporter.export_stl(box, str(path), 0.0, kind == "binary stl")

    suffix = ".step" if kind == "step" else ".stl"
    (tmp_path / ("folder" + suffix)).mkdir()
    (tmp_path / "plain").write_text("a file")
    for path, reason in ((tmp_path / "missing_dir" / ("box" + suffix),
                          "the folder %s does not exist" % (tmp_path / "missing_dir")),
                         (tmp_path / ("folder" + suffix), "it is a directory"),
                         (tmp_path / "plain" / ("box" + suffix), "%s is not a folder" % (tmp_path / "plain"))):
        capfd.readouterr()
        assert export(path) is False
        errors = [line for line in capfd.readouterr().out.splitlines() if "[ERROR]" in line]
        assert len(errors) == 1, errors
        assert "Failed to export %s file %s: %s" % ("STEP" if kind == "step" else "STL", path, reason) in errors[0]
    assert listing(tmp_path) == ["folder" + suffix, "plain"]

    def complete(data):
        if kind == "step":
            return data.startswith(b"ISO-10303-21;") and data.rstrip().endswith(b"END-ISO-10303-21;")
        if kind == "binary stl":
            return len(data) == 84 + 50 * int.from_bytes(data[80:84], "little") > 84
        return data.startswith(b"solid") and data.rstrip().splitlines()[-1].startswith(b"endsolid")

    # Written, and written again over the first file: complete each time,
    # no temporary file left beside it.
    path = tmp_path / ("box" + suffix)
    for _ in range(2):
        capfd.readouterr()
        assert export(path) is True
        assert "[ERROR]" not in capfd.readouterr().out
        assert complete(path.read_bytes())
        assert listing(tmp_path) == sorted(["box" + suffix, "folder" + suffix, "plain"])
    # Through a link: the link stays, its target gets the file.
    link = tmp_path / ("link" + suffix)
    link.symlink_to(path)
    path.write_text("old")
    assert export(link) is True
    assert link.is_symlink() and complete(path.read_bytes())


@pytest.mark.parametrize("deflection,reason", [(0.0, "the kernel failed: Bnd_Box is void"),
                                                (1.0, "the shape gives no triangles")])
def test_stl_export_of_an_empty_compound_fails(tmp_path, capfd, deflection, reason):
    empty = vorncore.GeometryShapeOperations().make_compound([])
    path = tmp_path / "empty.stl"
    capfd.readouterr()
    assert vorncore.ExportOperations().export_stl(empty, str(path), deflection, True) is False
    errors = [line for line in capfd.readouterr().out.splitlines() if "[ERROR]" in line]
    assert len(errors) == 1 and errors[0].endswith("Failed to export STL file %s: %s" % (path, reason)), errors
    assert listing(tmp_path) == []


def nothing(kind):
    shapes = vorncore.GeometryShapeOperations()
    if kind == "empty compound":
        return shapes.make_compound([])
    return shapes.make_compound([shapes.make_compound([]), shapes.make_compound([shapes.make_compound([])])])


# A shape without a single vertex: Open CASCADE's STEP writer would write a
# file without a shape, which no import takes back.
@pytest.mark.parametrize("kind", ["empty compound", "compound of empty compounds"])
@pytest.mark.parametrize("export", ["step", "binary stl", "ascii stl"])
def test_an_export_of_nothing_fails_and_keeps_the_file(tmp_path, capfd, kind, export):
    exporter = vorncore.ExportOperations()
    path = tmp_path / ("part.step" if export == "step" else "part.stl")
    path.write_bytes(b"the earlier export")
    capfd.readouterr()
    if export == "step":
        assert exporter.export_step(nothing(kind), str(path)) is False
    else:
        assert exporter.export_stl(nothing(kind), str(path), 1.0, export == "binary stl") is False
    errors = [line for line in capfd.readouterr().out.splitlines() if "[ERROR]" in line]
    assert len(errors) == 1, errors
    assert "Failed to export %s file %s: " % ("STEP" if export == "step" else "STL", path) in errors[0]
    if export == "step":
        assert errors[0].endswith(": the shape is empty (it holds not even a vertex), there is nothing to write")
    assert path.read_bytes() == b"the earlier export"
    assert listing(tmp_path) == [path.name]


# The other side: a vertex is something, and so is an edge.
@pytest.mark.parametrize("kind", ["vertex", "edge", "vertex beside an empty compound"])
def test_vertices_and_edges_alone_are_written_and_read_back(importer, tmp_path, capfd, kind):
    basic, shapes = vorncore.GeometryBasicOperations(), vorncore.GeometryShapeOperations()
    vertex = basic.make_point_xyz(1.0, 2.0, 3.0)
    made = {"vertex": vertex,
            "edge": basic.make_line_two_pnt(vertex, basic.make_point_xyz(10.0, 0.0, 0.0)),
            "vertex beside an empty compound": shapes.make_compound([shapes.make_compound([]), vertex])}[kind]
    path = tmp_path / "small.step"
    assert vorncore.ExportOperations().export_step(made, str(path)) is True
    back = importer.import_step(str(path), False)
    assert not back.is_null(), capfd.readouterr().out
    assert vorncore.GeometryShapeOperations().number_of_sub_shapes(back, int(vorncore.TopAbs_ShapeEnum.VERTEX)) >= 1


def test_export_step_reads_back(importer, box, tmp_path):
    path = tmp_path / "box.step"
    exporter = vorncore.ExportOperations()
    assert exporter.export_step(box, str(path)) is True
    back = importer.import_step(str(path), False)
    assert not back.is_null()
    assert not back.is_shape_null()


@pytest.mark.parametrize("binary", [True, False])
def test_export_stl_binary_and_ascii(tmp_path, binary, capfd):
    cube = vorncore.Geometry3DPrimitives().make_box_dx_dy_dz(10.0, 10.0, 10.0)
    exporter = vorncore.ExportOperations()
    assert exporter.get_stl_file_path() == ""
    path = str(tmp_path / "cube.stl")
    exporter.export_stl(cube, path, 0.0, binary)
    assert exporter.get_stl_file_path() == path
    assert exporter.get_t2g_file_path() == ""
    assert "Size to be used for STL meshing: 0.400000" in capfd.readouterr().out
    data = open(path, "rb").read()
    if binary:
        assert len(data) == 684
    else:
        assert data.count(b"facet normal") == 12


def test_stl_sizes(box):
    exporter = vorncore.ExportOperations()
    assert exporter.get_default_stl_size(box) == pytest.approx(4.0, abs=1e-5)
    assert exporter.get_refined_stl_size(box) == pytest.approx(2.0, abs=1e-5)
    sphere = vorncore.Geometry3DPrimitives().make_sphere_r(1.0)
    assert exporter.get_refined_stl_size(sphere) == pytest.approx(0.004815, abs=1e-6)
    # A shape without extent (the common of two boxes far apart): the
    # kernel's reason, not an unknown exception.
    prim, basic = vorncore.Geometry3DPrimitives(), vorncore.GeometryBasicOperations()
    far = prim.make_box_two_pnt(basic.make_point_xyz(50, 50, 50), basic.make_point_xyz(60, 60, 60))
    empty = vorncore.GeometryBooleanOperations().make_boolean(box, far, 1, False)
    for size in (exporter.get_default_stl_size, exporter.get_refined_stl_size):
        with pytest.raises(RuntimeError, match="Bnd_Box is void"):
            size(empty)


def test_null_objects_are_logged_not_crashed(null_object, tmp_path, capfd):
    exporter = vorncore.ExportOperations()
    assert exporter.export_stl(null_object, str(tmp_path / "n.stl"), 0.0, True) is False
    assert exporter.export_step(null_object, str(tmp_path / "n.step")) is False
    errors = [line for line in capfd.readouterr().out.splitlines() if "[ERROR]" in line]
    assert len(errors) == 2, errors
    assert errors[0].endswith("ExportSTL: Null object passed in! Nothing is written to %s" % (tmp_path / "n.stl"))
    assert errors[1].endswith("ExportSTEP: Null object passed in! Nothing is written to %s" % (tmp_path / "n.step"))
    assert not (tmp_path / "n.stl").exists()
    assert not (tmp_path / "n.step").exists()
    assert exporter.get_stl_file_path() == ""
    with pytest.raises(ValueError):
        exporter.get_default_stl_size(null_object)
    with pytest.raises(ValueError):
        exporter.get_refined_stl_size(null_object)
    with pytest.raises(TypeError):
        exporter.export_stl(None, str(tmp_path / "n.stl"), 0.0, True)


def test_keyword_arguments(importer, box, tmp_path):
    path = step_sample("splinecage.stp")
    assert not importer.import_step(step_filename=path, get_assembly_info=False).is_null()
    assert len(importer.import_step_by_hierarchy(file_name=path)[0]) >= 1
    exporter = vorncore.ExportOperations()
    stl = str(tmp_path / "kw.stl")
    exporter.export_stl(geometry_model=box, export_name=stl, deflection=2.5, is_binary=True)
    assert os.path.getsize(stl) > 84
    exporter.export_step(geometry_model=box, export_name=str(tmp_path / "kw.step"))
    assert (tmp_path / "kw.step").exists()
    assert exporter.get_default_stl_size(geometry_model=box) == pytest.approx(4.0, abs=1e-5)
    assert exporter.get_refined_stl_size(geometry_model=box) == pytest.approx(2.0, abs=1e-5)
    assert "Constructor" in vorncore.ImportOperations.__init__.__doc__
    assert "Constructor" in vorncore.ExportOperations.__init__.__doc__


def test_geometric_shape_class_has_no_constructor():
    with pytest.raises(TypeError):
        vorncore.GeometricShape()
    methods = ["get_t2g_file_name", "set_t2g_file_name", "get_shape_type", "get_shape_id",
               "is_deletable", "is_standalone_shape", "is_main_shape", "get_shape",
               "get_geometry", "get_all_nested_shape_ids", "get_main_shape_id",
               "get_shape_types", "is_valid", "get_error_message"]
    for name in methods:
        assert hasattr(vorncore.GeometricShape, name), name
    assert vorncore.GeometricShape.get_shape_id.__doc__.strip().endswith(
        "Gets the unique ID of the shape.")


@pytest.mark.parametrize("size", [float("nan"), float("inf"), 1e-7, 1e-12])
def test_stl_sizes_the_kernel_cannot_use_are_refused(size, tmp_path):
    sphere = vorncore.Geometry3DPrimitives().make_sphere_r(10.0)
    path = tmp_path / "sphere.stl"
    with pytest.raises(ValueError, match="Mesh size"):
        vorncore.ExportOperations().export_stl(sphere, str(path), size, True)
    assert not path.exists()
