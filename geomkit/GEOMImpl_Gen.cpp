/*
 * Holds the engine's operation-family objects and fills them in on demand. Families keeps one
 * unique_ptr per family behind myFamilies, so the header only needs forward declarations of the
 * family classes. Each Get...Operations accessor passes its slot and the engine to lazy. On the
 * first call lazy constructs the family with the engine; after that it returns the same pointer.
 * GetGeometryEngine keeps a single heap engine in a function-local static.
 */
#include "geomkit/GEOMImpl_Gen.h"

#include "geomkit/GEOMImpl_I3DPrimOperations.h"
#include "geomkit/GEOMImpl_IBasicOperations.h"
#include "geomkit/GEOMImpl_IBlocksOperations.h"
#include "geomkit/GEOMImpl_IBooleanOperations.h"
#include "geomkit/GEOMImpl_ICurvesOperations.h"
#include "geomkit/GEOMImpl_IFieldOperations.h"
#include "geomkit/GEOMImpl_IGroupOperations.h"
#include "geomkit/GEOMImpl_IHealingOperations.h"
#include "geomkit/GEOMImpl_IInsertOperations.h"
#include "geomkit/GEOMImpl_ILocalOperations.h"
#include "geomkit/GEOMImpl_IMeasureOperations.h"
#include "geomkit/GEOMImpl_IShapesOperations.h"
#include "geomkit/GEOMImpl_ITransformOperations.h"

// Each slot is empty until its accessor is first called, and is destroyed along with the engine.
struct GEOMImpl_Gen::Families {
    std::unique_ptr<GEOMImpl_IBasicOperations> basic;
    std::unique_ptr<GEOMImpl_IBlocksOperations> blocks;
    std::unique_ptr<GEOMImpl_IBooleanOperations> boolean;
    std::unique_ptr<GEOMImpl_ICurvesOperations> curves;
    std::unique_ptr<GEOMImpl_IFieldOperations> field;
    std::unique_ptr<GEOMImpl_IGroupOperations> group;
    std::unique_ptr<GEOMImpl_IHealingOperations> healing;
    std::unique_ptr<GEOMImpl_IInsertOperations> insert;
    std::unique_ptr<GEOMImpl_ILocalOperations> local;
    std::unique_ptr<GEOMImpl_IMeasureOperations> measure;
    std::unique_ptr<GEOMImpl_IShapesOperations> shapes;
    std::unique_ptr<GEOMImpl_ITransformOperations> transform;
    std::unique_ptr<GEOMImpl_I3DPrimOperations> prim;
};

GEOMImpl_Gen::GEOMImpl_Gen() : myFamilies(new Families) {}
// Defaulted here rather than in the header because deleting the Families struct requires its
// complete type, and all of its family types are included only in this file.
GEOMImpl_Gen::~GEOMImpl_Gen() = default;

GEOMImpl_Gen* GEOMImpl_Gen::GetGeometryEngine() {
    // A function-local static is initialised once, and thread-safely since C++11; it is never
    // deleted, so the engine and its families last until the process ends.
    static GEOMImpl_Gen* engine = new GEOMImpl_Gen();
    return engine;
}

namespace {
// `this` from GEOMImpl_Gen converts to GEOM_Engine* because the class derives from it, and every
// family is built from that engine pointer.
template <class T>
T* lazy(std::unique_ptr<T>& slot, GEOM_Engine* engine) {
    if (!slot) {
        slot.reset(new T(engine));
    }
    return slot.get();
}
}  // namespace

// The returned pointer is owned by the engine and stays valid for the engine's lifetime; callers
// must not delete it.
GEOMImpl_IBasicOperations* GEOMImpl_Gen::GetIBasicOperations() { return lazy(myFamilies->basic, this); }
GEOMImpl_IBlocksOperations* GEOMImpl_Gen::GetIBlocksOperations() { return lazy(myFamilies->blocks, this); }
GEOMImpl_IBooleanOperations* GEOMImpl_Gen::GetIBooleanOperations() { return lazy(myFamilies->boolean, this); }
GEOMImpl_ICurvesOperations* GEOMImpl_Gen::GetICurvesOperations() { return lazy(myFamilies->curves, this); }
GEOMImpl_IFieldOperations* GEOMImpl_Gen::GetIFieldOperations() { return lazy(myFamilies->field, this); }
GEOMImpl_IGroupOperations* GEOMImpl_Gen::GetIGroupOperations() { return lazy(myFamilies->group, this); }
GEOMImpl_IHealingOperations* GEOMImpl_Gen::GetIHealingOperations() { return lazy(myFamilies->healing, this); }
GEOMImpl_IInsertOperations* GEOMImpl_Gen::GetIInsertOperations() { return lazy(myFamilies->insert, this); }
GEOMImpl_ILocalOperations* GEOMImpl_Gen::GetILocalOperations() { return lazy(myFamilies->local, this); }
GEOMImpl_IMeasureOperations* GEOMImpl_Gen::GetIMeasureOperations() { return lazy(myFamilies->measure, this); }
GEOMImpl_IShapesOperations* GEOMImpl_Gen::GetIShapesOperations() { return lazy(myFamilies->shapes, this); }
GEOMImpl_ITransformOperations* GEOMImpl_Gen::GetITransformOperations() { return lazy(myFamilies->transform, this); }
GEOMImpl_I3DPrimOperations* GEOMImpl_Gen::GetI3DPrimOperations() { return lazy(myFamilies->prim, this); }
