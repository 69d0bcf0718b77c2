#pragma once

#include "instance/VectorLayoutInstance.hpp"

namespace zerbin::instance
{
/// Every resource mix without a fixed type: its rules are built at run time from the graph's
/// resources (one hard and one update rule each, named "hardVE0", "updateVE0" and so on).
class General final : public VectorLayoutInstance
{
public:
    General(Logger& logger, Settings& settings, concurrency::ThreadPool& pool, bool multithreading)
        : VectorLayoutInstance(logger, settings, pool, multithreading, 0, model::PathSense{0})
    {
    }
};
}  // namespace zerbin::instance
