/*
 * Keeps, for each of six sub-shape kinds, a set of the main shape's sub-shapes not yet recorded
 * and a map from recorded sub-shapes to their IDs. The constructor fills the sets by exploring the
 * main shape once per kind. Each CreateShapeUnderLabel call for one of the six kinds then stores
 * the ID and erases the sub-shape from its set. In reuse mode no ID is drawn: reuseRecord takes an
 * existing child label under the parent and reads its flags back. The static helpers only read
 * labels and names and touch no collector state.
 */
#include "geometry/ShapeTesselation/AdvancedShapeCollector.h"

#include <stdexcept>
#include <string>

#include <TDF_ChildIterator.hxx>
#include <TDataStd_BooleanArray.hxx>
#include <TDataStd_Integer.hxx>
#include <TNaming_NamedShape.hxx>
#include <TopExp_Explorer.hxx>

#include "core/IDContainer/IDContainer.h"

namespace Vorn {

AdvancedShapeCollector::AdvancedShapeCollector(const TopoDS_Shape& topLevelShape,
                                               Core::IDContainer* container, bool isTemporary)
    : m_topLevelShape(&topLevelShape), m_isTemporary(isTemporary), m_container(container) {
    // This order must match KindIndex (solid 0 through vertex 5), or the sets and ID maps would
    // hold sub-shapes under the wrong kind.
    const TopAbs_ShapeEnum kinds[6] = {TopAbs_SOLID, TopAbs_SHELL, TopAbs_FACE,
                                       TopAbs_WIRE,  TopAbs_EDGE,  TopAbs_VERTEX};
    for (int i = 0; i < 6; ++i) {
        // The explorer meets a shared sub-shape once per parent that holds it, for example an edge
        // of two faces; insert ignores an occurrence the set already holds as equal.
        for (TopExp_Explorer ex(topLevelShape, kinds[i]); ex.More(); ex.Next()) {
            m_unprocessed[i].insert(ex.Current());
        }
    }
}

// No container is needed here, because CreateShapeUnderLabel checks m_reuse and returns before it
// would touch the container.
AdvancedShapeCollector::AdvancedShapeCollector(const TopoDS_Shape& topLevelShape, ReuseRecords)
    : AdvancedShapeCollector(topLevelShape, nullptr, false) {
    m_reuse = true;
}

GeometricShape AdvancedShapeCollector::reuseRecord(const TopoDS_Shape& shape, TopAbs_ShapeEnum kind,
                                                   const TDF_Label& parent) {
    // Taken tags are tracked per parent tag, with -1 standing for a null parent, so two
    // occurrences of one sub-shape below the same parent get two different records.
    std::unordered_set<int>& used = m_reused[parent.IsNull() ? -1 : parent.Tag()];
    TDF_Label found;
    // The same occurrence first (orientation and all); else the same
    // sub-shape in another orientation.
    for (int pass = 0; pass < 2 && found.IsNull(); ++pass) {
        // With false the iterator visits only the direct children of the parent.
        for (TDF_ChildIterator it(parent, false); it.More(); it.Next()) {
            const TDF_Label child = it.Value();
            Handle(TDataStd_Integer) type;
            // The integer attribute holds the stored TopAbs_ShapeEnum value; children already
            // taken, or without this attribute, or of another kind are passed over.
            if (used.count(child.Tag()) || !child.FindAttribute(TDataStd_Integer::GetID(), type) ||
                type->Get() != static_cast<int>(kind)) {
                continue;
            }
            const TopoDS_Shape stored = GetShapeUnderLabel(child);
            // Pass 0 uses IsEqual, which compares orientation as well; pass 1 uses IsSame, which
            // ignores it. For a seam edge held forward and reversed, the forward occurrence
            // therefore takes the forward record first.
            if (pass == 0 ? stored.IsEqual(shape) : stored.IsSame(shape)) {
                found = child;
                break;
            }
        }
    }
    if (found.IsNull()) {
        throw std::runtime_error("no record of a " + GetDefaultShapeNameByType(kind) + " below shape ID " +
                                 std::to_string(parent.IsNull() ? -1 : parent.Tag()));
    }
    // Marking the tag as used here makes the next identical query take the next matching record.
    used.insert(found.Tag());
    DeserializedGeometricShapeProperties properties;
    // The child's tag is the ID, because CreateShapeUnderLabel makes the label with FindChild(id).
    properties.shapeId = found.Tag();
    properties.shape = shape;
    properties.shapeType = kind;
    Handle(TDataStd_BooleanArray) flags;
    // The flags are read only when there are exactly five, in the order of CreateShapeUnderLabel's
    // parameters; any other length leaves the defaults of the properties.
    if (found.FindAttribute(TDataStd_BooleanArray::GetID(), flags) && flags->Length() == 5) {
        const int lower = flags->Lower();
        properties.isMain = flags->Value(lower);
        properties.isStandalone = flags->Value(lower + 1);
        properties.isDeletable = flags->Value(lower + 2);
        properties.isOriented = flags->Value(lower + 3);
        properties.isAxis = flags->Value(lower + 4);
    }
    return GeometricShape(found, properties);
}

// Kinds outside the six, such as compounds, map to -1 and have no set or ID map.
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
    const int index = KindIndex(kind);
    if (m_reuse) {
        // On this path the flag and file-name arguments are ignored; the stored record's own flags
        // are used instead.
        GeometricShape record = reuseRecord(shape, kind, parent);
        if (index >= 0) {
            // A later record of the same sub-shape overwrites the ID, so GetShapeId returns the
            // most recent one.
            m_ids[index][shape] = record.GetShapeID();
            m_unprocessed[index].erase(shape);
        }
        return record;
    }
    if (m_container == nullptr) {
        throw std::invalid_argument("AdvancedShapeCollector: no ID container given");
    }
    // Temporary records draw from the container's temporary IDs and get no label.
    const int id = static_cast<int>(m_isTemporary ? m_container->AddNewTemporaryInstanceId()
                                                  : m_container->AddNewInstanceId());
    if (index >= 0) {
        m_ids[index][shape] = id;
    }
    TDF_Label label;
    if (!m_isTemporary && !parent.IsNull()) {
        // With true, FindChild creates the child if it is missing, with its tag equal to the ID;
        // reuseRecord depends on this when it reads the ID from the tag.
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
    // Anything absent from the set counts as processed, including a shape that never belonged to
    // the main shape.
    return m_unprocessed[index].find(shape) == m_unprocessed[index].end();
}

bool AdvancedShapeCollector::RemoveShapeFromUnprocessed(const TopoDS_Shape& shape,
                                                        TopAbs_ShapeEnum kind) {
    const int index = KindIndex(kind);
    if (index < 0) {
        return false;
    }
    // True only when the sub-shape was still unprocessed before this call.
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
    // With true the search covers every descendant, not only direct children; the first label
    // whose integer equals the ID wins.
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
    // A null label, or one without a named shape, gives a null shape.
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
            // This name appears in reuseRecord's error message when the kind is not one of the
            // six.
            return "UNKNOWN";
    }
}

}  // namespace Vorn
