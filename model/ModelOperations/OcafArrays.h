#pragma once
// Internal helpers of the model library for OCAF array attributes. Open
// CASCADE arrays cannot have empty bounds (Init raises for upper < lower), so
// an empty list is written as the absence of the attribute, and a missing
// attribute reads back as an empty list.
#include <string>
#include <vector>

#include <Standard_Failure.hxx>
#include <TDF_Label.hxx>
#include <TDataStd_IntegerArray.hxx>
#include <TDataStd_RealArray.hxx>

namespace Vorn::Ocaf {

// Sets (or replaces) the label's array with bounds lower..lower+n-1; an
// empty list forgets the array.
template <typename Attribute, typename Value>
void WriteArray(const TDF_Label& label, int lower, const Value* values, std::size_t count)
{
    if (count == 0) {
        label.ForgetAttribute(Attribute::GetID());
        return;
    }
    const int upper = lower + static_cast<int>(count) - 1;
    Handle(Attribute) array = Attribute::Set(label, lower, upper);
    // The document keeps no undo history, so the values are written straight
    // into the array instead of one backed-up SetValue each.
    auto& data = array->Array()->ChangeArray1();
    for (std::size_t i = 0; i < count; ++i) data.ChangeValue(lower + static_cast<int>(i)) = values[i];
}

inline void WriteIntegerArray(const TDF_Label& label, int lower, const std::vector<int>& values)
{
    WriteArray<TDataStd_IntegerArray>(label, lower, values.data(), values.size());
}

inline void WriteRealArray(const TDF_Label& label, int lower, const std::vector<double>& values)
{
    WriteArray<TDataStd_RealArray>(label, lower, values.data(), values.size());
}

// The values of the label's array from its lower to its upper bound; false
// when the label has no such array.
template <typename Attribute, typename Value>
bool ReadArray(const TDF_Label& label, std::vector<Value>& values)
{
    Handle(Attribute) array;
    if (label.IsNull() || !label.FindAttribute(Attribute::GetID(), array) || array->Array().IsNull()) {
        return false;
    }
    values.clear();
    values.reserve(static_cast<std::size_t>(array->Length()));
    for (int i = array->Lower(); i <= array->Upper(); ++i) values.push_back(array->Value(i));
    return true;
}

inline bool ReadIntegerArray(const TDF_Label& label, std::vector<int>& values)
{
    return ReadArray<TDataStd_IntegerArray>(label, values);
}

inline bool ReadRealArray(const TDF_Label& label, std::vector<double>& values)
{
    return ReadArray<TDataStd_RealArray>(label, values);
}

// The child with the tag, without creating it; a null label (also for a null
// parent: a document saved without any mesh state has no mesh label at all).
inline TDF_Label ExistingChild(const TDF_Label& parent, int tag)
{
    return parent.IsNull() ? TDF_Label() : parent.FindChild(tag, false);
}

// Open CASCADE failures do not derive from std::exception; this text is what
// the log lines carry for them.
inline std::string FailureText(const Standard_Failure& failure)
{
    const char* text = failure.GetMessageString();
    return std::string(failure.DynamicType()->Name()) + (text && *text ? std::string(": ") + text : std::string());
}

}  // namespace Vorn::Ocaf
