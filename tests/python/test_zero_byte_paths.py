"""A path from Python that holds a zero byte is refused whole: every call that
takes a path, a folder or a file name raises ValueError naming the argument
before it reads, writes or creates anything. The file calls below would cut
such a path at the zero byte and act on another file than the one named (a
document or STEP file that exists at the cut path is the one they would
read), as Python's own open() refuses to."""
import os

import pytest

import vorncore as v


def tree(root):
    """Every file and folder below root, with the size and time of the files."""
    found = {}
    for folder, folders, files in os.walk(root):
        for name in folders:
            found[os.path.join(folder, name)] = None
        for name in files:
            path = os.path.join(folder, name)
            status = os.stat(path)
            found[path] = (status.st_size, status.st_mtime_ns)
    return found


@pytest.fixture
def setting(tmp_path):
    """A saved model in tmp_path/model with one shape, a STEP file of the
    shape at tmp_path/part.step, and the paths the cases cut at their zero
    byte; the mesh export directory is restored afterwards."""
    previous = v.MeshFactory.get_export_directory()

    class Setting:
        base = tmp_path
        model = v.Model(v.ModelConfiguration("Paths", str(tmp_path / "model"), "geo", "mesh"))
        box = v.Geometry3DPrimitives().make_box_dx_dy_dz(1, 2, 3)
        item = model.add_file("Part", model.add_container("Geometry").get_instance_id()).get_instance_id()
        instance = model.add_geometry(item, box, False, False, {})
        shape = model.get_geometric_shape_by_id(instance.get_main_shape_ids()[0])
        step = str(tmp_path / "part.step")

        @staticmethod
        def cut(name):
            """A path below tmp_path whose part before the zero byte names
            name; name exists there when the case made it."""
            return str(tmp_path / name) + "\0garbage"

    s = Setting()
    assert s.model.save_model()
    s.document = s.model.get_last_save_location()
    assert v.ExportOperations().export_step(s.box, s.step)
    yield s
    v.MeshFactory.set_export_directory(previous)


def configuration(**changed):
    arguments = dict(modelName="M", baseModelPath="base", geomExport="geo", meshExport="mesh")
    arguments.update(changed)
    return v.ModelConfiguration(**arguments)


def set_field(field, value):
    c = configuration()
    setattr(c, field, value)


# (call, argument named in the error, the call given the setting)
CASES = [
    ("load_model", "path", lambda s: s.model.load_model(s.document + "\0garbage")),
    ("set_model_name", "name", lambda s: s.model.set_model_name("Renamed\0.cbf")),
    ("ModelConfiguration", "modelName", lambda s: configuration(modelName="New\0x")),
    ("ModelConfiguration", "baseModelPath", lambda s: configuration(baseModelPath=s.cut("new"))),
    ("ModelConfiguration", "geomExport", lambda s: configuration(geomExport="geo2\0x")),
    ("ModelConfiguration", "meshExport", lambda s: configuration(meshExport="mesh2\0x")),
    ("ModelConfiguration", "ModelDocumentName", lambda s: set_field("ModelDocumentName", "New\0x")),
    ("ModelConfiguration", "ModelBasePath", lambda s: set_field("ModelBasePath", s.cut("new"))),
    ("ModelConfiguration", "GeometryAssetExportsPath", lambda s: set_field("GeometryAssetExportsPath", "g\0x")),
    ("ModelConfiguration", "MeshAssetExportsPath", lambda s: set_field("MeshAssetExportsPath", "m\0x")),
    ("import_step", "step_filename", lambda s: v.ImportOperations().import_step(s.step + "\0x", False)),
    ("import_step_by_hierarchy", "file_name",
     lambda s: v.ImportOperations().import_step_by_hierarchy(s.step + "\0x")),
    ("export_step", "export_name", lambda s: v.ExportOperations().export_step(s.box, s.cut("b.step"))),
    ("export_stl", "export_name", lambda s: v.ExportOperations().export_stl(s.box, s.cut("b.stl"), 0.0, True)),
    ("set_export_directory", "export_directory", lambda s: v.MeshFactory.set_export_directory(s.cut("meshes"))),
    ("load_mesh", "mesh_directory", lambda s: v.Mesh(False).load_mesh(s.cut("model"), v.MeshFileFormat.MSH)),
    ("write_mesh", "mesh_directory", lambda s: v.Mesh(False).write_mesh(s.cut("written"), v.MeshFileFormat.MSH)),
    ("set_file_name", "mesh_file_name", lambda s: v.Mesh(False).set_file_name("grid.msh\0x")),
    ("set_t2g_file_name", "file_path", lambda s: s.shape.set_t2g_file_name("other.t2g\0x")),
]


@pytest.mark.parametrize("call, argument, run", CASES, ids=[c[0] + "-" + c[1] for c in CASES])
def test_a_path_holding_a_zero_byte_is_refused_before_anything_is_touched(setting, call, argument, run):
    before = tree(setting.base)
    export_directory = v.MeshFactory.get_export_directory()
    t2g = setting.shape.get_t2g_file_name()
    name = setting.model.get_model_name()
    with pytest.raises(ValueError, match="^%s: %s holds a zero byte \\(at index \\d+\\)" % (call, argument)):
        run(setting)
    assert tree(setting.base) == before
    # Nothing kept from the refused call either.
    assert v.MeshFactory.get_export_directory() == export_directory
    assert setting.shape.get_t2g_file_name() == t2g
    assert setting.model.get_model_name() == name


def test_paths_without_a_zero_byte_still_work(setting, tmp_path):
    # The same calls with the path cut by hand act on that path.
    assert setting.model.load_model(setting.document)
    assert not v.ImportOperations().import_step(setting.step, False).is_null()
    assert v.ExportOperations().export_stl(setting.box, str(tmp_path / "b.stl"), 0.0, True)
    assert os.path.isfile(tmp_path / "b.stl")
