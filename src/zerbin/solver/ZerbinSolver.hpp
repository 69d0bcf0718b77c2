#pragma once

#include "concurrency/ThreadPool.hpp"
#include "instance/Instance.hpp"
#include "model/Deadline.hpp"
#include "model/IModel.hpp"
#include "model/Logger.hpp"
#include "model/NetworkModel.hpp"
#include "model/Settings.hpp"
#include "solver/NetworkSolver.hpp"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zerbin
{
/// The driver of one solve: converts the user's model into the solver-side network model on the
/// worker pools, runs presolve and branch-and-price, and converts the solutions back into the
/// user's subproblems, edges and variables. Serves exactly one solve.
class ZerbinSolver
{
public:
    /// Converts the whole model; throws whatever the conversion throws (bad input included),
    /// with both pools joined before the exception leaves. The model check runs whole whatever the
    /// time limit (its refusals of a model hold under any TimeLimit); the conversion after it reads
    /// `deadline` between its steps and, once it has passed (or Ctrl-C came), stops there and
    /// leaves an empty model: solve() then ends at once, as a deadline that cut presolve short.
    ZerbinSolver(IModel const& model, Logger& logger, Deadline const& deadline);
    /// The same without a deadline.
    ZerbinSolver(IModel const& model, Logger& logger);
    ~ZerbinSolver();

    ZerbinSolver(ZerbinSolver const&) = delete;
    ZerbinSolver& operator=(ZerbinSolver const&) = delete;

    /// Presolve and branch-and-price; true when at least one solution was found. Call once.
    /// `start` is the solve's start (taken before this driver was built): the origin of TimeLimit,
    /// whose deadline presolve, every LP and every long step of the solve read, and of the printed
    /// times. Both worker pools are stopped when it returns or throws. Where the deadline cut
    /// presolve short, no node is solved: the solve ends with the tree's "TimeLimit reached" line.
    bool solve(std::chrono::system_clock::time_point start);
    /// The same with the solve's deadline given whole, its start being the solve's (tests cut a
    /// solve at a chosen read of it).
    bool solve(Deadline const& deadline);

    /// The solutions in the user's terms, cheapest first.
    std::vector<ISolution> getISolutions();
    /// The number of solutions, and solution i (cheapest first) in the user's terms: a reader
    /// converts only the solutions it reads.
    std::size_t numSolutions();
    ISolution getISolution(std::size_t i);
    /// The solver's solution pool, sorted.
    SolutionContainer& getSolutions();
    ISolution convertSolution(Solution const& solution) const;

    /// The user's subproblem of a graph model (before merging) and its target vertex.
    [[nodiscard]] ISubproblem const& getSubproblem(model::GraphModelId id, model::VertexId target) const;

    /// The verdict of the ending line of a complete search that found a solution, by what the cost
    /// and the bound it shows reach: "optimal (within MIPGap or MIPGapAbs)" where they pass the gap
    /// test, otherwise "optimal (within the cost tolerance of 1e-6 relative, not within MIPGap or
    /// MIPGapAbs)": the search settled a node whose LP point it could not tell from the solution
    /// within the cost tolerance while the gaps asked for more (BranchNode::settledCostTolerance).
    [[nodiscard]] static char const* optimalVerdict(double cost, double bound, Settings const& settings);

    /// Domains are checked by checkModel before conversion, so this conversion does not fail.
    static model::Variable variableToVariable(IVariable const& variable);

private:
    /// Tests look at the network solver through this friend
    /// (tests/cpp/solver/ZerbinSolverTestAccess.hpp).
    friend struct ZerbinSolverTestAccess;

    void initializeModel(model::NetworkModel& networkModel, Deadline const& deadline);
    /// Names in the log each variable or subproblem whose bounds leave its integral domain no value.
    void logEmptyDomains();
    void initializeLinearModel(model::LinearModel& linearModel);
    void initializeGraphs(model::NetworkModel& networkModel, Deadline const& deadline);
    void initializeGraphModels(model::NetworkModel& networkModel, Deadline const& deadline);

    /// Graph i's instance (its type, or the refusal of the graph), given the constraints with terms
    /// on it.
    void initializeInstance(std::size_t i, std::vector<IConstraint const*> const& constraintsOnGraph);
    /// The log line "Solve ended: ..." that names how branch-and-price ended: optimal, infeasible,
    /// unbounded, or cut by TimeLimit with or without a solution.
    void logEnding();
    /// The cost of the best stored solution (what getSolution().cost reads), none without one.
    std::optional<double> bestCost();
    /// What the ending line tells after its verdict: ", cost C" when a solution was found (the best
    /// stored one's), then ", bound B" and, with a cost, ", gap G %"; ", no bound proven" where the
    /// search proved none.
    [[nodiscard]] static std::string endingFigures(std::optional<double> cost, double bound);

    IModel const& model;
    Logger& logger;
    Settings settings;
    concurrency::ThreadPool pool1;
    concurrency::ThreadPool pool2;
    std::unique_ptr<NetworkSolver> networkSolver;
    /// The factor of each master variable's LP column (model::columnScales): its value is s times
    /// the solver's.
    std::vector<double> columnScales;
    std::map<std::pair<model::GraphModelId, model::VertexId>, ISubproblem const*> subproblemMap;
    std::vector<std::unique_ptr<Instance>> instances;
    /// The deadline that cut the conversion short, if one did: presolve and the tree find it passed.
    std::optional<Deadline> conversionCut;
    /// Per graph: every edge cost is non-negative and every user row only limits its flow.
    std::vector<char> flowLimited;
    /// The items the conversion visits (graph entries of the constraints, subproblems, constraints
    /// read by each graph's sign test): tests check that it grows with the model's size, not with
    /// graphs times rows.
    std::atomic<std::uint64_t> setupVisits{0};
};
}  // namespace zerbin
