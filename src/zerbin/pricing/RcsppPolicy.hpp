#pragma once

// What the owner of a bucket pricer fixes beyond what the pricer decides by itself.

#include <functional>
#include <vector>

namespace zerbin
{
/// Fixed choices of a bucket pricer (Rcspp.hpp) in place of its own: the defaults leave every
/// choice to the pricer, as the solver does; tests fix them to reach each path of the pricer.
struct RcsppPolicy
{
    /// Answer every call by label setting.
    bool labelSettingOnly = false;
    /// Hand every task to the pool from the first one on, as if tasks were long.
    bool poolEveryTask = false;
    /// Bucket steps, one per vertex, instead of the computed ones (read by initialize(); empty:
    /// computed).
    std::vector<int> steps;
    /// Runs before each bucket task with its vertex and kind (0 forward, 1 backward, 3 splice);
    /// what it throws fails the task.
    std::function<void(unsigned vertex, int kind)> beforeTask;
};
}  // namespace zerbin
