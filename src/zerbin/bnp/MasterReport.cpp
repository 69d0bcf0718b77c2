// Master's iteration table: one line per printed column-generation iteration, with bounds, gap,
// LP size, added and removed columns and rows, and timings.
#include "bnp/Master.hpp"

#include "bnp/BranchNode.hpp"
#include "bnp/Numeric.hpp"

#include <algorithm>
#include <chrono>

namespace zerbin
{

// Prints nothing during a dive, at non-root nodes when Master_PrintOnlyRoot is set, or when the
// frequency is 0; the frequency check comes first, so the modulo never divides by zero.
void Master::printStatus(Timer& timer, unsigned long newCols, unsigned long removedCols, unsigned long addedRows,
                         unsigned long removedRows)
{
    if (diving)
        return;
    if (settings.Master_PrintOnlyRoot && node.getId() != 0)
        return;
    unsigned const frequency = settings.Master_PrintFreqency;
    if (frequency == 0 || iteration % frequency != 0)
        return;
    // The header is repeated every 20 printed lines. With frequency 5 it appears at iterations 0,
    // 100, 200 and so on, and each header but the first is preceded by a blank line.
    if ((iteration / frequency) % 20 == 0)
    {
        if (iteration != 0)
            logger.info("");
        logger.info(tableHeader);
    }

    double const gub = globalUpperBound.get();
    double const glb = globalLowerBound.get();
    double const llb = node.getLocalLowerBound();
    double const llp = lp.getObjectiveValue();
    // The gap is in percent, between the global upper bound and this node's local lower bound.
    double const gap = relativeGap(gub, llb) * 100.0;
    auto const& y = lp.getDualSol();
    // A negative row count is clamped to 0, and the count is also capped at the dual vector's
    // size, so count_if stays inside y.
    std::size_t const numRows = std::min(static_cast<std::size_t>(std::max(lp.getNumRows(), 0)), y.size());
    // Binding rows are those whose dual is exactly nonzero; no tolerance is applied.
    auto const bind = std::count_if(y.begin(), y.begin() + static_cast<std::ptrdiff_t>(numRows),
                                    [](double dual) { return dual != 0.0; });

    // The last two times are measured since this iteration started and since the deadline's start.
    logger.info("{:4d}|{: >12}|{: >12}|{: >12}|{: >12}|{: >11}%|{:6d}|{:6d}|{:6d}|{:6d}|{:6d}|{:6d}|{:6d}|{: >10}|{: >10}|"
                "{: >10}|{: >10}|{: >10}",
                iteration, numeric::formatDoubleStr(gub), numeric::formatDoubleStr(glb),
                numeric::formatDoubleStr(llb), numeric::formatDoubleStr(llp), numeric::formatDoubleStr(gap),
                lp.getNumCols(), lp.getNumRows(), static_cast<long>(bind), newCols, removedCols, addedRows,
                removedRows, timer.getDurationStr(Timer::Type::LP), timer.getDurationStr(Timer::Type::PR),
                timer.getDurationStr(Timer::Type::SEP),
                Timer::getDurationStr(std::chrono::duration<double>(Timer::now() - iterationStart)),
                Timer::getDurationStr(std::chrono::duration<double>(Timer::now() - deadline.start())));
}

}  // namespace zerbin
