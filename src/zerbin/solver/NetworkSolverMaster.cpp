// Presolve's last step: the initial master problem (columns of the master variables, rows of the
// constraints and of the graph models' convexity bounds) and the map from edges to master rows.
#include "solver/NetworkSolver.hpp"

#include "bnp/Column.hpp"
#include "bnp/Numeric.hpp"
#include "bnp/Row.hpp"
#include "model/ConstraintConversion.hpp"
#include "model/ConstraintDense.hpp"
#include "model/ConstraintSparse.hpp"
#include "model/Tolerances.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace zerbin
{
bool NetworkSolver::initialize()
{
    graphModels = std::move(networkModel->graphModels);
    graphData = std::move(networkModel->graphs);
    auto& linear = networkModel->linearModel;
    domains.reserve(linear.variables.size());
    for (auto const& variable : linear.variables)
        domains.push_back(variable.domain);
    // Each pricer's set-up is cheap, but thousands of graph models make it the longest step of
    // presolve: the deadline is read between two of them.
    for (auto& gm : graphModels)
    {
        if (!gm.pricer)
            continue;
        if (deadline.reached())
            return false;
        gm.pricer->initialize();
    }
    initilizeMasterCols(linear.variables);
    initilizeRows(linear.denseConstraints, linear.sparseConstraints);
    buildEdgeToRowExpressionMap();
    networkModel.reset();
    return true;
}

void NetworkSolver::initilizeMasterCols(std::vector<model::Variable>& variables)
{
    if (variables.empty())
        return;
    std::size_t const k = variables.size();
    std::vector<double> cost(k);
    std::vector<double> lower(k);
    std::vector<double> upper(k);
    auto& columns = dataMapper.getColumnPool().records;
    for (std::size_t i = 0; i < k; ++i)
    {
        auto [id, domain, obj, lb, ub] = variables[i].getBunch();
        if (domain != model::Variable::Domain::Continuous)
        {
            // The integers between the bounds: a bound near an integer would otherwise let the
            // LP's value at that bound pass for the integer.
            lb = numeric::integerLowerBound(lb);
            ub = numeric::integerUpperBound(ub);
        }
        columns.emplace_back(Column::Type::Variable, obj, lb, ub, true);
        auto const p = static_cast<unsigned>(columns.size() - 1);
        dataMapper.addVarIdColIndex(id, p);
        cost[i] = obj;
        lower[i] = lb;
        upper[i] = ub;
        dataMapper.addLpColColIndices(static_cast<int>(i), p);
    }
    lp->addCols(static_cast<int>(k), cost.data(), lower.data(), upper.data(), 0, nullptr, nullptr, nullptr);
}

namespace
{
/// The bounds of the row (lower, upper) by its sense and right-hand side.
std::pair<double, double> rowBounds(model::Constraint const& c, double infinity)
{
    switch (c.sense)
    {
    case model::Constraint::Sense::GreaterEqual: return {c.rhs, infinity};
    case model::Constraint::Sense::LessEqual: return {-infinity, c.rhs};
    case model::Constraint::Sense::Equal: return {c.rhs, c.rhs};
    }
    throw std::domain_error("Unknown sense type");
}

/// The pool row `row` as written: the constraint's terms and bounds undivided, and the tolerance
/// that `row` has in the written row's units (the tighter of the user's scale and the scale at
/// which the row enters the LP, each exact: model::rowTolerance).
template <class Constraint>
std::shared_ptr<Row const> writtenRow(Constraint const& written, Row const& row, double infinity)
{
    auto const [lo, up] = rowBounds(written, infinity);
    auto result = std::make_shared<Row>(row.type, lo, up, model::LinearExpr<model::VariableId>(written.masterExpr),
                                        Row::SubproblemExprs(written.subproblemExpr),
                                        decltype(written.graphExprs)(written.graphExprs), row.inLp);
    result->tolerance = std::min(written.tolerance, model::rowToleranceOf(written));
    return result;
}
}  // namespace

template <class Constraint, class Lower, class Upper, class Count, class Starts, class Index, class Value>
void NetworkSolver::initilizeMasterRow(Constraint& c, double infinity, Lower& lower, Upper& upper, Count& entryCount,
                                       Starts& starts, Index& index, Value& value, int& lpRow)
{
    // Rescaled after the reduction, which may have removed the row's largest terms. A row that
    // presolve left as written and that this rescales is kept as written here.
    std::shared_ptr<model::Constraint const> written = c.written;
    if (!written && model::rowScaleOf(c) != 1.0)
        written = std::make_shared<Constraint const>(c);
    model::normaliseRow(c);
    auto const [lo, up] = rowBounds(c, infinity);
    auto& rows = dataMapper.getRowPool().records;
    rows.emplace_back(c.lazy ? Row::Type::Lazy : Row::Type::Model, lo, up, std::move(c.masterExpr),
                      std::move(c.subproblemExpr), std::move(c.graphExprs), !c.lazy);
    auto const p = static_cast<unsigned>(rows.size() - 1);
    // The promise is 1e-6 on the scale the row was written in; where the reduction removed the row's
    // largest terms, that scale would judge the rescaled row more loosely than the LP holds it, and
    // lazy-row separation would leave a row out that the LP would have kept. The tighter one judges.
    rows[p].tolerance = std::min(c.tolerance, tolerance::zero);
    if (written)
        rows[p].written = writtenRow(static_cast<Constraint const&>(*written), rows[p], infinity);
    dataMapper.addConIdRowIndex(c.id, p);
    if (c.lazy)
        return;
    lower.push_back(lo);
    upper.push_back(up);
    starts.push_back(entryCount);
    auto const& row = rows[p];
    for (auto const& term : row.masterExpr)
    {
        auto const col = dataMapper.varIdToColIndex(term.second);
        if (dataMapper.getColumn(col).inLp)
        {
            index.push_back(dataMapper.colIndexToLpColIndex(col));
            value.push_back(term.first);
            ++entryCount;
        }
    }
    dataMapper.addLpRowRowIndices(lpRow++, p);
}

template <class Lower, class Upper, class Count, class Starts, class Index, class Value>
void NetworkSolver::initilizeMasterRows(std::vector<model::ConstraintDense>& dense,
                                        std::vector<model::ConstraintSparse>& sparse, Lower& lower, Upper& upper,
                                        Count& entryCount, Starts& starts, Index& index, Value& value)
{
    double const infinity = lp->getInfinity();
    int lpRow = static_cast<int>(lower.size());
    for (auto& c : dense)
        initilizeMasterRow(c, infinity, lower, upper, entryCount, starts, index, value, lpRow);
    for (auto& c : sparse)
        initilizeMasterRow(c, infinity, lower, upper, entryCount, starts, index, value, lpRow);
}

template <class Lower, class Upper, class Count, class Starts>
void NetworkSolver::initilizeGraphConvexityRows(Lower& lower, Upper& upper, Count& entryCount, Starts& starts)
{
    int lpRow = static_cast<int>(lower.size());
    auto& rows = dataMapper.getRowPool().records;
    for (auto const& gm : graphModels)
    {
        std::size_t const m = gm.lb.size();
        // An integral graph model takes a whole number of paths per target.
        bool const integral = gm.domain != model::Variable::Domain::Continuous;
        auto const lowerOf = [&](std::size_t t) { return integral ? numeric::integerLowerBound(gm.lb[t]) : gm.lb[t]; };
        auto const upperOf = [&](std::size_t t) { return integral ? numeric::integerUpperBound(gm.ub[t]) : gm.ub[t]; };
        if (gm.graph == nullptr)
        {
            // A subproblem cut off by the reduction cannot deliver the paths its lower bound
            // demands: keep that demand as a row without columns, so the model reads infeasible.
            for (std::size_t t = 0; t < m; ++t)
            {
                if (!(lowerOf(t) > tolerance::zero))
                    continue;
                lower.push_back(lowerOf(t));
                upper.push_back(upperOf(t));
                starts.push_back(entryCount);
                rows.emplace_back(Row::Type::Model, lowerOf(t), upperOf(t), Row::SubproblemExprs{}, true);
                dataMapper.addLpRowRowIndices(lpRow++, static_cast<unsigned>(rows.size() - 1));
            }
            continue;
        }
        for (std::size_t t = 0; t < m; ++t)
        {
            lower.push_back(lowerOf(t));
            upper.push_back(upperOf(t));
            starts.push_back(entryCount);
            Row::SubproblemExprs terms;
            std::vector<double> unit(m, 0.0);
            unit[t] = 1.0;
            terms.emplace(gm.id, std::move(unit));
            rows.emplace_back(Row::Type::Model, lowerOf(t), upperOf(t), std::move(terms), true);
            dataMapper.addLpRowRowIndices(lpRow++, static_cast<unsigned>(rows.size() - 1));
        }
    }
}

void NetworkSolver::initilizeRows(std::vector<model::ConstraintDense>& dense,
                                  std::vector<model::ConstraintSparse>& sparse)
{
    std::vector<double> lower;
    std::vector<double> upper;
    int entryCount = 0;
    std::vector<int> starts;
    std::vector<int> index;
    std::vector<double> value;
    initilizeMasterRows(dense, sparse, lower, upper, entryCount, starts, index, value);
    initilizeGraphConvexityRows(lower, upper, entryCount, starts);
    if (lower.empty())
        return;
    lp->addRows(static_cast<int>(lower.size()), lower.data(), upper.data(), entryCount, starts.data(), index.data(),
                value.data());
}

void NetworkSolver::buildEdgeToRowExpressionMap()
{
    std::size_t const numGraphs = graphData.size();
    auto& edgeLists = dataMapper.getEdgeIdToRowExprs();
    auto& vertexLists = dataMapper.getVertexIdToRowExprs();
    auto& targetLists = dataMapper.getSubproblemIdToRowExprs();
    edgeLists.resize(numGraphs);
    vertexLists.resize(numGraphs);
    for (auto& m : edgeLists)
        m.clear();
    for (auto& m : vertexLists)
        m.clear();
    targetLists.resize(graphModels.size());
    for (auto& lists : targetLists)
        lists.clear();

    // Each row hands over its own entries, so the pass costs the rows' terms whatever the number of
    // graphs and graph models.
    std::vector<model::GraphModel const*> modelOfId;
    for (auto const& gm : graphModels)
    {
        auto const id = static_cast<std::size_t>(gm.id);
        if (id >= modelOfId.size())
            modelOfId.resize(id + 1, nullptr);
        modelOfId[id] = &gm;
    }
    unsigned const numRows = dataMapper.rowPoolSize();
    std::uint64_t visits = graphModels.size();
    for (unsigned r = 0; r < numRows; ++r)
    {
        auto const& row = dataMapper.getRow(r);
        ++visits;
        row.forEachGraphExpr([&](model::GraphId graphId, model::LinearGraphExpr const& expr) {
            ++visits;
            auto const g = static_cast<std::size_t>(graphId);
            if (g >= numGraphs)
                return;
            for (auto const& term : expr.edgeTerms)
                edgeLists[g][term.second].emplace_back(term.first, r);
            for (auto const& term : expr.vertexTerms)
                vertexLists[g][term.second].emplace_back(term.first, r);
        });
        for (auto const& [id, coefficients] : row.subproblemExprs)
        {
            ++visits;
            auto const m = static_cast<std::size_t>(id);
            if (m >= modelOfId.size() || modelOfId[m] == nullptr || m >= targetLists.size())
                continue;
            auto const& gm = *modelOfId[m];
            auto& lists = targetLists[m];
            lists.resize(gm.obj.size());
            for (std::size_t t = 0; t < coefficients.size() && t < lists.size(); ++t)
                if (std::abs(coefficients[t]) > tolerance::lpDropped)
                    lists[t].emplace_back(coefficients[t], r);
        }
    }

    setupVisits += visits;

    auto normalise = [](auto& lists) {
        for (auto& perGraph : lists)
            for (auto& [item, terms] : perGraph)
            {
                if (terms.size() < 2)
                    continue;
                std::sort(terms.begin(), terms.end(), [](auto const& a, auto const& b) { return a.second < b.second; });
                std::size_t out = 0;
                for (std::size_t k = 1; k < terms.size(); ++k)
                {
                    if (terms[k].second == terms[out].second)
                        terms[out].first += terms[k].first;
                    else
                        terms[++out] = terms[k];
                }
                terms.resize(out + 1);
            }
    };
    normalise(edgeLists);
    normalise(vertexLists);
}
}  // namespace zerbin
