// What one strong-branching evaluation costs on the master LP of a set cover (the shape of
// bench/set_cover.py: N rows sum >= 1, 3N columns in [0, 1] of cost 1..100, each in 5 rows),
// evaluated the way strong branching did before trial copies and the way it does now. For each of
// the (at most 128) most fractional columns, both sides (x <= 0, then x >= 1):
// - clone: a new HiGHS copy of the node's LP per candidate (LpInterface::clone), the down side
//   solved from the node's basis, the up side from the basis the down side left;
// - trial: one trial copy of the node's LP (LpInterface::trialCopy) for all of them, each side from
//   the node's state (LpInterface::resetTrial after it).
// One line per size: candidates, milliseconds per candidate (both sides) of each way (the fastest of
// --repeat rounds), copies of the LP per candidate of each way, and the largest objective difference
// between the two ways.
// Usage: trial_lp_bench [--repeat K] ROWS...
#include "concurrency/ThreadPool.hpp"
#include "lp/LpHighs.hpp"
#include "model/Deadline.hpp"
#include "model/Logger.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace zerbin;
using Clock = std::chrono::steady_clock;

namespace
{
constexpr std::size_t maxCandidates = 128;
constexpr double fractional = 1e-4;

void buildSetCover(lp::LpInterface& lp, int rows, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    int const cols = 3 * rows;
    std::vector<double> cost(static_cast<std::size_t>(cols));
    std::vector<double> lower(static_cast<std::size_t>(cols), 0.0);
    std::vector<double> upper(static_cast<std::size_t>(cols), 1.0);
    std::vector<int> starts;
    std::vector<int> indices;
    for (int j = 0; j < cols; ++j)
    {
        cost[static_cast<std::size_t>(j)] = static_cast<double>(1 + rng() % 100);
        std::set<int> covered;
        while (covered.size() < 5)
            covered.insert(static_cast<int>(rng() % static_cast<unsigned>(rows)));
        starts.push_back(static_cast<int>(indices.size()));
        indices.insert(indices.end(), covered.begin(), covered.end());
    }
    std::vector<double> const ones(indices.size(), 1.0);
    std::vector<double> const rowLower(static_cast<std::size_t>(rows), 1.0);
    std::vector<double> const rowUpper(static_cast<std::size_t>(rows), std::numeric_limits<double>::infinity());
    std::vector<int> const noStarts(static_cast<std::size_t>(rows), 0);
    lp.addRows(rows, rowLower.data(), rowUpper.data(), 0, noStarts.data(), nullptr, nullptr);
    lp.addCols(cols, cost.data(), lower.data(), upper.data(), static_cast<int>(indices.size()), starts.data(),
               indices.data(), ones.data());
}

/// One side: the column's bounds set, solved, set back; the objective (+infinity when not optimal).
double side(lp::LpInterface& lp, int column, double lower, double upper)
{
    double const savedLower = lp.getColLower(column);
    double const savedUpper = lp.getColUpper(column);
    lp.setColBounds(column, lower, upper);
    bool const optimal = lp.solve();
    double const objective = optimal ? lp.getObjectiveValue() : std::numeric_limits<double>::infinity();
    lp.setColBounds(column, savedLower, savedUpper);
    return objective;
}
}  // namespace

int main(int argc, char** argv)
{
    int repeat = 3;
    std::vector<int> sizes;
    for (int a = 1; a < argc; ++a)
    {
        if (std::strcmp(argv[a], "--repeat") == 0 && a + 1 < argc)
            repeat = std::max(1, std::atoi(argv[++a]));
        else
            sizes.push_back(std::atoi(argv[a]));
    }
    if (sizes.empty())
        sizes = {1000, 2000};
    Logger logger(Logger::Level::Off, Logger::Level::Off, "", "");
    concurrency::ThreadPool pool(1);
    Deadline const deadline;
    std::printf("| rows | candidates | clone ms/candidate | trial ms/candidate | clone copies/candidate | "
                "trial copies/candidate | largest objective difference |\n|---:|---:|---:|---:|---:|---:|---:|\n");
    for (int const rows : sizes)
    {
        lp::LpHighs node(logger, pool, deadline);
        buildSetCover(node, rows, 1);
        if (!node.solve())
        {
            std::printf("| %d | LP not solved |\n", rows);
            continue;
        }
        std::vector<std::pair<double, int> > candidates;
        std::vector<double> const& x = node.getColSol();
        for (int j = 0; j < static_cast<int>(x.size()); ++j)
        {
            double const f = x[static_cast<std::size_t>(j)] - std::floor(x[static_cast<std::size_t>(j)]);
            if (f > fractional && f < 1.0 - fractional)
                candidates.emplace_back(std::min(f, 1.0 - f), j);
        }
        std::sort(candidates.begin(), candidates.end(), [](auto const& a, auto const& b) { return a.first > b.first; });
        if (candidates.size() > maxCandidates)
            candidates.resize(maxCandidates);
        double const n = static_cast<double>(candidates.size());

        double cloneSeconds = std::numeric_limits<double>::infinity();
        double trialSeconds = std::numeric_limits<double>::infinity();
        long long cloneCopies = 0;
        long long trialCopies = 0;
        std::vector<double> cloneObjectives;
        std::vector<double> trialObjectives;
        for (int r = 0; r < repeat; ++r)
        {
            cloneCopies = 0;
            cloneObjectives.clear();
            auto start = Clock::now();
            for (auto const& [distance, column] : candidates)
            {
                std::unique_ptr<lp::LpInterface> clone = node.clone();
                ++cloneCopies;
                cloneObjectives.push_back(side(*clone, column, 0.0, 0.0));
                cloneObjectives.push_back(side(*clone, column, 1.0, 1.0));
            }
            cloneSeconds = std::min(cloneSeconds, std::chrono::duration<double>(Clock::now() - start).count());

            trialCopies = 1;
            trialObjectives.clear();
            start = Clock::now();
            std::unique_ptr<lp::LpInterface> trial = node.trialCopy();
            for (auto const& [distance, column] : candidates)
                for (double const bound : {0.0, 1.0})
                {
                    trialObjectives.push_back(side(*trial, column, bound, bound));
                    if (!trial->resetTrial())
                    {
                        trial = node.trialCopy();
                        ++trialCopies;
                    }
                }
            trialSeconds = std::min(trialSeconds, std::chrono::duration<double>(Clock::now() - start).count());
        }
        double largest = 0.0;
        for (std::size_t k = 0; k < cloneObjectives.size(); ++k)
            if (std::isfinite(cloneObjectives[k]) || std::isfinite(trialObjectives[k]))
                largest = std::max(largest, std::fabs(cloneObjectives[k] - trialObjectives[k]));
        std::printf("| %d | %zu | %.2f | %.2f | %.2f | %.2f | %.3g |\n", rows, candidates.size(),
                    1000.0 * cloneSeconds / n, 1000.0 * trialSeconds / n, static_cast<double>(cloneCopies) / n,
                    static_cast<double>(trialCopies) / n, largest);
        std::fflush(stdout);
    }
    return 0;
}
