"""Second-order solids in the master mesh's INP export, exports after a weld,
huge node coordinates, and meshes that give their gmsh model back when they
are gone."""
import ctypes
import gc
import json
import os
import re
import sys

import pytest

import processes
import vorncore as v

# gmsh's reference nodes: corners, then one node per edge in gmsh's edge order.
HEX_CORNERS = [(-1, -1, -1), (1, -1, -1), (1, 1, -1), (-1, 1, -1),
               (-1, -1, 1), (1, -1, 1), (1, 1, 1), (-1, 1, 1)]
HEX_EDGES = [(0, 1), (0, 3), (0, 4), (1, 2), (1, 5), (2, 3), (2, 6), (3, 7), (4, 5), (4, 7), (5, 6), (6, 7)]
PRISM_CORNERS = [(0, 0, -1), (1, 0, -1), (0, 1, -1), (0, 0, 1), (1, 0, 1), (0, 1, 1)]
PRISM_EDGES = [(0, 1), (0, 2), (0, 3), (1, 2), (1, 4), (2, 5), (3, 4), (3, 5), (4, 5)]

# Abaqus: the node that lies in the middle of two corners (1-based).
C3D20_EDGES = {9: (1, 2), 10: (2, 3), 11: (3, 4), 12: (4, 1), 13: (5, 6), 14: (6, 7), 15: (7, 8), 16: (8, 5),
               17: (1, 5), 18: (2, 6), 19: (3, 7), 20: (4, 8)}
C3D15_EDGES = {7: (1, 2), 8: (2, 3), 9: (3, 1), 10: (4, 5), 11: (5, 6), 12: (6, 4), 13: (1, 4), 14: (2, 5),
               15: (3, 6)}


def gmsh_nodes(corners, edges, offset):
    mid = [tuple((a + b) / 2 for a, b in zip(corners[i], corners[j])) for i, j in edges]
    return [v.XYZ(x + offset, y, z) for x, y, z in list(corners) + mid]


def read_inp(path, elsets=None):
    """Nodes by ID, element node lists by element ID, and the most entries
    on one data line; the element IDs of each ELSET into elsets when given."""
    nodes, elements, longest = {}, {}, 0
    block, pending = "", []
    with open(path) as f:
        for line in f:
            line = line.strip()
            if not line:
                continue
            if line.startswith("*"):
                block = line.upper()
                continue
            pieces = [p.strip() for p in line.rstrip(",").split(",")]
            longest = max(longest, len(pieces))
            pending += pieces
            if line.endswith(","):
                continue
            if block == "*NODE":
                nodes[int(pending[0])] = tuple(float(p) for p in pending[1:4])
            elif block.startswith("*ELEMENT"):
                kind = re.search(r"TYPE=(\w+)", block).group(1)
                elements[int(pending[0])] = (kind, [int(p) for p in pending[1:]])
                if elsets is not None:
                    elsets.setdefault(re.search(r"ELSET=(\w+)", block).group(1), []).append(int(pending[0]))
            pending = []
    return nodes, elements, longest


def add_solid(component_id, shape, positions):
    nodes = v.MasterMesh.add_nodes(positions, False)
    data = v.ElementData([n.NodeId for n in nodes], [v.SolverElementType._3D])
    transaction = v.MasterMesh.add_element(component_id, shape, data)
    return transaction.elements[0]


def test_inp_export_writes_second_order_solids_in_abaqus_order(export_dir, component):
    solids = component()
    hexahedron = add_solid(solids, v.ElementShape.HEXAHEDRON_20NODE_SECOND_ORDER,
                           gmsh_nodes(HEX_CORNERS, HEX_EDGES, 500))
    prism = add_solid(solids, v.ElementShape.PRISM_15NODE_SECOND_ORDER, gmsh_nodes(PRISM_CORNERS, PRISM_EDGES, 600))
    assert v.MasterMesh.export_mesh_file(v.MeshFileFormat.INP, -1) is True
    nodes, elements, longest = read_inp(os.path.join(export_dir, "DefaultMasterMesh.inp"))
    assert longest <= 16
    for element, kind, corners, edges in ((hexahedron, "C3D20", HEX_CORNERS, C3D20_EDGES),
                                          (prism, "C3D15", PRISM_CORNERS, C3D15_EDGES)):
        written_kind, ids = elements[element]
        assert written_kind == kind
        at = [nodes[i] for i in ids]
        offset = at[0][0] - corners[0][0]
        assert [tuple(p - o for p, o in zip(a, (offset, 0, 0))) for a in at[:len(corners)]] == \
            [tuple(map(float, c)) for c in corners]
        for node, (a, b) in edges.items():
            assert at[node - 1] == pytest.approx(tuple((x + y) / 2 for x, y in zip(at[a - 1], at[b - 1])))
    assert v.MasterMesh.export_mesh_file(v.MeshFileFormat.MED, -1) is True


@pytest.mark.parametrize("fmt, extension", [(v.MeshFileFormat.MSH, "msh"), (v.MeshFileFormat.MED, "med"),
                                             (v.MeshFileFormat.STL, "stl"), (v.MeshFileFormat.INP, "inp")])
def test_an_export_writes_into_the_export_directory_and_says_so(export_dir, component, capfd, fmt, extension):
    shells = component()
    nodes = v.MasterMesh.add_nodes([v.XYZ(0, 0, 0), v.XYZ(1, 0, 0), v.XYZ(0, 1, 0)], False)
    v.MasterMesh.add_element(shells, v.ElementShape.TRIANGLE_3NODE,
                             v.ElementData([n.NodeId for n in nodes], [v.SolverElementType.S3]))
    capfd.readouterr()
    assert v.MasterMesh.export_mesh_file(fmt, -1) is True
    path = os.path.join(v.MeshFactory.get_export_directory(), "DefaultMasterMesh." + extension)
    assert os.path.dirname(path) == export_dir and os.path.getsize(path) > 0
    infos = [line for line in capfd.readouterr().out.splitlines() if "[INFO]" in line and "Exported" in line]
    assert len(infos) == 1 and infos[0].endswith("Exported the master mesh to " + path), infos


S = v.SolverElementType
NONE = S.NOT_SPECIFIED
TET_CORNERS = [(0, 0, 0), (1, 0, 0), (0, 1, 0), (0, 0, 1)]
TET_EDGES = [(0, 1), (1, 2), (2, 0), (0, 3), (2, 3), (1, 3)]  # gmsh's edge order


def test_inp_export_writes_each_element_under_its_solver_type(export_dir, component):
    shells = component()
    # shape, nodes, solver type, the type the file must give it; elements
    # without a solver type (or a Code_Aster one) keep the writer's type.
    cases = [
        (v.ElementShape.TRIANGLE_3NODE, [(0, 0, 0), (1, 0, 0), (0, 1, 0)], S.S3, "S3"),
        (v.ElementShape.TRIANGLE_3NODE, [(2, 0, 0), (3, 0, 0), (2, 1, 0)], NONE, "CPS3"),
        (v.ElementShape.TRIANGLE_3NODE, [(4, 0, 0), (5, 0, 0), (4, 1, 0)], S.S3, "S3"),
        (v.ElementShape.TRIANGLE_3NODE, [(6, 0, 0), (7, 0, 0), (6, 1, 0)], S.DKT, "CPS3"),
        (v.ElementShape.TRIANGLE_3NODE, [(8, 0, 0), (9, 0, 0), (8, 1, 0)], S.S3R, "S3R"),
        (v.ElementShape.QUADRANGLE_4NODE, [(0, 2, 0), (1, 2, 0), (1, 3, 0), (0, 3, 0)], S.S4, "S4"),
        (v.ElementShape.QUADRANGLE_4NODE, [(2, 2, 0), (3, 2, 0), (3, 3, 0), (2, 3, 0)], NONE, "CPS4"),
        (v.ElementShape.LINE_2NODE, [(0, 4, 0), (1, 4, 0)], S.B31, "B31"),
        (v.ElementShape.LINE_2NODE, [(2, 4, 0), (3, 4, 0)], NONE, "T3D2"),
        (v.ElementShape.LINE_2NODE, [(4, 4, 0), (5, 4, 0)], S.T3D2, "T3D2"),
        (v.ElementShape.TETRAHEDRON_4NODE, [(x, y, z + 6) for x, y, z in TET_CORNERS], S.C3D4, "C3D4"),
        (v.ElementShape.TETRAHEDRON_4NODE, [(x + 2, y, z + 6) for x, y, z in TET_CORNERS], NONE, "C3D4"),
        (v.ElementShape.TETRAHEDRON_10NODE_SECOND_ORDER, [(x + 4, y, z + 6) for x, y, z in TET_CORNERS], S.C3D4,
         "C3D10"),
        (v.ElementShape.TETRAHEDRON_10NODE_SECOND_ORDER, [(x + 6, y, z + 6) for x, y, z in TET_CORNERS], NONE,
         "C3D10"),
        (v.ElementShape.PYRAMID_5NODE, [(0, 8, 0), (1, 8, 0), (1, 9, 0), (0, 9, 0), (0.5, 8.5, 1)], S.C3D5H,
         "C3D8RH"),
        (v.ElementShape.PYRAMID_5NODE, [(2, 8, 0), (3, 8, 0), (3, 9, 0), (2, 9, 0), (2.5, 8.5, 1)], NONE, "C3D8R"),
    ]
    expected = {}
    for shape, corners, solver_type, kind in cases:
        positions = [v.XYZ(*c) for c in corners]
        if shape == v.ElementShape.TETRAHEDRON_10NODE_SECOND_ORDER:
            positions += [v.XYZ(*((a + b) / 2 for a, b in zip(corners[i], corners[j]))) for i, j in TET_EDGES]
        nodes = [n.NodeId for n in v.MasterMesh.add_nodes(positions, False)]
        element = v.MasterMesh.add_element(shells, shape, v.ElementData(nodes, [solver_type])).elements[0]
        assert v.MasterMesh.get_element_definition(element).ElementModel == solver_type
        expected[element] = (kind, nodes, shape)
    assert v.MasterMesh.export_mesh_file(v.MeshFileFormat.INP, -1) is True
    path = os.path.join(export_dir, "DefaultMasterMesh.inp")
    elsets = {}
    _, elements, _ = read_inp(path, elsets)
    assert set(elements) == set(expected)
    for element, (kind, nodes, shape) in expected.items():
        written_kind, written_nodes = elements[element]
        assert written_kind == kind, (element, shape)
        if shape == v.ElementShape.PYRAMID_5NODE:
            assert written_nodes == nodes + [nodes[4]] * 3  # the collapsed hexahedron
        elif shape == v.ElementShape.TETRAHEDRON_10NODE_SECOND_ORDER:
            assert written_nodes == [nodes[i] for i in (0, 1, 2, 3, 4, 5, 6, 7, 9, 8)]  # Abaqus order
        else:
            assert written_nodes == nodes
        assert element in elsets[shape.name], shape
    # One block per type of a shape: the triangles give S3, CPS3 and S3R.
    with open(path) as f:
        keywords = [line.strip() for line in f if line.upper().startswith("*ELEMENT")]
    triangles = [k for k in keywords if k.endswith("ELSET=TRIANGLE_3NODE")]
    assert [re.search(r"type=(\w+)", k, re.I).group(1) for k in triangles] == ["S3", "CPS3", "S3R"]


def test_inp_export_refuses_a_solver_type_without_an_abaqus_element_of_the_order(export_dir, component, capfd):
    second_order = component()
    corners = [(x + 9, y, z + 6) for x, y, z in TET_CORNERS]
    corners += [tuple((a + b) / 2 for a, b in zip(corners[i], corners[j])) for i, j in TET_EDGES]
    nodes = [n.NodeId for n in v.MasterMesh.add_nodes([v.XYZ(*c) for c in corners], False)]
    data = v.ElementData(nodes[:6], [S.S3RS])  # a six-node triangle: Abaqus has no second-order S3RS
    element = v.MasterMesh.add_element(second_order, v.ElementShape.TRIANGLE_6NODE_SECOND_ORDER, data).elements[0]
    path = os.path.join(export_dir, "DefaultMasterMesh.inp")
    with open(path, "w") as f:
        f.write("an earlier export")
    capfd.readouterr()
    assert v.MasterMesh.export_mesh_file(v.MeshFileFormat.INP, -1) is False
    errors = [line for line in capfd.readouterr().out.splitlines() if "[ERROR]" in line]
    assert len(errors) == 1, errors
    assert path in errors[0] and "element %d has the solver type S3RS" % element in errors[0]
    assert open(path).read() == "an earlier export"
    assert sorted(os.listdir(export_dir)) == ["DefaultMasterMesh.inp"]


GMSH_NODES = r"""
import json, sys
import gmsh
gmsh.initialize()
gmsh.option.setNumber("General.Terminal", 0)
gmsh.open(sys.argv[1])
tags, coords, _ = gmsh.model.mesh.getNodes()
print(json.dumps({int(t): [float(c) for c in coords[3 * i:3 * i + 3]] for i, t in enumerate(tags)}))
gmsh.finalize()
"""


def test_exports_after_a_weld_hold_the_active_nodes_only(tmp_path):
    model = v.Model(v.ModelConfiguration("Weld", str(tmp_path), "geo", "mesh"))
    basic, curve, shape = v.GeometryBasicOperations(), v.GeometryCurveOperations(), v.GeometryShapeOperations()
    container = model.add_container("Plates").get_instance_id()
    others = {e.ElementId for e in v.MasterMesh.get_all_elements()}  # the master mesh outlives models
    z = 7000.0
    for x0 in (0.0, 1.0):  # two unit plates sharing the edge x = 1
        corners = [basic.make_point_xyz(x, y, z) for x, y in [(x0, 0), (x0 + 1, 0), (x0 + 1, 1), (x0, 1)]]
        face = shape.make_face(curve.make_polyline(corners, True), True)
        mesh = v.MeshFactory().create_2d_mesh(face, v.Mesh2DSettings.get_default_tria_mesh_settings(0.25))
        model.add_mesh(model.add_file("Plate %g" % x0, container).get_instance_id(), mesh, {}, False)
    plates = [e for e in v.MasterMesh.get_all_elements() if e.ElementId not in others]
    before = {n for e in plates for n in e.NodeIDs}
    assert v.MasterMesh.merge_by_elements([e.ElementId for e in plates], 1e-6, {}, False)
    active = set(v.MasterMesh.get_active_node_ids())
    retired = before - active
    assert 0 < len(retired) < 20 and retired <= set(v.MasterMesh.get_all_node_ids())
    # A translated node's original stays active without elements.
    corner = next(n for n in before & active if v.MasterMesh.get_node_definition(n).Position.X() == 2.0 and
                  v.MasterMesh.get_node_definition(n).Position.Y() == 1.0)
    assert len(v.MasterMesh.translate_nodes([corner], [0, 0, 1], {}, False)) == 2
    active = set(v.MasterMesh.get_active_node_ids())
    assert v.MasterMesh.is_node_orphan(corner) and corner in active

    directory = v.MeshFactory.get_export_directory()
    assert v.MasterMesh.export_mesh_file(v.MeshFileFormat.MSH, -1) is True
    read = processes.run([sys.executable, "-c", GMSH_NODES, os.path.join(directory, "DefaultMasterMesh.msh")],
                         capture_output=True, text=True)
    assert read.returncode == 0, read.stderr
    msh = {int(k): tuple(p) for k, p in json.loads(read.stdout.strip().splitlines()[-1]).items()}
    assert v.MasterMesh.export_mesh_file(v.MeshFileFormat.INP, -1) is True
    inp, _, _ = read_inp(os.path.join(directory, "DefaultMasterMesh.inp"))
    for written in (msh, inp):
        assert set(written) == active
        # One node per position: a node picked by position is the welded one.
        on_plates = [p for p in written.values() if p[2] in (z, z + 1)]
        assert len(set(on_plates)) == len(on_plates) == len(before) - len(retired) + 1


def test_huge_coordinates_stay_finite(export_dir):
    nodes = v.MasterMesh.add_nodes([v.XYZ(1.8e302, -1e308, 2.0000004)], False)
    assert len(nodes) == 1
    position = nodes[0].Position
    assert (position.X(), position.Y(), position.Z()) == (1.8e302, -1e308, 2.0)


class _MallInfo2(ctypes.Structure):
    _fields_ = [(name, ctypes.c_size_t) for name in
                ("arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks", "uordblks", "fordblks",
                 "keepcost")]


def allocated_megabytes():
    """Heap memory in use (glibc's count, which freed memory lowers at once,
    unlike the resident size)."""
    try:
        mallinfo2 = ctypes.CDLL(None).mallinfo2
    except AttributeError:
        pytest.skip("no mallinfo2")
    mallinfo2.restype = _MallInfo2
    info = mallinfo2()
    return (info.uordblks + info.hblkhd) / (1024.0 * 1024.0)


def test_meshes_that_are_gone_give_their_gmsh_model_back(export_dir):
    factory = v.MeshFactory()
    face = v.Geometry3DPrimitives().make_face_h_w(5.0, 10.0, 1)
    settings = v.Mesh2DSettings.get_default_tria_mesh_settings(0.15)

    def mesh():
        result = factory.create_2d_mesh(face, settings)
        assert result.is_valid()
        return result

    for _ in range(3):
        mesh()
    gc.collect()
    start = allocated_megabytes()
    held = [mesh() for _ in range(25)]
    held_growth = allocated_megabytes() - start
    assert held_growth > 5, "each mesh should hold a model of its own"
    del held
    gc.collect()
    start = allocated_megabytes()
    for _ in range(50):
        mesh()
    gc.collect()
    dropped_growth = allocated_megabytes() - start
    # With the models left behind, 50 meshes grow memory by twice what 25
    # held ones did.
    assert dropped_growth < held_growth / 4, (held_growth, dropped_growth)
