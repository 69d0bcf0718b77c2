#pragma once

namespace zerbin
{
struct IVariable;

/// The value of one master variable in a solution.
struct IVariableX
{
    IVariable const* variable;
    double x;
};
}  // namespace zerbin
