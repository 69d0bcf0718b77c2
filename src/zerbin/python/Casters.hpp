#pragma once

// Argument and result types of the Python bindings whose conversion rules and signature texts are
// part of the module's interface, with their pybind11 type casters.
//
// Numbers: a parameter typed `Float` (FloatArgument.hpp) takes only a Python float while pybind11
// tries overloads without conversions, and any number in the second pass; `Int32`, `UInt32` and
// `Index` never take a float. `Flag` takes True and False only, in both passes, and
// `ParamInt` any int but a bool, whatever its size: the three overloads of setParam (bool, int,
// float) are picked by the value's type alone, so that no int is ever read as its truth value. The
// order of overloads (float before int in the operators) relies on exactly these rules, and the
// signatures show "bool", "float" and "int".
//
// Lists and dicts: `CopyList`, `KeptList`, `ViewList` and `CopyDict` build a new Python list or
// dict at every call and show as "List[...]" and "Dict[..., ...]".
//
// Lifetimes: a view (`View`, `ViewList`) points at a record that lives inside a model, and a kept
// copy (`KeptList`: the paths and variable values of a solution) holds pointers into a model; a
// shared record (`Shared`, `SharedList`: the solutions) shares ownership of its record, which also
// points into a model. Each such Python object keeps the Python object of that model alive, so
// that it never outlives the records it points at. The tie is made once, when pybind11 creates the
// object: when the record already has a Python object (the subproblem that Model.addSubproblem
// returned and the user still holds, say), that object is handed out as it is, since it is tied to
// the model already. Nothing is ever tied to the object a view was read from, so reading results
// in a loop neither keeps the temporary paths and solutions alive nor grows any table.

#include "model/IPath.hpp"
#include "model/ISubproblem.hpp"
#include "model/IVariable.hpp"
#include "model/IVariableX.hpp"
#include "model/ModelTag.hpp"
#include "python/FloatArgument.hpp"
#include "python/PyModel.hpp"

#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace zerbin::py
{
/// A signed 32-bit argument: a Python int, bool or __index__ object within range; never a float.
struct Int32
{
    int value = 0;
};

/// An unsigned 32-bit argument (vertex ids, unsigned parameters): an int from 0 to 4294967295.
struct UInt32
{
    unsigned value = 0;
};

/// A parameter value that is a bool: True or False (or numpy's bool scalar), nothing else.
struct Flag
{
    bool value = false;
};

/// A parameter value that is an int of any size (a Python int other than a bool, or an object with
/// __index__); never a float. `fits` tells whether it lies in 0 to 4294967295, where `value` holds
/// it; `asDouble` is the nearest double (an infinity beyond the doubles) and `number` the int itself.
struct ParamInt
{
    bool fits = false;
    unsigned value = 0;
    double asDouble = 0.0;
    pybind11::object number;
};

/// An unsigned 64-bit argument (solution index).
struct Index
{
    unsigned long value = 0;
};

/// Any object that Python can iterate over.
struct Iterable
{
    pybind11::iterable object;
};

/// A result that is a view of one record owned by the model tagged `owner` (null gives None); it
/// keeps that model alive.
template <class T> struct View
{
    T const* pointer = nullptr;
    ModelTag owner = ModelTag::none;
};

/// A result list of copies: each element becomes a new Python object owning its value.
template <class T> struct CopyList
{
    std::vector<T> items;
};

/// A result list of copies that refer into a model (paths and variable values of a solution): each
/// element keeps the model it refers into alive.
template <class T> struct KeptList
{
    std::vector<T> items;
};

/// A result list of views of records owned by the model tagged `owner`: each element keeps that
/// model alive.
template <class T> struct ViewList
{
    std::vector<T const*> items;
    ModelTag owner = ModelTag::none;
};

/// A result that shares ownership of a record pointing into the model tagged `owner` (null gives
/// None); it keeps that model alive.
template <class T> struct Shared
{
    std::shared_ptr<T> pointer;
    ModelTag owner = ModelTag::none;
};

/// A result list of records shared as by Shared.
template <class T> struct SharedList
{
    std::vector<std::shared_ptr<T>> items;
    ModelTag owner = ModelTag::none;
};

/// The model a kept copy refers into.
inline ModelTag ownerOf(IPath const& path) noexcept
{
    return path.subproblem != nullptr ? path.subproblem->owner : ModelTag::none;
}
inline ModelTag ownerOf(IVariableX const& value) noexcept
{
    return value.variable != nullptr ? value.variable->owner : ModelTag::none;
}

/// A result dict of copies, in the order of `items`.
template <class K, class V> struct CopyDict
{
    std::vector<std::pair<K, V>> items;
};
}  // namespace zerbin::py

namespace pybind11::detail
{
/// Shared rules of the integer arguments: floats are refused in both passes; without conversion
/// only ints and objects with __index__ are taken; a value out of range matches nothing.
template <class Target, bool Signed> struct IntegerArgument
{
    static bool read(handle src, bool convert, Target& out)
    {
        if (!src || PyFloat_Check(src.ptr()))
            return false;
        if (!convert && !PyLong_Check(src.ptr()) && !PyIndex_Check(src.ptr()))
            return false;
        // With conversions, only objects of the number protocol (not strings) are made into ints.
        if (!PyLong_Check(src.ptr()) && !PyIndex_Check(src.ptr()) && !PyNumber_Check(src.ptr()))
            return false;
        object number = reinterpret_borrow<object>(src);
        if (!PyLong_Check(src.ptr()))
        {
            number = reinterpret_steal<object>(PyIndex_Check(src.ptr()) ? PyNumber_Index(src.ptr())
                                                                        : PyNumber_Long(src.ptr()));
            if (!number)
            {
                PyErr_Clear();
                return false;
            }
        }
        if constexpr (Signed)
        {
            long long const v = PyLong_AsLongLong(number.ptr());
            if (v == -1 && PyErr_Occurred())
            {
                PyErr_Clear();
                return false;
            }
            if (v < static_cast<long long>(std::numeric_limits<Target>::min())
                || v > static_cast<long long>(std::numeric_limits<Target>::max()))
                return false;
            out = static_cast<Target>(v);
        }
        else
        {
            unsigned long long const v = PyLong_AsUnsignedLongLong(number.ptr());
            if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred())
            {
                PyErr_Clear();
                return false;
            }
            if (v > static_cast<unsigned long long>(std::numeric_limits<Target>::max()))
                return false;
            out = static_cast<Target>(v);
        }
        return true;
    }
};

template <> struct type_caster<zerbin::py::Int32>
{
    PYBIND11_TYPE_CASTER(zerbin::py::Int32, const_name("int"));
    bool load(handle src, bool convert) { return IntegerArgument<int, true>::read(src, convert, value.value); }
    static handle cast(zerbin::py::Int32 src, return_value_policy, handle) { return PyLong_FromLong(src.value); }
};

template <> struct type_caster<zerbin::py::UInt32>
{
    PYBIND11_TYPE_CASTER(zerbin::py::UInt32, const_name("int"));
    bool load(handle src, bool convert)
    {
        return IntegerArgument<unsigned, false>::read(src, convert, value.value);
    }
    static handle cast(zerbin::py::UInt32 src, return_value_policy, handle)
    {
        return PyLong_FromUnsignedLong(src.value);
    }
};

template <> struct type_caster<zerbin::py::Flag>
{
    PYBIND11_TYPE_CASTER(zerbin::py::Flag, const_name("bool"));
    bool load(handle src, bool)
    {
        if (!src)
            return false;
        char const* const type = Py_TYPE(src.ptr())->tp_name;
        bool const numpyBool = std::strcmp(type, "numpy.bool_") == 0 || std::strcmp(type, "numpy.bool") == 0;
        if (!PyBool_Check(src.ptr()) && !numpyBool)
            return false;
        int const truth = PyObject_IsTrue(src.ptr());
        if (truth < 0)
        {
            PyErr_Clear();
            return false;
        }
        value.value = truth != 0;
        return true;
    }
    static handle cast(zerbin::py::Flag src, return_value_policy, handle)
    {
        return handle(src.value ? Py_True : Py_False).inc_ref();
    }
};

template <> struct type_caster<zerbin::py::ParamInt>
{
    PYBIND11_TYPE_CASTER(zerbin::py::ParamInt, const_name("int"));
    bool load(handle src, bool)
    {
        if (!src || PyBool_Check(src.ptr()) || PyFloat_Check(src.ptr()) || !PyIndex_Check(src.ptr()))
            return false;
        auto const number = reinterpret_steal<object>(PyNumber_Index(src.ptr()));
        if (!number)
        {
            PyErr_Clear();
            return false;
        }
        unsigned long long const v = PyLong_AsUnsignedLongLong(number.ptr());
        if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred())
            PyErr_Clear();  // negative, or beyond 64 bits
        else if (v <= std::numeric_limits<unsigned>::max())
        {
            value.fits = true;
            value.value = static_cast<unsigned>(v);
        }
        value.asDouble = PyLong_AsDouble(number.ptr());
        if (value.asDouble == -1.0 && PyErr_Occurred())
        {
            PyErr_Clear();  // beyond the doubles
            value.asDouble = PyObject_RichCompareBool(number.ptr(), int_(0).ptr(), Py_LT) == 1
                                 ? -std::numeric_limits<double>::infinity()
                                 : std::numeric_limits<double>::infinity();
        }
        value.number = number;
        return true;
    }
    static handle cast(zerbin::py::ParamInt const& src, return_value_policy, handle)
    {
        return PyLong_FromUnsignedLong(src.value);
    }
};

template <> struct type_caster<zerbin::py::Index>
{
    PYBIND11_TYPE_CASTER(zerbin::py::Index, const_name("int"));
    bool load(handle src, bool convert)
    {
        return IntegerArgument<unsigned long, false>::read(src, convert, value.value);
    }
    static handle cast(zerbin::py::Index src, return_value_policy, handle)
    {
        return PyLong_FromUnsignedLong(src.value);
    }
};

template <> struct type_caster<zerbin::py::Iterable>
{
    PYBIND11_TYPE_CASTER(zerbin::py::Iterable, const_name("Iterable"));
    bool load(handle src, bool)
    {
        if (!src || !isinstance<iterable>(src))
            return false;
        value.object = reinterpret_borrow<iterable>(src);
        return true;
    }
    static handle cast(zerbin::py::Iterable const& src, return_value_policy, handle)
    {
        return src.object.inc_ref();
    }
};

/// The Python object of the live model tagged `owner`, or an empty handle.
inline handle modelObject(zerbin::ModelTag owner)
{
    zerbin::PyModel const* model = zerbin::PyModel::withTag(owner);
    if (model == nullptr)
        return handle();
    return get_object_handle(model, get_type_info(typeid(zerbin::PyModel)));
}

/// Ties a Python object that pybind11 has just created to the model tagged `owner`: the model stays
/// alive at least as long as the object. Where no live model has that tag (a record made outside
/// any model), the object is tied to `parent`, the object it was read from.
inline void tieToModel(handle created, zerbin::ModelTag owner, handle parent)
{
    if (!created || created.is_none())
        return;
    handle model = modelObject(owner);
    if (!model)
        model = parent;
    if (model && !model.is_none() && model.ptr() != created.ptr())
        keep_alive_impl(created, model);
}

/// The existing Python object of the record at `pointer` (a new reference), or an empty handle.
template <class T> handle existingObject(T const* pointer)
{
    return find_registered_python_instance(const_cast<T*>(pointer), get_type_info(typeid(T)));
}

/// The Python object of a model record: the existing one, or a new non-owning one tied to its model.
template <class T> handle castView(T const* pointer, zerbin::ModelTag owner, handle parent)
{
    if (pointer == nullptr)
        return none().release();
    if (handle existing = existingObject(pointer))
        return existing;
    handle result = make_caster<T>::cast(pointer, return_value_policy::reference, parent);
    tieToModel(result, owner, parent);
    return result;
}

template <class T> struct type_caster<zerbin::py::View<T>>
{
    PYBIND11_TYPE_CASTER(zerbin::py::View<T>, make_caster<T>::name);
    bool load(handle, bool) { return false; }
    static handle cast(zerbin::py::View<T> const& src, return_value_policy, handle parent)
    {
        return castView(src.pointer, src.owner, parent);
    }
};

/// Builds a new list from the elements that `convert(i)` turns into new references.
template <class Convert> handle buildList(std::size_t size, Convert&& convert)
{
    auto result = reinterpret_steal<list>(PyList_New(static_cast<Py_ssize_t>(size)));
    if (!result)
        throw error_already_set();
    for (std::size_t i = 0; i < size; ++i)
    {
        object element = reinterpret_steal<object>(convert(i));
        if (!element)
            return handle();
        PyList_SET_ITEM(result.ptr(), static_cast<Py_ssize_t>(i), element.release().ptr());
    }
    return result.release();
}

template <class T> struct type_caster<zerbin::py::CopyList<T>>
{
    PYBIND11_TYPE_CASTER(zerbin::py::CopyList<T>, const_name("List[") + make_caster<T>::name + const_name("]"));
    bool load(handle, bool) { return false; }
    static handle cast(zerbin::py::CopyList<T> src, return_value_policy, handle parent)
    {
        return buildList(src.items.size(), [&](std::size_t i) {
            return make_caster<T>::cast(std::move(src.items[i]), return_value_policy::move, parent).ptr();
        });
    }
};

template <class T> struct type_caster<zerbin::py::KeptList<T>>
{
    PYBIND11_TYPE_CASTER(zerbin::py::KeptList<T>, const_name("List[") + make_caster<T>::name + const_name("]"));
    bool load(handle, bool) { return false; }
    static handle cast(zerbin::py::KeptList<T> src, return_value_policy, handle parent)
    {
        return buildList(src.items.size(), [&](std::size_t i) {
            zerbin::ModelTag const owner = zerbin::py::ownerOf(src.items[i]);
            handle element = make_caster<T>::cast(std::move(src.items[i]), return_value_policy::move, parent);
            tieToModel(element, owner, parent);
            return element.ptr();
        });
    }
};

template <class T> struct type_caster<zerbin::py::ViewList<T>>
{
    PYBIND11_TYPE_CASTER(zerbin::py::ViewList<T>, const_name("List[") + make_caster<T>::name + const_name("]"));
    bool load(handle, bool) { return false; }
    static handle cast(zerbin::py::ViewList<T> const& src, return_value_policy, handle parent)
    {
        return buildList(src.items.size(),
                         [&](std::size_t i) { return castView(src.items[i], src.owner, parent).ptr(); });
    }
};

/// The Python object for a shared record: the existing one when the record has one, else a new one
/// tied to its model.
template <class T> handle castShared(std::shared_ptr<T> const& pointer, zerbin::ModelTag owner, handle parent)
{
    if (!pointer)
        return none().release();
    if (handle existing = existingObject(pointer.get()))
        return existing;
    handle result = make_caster<std::shared_ptr<T>>::cast(pointer, return_value_policy::take_ownership, parent);
    tieToModel(result, owner, parent);
    return result;
}

template <class T> struct type_caster<zerbin::py::Shared<T>>
{
    PYBIND11_TYPE_CASTER(zerbin::py::Shared<T>, make_caster<T>::name);
    bool load(handle, bool) { return false; }
    static handle cast(zerbin::py::Shared<T> const& src, return_value_policy, handle parent)
    {
        return castShared(src.pointer, src.owner, parent);
    }
};

template <class T> struct type_caster<zerbin::py::SharedList<T>>
{
    PYBIND11_TYPE_CASTER(zerbin::py::SharedList<T>, const_name("List[") + make_caster<T>::name + const_name("]"));
    bool load(handle, bool) { return false; }
    static handle cast(zerbin::py::SharedList<T> const& src, return_value_policy, handle parent)
    {
        return buildList(src.items.size(),
                         [&](std::size_t i) { return castShared(src.items[i], src.owner, parent).ptr(); });
    }
};

template <class K, class V> struct type_caster<zerbin::py::CopyDict<K, V>>
{
    using Dict = zerbin::py::CopyDict<K, V>;
    PYBIND11_TYPE_CASTER(Dict, const_name("Dict[") + make_caster<K>::name + const_name(", ") + make_caster<V>::name
                                   + const_name("]"));
    bool load(handle, bool) { return false; }
    static handle cast(zerbin::py::CopyDict<K, V> src, return_value_policy, handle parent)
    {
        dict result;
        for (auto& [key, value] : src.items)
        {
            auto k = reinterpret_steal<object>(make_caster<K>::cast(std::move(key), return_value_policy::move, parent));
            auto v = reinterpret_steal<object>(make_caster<V>::cast(std::move(value), return_value_policy::move, parent));
            if (!k || !v)
                return handle();
            result[k] = v;
        }
        return result.release();
    }
};
}  // namespace pybind11::detail
