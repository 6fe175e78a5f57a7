// Entry point of the vorncore extension module.
//
// pybind11 2.10 only offers single-phase initialisation, so the multi-phase
// module definition (create and exec slots) is written out here by hand. The
// exec step registers every class once per interpreter; a re-import after the
// module was dropped from sys.modules is served from a per-interpreter module
// cache by the create step, so nothing is registered twice.
#include <Python.h>

#include <exception>
#include <string>

#include <pybind11/pybind11.h>

#include "core/Common/Export.h"
#include "python/Bindings.h"
#include "python/Common/PythonVersion.h"

namespace py = pybind11;

namespace {

constexpr const char* kModuleCacheKey = "__pybind11_module_cache";

// Borrowed reference to the cache dictionary, or nullptr when it does not exist
// (create = false) / could not be created. Sets no error when simply missing.
PyObject* moduleCache(bool create) {
    // The cache lives in the interpreter state dictionary so it survives as
    // long as the interpreter does.
    PyObject* interpDict = PyInterpreterState_GetDict(PyInterpreterState_Get());
    if (interpDict == nullptr) {
        return nullptr;
    }
    PyObject* cache = PyDict_GetItemString(interpDict, kModuleCacheKey);
    if (cache != nullptr || !create) {
        return cache;
    }
    PyObject* fresh = PyDict_New();
    if (fresh == nullptr) {
        return nullptr;
    }
    if (PyDict_SetItemString(interpDict, kModuleCacheKey, fresh) != 0) {
        Py_DECREF(fresh);
        return nullptr;
    }
    Py_DECREF(fresh);  // the interpreter dict holds it now
    return PyDict_GetItemString(interpDict, kModuleCacheKey);
}

// New reference to the name in the module's ModuleSpec, or nullptr with ImportError set.
PyObject* specName(PyObject* spec) {
    PyObject* name = PyObject_GetAttrString(spec, "name");
    if (name == nullptr || name == Py_None) {
        Py_XDECREF(name);
        PyErr_Clear();
        PyErr_SetString(PyExc_ImportError, "module spec is missing a name");
        return nullptr;
    }
    return name;
}

// Turns the pending Python error into ImportError("initialization failed")
// chained to it.
void raiseInitializationFailed() {
    PyObject *type, *value, *trace;
    PyErr_Fetch(&type, &value, &trace);
    PyErr_NormalizeException(&type, &value, &trace);
    if (trace != nullptr && value != nullptr) {
        PyException_SetTraceback(value, trace);
    }
    PyErr_SetString(PyExc_ImportError, "initialization failed");
    if (value != nullptr) {
        PyObject *t2, *v2, *tb2;
        PyErr_Fetch(&t2, &v2, &tb2);
        PyErr_NormalizeException(&t2, &v2, &tb2);
        PyException_SetCause(v2, value);  // steals value
        Py_INCREF(value);
        PyException_SetContext(v2, value);  // steals
        PyErr_Restore(t2, v2, tb2);
    }
    Py_XDECREF(type);
    Py_XDECREF(trace);
}

PyObject* createModule(PyObject* spec, PyModuleDef* /*def*/) {
    PyObject* name = specName(spec);
    if (name == nullptr) {
        return nullptr;
    }
    PyObject* cache = moduleCache(false);
    if (cache != nullptr) {
        PyObject* cached = PyDict_GetItemWithError(cache, name);
        if (cached != nullptr) {
            Py_DECREF(name);
            Py_INCREF(cached);
            return cached;
        }
        if (PyErr_Occurred()) {
            Py_DECREF(name);
            return nullptr;
        }
    }
    PyObject* module = PyModule_NewObject(name);
    Py_DECREF(name);
    return module;
}

int execModule(PyObject* module) {
    try {
        py::module_ m = py::reinterpret_borrow<py::module_>(module);
        py::object spec = m.attr("__spec__");
        py::object name = spec.attr("name");

        PyObject* cache = moduleCache(false);
        if (cache != nullptr) {
            int has = PyDict_Contains(cache, name.ptr());
            if (has < 0) {
                throw py::error_already_set();
            }
            if (has == 1) {
                return 0;  // already registered in this interpreter
            }
        }

        m.attr("__doc__") = py::str("PyModuleForVorn");
        Vorn::Python::BindCommonTypes(m);
        Vorn::Python::BindGeometry(m);
        Vorn::Python::BindMesh(m);
        Vorn::Python::BindModel(m);
        Vorn::Python::BindInterruption(m);

        cache = moduleCache(true);
        if (cache == nullptr || PyDict_SetItem(cache, name.ptr(), module) != 0) {
            throw py::error_already_set();
        }
        return 0;
    } catch (py::error_already_set& e) {
        e.restore();
        raiseInitializationFailed();
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_ImportError, e.what());
    } catch (...) {
        PyErr_SetString(PyExc_ImportError, "initialization failed");
    }
    return -1;
}

PyModuleDef* moduleDefinition() {
    static PyModuleDef_Slot slots[] = {
        {Py_mod_create, reinterpret_cast<void*>(&createModule)},
        {Py_mod_exec, reinterpret_cast<void*>(&execModule)},
        {0, nullptr},
    };
    static PyModuleDef def = {
        PyModuleDef_HEAD_INIT,
        "vorncore",  // m_name
        nullptr,     // m_doc: the exec step sets it
        0,           // m_size
        nullptr,     // m_methods
        slots,       // m_slots
        nullptr,     // m_traverse
        nullptr,     // m_clear
        nullptr,     // m_free
    };
    return &def;
}

}  // namespace

extern "C" VORN_API PyObject* PyInit_vorncore() {
    const char* version = Py_GetVersion();
    if (!Vorn::Python::PythonVersionMatches(version)) {
        PyErr_SetString(PyExc_ImportError,
                        Vorn::Python::PythonVersionMismatchMessage(version).c_str());
        return nullptr;
    }
    try {
        py::detail::get_internals();
        return PyModuleDef_Init(moduleDefinition());
    } catch (py::error_already_set& e) {
        e.restore();
        raiseInitializationFailed();
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_ImportError, e.what());
    }
    return nullptr;
}
