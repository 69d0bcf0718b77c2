#pragma once

#include <string>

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

/// The number format of every status line: "inf" and "-inf" for the infinities, "nan" for NaN,
/// otherwise the general format with six significant digits ("{:g}").
[[nodiscard]] std::string formatDoubleStr(double x);

/// The shortest text that reads back (strtod, Python's float) as exactly x, for figures a user
/// compares with the values the solver returns: "inf", "-inf" and "nan" as above, zero as "0"
/// whatever its sign, otherwise as few significant digits as tell x from its neighbours
/// (-10000006, 0.3333333333333333, 1e-07).
[[nodiscard]] std::string formatDoubleExact(double x);
}  // namespace zerbin::numeric
