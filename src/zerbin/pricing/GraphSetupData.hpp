#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zerbin
{
/// Per-vertex neighbourhood lists for neighbourhood-based label rules. No instance type of the
/// solver builds graph models with set-up data; the record exists for the neighbourhood rule.
struct GraphSetupData
{
    std::vector<std::vector<unsigned int>> neighbours;
};

/// A neighbourhood rule over one label resource (a bit set of visited neighbours); it takes part in
/// no solve.
struct NeighbourRule
{
    std::size_t resource = 0;
    std::string name;
    GraphSetupData* setupData = nullptr;
    std::vector<std::vector<unsigned int>> neighbourhoods;
};
}  // namespace zerbin
