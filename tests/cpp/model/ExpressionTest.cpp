/*
 * Exercises the Expression handle: how arithmetic with numbers, model records and other
 * expressions fills four per-kind term lists plus a constant, and how handles share, consume or
 * copy one underlying Data. A parameterized suite compares renderings of built expressions. The
 * sharing tests trace which handle stays valid and what the other handles of the same Data see.
 * Further tests cover the fixed domain_error for any use of an invalid handle, sanitize's sorting
 * and merging (also with NaN coefficients), growth and self-append when appending, and the owner
 * tag that keeps records of two models apart.
 */
#include "ModelFixture.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using namespace zerbin;
using zerbin::test::render;
using zerbin::test::SmallModel;

namespace
{
// One suite row; name becomes the test-name suffix, and build receives a SmallModel created anew
// for each run.
struct ExpressionCase
{
    char const* name;
    std::function<Expression(SmallModel const&)> build;
    char const* expected;
};

class ExpressionForms : public ::testing::TestWithParam<ExpressionCase>
{
};

// render prints the kinds in the fixed order variable, subproblem, vertex, edge, each in append
// order. So x - (2y + 1) shows x1:-2 before x0:1, because the right Expression's terms are negated
// and the item is appended after them.
TEST_P(ExpressionForms, BuildsTheExpectedTermsAndConstant)
{
    SmallModel m;
    auto const& param = GetParam();
    EXPECT_EQ(render(param.build(m)), param.expected);
}

// Terms appear in the order in which they were added (no sorting before a comparison).
INSTANTIATE_TEST_SUITE_P(
    Arithmetic, ExpressionForms,
    ::testing::Values(
        ExpressionCase{"Empty", [](auto const&) { return Expression(); }, "c=0"},
        ExpressionCase{"Constant", [](auto const&) { return Expression(2.5); }, "c=2.5"},
        ExpressionCase{"Variable", [](auto const& m) { return Expression(m.x); }, "x0:1 c=0"},
        ExpressionCase{"Subproblem", [](auto const& m) { return Expression(m.s1); }, "s1:1 c=0"},
        ExpressionCase{"Vertex", [](auto const& m) { return Expression(m.v(3)); }, "v0.3:1 c=0"},
        ExpressionCase{"Edge", [](auto const& m) { return Expression(m.a0()); }, "e1.0:1 c=0"},
        ExpressionCase{"VertexTimesNumber", [](auto const& m) { return m.v(4) * 3.0; }, "v0.4:3 c=0"},
        ExpressionCase{"NumberTimesVertex", [](auto const& m) { return 3.0 * m.v(4); }, "v0.4:3 c=0"},
        ExpressionCase{"VertexMinusNumber", [](auto const& m) { return m.v(4) - 2.0; }, "v0.4:1 c=-2"},
        ExpressionCase{"NumberMinusVertex", [](auto const& m) { return 2.0 - m.v(4); }, "v0.4:-1 c=2"},
        ExpressionCase{"NumberPlusEdge", [](auto const& m) { return 2.0 + m.e(1); }, "e0.1:1 c=2"},
        ExpressionCase{"EdgePlusNumber", [](auto const& m) { return m.e(1) + 2.0; }, "e0.1:1 c=2"},
        ExpressionCase{"VariableMinusSubproblem", [](auto const& m) { return m.x - m.s0; }, "x0:1 s0:-1 c=0"},
        ExpressionCase{"SubproblemMinusVariable", [](auto const& m) { return m.s0 - m.x; }, "x0:-1 s0:1 c=0"},
        ExpressionCase{"SameKindKeepsLeftFirst", [](auto const& m) { return m.y + m.x; }, "x1:1 x0:1 c=0"},
        ExpressionCase{"EdgesOfTwoGraphs", [](auto const& m) { return m.a0() - m.e(2); }, "e1.0:1 e0.2:-1 c=0"},
        ExpressionCase{"SumByAppending", [](auto const& m) { return Expression() + m.x + m.v(1) - m.s1 + m.x; },
                       "x0:1 x0:1 s1:-1 v0.1:1 c=0"},
        ExpressionCase{"ScaleEverything", [](auto const& m) { return (m.x + m.e(0) + 1.0) * -2.0; },
                       "x0:-2 e0.0:-2 c=-2"},
        ExpressionCase{"NumberTimesExpression", [](auto const& m) { return 0.5 * (m.x + 4.0); }, "x0:0.5 c=2"},
        ExpressionCase{"ExpressionPlusNumber", [](auto const& m) { return (m.x + 1.0) + 2.0; }, "x0:1 c=3"},
        ExpressionCase{"NumberPlusExpression", [](auto const& m) { return 2.0 + (m.x + 1.0); }, "x0:1 c=3"},
        ExpressionCase{"ExpressionMinusNumber", [](auto const& m) { return (m.x + 1.0) - 2.0; }, "x0:1 c=-1"},
        ExpressionCase{"NumberMinusExpression", [](auto const& m) { return 2.0 - (m.x + 1.0); }, "x0:-1 c=1"},
        ExpressionCase{"ItemMinusExpression", [](auto const& m) { return m.x - (2.0 * m.y + 1.0); },
                       "x1:-2 x0:1 c=-1"},
        ExpressionCase{"ItemPlusExpression", [](auto const& m) { return m.x + (2.0 * m.y + 1.0); },
                       "x1:2 x0:1 c=1"},
        ExpressionCase{"ExpressionPlusExpression",
                       [](auto const& m) { return (m.x + m.v(0) + 1.0) + (m.s0 + m.v(2) + 2.0); },
                       "x0:1 s0:1 v0.0:1 v0.2:1 c=3"},
        ExpressionCase{"ExpressionMinusExpression",
                       [](auto const& m) { return (m.x + m.v(0) + 1.0) - (m.s0 + m.v(2) + 2.0); },
                       "x0:1 s0:-1 v0.0:1 v0.2:-1 c=-1"},
        ExpressionCase{"TermsFromFourVectors",
                       [](auto const& m) {
                           // The five-argument constructor takes the variable, subproblem, vertex
                           // and edge term lists and then the constant, the same order in which
                           // render prints the kinds.
                           return Expression({{2.0, VariableId{1}}}, {{3.0, SubproblemId{0}}},
                                             {{4.0, m.v(1)}}, {{5.0, m.a0()}}, 6.0);
                       },
                       "x1:2 s0:3 v0.1:4 e1.0:5 c=6"}),
    [](auto const& info) { return std::string(info.param.name); });

TEST(ExpressionSharing, AppendingSharesTheDataAndConsumingMovesIt)
{
    SmallModel m;
    // Worked: e holds y; e + x appends x to e's own Data and returns a second handle on it, so
    // both render the same two terms.
    Expression e = Expression(m.y);
    Expression f = e + m.x;  // second handle
    ASSERT_TRUE(e.isValid());
    EXPECT_EQ(e.dataPtr(), f.dataPtr());
    EXPECT_EQ(render(e), "x1:1 x0:1 c=0");

    Expression g = f * 2.0;  // consumes f; e still sees the scaled Data
    EXPECT_FALSE(f.isValid());
    EXPECT_EQ(render(e), "x1:2 x0:2 c=0");
    EXPECT_EQ(e.dataPtr(), g.dataPtr());
}

// An item on the left takes over the right Expression's Data: with + that handle stays valid and
// sees the sum, with - it is left invalid.
TEST(ExpressionSharing, ItemOperandsOnTheRight)
{
    SmallModel m;
    Expression e = 2.0 * m.y + 1.0;
    Expression sum = m.x + e;  // appends to e's Data
    EXPECT_TRUE(e.isValid());
    EXPECT_EQ(render(e), "x1:2 x0:1 c=1");
    EXPECT_EQ(render(sum), "x1:2 x0:1 c=1");

    Expression d = 2.0 * m.y + 1.0;
    Expression diff = m.x - d;  // negates d's Data and takes it over
    EXPECT_FALSE(d.isValid());
    EXPECT_EQ(render(diff), "x1:-2 x0:1 c=-1");
}

TEST(ExpressionSharing, BinaryAndCompoundAssignment)
{
    SmallModel m;
    Expression e = m.x + 1.0;
    Expression f = m.y + 2.0;
    // Expression + Expression consumes the left handle and only reads the right one; the constants
    // add, 1 + 2 = 3.
    Expression sum = e + f;
    EXPECT_FALSE(e.isValid());
    EXPECT_EQ(render(f), "x1:1 c=2");
    EXPECT_EQ(render(sum), "x0:1 x1:1 c=3");

    Expression g = m.x + 1.0;
    auto const* before = g.dataPtr().get();
    // Compound assignment appends into g's existing Data instead of replacing it, so the pointer
    // must be unchanged.
    g += f;
    EXPECT_EQ(g.dataPtr().get(), before);
    EXPECT_EQ(render(g), "x0:1 x1:1 c=3");
    g -= std::move(f);
    EXPECT_TRUE(f.isValid());  // NOLINT(bugprone-use-after-move): the && overloads leave f unchanged
    EXPECT_EQ(render(f), "x1:1 c=2");
    // g -= f appends f's terms negated and lowers the constant, 3 - 2 = 1, without merging x1:1
    // and x1:-1.
    EXPECT_EQ(render(g), "x0:1 x1:1 x1:-1 c=1");
}

TEST(ExpressionSharing, SelfCombinationUsesTheTermsBeforeTheCall)
{
    SmallModel m;
    Expression e = m.x + m.v(2) + m.e(1) + m.s0 + 3.0;
    // Worked: each kind list gets its own terms followed by their negations, unmerged, and the
    // constant is 3 - 3 = 0.
    Expression difference = e - e;
    EXPECT_EQ(render(difference), "x0:1 x0:-1 s0:1 s0:-1 v0.2:1 v0.2:-1 e0.1:1 e0.1:-1 c=0");

    Expression f = m.x + 3.0;
    Expression alias = f;  // shares f's Data
    // f + alias reads alias's terms as they were before f's Data grew, so x appears exactly twice
    // and the constants give 3 + 3 = 6.
    Expression sum = f + alias;
    EXPECT_EQ(render(sum), "x0:1 x0:1 c=6");

    Expression g = m.y + 1.0;
    // g += g doubles the single term; g -= g then appends the negation of both, with constant 2 -
    // 2 = 0.
    g += g;
    EXPECT_EQ(render(g), "x1:1 x1:1 c=2");
    g -= g;
    EXPECT_EQ(render(g), "x1:1 x1:1 x1:-1 x1:-1 c=0");

    // Enough terms that appending reallocates the vector while it is being read.
    Expression big;
    for (int i = 0; i < 1000; ++i)
        big = big + m.x;
    // big + big appends 1000 terms to the vector it is reading from; the result must still hold
    // exactly 2000 terms.
    Expression doubled = big + big;
    EXPECT_EQ(doubled.data().masterExpr.size(), 2000u);
}

TEST(ExpressionClone, CopiesIndependently)
{
    SmallModel m;
    Expression e = m.x + m.v(1) + 1.0;
    // clone gives a new Data, so later changes through either handle stay invisible to the other.
    Expression c = e.clone();
    EXPECT_NE(c.dataPtr(), e.dataPtr());
    EXPECT_EQ(render(c), render(e));
    c = c + m.y;
    e = e * 3.0;
    EXPECT_EQ(render(c), "x0:1 x1:1 v0.1:1 c=1");
    EXPECT_EQ(render(e), "x0:3 v0.1:3 c=3");
}

TEST(ExpressionMoveData, TakesTheHandle)
{
    SmallModel m;
    Expression e(m.x);
    // moveData hands the Data to the new handle and leaves e invalid; moving from an invalid
    // handle again gives another invalid handle rather than throwing.
    Expression moved = moveData(e);
    EXPECT_FALSE(e.isValid());
    EXPECT_EQ(render(moved), "x0:1 c=0");
    Expression again = moveData(e);
    EXPECT_FALSE(again.isValid());
}

// Every operation on an invalid Expression is refused with one fixed text, and an invalid right
// operand is detected before the left operand is consumed.
TEST(ExpressionInvalid, EveryUseThrowsDomainError)
{
    SmallModel m;
    // Builds an invalid handle by moving its Data into a local that is then discarded.
    auto invalid = [] {
        Expression e(1.0);
        Expression sink = moveData(e);
        return e;
    };
    std::vector<std::pair<char const*, std::function<void(Expression const&)>>> uses = {
        {"data", [](Expression const& e) { (void)e.data(); }},
        {"plus item", [&](Expression const& e) { (void)(e + m.x); }},
        {"minus item", [&](Expression const& e) { (void)(e - m.v(1)); }},
        {"times", [](Expression const& e) { (void)(e * 2.0); }},
        {"plus number", [](Expression const& e) { (void)(e + 2.0); }},
        {"number minus", [](Expression const& e) { (void)(2.0 - e); }},
        {"item plus", [&](Expression const& e) { (void)(m.x + e); }},
        {"item minus", [&](Expression const& e) { (void)(m.s0 - e); }},
        {"plus expression", [&](Expression const& e) { (void)(e + Expression(m.x)); }},
        {"expression plus", [&](Expression const& e) { (void)(Expression(m.x) + e); }},
        {"expression minus", [&](Expression const& e) { (void)(Expression(m.x) - e); }},
        {"compound", [&](Expression const& e) {
             Expression f(m.y);
             f += e;
         }},
        {"compound on invalid", [&](Expression const& e) {
             // Copying an invalid handle gives another invalid handle, which then refuses compound
             // assignment as the left side.
             Expression f = e;
             f -= Expression(m.y);
         }},
        {"sanitize", [](Expression const& e) { sanitize(e); }},
        {"createGraphExprs", [](Expression const& e) { (void)createGraphExprs(e); }},
        {"lhs of <=", [](Expression const& e) { (void)(e <= 1.0); }},
        {"rhs of >=", [&](Expression const& e) { (void)(m.x >= e); }},
        {"rhs of ==", [](Expression const& e) { (void)(2.0 == e); }},
    };
    for (auto const& [name, use] : uses)
    {
        // Each use gets its own invalid handle, so one use cannot change what the next one sees.
        Expression e = invalid();
        try
        {
            use(e);
            ADD_FAILURE() << name << ": no exception";
        }
        catch (std::domain_error const& error)
        {
            EXPECT_EQ(std::string(error.what()), Expression::invalidMessage) << name;
        }
    }

    // clone is checked apart from the list because it throws with its own text rather than
    // invalidMessage.
    Expression e = invalid();
    try
    {
        (void)e.clone();
        ADD_FAILURE() << "clone: no exception";
    }
    catch (std::domain_error const& error)
    {
        EXPECT_STREQ(error.what(), "Cannot clone invalid Expression");
    }

    Expression f = m.x + 1.0;
    EXPECT_THROW((void)(f + e), std::domain_error);
    EXPECT_THROW((void)(f <= e), std::domain_error);
    EXPECT_THROW(f += e, std::domain_error);
    // f keeps its validity, its terms and its constant after all three refused operations.
    EXPECT_TRUE(f.isValid());
    EXPECT_EQ(render(f), "x0:1 c=1");
}

TEST(ExpressionSanitize, SortsAndMergesEachVector)
{
    SmallModel m;
    struct Case
    {
        std::vector<ITerm<VariableId>> master;
        char const* expected;
    };
    // sanitize sorts each list by item id and adds the coefficients of equal ids; a sum of zero
    // stays as a term (x0:0), and ids compare numerically, so 4000000000 sorts after 7.
    std::vector<Case> cases = {
        {{}, "c=0"},
        {{{1.0, VariableId{3}}}, "x3:1 c=0"},
        {{{1.0, VariableId{0}}, {1.0, VariableId{0}}, {1.0, VariableId{1}}}, "x0:2 x1:1 c=0"},
        {{{1.0, VariableId{1}}, {2.0, VariableId{0}}, {-2.0, VariableId{0}}}, "x0:0 x1:1 c=0"},
        {{{1.0, VariableId{4000000000u}}, {1.0, VariableId{7}}}, "x7:1 x4000000000:1 c=0"},
    };
    for (auto& c : cases)
    {
        Expression e(std::move(c.master), {}, {}, {}, 0.0);
        sanitize(e);
        EXPECT_EQ(render(e), c.expected);
    }

    // Vertex and edge terms are grouped by graph first; equal vertex ids on two graphs stay apart.
    IVertex const v5g0{VertexId{5}, GraphId{0}};
    IVertex const v5g1{VertexId{5}, GraphId{1}};
    IVertex const v2g1{VertexId{2}, GraphId{1}};
    IEdge const a{EdgeId{3}, VertexId{0}, VertexId{1}, GraphId{1}};
    IEdge const b{EdgeId{3}, VertexId{7}, VertexId{8}, GraphId{1}};  // same id and graph: merged
    IEdge const c{EdgeId{9}, VertexId{0}, VertexId{1}, GraphId{0}};
    Expression e({}, {{1.0, SubproblemId{1}}, {2.0, SubproblemId{0}}, {3.0, SubproblemId{1}}},
                 {{1.0, v5g1}, {1.0, v5g0}, {1.0, v2g1}, {2.0, v5g1}}, {{1.0, a}, {1.0, c}, {4.0, b}}, 7.0);
    sanitize(e);
    // Worked: s1 gets 1 + 3 = 4, v5 on graph 1 gets 1 + 2 = 3, edge 3 on graph 1 gets 1 + 4 = 5,
    // and the constant 7 is left alone.
    EXPECT_EQ(render(e), "s0:2 s1:4 v0.5:1 v1.2:1 v1.5:3 e0.9:1 e1.3:5 c=7");
}

// The sort must stay well defined with NaN coefficients (an ordinary < is not a strict weak order
// then, and std::sort may run out of bounds).
TEST(ExpressionSanitize, NaNCoefficientsKeepOneTermPerItem)
{
    double const nan = std::numeric_limits<double>::quiet_NaN();
    // A fixed seed keeps the 5000 terms, and so which ids draw a NaN, the same on every run.
    std::mt19937 random(7);
    std::vector<ITerm<VariableId>> terms;
    for (int i = 0; i < 5000; ++i)
    {
        auto const id = VariableId{static_cast<std::uint32_t>(random() % 50)};
        // About a third of the terms get NaN; the rest get an integer coefficient from -3 to 3.
        terms.push_back({random() % 3 == 0 ? nan : static_cast<double>(random() % 7) - 3.0, id});
    }
    Expression e(std::move(terms), {}, {}, {}, 0.0);
    sanitize(e);
    auto const& merged = e.data().masterExpr;
    // Merging must still leave one term per id: 50 ids drawn, 50 terms, in ascending id order.
    ASSERT_EQ(merged.size(), 50u);
    for (std::size_t i = 0; i < merged.size(); ++i)
    {
        EXPECT_EQ(toUnderlying(merged[i].item), i);
        EXPECT_TRUE(std::isnan(merged[i].coeff));  // every id drew at least one NaN among ~100 terms
    }
}
}  // namespace

// Appending one term at a time must not copy the whole term list each time (building an expression
// term by term would be quadratic): the capacity may change only about log2(n) times.
TEST(ExpressionAppend, CapacityGrowsGeometrically)
{
    SmallModel m;
    constexpr int count = 20000;
    Expression e;
    int reallocations = 0;
    std::size_t capacity = 0;
    for (int i = 0; i < count; ++i)
    {
        // Each iteration appends one variable term here, and one vertex and one subproblem term on
        // the next line, so masterExpr and vertexTerms each end with count terms.
        e = e + (2.0 * m.x);  // Expression + Expression, as `e = e + 2 * x` from Python
        e = e + (1.0 * m.v(1) - m.s0);
        auto const now = e.data().masterExpr.capacity();
        // Counts each iteration whose capacity differs from the one last seen.
        reallocations += now != capacity ? 1 : 0;
        capacity = now;
    }
    EXPECT_EQ(e.data().masterExpr.size(), static_cast<std::size_t>(count));
    EXPECT_EQ(e.data().vertexTerms.size(), static_cast<std::size_t>(count));
    // bit_width(20000) is 15, so at most 30 capacity changes are allowed over the 20000 appends.
    EXPECT_LE(reallocations, 2 * std::bit_width(static_cast<unsigned>(count)));
}

// Appending an expression to itself reads exactly the terms it had, whether or not the vector has
// room for them already.
TEST(ExpressionAppend, SelfAppendWithAndWithoutRoom)
{
    SmallModel m;
    // The sizes straddle 4 and 64 and include 1000, so the self-append starts from several
    // different capacity states.
    for (int n : {1, 3, 4, 5, 63, 64, 65, 1000})
    {
        Expression e;
        // Coefficients 0, 1, ..., n-1 make each position recognizable, so the second half of the
        // sum must repeat them in order.
        for (int i = 0; i < n; ++i)
            e = e + (static_cast<double>(i) * m.x);
        std::vector<double> before;
        for (auto const& t : e.data().masterExpr)
            before.push_back(t.coeff);
        Expression twice = e + e;
        auto const& terms = twice.data().masterExpr;
        ASSERT_EQ(terms.size(), 2 * before.size()) << n;
        for (std::size_t i = 0; i < terms.size(); ++i)
            EXPECT_EQ(terms[i].coeff, before[i % before.size()]) << n;
    }
}

// Records carry their model's tag; an expression takes the tag of its records and refuses records
// of another model without changing anything. Records made outside a model fit every model.
TEST(ExpressionOwner, RecordsOfTwoModelsDoNotMix)
{
    SmallModel mine;
    SmallModel theirs;
    // Two models in one test get different tags, and each record of one carries that model's tag.
    EXPECT_NE(mine.model.tag(), theirs.model.tag());
    EXPECT_EQ(mine.x.owner, mine.model.tag());
    EXPECT_EQ(mine.v(2).owner, mine.model.tag());
    EXPECT_EQ(mine.a0().owner, mine.model.tag());
    EXPECT_EQ(mine.s1.owner, mine.model.tag());

    std::vector<std::function<void(Expression const&)>> const mixes = {
        [&](Expression const& e) { (void)(e + theirs.x); },
        [&](Expression const& e) { (void)(e - theirs.v(1)); },
        [&](Expression const& e) { (void)(e + theirs.e(0)); },
        [&](Expression const& e) { (void)(e - theirs.s0); },
        [&](Expression const& e) { (void)(e + 2.0 * theirs.y); },
        [&](Expression const& e) { (void)(e <= theirs.a0()); },
        [&](Expression const& e) { (void)(e == Expression(theirs.x) + 1.0); },
    };
    for (auto const& mix : mixes)
    {
        // Each mix starts from a fresh e, so a refused mix is checked against unchanged terms,
        // validity and owner.
        Expression e = mine.x + mine.v(1) + 1.0;
        EXPECT_THROW(mix(e), std::invalid_argument);
        ASSERT_TRUE(e.isValid());
        EXPECT_EQ(render(e), "x0:1 v0.1:1 c=1");
        EXPECT_EQ(e.data().owner, mine.model.tag());
    }
    // Records of two models are refused even when no Expression is involved.
    EXPECT_THROW((void)(mine.x + theirs.x), std::invalid_argument);
    EXPECT_THROW((void)(mine.v(0) <= theirs.v(0)), std::invalid_argument);

    IConstraint const c = mine.x + mine.e(1) <= 2.0;
    EXPECT_EQ(c.owner, mine.model.tag());
    // An expression of numbers only belongs to no model, so its constraint's owner is
    // ModelTag::none.
    EXPECT_EQ((Expression(1.0) <= 2.0).owner, ModelTag::none);
    // clone carries the owner tag over together with the terms.
    EXPECT_EQ((mine.x + 1.0).clone().data().owner, mine.model.tag());

    // A vertex built directly rather than through a model mixes with either model's records, and
    // the result takes that model's tag whichever side it stands on.
    IVertex const loose{VertexId{1}, GraphId{0}};
    EXPECT_EQ((theirs.x + loose).data().owner, theirs.model.tag());
    EXPECT_EQ((loose + mine.x).data().owner, mine.model.tag());

    // Stored records take the model's tag, whatever tag they came with.
    mine.model += c;
    EXPECT_EQ(mine.model.constraints().back().owner, mine.model.tag());
}
