#pragma once

/// The solver's fixed tolerances, named once. Every comparison of LP values, bounds and costs
/// goes through one of these, so a reader can see what each guards and change it in one place.
namespace zerbin::tolerance
{
/// Objective and bound comparisons, zero duals, row violations, the phase-I "objective is zero"
/// test and the cost of a path that still counts as negative.
inline constexpr double zero = 1e-6;

/// Integrality of path and variable values, path values worth keeping, and near-zero tests of
/// gaps (a value within this of an integer counts as that integer).
inline constexpr double integrality = 1e-4;

/// LP matrix coefficients of at most this magnitude are left out of the LP: they only add
/// numerical noise to the master.
inline constexpr double matrixEntry = 1e-6;

/// Values the LP library treats as exactly zero in its solution vectors (it drops smaller
/// matrix entries itself).
inline constexpr double lpNoise = 1e-9;

/// Primal feasibility of a row whose matrix row is empty (the LP library's own default).
inline constexpr double lpFeasibility = 1e-7;
}  // namespace zerbin::tolerance
