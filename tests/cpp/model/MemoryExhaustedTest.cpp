// Allocation failures inside a solve leave named: the innermost stage that saw a bare std::bad_alloc
// names it, and a failure that already carries a name (the label budget's) keeps it.
#include "model/MemoryExhausted.hpp"
#include "pricing/PricingLimits.hpp"

#include <gtest/gtest.h>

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
}  // namespace
}  // namespace zerbin
