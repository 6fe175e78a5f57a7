#include "python/Bindings.h"
#include "python/Geometry/GeomHandles.h"
#include "python/Geometry/GeometryBindings.h"

namespace Vorn::Python {
// Registration order of the geometry side; each class is complete before the
// next one starts, each Ext class follows the operation class it wraps.
void BindGeometry(pybind11::module_& m) {
    BindShapeRecordsAndIO(m);  // GeometricShape, ImportOperations, ExportOperations
    BindGeomHandles(m);        // GEOM_Object, GEOM_Field, TColStd_HSequenceOfTransient
    BindShapeEnums(m);
    BindGeometry3DPrimitives(m);
    BindExtGeometry3DPrimitives(m);
    BindGeometryBasicOperations(m);
    BindGeometryBlockOperations(m);
    BindGeometryBooleanOperations(m);
    BindExtGeometryBooleanOperations(m);
    BindCurveEnums(m);
    BindGeometryCurveOperations(m);
    BindGeometryFieldOperations(m);
    BindGeometryGroupOperations(m);
    BindGeometryHealingOperations(m);
    BindExtGeometryHealingOperations(m);
    BindGeometryInsertOperations(m);
    BindGeometryLocalOperations(m);
    BindMeasureEnums(m);
    BindGeometryMeasureOperations(m);
    BindExtGeometryMeasureOperations(m);
    BindGeometryShapeOperations(m);
    BindExtGeometryShapeOperations(m);
    BindGeometryTransformOperations(m);
}
}  // namespace Vorn::Python
