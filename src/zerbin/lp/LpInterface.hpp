#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace zerbin
{
class Deadline;
}

namespace zerbin::lp
{
/// The failure of a solve that the LP solver left undecided (HiGHS's model status "unknown", or
/// "infeasible or unbounded", or unbounded along a ray that breaks the LP), or broke off on its own
/// ("solve error" and the like), however it was run again.
class UndecidedLp : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// The boundary between the master problem and the LP solver. Rows and columns are addressed by
/// dense LP indices in the order they entered the LP; a deletion renumbers the later ones. Rows
/// and columns come in compressed sparse form: entry r of a batch runs from starts[r] up to
/// starts[r + 1], or up to nonzeros for the last one.
class LpInterface
{
public:
    /// Every LP is built with the solve's deadline, which must outlive it and its clones: each run
    /// of the LP solver is handed the time left, and a solve that reaches the deadline, or starts
    /// with no time left, throws DeadlineReached instead of giving a verdict. A backend cannot leave
    /// it out, so no LP runs past the limit unnoticed.
    explicit LpInterface(Deadline const& deadline) : deadline_(deadline) {}

    /// The verdict of the last solve. A solve that reaches no verdict (numerical trouble, a limit,
    /// an error of the LP solver) throws instead of returning one of these.
    enum class Status
    {
        Optimal,
        Infeasible,
        Unbounded
    };

    virtual ~LpInterface() = default;

    virtual void addRows(int count, const double* lower, const double* upper, int nonzeros, const int* starts,
                         const int* indices, const double* values)
        = 0;
    virtual void addRow(double lower, double upper, int nonzeros, const int* indices, const double* values) = 0;
    virtual void addCols(int count, const double* costs, const double* lower, const double* upper, int nonzeros,
                         const int* starts, const int* indices, const double* values)
        = 0;

    [[nodiscard]] virtual int getNumRows() const = 0;
    [[nodiscard]] virtual int getNumCols() const = 0;

    /// mask: one entry per LP row, 1 to delete. On return every entry holds the row's new index,
    /// or -1 for a deleted row.
    virtual void deleteRows(std::vector<int>& mask) = 0;
    /// The same as deleteRows for columns.
    virtual void deleteCols(std::vector<int>& mask) = 0;
    /// Deletes the columns from..to, both included.
    virtual void deleteCols(int from, int to) = 0;

    /// Costs of the columns from..to, both included, taken in order from costs.
    virtual void setColObjs(int from, int to, const double* costs) = 0;
    virtual void setColBounds(int column, double lower, double upper) = 0;
    /// Bounds of one row; the other rows keep theirs. An LP that cannot change them in place (the
    /// default) throws std::logic_error.
    virtual void setRowBounds(int /*row*/, double /*lower*/, double /*upper*/)
    {
        throw std::logic_error("This LP cannot change a row's bounds in place");
    }
    [[nodiscard]] virtual double getColLower(int column) const = 0;
    [[nodiscard]] virtual double getColUpper(int column) const = 0;

    /// Primal column values of the last solve, one per current column.
    [[nodiscard]] virtual const std::vector<double>& getColSol() const = 0;
    /// The basic columns of the last solve, in the order of their basis positions (row slacks are
    /// left out); empty when the solver has no basis.
    [[nodiscard]] virtual std::vector<int> getBasicVariables() const = 0;
    /// Reduced costs of the last solve, one per current column.
    [[nodiscard]] virtual const std::vector<double>& getReducedSol() const = 0;
    /// Row duals of the last solve, one per current row.
    [[nodiscard]] virtual const std::vector<double>& getDualSol() const = 0;
    [[nodiscard]] virtual const std::vector<double>& getRowLower() const = 0;
    [[nodiscard]] virtual const std::vector<double>& getRowUpper() const = 0;

    /// Solves the LP; true exactly when it was solved to optimality, false when the LP solver
    /// found it infeasible or unbounded (getStatus tells which). The deadline (see the constructor)
    /// throws DeadlineReached; any other outcome throws std::runtime_error naming the LP solver's
    /// status.
    virtual bool solve() = 0;
    /// Solves the LP again from scratch, without the reductions the LP solver makes before its
    /// simplex where it has any, with solve()'s contract. For a verdict of infeasible that phase I
    /// contradicts: both a start from the last basis and those reductions have called feasible LPs
    /// infeasible (an LP unbounded without the lazy rows it lacks, beside coefficients of 1e-6 and
    /// 1e6 on one row). Where the solve again says infeasible or reaches no verdict, LpHighs leaves
    /// the LP, its verdict and its results as they were.
    virtual bool solveAfresh()
    {
        clearSolver();
        return solve();
    }
    /// The verdict of the last solve (Optimal before the first one).
    [[nodiscard]] virtual Status getStatus() const = 0;
    /// What a clone starts from: this LP's basis (a warm start for an LP that differs in a few
    /// bounds), or none (the LP solver builds a basis of its own; installing a foreign basis can
    /// take longer than solving, as for the basis of an unbounded LP).
    enum class StartBasis
    {
        Keep,
        None
    };
    /// An independent LP with the same model, options and deadline, starting from `basis`, and no
    /// solution yet. Several threads may clone one LP at the same time while nothing changes it.
    [[nodiscard]] virtual std::unique_ptr<LpInterface> clone(StartBasis basis = StartBasis::Keep) const = 0;
    /// A copy of this LP for trials that each change it a little and solve it (strong branching and
    /// the dive evaluate their candidates one after another on one): the same model, options,
    /// deadline and basis. Each trial starts from the state the copy was made in, as on a new copy
    /// (see resetTrial). By default a clone, which the caller makes anew for every trial.
    [[nodiscard]] virtual std::unique_ptr<LpInterface> trialCopy() const { return clone(); }
    /// For a trial copy whose bounds and rows are back to what they were when it was made: returns
    /// its solver to the state it was made in, basis included, so that its next solve runs exactly
    /// as it would on a new trial copy, and true. False where that cannot be vouched for (by
    /// default; after a changed bound or row; when the LP solver had to start afresh meanwhile): the
    /// caller then makes a new copy.
    virtual bool resetTrial() { return false; }
    /// A record of everything a trial copy of this LP starts from (model, options, basis): two
    /// records compare equal only where trial copies of the two LPs would run every trial alike.
    /// Empty where the LP cannot tell (the default), which equals no record.
    [[nodiscard]] virtual std::vector<std::uint64_t> trialStateKey() const { return {}; }
    /// The solve's deadline that bounds every solve of this LP (and of its clones, which are built
    /// with it).
    [[nodiscard]] Deadline const& deadline() const { return deadline_; }
    virtual void writeModel(const std::string& fileName) const = 0;
    [[nodiscard]] virtual double getInfinity() const = 0;
    [[nodiscard]] virtual double getObjectiveValue() const = 0;
    /// An opaque record of the current basis, valid until the next call on this LP.
    [[nodiscard]] virtual const void* getBasis() const = 0;
    /// Installs a record obtained from getBasis of an LP of the same shape.
    virtual void setBasis(const void* basis) = 0;
    /// Drops the solver state and keeps the model.
    virtual void clearSolver() = 0;
    /// With `primal`, later solves run the primal simplex; without, the LP solver's default one
    /// again. Nothing by default.
    virtual void preferPrimalSimplex(bool /*primal*/) {}
    /// With `dualIterations` above 0, a later solve that runs the dual simplex and takes that many
    /// iterations without an answer goes on by the primal simplex, from the basis it started from;
    /// 0 lets the dual simplex run to its end again. Nothing by default.
    virtual void handOverToPrimalSimplexAfter(int /*dualIterations*/) {}
    /// Whether the last solve's dual simplex used up the iterations handOverToPrimalSimplexAfter
    /// allowed and handed over to the primal simplex. False by default.
    [[nodiscard]] virtual bool handedOverToPrimalSimplex() const { return false; }
    /// With `strictly`, later solves (of clones too) hold rows and bounds within
    /// tolerance::lpFeasibilityStrict instead of tolerance::lpFeasibility; without, within the
    /// usual one again. False when nothing changed (or the LP solver cannot).
    virtual bool solveStrictly(bool strictly)
    {
        (void)strictly;
        return false;
    }
    /// Whether solves hold rows and bounds within tolerance::lpFeasibilityStrict (solveStrictly).
    /// False by default.
    [[nodiscard]] virtual bool solvesStrictly() const { return false; }
    /// From now on every solve (of clones too) takes each row widened on both sides by a few units
    /// in the last place of its bound (at most tolerance::lpFeasibility). A row divided by its
    /// scale has its coefficients and right-hand side rounded apart, so the only points that meet
    /// it exactly, with values at their bounds, can miss it by a hair, and the LP solver, which
    /// puts that hair on a value of small coefficient, then calls the LP infeasible or leaves it
    /// undecided (its tolerance on the value's bound is far smaller than the hair over that
    /// coefficient). The same holds for a right-hand side that its double rounds. False when the
    /// rows were loosened already (or the LP solver cannot).
    virtual bool loosenRows() { return false; }
    /// Whether loosenRows took effect.
    [[nodiscard]] virtual bool rowsLoosened() const { return false; }
    /// After a solve that found the LP infeasible: row multipliers y that prove it (Farkas), in the
    /// sign of row duals, scaled so that the proof holds by a margin of 1. Every column j then has
    /// sum_r y_r a_rj at most what its bounds allow the proof, and a new column of cost 0 whose
    /// reduced cost -sum_r y_r a_rj is negative breaks it: -1 per unit where one unit of it closes
    /// the margin. No multiplier exceeds `largest` in magnitude (the margin is then smaller). False
    /// where the LP solver gives no proof, or its proof does not hold on the LP as written.
    virtual bool infeasibilityProof(std::vector<double>& multipliers, double largest)
    {
        (void)multipliers;
        (void)largest;
        return false;
    }

private:
    Deadline const& deadline_;
};
}  // namespace zerbin::lp
