#pragma once
// Writers of the blocks of sub-shapes that no surface block covers: wires
// ("$w" / "$sys"), edges ("$e" / "$vec") and vertices ("$v"). Each writer does
// all its work in its constructor.
#include <ostream>
#include <string>
#include <unordered_map>

#include "geometry/Entities/GeometricShape.h"
#include "geometry/ShapeTesselation/TesselationState.h"

namespace Vorn {

class AdvancedShapeCollector;

class WireTesselator {
public:
    WireTesselator(std::ostream* output, AdvancedShapeCollector* collector,
                   const GeometricShape& wireRecord, TesselationState* state,
                   std::unordered_map<std::string, bool> shapeProperties);
};

class EdgeTesselator {
public:
    EdgeTesselator(std::ostream* output, AdvancedShapeCollector* collector,
                   const GeometricShape& edgeRecord, TesselationState* state,
                   std::unordered_map<std::string, bool> shapeProperties);
};

class VertexTesselator {
public:
    VertexTesselator(std::ostream* output, AdvancedShapeCollector* collector,
                     const GeometricShape& vertexRecord, TesselationState* state);
};

}  // namespace Vorn
