#include "model/Settings.hpp"

#include <cctype>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

namespace zerbin
{
Settings::Settings() : NumThreads(std::thread::hardware_concurrency()) {}

bool Settings::isSame(std::string_view a, std::string_view b) noexcept
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

void Settings::setParam(std::string_view name, bool value)
{
    std::pair<std::string_view, bool*> const fields[] = {
        {name_Master_PrintOnlyRoot, &Master_PrintOnlyRoot},
        {name_Master_PrintTimingDetails, &Master_PrintTimingDetails},
        {name_Pricer_MultiThreading, &Pricer_MultiThreading},
    };
    for (auto const& [key, field] : fields)
        if (isSame(name, key))
        {
            *field = value;
            return;
        }
}

void Settings::setParam(std::string_view name, unsigned value)
{
    std::pair<std::string_view, unsigned*> const fields[] = {
        {name_Branch_NumStrongBranchCandidates, &Branch_NumStrongBranchCandidates},
        {name_NumThreads, &NumThreads},
        {name_Master_NgSet_Alpha, &Master_NgSet_Alpha},
        {name_Master_NgSet_Beta, &Master_NgSet_Beta},
        {name_Master_MinColInactity, &Master_MinColInactity},
        {name_Master_MinRowInactity, &Master_MinRowInactity},
        {name_Master_PrintFreqency, &Master_PrintFreqency},
        {name_Master_SepFreqency, &Master_SepFreqency},
        {name_Pricer_MaxNumPricings, &Pricer_MaxNumPricings},
        {name_Pricer_MaxNumVars, &Pricer_MaxNumVars},
        {name_PrimalHeu_DiveMaxIterations, &PrimalHeu_DiveMaxIterations},
        {name_PrimalHeu_DivePrintFreqency, &PrimalHeu_DivePrintFreqency},
        {name_TimeLimit, &TimeLimit},
        {name_TreeManager_PrintFreqency, &TreeManager_PrintFreqency},
    };
    for (auto const& [key, field] : fields)
        if (isSame(name, key))
        {
            *field = value;
            return;
        }
    setParam(name, static_cast<double>(value));
}

void Settings::setParam(std::string_view name, double value)
{
    std::pair<std::string_view, double*> const fields[] = {
        {name_Master_UnusedThreshold, &Master_UnusedThreshold},
        {name_MIPGap, &MIPGap},
        {name_MIPGapAbs, &MIPGapAbs},
    };
    for (auto const& [key, field] : fields)
        if (isSame(name, key))
        {
            *field = value;
            return;
        }
    throw std::domain_error("Unknown parameter name, " + std::string(name));
}
}  // namespace zerbin
