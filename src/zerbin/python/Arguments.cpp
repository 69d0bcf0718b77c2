#include "python/Arguments.hpp"

namespace zerbin::py
{
namespace pb = pybind11;

std::vector<pb::object> snapshot(pb::handle sequence)
{
    pb::object converted;
    PyObject* list = sequence.ptr();
    if (!PyList_Check(list))
    {
        converted = pb::reinterpret_steal<pb::object>(PySequence_List(list));
        if (!converted)
            throw pb::error_already_set();
        list = converted.ptr();
    }
    // Nothing below runs Python code, so the size and the items are read from one state of the list.
    Py_ssize_t const size = PyList_GET_SIZE(list);
    std::vector<pb::object> items;
    items.reserve(static_cast<std::size_t>(size));
    for (Py_ssize_t i = 0; i < size; ++i)
        items.push_back(pb::reinterpret_borrow<pb::object>(PyList_GET_ITEM(list, i)));
    return items;
}

pb::handle tupleItem(pb::handle tuple, std::size_t index)
{
    PyObject* item = PyTuple_GetItem(tuple.ptr(), static_cast<Py_ssize_t>(index));
    if (item == nullptr)
        throw pb::error_already_set();
    return item;
}

std::string shortRepr(pb::handle object)
{
    // Long enough for a term or a short list, short enough to keep a refusal on one screen line.
    constexpr std::size_t longest = 80;
    auto const text = pb::reinterpret_steal<pb::object>(PyObject_Repr(object.ptr()));
    std::string result;
    if (text && PyUnicode_Check(text.ptr()))
        result = text.cast<std::string>();
    else
    {
        PyErr_Clear();
        result = std::string("<") + Py_TYPE(object.ptr())->tp_name + " object>";
    }
    if (result.size() > longest)
    {
        // Cut at the start of a UTF-8 character, so that the message stays valid text.
        std::size_t cut = longest - 3;
        while (cut > 0 && (static_cast<unsigned char>(result[cut]) & 0xC0U) == 0x80U)
            --cut;
        result = result.substr(0, cut) + "...";
    }
    return result;
}

std::string describe(pb::handle object)
{
    return shortRepr(object) + " of type " + Py_TYPE(object.ptr())->tp_name;
}

std::string reversedPairText(pb::handle term, std::string const& place)
{
    return place + " is " + shortRepr(term) + ", an (item, coefficient) pair; a term is (coefficient, item): write ("
           + shortRepr(tupleItem(term, 1)) + ", " + shortRepr(tupleItem(term, 0)) + ")";
}

std::string integerRangeMessage(pb::handle item, char const* what, long long min, unsigned long long max)
{
    std::string message = std::string(what) + " must be an int from " + std::to_string(min) + " to "
                          + std::to_string(max);
    if (PyLong_Check(item.ptr()))
    {
        // int's own repr, called directly: a subclass's __repr__ (user code) is not run.
        auto const text = pb::reinterpret_steal<pb::object>(PyLong_Type.tp_repr(item.ptr()));
        if (text)
            message += ", got " + text.cast<std::string>();
        else
            PyErr_Clear();
    }
    return message;
}
}  // namespace zerbin::py
