// The solution check on hand-made values: what a stored solution lists (no path at multiplicity
// 0), a continuous subproblem's paths summed to its bound exactly, and rows read as written in exact
// arithmetic. Exact sums are taken in long double where they fit its 64-bit significand.
#include "BrancherTestSupport.hpp"

#include "bnp/SolutionCheck.hpp"
#include "model/ExactSum.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace zerbin::test
{
namespace
{
static_assert(std::numeric_limits<long double>::digits >= 64, "the exact sums below need a 64-bit significand");

/// A graph model 0->2 on edges 0: 0->1, 1: 1->2, 2: 0->2 of `domain` with [lb, ub] paths, and the
/// path columns 0-1-2 and 0-2.
struct TwoPaths
{
    TwoPaths(Domain domain, double lb, double ub)
    {
        h.addGraph(3, {{0, 1}, {1, 2}, {0, 2}}, {{0, 2, domain, 0.0, lb, ub, {{0, 1}, {2}}}});
        viaOne = addPathColumn(h, 0, {0, 1});
        direct = addPathColumn(h, 0, {2});
    }
    [[nodiscard]] Column const* column(unsigned index) const { return &h.dataMapper->getColumn(index); }
    [[nodiscard]] SolutionCheck check() const
    {
        return SolutionCheck(*h.dataMapper, h.domains, h.graphModels, h.graphData);
    }

    Harness h;
    unsigned viaOne = 0;
    unsigned direct = 0;
};

TEST(SolutionCheck, APathAtMultiplicityZeroIsNotListed)
{
    // The LP leaves a path of a continuous subproblem at -1e-12: read at its bound of 0, it is no
    // used path, and the stored solution lists only the other one.
    TwoPaths paths(Domain::Continuous, 1.0, 1.0);
    MasterValues values;
    values.paths = {{paths.column(paths.viaOne), 1.0}, {paths.column(paths.direct), -1e-12}};
    std::optional<SolutionCheck::Failure> why;
    std::optional<Solution> const solution = paths.check().solution(values, &why);
    ASSERT_TRUE(solution) << (why ? why->what : "");
    ASSERT_EQ(solution->paths.size(), 1u);
    EXPECT_EQ(solution->paths.front().value, 1.0);
    EXPECT_EQ(solution->paths.front().edges.size(), 2u);
}

TEST(SolutionCheck, AnIntegerPathRoundedToZeroIsNotListed)
{
    TwoPaths paths(Domain::Integer, 1.0, 1.0);
    MasterValues values;
    values.paths = {{paths.column(paths.viaOne), 1.0}, {paths.column(paths.direct), 0.25}};
    std::optional<Solution> const solution = paths.check().solution(values, nullptr);
    ASSERT_TRUE(solution);
    ASSERT_EQ(solution->paths.size(), 1u);
    EXPECT_EQ(solution->paths.front().value, 1.0);
}

/// Continuous paths whose doubles sum past the subproblem's bound of 1 in exact arithmetic.
class PathsPastTheirBound : public ::testing::TestWithParam<std::vector<double> >
{
};

TEST_P(PathsPastTheirBound, AreStoredSummingToTheBoundExactly)
{
    std::vector<double> const shares = GetParam();
    long double before = 0.0L;
    for (double const share : shares)
        before += share;
    ASSERT_NE(before, 1.0L) << "the shares must miss the bound in exact arithmetic";

    TwoPaths paths(Domain::Continuous, 1.0, 1.0);
    std::vector<unsigned> columns{paths.viaOne, paths.direct};
    while (columns.size() < shares.size())
        columns.push_back(addPathColumn(paths.h, 0, {2}));
    MasterValues values;
    for (std::size_t i = 0; i < shares.size(); ++i)
        values.paths.emplace_back(paths.column(columns[i]), shares[i]);
    std::optional<Solution> const solution = paths.check().solution(values, nullptr);
    ASSERT_TRUE(solution);
    long double total = 0.0L;
    for (auto const& path : solution->paths)
    {
        EXPECT_GT(path.value, 0.0);
        total += path.value;
    }
    EXPECT_EQ(total, 1.0L);
}

// 2/3 + 1/3 as doubles is 1 + 2^-54; 0.1 + 0.2 + 0.7 is 1 - 2^-55.
INSTANTIATE_TEST_SUITE_P(Shares, PathsPastTheirBound,
                         ::testing::Values(std::vector<double>{2.0 / 3.0, 1.0 / 3.0},
                                           std::vector<double>{1.0 / 3.0, 2.0 / 3.0},
                                           std::vector<double>{0.1, 0.2, 0.7}));

/// `3*x + y == 1e12` with x Continuous and y Integer at 4, kept in the pool divided by its scale
/// sqrt(3) (as the LP takes it) beside the row as written.
struct RowAtTerms1e12
{
    RowAtTerms1e12()
    {
        x = h.addVariable(1.0, 0.0, 9.99e11, Domain::Continuous);
        y = h.addVariable(0.0, 4.0, 4.0, Domain::Integer);
        double const scale = std::sqrt(3.0);
        h.addRow(1e12 / scale, 1e12 / scale, {{3.0 / scale, x}, {1.0 / scale, y}});
        auto written = std::make_shared<Row>(Row::Type::Model, 1e12, 1e12,
                                             model::LinearExpr<model::VariableId>{{3.0, x}, {1.0, y}}, true);
        written->tolerance = 1e-6 * scale;
        writtenRow = written;
    }
    [[nodiscard]] std::optional<SolutionCheck::Failure> failure(double xValue) const
    {
        SolutionCheck const check(*h.dataMapper, h.domains, h.graphModels, h.graphData);
        return check.failure(MasterValues{{{xValue, x}, {4.0, y}}, {}});
    }
    void keepWritten() { h.dataMapper->getRowPool().records.back().written = writtenRow; }

    Harness h;
    model::VariableId x{};
    model::VariableId y{};
    std::shared_ptr<Row const> writtenRow;
};

TEST(SolutionCheck, ARowIsJudgedAsWrittenInExactArithmetic)
{
    // x = 333333333332 meets the row exactly; its next double, 6.1e-5 above, breaks it by 1.8e-4.
    // Divided by sqrt(3), the row's coefficients and right-hand side round apart by more than its
    // tolerance: read there, the exact point breaks it.
    RowAtTerms1e12 row;
    double const exact = 333333333332.0;
    EXPECT_TRUE(row.failure(exact)) << "the row as the LP takes it";
    row.keepWritten();
    EXPECT_FALSE(row.failure(exact));
    std::optional<SolutionCheck::Failure> const next = row.failure(std::nextafter(exact, 1e12));
    ASSERT_TRUE(next);
    EXPECT_FALSE(next->nearestDouble);
}

TEST(SolutionCheck, ARowNoDoubleMeetsIsNamedSo)
{
    // 3*x + 4 == 1e12 + 1 needs x = 333333333332.333..., between two doubles 6.1e-5 apart: the
    // nearer misses by 6.1e-5, the farther by 1.2e-4, against a tolerance of 1.7e-6.
    RowAtTerms1e12 row;
    auto& pooled = row.h.dataMapper->getRowPool().records.back();
    auto written = std::make_shared<Row>(*row.writtenRow);
    written->lower = written->upper = 1e12 + 1.0;
    row.writtenRow = written;
    row.keepWritten();
    pooled.lower = pooled.upper = (1e12 + 1.0) / std::sqrt(3.0);
    double const nearer = 333333333332.33331298828125;
    std::optional<SolutionCheck::Failure> const atNearer = row.failure(nearer);
    ASSERT_TRUE(atNearer);
    EXPECT_TRUE(atNearer->nearestDouble);
    std::optional<SolutionCheck::Failure> const atFarther = row.failure(std::nextafter(nearer, 1e12));
    ASSERT_TRUE(atFarther);
    EXPECT_FALSE(atFarther->nearestDouble);
}

/// (terms as products a * b, expected sign) whose sign rounding loses; each sign was worked out in
/// exact rational arithmetic.
struct SignCase
{
    std::vector<std::pair<double, double> > products;
    int sign;
};

class ExactSumSigns : public ::testing::TestWithParam<SignCase>
{
};

TEST_P(ExactSumSigns, AreTheSignsOfTheExactSums)
{
    model::ExactSum sum;
    for (auto const& [a, b] : GetParam().products)
        sum.addProduct(a, b);
    EXPECT_EQ(sum.sign(), GetParam().sign);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExactSumSigns,
    ::testing::Values(
        // 1e-12 as a double lies below 1e-12: 1e12 times it is 1 - 2.0e-17.
        SignCase{{{1e12, 1e-12}, {-1.0, 1.0}}, -1},
        // 0.1 + 0.2 - 0.3 as doubles is 2^-55, where floating point gives 2^-54.
        SignCase{{{0.1, 1.0}, {0.2, 1.0}, {-0.3, 1.0}}, 1},
        // 1e16 + 1 - 1e16: the 1 is lost in the rounded sum.
        SignCase{{{1e16, 1.0}, {1.0, 1.0}, {-1e16, 1.0}}, 1},
        // 3 * 333333333332 + 4 - 1e12 is 0 exactly.
        SignCase{{{3.0, 333333333332.0}, {4.0, 1.0}, {-1e12, 1.0}}, 0}));
}  // namespace
}  // namespace zerbin::test
