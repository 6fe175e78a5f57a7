#pragma once
#include "geomkit/GEOM_IOperations.h"

class GEOMKIT_API GEOMImpl_IGroupOperations : public GEOM_IOperations {
public:
    explicit GEOMImpl_IGroupOperations(GEOM_Engine* engine) : GEOM_IOperations(engine) {}
};
