#include "ColgenHarness.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <set>
#include <string>
#include <tuple>

namespace zerbin::test
{
namespace
{
using Domain = model::Variable::Domain;

// A random acyclic graph on 6 to 9 vertices with costs in hundredths (so that the scaled pricing
// costs are exact), a random capacity, one or two subproblems, up to two bounded master variables
// and two to four random constraints, some of them lazy. Bounded by construction, so an LP
// without optimum is an infeasible one.
// One term per variable and per subproblem, as the solver's model rows hold them.
void addOnce(std::vector<std::pair<double, unsigned> >& terms, double coef, int id)
{
    for (auto const& term : terms)
        if (term.second == static_cast<unsigned>(id))
            return;
    terms.push_back({coef, static_cast<unsigned>(id)});
}

TestModel randomModel(unsigned seed)
{
    std::mt19937 rng(seed);
    auto uniform = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto coin = [&rng](double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(rng) < p; };

    TestModel desc;
    unsigned const n = static_cast<unsigned>(uniform(6, 9));
    desc.graph.numVertices = n;
    desc.graph.capacity = uniform(4, 10);
    for (unsigned u = 0; u < n; ++u)
        for (unsigned v = u + 1; v < n; ++v)
            if (coin(0.45) || (v == u + 1))
                desc.graph.edges.push_back({u, v, uniform(50, 900) / 100.0, uniform(0, 4)});
    unsigned const numEdges = static_cast<unsigned>(desc.graph.edges.size());

    unsigned const numSubproblems = static_cast<unsigned>(uniform(1, 2));
    for (unsigned s = 0; s < numSubproblems; ++s)
    {
        double const lb = uniform(0, 1);
        double const ub = lb + uniform(0, 2);
        Domain const domain = static_cast<Domain>(uniform(0, 2));
        desc.subproblems.push_back({0, n - 1 - s, uniform(-300, 300) / 100.0, lb, domain == Domain::Binary ? 1.0 : ub,
                                    domain});
        if (domain == Domain::Binary)
            desc.subproblems.back().lb = std::min(lb, 1.0);
    }
    unsigned const numVariables = static_cast<unsigned>(uniform(0, 2));
    for (unsigned j = 0; j < numVariables; ++j)
        desc.variables.push_back({uniform(-200, 800) / 100.0, 0.0, static_cast<double>(uniform(1, 3)),
                                  static_cast<Domain>(uniform(0, 2))});

    unsigned const numConstraints = static_cast<unsigned>(uniform(2, 4));
    for (unsigned k = 0; k < numConstraints; ++k)
    {
        TestConstraint c;
        for (unsigned t = 0, terms = static_cast<unsigned>(uniform(1, 3)); t < terms; ++t)
        {
            double const coef = uniform(-2, 3) == 0 ? 1.0 : uniform(-2, 3);
            switch (uniform(0, 3))
            {
                case 0: c.vertices.push_back({coef, static_cast<unsigned>(uniform(0, static_cast<int>(n) - 2))}); break;
                case 1: c.edges.push_back({coef, static_cast<unsigned>(uniform(0, static_cast<int>(numEdges) - 1))}); break;
                case 2: addOnce(c.subproblems, coef, uniform(0, static_cast<int>(numSubproblems) - 1)); break;
                default:
                    if (numVariables > 0)
                        addOnce(c.variables, coef, uniform(0, static_cast<int>(numVariables) - 1));
                    else
                        c.vertices.push_back({coef, 0});
            }
        }
        double const rhs = uniform(0, 4) / 2.0;
        switch (uniform(0, 2))
        {
            case 0: c.lower = -inf, c.upper = rhs; break;
            case 1: c.lower = rhs / 2.0, c.upper = inf; break;
            default: c.lower = rhs / 2.0, c.upper = rhs + 1.0;
        }
        c.lazy = coin(0.5);
        desc.constraints.push_back(c);
    }
    return desc;
}

class RandomModels : public ::testing::TestWithParam<std::tuple<unsigned, PricerKind> >
{
};

// Column and row ageing, batch sizes and separation frequency change the loop's path (columns
// retired in phase I, several times over), never the root LP's value.
void drawSettings(Settings& settings, unsigned seed)
{
    std::mt19937 rng(seed * 7919u + 13u);
    auto pick = [&rng](std::vector<unsigned> const& values) {
        return values[std::uniform_int_distribution<std::size_t>(0, values.size() - 1)(rng)];
    };
    settings.Master_MinColInactity = pick({0, 0, 1, 2, settings.Master_MinColInactity});
    settings.Master_MinRowInactity = pick({0, 1, settings.Master_MinRowInactity});
    settings.Master_SepFreqency = pick({0, 1, 2, settings.Master_SepFreqency});
    settings.Pricer_MaxNumVars = pick({1, 2, settings.Pricer_MaxNumVars});
    settings.Pricer_MaxNumPricings = pick({1, settings.Pricer_MaxNumPricings});
}

/// Solves the root LP of the harness: converged at the expected value, or infeasible when the
/// enumeration found no optimum; every LP column has its pool record after the loop.
void expectRootLp(ColgenHarness& harness, std::optional<double> const& expected)
{
    Master::Outcome const result = harness.master().solve();
    if (!expected)
    {
        EXPECT_EQ(result, Master::Outcome::Infeasible);
        return;
    }
    ASSERT_EQ(result, Master::Outcome::Converged);
    EXPECT_NEAR(harness.lp->getObjectiveValue(), *expected, 1e-6);
    for (int i = 0; i < harness.lp->getNumCols(); ++i)
    {
        unsigned c = 0;
        ASSERT_TRUE(harness.dataMapper->findLpColIndex(i, c)) << "LP column " << i;
        EXPECT_EQ(harness.dataMapper->colIndexToLpColIndex(c), i);
    }
    // One pool column per path, however often it was retired and priced again.
    std::set<std::tuple<unsigned, std::uint64_t, std::vector<model::EdgeId> > > paths;
    for (Column const& column : harness.dataMapper->getColumnPool().records)
    {
        if (column.type == Column::Type::Path)
        {
            EXPECT_TRUE(
                paths.insert({static_cast<unsigned>(*column.graphModelId), *column.targetIndex, column.edges}).second);
        }
    }
}

TEST_P(RandomModels, RootLpMatchesTheEnumeratedLp)
{
    auto const [seed, kind] = GetParam();
    TestModel const desc = randomModel(seed);
    auto const expected = oracleOptimum(desc);

    ColgenHarness harness(desc, kind);
    expectRootLp(harness, expected);
    if (!expected)
        return;

    // The lazy twin (every constraint lazy, or none) has the same optimum.
    ColgenHarness twin(desc.withLazy(!desc.constraints.front().lazy), kind);
    expectRootLp(twin, expected);
}

TEST_P(RandomModels, RootLpUnderDrawnSettingsMatchesTheEnumeratedLp)
{
    auto const [seed, kind] = GetParam();
    TestModel const desc = randomModel(seed);
    ColgenHarness harness(desc, kind);
    drawSettings(harness.settings, seed);
    expectRootLp(harness, oracleOptimum(desc));
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomModels,
                         ::testing::Combine(::testing::Range(1u, 151u),
                                            ::testing::Values(PricerKind::Enumeration, PricerKind::LabelSetting)),
                         [](auto const& info) {
                             return "Seed" + std::to_string(std::get<0>(info.param))
                                    + (std::get<1>(info.param) == PricerKind::Enumeration ? "_Enumeration"
                                                                                           : "_LabelSetting");
                         });
}  // namespace
}  // namespace zerbin::test
