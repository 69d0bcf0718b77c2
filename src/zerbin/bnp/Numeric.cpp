#include "bnp/Numeric.hpp"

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
}  // namespace zerbin::numeric
