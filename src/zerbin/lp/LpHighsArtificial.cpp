// The last ways to decide an LP that HiGHS leaves undecided however it is run: relaxations of it with
// an artificial column on each finite side of each row. With a high cost on them, its optimum is
// read as the LP's where it holds them at 0; with the violation alone to minimise (phase I's form),
// it tells whether the LP has a point within the feasibility tolerance at all.
#include "lp/LpHighs.hpp"

#include "lp/LpHighsDetail.hpp"
#include "model/Tolerances.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zerbin::lp
{
using namespace highs_detail;

namespace
{
/// How much more a unit of a row's violation costs than the costliest column (or than 1): well
/// above what a column's cost can buy back, well below where the costs would vanish in HiGHS's
/// tolerances beside it.
constexpr double artificialWeightFactor = 1e3;
/// How much the weight rises when the relaxation's optimum still keeps a violation...
constexpr double artificialWeightRaise = 1e3;
/// ...up to this weight, which is tried last however far the raises overshoot it: a dual of the
/// relaxation is at most its weight, and pricing reads duals of at most 1e9 without coarsening its
/// resolution. A violation of 3.7e-7 at a weight of 7e6 still buys a point 3 cheaper than one that
/// meets the row: only the highest weight prices it out.
constexpr double artificialWeightMax = 1e9;
/// The cost of a unit of violation where the violation alone is minimised (the LP's own columns
/// cost nothing there), as in phase I.
constexpr double violationWeight = 1.0;

/// The weight after `weight`: raised, at most to artificialWeightMax; 0 once that was tried.
double nextWeight(double weight)
{
    return weight < artificialWeightMax ? std::min(weight * artificialWeightRaise, artificialWeightMax) : 0.0;
}
}  // namespace

/// The artificial columns of a relaxation of the LP: one on each finite side of each row, of
/// coefficient 1 on a lower side and -1 on an upper one, behind the LP's own columns while the
/// relaxation is solved. Every point of the LP is one of the relaxation at the same cost of its own
/// columns, and every point of the relaxation whose artificial columns are 0 is one of the LP.
struct LpHighs::ArtificialColumns
{
    explicit ArtificialColumns(LpHighs& owner) : lp(owner), cols(owner.getNumCols())
    {
        for (int r = 0, rows = lp.getNumRows(); r < rows; ++r)
            for (double const side : {1.0, -1.0})
                if (finite(side > 0.0 ? lp.rowLower_[static_cast<std::size_t>(r)]
                                      : lp.rowUpper_[static_cast<std::size_t>(r)]))
                {
                    starts.push_back(static_cast<int>(indices.size()));
                    indices.push_back(r);
                    values.push_back(side);
                }
    }

    [[nodiscard]] int count() const { return static_cast<int>(starts.size()); }

    /// Puts the columns into the LP at the cost `weight` each (or gives those there that cost), and
    /// drops HiGHS's solver state: its basis is one of another LP.
    void weigh(double weight)
    {
        std::vector<double> const weights(static_cast<std::size_t>(count()), weight);
        if (lp.getNumCols() == cols)
        {
            std::vector<double> const lower(static_cast<std::size_t>(count()), 0.0);
            std::vector<double> const upper(static_cast<std::size_t>(count()), lp.getInfinity());
            lp.addCols(count(), weights.data(), lower.data(), upper.data(), count(), starts.data(), indices.data(),
                       values.data());
        }
        else
            lp.setColObjs(cols, cols + count() - 1, weights.data());
        lp.clearHighsSolver();
    }

    /// Solves the relaxation as it is weighed, by runs alone; true, with its results read, where
    /// HiGHS finds its optimum. `verdict` is HiGHS's: an undecided run leaves the one it had.
    bool solve(Status& verdict)
    {
        try
        {
            verdict = verdictOf(lp.run(Rescues::Runs));
        }
        catch (UndecidedLp const&)
        {
            return false;
        }
        if (verdict != Status::Optimal)
            return false;
        lp.status_ = Status::Optimal;
        lp.readResults();
        return true;
    }

    /// The largest value of an artificial column in the last results: the most by which their point
    /// breaks a row of the LP.
    [[nodiscard]] double violation() const
    {
        auto const from = lp.colValue_.begin() + std::min<std::ptrdiff_t>(cols, std::ssize(lp.colValue_));
        return from == lp.colValue_.end() ? 0.0 : *std::max_element(from, lp.colValue_.end());
    }

    /// Takes the columns out of the LP again and drops HiGHS's solver state, so that the next run
    /// starts from the LP itself. With `keepResults`, the last results stay the LP's: the rows'
    /// activities are those of its own columns.
    void drop(bool keepResults)
    {
        if (lp.getNumCols() == cols)
            return;
        if (keepResults)
            for (std::size_t k = 0; k < starts.size(); ++k)
                lp.rowValue_[static_cast<std::size_t>(indices[k])]
                    -= values[k] * lp.colValue_[static_cast<std::size_t>(cols) + k];
        lp.deleteCols(cols, cols + count() - 1);
        lp.clearHighsSolver();
    }

    LpHighs& lp;
    /// The LP's own columns, in front of the artificial ones.
    int cols;
    std::vector<int> starts;
    std::vector<int> indices;
    std::vector<double> values;
};

bool LpHighs::solveWithArtificials(bool& rayOfLp)
{
    // HiGHS leaves such an LP undecided where its rows give columns near-parallel coefficients (a
    // vertex flow of 3e6 beside an edge flow of 0.5): its simplex reaches a cheaper point that
    // breaks a row by more than the tolerance as written, though not as scaled, and cannot leave
    // it. With an artificial column of a high cost on each side of each row, the same LP is one
    // that HiGHS decides (phase I's own form): every point of the LP is one of it, at the same
    // cost, so its optimum is a lower bound of the LP's and its duals price as the LP's do. Where
    // that optimum holds every artificial column within the feasibility tolerance, its point is one
    // of the LP within that tolerance: it is read as the LP's solution, its objective as the LP's.
    rayOfLp = false;
    int const cols = getNumCols();
    if (getNumRows() == 0 || cols == 0)
        return false;
    ArtificialColumns artificials(*this);
    if (artificials.count() == 0)
        return false;
    std::vector<double> costs(static_cast<std::size_t>(cols));
    HighsInt num = 0;
    HighsInt nonzeros = 0;
    Highs_getColsByRange(highs_, 0, cols - 1, &num, costs.data(), nullptr, nullptr, &nonzeros, nullptr, nullptr,
                         nullptr);
    double largestCost = 1.0;
    for (double cost : costs)
        largestCost = std::max(largestCost, std::fabs(cost));

    // The artificial columns leave the LP before anything else is asked of it, whatever ends the
    // solves (the deadline, say).
    Status const before = status_;
    bool solved = false;
    double objective = 0.0;
    try
    {
        double const firstWeight = std::min(artificialWeightFactor * largestCost, artificialWeightMax);
        for (double weight = firstWeight; !solved && weight > 0.0; weight = nextWeight(weight))
        {
            artificials.weigh(weight);
            Status verdict = before;
            if (artificials.solve(verdict))
            {
                solved = artificials.violation() <= tolerance::lpFeasibility;
                objective = Highs_getObjectiveValue(highs_);
                continue;
            }
            // Infeasible only where bounds cross: no verdict to read from the relaxation. Unbounded
            // along a ray of the LP's own columns that holds on its rows as written: the LP is
            // unbounded where it has a point at all (solveViolationAlone tells). Along a ray that
            // leans on the artificial columns, a higher weight may bound it.
            if (verdict == Status::Infeasible)
                break;
            if (verdict == Status::Unbounded && checkRay(cols) == Ray::Holds)
            {
                rayOfLp = true;
                break;
            }
        }
    }
    catch (...)
    {
        status_ = before;
        artificials.drop(false);
        throw;
    }
    artificials.drop(solved);
    if (!solved)
    {
        status_ = before;
        return false;
    }
    status_ = Status::Optimal;
    objectiveHeld_ = true;
    heldObjective_ = objective;
    return true;
}

int LpHighs::solveViolationAlone(bool rayOfLp)
{
    // The relaxation with the LP's own columns at cost 0 and each unit of violation at 1 is phase
    // I's LP: bounded below by 0, feasible wherever no column's bounds cross, and so decided by
    // HiGHS where the LP is not. Its optimum is the least violation any point of the LP can have;
    // where that breaks a row by more than the feasibility tolerance, no point meets the LP's rows
    // within it (phase I's verdict of infeasible, on the LP alone). Where it meets them, the LP has
    // a point, and a ray of its own columns along which the relaxation's cost falls (rayOfLp)
    // makes it unbounded.
    int const cols = getNumCols();
    if (getNumRows() == 0 || cols == 0)
        return kHighsModelStatusNotset;
    ArtificialColumns artificials(*this);
    if (artificials.count() == 0)
        return kHighsModelStatusNotset;
    std::vector<double> costs(static_cast<std::size_t>(cols));
    HighsInt num = 0;
    HighsInt nonzeros = 0;
    Highs_getColsByRange(highs_, 0, cols - 1, &num, costs.data(), nullptr, nullptr, &nonzeros, nullptr, nullptr,
                         nullptr);
    std::vector<double> const zeros(static_cast<std::size_t>(cols), 0.0);

    Status const before = status_;
    int modelStatus = kHighsModelStatusNotset;
    try
    {
        setColObjs(0, cols - 1, zeros.data());
        artificials.weigh(violationWeight);
        Status verdict = before;
        if (artificials.solve(verdict))
        {
            if (artificials.violation() > tolerance::lpFeasibility)
                modelStatus = kHighsModelStatusInfeasible;
            else if (rayOfLp)
                modelStatus = kHighsModelStatusUnbounded;
        }
    }
    catch (...)
    {
        status_ = before;
        artificials.drop(false);
        setColObjs(0, cols - 1, costs.data());
        throw;
    }
    bool const decided = modelStatus != kHighsModelStatusNotset;
    artificials.drop(decided);
    setColObjs(0, cols - 1, costs.data());
    if (!decided)
    {
        status_ = before;
        return modelStatus;
    }
    // The LP's verdict, with the point that tells it as its results: the one of least violation,
    // or a point of the unbounded LP; its objective is the LP's cost there.
    status_ = modelStatus == kHighsModelStatusInfeasible ? Status::Infeasible : Status::Unbounded;
    objectiveHeld_ = true;
    heldObjective_ = 0.0;
    for (std::size_t j = 0; j < costs.size() && j < colValue_.size(); ++j)
        heldObjective_ += costs[j] * colValue_[j];
    return modelStatus;
}
}  // namespace zerbin::lp
