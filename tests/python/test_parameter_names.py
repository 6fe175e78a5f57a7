"""Every callable of the module names its parameters, so help() shows what a
call takes and callers may pass arguments by keyword; a keyword call is the
same call as the positional one."""
import re

import pytest

import vorncore as v

# One signature line of a pybind11 docstring ("1. " before each overload).
SIGNATURE = re.compile(r"^\s*(?:\d+\.\s*)?(\w+)\((.*)\)\s*->", re.M)
UNNAMED = re.compile(r"\barg\d+\b")


def bound_callables():
    """(qualified name, function) of every function, method, static method
    and constructor that the module registers."""
    for name, obj in sorted(vars(v).items()):
        if isinstance(obj, type):
            for attr, member in sorted(vars(obj).items()):
                if isinstance(member, staticmethod):
                    member = member.__func__
                if type(member).__name__ in ("instancemethod", "builtin_function_or_method"):
                    yield f"{name}.{attr}", member
        elif type(obj).__name__ == "builtin_function_or_method":
            yield name, obj


def test_every_parameter_has_a_name():
    seen, unnamed = set(), []
    for name, function in bound_callables():
        signatures = SIGNATURE.findall(function.__doc__ or "")
        assert signatures, f"{name} has no signature line: {function.__doc__!r}"
        seen.add(name)
        unnamed += [f"{name}({args})" for _, args in signatures if UNNAMED.search(args)]
    assert unnamed == []
    # The walk reaches constructors, static methods, overloads and operators.
    assert {"MasterMesh.add_elements", "Model.__init__", "Model.set_solver_profile", "Mesh3DSettings.__init__",
            "ExtGeometryShapeOperations.__init__", "XYZ.__eq__", "GeometryShapeOperations.make_edge"} <= seen


def keyword_calls(component):
    """Calls of the master mesh's edits as a user writes them, by keyword."""
    base = 7000.0 + 100 * len(v.MasterMesh.get_all_node_ids())
    nodes = v.MasterMesh.add_nodes(positions=[v.XYZ(x, y, base) for x, y in [(0, 0), (1, 0), (0, 1), (1, 1)]],
                                   preview=False)
    n = [node.NodeId for node in nodes]
    s3 = v.SolverElementType.S3
    attributes = v.ElementAttributes(dofs=[1.0] * 6, weight=0.0, type=v.GenericElementType.NOT_SPECIFIED)
    added = v.MasterMesh.add_elements(
        component_id=component, shapes=[v.ElementShape.TRIANGLE_3NODE],
        existing_nodes=[], added_nodes=[],
        data=[v.ElementData(nodeIds=[n[0], n[1], n[2], n[1], n[3], n[2]], elementModels=[s3, s3])],
        models=[], attributes=attributes, preview=False)
    elements = added.elements[0::5]
    return n, elements


def transactions(result):
    return [(t.meshComponentId, t.connectivity, t.existingNodes, t.addedNodes, t.removedElementIds)
            for t in result]


def test_master_mesh_edits_by_keyword_match_positional_calls(export_dir, component):
    target = component("Keywords")
    n, elements = keyword_calls(target)
    assert len(elements) == 2
    assert v.MasterMesh.get_node_definition(node_id=n[3]).NodeId == n[3]
    assert v.MasterMesh.get_element_definition(element_id=elements[0]).ElementId == elements[0]
    assert not v.MasterMesh.is_node_orphan(node_id=n[0])
    models = {"2": int(v.SolverElementType.S3)}

    # Previews change nothing, so each keyword call can be compared with the
    # positional one.
    calls = [
        (v.MasterMesh.translate_nodes, [n[:2], [0.0, 0.0, 1.0], models, True],
         dict(node_ids=n[:2], translation=[0.0, 0.0, 1.0], models=models, preview=True)),
        (v.MasterMesh.merge_nodes, [n[1:3], n[2], models, True],
         dict(node_ids=n[1:3], target_node_id=n[2], models=models, preview=True)),
        (v.MasterMesh.mirror_elements, [target, elements, [0.0, 0.0, 0.0], [1.0, 0.0, 0.0], models, True],
         dict(component_id=target, element_ids=elements, plane_point=[0.0, 0.0, 0.0],
              plane_normal=[1.0, 0.0, 0.0], models=models, preview=True)),
        (v.MasterMesh.merge_by_elements, [elements, 1e-6, models, True],
         dict(element_ids=elements, tolerance=1e-6, models=models, preview=True)),
    ]
    for function, positional, keywords in calls:
        expected = transactions(function(*positional))
        assert expected, function.__name__
        assert transactions(function(**keywords)) == expected, function.__name__
    mirrored = v.MasterMesh.mirror_nodes(node_ids=n[:1], plane_point=[0.0, 0.0, 0.0], plane_normal=[1.0, 0.0, 0.0],
                                         models=models, preview=True)
    assert [(p.Position.X(), p.Position.Y()) for p in mirrored] == [(0.0, 0.0)]

    quality = v.MasterMesh.check_quality_2d(measure=v.QualityMeasure.GAMMA,
                                            condition=v.ComparisonCondition.GREATER_THAN, threshold=0.0,
                                            element_ids=elements)
    assert sorted(quality) == sorted(elements)
    assert sorted(v.MasterMesh.get_boundary_node_ids(element_ids=elements)) == sorted(n)
    element_set = v.MasterMesh.create_element_set(id=target, element_ids={elements[0]})
    assert element_set.has_element_id(id=elements[0])

    reversed_ids = []
    assert v.MasterMesh.reverse_normals(element_ids=elements[:1], reversed_ids_out=reversed_ids, models=models)
    assert reversed_ids == elements[:1]
    orphans = []
    assert v.MasterMesh.delete_elements(element_ids={elements[1]}, node_ids_out=orphans)
    assert orphans == [n[3]]


def test_model_methods_by_keyword(tmp_path):
    model = v.Model(configuration=v.ModelConfiguration(modelName="Keywords", baseModelPath=str(tmp_path),
                                                       geomExport="geo", meshExport="mesh"))
    container = model.add_container(name="Parts").get_instance_id()
    folder = model.add_folder(name="Folder", parent_id=container).get_instance_id()
    part = model.add_file(name="Box", parent_id=folder)
    assert model.get_item_parent_id(id=part.get_instance_id()) == folder
    assert model.get_all_ancestors(id=part.get_instance_id()) == [folder, container]
    assert model.get_container_id_by_name(name="Parts") == container

    box = v.Geometry3DPrimitives().make_box_dx_dy_dz(the_dx=1.0, the_dy=2.0, the_dz=3.0)
    geometry = model.add_geometry(item_id=part.get_instance_id(), object=box, temporary=False, refined=False,
                                  shape_properties={})
    assert geometry.is_valid(), geometry.get_error_message()
    assert geometry.has_shape(shape_id=geometry.get_main_shape_ids()[0])

    assert part.set_item_name(name="Renamed") and part.get_item_display_name() == "Renamed"
    assert part.set_item_visibility(visible=False) and not part.get_is_visible()
    assert part.set_item_opacity(opacity=0.5) and part.get_item_opacity() == 0.5
    model.set_solver_profile(profile=v.SolverProfile.ABAQUS)
    assert model.get_solver_profile() == v.SolverProfile.ABAQUS
    assert model.set_model_name(name="Renamed model") and model.get_model_name() == "Renamed model"
    model.set_model_version(version="2.0")
    assert model.get_model_version() == "2.0"
    with pytest.raises(TypeError):
        model.add_folder(name="x", parent=container)  # not a parameter name
    model.clear_model()


@pytest.mark.parametrize("build, positional, keywords, view", [
    (v.Mesh3DSettings, (2.0, v.Target3DMeshType.HEXA, v.Mesh3DAlgorithmChoice.BASE_TETRAHEDRALIZATION,
                        v.MeshElementOrder.SECOND),
     dict(element_size=2.0, type=v.Target3DMeshType.HEXA, algorithm=v.Mesh3DAlgorithmChoice.BASE_TETRAHEDRALIZATION,
          order=v.MeshElementOrder.SECOND),
     lambda s: (s.get_element_size(), s.get_element_type(), s.get_mesh_algorithm(), s.get_element_order())),
    (v.ElementShapeToModel, (v.ElementShape.TRIANGLE_3NODE, v.SolverElementType.DKT),
     dict(shape=v.ElementShape.TRIANGLE_3NODE, model=v.SolverElementType.DKT),
     lambda r: (r.Shape, r.ElementModel, r.IsValid)),
    (v.ElementAttributes, ([1.0, 0.0], 2.5, v.GenericElementType.MASS),
     dict(dofs=[1.0, 0.0], weight=2.5, type=v.GenericElementType.MASS),
     lambda a: (a.degreesOfFreedom, a.weight, a.genericElementType)),
    (v.Mesh, (False,), dict(create_model=False), lambda m: m.is_valid()),
])
def test_constructors_by_keyword(build, positional, keywords, view):
    assert view(build(**keywords)) == view(build(*positional))


def test_value_methods_by_keyword():
    assert v.XYZ(1, 2, 3).dot_product(other=v.XYZ(1, 0, 0)) == 1.0
    assert v.XYZ(1, 0, 0).cross_product(other=v.XYZ(0, 1, 0)) == v.XYZ(0, 0, 1)
    settings = v.Mesh2DSettings.get_default_tria_mesh_settings(element_size=1.0)
    seeds = [v.EdgeSeedingParameters(3, v.XYZ(), v.XYZ(0.5, 0, 0), v.XYZ(1, 0, 0))]
    settings.set_edge_seeding(seeds=seeds)
    assert [s.number_of_nodes for s in settings.get_edge_seeding()] == [3]
    shapes = v.GeometryShapeOperations()
    ext = v.ExtGeometryShapeOperations(operations=shapes)
    box = v.Geometry3DPrimitives().make_box_dx_dy_dz(1.0, 1.0, 1.0)
    assert len(ext.extract_shapes(the_shape=box, the_shape_type=int(v.TopAbs_ShapeEnum.FACE), is_sorted=False)) == 6
