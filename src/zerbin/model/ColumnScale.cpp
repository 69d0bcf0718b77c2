#include "model/ColumnScale.hpp"

#include "model/Tolerances.hpp"

#include <algorithm>
#include <cmath>

namespace zerbin::model
{
std::vector<double> columnScales(IModel const& model)
{
    auto const& variables = model.variables();
    std::vector<double> largestCoefficient(variables.size(), 0.0);
    for (auto const& constraint : model.constraints())
        for (auto const& term : constraint.masterExpr)
        {
            auto const index = static_cast<std::size_t>(term.item);
            if (index < variables.size() && std::isfinite(term.coeff))
                largestCoefficient[index] = std::max(largestCoefficient[index], std::fabs(term.coeff));
        }

    std::vector<double> scales(variables.size(), 1.0);
    for (std::size_t i = 0; i < variables.size(); ++i)
    {
        auto const& v = variables[i];
        if (v.domain != IVariable::Domain::Continuous)
            continue;
        // log2 of each wanted scale: the bound magnitude and the inverse coefficient magnitude.
        double sum = 0.0;
        int count = 0;
        double bound = 0.0;
        for (double const value : {v.lb, v.ub})
            if (std::isfinite(value))
                bound = std::max(bound, std::fabs(value));
        if (bound > 0.0)
        {
            sum += std::log2(bound);
            ++count;
        }
        if (largestCoefficient[i] > 0.0)
        {
            sum -= std::log2(largestCoefficient[i]);
            ++count;
        }
        if (count == 0)
            continue;
        double const scale = std::exp2(std::round(sum / count));
        // A bound that the scaling would carry to what the LP takes for infinite keeps the column as is.
        if (scale <= tolerance::columnScaleFrom && scale > 0.0 && bound / scale < tolerance::lpInfinite)
            scales[i] = scale;
    }
    return scales;
}
}  // namespace zerbin::model
