#pragma once
#include <Standard_GUID.hxx>

#include "core/Common/Export.h"

// The driver of functions whose result is a shape given as it is.
class VORN_API GEOMImpl_CopyDriver {
public:
    static const Standard_GUID& GetID();
};
