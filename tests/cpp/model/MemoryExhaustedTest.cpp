// Allocation failures inside a solve leave named: the innermost stage that saw a bare std::bad_alloc
// names it, and a failure that already carries a name (the label budget's) keeps it.
#include "model/MemoryExhausted.hpp"
#include "pricing/PricingLimits.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdint>
#include <limits>
#include <new>
#include <string>

namespace zerbin
{
namespace
{
std::string textOf(void (*fail)())
{
    try
    {
        memory::naming("the outer stage", [&] { memory::naming("the inner stage", fail); });
    }
    catch (MemoryExhausted const& e)
    {
        return e.what();
    }
    catch (std::bad_alloc const& e)
    {
        return std::string("unnamed: ") + e.what();
    }
    return "no exception";
}

TEST(MemoryNaming, TheInnermostStageNamesABareFailureAndANamedOneKeepsItsName)
{
    EXPECT_EQ(textOf([] { throw std::bad_alloc(); }).rfind("Out of memory: could not allocate the inner stage "
                                                         "(std::bad_alloc)", 0),
              0u);
    EXPECT_EQ(textOf([] { throw LabelMemoryExhausted("the label memory budget of 5 bytes"); }),
              "the label memory budget of 5 bytes");
    EXPECT_EQ(textOf([] {}), "no exception");
    // What is not an allocation failure passes untouched.
    EXPECT_THROW(memory::naming("a stage", [] { throw std::runtime_error("other"); }), std::runtime_error);
    EXPECT_EQ(memory::naming("a stage", [] { return 7; }), 7);
}

TEST(MemoryNaming, TheAddressSpaceInUseIsReadAndTheLimitOnlyWhereThereIsOne)
{
    auto const inUse = memory::addressSpaceInUse();
    ASSERT_TRUE(inUse.has_value());
    EXPECT_GT(*inUse, 0);
    if (!memory::addressSpaceLimit())
    {
        EXPECT_FALSE(memory::addressSpaceHeadroom().has_value());
    }
}

TEST(MemoryNaming, AnAddressSpaceLimitOf2To63BytesOrMoreLeavesAllTheRoomThereIs)
{
    // Read as a signed count, such limits turned negative and left no room at all: no worker could
    // start, and the default label budget was a byte.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
    if (saved.rlim_max != RLIM_INFINITY)
        GTEST_SKIP() << "the hard address-space limit is below 2^63";
    constexpr auto most = std::numeric_limits<std::int64_t>::max();
    for (rlim_t const limit : {rlim_t{1} << 63, ~rlim_t{0} - (rlim_t{1} << 40), ~rlim_t{0} - (rlim_t{54} << 20) + 1,
                               (rlim_t{1} << 63) - 1})
    {
        rlimit set = saved;
        set.rlim_cur = limit;
        ASSERT_EQ(setrlimit(RLIMIT_AS, &set), 0) << limit;
        auto const read = memory::addressSpaceLimit();
        auto const room = memory::addressSpaceHeadroom();
        label_memory::readEnvironment();
        std::int64_t const budget = label_memory::limit();
        ASSERT_EQ(setrlimit(RLIMIT_AS, &saved), 0);
        ASSERT_TRUE(read.has_value()) << limit;
        EXPECT_EQ(*read, most) << limit;
        ASSERT_TRUE(room.has_value()) << limit;
        EXPECT_GT(*room, most / 2) << limit;
        // The budget is then half of physical memory, as without a limit.
        label_memory::readEnvironment();
        EXPECT_EQ(budget, label_memory::limit()) << limit;
    }
}
}  // namespace
}  // namespace zerbin
