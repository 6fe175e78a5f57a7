"""A copy of a document kept beside it (`cp`, `cp -p`, or one made by an
older build whose note lists no files), under any name, keeps everything it
names through the saves of its original and through the saves of the model
opened from the copy, which go to the original's document; each reloads bit
for bit in a fresh process. No edit or load writes into a geometry file a
saved document names. What no document names still goes."""
import hashlib
import os
import shutil
import struct
import subprocess
import sys

import pytest

import vorncore as v

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import model_snapshot  # noqa: E402
from xxhash64 import xxh64  # noqa: E402


# The framing of the blocks after a document's own bytes: start marker, body,
# checksum (xxHash64 of marker and body), the block's length, end marker.
def framed(start, end, body):
    block = start + body
    block += struct.pack("<Q", xxh64(block))
    return block + struct.pack("<Q", len(block) + 16) + end


def unframed(data, start, end):
    """The body of the framed block data ends in, and the block's length."""
    assert data[-8:] == end
    length = struct.unpack_from("<Q", data, len(data) - 16)[0]
    block = data[len(data) - length:]
    assert block[:8] == start and struct.unpack_from("<Q", block, length - 24)[0] == xxh64(block[:length - 24])
    return block[8:length - 24], length


def sealed_parts(path):
    """The document's own bytes (its note included) and its seal's body."""
    with open(path, "rb") as f:
        data = f.read()
    seal, length = unframed(data, b"VORNSEAL", b"VORNSEND")
    document_length, checksum = struct.unpack_from("<QQ", seal, 8)
    assert document_length == len(data) - length and xxh64(data[:document_length]) == checksum
    return data[:document_length], seal


def named_master_directory(path):
    return sealed_parts(path)[1][24:].split(b" ")[0].decode()


def as_an_older_build_wrote_it(path, note):
    """Rewrites the document at path as a build of before the note's file
    list wrote it: note "without names" keeps the identity record alone,
    "none" drops the note (a build of before notes); resealed."""
    document, seal = sealed_parts(path)
    body, length = unframed(document, b"VORNHOME", b"VORNHEND")
    assert b"\0" in body  # the record, then the list of T2G files
    document = document[:len(document) - length]
    if note == "without names":
        document += framed(b"VORNHOME", b"VORNHEND", body.split(b"\0")[0])
    seal = seal[:8] + struct.pack("<QQ", len(document), xxh64(document)) + seal[24:]
    with open(path, "wb") as f:
        f.write(document + framed(b"VORNSEAL", b"VORNSEND", seal))


def files_as_saved(base, snapshot):
    """Whether every T2G file the snapshot's document names is on disk as it
    was saved (a load would write a missing one again and hide the loss)."""
    for store in snapshot["stores"].values():
        for shape in store.get("shapes", []):
            path = os.path.join(base, "geo", shape["t2g"])
            if not os.path.isfile(path):
                return False
            with open(path, "rb") as f:
                if hashlib.sha256(f.read()).hexdigest() != shape["t2g_sha256"]:
                    return False
    return True


def fresh_loads(paths):
    """The exact snapshots of the documents, each loaded in a fresh process."""
    started = [model_snapshot.start_fresh_load(path, exact=True) for path in paths]
    loaded = [model_snapshot.finish_fresh_load(process) for process in started]
    for snapshot in loaded:
        snapshot.pop("next_new_id", None)
    return loaded


def add_part(model, container, name, shape):
    item = model.add_file(name, container).get_instance_id()
    assert model.add_geometry(item, shape, False, False, {}).is_valid()
    return item


def new_frame(base, part_shape):
    """The model "frame" in base, saved: a geometry item "Part" of the shape,
    one "Bolt" and a mesh item of triangles. The model, the items of the
    geometry container, Part and Bolt."""
    prims = v.Geometry3DPrimitives()
    model = v.Model(v.ModelConfiguration("frame", base, "geo", "mesh"))
    geometry = model.add_container("Geometry").get_instance_id()
    part = add_part(model, geometry, "Part", part_shape)
    bolt = add_part(model, geometry, "Bolt", prims.make_cylinder_r_h(4.0, 9.0))
    mesh = v.MeshFactory().create_2d_mesh(prims.make_face_h_w(5.0, 10.0, 1),
                                          v.Mesh2DSettings.get_default_tria_mesh_settings(0.5))
    assert mesh.is_valid(), mesh.get_error_message()
    model.add_mesh(model.add_file("Mesh", model.add_container("Mesh").get_instance_id()).get_instance_id(),
                   mesh, {}, False)
    assert model.save_model()
    return model, geometry, part, bolt


def named_files(snapshot):
    return {shape["t2g"] for store in snapshot["stores"].values() for shape in store.get("shapes", [])}


# How the copy is made, and the note an older build left in it.
COPIES = {
    "cp": (["cp"], None),
    "cp -p": (["cp", "-p"], None),
    "an older build's, a note without names": (["cp"], "without names"),
    "an older build's, no note": (["cp"], "none"),
}
OPENED = ["the original", "the copy"]


@pytest.mark.parametrize("copy", list(COPIES))
@pytest.mark.parametrize("opened", OPENED)
def test_a_copy_beside_its_original_keeps_what_it_names(tmp_path, copy, opened):
    base = str(tmp_path)
    frame, backup = os.path.join(base, "frame.cbf"), os.path.join(base, "frame-backup.cbf")
    prims = v.Geometry3DPrimitives()
    model, geometry, part, _ = new_frame(base, prims.make_box_dx_dy_dz(10.0, 20.0, 30.0))
    kept = model_snapshot.snapshot(model, base, exact=True)

    command, older_note = COPIES[copy]
    subprocess.run(command + [frame, backup], check=True)
    if older_note:
        as_an_older_build_wrote_it(backup, older_note)
    # Opening the copy saves to frame.cbf too: the model inside is "frame".
    assert model.load_model(frame if opened == "the original" else backup)
    moved = min(v.MasterMesh.get_active_node_ids())
    assert v.MasterMesh.translate_nodes([moved], [0.0, 0.0, 0.5], {}, False)
    model.delete_model_instance(part)
    extra = add_part(model, geometry, "Extra", prims.make_sphere_r(3.0))
    assert model.save_model()
    extra_file = model.get_geometric_shape_by_id(
        model.get_geometry_instance(extra).get_main_shape_ids()[0]).get_t2g_file_name()
    model.delete_model_instance(extra)
    assert model.save_model()
    assert model.get_last_save_location() == frame
    edited = model_snapshot.snapshot(model, base, exact=True)

    assert files_as_saved(base, kept) and files_as_saved(base, edited)
    assert fresh_loads([backup, frame]) == [kept, edited]
    # The moved node, lifted off the plane, in the document saved.
    assert not any(z for _, _, z in kept["nodes"].values())
    assert [z for _, _, z in edited["nodes"].values() if z] == [0.5]
    assert str(part) not in edited["stores"]
    # Then the other way round: the original saved again, and the copy
    # opened and saved over it.
    assert model.load_model(frame) and model.save_model()
    assert model.load_model(backup) and model.save_model()
    edited = model_snapshot.snapshot(model, base, exact=True)
    assert files_as_saved(base, kept) and files_as_saved(base, edited)
    assert fresh_loads([backup, frame]) == [kept, edited]

    # What no document names went: the master mesh folders and T2G files of
    # the edited saves before the last. A copy whose note lists no files
    # names every T2G file of its identity: the one added and deleted after
    # the copy was made stays while it is there.
    masters = {name for name in os.listdir(os.path.join(base, "mesh")) if name.startswith("master-")}
    assert masters == {named_master_directory(backup), named_master_directory(frame)}
    files = named_files(kept) | named_files(edited)
    if older_note and opened == "the original":
        files.add(extra_file)
    assert set(os.listdir(os.path.join(base, "geo"))) == files


def boxes(ops, count=4):
    """A compound of count boxes apart: solids a deletion takes one by one."""
    return ops.shape.make_compound([ops.box_at(20.0 * i, 0.0, 0.0, 10.0, 10.0, 10.0 + i) for i in range(count)])


def solids_of(model, item):
    main = model.get_geometry_instance(item).get_main_shape_ids()[0]
    return [i for i, kind in model.get_geometric_shape_by_id(main).get_all_nested_shape_ids()
            if kind == v.TopAbs_ShapeEnum.SOLID]


def delete_solid(model, item, index):
    solid = solids_of(model, item)[index]
    assert solid in model.delete_geometric_shape(solid)


def t2g_bytes(base, model, item):
    main = model.get_geometry_instance(item).get_main_shape_ids()[0]
    with open(os.path.join(base, "geo", model.get_geometric_shape_by_id(main).get_t2g_file_name()), "rb") as f:
        return f.read()


def solids_in_file(data):
    """The IDs of the solid sections of a T2G file."""
    lines = data.decode().split("\n")
    return sorted(int(lines[i + 1]) for i, line in enumerate(lines[:-1]) if line == "$s")


# The names people, editors and backup tools give a kept version.
BACKUP_NAMES = ["frame.cbf.bak", "frame.cbf~", "frame.bak", "frame.CBF", "frame.cbf.orig"]


@pytest.mark.parametrize("name", BACKUP_NAMES)
def test_a_backup_under_any_name_keeps_what_it_names(tmp_path, ops, name):
    base = str(tmp_path)
    frame, backup = os.path.join(base, "frame.cbf"), os.path.join(base, name)
    model, _, part, bolt = new_frame(base, boxes(ops))
    kept = model_snapshot.snapshot(model, base, exact=True)
    shutil.copyfile(frame, backup)
    assert fresh_loads([backup]) == [kept]

    # The original edited and saved twice: a node moved and an item deleted,
    # then a solid of the part (its geometry file written anew).
    assert model.load_model(frame)
    moved = min(v.MasterMesh.get_active_node_ids())
    assert v.MasterMesh.translate_nodes([moved], [0.0, 0.0, 0.5], {}, False)
    model.delete_model_instance(bolt)
    assert model.save_model()
    delete_solid(model, part, 1)
    assert model.save_model()
    edited = model_snapshot.snapshot(model, base, exact=True)
    assert str(bolt) not in edited["stores"] and len(solids_of(model, part)) == 3

    assert files_as_saved(base, kept) and files_as_saved(base, edited)
    assert fresh_loads([backup, frame]) == [kept, edited]
    # Nothing else stays: the files of the first edited save went.
    masters = {n for n in os.listdir(os.path.join(base, "mesh")) if n.startswith("master-")}
    assert masters == {named_master_directory(backup), named_master_directory(frame)}
    assert set(os.listdir(os.path.join(base, "geo"))) == named_files(kept) | named_files(edited)


def deleting_solids(base, ops, load_copies_between):
    """The original deletes a solid and saves, twice; copies are made before
    the first deletion and after it, and a fresh process loads both between
    the two when asked. Each copy and the original then reload exactly; the
    bytes of the original's last T2G file."""
    os.makedirs(base)
    frame = os.path.join(base, "frame.cbf")
    before, after = os.path.join(base, "frame-bk.cbf"), os.path.join(base, "frame-after.cbf")
    model, _, part, _ = new_frame(base, boxes(ops))
    shutil.copyfile(frame, before)
    kept_before = model_snapshot.snapshot(model, base, exact=True)
    delete_solid(model, part, 0)
    assert model.save_model()
    shutil.copyfile(frame, after)
    kept_after = model_snapshot.snapshot(model, base, exact=True)
    if load_copies_between:
        assert fresh_loads([before, after]) == [kept_before, kept_after]
    delete_solid(model, part, 1)
    assert model.save_model()
    edited = model_snapshot.snapshot(model, base, exact=True)
    assert all(files_as_saved(base, s) for s in (kept_before, kept_after, edited))
    assert fresh_loads([before, after, frame]) == [kept_before, kept_after, edited]
    data = t2g_bytes(base, model, part)
    # The file holds the solids the model holds, no deleted one.
    assert solids_in_file(data) == sorted(solids_of(model, part)) and len(solids_of(model, part)) == 2
    return data


def test_loading_a_copy_never_changes_the_files_of_its_original(tmp_path, ops):
    alone = deleting_solids(str(tmp_path / "alone"), ops, False)
    beside = deleting_solids(str(tmp_path / "beside"), ops, True)
    assert beside == alone


def test_an_unsaved_deletion_leaves_the_saved_document_whole(tmp_path, ops):
    base = str(tmp_path)
    frame = os.path.join(base, "frame.cbf")
    model, _, part, _ = new_frame(base, boxes(ops))
    kept = model_snapshot.snapshot(model, base, exact=True)
    delete_solid(model, part, 2)
    unsaved = model.get_geometric_shape_by_id(
        model.get_geometry_instance(part).get_main_shape_ids()[0]).get_t2g_file_name()
    assert unsaved not in named_files(kept)
    assert os.path.isfile(os.path.join(base, "geo", unsaved))
    # Closed without saving: the saved document is whole, and the file of
    # the deletion, which no document names, goes with the load's sweep.
    assert model.load_model(frame)
    assert model_snapshot.snapshot(model, base, exact=True) == kept and files_as_saved(base, kept)
    assert set(os.listdir(os.path.join(base, "geo"))) == named_files(kept)
    # An ordinary cycle after it: edited, saved, reloaded exactly, nothing
    # left that no document names.
    delete_solid(model, part, 0)
    assert model.save_model()
    edited = model_snapshot.snapshot(model, base, exact=True)
    assert fresh_loads([frame]) == [edited]
    assert set(os.listdir(os.path.join(base, "geo"))) == named_files(edited)
