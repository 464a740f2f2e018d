// Every test process brings up the plug-in's utility layer in a camera root of its own and the
// operator bodies, as the plug-in does before any algorithm runs; the tracker's own log lines stay
// quiet unless a test asks for them.
#include <gtest/gtest.h>

#include <memory>

#include "platform/path/TestRoot.h"
#include "plugins/common/data/alg_log.h"
#include "plugins/common/imgproc/ImgProcRegister.h"
#include "plugins/common/kernels/KernelsRegister.h"
#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/common/soc/zv_sdk_mem.h"

namespace {

void* volatile g_mediaMemory = nullptr;

class MotEnvironment : public testing::Environment {
public:
    void SetUp() override {
        g_mediaMemory = reinterpret_cast<void*>(&ZV_SDK_memAlloc);
        m_root = std::make_unique<kv::test::ScopedCameraRoot>();
        ASSERT_EQ(ZVIVS_SDK_Init(), 0);
        ASSERT_EQ(ZVIVS_ImgProc_RegisterUnitOps(), 0);
        ASSERT_EQ(ZVIVS_Kernels_RegisterUnitOps(), 0);
        m_level = alg_log_set_level("mot", 1);
    }
    void TearDown() override {
        alg_log_set_level("mot", m_level);
        ZVIVS_SDK_DeInit();
        m_root.reset();
    }

private:
    std::unique_ptr<kv::test::ScopedCameraRoot> m_root;
    int32_t m_level = 0;
};

const testing::Environment* const kEnv = testing::AddGlobalTestEnvironment(new MotEnvironment);

}  // namespace
