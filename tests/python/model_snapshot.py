"""Everything a saved model should bring back, as plain JSON-able data.

Used by the round-trip test in the process that builds the model and, through
`python model_snapshot.py <cbf path>`, in a fresh process that loads it.
"""
import hashlib
import json
import os
import subprocess
import sys
import tempfile

import vorncore as v


def _item(model, item_id):
    item = model.get_model_item_instance(item_id)
    color = item.get_item_color()
    return {
        "id": item.get_instance_id(),
        "name": item.get_item_display_name(),
        "type": int(item.get_item_type()),
        "entity": int(item.get_stored_entity_type()),
        "parent": model.get_item_parent_id(item_id),
        "nested": model.get_nested_component_ids(item_id),
        "color": [color.R, color.G, color.B],
        "visible": item.get_is_visible(),
        "opacity": item.get_item_opacity(),
    }


def _volume(shape):
    measure = v.ExtGeometryMeasureOperations(v.GeometryMeasureOperations())
    return round(measure.get_basic_properties(shape, 1e-6)[2], 6)


def _geometry(model, item_id, geometry_dir):
    instance = model.get_geometry_instance(item_id)
    shapes = []
    for shape_id in instance.get_main_shape_ids():
        record = model.get_geometric_shape_by_id(shape_id)
        with open(os.path.join(geometry_dir, record.get_t2g_file_name()), "rb") as f:
            digest = hashlib.sha256(f.read()).hexdigest()
        shapes.append({
            "id": shape_id,
            "t2g": record.get_t2g_file_name(),
            "t2g_sha256": digest,
            "nested": [[i, int(kind)] for i, kind in record.get_all_nested_shape_ids()],
        })
    return {"shapes": shapes,
            "volume": _volume(model.get_geometry_instances_compound([item_id]))}


def _mesh_component(model, item_id):
    component = model.get_mesh_component_instance(item_id).get_mesh_component()
    per_dimension = {}
    for dimension in (v.ElementDimension.ZERO, v.ElementDimension.ONE, v.ElementDimension.TWO,
                      v.ElementDimension.THREE):
        try:
            ids = component.get_elements_by_dimension(dimension).get_element_ids()
        except RuntimeError:
            ids = None
        per_dimension[str(int(dimension))] = sorted(ids) if ids is not None else None
    return {"component_id": component.get_component_mesh_id(), "elements": per_dimension}


def _mesh_set(model, item_id):
    reference = model.get_mesh_set_instance(item_id).get_mesh_reference()
    return {"type": int(reference.get_mesh_reference_type()),
            "elements": sorted(reference.get_element_ids()),
            "nodes": sorted(reference.get_node_ids())}


def _couplings(couplings):
    return sorted(([c.mesh_component_id, c.master_node_id, sorted(c.node_ids), sorted(c.beam_repr_ids),
                    list(c.weights)] for c in couplings), key=json.dumps)


def snapshot(model, model_dir, exact=False, geometry="geo"):
    """exact: node coordinates as stored, not rounded to nine decimals;
    geometry: the model's geometry asset path."""
    geometry_dir = os.path.join(model_dir, geometry)
    items = [_item(model, i) for i in model.get_added_item_ids()]
    stores = {}
    for item in items:
        if item["entity"] == int(v.GEOMETRY_ENTITY):
            stores[str(item["id"])] = _geometry(model, item["id"], geometry_dir)
        elif item["entity"] == int(v.MESH_COMPONENT_ENTITY):
            stores[str(item["id"])] = _mesh_component(model, item["id"])
        elif item["entity"] == int(v.MESH_SET_ENTITY):
            stores[str(item["id"])] = _mesh_set(model, item["id"])
    nodes = {}
    for node_id in sorted(v.MasterMesh.get_active_node_ids()):
        p = v.MasterMesh.get_node_definition(node_id).Position
        # The master mesh file is text written by gmsh: unless asked for
        # exactly, the last bits of a coordinate may differ after a reload.
        nodes[str(node_id)] = [p.X(), p.Y(), p.Z()] if exact else [round(p.X(), 9), round(p.Y(), 9),
                                                                   round(p.Z(), 9)]
    elements = {}
    for element in v.MasterMesh.get_all_elements():
        elements[str(element.ElementId)] = {
            "shape": int(element.ElementShape),
            "model": int(element.ElementModel),
            "nodes": list(element.NodeIDs),
            "component": element.ElementReferences.ComponentMeshId,
        }
    return {
        "name": model.get_model_name(),
        "version": model.get_model_version(),
        "profile": int(model.get_solver_profile()),
        "added": model.get_added_item_ids(),
        "items": items,
        "stores": stores,
        "nodes": nodes,
        "elements": elements,
        "deleted_nodes": sorted(v.MasterMesh.get_deleted_node_ids()),
        "kinematic_couplings": _couplings(v.MasterMesh.get_kinematic_couplings()),
        "distributing_couplings": _couplings(v.MasterMesh.get_distributed_couplings()),
    }


def without_t2g_names(snapshot):
    """The snapshot without the names of its T2G files (their bytes' digests
    kept): a file written again goes under a new name."""
    stores = {}
    for key, store in snapshot["stores"].items():
        if "shapes" in store:
            store = dict(store, shapes=[{k: value for k, value in shape.items() if k != "t2g"}
                                        for shape in store["shapes"]])
        stores[key] = store
    return dict(snapshot, stores=stores)


def differences(before, after, limit=8):
    """What differs between two snapshots, entry by entry, at most limit
    lines: key path, value before, value after."""
    found = []

    def walk(path, a, b):
        if len(found) >= limit or a == b:
            return
        if isinstance(a, dict) and isinstance(b, dict):
            for key in sorted(set(a) | set(b)):
                walk(path + [key], a.get(key, "<missing>"), b.get(key, "<missing>"))
            return
        found.append("%s: %s != %s" % ("/".join(map(str, path)), json.dumps(a)[:300], json.dumps(b)[:300]))

    walk([], before, after)
    return found


def start_fresh_load(path, exact=False, geometry="geo"):
    """Starts a fresh Python process that loads the model file at path and
    prints its snapshot; finish_fresh_load waits for it."""
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(p for p in sys.path if p)
    return subprocess.Popen([sys.executable, os.path.abspath(__file__), path, "--geometry=" + geometry] +
                            (["--exact"] if exact else []),
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)


def finish_fresh_load(process):
    """The snapshot the process of start_fresh_load printed; AssertionError
    with its output when it failed."""
    import processes  # the tests' guard (this file also runs as the loading child)
    out, err = processes.communicate(process, what="the load of a fresh process")
    assert process.returncode == 0, out[-3000:] + err[-3000:]
    lines = [line for line in out.splitlines() if line.startswith("SNAPSHOT ")]
    assert len(lines) == 1, out[-3000:]
    return json.loads(lines[0][len("SNAPSHOT "):])


def load_in_fresh_process(path, exact=False, geometry="geo"):
    """The snapshot of the model file at path, loaded by a fresh Python
    process; AssertionError with the child's output when that fails."""
    return finish_fresh_load(start_fresh_load(path, exact, geometry))


def next_new_id(model):
    """The ID the model hands out next (adds a probe container)."""
    return model.add_container("probe").get_instance_id()


def main(path, exact=False, geometry="geo"):
    with tempfile.TemporaryDirectory(prefix="vorn_snapshot_") as scratch:
        # Python builds a Model from a configuration first; load_model then
        # closes that scratch model and holds the loaded one.
        model = v.Model(v.ModelConfiguration("scratch", scratch, "geo", "mesh"))
        if not model.load_model(path):
            print("SNAPSHOT " + json.dumps({"error": "load failed"}))
            return 1
        result = snapshot(model, os.path.dirname(path), exact, geometry)
        result["next_new_id"] = next_new_id(model)
    # The marker keeps the JSON apart from the engine's log lines.
    print("SNAPSHOT " + json.dumps(result, sort_keys=True))
    return 0


if __name__ == "__main__":
    options = sys.argv[2:]
    geometry = [o[len("--geometry="):] for o in options if o.startswith("--geometry=")]
    sys.exit(main(sys.argv[1], "--exact" in options, geometry[0] if geometry else "geo"))
