#pragma once
#include "geomkit/GEOM_IOperations.h"

class GEOMKIT_API GEOMImpl_IBlocksOperations : public GEOM_IOperations {
public:
    explicit GEOMImpl_IBlocksOperations(GEOM_Engine* engine) : GEOM_IOperations(engine) {}
};
