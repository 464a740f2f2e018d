// Every test process brings up the plug-in's memory module and registers the kernel libraries
// and the units, as the plug-in's bring-up does before any operator handle exists.
#include <gtest/gtest.h>

#include "plugins/common/convert/ConvertRegister.h"
#include "plugins/common/imgproc/ImgProcRegister.h"
#include "plugins/common/kernels/KernelsRegister.h"
#include "plugins/common/os/zvivs_osa_mutex.h"
#include "plugins/common/os/zvivs_osa_time.h"
#include "plugins/common/os/zvivs_utils_mem.h"
#include "plugins/common/os/zvivs_utils_rbtree.h"
#include "plugins/common/soc/zv_sdk_mem.h"
#include "plugins/common/units/UnitsRegister.h"

namespace {

// The memory manager reaches the SoC layer's media memory through a weak reference, which alone
// does not bring the layer into a test binary.
void* volatile g_mediaMemory = nullptr;

class UnitsEnvironment : public testing::Environment {
public:
    void SetUp() override {
        g_mediaMemory = reinterpret_cast<void*>(&ZV_SDK_memAlloc);
        ASSERT_EQ(ZVIVS_SDK_Osa_MutexInit(), 0);
        ASSERT_EQ(ZVIVS_SDK_Osa_TimeInit(), 0);
        ASSERT_EQ(ZVIVS_SDK_Utils_RbTreeInit(), 0);
        ASSERT_EQ(ZVIVS_SDK_Utils_Mem_Init(), 0);
        ASSERT_EQ(ZVIVS_SDK_Utils_Mem_Postinit(), 0);
        ASSERT_EQ(ZVIVS_Kernels_RegisterUnitOps(), 0);
        ASSERT_EQ(ZVIVS_ImgProc_RegisterUnitOps(), 0);
        ASSERT_EQ(ZVIVS_Convert_RegisterUnitOps(), 0);
        ASSERT_EQ(ZVIVS_Units_RegisterUnitOps(), 0);
        ASSERT_EQ(ZVIVS_Units_RegisterUnitOps(), 0) << "registering again changes nothing";
    }
};

testing::Environment* const g_env = testing::AddGlobalTestEnvironment(new UnitsEnvironment);

}  // namespace
