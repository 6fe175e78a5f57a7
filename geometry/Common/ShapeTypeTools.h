#pragma once
// Tests a shape against a numeric type code: 2 vertex, 22 edge, 23 wire,
// 24 face. Header-only: compiled into every library that uses it.
#include <TopAbs_ShapeEnum.hxx>
#include <TopoDS_Shape.hxx>

namespace Vorn {

class ShapeTypeTools {
public:
    static constexpr int VertexCode = 2;
    static constexpr int EdgeCode = 22;
    static constexpr int WireCode = 23;
    static constexpr int FaceCode = 24;

    static bool IsShapeType(const TopoDS_Shape& shape, int code) {
        if (shape.IsNull()) {
            return false;
        }
        switch (code) {
            case VertexCode:
                return shape.ShapeType() == TopAbs_VERTEX;
            case EdgeCode:
                return shape.ShapeType() == TopAbs_EDGE;
            case WireCode:
                return shape.ShapeType() == TopAbs_WIRE;
            case FaceCode:
                return shape.ShapeType() == TopAbs_FACE;
            default:
                return false;
        }
    }
};

}  // namespace Vorn
