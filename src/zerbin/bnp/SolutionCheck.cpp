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
/// How many units in its last place a continuous value may move so that a row it breaks by the
/// rounding of the value itself holds (repaired): a representation of the value, not another value.
constexpr int repairUlps = 8;
/// Rounds of repairing broken rows before the check gives up on a solution.
constexpr int repairRounds = 4;

/// A sum of products kept to the rounding of its result: each product split exactly into its
/// rounded value and its error (fma), the parts summed with Neumaier's compensation. At values of
/// 3.6e12 one unit in the last place is 4.9e-4, and a row of x0 - x1 summed in plain arithmetic at
/// its scale (1.41 x0 - 1.41 x1) can lose a violation of 3.5e-4 in the products' rounding.
class CompensatedSum
{
public:
    void add(double x)
    {
        double const t = sum_ + x;
        carry_ += std::abs(sum_) >= std::abs(x) ? (sum_ - t) + x : (x - t) + sum_;
        sum_ = t;
    }
    void addProduct(double a, double b)
    {
        double const product = a * b;
        add(product);
        add(std::fma(a, b, -product));
    }
    [[nodiscard]] double value() const { return sum_ + carry_; }

private:
    double sum_ = 0.0;
    double carry_ = 0.0;
};
}  // namespace

double SolutionCheck::activity(MasterPoint const& at, Row const& row)
{
    CompensatedSum sum;
    for (auto const& [coefficient, variable] : row.masterExpr)
        sum.addProduct(coefficient, at.variable(variable));
    PathFlows const& flows = at.flows();
    row.forEachGraphExpr([&](model::GraphId graphId, model::LinearGraphExpr const& terms) {
        auto const g = static_cast<std::size_t>(graphId);
        if (g < flows.numGraphs())
            sum.add(model::rowTermsValue(terms, row.integralPathsOnly ? flows.integralGraph(g) : flows.graph(g)));
    });
    for (auto const& [modelId, coefficients] : row.subproblemExprs)
    {
        auto const& targets = flows.targets(static_cast<std::size_t>(modelId));
        std::size_t const count = std::min(coefficients.size(), targets.size());
        for (std::size_t t = 0; t < count; ++t)
            sum.addProduct(coefficients[t], targets[t]);
    }
    return sum.value();
}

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
        auto const total = [&] {
            double sum = 0.0;
            for (std::size_t i : paths)
                sum += values.paths[i].second;
            return sum;
        };
        double const before = total();
        double const bound = before > upper ? upper : before < lower ? lower : before;
        if (bound == before || !(before > 0.0))
            continue;
        for (std::size_t i : paths)
            values.paths[i].second *= bound / before;
        // The scaled sum may miss the bound by a rounding: the largest path takes up the difference.
        std::size_t const largest = *std::max_element(paths.begin(), paths.end(), [&](std::size_t a, std::size_t b) {
            return values.paths[a].second < values.paths[b].second;
        });
        for (int round = 0; round < 4; ++round)
        {
            double const after = total();
            if (!(after > upper) && !(after < lower))
                break;
            double& value = values.paths[largest].second;
            value = std::max(0.0, value - (after - bound));
            if (after > upper)
                value = std::nextafter(value, 0.0);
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

std::vector<unsigned> SolutionCheck::brokenRows(MasterValues const& values, bool all) const
{
    MasterPoint const at = point(values);
    auto const& rows = mapper.getRowPool().records;
    std::vector<unsigned> broken;
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        Row const& row = rows[i];
        // Branching rows outside the LP belong to other nodes.
        if (!row.inLp && row.type != Row::Type::Lazy)
            continue;
        if (row.isViolatedBy(activity(at, row)))
        {
            broken.push_back(static_cast<unsigned>(i));
            if (!all)
                break;
        }
    }
    return broken;
}

std::optional<SolutionCheck::Failure> SolutionCheck::failure(MasterValues const& values) const
{
    if (auto const broken = brokenRows(values, false); !broken.empty())
        return Failure{mapper.getRow(broken.front()).inLp
                           ? "breaks a row of the LP with its integer values at their integral values"
                           : "violates a lazy row that is not in the LP",
                       broken.front()};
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
bool SolutionCheck::repaired(MasterValues& values, unsigned rowIndex) const
{
    Row const& row = mapper.getRow(rowIndex);
    MasterPoint const at = point(values);
    double const reading = activity(at, row);
    double const excess = reading > row.upper ? reading - row.upper : reading < row.lower ? reading - row.lower : 0.0;
    if (excess == 0.0)
        return false;
    // The continuous variable of the row with the largest term: where the row breaks by the
    // rounding of a value, the largest value's unit in the last place is the one that breaks it.
    Solution::Variable* chosen = nullptr;
    double coefficientOfChosen = 0.0;
    auto const term = [](double coefficient, Solution::Variable const* variable) {
        return std::abs(coefficient * variable->value);
    };
    for (auto const& [coefficient, id] : row.masterExpr)
        for (auto& variable : values.variables)
            if (variable.variableId == id && !isInteger(variable) && coefficient != 0.0
                && (chosen == nullptr || term(coefficient, &variable) > term(coefficientOfChosen, chosen)))
            {
                chosen = &variable;
                coefficientOfChosen = coefficient;
            }
    if (chosen == nullptr)
        return false;
    Column const& column = mapper.getColumn(mapper.varIdToColIndex(chosen->variableId));
    double const original = chosen->value;
    // The value that meets the row's bound, then rounded away from the bound step by step.
    double const toward = excess / coefficientOfChosen > 0.0 ? -std::numeric_limits<double>::infinity()
                                                             : std::numeric_limits<double>::infinity();
    double value = original - excess / coefficientOfChosen;
    double const reach = repairUlps * (std::nextafter(std::abs(original), std::numeric_limits<double>::infinity())
                                       - std::abs(original));
    for (int step = 0; step <= repairUlps; ++step, value = std::nextafter(value, toward))
    {
        if (std::abs(value - original) > reach || value < column.lower || value > column.upper)
            break;
        chosen->value = value;
        double const now = activity(point(values), row);
        if (!(now > row.upper) && !(now < row.lower))
            return true;
    }
    chosen->value = original;
    return false;
}
}  // namespace zerbin
