// The tree cut by its deadline at any one of its looks at it (Deadline::afterReads, whatever the
// timing): strong branching, the dive and column generation stop, and the tree ends with its line.
#include "CutPoints.hpp"
#include "TreeTestSupport.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

namespace zerbin::test
{
namespace
{
using Domain = model::Variable::Domain;

TEST(DeadlineCut, TheTreeEndsWithItsLineWhereverTheDeadlinePasses)
{
    // min sum x over 6 binaries with sum 2 x >= 7: the tree branches, strong branching and the
    // dive evaluate candidates on LP clones. Cut at any read, the tree ends with one
    // "TreeManager: TimeLimit reached" line (none when it finished first), nothing of the tree
    // after it, and any solution it stored is a cover. Every dive line shows a bound that the
    // dive's LPs have (at least the root's 3.5), a step cut inside its LP's run too.
    auto const build = [](Harness& h) {
        model::LinearExpr<model::VariableId> terms;
        for (int i = 0; i < 6; ++i)
            terms.emplace_back(2.0, h.addVariable(1.0, 0.0, 1.0, Domain::Binary));
        h.addRow(7.0, inf, std::move(terms));
        h.settings.TreeManager_PrintFreqency = 1;
    };
    Harness uncut;
    build(uncut);
    uncut.deadline = Deadline();
    // The tree reads the deadline that the harness's LP was built with.
    auto tree = std::make_unique<TreeManager>(*uncut.logger, uncut.settings, uncut.deadline.start(), uncut.pool1,
                                              uncut.pool2, *uncut.lp, uncut.solutions, uncut.upper, uncut.lower,
                                              uncut.domains, uncut.graphModels, uncut.graphData, *uncut.dataMapper);
    tree->solve();
    tree.reset();
    std::uint64_t const reads = uncut.deadline.reads();
    EXPECT_TRUE(linesStartingWith(uncut.finishLog(), "critical|TreeManager: TimeLimit reached").empty());
    for (std::uint64_t const at : cutPoints(reads))
    {
        Harness h;
        build(h);
        h.deadline = Deadline::afterReads(at);
        {
            TreeManager cut(*h.logger, h.settings, h.deadline.start(), h.pool1, h.pool2, *h.lp, h.solutions, h.upper,
                            h.lower, h.domains, h.graphModels, h.graphData, *h.dataMapper);
            ASSERT_NO_THROW(cut.solve()) << "cut at read " << at;
        }
        for (std::size_t i = 0; i < h.solutions.size(); ++i)
            EXPECT_GE(h.solutions[i].cost, 4.0 - 1e-9) << "at " << at;
        std::string const log = h.finishLog();
        auto const lines = linesStartingWith(log, "critical|TreeManager: TimeLimit reached");
        EXPECT_LE(lines.size(), 1u) << "at " << at;
        auto const pos = log.find("critical|TreeManager: TimeLimit reached");
        if (pos != std::string::npos)
        {
            EXPECT_EQ(log.find("info|Node ", pos), std::string::npos) << "at " << at;
        }
        EXPECT_EQ(log.find("unbounded"), std::string::npos) << "at " << at;
        for (std::string const& line : linesStartingWith(log, "info|Dive "))
        {
            // The step lines ("Dive 0(2), ..."), not the dive's closing reason.
            auto const llb = line.find("LLB=");
            if (line.find("), GUB=") == std::string::npos)
                continue;
            ASSERT_NE(llb, std::string::npos) << line;
            EXPECT_GE(std::stod(line.substr(llb + 4)), 3.5 - 1e-9) << "at " << at << ": " << line;
        }
    }
}
}  // namespace
}  // namespace zerbin::test
