"""Fixtures shared by the Python tests."""
import json
import os
import sys
import tempfile

import pytest

import processes
import vorncore as v


@pytest.fixture(scope="module")
def ops():
    """The geometry operation classes, their Ext helpers and small shape helpers."""
    class Ops:
        prim = v.Geometry3DPrimitives()
        basic = v.GeometryBasicOperations()
        block = v.GeometryBlockOperations()
        boolean = v.GeometryBooleanOperations()
        curve = v.GeometryCurveOperations()
        group = v.GeometryGroupOperations()
        healing = v.GeometryHealingOperations()
        measure = v.GeometryMeasureOperations()
        shape = v.GeometryShapeOperations()
        transform = v.GeometryTransformOperations()
        ext_prim = v.ExtGeometry3DPrimitives(prim)
        ext_boolean = v.ExtGeometryBooleanOperations(boolean)
        ext_healing = v.ExtGeometryHealingOperations(healing)
        ext_measure = v.ExtGeometryMeasureOperations(measure)
        ext_shape = v.ExtGeometryShapeOperations(shape)

        def props(self, obj):
            """[length, area, volume]"""
            return self.ext_measure.get_basic_properties(obj, 1e-7)

        def bbox(self, obj):
            return self.ext_measure.bounding_box(obj, True)

        def point(self, x, y, z):
            p = self.basic.make_point_xyz(x, y, z)
            assert not p.is_null()
            return p

        def vector(self, dx, dy, dz):
            return self.basic.make_vector(dx, dy, dz)

        def faces(self, obj):
            return self.ext_shape.extract_shapes(obj, int(v.TopAbs_ShapeEnum.FACE), False)

        def box_at(self, x, y, z, dx, dy, dz):
            return self.prim.make_box_two_pnt(self.point(x, y, z), self.point(x + dx, y + dy, z + dz))

        def square(self, z, side=10.0):
            pts = [self.basic.make_point_xyz(x, y, z) for x, y in [(0, 0), (side, 0), (side, side), (0, side)]]
            return self.curve.make_polyline(pts, True)

    return Ops()


@pytest.fixture
def export_dir():
    """A fresh mesh export directory for the test, the previous one restored afterwards."""
    with tempfile.TemporaryDirectory() as directory:
        previous = v.MeshFactory.get_export_directory()
        v.MeshFactory.set_export_directory(directory)
        yield directory
        v.MeshFactory.set_export_directory(previous)


def _components(directory):
    """Makes component meshes for hand-made elements as a user does: a file
    item of a model given an empty mesh. Yields a function that makes one
    and gives its ID (the item's); the model lives as long as the fixture."""
    previous = v.MeshFactory.get_export_directory()
    model = v.Model(v.ModelConfiguration("Components", str(directory / "model"), "geo", "mesh"))
    # The master mesh is the process's one: it starts afresh for this model,
    # whose item IDs those of an earlier test's model may repeat.
    model.clear_model()
    # The model takes the mesh export directory: the test keeps its own.
    v.MeshFactory.set_export_directory(previous)
    container = model.add_container("Mesh").get_instance_id()

    def make(name="Hand-made"):
        item = model.add_file(name, container).get_instance_id()
        model.add_mesh(item, v.Mesh(True), {}, False)
        return item

    make.model = model
    yield make
    model.clear_model()
    v.MeshFactory.set_export_directory(previous)


@pytest.fixture
def component(tmp_path):
    """Component meshes for one test (see _components)."""
    yield from _components(tmp_path)


@pytest.fixture(scope="module")
def module_component(tmp_path_factory):
    """Component meshes shared by the tests of one module (see _components)."""
    yield from _components(tmp_path_factory.mktemp("components"))


@pytest.fixture
def results_of_child(tmp_path):
    """Runs function() of a test module in a child interpreter and returns
    what it returned (through JSON). Calls that have crashed the kernel run
    this way, so that a crash or a hang fails the test instead of ending the
    run; `what` names the calls in the failure message."""
    here = os.path.dirname(os.path.abspath(__file__))

    def run(module, function, what):
        script = (f"import json, sys\nsys.path.insert(0, {here!r})\nimport {module} as t\n"
                  f"print(json.dumps(t.{function}()))\n")
        out = processes.run([sys.executable, "-c", script], cwd=tmp_path, capture_output=True, text=True,
                            what=what)
        assert out.returncode == 0, f"the child ended with {out.returncode}: {out.stderr[-2000:]}"
        return json.loads(out.stdout.strip().splitlines()[-1])

    return run
