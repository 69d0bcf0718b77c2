#include "solver/NetworkSolver.hpp"

#include "bnp/Column.hpp"
#include "bnp/Row.hpp"
#include "bnp/TreeManager.hpp"
#include "concurrency/FanOut.hpp"
#include "graph/GraphInterface.hpp"
#include "lp/LpHighs.hpp"
#include "model/ConstraintDense.hpp"
#include "model/ConstraintSparse.hpp"
#include "model/Tolerances.hpp"
#include "preprocessing/GraphMapperInterface.hpp"
#include "preprocessing/GraphPreprocessorInterface.hpp"
#include "pricing/RcsppInterface.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>

namespace zerbin
{
NetworkSolver::NetworkSolver(Logger& logger_, Settings& settings_, concurrency::ThreadPool& pool1_,
                             concurrency::ThreadPool& pool2_,
                             std::unique_ptr<model::NetworkModel>&& networkModel_)
    : logger(logger_), settings(settings_), pool1(pool1_), pool2(pool2_),
      networkModel(std::move(networkModel_)), globalUpperBound(std::numeric_limits<double>::infinity()),
      globalLowerBound(-std::numeric_limits<double>::infinity()), dataMapper(logger_, pool2_),
      lp(std::make_unique<lp::LpHighs>(logger_, pool2_))
{
}

NetworkSolver::~NetworkSolver() = default;

void NetworkSolver::presolve()
{
    collapseGraphModels();
    preprocess();
    disableGraphs();
    graphModelMapper.updateInnerTargets(networkModel->graphModels);
    updateConstraints();
    initialize();
}

void NetworkSolver::solve(std::chrono::system_clock::time_point start)
{
    TreeManager tree(logger, settings, start, pool1, pool2, *lp, solutions, globalUpperBound,
                     globalLowerBound, domains, graphModels, graphData, dataMapper);
    tree.solve();
}

// ---------------------------------------------------------------------------------------------
// Merging, preprocessing, disabling

void NetworkSolver::collapseGraphModels()
{
    auto& models = networkModel->graphModels;
    if (models.empty())
        return;
    std::size_t alone = 0;
    GraphModelMapper::Groups groups;
    for (auto const& gm : models)
    {
        if (gm.pricer->haveResources())
            ++alone;
        else
            groups[GraphModelMapper::keyOf(gm)].push_back(gm.id);
    }
    std::size_t const innerCount = alone + groups.size();
    if (innerCount == models.size())
        return;
    graphModelMapper.moveGraphModels(models, innerCount, groups);

    for (auto& record : networkModel->graphs)
    {
        if (!record.graph)
            continue;
        std::uint32_t count = 0;
        for (auto const& gm : models)
            if (gm.graph != nullptr && gm.graph->graphId == record.graph->graphId)
                ++count;
        record.numGraphModels = count;
    }
}

void NetworkSolver::preprocess()
{
    auto& models = networkModel->graphModels;
    // A container is reduced in place only for the one graph model with resources that uses it:
    // graph models sharing a container keep it unreduced (identity mappers, arrays sized when the
    // model was built), so no reduction ever pulls the graph from under another model's pricing.
    std::map<model::GraphId, std::size_t> preprocessedOn;
    for (auto const& gm : models)
        if (gm.graph != nullptr && gm.graphPreprocessor)
            ++preprocessedOn[gm.graph->graphId];
    std::vector<char> reduce(models.size(), 0);
    for (std::size_t i = 0; i < models.size(); ++i)
        if (models[i].graphPreprocessor && preprocessedOn.at(models[i].graph->graphId) == 1)
            reduce[i] = 1;
    concurrency::forEachOnPool(pool1, models.size(), [&](std::size_t i) {
        if (reduce[i])
            models[i].graphPreprocessor->preprocess();
    });
}

void NetworkSolver::disableGraphs()
{
    auto& records = networkModel->graphs;
    for (auto& gm : networkModel->graphModels)
    {
        if (!gm.graphMapper || gm.graphMapper->isConnected())
            continue;
        auto& record = records[static_cast<std::size_t>(gm.graph->graphId)];
        if (--record.numGraphModels == 0)
            record.graph.reset();
        gm.disableGraph();
    }
}

// ---------------------------------------------------------------------------------------------
// Constraint rewriting

void NetworkSolver::updateGraphExprTerms(model::LinearGraphExpr& expr, GraphMapperInterface const& mapper)
{
    std::map<std::uint32_t, double> onEdges;
    std::size_t kept = 0;
    for (std::size_t k = 0; k < expr.vertexTerms.size(); ++k)
    {
        auto term = expr.vertexTerms[k];
        if (auto inner = mapper.vertexOuterToInnerId(term.second))
        {
            term.second = *inner;
            expr.vertexTerms[kept++] = term;
        }
        else if (auto edge = mapper.vertexOuterToEdgeInnerId(term.second))
            onEdges[static_cast<std::uint32_t>(*edge)] += term.first;
    }
    expr.vertexTerms.resize(kept);
    for (auto const& term : expr.edgeTerms)
        if (auto inner = mapper.edgeOuterToInnerId(term.second))
            onEdges[static_cast<std::uint32_t>(*inner)] += term.first;
    expr.edgeTerms.clear();
    for (auto const& [edge, coef] : onEdges)
        expr.edgeTerms.emplace_back(coef, static_cast<model::EdgeId>(edge));
}

namespace
{
bool hasGraphExpr(model::ConstraintSparse const& c, std::size_t i)
{
    return c.graphExprs.count(static_cast<model::GraphId>(i)) != 0;
}
bool hasGraphExpr(model::ConstraintDense const& c, std::size_t i) { return i < c.graphExprs.size(); }

model::LinearGraphExpr& graphExprAt(model::ConstraintSparse& c, std::size_t i)
{
    return c.graphExprs.at(static_cast<model::GraphId>(i));
}
model::LinearGraphExpr& graphExprAt(model::ConstraintDense& c, std::size_t i) { return c.graphExprs[i]; }

bool hasNoGraphTerms(model::ConstraintSparse const& c)
{
    for (auto const& [id, expr] : c.graphExprs)
        if (!expr.vertexTerms.empty() || !expr.edgeTerms.empty())
            return false;
    return true;
}
bool hasNoGraphTerms(model::ConstraintDense const& c)
{
    for (auto const& expr : c.graphExprs)
        if (!expr.vertexTerms.empty() || !expr.edgeTerms.empty())
            return false;
    return true;
}

/// A constraint left without any term reads 0 (sense) rhs: it can go only when 0 satisfies it.
/// One that 0 violates stays as an empty row, so the model is reported infeasible.
template <class C> bool isDroppable(C const& c)
{
    if (!c.masterExpr.empty() || !c.subproblemExpr.empty() || !hasNoGraphTerms(c))
        return false;
    switch (c.sense)
    {
    case model::Constraint::Sense::GreaterEqual: return c.rhs <= tolerance::zero;
    case model::Constraint::Sense::LessEqual: return c.rhs >= -tolerance::zero;
    case model::Constraint::Sense::Equal: return std::abs(c.rhs) <= tolerance::zero;
    }
    return false;
}
}  // namespace

template <class Constraint>
void NetworkSolver::updateConstraintTask(Constraint& c, std::vector<std::int32_t> const& graphIdTable,
                                         std::vector<GraphMapperInterface const*> const& mappers,
                                         std::size_t numGraphs) const
{
    auto const& models = networkModel->graphModels;

    // A. Subproblem terms onto the inner graph models. Without merging the ids stay and only the
    // entries of disabled graph models go.
    if (!graphModelMapper.collapsed)
    {
        std::erase_if(c.subproblemExpr, [&](auto const& entry) {
            return models[static_cast<std::size_t>(entry.first)].graph == nullptr;
        });
    }
    else
    {
        // An inner id is never larger than the outer ids it stands for, so storing under it never
        // overwrites an outer entry still to be read.
        for (auto const& gm : models)
        {
            auto const& outerIds = graphModelMapper.innerToOuterGraphModelIds(gm.id);
            if (gm.graph == nullptr)
            {
                for (auto o : outerIds)
                    c.subproblemExpr.erase(o);
                continue;
            }
            std::vector<double> coefficients;
            bool any = false;
            for (auto o : outerIds)
            {
                auto it = c.subproblemExpr.find(o);
                if (it != c.subproblemExpr.end())
                {
                    coefficients.insert(coefficients.end(), it->second.begin(), it->second.end());
                    c.subproblemExpr.erase(it);
                    any = true;
                }
                else
                    coefficients.insert(coefficients.end(), graphModelMapper.outerToInnerIds(o).size(), 0.0);
            }
            if (any)
                c.subproblemExpr[gm.id] = std::move(coefficients);
        }
    }

    // B. Graph terms onto the reduced, renumbered graphs.
    for (std::size_t i = 0; i < graphIdTable.size(); ++i)
        if (graphIdTable[i] < 0 && hasGraphExpr(c, i))
            c.eraseGraphExpr(static_cast<model::GraphId>(i));
    for (std::size_t i = 0; i < graphIdTable.size(); ++i)
    {
        if (graphIdTable[i] < 0 || !hasGraphExpr(c, i))
            continue;
        auto const j = static_cast<std::size_t>(graphIdTable[i]);
        auto& expr = graphExprAt(c, i);
        if (mappers[i] != nullptr)
            updateGraphExprTerms(expr, *mappers[i]);
        if (expr.vertexTerms.empty() && expr.edgeTerms.empty())
        {
            c.eraseGraphExpr(static_cast<model::GraphId>(i));
            if (j != i && hasGraphExpr(c, j))
                c.eraseGraphExpr(static_cast<model::GraphId>(j));
        }
        else
            c.updateGraphId(static_cast<model::GraphId>(i), static_cast<model::GraphId>(j));
    }
    c.resizeGraphExpr(numGraphs);
}

void NetworkSolver::updateConstraints()
{
    auto& linear = networkModel->linearModel;
    auto& records = networkModel->graphs;

    std::vector<std::int32_t> graphIdTable(records.size(), -1);
    std::size_t numGraphs = 0;
    for (std::size_t i = 0; i < records.size(); ++i)
        if (records[i].graph)
            graphIdTable[i] = static_cast<std::int32_t>(numGraphs++);

    // The terms on a graph follow the mapper of the first enabled graph model on it, in vector
    // order; graphs of resource-free models keep the user's ids.
    std::vector<GraphMapperInterface const*> mappers(records.size(), nullptr);
    for (auto const& gm : networkModel->graphModels)
    {
        if (gm.graph == nullptr || !gm.graphMapper)
            continue;
        auto const i = static_cast<std::size_t>(gm.graph->graphId);
        if (mappers[i] == nullptr)
            mappers[i] = gm.graphMapper.get();
    }

    std::size_t const numSparse = linear.sparseConstraints.size();
    std::size_t const numDense = linear.denseConstraints.size();
    concurrency::forEachOnPool(pool2, numSparse + numDense, [&](std::size_t k) {
        if (k < numSparse)
            updateConstraintTask(linear.sparseConstraints[k], graphIdTable, mappers, numGraphs);
        else
            updateConstraintTask(linear.denseConstraints[k - numSparse], graphIdTable, mappers, numGraphs);
    });

    for (std::size_t i = 0; i < records.size(); ++i)
        if (records[i].graph)
            records[i].graph->graphId = static_cast<model::GraphId>(graphIdTable[i]);
    std::erase_if(records, [](model::GraphData const& record) { return !record.graph; });

    std::erase_if(linear.sparseConstraints, [](auto const& c) { return isDroppable(c); });
    std::erase_if(linear.denseConstraints, [](auto const& c) { return isDroppable(c); });
}

// ---------------------------------------------------------------------------------------------
// Initial master problem

void NetworkSolver::initialize()
{
    graphModels = std::move(networkModel->graphModels);
    graphData = std::move(networkModel->graphs);
    auto& linear = networkModel->linearModel;
    domains.reserve(linear.variables.size());
    for (auto const& variable : linear.variables)
        domains.push_back(variable.domain);
    for (auto& gm : graphModels)
        if (gm.pricer)
            gm.pricer->initialize();
    initilizeMasterCols(linear.variables);
    initilizeRows(linear.denseConstraints, linear.sparseConstraints);
    buildEdgeToRowExpressionMap();
    networkModel.reset();
}

void NetworkSolver::initilizeMasterCols(std::vector<model::Variable>& variables)
{
    if (variables.empty())
        return;
    std::size_t const k = variables.size();
    std::vector<double> cost(k);
    std::vector<double> lower(k);
    std::vector<double> upper(k);
    auto& columns = dataMapper.getColumnPool().records;
    for (std::size_t i = 0; i < k; ++i)
    {
        auto const [id, domain, obj, lb, ub] = variables[i].getBunch();
        columns.emplace_back(Column::Type::Variable, obj, lb, ub, true);
        auto const p = static_cast<unsigned>(columns.size() - 1);
        dataMapper.addVarIdColIndex(id, p);
        cost[i] = obj;
        lower[i] = lb;
        upper[i] = ub;
        dataMapper.addLpColColIndices(static_cast<int>(i), p);
    }
    lp->addCols(static_cast<int>(k), cost.data(), lower.data(), upper.data(), 0, nullptr, nullptr, nullptr);
}

template <class Constraint, class Lower, class Upper, class Count, class Starts, class Index, class Value>
void NetworkSolver::initilizeMasterRow(Constraint& c, double infinity, Lower& lower, Upper& upper, Count& entryCount,
                                       Starts& starts, Index& index, Value& value, int& lpRow)
{
    double lo = 0.0;
    double up = 0.0;
    switch (c.sense)
    {
    case model::Constraint::Sense::GreaterEqual:
        lo = c.rhs;
        up = infinity;
        break;
    case model::Constraint::Sense::LessEqual:
        lo = -infinity;
        up = c.rhs;
        break;
    case model::Constraint::Sense::Equal:
        lo = c.rhs;
        up = c.rhs;
        break;
    default: throw std::domain_error("Unknown sense type");
    }
    auto& rows = dataMapper.getRowPool().records;
    rows.emplace_back(c.lazy ? Row::Type::Lazy : Row::Type::Model, lo, up, std::move(c.masterExpr),
                      std::move(c.subproblemExpr), std::move(c.graphExprs), !c.lazy);
    auto const p = static_cast<unsigned>(rows.size() - 1);
    dataMapper.addConIdRowIndex(c.id, p);
    if (c.lazy)
        return;
    lower.push_back(lo);
    upper.push_back(up);
    starts.push_back(entryCount);
    auto const& row = rows[p];
    for (auto const& term : row.masterExpr)
    {
        auto const col = dataMapper.varIdToColIndex(term.second);
        if (dataMapper.getColumn(col).inLp)
        {
            index.push_back(dataMapper.colIndexToLpColIndex(col));
            value.push_back(term.first);
            ++entryCount;
        }
    }
    dataMapper.addLpRowRowIndices(lpRow++, p);
}

template <class Lower, class Upper, class Count, class Starts, class Index, class Value>
void NetworkSolver::initilizeMasterRows(std::vector<model::ConstraintDense>& dense,
                                        std::vector<model::ConstraintSparse>& sparse, Lower& lower, Upper& upper,
                                        Count& entryCount, Starts& starts, Index& index, Value& value)
{
    double const infinity = lp->getInfinity();
    int lpRow = static_cast<int>(lower.size());
    for (auto& c : dense)
        initilizeMasterRow(c, infinity, lower, upper, entryCount, starts, index, value, lpRow);
    for (auto& c : sparse)
        initilizeMasterRow(c, infinity, lower, upper, entryCount, starts, index, value, lpRow);
}

template <class Lower, class Upper, class Count, class Starts>
void NetworkSolver::initilizeGraphConvexityRows(Lower& lower, Upper& upper, Count& entryCount, Starts& starts)
{
    int lpRow = static_cast<int>(lower.size());
    auto& rows = dataMapper.getRowPool().records;
    for (auto const& gm : graphModels)
    {
        std::size_t const m = gm.lb.size();
        if (gm.graph == nullptr)
        {
            // A subproblem cut off by the reduction cannot deliver the paths its lower bound
            // demands: keep that demand as a row without columns, so the model reads infeasible.
            for (std::size_t t = 0; t < m; ++t)
            {
                if (!(gm.lb[t] > tolerance::zero))
                    continue;
                lower.push_back(gm.lb[t]);
                upper.push_back(gm.ub[t]);
                starts.push_back(entryCount);
                rows.emplace_back(Row::Type::Model, gm.lb[t], gm.ub[t], Row::SubproblemExprs{}, true);
                dataMapper.addLpRowRowIndices(lpRow++, static_cast<unsigned>(rows.size() - 1));
            }
            continue;
        }
        for (std::size_t t = 0; t < m; ++t)
        {
            lower.push_back(gm.lb[t]);
            upper.push_back(gm.ub[t]);
            starts.push_back(entryCount);
            Row::SubproblemExprs terms;
            std::vector<double> unit(m, 0.0);
            unit[t] = 1.0;
            terms.emplace(gm.id, std::move(unit));
            rows.emplace_back(Row::Type::Model, gm.lb[t], gm.ub[t], std::move(terms), true);
            dataMapper.addLpRowRowIndices(lpRow++, static_cast<unsigned>(rows.size() - 1));
        }
    }
}

void NetworkSolver::initilizeRows(std::vector<model::ConstraintDense>& dense,
                                  std::vector<model::ConstraintSparse>& sparse)
{
    std::vector<double> lower;
    std::vector<double> upper;
    int entryCount = 0;
    std::vector<int> starts;
    std::vector<int> index;
    std::vector<double> value;
    initilizeMasterRows(dense, sparse, lower, upper, entryCount, starts, index, value);
    initilizeGraphConvexityRows(lower, upper, entryCount, starts);
    if (lower.empty())
        return;
    lp->addRows(static_cast<int>(lower.size()), lower.data(), upper.data(), entryCount, starts.data(), index.data(),
                value.data());
}

void NetworkSolver::buildEdgeToRowExpressionMap()
{
    std::size_t const numGraphs = graphData.size();
    auto& edgeLists = dataMapper.getEdgeIdToRowExprs();
    auto& vertexLists = dataMapper.getVertexIdToRowExprs();
    auto& targetLists = dataMapper.getSubproblemIdToRowExprs();
    edgeLists.resize(numGraphs);
    vertexLists.resize(numGraphs);
    for (auto& m : edgeLists)
        m.clear();
    for (auto& m : vertexLists)
        m.clear();
    targetLists.resize(graphModels.size());
    for (auto& lists : targetLists)
        lists.clear();

    unsigned const numRows = dataMapper.rowPoolSize();
    for (unsigned r = 0; r < numRows; ++r)
    {
        auto const& row = dataMapper.getRow(r);
        for (std::size_t g = 0; g < numGraphs; ++g)
        {
            auto const* expr = row.getGraphExpr(static_cast<model::GraphId>(g));
            if (expr == nullptr)
                continue;
            for (auto const& term : expr->edgeTerms)
                edgeLists[g][term.second].emplace_back(term.first, r);
            for (auto const& term : expr->vertexTerms)
                vertexLists[g][term.second].emplace_back(term.first, r);
        }
        for (auto const& gm : graphModels)
        {
            auto const* coefficients = row.getSubproblemExpr(gm.id);
            if (coefficients == nullptr)
                continue;
            auto& lists = targetLists[static_cast<std::size_t>(gm.id)];
            lists.resize(gm.obj.size());
            for (std::size_t t = 0; t < coefficients->size() && t < lists.size(); ++t)
                if (std::abs((*coefficients)[t]) > tolerance::matrixEntry)
                    lists[t].emplace_back((*coefficients)[t], r);
        }
    }

    auto normalise = [](auto& lists) {
        for (auto& perGraph : lists)
            for (auto& [item, terms] : perGraph)
            {
                if (terms.size() < 2)
                    continue;
                std::sort(terms.begin(), terms.end(), [](auto const& a, auto const& b) { return a.second < b.second; });
                std::size_t out = 0;
                for (std::size_t k = 1; k < terms.size(); ++k)
                {
                    if (terms[k].second == terms[out].second)
                        terms[out].first += terms[k].first;
                    else
                        terms[++out] = terms[k];
                }
                terms.resize(out + 1);
            }
    };
    normalise(edgeLists);
    normalise(vertexLists);
}
}  // namespace zerbin
