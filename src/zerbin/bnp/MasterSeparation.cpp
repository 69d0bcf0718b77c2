// Master's lazy rows: separation of violated pool rows at the stored LP solution, and retirement
// of rows whose activity stays far from their bounds (cutting planes in column generation).
#include "bnp/Master.hpp"

#include "bnp/Ageing.hpp"
#include "bnp/MasterDetail.hpp"
#include "concurrency/FanOut.hpp"
#include "graph/GraphInterface.hpp"
#include "model/PathIncidence.hpp"
#include "model/Tolerances.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace zerbin
{
using namespace master_detail;

// storeLpSolution must run before any task, since each task reads the stored point through
// rowActivity. Rows outside the LP are tested for violation and idle rows in the LP for being
// unused. Each lazy row gets exactly one submit or countDown, so the FanOut's count of numLazy
// reaches zero and wait returns.
void Master::generateRows(std::vector<unsigned>& addedRows, std::vector<unsigned>& removedRows)
{
    std::uint32_t const inactivity = settings.Master_MinRowInactity;
    auto const& rows = dataMapper.getRowPool().records;
    auto const numLazy = std::count_if(rows.begin(), rows.end(), [](Row const& row) { return row.type == lazyRowType; });

    storeLpSolution();

    // Only entries appended by this call are sorted later; what the caller already had stays in
    // place.
    auto const addedBefore = static_cast<std::ptrdiff_t>(addedRows.size());
    auto const removedBefore = static_cast<std::ptrdiff_t>(removedRows.size());
    // Two mutexes are used because the two vectors are appended by different task kinds.
    std::mutex addMutex;
    std::mutex removeMutex;
    concurrency::FanOut fanOut(pool, static_cast<std::ptrdiff_t>(numLazy));
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        Row const& row = rows[i];
        if (row.type != lazyRowType)
            continue;
        auto const index = static_cast<unsigned>(i);
        if (!row.inLp)
            fanOut.submit([this, index, &addedRows, &addMutex] { generateRowsViolationTask(index, addedRows, addMutex); });
        else if (isIdle(row.lastUsed, inactivity, iteration))
            fanOut.submit(
                [this, index, &removedRows, &removeMutex] { generateRowsUnusedTask(index, removedRows, removeMutex); });
        else
            fanOut.countDown();
    }
    // Tasks may still be appending until wait returns, so sorting must come after it.
    fanOut.wait();
    // The tasks append in the order they finish; pool order makes the run the same at any
    // number of threads.
    std::sort(addedRows.begin() + addedBefore, addedRows.end());
    std::sort(removedRows.begin() + removedBefore, removedRows.end());
}

// The row's pool index is appended under the mutex only when Row::isViolatedBy accepts the
// activity at the stored point.
void Master::generateRowsViolationTask(unsigned rowIndex, std::vector<unsigned>& addedRows, std::mutex& addMutex)
{
    Row const& row = dataMapper.getRow(rowIndex);
    if (row.isViolatedBy(rowActivity(row)))
    {
        std::lock_guard lock(addMutex);
        addedRows.push_back(rowIndex);
    }
}

void Master::generateRowsUnusedTask(unsigned rowIndex, std::vector<unsigned>& removedRows, std::mutex& removeMutex)
{
    Row const& row = dataMapper.getRow(rowIndex);
    if (isUnused(row, rowActivity(row)))
    {
        std::lock_guard lock(removeMutex);
        removedRows.push_back(rowIndex);
    }
}

// Reads lpPoint, the point stored by storeLpSolution, so every task sees the same LP solution.
double Master::rowActivity(Row const& row) const
{
    return lpPoint.activity(row);
}

// Equality rows, and activity within eps of either bound, are never unused. With both bounds
// finite the row is unused when x lies in (upper - w, lower + w). With bounds 0 and 10 and t =
// 0.8, w is 8 and x must be in (2, 8); this range is empty for t ≤ 0.5. With one bound, a lower of
// 4 and t = 0.5 needs x > 8, and a lower of -4 needs x > -2. A bound within eps of zero never
// counts as unused.
bool Master::isUnused(Row const& row, double x) const
{
    double const lower = row.lower;
    double const upper = row.upper;
    double const t = settings.Master_UnusedThreshold;
    double const infinity = lp.getInfinity();
    constexpr double eps = tolerance::zero;

    if (lower == upper)
        return false;
    if (std::abs(x - lower) <= eps || std::abs(x - upper) <= eps)
        return false;
    if (lower > -infinity && upper < infinity)
    {
        double const w = t * (upper - lower);
        return x - upper + w > -eps && x - lower - w < eps;
    }
    if (lower > -infinity)
    {
        if (lower >= eps)
            return t * x > lower;
        if (lower <= -eps)
            return x > t * lower;
        return false;
    }
    if (upper >= eps)
        return t * upper > x;
    if (upper <= -eps)
        return upper > t * x;
    return false;
}

// Lists the lazy rows of the pool that are not in the LP, in pool order.
std::vector<unsigned> Master::lazyRowsOutsideLp() const
{
    std::vector<unsigned> missing;
    auto const& rows = dataMapper.getRowPool().records;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].type == lazyRowType && !rows[i].inLp)
            missing.push_back(static_cast<unsigned>(i));
    return missing;
}
}  // namespace zerbin
