// The last way to solve an LP that HiGHS leaves undecided: a relaxation of it with artificial columns
// of a high cost, whose optimum is read as the LP's where it holds them at 0.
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

/// The weight after `weight`: raised, at most to artificialWeightMax; 0 once that was tried.
double nextWeight(double weight)
{
    return weight < artificialWeightMax ? std::min(weight * artificialWeightRaise, artificialWeightMax) : 0.0;
}
}  // namespace

bool LpHighs::solveWithArtificials()
{
    // HiGHS leaves such an LP undecided where its rows give columns near-parallel coefficients (a
    // vertex flow of 3e6 beside an edge flow of 0.5): its simplex reaches a cheaper point that
    // breaks a row by more than the tolerance as written, though not as scaled, and cannot leave
    // it. With an artificial column of a high cost on each side of each row, the same LP is one
    // that HiGHS decides (phase I's own form): every point of the LP is one of it, at the same
    // cost, so its optimum is a lower bound of the LP's and its duals price as the LP's do. Where
    // that optimum holds every artificial column within the feasibility tolerance, its point is one
    // of the LP within that tolerance: it is read as the LP's solution, its objective as the LP's.
    int const rows = getNumRows();
    int const cols = getNumCols();
    if (rows == 0 || cols == 0)
        return false;
    std::vector<double> costs(static_cast<std::size_t>(cols));
    HighsInt num = 0;
    HighsInt nonzeros = 0;
    Highs_getColsByRange(highs_, 0, cols - 1, &num, costs.data(), nullptr, nullptr, &nonzeros, nullptr, nullptr,
                         nullptr);
    double largestCost = 1.0;
    for (double cost : costs)
        largestCost = std::max(largestCost, std::fabs(cost));

    std::vector<int> starts;
    std::vector<int> indices;
    std::vector<double> values;
    for (int r = 0; r < rows; ++r)
        for (double const side : {1.0, -1.0})
            if (finite(side > 0.0 ? rowLower_[static_cast<std::size_t>(r)] : rowUpper_[static_cast<std::size_t>(r)]))
            {
                starts.push_back(static_cast<int>(indices.size()));
                indices.push_back(r);
                values.push_back(side);
            }
    int const count = static_cast<int>(starts.size());
    if (count == 0)
        return false;

    // The artificial columns leave the LP before anything else is asked of it, whatever ends the
    // solves (the deadline, say).
    bool solved = false;
    auto const dropArtificials = [&] {
        if (getNumCols() == cols)
            return;
        // The rows' activities are the LP's own columns'.
        if (solved)
            for (int k = 0; k < count; ++k)
                rowValue_[static_cast<std::size_t>(indices[static_cast<std::size_t>(k)])]
                    -= values[static_cast<std::size_t>(k)] * colValue_[static_cast<std::size_t>(cols + k)];
        deleteCols(cols, cols + count - 1);
        // HiGHS's basis was one of the relaxation: the next run starts from the LP itself.
        clearHighsSolver();
    };
    Status const before = status_;
    double objective = 0.0;
    try
    {
        double const firstWeight = std::min(artificialWeightFactor * largestCost, artificialWeightMax);
        for (double weight = firstWeight; !solved && weight > 0.0; weight = nextWeight(weight))
        {
            std::vector<double> const weights(static_cast<std::size_t>(count), weight);
            std::vector<double> const lower(static_cast<std::size_t>(count), 0.0);
            std::vector<double> const upper(static_cast<std::size_t>(count), getInfinity());
            if (getNumCols() == cols)
                addCols(count, weights.data(), lower.data(), upper.data(), count, starts.data(), indices.data(),
                        values.data());
            else
                setColObjs(cols, cols + count - 1, weights.data());
            clearHighsSolver();
            try
            {
                // Infeasible only where column bounds cross, unbounded only where the LP's own
                // columns are: neither is a verdict to read from the relaxation.
                if (verdictOf(run(Rescues::Runs)) != Status::Optimal)
                    break;
            }
            catch (UndecidedLp const&)
            {
                continue;
            }
            status_ = Status::Optimal;
            readResults();
            solved = std::all_of(colValue_.begin() + cols, colValue_.end(),
                                 [](double value) { return value <= tolerance::lpFeasibility; });
            objective = Highs_getObjectiveValue(highs_);
        }
    }
    catch (...)
    {
        solved = false;
        status_ = before;
        dropArtificials();
        throw;
    }
    dropArtificials();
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
}  // namespace zerbin::lp
