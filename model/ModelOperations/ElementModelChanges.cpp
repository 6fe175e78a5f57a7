/*
 * Saves an element storage below the mesh label's element-model tag, one child label per element
 * ID, and reads it back. SaveElementData checks every element first, then forgets the subtrees of
 * elements no longer stored, then writes each element through WriteElement into four fixed
 * children. LoadElementData walks the same children and skips labels left without attributes. It
 * seeds each element with load-time values and fills the rest through ReadElement. Both directions
 * share the child tags below, so the layout written and the layout read must change together.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <TDF_ChildIterator.hxx>
#include <TDataStd_Integer.hxx>

#include "core/Diagnostics/LumarcException.h"
#include "core/Log/Log.h"
#include "geometry/Common/LabelHandler.h"
#include "model/ModelOperations/MeshStateChanges.h"
#include "model/ModelOperations/OcafArrays.h"

namespace Vorn {

namespace {

// Children of an element label.
constexpr int kShapeAndNodes = 0;
constexpr int kModelAndSets = 1;
constexpr int kComponent = 2;
constexpr int kAttributes = 3;

// True when the label or any label below it carries an attribute. A save
// forgets the attributes of deleted elements but cannot remove their labels,
// so an element label without any is a deleted element, not a damaged one.
bool HoldsAttributes(const TDF_Label& label)
{
    if (label.HasAttribute()) return true;
    // Standard_True walks all levels, so an attribute on a grandchild, such as an array under
    // child 0, also counts.
    for (TDF_ChildIterator it(label, Standard_True); it.More(); it.Next()) {
        if (it.Value().HasAttribute()) return true;
    }
    return false;
}

// The labels stay in the tree and only their attributes go. HoldsAttributes then reports false for
// them, and LoadElementData skips them.
void ForgetSubtree(const TDF_Label& label)
{
    for (TDF_ChildIterator it(label, Standard_True); it.More(); it.Next()) it.Value().ForgetAllAttributes(Standard_True);
    label.ForgetAllAttributes(Standard_True);
}

// Each of the four children holds an Integer plus, except child 2, an array whose lower bound is
// 0.
void WriteElement(const Element& element, const TDF_Label& label)
{
    const TDF_Label shapeAndNodes = label.FindChild(kShapeAndNodes, true);
    TDataStd_Integer::Set(shapeAndNodes, static_cast<int>(element.ElementShape));
    Ocaf::WriteIntegerArray(shapeAndNodes, 0, element.NodeIDs);

    const TDF_Label modelAndSets = label.FindChild(kModelAndSets, true);
    TDataStd_Integer::Set(modelAndSets, static_cast<int>(element.ElementModel));
    const ElementReferences& refs = element.ElementReferences;
    std::vector<int> sets;
    // The primary set ID always goes first, followed by the additional ones. For example, a
    // storage ID of 7 with additional sets {3, 9} is stored as [7, 3, 9]. ReadElement splits the
    // array back at its front.
    sets.reserve(1 + refs.AdditionalElementSetIds.size());
    sets.push_back(refs.ElementSetStorageID);
    sets.insert(sets.end(), refs.AdditionalElementSetIds.begin(), refs.AdditionalElementSetIds.end());
    Ocaf::WriteIntegerArray(modelAndSets, 0, sets);

    TDataStd_Integer::Set(label.FindChild(kComponent, true), refs.ComponentMeshId);

    const TDF_Label attributes = label.FindChild(kAttributes, true);
    TDataStd_Integer::Set(attributes, static_cast<int>(element.attributes.genericElementType));
    Ocaf::WriteRealArray(attributes, 0, element.attributes.degreesOfFreedom);
}

// Reads one element label into `element` (which holds the defaults), warning
// about each missing part.
void ReadElement(const TDF_Label& label, Element& element, const char* fn)
{
    // The id text is only used in the warning messages.
    const std::string id = std::to_string(element.ElementId);
    // The same value is reused for each integer read. It is copied into the element only when
    // GetInteger reports success, so a failed read keeps the default.
    int value = 0;

    // With false, FindChild does not create a missing child, so loading never adds labels to the
    // document.
    const TDF_Label shapeAndNodes = label.FindChild(kShapeAndNodes, false);
    if (shapeAndNodes.IsNull()) {
        VORN_LOG_WARN("LoadElementData - Missing child 0 (element shape and node IDs) for element id " + id, fn);
    } else {
        if (Core::LabelHandler::GetInteger(shapeAndNodes, value)) {
            element.ElementShape = static_cast<ElementShape>(value);
        } else {
            VORN_LOG_WARN("LoadElementData - Missing element shape attribute for element id " + id, fn);
        }
        if (!Ocaf::ReadIntegerArray(shapeAndNodes, element.NodeIDs)) {
            VORN_LOG_WARN("LoadElementData - Missing node IDs attribute for element id " + id, fn);
        }
    }

    const TDF_Label modelAndSets = label.FindChild(kModelAndSets, false);
    if (modelAndSets.IsNull()) {
        VORN_LOG_WARN("LoadElementData - Missing child 1 (solver element type and element set IDs) for element id " + id,
                      fn);
    } else {
        if (Core::LabelHandler::GetInteger(modelAndSets, value)) {
            element.ElementModel = static_cast<SolverElementType>(value);
        } else {
            VORN_LOG_WARN("LoadElementData - Missing solver element type attribute for element id " + id, fn);
        }
        std::vector<int> sets;
        if (!Ocaf::ReadIntegerArray(modelAndSets, sets)) {
            VORN_LOG_WARN("LoadElementData - Missing element set IDs attribute for element id " + id, fn);
        } else if (!sets.empty()) {
            element.ElementReferences.ElementSetStorageID = sets.front();
            // [7, 3, 9] gives a storage ID of 7 and additional IDs {3, 9}. A single-entry array
            // gives an empty additional list.
            element.ElementReferences.AdditionalElementSetIds.assign(sets.begin() + 1, sets.end());
        }
    }

    const TDF_Label component = label.FindChild(kComponent, false);
    if (component.IsNull()) {
        VORN_LOG_WARN("LoadElementData - Missing child 2 (mesh component ID) for element id " + id, fn);
    } else if (Core::LabelHandler::GetInteger(component, value)) {
        element.ElementReferences.ComponentMeshId = value;
    } else {
        VORN_LOG_WARN("LoadElementData - Missing mesh component ID attribute for element id " + id, fn);
    }

    const TDF_Label attributes = label.FindChild(kAttributes, false);
    if (attributes.IsNull()) {
        VORN_LOG_WARN("LoadElementData - Missing child 3 (element attributes) for element id " + id, fn);
    } else {
        if (Core::LabelHandler::GetInteger(attributes, value)) {
            element.attributes.genericElementType = static_cast<GenericElementType>(value);
        } else {
            VORN_LOG_WARN("LoadElementData - Missing generic element type attribute for element id " + id, fn);
        }
        std::vector<double> dofs;
        // The weights are read into a local and moved only on success, so a missing array leaves
        // the default weights in place.
        if (Ocaf::ReadRealArray(attributes, dofs)) {
            element.attributes.degreesOfFreedom = std::move(dofs);
        } else {
            VORN_LOG_WARN("LoadElementData - Missing element attributes (DoF weights) for element id " + id, fn);
        }
    }
}

}  // namespace

bool ElementModelChanges::SaveElementData(ElementStorage& storage, const TDF_Label& meshLabel)
{
    const char* fn = "Vorn::ElementModelChanges::SaveElementData";
    try {
        std::vector<int> ids = storage.GetIds();
        // Ascending tags: OCAF finds a child from the last one it found, so
        // labels visited in tag order cost O(1) each instead of a list walk.
        std::sort(ids.begin(), ids.end());
        // Everything is checked first: a refused element leaves the document
        // untouched rather than half rewritten.
        for (int id : ids) {
            const Element element = storage.GetElement(id);
            // An element without a primary set ID is refused. Because the checks come before
            // FindChild(kElementModelTag, true), a refused save does not even create the root
            // label.
            if (element.ElementReferences.ElementSetStorageID == -1) {
                throw LumarcException("Element set storage ID is -1!");
            }
            // An empty DoF list would need an array with empty bounds, which Open CASCADE arrays
            // cannot have.
            if (element.attributes.degreesOfFreedom.empty()) {
                throw LumarcException("Element degrees of freedom size is 0!");
            }
        }
        // Creates the element-model root on the first save.
        const TDF_Label root = meshLabel.FindChild(kElementModelTag, true);
        // Elements deleted since an earlier save must not come back on load.
        for (TDF_ChildIterator it(root, Standard_False); it.More(); it.Next()) {
            const TDF_Label label = it.Value();
            if (!storage.HasElement(label.Tag())) ForgetSubtree(label);
        }
        // Existing labels are reused and rewritten through Set. New IDs get a new label, created
        // in ascending order.
        for (int id : ids) WriteElement(storage.GetElement(id), root.FindChild(id, true));
        VORN_LOG_INFO("OCAF: Element repository saved successfully!", fn);
        return true;
    } catch (const std::exception& e) {
        VORN_LOG_ERROR_EX("Failed to save element repository!", e, fn);
    } catch (const Standard_Failure& failure) {
        VORN_LOG_ERROR("Failed to save element repository! " + Ocaf::FailureText(failure), fn);
    }
    return false;
}

ElementStorage ElementModelChanges::LoadElementData(const TDF_Label& meshLabel)
{
    const char* fn = "Vorn::ElementModelChanges::LoadElementData";
    try {
        const TDF_Label root = Ocaf::ExistingChild(meshLabel, kElementModelTag);
        ElementStorage storage;
        // A null root means nothing was stored there. The load then returns an empty storage with
        // a warning instead of failing.
        if (root.IsNull()) {
            VORN_LOG_WARN("LoadElementData - Missing element model label! We are creating empty element model repo!", fn);
            return storage;
        }
        // The child count includes forgotten labels, so the reservation can exceed the number of
        // elements loaded.
        storage.Reserve(static_cast<std::size_t>(root.NbChildren()));
        for (TDF_ChildIterator it(root, Standard_False); it.More(); it.Next()) {
            const TDF_Label label = it.Value();
            // Skips elements deleted by an earlier save, whose labels were emptied by
            // ForgetSubtree.
            if (!HoldsAttributes(label)) continue;
            Element element;
            // The label tag is the element ID, matching root.FindChild(id) in SaveElementData.
            element.ElementId = label.Tag();
            // Not stored: these are the values of a loaded element.
            element.ElementReferences.WasFound = false;
            element.attributes.weight = 0.0;
            element.attributes.dimension = 0;
            ReadElement(label, element, fn);
            storage.AddElement(std::move(element));
        }
        VORN_LOG_INFO("OCAF: Element repository loaded successfully!", fn);
        return storage;
    } catch (const std::exception& e) {
        VORN_LOG_ERROR_EX("Failed to load element models!", e, fn);
        // A plain rethrow keeps the original exception type for the caller.
        throw;
    } catch (const Standard_Failure& failure) {
        // Raised again as the system's exception so that callers need one catch.
        const std::string text = "Failed to load element models! " + Ocaf::FailureText(failure);
        VORN_LOG_ERROR(text, fn);
        throw LumarcException(text);
    }
}

}  // namespace Vorn
