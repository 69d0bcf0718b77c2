#pragma once

#include "bnp/MasterPoint.hpp"
#include "bnp/Solution.hpp"
#include "model/ExactSum.hpp"
#include "model/GraphData.hpp"
#include "model/GraphModel.hpp"
#include "model/Tolerances.hpp"
#include "model/Variable.hpp"

#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zerbin
{
namespace lp
{
class LpInterface;
}
class Column;
class DataMapper;
class Row;

/// Values of master columns: master variables by id, path columns by record (the walks that
/// settle a node are checked before they enter the pool).
struct MasterValues
{
    std::vector<Solution::Variable> variables;
    std::vector<std::pair<Column const*, double> > paths;
};

/// The one judge of a solution before it is stored, from the tree, the dive or anywhere else. The
/// LP takes a row violated by its feasibility tolerance as holding, and a value within the
/// integrality tolerance of an integer counts as integral; together they let a big-M row carry
/// real flow through a "binary" at 2e-5. So a solution is stored with its integer-constrained
/// values at exact integers, and with those values every row of the LP and every lazy row must
/// hold within its tolerance, and no walk of a Binary subproblem may be used twice. Rows are judged
/// as written (Row::asWritten) in exact arithmetic of the values (side): at terms of 1e12 both the
/// division of a row by its scale and the rounding of its products and sums move it by more than
/// its tolerance of 1e-6 on its scale.
///
/// SolutionCheck.cpp holds the judging (point, failure, settled, solution, the walk test);
/// SolutionRows.cpp the exact reading of rows (side, brokenRows) and the repair of a row that a
/// continuous value's rounding breaks; SolutionListing.cpp what the stored values are: the
/// continuous values re-optimised after settling (followed, roundsLpValues, isFixedLpColumn) and the
/// small continuous values left out (listed).
class SolutionCheck
{
public:
    /// What breaks a solution; `rowIndex` is the pool row it breaks, if a row. `nearestDouble`: the
    /// values meet that row as nearly as a double of its largest continuous master term can, and
    /// no double meets it within its tolerance (3*x + 4 == 1e12 + 1 at x near 3.3e11, whose doubles
    /// lie 6.1e-5 apart); a point that misses is not stored, so no point of these values is.
    struct Failure
    {
        char const* what;
        std::optional<unsigned> rowIndex;
        bool nearestDouble = false;
    };

    SolutionCheck(DataMapper const& mapper, std::vector<model::Variable::Domain> const& domains,
                  std::vector<model::GraphModel> const& graphModels, std::vector<model::GraphData> const& graphData);

    /// The solution of a solved LP over the pool's columns: every column whose value is not zero,
    /// read within its bounds (withinBounds).
    [[nodiscard]] MasterValues lpValues(lp::LpInterface const& lp) const;
    /// The values a solution takes from these: integer-constrained ones rounded to their integers
    /// (left out where that is 0), continuous ones as they are.
    [[nodiscard]] MasterValues settled(MasterValues const& values) const;
    /// The values summed into one point, by which rows are measured.
    [[nodiscard]] MasterPoint point(MasterValues const& values) const;

    /// What fails for these values taken as they are (a row of the LP or a lazy row broken, a
    /// Binary walk used twice), or nothing. Linear in the values and the rows' terms.
    [[nodiscard]] std::optional<Failure> failure(MasterValues const& values) const;
    /// Whether the solution settled from these values holds.
    [[nodiscard]] bool holds(MasterValues const& values) const { return !failure(settled(values)); }
    /// The solution settled from these values, if it holds; `why` otherwise receives what fails.
    /// With `lp`, the solved LP the values come from, the continuous values follow the settled
    /// integer ones (followed) where settling moved an integer value of the LP or broke a row: they
    /// are taken where they hold and cost less, or where the values as they are break a row. The
    /// solution holds the values as listed() leaves them, and its cost is the sum of their columns'
    /// costs times exactly these values: what a user reads is what was checked.
    [[nodiscard]] std::optional<Solution> solution(MasterValues const& values, std::optional<Failure>* why,
                                                   lp::LpInterface const* lp = nullptr) const;

    /// The continuous values re-optimised with the integer-constrained ones of `values` (settled)
    /// fixed: a clone of `lp` with its integer-constrained columns at 0 and one more column, fixed at
    /// 1, that carries the rows' activity of the fixed values. Rounding an integer flow of 1/12999
    /// to 0 would otherwise leave behind the continuous value that the flow forced, at its cost.
    /// The clone is solved with the LP's tolerance, then on with the strict one, and the cheaper
    /// of the two points that hold is taken. Nothing when the clone has no continuous column, or
    /// no optimum (the deadline included).
    [[nodiscard]] std::optional<MasterValues> followed(MasterValues const& values, lp::LpInterface const& lp) const;
    /// These values without the continuous master variables below listedFrom in magnitude (in the
    /// LP column's scale) that no row needs: a row that breaks without one of them keeps it,
    /// however small, and so does a value whose cost would move the total beyond listingBudget.
    [[nodiscard]] MasterValues listed(MasterValues const& values) const;
    /// What the values a listing leaves out may move a solution's cost by, at that cost:
    /// tolerance::zero * max(1, |cost|), and at most half of what the gaps asked for (listWithin)
    /// allow, so that a solution whose LP point lies at a node's bound still closes the node.
    [[nodiscard]] double listingBudget(double cost) const;
    /// The gaps, "MIPGap" and "MIPGapAbs", that a stored solution's listing keeps within (none: the
    /// listing's budget alone).
    void listWithin(double mipGap, double mipGapAbs)
    {
        listingGap = mipGap;
        listingGapAbs = mipGapAbs;
    }
    /// The sum of the columns' costs times these values.
    [[nodiscard]] double cost(MasterValues const& values) const;
    /// A row's activity at a point: MasterPoint's terms, the products and their sum kept to the
    /// rounding of the result, so that no rounding of a large value's product hides a violation (or
    /// makes one up).
    [[nodiscard]] static double activity(MasterPoint const& at, Row const& row);
    /// Where these values (summed into `at`) leave a row as written (Row::asWritten), in exact
    /// arithmetic of the values: 0 where it holds within its tolerance, -1 below its lower bound by
    /// more, 1 above its upper bound by more.
    [[nodiscard]] int side(MasterValues const& values, MasterPoint const& at, Row const& row) const;
    /// Whether the values break pool row `rowIndex` as written only as nearly as a double of its
    /// largest continuous master term allows (Failure::nearestDouble).
    [[nodiscard]] bool metAtNearestDouble(MasterValues const& values, unsigned rowIndex) const;

    /// Whether an integer-constrained column of the solved LP has a value that is no integer.
    [[nodiscard]] bool roundsLpValues(lp::LpInterface const& lp) const;

    /// A continuous master variable is listed from this magnitude on in its LP column's terms
    /// (unless a row needs a smaller one).
    static constexpr double listedFrom = tolerance::zero;

private:
    [[nodiscard]] bool isInteger(Solution::Variable const& variable) const;
    [[nodiscard]] bool isInteger(Column const& path) const;
    /// The `fixed` values with the values that `x`, a solution of followed's clone, gives the
    /// clone's `free` columns, read within their bounds.
    [[nodiscard]] MasterValues valuesAt(MasterValues const& fixed, std::vector<int> const& free,
                                        std::vector<double> const& x) const;
    /// Whether the LP column is integer-constrained, or has no pool record (a phase-I artificial).
    [[nodiscard]] bool isFixedLpColumn(int lpColumn) const;
    /// The pool rows that these values break (rows of the LP and lazy rows), all of them or only the
    /// first.
    [[nodiscard]] std::vector<unsigned> brokenRows(MasterValues const& values, bool all) const;
    [[nodiscard]] bool usesBinaryWalkTwice(MasterValues const& solution) const;
    /// Moves the continuous master variable with the row's largest term by a few units in its last
    /// place so that the row, broken by the rounding of that value, holds (side) within the
    /// variable's bounds; whether it did. Values at 3.6e12 are 4.9e-4 apart, and the nearest one to
    /// a row's exact point may lie on the wrong side of it.
    [[nodiscard]] bool repaired(MasterValues& values, unsigned rowIndex) const;
    /// A row's activity at the values as an exact sum, read from the point's summed values (exact
    /// up to `error`, returned) or, with `exact`, from the values one by one.
    [[nodiscard]] double rowTerms(MasterValues const& values, MasterPoint const& at, Row const& row, bool exact,
                                  model::ExactSum& sum) const;
    /// The continuous master variable of the values with the row's largest term (its place in
    /// values.variables and its coefficient in the row), if the row has one.
    [[nodiscard]] std::optional<std::pair<std::size_t, double> > largestContinuousTerm(MasterValues const& values,
                                                                                      Row const& row) const;
    /// Whether the exact `activity` of a row that the values break on `side` is as near as the row
    /// gets with its largest continuous master term at a double: the term's next double toward the
    /// row breaks it on the other side, by at least as much.
    [[nodiscard]] bool metAtNearestDouble(MasterValues const& values, Row const& row, model::ExactSum const& activity,
                                          int side) const;
    /// Every value within its bounds: a variable's, a path's, and a continuous subproblem's bounds
    /// on its number of paths (its paths scaled to the bound they pass). A value that ends at 0 is
    /// dropped.
    void withinBounds(MasterValues& values) const;

    DataMapper const& mapper;
    std::vector<model::Variable::Domain> const& domains;
    std::vector<model::GraphModel> const& graphModels;
    std::vector<model::GraphData> const& graphData;
    double listingGap = std::numeric_limits<double>::infinity();
    double listingGapAbs = std::numeric_limits<double>::infinity();
};
}  // namespace zerbin
