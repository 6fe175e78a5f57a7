"""The geometry side of the Python module: every operation class with its
methods and argument names, the Ext classes, the handle classes, the
enumerations and the registration order."""
import copy
import re
import sys

import pytest

import vorncore

# class -> its methods in registration order, each "name(arg, ...)".
OPERATION_CLASSES = {
    "Geometry3DPrimitives": """
        make_box_dx_dy_dz(the_dx, the_dy, the_dz)
        make_box_two_pnt(the_pnt1, the_pnt2)
        make_face_h_w(the_h, the_w, the_orientation)
        make_face_obj_h_w(the_obj, the_h, the_w)
        make_disk_three_pnt(the_pnt1, the_pnt2, the_pnt3)
        make_disk_pnt_vec_r(the_pnt1, the_vec, the_r)
        make_disk_r(the_r, the_orientation)
        make_cylinder_r_h(the_r, the_h)
        make_cylinder_pnt_vec_r_h(the_pnt, the_vec, the_r, the_h)
        make_cylinder_r_h_a(the_r, the_h, the_a)
        make_cylinder_pnt_vec_r_h_a(the_pnt, the_vec, the_r, the_h, the_a)
        make_cone_r1_r2_h(the_r1, the_r2, the_h)
        make_cone_pnt_vec_r1_r2_h(the_pnt, the_vec, the_r1, the_r2, the_h)
        make_sphere_r(the_r)
        make_sphere_pnt_r(the_pnt, the_r)
        make_torus_r_r(the_r_major, the_r_minor)
        make_torus_pnt_vec_r_r(the_pnt, the_vec, the_r_major, the_r_minor)
        make_prism_vec_h(the_base, the_vec, the_h, the_scale_vector)
        make_prism_vec_h2_ways(the_base, the_vec, the_h)
        make_prism_two_pnt(the_base, the_point1, the_point2, the_scale_vector)
        make_prism_two_pnt2_ways(the_base, the_point1, the_point2)
        make_prism_dx_dy_dz(the_base, the_dx, the_dy, the_dz, the_scale_vector)
        make_prism_dx_dy_dz_2ways(the_base, the_dx, the_dy, the_dz)
        make_draft_prism(the_init_shape, the_base, the_height, the_angle, the_fuse, the_orientation)
        make_pipe(the_base, the_path, is_generate_groups)
        make_revolution_axis_angle(the_base, the_axis, the_angle)
        make_revolution_axis_angle2_ways(the_base, the_axis, the_angle)
        make_filling(the_contours, the_min_deg, the_max_deg, the_tol2_d, the_tol3_d, the_nb_iter, the_method, is_approx)
        make_thru_sections(the_seq_sections, the_mode_solid, the_precision, the_ruled)
        make_pipe_with_different_sections(the_bases, the_locations, the_path, the_with_contact, the_with_corrections, is_by_steps, is_generate_groups)
        make_pipe_with_shell_sections(the_bases, the_sub_bases, the_locations, the_path, the_with_contact, the_with_corrections, is_generate_groups)
        make_pipe_shells_without_path(the_bases, the_locations, is_generate_groups)
        make_thickening(the_object, the_faces_ids, the_offset, is_copy, false)
        restore_path(the_shape, the_base1, the_base2)
    """,
    "GeometryBasicOperations": """
        make_point_xyz(x, y, z)
        make_point_with_reference(reference, x, y, z)
        make_point_on_curve(curve, parameter, consider_orientation)
        make_point_on_curve_by_length(curve, start_point, length)
        make_point_on_curve_by_coord(curve, x_param, y_param, z_param)
        make_point_on_lines_intersection(line1, line2)
        make_point_on_surface(surface, u_param, v_param)
        make_point_on_surface_by_coord(surface, x_param, y_param, z_param)
        make_point_on_face(face)
        make_vector(dx, dy, dz)
        make_vector_two_pnt(point1, point2)
        make_tangent_on_curve(curve, parameter)
        make_line_two_pnt(point1, point2)
        make_line_two_faces(face1, face2)
        make_line(point, direction)
        make_plane_three_points(point1, point2, point3, size)
        make_plane_point_vector(point, normal_vector, size)
        make_plane_face(face, size)
        make_plane_two_vectors(vector1, vector2, size)
        make_plane_lcs(face, size, orientation)
        make_marker(ox, oy, oz, xdx, xdy, xdz, ydx, ydy, ydz)
        make_marker_from_shape(shape)
        make_marker_point_two_vectors(origin, x_vector, y_vector)
        make_tangent_plane_face(face, u_param, v_param, size)
    """,
    "GeometryBlockOperations": """
        make_quad(the_edge1, the_edge2, the_edge3, the_edge4)
        make_quad2_edges(the_edge1, the_edge2)
        make_quad4_vertices(the_point1, the_point2, the_point3, the_point4)
        make_hexa(the_face1, the_face2, the_face3, the_face4, the_face5, the_face6)
        make_hexa2_faces(the_face1, the_face2)
        make_block_compound(the_compound)
        get_point(the_shape, the_x, the_y, the_z, the_epsilon)
        get_vertex_near_point(the_shape, the_point)
        get_edge(the_shape, the_point1, the_point2)
        get_edge_near_point(the_block, the_point)
        get_face_by_points(the_shape, the_point1, the_point2, the_point3, the_point4)
        get_face_by_edges(the_shape, the_edge1, the_edge2)
        get_opposite_face(the_block, the_face)
        get_face_near_point(the_block, the_point)
        get_face_by_normale(the_block, the_vector)
        get_shapes_near_point(the_shape, the_point, the_shape_type, the_tolerance)
        is_compound_of_blocks(the_compound, the_min_nb_faces, the_max_nb_faces, the_nb_blocks)
        check_compound_of_blocks(the_compound, the_tolerance_c1, the_errors)
        print_b_c_errors(the_compound, the_errors)
        get_non_blocks(the_shape, the_tolerance_c1, the_non_quads)
        remove_extra_edges(the_shape, 6)
        union_faces(the_shape)
        check_and_improve(the_compound)
        explode_compound_of_blocks(the_compound, the_min_nb_faces, the_max_nb_faces)
        get_block_near_point(the_compound, the_point)
        get_block_by_parts(the_compound, the_parts)
        get_blocks_by_parts(the_compound, the_parts)
        make_multi_transformation1_d(the_block, the_dir_face1, the_dir_face2, the_nb_times)
        make_multi_transformation2_d(the_block, the_dir_face1_u, the_dir_face2_u, the_nb_times_u, the_dir_face1_v, the_dir_face2_v, the_nb_times_v)
        propagate(the_shape)
    """,
    "GeometryBooleanOperations": """
        make_boolean(the_shape1, the_shape2, the_op, is_check_self_inte)
        make_fuse(the_shape1, the_shape2, is_check_self_inte, is_rm_extra_edges)
        make_fuse_list(the_shapes, is_check_self_inte, is_rm_extra_edges)
        make_common_list(the_shapes, is_check_self_inte)
        make_cut_list(the_main_shape, the_shapes, is_check_self_inte)
        make_half_partition(the_shape, the_plane)
    """,
    "GeometryCurveOperations": """
        make_circle_three_pnt(the_pnt1, the_pnt2, the_pnt3)
        make_circle_center2_pnt(the_pnt1, the_pnt2, the_pnt3)
        make_circle_pnt_vec_r(the_pnt, the_vec, the_r)
        make_ellipse(the_pnt, the_vec, the_r_major, the_r_minor, the_vec_maj)
        make_arc(the_pnt1, the_pnt2, the_pnt3)
        make_arc_center(the_pnt1, the_pnt2, the_pnt3, the_sense)
        make_arc_of_ellipse(the_pnt1, the_pnt2, the_pnt3)
        make_polyline(the_points, is_closed)
        make_spline_bezier(the_points, is_closed)
        make_spline_interpolation(the_points, is_closed, do_reordering)
        make_spline_interpol_with_tangents(the_points, the_first_vec, the_last_vec)
        make_curve_parametric(thex_expr, they_expr, thez_expr, the_param_min, the_param_max, the_param_step, the_curve_type, the_param_nb_step, the_new_method)
        make_sketcher(the_command, the_working_plane)
        make_sketcher_on_plane(the_command, the_working_plane)
        make3_d_sketcher_command(the_command)
        make3_d_sketcher(the_coordinates)
        make_isoline(the_face, is_u_iso, the_parameter)
        make_polyline2_d(the_coords, the_names, the_types, the_closeds, the_working_plane)
        make_polyline2_d_on_plane(the_coords, the_names, the_types, the_closeds, the_working_plane)
    """,
    "GeometryFieldOperations": """
        create_field(the_shape, the_name, the_type, the_dimension, the_component_names)
        count_fields(shape)
        get_fields(shape)
        get_field(shape, name)
    """,
    "GeometryGroupOperations": """
        create_group(the_main_shape, the_shape_type)
        add_object(the_group, the_sub_shape_i_d)
        remove_object(the_group, the_sub_shape_i_d)
        union_list(the_group, the_sub_shapes)
        difference_list(the_group, the_sub_shapes)
        union_i_ds(the_group, the_sub_shapes)
        difference_i_ds(the_group, the_sub_shapes)
        union_groups(the_group1, the_group2)
        intersect_groups(the_group1, the_group2)
        cut_groups(the_group1, the_group2)
        union_list_of_groups(the_g_list)
        intersect_list_of_groups(the_g_list)
        cut_list_of_groups(the_g_list1, the_g_list2)
        get_type(the_group)
        get_main_shape(the_group)
        get_objects(the_group)
    """,
    "GeometryHealingOperations": """
        shape_process(the_object, the_operations, the_params, the_values)
        get_shape_process_parameters(the_operations, the_params, the_values)
        get_operator_parameters(the_operation, the_params, the_values)
        suppress_faces(the_object, the_faces)
        close_contour(the_object, the_wires, is_common_vertex)
        remove_int_wires(the_object, the_wires)
        fill_holes(the_object, the_wires)
        sew(the_object, the_tolerance, is_allow_non_manifold)
        remove_internal_faces(the_solids)
        divide_edge(the_object, the_index, the_value, is_by_parameter)
        divide_edge_by_point(the_object, the_index, the_point)
        fuse_collinear_edges_within_wire(the_wire, the_vertices)
        get_free_boundary(the_objects, the_out_closed_wires, the_out_open_wires)
        change_orientation(the_object)
        change_orientation_copy(the_object)
        limit_tolerance(the_object, the_tolerance, shape_type)
    """,
    "GeometryInsertOperations": """
        make_copy(the_original)
        import_file(the_file_name, the_format_type)
        read_value(the_file_name, the_format_type, the_parameter_name)
        export(the_original, the_file_name, the_format_type)
        restore_shape(the_stream)
        load_texture(the_texture_file)
        add_texture(the_width, the_height, the_texture)
        get_texture(the_texture_id, the_width, the_height)
        get_all_textures()
    """,
    "GeometryLocalOperations": """
        make_fillet_all(the_shape, the_r)
        make_fillet_edges(the_shape, the_r, the_edges)
        make_fillet_edges_r1_r2(the_shape, the_r1, the_r2, the_edges)
        make_fillet_faces(the_shape, the_r, the_faces)
        make_fillet_faces_r1_r2(the_shape, the_r1, the_r2, the_faces)
        make_fillet2_d(the_shape, the_r, the_vertices)
        make_fillet1_d(the_shape, the_r, the_vertexes, do_ignore_secant_vertices)
        make_chamfer_all(the_shape, the_d)
        make_chamfer_edge(the_shape, the_d1, the_d2, the_face1, the_face2)
        make_chamfer_edge_a_d(the_shape, the_d, the_angle, the_face1, the_face2)
        make_chamfer_faces(the_shape, the_d1, the_d2, the_faces)
        make_chamfer_faces_a_d(the_shape, the_d, the_angle, the_faces)
        make_chamfer_edges(the_shape, the_d1, the_d2, the_edges)
        make_chamfer_edges_a_d(the_shape, the_d, the_angle, the_edges)
        make_archimede(the_shape, the_weight, the_water_density, the_meshing_deflection)
        get_sub_shape_index(the_shape, the_sub_shape)
    """,
    "GeometryMeasureOperations": """
        get_centre_of_mass(the_shape)
        get_vertex_by_index(the_shape, the_index, the_use_ori)
        get_normal_ref_point(the_face, the_optional_point)
        get_normal(the_face)
        get_inertia(the_shape, i11, i12, i13, i21, i22, i23, i31, i32, i33, ix, iy, iz)
        get_bounding_box_shape(the_shape, precise)
        get_tolerance(the_shape, face_min, face_max, edge_min, edge_max, vert_min, vert_max)
        check_shape(the_shape, the_is_check_geom, the_errors)
        print_shape_errors(the_shape, the_errors)
        check_self_intersections(the_shape, the_check_level, the_intersections)
        check_self_intersections_fast(the_shape, deflection, tolerance, the_intersections)
        check_b_o_p_arguments(the_shape)
        fast_intersect(the_shape1, the_shape2, tolerance, deflection, the_intersections1, the_intersections2)
        is_good_for_solid(the_shape)
        what_is(the_shape)
        are_coords_inside(the_shape, coords, precision::_confusion()
        get_min_distance(the_shape1, the_shape2, x1, y1, z1, x2, y2, z2)
        get_angle(the_line1, the_line2)
        get_angle_btw_vectors(the_vec1, the_vec2)
        curve_curvature_by_param(the_curve, the_param)
        curve_curvature_by_point(the_curve, the_point)
        get_curve_location_by_parameter(the_curve, the_param)
        max_surface_curvature_by_param(the_surf, the_u_param, the_v_param)
        max_surface_curvature_by_point(the_surf, the_point)
        min_surface_curvature_by_param(the_surf, the_u_param, the_v_param)
        min_surface_curvature_by_point(the_surf, the_point)
    """,
    "GeometryShapeOperations": """
        make_edge(the_point1, the_point2)
        make_edge_on_curve_by_length(the_curve, the_length, the_start_point)
        make_edge_wire(the_wire, the_linear_tolerance, the_angular_tolerance)
        make_wire(the_edges_and_wires, the_tolerance)
        make_face(the_wire, is_planar_wanted)
        make_face_wires(the_wires, is_planar_wanted)
        make_face_from_surface(the_face, the_wire)
        make_face_with_constraints(the_constraints)
        make_shell(the_shapes)
        make_solid_shells(the_shells)
        make_compound(the_shapes)
        make_solid_from_connected_faces(the_faces_or_shells, is_intersect)
        make_circle_to_circle_sweep(circle1_center_point, circle1_radius, circle1_normal, circle2_center_point, circle2_radius, circle2_normal)
        make_wire_to_wire_sweep(wire1, wire2, direction1, direction2)
        split_wire_by_vector(wire, split_vector)
        make_glue_faces(the_shapes, the_tolerance, do_keep_non_solids)
        make_glue_faces_by_list(the_shapes, the_tolerance, the_faces, do_keep_non_solids, do_glue_all_edges)
        make_glue_edges(the_shapes, the_tolerance)
        get_glue_shapes(the_shapes, the_tolerance, the_type)
        make_glue_edges_by_list(the_shapes, the_tolerance, the_edges)
        get_existing_sub_objects_groups(the_shape, the_groups_only)
        get_existing_sub_objects(the_shape, subshape_type)
        make_explode(the_shape, the_shape_type, is_sorted, explode_new_include_main)
        sub_shape_all_i_ds(the_shape, the_shape_type, is_sorted, explode_new_include_main)
        get_sub_shape(the_main_shape, the_i_d)
        make_sub_shapes(the_main_shape, the_indices)
        get_sub_shape_index(the_main_shape, the_sub_shape)
        get_sub_shapes_indices(the_main_shape, the_sub_shapes)
        get_topology_index(the_main_shape, the_sub_shape)
        get_shape_type_string(the_shape)
        is_sub_shape_belongs_to(the_sub_object, the_sub_object_index, the_object, the_object_index)
        number_of_sub_shapes(the_shape, the_shape_type)
        reverse_shape(the_shapes)
        get_free_faces_i_ds(the_shape)
        get_shared_shapes(the_shape1, the_shape2, the_shape_type)
        get_multi_shared_shapes(the_shapes, the_shape_type, should_be_multi_shared)
        get_shapes_on_plane(the_shape, the_shape_type, the_ax1, the_state)
        get_shapes_on_plane_with_location(the_shape, the_shape_type, the_ax1, the_pnt, the_state)
        get_shapes_on_cylinder(the_shape, the_shape_type, the_axis, the_radius, the_state)
        get_shapes_on_cylinder_with_location(the_shape, the_shape_type, the_axis, the_pnt, the_radius, the_state)
        get_shapes_on_sphere(the_shape, the_shape_type, the_center, the_radius, the_state)
        get_shapes_on_plane_i_ds(the_shape, the_shape_type, the_ax1, the_state)
        get_shapes_on_plane_with_location_i_ds(the_shape, the_shape_type, the_ax1, the_pnt, the_state)
        get_shapes_on_cylinder_i_ds(the_shape, the_shape_type, the_axis, the_radius, the_state)
        get_shapes_on_cylinder_with_location_i_ds(the_shape, the_shape_type, the_axis, the_pnt, the_radius, the_state)
        get_shapes_on_sphere_i_ds(the_shape, the_shape_type, the_center, the_radius, the_state)
        get_shapes_on_quadrangle(the_shape, the_shape_type, the_top_left_point, the_top_right_point, the_bottom_left_point, the_bottom_right_point, the_state)
        get_shapes_on_quadrangle_i_ds(the_shape, the_shape_type, the_top_left_point, the_top_right_point, the_bottom_left_point, the_bottom_right_point, the_state)
        get_in_place(the_shape_where, the_shape_what)
        get_in_place_old(the_shape_where, the_shape_what)
        get_in_place_by_history(the_shape_where, the_shape_what)
        get_in_place_map(the_shape_where, the_shape_what, the_res_vec)
        get_same(the_shape_where, the_shape_what)
        get_same_i_ds(the_shape_where, the_shape_what)
        get_shapes_on_box_i_ds(the_box, the_shape, the_shape_type, the_state)
        get_shapes_on_box(the_box, the_shape, the_shape_type, the_state)
        get_shapes_on_shape_i_ds(the_check_shape, the_shape, the_shape_type, the_state)
        get_shapes_on_shape(the_check_shape, the_shape, the_shape_type, the_state)
        get_shapes_on_shape_as_compound(the_check_shape, the_shape, the_shape_type, the_state)
        extend_edge(the_edge, the_min, the_max)
        extend_face(the_face, the_u_min, the_u_max, the_v_min, the_v_max)
        make_surface_from_face(the_face)
        get_sub_shape_edge_sorted(the_shape, the_start_point)
        get_sub_shapes_with_tolerance(the_shape, the_shape_type, the_condition, the_tolerance)
    """,
    "GeometryTransformOperations": """
        translate_two_points(the_object, the_point1, the_point2)
        translate_two_points_copy(the_object, the_point1, the_point2)
        translate_d_x_d_y_d_z(the_object, the_x, the_y, the_z)
        translate_d_x_d_y_d_z_copy(the_object, the_x, the_y, the_z)
        translate_vector(the_object, the_vector)
        translate_vector_copy(the_object, the_vector)
        translate_vector_distance(the_object, the_vector, the_distance, the_copy)
        translate1_d(the_object, the_vector, the_step, the_nb_times)
        translate2_d(the_object, the_vector, the_step1, the_nb_times1, the_vector2, the_step2, the_nb_times2)
        mirror_plane(the_object, the_plane)
        mirror_plane_copy(the_object, the_plane)
        mirror_axis(the_object, the_axis)
        mirror_axis_copy(the_object, the_axis)
        mirror_point(the_object, the_point)
        mirror_point_copy(the_object, the_point)
        offset_shape(the_object, the_offset, the_join_by_pipes)
        offset_shape_copy(the_object, the_offset, the_join_by_pipes)
        project_shape_copy(the_source, the_target)
        project_point_on_wire(the_point, the_wire, the_point_on_edge, the_edge_in_wire_index)
        scale_shape(the_object, the_point, the_factor)
        scale_shape_copy(the_object, the_point, the_factor)
        scale_shape_along_axes(the_object, the_point, the_factor_x, the_factor_y, the_factor_z, do_copy)
        position_shape(the_object, the_start_l_c_s, the_end_l_c_s)
        position_shape_copy(the_object, the_start_l_c_s, the_end_l_c_s)
        position_along_path(the_object, the_path, the_distance, the_copy, the_reverse)
        rotate(the_object, the_axis, the_angle)
        rotate_copy(the_object, the_axis, the_angle)
        rotate1_d(the_object, the_axis, the_nb_times)
        rotate1_d_steps(the_object, the_axis, the_angle_step, the_nb_steps)
        rotate2_d(the_object, the_axis, the_nb_objects, the_radial_step, the_nb_steps)
        rotate2_d_steps(the_object, the_axis, the_angle, the_nb_times1, the_step, the_nb_times2)
        rotate_three_points(the_object, the_cent_point, the_point1, the_point2)
        rotate_three_points_copy(the_object, the_cent_point, the_point1, the_point2)
        transform_like_other_copy(the_object, the_sample)
        make_projection_on_cylinder(the_object, the_radius, the_start_angle, the_angle_length, the_angle_rotation)
        deep_copy(the_shape)
    """,
}

EXT_CLASSES = {
    "ExtGeometry3DPrimitives": """
        make_pipe(the_base, the_path)
        make_pipe_bi_normal_along_vector(the_base, the_path, the_vector, is_generate_groups)
    """,
    "ExtGeometryBooleanOperations": """
        make_partition(the_shapes, the_tools, the_keep_inside, the_remove_inside, the_limit, the_remove_webs, the_materials, the_keep_nonlimit_shapes, the_perform_self_intersections, is_check_self_inte)
    """,
    "ExtGeometryHealingOperations": """
        fill_holes(the_shape)
        get_free_boundary(the_shape)
    """,
    "ExtGeometryMeasureOperations": """
        get_basic_properties(the_shape, the_tolerance)
        kind_of_shape(the_shape)
        closest_points(the_shape1, the_shape2)
        get_min_distance(the_shape1, the_shape2)
        point_coordinates(the_point)
        fast_intersect(the_shape1, the_shape2, the_tolerance, the_deflection)
        get_inertia(the_shape1)
        get_position(the_shape)
        bounding_box(the_shape, is_precise)
        oriented_bounding_box(the_shape, is_precise)
        calc_thickness(the_face_ids_to_faces, mode, epsilon, delta)
    """,
    "ExtGeometryShapeOperations": """
        extract_shapes(the_shape, the_shape_type, is_sorted, explode_type)
        get_sub_shapes_indices(main_shape, list_sub_shapes)
        get_visible_and_hidden_edges(main_shape, camera_position, camera_direction, should_include_hidden)
    """,
}

EXT_WRAPS = {
    "ExtGeometry3DPrimitives": "Geometry3DPrimitives",
    "ExtGeometryBooleanOperations": "GeometryBooleanOperations",
    "ExtGeometryHealingOperations": "GeometryHealingOperations",
    "ExtGeometryMeasureOperations": "GeometryMeasureOperations",
    "ExtGeometryShapeOperations": "GeometryShapeOperations",
}

METHOD_COUNTS = {
    "Geometry3DPrimitives": 34, "GeometryBasicOperations": 24, "GeometryBlockOperations": 30,
    "GeometryBooleanOperations": 6, "GeometryCurveOperations": 19, "GeometryFieldOperations": 4,
    "GeometryGroupOperations": 16, "GeometryHealingOperations": 16, "GeometryInsertOperations": 9,
    "GeometryLocalOperations": 16, "GeometryMeasureOperations": 26, "GeometryShapeOperations": 64,
    "GeometryTransformOperations": 36,
}

REGISTRATION_ORDER = [
    "GEOM_Object", "GEOM_Field", "TColStd_HSequenceOfTransient",
    "TopAbs_ShapeEnum", "GEOMAlgo_State", "ExplodeType", "ComparisonConditionGeometry",
    "Geometry3DPrimitives", "ExtGeometry3DPrimitives", "GeometryBasicOperations",
    "GeometryBlockOperations", "GeometryBooleanOperations", "ExtGeometryBooleanOperations",
    "CurveType", "GeometryCurveOperations", "GeometryFieldOperations", "GeometryGroupOperations",
    "GeometryHealingOperations", "ExtGeometryHealingOperations", "GeometryInsertOperations",
    "GeometryLocalOperations", "ShapeKind", "SICheckLevel", "GeometryMeasureOperations",
    "ExtGeometryMeasureOperations", "GeometryShapeOperations", "ExtGeometryShapeOperations",
    "GeometryTransformOperations",
]


def parse_methods(text):
    methods = []
    for line in text.strip().splitlines():
        line = line.strip()
        name, _, rest = line.partition("(")
        assert rest.endswith(")")
        rest = rest[:-1]
        methods.append((name, [a for a in rest.split(", ")] if rest else []))
    return methods


def assert_args(cls_name, method_name, doc, expected):
    """The pybind11 signature line names exactly the expected arguments, in order."""
    first = doc.splitlines()[0]
    # A type never holds ", <word>: ", which starts the next argument.
    arg_type = r"(?:(?!, [^ ,:]+: ).)+?"
    pattern = (re.escape(f"{method_name}(self: vorncore.{cls_name}")
               + "".join(", " + re.escape(arg) + ": " + arg_type for arg in expected)
               + r"\) -> ")
    assert re.match(pattern, first), f"{first!r} does not name {expected}"


def test_table_sizes():
    assert sum(len(parse_methods(t)) for t in OPERATION_CLASSES.values()) == 300
    for name, text in OPERATION_CLASSES.items():
        assert len(parse_methods(text)) == METHOD_COUNTS[name], name


@pytest.mark.parametrize("cls_name", list(OPERATION_CLASSES))
def test_operation_class_surface(cls_name):
    cls = getattr(vorncore, cls_name)
    assert cls.__init__.__doc__.rstrip().endswith("\n\nConstructor " + cls_name)
    expected = parse_methods(OPERATION_CLASSES[cls_name])
    public = [n for n in vars(cls) if not n.startswith("_")]
    assert sorted(public) == sorted(n for n, _ in expected)
    # Registration order is the table's order.
    assert public == [n for n, _ in expected]
    for method_name, args in expected:
        doc = getattr(cls, method_name).__doc__
        assert_args(cls_name, method_name, doc, args)
        # Operation methods carry no docstring: the signature line is all;
        # the booleans with an argument check say what skipping it risks.
        if "is_check_self_inte" in args:
            assert "False skips that check" in doc, doc
        else:
            assert doc.strip().count("\n") == 0, doc
        assert "=" not in doc.splitlines()[0], "no argument has a default: " + doc
    assert isinstance(cls(), cls)


@pytest.mark.parametrize("cls_name", list(EXT_CLASSES))
def test_ext_class_surface(cls_name):
    cls = getattr(vorncore, cls_name)
    init_doc = cls.__init__.__doc__
    assert init_doc.rstrip().endswith("\n\nConstructor " + cls_name)
    assert f"(self: vorncore.{cls_name}, operations: vorncore.{EXT_WRAPS[cls_name]})" in init_doc
    expected = parse_methods(EXT_CLASSES[cls_name])
    public = [n for n in vars(cls) if not n.startswith("_")]
    assert public == [n for n, _ in expected]
    for method_name, args in expected:
        assert_args(cls_name, method_name, getattr(cls, method_name).__doc__, args)


def test_extract_shapes_defaults_to_explode_new_exclude_main():
    doc = vorncore.ExtGeometryShapeOperations.extract_shapes.__doc__
    assert "explode_type: int = <ExplodeType.EXPLODE_NEW_EXCLUDE_MAIN: 2>" in doc


@pytest.mark.parametrize("cls_name", list(EXT_CLASSES))
def test_ext_refuses_none_and_keeps_operations_alive(cls_name):
    cls = getattr(vorncore, cls_name)
    with pytest.raises(TypeError, match="not None"):
        cls(None)
    with pytest.raises(TypeError):
        cls(vorncore.GeometryBasicOperations())
    ops = getattr(vorncore, EXT_WRAPS[cls_name])()
    before = sys.getrefcount(ops)
    ext = cls(ops)
    assert sys.getrefcount(ops) == before + 1
    del ext


def test_registration_order():
    names = [n for n in vars(vorncore) if n in set(REGISTRATION_ORDER)]
    assert names == REGISTRATION_ORDER


ENUMS = {
    "TopAbs_ShapeEnum": [("COMPSOLID", 1), ("SOLID", 2), ("SHELL", 3), ("FACE", 4), ("WIRE", 5),
                         ("EDGE", 6), ("VERTEX", 7), ("SHAPE", 8)],
    "GEOMAlgo_State": [("GEOMAlgo_ST_UNKNOWN", 0), ("GEOMAlgo_ST_IN", 1), ("GEOMAlgo_ST_OUT", 2),
                       ("GEOMAlgo_ST_ON", 3), ("GEOMAlgo_ST_ONIN", 4), ("GEOMAlgo_ST_ONOUT", 5),
                       ("GEOMAlgo_ST_INOUT", 6)],
    "ExplodeType": [("EXPLODE_OLD_INCLUDE_MAIN", 0), ("EXPLODE_NEW_INCLUDE_MAIN", 1),
                    ("EXPLODE_NEW_EXCLUDE_MAIN", 2)],
    "ComparisonConditionGeometry": [("CC_GT", 0), ("CC_GE", 1), ("CC_LT", 2), ("CC_LE", 3)],
    "CurveType": [("Polyline", 0), ("Bezier", 1), ("Interpolation", 2)],
    "ShapeKind": list(zip(
        "SK_NO_SHAPE SK_COMPOUND SK_COMPSOLID SK_SHELL SK_WIRE SK_SPHERE SK_CYLINDER SK_BOX "
        "SK_ROTATED_BOX SK_TORUS SK_CONE SK_POLYHEDRON SK_SOLID SK_SPHERE2D SK_CYLINDER2D "
        "SK_TORUS2D SK_CONE2D SK_DISK_CIRCLE SK_DISK_ELLIPSE SK_POLYGON SK_PLANE SK_PLANAR "
        "SK_FACE SK_CIRCLE SK_ARC_CIRCLE SK_ELLIPSE SK_ARC_ELLIPSE SK_LINE SK_SEGMENT SK_EDGE "
        "SK_VERTEX SK_LCS SK_ADVANCED".split(), range(33))),
    "SICheckLevel": [("SI_V_V", 0), ("SI_V_E", 1), ("SI_E_E", 2), ("SI_V_F", 3), ("SI_E_F", 4),
                     ("SI_ALL", 5)],
}


@pytest.mark.parametrize("enum_name", list(ENUMS))
def test_enumerations(enum_name):
    enum = getattr(vorncore, enum_name)
    expected = ENUMS[enum_name]
    assert [(name, int(value)) for name, value in enum.__members__.items()] == expected
    for name, number in expected:
        value = getattr(enum, name)
        assert int(value) == number
        # Exported at module level as the same value.
        assert getattr(vorncore, name) == value
        assert type(getattr(vorncore, name)) is enum


def test_topabs_has_no_compound():
    assert 0 not in [int(v) for v in vorncore.TopAbs_ShapeEnum.__members__.values()]
    assert not hasattr(vorncore, "COMPOUND")
    assert int(vorncore.SHAPE) == 8 and vorncore.FACE == vorncore.TopAbs_ShapeEnum.FACE


@pytest.mark.parametrize("cls_name", ["GEOM_Object", "GEOM_Field", "TColStd_HSequenceOfTransient"])
def test_handle_classes_have_no_constructor(cls_name):
    with pytest.raises(TypeError):
        getattr(vorncore, cls_name)()


def test_geom_object_methods():
    names = [n for n in vars(vorncore.GEOM_Object) if not n.startswith("__") or n in
             ("__copy__", "__deepcopy__")]
    for n in ["__copy__", "__deepcopy__", "is_null", "is_shape_null", "is_tshape_null",
              "get_shape_copy"]:
        assert n in names
    assert [n for n in vars(vorncore.GEOM_Field) if not n.startswith("_")] == []
    assert [n for n in vars(vorncore.TColStd_HSequenceOfTransient) if not n.startswith("_")] == []


def test_null_handle_is_an_object_and_copies_share_it():
    null = vorncore.Geometry3DPrimitives().make_box_dx_dy_dz(0.0, 10.0, 10.0)
    assert null is not None
    assert isinstance(null, vorncore.GEOM_Object)
    assert null.is_null()
    assert null.is_shape_null() and null.is_tshape_null()
    for twin in (copy.copy(null), copy.deepcopy(null), null.__deepcopy__({})):
        assert twin is not null and twin.is_null()


def test_none_is_rejected_where_a_handle_is_expected():
    prims = vorncore.Geometry3DPrimitives()
    with pytest.raises(TypeError, match="incompatible function arguments"):
        prims.make_box_two_pnt(None, None)
    with pytest.raises(TypeError, match="incompatible function arguments"):
        vorncore.GeometryShapeOperations().make_compound([None])
    with pytest.raises(TypeError, match="incompatible function arguments"):
        prims.make_thru_sections(None, True, 1e-6, False)
