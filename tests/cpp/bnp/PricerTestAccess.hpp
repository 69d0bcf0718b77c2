#pragma once

#include "bnp/Pricer.hpp"

#include <cstdint>

namespace zerbin
{
/// Reaches the round-robin position that a Pricer keeps to itself (Pricer declares it a friend).
struct PricerTestAccess
{
    Pricer const& pricer;

    /// The position at which the next call starts.
    [[nodiscard]] unsigned nextStart() const { return pricer.nextStart; }
    /// The rows read while installing duals, over all calls so far.
    [[nodiscard]] std::uint64_t dualRowsRead() const { return pricer.dualRowsRead; }
    /// Whether the items that the graph models' walks may use have been worked out.
    [[nodiscard]] bool usableItemsKnown() const { return pricer.usableItems_ != nullptr; }
};
}  // namespace zerbin
