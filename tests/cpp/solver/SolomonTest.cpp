/*
 * Reads Solomon-format text instances, builds each one as a single-graph VRPTW network model and
 * solves its 25-customer prefix. A depot source and a sink copy bracket the customers, and load
 * and time are the two resources. Every case runs twice, with the resources in each order. The
 * test checks the detected graph type, the optimum cost and the consistency of all solutions.
 */
#include "instance/Factory.hpp"
#include "solver/SolverTestSupport.hpp"
#include "support/TestData.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace zerbin;
using CT = IResource::ConsumptionType;
using BT = IResource::BoundsType;

namespace
{
struct Node
{
    int x, y, demand, ready, due, service;
};

struct SolomonInstance
{
    int capacity = 0;
    int vehicles = 0;
    std::vector<Node> nodes;  // node 0 is the depot
};

// Keeps only lines that start with integers. The first kept line must hold exactly two values,
// vehicles and capacity. Later lines count only with exactly seven values, and their first value
// (the node's number) is dropped. It fails if the file cannot be opened or no node is read.
bool readInstance(std::string const& path, SolomonInstance& out)
{
    std::ifstream in(path);
    if (!in)
        return false;
    std::string line;
    std::vector<std::vector<int>> rows;
    while (std::getline(in, line))
    {
        std::istringstream ss(line);
        std::vector<int> values;
        int v;
        // Reading stops at the first token that is not an integer, so a line starting with text
        // yields no values and is skipped.
        while (ss >> v)
            values.push_back(v);
        if (!values.empty())
            rows.push_back(values);
    }
    if (rows.empty() || rows[0].size() != 2)
        return false;
    out.vehicles = rows[0][0];
    out.capacity = rows[0][1];
    for (std::size_t r = 1; r < rows.size(); ++r)
        if (rows[r].size() == 7)
            out.nodes.push_back({rows[r][1], rows[r][2], rows[r][3], rows[r][4], rows[r][5], rows[r][6]});
    return !out.nodes.empty();
}

/// Distance truncated to one decimal, in tenths.
int tenths(Node const& a, Node const& b)
{
    double const d = std::sqrt(double((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y)));
    // The 1e-9 keeps a distance such as 1.3, computed as 12.9999…, from flooring to 12. For
    // sqrt(2) = 1.41421 the result is 14.
    return static_cast<int>(std::floor(10.0 * d + 1e-9));
}

/// The VRPTW as a network model: depot copies 0 (source) and n+1 (sink), a global capacity with
/// demands on the vertices and time windows (in tenths) with service plus travel on the edges, in
/// either order.
void buildVrptw(IModel& model, SolomonInstance const& inst, unsigned customers, bool timeFirst)
{
    // The sink reuses the depot's data through node(), so it gets the depot's coordinates and time
    // window.
    unsigned const sink = customers + 1;
    auto node = [&](unsigned v) -> Node const& { return inst.nodes[v == sink ? 0 : v]; };
    std::vector<IEdge> edges;
    std::vector<double> costs;
    std::vector<int> time;
    // Edge ids follow insertion order. With 25 customers that is 25 depot edges, 600 customer
    // pairs and 25 sink edges, 650 in all. Cost is in units and time in tenths, including the
    // source's service time.
    auto add = [&](unsigned s, unsigned t) {
        edges.push_back(IEdge{EdgeId{static_cast<unsigned>(edges.size())}, VertexId{s}, VertexId{t}, GraphId{0}});
        int const d = tenths(node(s), node(t));
        costs.push_back(d / 10.0);
        time.push_back(10 * node(s).service + d);
    };
    for (unsigned i = 1; i <= customers; ++i)
        add(0, i);
    for (unsigned i = 1; i <= customers; ++i)
        for (unsigned j = 1; j <= customers; ++j)
            if (i != j)
                add(i, j);
    for (unsigned i = 1; i <= customers; ++i)
        add(i, sink);
    std::vector<int> demand(customers + 2, 0);
    std::vector<int> lb(customers + 2), ub(customers + 2);
    for (unsigned v = 0; v <= sink; ++v)
    {
        // Only customers have demand; both depot copies keep 0.
        if (v >= 1 && v <= customers)
            demand[v] = node(v).demand;
        lb[v] = 10 * node(v).ready;
        ub[v] = 10 * node(v).due;
    }
    std::vector<IResource> resources;
    IResource load(CT::Vertex, std::move(demand), BT::Global, inst.capacity);
    IResource clock(CT::Edge, std::move(time), BT::Vertex, std::move(lb), std::move(ub));
    if (timeFirst)
    {
        resources.push_back(std::move(clock));
        resources.push_back(std::move(load));
    }
    else
    {
        resources.push_back(std::move(load));
        resources.push_back(std::move(clock));
    }
    auto& g = model.addGraph(std::move(costs), std::move(edges), std::move(resources));
    // The subproblem runs from the source to the sink, with a count between 0 and the instance's
    // vehicle number.
    model.addSubproblem(g, VertexId{0}, VertexId{sink}, 0.0, 0.0, inst.vehicles, IVariable::Domain::Integer);
    for (unsigned i = 1; i <= customers; ++i)
    {
        LinearGraphExpr expr;
        expr.vertexTerms.push_back({1.0, g.vertices[i]});
        std::unordered_map<GraphId, LinearGraphExpr> ge;
        ge.emplace(g.id, std::move(expr));
        // Customer i's vertex term must equal 1, which makes routes visit each customer exactly
        // once in total.
        model.addConstraint({}, {}, std::move(ge), IConstraint::Sense::Equal, 1.0, false);
    }
}
}  // namespace

class Solomon : public test::SolverTest
{
};

TEST_F(Solomon, TwentyFiveCustomerInstancesReachTheirKnownOptima)
{
    struct Known
    {
        std::string name;
        double optimum;
    };
    // Proven optima under the truncated-distance convention (solomon_optima.csv).
    std::vector<Known> const cases = {{"C101", 191.3}, {"R101", 617.1}, {"RC101", 461.1}};
    for (auto const& known : cases)
    {
        for (bool timeFirst : {false, true})
        {
            SCOPED_TRACE(known.name + (timeFirst ? " (time first)" : " (load first)"));
            SolomonInstance inst;
            ASSERT_TRUE(readInstance((test::solomonDataDir() / "25" / (known.name + ".txt")).string(), inst))
                << "missing test data for " << known.name;
            IModel model;
            model.setParam("NumThreads", 2u);
            buildVrptw(model, inst, 25, timeFirst);
            // The expected detected type depends only on the resource order.
            ASSERT_EQ(instance::Factory::detectGraphType(model.graphs()[0], model.constraints()),
                      timeFirst ? instance::GraphType::NVEGV : instance::GraphType::NGVVE);
            ASSERT_TRUE(model.solve());
            EXPECT_NEAR(model.getSolution(0)->cost, known.optimum, 1e-6);
            test::expectConsistentSolutions(model);
        }
    }
}
