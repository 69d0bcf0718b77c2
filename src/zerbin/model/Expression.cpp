/*
 * Implements Expression's arithmetic and its conversion to constraints. Expressions are handles
 * onto a shared Data. Adding an item pushes one term, via termOf and termsFor, onto the Data's
 * vector for that item's kind. Scaling, shifting and adding whole expressions rewrite the Data in
 * place and then hand the handle on with moveData. createConstraint moves the left side's Data
 * into lhs - rhs, runs sanitize, and only then calls createGraphExprs, whose grouping relies on
 * the sort sanitize leaves. The item records' operators, generated by macros, wrap each item in a
 * fresh Expression and go through the same paths.
 */
#include "model/Expression.hpp"

#include "model/LikeTerms.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

namespace zerbin
{
namespace
{
using Data = Expression::Data;

// Shared by data() and by addExpression's check of its right operand, so both report an invalid
// Expression with the one message.
[[noreturn]] void throwInvalid()
{
    throw std::domain_error(std::string(Expression::invalidMessage));
}

// Master and subproblem terms store only the item's id; vertex and edge terms store the whole
// record, which keeps its graphId for createGraphExprs to read.
ITerm<VariableId> termOf(IVariable const& x, double coeff) { return {coeff, x.id}; }
ITerm<SubproblemId> termOf(ISubproblem const& x, double coeff) { return {coeff, x.id}; }
ITerm<IVertex> termOf(IVertex const& x, double coeff) { return {coeff, x}; }
ITerm<IEdge> termOf(IEdge const& x, double coeff) { return {coeff, x}; }

// The pointer argument is never dereferenced: its static type only picks the Data vector that a
// term of that item kind belongs in.
std::vector<ITerm<VariableId>>& termsFor(Data& data, IVariable const*) { return data.masterExpr; }
std::vector<ITerm<SubproblemId>>& termsFor(Data& data, ISubproblem const*) { return data.subproblemExpr; }
std::vector<ITerm<IVertex>>& termsFor(Data& data, IVertex const*) { return data.vertexTerms; }
std::vector<ITerm<IEdge>>& termsFor(Data& data, IEdge const*) { return data.edgeTerms; }

// New Data holding the single term (coeff, x), tagged with x's model.
template <class Item> std::shared_ptr<Data> singleTerm(Item const& x, double coeff)
{
    // The braced vector deduces its element type from termOf, which selects the one-vector Data
    // constructor for that kind; owner is then set here, since those constructors leave it none.
    auto data = std::make_shared<Data>(std::vector{termOf(x, coeff)});
    data->owner = x.owner;
    return data;
}

// e.data() throws on an invalid e before anything changes, and owner is combined before the push,
// so a throw from combine leaves the terms untouched.
template <class Item> Expression appendItem(Expression const& e, Item const& x, double coeff)
{
    Data& data = e.data();
    data.owner = combine(data.owner, x.owner);
    termsFor(data, &x).push_back(termOf(x, coeff));
    // Both handles alias one Data: with e = x + y and f = e + z, a later e * 2 also turns f into
    // 2x + 2y + 2z.
    return e;  // a second handle to the same Data
}

// Appends src's first n terms, scaled by sign, to dst; dst and src may be one vector, in which case
// exactly the terms present before the call are appended. Room for all of them is made before the
// first is read, so that no push_back reallocates while src is read; the room grows at least
// geometrically, since an exact reserve on every append would copy the whole vector each time and
// make building an expression term by term quadratic.
template <class Term> void appendTerms(std::vector<Term>& dst, std::vector<Term> const& src, double sign)
{
    auto const n = src.size();
    // Example: with size 10 and capacity 16, appending 3 terms fits in the 6 free slots, so
    // nothing is reserved; with size 10 and capacity 10, appending 10 reserves max(20, 20) = 20.
    if (dst.capacity() - dst.size() < n)
        dst.reserve(std::max(dst.size() + n, 2 * dst.capacity()));
    for (std::size_t i = 0; i < n; ++i)
    {
        // The term is copied out before the push, and n was fixed before the loop, so a
        // self-append reads only the original terms.
        Term term = src[i];
        term.coeff = sign * term.coeff;
        dst.push_back(term);
    }
}

// Appends f to e's Data with every coefficient and the constant multiplied by sign, then moves e's
// handle into the result.
Expression addExpression(Expression const& e, Expression const& f, double sign)
{
    Data& data = e.data();
    // Keep f's Data alive and reachable even when f is e itself, whose handle moves away below.
    std::shared_ptr<Data> const other = f.dataPtr();
    // e was checked by e.data() first, so an invalid e reports before an invalid f.
    if (!other)
        throwInvalid();
    // The owner is combined before any vector grows.
    data.owner = combine(data.owner, other->owner);
    // For e + e, where other is e's own Data: (x + 1) + (x + 1) appends one more x and adds 1 to
    // the constant, giving x + x + 2.
    double const constant = other->constant;
    appendTerms(data.masterExpr, other->masterExpr, sign);
    appendTerms(data.subproblemExpr, other->subproblemExpr, sign);
    appendTerms(data.vertexTerms, other->vertexTerms, sign);
    appendTerms(data.edgeTerms, other->edgeTerms, sign);
    data.constant += sign * constant;
    return moveData(e);
}

}  // namespace

// The one-vector and constant-only constructors below leave the other vectors empty, the constant
// 0 and owner none; callers that have items set owner themselves.
Expression::Data::Data(std::vector<ITerm<VariableId>>&& masterExpr, std::vector<ITerm<SubproblemId>>&& subproblemExpr,
                       std::vector<ITerm<IVertex>>&& vertexTerms, std::vector<ITerm<IEdge>>&& edgeTerms,
                       double constant)
    : masterExpr(std::move(masterExpr)), subproblemExpr(std::move(subproblemExpr)),
      vertexTerms(std::move(vertexTerms)), edgeTerms(std::move(edgeTerms)), constant(constant)
{
}

Expression::Data::Data(std::vector<ITerm<VariableId>>&& terms) : masterExpr(std::move(terms)) {}
Expression::Data::Data(std::vector<ITerm<SubproblemId>>&& terms) : subproblemExpr(std::move(terms)) {}
Expression::Data::Data(std::vector<ITerm<IVertex>>&& terms) : vertexTerms(std::move(terms)) {}
Expression::Data::Data(std::vector<ITerm<IEdge>>&& terms) : edgeTerms(std::move(terms)) {}
Expression::Data::Data(double constant) : constant(constant) {}

Expression::Expression(double constant) : data_(std::make_shared<Data>(constant)) {}

Expression::Expression(IVariable const& x) : data_(singleTerm(x, 1.0)) {}
Expression::Expression(ISubproblem const& x) : data_(singleTerm(x, 1.0)) {}
Expression::Expression(IVertex const& x) : data_(singleTerm(x, 1.0)) {}
Expression::Expression(IEdge const& x) : data_(singleTerm(x, 1.0)) {}

Expression::Expression(std::vector<ITerm<VariableId>>&& masterExpr, std::vector<ITerm<SubproblemId>>&& subproblemExpr,
                       std::vector<ITerm<IVertex>>&& vertexTerms, std::vector<ITerm<IEdge>>&& edgeTerms,
                       double constant)
    : data_(std::make_shared<Data>(std::move(masterExpr), std::move(subproblemExpr), std::move(vertexTerms),
                                   std::move(edgeTerms), constant))
{
}

// Const yet returns a mutable Data, because the const operators rewrite the shared Data rather
// than the handle.
Expression::Data& Expression::data() const
{
    if (!data_)
        throwInvalid();
    return *data_;
}

// Throws its own cloneInvalidMessage rather than invalidMessage. Each std::vector(...) is a copy,
// so the clone shares nothing with *this, and the owner tag is carried over.
Expression Expression::clone() const
{
    if (!data_)
        throw std::domain_error(std::string(cloneInvalidMessage));
    Data const& d = *data_;
    auto copy = std::make_shared<Data>(std::vector(d.masterExpr), std::vector(d.subproblemExpr),
                                       std::vector(d.vertexTerms), std::vector(d.edgeTerms), d.constant);
    copy->owner = d.owner;
    return Expression(std::move(copy));
}

// std::exchange on the mutable member leaves e null and hands its pointer over without touching
// the reference count; a null e yields a null result.
Expression moveData(Expression const& e) noexcept
{
    return Expression(std::exchange(e.data_, nullptr));
}

Expression Expression::operator+(IVariable const& x) const { return appendItem(*this, x, 1.0); }
Expression Expression::operator+(ISubproblem const& x) const { return appendItem(*this, x, 1.0); }
Expression Expression::operator+(IVertex const& x) const { return appendItem(*this, x, 1.0); }
Expression Expression::operator+(IEdge const& x) const { return appendItem(*this, x, 1.0); }
Expression Expression::operator-(IVariable const& x) const { return appendItem(*this, x, -1.0); }
Expression Expression::operator-(ISubproblem const& x) const { return appendItem(*this, x, -1.0); }
Expression Expression::operator-(IVertex const& x) const { return appendItem(*this, x, -1.0); }
Expression Expression::operator-(IEdge const& x) const { return appendItem(*this, x, -1.0); }

// Scales in place, so every handle sharing this Data sees the change. d = 0 keeps every term, now
// with a zero coefficient.
Expression Expression::operator*(double d) const
{
    Data& data = this->data();
    for (auto& t : data.masterExpr)
        t.coeff *= d;
    for (auto& t : data.subproblemExpr)
        t.coeff *= d;
    for (auto& t : data.vertexTerms)
        t.coeff *= d;
    for (auto& t : data.edgeTerms)
        t.coeff *= d;
    data.constant *= d;
    return moveData(*this);
}

Expression Expression::operator+(double d) const
{
    // data() throws on an invalid *this before moveData would quietly pass the null on.
    data().constant += d;
    return moveData(*this);
}

Expression Expression::operator-(double d) const
{
    data().constant -= d;
    return moveData(*this);
}

// Reads f through its own pointer and invalidates only *this; e + e is allowed.
Expression Expression::operator+(Expression const& f) const { return addExpression(*this, f, 1.0); }
Expression Expression::operator-(Expression const& f) const { return addExpression(*this, f, -1.0); }

// addExpression moves *this's handle into its result; assigning that result back gives *this its
// extended Data again. The rvalue overloads read f exactly as the lvalue ones do.
Expression& Expression::operator+=(Expression&& f)
{
    *this = addExpression(*this, f, 1.0);
    return *this;
}

Expression& Expression::operator+=(Expression const& f)
{
    *this = addExpression(*this, f, 1.0);
    return *this;
}

Expression& Expression::operator-=(Expression&& f)
{
    *this = addExpression(*this, f, -1.0);
    return *this;
}

Expression& Expression::operator-=(Expression const& f)
{
    *this = addExpression(*this, f, -1.0);
    return *this;
}

Expression operator*(double d, Expression const& e) { return e * d; }
Expression operator+(double d, Expression const& e) { return e + d; }
// Negates e, which invalidates e, then adds d: 5 - (x + 2) becomes -x - 2 + 5 = -x + 3.
Expression operator-(double d, Expression const& e) { return ((-1.0) * e) + d; }

// Works on the shared Data, so every handle to it sees the sorted, merged terms.
void sanitize(Expression const& e)
{
    Data& data = e.data();
    model::mergeLikeTerms(data.masterExpr);
    model::mergeLikeTerms(data.subproblemExpr);
    model::mergeLikeTerms(data.vertexTerms);
    model::mergeLikeTerms(data.edgeTerms);
}

// A merge walk over the two vectors, both sorted by graph id. Each round takes the smallest graph
// id left in either vector and drains the run of vertex and edge terms with that id. none is the
// id of an exhausted vector. Example: vertex graph ids [1, 1, 3] and edge graph ids [1, 2] give
// graph 1 with two vertex terms and one edge term, graph 2 with one edge term, and graph 3 with
// one vertex term.
std::unordered_map<GraphId, LinearGraphExpr> createGraphExprs(Expression const& e)
{
    constexpr std::uint32_t none = 0xFFFFFFFFu;
    Data const& data = e.data();
    auto const& vertices = data.vertexTerms;
    auto const& edges = data.edgeTerms;
    std::unordered_map<GraphId, LinearGraphExpr> result;
    std::size_t v = 0;
    std::size_t a = 0;
    while (true)
    {
        std::uint32_t const gv = v < vertices.size() ? toUnderlying(vertices[v].item.graphId) : none;
        std::uint32_t const ga = a < edges.size() ? toUnderlying(edges[a].item.graphId) : none;
        std::uint32_t const g = std::min(gv, ga);
        if (g == none)
            break;
        LinearGraphExpr expr;
        while (v < vertices.size() && toUnderlying(vertices[v].item.graphId) == g)
            expr.vertexTerms.push_back(vertices[v++]);
        while (a < edges.size() && toUnderlying(edges[a].item.graphId) == g)
            expr.edgeTerms.push_back(edges[a++]);
        result.emplace(GraphId{g}, std::move(expr));
    }
    return result;
}

// lhs - rhs moves lhs's Data into e, so lhs ends invalid and rhs is only read. The constant then
// moves across: x + 3 <= 5 gives x - 2, so rhsValue is 2 and the constraint is x <= 2.
IConstraint createConstraint(Expression const& lhs, Expression const& rhs, IConstraint::Sense sense)
{
    Expression e = lhs - rhs;
    sanitize(e);
    Data& data = e.data();
    double const rhsValue = -data.constant;
    // Grouping copies the vertex and edge terms, which are already sorted by sanitize. The master
    // and subproblem vectors are then moved out with std::exchange, while e's vertex and edge
    // vectors die with e.
    auto graphExprs = createGraphExprs(e);
    IConstraint constraint(IConstraint::unassignedId, std::exchange(data.masterExpr, {}),
                           std::exchange(data.subproblemExpr, {}), std::move(graphExprs), sense, rhsValue, false);
    constraint.owner = data.owner;
    return constraint;
}

// Comparisons with an Expression on the left.
#define ZERBIN_EXPRESSION_COMPARISONS(OP, SENSE)                                                                    \
    IConstraint Expression::operator OP(Expression const& rhs) const                                               \
    {                                                                                                              \
        return createConstraint(*this, rhs, IConstraint::Sense::SENSE);                                            \
    }                                                                                                              \
    IConstraint Expression::operator OP(IVariable const& rhs) const { return *this OP Expression(rhs); }           \
    IConstraint Expression::operator OP(ISubproblem const& rhs) const { return *this OP Expression(rhs); }         \
    IConstraint Expression::operator OP(IVertex const& rhs) const { return *this OP Expression(rhs); }             \
    IConstraint Expression::operator OP(IEdge const& rhs) const { return *this OP Expression(rhs); }               \
    IConstraint Expression::operator OP(double rhs) const { return *this OP Expression(rhs); }                     \
    IConstraint operator OP(double d, Expression const& rhs) { return Expression(d) OP rhs; }                      \
    IConstraint operator OP(double d, IVariable const& rhs) { return Expression(d) OP Expression(rhs); }           \
    IConstraint operator OP(double d, ISubproblem const& rhs) { return Expression(d) OP Expression(rhs); }         \
    IConstraint operator OP(double d, IVertex const& rhs) { return Expression(d) OP Expression(rhs); }             \
    IConstraint operator OP(double d, IEdge const& rhs) { return Expression(d) OP Expression(rhs); }

// Each expansion funnels every overload into createConstraint. In d OP rhs the temporary
// Expression(d) is the side that is invalidated, so rhs stays valid: 3 <= x + y becomes -x - y +
// 3, which is -x - y <= -3.
ZERBIN_EXPRESSION_COMPARISONS(<=, LessEqual)
ZERBIN_EXPRESSION_COMPARISONS(>=, GreaterEqual)
ZERBIN_EXPRESSION_COMPARISONS(==, Equal)
#undef ZERBIN_EXPRESSION_COMPARISONS

// The operators of the four item records, identical for each.
#define ZERBIN_ITEM_COMPARISONS(X, OP)                                                                              \
    IConstraint X::operator OP(Expression const& rhs) const { return Expression(*this) OP rhs; }                   \
    IConstraint X::operator OP(IVariable const& rhs) const { return Expression(*this) OP Expression(rhs); }        \
    IConstraint X::operator OP(ISubproblem const& rhs) const { return Expression(*this) OP Expression(rhs); }      \
    IConstraint X::operator OP(IVertex const& rhs) const { return Expression(*this) OP Expression(rhs); }          \
    IConstraint X::operator OP(IEdge const& rhs) const { return Expression(*this) OP Expression(rhs); }            \
    IConstraint X::operator OP(double rhs) const { return Expression(*this) OP Expression(rhs); }

#define ZERBIN_DEFINE_ITEM_OPERATORS(X)                                                                             \
    Expression X::operator*(double d) const { return Expression(singleTerm(*this, d)); }                           \
    Expression X::operator+(double d) const { return Expression(*this) + d; }                                      \
    Expression X::operator-(double d) const { return Expression(*this) - d; }                                      \
    Expression X::operator+(IVariable const& y) const { return Expression(*this) + y; }                            \
    Expression X::operator+(ISubproblem const& y) const { return Expression(*this) + y; }                          \
    Expression X::operator+(IVertex const& y) const { return Expression(*this) + y; }                              \
    Expression X::operator+(IEdge const& y) const { return Expression(*this) + y; }                                \
    Expression X::operator-(IVariable const& y) const { return Expression(*this) - y; }                            \
    Expression X::operator-(ISubproblem const& y) const { return Expression(*this) - y; }                          \
    Expression X::operator-(IVertex const& y) const { return Expression(*this) - y; }                              \
    Expression X::operator-(IEdge const& y) const { return Expression(*this) - y; }                                \
    Expression X::operator+(Expression const& e) const { return e + *this; }                                       \
    Expression X::operator-(Expression const& e) const { return ((-1.0) * e) + *this; }                            \
    Expression operator*(double d, X const& x) { return x * d; }                                                   \
    Expression operator+(double d, X const& x) { return x + d; }                                                   \
    Expression operator-(double d, X const& x) { return ((-1.0) * x) + d; }                                        \
    ZERBIN_ITEM_COMPARISONS(X, <=)                                                                                 \
    ZERBIN_ITEM_COMPARISONS(X, >=)                                                                                 \
    ZERBIN_ITEM_COMPARISONS(X, ==)

ZERBIN_DEFINE_ITEM_OPERATORS(IVariable)
ZERBIN_DEFINE_ITEM_OPERATORS(ISubproblem)
ZERBIN_DEFINE_ITEM_OPERATORS(IVertex)
ZERBIN_DEFINE_ITEM_OPERATORS(IEdge)
#undef ZERBIN_DEFINE_ITEM_OPERATORS
#undef ZERBIN_ITEM_COMPARISONS
}  // namespace zerbin
