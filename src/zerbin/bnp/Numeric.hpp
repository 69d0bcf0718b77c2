#pragma once

#include <string>

namespace zerbin::numeric
{
/// 2^52: every double of at least this magnitude is an integer, so rounding, floor and ceil leave it
/// as it is (and adding a fraction to it cannot be seen).
inline constexpr double integralFrom = 4503599627370496.0;

/// The number format of every status line: "inf" and "-inf" for the infinities, "nan" for NaN,
/// otherwise the general format with six significant digits ("{:g}").
[[nodiscard]] std::string formatDoubleStr(double x);
}  // namespace zerbin::numeric
