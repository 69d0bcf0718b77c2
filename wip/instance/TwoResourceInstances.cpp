/*
 * Fills the run-time rule lists of the two fixed two-resource instances from their static rule
 * tuples. Each createAdditionalResources clears the hard and update lists, appends the records in
 * tuple order, and sets forward dominance type 0 and backward type 2 for both resources. NVEGV
 * passes 1 where NGVVE passes 0 for the two constructor values.
 */
#include "instance/NGVVE.hpp"
#include "instance/NVEGV.hpp"

namespace zerbin::instance
{
namespace
{
/// The run-time rule lists of a fixed two-resource type: its own static records, in rule order.
template <class Hard, class Update>
void useFixedRules(VectorLayoutInstance& instance, Hard const& hard, Update const& update)
{
    // Clearing first keeps a repeated call from appending the rules a second time.
    instance.hardRuleList.rules.clear();
    instance.updateRuleList.rules.clear();
    std::apply([&](auto const&... rule) { (instance.hardRuleList.rules.emplace_back(rule), ...); }, hard);
    std::apply([&](auto const&... rule) { (instance.updateRuleList.rules.emplace_back(rule), ...); }, update);
    instance.DominanceTypesForward = {DominanceType{0}, DominanceType{0}};
    instance.DominanceTypesBackward = {DominanceType{2}, DominanceType{2}};
}
}  // namespace

NGVVE::NGVVE(Logger& logger, Settings& settings, concurrency::ThreadPool& pool, bool multithreading)
    : VectorLayoutInstance(logger, settings, pool, multithreading, 0, model::PathSense{0})
{
}

void NGVVE::createAdditionalResources(IGraph const&)
{
    useFixedRules(*this, fixedHardRules, fixedUpdateRules);
    numResources = 2;
}

NVEGV::NVEGV(Logger& logger, Settings& settings, concurrency::ThreadPool& pool, bool multithreading)
    : VectorLayoutInstance(logger, settings, pool, multithreading, 1, model::PathSense{1})
{
}

void NVEGV::createAdditionalResources(IGraph const&)
{
    useFixedRules(*this, fixedHardRules, fixedUpdateRules);
    numResources = 2;
}
}  // namespace zerbin::instance
