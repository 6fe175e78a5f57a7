#pragma once
#include "geomkit/GEOM_IOperations.h"

class GEOMKIT_API GEOMImpl_I3DPrimOperations : public GEOM_IOperations {
public:
    explicit GEOMImpl_I3DPrimOperations(GEOM_Engine* engine) : GEOM_IOperations(engine) {}
};
