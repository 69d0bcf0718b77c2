#include "solver/ZerbinSolver.hpp"

#include "bnp/Numeric.hpp"
#include "concurrency/FanOut.hpp"
#include "graph/GraphInterface.hpp"
#include "instance/Factory.hpp"
#include "model/ConstraintDense.hpp"
#include "model/ConstraintSparse.hpp"
#include "model/Timer.hpp"
#include "preprocessing/GraphMapperInterface.hpp"
#include "solver/ModelCheck.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace zerbin
{
ZerbinSolver::ZerbinSolver(IModel const& model_, Logger& logger_)
    : model(model_), logger(logger_), settings(model_.settings()), firstPool(settings.NumThreads),
      secondPool(settings.NumThreads)
{
    // Bad input is refused here, before any task runs, with a message that names the culprit.
    checkModel(model);
    auto networkModel = std::make_unique<model::NetworkModel>();
    initializeModel(*networkModel);
    networkSolver = std::make_unique<NetworkSolver>(logger, settings, firstPool, secondPool, std::move(networkModel));
}

ZerbinSolver::~ZerbinSolver() = default;

void ZerbinSolver::initializeModel(model::NetworkModel& networkModel)
{
    initializeLinearModel(networkModel.linearModel);
    if (!model.graphs().empty())
    {
        initializeGraphs(networkModel);
        initializeGraphModels(networkModel);
    }
}

model::Variable::Domain ZerbinSolver::domainToDomain(IVariable::Domain domain)
{
    switch (domain)
    {
    case IVariable::Domain::Binary: return model::Variable::Domain::Binary;
    case IVariable::Domain::Integer: return model::Variable::Domain::Integer;
    case IVariable::Domain::Continuous: return model::Variable::Domain::Continuous;
    }
    throw std::domain_error("Unknown domain type");
}

model::Constraint::Sense ZerbinSolver::senseToSense(IConstraint::Sense sense)
{
    switch (sense)
    {
    case IConstraint::Sense::GreaterEqual: return model::Constraint::Sense::GreaterEqual;
    case IConstraint::Sense::LessEqual: return model::Constraint::Sense::LessEqual;
    case IConstraint::Sense::Equal: return model::Constraint::Sense::Equal;
    }
    throw std::domain_error("Unknown sense type");
}

model::Variable ZerbinSolver::variableToVariable(IVariable const& variable)
{
    return model::Variable(static_cast<model::VariableId>(variable.id), domainToDomain(variable.domain), variable.obj,
                           variable.lb, variable.ub);
}

void ZerbinSolver::initializeLinearModel(model::LinearModel& linearModel)
{
    for (auto const& variable : model.variables())
        linearModel.variables.push_back(variableToVariable(variable));

    auto const& constraints = model.constraints();
    std::size_t const numGraphs = model.graphs().size();
    std::vector<bool> dense(constraints.size());
    std::vector<std::size_t> slot(constraints.size());
    std::size_t numDense = 0;
    std::size_t numSparse = 0;
    for (std::size_t j = 0; j < constraints.size(); ++j)
    {
        std::size_t const g = constraints[j].graphExprs.size();
        dense[j] = g > 0 && numGraphs < 32 * g;
        slot[j] = dense[j] ? numDense++ : numSparse++;
    }
    linearModel.denseConstraints.resize(numDense);
    linearModel.sparseConstraints.resize(numSparse);

    concurrency::forEachOnPool(firstPool, constraints.size(), [&](std::size_t j) {
        if (dense[j])
            buildDenseConstraintTask(j, slot[j], linearModel);
        else
            buildSparseConstraintTask(j, slot[j], linearModel);
    });
}

namespace
{
/// The parts every constraint form shares: master terms with like terms summed (HiGHS refuses a
/// row that names one column twice) and the subproblem coefficients.
struct CommonTerms
{
    model::LinearExpr<model::VariableId> master;
    std::unordered_map<model::GraphModelId, std::vector<double>> subproblems;
};

CommonTerms buildCommonTerms(IConstraint const& c)
{
    CommonTerms terms;
    std::unordered_map<model::VariableId, std::size_t> position;
    for (auto const& term : c.masterExpr)
    {
        auto const id = static_cast<model::VariableId>(term.item);
        auto [it, inserted] = position.try_emplace(id, terms.master.size());
        if (inserted)
            terms.master.emplace_back(term.coeff, id);
        else
            terms.master[it->second].first += term.coeff;
    }
    for (auto const& term : c.subproblemExpr)
    {
        auto const id = static_cast<model::GraphModelId>(term.item);
        auto [it, inserted] = terms.subproblems.try_emplace(id, std::vector<double>{term.coeff});
        if (!inserted)
            it->second[0] += term.coeff;
    }
    return terms;
}

model::LinearGraphExpr convertGraphExpr(LinearGraphExpr const& expr)
{
    model::LinearGraphExpr out;
    std::unordered_map<model::VertexId, std::size_t> vertexPosition;
    for (auto const& term : expr.vertexTerms)
    {
        auto const id = static_cast<model::VertexId>(term.item.id);
        auto [it, inserted] = vertexPosition.try_emplace(id, out.vertexTerms.size());
        if (inserted)
            out.vertexTerms.emplace_back(term.coeff, id);
        else
            out.vertexTerms[it->second].first += term.coeff;
    }
    std::unordered_map<model::EdgeId, std::size_t> edgePosition;
    for (auto const& term : expr.edgeTerms)
    {
        auto const id = static_cast<model::EdgeId>(term.item.id);
        auto [it, inserted] = edgePosition.try_emplace(id, out.edgeTerms.size());
        if (inserted)
            out.edgeTerms.emplace_back(term.coeff, id);
        else
            out.edgeTerms[it->second].first += term.coeff;
    }
    return out;
}
}  // namespace

void ZerbinSolver::buildDenseConstraintTask(std::size_t j, std::size_t k, model::LinearModel& linearModel) const
{
    auto const& c = model.constraints()[j];
    std::size_t largest = 0;
    for (auto const& [graphId, expr] : c.graphExprs)
        largest = std::max(largest, static_cast<std::size_t>(graphId));
    std::vector<model::LinearGraphExpr> graphExprs(largest + 1);
    auto terms = buildCommonTerms(c);
    for (auto const& [graphId, expr] : c.graphExprs)
        graphExprs[static_cast<std::size_t>(graphId)] = convertGraphExpr(expr);
    linearModel.denseConstraints[k] =
        model::ConstraintDense(static_cast<model::ConstraintId>(c.id), std::move(terms.master),
                               std::move(terms.subproblems), std::move(graphExprs), senseToSense(c.sense), c.rhs,
                               c.lazy);
}

void ZerbinSolver::buildSparseConstraintTask(std::size_t j, std::size_t k, model::LinearModel& linearModel) const
{
    auto const& c = model.constraints()[j];
    auto terms = buildCommonTerms(c);
    std::unordered_map<model::GraphId, model::LinearGraphExpr> graphExprs;
    for (auto const& [graphId, expr] : c.graphExprs)
        graphExprs.emplace(static_cast<model::GraphId>(graphId), convertGraphExpr(expr));
    linearModel.sparseConstraints[k] =
        model::ConstraintSparse(static_cast<model::ConstraintId>(c.id), std::move(terms.master),
                                std::move(terms.subproblems), std::move(graphExprs), senseToSense(c.sense), c.rhs,
                                c.lazy);
}

void ZerbinSolver::initializeGraphs(model::NetworkModel& networkModel)
{
    std::size_t const numGraphs = model.graphs().size();
    instances.resize(numGraphs);
    networkModel.graphs.resize(numGraphs);
    concurrency::forEachOnPool(firstPool, numGraphs, [&](std::size_t i) { initializeGraphTask(i, networkModel); });
}

void ZerbinSolver::initializeGraphTask(std::size_t i, model::NetworkModel& networkModel)
{
    auto const& graph = model.graphs()[i];
    instances[i] = instance::Factory::createInstance(logger, settings, secondPool, graph, model.constraints());
    auto& record = networkModel.graphs[i];
    record.graph = instances[i]->createGraph(graph);
    std::uint32_t count = 0;
    for (auto const& sp : model.subproblems())
        if (sp.graph->id == graph.id)
            ++count;
    record.numGraphModels = count;
}

void ZerbinSolver::initializeGraphModels(model::NetworkModel& networkModel)
{
    auto const& subproblems = model.subproblems();
    networkModel.graphModels.reserve(subproblems.size());
    for (std::size_t i = 0; i < subproblems.size(); ++i)
    {
        auto const& sp = subproblems[i];
        auto const graphIndex = static_cast<std::size_t>(sp.graph->id);
        auto& record = networkModel.graphs[graphIndex];
        auto const domain = model::Variable::convert(sp.domain);
        auto const id = static_cast<model::GraphModelId>(i);
        networkModel.graphModels.push_back(instances[graphIndex]->createGraphModel(
            *record.graph, id, domain, static_cast<model::VertexId>(sp.source),
            std::vector<model::VertexId>{static_cast<model::VertexId>(sp.target)}, std::vector<double>{sp.obj},
            std::vector<double>{sp.lb}, std::vector<double>{sp.ub}));
        subproblemMap.emplace(std::make_pair(id, static_cast<model::VertexId>(sp.target)), &sp);
    }
}

bool ZerbinSolver::solve(std::chrono::system_clock::time_point start)
{
    auto const t1 = Timer::now();
    double const initialiseTime = std::chrono::duration<double>(t1 - start).count();
    networkSolver->presolve();
    auto const t2 = Timer::now();
    double const presolveTime = std::chrono::duration<double>(t2 - t1).count();
    logger.info("Initialise time: {}, Presolve time: {}",
                Timer::getDurationStr(std::chrono::duration<double>(initialiseTime)),
                Timer::getDurationStr(std::chrono::duration<double>(presolveTime)));

    networkSolver->solve(start);

    auto const t3 = std::chrono::system_clock::now();
    double const totalTime = std::chrono::duration<double>(t3 - start).count();
    double const objective = networkSolver->globalUpperBound.get();
    logger.info("Total time: {}, Objective value: {}", Timer::getDurationStr(std::chrono::duration<double>(totalTime)),
                numeric::formatDoubleStr(objective));
    return !networkSolver->solutions.empty();
}

SolutionContainer& ZerbinSolver::getSolutions()
{
    networkSolver->solutions.sort();
    return networkSolver->solutions;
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

ISolution ZerbinSolver::convertSolution(Solution const& solution) const
{
    std::vector<IPath> paths;
    paths.reserve(solution.paths.size());
    for (auto const& path : solution.paths)
    {
        auto const& gm = networkSolver->getGraphModel(path.graphModelId);
        auto target = gm.sourceTargets->targets[path.targetIndex];
        if (gm.graphMapper)
            target = gm.graphMapper->vertexInnerToOuterId(target);
        auto const outer = networkSolver->graphModelMapper.innerToOuterId(path.graphModelId, path.targetIndex);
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
        variables.push_back(IVariableX{&userVariables[static_cast<std::size_t>(v.variableId)], v.value});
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
