// Master: a Binary subproblem without a finite bound whose walks can go round a cycle as often as
// they like, each round a new column; where more of them keep every row, with the master variables
// and the LP's paths of other subproblems moved along as far as their bounds allow, at a falling
// cost, the master is unbounded. No single LP of column generation is unbounded then (every walk
// column is bounded by 1), yet the master is.
#include "bnp/Master.hpp"

#include "bnp/MasterDetail.hpp"
#include "model/PathIncidence.hpp"
#include "model/Tolerances.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <utility>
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

/// What may move along with the walks in the LP of directions: the master variables in the rows and
/// the LP's path columns whose bounds let them grow without end (those of Integer and Continuous
/// subproblems without a finite bound, in this node's LP), each a column with the bounds of its
/// direction (0 on a side where it has a finite bound) and its coefficients in the bounding rows.
struct Movers
{
    std::vector<double> costs;
    std::vector<double> lower;
    std::vector<double> upper;
    /// Per bounding row: (mover, coefficient), nonzero coefficients only.
    std::vector<std::vector<std::pair<int, double>>> byRow;

    int add(double cost, double low, double up)
    {
        costs.push_back(cost);
        // A direction may go without end only where the column has no finite bound on that side.
        lower.push_back(low > -tolerance::lpInfinite ? 0.0 : -std::numeric_limits<double>::infinity());
        upper.push_back(up < tolerance::lpInfinite ? 0.0 : std::numeric_limits<double>::infinity());
        return static_cast<int>(costs.size()) - 1;
    }

    [[nodiscard]] bool anyRow() const
    {
        return std::any_of(byRow.begin(), byRow.end(), [](auto const& entries) { return !entries.empty(); });
    }
};

bool isBounded(Row const& row)
{
    return row.lower > -tolerance::lpInfinite || row.upper < tolerance::lpInfinite;
}

/// The movers of the bounding rows at this node: bounds of a column in the LP are the node's
/// (branching moves them there). A row bounded on neither side holds whatever moves.
Movers gatherMovers(lp::LpInterface const& lp, DataMapper const& dataMapper, std::vector<Row const*> const& rows)
{
    Movers movers;
    movers.byRow.resize(rows.size());
    std::unordered_map<unsigned, int> variables;  // column pool index -> mover
    auto const& ids = dataMapper.getColumnPool().idToIndex;
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        if (!isBounded(*rows[i]))
            continue;
        for (auto const& [coefficient, variable] : rows[i]->masterExpr)
        {
            auto const it = ids.find(variable);
            if (coefficient == 0.0 || it == ids.end())
                continue;
            auto const [entry, added] = variables.try_emplace(it->second, 0);
            if (added)
            {
                Column const& column = dataMapper.getColumn(it->second);
                bool const inLp = column.inLp && dataMapper.colIndexToLpColIndexExists(it->second);
                int const lpColumn = inLp ? dataMapper.colIndexToLpColIndex(it->second) : -1;
                entry->second = movers.add(column.cost, inLp ? lp.getColLower(lpColumn) : column.lower,
                                           inLp ? lp.getColUpper(lpColumn) : column.upper);
            }
            movers.byRow[i].emplace_back(entry->second, coefficient);
        }
    }
    // Paths outside the LP may break this node's branching decisions; those in it keep them. A path
    // bounded on both sides (every walk of a Binary subproblem) cannot move without end.
    for (int lpColumn = 0; lpColumn < lp.getNumCols(); ++lpColumn)
    {
        unsigned columnIndex = 0;
        if (!dataMapper.findLpColIndex(lpColumn, columnIndex))
            continue;
        Column const& column = dataMapper.getColumn(columnIndex);
        double const low = lp.getColLower(lpColumn);
        double const up = lp.getColUpper(lpColumn);
        if (column.type != pathColumnType || (low > -tolerance::lpInfinite && up < tolerance::lpInfinite))
            continue;
        std::optional<int> mover;
        for (std::size_t i = 0; i < rows.size(); ++i)
        {
            double coefficient = 0.0;
            if (!isBounded(*rows[i]) || !LpBuilder::pathCoefficient(*rows[i], column, coefficient)
                || coefficient == 0.0)
                continue;
            if (!mover)
                mover = movers.add(column.cost, low, up);
            movers.byRow[i].emplace_back(*mover, coefficient);
        }
        // A path that meets no bounding row moves alone: at a negative cost the LP itself is
        // unbounded, which column generation finds without this search.
    }
    return movers;
}

/// Whether a row that something can move in meets the walk or the round: only then can the movers
/// make up for what the walks do to the rows.
bool meetsMovers(Movers const& movers, std::vector<double> const& walk, std::vector<double> const& round)
{
    for (std::size_t i = 0; i < walk.size(); ++i)
        if ((walk[i] != 0.0 || round[i] != 0.0) && !movers.byRow[i].empty())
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

/// The least cost of the step together with a change of the movers that keeps every row as the step
/// leaves it (as the LP below says); -infinity where it has no least one, +infinity where no change
/// keeps the rows (or the LP reaches no verdict). The LP `directions` (a clone of the master's, for
/// its options) is emptied and built anew: the rows that the step or a mover meets.
double leastCostAlongMovers(lp::LpInterface& directions, Movers const& movers, std::vector<Row const*> const& rows,
                            Step const& step)
{
    // The LP of directions: min cost + roundCost*t + c.d over the movers' changes d (a finite upper
    // bound leaves d <= 0, a finite lower bound d >= 0) and t >= 0, where in every row that bounds
    // from below coefficients + roundCoefficients*t + A.d >= 0, and <= 0 in every row that bounds
    // from above. Rows that neither the step nor a mover meets hold anyway.
    if (directions.getNumRows() > 0)
    {
        std::vector<int> everyRow(static_cast<std::size_t>(directions.getNumRows()), 1);
        directions.deleteRows(everyRow);
    }
    directions.deleteCols(0, directions.getNumCols() - 1);
    double const infinity = directions.getInfinity();
    bool const withRounds = step.roundCoefficients != nullptr;
    int const first = withRounds ? 1 : 0;  // the movers' columns follow t
    std::vector<double> costs;
    std::vector<double> lower;
    std::vector<double> upper;
    if (withRounds)
    {
        costs.push_back(step.roundCost);
        lower.push_back(0.0);
        upper.push_back(infinity);
    }
    auto const finite = [infinity](double bound) { return std::isinf(bound) ? std::copysign(infinity, bound) : bound; };
    for (std::size_t k = 0; k < movers.costs.size(); ++k)
    {
        costs.push_back(movers.costs[k]);
        lower.push_back(finite(movers.lower[k]));
        upper.push_back(finite(movers.upper[k]));
    }
    std::vector<double> rowLower;
    std::vector<double> rowUpper;
    std::vector<int> starts;
    std::vector<int> indices;
    std::vector<double> values;
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        Row const& row = *rows[i];
        double const round = withRounds ? (*step.roundCoefficients)[i] : 0.0;
        if (!isBounded(row) || (step.coefficients[i] == 0.0 && round == 0.0 && movers.byRow[i].empty()))
            continue;
        starts.push_back(static_cast<int>(indices.size()));
        rowLower.push_back(row.lower > -tolerance::lpInfinite ? -step.coefficients[i] : -infinity);
        rowUpper.push_back(row.upper < tolerance::lpInfinite ? -step.coefficients[i] : infinity);
        if (round != 0.0)
        {
            indices.push_back(0);
            values.push_back(round);
        }
        for (auto const& [mover, coefficient] : movers.byRow[i])
        {
            indices.push_back(first + mover);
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

struct Master::EndlessWalkSearch
{
    /// The rows that bound the master at this node.
    std::vector<Row const*> rows;
    /// Gathered on first need: a pass over the LP's columns and the rows, once per search.
    std::optional<Movers> movers;
    /// The small LP of directions, made on first need.
    std::unique_ptr<lp::LpInterface> directions;
};

bool Master::isEndlessWalk(Column const& column, EndlessWalkSearch& search)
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
    std::vector<Row const*> const& rows = search.rows;
    std::vector<double> walk(rows.size(), 0.0);
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        double coefficient = 0.0;
        if (LpBuilder::pathCoefficient(*rows[i], column, coefficient))
            walk[i] = coefficient;
    }
    // The walk lowers the cost, and more of it keeps every row: a subproblem bound (its
    // convexity row) or a row on the walk's vertices and edges limits the number of walks. Else
    // master variables or paths of other subproblems in the rows it meets may make up for it (see
    // below).
    bool const walkAlone = column.cost < -tolerance::zero && keepsEveryRow(rows, walk);
    if (!walkAlone)
    {
        // Nothing can make room for the walk: its closed parts need no look (a long walk has many).
        if (!search.movers)
            search.movers = gatherMovers(lp, dataMapper, rows);
        if (!search.movers->anyRow())
            return false;
    }
    // Each closed part between two consecutive visits of a vertex: a round of it more makes a
    // distinct walk, of no greater cost and as acceptable to the resource rules.
    GraphInterface const& graph = *graphModel.graph;
    std::vector<unsigned> const edges = pricingEdges(column);
    // A walk that goes round the same closed part k times holds it k times over; what follows
    // depends on the part's edges alone once it repeats freely where it is, so each distinct part
    // is judged once (a walk that column generation lengthened by a round at each iteration would
    // otherwise cost a small LP per round, its check growing with the square of the rounds).
    std::set<std::vector<unsigned>> judged;
    return forEachClosedPart(graph, column.edges, [&](std::size_t i, std::size_t j) {
        std::vector<unsigned> part(edges.begin() + static_cast<std::ptrdiff_t>(i),
                                   edges.begin() + static_cast<std::ptrdiff_t>(j));
        if (judged.count(part) != 0)
            return false;
        double const roundCost = graphModel.pricer->calculateOriginalCost(part);
        if (!(roundCost <= 0.0) || !graphModel.pricer->repeatsFreely(edges, i, j))
            return false;
        judged.insert(part);
        std::vector<double> const round = roundCoefficients(rows, graph, column.edges, i, j);
        bool const roundAlone = keepsEveryRow(rows, round);
        if (walkAlone && roundAlone)
            return true;
        if (!search.movers)
            search.movers = gatherMovers(lp, dataMapper, rows);
        if (!meetsMovers(*search.movers, walk, round))
            return false;
        // The movers (master variables and paths of other subproblems that can grow without end)
        // may make up for what the walks do to the rows. Walks w_k with k rounds
        // more have coefficients a + k*r in the rows and cost c + k*q (q <= 0); K distinct ones go
        // round at least K(K-1)/2 times in all, so their rows see K*a + S*r with S growing as K^2.
        // (1) The rounds: some change e of the movers keeps every row as r + A.e leaves
        // it at q + cost.e <= 0; else what the rounds need costs more than they save, and S
        // outgrows every saving of K. (2) The walk: some t >= 0 rounds more and a change d keep
        // every row as a + t*r + A.d leaves it at c + q*t + cost.d < 0. With both, K walks of t
        // rounds or more and K*d + S*e for the movers (K and S multiples of the denominators of d
        // and e, so that integer columns move by whole units) keep every row at a cost falling as -K.
        auto const leastCost = [&](Step const& step) {
            if (!search.directions)
                search.directions = lp.clone(lp::LpInterface::StartBasis::None);
            return leastCostAlongMovers(*search.directions, *search.movers, rows, step);
        };
        return (roundAlone || leastCost(Step{round, roundCost}) <= tolerance::zero)
               && leastCost(Step{walk, column.cost, &round, roundCost}) < -tolerance::zero;
    });
}

bool Master::hasEndlessWalks(std::vector<unsigned> const& columnIndices, bool report)
{
    EndlessWalkSearch search;
    for (unsigned const c : columnIndices)
    {
        Column const& column = dataMapper.getColumn(c);
        if (column.type != pathColumnType || getGraphModel(*column.graphModelId).domain != model::Variable::Domain::Binary)
            continue;
        if (search.rows.empty())
            search.rows = boundingRows(dataMapper);
        if (isEndlessWalk(column, search))
        {
            if (report)
                logger.info("Master: walks of a Binary subproblem without a finite bound can go round a cycle "
                            "that costs nothing and consumes no resource without end, each round a new column, "
                            "and more of them keep every row, with the master variables and the paths of other "
                            "subproblems moved within their bounds, at a falling cost");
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
