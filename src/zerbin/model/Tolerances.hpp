#pragma once

/// The solver's fixed tolerances, named once. Every comparison of LP values, bounds and costs
/// goes through one of these, so a reader can see what each guards and change it in one place.
namespace zerbin::tolerance
{
/// Objective and bound comparisons, row violations and the cost of a path that still counts as
/// negative. Rows are divided by the geometric mean of their extreme coefficient magnitudes before
/// they enter the master (model::rowScale), so a row violation is measured on that common scale.
inline constexpr double zero = 1e-6;

/// Integrality of path and variable values, path values worth keeping, and near-zero tests of
/// gaps (a value within this of an integer counts as that integer).
inline constexpr double integrality = 1e-4;

/// A value within this of an integer is that integer exactly: a bound of an integer-constrained
/// column so close is snapped to it (any other is rounded inward, so that a bound of 0.99995 admits
/// no value rather than one the solution would report as integral), and where rounding within the
/// integrality tolerance breaks a row, only values farther than this from their integers are
/// branched on.
inline constexpr double exactIntegrality = 1e-9;

/// The step of a node's lower bound: the LP value is rounded up to a multiple of it, the resolution
/// at which pricing compares costs, where that moves it by no more than boundSnap.
inline constexpr double boundGranularity = 1e-6;

/// How far, relative to max(1, |LP value|), a node's lower bound may be rounded up to a multiple of
/// boundGranularity: the rounding error of the LP's objective. A step further would lift the bound
/// above points of the LP, which continuous values put off the grid (2 - 4.7e-7 units of a path
/// of cost 3 beside one of cost 3: an optimum of 8.99999858564 that a bound of 8.999999 denies).
inline constexpr double boundSnap = 1e-12;

/// What the LP library drops: matrix coefficients of at most this magnitude are left out of the LP
/// (as the library would drop them itself), and solution values this small are zero to it. Rows are
/// scaled (model::rowScale) so that none of their coefficients falls this low; a constraint whose
/// coefficients lie too far apart for any such scaling is refused before a solve, since the LP would
/// lose one of them.
inline constexpr double lpDropped = 1e-9;

/// LP matrix coefficients of this magnitude or more are taken for infinite by the LP library, which
/// then refuses the row or column. The model check refuses a row whose coefficients the row scaling
/// would bring this high.
inline constexpr double lpLargeEntry = 1e15;

/// Primal feasibility of a row: the LP library judges every LP with it, and phase I finds the master
/// feasible when no row is violated by more (one judge for both phases).
inline constexpr double lpFeasibility = 1e-7;
/// The feasibility tolerance of a node whose LP solution the usual one cannot tell from a point
/// that breaks a row (the LP library scales rows and columns itself, and judges them there).
inline constexpr double lpFeasibilityStrict = 1e-10;

/// The smallest dual feasibility tolerance of the LP library. An LP solution whose reduced costs,
/// within the usual tolerance (that of lpFeasibility), could still lower the objective noticeably
/// over their columns' ranges is solved again with this one.
inline constexpr double lpDualTight = 1e-10;

/// The rounding of a row's activity summed from the LP's column values, relative to the sum of its
/// terms' magnitudes: a row value that HiGHS reports farther than this from that sum does not
/// belong to those column values (see lpResidualGain).
inline constexpr double lpActivityRounding = 1e-12;
/// How much a row's dual times the gap between the row's activity summed from the column values
/// and the row value HiGHS reports may move the objective before the LP is solved again from its
/// basis refactored: a node's bound is read from those column values, and MIPGapAbs is promised
/// within zero of it at any cost.
inline constexpr double lpResidualGain = zero;

/// Bounds and costs of this magnitude or more are infinite to the LP library. The model check
/// refuses what this would change: objective coefficients, bounds on the wrong side, right-hand
/// sides this many times a row's coefficient.
inline constexpr double lpInfinite = 1e20;

/// A continuous master variable enters the LP rescaled (model::columnScales) when its largest finite
/// bound magnitude is this or less; columns nearer unit scale enter as written.
inline constexpr double columnScaleFrom = 1e-2;
}  // namespace zerbin::tolerance
