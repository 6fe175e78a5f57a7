#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/Log/Log.h"
#include "mesh/MeshEngineWrapper.h"
#include "model/ModelOperations/MeshStateChanges.h"
#include "model/ModelOperations/OcafArrays.h"

namespace Vorn {

namespace {

// Writes one ID set to child `tag` of the repository root, sorted so that
// saving the same state twice gives the same document; an empty set forgets
// the array, so the list reloads empty.
void WriteNodeIdSet(const TDF_Label& root, int tag, const std::unordered_set<int>& ids, const char* kind,
                    const char* fn)
{
    std::vector<int> sorted(ids.begin(), ids.end());
    std::sort(sorted.begin(), sorted.end());
    if (sorted.empty()) {
        VORN_LOG_INFO(std::string("OCAF: No ") + kind + " nodes to save in the node repository.", fn);
    } else {
        VORN_LOG_INFO("OCAF: Saving " + std::to_string(sorted.size()) + " " + kind + " nodes.", fn);
    }
    // An empty list never creates the child it would not fill.
    const TDF_Label child = root.FindChild(tag, !sorted.empty());
    if (!child.IsNull()) Ocaf::WriteIntegerArray(child, 1, sorted);
}

std::unordered_set<int> ReadNodeIdSet(const TDF_Label& root, int tag)
{
    std::vector<int> values;
    Ocaf::ReadIntegerArray(Ocaf::ExistingChild(root, tag), values);
    return std::unordered_set<int>(values.begin(), values.end());
}

}  // namespace

bool NodeRepositoryChanges::SaveNodeRepository(NodeRepository& repository, const TDF_Label& meshLabel)
{
    const char* fn = "Vorn::NodeRepositoryChanges::SaveNodeRepository";
    try {
        const TDF_Label root = meshLabel.FindChild(kNodeRepositoryTag, true);
        WriteNodeIdSet(root, 0, repository.GetActiveNodes()->NodeIds(), "ACTIVE", fn);
        WriteNodeIdSet(root, 1, repository.GetRemovedNodes()->NodeIds(), "REMOVED", fn);
        VORN_LOG_INFO("OCAF: Node repository saved successfully!", fn);
        return true;
    } catch (const std::exception& e) {
        VORN_LOG_ERROR_EX("Failed to save node repository!", e, fn);
    } catch (const Standard_Failure& failure) {
        VORN_LOG_ERROR("Failed to save node repository! " + Ocaf::FailureText(failure), fn);
    }
    return false;
}

void NodeRepositoryChanges::LoadNodeRepository(const TDF_Label& meshLabel, NodeRepository& repository)
{
    const char* fn = "Vorn::NodeRepositoryChanges::LoadNodeRepository";
    repository.Clear();
    const TDF_Label root = Ocaf::ExistingChild(meshLabel, kNodeRepositoryTag);
    if (root.IsNull()) {
        VORN_LOG_INFO("OCAF: No node repository found under mesh label, this is likely because"
                      "\t\t\t\t\twe have no mesh yet in the model. Returning empty node repository.",
                      fn);
        return;
    }
    const std::unordered_set<int> active = ReadNodeIdSet(root, 0);
    VORN_LOG_INFO("OCAF: Loaded " + std::to_string(active.size()) + " ACTIVE nodes.", fn);
    const std::unordered_set<int> removed = ReadNodeIdSet(root, 1);
    VORN_LOG_INFO("OCAF: Loaded " + std::to_string(removed.size()) + " REMOVED nodes.", fn);
    // Removed IDs are applied after the active ones, so an ID in both lists
    // ends up removed.
    repository.ModifyNodeIds(active, removed);
    VORN_LOG_INFO("OCAF: Node repository loaded successfully!", fn);
}

std::unique_ptr<NodeRepository> NodeRepositoryChanges::LoadNodeRepository(const TDF_Label& meshLabel)
{
    auto repository = std::make_unique<NodeRepository>(MeshEngineWrapper::getInstance().GetMeshExportPath());
    LoadNodeRepository(meshLabel, *repository);
    return repository;
}

}  // namespace Vorn
