"""Python add_nodes + add_elements of 1,000,000 triangles into the master mesh,
against gmsh's own Python API adding the same nodes and triangles to a model
(addNodes + addElementsByType). Each side runs in a fresh process, three
rounds; the median ratios count: of the time and of the peak memory growth
while the inputs are built and the calls run.
Reference figures to hold: 1.6x in time, 2.0x in memory.

Run with the built module on the path and gmsh's Python module installed:
    PYTHONPATH=build/python /usr/bin/python3 bench/python_add_bench.py
"""
import json
import statistics
import subprocess
import sys

CHILD = r"""
import json, resource, sys, time

side, n = sys.argv[1], int(sys.argv[2])

def peak_kb():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss

coords, triangles = [], []
for j in range(n + 1):
    for i in range(n + 1):
        coords.append((float(i), float(j), 0.0))
for j in range(n):
    for i in range(n):
        a = j * (n + 1) + i + 1
        b, c = a + 1, a + n + 1
        triangles += [a, b, c + 1, a, c + 1, c]

if side == "gmsh":
    import gmsh
    gmsh.initialize()
    gmsh.option.setNumber("General.Terminal", 0)
    gmsh.model.add("direct")
    points = gmsh.model.addDiscreteEntity(0)
    surface = gmsh.model.addDiscreteEntity(2)
else:
    import tempfile
    import vorncore as v
    # Elements go into a component mesh: a file item given an empty mesh.
    model = v.Model(v.ModelConfiguration("Bench", tempfile.mkdtemp(), "geo", "mesh"))
    component = model.add_file("Triangles", model.add_container("Mesh").get_instance_id()).get_instance_id()
    model.add_mesh(component, v.Mesh(True), {}, False)

# Time and memory from here on: building what each API takes and the calls,
# as a user would write them (the returned node list is let go once its IDs
# are used).
before = peak_kb()
start = time.perf_counter()
if side == "gmsh":
    node_tags = list(range(1, len(coords) + 1))
    flat = [x for p in coords for x in p]
    gmsh.model.mesh.addNodes(0, points, node_tags, flat)
    gmsh.model.mesh.addElementsByType(surface, 2, list(range(1, len(triangles) // 3 + 1)), triangles)
else:
    nodes = v.MasterMesh.add_nodes([v.XYZ(*p) for p in coords], False)
    first = nodes[0].NodeId - 1
    del nodes
    data = v.ElementData([first + t for t in triangles], [v.SolverElementType.S3] * (len(triangles) // 3))
    transaction = v.MasterMesh.add_elements(
        component, [v.ElementShape.TRIANGLE_3NODE], [], [], [data], [],
        v.ElementAttributes([1.0] * 6, 0.0, v.GenericElementType.NOT_SPECIFIED), False)
seconds = time.perf_counter() - start
print(json.dumps({"seconds": seconds, "kb": peak_kb() - before}))
sys.stdout.flush()
"""


def measure(side, n):
    done = subprocess.run([sys.executable, "-c", CHILD, side, str(n)], capture_output=True, text=True)
    if done.returncode != 0:
        raise SystemExit(side + " failed:\n" + done.stderr[-2000:])
    return json.loads(done.stdout.strip().splitlines()[-1])


def main():
    n = 707  # 999,698 triangles
    time_ratios, memory_ratios = [], []
    for round_ in range(3):
        gmsh_side = measure("gmsh", n)
        ours = measure("vorncore", n)
        time_ratios.append(ours["seconds"] / gmsh_side["seconds"])
        memory_ratios.append(ours["kb"] / gmsh_side["kb"])
        print("python_add round %d: gmsh %.3f s +%d MB; vorncore %.3f s +%d MB; ratios time %.2f memory %.2f"
              % (round_ + 1, gmsh_side["seconds"], gmsh_side["kb"] // 1024, ours["seconds"], ours["kb"] // 1024,
                 time_ratios[-1], memory_ratios[-1]))
    print("python_add: median ratio time %.2f (hold <= 1.60), memory %.2f (hold <= 2.00)"
          % (statistics.median(time_ratios), statistics.median(memory_ratios)))


if __name__ == "__main__":
    main()
