/*
 * Keeps the solver parameters and sets them by name, compared case-insensitively through isSame.
 * Three tables pair each name with a pointer to its member, one per kind, and the setters, the
 * kind checks, nearestName and unknownNameMessage all scan them. The setters chain: a bool name
 * not found is dropped, an unsigned name not found is retried as a double, and a double name not
 * found throws, with a message naming the right kind or the closest name by case-blind edit
 * distance.
 */
#include "model/Settings.hpp"

#include <algorithm>
#include <cctype>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zerbin
{
// hardware_concurrency may return 0 when the count cannot be determined, and that 0 is stored as
// it is.
Settings::Settings() : NumThreads(std::thread::hardware_concurrency()) {}

bool Settings::isSame(std::string_view a, std::string_view b) noexcept
{
    if (a.size() != b.size())
        return false;
    // Each byte is cast to unsigned char before tolower, whose argument must fit unsigned char or
    // be EOF; a byte above 127 would otherwise arrive as a negative int.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

namespace
{
// The parameters of each kind: the setters, the name check and the nearest-name search read the
// same tables.
using FlagField = std::pair<std::string_view, bool Settings::*>;
constexpr FlagField flagFields[] = {
    {Settings::name_Master_PrintOnlyRoot, &Settings::Master_PrintOnlyRoot},
    {Settings::name_Master_PrintTimingDetails, &Settings::Master_PrintTimingDetails},
    {Settings::name_Pricer_MultiThreading, &Settings::Pricer_MultiThreading},
};

using RealField = std::pair<std::string_view, double Settings::*>;
constexpr RealField realFields[] = {
    {Settings::name_Master_UnusedThreshold, &Settings::Master_UnusedThreshold},
    {Settings::name_MIPGap, &Settings::MIPGap},
    {Settings::name_MIPGapAbs, &Settings::MIPGapAbs},
};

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

void Settings::setParam(std::string_view name, bool value)
{
    for (auto const& [key, field] : flagFields)
        if (isSame(name, key))
        {
            this->*field = value;
            return;
        }
}

bool Settings::isUnsignedParam(std::string_view name) noexcept
{
    for (auto const& [key, field] : unsignedFields)
        if (isSame(name, key))
            return true;
    return false;
}

bool Settings::isRealParam(std::string_view name) noexcept
{
    for (auto const& [key, field] : realFields)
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
    // No unsigned parameter has this name, so the value goes on as a double: setParam("MIPGap",
    // 1u) sets MIPGap to 1.0, and a name of no real parameter throws there.
    setParam(name, static_cast<double>(value));
}

void Settings::setParam(std::string_view name, double value)
{
    for (auto const& [key, field] : realFields)
        if (isSame(name, key))
        {
            this->*field = value;
            return;
        }
    // A known count given a double, or a known flag given a number, also ends here; the message
    // tells those cases apart.
    throw std::domain_error(unknownNameMessage(name));
}

namespace
{
/// Levenshtein distance, letters compared without regard to case.
std::size_t editDistance(std::string_view a, std::string_view b)
{
    // One row of the edit table: row[j] is the distance from the first i letters of a to the first
    // j of b, starting at j insertions for an empty prefix of a.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
    {
        // diagonal keeps the previous row's value at j - 1 before it is overwritten, the cost of
        // matching or changing a[i-1] against b[j-1].
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j)
        {
            std::size_t const above = row[j];
            bool const same = Settings::isSame(a.substr(i - 1, 1), b.substr(j - 1, 1));
            // Deletion, insertion or change: "Gap" against "MIPGap" ends at 3 (three insertions),
            // "mipgap" against "MIPGap" at 0.
            row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}
}  // namespace

std::string_view Settings::nearestName(std::string_view name)
{
    std::string_view nearest;
    // Starting at the largest size_t lets the first key win; the strict comparison keeps the
    // earliest key on a tie, scanning flags, then counts, then reals.
    std::size_t best = std::numeric_limits<std::size_t>::max();
    auto const consider = [&](std::string_view key) {
        std::size_t const distance = editDistance(name, key);
        if (distance < best)
        {
            best = distance;
            nearest = key;
        }
    };
    for (auto const& [key, field] : flagFields)
        consider(key);
    for (auto const& [key, field] : unsignedFields)
        consider(key);
    for (auto const& [key, field] : realFields)
        consider(key);
    return nearest;
}

std::string Settings::unknownNameMessage(std::string_view name)
{
    // The message starts as it always has; what follows helps the reader mend the call. A known
    // name reaches here with a value of the wrong kind (a float for a count, an int for a flag).
    std::string text = "Unknown parameter name, " + std::string(name);
    for (auto const& [key, field] : flagFields)
        if (isSame(name, key))
            return text + " (" + std::string(key) + " is a flag: give it True or False)";
    // For a known count, nearestName finds that name itself at distance 0, so the message shows
    // its spelling from the table.
    if (isUnsignedParam(name))
        return text + " (" + std::string(nearestName(name)) + " is a count: give it an int, not a float)";
    return text + " (did you mean " + std::string(nearestName(name)) + "?)";
}
}  // namespace zerbin
