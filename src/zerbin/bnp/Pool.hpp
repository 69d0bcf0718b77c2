#pragma once

#include <unordered_map>
#include <vector>

namespace zerbin
{
class Logger;
namespace concurrency
{
class ThreadPool;
}

/// The records of one kind (rows or columns) that ever entered the master, addressed by a pool
/// index that never changes, with the maps to the model id they came from and to their current
/// LP index. Records are only appended.
template <class Record, class Id> class Pool
{
public:
    Pool(Logger& logger_, concurrency::ThreadPool& pool_) : logger(logger_), pool(pool_) {}

    Logger& logger;
    concurrency::ThreadPool& pool;
    std::vector<Record> records;
    std::unordered_map<Id, unsigned> idToIndex;
    std::unordered_map<unsigned, Id> indexToId;
    std::unordered_map<int, unsigned> lpIndexToIndex;
    std::unordered_map<unsigned, int> indexToLpIndex;
};
}  // namespace zerbin
