#include "model/ColumnScale.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace zerbin;

namespace
{
constexpr double inf = std::numeric_limits<double>::infinity();

struct ScaleCase
{
    char const* name;
    IVariable::Domain domain;
    double lb;
    double ub;
    double coefficient;  // 0: the variable is in no row
    double expected;
};

class ColumnScales : public ::testing::TestWithParam<ScaleCase>
{
};

TEST_P(ColumnScales, FactorOfTheColumn)
{
    auto const& p = GetParam();
    IModel model;
    auto const& x = model.addVariable(1.0, p.lb, p.ub, p.domain);
    if (p.coefficient != 0.0)
        model.addConstraint({ITerm<VariableId>{p.coefficient, x.id}}, {}, {}, IConstraint::Sense::GreaterEqual, 1.0,
                            false);
    auto const scales = model::columnScales(model);
    ASSERT_EQ(scales.size(), 1u);
    EXPECT_EQ(scales[0], p.expected);
}

// Scales are powers of two, so x = s * x' and its coefficients times s are exact.
INSTANTIATE_TEST_SUITE_P(
    Cases, ColumnScales,
    ::testing::Values(
        // The power of two at or just above the largest finite bound magnitude, whatever the
        // coefficients: a row written at another scale does not change it.
        ScaleCase{"TinyBoundHugeCoefficient", IVariable::Domain::Continuous, 0.0, 1e-7, 1e7, std::exp2(-23.0)},
        ScaleCase{"TinyBoundSmallCoefficient", IVariable::Domain::Continuous, 0.0, 1e-7, 1e-3, std::exp2(-23.0)},
        ScaleCase{"TinyBoundNoRow", IVariable::Domain::Continuous, -1e-6, 0.0, 0.0, std::exp2(-19.0)},
        ScaleCase{"TinyLowerBoundNoUpper", IVariable::Domain::Continuous, -1e-6, inf, 1.0, std::exp2(-19.0)},
        // Bounds near unit scale, not finite or zero: the column enters as written.
        ScaleCase{"UnitScale", IVariable::Domain::Continuous, 0.0, 3.0, 2.0, 1.0},
        ScaleCase{"JustAboveTheThreshold", IVariable::Domain::Continuous, 0.0, 0.02, 50.0, 1.0},
        ScaleCase{"BarelyAboveTheThreshold", IVariable::Domain::Continuous, 0.0, 0.0101, 50.0, 1.0},
        // A bound of 1e-2 or less is rescaled, also where the power of two above it is beyond 1e-2.
        ScaleCase{"AtTheThreshold", IVariable::Domain::Continuous, 0.0, 1e-2, 50.0, std::exp2(-6.0)},
        ScaleCase{"BelowTheThresholdAboveItsPowerOfTwo", IVariable::Domain::Continuous, -9e-3, 0.0, 1.0,
                  std::exp2(-6.0)},
        ScaleCase{"JustAboveAPowerOfTwo", IVariable::Domain::Continuous, 0.0, 0.0079, 1.0, std::exp2(-6.0)},
        ScaleCase{"AtAPowerOfTwo", IVariable::Domain::Continuous, 0.0, std::exp2(-7.0), 1.0, std::exp2(-7.0)},
        ScaleCase{"HugeCoefficientNoBound", IVariable::Domain::Continuous, 0.0, inf, 1e7, 1.0},
        ScaleCase{"FixedAtZero", IVariable::Domain::Continuous, 0.0, 0.0, 1e7, 1.0},
        // Branching sets integer bounds in the user's terms.
        ScaleCase{"Integer", IVariable::Domain::Integer, 0.0, 1e-7, 1e7, 1.0},
        ScaleCase{"Binary", IVariable::Domain::Binary, 0.0, 1e-3, 1e9, 1.0}),
    [](auto const& info) { return std::string(info.param.name); });
}  // namespace
