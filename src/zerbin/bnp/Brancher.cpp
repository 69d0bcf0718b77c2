// Brancher: its construction, the branch decisions and the branching rows they add to the master
// (rows on subproblem, vertex and edge flows: Desaulniers, Desrosiers & Solomon 2005, "Column generation").
#include "bnp/Brancher.hpp"

#include "bnp/Column.hpp"
#include "bnp/DataMapper.hpp"
#include "bnp/LpBuilder.hpp"
#include "bnp/Row.hpp"
#include "graph/GraphInterface.hpp"
#include "lp/LpInterface.hpp"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

namespace zerbin
{

Brancher::Brancher(Logger& logger, Settings& settings, Deadline const& deadline,
                   concurrency::ThreadPool& pool, Bound<std::less<void> >& globalUpperBound,
                   std::vector<model::Variable::Domain>& domains, std::vector<model::GraphModel>& graphModels,
                   std::vector<model::GraphData>& graphData, DataMapper& dataMapper)
    : logger(logger), settings(settings), deadline(deadline), pool(pool), globalUpperBound(globalUpperBound), domains(domains),
      graphModels(graphModels), graphData(graphData), dataMapper(dataMapper)
{
}

model::Variable::Domain Brancher::getMasterVariableDomain(model::VariableId id) const
{
    // The variable id, cast to an index, picks its domain directly from the solve's domain list,
    // so the id must be below that list's size; the vector is reached through its reference
    // wrapper.
    return domains.get()[toIndex(id)];
}

model::GraphModel const& Brancher::getGraphModel(model::GraphModelId id) const
{
    // Same direct lookup for graph models: the id, cast to an index, must be below the number of
    // graph models.
    return graphModels.get()[toIndex(id)];
}

// ---------------------------------------------------------------------------------------------
// Decisions and branching rows

BranchDecision Brancher::createGraphChild(model::GraphModelId graphModelId, std::size_t targetIndex, double value,
                                          bool atMost, double scale) const
{
    // The row index is left empty (nullopt) here; addBranchRow fills it once the branching row is
    // appended to the pool.
    return RowSubproblemDecision{graphModelId, static_cast<std::uint64_t>(targetIndex), value, std::nullopt, atMost,
                                 scale};
}

BranchDecision Brancher::createVertexChild(model::GraphId graphId, model::VertexId vertexId, double value,
                                           bool atMost, double scale, bool integralPathsOnly) const
{
    // As with the subproblem decision, the row index stays empty until addBranchRow appends the
    // vertex row.
    return RowVertexDecision{graphId, vertexId, value, std::nullopt, atMost, scale, integralPathsOnly};
}

BranchDecision Brancher::createEdgeChild(model::GraphId graphId, model::EdgeId edgeId, double value,
                                         bool atMost, double scale, bool integralPathsOnly) const
{
    // The edge decision likewise waits for addBranchRow to record its row index.
    return RowEdgeDecision{graphId, edgeId, value, std::nullopt, atMost, scale, integralPathsOnly};
}

BranchDecision Brancher::createMasterChild(lp::LpInterface& lp, model::VariableId variableId, double value,
                                           bool atMost) const
{
    DataMapper const& mapper = dataMapper.get();
    // The variable id is mapped first to its column-pool index, then to its LP column; the
    // decision carries that column's current LP bounds along with the branch value and side.
    int const column = mapper.colIndexToLpColIndex(mapper.varIdToColIndex(variableId));
    return VariableDecision{lp.getColLower(column), lp.getColUpper(column), value, variableId, atMost};
}

BranchDecision Brancher::createPathChild(lp::LpInterface& lp, unsigned columnIndex, double value, bool atMost) const
{
    int const column = dataMapper.get().colIndexToLpColIndex(columnIndex);
    // A path decision already names a pool column, so only the pool-to-LP mapping is needed before
    // reading the column's current bounds.
    return PathDecision{lp.getColLower(column), lp.getColUpper(column), value, columnIndex, atMost};
}

std::pair<double, double> Brancher::getBranchBounds(bool atMost, double value, double infinity)
{
    // Example: atMost with value 2 gives (-infinity, 2), the down side; atMost false with value 3
    // gives (3, infinity), the up side.
    if (atMost)
        return {-infinity, value};
    return {value, infinity};
}

// Dispatches on the decision's alternative: each row decision goes to its overload below, which
// appends one row to the pool and writes its index into the decision.
void Brancher::addBranchRow(lp::LpInterface& lp, BranchDecision& decision, DataMapper& dataMapper,
                            std::vector<model::GraphModel> const& graphModels)
{
    // Column decisions are applied as column bounds by the tree and the dive; the root has none.
    std::visit(Overloaded{[](std::monostate) {},
                          [&](RowSubproblemDecision& d) { addBranchRow(lp, d, dataMapper, graphModels); },
                          [&](RowVertexDecision& d) { addBranchRow(lp, d, dataMapper); },
                          [&](RowEdgeDecision& d) { addBranchRow(lp, d, dataMapper); },
                          [](VariableDecision&) {}, [](PathDecision&) {}},
               decision);
}

namespace
{
/// The branching row "scale * item <= or >= scale * bound" on one subproblem target, vertex or
/// edge: the one form of a branching row, for the row pool and for strong branching's LP rows.
Row subproblemRow(model::GraphModelId graphModelId, std::size_t targetIndex, std::size_t numTargets, double scale,
                  double lower, double upper)
{
    // The coefficients span every target of the graph model, or reach targetIndex when it lies
    // beyond them; with 3 targets and targetIndex 4 there are 5 entries, only entry 4 nonzero.
    std::vector<double> coefficients(std::max(numTargets, targetIndex + 1), 0.0);
    coefficients[targetIndex] = scale;
    Row::SubproblemExprs expr;
    expr.emplace(graphModelId, std::move(coefficients));
    // Both bounds are multiplied by the same scale as the coefficient; scale 2 with bounds
    // (-infinity, 1) gives the row 2*x <= 2.
    return Row(Row::Type::Branching, lower * scale, upper * scale, std::move(expr), false);
}

Row graphRow(model::GraphId graphId, std::optional<model::VertexId> vertexId, std::optional<model::EdgeId> edgeId,
             double scale, double lower, double upper, bool integralPathsOnly)
{
    // A vertex term, an edge term, or both when both ids are given; every caller in this file
    // passes exactly one of them.
    model::LinearGraphExpr graphExpr;
    if (vertexId)
        graphExpr.vertexTerms.emplace_back(scale, *vertexId);
    if (edgeId)
        graphExpr.edgeTerms.emplace_back(scale, *edgeId);
    Row::GraphExprs expr;
    expr.emplace(graphId, std::move(graphExpr));
    Row row(Row::Type::Branching, lower * scale, upper * scale, std::move(expr), false);
    // integralPathsOnly is not a Row constructor argument, so it is set on the row after
    // construction.
    row.integralPathsOnly = integralPathsOnly;
    return row;
}

unsigned appendRow(DataMapper& dataMapper, Row&& row)
{
    // The row's index is its position at the end of the pool's records, narrowed to unsigned.
    auto& records = dataMapper.getRowPool().records;
    records.push_back(std::move(row));
    return static_cast<unsigned>(records.size() - 1);
}
}  // namespace

void Brancher::addBranchRow(lp::LpInterface& lp, RowSubproblemDecision& decision, DataMapper& dataMapper,
                            std::vector<model::GraphModel> const& graphModels)
{
    // The graph model's obj size is its number of targets, used both for the row's coefficients
    // and for the per-target lists below.
    model::GraphModel const& graphModel = graphModels[toIndex(decision.graphModelId)];
    auto const target = static_cast<std::size_t>(decision.targetIndex);
    auto const [lower, upper] = getBranchBounds(decision.atMost, decision.value, lp.getInfinity());
    auto const rowIndex = appendRow(
        dataMapper, subproblemRow(decision.graphModelId, target, graphModel.obj.size(), decision.scale, lower, upper));

    auto& lists = dataMapper.getSubproblemTargetIdIndexToRowExpr(decision.graphModelId);
    // A graph model on which no row had a coefficient has no per-target lists yet.
    if (lists.size() <= target)
        lists.resize(std::max(graphModel.obj.size(), target + 1));
    // Each entry pairs this target's coefficient in the row with the row's pool index, so the row
    // can be found from the target.
    lists[target].emplace_back(decision.scale, rowIndex);
    decision.rowIndex = rowIndex;
}

void Brancher::addBranchRow(lp::LpInterface& lp, RowVertexDecision& decision, DataMapper& dataMapper)
{
    auto const [lower, upper] = getBranchBounds(decision.atMost, decision.value, lp.getInfinity());
    auto const rowIndex =
        appendRow(dataMapper, graphRow(decision.graphId, decision.vertexId, std::nullopt, decision.scale, lower, upper,
                                       decision.integralPathsOnly));
    // The row is registered under its vertex with its coefficient; unlike the subproblem case, no
    // list is resized here first.
    dataMapper.getVertexIdToRowExpr(decision.graphId)[decision.vertexId].emplace_back(decision.scale, rowIndex);
    decision.rowIndex = rowIndex;
}

void Brancher::addBranchRow(lp::LpInterface& lp, RowEdgeDecision& decision, DataMapper& dataMapper)
{
    auto const [lower, upper] = getBranchBounds(decision.atMost, decision.value, lp.getInfinity());
    auto const rowIndex =
        appendRow(dataMapper, graphRow(decision.graphId, std::nullopt, decision.edgeId, decision.scale, lower, upper,
                                       decision.integralPathsOnly));
    // The row is registered under its edge with its coefficient and pool index, as for vertices.
    dataMapper.getEdgeIdToRowExpr(decision.graphId)[decision.edgeId].emplace_back(decision.scale, rowIndex);
    decision.rowIndex = rowIndex;
}

Row Brancher::candidateRow(Candidate const& candidate, double lower, double upper) const
{
    // Only subproblem, vertex and edge candidates have a row; master and path candidates fall to
    // the default branch and throw.
    switch (candidate.type)
    {
    case Candidate::Type::Subproblem:
        return subproblemRow(*candidate.graphModelId, static_cast<std::size_t>(*candidate.targetIndex),
                             getGraphModel(*candidate.graphModelId).obj.size(), candidate.scale, lower, upper);
    case Candidate::Type::Vertex:
        return graphRow(*candidate.graphId, candidate.vertexId, std::nullopt, candidate.scale, lower, upper,
                        candidate.integralPathsOnly);
    case Candidate::Type::Edge:
        return graphRow(*candidate.graphId, std::nullopt, candidate.edgeId, candidate.scale, lower, upper,
                        candidate.integralPathsOnly);
    default:
        throw std::logic_error("A branching row is made for a flow candidate only");
    }
}

double Brancher::getPathCoefficient(Candidate const& candidate, Column const& column) const
{
    double coefficient = 0.0;
    // The row is built with zero bounds because only its coefficients matter; a column that
    // pathCoefficient does not cover counts as coefficient 0.
    if (!LpBuilder::pathCoefficient(candidateRow(candidate, 0.0, 0.0), column, coefficient))
        return 0.0;
    return coefficient;
}

double Brancher::getPathCoefficient(model::GraphModelId graphModelId, std::size_t targetIndex,
                                    Column const& column) const
{
    // The three keyed overloads wrap their ids in a candidate of the matching kind and share the
    // candidate path above.
    return getPathCoefficient(Candidate::subproblem(graphModelId, targetIndex), column);
}

double Brancher::getPathCoefficient(model::GraphId graphId, model::VertexId vertexId, Column const& column) const
{
    return getPathCoefficient(Candidate::vertex(graphId, vertexId), column);
}

double Brancher::getPathCoefficient(model::GraphId graphId, model::EdgeId edgeId, Column const& column) const
{
    return getPathCoefficient(Candidate::edge(graphId, edgeId), column);
}

// The row is appended to nnz, indices and values without clearing them, so a caller wanting one
// row must pass them empty; master and path candidates leave them untouched.
void Brancher::createLpRow(lp::LpInterface& lp, Candidate const& candidate, int& nnz, std::vector<int>& indices,
                           std::vector<double>& values) const
{
    // Master variables and path columns are branched on by their bounds.
    if (candidate.type == Candidate::Type::Master || candidate.type == Candidate::Type::Path)
        return;
    DataMapper const& mapper = dataMapper.get();
    // The row is built once with zero bounds and reused for every LP column.
    Row const row = candidateRow(candidate, 0.0, 0.0);
    // LP columns are scanned from 0 upward, which keeps the indices ascending; each LP column is
    // mapped back to its pool record.
    for (int i = 0; i < lp.getNumCols(); ++i)
    {
        Column const& column = mapper.getColumn(mapper.lpColIndexToColIndex(i));
        double coefficient = 0.0;
        // Non-path columns, columns the row does not cover and zero coefficients are skipped, so
        // only nonzero path entries count toward nnz.
        if (column.type != Column::Type::Path || !LpBuilder::pathCoefficient(row, column, coefficient)
            || coefficient == 0.0)
            continue;
        ++nnz;
        indices.push_back(i);
        values.push_back(coefficient);
    }
}
}  // namespace zerbin
