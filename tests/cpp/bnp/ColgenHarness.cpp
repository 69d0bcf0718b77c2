/*
 * Builds two views of one small TestModel: a reference optimum and the solver objects that column
 * generation runs on. feasiblePaths enumerates the capacity-feasible paths by brute force.
 * oracleOptimum turns each of those paths into an explicit LP column beside the master-variable
 * columns and solves that LP. The ColgenHarness constructor sets up the logger with an extra
 * in-memory sink, the HiGHS LP and the data mapper, then build() fills the column pool, graph
 * containers, graph models and rows. root() makes the branch node lazily, and takeLog() destroys
 * the objects in dependency order before returning the captured text.
 */
#include "ColgenHarness.hpp"

#include "pricing/GraphSupport.hpp"
#include "pricing/Label.hpp"
#include "pricing/RcsppBasicPush.hpp"
#include "pricing/Rules.hpp"
#include "support/LoggerTestAccess.hpp"

#include <spdlog/sinks/ostream_sink.h>

#include <array>
#include <cstdlib>
#include <tuple>
#include <utility>

// The harness is built here, once for the test program: its pricers' templates and the oracle's
// enumeration are instantiated in this file alone rather than in every test that drives a master.

namespace zerbin::test
{
namespace
{
/// A path's coefficient in a constraint: vertex terms once per edge leaving the vertex, edge terms
/// per occurrence, plus the subproblem coefficient.
double pathCoefficient(TestModel const& desc, TestConstraint const& c, unsigned subproblem,
                       std::vector<unsigned> const& path)
{
    // A vertex term counts once for each path edge whose tail is that vertex, so the target vertex
    // never counts. Example on sixVertices: path 0-2-3-5 is edges 1, 4, 7, whose tails are 0, 2,
    // 3; a term 2.0 on vertex 3 adds 2.0, and a term on vertex 5 adds nothing.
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
    // The subproblem term is added once per path, whatever its length, so a path column carries it
    // exactly like its convexity coefficient.
    for (auto const& [coef, s] : c.subproblems)
        if (s == subproblem)
            sum += coef;
    return sum;
}

/// The script of a fake pricer that, from its second call on, also returns the first path it ever
/// returned with a made-up reduced cost of -1, whatever the duals: a pricer that keeps offering a
/// column the LP already holds.
FakePricer::Script repeatingFirstPath()
{
    // The optional is captured by value and the lambda is mutable, so the remembered path persists
    // across calls of this one script object. The first call with a non-empty result only records
    // its front path; every later call appends that copy. Calls that return nothing before then
    // keep waiting.
    return [repeated = std::optional<PricingPath>{}](std::vector<PricingPath>& paths, unsigned) mutable {
        if (repeated)
            paths.push_back(*repeated);
        else if (!paths.empty())
            repeated = PricingPath{-GraphSupportInterface::scale(1.0), paths.front().targetIndex, paths.front().edges};
    };
}

/// The real label-setting pricer on a LabelGraph.
HardWindowRuleVE const capacityRule{
    .resource = 0, .lowerIndex = 0, .upperIndex = 1, .consumptionIndex = 0, .name = "Capacity"};
// Both rules use resource 0 with window indices 0 and 1 and consumption index 0, matching the
// vertex data {0, capacity} and the single consumption per LabelEdge built in build().
UpdateWindowRuleVE const capacityUpdate{
    .resource = 0, .lowerIndex = 0, .upperIndex = 1, .consumptionIndex = 0, .name = "Capacity"};
// One dominance entry per resource; the container has only the capacity resource.
std::array<DominanceType, 1> const forwardDominance{DominanceType::LessEqual};
std::array<DominanceType, 1> const backwardDominance{DominanceType::GreaterEqual};
using LabelPricer = RcsppBasicPush<LabelGraph, Label1, std::array<DominanceType, 1>,
                                   std::tuple<HardWindowRuleVE const&>, std::tuple<>,
                                   std::tuple<UpdateWindowRuleVE const&> >;
}  // namespace

std::vector<std::vector<unsigned> > feasiblePaths(CapacityGraph const& graph, unsigned source, unsigned target)
{
    // Target dual 0 and closed ends make this a pure feasibility enumeration. Each edge carries
    // its index e, so every returned walk is a list of indices into graph.edges, which
    // pathCoefficient and the path costs in oracleOptimum rely on.
    OracleProblem p;
    p.numVertices = graph.numVertices;
    p.source = source;
    p.targets = {target};
    p.targetDuals = {0};
    p.closedEnds = true;
    OracleResource capacity;
    capacity.kind = OracleResource::Kind::WindowEdge;
    // Window [0, capacity] at every vertex, with consumption taken on the edges, so any path whose
    // running consumption exceeds capacity is cut off.
    capacity.lower.assign(graph.numVertices, 0);
    capacity.upper.assign(graph.numVertices, graph.capacity);
    for (unsigned e = 0; e < graph.edges.size(); ++e)
    {
        p.edges.push_back({graph.edges[e].tail, graph.edges[e].head, e, 0});
        capacity.edgeConsumption.push_back(graph.edges[e].consumption);
    }
    p.resources = {capacity};
    // unboundedLength puts no cap on walk length; only the capacity window limits the enumeration.
    return walksTo(p, unboundedLength);
}

std::optional<double> oracleOptimum(TestModel const& desc, long long* iterations)
{
    // Rows come first: one per constraint, then one convexity row per subproblem bounded by [lb,
    // ub]. Columns are the master variables and then one column per feasible path of each
    // subproblem.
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
        // Scans every constraint for terms on variable j; a variable listed twice in one
        // constraint gets two entries in its column.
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
            // Path cost is the subproblem objective plus the edge costs. Example: with obj 0, path
            // 0-2-3-5 on sixVertices costs 4 + 2 + 3 = 9, as the header lists.
            double cost = sub.obj;
            for (auto const e : path)
                cost += desc.graph.edges[e].cost;
            // Each path column has coefficient 1 in its own convexity row, so the subproblem's
            // [lb, ub] limits the total use of its paths.
            ExplicitLp::Col col{cost, 0.0, upper, {{convexityRows[s], 1.0}}};
            for (std::size_t r = 0; r < desc.constraints.size(); ++r)
                col.entries.push_back({constraintRows[r], pathCoefficient(desc, desc.constraints[r], s, path)});
            lp.cols.push_back(col);
        }
    }
    auto const optimum = lp.solve();
    // The iteration count is written whether or not an optimum was found.
    if (iterations != nullptr)
        *iterations = lp.simplexIterations;
    return optimum;
}

ColgenHarness::ColgenHarness(TestModel const& desc, PricerKind kind, unsigned threads)
    : desc(desc), kind(kind), pool1(threads), pool2(threads)
{
    settings.NumThreads = threads;
    // ZERBIN_TEST_VERBOSE shows the loop's table on the console when a case needs a closer look.
    auto const console = std::getenv("ZERBIN_TEST_VERBOSE") != nullptr ? Logger::Level::Info : Logger::Level::Off;
    logger = std::make_unique<Logger>(console, Logger::Level::Off, "", "");
    // This sink sits beside the logger's own ones and records every info-or-above message as
    // "level|message" into logStream, independent of the console level chosen above.
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(logStream);
    sink->set_pattern("%l|%v");
    sink->set_level(spdlog::level::info);
    LoggerTestAccess{*logger}.spdlogger().sinks().push_back(sink);
    // The LP receives deadline before it has a real value; root() sets it.
    lp = std::make_unique<lp::LpHighs>(*logger, pool2, deadline);
    dataMapper = std::make_unique<DataMapper>(*logger, pool2);
    build();
}

ColgenHarness::~ColgenHarness() = default;

BranchNode& ColgenHarness::root()
{
    if (!rootNode)
    {
        // The deadline is taken from start and settings.TimeLimit at the first root() call, so a
        // test may change TimeLimit after construction but not after the root exists.
        deadline = Deadline(start, settings.TimeLimit);
        rootNode = std::make_unique<BranchNode>(*logger, settings, start, pool1, pool2, *lp, solutions,
                                                globalUpperBound, globalLowerBound, domains, graphModels,
                                                graphData, *dataMapper);
    }
    return *rootNode;
}

std::string ColgenHarness::takeLog()
{
    // The root node holds references to the LP, the mapper and the logger, and the LP and mapper
    // were built with the logger. Resetting in this order destroys each object before the ones it
    // depends on, and the logger goes last before logStream is read.
    rootNode.reset();
    lp.reset();
    dataMapper.reset();
    logger.reset();
    return logStream.str();
}

std::unique_ptr<model::GraphSourceTargets> ColgenHarness::sourceTargets(unsigned s) const
{
    // Each subproblem has a single target, which is why the subproblem row lists in build() only
    // ever use index 0.
    auto st = std::make_unique<model::GraphSourceTargets>();
    st->source = model::VertexId(desc.subproblems[s].source);
    st->targets = {model::VertexId(desc.subproblems[s].target)};
    return st;
}

void ColgenHarness::addGraphModel(unsigned s, GraphInterface& graph, std::unique_ptr<GraphSupportInterface>&& support,
                                  std::unique_ptr<RcsppInterface>&& pricer, std::unique_ptr<model::GraphSourceTargets>&& st)
{
    auto const& sub = desc.subproblems[s];
    // The graph model id equals the subproblem index, and the objective and bounds go in as
    // one-element vectors, one entry for the single target.
    graphModels.emplace_back(model::GraphModelId(s), graph, std::move(support), nullptr, nullptr, std::move(pricer),
                             std::move(st), nullptr, sub.domain, std::vector<double>{sub.obj},
                             std::vector<double>{sub.lb}, std::vector<double>{sub.ub});
}

void ColgenHarness::build()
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
    // Enumeration and Repeating share the fake graph and pricer; Repeating only swaps in the
    // repeating script.
    if (kind != PricerKind::LabelSetting)
    {
        std::vector<FakeGraph::Edge> edges;
        for (auto const& edge : desc.graph.edges)
            edges.push_back({edge.tail, edge.head, edge.cost});
        auto graph = std::make_unique<FakeGraph>(g, desc.graph.numVertices, std::move(edges));
        FakeGraph& graphRef = *graph;
        // The reference is taken before the move so supports and pricers can point at the
        // container that graphData now owns. The count is the number of subproblems sharing it.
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
            // The edge id is e, so edge terms in rows and the paths from feasiblePaths use the
            // same indices as desc.graph.edges.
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

    // Reverse lists map each vertex, edge and subproblem term to (coefficient, pool row); lazy
    // rows get them too.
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
        // A graph expression for g exists only when the constraint has vertex or edge terms.
        if (!c.vertices.empty() || !c.edges.empty())
        {
            auto& expr = graphExprs[g];
            for (auto const& [coef, v] : c.vertices)
                expr.vertexTerms.emplace_back(coef, model::VertexId(v));
            for (auto const& [coef, e] : c.edges)
                expr.edgeTerms.emplace_back(coef, model::EdgeId(e));
        }
        // Lazy rows go into the row pool only; they return before any LP row is made.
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
            // One list, for the single target; every subproblem term goes to index 0.
            if (lists.empty())
                lists.resize(1);
            lists[0].emplace_back(coef, r);
        }
        if (!inLp)
            return;
        std::vector<int> indices;
        std::vector<double> values;
        // The LP row gets only master-variable terms, because vertex, edge and subproblem terms
        // act through path columns, which do not exist yet.
        for (auto const& [coef, var] : c.variables)
        {
            indices.push_back(static_cast<int>(var));
            values.push_back(coef);
        }
        // The new LP row's index is the row count before adding it, and it is mapped to pool row
        // r.
        int const lpRow = lp->getNumRows();
        lp->addRow(c.lower, c.upper, static_cast<int>(indices.size()), indices.data(), values.data());
        dataMapper->addLpRowRowIndices(lpRow, r);
        rows[r].lastUsed = 0;
    };
    for (auto const& c : desc.constraints)
        addRow(c.lazy ? Row::Type::Lazy : Row::Type::Model, c);
    // Convexity rows: coefficient 1 on subproblem s with bounds [lb, ub], the same rows
    // oracleOptimum builds, so both LPs describe one problem.
    for (unsigned s = 0; s < desc.subproblems.size(); ++s)
        addRow(Row::Type::Model, TestConstraint{{}, {}, {}, {{1.0, s}}, desc.subproblems[s].lb,
                                                desc.subproblems[s].ub});
}
}  // namespace zerbin::test
