// CNN motion detection: one recurrent model per camera, bound at a camera's first picture and
// freed by its flush; the merge of motion objects into the detections; the operator tables.
#include <cstring>
#include <vector>

#include "platform/npu/svp_acl.h"
#include "plugins/common/zoo/CnnMd.h"
#include "plugins/common/zoo/Conversions.h"
#include "plugins/common/zoo/src/OdHandle.h"
#include "plugins/common/zoo/test/ZooTest.h"

namespace {

using namespace zootest;

zvivs_rect_tag R(int a, int b, int c, int d) {
    return {{static_cast<int16_t>(a), static_cast<int16_t>(b)},
            {static_cast<int16_t>(c), static_cast<int16_t>(d)}};
}

class Zoo_CnnMd : public ZooTest {
protected:
    void TearDown() override {
        for (void* h : m_md) EXPECT_EQ(0, ZVIVS_ALG_INNER_CNNMD_Release(h));
        m_md.clear();
        ZooTest::TearDown();
    }
    balg_ox_param_t param(int channels, int func = 8, int sub = 18) {
        balg_ox_param_t p{};
        p.func_type = func;
        p.sub_func_type = sub;
        p.channels = channels;
        p.batch_size = 4;
        p.max_obj_num = 100;
        p.plat_config.byte_size = sizeof p.plat_config;
        p.plat_config.platform_type = 75;
        p.plat_config.device[1] = 4;
        std::snprintf(p.p_model_path, sizeof p.p_model_path, "%s", modelDir().c_str());
        return p;
    }
    cnnmd_handle_t* open(int channels, int32_t* status = nullptr) {
        const balg_ox_param_t p = param(channels);
        void* h = nullptr;
        const int32_t r = ZVIVS_ALG_INNER_CNNMD_Create(&h, &p);
        if (status) *status = r;
        if (r == 0) m_md.push_back(h);
        return r == 0 ? static_cast<cnnmd_handle_t*>(h) : nullptr;
    }
    // Runs pictures of these cameras through the handle; the status.
    int32_t process(cnnmd_handle_t* h, const std::vector<int>& cameras) {
        m_pics.clear();
        m_in.assign(cameras.size(), zvivs_od_input_v2_t{});
        m_v2.assign(cameras.size(), zvivs_pic_v2_t{});
        m_objs.assign(cameras.size() * 100, zvivs_od_object_t{});
        m_out.assign(cameras.size(), zvivs_od_output_v2_t{});
        for (size_t i = 0; i < cameras.size(); ++i) {
            m_pics.push_back(nv12(320, 180, {}, cameras[i]));
            base_conver_picv1tov2(&m_pics.back()->pic, &m_v2[i], 1);
            m_v2[i].byte_size = 536;
            m_in[i].pic_v2 = &m_v2[i];
            m_out[i].objects = &m_objs[i * 100];
            for (const zvivs_od_object_t& d : m_det) m_out[i].objects[m_out[i].num++] = d;
        }
        cnnmd_input_t input{m_in.data(), &m_debug};
        return ZVIVS_ALG_INNER_CNNMD_Process(h, &input, m_out.data(),
                                             static_cast<int32_t>(cameras.size()));
    }
    int32_t flush(cnnmd_handle_t* h, int camera, int option = 0) {
        zvivs_alg_flush_t f{};
        f.byte_size = 128;
        f.camera_id = camera;
        f.option_type = option;
        return ZVIVS_ALG_INNER_CNNMD_Control(h, ZVIVS_ALG_CMD_FLUSH, &f);
    }
    std::vector<int32_t> bindings(cnnmd_handle_t* h) {
        return std::vector<int32_t>(h->p_models->p_model_channelID_record,
                                    h->p_models->p_model_channelID_record + h->p_models->num);
    }
    std::vector<void*> m_md;
    std::vector<std::unique_ptr<Picture>> m_pics;
    std::vector<zvivs_od_input_v2_t> m_in;
    std::vector<zvivs_pic_v2_t> m_v2;
    std::vector<zvivs_od_object_t> m_objs;
    std::vector<zvivs_od_output_v2_t> m_out;
    balg_od_debug_param_t m_debug{};
    std::vector<zvivs_od_object_t> m_det;  // the detections each output holds before the call
};

TEST_F(Zoo_CnnMd, camerasBindToFreeModelsAndAFlushFreesTheirs) {
    cnnmd_handle_t* h = open(2);
    ASSERT_NE(h, nullptr) << m_log.text();
    EXPECT_EQ(h->p_models->num, 2);
    EXPECT_EQ(bindings(h), (std::vector<int32_t>{-1, -1}));
    EXPECT_EQ(-1, process(h, {7, 9, 11}));
    EXPECT_TRUE(m_log.has("can not find right model matched with camera id 11"));
    EXPECT_EQ(bindings(h), (std::vector<int32_t>{7, 9}));
    EXPECT_EQ(0, flush(h, 7));
    EXPECT_EQ(bindings(h), (std::vector<int32_t>{-1, 9}));
    EXPECT_EQ(0, process(h, {11}));
    EXPECT_EQ(bindings(h), (std::vector<int32_t>{11, 9}));
    // Unbound cameras: the first flush does nothing, later ones fail.
    EXPECT_EQ(0, flush(h, 5));
    EXPECT_TRUE(m_log.has("first time flush, Done nothing"));
    EXPECT_EQ(-2, flush(h, 5));
    EXPECT_EQ(-1, flush(h, 9, 1));
    EXPECT_EQ(-1, flush(h, 9, -1)) << "only option type 0";
    EXPECT_EQ(-3, ZVIVS_ALG_INNER_CNNMD_Control(h, 5, nullptr));
    EXPECT_EQ(-15, ZVIVS_ALG_INNER_CNNMD_Control(h, ZVIVS_ALG_CMD_FLUSH, nullptr));
}

TEST_F(Zoo_CnnMd, oneChannelServesEveryCameraAndMotionObjectsAfterTheWarmUp) {
    cnnmd_handle_t* h = open(1);
    ASSERT_NE(h, nullptr) << m_log.text();
    for (int frame = 1; frame <= 7; ++frame) {
        ASSERT_EQ(0, process(h, {frame % 3})) << m_log.text();
        EXPECT_EQ(m_out[0].num, frame <= 6 ? 0 : 1) << "frame " << frame;
    }
    EXPECT_NEAR(m_out[0].objects[0].rect.ul.x, 48, 1);  // (0.25 - 0.1) x 320
    EXPECT_EQ(m_out[0].objects[0].det_type, 2);
    EXPECT_EQ(0, flush(h, 42));  // any camera resets the one model
    EXPECT_EQ(0, h->p_frame_count[1]);
    ASSERT_EQ(0, process(h, {1}));
    EXPECT_EQ(m_out[0].num, 0) << "the warm-up starts again";
    m_debug.disforward = 1;
    m_out[0].num = 77;
    EXPECT_EQ(0, process(h, {1}));
    EXPECT_EQ(m_out[0].num, 0);
}

TEST_F(Zoo_CnnMd, twelveChannelsAreServedAndThirteenRefused) {
    cnnmd_handle_t* h = open(12);
    ASSERT_NE(h, nullptr) << m_log.text();
    std::vector<int> cams;
    for (int c = 0; c < 12; ++c) cams.push_back(100 + c);
    EXPECT_EQ(0, process(h, cams)) << m_log.text();
    EXPECT_EQ(bindings(h)[11], 111);
    const uint32_t before = kv_npu_loaded_models();
    int32_t status = 0;
    EXPECT_EQ(open(13, &status), nullptr);
    EXPECT_EQ(status, -15);
    EXPECT_TRUE(m_log.has("0 < cnnmd max channels must <= MAX_MODEL_NUM"));
    // A creation that fails in its models releases the models made before.
    m_env.set("BLAG_OD_MODEL_PREFIX_NAME", "unknown_class");
    EXPECT_EQ(open(2, &status), nullptr);
    EXPECT_EQ(status, -15);
    EXPECT_EQ(kv_npu_loaded_models(), before);
}

TEST_F(Zoo_CnnMd, motionObjectsJoinTheDetectionsTheyDoNotOverlap) {
    balg_ox_param_t p = param(1);
    zvivs_od_object_t det_objs[10] = {}, motion_objs[3] = {};
    zvivs_od_output_v2_t det{}, motion{};
    det.objects = det_objs;
    motion.objects = motion_objs;
    det_objs[0].rect = R(0, 0, 10, 10);
    det_objs[0].bold_type = 1;
    det.num = 1;
    motion_objs[0].rect = R(10, 0, 20, 10);  // shares an edge only
    motion_objs[0].index = 7;
    motion_objs[1].rect = R(5, 5, 15, 15);  // overlaps
    motion_objs[2].rect = R(50, 50, 60, 60);
    motion.num = 3;
    ASSERT_EQ(0, _alg_cnnmd_obj_merge(&p, &det, &motion, 10));
    ASSERT_EQ(det.num, 3);
    EXPECT_EQ(det_objs[1].rect.ul.x, 10);
    EXPECT_EQ(det_objs[1].index, 7) << "an appended object is copied as it stands";
    EXPECT_EQ(det_objs[2].rect.ul.x, 50);
    det.num = 0;  // mode 1: motion objects only, up to the limit
    ASSERT_EQ(0, _alg_cnnmd_obj_merge(&p, &det, &motion, 2));
    EXPECT_EQ(det.num, 2);
    // The first detection that overlaps ends the comparison: one overlapped and then one clear of
    // it leave the motion object out.
    det_objs[0].rect = R(5, 5, 15, 15);
    det_objs[1].rect = R(100, 100, 110, 110);
    det.num = 2;
    motion_objs[0].rect = R(0, 0, 10, 10);
    motion.num = 1;
    ASSERT_EQ(0, _alg_cnnmd_obj_merge(&p, &det, &motion, 10));
    EXPECT_EQ(det.num, 2);
}

TEST_F(Zoo_CnnMd, inClimbingScenesMotionOnAClimbingPersonBecomesAPerson) {
    struct Case {
        int func, sub, det_bold, det_sub;
        bool appended;
    };
    const Case cases[] = {
        {26, 5, 1, 1, true},  {26, 5, 1, 2, true},  {8, 4, 1, 3, true},   {26, 5, 1, 0, false},
        {26, 5, 1, 4, false}, {26, 5, 2, 2, false}, {8, 18, 1, 2, false},  // not a climbing scene:
                                                                           // any overlap keeps the
                                                                           // motion object out
    };
    for (const Case& c : cases) {
        balg_ox_param_t p = param(1, c.func, c.sub);
        zvivs_od_object_t det_objs[4] = {}, motion_obj{};
        zvivs_od_output_v2_t det{}, motion{};
        det.objects = det_objs;
        det_objs[0].rect = R(0, 0, 10, 10);
        det_objs[0].bold_type = c.det_bold;
        det_objs[0].sub_type = c.det_sub;
        det.num = 1;
        motion_obj.rect = R(5, 5, 15, 15);
        motion_obj.bold_type = 3;
        motion_obj.sub_type = 9;
        motion.objects = &motion_obj;
        motion.num = 1;
        ASSERT_EQ(0, _alg_cnnmd_obj_merge(&p, &det, &motion, 4));
        const std::string row = std::to_string(c.func) + "/" + std::to_string(c.sub) + " det " +
                                std::to_string(c.det_bold) + "/" + std::to_string(c.det_sub);
        ASSERT_EQ(det.num, c.appended ? 2 : 1) << row;
        if (!c.appended) continue;
        EXPECT_EQ(det_objs[1].bold_type, 1) << row;
        EXPECT_EQ(det_objs[1].sub_type, 0) << row;
    }
}

TEST_F(Zoo_CnnMd, theWorkingTableServesItsFunctionsOnly) {
    struct Case {
        int func, sub;
        bool working;
    };
    for (const Case& c : {Case{8, 18, true}, Case{26, 2, true}, Case{26, 5, true},
                          Case{8, 4, false}, Case{8, 1, false}, Case{11, 18, false}}) {
        balg_ox_param_t p = param(1, c.func, c.sub);
        OperatorFunc_s slot{};
        testing::internal::CaptureStdout();
        ASSERT_EQ(0, _cnnmd_register_func(&slot, &p));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_STREQ(slot.name, "CNNMD");
        EXPECT_EQ(slot.Process == cnnmd_public_func.Process, c.working) << c.func << "/" << c.sub;
        EXPECT_NE(out.find(c.working ? "select cnnmd_public_func" : "select cnnmd_table_empty"),
                  std::string::npos);
    }
}

TEST_F(Zoo_CnnMd, theMergeModeChoosesWhatTheOutputKeeps) {
    struct Case {
        int mode, num, first_det_type;
        const char* log;
    };
    const Case cases[] = {
        {0, 2, 0, "export od+cnnmd result(0)"},
        {1, 1, 2, "export only cnnmd result(1)"},
        {2, 1, 0, "export only od result(2)"},
        {9, 1, 0, "NOT_SUPPORT CNNMODE OF: 9"},
    };
    cnnmd_handle_t* h = open(1);
    ASSERT_NE(h, nullptr) << m_log.text();
    for (int frame = 1; frame <= 6; ++frame) ASSERT_EQ(0, process(h, {3})) << m_log.text();
    m_det.assign(1, zvivs_od_object_t{});
    m_det[0].rect = R(250, 140, 300, 170);  // far from the motion object
    for (const Case& c : cases) {
        m_debug.cnnmd_mode = c.mode;
        m_log.clear();
        ASSERT_EQ(0, process(h, {3})) << m_log.text();
        ASSERT_EQ(m_out[0].num, c.num) << "mode " << c.mode;
        EXPECT_EQ(m_out[0].objects[0].det_type, c.first_det_type) << "mode " << c.mode;
        EXPECT_TRUE(m_log.has(c.log)) << "mode " << c.mode;
    }
}

TEST_F(Zoo_CnnMd, theRecurrentStateIsResetAfterTheTwoThousandAndFirstFrame) {
    cnnmd_handle_t* h = open(1);
    ASSERT_NE(h, nullptr) << m_log.text();
    for (int frame = 1; frame <= 6; ++frame) ASSERT_EQ(0, process(h, {4})) << m_log.text();
    h->p_frame_count[1] = 1999;
    ASSERT_EQ(0, process(h, {4}));
    EXPECT_EQ(h->p_frame_count[1], 2000) << "the 2000th frame keeps the state";
    EXPECT_FALSE(m_log.has("video_changed lead to flush"));
    ASSERT_EQ(0, process(h, {4}));
    EXPECT_EQ(m_out[0].num, 1) << "the 2001st frame still sees with the old state";
    EXPECT_EQ(h->p_frame_count[1], 0);
    EXPECT_TRUE(
        m_log.has("video_changed lead to flush camera_id(4) od_handle frame_nr to zero: "
                  "2001"));
    ASSERT_EQ(0, process(h, {4}));
    EXPECT_EQ(m_out[0].num, 0) << "the warm-up starts again";
    EXPECT_EQ(h->p_frame_count[1], 1);
}

TEST_F(Zoo_CnnMd, aWrongMagicOrATrampledBlockIsRefused) {
    cnnmd_handle_t* h = open(1);
    ASSERT_NE(h, nullptr) << m_log.text();
    h->magic_param = g_cnnmd_magic_num + 1;
    EXPECT_EQ(-15, process(h, {1}));
    EXPECT_TRUE(
        m_log.has("(p_cnnmd_handle->magic_param == g_cnnmd_magic_num) failed. "
                  "ZVIVS_ALG_INNER_CNNMD_Process please check"));
    EXPECT_EQ(0, h->p_frame_count[1]) << "a refused handle runs no model";
    EXPECT_EQ(-15, ZVIVS_ALG_INNER_CNNMD_Release(h));
    EXPECT_TRUE(m_log.has("ZVIVS_ALG_INNER_CNNMD_Release please check"));
    h->magic_param = g_cnnmd_magic_num;
    // The check word is looked at after the batch.
    *h->p_mem_check_magic = 0;
    EXPECT_EQ(-15, process(h, {1}));
    EXPECT_TRUE(
        m_log.has("(p_cnnmd_handle->p_mem_check_magic[0] == g_cnnmd_magic_num) failed. "
                  "ZVIVS_ALG_INNER_CNNMD_Process maybe memory is trampled"));
    EXPECT_EQ(1, h->p_frame_count[1]);
    *h->p_mem_check_magic = g_cnnmd_magic_num;
}

TEST_F(Zoo_CnnMd, theTablesOperationsAnswerZeroOnSuccessAndPassFailuresThrough) {
    const balg_ox_param_t p = param(1);
    void* h = nullptr;
    ASSERT_EQ(0, cnnmd_public_func.Create(&h, &p)) << m_log.text();
    zvivs_od_input_v2_t in{};
    auto pic = nv12(320, 180, {}, 2);
    zvivs_pic_v2_t v2{};
    base_conver_picv1tov2(&pic->pic, &v2, 1);
    v2.byte_size = 536;
    in.pic_v2 = &v2;
    zvivs_od_object_t objs[100] = {};
    zvivs_od_output_v2_t out{};
    out.objects = objs;
    cnnmd_input_t input{&in, &m_debug};
    EXPECT_EQ(0, cnnmd_public_func.Process(h, &input, &out, 1)) << m_log.text();
    EXPECT_EQ(-15, cnnmd_public_func.Process(h, &input, &out, 0));
    EXPECT_TRUE(
        m_log.has("ZVIVS_ALG_INNER_CNNMD_Process(handle, (cnnmd_input_t*)input, "
                  "(zvivs_od_output_v2_t*)output, num) return error! code:-15"));
    zvivs_alg_flush_t f{};
    f.byte_size = 128;
    EXPECT_EQ(0, cnnmd_public_func.Control(h, ZVIVS_ALG_CMD_FLUSH, &f));
    EXPECT_EQ(-3, cnnmd_public_func.Control(h, 5, &f));
    EXPECT_EQ(0, cnnmd_public_func.Destroy(h));
    EXPECT_EQ(-15, cnnmd_public_func.Destroy(nullptr));
    // The empty table only logs its operations' names.
    m_log.clear();
    void* none = nullptr;
    EXPECT_EQ(0, cnnmd_table_empty.Create(&none, &p));
    EXPECT_EQ(0, cnnmd_table_empty.Process(none, &input, &out, 1));
    EXPECT_EQ(0, cnnmd_table_empty.Control(none, ZVIVS_ALG_CMD_FLUSH, &f));
    EXPECT_EQ(0, cnnmd_table_empty.Destroy(none));
    EXPECT_EQ(none, nullptr);
    for (const char* name :
         {"ZVIVS_ALG_INNER_CNNMD_Create_empty", "ZVIVS_ALG_INNER_CNNMD_Process_empty",
          "ZVIVS_ALG_INNER_CNNMD_Control_empty", "ZVIVS_ALG_INNER_CNNMD_Release_empty"})
        EXPECT_TRUE(m_log.has(name)) << name;
}

TEST_F(Zoo_CnnMd, theServiceAppendsMotionObjectsAfterItsDetections) {
    auto rec = odRecord(modelDir(), 8, 18);  // od-visible-universal with CNN motion detection
    void* h = create(*rec);
    ASSERT_NE(h, nullptr) << m_log.text();
    auto grey = nv12(320, 180, {});
    auto covered = nv12(320, 180, {{70, 30, 24, 24}});  // a bright square on the motion object
    zvivs_od_result_v1_t r;
    for (int frame = 1; frame <= 7; ++frame)
        ASSERT_EQ(0, ZV_OD_IVS_CNN_ProcessV1(h, &grey->pic, &r, 1)) << m_log.text();
    ASSERT_EQ(r.num, 1);
    EXPECT_EQ(r.objects[0].det_type, 2);
    ASSERT_EQ(0, ZV_OD_IVS_CNN_ProcessV1(h, &covered->pic, &r, 1));
    EXPECT_EQ(r.num, 1) << "the detection covers the motion object";
    EXPECT_EQ(r.objects[0].det_type, 0);
    // The service's flush reaches the motion models.
    zvivs_alg_flush_t flush{};
    flush.byte_size = 128;
    EXPECT_EQ(0, ZVIVS_OD_Control(h, ZVIVS_ALG_CMD_FLUSH, &flush));
    ASSERT_EQ(0, ZV_OD_IVS_CNN_ProcessV1(h, &grey->pic, &r, 1));
    EXPECT_EQ(r.num, 0);
}

}  // namespace
