#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zerbin
{
/// A partial path of a labelling search. Forward: from the source to `vertex`, where service can
/// start at `resources` at the earliest. Backward: from `vertex` to the target, with service at
/// `vertex` starting at `resources` at the latest. `parent` is the label it was extended from (null
/// at the initial label), `cost` the scaled sum of its edges' reduced costs, `edge` the last edge
/// used (0xFFFFFFFF at the initial label).
template <bool dynamic, std::size_t N, class Resources, class VertexIdType, class CostType> struct Label
{
    static constexpr bool isDynamic = dynamic;
    static constexpr std::size_t numStaticResources = N;
    static constexpr VertexIdType noEdge = static_cast<VertexIdType>(0xFFFFFFFFu);
    using resources_type = Resources;
    using cost_type = CostType;

    Label const* parent = nullptr;
    CostType cost = 0;
    Resources resources{};
    VertexIdType vertex = 0;
    VertexIdType edge = noEdge;

    /// Order of backward two-resource labels: larger resource 0 first, then smaller cost, then
    /// larger resource 1.
    struct BackwardCompare
    {
        bool operator()(Label const& a, Label const& b) const noexcept
            requires(!dynamic && N == 2)
        {
            if (a.resources[0] != b.resources[0])
                return a.resources[0] > b.resources[0];
            if (a.cost != b.cost)
                return a.cost < b.cost;
            return a.resources[1] > b.resources[1];
        }
    };
};

/// Forward order of two-resource labels: resource 0, then cost, then resource 1, ascending.
template <class VertexIdType, class CostType>
std::weak_ordering operator<=>(Label<false, 2, std::array<int, 2>, VertexIdType, CostType> const& a,
                               Label<false, 2, std::array<int, 2>, VertexIdType, CostType> const& b) noexcept
{
    if (auto c = a.resources[0] <=> b.resources[0]; c != 0)
        return c;
    if (auto c = a.cost <=> b.cost; c != 0)
        return c;
    return a.resources[1] <=> b.resources[1];
}

template <class VertexIdType, class CostType>
bool operator==(Label<false, 2, std::array<int, 2>, VertexIdType, CostType> const& a,
                Label<false, 2, std::array<int, 2>, VertexIdType, CostType> const& b) noexcept
{
    return (a <=> b) == 0;
}

using Label1 = Label<false, 1, std::array<int, 1>, unsigned int, long>;
using Label2 = Label<false, 2, std::array<int, 2>, unsigned int, long>;
using LabelGeneral = Label<true, 0, std::vector<int>, unsigned int, long>;
}  // namespace zerbin
