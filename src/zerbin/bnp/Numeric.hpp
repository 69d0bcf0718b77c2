#pragma once

#include <string>

namespace zerbin::numeric
{
/// The number format of every status line: "inf" and "-inf" for the infinities, "nan" for NaN,
/// otherwise the general format with six significant digits ("{:g}").
[[nodiscard]] std::string formatDoubleStr(double x);
}  // namespace zerbin::numeric
