#pragma once

#include "model/ISolution.hpp"
#include "model/Settings.hpp"

#include <chrono>
#include <vector>

namespace zerbin
{
class IModel;
class Logger;

/// The driver of one solve: it copies the model's settings, converts the whole user model into the
/// solver's model and runs the network solver on it; the solutions are read back in the user's
/// records. (Placeholder until the driver is built: it only copies the settings and checks the
/// subproblems' domains.)
class ZerbinSolver
{
public:
    ZerbinSolver(IModel const& model, Logger& logger);
    ~ZerbinSolver();

    ZerbinSolver(ZerbinSolver const&) = delete;
    ZerbinSolver& operator=(ZerbinSolver const&) = delete;

    /// Runs the solve; the time limit counts from `start`. True when a solution was found.
    bool solve(std::chrono::system_clock::time_point start);
    /// Every stored solution, sorted, in the user's records (pointers into the model only).
    std::vector<ISolution> getISolutions();

private:
    IModel const* model_;
    Logger* logger_;
    Settings settings_;
};
}  // namespace zerbin
