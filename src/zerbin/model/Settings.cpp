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

namespace
{
using UnsignedField = std::pair<std::string_view, unsigned Settings::*>;
constexpr UnsignedField unsignedFields[] = {
    {Settings::name_Branch_NumStrongBranchCandidates, &Settings::Branch_NumStrongBranchCandidates},
    {Settings::name_NumThreads, &Settings::NumThreads},
    {Settings::name_Master_NgSet_Alpha, &Settings::Master_NgSet_Alpha},
    {Settings::name_Master_NgSet_Beta, &Settings::Master_NgSet_Beta},
    {Settings::name_Master_MinColInactity, &Settings::Master_MinColInactity},
    {Settings::name_Master_MinRowInactity, &Settings::Master_MinRowInactity},
    {Settings::name_Master_PrintFreqency, &Settings::Master_PrintFreqency},
    {Settings::name_Master_SepFreqency, &Settings::Master_SepFreqency},
    {Settings::name_Pricer_MaxNumPricings, &Settings::Pricer_MaxNumPricings},
    {Settings::name_Pricer_MaxNumVars, &Settings::Pricer_MaxNumVars},
    {Settings::name_PrimalHeu_DiveMaxIterations, &Settings::PrimalHeu_DiveMaxIterations},
    {Settings::name_PrimalHeu_DivePrintFreqency, &Settings::PrimalHeu_DivePrintFreqency},
    {Settings::name_TimeLimit, &Settings::TimeLimit},
    {Settings::name_TreeManager_PrintFreqency, &Settings::TreeManager_PrintFreqency},
};
}  // namespace

bool Settings::isUnsignedParam(std::string_view name) noexcept
{
    for (auto const& [key, field] : unsignedFields)
        if (isSame(name, key))
            return true;
    return false;
}

void Settings::setParam(std::string_view name, unsigned value)
{
    for (auto const& [key, field] : unsignedFields)
        if (isSame(name, key))
        {
            this->*field = value;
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
