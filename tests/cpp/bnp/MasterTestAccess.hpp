#pragma once

#include "bnp/LpBuilder.hpp"
#include "bnp/Master.hpp"
#include "bnp/Pricer.hpp"

#include <cstdint>

namespace zerbin
{
/// Reaches the state that a Master keeps to itself, for tests that drive the parts of its loop one
/// at a time (Master declares it a friend).
struct MasterTestAccess
{
    Master& master;

    [[nodiscard]] std::uint32_t iteration() const { return master.iteration; }
    /// Sets the iteration count as if the loop had run that far.
    void setIteration(std::uint32_t value) { master.iteration = value; }
    [[nodiscard]] bool phaseOne() const { return master.phaseI.active(); }
    /// The LP columns of phase I's artificial columns, both ends included.
    [[nodiscard]] int artificialFirst() const { return master.phaseI.artificialFirst(); }
    [[nodiscard]] int artificialLast() const { return master.phaseI.artificialLast(); }
    [[nodiscard]] LpBuilder& lpBuilder() { return master.lpBuilder; }
    [[nodiscard]] Pricer& pricer() { return master.pricer; }
    /// The search for an integral point of an unbounded LP, on the LP as it stands.
    [[nodiscard]] bool hasIntegralPoint() { return master.hasIntegralPoint(); }
    /// Whether some row of the pool spreads its coefficients wide enough for phase I to renew duals.
    [[nodiscard]] bool rowsSpreadWide() const { return master.rowsSpreadWide(); }
};
}  // namespace zerbin
