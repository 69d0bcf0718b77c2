#include "python/Bindings.hpp"

#include <pybind11/pybind11.h>

#include <vector>

// How objects of the module's classes come into being. pybind11 splits construction into __new__,
// which only allocates, and __init__, which builds the C++ value; an object made by calling __new__
// alone (zerbin.Model.__new__(zerbin.Model)) would carry no value, and every use of it would read
// uninitialised memory. Here no object without its value can be made: the classes that Python may
// construct (Model and the enumerations) build their value already in __new__, and the others
// refuse __new__ as they refuse construction.

namespace zerbin::py
{
namespace pb = pybind11;

namespace
{
extern "C" PyObject* refuseNew(PyTypeObject* type, PyObject*, PyObject*)
{
    PyErr_Format(PyExc_TypeError, "%s: No constructor defined!", type->tp_name);
    return nullptr;
}

// Allocates an object of `subtype` and runs the __init__ of its zerbin class on it at once. The
// arguments go to that __init__ unless a Python subclass defines its own __init__ (which then takes
// them, as object.__new__ lets it); the second __init__ that Python runs after __new__ is ignored by
// pybind11, the value being there already.
extern "C" PyObject* constructingNew(PyTypeObject* subtype, PyObject* args, PyObject* kwargs)
{
    try
    {
        auto const* info = pb::detail::get_type_info(subtype);
        if (info == nullptr)
            return refuseNew(subtype, args, kwargs);
        auto const ownClass = pb::reinterpret_borrow<pb::object>(reinterpret_cast<PyObject*>(info->type));
        auto const self = pb::reinterpret_steal<pb::object>(pb::detail::make_new_instance(subtype));
        if (!self)
            return nullptr;
        pb::object const init = ownClass.attr("__init__");
        bool const passArguments =
            init.is(pb::reinterpret_borrow<pb::object>(reinterpret_cast<PyObject*>(subtype)).attr("__init__"));
        pb::tuple const given = args != nullptr ? pb::reinterpret_borrow<pb::tuple>(args) : pb::tuple();
        pb::tuple callArguments(passArguments ? given.size() + 1 : 1);
        callArguments[0] = self;
        if (passArguments)
            for (std::size_t i = 0; i < given.size(); ++i)
                callArguments[i + 1] = given[i];
        auto const result = pb::reinterpret_steal<pb::object>(
            PyObject_Call(init.ptr(), callArguments.ptr(), passArguments ? kwargs : nullptr));
        if (!result)
            return nullptr;
        return self.inc_ref().ptr();
    }
    catch (pb::error_already_set& error)
    {
        error.restore();
        return nullptr;
    }
    catch (std::exception const& error)
    {
        PyErr_SetString(PyExc_RuntimeError, error.what());
        return nullptr;
    }
}

// X.__new__(cls, ...): the slot of X itself (not of cls, which may be a Python subclass whose slot
// calls back here), after checking that cls derives from X, as Python's own __new__ wrapper does.
PyObject* newWrapper(PyObject* owner, PyObject* args, PyObject* kwargs)
{
    auto* const ownerType = reinterpret_cast<PyTypeObject*>(owner);
    if (PyTuple_GET_SIZE(args) < 1)
    {
        PyErr_Format(PyExc_TypeError, "%s.__new__(): not enough arguments", ownerType->tp_name);
        return nullptr;
    }
    PyObject* const first = PyTuple_GET_ITEM(args, 0);
    if (!PyType_Check(first) || !PyType_IsSubtype(reinterpret_cast<PyTypeObject*>(first), ownerType))
    {
        PyErr_Format(PyExc_TypeError, "%s.__new__(X): X is not a subtype of %s", ownerType->tp_name,
                     ownerType->tp_name);
        return nullptr;
    }
    auto const rest = pb::reinterpret_steal<pb::object>(PyTuple_GetSlice(args, 1, PyTuple_GET_SIZE(args)));
    if (!rest)
        return nullptr;
    return ownerType->tp_new(reinterpret_cast<PyTypeObject*>(first), rest.ptr(), kwargs);
}

PyMethodDef newDefinition{"__new__", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&newWrapper)),
                          METH_VARARGS | METH_KEYWORDS, "Create and return a new object."};

// Sets the slot and a __new__ of the class's own that calls it. The __new__ goes straight into the
// class's dictionary: assigning it as an attribute would make Python replace the slot by one that
// calls __new__ again.
void setNew(pb::handle cls, newfunc slot)
{
    auto* const type = reinterpret_cast<PyTypeObject*>(cls.ptr());
    type->tp_new = slot;
    auto const function = pb::reinterpret_steal<pb::object>(PyCFunction_NewEx(&newDefinition, cls.ptr(), nullptr));
    if (!function)
        throw pb::error_already_set();
    auto const method = pb::reinterpret_steal<pb::object>(PyStaticMethod_New(function.ptr()));
    if (!method || PyDict_SetItemString(type->tp_dict, "__new__", method.ptr()) != 0)
        throw pb::error_already_set();
    PyType_Modified(type);
}

pb::dict classDictionary(pb::handle cls)
{
    return pb::reinterpret_borrow<pb::dict>(reinterpret_cast<PyTypeObject*>(cls.ptr())->tp_dict);
}

bool isEnumeration(pb::handle cls)
{
    return pb::hasattr(cls, "__members__");
}

void sealClass(pb::handle cls, pb::handle model)
{
    if (cls.is(model))
        setNew(cls, &constructingNew);
    else if (isEnumeration(cls))
    {
        setNew(cls, &constructingNew);
        // Copies and pickles are made through the constructor, since __new__ alone makes none.
        cls.attr("__reduce__") = pb::cpp_function(
            [](pb::object const& self) {
                return pb::make_tuple(pb::type::handle_of(self), pb::make_tuple(pb::int_(self)));
            },
            pb::is_method(cls));
    }
    else
        setNew(cls, &refuseNew);
}
}  // namespace

void sealConstruction(pb::module_& module)
{
    pb::handle const model = module.attr("Model");
    for (auto const& [name, value] : pb::reinterpret_borrow<pb::dict>(PyModule_GetDict(module.ptr())))
    {
        if (!PyType_Check(value.ptr()))
            continue;
        // The enumerations nested in the class first: sealing the class adds to its dictionary.
        std::vector<pb::handle> nested;
        for (auto const& [innerName, inner] : classDictionary(value))
            if (PyType_Check(inner.ptr()))
                nested.push_back(inner);
        for (auto const inner : nested)
            sealClass(inner, model);
        sealClass(value, model);
    }
}
}  // namespace zerbin::py
