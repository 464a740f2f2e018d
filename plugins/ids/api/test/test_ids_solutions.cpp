// The plug-in's solution map, as the host sees it once the engine seam has registered it.
#include <gtest/gtest.h>

#include "plugins/ids/api/zvivs_ids_api.h"
#include "plugins/ids/business/IdsDetectResult.h"
#include "plugins/ids/events/EventPluginOperator.h"
#include "plugins/ids/host/SolutionOperatorMap.h"

namespace {

TEST(IdsSolutionMap, oneSolutionWithTheResultAndEventPluginOperators) {
    ids_api::Zvai();
    const auto map = GetSolutionOperatorMap();
    ASSERT_EQ(1u, map.size());
    const auto& ops = map.at("integration_result_article");
    ASSERT_EQ(2u, ops.size());
    EXPECT_EQ(&BUSINESS_IDS_Result_Process, ops.at("integration_result_article").Process);
    EXPECT_EQ(&EventPlugin_Operator_Process, ops.at("pelk_rejudge").Process);
    EXPECT_EQ(&BUSINESS_IDS_Result_Create, GetIdsResultOperatorFunc().Create);
}

}  // namespace
