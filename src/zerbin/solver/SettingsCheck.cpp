#include "solver/SettingsCheck.hpp"

#include "bnp/Numeric.hpp"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zerbin
{
namespace
{
void checkAtLeastOne(std::string_view name, unsigned value)
{
    if (value < 1u)
        throw std::invalid_argument(std::string(name) + " is " + std::to_string(value) + "; it must lie in [1, " +
                                    std::to_string(std::numeric_limits<unsigned>::max()) + "]");
}

/// A gap may be as wide as the user likes (infinity accepts the first solution), never negative.
void checkGap(std::string_view name, double value)
{
    if (!(value >= 0.0))  // NaN fails too
        throw std::invalid_argument(std::string(name) + " is " + numeric::formatDoubleStr(value) +
                                    "; it must lie in [0, inf]");
}
}  // namespace

void checkSettings(Settings const& settings)
{
    checkAtLeastOne(Settings::name_Pricer_MaxNumVars, settings.Pricer_MaxNumVars);
    checkGap(Settings::name_MIPGap, settings.MIPGap);
    checkGap(Settings::name_MIPGapAbs, settings.MIPGapAbs);
}
}  // namespace zerbin
