"""Meshing geometry from Python: MeshFactory's 1D and 2D meshing and Mesher3D."""
import json
import math
import os
import re
import sys

import pytest

import processes
import vorncore as v

LINE, TRIANGLE, QUAD, POINT = 1, 2, 3, 15
TRIANGLE_6 = 9


def shapes(mesh):
    counts = {}
    for element in mesh.get_all_elements():
        key = int(element.ElementShape)
        counts[key] = counts.get(key, 0) + 1
    return counts


def tria(size):
    return v.Mesh2DSettings.get_default_tria_mesh_settings(size)


def settings_2d(size, algorithm, recombine, order=v.MeshElementOrder.FIRST):
    return v.Mesh2DSettings(size, order, algorithm, recombine, v.RecombinationAlgorithm.Blossom, 0.5,
                            v.RecombineNodePositioning.TRUE, 5)


@pytest.fixture(scope="module")
def face():
    """A 10 x 5 rectangle."""
    result = v.Geometry3DPrimitives().make_face_h_w(5.0, 10.0, 1)
    assert not result.is_null()
    return result


@pytest.fixture(scope="module")
def factory():
    return v.MeshFactory()


def line_positions(mesh):
    """End-node positions of every line element, per element."""
    result = []
    for element in mesh.get_all_elements():
        if int(element.ElementShape) == LINE:
            result.append([mesh.get_node_definition(n).Position for n in element.NodeIDs])
    return result


def extents(mesh):
    points = [p for line in line_positions(mesh) for p in line]
    return [(min(p.X() for p in points), max(p.X() for p in points)),
            (min(p.Y() for p in points), max(p.Y() for p in points)),
            (min(p.Z() for p in points), max(p.Z() for p in points))]


def test_create_2d_mesh_gives_a_valid_triangle_mesh(factory, face, capfd):
    mesh = factory.create_2d_mesh(face, tria(1.0))
    assert mesh.is_valid(), mesh.get_error_message()
    counts = shapes(mesh)
    assert QUAD not in counts
    assert 60 < counts[TRIANGLE] < 250
    spans = sorted(hi - lo for lo, hi in extents(mesh))
    assert spans == pytest.approx([0.0, 5.0, 10.0], abs=1e-6)
    out = capfd.readouterr().out
    assert ("ComputeMesh starting | elementSize=1.000000 elementOrder=0 algorithm=5 recombineAll=0 "
            "edgeSeeds=0") in out
    assert "Calling gmsh::model::mesh::generate(2)..." in out
    assert "ComputeMesh succeeded | generatedElements=%d" % sum(counts.values()) in out


def test_seeded_edge_gets_six_line_elements(factory, face, capfd):
    plain = factory.create_2d_mesh(face, tria(1.0))
    (x0, x1), (y0, y1), (z0, z1) = extents(plain)
    # The long edge: the axis spanning 10 units, at the low end of the 5-unit axis.
    axes = [(x0, x1), (y0, y1), (z0, z1)]
    long_axis = max(range(3), key=lambda a: axes[a][1] - axes[a][0])
    short_axis = next(a for a in range(3) if a != long_axis and axes[a][1] - axes[a][0] > 1)

    def point(t):
        c = [axes[0][0], axes[1][0], axes[2][0]]
        c[long_axis] = axes[long_axis][0] + t * (axes[long_axis][1] - axes[long_axis][0])
        return v.XYZ(*c)

    settings = tria(1.0)
    settings.set_edge_seeding([v.EdgeSeedingParameters(7, point(0.0), point(0.5), point(1.0))])
    capfd.readouterr()
    mesh = factory.create_2d_mesh(face, settings)
    assert mesh.is_valid(), mesh.get_error_message()

    def on_edge(p):
        return abs([p.X(), p.Y(), p.Z()][short_axis] - axes[short_axis][0]) < 1e-9

    on = [line for line in line_positions(mesh) if all(on_edge(p) for p in line)]
    assert len(on) == 6
    assert "using 7 nodes." in capfd.readouterr().out


@pytest.mark.parametrize("algorithm,recombine", [
    (v.Mesh2DAlgorithmChoice.DELAUNAY, v.RecombineAll.TRUE),
    (v.Mesh2DAlgorithmChoice.DELAUNAY_QUAD, v.RecombineAll.TRUE),
    (v.Mesh2DAlgorithmChoice.FRONTAL, v.RecombineAll.TRUE),
])
def test_recombination_gives_quadrilaterals(factory, face, algorithm, recombine):
    mesh = factory.create_2d_mesh(face, settings_2d(1.0, algorithm, recombine))
    assert mesh.is_valid(), mesh.get_error_message()
    counts = shapes(mesh)
    assert counts.get(QUAD, 0) > 20
    assert TRIANGLE not in counts


def test_fixed_boundary_leaves_one_line_element_per_curve(factory, face):
    mesh = factory.create_2d_mesh_fixed_boundary(face, tria(1.0))
    assert mesh.is_valid(), mesh.get_error_message()
    counts = shapes(mesh)
    assert counts[LINE] == 4
    assert counts[TRIANGLE] > 0


def test_second_order_gives_six_node_triangles(factory, face):
    mesh = factory.create_2d_mesh(face, settings_2d(1.0, v.Mesh2DAlgorithmChoice.DELAUNAY, v.RecombineAll.FALSE,
                                                    v.MeshElementOrder.SECOND))
    assert mesh.is_valid(), mesh.get_error_message()
    counts = shapes(mesh)
    assert TRIANGLE not in counts
    assert counts[TRIANGLE_6] > 60
    assert all(len(e.NodeIDs) == 6 for e in mesh.get_all_elements() if int(e.ElementShape) == TRIANGLE_6)


def test_create_1d_mesh_gives_line_elements_only(factory, face):
    mesh = factory.create_1d_mesh(face, v.Mesh1DSettings(1.0, v.MeshElementOrder.FIRST))
    assert mesh.is_valid()
    counts = shapes(mesh)
    assert counts[LINE] == 30
    # Besides the lines only the points gmsh keeps on the curves' end vertices.
    assert set(counts) <= {LINE, POINT}


NOTHING_TO_MESH = {
    "null": "Nothing to mesh: the geometry object holds no shape.",
    "empty compound": None,
    "point": None,
    "edge": None,
}


def nothing_to_mesh(kind):
    basic = v.GeometryBasicOperations()
    if kind == "null":
        result = v.Geometry3DPrimitives().make_face_h_w(0.0, 0.0, 1)
        assert result.is_null()
        return result
    if kind == "empty compound":
        return v.GeometryShapeOperations().make_compound([])
    if kind == "point":
        return basic.make_point_xyz(1.0, 2.0, 3.0)
    return basic.make_line_two_pnt(basic.make_point_xyz(0, 0, 0), basic.make_point_xyz(10, 0, 0))  # "edge"


@pytest.mark.parametrize("kind,call", [
    (kind, call) for kind in ("null", "empty compound", "point")
    for call in ("create_1d_mesh", "create_2d_mesh", "create_2d_mesh_fixed_boundary")] + [
    ("edge", "create_2d_mesh"), ("edge", "create_2d_mesh_fixed_boundary")])
def test_a_shape_with_nothing_to_mesh_gives_an_invalid_mesh_that_says_why(factory, kind, call, capfd):
    one_d = call == "create_1d_mesh"
    settings = v.Mesh1DSettings(1.0, v.MeshElementOrder.FIRST) if one_d else tria(1.0)
    capfd.readouterr()
    mesh = getattr(factory, call)(nothing_to_mesh(kind), settings)
    message = NOTHING_TO_MESH[kind] or "Nothing to mesh: the shape holds no %s." % ("edge" if one_d else "face")
    assert not mesh.is_valid()
    assert mesh.get_error_message() == message
    assert mesh.get_all_elements() == []
    out = capfd.readouterr().out
    assert ("Provided a null face for meshing!" if kind == "null" else message) in out
    assert ("Returning a failed mesh result." in out) == (not one_d)
    assert ("ComputeMesh called on invalid Mesher2D instance." in out) == (call == "create_2d_mesh")


def test_shapes_with_something_to_mesh_are_meshed(factory, face):
    """The healthy side of the test above: a face, its edges, a lone edge."""
    edge = nothing_to_mesh("edge")
    for call, shape, settings in (("create_1d_mesh", face, v.Mesh1DSettings(1.0, v.MeshElementOrder.FIRST)),
                                  ("create_1d_mesh", edge, v.Mesh1DSettings(1.0, v.MeshElementOrder.FIRST)),
                                  ("create_2d_mesh", face, tria(1.0)),
                                  ("create_2d_mesh_fixed_boundary", face, tria(1.0))):
        mesh = getattr(factory, call)(shape, settings)
        assert mesh.is_valid() and mesh.get_error_message() == "", (call, mesh.get_error_message())
        assert mesh.get_all_elements()


@pytest.mark.parametrize("size,seed,text", [
    (0.0, 0, "element size must be a positive number, got 0"),
    (-1.0, 0, "element size must be a positive number, got -1"),
    (math.nan, 0, "element size must be a positive number, got nan"),
    # gmsh would ignore the size and make a coarse mesh.
    (1e-12, 0, "the element size 1e-12 would make about"),
    # gmsh would work on the seed for hours.
    (1.0, 2000000, "the element size 1 with edge seeds of 2000000 nodes would make about"),
])
def test_bad_element_size_raises_value_error(factory, face, size, seed, text):
    settings = tria(size)
    if seed:
        settings.set_edge_seeding([v.EdgeSeedingParameters(seed, v.XYZ(-5, -2.5, 0), v.XYZ(0, -2.5, 0),
                                                           v.XYZ(5, -2.5, 0))])
    with pytest.raises(ValueError, match=text):
        factory.create_2d_mesh(face, settings)
    if not seed:
        with pytest.raises(ValueError, match=text):
            factory.create_1d_mesh(face, v.Mesh1DSettings(size, v.MeshElementOrder.FIRST))


@pytest.mark.parametrize("bad", [math.nan, math.inf, -math.inf], ids=str)
def test_settings_numbers_that_are_not_finite_raise_value_error(factory, face, bad):
    quality = tria(1.0)
    quality.set_recombine_minimum_quality(bad)
    seeded = tria(1.0)
    seeded.set_edge_seeding([v.EdgeSeedingParameters(4, v.XYZ(-5, -2.5, 0), v.XYZ(0, bad, 0),
                                                     v.XYZ(5, -2.5, 0))])
    for settings, text in ((quality, "minimum quality must be a finite number"),
                           (seeded, "edge seed must hold finite coordinates")):
        for call in (factory.create_2d_mesh, factory.create_2d_mesh_fixed_boundary):
            with pytest.raises(ValueError, match="2D mesher: the .*" + text):
                call(face, settings)


def test_wrong_argument_types_raise_type_error(factory, face):
    with pytest.raises(TypeError):
        factory.create_2d_mesh(None, tria(1.0))
    with pytest.raises(TypeError):
        factory.create_1d_mesh(face, tria(1.0))
    with pytest.raises(TypeError):
        v.Mesher3D()


def test_export_directory_is_shared_by_every_factory(tmp_path):
    previous = v.MeshFactory.get_export_directory()
    try:
        v.MeshFactory.set_export_directory(str(tmp_path))
        assert v.MeshFactory().get_export_directory() == str(tmp_path)
    finally:
        v.MeshFactory.set_export_directory(previous)


def settings_3d(size=1.0, order=v.MeshElementOrder.FIRST):
    return v.Mesh3DSettings(size, v.Target3DMeshType.TETRA, v.Mesh3DAlgorithmChoice.BASE_TETRAHEDRALIZATION, order)


@pytest.mark.parametrize("ids,message", [
    (set(), "No boundary element was given: a 3D fill needs the 2D elements that close the volume."),
    ({987654, 987655}, "2 of the boundary IDs name no 2D element of the master mesh (987654, 987655)."),
])
def test_generate_3d_mesh_without_boundary_elements_returns_an_invalid_mesh(ids, message, capfd):
    mesh = v.Mesher3D.generate_3d_mesh(ids, settings_3d())
    assert not mesh.is_valid()
    assert mesh.get_error_message() == message
    out = capfd.readouterr().out
    assert "Generate3DMesh starting | boundaryElements=%d" % len(ids) in out
    assert "3D Mesh generation failed: " + message in out
    # The master mesh's model stays usable.
    assert isinstance(v.MasterMesh.get_all_node_ids(), list)


@pytest.mark.parametrize("size,text", [
    (math.nan, "got nan"), (0.0, "got 0"), (-1.0, "got -1"),
    (1e-12, "the element size 1e-12 would make about 6.79e\\+37 elements"),
])
def test_generate_3d_mesh_refuses_sizes_that_are_no_positive_number_or_too_fine(master_box, size, text):
    corners, triangles = master_box(7300, (300.0, 0.0, 0.0))
    with pytest.raises(ValueError, match="3D mesher: .*" + text):
        v.Mesher3D.generate_3d_mesh(set(triangles), settings_3d(size))


QUASI_STRUCTURED_QUADS = v.Mesh2DAlgorithmChoice(11)


def test_quasi_structured_quads_give_quadrilaterals(factory, face):
    mesh = factory.create_2d_mesh(face, settings_2d(1.0, QUASI_STRUCTURED_QUADS, v.RecombineAll.FALSE))
    assert mesh.is_valid(), mesh.get_error_message()
    counts = shapes(mesh)
    assert counts.get(QUAD, 0) > 20
    assert TRIANGLE not in counts


def test_gmsh_failure_returns_an_invalid_mesh_and_the_session_survives(factory, face, capfd):
    # One seeded side cannot take the structured arrangement of the quadrangle mode.
    plain = factory.create_2d_mesh(face, tria(1.0))
    (x0, x1), (y0, y1), (z0, z1) = extents(plain)
    settings = settings_2d(1.0, QUASI_STRUCTURED_QUADS, v.RecombineAll.FALSE)
    corner = v.XYZ(x0, y0, z0)
    if x1 - x0 > 1:
        far, mid = v.XYZ(x1, y0, z0), v.XYZ((x0 + x1) / 2, y0, z0)
    else:
        far, mid = v.XYZ(x0, y1, z0), v.XYZ(x0, (y0 + y1) / 2, z0)
    settings.set_edge_seeding([v.EdgeSeedingParameters(4, corner, mid, far)])
    capfd.readouterr()
    mesh = factory.create_2d_mesh(face, settings)
    assert not mesh.is_valid()
    out = capfd.readouterr().out
    assert "Failed to create 2D mesh!: " + mesh.get_error_message() in out
    assert "Returning a failed mesh result." in out
    again = factory.create_2d_mesh(face, tria(2.0))
    assert again.is_valid()
    assert shapes(again)[TRIANGLE] > 0


# Corners of a box and its six sides as quads of corner indices, each quad
# ordered so that its normal points out of the box.
BOX_QUADS = [(0, 2, 3, 1), (4, 5, 7, 6), (0, 1, 5, 4), (2, 6, 7, 3), (0, 4, 6, 2), (1, 3, 7, 5)]


def box_corners(origin, side):
    x, y, z = origin
    return [(x + i * side, y + j * side, z + k * side) for k in (0, 1) for j in (0, 1) for i in (0, 1)]


@pytest.fixture
def master_box(component):
    """Places box surfaces of 12 triangles in the master mesh (a component
    mesh per label, coordinates unique to each box) and removes them
    afterwards; place.components maps the labels to the components."""
    placed = []

    def place(label, origin, side=2.0, triangles=12):
        component_id = place.components.setdefault(label, component(f"Box {label}"))
        nodes = v.MasterMesh.add_nodes([v.XYZ(*p) for p in box_corners(origin, side)], False)
        assert len(nodes) == 8
        ids = [n.NodeId for n in nodes]
        connectivity = []
        for a, b, c, d in BOX_QUADS:
            connectivity += [ids[a], ids[b], ids[c], ids[a], ids[c], ids[d]]
        connectivity = connectivity[:3 * triangles]
        data = v.ElementData(connectivity, [v.SolverElementType.S3] * triangles)
        transaction = v.MasterMesh.add_elements(
            component_id, [v.ElementShape.TRIANGLE_3NODE], ids, [], [data], [],
            v.ElementAttributes([1.0] * 6, 0.0, v.GenericElementType.NOT_SPECIFIED), False)
        elements = transaction.elements[0::5]
        assert len(elements) == triangles
        placed.append(elements)
        return {n.NodeId: n.Position for n in nodes}, elements

    place.components = {}
    yield place
    for elements in placed:
        v.MasterMesh.delete_elements(set(elements), [])


def xyz(p):
    return (p.X(), p.Y(), p.Z())


def tetrahedron_volume(mesh, element):
    """Unsigned volume spanned by the four corner nodes (listed first at either order)."""
    a, b, c, d = (xyz(mesh.get_node_definition(n).Position) for n in element.NodeIDs[:4])
    u, w, t = ([q[i] - a[i] for i in range(3)] for q in (b, c, d))
    return abs(u[0] * (w[1] * t[2] - w[2] * t[1]) - u[1] * (w[0] * t[2] - w[2] * t[0]) +
               u[2] * (w[0] * t[1] - w[1] * t[0])) / 6.0


@pytest.mark.parametrize("order,shape,node_count", [
    (v.MeshElementOrder.FIRST, v.ElementShape.TETRAHEDRON_4NODE, 4),
    (v.MeshElementOrder.SECOND, v.ElementShape.TETRAHEDRON_10NODE_SECOND_ORDER, 10),
])
def test_closed_box_fills_with_tetrahedra_on_the_masters_nodes(master_box, order, shape, node_count, capfd):
    component = 7100 + int(order)
    corners, triangles = master_box(component, (100.0 + 10 * int(order), 0.0, 0.0))
    capfd.readouterr()
    mesh = v.Mesher3D.generate_3d_mesh(set(triangles), settings_3d(1.0, order))
    assert mesh.is_valid(), mesh.get_error_message()
    assert "3D Mesh generation succeeded." in capfd.readouterr().out

    elements = mesh.get_all_elements()
    volume = [e for e in elements if v.MasterMesh.get_element_dimension_by_type(e.ElementShape) == 3]
    # The tetrahedra fill the 2 x 2 x 2 box exactly: no gap, no overlap.
    assert len(volume) >= 5
    assert sum(tetrahedron_volume(mesh, e) for e in volume) == pytest.approx(8.0)
    assert {e.ElementShape for e in volume} == {shape}
    assert all(len(e.NodeIDs) == node_count for e in volume)

    # The box's corners are the master's nodes, under their IDs and at their places.
    used = {n for e in volume for n in e.NodeIDs}
    for node_id, position in corners.items():
        assert node_id in used
        assert xyz(mesh.get_node_definition(node_id).Position) == pytest.approx(xyz(position), abs=1e-9)
    if node_count == 4:
        # No node but the master's corners lies on the box's surface.
        lo = [min(xyz(p)[a] for p in corners.values()) for a in range(3)]
        hi = [max(xyz(p)[a] for p in corners.values()) for a in range(3)]
        on_surface = {n for n in used
                      if any(abs(xyz(mesh.get_node_definition(n).Position)[a] - bound[a]) < 1e-9
                             for bound in (lo, hi) for a in range(3))}
        assert on_surface == set(corners)
    # The master mesh keeps its surface and gains no volume elements.
    for element_id in triangles:
        assert v.MasterMesh.get_element_definition(element_id).ElementShape == v.ElementShape.TRIANGLE_3NODE
    assert not any(e.ElementReferences.ComponentMeshId == component and
                   v.MasterMesh.get_element_dimension_by_type(e.ElementShape) == 3
                   for e in v.MasterMesh.get_all_elements())


def test_open_box_is_refused_at_once_and_leaves_the_master_mesh_intact(master_box, capfd):
    corners, triangles = master_box(7120, (300.0, 0.0, 0.0), triangles=11)
    capfd.readouterr()
    mesh = v.Mesher3D.generate_3d_mesh(set(triangles), settings_3d())
    assert not mesh.is_valid()
    message = mesh.get_error_message()
    # The missing triangle leaves its three sides open.
    assert message == ("The boundary elements do not form closed shells: 3 edges are open (used by one element "
                       "only); every edge must be shared by exactly two of them.")
    out = capfd.readouterr().out
    assert "3D Mesh generation failed: " + message in out
    assert "Attempting 3D mesh generation" not in out and "GMSH session reset" not in out

    # The master still holds the box's nodes and triangles ...
    active = set(v.MasterMesh.get_active_node_ids())
    for node_id, position in corners.items():
        assert node_id in active
        assert xyz(v.MasterMesh.get_node_definition(node_id).Position) == pytest.approx(xyz(position))
    for element_id in triangles:
        element = v.MasterMesh.get_element_definition(element_id)
        assert element.ElementShape == v.ElementShape.TRIANGLE_3NODE
        assert set(element.NodeIDs) <= set(corners)
    # ... and stays the mesh that edits go to: closing the box lets it fill.
    ids = list(corners)
    a, b, c, d = (ids[i] for i in BOX_QUADS[-1])
    closing = v.MasterMesh.add_element(master_box.components[7120], v.ElementShape.TRIANGLE_3NODE,
                                       v.ElementData([a, c, d], [v.SolverElementType.S3])).elements[0]
    triangles.append(closing)
    again = v.Mesher3D.generate_3d_mesh(set(triangles), settings_3d())
    assert again.is_valid(), again.get_error_message()


def place_unsewn(component_id, squares):
    """Places each square (four corner positions) as two triangles over four
    nodes of its own, as faces meshed one at a time are: neighbouring squares
    touch on coincident, distinct nodes. Gives the triangles' IDs."""
    triangles = []
    for square in squares:
        ids = [n.NodeId for n in v.MasterMesh.add_nodes([v.XYZ(*p) for p in square], False)]
        a, b, c, d = ids
        data = v.ElementData([a, b, c, a, c, d], [v.SolverElementType.S3] * 2)
        transaction = v.MasterMesh.add_elements(
            component_id, [v.ElementShape.TRIANGLE_3NODE], ids, [], [data], [],
            v.ElementAttributes([1.0] * 6, 0.0, v.GenericElementType.NOT_SPECIFIED), False)
        triangles += transaction.elements[0::5]
    return triangles


UNSEWN = {
    # The six sides of a 2 x 2 x 2 box: merged, a closed surface.
    "box": ([[box_corners((500.0, 0.0, 0.0), 2.0)[i] for i in quad] for quad in BOX_QUADS],
            "24 edges are open (used by one element only); every edge must be shared by exactly two of them. "
            "Every open edge has a partner on coincident nodes (within 1e-05 of one another): merging the "
            "coincident nodes of these elements at that tolerance would close it.",
            None),
    # Three squares in a row: merged, a flat sheet, open along its rim. No
    # advice: the merge would not close it.
    "sheet": ([[(x, 0.0, 0.0), (x + 1, 0.0, 0.0), (x + 1, 1.0, 0.0), (x, 1.0, 0.0)] for x in (600.0, 601.0, 602.0)],
              "12 edges are open (used by one element only); every edge must be shared by exactly two of them. "
              "4 of the open edges have a partner on coincident nodes (within 1e-05 of one another), but merging "
              "coincident nodes would not close the boundary: 8 edges would stay open.",
              "8 edges are open (used by one element only); every edge must be shared by exactly two of them."),
}


@pytest.mark.parametrize("kind", sorted(UNSEWN))
def test_unsewn_faces_are_refused_at_once_and_fill_once_merged_into_a_closed_surface(component, kind, capfd):
    squares, reason, merged_reason = UNSEWN[kind]
    component_id = component("Unsewn " + kind)
    triangles = place_unsewn(component_id, squares)
    capfd.readouterr()
    mesh = v.Mesher3D.generate_3d_mesh(set(triangles), settings_3d())
    assert not mesh.is_valid()
    assert mesh.get_error_message() == "The boundary elements do not form closed shells: " + reason
    out = capfd.readouterr().out
    assert "Attempting 3D mesh generation" not in out and "GMSH session reset" not in out

    transactions = v.MasterMesh.merge_by_elements(triangles, 1e-6, {}, False)
    merged = [e for t in transactions[:-1] for e in t.elements[0::5]]
    assert len(merged) == len(triangles)
    mesh = v.Mesher3D.generate_3d_mesh(set(merged), settings_3d())
    if merged_reason is None:
        assert mesh.is_valid(), mesh.get_error_message()
        volume = [e for e in mesh.get_all_elements() if v.MasterMesh.get_element_dimension_by_type(e.ElementShape) == 3]
        assert sum(tetrahedron_volume(mesh, e) for e in volume) == pytest.approx(8.0)
    else:
        assert not mesh.is_valid()
        assert mesh.get_error_message() == "The boundary elements do not form closed shells: " + merged_reason


def place_skin(component_id, points, triangles):
    """Places triangles over nodes of their own at the points (triangles as
    triples of point indices) in the component; gives the node IDs and the
    triangles' IDs."""
    ids = [n.NodeId for n in v.MasterMesh.add_nodes([v.XYZ(*p) for p in points], False)]
    data = v.ElementData([ids[i] for t in triangles for i in t], [v.SolverElementType.S3] * len(triangles))
    transaction = v.MasterMesh.add_elements(
        component_id, [v.ElementShape.TRIANGLE_3NODE], ids, [], [data], [],
        v.ElementAttributes([1.0] * 6, 0.0, v.GenericElementType.NOT_SPECIFIED), False)
    return ids, list(transaction.elements[0::5])


def box_with_node_on_edge(origin):
    """A closed 2 x 2 x 2 box skin whose bottom face is a fan around its
    centre x and whose edge from corner 0 to corner 1 holds a node m at its
    middle, used by the bottom and the front face. Gives the points (the
    corners 0 to 7, then m = 8 and x = 9) and the triangles."""
    points = box_corners(origin, 2.0)
    ox, oy, oz = origin
    points += [(ox + 1.0, oy, oz), (ox + 1.0, oy + 1.0, oz)]
    m, x = 8, 9
    bottom = [(0, m, x), (m, 1, x), (1, 3, x), (3, 2, x), (2, 0, x)]
    front = [(0, m, 4), (m, 5, 4), (m, 1, 5)]
    others = [t for a, b, c, d in BOX_QUADS[1:2] + BOX_QUADS[3:] for t in ((a, b, c), (a, c, d))]
    return points, bottom + front + others


def flat_by_hand(component_id):
    """The box with the bottom face's triangle (0, m, x) replaced by the flat
    (0, m, 1), two of (m, 1, x)'s sides and x's other triangles folded onto
    the bottom's corners: corners 0, m and 1 lie on one line."""
    points, triangles = box_with_node_on_edge((900.0, 0.0, 0.0))
    m = 8
    bottom = [(0, m, 1), (0, 1, 3), (0, 3, 2)]
    ids, placed = place_skin(component_id, points, bottom + triangles[5:])
    return placed, placed[0]


def merged_box(component_id, origin, target):
    """The box with a node on an edge whose centre node x is merged onto the
    corner target: the bottom face's triangles over x are rebuilt over the
    corner, and the two that use it already collapse. Gives the node IDs and
    the skin's triangles."""
    points, triangles = box_with_node_on_edge(origin)
    ids, placed = place_skin(component_id, points, triangles)
    transactions = v.MasterMesh.merge_nodes([ids[9]], ids[target], {}, False)
    merged = [e for t in transactions[:-1] for e in t.elements[0::5]]
    assert len(merged) == 3
    return ids, placed[5:] + merged


def flat_by_merge(component_id):
    """The box whose centre node x is merged onto corner 0: (m, 1, x)
    becomes (m, 1, 0), whose corners lie on one line."""
    ids, skin = merged_box(component_id, (920.0, 0.0, 0.0), 0)
    flat = [e for e in skin if set(v.MasterMesh.get_element_definition(e).NodeIDs) == {ids[8], ids[1], ids[0]}]
    assert len(flat) == 1
    return skin, flat[0]


@pytest.mark.parametrize("make", [flat_by_hand, flat_by_merge], ids=["by hand", "by merge_nodes"])
def test_a_closed_skin_with_a_triangle_of_no_area_is_refused_before_gmsh(component, make, capfd):
    triangles, flat = make(component("Flat " + make.__name__))
    capfd.readouterr()
    mesh = v.Mesher3D.generate_3d_mesh(set(triangles), settings_3d(0.5))
    assert not mesh.is_valid()
    assert mesh.get_error_message() == (
        "Boundary element %d has no area: its corners lie on one line, within a billionth of the boundary's size; "
        "a 3D fill needs boundary elements of positive area." % flat)
    out = capfd.readouterr().out
    assert "Attempting 3D mesh generation" not in out and "GMSH session reset" not in out


HEALTHY_NEIGHBOURS = {
    # The box with the node on its edge, as placed.
    "placed": lambda component_id: place_skin(component_id, *box_with_node_on_edge((940.0, 0.0, 0.0)))[1],
    # Its centre node merged onto corner 3 instead: every triangle left is whole.
    "merged": lambda component_id: merged_box(component_id, (960.0, 0.0, 0.0), 3)[1],
}


@pytest.mark.parametrize("kind", sorted(HEALTHY_NEIGHBOURS))
def test_the_same_skins_without_a_flat_triangle_fill(component, kind):
    triangles = HEALTHY_NEIGHBOURS[kind](component("Healthy " + kind))
    mesh = v.Mesher3D.generate_3d_mesh(set(triangles), settings_3d(0.5))
    assert mesh.is_valid(), mesh.get_error_message()
    volume = [e for e in mesh.get_all_elements() if v.MasterMesh.get_element_dimension_by_type(e.ElementShape) == 3]
    assert sum(tetrahedron_volume(mesh, e) for e in volume) == pytest.approx(8.0)
    assert min(tetrahedron_volume(mesh, e) for e in volume) > 1e-6


def place_polygons(component_id, polygons):
    """Places each polygon (corner positions) as a fan of triangles from its
    first corner over nodes of its own, as faces meshed one at a time are.
    Gives the triangles' IDs."""
    triangles = []
    for polygon in polygons:
        fan = [(0, k, k + 1) for k in range(1, len(polygon) - 1)]
        triangles += place_skin(component_id, polygon, fan)[1]
    return triangles


def chamfered_prism(origin, width):
    """The faces of a 2 x 2 x 2 box whose vertical edge at (2, 2) is cut by
    a face width wide: a pentagon at the bottom and at the top, five sides."""
    x, y, z = origin
    d = width / math.sqrt(2.0)
    section = [(x, y), (x + 2, y), (x + 2, y + 2 - d), (x + 2 - d, y + 2), (x, y + 2)]
    bottom = [(px, py, z) for px, py in section]
    top = [(px, py, z + 2.0) for px, py in section]
    sides = [[bottom[k], bottom[(k + 1) % 5], top[(k + 1) % 5], top[k]] for k in range(5)]
    return [bottom, top] + sides


def faces_meshed_one_at_a_time(ops, component, order):
    """A kit-made 4 x 3 x 2 box whose faces are meshed one at a time, each
    placed in the master mesh as a mesh of its own. Gives the triangles."""
    box = ops.box_at(700.0, 0.0, 0.0, 4.0, 3.0, 2.0)
    item = component("Faces " + str(order))
    triangles = []
    for face in ops.faces(box):
        surface = v.MeshFactory().create_2d_mesh(face, settings_2d(0.7, v.Mesh2DAlgorithmChoice.DELAUNAY,
                                                                   v.RecombineAll.FALSE, order))
        assert surface.is_valid(), surface.get_error_message()
        triangles += list(component.model.add_mesh(item, surface, {}, False).elements[0::5])
    return triangles


ADVICE = re.compile(r".* Every open edge has a partner on coincident nodes \(within ([0-9.e+-]+) of one another\): "
                    r"merging the coincident nodes of these elements at that tolerance would close it\.")
NO_ADVICE = " of one another), but merging coincident nodes would not close the boundary: "


def test_first_order_faces_meshed_one_at_a_time_are_advised_to_merge_and_merged_they_fill(ops, component):
    triangles = faces_meshed_one_at_a_time(ops, component, v.MeshElementOrder.FIRST)
    mesh = v.Mesher3D.generate_3d_mesh(set(triangles), settings_3d(0.7))
    assert not mesh.is_valid()
    advice = ADVICE.fullmatch(mesh.get_error_message())
    assert advice, mesh.get_error_message()
    # Following the advice closes the skin: the merged faces fill the box.
    transactions = v.MasterMesh.merge_by_elements(triangles, float(advice.group(1)), {}, False)
    merged = [e for t in transactions[:-1] for e in t.elements[0::5]]
    assert len(merged) == len(triangles)
    mesh = v.Mesher3D.generate_3d_mesh(set(merged), settings_3d(0.7))
    assert mesh.is_valid(), mesh.get_error_message()
    volume = [e for e in mesh.get_all_elements() if v.MasterMesh.get_element_dimension_by_type(e.ElementShape) == 3]
    assert sum(tetrahedron_volume(mesh, e) for e in volume) == pytest.approx(24.0)


@pytest.mark.parametrize("case", ["second order", "face 1e-8 wide"])
def test_faces_a_merge_cannot_close_get_no_advice_to_merge(ops, component, case):
    if case == "second order":
        # The merges rebuild first-order elements only.
        triangles = faces_meshed_one_at_a_time(ops, component, v.MeshElementOrder.SECOND)
        reason = ("Every open edge has a partner on coincident nodes (within 1e-05" + NO_ADVICE +
                  "the merge rebuilds first-order elements only.")
    else:
        # Merged, the narrow face's triangles and the two pentagons'
        # triangles at its ends would collapse. The rims of the narrow face
        # lie on coincident nodes of two faces each; its ends, on one point.
        triangles = place_polygons(component("Narrow face"), chamfered_prism((800.0, 0.0, 0.0), 1e-8))
        reason = ("30 edges are open (used by one element only); every edge must be shared by exactly two of them. "
                  "22 of the open edges have a partner on coincident nodes (within 1e-05" + NO_ADVICE +
                  "it would collapse 4 elements.")
    mesh = v.Mesher3D.generate_3d_mesh(set(triangles), settings_3d(0.7))
    assert not mesh.is_valid()
    message = mesh.get_error_message()
    assert message.startswith("The boundary elements do not form closed shells: ")
    assert message.endswith(" " + reason), message
    assert "would close" not in message


FILL_WORKER = r'''
import json, os, sys
import vorncore as v

model = v.Model(v.ModelConfiguration("Fill", sys.argv[1], "geo", "mesh"))
model.clear_model()
item = model.add_file("Box", model.add_container("Mesh").get_instance_id()).get_instance_id()
model.add_mesh(item, v.Mesh(True), {}, False)
# Boxes given as x, y, z and side, each of 12 triangles, and, for a cavity,
# True: its triangles face into the void.
triangles = []
for x, y, z, side, *cavity in json.loads(sys.argv[4]):
    corners = [(x + side * i, y + side * j, z + side * k) for k in (0, 1) for j in (0, 1) for i in (0, 1)]
    ids = [n.NodeId for n in v.MasterMesh.add_nodes([v.XYZ(*p) for p in corners], False)]
    connectivity = []
    for quad in json.loads(sys.argv[2]):
        a, b, c, d = reversed(quad) if cavity else quad
        connectivity += [ids[a], ids[b], ids[c], ids[a], ids[c], ids[d]]
    triangles += v.MasterMesh.add_elements(
        item, [v.ElementShape.TRIANGLE_3NODE], ids, [], [v.ElementData(connectivity, [v.SolverElementType.S3] * 12)],
        [], v.ElementAttributes([1.0] * 6, 0.0, v.GenericElementType.NOT_SPECIFIED), False).elements[0::5]
settings = v.Mesh3DSettings(1.0, v.Target3DMeshType.TETRA, v.Mesh3DAlgorithmChoice.BASE_TETRAHEDRALIZATION,
                            v.MeshElementOrder.FIRST)
# The fault, then none: the session goes on.
for fault in (sys.argv[3], ""):
    os.environ["VORN_GMSH_FAULT"] = fault
    mesh = v.Mesher3D.generate_3d_mesh(set(triangles), settings)
    tetrahedra = [e for e in mesh.get_all_elements() if len(e.NodeIDs) == 4 and
                  v.MasterMesh.get_element_dimension_by_type(e.ElementShape) == 3]
    print("RESULT " + json.dumps([mesh.is_valid(), mesh.get_error_message(), len(tetrahedra)]), flush=True)
'''


CRASHED = "Failed to generate 3D volume mesh: the Delaunay attempt crashed inside gmsh (%s)."
ONE_BOX = [[0.0, 0.0, 0.0, 2.0]]


@pytest.mark.parametrize("fault,outcome,boxes", [
    ("segv", re.escape(CRASHED % "the child process ended with signal 11 (Segmentation fault)"), ONE_BOX),
    ("abort", re.escape(CRASHED % "the child process ended with signal 6 (Aborted)"), ONE_BOX),
    ("error-once", None, ONE_BOX),
    # gmsh hands back a tetrahedron of no volume (and its neighbours,
    # folded over the moved node): the fill is not valid.
    ("flat", r"3D mesh generation produced [1-9]\d* of \d+ tetrahedra with zero or negative volume; a valid fill "
             r"holds none\. Possible causes: boundary elements that are nearly flat, touch or cross\.", ONE_BOX),
    # The volume is built on the outer shell alone: the tetrahedra fill the
    # cavity too and its triangles bound none of them.
    ("outer-only", re.escape("3D mesh generation produced a fill its boundary does not bound: 12 boundary elements "
                             "are a face of none of them. A valid fill holds every boundary element as a face of "
                             "exactly one of its elements and every other face of them as a face of two. Possible "
                             "causes: a cavity or a separate solid the fill spans, boundary elements that touch or "
                             "cross."), [[0.0, 0.0, 0.0, 6.0], [2.0, 2.0, 2.0, 2.0, True]]),
])
def test_a_crash_inside_gmsh_fails_the_fill_and_the_process_goes_on(tmp_path, fault, outcome, boxes):
    shim = os.environ.get("VORN_GMSH_FAULT_SHIM", "")
    assert os.path.isfile(shim), "VORN_GMSH_FAULT_SHIM must name the built preload library (ctest sets it)"
    env = dict(os.environ, LD_PRELOAD=shim, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    done = processes.run([sys.executable, "-c", FILL_WORKER, str(tmp_path / "model"), json.dumps(BOX_QUADS), fault,
                          json.dumps(boxes)],
                         capture_output=True, text=True, env=env)
    assert done.returncode == 0, done.stdout[-3000:] + done.stderr[-3000:]
    results = [json.loads(line[len("RESULT "):]) for line in done.stdout.splitlines() if line.startswith("RESULT ")]
    assert len(results) == 2, done.stdout[-3000:]
    (valid, message, tetrahedra), after = results
    if outcome is None:
        # An attempt that fails in the child is retried there; the session
        # here restarts as after any failed attempt and takes the retry's mesh.
        assert valid and tetrahedra >= 5, message
        for line in ("Delaunay algorithm failed: Could not get last error", "Performing full GMSH session reset",
                     "Retrying with Frontal algorithm...", "3D mesh generated successfully with Frontal algorithm."):
            assert line in done.stdout, line
    else:
        assert not valid and tetrahedra == 0
        assert re.fullmatch(outcome, message), message
    assert after[0] and after[2] >= 5, after


def real_part():
    from step_samples import step_sample
    return v.ImportOperations().import_step(step_sample("face_recognition_sample_part.stp"), False)


def real_assembly():
    from step_samples import step_sample
    return v.ImportOperations().import_step(step_sample("as1_pe_203.stp"), False)


# Shapes meshed whole, with the fewest tetrahedra their fill must hold.
MESHED_WHOLE = {
    "real part": (real_part, 1000),
    "kit box": (lambda: v.Geometry3DPrimitives().make_box_dx_dy_dz(4.0, 3.0, 2.0), 100),
    "kit cylinder": (lambda: v.Geometry3DPrimitives().make_cylinder_r_h(1.5, 4.0), 100),
}


@pytest.mark.parametrize("order", [v.MeshElementOrder.FIRST, v.MeshElementOrder.SECOND])
@pytest.mark.parametrize("kind", sorted(MESHED_WHOLE))
def test_a_shape_meshed_whole_passes_the_boundary_checks_and_fills(component, kind, order):
    make, fewest = MESHED_WHOLE[kind]
    shape = make()
    assert not shape.is_null()
    measure = v.ExtGeometryMeasureOperations(v.GeometryMeasureOperations())
    box = measure.bounding_box(shape, True)
    size = math.dist(box[0::2], box[1::2]) / 25
    surface = v.MeshFactory().create_2d_mesh(shape, settings_2d(size, v.Mesh2DAlgorithmChoice.DELAUNAY,
                                                                v.RecombineAll.FALSE, order))
    assert surface.is_valid(), surface.get_error_message()
    item = component(kind)
    triangles = list(component.model.add_mesh(item, surface, {}, False).elements[0::5])
    assert len(triangles) > fewest
    mesh = v.Mesher3D.generate_3d_mesh(set(triangles), settings_3d(size, order))
    assert mesh.is_valid(), mesh.get_error_message()
    assert mesh.is_surface_fill()
    nodes = 4 if order == v.MeshElementOrder.FIRST else 10
    volume = [e for e in mesh.get_all_elements() if len(e.NodeIDs) == nodes and
              v.MasterMesh.get_element_dimension_by_type(e.ElementShape) == 3]
    assert len(volume) > fewest
    # The tetrahedra fill the shape (its faces as the surface mesh's flat
    # triangles approach them).
    assert sum(tetrahedron_volume(mesh, e) for e in volume) == pytest.approx(
        measure.get_basic_properties(shape, 1e-7)[2], rel=0.02)


def rod(ops, base, radius, height):
    """A cylinder standing on the base point, along z."""
    return ops.prim.make_cylinder_pnt_vec_r_h(ops.point(*base), ops.vector(0, 0, 1), radius, height)


def cut(ops, solid, *tools):
    for tool in tools:
        solid = ops.boolean.make_boolean(solid, tool, 2, True)
        assert not solid.is_null()
    return solid


# Solids with closed inner voids, and solids side by side or inside a void,
# made by the kit: the solids meshed whole one by one, with the element size
# of their 2D meshes and fills.
SHELLED_SOLIDS = {
    "hollow sphere": (lambda ops: [cut(ops, ops.prim.make_sphere_r(20.0), ops.prim.make_sphere_r(17.0))], 3.0),
    "box with a box cavity": (
        lambda ops: [cut(ops, ops.box_at(0, 0, 0, 40, 40, 40), ops.box_at(10, 10, 10, 20, 20, 20))], 5.0),
    "box with two spherical cavities": (
        lambda ops: [cut(ops, ops.box_at(0, 0, 0, 60, 30, 30), ops.prim.make_sphere_pnt_r(ops.point(15, 15, 15), 8.0),
                         ops.prim.make_sphere_pnt_r(ops.point(45, 15, 15), 8.0))], 3.0),
    "two boxes side by side": (lambda ops: [ops.box_at(0, 0, 0, 10, 10, 10), ops.box_at(20, 0, 0, 10, 5, 10)], 2.5),
    "box inside the cavity of a box": (
        lambda ops: [cut(ops, ops.box_at(0, 0, 0, 40, 40, 40), ops.box_at(10, 10, 10, 20, 20, 20)),
                     ops.box_at(15, 15, 15, 10, 10, 10)], 5.0),
    # Touching solids, each filled on its own: a stiffener standing on a
    # plate, boxes sharing part of a face, a shaft in its hole (the two
    # meshes of the hole's face graze one another by the sagitta).
    "plate with a stiffener standing on it": (
        lambda ops: [ops.box_at(0, 0, 0, 40, 40, 4), ops.box_at(10, 5, 4, 3, 30, 15)], 2.5),
    "boxes side by side on part of a face": (
        lambda ops: [ops.box_at(0, 0, 0, 10, 10, 10), ops.box_at(10, 3, 2, 10, 10, 10)], 2.5),
    "shaft in its hole": (
        lambda ops: [cut(ops, ops.box_at(0, 0, 0, 40, 40, 4), rod(ops, (20, 20, -1), 6.0, 6.0)),
                     rod(ops, (20, 20, -10), 6.0, 24.0)], 2.5),
    # Coarse, a circle in eight elements: the shaft stands out of the plate
    # a little, so that its chords lose not much more than the hole's give
    # the plate.
    "shaft in its hole, coarse": (
        lambda ops: [cut(ops, ops.box_at(0, 0, 0, 40, 40, 4), rod(ops, (20, 20, -3), 6.0, 10.0)),
                     rod(ops, (20, 20, -2), 6.0, 8.0)], 5.0),
    # A sample assembly of 18 solids that touch (bolts in their holes and
    # nuts, plates on brackets), meshed coarsely: a circle in four to six
    # elements.
    "sample assembly": (
        lambda ops: ops.ext_shape.extract_shapes(real_assembly(), int(v.TopAbs_ShapeEnum.SOLID), False), 336.0),
    # A ball filling the hollow of a hollow sphere, the two meshes of the
    # sphere within a graze of one another everywhere: the ball's skin faces
    # outward, the hollow's into the void.
    "ball filling a hollow sphere": (
        lambda ops: [cut(ops, ops.prim.make_sphere_r(20.0), ops.prim.make_sphere_r(10.0)),
                     ops.prim.make_sphere_r(10.0)], 3.0),
    # A core filling a tube's bore, flush at both ends: points of the core
    # near the bore may fall on either side of it; the core is no cavity.
    "core filling a tube's bore": (
        lambda ops: [cut(ops, rod(ops, (0, 0, 0), 10.0, 20.0), rod(ops, (0, 0, -1), 5.0, 22.0)),
                     rod(ops, (0, 0, 0), 5.0, 20.0)], 1.5),
}


@pytest.mark.parametrize("order", [v.MeshElementOrder.FIRST, v.MeshElementOrder.SECOND])
@pytest.mark.parametrize("kind", sorted(SHELLED_SOLIDS))
def test_a_fill_is_bounded_by_every_shell_of_its_skin(ops, component, kind, order):
    make, size = SHELLED_SOLIDS[kind]
    solids = make(ops)
    item = component(kind)
    triangles = []
    for solid in solids:
        surface = v.MeshFactory().create_2d_mesh(solid, settings_2d(size, v.Mesh2DAlgorithmChoice.DELAUNAY,
                                                                    v.RecombineAll.FALSE, order))
        assert surface.is_valid(), surface.get_error_message()
        triangles += list(component.model.add_mesh(item, surface, {}, False).elements[0::5])
    mesh = v.Mesher3D.generate_3d_mesh(set(triangles), settings_3d(size, order))
    assert mesh.is_valid(), mesh.get_error_message()
    volume = [e for e in mesh.get_all_elements() if v.MasterMesh.get_element_dimension_by_type(e.ElementShape) == 3]
    assert {len(e.NodeIDs) for e in volume} == {4 if order == v.MeshElementOrder.FIRST else 10}
    # The tetrahedra hold the solids' volume (their curved faces as the flat
    # triangles approach them), not what the outer shells enclose: filled
    # through, the voids above add 9% to 155%.
    assert sum(tetrahedron_volume(mesh, e) for e in volume) == pytest.approx(
        sum(ops.props(solid)[2] for solid in solids), rel=0.02)
    # Every skin triangle, of an outer shell or of a void, is a face of
    # exactly one tetrahedron.
    assert face_uses(volume, triangles) == [1] * len(triangles)


def face_uses(volume, triangles):
    """Per skin triangle, how many of the tetrahedra have it as a face."""
    faces = {}
    for element in volume:
        corners = element.NodeIDs[:4]
        for skip in range(4):
            face = frozenset(corners[:skip] + corners[skip + 1:])
            faces[face] = faces.get(face, 0) + 1
    return [faces.get(frozenset(v.MasterMesh.get_element_definition(t).NodeIDs[:3]), 0) for t in triangles]


# A ball of radius 8 seated in a hemispherical socket of its radius, the two
# meshed together: near the socket's pole gmsh meshes the socket's face up
# to three times as coarse as asked (a triangle 4.6 long at 1.5), whose
# chords stand off the sphere into the ball farther than the ball's own.
# A ball of radius 10 filling the hollow of a hollow sphere, of its radius
# (every point of the ball within a graze of the hollow's skin, on either
# side of it; at 1.5 the two meshes of the sphere coincide) or 0.3 larger.
SEATED_BALLS = {
    "socket": lambda ops: [
        cut(ops, ops.box_at(0, 0, 0, 30, 30, 12), ops.prim.make_sphere_pnt_r(ops.point(15, 15, 12), 8.0)),
        ops.prim.make_sphere_pnt_r(ops.point(15, 15, 12), 8.0)],
    "hollow sphere": lambda ops: [cut(ops, ops.prim.make_sphere_r(20.0), ops.prim.make_sphere_r(10.0)),
                                  ops.prim.make_sphere_r(10.0)],
    "hollow sphere 0.3 larger": lambda ops: [cut(ops, ops.prim.make_sphere_r(20.0), ops.prim.make_sphere_r(10.3)),
                                             ops.prim.make_sphere_r(10.0)],
}


@pytest.mark.parametrize("kind,size,order", [
    ("socket", 1.0, v.MeshElementOrder.FIRST), ("socket", 1.5, v.MeshElementOrder.FIRST),
    ("socket", 1.5, v.MeshElementOrder.SECOND), ("socket", 2.5, v.MeshElementOrder.FIRST),
    ("socket", 4.0, v.MeshElementOrder.FIRST),
    ("hollow sphere", 1.5, v.MeshElementOrder.FIRST), ("hollow sphere", 2.0, v.MeshElementOrder.SECOND),
    ("hollow sphere", 3.0, v.MeshElementOrder.FIRST), ("hollow sphere", 4.0, v.MeshElementOrder.SECOND),
    ("hollow sphere", 6.0, v.MeshElementOrder.FIRST),
    ("hollow sphere 0.3 larger", 4.0, v.MeshElementOrder.FIRST),
    ("hollow sphere 0.3 larger", 6.0, v.MeshElementOrder.SECOND)])
def test_a_ball_seated_in_a_socket_or_a_hollow_fills(ops, component, kind, size, order):
    solids = SEATED_BALLS[kind](ops)
    surface = v.MeshFactory().create_2d_mesh(ops.shape.make_compound(solids), settings_2d(
        size, v.Mesh2DAlgorithmChoice.DELAUNAY, v.RecombineAll.FALSE, order))
    assert surface.is_valid(), surface.get_error_message()
    triangles = list(component.model.add_mesh(component("ball in socket"), surface, {}, False).elements[0::5])
    mesh = v.Mesher3D.generate_3d_mesh(set(triangles), settings_3d(size, order))
    assert mesh.is_valid(), mesh.get_error_message()
    volume = [e for e in mesh.get_all_elements() if v.MasterMesh.get_element_dimension_by_type(e.ElementShape) == 3]
    assert face_uses(volume, triangles) == [1] * len(triangles)
    # The ball filled as a solid of its own, not left as a cavity: it holds
    # an eighth of the hollow sphere's volume and a third of the socket's;
    # the chords lose up to 5% of it at 6.
    assert sum(tetrahedron_volume(mesh, e) for e in volume) == pytest.approx(
        sum(ops.props(solid)[2] for solid in solids), rel=0.07)


# Solids that overlap, each part 2D-meshed in one call (a compound part
# meshes both), and what the refusal says of the elements it names.
CROSS = r"Two shells of the boundary cross: boundary element (\d+) passes through element (\d+) of another shell, " \
        r"so the solids they bound overlap"
ALIKE = r"A shell of the boundary lies inside another and faces the same way \(the shells of elements (\d+) and " \
        r"(\d+)\): it bounds a solid inside a solid, an overlap, where a cavity's elements would face into the void, " \
        r"against the shell around it"
OVERLAPPING_SOLIDS = {
    "two overlapping boxes, one compound": (
        lambda ops: [ops.shape.make_compound([ops.box_at(0, 0, 0, 20, 20, 20), ops.box_at(10, 5, 5, 20, 10, 10)])],
        2.5, CROSS),
    "a rod through a plate": (
        lambda ops: [ops.box_at(0, 0, 10, 40, 40, 4), rod(ops, (20, 20, 0), 3.0, 30.0)], 2.5, CROSS),
    # Overlapping by less than a fifth of an element, at coarse sizes.
    "two boxes overlapping by a ninth of an element": (
        lambda ops: [ops.box_at(0, 0, 0, 27, 27, 27), ops.box_at(9, 9, 26, 18, 18, 18)], 9.0, CROSS),
    "a rod through a plate a ninth of an element thick": (
        lambda ops: [ops.box_at(0, 0, 10, 40, 40, 1), rod(ops, (20, 20, 0), 6.0, 30.0)], 9.0, CROSS),
    "a box sunk a tenth of an element into a plate": (
        lambda ops: [ops.box_at(0, 0, 0, 40, 40, 4), ops.box_at(10, 10, 3.5, 10, 10, 10)], 5.0, CROSS),
    # Curved into flat: the ball's lowest node lies 0.3 inside the plate,
    # though its chords around it reach past the plate's face by less than
    # a fifth of their length.
    "a ball pressed 0.3 into a plate, one compound": (
        lambda ops: [ops.shape.make_compound([ops.box_at(0, 0, 0, 30, 30, 4),
                                              ops.prim.make_sphere_pnt_r(ops.point(15, 15, 11.7), 8.0)])], 4.0, CROSS),
    # A ball of radius 10 in the hollow of a hollow sphere 1 smaller: the
    # hollow's skin lies inside the ball.
    "a ball 1 larger than the hollow of a hollow sphere, one compound": (
        lambda ops: [ops.shape.make_compound([cut(ops, ops.prim.make_sphere_r(20.0), ops.prim.make_sphere_r(9.0)),
                                              ops.prim.make_sphere_r(10.0)])], 6.0, ALIKE),
    "a box inside a box, nothing subtracted": (
        lambda ops: [ops.box_at(0, 0, 0, 40, 40, 40), ops.box_at(10, 10, 10, 20, 20, 20)], 5.0, ALIKE),
}


@pytest.mark.parametrize("order", [v.MeshElementOrder.FIRST, v.MeshElementOrder.SECOND])
@pytest.mark.parametrize("kind", sorted(OVERLAPPING_SOLIDS))
def test_solids_that_overlap_are_refused_naming_an_element_of_each(ops, component, kind, order):
    make, size, reason = OVERLAPPING_SOLIDS[kind]
    item = component(kind)
    parts = []
    for part in make(ops):
        surface = v.MeshFactory().create_2d_mesh(part, settings_2d(size, v.Mesh2DAlgorithmChoice.DELAUNAY,
                                                                   v.RecombineAll.FALSE, order))
        assert surface.is_valid(), surface.get_error_message()
        parts.append(set(component.model.add_mesh(item, surface, {}, False).elements[0::5]))
    mesh = v.Mesher3D.generate_3d_mesh(set().union(*parts), settings_3d(size, order))
    assert not mesh.is_valid()
    assert not [e for e in mesh.get_all_elements() if v.MasterMesh.get_element_dimension_by_type(e.ElementShape) == 3]
    message = mesh.get_error_message()
    assert re.fullmatch(reason + "; a 3D fill needs shells that may touch but neither cross nor overlap\\.",
                        message), message
    # One element of each solid: of different parts where the solids were
    # meshed apart, and in any case two of the boundary.
    named = [int(tag) for tag in re.match(reason, message).groups()]
    part_of = [next(i for i, part in enumerate(parts) if tag in part) for tag in named]
    assert named[0] != named[1]
    assert len(parts) == 1 or part_of[0] != part_of[1]


def box_with_three_holes():
    prim, basic = v.Geometry3DPrimitives(), v.GeometryBasicOperations()
    box = prim.make_box_dx_dy_dz(100.0, 60.0, 20.0)
    for x in (20.0, 50.0, 80.0):
        hole = prim.make_cylinder_pnt_vec_r_h(basic.make_point_xyz(x, 30.0, -5.0), basic.make_vector(0, 0, 1), 8.0,
                                              30.0)
        box = v.GeometryBooleanOperations().make_boolean(box, hole, 2, False)
    return box


def filleted_box():
    return v.GeometryLocalOperations().make_fillet_all(v.Geometry3DPrimitives().make_box_dx_dy_dz(10.0, 20.0, 30.0),
                                                        2.0)


SKIN_PARTS = {"real part": real_part, "box with three holes": box_with_three_holes, "filleted box": filleted_box}


def scaled_part(kind, factor, divisions=25):
    """The part scaled by the factor and an element size of its box diagonal
    over the divisions."""
    shape = SKIN_PARTS[kind]()
    assert not shape.is_null()
    if factor != 1:
        shape = v.GeometryTransformOperations().scale_shape_copy(shape, v.GeometryBasicOperations().make_point_xyz(
            0.0, 0.0, 0.0), factor)
    box = v.ExtGeometryMeasureOperations(v.GeometryMeasureOperations()).bounding_box(shape, True)
    return shape, math.dist(box[0::2], box[1::2]) / divisions


def edge_uses(mesh):
    """How many triangles and quadrangles use each edge between corner nodes."""
    uses = {}
    for element in mesh.get_all_elements():
        corners = {TRIANGLE: 3, TRIANGLE_6: 3, QUAD: 4}.get(int(element.ElementShape))
        if corners:
            nodes = element.NodeIDs[:corners]
            for a, b in zip(nodes, nodes[1:] + nodes[:1]):
                key = (min(a, b), max(a, b))
                uses[key] = uses.get(key, 0) + 1
    return uses


NOT_SOUND = re.compile(r"The 2D mesh is not sound on face (\d+) of (\d+) \(sub-shape ID (\d+)\): ")


# Scaled by the kit (Open CASCADE's own scale, tolerances included), these
# parts leave gmsh 4.8.4 folds in some faces' meshes: edges used by four
# triangles, triangles turned over. The same parts unscaled are healthy.
@pytest.mark.parametrize("kind,factor,divisions", [
    ("real part", 1e4, 25), ("real part", 1e5, 25), ("real part", 1e-3, 25), ("box with three holes", 1e4, 15),
    ("box with three holes", 1e4, 40), ("filleted box", 1e4, 25), ("filleted box", 1e-3, 25),
    ("real part", 1, 25), ("box with three holes", 1, 15), ("box with three holes", 1, 40), ("filleted box", 1, 25),
    ("box with three holes", 1e-3, 25)])
def test_a_part_meshed_whole_gives_a_sound_skin_that_fills_or_names_the_failing_face(component, kind, factor,
                                                                                     divisions):
    shape, size = scaled_part(kind, factor, divisions)
    surface = v.MeshFactory().create_2d_mesh(shape, tria(size))
    if not surface.is_valid():
        # Never for a healthy part; for a scaled one only with the face named.
        assert factor != 1, surface.get_error_message()
        found = NOT_SOUND.match(surface.get_error_message())
        assert found, surface.get_error_message()
        faces = v.ExtGeometryShapeOperations(v.GeometryShapeOperations()).extract_shapes(
            shape, int(v.TopAbs_ShapeEnum.FACE), False)
        assert int(found[2]) == len(faces)
        named = v.GeometryShapeOperations().get_sub_shape(shape, int(found[3]))
        assert v.GeometryShapeOperations().get_shape_type_string(named) == "FACE"
        assert surface.get_all_elements() == []
        return
    # A closed part's skin: every edge between two elements, which fill.
    uses = edge_uses(surface)
    assert uses and set(uses.values()) == {2}
    triangles = list(component.model.add_mesh(component(kind), surface, {}, False).elements[0::5])
    fill = v.Mesher3D.generate_3d_mesh(set(triangles), settings_3d(size))
    assert fill.is_valid(), fill.get_error_message()


def test_a_folded_skin_is_meshed_again_and_comes_back_sound(capfd):
    # The kit's filleted box scaled by 1e4: gmsh 4.8.4 uses mesh edges of
    # its fillets by four triangles; the mesher names the faces, meshes the
    # part again at a millimetre part's size and scales the nodes back.
    shape, size = scaled_part("filleted box", 1e4)
    capfd.readouterr()
    surface = v.MeshFactory().create_2d_mesh(shape, tria(size))
    out = capfd.readouterr().out
    assert surface.is_valid(), surface.get_error_message()
    assert re.search(r"The 2D mesh is not sound on face \d+ of 26 \(sub-shape ID \d+\): \d+ mesh edges? not used "
                     r"by the elements the geometry puts on (it|them).*; meshing the shape again another way\.", out)
    assert "The 2D mesh of the shape scaled by 0.0001 (its nodes scaled back) is sound." in out
    # Each face named is the one the user finds under its index and its ID.
    shapes = v.ExtGeometryShapeOperations(v.GeometryShapeOperations())
    faces = shapes.extract_shapes(shape, int(v.TopAbs_ShapeEnum.FACE), False)
    named = [(int(index), int(identifier)) for index, identifier in
             re.findall(r"face (\d+) of 26 \(sub-shape ID (\d+)\)", out.split("meshing the shape again")[0])]
    assert named
    for index, identifier in named:
        assert list(shapes.get_sub_shapes_indices(shape, [faces[index - 1]])) == [identifier]
    assert set(edge_uses(surface).values()) == {2}
    # The nodes lie where the part is: its box, at the scale asked.
    positions = {n: surface.get_node_definition(n).Position for e in surface.get_all_elements() for n in e.NodeIDs}
    box = v.ExtGeometryMeasureOperations(v.GeometryMeasureOperations()).bounding_box(shape, True)
    for axis, get in enumerate((lambda p: p.X(), lambda p: p.Y(), lambda p: p.Z())):
        values = [get(p) for p in positions.values()]
        assert min(values) == pytest.approx(box[2 * axis], abs=1e-6 * size * 25)
        assert max(values) == pytest.approx(box[2 * axis + 1], abs=1e-6 * size * 25)


def thin_rod(radius, length):
    """A rod along x of two half-cylinders fused, its side two faces as a
    STEP part often has it."""
    prim, basic = v.Geometry3DPrimitives(), v.GeometryBasicOperations()
    axis = basic.make_vector(1.0, 0.0, 0.0)
    half = prim.make_cylinder_pnt_vec_r_h_a(basic.make_point_xyz(0.0, 0.0, 0.0), axis, radius, length, math.pi)
    other = v.GeometryTransformOperations().rotate_copy(half, axis, math.pi)
    rod = v.GeometryBooleanOperations().make_fuse(half, other, True, False)
    assert not rod.is_null()
    return rod


def triangles_at(mesh, keep):
    """The corner positions of the mesh's triangles whose corners all pass keep, sorted."""
    found = []
    for element in mesh.get_all_elements():
        if int(element.ElementShape) == TRIANGLE:
            points = [mesh.get_node_definition(n).Position for n in element.NodeIDs]
            if all(keep(p) for p in points):
                found.append(sorted((p.X(), p.Y(), p.Z()) for p in points))
    return sorted(found)


def test_a_rod_far_thinner_than_the_size_is_refined_by_its_curvature_and_the_rest_keeps_its_mesh(capfd):
    # Radius 2 at size 10: gmsh lays both half-cylinders onto one flat strip
    # (edges used by four triangles), whatever the scale, the surfaces or
    # the algorithm. Meshed at 12 elements per turn, as its curvature asks,
    # the rod's skin is sound.
    radius, length, size = 2.0, 100.0, 10.0
    rod = thin_rod(radius, length)
    capfd.readouterr()
    surface = v.MeshFactory().create_2d_mesh(rod, tria(size))
    out = capfd.readouterr().out
    assert surface.is_valid(), surface.get_error_message()
    assert re.search(r"The 2D mesh is not sound on face \d+ of 6 .*: \d+ mesh edges not used", out)
    assert re.search(r"The 2D mesh of the shape with faces \d+, \d+ at the sizes their curvature asks "
                     r"\(down to 1\.0472\) is sound\.", out), out
    # Which faces are refined to which size is logged before gmsh runs; an
    # element of the size spans more than half a turn of the rod, which no
    # mesh at that size mends, so the shape is not meshed again at that
    # size first: gmsh runs twice, unrefined and refined.
    announced = re.search(r"Meshing the shape again with face \d+ of 6 \(sub-shape ID \d+\) at the size 1\.0472 "
                          r"\(about \S+ elements\); face \d+ of 6 \(sub-shape ID \d+\) at the size 1\.0472 "
                          r"\(about \S+ elements\): about \S+ elements in all, against about \S+ unrefined\.", out)
    assert announced and out.count("Calling gmsh::model::mesh::generate(2)") == 2, out
    assert out.index("Calling gmsh::model::mesh::generate(2)", announced.end()) > announced.end()
    assert set(edge_uses(surface).values()) == {2}
    # No more triangles than twice what the rod's area holds at that size.
    area = 2 * math.pi * radius * length + 2 * math.pi * radius ** 2
    refined = 2 * math.pi * radius / 12
    assert shapes(surface)[TRIANGLE] <= 2 * area / (math.sqrt(3) / 4 * refined ** 2)

    # A box beside the rod, in one shape with it, keeps the very mesh it
    # has alone: only the rod's faces are refined.
    basic = v.GeometryBasicOperations()
    box = v.Geometry3DPrimitives().make_box_two_pnt(basic.make_point_xyz(0.0, 50.0, -20.0),
                                                    basic.make_point_xyz(60.0, 90.0, 20.0))
    both = v.MeshFactory().create_2d_mesh(v.GeometryShapeOperations().make_compound([rod, box]), tria(size))
    assert both.is_valid(), both.get_error_message()
    assert set(edge_uses(both).values()) == {2}
    alone = v.MeshFactory().create_2d_mesh(box, tria(size))
    assert triangles_at(both, lambda p: p.Y() >= 50.0) == triangles_at(alone, lambda p: True) != []


def plate_and_wires(radius, wires=16):
    """A plate 100 x 100 x 5 and, 15 above it, a row of wires of the radius,
    100 long: a part of many thin rods, each of which folds at a size of a
    twelfth of the part's diagonal."""
    prim, basic = v.Geometry3DPrimitives(), v.GeometryBasicOperations()
    rods = [prim.make_cylinder_pnt_vec_r_h(basic.make_point_xyz(0.0, 100.0 * (i + 0.5) / wires, 20.0),
                                           basic.make_vector(1.0, 0.0, 0.0), radius, 100.0) for i in range(wires)]
    part = v.GeometryShapeOperations().make_compound([prim.make_box_dx_dy_dz(100.0, 100.0, 5.0)] + rods)
    assert not part.is_null()
    return part


DECLINED = re.compile(r"the refinement to the sizes the faces' curvature asks was declined: it would take the mesh "
                      r"to about (\S+) elements, more than the (\S+) a refinement may reach \(4 times the about "
                      r"(\S+) elements of the unrefined mesh, at least 50000\), with face \d+ of \d+ "
                      r"\(sub-shape ID \d+\) at the size (\S+) \(about (\S+) elements\)")


@pytest.mark.parametrize("shape,size,refined,faces", [
    # Radius 1e-4 over 100 at size 10: 12 elements per turn would make some
    # 60 million triangles, past the bound any request is held to.
    (lambda: thin_rod(1e-4, 100.0), 10.0, 5.23599e-05, 2),
    # Sixteen wires of radius 0.05 at a twelfth of the part's diagonal: some
    # 1.7 million triangles, 4,000 times the unrefined mesh (which gmsh
    # would take minutes to make).
    (lambda: plate_and_wires(0.05), 12.0, 0.0261799, 16),
], ids=["rod past every bound", "wires past the refinement's bound"])
def test_a_refinement_past_its_bound_is_declined_before_gmsh_runs_saying_why(capfd, shape, size, refined, faces):
    part = shape()
    capfd.readouterr()
    surface = v.MeshFactory().create_2d_mesh(part, tria(size))
    out = capfd.readouterr().out
    assert not surface.is_valid() and surface.get_all_elements() == []
    message = surface.get_error_message()
    assert NOT_SOUND.match(message), message
    found = DECLINED.search(message)
    assert found, message
    total, bound, unrefined, size_asked, elements = (float(group) for group in found.groups())
    assert bound == pytest.approx(max(4 * unrefined, 5e4), rel=1e-2) and total > bound
    assert size_asked == pytest.approx(refined, rel=1e-5)
    assert 0 < elements < total
    assert len(re.findall(r"at the size \S+ \(about", message)) == min(faces, 5)
    # gmsh meshed once: an element of the size spans more than half a turn
    # of every failing face, which a mesh again at that size cannot mend,
    # and the refinement was declined before gmsh ran it.
    assert out.count("Calling gmsh::model::mesh::generate(2)") == 1, out


INTERRUPTED_MESH = """
import json, os, sys
import vorncore as v
sys.path.insert(0, sys.argv[1])
from processes import children_of
factory, prim = v.MeshFactory(), v.Geometry3DPrimitives()


def triangles(mesh):
    assert mesh.is_valid(), mesh.get_error_message()
    corners = []
    for element in mesh.get_all_elements():
        points = [mesh.get_node_definition(n).Position for n in element.NodeIDs]
        corners.append(sorted((round(p.X(), 9), round(p.Y(), 9), round(p.Z(), 9)) for p in points))
    return sorted(corners)


small = prim.make_box_dx_dy_dz(10.0, 20.0, 30.0)
before = triangles(factory.create_2d_mesh(small, v.Mesh2DSettings.get_default_tria_mesh_settings(3.0)))
# Some 3.5 million triangles: gmsh works on them for a minute and more.
big = prim.make_box_dx_dy_dz(100.0, 100.0, 100.0)
print("MESHING", flush=True)
try:
    factory.create_2d_mesh(big, v.Mesh2DSettings.get_default_tria_mesh_settings(0.2))
    result = "finished"
except KeyboardInterrupt:
    result = "KeyboardInterrupt"
children = children_of(os.getpid())
after = triangles(factory.create_2d_mesh(small, v.Mesh2DSettings.get_default_tria_mesh_settings(3.0)))
print("RESULT " + json.dumps({"result": result, "children": children, "same": after == before,
                              "master": len(v.MasterMesh.get_all_elements())}), flush=True)
"""


def test_ctrl_c_ends_a_2d_mesh_inside_gmsh_and_the_next_mesh_is_the_same():
    def once_gmsh_meshes(process):
        # SIGINT once gmsh's meshing runs, in its child (what a Ctrl-C meets).
        assert processes.wait_for(lambda: processes.children_of(process.pid), process), "gmsh never started"

    _, out, err = processes.interrupted([sys.executable, "-c", INTERRUPTED_MESH, os.path.dirname(__file__)],
                                        "MESHING", once_gmsh_meshes)
    line = [entry for entry in out.splitlines() if entry.startswith("RESULT ")][-1]
    result = json.loads(line[len("RESULT "):])
    assert result == {"result": "KeyboardInterrupt", "children": [], "same": True, "master": 0}, (out[-3000:], err)
    # The call itself ended: gmsh's mesh never came back to it.
    meshing = out  # what the child wrote after it printed MESHING
    assert "The 2D mesh was interrupted" in meshing and meshing.count("ComputeMesh succeeded") == 1, meshing[-3000:]

