/*
 * Computes the two gap measures used to compare an upper bound with a lower one: a relative
 * distance, and a yes/no test against absolute and relative gap limits.
 */
#include "bnp/Bound.hpp"
#include "model/Tolerances.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace zerbin
{
double relativeGap(double upper, double lower)
{
    // Written so that a NaN on either side gives +infinity too.
    if (!(upper <= DBL_MAX) || !(lower >= -DBL_MAX))
        return std::numeric_limits<double>::infinity();
    double const a = std::fabs(upper);
    double const b = std::fabs(lower);
    // This runs before the sign test, so two bounds near zero on opposite sides give 0, not 1.
    if (std::fabs(a - b) <= tolerance::integrality && a <= tolerance::integrality)
        return 0.0;
    if (upper * lower <= -tolerance::integrality)
        return 1.0;
    // For example, upper 110 and lower 100 give 10 / 110, about 0.091.
    return std::fabs(upper - lower) / std::max(a, b);
}

bool withinGaps(double upper, double lower, double mipGap, double mipGapAbs)
{
    if (!(upper <= DBL_MAX) || !(lower >= -DBL_MAX))
        return false;
    double const gap = upper - lower;
    // Either test is enough. For example, upper 105, lower 100 and mipGap 0.05 pass because 5 <=
    // 0.05 * 105 = 5.25.
    return gap - mipGapAbs <= tolerance::zero || gap <= mipGap * std::max(std::fabs(upper), std::fabs(lower));
}
}  // namespace zerbin
