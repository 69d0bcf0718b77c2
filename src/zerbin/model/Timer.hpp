#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace zerbin
{
/// Wall-clock helpers for the time limit (the solve's Deadline asks limitReached) and printed
/// times, and seconds accumulated per timed activity of column generation.
class Timer
{
public:
    enum class Type : std::uint8_t
    {
        LP = 0,
        LP1 = 1,
        LP2 = 2,
        PR = 3,
        SEP = 4
    };

    using time_point = std::chrono::system_clock::time_point;

    static time_point now() { return std::chrono::system_clock::now(); }
    /// True once `seconds` have passed since `start`: the nanoseconds elapsed, times 1e-9 as a
    /// double, are at least `seconds` (so a limit of 0 is reached at once). No time point is
    /// formed from the limit, so no limit overflows the clock.
    static bool limitReached(time_point start, unsigned seconds);
    /// Seconds with three decimals and "s", e.g. "1.500s".
    static std::string getDurationStr(std::chrono::duration<double> seconds);

    [[nodiscard]] std::string to_string(Type type) const;
    [[nodiscard]] double getDuration(Type type) const;
    [[nodiscard]] std::string getDurationStr(Type type) const;
    /// "PR=1.5s, LP=0.25s": every activity used so far.
    [[nodiscard]] std::string getTotalStr() const;

    /// Adds elapsed seconds to an activity.
    void add(Type type, double seconds) { durations[type] += seconds; }

    std::unordered_map<Type, double> durations;
};
}  // namespace zerbin
