#pragma once

#include "model/IConstraint.hpp"
#include "model/IEdge.hpp"
#include "model/ISubproblem.hpp"
#include "model/ITerm.hpp"
#include "model/IVariable.hpp"
#include "model/IVertex.hpp"
#include "model/Ids.hpp"
#include "model/ModelTag.hpp"

#include <memory>
#include <string_view>
#include <vector>

namespace zerbin
{
/// A linear expression over master variables, subproblems, vertices and edges plus a constant,
/// written with the arithmetic operators of the user records. An Expression is a handle sharing one
/// Data: e + x appends to e's Data and returns a second handle to it, while operators that rewrite
/// the Data in place (e * d, e + d, e + f, ...) move it into the result and leave the left operand
/// without Data (invalid). Only clone() copies. Every operation but destruction, assignment,
/// moveData, isValid and clone throws std::domain_error (invalidMessage) on an invalid Expression.
/// An Expression carries the tag of the model its items come from; an operation that would mix
/// items of two models throws std::invalid_argument (foreignObjectMessage) and changes nothing.
/// Appending is amortised constant time per term: building an expression term by term is linear.
class Expression
{
public:
    struct Data
    {
        Data(std::vector<ITerm<VariableId>>&& masterExpr, std::vector<ITerm<SubproblemId>>&& subproblemExpr,
             std::vector<ITerm<IVertex>>&& vertexTerms, std::vector<ITerm<IEdge>>&& edgeTerms, double constant);
        explicit Data(std::vector<ITerm<VariableId>>&& terms);
        explicit Data(std::vector<ITerm<SubproblemId>>&& terms);
        explicit Data(std::vector<ITerm<IVertex>>&& terms);
        explicit Data(std::vector<ITerm<IEdge>>&& terms);
        explicit Data(double constant);

        std::vector<ITerm<VariableId>> masterExpr;
        std::vector<ITerm<SubproblemId>> subproblemExpr;
        std::vector<ITerm<IVertex>> vertexTerms;
        std::vector<ITerm<IEdge>> edgeTerms;
        double constant = 0.0;
        ModelTag owner = ModelTag::none;  ///< the model of the items; none while there are none
    };

    static constexpr std::string_view invalidMessage = "Invalid Expression: its terms were moved into another "
                                                       "expression or constraint";
    static constexpr std::string_view cloneInvalidMessage = "Cannot clone invalid Expression";

    Expression() : Expression(0.0) {}
    explicit Expression(double constant);
    explicit Expression(IVariable const& x);
    explicit Expression(ISubproblem const& x);
    explicit Expression(IVertex const& x);
    explicit Expression(IEdge const& x);
    Expression(std::vector<ITerm<VariableId>>&& masterExpr, std::vector<ITerm<SubproblemId>>&& subproblemExpr,
               std::vector<ITerm<IVertex>>&& vertexTerms, std::vector<ITerm<IEdge>>&& edgeTerms, double constant);
    /// Adopts a Data (shared with whoever else holds it); a null pointer gives an invalid Expression.
    explicit Expression(std::shared_ptr<Data> data) noexcept : data_(std::move(data)) {}

    Expression(Expression const&) = default;
    Expression(Expression&&) noexcept = default;
    Expression& operator=(Expression const&) = default;
    Expression& operator=(Expression&&) noexcept = default;
    ~Expression() = default;

    [[nodiscard]] bool isValid() const noexcept { return data_ != nullptr; }
    /// The shared Data; throws std::domain_error when invalid.
    [[nodiscard]] Data& data() const;
    /// The handle itself (null when invalid).
    [[nodiscard]] std::shared_ptr<Data> const& dataPtr() const noexcept { return data_; }

    /// A new, independent Expression with copies of the terms and the constant.
    [[nodiscard]] Expression clone() const;

    // e + x, e - x: append to this Data and return a second handle to it (this stays valid).
    Expression operator+(IVariable const& x) const;
    Expression operator+(ISubproblem const& x) const;
    Expression operator+(IVertex const& x) const;
    Expression operator+(IEdge const& x) const;
    Expression operator-(IVariable const& x) const;
    Expression operator-(ISubproblem const& x) const;
    Expression operator-(IVertex const& x) const;
    Expression operator-(IEdge const& x) const;

    // Scale, shift or extend this Data in place and move it into the result (this becomes invalid).
    Expression operator*(double d) const;
    Expression operator+(double d) const;
    Expression operator-(double d) const;
    /// f's terms and constant as they stood before the call are appended; f is unchanged.
    Expression operator+(Expression const& f) const;
    Expression operator-(Expression const& f) const;

    // This keeps (and extends) its own Data; f is unchanged in every overload.
    Expression& operator+=(Expression&& f);
    Expression& operator+=(Expression const& f);
    Expression& operator-=(Expression&& f);
    Expression& operator-=(Expression const& f);

    // Comparisons build a constraint from this - rhs; this becomes invalid, rhs is only read.
    IConstraint operator<=(Expression const& rhs) const;
    IConstraint operator<=(IVariable const& rhs) const;
    IConstraint operator<=(ISubproblem const& rhs) const;
    IConstraint operator<=(IVertex const& rhs) const;
    IConstraint operator<=(IEdge const& rhs) const;
    IConstraint operator<=(double rhs) const;
    IConstraint operator>=(Expression const& rhs) const;
    IConstraint operator>=(IVariable const& rhs) const;
    IConstraint operator>=(ISubproblem const& rhs) const;
    IConstraint operator>=(IVertex const& rhs) const;
    IConstraint operator>=(IEdge const& rhs) const;
    IConstraint operator>=(double rhs) const;
    IConstraint operator==(Expression const& rhs) const;
    IConstraint operator==(IVariable const& rhs) const;
    IConstraint operator==(ISubproblem const& rhs) const;
    IConstraint operator==(IVertex const& rhs) const;
    IConstraint operator==(IEdge const& rhs) const;
    IConstraint operator==(double rhs) const;

private:
    friend Expression moveData(Expression const& e) noexcept;

    // Mutable because the const operators hand this Data on (the shared Data, not the handle, is
    // the value).
    mutable std::shared_ptr<Data> data_;
};

/// The result takes over e's handle; e is left invalid (an invalid e gives an invalid result).
Expression moveData(Expression const& e) noexcept;

/// Sorts every term vector of e's Data by item (vertex and edge terms by graph id first) and then
/// coefficient, and merges like terms by summing their coefficients; zero terms stay.
void sanitize(Expression const& e);

// Operators with a number on the left.
Expression operator*(double d, Expression const& e);
Expression operator+(double d, Expression const& e);
Expression operator-(double d, Expression const& e);
Expression operator*(double d, IVariable const& x);
Expression operator*(double d, ISubproblem const& x);
Expression operator*(double d, IVertex const& x);
Expression operator*(double d, IEdge const& x);
Expression operator+(double d, IVariable const& x);
Expression operator+(double d, ISubproblem const& x);
Expression operator+(double d, IVertex const& x);
Expression operator+(double d, IEdge const& x);
Expression operator-(double d, IVariable const& x);
Expression operator-(double d, ISubproblem const& x);
Expression operator-(double d, IVertex const& x);
Expression operator-(double d, IEdge const& x);

IConstraint operator<=(double d, Expression const& rhs);
IConstraint operator<=(double d, IVariable const& rhs);
IConstraint operator<=(double d, ISubproblem const& rhs);
IConstraint operator<=(double d, IVertex const& rhs);
IConstraint operator<=(double d, IEdge const& rhs);
IConstraint operator>=(double d, Expression const& rhs);
IConstraint operator>=(double d, IVariable const& rhs);
IConstraint operator>=(double d, ISubproblem const& rhs);
IConstraint operator>=(double d, IVertex const& rhs);
IConstraint operator>=(double d, IEdge const& rhs);
IConstraint operator==(double d, Expression const& rhs);
IConstraint operator==(double d, IVariable const& rhs);
IConstraint operator==(double d, ISubproblem const& rhs);
IConstraint operator==(double d, IVertex const& rhs);
IConstraint operator==(double d, IEdge const& rhs);

/// The constraint lhs - rhs (sense) 0 in canonical form: terms sorted and merged, constant moved to
/// the right-hand side, id 4294967295, not lazy. Takes over lhs's Data (lhs invalid); reads rhs.
IConstraint createConstraint(Expression const& lhs, Expression const& rhs, IConstraint::Sense sense);

/// Groups e's vertex and edge terms by graph; they must be sorted by graph id (as sanitize leaves
/// them). Copies the terms; e is unchanged.
std::unordered_map<GraphId, LinearGraphExpr> createGraphExprs(Expression const& e);
}  // namespace zerbin
