#pragma once
// The value types in which the mesh library describes mesh content: element
// shapes (the gmsh element type numbers), solver element types, element and
// node records, the element batch record, the element storage of a mesh, the
// transaction record of a master-mesh edit, couplings and deck settings.
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "geometry/Common/XYZ.h"

namespace Vorn {

enum class ElementShape : int {
    LINE_2NODE = 1,
    TRIANGLE_3NODE = 2,
    QUADRANGLE_4NODE = 3,
    TETRAHEDRON_4NODE = 4,
    HEXAHEDRON_8NODE = 5,
    PRISM_6NODE = 6,
    PYRAMID_5NODE = 7,
    LINE_3NODE_SECOND_ORDER = 8,
    TRIANGLE_6NODE_SECOND_ORDER = 9,
    QUADRANGLE_9NODE_SECOND_ORDER = 10,
    TETRAHEDRON_10NODE_SECOND_ORDER = 11,
    HEXAHEDRON_27NODE_SECOND_ORDER = 12,
    PRISM_18NODE_SECOND_ORDER = 13,
    PYRAMID_14NODE_SECOND_ORDER = 14,
    POINT_1NODE = 15,
    QUADRANGLE_8NODE_SECOND_ORDER = 16,
    HEXAHEDRON_20NODE_SECOND_ORDER = 17,
    PRISM_15NODE_SECOND_ORDER = 18,
};

enum class ElementDimension : int { ZERO = 0, ONE = 1, TWO = 2, THREE = 3 };

// The element dimension kept when a mesh is placed into the master mesh; -1
// for none.
using ElementFilter = int;

enum class SolverElementType : int {
    NOT_SPECIFIED = 0, NODE = 1, POU_D_T = 2, POU_D_E = 3, POU_C_T = 4, BARRE = 5, DIS_T = 6,
    DIS_TR = 7, POU_D_TG = 8, POU_D_T_GD = 9, RBE2 = 10, RBE3 = 11, DKT = 12, DST = 13, DKTG = 14,
    Q4G = 15, Q4GG = 16, GRILLE_EXCENTRE = 17, GRILLE_MEMBRANE = 18, MEMBRANE = 19, COQUE = 20,
    _3D = 21, _3D_SI = 22, _3D_DIAG = 23, MASS = 24, SPRING1 = 25, DASHPOT1 = 26, PD3D = 27,
    PC3D = 28, T3D2 = 29, B31 = 30, B32 = 31, B33 = 32, RB3D2 = 33, SPRING2 = 34, SPRINGA = 35,
    DASHPOT2 = 36, DASHPOTA = 37, JOINTC = 38, DCOUP3D = 39, KCOUP3D = 40, JOINT3D = 41,
    STRI3 = 42, S3 = 43, S3R = 44, S3RS = 45, DS3 = 46, S4 = 47, S4R = 48, S4RS = 49, S4RSW = 50,
    S4R5 = 51, DS4 = 52, C3D4 = 53, C3D4H = 54, C3D5 = 55, C3D5H = 56, C3D6 = 57, C3D6H = 58,
    C3D8 = 59, C3D8H = 60, C3D8I = 61, C3D8IH = 62, C3D8R = 63, C3D8RH = 64, C3D8S = 65,
    C3D8SH = 66,
};

enum class GenericElementType : int {
    NOT_SPECIFIED = 0, ORPHAN_NODE = 1, MASS = 2, SPRING = 3, DASHPOT = 4, PARTICLE = 5, BEAM = 6,
    TRUSS = 7, KINCOUP = 8, DISTCOUP = 9, JOINT = 10, STRUCTURAL = 11, CONTINUUM = 12,
};

enum class MeshFileFormat : int { MSH = 1, MED = 2, STL = 3, INP = 4 };

enum class SolverProfile : int { UNDEFINED = 0, CODE_ASTER = 1, ABAQUS = 2 };

enum class QualityMeasure : int {
    MIN_SJ = 1, MIN_SICN = 2, MIN_SIGE = 3, GAMMA = 4, MIN_ISOTROPY = 5, ANGLE_SHAPE = 6,
};

// Dimension of a shape; throws LumarcException "Unknown ElementShape" for a
// value outside 1 to 18.
int GetElementDimension(ElementShape shape);
// The same mapping, -1 instead of throwing.
int GetElementDimensionOrInvalid(ElementShape shape) noexcept;
// Node count of a shape; 0 for the value 0; throws "Unsupported element type"
// for any other value outside 1 to 18.
int GetElementNodeCount(ElementShape shape);
// The shapes of a dimension in the fixed order 1, 8, 2, 9, 3, 10, 16, 4, 11,
// 5, 12, 17, 6, 13, 18, 7, 14, 15.
std::vector<ElementShape> GetElementShapesOfDimension(int dimension);
// The first-order shape of a shape's family: LINE_2NODE for the 3-node line,
// TRIANGLE_3NODE for the 6-node triangle, QUADRANGLE_4NODE for the 8- and
// 9-node quadrangles, and so on for tetrahedra, hexahedra (20, 27 nodes),
// prisms (15, 18) and pyramids; a first-order shape and the point are their
// own. The value 0 for anything outside 1 to 18.
ElementShape GetFirstOrderShape(ElementShape shape) noexcept;
// ".msh", ".med", ".stl", ".inp"; throws "Unsupported mesh file format
// extension!" for any other value.
std::string GetMeshFileExtension(MeshFileFormat format);
bool IsSolverTypeCompatible(ElementShape shape, SolverElementType model) noexcept;

struct ElementShapeToModel {
    ElementShape Shape = static_cast<ElementShape>(0);
    SolverElementType ElementModel = SolverElementType::NOT_SPECIFIED;
    bool IsValid = false;

    ElementShapeToModel() = default;
    ElementShapeToModel(ElementShape shape, SolverElementType model);
};

struct Node {
    bool valid = false;
    std::uint64_t NodeId = 0;
    XYZ Position;

    Node() = default;
    Node(bool isValid, std::uint64_t id, const XYZ& position)
        : valid(isValid), NodeId(id), Position(position) {}
};

struct ElementReferences {
    int ComponentMeshId = -1;
    int ElementSetStorageID = -1;
    std::vector<int> AdditionalElementSetIds;
    bool WasFound = false;

    ElementReferences() = default;
    ElementReferences(const int& componentMeshId, const int& elementSetStorageId,
                      const std::vector<int>& additionalElementSetIds)
        : ComponentMeshId(componentMeshId),
          ElementSetStorageID(elementSetStorageId),
          AdditionalElementSetIds(additionalElementSetIds),
          WasFound(componentMeshId != -1 && elementSetStorageId != -1) {}
};

struct ElementAttributes {
    std::vector<double> degreesOfFreedom = std::vector<double>(6, 1.0);
    double weight = 0.0;
    GenericElementType genericElementType = GenericElementType::NOT_SPECIFIED;
    int dimension = 0;

    ElementAttributes() = default;
    ElementAttributes(std::vector<double> dofs, double w, GenericElementType type, int dim = 0)
        : degreesOfFreedom(std::move(dofs)), weight(w), genericElementType(type), dimension(dim) {}
};

struct Element {
    int ElementId = 0;
    std::vector<int> NodeIDs;
    Vorn::ElementShape ElementShape = static_cast<Vorn::ElementShape>(0);
    SolverElementType ElementModel = SolverElementType::NOT_SPECIFIED;
    Vorn::ElementReferences ElementReferences;
    ElementAttributes attributes;

    Element() = default;
    Element(int id, std::vector<int> nodeIds, Vorn::ElementShape shape, SolverElementType model,
            Vorn::ElementReferences references, ElementAttributes attrs)
        : ElementId(id),
          NodeIDs(std::move(nodeIds)),
          ElementShape(shape),
          ElementModel(model),
          ElementReferences(std::move(references)),
          attributes(std::move(attrs)) {}

    bool IsValid() const {
        return static_cast<int>(ElementShape) != 0 && !NodeIDs.empty() &&
               ElementReferences.ElementSetStorageID >= 1;
    }
};

struct ElementData {
    std::vector<int> nodeIds;
    std::vector<SolverElementType> elementModels;

    ElementData() = default;
    ElementData(std::vector<int> ids, std::vector<SolverElementType> models)
        : nodeIds(std::move(ids)), elementModels(std::move(models)) {}
};

// The elements of one mesh, by element ID. Elements are kept in a compact
// form (a mesh may hold millions of them): node lists of up to six nodes are
// stored inline, the degrees of freedom are shared between elements that
// have the same values, and an Element is built when one is asked for.
class ElementStorage {
public:
    ElementStorage() = default;

    // Inserts the element; an ID that is stored already keeps its element.
    void AddElement(Element element);
    // The same from the element's parts (no Element is built): references
    // without further sets, found when neither ID is -1.
    void AddElement(int id, const int* nodes, std::size_t nodeCount, Vorn::ElementShape shape,
                    SolverElementType model, int componentId, int setId, const std::vector<double>& dofs,
                    double weight, GenericElementType generic, int dimension);
    void TransferContents(const ElementStorage& other);
    // A copy of the stored element; a default Element when the ID is absent.
    Element GetElement(int id) const;
    void RemoveElement(int id);

    bool HasElement(int id) const { return _find(id) != nullptr; }
    // Shape and node list of a stored element, without building an Element.
    bool GetShapeAndNodes(int id, Vorn::ElementShape& shape, std::vector<int>& nodes) const;
    // Dimension of a stored element (-1 for an unknown shape or ID).
    int GetDimension(int id) const;
    // Solver type of a stored element (NOT_SPECIFIED for an absent ID),
    // without building an Element.
    SolverElementType GetSolverType(int id) const;
    // Component and element set of a stored element, without building an
    // Element; false when the ID is absent.
    bool GetComponentAndSet(int id, int& componentId, int& setId) const;
    void AppendAdditionalElementSetId(int id, int setId);
    // Takes the set out of the further sets of a stored element (nothing
    // for an absent ID or a set it does not list).
    void RemoveAdditionalElementSetId(int id, int setId);
    // The further element sets a stored element lists (none for an absent
    // ID), without building an Element.
    std::vector<int> GetAdditionalElementSetIds(int id) const;
    // Visits every element (as a built Element) in the storage's order.
    // The order is ascending ID, except for IDs kept apart (see below).
    template <typename Visitor>
    void ForEach(Visitor&& visit) const {
        for (std::size_t id = 0; id < m_dense.size(); ++id) {
            if (m_dense[id].used) visit(_build(static_cast<int>(id), m_dense[id]));
        }
        for (const auto& entry : m_sparse) visit(_build(entry.first, entry.second));
    }
    std::vector<int> GetIds() const;
    std::size_t Size() const { return m_count; }
    // Room for `count` elements; with the largest ID to come, IDs up to it
    // are stored without moving the records again.
    void Reserve(std::size_t count, std::size_t largestId = 0);
    void Clear() {
        std::vector<Record>().swap(m_dense);
        m_sparse.clear();
        m_count = 0;
        m_longNodeLists.clear();
    }

private:
    static constexpr int kInlineNodes = 6;
    // 52 bytes: node lists of up to six nodes inline, longer ones in
    // m_longNodeLists; degrees of freedom, weight and generic type as one
    // shared entry of m_attributes.
    struct Record {
        int inlineNodes[kInlineNodes] = {0, 0, 0, 0, 0, 0};
        int componentId = -1;
        int setId = -1;
        int model = 0;
        int attributes = 0;
        int extraSets = -1;  // index into m_extraSets, -1 for none
        std::int16_t shape = 0;
        std::int16_t dimension = 0;
        std::uint8_t nodeCount = 0;
        bool wasFound = false;
        bool used = false;  // a slot of m_dense that holds an element
    };
    struct SharedAttributes {
        std::vector<double> dofs;
        double weight = 0.0;
        GenericElementType generic = GenericElementType::NOT_SPECIFIED;
        bool operator==(const SharedAttributes& o) const {
            return weight == o.weight && generic == o.generic && dofs == o.dofs;
        }
    };
    const int* _nodes(int id, const Record& r, std::size_t& count) const;
    Element _build(int id, const Record& r) const;
    int _internAttributes(const std::vector<double>& dofs, double weight, GenericElementType generic);
    void _setNodes(int id, Record& r, const int* nodes, std::size_t count);

    const Record* _find(int id) const;
    Record* _find(int id) { return const_cast<Record*>(static_cast<const ElementStorage*>(this)->_find(id)); }
    // A fresh record for the ID; nullptr when the ID is stored already.
    Record* _insert(int id);

    // Element IDs are dense in practice (the master hands them out one after
    // the other), so the records of IDs below a bound that grows with the
    // number of elements lie in a vector indexed by ID, without a hash node
    // per element; other IDs (negative ones, or far beyond the others) in a
    // hash map.
    static constexpr std::size_t kDenseLimit = 64u * 1024u * 1024u;
    static constexpr std::size_t kDenseSlack = 65536;
    std::vector<Record> m_dense;
    std::unordered_map<int, Record> m_sparse;
    std::size_t m_count = 0;
    std::unordered_map<int, std::vector<int>> m_longNodeLists;
    std::vector<SharedAttributes> m_attributes;
    std::vector<std::vector<int>> m_extraSets;
};

struct MeshTransaction {
    int meshComponentId = -1;
    std::vector<int> removedElementIds;
    std::vector<int> orphanedNodeIds;
    std::vector<int> elements;
    std::vector<std::vector<int>> connectivity;
    std::vector<int> existingNodes;
    std::vector<double> addedNodes;
    // Existing nodes the edit moved: ID, x, y, z of the new position per
    // node, as addedNodes lists new ones. Only a surface fill's placement
    // moves nodes: skin nodes (listed in existingNodes too) where the fill
    // holds them elsewhere, and nodes near them inside the master's volume
    // elements that keep those sound (MasterMesh::ExtendComponentMesh).
    std::vector<double> movedNodes;
};

class ElementCoupling {
public:
    ElementCoupling(int meshComponentId, int masterNodeId)
        : m_meshComponentId(meshComponentId), m_masterNodeId(masterNodeId) {}

    int GetMeshComponentId() const { return m_meshComponentId; }
    int GetMasterNodeId() const { return m_masterNodeId; }
    std::set<int> GetRepresentationBeamIds() const { return m_beamIds; }
    const std::set<int>& GetNodeIDs() const { return m_slaveNodeIds; }
    const std::vector<double>& GetWeights() const { return m_weights; }

    void SetSlaveNodes(const std::set<int>& ids) { m_slaveNodeIds = ids; }
    void SetRepresentationBeamIds(const std::set<int>& ids) { m_beamIds = ids; }
    void SetWeights(const std::vector<double>& weights) { m_weights = weights; }

    bool IsKinematicCoupling() const { return m_weights.size() == 6; }
    std::string BuildReport() const;
    void LogElementCoupling() const;

private:
    int m_meshComponentId;
    std::set<int> m_beamIds;
    int m_masterNodeId;
    std::set<int> m_slaveNodeIds;
    std::vector<double> m_weights;
};

class AnalysisDeckSettings {
public:
    AnalysisDeckSettings() = default;
    void SetSolverProfile(SolverProfile profile) { m_profile = profile; }
    SolverProfile GetSolverProfile() const { return m_profile; }
    void TransferContents(const AnalysisDeckSettings& other) { m_profile = other.m_profile; }

private:
    SolverProfile m_profile = SolverProfile::CODE_ASTER;
};

template <typename T>
struct ValueRange {
    T min{};
    T max{};
    ValueRange() = default;
    explicit ValueRange(const std::unordered_set<T>& values) {
        bool first = true;
        for (const T& v : values) {
            if (first || v < min) min = v;
            if (first || v > max) max = v;
            first = false;
        }
    }
};

template <typename T>
struct ValueSet {
    std::unordered_set<T> values;
    explicit ValueSet(std::vector<T> list) : values(list.begin(), list.end()) {}
    std::size_t Length() const { return values.size(); }
};

struct Quality2DResult {
    std::vector<int> ElementIDs;
    std::vector<double> ElementsQuality;
};

}  // namespace Vorn
