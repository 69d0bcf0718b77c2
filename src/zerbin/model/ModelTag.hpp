#pragma once

// Which model a user record belongs to. Ids are positions inside one model, so a vertex, edge,
// variable or subproblem of one model taken into another would silently name a different record
// there; every record a model stores carries the model's tag, and expressions and constraints carry
// the tag of the records they were built from, so that a mix is refused instead.

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zerbin
{
/// A model's tag; `none` marks records made outside any model (they fit every model).
enum class ModelTag : std::uint32_t
{
    none = 0
};

inline constexpr std::string_view foreignObjectMessage =
    "Object of another model: vertices, edges, variables, subproblems and constraints can only be used with the "
    "model that made them";

/// A tag no other model of this process has (none is never handed out).
inline ModelTag newModelTag() noexcept
{
    static std::atomic<std::uint32_t> last{0};
    std::uint32_t tag = last.fetch_add(1, std::memory_order_relaxed) + 1;
    if (tag == 0)  // after 2^32 models: skip none
        tag = last.fetch_add(1, std::memory_order_relaxed) + 1;
    return ModelTag{tag};
}

/// Whether a record with tag `item` may be used in the model tagged `model`.
constexpr bool fits(ModelTag item, ModelTag model) noexcept
{
    return item == ModelTag::none || model == ModelTag::none || item == model;
}

/// Throws std::invalid_argument (foreignObjectMessage) unless a record tagged `item` fits `model`.
inline void requireFits(ModelTag item, ModelTag model)
{
    if (!fits(item, model))
        throw std::invalid_argument(std::string(foreignObjectMessage));
}

/// The tag of a combination of records tagged `a` and `b`; std::invalid_argument when they come from
/// two different models.
inline ModelTag combine(ModelTag a, ModelTag b)
{
    requireFits(a, b);
    return a == ModelTag::none ? b : a;
}
}  // namespace zerbin
