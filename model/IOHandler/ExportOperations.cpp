#include "model/IOHandler/ExportOperations.h"

#include <cmath>
#include <exception>
#include <stdexcept>
#include <string>

#include <Standard_Failure.hxx>
#include <TCollection_AsciiString.hxx>
#include <TopoDS_Shape.hxx>

#include "core/IOTools/StagedWrite.h"
#include "core/IOTools/WrittenFileChecks.h"
#include "core/Log/Log.h"
#include "geometry/ShapeTesselation/TesselatorUtilities.h"
#include "geomkit/GEOMImpl_Gen.h"
#include "geomkit/GEOM_Engine.h"
#include "geomkit/IsolatedTessellation.h"
#include "geomkit/STEPPlugin_IOperations.h"

namespace Vorn {

namespace {

// The size functions need an object; a null one is a caller error.
TopoDS_Shape ShapeOf(const Handle(GEOM_Object)& object, const char* what) {
    if (object.IsNull()) {
        throw std::invalid_argument(std::string(what) + ": Null object passed in!");
    }
    return object->GetValue();
}

// A size the kernel cannot take (the box of a shape without extent) or whose
// survey failed in its child (a crash, the memory bound) throws
// Standard_Failure, which carries no std::exception: it is passed on as
// std::runtime_error with its text, so that the caller (Python) reads the
// reason.
template <class Size>
double WithKernelReason(const char* what, const Size& size) {
    try {
        return size();
    } catch (const Standard_Failure& e) {
        const char* text = e.GetMessageString();
        throw std::runtime_error(std::string(what) + ": " +
                                 (text != nullptr && *text != '\0' ? text : e.DynamicType()->Name()));
    }
}

}  // namespace

ExportOperations::ExportOperations() {
    m_engine = GEOMImpl_Gen::GetGeometryEngine();
    m_kernelEngine = GEOM_Engine::GetEngine();
    m_stepOperations = new STEPPlugin_IOperations(m_kernelEngine);
    m_driver = new STEPPlugin_ExportDriver();
    const Standard_GUID id = STEPPlugin_ExportDriver::GetID();
    m_engine->AddExternalDriver(id, m_driver);
}

ExportOperations::~ExportOperations() {
    delete m_stepOperations;
    m_driver.Nullify();
}

bool ExportOperations::ExportSTEP(Handle(GEOM_Object)& object, const std::string& path) {
    const char* fn = "Vorn::ExportOperations::ExportSTEP";
    if (object.IsNull()) {
        VORN_LOG_ERROR("ExportSTEP: Null object passed in! Nothing is written to " + path, fn);
        return false;
    }
    // A shape without a vertex would give a file that no import takes back:
    // refused before anything is written, so that the file at the path stays.
    if (const char* nothing = STEPPlugin_IOperations::NothingToWrite(object->GetValue())) {
        VORN_LOG_ERROR("Failed to export STEP file " + path + ": " + nothing, fn);
        return false;
    }
    // The plug-in reports a file it cannot open, not every failed write: the
    // file goes in place only when it is whole.
    StagedWrite file(path);
    std::string problem;
    if (file.Begin(problem)) {
        Handle(GEOM_Object) copy = object;
        m_stepOperations->ExportSTEP(copy, TCollection_AsciiString(file.TemporaryPath().c_str()), 1);
        if (!m_stepOperations->IsDone()) {
            problem = file.FailureReason(m_stepOperations->GetErrorCode());
        } else if (file.Commit(StepFileProblem, problem)) {
            return true;
        }
    }
    VORN_LOG_ERROR("Failed to export STEP file " + path + ": " + problem, fn);
    return false;
}

double ExportOperations::GetDefaultStlSize(Handle(GEOM_Object)& object) {
    TopoDS_Shape shape = ShapeOf(object, "GetDefaultStlSize");
    return WithKernelReason("GetDefaultStlSize", [&] { return m_viewerProcessor.CalcDefaultTesselationSize(shape); });
}

double ExportOperations::GetRefinedStlSize(Handle(GEOM_Object)& object) {
    TopoDS_Shape shape = ShapeOf(object, "GetRefinedStlSize");
    // The survey runs in the tessellation's capped child: the bound's
    // variable is read before anything is done, as an STL export reads it
    // (a value it does not take fails the call with SettingError).
    IsolatedTessellation::MemoryBoundMiB();
    return WithKernelReason("GetRefinedStlSize", [&] { return m_viewerProcessor.CalcRefinedTesselationSize(shape); });
}

bool ExportOperations::ExportSTL(Handle(GEOM_Object)& object, std::string& path, double size,
                                 bool binary) {
    if (object.IsNull()) {
        VORN_LOG_ERROR("ExportSTL: Null object passed in! Nothing is written to " + path,
                       "Vorn::ExportOperations::ExportSTL");
        return false;
    }
    // A size the kernel cannot mesh with is the caller's error (a NaN would
    // even stall the mesher): raised before anything is done, so that it
    // reaches Python as a ValueError instead of a log line.
    if (!std::isfinite(size) || size > 0.0) {
        const std::string problem = TesselatorUtilities::MeshSizeProblem(size);
        if (!problem.empty()) {
            throw std::invalid_argument("ExportSTL: " + problem);
        }
    }
    // The memory bound's variable is read before anything is done: a value
    // it does not take fails the call (SettingError).
    IsolatedTessellation::MemoryBoundMiB();
    // A size whose meshing needs more memory than a tessellation may use is
    // the caller's error as well, the default size included (a deflection
    // mistyped by a few digits, a bound set too small for the part): the
    // viewer processor hands it back instead of logging it.
    std::string sizeProblem;
    bool written = false;
    try {
        TopoDS_Shape shape = object->GetValue();
        if (size <= 0.0) {
            size = m_viewerProcessor.CalcDefaultTesselationSize(shape);
            // A default size the kernel cannot mesh with comes of the shape
            // (far too small), not of the caller.
            const std::string problem = TesselatorUtilities::MeshSizeProblem(size, shape);
            if (!problem.empty()) {
                VORN_LOG_ERROR("Failed to export STL file " + path + ": " + problem,
                               "Vorn::ExportOperations::ExportSTL");
                return false;
            }
        }
        m_viewerProcessor.SetModel(shape);
        m_stlPath = path;
        // The viewer processor logs its failures with the file's name (a
        // refused size comes back in sizeProblem).
        written = m_viewerProcessor.ExportSTL(m_stlPath, size, binary, &sizeProblem);
    } catch (const std::exception& e) {
        VORN_LOG_ERROR_EX("Failed to export STL file " + path, e, "Vorn::ExportOperations::ExportSTL");
        return false;
    } catch (const Standard_Failure& e) {
        // The kernel's own failures (the default size of a shape without
        // extent: "Bnd_Box is void").
        VORN_LOG_ERROR("Failed to export STL file " + path + ": the kernel failed: " + e.GetMessageString(),
                       "Vorn::ExportOperations::ExportSTL");
        return false;
    }
    if (!sizeProblem.empty()) {
        const std::string message = "ExportSTL: nothing is written to " + path + ": " + sizeProblem;
        VORN_LOG_ERROR(message, "Vorn::ExportOperations::ExportSTL");
        throw std::invalid_argument(message);
    }
    return written;
}

}  // namespace Vorn
