"""The master mesh's exports as other tools read them: meshio opens the MSH
file of first-order, second-order and edited meshes with point elements; the
STL facets cover the surface whatever the kind and order of its elements; the
INP file writes a point element under its solver type and refuses one it
cannot write."""
import os
import re

import pytest

import vorncore as v

S = v.SolverElementType
E = v.ElementShape
FIRST, SECOND = v.MeshElementOrder.FIRST, v.MeshElementOrder.SECOND
# meshio's names of the element shapes.
MESHIO_TYPES = {E.POINT_1NODE: "vertex", E.LINE_2NODE: "line", E.TRIANGLE_3NODE: "triangle",
                E.TRIANGLE_6NODE_SECOND_ORDER: "triangle6", E.QUADRANGLE_4NODE: "quad",
                E.QUADRANGLE_8NODE_SECOND_ORDER: "quad8", E.QUADRANGLE_9NODE_SECOND_ORDER: "quad9"}


def mesh_face(component, component_id, order, quadrangles):
    """Meshes a 10 x 20 face (area 200) into the component."""
    face = v.Geometry3DPrimitives().make_face_h_w(10.0, 20.0, 1)
    algorithm = v.Mesh2DAlgorithmChoice.DELAUNAY_QUAD if quadrangles else v.Mesh2DAlgorithmChoice.DELAUNAY
    recombine = v.RecombineAll.TRUE if quadrangles else v.RecombineAll.FALSE
    settings = v.Mesh2DSettings(2.0, order, algorithm, recombine, v.RecombinationAlgorithm.Blossom, 0.5,
                                v.RecombineNodePositioning.TRUE, 5)
    mesh = v.MeshFactory().create_2d_mesh(face, settings)
    assert mesh.is_valid(), mesh.get_error_message()
    component.model.add_mesh(component_id, mesh, {}, False)


def add_elements(component_id, shape, node_lists, solver_type):
    """Elements of one shape on new nodes at the given positions; their IDs."""
    before = {e.ElementId for e in v.MasterMesh.get_all_elements()}
    for positions in node_lists:
        nodes = [n.NodeId for n in v.MasterMesh.add_nodes([v.XYZ(*p) for p in positions], False)]
        v.MasterMesh.add_element(component_id, shape, v.ElementData(nodes, [solver_type]))
    added = sorted({e.ElementId for e in v.MasterMesh.get_all_elements()} - before)
    assert len(added) == len(node_lists)
    return added


def shape_counts():
    counts = {}
    for element in v.MasterMesh.get_all_elements():
        counts[element.ElementShape] = counts.get(element.ElementShape, 0) + 1
    return counts


def export(export_dir, file_format):
    assert v.MasterMesh.export_mesh_file(file_format, -1) is True
    extension = {v.MeshFileFormat.MSH: ".msh", v.MeshFileFormat.STL: ".stl", v.MeshFileFormat.INP: ".inp"}
    return os.path.join(export_dir, "DefaultMasterMesh" + extension[file_format])


def test_meshio_reads_the_msh_export_of_first_order_second_order_and_edited_meshes(export_dir, component):
    meshio = pytest.importorskip("meshio")
    plate = component()

    def read_back(stage):
        mesh = meshio.read(export(export_dir, v.MeshFileFormat.MSH), file_format="gmsh")
        cells = {}
        for block in mesh.cells:
            cells[block.type] = cells.get(block.type, 0) + len(block.data)
        expected = {MESHIO_TYPES[shape]: n for shape, n in shape_counts().items()}
        assert cells == expected, stage
        # Every element block lies in a physical group.
        assert all(len(tags) == len(block.data)
                   for tags, block in zip(mesh.cell_data["gmsh:physical"], mesh.cells)), stage
        assert len(mesh.points) == len(v.MasterMesh.get_active_node_ids()), stage

    mesh_face(component, plate, FIRST, False)
    mesh_face(component, plate, FIRST, True)
    add_elements(plate, E.LINE_2NODE, [[(30, 0, 0), (31, 0, 0)]], S.B31)
    masses = add_elements(plate, E.POINT_1NODE, [[(30, 5, 0)], [(30, 6, 0)]], S.MASS)
    read_back("first order")
    second = component()
    mesh_face(component, second, SECOND, False)
    mesh_face(component, second, SECOND, True)
    add_elements(second, E.POINT_1NODE, [[(40, 5, 0)]], S.SPRING1)
    read_back("first and second order")
    # Deletions that orphan nodes (the export then leaves them out), a
    # mirror and a weld.
    orphans = []
    triangles = [e.ElementId for e in v.MasterMesh.get_all_elements() if e.ElementShape == E.TRIANGLE_3NODE]
    assert v.MasterMesh.delete_elements(set(triangles[:5] + masses[:1]), orphans)
    assert orphans
    quads = [e.ElementId for e in v.MasterMesh.get_all_elements() if e.ElementShape == E.QUADRANGLE_4NODE]
    assert v.MasterMesh.mirror_elements(plate, quads, [0, 0, 5], [0, 0, 1], {}, False)
    assert v.MasterMesh.merge_by_elements(quads, 1e-6, {}, False) is not None
    read_back("edited")


def stl_facets(path):
    """The ASCII STL file's facets as three vertices each."""
    vertices = [tuple(float(x) for x in line.split()[1:4])
                for line in open(path) if line.strip().startswith("vertex")]
    return [vertices[i:i + 3] for i in range(0, len(vertices), 3)]


def area(a, b, c):
    u = [b[i] - a[i] for i in range(3)]
    w = [c[i] - a[i] for i in range(3)]
    n = (u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0])
    return 0.5 * sum(x * x for x in n) ** 0.5


def quadrangles_8(component, component_id):
    """A 10 x 20 rectangle of two 8-node quadrangles, by hand (the mesher
    makes complete second-order elements)."""
    corners = [[(0, 0, 0), (5, 0, 0), (5, 20, 0), (0, 20, 0)], [(5, 0, 0), (10, 0, 0), (10, 20, 0), (5, 20, 0)]]
    nodes = [c + [tuple((a + b) / 2 for a, b in zip(c[i], c[(i + 1) % 4])) for i in range(4)] for c in corners]
    add_elements(component_id, E.QUADRANGLE_8NODE_SECOND_ORDER, nodes, S.NOT_SPECIFIED)


# A 10 x 20 surface of each kind: how it is made, the facets per element.
KINDS = {
    "3-node triangles": (lambda c, i: mesh_face(c, i, FIRST, False), 1),
    "4-node quadrangles": (lambda c, i: mesh_face(c, i, FIRST, True), 2),
    "6-node triangles": (lambda c, i: mesh_face(c, i, SECOND, False), 1),
    "8-node quadrangles": (quadrangles_8, 2),
    "9-node quadrangles": (lambda c, i: mesh_face(c, i, SECOND, True), 2),
}


@pytest.mark.parametrize("kind", list(KINDS))
def test_stl_facets_cover_the_surface(export_dir, component, kind):
    make, per_element = KINDS[kind]
    surface = component()
    make(component, surface)
    # Lines and point elements beside it have no facets.
    add_elements(surface, E.LINE_2NODE, [[(0, 30, 0), (1, 30, 0)]], S.B31)
    add_elements(surface, E.POINT_1NODE, [[(0, 40, 0)]], S.MASS)
    counts = shape_counts()
    facets = stl_facets(export(export_dir, v.MeshFileFormat.STL))
    assert len(facets) == per_element * (sum(counts.values()) - 2)
    assert sum(area(*f) for f in facets) == pytest.approx(200.0, rel=1e-12)


def test_inp_export_writes_point_elements_under_their_solver_type(export_dir, component, capfd):
    points = component()
    masses = add_elements(points, E.POINT_1NODE, [[(0, 0, 0)], [(1, 0, 0)]], S.MASS)
    springs = add_elements(points, E.POINT_1NODE, [[(2, 0, 0)]], S.SPRING1)
    add_elements(points, E.TRIANGLE_3NODE, [[(0, 1, 0), (1, 1, 0), (0, 2, 0)]], S.S3)
    path = export(export_dir, v.MeshFileFormat.INP)
    text = open(path).read()
    blocks = re.findall(r"^\*Element, type=(\w+), ELSET=(\w+)\n((?:[^*].*\n)*)", text, re.M)
    written = {(kind, elset): [int(line.split(",")[0]) for line in lines.splitlines()]
               for kind, elset, lines in blocks}
    assert written[("MASS", "POINT_1NODE")] == masses
    assert written[("SPRING1", "POINT_1NODE")] == springs
    assert ("S3", "TRIANGLE_3NODE") in written

    # A point element without a solver type Abaqus has a point element for
    # cannot be written: the export fails with one ERROR naming it and keeps
    # the earlier file; so does one of a line's solver type.
    for solver_type, says in ((S.NOT_SPECIFIED, "has no solver type"), (S.B31, "has the solver type B31")):
        unwritable = add_elements(points, E.POINT_1NODE, [[(3, 0, 0)], [(4, 0, 0)]], solver_type)
        capfd.readouterr()
        assert v.MasterMesh.export_mesh_file(v.MeshFileFormat.INP, -1) is False
        errors = [line for line in capfd.readouterr().out.splitlines() if "[ERROR]" in line]
        assert len(errors) == 1, errors
        assert "point element %d %s (and 1 more)" % (unwritable[0], says) in errors[0], errors[0]
        assert open(path).read() == text
        assert sorted(os.listdir(export_dir)) == ["DefaultMasterMesh.inp"]
        orphans = []
        assert v.MasterMesh.delete_elements(set(unwritable), orphans)
    assert export(export_dir, v.MeshFileFormat.INP) == path
