"""Damaged copies of the sample STEP parts, and a worker that imports them.

`make_corpus(directory, seed)` writes the copies (the same files for the same
seed) and describes each; `make_targeted(directory)` writes each healthy part
beside copies with one kind of damage made on purpose. A job entry with
"facts" also records what the imports gave (faces, solids, volume, products). `python step_import_worker.py <job.json>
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

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from step_samples import STEP_DIR  # noqa: E402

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


def _entity(text, pattern):
    """The first match of an instance pattern ("#id=TYPE(...") in a STEP text."""
    match = re.search(pattern, text)
    assert match, pattern
    return match


def _used_point(text):
    """The point of the first vertex: (vertex match, point match); the point
    match's group 1 is its first coordinate."""
    vertex = _entity(text, r"#(\d+)\s*=\s*VERTEX_POINT\s*\(\s*'[^']*'\s*,\s*#(\d+)\s*\)")
    point = _entity(text, r"#%s\s*=\s*CARTESIAN_POINT\s*\(\s*'[^']*'\s*,\s*\(\s*([^,()\s]+)" % vertex.group(2))
    return vertex, point


def _splice(text, match, group, replacement):
    return text[:match.start(group)] + replacement + text[match.end(group):]


_LOOP = r"#(\d+)\s*=\s*EDGE_LOOP\s*\(\s*'[^']*'\s*,\s*\(\s*#(\d+)\s*,\s*#(\d+)"


def _self_loop(text):
    loop = _entity(text, _LOOP)
    return _splice(text, loop, 2, loop.group(1))


def _misspelt_type(text):
    # One bit of the first edge of the first loop: ORIENTED_EDGE becomes
    # ORIENTED_EDGD.
    edge = _entity(text, r"#%s\s*=\s*ORIENTED_EDGE\s*\(" % _entity(text, _LOOP).group(2))
    at = text.index("ORIENTED_EDGE", edge.start()) + len("ORIENTED_EDGE") - 1
    return text[:at] + chr(ord(text[at]) ^ 0x01) + text[at + 1:]


def _unreadable_instance(text):
    # One bit of the first edge of the first loop makes its line unreadable:
    # ORIENTED_EDGE becomes ORIENTED\xdfEDGE.
    edge = _entity(text, r"#%s\s*=\s*ORIENTED_EDGE\s*\(" % _entity(text, _LOOP).group(2))
    at = text.index("ORIENTED_EDGE", edge.start()) + len("ORIENTED")
    return text[:at] + chr(ord(text[at]) ^ 0x80) + text[at + 1:]


def _missing_reference(text):
    # The second edge of the first loop names an instance the file lacks.
    missing = max(int(n) for n in re.findall(r"#(\d+)\s*=", text)) + 1000
    return _splice(text, _entity(text, _LOOP), 3, str(missing))


def _stray_quote(text):
    point = _used_point(text)[1]
    line = text.rindex("\n", 0, point.start()) + 1
    text = _splice(text, point, 1, "1.E999")
    return text[:line] + '"\n' + text[line:]


def _huge_coordinate(text):
    return _splice(text, _used_point(text)[1], 1, "1.E300")


def _deep_parentheses(text):
    point = _used_point(text)[1]
    return _splice(text, point, 1, "(" * 10000 + point.group(1) + ")" * 10000)


def _long_id(text):
    # The vertex's reference to its point, written with 40 digits.
    vertex = _used_point(text)[0]
    return _splice(text, vertex, 2, vertex.group(2).rjust(40, "9"))


def _assembly_link(text):
    # The first assembly link names a product definition the file lacks.
    link = _entity(text, r"NEXT_ASSEMBLY_USAGE_OCCURRENCE\s*\((?:\s*'[^']*'\s*,){3}\s*#(\d+)")
    missing = max(int(n) for n in re.findall(r"#(\d+)\s*=", text)) + 1000
    return _splice(text, link, 1, str(missing))


# Damage of one kind, made on purpose: name, function, whether the import
# must report it (the geometry of the part uses what it damages).
TARGETED = [
    ("self loop", _self_loop, True),
    ("misspelt type", _misspelt_type, True),
    ("unreadable instance", _unreadable_instance, True),
    ("missing reference", _missing_reference, True),
    ("stray quote", _stray_quote, True),
    ("huge coordinate", _huge_coordinate, True),
    ("deep parentheses", _deep_parentheses, True),
    ("long id", _long_id, False),
    ("assembly link", _assembly_link, True),
]
TARGETED_SOURCES = ["face_recognition_sample_part.stp", "as1_pe_203.stp", "splinecage.stp"]


def make_targeted(directory, sources=TARGETED_SOURCES):
    """Writes each source part healthy and with each targeted damage that
    applies to it; a list of dicts (path, source, kind, reported)."""
    made = []
    for source in sources:
        text = open(os.path.join(STEP_DIR, source), encoding="latin-1", newline="").read()
        cases = [("healthy", text, False)]
        for kind, damage, reported in TARGETED:
            if kind == "assembly link" and "NEXT_ASSEMBLY_USAGE_OCCURRENCE" not in text:
                continue
            cases.append((kind, damage(text), reported))
        for kind, data, reported in cases:
            path = os.path.join(directory, "%s_%s" % (kind.replace(" ", "_"), source))
            with open(path, "w", encoding="latin-1", newline="") as out:
                out.write(data)
            made.append({"path": path, "source": source, "kind": kind, "reported": reported})
    return made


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
            "solids": shapes.number_of_sub_shapes(obj, int(vorncore.TopAbs_ShapeEnum.SOLID)),
            "volume": measure.get_basic_properties(obj, 1e-7)[2]}


def _result_facts(vorncore, obj, tree):
    """What an import gave, to compare with the healthy file's import."""
    names, texts, objects, flags = tree
    return {"whole": None if obj.is_null() else _shape_facts(vorncore, obj),
            "tree": [[name, text, flag, None if o.is_null() else _shape_facts(vorncore, o)]
                     for name, text, o, flag in zip(names, texts, objects, flags)]}


def _cpu_seconds():
    """The CPU time this process and its reaped children (the imports'
    translation children) have used."""
    t = os.times()
    return t.user + t.system + t.children_user + t.children_system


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
        started = _cpu_seconds()
        obj = importer.import_step(entry["path"], False)
        record["whole_cpu_seconds"] = _cpu_seconds() - started
        record["whole_null"] = obj.is_null()
        save()
        print("@@ %d tree" % index, flush=True)
        started = _cpu_seconds()
        names, texts, objects, flags = importer.import_step_by_hierarchy(entry["path"])
        record["tree_cpu_seconds"] = _cpu_seconds() - started
        record["tree_entries"] = len(names)
        if entry.get("facts"):
            record["facts"] = _result_facts(vorncore, obj, [names, texts, objects, flags])
        save()
    print("@@ end", flush=True)
    after = importer.import_step(healthy, False)
    result["after"] = _shape_facts(vorncore, after)
    result["held"] = _shape_facts(vorncore, held)
    save()


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
