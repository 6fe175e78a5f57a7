// Geometry instances of the model: adding shapes to file items, finding
// instances and shape records, deleting shapes, and combining the shapes of
// several items into one kit object. Deleting a whole item's geometry store
// is part of deleting items (ModelDelete.cpp).
#include <algorithm>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>

#include <Standard_Failure.hxx>
#include <TopoDS_Builder.hxx>
#include <TopoDS_Compound.hxx>
#include <TDF_Transaction.hxx>
#include <TDocStd_Document.hxx>

#include "core/Diagnostics/LumarcException.h"
#include "core/Log/Log.h"
#include "core/Process/Interruption.h"
#include "geometry/Common/LabelHandler.h"
#include "geometry/Entities/GeometricShape.h"
#include "geomkit/GEOMImpl_CopyDriver.h"
#include "geomkit/GEOMImpl_Gen.h"
#include "geomkit/GEOM_Object.h"
#include "geomkit/IsolatedTessellation.h"
#include "model/ModelInstances/GeometryInstance.h"
#include "model/ModelOperations/GeometryInstanceLoader.h"
#include "model/ModelOperations/Model.h"
#include "model/ModelOperations/ModelFiles.h"

namespace Vorn {

namespace {

std::string KernelText(const Standard_Failure& failure) {
    const char* text = failure.GetMessageString();
    return text != nullptr && *text != '\0' ? text : "Open CASCADE failure";
}

}  // namespace

GeometryInstance Model::GetGeometryInstance(int id) {
    try {
        const TDF_Label itemLabel = _findItemLabel(m_itemRoot, id);
        if (itemLabel.IsNull()) {
            throw LumarcException("No item instance label found under " + std::to_string(id));
        }
        return GeometryInstanceLoader::GetGeometryInstance(itemLabel, m_geometryInstances);
    } catch (const std::exception& e) {
        VORN_LOG_WARN("Returning invalid geometry instance.", "Vorn::Model::GetGeometryInstance");
        return GeometryInstance(e.what());
    } catch (const Standard_Failure& failure) {
        VORN_LOG_WARN("Returning invalid geometry instance.", "Vorn::Model::GetGeometryInstance");
        return GeometryInstance(KernelText(failure));
    }
}

GeometricShape Model::GetGeometricShapeById(int shapeId) const {
    const TDF_Label label = shapeId > 0
                                ? Core::LabelHandler::FindLabelRecursivelyById(m_geometryRoot, shapeId)
                                : TDF_Label();
    if (label.IsNull()) {
        const std::string message = "Could not find geometric shape by ID " + std::to_string(shapeId);
        VORN_LOG_ERROR(message, "Vorn::Model::GetGeometricShapeById");
        return GeometricShape(message);
    }
    return GeometryInstanceLoader::GetGeometricShape(shapeId, label);
}

GeometryInstance Model::AddGeometry(int itemId, const opencascade::handle<GEOM_Object>& object,
                                    bool temporary, bool refined,
                                    std::unordered_map<std::string, bool> shapeProperties) {
    static const char* kFunction = "Vorn::Model::AddGeometry";
    // Everything is checked before the item is rewritten or an ID is taken,
    // the tessellation's memory bound setting first: a value its variable
    // does not take fails the call (SettingError).
    IsolatedTessellation::MemoryBoundMiB();
    if (object.IsNull()) {
        VORN_LOG_ERROR("Cannot construct geometry instance from a null geometry object!", kFunction);
        return GeometryInstance("Cannot construct geometry instance from a null geometry object!");
    }
    TopoDS_Shape shape;
    try {
        shape = object->GetValue();
    } catch (const Standard_Failure& failure) {
        VORN_LOG_ERROR("Cannot read the shape of the geometry object: " + KernelText(failure),
                       kFunction);
    }
    if (shape.IsNull()) {
        return GeometryInstance("Cannot construct geometry instance without a valid geometric shape!");
    }

    // An item's first shape is the usual case: its instance label does not
    // exist yet, and looking the instance up would log a failure that is none.
    const TDF_Label instanceLabel =
        itemId > 0 ? m_geometryInstances.FindChild(itemId, Standard_False) : TDF_Label();
    const bool bound = !instanceLabel.IsNull() && instanceLabel.HasAttribute();
    GeometryInstance instance =
        bound ? GetGeometryInstance(itemId) : GeometryInstance(std::string("not bound to geometry yet"));
    // The item as it was before this call bound it, to put back on failure.
    ModelItemInstance unboundItem(std::string("not bound by this call"));
    if (!instance.IsValid()) {
        ModelItemInstance item = GetModelItemInstance(itemId);
        if (!item.IsValid()) {
            if (!temporary) {
                return GeometryInstance("Cannot construct geometry instance under non-existent item!");
            }
            instance = GeometryInstance();
        } else {
            if (item.GetItemType() != ITEM_TYPE_FILE) {
                const std::string message = "Cannot add geometry to item " + std::to_string(itemId) +
                                            ": only file items hold geometry, not folders or "
                                            "containers!";
                VORN_LOG_ERROR(message, kFunction);
                return GeometryInstance(message);
            }
            if (item.GetStoredEntityType() != STORAGE_ONLY_ENTITY &&
                item.GetStoredEntityType() != GEOMETRY_ENTITY) {
                const std::string message = "Cannot add geometry to item " + std::to_string(itemId) +
                                            ": it already stores a mesh component or mesh set!";
                VORN_LOG_ERROR(message, kFunction);
                return GeometryInstance(message);
            }
            unboundItem = item;
            instance = GeometryInstance(item, m_geometryInstances);
        }
    }

    const std::string assetDirectory = GetGeometryAssetDirectory() + "/";
    bool added = false;
    std::string reason;
    try {
        added = instance.AddMainShape(shape, assetDirectory, refined, std::move(shapeProperties), &m_ids,
                                      temporary, _editOwner(), &reason);
    } catch (const Interrupted&) {
        if (unboundItem.IsValid()) {
            _restoreUnboundItem(unboundItem);
        }
        throw;
    }
    if (!added) {
        if (unboundItem.IsValid()) {
            _restoreUnboundItem(unboundItem);
        }
        return GeometryInstance("Failed to add main shape!" + (reason.empty() ? std::string() : " " + reason));
    }
    _holdNewGeometryFile(instance.GetCurrentT2GFileName());
    return instance;
}

void Model::_restoreUnboundItem(const ModelItemInstance& item) {
    // Rewriting a file as a file keeps its parent link, its visibility, its
    // colour and its opacity.
    ModelItemInstance(item.GetLabel(), item.GetInstanceID(), item.GetItemType(), item.GetStoredEntityType(),
                      item.GetItemDisplayName(), item.HasVisibilityControl());
    const TDF_Label instanceLabel = m_geometryInstances.FindChild(item.GetInstanceID(), false);
    if (!instanceLabel.IsNull()) {
        instanceLabel.ForgetAllAttributes(true);
    }
}

GeometryInstance Model::_getGeometryInstanceByShapeId(int shapeId) {
    std::vector<int> candidates;
    Core::CollectNestedLabelTags(m_geometryInstances, candidates);
    for (int candidate : candidates) {
        const GeometryInstance instance = GetGeometryInstance(candidate);
        if (instance.IsValid() && instance.HasShape(shapeId)) {
            return instance;
        }
    }
    return GeometryInstance("Could not find any geom. instances associated with shape ID " +
                            std::to_string(shapeId));
}

std::vector<int> Model::DeleteGeometricShape(int shapeId) {
    static const char* kFunction = "Vorn::Model::DeleteGeometricShape";
    GeometryInstance instance = _getGeometryInstanceByShapeId(shapeId);
    GeometricShape shape = GetGeometricShapeById(shapeId);
    if (!instance.IsValid() || !shape.IsValid()) {
        return {};
    }
    if (!shape.IsDeletable()) {
        VORN_LOG_WARN("Cannot delete shape ID " + std::to_string(shapeId) +
                          " because it constitutes directly to a higher-dimension shape!",
                      kFunction);
        return {};
    }
    const int mainId = shape.GetMainShapeID().first;
    const std::string directory = GetGeometryAssetDirectory();

    std::vector<int> deleted;
    if (mainId == shapeId) {
        deleted = instance.DeleteMainShape(shape, directory);
    } else {
        deleted = _deleteSubShape(shape, mainId, directory);
    }
    for (int id : deleted) {
        if (id > 0) {
            m_ids.ReleaseInstanceId(static_cast<unsigned int>(id));
        }
    }
    return deleted;
}

std::vector<int> Model::_deleteSubShape(GeometricShape& shape, int mainId, const std::string& directory) {
    static const char* kFunction = "Vorn::Model::DeleteGeometricShape";
    const int shapeId = shape.GetShapeID();
    const GeometricShape mainShape = GetGeometricShapeById(mainId);
    const TDF_Label mainLabel = mainShape.GetShapeLabel();
    const std::string t2gName = mainShape.GetT2GFileName();
    auto refuse = [&](const std::string& reason) {
        const std::string message = "Shape " + std::to_string(shapeId) + " was not deleted: the T2G file of main shape " +
                                    std::to_string(mainId) + " could not be written without it (" + reason +
                                    "); the model is as it was.";
        VORN_LOG_ERROR(message, kFunction);
        return std::runtime_error(message);
    };
    // A name read from the document must not lead out of the directory.
    if (!GeometricShape::IsPlainFileName(t2gName)) {
        throw refuse("'" + t2gName + "' is not a plain file name");
    }
    // The main shape's file without the shape goes under a new name: the
    // document on disk, and every copy of it kept beside it, name the file
    // as it is, which stays as it is. The new file is the old one edited
    // when the old one is the recorded one; otherwise it is written from the
    // records once the shape is gone from them.
    const std::string oldPath = directory + "/" + t2gName;
    std::string newName;
    std::string problem;
    if (!FreeGeometryFileName(directory, t2gName, _editOwner(), true, newName, problem)) throw refuse(problem);
    const std::string newPath = directory + "/" + newName;
    bool edited = false;
    std::string difference;
    if (CheckGeometryFile(mainLabel, oldPath, difference) == GeometryFileState::Differs) {
        VORN_LOG_WARN("The T2G file " + oldPath + " is not the one saved with the model (" + difference + "): " +
                          newPath + " is written from the shapes the model holds instead.",
                      kFunction);
    } else if (!CopyGeometryFile(oldPath, newPath, problem)) {
        VORN_LOG_WARN(problem, kFunction);
    } else {
        edited = shape.RemoveSubShapeSections(newPath);
    }
    if (!edited) {
        std::error_code ec;
        std::filesystem::remove(newPath, ec);  // what a failed edit left
    }
    // The records change within a transaction of the document's data, which
    // is aborted when the new file cannot be had: the deletion is made with
    // its file or not at all.
    TDF_Transaction transaction(m_document->GetData(), "delete sub-shape");
    transaction.Open();
    std::vector<int> deleted;
    try {
        const TopAbs_ShapeEnum type = shape.GetShapeType();
        const int parentId = (type == TopAbs_FACE || type == TopAbs_EDGE) ? shape.GetParentShapeID().first : -1;
        deleted = shape.DeleteShape(directory);
        if (std::find(deleted.begin(), deleted.end(), shapeId) == deleted.end()) {
            deleted.push_back(shapeId);
        }
        if (parentId > 0) {
            GeometricShape parent = GetGeometricShapeById(parentId);
            if (!parent.IsValid() || !parent.UpdateShapeBasedOnChildren()) {
                VORN_LOG_ERROR("Failed to update parent WIRE|SHELL shape of deleted EDGE|FACE!", kFunction);
            }
        }
        // The new file is now the main shape's file.
        if (!TakeNewGeometryFile(mainLabel, directory, t2gName, newName, edited, problem)) throw refuse(problem);
    } catch (...) {
        transaction.Abort();
        std::error_code ec;
        std::filesystem::remove(newPath, ec);
        throw;
    }
    transaction.Commit();
    _holdNewGeometryFile(newName);
    VORN_LOG_INFO("Wrote the T2G file of main shape " + std::to_string(mainId) + " without shape " +
                      std::to_string(shapeId) + " as " + newPath,
                  kFunction);
    return deleted;
}

opencascade::handle<GEOM_Object> Model::GetGeometryInstancesCompound(
    const std::vector<int>& instanceIds) {
    TopoDS_Compound compound;
    TopoDS_Builder builder;
    builder.MakeCompound(compound);
    for (int id : instanceIds) {
        const GeometryInstance instance = GetGeometryInstance(id);
        if (!instance.IsValid()) {
            VORN_LOG_WARN("Invalid geometry instance with ID " + std::to_string(id),
                          "Vorn::Model::GetGeometryInstancesCompound");
            continue;
        }
        builder.Add(compound, instance.BuildResultShape(this));
    }
    GEOMImpl_Gen* engine = GEOMImpl_Gen::GetGeometryEngine();
    opencascade::handle<GEOM_Object> object = engine->AddObject(1);
    opencascade::handle<GEOM_Function> function =
        object->AddFunction(GEOMImpl_CopyDriver::GetID(), 2, false);
    function->SetValue(compound);
    return object;
}

}  // namespace Vorn
