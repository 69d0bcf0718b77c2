// How the bucket pricer answers the pricing calls of whole VRPTW solves: per Solomon file, the model
// of examples/vrptw.py (load consumed on the vertices within the capacity, time on the arcs within
// the windows; the two-resource type NGVVE) is solved, and the process's tally of the bucket pricer
// says how many calls its task schedule answered and how many label setting did, how often it
// probed the method not in use, and the seconds of the probes against those of all its calls.
// Columns: instance, solve seconds, calls answered by the schedule, by label setting, probes (of
// either method) and those abandoned over their budget, probes of the schedule, seconds of the
// probes (the method tried, up to its end or abandon), seconds of all calls of the bucket pricer,
// probe seconds over those, and nanoseconds per unit of counted work of the schedule's and of label
// setting's calls (no probe).
// Usage: bucket_choice [--customers N] [--threads T] [--time-limit S] FILE...

#include "SolomonInstance.hpp"

#include "model/IModel.hpp"
#include "pricing/BucketTally.hpp"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

using namespace zerbin;
using CT = IResource::ConsumptionType;
using BT = IResource::BoundsType;

namespace
{
void buildVrptw(IModel& model, bench::SolomonInstance const& inst)
{
    auto const n = static_cast<unsigned>(inst.numNodes() - 1);
    unsigned const sink = n + 1;
    auto node = [&](unsigned v) { return v == sink ? 0u : v; };
    std::vector<IEdge> edges;
    std::vector<double> costs;
    std::vector<int> time;
    for (auto const& arc : bench::vrptwArcs(inst))
    {
        edges.push_back(IEdge{EdgeId{static_cast<unsigned>(edges.size())}, VertexId{arc.tail}, VertexId{arc.head},
                              GraphId{0}});
        costs.push_back(arc.cost);
        time.push_back(arc.travel);
    }
    std::vector<int> demand(n + 2, 0), lb(n + 2), ub(n + 2);
    for (unsigned v = 0; v <= sink; ++v)
    {
        if (v >= 1 && v <= n)
            demand[v] = inst.demand[v];
        lb[v] = inst.ready[node(v)];
        ub[v] = inst.due[node(v)];
    }
    std::vector<IResource> resources;
    resources.emplace_back(CT::Vertex, std::move(demand), BT::Global, inst.capacity);
    resources.emplace_back(CT::Edge, std::move(time), BT::Vertex, std::move(lb), std::move(ub));
    auto& g = model.addGraph(std::move(costs), std::move(edges), std::move(resources));
    model.addSubproblem(g, VertexId{0}, VertexId{sink}, 0.0, 0.0, inst.fleet, IVariable::Domain::Integer);
    for (unsigned i = 1; i <= n; ++i)
    {
        LinearGraphExpr expr;
        expr.vertexTerms.push_back({1.0, g.vertices[i]});
        std::unordered_map<GraphId, LinearGraphExpr> terms;
        terms.emplace(g.id, std::move(expr));
        model.addConstraint({}, {}, std::move(terms), IConstraint::Sense::Equal, 1.0, false);
    }
}
}  // namespace

int main(int argc, char** argv)
{
    std::size_t customers = 0;
    unsigned threads = 2;
    unsigned timeLimit = 60;
    std::vector<std::string> files;
    for (int k = 1; k < argc; ++k)
    {
        if (!std::strcmp(argv[k], "--customers") && k + 1 < argc)
            customers = std::stoul(argv[++k]);
        else if (!std::strcmp(argv[k], "--threads") && k + 1 < argc)
            threads = static_cast<unsigned>(std::stoul(argv[++k]));
        else if (!std::strcmp(argv[k], "--time-limit") && k + 1 < argc)
            timeLimit = static_cast<unsigned>(std::stoul(argv[++k]));
        else
            files.emplace_back(argv[k]);
    }
    std::printf("%-8s %8s %8s %8s %7s %6s %7s %9s %9s %7s %8s %8s\n", "instance", "solve s", "schedule", "labels",
                "probes", "spent", "sprobes", "probe s", "pricing s", "ratio", "ns/s", "ns/l");
    auto perUnit = [](BucketTally const& t, bool schedule) {
        double const nanos = static_cast<double>(schedule ? t.scheduleNanos.load() : t.labelSettingNanos.load());
        double const work = static_cast<double>(schedule ? t.scheduleWork.load() : t.labelSettingWork.load());
        return work > 0 ? nanos / work : 0.0;
    };
    BucketTally total;
    for (auto const& file : files)
    {
        auto const inst = bench::readSolomon(file, customers);
        bucketTally().reset();
        IModel model;
        model.setParam("NumThreads", threads);
        model.setParam("TimeLimit", timeLimit);
        buildVrptw(model, inst);
        auto const start = std::chrono::steady_clock::now();
        model.solve();
        double const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        auto const& t = bucketTally();
        double const probeSeconds = static_cast<double>(t.probeNanos.load()) * 1e-9;
        double const callSeconds = static_cast<double>(t.callNanos.load()) * 1e-9;
        std::printf("%-8s %8.2f %8llu %8llu %7llu %6llu %7llu %9.3f %9.3f %7.3f %8.2f %8.2f\n", inst.name.c_str(),
                    seconds,
                    static_cast<unsigned long long>(t.scheduleCalls.load()),
                    static_cast<unsigned long long>(t.labelSettingCalls.load()),
                    static_cast<unsigned long long>(t.probes.load()),
                    static_cast<unsigned long long>(t.probesSpent.load()),
                    static_cast<unsigned long long>(t.scheduleProbes.load()), probeSeconds, callSeconds,
                    callSeconds > 0 ? probeSeconds / callSeconds : 0.0, perUnit(t, true), perUnit(t, false));
        std::fflush(stdout);
        for (auto [sum, part] : {std::pair{&total.scheduleCalls, &t.scheduleCalls},
                                 std::pair{&total.labelSettingCalls, &t.labelSettingCalls},
                                 std::pair{&total.probes, &t.probes}, std::pair{&total.probesSpent, &t.probesSpent},
                                 std::pair{&total.scheduleProbes, &t.scheduleProbes},
                                 std::pair{&total.probeNanos, &t.probeNanos},
                                 std::pair{&total.callNanos, &t.callNanos},
                                 std::pair{&total.labelSettingNanos, &t.labelSettingNanos},
                                 std::pair{&total.scheduleNanos, &t.scheduleNanos},
                                 std::pair{&total.scheduleWork, &t.scheduleWork},
                                 std::pair{&total.labelSettingWork, &t.labelSettingWork}})
            sum->fetch_add(part->load());
    }
    double const probeSeconds = static_cast<double>(total.probeNanos.load()) * 1e-9;
    double const callSeconds = static_cast<double>(total.callNanos.load()) * 1e-9;
    std::printf("%-8s %8s %8llu %8llu %7llu %6llu %7llu %9.3f %9.3f %7.3f %8.2f %8.2f\n", "total", "",
                static_cast<unsigned long long>(total.scheduleCalls.load()),
                static_cast<unsigned long long>(total.labelSettingCalls.load()),
                static_cast<unsigned long long>(total.probes.load()),
                static_cast<unsigned long long>(total.probesSpent.load()),
                static_cast<unsigned long long>(total.scheduleProbes.load()), probeSeconds, callSeconds,
                callSeconds > 0 ? probeSeconds / callSeconds : 0.0, perUnit(total, true), perUnit(total, false));
    return 0;
}
