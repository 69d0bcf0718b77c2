// The bucket pricer on dense graphs with wide windows: a random graph of n vertices, about 100
// random successors each (200 from n = 1000 on), edge time 1-10, time windows [0, 10n] on every
// vertex, load 1-10 on every vertex within a global bound 10n (the two-resource type NVEGV, bucketed
// on the time), source 0 and sink n-1.
//
// Part 1, per n: the first pricing call of a fresh pricer, each in a child process of its own (its
// peak memory is the child's): the bucket pricer as it answers its first call, and label setting
// alone on the same graph and duals. Columns: seconds of the call, work counted by the method that
// answered it, which method that was, the bucket pricer's preparation work (the dependency
// counters, counted one unit per bucket and usable edge), the peak resident memory of the child in
// MB, and the least reduced cost found. A call is cut at --limit seconds (default 60). Vertex duals
// are drawn from [0, --duals] (default 30; edge costs are 1-100).
// Part 2 (--solve): the whole solve, one Integer subproblem 0 -> n-1 with ub n, every other
// vertex covered once, NumThreads 2, TimeLimit --time-limit (default 1): seconds of solve().
// Usage: dense_bucket [--sizes N...] [--limit S] [--duals D] [--solve] [--time-limit S]

#include "concurrency/ThreadPool.hpp"
#include "instance/NVEGV.hpp"
#include "instance/PricingParts.hpp"
#include "model/IModel.hpp"
#include "model/Logger.hpp"
#include "pricing/PricingLimits.hpp"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <vector>

using namespace zerbin;
using Clock = std::chrono::steady_clock;

namespace
{
using T = instance::NVEGV;
using Dominance = std::array<DominanceType, 2>;
using HardRules = std::remove_cvref_t<decltype(T::hardRules)>;
using UpdateRules = std::remove_cvref_t<decltype(T::updateRules)>;
using BucketPricer =
    Rcspp<T::Graph, instance::TwoResourceLabel, Dominance, HardRules, std::tuple<>, UpdateRules, std::tuple<>>;
using LabelSetting =
    RcsppBasicPush<T::Graph, instance::TwoResourceLabel, Dominance, HardRules, std::tuple<>, UpdateRules>;

struct Dense
{
    unsigned n = 0;
    struct Arc
    {
        unsigned tail, head;
        int time;
        double cost;
    };
    std::vector<Arc> arcs;
    std::vector<int> load;
    std::vector<double> duals;  // per vertex, for part 1
};

Dense makeDense(unsigned n, double dualMax)
{
    std::mt19937 rng(4242u + n);
    Dense d;
    d.n = n;
    unsigned const successors = std::min(n - 2, n >= 1000 ? 200u : 100u);
    std::uniform_int_distribution<int> time(1, 10);
    std::uniform_int_distribution<int> load(1, 10);
    std::uniform_real_distribution<double> cost(1.0, 100.0);
    std::uniform_real_distribution<double> dual(0.0, dualMax);
    d.load.assign(n, 0);
    d.duals.assign(n, 0.0);
    for (unsigned v = 1; v + 1 < n; ++v)
    {
        d.load[v] = load(rng);
        d.duals[v] = dual(rng);
    }
    std::vector<unsigned> heads;
    for (unsigned v = 1; v < n; ++v)
        heads.push_back(v);
    for (unsigned u = 0; u + 1 < n; ++u)
    {
        std::shuffle(heads.begin(), heads.end(), rng);
        unsigned taken = 0;
        for (unsigned k = 0; k < heads.size() && taken < successors; ++k)
            if (heads[k] != u)
            {
                d.arcs.push_back({u, heads[k], time(rng), cost(rng)});
                ++taken;
            }
    }
    return d;
}

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

/// One first call, in this process: the bucket pricer (bucket) or label setting alone.
void firstCall(Dense const& d, bool bucket, unsigned seconds)
{
    Logger logger(Logger::Level::Off, Logger::Level::Off, "", "");
    concurrency::ThreadPool pool(2);
    unsigned const horizon = 10 * d.n;
    std::vector<T::Graph::vertex_descriptor_type> vertices;
    for (unsigned v = 0; v < d.n; ++v)
        vertices.push_back({v, {0, static_cast<int>(horizon), d.load[v], static_cast<int>(horizon)}});
    std::vector<T::Graph::edge_descriptor_type> edges;
    for (unsigned id = 0; id < d.arcs.size(); ++id)
    {
        auto const& a = d.arcs[id];
        edges.push_back({a.tail, a.head, T::EdgeData{id, {a.time}, 0, a.cost}});
    }
    T::Graph graph(edges, vertices, model::GraphId{0}, false);
    model::GraphSourceTargets st;
    st.source = model::VertexId{0};
    st.targets.push_back(static_cast<model::VertexId>(d.n - 1));
    auto support = instance::makeLabellingSupport(logger, graph, st, T::twoCycleMode);
    auto pricer = bucket ? T::makePricer(logger, pool, *support, true)
                         : instance::makeBasicPush<T::Graph, instance::TwoResourceLabel>(
                               logger, pool, *support, T::hardRules, T::updateRules, T::DominanceTypesForward,
                               T::DominanceTypesBackward, 2, true);
    pricer->initialize();
    PricingLimits const limits(PricingLimits::Clock::now(), seconds);
    support->limits = &limits;
    std::unordered_map<model::VertexId, double> duals;
    for (unsigned v = 1; v + 1 < d.n; ++v)
        duals.emplace(static_cast<model::VertexId>(v), d.duals[v]);
    support->setTargetDuals(std::vector<double>{0.0});
    support->setDuals(duals, {}, false);
    pricer->clearGraphSupport();
    auto const start = Clock::now();
    std::string outcome = "done";
    try
    {
        pricer->solve();
    }
    catch (PricingInterrupted const&)
    {
        outcome = "cut";
    }
    catch (std::bad_alloc const&)
    {
        outcome = "memory";
    }
    double const elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    double best = 0.0;
    for (auto const& path : pricer->getPaths())
        best = std::min(best, static_cast<double>(path.reducedCost) / 1e6);
    std::uint64_t work = 0;
    std::uint64_t preparation = 0;
    double preparationSeconds = 0.0;
    char const* answered = "labels";
    if (bucket)
    {
        auto const& stats = dynamic_cast<BucketPricer const&>(*pricer).statistics();
        work = stats.work;
        preparation = stats.preparationWork;
        preparationSeconds = stats.preparationSeconds;
        answered = stats.fellBack ? "labels" : "schedule";
    }
    else
        work = dynamic_cast<LabelSetting const&>(*pricer).lastWork();
    std::printf("%6u %-9s %-8s %8.2f %-6s %12llu %12llu %7.3f %9.0f %12.2f\n", d.n, bucket ? "bucket" : "labels",
                answered, elapsed, outcome.c_str(), static_cast<unsigned long long>(work),
                static_cast<unsigned long long>(preparation), preparationSeconds, peakMegabytes(), best);
    std::fflush(stdout);
}

void solveWhole(Dense const& d, unsigned timeLimit)
{
    using CT = IResource::ConsumptionType;
    using BT = IResource::BoundsType;
    IModel model;
    model.setParam("NumThreads", 2u);
    model.setParam("TimeLimit", timeLimit);
    std::vector<IEdge> edges;
    std::vector<double> costs;
    std::vector<int> time;
    for (auto const& a : d.arcs)
    {
        edges.push_back(IEdge{EdgeId{static_cast<unsigned>(edges.size())}, VertexId{a.tail}, VertexId{a.head},
                              GraphId{0}});
        costs.push_back(a.cost);
        time.push_back(a.time);
    }
    int const horizon = static_cast<int>(10 * d.n);
    std::vector<IResource> resources;
    resources.emplace_back(CT::Edge, std::move(time), BT::Vertex, std::vector<int>(d.n, 0),
                           std::vector<int>(d.n, horizon));
    resources.emplace_back(CT::Vertex, std::vector<int>(d.load), BT::Global, horizon);
    auto& g = model.addGraph(std::move(costs), std::move(edges), std::move(resources));
    model.addSubproblem(g, VertexId{0}, VertexId{d.n - 1}, 0.0, 0.0, static_cast<double>(d.n),
                        IVariable::Domain::Integer);
    for (unsigned i = 1; i + 1 < d.n; ++i)
    {
        LinearGraphExpr expr;
        expr.vertexTerms.push_back({1.0, g.vertices[i]});
        std::unordered_map<GraphId, LinearGraphExpr> terms;
        terms.emplace(g.id, std::move(expr));
        model.addConstraint({}, {}, std::move(terms), IConstraint::Sense::Equal, 1.0, false);
    }
    auto const start = Clock::now();
    model.solve();
    double const elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("%6u solve with TimeLimit %u: %.2f s\n", d.n, timeLimit, elapsed);
    std::fflush(stdout);
}

/// Runs f in a child process, so that each measurement has a fresh heap and a peak of its own.
template <class F> void inChild(F const& f)
{
    std::fflush(stdout);
    pid_t const pid = fork();
    if (pid == 0)
    {
        f();
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::printf("       (child ended abnormally: status %d)\n", status);
}
}  // namespace

int main(int argc, char** argv)
{
    std::vector<unsigned> sizes;
    unsigned limit = 60;
    unsigned timeLimit = 1;
    double dualMax = 30.0;
    bool solve = false;
    for (int k = 1; k < argc; ++k)
    {
        if (!std::strcmp(argv[k], "--limit") && k + 1 < argc)
            limit = static_cast<unsigned>(std::stoul(argv[++k]));
        else if (!std::strcmp(argv[k], "--time-limit") && k + 1 < argc)
            timeLimit = static_cast<unsigned>(std::stoul(argv[++k]));
        else if (!std::strcmp(argv[k], "--duals") && k + 1 < argc)
            dualMax = std::stod(argv[++k]);
        else if (!std::strcmp(argv[k], "--solve"))
            solve = true;
        else if (!std::strcmp(argv[k], "--sizes"))
            while (k + 1 < argc && argv[k + 1][0] != '-')
                sizes.push_back(static_cast<unsigned>(std::stoul(argv[++k])));
    }
    if (sizes.empty())
        sizes = {200, 500, 1000};
    std::printf("%6s %-9s %-8s %8s %-6s %12s %12s %7s %9s %12s\n", "n", "pricer", "answered", "call s", "ended", "work",
                "preparation", "prep s", "peak MB", "best rc");
    for (unsigned n : sizes)
    {
        Dense const d = makeDense(n, dualMax);
        inChild([&] { firstCall(d, true, limit); });
        inChild([&] { firstCall(d, false, limit); });
    }
    if (solve)
        for (unsigned n : sizes)
        {
            Dense const d = makeDense(n, dualMax);
            inChild([&] { solveWhole(d, timeLimit); });
        }
    return 0;
}
