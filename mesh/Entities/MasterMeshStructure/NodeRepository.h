#pragma once
// The master mesh's record of which node IDs are in use and which were
// deleted, backed by "AllActiveNodes.mshp" in the mesh export directory.
#include <memory>
#include <string>
#include <unordered_set>

#include "mesh/Entities/MasterMeshStructure/MeshReference.h"

namespace Vorn {

class AssetFile;

class NodeRepository {
public:
    explicit NodeRepository(const std::string& directory);
    ~NodeRepository();
    NodeRepository(const NodeRepository&) = delete;
    NodeRepository& operator=(const NodeRepository&) = delete;

    NodeSet* GetActiveNodes() { return &m_activeNodes; }
    NodeSet* GetRemovedNodes() { return &m_removedNodes; }
    void ModifyNodeIds(const std::unordered_set<int>& added, const std::unordered_set<int>& removed);
    // Records the listed IDs as active (duplicates collapse).
    void AddActiveNodeIds(const std::vector<int>& added);
    void Clear();
    void WriteOutAssetFile();

    int GetLastWrittenMaxTag() const { return m_lastWrittenMaxTag; }
    int GetLastWrittenMinTag() const { return m_lastWrittenMinTag; }

private:
    std::unique_ptr<AssetFile> m_assetFile;
    NodeSet m_removedNodes;
    NodeSet m_activeNodes;
    int m_lastWrittenMaxTag = -1;
    int m_lastWrittenMinTag = -1;
};

}  // namespace Vorn
