#pragma once
// The kit engine with its thirteen operation families. Each family object is
// created on first request, owned by the engine and the same on every call.
#include <memory>

#include "geomkit/GEOM_Engine.h"

class GEOMImpl_IBasicOperations;
class GEOMImpl_IBlocksOperations;
class GEOMImpl_IBooleanOperations;
class GEOMImpl_ICurvesOperations;
class GEOMImpl_IFieldOperations;
class GEOMImpl_IGroupOperations;
class GEOMImpl_IHealingOperations;
class GEOMImpl_IInsertOperations;
class GEOMImpl_ILocalOperations;
class GEOMImpl_IMeasureOperations;
class GEOMImpl_IShapesOperations;
class GEOMImpl_ITransformOperations;
class GEOMImpl_I3DPrimOperations;

class VORN_API GEOMImpl_Gen : public GEOM_Engine {
public:
    GEOMImpl_Gen();
    ~GEOMImpl_Gen() override;

    // The engine of the process, created with new on the first call and never
    // freed. One engine serves every library of the process.
    static GEOMImpl_Gen* GetGeometryEngine();

    GEOMImpl_IBasicOperations* GetIBasicOperations();
    GEOMImpl_IBlocksOperations* GetIBlocksOperations();
    GEOMImpl_IBooleanOperations* GetIBooleanOperations();
    GEOMImpl_ICurvesOperations* GetICurvesOperations();
    GEOMImpl_IFieldOperations* GetIFieldOperations();
    GEOMImpl_IGroupOperations* GetIGroupOperations();
    GEOMImpl_IHealingOperations* GetIHealingOperations();
    GEOMImpl_IInsertOperations* GetIInsertOperations();
    GEOMImpl_ILocalOperations* GetILocalOperations();
    GEOMImpl_IMeasureOperations* GetIMeasureOperations();
    GEOMImpl_IShapesOperations* GetIShapesOperations();
    GEOMImpl_ITransformOperations* GetITransformOperations();
    GEOMImpl_I3DPrimOperations* GetI3DPrimOperations();

private:
    struct Families;
    std::unique_ptr<Families> myFamilies;
};
