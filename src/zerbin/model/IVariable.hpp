#pragma once

#include "model/Ids.hpp"
#include "model/ItemOperators.hpp"
#include "model/ModelTag.hpp"

#include <cstdint>

namespace zerbin
{
/// A master variable of the user's model.
struct IVariable
{
    enum class Domain : std::int32_t
    {
        Binary = 0,
        Integer = 1,
        Continuous = 2
    };

    IVariable(VariableId id, double obj, double lb, double ub, Domain domain)
        : obj(obj), lb(lb), ub(ub), id(id), domain(domain)
    {
    }

    double obj;
    double lb;
    double ub;
    VariableId id;
    Domain domain;
    ModelTag owner = ModelTag::none;  ///< written by IModel::addVariable

    ZERBIN_ITEM_OPERATORS
};
}  // namespace zerbin
