#pragma once

#include "model/Expression.hpp"
#include "model/IConstraint.hpp"
#include "model/IEdge.hpp"
#include "model/IGraph.hpp"
#include "model/IResource.hpp"
#include "model/ISolution.hpp"
#include "model/ISubproblem.hpp"
#include "model/ITerm.hpp"
#include "model/IVariable.hpp"
#include "model/IVertex.hpp"
#include "model/Ids.hpp"
#include "model/BackgroundRelease.hpp"
#include "model/ModelTag.hpp"
#include "model/Settings.hpp"

#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zerbin
{
class ConsoleRelay;
class Logger;
class ZerbinSolver;

/// The model a user builds (graphs, subproblems, master variables, constraints), its parameters,
/// the logger and solve driver of its latest solve, and the solutions read back. Records are only
/// appended; each keeps its address for the model's lifetime, and its id is its position. Every
/// record stored carries the model's tag, by which the Python module refuses records of another
/// model; here records are plain values (a constraint copied from an equal model is taken), and
/// the solve checks that every id names a record of this model.
class IModel
{
public:
    IModel();
    virtual ~IModel();

    IModel(IModel const&) = delete;
    IModel& operator=(IModel const&) = delete;

    /// Stores a graph under the next graph id, writing that id into every edge.
    IGraph& addGraph(std::vector<double>&& costs, std::vector<IEdge>&& edges, std::vector<IResource>&& resources);
    ISubproblem& addSubproblem(IGraph const& graph, VertexId source, VertexId target, double obj, double lb,
                               double ub, IVariable::Domain domain);
    IVariable& addVariable(double obj, double lb, double ub, IVariable::Domain domain);
    IConstraint& addConstraint(std::vector<ITerm<VariableId>>&& masterExpr,
                               std::vector<ITerm<SubproblemId>>&& subproblemExpr,
                               std::unordered_map<GraphId, LinearGraphExpr>&& graphExprs, IConstraint::Sense sense,
                               double rhs, bool lazy);
    /// Stores the rows in order under the next constraint ids, each with its own lazy flag: all of
    /// them or, when storing one fails (memory), none.
    void addConstraints(std::vector<IConstraint>&& rows);
    /// Stores the constraint under the next constraint id; the argument keeps its own id.
    IModel& operator+=(IConstraint&& constraint);
    IModel& operator+=(IConstraint const& constraint);

    void setParam(std::string_view name, bool value);
    void setParam(std::string_view name, unsigned value);
    void setParam(std::string_view name, double value);

    /// Solves the whole current model; true when at least one solution was found. With a
    /// `console` relay the solve's console lines go to it, and its owner finishes it; without one
    /// they go to standard output through a relay of the solve's own, finished before solve()
    /// returns (the log file is the same either way). TimeLimit, and every time the log prints,
    /// count from `called`: the moment the caller asked for the solve (a caller that first waited
    /// for another solve passes the start of its wait).
    bool solve(std::shared_ptr<ConsoleRelay> console = nullptr,
               std::chrono::system_clock::time_point called = std::chrono::system_clock::now());

    /// The solutions of the latest solve (none before the first solve or after a failed one). The
    /// model keeps only the latest solve's solutions: a record read through getSolution or
    /// getSolutions stays valid until the solutions of a later solve are read, unless a holder of
    /// sharedSolutions() keeps them.
    std::size_t getNumSolutions();
    /// Solution i, or null when i is not below the number of solutions.
    ISolution const* getSolution(std::size_t i);
    std::vector<ISolution> const& getSolutions();
    /// The latest solve's solutions, shared: they stay alive, also across later solves, as long as
    /// the result or a copy of it does (its records point into this model, which must outlive them).
    std::shared_ptr<std::vector<ISolution> const> sharedSolutions();
    /// Solution i alone, shared as sharedSolutions() shares all (null when i is not below the
    /// number of solutions); only this one is put in the user's terms.
    std::shared_ptr<ISolution const> sharedSolution(std::size_t i);

    /// In a child made by fork() while this model was being solved (ForkRule): lets go of the
    /// solve's driver and logger without destroying them (deliberately leaked: their worker and log
    /// threads were the parent's, and destroying them would wait for those threads for ever), and
    /// of the solve's solutions, which it never stored. The model's records and parameters stay;
    /// its next solve starts from them.
    void abandonSolve() noexcept;

    /// The tag written into every record this model stores.
    [[nodiscard]] ModelTag tag() const noexcept { return tag_; }

    [[nodiscard]] std::deque<IGraph> const& graphs() const noexcept { return graphs_; }
    [[nodiscard]] std::deque<ISubproblem> const& subproblems() const noexcept { return subproblems_; }
    [[nodiscard]] std::deque<IVariable> const& variables() const noexcept { return variables_; }
    [[nodiscard]] std::deque<IConstraint> const& constraints() const noexcept { return constraints_; }
    [[nodiscard]] Settings const& settings() const noexcept { return *settings_; }

private:
    void updateSolutions();
    // Solution i of the cache in the user's terms, converted on its first read: reading a count or
    // one solution costs no more than what it reads (a solve may store many solutions of long walks).
    ISolution const& convertedSolution(std::size_t i);
    void convertEverySolution();

    // Members are destroyed in reverse order: the solve driver, which refers to the logger and to
    // the user's records, is declared last so that it goes first.
    std::unique_ptr<Logger> logger_;
    std::unique_ptr<Settings> settings_;
    std::deque<IGraph> graphs_;
    std::deque<ISubproblem> subproblems_;
    std::deque<IVariable> variables_;
    std::deque<IConstraint> constraints_;
    // The latest solve's solutions. Every solve starts a new cache; an earlier one lives on only
    // while somebody holds it through sharedSolutions(), so that re-solving does not pile them up.
    std::shared_ptr<std::vector<ISolution>> solutions_;
    // Which entries of solutions_ hold their solution yet (the others are empty until read); the
    // entries never move, so a holder of one stays valid while others are filled in.
    std::vector<bool> solutionConverted_;
    bool solutionsStale_ = false;
    ModelTag const tag_ = newModelTag();
    // Frees the drivers of earlier solves off the next solve's clock.
    BackgroundRelease release_;
    std::unique_ptr<ZerbinSolver> solver_;
};

/// The crash-signal handler for SIGFPE and SIGSEGV installed by IModel::solve: writes the signal's
/// text to standard output and to the latest solve's log file, then hands the signal to the
/// handler that was installed before and raises it again. Async-signal-safe.
extern "C" void signalHandler(int signal);

/// Writes `text` and a line break with write(2) to standard output and to the log file of
/// zerbin::logger (when set), then restores the previous handler of `signal` and raises it again.
void reportSignal(std::string_view text, int signal) noexcept;

/// Installs signalHandler for SIGFPE and SIGSEGV (remembering the handlers it replaces, once).
void installSignalHandlers();
}  // namespace zerbin
