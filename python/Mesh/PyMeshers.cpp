// Python wrappers of the meshers: PyMesher3D fills closed sets of the master
// mesh's surface elements, PyMeshFactory meshes geometry. Each call returns a
// new Mesh with a gmsh model of its own; meshing failures travel in the
// mesh's validity and error message, bad input raises.
#include <memory>
#include <unordered_set>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "core/Log/Log.h"
#include "mesh/Entities/Mesh.h"
#include "mesh/MeshFactory/MeshFactory.h"
#include "mesh/Operations/Mesher3D.h"
#include "mesh/Settings/MeshSettings.h"
#include "python/Common/PathArgument.h"
#include "python/Geometry/GeomHandles.h"
#include "python/Mesh/MesherBindings.h"

namespace py = pybind11;

namespace Vorn::Python {

class PyMesher3D {
public:
    static Mesh Generate3DMesh(const std::unordered_set<int>& boundaryElementIds, Mesh3DSettings settings)
    {
        Mesh result(true);
        // Meshing failure is recorded in the Mesh rather than thrown; the log level follows from
        // its validity, INFO on success and WARN with the error message on failure.
        Mesher3D::Generate3DMesh(result, boundaryElementIds, settings);
        if (result.IsValid()) {
            VORN_LOG_INFO("3D Mesh generation succeeded.", "Vorn::PyMesher3D::Generate3DMesh");
        } else {
            VORN_LOG_WARN("3D Mesh generation failed: " + result.GetErrorMessage(), "Vorn::PyMesher3D::Generate3DMesh");
        }
        return result;
    }
};

class PyMeshFactory {
public:
    // Each PyMeshFactory owns one MeshFactory; the unique_ptr makes the wrapper movable but not
    // copyable.
    PyMeshFactory() : m_factory(std::make_unique<MeshFactory>()) {}

    Mesh Create1DMesh(opencascade::handle<GEOM_Object> object, Mesh1DSettings settings)
    {
        Mesh result(true);
        m_factory->Create1DMesh(result, object, settings);
        return result;
    }
    Mesh Create2DMesh(opencascade::handle<GEOM_Object> face, Mesh2DSettings settings)
    {
        Mesh result(true);
        // The only difference from the fixed-boundary variant is this last flag, false here, which
        // lets the mesher divide the boundary curves.
        m_factory->Create2DMesh(result, face, settings, false);
        return result;
    }
    Mesh Create2DMeshFixedBoundary(opencascade::handle<GEOM_Object> face, Mesh2DSettings settings)
    {
        Mesh result(true);
        // Passing true keeps the face's boundary curves undivided, so elements meet the boundary
        // only at its vertices.
        m_factory->Create2DMesh(result, face, settings, true);
        return result;
    }

private:
    std::unique_ptr<MeshFactory> m_factory;
};

void BindMeshers(py::module_& m)
{
    // No constructor is bound, so Mesher3D is reached only through its static method.
    py::class_<PyMesher3D>(m, "Mesher3D", "Fills closed sets of the master mesh's surface elements with volume elements.")
        .def_static("generate_3d_mesh", &PyMesher3D::Generate3DMesh,
                    "A new Mesh of volume elements that fills the closed surface the master mesh's 2D elements "
                    "boundary_element_ids bound, on their nodes, with the element size and order of "
                    "mesh_3d_settings. The elements may form several closed shells: a shell inside another "
                    "bounds a cavity, left empty; shells side by side are filled each. A failed fill returns an "
                    "invalid Mesh (is_valid() False, get_error_message() says why) and logs one WARN; place the "
                    "result with Model.add_mesh.",
                    py::arg("boundary_element_ids"), py::arg("mesh_3d_settings"));

    py::class_<PyMeshFactory>(m, "MeshFactory", "Meshes geometry into new standalone meshes with gmsh.")
        .def(py::init<>(), "A mesh factory; it starts the gmsh session when none runs.")
        .def_static("get_export_directory", &MeshFactory::GetExportDirectory,
                    "The mesh export directory of the process (a model's mesh asset directory): where the "
                    "meshers write their scratch STEP file and MasterMesh.export_mesh_file its files.")
        .def_static("set_export_directory",
                    [](const std::string& directory) {
                        // The directory goes through CheckedPath, which receives the call and
                        // argument names, before the process-wide export directory is changed.
                        MeshFactory::SetExportDirectory(CheckedPath(directory, "set_export_directory",
                                                                    "export_directory"));
                    },
                    "Sets the mesh export directory of the process (every model sets its own when "
                    "constructed, cleared or loaded).",
                    py::arg("export_directory"))
        .def("create_1d_mesh", &PyMeshFactory::Create1DMesh,
             "A new Mesh of line elements along the edges of geom_object, of the element size and order of "
             "mesh_settings; an invalid Mesh carrying the reason when meshing fails.",
             py::arg("geom_object"), py::arg("mesh_settings"))
        .def("create_2d_mesh", &PyMeshFactory::Create2DMesh,
             "A new Mesh of surface elements on the faces of geom_object_face, as mesh_settings ask (size, "
             "order, algorithm, recombination, edge seeds); an invalid Mesh carrying the reason when "
             "meshing fails, also when no way of meshing gives a sound skin (every mesh edge used by as "
             "many elements as faces meet there, no element folded over another): the message names "
             "each failing face by its index among the faces and its sub-shape ID. A failing face too "
             "coarse for its curvature (a rod far thinner than the size) is meshed again finer, at 12 "
             "elements per turn of its sharpest bend, below the settings' minimum size on that face "
             "only; a refinement that would take the mesh past 4 times its unrefined count (and past 50,000 "
             "elements) is declined before gmsh runs, the message naming the faces, the sizes they would "
             "need and the elements. Ctrl-C raises KeyboardInterrupt within a second, the session as before "
             "the call. Place it with Model.add_mesh.",
             py::arg("geom_object_face"), py::arg("mesh_settings"))
        .def("create_2d_mesh_fixed_boundary", &PyMeshFactory::Create2DMeshFixedBoundary,
             "As create_2d_mesh, with the face's boundary curves left undivided: the elements meet the "
             "boundary only at its vertices.",
             py::arg("geom_object_face"), py::arg("mesh_settings"));
}

}  // namespace Vorn::Python
