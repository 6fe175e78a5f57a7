#pragma once
// The Python GeometricShape: a copy of a shape record together with the
// lifetime token of the model it was read from (see ModelLifetime.h). The
// record's label points into the model's document, so every call checks the
// token first.
#include <utility>

#include "geometry/Entities/GeometricShape.h"
#include "python/Model/ModelLifetime.h"

namespace Vorn::Python {

class PyGeometricShape {
public:
    PyGeometricShape(GeometricShape shape, ModelToken token)
        : m_shape(std::move(shape)), m_token(std::move(token)) {}

    // The record, or RuntimeError when its model was closed or cleared.
    GeometricShape& Get() {
        CheckModelOpen(m_token);
        return m_shape;
    }

private:
    GeometricShape m_shape;
    ModelToken m_token;
};

}  // namespace Vorn::Python
