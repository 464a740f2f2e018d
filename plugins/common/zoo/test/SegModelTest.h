// The segmentation test packages end to end: a model object loaded from a package of this build
// and one picture of camera 5 (128 x 128 unless a test asks otherwise) through it, the objects
// destroyed with the test.
#ifndef KV_PLUGIN_ZOO_TEST_SEG_MODEL_TEST_H
#define KV_PLUGIN_ZOO_TEST_SEG_MODEL_TEST_H

#include <string>
#include <vector>

#include "plugins/common/data/alg_log.h"
#include "plugins/common/zoo/Conversions.h"
#include "plugins/common/zoo/OsBase.h"
#include "plugins/common/zoo/test/ZooTest.h"

namespace zootest {

// Loads segmentation packages and runs single pictures through them. load keeps each model set in
// m_models and hands out a pointer into it, which frame then takes; the pointer is good until
// TearDown, which destroys the sets before the base fixture goes down.
class SegModelTest : public ZooTest {
protected:
    void SetUp() override {
        ZooTest::SetUp();
        m_os_level = alg_log_set_level(BALG_OS_MODULE, 4);
    }
    void TearDown() override {
        for (balg_ox_models_t* m : m_models) {
            // Captured to keep the library's printing out of the test output; a test must have
            // ended its own capture by then.
            testing::internal::CaptureStdout();
            balg_ox_models_destroy(m);
            testing::internal::GetCapturedStdout();
            delete m;
        }
        alg_log_set_level(BALG_OS_MODULE, m_os_level);
        ZooTest::TearDown();
    }
    balg_ox_model_t* load(const std::string& name) {
        // The parameters are a member, so a test can fill other fields before loading, but the
        // platform, device[1] and batch size are overwritten here on every load.
        balg_ox_param_t& param = m_param;
        param.plat_config.platform_type = 75;
        param.plat_config.device[1] = 1;
        param.batch_size = 1;
        auto* models = new balg_ox_models_t;
        models->num = 1;
        testing::internal::CaptureStdout();
        const int32_t r = balg_ox_model_create(&models->p_model[0], modelPath(name).c_str(),
                                               nntest::modelKey().c_str(), &param);
        testing::internal::GetCapturedStdout();
        // Stored before the result is looked at, so that a set whose creation failed is also
        // destroyed and deleted in TearDown.
        m_models.push_back(models);
        EXPECT_EQ(0, r) << m_log.text();
        return r == 0 ? &models->p_model[0] : nullptr;
    }
    int32_t frame(balg_ox_model_t* m, zvivs_alg_os_output_t* out, int width = 128,
                  int height = 128) {
        // The picture lives only until this method returns, so a later run needs a new call to
        // frame, not the input left in the model.
        auto pic = nv12(width, height, {}, 5);
        base_conver_picv1tov2(&pic->pic, m->input[0].pic_v2, 1);
        m->input[0].roi_nr = 0;
        m->output[0].result = out;
        testing::internal::CaptureStdout();
        const int32_t r = balg_ox_model_forward(m->alg, m->input, m->output, 1);
        testing::internal::GetCapturedStdout();
        return r;
    }
    balg_ox_param_t m_param{};
    std::vector<balg_ox_models_t*> m_models;
    int32_t m_os_level = 0;
};

}  // namespace zootest

#endif
