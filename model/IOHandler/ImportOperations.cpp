#include "model/IOHandler/ImportOperations.h"

#include <exception>

#include <TCollection_AsciiString.hxx>

#include "core/Log/Log.h"
#include "core/Timer/Timer.h"
#include "geomkit/GEOMImpl_Gen.h"
#include "geomkit/GEOMImpl_IMeasureOperations.h"
#include "geomkit/GEOM_Engine.h"
#include "geomkit/IsolatedRead.h"
#include "geomkit/STEPPlugin_IOperations.h"

namespace Vorn {

ImportOperations::ImportOperations() {
    m_engine = GEOMImpl_Gen::GetGeometryEngine();
    m_kernelEngine = GEOM_Engine::GetEngine();
    m_measureOperations = new GEOMImpl_IMeasureOperations(m_kernelEngine);
    m_stepOperations = new STEPPlugin_IOperations(m_kernelEngine);
    m_driver = new STEPPlugin_AssemblyImportDriver();
    const Standard_GUID id = STEPPlugin_AssemblyImportDriver::GetID();
    m_engine->AddExternalDriver(id, m_driver);
}

ImportOperations::~ImportOperations() {
    m_driver.Nullify();
    delete m_stepOperations;
    delete m_measureOperations;
    m_lastImported.Nullify();
}

Handle(GEOM_Object) ImportOperations::ImportSTEP(const std::string& path, bool createAssemblies) {
    Timer timer("IMPORT-STEP");
    IsolatedRead::CheckLimitSettings();  // a bad limit setting fails the call
    try {
        Handle(TColStd_HSequenceOfTransient) sequence = m_stepOperations->ImportSTEP(
            m_lastImported, TCollection_AsciiString(path.c_str()), true, createAssemblies);
        sequence.Nullify();
        // The plug-in reports a file it cannot read (damaged, not finite,
        // crashing or stalling its translator) through its error code, not
        // by raising: that failure is logged the same way. A file read
        // without some of its geometry gives the rest and an error naming
        // what was lost; one whose reader repaired what loses no geometry (a
        // name written as $) is a success with a warning saying what.
        if (m_lastImported.IsNull()) {
            VORN_LOG_ERROR(std::string("Failed to Import STEP file!: ") +
                               m_stepOperations->GetErrorCode(),
                           "Vorn::ImportOperations::ImportSTEP");
        } else if (!m_stepOperations->IsDone()) {
            VORN_LOG_ERROR(m_stepOperations->GetErrorCode(), "Vorn::ImportOperations::ImportSTEP");
        } else if (!m_stepOperations->GetRepairs().empty()) {
            VORN_LOG_WARN(m_stepOperations->GetRepairs(), "Vorn::ImportOperations::ImportSTEP");
        }
    } catch (const std::exception& e) {
        VORN_LOG_ERROR_EX("Failed to Import STEP file!", e, "Vorn::ImportOperations::ImportSTEP");
        return Handle(GEOM_Object)();
    }
    return m_lastImported;
}

unsigned short ImportOperations::ImportSTEPByHierarchy(
    const std::string& path, bool* flags, Handle(TColStd_HSequenceOfTransient)& objects,
    std::vector<std::string>& names, std::vector<std::string>& texts) {
    IsolatedRead::CheckLimitSettings();  // a bad limit setting fails the call
    const unsigned short count = m_stepOperations->ImportSTEPByHierarchy(
        TCollection_AsciiString(path.c_str()), flags, objects, names, texts, true);
    // A file that is missing, damaged or stops the translator gives no
    // entries and an error code, never an exception; a file read without
    // some of its products (or with more products than the plug-in reports)
    // gives the rest and an error code naming what was lost.
    m_lastHierarchyImportDone = m_stepOperations->IsDone();
    if (!m_lastHierarchyImportDone) {
        const std::string reason = m_stepOperations->GetErrorCode();
        if (count == 0) {
            VORN_LOG_ERROR("Failed to import STEP file by hierarchy: " + path + ": " + reason,
                           "Vorn::ImportOperations::ImportSTEPByHierarchy");
        } else {
            VORN_LOG_ERROR(reason, "Vorn::ImportOperations::ImportSTEPByHierarchy");
        }
    } else if (!m_stepOperations->GetRepairs().empty()) {
        VORN_LOG_WARN(m_stepOperations->GetRepairs(), "Vorn::ImportOperations::ImportSTEPByHierarchy");
    }
    return count;
}

}  // namespace Vorn
