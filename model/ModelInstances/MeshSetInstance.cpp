/*
 * Binds file items to node or element sets of the master mesh and keeps each set's members on an
 * asset label under the mesh root, found by the item's ID. Every write goes through RunSetWrite,
 * which rethrows failures with the set's ID, and through _requireBound and _write, which sort the
 * IDs, store the array and the type integer, and only then replace the held reference.
 * SaveUpdatedMeshReference changes the master mesh's set before the document, so a refused change
 * writes nothing; StoreMeshReference writes the document alone. The loader reads the same labels
 * into DeserializedMeshSetInstanceProperties, and the third constructor rebuilds the instance from
 * them.
 */
#include "model/ModelInstances/MeshSetInstance.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <TDataStd_Integer.hxx>

#include "core/Diagnostics/LumarcException.h"
#include "core/Log/Log.h"
#include "geometry/Common/LabelHandler.h"
#include "mesh/Entities/MasterMeshStructure/MasterMesh.h"
#include "model/ModelInstances/ModelInstanceLoader.h"
#include "model/ModelOperations/OcafArrays.h"

namespace Vorn {

namespace {

// The IDs of the reference's own kind.
const std::unordered_set<int>& MembersOf(const MeshReference& reference)
{
    // Only element and node sets have a member kind here; any other type throws before the master
    // mesh or the document is changed.
    switch (reference.GetMeshReferenceType()) {
        case MeshReferenceType::ELEMENT_SET: return reference.ElementIds();
        case MeshReferenceType::NODE_SET: return reference.NodeIds();
        default: throw LumarcException("SaveUpdatedMeshReference: Unsupported mesh ref type provided!");
    }
}

// Runs a write of the set `id`: a failure is thrown as "Failed to save mesh
// set<id>, error: <reason>", a refused ID as std::invalid_argument (ValueError
// from Python), anything else as LumarcException.
template <typename Body>
bool RunSetWrite(int id, Body&& body)
{
    // The prefix carries the ID passed in, which the callers take from the reference and not from
    // the instance; e.g. id 4 gives "Failed to save mesh set4, error: " with no space before the
    // number.
    const std::string failed = "Failed to save mesh set" + std::to_string(id) + ", error: ";
    try {
        body();
        return true;
    } catch (const std::invalid_argument& e) {
        throw std::invalid_argument(failed + e.what());
    } catch (const std::exception& e) {
        throw LumarcException(failed + e.what());
    } catch (const Standard_Failure& failure) {
        throw LumarcException(failed + Ocaf::FailureText(failure));
    }
}

}  // namespace

// The base constructor rewrites the item label before the asset label exists; m_reference starts
// with the ID and type but no members until StoreMeshReference fills it.
MeshSetInstance::MeshSetInstance(const MeshReference& reference, const TDF_Label& itemLabel,
                                 const TDF_Label& meshRoot, int id, std::string name)
    : ModelItemInstance(itemLabel, id, ITEM_TYPE_FILE, MESH_SET_ENTITY, std::move(name), true),
      m_reference(id, reference.GetMeshReferenceType())
{
    if (meshRoot.IsNull()) throw LumarcException("Cannot bind a mesh set without a mesh root label!");
    m_assetLabel = meshRoot.FindChild(id, Standard_True);
    StoreMeshReference(reference);
}

MeshSetInstance::MeshSetInstance(const ModelItemInstance& item, const MeshReference& reference,
                                 const TDF_Label& meshRoot)
    : ModelItemInstance(item), m_reference(item.GetInstanceID(), reference.GetMeshReferenceType())
{
    if (meshRoot.IsNull()) throw LumarcException("Cannot bind a mesh set without a mesh root label!");
    // m_instanceId is the copied item's ID, so the asset child's tag matches the ID on the item
    // label.
    m_assetLabel = meshRoot.FindChild(m_instanceId, Standard_True);
    StoreMeshReference(reference);
}

MeshSetInstance::MeshSetInstance(const TDF_Label& itemLabel, const TDF_Label& meshRoot,
                                 const DeserializedMeshSetInstanceProperties& properties)
    : ModelItemInstance(itemLabel, properties.ItemProperties),
      m_reference(properties.ItemProperties.InstanceID, properties.Type)
{
    // The child is looked up and not created, so loading writes nothing to the document.
    m_assetLabel = Ocaf::ExistingChild(meshRoot, properties.ItemProperties.InstanceID);
    switch (properties.Type) {
        case MeshReferenceType::ELEMENT_SET: m_reference.SetElementIds(properties.Ids); break;
        case MeshReferenceType::NODE_SET: m_reference.SetNodeIds(properties.Ids); break;
        default: throw LumarcException("We do not handle correctly other than Element or Node sets!");
    }
}

MeshSetInstance::MeshSetInstance(std::string errorMessage) : ModelItemInstance(std::move(errorMessage)) {}

bool MeshSetInstance::SaveUpdatedMeshReference(const MeshReference& reference)
{
    return RunSetWrite(reference.GetComponentId(), [&]() {
        // Checked inside the wrapper so an unbound instance fails with the set-write prefix.
        _requireBound();
        // The master mesh is changed first; when it refuses, the throw below skips _write, and
        // neither the asset label nor m_reference changes.
        if (!MasterMesh::getInstance().ReplaceMeshSetMembers(m_instanceId, reference.GetMeshReferenceType(),
                                                             MembersOf(reference))) {
            throw LumarcException(std::string("the master mesh's set could not be changed (the log says why)"));
        }
        _write(reference);
    });
}

bool MeshSetInstance::StoreMeshReference(const MeshReference& set)
{
    return RunSetWrite(set.GetComponentId(), [&]() {
        _requireBound();
        _write(set);
    });
}

void MeshSetInstance::_requireBound() const
{
    if (m_assetLabel.IsNull()) {
        throw LumarcException("the instance is not bound to a mesh asset label" +
                              (m_errorMessage.empty() ? std::string() : " (" + m_errorMessage + ")"));
    }
}

void MeshSetInstance::_write(const MeshReference& reference)
{
    const MeshReferenceType type = reference.GetMeshReferenceType();
    const std::unordered_set<int>& ids = MembersOf(reference);
    // The copy is built first and moved into m_reference last, so a failure while writing the
    // array or the type leaves the held reference as it was.
    MeshReference held(m_instanceId, type);
    if (type == MeshReferenceType::ELEMENT_SET) {
        held.SetElementIds(ids);
    } else {
        held.SetNodeIds(ids);
    }
    // Sorted for a repeatable document; an emptied set forgets the array
    // and reloads empty.
    std::vector<int> sorted(ids.begin(), ids.end());
    // e.g. members {9, 2, 5} are written as the array 2, 5, 9 with lower bound 0.
    std::sort(sorted.begin(), sorted.end());
    Ocaf::WriteIntegerArray(m_assetLabel, 0, sorted);
    // The type goes on the asset label itself as the integer the loader casts back to
    // MeshReferenceType.
    TDataStd_Integer::Set(m_assetLabel, static_cast<int>(type));
    m_reference = std::move(held);
}

bool MeshSetInstance::RefreshFromMasterMesh()
{
    // An unbound instance, or a process without a master mesh, refreshes nothing and keeps the
    // held reference.
    if (m_assetLabel.IsNull() || !MasterMesh::HasInstance()) return false;
    const MeshReference* set = MasterMesh::getInstance().GetMeshSet(m_instanceId);
    if (!set) return false;
    MeshReference live(m_instanceId, set->GetMeshReferenceType());
    // Both ID lists are copied whatever the set's type, so the held reference mirrors the master
    // mesh's set.
    live.SetElementIds(set->GetElementIds());
    live.SetNodeIds(set->GetNodeIds());
    m_reference = std::move(live);
    return true;
}

void MeshSetInstance::LogMeshSetReport()
{
    std::ostringstream report;
    // The counts come from the held reference, so the report shows the last store, save or
    // refresh, not a fresh read of the master mesh.
    report << "\n============ Mesh Set Report ============\n"
           << "Set Name: " << GetItemDisplayName() << "\n"
           << "Set ID: " << m_reference.GetComponentId() << "\n"
           << "Element Count: " << m_reference.GetElementCount() << "\n"
           << "Node count: " << m_reference.GetNodeCount() << "\n"
           << std::string(47, '=') << "\n";
    VORN_LOG_INFO(report.str(), "Vorn::MeshSetInstance::LogMeshSetReport");
}

MeshSetInstance MeshSetInstanceLoader::GetMeshSetInstance(const TDF_Label& itemLabel, const TDF_Label& meshRoot)
{
    return MeshSetInstance(itemLabel, meshRoot, GetMeshSetProperties(itemLabel, meshRoot));
}

DeserializedMeshSetInstanceProperties MeshSetInstanceLoader::GetMeshSetProperties(const TDF_Label& itemLabel,
                                                                                  const TDF_Label& meshRoot)
{
    DeserializedMeshSetInstanceProperties properties;
    properties.ItemProperties = ModelInstanceLoader::LoadModelItemProperties(itemLabel);
    // The asset is looked up before the entity check, so an item with no asset child fails with
    // the missing-asset message even when it stores no set.
    const TDF_Label asset = Ocaf::ExistingChild(meshRoot, properties.ItemProperties.InstanceID);
    if (asset.IsNull()) throw LumarcException("There is not corresponding mesh asset instance saved to instance ID!");
    if (properties.ItemProperties.EntityType != MESH_SET_ENTITY) {
        throw LumarcException("Item " + std::to_string(properties.ItemProperties.InstanceID) +
                              " does not store a mesh set.");
    }
    int type = 0;
    if (!Core::LabelHandler::GetInteger(asset, type)) {
        throw LumarcException("MeshSetInstance loader: missing mesh reference type ID!");
    }
    // The stored integer is cast unchecked; the constructor that takes these properties throws for
    // anything but element or node set.
    properties.Type = static_cast<MeshReferenceType>(type);
    // An emptied set is stored without an array (Open CASCADE arrays cannot
    // be empty) and loads as an empty set.
    std::vector<int> ids;
    Ocaf::ReadIntegerArray(asset, ids);
    properties.Ids.insert(ids.begin(), ids.end());
    return properties;
}

MeshSetInstance MeshSetInstanceLoader::AssociateMeshSetWithFile(ModelItemInstance& item,
                                                                const MeshReference& reference,
                                                                const TDF_Label& meshRoot)
{
    if (item.GetItemType() != ITEM_TYPE_FILE) {
        throw LumarcException("Cannot associate mesh with non-file type model item!");
    }
    // A set item is bound again without touching its item label; any other file item goes through
    // the constructor that rewrites the label as a set item under its own ID and display name.
    if (item.GetStoredEntityType() == MESH_SET_ENTITY) return MeshSetInstance(item, reference, meshRoot);
    return MeshSetInstance(reference, item.GetLabel(), meshRoot, item.GetInstanceID(), item.GetItemDisplayName());
}

}  // namespace Vorn
