#pragma once
// Wrappers behind the Python model API: PyModel holds the one Model that a
// Python Model object drives; the item wrappers hold copies of the model
// library's item objects.
//
// Lifetime: a PyModel does not free its model when the Python object goes
// away (the model stays open until load_model replaces it or the process
// ends). Each model it holds comes with a ModelLifetime token; the item,
// instance and shape objects made from that model share it, and every call on
// them checks it first, so objects of a closed or cleared model raise
// RuntimeError instead of touching freed document memory.
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/Log/Log.h"
#include "model/ModelInstances/GeometryInstance.h"
#include "model/ModelInstances/MeshComponentInstance.h"
#include "model/ModelInstances/MeshSetInstance.h"
#include "model/ModelInstances/ModelItemInstance.h"
#include "model/ModelOperations/Model.h"
#include "python/Mesh/PyMeshReference.h"
#include "python/Model/ModelLifetime.h"

namespace Vorn {

using Python::CheckModelOpen;
using Python::ModelToken;

class PyModelItemInstance {
public:
    PyModelItemInstance(ModelItemInstance item, ModelToken token)
        : m_item(std::move(item)), m_token(std::move(token)) {}

    // The held item, or RuntimeError when its model was closed or cleared.
    ModelItemInstance& Item() {
        CheckModelOpen(m_token);
        return m_item;
    }

protected:
    void CheckOpen() const { CheckModelOpen(m_token); }

    // The base part: the item setters act on it (its cache and the label).
    ModelItemInstance m_item;
    ModelToken m_token;
};

// The base part and the added instance are two copies over the same labels;
// the type-specific methods read the instance, which keeps the values it was
// built with.
class PyGeometryInstance : public PyModelItemInstance {
public:
    PyGeometryInstance(GeometryInstance instance, ModelToken token)
        : PyModelItemInstance(static_cast<const ModelItemInstance&>(instance), std::move(token)),
          m_instance(std::move(instance)) {}

    std::vector<int> get_main_shape_ids() {
        CheckOpen();
        return m_instance.GetMainShapeIDs();
    }
    std::vector<int> get_failed_shape_ids() {
        CheckOpen();
        const std::unordered_set<int> failed = m_instance.GetFaultyShapeIDs();
        return std::vector<int>(failed.begin(), failed.end());
    }
    std::string get_current_t2g_file_name() {
        CheckOpen();
        return m_instance.GetCurrentT2GFileName();
    }
    bool has_shape(int shapeId) {
        CheckOpen();
        return m_instance.HasShape(shapeId);
    }

private:
    GeometryInstance m_instance;
};

class PyMeshComponentInstance : public PyModelItemInstance {
public:
    PyMeshComponentInstance(MeshComponentInstance instance, ModelToken token)
        : PyModelItemInstance(static_cast<const ModelItemInstance&>(instance), std::move(token)),
          m_instance(std::move(instance)) {}

    bool save_updated_mesh_component(const PyComponentMesh& component) {
        CheckOpen();
        VORN_LOG_DEBUG("Saving updated mesh component ...", "");
        return m_instance.SaveUpdatedComponentMesh(component.GetComponentMesh());
    }
    MeshTransaction get_last_mesh_transaction() {
        CheckOpen();
        return m_instance.GetLastMeshTransaction();
    }
    // The component as the master mesh holds it now, also when the instance
    // was fetched before the edits that rebuilt its elements.
    PyComponentMesh get_mesh_component() {
        CheckOpen();
        m_instance.RefreshFromMasterMesh();
        return PyComponentMesh(m_instance.GetComponentMesh());
    }

private:
    MeshComponentInstance m_instance;
};

class PyMeshSetInstance : public PyModelItemInstance {
public:
    PyMeshSetInstance(MeshSetInstance instance, ModelToken token)
        : PyModelItemInstance(static_cast<const ModelItemInstance&>(instance), std::move(token)),
          m_instance(std::move(instance)) {}

    // Only the IDs that belong to the reference's kind are passed on.
    bool save_updated_mesh_reference(const PyMeshReference& reference) {
        CheckOpen();
        const MeshReference& held = reference.GetReference();
        MeshReference updated(held.GetComponentId(), held.GetMeshReferenceType());
        if (held.GetMeshReferenceType() == MeshReferenceType::ELEMENT_SET) {
            updated.SetElementIds(held.GetElementIds());
        } else if (held.GetMeshReferenceType() == MeshReferenceType::NODE_SET) {
            updated.SetNodeIds(held.GetNodeIds());
        }
        return m_instance.SaveUpdatedMeshReference(updated);
    }
    // The set as the master mesh holds it now, also when the instance was
    // fetched before the edits that changed it.
    PyMeshReference get_mesh_reference() {
        CheckOpen();
        m_instance.RefreshFromMasterMesh();
        return PyMeshReference(m_instance.GetMeshReference());
    }

private:
    MeshSetInstance m_instance;
};

class PyModel {
public:
    // A new model on the heap; a failed construction passes its exception on.
    explicit PyModel(ModelConfiguration configuration);

    // The held model; RuntimeError "No model is loaded" after a failed load,
    // and RuntimeError naming the holder once another model took the master
    // mesh (load_model is then the one call that works).
    Model& Held();
    const ModelToken& Token() const { return m_token; }

    // Closes the held model (its objects then raise), then loads the file.
    // False when the load gives no model; the wrapper then holds none until
    // a later load succeeds.
    bool load_model(const std::string& path);
    // Renames the held model (its document's file name follows the name).
    bool set_model_name(const std::string& name);
    // Clears the held model; objects made from it before then raise.
    bool clear_model();

private:
    Model* m_model = nullptr;
    ModelToken m_token;
};

}  // namespace Vorn
