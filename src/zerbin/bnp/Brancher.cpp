#include "bnp/Brancher.hpp"

#include "bnp/Column.hpp"
#include "bnp/DataMapper.hpp"
#include "bnp/LpBuilder.hpp"
#include "bnp/Row.hpp"
#include "concurrency/FanOut.hpp"
#include "graph/GraphInterface.hpp"
#include "lp/LpInterface.hpp"
#include "model/Tolerances.hpp"
#include "pricing/RcsppInterface.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

namespace zerbin
{
namespace
{
constexpr double twoPow52 = 4503599627370496.0;

bool isPathColumn(Column const& column)
{
    return column.type == Column::Type::Path;
}

bool isMasterColumn(Column const& column)
{
    return column.type == Column::Type::Variable;
}

/// Distance of a value's fractional part (sign kept) from the nearest integer side.
double fractionalDistance(double v)
{
    double const f = v - std::trunc(v);
    return std::min(f, 1.0 - f);
}
}  // namespace

Brancher::Brancher(Logger& logger, Settings& settings, concurrency::ThreadPool& pool,
                   Bound<std::less<void> >& globalUpperBound, std::vector<model::Variable::Domain>& domains,
                   std::vector<model::GraphModel>& graphModels, std::vector<model::GraphData>& graphData,
                   DataMapper& dataMapper)
    : logger(logger), settings(settings), pool(pool), globalUpperBound(globalUpperBound), domains(domains),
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
    switch (decision.index())
    {
    case 1:
        addBranchRow(lp, std::get<1>(decision), dataMapper, graphModels);
        break;
    case 2:
        addBranchRow(lp, std::get<2>(decision), dataMapper);
        break;
    case 3:
        addBranchRow(lp, std::get<3>(decision), dataMapper);
        break;
    default:
        break;
    }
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
    if (!column.graphModelId)
        return 0;
    GraphInterface const* graph = getGraphModel(*column.graphModelId).graph;
    if (graph == nullptr || graph->graphId != graphId)
        return 0;
    int count = 0;
    for (auto const edge : column.edges)
        if (graph->getFromVertex(static_cast<model::EdgeId>(edge)) == vertexId)
            ++count;
    return count;
}

int Brancher::getPathCoefficient(model::GraphId graphId, model::EdgeId edgeId, Column const& column) const
{
    if (!column.graphModelId)
        return 0;
    GraphInterface const* graph = getGraphModel(*column.graphModelId).graph;
    if (graph == nullptr || graph->graphId != graphId)
        return 0;
    int count = 0;
    for (auto const edge : column.edges)
        if (static_cast<model::EdgeId>(edge) == edgeId)
            ++count;
    return count;
}

void Brancher::createLpRow(lp::LpInterface& lp, Candidate const& candidate, int& nnz, std::vector<int>& indices,
                           std::vector<double>& values) const
{
    DataMapper const& mapper = dataMapper.get();
    for (int i = 0; i < lp.getNumCols(); ++i)
    {
        Column const& column = mapper.getColumn(mapper.lpColIndexToColIndex(i));
        if (!isPathColumn(column))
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

// ---------------------------------------------------------------------------------------------
// Candidates

double Brancher::floorValue(double x)
{
    if (std::abs(x) >= twoPow52)
        return x;
    return std::floor(x);
}

double Brancher::ceilValue(double x)
{
    if (std::abs(x) >= twoPow52)
        return x;
    return std::ceil(x);
}

bool Brancher::isFractional(double x)
{
    if (std::abs(x) >= twoPow52)
        return false;
    return std::abs(x - std::round(x)) > tolerance::integrality;
}

CandidateList Brancher::getFractionalVariables(lp::LpInterface& lp, std::size_t maxCandidates,
                                               bool withPaths) const
{
    DataMapper const& mapper = dataMapper.get();
    auto const& models = graphModels.get();
    std::size_t const numGraphs = graphData.get().size();

    std::vector<std::vector<double> > subproblemFlows(models.size());
    for (std::size_t g = 0; g < models.size(); ++g)
        subproblemFlows[g].assign(models[g].obj.size(), 0.0);
    std::vector<std::unordered_map<model::VertexId, double> > vertexFlows(numGraphs);
    std::vector<std::unordered_map<model::EdgeId, double> > edgeFlows(numGraphs);

    CandidateList candidates;
    std::vector<double> const& x = lp.getColSol();
    int const numCols = std::min(lp.getNumCols(), static_cast<int>(x.size()));
    for (int i = 0; i < numCols; ++i)
    {
        double const value = x[i];
        if (std::abs(value) <= tolerance::integrality)
            continue;
        unsigned const columnIndex = mapper.lpColIndexToColIndex(i);
        Column const& column = mapper.getColumn(columnIndex);
        if (isMasterColumn(column))
        {
            model::VariableId const variableId = mapper.colIndexToVarId(columnIndex);
            if (isFractional(value) && getMasterVariableDomain(variableId) != model::Variable::Domain::Continuous)
            {
                Candidate candidate;
                candidate.type = Candidate::Type::Master;
                candidate.variableId = variableId;
                candidates.emplace_back(value, candidate);
            }
        }
        else if (isPathColumn(column))
        {
            model::GraphModel const& graphModel = getGraphModel(*column.graphModelId);
            bool const integral = graphModel.domain != model::Variable::Domain::Continuous;
            if (withPaths && integral && isFractional(value))
            {
                Candidate candidate;
                candidate.type = Candidate::Type::Path;
                candidate.columnIndex = columnIndex;
                candidates.emplace_back(value, candidate);
            }
            if (integral && graphModel.graph != nullptr)
            {
                subproblemFlows[toIndex(*column.graphModelId)][*column.targetIndex] += value;
                auto const g = toIndex(graphModel.graph->graphId);
                for (auto const edge : column.edges)
                {
                    auto const edgeId = static_cast<model::EdgeId>(edge);
                    vertexFlows[g][graphModel.graph->getFromVertex(edgeId)] += value;
                    edgeFlows[g][edgeId] += value;
                }
            }
        }
        else
            throw std::domain_error("Artificial variable in strong branching. Cannot happen.");
    }

    for (std::size_t g = 0; g < numGraphs; ++g)
    {
        if (vertexFlows[g].empty() && edgeFlows[g].empty())
            continue;
        auto const graphId = static_cast<model::GraphId>(g);
        for (auto const& [vertexId, flow] : vertexFlows[g])
        {
            if (!isFractional(flow))
                continue;
            Candidate candidate;
            candidate.type = Candidate::Type::Vertex;
            candidate.graphId = graphId;
            candidate.vertexId = vertexId;
            candidates.emplace_back(flow, candidate);
        }
        for (auto const& [edgeId, flow] : edgeFlows[g])
        {
            if (!isFractional(flow))
                continue;
            Candidate candidate;
            candidate.type = Candidate::Type::Edge;
            candidate.graphId = graphId;
            candidate.edgeId = edgeId;
            candidates.emplace_back(flow, candidate);
        }
    }

    for (std::size_t g = 0; g < models.size(); ++g)
    {
        if (models[g].domain == model::Variable::Domain::Continuous)
            continue;
        for (std::size_t t = 0; t < subproblemFlows[g].size(); ++t)
        {
            if (!isFractional(subproblemFlows[g][t]))
                continue;
            Candidate candidate;
            candidate.type = Candidate::Type::Subproblem;
            candidate.graphModelId = static_cast<model::GraphModelId>(g);
            candidate.targetIndex = t;
            candidates.emplace_back(subproblemFlows[g][t], candidate);
        }
    }

    if (candidates.size() > maxCandidates)
    {
        auto const before = [withPaths](std::pair<double, Candidate> const& a, std::pair<double, Candidate> const& b) {
            if (withPaths)
            {
                bool const aPath = a.second.type == Candidate::Type::Path;
                bool const bPath = b.second.type == Candidate::Type::Path;
                if (aPath != bPath)
                    return aPath;
            }
            return fractionalDistance(a.first) > fractionalDistance(b.first);
        };
        auto const middle = candidates.begin() + static_cast<std::ptrdiff_t>(maxCandidates);
        std::partial_sort(candidates.begin(), middle, candidates.end(), before);
        candidates.erase(middle, candidates.end());
    }
    return candidates;
}

bool Brancher::isFeasibleLpCol(int lpColumn) const
{
    DataMapper const& mapper = dataMapper.get();
    unsigned const columnIndex = mapper.lpColIndexToColIndex(lpColumn);
    Column const& column = mapper.getColumn(columnIndex);
    if (isMasterColumn(column))
        return getMasterVariableDomain(mapper.colIndexToVarId(columnIndex)) == model::Variable::Domain::Continuous;
    if (isPathColumn(column))
        return getGraphModel(*column.graphModelId).domain == model::Variable::Domain::Continuous;
    return true;
}

std::uint64_t Brancher::getNumFractional(lp::LpInterface const& lp) const
{
    std::vector<double> const& x = lp.getColSol();
    int const numCols = std::min(lp.getNumCols(), static_cast<int>(x.size()));
    std::uint64_t count = 0;
    for (int i = 0; i < numCols; ++i)
        if (isFractional(x[i]) && !isFeasibleLpCol(i))
            ++count;
    return count;
}

// ---------------------------------------------------------------------------------------------
// Strong branching

std::vector<BranchDecision> Brancher::getBranchDecisions(lp::LpInterface& lp)
{
    std::size_t const maxCandidates = settings.get().Branch_NumStrongBranchCandidates;
    CandidateList const candidates = getFractionalVariables(lp, maxCandidates, false);
    if (candidates.empty() && maxCandidates > 0)
    {
        // Every aggregated flow is integral (whether or not some path column is fractional): the
        // caller settles the node with an integral solution of the same flows instead of branching.
        return {};
    }
    return createChildren(lp, findBestCandidate(lp, candidates));
}

Brancher::StrongBranchCandidate Brancher::findBestCandidate(lp::LpInterface& lp, CandidateList const& candidates)
{
    double const parentObjective = lp.getObjectiveValue();
    std::vector<StrongBranchCandidate> results(candidates.size());
    concurrency::forEachOnPool(pool.get(), candidates.size(), [&](std::size_t i) {
        strongBranchTask(i, candidates, lp, parentObjective, results);
    });
    if (results.empty())
        throw std::logic_error("No strong branch candidate");
    std::size_t best = 0;
    for (std::size_t r = 1; r < results.size(); ++r)
    {
        double const a = results[r].score;
        double const b = results[best].score;
        if (a > b || (!(a < b) && !(a > b) && results[r].numFractional < results[best].numFractional))
            best = r;
    }
    return results[best];
}

void Brancher::strongBranchTask(std::size_t i, CandidateList const& candidates, lp::LpInterface& lp,
                                double parentObjective, std::vector<StrongBranchCandidate>& results) const
{
    auto const& [value, candidate] = candidates[i];
    double const down = floorValue(value);
    double const up = ceilValue(value);
    std::unique_ptr<lp::LpInterface> clone = lp.clone();

    std::pair<std::uint64_t, double> downSide{0, 0.0};
    std::pair<std::uint64_t, double> upSide{0, 0.0};
    switch (candidate.type)
    {
    case Candidate::Type::Master: {
        DataMapper const& mapper = dataMapper.get();
        int const column = mapper.colIndexToLpColIndex(mapper.varIdToColIndex(*candidate.variableId));
        double const lower = lp.getColLower(column);
        double const upper = lp.getColUpper(column);
        downSide = strongBranchColumnBoundCandidate(*clone, column, lower, down);
        upSide = strongBranchColumnBoundCandidate(*clone, column, up, upper);
        break;
    }
    case Candidate::Type::Vertex:
    case Candidate::Type::Edge:
    case Candidate::Type::Subproblem: {
        int nnz = 0;
        std::vector<int> indices;
        std::vector<double> values;
        createLpRow(*clone, candidate, nnz, indices, values);
        double const infinity = lp.getInfinity();
        downSide = strongBranchRowCandidate(*clone, nnz, indices.data(), values.data(), -infinity, down);
        upSide = strongBranchRowCandidate(*clone, nnz, indices.data(), values.data(), up, infinity);
        break;
    }
    case Candidate::Type::Path:
        throw std::logic_error("Branching on path variables not implemented");
    }
    results[i] = StrongBranchCandidate{productRule(parentObjective, downSide.second, upSide.second),
                                       downSide.first + upSide.first, candidate, down, up};
}

std::pair<std::uint64_t, double> Brancher::strongBranchColumnBoundCandidate(lp::LpInterface& lp, int lpColumn,
                                                                            double lower, double upper) const
{
    double const savedLower = lp.getColLower(lpColumn);
    double const savedUpper = lp.getColUpper(lpColumn);
    lp.setColBounds(lpColumn, lower, upper);
    bool const optimal = lp.solve();
    double const objective = optimal ? lp.getObjectiveValue() : std::numeric_limits<double>::infinity();
    std::uint64_t const count = getNumFractional(lp);
    lp.setColBounds(lpColumn, savedLower, savedUpper);
    return {count, objective};
}

std::pair<std::uint64_t, double> Brancher::strongBranchRowCandidate(lp::LpInterface& lp, int nnz,
                                                                    int const* indices, double const* values,
                                                                    double lower, double upper) const
{
    lp.addRow(lower, upper, nnz, indices, values);
    bool const optimal = lp.solve();
    double objective = std::numeric_limits<double>::infinity();
    std::uint64_t count = 0;
    if (optimal)
    {
        objective = lp.getObjectiveValue();
        count = getNumFractional(lp);
    }
    std::vector<int> mask(static_cast<std::size_t>(lp.getNumRows()), 0);
    mask.back() = 1;
    lp.deleteRows(mask);
    return {count, objective};
}

double Brancher::productRule(double parentObjective, double down, double up)
{
    if (down > DBL_MAX || up > DBL_MAX)
        return std::numeric_limits<double>::infinity();
    double const d = down - parentObjective;
    double const u = up - parentObjective;
    return std::max(d, u) * std::min(d, u);
}

std::vector<BranchDecision> Brancher::createChildren(lp::LpInterface& lp, StrongBranchCandidate const& best) const
{
    Candidate const& c = best.candidate;
    double const down = best.floorValue;
    double const up = best.ceilValue;
    switch (c.type)
    {
    case Candidate::Type::Master:
        return {createMasterChild(lp, *c.variableId, down, true), createMasterChild(lp, *c.variableId, up, false)};
    case Candidate::Type::Path:
        return {createPathChild(lp, *c.columnIndex, down, true), createPathChild(lp, *c.columnIndex, up, false)};
    case Candidate::Type::Vertex:
        return {createVertexChild(*c.graphId, *c.vertexId, down, true),
                createVertexChild(*c.graphId, *c.vertexId, up, false)};
    case Candidate::Type::Edge:
        return {createEdgeChild(*c.graphId, *c.edgeId, down, true), createEdgeChild(*c.graphId, *c.edgeId, up, false)};
    case Candidate::Type::Subproblem:
        return {createGraphChild(*c.graphModelId, static_cast<std::size_t>(*c.targetIndex), down, true),
                createGraphChild(*c.graphModelId, static_cast<std::size_t>(*c.targetIndex), up, false)};
    }
    return {};
}

BranchDecision Brancher::createChild(lp::LpInterface& lp, DiveCandidate const& dive) const
{
    Candidate const& c = dive.candidate;
    double const up = dive.ceilValue;
    switch (c.type)
    {
    case Candidate::Type::Master:
        return createMasterChild(lp, *c.variableId, up, false);
    case Candidate::Type::Path:
        return createPathChild(lp, *c.columnIndex, up, false);
    case Candidate::Type::Vertex:
        return createVertexChild(*c.graphId, *c.vertexId, up, false);
    case Candidate::Type::Edge:
        return createEdgeChild(*c.graphId, *c.edgeId, up, false);
    case Candidate::Type::Subproblem:
        return createGraphChild(*c.graphModelId, static_cast<std::size_t>(*c.targetIndex), up, false);
    }
    return std::monostate{};
}

// ---------------------------------------------------------------------------------------------
// Diving

std::vector<BranchDecision> Brancher::getDiveDecisions(lp::LpInterface& lp, std::size_t count)
{
    CandidateList const candidates = getFractionalVariables(lp, settings.get().Branch_NumStrongBranchCandidates, true);
    std::vector<DiveCandidate> const chosen = findDiveCandidates(lp, candidates, count);
    std::vector<BranchDecision> decisions;
    decisions.reserve(chosen.size());
    for (auto const& dive : chosen)
        decisions.push_back(createChild(lp, dive));
    return decisions;
}

std::vector<Brancher::DiveCandidate> Brancher::findDiveCandidates(lp::LpInterface& lp,
                                                                  CandidateList const& candidates,
                                                                  std::size_t count)
{
    std::vector<DiveCandidate> results(candidates.size());
    concurrency::forEachOnPool(pool.get(), candidates.size(),
                               [&](std::size_t i) { diveTask(i, candidates, lp, results); });
    auto const before = [](DiveCandidate const& a, DiveCandidate const& b) {
        if (b.objective > DBL_MAX)
            return true;
        if (!(a.objective <= DBL_MAX))
            return false;
        return a.numFractional < b.numFractional
               || (a.numFractional == b.numFractional && a.objective < b.objective);
    };
    std::size_t const keep = std::min(count, results.size());
    if (keep == 1)
    {
        // One pass in index order: a later result replaces the best so far when it comes first.
        std::size_t best = 0;
        for (std::size_t r = 1; r < results.size(); ++r)
            if (before(results[r], results[best]))
                best = r;
        return {results[best]};
    }
    if (keep == 0)
        throw std::logic_error("No strong branch candidate");
    // Sorting needs a strict order: two unsolved sides are equivalent here.
    auto const strictBefore = [&before](DiveCandidate const& a, DiveCandidate const& b) {
        if (!(a.objective <= DBL_MAX))
            return false;
        return before(a, b);
    };
    std::partial_sort(results.begin(), results.begin() + static_cast<std::ptrdiff_t>(keep), results.end(),
                      strictBefore);
    results.resize(keep);
    return results;
}

void Brancher::diveTask(std::size_t i, CandidateList const& candidates, lp::LpInterface& lp,
                        std::vector<DiveCandidate>& results) const
{
    auto const& [value, candidate] = candidates[i];
    double const up = ceilValue(value);
    std::unique_ptr<lp::LpInterface> clone = lp.clone();
    std::pair<std::uint64_t, double> side{0, 0.0};
    DataMapper const& mapper = dataMapper.get();
    switch (candidate.type)
    {
    case Candidate::Type::Master: {
        int const column = mapper.colIndexToLpColIndex(mapper.varIdToColIndex(*candidate.variableId));
        side = strongBranchColumnBoundCandidate(*clone, column, up, lp.getColUpper(column));
        break;
    }
    case Candidate::Type::Path: {
        int const column = mapper.colIndexToLpColIndex(*candidate.columnIndex);
        side = strongBranchColumnBoundCandidate(*clone, column, up, lp.getColUpper(column));
        break;
    }
    case Candidate::Type::Vertex:
    case Candidate::Type::Edge:
    case Candidate::Type::Subproblem: {
        int nnz = 0;
        std::vector<int> indices;
        std::vector<double> values;
        createLpRow(*clone, candidate, nnz, indices, values);
        side = strongBranchRowCandidate(*clone, nnz, indices.data(), values.data(), up, lp.getInfinity());
        break;
    }
    }
    results[i] = DiveCandidate{side.second, side.first, candidate, up};
}
}  // namespace zerbin
