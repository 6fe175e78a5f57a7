#include "geometry/ShapeTesselation/AdvancedShapeCollector.h"

#include <stdexcept>

#include <TDF_ChildIterator.hxx>
#include <TDataStd_Integer.hxx>
#include <TNaming_NamedShape.hxx>
#include <TopExp_Explorer.hxx>

#include "core/IDContainer/IDContainer.h"

namespace Vorn {

AdvancedShapeCollector::AdvancedShapeCollector(const TopoDS_Shape& topLevelShape,
                                               Core::IDContainer* container, bool isTemporary)
    : m_topLevelShape(&topLevelShape), m_isTemporary(isTemporary), m_container(container) {
    const TopAbs_ShapeEnum kinds[6] = {TopAbs_SOLID, TopAbs_SHELL, TopAbs_FACE,
                                       TopAbs_WIRE,  TopAbs_EDGE,  TopAbs_VERTEX};
    for (int i = 0; i < 6; ++i) {
        for (TopExp_Explorer ex(topLevelShape, kinds[i]); ex.More(); ex.Next()) {
            m_unprocessed[i].insert(ex.Current());
        }
    }
}

int AdvancedShapeCollector::KindIndex(TopAbs_ShapeEnum kind) {
    switch (kind) {
        case TopAbs_SOLID:
            return 0;
        case TopAbs_SHELL:
            return 1;
        case TopAbs_FACE:
            return 2;
        case TopAbs_WIRE:
            return 3;
        case TopAbs_EDGE:
            return 4;
        case TopAbs_VERTEX:
            return 5;
        default:
            return -1;
    }
}

GeometricShape AdvancedShapeCollector::CreateShapeUnderLabel(
    const TopoDS_Shape& shape, TopAbs_ShapeEnum kind, const TDF_Label& parent, bool isMain,
    bool isStandalone, bool isDeletable, bool isOriented, bool isAxis, std::string t2gFileName) {
    if (m_container == nullptr) {
        throw std::invalid_argument("AdvancedShapeCollector: no ID container given");
    }
    const int id = static_cast<int>(m_isTemporary ? m_container->AddNewTemporaryInstanceId()
                                                  : m_container->AddNewInstanceId());
    const int index = KindIndex(kind);
    if (index >= 0) {
        m_ids[index][shape] = id;
    }
    TDF_Label label;
    if (!m_isTemporary && !parent.IsNull()) {
        label = parent.FindChild(id, true);
    }
    GeometricShape record(shape, label, id, kind, isMain, isStandalone, isDeletable, isOriented,
                          isAxis, t2gFileName, m_isTemporary);
    if (index >= 0) {
        m_unprocessed[index].erase(shape);
    }
    return record;
}

bool AdvancedShapeCollector::WasShapeProcessed(const TopoDS_Shape& shape,
                                               TopAbs_ShapeEnum kind) const {
    const int index = KindIndex(kind);
    if (index < 0) {
        return false;
    }
    return m_unprocessed[index].find(shape) == m_unprocessed[index].end();
}

bool AdvancedShapeCollector::RemoveShapeFromUnprocessed(const TopoDS_Shape& shape,
                                                        TopAbs_ShapeEnum kind) {
    const int index = KindIndex(kind);
    if (index < 0) {
        return false;
    }
    return m_unprocessed[index].erase(shape) > 0;
}

int AdvancedShapeCollector::GetShapeId(const TopoDS_Shape& shape, TopAbs_ShapeEnum kind) const {
    const int index = KindIndex(kind);
    if (index < 0) {
        return -1;
    }
    return m_ids[index].at(shape);
}

TDF_Label AdvancedShapeCollector::GetLabelForChildById(const TDF_Label& label, int id) {
    if (label.IsNull()) {
        return TDF_Label();
    }
    for (TDF_ChildIterator it(label, true); it.More(); it.Next()) {
        Handle(TDataStd_Integer) value;
        if (it.Value().FindAttribute(TDataStd_Integer::GetID(), value) && value->Get() == id) {
            return it.Value();
        }
    }
    return TDF_Label();
}

TopoDS_Shape AdvancedShapeCollector::GetShapeUnderLabel(const TDF_Label& label) {
    Handle(TNaming_NamedShape) named;
    if (label.IsNull() || !label.FindAttribute(TNaming_NamedShape::GetID(), named)) {
        return TopoDS_Shape();
    }
    return named->Get();
}

std::string AdvancedShapeCollector::GetDefaultShapeNameByType(TopAbs_ShapeEnum kind) {
    switch (kind) {
        case TopAbs_SOLID:
            return "SOLID";
        case TopAbs_SHELL:
            return "SHELL";
        case TopAbs_FACE:
            return "FACE";
        case TopAbs_WIRE:
            return "WIRE";
        case TopAbs_EDGE:
            return "EDGE";
        case TopAbs_VERTEX:
            return "VERTEX";
        default:
            return "UNKNOWN";
    }
}

}  // namespace Vorn
