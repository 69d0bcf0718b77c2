#pragma once

// Phase I's tests share these: small drawn LPs of every row kind, their least violation as an
// explicit LP finds it, and the LP as the master holds it.
#include "ExplicitLp.hpp"
#include "support/LpTestSupport.hpp"

#include "bnp/Column.hpp"
#include "bnp/DataMapper.hpp"
#include "lp/LpHighs.hpp"

#include <limits>
#include <random>
#include <vector>

namespace zerbin::test::phase_one
{
using zerbin::Column;
using zerbin::DataMapper;
using zerbin::lp::LpHighs;
using zerbin::test::ExplicitLp;
using zerbin::test::LpServices;

inline constexpr double inf = std::numeric_limits<double>::infinity();
inline constexpr double tol = 1e-7;
inline constexpr unsigned draws = 300;

/// Rows of every kind (>=, <=, = and ranged) over columns with finite bounds, small integral data:
/// feasible or not, and never unbounded.
inline ExplicitLp drawLp(std::mt19937& random)
{
    auto const pick = [&](int from, int to) { return std::uniform_int_distribution<int>(from, to)(random); };
    ExplicitLp lp;
    int const rows = pick(1, 4);
    int const cols = pick(1, 4);
    for (int r = 0; r < rows; ++r)
    {
        double const side = pick(-4, 6);
        switch (pick(0, 3))
        {
        case 0: lp.addRow(side, inf); break;
        case 1: lp.addRow(-inf, side); break;
        case 2: lp.addRow(side, side); break;
        default: lp.addRow(side, side + pick(1, 3)); break;
        }
    }
    for (int j = 0; j < cols; ++j)
    {
        ExplicitLp::Col col{static_cast<double>(pick(-3, 9)), 0.0, static_cast<double>(pick(1, 3)), {}};
        for (int r = 0; r < rows; ++r)
            col.entries.push_back({r, static_cast<double>(pick(-2, 3))});
        lp.cols.push_back(col);
    }
    return lp;
}

/// The least total violation of the rows: the LP with every cost 0 and a slack column of cost 1
/// per finite side of each row.
inline double leastViolation(ExplicitLp lp)
{
    for (auto& col : lp.cols)
        col.cost = 0.0;
    int const rows = static_cast<int>(lp.rows.size());
    for (int r = 0; r < rows; ++r)
    {
        if (lp.rows[static_cast<std::size_t>(r)].lower != -inf)
            lp.cols.push_back({1.0, 0.0, inf, {{r, 1.0}}});
        if (lp.rows[static_cast<std::size_t>(r)].upper != inf)
            lp.cols.push_back({1.0, 0.0, inf, {{r, -1.0}}});
    }
    return lp.solve().value();
}

/// The LP as the master holds it: every column a master variable with a pool record of its cost.
struct MasterLp
{
    LpHighs lp;
    DataMapper mapper;

    MasterLp(LpServices& services, ExplicitLp const& source)
        : lp(services.logger, services.pool, services.deadline), mapper(services.logger, services.pool)
    {
        std::vector<double> cost, lower, upper, values;
        std::vector<int> starts, indices;
        for (auto const& col : source.cols)
        {
            starts.push_back(static_cast<int>(indices.size()));
            cost.push_back(col.cost);
            lower.push_back(col.lower);
            upper.push_back(col.upper);
            for (auto const& entry : col.entries)
                if (entry.value != 0.0)
                {
                    indices.push_back(entry.row);
                    values.push_back(entry.value);
                }
        }
        std::vector<int> none(source.rows.size(), 0);
        std::vector<double> rowLower, rowUpper;
        for (auto const& row : source.rows)
        {
            rowLower.push_back(row.lower);
            rowUpper.push_back(row.upper);
        }
        lp.addRows(static_cast<int>(source.rows.size()), rowLower.data(), rowUpper.data(), 0, none.data(), nullptr,
                   nullptr);
        lp.addCols(static_cast<int>(source.cols.size()), cost.data(), lower.data(), upper.data(),
                   static_cast<int>(indices.size()), starts.data(), indices.data(), values.data());
        for (std::size_t j = 0; j < source.cols.size(); ++j)
        {
            auto const& col = source.cols[j];
            mapper.getColumnPool().records.emplace_back(Column::Type::Variable, col.cost, col.lower, col.upper, true);
            mapper.addLpColColIndices(static_cast<int>(j), static_cast<unsigned>(j));
        }
    }

    bool solve() { return lp.solve(); }
};

inline int finiteSides(ExplicitLp const& lp)
{
    int sides = 0;
    for (auto const& row : lp.rows)
        sides += (row.lower != -inf ? 1 : 0) + (row.upper != inf ? 1 : 0);
    return sides;
}
}  // namespace zerbin::test::phase_one
