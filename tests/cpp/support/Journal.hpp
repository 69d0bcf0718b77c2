#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace zerbin::test
{
/// A list of events that test doubles write as they happen (destruction, calls), from any thread,
/// so that a test can check what happened and in which order.
template <class Entry = std::string> class Journal
{
public:
    void add(Entry entry)
    {
        std::lock_guard lock(mutex);
        entries.push_back(std::move(entry));
    }
    /// The events so far, which the journal forgets.
    std::vector<Entry> take()
    {
        std::lock_guard lock(mutex);
        return std::exchange(entries, {});
    }

private:
    std::mutex mutex;
    std::vector<Entry> entries;
};
}  // namespace zerbin::test
