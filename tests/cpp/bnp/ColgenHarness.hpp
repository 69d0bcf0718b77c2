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
#include "pricing/GraphSupportInterface.hpp"
#include "pricing/RcsppInterface.hpp"
#include "BranchNodeTestAccess.hpp"

#include <array>
#include <functional>
#include <limits>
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
std::vector<std::vector<unsigned> > feasiblePaths(CapacityGraph const& graph, unsigned source, unsigned target);

/// The LP optimum over all feasible paths, or none when that LP has no optimum. `iterations`, when
/// given, receives the simplex iterations HiGHS took for it from scratch.
std::optional<double> oracleOptimum(TestModel const& desc, long long* iterations = nullptr);

/// The container of the real label-setting pricer (PricerKind::LabelSetting): one resource, whose
/// window is [0, capacity] at every vertex and whose consumption sits on the edges.
using LabelEdge = graph::EdgeDataWith<std::array<int, 1> >;
using LabelGraph = graph::bidirect_dynamic_graph<LabelEdge, std::array<int, 2> >;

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
    explicit ColgenHarness(TestModel const& desc, PricerKind kind = PricerKind::Enumeration, unsigned threads = 2);
    ~ColgenHarness();

    /// The root node; its Master is what the tests drive.
    BranchNode& root();
    Master& master() { return BranchNodeTestAccess{root()}.master(); }

    /// Everything logged so far, one "level|message" line each; ends the logger.
    std::string takeLog();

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
    std::unique_ptr<model::GraphSourceTargets> sourceTargets(unsigned s) const;
    void addGraphModel(unsigned s, GraphInterface& graph, std::unique_ptr<GraphSupportInterface>&& support,
                       std::unique_ptr<RcsppInterface>&& pricer, std::unique_ptr<model::GraphSourceTargets>&& st);
    void build();
};
}  // namespace zerbin::test
