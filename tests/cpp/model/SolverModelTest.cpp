#include "ModelFixture.hpp"

#include "model/ConstraintConversion.hpp"
#include "model/ConstraintDense.hpp"
#include "model/ConstraintSparse.hpp"
#include "model/Tolerances.hpp"
#include "model/Variable.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <unordered_map>
#include <vector>

using namespace zerbin;
namespace m = zerbin::model;

namespace
{
m::LinearGraphExpr graphExpr(unsigned vertex, double coeff)
{
    return m::LinearGraphExpr{{{coeff, m::VertexId{vertex}}}, {}};
}

// A dense constraint with terms on graphs 0 and 5 only, and the same as sparse.
m::ConstraintDense dense05()
{
    std::vector<m::LinearGraphExpr> exprs(6);
    exprs[0] = graphExpr(1, 1.0);
    exprs[5] = graphExpr(2, 5.0);
    return m::ConstraintDense(m::ConstraintId{3}, {}, {}, std::move(exprs), m::Constraint::Sense::LessEqual, 1.0,
                              false);
}

m::ConstraintSparse sparse05()
{
    std::unordered_map<m::GraphId, m::LinearGraphExpr> exprs;
    exprs[m::GraphId{0}] = graphExpr(1, 1.0);
    exprs[m::GraphId{5}] = graphExpr(2, 5.0);
    return m::ConstraintSparse(m::ConstraintId{3}, {}, {}, std::move(exprs), m::Constraint::Sense::LessEqual, 1.0,
                               false);
}

double firstVertexCoeff(m::Constraint const& c, unsigned graph)
{
    auto [expr, found] = c.getGraphExpr(m::GraphId{graph});
    if (!found || expr->vertexTerms.empty())
        return 0.0;
    return expr->vertexTerms.front().first;
}

TEST(SolverConstraint, GraphExprLookupsOfBothForms)
{
    auto const d = dense05();
    auto const s = sparse05();
    for (m::Constraint const* c : {static_cast<m::Constraint const*>(&d), static_cast<m::Constraint const*>(&s)})
    {
        EXPECT_EQ(firstVertexCoeff(*c, 0), 1.0);
        EXPECT_EQ(firstVertexCoeff(*c, 5), 5.0);
        EXPECT_FALSE(c->getGraphExpr(m::GraphId{6}).second);
        EXPECT_EQ(c->getGraphExpr(m::GraphId{6}).first, nullptr);
    }
    // Between the used graphs the dense vector has empty entries; the sparse map has none.
    EXPECT_TRUE(d.getGraphExpr(m::GraphId{3}).second);
    EXPECT_TRUE(d.getGraphExpr(m::GraphId{3}).first->vertexTerms.empty());
    EXPECT_FALSE(s.getGraphExpr(m::GraphId{3}).second);
}

TEST(SolverConstraint, UpdateGraphIdReplacesAndNeverMerges)
{
    auto d = dense05();
    d.updateGraphId(m::GraphId{5}, m::GraphId{0});
    EXPECT_EQ(firstVertexCoeff(d, 0), 5.0);
    EXPECT_EQ(d.graphExprs[0].vertexTerms.size(), 1u);
    EXPECT_TRUE(d.graphExprs[5].vertexTerms.empty());
    d.updateGraphId(m::GraphId{0}, m::GraphId{0});
    EXPECT_EQ(firstVertexCoeff(d, 0), 5.0);

    auto s = sparse05();
    s.updateGraphId(m::GraphId{5}, m::GraphId{0});
    EXPECT_EQ(firstVertexCoeff(s, 0), 5.0);
    EXPECT_FALSE(s.getGraphExpr(m::GraphId{5}).second);
    // Without an entry for the source graph nothing changes.
    s.updateGraphId(m::GraphId{3}, m::GraphId{0});
    EXPECT_EQ(firstVertexCoeff(s, 0), 5.0);
    // Onto a graph without an entry: created.
    s.updateGraphId(m::GraphId{0}, m::GraphId{9});
    EXPECT_EQ(firstVertexCoeff(s, 9), 5.0);
    EXPECT_EQ(s.graphExprs.size(), 1u);
}

TEST(SolverConstraint, ResizeEraseAndEmptiness)
{
    auto d = dense05();
    d.resizeGraphExpr(2);
    EXPECT_EQ(d.graphExprs.size(), 2u);
    EXPECT_EQ(firstVertexCoeff(d, 0), 1.0);
    d.eraseGraphExpr(m::GraphId{0});
    EXPECT_EQ(d.graphExprs.size(), 2u);
    EXPECT_TRUE(d.graphExprs[0].vertexTerms.empty());
    EXPECT_FALSE(d.isEmpty());  // entries without terms still count
    d.resizeGraphExpr(0);
    EXPECT_TRUE(d.isEmpty());
    d.resizeGraphExpr(4);
    EXPECT_EQ(d.graphExprs.size(), 4u);

    auto s = sparse05();
    s.resizeGraphExpr(2);
    EXPECT_EQ(s.graphExprs.size(), 1u);
    EXPECT_TRUE(s.getGraphExpr(m::GraphId{0}).second);
    s.eraseGraphExpr(m::GraphId{0});
    s.eraseGraphExpr(m::GraphId{0});
    EXPECT_TRUE(s.isEmpty());
    s.masterExpr.emplace_back(1.0, m::VariableId{0});
    EXPECT_FALSE(s.isEmpty());
    s.masterExpr.clear();
    s.subproblemExpr[m::GraphModelId{2}] = {1.0};
    EXPECT_FALSE(s.isEmpty());
    auto [coeffs, found] = s.getSubproblemExpr(m::GraphModelId{2});
    ASSERT_TRUE(found);
    EXPECT_EQ(*coeffs, std::vector<double>{1.0});
    EXPECT_FALSE(s.getSubproblemExpr(m::GraphModelId{1}).second);
}

TEST(SolverConversion, DomainAndSenseValues)
{
    EXPECT_EQ(m::Variable::convert(IVariable::Domain::Continuous), m::Variable::Domain::Continuous);
    EXPECT_EQ(m::Constraint::convert(IConstraint::Sense::Equal), m::Constraint::Sense::Equal);
    try
    {
        (void)m::Variable::convert(static_cast<IVariable::Domain>(3));
        ADD_FAILURE() << "no exception";
    }
    catch (std::logic_error const& error)
    {
        EXPECT_STREQ(error.what(), "Non-existing Domain");
    }
    try
    {
        (void)m::Constraint::convert(static_cast<IConstraint::Sense>(-1));
        ADD_FAILURE() << "no exception";
    }
    catch (std::logic_error const& error)
    {
        EXPECT_STREQ(error.what(), "Non-existing Sense");
    }
    m::Variable const v{m::VariableId{4}, m::Variable::Domain::Integer, 1.0, 2.0, 3.0};
    auto const [id, domain, obj, lb, ub] = v.getBunch();
    EXPECT_EQ(id, m::VariableId{4});
    EXPECT_EQ(domain, m::Variable::Domain::Integer);
    EXPECT_EQ(obj + lb + ub, 6.0);
}

TEST(SolverConversion, DenseOrSparseByTheShareOfGraphsTouched)
{
    auto constraintOn = [](std::vector<unsigned> graphs) {
        std::unordered_map<GraphId, LinearGraphExpr> exprs;
        for (unsigned g : graphs)
            exprs[GraphId{g}] = LinearGraphExpr{};
        return IConstraint(ConstraintId{0}, {}, {}, std::move(exprs), IConstraint::Sense::Equal, 0.0, false);
    };
    struct Case
    {
        std::vector<unsigned> graphs;
        std::size_t numGraphs;
        bool dense;
    };
    for (auto const& c : std::vector<Case>{{{0, 5}, 100, false},
                                           {{0, 5}, 10, true},
                                           {{0}, 31, true},
                                           {{0}, 32, false},
                                           {{0, 1, 2, 3}, 100, true},
                                           {{0, 1, 2}, 100, false},
                                           {{}, 0, false},
                                           {{}, 5, false}})
        EXPECT_EQ(m::isDenseConstraint(constraintOn(c.graphs), c.numGraphs), c.dense) << c.numGraphs;

    auto const dense = m::makeDenseConstraint(constraintOn({0, 5}), m::Constraint::Sense::Equal);
    EXPECT_EQ(dense.graphExprs.size(), 6u);
    auto const sparse = m::makeSparseConstraint(constraintOn({0, 5}), m::Constraint::Sense::Equal);
    EXPECT_EQ(sparse.graphExprs.size(), 2u);
}

// Like terms on one variable, subproblem, vertex or edge become one term with the summed
// coefficient, at the place of the first one; ids, sense, rhs and lazy flag are carried over.
TEST(SolverConversion, LikeTermsAreSummed)
{
    test::SmallModel sm;
    LinearGraphExpr g0{{{1.0, sm.v(3)}, {2.0, sm.v(1)}, {4.0, sm.v(3)}}, {{1.0, sm.e(2)}, {-1.0, sm.e(2)}}};
    std::unordered_map<GraphId, LinearGraphExpr> exprs{{GraphId{0}, g0}, {GraphId{1}, LinearGraphExpr{}}};
    IConstraint const c(ConstraintId{7},
                        {{1.0, VariableId{1}}, {3.0, VariableId{0}}, {5.0, VariableId{1}}},
                        {{3.0, SubproblemId{1}}, {5.0, SubproblemId{1}}, {2.0, SubproblemId{0}}}, std::move(exprs),
                        IConstraint::Sense::GreaterEqual, 4.5, true);

    for (bool dense : {true, false})
    {
        SCOPED_TRACE(dense ? "dense" : "sparse");
        m::ConstraintDense d;
        m::ConstraintSparse s;
        m::Constraint* converted = nullptr;
        if (dense)
            converted = &(d = m::makeDenseConstraint(c, m::Constraint::Sense::GreaterEqual));
        else
            converted = &(s = m::makeSparseConstraint(c, m::Constraint::Sense::GreaterEqual));

        EXPECT_EQ(converted->masterExpr,
                  (m::LinearExpr<m::VariableId>{{6.0, m::VariableId{1}}, {3.0, m::VariableId{0}}}));
        EXPECT_EQ(converted->subproblemExpr.size(), 2u);
        EXPECT_EQ(converted->subproblemExpr.at(m::GraphModelId{1}), std::vector<double>{8.0});
        EXPECT_EQ(converted->subproblemExpr.at(m::GraphModelId{0}), std::vector<double>{2.0});
        auto [expr, found] = converted->getGraphExpr(m::GraphId{0});
        ASSERT_TRUE(found);
        EXPECT_EQ(expr->vertexTerms,
                  (m::LinearExpr<m::VertexId>{{5.0, m::VertexId{3}}, {2.0, m::VertexId{1}}}));
        EXPECT_EQ(expr->edgeTerms, (m::LinearExpr<m::EdgeId>{{0.0, m::EdgeId{2}}}));
        auto [empty, emptyFound] = converted->getGraphExpr(m::GraphId{1});
        ASSERT_TRUE(emptyFound);
        EXPECT_TRUE(empty->vertexTerms.empty() && empty->edgeTerms.empty());
        EXPECT_EQ(converted->id, m::ConstraintId{7});
        EXPECT_EQ(converted->sense, m::Constraint::Sense::GreaterEqual);
        EXPECT_EQ(converted->rhs, 4.5);
        EXPECT_TRUE(converted->lazy);
    }
}

// A row divided by the geometric mean of its extreme coefficient magnitudes reads the same whatever
// scale it was written in: every term and the right-hand side, on master variables, subproblems,
// vertices and edges.
TEST(SolverConversion, NormalisedRowsDoNotDependOnTheirScale)
{
    auto build = [](double k) {
        std::vector<m::LinearGraphExpr> exprs(2);
        exprs[1] = m::LinearGraphExpr{{{-4.0 * k, m::VertexId{2}}}, {{0.5 * k, m::EdgeId{3}}, {0.0, m::EdgeId{4}}}};
        m::Constraint::SubproblemExpr sub{{m::GraphModelId{1}, {2.0 * k, -1.0 * k}}};
        m::ConstraintDense dense(m::ConstraintId{0}, {{1.0 * k, m::VariableId{0}}}, std::move(sub), std::move(exprs),
                                 m::Constraint::Sense::GreaterEqual, 3.0 * k, false);
        std::unordered_map<m::GraphId, m::LinearGraphExpr> map{{m::GraphId{1}, dense.graphExprs[1]}};
        m::ConstraintSparse sparse(m::ConstraintId{0}, m::LinearExpr<m::VariableId>(dense.masterExpr),
                                   m::Constraint::SubproblemExpr(dense.subproblemExpr), std::move(map),
                                   m::Constraint::Sense::GreaterEqual, 3.0 * k, false);
        m::normaliseRow(dense);
        m::normaliseRow(sparse);
        return std::make_pair(dense, sparse);
    };
    for (double k : {1e-300, 1e-8, 0.25, 1.0, 3.0, 1e8, 1e300})
    {
        SCOPED_TRACE(k);
        auto const [dense, sparse] = build(k);
        for (m::Constraint const* c : {static_cast<m::Constraint const*>(&dense), static_cast<m::Constraint const*>(&sparse)})
        {
            // Magnitudes from 0.5 to 4: divided by sqrt(0.5 * 4).
            double const d = std::sqrt(2.0);
            auto const near = [](double expected) { return testing::DoubleNear(expected, 1e-14); };
            EXPECT_THAT(c->rhs, near(3.0 / d));
            ASSERT_EQ(c->masterExpr.size(), 1u);
            EXPECT_THAT(c->masterExpr[0].first, near(1.0 / d));
            auto const& sub = c->subproblemExpr.at(m::GraphModelId{1});
            EXPECT_THAT(sub[0], near(2.0 / d));
            EXPECT_THAT(sub[1], near(-1.0 / d));
            auto const [expr, found] = c->getGraphExpr(m::GraphId{1});
            ASSERT_TRUE(found);
            EXPECT_THAT(expr->vertexTerms[0].first, near(-4.0 / d));
            EXPECT_THAT(expr->edgeTerms[0].first, near(0.5 / d));
            EXPECT_EQ(expr->edgeTerms[1].first, 0.0);
        }
    }

    // A row without a nonzero coefficient keeps its right-hand side: 0 >= 2 stays infeasible.
    m::ConstraintSparse empty(m::ConstraintId{0}, {{0.0, m::VariableId{0}}}, {}, {}, m::Constraint::Sense::GreaterEqual,
                              2.0, false);
    m::normaliseRow(empty);
    EXPECT_EQ(empty.rhs, 2.0);
}
// A row is divided by the geometric mean of its extreme magnitudes: a small coefficient beside a large
// one (a big-M row) stays in the LP and well above its feasibility tolerance, at any scale the row is
// written in, and a second normalisation changes nothing.
TEST(SolverConversion, RowsWhoseCoefficientsLieFarApartKeepEveryEntry)
{
    struct Case
    {
        double smallest;
        double largest;
        double divisor;
    };
    for (auto const c : {Case{1.0, 4.0, 2.0}, Case{2e-9, 1.0, std::sqrt(2e-9)}, Case{1.0, 1e9, std::sqrt(1e9)},
                         Case{1e-12, 1e3, std::sqrt(1e-9)}, Case{1e-3, 1e12, std::sqrt(1e9)},
                         Case{3.0, 3.0, 3.0}})
    {
        SCOPED_TRACE(testing::Message() << c.smallest << " and " << c.largest);
        EXPECT_DOUBLE_EQ(m::rowScale(c.smallest, c.largest), c.divisor);
        for (double const k : {1e-8, 1.0, 1e8})
        {
            // k * (smallest x - largest y) <= 0.5 k, the row of a big-M constraint.
            m::ConstraintSparse row(m::ConstraintId{0}, {{k * c.smallest, m::VariableId{0}}, {-k * c.largest, m::VariableId{1}}},
                                    {}, {}, m::Constraint::Sense::LessEqual, 0.5 * k, false);
            m::normaliseRow(row);
            EXPECT_DOUBLE_EQ(row.masterExpr[0].first, c.smallest / c.divisor) << k;
            EXPECT_DOUBLE_EQ(row.masterExpr[1].first, -c.largest / c.divisor) << k;
            EXPECT_DOUBLE_EQ(row.rhs, 0.5 / c.divisor) << k;
            EXPECT_GT(std::abs(row.masterExpr[0].first), zerbin::tolerance::lpDropped) << k;
            auto const once = row.masterExpr;
            m::normaliseRow(row);
            EXPECT_DOUBLE_EQ(row.masterExpr[0].first, once[0].first) << k;
            EXPECT_DOUBLE_EQ(row.masterExpr[1].first, once[1].first) << k;
        }
    }
}

// A row's tolerance is tolerance::zero on the scale of the constraint as written, through every
// rescaling: presolve rescales a row again once it has dropped terms on items without flow, and the
// rescaled row must not pass a point that breaks the row as written.
TEST(SolverConversion, ARowKeepsTheToleranceOfTheScaleItWasWrittenIn)
{
    // 1e6 x0 + 1e-2 x1 <= 5e6 - 0.5, written on the scale sqrt(1e6 * 1e-2) = 100.
    IConstraint const user(IConstraint::unassignedId,
                           {ITerm<VariableId>{1e6, VariableId{0}}, ITerm<VariableId>{1e-2, VariableId{1}}}, {}, {},
                           IConstraint::Sense::LessEqual, 5e6 - 0.5, false);
    auto const check = [](m::Constraint& c, auto const& normalise) {
        EXPECT_DOUBLE_EQ(c.tolerance, tolerance::zero * 100.0);
        normalise();
        EXPECT_DOUBLE_EQ(c.tolerance, tolerance::zero);
        // x1 gone, the row is 1 x0 <= 4.9999995, divided by 1e4 more.
        c.masterExpr.pop_back();
        normalise();
        EXPECT_DOUBLE_EQ(c.masterExpr[0].first, 1.0);
        EXPECT_DOUBLE_EQ(c.tolerance, tolerance::zero / 1e4);
        // x0 = 5 breaks the row as written by 0.5, 5e-3 on its scale; rescaled, by 5e-7 only, which
        // tolerance::zero would take for holding.
        double const violation = c.masterExpr[0].first * 5.0 - c.rhs;
        EXPECT_GT(violation, c.tolerance);
        EXPECT_LT(violation, tolerance::zero);
    };
    auto sparse = m::makeSparseConstraint(user, m::Constraint::Sense::LessEqual);
    check(sparse, [&] { m::normaliseRow(sparse); });
    auto dense = m::makeDenseConstraint(user, m::Constraint::Sense::LessEqual);
    check(dense, [&] { m::normaliseRow(dense); });
}
}  // namespace
