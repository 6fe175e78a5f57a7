#pragma once
#include "geomkit/GEOM_IOperations.h"

class GEOMKIT_API GEOMImpl_IMeasureOperations : public GEOM_IOperations {
public:
    explicit GEOMImpl_IMeasureOperations(GEOM_Engine* engine) : GEOM_IOperations(engine) {}
};
