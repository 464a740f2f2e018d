// Every test process registers the conversion, as the plug-in's bring-up does before any operator
// handle exists (the memory module comes up in the data model's test environment).
#include <gtest/gtest.h>

#include "plugins/common/convert/ConvertRegister.h"
#include "plugins/common/soc/zv_sdk_mem.h"

namespace {

// The memory manager reaches the SoC layer's media memory through a weak reference, which alone
// does not bring the layer into a test binary.
void* volatile g_mediaMemory = nullptr;

class ConvertEnvironment : public testing::Environment {
public:
    void SetUp() override {
        g_mediaMemory = reinterpret_cast<void*>(&ZV_SDK_memAlloc);
        ASSERT_EQ(ZVIVS_Convert_RegisterUnitOps(), 0);
        ASSERT_EQ(ZVIVS_Convert_RegisterUnitOps(), 0) << "registering again changes nothing";
    }
};

testing::Environment* const g_env = testing::AddGlobalTestEnvironment(new ConvertEnvironment);

}  // namespace
