// Pricing benchmark on VRPTW pricing graphs built from Solomon instances: per-call time of zerbin's
// label-setting pricer (one worker and two-halves parallel), of the bucket pricer where built, and
// of the Boost Graph Library's r_c_shortest_paths on the same graph, resources and duals; Dijkstra
// on the resource-free version (last column). Columns: arcs of the pricing graph, arcs left after preprocessing,
// median seconds per call of Boost, of zerbin's label setting on one thread (zerbin1), with its two
// halves in parallel (zerbin2), the same after preprocessing (prep2), the bucket pricer on one and on
// two workers (bucket1, bucket2), the least reduced cost (all
// pricers agree on it, else MISMATCH), and Boost's time over zerbin's.
// Usage: pricing_bench [--only PRICER] [--calls K] FILE... (Solomon files). --only runs one of
// zerbin1, zerbin2, bucket1, bucket2 alone and prints its median seconds and least reduced cost (for
// profiles: `valgrind --tool=callgrind build-bench/pricing_bench --only zerbin1 --calls 3 C201.txt`).

#include "BoostRcspp.hpp"
#include "SolomonInstance.hpp"

#include "concurrency/ThreadPool.hpp"
#include "instance/NGVVE.hpp"
#include "instance/P.hpp"
#include "instance/PricingParts.hpp"
#include "model/Logger.hpp"
#include "pricing/Dijkstra.hpp"
#include "pricing/GraphSupportDijkstra.hpp"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <functional>
#include <random>
#include <unordered_map>

using namespace zerbin;
using Clock = std::chrono::steady_clock;

namespace
{
/// Random but reproducible duals that make many routes negative: about the round trip from the
/// depot, give or take.
std::vector<double> makeDuals(bench::SolomonInstance const& inst, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<double> duals(inst.numNodes() + 1, 0.0);
    for (std::size_t i = 1; i < inst.numNodes(); ++i)
        duals[i] = (1.0 + 1.5 * u(rng)) * inst.distance10(0, i) / 10.0 + 10.0 * u(rng);
    return duals;
}

using bench::Arc;
using bench::vrptwArcs;

/// Median seconds of `calls` runs of f.
double timeCalls(int calls, std::function<void()> const& f)
{
    std::vector<double> seconds;
    for (int k = 0; k < calls; ++k)
    {
        auto const start = Clock::now();
        f();
        seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::nth_element(seconds.begin(), seconds.begin() + calls / 2, seconds.end());
    return seconds[calls / 2];
}

struct LabellingRun
{
    double seconds;
    double bestReducedCost;
    std::size_t vertices;  // in the graph that was priced
    std::size_t edges;
};

LabellingRun runLabelSetting(bench::SolomonInstance const& inst, std::vector<Arc> const& arcs,
                             std::vector<double> const& duals, bool multithreading, bool preprocess, bool bucket,
                             concurrency::ThreadPool& pool, Logger& logger, int calls)
{
    using T = instance::NGVVE;
    auto const n = inst.numNodes() - 1;
    std::vector<T::Graph::vertex_descriptor_type> vertices;
    for (unsigned v = 0; v <= n + 1; ++v)
    {
        auto const node = v == n + 1 ? 0 : v;
        vertices.push_back({v, {0, inst.capacity, inst.ready[node], inst.due[node]}});
    }
    std::vector<T::Graph::edge_descriptor_type> edges;
    for (unsigned id = 0; id < arcs.size(); ++id)
    {
        auto const& a = arcs[id];
        edges.push_back({a.tail, a.head, T::EdgeData{id, {inst.demand[a.tail], a.travel}, 0, a.cost}});
    }
    T::Graph graph(edges, vertices, model::GraphId{0}, false);
    model::GraphSourceTargets st;
    st.source = model::VertexId{0};
    st.targets.push_back(static_cast<model::VertexId>(n + 1));
    auto support = instance::makeLabellingSupport(logger, graph, st, T::twoCycleMode);
    auto [mapper, preprocessor] = instance::makeMapperAndPreprocessor(pool, *support, graph, multithreading);
    if (preprocess)
        preprocessor->preprocess();
    auto pricer = bucket ? T::makePricer(logger, pool, *support, multithreading)
                         : instance::makeBasicPush<T::Graph, instance::TwoResourceLabel>(
                               logger, pool, *support, T::hardRules, T::updateRules, T::DominanceTypesForward,
                               T::DominanceTypesBackward, 2, multithreading);
    pricer->initialize();

    std::unordered_map<model::VertexId, double> vertexDuals;
    for (std::size_t v = 1; v <= n; ++v)
        if (auto inner = mapper->vertexOuterToInnerId(static_cast<model::VertexId>(v)))
            vertexDuals.emplace(*inner, duals[v]);
    double best = 0.0;
    double const seconds = timeCalls(calls, [&] {
        pricer->getPaths().clear();
        support->setTargetDuals(std::vector<double>{0.0});
        support->setDuals(vertexDuals, {}, false);
        pricer->clearGraphSupport();
        pricer->solve();
        best = 0.0;
        for (auto const& path : pricer->getPaths())
            best = std::min(best, static_cast<double>(path.reducedCost) / graph.pricingFactor);
    });
    return {seconds, best, graph.is_existing_vertices.count(), graph.is_existing_edges.count()};
}
/// Dijkstra on the same arcs without resources; duals kept below each vertex's cheapest out-arc so
/// that no reduced cost is negative (the case the resource-free pricer is for).
double runDijkstra(bench::SolomonInstance const& inst, std::vector<Arc> const& arcs, std::vector<double> const& duals,
                   concurrency::ThreadPool& pool, Logger& logger, int calls)
{
    using G = instance::P::Graph;
    auto const n = inst.numNodes() - 1;
    std::vector<double> cheapest(n + 2, 1e300);
    for (auto const& a : arcs)
        cheapest[a.tail] = std::min(cheapest[a.tail], a.cost);
    std::unordered_map<model::VertexId, double> vertexDuals;
    for (std::size_t v = 1; v <= n; ++v)
        vertexDuals.emplace(static_cast<model::VertexId>(v), std::min(duals[v], 0.9 * cheapest[v]));
    std::vector<G::edge_descriptor_type> edges;
    for (unsigned id = 0; id < arcs.size(); ++id)
        edges.push_back({arcs[id].tail, arcs[id].head, instance::P::EdgeData{id, 0, arcs[id].cost}});
    G graph(edges, model::GraphId{0}, false);
    model::GraphSourceTargets st;
    st.source = model::VertexId{0};
    st.targets.push_back(static_cast<model::VertexId>(n + 1));
    GraphSupportDijkstra<G> support(logger, graph, st);
    Dijkstra<G> pricer(logger, pool, support);
    pricer.initialize();
    return timeCalls(calls, [&] {
        pricer.getPaths().clear();
        support.setTargetDuals(std::vector<double>{1e4});
        support.setDuals(vertexDuals, {}, false);
        pricer.clearGraphSupport();
        pricer.solve();
    });
}
}  // namespace

int main(int argc, char** argv)
{
    Logger logger(Logger::Level::Off, Logger::Level::Off, "", "");
    concurrency::ThreadPool pool(2);
    concurrency::ThreadPool pool1(1);
    int calls = 5;
    std::string only;
    std::vector<char*> files;
    for (int k = 1; k < argc; ++k)
    {
        if (!std::strcmp(argv[k], "--only") && k + 1 < argc)
            only = argv[++k];
        else if (!std::strcmp(argv[k], "--calls") && k + 1 < argc)
            calls = std::stoi(argv[++k]);
        else
            files.push_back(argv[k]);
    }
    if (!only.empty())
    {
        for (char* file : files)
        {
            auto const inst = bench::readSolomon(file);
            auto const duals = makeDuals(inst, 12345u + 1u);
            auto const arcs = vrptwArcs(inst);
            bool const two = only.back() == '2';
            bool const bucket = only.rfind("bucket", 0) == 0;
            auto const run = runLabelSetting(inst, arcs, duals, two, false, bucket, two ? pool : pool1, logger, calls);
            std::printf("%-8s %-8s %11.5f %11.3f\n", inst.name.c_str(), only.c_str(), run.seconds, run.bestReducedCost);
        }
        return 0;
    }
    std::printf("%-8s %6s %6s %11s %11s %11s %11s %11s %11s %11s %8s %8s %11s\n", "instance", "arcs", "prep", "boost s",
                "zerbin1 s", "zerbin2 s", "prep2 s", "bucket1 s", "bucket2 s", "best rc", "b/z1", "b/z2", "dijkstra s");
    for (std::size_t k = 0; k < files.size(); ++k)
    {
        auto const inst = bench::readSolomon(files[k]);
        auto const duals = makeDuals(inst, 12346u + static_cast<unsigned>(k));
        auto const arcs = vrptwArcs(inst);

        auto const boostGraph = bench::buildBoostGraph(inst, duals);
        double boostBest = 0.0;
        double const boostSeconds = timeCalls(calls, [&] { boostBest = bench::solveBoost(boostGraph, inst.capacity); });

        auto const one = runLabelSetting(inst, arcs, duals, false, false, false, pool, logger, calls);
        auto const two = runLabelSetting(inst, arcs, duals, true, false, false, pool, logger, calls);
        auto const prep = runLabelSetting(inst, arcs, duals, true, true, false, pool, logger, calls);
        auto const bucket1 = runLabelSetting(inst, arcs, duals, false, false, true, pool1, logger, calls);
        auto const bucket = runLabelSetting(inst, arcs, duals, true, false, true, pool, logger, calls);
        bool const agree = std::abs(one.bestReducedCost - boostBest) < 1e-3 &&
                           std::abs(two.bestReducedCost - boostBest) < 1e-3 &&
                           std::abs(prep.bestReducedCost - boostBest) < 1e-3 &&
                           std::abs(bucket.bestReducedCost - boostBest) < 1e-3 &&
                           std::abs(bucket1.bestReducedCost - boostBest) < 1e-3;
        double const dijkstraSeconds = runDijkstra(inst, arcs, duals, pool, logger, calls);
        std::printf("%-8s %6zu %6zu %11.5f %11.5f %11.5f %11.5f %11.5f %11.5f %11.3f %8.2f %8.2f %11.6f%s\n",
                    inst.name.c_str(), arcs.size(), prep.edges, boostSeconds, one.seconds, two.seconds, prep.seconds,
                    bucket1.seconds, bucket.seconds, one.bestReducedCost,
                    boostSeconds / one.seconds, boostSeconds / two.seconds, dijkstraSeconds,
                    agree ? "" : "  MISMATCH with Boost");
        if (!agree)
            std::printf("    boost %.6f zerbin %.6f / %.6f / %.6f / bucket %.6f / %.6f\n", boostBest, one.bestReducedCost,
                        two.bestReducedCost, prep.bestReducedCost, bucket1.bestReducedCost, bucket.bestReducedCost);
    }
    return 0;
}
