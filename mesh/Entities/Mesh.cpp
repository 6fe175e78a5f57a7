/*
 * Implements Mesh on top of the gmsh session: each mesh names one gmsh model, and most methods
 * first make that model current through MeshEngineWrapper, because the gmsh calls act on whichever
 * model is current. Model lifetime rides on a ModelOwnership shared by every copy of a mesh; its
 * destructor removes the model once the last copy lets go. Elements read from gmsh are cached in
 * m_elementStorage, which the border and boundary queries read. Border edges of a selection are
 * found by edge counting, chained into node paths and turned into geometry wires.
 */
#include "mesh/Entities/Mesh.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "core/Diagnostics/LumarcException.h"
#include "core/Log/Log.h"
#include "geomkit/GEOM_Object.h"
#include "mesh/Entities/FileNames.h"
#include "mesh/Entities/MasterMeshStructure/MasterMesh.h"
#include "mesh/Entities/MeshFileWriters.h"
#include "mesh/GmshApi.h"
#include "mesh/MeshEngineWrapper.h"
#include "mesh/Operations/MeshHelper.h"

namespace Vorn {

namespace {

// Puts first in the upper 32 bits and second, cast to unsigned, in the lower 32, so (3, 5) hashes
// 3<<32 ^ 5; the unsigned cast keeps a negative second from sign-extending over the first's bits.
struct PairHash {
    std::size_t operator()(const std::pair<int, int>& p) const noexcept {
        return std::hash<long long>()((static_cast<long long>(p.first) << 32) ^
                                      static_cast<unsigned int>(p.second));
    }
};

// Tags arrive as size_t and are narrowed to int; the gmsh type number is cast to ElementShape as
// is.
Element BuildElementFromGmsh(std::size_t tag, int type, const std::size_t* nodes, std::size_t count)
{
    Element element;
    element.ElementId = static_cast<int>(tag);
    element.NodeIDs.reserve(count);
    for (std::size_t i = 0; i < count; ++i) element.NodeIDs.push_back(static_cast<int>(nodes[i]));
    element.ElementShape = static_cast<ElementShape>(type);
    return element;
}

// The error_code overload makes a missing or unreadable path yield false instead of throwing.
bool IsExistingRegularFile(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// The master mesh's model name is fixed; the live instance's name is checked
// as well in case it ever differs.
bool IsMasterModelName(const std::string& name)
{
    if (name == "DefaultMasterMesh") return true;
    return MasterMesh::HasInstance() && name == MasterMesh::getInstance().GetModelName();
}

// Linear search over every model name in the session.
bool GmshModelExists(const std::string& name)
{
    std::vector<std::string> names;
    Gmsh::model::list(names);
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

// Held through a shared_ptr by a mesh and all its copies, so its destructor runs once, when the
// last of them releases it.
class Mesh::ModelOwnership {
public:
    explicit ModelOwnership(std::string name) : m_name(std::move(name)) {}
    ModelOwnership(const ModelOwnership&) = delete;
    ModelOwnership& operator=(const ModelOwnership&) = delete;

    // Runs from destructors (also while Python tears its objects down), so
    // it never throws. The model that was current stays current.
    ~ModelOwnership()
    {
        try {
            // Nothing to remove without a name, for the master mesh's model, or once gmsh is
            // finalized.
            if (m_name.empty() || IsMasterModelName(m_name) || !Gmsh::isInitialized()) return;
            if (!GmshModelExists(m_name)) return;  // removed already, or gone with a session reset
            std::string current;
            // gmsh removes the current model, so the mesh's model is made current for the removal
            // and the previous one restored afterwards if it still exists.
            Gmsh::model::getCurrent(current);
            Gmsh::model::setCurrent(m_name);
            Gmsh::model::remove();
            if (current != m_name && GmshModelExists(current)) Gmsh::model::setCurrent(current);
        } catch (const std::exception& e) {
            // Errors are logged, and anything not derived from std::exception is swallowed, so the
            // destructor never throws.
            VORN_LOG_WARN("Could not remove the gmsh model " + m_name + " of a destroyed mesh: " + e.what(),
                          "Vorn::Mesh::ModelOwnership::~ModelOwnership");
        } catch (...) {
        }
    }

    // The last placement of the model into the master mesh (see
    // Mesh::RecordPlacement).
    int placedComponentId = 0;
    bool placedElements = false;

private:
    std::string m_name;
};

// A fresh ownership record replaces the old one, so the placement record starts again at 0/false;
// dropping the old pointer removes the previously owned model if this mesh was its last holder,
// while copies made earlier keep the old record.
void Mesh::takeOwnershipOfModel()
{
    if (m_modelName.empty() || IsMasterModelName(m_modelName)) {
        m_ownedModel.reset();
        return;
    }
    m_ownedModel = std::make_shared<ModelOwnership>(m_modelName);
}

// Const because the record lives in the shared ownership object, where every copy of the mesh sees
// it.
void Mesh::RecordPlacement(int componentId, bool broughtElements) const
{
    if (!m_ownedModel) return;
    m_ownedModel->placedComponentId = componentId;
    m_ownedModel->placedElements = broughtElements;
}

int Mesh::GetPlacedComponentId() const
{
    return m_ownedModel ? m_ownedModel->placedComponentId : 0;
}

bool Mesh::IsUsedUp() const
{
    if (!m_ownedModel || !m_ownedModel->placedElements) return false;
    // Called only for its side effect before gmsh is queried; the result is discarded.
    MeshEngineWrapper::getInstance();
    if (!GmshModelExists(m_modelName)) return true;
    // The model was made again (an activation makes a missing model, empty):
    // used up unless something filled it since.
    std::string current;
    // The current model is switched for the query and restored on both the normal and the
    // exception path, the exception then being rethrown.
    Gmsh::model::getCurrent(current);
    Gmsh::model::setCurrent(m_modelName);
    std::vector<int> types;
    try {
        Gmsh::model::mesh::getElementTypes(types, -1, -1);
    } catch (...) {
        if (current != m_modelName && GmshModelExists(current)) Gmsh::model::setCurrent(current);
        throw;
    }
    if (current != m_modelName && GmshModelExists(current)) Gmsh::model::setCurrent(current);
    return types.empty();
}

// A model is created only on request; the generated name is added to gmsh and this mesh owns it.
Mesh::Mesh(bool createModel)
{
    if (createModel) {
        MeshEngineWrapper::getInstance();
        m_modelName = MeshEngineWrapper::GenerateMeshModelName();
        VORN_LOG_DEBUG("Creating new mesh model with name: " + m_modelName, "Vorn::Mesh::Mesh");
        Gmsh::model::add(m_modelName);
        takeOwnershipOfModel();
    }
}

// Marks the mesh invalid and logs; no gmsh model is created or owned.
Mesh::Mesh(const std::string& errorMessage)
{
    m_valid = false;
    m_errorMessage = errorMessage;
    VORN_LOG_ERROR("Mesh creation failed: " + errorMessage, "Vorn::Mesh::Mesh");
}

void Mesh::ClearMesh()
{
    MeshEngineWrapper& wrapper = MeshEngineWrapper::getInstance();
    // Decided before the name changes, because afterwards IsMasterModelName would test the new
    // generated name.
    const bool master = IsMasterModelName(m_modelName);
    wrapper.RemoveMesh(*this);
    // The fill marks are dropped because the fresh model holds none of the skin nodes they refer
    // to.
    m_fillSkinNodes.reset();
    m_fillMovedSkinNodes.reset();
    m_modelName = MeshEngineWrapper::GenerateMeshModelName();
    Gmsh::model::add(m_modelName);
    // For any other mesh, the old ownership released here finds its model already gone and does
    // nothing, since the destructor checks that the model exists.
    if (!master) takeOwnershipOfModel();
}

bool Mesh::LoadMesh(std::string directory, MeshFileFormat format)
{
    const std::string extension = GetMeshFileExtension(format);
    const std::string path = directory + "/" + SafeFileStem(m_fileName) + extension;
    // Thrown before the try, so a missing file reaches the caller as an exception while load
    // failures return false.
    if (!IsExistingRegularFile(path)) throw LumarcException(std::string("Mesh file does not exist: ") + path);
    try {
        MeshEngineWrapper& wrapper = MeshEngineWrapper::getInstance();
        wrapper.ActivateMesh(*this);
        m_sourceMeshFormat = format;
        m_sourceMeshPath = path;
        m_fillSkinNodes.reset();
        m_fillMovedSkinNodes.reset();
        // gmsh opens into the current model only when it is empty, and names
        // the model after the file. A model of that name held by this mesh
        // would otherwise stay behind as a second model of the same name.
        if (m_modelName == SafeFileStem(m_fileName)) Gmsh::model::remove();
        Gmsh::open(path);
        VORN_LOG_DEBUG("LoadMesh loaded mesh from " + path, "Vorn::Mesh::LoadMesh");
        // gmsh names the model it opened after the file's base name.
        std::string current;
        Gmsh::model::getCurrent(current);
        // Falls back to the file name when gmsh reports no current model name.
        const std::string loaded = current.empty() ? m_fileName : current;
        // Ownership is retaken only when the name changed; when gmsh kept the same name, the
        // existing ownership still covers it.
        if (loaded != m_modelName) {
            m_modelName = loaded;
            takeOwnershipOfModel();
        }
        return true;
    } catch (const std::exception& e) {
        VORN_LOG_ERROR_EX("Failed to load mesh!", e, "Vorn::Mesh::LoadMesh");
        return false;
    }
}

std::string Mesh::WriteMesh(const std::string& directory, MeshFileFormat format) const
{
    MeshEngineWrapper::getInstance().ActivateMesh(*this);
    if (directory.empty()) {
        VORN_LOG_ERROR("Mesh directory was not set, we are not writing out the master mesh!",
                       "Vorn::Mesh::WriteMesh");
        return std::string();
    }
    const std::string extension = GetMeshFileExtension(format);
    const std::string path = directory + "/" + SafeFileStem(m_fileName) + extension;
    switch (format) {
        // gmsh 4.8 as installed writes no MED at all and gives 18-node prisms
        // the first-order name in INP: both go through our own writers.
        case MeshFileFormat::INP: WriteAbaqusInpOfCurrentModel(path, m_fileName); break;
        case MeshFileFormat::MED: {
            std::error_code ec;
            // Any file already at path is removed first, ignoring errors, so the writer starts
            // from no file.
            std::filesystem::remove(path, ec);
            WriteMedOfCurrentModel(path, m_fileName);
            break;
        }
        default:
            // Makes gmsh save every element, not only those in physical groups; the option stays
            // set in the session.
            Gmsh::option::setNumber("Mesh.SaveAll", 1);
            Gmsh::write(path);
            break;
    }
    return path;
}

std::string Mesh::WriteExactMesh(const std::string& directory) const
{
    MeshEngineWrapper::getInstance().ActivateMesh(*this);
    if (directory.empty()) {
        VORN_LOG_ERROR("Mesh directory was not set, we are not writing out the master mesh!",
                       "Vorn::Mesh::WriteExactMesh");
        return std::string();
    }
    const std::string path = directory + "/" + SafeFileStem(m_fileName) + GetMeshFileExtension(MeshFileFormat::MSH);
    Gmsh::option::setNumber("Mesh.SaveAll", 1);
    // Same file name as WriteMesh's MSH output, so an exact save replaces a plain MSH save of the
    // mesh.
    Gmsh::writeBinaryMsh41(path);
    return path;
}

void Mesh::SetFileName(std::string name)
{
    VORN_LOG_INFO("Filename set for mesh as " + name, "Vorn::Mesh::SetFileName");
    m_fileName = std::move(name);
}

std::vector<Element> Mesh::GetAllElements()
{
    std::vector<Element> result;
    // A non-empty cache is served as is; an empty model leaves it empty, so such a mesh queries
    // gmsh on every call.
    if (m_elementStorage.Size() > 0) {
        result.reserve(m_elementStorage.Size());
        m_elementStorage.ForEach([&result](const Element& element) { result.push_back(element); });
        return result;
    }
    MeshEngineWrapper::getInstance().ActivateMesh(*this);
    Gmsh::DimTags entities;
    Gmsh::model::getEntities(entities, -1);
    for (const auto& entity : entities) {
        std::vector<int> types;
        std::vector<std::vector<std::size_t>> tags;
        std::vector<std::vector<std::size_t>> nodes;
        Gmsh::model::mesh::getElements(types, tags, nodes, entity.first, entity.second);
        for (std::size_t t = 0; t < types.size(); ++t) {
            const std::size_t count = tags[t].size();
            if (count == 0) continue;
            // gmsh gives each type's nodes as one flat array; two 3-node triangles give 6 nodes,
            // so perElement is 3 and element k starts at index 3k.
            const std::size_t perElement = nodes[t].size() / count;
            for (std::size_t k = 0; k < count; ++k) {
                Element element = BuildElementFromGmsh(tags[t][k], types[t],
                                                       nodes[t].data() + k * perElement, perElement);
                result.push_back(element);
                // Filling the cache is a side effect of the first call; the caller gets copies.
                m_elementStorage.AddElement(std::move(element));
            }
        }
    }
    return result;
}

Element Mesh::GetElementDefinition(int elementId)
{
    try {
        MeshEngineWrapper::getInstance().ActivateMesh(*this);
        // gmsh does not check tags that wrap around to huge values.
        if (elementId <= 0) throw std::runtime_error("element tags are positive");
        int type = 0;
        std::vector<std::size_t> nodes;
        Gmsh::model::mesh::getElement(static_cast<std::size_t>(elementId), type, nodes);
        return BuildElementFromGmsh(static_cast<std::size_t>(elementId), type, nodes.data(),
                                    nodes.size());
    } catch (const std::exception&) {
        VORN_LOG_ERROR("Failed to retrieve element definition for ID = " + std::to_string(elementId),
                       "Vorn::Mesh::GetElementDefinition");
        // Any failure, including an unknown tag, yields a default Element after logging.
        return Element();
    }
}

// Activates no model itself; its callers do so first. Failures give an invalid XYZ, not an
// exception.
XYZ Mesh::getNodePosition(int nodeId)
{
    try {
        // gmsh does not check tags that wrap around to huge values.
        if (nodeId <= 0) throw std::runtime_error("node tags are positive");
        std::vector<double> coord;
        std::vector<double> parametric;
        Gmsh::model::mesh::getNode(static_cast<std::size_t>(nodeId), coord, parametric);
        if (coord.size() < 3) throw std::runtime_error("node without coordinates");
        return XYZ(coord[0], coord[1], coord[2]);
    } catch (const std::exception&) {
        VORN_LOG_ERROR("Failed to retrieve node position for ID = " + std::to_string(nodeId),
                       "Vorn::Mesh::getNodePosition");
        return XYZ::ConstructInvalid();
    }
}

Node Mesh::GetNodeDefinition(int nodeId)
{
    MeshEngineWrapper::getInstance().ActivateMesh(*this);
    XYZ position = getNodePosition(nodeId);
    if (position.IsValid()) {
        // The int goes through int64 before uint64, so only positive IDs reach here.
        return Node(true, static_cast<std::uint64_t>(static_cast<std::int64_t>(nodeId)), position);
    }
    return Node(false, 0, XYZ(0, 0, 0));
}

std::vector<Element> Mesh::GetElementsNearPosition(XYZ position)
{
    MeshEngineWrapper::getInstance().ActivateMesh(*this);
    // Non-finite coordinates are rejected before reaching gmsh.
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z)) {
        throw std::invalid_argument("GetElementsNearPosition: the position must be finite.");
    }
    std::vector<std::size_t> tags;
    Gmsh::model::mesh::getElementsByCoordinates(position.x, position.y, position.z, tags, -1, false);
    std::vector<Element> result;
    result.reserve(tags.size());
    for (std::size_t tag : tags) result.push_back(GetElementDefinition(static_cast<int>(tag)));
    return result;
}

std::vector<Element> Mesh::GetElementsAssociatedWithNode(int nodeId)
{
    MeshEngineWrapper::getInstance().ActivateMesh(*this);
    XYZ position = getNodePosition(nodeId);
    std::vector<std::size_t> tags;
    // Elements found at the node's position are kept only if they list the node; each match is
    // then fetched again through GetElementDefinition.
    Gmsh::model::mesh::getElementsByCoordinates(position.x, position.y, position.z, tags, -1, false);
    std::vector<Element> result;
    for (std::size_t tag : tags) {
        int type = 0;
        std::vector<std::size_t> nodes;
        Gmsh::model::mesh::getElement(tag, type, nodes);
        bool uses = false;
        for (std::size_t n : nodes) {
            if (static_cast<int>(n) == nodeId) {
                uses = true;
                break;
            }
        }
        if (uses) result.push_back(GetElementDefinition(static_cast<int>(tag)));
    }
    return result;
}

std::vector<std::pair<int, int>> Mesh::GetElementSelectionBorder(const std::vector<int>& elementIds)
{
    // Counts every undirected edge, keyed with the smaller node first; order keeps first
    // appearance so the result is deterministic. Edges counted once are the border: triangles
    // (1,2,3) and (2,4,3) share (2,3), leaving (1,2), (1,3), (2,4), (3,4).
    std::unordered_map<std::pair<int, int>, int, PairHash> counts;
    std::vector<std::pair<int, int>> order;
    auto addEdge = [&](int a, int b) {
        std::pair<int, int> key = a < b ? std::make_pair(a, b) : std::make_pair(b, a);
        auto inserted = counts.emplace(key, 0);
        if (inserted.second) order.push_back(key);
        ++inserted.first->second;
    };
    std::vector<int> n;
    for (int id : elementIds) {
        ElementShape stored = static_cast<ElementShape>(0);
        // Reads the cache only; an ID not stored gets shape 0 and is logged as invalid.
        if (!m_elementStorage.GetShapeAndNodes(id, stored, n)) n.clear();
        const int shape = static_cast<int>(stored);
        // Only shapes 2 and 3 add edges, from their first three or four nodes; continue moves to
        // the next element, while break drops to the error line. Shapes 1, 4-7 and 15 are skipped
        // silently.
        switch (shape) {
            case 2:
                if (n.size() < 3) break;
                addEdge(n[0], n[1]);
                addEdge(n[1], n[2]);
                addEdge(n[2], n[0]);
                continue;
            case 3:
                if (n.size() < 4) break;
                addEdge(n[0], n[1]);
                addEdge(n[1], n[2]);
                addEdge(n[2], n[3]);
                addEdge(n[3], n[0]);
                continue;
            case 1:
            case 4:
            case 5:
            case 6:
            case 7:
            case 15:
                continue;
            default:
                break;
        }
        VORN_LOG_ERROR("invalid element shape", "Vorn::Mesh::GetElementSelectionBorder");
    }
    std::vector<std::pair<int, int>> result;
    for (const auto& key : order) {
        if (counts[key] == 1) result.push_back(key);
    }
    return result;
}

std::vector<int> Mesh::GetBoundaryNodeIDs(const std::vector<int>& elementIds)
{
    std::vector<int> selection = elementIds;
    // An empty selection means every element of shape 2, 3, 9, 10 or 16.
    if (selection.empty()) {
        for (const Element& element : GetAllElements()) {
            GetElementDimension(element.ElementShape);  // throws for unknown shapes
            const int shape = static_cast<int>(element.ElementShape);
            if (shape == 2 || shape == 3 || shape == 9 || shape == 10 || shape == 16) {
                selection.push_back(element.ElementId);
            }
        }
    }
    std::vector<int> result;
    std::unordered_set<int> seen;
    for (const auto& edge : GetElementSelectionBorder(selection)) {
        // Node IDs are returned once each, in order of first appearance along the border edges.
        if (seen.insert(edge.first).second) result.push_back(edge.first);
        if (seen.insert(edge.second).second) result.push_back(edge.second);
    }
    return result;
}

std::vector<std::vector<int>> Mesh::ChainBorderEdges(const std::vector<std::pair<int, int>>& border) const
{
    // Index the border edges by node so that every chain step looks at the
    // edges of one node only; among them the first in border order wins.
    std::unordered_map<int, std::vector<std::size_t>> byNode;
    for (std::size_t i = 0; i < border.size(); ++i) {
        byNode[border[i].first].push_back(i);
        byNode[border[i].second].push_back(i);
    }
    std::vector<char> visited(border.size(), 0);
    std::vector<std::vector<int>> chains;
    // Each chain starts with the earliest unvisited edge in its stored direction and walks only
    // forward from its second node, taking the lowest-index unvisited edge there. It stops on
    // returning to the first node, which then ends the chain too, or at a dead end. For (1,2),
    // (1,3), (2,4), (3,4) this gives 1,2,4,3,1.
    for (std::size_t i = 0; i < border.size(); ++i) {
        if (visited[i]) continue;
        std::vector<int> chain{border[i].first, border[i].second};
        visited[i] = 1;
        int current = border[i].second;
        while (current != chain.front()) {
            std::size_t next = border.size();
            // operator[] may insert an empty list for a node with no edges left; that only ends
            // the walk.
            for (std::size_t candidate : byNode[current]) {
                if (!visited[candidate] && candidate < next) next = candidate;
            }
            if (next == border.size()) break;
            visited[next] = 1;
            current = border[next].first == current ? border[next].second : border[next].first;
            chain.push_back(current);
        }
        chains.push_back(std::move(chain));
    }
    return chains;
}

std::vector<opencascade::handle<GEOM_Object>> Mesh::GenerateBoundingWiresForElements(
    const std::vector<int>& elementIds)
{
    std::vector<opencascade::handle<GEOM_Object>> result;
    // One wire per chain, with an edge between each pair of consecutive nodes and a joining
    // tolerance of 1e-9; a closed chain repeats its first node, so its last edge closes the wire.
    const std::vector<std::vector<int>> chains = ChainBorderEdges(GetElementSelectionBorder(elementIds));
    for (const auto& chain : chains) {
        std::vector<opencascade::handle<GEOM_Object>> edges;
        for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
            Node a = GetNodeDefinition(chain[i]);
            Node b = GetNodeDefinition(chain[i + 1]);
            edges.push_back(MeshHelper::ConstructEdgeFromNodes(a, b));
        }
        result.push_back(MeshHelper::MakeWireFromEdges(edges, 1e-9));
    }
    return result;
}

}  // namespace Vorn
