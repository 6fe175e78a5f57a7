"""Second-order meshes of parts whose curved skin turns some 6-node
triangles over and some 10-node tetrahedra inside out as gmsh makes them
(curved midside nodes reaching past an element's opposite corner): the 2D
mesher and the fill mend them, and what they hand over is sound where a
solver looks. Every skin triangle's Jacobian is positive against its
corners' plane; in the exported INP every tetrahedron's Jacobian
determinant is positive at its nodes and at the 4-point Gauss rule, and
CalculiX solves the deck without a Jacobian error."""
import math
import os

import numpy
import pytest

import vorncore as v
from calculix import inp_blocks, need_ccx, node_set, run_ccx
from step_samples import step_sample

# The midside nodes' edges in gmsh's order (an INP's C3D10 lists the
# midside nodes of the edges 3-2 and 3-1 the other way round) and the
# barycentric coordinates of the nodes and of the usual Gauss rule, for the
# 10-node tetrahedron and the 6-node triangle.
C3D10_TO_GMSH = [0, 1, 2, 3, 4, 5, 6, 7, 9, 8]
GAUSS_A, GAUSS_B = (5 + 3 * math.sqrt(5)) / 20, (5 - math.sqrt(5)) / 20
SHAPES = {4: ([(0, 1), (1, 2), (2, 0), (3, 0), (3, 2), (3, 1)], (GAUSS_A, GAUSS_B)),
          3: ([(0, 1), (1, 2), (2, 0)], (2 / 3, 1 / 6))}


def jacobian_shares(x, corners):
    """For elements x (n x nodes x 3, gmsh's node order) of 4 corners
    (10-node tetrahedra) or 3 (6-node triangles) the smallest Jacobian
    determinant over the nodes and Gauss points, over that of the straight
    element of the corners; for a triangle the determinant is the cross
    product of the Jacobian's columns along the corners' normal."""
    edges, (a, b) = SHAPES[corners]
    points = ([[1.0 if k == c else 0.0 for k in range(corners)] for c in range(corners)] +
              [[0.5 if k in edge else 0.0 for k in range(corners)] for edge in edges] +
              [[a if k == g else b for k in range(corners)] for g in range(corners)])
    midside = {}
    for k, (i, j) in enumerate(edges):
        midside[(i, j)] = midside[(j, i)] = corners + k
    x = x - x[:, :1, :]

    def measure(u, w, t):
        if corners == 4:
            return numpy.einsum("ij,ij->i", u, numpy.cross(w, t))
        normal = numpy.cross(x[:, 1], x[:, 2])
        return numpy.einsum("ij,ij->i", numpy.cross(u, w), normal)

    straight = measure(*(x[:, k] for k in range(1, 4))) if corners == 4 else measure(x[:, 1], x[:, 2], None)
    smallest = numpy.full(len(x), numpy.inf)
    for at in points:
        # d x / d L_m of the quadratic shape functions.
        g = [(4 * at[m] - 1) * x[:, m] + sum(4 * at[j] * x[:, midside[(m, j)]] for j in range(corners) if j != m)
             for m in range(corners)]
        columns = [g[m] - g[0] for m in range(1, corners)] + [None] * (4 - corners)
        smallest = numpy.minimum(smallest, measure(*columns) / straight)
    return smallest


def prim():
    return v.Geometry3DPrimitives()


def point(x, y, z):
    return v.GeometryBasicOperations().make_point_xyz(x, y, z)


def axis(x, y, z):
    return v.GeometryBasicOperations().make_vector(x, y, z)


def boolean(solid, operation, *tools):
    for tool in tools:
        solid = v.GeometryBooleanOperations().make_boolean(solid, tool, operation, True)
        assert not solid.is_null()
    return solid


def box(x, y, z, dx, dy, dz):
    return prim().make_box_two_pnt(point(x, y, z), point(x + dx, y + dy, z + dz))


def screw():
    """A screw blank: a shaft with a conical tip and a head with a socket."""
    shaft = prim().make_cylinder_pnt_vec_r_h(point(0, 0, 0), axis(0, 0, 1), 3.0, 20.0)
    head = prim().make_cylinder_pnt_vec_r_h(point(0, 0, 20), axis(0, 0, 1), 5.0, 4.0)
    tip = prim().make_cone_pnt_vec_r1_r2_h(point(0, 0, -1.5), axis(0, 0, 1), 1.5, 3.0, 1.5)
    socket = prim().make_cylinder_pnt_vec_r_h(point(0, 0, 21), axis(0, 0, 1), 2.0, 5.0)
    return boolean(boolean(shaft, 3, head, tip), 2, socket)


def sample(name):
    return lambda: v.ImportOperations().import_step(step_sample(name), False)


# Parts, the element size as their box diagonal over a number, and whether
# gmsh's 2D mesh and fill at that size hold unsound triangles and
# tetrahedra the mends must mend.
PARTS = {
    "box with an off-centre torus void": (
        lambda: boolean(box(0, 0, 0, 60, 60, 30), 2,
                        prim().make_torus_pnt_vec_r_r(point(30, 30, 15), axis(0, 0, 1), 15.0, 5.0)), 20, False, True),
    "box with a tilted torus void": (
        lambda: boolean(box(0, 0, 0, 50, 40, 30), 2,
                        prim().make_torus_pnt_vec_r_r(point(22, 19, 14), axis(0.2, 0, 1), 11.0, 4.0)), 20, False, True),
    "box with a cylindrical and a spherical void": (
        lambda: boolean(box(0, 0, 0, 50, 30, 30), 2,
                        prim().make_cylinder_pnt_vec_r_h(point(10, 15, 5), axis(0, 0, 1), 4.0, 20.0),
                        prim().make_sphere_pnt_r(point(35, 15, 15), 6.0)), 20, False, True),
    "sphere with an off-centre void and a hole": (
        lambda: boolean(prim().make_sphere_r(25.0), 2, prim().make_sphere_pnt_r(point(5, 0, 0), 12.0),
                        prim().make_cylinder_pnt_vec_r_h(point(-15, 0, -5), axis(0, 0, 1), 3.0, 10.0)),
        20, False, True),
    "screw": (screw, 10, False, True),
    "as1_pe_203": (sample("as1_pe_203.stp"), 20, True, True),
    "Ventilator": (sample("Ventilator.stp"), 20, True, True),
    "face_recognition_sample_part": (sample("face_recognition_sample_part.stp"), 10, True, True),
}


def position(node_id):
    p = v.MasterMesh.get_node_definition(node_id).Position
    return (p.X(), p.Y(), p.Z())


def export_solids(export_dir):
    """The exported master mesh's nodes (by ID) and its C3D10 elements
    (node IDs in gmsh's order)."""
    assert v.MasterMesh.export_mesh_file(v.MeshFileFormat.INP, -1) is True
    nodes, elements = {}, []
    for keyword, data in inp_blocks(os.path.join(export_dir, "DefaultMasterMesh.inp")):
        upper = keyword.upper().replace(" ", "")
        if upper.startswith("*NODE") and not upper.startswith("*NODEPRINT"):
            for line in data:
                values = line.split(",")
                nodes[int(values[0])] = [float(x) for x in values[1:4]]
        elif upper.startswith("*ELEMENT") and "TYPE=C3D10" in upper.split(","):
            for line in data:
                ids = [int(x) for x in line.split(",")[1:]]
                elements.append([ids[k] for k in C3D10_TO_GMSH])
    return nodes, elements


@pytest.mark.parametrize("kind", sorted(PARTS))
def test_a_second_order_fill_holds_only_elements_a_solver_accepts(component, export_dir, tmp_path, kind, capfd):
    need_ccx()
    make, divisions, triangles_mended, mended = PARTS[kind]
    shape = make()
    assert not shape.is_null()
    box_ = v.ExtGeometryMeasureOperations(v.GeometryMeasureOperations()).bounding_box(shape, True)
    size = math.dist(box_[0::2], box_[1::2]) / divisions
    order = v.MeshElementOrder.SECOND
    capfd.readouterr()
    surface = v.MeshFactory().create_2d_mesh(shape, v.Mesh2DSettings(
        size, order, v.Mesh2DAlgorithmChoice.DELAUNAY, v.RecombineAll.FALSE, v.RecombinationAlgorithm.Blossom, 0.5,
        v.RecombineNodePositioning.TRUE, 5))
    assert surface.is_valid(), surface.get_error_message()
    assert ("Curved triangles: " in capfd.readouterr().out) == triangles_mended
    skin = [e.NodeIDs for e in surface.get_all_elements() if len(e.NodeIDs) == 6]
    positions = {n: surface.get_node_definition(n).Position for n in {n for nodes in skin for n in nodes}}
    shares = jacobian_shares(numpy.array([[(positions[n].X(), positions[n].Y(), positions[n].Z()) for n in nodes]
                                          for nodes in skin]), 3)
    assert shares.min() > 0, f"{int((shares <= 0).sum())} of {len(skin)} skin triangles are turned over"
    skin_item, volume_item = component("Skin"), component("Volume")
    triangles = set(component.model.add_mesh(skin_item, surface, {}, False).elements[0::5])
    capfd.readouterr()
    fill = v.Mesher3D.generate_3d_mesh(triangles, v.Mesh3DSettings(
        size, v.Target3DMeshType.TETRA, v.Mesh3DAlgorithmChoice.BASE_TETRAHEDRALIZATION, order))
    assert fill.is_valid(), fill.get_error_message()
    # gmsh's fill of these parts holds unsound elements: the mend ran.
    assert ("Curved tetrahedra: " in capfd.readouterr().out) == mended
    placed = component.model.add_mesh(volume_item, fill, {"4": int(v.SolverElementType.C3D4)}, False)
    # The skin's corners are the fill's: a mend never moves them.
    corners = {n for t in triangles for n in v.MasterMesh.get_element_definition(t).NodeIDs[:3]}
    assert corners <= set(placed.existingNodes)
    # So are its midside nodes: a skin node the mend moved is the master's,
    # moved there, and the master's skin triangles use it as the tetrahedra
    # do (each skin edge has one midside node, the triangles' and the
    # tetrahedra's), and stay sound.
    moved = dict(zip(placed.movedNodes[0::4], zip(placed.movedNodes[1::4], placed.movedNodes[2::4],
                                                  placed.movedNodes[3::4])))
    assert set(moved) <= set(placed.existingNodes)
    midside = {}
    for nodes in placed.connectivity:
        for k, (i, j) in enumerate(SHAPES[4][0]):
            midside.setdefault(frozenset((nodes[i], nodes[j])), set()).add(nodes[4 + k])
    skin = [v.MasterMesh.get_element_definition(t).NodeIDs for t in triangles]
    for nodes in skin:
        for k, (i, j) in enumerate(SHAPES[3][0]):
            assert midside[frozenset((nodes[i], nodes[j]))] == {nodes[3 + k]}, (nodes, i, j)
    skin_at = {n: position(n) for n in {n for nodes in skin for n in nodes}}
    for n, xyz in moved.items():
        assert skin_at[n] == pytest.approx(xyz, abs=1e-6)
    shares = jacobian_shares(numpy.array([[skin_at[n] for n in nodes] for nodes in skin]), 3)
    assert shares.min() > 0, f"{int((shares <= 0).sum())} of {len(skin)} skin triangles are turned over"

    nodes, elements = export_solids(export_dir)
    assert len(elements) == len(placed.connectivity)
    shares = jacobian_shares(numpy.array([[nodes[n] for n in element] for element in elements]), 4)
    assert shares.min() > 0, f"{int((shares <= 0).sum())} of {len(elements)} elements are inverted"

    # CalculiX: the solid elements, held at the nodes near one end and
    # pulled at the farthest node.
    lines = ["*NODE"] + [f"{n}, {x[0]!r}, {x[1]!r}, {x[2]!r}" for n, x in nodes.items()]
    lines += ["*ELEMENT, TYPE=C3D10, ELSET=SOLID"]
    lines += [", ".join(str(n) for n in [i + 1] + [e[k] for k in C3D10_TO_GMSH]) for i, e in enumerate(elements)]
    mesh_file = tmp_path / "solid.inp"
    mesh_file.write_text("\n".join(lines) + "\n")
    used = {n for element in elements for n in element}
    low, high = min(nodes[n][0] for n in used), max(nodes[n][0] for n in used)
    held = [n for n in used if nodes[n][0] < low + 0.1 * (high - low)]
    pulled = max(used, key=lambda n: nodes[n][0])
    deck = node_set("HELD", held) + node_set("PULLED", [pulled])
    deck += ["*MATERIAL, NAME=STEEL", "*ELASTIC", "210000.0, 0.3", "*SOLID SECTION, ELSET=SOLID, MATERIAL=STEEL",
             "*BOUNDARY", "HELD, 1, 3", "*STEP", "*STATIC", "*CLOAD", f"{pulled}, 1, 1.0",
             "*NODE PRINT, NSET=PULLED", "U", "*END STEP"]
    displacement = run_ccx(str(tmp_path / "ccx"), str(mesh_file), deck, job="part").rows("displacements", "PULLED")
    assert len(displacement) == 1 and displacement[0][1] > 0

    # Saved and loaded again, the model holds the moved nodes where they were.
    assert component.model.save_model()
    assert component.model.load_model(component.model.get_last_save_location())
    assert {n: position(n) for n in skin_at} == skin_at


def test_a_second_order_skin_left_with_no_turned_over_triangle(capfd):
    """Ventilator at its diagonal over 10: gmsh turns 162 of its 6-node
    triangles over against their corners, on curved faces too, and moving
    midside nodes one by one leaves some; the last resort straightens them."""
    shape = sample("Ventilator.stp")()
    assert not shape.is_null()
    box_ = v.ExtGeometryMeasureOperations(v.GeometryMeasureOperations()).bounding_box(shape, True)
    size = math.dist(box_[0::2], box_[1::2]) / 10
    capfd.readouterr()
    surface = v.MeshFactory().create_2d_mesh(shape, v.Mesh2DSettings(
        size, v.MeshElementOrder.SECOND, v.Mesh2DAlgorithmChoice.DELAUNAY, v.RecombineAll.FALSE,
        v.RecombinationAlgorithm.Blossom, 0.5, v.RecombineNodePositioning.TRUE, 5))
    assert surface.is_valid(), surface.get_error_message()
    assert "Curved triangles: " in capfd.readouterr().out
    skin = [e.NodeIDs for e in surface.get_all_elements() if len(e.NodeIDs) == 6]
    positions = {n: surface.get_node_definition(n).Position for n in {n for nodes in skin for n in nodes}}
    shares = jacobian_shares(numpy.array([[(positions[n].X(), positions[n].Y(), positions[n].Z()) for n in nodes]
                                          for nodes in skin]), 3)
    assert shares.min() > 0, f"{int((shares <= 0).sum())} of {len(skin)} skin triangles are turned over"


def partitioned(objects, tools):
    result = v.ExtGeometryBooleanOperations(v.GeometryBooleanOperations()).make_partition(
        objects, tools, [], [], int(v.SOLID), False, [], 0, False, False)
    assert not result.is_null()
    return result


def pin_through_a_box():
    def pin():
        return prim().make_cylinder_pnt_vec_r_h(point(20, 20, -10), axis(0, 0, 1), 3.0, 30.0)
    return partitioned([boolean(box(0, 0, 0, 40, 40, 10), 3, pin())], [box(0, 0, 0, 40, 40, 10), pin()])


def torus_in_a_box():
    return partitioned([box(0, 0, 0, 40, 40, 20)],
                       [prim().make_torus_pnt_vec_r_r(point(20, 20, 10), axis(0, 0, 1), 10.0, 4.0)])


# Parts partitioned into regions that share faces, and their element size as
# their box diagonal over a number: gmsh's fills of the regions hold unsound
# tetrahedra at the shared faces, whose mends move midside nodes there.
PARTITIONED = {
    "torus in a box": (torus_in_a_box, 8),
    # Finer: thin tetrahedra of both regions face each other across the
    # torus, and only the skin's midside nodes around them moved too keep
    # both sound.
    "torus in a box, finer": (torus_in_a_box, 13),
    "pin through a box": (pin_through_a_box, 6),
    "sphere in a sphere": (lambda: partitioned(
        [prim().make_sphere_r(20.0)], [prim().make_sphere_pnt_r(point(3, 0, 0), 10.0)]), 8),
}


def region_skins(compound, triangles):
    """The triangles that bound each solid of the compound: the patches of
    triangles joined across edges that only two of them share, each on the
    solids whose faces hold its nodes that no other patch uses."""
    nodes = {t: v.MasterMesh.get_element_definition(t).NodeIDs for t in triangles}
    users = {}
    for t, n in nodes.items():
        for i, j in SHAPES[3][0]:
            users.setdefault(frozenset((n[i], n[j])), []).append(t)
    patch = {t: t for t in nodes}

    def root(t):
        while patch[t] != t:
            t = patch[t]
        return t
    for pair in users.values():
        if len(pair) == 2:
            patch[root(pair[0])] = root(pair[1])
    patches = {}
    for t in nodes:
        patches.setdefault(root(t), []).append(t)
    owners = {}
    for key, members in patches.items():
        for t in members:
            for n in nodes[t][:3]:
                owners.setdefault(n, set()).add(key)
    shapes = v.ExtGeometryShapeOperations(v.GeometryShapeOperations())
    measure = v.ExtGeometryMeasureOperations(v.GeometryMeasureOperations())
    skins = []
    for solid in shapes.extract_shapes(compound, int(v.TopAbs_ShapeEnum.SOLID), False):
        faces = v.GeometryShapeOperations().make_compound(
            shapes.extract_shapes(solid, int(v.TopAbs_ShapeEnum.FACE), False))
        skin = set()
        for key, members in patches.items():
            inner = sorted({n for t in members for n in nodes[t][:3] if owners[n] == {key}})[:3]
            assert inner
            if max(measure.get_min_distance(faces, point(*position(n)))[0] for n in inner) < 1e-4:
                skin.update(members)
        skins.append(skin)
    return skins


@pytest.mark.parametrize("together", [False, True], ids=["fill and place each in turn", "fill all, then place"])
@pytest.mark.parametrize("kind", sorted(PARTITIONED))
def test_regions_filled_at_second_order_stay_joined_along_their_shared_faces(component, kind, together):
    """Each region of a partitioned part filled on its own and placed beside
    the others, either each filled once the one before is placed or all
    filled first: every edge of the mesh has one midside node (the regions
    share their faces' nodes, wherever a mend moved them), every element is
    sound, and the model reloads as it was saved."""
    make, divisions = PARTITIONED[kind]
    compound = make()
    box_ = v.ExtGeometryMeasureOperations(v.GeometryMeasureOperations()).bounding_box(compound, True)
    size = math.dist(box_[0::2], box_[1::2]) / divisions
    order = v.MeshElementOrder.SECOND
    surface = v.MeshFactory().create_2d_mesh(compound, v.Mesh2DSettings(
        size, order, v.Mesh2DAlgorithmChoice.DELAUNAY, v.RecombineAll.FALSE, v.RecombinationAlgorithm.Blossom, 0.5,
        v.RecombineNodePositioning.TRUE, 5))
    assert surface.is_valid(), surface.get_error_message()
    triangles = set(component.model.add_mesh(component("Skin"), surface, {}, False).elements[0::5])
    skins = region_skins(compound, triangles)
    assert len(skins) >= 2 and all(skins) and set().union(*skins) == triangles
    settings = v.Mesh3DSettings(size, v.Target3DMeshType.TETRA, v.Mesh3DAlgorithmChoice.BASE_TETRAHEDRALIZATION, order)

    def fill(skin):
        mesh = v.Mesher3D.generate_3d_mesh(skin, settings)
        assert mesh.is_valid(), mesh.get_error_message()
        return mesh
    fills = [fill(skin) for skin in skins] if together else [None] * len(skins)
    moved = 0
    for i, skin in enumerate(skins):
        placed = component.model.add_mesh(component(f"Region {i}"), fills[i] or fill(skin),
                                          {"4": int(v.SolverElementType.C3D4)}, False)
        moved += len(placed.movedNodes) // 4
    assert moved > 0  # the mends moved skin nodes the regions share

    elements = [e.NodeIDs for e in v.MasterMesh.get_all_elements() if len(e.NodeIDs) in (6, 10)]
    midside = {}
    for nodes in elements:
        corners = 4 if len(nodes) == 10 else 3
        for k, (i, j) in enumerate(SHAPES[corners][0]):
            midside.setdefault(frozenset((nodes[i], nodes[j])), set()).add(nodes[corners + k])
    torn = {tuple(sorted(edge)): ids for edge, ids in midside.items() if len(ids) > 1}
    assert not torn, f"{len(torn)} of {len(midside)} edges have two midside nodes, e.g. {next(iter(torn.items()))}"
    at = {n: position(n) for n in {n for nodes in elements for n in nodes}}
    for corners in (3, 4):
        shapes_ = [nodes for nodes in elements if len(nodes) == (6 if corners == 3 else 10)]
        shares = jacobian_shares(numpy.array([[at[n] for n in nodes] for nodes in shapes_]), corners)
        assert shares.min() > 0, f"{int((shares <= 0).sum())} of {len(shapes_)} elements are unsound"

    assert component.model.save_model()
    assert component.model.load_model(component.model.get_last_save_location())
    assert {n: position(n) for n in at} == at
    assert sorted(e.NodeIDs for e in v.MasterMesh.get_all_elements() if len(e.NodeIDs) in (6, 10)) == sorted(elements)
