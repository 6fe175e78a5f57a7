"""A seeded random sequence of master-mesh edits made from Python, as a user
would make them, over shells (triangles and quadrangles), beams of kinematic
and distributing couplings and tetrahedra, with element and node set items.

Every edit ends in a result or a clean refusal (a Python exception, False or
an empty result), and the master mesh stays sound after each one. Every
batch ends with save_model and a load in a fresh process that must give back
what was saved, entity for entity (model_snapshot).

The suite runs it through test_edited_state_reloads.py in a child interpreter, so
that a crash fails that test. For a longer local run:
    python mesh_edit_fuzz.py <first seed> <seeds> <edits per seed>
"""
import json
import os
import random
import shutil
import sys
import tempfile

import vorncore as v

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import model_snapshot  # noqa: E402

TRI = v.ElementShape.TRIANGLE_3NODE
QUAD = v.ElementShape.QUADRANGLE_4NODE
LINE = v.ElementShape.LINE_2NODE
TET = v.ElementShape.TETRAHEDRON_4NODE
SOLVER = {TRI: v.SolverElementType.S3, QUAD: v.SolverElementType.S4, LINE: v.SolverElementType.B31,
          TET: v.SolverElementType.C3D4}
# Solver types of the shapes an edit may degrade to (quadrangle to triangle,
# triangle to line).
MODELS = {"1": int(v.SolverElementType.B31), "2": int(v.SolverElementType.S3), "3": int(v.SolverElementType.S4)}
# What a refusal may raise; anything else (or a crash) is a fault.
REFUSALS = (ValueError, RuntimeError, TypeError, IndexError, OverflowError)
# Kuhn's split of the unit cube (corner k at the bits x, y, z of k) into six
# tetrahedra along the diagonal 0-7.
CUBE_TETS = [(0, 1, 3, 7), (0, 3, 2, 7), (0, 2, 6, 7), (0, 6, 4, 7), (0, 4, 5, 7), (0, 5, 1, 7)]
ABSURD_TOLERANCES = [0.0, -1.0, float("nan"), float("inf"), 1e300]
INVALID_ID = 10 ** 8
# What an edit must leave of the state before it (Fuzz.expect): everything
# (a preview, or any refusal); the sets; the sizes of element sets with node
# sets unchanged; the sizes of element sets. MERGE: the sizes of the sets
# when the merge retired no node (it rebuilt without collapsing anything).
SAME, SETS, SET_SIZES, ELEMENT_SET_SIZES, MERGE = "same", "sets", "set sizes", "element set sizes", "merge"


def attributes(kind=v.GenericElementType.NOT_SPECIFIED, weight=0.0, dofs=None):
    return v.ElementAttributes(dofs if dofs is not None else [1.0] * 6, weight, kind)


def add(component, shape, node_ids, kind=v.GenericElementType.NOT_SPECIFIED, weight=0.0, dofs=None):
    count = len(node_ids) // {TRI: 3, QUAD: 4, LINE: 2, TET: 4}[shape]
    t = v.MasterMesh.add_elements(component, [shape], [], [], [v.ElementData(node_ids, [SOLVER[shape]] * count)],
                                  [], attributes(kind, weight, dofs), False)
    return t.elements[0::5]


def nodes(points):
    return [n.NodeId for n in v.MasterMesh.add_nodes([v.XYZ(*p) for p in points], False)]


class Fuzz:
    def __init__(self, seed, base, copies):
        """base: the model's directory; copies: where each batch's saved
        files are kept for their load."""
        self.rng = random.Random(seed)
        self.copies = copies
        self.loads = []
        self.model = v.Model(v.ModelConfiguration("Fuzz", base, "geo", "mesh"))
        mesh = self.model.add_container("Mesh").get_instance_id()
        self.sets = self.model.add_container("Sets").get_instance_id()
        self.components = []
        for name in ("Shells", "Beams", "Solids", "Target"):
            item = self.model.add_file(name, mesh).get_instance_id()
            self.model.add_mesh(item, v.Mesh(True), {}, False)
            self.components.append(item)
        self.shells, self.beams, self.solids, self.target = self.components
        self.set_items = []
        self.log = []
        self.refused = 0
        self.faults = []
        self.expect, self.before = None, None
        self._scene()

    # ---- the starting scene -------------------------------------------------

    def _patch(self, component, x0, y0, z, cells=3):
        """A grid of cells, each a quadrangle or two triangles."""
        grid = nodes([(x0 + i, y0 + j, z) for j in range(cells + 1) for i in range(cells + 1)])
        at = lambda i, j: grid[j * (cells + 1) + i]  # noqa: E731
        tris, quads = [], []
        for j in range(cells):
            for i in range(cells):
                a, b, c, d = at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)
                if self.rng.random() < 0.5:
                    quads += [a, b, c, d]
                else:
                    tris += [a, b, c, a, c, d]
        made = []
        if tris:
            made += add(component, TRI, tris)
        if quads:
            made += add(component, QUAD, quads)
        return grid, made

    def _cube(self, x0, y0, z0):
        corners = nodes([(x0 + (k & 1), y0 + ((k >> 1) & 1), z0 + ((k >> 2) & 1)) for k in range(8)])
        return add(self.solids, TET, [corners[k] for tet in CUBE_TETS for k in tet])

    def _coupling(self, component, master, slaves, kinematic):
        lines = [n for s in slaves for n in (master, s)]
        if kinematic:
            return add(component, LINE, lines, v.GenericElementType.KINCOUP, dofs=[1.0, 1.0, 1.0, 0.0, 0.0, 1.0])
        return add(component, LINE, lines, v.GenericElementType.DISTCOUP, weight=0.5)

    def _scene(self):
        # A meshed face: nodes at full double precision.
        face = v.Geometry3DPrimitives().make_face_h_w(4.0, 4.0, 1)
        plate = v.MeshFactory().create_2d_mesh(face, v.Mesh2DSettings.get_default_tria_mesh_settings(0.9))
        assert plate.is_valid(), plate.get_error_message()
        self.model.add_mesh(self.shells, plate, {}, False)
        grid, shells = self._patch(self.shells, 0, 0, 0)
        # A second patch whose first row lies on the first one's last row:
        # coincident nodes for the merges.
        self._patch(self.shells, 0, 3, 0)
        self._patch(self.target, 10, 0, 0, cells=2)
        solids = self._cube(0, 0, 2) + self._cube(1, 0, 2)
        for kinematic in (True, False):
            master, = nodes([(1.5 + kinematic, 1.5, 5)])
            self._coupling(self.beams, master, self.rng.sample(grid, 3), kinematic)
        self._add_set(set(shells[:6] + solids[:4]), set())
        self._add_set(set(), set(grid[:8]))

    def _add_set(self, element_ids, node_ids):
        item = self.model.add_file("Set %d" % len(self.set_items), self.sets).get_instance_id()
        self.expecting(None)
        instance = self.model.add_mesh_set(item, element_ids, node_ids)
        self.set_items.append(item)
        return instance

    # ---- picking ------------------------------------------------------------

    def elements(self):
        return v.MasterMesh.get_all_elements()

    def some(self, population, low=1, high=5):
        population = list(population)
        if not population:
            return []
        return self.rng.sample(population, min(len(population), self.rng.randint(low, high)))

    def some_elements(self, shapes=None):
        pool = [e.ElementId for e in self.elements() if shapes is None or e.ElementShape in shapes]
        picked = self.some(pool)
        if self.rng.random() < 0.08:
            picked.append(INVALID_ID)
        if self.rng.random() < 0.05:
            picked = []
        return picked

    def some_nodes(self, high=5):
        picked = self.some(v.MasterMesh.get_active_node_ids(), 1, high)
        picked = [int(n) for n in picked]
        if self.rng.random() < 0.08:
            picked.append(INVALID_ID)
        if self.rng.random() < 0.05:
            picked = []
        return picked

    def vector(self):
        r = self.rng.random()
        if r < 0.05:
            return [float("nan"), 0.0, 0.0]
        if r < 0.1:
            return [1e300, 0.0, 0.0]
        if r < 0.12:
            # Within single precision, but twice of it is not.
            return [0.0, 3e38, 0.0]
        if r < 0.2:
            return [0.0, 0.0, 0.0]
        return [self.rng.choice([-1.0, -0.5, 0.0, 0.5, 1.0, 0.25]) for _ in range(3)]

    def component(self):
        if self.rng.random() < 0.05:
            return INVALID_ID
        return self.rng.choice(self.components)

    # ---- the edits ----------------------------------------------------------

    def add_patch(self):
        component = self.rng.choice([self.shells, self.target])
        x, y = self.rng.randint(-2, 6), self.rng.randint(-2, 6)
        self._patch(component, x, y, self.rng.choice([0.0, 0.0, 1.0]), cells=self.rng.randint(1, 2))
        return "patch in %d at (%d, %d)" % (component, x, y)

    def add_cube(self):
        x, y = self.rng.randint(-1, 3), self.rng.randint(-1, 3)
        self._cube(x, y, self.rng.choice([2, 3]))
        return "cube at (%d, %d)" % (x, y)

    def add_coupling(self):
        kinematic = self.rng.random() < 0.5
        if self.rng.random() < 0.5:
            master, = nodes([(self.rng.uniform(-2, 6), self.rng.uniform(-2, 6), 6.0)])
        else:
            master = int(self.rng.choice(v.MasterMesh.get_active_node_ids()))
        slaves = [s for s in self.some(v.MasterMesh.get_active_node_ids(), 1, 3) if s != master]
        if not slaves:
            return "no coupling"
        component = self.rng.choice([self.beams, self.beams, self.shells])
        self._coupling(component, master, [int(s) for s in slaves], kinematic)
        return "%s coupling in %d, master %d, slaves %s" % ("kinematic" if kinematic else "distributing",
                                                             component, master, slaves)

    def delete_elements(self):
        ids = self.some_elements()
        out = []
        self.expecting(None)
        result = v.MasterMesh.delete_elements(set(ids), out)
        return "delete_elements(%s) -> %s" % (ids, result)

    def delete_nodes(self):
        ids = self.some_nodes(3)
        self.expecting(None)
        result = v.MasterMesh.delete_nodes(set(ids), set(), set())
        return "delete_nodes(%s) -> %s" % (ids, result)

    def translate(self):
        if self.rng.random() < 0.1:
            # Nodes that no element uses.
            ids = nodes([(self.rng.uniform(-3, 8), -5.0, 0.0) for _ in range(2)])
        else:
            ids = self.some_nodes()
        vector = self.vector()
        preview = self.rng.random() < 0.1
        # A translated element is rebuilt, never collapsed: element sets keep
        # their sizes.
        self.expecting(SAME if preview else ELEMENT_SET_SIZES)
        result = v.MasterMesh.translate_nodes(ids, vector, MODELS, preview)
        return "translate_nodes(%s, %s, preview=%s) -> %d" % (ids, vector, preview, len(result))

    def merge_nodes(self):
        ids = self.some_nodes(4)
        target = self.rng.choice(ids) if ids and self.rng.random() < 0.2 else (self.some_nodes(1) or [INVALID_ID])[0]
        preview = self.rng.random() < 0.1
        self.expecting(SAME if preview else MERGE)
        result = v.MasterMesh.merge_nodes(ids, target, MODELS, preview)
        return "merge_nodes(%s, %d) -> %d" % (ids, target, len(result))

    def merge_by_elements(self):
        ids = self.some_elements()
        r = self.rng.random()
        if r < 0.15:
            tolerance = self.rng.choice(ABSURD_TOLERANCES)
        elif r < 0.5:
            # Coincident nodes anywhere in the mesh.
            ids, tolerance = [e.ElementId for e in self.elements()], self.rng.choice([1e-6, 1e-3])
        else:
            tolerance = self.rng.choice([1e-6, 1e-3, 0.3, 0.6, 1.2])
        preview = self.rng.random() < 0.1
        self.expecting(SAME if preview else MERGE)
        result = v.MasterMesh.merge_by_elements(ids, tolerance, MODELS, preview)
        return "merge_by_elements(%d ids, %r) -> %d" % (len(ids), tolerance, len(result))

    def mirror_nodes(self):
        ids = self.some_nodes()
        normal = self.vector()
        preview = self.rng.random() < 0.1
        self.expecting(SAME if preview else None)
        result = v.MasterMesh.mirror_nodes(ids, self.vector(), normal, MODELS, preview)
        return "mirror_nodes(%s, normal %s) -> %d" % (ids, normal, len(result))

    def mirror_elements(self):
        ids = self.some_elements()
        component = self.component()
        normal = self.vector()
        preview = self.rng.random() < 0.1
        self.expecting(SAME if preview else None)
        result = v.MasterMesh.mirror_elements(component, ids, self.vector(), normal, MODELS, preview)
        return "mirror_elements(%d, %s, normal %s) -> %d" % (component, ids, normal, len(result))

    def paste(self):
        ids = self.some_elements()
        beams = [b for c in couplings() for b in c.beam_repr_ids]
        if beams and self.rng.random() < 0.5:
            ids += self.some(beams, 1, 2)
        node_ids = self.some_nodes(2) if self.rng.random() < 0.3 else []
        cut = self.rng.random() < 0.5
        component = self.component()
        # Sets follow cut elements to their new IDs; copies are new elements.
        self.expecting(ELEMENT_SET_SIZES if cut else SETS)
        t = v.MasterMesh.copypaste_cutpaste_elements_nodes(set(ids), set(node_ids), component, MODELS, cut)
        return "%s_paste(%s, nodes %s, into %d) -> %d elements" % ("cut" if cut else "copy", sorted(ids), node_ids,
                                                                  component, len(t.elements) // 5)

    def reverse(self):
        ids = self.some_elements({TRI, QUAD})
        if self.rng.random() < 0.1:
            ids += self.some_elements({LINE, TET})
        out = []
        self.expecting(SET_SIZES)
        result = v.MasterMesh.reverse_normals(ids, out, MODELS)
        return "reverse_normals(%s) -> %d" % (ids, len(result))

    def new_set(self):
        if self.rng.random() < 0.5:
            picked, node_ids = set(self.some_elements()), set()
        else:
            picked, node_ids = set(), set(self.some_nodes(8))
        self._add_set(picked, node_ids)
        return "add_mesh_set(%s, %s)" % (sorted(picked), sorted(node_ids))

    def update_set(self):
        item = self.rng.choice(self.set_items)
        instance = self.model.get_mesh_set_instance(item)
        reference = instance.get_mesh_reference()
        if reference.get_mesh_reference_type() == v.MeshReferenceType.ELEMENT_SET:
            ids = self.some_elements()
            reference.remove_element_ids(list(reference.get_element_ids()))
            for i in ids:
                reference.add_element_id(i)
        else:
            ids = self.some_nodes(8)
            reference.remove_node_ids(list(reference.get_node_ids()))
            for i in ids:
                reference.add_node_id(i)
        self.expecting(None)
        result = instance.save_updated_mesh_reference(reference)
        return "save_updated_mesh_reference(%d, %s) -> %s" % (item, sorted(ids), result)

    def delete_set(self):
        if len(self.set_items) < 2:
            return "no set to delete"
        item = self.rng.choice(self.set_items)
        self.expecting(None)
        deleted = self.model.delete_model_instance(item)
        self.set_items.remove(item)
        return "delete_model_instance(%d) -> %s" % (item, deleted)

    EDITS = [(add_patch, 5), (add_cube, 3), (add_coupling, 5), (delete_elements, 4), (delete_nodes, 3),
             (translate, 8), (merge_nodes, 5), (merge_by_elements, 6), (mirror_nodes, 3), (mirror_elements, 4),
             (paste, 8), (reverse, 4), (new_set, 2), (update_set, 2), (delete_set, 1)]

    # ---- checks -------------------------------------------------------------

    def expecting(self, expect):
        """Called by an edit just before its engine call."""
        self.expect, self.before = expect, self.state()

    def state(self):
        sets = {}
        for item in self.set_items:
            live = v.MasterMesh.get_mesh_set(item)
            sets[item] = (live.get_element_ids(), live.get_node_ids())
        return {"sets": sets, "elements": sorted(e.ElementId for e in self.elements()),
                "nodes": sorted(v.MasterMesh.get_active_node_ids())}

    def check_expectation(self, where, expect, before, after):
        if expect == MERGE:
            expect = SET_SIZES if before["nodes"] == after["nodes"] else None
        problems = []
        if expect == SAME and before != after:
            problems.append("the edit changed the mesh or its sets")
        for item, (elements, node_ids) in before["sets"].items():
            now = after["sets"].get(item)
            if expect in (SETS, SET_SIZES, ELEMENT_SET_SIZES) and now is None:
                problems.append("set %d went" % item)
            elif expect == SETS and now != (elements, node_ids):
                problems.append("set %d changed" % item)
            elif expect in (SET_SIZES, ELEMENT_SET_SIZES) and len(now[0]) != len(elements):
                problems.append("element set %d went from %d to %d elements" % (item, len(elements), len(now[0])))
            elif expect == SET_SIZES and now[1] != node_ids:
                problems.append("node set %d changed" % item)
        if problems:
            self.fault(where, problems[:5])

    def check(self, where):
        """What must hold after any edit: elements over active nodes,
        couplings over stored beams from their master, set and component
        items reporting the master mesh's sets and components."""
        problems = []
        active = set(v.MasterMesh.get_active_node_ids())
        stored = {e.ElementId: e for e in self.elements()}
        for e in stored.values():
            if not set(e.NodeIDs) <= active:
                problems.append("element %d uses retired nodes %s" % (e.ElementId, set(e.NodeIDs) - active))
        for c in couplings():
            for beam in c.beam_repr_ids:
                e = stored.get(beam)
                if e is None or e.ElementShape != LINE or e.NodeIDs[0] != c.master_node_id:
                    problems.append("coupling of master %d names beam %d, which is not its line" %
                                    (c.master_node_id, beam))
        for item in self.set_items:
            held = self.model.get_mesh_set_instance(item).get_mesh_reference()
            live = v.MasterMesh.get_mesh_set(item)
            if (held.get_element_ids(), held.get_node_ids()) != (live.get_element_ids(), live.get_node_ids()):
                problems.append("set item %d differs from the master mesh's set" % item)
        for item in self.components:
            held = self.model.get_mesh_component_instance(item).get_mesh_component()
            live = v.MasterMesh.get_component_mesh(item)
            for d in (v.ElementDimension.ZERO, v.ElementDimension.ONE, v.ElementDimension.TWO,
                      v.ElementDimension.THREE):
                if held.get_elements_by_dimension(d).get_element_ids() != \
                        live.get_elements_by_dimension(d).get_element_ids():
                    problems.append("component item %d lists other %s elements than the master mesh's component"
                                    % (item, d.name))
        if problems:
            self.fault(where, problems[:5])

    def fault(self, where, what, batch=None):
        """Records a fault with the edits that led to it: the last few, or
        those of the batch that did not load back."""
        edits = self.log[-8:] if batch is None else self.log[batch * self.batch_size:(batch + 1) * self.batch_size]
        self.faults.append({"where": where, "what": what, "edits": edits})

    def save(self, batch):
        """Saves, keeps a copy of the saved files and starts loading the copy
        in a fresh process, which runs while the edits go on."""
        if not self.model.save_model():
            self.fault("batch %d" % batch, ["save_model returned False"])
            return
        path = self.model.get_last_save_location()
        expected = json.loads(json.dumps(model_snapshot.snapshot(self.model, os.path.dirname(path), exact=True),
                                         sort_keys=True))
        copy = os.path.join(self.copies, "batch%d" % batch)
        shutil.copytree(os.path.dirname(path), copy)
        loading = model_snapshot.start_fresh_load(os.path.join(copy, os.path.basename(path)), exact=True)
        self.loads.append((batch, expected, loading))

    def compare_loads(self):
        for batch, expected, loading in self.loads:
            try:
                loaded = model_snapshot.finish_fresh_load(loading)
            except AssertionError as failure:
                self.fault("batch %d" % batch, ["the fresh load failed: " + str(failure)[-500:]], batch)
                continue
            loaded.pop("next_new_id", None)
            differences = model_snapshot.differences(expected, loaded)
            if differences:
                self.fault("batch %d" % batch, differences, batch)

    def run(self, edits, batch_size):
        self.batch_size = batch_size
        self.check("scene")
        kinds, weights = zip(*self.EDITS)
        for index in range(edits):
            edit = self.rng.choices(kinds, weights)[0]
            self.expect = None
            try:
                self.log.append("%d: %s" % (index, edit(self)))
            except REFUSALS as refusal:
                self.refused += 1
                self.log.append("%d: %s refused: %s" % (index, edit.__name__, str(refusal)[:120]))
                if self.expect is not None:
                    self.expect = SAME
            print(self.log[-1], file=sys.stderr, flush=True)
            if self.expect is not None:
                self.check_expectation("edit %d" % index, self.expect, self.before, self.state())
            self.check("edit %d" % index)
            if (index + 1) % batch_size == 0 or index + 1 == edits:
                self.save(index // batch_size)
        self.compare_loads()
        return {"edits": edits, "refused": self.refused, "faults": self.faults,
                "elements": len(self.elements()), "nodes": len(v.MasterMesh.get_active_node_ids()),
                "couplings": len(couplings())}


def couplings():
    return v.MasterMesh.get_kinematic_couplings() + v.MasterMesh.get_distributed_couplings()


def run(seed, edits=300, batch_size=50):
    with tempfile.TemporaryDirectory(prefix="vorn_fuzz_") as base:
        os.mkdir(os.path.join(base, "model"))
        return Fuzz(seed, os.path.join(base, "model"), os.path.join(base, "saved")).run(edits, batch_size)


if __name__ == "__main__":
    first, seeds, count = (int(a) for a in sys.argv[1:4])
    for s in range(first, first + seeds):
        report = run(s, count)
        print("SEED %d %s" % (s, json.dumps(report)), flush=True)
