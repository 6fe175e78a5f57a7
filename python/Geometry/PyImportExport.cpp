// Python registration of the shape record (GeometricShape) and of the STEP
// import and STEP/STL export classes (ImportOperations, ExportOperations).
#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <Standard_Failure.hxx>
#include <Standard_OutOfRange.hxx>
#include <TColStd_HSequenceOfTransient.hxx>
#include <TopoDS_Shape.hxx>

#include "core/Common/EnvironmentSetting.h"
#include "core/Log/Log.h"
#include "geometry/Entities/GeometricShape.h"
#include "geomkit/GEOM_Object.h"
#include "geomkit/IsolatedRead.h"
#include "geomkit/STEPPlugin_IOperations.h"
#include "model/IOHandler/ExportOperations.h"
#include "model/IOHandler/ImportOperations.h"
#include "python/Common/PathArgument.h"
#include "python/Geometry/GeomHandles.h"
#include "python/Geometry/GeometryBindings.h"
#include "python/Geometry/PyGeometricShape.h"

namespace py = pybind11;

namespace Vorn {

// The Python ImportOperations: owns one model-library ImportOperations.
class PyImportOperations {
public:
    // Each Python object creates its own ImportOperations and frees it through the unique_ptr.
    PyImportOperations() : m_operations(new ImportOperations()) {}
    ~PyImportOperations() = default;
    // Copying is deleted, so two Python objects never hold the same ImportOperations.
    PyImportOperations(const PyImportOperations&) = delete;
    PyImportOperations& operator=(const PyImportOperations&) = delete;

    // The path passes through CheckedPath with the Python method and argument names for its error
    // text. The value CheckedPath returns is what reaches the import; createAssemblies (Python
    // get_assembly_info) is passed unchanged.
    Handle(GEOM_Object) ImportSTEP(const std::string& path, bool createAssemblies) {
        return m_operations->ImportSTEP(Python::CheckedPath(path, "import_step", "step_filename"), createAssemblies);
    }

    // Returns the list [names, texts, objects, flags], four parallel Python lists whose entry i
    // describes one hierarchy item.
    py::list ImportSTEPByHierarchy(const std::string& fileName);

private:
    // Owned for the object's whole life; it is never null after construction.
    std::unique_ptr<ImportOperations> m_operations;
};

namespace {

// Every byte that is not an ASCII letter or digit, a space or '-' becomes '_'.
std::string CleanName(const std::string& name) {
    // The copy keeps the input's length because each byte is replaced in place. For example,
    // "Part#1.a" becomes "Part_1_a". A multi-byte UTF-8 character turns into one underscore per
    // byte.
    std::string cleaned = name;
    for (char& c : cleaned) {
        // The cast to unsigned char makes bytes of 128 and above compare as 128 to 255 instead of
        // negative values, so all of them fail the ranges and become '_'.
        const unsigned char u = static_cast<unsigned char>(c);
        const bool keep = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                          (u >= '0' && u <= '9') || u == ' ' || u == '-';
        if (!keep) {
            c = '_';
        }
    }
    return cleaned;
}

// The result returned on a caught failure has the same four-list shape as a success, [[], [], [],
// []], so a caller can unpack it either way.
py::list FourEmptyLists() {
    py::list result;
    for (int i = 0; i < 4; ++i) {
        result.append(py::list());
    }
    return result;
}

}  // namespace

py::list PyImportOperations::ImportSTEPByHierarchy(const std::string& fileName) {
    // Raises before any import work when CheckedPath rejects the name.
    Python::CheckedPath(fileName, "import_step_by_hierarchy", "file_name");
    // The plug-in writes at most MaxHierarchyEntries flags; the array is
    // never smaller than that, and entries past it (none are reported) read
    // as false instead of past the array.
    const std::size_t capacity = static_cast<std::size_t>(
        std::max(1024, static_cast<int>(STEPPlugin_IOperations::MaxHierarchyEntries)));
    try {
        // The trailing () value-initialises the array, so every flag starts false. Entries the
        // plug-in does not write stay false.
        std::unique_ptr<bool[]> flags(new bool[capacity]());
        // Starts as an empty sequence that the call fills. Its indices are 1-based.
        Handle(TColStd_HSequenceOfTransient) objects = new TColStd_HSequenceOfTransient();
        std::vector<std::string> names;
        std::vector<std::string> texts;
        // The returned count drives the loop below. names, texts and objects must each hold at
        // least count entries.
        const unsigned short count =
            m_operations->ImportSTEPByHierarchy(fileName, flags.get(), objects, names, texts);
        // A failed import was logged by the call; its lists stay empty.
        if (m_operations->WasLastHierarchyImportDone()) {
            VORN_LOG_INFO("Import step by hierarchy was a success!",
                          "Vorn::PyImportOperations::ImportSTEPByHierarchy");
        }

        // The four lists are built side by side, so entry i of each one belongs to the same
        // hierarchy item.
        py::list nameList;
        py::list textList;
        py::list objectList;
        py::list flagList;
        for (std::size_t i = 0; i < count; ++i) {
            // The kit sequence is 1-based, so i = 0 reads objects->Value(1).
            const int index = static_cast<int>(i) + 1;
            // With count 3 and a sequence of length 2, i = 2 gives index 3 > 2. The
            // Standard_OutOfRange raised here is caught below and becomes IndexError, instead of
            // reading past the sequence.
            if (objects.IsNull() || index > objects->Length()) {
                throw Standard_OutOfRange("NCollection_Sequence::Value");
            }
            // DownCast yields a null handle for an item that is not a GEOM_Object; that handle is
            // appended as it is.
            objectList.append(py::cast(Handle(GEOM_Object)::DownCast(objects->Value(index))));
            // names.at and texts.at throw std::out_of_range when a vector is shorter than count,
            // which becomes IndexError below. Only names are passed through CleanName; texts keep
            // their bytes.
            nameList.append(py::str(CleanName(names.at(i))));
            textList.append(py::str(texts.at(i)));
            flagList.append(py::bool_(i < capacity ? flags[i] : false));
        }
        // The order of the result (name, text, object, flag) differs from the argument order of
        // the import call (flags, objects, names, texts).
        py::list result;
        result.append(nameList);
        result.append(textList);
        result.append(objectList);
        result.append(flagList);
        return result;
    } catch (const Standard_OutOfRange& failure) {
        // GetMessageString may give a null pointer, so the message falls back to an empty string.
        const char* text = failure.GetMessageString();
        throw py::index_error(std::string("STEP hierarchy index error: ") + (text ? text : ""));
    } catch (const std::out_of_range& e) {
        throw py::index_error(e.what());
    } catch (const SettingError&) {
        throw;  // a bad setting: ValueError
    } catch (const std::exception& e) {
        // Any other std::exception prints its message to standard output and yields four empty
        // lists. Standard_Failure kinds other than Standard_OutOfRange are not caught here.
        std::cout << e.what() << std::endl;
        return FourEmptyLists();
    }
}

}  // namespace Vorn

namespace Vorn::Python {

namespace {

// A bound member of GeometricShape as a method of PyGeometricShape.
template <class R, class... A>
auto OnShape(R (GeometricShape::*member)(A...) const) {
    // Each wrapped call goes through Get, so the model-open check runs before the member, and the
    // arguments are forwarded unchanged. This overload takes const members.
    return [member](PyGeometricShape& self, A... args) -> R {
        return (self.Get().*member)(std::forward<A>(args)...);
    };
}
template <class R, class... A>
auto OnShape(R (GeometricShape::*member)(A...)) {
    // The overload for non-const members. Changes land in the record copy held by the Python
    // object.
    return [member](PyGeometricShape& self, A... args) -> R {
        return (self.Get().*member)(std::forward<A>(args)...);
    };
}

// The exports, their path checked first.
bool ExportStep(ExportOperations& self, Handle(GEOM_Object)& object, const std::string& path) {
    // The export receives the value that CheckedPath returns, not the raw string.
    return self.ExportSTEP(object, CheckedPath(path, "export_step", "export_name"));
}
bool ExportStl(ExportOperations& self, Handle(GEOM_Object)& object, std::string path, double size, bool binary) {
    // CheckedPath raises for a rejected path before any export work. size and binary arrive as
    // Python deflection and is_binary.
    CheckedPath(path, "export_stl", "export_name");
    return self.ExportSTL(object, path, size, binary);
}

}  // namespace

// GeometricShape is registered without an init, so Python code can only get one from a C++ call
// that returns a PyGeometricShape.
void BindShapeRecordsAndIO(py::module_& m) {
    // Every method runs on the Python object's copy of the record, after the
    // check that its model is still open (PyGeometricShape::Get).
    py::class_<PyGeometricShape>(m, "GeometricShape")
        .def("get_t2g_file_name", OnShape(&GeometricShape::GetT2GFileName),
             "Gets the relative path to the T2G asset file.")
        .def("set_t2g_file_name",
             [](PyGeometricShape& self, const std::string& path) {
                 // Needs its own lambda so the path is checked. The object expression is sequenced
                 // before the arguments, so Get's model check runs before CheckedPath.
                 return self.Get().SetT2GFileName(CheckedPath(path, "set_t2g_file_name", "file_path"));
             },
             py::arg("file_path"),
             "Sets the relative path to the T2G asset file.")
        .def("get_shape_type", OnShape(&GeometricShape::GetShapeType), "Gets the OCC shape type.")
        .def("get_shape_id", OnShape(&GeometricShape::GetShapeID), "Gets the unique ID of the shape.")
        .def("is_deletable", OnShape(&GeometricShape::IsDeletable),
             "Checks if the shape can be deleted")
        .def("is_standalone_shape", OnShape(&GeometricShape::IsStandaloneShape),
             "Checks if the shape is standalone.")
        .def("is_main_shape", OnShape(&GeometricShape::IsMainShape),
             "Checks if this is the main shape.")
        .def("get_shape", OnShape(&GeometricShape::GetShape),
             "Gets a copy of the underlying OCC shape.")
        .def("get_geometry", OnShape(&GeometricShape::GetGeometry),
             "Gets a copy of the underlying geometry.")
        .def("get_all_nested_shape_ids", OnShape(&GeometricShape::GetAllNestedShapeIDs),
             "Recursively retrieves all nested shape IDs and types.")
        .def("get_main_shape_id", OnShape(&GeometricShape::GetMainShapeID),
             "Retrieves the main shape ID.")
        .def("get_shape_types", OnShape(&GeometricShape::GetShapeTypes), py::arg("shape_ids"),
             "Retrieves the shape types for a collection of shape IDs.")
        .def("is_valid", OnShape(&GeometricShape::IsValid), "Checks if the shape instance is valid.")
        .def("get_error_message", OnShape(&GeometricShape::GetErrorMessage),
             "If the shape is invalid, may contain information as to why it is invalid.");

    // The time limits are static members of IsolatedRead, so they are shared by every
    // ImportOperations object rather than stored per instance.
    py::class_<PyImportOperations>(m, "ImportOperations")
        .def(py::init<>(), "Constructor")
        .def("import_step", &PyImportOperations::ImportSTEP, py::arg("step_filename"),
             py::arg("get_assembly_info"))
        .def("import_step_by_hierarchy", &PyImportOperations::ImportSTEPByHierarchy,
             py::arg("file_name"))
        // The limits of the child process every import reads its file in
        // (STEP, BREP, and documents saved without a seal): they apply to
        // every import of the process from the next one on.
        .def_static("set_cpu_time_limit", &IsolatedRead::SetCpuTimeLimit, py::arg("seconds"),
                    "Sets the CPU time an import's child process may use, in seconds (> 0, rounded up to "
                    "whole seconds); 0 restores the default: VORN_IMPORT_CPU_SECONDS from the environment, "
                    "else 120 s plus 60 s per MiB of file. A child that uses it up is stopped and the import "
                    "fails naming the limit. A negative number, NaN or infinity raises ValueError.")
        .def_static("get_cpu_time_limit", &IsolatedRead::CpuTimeLimit, py::arg("file_bytes") = 0,
                    "The CPU time limit, in seconds, of an import of a file of file_bytes bytes. Raises "
                    "ValueError when VORN_IMPORT_CPU_SECONDS is set to something other than a number of "
                    "seconds above 0.")
        .def_static("set_stall_time_limit", &IsolatedRead::SetStallTimeLimit, py::arg("seconds"),
                    "Sets how long, in seconds of wall time (> 0), an import's child process may go without "
                    "using any CPU time before it is stopped; 0 restores the default: "
                    "VORN_IMPORT_STALL_SECONDS from the environment, else 600 s. A child that works, however "
                    "busy the machine, is never stopped by it. A negative number, NaN or infinity raises "
                    "ValueError.")
        .def_static("get_stall_time_limit", &IsolatedRead::StallTimeLimit,
                    "The stall limit of an import, in seconds. Raises ValueError when "
                    "VORN_IMPORT_STALL_SECONDS is set to something other than a number of seconds above 0.");

    // Bound directly, with no Python-side wrapper class. The two exports go through ExportStep and
    // ExportStl so that their paths are checked; the path getters carry no docstring.
    py::class_<ExportOperations>(m, "ExportOperations")
        .def(py::init<>(), "Constructor")
        .def("export_step", &ExportStep, py::arg("geometry_model"),
             py::arg("export_name"))
        .def("export_stl", &ExportStl, py::arg("geometry_model"),
             py::arg("export_name"), py::arg("deflection"), py::arg("is_binary"),
             "Writes the shape as a binary or ASCII STL file. The deflection is the absolute "
             "chordal deflection of the tessellation; 0 or less uses the default size "
             "(get_default_stl_size). A deflection that is not finite or too fine for the kernel "
             "raises ValueError; so does any deflection, the default one too, whose meshing needs "
             "more memory than a tessellation may use (2048 MiB above what the process holds; the "
             "environment variable VORN_TESSELLATION_MEMORY_MB sets another bound), naming the "
             "bound, and a VORN_TESSELLATION_MEMORY_MB that is not a whole number of MiB from 1 on, "
             "naming the variable and its value. True when the whole file is in place, False with "
             "one ERROR otherwise. Ctrl-C ends it with KeyboardInterrupt; the file at the path "
             "stays as it was.")
        .def("get_default_stl_size", &ExportOperations::GetDefaultStlSize,
             py::arg("geometry_model"),
             "The default deflection of the shape: its largest extent / 25. A null object raises "
             "ValueError; a shape without extent RuntimeError with the kernel's reason.")
        .def("get_refined_stl_size", &ExportOperations::GetRefinedStlSize,
             py::arg("geometry_model"),
             "The deflection refined by the curvature of the shape's faces and edges, surveyed in the "
             "tessellation's memory-capped child process (Ctrl-C ends it with KeyboardInterrupt). A null "
             "object raises ValueError, and so does a VORN_TESSELLATION_MEMORY_MB that is not a whole "
             "number of MiB from 1 on, naming the variable and its value; a failure of the survey (its "
             "child crashed or needed more memory than the bound) raises RuntimeError with the reason.")
        .def("get_t2g_file_path", &ExportOperations::GetT2GFilePath)
        .def("get_stl_file_path", &ExportOperations::GetStlFilePath);
}

}  // namespace Vorn::Python
