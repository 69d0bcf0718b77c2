#pragma once

#include <string>
#include <vector>

namespace zerbin::numeric
{
/// 2^52: every double of at least this magnitude is an integer, so rounding, floor and ceil leave it
/// as it is (and adding a fraction to it cannot be seen).
inline constexpr double integralFrom = 4503599627370496.0;

/// A branching row on a flow that lies close to its integer is written over (multiplied by a power
/// of two) until the flow's distance to the row's bound is this many times the LP's feasibility
/// tolerance, so that the LP cannot hold the flow where it was...
inline constexpr double branchRowCutMargin = 8.0;
/// ...but never more than this many times over: beyond, the rounding error of the row's own
/// activity approaches that tolerance, and a flow this close to its integer is not branched on.
inline constexpr double maxBranchRowScale = 1048576.0;

/// The integers an integer-constrained column with these bounds may take, as bounds (a bound within
/// tolerance::exactIntegrality of an integer is that integer).
[[nodiscard]] double integerLowerBound(double lower);
[[nodiscard]] double integerUpperBound(double upper);

/// A row's bounds as the LP takes them, each widened by a few units in the last place of its
/// magnitude (at most 1e-11). A row divided by its scale has its bound and coefficients rounded apart: at a point
/// that meets the row exactly with its values at their bounds, the LP may then need a value a few
/// 1e-10 past its bound, which its feasibility tolerance on a solve held strictly refuses (a
/// feasible node called infeasible). The rows are still judged as written (Row::isViolatedBy).
[[nodiscard]] double lpRowLower(double lower);
[[nodiscard]] double lpRowUpper(double upper);
/// Both bounds of each row, widened in place.
void widenLpRowBounds(std::vector<double>& lower, std::vector<double>& upper);

/// The number format of every status line: "inf" and "-inf" for the infinities, "nan" for NaN,
/// otherwise the general format with six significant digits ("{:g}").
[[nodiscard]] std::string formatDoubleStr(double x);
}  // namespace zerbin::numeric
