// The benchmark's walk through the modules it times: each module's outputs over the walk are the
// pinned ones, and each raises alerts in it, so the benchmark times the alert path too.
#include <gtest/gtest.h>

#include "plugins/ivs/behaviour/rules/test/rule_walk.h"

using namespace rulestest;

TEST(RuleWalk, theBenchmarksModulesGiveThePinnedOutputs) {
    for (const WalkModule& m : kWalkModules) {
        SCOPED_TRACE(m.name);
        ModuleRun run(m.name, m.rule(), kWalkAlarms, kWalkCapacity);
        ASSERT_EQ(run.create(), 0);
        RuleLevel quiet(m.name, 0);
        uint64_t digest = 0;
        int64_t alerts = 0;
        ASSERT_TRUE(Walk::run(run, &digest, &alerts));
        EXPECT_GT(alerts, 0);
        EXPECT_EQ(m.alerts, alerts);
        EXPECT_EQ(m.digest, digest) << "digest 0x" << std::hex << digest;
    }
}
