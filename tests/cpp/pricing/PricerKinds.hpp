#pragma once

// The kinds of pricer that tests run one case on each of: the resource-free pricer, the label
// setting of the one-resource types and of General, and the bucket pricer.

#include <string>

namespace zerbin::test
{
enum class Kind
{
    Dijkstra,
    LabelSetting,
    General,
    Buckets
};

inline std::string nameOf(Kind kind)
{
    switch (kind)
    {
    case Kind::Dijkstra:
        return "Dijkstra";
    case Kind::LabelSetting:
        return "label setting";
    case Kind::General:
        return "general label setting";
    case Kind::Buckets:
        return "buckets";
    }
    return "?";
}
}  // namespace zerbin::test
