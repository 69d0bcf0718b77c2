/*
 * Checks that the bucket pricer finds the same least reduced cost as an exact reference, in three
 * groups: brute-force enumeration of walks on small random instances; preprocessed graphs, whose
 * paths are mapped back to the user's edges and checked on the user's graph; and the label-setting
 * pricer on graphs too large to enumerate. Each case builds a graph and a GraphSupport from a
 * random instance and makes a pricer on a shared pool from bucketPool. It then prices with
 * priceOnce and checks every returned path through checkPaths against the problem from oracleOf.
 */
#include "BucketFixtures.hpp"

#include <gtest/gtest.h>

#include <future>
#include <string>

using namespace zerbin;
using namespace zerbin::test;

namespace
{
/// Longest feasible walk under the shape's resources, so the oracle enumerates every walk.
std::size_t walkBound(BucketInstance const& inst, RandomShape const& shape)
{
    // With positive consumptions every edge uses at least minConsumption, so a walk has at most
    // horizon / minConsumption edges plus slack; with horizon 160 and minConsumption 1 that is
    // 162. max(1, ...) keeps a zero minimum from dividing by zero.
    if (!shape.zeroConsumption)
        return static_cast<std::size_t>(shape.horizon / std::max(1, shape.minConsumption) + 2);
    // Zero consumptions give no such bound, so the limit comes from the horizon for NGVVE and from
    // the second resource's bound for the other layout.
    if (inst.layout == Layout::NGVVE)
        return static_cast<std::size_t>(shape.horizon / 6 + 2);
    return static_cast<std::size_t>(inst.problem.resources[1].bound / 3 + 2);
}

// Result of one pricing call: best stays empty when no path came back, and fellBack copies the
// pricer's statistics for that call.
struct Outcome
{
    std::optional<std::int64_t> best;
    std::size_t paths = 0;
    bool fellBack = false;
};

/// Checks every returned path against the oracle's problem and returns the least reduced cost.
template <class Pricer>
Outcome checkPaths(Pricer& pricer, OracleProblem const& p, std::string const& where)
{
    Outcome out;
    out.paths = pricer.getPaths().size();
    out.fellBack = pricer.statistics().fellBack;
    // Every path must be feasible and must carry exactly the oracle's reduced cost and the
    // pricer's own calculateReducedCost. It must also lie below minus its edge count, a margin of
    // one unit per edge.
    for (auto const& path : pricer.getPaths())
    {
        EXPECT_TRUE(feasible(p, path.edges)) << where;
        EXPECT_EQ(path.reducedCost, reducedCost(p, path.edges)) << where;
        EXPECT_EQ(path.reducedCost, pricer.calculateReducedCost(path.edges, 0)) << where;
        EXPECT_LT(path.reducedCost, -static_cast<std::int64_t>(path.edges.size())) << where;
        if (!out.best || path.reducedCost < *out.best)
            out.best = path.reducedCost;
    }
    return out;
}

/// Expected least reduced cost: the oracle's, when a walk is negative beyond the per-edge margin.
std::optional<std::int64_t> expected(OracleProblem const& p, std::size_t maxEdges)
{
    // Only the first result of the enumeration is used.
    auto const result = enumerate(p, maxEdges).front();
    // The oracle's best counts only when it beats the same per-edge margin checkPaths demands; a
    // best of -3 on a 4-edge walk gives -3 < -4, false, so nullopt is expected.
    if (result.best && *result.best < -static_cast<std::int64_t>(result.bestWalk.size()))
        return result.best;
    return std::nullopt;
}

template <class Graph>
Outcome priceWith(BucketInstance const& inst, concurrency::ThreadPool& pool, bool onWorker, bool fallBackAlways,
                  std::string const& where, int calls = 1, int forcedStep = 0, bool pooled = true)
{
    auto graph = buildGraph<Graph>(inst);
    auto st = sourceTargetsOf(inst);
    GraphSupport<Graph> support(bucketLogger(), *graph, st);
    RcsppPolicy policy;
    // fallBackAlways makes the pricer use label setting only, and pooled puts every task on the
    // pool.
    policy.labelSettingOnly = fallBackAlways;
    policy.poolEveryTask = pooled;
    // A positive forcedStep gives every vertex that step size; otherwise the policy keeps its own
    // steps.
    if (forcedStep > 0)
        policy.steps.assign(inst.problem.numVertices, forcedStep);
    auto pricer = makePricer(support, pool, std::move(policy));
    pricer->initialize();
    OracleProblem const p = oracleOf(inst);
    Outcome out;
    for (int call = 0; call < calls; ++call)
    {
        if (onWorker)
        {
            // Solve from a worker of the very pool the tasks would go to.
            std::promise<void> done;
            // The calling thread blocks on the future until the submitted job ends; an exception
            // from priceOnce is stored in the promise and rethrown by get(), so a test failure or
            // throw surfaces here.
            pool.submit([&] {
                try
                {
                    priceOnce(*pricer, support, inst);
                    done.set_value();
                }
                catch (...)
                {
                    done.set_exception(std::current_exception());
                }
            });
            done.get_future().get();
        }
        else
            priceOnce(*pricer, support, inst);
        // Every call's paths are checked, but out is overwritten, so only the last call's outcome
        // is returned.
        out = checkPaths(*pricer, p, where + " call " + std::to_string(call));
    }
    return out;
}

struct RandomCase
{
    char const* name;
    Layout layout;
    RandomShape shape;
    unsigned workers;
    bool onWorker;
    bool pooled = true;  // every task on the pool (false: the pricer decides, which for tiny tasks is the caller)
};

// Lets gtest print a case by its name rather than as raw bytes.
void PrintTo(RandomCase const& c, std::ostream* os) { *os << c.name; }

class RandomOracle : public ::testing::TestWithParam<RandomCase>
{
};

TEST_P(RandomOracle, LeastReducedCostMatchesBruteForce)
{
    RandomCase const& param = GetParam();
    // The seed depends only on layout and worker count, so NGVVE_one_worker and
    // NGVVE_on_worker_thread, both with plain(), price the same instances and differ only in the
    // thread that calls.
    std::mt19937 rng(12345u + static_cast<unsigned>(param.layout) * 7u + param.workers);
    int fallbacks = 0;
    int found = 0;
    int const instances = 150;
    for (int i = 0; i < instances; ++i)
    {
        BucketInstance const inst = randomInstance(rng, param.layout, param.shape);
        OracleProblem const p = oracleOf(inst);
        auto const want = expected(p, walkBound(inst, param.shape));
        std::string const where = std::string(param.name) + " instance " + std::to_string(i);
        auto& pool = bucketPool(param.workers);
        // Each instance is priced twice on one pricer, with the fallback not forced and the
        // shape's forcedStep passed through.
        Outcome const got = param.layout == Layout::NGVVE
                                ? priceWith<GraphNGVVE>(inst, pool, param.onWorker, false, where, 2, param.shape.forcedStep,
                                                        param.pooled)
                                : priceWith<GraphNVEGV>(inst, pool, param.onWorker, false, where, 2,
                                                        param.shape.forcedStep, param.pooled);
        // ASSERT ends the case at the first instance whose best differs, including one side
        // finding a path where the other finds none.
        ASSERT_EQ(got.best, want) << where;
        fallbacks += got.fellBack ? 1 : 0;
        found += want ? 1 : 0;
    }
    // Most instances must have something to find, or the comparison proves little.
    EXPECT_GT(found, instances / 4);
    std::cout << "[ " << param.name << " ] " << found << " instances with paths, " << fallbacks
              << " answered by the fallback" << std::endl;
}

RandomShape plain() { return {}; }
RandomShape negative()
{
    RandomShape s;
    s.offset = -60;
    return s;
}
RandomShape zeroes()
{
    RandomShape s;
    s.zeroConsumption = true;
    s.minConsumption = 4;
    s.maxVertices = 7;
    return s;
}
RandomShape loose()
{
    RandomShape s;
    s.looseWindows = true;
    s.minConsumption = 10;
    return s;
}
RandomShape dense()
{
    RandomShape s;
    s.density = 0.6;
    s.minConsumption = 12;
    s.maxVertices = 8;
    return s;
}

RandomShape wideBuckets()
{
    // Buckets much wider than the consumptions: buckets end up waiting on each other, and the
    // pricer must notice and still answer exactly.
    RandomShape s;
    s.minConsumption = 1;
    s.maxConsumption = 25;
    s.forcedStep = 15;
    s.horizon = 60;
    s.maxVertices = 8;
    s.density = 0.45;
    return s;
}

RandomShape throughEnds()
{
    RandomShape s;
    s.throughEnds = true;
    s.minConsumption = 10;
    return s;
}

// Each case pairs a layout with a shape, a worker count, a thread choice and the pooling choice;
// the last lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Bucket, RandomOracle,
    ::testing::Values(RandomCase{"NGVVE_one_worker", Layout::NGVVE, plain(), 1, false},
                      RandomCase{"NGVVE_four_workers", Layout::NGVVE, plain(), 4, false},
                      RandomCase{"NVEGV_one_worker", Layout::NVEGV, plain(), 1, false},
                      RandomCase{"NVEGV_four_workers", Layout::NVEGV, plain(), 4, false},
                      RandomCase{"NGVVE_on_worker_thread", Layout::NGVVE, plain(), 1, true},
                      RandomCase{"NVEGV_on_worker_thread", Layout::NVEGV, plain(), 4, true},
                      RandomCase{"NGVVE_negative_buckets", Layout::NGVVE, negative(), 4, false},
                      RandomCase{"NVEGV_negative_buckets", Layout::NVEGV, negative(), 1, false},
                      RandomCase{"NGVVE_zero_consumption", Layout::NGVVE, zeroes(), 4, false},
                      RandomCase{"NVEGV_zero_consumption", Layout::NVEGV, zeroes(), 4, false},
                      RandomCase{"NGVVE_loose_windows", Layout::NGVVE, loose(), 4, false},
                      RandomCase{"NVEGV_loose_windows", Layout::NVEGV, loose(), 1, false},
                      RandomCase{"NGVVE_dense", Layout::NGVVE, dense(), 4, false},
                      RandomCase{"NVEGV_dense", Layout::NVEGV, dense(), 4, false},
                      RandomCase{"NGVVE_wide_buckets", Layout::NGVVE, wideBuckets(), 4, false},
                      RandomCase{"NVEGV_wide_buckets", Layout::NVEGV, wideBuckets(), 4, false},
                      RandomCase{"NGVVE_wide_buckets_inline", Layout::NGVVE, wideBuckets(), 1, true},
 RandomCase{"NGVVE_through_ends", Layout::NGVVE, throughEnds(), 4, false},
                      RandomCase{"NVEGV_through_ends", Layout::NVEGV, throughEnds(), 1, false},
                      RandomCase{"NGVVE_scheduler_decides", Layout::NGVVE, plain(), 4, false, false},
                      RandomCase{"NVEGV_scheduler_decides", Layout::NVEGV, wideBuckets(), 4, false, false}),
    [](auto const& info) { return std::string(info.param.name); });
}  // namespace

// ----- preprocessed graphs -----

#include "preprocessing/GraphMapper.hpp"
#include "preprocessing/GraphPreprocessor.hpp"

namespace
{
/// Preprocesses (window tightening, dead-end removal, chain contraction, renumbering) and prices;
/// the paths are mapped back to the user's edges and checked on the user's graph. Duals are folded
/// into the edge costs, so contracted chains carry them along.
template <class Graph>
void preprocessedCase(Layout layout, RandomShape const& shape, unsigned workers, std::uint32_t seed)
{
    // Every instance here also goes through the preprocessor before pricing.
    std::mt19937 rng(seed);
    int found = 0;
    int reduced = 0;
    for (int i = 0; i < 150; ++i)
    {
        BucketInstance inst = randomInstance(rng, layout, shape);
        for (auto const& e : inst.problem.edges)
            inst.costs[e.id] = std::round((inst.costs[e.id] - inst.vertexDuals[e.tail]) * 100.0) / 100.0;
        std::fill(inst.vertexDuals.begin(), inst.vertexDuals.end(), 0.0);
        OracleProblem const p = oracleOf(inst);
        auto const want = expected(p, walkBound(inst, shape));
        std::string const where = "preprocessed instance " + std::to_string(i);

        auto graph = buildGraph<Graph>(inst);
        auto st = sourceTargetsOf(inst);
        GraphSupport<Graph> support(bucketLogger(), *graph, st);
        // The mapper is given to the preprocessor, and later turns the preprocessed graph's edge
        // ids back into the user's edges.
        GraphMapper<Graph> mapper(support, *graph);
        GraphPreprocessor<Graph, NegativeCostProp::SkipPropagation, 2> preprocessor(bucketPool(workers), support,
                                                                                    mapper, false);
        // reduced counts instances whose vertex count the preprocessor lowered; more than 30 of
        // the 150 must shrink.
        std::size_t const before = graph->num_vertices();
        preprocessor.preprocess();
        reduced += graph->num_vertices() < before ? 1 : 0;
        auto pricer = makePricer(support, bucketPool(workers));
        testAccess(*pricer).setAlwaysPooled(true);
        pricer->initialize();
        priceOnce(*pricer, support, inst);

        std::optional<std::int64_t> best;
        for (auto const& path : pricer->getPaths())
        {
            // An inner edge may stand for several outer edges, a contracted chain, so the path is
            // expanded in order before the oracle checks it.
            std::vector<unsigned> outer;
            for (unsigned e : path.edges)
                for (auto id : mapper.edgeInnerToOuterId(model::EdgeId{e}))
                    outer.push_back(static_cast<unsigned>(id));
            EXPECT_TRUE(feasible(p, outer)) << where;
            std::int64_t const cost = reducedCost(p, outer);
            // A contracted edge's cost is scaled once for the whole chain: one unit per edge of slack.
            EXPECT_LE(std::llabs(cost - path.reducedCost), static_cast<std::int64_t>(outer.size())) << where;
            if (!best || cost < *best)
                best = cost;
        }
        // When the oracle expects a path, the pricer's mapped best must exist and lie within 64 of
        // it; otherwise no path may fall below -64.
        if (want)
        {
            ASSERT_TRUE(best.has_value()) << where;
            EXPECT_LE(std::llabs(*best - *want), 64) << where;
            ++found;
        }
        else
            EXPECT_FALSE(best.has_value() && *best < -64) << where;
    }
    EXPECT_GT(found, 30);
    EXPECT_GT(reduced, 30);
}

template <class L> class BucketLayoutPricer : public ::testing::Test
{
};
TYPED_TEST_SUITE(BucketLayoutPricer, BothLayouts, LayoutName);

/// The shapes, pool sizes and seeds of the preprocessed runs of a layout.
struct PreprocessedRun
{
    RandomShape shape;
    unsigned workers;
    std::uint32_t seed;
};

// Each layout gets three runs with distinct shapes, pool sizes and seeds.
std::vector<PreprocessedRun> preprocessedRuns(Layout layout)
{
    if (layout == Layout::NGVVE)
        return {{plain(), 4, 7}, {loose(), 1, 8}, {wideBuckets(), 4, 9}};
    return {{plain(), 4, 17}, {dense(), 1, 18}, {zeroes(), 4, 19}};
}

TYPED_TEST(BucketLayoutPricer, PreprocessedMatchesBruteForce)
{
    for (auto const& run : preprocessedRuns(TypeParam::layout))
        preprocessedCase<typename TypeParam::Graph>(TypeParam::layout, run.shape, run.workers, run.seed);
}
}  // namespace

// ----- larger graphs: the label-setting pricer as a second opinion -----

namespace
{
/// Routing-like graphs of 25 to 60 vertices, too large for enumeration: the bucket schedule and the
/// label-setting pricer (what the bucket pricer falls back to) must agree on the least reduced
/// cost, over several calls with changing duals on one pricer.
template <class Graph> void agreementCase(Layout layout, unsigned workers, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    RandomShape shape;
    shape.minVertices = 25;
    shape.maxVertices = 60;
    shape.density = 0.25;
    shape.horizon = 400;
    shape.minConsumption = 5;
    shape.maxConsumption = 60;
    int found = 0;
    int fellBack = 0;
    for (int i = 0; i < 12; ++i)
    {
        BucketInstance inst = randomInstance(rng, layout, shape);
        // For NVEGV the second resource's bound is set to 60 on every instance of this group.
        if (layout == Layout::NVEGV)
            inst.problem.resources[1].bound = 60;
        auto graph = buildGraph<Graph>(inst);
        auto st = sourceTargetsOf(inst);
        GraphSupport<Graph> support(bucketLogger(), *graph, st);
        auto bucket = makePricer(support, bucketPool(workers));
        // Pooling of every task is forced only when the pool has more than one worker.
        testAccess(*bucket).setAlwaysPooled(workers > 1);
        // Both pricers share one support and graph, so each call prices the same problem; the
        // second always uses label setting and serves as the reference.
        auto labelSetting = makePricer(support, bucketPool(workers));
        testAccess(*labelSetting).setAlwaysFallBack(true);
        OracleProblem p = oracleOf(inst);
        for (int call = 0; call < 4; ++call)
        {
            // New duals for every call, in [0, 30] in steps of 0.03: a draw of 500 gives 15.0. The
            // oracle problem is rebuilt so that checkPaths sees them.
            std::uniform_int_distribution<int> dual(0, 1000);
            for (auto& d : inst.vertexDuals)
                d = dual(rng) / 1000.0 * 30.0;
            p = oracleOf(inst);
            std::string const where = "instance " + std::to_string(i) + " call " + std::to_string(call);
            // Label setting prices first; both answers are checked against the oracle problem, and
            // their best reduced costs must match exactly.
            priceOnce(*labelSetting, support, inst);
            Outcome const want = checkPaths(*labelSetting, p, where + " (label setting)");
            priceOnce(*bucket, support, inst);
            Outcome const got = checkPaths(*bucket, p, where);
            ASSERT_EQ(got.best, want.best) << where;
            found += want.best ? 1 : 0;
            fellBack += got.fellBack ? 1 : 0;
        }
    }
    // Of the 12 × 4 = 48 calls, more than 20 must return a path.
    EXPECT_GT(found, 20);
    std::cout << "[ agreement ] " << found << " calls with paths, " << fellBack << " answered by the fallback"
              << std::endl;
}

TYPED_TEST(BucketLayoutPricer, AgreesWithLabelSetting)
{
    // Two runs per layout, on four workers and on one; the seeds 21 + 2·index and 22 + 2·index
    // differ for every layout and run.
    agreementCase<typename TypeParam::Graph>(TypeParam::layout, 4, 21 + 2 * TypeParam::index);
    agreementCase<typename TypeParam::Graph>(TypeParam::layout, 1, 22 + 2 * TypeParam::index);
}
}  // namespace
