#pragma once
// Conversions shared by the Ext wrappers: kit sequences and arrays to and
// from Python lists. Result lists are always built by appending, so a list
// never holds an unset slot; a null sequence reads as an empty one.
#include <vector>

#include <TColStd_HArray1OfInteger.hxx>
#include <TColStd_HSequenceOfInteger.hxx>
#include <TColStd_HSequenceOfReal.hxx>
#include <TColStd_HSequenceOfTransient.hxx>

#include "python/Geometry/GeomHandles.h"

namespace Vorn::Python {

// The objects of a sequence, each cast down to GEOM_Object (an item of another
// type becomes a null GEOM_Object, never None).
inline pybind11::list ObjectList(const Handle(TColStd_HSequenceOfTransient)& seq) {
    pybind11::list out;
    if (seq.IsNull()) {
        return out;
    }
    for (int i = 1; i <= seq->Length(); ++i) {
        out.append(pybind11::cast(Handle(GEOM_Object)::DownCast(seq->Value(i))));
    }
    return out;
}

inline pybind11::list IntegerList(const Handle(TColStd_HSequenceOfInteger)& seq) {
    pybind11::list out;
    if (seq.IsNull()) {
        return out;
    }
    for (int i = 1; i <= seq->Length(); ++i) {
        out.append(seq->Value(i));
    }
    return out;
}

inline void AppendReals(pybind11::list& out, const Handle(TColStd_HSequenceOfReal)& seq) {
    if (seq.IsNull()) {
        return;
    }
    for (int i = 1; i <= seq->Length(); ++i) {
        out.append(seq->Value(i));
    }
}

inline void AppendIntegers(pybind11::list& out, const Handle(TColStd_HSequenceOfInteger)& seq) {
    if (seq.IsNull()) {
        return;
    }
    for (int i = 1; i <= seq->Length(); ++i) {
        out.append(seq->Value(i));
    }
}

// A new sequence holding the handles in list order.
inline Handle(TColStd_HSequenceOfTransient) SequenceOf(const std::vector<Handle(GEOM_Object)>& objects) {
    Handle(TColStd_HSequenceOfTransient) seq = new TColStd_HSequenceOfTransient();
    for (const Handle(GEOM_Object)& object : objects) {
        seq->Append(object);
    }
    return seq;
}

// A 1-based integer array of the values; an empty list gives an empty array.
inline Handle(TColStd_HArray1OfInteger) IntegerArrayOf(const std::vector<int>& values) {
    if (values.empty()) {
        return new TColStd_HArray1OfInteger();
    }
    Handle(TColStd_HArray1OfInteger) array =
        new TColStd_HArray1OfInteger(1, static_cast<int>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i) {
        array->SetValue(static_cast<int>(i) + 1, values[i]);
    }
    return array;
}

// The operation object an Ext class wraps; None is refused.
template <class Operations>
Operations* RequireOperations(Operations* operations, const char* extClass, const char* opClass) {
    if (operations == nullptr) {
        throw pybind11::type_error(std::string(extClass) + " needs a " + opClass +
                                   " object, not None");
    }
    return operations;
}

}  // namespace Vorn::Python
