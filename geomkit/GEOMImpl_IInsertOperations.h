#pragma once
#include "geomkit/GEOM_IOperations.h"

class GEOMKIT_API GEOMImpl_IInsertOperations : public GEOM_IOperations {
public:
    explicit GEOMImpl_IInsertOperations(GEOM_Engine* engine) : GEOM_IOperations(engine) {}
};
