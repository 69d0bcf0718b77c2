#pragma once

#include "solver/NetworkSolver.hpp"
#include "solver/ZerbinSolver.hpp"

namespace zerbin
{
/// Reaches the network solver that a driver keeps to itself, for tests that look past the user's
/// results (ZerbinSolver declares it a friend).
struct ZerbinSolverTestAccess
{
    ZerbinSolver& driver;

    [[nodiscard]] NetworkSolver& networkSolver() { return *driver.networkSolver; }
};
}  // namespace zerbin
