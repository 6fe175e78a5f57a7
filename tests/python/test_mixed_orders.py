"""First- and second-order elements of one family in the master mesh (3- and
6-node triangles, 4- and 9-node quadrangles, 4- and 10-node tetrahedra), as
meshing one face first and another second order leaves them: the component
asset file and the MSH, MED and INP exports hold every element of every
type, before and after a session restart and after deletions. The MSH file
is read back by gmsh in a process of its own, the MED file by the MED
library."""
import ctypes
import ctypes.util
import importlib.util
import json
import os
import sys

import pytest

import processes
import vorncore as v

S = v.ElementShape
CORNERS = {
    S.TRIANGLE_3NODE: [(0, 0, 0), (1, 0, 0), (0, 1, 0)],
    S.TRIANGLE_6NODE_SECOND_ORDER: [(0, 0, 0), (1, 0, 0), (0, 1, 0)],
    S.QUADRANGLE_4NODE: [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)],
    S.QUADRANGLE_9NODE_SECOND_ORDER: [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)],
    S.TETRAHEDRON_4NODE: [(0, 0, 0), (1, 0, 0), (0, 1, 0), (0, 0, 1)],
    S.TETRAHEDRON_10NODE_SECOND_ORDER: [(0, 0, 0), (1, 0, 0), (0, 1, 0), (0, 0, 1)],
}
# gmsh's node order: corners, then the means of the listed corners.
MIDDLES = {
    S.TRIANGLE_6NODE_SECOND_ORDER: [(0, 1), (1, 2), (2, 0)],
    S.QUADRANGLE_9NODE_SECOND_ORDER: [(0, 1), (1, 2), (2, 3), (3, 0), (0, 1, 2, 3)],
    S.TETRAHEDRON_10NODE_SECOND_ORDER: [(0, 1), (1, 2), (2, 0), (3, 0), (3, 2), (3, 1)],
}
MED_TYPES = {203: 3, 206: 6, 204: 4, 209: 9, 304: 4, 310: 10}  # TRIA3, TRIA6, QUAD4, QUAD9, TETRA4, TETRA10

GMSH_READER = r"""
import json, sys
import gmsh
gmsh.initialize()
gmsh.option.setNumber("General.Terminal", 0)
gmsh.open(sys.argv[1])
elements = {}
types, tags, nodes = gmsh.model.mesh.getElements()
for t, ts, ns in zip(types, tags, nodes):
    n = gmsh.model.mesh.getElementProperties(t)[3]
    assert len(ns) == n * len(ts)
    for k, tag in enumerate(ts):
        elements[int(tag)] = [int(t), [int(x) for x in ns[k * n:(k + 1) * n]]]
by_type = {}
for t in set(types):
    ts, ns = gmsh.model.mesh.getElementsByType(t)
    by_type[int(t)] = len(ts)
print(json.dumps({"elements": elements, "by_type": by_type}))
gmsh.finalize()
"""


def gmsh_read(path):
    """The elements of an MSH file as gmsh sees them in a process of its own."""
    done = processes.run([sys.executable, "-c", GMSH_READER, path], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    result = json.loads(done.stdout.strip().splitlines()[-1])
    return ({int(k): (t, tuple(n)) for k, (t, n) in result["elements"].items()},
            {int(k): c for k, c in result["by_type"].items()})


def med_read(path):
    """ID -> sorted node IDs of every cell of the MED file, through the MED C library."""
    lib = ctypes.CDLL(ctypes.util.find_library("medC") or "libmedC.so")
    lib.MEDfileOpen.restype = ctypes.c_int64
    lib.MEDfileOpen.argtypes = [ctypes.c_char_p, ctypes.c_int]
    lib.MEDmeshnEntity.restype = ctypes.c_int
    lib.MEDmeshnEntity.argtypes = [ctypes.c_int64, ctypes.c_char_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                   ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.POINTER(ctypes.c_int),
                                   ctypes.POINTER(ctypes.c_int)]
    for name in ("MEDmeshEntityNumberRd", "MEDmeshElementConnectivityRd", "MEDfileClose"):
        getattr(lib, name).restype = ctypes.c_int
    fid = lib.MEDfileOpen(path.encode(), 0)  # read only
    assert fid >= 0
    mesh = b"DefaultMasterMesh"
    changed, transformed = ctypes.c_int(), ctypes.c_int()
    node_type, cell_type, connectivity_data, coordinate_data, nodal = 3, 0, 1, 0, 0
    count = lib.MEDmeshnEntity(fid, mesh, -1, -1, node_type, 0, coordinate_data, -1, ctypes.byref(changed),
                                ctypes.byref(transformed))
    node_numbers = (ctypes.c_int * count)()
    assert lib.MEDmeshEntityNumberRd(ctypes.c_int64(fid), mesh, -1, -1, node_type, 0, node_numbers) >= 0
    cells = {}
    for geometry, n in MED_TYPES.items():
        count = lib.MEDmeshnEntity(fid, mesh, -1, -1, cell_type, geometry, connectivity_data, nodal,
                                   ctypes.byref(changed), ctypes.byref(transformed))
        if count <= 0:
            continue
        connectivity = (ctypes.c_int * (count * n))()
        numbers = (ctypes.c_int * count)()
        assert lib.MEDmeshElementConnectivityRd(ctypes.c_int64(fid), mesh, -1, -1, cell_type, geometry, nodal, 0,
                                                connectivity) >= 0
        assert lib.MEDmeshEntityNumberRd(ctypes.c_int64(fid), mesh, -1, -1, cell_type, geometry, numbers) >= 0
        for k in range(count):
            assert numbers[k] not in cells
            cells[numbers[k]] = (n, tuple(sorted(node_numbers[connectivity[k * n + j] - 1] for j in range(n))))
    lib.MEDfileClose(ctypes.c_int64(fid))
    return cells


def inp_read(path):
    """ID -> node IDs of every element of the INP file (continued lines joined)."""
    elements, block, pending = {}, "", []
    with open(path) as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("**"):
                continue
            if line.startswith("*"):
                block = line.upper()
                continue
            fields = [x.strip() for x in line.split(",")]
            continued = fields[-1] == ""
            pending += fields[:-1] if continued else fields
            if continued:
                continue
            if block.startswith("*ELEMENT"):
                assert int(pending[0]) not in elements
                elements[int(pending[0])] = tuple(int(x) for x in pending[1:])
            pending = []
    return elements


def asset_read(path):
    """ID -> (shape, nodes) of every element of a component asset file."""
    elements = {}
    with open(path) as f:
        lines = f.read().splitlines()
    at = 0
    while at < len(lines):
        if lines[at] == "$Elements":
            at += 1
            while lines[at + 1] != "$EndElements":
                at += 1
                _, _, shape, count = (int(x) for x in lines[at].split())
                for _ in range(count):
                    at += 1
                    values = [int(x) for x in lines[at].split()]
                    elements[values[0]] = (shape, tuple(values[1:]))
        at += 1
    return elements


def add_elements(component, shapes, row):
    """Two elements of each shape over nodes of their own, in one call."""
    data = []
    for s, shape in enumerate(shapes):
        connectivity = []
        for copy in range(2):
            corners = [(x + 3 * (2 * s + copy), y + 3 * row + 5000, z) for x, y, z in CORNERS[shape]]
            points = corners + [tuple(sum(corners[c][a] for c in mean) / len(mean) for a in range(3))
                                for mean in MIDDLES.get(shape, [])]
            connectivity += [n.NodeId for n in v.MasterMesh.add_nodes([v.XYZ(*p) for p in points], False)]
        data.append(v.ElementData(connectivity, [v.SolverElementType.NOT_SPECIFIED] * 2))
    transaction = v.MasterMesh.add_elements(component, list(shapes), [], [], data, [],
                                            v.ElementAttributes([1.0] * 6, 0.0, v.GenericElementType.NOT_SPECIFIED),
                                            False)
    return transaction.elements[0::5]


def restart_session(capfd):
    """A 2D meshing run that gmsh fails restarts the session, as after any failed meshing."""
    factory = v.MeshFactory()
    face = v.Geometry3DPrimitives().make_face_h_w(5.0, 10.0, 1)
    plain = factory.create_2d_mesh(face, v.Mesh2DSettings.get_default_tria_mesh_settings(1.0))
    points = [plain.get_node_definition(n).Position
              for e in plain.get_all_elements() if int(e.ElementShape) == 1 for n in e.NodeIDs]
    x0, x1 = min(p.X() for p in points), max(p.X() for p in points)
    y0, y1 = min(p.Y() for p in points), max(p.Y() for p in points)
    z0 = points[0].Z()
    if x1 - x0 > 1:
        far, mid = v.XYZ(x1, y0, z0), v.XYZ((x0 + x1) / 2, y0, z0)
    else:
        far, mid = v.XYZ(x0, y1, z0), v.XYZ(x0, (y0 + y1) / 2, z0)
    # One seeded side cannot take the structured arrangement of this mode.
    settings = v.Mesh2DSettings(1.0, v.MeshElementOrder.FIRST, v.Mesh2DAlgorithmChoice(11), v.RecombineAll.FALSE,
                                v.RecombinationAlgorithm.Blossom, 0.5, v.RecombineNodePositioning.TRUE, 5)
    settings.set_edge_seeding([v.EdgeSeedingParameters(4, v.XYZ(x0, y0, z0), mid, far)])
    capfd.readouterr()
    assert not factory.create_2d_mesh(face, settings).is_valid()
    assert "GMSH session reset complete." in capfd.readouterr().out


def check_everything(export_dir, mine, components):
    """Every file holds every element of the master mesh, and ours with their shapes and nodes."""
    every = {e.ElementId: (int(e.ElementShape), tuple(e.NodeIDs)) for e in v.MasterMesh.get_all_elements()}
    expected = {i: every[i] for i in mine}

    for component in components:
        assert v.MasterMesh.get_component_mesh(component).write_mesh_asset_file()
        name = v.MasterMesh.get_component_mesh(component).get_file_name()
        written = asset_read(os.path.join(export_dir, name + ".mshp"))
        ours = {i: e for i, e in expected.items()
                if v.MasterMesh.get_element_definition(i).ElementReferences.ComponentMeshId == component}
        assert written == ours

    assert v.MasterMesh.export_mesh_file(v.MeshFileFormat.MSH, -1)
    elements, by_type = gmsh_read(os.path.join(export_dir, "DefaultMasterMesh.msh"))
    assert elements == every
    assert sum(by_type.values()) == len(every)

    assert v.MasterMesh.export_mesh_file(v.MeshFileFormat.MED, -1)
    cells = med_read(os.path.join(export_dir, "DefaultMasterMesh.med"))
    for i, (shape, nodes) in expected.items():
        assert cells[i] == (len(nodes), tuple(sorted(nodes)))

    assert v.MasterMesh.export_mesh_file(v.MeshFileFormat.INP, -1)
    inp = inp_read(os.path.join(export_dir, "DefaultMasterMesh.inp"))
    assert len(inp) == len(every)
    for i, (shape, nodes) in expected.items():
        assert sorted(inp[i]) == sorted(nodes)


ALL = [S.TRIANGLE_3NODE, S.TRIANGLE_6NODE_SECOND_ORDER, S.QUADRANGLE_4NODE, S.QUADRANGLE_9NODE_SECOND_ORDER,
       S.TETRAHEDRON_4NODE, S.TETRAHEDRON_10NODE_SECOND_ORDER]


@pytest.mark.parametrize("layout", ["one component", "several components"])
def test_both_orders_survive_files_restarts_and_deletions(export_dir, component, layout, capfd):
    # Looked up, not imported: gmsh runs in the subprocess only.
    if importlib.util.find_spec("gmsh") is None:
        pytest.skip("gmsh's Python module (Debian python3-gmsh) reads the MSH file back")
    if layout == "one component":
        components = [component()]
        mine = add_elements(components[0], ALL, 0)
    else:
        components = [component("First"), component("Second")]
        mine = add_elements(components[0], ALL[0::2], 1) + add_elements(components[1], ALL[1::2], 2)
    assert len(mine) == 12
    try:
        check_everything(export_dir, mine, components)
        restart_session(capfd)
        check_everything(export_dir, mine, components)
        first_of_each = {}
        for i in mine:
            first_of_each.setdefault(int(v.MasterMesh.get_element_definition(i).ElementShape), i)
        assert v.MasterMesh.delete_elements(set(first_of_each.values()), [])
        mine = [i for i in mine if i not in first_of_each.values()]
        check_everything(export_dir, mine, components)
        restart_session(capfd)
        check_everything(export_dir, mine, components)
    finally:
        v.MasterMesh.delete_elements(set(mine), [])
