// The detector base class and the YOLO detectors: decoding of result rows into objects, the
// business steps, the classes' parameters and commands, the recurrent warm-up and the two-picture
// detector.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/zoo/Conversions.h"
#include "plugins/common/zoo/OdBase.h"
#include "plugins/common/zoo/OdSwitches.h"
#include "plugins/common/zoo/src/OdHandle.h"
#include "plugins/common/zoo/test/ZooTest.h"

namespace {

using namespace zootest;

class Zoo_Yolo : public ZooTest {};

zvivs_rect_tag R(int a, int b, int c, int d) {
    return {{static_cast<int16_t>(a), static_cast<int16_t>(b)},
            {static_cast<int16_t>(c), static_cast<int16_t>(d)}};
}

zvivs_alg_utils_yolopost_result_t row(float x, float y, float w, float h, int32_t cls,
                                      int32_t batch = 0) {
    zvivs_alg_utils_yolopost_result_t r{};
    r.x = x;
    r.y = y;
    r.w = w;
    r.h = h;
    r.score = 0.8f;
    r.cls = cls;
    r.batch = batch;
    r.layer = 1;
    r.cell = 17;
    r.anchor = 2;
    return r;
}

// A detector set up by hand for the decoding: classes 0..3 of types 1, 2, -1, 1.
struct Decoder {
    YoloCommon det;
    zvivs_pic_v2_t pic{};
    balg_ox_nnx_input_t input[2] = {};
    zvivs_od_object_t objs[2][8] = {};
    zvivs_od_output_v2_t out[2] = {};
    balg_ox_nnx_output_t output[2] = {};
    Decoder() {
        det.obj_type_ = {1, 2, -1, 1};
        det.sub_type_ = {0, 5, 0, 10000};
        det.pre_class_num_ = {0};
        det.pre_layer_num_ = {3};
        det.detmode_ = {0};
        det.max_od_num_ = 8;
        pic.width = 1920;
        pic.height = 1080;
        for (int b = 0; b < 2; ++b) {
            input[b].pic_v2 = &pic;
            out[b].objects = objs[b];
            std::strcpy(output[b].name, "od");
            output[b].result = &out[b];
        }
    }
    void decode(const std::vector<zvivs_alg_utils_yolopost_result_t>& rows, int32_t bs = 1) {
        det.decode_yolo_rows(rows.data(), sizeof rows[0], static_cast<int32_t>(rows.size()), 0,
                             input, output, bs);
    }
};

TEST_F(Zoo_Yolo, rowsBecomeObjectsInPicturePixels) {
    Decoder d;
    d.decode({row(0.5f, 0.5f, 0.2f, 0.4f, 0), row(0.95f, 0.2f, 0.2f, 0.2f, 1),
              row(1.1f, 0.5f, 0.1f, 0.1f, 0), row(0.3f, 0.3f, 0.1f, 0.1f, 2),
              row(0.3f, 0.3f, 0.1f, 0.1f, 7), row(0.3f, 0.3f, 0.1f, 0.1f, -5),
              row(0.3f, 0.3f, 0.1f, 0.1f, 0, 1), row(0.3f, 0.3f, 0.1f, 0.1f, 0, -1),
              row(0.4f, 0.4f, 0.0f, 0.1f, 0), row(0.05f, 0.05f, 0.2f, 0.2f, 3)});
    ASSERT_EQ(d.out[0].num, 3) << m_log.text();
    const zvivs_od_object_t& c = d.objs[0][0];
    EXPECT_EQ(0,
              std::memcmp(&c.rect, &(const zvivs_rect_tag&)R(768, 324, 1152, 756), sizeof c.rect));
    EXPECT_EQ(c.bold_type, 1);
    EXPECT_EQ(c.layer_id, 4);  // the row's layer plus the bottom's offset
    EXPECT_EQ(c.cell_id, 17);
    EXPECT_EQ(c.anchor_id, 2);
    EXPECT_FLOAT_EQ(c.confidence, 0.8f);
    EXPECT_EQ(c.index, 0);
    const zvivs_od_object_t& clipped = d.objs[0][1];
    EXPECT_EQ(clipped.rect.lr.x, 1919);
    EXPECT_NEAR(clipped.rect.ul.x, 1632, 1);  // 0.85 x 1920 in float
    EXPECT_EQ(clipped.bold_type, 2);
    EXPECT_EQ(clipped.sub_type, 5);
    const zvivs_od_object_t& corner = d.objs[0][2];  // reaching past the top-left corner
    EXPECT_EQ(0, std::memcmp(&corner.rect, &(const zvivs_rect_tag&)R(0, 0, 288, 162),
                             sizeof corner.rect));
    EXPECT_EQ(corner.sub_type, 10000);
    EXPECT_TRUE(m_log.has("classId(2): obj_type_[classId]:-1, sub_type_[classId]:0, skip it"));
    EXPECT_TRUE(m_log.has("is not correct"));
    // The row of picture 1 was outside a batch of one; with two pictures it lands there.
    d.decode({row(0.3f, 0.3f, 0.1f, 0.1f, 0, 1)}, 2);
    EXPECT_EQ(d.out[1].num, 1);
}

// A class whose sub type alone is negative is dropped too; a box ending exactly on the picture's
// right and bottom edges ends on its last column and row.
TEST_F(Zoo_Yolo, negativeSubTypesAndBoxesEndingOnTheEdge) {
    Decoder d;
    d.det.sub_type_[0] = -2;
    d.decode({row(0.3f, 0.3f, 0.1f, 0.1f, 0), row(0.75f, 0.75f, 0.5f, 0.5f, 1)});
    ASSERT_EQ(d.out[0].num, 1) << m_log.text();
    EXPECT_TRUE(m_log.has("classId(0): obj_type_[classId]:1, sub_type_[classId]:-2, skip it"));
    const zvivs_od_object_t& edge = d.objs[0][0];
    EXPECT_EQ(0, std::memcmp(&edge.rect, &(const zvivs_rect_tag&)R(960, 540, 1919, 1079),
                             sizeof edge.rect));
}

size_t occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// A detector that letterboxes finds things in the bands around the picture: boxes wholly above it
// (of no height once clipped) or below it (inverted once clipped), frame after frame. The first
// of a run is told with its corners, the rest by number every 1000 and when a frame without one
// ends the run; the good boxes beside them are kept.
TEST_F(Zoo_Yolo, boxesThatAreNoBoxAreToldOncePerRunWithACount) {
    Decoder d;
    const std::vector<zvivs_alg_utils_yolopost_result_t> banded = {row(0.5f, -0.2f, 0.1f, 0.1f, 0),
                                                                   row(0.3f, 0.5f, 0.1f, 0.1f, 0),
                                                                   row(0.7f, 1.2f, 0.1f, 0.1f, 0)};
    auto frame = [&](const std::vector<zvivs_alg_utils_yolopost_result_t>& rows) {
        d.out[0].num = 0;
        const balg_yolo_rows_t p = d.det.yolo_rows();
        balg_yolo_begin_decoding(p);
        d.decode(rows);
        balg_yolo_end_decoding(p);
        EXPECT_EQ(d.out[0].num, 1);
    };
    for (int i = 0; i < 1200; ++i) frame(banded);
    const std::string& log = m_log.text();
    EXPECT_EQ(occurrences(log, "is not correct"), 2u) << "the first of each kind";
    EXPECT_EQ(occurrences(log, "utils_zvivs_rect_area rect not correct"), 1u) << "the one below";
    EXPECT_TRUE(m_log.has(", 0) is not correct")) << "the one above, of no height";
    for (const char* kind : {"of no area", "beyond the picture"}) {
        EXPECT_EQ(occurrences(log, std::string("1000 more rects ") + kind +
                                       " were not correct (1001 in a row)"),
                  1u)
            << log;
    }
    EXPECT_EQ(occurrences(log, "more rects"), 2u);
    // A frame of good boxes ends the runs with the rest of their counts; the next runs start anew.
    frame({row(0.3f, 0.5f, 0.1f, 0.1f, 0)});
    for (const char* kind : {"of no area", "beyond the picture"})
        EXPECT_EQ(occurrences(m_log.text(), std::string("199 more rects ") + kind +
                                                " were not correct (1200 in a row)"),
                  1u)
            << m_log.text();
    frame(banded);
    EXPECT_EQ(occurrences(m_log.text(), "is not correct"), 4u);
    EXPECT_EQ(occurrences(m_log.text(), "more rects"), 4u);
    // Without a record of its own, a decoding tells every one.
    m_log.clear();
    balg_yolo_rows_t p = d.det.yolo_rows();
    p.bad_rects = nullptr;
    for (int i = 0; i < 3; ++i)
        balg_yolo_decode_rows(p, banded.data(), sizeof banded[0], 3, 0, d.input, d.output, 1);
    EXPECT_EQ(occurrences(m_log.text(), "is not correct"), 6u);
}

TEST_F(Zoo_Yolo, aFullOutputDropsFurtherRowsOfItsPictureOnly) {
    Decoder d;
    d.det.max_od_num_ = 2;
    std::vector<zvivs_alg_utils_yolopost_result_t> rows;
    for (int i = 0; i < 4; ++i) rows.push_back(row(0.1f + 0.2f * i, 0.5f, 0.05f, 0.05f, 0, i % 2));
    d.decode(rows, 2);
    EXPECT_EQ(d.out[0].num, 2);
    EXPECT_EQ(d.out[1].num, 2);
    rows.push_back(row(0.5f, 0.9f, 0.05f, 0.05f, 0, 0));
    d.out[0].num = d.out[1].num = 0;
    d.decode(rows, 2);
    EXPECT_EQ(d.out[0].num, 2);
}

zvivs_od_object_t obj(int type, zvivs_rect_tag r) {
    zvivs_od_object_t o{};
    o.bold_type = type;
    o.rect = r;
    o.cell_id = o.layer_id = o.anchor_id = 9;
    return o;
}

TEST_F(Zoo_Yolo, businessStepsFuseRidersAndMergePersonsIntoNonMotorVehicles) {
    YoloCommon det;
    std::vector<zvivs_od_object_t> objs = {obj(3, R(0, 0, 100, 100)), obj(65536, R(0, 0, 100, 95)),
                                           obj(65536, R(300, 300, 400, 400)),
                                           obj(1, R(500, 500, 600, 600))};
    zvivs_od_output_v2_t out{};
    out.objects = objs.data();
    out.num = 4;
    balg_ox_nnx_output_t output{};
    std::strcpy(output.name, "od");
    output.result = &out;
    det.business_logic_ = 2;
    ASSERT_EQ(0, det.BusinessLogic(nullptr, &output, 1));
    ASSERT_EQ(out.num, 3);  // the rider on nothing is gone
    EXPECT_EQ(objs[1].bold_type, 65536);
    EXPECT_EQ(objs[1].cell_id, 0);
    EXPECT_EQ(objs[1].layer_id, 0);
    EXPECT_EQ(objs[0].sub_type, 0);  // bit 0 is off

    objs = {obj(3, R(0, 0, 10, 10)), obj(1, R(1, 1, 9, 9)), obj(1, R(2, 2, 8, 8))};
    out.num = 3;
    det.business_logic_ = 3;
    ASSERT_EQ(0, det.BusinessLogic(nullptr, &output, 1));
    ASSERT_EQ(out.num, 2);
    EXPECT_EQ(objs[0].bold_type, 1);  // the non-motor vehicle becomes a person
    EXPECT_EQ(objs[0].sub_type, 10000);
    EXPECT_EQ(objs[1].rect.ul.x, 2);

    // At the thresholds: a rider lying 95 % on a non-motor vehicle stays, one lying 90 % on it
    // goes; a person covering half of a non-motor vehicle merges into it, one covering 40 % stays.
    objs = {obj(3, R(0, 0, 100, 100)), obj(65536, R(0, 5, 100, 105)),
            obj(65536, R(0, 10, 100, 110))};
    out.num = 3;
    det.business_logic_ = 2;
    ASSERT_EQ(0, det.BusinessLogic(nullptr, &output, 1));
    ASSERT_EQ(out.num, 2);
    EXPECT_EQ(objs[1].rect.ul.y, 5);
    objs = {obj(3, R(0, 0, 10, 10)), obj(1, R(0, 0, 10, 5)), obj(1, R(0, 0, 10, 4))};
    out.num = 3;
    det.business_logic_ = 1;
    ASSERT_EQ(0, det.BusinessLogic(nullptr, &output, 1));
    ASSERT_EQ(out.num, 2);
    EXPECT_EQ(objs[0].bold_type, 1);
    EXPECT_EQ(objs[1].rect.lr.y, 4);

    std::vector<zvivs_od_object_t> many(801, obj(1, R(0, 0, 5, 5)));
    out.objects = many.data();
    out.num = 801;
    det.business_logic_ = 2;
    EXPECT_EQ(-15, det.BusinessLogic(nullptr, &output, 1));
    det.business_logic_ = 0;
    EXPECT_EQ(0, det.BusinessLogic(nullptr, &output, 1));
}

class Zoo_YoloModels : public ZooTest {
protected:
    void TearDown() override {
        if (m_models.num > 0) balg_ox_models_destroy(&m_models);
        ZooTest::TearDown();
    }
    int32_t open(const std::string& name, int32_t max_obj = 100) {
        m_param.plat_config.byte_size = sizeof m_param.plat_config;
        m_param.plat_config.platform_type = 75;
        m_param.max_obj_num = max_obj;
        m_models.num = 1;
        std::snprintf(m_models.pp_model_path[0], BALG_OX_PATH_LEN, "%s", modelPath(name).c_str());
        return balg_ox_models_create(&m_models, nntest::modelKey().c_str(), &m_param);
    }
    OdBase* od() { return dynamic_cast<OdBase*>(m_models.p_model[0].alg); }
    balg_ox_param_t m_param{};
    balg_ox_models_t m_models;
};

TEST_F(Zoo_YoloModels, parametersAndCommandsOfTheClasses) {
    ASSERT_EQ(0, open("planted")) << m_log.text();
    balg_ox_model_t* m = &m_models.p_model[0];
    EXPECT_EQ(od()->obj_type_, (std::vector<int32_t>{1, 2, -1, 1}));  // type 3 reads as a person
    EXPECT_EQ(od()->sub_type_, (std::vector<int32_t>{0, 5, 0, 10000}));
    EXPECT_EQ(od()->business_logic_, 0);
    EXPECT_EQ(od()->detmode_, std::vector<int32_t>{0});
    int32_t heads = 0;
    EXPECT_EQ(0, balg_ox_model_control(m, ZVOP_CMD_GET_MULTI_DET_NUM, &heads));
    EXPECT_EQ(heads, 1);
    int32_t types[4] = {};
    EXPECT_EQ(0, balg_ox_model_control(m, ZVOP_CMD_GET_OBJ_TYPE, types));
    EXPECT_EQ(types[3], 1);
    balg_od_thresh_param_t src[3] = {};
    EXPECT_EQ(0, balg_ox_model_control(m, ZVOP_CMD_GET_SRC_THRESH, src));
    ASSERT_EQ(src[0].class_num, 4);
    EXPECT_FLOAT_EQ(src[0].thresh[3], 0.5f);
    yolo_det_params p[1];
    EXPECT_EQ(0, balg_ox_model_control(m, ZVOP_CMD_GET_MODEL_DET_PARAMS, p));
    EXPECT_EQ(p[0].max_obj_num, 100);  // the decoders follow the handle's object limit
    EXPECT_EQ(0, balg_ox_model_control(m, 4711, nullptr));
    EXPECT_TRUE(m_log.has("Control unsupport cmd(4711)"));
    EXPECT_EQ(0, balg_ox_model_control(m, ZVOP_CMD_HIDX_RESET, nullptr));
    EXPECT_TRUE(m_log.has("flush OK"));
    EXPECT_EQ(0, m->alg->Control(ZVOP_CMD_HIDX_RESET, nullptr));
    EXPECT_EQ(0, m->alg->Control(4711, nullptr)) << "an unsupported command answers 0";
    EXPECT_EQ(m->refer_image, nullptr) << "one picture per slot: no reference pictures";
    balg_ox_models_destroy(&m_models);
    m_models.num = 0;

    ASSERT_EQ(0, open("recurrent")) << m_log.text();
    m = &m_models.p_model[0];
    ASSERT_NE(dynamic_cast<YoloMd*>(m->alg), nullptr);
    EXPECT_EQ(m->refer_image, nullptr);
    EXPECT_EQ(0, m->alg->Control(4711, nullptr)) << "an unsupported command answers 0";
    EXPECT_EQ(0, m->alg->Control(ZVOP_CMD_HIDX_RESET, nullptr));
    EXPECT_EQ(od()->detmode_, (std::vector<int32_t>{2, 0}));
    EXPECT_EQ(dynamic_cast<YoloMd*>(m->alg)->hid_in_names_, std::vector<std::string>{"hid_in"});
    EXPECT_EQ(0, balg_ox_model_control(m, ZVOP_CMD_GET_MULTI_DET_NUM, &heads));
    ASSERT_EQ(heads, 2) << "the records below are sized by it";
    zvivs_od_get_feature_size_t size{};
    EXPECT_EQ(0, balg_ox_model_control(m, ZVOP_CMD_GET_FEATURE_SIZE, &size));
    EXPECT_TRUE(m_log.has("Control unsupport cmd(2049)"));
    // One record per head: the caller's array holds as many as the model reports.
    std::vector<yolo_det_params> perHead(static_cast<size_t>(heads));
    EXPECT_EQ(0, balg_ox_model_control(m, ZVOP_CMD_GET_MODEL_DET_PARAMS, perHead.data()));
    balg_ox_models_destroy(&m_models);
    m_models.num = 0;

    // The recurrent detector whose second layer is the motion layer answers the feature sizes.
    ASSERT_EQ(0, open("recurrent_od")) << m_log.text();
    m = &m_models.p_model[0];
    ASSERT_NE(dynamic_cast<YoloOdMd*>(m->alg), nullptr);
    EXPECT_EQ(od()->detmode_, (std::vector<int32_t>{0, 2}));
    m_log.clear();
    zvivs_od_get_feature_size_t od_size{};
    EXPECT_EQ(0, balg_ox_model_control(m, ZVOP_CMD_GET_FEATURE_SIZE, &od_size));
    EXPECT_FALSE(m_log.has("unsupport cmd(2049)")) << m_log.text();
    EXPECT_EQ(0, m->alg->Control(ZVOP_CMD_GET_FEATURE_SIZE, &od_size)) << "answered: 0";
}

// The person/non-motor merge (bit 0 of "/param/business_logic") is switched off by the parsing of
// a YOLO model; the rider fusion (bit 1) stays as the model sets it.
TEST_F(Zoo_YoloModels, theBusinessStepsKeepOnlyTheRiderFusion) {
    nntest::ScopedEnv env;
    env.set("PARSE_CONST_PARAM_MODE", "1");
    std::ifstream in(modelPath("json_mode").substr(0, modelPath("json_mode").size() - 4) + ".json");
    const std::string params((std::istreambuf_iterator<char>(in)), {});
    const std::string head = "{\"param\": {";
    ASSERT_EQ(params.rfind(head, 0), 0u) << params;
    const std::string dir = ::testing::TempDir() + "zoo_business_" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    const struct { int32_t model, parsed; } cases[] = {{0, 0}, {1, 0}, {2, 2}, {3, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        // The package, and beside it its parameters with the model's business steps.
        const std::string base = dir + "/bl" + std::to_string(c.model) + "_3516dv500_npu";
        std::filesystem::copy_file(modelPath("json_mode"), base + ".nnx",
                                   std::filesystem::copy_options::overwrite_existing);
        std::ofstream(base + ".json")
            << head << "\"business_logic\": " << c.model << ", " << params.substr(head.size());
        m_param.plat_config.byte_size = sizeof m_param.plat_config;
        m_param.plat_config.platform_type = 75;
        m_param.max_obj_num = 100;
        m_models.num = 1;
        std::snprintf(m_models.pp_model_path[0], BALG_OX_PATH_LEN, "%s", (base + ".nnx").c_str());
        ASSERT_EQ(0, balg_ox_models_create(&m_models, nntest::modelKey().c_str(), &m_param))
            << m_log.text();
        EXPECT_EQ(od()->business_logic_, c.parsed);
        balg_ox_models_destroy(&m_models);
        m_models.num = 0;
    }
    std::filesystem::remove_all(dir);
}

TEST_F(Zoo_YoloModels, perLayerListsShortOfTheBottomsAreRefused) {
    EXPECT_EQ(-15, open("short_lists"));
    EXPECT_TRUE(
        m_log.has("pre_class_num, pre_layer_num or max_object_num_scale is shorter than bottom"));
}

// A class count that the type lists do not match ends the parsing before the type mapping (the
// common class loads all the same), unless the check is lifted.
TEST_F(Zoo_YoloModels, classCountAgainstTheTypeLists) {
    ASSERT_EQ(0, open("planted_mismatch")) << m_log.text();
    EXPECT_TRUE(m_log.has("obj_type_ 3 or sub_type_ 3 size not match class_num_ 4"))
        << m_log.text();
    EXPECT_EQ(od()->obj_type_, (std::vector<int32_t>{1, 2, 3})) << "not mapped";
    balg_ox_models_destroy(&m_models);
    m_models.num = 0;
    m_log.clear();
    ASSERT_EQ(0, open("planted_unchecked")) << m_log.text();
    EXPECT_FALSE(m_log.has("size not match class_num_"));
    EXPECT_EQ(od()->obj_type_, (std::vector<int32_t>{1, 2, 1})) << "type 3 reads as a person";
}

// ---- through the service ----

class Zoo_YoloService : public ZooTest {
protected:
    p_od_handle* handleOf(const std::string& model, int max_det = 100) {
        auto rec = odRecord(modelPath(model), 8, 1, 0, 1, 1, 4, max_det);
        void* h = create(*rec);
        return static_cast<p_od_handle*>(h);
    }
    // The frame results of one picture.
    zvivs_od_result_v1_t run(p_od_handle* h, const Picture& p) {
        zvivs_od_result_v1_t r;
        std::memset(&r, 0, sizeof r);
        EXPECT_EQ(0, ZV_OD_IVS_CNN_ProcessV1(h, &p.pic, &r, 1)) << m_log.text();
        return r;
    }
    float hidden(p_od_handle* h) {
        zvop_matrix_t in = nullptr;
        EXPECT_EQ(0, ZVOP_NNX_Engine_GetInput(h->p_models->p_model[0].hEngine, "hid_in", &in));
        ZVOP_Matrix_Read(in);
        return *static_cast<const float*>(ZVOP_Matrix_Ptr2(in, nullptr));
    }
};

void expectRect(const zvivs_od_object_v1_t& o, zvivs_rect_tag r) {
    EXPECT_NEAR(o.rect.ul.x, r.ul.x, 1);
    EXPECT_NEAR(o.rect.ul.y, r.ul.y, 1);
    EXPECT_NEAR(o.rect.lr.x, r.lr.x, 1);
    EXPECT_NEAR(o.rect.lr.y, r.lr.y, 1);
}

// The planted boxes (make_zoo_models.py), decoded by the real YOLO node: the network's layers
// and the stand-in's built-in encoder of them give the same objects.
TEST_F(Zoo_YoloService, plantedBoxesComeBackWithinOnePixel) {
    for (const char* model : {"planted", "planted_builtin"}) {
        SCOPED_TRACE(model);
        p_od_handle* h = handleOf(model);
        ASSERT_NE(h, nullptr) << m_log.text();
        auto pic = nv12(1920, 1080, {});
        const zvivs_od_result_v1_t r = run(h, *pic);
        ASSERT_EQ(r.num, 4);
        // Ordered by the decoder; find each by its type and position.
        int seen = 0;
        for (int i = 0; i < r.num; ++i) {
            const zvivs_od_object_v1_t& o = r.objects[i];
            if (o.bold_type == 2) {
                expectRect(o, R(192, 756, 384, 972));
                EXPECT_EQ(o.sub_type, 5);
                seen |= 1;
            } else if (o.sub_type == 10000) {
                expectRect(o, R(192, 162, 384, 270));
                seen |= 2;
            } else if (o.rect.lr.x == 1919) {
                expectRect(o, R(1632, 108, 1919, 324));
                seen |= 4;
            } else {
                expectRect(o, R(768, 324, 1152, 756));
                seen |= 8;
            }
            EXPECT_NEAR(o.confidence, 0.9f, 1e-3f);
        }
        EXPECT_EQ(seen, 15);
    }
}

// The planted box beyond the right edge comes back in every frame: its lines are said once.
TEST_F(Zoo_YoloService, aBoxBeyondThePictureInEveryFrameIsToldOnce) {
    p_od_handle* h = handleOf("planted");
    ASSERT_NE(h, nullptr) << m_log.text();
    auto pic = nv12(320, 180, {});
    m_log.clear();
    for (int frame = 0; frame < 5; ++frame) EXPECT_EQ(run(h, *pic).num, 4);
    EXPECT_EQ(occurrences(m_log.text(), "utils_zvivs_rect_area rect not correct"), 1u)
        << m_log.text();
    EXPECT_EQ(occurrences(m_log.text(), "is not correct"), 1u) << m_log.text();
}

TEST_F(Zoo_YoloService, objectLimitsOfTheFrameResult) {
    struct Case {
        const char* model;
        int max_det;
        int kept;
    };
    for (const Case& c :
         {Case{"many150", 200, 100}, Case{"many150", 30, 30}, Case{"many150", 100, 100}}) {
        SCOPED_TRACE(testing::Message() << c.model << " limit " << c.max_det);
        p_od_handle* h = handleOf(c.model, c.max_det);
        ASSERT_NE(h, nullptr) << m_log.text();
        auto pic = nv12(640, 640, {});
        EXPECT_EQ(run(h, *pic).num, c.kept);
        EXPECT_EQ(h->p_api_result->outputv2[0].num, c.max_det < 150 ? c.max_det : 150);
        destroy(h);
    }
    // 801 objects with rider fusion on: the business step refuses the frame.
    auto rec = odRecord(modelPath("many801"), 8, 1, 0, 1, 1, 4, 900, true);
    void* h = create(*rec);
    ASSERT_NE(h, nullptr) << m_log.text();
    auto pic = nv12(640, 640, {});
    zvivs_od_result_v1_t r;
    EXPECT_EQ(-15, ZV_OD_IVS_CNN_ProcessV1(h, &pic->pic, &r, 1));
    EXPECT_TRUE(
        m_log.has("bond_rider_with_motor_fuse detect num is more than BALG_OD_MAX_DETECT_NUM"));
    EXPECT_EQ(static_cast<p_od_handle*>(h)->p_api_result->outputv2[0].num, 801);
}

TEST_F(Zoo_YoloService, theMotionLayerWaitsOutItsWarmUpAndTheResetRestartsIt) {
    p_od_handle* h = handleOf("recurrent");
    ASSERT_NE(h, nullptr) << m_log.text();
    auto pic = nv12(320, 180, {});
    auto typesOf = [](const zvivs_od_result_v1_t& r) {
        std::vector<int> t;
        for (int i = 0; i < r.num; ++i) t.push_back(r.objects[i].bold_type);
        std::sort(t.begin(), t.end());
        return t;
    };
    const std::vector<int> detection = {2}, both = {1, 2};
    for (int frame = 1; frame <= 7; ++frame) {
        const zvivs_od_result_v1_t r = run(h, *pic);
        EXPECT_EQ(typesOf(r), frame <= 6 ? detection : both) << "frame " << frame;
        EXPECT_FLOAT_EQ(hidden(h), static_cast<float>(frame - 1)) << "the hidden state is carried";
    }
    for (int frame = 8; frame <= 1999; ++frame) run(h, *pic);
    EXPECT_EQ(typesOf(run(h, *pic)), detection) << "frame 2000: the counter is back at 0";
    run(h, *pic);
    EXPECT_FLOAT_EQ(hidden(h), 0.0f) << "frame 2001 zeroes the hidden state";
    // A flush resets the state: the next frame zeroes it and the warm-up starts again.
    for (int frame = 0; frame < 10; ++frame) run(h, *pic);
    EXPECT_GT(hidden(h), 0.0f);
    zvivs_alg_flush_t flush{};
    flush.byte_size = 128;
    EXPECT_EQ(0, ZVIVS_OD_Control(h, ZVIVS_ALG_CMD_FLUSH, &flush));
    EXPECT_EQ(typesOf(run(h, *pic)), detection);
    EXPECT_FLOAT_EQ(hidden(h), 0.0f);
}

// A hidden-state output narrower than its input is refused at the first carried frame, not read
// past its end.
TEST_F(Zoo_YoloService, aNarrowerHiddenOutputIsRefused) {
    p_od_handle* h = handleOf("recurrent_narrow_out");
    ASSERT_NE(h, nullptr) << m_log.text();
    auto pic = nv12(320, 180, {});
    zvivs_od_result_v1_t r;
    std::memset(&r, 0, sizeof r);
    EXPECT_EQ(0, ZV_OD_IVS_CNN_ProcessV1(h, &pic->pic, &r, 1))
        << "the first frame zeroes the state";
    EXPECT_EQ(-15, ZV_OD_IVS_CNN_ProcessV1(h, &pic->pic, &r, 1));
    EXPECT_TRUE(m_log.has("input ouput size not equ")) << m_log.text();
}

// Hidden-state lists that do not pair up leave the model without a hidden state: it runs frame
// after frame, and its motion layer still waits out the warm-up.
TEST_F(Zoo_YoloService, unpairedHiddenStateListsRunWithoutAHiddenState) {
    p_od_handle* h = handleOf("recurrent_unpaired");
    ASSERT_NE(h, nullptr) << m_log.text();
    auto* md = dynamic_cast<YoloMd*>(h->p_models->p_model[0].alg);
    ASSERT_NE(md, nullptr);
    EXPECT_TRUE(md->hid_in_names_.empty());
    EXPECT_TRUE(md->hid_out_names_.empty());
    auto pic = nv12(320, 180, {});
    for (int frame = 1; frame <= 7; ++frame) {
        zvivs_od_result_v1_t r;
        std::memset(&r, 0, sizeof r);
        ASSERT_EQ(0, ZV_OD_IVS_CNN_ProcessV1(h, &pic->pic, &r, 1)) << "frame " << frame;
        EXPECT_EQ(r.num, frame <= 6 ? 1 : 2) << "frame " << frame;
    }
}

TEST_F(Zoo_YoloService, theChangeDetectorComparesEachPictureWithItsBackground) {
    auto rec = odRecord(modelPath("change"));
    void* h = create(*rec);
    ASSERT_NE(h, nullptr) << m_log.text();
    // The picture's 4 x 4 cells of 16 network pixels: a bright block over the cell at (1, 2).
    auto grey = nv12(640, 640, {});
    auto changed = nv12(640, 640, {{160, 320, 160, 160}});
    zvivs_pic_v2_t pics[2][2] = {};
    zvivs_od_input_v2_t in[2] = {};
    zvivs_od_object_t objs[2][100];
    zvivs_od_output_v2_t out[2] = {};
    for (int i = 0; i < 2; ++i) {
        base_conver_picv1tov2(i == 0 ? &changed->pic : &grey->pic, &pics[i][0], 1);
        base_conver_picv1tov2(&grey->pic, &pics[i][1], 1);
        pics[i][0].byte_size = pics[i][1].byte_size = 536;
        in[i].pic_v2 = pics[i];
        out[i].objects = objs[i];
    }
    ASSERT_EQ(0, ZVIVS_BALG_OD_Process(h, in, out, 2)) << m_log.text();
    ASSERT_EQ(out[0].num, 1);
    EXPECT_EQ(out[1].num, 0) << "a picture like its background has no change";
    EXPECT_NEAR(out[0].objects[0].rect.ul.x, 160, 2);
    EXPECT_NEAR(out[0].objects[0].rect.ul.y, 320, 2);
    EXPECT_NEAR(out[0].objects[0].rect.lr.x, 320, 2);
    EXPECT_EQ(-15, ZVIVS_BALG_OD_Process(nullptr, in, out, 1));
    // Two pictures per slot: the reference picture's area right after the picture's, and every
    // command answered with 0 and nothing done.
    balg_ox_model_t* m = &static_cast<p_od_handle*>(h)->p_models->p_model[0];
    EXPECT_NE(m->refer_image, nullptr);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(m->input[0].pic_v2_bg),
              reinterpret_cast<uint8_t*>(m->input[0].pic_v2) + BALG_OX_PIC_AREA);
    // The picture's rectangles follow its reference area: they never overwrite it.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(m->input[0].roi_rect),
              reinterpret_cast<uint8_t*>(m->input[0].pic_v2_bg) + BALG_OX_PIC_AREA);
    int32_t heads = -7;
    EXPECT_EQ(0, m->alg->Control(ZVOP_CMD_GET_MULTI_DET_NUM, &heads));
    EXPECT_EQ(heads, -7);
    EXPECT_EQ(0, m->alg->Control(4711, nullptr));

    // The change process's own debug steps: with the output switch on, the call after the one
    // that took the switches over prints its outputs.
    od_debug_switches().output_e = 1;
    ASSERT_EQ(0, ZVIVS_BALG_OD_Process(h, in, out, 2));
    testing::internal::CaptureStdout();
    ASSERT_EQ(0, ZVIVS_BALG_OD_Process(h, in, out, 2));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("[output]img_idx=0, result_num=1"), std::string::npos) << printed;
    EXPECT_NE(printed.find("[output]img_idx=1, result_num=0"), std::string::npos) << printed;
}

}  // namespace
