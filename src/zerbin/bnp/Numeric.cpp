#include "bnp/Numeric.hpp"

#include "model/Tolerances.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace zerbin::numeric
{
std::string formatDoubleStr(double x)
{
    if (x < -DBL_MAX)
        return "-inf";
    if (x > DBL_MAX)
        return "inf";
    // A NaN with its sign bit set would otherwise print "-nan".
    if (std::isnan(x))
        return "nan";
    return fmt::format("{:g}", x);
}

namespace
{
/// Units in the last place by which an LP row bound is widened (see lpRowLower)...
constexpr double rowBoundUlps = 4.0;
/// ...but never by more than this: far below the strict feasibility tolerance, and so below what the
/// check of a row lets pass, since a row of 1e12 would otherwise give the LP room the check refuses.
constexpr double maxRowBoundSlack = tolerance::lpFeasibilityStrict / 10.0;

double rowBoundSlack(double bound)
{
    return std::min(rowBoundUlps * DBL_EPSILON * std::max(1.0, std::abs(bound)), maxRowBoundSlack);
}
}  // namespace

double lpRowLower(double lower) { return std::isfinite(lower) ? lower - rowBoundSlack(lower) : lower; }

double lpRowUpper(double upper) { return std::isfinite(upper) ? upper + rowBoundSlack(upper) : upper; }

void widenLpRowBounds(std::vector<double>& lower, std::vector<double>& upper)
{
    for (double& bound : lower)
        bound = lpRowLower(bound);
    for (double& bound : upper)
        bound = lpRowUpper(bound);
}

double integerLowerBound(double lower)
{
    if (!std::isfinite(lower) || std::abs(lower) >= integralFrom)
        return lower;
    double const nearest = std::round(lower);
    return std::abs(lower - nearest) <= tolerance::exactIntegrality ? nearest : std::ceil(lower);
}

double integerUpperBound(double upper)
{
    if (!std::isfinite(upper) || std::abs(upper) >= integralFrom)
        return upper;
    double const nearest = std::round(upper);
    return std::abs(upper - nearest) <= tolerance::exactIntegrality ? nearest : std::floor(upper);
}
}  // namespace zerbin::numeric
