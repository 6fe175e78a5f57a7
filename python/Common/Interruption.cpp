// Ctrl-C during a wait of the engine: the engine's interruption check runs
// Python's signal handlers, and the exception one of them raised
// (KeyboardInterrupt for Ctrl-C) becomes the exception of the call that
// waited.
#include <pybind11/pybind11.h>

#include "core/Process/Interruption.h"
#include "python/Bindings.h"

namespace py = pybind11;

namespace Vorn::Python {

namespace {

// The exception a signal handler raised, kept from the check until the
// call's exception is set. Raw references on purpose: a kept object must
// not outlive the interpreter in a destructor.
struct PendingError {
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
};
thread_local PendingError t_pending;

bool SignalHandlerRaised() {
    // The engine's calling thread holds the interpreter lock (the module
    // never lets it go); a thread that does not (a worker of the engine
    // whose caller waits for it) would wait for it for ever: it is told
    // that nothing stops it (Python runs signal handlers on its main thread
    // only anyway).
    if (!PyGILState_Check()) return false;
    if (PyErr_CheckSignals() == 0) return false;
    // A handler raised: its exception is taken off the interpreter until
    // the engine's wait has ended and the call returns to Python.
    Py_XDECREF(t_pending.type);
    Py_XDECREF(t_pending.value);
    Py_XDECREF(t_pending.traceback);
    PyErr_Fetch(&t_pending.type, &t_pending.value, &t_pending.traceback);
    return true;
}

// What the interrupted call left to free (Interruption::LeaveBehind) goes
// once its exception is on its way: the interpreter runs this between two of
// its instructions, after the call has returned.
int FreeLeftovers(void*) {
    Interruption::FreeLeftovers();
    return 0;
}

}  // namespace

void BindInterruption(py::module_&) {
    Interruption::SetCheck(&SignalHandlerRaised);
    py::register_exception_translator([](std::exception_ptr error) {
        try {
            if (error) std::rethrow_exception(error);
        } catch (const Interrupted&) {
            if (t_pending.type != nullptr) {
                PyErr_Restore(t_pending.type, t_pending.value, t_pending.traceback);  // steals the references
                t_pending = PendingError();
            } else {
                PyErr_SetNone(PyExc_KeyboardInterrupt);
            }
            // When the interpreter's queue is full, the next call that may
            // leave something frees it first.
            Py_AddPendingCall(&FreeLeftovers, nullptr);
        }
    });
}

}  // namespace Vorn::Python
