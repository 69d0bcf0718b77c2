#pragma once

#include "bnp/Bound.hpp"
#include "bnp/Column.hpp"
#include "bnp/DataMapper.hpp"
#include "bnp/LpBuilder.hpp"
#include "bnp/MasterPoint.hpp"
#include "bnp/PhaseOne.hpp"
#include "bnp/Pricer.hpp"
#include "bnp/Row.hpp"
#include "bnp/SolutionContainer.hpp"
#include "concurrency/ThreadPool.hpp"
#include "graph/GraphInterface.hpp"
#include "lp/LpInterface.hpp"
#include "model/GraphModel.hpp"
#include "model/Deadline.hpp"
#include "model/Logger.hpp"
#include "model/Settings.hpp"
#include "model/Timer.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

namespace zerbin
{
class BranchNode;
namespace master_detail
{
class IsolatedPricing;
}

/// Column generation for the LP relaxation of one branch node: solves the shared master LP, prices
/// new path columns, separates lazy rows, retires idle columns and rows, runs a phase I over
/// artificial columns while the LP is infeasible, raises the node's lower bound and offers integral
/// LP solutions to the solution pool. Every branch node owns one; the root's is also driven by the
/// dive.
///
/// Where each part is:
/// - MasterLoop.cpp: solve() and the steps of one iteration, the final verdict, the unbounded one;
/// - Master.cpp: the constructors, the LP solves, entering and leaving phase I (phase I's
///   artificial columns, stage and rescues are PhaseOne's), duals, row usage, the lower bound;
/// - MasterColumns.cpp: ageing and retirement of path columns, new columns from pricing (admitPath,
///   widened bounds), and the LP solution read back: the integrality test and the storing of an
///   integral LP solution in the pool (storeSolution, through SolutionCheck), the stored LP point;
/// - MasterHiddenPaths.cpp: the paths that pricing's best-first lists hide behind LP columns;
/// - MasterIntegralPoint.cpp: whether an unbounded relaxation has an integral point at all;
/// - MasterEndlessWalks.cpp: Binary walks that a free cycle makes endlessly many (an unbounded
///   master whose LPs are all bounded);
/// - MasterSeparation.cpp: lazy rows, separated in and retired;
/// - MasterReport.cpp: the iteration table;
/// - MasterNeighbourhoods.cpp: ng-route neighbourhoods (idle unless a graph model has set-up data).
///
/// What the tree and the dive rely on: a BranchNode constructs its Master (the root's with the
/// solve's shared state, a child's from its parent's) and calls solve(); the dive (PrimalHeuristic)
/// brackets its steps with setDiving(true) and setDiving(false) and calls solve() on the root's
/// Master after each of its bound changes. Nothing outside the Master calls the other public
/// members: they are the loop's steps, public so that the tests in tests/cpp/bnp drive each alone.
class Master
{
public:
    /// How solve() ended.
    enum class Outcome
    {
        /// Column generation converged in phase II.
        Converged,
        /// Column generation converged in phase I: the node's LP is infeasible.
        Infeasible,
        /// Stopped at the time limit.
        TimeLimitReached,
        /// The master LP is unbounded even with every lazy row in it: the model is unbounded (then
        /// the solution pool is marked unbounded and holds nothing).
        Unbounded
    };

    /// A cycle of a path: sorted distinct vertices.
    using Cycle = std::vector<model::VertexId>;
    using CycleSet = std::set<Cycle>;

    /// `start` is the solve's start. Every LP solve, pricing call and long step of its loop ends at
    /// the solve's one deadline, the one the LP was built with.
    Master(Logger& logger, Settings& settings, Timer::time_point start, concurrency::ThreadPool& pool1,
           concurrency::ThreadPool& pool2, lp::LpInterface& lp, SolutionContainer& solutions,
           Bound<std::less<void> >& globalUpperBound, Bound<std::greater<void> >& globalLowerBound,
           std::vector<model::Variable::Domain>& domains, std::vector<model::GraphModel>& graphModels,
           std::vector<model::GraphData>& graphData, DataMapper& dataMapper, BranchNode& node);
    /// The Master of a child node: same solve, fresh iteration count, value stores and pricing memory.
    Master(Master& parent, BranchNode& child);

    Master(Master const&) = delete;
    Master& operator=(Master const&) = delete;

    /// Column generation until nothing is added or the time limit is reached. The LP is left in
    /// phase II whatever the outcome, holding the node's columns and rows (the tree branches and
    /// the dive rounds on it). On Converged the node's local lower bound has been raised to the
    /// converged LP value (not while diving) and every integral LP solution met on the way has been
    /// offered to the pool; on Infeasible the node's LP has no feasible point; on Unbounded the pool
    /// is marked unbounded; TimeLimitReached proves nothing. An LP that the LP solver cannot decide
    /// throws lp::UndecidedLp, the LP left in phase II as well.
    Outcome solve();

    // Duals, ageing, bounds and phases.
    /// The LP's nonzero duals (NaN included), keyed by row-pool index, as pricing reads them.
    std::vector<Pricer::RowDual> getDuals();
    /// The same of another solved LP over the node's rows (a clone with columns added).
    [[nodiscard]] std::vector<Pricer::RowDual> dualsOf(lp::LpInterface const& solved) const;
    /// Marks the rows with a dual as used in this iteration (their ageing starts again).
    void registerRowUsage(std::vector<Pricer::RowDual> const& duals);
    /// Marks the path columns that are basic or nonzero in the LP solution as used in this
    /// iteration.
    void registerColUsage();
    /// The path columns in the LP left unused for more than Master_MinColInactity iterations
    /// (column-pool indices); master-variable columns never age.
    std::vector<unsigned> findUnusedColsToRemove();
    /// Raises the node's local lower bound to the LP value, rounded up to the bound granularity
    /// where that moves it by no more than tolerance::boundSnap;
    /// only on a converged phase-II LP, and never while diving.
    void updateLowerBound();
    /// The LP in its phase-I form: the big-M one with the columns' costs (PhaseOne::enterWithCosts),
    /// or without, on the violation alone (PhaseOne::enter).
    void changeToPhaseI(bool withCosts = true);
    /// The largest magnitude of a column's cost in the LP (0 for an LP without columns).
    [[nodiscard]] double largestLpCost();
    /// The LP back in phase II: artificial columns gone, costs restored (PhaseOne::leave).
    void changeToPhaseII();
    /// Whether the LP column is one of phase I's artificial columns.
    [[nodiscard]] bool isArtificial(int lpColumn) const;
    /// Takes the listed path columns out of the LP (each once), except those whose removal would
    /// remove or move a column with changed LP bounds; in phase I the artificial range follows.
    /// The list is left holding the columns actually removed.
    void retireColumns(std::vector<unsigned>& columnIndices);

    // Path columns and LP solutions.
    /// Prices and returns the column-pool indices of the columns to add to the LP: new path
    /// columns and pool columns out of the LP, each once and only when the LP prices it
    /// negative. A priced path that the pool holds already is never copied.
    std::vector<unsigned> generateColumns(std::vector<Pricer::RowDual> const& duals);
    /// The reduced cost that the current LP would give a path column that is not in it (cost 0 in
    /// phase I), from its coefficients as the LP builder would enter them.
    [[nodiscard]] double lpReducedCost(Column const& column);
    /// Whether the solved LP leaves one of these pool columns at its lower bound although the LP's
    /// own duals price it below zero (by more than tolerance::zero on the objective's scale).
    [[nodiscard]] bool refusesColumns(std::vector<unsigned> const& columnIndices);
    /// Stores the LP solution in the pool, and lowers the global upper bound to its cost, when the
    /// last solve was optimal, the LP is in phase II and integral, and SolutionCheck finds it keeps
    /// every row; else nothing.
    void storeSolution();
    /// Whether the LP solution may be stored: phase II and integral (isIntegral).
    bool isFeasibleSolution();
    /// Whether every integer-constrained column of a solved LP over the pool's columns (the shared
    /// LP in phase II or a clone of it) is integral within the integrality tolerance.
    bool isIntegral(lp::LpInterface const& solved);
    /// Whether the LP column may take a fractional value: a continuous master variable or a path
    /// of a continuous subproblem.
    bool isFeasibleLpCol(int lpColumn);
    /// Stores the LP's values, every nonzero one, as the solution check reads them.
    void storeLpSolution();
    /// Adds a path column's value to the stored LP point.
    void storePathContribution(Column const& column, double value);
    /// The graph model of that id.
    model::GraphModel& getGraphModel(model::GraphModelId id);

    // Lazy rows.
    /// Stores the LP point, then appends the pool's lazy rows outside the LP that it breaks
    /// (addedRows) and the lazy rows in the LP idle for Master_MinRowInactity iterations whose
    /// activity lies far inside their bounds (removedRows), each in pool order.
    void generateRows(std::vector<unsigned>& addedRows, std::vector<unsigned>& removedRows);
    /// Whether the activity lies far enough inside the row's bounds (Master_UnusedThreshold) for
    /// the row to leave the LP; an equality row, or an activity at a bound, is never unused.
    [[nodiscard]] bool isUnused(Row const& row, double activity) const;
    /// The row's value at the stored LP solution, counting every column as its LP coefficient does.
    [[nodiscard]] double rowActivity(Row const& row) const;
    /// generateRows' task for a lazy row outside the LP: appended when the stored point breaks it.
    void generateRowsViolationTask(unsigned rowIndex, std::vector<unsigned>& addedRows, std::mutex& addMutex);
    /// generateRows' task for an idle lazy row in the LP: appended when it is unused.
    void generateRowsUnusedTask(unsigned rowIndex, std::vector<unsigned>& removedRows, std::mutex& removeMutex);

    // Iteration table.
    /// One line of the iteration table (with its header every 20 lines), unless diving, at a node
    /// other than the root with Master_PrintOnlyRoot, or off the Master_PrintFreqency.
    void printStatus(Timer& timer, unsigned long newCols, unsigned long removedCols, unsigned long addedRows,
                     unsigned long removedRows);
    static constexpr char const* tableHeader
        = "  It|         GUB|         GLB|         LLB|         LLP|        LGap|  #col|  #row| #bind| #var+| "
          "#var-| #cut+| #cut-|    LPtime|  PricTime|  SepaTime|  NodeTime| TotalTime";

    /// Set by the dive while it runs column generation on this Master: the node's lower bound is
    /// then left alone and no iteration row is printed.
    void setDiving(bool on) noexcept { diving = on; }

    // Neighbourhoods (idle unless a graph model carries set-up data): cycles found in the LP's paths
    // (getCycles, within Master_NgSet_Alpha vertices) enlarge the neighbourhoods, and the columns
    // holding a forbidden cycle are retired. The tree and the dive use none of them.
    void addInitialNeighbours();
    bool updateNeighbours(std::vector<unsigned>& removedCols);
    void updateNeighbours(model::GraphModel& graphModel, std::vector<model::VertexId>&& vertices, CycleSet& cycles);
    static CycleSet getCycles(std::vector<model::VertexId> const& vertices, unsigned window);
    static std::pair<std::size_t, std::size_t> findCycle(std::vector<model::VertexId> const& vertices,
                                                         std::size_t first, std::size_t pos, unsigned window);
    static Cycle createCycle(std::vector<model::VertexId> const& vertices, std::size_t first, std::size_t last);
    static void createNeighbourhood(std::vector<std::vector<unsigned> >& neighbourhoods, Cycle const& cycle);
    static bool containForbiddenCycle(std::vector<model::VertexId>&& vertices, CycleSet const& cycles);
    void findColsContainingForbiddenCycle(model::GraphModel& graphModel, std::vector<unsigned>& removedCols,
                                          CycleSet const& cycles);
    template <class EdgeList> static std::vector<model::VertexId> getVertices(model::GraphModel const& graphModel,
                                                                               EdgeList const& edges);

private:
    /// Tests reach the loop's state through this friend (tests/cpp/bnp/MasterTestAccess.hpp).
    friend struct MasterTestAccess;

    enum class LpState
    {
        Optimal,
        Infeasible,  // phase I goes on
        Unbounded
    };
    // What one call of solve carries from iteration to iteration (MasterLoop.cpp).
    // One round of a closed part of a Binary subproblem's walks (MasterWalkTail.cpp).
    struct WalkRound
    {
        model::GraphModelId graphModelId;
        std::vector<unsigned> edges;
        bool operator==(WalkRound const&) const = default;
    };
    struct SolveRun
    {
        Timer timer;
        LpState state = LpState::Optimal;
        unsigned sepFrequency = 0;
        bool hasLazyRows = false;
        // The last neighbourhood update, made in an iteration in which the LP did not grow, changed
        // the neighbourhoods: separation waits.
        bool neighboursChanged = false;
        bool timeLimit = false;
        // Consecutive iterations whose new columns only lengthened held walks by a round, and the
        // rounds they went.
        unsigned tailIterations = 0;
        std::vector<WalkRound> tailRounds;
    };
    // One iteration's changes to the LP: the columns priced in, the rows separated in, and the idle
    // columns and rows to retire.
    struct LpChanges
    {
        std::vector<unsigned> newCols;
        std::vector<unsigned> removedCols;
        std::vector<unsigned> addedRows;
        std::vector<unsigned> removedRows;
        // New columns or a widened bound changed the LP.
        bool lpGrows = false;
    };

    // The steps of solve (MasterLoop.cpp).
    // Resets the per-call state, solves the LP as the node left it (phase I when it is not optimal),
    // offers its solution and sets up the neighbourhoods.
    void solveFirstLp(SolveRun& run);
    // Offers an optimal phase-II LP solution to the pool when the model has no lazy rows; with
    // them, a solution is offered once separation finds no lazy row violated.
    void offerLpSolution(SolveRun const& run);
    // One iteration of column generation: false when the loop ends (converged, time limit, or the
    // master found unbounded).
    bool runIteration(SolveRun& run);
    // Prices the columns to add into newCols; false when the time limit cut pricing short.
    bool priceColumns(Timer& timer, std::vector<Pricer::RowDual> const& duals, std::vector<unsigned>& newCols);
    // Separates lazy rows when separation is due; true when column generation has converged:
    // separation was due and neither it nor pricing changed the LP.
    bool separate(SolveRun& run, LpChanges& changes);
    // After convergence: phase I tries a rescue and the loop goes on (true), or the loop ends with
    // the node's bound and solution settled (false).
    bool handleConvergence(SolveRun& run, LpChanges const& changes);
    // Prices the paths that pricing's margin left out, with the margin narrowed, into leftOut;
    // false when the time limit cut pricing short.
    bool priceLeftOut(SolveRun& run, LpChanges& leftOut);
    // Logs, once per node, that column generation stopped on a stalled pricing.
    void reportStall();
    // Retires idle columns and rows (when mayRetire allows), then adds the new rows and columns.
    void applyLpChanges(LpChanges& changes);
    // Solves the changed LP in its phase, moving between phases as the LP's state demands. Where
    // columnsOnly (no row entered or left), the last basis is still primal feasible, or nearly:
    // columns that entered or left at 0 change no basic value (a widened bound may move a column
    // that sat at it, which the primal simplex repairs from there). A phase-II LP is then solved by
    // the primal simplex from that basis, column generation's textbook re-solve; the dual simplex
    // from the same basis first has to undo the new columns' dual infeasibility (on a
    // multi-commodity flow of 2,280 rows, 250 to 1,600 iterations for a handful of new columns).
    void solveChangedLp(SolveRun& run, bool columnsOnly);
    // Solves the LP again from scratch where its solve refused the new columns (refusesColumns);
    // false where it refuses them still in phase II, and std::runtime_error in phase I (where
    // stopping would read as a proof of infeasibility).
    bool takeNewColumns(SolveRun& run, std::vector<unsigned> const& newCols);
    void printIteration(Timer& timer, LpChanges const& changes);
    // Prints the iteration's line and counts the iteration.
    void closeIteration(Timer& timer, LpChanges const& changes);
    // Logs the end of the loop and returns its outcome, leaving the LP in phase II.
    Outcome finalVerdict(SolveRun const& run);
    // Logs the unbounded verdict and marks the solution pool unbounded.
    Outcome declareUnbounded();
    // Phase I after a phase-II LP that was not optimal; with mayLeave, returns through leavePhaseI
    // when phase I finds the LP feasible. With costs, it starts as a big-M phase; after an
    // unbounded LP it weighs the violation alone from the start.
    LpState enterPhaseI(Timer& timer, bool mayLeave, bool withCosts = true);
    // Phase II after phase I found the LP feasible. The LP solver's verdict on the phase-II LP
    // decides: infeasible goes back to phase I; unbounded takes the lazy rows the LP lacks and is
    // solved again, and only with none left is the LP reported unbounded.
    LpState leavePhaseI(Timer& timer);
    // Back to phase I from a phase-II LP that the LP solver refused (stage: phase I's stage when it
    // was left): in the big-M stage again unless a proof of infeasibility was found, which phase I
    // then prices on once (PhaseOne::keepProof).
    LpState refuseLp(Timer& timer, PhaseOne::Stage stage, bool proved, std::vector<double>& proof);
    // The state of an LP that the LP solver calls unbounded with every lazy row in it; throws
    // lp::UndecidedLp where the search's lower bound, finite, says that no LP of the search is.
    [[nodiscard]] LpState unboundedLp() const;
    // The state of an LP that the LP solver calls unbounded with every lazy row in it, judged again
    // with the strict feasibility tolerance first where it was not (strictForVerdict): only an LP
    // that is unbounded then is unboundedLp; one that is infeasible then goes to phase I.
    LpState unboundedLpStrictly(Timer& timer);
    // Solves a phase-I LP: true when optimal, false when crossing column bounds make it
    // infeasible; an unbounded phase-I LP is a failure of the LP and throws.
    bool solvePhaseI(Timer& timer, Timer::Type type);
    // After phase I converged short of feasibility: tries the rescue that phase I hands out next
    // (PhaseOne::nextRescue), leaving phase I where the LP it solves is feasible; false when none
    // is left and the node's LP is infeasible.
    bool rescuePhaseI(SolveRun& run);
    // Whether some row of the pool has coefficients more than PhaseOne::renewDualsSpread apart.
    [[nodiscard]] bool rowsSpreadWide() const;
    // Whether the solved LP's point, read within its bounds, meets every row of the LP within the
    // row's tolerance (Row::isViolatedBy), which the LP solver judges on a scaling of its own.
    [[nodiscard]] bool lpPointHolds() const;
    // Whether the LP's columns hold an integral solution of the model: a depth-first search on
    // their bounds over a clone with every cost 0 (so an unbounded LP answers too), within a
    // budget of LP solves; false when it gives up.
    bool hasIntegralPoint();
    bool searchIntegralPoint(lp::LpInterface& probe, unsigned& budget);
    // Solves the LP, charging the time to type when a timer is given; remembers whether the
    // solution is optimal, since only an optimal LP solution may be stored. With primalSimplex,
    // by the primal simplex from the last basis (see solveChangedLp).
    bool solveLp(Timer* timer, Timer::Type type, bool primalSimplex = false);
    // The same for a phase-II solve from scratch without the LP solver's presolve
    // (LpInterface::solveAfresh), charged to LP2.
    bool solveLpAfresh(Timer& timer);
    static void removeDuplicates(std::vector<unsigned>& indices);
    // Drops retirement candidates that would remove or move a column whose LP bounds were changed.
    void keepBoundChangedColumns(std::vector<unsigned>& removedCols);
    // Calls visit(poolIndex, column) for every LP column that is not artificial, in LP order.
    template <class Visit> void forEachLpColumn(Visit&& visit);

    // Widens the upper bound of a non-Binary path column in the LP that sits at that bound with a
    // negative reduced cost (possible only in phase I, where the artificials let a column pass its
    // convexity row); the bound is no model bound, and widening does what a copy of the column
    // would. True when the LP changed.
    bool widenAtUpperBound(unsigned columnIndex);
    // The LP column sits at its upper bound and the LP prices it negative.
    [[nodiscard]] bool atUpperPricedNegative(int lpColumn) const;
    // Takes a priced path: a new column or a pool column back into the LP when the LP prices it
    // negative (appended to result), else the column in the LP widened (widenAtUpperBound) or
    // noted in pricedInLp. Throws DeadlineReached once the solve's TimeLimit has passed.
    void admitPath(model::GraphModelId graphModelId, PricingPath const& path, std::vector<unsigned>& result,
                   std::vector<unsigned>& pricedInLp);
    // When the pricer returned only paths that the LP holds or prices non-negative: prices each
    // graph model alone and looks past columns at their upper bound (MasterHiddenPaths.cpp).
    void findHiddenColumns(std::vector<Pricer::RowDual> const& duals, std::vector<unsigned>& result);
    // The targets whose best priced path (pricedInLp holds the priced columns in the LP, least
    // reduced cost first) is a column at its upper bound in the LP with a negative reduced cost,
    // unless the target is proven.
    std::vector<std::pair<model::GraphModelId, std::uint64_t> > targetsBehindBounds(
        std::vector<unsigned> const& pricedInLp);
    // The best path of the target outside the LP, as a column to add (new or back from the pool),
    // when the LP prices it negative; found past the target's paths that the LP holds.
    std::optional<unsigned> searchPastBoundedColumns(master_detail::IsolatedPricing& isolated,
                                                   model::GraphModelId graphModelId, std::uint64_t targetIndex);
    // Whether some of the columns (pool indices) is a walk of a Binary subproblem that a cycle makes
    // endless (MasterEndlessWalks.cpp): with a closed part between two visits of a vertex that costs
    // nothing or less and leaves every bounded resource as it was, and such that more of these walks
    // (each round more is a new column) keep every row at a falling cost, as they are or with the
    // master variables and the LP's paths of other subproblems moved within their bounds. The master
    // is unbounded then although no LP of its columns is.
    // With report, the finding is logged.
    bool hasEndlessWalks(std::vector<unsigned> const& columnIndices, bool report = true);
    // What one call of hasEndlessWalks gathers once for all its columns (MasterEndlessWalks.cpp).
    struct EndlessWalkSearch;
    bool isEndlessWalk(Column const& column, EndlessWalkSearch& search);
    // After hasEndlessWalks in phase II: every lazy row enters the LP, and the state is Unbounded
    // once the LP is feasible with all of them (else phase I goes on).
    LpState afterEndlessWalks(Timer& timer);
    /// The pool's lazy rows that are not in the LP, by pool index.
    [[nodiscard]] std::vector<unsigned> lazyRowsOutsideLp() const;
    // Column generation that only lengthens walks by a round (MasterWalkTail.cpp). The rounds by
    // which every new column lengthens a walk that the pool holds (a closed part of no cost that
    // repeats freely); empty where some new column is no such walk.
    std::vector<WalkRound> roundsAdded(std::vector<unsigned> const& columnIndices);
    // Follows such a tail: after walkTailIterations iterations of it, phase I's big-M stage drops
    // the real costs, and phase II bounds the node's LP by the LP with the rounds as columns (see
    // boundWithRounds). True where column generation ends: the bound closes the node, or the LP
    // lies within tolerance::zero of it.
    bool followWalkTail(SolveRun& run, std::vector<unsigned> const& newCols);
    // The value of the LP with each round as a column of its own (cost and row terms of one round,
    // from 0 without bound), where pricing on its duals finds no path: then a lower bound of the
    // node's LP over every walk. Nothing where it has none.
    std::optional<double> boundWithRounds(std::vector<WalkRound> const& rounds);
    // The walks of the target's path columns in the LP, by their edges.
    std::vector<std::vector<unsigned> > lpWalks(model::GraphModelId graphModelId, std::uint64_t targetIndex);
    // Whether no walk outside the columns that `solved` holds at their upper bounds prices below
    // zero on these duals of its rows (pricing's acceptance margin aside), every graph model priced
    // alone and past such columns (MasterHiddenPaths.cpp).
    bool noWalkPricesNegative(lp::LpInterface const& solved, std::vector<Pricer::RowDual> const& duals);
    // Raises the node's lower bound to z, rounded up to tolerance::boundGranularity where that
    // moves it by no more than tolerance::boundSnap.
    void raiseLowerBound(double z);
    // Whether an iteration at LP objective z may retire columns and lazy rows: only when z lies
    // below the objective at the previous retirement of the same phase in this call of solve, so
    // that what retirement removes cannot return while the objective stands still.
    bool mayRetire(double z);

    Logger& logger;
    Settings& settings;
    /// The start of the whole solve: the origin of TimeLimit and of the TotalTime column.
    Timer::time_point start;
    Deadline const& deadline;
    Timer::time_point iterationStart{};
    concurrency::ThreadPool& pool;
    lp::LpInterface& lp;
    SolutionContainer& solutions;
    Bound<std::less<void> >& globalUpperBound;
    Bound<std::greater<void> >& globalLowerBound;
    std::vector<model::Variable::Domain>& domains;
    std::vector<model::GraphModel>& graphModels;
    std::vector<model::GraphData>& graphData;
    DataMapper& dataMapper;
    LpBuilder lpBuilder;
    Pricer pricer;
    PhaseOne phaseI;
    std::uint32_t iteration = 0;
    // The stored LP solution, by which lazy rows are separated: the point the solution check
    // measures rows on, so a lazy row reads the same values in both.
    MasterPoint lpPoint;
    BranchNode& node;
    bool diving = false;

    bool lastSolveOptimal = true;
    // The LP is solved strictly for the rest of this solve because an unbounded verdict was judged
    // again so (unboundedLpStrictly); solve() leaves it with the usual tolerance again.
    bool strictForVerdict = false;
    // The last pricing returned paths, but none that the LP lacks or prices negative.
    bool pricingStalled = false;
    // The last pricing widened a column bound: the LP changed although no column was added.
    bool boundsWidened = false;
    // The stall has been logged (once per node).
    bool stallReported = false;
    // Objective at the last retirement in phase II and in phase I, during one call of solve.
    std::array<double, 2> retiredAt{};
};

template <class EdgeList>
std::vector<model::VertexId> Master::getVertices(model::GraphModel const& graphModel, EdgeList const& edges)
{
    if (edges.empty())
        throw std::length_error("Path without edges");
    std::vector<model::VertexId> vertices;
    vertices.reserve(edges.size() - 1);
    for (std::size_t k = 1; k < edges.size(); ++k)
        vertices.push_back(graphModel.graph->getFromVertex(model::EdgeId(edges[k])));
    return vertices;
}
}  // namespace zerbin
