"""CalculiX (`ccx`, Debian's package calculix-ccx) as a reader of the INP
files the engine exports: a test solves an engine-made mesh and compares the
answer with the analytic one.

`need_ccx()` skips the calling test, with a message naming the package, when
`ccx` is not on PATH. `run_ccx(directory, mesh_file, lines)` writes a job in
the directory that includes the exported mesh file unchanged (*INCLUDE) and
goes on with the test's own lines (*MATERIAL, *SHELL SECTION, *BOUNDARY,
*STEP ... *END STEP), runs ccx on it and returns what the job printed
(*NODE PRINT, *EL PRINT) by quantity and set; `inp_blocks(path)` splits an
exported INP file into its keyword blocks. A run that ccx ends with an
error, or that prints nothing, fails the calling test with ccx's output.
ccx prints the stresses of shells in a frame of the shell's own: compare
frame-free quantities (principal stresses) there."""
import os
import re
import shutil

import pytest

import processes

PACKAGE = "calculix-ccx"


def need_ccx():
    """The path of ccx; skips the calling test when it is missing."""
    ccx = shutil.which("ccx")
    if ccx is None:
        pytest.skip(f"CalculiX (ccx) is not installed: install the Debian package {PACKAGE}")
    return ccx


def data_lines(values, per_line=16):
    """Numbers as INP data lines of at most per_line entries each."""
    values = list(values)
    return [", ".join(str(x) for x in values[i:i + per_line]) for i in range(0, len(values), per_line)]


def inp_blocks(path):
    """The keyword blocks of an INP file: (keyword line, data lines)."""
    blocks = []
    with open(path) as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("**") or not line.strip():
                continue
            if line.startswith("*"):
                blocks.append((line, []))
            elif blocks:
                blocks[-1][1].append(line)
    return blocks


def node_set(name, node_ids):
    """The lines of a *NSET of the given nodes."""
    return [f"*NSET, NSET={name}"] + data_lines(sorted(node_ids))


class Printed:
    """What a job printed into its .dat file: rows of numbers by the
    quantity ("displacements", "stresses", "forces", ...) and the set they
    were printed for (upper case), in the order ccx wrote them; the rows of a
    quantity printed at several times are the last time's."""

    def __init__(self, text):
        self.blocks = {}
        rows = None
        heading = re.compile(r"^\s*([a-z][a-z ]*?)\s*(?:\([^)]*\))?\s+for set (\S+) and time")
        for line in text.splitlines():
            found = heading.match(line)
            if found:
                rows = self.blocks[(found.group(1).split()[0], found.group(2).upper())] = []
            elif line.strip() and rows is not None:
                # A shell's stresses end with the name of the solid ccx
                # expanded it into.
                rows.append([float(x) for x in line.split() if not x.startswith("_")])

    def rows(self, quantity, set_name):
        key = (quantity, set_name.upper())
        assert key in self.blocks, f"ccx printed no {quantity} for set {set_name} (it printed {sorted(self.blocks)})"
        return self.blocks[key]


# Abaqus element types CalculiX 2.20 knows under another name (it refuses
# STRI65 as "an unknown element type"; its 6-node triangular shell S6 has the
# same nodes in the same order).
CALCULIX_TYPES = {"STRI65": "S6"}


def run_ccx(directory, mesh_file, lines, job="job"):
    """Runs ccx on the exported mesh file followed by the lines, in the
    directory (which must not hold the mesh file itself); returns Printed.
    The mesh file is included as it is, but for the element type names of
    CALCULIX_TYPES on its *Element lines."""
    ccx = need_ccx()
    os.makedirs(directory, exist_ok=True)
    renamed = re.compile(r"(?i)^(\*ELEMENT\s*,.*\bTYPE\s*=\s*)(" + "|".join(CALCULIX_TYPES) + r")\b")
    with open(mesh_file) as exported, open(os.path.join(directory, "mesh.inp"), "w") as included:
        for line in exported:
            included.write(renamed.sub(lambda m: m.group(1) + CALCULIX_TYPES[m.group(2).upper()], line))
    with open(os.path.join(directory, job + ".inp"), "w") as deck:
        deck.write("\n".join(["*INCLUDE, INPUT=mesh.inp"] + list(lines)) + "\n")
    # One thread: the tests share the machine. A hung solver fails the test
    # once it stops using CPU time (processes.run).
    environment = dict(os.environ, OMP_NUM_THREADS="1", CCX_NPROC_EQUATION_SOLVER="1")
    done = processes.run([ccx, "-i", job], cwd=directory, capture_output=True, text=True, env=environment,
                         what=f"ccx on the job in {directory}")
    output = done.stdout + done.stderr
    assert done.returncode == 0 and "*ERROR" not in output, f"ccx failed ({done.returncode}):\n{output[-3000:]}"
    dat = os.path.join(directory, job + ".dat")
    assert os.path.isfile(dat), f"ccx wrote no results:\n{output[-3000:]}"
    with open(dat) as printed:
        return Printed(printed.read())
