#pragma once

// A small master-problem harness for the tree tests: master variables and rows built into the
// shared LP and pools the way the network solver does, and graph models whose pricer offers an
// explicit list of feasible paths (support/FakePricer.hpp), so that every test model has an
// independent brute-force optimum.

#include "support/FakePricer.hpp"

#include "bnp/Bound.hpp"
#include "bnp/DataMapper.hpp"
#include "bnp/SolutionContainer.hpp"
#include "bnp/TreeManager.hpp"
#include "concurrency/ThreadPool.hpp"
#include "graph/GraphInterface.hpp"
#include "lp/LpHighs.hpp"
#include "model/Deadline.hpp"
#include "model/GraphData.hpp"
#include "model/GraphModel.hpp"
#include "model/Logger.hpp"
#include "model/Settings.hpp"
#include "model/Timer.hpp"
#include "preprocessing/GraphMapperInterface.hpp"
#include "preprocessing/GraphPreprocessorInterface.hpp"
#include "pricing/GraphSupportInterface.hpp"
#include "pricing/RcsppInterface.hpp"
#include "support/LoggerTestAccess.hpp"

#include <spdlog/sinks/ostream_sink.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zerbin::test
{
inline constexpr double inf = std::numeric_limits<double>::infinity();

/// One solve's shared objects, filled like the network solver fills them.
class Harness
{
public:
    explicit Harness(unsigned threads = 2) : pool1(threads), pool2(threads)
    {
        settings.NumThreads = threads;
        logger = std::make_unique<Logger>(Logger::Level::Off, Logger::Level::Off, "", "");
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(logStream);
        sink->set_pattern("%l|%v");
        sink->set_level(spdlog::level::info);
        LoggerTestAccess{*logger}.spdlogger().sinks().push_back(sink);
        lp = std::make_unique<lp::LpHighs>(*logger, pool2, deadline);
        dataMapper = std::make_unique<DataMapper>(*logger, pool2);
    }

    /// A master variable; its column enters the LP at once.
    model::VariableId addVariable(double obj, double lb, double ub, model::Variable::Domain domain)
    {
        auto const id = static_cast<model::VariableId>(domains.size());
        domains.push_back(domain);
        auto& records = dataMapper->getColumnPool().records;
        records.emplace_back(Column::Type::Variable, obj, lb, ub, true);
        auto const columnIndex = static_cast<unsigned>(records.size() - 1);
        dataMapper->addVarIdColIndex(id, columnIndex);
        int const lpColumn = lp->getNumCols();
        lp->addCols(1, &obj, &lb, &ub, 0, nullptr, nullptr, nullptr);
        dataMapper->addLpColColIndices(lpColumn, columnIndex);
        return id;
    }

    /// A graph with one graph model per entry of `models`: (target vertex, domain, obj, lb, ub,
    /// feasible paths as edge lists).
    struct GraphModelDef
    {
        unsigned source;
        unsigned target;
        model::Variable::Domain domain;
        double obj;
        double lb;
        double ub;
        std::vector<std::vector<unsigned> > paths;
        bool resources = true;
    };
    model::GraphId addGraph(std::size_t numVertices, std::vector<FakeGraph::Edge> edges,
                            std::vector<GraphModelDef> const& models)
    {
        auto const graphId = static_cast<model::GraphId>(graphData.size());
        auto graph = std::make_unique<FakeGraph>(graphId, numVertices, std::move(edges), models.size() > 1);
        FakeGraph& graphRef = *graph;
        graphData.emplace_back(std::move(graph), static_cast<std::uint32_t>(models.size()));
        for (auto const& def : models)
        {
            auto const id = static_cast<model::GraphModelId>(graphModels.size());
            auto sourceTargets = std::make_unique<model::GraphSourceTargets>(model::GraphSourceTargets{
                {static_cast<model::VertexId>(def.target)}, static_cast<model::VertexId>(def.source)});
            auto support = std::make_unique<FakeSupport>(*logger, graphRef, *sourceTargets);
            std::vector<std::pair<std::size_t, std::vector<unsigned> > > paths;
            for (auto const& p : def.paths)
                paths.emplace_back(0, p);
            auto pricer = std::make_unique<FakePricer>(*support, std::move(paths), def.resources);
            graphModels.emplace_back(id, graphRef, std::move(support), nullptr, nullptr, std::move(pricer),
                                     std::move(sourceTargets), nullptr, def.domain,
                                     std::vector<double>{def.obj}, std::vector<double>{def.lb},
                                     std::vector<double>{def.ub});
            // The convexity row of the target: lb <= number of paths <= ub.
            Row::SubproblemExprs expr;
            expr.emplace(id, std::vector<double>{1.0});
            addModelRow(Row(Row::Type::Model, def.lb, def.ub, std::move(expr), true), {});
            auto& lists = dataMapper->getSubproblemTargetIdIndexToRowExpr(id);
            lists.resize(1);
            lists[0].emplace_back(1.0, dataMapper->rowPoolSize() - 1);
        }
        return graphId;
    }

    /// A row over master variables and vertex terms of one graph.
    void addRow(double lower, double upper, model::LinearExpr<model::VariableId> master,
                std::vector<std::pair<model::GraphId, model::LinearGraphExpr> > graphTerms = {})
    {
        std::vector<std::pair<double, int> > entries;
        for (auto const& [coefficient, variable] : master)
            entries.emplace_back(coefficient, dataMapper->colIndexToLpColIndex(dataMapper->varIdToColIndex(variable)));
        Row::GraphExprs graphs;
        for (auto& [graph, expr] : graphTerms)
            graphs.emplace(graph, expr);
        unsigned const rowIndex = dataMapper->rowPoolSize();
        for (auto const& [graph, expr] : graphs)
        {
            for (auto const& [coefficient, vertex] : expr.vertexTerms)
                dataMapper->getVertexIdToRowExpr(graph)[vertex].emplace_back(coefficient, rowIndex);
            for (auto const& [coefficient, edge] : expr.edgeTerms)
                dataMapper->getEdgeIdToRowExpr(graph)[edge].emplace_back(coefficient, rowIndex);
        }
        addModelRow(Row(Row::Type::Model, lower, upper, std::move(master), Row::SubproblemExprs{}, std::move(graphs), true),
                    entries);
    }

    /// The solve's deadline (the one the LP is built with), from now by the TimeLimit set at this
    /// call.
    Deadline const& startDeadline()
    {
        deadline = Deadline(Timer::now(), settings.TimeLimit);
        return deadline;
    }

    std::unique_ptr<TreeManager> makeTree()
    {
        return std::make_unique<TreeManager>(*logger, settings, startDeadline().start(), pool1, pool2, *lp, solutions,
                                             upper, lower, domains, graphModels, graphData, *dataMapper);
    }

    /// Runs a whole tree search.
    void solve()
    {
        auto tree = makeTree();
        tree->solve();
    }

    /// Everything logged so far (the logger is flushed by being replaced; call once at the end).
    std::string finishLog()
    {
        lp.reset();
        logger->flush();
        logger.reset();
        return logStream.str();
    }

    Settings settings;
    Deadline deadline;
    concurrency::ThreadPool pool1;
    concurrency::ThreadPool pool2;
    std::ostringstream logStream;
    std::unique_ptr<Logger> logger;
    std::unique_ptr<lp::LpHighs> lp;
    std::unique_ptr<DataMapper> dataMapper;
    SolutionContainer solutions;
    Bound<std::less<void> > upper;
    Bound<std::greater<void> > lower;
    std::vector<model::Variable::Domain> domains;
    // Graph records before graph models: a graph model refers to its graph container.
    std::vector<model::GraphData> graphData;
    std::vector<model::GraphModel> graphModels;

private:
    void addModelRow(Row&& row, std::vector<std::pair<double, int> > const& entries)
    {
        double const lowerBound = row.lower;
        double const upperBound = row.upper;
        auto& records = dataMapper->getRowPool().records;
        records.push_back(std::move(row));
        auto const rowIndex = static_cast<unsigned>(records.size() - 1);
        std::vector<int> indices;
        std::vector<double> values;
        for (auto const& [coefficient, column] : entries)
        {
            indices.push_back(column);
            values.push_back(coefficient);
        }
        int const lpRow = lp->getNumRows();
        lp->addRow(lowerBound, upperBound, static_cast<int>(indices.size()), indices.data(), values.data());
        dataMapper->addLpRowRowIndices(lpRow, rowIndex);
    }
};

/// Lines of a captured log that start with the given level and text.
inline std::vector<std::string> linesStartingWith(std::string const& log, std::string const& prefix)
{
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0)
            lines.push_back(line);
    return lines;
}
}  // namespace zerbin::test
