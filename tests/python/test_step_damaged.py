"""Damaged and hostile STEP files: nothing takes the process down or hangs it,
nothing damaged loads as success, and healthy files import as before.

The corpus is made from a fixed seed by step_import_worker.make_corpus (byte
flips, bursts of bit flips, truncations, NAN and 1.E999 coordinates), the
targeted damage by step_import_worker.make_targeted (a loop that lists
itself, a misspelt or unreadable type, a reference to a missing instance, a
stray quote, a huge coordinate, deep parentheses, a 40-digit reference, a
broken assembly link, each on several real parts, beside the healthy parts).
Everything is imported in worker processes, so that even a fault of ours
cannot take the test runner down."""
import collections
import concurrent.futures
import json
import math
import os
import re
import sys

import pytest

import vorncore as v

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import processes  # noqa: E402
import step_import_worker as worker  # noqa: E402
from step_samples import need_step_samples, step_sample  # noqa: E402

SEED = 20261214
BATCHES = 6
PARALLEL = 2


def time_limit(path):
    """The CPU time limit of one translation of the file; a translation that
    works (no file here stalls) ends within it of its own CPU time."""
    return v.ImportOperations.get_cpu_time_limit(os.path.getsize(path))


def run_batch(files, directory, number):
    job = os.path.join(directory, "job_%d.json" % number)
    result = os.path.join(directory, "result_%d.json" % number)
    with open(job, "w") as out:
        json.dump(files, out)
    # Every import ends within its own limits (CPU time, stall); the worker
    # is given up only once it has stopped working.
    done = processes.run([sys.executable, worker.__file__, job, result], capture_output=True,
                         text=True, env=os.environ.copy())
    outcome = json.load(open(result)) if os.path.exists(result) else {"imports": []}
    return done, outcome


def sections(stdout):
    """The output lines of each import, by (index, form)."""
    parts = collections.defaultdict(list)
    key = None
    for line in stdout.splitlines():
        marker = re.match(r"@@ (\d+) (\w+)$", line)
        if marker:
            key = (int(marker.group(1)), marker.group(2))
        elif line.startswith("@@ end"):
            key = None
        elif key is not None:
            parts[key].append(line)
    return parts


def errors(lines):
    return [line for line in lines if "[ERROR]" in line]


@pytest.fixture(scope="module")
def imported(tmp_path_factory):
    """The random corpus and the targeted damage, each file imported whole and
    by hierarchy in worker processes: a list of (entry, record, whole log
    lines, tree log lines), the random entries first."""
    need_step_samples(*worker.COUNTS, *worker.TARGETED_SOURCES)
    directory = str(tmp_path_factory.mktemp("damaged"))
    corpus = worker.make_corpus(directory, SEED)
    targeted = worker.make_targeted(directory)
    for entry in targeted:
        entry["facts"] = True
    batches = [corpus[i::BATCHES] + targeted[i::BATCHES] for i in range(BATCHES)]
    with concurrent.futures.ThreadPoolExecutor(PARALLEL) as pool:
        runs = list(pool.map(lambda b: run_batch(b[1], directory, b[0]), enumerate(batches)))
    results = []
    for files, (done, outcome) in zip(batches, runs):
        last = [line for line in done.stdout.splitlines() if line.startswith("@@")][-1:]
        assert done.returncode == 0, "worker died at %s: %s" % (last, done.stderr[-2000:])
        assert len(outcome["imports"]) == len(files)
        # The process and what it holds stay usable; a healthy import
        # afterwards is exact.
        assert outcome["after"] == outcome["before"]
        assert outcome["before"]["faces"] == 23
        assert outcome["held"]["volume"] == pytest.approx(6000.0, rel=1e-12)
        logs = sections(done.stdout)
        for index, (entry, record) in enumerate(zip(files, outcome["imports"])):
            results.append((entry, record, logs[(index, "whole")], logs[(index, "tree")]))
    order = {entry["path"]: n for n, entry in enumerate(corpus + targeted)}
    return sorted(results, key=lambda result: order[result[0]["path"]])


def test_damaged_step_corpus_never_crashes_hangs_or_loads_as_success(imported):
    refused = collections.Counter()
    random = [result for result in imported if "nonfinite" in result[0]]
    assert len(random) >= 100
    for entry, record, whole, tree in random:
        name = os.path.basename(entry["path"])
        # Each import ends by its own CPU time limit at the latest: the CPU
        # time it used (its child's included), however long a busy machine
        # took; the margin is for the work around the translation.
        bound = time_limit(entry["path"]) + 60.0
        assert record["whole_cpu_seconds"] < bound and record["tree_cpu_seconds"] < bound, (name, record)
        # A failed import: one ERROR naming the file. A partial one: one
        # ERROR naming the file. A whole one: none.
        assert len(errors(whole)) <= 1 and len(errors(tree)) <= 1, (name, whole, tree)
        for lines in (whole, tree):
            for line in errors(lines):
                assert entry["path"] in line, line
        if record["whole_null"]:
            assert len(errors(whole)) == 1, (name, whole)
            refused["whole"] += 1
        if record["tree_entries"] == 0:
            assert len(errors(tree)) == 1, (name, tree)
            refused["tree"] += 1
        succeeded = any("Import step by hierarchy was a success!" in line for line in tree)
        assert succeeded != bool(errors(tree)), (name, tree)
        if entry["nonfinite"] or entry["kind"] == "known fault":
            assert record["whole_null"] and record["tree_entries"] == 0, name
        if entry["nonfinite"]:
            assert "not finite" in errors(whole)[0] and "not finite" in errors(tree)[0], name
    # The corpus reaches the translator's faults, not only the scan.
    assert refused["whole"] > sum(1 for entry, _, _, _ in random if entry["nonfinite"]) + 10


def same_facts(got, healthy):
    """Whether an import gave what the healthy file gives (faces, solids and
    volume of the whole import and of every product)."""
    def close(a, b):
        if a is None or b is None:
            return a is b
        return (a["faces"], a["solids"]) == (b["faces"], b["solids"]) and \
            a["volume"] == pytest.approx(b["volume"], rel=1e-9, abs=1e-9)
    return close(got["whole"], healthy["whole"]) and len(got["tree"]) == len(healthy["tree"]) and all(
        g[:3] == h[:3] and close(g[3], h[3]) for g, h in zip(got["tree"], healthy["tree"]))


# What the one ERROR of a targeted damage says, besides the file's name.
TARGETED_WORDS = {
    "self loop": "could not be read, first at line",
    "misspelt type": "of unknown entity type ORIENTED_EDGD",
    "unreadable instance": "which could not be read",
    "missing reference": "which the file does not hold",
    "stray quote": "not finite",
    "deep parentheses": "could not be read",
    "assembly link": "which the file does not hold",
}


def test_damage_never_comes_back_as_a_different_success(imported):
    targeted = [result for result in imported if "reported" in result[0]]
    healthy = {entry["source"]: record["facts"] for entry, record, _, _ in targeted if entry["kind"] == "healthy"}
    assert set(healthy) == set(worker.TARGETED_SOURCES)
    for entry, record, whole, tree in targeted:
        name = os.path.basename(entry["path"])
        if entry["kind"] == "healthy":
            # No false alarm: failures the file records on styles leave a
            # healthy import a success.
            assert not errors(whole) and not errors(tree), (name, whole, tree)
            assert any("Import step by hierarchy was a success!" in line for line in tree), name
            continue
        for lines in (whole, tree):
            assert len(errors(lines)) <= 1, (name, lines)
            for line in errors(lines):
                assert entry["path"] in line, line
        if entry["reported"]:
            assert len(errors(whole)) == 1 and len(errors(tree)) == 1, (name, whole, tree)
            words = TARGETED_WORDS.get(entry["kind"])
            if words:
                assert words in errors(whole)[0] and words in errors(tree)[0], (name, whole, tree)
        elif not errors(whole) and not errors(tree):
            assert same_facts(record["facts"], healthy[entry["source"]]), (name, record["facts"])


@pytest.fixture(scope="module")
def importer():
    return v.ImportOperations()


def facts(obj):
    shapes = v.GeometryShapeOperations()
    measure = v.ExtGeometryMeasureOperations(v.GeometryMeasureOperations())
    return (shapes.number_of_sub_shapes(obj, int(v.TopAbs_ShapeEnum.FACE)),
            measure.get_basic_properties(obj, 1e-7)[2])


def test_healthy_imports_are_unchanged_by_meshing_and_damaged_files(importer, tmp_path, capfd):
    assembly = step_sample("as1_pe_203.stp")
    part = step_sample("face_recognition_sample_part.stp")
    before = importer.import_step_by_hierarchy(assembly)
    part_before = facts(importer.import_step(part, False))
    # Meshing first: the import's child process must not wait for anything
    # the mesher left running in this process.
    face = v.Geometry3DPrimitives().make_face_h_w(5.0, 10.0, 1)
    mesh = v.MeshFactory().create_2d_mesh(face, v.Mesh2DSettings.get_default_tria_mesh_settings(0.5))
    assert mesh.is_valid(), mesh.get_error_message()
    model = v.Model(v.ModelConfiguration("Damaged", str(tmp_path), "geo", "mesh"))
    item = model.add_file("Plate", model.add_container("Mesh").get_instance_id()).get_instance_id()
    model.add_mesh(item, mesh, {}, False)
    in_master = sorted(e.ElementId for e in v.MasterMesh.get_all_elements())
    assert in_master

    damaged = tmp_path / "damaged.stp"
    data = bytearray(open(part, "rb").read())
    data[worker.KNOWN_FAULT[1]] ^= worker.KNOWN_FAULT[2]
    damaged.write_bytes(bytes(data))
    capfd.readouterr()
    assert importer.import_step(str(damaged), False).is_null()
    assert importer.import_step_by_hierarchy(str(damaged)) == [[], [], [], []]
    out = capfd.readouterr().out
    assert out.count("[ERROR]") == 2 and out.count(str(damaged)) >= 2, out

    after = importer.import_step_by_hierarchy(assembly)
    assert after[0] == before[0] and after[1] == before[1] and after[3] == before[3]
    assert [facts(o) for o in after[2]] == [facts(o) for o in before[2]]
    assert facts(importer.import_step(part, False)) == part_before
    assert sorted(e.ElementId for e in v.MasterMesh.get_all_elements()) == in_master
    assert model.get_mesh_component_instance(item).is_valid()


def test_a_product_the_translator_drops_is_named(importer, tmp_path, capfd):
    text = open(step_sample("as1_pe_203.stp")).read()
    # The nut's solid refers to a product where its shell belongs.
    broken = tmp_path / "lost_nut.stp"
    broken.write_text(text.replace("#2263=MANIFOLD_SOLID_BREP('',#2262);",
                                   "#2263=MANIFOLD_SOLID_BREP('',#2308);"))
    capfd.readouterr()
    whole = importer.import_step(str(broken), False)
    names, texts, objects, flags = importer.import_step_by_hierarchy(str(broken))
    out = capfd.readouterr().out
    assert not whole.is_null() and len(names) == 9
    lines = [line for line in out.splitlines() if "[ERROR]" in line]
    assert len(lines) == 2, out
    for line in lines:
        assert str(broken) in line and "products not transferred: 'NUT'" in line
    assert "Import step by hierarchy was a success!" not in out


def without_a_face(text):
    """The text without the surface of its first face: that face cannot be
    read."""
    surface = re.search(r"= ADVANCED_FACE\([^,]*,\(#\d+\),#(\d+),", text).group(1)
    return re.sub(r"\n#%s = [^;]*;" % surface, "", text, count=1)


def with_unset_names(text):
    """Every empty name of an instance written as $, as some writers leave
    names unset (CadQuery's house_walls.stp)."""
    return re.sub(r"(#\d+ *= *[A-Z_0-9]+ *\( *)''", r"\1$", text)


def with_three_parameter_product_definition(text):
    """The product definition without its context: the reader cannot read
    it, and no geometry depends on it."""
    return re.sub(r"(= PRODUCT_DEFINITION\('design','',#\d+),#\d+\);", r"\1);", text, count=1)


def with_malformed_solid_angle_unit(text):
    """The steradian without its prefix, as some writers give it: no
    geometry has a solid angle."""
    return text.replace("SI_UNIT($,.STERADIAN.)", "SI_UNIT(.STERADIAN.)", 1)


def last_instance(text):
    return max(int(n) for n in re.findall(r"#(\d+) *=", text))


def in_inches(text, parts="CONVERSION_BASED_UNIT('INCH',#%d) LENGTH_UNIT()"):
    """The text of our own export with its length unit, millimetres, written
    as an inch whose complex instance begins with `parts` (#%d: its factor):
    every length is read 25.4 times as long."""
    last = last_instance(text)
    return re.sub(r"(#\d+) = \( LENGTH_UNIT\(\) NAMED_UNIT\(\*\) SI_UNIT\(\.MILLI\.,\.METRE\.\) \);",
                  r"\1 = ( %s NAMED_UNIT(#%d) );\n"
                  r"#%d = LENGTH_MEASURE_WITH_UNIT(LENGTH_MEASURE(25.4),#%d);\n"
                  r"#%d = DIMENSIONAL_EXPONENTS(1.,0.,0.,0.,0.,0.,0.);\n"
                  r"#%d = ( LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.MILLI.,.METRE.) );"
                  % (parts % (last + 1), last + 2, last + 1, last + 3, last + 2, last + 3), text, count=1)


def with_inch_written_with_a_bar(text):
    """The length unit written as an inch whose complex instance has a "|"
    in it: the reader drops the unit and reads every length as millimetres."""
    return in_inches(text, "CONVERSION_BASED_UNIT('INCH',#%d) | LENGTH_UNIT()")


# A box written by our own export, edited: whether the import is whole, and
# what its one WARN (whole) or ERROR (partial) says (each of several words).
EDITED_BOXES = {
    "names written as $": (with_unset_names, True, "imported whole; the reader repaired"),
    "names written as $ and a face lost": (lambda text: without_a_face(with_unset_names(text)), False,
                                           "imported in part: 1 of 6 faces"),
    "a face lost": (without_a_face, False, "imported in part: 1 of 6 faces"),
    "a product definition of three parameters": (
        with_three_parameter_product_definition, True,
        "PRODUCT_DEFINITION): Count of Parameters is not 4 for product_definition; all the file describes came back"),
    "a malformed solid angle unit": (
        with_malformed_solid_angle_unit, True,
        "SOLID_ANGLE_UNIT)): Count of Parameters is not 2 for si_unit; all the file describes came back"),
    "the inch unit dropped": (
        with_inch_written_with_a_bar, False,
        ("imported in part: the length unit (#", " CONVERSION_BASED_UNIT 'INCH' at line ",
         ") could not be read: every length is off by its factor")),
}


@pytest.mark.parametrize("edit", sorted(EDITED_BOXES))
def test_a_partial_import_is_judged_by_the_geometry_lost(importer, tmp_path, capfd, edit):
    change, whole, says = EDITED_BOXES[edit]
    box = v.Geometry3DPrimitives().make_box_dx_dy_dz(100.0, 40.0, 10.0)
    path = tmp_path / "box.stp"
    v.ExportOperations().export_step(box, str(path))
    path.write_text(change(path.read_text()))
    capfd.readouterr()
    imported = importer.import_step(str(path), False)
    names, texts, objects, flags = importer.import_step_by_hierarchy(str(path))
    out = capfd.readouterr().out
    assert not imported.is_null() and len(objects) == 1
    lines = [line for line in out.splitlines() if "[WARN]" in line or "[ERROR]" in line]
    assert len(lines) == 2, out
    for line in lines:
        assert ("[WARN]" if whole else "[ERROR]") in line and str(path) in line, line
        assert all(words in line for words in (says if isinstance(says, tuple) else (says,))), line
    assert ("Import step by hierarchy was a success!" in out) == whole
    if whole:
        assert facts(imported) == facts(box) and facts(objects[0]) == facts(box)


@pytest.mark.parametrize("text,refused", [
    ("#5=CARTESIAN_POINT('',(0.,NAN,1.));", True),
    ("#5=CARTESIAN_POINT('',(0.,-inf,1.));", True),
    ("#5=CARTESIAN_POINT('',(0.,1.E999,1.));", True),
    ("#5=CARTESIAN_POINT('',(0.,-123456789.E+301,1.));", True),
    ("#5=CARTESIAN_POINT('',(0.,1.E-999,1.));", False),
    ("#5=CARTESIAN_POINT('NAN 1.E999 INF',(0.,1.,1.));", False),
    ("#5=CARTESIAN_POINT('it''s NAN',(0.,1.,1.)); /* 1.E999 */", False),
    ("#5=NAN(.INF.,1.5E300);", False),
    # A binary is hexadecimal digits up to its closing quote; a quote that
    # opens none hides nothing after it.
    ("#5=X(\"0F\",1.E999);", True),
    ("\"#5=CARTESIAN_POINT('',(0.,1.E999,1.));", True),
    ("#5=X(\"0 1.E999 F\");", True),
    ("#5=X(\"0FE999\");", False),
])
def test_only_numbers_that_are_not_finite_are_refused_before_translation(importer, tmp_path, capfd,
                                                                          text, refused):
    path = tmp_path / "point.stp"
    path.write_text("ISO-10303-21;\nHEADER;\nENDSEC;\nDATA;\n%s\nENDSEC;\nEND-ISO-10303-21;\n" % text)
    capfd.readouterr()
    assert importer.import_step(str(path), False).is_null()
    out = capfd.readouterr().out
    assert ("not finite (line 5" in out) == refused, out


# One digit of one vertex point changed in a sample part: the translator
# widens the vertex's tolerance until it covers the ends of its edges, and
# the shape checker accepts what the tolerance covers. (sample, the point as
# written, the point with one digit changed, the product it belongs to)
MOVED_VERTICES = [
    ("face_recognition_sample_part.stp", "#787=CARTESIAN_POINT('',(315.,0.,225.));", "(315.,0.,255.)",
     "part_parametric"),
    ("Ventilator.stp", "#74=CARTESIAN_POINT('Vertex',(8.67225632535,15.8744587231,-0.386106164317))",
     "(8.67225632535,18.8744587231,-0.386106164317)", None),
    ("as1_pe_203.stp", "#377=CARTESIAN_POINT('',(4.E1,-2.E1,-7.5E1));", "(4.E1,-3.E1,-7.5E1)", None),
    ("as1_pe_203.stp", "#1237=CARTESIAN_POINT('',(5.E1,1.E1,1.E1));", "(5.E1,1.E1,1.6E1)", None),
    ("splinecage.stp", "#280=CARTESIAN_POINT('',(-7.55059763553453,3.32875809738619,0.));",
     "(-7.55059763553453,5.32875809738619,0.)", None),
]


@pytest.mark.parametrize("sample,written,moved,product", MOVED_VERTICES,
                         ids=["%s#%d" % (row[0], n) for n, row in enumerate(MOVED_VERTICES)])
def test_a_vertex_moved_off_its_edges_is_no_success(importer, tmp_path, capfd, sample, written, moved, product):
    text = open(step_sample(sample), encoding="latin-1").read()
    assert text.count(written) == 1
    path = tmp_path / ("moved_" + sample)
    path.write_text(text.replace(written, written[:written.index("(", written.index("'"))] + moved +
                                 written[written.rindex(")", 0, written.rindex(")")) + 1:]), encoding="latin-1")
    capfd.readouterr()
    whole = importer.import_step(str(path), False)
    tree = importer.import_step_by_hierarchy(str(path))
    out = capfd.readouterr().out
    lines = errors(out.splitlines())
    assert len(lines) == 2, out
    for line in lines:
        assert str(path) in line and "beyond 1 % of" in line, line
    assert "Import step by hierarchy was a success!" not in out
    # What was read is returned, not reported as a success.
    assert not whole.is_null() and tree[0]
    if product:
        assert ("product '%s'" % product) in lines[1], lines[1]


def without(pattern):
    """An edit that takes out the one instance whose text matches `pattern`."""
    def edit(text):
        found = re.findall(r"\n#\d+ = (?:[^;']|'[^']*')*;", text)
        matching = [instance for instance in found if re.search(pattern, instance)]
        assert len(matching) == 1, (pattern, matching)
        return text.replace(matching[0], "", 1)
    return edit


def in_degrees(dimensions):
    """An edit that writes the plane angle unit, the radian, as a degree
    whose dimensions are written as `dimensions` ("*", as some writers do,
    or a reference), and a cone's half angle in degrees."""
    def edit(text):
        last = last_instance(text)
        factor, radian, exponents = "#%d" % (last + 1), "#%d" % (last + 2), "#%d" % (last + 3)
        text = re.sub(r"(#\d+) = \( NAMED_UNIT\(\*\) PLANE_ANGLE_UNIT\(\) SI_UNIT\(\$,\.RADIAN\.\) \);",
                      r"\1 = ( CONVERSION_BASED_UNIT('DEGREE',%s) NAMED_UNIT(%s) PLANE_ANGLE_UNIT() );\n"
                      r"%s = PLANE_ANGLE_MEASURE_WITH_UNIT(PLANE_ANGLE_MEASURE(0.0174532925199433),%s);\n"
                      r"%s = ( NAMED_UNIT(*) PLANE_ANGLE_UNIT() SI_UNIT($,.RADIAN.) );\n"
                      r"%s = DIMENSIONAL_EXPONENTS(0.,0.,0.,0.,0.,0.,0.);"
                      % (factor, exponents if dimensions != "*" else "*", factor, radian, radian, exponents),
                      text, count=1)
        return re.sub(r"CONICAL_SURFACE\('',(#\d+),([^,]+),([^)]+)\)",
                      lambda m: "CONICAL_SURFACE('',%s,%s,%r)" % (m.group(1), m.group(2),
                                                                 math.degrees(float(m.group(3)))), text)
    return edit


def angle_units_only(text):
    """The context of the geometry listing its angle units only: the length
    unit, which our export lists first, left out."""
    return re.sub(r"(GLOBAL_UNIT_ASSIGNED_CONTEXT\s*\(\()#\d+,", r"\1", text, count=1)


def in_a_context_of_parameters(text):
    """The B-rep's representation pointing at a context of parameters (one
    of a curve on a face), which gives no unit."""
    parameters = re.search(r"(#\d+) = \( GEOMETRIC_REPRESENTATION_CONTEXT\(2\)\s*PARAMETRIC", text).group(1)
    return re.sub(r"(ADVANCED_BREP_SHAPE_REPRESENTATION\('',\([^;]*\),)#\d+\);", r"\g<1>%s);" % parameters,
                  text, count=1)


def with_a_point_written(written):
    """An edit that writes the first coordinate of the first vertex's point
    as `written`."""
    def edit(text):
        vertex = re.search(r"= VERTEX_POINT\('',(#\d+)\)", text).group(1)
        return re.sub(r"(\n%s = CARTESIAN_POINT\('',\()[^,]+," % vertex, r"\g<1>%s," % written, text, count=1)
    return edit


MILLIMETRES = "millimetres"
INCH = "CONVERSION_BASED_UNIT 'INCH' at line "

# A kit part ("cone": a cone, whose half angle is an angle; "box": a box with
# a hole) written by our own export (in millimetres, or with its unit made an
# inch), then edited: whether the import is whole, and what its one WARN
# (whole; None: no warning at all) or ERROR (partial) says.
UNIT_EDITS = {
    "a degree whose dimensions are written as *": (
        "cone", MILLIMETRES, in_degrees("*"), True,
        ("imported whole; the reader could not read what no geometry depends on",
         "PLANE_ANGLE_UNIT)): Parameter n0.1 (dimensions) not an Entity", "all the file describes came back")),
    "a degree written whole": ("cone", MILLIMETRES, in_degrees("#"), True, None),
    "an inch part without its steradian": (
        "box", INCH, without(r"STERADIAN"), True,
        ("imported whole; the reader could not read what no geometry depends on",
         "GLOBAL_UNIT_ASSIGNED_CONTEXT REPRESENTATION_CONTEXT)): it refers to #", "which the file does not hold",
         "all the file describes came back (1 solid, 1 shell, 7 faces and 15 edges)")),
    "an inch part without its uncertainty": (
        "box", INCH, without(r"UNCERTAINTY_MEASURE_WITH_UNIT"), True,
        ("imported whole;", "which the file does not hold", "all the file describes came back")),
    "an inch without its dimensions": (
        "box", INCH, without(r"DIMENSIONAL_EXPONENTS\(1\."), True,
        ("imported whole;", "(CONVERSION_BASED_UNIT LENGTH_UNIT NAMED_UNIT)): it refers to #",
         "all the file describes came back")),
    "an inch cone without its plane angle unit": (
        "cone", INCH, without(r"RADIAN.*PLANE|PLANE.*RADIAN"), False,
        ("imported in part: the plane angle unit of the context (#", "could not be read: the reader took degrees")),
    "an inch part whose context lists its angle units only": (
        "box", INCH, angle_units_only, False,
        ("imported in part: #", " ADVANCED_BREP_SHAPE_REPRESENTATION at line ", " was read in millimetres: ",
         "gives no length unit, where the file's length unit is #", INCH)),
    "an inch part whose B-rep is in a context of parameters": (
        "box", INCH, in_a_context_of_parameters, False,
        ("imported in part: #", " was read in millimetres: its context (#",
         "PARAMETRIC_REPRESENTATION_CONTEXT", INCH)),
    "an inch whose factor is written 25..4": (
        "box", INCH, lambda text: text.replace("LENGTH_MEASURE(25.4)", "LENGTH_MEASURE(25..4)", 1), False,
        ("imported in part: the length unit (#", INCH, "could not be read: every length is off by its factor",
         "LENGTH_MEASURE_WITH_UNIT): it writes the number 25..4, which the reader reads as 25)")),
    "a vertex written at 1.2.3": (
        "box", MILLIMETRES, with_a_point_written("1.2.3"), False,
        ("imported in part: ", "could not be read, first at line ",
         "CARTESIAN_POINT): it writes the number 1.2.3, which the reader reads as 1.2")),
}


@pytest.mark.parametrize("edit", sorted(UNIT_EDITS))
def test_a_unit_is_judged_by_what_the_reader_applied(importer, tmp_path, capfd, edit):
    made, unit, change, whole, says = UNIT_EDITS[edit]
    prim = v.Geometry3DPrimitives()
    part = prim.make_cone_r1_r2_h(10.0, 3.0, 20.0) if made == "cone" else v.GeometryBooleanOperations().make_boolean(
        prim.make_box_dx_dy_dz(10.0, 20.0, 30.0), prim.make_cylinder_r_h(2.0, 40.0), 2, False)
    path = tmp_path / "part.stp"
    v.ExportOperations().export_step(part, str(path))
    intact = path.read_text() if unit == MILLIMETRES else in_inches(path.read_text())
    results = {}
    for name, text in (("intact", intact), ("edited", change(intact))):
        assert name == "intact" or text != intact
        path.write_text(text)
        capfd.readouterr()
        imported = importer.import_step(str(path), False)
        names, texts, objects, flags = importer.import_step_by_hierarchy(str(path))
        out = capfd.readouterr().out
        assert not imported.is_null() and len(objects) == 1, out
        results[name] = (facts(imported), facts(objects[0]),
                         [line for line in out.splitlines() if "[WARN]" in line or "[ERROR]" in line],
                         "Import step by hierarchy was a success!" in out)
    assert results["intact"][2] == [] and results["intact"][3], results["intact"]
    got, tree, lines, success = results["edited"]
    assert success == whole, lines
    if says is None:
        assert lines == []
    else:
        assert len(lines) == 2, lines
        for line in lines:
            assert ("[WARN]" if whole else "[ERROR]") in line and str(path) in line, line
            assert all(words in line for words in says), line
    # Whole is what the intact file gives; where a unit is lost, the result
    # is not.
    same = got[0] == results["intact"][0][0] and got[1] == pytest.approx(results["intact"][0][1], rel=1e-9)
    assert same == whole or (not whole and unit == MILLIMETRES), (got, results["intact"][0])
    assert tree[0] == got[0] and tree[1] == pytest.approx(got[1], rel=1e-9)
    if made == "box" and unit == INCH and whole:
        assert got[1] == pytest.approx(25.4 ** 3 * facts(part)[1], rel=1e-9)


def with_a_usage_naming_no_component(text):
    """as1's plate's usage in its assembly naming an instance the file does
    not hold as its component: the reader places the plate in the assembly
    from its placement, and transfers it again as a root of its own."""
    return re.sub(r"(#886=NEXT_ASSEMBLY_USAGE_OCCURRENCE\((?:'[^']*',\s*){3}#\d+,)#852,", r"\1#999999,", text,
                  count=1)


def test_a_component_that_came_back_twice_is_no_success(importer, tmp_path, capfd):
    sample = step_sample("as1_pe_203.stp")
    text = open(sample, encoding="latin-1").read()
    damaged = with_a_usage_naming_no_component(text)
    assert damaged != text
    path = tmp_path / "usage.stp"
    path.write_text(damaged, encoding="latin-1")
    runs = {}
    for name, file in (("intact", sample), ("damaged", str(path))):
        capfd.readouterr()
        whole = importer.import_step(file, False)
        names, texts, objects, flags = importer.import_step_by_hierarchy(file)
        out = capfd.readouterr().out
        runs[name] = (facts(whole), names, texts, flags, [facts(o) for o in objects],
                      [line for line in out.splitlines() if "[WARN]" in line or "[ERROR]" in line])
    assert runs["intact"][5] == []
    # The whole import holds the plate twice: more than the file describes.
    error, warning = runs["damaged"][5]
    assert "[ERROR]" in error and str(path) in error, error
    for words in ("imported in part: the component 'PLATE' (#852 PRODUCT_DEFINITION at line ",
                  "came back twice, in its assembly and again on its own",
                  "(#886 NEXT_ASSEMBLY_USAGE_OCCURRENCE): it refers to #999999, which the file does not hold",
                  "the result holds 19 solids and 178 faces where the file describes 18 and 160"):
        assert words in error, error
    assert runs["damaged"][0][0] > runs["intact"][0][0]
    # By product, each product comes back once, in its assembly, as in the
    # intact file: that import is whole, and says what it could not read.
    assert runs["damaged"][1:5] == runs["intact"][1:5]
    assert "[WARN]" in warning and "imported whole;" in warning and "#886 NEXT_ASSEMBLY_USAGE_OCCURRENCE" in warning


def with_author(author):
    """An edit that writes the header's author as `author`."""
    def edit(text):
        return re.sub(r"(FILE_NAME\s*\((?:\s*(?:/\*[^*]*\*/)?\s*'[^']*'\s*,){2}\s*(?:/\*[^*]*\*/)?\s*\()\s*'[^']*'",
                      lambda m: m.group(1) + "'%s'" % author, text, count=1)
    return edit


def with_product_texts(name=None, description=None, every=False):
    """An edit that writes the first product's (or every product's) name
    and description."""
    def edit(text):
        def product(m):
            return m.group(1) + ("'%s'" % name if name else m.group(2)) + m.group(3) + (
                "'%s'" % description if description else m.group(4))
        return re.sub(r"(PRODUCT\s*\(\s*'[^']*'\s*,\s*)('[^']*')(\s*,\s*)('[^']*')", product, text,
                      count=0 if every else 1)
    return edit


def with_bodies_named(name):
    """An edit that names every solid and surface model `name`."""
    def edit(text):
        return re.sub(r"((?:MANIFOLD_SOLID_BREP|SHELL_BASED_SURFACE_MODEL)\s*\(\s*)'[^']*'",
                      lambda m: m.group(1) + "'%s'" % name, text)
    return edit


def both(*edits):
    def edit(text):
        for change in edits:
            text = change(text)
        return text
    return edit


# Healthy texts a writer left with a single apostrophe, which the reader
# reads whole (it ends a text only at an apostrophe followed by "," or
# ")"), and dotted numbers in texts written after them: the edit, and a
# product's name as the import by product gives it back, if any.
ODD_TEXTS = {
    "a product named Bolt 1/4' x 2 and solids named Body 1.2.3": (both(
        with_product_texts("Bolt 1/4' x 2", "Rev 1.2.3"), with_bodies_named("Body 1.2.3")), "Bolt 1/4' x 2"),
    "an author Sean O'Neil and a date 12.05.2020 in every description": (both(
        with_author("Sean O'Neil"), with_product_texts(description="12.05.2020", every=True)), None),
}


def imported_facts(importer, path, capfd):
    """What the whole and the by-hierarchy import of `path` give: facts of
    the whole, its box, the hierarchy's names and facts, the WARN and ERROR
    lines, and whether the hierarchy import was a success."""
    measure = v.ExtGeometryMeasureOperations(v.GeometryMeasureOperations())
    capfd.readouterr()
    whole = importer.import_step(path, False)
    names, texts, objects, flags = importer.import_step_by_hierarchy(path)
    out = capfd.readouterr().out
    assert not whole.is_null() and objects, out
    return {"whole": facts(whole), "box": measure.bounding_box(whole, True),
            "tree": (names, [facts(o) for o in objects]), "texts": texts,
            "lines": [line for line in out.splitlines() if "[WARN]" in line or "[ERROR]" in line],
            "success": "Import step by hierarchy was a success!" in out}


@pytest.mark.parametrize("sample", ["face_recognition_sample_part.stp", "as1_pe_203.stp", "splinecage.stp"])
@pytest.mark.parametrize("edit", sorted(ODD_TEXTS))
def test_a_text_the_reader_reads_whole_hides_no_number(importer, tmp_path, capfd, sample, edit):
    text = open(step_sample(sample), encoding="latin-1", newline="").read()
    change, name = ODD_TEXTS[edit]
    edited = change(text)
    assert edited.count("'") == text.count("'") + 1, "the edit writes one single apostrophe"
    path = tmp_path / sample
    path.write_text(edited, encoding="latin-1", newline="")
    intact = imported_facts(importer, step_sample(sample), capfd)
    got = imported_facts(importer, str(path), capfd)
    assert intact["lines"] == [] and got["lines"] == [], got["lines"]
    assert got["success"]
    assert got["whole"][0] == intact["whole"][0] and got["whole"][1] == pytest.approx(intact["whole"][1], rel=1e-12)
    assert got["box"] == pytest.approx(intact["box"], abs=1e-9)
    assert len(got["tree"][0]) == len(intact["tree"][0]) and got["tree"][1] == intact["tree"][1]
    # (The import by product gives each product's path in its assembly.)
    assert name is None or any(t == name or t.endswith("/" + name) for t in got["texts"]), got["texts"]


def replaced(old, new):
    """An edit that writes the one text `old` as `new`."""
    def edit(text):
        assert text.count(old) == 1, old
        return text.replace(old, new)
    return edit


def as_a_mapped_item(text):
    """Our export's part placed by a mapped item: the product's shape a
    representation that maps the B-rep's representation from its own
    placement to one 50 above it."""
    last = last_instance(text)
    definition = re.search(r"SHAPE_DEFINITION_REPRESENTATION\((#\d+),(#\d+)\);", text)
    brep = re.search(r"%s = ADVANCED_BREP_SHAPE_REPRESENTATION\('',\((#\d+),[^)]*\),(#\d+)\);"
                     % definition.group(2), text)
    n = ["#%d" % (last + i) for i in range(8)]
    text = text.replace(definition.group(0), "SHAPE_DEFINITION_REPRESENTATION(%s,%s);"
                        % (definition.group(1), n[1]))
    return text.replace("ENDSEC;\nEND-ISO", (
        "%s = SHAPE_REPRESENTATION('',(%s),%s);\n%s = MAPPED_ITEM('',%s,%s);\n%s = REPRESENTATION_MAP(%s,%s);\n"
        "%s = AXIS2_PLACEMENT_3D('',%s,%s,%s);\n%s = CARTESIAN_POINT('',(0.,0.,50.));\n"
        "%s = DIRECTION('',(0.,0.,1.));\n%s = DIRECTION('',(1.,0.,0.));\nENDSEC;\nEND-ISO") % (
        n[1], n[2], brep.group(2), n[2], n[3], n[4], n[3], brep.group(1), definition.group(2),
        n[4], n[5], n[6], n[7], n[5], n[6], n[7]), 1)


PLACED_BY_ITS_REPRESENTATION = "imported in part: the placement that positions #"
PLACEMENT_WORDS = (PLACED_BY_ITS_REPRESENTATION, " ADVANCED_BREP_SHAPE_REPRESENTATION at line ",
                   " AXIS2_PLACEMENT_3D at line ", "could not be read: the reader places that shape by it")
NO_GEOMETRY_DEPENDS_ON_IT = "imported whole; the reader could not read what no geometry depends on"

# A placement damaged (a number the reader misreads) in a part: (the part:
# a box of our own export, "mapped" that box placed by a mapped item, or a
# sample; the edit; whether the import is whole; what its one WARN or
# ERROR says (each of several words); whether the part lies elsewhere than
# in the intact file). Open CASCADE 7.6.3 gives a product's shape the last
# axis placement its representation lists beside the shapes, as it reads
# it; one that a representation of placements only lists, or a component's
# representation, places nothing.
PLACEMENTS = {
    "the point of the box's placement at 25..4": (
        "box", replaced("#12 = CARTESIAN_POINT('',(0.,0.,0.));", "#12 = CARTESIAN_POINT('',(25..4,0.,0.));"),
        False, PLACEMENT_WORDS + ("CARTESIAN_POINT): it writes the number 25..4, which the reader reads as 25",),
        True),
    "the point of the box's placement at 25..4, its name holding a ;": (
        "box", replaced("#12 = CARTESIAN_POINT('',(0.,0.,0.));", "#12 = CARTESIAN_POINT('a;b',(25..4,0.,0.));"),
        False, PLACEMENT_WORDS + ("CARTESIAN_POINT): it writes the number 25..4, which the reader reads as 25",),
        True),
    "the point of the box's placement at 1.2.3": (
        "box", replaced("#12 = CARTESIAN_POINT('',(0.,0.,0.));", "#12 = CARTESIAN_POINT('',(0.,1.2.3,0.));"),
        False, PLACEMENT_WORDS + ("it writes the number 1.2.3, which the reader reads as 1.2",), True),
    "the point of the box's placement at 0..5, read as 0": (
        "box", replaced("#12 = CARTESIAN_POINT('',(0.,0.,0.));", "#12 = CARTESIAN_POINT('',(0..5,0.,0.));"),
        False, PLACEMENT_WORDS + ("it writes the number 0..5, which the reader reads as 0",), False),
    "the axis of the box's placement turned by 0.,1.2.3,1.": (
        "box", replaced("#13 = DIRECTION('',(0.,0.,1.));", "#13 = DIRECTION('',(0.,1.2.3,1.));"),
        False, PLACEMENT_WORDS + ("DIRECTION): it writes the number 1.2.3, which the reader reads as 1.2",), True),
    "the reference direction of the box's placement turned by -0.0.1": (
        "box", replaced("#14 = DIRECTION('',(1.,0.,-0.));", "#14 = DIRECTION('',(1.,0.,-0.0.1));"),
        False, PLACEMENT_WORDS + ("it writes the number -0.0.1, which the reader reads as -0",), False),
    "the axis of the box's placement written 0.,0.,1.0.0, along z whatever its digits": (
        "box", replaced("#13 = DIRECTION('',(0.,0.,1.));", "#13 = DIRECTION('',(0.,0.,1.0.0));"),
        True, ("imported whole; the placement that positions #", " AXIS2_PLACEMENT_3D at line ",
               "could not be read, and the reader placed that shape where the file puts it all the same",
               "(#13 DIRECTION): it writes the number 1.0.0, which the reader reads as 1",
               "all the file describes came back"), False),
    "the target of a mapped item at 0.,0.,5..0": (
        "mapped", lambda text: text.replace("CARTESIAN_POINT('',(0.,0.,50.))", "CARTESIAN_POINT('',(0.,0.,5..0))"),
        False, (PLACED_BY_ITS_REPRESENTATION, " MAPPED_ITEM at line ",
                "CARTESIAN_POINT): it writes the number 5..0, which the reader reads as 5"), True),
    "the origin of a representation of placements only at 25..4": (
        "face_recognition_sample_part.stp",
        replaced("#729=CARTESIAN_POINT('',(0.,0.,0.));", "#729=CARTESIAN_POINT('',(25..4,0.,0.));"),
        True, (NO_GEOMETRY_DEPENDS_ON_IT, "(#729 CARTESIAN_POINT): it writes the number 25..4"), False),
    "the placement of a component's B-rep at 25..4": (
        "as1_pe_203.stp",
        replaced("#829=CARTESIAN_POINT('',(0.E0,0.E0,0.E0));", "#829=CARTESIAN_POINT('',(25..4,0.E0,0.E0));"),
        True, (NO_GEOMETRY_DEPENDS_ON_IT, "(#829 CARTESIAN_POINT): it writes the number 25..4"), False),
}


@pytest.mark.parametrize("case", sorted(PLACEMENTS))
def test_a_placement_that_positions_a_part_is_judged_by_where_the_part_lies(importer, tmp_path, capfd, case):
    source, change, whole, says, moves = PLACEMENTS[case]
    if source in ("box", "mapped"):
        path = tmp_path / "box.stp"
        v.ExportOperations().export_step(v.Geometry3DPrimitives().make_box_dx_dy_dz(10.0, 20.0, 30.0), str(path))
        text = path.read_text()
        intact = as_a_mapped_item(text) if source == "mapped" else text
    else:
        intact = open(step_sample(source), encoding="latin-1", newline="").read()
    results = {}
    for name, written in (("intact", intact), ("edited", change(intact))):
        path = tmp_path / ("%s.stp" % name)
        path.write_text(written, encoding="latin-1", newline="")
        results[name] = imported_facts(importer, str(path), capfd)
    assert results["intact"]["lines"] == [] and results["intact"]["success"]
    if source == "mapped":  # placed 50 above where the box is written
        assert results["intact"]["box"] == pytest.approx([0.0, 10.0, 0.0, 20.0, 50.0, 80.0], abs=1e-6)
    got = results["edited"]
    assert got["success"] == whole, got["lines"]
    assert len(got["lines"]) == 2, got["lines"]
    for line in got["lines"]:
        assert ("[WARN]" if whole else "[ERROR]") in line and "edited.stp" in line, line
        assert all(words in line for words in says), line
    # Open CASCADE places the part as it read the placement: moved or
    # turned, all of it, or not at all.
    assert got["whole"][0] == results["intact"]["whole"][0]
    assert got["whole"][1] == pytest.approx(results["intact"]["whole"][1], rel=1e-9)
    same_place = got["box"] == pytest.approx(results["intact"]["box"], abs=1e-6)
    assert same_place != moves, (got["box"], results["intact"]["box"])
