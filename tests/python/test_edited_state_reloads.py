"""An edited master mesh saves and loads back as it was: a seeded random edit
sequence checked batch by batch against a load in a fresh process, and set
items that report their set as the edits left it."""
import os
import sys

import vorncore as v

sys.path.insert(0, os.path.dirname(__file__))
import mesh_edit_fuzz  # noqa: E402
import model_snapshot  # noqa: E402

SEED = 23


def fuzz():
    return mesh_edit_fuzz.run(SEED, edits=300, batch_size=50)


def test_random_edits_reload_as_saved(results_of_child):
    report = results_of_child("test_edited_state_reloads", "fuzz", "the random edit sequence")
    assert report["faults"] == []
    # The sequence keeps a mesh to work on and meets refusals on the way.
    assert report["elements"] > 20 and report["couplings"] > 0
    assert 0 < report["refused"] < report["edits"] // 2


def test_set_items_report_the_live_set(tmp_path):
    model = v.Model(v.ModelConfiguration("Sets", str(tmp_path), "geo", "mesh"))
    model.clear_model()
    mesh = model.add_container("Mesh").get_instance_id()
    sets = model.add_container("Sets").get_instance_id()
    plate = model.add_file("Plate", mesh).get_instance_id()
    model.add_mesh(plate, v.Mesh(True), {}, False)
    grid = mesh_edit_fuzz.nodes([(i, j, 0) for j in range(6) for i in range(6)])
    at = lambda i, j: grid[j * 6 + i]  # noqa: E731
    quads = mesh_edit_fuzz.add(plate, mesh_edit_fuzz.QUAD,
                               [n for j in range(5) for i in range(5)
                                for n in (at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1))])
    element_item = model.add_file("Elements", sets).get_instance_id()
    node_item = model.add_file("Nodes", sets).get_instance_id()
    model.add_mesh_set(element_item, set(quads), set())
    model.add_mesh_set(node_item, set(), set(grid[:12]))
    held = model.get_mesh_set_instance(element_item)

    assert v.MasterMesh.delete_elements({quads[0], quads[1]}, [])
    assert v.MasterMesh.translate_nodes([at(3, 3)], [0.0, 0.0, 0.5], {}, False)
    assert v.MasterMesh.delete_nodes({grid[7]}, set(), set())
    assert v.MasterMesh.merge_nodes([at(5, 5)], at(4, 5), {}, False)

    def item(item_id):
        reference = model.get_mesh_set_instance(item_id).get_mesh_reference()
        return sorted(reference.get_element_ids()), sorted(reference.get_node_ids())

    def live(item_id):
        reference = v.MasterMesh.get_mesh_set(item_id)
        return sorted(reference.get_element_ids()), sorted(reference.get_node_ids())

    for item_id in (element_item, node_item):
        assert item(item_id) == live(item_id)
    # 25 quadrangles, less the 2 deleted and the 2 more that went with the
    # node; the translated ones and the corner quadrangle, a triangle after
    # the merge, are in the set under their new IDs.
    elements = live(element_item)[0]
    assert len(elements) == 21 and quads[0] not in elements and quads[-1] not in elements
    assert grid[7] not in live(node_item)[1]
    # An instance fetched before the edits reports them too.
    assert sorted(held.get_mesh_reference().get_element_ids()) == elements

    assert model.save_model()
    expected = {str(i): {"type": t, "elements": item(i)[0], "nodes": item(i)[1]}
                for i, t in ((element_item, int(v.ELEMENT_SET)), (node_item, int(v.NODE_SET)))}
    stores = model_snapshot.load_in_fresh_process(model.get_last_save_location())["stores"]
    assert {key: stores[key] for key in expected} == expected
    model.clear_model()
