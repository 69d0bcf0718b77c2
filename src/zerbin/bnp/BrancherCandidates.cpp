// Brancher, the candidates: fractional master variables, path columns and aggregated subproblem,
// vertex and edge flows of the node's LP solution (Vanderbeck 2000 on branching on aggregated flows).
#include "bnp/Brancher.hpp"

#include "bnp/Column.hpp"
#include "bnp/ColumnDomain.hpp"
#include "bnp/DataMapper.hpp"
#include "bnp/Numeric.hpp"
#include "bnp/PathFlows.hpp"
#include "bnp/Row.hpp"
#include "graph/GraphInterface.hpp"
#include "lp/LpInterface.hpp"
#include "model/GraphSourceTargets.hpp"
#include "model/Tolerances.hpp"
#include "model/WalkItems.hpp"
#include "pricing/GraphSupportInterface.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>

namespace zerbin
{
namespace
{
/// Distance of a value's fractional part (sign kept) from the nearest integer side.
double fractionalDistance(double v)
{
    double const f = v - std::trunc(v);
    return std::min(f, 1.0 - f);
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Candidates

double Brancher::floorValue(double x)
{
    if (std::abs(x) >= numeric::integralFrom)
        return x;
    return std::floor(x);
}

double Brancher::ceilValue(double x)
{
    if (std::abs(x) >= numeric::integralFrom)
        return x;
    return std::ceil(x);
}

bool Brancher::isFractional(double x, double integrality)
{
    if (std::abs(x) >= numeric::integralFrom)
        return false;
    return std::abs(x - std::round(x)) > integrality;
}

namespace
{
/// The power of two by which a branching row on a flow at this distance from its integer is
/// written over, or 0 where no allowed scale lets the LP tell the flow from the integer.
double branchRowScale(double distance)
{
    if (!(distance > 0.0))
        return 0.0;
    double scale = 1.0;
    while (scale * distance < numeric::branchRowCutMargin * tolerance::lpFeasibility)
    {
        scale *= 2.0;
        if (scale > numeric::maxBranchRowScale)
            return 0.0;
    }
    return scale;
}

double distanceToInteger(double x)
{
    return std::abs(x) >= numeric::integralFrom ? 0.0 : std::abs(x - std::round(x));
}
}  // namespace

CandidateList Brancher::getFractionalVariables(lp::LpInterface& lp, std::size_t maxCandidates,
                                               bool withPaths, double integrality) const
{
    // The flows of the integral graph models' paths, which branching rows measure (a vertex or
    // edge row's coefficient on a path is the path's departures from the vertex or traversals of
    // the edge).
    PathFlows flows(graphModels.get(), graphData.get());
    CandidateList candidates = columnCandidates(lp, withPaths, integrality, flows);
    // Flows are branched on by rows, which the LP holds within its feasibility tolerance: a flow
    // off its integer is a candidate however close to it, where some allowed scale lets the LP
    // tell the two apart. One closer than a few times that tolerance is cut off by a row written
    // over by a power of two (branchRowScale), as a rounding candidate is; one too close for any
    // allowed scale is no candidate (a master variable's bound cuts it off as it is).
    CandidateList flowCandidates;
    addGraphFlowCandidates(flows, integrality, flowCandidates);
    addSubproblemFlowCandidates(flows, integrality, flowCandidates);
    for (auto& [flow, candidate] : flowCandidates)
    {
        candidate.scale = branchRowScale(distanceToInteger(flow));
        if (candidate.scale > 0.0)
            candidates.emplace_back(flow, candidate);
    }
    keepMostFractional(candidates, maxCandidates, withPaths);
    return candidates;
}

CandidateList Brancher::columnCandidates(lp::LpInterface& lp, bool withPaths, double integrality,
                                         PathFlows& flows) const
{
    DataMapper const& mapper = dataMapper.get();
    CandidateList candidates;
    std::vector<double> const& x = lp.getColSol();
    int const numCols = std::min(lp.getNumCols(), static_cast<int>(x.size()));
    for (int i = 0; i < numCols; ++i)
    {
        double const value = x[i];
        // Every path off 0 is part of the flows, however small: a flow is what its branching row
        // measures, and the row counts every path. A value this close to 0 is no column candidate
        // (isFractional).
        if (value == 0.0)
            continue;
        unsigned const columnIndex = mapper.lpColIndexToColIndex(i);
        Column const& column = mapper.getColumn(columnIndex);
        if (column.type == Column::Type::Variable)
        {
            model::VariableId const variableId = mapper.colIndexToVarId(columnIndex);
            if (isFractional(value, integrality) && getMasterVariableDomain(variableId) != model::Variable::Domain::Continuous)
            {
                Candidate candidate;
                candidate.type = Candidate::Type::Master;
                candidate.variableId = variableId;
                candidates.emplace_back(value, candidate);
            }
        }
        else if (column.type == Column::Type::Path)
        {
            model::GraphModel const& graphModel = getGraphModel(*column.graphModelId);
            bool const integral = graphModel.domain != model::Variable::Domain::Continuous;
            if (withPaths && integral && isFractional(value, integrality))
            {
                Candidate candidate;
                candidate.type = Candidate::Type::Path;
                candidate.columnIndex = columnIndex;
                candidates.emplace_back(value, candidate);
            }
            if (integral && graphModel.graph != nullptr)
                flows.add(column, value);
        }
        else
            throw std::domain_error("Artificial variable in strong branching. Cannot happen.");
    }
    return candidates;
}

std::vector<Brancher::SharedFlows> const& Brancher::flowsSharedWithContinuous() const
{
    std::call_once(sharedFlows->once, [this] { sharedFlows->flows = markFlowsSharedWithContinuous(); });
    return sharedFlows->flows;
}

std::vector<Brancher::SharedFlows> Brancher::markFlowsSharedWithContinuous() const
{
    // A vertex or edge branching row on all paths of its graph counts the continuous ones too, while
    // only the integral ones must carry integral flows. Where a continuous graph model may carry
    // flow, such a row could neither cut off the LP solution (the continuous paths fill the flow up
    // to the branch's bound) nor keep every integral solution (integral flow k plus a continuous
    // part lies in neither child): there the branching row counts the integral paths alone
    // (Row::integralPathsOnly), whose pricing then differs from the continuous graph models'. A
    // continuous graph model whose targets all have upper bound 0 carries no flow in any solution
    // and shares nothing.
    std::size_t const numGraphs = graphData.get().size();
    std::vector<SharedFlows> shared(numGraphs);
    // The ends of the continuous graph models per graph, then one marking per graph: its work grows
    // with the graph, not with the graph models on it (model::markWalkItems). Edges that presolve
    // removed still count: more reach only asks more flows to be branched on integral paths alone.
    std::vector<std::vector<model::WalkItemEnds> > ends(numGraphs);
    std::vector<GraphInterface const*> graphs(numGraphs, nullptr);
    for (auto const& graphModel : graphModels.get())
    {
        if (graphModel.graph == nullptr || graphModel.domain != model::Variable::Domain::Continuous
            || std::none_of(graphModel.ub.begin(), graphModel.ub.end(), [](double ub) { return ub > tolerance::zero; }))
            continue;
        auto const g = toIndex(graphModel.graph->graphId);
        if (g >= numGraphs)
            continue;
        graphs[g] = graphModel.graph;
        // The ends as the graph model's pricer reads them; without it, walks may pass both ends.
        model::WalkItemEnds walkEnds;
        if (graphModel.graphSupport && graphModel.graphSupport->walkItemEnds(walkEnds))
            ends[g].push_back(std::move(walkEnds));
        else if (graphModel.sourceTargets != nullptr)
            ends[g].push_back(
                model::WalkItemEnds{graphModel.sourceTargets->source, graphModel.sourceTargets->targets, true});
        else
            shared[g].everywhere = true;
    }
    for (std::size_t g = 0; g < numGraphs; ++g)
    {
        if (graphs[g] == nullptr || shared[g].everywhere)
            continue;
        GraphInterface const& graph = *graphs[g];
        std::size_t const n = graph.num_vertices();
        std::size_t const m = graph.num_edges();
        // Both adjacencies of the edge records, each edge once (by index) per direction.
        std::vector<std::size_t> outStart(n + 1, 0);
        std::vector<std::size_t> inStart(n + 1, 0);
        std::vector<std::pair<std::size_t, std::size_t> > edgeEnds(m);
        for (std::size_t e = 0; e < m; ++e)
        {
            auto const id = static_cast<model::EdgeId>(e);
            edgeEnds[e] = {static_cast<std::size_t>(graph.getFromVertex(id)), static_cast<std::size_t>(graph.getToVertex(id))};
            if (edgeEnds[e].first < n && edgeEnds[e].second < n)
            {
                ++outStart[edgeEnds[e].first + 1];
                ++inStart[edgeEnds[e].second + 1];
            }
        }
        for (std::size_t v = 0; v < n; ++v)
        {
            outStart[v + 1] += outStart[v];
            inStart[v + 1] += inStart[v];
        }
        std::vector<std::size_t> outEdges(outStart[n]);
        std::vector<std::size_t> inEdges(inStart[n]);
        {
            std::vector<std::size_t> outAt(outStart.begin(), outStart.end() - 1);
            std::vector<std::size_t> inAt(inStart.begin(), inStart.end() - 1);
            for (std::size_t e = 0; e < m; ++e)
                if (edgeEnds[e].first < n && edgeEnds[e].second < n)
                {
                    outEdges[outAt[edgeEnds[e].first]++] = e;
                    inEdges[inAt[edgeEnds[e].second]++] = e;
                }
        }
        model::markWalkItems(
            n, m, ends[g],
            [&](std::size_t v, auto&& visit) {
                for (std::size_t k = outStart[v]; k < outStart[v + 1]; ++k)
                    visit(outEdges[k], edgeEnds[outEdges[k]].second);
            },
            [&](std::size_t v, auto&& visit) {
                for (std::size_t k = inStart[v]; k < inStart[v + 1]; ++k)
                    visit(inEdges[k], edgeEnds[inEdges[k]].first);
            },
            &deadline.get(), shared[g].traversals, shared[g].departures);
    }
    return shared;
}

void Brancher::addGraphFlowCandidates(PathFlows const& flows, double integrality, CandidateList& candidates) const
{
    std::vector<SharedFlows> const& sharedWithContinuous = flowsSharedWithContinuous();
    for (std::size_t g = 0; g < flows.numGraphs(); ++g)
    {
        SharedFlows const& shared = sharedWithContinuous[g];
        auto const graphId = static_cast<model::GraphId>(g);
        // The flows are those of the integral graph models' paths; where a continuous graph model
        // may use the item too, the branching row counts the integral paths alone.
        auto const addIfFractional = [&](double flow, bool shared, auto&& setItem) {
            if (!isFractional(flow, integrality))
                return;
            Candidate candidate;
            candidate.graphId = graphId;
            candidate.integralPathsOnly = shared;
            setItem(candidate);
            candidates.emplace_back(flow, candidate);
        };
        // In id order, so the candidates come in the same order on every run.
        model::GraphFlow const& graphFlow = flows.graph(g);
        for (std::size_t v = 0; v < graphFlow.numVertices(); ++v)
        {
            auto const id = static_cast<model::VertexId>(v);
            addIfFractional(graphFlow.departures(id), shared.vertex(id), [id](Candidate& c) {
                c.type = Candidate::Type::Vertex;
                c.vertexId = id;
            });
        }
        for (std::size_t e = 0; e < graphFlow.numEdges(); ++e)
        {
            auto const id = static_cast<model::EdgeId>(e);
            addIfFractional(graphFlow.traversals(id), shared.edge(id), [id](Candidate& c) {
                c.type = Candidate::Type::Edge;
                c.edgeId = id;
            });
        }
    }
}

void Brancher::addSubproblemFlowCandidates(PathFlows const& flows, double integrality,
                                           CandidateList& candidates) const
{
    auto const& models = graphModels.get();
    for (std::size_t g = 0; g < models.size(); ++g)
    {
        if (models[g].domain == model::Variable::Domain::Continuous)
            continue;
        auto const& targetFlows = flows.targets(g);
        for (std::size_t t = 0; t < targetFlows.size(); ++t)
        {
            if (!isFractional(targetFlows[t], integrality))
                continue;
            candidates.emplace_back(targetFlows[t], Candidate::subproblem(static_cast<model::GraphModelId>(g), t));
        }
    }
}

void Brancher::keepMostFractional(CandidateList& candidates, std::size_t maxCandidates, bool withPaths)
{
    if (candidates.size() <= maxCandidates)
        return;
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

CandidateList Brancher::getRoundingCandidates(lp::LpInterface& lp, Row const& row) const
{
    // The integral graph models' flows, as the row measures them, and the row's master variables.
    PathFlows flows(graphModels.get(), graphData.get());
    CandidateList candidates;
    DataMapper const& mapper = dataMapper.get();
    std::vector<double> const& x = lp.getColSol();
    int const numCols = std::min(lp.getNumCols(), static_cast<int>(x.size()));
    std::vector<bool> inRow(domains.get().size(), false);
    for (auto const& [coefficient, id] : row.masterExpr)
        if (coefficient != 0.0)
            inRow[toIndex(id)] = true;
    for (int i = 0; i < numCols; ++i)
    {
        if (x[i] == 0.0)
            continue;
        unsigned const columnIndex = mapper.lpColIndexToColIndex(i);
        Column const& column = mapper.getColumn(columnIndex);
        if (column.type == Column::Type::Variable)
        {
            // A bound at the value's integer cuts it off, as far as the LP keeps its bounds: a value
            // that the LP left on or past a bound (within its tolerance) is not moved by another.
            model::VariableId const id = mapper.colIndexToVarId(columnIndex);
            if (inRow[toIndex(id)] && getMasterVariableDomain(id) != model::Variable::Domain::Continuous
                && distanceToInteger(x[i]) > 0.0 && lp.getColLower(i) < x[i] && x[i] < lp.getColUpper(i))
            {
                Candidate candidate;
                candidate.type = Candidate::Type::Master;
                candidate.variableId = id;
                candidates.emplace_back(x[i], candidate);
            }
        }
        else if (column.type == Column::Type::Path)
        {
            model::GraphModel const& graphModel = getGraphModel(*column.graphModelId);
            if (graphModel.domain != model::Variable::Domain::Continuous && graphModel.graph != nullptr)
                flows.add(column, x[i]);
        }
    }
    auto const addFlow = [&candidates](double flow, Candidate candidate) {
        candidate.scale = branchRowScale(distanceToInteger(flow));
        if (candidate.scale > 0.0)
            candidates.emplace_back(flow, candidate);
    };
    // The path counts of the integral graph models that the row reads: through a term on the graph
    // model, or on its graph.
    auto const& models = graphModels.get();
    for (std::size_t m = 0; m < models.size(); ++m)
    {
        auto const modelId = static_cast<model::GraphModelId>(m);
        if (models[m].domain == model::Variable::Domain::Continuous)
            continue;
        auto const* coefficients = row.getSubproblemExpr(modelId);
        bool const onGraph = models[m].graph != nullptr && row.getGraphExpr(models[m].graph->graphId) != nullptr;
        if (coefficients == nullptr && !onGraph)
            continue;
        auto const& targets = flows.targets(m);
        for (std::size_t t = 0; t < targets.size(); ++t)
        {
            if (!onGraph && (t >= coefficients->size() || (*coefficients)[t] == 0.0))
                continue;
            addFlow(targets[t], Candidate::subproblem(modelId, t));
        }
    }
    std::vector<SharedFlows> const& sharedWithContinuous = flowsSharedWithContinuous();
    for (std::size_t g = 0; g < flows.numGraphs(); ++g)
    {
        auto const graphId = static_cast<model::GraphId>(g);
        model::LinearGraphExpr const* terms = row.getGraphExpr(graphId);
        if (terms == nullptr)
            continue;
        SharedFlows const& shared = sharedWithContinuous[g];
        model::GraphFlow const& flow = flows.graph(g);
        // The integral paths' flows; where a continuous graph model may use the item too, the
        // branching row counts the integral paths alone.
        for (auto const& [coefficient, vertex] : terms->vertexTerms)
        {
            if (coefficient == 0.0)
                continue;
            Candidate candidate = Candidate::vertex(graphId, vertex);
            candidate.integralPathsOnly = shared.vertex(vertex);
            addFlow(flow.departures(vertex), candidate);
        }
        for (auto const& [coefficient, edge] : terms->edgeTerms)
        {
            if (coefficient == 0.0)
                continue;
            Candidate candidate = Candidate::edge(graphId, edge);
            candidate.integralPathsOnly = shared.edge(edge);
            addFlow(flow.traversals(edge), candidate);
        }
    }
    keepMostFractional(candidates, std::max<std::size_t>(1, settings.get().Branch_NumStrongBranchCandidates), false);
    return candidates;
}

std::optional<unsigned> Brancher::rowBrokenByRounding(lp::LpInterface const& lp) const
{
    SolutionCheck const check(dataMapper.get(), domains.get(), graphModels.get(), graphData.get());
    auto const failure = check.failure(check.settled(check.lpValues(lp)));
    return failure ? failure->rowIndex : std::nullopt;
}

bool Brancher::isFeasibleLpCol(int lpColumn) const
{
    return isContinuousLpColumn(dataMapper.get(), lpColumn, domains.get(), graphModels.get());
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
}  // namespace zerbin
