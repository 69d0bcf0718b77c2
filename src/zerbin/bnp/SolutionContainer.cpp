#include "bnp/SolutionContainer.hpp"

#include <algorithm>
#include <mutex>

namespace zerbin
{
Solution const& SolutionContainer::emplace(Solution&& s)
{
    std::size_t searched = 0;
    {
        std::shared_lock<std::shared_mutex> lock(mutex_);
        for (auto const& stored : solutions_)
            if ((s <=> stored) == 0)
                return stored;
        searched = solutions_.size();
    }
    std::unique_lock<std::shared_mutex> lock(mutex_);
    if (unbounded_)
    {
        refused_.clear();
        refused_.push_back(std::move(s));
        return refused_.back();
    }
    // Solutions another thread added between the two locks are searched too, so two threads
    // cannot both store the same solution.
    for (std::size_t i = searched; i < solutions_.size(); ++i)
        if ((s <=> solutions_[i]) == 0)
            return solutions_[i];
    solutions_.push_back(std::move(s));
    sorted_ = false;
    return solutions_.back();
}

void SolutionContainer::markUnbounded()
{
    std::unique_lock<std::shared_mutex> lock(mutex_);
    unbounded_ = true;
    solutions_.clear();
    sorted_ = true;
}

bool SolutionContainer::isUnbounded() const
{
    std::shared_lock<std::shared_mutex> lock(mutex_);
    return unbounded_;
}

std::size_t SolutionContainer::size() const
{
    std::shared_lock<std::shared_mutex> lock(mutex_);
    return solutions_.size();
}

bool SolutionContainer::empty() const
{
    std::shared_lock<std::shared_mutex> lock(mutex_);
    return solutions_.empty();
}

void SolutionContainer::sort()
{
    std::unique_lock<std::shared_mutex> lock(mutex_);
    if (sorted_)
        return;
    std::sort(solutions_.begin(), solutions_.end(),
              [](Solution const& a, Solution const& b) { return Solution::compareExact(a, b) < 0; });
    sorted_ = true;
}
}  // namespace zerbin
