#pragma once

#include "solver/NetworkSolver.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace zerbin
{
/// A view of the state that a network solver keeps to itself, for tests that check what presolve
/// and the solve left behind (NetworkSolver declares it a friend).
struct NetworkSolverTestAccess
{
    explicit NetworkSolverTestAccess(NetworkSolver& solver)
        : pool1(solver.pool1), pool2(solver.pool2), networkModel(solver.networkModel), domains(solver.domains),
          graphModels(solver.graphModels), graphData(solver.graphData), dataMapper(solver.dataMapper),
          graphModelMapper(solver.graphModelMapper), setupVisits(solver.setupVisits),
          presolved(solver.presolved)
    {
    }

    concurrency::ThreadPool& pool1;
    concurrency::ThreadPool& pool2;
    std::unique_ptr<model::NetworkModel>& networkModel;
    std::vector<model::Variable::Domain>& domains;
    std::vector<model::GraphModel>& graphModels;
    std::vector<model::GraphData>& graphData;
    DataMapper& dataMapper;
    GraphModelMapper& graphModelMapper;
    std::atomic<std::uint64_t>& setupVisits;
    bool& presolved;
};
}  // namespace zerbin
