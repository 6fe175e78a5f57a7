#pragma once
// The one mesh of the model that everything refers to. All nodes and elements
// live in the gmsh model "DefaultMasterMesh"; beside it the master mesh keeps
// the element storage, component meshes, named node and element sets,
// couplings, the node repository, the deck settings and the map from nodes to
// the elements that use them.
//
// Layout of the gmsh model kept by this class: every node lies in the
// discrete point entity of the group "_CREATED_NODES". Elements lie in
// discrete entities that hold no nodes, one per element type and block of
// kElementChunk consecutive element IDs, so that no entity ever holds two
// element types: gmsh 4.8 takes the type of an entity's first element of a
// family (triangles, quadrangles, tetrahedra, ...) for all of them, so a
// 3-node and a 6-node triangle in one entity lose the second type in every
// query and file, and reading them by type overruns gmsh's buffers. The
// entities belong to the dimension's group, so that every element of a
// file lies in a physical group (readers such as meshio refuse a file whose
// element blocks are only partly in groups): the group's own entity takes
// the first block of lines, surfaces and volumes, later blocks get entities
// added to the group; point elements get point entities of their own in the
// group "_CREATED_NODES" beside the node entity (a model saved before they
// did has them joined to it when it is read). Entities emptied by deletions
// stay in their group and take the next new block of their dimension after
// a reload. gmsh 4.8 cannot remove single elements, so deleting elements
// clears the blocks they lie in and adds the survivors back under their own
// tags; the cost follows the block size, not the size of the mesh.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "mesh/Entities/ComparisonCondition.h"
#include "mesh/Entities/MasterMeshStructure/ComponentMesh.h"
#include "mesh/Entities/MasterMeshStructure/MeshReference.h"
#include "mesh/Entities/MasterMeshStructure/NodeElementMap.h"
#include "mesh/Entities/MasterMeshStructure/NodeRepository.h"
#include "mesh/Entities/Mesh.h"

namespace Vorn {

struct CurvedMeshReader;

struct FullySelectedCoupling;
struct EditRenames;

using ShapeModelMap = std::unordered_map<ElementShape, SolverElementType>;

class MasterMesh : public Mesh {
public:
    static MasterMesh& getInstance();
    static void deleteInstance();
    static bool HasInstance();
    static int GetPhysicalGroupId(const std::string& name, ElementDimension dimension);

    ~MasterMesh() override;
    MasterMesh(const MasterMesh&) = delete;
    MasterMesh& operator=(const MasterMesh&) = delete;

    // Sets, component meshes and couplings.
    // The set replaces one with that ID; the IDs are not refused (an element
    // ID the master mesh does not hold is logged at ERROR and kept).
    NodeSet* CreateNodeSet(int id, const std::unordered_set<int>& nodeIds);
    ElementSet* CreateElementSet(int id, const std::unordered_set<int>& elementIds);
    // Inserts a loaded set under a new ID (false, nothing inserted, for a
    // known one). IDs that name no element or node of the master mesh are
    // kept, with one WARN naming the first of them.
    bool InsertMeshReference(MeshReference reference);
    // The IDs among ids that name no element (no node) of the master mesh, in
    // ascending order; one an edit deleted names none.
    std::vector<int> UnknownElementIds(const std::unordered_set<int>& ids) const;
    std::vector<int> UnknownNodeIds(const std::unordered_set<int>& ids);
    // Refuses members that name nothing: when any of ids names no element
    // (type ELEMENT_SET) or no node of the master mesh, logs at ERROR and
    // throws std::invalid_argument "<context><n> of the <m> element (node)
    // ID(s) <what> name no element (node) of the master mesh: <the first
    // ten>; <outcome>".
    void RequireSetMembers(MeshReferenceType type, const std::unordered_set<int>& ids, const std::string& context,
                           const std::string& what, const std::string& outcome, const char* function);
    // A set edited by hand: the set `id` holds exactly `ids` (element IDs of
    // an element set, node IDs of a node set) from now on, by the rule its
    // other members follow: added elements list the set as those of
    // CreateElementSet do, so that the edits carry them and a deletion takes
    // them out, and removed ones no longer list it. Refused before anything
    // changes: a set the master mesh does not hold or one of another type
    // (LumarcException), and an added ID that names nothing
    // (std::invalid_argument, RequireSetMembers); IDs the set holds already
    // may stay (a loaded set keeps what its file named). The change runs in
    // the edit frame: false, logged, when it fails.
    bool ReplaceMeshSetMembers(int id, MeshReferenceType type, const std::unordered_set<int>& ids);
    // False (nothing inserted) for a known ID, a component without element
    // sets of its own (an ID below 1) or one whose asset file another
    // component writes.
    bool InsertMeshComponent(ComponentMesh component);
    MeshReference* GetMeshSet(int id);
    ComponentMesh* GetComponentMesh(int id);
    bool DeleteMeshSet(int id);
    bool DeleteMeshComponent(int id);
    // The list becomes the valid couplings given (at least one beam, a known
    // component whose 1D element set holds every beam). A coupling that is
    // not valid is dropped with one WARN naming it; its beams stay as plain
    // elements (a load never deletes an element it read).
    void SetKinematicCouplings(const std::vector<ElementCoupling>& couplings);
    void SetDistributingCouplings(const std::vector<ElementCoupling>& couplings);

    // Placing a standalone mesh as (part of) a component mesh. The placement
    // takes the source's gmsh model (also in a preview) and records where
    // it went on the source and its copies (Mesh::RecordPlacement); a source
    // whose elements an earlier placement took is refused (LumarcException),
    // changing nothing, as it would bring nothing. The solver type of an
    // element is that of its shape in models (NOT_SPECIFIED when missing).
    // Every node gets a new ID, except in a surface fill (Mesh::IsSurfaceFill):
    // there a node whose tag names a node of the fill's skin
    // (Mesh::GetFillSkinNodes), active in the master at exactly its
    // coordinates, is that node, listed in the transaction's existing nodes
    // (a preview lists it the same way). So is a skin node that is a midside
    // node of the fill's 10-node tetrahedra and that the fill and the master
    // hold at different places (the fill's mend moved it, or another
    // placement moved the master's since the fill was made): both take one
    // of the two places, or one between them, where the elements of each
    // around it stay sound, mended where needed (CurvedNodeMoves.h), last
    // as one mesh whose skin midside nodes near it may move too; the
    // master's nodes that moves are listed, with their new coordinates, in
    // the transaction's moved nodes. Where nothing holds, the placement is
    // refused (LumarcException naming the node), changing nothing.
    ComponentMesh* ExtendComponentMesh(ComponentMesh& target, const Mesh& source, ShapeModelMap models,
                                       bool preview);

    // Adding, deleting and querying nodes and elements. A position that is
    // not finite, and a degree of freedom or weight of AddElements that is
    // not, throws std::invalid_argument before anything changes.
    std::vector<Node> AddNodes(std::vector<XYZ>& positions, bool preview);
    Node AddNode(XYZ position, bool preview);
    // Elements go only into a component mesh the master mesh holds (one with
    // element sets of its own); any other component ID is refused, with
    // preview too.
    MeshTransaction AddElements(int componentId, std::vector<ElementShape> shapes,
                                std::vector<int> existingNodes, std::vector<double> addedNodes,
                                std::vector<ElementData> data, std::vector<SolverElementType> solverTypes,
                                ElementAttributes attributes, bool preview);
    MeshTransaction AddElement(int componentId, ElementShape shape, ElementData data);
    bool DeleteNodes(std::unordered_set<int> nodeIds, std::vector<Element>& affectedElements,
                     std::unordered_set<int>& orphanedNodeIds, bool removeOrphans);
    // Deleting elements (and so deleting nodes) also takes deleted beams out
    // of their couplings, with their slave nodes; a coupling left without
    // beams is removed with a WARN.
    bool DeleteElements(std::unordered_set<int> elementIds, std::unordered_set<int>& orphanedNodeIds,
                        bool removeOrphans);
    std::vector<std::uint64_t> GetAllNodeIDs();
    std::vector<std::uint64_t> GetActiveNodeIDs();
    std::vector<std::uint64_t> GetDeletedNodeIDs();
    Element GetElementDefinition(int elementId) override;
    std::vector<Element> GetAllElements() override;

    // Edits that rebuild or copy elements (MasterMeshMirror.cpp,
    // MasterMeshTranslate.cpp, MasterMeshMerge.cpp). Each validates its whole
    // input before the first change (nodes, elements and the target
    // component exist, every element it rebuilds lies in the element set of
    // a component mesh of the master mesh, shapes are first-order, points,
    // normals and vectors hold three finite values, a normal is not zero, a
    // tolerance is finite and not negative, every position it computes lies
    // within single precision), runs in the edit frame and reports a failure
    // as its empty result after logging it, except that a number it cannot
    // use throws std::invalid_argument (logged the same way); `models`
    // gives the solver types of rebuilt shapes and receives the first-order
    // shapes it lacks. Rebuilt elements are new elements with new IDs, and
    // every element an edit deletes is rebuilt unless it collapses; the
    // couplings then name the rebuilt beams and the nodes that replaced
    // merged or moved ones, an element set that held an old element holds
    // the element rebuilt from it (a collapsed one leaves it), and a node
    // set holds a merged node's survivor and a moved node's new node in its
    // place (see EditRenames). Previews change nothing and number as the
    // same call would.
    std::vector<Node> MirrorNodes(std::vector<int> nodeIds, std::vector<float> planePoint,
                                  std::vector<float> planeNormal, ShapeModelMap& models, bool preview);
    std::vector<MeshTransaction> MirrorElements(int componentId, std::vector<int> elementIds,
                                                std::vector<float> planePoint, std::vector<float> planeNormal,
                                                ShapeModelMap& models, bool preview);
    // Every node it creates is reported: the added-node list of each add
    // transaction holds the new nodes of the rebuilt elements (once per
    // element that uses one), then once each the new nodes that no rebuilt
    // element uses (a given node that no element uses, a repeated ID). When
    // no element is rebuilt, those come in one transaction of their own with
    // meshComponentId -1 and nothing else. On a failure after the first
    // change, returns what it gathered so far.
    std::vector<MeshTransaction> TranslateNodes(std::vector<int> nodeIds, std::vector<float> translation,
                                                ShapeModelMap& models, bool preview);
    std::vector<MeshTransaction> MergeNodes(std::unordered_set<int> nodeIds, int targetNodeId,
                                            ShapeModelMap& models, bool preview);
    // Merges the nodes of the selected elements that lie within the
    // tolerance of one another (chained) onto the smallest ID of each group;
    // a tolerance of 0 merges nodes at the same position only.
    std::vector<MeshTransaction> MergeByElements(const std::vector<int>& elementIds, double tolerance,
                                                 ShapeModelMap& models, bool preview);

    // Export and node-to-element connections. ExportMeshFile writes the
    // master mesh into the mesh export directory as <file name><extension>
    // (componentId -1; any other writes nothing and gives false): true only
    // when the whole file is in place (one INFO line names it), otherwise
    // false with one ERROR naming the file and the reason, and the file an
    // earlier export wrote stays.
    bool ExportMeshFile(MeshFileFormat format, int componentId);
    void SyncNodeIdToElementConnections();
    bool IsNodeOrphan(int nodeId) const;

    // Free boundary of a selection.
    std::vector<std::array<int, 2>> GetFreeElementEdges(const std::vector<int>& elementIds);
    std::vector<ElementData> GetFreeElementFaces(const std::vector<int>& elementIds);

    // Copy- and cut-paste into another component mesh (MasterMeshCopyPaste.cpp).
    // Every listed node is duplicated at its position. Copy-paste adds copies
    // of the elements over copies of their nodes; cut-paste re-creates them
    // over their own nodes and deletes the old ones. Couplings whose beams are
    // all selected follow the elements. Unknown or inactive IDs, shapes other
    // than the eight first-order ones and an unknown target component are
    // refused before anything changes, and so is a cut that takes some of a
    // coupling's beams into another component without the coupling (it
    // would name beams of two components). A cut-paste's element sets and
    // couplings follow the re-created elements; a copy joins no set and a
    // partly copied coupling stays as it was. On failure: a transaction
    // with meshComponentId -1.
    MeshTransaction CopyPaste_CutPaste_ElementsAndNodes(const std::unordered_set<int>& nodeIds,
                                                        const std::unordered_set<int>& elementIds,
                                                        int targetComponentId, ShapeModelMap& models, bool cutPaste);

    // Reversing normals and 2D quality (MasterMeshNormals.cpp).
    // Re-creates each triangle and quadrangle with its node order reversed
    // (new ID, same component and element sets) and deletes the old ones; one transaction per
    // component, the last one listing every removed ID. reversedIds receives
    // the reversed IDs. Throws std::invalid_argument for an empty list and
    // LumarcException for an unknown ID or another shape (nothing changed),
    // or when the old elements cannot be deleted (the new ones are removed
    // again).
    std::vector<MeshTransaction> ReverseNormals(const std::vector<int>& elementIds, std::vector<int>& reversedIds,
                                                ShapeModelMap& models);
    // Elements whose measure lies strictly below (LESS_THAN) or above
    // (GREATER_THAN) the threshold, by ID; the first-order triangles and
    // quadrangles among the IDs, or with no IDs every 2D element of the
    // master model. The measures are gmsh's (mesh/Operations/ElementQuality.h);
    // a value beyond float's range (the angleShape of a collapsed triangle,
    // the most negative double) is kept as the infinity of its sign. Throws
    // std::invalid_argument for a measure outside 1 to 6.
    std::map<int, float> CheckQuality2D(QualityMeasure measure, ComparisonCondition condition, double threshold,
                                        const std::vector<std::uint64_t>& elementIds);

    // Accessors.
    NodeRepository* GetNodeRepositoryPtr() { return m_nodeRepository.get(); }
    ElementStorage* GetElementStoragePtr() { return &m_elementStorage; }
    AnalysisDeckSettings* GetAnalysisDeckSettingsPtr() { return &m_analysisDeckSettings; }
    std::vector<ElementCoupling> GetKinematicCouplings() const { return m_kinematicCouplings; }
    std::vector<ElementCoupling> GetDistributingCouplings() const { return m_distributingCouplings; }
    const NodeElementMap& GetNodeToElementsMap() const { return m_nodeToElements; }
    const std::map<int, ComponentMesh>& GetComponentMeshes() const { return m_componentMeshes; }
    const std::map<int, ElementSet>& GetElementSets() const { return m_elementSets; }
    const std::map<int, NodeSet>& GetNodeSets() const { return m_nodeSets; }
    // Largest node and element tags of the master model, tracked as nodes and
    // elements are added (deleted tags are not handed out again).
    std::size_t GetMaxNodeTag() const { return m_maxNodeTag; }
    std::size_t GetMaxElementTag() const { return m_maxElementTag; }
    int GetNodesEntityTag() const { return m_nodesEntity; }
    int GetDimensionEntityTag(int dimension) const;

    // Called by the session after a gmsh restart: finds the groups again (or
    // creates them in an empty model).
    void AfterSessionReset(bool reloaded);

    // The nodes and elements of the master model (which must be current),
    // elements by gmsh type in tag order, leaving out the listed elements. A
    // session restart keeps one in memory in case its backup file cannot be
    // read back.
    struct ModelCopy {
        std::vector<std::size_t> nodeTags;
        std::vector<double> coord;
        std::map<int, std::pair<std::vector<std::size_t>, std::vector<std::size_t>>> elements;
        std::size_t ElementCount() const;
    };
    ModelCopy CopyModel(const std::unordered_set<int>& leftOut = {}) const;
    // Puts a copy into the master model (current, holding no mesh) in the
    // layout above.
    void RestoreModel(const ModelCopy& copy);

private:
    MasterMesh();

    void _createPhysicalGroups();
    static int _createAllNodesPhysicalGroup(std::string name, const std::unordered_set<int>& nodeIds);
    static int _createPhysicalGroupForElementsOfDimension(std::string name,
                                                          const std::unordered_set<int>& elementIds,
                                                          int dimension);
    void _addNodesToModel(const std::vector<Node>& nodes, bool addToModel);
    // The same for nodes given as gmsh tags and coordinates.
    void _addNodesToModel(const std::vector<std::size_t>& tags, const std::vector<double>& coord, bool addToModel);
    void _addElementsToDimensionEntity(const std::vector<int>& elementTags,
                                       const std::vector<std::uint64_t>& nodeTags, ElementShape shape);
    ElementSet* _getComponentElementSet(ComponentMesh& component, ElementShape shape);
    void _addElementToShapeBatch(ElementShape shape, SolverElementType model, int componentId,
                                 const std::vector<int>& nodeIds,
                                 std::unordered_map<int, std::vector<ElementData>>& batch,
                                 const std::string& operationName);
    // The element-batch writer of every edit that adds elements (defined in
    // MasterMeshEditFrame.h): `count` elements of one shape into the master
    // model, the element storage, the set and the node-to-element map, each
    // recorded in the transaction; with preview only recorded.
    template <typename IdOf, typename NodesOf, typename ModelOf>
    void _writeElements(ElementShape shape, int componentId, ElementSet* set, std::size_t count, IdOf idOf,
                        NodesOf nodesOf, ModelOf modelOf, const ElementAttributes& attributes, bool preview,
                        MeshTransaction& transaction);
    // AddElements numbering from `next` (advanced past the added elements;
    // without preview never below the largest element tag + 1, so that the
    // previews of one edit never share an ID). An edit that has checked its
    // nodes itself (or creates them first, which a preview does not) passes
    // checkNodes false.
    MeshTransaction _addElements(int componentId, const std::vector<ElementShape>& shapes,
                                 std::vector<int> existingNodes, std::vector<double> addedNodes,
                                 const std::vector<ElementData>& data, ElementAttributes attributes, bool preview,
                                 std::size_t& next, bool checkNodes);
    // The edits' batch (component -> eight entries in the first-order shape
    // order) added component by component in ascending ID order, one
    // transaction each appended to `result`, every one carrying the given
    // existing and added nodes; rebuilt elements get the edits' attributes.
    void _addBatch(const std::unordered_map<int, std::vector<ElementData>>& batch,
                   const std::vector<int>& existingNodes, const std::vector<double>& addedNodes, bool preview,
                   std::vector<MeshTransaction>& result);
    // Nodes for the positions, numbered from the largest node tag + 1 and
    // rounded to six decimals; added to the model unless preview. Throws on
    // a non-finite position (std::invalid_argument) or when the IDs would
    // leave the int range.
    std::vector<Node> _createNodes(std::vector<XYZ>& positions, bool preview);
    // Refuses (with "<operation>: node ID <id> does not exist.") the first
    // listed node that is not an active node of the master mesh.
    void _requireNodes(const std::vector<int>& nodeIds, const char* operation, const char* function);
    // Refuses an element that an edit cannot rebuild or copy: one the master
    // mesh does not hold ("<operation>: element ID <id> does not exist.") or
    // one in no element set of a component mesh of the master mesh
    // ("<operation>: element <id> is in no component mesh of the master
    // mesh.": its component is unknown or its element set does not hold
    // it), so that the edit changes nothing.
    void _requireEditableElement(int elementId, const char* operation, const char* function);
    // True when anything follows an edit's renames: a coupling, an element
    // set or a node set (an edit skips building its renames otherwise).
    bool _hasRenameFollowers() const;
    // After the additions of an edit without preview and before it deletes
    // the old elements: the couplings name the beams and nodes that replace
    // those the edit removes, every element set that holds an old element
    // holds the element rebuilt from it as well (the deletion then takes the
    // old one out), and every node set that holds a replaced node holds its
    // replacement instead (see EditRenames).
    void _followRenames(const EditRenames& renames, const char* function);
    // The deletion behind DeleteElements. The edits that rebuild what they
    // delete leave the couplings to their renames (updateCouplings false).
    bool _deleteElements(std::unordered_set<int> elementIds, std::unordered_set<int>& orphanedNodeIds,
                         bool removeOrphans, bool updateCouplings);
    // Positions of existing nodes, in the order given (one bulk read of the
    // model when the list is long).
    std::vector<XYZ> _nodePositions(const std::vector<int>& nodeIds);
    // Copy- and cut-paste of a validated selection; the transaction of the
    // addition.
    MeshTransaction _copyElementsTo(int targetComponentId, const std::vector<Element>& elements,
                                    ShapeModelMap& models);
    MeshTransaction _moveElementsTo(int targetComponentId, const std::vector<Element>& elements,
                                    ShapeModelMap& models);
    // Builds and stores the couplings of pasted beams: the new ID of a beam is
    // that of the line record at lineOffset + its place among the selection's
    // lines (lineIndex).
    void _applyCouplingMigrations(const std::vector<FullySelectedCoupling>& couplings,
                                  const MeshTransaction& transaction, int lineOffset,
                                  const std::unordered_map<int, int>& lineIndex, int targetComponentId,
                                  bool cutPaste, const std::unordered_map<int, int>& nodeIdMap);
    void _dropNodeIds(const std::unordered_set<int>& nodeIds);
    void _removeAllElementReferences(const std::vector<Element>& elements);
    std::vector<ElementCoupling> _filterValidCouplings(const std::vector<ElementCoupling>& couplings,
                                                       const std::string& label);
    void _removeCouplingsOfComponent(int componentId, std::vector<ElementCoupling>& couplings);

    // gmsh model upkeep.
    int _blockEntity(int type, std::size_t elementId);
    // Adds the entities to the group of their dimension (none without one).
    void _addEntitiesToGroup(int dimension, const std::vector<int>& entities);
    void _addElementsInBlocks(int type, const std::vector<std::size_t>& tags,
                              const std::vector<std::size_t>& nodes);
    void _findGroupTags();
    void _removeElementsFromModel(const std::vector<Element>& removed);
    void _normalizeModel(const std::unordered_set<int>& removedIds);
    void _refreshModelState();
    void _collectFreeEntities();
    bool _nodeExists(int nodeId);
    // The master's elements around its nodes as CurvedNodeMoves reads them
    // (the master model current): nodes by ID, elements by ID, the nodes of
    // `skin` on the skin.
    CurvedMeshReader _curvedReader(std::shared_ptr<const std::unordered_set<int>> skin);
    // Puts the listed master nodes at the given coordinates (ID, x, y, z per
    // node) in the gmsh model.
    void _setNodeCoordinates(const std::vector<double>& nodes);

    static MasterMesh* s_instance;
    static constexpr std::size_t kElementChunk = 65536;

    int m_nodesEntity = -1;
    int m_1DEntity = -1;
    int m_2DEntity = -1;
    int m_3DEntity = -1;
    // Element blocks: (gmsh element type, element ID / kElementChunk) ->
    // entity tag.
    std::map<std::pair<int, int>, int> m_blockEntities;
    // Empty entities of each dimension's group, taken by new blocks first.
    std::vector<int> m_freeEntities[4];
    int m_groupTags[4] = {-1, -1, -1, -1};
    std::map<int, ComponentMesh> m_componentMeshes;
    std::map<int, ElementSet> m_elementSets;
    std::map<int, NodeSet> m_nodeSets;
    std::vector<ElementCoupling> m_kinematicCouplings;
    std::vector<ElementCoupling> m_distributingCouplings;
    std::unique_ptr<NodeRepository> m_nodeRepository;
    AnalysisDeckSettings m_analysisDeckSettings;
    NodeElementMap m_nodeToElements;

    std::size_t m_maxNodeTag = 0;
    std::size_t m_maxElementTag = 0;
    // Elements of the master model that the element storage does not hold
    // (unknown elements of a loaded model); kept so that rebuilding an entity keeps them in the model.
    ElementStorage m_modelOnlyElements;
    // False when nodes or elements of the model lie outside the layout above
    // (a model read from a foreign file); the first deletion then moves them.
    bool m_modelNormalized = true;
};

// Rewrites the five-node pyramids of an Abaqus INP file as eight-node reduced
// hexahedra whose top face is collapsed onto the apex.
bool _convertPyramidElementsToReducedHexInAbaqusInp(const std::string& path);
// Writes each element of the element blocks of an Abaqus INP file under the
// Abaqus type of its solver type (AbaqusElementTypeFor, MeshFileWriters.h):
// a block whose elements carry several types becomes one block per type, in
// the order of their first elements, each with the block's other
// parameters (its ELSET among them). An element whose solver type names no
// Abaqus element (none given, a Code_Aster type) keeps the block's type. A
// comment or keyword line ends a block. The file is rewritten only when a
// type changes; runs before the pyramid pass. Throws std::runtime_error
// when the file cannot be read or rewritten, and, before anything is
// written, when a solver type has no Abaqus element of its element's node
// count.
void _writeSolverElementTypesInAbaqusInp(const std::string& path,
                                         const std::function<SolverElementType(int elementId)>& solverTypeOf);
std::string TrimWhitespace(const std::string& text);
std::vector<std::string> SplitByComma(const std::string& text);

}  // namespace Vorn
