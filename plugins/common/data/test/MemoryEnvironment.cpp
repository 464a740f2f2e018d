// Every test process brings up the plug-in's memory module with its global handle, as the plug-in's
// initialisation does before any algorithm library runs.
#include <gtest/gtest.h>

#include "plugins/common/os/zvivs_osa_mutex.h"
#include "plugins/common/os/zvivs_osa_time.h"
#include "plugins/common/os/zvivs_utils_mem.h"
#include "plugins/common/os/zvivs_utils_rbtree.h"

namespace {

class MemoryEnvironment : public testing::Environment {
public:
    void SetUp() override {
        ASSERT_EQ(ZVIVS_SDK_Osa_MutexInit(), 0);
        ASSERT_EQ(ZVIVS_SDK_Osa_TimeInit(), 0);
        ASSERT_EQ(ZVIVS_SDK_Utils_RbTreeInit(), 0);
        ASSERT_EQ(ZVIVS_SDK_Utils_Mem_Init(), 0);
        ASSERT_EQ(ZVIVS_SDK_Utils_Mem_Postinit(), 0);
    }
};

testing::Environment* const g_memory = testing::AddGlobalTestEnvironment(new MemoryEnvironment);

}  // namespace
