/*
 * Binds a component mesh to a model item and to the asset label <item ID> under the mesh root,
 * which has one child per dimension 0-3. Each child holds the element set's component ID and its
 * sorted element IDs, and the asset label's name holds the component's file name. Saving writes
 * the given component only when its IDs and element lists match the master mesh's component of the
 * same ID. The loader reads the same layout back, demanding the name and each set ID but allowing
 * a missing element array, and AssociateMeshWithFile creates the labels and, unless told not to,
 * saves at once.
 */
#include "model/ModelInstances/MeshComponentInstance.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <TDataStd_Name.hxx>
#include <TDataStd_Integer.hxx>

#include "core/Diagnostics/LumarcException.h"
#include "core/Log/Log.h"
#include "geometry/Common/LabelHandler.h"
#include "mesh/Entities/MasterMeshStructure/MasterMesh.h"
#include "model/ModelInstances/ModelInstanceLoader.h"
#include "model/ModelOperations/OcafArrays.h"

namespace Vorn {

namespace {

// How the component differs from the master mesh's component with its ID;
// "" when it does not or the master mesh holds no such component.
std::string DifferenceFromMasterMesh(ComponentMesh& component)
{
    // With no master mesh, or none holding this ID, there is nothing to compare against and the
    // component is accepted.
    if (!MasterMesh::HasInstance()) return "";
    ComponentMesh* live = MasterMesh::getInstance().GetComponentMesh(component.GetComponentMeshId());
    if (!live) return "";
    // Dimensions are checked in order 0-3 and the first difference found is returned; later
    // dimensions are not examined.
    for (int d = 0; d < 4; ++d) {
        const auto dimension = static_cast<ElementDimension>(d);
        const ElementSet& given = *component.GetElementsByDimension(dimension);
        const ElementSet& held = *live->GetElementsByDimension(dimension);
        const std::string what = "its " + std::to_string(d) + "D ";
        // A different set ID is reported before the element lists, since the lists of two
        // different sets are not compared.
        if (given.GetComponentId() != held.GetComponentId()) {
            return what + "element set is " + std::to_string(given.GetComponentId()) + " where the master mesh's is " +
                   std::to_string(held.GetComponentId());
        }
        if (given.ElementIds() == held.ElementIds()) continue;
        // The smallest ID of each side that the other lacks, and their counts.
        auto missing = [](const ElementSet& from, const ElementSet& in) {
            std::vector<int> ids;
            for (int id : from.ElementIds()) {
                if (!in.ElementIds().count(id)) ids.push_back(id);
            }
            std::sort(ids.begin(), ids.end());
            return ids;
        };
        // Given {1,2,5} and held {1,2,3,4}: extra is {5} and lacking is {3,4}, so the text ends
        // "(1 listed that it does not hold, first 5; 2 it holds not listed, first 3)".
        const std::vector<int> extra = missing(given, held);
        const std::vector<int> lacking = missing(held, given);
        std::string difference = what + "elements differ from those of the master mesh's component (";
        if (!extra.empty()) {
            difference += std::to_string(extra.size()) + " listed that it does not hold, first " +
                          std::to_string(extra.front()) + (lacking.empty() ? "" : "; ");
        }
        if (!lacking.empty()) {
            difference += std::to_string(lacking.size()) + " it holds not listed, first " +
                          std::to_string(lacking.front());
        }
        return difference + ")";
    }
    return "";
}

}  // namespace

MeshComponentInstance::MeshComponentInstance(const ComponentMesh& component, const TDF_Label& itemLabel,
                                             const TDF_Label& meshRoot, int id, Color color, std::string name)
    : ModelItemInstance(itemLabel, id, ITEM_TYPE_FILE, MESH_COMPONENT_ENTITY, std::move(name), true),
      m_component(component)
{
    SetItemColor(color);
    // The colour is set before this check, but the throw means no half-bound instance reaches the
    // caller.
    if (meshRoot.IsNull()) throw LumarcException("Cannot bind a mesh component without a mesh root label!");
    // Both the asset label and its four dimension children are created here if missing, before
    // anything is saved.
    m_assetLabel = meshRoot.FindChild(id, Standard_True);
    for (int d = 0; d < 4; ++d) m_dimensionLabels[d] = m_assetLabel.FindChild(d, Standard_True);
}

MeshComponentInstance::MeshComponentInstance(const TDF_Label& itemLabel, const TDF_Label& meshRoot,
                                             const DeserializedMeshComponentInstanceProperties& properties)
    : ModelItemInstance(itemLabel, properties.ItemProperties),
      m_component(properties.ItemProperties.InstanceID, properties.SetIds[0], properties.SetIds[1],
                  properties.SetIds[2], properties.SetIds[3])
{
    m_assetLabel = Ocaf::ExistingChild(meshRoot, properties.ItemProperties.InstanceID);
    for (int d = 0; d < 4; ++d) m_dimensionLabels[d] = Ocaf::ExistingChild(m_assetLabel, d);
    for (int d = 0; d < 4; ++d) {
        // A stored set ID that the rebuilt component cannot resolve leaves that dimension's
        // elements out rather than failing.
        ElementSet* set = m_component.GetElementsByReferenceId(properties.SetIds[d]);
        if (set) set->SetElementIds(properties.ElementIds[d]);
    }
    // The stored file name names the component's asset files; without it
    // every reloaded component would write to the same file.
    if (!properties.ComponentFileName.empty()) m_component.SetFileName(properties.ComponentFileName);
}

MeshComponentInstance::MeshComponentInstance(std::string errorMessage)
    : ModelItemInstance(std::move(errorMessage))
{
}

void MeshComponentInstance::saveElementsOfDimension(ComponentMesh& component, int dimension)
{
    const ElementSet* set = component.GetElementsByDimension(static_cast<ElementDimension>(dimension));
    const TDF_Label& label = m_dimensionLabels[dimension];
    // The set's component ID goes on the dimension label itself; it is what the loader demands for
    // every dimension.
    TDataStd_Integer::Set(label, set->GetComponentId());
    // Sorted, so that saving the same component twice writes the same array;
    // an emptied set forgets the array and reloads empty.
    std::vector<int> ids(set->ElementIds().begin(), set->ElementIds().end());
    std::sort(ids.begin(), ids.end());
    Ocaf::WriteIntegerArray(label, 0, ids);
}

// Takes the component by value so that, after every check and write has passed, it can be moved in
// as the instance's own copy.
bool MeshComponentInstance::SaveUpdatedComponentMesh(ComponentMesh component)
{
    const std::string id = std::to_string(component.GetComponentMeshId());
    try {
        if (m_assetLabel.IsNull()) {
            throw LumarcException("the instance is not bound to a mesh asset label" +
                                  (m_errorMessage.empty() ? std::string() : " (" + m_errorMessage + ")"));
        }
        // A component may be saved only under the item whose ID it carries.
        if (component.GetComponentMeshId() != m_instanceId) {
            throw LumarcException("the component belongs to item " + id + ", not to item " +
                                  std::to_string(m_instanceId));
        }
        // The item reports the master mesh's component, and the model's save
        // writes it: other lists would be written only to be lost.
        const std::string difference = DifferenceFromMasterMesh(component);
        if (!difference.empty()) {
            throw std::invalid_argument(difference +
                                        "; a component's elements change only through the master mesh's edits. "
                                        "Nothing was written.");
        }
        // Written only after all three checks have passed, so a rejected component writes nothing.
        for (int d = 0; d < 4; ++d) saveElementsOfDimension(component, d);
        TDataStd_Name::Set(m_assetLabel, ToStoredName(component.GetFileName()));
        // The instance keeps the component only once every write has returned.
        m_component = std::move(component);
        return true;
    } catch (const std::invalid_argument& e) {
        const std::string message = "Failed to save component mesh " + id + ", error: " + e.what();
        VORN_LOG_ERROR(message, "Vorn::MeshComponentInstance::SaveUpdatedComponentMesh");
        throw std::invalid_argument(message);
    } catch (const std::exception& e) {
        throw LumarcException("Failed to save component mesh " + id + ", error: " + e.what());
    } catch (const Standard_Failure& failure) {
        // Open CASCADE failures do not derive from std::exception and need their own handler.
        throw LumarcException("Failed to save component mesh " + id + ", error: " + Ocaf::FailureText(failure));
    }
}

bool MeshComponentInstance::RefreshFromMasterMesh()
{
    // False leaves the held component unchanged; this happens when the instance is unbound, no
    // master mesh exists, or it holds no component with this item's ID.
    if (m_assetLabel.IsNull() || !MasterMesh::HasInstance()) return false;
    const ComponentMesh* live = MasterMesh::getInstance().GetComponentMesh(m_instanceId);
    if (!live) return false;
    m_component = *live;
    return true;
}

void MeshComponentInstance::LogComponentReport()
{
    std::ostringstream report;
    report << "\n============ Mesh Component Report ============\n"
           << "Component Name: " << GetItemDisplayName() << "\n"
           << "Component ID: " << m_component.GetComponentMeshId() << "\n";
    for (int d = 0; d < 4; ++d) {
        report << d << "D Elements: "
               << m_component.GetElementsByDimension(static_cast<ElementDimension>(d))->GetElementCount() << "\n";
    }
    report << std::string(47, '=');
    VORN_LOG_INFO(report.str(), "Vorn::MeshComponentInstance::LogComponentReport");
}

MeshComponentInstance MeshComponentInstanceLoader::GetMeshComponentInstance(const TDF_Label& itemLabel,
                                                                            const TDF_Label& meshRoot)
{
    // Every failure of the property read propagates, so no instance is built from partial
    // properties.
    return MeshComponentInstance(itemLabel, meshRoot, GetMeshComponentProperties(itemLabel, meshRoot));
}

DeserializedMeshComponentInstanceProperties MeshComponentInstanceLoader::GetMeshComponentProperties(
    const TDF_Label& itemLabel, const TDF_Label& meshRoot)
{
    static const char* const kMissingSetId[4] = {
        "Karvel0D - Missing shape ID attribute!", "Karvel1D - Missing shape ID attribute!",
        "Karvel2D - Missing shape ID attribute!", "Karvel3D - Missing shape ID attribute!"};
    DeserializedMeshComponentInstanceProperties properties;
    properties.ItemProperties = ModelInstanceLoader::LoadModelItemProperties(itemLabel);
    // The asset label must already exist; the item's entity type is checked next, before any
    // dimension is read.
    const TDF_Label asset = Ocaf::ExistingChild(meshRoot, properties.ItemProperties.InstanceID);
    if (asset.IsNull()) throw LumarcException("There is not corresponding mesh asset instance saved to instance ID!");
    if (properties.ItemProperties.EntityType != MESH_COMPONENT_ENTITY) {
        throw LumarcException("Item " + std::to_string(properties.ItemProperties.InstanceID) +
                              " does not store a mesh component.");
    }
    // The name is required: without it the reloaded component would have no file name of its own.
    if (!Core::LabelHandler::GetName(asset, properties.ComponentFileName)) {
        throw LumarcException("Name attribute not found!");
    }
    for (int d = 0; d < 4; ++d) {
        const TDF_Label child = Ocaf::ExistingChild(asset, d);
        // A missing set ID fails the whole load; the message names the dimension by its index.
        if (!Core::LabelHandler::GetInteger(child, properties.SetIds[d])) throw LumarcException(kMissingSetId[d]);
        std::vector<int> ids;
        // A missing array only warns, because an empty set is saved without one and reloads as
        // empty.
        if (Ocaf::ReadIntegerArray(child, ids)) {
            properties.ElementIds[d].insert(ids.begin(), ids.end());
        } else {
            // An empty set is stored without an array.
            const std::string dim = std::to_string(d) + "D";
            VORN_LOG_WARN("WARNING: Karvel" + dim + " - Missing stored IDs attribute! (Likely no " + dim +
                              " entities are stored)",
                          "Vorn::MeshComponentInstanceLoader::GetMeshComponentProperties");
        }
    }
    return properties;
}

MeshComponentInstance MeshComponentInstanceLoader::AssociateMeshWithFile(ModelItemInstance& item,
                                                                         const ComponentMesh& component,
                                                                         const TDF_Label& meshRoot, bool skipSave)
{
    // Only file items can hold a mesh component; any other type is refused before labels are
    // created.
    if (item.GetItemType() != ITEM_TYPE_FILE) {
        throw LumarcException("Model item with instance ID " + std::to_string(item.GetInstanceID()) +
                              ". Cannot be associated with mesh of non-file type model item!");
    }
    MeshComponentInstance result(component, item.GetLabel(), meshRoot, item.GetInstanceID(), item.GetItemColor(),
                                 item.GetItemDisplayName());
    // The save can throw, in which case the labels created above stay in the document but no
    // instance is returned; skipSave binds without writing.
    if (!skipSave) result.SaveUpdatedComponentMesh(component);
    return result;
}

}  // namespace Vorn
