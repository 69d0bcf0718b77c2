#pragma once

// A small user model shared by the expression and constraint tests, and a compact text form of
// expressions and constraints so that expected canonical forms can be written as table rows.

#include "model/IModel.hpp"

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace zerbin::test
{
// Graph 0: edges e0 (0,1), e1 (1,2), e2 (2,4), so vertices 0..4. Graph 1: edge a0 (0,1).
// Variables x (id 0) and y (id 1); subproblems s0 on graph 0 and s1 on graph 1.
struct SmallModel
{
    IModel model;
    IGraph const& g0;
    IGraph const& g1;
    IVariable const& x;
    IVariable const& y;
    ISubproblem const& s0;
    ISubproblem const& s1;

    SmallModel()
        : g0(model.addGraph({1.0, 2.0, 3.0},
                            {IEdge{EdgeId{0}, VertexId{0}, VertexId{1}, GraphId{9}},
                             IEdge{EdgeId{1}, VertexId{1}, VertexId{2}, GraphId{9}},
                             IEdge{EdgeId{2}, VertexId{2}, VertexId{4}, GraphId{9}}},
                            {})),
          g1(model.addGraph({1.0}, {IEdge{EdgeId{0}, VertexId{0}, VertexId{1}, GraphId{9}}}, {})),
          x(model.addVariable(1.0, 0.0, 1.0, IVariable::Domain::Binary)),
          y(model.addVariable(2.0, 0.0, 5.0, IVariable::Domain::Integer)),
          s0(model.addSubproblem(g0, VertexId{0}, VertexId{4}, 1.0, 0.0, 3.0, IVariable::Domain::Integer)),
          s1(model.addSubproblem(g1, VertexId{0}, VertexId{1}, 1.0, 0.0, 3.0, IVariable::Domain::Integer))
    {
    }

    IVertex const& v(unsigned i) const { return g0.vertices.at(i); }
    IEdge const& e(unsigned i) const { return g0.edges.at(i); }
    IEdge const& a0() const { return g1.edges.at(0); }
};

// Text forms built with streams only (string concatenation trips a false -Wrestrict in GCC 12).
inline void term(std::ostream& os, char kind, std::uint32_t id, double coeff)
{
    os << kind << id << ':' << coeff;
}

template <class Item> void graphTerm(std::ostream& os, char kind, ITerm<Item> const& t)
{
    os << kind << toUnderlying(t.item.graphId) << '.' << toUnderlying(t.item.id) << ':' << t.coeff;
}

class Joiner
{
public:
    std::ostream& next()
    {
        if (!first_)
            os_ << ' ';
        first_ = false;
        return os_;
    }
    std::string str() const { return os_.str(); }

private:
    std::ostringstream os_;
    bool first_ = true;
};

/// "x0:1 s1:-2 v0.4:3 e1.0:1 c=2": terms in storage order, then the constant.
inline std::string render(Expression::Data const& d)
{
    Joiner out;
    for (auto const& t : d.masterExpr)
        term(out.next(), 'x', toUnderlying(t.item), t.coeff);
    for (auto const& t : d.subproblemExpr)
        term(out.next(), 's', toUnderlying(t.item), t.coeff);
    for (auto const& t : d.vertexTerms)
        graphTerm(out.next(), 'v', t);
    for (auto const& t : d.edgeTerms)
        graphTerm(out.next(), 'e', t);
    out.next() << "c=" << d.constant;
    return out.str();
}

inline std::string render(Expression const& e)
{
    return e.isValid() ? render(e.data()) : std::string("<invalid>");
}

/// "x0:1 x1:-2 g0[v0.2:1 v0.4:1 |] g1[| e1.0:1] <= 4": master and subproblem terms, the graph
/// entries in ascending graph id (vertex terms | edge terms), the sense and the right-hand side.
inline std::string render(IConstraint const& c)
{
    Joiner out;
    for (auto const& t : c.masterExpr)
        term(out.next(), 'x', toUnderlying(t.item), t.coeff);
    for (auto const& t : c.subproblemExpr)
        term(out.next(), 's', toUnderlying(t.item), t.coeff);
    std::vector<GraphId> graphs;
    for (auto const& [g, expr] : c.graphExprs)
        graphs.push_back(g);
    std::sort(graphs.begin(), graphs.end());
    for (GraphId g : graphs)
    {
        auto const& expr = c.graphExprs.at(g);
        std::ostream& os = out.next();
        os << 'g' << toUnderlying(g) << '[';
        for (auto const& t : expr.vertexTerms)
        {
            graphTerm(os, 'v', t);
            os << ' ';
        }
        os << '|';
        for (auto const& t : expr.edgeTerms)
        {
            os << ' ';
            graphTerm(os, 'e', t);
        }
        os << ']';
    }
    char const* sense = c.sense == IConstraint::Sense::LessEqual      ? "<="
                        : c.sense == IConstraint::Sense::GreaterEqual ? ">="
                        : c.sense == IConstraint::Sense::Equal        ? "=="
                                                                      : "??";
    out.next() << sense << ' ' << c.rhs;
    return out.str();
}
}  // namespace zerbin::test
