#pragma once

// Names shared by the files that implement Master (not part of its interface).

#include "bnp/Column.hpp"
#include "bnp/Master.hpp"
#include "bnp/Row.hpp"
#include "model/Timer.hpp"

#include <chrono>

namespace zerbin::master_detail
{
inline constexpr auto masterColumnType = Column::Type::Variable;
inline constexpr auto pathColumnType = Column::Type::Path;
inline constexpr auto lazyRowType = Row::Type::Lazy;
/// Consecutive iterations that only lengthen walks by a round before column generation looks at
/// the limit those walks approach (MasterWalkTail.cpp).
inline constexpr unsigned walkTailIterations = 8;

inline double secondsSince(Timer::time_point from)
{
    return std::chrono::duration<double>(Timer::now() - from).count();
}
}  // namespace zerbin::master_detail

namespace zerbin
{
template <class Visit> void Master::forEachLpColumn(Visit&& visit)
{
    int const numCols = lp.getNumCols();
    for (int i = 0; i < numCols; ++i)
    {
        if (isArtificial(i))
            continue;
        unsigned const c = dataMapper.lpColIndexToColIndex(i);
        visit(c, dataMapper.getColumn(c));
    }
}
}  // namespace zerbin
