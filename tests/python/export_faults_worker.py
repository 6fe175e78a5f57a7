"""Runs in a child interpreter started with the write-fault preload library
(tests/faults) by test_export_write_faults.py. For every case given as JSON
on the command line: the export writes its file once, then again under the
fault, then once more without it. Prints one JSON result line per case
after the marker "RESULT "; the engine's log of the faulty export lies
between the lines "<<<EXPORT" and "EXPORT>>>"."""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from write_faults_worker import arm, disarm  # noqa: E402
import vorncore as v  # noqa: E402

MESH_FORMATS = {"msh": v.MeshFileFormat.MSH, "stl": v.MeshFileFormat.STL, "inp": v.MeshFileFormat.INP,
                "med": v.MeshFileFormat.MED}


def exports(folder):
    """Export name -> (the file it writes, a call that writes it)."""
    # Files of some ten kilobytes: the box's STEP file, the sphere's STL
    # files at this size.
    box = v.Geometry3DPrimitives().make_box_dx_dy_dz(10.0, 20.0, 30.0)
    sphere = v.Geometry3DPrimitives().make_sphere_r(10.0)
    geometry = v.ExportOperations()
    step, binary, ascii = (os.path.join(folder, name) for name in ("box.step", "sphere.stl", "sphere.txt.stl"))
    found = {
        "step": (step, lambda: geometry.export_step(box, step)),
        "binary stl": (binary, lambda: geometry.export_stl(sphere, binary, 1.0, True)),
        "ascii stl": (ascii, lambda: geometry.export_stl(sphere, ascii, 1.0, False)),
    }
    for name, kind in MESH_FORMATS.items():
        found["master mesh " + name] = (os.path.join(folder, "DefaultMasterMesh." + name),
                                        lambda kind=kind: v.MasterMesh.export_mesh_file(kind, -1))
    return found


def files(folder):
    found = {}
    for name in os.listdir(folder):
        with open(os.path.join(folder, name), "rb") as f:
            found[name] = f.read()
    return found


def main():
    cases = json.loads(sys.argv[1])
    work = sys.argv[2]
    # A plate in the master mesh, through a model as a user makes one.
    model = v.Model(v.ModelConfiguration("Part", os.path.join(work, "model"), "geo", "mesh"))
    plate = v.MeshFactory().create_2d_mesh(v.Geometry3DPrimitives().make_face_h_w(5.0, 10.0, 1),
                                          v.Mesh2DSettings.get_default_tria_mesh_settings(0.5))
    assert plate.is_valid(), plate.get_error_message()
    model.add_mesh(model.add_file("Plate", model.add_container("Mesh").get_instance_id()).get_instance_id(),
                   plate, {}, False)
    for number, case in enumerate(cases):
        folder = os.path.join(work, str(number), "faulty")
        os.makedirs(folder)
        v.MeshFactory.set_export_directory(folder)
        path, export = exports(folder)[case["export"]]
        result = {"first": export()}
        before = files(folder)
        arm(case["fault"])
        os.write(1, b"<<<EXPORT\n")
        result["faulty"] = export()
        os.write(1, b"EXPORT>>>\n")
        disarm()
        result["unchanged"] = files(folder) == before
        result["next"] = export() and sorted(os.listdir(folder)) == [os.path.basename(path)]
        result["path"] = path
        os.write(1, ("RESULT " + json.dumps(result) + "\n").encode())


if __name__ == "__main__":
    main()
