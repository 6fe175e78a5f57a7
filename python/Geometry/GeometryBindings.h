#pragma once
// Registration pieces of BindGeometry, each in its own file.
#include <pybind11/pybind11.h>

namespace Vorn::Python {
// GeometricShape, ImportOperations and ExportOperations.
void BindShapeRecordsAndIO(pybind11::module_& m);

// TopAbs_ShapeEnum, GEOMAlgo_State, ExplodeType, ComparisonConditionGeometry.
void BindShapeEnums(pybind11::module_& m);
// ShapeKind, SICheckLevel.
void BindMeasureEnums(pybind11::module_& m);
void BindCurveEnums(pybind11::module_& m);

// The thirteen operation classes (python/Geometry/Operations/).
void BindGeometry3DPrimitives(pybind11::module_& m);
void BindGeometryBasicOperations(pybind11::module_& m);
void BindGeometryBlockOperations(pybind11::module_& m);
void BindGeometryBooleanOperations(pybind11::module_& m);
void BindGeometryCurveOperations(pybind11::module_& m);
void BindGeometryFieldOperations(pybind11::module_& m);
void BindGeometryGroupOperations(pybind11::module_& m);
void BindGeometryHealingOperations(pybind11::module_& m);
void BindGeometryInsertOperations(pybind11::module_& m);
void BindGeometryLocalOperations(pybind11::module_& m);
void BindGeometryMeasureOperations(pybind11::module_& m);
void BindGeometryShapeOperations(pybind11::module_& m);
void BindGeometryTransformOperations(pybind11::module_& m);

// The Ext classes (python/Geometry/Py_Geometry*.cpp).
void BindExtGeometry3DPrimitives(pybind11::module_& m);
void BindExtGeometryBooleanOperations(pybind11::module_& m);
void BindExtGeometryHealingOperations(pybind11::module_& m);
void BindExtGeometryMeasureOperations(pybind11::module_& m);
void BindExtGeometryShapeOperations(pybind11::module_& m);
}  // namespace Vorn::Python
