#pragma once
#include "geomkit/GEOM_IOperations.h"

class GEOMKIT_API GEOMImpl_IHealingOperations : public GEOM_IOperations {
public:
    explicit GEOMImpl_IHealingOperations(GEOM_Engine* engine) : GEOM_IOperations(engine) {}
};
