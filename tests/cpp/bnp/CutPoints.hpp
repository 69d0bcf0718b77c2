#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace zerbin::test
{
/// Reads of a solve's deadline at which a test cuts it (Deadline::afterReads): every read up to
/// this many, else that many evenly spread over the reads of the uncut solve, its end included.
inline constexpr std::uint64_t maxCuts = 120;

inline std::vector<std::uint64_t> cutPoints(std::uint64_t reads)
{
    std::vector<std::uint64_t> points;
    std::uint64_t const stride = std::max<std::uint64_t>(1, reads / maxCuts);
    for (std::uint64_t r = 0; r <= reads; r += stride)
        points.push_back(r);
    return points;
}
}  // namespace zerbin::test
