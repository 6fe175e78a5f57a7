#pragma once
#include "geomkit/GEOM_IOperations.h"

class GEOMKIT_API GEOMImpl_IFieldOperations : public GEOM_IOperations {
public:
    explicit GEOMImpl_IFieldOperations(GEOM_Engine* engine) : GEOM_IOperations(engine) {}
};
