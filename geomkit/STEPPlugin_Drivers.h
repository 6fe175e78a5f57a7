#pragma once
// The drivers of the STEP plug-in, registered with the engine by the
// libraries that import or export STEP (GEOMImpl_Gen::AddExternalDriver).
#include <Standard_GUID.hxx>
#include <Standard_Transient.hxx>
#include <Standard_Type.hxx>

#include "core/Common/Export.h"

class STEPPlugin_AssemblyImportDriver;
class STEPPlugin_ExportDriver;
DEFINE_STANDARD_HANDLE(STEPPlugin_AssemblyImportDriver, Standard_Transient)
DEFINE_STANDARD_HANDLE(STEPPlugin_ExportDriver, Standard_Transient)

class VORN_API STEPPlugin_AssemblyImportDriver : public Standard_Transient {
public:
    STEPPlugin_AssemblyImportDriver() = default;
    static const Standard_GUID& GetID();

    DEFINE_STANDARD_RTTI_INLINE(STEPPlugin_AssemblyImportDriver, Standard_Transient)
};

class VORN_API STEPPlugin_ExportDriver : public Standard_Transient {
public:
    STEPPlugin_ExportDriver() = default;
    static const Standard_GUID& GetID();

    DEFINE_STANDARD_RTTI_INLINE(STEPPlugin_ExportDriver, Standard_Transient)
};
