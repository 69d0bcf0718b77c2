// SolutionCheck: the values a stored solution holds. Continuous values follow the integer values
// they were settled with, and small continuous values that no row needs are left out, so that the
// values a user reads are the values that were checked and costed.
#include "bnp/Column.hpp"
#include "bnp/DataMapper.hpp"
#include "bnp/Row.hpp"
#include "bnp/SolutionCheck.hpp"
#include "lp/LpInterface.hpp"
#include "model/Deadline.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <unordered_map>

namespace zerbin
{
namespace
{
/// Rounds of restoring left-out values in the rows they break before the listing gives up and lists
/// every value (each round restores at least one; a chain longer than this is no case of practice).
constexpr unsigned listingRounds = 8;
}  // namespace

bool SolutionCheck::isFixedLpColumn(int lpColumn) const
{
    unsigned columnIndex = 0;
    if (!mapper.findLpColIndex(lpColumn, columnIndex))
        return true;
    Column const& column = mapper.getColumn(columnIndex);
    if (column.type == Column::Type::Variable)
        return domains[static_cast<std::size_t>(mapper.colIndexToVarId(columnIndex))]
               != model::Variable::Domain::Continuous;
    return isInteger(column);
}

bool SolutionCheck::roundsLpValues(lp::LpInterface const& lp) const
{
    auto const& x = lp.getColSol();
    int const numCols = std::min(lp.getNumCols(), static_cast<int>(x.size()));
    for (int i = 0; i < numCols; ++i)
    {
        unsigned columnIndex = 0;
        if (x[i] != std::round(x[i]) && mapper.findLpColIndex(i, columnIndex) && isFixedLpColumn(i))
            return true;
    }
    return false;
}

std::optional<MasterValues> SolutionCheck::followed(MasterValues const& values, lp::LpInterface const& lp) const
{
    MasterValues fixed;
    for (auto const& variable : values.variables)
        if (isInteger(variable))
            fixed.variables.push_back(variable);
    for (auto const& [column, value] : values.paths)
        if (isInteger(*column))
            fixed.paths.emplace_back(column, value);

    int const numCols = lp.getNumCols();
    std::vector<int> free;
    for (int i = 0; i < numCols; ++i)
        if (!isFixedLpColumn(i))
            free.push_back(i);
    // A model of integer columns only (routing) has nothing to follow: no clone for it.
    if (free.empty())
        return std::nullopt;
    // The clone keeps the LP's deadline and its basis, a warm start: only bounds and one column differ.
    std::unique_ptr<lp::LpInterface> const probe = lp.clone(lp::LpInterface::StartBasis::Keep);
    for (int i = 0; i < numCols; ++i)
        if (isFixedLpColumn(i))
            probe->setColBounds(i, 0.0, 0.0);

    // The fixed values may use walks that are no LP column (an integral combination of the LP's
    // paths): they enter as the activity they give each row, on one column held at 1.
    MasterPoint const at = point(fixed);
    std::vector<int> rows;
    std::vector<double> activities;
    int const numRows = probe->getNumRows();
    for (int r = 0; r < numRows; ++r)
    {
        unsigned rowIndex = 0;
        if (!mapper.findLpRowIndex(r, rowIndex))
            continue;
        if (double const activity = at.activity(mapper.getRow(rowIndex)); activity != 0.0)
        {
            rows.push_back(r);
            activities.push_back(activity);
        }
    }
    double const carrierCost = 0.0;
    double const one = 1.0;
    int const start = 0;
    probe->addCols(1, &carrierCost, &one, &one, static_cast<int>(rows.size()), &start, rows.data(), activities.data());
    try
    {
        // The clone starts from the node's basis, which the bounds of the fixed columns leave
        // primal infeasible: HiGHS has called such a clone infeasible from there (and through its
        // presolve) where the continuous values have a point. An infeasible verdict is heard again
        // from scratch, as the master's own are, before the integers go without their followers.
        if (!probe->solve() && (probe->getStatus() != lp::LpInterface::Status::Infeasible || !probe->solveAfresh()))
            return std::nullopt;
    }
    catch (std::runtime_error const&)
    {
        return std::nullopt;
    }
    catch (DeadlineReached const&)
    {
        return std::nullopt;
    }
    MasterValues result = valuesAt(fixed, free, probe->getColSol());
    // The usual tolerance lets a row of a large coefficient on a flow pin the flow only to a few
    // 1e-10, and another such row turn that into a continuous value of 1e-4 at its cost. Solved on
    // from that point with the strict tolerance, the continuous values take the cheaper point that
    // the rows as written allow; the cheaper of the two that hold is kept. Nothing to do where the
    // LP is strict already (or cannot be).
    try
    {
        if (!probe->solveStrictly(true) || !probe->solve())
            return result;
    }
    catch (std::runtime_error const&)
    {
        return result;
    }
    catch (DeadlineReached const&)
    {
        return result;
    }
    MasterValues strict = valuesAt(fixed, free, probe->getColSol());
    if (failure(strict) || (!failure(result) && cost(result) <= cost(strict)))
        return result;
    return strict;
}

MasterValues SolutionCheck::valuesAt(MasterValues const& fixed, std::vector<int> const& free,
                                     std::vector<double> const& x) const
{
    MasterValues result = fixed;
    for (int i : free)
    {
        double const value = x[static_cast<std::size_t>(i)];
        if (value == 0.0)
            continue;
        unsigned const columnIndex = mapper.lpColIndexToColIndex(i);
        Column const& column = mapper.getColumn(columnIndex);
        if (column.type == Column::Type::Variable)
            result.variables.push_back(Solution::Variable{value, mapper.colIndexToVarId(columnIndex)});
        else
            result.paths.emplace_back(&column, value);
    }
    withinBounds(result);
    return result;
}

double SolutionCheck::listingBudget(double cost) const
{
    double const scale = std::max(1.0, std::abs(cost));
    // The node's gap test: within MIPGapAbs plus tolerance::zero, or within MIPGap relatively.
    double const gaps = std::max(listingGapAbs + tolerance::zero, listingGap * scale);
    return std::min(tolerance::zero * scale, gaps / 2.0);
}

MasterValues SolutionCheck::listed(MasterValues const& values) const
{
    // The small continuous values, by variable, that may stay out of the listing; a value whose cost
    // would move the total beyond the listing's budget is listed.
    std::unordered_map<model::VariableId, std::size_t> small;
    double const budget = listingBudget(cost(values));
    double spent = 0.0;
    for (std::size_t i = 0; i < values.variables.size(); ++i)
    {
        auto const& variable = values.variables[i];
        if (isInteger(variable) || std::abs(variable.value) >= listedFrom)
            continue;
        double const moved =
            std::abs(mapper.getColumn(mapper.varIdToColIndex(variable.variableId)).cost * variable.value);
        if (spent + moved > budget)
            continue;
        spent += moved;
        small.emplace(variable.variableId, i);
    }
    if (small.empty())
        return values;

    std::vector<bool> out(values.variables.size(), false);
    for (auto const& [id, i] : small)
        out[i] = true;
    for (unsigned round = 0; round < listingRounds; ++round)
    {
        MasterValues trial;
        trial.paths = values.paths;
        for (std::size_t i = 0; i < values.variables.size(); ++i)
            if (!out[i])
                trial.variables.push_back(values.variables[i]);
        std::vector<unsigned> const broken = brokenRows(trial, true);
        if (broken.empty())
            return trial;
        // Only the left-out values differ from values, which hold every row: each broken row names one.
        bool restored = false;
        for (unsigned rowIndex : broken)
            for (auto const& [coefficient, id] : mapper.getRow(rowIndex).masterExpr)
                if (auto const it = small.find(id); it != small.end() && out[it->second])
                {
                    out[it->second] = false;
                    restored = true;
                }
        if (!restored)
            break;
    }
    return values;
}
}  // namespace zerbin
