"""A cantilever as a user builds it: a 100 x 10 x 10 bar whose skin is meshed
in 2D and filled with tetrahedra, exported as INP and solved in CalculiX,
fixed on its skin's nodes at the root and loaded on its skin's nodes at the
tip. The fill shares the skin's nodes, so the skin's nodes hold the volume:
the tip deflects as beam theory says."""
import os

import pytest

import vorncore as v
from calculix import inp_blocks, need_ccx, node_set, run_ccx

LENGTH, WIDTH, HEIGHT = 100.0, 10.0, 10.0
YOUNG, POISSON = 210000.0, 0.3
FORCE = 100.0
SIZE = 2.5


def beam_deflection():
    """F L^3 / (3 E I) with the shear part F L / (k G A) (k = 5/6 for a
    rectangle), which adds under 1 % at this slenderness."""
    inertia = WIDTH * HEIGHT ** 3 / 12.0
    shear = YOUNG / (2.0 * (1.0 + POISSON))
    return FORCE * LENGTH ** 3 / (3.0 * YOUNG * inertia) + FORCE * LENGTH / (5.0 / 6.0 * shear * WIDTH * HEIGHT)


def build_bar(tmp_path, order):
    """Meshes the bar's skin, fills it and places both in a model; returns
    the skin's root and tip node IDs and the solid element type name."""
    model = v.Model(v.ModelConfiguration("Cantilever", str(tmp_path / "model"), "geo", "mesh"))
    model.clear_model()
    container = model.add_container("Mesh").get_instance_id()
    skin_item = model.add_file("Skin", container).get_instance_id()
    volume_item = model.add_file("Volume", container).get_instance_id()

    # The skin has the fill's order, so that the nodes of every tetrahedron's
    # face on the root and the tip (mid-side nodes too) are skin nodes.
    bar = v.Geometry3DPrimitives().make_box_dx_dy_dz(LENGTH, WIDTH, HEIGHT)
    skin = v.MeshFactory().create_2d_mesh(bar, v.Mesh2DSettings(
        SIZE, order, v.Mesh2DAlgorithmChoice.DELAUNAY, v.RecombineAll.FALSE, v.RecombinationAlgorithm.Blossom, 0.5,
        v.RecombineNodePositioning.TRUE, 5))
    assert skin.is_valid(), skin.get_error_message()
    assert not skin.is_surface_fill()
    placed = model.add_mesh(skin_item, skin, {"2": int(v.SolverElementType.S3)}, False)
    triangles = set(placed.elements[0::5])

    fill = v.Mesher3D.generate_3d_mesh(triangles, v.Mesh3DSettings(
        SIZE, v.Target3DMeshType.TETRA, v.Mesh3DAlgorithmChoice.BASE_TETRAHEDRALIZATION, order))
    assert fill.is_valid(), fill.get_error_message()
    assert fill.is_surface_fill()
    # C3D4 for the tetrahedra serves both orders: 10-node ones are written as C3D10.
    name = "C3D4" if order == v.MeshElementOrder.FIRST else "C3D10"
    volume = model.add_mesh(volume_item, fill, {"4": int(v.SolverElementType.C3D4)}, False)

    skin_nodes = {n for e in triangles for n in v.MasterMesh.get_element_definition(e).NodeIDs}
    # Every skin node is a node of the volume, listed as an existing node.
    assert set(volume.existingNodes) == skin_nodes
    solid_nodes = {n for nodes in volume.connectivity for n in nodes}
    assert skin_nodes <= solid_nodes

    def at_x(x):
        return {n for n in skin_nodes if abs(v.MasterMesh.get_node_definition(n).Position.X() - x) < 1e-9}

    root, tip = at_x(0.0), at_x(LENGTH)
    assert len(root) >= 9 and len(tip) >= 9
    assert v.MasterMesh.export_mesh_file(v.MeshFileFormat.INP, -1)
    inp = os.path.join(v.MeshFactory.get_export_directory(), "DefaultMasterMesh.inp")
    return inp, root, tip, name


def solve(tmp_path, inp, root, tip, name):
    """Runs ccx on the bar's nodes and solid elements (the skin's shells
    have no section and stay out); the mean vertical tip displacement."""
    solid_mesh = []
    solids = 0
    for keyword, data in inp_blocks(inp):
        upper = keyword.upper().replace(" ", "")
        if upper.startswith("*NODE") and not upper.startswith("*NODEPRINT"):
            solid_mesh += ["*NODE"] + data
        elif upper.startswith("*ELEMENT") and f"TYPE={name}" in upper.split(","):
            solid_mesh += [f"*ELEMENT, TYPE={name}, ELSET=SOLID"] + data
            solids += len(data)
    assert solids > 0, f"no {name} elements in {inp}"
    mesh_file = tmp_path / f"solid_{name}.inp"
    mesh_file.write_text("\n".join(solid_mesh) + "\n")
    deck = node_set("ROOT", root) + node_set("TIP", tip)
    deck += ["*MATERIAL, NAME=STEEL", "*ELASTIC", f"{YOUNG}, {POISSON}",
             "*SOLID SECTION, ELSET=SOLID, MATERIAL=STEEL",
             "*BOUNDARY", "ROOT, 1, 3",
             "*STEP", "*STATIC", "*CLOAD"]
    deck += [f"{n}, 2, {-FORCE / len(tip):.12e}" for n in sorted(tip)]
    deck += ["*NODE PRINT, NSET=TIP", "U", "*END STEP"]
    printed = run_ccx(str(tmp_path / f"ccx_{name}"), str(mesh_file), deck, job="bar")
    rows = printed.rows("displacements", "TIP")
    assert sorted(int(row[0]) for row in rows) == sorted(tip)
    return -sum(row[2] for row in rows) / len(rows)


# Linear tetrahedra are stiff in bending: four across the bar's height give
# about 0.8 of the deflection. Quadratic ones meet beam theory within 1 %.
# The bar as two bodies, the volume not held by the skin, would bend a
# hundred times as far or drift freely.
@pytest.mark.parametrize("order,low,high", [
    (v.MeshElementOrder.FIRST, 0.7, 1.02),
    (v.MeshElementOrder.SECOND, 0.97, 1.03),
])
def test_filled_cantilever_bends_as_beam_theory_says(tmp_path, order, low, high):
    need_ccx()
    inp, root, tip, name = build_bar(tmp_path, order)
    deflection = solve(tmp_path, inp, root, tip, name)
    ratio = deflection / beam_deflection()
    assert low < ratio < high, f"{name}: tip deflection {deflection:.5g}, beam theory {beam_deflection():.5g}"
