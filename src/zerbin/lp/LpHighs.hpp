#pragma once

#include "lp/HighsBasisGuard.hpp"
#include "lp/LpInterface.hpp"
#include "pricing/PricingLimits.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zerbin
{
class Logger;
namespace concurrency
{
class ThreadPool;
}
}  // namespace zerbin

namespace zerbin::lp
{
/// The master LP over one HiGHS instance, driven through HiGHS's C interface. The result vectors
/// (primal values, reduced costs, duals) are copies owned by this object: they are refreshed after
/// every solve and kept sized to the current LP across additions and deletions, so readers never
/// index past their end. Row bounds are mirrored the same way. The model and its changes are in
/// LpHighs.cpp, clones and their options in LpHighsCopy.cpp, HiGHS's basis in LpHighsBasis.cpp, the
/// row bounds HiGHS is given in LpHighsRows.cpp, the solves and their verdicts in LpHighsSolve.cpp,
/// the retries of an undecided LP in LpHighsRescue.cpp and its relaxation in LpHighsArtificial.cpp,
/// trial copies in LpHighsTrial.cpp and proofs of infeasibility in LpHighsProof.cpp.
class LpHighs final : public LpInterface
{
public:
    /// The opaque basis record handed out by getBasis: HiGHS basis statuses per column and row.
    struct Basis
    {
        std::vector<int> colStatus;
        std::vector<int> rowStatus;
        bool valid = false;
    };

    /// logger and pool are kept for clones only; `deadline` bounds every solve (LpInterface).
    LpHighs(Logger& logger, concurrency::ThreadPool& pool, Deadline const& deadline);
    ~LpHighs() override;

    LpHighs(LpHighs const&) = delete;
    LpHighs& operator=(LpHighs const&) = delete;

    void addRows(int count, const double* lower, const double* upper, int nonzeros, const int* starts,
                 const int* indices, const double* values) override;
    void addRow(double lower, double upper, int nonzeros, const int* indices, const double* values) override;
    void addCols(int count, const double* costs, const double* lower, const double* upper, int nonzeros,
                 const int* starts, const int* indices, const double* values) override;

    [[nodiscard]] int getNumRows() const override;
    [[nodiscard]] int getNumCols() const override;

    void deleteRows(std::vector<int>& mask) override;
    void deleteCols(std::vector<int>& mask) override;
    void deleteCols(int from, int to) override;

    void setColObjs(int from, int to, const double* costs) override;
    void setColBounds(int column, double lower, double upper) override;
    void setRowBounds(int row, double lower, double upper) override;
    [[nodiscard]] double getColLower(int column) const override;
    [[nodiscard]] double getColUpper(int column) const override;

    [[nodiscard]] const std::vector<double>& getColSol() const override { return colValue_; }
    [[nodiscard]] std::vector<int> getBasicVariables() const override;
    [[nodiscard]] const std::vector<double>& getReducedSol() const override { return colDual_; }
    [[nodiscard]] const std::vector<double>& getDualSol() const override { return rowDual_; }
    [[nodiscard]] const std::vector<double>& getRowLower() const override { return rowLower_; }
    [[nodiscard]] const std::vector<double>& getRowUpper() const override { return rowUpper_; }

    bool solve() override;
    bool solveAfresh() override;
    bool solveStrictly(bool strictly) override;
    [[nodiscard]] bool solvesStrictly() const override { return strict(); }
    bool loosenRows() override;
    [[nodiscard]] bool rowsLoosened() const override { return rowsLoosened_; }
    bool infeasibilityProof(std::vector<double>& multipliers, double largest) override;
    [[nodiscard]] Status getStatus() const override { return status_; }
    [[nodiscard]] std::unique_ptr<LpInterface> clone(StartBasis basis = StartBasis::Keep) const override;
    /// A clone solved once as it is, so that HiGHS scales it as this LP (not as the LP of its first
    /// trial, which may have a row more), then set back to this LP's basis (resetTrial).
    [[nodiscard]] std::unique_ptr<LpInterface> trialCopy() const override;
    bool resetTrial() override;
    [[nodiscard]] std::vector<std::uint64_t> trialStateKey() const override;
    void preferPrimalSimplex(bool primal) override;
    void handOverToPrimalSimplexAfter(int dualIterations) override;
    [[nodiscard]] bool handedOverToPrimalSimplex() const override { return handedOver_; }
    void writeModel(const std::string& fileName) const override;
    [[nodiscard]] double getInfinity() const override;
    [[nodiscard]] double getObjectiveValue() const override;
    [[nodiscard]] const void* getBasis() const override;
    void setBasis(const void* basis) override;
    void clearSolver() override;
    /// The simplex iterations of every HiGHS run of this LP so far (retries and second solves
    /// included): the LP solver's work, as it counts it.
    [[nodiscard]] long long simplexIterations() const { return simplexIterations_; }

private:
    void appendRowBounds(int from);
    /// The current basis, read under readMutex_ (other threads may read it at the same time).
    [[nodiscard]] Basis basisCopy() const;
    /// Fills `basis` with HiGHS's current basis (invalid when HiGHS has none); the caller holds
    /// readMutex_.
    void readBasis(Basis& basis) const;
    /// Holds the label memory budget's share for the LP as it is now with the given nonzeros and
    /// rows or columns more (its rows, columns and nonzeros in HiGHS, its basis factors and this
    /// object's copies of the results): called before HiGHS adds them, so that LabelMemoryExhausted
    /// leaves the LP as it was, and after deletions.
    void chargeModel(std::int64_t extraNonzeros = 0, std::int64_t extraLines = 0);
    /// The LP as HiGHS holds it, column-wise (Highs_getLp); the caller holds readMutex_.
    struct Model
    {
        int numCol = 0;
        int numRow = 0;
        int numNz = 0;
        int sense = 0;
        double offset = 0.0;
        std::vector<double> cost, colLower, colUpper, rowLower, rowUpper, value;
        std::vector<int> start, index, integrality;
    };
    [[nodiscard]] Model readModel() const;
    /// The value of every HiGHS option but the time limit, which each run sets afresh from the
    /// deadline, appended to `key` (trialStateKey).
    void appendOptions(std::vector<std::uint64_t>& key) const;
    /// Whether the LP is solved strictly (solveStrictly).
    [[nodiscard]] bool strict() const;
    /// Gives HiGHS the bounds of rows from..to-1, as recorded, or widened. For a strict solve:
    /// a row divided by its scale has its bound and coefficients rounded apart, so that a point
    /// meeting the row exactly with its values at their bounds can need a value some 1e-10 past
    /// its bound, which the strict tolerance refuses (a feasible node called infeasible). Each
    /// bound is widened by a few units in its last place, at most rowBoundSlackMax. Once the rows
    /// are loosened (loosenRows), by as many units, at most loosenedRowSlackMax. Returns HiGHS's
    /// status.
    int passRowBounds(int from, int to);
    /// Drops the state of HiGHS's simplex (see resetTrial) and installs `basis`.
    void restartSimplexFrom(Basis const& basis);
    /// Drops HiGHS's solver state (Highs_clearSolver), counted in solverRestarts.
    void clearHighsSolver();
    void resizeResults();
    void compactColumns(std::vector<int> const& mask);
    void readColBounds(int column, double& lower, double& upper) const;
    /// Which rescues of an undecided LP a run may use (rescue): the runs from scratch alone, or
    /// the relaxations after them as well, whose results the LP then holds (objectiveHeld_).
    enum class Rescues
    {
        Runs,
        All
    };
    /// Runs HiGHS and returns its model status, rescued (rescue) where HiGHS leaves the LP undecided.
    /// A status that is no verdict after the rescues throws (verdictOf's errors); the deadline
    /// throws DeadlineReached.
    int run(Rescues rescues = Rescues::All);
    /// One Highs_run, handed the deadline's time left (infinite without a limit), its iterations
    /// counted, through the basis guard; its HiGHS status.
    int runWithinDeadline();
    /// The first run of a solve: the dual simplex within the iterations handOverToPrimalSimplexAfter
    /// allows, then the primal simplex from the same start where they did not suffice.
    int runFirst();
    /// The model status of the last run, `status` its HiGHS status (set to ok where a solution that
    /// HiGHS calls unknown is taken as the optimum it is).
    int modelStatusOf(int& status);
    /// The ways of deciding an LP that a run left undecided, in the order rescue() tries them.
    enum class Rescue
    {
        /// The LP run again from scratch, as it is...
        Afresh,
        /// ...without presolve...
        WithoutPresolve,
        /// ...by the simplex variant it does not use...
        OtherSimplex,
        /// ...with the rows loosened (loosenRows; not where they are already)...
        Loosened,
        /// ...solved as its relaxation with costed artificial columns (solveWithArtificials)...
        Relaxation,
        /// ...and with the violation alone (solveViolationAlone).
        ViolationAlone
    };
    /// Rescues an LP that the last run left undecided (or that it failed on, or found unbounded along
    /// a ray that breaks a row): the ways of Rescue in order, each where the ones before left it so.
    /// Returns the model status where they end, `status` the HiGHS status that goes with it.
    int rescue(int& status, int modelStatus, Rescues rescues);
    /// Whether the LP, after a run that ended with these statuses, still needs the given way.
    [[nodiscard]] bool leftUndecided(Rescue way, int status, int modelStatus) const;
    /// Runs HiGHS once more from scratch, the given way (one of the runs); returns the run's status.
    int runAgain(Rescue way);
    /// What HiGHS's primal ray of an LP it called unbounded is to the LP as written: none (HiGHS
    /// gives none), one that holds (the objective falls along it and no row or column bound stops
    /// it), or one that breaks a row or bound.
    enum class Ray
    {
        None,
        Holds,
        Breaks
    };
    /// The primal ray checked on the LP's first `ownColumns` columns, those behind them (artificial
    /// ones) left out of it.
    [[nodiscard]] Ray checkRay(int ownColumns) const;
    /// Whether every column of the LP has a finite lower and upper bound: then it has no ray.
    [[nodiscard]] bool everyColumnBounded() const;
    /// Copies the last run's values, reduced costs and duals.
    void readResults();
    /// The most that one reduced cost (or row dual) of the last solution, beyond the tightest dual
    /// tolerance, could still lower the objective over its column's (or row's) room.
    [[nodiscard]] double hiddenGain() const;
    /// Solves again with the tightest dual tolerance; where that ends without an optimum, once more
    /// with the usual one.
    void solveTightly();
    /// The most that one row's dual, times the gap between the row's activity summed from the last
    /// solution's column values and the row value HiGHS reports for it (beyond the rounding of that
    /// sum), moves the objective: 0 where the column values are the basic solution of the basis.
    [[nodiscard]] double residualGain() const;
    /// Solves again from the same basis, installed anew so that HiGHS refactors it and computes the
    /// column values afresh, where they stray from the basis (residualGain); from scratch where they
    /// still do.
    void solveFromBasisAgain();
    /// Artificial columns on each finite side of each row, behind the LP's own ones for the length
    /// of one relaxation (LpHighsArtificial.cpp).
    struct ArtificialColumns;
    /// A way to solve an LP that HiGHS left undecided however it was run (Rescue::Relaxation): the
    /// LP with an artificial column of a high cost on each finite side of each row, a relaxation of
    /// it. True, with its results as this LP's (the artificial columns dropped, the objective the
    /// relaxation's), where its optimum holds every artificial column within the feasibility
    /// tolerance; false, with the LP's verdict as it was, where none does. `rayOfLp` is set where the
    /// relaxation is unbounded along a ray of the LP's own columns that holds on the LP as written.
    bool solveWithArtificials(bool& rayOfLp);
    /// The last way (Rescue::ViolationAlone): the same relaxation with the LP's own columns at cost
    /// 0, phase I's LP. Returns HiGHS's status for infeasible, with the point of least violation as
    /// this LP's results, where that violation exceeds the feasibility tolerance; for unbounded,
    /// with a point of the LP, where it does not and `rayOfLp` holds; "not set", with the LP as it
    /// was, where it decides nothing.
    int solveViolationAlone(bool rayOfLp);

    Logger& logger_;
    concurrency::ThreadPool& pool_;
    void* highs_;
    /// Serialises the reads of clone and getBasis, which other threads may run at the same time.
    mutable std::mutex readMutex_;
    mutable Basis basis_;
    /// The budget's share that this LP holds (chargeModel).
    ReservedLabelMemory memory_;

    std::vector<double> colValue_;
    std::vector<double> colDual_;
    std::vector<double> rowDual_;
    std::vector<double> rowValue_;
    std::vector<double> rowLower_;
    std::vector<double> rowUpper_;
    Status status_ = Status::Optimal;
    long long simplexIterations_ = 0;
    /// How often HiGHS's solver state was dropped and the LP solved from scratch (the retries of an
    /// undecided run, solveAfresh, solveStrictly, clearSolver).
    long long solverRestarts_ = 0;
    /// What a trial copy returns to (resetTrial): its basis, its bounds, and how often its solver
    /// state had been dropped when it was made. Absent for every other LP.
    struct TrialStart
    {
        Basis basis;
        std::vector<double> colLower;
        std::vector<double> colUpper;
        std::vector<double> rowLower;
        std::vector<double> rowUpper;
        long long solverRestarts = 0;
    };
    std::unique_ptr<TrialStart> trialStart_;
    /// The simplex variant (HiGHS's simplex_strategy) that preferPrimalSimplex(false) returns to;
    /// -1 while the primal simplex was never asked for.
    int usualSimplexStrategy_ = -1;
    /// The dual simplex's iterations before the primal simplex takes over; 0 for no limit.
    int dualIterationsBeforePrimal_ = 0;
    /// Set when the last solve's dual simplex handed over to the primal simplex.
    bool handedOver_ = false;
    /// Set by loosenRows: every row bound is widened (setRowBounds).
    bool rowsLoosened_ = false;
    /// Set when the last solve's objective and results are not the ones HiGHS holds: an LP without
    /// columns, answered without HiGHS, or one decided by a relaxation (solveWithArtificials,
    /// solveViolationAlone).
    bool objectiveHeld_ = false;
    /// Whether HiGHS holds a basis for its next run, and the hand-back after a presolved run:
    /// every run, installed basis and dropped solver state goes through it.
    HighsBasisGuard heldBasis_;
    double heldObjective_ = 0.0;
};

/// The verdict that a HiGHS model status stands for: optimal, infeasible or unbounded. Every
/// other status (errors, limits, interruptions, an undecided "infeasible or unbounded") is no
/// verdict and throws std::runtime_error naming it (UndecidedLp where HiGHS left the LP undecided
/// or failed on its own), except HiGHS's memory limit (an allocation that failed inside its run),
/// which throws MemoryExhausted as every failed allocation does.
LpInterface::Status verdictOf(int modelStatus);

/// Turns a HiGHS status into the error policy of the LP layer: an error throws
/// std::logic_error("HighsError"); a warning lets the operation stand, silently. What HiGHS warns
/// of (bounds that cross, matrix values it drops or takes for infinite) is refused with its cause
/// before any LP is built, or is the infeasible model that the solve's ending names; a bare
/// "HighsStatus::kWarning" line would tell the user nothing.
void throwStatus(int status);
}  // namespace zerbin::lp
