#pragma once
// STEP import of geometry objects through the kit's STEP plug-in.
#include <string>
#include <vector>

#include <Standard_Handle.hxx>
#include <TColStd_HSequenceOfTransient.hxx>

#include "geomkit/GEOM_Object.h"
#include "geomkit/STEPPlugin_AssemblyImportDriver.h"

class GEOMImpl_Gen;
class GEOM_Engine;
class GEOMImpl_IMeasureOperations;
class STEPPlugin_IOperations;

namespace Vorn {

class ImportOperations {
public:
    // Sets up the STEP plug-in on the library's geometry engine and registers
    // the assembly import driver with it.
    ImportOperations();
    ~ImportOperations();
    ImportOperations(const ImportOperations&) = delete;
    ImportOperations& operator=(const ImportOperations&) = delete;

    // The imported object, or a null handle when the import failed. Both
    // imports throw SettingError first when a limit variable of the
    // environment holds a value it does not take (geomkit/IsolatedRead.h).
    opencascade::handle<GEOM_Object> ImportSTEP(const std::string& path, bool createAssemblies);

    // One entry per product of the file: names, texts, objects and
    // assembly flags; returns the number of entries. `flags` must hold
    // STEPPlugin_IOperations::MaxHierarchyEntries values (or be null).
    unsigned short ImportSTEPByHierarchy(const std::string& path, bool* flags,
                                         opencascade::handle<TColStd_HSequenceOfTransient>& objects,
                                         std::vector<std::string>& names,
                                         std::vector<std::string>& texts);
    // Whether the last ImportSTEPByHierarchy read its whole file; a failure
    // is logged by that call.
    bool WasLastHierarchyImportDone() const { return m_lastHierarchyImportDone; }

private:
    opencascade::handle<GEOM_Object> m_lastImported;
    GEOMImpl_Gen* m_engine = nullptr;
    GEOM_Engine* m_kernelEngine = nullptr;
    GEOMImpl_IMeasureOperations* m_measureOperations = nullptr;
    STEPPlugin_IOperations* m_stepOperations = nullptr;
    opencascade::handle<STEPPlugin_AssemblyImportDriver> m_driver;
    bool m_lastHierarchyImportDone = false;
};

}  // namespace Vorn
