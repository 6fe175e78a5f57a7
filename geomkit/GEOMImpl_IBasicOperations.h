#pragma once
#include "geomkit/GEOM_IOperations.h"

class GEOMKIT_API GEOMImpl_IBasicOperations : public GEOM_IOperations {
public:
    explicit GEOMImpl_IBasicOperations(GEOM_Engine* engine) : GEOM_IOperations(engine) {}
};
