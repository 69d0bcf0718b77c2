#include "bnp/SolutionCheck.hpp"

#include "bnp/Column.hpp"
#include "bnp/DataMapper.hpp"
#include "bnp/Numeric.hpp"
#include "bnp/Row.hpp"
#include "lp/LpInterface.hpp"
#include "model/PathIncidence.hpp"
#include "model/Tolerances.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <map>
#include <tuple>

namespace zerbin
{
namespace
{
double roundValue(double x) { return std::abs(x) >= numeric::integralFrom ? x : std::round(x); }

/// The relative cost by which re-optimised continuous values must beat the values as they are to
/// replace them (below it the two differ by the LP's rounding only).
constexpr double followedGain = 1e-9;
/// Rounds of repairing broken rows before the check gives up on a solution.
constexpr int repairRounds = 4;
/// Units in its last place by which a path of a continuous subproblem may move so that the paths'
/// number, scaled to the bound it passed, meets that bound exactly.
constexpr int boundSteps = 8;
}  // namespace

SolutionCheck::SolutionCheck(DataMapper const& mapper, std::vector<model::Variable::Domain> const& domains,
                             std::vector<model::GraphModel> const& graphModels,
                             std::vector<model::GraphData> const& graphData)
    : mapper(mapper), domains(domains), graphModels(graphModels), graphData(graphData)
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
    // Read within their bounds, as a solution is: separation, the solution check and the choice of
    // branching rows measure rows at the same point.
    withinBounds(values);
    return values;
}

bool SolutionCheck::isInteger(Solution::Variable const& variable) const
{
    return domains[static_cast<std::size_t>(variable.variableId)] != model::Variable::Domain::Continuous;
}

bool SolutionCheck::isInteger(Column const& path) const
{
    return path.graphModelId
           && graphModels[static_cast<std::size_t>(*path.graphModelId)].domain != model::Variable::Domain::Continuous;
}

MasterValues SolutionCheck::settled(MasterValues const& values) const
{
    MasterValues settled;
    // A continuous value is kept however small: a row may weigh it by 1e9.
    auto const keep = [](double value, bool integer) { return integer ? roundValue(value) : value; };
    for (auto const& variable : values.variables)
        if (double const value = keep(variable.value, isInteger(variable)); value != 0.0)
            settled.variables.push_back(Solution::Variable{value, variable.variableId});
    for (auto const& [column, value] : values.paths)
        if (double const kept = keep(value, isInteger(*column)); kept != 0.0)
            settled.paths.emplace_back(column, kept);
    withinBounds(settled);
    return settled;
}

void SolutionCheck::withinBounds(MasterValues& values) const
{
    // The LP holds a bound to an absolute tolerance. Beside a coefficient 1e7 times smaller in a
    // row, that tolerance is worth more than the row's own: a continuous value past its bound can
    // stand in for an integer. Values are read at their bounds, and the rows are checked so.
    for (auto& variable : values.variables)
    {
        Column const& column = mapper.getColumn(mapper.varIdToColIndex(variable.variableId));
        variable.value = std::clamp(variable.value, column.lower, std::max(column.lower, column.upper));
    }
    // A continuous subproblem's bounds on its number of paths are rows of the LP, held to the same
    // absolute tolerance: its paths are scaled to the bound they pass, which bounds its flows too.
    std::map<std::pair<model::GraphModelId, std::uint64_t>, std::vector<std::size_t> > bySubproblem;
    for (std::size_t i = 0; i < values.paths.size(); ++i)
    {
        auto& [column, value] = values.paths[i];
        value = std::max(value, column->lower);
        if (column->graphModelId && !isInteger(*column))
            bySubproblem[{*column->graphModelId, column->targetIndex.value_or(0)}].push_back(i);
    }
    for (auto const& [subproblem, paths] : bySubproblem)
    {
        model::GraphModel const& graphModel = graphModels[static_cast<std::size_t>(subproblem.first)];
        auto const target = static_cast<std::size_t>(subproblem.second);
        if (target >= graphModel.ub.size())
            continue;
        double const lower = graphModel.lb[target];
        double const upper = graphModel.ub[target];
        // The paths' number against the bounds in exact arithmetic: two thirds and one third as
        // doubles sum to 1 + 5.55e-17, past a bound of 1 that a rounded sum finds met.
        auto const beyond = [&](double bound) {
            model::ExactSum sum;
            for (std::size_t i : paths)
                sum.add(values.paths[i].second);
            sum.add(-bound);
            return sum;
        };
        auto const outside = [&] {
            return std::isfinite(upper) && beyond(upper).sign() > 0 ? 1 : beyond(lower).sign() < 0 ? -1 : 0;
        };
        int const side = outside();
        if (side == 0)
            continue;
        double const bound = side > 0 ? upper : lower;
        double before = 0.0;
        for (std::size_t i : paths)
            before += values.paths[i].second;
        if (!(before > 0.0))
            continue;
        if (before != bound)
            for (std::size_t i : paths)
                values.paths[i].second *= bound / before;
        // The scaled paths may miss the bound by their roundings: a used path takes up the
        // difference, the smallest first (its last place is the finest), then a few units in its
        // last place at a time.
        std::vector<std::size_t> order;
        std::copy_if(paths.begin(), paths.end(), std::back_inserter(order),
                     [&](std::size_t i) { return values.paths[i].second > 0.0; });
        std::sort(order.begin(), order.end(),
                  [&](std::size_t a, std::size_t b) { return values.paths[a].second < values.paths[b].second; });
        for (std::size_t const i : order)
        {
            double& value = values.paths[i].second;
            if (int const now = outside(); now != 0)
                value = std::max(0.0, value - beyond(now > 0 ? upper : lower).value());
            for (int step = 0; step < boundSteps; ++step)
            {
                int const now = outside();
                if (now == 0)
                    break;
                double const next = std::nextafter(value, now > 0 ? 0.0 : std::numeric_limits<double>::infinity());
                if (next == value)
                    break;
                value = next;
            }
            if (outside() == 0)
                break;
        }
    }
    // A value read at a bound of 0 (a path the LP left at -1e-12, say) is no value: a listed path is
    // a used path, and a listed variable a nonzero one.
    std::erase_if(values.variables, [](Solution::Variable const& variable) { return variable.value == 0.0; });
    std::erase_if(values.paths, [](auto const& path) { return path.second == 0.0; });
}

MasterPoint SolutionCheck::point(MasterValues const& values) const
{
    MasterPoint point(domains.size(), graphModels, graphData);
    for (auto const& variable : values.variables)
        point.addVariable(variable.variableId, variable.value);
    for (auto const& [column, value] : values.paths)
        point.addPath(*column, value);
    return point;
}

std::optional<SolutionCheck::Failure> SolutionCheck::failure(MasterValues const& values) const
{
    if (auto const broken = brokenRows(values, false); !broken.empty())
    {
        if (metAtNearestDouble(values, broken.front()))
            return Failure{"meets a row only as nearly as the doubles of its largest continuous value allow",
                           broken.front(), true};
        return Failure{mapper.getRow(broken.front()).inLp
                           ? "breaks a row of the LP with its integer values at their integral values"
                           : "violates a lazy row that is not in the LP",
                       broken.front()};
    }
    if (usesBinaryWalkTwice(values))
        return Failure{"uses a walk of a Binary subproblem twice", std::nullopt};
    return std::nullopt;
}

std::optional<Solution> SolutionCheck::solution(MasterValues const& values, std::optional<Failure>* why,
                                                lp::LpInterface const* lp) const
{
    MasterValues stored = settled(values);
    std::optional<Failure> failed = failure(stored);
    // A solution whose rounding left continuous values behind costs more than the same integers with
    // their continuous values re-optimised; one whose rounding broke a row may hold with them. Where
    // the LP's integer values are integers already, its continuous values are optimal for them.
    if (lp != nullptr && (failed || roundsLpValues(*lp)))
    {
        std::optional<MasterValues> better = followed(stored, *lp);
        if (better && !failure(*better)
            && (failed || cost(*better) < cost(stored) - followedGain * std::max(1.0, std::abs(cost(stored)))))
        {
            stored = std::move(*better);
            failed.reset();
        }
    }
    for (int round = 0; round < repairRounds && failed && failed->rowIndex; ++round)
    {
        if (!repaired(stored, *failed->rowIndex))
            break;
        failed = failure(stored);
    }
    if (failed)
    {
        if (why != nullptr)
            *why = failed;
        return std::nullopt;
    }
    MasterValues shown = listed(stored);
    double const total = cost(shown);
    std::vector<Solution::Path> paths;
    paths.reserve(shown.paths.size());
    for (auto const& [column, value] : shown.paths)
        paths.push_back(Solution::Path{value, *column->graphModelId, static_cast<std::uint64_t>(*column->targetIndex),
                                       column->cost, column->edges});
    return Solution(total, std::move(paths), std::move(shown.variables));
}

double SolutionCheck::cost(MasterValues const& values) const
{
    double total = 0.0;
    for (auto const& variable : values.variables)
        total += mapper.getColumn(mapper.varIdToColIndex(variable.variableId)).cost * variable.value;
    for (auto const& [column, value] : values.paths)
        total += column->cost * value;
    return total;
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
