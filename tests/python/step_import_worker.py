"""Damaged copies of the sample STEP parts, and a worker that imports them.

`make_corpus(directory, seed)` writes the copies (the same files for the same
seed) and describes each. `python step_import_worker.py <job.json>
<result.json>` imports every file of the job whole and by hierarchy in one
process, then imports a healthy part again, and writes what it saw to the
result file after each step, so that a run cut short still tells how far it
came. Before each import it prints a line "@@ <index> <form>" so that the
caller can tell which log lines belong to which import.
"""
import json
import os
import random
import re
import sys
import time

STEP_DIR = os.environ.get("VORN_STEP_DATA_DIR") or "/work/shared/data/step"
HEALTHY = "face_recognition_sample_part.stp"

# Copies per source part and kind of damage. The largest part gets fewer:
# each of its imports takes a second or more.
COUNTS = {
    "face_recognition_sample_part.stp": {"flip": 14, "burst": 8, "cut": 4, "nan": 3, "huge": 3},
    "as1_pe_203.stp": {"flip": 14, "burst": 8, "cut": 4, "nan": 3, "huge": 3},
    "splinecage.stp": {"flip": 12, "burst": 7, "cut": 3, "nan": 2, "huge": 2},
    "Ventilator.stp": {"flip": 3, "burst": 2, "cut": 2, "nan": 2, "huge": 1},
}

# The byte whose flip once made the translator fault (inside the line
# "#397=TRIMMED_CURVE('Line14',...").
KNOWN_FAULT = ("face_recognition_sample_part.stp", 16716, 0x01)

_POINT = re.compile(rb"CARTESIAN_POINT\('[^']*',\(([^()]*)\)\)")


def _coordinate_spans(data):
    spans = []
    for match in _POINT.finditer(data):
        start = match.start(1)
        for number in re.finditer(rb"[^,\s]+", match.group(1)):
            spans.append((start + number.start(), start + number.end()))
    return spans


def _damage(data, kind, rng):
    data = bytearray(data)
    if kind == "flip":
        data[rng.randrange(len(data))] ^= 1 << rng.randrange(8)
    elif kind == "burst":
        for _ in range(20):
            data[rng.randrange(len(data))] ^= 1 << rng.randrange(8)
    elif kind == "cut":
        del data[rng.randrange(len(data) // 10, len(data) * 19 // 20):]
    else:
        first, last = rng.choice(_coordinate_spans(bytes(data)))
        data[first:last] = b"NAN" if kind == "nan" else b"1.E999"
    return bytes(data)


def make_corpus(directory, seed):
    """Writes the damaged copies into directory; a list of dicts (path,
    source, kind, nonfinite)."""
    rng = random.Random(seed)
    corpus = []
    name, offset, mask = KNOWN_FAULT
    data = bytearray(open(os.path.join(STEP_DIR, name), "rb").read())
    data[offset] ^= mask
    corpus.append({"source": name, "kind": "known fault", "nonfinite": False, "data": bytes(data)})
    for source, counts in COUNTS.items():
        original = open(os.path.join(STEP_DIR, source), "rb").read()
        for kind, count in counts.items():
            for _ in range(count):
                corpus.append({"source": source, "kind": kind, "nonfinite": kind in ("nan", "huge"),
                               "data": _damage(original, kind, rng)})
    for index, entry in enumerate(corpus):
        entry["path"] = os.path.join(directory, "%03d_%s_%s" % (index, entry["kind"].replace(" ", "_"),
                                                               entry["source"]))
        with open(entry["path"], "wb") as out:
            out.write(entry.pop("data"))
    return corpus


def _shape_facts(vorncore, obj):
    shapes = vorncore.GeometryShapeOperations()
    measure = vorncore.ExtGeometryMeasureOperations(vorncore.GeometryMeasureOperations())
    return {"faces": shapes.number_of_sub_shapes(obj, int(vorncore.TopAbs_ShapeEnum.FACE)),
            "volume": measure.get_basic_properties(obj, 1e-7)[2]}


def main(job_path, result_path):
    import vorncore

    files = json.load(open(job_path))
    importer = vorncore.ImportOperations()
    healthy = os.path.join(STEP_DIR, HEALTHY)
    held = vorncore.Geometry3DPrimitives().make_box_dx_dy_dz(10.0, 20.0, 30.0)
    result = {"before": _shape_facts(vorncore, importer.import_step(healthy, False)), "imports": []}

    def save():
        with open(result_path, "w") as out:
            json.dump(result, out)

    for index, entry in enumerate(files):
        record = {"path": entry["path"]}
        result["imports"].append(record)
        print("@@ %d whole" % index, flush=True)
        started = time.monotonic()
        obj = importer.import_step(entry["path"], False)
        record["whole_seconds"] = time.monotonic() - started
        record["whole_null"] = obj.is_null()
        save()
        print("@@ %d tree" % index, flush=True)
        started = time.monotonic()
        names, texts, objects, flags = importer.import_step_by_hierarchy(entry["path"])
        record["tree_seconds"] = time.monotonic() - started
        record["tree_entries"] = len(names)
        save()
    print("@@ end", flush=True)
    after = importer.import_step(healthy, False)
    result["after"] = _shape_facts(vorncore, after)
    result["held"] = _shape_facts(vorncore, held)
    save()


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
