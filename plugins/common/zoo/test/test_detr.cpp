// The DETR detector: query decoding, the class-agnostic suppression and a package end to end.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include <unistd.h>

#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/nn/zvop_nnx.h"
#include "plugins/common/zoo/Detr.h"
#include "plugins/common/zoo/src/OdHandle.h"
#include "plugins/common/zoo/test/ZooTest.h"

namespace {

using namespace zootest;

TEST(Zoo_DetrDecode, thresholdArgmaxAndClamp) {
    // Query 0: ties between classes 1 and 2 take 1; its score is exactly the threshold.
    // Query 1: below the threshold. Query 2: past the input, clamped to [0, W-1] x [0, H-1].
    const float logits[] = {-1.f, 0.f, 0.f, 5.f, 5.f, 5.f, 3.f, -2.f, -2.f};
    const float boxes[] = {0.5f, 0.5f, 0.2f, 0.4f, 0.5f, 0.5f, 0.1f, 0.1f, 0.9f, 0.1f, 0.4f, 0.4f};
    detr_decode_opts_t o;
    o.score_thresh = 0.5f;
    std::vector<float> l(logits, logits + 9);
    l[3] = l[4] = l[5] = -3.f;
    std::vector<detr_candidate_t> c;
    detr_build_candidates(l.data(), boxes, 3, 3, 100, 50, o, c);
    ASSERT_EQ(2u, c.size());
    EXPECT_EQ(1, c[0].cls);
    EXPECT_FLOAT_EQ(0.5f, c[0].score);
    EXPECT_FLOAT_EQ(40.f, c[0].x1);
    EXPECT_FLOAT_EQ(15.f, c[0].y1);
    EXPECT_FLOAT_EQ(60.f, c[0].x2);
    EXPECT_FLOAT_EQ(35.f, c[0].y2);
    EXPECT_EQ(0, c[1].cls);
    EXPECT_FLOAT_EQ(70.f, c[1].x1);
    EXPECT_FLOAT_EQ(0.f, c[1].y1);
    EXPECT_FLOAT_EQ(99.f, c[1].x2);
    EXPECT_FLOAT_EQ(15.f, c[1].y2);
    // Only the active columns take part: with one, every query is class 0.
    o.active = 1;
    o.score_thresh = 0.0f;
    detr_build_candidates(l.data(), boxes, 3, 3, 100, 50, o, c);
    ASSERT_EQ(3u, c.size());
    for (const auto& d : c) EXPECT_EQ(0, d.cls);
}

// Every side is clamped into [0, W - 1] x [0, H - 1] of the network input.
TEST(Zoo_DetrDecode, boxesAreClampedOnEverySide) {
    const float logits[] = {5.f, 5.f};
    const float boxes[] = {0.05f, 0.05f, 0.3f, 0.3f, 0.95f, 0.95f, 0.3f, 0.3f};
    detr_decode_opts_t o;
    std::vector<detr_candidate_t> c;
    detr_build_candidates(logits, boxes, 2, 1, 100, 50, o, c);
    ASSERT_EQ(2u, c.size());
    EXPECT_FLOAT_EQ(0.f, c[0].x1);
    EXPECT_FLOAT_EQ(0.f, c[0].y1);
    EXPECT_FLOAT_EQ(20.f, c[0].x2);
    EXPECT_FLOAT_EQ(10.f, c[0].y2);
    EXPECT_FLOAT_EQ(80.f, c[1].x1);
    EXPECT_FLOAT_EQ(40.f, c[1].y1);
    EXPECT_FLOAT_EQ(99.f, c[1].x2);
    EXPECT_FLOAT_EQ(49.f, c[1].y2);
    // A side just below 0 (less than a pixel) is clamped too.
    const float near[] = {0.148f, 0.298f, 0.3f, 0.6f};
    detr_build_candidates(logits, near, 1, 1, 100, 50, o, c);
    ASSERT_EQ(1u, c.size());
    EXPECT_FLOAT_EQ(0.f, c[0].x1);
    EXPECT_FLOAT_EQ(0.f, c[0].y1);
}

TEST(Zoo_DetrDecode, suppressionIsClassAgnosticAndStrict) {
    // a and b overlap with IoU exactly 1/3; c lies on a (IoU 1) with another class.
    const detr_candidate_t a{0, 0, 20, 10, 0.9f, 0}, b{10, 0, 30, 10, 0.8f, 1},
        c{0, 0, 20, 10, 0.7f, 2};
    EXPECT_FLOAT_EQ(1.f / 3, detr_iou(a, b));
    EXPECT_EQ(0.f,
              detr_iou(detr_candidate_t{5, 5, 5, 5, 1, 0}, detr_candidate_t{5, 5, 5, 5, 1, 0}));
    std::vector<detr_candidate_t> v{c, b, a};
    detr_order(v, true, 1.f / 3);  // equal to the threshold: both kept
    ASSERT_EQ(2u, v.size());
    EXPECT_EQ(0, v[0].cls);
    EXPECT_EQ(1, v[1].cls);
    v = {c, b, a};
    detr_order(v, true, 0.3f);
    ASSERT_EQ(1u, v.size());
    v = {c, b, a};
    detr_order(v, false, 1.0f);  // no suppression: all, highest first
    ASSERT_EQ(3u, v.size());
    EXPECT_EQ(0, v[0].cls);
    EXPECT_EQ(2, v[2].cls);
}

TEST(Zoo_DetrDecode, fullFrameFilterAndScaledScore) {
    // Sigmoid 0.25 (logit -ln 3) scaled to 0.5 passes a threshold of 0.5.
    const float logits[] = {-std::log(3.f), -std::log(3.f), -std::log(3.f)};
    const float boxes[] = {0.5f, 0.5f, 0.95f, 0.5f, 0.5f, 0.5f,
                           0.9f, 0.9f, 0.5f,  0.5f, 0.5f, 0.95f};
    detr_decode_opts_t o;
    o.score_thresh = 0.5f;
    o.score_sqrt = true;
    o.fullscreen_filter = true;
    o.fullscreen_thresh = 0.9f;
    std::vector<detr_candidate_t> c;
    detr_build_candidates(logits, boxes, 3, 1, 64, 64, o, c);
    ASSERT_EQ(2u, c.size());  // 0.9 x 0.9 dropped; 0.95 x 0.5 and 0.5 x 0.95 kept
    EXPECT_NEAR(0.5f, c[0].score, 1e-6);
    o.score_sqrt = false;
    detr_build_candidates(logits, boxes, 3, 1, 64, 64, o, c);
    EXPECT_TRUE(c.empty());
}

TEST(Zoo_DetrDecode, placementInRoiAndCount) {
    // A 640 x 360 input in the ROI (100, 50)-(740, 410): the whole input lands on the ROI.
    std::vector<zvivs_od_object_t> objs(2);
    zvivs_od_output_v2_t res;
    std::memset(&res, 0, sizeof res);
    res.objects = objs.data();
    const std::vector<detr_candidate_t> c{
        {0, 0, 639, 359, 0.9f, 1}, {10, 10, 20, 20, 0.8f, 0}, {1, 1, 2, 2, 0.7f, 0}};
    detr_place(c, 640, 360, 100, 50, 640, 360, {3, 4}, {0, 9}, 2, &res);
    ASSERT_EQ(2, res.num);  // the maximum object count
    EXPECT_EQ(100, objs[0].rect.ul.x);
    EXPECT_EQ(50, objs[0].rect.ul.y);
    EXPECT_EQ(739, objs[0].rect.lr.x);
    EXPECT_EQ(409, objs[0].rect.lr.y);
    EXPECT_EQ(4, objs[0].bold_type);
    EXPECT_EQ(9, objs[0].sub_type);
    EXPECT_EQ(3, objs[1].bold_type);
}

class Zoo_Detr : public ZooTest {
protected:
    void SetUp() override {
        ZooTest::SetUp();
        dir = std::filesystem::path(::testing::TempDir()) / ("detr_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        std::filesystem::remove(dir / "detr_3516dv500_npu.nnx");
        std::filesystem::create_symlink(modelPath("detr"), dir / "detr_3516dv500_npu.nnx");
        m_env.set("BLAG_OD_MODEL_PREFIX_NAME", "detr");
    }
    void TearDown() override {
        ZooTest::TearDown();
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
};

// One 128 x 64 picture without objects through the detector, its console output dropped.
int32_t processGrey(void* h, zvivs_od_result_v1_t* r) {
    auto pic = nv12(128, 64, {});
    std::memset(r, 0, sizeof *r);
    testing::internal::CaptureStdout();
    const int32_t rc = ZV_OD_IVS_CNN_ProcessV1(h, &pic->pic, r, 1);
    testing::internal::GetCapturedStdout();
    return rc;
}

TEST_F(Zoo_Detr, packageDecodesQueries) {
    auto rec = odRecord(dir.string(), 8, 1, 0, 1, 1, 1, 100);
    int32_t status = 0;
    testing::internal::CaptureStdout();
    void* h = create(*rec, &status);
    const std::string shown = testing::internal::GetCapturedStdout();
    ASSERT_NE(nullptr, h) << m_log.text();
    EXPECT_NE(std::string::npos, shown.find("do_nms not set, default set do_nms=1"));
    zvivs_od_result_v1_t r;
    ASSERT_EQ(0, processGrey(h, &r));
    // Query 2 (clamped to 63, then x doubled for the 128-wide picture), then query 0; query 1,
    // another class on query 0's box, is suppressed; query 3 is below the threshold.
    ASSERT_EQ(2, r.num) << m_log.text();
    EXPECT_EQ(5, r.objects[0].bold_type);
    EXPECT_EQ(0, r.objects[0].sub_type);
    EXPECT_EQ(56, r.objects[0].rect.ul.x);
    EXPECT_EQ(28, r.objects[0].rect.ul.y);
    EXPECT_EQ(126, r.objects[0].rect.lr.x);
    EXPECT_EQ(63, r.objects[0].rect.lr.y);
    EXPECT_EQ(6, r.objects[1].bold_type);
    EXPECT_EQ(1, r.objects[1].sub_type);
    EXPECT_EQ(18, r.objects[1].rect.ul.x);
    EXPECT_EQ(9, r.objects[1].rect.ul.y);
    EXPECT_EQ(44, r.objects[1].rect.lr.x);
    EXPECT_EQ(22, r.objects[1].rect.lr.y);
    EXPECT_NEAR(0.9526f, r.objects[0].confidence, 1e-3);
    destroy(h);
}

// The same package with its parameters from a JSON document beside it, suppression off: every
// query above the threshold is an object, overlaps included, highest score first, up to the
// maximum object count.
TEST_F(Zoo_Detr, withoutSuppressionEveryQueryAboveTheThresholdIsAnObject) {
    std::ofstream(dir / "detr_3516dv500_npu.json") << R"({"param": {"alg_type": "Detr",
        "version": "V1.2.3.240101", "bottom": ["logits", "boxes"], "top": ["logits", "boxes"],
        "classes": {"num": 3, "obj_type": [5, 6, 7], "sub_type": [0, 1, 2],
                    "activation_thresh": [0.5], "nms_thresh": [0.5], "do_nms": 0}}})";
    m_env.set("PARSE_CONST_PARAM_MODE", "1");
    const struct {
        int32_t max_det;
        std::vector<int32_t> types;
    } rows[] = {{100, {5, 6, 7}}, {2, {5, 6}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.max_det);
        auto rec = odRecord(dir.string(), 8, 1, 0, 1, 1, 1, row.max_det);
        int32_t status = 0;
        testing::internal::CaptureStdout();
        void* h = create(*rec, &status);
        testing::internal::GetCapturedStdout();
        ASSERT_NE(nullptr, h) << m_log.text();
        zvivs_od_result_v1_t r;
        ASSERT_EQ(0, processGrey(h, &r));
        std::vector<int32_t> types;
        for (int32_t i = 0; i < r.num; ++i) types.push_back(r.objects[i].bold_type);
        EXPECT_EQ(row.types, types) << m_log.text();
        destroy(h);
    }
}

// A detector whose parameters come from a JSON document ("json" node) written for the case.
template <typename T>
struct JsonDetector {
    T d;
    balg_ox_model_t model;
    std::string path;
    explicit JsonDetector(const std::string& text) {
        path = ::testing::TempDir() + "detr_param_" + std::to_string(::getpid()) + ".json";
        std::ofstream(path) << text;
        zvop_nnx_json_param_t prm{};
        prm.json_path = path.c_str();
        EXPECT_EQ(0, ZVOP_NNX_Utils_JsonCreate(&model.hJson, &prm)) << text;
        d.node_name_ = "json";
        d.nnx_model_ = &model;
    }
    ~JsonDetector() {
        ZVOP_NNX_Utils_JsonDestroy(model.hJson);
        std::remove(path.c_str());
    }
    int32_t parse(std::string* shown) {
        testing::internal::CaptureStdout();
        const int32_t rc = d.parse_alg_param();
        *shown = testing::internal::GetCapturedStdout();
        return rc;
    }
};

// DETR parameters: the mandatory keys, the class-count check that ignore_check lifts, and the
// defaults of the optional keys with their notices.
class Zoo_DetrJsonParams : public ZooTest {};

TEST_F(Zoo_DetrJsonParams, mandatoryKeysCountCheckAndDefaults) {
    const std::string base = R"("bottom": ["in"], "top": ["logits", "boxes"],
        "classes": {"num": 2, "obj_type": [5, 6], "sub_type": [0, 1],
                    "activation_thresh": [0.5], "nms_thresh": [0.4] %s})";
    auto doc = [&](const std::string& classesExtra, const std::string& paramExtra) {
        std::string b = base;
        b.replace(b.find("%s"), 2, classesExtra);
        return "{\"param\": {" + b + paramExtra + "}}";
    };
    struct Case {
        const char* what;
        std::string text;
        int32_t rc, doNms, business;
        bool nmsNotice, businessNotice;
    } cases[] = {
        {"defaults", doc("", ""), 0, 1, 0, true, true},
        {"set", doc(R"(, "do_nms": 0)", R"(, "business_logic": 2)"), 0, 0, 2, false, false},
        {"one type short", doc("", "").replace(doc("", "").find("[5, 6]"), 6, "[5]"), -1, 1, 0,
         false, true},
        {"one type short, unchecked",
         doc("", R"(, "ignore_check": 1)").replace(doc("", "").find("[5, 6]"), 6, "[5]"), 0, 1, 0,
         true, true},
        {"no top", R"({"param": {"bottom": ["in"], "classes": {"num": 1}}})", -1, 1, 0, false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JsonDetector<Detr> j(c.text);
        std::string shown;
        const int32_t rc = j.parse(&shown);
        if (c.rc == 0) {
            ASSERT_EQ(0, rc) << shown;
            EXPECT_EQ(c.doNms, j.d.do_nms_);
            EXPECT_EQ(c.business, j.d.business_logic_);
            EXPECT_EQ((std::vector<float>{0.5f}), j.d.score_thresh_);
            EXPECT_EQ(1u, j.d.detmode_.size());
            EXPECT_EQ(1u, j.d.src_thresh_.size());
        } else {
            EXPECT_NE(0, rc);
        }
        EXPECT_EQ(c.nmsNotice,
                  shown.find("do_nms not set, default set do_nms=1") != std::string::npos);
        EXPECT_EQ(c.businessNotice,
                  shown.find("default set business_logic_=0") != std::string::npos);
    }
}

TEST(Zoo_DetrParams, controlAnswersZero) {
    Detr d;
    EXPECT_EQ(0, d.Control(2049, nullptr));
}

}  // namespace

namespace {

using namespace zootest;

class Zoo_ConceptDetr : public ZooTest {
protected:
    void SetUp() override {
        ZooTest::SetUp();
        dir =
            std::filesystem::path(::testing::TempDir()) / ("concept_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        std::filesystem::remove(dir / "concept_3516dv500_npu.nnx");
        std::filesystem::create_symlink(modelPath("concept"), dir / "concept_3516dv500_npu.nnx");
        m_env.set("BLAG_OD_MODEL_PREFIX_NAME", "concept");
    }
    void TearDown() override {
        ZooTest::TearDown();
        std::filesystem::remove_all(dir);
    }
    void prompts(const std::string& text) { std::ofstream(dir / "prompt_manager.json") << text; }
    void* open(int32_t* status) {
        auto rec = odRecord(dir.string(), 8, 1, 0, 1, 1, 1, 100);
        testing::internal::CaptureStdout();
        void* h = create(*rec, status);
        testing::internal::GetCapturedStdout();
        return h;
    }
    std::filesystem::path dir;
};

// Three base features (types 1, 1, 2) in an input of 8 rows: row 1 lifts query 0's column 1 to 3,
// row 2 query 1's column 2 to 1; query 0's column 5 (10) is outside the active columns.
const char* kPrompts = R"({"FeatureDim": 2, "ObjTypeMap": [
    {"Key": 1, "Label": "person", "prompts": ["a", "b"], "features": [[0, 0], [8, 0]]},
    {"Key": 2, "Label": "car", "prompts": ["c"], "features": [[0, 6]]}]})";

TEST_F(Zoo_ConceptDetr, createNeedsAUsablePromptTable) {
    int32_t status = 0;
    EXPECT_EQ(nullptr, open(&status));  // no prompt_manager.json
    EXPECT_EQ(-1, status);
    prompts(
        R"({"FeatureDim": 3, "ObjTypeMap": [{"Key": 1, "Label": "p", "prompts": ["a"], "features": [[1, 2, 3]]}]})");
    EXPECT_EQ(nullptr, open(&status));  // three values per row for an input of two: the copy fails
    EXPECT_NE(0, status);
    prompts("{\"FeatureDim\": ");
    EXPECT_EQ(nullptr, open(&status));
    EXPECT_NE(0, status);
}

TEST_F(Zoo_ConceptDetr, activeColumnsScaledScoresAndFullFrameFilter) {
    prompts(kPrompts);
    int32_t status = 0;
    void* h = open(&status);
    ASSERT_NE(nullptr, h) << m_log.text();
    zvivs_od_result_v1_t r;
    ASSERT_EQ(0, processGrey(h, &r));
    // Query 1 fills the frame (1 x 1) and is dropped; query 0 takes column 1 (type 1), score
    // sqrt(sigmoid(3)).
    ASSERT_EQ(1, r.num) << m_log.text();
    EXPECT_EQ(1, r.objects[0].bold_type);
    EXPECT_NEAR(std::sqrt(1 / (1 + std::exp(-3.0))), r.objects[0].confidence, 1e-4);
    EXPECT_EQ(18, r.objects[0].rect.ul.x);
    EXPECT_EQ(9, r.objects[0].rect.ul.y);
    EXPECT_EQ(44, r.objects[0].rect.lr.x);
    EXPECT_EQ(22, r.objects[0].rect.lr.y);
    destroy(h);
}

// The feature input holds the table's rows and zeros below them, whatever was there before.
TEST_F(Zoo_ConceptDetr, theFeatureInputHoldsTheTableAndZerosBelowIt) {
    prompts(kPrompts);
    int32_t status = 0;
    auto* h = static_cast<p_od_handle*>(open(&status));
    ASSERT_NE(nullptr, h) << m_log.text();
    zvop_matrix_t feat = nullptr;
    ASSERT_EQ(0, ZVOP_NNX_Engine_GetInput(h->p_models->p_model[0].hEngine, "feat", &feat));
    ZVOP_Matrix_Read(feat);
    const auto* base = static_cast<const uint8_t*>(ZVOP_Matrix_Ptr2(feat, nullptr));
    ASSERT_NE(nullptr, base);
    ASSERT_EQ(4, ZVOP_Matrix_Ndims(feat));
    const int32_t rowStep = ZVOP_Matrix_Stepi(feat, 2);
    auto at = [&](int row, int col) {
        float v;
        std::memcpy(&v, base + row * rowStep + col * 4, 4);
        return v;
    };
    const float rows[3][2] = {{0, 0}, {8, 0}, {0, 6}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c) EXPECT_EQ(rows[r][c], at(r, c)) << r << "," << c;
    for (int r = 3; r < 8; ++r)
        for (int c = 0; c < 2; ++c) EXPECT_EQ(0.0f, at(r, c)) << r << "," << c;
    destroy(h);
}

// One base feature: only column 0 takes part, so query 0 is the prompt's type even though
// column 5 holds the largest logit of the row.
TEST_F(Zoo_ConceptDetr, oneBaseFeatureKeepsTheArgMaxToColumnZero) {
    prompts(R"({"FeatureDim": 2, "ObjTypeMap": [
        {"Key": 3, "Label": "bag", "prompts": ["a"], "features": [[8, 0]]}]})");
    int32_t status = 0;
    void* h = open(&status);
    ASSERT_NE(nullptr, h) << m_log.text();
    zvivs_od_result_v1_t r;
    ASSERT_EQ(0, processGrey(h, &r));
    ASSERT_EQ(1, r.num) << m_log.text();
    EXPECT_EQ(3, r.objects[0].bold_type);
    destroy(h);
}

// With one detection rectangle the boxes are placed in it, not on the whole picture.
TEST_F(Zoo_ConceptDetr, boxesArePlacedInTheDetectionRectangle) {
    prompts(kPrompts);
    int32_t status = 0;
    void* h = open(&status);
    ASSERT_NE(nullptr, h) << m_log.text();
    zvivs_rect_tag region{{256, 256}, {767, 767}};  // the middle of the picture, 1024 space
    zvivs_od_roi_rect_t entry{};
    entry.num = 1;
    entry.rect = &region;
    entry.camera_id = -1;
    entry.axis_type = 1;
    ASSERT_EQ(0, ZVIVS_OD_Control(h, ZVIVS_OD_CMD_SET_RECT, &entry));
    zvivs_od_result_v1_t r;
    ASSERT_EQ(0, processGrey(h, &r));
    ASSERT_EQ(1, r.num) << m_log.text();
    const zvivs_rect_tag& o = r.objects[0].rect;
    // On the whole picture the box is (18, 9)-(44, 22); in the rectangle (32, 16)-(96, 48) it
    // shrinks to half and moves by the rectangle's corner.
    EXPECT_EQ(40, o.ul.x);
    EXPECT_EQ(20, o.ul.y);
    EXPECT_EQ(53, o.lr.x);
    EXPECT_EQ(26, o.lr.y);
    destroy(h);
}

// An attribute prompt's row gives its object's type and the attribute's key as sub type.
TEST_F(Zoo_ConceptDetr, anAttributeRowGivesItsSubType) {
    prompts(R"({"FeatureDim": 2, "ObjTypeMap": [{"Key": 4, "Label": "car", "prompts": ["a"],
        "features": [[0, 0]], "Attribute": [{"AttrName": "colour", "AttrMap": [
            {"Key": 3, "prompts": ["red"], "features": [[8, 0]]}]}]}]})");
    int32_t status = 0;
    void* h = open(&status);
    ASSERT_NE(nullptr, h) << m_log.text();
    zvivs_od_result_v1_t r;
    ASSERT_EQ(0, processGrey(h, &r));
    ASSERT_EQ(1, r.num) << m_log.text();
    EXPECT_EQ(4, r.objects[0].bold_type);
    EXPECT_EQ(3, r.objects[0].sub_type);
    destroy(h);
}

// Concept parameters: the thresholds cut to one entry or refused when empty, the optional keys'
// defaults, and class lists that need not be configured (the count check lifted).
TEST_F(Zoo_DetrJsonParams, conceptThresholdsAndDefaults) {
    auto doc = [](const std::string& classes, const std::string& param) {
        return R"({"param": {"ignore_check": 1, "classes": {"num": 2)" + classes + "}" + param +
               "}}";
    };
    const std::string both = R"(, "activation_thresh": [0.3, 0.6], "nms_thresh": [0.4, 0.7])";
    struct Case {
        const char* what;
        std::string text;
        int32_t rc;
        std::vector<float> score = {}, nms = {};
        int32_t scale = 0, nms_on = 0, full = 0, base = 0;
        float fullThresh = 0;
    } cases[] = {
        {"defaults, both cut", doc(both, ""), 0, {0.3f}, {0.4f}, 1, 1, 1, 0, 0.9f},
        {"set",
         doc(both + R"(, "do_score_scale": 0, "do_nms": 0, "fullscreen_filter": 0,
                     "fullscreen_filter_threshold": 0.8)",
             R"(, "class_base": 7)"),
         0,
         {0.3f},
         {0.4f, 0.7f},
         0,
         0,
         0,
         7,
         0.8f},
        // The reader refuses an empty list: both lists are mandatory reads.
        {"empty score threshold", doc(R"(, "activation_thresh": [], "nms_thresh": [0.4])", ""),
         -15},
        {"empty suppression threshold, suppression off",
         doc(R"(, "activation_thresh": [0.3], "nms_thresh": [], "do_nms": 0)", ""), -15},
        {"no suppression threshold", doc(R"(, "activation_thresh": [0.3])", ""), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JsonDetector<ConceptDetr> j(c.text);
        std::string shown;
        const int32_t rc = j.parse(&shown);
        ASSERT_EQ(c.rc, rc) << shown << m_log.text();
        if (rc != 0) continue;
        EXPECT_EQ(c.score, j.d.src_score_thresh_);
        EXPECT_EQ(c.nms, j.d.src_nms_thresh_);
        EXPECT_EQ(c.scale, j.d.do_score_scale_);
        EXPECT_EQ(c.nms_on, j.d.do_nms_);
        EXPECT_EQ(c.full, j.d.fullscreen_filter_);
        EXPECT_EQ(c.base, j.d.class_base_);
        EXPECT_FLOAT_EQ(c.fullThresh, j.d.fullscreen_filter_threshold_);
        EXPECT_EQ(2u, j.d.obj_type_.size()) << "unconfigured classes: one per class";
        EXPECT_EQ(c.base + 1, j.d.obj_type_[1]);
    }
    // With the check on, both configured lists must have one entry per class.
    const struct {
        const char* lists;
        int32_t rc;
        const char* line;
    } checked[] = {
        {R"("obj_type": [5, 6], "sub_type": [0, 1])", 0, nullptr},
        {R"("obj_type": [5, 6], "sub_type": [0])", -1,
         "obj_type_ 2 or sub_type_ 1 size not match class_num_ 2"},
        {R"("sub_type": [0, 1])", -1, "obj_type_ 0 or sub_type_ 2 size not match class_num_ 2"},
    };
    for (const auto& c : checked) {
        SCOPED_TRACE(c.lists);
        JsonDetector<ConceptDetr> j(
            R"({"param": {"classes": {"num": 2, "activation_thresh": [0.3], "nms_thresh": [0.4], )" +
            std::string(c.lists) + "}}}");
        std::string shown;
        ASSERT_EQ(c.rc, j.parse(&shown)) << m_log.text();
        if (c.line != nullptr) {
            EXPECT_NE(std::string::npos, m_log.text().find(c.line)) << m_log.text();
        } else {
            EXPECT_EQ((std::vector<int32_t>{5, 6}), j.d.obj_type_);
            EXPECT_EQ((std::vector<int32_t>{0, 1}), j.d.sub_type_);
        }
    }
}

TEST(Zoo_ConceptDetrParams, classSlotRules) {
    ConceptDetr d;
    d.class_num_ = 4;
    d.obj_type_ = {7};
    d.sub_type_ = {1};
    for (int32_t bad : {-1, 4}) {
        d.obj_index_ = {bad};
        EXPECT_EQ(-1, d.ModifyClassNames_()) << bad;
        d.obj_type_ = {7};
        d.sub_type_ = {1};
    }
    d.obj_index_ = {2};
    ASSERT_EQ(0, d.ModifyClassNames_());
    EXPECT_EQ((std::vector<int32_t>{-1, -1, 7, -1}), d.obj_type_);
    EXPECT_EQ(0, d.Control(1, nullptr));
    // Without slots, a concept table of more classes than a YOLO head holds: base + k each.
    d.obj_index_.clear();
    d.class_num_ = 120;
    d.class_base_ = 10;
    ASSERT_EQ(0, d.ModifyClassNames_());
    ASSERT_EQ(120u, d.obj_type_.size());
    EXPECT_EQ(129, d.obj_type_[119]);
    EXPECT_EQ(std::vector<int32_t>(120, 0), d.sub_type_);
    d.class_num_ = -1;
    EXPECT_EQ(-1, d.ModifyClassNames_());
}

}  // namespace
