/*
 * Formats timings and keeps summed seconds per activity in a map, which add fills and the getters
 * read; limitReached compares elapsed system-clock time against a whole number of seconds.
 */
#include "model/Timer.hpp"

#include <fmt/format.h>

#include <sstream>
#include <stdexcept>

namespace zerbin
{
bool Timer::limitReached(time_point start, unsigned seconds)
{
    auto const elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now() - start).count();
    return static_cast<double>(elapsed) * 1e-9 >= static_cast<double>(seconds);
}

std::string Timer::getDurationStr(std::chrono::duration<double> seconds)
{
    return fmt::format("{:.3f}s", seconds.count());
}

std::string Timer::to_string(Type type) const
{
    switch (type)
    {
        case Type::LP: return "LP";
        case Type::LP1: return "LP1";
        case Type::LP2: return "LP2";
        case Type::PR: return "PR";
        case Type::SEP: return "SEP";
    }
    throw std::logic_error("Unknown enum Timer::Type");
}

double Timer::getDuration(Type type) const
{
    auto const it = durations.find(type);
    // find rather than operator[], so asking about an unused activity adds no zero entry to what
    // getTotalStr prints.
    return it == durations.end() ? 0.0 : it->second;
}

std::string Timer::getDurationStr(Type type) const
{
    return getDurationStr(std::chrono::duration<double>(getDuration(type)));
}

std::string Timer::getTotalStr() const
{
    std::ostringstream out;
    bool first = true;
    // Entries follow the unordered_map's order, which is not fixed, and seconds use the stream's
    // default six significant digits rather than three decimals.
    for (auto const& [type, seconds] : durations)
    {
        if (!first)
            out << ", ";
        first = false;
        out << to_string(type) << "=" << seconds << "s";
    }
    return out.str();
}
}  // namespace zerbin
