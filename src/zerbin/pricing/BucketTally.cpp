/*
 * Holds the single process-wide tally that each TallyCall adds its call to when it ends.
 */
#include "pricing/BucketTally.hpp"

namespace zerbin
{
BucketTally& bucketTally() noexcept
{
    // A function-local static is built once, on first call, even when threads race, and every
    // caller then shares it.
    static BucketTally tally;
    return tally;
}
}  // namespace zerbin
