/*
 * Checks how the comparison operators turn expressions and model records into IConstraint objects.
 * A parameterized suite renders each built constraint and compares it with an expected string.
 * Other tests track which Expression handle a comparison consumes, and what handles sharing its
 * Data see afterwards. A last test runs every operand-kind pair in all three senses and checks
 * each result by evaluating it at one fixed point.
 */
#include "ModelFixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <type_traits>

using namespace zerbin;
using zerbin::test::render;
using zerbin::test::SmallModel;

namespace
{
// One suite row; name becomes the test-name suffix through the generator lambda, so it must be
// unique among the rows.
struct ConstraintCase
{
    char const* name;
    std::function<IConstraint(SmallModel const&)> build;
    char const* expected;
};

class ConstraintForms : public ::testing::TestWithParam<ConstraintCase>
{
};

TEST_P(ConstraintForms, CanonicalForm)
{
    SmallModel m;
    IConstraint const c = GetParam().build(m);
    EXPECT_EQ(render(c), GetParam().expected);
    // Comparisons assign no id of their own: every freshly built constraint must hold 4294967295u
    // here and must not be lazy, whatever its form.
    EXPECT_EQ(c.id, ConstraintId{4294967295u});
    EXPECT_FALSE(c.lazy);
}

// Every term on the left, sorted and merged (zero terms kept), graph terms grouped by graph, the
// constant moved to the right-hand side (negated, so a zero constant gives -0); never a flipped sense.
INSTANTIATE_TEST_SUITE_P(
    Comparisons, ConstraintForms,
    ::testing::Values(
        ConstraintCase{"VariableLessEqual", [](auto const& m) { return m.x <= 5.0; }, "x0:1 <= 5"},
        ConstraintCase{"VariableGreaterEqual", [](auto const& m) { return m.x >= 5.0; }, "x0:1 >= 5"},
        ConstraintCase{"VariableEqual", [](auto const& m) { return m.x == 5.0; }, "x0:1 == 5"},
        ConstraintCase{"NumberOnTheLeftKeepsTheSense", [](auto const& m) { return 5.0 <= m.x; }, "x0:-1 <= -5"},
        ConstraintCase{"NumberOnTheLeftGreaterEqual", [](auto const& m) { return 5.0 >= m.s1; }, "s1:-1 >= -5"},
        ConstraintCase{"ConstantsOnBothSides", [](auto const& m) { return m.x + 3.0 <= 2.0 * m.y + 7.0; },
                       "x0:1 x1:-2 <= 4"},
        ConstraintCase{"CancellingTermStays", [](auto const& m) { return m.x + m.y <= m.x; }, "x0:0 x1:1 <= -0"},
        ConstraintCase{"ItemWithItself", [](auto const& m) { return m.x == m.x; }, "x0:0 == -0"},
        ConstraintCase{"VerticesAndEdgeOnTwoGraphs", [](auto const& m) { return m.v(4) + m.v(2) + m.a0() <= 1.0; },
                       "g0[v0.2:1 v0.4:1 |] g1[| e1.0:1] <= 1"},
        ConstraintCase{"SameVertexTwice", [](auto const& m) { return 2.0 * m.v(4) + 3.0 * m.v(4) <= 1.0; },
                       "g0[v0.4:5 |] <= 1"},
        ConstraintCase{"NumbersOnly", [](auto const&) { return Expression(3.0) <= 5.0; }, "<= 2"},
        ConstraintCase{"UnsortedVariables", [](auto const& m) { return m.y + m.x + m.y >= 0.0; },
                       "x0:1 x1:2 >= -0"},
        ConstraintCase{"EdgesGroupedByGraph",
                       [](auto const& m) { return m.a0() + m.e(1) + m.v(3) + m.e(0) == 2.0 * m.e(1); },
                       "g0[v0.3:1 | e0.0:1 e0.1:-1] g1[| e1.0:1] == -0"},
        ConstraintCase{"AllKindsAcrossSides",
                       [](auto const& m) { return m.s1 - m.x + 4.0 >= m.v(1) - 2.0 * m.s0 + m.a0() + 1.0; },
                       "x0:-1 s0:2 s1:1 g0[v0.1:-1 |] g1[| e1.0:-1] >= -3"},
        ConstraintCase{"SelfComparison",
                       [](auto const& m) {
                           // Worked: the left side minus itself leaves x, y and v(0) with zero
                           // coefficients that are kept, and the constant 1 - 1 = 0, negated onto
                           // the right, renders as -0.
                           Expression e = m.x + 2.0 * m.y + m.v(0) + 1.0;
                           return e <= e;
                       },
                       "x0:0 x1:0 g0[v0.0:0 |] <= -0"},
        ConstraintCase{"ItemAgainstExpression", [](auto const& m) { return m.e(2) >= m.e(2) * 3.0 - 1.0; },
                       "g0[| e0.2:-2] >= -1"}),
    [](auto const& info) { return std::string(info.param.name); });

// Traced: (x + 1) <= (y + 2) gives x - y with constant 1 - 2 = -1, which moves right as 1; e is
// consumed while f keeps its terms.
TEST(ConstraintOperands, LeftExpressionIsConsumedRightOneOnlyRead)
{
    SmallModel m;
    Expression e = m.x + 1.0;
    Expression f = m.y + 2.0;
    IConstraint c = e <= f;
    EXPECT_FALSE(e.isValid());
    EXPECT_EQ(render(f), "x1:1 c=2");
    EXPECT_EQ(render(c), "x0:1 x1:-1 <= 1");

    // With an item or a number on the left, the right Expression is only read, in either sense.
    Expression g = m.y + 2.0;
    (void)(m.x <= g);
    EXPECT_EQ(render(g), "x1:1 c=2");
    (void)(3.0 >= g);
    EXPECT_EQ(render(g), "x1:1 c=2");

    // An Expression on the left is consumed whether the right side is an item or a number.
    Expression h = m.y + 2.0;
    (void)(h <= m.x);
    EXPECT_FALSE(h.isValid());
    Expression k = m.y + 2.0;
    (void)(k == 3.0);
    EXPECT_FALSE(k.isValid());
}

TEST(ConstraintOperands, OtherHandlesSeeTheDataAsTheComparisonLeftIt)
{
    SmallModel m;
    Expression e = m.y + 1.0;
    Expression f = e + m.x + m.v(2);  // e and f share one Data
    // Worked: the shared Data holds y, x, v(2) and constant 1; after f <= 3 its constant is 1 - 3
    // = -2 and the constraint's rhs is the negation, 2.
    IConstraint c = f <= 3.0;
    EXPECT_FALSE(f.isValid());
    ASSERT_TRUE(e.isValid());
    // Sorted and merged, master and subproblem terms moved into the constraint, the rest kept, and
    // the constant lowered by the right side's constant.
    EXPECT_EQ(render(e), "v0.2:1 c=-2");
    EXPECT_EQ(render(c), "x0:1 x1:1 g0[v0.2:1 |] <= 2");
}

// Graph terms are grouped into a map keyed by GraphId: v(1), v(3) and e(0) go to graph 0 and a0
// alone to graph 1, whose vertex list stays empty.
TEST(ConstraintGraphExprs, GroupsSortedTermsAndCopiesThem)
{
    SmallModel m;
    Expression e({}, {}, {{1.0, m.v(1)}, {2.0, m.v(3)}}, {{3.0, m.e(0)}, {4.0, m.a0()}}, 0.0);
    auto const exprs = createGraphExprs(e);
    ASSERT_EQ(exprs.size(), 2u);
    EXPECT_EQ(exprs.at(GraphId{0}).vertexTerms.size(), 2u);
    EXPECT_EQ(exprs.at(GraphId{0}).edgeTerms.size(), 1u);
    EXPECT_EQ(exprs.at(GraphId{1}).vertexTerms.size(), 0u);
    EXPECT_EQ(exprs.at(GraphId{1}).edgeTerms.size(), 1u);
    EXPECT_EQ(render(e), "v0.1:1 v0.3:2 e0.0:3 e1.0:4 c=0");

    // An expression with no vertex or edge terms yields no map entries at all, not empty groups.
    EXPECT_TRUE(createGraphExprs(Expression(m.x)).empty());
}

// All 3 x 35 comparison operators, for every ordered pair of operand kinds except number with
// number: each must put the left side minus the right side on the left with its own sense. Checked
// by evaluating the constraint at a point: sum(coeff * value) - rhs must equal value(lhs) - value(rhs).
struct Values
{
    // Computes left minus right at the point: variable 0 is 2, other variables 3, subproblems 5,
    // vertices 7, edges 11. Example: 2y + 1 <= x becomes -x + 2y <= -1, so -2 + 6 + 1 = 5,
    // matching 7 - 2.
    double of(IConstraint const& c) const
    {
        double sum = 0.0;
        for (auto const& t : c.masterExpr)
            sum += t.coeff * (t.item == VariableId{0} ? 2.0 : 3.0);
        for (auto const& t : c.subproblemExpr)
            sum += t.coeff * 5.0;
        for (auto const& [g, expr] : c.graphExprs)
        {
            for (auto const& t : expr.vertexTerms)
                sum += t.coeff * 7.0;
            for (auto const& t : expr.edgeTerms)
                sum += t.coeff * 11.0;
        }
        return sum - c.rhs;
    }
};

// The Expression maker builds a new one per call, since a left Expression is consumed; 2y + 1 at y
// = 3 gives 7. The item makers return the model's own records by reference.
template <class F> void forEachOperand(SmallModel const& m, F&& f)
{
    // name, maker, value at the point: x=2, y=3, s0=5, vertex 7, edge 11
    f("Expression", [&] { return 2.0 * m.y + 1.0; }, 7.0);
    f("IVariable", [&]() -> IVariable const& { return m.x; }, 2.0);
    f("ISubproblem", [&]() -> ISubproblem const& { return m.s0; }, 5.0);
    f("IVertex", [&]() -> IVertex const& { return m.v(4); }, 7.0);
    f("IEdge", [&]() -> IEdge const& { return m.a0(); }, 11.0);
    f("double", [] { return 4.0; }, 4.0);
}

TEST(ConstraintOperators, EveryOperandPairAndSense)
{
    SmallModel m;
    Values const at;
    int count = 0;
    forEachOperand(m, [&](char const* lname, auto lmake, double lval) {
        forEachOperand(m, [&](char const* rname, auto rmake, double rval) {
            using L = std::decay_t<decltype(lmake())>;
            using R = std::decay_t<decltype(rmake())>;
            // A double compared with a double yields a built-in bool, not an IConstraint, so that
            // one pair is compiled out.
            if constexpr (!(std::is_same_v<L, double> && std::is_same_v<R, double>))
            {
                struct Result
                {
                    IConstraint c;
                    IConstraint::Sense sense;
                };
                // Each comparison calls both makers afresh, so an Expression consumed by one
                // comparison cannot affect the next.
                Result const results[] = {{lmake() <= rmake(), IConstraint::Sense::LessEqual},
                                          {lmake() >= rmake(), IConstraint::Sense::GreaterEqual},
                                          {lmake() == rmake(), IConstraint::Sense::Equal}};
                for (auto const& [c, sense] : results)
                {
                    ++count;
                    SCOPED_TRACE(std::string(lname) + " vs " + rname + ": " + render(c));
                    EXPECT_EQ(c.sense, sense);
                    // Holds whatever term order or merging the constraint uses, since only its
                    // value at the point is compared.
                    EXPECT_DOUBLE_EQ(at.of(c), lval - rval);
                    EXPECT_EQ(c.id, ConstraintId{4294967295u});
                    EXPECT_FALSE(c.lazy);
                }
            }
        });
    });
    // Six operand kinds make 36 ordered pairs; dropping number with number leaves 35, each run in
    // three senses.
    EXPECT_EQ(count, 3 * 35);
}
}  // namespace
