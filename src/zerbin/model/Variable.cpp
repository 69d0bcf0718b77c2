/*
 * Maps an interface domain to the solver-side Domain by its numeric value, refusing any value
 * above 2.
 */
#include "model/Variable.hpp"

#include <stdexcept>

namespace zerbin::model
{
Variable::Domain Variable::convert(IVariable::Domain domain)
{
    auto const value = static_cast<std::uint32_t>(domain);
    if (value > 2u)
        throw std::logic_error("Non-existing Domain");
    return static_cast<Domain>(value);
}
}  // namespace zerbin::model
