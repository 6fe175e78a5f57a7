/*
 * Holds one model item's share of the master mesh as four element sets, one per dimension from 0D
 * to 3D, each with its own reference ID. It also holds a file name and a shared pointer to the
 * last transaction. Lookups hand out pointers into those four sets, by dimension or by reference
 * ID. GetAllElements gathers the union of the sets' element IDs and copies the matching elements
 * out of the master mesh's element storage. WriteMeshAssetFile runs on a worker thread that it
 * joins at once. The worker activates the master mesh, clears the asset file, then appends one
 * block per non-empty dimension through _writeOutElementsOfDimension, which reads element and node
 * tags from the current gmsh model. Exceptions thrown on the worker travel back through an
 * exception_ptr, are logged, and make the method return false.
 */
#include "mesh/Entities/MasterMeshStructure/ComponentMesh.h"

#include <exception>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/Diagnostics/LumarcException.h"
#include "core/IOTools/AssetFile.h"
#include "core/Log/Log.h"
#include "mesh/Entities/FileNames.h"
#include "mesh/Entities/MasterMeshStructure/MasterMesh.h"
#include "mesh/GmshApi.h"
#include "mesh/MeshEngineWrapper.h"

namespace Vorn {

// The default set IDs -2 to -5 are all below 1, so InsertMeshComponent refuses a component built
// this way.
ComponentMesh::ComponentMesh()
    : Mesh(false), m_componentId(-1), m_set3D(-5), m_set2D(-4), m_set1D(-3), m_set0D(-2)
{
    m_fileName = "temporaryComponentMesh";
}

// The arguments come in 0D-to-3D order, while the members initialise in declaration order (3D
// first); none reads another. For example, componentId 7 gives the file name "ComponentMesh_7".
ComponentMesh::ComponentMesh(int componentId, int set0D, int set1D, int set2D, int set3D)
    : Mesh(false), m_componentId(componentId), m_set3D(set3D), m_set2D(set2D), m_set1D(set1D), m_set0D(set0D)
{
    // One asset file per component: the model names it after its item
    // ("<item ID>_<display name>"), this name serves until then.
    m_fileName = "ComponentMesh_" + std::to_string(componentId);
}

// The base is built fresh with Mesh(false) and only the file name is taken from it. Copying the
// shared pointer makes both objects point at the same transaction.
ComponentMesh::ComponentMesh(const ComponentMesh& other)
    : Mesh(false),
      m_componentId(other.m_componentId),
      m_set3D(other.m_set3D),
      m_set2D(other.m_set2D),
      m_set1D(other.m_set1D),
      m_set0D(other.m_set0D),
      m_lastTransaction(other.m_lastTransaction)
{
    m_fileName = other.m_fileName;
}

ComponentMesh& ComponentMesh::operator=(const ComponentMesh& other)
{
    if (this == &other) return *this;
    Mesh::operator=(other);
    m_componentId = other.m_componentId;
    m_set3D = other.m_set3D;
    m_set2D = other.m_set2D;
    m_set1D = other.m_set1D;
    m_set0D = other.m_set0D;
    m_lastTransaction = other.m_lastTransaction;
    return *this;
}

// Returns a pointer into this object, valid while it lives. An enum value outside the four cases
// gives nullptr.
ElementSet* ComponentMesh::GetElementsByDimension(ElementDimension dimension)
{
    switch (dimension) {
        case ElementDimension::ZERO: return &m_set0D;
        case ElementDimension::ONE: return &m_set1D;
        case ElementDimension::TWO: return &m_set2D;
        case ElementDimension::THREE: return &m_set3D;
    }
    return nullptr;
}

// Checks 0D, then 1D, 2D and 3D, and returns the first set whose ID matches, so a lower dimension
// wins when two sets share an ID. Returns nullptr when none matches.
ElementSet* ComponentMesh::GetElementsByReferenceId(int referenceId)
{
    if (m_set0D.GetComponentId() == referenceId) return &m_set0D;
    if (m_set1D.GetComponentId() == referenceId) return &m_set1D;
    if (m_set2D.GetComponentId() == referenceId) return &m_set2D;
    if (m_set3D.GetComponentId() == referenceId) return &m_set3D;
    return nullptr;
}

bool ComponentMesh::IsComponentMeshEmpty() const
{
    return m_set0D.IsReferenceEmpty() && m_set1D.IsReferenceEmpty() && m_set2D.IsReferenceEmpty() &&
           m_set3D.IsReferenceEmpty();
}

// The unordered_set drops IDs that two sets share. Results follow the storage's ID order, and IDs
// the storage does not hold are left out.
std::vector<Element> ComponentMesh::GetAllElements()
{
    std::unordered_set<int> ids;
    for (const ElementSet* set : {&m_set0D, &m_set1D, &m_set2D, &m_set3D}) {
        ids.insert(set->ElementIds().begin(), set->ElementIds().end());
    }
    MasterMesh& master = MasterMesh::getInstance();
    std::vector<Element> result;
    result.reserve(ids.size());
    const ElementStorage& storage = *master.GetElementStoragePtr();
    for (int id : storage.GetIds()) {
        if (ids.count(id)) result.push_back(storage.GetElement(id));
    }
    return result;
}

bool ComponentMesh::WriteMeshAssetFile()
{
    VORN_LOG_DEBUG("Writing out mesh asset file asynchronously.", "Vorn::ComponentMesh::WriteMeshAssetFile");
    std::exception_ptr failure;
    bool written = false;
    // failure and written are captured by reference; this is sound because join() returns before
    // either goes out of scope.
    std::thread worker([this, &failure, &written]() {
        const char* fn = "Vorn::ComponentMesh::WriteMeshAssetFile::<lambda_1>::operator ()";
        try {
            MeshEngineWrapper& wrapper = MeshEngineWrapper::getInstance();
            // The master model must be current, because the element blocks are read from gmsh's
            // current model.
            wrapper.ActivateMasterMesh();
            const std::string directory = wrapper.GetMeshExportPath();
            // An unset directory ends the worker with written still false, so the method returns
            // false without any exception.
            if (directory.empty()) {
                VORN_LOG_ERROR("Mesh directory was not set, we are not writing out the mesh asset file!", fn);
                return;
            }
            // SafeFileStem keeps the file inside the directory; for example, the name
            // "12_Bracket/A" gives "<dir>/12_Bracket_A.mshp".
            const std::string path = directory + "/" + SafeFileStem(m_fileName) + ".mshp";
            AssetFile file(path);
            // An empty component counts as written and leaves any existing file as it is.
            if (IsComponentMeshEmpty()) {
                VORN_LOG_INFO("Will not write out asset file for " + path + " because it is an empty reference.",
                              fn);
                written = true;
                return;
            }
            // The file is cleared once and every dimension is appended after that, so blocks
            // appear in the order 0D, 1D, 2D, 3D.
            if (!file.ClearFile()) throw LumarcException("Could not clear component mesh asset file!");
            for (int d = 0; d <= 3; ++d) {
                ElementSet* set = GetElementsByDimension(static_cast<ElementDimension>(d));
                if (set->ElementIds().empty()) {
                    static const char* labels[] = {"$m0D", "$m1D", "$m2D", "$m3D"};
                    VORN_LOG_INFO(std::string("Not exporting MSHP asset for Karvel ID = ") +
                                      std::to_string(set->GetComponentId()) + " of type " + labels[d] +
                                      ", because it has no elements" + " of the required dimension saved to it!",
                                  "Vorn::ComponentMesh::_writeOutElementsOfDimension");
                    continue;
                }
                if (!file.OpenFileForAppending()) {
                    throw LumarcException("Could not open component mesh asset file for editing!");
                }
                _writeOutElementsOfDimension(d, *file.GetFilePtr());
            }
            written = true;
        } catch (...) {
            failure = std::current_exception();
        }
    });
    worker.join();
    VORN_LOG_DEBUG("Asset file writing started...", "Vorn::ComponentMesh::WriteMeshAssetFile");
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            VORN_LOG_ERROR_EX("Failed to write the mesh asset file", e, "Vorn::ComponentMesh::WriteMeshAssetFile");
        } catch (...) {
            VORN_LOG_ERROR("Failed to write the mesh asset file", "Vorn::ComponentMesh::WriteMeshAssetFile");
        }
        return false;
    }
    return written;
}

// The block has a label line, the set's ID, "$Elements", then a header with "1", the set's full ID
// count and the min and max of its ID range. One sub-block per shape follows, then "$EndElements".
// The whole block is built in memory before it is written to out.
void ComponentMesh::_writeOutElementsOfDimension(int dimension, std::ostream& out)
{
    static const char* labels[] = {"$m0D", "$m1D", "$m2D", "$m3D"};
    ElementSet* set = GetElementsByDimension(static_cast<ElementDimension>(dimension));
    const std::unordered_set<int>& ids = set->ElementIds();
    ValueRange<int> range = set->GetIDsValueRange();
    std::ostringstream block;
    block << labels[dimension] << "\n" << set->GetComponentId() << "\n" << "$Elements" << "\n";
    block << "1 " << ids.size() << " " << range.min << " " << range.max << "\n";
    for (ElementShape shape : GetElementShapesOfDimension(dimension)) {
        std::vector<std::size_t> tags;
        std::vector<std::size_t> nodes;
        // A tag of -1 reads elements of this type from every entity of the current model, in one
        // task.
        Gmsh::model::mesh::getElementsByType(static_cast<int>(shape), tags, nodes, -1, 0, 1);
        if (tags.empty()) continue;
        // For example, 3 triangle tags with 9 node tags give 3 nodes per element, and element k
        // uses nodes[3k] to nodes[3k+2].
        const std::size_t perElement = nodes.size() / tags.size();
        std::ostringstream lines;
        std::size_t kept = 0;
        for (std::size_t k = 0; k < tags.size(); ++k) {
            if (!ids.count(static_cast<int>(tags[k]))) continue;
            ++kept;
            lines << tags[k];
            for (std::size_t j = 0; j < perElement; ++j) lines << " " << nodes[k * perElement + j];
            lines << "\n";
        }
        // A shape whose tags are all outside the set writes no sub-block.
        if (kept == 0) continue;
        block << dimension << " -1 " << static_cast<int>(shape) << " " << kept << "\n" << lines.str();
    }
    block << "$EndElements" << "\n";
    out << block.str();
    out.flush();
}

}  // namespace Vorn
