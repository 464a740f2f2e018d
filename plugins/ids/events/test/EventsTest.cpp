#include "plugins/ids/events/test/EventsTest.h"

namespace eptest {

std::function<int32_t(const EventPluginInput&, EventPluginOutput&)> ScriptedPlugin::script;
int32_t ScriptedPlugin::create_result = 0;
int32_t ScriptedPlugin::live = 0;
int32_t ScriptedPlugin::last_control_cmd = 0;
void* ScriptedPlugin::last_control_param = nullptr;
std::vector<zvpipe_od_obj_t> ScriptedPlugin::seen;

void ScriptedPlugin::Reset() {
    script = nullptr;
    create_result = 0;
    last_control_cmd = 0;
    last_control_param = nullptr;
    seen.clear();
}

}  // namespace eptest

#include <gtest/gtest.h>

#include "plugins/common/os/zvivs_sdk.h"

namespace {
// The operator's queues and memory come from the plug-in's utility layer, brought up once.
class SdkEnvironment : public testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(0, ZVIVS_SDK_Init()); }
    void TearDown() override { ZVIVS_SDK_DeInit(); }
};
const testing::Environment* const kEnv = testing::AddGlobalTestEnvironment(new SdkEnvironment);
}  // namespace
