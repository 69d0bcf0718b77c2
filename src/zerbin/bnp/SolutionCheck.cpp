#include "bnp/SolutionCheck.hpp"

#include "bnp/Column.hpp"
#include "bnp/DataMapper.hpp"
#include "bnp/LpBuilder.hpp"
#include "bnp/Numeric.hpp"
#include "bnp/Row.hpp"
#include "lp/LpInterface.hpp"
#include "model/Tolerances.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <tuple>

namespace zerbin
{
namespace
{
double roundValue(double x) { return std::abs(x) >= numeric::integralFrom ? x : std::round(x); }
}  // namespace

SolutionCheck::SolutionCheck(DataMapper const& mapper, std::vector<model::Variable::Domain> const& domains,
                             std::vector<model::GraphModel> const& graphModels)
    : mapper(mapper), domains(domains), graphModels(graphModels)
{
}

MasterValues SolutionCheck::lpValues(lp::LpInterface const& lp) const
{
    MasterValues values;
    auto const& x = lp.getColSol();
    int const numCols = std::min(lp.getNumCols(), static_cast<int>(x.size()));
    for (int i = 0; i < numCols; ++i)
    {
        unsigned columnIndex = 0;
        if (x[i] == 0.0 || !mapper.findLpColIndex(i, columnIndex))
            continue;
        Column const& column = mapper.getColumn(columnIndex);
        if (column.type == Column::Type::Variable)
            values.variables.push_back(Solution::Variable{x[i], mapper.colIndexToVarId(columnIndex)});
        else if (column.type == Column::Type::Path)
            values.paths.emplace_back(&column, x[i]);
    }
    return values;
}

char const* SolutionCheck::failure(MasterValues const& solution, MasterValues const& lpSolution,
                                   bool checkLpRows) const
{
    for (Row const& row : mapper.getRowPool().records)
    {
        // Branching rows outside the LP belong to other nodes.
        if (!row.inLp && row.type != Row::Type::Lazy)
            continue;
        double const value = activity(row, solution, true);
        if (!row.inLp)
        {
            if (row.isViolatedBy(value))
                return "violates a lazy row that is not in the LP";
            continue;
        }
        if (checkLpRows && row.violation(value) > row.violation(activity(row, lpSolution, false)) + tolerance::lpFeasibility)
            return "breaks a row of the LP with its integer values at their integral values";
    }
    if (usesBinaryWalkTwice(solution))
        return "uses a walk of a Binary subproblem twice";
    return nullptr;
}

double SolutionCheck::variableValue(Solution::Variable const& variable, bool round) const
{
    bool const integer = domains[static_cast<std::size_t>(variable.variableId)] != model::Variable::Domain::Continuous;
    return round && integer ? roundValue(variable.value) : variable.value;
}

double SolutionCheck::pathValue(Column const& column, double value, bool round) const
{
    bool const integer = column.graphModelId
                         && graphModels[static_cast<std::size_t>(*column.graphModelId)].domain
                                != model::Variable::Domain::Continuous;
    return round && integer ? roundValue(value) : value;
}

double SolutionCheck::activity(Row const& row, MasterValues const& values, bool round) const
{
    double activity = row.masterTermsValue([&](model::VariableId id) {
        double value = 0.0;
        for (auto const& variable : values.variables)
            if (variable.variableId == id)
                value += variableValue(variable, round);
        return value;
    });
    for (auto const& [column, value] : values.paths)
    {
        double coefficient = 0.0;
        if (LpBuilder::pathCoefficient(row, *column, coefficient))
            activity += coefficient * pathValue(*column, value, round);
    }
    return activity;
}

bool SolutionCheck::usesBinaryWalkTwice(MasterValues const& solution) const
{
    using Walk = std::tuple<model::GraphModelId, std::uint64_t, std::vector<model::EdgeId> >;
    std::map<Walk, double> uses;
    for (auto const& [column, value] : solution.paths)
    {
        if (!column->graphModelId
            || graphModels[static_cast<std::size_t>(*column->graphModelId)].domain != model::Variable::Domain::Binary)
            continue;
        double& used = uses[Walk{*column->graphModelId, column->targetIndex.value_or(0), column->edges}];
        used += roundValue(value);
        if (used > 1.0)
            return true;
    }
    return false;
}
}  // namespace zerbin
