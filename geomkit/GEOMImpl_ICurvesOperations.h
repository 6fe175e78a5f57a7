#pragma once
#include "geomkit/GEOM_IOperations.h"

class GEOMKIT_API GEOMImpl_ICurvesOperations : public GEOM_IOperations {
public:
    explicit GEOMImpl_ICurvesOperations(GEOM_Engine* engine) : GEOM_IOperations(engine) {}
};
