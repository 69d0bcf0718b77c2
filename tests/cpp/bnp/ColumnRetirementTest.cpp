// Column retirement re-keys the LP maps while phase I keeps artificial columns (without pool
// records) in the LP: after every step the maps must describe the LP exactly.

#include "ColgenHarness.hpp"
#include "MasterTestAccess.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace zerbin::test
{
namespace
{
using Domain = model::Variable::Domain;

CapacityGraph const diamond{5,
                        {
                            {0, 1, 1.0, 1},
                            {0, 2, 2.0, 1},
                            {1, 3, 1.0, 1},
                            {2, 3, 1.0, 1},
                            {1, 2, 0.5, 1},
                            {3, 4, 1.0, 1},
                            {2, 4, 3.0, 1},
                        },
                        10};

// One subproblem, one master variable and two rows: phase I gives each row artificial columns.
TestModel const model{diamond,
                      {{0, 4, 0.0, 1.0, 2.0, Domain::Continuous}},
                      {{5.0, 0.0, 3.0, Domain::Continuous}},
                      {
                          {{{-1.0, 0}}, {{1.0, 1}}, {}, {}, -inf, 0.5},
                          {{}, {}, {{1.0, 5}}, {}, 1.0, inf},
                      }};

/// Every LP column is either an artificial column (phase I only) without a pool record, or the
/// column of exactly one pool record that is marked in the LP and whose LP bounds are its own
/// (the test gives every path record its own upper bound, so a mix-up shows); both maps agree in
/// both directions and hold nothing else.
void expectMapsMatchLp(ColgenHarness& harness, Master& master, char const* step)
{
    SCOPED_TRACE(step);
    DataMapper& mapper = *harness.dataMapper;
    lp::LpInterface& lp = *harness.lp;
    int const numCols = lp.getNumCols();
    std::size_t withRecord = 0;
    for (int i = 0; i < numCols; ++i)
    {
        unsigned c = 0;
        bool const found = mapper.findLpColIndex(i, c);
        if (master.isArtificial(i))
        {
            EXPECT_FALSE(found) << "artificial LP column " << i << " maps to pool record " << c;
            EXPECT_EQ(lp.getColUpper(i), lp.getInfinity()) << "LP column " << i;
            continue;
        }
        ASSERT_TRUE(found) << "LP column " << i << " has no pool record";
        ++withRecord;
        ASSERT_TRUE(mapper.colIndexToLpColIndexExists(c));
        EXPECT_EQ(mapper.colIndexToLpColIndex(c), i);
        Column const& column = mapper.getColumn(c);
        EXPECT_TRUE(column.inLp) << "pool record " << c;
        EXPECT_EQ(lp.getColLower(i), column.lower) << "LP column " << i << ", pool record " << c;
        EXPECT_EQ(lp.getColUpper(i), column.upper) << "LP column " << i << ", pool record " << c;
    }
    auto const& pool = mapper.getColumnPool();
    EXPECT_EQ(pool.lpIndexToIndex.size(), withRecord);
    EXPECT_EQ(pool.indexToLpIndex.size(), withRecord);
    for (auto const& [c, lpColumn] : pool.indexToLpIndex)
    {
        auto const back = pool.lpIndexToIndex.find(lpColumn);
        ASSERT_NE(back, pool.lpIndexToIndex.end()) << "pool record " << c;
        EXPECT_EQ(back->second, c);
    }
    auto const inLp = std::count_if(pool.records.begin(), pool.records.end(), [](Column const& r) { return r.inLp; });
    EXPECT_EQ(static_cast<std::size_t>(inLp), withRecord);
}

class Retirement
{
public:
    Retirement() : harness(model), master(harness.master()), paths(feasiblePaths(diamond, 0, 4)) {}

    /// Appends count path records, each with its own upper bound, and puts them into the LP.
    std::vector<unsigned> add(unsigned count)
    {
        auto& records = harness.dataMapper->getColumnPool().records;
        std::vector<unsigned> added;
        for (unsigned k = 0; k < count; ++k)
        {
            auto const& path = paths[next % paths.size()];
            records.emplace_back(Column::Type::Path, 1.0 + next, 0.0, 10.0 + next, model::GraphModelId(0), 0u, path,
                                 harness.graphModels[0].graph, false);
            ++next;
            added.push_back(static_cast<unsigned>(records.size() - 1));
        }
        MasterTestAccess{master}.lpBuilder().addCols(added, 0, MasterTestAccess{master}.phaseOne());
        return added;
    }

    void retire(std::vector<unsigned> columns)
    {
        master.retireColumns(columns);
        ASSERT_FALSE(columns.empty());
    }

    void toPhaseI()
    {
        master.changeToPhaseI();
    }

    void toPhaseII()
    {
        master.changeToPhaseII();
    }

    ColgenHarness harness;
    Master& master;
    std::vector<std::vector<unsigned> > paths;
    unsigned next = 0;
};

TEST(ColumnRetirement, TwoAndMoreRetirementsWithinOnePhaseIKeepTheMapsOnTheLp)
{
    Retirement r;
    ASSERT_GE(r.paths.size(), 2u);
    auto const first = r.add(4);
    r.toPhaseI();
    ASSERT_GT(MasterTestAccess{r.master}.artificialLast(), MasterTestAccess{r.master}.artificialFirst());
    expectMapsMatchLp(r.harness, r.master, "phase I entered");

    // The column in front moves the other three and every artificial column down by one.
    r.retire({first[0]});
    expectMapsMatchLp(r.harness, r.master, "first retirement");
    r.retire({first[2]});
    expectMapsMatchLp(r.harness, r.master, "second retirement");

    // Columns priced in phase I enter behind the artificial columns; retiring one of them and one
    // in front of the artificial columns moves columns on both sides.
    auto const later = r.add(3);
    expectMapsMatchLp(r.harness, r.master, "columns added in phase I");
    r.retire({later[1], first[1]});
    expectMapsMatchLp(r.harness, r.master, "third retirement");
    r.retire({later[0]});
    expectMapsMatchLp(r.harness, r.master, "fourth retirement");

    r.toPhaseII();
    expectMapsMatchLp(r.harness, r.master, "back in phase II");
    EXPECT_TRUE(r.harness.lp->solve());
}

TEST(ColumnRetirement, RandomRetirementsAcrossPhasesKeepTheMapsOnTheLp)
{
    for (unsigned seed = 1; seed <= 20; ++seed)
    {
        SCOPED_TRACE(seed);
        Retirement r;
        std::mt19937 random(seed);
        std::vector<unsigned> inLp = r.add(3);
        for (int step = 0; step < 25; ++step)
        {
            switch (random() % 4)
            {
            case 0: {
                auto const added = r.add(1 + random() % 3);
                inLp.insert(inLp.end(), added.begin(), added.end());
                break;
            }
            case 1:
            case 2:
                if (!inLp.empty())
                {
                    std::shuffle(inLp.begin(), inLp.end(), random);
                    auto const count = 1 + random() % std::min<std::size_t>(inLp.size(), 3);
                    std::vector<unsigned> const retired(inLp.end() - static_cast<std::ptrdiff_t>(count), inLp.end());
                    inLp.resize(inLp.size() - count);
                    r.retire(retired);
                }
                break;
            default:
                if (MasterTestAccess{r.master}.phaseOne())
                    r.toPhaseII();
                else
                    r.toPhaseI();
                break;
            }
            expectMapsMatchLp(r.harness, r.master, "random step");
            if (::testing::Test::HasFailure())
                return;
        }
    }
}
}  // namespace
}  // namespace zerbin::test
