// The trial copies of one fan-out: a copy that its reset brought back to the node's state serves
// the next evaluation; any other (reset refused or failed, evaluation failed) is dropped, so that no
// evaluation starts from what an earlier one left.
#include "ForwardingLp.hpp"

#include "bnp/TrialLps.hpp"
#include "support/LpTestSupport.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace zerbin::test
{
namespace
{
/// How a trial copy answers resetTrial, or what the evaluation on it does.
enum class Reset
{
    Done,
    Refused,
    Throws,
    EvaluationThrows
};

/// A trial copy with a serial number, whose reset answers as told.
class ScriptedCopy final : public ForwardingLp
{
public:
    ScriptedCopy(lp::LpInterface& inner, Reset reset, int serial) : ForwardingLp(inner), serial(serial), reset_(reset) {}

    bool resetTrial() override
    {
        if (reset_ == Reset::Throws)
            throw std::runtime_error("reset failed");
        return reset_ == Reset::Done;
    }

    int const serial;

private:
    Reset reset_;
};

/// The node: numbers the trial copies it makes.
class ScriptedNode final : public ForwardingLp
{
public:
    ScriptedNode(lp::LpInterface& inner, Reset reset) : ForwardingLp(inner), reset_(reset) {}

    std::unique_ptr<LpInterface> trialCopy() const override
    {
        return std::make_unique<ScriptedCopy>(inner(), reset_, ++copies);
    }

    mutable int copies = 0;

private:
    Reset reset_;
};

struct GiveBackCase
{
    char const* name;
    Reset reset;
    std::vector<int> serials;  // of the copies the evaluations ran on, in order
};

TEST(TrialLps, OnlyACopyBroughtBackToTheNodeServesAgain)
{
    std::vector<GiveBackCase> const cases{
        {"reset done", Reset::Done, {1, 1, 1}},
        {"reset refused", Reset::Refused, {1, 2, 3}},
        {"reset failed", Reset::Throws, {1, 2, 3}},
        {"evaluation failed", Reset::EvaluationThrows, {1, 2, 3}},
    };
    LpServices services;
    lp::LpHighs lp(services.logger, services.pool, services.deadline);
    for (auto const& c : cases)
    {
        ScriptedNode const node(lp, c.reset);
        TrialLps trials(node);
        std::vector<int> serials;
        for (std::size_t i = 0; i < c.serials.size(); ++i)
        {
            auto const run = [&](lp::LpInterface& copy) {
                serials.push_back(dynamic_cast<ScriptedCopy&>(copy).serial);
                if (c.reset == Reset::EvaluationThrows)
                    throw std::runtime_error("evaluation failed");
                return 0;
            };
            if (c.reset == Reset::EvaluationThrows)
                EXPECT_THROW(trials.evaluate(run), std::runtime_error) << c.name;
            else
                trials.evaluate(run);
        }
        EXPECT_EQ(serials, c.serials) << c.name;
        EXPECT_EQ(node.copies, c.serials.back()) << c.name;
    }
}
}  // namespace
}  // namespace zerbin::test
