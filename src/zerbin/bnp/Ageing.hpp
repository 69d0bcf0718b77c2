#pragma once

#include <cstdint>
#include <limits>

namespace zerbin
{
/// lastUsed + inactivity without wrapping: a sum past the 32-bit range stays at 4294967295, which
/// means never (a row never used, or an inactivity limit so large that nothing ages out).
[[nodiscard]] constexpr std::uint32_t saturatingAdd(std::uint32_t lastUsed, std::uint32_t inactivity) noexcept
{
    return lastUsed > std::numeric_limits<std::uint32_t>::max() - inactivity
               ? std::numeric_limits<std::uint32_t>::max()
               : lastUsed + inactivity;
}

/// True when a record last used in iteration lastUsed has been idle for more than inactivity
/// iterations by iteration; never true for lastUsed 4294967295 or when the sum saturates.
[[nodiscard]] constexpr bool isIdle(std::uint32_t lastUsed, std::uint32_t inactivity, std::uint32_t iteration) noexcept
{
    return saturatingAdd(lastUsed, inactivity) < iteration;
}
}  // namespace zerbin
