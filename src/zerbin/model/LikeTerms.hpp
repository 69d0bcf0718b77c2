#pragma once

#include "model/ITerm.hpp"
#include "model/IEdge.hpp"
#include "model/IVertex.hpp"
#include "model/Ids.hpp"

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <vector>

/// The one rule for terms that name the same item twice: they count as one term, the sum of their
/// coefficients. The expression operators and the sign test on resource-free graphs both read a row
/// this way.
namespace zerbin::model
{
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

/// Sums the terms that name one item into one, in place: the terms end up ordered by item, each
/// item once. Like terms are summed in the order of their coefficients, so the sum does not depend
/// on the order in which a row was written.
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
    for (std::size_t r = 1; r < terms.size(); ++r)
    {
        if (termKey(terms[r]) == termKey(terms[w]))
            terms[w].coeff += terms[r].coeff;
        else
            terms[++w] = terms[r];
    }
    terms.erase(terms.begin() + static_cast<std::ptrdiff_t>(w + 1), terms.end());
}
}  // namespace zerbin::model
