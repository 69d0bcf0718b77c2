#pragma once

#include "solver/NetworkSolver.hpp"
#include "solver/ZerbinSolver.hpp"

#include <cstdint>

namespace zerbin
{
/// Reaches the network solver that a driver keeps to itself, for tests that look past the user's
/// results (ZerbinSolver declares it a friend).
struct ZerbinSolverTestAccess
{
    ZerbinSolver& driver;

    [[nodiscard]] NetworkSolver& networkSolver() { return *driver.networkSolver; }
    /// The solve's deadline, as the network solver holds it.
    [[nodiscard]] Deadline const& deadline() const { return driver.networkSolver->getDeadline(); }
    /// The items the model's conversion visited.
    [[nodiscard]] std::uint64_t setupVisits() const { return driver.setupVisits; }
};
}  // namespace zerbin
