// Every test process brings up the plug-in's utility layer in a camera root of its own and
// registers the library's operator bodies, as the plug-in does before any algorithm runs: pictures
// come from its global memory handle, media memory from the SoC stand-in.
#include <gtest/gtest.h>

#include <memory>

#include "platform/path/TestRoot.h"
#include "plugins/common/imgproc/ImgProcRegister.h"
#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/common/soc/zv_sdk_mem.h"

namespace {

// The memory manager reaches the SoC layer's media memory through a weak reference, which alone
// does not bring the layer into a test binary; the plug-ins link it for other reasons.
void* volatile g_mediaMemory = nullptr;

class ImgEnvironment : public testing::Environment {
public:
    void SetUp() override {
        g_mediaMemory = reinterpret_cast<void*>(&ZV_SDK_memAlloc);
        m_root = std::make_unique<kv::test::ScopedCameraRoot>();
        ASSERT_EQ(ZVIVS_SDK_Init(), 0);
        // As the plug-in's bring-up: the portable unit's bodies of this library, before any handle.
        ASSERT_EQ(ZVIVS_ImgProc_RegisterUnitOps(), 0);
    }
    void TearDown() override {
        ZVIVS_SDK_DeInit();
        m_root.reset();
    }

private:
    std::unique_ptr<kv::test::ScopedCameraRoot> m_root;
};

const testing::Environment* const kEnv = testing::AddGlobalTestEnvironment(new ImgEnvironment);

}  // namespace
