// A whole solve cut by its deadline at any one of its looks at it (Deadline::afterReads, whatever the
// timing): the conversion of the model, presolve, column generation and the tree each stop there,
// and the solve returns with a "TimeLimit reached" line or its optimum, never with an exception.
#include "../bnp/CutPoints.hpp"
#include "model/Logger.hpp"
#include "solver/Oracle.hpp"
#include "solver/SolverTestSupport.hpp"
#include "solver/ZerbinSolver.hpp"
#include "ZerbinSolverTestAccess.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zerbin
{
namespace
{
using CT = IResource::ConsumptionType;
using BT = IResource::BoundsType;

/// G graphs 0 -> 1 -> 2 -> 3 with the shortcut 0 -> 2 and a capacity (reduced by presolve), one
/// Binary subproblem each, and one row that lets at most half of the paths pass vertex 1; an
/// Integer master variable of cost 3 buys passage.
void buildModel(IModel& model, unsigned graphs)
{
    model.setParam("NumThreads", 2u);
    std::vector<std::pair<IGraph const*, IVertex> > passages;
    for (unsigned g = 0; g < graphs; ++g)
    {
        std::vector<IEdge> edges = {test::edge(0, 0, 1), test::edge(1, 1, 2), test::edge(2, 2, 3),
                                    test::edge(3, 0, 2)};
        std::vector<IResource> resources;
        resources.emplace_back(CT::Edge, std::vector<int>(4, 1), BT::Global, 3);
        auto& graph = model.addGraph({1.0, 1.0, 1.0, 4.0 + g}, std::move(edges), std::move(resources));
        model.addSubproblem(graph, VertexId{0}, VertexId{3}, 0.0, 1.0, 1.0, IVariable::Domain::Binary);
        passages.emplace_back(&graph, graph.vertices[1]);
    }
    auto const buy = model.addVariable(3.0, 0.0, 10.0, IVariable::Domain::Integer).id;
    std::unordered_map<GraphId, LinearGraphExpr> terms;
    for (auto const& [graph, vertex] : passages)
        terms[graph->id].vertexTerms.push_back({1.0, vertex});
    model.addConstraint({{-1.0, buy}}, {}, std::move(terms), IConstraint::Sense::LessEqual,
                        static_cast<double>(graphs / 2), false);
}

std::string readLog(std::string const& name)
{
    std::ifstream in("logs/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/// The log's one "Solve ended: " line, without what precedes it; empty when there is none or more.
std::string endingLine(std::string const& log)
{
    std::string const key = "Solve ended: ";
    auto const first = log.find(key);
    if (first == std::string::npos || log.find(key, first + 1) != std::string::npos)
        return {};
    auto const end = log.find('\n', first);
    return log.substr(first, end == std::string::npos ? std::string::npos : end - first);
}

/// The ending line split at its figures: the verdict, then the cost, the bound and the gap where
/// the line gives them (", cost C", ", bound B", ", gap G %" or ", no bound proven").
struct Ending
{
    std::string verdict;
    std::optional<double> cost;
    std::optional<double> bound;
    std::optional<double> gap;
    bool noBound = false;
};

Ending splitEnding(std::string const& line)
{
    static std::regex const figures(
        R"(^(.*?)(?:, cost ([^,]+))?(?:, bound ([^,]+)(?:, gap ([^,]+) %)?|, no bound proven)?$)");
    Ending ending;
    std::smatch match;
    if (!std::regex_match(line, match, figures))
        return ending;
    ending.verdict = match[1];
    auto const number = [&](int group) -> std::optional<double> {
        if (!match[group].matched)
            return std::nullopt;
        return std::stod(match[group].str());
    };
    ending.cost = number(2);
    ending.bound = number(3);
    ending.gap = number(4);
    ending.noBound = line.ends_with(", no bound proven");
    return ending;
}

/// Whether two numbers agree to the six significant digits of the log's number format.
bool samePrinted(double printed, double value)
{
    return std::abs(printed - value) <= 1e-5 * std::max(1.0, std::abs(value));
}

class DeadlineCutDriver : public test::SolverTest
{
};

TEST_F(DeadlineCutDriver, ASolveCutAnywhereEndsWithItsLineOrItsOptimum)
{
    IModel model;
    buildModel(model, 4);
    auto const expected = oracle::solveModel(model);
    ASSERT_TRUE(expected.has_value());
    std::uint64_t reads = 0;
    {
        Logger logger(Logger::Level::Off, Logger::Level::Off, "logs", "uncut.log");
        ZerbinSolver driver(model, logger);
        ASSERT_TRUE(driver.solve(Deadline()));
        reads = ZerbinSolverTestAccess{driver}.deadline().reads();
        ASSERT_NEAR(driver.getISolutions()[0].cost, *expected, 1e-9);
    }
    ASSERT_GT(reads, 0u);
    for (std::uint64_t const at : test::cutPoints(reads))
    {
        std::string const name = "cut" + std::to_string(at) + ".log";
        bool found = false;
        std::optional<double> cost;
        {
            Logger logger(Logger::Level::Off, Logger::Level::Info, "logs", name);
            ZerbinSolver driver(model, logger);
            ASSERT_NO_THROW(found = driver.solve(Deadline::afterReads(at))) << "cut at read " << at;
            if (found)
                cost = driver.getISolutions()[0].cost;
        }
        std::string const log = readLog(name);
        bool const stopped = log.find("Master: TimeLimit reached") != std::string::npos
                             || log.find("TreeManager: TimeLimit reached") != std::string::npos;
        bool const optimal = cost && std::abs(*cost - *expected) < 1e-9;
        EXPECT_TRUE(stopped || optimal) << "at " << at << "\n" << log;
        // One line names the ending: a cut one whenever a step said it was cut, and never "optimal"
        // but with the optimum.
        Ending const ending = splitEnding(endingLine(log));
        if (stopped || !optimal)
        {
            EXPECT_EQ(ending.verdict, found ? "Solve ended: stopped by TimeLimit, the best solution found is kept"
                                            : "Solve ended: stopped by TimeLimit, no solution found")
                << "at " << at << "\n" << log;
        }
        else
        {
            EXPECT_TRUE(ending.verdict == "Solve ended: optimal (within MIPGap or MIPGapAbs)"
                        || ending.verdict == "Solve ended: stopped by TimeLimit, the best solution found is kept")
                << "at " << at << "\n" << log;
        }
        // Its figures: the cost found, a bound that no solution beats (the oracle's optimum is
        // one), "no bound proven" where there is none, and the gap between cost and bound.
        EXPECT_EQ(ending.cost.has_value(), found) << "at " << at << "\n" << log;
        if (cost && ending.cost)
        {
            EXPECT_TRUE(samePrinted(*ending.cost, *cost)) << "at " << at << "\n" << log;
        }
        EXPECT_NE(ending.bound.has_value(), ending.noBound) << "at " << at << "\n" << log;
        if (ending.bound)
        {
            EXPECT_LE(*ending.bound, *expected + 1e-5 * std::max(1.0, std::abs(*expected))) << "at " << at;
        }
        EXPECT_EQ(ending.gap.has_value(), found && ending.bound.has_value()) << "at " << at;
        if (ending.gap && ending.cost && ending.bound)
        {
            EXPECT_NEAR(*ending.gap,
                        *ending.cost * *ending.bound < 0.0
                            ? 100.0
                            : 100.0 * (*ending.cost - *ending.bound)
                                  / std::max(std::abs(*ending.cost), std::abs(*ending.bound)),
                        0.01 + 1e-3 * *ending.gap)
                << "at " << at << "\n" << log;
        }
        // An optimal ending proves its cost: its bound lies within MIPGap (1e-4 by default) of it.
        if (ending.verdict == "Solve ended: optimal (within MIPGap or MIPGapAbs)")
        {
            ASSERT_TRUE(ending.bound) << "at " << at << "\n" << log;
            EXPECT_GE(*ending.bound, *expected - 1e-4 * std::abs(*expected) - 1e-5) << "at " << at << "\n" << log;
        }
        // Whatever it found is a solution: no better than the optimum.
        if (cost)
        {
            EXPECT_GE(*cost, *expected - 1e-9) << "at " << at;
        }
        EXPECT_EQ(log.find("Exception"), std::string::npos) << "at " << at;
        EXPECT_NE(log.find("Total time: "), std::string::npos) << "at " << at;
    }
}
}  // namespace
}  // namespace zerbin
