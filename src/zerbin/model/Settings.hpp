#pragma once

#include <string>
#include <string_view>

namespace zerbin
{
/// The 20 solver parameters of a model, set by (case-insensitive) name. A solve copies the whole
/// record when it starts, and every component of that solve reads the copy.
struct Settings
{
    bool Master_PrintOnlyRoot = true;
    bool Master_PrintTimingDetails = false;
    bool Pricer_MultiThreading = true;

    unsigned Branch_NumStrongBranchCandidates = 128;
    unsigned NumThreads;
    unsigned Master_MinColInactity = 2147483647u;
    unsigned Master_MinRowInactity = 5;
    unsigned Master_NgSet_Alpha = 5;
    unsigned Master_NgSet_Beta = 200;
    unsigned Master_PrintFreqency = 1;
    unsigned Master_SepFreqency = 1;
    unsigned Pricer_MaxNumPricings = 20480;
    unsigned Pricer_MaxNumVars = 20000;
    unsigned PrimalHeu_DiveMaxIterations = 100;
    unsigned PrimalHeu_DivePrintFreqency = 10;
    unsigned TimeLimit = 2147483647u;
    unsigned TreeManager_PrintFreqency = 1;

    double Master_UnusedThreshold = 0.9;
    double MIPGap = 1e-4;
    double MIPGapAbs = 1e-10;

    Settings();

    static constexpr std::string_view name_Master_PrintOnlyRoot = "Master_PrintOnlyRoot";
    static constexpr std::string_view name_Master_PrintTimingDetails = "PrintTimingDetails";
    static constexpr std::string_view name_Pricer_MultiThreading = "Pricer_MultiThreading";
    static constexpr std::string_view name_Branch_NumStrongBranchCandidates = "Branch_NumStrongBranchCandidates";
    static constexpr std::string_view name_NumThreads = "NumThreads";
    static constexpr std::string_view name_Master_MinColInactity = "Master_MinColInactity";
    static constexpr std::string_view name_Master_MinRowInactity = "Master_MinRowInactity";
    static constexpr std::string_view name_Master_NgSet_Alpha = "Master_NgSet_Alpha";
    static constexpr std::string_view name_Master_NgSet_Beta = "Master_NgSet_Beta";
    static constexpr std::string_view name_Master_PrintFreqency = "Master_PrintFreqency";
    static constexpr std::string_view name_Master_SepFreqency = "Master_SepFreqency";
    static constexpr std::string_view name_Pricer_MaxNumPricings = "Pricer_MaxNumPricings";
    static constexpr std::string_view name_Pricer_MaxNumVars = "Pricer_MaxNumVars";
    static constexpr std::string_view name_PrimalHeu_DiveMaxIterations = "PrimalHeu_DiveMaxIterations";
    static constexpr std::string_view name_PrimalHeu_DivePrintFreqency = "PrimalHeu_DivePrintFreqency";
    static constexpr std::string_view name_TimeLimit = "TimeLimit";
    static constexpr std::string_view name_TreeManager_PrintFreqency = "TreeManager_PrintFreqency";
    static constexpr std::string_view name_Master_UnusedThreshold = "Master_UnusedThreshold";
    static constexpr std::string_view name_MIPGap = "MIPGap";
    static constexpr std::string_view name_MIPGapAbs = "MIPGapAbs";

    /// Same length and equal bytes after tolower, position by position.
    static bool isSame(std::string_view a, std::string_view b) noexcept;
    /// Whether `name` is one of the unsigned parameters (compared as by isSame).
    static bool isUnsignedParam(std::string_view name) noexcept;
    /// Whether `name` is one of the real (double) parameters (compared as by isSame).
    static bool isRealParam(std::string_view name) noexcept;

    /// The parameter name nearest to `name` (fewest letters inserted, removed or changed, case
    /// aside; the first in the table of names on a tie).
    static std::string_view nearestName(std::string_view name);
    /// The refusal of a name given with a value no parameter of that name takes: "Unknown parameter
    /// name, " and the name, then in parentheses the kind of value the name takes where it names a
    /// parameter, or else the nearest name.
    static std::string unknownNameMessage(std::string_view name);

    /// Sets the bool parameter of that name; any other name is ignored.
    void setParam(std::string_view name, bool value);
    /// Sets the unsigned parameter of that name; any other name is tried as a double parameter.
    void setParam(std::string_view name, unsigned value);
    /// Sets the double parameter of that name; any other name throws std::domain_error.
    void setParam(std::string_view name, double value);
};
}  // namespace zerbin
