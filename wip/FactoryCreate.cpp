/*
 * Builds the instance class that matches the code detectGraphType returns for the graph and its
 * constraints. Every class gets the same logger, settings and pool, plus the Pricer_MultiThreading
 * flag, which is read once from settings. The caller owns the returned instance through the
 * unique_ptr.
 */
#include "instance/Factory.hpp"

#include "instance/General.hpp"
#include "instance/NGE.hpp"
#include "instance/NGV.hpp"
#include "instance/NGVVE.hpp"
#include "instance/NVE.hpp"
#include "instance/NVEGV.hpp"
#include "instance/NVV.hpp"
#include "instance/P.hpp"
#include "instance/PGE.hpp"

#include <stdexcept>

namespace zerbin::instance
{
std::unique_ptr<Instance> Factory::createInstance(Logger& logger, Settings& settings, concurrency::ThreadPool& pool,
                                                  IGraph const& graph, std::deque<IConstraint> const& constraints)
{
    // The detection takes the constraints as well as the graph, so the same graph can lead to
    // different instance classes.
    GraphType const code = detectGraphType(graph, constraints);
    bool const multithreading = settings.Pricer_MultiThreading;
    switch (code)
    {
    case GraphType::P: return std::make_unique<P>(logger, settings, pool, multithreading);
    case GraphType::PGE: return std::make_unique<PGE>(logger, settings, pool, multithreading);
    case GraphType::NGV: return std::make_unique<NGV>(logger, settings, pool, multithreading);
    case GraphType::NGE: return std::make_unique<NGE>(logger, settings, pool, multithreading);
    case GraphType::NVV: return std::make_unique<NVV>(logger, settings, pool, multithreading);
    case GraphType::NVE: return std::make_unique<NVE>(logger, settings, pool, multithreading);
    case GraphType::NGVVE: return std::make_unique<NGVVE>(logger, settings, pool, multithreading);
    case GraphType::NVEGV: return std::make_unique<NVEGV>(logger, settings, pool, multithreading);
    case GraphType::General: return std::make_unique<General>(logger, settings, pool, multithreading);
    }
    // This is reached only when code is none of the nine GraphType values handled above.
    throw std::logic_error("Graph type not supported");
}
}  // namespace zerbin::instance
