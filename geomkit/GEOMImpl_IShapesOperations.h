#pragma once
#include "geomkit/GEOM_IOperations.h"

class GEOMKIT_API GEOMImpl_IShapesOperations : public GEOM_IOperations {
public:
    explicit GEOMImpl_IShapesOperations(GEOM_Engine* engine) : GEOM_IOperations(engine) {}
};
