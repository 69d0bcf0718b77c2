#pragma once

// Reading Python arguments safely, shared by every argument parser of the module.
//
// A parser converts items one by one, and a conversion may run Python code: a coefficient's
// __float__, an endpoint's __index__, a generator given as a bound list. That code can change or
// empty the very list being parsed; walking the caller's list would then read items it no longer
// holds. Every parser therefore walks a snapshot: the items as they stood when parsing began, each
// held by the parser, so that the result is either a clear error or a model built from exactly
// those items.

#include <pybind11/pybind11.h>

#include <cstddef>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zerbin::py
{
/// The items of `sequence`, each held by the result. A list is copied without running any Python
/// code; any other iterable is read through Python's iteration (an error raised there propagates).
std::vector<pybind11::object> snapshot(pybind11::handle sequence);

/// Element `index` of a tuple, borrowed from the tuple (the caller holds the tuple); a tuple that is
/// too short raises Python's IndexError.
pybind11::handle tupleItem(pybind11::handle tuple, std::size_t index);

/// repr(object) for a refusal, cut to a readable length; the type's name in angle brackets when
/// repr raises (its error is dropped: the refusal is the error to report).
std::string shortRepr(pybind11::handle object);

/// A given object as a refusal names it: its repr and its type, "'<=' of type str".
std::string describe(pybind11::handle object);

/// The refusal of a two-element term written item first, at `place` ("terms[1]"): what was given
/// and the term written right.
std::string reversedPairText(pybind11::handle term, std::string const& place);

/// The int that `value` stands for (an int other than a bool, or what an object's __index__ gives)
/// when no double holds it (beyond about 1.8e308 in magnitude); an empty object for anything else.
pybind11::object intBeyondFloat(pybind11::handle value);

/// Why an int too large for a float is refused, after the place that names it ("rhs is ", "terms[0]
/// has the coefficient "): what was given, named by its size, then what `role` takes: "1000...,
/// an int too large for a float (about 10**400); <role> is a number that a float holds (below
/// about 1.8e308 in magnitude)". The size is read without the int's repr, which Python refuses
/// past 4,300 digits.
std::string beyondFloatText(pybind11::handle value, std::string_view role);

/// The text of a refused integer argument: "<what> must be an int from <min> to <max>", followed by
/// ", got <value>" when `item` is a Python int (other objects are not converted again).
std::string integerRangeMessage(pybind11::handle item, char const* what, long long min, unsigned long long max);

/// `item` converted to the integer type T as pybind11 converts it (ints, bools and objects with
/// __index__; never a float). A value that does not fit T, or no integer at all, raises ValueError
/// naming `what` and T's range instead of pybind11's cast error, which names neither.
template <class T> T castInteger(pybind11::handle item, char const* what)
{
    pybind11::detail::make_caster<T> caster;
    if (!caster.load(item, true))
        throw std::invalid_argument(integerRangeMessage(item, what, static_cast<long long>(std::numeric_limits<T>::min()),
                                                        static_cast<unsigned long long>(std::numeric_limits<T>::max())));
    return pybind11::detail::cast_op<T>(caster);
}
}  // namespace zerbin::py
