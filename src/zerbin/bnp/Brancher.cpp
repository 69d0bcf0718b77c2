// Brancher: its construction, the branch decisions and the branching rows they add to the master
// (rows on subproblem, vertex and edge flows: Desaulniers, Desrosiers & Solomon 2005, "Column generation").
#include "bnp/Brancher.hpp"

#include "bnp/Column.hpp"
#include "bnp/DataMapper.hpp"
#include "bnp/Row.hpp"
#include "graph/GraphInterface.hpp"
#include "lp/LpInterface.hpp"

#include <unordered_map>

namespace zerbin
{

Brancher::Brancher(Logger& logger, Settings& settings, std::chrono::system_clock::time_point start,
                   concurrency::ThreadPool& pool, Bound<std::less<void> >& globalUpperBound,
                   std::vector<model::Variable::Domain>& domains, std::vector<model::GraphModel>& graphModels,
                   std::vector<model::GraphData>& graphData, DataMapper& dataMapper)
    : logger(logger), settings(settings), start(start), pool(pool), globalUpperBound(globalUpperBound), domains(domains),
      graphModels(graphModels), graphData(graphData), dataMapper(dataMapper)
{
}

model::Variable::Domain Brancher::getMasterVariableDomain(model::VariableId id) const
{
    return domains.get()[toIndex(id)];
}

model::GraphModel const& Brancher::getGraphModel(model::GraphModelId id) const
{
    return graphModels.get()[toIndex(id)];
}

// ---------------------------------------------------------------------------------------------
// Decisions and branching rows

BranchDecision Brancher::createGraphChild(model::GraphModelId graphModelId, std::size_t targetIndex, double value,
                                          bool atMost) const
{
    return RowSubproblemDecision{graphModelId, static_cast<std::uint64_t>(targetIndex), value, std::nullopt, atMost};
}

BranchDecision Brancher::createVertexChild(model::GraphId graphId, model::VertexId vertexId, double value,
                                           bool atMost) const
{
    return RowVertexDecision{graphId, vertexId, value, std::nullopt, atMost};
}

BranchDecision Brancher::createEdgeChild(model::GraphId graphId, model::EdgeId edgeId, double value,
                                         bool atMost) const
{
    return RowEdgeDecision{graphId, edgeId, value, std::nullopt, atMost};
}

BranchDecision Brancher::createMasterChild(lp::LpInterface& lp, model::VariableId variableId, double value,
                                           bool atMost) const
{
    DataMapper const& mapper = dataMapper.get();
    int const column = mapper.colIndexToLpColIndex(mapper.varIdToColIndex(variableId));
    return VariableDecision{lp.getColLower(column), lp.getColUpper(column), value, variableId, atMost};
}

BranchDecision Brancher::createPathChild(lp::LpInterface& lp, unsigned columnIndex, double value, bool atMost) const
{
    int const column = dataMapper.get().colIndexToLpColIndex(columnIndex);
    return PathDecision{lp.getColLower(column), lp.getColUpper(column), value, columnIndex, atMost};
}

std::pair<double, double> Brancher::getBranchBounds(bool atMost, double value, double infinity)
{
    if (atMost)
        return {-infinity, value};
    return {value, infinity};
}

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

void Brancher::addBranchRow(lp::LpInterface& lp, RowSubproblemDecision& decision, DataMapper& dataMapper,
                            std::vector<model::GraphModel> const& graphModels)
{
    model::GraphModel const& graphModel = graphModels[toIndex(decision.graphModelId)];
    std::vector<double> coefficients(graphModel.obj.size(), 0.0);
    coefficients[decision.targetIndex] = 1.0;
    std::unordered_map<model::GraphModelId, std::vector<double> > expr;
    expr.emplace(decision.graphModelId, std::move(coefficients));

    auto const [lower, upper] = getBranchBounds(decision.atMost, decision.value, lp.getInfinity());
    auto& records = dataMapper.getRowPool().records;
    records.emplace_back(Row::Type::Branching, lower, upper, std::move(expr), false);
    auto const rowIndex = static_cast<unsigned>(records.size() - 1);

    auto& lists = dataMapper.getSubproblemTargetIdIndexToRowExpr(decision.graphModelId);
    // A graph model on which no row had a coefficient has no per-target lists yet.
    if (lists.size() <= decision.targetIndex)
        lists.resize(graphModel.obj.size() > decision.targetIndex ? graphModel.obj.size() : decision.targetIndex + 1);
    lists[decision.targetIndex].emplace_back(1.0, rowIndex);
    decision.rowIndex = rowIndex;
}

namespace
{
/// Appends the branching row "one graph term <= or >= value" to the row pool; returns its index.
unsigned appendGraphBranchRow(lp::LpInterface& lp, DataMapper& dataMapper, model::GraphId graphId,
                              model::LinearGraphExpr&& graphExpr, bool atMost, double value)
{
    std::unordered_map<model::GraphId, model::LinearGraphExpr> expr;
    expr.emplace(graphId, std::move(graphExpr));
    auto const [lower, upper] = Brancher::getBranchBounds(atMost, value, lp.getInfinity());
    auto& records = dataMapper.getRowPool().records;
    records.emplace_back(Row::Type::Branching, lower, upper, std::move(expr), false);
    return static_cast<unsigned>(records.size() - 1);
}
}  // namespace

void Brancher::addBranchRow(lp::LpInterface& lp, RowVertexDecision& decision, DataMapper& dataMapper)
{
    model::LinearGraphExpr graphExpr;
    graphExpr.vertexTerms.emplace_back(1.0, decision.vertexId);
    auto const rowIndex =
        appendGraphBranchRow(lp, dataMapper, decision.graphId, std::move(graphExpr), decision.atMost, decision.value);
    dataMapper.getVertexIdToRowExpr(decision.graphId)[decision.vertexId].emplace_back(1.0, rowIndex);
    decision.rowIndex = rowIndex;
}

void Brancher::addBranchRow(lp::LpInterface& lp, RowEdgeDecision& decision, DataMapper& dataMapper)
{
    model::LinearGraphExpr graphExpr;
    graphExpr.edgeTerms.emplace_back(1.0, decision.edgeId);
    auto const rowIndex =
        appendGraphBranchRow(lp, dataMapper, decision.graphId, std::move(graphExpr), decision.atMost, decision.value);
    dataMapper.getEdgeIdToRowExpr(decision.graphId)[decision.edgeId].emplace_back(1.0, rowIndex);
    decision.rowIndex = rowIndex;
}

int Brancher::getPathCoefficient(model::GraphModelId graphModelId, std::size_t targetIndex,
                                 Column const& column) const
{
    if (column.graphModelId && *column.graphModelId == graphModelId && column.targetIndex
        && *column.targetIndex == targetIndex)
        return 1;
    return 0;
}

int Brancher::getPathCoefficient(model::GraphId graphId, model::VertexId vertexId, Column const& column) const
{
    if (!column.graphModelId || column.incidence.graphId() != graphId)
        return 0;
    return static_cast<int>(column.incidence.departures(vertexId));
}

int Brancher::getPathCoefficient(model::GraphId graphId, model::EdgeId edgeId, Column const& column) const
{
    if (!column.graphModelId || column.incidence.graphId() != graphId)
        return 0;
    return static_cast<int>(column.incidence.traversals(edgeId));
}

void Brancher::createLpRow(lp::LpInterface& lp, Candidate const& candidate, int& nnz, std::vector<int>& indices,
                           std::vector<double>& values) const
{
    DataMapper const& mapper = dataMapper.get();
    for (int i = 0; i < lp.getNumCols(); ++i)
    {
        Column const& column = mapper.getColumn(mapper.lpColIndexToColIndex(i));
        if (column.type != Column::Type::Path)
            continue;
        int coefficient = 0;
        switch (candidate.type)
        {
        case Candidate::Type::Edge:
            coefficient = getPathCoefficient(*candidate.graphId, *candidate.edgeId, column);
            break;
        case Candidate::Type::Subproblem:
            coefficient = getPathCoefficient(*candidate.graphModelId, *candidate.targetIndex, column);
            break;
        case Candidate::Type::Vertex:
            coefficient = getPathCoefficient(*candidate.graphId, *candidate.vertexId, column);
            break;
        default:
            break;
        }
        if (coefficient != 0)
        {
            ++nnz;
            indices.push_back(i);
            values.push_back(static_cast<double>(coefficient));
        }
    }
}
}  // namespace zerbin
