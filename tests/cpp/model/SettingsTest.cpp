/*
 * Tests how Settings takes parameters by name. Names match with letter case ignored and nothing
 * else, values are routed to double, unsigned or bool keys by their C++ type, and an unknown name
 * or a value of the wrong kind raises domain_error. Its message echoes the name as given and adds
 * either the nearest known key or the kind that key takes. The static helpers isSame,
 * isUnsignedParam and nearestName are checked directly.
 */
#include "model/Settings.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>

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
    // A leading space or an inserted underscore is not ignored, so neither spelling matches.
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

    // An unsigned value is accepted for a double key.
    s.setParam("MIPGap", 0u);  // unsigned value for a double key
    EXPECT_DOUBLE_EQ(s.MIPGap, 0.0);

    // The largest unsigned value is kept intact for a count key.
    s.setParam("timelimit", 4294967295u);
    EXPECT_EQ(s.TimeLimit, 4294967295u);

    try
    {
        s.setParam("TimeLimit", 60.0);  // double value for an unsigned key
        FAIL();
    }
    catch (std::domain_error const& e)
    {
        EXPECT_STREQ(e.what(), "Unknown parameter name, TimeLimit (TimeLimit is a count: give it an int, not a float)");
    }
    // The refused double leaves the earlier value in place.
    EXPECT_EQ(s.TimeLimit, 4294967295u);

    try
    {
        // An unknown name throws for an unsigned value, while the same name with a bool value is
        // passed over silently below.
        s.setParam("NoSuchKey", 3u);
        FAIL();
    }
    catch (std::domain_error const& e)
    {
        std::string const text = e.what();
        EXPECT_TRUE(text.starts_with("Unknown parameter name, NoSuchKey (did you mean ")) << text;
    }
    s.setParam("NoSuchKey", true);  // ignored
}

TEST(Settings, UnsignedParameterNames)
{
    // The check ignores case and uses the keys' own spelling, as in PrintFreqency; a name with a
    // space inside is no key.
    for (auto name : {"NumThreads", "timelimit", "Branch_NumStrongBranchCandidates", "TreeManager_PrintFreqency"})
        EXPECT_TRUE(Settings::isUnsignedParam(name)) << name;
    for (auto name : {"MIPGap", "Master_UnusedThreshold", "PrintTimingDetails", "Master_PrintOnlyRoot", "Time Limit"})
        EXPECT_FALSE(Settings::isUnsignedParam(name)) << name;
}

TEST(Settings, AnUnknownNameIsAnsweredWithTheNearestOne)
{
    // Names spelt as in English, and other slips, each one step or two from the name meant; the
    // case of the letters is no step.
    std::pair<char const*, char const*> const slips[] = {
        {"Master_PrintFrequency", "Master_PrintFreqency"},
        {"Master_SepFrequency", "Master_SepFreqency"},
        {"Master_MinRowInactivity", "Master_MinRowInactity"},
        {"Master_MinColInactivity", "Master_MinColInactity"},
        {"treemanager_printfrequency", "TreeManager_PrintFreqency"},
        {"PrimalHeu_DivePrintFrequency", "PrimalHeu_DivePrintFreqency"},
        {"NumThread", "NumThreads"},
        {"MIPGapAbsolute", "MIPGapAbs"},
        {"MIP_Gap", "MIPGap"},
    };
    for (auto const& [slip, meant] : slips)
    {
        // Each slip is one or two edits from the key, so nearestName returns the key as spelt in
        // the settings.
        EXPECT_EQ(Settings::nearestName(slip), meant) << slip;
        Settings s;
        try
        {
            s.setParam(slip, 1.0);
            ADD_FAILURE() << slip << " accepted";
        }
        catch (std::domain_error const& e)
        {
            // The hint closes the message as "(did you mean key?)".
            EXPECT_EQ(std::string(e.what()),
                      std::string("Unknown parameter name, ") + slip + " (did you mean " + meant + "?)");
        }
    }
    // A known name with a value of another kind is told the kind it takes.
    Settings s;
    try
    {
        s.setParam("master_printonlyroot", 1u);
        ADD_FAILURE() << "a count for a flag accepted";
    }
    catch (std::domain_error const& e)
    {
        // The name is echoed in lower case as given, while the hint uses the key's own spelling
        // and says a flag takes True or False.
        EXPECT_STREQ(e.what(), "Unknown parameter name, master_printonlyroot (Master_PrintOnlyRoot is a flag: give it "
                               "True or False)");
    }
}
