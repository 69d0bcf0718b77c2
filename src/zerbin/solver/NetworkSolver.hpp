#pragma once

#include "bnp/Bound.hpp"
#include "bnp/DataMapper.hpp"
#include "bnp/SolutionContainer.hpp"
#include "concurrency/ThreadPool.hpp"
#include "lp/LpInterface.hpp"
#include "model/Deadline.hpp"
#include "model/GraphModel.hpp"
#include "model/Logger.hpp"
#include "model/NetworkModel.hpp"
#include "model/Settings.hpp"
#include "preprocessing/GraphModelMapper.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace zerbin
{
/// The presolve and branch-and-price state of one solve: merges resource-free graph models,
/// reduces the graphs, disables graph models cut off by the reduction, rewrites the constraints
/// onto the reduced graphs, builds the initial master problem and runs the tree.
class NetworkSolver
{
public:
    NetworkSolver(Logger& logger, Settings& settings, concurrency::ThreadPool& pool1,
                  concurrency::ThreadPool& pool2, std::unique_ptr<model::NetworkModel>&& networkModel);
    ~NetworkSolver();

    NetworkSolver(NetworkSolver const&) = delete;
    NetworkSolver& operator=(NetworkSolver const&) = delete;

    /// Names the solve's one deadline, which presolve, the LP and the tree read: the driver names
    /// it from the solve's start and TimeLimit before presolve (tests name one that passes at a
    /// chosen read). Until then nothing is limited.
    void setDeadline(Deadline const& solveDeadline);
    /// The solve's deadline.
    [[nodiscard]] Deadline const& getDeadline() const { return deadline; }

    /// Merging, preprocessing, disabling, target refresh, constraint rewriting, initial master.
    /// The deadline can cut it short (between two steps, between the graph models of
    /// preprocessing, or within one graph's preprocessing); then the network solver holds no master, and solve() solves nothing.
    void presolve();
    /// Branch-and-price from `start`, the solve's start, ended by an empty tree or the deadline.
    /// Where no deadline was named, it is `start` plus TimeLimit.
    void solve(std::chrono::system_clock::time_point start);

    // What the driver reads back after solve.
    /// The graph model of an inner id (no range check), for the paths of solutions.
    [[nodiscard]] model::GraphModel const& getGraphModel(model::GraphModelId id) const
    {
        return graphModels[static_cast<std::size_t>(id)];
    }
    /// The pool of integer solutions found (the driver sorts it before converting).
    [[nodiscard]] SolutionContainer& getSolutions() { return solutions; }
    /// The global upper bound: the cost of the best solution found, +infinity before the first.
    [[nodiscard]] double getUpperBound() const { return globalUpperBound.get(); }
    /// The lower bound the search has proved for the whole model: -infinity before the root's
    /// column generation converges, +infinity once every node is shown infeasible.
    [[nodiscard]] double getLowerBound() const { return globalLowerBound.get(); }
    /// The subproblem and target behind each inner graph model's target (graph models merged).
    [[nodiscard]] GraphModelMapper const& getGraphModelMapper() const { return graphModelMapper; }

    /// Rewrites one graph's terms onto the reduced graph of `mapper`: absorbed vertices move onto
    /// their chain's edge, removed items are dropped, edge terms are summed per inner edge.
    static void updateGraphExprTerms(model::LinearGraphExpr& expr, GraphMapperInterface const& mapper);

private:
    /// Tests look at the presolved state through this friend
    /// (tests/cpp/solver/NetworkSolverTestAccess.hpp).
    friend struct NetworkSolverTestAccess;

    Logger& logger;
    Settings& settings;
    concurrency::ThreadPool& pool1;
    concurrency::ThreadPool& pool2;
    /// The solve's one deadline; the LP, built with it, and the tree refer to it.
    Deadline deadline;
    bool deadlineNamed = false;
    /// Set once presolve ran to its end.
    bool presolved = false;
    std::unique_ptr<model::NetworkModel> networkModel;
    std::vector<model::Variable::Domain> domains;
    // The graph records before the graph models: a graph model refers to its graph container, so
    // the containers are destroyed after the graph models.
    std::vector<model::GraphData> graphData;
    std::vector<model::GraphModel> graphModels;
    SolutionContainer solutions;
    Bound<std::less<void> > globalUpperBound;
    Bound<std::greater<void> > globalLowerBound;
    DataMapper dataMapper;
    GraphModelMapper graphModelMapper;
    std::unique_ptr<lp::LpInterface> lp;
    /// The items presolve visits (graph models, the graph and subproblem entries of each
    /// constraint and row): tests check that it grows with the model's size, not with rows times
    /// graphs.
    mutable std::atomic<std::uint64_t> setupVisits{0};

    void collapseGraphModels();
    void preprocess(Deadline const& deadline);
    void disableGraphs();
    void updateConstraints();
    /// False when the deadline passed between the set-up of two graph models' pricers; the master
    /// is then not built.
    bool initialize();
    void initilizeMasterCols(std::vector<model::Variable>& variables);
    void initilizeRows(std::vector<model::ConstraintDense>& dense, std::vector<model::ConstraintSparse>& sparse);
    template <class Lower, class Upper, class Count, class Starts, class Index, class Value>
    void initilizeMasterRows(std::vector<model::ConstraintDense>& dense, std::vector<model::ConstraintSparse>& sparse,
                             Lower& lower, Upper& upper, Count& entryCount, Starts& starts, Index& index,
                             Value& value);
    template <class Lower, class Upper, class Count, class Starts>
    void initilizeGraphConvexityRows(Lower& lower, Upper& upper, Count& entryCount, Starts& starts);
    void buildEdgeToRowExpressionMap();

    template <class Constraint>
    void updateConstraintTask(Constraint& constraint, std::vector<std::int32_t> const& graphIdTable,
                              std::vector<GraphMapperInterface const*> const& mappers, std::size_t numGraphs) const;
    /// The constraint's terms moved onto the inner graph models and the reduced, renumbered graphs.
    template <class Constraint>
    void reduceConstraintTerms(Constraint& constraint, std::vector<std::int32_t> const& graphIdTable,
                               std::vector<GraphMapperInterface const*> const& mappers, std::size_t numGraphs) const;
    template <class Constraint, class Lower, class Upper, class Count, class Starts, class Index, class Value>
    void initilizeMasterRow(Constraint& constraint, double infinity, Lower& lower, Upper& upper, Count& entryCount,
                            Starts& starts, Index& index, Value& value, int& lpRow);
};
}  // namespace zerbin
