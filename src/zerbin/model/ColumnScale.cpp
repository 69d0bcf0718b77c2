/*
 * Computes each master variable's LP scale: 1 by default, or a power of two for a continuous
 * variable whose largest finite bound magnitude is positive and at most
 * tolerance::columnScaleFrom.
 */
#include "model/ColumnScale.hpp"

#include "model/Tolerances.hpp"

#include <algorithm>
#include <cmath>

namespace zerbin::model
{
std::vector<double> columnScales(IModel const& model)
{
    auto const& variables = model.variables();
    std::vector<double> scales(variables.size(), 1.0);
    for (std::size_t i = 0; i < variables.size(); ++i)
    {
        auto const& v = variables[i];
        if (v.domain != IVariable::Domain::Continuous)
            continue;
        double bound = 0.0;
        for (double const value : {v.lb, v.ub})
            if (std::isfinite(value))
                bound = std::max(bound, std::fabs(value));
        // Bounds both zero or infinite give no magnitude to scale by.
        if (bound == 0.0)
            continue;
        // Example: bound 0.003 gives log2 of about -8.38, ceil -8, so the scale is 2^-8 =
        // 0.00390625.
        if (bound <= tolerance::columnScaleFrom)
            scales[i] = std::exp2(std::ceil(std::log2(bound)));
    }
    return scales;
}
}  // namespace zerbin::model
