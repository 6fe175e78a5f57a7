/*
 * Reads and clears OCAF label trees: a depth-first tag search, a post-order clear that hands
 * instance IDs back to an IDContainer, and getters that each copy one TDataStd attribute into a
 * standard value or container. Each walk iterates only direct children and recurses itself, so
 * recursion depth follows tree depth.
 */
#include "geometry/Common/LabelHandler.h"

#include <TCollection_ExtendedString.hxx>
#include <TDF_ChildIterator.hxx>
#include <TDataStd_BooleanArray.hxx>
#include <TDataStd_ByteArray.hxx>
#include <TDataStd_Integer.hxx>
#include <TDataStd_IntegerArray.hxx>
#include <TDataStd_Name.hxx>
#include <TDataStd_Real.hxx>

namespace Vorn {
namespace Core {

TDF_Label LabelHandler::FindLabelRecursivelyById(const TDF_Label& label, int id) {
    if (label.IsNull()) {
        return TDF_Label();
    }
    if (label.Tag() == id && label.HasAttribute()) {
        return label;
    }
    // Standard_False limits the iterator to direct children; the recursion gives pre-order. A
    // label with the tag but no attribute is passed over while its children are still searched.
    for (TDF_ChildIterator it(label, Standard_False); it.More(); it.Next()) {
        const TDF_Label found = FindLabelRecursivelyById(it.Value(), id);
        if (!found.IsNull()) {
            return found;
        }
    }
    return TDF_Label();
}

bool LabelHandler::ClearLabelAndChildren(IDContainer* container, const TDF_Label& label) {
    if (label.IsNull()) {
        return true;
    }
    // Children first, so every nested integer ID is released before ForgetAllAttributes, whose
    // true argument also clears the children's attributes, would remove it.
    for (TDF_ChildIterator it(label, Standard_False); it.More(); it.Next()) {
        ClearLabelAndChildren(container, it.Value());
    }
    Handle(TDataStd_Integer) integer;
    // Only a label holding a TDataStd_Integer releases an ID; without a container the subtree is
    // cleared and no ID is handed back.
    if (container != nullptr && label.FindAttribute(TDataStd_Integer::GetID(), integer)) {
        container->ReleaseInstanceId(static_cast<unsigned int>(integer->Get()));
    }
    label.ForgetAllAttributes(Standard_True);
    return true;
}

bool LabelHandler::GetName(const TDF_Label& label, std::string& name) {
    Handle(TDataStd_Name) attribute;
    if (label.IsNull() || !label.FindAttribute(TDataStd_Name::GetID(), attribute)) {
        return false;
    }
    const TCollection_ExtendedString& text = attribute->Get();
    std::string result;
    result.reserve(static_cast<std::size_t>(text.Length()));
    // TCollection_ExtendedString is 1-based with 16-bit characters; each is cast to char, so ASCII
    // names come through unchanged and other characters keep only their low byte.
    for (Standard_Integer i = 1; i <= text.Length(); ++i) {
        result.push_back(static_cast<char>(text.Value(i)));
    }
    name = std::move(result);
    return true;
}

bool LabelHandler::GetInteger(const TDF_Label& label, int& value) {
    Handle(TDataStd_Integer) attribute;
    if (label.IsNull() || !label.FindAttribute(TDataStd_Integer::GetID(), attribute)) {
        return false;
    }
    value = attribute->Get();
    return true;
}

bool LabelHandler::GetRealNumber(const TDF_Label& label, double& value) {
    Handle(TDataStd_Real) attribute;
    if (label.IsNull() || !label.FindAttribute(TDataStd_Real::GetID(), attribute)) {
        return false;
    }
    value = attribute->Get();
    return true;
}

bool LabelHandler::GetIntegerArray(const TDF_Label& label, std::vector<int>& values) {
    Handle(TDataStd_IntegerArray) attribute;
    if (label.IsNull() || !label.FindAttribute(TDataStd_IntegerArray::GetID(), attribute)) {
        return false;
    }
    values.clear();
    // An attribute without an array still gives true with values emptied. The bounds are kept only
    // as order: bounds 3..5 give three values at indices 0..2.
    if (!attribute->Array().IsNull()) {
        for (Standard_Integer i = attribute->Lower(); i <= attribute->Upper(); ++i) {
            values.push_back(attribute->Value(i));
        }
    }
    return true;
}

bool LabelHandler::GetBooleanArray(const TDF_Label& label, std::vector<bool>& values) {
    Handle(TDataStd_BooleanArray) attribute;
    if (label.IsNull() || !label.FindAttribute(TDataStd_BooleanArray::GetID(), attribute)) {
        return false;
    }
    values.clear();
    if (!attribute->InternalArray().IsNull()) {
        for (Standard_Integer i = attribute->Lower(); i <= attribute->Upper(); ++i) {
            values.push_back(attribute->Value(i) == Standard_True);
        }
    }
    return true;
}

bool LabelHandler::GetByteArray(const TDF_Label& label, std::vector<char>& values) {
    Handle(TDataStd_ByteArray) attribute;
    if (label.IsNull() || !label.FindAttribute(TDataStd_ByteArray::GetID(), attribute)) {
        return false;
    }
    values.clear();
    if (!attribute->InternalArray().IsNull()) {
        for (Standard_Integer i = attribute->Lower(); i <= attribute->Upper(); ++i) {
            // Each byte becomes a char, whose signedness is the platform's: byte 200 reads as -56
            // where char is signed.
            values.push_back(static_cast<char>(attribute->Value(i)));
        }
    }
    return true;
}

void CollectNestedLabelTags(const TDF_Label& label, std::vector<int>& tags) {
    if (label.IsNull()) {
        return;
    }
    for (TDF_ChildIterator it(label, Standard_False); it.More(); it.Next()) {
        const TDF_Label child = it.Value();
        // The walk does not descend under an attribute-less child, so attributed labels below it
        // are never reported.
        if (!child.HasAttribute()) {
            continue;
        }
        tags.push_back(child.Tag());
        CollectNestedLabelTags(child, tags);
    }
}

}  // namespace Core
}  // namespace Vorn
