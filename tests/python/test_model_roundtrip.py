"""The big round trip: a model with containers, nested folders, box and
cylinder geometry, a 2D-meshed component, element and node sets, the ABAQUS
profile, colours, visibility, opacity and a UTF-8 name is saved, loaded in a
fresh Python process and found equal."""
import json
import os
import sys

import pytest

import vorncore as v

sys.path.insert(0, os.path.dirname(__file__))
import model_snapshot  # noqa: E402

UTF8_NAME = "Zylinder \u00f8 5 \u2013 \u00e4\u00f6\u00fc \u6f22"


def rgb(item, r, g, b):
    """A Color (it has no Python constructor) with the given components."""
    color = item.get_item_color()
    color.R, color.G, color.B = r, g, b
    return color


def build_model(base):
    prims = v.Geometry3DPrimitives()
    model = v.Model(v.ModelConfiguration("RoundTrip", str(base), "geo", "mesh"))
    geometry = model.add_container("Geometry").get_instance_id()
    mesh = model.add_container("Mesh").get_instance_id()
    sets = model.add_container("Set").get_instance_id()
    parts = model.add_folder("Parts", geometry).get_instance_id()
    nested = model.add_folder("Nested", parts).get_instance_id()
    box_item = model.add_file("Box", parts)
    cylinder_item = model.add_file(UTF8_NAME, nested)
    box = model.add_geometry(box_item.get_instance_id(), prims.make_box_dx_dy_dz(10.0, 20.0, 30.0),
                             False, False, {})
    cylinder = model.add_geometry(cylinder_item.get_instance_id(),
                                  prims.make_cylinder_r_h(5.0, 10.0), False, True, {})
    assert box.is_valid() and cylinder.is_valid()

    face = prims.make_face_h_w(5.0, 10.0, 1)
    plate = v.MeshFactory().create_2d_mesh(face, v.Mesh2DSettings.get_default_tria_mesh_settings(1.0))
    assert plate.is_valid(), plate.get_error_message()
    component_item = model.add_file("Plate", mesh).get_instance_id()
    model.add_mesh(component_item, plate, {}, False)
    component = model.get_mesh_component_instance(component_item)
    assert component.is_valid(), component.get_error_message()
    element_ids = sorted(component.get_mesh_component()
                         .get_elements_by_dimension(v.ElementDimension.TWO).get_element_ids())
    assert len(element_ids) > 10
    element_set = model.add_file("Elements", sets).get_instance_id()
    node_set = model.add_file("Nodes", sets).get_instance_id()
    assert model.add_mesh_set(element_set, set(element_ids[:5]), set()).is_valid()
    some_node = sorted(v.MasterMesh.get_active_node_ids())[3]
    assert model.add_mesh_set(node_set, set(), {some_node}).is_valid()

    model.set_solver_profile(v.SolverProfile.ABAQUS)
    box_item = model.get_model_item_instance(box_item.get_instance_id())
    assert box_item.set_item_color(rgb(box_item, 12, 34, 56))
    assert box_item.set_item_opacity(0.75)
    assert model.get_model_item_instance(nested).set_item_visibility(False)
    assert model.get_model_item_instance(component_item).set_item_opacity(0.5)
    return model


def test_saved_model_loads_equal_in_a_fresh_process(tmp_path):
    model = build_model(tmp_path)
    assert model.save_model()
    path = model.get_last_save_location()
    assert os.path.isfile(path) and path.endswith(".cbf")
    before = model_snapshot.snapshot(model, os.path.dirname(path))
    expected_next = model_snapshot.next_new_id(model)

    after = model_snapshot.load_in_fresh_process(path)
    assert after.pop("next_new_id") == expected_next
    before = json.loads(json.dumps(before, sort_keys=True))
    for key in sorted(before):
        assert after[key] == before[key], key
    assert after == before

    names = [item["name"] for item in after["items"]]
    assert UTF8_NAME in names
    assert after["profile"] == int(v.SolverProfile.ABAQUS)
    volumes = sorted(store["volume"] for store in after["stores"].values() if "volume" in store)
    assert volumes == pytest.approx(sorted([6000.0, 3.141592653589793 * 25.0 * 10.0]), rel=1e-6)
