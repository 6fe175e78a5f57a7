"""Meshes the engine makes, exported as INP, solve in CalculiX as they were
built: a plate in uniform tension carries F / A in every element, of first
and second order, in each of the three planes a face is made in (meshed
faces carry round-off coordinates such as -1.48e-16, which the file must
hold within the 20 characters a reader takes for a number)."""
import os

import numpy
import pytest

import vorncore as v
from calculix import need_ccx, node_set, run_ccx

E_MODULUS, POISSON = 210000.0, 0.3


def export_inp(export_dir):
    assert v.MasterMesh.export_mesh_file(v.MeshFileFormat.INP, -1) is True
    return os.path.join(export_dir, "DefaultMasterMesh.inp")


def element_types(inp_file):
    """The element types of the *Element lines of an INP file."""
    with open(inp_file) as text:
        return {line.split("type=")[1].split(",")[0] for line in text if line.startswith("*Element")}


def edge_loads(positions, second_order, total):
    """Nodal forces equivalent to a force spread evenly over a straight edge,
    given the positions of the edge's nodes along it: a span between
    neighbouring nodes shares its part half and half, a span of a second-order
    edge (end, middle, end) one, four and one sixth."""
    order = sorted(positions, key=positions.get)
    step, weights = (2, [1 / 6, 4 / 6, 1 / 6]) if second_order else (1, [0.5, 0.5])
    length = positions[order[-1]] - positions[order[0]]
    loads = dict.fromkeys(order, 0.0)
    for start in range(0, len(order) - 1, step):
        span = order[start:start + step + 1]
        share = total * (positions[span[-1]] - positions[span[0]]) / length
        for node, weight in zip(span, weights):
            loads[node] += weight * share
    return loads


# The plane of a face (make_face_h_w's orientation) by its axes: the width
# runs along the first, the height along the second, the normal is the third.
PLANES = {1: (0, 1, 2), 2: (1, 2, 0), 3: (2, 0, 1)}


@pytest.mark.parametrize("orientation", sorted(PLANES))
@pytest.mark.parametrize("order, elset, inp_type", [
    (v.MeshElementOrder.FIRST, "TRIANGLE_3NODE", "S3"),
    (v.MeshElementOrder.SECOND, "TRIANGLE_6NODE_SECOND_ORDER", "STRI65"),
])
def test_a_plate_in_uniform_tension_carries_f_over_a(component, export_dir, tmp_path, orientation, order, elset,
                                                     inp_type):
    need_ccx()
    length, width, thickness, force = 40.0, 10.0, 2.0, 1000.0
    settings = v.Mesh2DSettings.get_default_tria_mesh_settings(3.0)
    settings.set_element_order(order)
    mesh = v.MeshFactory().create_2d_mesh(v.Geometry3DPrimitives().make_face_h_w(width, length, orientation),
                                          settings)
    assert mesh.is_valid(), mesh.get_error_message()
    plate = component()
    component.model.add_mesh(plate, mesh, {str(int(v.ElementShape.TRIANGLE_3NODE)): int(v.SolverElementType.S3)},
                             False)
    inp = export_inp(export_dir)
    assert element_types(inp) == {inp_type}

    along, across, normal = PLANES[orientation]
    position = {n: v.MasterMesh.get_node_definition(n).Position for n in v.MasterMesh.get_active_node_ids()}
    coordinate = {n: (p.X(), p.Y(), p.Z()) for n, p in position.items()}
    low = min(c[along] for c in coordinate.values())
    high = max(c[along] for c in coordinate.values())
    assert high - low == pytest.approx(length)
    fixed = [n for n, c in coordinate.items() if abs(c[along] - low) < 1e-6]
    loaded = {n: c[across] for n, c in coordinate.items() if abs(c[along] - high) < 1e-6}
    corner = min(fixed, key=lambda n: coordinate[n][across])
    # Fixed along the load on one end, across it at one corner, and in the
    # plate's plane everywhere; the other end carries the force.
    lines = ["*MATERIAL, NAME=STEEL", "*ELASTIC", f"{E_MODULUS}, {POISSON}",
             f"*SHELL SECTION, ELSET={elset}, MATERIAL=STEEL", f"{thickness}"]
    lines += node_set("FIXED", fixed) + node_set("LOADED", loaded) + node_set("ALL", coordinate)
    lines += ["*BOUNDARY", f"FIXED, {along + 1}, {along + 1}", f"{corner}, {across + 1}, {across + 1}",
              f"ALL, {normal + 1}, {normal + 1}", "*STEP", "*STATIC", "*CLOAD"]
    loads = edge_loads(loaded, order == v.MeshElementOrder.SECOND, force)
    assert sum(loads.values()) == pytest.approx(force)
    lines += [f"{node}, {along + 1}, {load!r}" for node, load in loads.items()]
    lines += ["*NODE PRINT, NSET=LOADED", "U", f"*EL PRINT, ELSET={elset}", "S", "*END STEP"]
    printed = run_ccx(str(tmp_path / "job"), inp, lines)

    # Uniaxial: principal stresses F / A, 0 and 0 at every integration point
    # (ccx gives a shell's stresses in a frame of its own).
    stress = force / (width * thickness)
    stresses = printed.rows("stresses", elset)
    assert len(stresses) >= len(v.MasterMesh.get_all_elements())
    for row in stresses:
        sxx, syy, szz, sxy, sxz, syz = row[2:8]
        principal = numpy.linalg.eigvalsh([[sxx, sxy, sxz], [sxy, syy, syz], [sxz, syz, szz]])
        assert principal[2] == pytest.approx(stress, rel=0.01), row
        assert max(abs(principal[0]), abs(principal[1])) < 0.01 * stress, row
    stretch = force * length / (E_MODULUS * width * thickness)
    for row in printed.rows("displacements", "LOADED"):
        assert row[1 + along] == pytest.approx(stretch, rel=0.01), row
