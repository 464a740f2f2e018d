// The benchmark's walk through the modules it times: each module's outputs over the walk are the
// pinned ones, and each raises alerts in it, so the benchmark times the alert path too.
#include <gtest/gtest.h>

#include <string>

#include "plugins/ivs/behaviour/rules/test/rule_walk.h"

using namespace rulestest;

// Alone, each module converts the objects' boxes itself; in the engine it is handed the boxes the
// engine makes once a frame for all modules (as the benchmark times it): the outputs are the same.
TEST(RuleWalk, theBenchmarksModulesGiveThePinnedOutputs) {
    for (const WalkModule& m : kWalkModules)
        for (const bool engine_boxes : {false, true}) {
            SCOPED_TRACE(std::string(m.name) + (engine_boxes ? " with the engine's boxes" : ""));
            ModuleRun run(m.name, m.rule(), kWalkAlarms, kWalkCapacity);
            ASSERT_EQ(run.create(), 0);
            RuleLevel quiet(m.name, 0);
            uint64_t digest = 0;
            int64_t alerts = 0;
            ASSERT_TRUE(Walk::run(run, &digest, &alerts, engine_boxes));
            EXPECT_GT(alerts, 0);
            EXPECT_EQ(m.alerts, alerts);
            EXPECT_EQ(m.digest, digest) << "digest 0x" << std::hex << digest;
        }
}
