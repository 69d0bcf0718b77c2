#include "model/Settings.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

using zerbin::Settings;

TEST(Settings, NamesCompareCaseInsensitivelyAndNothingElse)
{
    for (auto name : {"mipgap", "MIPGAP", "MipGap"})
    {
        Settings s;
        s.setParam(name, 0.5);
        EXPECT_DOUBLE_EQ(s.MIPGap, 0.5) << name;
    }
    Settings s;
    EXPECT_THROW(s.setParam(" MIPGap", 0.5), std::domain_error);
    EXPECT_FALSE(Settings::isSame("MIPGap", "MIP_Gap"));
}

TEST(Settings, TypeRouting)
{
    Settings s;
    s.setParam("Master_PrintTimingDetails", true);  // the field name is no key: ignored
    EXPECT_FALSE(s.Master_PrintTimingDetails);
    s.setParam("PrintTimingDetails", true);
    EXPECT_TRUE(s.Master_PrintTimingDetails);

    s.setParam("MIPGap", 0u);  // unsigned value for a double key
    EXPECT_DOUBLE_EQ(s.MIPGap, 0.0);

    s.setParam("timelimit", 4294967295u);
    EXPECT_EQ(s.TimeLimit, 4294967295u);

    try
    {
        s.setParam("TimeLimit", 60.0);  // double value for an unsigned key
        FAIL();
    }
    catch (std::domain_error const& e)
    {
        EXPECT_STREQ(e.what(), "Unknown parameter name, TimeLimit");
    }
    EXPECT_EQ(s.TimeLimit, 4294967295u);

    try
    {
        s.setParam("NoSuchKey", 3u);
        FAIL();
    }
    catch (std::domain_error const& e)
    {
        EXPECT_STREQ(e.what(), "Unknown parameter name, NoSuchKey");
    }
    s.setParam("NoSuchKey", true);  // ignored
}

TEST(Settings, UnsignedParameterNames)
{
    for (auto name : {"NumThreads", "timelimit", "Branch_NumStrongBranchCandidates", "TreeManager_PrintFreqency"})
        EXPECT_TRUE(Settings::isUnsignedParam(name)) << name;
    for (auto name : {"MIPGap", "Master_UnusedThreshold", "PrintTimingDetails", "Master_PrintOnlyRoot", "Time Limit"})
        EXPECT_FALSE(Settings::isUnsignedParam(name)) << name;
}
