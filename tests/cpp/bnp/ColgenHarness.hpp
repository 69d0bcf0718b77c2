#pragma once

// Column generation at the root of small models: a model description, its independent optimum
// (every feasible path enumerated into an explicit LP solved by HiGHS directly), and the solver's
// objects built from it the way the network solver builds them.

#include "ExplicitLp.hpp"
#include "support/BruteForce.hpp"
#include "support/FakePricer.hpp"

#include "bnp/Bound.hpp"
#include "bnp/BranchNode.hpp"
#include "bnp/DataMapper.hpp"
#include "bnp/Master.hpp"
#include "bnp/SolutionContainer.hpp"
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
#include "graph/BidirectDynamicGraph.hpp"
#include "graph/EdgeData.hpp"
#include "pricing/GraphSupport.hpp"
#include "pricing/GraphSupportInterface.hpp"
#include "pricing/Label.hpp"
#include "pricing/RcsppBasicPush.hpp"
#include "pricing/RcsppInterface.hpp"
#include "pricing/Rules.hpp"
#include "BranchNodeTestAccess.hpp"
#include "support/LoggerTestAccess.hpp"

#include <spdlog/sinks/ostream_sink.h>

#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace zerbin::test
{
inline constexpr double inf = std::numeric_limits<double>::infinity();

/// A directed graph whose edges have a cost and a consumption of one resource; a path is feasible
/// when its consumption never exceeds the capacity.
struct CapacityGraph
{
    struct Edge
    {
        unsigned tail;
        unsigned head;
        double cost;
        int consumption;
    };
    unsigned numVertices;
    std::vector<Edge> edges;
    int capacity;
};

struct TestSubproblem
{
    unsigned source;
    unsigned target;
    double obj;
    double lb;
    double ub;
    model::Variable::Domain domain = model::Variable::Domain::Continuous;
};

struct TestVariable
{
    double obj;
    double lb;
    double ub;
    model::Variable::Domain domain = model::Variable::Domain::Continuous;
};

/// lower <= sum of terms <= upper.
struct TestConstraint
{
    std::vector<std::pair<double, unsigned> > variables;
    std::vector<std::pair<double, unsigned> > vertices;
    std::vector<std::pair<double, unsigned> > edges;
    std::vector<std::pair<double, unsigned> > subproblems;
    double lower;
    double upper;
    bool lazy = false;
};

/// All subproblems live on one graph.
struct TestModel
{
    CapacityGraph graph;
    std::vector<TestSubproblem> subproblems;
    std::vector<TestVariable> variables;
    std::vector<TestConstraint> constraints;

    /// A copy with every constraint marked lazy or not.
    [[nodiscard]] TestModel withLazy(bool lazy) const
    {
        TestModel copy = *this;
        for (auto& constraint : copy.constraints)
            constraint.lazy = lazy;
        return copy;
    }
};

/// 0 -> ... -> 5, a small acyclic graph whose consumptions cut off some paths (capacity 8). Feasible
/// paths and costs: 0-2-3-4-5 and 0-2-3-5 cost 9, 0-1-3-4-5 costs 10, 0-1-2-4-5 costs 11, 0-2-4-5 costs 12.
inline CapacityGraph const sixVertices{6,
                            {
                                {0, 1, 2.0, 3},  // 0
                                {0, 2, 4.0, 1},  // 1
                                {1, 2, 1.0, 1},  // 2
                                {1, 3, 5.0, 2},  // 3
                                {2, 3, 2.0, 3},  // 4
                                {2, 4, 6.0, 1},  // 5
                                {3, 4, 1.0, 2},  // 6
                                {3, 5, 3.0, 4},  // 7
                                {4, 5, 2.0, 1},  // 8
                                {1, 4, 7.5, 6},  // 9
                            },
                            8};

/// Every feasible path from source to target (a path ends when it reaches the target and never
/// returns to the source), from the brute-force walk enumerator: the capacity is a window [0,
/// capacity] at every vertex, consumed on the edges.
inline std::vector<std::vector<unsigned> > feasiblePaths(CapacityGraph const& graph, unsigned source, unsigned target)
{
    OracleProblem p;
    p.numVertices = graph.numVertices;
    p.source = source;
    p.targets = {target};
    p.targetDuals = {0};
    p.closedEnds = true;
    OracleResource capacity;
    capacity.kind = OracleResource::Kind::WindowEdge;
    capacity.lower.assign(graph.numVertices, 0);
    capacity.upper.assign(graph.numVertices, graph.capacity);
    for (unsigned e = 0; e < graph.edges.size(); ++e)
    {
        p.edges.push_back({graph.edges[e].tail, graph.edges[e].head, e, 0});
        capacity.edgeConsumption.push_back(graph.edges[e].consumption);
    }
    p.resources = {capacity};
    return walksTo(p, unboundedLength);
}

/// A path's coefficient in a constraint: vertex terms once per edge leaving the vertex, edge terms
/// per occurrence, plus the subproblem coefficient.
inline double pathCoefficient(TestModel const& desc, TestConstraint const& c, unsigned subproblem,
                              std::vector<unsigned> const& path)
{
    double sum = 0.0;
    for (auto const e : path)
    {
        for (auto const& [coef, v] : c.vertices)
            if (v == desc.graph.edges[e].tail)
                sum += coef;
        for (auto const& [coef, edge] : c.edges)
            if (edge == e)
                sum += coef;
    }
    for (auto const& [coef, s] : c.subproblems)
        if (s == subproblem)
            sum += coef;
    return sum;
}

/// The LP optimum over all feasible paths, or none when that LP has no optimum. `iterations`, when
/// given, receives the simplex iterations HiGHS took for it from scratch.
inline std::optional<double> oracleOptimum(TestModel const& desc, long long* iterations = nullptr)
{
    ExplicitLp lp;
    std::vector<int> constraintRows;
    for (auto const& c : desc.constraints)
        constraintRows.push_back(lp.addRow(c.lower, c.upper));
    std::vector<int> convexityRows;
    for (auto const& s : desc.subproblems)
        convexityRows.push_back(lp.addRow(s.lb, s.ub));
    for (unsigned j = 0; j < desc.variables.size(); ++j)
    {
        auto const& v = desc.variables[j];
        ExplicitLp::Col col{v.obj, v.lb, v.ub, {}};
        for (std::size_t r = 0; r < desc.constraints.size(); ++r)
            for (auto const& [coef, var] : desc.constraints[r].variables)
                if (var == j)
                    col.entries.push_back({constraintRows[r], coef});
        lp.cols.push_back(col);
    }
    for (unsigned s = 0; s < desc.subproblems.size(); ++s)
    {
        auto const& sub = desc.subproblems[s];
        // A Binary path is used at most once; any other path at most as often as its subproblem allows.
        double const upper = sub.domain == model::Variable::Domain::Binary ? 1.0 : sub.ub;
        for (auto const& path : feasiblePaths(desc.graph, sub.source, sub.target))
        {
            double cost = sub.obj;
            for (auto const e : path)
                cost += desc.graph.edges[e].cost;
            ExplicitLp::Col col{cost, 0.0, upper, {{convexityRows[s], 1.0}}};
            for (std::size_t r = 0; r < desc.constraints.size(); ++r)
                col.entries.push_back({constraintRows[r], pathCoefficient(desc, desc.constraints[r], s, path)});
            lp.cols.push_back(col);
        }
    }
    auto const optimum = lp.solve();
    if (iterations != nullptr)
        *iterations = lp.simplexIterations;
    return optimum;
}

/// The script of a fake pricer that, from its second call on, also returns the first path it ever
/// returned with a made-up reduced cost of -1, whatever the duals: a pricer that keeps offering a
/// column the LP already holds.
inline FakePricer::Script repeatingFirstPath()
{
    return [repeated = std::optional<PricingPath>{}](std::vector<PricingPath>& paths, unsigned) mutable {
        if (repeated)
            paths.push_back(*repeated);
        else if (!paths.empty())
            repeated = PricingPath{-GraphSupportInterface::scale(1.0), paths.front().targetIndex, paths.front().edges};
    };
}

/// The real label-setting pricer on a one-resource graph container: the resource's window is
/// [0, capacity] at every vertex and its consumption sits on the edges.
using LabelEdge = graph::EdgeDataWith<std::array<int, 1> >;
using LabelGraph = graph::bidirect_dynamic_graph<LabelEdge, std::array<int, 2> >;
inline HardWindowRuleVE const capacityRule{
    .resource = 0, .lowerIndex = 0, .upperIndex = 1, .consumptionIndex = 0, .name = "Capacity"};
inline UpdateWindowRuleVE const capacityUpdate{
    .resource = 0, .lowerIndex = 0, .upperIndex = 1, .consumptionIndex = 0, .name = "Capacity"};
inline std::array<DominanceType, 1> const forwardDominance{DominanceType::LessEqual};
inline std::array<DominanceType, 1> const backwardDominance{DominanceType::GreaterEqual};
using LabelPricer = RcsppBasicPush<LabelGraph, Label1, std::array<DominanceType, 1>,
                                   std::tuple<HardWindowRuleVE const&>, std::tuple<>,
                                   std::tuple<UpdateWindowRuleVE const&> >;

enum class PricerKind
{
    Enumeration,   // the fake pricer over every feasible path
    LabelSetting,  // the label-setting pricer on a one-resource container
    Repeating      // the fake pricer that also offers its first path again and again
};

/// The solver's objects for one model, filled as the network solver fills them: master columns,
/// model rows and convexity rows in the LP, lazy rows in the pool only, the reverse lists, and one
/// graph model per subproblem on one shared graph container.
class ColgenHarness
{
public:
    explicit ColgenHarness(TestModel const& desc, PricerKind kind = PricerKind::Enumeration, unsigned threads = 2)
        : desc(desc), kind(kind), pool1(threads), pool2(threads)
    {
        settings.NumThreads = threads;
        // ZERBIN_TEST_VERBOSE shows the loop's table on the console when a case needs a closer look.
        auto const console = std::getenv("ZERBIN_TEST_VERBOSE") != nullptr ? Logger::Level::Info : Logger::Level::Off;
        logger = std::make_unique<Logger>(console, Logger::Level::Off, "", "");
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(logStream);
        sink->set_pattern("%l|%v");
        sink->set_level(spdlog::level::info);
        LoggerTestAccess{*logger}.spdlogger().sinks().push_back(sink);
        lp = std::make_unique<lp::LpHighs>(*logger, pool2, deadline);
        dataMapper = std::make_unique<DataMapper>(*logger, pool2);
        build();
    }

    /// The root node; its Master is what the tests drive.
    BranchNode& root()
    {
        if (!rootNode)
        {
            deadline = Deadline(start, settings.TimeLimit);
            rootNode = std::make_unique<BranchNode>(*logger, settings, start, pool1, pool2, *lp, solutions,
                                                    globalUpperBound, globalLowerBound, domains, graphModels,
                                                    graphData, *dataMapper);
        }
        return *rootNode;
    }
    Master& master() { return BranchNodeTestAccess{root()}.master(); }

    /// Everything logged so far, one "level|message" line each; ends the logger.
    std::string takeLog()
    {
        rootNode.reset();
        lp.reset();
        dataMapper.reset();
        logger.reset();
        return logStream.str();
    }

    TestModel desc;
    PricerKind kind;
    Settings settings;
    concurrency::ThreadPool pool1;
    concurrency::ThreadPool pool2;
    std::ostringstream logStream;
    std::unique_ptr<Logger> logger;
    std::unique_ptr<lp::LpInterface> lp;
    std::unique_ptr<DataMapper> dataMapper;
    SolutionContainer solutions;
    Bound<std::less<void> > globalUpperBound;
    Bound<std::greater<void> > globalLowerBound;
    std::vector<model::Variable::Domain> domains;
    // Graph records before graph models: a graph model refers to its graph container.
    std::vector<model::GraphData> graphData;
    std::vector<model::GraphModel> graphModels;
    Timer::time_point start = Timer::now();
    /// The solve's deadline, which the LP is built with: from start, by the TimeLimit set when the
    /// root is made.
    Deadline deadline;
    std::unique_ptr<BranchNode> rootNode;
    std::vector<unsigned> masterColumns;

private:
    std::unique_ptr<model::GraphSourceTargets> sourceTargets(unsigned s) const
    {
        auto st = std::make_unique<model::GraphSourceTargets>();
        st->source = model::VertexId(desc.subproblems[s].source);
        st->targets = {model::VertexId(desc.subproblems[s].target)};
        return st;
    }

    void addGraphModel(unsigned s, GraphInterface& graph, std::unique_ptr<GraphSupportInterface>&& support,
                       std::unique_ptr<RcsppInterface>&& pricer, std::unique_ptr<model::GraphSourceTargets>&& st)
    {
        auto const& sub = desc.subproblems[s];
        graphModels.emplace_back(model::GraphModelId(s), graph, std::move(support), nullptr, nullptr, std::move(pricer),
                                 std::move(st), nullptr, sub.domain, std::vector<double>{sub.obj},
                                 std::vector<double>{sub.lb}, std::vector<double>{sub.ub});
    }

    void build()
    {
        // Master-variable columns.
        for (unsigned j = 0; j < desc.variables.size(); ++j)
        {
            auto const& v = desc.variables[j];
            domains.push_back(v.domain);
            auto& records = dataMapper->getColumnPool().records;
            records.emplace_back(Column::Type::Variable, v.obj, v.lb, v.ub, true);
            auto const c = static_cast<unsigned>(records.size() - 1);
            dataMapper->addVarIdColIndex(model::VariableId(j), c);
            dataMapper->addLpColColIndices(static_cast<int>(j), c);
            double obj = v.obj, lb = v.lb, ub = v.ub;
            lp->addCols(1, &obj, &lb, &ub, 0, nullptr, nullptr, nullptr);
            masterColumns.push_back(c);
        }

        // The graph and one graph model per subproblem, all on the one graph container.
        auto const g = model::GraphId(0);
        if (kind != PricerKind::LabelSetting)
        {
            std::vector<FakeGraph::Edge> edges;
            for (auto const& edge : desc.graph.edges)
                edges.push_back({edge.tail, edge.head, edge.cost});
            auto graph = std::make_unique<FakeGraph>(g, desc.graph.numVertices, std::move(edges));
            FakeGraph& graphRef = *graph;
            graphData.emplace_back(std::move(graph), static_cast<std::uint32_t>(desc.subproblems.size()));
            for (unsigned s = 0; s < desc.subproblems.size(); ++s)
            {
                auto st = sourceTargets(s);
                auto support = std::make_unique<FakeSupport>(*logger, graphRef, *st);
                // Every feasible path of the subproblem; the rules are not replayed (as by a pricer
                // that cannot replay them).
                FakePricer::Paths paths;
                for (auto& path : feasiblePaths(desc.graph, desc.subproblems[s].source, desc.subproblems[s].target))
                    paths.emplace_back(0, std::move(path));
                auto pricer = std::make_unique<FakePricer>(*support, std::move(paths), true, WalkReplay::None);
                if (kind == PricerKind::Repeating)
                    pricer->script = repeatingFirstPath();
                addGraphModel(s, graphRef, std::move(support), std::move(pricer), std::move(st));
            }
        }
        else
        {
            std::vector<LabelGraph::vertex_descriptor_type> vertices;
            for (unsigned v = 0; v < desc.graph.numVertices; ++v)
                vertices.push_back({v, {0, desc.graph.capacity}});
            std::vector<LabelGraph::edge_descriptor_type> edges;
            for (unsigned e = 0; e < desc.graph.edges.size(); ++e)
            {
                auto const& edge = desc.graph.edges[e];
                edges.push_back({edge.tail, edge.head, LabelEdge{e, {edge.consumption}, 0, edge.cost}});
            }
            auto graph = std::make_unique<LabelGraph>(edges, vertices, g, false);
            LabelGraph& graphRef = *graph;
            graphData.emplace_back(std::move(graph), static_cast<std::uint32_t>(desc.subproblems.size()));
            for (unsigned s = 0; s < desc.subproblems.size(); ++s)
            {
                auto st = sourceTargets(s);
                auto support = std::make_unique<GraphSupport<LabelGraph> >(*logger, graphRef, *st);
                auto pricer = std::make_unique<LabelPricer>(*logger, pool2, *support,
                                                            std::tuple<HardWindowRuleVE const&>{capacityRule},
                                                            std::tuple<UpdateWindowRuleVE const&>{capacityUpdate},
                                                            forwardDominance, backwardDominance, 1, true);
                addGraphModel(s, graphRef, std::move(support), std::move(pricer), std::move(st));
            }
        }

        auto& vertexLists = dataMapper->getVertexIdToRowExpr(g);
        auto& edgeLists = dataMapper->getEdgeIdToRowExpr(g);
        auto addRow = [&](Row::Type type, TestConstraint const& c) {
            model::LinearExpr<model::VariableId> masterExpr;
            for (auto const& [coef, var] : c.variables)
                masterExpr.emplace_back(coef, model::VariableId(var));
            Row::SubproblemExprs sub;
            for (auto const& [coef, s] : c.subproblems)
                sub[model::GraphModelId(s)] = {coef};
            Row::GraphExprs graphExprs;
            if (!c.vertices.empty() || !c.edges.empty())
            {
                auto& expr = graphExprs[g];
                for (auto const& [coef, v] : c.vertices)
                    expr.vertexTerms.emplace_back(coef, model::VertexId(v));
                for (auto const& [coef, e] : c.edges)
                    expr.edgeTerms.emplace_back(coef, model::EdgeId(e));
            }
            bool const inLp = type != Row::Type::Lazy;
            auto& rows = dataMapper->getRowPool().records;
            rows.emplace_back(type, c.lower, c.upper, std::move(masterExpr), std::move(sub), std::move(graphExprs), inLp);
            auto const r = static_cast<unsigned>(rows.size() - 1);
            for (auto const& [coef, v] : c.vertices)
                vertexLists[model::VertexId(v)].emplace_back(coef, r);
            for (auto const& [coef, e] : c.edges)
                edgeLists[model::EdgeId(e)].emplace_back(coef, r);
            for (auto const& [coef, s] : c.subproblems)
            {
                auto& lists = dataMapper->getSubproblemTargetIdIndexToRowExpr(model::GraphModelId(s));
                if (lists.empty())
                    lists.resize(1);
                lists[0].emplace_back(coef, r);
            }
            if (!inLp)
                return;
            std::vector<int> indices;
            std::vector<double> values;
            for (auto const& [coef, var] : c.variables)
            {
                indices.push_back(static_cast<int>(var));
                values.push_back(coef);
            }
            int const lpRow = lp->getNumRows();
            lp->addRow(c.lower, c.upper, static_cast<int>(indices.size()), indices.data(), values.data());
            dataMapper->addLpRowRowIndices(lpRow, r);
            rows[r].lastUsed = 0;
        };
        for (auto const& c : desc.constraints)
            addRow(c.lazy ? Row::Type::Lazy : Row::Type::Model, c);
        for (unsigned s = 0; s < desc.subproblems.size(); ++s)
            addRow(Row::Type::Model, TestConstraint{{}, {}, {}, {{1.0, s}}, desc.subproblems[s].lb,
                                                    desc.subproblems[s].ub});
    }
};
}  // namespace zerbin::test
