// The proof of an infeasible LP: HiGHS's dual ray, checked on the LP as written and scaled to the
// margin by which it holds.
#include "lp/LpHighs.hpp"

#include "lp/LpHighsDetail.hpp"
#include "model/Tolerances.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <vector>

namespace zerbin::lp
{
using namespace highs_detail;

namespace
{
/// The least a weighted sum of rows can take within their bounds: y_r times the bound that y_r's
/// sign picks (minus infinity where that bound is open).
double leastOfRows(std::vector<double> const& y, std::vector<double> const& lower, std::vector<double> const& upper)
{
    double sum = 0.0;
    for (std::size_t r = 0; r < y.size(); ++r)
    {
        if (y[r] == 0.0)
            continue;
        double const bound = y[r] > 0.0 ? lower[r] : upper[r];
        if (!finite(bound))
            return -std::numeric_limits<double>::infinity();
        sum += y[r] * bound;
    }
    return sum;
}

/// The most the same sum can take through the columns within their bounds (z_j = sum_r y_r a_rj).
double mostOfColumns(std::vector<double> const& z, std::vector<double> const& lower, std::vector<double> const& upper)
{
    double sum = 0.0;
    for (std::size_t j = 0; j < z.size(); ++j)
    {
        if (z[j] == 0.0)
            continue;
        double const bound = z[j] > 0.0 ? upper[j] : lower[j];
        if (!finite(bound))
            return std::numeric_limits<double>::infinity();
        sum += z[j] * bound;
    }
    return sum;
}
}  // namespace

bool LpHighs::infeasibilityProof(std::vector<double>& multipliers, double largest)
{
    int const rows = getNumRows();
    if (status_ != Status::Infeasible || rows == 0 || !(largest > 0.0))
        return false;
    std::vector<double> ray(static_cast<std::size_t>(rows), 0.0);
    HighsInt hasRay = 0;
    if (Highs_getDualRay(highs_, &hasRay, ray.data()) != kHighsStatusOk || hasRay == 0)
        return false;
    Model model;
    {
        std::lock_guard<std::mutex> lock(readMutex_);
        model = readModel();
    }
    model.start[static_cast<std::size_t>(model.numCol)] = model.numNz;
    auto const cols = static_cast<std::size_t>(model.numCol);
    // HiGHS's sign of a dual ray is its own: both are tried, and the proof is the one whose rows, at
    // their least, lie above what the columns can reach at their most. The rows' bounds are those
    // HiGHS holds (widened, where they are): a proof on them holds on the bounds as written too.
    for (double const sign : {1.0, -1.0})
    {
        std::vector<double> y(ray.size());
        std::transform(ray.begin(), ray.end(), y.begin(), [sign](double v) { return sign * v; });
        std::vector<double> z(cols, 0.0);
        for (std::size_t j = 0; j < cols; ++j)
            for (auto k = static_cast<std::size_t>(model.start[j]); k < static_cast<std::size_t>(model.start[j + 1]);
                 ++k)
                z[j] += y[static_cast<std::size_t>(model.index[k])] * model.value[k];
        double const margin = leastOfRows(y, model.rowLower, model.rowUpper)
                              - mostOfColumns(z, model.colLower, model.colUpper);
        if (!(margin > 0.0) || !std::isfinite(margin))
            continue;
        double const most = std::fabs(*std::max_element(y.begin(), y.end(), [](double a, double b) {
            return std::fabs(a) < std::fabs(b);
        }));
        double const scale = std::min(1.0 / margin, largest / most);
        multipliers.resize(y.size());
        std::transform(y.begin(), y.end(), multipliers.begin(), [scale](double v) { return v * scale; });
        return true;
    }
    return false;
}
}  // namespace zerbin::lp
