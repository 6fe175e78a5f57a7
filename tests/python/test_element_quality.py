"""2D element quality of the master mesh against gmsh's own values: gmsh 4.8
writes SICN, SIGE and gamma of every element into a .pos export, in a child
process of its own (one gmsh per process); angleShape against gmsh's smooth
step per corner."""
import json
import math
import sys

import pytest

import processes
import vorncore as v

H = math.sqrt(3) / 2
Q = v.QualityMeasure
TRI, QUAD = v.ElementShape.TRIANGLE_3NODE, v.ElementShape.QUADRANGLE_4NODE

ELEMENTS = {
    "equilateral": [(0, 0, 0), (1, 0, 0), (0.5, H, 0)],
    "right isosceles": [(0, 0, 0), (1, 0, 0), (0, 1, 0)],
    "obtuse": [(0, 0, 0), (1, 0, 0), (-0.5, 0.3, 0)],
    "sliver": [(0, 0, 0), (1, 0, 0), (0.5, 0.02, 0)],
    "needle": [(0, 0, 0), (1, 0, 0), (0, 0.05, 0)],
    "clockwise, tilted": [(0, 0, 0), (0, 1, 0.5), (1, 0, 0.2)],
    "square": [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)],
    "2x1 rectangle": [(0, 0, 0), (2, 0, 0), (2, 1, 0), (0, 1, 0)],
    "60 degree rhombus": [(0, 0, 0), (1, 0, 0), (1.5, H, 0), (0.5, H, 0)],
    "45 degree trapezoid": [(0, 0, 0), (3, 0, 0), (2, 1, 0), (1, 1, 0)],
    "non-convex dart": [(0, 0, 0), (2, 0, 0), (0.5, 0.5, 0), (0, 2, 0)],
    "warped": [(0, 0, 0), (1, 0, 0), (1, 1, 0.3), (0, 1, 0)],
    "twisted": [(0, 0.2, 0), (0.5, 0.2, 0.5), (0.7, 0.7, -0.1), (-0.1, 0.5, 0.4)],
}

GMSH_QUALITIES = r"""
import json, os, re, sys
import gmsh
elements = json.load(sys.stdin)
gmsh.initialize()
gmsh.option.setNumber("General.Terminal", 0)
gmsh.model.add("quality")
node = 0
for tag, corners in enumerate(elements, start=1):
    surface = gmsh.model.addDiscreteEntity(2)
    nodes = list(range(node + 1, node + 1 + len(corners)))
    node += len(corners)
    gmsh.model.mesh.addNodes(2, surface, nodes, [c for corner in corners for c in corner])
    gmsh.model.mesh.addElements(2, surface, [2 if len(corners) == 3 else 3], [[tag]], [nodes])
for option in ("PostElement", "PostSICN", "PostSIGE", "PostGamma"):
    gmsh.option.setNumber("Print." + option, 1)
path = os.path.join(sys.argv[1], "quality.pos")
gmsh.write(path)
gmsh.finalize()
# One line per element, S<T|Q>(coordinates){field values, each repeated per node};
# the field names are listed first.
fields, values = None, {}
for line in open(path):
    if line.startswith("T2("):
        fields = re.findall(r'"([^"]*)"', line)
    match = re.match(r"S([TQ])\(.*\)\{(.*)\};", line)
    if match:
        n = 3 if match.group(1) == "T" else 4
        numbers = [float(x) for x in match.group(2).split(",")]
        row = {name: numbers[k * n] for k, name in enumerate(fields)}
        values[int(row["Element Number"])] = [row["SICN"], row["SIGE"], row["Gamma"]]
print(json.dumps([values[tag] for tag in range(1, len(elements) + 1)]))
"""


@pytest.fixture(scope="module")
def gmsh_values(tmp_path_factory):
    """Name -> (SICN, SIGE, gamma) as gmsh computes them."""
    done = processes.run([sys.executable, "-c", GMSH_QUALITIES, str(tmp_path_factory.mktemp("pos"))],
                         input=json.dumps(list(ELEMENTS.values())), capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    return dict(zip(ELEMENTS, json.loads(done.stdout.strip().splitlines()[-1])))


def add_element(component, corners, offset):
    """A first-order triangle or quadrangle over new nodes at the corners moved by offset."""
    nodes = [n.NodeId for n in v.MasterMesh.add_nodes([v.XYZ(x + offset[0], y + offset[1], z + offset[2])
                                                       for x, y, z in corners], False)]
    shape, model = (TRI, v.SolverElementType.S3) if len(nodes) == 3 else (QUAD, v.SolverElementType.S4)
    t = v.MasterMesh.add_elements(component, [shape], [], [], [v.ElementData(nodes, [model])], [],
                                  v.ElementAttributes([1.0] * 6, 0.0, v.GenericElementType.NOT_SPECIFIED), False)
    return t.elements[0]


@pytest.fixture(scope="module")
def table_component(module_component):
    return module_component("Quality table")


@pytest.fixture(scope="module")
def elements(table_component):
    """Name -> master-mesh element ID of the table, built far from anything else."""
    base = 7000.0 + 100 * len(v.MasterMesh.get_all_node_ids())
    return {name: add_element(table_component, corners, (10 * k, 0, base)) for k, (name, corners) in enumerate(ELEMENTS.items())}


def measured(measure, ids):
    """Element ID -> quality of every given element."""
    return v.MasterMesh.check_quality_2d(measure, v.ComparisonCondition.GREATER_THAN, -math.inf, ids)


def test_sicn_sige_and_gamma_agree_with_gmsh(elements, gmsh_values):
    ours = {m: measured(m, list(elements.values())) for m in (Q.MIN_SICN, Q.MIN_SIGE, Q.GAMMA)}
    for name, element in elements.items():
        for k, m in enumerate((Q.MIN_SICN, Q.MIN_SIGE, Q.GAMMA)):
            assert ours[m][element] == pytest.approx(gmsh_values[name][k], abs=1e-6), (name, m)
    # A check below 0 finds exactly the elements gmsh finds inverted: the
    # dart (reflex corner) in every measure, the twisted one in SICN and gamma.
    ids = list(elements.values())
    for k, m in enumerate((Q.MIN_SICN, Q.MIN_SIGE, Q.GAMMA)):
        found = v.MasterMesh.check_quality_2d(m, v.ComparisonCondition.LESS_THAN, 0.0, ids)
        assert sorted(found) == sorted(elements[name] for name in ELEMENTS if gmsh_values[name][k] < 0), m
        assert elements["non-convex dart"] in found
    assert list(v.MasterMesh.check_quality_2d(Q.MIN_SJ, v.ComparisonCondition.LESS_THAN, 0.0, ids)) == [
        elements["non-convex dart"]]


def smooth_step(x, a, w):
    return (math.atan(a * (x + w)) + math.atan(a * (w - x))) / (2 * math.atan(a * w))


def angle(u, w):
    dot = sum(p * q for p, q in zip(u, w))
    return math.acos(max(-1.0, min(1.0, dot / math.sqrt(sum(p * p for p in u) * sum(q * q for q in w)))))


def angle_shape(corners):
    """gmsh's angleShape: the smallest step of a corner angle's deviation from
    60 degrees (triangle), or of the angle between the Jacobian columns from
    90 degrees at the corners, edge midpoints and centre (quadrangle)."""
    def minus(p, q):
        return [a - b for a, b in zip(p, q)]
    if len(corners) == 3:
        return min(smooth_step(angle(minus(corners[(i + 1) % 3], corners[i]), minus(corners[(i + 2) % 3], corners[i]))
                               - math.pi / 3, 500, math.pi / 9) for i in range(3))
    p0, p1, p2, p3 = corners
    result = math.inf
    for xi, eta in [(-1, -1), (1, -1), (1, 1), (-1, 1), (0, -1), (1, 0), (0, 1), (-1, 0), (0, 0)]:
        d_xi = [(1 - eta) * (b - a) + (1 + eta) * (c - d) for a, b, c, d in zip(p0, p1, p2, p3)]
        d_eta = [(1 - xi) * (d - a) + (1 + xi) * (c - b) for a, b, c, d in zip(p0, p1, p2, p3)]
        result = min(result, smooth_step(abs(angle(d_xi, d_eta)) - math.pi / 2, 100, math.pi / 4))
    return result


def test_angle_shape_is_the_smooth_step_per_corner(elements, table_component):
    ours = measured(Q.ANGLE_SHAPE, list(elements.values()))
    for name, element in elements.items():
        assert ours[element] == pytest.approx(angle_shape(ELEMENTS[name]), abs=1e-6), name
    assert ours[elements["equilateral"]] == pytest.approx(1.0) and ours[elements["square"]] == pytest.approx(1.0)
    # A right angle is far outside the triangle's 20 degree band.
    assert ours[elements["right isosceles"]] == pytest.approx(0.00293, abs=1e-5)
    # A collapsed triangle has no orientation: gmsh calls it flipped and
    # gives it the most negative double, beyond float: minus infinity.
    base = 7000.0 + 100 * len(v.MasterMesh.get_all_node_ids())
    collapsed = add_element(table_component, [(0, 0, 0), (1, 0, 0), (2, 0, 0)], (0, -50, base))
    low = v.MasterMesh.check_quality_2d(Q.ANGLE_SHAPE, v.ComparisonCondition.LESS_THAN, 0.0, [collapsed])
    assert low == {collapsed: -math.inf}
    assert measured(Q.GAMMA, [collapsed]) == {collapsed: 0.0}
