#include "python/FloatArgument.hpp"

#include "python/Arguments.hpp"

#include <stdexcept>
#include <string>
#include <utility>

namespace zerbin::py
{
namespace pb = pybind11;

namespace
{
/// Whether `object` is a number by Python's own reckoning (numbers.Number: the ints, floats and
/// complex numbers, Fraction, Decimal, numpy's scalars), and not merely an object with a float
/// conversion, such as an array.
bool isNumber(pb::handle object)
{
    auto const numbers = pb::reinterpret_steal<pb::object>(PyImport_ImportModule("numbers"));
    if (!numbers)
        throw pb::error_already_set();
    int const result = PyObject_IsInstance(object.ptr(), numbers.attr("Number").ptr());
    if (result < 0)
        throw pb::error_already_set();
    return result == 1;
}
}  // namespace

double Float::read(std::string_view subject, std::string_view role) const
{
    if (beyond_)
        throw std::invalid_argument(std::string(subject) + " is " + beyondFloatText(beyond_, role));
    if (failed_)
        throw *failed_;
    return value_;
}

bool Float::load(pb::handle source, bool convert)
{
    if (!source)
        return false;
    if (PyFloat_Check(source.ptr()))
    {
        value_ = PyFloat_AS_DOUBLE(source.ptr());
        return true;
    }
    if (!convert)
        return false;
    double result = PyFloat_AsDouble(source.ptr());
    if (result == -1.0 && PyErr_Occurred() && PyErr_ExceptionMatches(PyExc_TypeError) != 0
        && PyNumber_Check(source.ptr()) != 0)
    {
        // Python's float() reads a few more objects than PyFloat_AsDouble does.
        PyErr_Clear();
        auto const converted = pb::reinterpret_steal<pb::object>(PyNumber_Float(source.ptr()));
        result = converted ? PyFloat_AS_DOUBLE(converted.ptr()) : -1.0;
    }
    if (result != -1.0 || !PyErr_Occurred())
    {
        value_ = result;
        return true;
    }
    pb::error_already_set error;
    if (error.matches(PyExc_OverflowError))
    {
        beyond_ = intBeyondFloat(source);
        if (beyond_)
            return true;
    }
    if (!isNumber(source))
        return false;
    failed_.emplace(std::move(error));
    return true;
}
}  // namespace zerbin::py
