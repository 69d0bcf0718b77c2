#pragma once

#include "model/ITerm.hpp"
#include "model/IEdge.hpp"
#include "model/IVertex.hpp"
#include "model/Ids.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

/// The one rule for terms that name the same item twice: they count as one term, the sum of their
/// coefficients, and a sum that is only the rounding of its terms is 0. The expression operators,
/// the conversion of a row to the solver's form, the sign test on resource-free graphs and the
/// rewriting of rows onto reduced graphs all read a row this way.
namespace zerbin::model
{
/// Like terms whose sum is at most this many units of roundoff of their largest coefficient per
/// term summed cancel: such a sum is what is left of coefficients written in decimals and summed
/// in binary (0.1 + 0.2 - 0.3 leaves 5.55e-17), not a coefficient, and kept it would set the row's
/// scale and turn the row into one on that item alone. Each term carries at most half a unit of its
/// own rounding and each addition about one more, so a few units per term hold every such sum,
/// while a coefficient meant to be small lies orders of magnitude above.
inline constexpr double likeTermsRoundoff = 4.0;

/// The sum of the coefficients one item receives in a row. A sum of two or more terms that is no
/// larger than likeTermsRoundoff units of roundoff of the largest of them per term is 0:
/// the terms cancel. A single term is its coefficient, and a NaN or infinite one stays as it is.
class LikeTermSum
{
public:
    LikeTermSum() = default;
    explicit LikeTermSum(double coeff) noexcept { add(coeff); }

    void add(double coeff) noexcept
    {
        sum_ = count_ == 0 ? coeff : sum_ + coeff;  // a lone -0.0 stays -0.0
        largest_ = std::max(largest_, std::fabs(coeff));
        ++count_;
    }

    [[nodiscard]] double value() const noexcept
    {
        if (count_ < 2 || !std::isfinite(largest_))
            return sum_;
        double const roundoff = likeTermsRoundoff * static_cast<double>(count_)
                                * std::numeric_limits<double>::epsilon() * largest_;
        return std::fabs(sum_) <= roundoff ? 0.0 : sum_;
    }

private:
    double sum_ = 0.0;
    double largest_ = 0.0;
    std::size_t count_ = 0;
};

/// A total order on doubles (IEEE totalOrder), so that NaN coefficients cannot break the sort.
inline bool coeffLess(double a, double b) noexcept
{
    return std::strong_order(a, b) < 0;
}

/// The item a term names, as one number.
inline std::uint64_t termKey(ITerm<VariableId> const& t) noexcept { return toUnderlying(t.item); }
inline std::uint64_t termKey(ITerm<SubproblemId> const& t) noexcept { return toUnderlying(t.item); }
inline std::uint64_t termKey(ITerm<IVertex> const& t) noexcept
{
    return (std::uint64_t{toUnderlying(t.item.graphId)} << 32) | toUnderlying(t.item.id);
}
inline std::uint64_t termKey(ITerm<IEdge> const& t) noexcept
{
    return (std::uint64_t{toUnderlying(t.item.graphId)} << 32) | toUnderlying(t.item.id);
}

/// Sums the terms that name one item into one, in place (LikeTermSum): the terms end up ordered by
/// item, each item once; a term whose like terms cancel stays with coefficient 0. Like terms are
/// summed in the order of their coefficients, so the sum does not depend on the order in which a
/// row was written.
template <class Term> void mergeLikeTerms(std::vector<Term>& terms)
{
    if (terms.size() < 2)
        return;
    std::sort(terms.begin(), terms.end(), [](Term const& a, Term const& b) {
        auto const ka = termKey(a);
        auto const kb = termKey(b);
        return ka != kb ? ka < kb : coeffLess(a.coeff, b.coeff);
    });
    std::size_t w = 0;
    LikeTermSum sum(terms[0].coeff);
    for (std::size_t r = 1; r < terms.size(); ++r)
    {
        if (termKey(terms[r]) == termKey(terms[w]))
        {
            sum.add(terms[r].coeff);
            continue;
        }
        terms[w].coeff = sum.value();
        terms[++w] = terms[r];
        sum = LikeTermSum(terms[w].coeff);
    }
    terms[w].coeff = sum.value();
    terms.erase(terms.begin() + static_cast<std::ptrdiff_t>(w + 1), terms.end());
}
}  // namespace zerbin::model
