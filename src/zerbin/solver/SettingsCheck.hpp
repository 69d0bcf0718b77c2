#pragma once

#include "model/Settings.hpp"

namespace zerbin
{
/// Refuses, with std::invalid_argument (ValueError in Python) naming the parameter and its valid
/// range, the parameter values under which a solve cannot give a sound answer: "Pricer_MaxNumVars" 0
/// (pricing would never return a path, so column generation would stop before the master is
/// optimal) and a negative or NaN "MIPGap" or "MIPGapAbs" (no node could ever meet such a gap).
/// Values the solver gives a meaning to, however odd, pass.
void checkSettings(Settings const& settings);
}  // namespace zerbin
