#include "solver/ZerbinSolver.hpp"

#include "bnp/Bound.hpp"
#include "bnp/Numeric.hpp"
#include "concurrency/FanOut.hpp"
#include "graph/GraphInterface.hpp"
#include "instance/Factory.hpp"
#include "model/ColumnScale.hpp"
#include "model/ConstraintConversion.hpp"
#include "model/DeadlineMeter.hpp"
#include "model/Timer.hpp"
#include "model/Tolerances.hpp"
#include "preprocessing/GraphMapperInterface.hpp"
#include "pricing/PricingLimits.hpp"
#include "solver/ModelCheck.hpp"
#include "solver/SettingsCheck.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

namespace zerbin
{
namespace
{
/// Bad input, settings that cannot give a sound solve and a label memory budget that is no byte
/// count are refused before anything starts (the worker pools included), with a message that names
/// the culprit; then the settings of this solve are copied.
Settings checkedSettings(IModel const& model)
{
    checkModel(model);
    checkSettings(model.settings());
    label_memory::readEnvironment();
    return model.settings();
}
}  // namespace

ZerbinSolver::ZerbinSolver(IModel const& model_, Logger& logger_) : ZerbinSolver(model_, logger_, Deadline()) {}

ZerbinSolver::ZerbinSolver(IModel const& model_, Logger& logger_, Deadline const& deadline)
    : model(model_), logger(logger_), settings(checkedSettings(model_)),
      pool1(settings.NumThreads),
      pool2(settings.NumThreads)
{
    auto networkModel = std::make_unique<model::NetworkModel>();
    try
    {
        initializeModel(*networkModel, deadline);
    }
    catch (DeadlineReached const&)
    {
        // Nothing half converted goes on; the solve reads the deadline that cut the conversion.
        conversionCut = deadline;
        networkModel = std::make_unique<model::NetworkModel>();
        instances.clear();
        subproblemMap.clear();
    }
    networkSolver = std::make_unique<NetworkSolver>(logger, settings, pool1, pool2, std::move(networkModel));
}

ZerbinSolver::~ZerbinSolver() = default;

namespace
{
/// Whether no integer lies within [lb, ub], widened by the integrality tolerance.
bool holdsNoInteger(double lb, double ub)
{
    return std::ceil(lb - tolerance::integrality) > std::floor(ub + tolerance::integrality);
}
}  // namespace

void ZerbinSolver::logEmptyDomains()
{
    // Bounds that the model check lets pass (lb <= ub) may still leave an integral item no value:
    // the model is then infeasible, and these lines name the item the ending line cannot.
    for (auto const& variable : model.variables())
    {
        auto const id = static_cast<std::uint32_t>(variable.id);
        if (variable.domain == IVariable::Domain::Binary
            && holdsNoInteger(std::max(variable.lb, 0.0), std::min(variable.ub, 1.0)))
            logger.info("Variable {} is binary with bounds [{}, {}], which hold neither 0 nor 1: the model is "
                        "infeasible",
                        id, numeric::formatDoubleStr(variable.lb), numeric::formatDoubleStr(variable.ub));
        else if (variable.domain == IVariable::Domain::Integer && holdsNoInteger(variable.lb, variable.ub))
            logger.info("Variable {} is integer with bounds [{}, {}], which hold no integer: the model is infeasible",
                        id, numeric::formatDoubleStr(variable.lb), numeric::formatDoubleStr(variable.ub));
    }
    for (auto const& sp : model.subproblems())
        if (sp.domain != IVariable::Domain::Continuous && holdsNoInteger(sp.lb, sp.ub))
            logger.info("Subproblem {} uses a whole number of paths, which its bounds [{}, {}] do not hold: the model "
                        "is infeasible",
                        static_cast<std::uint32_t>(sp.id), numeric::formatDoubleStr(sp.lb),
                        numeric::formatDoubleStr(sp.ub));
}

void ZerbinSolver::initializeModel(model::NetworkModel& networkModel, Deadline const& deadline)
{
    // What may refuse the model (the rows, each graph's type) runs first and whole, so that its
    // refusals hold under any TimeLimit. The deadline is read before each later step, a large
    // graph's conversion taking long: Ctrl-C or the TimeLimit may come meanwhile.
    logEmptyDomains();
    initializeLinearModel(networkModel.linearModel);
    if (model.graphs().empty())
        return;
    initializeGraphs(networkModel, deadline);
    initializeGraphModels(networkModel, deadline);
}

model::Variable ZerbinSolver::variableToVariable(IVariable const& variable)
{
    auto const domain = model::Variable::convert(variable.domain);
    double lb = variable.lb;
    double ub = variable.ub;
    // A binary variable takes 0 or 1 whatever bounds it was given; bounds that leave neither value
    // cross over here and make the master infeasible.
    if (domain == model::Variable::Domain::Binary)
    {
        lb = std::max(lb, 0.0);
        ub = std::min(ub, 1.0);
    }
    return model::Variable(static_cast<model::VariableId>(variable.id), domain, variable.obj, lb, ub);
}

void ZerbinSolver::initializeLinearModel(model::LinearModel& linearModel)
{
    // Continuous columns with tiny bounds enter as x = s * x' (bounds divided by s, cost and
    // coefficients multiplied); solutions are read back in the user's terms.
    columnScales = model::columnScales(model);
    for (auto const& variable : model.variables())
    {
        auto& converted = linearModel.variables.emplace_back(variableToVariable(variable));
        double const s = columnScales[static_cast<std::size_t>(variable.id)];
        converted.obj *= s;
        converted.lb /= s;
        converted.ub /= s;
    }
    auto const scaleColumns = [this](auto& constraint) {
        for (auto& term : constraint.masterExpr)
            term.first *= columnScales[static_cast<std::size_t>(term.second)];
    };

    auto const& constraints = model.constraints();
    std::size_t const numGraphs = model.graphs().size();
    std::vector<bool> dense(constraints.size());
    std::vector<std::size_t> slot(constraints.size());
    std::size_t numDense = 0;
    std::size_t numSparse = 0;
    for (std::size_t j = 0; j < constraints.size(); ++j)
    {
        dense[j] = model::isDenseConstraint(constraints[j], numGraphs);
        slot[j] = dense[j] ? numDense++ : numSparse++;
    }
    linearModel.denseConstraints.resize(numDense);
    linearModel.sparseConstraints.resize(numSparse);

    concurrency::forEachOnPool(pool1, constraints.size(), [&](std::size_t j) {
        auto const& c = constraints[j];
        auto const sense = model::Constraint::convert(c.sense);
        if (dense[j])
        {
            linearModel.denseConstraints[slot[j]] = model::makeDenseConstraint(c, sense);
            scaleColumns(linearModel.denseConstraints[slot[j]]);
        }
        else
        {
            linearModel.sparseConstraints[slot[j]] = model::makeSparseConstraint(c, sense);
            scaleColumns(linearModel.sparseConstraints[slot[j]]);
        }
    });
}

void ZerbinSolver::initializeGraphs(model::NetworkModel& networkModel, Deadline const& deadline)
{
    std::size_t const numGraphs = model.graphs().size();
    instances.resize(numGraphs);
    flowLimited.assign(numGraphs, 0);
    networkModel.graphs.resize(numGraphs);
    // One pass over the constraints and one over the subproblems tell each graph its rows and its
    // number of graph models, so that the work per graph stays with that graph's own items.
    std::vector<std::vector<IConstraint const*>> constraintsOnGraph(numGraphs);
    std::uint64_t visits = 0;
    for (auto const& constraint : model.constraints())
        for (auto const& [graphId, expr] : constraint.graphExprs)
        {
            ++visits;
            if (static_cast<std::size_t>(graphId) < numGraphs)
                constraintsOnGraph[static_cast<std::size_t>(graphId)].push_back(&constraint);
        }
    std::vector<std::uint32_t> graphModelCounts(numGraphs, 0);
    for (auto const& sp : model.subproblems())
    {
        ++visits;
        if (static_cast<std::size_t>(sp.graph->id) < numGraphs)
            ++graphModelCounts[static_cast<std::size_t>(sp.graph->id)];
    }
    setupVisits += visits;
    concurrency::forEachOnPool(pool1, numGraphs,
                               [&](std::size_t i) { initializeInstance(i, constraintsOnGraph[i]); });
    DeadlineMeter(deadline).read();
    // A graph whose turn comes after the deadline is left out, and one whose build it cuts is not
    // made (the build throws); the read below ends the conversion either way.
    concurrency::forEachOnPool(pool1, numGraphs, [&](std::size_t i) {
        if (deadline.reached())
            return;
        auto& record = networkModel.graphs[i];
        record.graph = instances[i]->createGraph(model.graphs()[i], deadline);
        record.numGraphModels = graphModelCounts[i];
    });
    DeadlineMeter(deadline).read();
}

void ZerbinSolver::initializeInstance(std::size_t i, std::vector<IConstraint const*> const& constraintsOnGraph)
{
    auto const& graph = model.graphs()[i];
    // The sign test runs once per graph: it chooses the instance type (or refuses the graph) and
    // tells the pricers that cycles never pay.
    auto const negativeCause = instance::Factory::negativeCostCause(graph, constraintsOnGraph);
    bool const nonNegative = !negativeCause;
    setupVisits += constraintsOnGraph.size();
    flowLimited[i] = static_cast<char>(nonNegative);
    instances[i] =
        instance::Factory::createInstance(logger, settings, pool2, graph, nonNegative, negativeCause.value_or(""));
}

void ZerbinSolver::initializeGraphModels(model::NetworkModel& networkModel, Deadline const& deadline)
{
    auto const& subproblems = model.subproblems();
    networkModel.graphModels.reserve(subproblems.size());
    for (std::size_t i = 0; i < subproblems.size(); ++i)
    {
        DeadlineMeter(deadline).read();
        auto const& sp = subproblems[i];
        auto const graphIndex = static_cast<std::size_t>(sp.graph->id);
        auto& record = networkModel.graphs[graphIndex];
        auto const domain = model::Variable::convert(sp.domain);
        auto const id = static_cast<model::GraphModelId>(i);
        networkModel.graphModels.push_back(instances[graphIndex]->createGraphModel(
            *record.graph, id, domain, static_cast<model::VertexId>(sp.source),
            std::vector<model::VertexId>{static_cast<model::VertexId>(sp.target)}, std::vector<double>{sp.obj},
            std::vector<double>{sp.lb}, std::vector<double>{sp.ub}));
        networkModel.graphModels.back().graphSupport->cyclesNeverPay = flowLimited[graphIndex] != 0;
        subproblemMap.emplace(std::make_pair(id, static_cast<model::VertexId>(sp.target)), &sp);
    }
}

bool ZerbinSolver::solve(std::chrono::system_clock::time_point start)
{
    return solve(Deadline(start, settings.TimeLimit));
}

bool ZerbinSolver::solve(Deadline const& deadline)
{
    // The workers serve this one solve: however it ends, none is left behind in a model that is kept
    // (a script may hold many solved models). The driver stays, so its solutions stay readable.
    struct StopWorkers
    {
        ZerbinSolver& solver;
        ~StopWorkers()
        {
            solver.pool2.stop();
            solver.pool1.stop();
        }
    } const stopWorkers{*this};

    auto const start = deadline.start();
    auto const t1 = Timer::now();
    double const initialiseTime = std::chrono::duration<double>(t1 - start).count();
    networkSolver->setDeadline(conversionCut ? *conversionCut : deadline);
    memory::naming("the preprocessing of the graphs", [&] { networkSolver->presolve(); });
    auto const t2 = Timer::now();
    double const presolveTime = std::chrono::duration<double>(t2 - t1).count();
    logger.info("Initialise time: {}, Presolve time: {}",
                Timer::getDurationStr(std::chrono::duration<double>(initialiseTime)),
                Timer::getDurationStr(std::chrono::duration<double>(presolveTime)));

    memory::naming("the branch-and-price search (its columns, rows and nodes)",
                   [&] { networkSolver->solve(start); });
    logEnding();

    auto const t3 = std::chrono::system_clock::now();
    double const totalTime = std::chrono::duration<double>(t3 - start).count();
    // The best solution's cost, as getSolution() reads it. An unbounded model has no objective value
    // of its own: the cost of a solution found before the LP turned out unbounded is not reported.
    double objective = bestCost().value_or(std::numeric_limits<double>::infinity());
    if (networkSolver->getSolutions().isUnbounded())
        objective = -std::numeric_limits<double>::infinity();
    logger.info("Total time: {}, Objective value: {}", Timer::getDurationStr(std::chrono::duration<double>(totalTime)),
                numeric::formatDoubleStr(objective));
    return !networkSolver->getSolutions().empty();
}

std::optional<double> ZerbinSolver::bestCost()
{
    // The cost of the first solution in the order getSolution() reads them, to the last bit.
    auto& solutions = getSolutions();
    if (solutions.empty())
        return std::nullopt;
    return solutions[0].cost;
}

std::string ZerbinSolver::endingFigures(std::optional<double> cost, double bound)
{
    // The best cost, the bound the search proved and the gap between them. The cost and the bound
    // are written so that they read back as the values themselves (the cost as getSolution()
    // returns it), so that an optimum is told from a solution a few units off at any magnitude;
    // the gap to three digits. A bound above the best cost can only be roundoff (the cost is
    // attained, so no proven bound exceeds it): the cost is its bound then.
    bool const proven = !std::isnan(bound) && bound > -std::numeric_limits<double>::infinity();
    std::string text;
    if (cost)
    {
        bound = std::min(bound, *cost);
        text += ", cost " + numeric::formatDoubleExact(*cost);
    }
    if (!proven)
        return text + ", no bound proven";
    text += ", bound " + numeric::formatDoubleExact(bound);
    if (cost)
    {
        // Within the tolerance of every objective comparison the two are equal (the search closes a
        // node there), whatever roundoff the bound's climb through the tree left.
        double const gap = *cost - bound <= tolerance::zero ? 0.0 : relativeGap(*cost, bound) * 100.0;
        text += fmt::format(", gap {:.3g} %", gap);
    }
    return text;
}

char const* ZerbinSolver::optimalVerdict(double cost, double bound, Settings const& settings)
{
    static_assert(tolerance::zero == 1e-6, "the ending's words name the cost tolerance by its value");
    // What the cost and the bound the line shows have reached: the gaps asked for, or, where the
    // search settled a node that the LP could not split further while the gaps asked for more than
    // it can tell, the cost tolerance alone (BranchNode::settledCostTolerance).
    if (withinGaps(cost, std::min(bound, cost), settings.MIPGap, settings.MIPGapAbs))
        return "optimal (within MIPGap or MIPGapAbs)";
    return "optimal (within the cost tolerance of 1e-6 relative, not within MIPGap or MIPGapAbs)";
}

void ZerbinSolver::logEnding()
{
    // solve() returns false alike for an infeasible model, an unbounded one and a TimeLimit without
    // a solution: one line tells them apart. A deadline that has passed may have cut any step
    // (presolve, a node, the dive) short, so nothing found then is a proof of optimality or of
    // infeasibility. The verdict comes first and reads as it always has; where there is a cost or
    // a bound to tell, they follow it.
    auto const& solutions = networkSolver->getSolutions();
    auto const& deadline = networkSolver->getDeadline();
    char const* const stoppedBy = deadline.interrupted() ? "an interrupt" : "TimeLimit";
    std::optional<double> const cost = bestCost();
    double const bound = networkSolver->getLowerBound();
    if (solutions.isUnbounded())
        logger.info("Solve ended: the LP relaxation is unbounded, no solution is reported");
    else if (deadline.reached() && !cost)
        logger.info("Solve ended: stopped by {}, no solution found{}", stoppedBy, endingFigures(cost, bound));
    else if (deadline.reached())
        logger.info("Solve ended: stopped by {}, the best solution found is kept{}", stoppedBy,
                    endingFigures(cost, bound));
    else if (!cost)
        logger.info("Solve ended: the model is infeasible (the search is complete and found no solution)");
    else
        logger.info("Solve ended: {}{}", optimalVerdict(*cost, bound, settings), endingFigures(cost, bound));
}

SolutionContainer& ZerbinSolver::getSolutions()
{
    auto& solutions = networkSolver->getSolutions();
    solutions.sort();
    return solutions;
}

std::vector<ISolution> ZerbinSolver::getISolutions()
{
    auto& container = getSolutions();
    std::vector<ISolution> result;
    result.reserve(container.size());
    for (auto const& solution : container)
        result.push_back(convertSolution(solution));
    return result;
}

std::size_t ZerbinSolver::numSolutions()
{
    return getSolutions().size();
}

ISolution ZerbinSolver::getISolution(std::size_t i)
{
    return convertSolution(getSolutions()[i]);
}

ISolution ZerbinSolver::convertSolution(Solution const& solution) const
{
    // The stored solution holds exactly the values that its check and its cost read, and lists them
    // all: the check left out the small continuous values that no row needs
    // (SolutionCheck::listed).
    std::vector<IPath> paths;
    paths.reserve(solution.paths.size());
    for (auto const& path : solution.paths)
    {
        auto const& gm = networkSolver->getGraphModel(path.graphModelId);
        auto target = gm.sourceTargets->targets[path.targetIndex];
        if (gm.graphMapper)
            target = gm.graphMapper->vertexInnerToOuterId(target);
        auto const outer = networkSolver->getGraphModelMapper().innerToOuterId(path.graphModelId, path.targetIndex);
        auto const& subproblem = getSubproblem(outer.graphModelId, target);
        auto const& userEdges = subproblem.graph->edges;
        std::vector<IEdge const*> edges;
        edges.reserve(path.edges.size());
        for (auto e : path.edges)
        {
            if (gm.graphMapper)
            {
                for (auto outerEdge : gm.graphMapper->edgeInnerToOuterId(e))
                    edges.push_back(&userEdges[static_cast<std::size_t>(outerEdge)]);
            }
            else
                edges.push_back(&userEdges[static_cast<std::size_t>(e)]);
        }
        paths.emplace_back(subproblem, std::move(edges), path.value);
    }
    std::vector<IVariableX> variables;
    variables.reserve(solution.variables.size());
    auto const& userVariables = model.variables();
    for (auto const& v : solution.variables)
    {
        auto const index = static_cast<std::size_t>(v.variableId);
        variables.push_back(IVariableX{&userVariables[index], v.value * columnScales[index]});
    }
    return ISolution{solution.cost, std::move(paths), std::move(variables)};
}

ISubproblem const& ZerbinSolver::getSubproblem(model::GraphModelId id, model::VertexId target) const
{
    auto it = subproblemMap.find(std::make_pair(id, target));
    if (it == subproblemMap.end())
        throw std::logic_error("Non-existing subproblem with GraphModelId=" +
                               std::to_string(static_cast<std::uint32_t>(id)) +
                               ", TargetId=" + std::to_string(static_cast<std::uint32_t>(target)));
    return *it->second;
}
}  // namespace zerbin
