/*
 * Builds one random five-vertex instance with a single edge-window resource and random duals, and
 * runs one pricing call on it through each of three pricers: the one-resource pricer, the general
 * pricer on its own build of the graph, and Dijkstra on the plain build. It checks only that each
 * one builds and prices without throwing.
 */
#include "PricingFixtures.hpp"
#include <gtest/gtest.h>
using namespace zerbin;
using namespace zerbin::test;
TEST(Smoke, Builds)
{
    std::mt19937 rng(1);
    Instance inst;
    randomEdges(inst, rng, 5, 0.5, false);
    inst.problem.source = 0;
    inst.problem.targets = {4};
    inst.problem.resources.push_back(randomResource(rng, OracleResource::Kind::WindowEdge, 5, inst.problem.edges.size(), 50, 1, 10, false));
    randomDuals(inst, rng, 10, 20);
    auto g = buildOne(inst);
    auto st = sourceTargetsOf(inst.problem);
    GraphSupport<GraphOne> support(quietLogger(), *g, st);
    // The last argument is multithreading, which is on here and off for the general pricer below,
    // so one run covers both settings.
    PricerOne pricer(quietLogger(), testPool(), support, OneHard{oneCapacityRule}, OneUpdate{oneUpdateCapacity}, oneForward, oneBackward, 1, true);
    pricer.initialize();
    priceOnce(pricer, support, inst);
    GeneralRules rules;
    auto gg = buildGeneral(inst, rules);
    GraphSupport<GraphGeneral> gs(quietLogger(), *gg, st);
    PricerGeneral gp(quietLogger(), testPool(), gs, GeneralHard{rules.hard}, GeneralUpdate{rules.update}, rules.forward, rules.backward, 1, false);
    priceOnce(gp, gs, inst);
    auto gpl = buildPlain(inst);
    GraphSupportDijkstra<GraphP> ds(quietLogger(), *gpl, st);
    Dijkstra<GraphP> dj(quietLogger(), testPool(), ds);
    priceOnce(dj, ds, inst);
}
