#pragma once
#include "geomkit/GEOM_IOperations.h"

class GEOMKIT_API GEOMImpl_ILocalOperations : public GEOM_IOperations {
public:
    explicit GEOMImpl_ILocalOperations(GEOM_Engine* engine) : GEOM_IOperations(engine) {}
};
