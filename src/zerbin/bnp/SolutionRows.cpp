// SolutionCheck: rows read in exact arithmetic of a solution's values. A row is judged as written
// (Row::asWritten), its products and sums kept exactly (model::ExactSum), so that neither the division of
// a row by its scale nor the rounding of terms of 1e12 (units in the last place of 1.2e-4) moves it
// across its tolerance of 1e-6 on its scale. The repair of a row broken by the rounding of a
// continuous value is here too.
#include "bnp/Column.hpp"
#include "bnp/DataMapper.hpp"
#include "bnp/Row.hpp"
#include "bnp/SolutionCheck.hpp"
#include "model/PathIncidence.hpp"
#include "model/Tolerances.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_map>

namespace zerbin
{
namespace
{
/// How many units in its last place a continuous value may move so that a row it breaks by the
/// rounding of the value itself holds (repaired): a representation of the value, not another value.
constexpr int repairUlps = 8;

/// Half a unit in the last place of 1: the relative rounding of one operation.
constexpr double unitRoundoff = std::numeric_limits<double>::epsilon() / 2.0;

/// A sum of products kept to the rounding of its result: each product split exactly into its
/// rounded value and its error (fma), the parts summed with Neumaier's compensation.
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

bool isFinite(double bound) { return std::abs(bound) < tolerance::lpInfinite; }

/// Where an activity leaves the row's bounds widened by its tolerance: 0 within, -1 below, 1 above;
/// nothing where `error`, how far the activity may lie from the exact one, leaves it open.
std::optional<int> sideOf(model::ExactSum const& activity, double error, Row const& row)
{
    for (int const direction : {-1, 1})
    {
        double const bound = direction < 0 ? row.lower : row.upper;
        if (!isFinite(bound))
            continue;
        model::ExactSum beyond = activity;
        beyond.add(-bound);
        beyond.add(-direction * row.tolerance);
        // The rounded value of an exact sum lies within a few units of its last place of it.
        if (error > 0.0 && !(std::abs(beyond.value()) > 2.0 * error))
            return std::nullopt;
        if (beyond.sign() == direction)
            return direction;
    }
    return 0;
}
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

double SolutionCheck::rowTerms(MasterValues const& values, MasterPoint const& at, Row const& row, bool exact,
                               model::ExactSum& sum) const
{
    if (exact)
    {
        // Every value on its own: a flow is the sum of each path's count times its value.
        if (!row.masterExpr.empty())
        {
            std::unordered_map<model::VariableId, double> coefficients;
            for (auto const& [coefficient, id] : row.masterExpr)
                coefficients[id] += coefficient;
            for (auto const& variable : values.variables)
                if (auto const it = coefficients.find(variable.variableId); it != coefficients.end())
                    sum.addProduct(it->second, variable.value);
        }
        for (auto const& [column, value] : values.paths)
        {
            if (!column->graphModelId || !column->targetIndex)
                continue;
            if (auto const* coefficients = row.getSubproblemExpr(*column->graphModelId);
                coefficients != nullptr && *column->targetIndex < coefficients->size())
                sum.addProduct((*coefficients)[static_cast<std::size_t>(*column->targetIndex)], value);
            auto const graph = column->incidence.graphId();
            if (!graph || column->incidence.empty() || (row.integralPathsOnly && column->continuous))
                continue;
            model::LinearGraphExpr const* terms = row.getGraphExpr(*graph);
            if (terms == nullptr)
                continue;
            for (auto const& [coefficient, vertex] : terms->vertexTerms)
                if (unsigned const count = column->incidence.departures(vertex); count != 0)
                    sum.addProduct(coefficient, value, static_cast<double>(count));
            for (auto const& [coefficient, edge] : terms->edgeTerms)
                if (unsigned const count = column->incidence.traversals(edge); count != 0)
                    sum.addProduct(coefficient, value, static_cast<double>(count));
        }
        return 0.0;
    }
    // The point's sums: a variable's value is exact (boundedSums), and a flow or a subproblem's
    // number of paths, a sum of non-negative products of at most numPaths paths, lies within
    // (numPaths + 1) roundings of itself. Twice that bounds it.
    double magnitude = 0.0;
    for (auto const& [coefficient, variable] : row.masterExpr)
        sum.addProduct(coefficient, at.variable(variable));
    PathFlows const& flows = at.flows();
    auto const addFlow = [&](double coefficient, double flow) {
        sum.addProduct(coefficient, flow);
        magnitude += std::abs(coefficient * flow);
    };
    row.forEachGraphExpr([&](model::GraphId graphId, model::LinearGraphExpr const& terms) {
        auto const g = static_cast<std::size_t>(graphId);
        if (g >= flows.numGraphs())
            return;
        auto const& flow = row.integralPathsOnly ? flows.integralGraph(g) : flows.graph(g);
        for (auto const& [coefficient, vertex] : terms.vertexTerms)
            addFlow(coefficient, flow.departures(vertex));
        for (auto const& [coefficient, edge] : terms.edgeTerms)
            addFlow(coefficient, flow.traversals(edge));
    });
    for (auto const& [modelId, coefficients] : row.subproblemExprs)
    {
        auto const& targets = flows.targets(static_cast<std::size_t>(modelId));
        std::size_t const count = std::min(coefficients.size(), targets.size());
        for (std::size_t t = 0; t < count; ++t)
            addFlow(coefficients[t], targets[t]);
    }
    return magnitude * 2.0 * static_cast<double>(at.numPaths() + 2) * unitRoundoff;
}

int SolutionCheck::side(MasterValues const& values, MasterPoint const& at, Row const& pooled) const
{
    Row const& row = pooled.asWritten();
    if (at.boundedSums())
    {
        model::ExactSum fromPoint;
        double const error = rowTerms(values, at, row, false, fromPoint);
        if (sideOf(fromPoint, error, row) == 0)
            return 0;
    }
    model::ExactSum activity;
    (void)rowTerms(values, at, row, true, activity);
    return *sideOf(activity, 0.0, row);
}

bool SolutionCheck::metAtNearestDouble(MasterValues const& values, unsigned rowIndex) const
{
    Row const& row = mapper.getRow(rowIndex).asWritten();
    model::ExactSum activity;
    (void)rowTerms(values, point(values), row, true, activity);
    int const broken = *sideOf(activity, 0.0, row);
    return broken != 0 && metAtNearestDouble(values, row, activity, broken);
}

std::optional<std::pair<std::size_t, double> > SolutionCheck::largestContinuousTerm(MasterValues const& values,
                                                                                   Row const& row) const
{
    std::optional<std::pair<std::size_t, double> > chosen;
    double largest = 0.0;
    for (auto const& [coefficient, id] : row.masterExpr)
        for (std::size_t i = 0; i < values.variables.size(); ++i)
        {
            auto const& variable = values.variables[i];
            double const term = std::abs(coefficient * variable.value);
            if (variable.variableId == id && !isInteger(variable) && coefficient != 0.0 && (!chosen || term > largest))
            {
                chosen.emplace(i, coefficient);
                largest = term;
            }
        }
    return chosen;
}

bool SolutionCheck::metAtNearestDouble(MasterValues const& values, Row const& row, model::ExactSum const& activity,
                                       int side) const
{
    auto const chosen = largestContinuousTerm(values, row);
    if (!chosen)
        return false;
    auto const [i, coefficient] = *chosen;
    auto const& variable = values.variables[i];
    Column const& column = mapper.getColumn(mapper.varIdToColIndex(variable.variableId));
    // The next double toward the row: up where that raises an activity below the row.
    double const toward = (side < 0) == (coefficient > 0.0) ? std::numeric_limits<double>::infinity()
                                                             : -std::numeric_limits<double>::infinity();
    double const next = std::nextafter(variable.value, toward);
    if (next < column.lower || next > column.upper)
        return false;
    model::ExactSum moved = activity;
    moved.addProduct(coefficient, next);
    moved.addProduct(-coefficient, variable.value);
    if (sideOf(moved, 0.0, row) != -side)
        return false;
    // Nearer than the next double: the distance past the broken bound at most the distance past the
    // other one at `next`, (lower + upper - activity - moved) * side >= 0.
    model::ExactSum between;
    between.add(row.lower);
    between.add(row.upper);
    between.subtract(activity);
    between.subtract(moved);
    return between.sign() * side >= 0;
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
        if (side(values, at, row) != 0)
        {
            broken.push_back(static_cast<unsigned>(i));
            if (!all)
                break;
        }
    }
    return broken;
}

bool SolutionCheck::repaired(MasterValues& values, unsigned rowIndex) const
{
    Row const& pooled = mapper.getRow(rowIndex);
    Row const& row = pooled.asWritten();
    auto const chosen = largestContinuousTerm(values, row);
    if (!chosen)
        return false;
    auto const [i, coefficient] = *chosen;
    model::ExactSum activity;
    (void)rowTerms(values, point(values), row, true, activity);
    int const broken = *sideOf(activity, 0.0, row);
    if (broken == 0)
        return false;
    double const excess = activity.value() - (broken < 0 ? row.lower : row.upper);
    Column const& column = mapper.getColumn(mapper.varIdToColIndex(values.variables[i].variableId));
    double const original = values.variables[i].value;
    // The value that meets the row's bound, then its neighbours, nearest first: where the rounding
    // of that value breaks the row, one of them holds it.
    double const meeting = original - excess / coefficient;
    double const reach = repairUlps * (std::nextafter(std::abs(original), std::numeric_limits<double>::infinity())
                                       - std::abs(original));
    double below = meeting;
    double above = meeting;
    for (int step = 0; step <= repairUlps; ++step)
    {
        for (double const value : {above, below})
        {
            if (std::abs(value - original) > reach || value < column.lower || value > column.upper)
                continue;
            values.variables[i].value = value;
            if (side(values, point(values), pooled) == 0)
                return true;
        }
        below = std::nextafter(below, -std::numeric_limits<double>::infinity());
        above = std::nextafter(above, std::numeric_limits<double>::infinity());
    }
    values.variables[i].value = original;
    return false;
}
}  // namespace zerbin
