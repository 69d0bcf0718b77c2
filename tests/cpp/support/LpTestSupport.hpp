#pragma once

#include "concurrency/ThreadPool.hpp"
#include "lp/LpHighs.hpp"
#include "model/Deadline.hpp"
#include "model/Logger.hpp"

#include <memory>
#include <vector>

namespace zerbin::test
{
/// A silent logger and a small pool for the objects that only keep references to them.
struct LpServices
{
    Logger logger{Logger::Level::Off, Logger::Level::Off, "", ""};
    concurrency::ThreadPool pool{4};
    /// No limit: the LPs of these tests run to their verdicts.
    Deadline deadline;
};

/// A dense description of a small LP, added column by column then row by row.
struct DenseLp
{
    struct Col
    {
        double cost;
        double lower;
        double upper;
    };
    struct DenseRow
    {
        double lower;
        double upper;
        std::vector<double> coefficients;  // one per column
    };
    std::vector<Col> cols;
    std::vector<DenseRow> rows;

    void addTo(lp::LpInterface& lp) const
    {
        std::vector<double> cost, lower, upper;
        for (auto const& c : cols)
        {
            cost.push_back(c.cost);
            lower.push_back(c.lower);
            upper.push_back(c.upper);
        }
        std::vector<int> none(cols.size(), 0);
        lp.addCols(static_cast<int>(cols.size()), cost.data(), lower.data(), upper.data(), 0, none.data(), nullptr,
                   nullptr);
        std::vector<double> rl, ru, values;
        std::vector<int> starts, indices;
        for (auto const& r : rows)
        {
            starts.push_back(static_cast<int>(indices.size()));
            rl.push_back(r.lower);
            ru.push_back(r.upper);
            for (std::size_t j = 0; j < r.coefficients.size(); ++j)
                if (r.coefficients[j] != 0.0)
                {
                    indices.push_back(static_cast<int>(j));
                    values.push_back(r.coefficients[j]);
                }
        }
        lp.addRows(static_cast<int>(rows.size()), rl.data(), ru.data(), static_cast<int>(indices.size()),
                   starts.data(), indices.data(), values.data());
    }
};
}  // namespace zerbin::test
