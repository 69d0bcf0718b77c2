#pragma once

#include "model/IVariable.hpp"
#include "model/ModelIds.hpp"

#include <cstdint>
#include <tuple>

namespace zerbin::model
{
/// A master variable of the solver-side model.
struct Variable
{
    enum class Domain : std::int32_t
    {
        Binary = 0,
        Integer = 1,
        Continuous = 2
    };

    VariableId id;
    Domain domain;
    double obj;
    double lb;
    double ub;

    /// (id, domain, obj, lb, ub).
    [[nodiscard]] std::tuple<VariableId, Domain, double, double, double> getBunch() const
    {
        return {id, domain, obj, lb, ub};
    }

    /// The same value as a solver-side domain; std::logic_error "Non-existing Domain" outside 0..2.
    static Domain convert(IVariable::Domain domain);
};
}  // namespace zerbin::model
