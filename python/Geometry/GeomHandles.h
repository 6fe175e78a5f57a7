#pragma once
// Python side of the geometry kit's reference-counted handles.
//
// The Python classes GEOM_Object, GEOM_Field and TColStd_HSequenceOfTransient
// each hold one OCCT handle inside a small holder struct (KitHandle<T>). The
// type casters below let every bound member that takes or returns
// opencascade::handle<GEOM_Object> (by value, const& or non-const &),
// opencascade::handle<GEOM_Field> or opencascade::handle<TColStd_HSequenceOfTransient>
// exchange it with those Python classes:
//   - C++ -> Python: always a new Python object holding a copy of the handle;
//     a null handle is still an object (GEOM_Object.is_null() is True), never None.
//   - Python -> C++: only an instance of the matching class converts; None and
//     anything else make the call fail with TypeError (incompatible arguments).
//     A member taking the handle by non-const reference works on the handle held
//     inside the Python object itself, so what it assigns there stays visible.
//   - Containers (std::list / std::vector / maps of handles) go through
//     pybind11's STL casters element by element, so this header includes
//     pybind11/stl.h: every translation unit that converts these handles must
//     see the same casters.
//
// Include this header (not pybind11/stl.h alone) wherever a handle crosses
// into Python.
#include <cstddef>
#include <type_traits>
#include <vector>
#include <utility>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <Standard_Handle.hxx>
#include <TColStd_HArray1OfInteger.hxx>
#include <TColStd_HSequenceOfTransient.hxx>

#include "geomkit/GEOM_Field.h"
#include "geomkit/GEOM_Object.h"

namespace Vorn::Python {

// What the Python object of a handle class holds. Copies share the kit object.
template <class T>
struct KitHandle {
    opencascade::handle<T> handle;
};

using GeomObjectHandle = KitHandle<GEOM_Object>;
using GeomFieldHandle = KitHandle<GEOM_Field>;
using HSequenceOfTransientHandle = KitHandle<TColStd_HSequenceOfTransient>;

// Registers GEOM_Object, GEOM_Field and TColStd_HSequenceOfTransient (in this
// order) on the module. Called once by BindGeometry.
void BindGeomHandles(pybind11::module_& m);

}  // namespace Vorn::Python

namespace pybind11 {
namespace detail {

template <class T>
struct kit_handle_python_name;
template <>
struct kit_handle_python_name<GEOM_Object> {
    static constexpr auto name = const_name("vorncore.GEOM_Object");
};
template <>
struct kit_handle_python_name<GEOM_Field> {
    static constexpr auto name = const_name("vorncore.GEOM_Field");
};
template <>
struct kit_handle_python_name<TColStd_HSequenceOfTransient> {
    static constexpr auto name = const_name("vorncore.TColStd_HSequenceOfTransient");
};

// Caster of opencascade::handle<T> through the registered holder class.
template <class T>
class kit_handle_caster {
public:
    using HandleT = opencascade::handle<T>;
    using Holder = Vorn::Python::KitHandle<T>;

    static constexpr auto name = kit_handle_python_name<T>::name;

    bool load(handle src, bool /*convert*/) {
        if (!src || src.is_none()) {
            return false;  // None never stands for a handle
        }
        make_caster<Holder> base;
        // No implicit conversions: only an instance of the holder class loads.
        if (!base.load(src, false)) {
            return false;
        }
        m_holder = cast_op<Holder*>(base);
        return m_holder != nullptr;
    }

    template <class H,
              enable_if_t<std::is_same<remove_cv_t<remove_reference_t<H>>, HandleT>::value, int> = 0>
    static handle cast(H&& src, return_value_policy /*policy*/, handle parent) {
        return make_caster<Holder>::cast(Holder{std::forward<H>(src)},
                                         return_value_policy::move, parent);
    }

    static handle cast(const HandleT* src, return_value_policy policy, handle parent) {
        return cast(src ? *src : HandleT(), policy, parent);
    }

    // Arguments always bind to the handle inside the Python object: by value
    // and const& get a copy of it, non-const & the held handle itself. The
    // rvalue form used by the STL casters copies as well, so a Python object
    // is never emptied by a conversion.
    template <class U>
    using cast_op_type = pybind11::detail::cast_op_type<U>;
    operator HandleT&() { return m_holder->handle; }
    operator HandleT*() { return &m_holder->handle; }

private:
    Holder* m_holder = nullptr;
};

template <>
class type_caster<opencascade::handle<GEOM_Object>> : public kit_handle_caster<GEOM_Object> {};
template <>
class type_caster<opencascade::handle<GEOM_Field>> : public kit_handle_caster<GEOM_Field> {};
template <>
class type_caster<opencascade::handle<TColStd_HSequenceOfTransient>>
    : public kit_handle_caster<TColStd_HSequenceOfTransient> {};

// Integer arrays of the kit (sub-shape IDs: the wires, faces or indices an
// operation works on) are Python lists of ints both ways. None and an empty
// list are the null array, which the kit reads as "none given" (its arrays
// cannot be empty); a null array comes back as an empty list.
template <>
class type_caster<opencascade::handle<TColStd_HArray1OfInteger>> {
public:
    PYBIND11_TYPE_CASTER(opencascade::handle<TColStd_HArray1OfInteger>, const_name("Optional[List[int]]"));

    bool load(handle src, bool convert) {
        value.Nullify();
        if (src.is_none()) {
            return true;
        }
        if (!isinstance<sequence>(src) || isinstance<str>(src) || isinstance<bytes>(src)) {
            return false;
        }
        const auto items = reinterpret_borrow<sequence>(src);
        std::vector<int> values;
        for (const auto& item : items) {
            make_caster<int> number;
            if (!number.load(item, convert)) {
                return false;
            }
            values.push_back(cast_op<int>(number));
        }
        if (!values.empty()) {
            value = new TColStd_HArray1OfInteger(1, static_cast<int>(values.size()));
            for (std::size_t i = 0; i < values.size(); ++i) {
                value->SetValue(static_cast<int>(i) + 1, values[i]);
            }
        }
        return true;
    }

    static handle cast(const opencascade::handle<TColStd_HArray1OfInteger>& src, return_value_policy, handle) {
        list out;
        if (!src.IsNull()) {
            for (int i = src->Lower(); i <= src->Upper(); ++i) {
                out.append(src->Value(i));
            }
        }
        return out.release();
    }
};

}  // namespace detail
}  // namespace pybind11
