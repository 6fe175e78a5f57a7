"""The main job end to end: builds an analysis model from primitives and a STEP
part, meshes it, saves it, reloads it in a fresh process, prints what the
reloaded model holds and exports the mesh.

    scripts/demo [STEP file] [output directory]

Everything is written below the output directory (a new temporary directory
when none is given). Without a STEP file the part is a sample part from the
folder VORN_STEP_DATA_DIR names (default: ../shared/data/step beside the
clone); when that is not there either, the part is an angle bracket built
with the kit, and the demo says so. Run through scripts/demo, which builds
the module first on a fresh machine.
"""
import argparse
import json
import os
import re
import subprocess
import sys
import tempfile
import time

MODEL_NAME = "demo"
GEOMETRY_DIR = "geometry"
MESH_DIR = "mesh"
LOG_NAME = "engine.log"
PLATE_SIZE = 4.0    # element size on the plate with a hole
PART_STEPS = 12.0   # element size on the part: its diagonal over this
SAMPLE_PART = "face_recognition_sample_part.stp"
KIT_PART = "Angle bracket"


class DemoError(Exception):
    """A failure that ends the demo with one line on standard error; `noted`
    when the text already ends with what log_note() adds (the reload
    child's own line)."""

    def __init__(self, text, noted=False):
        super().__init__(text)
        self.noted = noted


# What the engine raises for a call it refuses (a setting of the environment
# it does not take, an argument out of range) or cannot complete: the demo
# ends on it with its one line, as on its own failures.
ENGINE_ERRORS = (ValueError, RuntimeError, OSError)


class Progress:
    def __init__(self, step=0, start=None):
        self.start = time.monotonic() if start is None else start
        self.step = step

    def __call__(self, text):
        self.step += 1
        print(f"[{time.monotonic() - self.start:6.1f} s] {self.step:2d}. {text}", flush=True)


# The engine's log file once log_engine_to has sent the log there.
engine_log = None
# The message of an engine log line at ERROR: "C++[time][ERROR] (file:line) Function: message".
ERROR_LINE = re.compile(r"\[ERROR\](?: \([^)]*\) [^ :]*)?: (.*)")


def log_engine_to(path):
    """The engine logs to standard output; send that to a file so that the
    terminal shows one progress line per step. Python's own output keeps
    going to the terminal."""
    global engine_log
    engine_log = path
    terminal = os.dup(1)
    log = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o644)
    sys.stdout.flush()
    os.dup2(log, 1)
    os.close(log)
    sys.stdout = os.fdopen(terminal, "w", buffering=1)


def log_note():
    """What a failure line adds once the engine logs to its file: the reason
    of the engine's last ERROR line and the file that holds the whole log."""
    if engine_log is None:
        return ""
    reason = None
    try:
        with open(engine_log, errors="replace") as log:
            for line in log:
                match = ERROR_LINE.search(line)
                if match:
                    reason = match.group(1).strip()
    except OSError:
        pass
    where = f"the engine's log is {engine_log}"
    return f" (last engine error: {reason}; {where})" if reason else f" ({where})"


def import_engine():
    try:
        import vorncore
    except ImportError as error:
        raise DemoError(f"cannot import the vorncore module ({error}); run scripts/setup first")
    return vorncore


def check_inputs(step_file, output):
    if step_file is not None and (not os.path.isfile(step_file) or not os.access(step_file, os.R_OK)):
        raise DemoError(f"STEP file not found or not readable: {step_file}")
    if os.path.exists(output) and not os.path.isdir(output):
        raise DemoError(f"output path is not a directory: {output}")
    try:
        os.makedirs(output, exist_ok=True)
        probe = tempfile.NamedTemporaryFile(dir=output, prefix=".write-test-", delete=True)
        probe.close()
    except OSError as error:
        raise DemoError(f"output directory is not writable: {output} ({error.strerror})")


def require(item, what):
    """Model calls answer with an invalid instance instead of raising."""
    if not item.is_valid():
        raise DemoError(f"{what} failed: {item.get_error_message()}")
    return item


def diagonal(v, shape):
    box = v.ExtGeometryMeasureOperations(v.GeometryMeasureOperations()).bounding_box(shape, True)
    return ((box[1] - box[0]) ** 2 + (box[3] - box[2]) ** 2 + (box[5] - box[4]) ** 2) ** 0.5


def mesh_faces(v, factory, model, item_id, shape, size):
    """Meshes every face of the shape in one call, so that neighbouring faces
    share the nodes of their common edges, and merges the mesh into the item's
    component. Returns the IDs of the new 2D elements."""
    mesh = factory.create_2d_mesh(shape, v.Mesh2DSettings.get_default_tria_mesh_settings(size))
    if not mesh.is_valid():
        raise DemoError(f"2D meshing failed: {mesh.get_error_message()}")
    # Shell elements: the INP export writes them as S3, not gmsh's plane-stress default.
    transaction = model.add_mesh(item_id, mesh, {str(int(v.ElementShape.TRIANGLE_3NODE)): int(v.SolverElementType.S3)},
                                 False)
    return list(transaction.elements[0::5])


def kit_part(v):
    """The part when no STEP file is at hand: an angle bracket (a base 80 x 50
    x 8 and an upright 8 x 50 x 48) with two bolt holes in the base and one
    in the upright, built with the kit's primitives and booleans."""
    prim = v.Geometry3DPrimitives()
    basic = v.GeometryBasicOperations()
    boolean = v.GeometryBooleanOperations()
    upright = prim.make_box_two_pnt(basic.make_point_xyz(0.0, 0.0, 0.0), basic.make_point_xyz(8.0, 50.0, 48.0))
    bracket = boolean.make_fuse(prim.make_box_dx_dy_dz(80.0, 50.0, 8.0), upright, False, True)
    for point, direction, radius in [((50.0, 15.0, -1.0), (0.0, 0.0, 1.0), 5.0),
                                     ((50.0, 35.0, -1.0), (0.0, 0.0, 1.0), 5.0),
                                     ((-1.0, 25.0, 30.0), (1.0, 0.0, 0.0), 8.0)]:
        if bracket.is_null():
            break
        hole = prim.make_cylinder_pnt_vec_r_h(basic.make_point_xyz(*point), basic.make_vector(*direction),
                                              radius, 10.0)
        bracket = boolean.make_boolean(bracket, hole, 2, False)
    if bracket.is_null():
        raise DemoError("building the angle bracket with the kit failed")
    return bracket


def build(v, step_file, output, progress):
    """Builds and saves the model; returns the summary of what it built."""
    progress(f"new model '{MODEL_NAME}' in {output}")
    model = v.Model(v.ModelConfiguration(MODEL_NAME, output, GEOMETRY_DIR, MESH_DIR))

    progress("item tree: containers Geometry, Mesh, Set with folders and files")
    geometry = require(model.add_container("Geometry"), "adding container Geometry").get_instance_id()
    mesh_root = require(model.add_container("Mesh"), "adding container Mesh").get_instance_id()
    set_root = require(model.add_container("Set"), "adding container Set").get_instance_id()
    primitives = require(model.add_folder("Primitives", geometry), "adding a folder").get_instance_id()
    imported = require(model.add_folder("Imported", geometry), "adding a folder").get_instance_id()
    plate_file = require(model.add_file("Plate with hole", primitives), "adding a file").get_instance_id()
    part_name, part_folder = (os.path.basename(step_file), imported) if step_file else (KIT_PART, primitives)
    part_file = require(model.add_file(part_name, part_folder), "adding a file").get_instance_id()

    progress("plate with a hole: box 100 x 60 x 10 cut by a cylinder of radius 12")
    prim = v.Geometry3DPrimitives()
    box = prim.make_box_dx_dy_dz(100.0, 60.0, 10.0)
    cylinder = prim.make_cylinder_pnt_vec_r_h(v.GeometryBasicOperations().make_point_xyz(50.0, 30.0, -1.0),
                                             v.GeometryBasicOperations().make_vector(0.0, 0.0, 1.0),
                                             12.0, 12.0)
    plate = v.GeometryBooleanOperations().make_boolean(box, cylinder, 2, False)
    if plate.is_null():
        raise DemoError("the boolean cut of the plate failed")
    require(model.add_geometry(plate_file, plate, False, False, {}), "tessellating the plate")

    if step_file:
        progress(f"STEP import of {step_file}")
        part = v.ImportOperations().import_step(step_file, False)
        if part.is_null():
            raise DemoError(f"the STEP file could not be imported: {step_file}")
    else:
        progress("angle bracket with three holes, built with the kit (no STEP part at hand)")
        part = kit_part(v)
    part_instance = require(model.add_geometry(part_file, part, False, False, {}), "tessellating the part")
    if part_instance.get_failed_shape_ids():
        raise DemoError(f"tessellation failed for shapes {part_instance.get_failed_shape_ids()}")

    factory = v.MeshFactory()
    progress("2D mesh of every face of the plate")
    plate_surface = require(model.add_file("Plate surface", mesh_root), "adding a file").get_instance_id()
    plate_elements = mesh_faces(v, factory, model, plate_surface, plate, PLATE_SIZE)

    part_size = diagonal(v, part) / PART_STEPS
    progress(f"2D mesh of every face of the part (element size {part_size:.3g})")
    part_surface = require(model.add_file("Part surface", mesh_root), "adding a file").get_instance_id()
    part_elements = mesh_faces(v, factory, model, part_surface, part, part_size)

    progress("3D fill of the plate's closed surface")
    volume = v.Mesher3D.generate_3d_mesh(set(plate_elements), v.Mesh3DSettings(
        PLATE_SIZE, v.Target3DMeshType.TETRA, v.Mesh3DAlgorithmChoice.BASE_TETRAHEDRALIZATION, v.MeshElementOrder.FIRST))
    if not volume.is_valid():
        raise DemoError(f"3D meshing of the plate failed: {volume.get_error_message()}")
    plate_volume = require(model.add_file("Plate volume", mesh_root), "adding a file").get_instance_id()
    placed = model.add_mesh(plate_volume, volume,
                            {str(int(v.ElementShape.TETRAHEDRON_4NODE)): int(v.SolverElementType.C3D4)}, False)
    # The fill stands on the nodes of the surface it fills: plate and skin are one body.
    skin_nodes = {n for e in plate_elements for n in v.MasterMesh.get_element_definition(e).NodeIDs}
    if set(placed.existingNodes) != skin_nodes:
        raise DemoError("the plate's volume does not share the nodes of its surface")

    progress("an element set (the part's surface) and a node set (the plate's nodes on z = 0)")
    element_set = require(model.add_file("Part elements", set_root), "adding a file").get_instance_id()
    require(model.add_mesh_set(element_set, set(part_elements), set()), "adding an element set")
    bottom = set()
    for element_id in plate_elements:
        for node_id in v.MasterMesh.get_element_definition(element_id).NodeIDs:
            if abs(v.MasterMesh.get_node_definition(node_id).Position.Z()) < 1e-9:
                bottom.add(node_id)
    node_set = require(model.add_file("Plate bottom nodes", set_root), "adding a file").get_instance_id()
    require(model.add_mesh_set(node_set, set(), bottom), "adding a node set")

    progress("solver profile ABAQUS")
    model.set_solver_profile(v.SolverProfile.ABAQUS)

    summary = summarise(v, model)
    progress("saving the model")
    if not model.save_model():
        raise DemoError("saving the model failed")
    return model.get_last_save_location(), summary


def summarise(v, model):
    items = []
    for item_id in model.get_added_item_ids():
        item = model.get_model_item_instance(item_id)
        items.append([item_id, item.get_item_display_name(), str(item.get_item_type()).split(".")[-1],
                      model.get_item_parent_id(item_id)])
    stored = {item_id: model.get_model_item_instance(item_id).get_stored_entity_type()
              for item_id in model.get_added_item_ids()}
    shapes = []
    for item_id, kind in stored.items():
        if kind == v.StoredEntityType.GEOMETRY_ENTITY:
            shapes += model.get_geometry_instance(item_id).get_main_shape_ids()
    elements = {}
    for element in v.MasterMesh.get_all_elements():
        shape = element.ElementShape
        key = f"{v.MasterMesh.get_element_dimension_by_type(shape)}D {str(shape).split('.')[-1]}"
        elements[key] = elements.get(key, 0) + 1
    sets = []
    for item_id, kind in stored.items():
        if kind == v.StoredEntityType.MESH_SET_ENTITY:
            reference = model.get_mesh_set_instance(item_id).get_mesh_reference()
            sets.append([item_id, str(reference.get_mesh_reference_type()).split(".")[-1],
                         len(reference.get_element_ids()) + len(reference.get_node_ids())])
    return {
        "model": model.get_model_name(),
        "version": model.get_model_version(),
        "profile": str(model.get_solver_profile()).split(".")[-1],
        "items": items,
        "shapes": sorted(shapes),
        "nodes": len(v.MasterMesh.get_active_node_ids()),
        "elements": dict(sorted(elements.items())),
        "sets": sets,
        "couplings": len(v.MasterMesh.get_kinematic_couplings()) + len(v.MasterMesh.get_distributed_couplings()),
    }


def print_summary(summary):
    print(f"\nModel '{summary['model']}' (version {summary['version']}, solver profile {summary['profile']})")
    print(f"  {'item':>5}  {'type':<20} {'parent':>6}  name")
    for item_id, name, kind, parent in summary["items"]:
        print(f"  {item_id:>5}  {kind:<20} {parent:>6}  {name}")
    print(f"  shapes: {len(summary['shapes'])} main shapes")
    print(f"  nodes: {summary['nodes']}")
    for key, count in summary["elements"].items():
        print(f"  elements {key:<34} {count:>8}")
    for item_id, kind, count in summary["sets"]:
        print(f"  set of item {item_id}: {kind} with {count} members")
    print(f"  couplings: {summary['couplings']}")


def reload_and_export(v, document, progress):
    """Runs in a fresh process: loads the document, summarises it and exports the master mesh."""
    progress(f"loading {document} in a fresh process")
    output = os.path.dirname(document)
    # A model is constructed before one can be loaded; its scratch directory
    # lies in the output directory and goes once the load has closed it.
    with tempfile.TemporaryDirectory(prefix=".reload-scratch-", dir=output) as scratch:
        model = v.Model(v.ModelConfiguration("reload", scratch, "g", "m"))
        if not model.load_model(document):
            raise DemoError(f"loading the saved model failed: {document}")
    summary = summarise(v, model)
    progress("exporting the master mesh as MSH, MED, INP and STL")
    exported = []
    for fmt in (v.MeshFileFormat.MSH, v.MeshFileFormat.MED, v.MeshFileFormat.INP, v.MeshFileFormat.STL):
        if not v.MasterMesh.export_mesh_file(fmt, -1):
            raise DemoError(f"exporting the master mesh as {str(fmt).split('.')[-1]} failed")
        exported.append(str(fmt).split(".")[-1])
    return summary, os.path.join(output, MESH_DIR)


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    sample_dir = os.environ.get("VORN_STEP_DATA_DIR") or os.path.join(here, "..", "..", "shared", "data", "step")
    sample = os.path.normpath(os.path.join(sample_dir, SAMPLE_PART))
    parser = argparse.ArgumentParser(prog="scripts/demo", description=__doc__.split("\n\n")[0])
    parser.add_argument("step_file", nargs="?",
                        help=f"STEP part to import (default: {sample}, or a part built with the kit "
                             "when that is not there)")
    parser.add_argument("output", nargs="?", help="output directory (default: a new temporary one)")
    parser.add_argument("--reload", metavar="CBF", help=argparse.SUPPRESS)
    parser.add_argument("--summary-out", metavar="JSON", help=argparse.SUPPRESS)
    parser.add_argument("--progress", nargs=2, type=float, default=(0, None), help=argparse.SUPPRESS)
    args = parser.parse_args(argv)
    # The reload runs in a child process that carries on the parent's numbering and clock.
    progress = Progress(int(args.progress[0]), args.progress[1] and time.monotonic() - args.progress[1])
    try:
        if args.reload:
            log_engine_to(os.path.join(os.path.dirname(args.reload), LOG_NAME))
            v = import_engine()
            summary, exports = reload_and_export(v, args.reload, progress)
            with open(args.summary_out, "w") as f:
                json.dump({"summary": summary, "exports": exports}, f)
            return 0

        if args.step_file:
            step_file = os.path.abspath(args.step_file)
        elif os.path.isfile(sample):
            step_file = sample
        else:
            step_file = None
            print(f"demo: no sample STEP part at {sample}: the part is an angle bracket built with the kit "
                  "(give a STEP file, or set VORN_STEP_DATA_DIR to the sample folder, to import one)",
                  flush=True)
        output = os.path.abspath(args.output) if args.output else tempfile.mkdtemp(prefix="vorn-demo-")
        check_inputs(step_file, output)
        log_engine_to(os.path.join(output, LOG_NAME))
        v = import_engine()
        document, built = build(v, step_file, output, progress)

        result = os.path.join(output, ".reload-summary.json")
        child = subprocess.run([sys.executable, os.path.abspath(__file__), "--reload", document,
                                "--summary-out", result,
                                "--progress", str(progress.step), str(time.monotonic() - progress.start)],
                               stdout=sys.stdout, stderr=subprocess.PIPE, text=True, errors="replace")
        if child.returncode != 0:
            # The child's own error line says why; it is the demo's one line.
            said = [line for line in child.stderr.splitlines() if line.strip()]
            if said and said[-1].startswith("demo: error: "):
                raise DemoError(said[-1][len("demo: error: "):], noted=True)
            why = said[-1].strip() if said else f"it ended with status {child.returncode}"
            raise DemoError(f"the reload in a fresh process failed: {why}")
        sys.stderr.write(child.stderr)
        with open(result) as f:
            reloaded = json.load(f)
        os.remove(result)
        print_summary(reloaded["summary"])
        built = json.loads(json.dumps(built))   # same types as the JSON round trip
        if built != reloaded["summary"]:
            for key in built:
                if built[key] != reloaded["summary"].get(key):
                    print(f"  mismatch in {key}: built {built[key]!r}, reloaded {reloaded['summary'].get(key)!r}")
            raise DemoError("the reloaded model differs from the one built")
        print(f"\nThe reloaded model matches the one built.\nDocument: {document}\n"
              f"Exports (MSH, MED, INP, STL): {reloaded['exports']}\nEngine log: {os.path.join(output, LOG_NAME)}\n"
              f"Output directory: {output}")
        return 0
    except DemoError as error:
        print(f"demo: error: {error}{'' if error.noted else log_note()}", file=sys.stderr)
        return 1
    except ENGINE_ERRORS as error:
        print(f"demo: error: {error}{log_note()}", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
