// Master: a Binary subproblem without a finite bound whose walks can go round a cycle as often as
// they like, each round a new column; where more of them keep every row, with the master variables
// moved along as far as their bounds allow, at a falling cost, the master is unbounded. No single LP
// of column generation is unbounded then (every walk column is bounded by 1), yet the master is.
#include "bnp/Master.hpp"

#include "bnp/MasterDetail.hpp"
#include "model/PathIncidence.hpp"
#include "model/Tolerances.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace zerbin
{
using namespace master_detail;

namespace
{
/// Whether adding any amount of a column with this coefficient in the row keeps the row: a
/// positive coefficient needs no upper bound, a negative one no lower bound (so an equality row
/// keeps only a zero coefficient).
bool keepsRow(Row const& row, double coefficient)
{
    if (coefficient > 0.0)
        return !(row.upper < tolerance::lpInfinite);
    if (coefficient < 0.0)
        return !(row.lower > -tolerance::lpInfinite);
    return coefficient == 0.0;  // NaN keeps nothing
}

/// The rows that bound the master at this node: those in the LP (model rows and this node's
/// branching rows) and every lazy row, whether the LP holds it yet or not.
std::vector<Row const*> boundingRows(DataMapper& dataMapper)
{
    std::vector<Row const*> rows;
    for (Row const& row : dataMapper.getRowPool().records)
        if (row.inLp || row.type == lazyRowType)
            rows.push_back(&row);
    return rows;
}

/// The coefficients in the rows of one more round of the closed part edges[begin, end) of a walk:
/// its vertex and edge terms (subproblem terms count once per walk, not per round).
std::vector<double> roundCoefficients(std::vector<Row const*> const& rows, GraphInterface const& graph,
                                      std::vector<model::EdgeId> const& edges, std::size_t begin, std::size_t end)
{
    std::vector<model::EdgeId> const part(edges.begin() + static_cast<std::ptrdiff_t>(begin),
                                          edges.begin() + static_cast<std::ptrdiff_t>(end));
    model::PathIncidence const incidence(graph, part);
    std::vector<double> coefficients(rows.size(), 0.0);
    auto const graphId = incidence.graphId();
    if (!graphId)
        return coefficients;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (model::LinearGraphExpr const* terms = rows[i]->getGraphExpr(*graphId); terms != nullptr)
            coefficients[i] = model::rowTermsValue(*terms, incidence);
    return coefficients;
}

bool keepsEveryRow(std::vector<Row const*> const& rows, std::vector<double> const& coefficients)
{
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (!keepsRow(*rows[i], coefficients[i]))
            return false;
    return true;
}

bool hasMasterTerms(Row const& row)
{
    for (auto const& [coefficient, variable] : row.masterExpr)
        if (coefficient != 0.0)
            return true;
    return false;
}

/// Whether a row with master variables meets the walk or the round: only then can moving the master
/// variables make up for what the walks do to the rows.
bool meetsMasterVariables(std::vector<Row const*> const& rows, std::vector<double> const& walk,
                          std::vector<double> const& round)
{
    for (std::size_t i = 0; i < rows.size(); ++i)
        if ((walk[i] != 0.0 || round[i] != 0.0) && hasMasterTerms(*rows[i]))
            return true;
    return false;
}

/// One more of something (a walk or a round of its closed part) with these coefficients in the rows
/// and this cost, optionally with any number t >= 0 of rounds more of its own.
struct Step
{
    std::vector<double> const& coefficients;
    double cost;
    std::vector<double> const* roundCoefficients = nullptr;
    double roundCost = 0.0;
};

/// The least cost of the step together with a change of the master variables that keeps every row
/// as the step leaves it (as the LP below says); -infinity where it has no least one, +infinity where no
/// change keeps the rows (or the LP reaches no verdict). The LP `directions` (a clone of the
/// master's, for its options) is emptied and built anew: a handful of rows and columns.
double leastCostAlongMaster(lp::LpInterface& directions, lp::LpInterface const& lp, DataMapper const& dataMapper,
                            std::vector<Row const*> const& rows, Step const& step)
{
    // The LP of directions: min cost + roundCost*t + c.d over the master variables' changes d (a
    // finite upper bound leaves d <= 0, a finite lower bound d >= 0) and t >= 0, where in every row
    // that bounds from below coefficients + roundCoefficients*t + A.d >= 0, and <= 0 in every row
    // that bounds from above. Rows that neither the step nor a master variable meets hold anyway.
    if (directions.getNumRows() > 0)
    {
        std::vector<int> everyRow(static_cast<std::size_t>(directions.getNumRows()), 1);
        directions.deleteRows(everyRow);
    }
    directions.deleteCols(0, directions.getNumCols() - 1);
    double const infinity = directions.getInfinity();
    std::unordered_map<unsigned, int> lpColumns;  // column pool index -> column of the directions LP
    std::vector<double> costs;
    std::vector<double> lower;
    std::vector<double> upper;
    bool const withRounds = step.roundCoefficients != nullptr;
    if (withRounds)
    {
        costs.push_back(step.roundCost);
        lower.push_back(0.0);
        upper.push_back(infinity);
    }
    std::vector<double> rowLower;
    std::vector<double> rowUpper;
    std::vector<int> starts;
    std::vector<int> indices;
    std::vector<double> values;
    auto const& ids = dataMapper.getColumnPool().idToIndex;
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        Row const& row = *rows[i];
        double const round = withRounds ? (*step.roundCoefficients)[i] : 0.0;
        bool const bounded = row.lower > -tolerance::lpInfinite || row.upper < tolerance::lpInfinite;
        if (!bounded || (step.coefficients[i] == 0.0 && round == 0.0 && !hasMasterTerms(row)))
            continue;
        starts.push_back(static_cast<int>(indices.size()));
        rowLower.push_back(row.lower > -tolerance::lpInfinite ? -step.coefficients[i] : -infinity);
        rowUpper.push_back(row.upper < tolerance::lpInfinite ? -step.coefficients[i] : infinity);
        if (round != 0.0)
        {
            indices.push_back(0);
            values.push_back(round);
        }
        for (auto const& [coefficient, variable] : row.masterExpr)
        {
            auto const it = ids.find(variable);
            if (coefficient == 0.0 || it == ids.end())
                continue;
            auto const [entry, added] = lpColumns.try_emplace(it->second, static_cast<int>(costs.size()));
            if (added)
            {
                // The node's bounds where the variable is in the LP (branching moves them there).
                Column const& column = dataMapper.getColumn(it->second);
                bool const inLp = column.inLp && dataMapper.colIndexToLpColIndexExists(it->second);
                int const lpColumn = inLp ? dataMapper.colIndexToLpColIndex(it->second) : -1;
                double const low = inLp ? lp.getColLower(lpColumn) : column.lower;
                double const up = inLp ? lp.getColUpper(lpColumn) : column.upper;
                costs.push_back(column.cost);
                lower.push_back(low > -tolerance::lpInfinite ? 0.0 : -infinity);
                upper.push_back(up < tolerance::lpInfinite ? 0.0 : infinity);
            }
            indices.push_back(entry->second);
            values.push_back(coefficient);
        }
    }
    std::vector<int> const noStarts(costs.size(), 0);
    directions.addCols(static_cast<int>(costs.size()), costs.data(), lower.data(), upper.data(), 0,
                        noStarts.data(), nullptr, nullptr);
    if (!rowLower.empty())
        directions.addRows(static_cast<int>(rowLower.size()), rowLower.data(), rowUpper.data(),
                            static_cast<int>(indices.size()), starts.data(), indices.data(), values.data());
    try
    {
        if (directions.solve())
            return step.cost + directions.getObjectiveValue();
    }
    catch (std::runtime_error const&)
    {
        return std::numeric_limits<double>::infinity();  // undecided: no direction is known
    }
    return directions.getStatus() == lp::LpInterface::Status::Unbounded ? -std::numeric_limits<double>::infinity()
                                                                         : std::numeric_limits<double>::infinity();
}
}  // namespace

bool Master::isEndlessWalk(Column const& column, std::vector<Row const*> const& rows,
                           std::unique_ptr<lp::LpInterface>& directions)
{
    if (column.type != pathColumnType || !column.graphModelId || column.edges.size() < 3)
        return false;
    model::GraphModel& graphModel = getGraphModel(*column.graphModelId);
    if (graphModel.domain != model::Variable::Domain::Binary || graphModel.graph == nullptr || !graphModel.pricer)
        return false;
    // A finite bound of the walk's target limits the walks through its convexity row; known
    // without a pass over the rows.
    if (column.targetIndex && *column.targetIndex < graphModel.ub.size()
        && graphModel.ub[*column.targetIndex] < tolerance::lpInfinite)
        return false;
    std::vector<double> walk(rows.size(), 0.0);
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        double coefficient = 0.0;
        if (LpBuilder::pathCoefficient(*rows[i], column, coefficient))
            walk[i] = coefficient;
    }
    // The walk lowers the cost, and more of it keeps every row: a subproblem bound (its
    // convexity row) or a row on the walk's vertices and edges limits the number of walks. Else
    // master variables in the rows it meets may make up for it (see below).
    bool const walkAlone = column.cost < -tolerance::zero && keepsEveryRow(rows, walk);
    if (!walkAlone && std::none_of(rows.begin(), rows.end(), [](Row const* row) { return hasMasterTerms(*row); }))
        return false;
    // Each closed part between two consecutive visits of a vertex: a round of it more makes a
    // distinct walk, of no greater cost and as acceptable to the resource rules.
    GraphInterface const& graph = *graphModel.graph;
    std::vector<unsigned> edges;
    edges.reserve(column.edges.size());
    for (model::EdgeId const e : column.edges)
        edges.push_back(static_cast<unsigned>(e));
    std::unordered_map<std::uint32_t, std::size_t> lastVisit;
    for (std::size_t j = 0; j < column.edges.size(); ++j)
    {
        auto const v = static_cast<std::uint32_t>(graph.getFromVertex(column.edges[j]));
        auto const [it, first] = lastVisit.try_emplace(v, j);
        if (first)
            continue;
        std::size_t const i = it->second;
        it->second = j;
        std::vector<unsigned> const part(edges.begin() + static_cast<std::ptrdiff_t>(i),
                                         edges.begin() + static_cast<std::ptrdiff_t>(j));
        double const roundCost = graphModel.pricer->calculateOriginalCost(part);
        if (!(roundCost <= 0.0) || !graphModel.pricer->repeatsFreely(edges, i, j))
            continue;
        std::vector<double> const round = roundCoefficients(rows, graph, column.edges, i, j);
        bool const roundAlone = keepsEveryRow(rows, round);
        if (walkAlone && roundAlone)
            return true;
        if (!meetsMasterVariables(rows, walk, round))
            continue;
        // Master variables may make up for what the walks do to the rows. Walks w_k with k rounds
        // more have coefficients a + k*r in the rows and cost c + k*q (q <= 0); K distinct ones go
        // round at least K(K-1)/2 times in all, so their rows see K*a + S*r with S growing as K^2.
        // (1) The rounds: some change e of the master variables keeps every row as r + A.e leaves
        // it at q + cost.e <= 0; else what the rounds need costs more than they save, and S
        // outgrows every saving of K. (2) The walk: some t >= 0 rounds more and a change d keep
        // every row as a + t*r + A.d leaves it at c + q*t + cost.d < 0. With both, K walks of t
        // rounds or more and K*d + S*e for the master variables (K and S multiples of the
        // denominators of d and e) keep every row at a cost falling as -K.
        auto const leastCost = [&](Step const& step) {
            if (!directions)
                directions = lp.clone(lp::LpInterface::StartBasis::None);
            return leastCostAlongMaster(*directions, lp, dataMapper, rows, step);
        };
        if ((roundAlone || leastCost(Step{round, roundCost}) <= tolerance::zero)
            && leastCost(Step{walk, column.cost, &round, roundCost}) < -tolerance::zero)
            return true;
    }
    return false;
}

bool Master::hasEndlessWalks(std::vector<unsigned> const& columnIndices)
{
    std::vector<Row const*> rows;
    std::unique_ptr<lp::LpInterface> directions;
    for (unsigned const c : columnIndices)
    {
        Column const& column = dataMapper.getColumn(c);
        if (column.type != pathColumnType || getGraphModel(*column.graphModelId).domain != model::Variable::Domain::Binary)
            continue;
        if (rows.empty())
            rows = boundingRows(dataMapper);
        if (isEndlessWalk(column, rows, directions))
        {
            logger.info("Master: walks of a Binary subproblem without a finite bound can go round a cycle that "
                        "costs nothing and consumes no resource without end, each round a new column, and more "
                        "of them keep every row, with the master variables moved within their bounds, at a "
                        "falling cost");
            return true;
        }
    }
    return false;
}

Master::LpState Master::afterEndlessWalks(Timer& timer)
{
    // The walks keep every lazy row too; the LP point they extend must keep them as well, so all of
    // them enter the LP first, as for an unbounded LP.
    std::vector<unsigned> const missing = lazyRowsOutsideLp();
    if (missing.empty())
        return LpState::Unbounded;
    if (!lpBuilder.addRows(missing, iteration))
        return LpState::Infeasible;  // the time is up with rows still out: no verdict, the loop ends
    if (solveLp(&timer, Timer::Type::LP2) || lp.getStatus() == lp::LpInterface::Status::Unbounded)
        return LpState::Unbounded;
    LpState const state = enterPhaseI(timer, true);
    return state == LpState::Optimal ? LpState::Unbounded : state;
}
}  // namespace zerbin
