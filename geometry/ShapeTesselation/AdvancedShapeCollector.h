#pragma once
// The tessellator's registry of sub-shapes: every solid, shell, face, wire,
// edge and vertex of the main shape starts unprocessed; recording a sub-shape
// (or covering it by a block) removes it. A sub-shape is identified by its
// underlying topology and location, never by a hash value alone.
#include <string>
#include <unordered_map>
#include <unordered_set>

#include <TDF_Label.hxx>
#include <TopAbs_ShapeEnum.hxx>
#include <TopoDS_Shape.hxx>

#include "geometry/Entities/GeometricShape.h"
#include "geometry/ShapeTesselation/TesselationState.h"

namespace Vorn {
namespace Core {
class IDContainer;
}

class AdvancedShapeCollector {
public:
    AdvancedShapeCollector(const TopoDS_Shape& topLevelShape, Core::IDContainer* container,
                           bool isTemporary);
    // A collector that records nothing: every sub-shape is found among the
    // records already below its parent label (the tree an earlier run made),
    // and its ID is that record's. Used to write a main shape's file again.
    struct ReuseRecords {};
    AdvancedShapeCollector(const TopoDS_Shape& topLevelShape, ReuseRecords);
    ~AdvancedShapeCollector() = default;
    AdvancedShapeCollector(const AdvancedShapeCollector&) = delete;
    AdvancedShapeCollector& operator=(const AdvancedShapeCollector&) = delete;

    // Draws an ID, creates the record's label under the parent (unless
    // temporary) and marks the sub-shape processed. A collector reusing
    // records takes the next unused record of the same shape and kind below
    // the parent instead; std::runtime_error when there is none.
    GeometricShape CreateShapeUnderLabel(const TopoDS_Shape& shape, TopAbs_ShapeEnum kind,
                                         const TDF_Label& parent, bool isMain, bool isStandalone,
                                         bool isDeletable, bool isOriented, bool isAxis,
                                         std::string t2gFileName);
    bool WasShapeProcessed(const TopoDS_Shape& shape, TopAbs_ShapeEnum kind) const;
    bool RemoveShapeFromUnprocessed(const TopoDS_Shape& shape, TopAbs_ShapeEnum kind);
    // The ID of the last record made for the sub-shape; std::out_of_range
    // when it has none, -1 for kinds without a registry.
    int GetShapeId(const TopoDS_Shape& shape, TopAbs_ShapeEnum kind) const;
    const TopoDS_Shape& GetTopLevelShape() const { return *m_topLevelShape; }

    static TDF_Label GetLabelForChildById(const TDF_Label& label, int id);
    static TopoDS_Shape GetShapeUnderLabel(const TDF_Label& label);
    static std::string GetDefaultShapeNameByType(TopAbs_ShapeEnum kind);

    void AddFailedShapeId(int id) { m_failedShapeIds.insert(id); }
    const std::unordered_set<int>& GetFailedShapeIds() const { return m_failedShapeIds; }
    bool IsTemporary() const { return m_isTemporary; }

private:
    static int KindIndex(TopAbs_ShapeEnum kind);
    GeometricShape reuseRecord(const TopoDS_Shape& shape, TopAbs_ShapeEnum kind,
                               const TDF_Label& parent);

    std::unordered_set<int> m_failedShapeIds;
    const TopoDS_Shape* m_topLevelShape;
    std::unordered_set<TopoDS_Shape, ShapeIdentityHash, ShapeIdentityEqual> m_unprocessed[6];
    ShapeIdentityMap<int> m_ids[6];
    bool m_isTemporary;
    Core::IDContainer* m_container;
    bool m_reuse = false;
    // Tags of the records below a label already reused (the same sub-shape
    // can occur twice below one parent, as a seam edge does).
    std::unordered_map<int, std::unordered_set<int>> m_reused;
};

}  // namespace Vorn
