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
#include <vector>

namespace zerbin::py
{
/// The items of `sequence`, each held by the result. A list is copied without running any Python
/// code; any other iterable is read through Python's iteration (an error raised there propagates).
std::vector<pybind11::object> snapshot(pybind11::handle sequence);

/// Element `index` of a tuple, borrowed from the tuple (the caller holds the tuple); a tuple that is
/// too short raises Python's IndexError.
pybind11::handle tupleItem(pybind11::handle tuple, std::size_t index);
}  // namespace zerbin::py
