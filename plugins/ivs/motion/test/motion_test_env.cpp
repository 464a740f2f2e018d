// Every test process brings up the plug-in's utility layer in a camera root of its own and
// registers the operator bodies of the picture library and the portable kernels, as the plug-in's
// bring-up does before any algorithm runs; media memory comes from the SoC stand-in.
#include <gtest/gtest.h>

#include <memory>

#include "platform/path/TestRoot.h"
#include "plugins/common/imgproc/ImgProcRegister.h"
#include "plugins/common/kernels/KernelsRegister.h"
#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/common/soc/zv_sdk_mem.h"

namespace {

// The memory manager reaches the SoC layer's media memory through a weak reference, which alone
// does not bring the layer into a test binary.
void* volatile g_mediaMemory = nullptr;

class MotionEnvironment : public testing::Environment {
public:
    void SetUp() override {
        g_mediaMemory = reinterpret_cast<void*>(&ZV_SDK_memAlloc);
        m_root = std::make_unique<kv::test::ScopedCameraRoot>();
        ASSERT_EQ(ZVIVS_SDK_Init(), 0);
        ASSERT_EQ(ZVIVS_ImgProc_RegisterUnitOps(), 0);
        ASSERT_EQ(ZVIVS_Kernels_RegisterUnitOps(), 0);
    }
    void TearDown() override {
        ZVIVS_SDK_DeInit();
        m_root.reset();
    }

private:
    std::unique_ptr<kv::test::ScopedCameraRoot> m_root;
};

const testing::Environment* const kEnv = testing::AddGlobalTestEnvironment(new MotionEnvironment);

}  // namespace
