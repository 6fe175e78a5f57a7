#pragma once
// Table-driven binding of the geometry operation classes.
//
// Each operation class has a table file python/Geometry/Operations/<Class>.def
// with one line per Python method:
//
//   VORN_PY_METHOD(python_name, MemberName, "arg1", "arg2", ...)
//
// The binding source of the class opens the Python class with
// VORN_PY_OPERATION_CLASS, defines VORN_PY_CLASS as the C++ class and includes
// the table; every line expands to one BindMember call. BindMember checks at
// compile time that the table names exactly as many arguments as the member
// takes, then registers the member with those argument names (no defaults; a
// docstring only through VORN_PY_METHOD_DOC). The argument and result
// conversions are pybind11's, plus the kit handle casters of GeomHandles.h.
//
// A number among the arguments (a float, a point or vector XYZ, or a list of
// numbers) that is NaN or infinite raises ValueError naming the method and
// the argument before the member runs (see CheckingNumbers): the kernel would
// build corrupt shapes from it or never return. What the kit does with finite
// numbers outside an operation's range (a negative radius: a null result and
// the error code) stays as it is.
#include <array>
#include <cmath>
#include <cstddef>
#include <list>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <Standard_Failure.hxx>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "geometry/Common/XYZ.h"
#include "python/Geometry/GeomHandles.h"

namespace Vorn::Python {

template <class... S>
constexpr std::array<const char*, sizeof...(S)> ArgNames(S... names) {
    return {{names...}};
}

namespace detail {
// Whether an argument type holds numbers: float, double, XYZ, and lists of
// them.
template <class T>
struct HoldsReals : std::is_floating_point<T> {};
template <>
struct HoldsReals<XYZ> : std::true_type {};
template <class T, class Alloc>
struct HoldsReals<std::vector<T, Alloc>> : HoldsReals<T> {};
template <class T, class Alloc>
struct HoldsReals<std::list<T, Alloc>> : HoldsReals<T> {};
template <class T>
constexpr bool kHoldsReals = HoldsReals<std::remove_cv_t<std::remove_reference_t<T>>>::value;

template <class T>
bool AllFinite(const T& values) {
    if constexpr (std::is_floating_point_v<T>) {
        return std::isfinite(values);
    } else if constexpr (std::is_same_v<T, XYZ>) {
        return std::isfinite(values.x) && std::isfinite(values.y) && std::isfinite(values.z);
    } else {
        for (const auto& value : values) {
            if (!AllFinite(value)) return false;
        }
        return true;
    }
}

// Raises ValueError when a number argument is NaN or infinite. A float
// argument was narrowed by the conversion: a value beyond its range came
// over as infinity.
template <class T>
void RequireFinite(const T& value, const char* method, const char* name) {
    using Value = std::remove_cv_t<std::remove_reference_t<T>>;
    if constexpr (kHoldsReals<Value>) {
        if (AllFinite(value)) return;
        std::ostringstream text;
        text << method << ": " << name;
        if constexpr (std::is_floating_point_v<Value>) {
            text << " must be a finite number, got " << value;
            if constexpr (std::is_same_v<Value, float>) text << " (beyond the single-precision range or not finite)";
        } else {
            text << " must hold finite numbers (no NaN or infinity)";
        }
        throw pybind11::value_error(text.str());
    }
}

template <std::size_t N, class... A, std::size_t... I>
void RequireFiniteArguments(const char* method, const std::array<const char*, N>& names,
                            std::index_sequence<I...>, const A&... args) {
    (RequireFinite(args, method, names[I]), ...);
}

// The callable the table registers for a member: the member itself, or,
// when some of its arguments hold numbers, a wrapper that checks them first
// (RequireFinite). The static Call of KernelFailureAsRuntimeError (taking
// the object first) is handled the same way.
template <class C, class R, class... A, std::size_t N>
auto CheckingNumbers(R (C::*member)(A...), const char* method, const std::array<const char*, N>& names) {
    if constexpr (!(kHoldsReals<A> || ...)) {
        return member;
    } else {
        return [member, method, names](C& self, A... args) -> R {
            RequireFiniteArguments(method, names, std::index_sequence_for<A...>{}, args...);
            return (self.*member)(std::forward<A>(args)...);
        };
    }
}
template <class C, class R, class... A, std::size_t N>
auto CheckingNumbers(R (C::*member)(A...) const, const char* method,
                     const std::array<const char*, N>& names) {
    if constexpr (!(kHoldsReals<A> || ...)) {
        return member;
    } else {
        return [member, method, names](const C& self, A... args) -> R {
            RequireFiniteArguments(method, names, std::index_sequence_for<A...>{}, args...);
            return (self.*member)(std::forward<A>(args)...);
        };
    }
}
template <class C, class R, class... A, std::size_t N>
auto CheckingNumbers(R (*call)(C&, A...), const char* method, const std::array<const char*, N>& names) {
    if constexpr (!(kHoldsReals<A> || ...)) {
        return call;
    } else {
        return [call, method, names](C& self, A... args) -> R {
            RequireFiniteArguments(method, names, std::index_sequence_for<A...>{}, args...);
            return call(self, std::forward<A>(args)...);
        };
    }
}

// doc: the method's docstring, or nullptr for none.
template <class PyClass, class Member, std::size_t N, std::size_t... I>
void DefMember(PyClass& cls, const char* name, Member member,
               const std::array<const char*, N>& names, std::index_sequence<I...>,
               const char* doc = nullptr) {
    cls.def(name, CheckingNumbers(member, name, names), doc, pybind11::arg(names[I])...);
}

// The same for a member whose own check examines every argument first (see
// CheckedArguments).
template <class PyClass, class Member, std::size_t N, std::size_t... I>
void DefCheckedMember(PyClass& cls, const char* name, Member member,
                      const std::array<const char*, N>& names, std::index_sequence<I...>) {
    cls.def(name, member, pybind11::arg(names[I])...);
}
}  // namespace detail

// The check of a number argument (ValueError when it is NaN or infinite), for
// the bindings that are not registered from a table.
template <class T>
void RequireFiniteArgument(const T& value, const char* method, const char* name) {
    detail::RequireFinite(value, method, name);
}

template <class PyClass, class C, class R, class... A, std::size_t N>
void BindMember(PyClass& cls, const char* name, R (C::*member)(A...),
                const std::array<const char*, N>& names, const char* doc = nullptr) {
    static_assert(sizeof...(A) == N, "the table must name every argument of the member");
    detail::DefMember(cls, name, member, names, std::make_index_sequence<N>{}, doc);
}

template <class PyClass, class C, class R, class... A, std::size_t N>
void BindMember(PyClass& cls, const char* name, R (C::*member)(A...) const,
                const std::array<const char*, N>& names) {
    static_assert(sizeof...(A) == N, "the table must name every argument of the member");
    detail::DefMember(cls, name, member, names, std::make_index_sequence<N>{});
}

// Members that report their own refusals as kernel failures: a
// Standard_Failure has no std::exception base, so the binding library would
// turn it into RuntimeError "Caught an unknown exception!"; through this
// wrapper it becomes RuntimeError with the failure's own message.
template <auto Member>
struct KernelFailureAsRuntimeError;

template <class C, class R, class... A, R (C::*Member)(A...)>
struct KernelFailureAsRuntimeError<Member> {
    static constexpr std::size_t kArity = sizeof...(A);
    static R Call(C& self, A... args) {
        try {
            return (self.*Member)(std::forward<A>(args)...);
        } catch (const Standard_Failure& failure) {
            // Kernel errors raised inside the algorithm often carry no text:
            // their type names them.
            const std::string message = failure.GetMessageString();
            throw std::runtime_error(!message.empty() ? message
                                                      : std::string(failure.DynamicType()->Name()) +
                                                            " raised by the geometry kernel");
        }
    }
};

template <auto Member, class PyClass, std::size_t N>
void BindMemberReportingFailures(PyClass& cls, const char* name,
                                 const std::array<const char*, N>& names) {
    using Wrapper = KernelFailureAsRuntimeError<Member>;
    static_assert(Wrapper::kArity == N, "the table must name every argument of the member");
    detail::DefMember(cls, name, &Wrapper::Call, names, std::make_index_sequence<N>{});
}

// Members whose arguments the binding checks first: Check(args...) raises a
// Python exception (pybind11::value_error gives ValueError) for arguments the
// member would only refuse with an empty result, so that a Python caller
// learns what was wrong. Check takes the place of the check of numbers.
template <auto Member, auto Check>
struct CheckedArguments;

template <class C, class R, class... A, R (C::*Member)(A...), auto Check>
struct CheckedArguments<Member, Check> {
    static constexpr std::size_t kArity = sizeof...(A);
    static R Call(C& self, A... args) {
        Check(args...);
        return (self.*Member)(std::forward<A>(args)...);
    }
};

template <auto Member, auto Check, class PyClass, std::size_t N>
void BindMemberCheckingArguments(PyClass& cls, const char* name,
                                 const std::array<const char*, N>& names) {
    using Wrapper = CheckedArguments<Member, Check>;
    static_assert(Wrapper::kArity == N, "the table must name every argument of the member");
    detail::DefCheckedMember(cls, name, &Wrapper::Call, names, std::make_index_sequence<N>{});
}

}  // namespace Vorn::Python

// Opens the Python class `cls` for the C++ class CXX, registered as NAME (a
// string literal) with a no-argument constructor documented "Constructor NAME".
#define VORN_PY_OPERATION_CLASS(module, CXX, NAME)      \
    pybind11::class_<CXX> cls(module, NAME);            \
    cls.def(pybind11::init<>(), "Constructor " NAME)

// One table line: Python name, member of VORN_PY_CLASS, argument names.
#define VORN_PY_METHOD(PYNAME, MEMBER, ...)                              \
    ::Vorn::Python::BindMember(cls, #PYNAME, &VORN_PY_CLASS::MEMBER,     \
                               ::Vorn::Python::ArgNames(__VA_ARGS__));

// A table line with a docstring DOC (a string literal) after the member.
#define VORN_PY_METHOD_DOC(PYNAME, MEMBER, DOC, ...)                                  \
    ::Vorn::Python::BindMember(cls, #PYNAME, &VORN_PY_CLASS::MEMBER,                   \
                               ::Vorn::Python::ArgNames(__VA_ARGS__), DOC);

// A table line for a member whose arguments CHECK (a function taking the
// member's arguments) examines before the call (see CheckedArguments).
#define VORN_PY_METHOD_CHECKED(PYNAME, MEMBER, CHECK, ...)                               \
    ::Vorn::Python::BindMemberCheckingArguments<&VORN_PY_CLASS::MEMBER, &CHECK>(          \
        cls, #PYNAME, ::Vorn::Python::ArgNames(__VA_ARGS__));

// A table line for a member whose kernel failures reach Python with their own
// message (see KernelFailureAsRuntimeError).
#define VORN_PY_METHOD_KERNEL_FAILURES(PYNAME, MEMBER, ...)                           \
    ::Vorn::Python::BindMemberReportingFailures<&VORN_PY_CLASS::MEMBER>(               \
        cls, #PYNAME, ::Vorn::Python::ArgNames(__VA_ARGS__));
