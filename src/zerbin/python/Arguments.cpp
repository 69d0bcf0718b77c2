#include "python/Arguments.hpp"

#include <cmath>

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

pb::object intBeyondFloat(pb::handle value)
{
    if (PyBool_Check(value.ptr()) || PyFloat_Check(value.ptr()) || PyIndex_Check(value.ptr()) == 0)
        return {};
    auto number = pb::reinterpret_borrow<pb::object>(value);
    if (!PyLong_Check(value.ptr()))
    {
        number = pb::reinterpret_steal<pb::object>(PyNumber_Index(value.ptr()));
        if (!number)
        {
            PyErr_Clear();  // no int after all: refused as what it is
            return {};
        }
    }
    PyLong_AsDouble(number.ptr());
    if (!PyErr_Occurred())
        return {};
    if (PyErr_ExceptionMatches(PyExc_OverflowError) == 0)
        throw pb::error_already_set();
    PyErr_Clear();
    return number;
}

namespace
{
/// The decimal exponent k of a nonzero int, 10**k <= |value| < 10**(k+1): from its bit length, then
/// one exact comparison (an int of thousands of digits has no repr to count them by).
long long decimalExponent(pb::handle value)
{
    auto const magnitude = pb::reinterpret_steal<pb::int_>(PyNumber_Absolute(value.ptr()));
    if (!magnitude)
        throw pb::error_already_set();
    auto const bits = magnitude.attr("bit_length")().cast<long long>();
    auto exponent = static_cast<long long>(std::floor(static_cast<double>(bits - 1) * std::log10(2.0)));
    pb::object const next = pb::int_(10).attr("__pow__")(exponent + 1);
    if (PyObject_RichCompareBool(next.ptr(), magnitude.ptr(), Py_LE) == 1)
        ++exponent;
    return exponent;
}
}  // namespace

std::string beyondFloatText(pb::handle value, std::string_view role)
{
    std::string const sign = PyObject_RichCompareBool(value.ptr(), pb::int_(0).ptr(), Py_LT) == 1 ? "-" : "";
    return shortRepr(value) + ", an int too large for a float (about " + sign + "10**"
           + std::to_string(decimalExponent(value)) + "); " + std::string(role)
           + " is a number that a float holds (below about 1.8e308 in magnitude)";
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
