#pragma once
#include "geomkit/GEOM_IOperations.h"

class GEOMKIT_API GEOMImpl_ITransformOperations : public GEOM_IOperations {
public:
    explicit GEOMImpl_ITransformOperations(GEOM_Engine* engine) : GEOM_IOperations(engine) {}
};
