// The property that matters: preprocessing never changes the set of feasible walks of a graph
// model, mapped back to the user's edges. Checked against brute-force enumeration on many small
// random graphs of every layout, with the two window passes run in sequence and in parallel.

#include "PreprocessingFixture.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <sstream>
#include <string>

namespace zerbin::test
{
namespace
{
// Caps the walks that feasibleWalks enumerates on both sides of preprocessing, so the two compared
// sets hold the same bounded walks.
constexpr std::size_t maxWalkLength = 7;

struct Variant
{
    bool negative;  // some negative consumptions or window bounds
    bool tight;     // narrow windows, so that propagation removes a lot
};

// Draws 3 to 7 vertices with two resources and edges at a random density, with self-loops a
// quarter as likely. Source and target are always different vertices.
UserGraph randomGraph(std::mt19937& rng, Layout layout, Variant variant)
{
    auto uniform = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    UserGraph user;
    user.numVertices = static_cast<std::uint32_t>(uniform(3, 7));
    std::uint32_t const n = user.numVertices;
    int const horizon = variant.tight ? 12 : 30;

    auto randomWindow = [&] {
        // Lower bounds start at -4 only in the negative variant, and widths start at 0 only when
        // tight. For example, tight with horizon 12 gives a lower bound of 0 to 6 and a width of 0
        // to 12.
        int const lower = uniform(variant.negative ? -4 : 0, horizon / 2);
        return std::array<int, 2>{lower, lower + uniform(variant.tight ? 0 : 2, horizon)};
    };
    std::array<int, 2> const global0 = {uniform(variant.negative ? -3 : 0, 3), uniform(horizon / 2, horizon)};
    for (std::uint32_t v = 0; v < n; ++v)
    {
        user.window0.push_back(hasGlobalWindow0(layout) ? global0 : randomWindow());
        user.window1.push_back(randomWindow());
        user.demand.push_back({uniform(variant.negative ? -2 : 0, 4), uniform(0, 4)});
    }
    user.bound1 = uniform(4, 14);

    double const density = std::uniform_real_distribution<double>(0.2, 0.55)(rng);
    for (std::uint32_t u = 0; u < n; ++u)
        for (std::uint32_t v = 0; v < n; ++v)
        {
            if (std::uniform_real_distribution<double>(0, 1)(rng) >= (u == v ? density / 4 : density))
                continue;
            // In the negative variant, one edge in four may draw its resource-0 consumption from
            // -3; all others draw from 0 to 5.
            int const c0 = uniform(variant.negative && uniform(0, 3) == 0 ? -3 : 0, 5);
            user.edges.push_back({u, v, static_cast<double>(uniform(0, 9)), {c0, uniform(0, 5)}});
        }
    // Some graphs get a path of single-entry vertices, so that chains appear often.
    if (uniform(0, 1) == 1 && n >= 4)
    {
        std::uint32_t const a = static_cast<std::uint32_t>(uniform(0, static_cast<int>(n) - 1));
        std::uint32_t const b = static_cast<std::uint32_t>(uniform(0, static_cast<int>(n) - 1));
        // Erasing every a -> b edge first leaves exactly one, of cost 1. If a and b are equal, it
        // is a self-loop.
        std::erase_if(user.edges, [a, b](UserGraph::Edge const& e) { return e.tail == a && e.head == b; });
        user.edges.push_back({a, b, 1.0, {uniform(0, 3), uniform(0, 3)}});
    }
    user.source = static_cast<std::uint32_t>(uniform(0, static_cast<int>(n) - 1));
    // Redraws until the target differs from the source; since n is at least 3, this ends.
    do
        user.target = static_cast<std::uint32_t>(uniform(0, static_cast<int>(n) - 1));
    while (user.target == user.source);
    return user;
}

// Feeds SCOPED_TRACE so a failing graph can be rebuilt. It prints each edge's tail, head and two
// consumptions, the windows, the demands and bound1, but not the costs.
std::string describe(UserGraph const& user)
{
    std::ostringstream os;
    os << "n=" << user.numVertices << " s=" << user.source << " t=" << user.target << " edges:";
    for (std::size_t e = 0; e < user.edges.size(); ++e)
        os << " " << e << ":" << user.edges[e].tail << "->" << user.edges[e].head << "(" << user.edges[e].consumption[0]
           << "," << user.edges[e].consumption[1] << ")";
    os << " windows0:";
    for (auto const& w : user.window0)
        os << " [" << w[0] << "," << w[1] << "]";
    os << " windows1:";
    for (auto const& w : user.window1)
        os << " [" << w[0] << "," << w[1] << "]";
    os << " demand:";
    for (auto const& d : user.demand)
        os << " (" << d[0] << "," << d[1] << ")";
    os << " bound1=" << user.bound1;
    return os.str();
}

/// The mapper's maps agree with the reduced container and the user's graph: every inner edge
/// stands for a connected run of outer edges from its tail's outer vertex to its head's, the
/// vertices inside the run are the ones it absorbed, and the outer-to-inner maps lead back.
template <class Graph>
void expectConsistentMaps(GraphMapper<Graph> const& mapper, Graph const& graph, UserGraph const& user)
{
    std::size_t const n = graph.num_vertices();
    // Each inner vertex maps to an outer one and back, and is never absorbed into an edge. Inner
    // ids keep the order of outer ids, so renumbering only closes gaps.
    for (std::uint32_t k = 0; k < n; ++k)
    {
        auto const outer = mapper.vertexInnerToOuterId(model::VertexId{k});
        EXPECT_EQ(mapper.vertexOuterToInnerId(outer), model::VertexId{k});
        EXPECT_EQ(mapper.vertexOuterToEdgeInnerId(outer), std::nullopt);
        if (k > 0)
        {
            EXPECT_LT(mapper.vertexInnerToOuterId(model::VertexId{k - 1}), outer) << "inner ids ascend with outer ids";
        }
    }
    for (std::uint32_t e = 0; e < graph.num_edges(); ++e)
    {
        model::EdgeId const inner{e};
        auto const outerEdges = mapper.edgeInnerToOuterId(inner);
        ASSERT_FALSE(outerEdges.empty());
        std::vector<model::VertexId> absorbed;
        // Walks the run: consecutive outer edges must share a vertex, and each shared vertex is
        // absorbed. For example, the run 2->5, 5->6 stands for an inner edge from outer 2 to outer
        // 6 and absorbs {5}.
        for (std::size_t i = 0; i < outerEdges.size(); ++i)
        {
            auto const& edge = user.edges.at(static_cast<std::size_t>(outerEdges[i]));
            EXPECT_EQ(mapper.edgeOuterToInnerId(outerEdges[i]), inner);
            if (i == 0)
            {
                EXPECT_EQ(mapper.vertexInnerToOuterId(graph.getFromVertex(inner)), model::VertexId{edge.tail});
            }
            else
            {
                EXPECT_EQ(user.edges.at(static_cast<std::size_t>(outerEdges[i - 1])).head, edge.tail);
                absorbed.push_back(model::VertexId{edge.tail});
                EXPECT_EQ(mapper.vertexOuterToEdgeInnerId(model::VertexId{edge.tail}), inner);
            }
            if (i + 1 == outerEdges.size())
            {
                EXPECT_EQ(mapper.vertexInnerToOuterId(graph.getToVertex(inner)), model::VertexId{edge.head});
            }
        }
        // The absorbed vertices are compared in run order.
        EXPECT_EQ(mapper.edgeInnerToVertexOuter(inner), absorbed);
    }
}

// Counted per checkOne call, so each random graph counts twice: once sequential and once parallel.
struct Statistics
{
    int graphs = 0;
    int disconnected = 0;
    int renumbered = 0;
    int contracted = 0;
    int withWalks = 0;
};

template <class Graph>
void checkOne(UserGraph const& user, Layout layout, bool multithreading, Statistics& stats)
{
    SCOPED_TRACE(layoutName(layout) + (multithreading ? " parallel " : " sequential ") + describe(user));
    auto const rules = rulesOf(layout);
    int const twoCycleMode = layout == Layout::NVEGV ? 1 : 0;
    GraphModelParts<Graph> parts(buildGraph<Graph>(user, layout), user.source, user.target, multithreading,
                                 twoCycleMode);
    std::size_t const edgesBefore = parts.graph->num_edges();
    // The reference set is enumerated in user ids before preprocess changes the same graph.
    WalkSet const before = feasibleWalks(*parts.graph, rules, user.source, user.target, maxWalkLength);

    parts.preprocessor->preprocess();

    ++stats.graphs;
    stats.withWalks += before.empty() ? 0 : 1;
    std::size_t const n = parts.graph->num_vertices();
    // The per-vertex arrays must match the compacted vertex count, even when the graph turns out
    // disconnected.
    EXPECT_EQ(parts.support->earliest.size(), n);
    EXPECT_EQ(parts.support->latest.size(), n);
    EXPECT_EQ(parts.support->reservedIntB.size(), n);
    // When the graph is disconnected, the only check is that the reference set is empty.
    if (!parts.mapper->isConnected())
    {
        ++stats.disconnected;
        EXPECT_TRUE(before.empty()) << "a graph model with feasible walks was disconnected";
        return;
    }
    // Source and target are now inner ids. Passing the mapper makes the enumerated walks come back
    // in user edge ids, so the two sets compare directly.
    WalkSet const after =
        feasibleWalks(*parts.graph, rules, parts.source(), parts.target(), maxWalkLength, parts.mapper.get());
    EXPECT_EQ(before, after);
    if (parts.mapper->isModified())
    {
        ++stats.renumbered;
        expectCompactContainer(*parts.graph);
        expectConsistentMaps(*parts.mapper, *parts.graph, user);
        // Renumbering must send source and target back to the user's vertices.
        EXPECT_EQ(static_cast<std::uint32_t>(parts.mapper->vertexInnerToOuterId(parts.sourceTargets.source)),
                  user.source);
        EXPECT_EQ(static_cast<std::uint32_t>(parts.mapper->vertexInnerToOuterId(parts.sourceTargets.targets[0])),
                  user.target);
        // Counts a graph at most once: when any inner edge stands for more than one outer edge.
        for (std::size_t e = 0; e < parts.graph->num_edges(); ++e)
            if (parts.mapper->edgeInnerToOuterId(model::EdgeId(static_cast<std::uint32_t>(e))).size() > 1)
            {
                ++stats.contracted;
                break;
            }
    }
    // Where the windows were propagated, every vertex record carries its [earliest, latest] in the
    // compacted arrays.
    if (parts.support->earliest[parts.source()] != GraphSupport<Graph>::maxValue)
        for (std::size_t k = 0; k < n; ++k)
        {
            // The first two values of each out-adjacency record must equal the support's earliest
            // and latest at that vertex.
            EXPECT_EQ(parts.graph->out_adjacency[k].value[0], parts.support->earliest[k]) << k;
            EXPECT_EQ(parts.graph->out_adjacency[k].value[1], parts.support->latest[k]) << k;
        }
    // Chains are contracted only for the single global-window types, where it is exact.
    if (layout != Layout::PGE && layout != Layout::NGV)
    {
        // Without contraction, the edge count can still drop but must never grow.
        EXPECT_LE(parts.graph->num_edges(), edgesBefore);
    }
}

template <class Graph> void runLayout(Layout layout, unsigned seed, int count)
{
    std::mt19937 rng(seed);
    // Each graph is checked sequentially, then in parallel, into the same statistics. The run
    // stops at the first failure so that one bad graph does not flood the output.
    Statistics stats;
    for (int i = 0; i < count; ++i)
    {
        // The two flags cycle independently: i = 0 is neither, i = 3 negative only, i = 4 tight
        // only, and i = 7 both.
        Variant const variant{i % 4 == 3, i % 3 == 1};
        UserGraph const user = randomGraph(rng, layout, variant);
        checkOne<Graph>(user, layout, false, stats);
        checkOne<Graph>(user, layout, true, stats);
        if (::testing::Test::HasFailure())
            return;
    }
    // The random graphs must exercise every outcome, or the property says little.
    EXPECT_GT(stats.withWalks, stats.graphs / 10);
    EXPECT_GT(stats.disconnected, 0);
    EXPECT_GT(stats.renumbered, stats.graphs / 10);
    // Only the two global-window single-resource layouts may contract chains, and over the run
    // they must do so at least once.
    if (layout == Layout::PGE || layout == Layout::NGV)
        EXPECT_GT(stats.contracted, 0);
    else
        EXPECT_EQ(stats.contracted, 0);
}

/// One layout's share of the property: its random graphs come from `seed`.
struct LayoutCase
{
    char const* name;
    Layout layout;
    unsigned seed;
    // Number of random graphs; each is checked twice.
    int count;
};

// Lets gtest print a case by its name.
void PrintTo(LayoutCase const& c, std::ostream* os) { *os << c.name; }

class PreprocessingProperty : public ::testing::TestWithParam<LayoutCase>
{
};

TEST_P(PreprocessingProperty, FeasibleWalksUnchanged)
{
    LayoutCase const& c = GetParam();
    // Picks the graph type for each layout: the four single-resource layouts share GraphOne, and
    // the three general layouts share GraphGeneral.
    switch (c.layout)
    {
    case Layout::PGE:
    case Layout::NGV:
    case Layout::NVV:
    case Layout::NVE: runLayout<GraphOne>(c.layout, c.seed, c.count); break;
    case Layout::NGVVE: runLayout<GraphNGVVE>(c.layout, c.seed, c.count); break;
    case Layout::NVEGV: runLayout<GraphNVEGV>(c.layout, c.seed, c.count); break;
    case Layout::GeneralGlobal:
    case Layout::GeneralTwo:
    case Layout::GeneralTail: runLayout<GraphGeneral>(c.layout, c.seed, c.count); break;
    }
}

// Each layout gets its own seed and count: 400 graphs for the GraphOne layouts and 300 for the
// rest. The last argument names each instance by its case name.
INSTANTIATE_TEST_SUITE_P(
    Layouts, PreprocessingProperty,
    ::testing::Values(LayoutCase{"GlobalWindowEdgeConsumption", Layout::PGE, 101, 400},
                      LayoutCase{"GlobalWindowTailConsumption", Layout::NGV, 202, 400},
                      LayoutCase{"VertexWindowsTailConsumption", Layout::NVV, 303, 400},
                      LayoutCase{"VertexWindowsEdgeConsumption", Layout::NVE, 404, 400},
                      LayoutCase{"TwoResourcesGlobalThenVertexWindows", Layout::NGVVE, 505, 300},
                      LayoutCase{"TwoResourcesVertexWindowsThenDemand", Layout::NVEGV, 606, 300},
                      LayoutCase{"GeneralOneResource", Layout::GeneralGlobal, 707, 300},
                      LayoutCase{"GeneralTwoResources", Layout::GeneralTwo, 808, 300},
                      LayoutCase{"GeneralTailConsumption", Layout::GeneralTail, 909, 300}),
    [](auto const& info) { return std::string(info.param.name); });
}  // namespace
}  // namespace zerbin::test
