/*
 * Maps gmsh-numbered element shapes to their dimension, node count and first-order family through
 * one table, and checks which solver element types each shape family accepts. ElementStorage keeps
 * elements as compact Records. IDs close to the element count sit in a vector indexed by ID and
 * other IDs in a hash map. Node lists over six nodes go in a side map keyed by ID, and dofs,
 * weight and generic type are interned in a shared list. _insert and _find locate records by ID,
 * and _build turns a record back into a full Element on request. ElementCoupling formats its
 * fields into a text report that it can send to the log.
 */
#include "mesh/Entities/MeshElement.h"

#include <algorithm>
#include <iterator>
#include <sstream>

#include "core/Diagnostics/LumarcException.h"
#include "core/Log/Log.h"

namespace Vorn {

namespace {

// One row per shape number: its dimension, its node count, and the shape number of its family's
// first-order shape. For example, row 11 is {3, 10, 4}: a 3-dimensional shape with 10 nodes whose
// first-order shape is 4.
struct ShapeInfo {
    int dimension;
    int nodes;
    int firstOrder;  // the first-order shape of the family
};

// Indexed by the shape number; entry 0 is "no shape".
constexpr ShapeInfo kShapes[19] = {
    {-1, 0, 0}, {1, 2, 1},  {2, 3, 2},   {2, 4, 3},   {3, 4, 4},   {3, 8, 5},   {3, 6, 6},
    {3, 5, 7},  {1, 3, 1},  {2, 6, 2},   {2, 9, 3},   {3, 10, 4},  {3, 27, 5},  {3, 18, 6},
    {3, 14, 7}, {0, 1, 15}, {2, 8, 3},   {3, 20, 5},  {3, 15, 6},
};

// Only 1 to 18 index real table rows; 0 and any cast integer outside that range are rejected
// before kShapes is indexed.
bool InRange(ElementShape shape)
{
    const int value = static_cast<int>(shape);
    return value >= 1 && value <= 18;
}

}  // namespace

// Throws rather than returning entry 0's dimension of -1.
int GetElementDimension(ElementShape shape)
{
    if (!InRange(shape)) throw LumarcException("Unknown ElementShape");
    return kShapes[static_cast<int>(shape)].dimension;
}

// Used by the storage to fill a dimension of -1 from the shape without throwing on shape 0.
int GetElementDimensionOrInvalid(ElementShape shape) noexcept
{
    if (!InRange(shape)) return -1;
    return kShapes[static_cast<int>(shape)].dimension;
}

// Shape 0 yields 0 nodes, while GetElementDimension throws for the same value.
int GetElementNodeCount(ElementShape shape)
{
    if (static_cast<int>(shape) == 0) return 0;
    if (!InRange(shape)) throw LumarcException("Unsupported element type");
    return kShapes[static_cast<int>(shape)].nodes;
}

std::vector<ElementShape> GetElementShapesOfDimension(int dimension)
{
    // Lists each family's first-order shape before its higher-order variants, and the result keeps
    // this order. For dimension 2 that gives 2, 9, 3, 10, 16. A dimension outside 0 to 3 returns
    // an empty vector.
    static const int order[] = {1, 8, 2, 9, 3, 10, 16, 4, 11, 5, 12, 17, 6, 13, 18, 7, 14, 15};
    std::vector<ElementShape> result;
    for (int value : order) {
        if (kShapes[value].dimension == dimension) result.push_back(static_cast<ElementShape>(value));
    }
    return result;
}

// Returns 0 when out of range; the point shape (15) maps to itself through its table row.
ElementShape GetFirstOrderShape(ElementShape shape) noexcept
{
    if (!InRange(shape)) return static_cast<ElementShape>(0);
    return static_cast<ElementShape>(kShapes[static_cast<int>(shape)].firstOrder);
}

// Control passes the switch only for a value that is none of the four enumerators, such as a cast
// integer.
std::string GetMeshFileExtension(MeshFileFormat format)
{
    switch (format) {
        case MeshFileFormat::MSH: return ".msh";
        case MeshFileFormat::MED: return ".med";
        case MeshFileFormat::STL: return ".stl";
        case MeshFileFormat::INP: return ".inp";
    }
    throw LumarcException("Unsupported mesh file format extension!");
}

// Lines accept models by numeric range, 2 to 11 (POU_D_T to RBE3) and 29 to 41 (T3D2 to JOINT3D).
// Every other family is matched by enumerator. Shape 0 and unknown shapes give false.
bool IsSolverTypeCompatible(ElementShape shape, SolverElementType model) noexcept
{
    const int m = static_cast<int>(model);
    using S = SolverElementType;
    // Each case groups one family's shape numbers, so its first- and higher-order shapes accept
    // the same models.
    switch (static_cast<int>(shape)) {
        case 1:
        case 8:
            return (m >= 2 && m <= 11) || (m >= 29 && m <= 41);
        case 2:
        case 9:
            return model == S::DKT || model == S::DST || model == S::S3 || model == S::S3R ||
                   model == S::S3RS;
        case 3:
        case 10:
        case 16:
            return model == S::Q4G || model == S::Q4GG || model == S::S4 || model == S::S4R ||
                   model == S::S4RS || model == S::S4R5;
        case 4:
        case 11:
            return model == S::_3D || model == S::_3D_SI || model == S::C3D4 || model == S::C3D4H;
        case 5:
        case 12:
        case 17:
            return model == S::_3D || model == S::C3D8 || model == S::C3D8H || model == S::C3D8I ||
                   model == S::C3D8R;
        case 6:
        case 13:
        case 18:
            return model == S::_3D || model == S::C3D6 || model == S::C3D6H;
        case 7:
        case 14:
            return model == S::_3D || model == S::C3D5 || model == S::C3D5H;
        case 15:
            return model == S::NODE || model == S::MASS || model == S::SPRING1 ||
                   model == S::DASHPOT1;
        default:
            return false;
    }
}

// On an incompatible pair the members keep their defaults: shape 0, NOT_SPECIFIED and IsValid
// false.
ElementShapeToModel::ElementShapeToModel(ElementShape shape, SolverElementType model)
{
    if (IsSolverTypeCompatible(shape, model)) {
        Shape = shape;
        ElementModel = model;
        IsValid = true;
    }
}

// Scans backwards from the newest entry and stops after 65 entries. A match older than that is
// missed and a duplicate entry is appended, which costs sharing but not correctness.
int ElementStorage::_internAttributes(const std::vector<double>& dofs, double weight, GenericElementType generic)
{
    // Elements share few distinct attribute sets; the latest ones are tried.
    for (std::size_t i = m_attributes.size(); i-- > 0;) {
        const SharedAttributes& a = m_attributes[i];
        if (a.weight == weight && a.generic == generic && a.dofs == dofs) return static_cast<int>(i);
        if (m_attributes.size() - i > 64) break;
    }
    // No method here removes entries, so an index stored in a record stays valid.
    m_attributes.push_back(SharedAttributes{dofs, weight, generic});
    return static_cast<int>(m_attributes.size() - 1);
}

// Up to six nodes are copied inline, with nodeCount holding the count. Longer lists go to
// m_longNodeLists under the ID, with nodeCount 255 as the marker. For example, an 8-node
// hexahedron is stored in the side map with nodeCount 255.
void ElementStorage::_setNodes(int id, Record& r, const int* nodes, std::size_t count)
{
    if (count <= static_cast<std::size_t>(kInlineNodes)) {
        std::copy(nodes, nodes + count, r.inlineNodes);
        r.nodeCount = static_cast<std::uint8_t>(count);
    } else {
        m_longNodeLists[id].assign(nodes, nodes + count);
        r.nodeCount = 255;
    }
}

// The returned pointer addresses storage inside the record or the side map and stays usable only
// until the storage changes.
const int* ElementStorage::_nodes(int id, const Record& r, std::size_t& count) const
{
    if (r.nodeCount != 255) {
        count = r.nodeCount;
        return r.inlineNodes;
    }
    const std::vector<int>& list = m_longNodeLists.at(id);
    count = list.size();
    return list.data();
}

// An ID inside the vector's range is answered from the vector alone. _insert moves any hash-map
// record the vector comes to cover, so such an ID is never left in m_sparse.
const ElementStorage::Record* ElementStorage::_find(int id) const
{
    if (id >= 0 && static_cast<std::size_t>(id) < m_dense.size()) {
        return m_dense[id].used ? &m_dense[id] : nullptr;
    }
    // Skips hashing when no ID is kept apart.
    if (m_sparse.empty()) return nullptr;
    auto it = m_sparse.find(id);
    return it == m_sparse.end() ? nullptr : &it->second;
}

ElementStorage::Record* ElementStorage::_insert(int id)
{
    // The vector grows only for an ID below kDenseLimit, past its current size, and at most 2 *
    // count + kDenseSlack. With 1000 elements stored, ID 67536 grows the vector, while ID 100000
    // goes to the hash map.
    const bool inRange = id >= 0 && static_cast<std::size_t>(id) < kDenseLimit;
    if (inRange && static_cast<std::size_t>(id) >= m_dense.size() &&
        static_cast<std::size_t>(id) <= 2 * m_count + kDenseSlack) {
        // Grow the vector over the ID (by half its size at least, or to its
        // reserved room) and move the kept-apart records it now covers.
        std::size_t size = std::max(static_cast<std::size_t>(id) + 1, m_dense.size() + m_dense.size() / 2);
        // Uses capacity set aside by Reserve in one step, so later IDs up to it need no further
        // resize.
        size = std::max(size, std::min(m_dense.capacity(), kDenseLimit));
        m_dense.resize(std::min(size, kDenseLimit));
        for (auto it = m_sparse.begin(); it != m_sparse.end();) {
            if (it->first >= 0 && static_cast<std::size_t>(it->first) < m_dense.size()) {
                // The record is copied as is; its long node list is keyed by ID, so it needs no
                // move.
                m_dense[it->first] = it->second;
                it = m_sparse.erase(it);
            } else {
                ++it;
            }
        }
    }
    Record* record = nullptr;
    if (id >= 0 && static_cast<std::size_t>(id) < m_dense.size()) {
        // A duplicate ID yields nullptr and leaves the stored element untouched.
        if (m_dense[id].used) return nullptr;
        record = &m_dense[id];
    } else {
        auto inserted = m_sparse.try_emplace(id);
        if (!inserted.second) return nullptr;
        record = &inserted.first->second;
    }
    *record = Record();
    record->used = true;
    ++m_count;
    return record;
}

// Reserves only when max(count, largestId) + 1 passes the same bounds _insert applies. For count
// 1000 and largestId 5000, 5001 ≤ 67536, so 5001 slots are reserved.
void ElementStorage::Reserve(std::size_t count, std::size_t largestId)
{
    const std::size_t slots = std::max(count, largestId) + 1;
    if (slots <= kDenseLimit && slots <= 2 * count + kDenseSlack) m_dense.reserve(slots);
}

void ElementStorage::AddElement(Element element)
{
    // Checked first because _insert returns nullptr for a stored ID, and that result is
    // dereferenced below.
    if (HasElement(element.ElementId)) return;
    if (element.attributes.dimension == -1) {
        // An unknown shape leaves -1.
        element.attributes.dimension = GetElementDimensionOrInvalid(element.ElementShape);
    }
    Record& r = *_insert(element.ElementId);
    _setNodes(element.ElementId, r, element.NodeIDs.data(), element.NodeIDs.size());
    r.componentId = element.ElementReferences.ComponentMeshId;
    r.setId = element.ElementReferences.ElementSetStorageID;
    r.wasFound = element.ElementReferences.WasFound;
    if (!element.ElementReferences.AdditionalElementSetIds.empty()) {
        // The further sets are moved into the shared list, and the record keeps their index.
        m_extraSets.push_back(std::move(element.ElementReferences.AdditionalElementSetIds));
        r.extraSets = static_cast<int>(m_extraSets.size() - 1);
    }
    r.model = static_cast<int>(element.ElementModel);
    // Interned, so elements with identical attributes point at one entry.
    r.attributes = _internAttributes(element.attributes.degreesOfFreedom, element.attributes.weight,
                                     element.attributes.genericElementType);
    r.shape = static_cast<std::int16_t>(static_cast<int>(element.ElementShape));
    r.dimension = static_cast<std::int16_t>(element.attributes.dimension);
}

void ElementStorage::AddElement(int id, const int* nodes, std::size_t nodeCount, Vorn::ElementShape shape,
                                SolverElementType model, int componentId, int setId,
                                const std::vector<double>& dofs, double weight, GenericElementType generic,
                                int dimension)
{
    Record* inserted = _insert(id);
    // This overload detects a duplicate through _insert's nullptr instead of calling HasElement.
    if (!inserted) return;
    Record& r = *inserted;
    _setNodes(id, r, nodes, nodeCount);
    r.componentId = componentId;
    r.setId = setId;
    // Uses the same found rule as the ElementReferences constructor.
    r.wasFound = componentId != -1 && setId != -1;
    r.model = static_cast<int>(model);
    r.attributes = _internAttributes(dofs, weight, generic);
    r.shape = static_cast<std::int16_t>(static_cast<int>(shape));
    r.dimension = static_cast<std::int16_t>(dimension == -1 ? GetElementDimensionOrInvalid(shape) : dimension);
}

void ElementStorage::RemoveElement(int id)
{
    Record* r = _find(id);
    if (!r) return;
    // The long node list is erased by ID before the record goes away; its m_extraSets entry is
    // left in place.
    if (r->nodeCount == 255) m_longNodeLists.erase(id);
    --m_count;
    // Vector slots are reset to an unused Record and the vector never shrinks; hash-map records
    // are erased.
    if (id >= 0 && static_cast<std::size_t>(id) < m_dense.size()) {
        *r = Record();
    } else {
        m_sparse.erase(id);
    }
}

void ElementStorage::TransferContents(const ElementStorage& other)
{
    // Guards against self-assignment; the copy takes every member, including the shared attribute
    // and extra-set lists.
    if (this == &other) return;
    *this = other;
}

Element ElementStorage::_build(int id, const Record& r) const
{
    Element element;
    element.ElementId = id;
    std::size_t count = 0;
    const int* nodes = _nodes(id, r, count);
    element.NodeIDs.assign(nodes, nodes + count);
    element.ElementShape = static_cast<Vorn::ElementShape>(r.shape);
    element.ElementModel = static_cast<SolverElementType>(r.model);
    element.ElementReferences.ComponentMeshId = r.componentId;
    element.ElementReferences.ElementSetStorageID = r.setId;
    element.ElementReferences.WasFound = r.wasFound;
    if (r.extraSets >= 0) element.ElementReferences.AdditionalElementSetIds = m_extraSets[r.extraSets];
    const SharedAttributes& a = m_attributes[r.attributes];
    element.attributes.degreesOfFreedom = a.dofs;
    element.attributes.weight = a.weight;
    element.attributes.genericElementType = a.generic;
    // A stored dimension of -1 is replaced by the one derived from the shape.
    element.attributes.dimension = r.dimension == -1 ? GetElementDimensionOrInvalid(element.ElementShape) : r.dimension;
    return element;
}

Element ElementStorage::GetElement(int id) const
{
    const Record* r = _find(id);
    return r ? _build(id, *r) : Element();
}

bool ElementStorage::GetShapeAndNodes(int id, Vorn::ElementShape& shape, std::vector<int>& nodes) const
{
    const Record* r = _find(id);
    if (!r) return false;
    shape = static_cast<Vorn::ElementShape>(r->shape);
    std::size_t count = 0;
    const int* data = _nodes(id, *r, count);
    nodes.assign(data, data + count);
    return true;
}

bool ElementStorage::GetComponentAndSet(int id, int& componentId, int& setId) const
{
    const Record* r = _find(id);
    if (!r) return false;
    componentId = r->componentId;
    setId = r->setId;
    return true;
}

int ElementStorage::GetDimension(int id) const
{
    const Record* r = _find(id);
    // Derived from the shape only, so a dimension passed to AddElement does not change this
    // result.
    return r ? GetElementDimensionOrInvalid(static_cast<Vorn::ElementShape>(r->shape)) : -1;
}

SolverElementType ElementStorage::GetSolverType(int id) const
{
    const Record* r = _find(id);
    return r ? static_cast<SolverElementType>(r->model) : SolverElementType::NOT_SPECIFIED;
}

std::vector<int> ElementStorage::GetAdditionalElementSetIds(int id) const
{
    const Record* r = _find(id);
    if (!r || r->extraSets < 0) return {};
    return m_extraSets[r->extraSets];
}

void ElementStorage::AppendAdditionalElementSetId(int id, int setId)
{
    Record* r = _find(id);
    if (!r) return;
    // The first further set allocates the element's own entry in m_extraSets.
    if (r->extraSets < 0) {
        m_extraSets.emplace_back();
        r->extraSets = static_cast<int>(m_extraSets.size() - 1);
    }
    // A set is listed once: loading a model reads the element's stored sets
    // and then inserts the sets themselves, which name the element again.
    std::vector<int>& sets = m_extraSets[r->extraSets];
    if (std::find(sets.begin(), sets.end(), setId) == sets.end()) sets.push_back(setId);
}

void ElementStorage::RemoveAdditionalElementSetId(int id, int setId)
{
    Record* r = _find(id);
    if (!r || r->extraSets < 0) return;
    std::vector<int>& sets = m_extraSets[r->extraSets];
    // Removes every occurrence of the set. The entry stays even when empty, and then reads back as
    // no sets.
    sets.erase(std::remove(sets.begin(), sets.end(), setId), sets.end());
}

std::vector<int> ElementStorage::GetIds() const
{
    // IDs stored in the vector come first in ascending order, then hash-map IDs in the map's
    // unspecified order, the same order ForEach uses.
    std::vector<int> ids;
    ids.reserve(m_count);
    for (std::size_t id = 0; id < m_dense.size(); ++id) {
        if (m_dense[id].used) ids.push_back(static_cast<int>(id));
    }
    for (const auto& entry : m_sparse) ids.push_back(entry.first);
    return ids;
}

// Slave node and beam IDs print in ascending order because both are std::set; weights print in
// stored order. The report ends without a newline.
std::string ElementCoupling::BuildReport() const
{
    std::ostringstream out;
    out << "========= Element Coupling Report =========\n";
    out << "Mesh Component ID: " << m_meshComponentId << "\n";
    out << "Master Node ID:    " << m_masterNodeId << "\n";
    out << "Slave Nodes Count: " << m_slaveNodeIds.size() << "\n";
    out << "Slave Node IDs:    ";
    for (int id : m_slaveNodeIds) out << id << " ";
    out << "\nRepresentation Beam IDs: ";
    for (int id : m_beamIds) out << id << " ";
    out << "\nWeights: ";
    for (double w : m_weights) out << w << " ";
    out << "\n===========================================";
    return out.str();
}

void ElementCoupling::LogElementCoupling() const
{
    // Hands the report, tagged with this method's qualified name, to the info log macro.
    VORN_LOG_INFO(BuildReport(), "Vorn::ElementCoupling::LogElementCoupling");
}

}  // namespace Vorn
