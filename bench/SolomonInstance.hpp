#pragma once

// Reads a Solomon VRPTW file into integer data under the exact-literature convention: distance
// floor(10 * euclidean), times scaled by 10, travel time of (i, j) = service(i) + distance(i, j).

#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench
{
struct SolomonInstance
{
    std::string name;
    int fleet = 0;
    int capacity = 0;
    std::vector<double> x, y;
    std::vector<int> demand, ready, due, service;  // ready/due/service already scaled by 10

    [[nodiscard]] std::size_t numNodes() const { return x.size(); }
    [[nodiscard]] int distance10(std::size_t i, std::size_t j) const
    {
        return static_cast<int>(std::floor(10.0 * std::hypot(x[i] - x[j], y[i] - y[j])));
    }
    [[nodiscard]] int travel10(std::size_t i, std::size_t j) const { return service[i] + distance10(i, j); }
};

/// One arc of the VRPTW pricing graph: vertices 0 (start depot), 1..n (customers), n+1 (end depot).
struct Arc
{
    unsigned tail, head;
    int travel;   // service at the tail + distance, scaled by 10
    double cost;  // distance truncated to one decimal
};

/// Every arc that time and load allow.
inline std::vector<Arc> vrptwArcs(SolomonInstance const& inst)
{
    auto const n = inst.numNodes() - 1;
    std::vector<Arc> arcs;
    for (std::size_t i = 0; i <= n; ++i)
        for (std::size_t j = 1; j <= n + 1; ++j)
        {
            auto const nj = j == n + 1 ? 0 : j;
            if (i == j || (i == 0 && j == n + 1))
                continue;
            int const travel = inst.travel10(i, nj);
            if (inst.ready[i] + travel > inst.due[nj] || inst.demand[i] + inst.demand[nj] > inst.capacity)
                continue;
            arcs.push_back({static_cast<unsigned>(i), static_cast<unsigned>(j), travel, inst.distance10(i, nj) / 10.0});
        }
    return arcs;
}

inline SolomonInstance readSolomon(std::string const& path, std::size_t maxCustomers = 0)
{
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot open " + path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    SolomonInstance inst;
    inst.name = lines.at(0);
    std::istringstream(lines.at(4)) >> inst.fleet >> inst.capacity;
    for (std::size_t k = 9; k < lines.size(); ++k)
    {
        std::istringstream row(lines[k]);
        double id, x, y, demand, ready, due, service;
        if (!(row >> id >> x >> y >> demand >> ready >> due >> service))
            continue;
        if (maxCustomers && inst.x.size() > maxCustomers)
            break;
        inst.x.push_back(x);
        inst.y.push_back(y);
        inst.demand.push_back(static_cast<int>(demand));
        inst.ready.push_back(static_cast<int>(10 * ready));
        inst.due.push_back(static_cast<int>(10 * due));
        inst.service.push_back(static_cast<int>(10 * service));
    }
    return inst;
}
}  // namespace bench
