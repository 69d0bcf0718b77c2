/*
 * Lets the four item records take part in expression syntax, since each record's body expands
 * ZERBIN_ITEM_OPERATORS: x * 2.0 and x + y yield an Expression, and x <= 3.0 yields an
 * IConstraint. Calling any of these operators needs Expression and IConstraint to be complete
 * types, so code that uses them must include those headers itself.
 */
#pragma once

// Declares, inside one of the four item records (IVariable, ISubproblem, IVertex, IEdge), the
// arithmetic operators that turn the item into an Expression and the comparisons that turn it into
// an IConstraint. The records share the exact same operator set, so it is spelled out once here.
// Definitions are in ItemOperators.cpp.

namespace zerbin
{
// These are only declared here. The macro uses these types only as parameter and by-value return
// types, which member declarations allow while the types are incomplete, so a record header that
// includes this file does not need Expression.hpp or IConstraint.hpp.
class Expression;
struct IConstraint;
// All four records are named because each record's operators accept any of the four as the right
// operand.
struct IVariable;
struct ISubproblem;
struct IVertex;
struct IEdge;
}  // namespace zerbin

// Expand it with no trailing semicolon inside the body of a struct in namespace zerbin, where the
// unqualified names resolve; the last declaration supplies its own semicolon. The record is always
// the left operand, and the right operand is a double, a record or an Expression. No form has the
// double on the left (such as 2.0 * x), and none multiplies two records, so whatever these
// operators build stays linear. Every operator is const, so it only reads the record.
#define ZERBIN_ITEM_OPERATORS                                                                              \
    Expression operator*(double d) const;                                                                  \
    Expression operator+(double d) const;                                                                  \
    Expression operator-(double d) const;                                                                  \
    Expression operator+(IVariable const& y) const;                                                        \
    Expression operator+(ISubproblem const& y) const;                                                      \
    Expression operator+(IVertex const& y) const;                                                          \
    Expression operator+(IEdge const& y) const;                                                            \
    Expression operator-(IVariable const& y) const;                                                        \
    Expression operator-(ISubproblem const& y) const;                                                      \
    Expression operator-(IVertex const& y) const;                                                          \
    Expression operator-(IEdge const& y) const;                                                            \
    /* x + e appends to e's own Data (e stays valid); x - e consumes e. */                                 \
    Expression operator+(Expression const& e) const;                                                       \
    Expression operator-(Expression const& e) const;                                                       \
    IConstraint operator<=(Expression const& rhs) const;                                                   \
    IConstraint operator<=(IVariable const& rhs) const;                                                    \
    IConstraint operator<=(ISubproblem const& rhs) const;                                                  \
    IConstraint operator<=(IVertex const& rhs) const;                                                      \
    IConstraint operator<=(IEdge const& rhs) const;                                                        \
    IConstraint operator<=(double rhs) const;                                                              \
    IConstraint operator>=(Expression const& rhs) const;                                                   \
    IConstraint operator>=(IVariable const& rhs) const;                                                    \
    IConstraint operator>=(ISubproblem const& rhs) const;                                                  \
    IConstraint operator>=(IVertex const& rhs) const;                                                      \
    IConstraint operator>=(IEdge const& rhs) const;                                                        \
    IConstraint operator>=(double rhs) const;                                                              \
    /* Builds a constraint; it never compares. */                                                          \
    IConstraint operator==(Expression const& rhs) const;                                                   \
    IConstraint operator==(IVariable const& rhs) const;                                                    \
    IConstraint operator==(ISubproblem const& rhs) const;                                                  \
    IConstraint operator==(IVertex const& rhs) const;                                                      \
    IConstraint operator==(IEdge const& rhs) const;                                                        \
    IConstraint operator==(double rhs) const;
