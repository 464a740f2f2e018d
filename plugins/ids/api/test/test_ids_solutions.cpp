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

// The host calls the result operator only through its table: every entry point sits in its own
// slot, the reserved slots stay empty, and registering and unregistering the type both succeed.
TEST(IdsSolutionMap, theResultOperatorTableHoldsEachEntryPointInItsSlot) {
    const zvpipe::OperatorFunc f = GetIdsResultOperatorFunc();
    EXPECT_EQ(&BUSINESS_IDS_Result_Init, f.Init);
    EXPECT_EQ(&BUSINESS_IDS_Result_Create, f.Create);
    EXPECT_EQ(&BUSINESS_IDS_Result_Control, f.Control);
    EXPECT_EQ(&BUSINESS_IDS_Result_Process, f.Process);
    EXPECT_EQ(&BUSINESS_IDS_Result_Destroy, f.Destroy);
    EXPECT_EQ(&BUSINESS_IDS_Result_DeInit, f.DeInit);
    for (void* slot : f.reserved) EXPECT_EQ(nullptr, slot);
    EXPECT_EQ(0, f.Init());
    EXPECT_EQ(0, f.DeInit());
}

}  // namespace
