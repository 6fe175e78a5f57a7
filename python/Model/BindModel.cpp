// Python registration of the model API: the two enumerations, the item
// classes, ModelConfiguration and Model, in this order.
//
// The methods come from two tables (ModelItemInstance.def, Model.def), each
// line naming the method's arguments, so that every argument can be passed by
// position or by keyword.
#include <array>
#include <cstddef>
#include <string>
#include <type_traits>
#include <utility>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "core/EntityTypeConverter/StoredEntityType.h"
#include "python/Bindings.h"
#include "python/Common/PathArgument.h"
#include "python/Geometry/GeomHandles.h"
#include "python/Geometry/PyGeometricShape.h"
#include "python/Model/PyModel.h"

namespace py = pybind11;

namespace Vorn::Python {

namespace {

// Results of Model members as Python sees them: items, instances and shape
// records become wrapper objects tied to the model's lifetime token; every
// other value passes unchanged.
template <class T>
T ToPython(const ModelToken&, T&& value) {
    // For a prvalue result T is the plain type and the value is moved out. For a reference result
    // T keeps the reference, and the lambda's deduced return type then copies it. The five
    // non-template overloads below win for their exact types, because a non-template exact match
    // beats the template.
    return std::forward<T>(value);
}
// The item shares the model's current token, so closing or clearing that model makes every later
// call on the Python object raise.
PyModelItemInstance ToPython(const ModelToken& token, ModelItemInstance&& item) {
    return PyModelItemInstance(std::move(item), token);
}
PyGeometryInstance ToPython(const ModelToken& token, GeometryInstance&& instance) {
    return PyGeometryInstance(std::move(instance), token);
}
PyMeshComponentInstance ToPython(const ModelToken& token, MeshComponentInstance&& instance) {
    return PyMeshComponentInstance(std::move(instance), token);
}
PyMeshSetInstance ToPython(const ModelToken& token, MeshSetInstance&& instance) {
    return PyMeshSetInstance(std::move(instance), token);
}
PyGeometricShape ToPython(const ModelToken& token, GeometricShape&& shape) {
    return PyGeometricShape(std::move(shape), token);
}

// A Model member as a method of PyModel. Arguments arrive as converted
// copies, also where the member takes a non-const reference (a Mesh is
// copied, so the Python object is not changed by the call).
template <class R, class... A, class Member>
auto ModelMethod(Member member) {
    // The parameters are decayed, so pybind11 converts each argument to a value. For example, a
    // const std::string& member parameter arrives as a std::string, and a Mesh& parameter arrives
    // as a fresh Mesh. The member is captured by value, and the return type is deduced per branch.
    return [member](PyModel& self, std::decay_t<A>... args) {
        // Held() raises before the member runs when no model is loaded or when another model took
        // the master mesh. The arguments are already converted by then.
        Model& model = self.Held();
        if constexpr (std::is_void_v<R>) {
            (model.*member)(args...);
        } else {
            // The wrapper gets the token current at this call. A later clear_model or load_model
            // closes that token and so invalidates the result.
            return ToPython(self.Token(), (model.*member)(args...));
        }
    };
}
// The non-const and const overloads build the same lambda. Both reach the model through the
// non-const Held(), because that call performs the checks.
template <class R, class... A>
auto OnModel(R (Model::*member)(A...)) {
    return ModelMethod<R, A...>(member);
}
template <class R, class... A>
auto OnModel(R (Model::*member)(A...) const) {
    return ModelMethod<R, A...>(member);
}

// A ModelItemInstance member as a method of PyModelItemInstance.
template <class R, class... A>
auto OnItem(R (ModelItemInstance::*member)(A...)) {
    // Unlike OnModel, the declared parameter types A are kept and forwarded as they are. The
    // return type R is fixed, so reference results come back as references. Item() checks the
    // token first.
    return [member](PyModelItemInstance& self, A... args) -> R {
        return (self.Item().*member)(std::forward<A>(args)...);
    };
}
template <class R, class... A>
auto OnItem(R (ModelItemInstance::*member)(A...) const) {
    return [member](PyModelItemInstance& self, A... args) -> R {
        return (self.Item().*member)(std::forward<A>(args)...);
    };
}

// A table line's argument names, checked against the bound member's arity.
template <class... S>
constexpr std::array<const char*, sizeof...(S)> ArgNames(S... names) {
    // The array's size is the count of names given, for example ArgNames("path", "name") gives
    // std::array<const char*, 2>. It is constexpr, so the static_assert below can read .size().
    return {{names...}};
}
template <class R, class C, class... A>
constexpr std::size_t ArityOf(R (C::*)(A...)) {
    return sizeof...(A);
}
template <class R, class C, class... A>
constexpr std::size_t ArityOf(R (C::*)(A...) const) {
    return sizeof...(A);
}
template <class Cls, class Fn, std::size_t N, std::size_t... I>
void DefNamed(Cls& cls, const char* name, Fn&& fn, const std::array<const char*, N>& names, const char* doc,
              std::index_sequence<I...>) {
    // Expands to one py::arg per array entry, followed by the docstring. For N = 2 this gives
    // py::arg(names[0]), py::arg(names[1]), doc. This is what lets Python pass each argument by
    // keyword.
    cls.def(name, std::forward<Fn>(fn), py::arg(names[I])..., doc);
}
// doc: the method's docstring, or nullptr for none.
template <class Cls, class Fn, std::size_t N>
void DefNamed(Cls& cls, const char* name, Fn&& fn, const std::array<const char*, N>& names,
              const char* doc = nullptr) {
    // make_index_sequence<N> supplies the indices 0 … N-1 that the overload above expands over the
    // array.
    DefNamed(cls, name, std::forward<Fn>(fn), names, doc, std::make_index_sequence<N>{});
}
// A table line that names more or fewer arguments than the member takes stops the build, rather
// than binding a method whose keywords do not line up.
#define VORN_PY_CHECK_NAMES(MEMBER, ...)                                                  \
    static_assert(ArityOf(MEMBER) == ArgNames(__VA_ARGS__).size(),                       \
                  "the table must name every argument of " #MEMBER);

void BindEnumerations(py::module_& m) {
    py::enum_<StoredEntityType>(m, "StoredEntityType")
        .value("INVALID_ENTITY", INVALID_ENTITY)
        .value("STORAGE_ONLY_ENTITY", STORAGE_ONLY_ENTITY)
        .value("GEOMETRY_ENTITY", GEOMETRY_ENTITY)
        .value("MESH_COMPONENT_ENTITY", MESH_COMPONENT_ENTITY)
        .value("MESH_SET_ENTITY", MESH_SET_ENTITY)
        .value("ANALYSIS_ENTITY", ANALYSIS_ENTITY)
        .value("REFERENCE_ENTITY", REFERENCE_ENTITY)
        .value("INFORMATION", INFORMATION)
        .export_values();
    py::enum_<ItemType>(m, "ItemType")
        .value("INVALID_ITEM", INVALID_ITEM)
        .value("ITEM_TYPE_FILE", ITEM_TYPE_FILE)
        .value("ITEM_TYPE_FOLDER", ITEM_TYPE_FOLDER)
        .value("ITEM_TYPE_CONTAINER", ITEM_TYPE_CONTAINER)
        .export_values();
}

void BindItemClasses(py::module_& m) {
    // The item table's macro refers to this variable by the name cls, so the name must stay. The
    // #undef after the include keeps the macro from reaching the Model table.
    py::class_<PyModelItemInstance> cls(m, "ModelItemInstance");
#define VORN_PY_ITEM_METHOD(PYNAME, MEMBER, ...)                              \
    VORN_PY_CHECK_NAMES(&ModelItemInstance::MEMBER, __VA_ARGS__)               \
    DefNamed(cls, #PYNAME, OnItem(&ModelItemInstance::MEMBER), ArgNames(__VA_ARGS__));
#include "python/Model/ModelItemInstance.def"
#undef VORN_PY_ITEM_METHOD

    // Each subclass lists PyModelItemInstance as its base, so the base methods from the table work
    // on it too. pybind11 needs the base registered first, which is why these come after the
    // table.
    py::class_<PyGeometryInstance, PyModelItemInstance>(m, "GeometryInstance")
        .def("get_main_shape_ids", &PyGeometryInstance::get_main_shape_ids)
        .def("get_failed_shape_ids", &PyGeometryInstance::get_failed_shape_ids)
        .def("get_current_t2g_file_name", &PyGeometryInstance::get_current_t2g_file_name)
        .def("has_shape", &PyGeometryInstance::has_shape, py::arg("shape_id"));

    py::class_<PyMeshComponentInstance, PyModelItemInstance>(m, "MeshComponentInstance")
        .def("save_updated_mesh_component", &PyMeshComponentInstance::save_updated_mesh_component,
             py::arg("component"))
        .def("get_last_mesh_transaction", &PyMeshComponentInstance::get_last_mesh_transaction)
        .def("get_mesh_component", &PyMeshComponentInstance::get_mesh_component);

    py::class_<PyMeshSetInstance, PyModelItemInstance>(m, "MeshSetInstance")
        .def("save_updated_mesh_reference", &PyMeshSetInstance::save_updated_mesh_reference,
             py::arg("reference"))
        .def("get_mesh_reference", &PyMeshSetInstance::get_mesh_reference);
}

// A path field of ModelConfiguration as a Python attribute: what is set is
// checked as every path from Python is.
template <std::string ModelConfiguration::*Field>
struct PathField {
    static std::string Get(const ModelConfiguration& c) { return c.*Field; }
    // The Python attribute name is captured so that CheckedPath's error names the attribute. What
    // CheckedPath returns is what gets stored.
    static auto Set(const char* name) {
        return [name](ModelConfiguration& c, const std::string& value) {
            c.*Field = CheckedPath(value, "ModelConfiguration", name);
        };
    }
};

void BindModelConfiguration(py::module_& m) {
    py::class_<ModelConfiguration>(m, "ModelConfiguration")
        .def(py::init([](std::string modelName, std::string baseModelPath, std::string geomExport,
                         std::string meshExport) {
                 // All four values are checked before any is moved, so one bad path raises before
                 // a configuration exists. Here the checked strings' return values are discarded.
                 CheckedPath(modelName, "ModelConfiguration", "modelName");
                 CheckedPath(baseModelPath, "ModelConfiguration", "baseModelPath");
                 CheckedPath(geomExport, "ModelConfiguration", "geomExport");
                 CheckedPath(meshExport, "ModelConfiguration", "meshExport");
                 // Aggregate initialisation fills ModelConfiguration's fields in their declared
                 // order, so this brace list has to follow that order, not the order of the Python
                 // parameters.
                 return ModelConfiguration{std::move(baseModelPath), std::move(modelName),
                                           std::move(geomExport), std::move(meshExport)};
             }),
             py::arg("modelName"), py::arg("baseModelPath"), py::arg("geomExport"),
             py::arg("meshExport"))
        .def_property("ModelDocumentName", PathField<&ModelConfiguration::ModelDocumentName>::Get,
                      PathField<&ModelConfiguration::ModelDocumentName>::Set("ModelDocumentName"))
        .def_property("ModelBasePath", PathField<&ModelConfiguration::ModelBasePath>::Get,
                      PathField<&ModelConfiguration::ModelBasePath>::Set("ModelBasePath"))
        .def_property("GeometryAssetExportsPath", PathField<&ModelConfiguration::GeometryAssetExportsPath>::Get,
                      PathField<&ModelConfiguration::GeometryAssetExportsPath>::Set("GeometryAssetExportsPath"))
        .def_property("MeshAssetExportsPath", PathField<&ModelConfiguration::MeshAssetExportsPath>::Get,
                      PathField<&ModelConfiguration::MeshAssetExportsPath>::Set("MeshAssetExportsPath"))
        .def("__repr__", [](const ModelConfiguration& c) {
            // Fields are pasted in as they are. For example, modelName "m" and base "/d" give
            // <ModelConfiguration(modelName='m', basePath='/d', …)>.
            return "<ModelConfiguration(modelName='" + c.ModelDocumentName + "', basePath='" +
                   c.ModelBasePath + "', geomExport='" + c.GeometryAssetExportsPath +
                   "', meshExport='" + c.MeshAssetExportsPath + "')>";
        });
}

void BindModelClass(py::module_& m) {
    py::class_<PyModel> cls(m, "Model",
                            "A model document: its item tree, geometry, meshes and sets, saved as one .cbf "
                            "file with its asset directories.");
    cls.def(py::init<ModelConfiguration>(),
            "A new, empty model named configuration.ModelDocumentName in the directory "
            "configuration.ModelBasePath, with its geometry and mesh asset directories below it (made when "
            "missing); it holds the master mesh from now on.",
            py::arg("configuration"));
// Model members go through OnModel. Each call therefore passes Held()'s checks, and its result is
// wrapped by ToPython.
#define VORN_PY_MODEL_METHOD(PYNAME, MEMBER, DOC, ...)       \
    VORN_PY_CHECK_NAMES(&Model::MEMBER, __VA_ARGS__)         \
    DefNamed(cls, #PYNAME, OnModel(&Model::MEMBER), ArgNames(__VA_ARGS__), DOC);
// PyModel's own methods are bound directly, not through Held(). Each decides for itself whether a
// held model is required; load_model needs none.
#define VORN_PY_WRAPPER_METHOD(PYNAME, MEMBER, DOC, ...)     \
    VORN_PY_CHECK_NAMES(&PyModel::MEMBER, __VA_ARGS__)       \
    DefNamed(cls, #PYNAME, &PyModel::MEMBER, ArgNames(__VA_ARGS__), DOC);
#include "python/Model/Model.def"
#undef VORN_PY_MODEL_METHOD
#undef VORN_PY_WRAPPER_METHOD
}

}  // namespace

// The enumerations, item classes and ModelConfiguration are registered before Model. This lets
// pybind11 name those types in the signatures it builds as Model's methods are defined.
void BindModel(py::module_& m) {
    BindEnumerations(m);
    BindItemClasses(m);
    BindModelConfiguration(m);
    BindModelClass(m);
}

}  // namespace Vorn::Python
