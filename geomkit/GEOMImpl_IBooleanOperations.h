#pragma once
#include "geomkit/GEOM_IOperations.h"

class GEOMKIT_API GEOMImpl_IBooleanOperations : public GEOM_IOperations {
public:
    explicit GEOMImpl_IBooleanOperations(GEOM_Engine* engine) : GEOM_IOperations(engine) {}
};
