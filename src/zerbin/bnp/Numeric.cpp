#include "bnp/Numeric.hpp"

#include "model/Tolerances.hpp"

#include <fmt/format.h>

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

std::string formatDoubleExact(double x)
{
    if (!std::isfinite(x))
        return formatDoubleStr(x);
    if (x == 0.0)
        return "0";
    // fmt's default for a double is the shortest representation that round-trips.
    return fmt::format("{}", x);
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
