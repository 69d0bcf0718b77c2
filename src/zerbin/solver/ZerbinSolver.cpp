#include "solver/ZerbinSolver.hpp"

#include "model/IModel.hpp"
#include "model/Logger.hpp"
#include "model/Variable.hpp"

#include <stdexcept>

namespace zerbin
{
ZerbinSolver::ZerbinSolver(IModel const& model, Logger& logger)
    : model_(&model), logger_(&logger), settings_(model.settings())
{
    for (auto const& subproblem : model.subproblems())
        (void)model::Variable::convert(subproblem.domain);
}

ZerbinSolver::~ZerbinSolver() = default;

bool ZerbinSolver::solve(std::chrono::system_clock::time_point /*start*/)
{
    throw std::logic_error("solver not built yet");
}

std::vector<ISolution> ZerbinSolver::getISolutions()
{
    return {};
}
}  // namespace zerbin
