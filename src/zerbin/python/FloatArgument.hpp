#pragma once

// The float argument of the Model methods, setParam and the operators, with its pybind11 caster.

#include <pybind11/pybind11.h>

#include <optional>
#include <string_view>

namespace zerbin::py
{
/// A double argument. While pybind11 tries overloads without conversions it takes only a Python
/// float (or a subclass); in the conversion pass also an int, a bool and anything that Python turns
/// into a float (a Fraction, a Decimal, an object with __float__ or __index__).
///
/// Some numbers hold no double: an int beyond about 1.8e308 in magnitude, or a number whose own
/// float conversion fails (a complex, a Fraction of such ints). The conversion pass takes them all
/// the same and `read` refuses them, so that the call raises a clear error where it would otherwise
/// match no overload: a method would raise pybind11's "incompatible function arguments", and an
/// operator would return NotImplemented, after which Python compares `x == 10**400` by identity and
/// gives False without a word. An object that is no number (a string, None, a list) matches no
/// overload, as before.
class Float
{
public:
    /// The value, for the argument that a refusal calls `subject` ("obj", "the coefficient"); `role`
    /// says what that argument takes ("a coefficient"). An int too large for a float raises
    /// ValueError naming its size; another number that no double holds raises what its own float
    /// conversion raised.
    [[nodiscard]] double read(std::string_view subject, std::string_view role) const;
    /// The same for an argument whose name says what it takes ("obj", "rhs", "MIPGap").
    [[nodiscard]] double read(std::string_view name) const { return read(name, name); }

    /// Takes `source` as described above; false when it matches no float argument.
    bool load(pybind11::handle source, bool convert);

private:
    friend struct pybind11::detail::type_caster<Float>;

    double value_ = 0.0;
    /// An int that no double holds.
    pybind11::object beyond_;
    /// What a number's own float conversion raised.
    std::optional<pybind11::error_already_set> failed_;
};
}  // namespace zerbin::py

namespace pybind11::detail
{
template <> struct type_caster<zerbin::py::Float>
{
    PYBIND11_TYPE_CASTER(zerbin::py::Float, const_name("float"));

    bool load(handle source, bool convert) { return value.load(source, convert); }

    static handle cast(zerbin::py::Float const& source, return_value_policy, handle)
    {
        return PyFloat_FromDouble(source.value_);
    }
};
}  // namespace pybind11::detail
