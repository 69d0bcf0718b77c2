#pragma once

#include "bnp/Pricer.hpp"

namespace zerbin
{
/// Reaches the round-robin position that a Pricer keeps to itself (Pricer declares it a friend).
struct PricerTestAccess
{
    Pricer const& pricer;

    /// The position at which the next call starts.
    [[nodiscard]] unsigned nextStart() const { return pricer.nextStart; }
};
}  // namespace zerbin
