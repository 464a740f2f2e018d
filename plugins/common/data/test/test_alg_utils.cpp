/*
 * Checks the operator framework end to end: name table, unit factory, platform creation, dispatch,
 * capability tables, CRC, argument checks and run statistics. Most cases make a handle from a
 * platform record and then call the public functions or, to get at dispatch and counters directly,
 * the platform behind the handle. Where an operator must run, fake unit records replace the four
 * process-wide ones and note each call in g_calls, so they are installed before the handle is made
 * and put back afterwards. Log lines are read through LogCapture, and environment variables set by
 * a case are cleared again.
 */
#include <gtest/gtest.h>

#include <set>

#include <zlib.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "plugins/common/data/AlgUtilsOperatorTable.h"
#include "plugins/common/data/AlgUtilsPlatform.h"
#include "plugins/common/data/test/LogCapture.h"
#include "plugins/common/data/test/MemStats.h"
#include "plugins/common/data/zvivs_alg_utils.h"
#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/units/test/CapabilityKeys.h"

namespace {

// A record that is zero but for its size and type. In these tests type 0 gives the platform named
// "NONE" with the C unit alone, while 1 and 75 give one with SD_VGS, SD_IVE, ARM and C.
zvivs_platform_config_t config(uint32_t platformType) {
    zvivs_platform_config_t c{};
    c.byte_size = sizeof c;
    c.platform_type = platformType;
    return c;
}

// Owns one operator handle for a scope. The platform record may be a temporary, as in Handle
// h(config(0)), because the framework keeps its own copy. Creation is checked with EXPECT since
// ASSERT returns from the enclosing function and cannot be used in a constructor.
struct Handle {
    explicit Handle(const zvivs_platform_config_t& c, const char* name = "test") {
        ZVIVS_ALG_Utils_CreatePrm prm{};
        prm.platform_config = &c;
        prm.handle_name = name;
        EXPECT_EQ(ZVIVS_ALG_Utils_Create(&h, &prm), 0);
    }
    ~Handle() { ZVIVS_ALG_Utils_Destroy(h); }
    AlgUtilsPlatform* platform() const { return algUtilsPlatformOf(h); }
    // Names in platform order. The position in this list is what preferred_accunits stores, and
    // the names are copied, so the result outlives a temporary Handle.
    std::vector<std::string> units() const {
        std::vector<std::string> names;
        for (AlgUtilsACCUnit* u : platform()->accunits) names.push_back(u->accunit_name);
        return names;
    }
    ZVIVS_ALG_UTILS_HANDLE h = nullptr;
};

// Test units: each answers with the result set for its kind and records that it ran.
struct Calls {
    // Names of the units that were called, in order. The record is global because unit operations
    // are plain function pointers and cannot carry a test object.
    std::vector<std::string> order;
    int result[4] = {0, 0, 0, 0};  // C, ARM, SD_VGS, SD_IVE
    int32_t dilateFlag = -1;       // the operation flag the morphology unit was handed
} g_calls;

// Index into Calls::result. The default stands for the C unit.
int kindIndex(IAlgUtils* self) {
    switch (static_cast<AlgUtilsACCUnit*>(self)->accunit_type) {
        case kAccUnitARM:
            return 1;
        case kAccUnitSDVGS:
            return 2;
        case kAccUnitSDIVE:
            return 3;
        default:
            return 0;
    }
}

// Stands in for dilation and erosion on all unit kinds: what it answers depends on the unit it was
// called for, so one function can fail on ARM and succeed on C within the same dispatch.
int testDilate(IAlgUtils* self, zvop_matrix_t*, uint32_t, zvop_matrix_t*,
               const zvivs_alg_utils_dilate_erode_param_tag*, int32_t op) {
    g_calls.order.push_back(static_cast<AlgUtilsACCUnit*>(self)->accunit_name);
    g_calls.dilateFlag = op;
    return g_calls.result[kindIndex(self)];
}

int testCcl(IAlgUtils* self, zvop_matrix_t*, uint32_t, zvop_matrix_t*, zvop_buffer_t*,
            const zvivs_alg_utils_ccl2_param_tag*) {
    g_calls.order.push_back(static_cast<AlgUtilsACCUnit*>(self)->accunit_name);
    return g_calls.result[kindIndex(self)];
}

// Differs from testDilate so that a merge meets another address in a taken slot; no case expects
// its result.
int otherDilate(IAlgUtils*, zvop_matrix_t*, uint32_t, zvop_matrix_t*,
                const zvivs_alg_utils_dilate_erode_param_tag*, int32_t) {
    return -7;
}

int otherTranspose(IAlgUtils*, zvop_matrix_t*, uint32_t, zvop_matrix_t*, const uint32_t*) {
    return -7;
}

// Installs the test units for the life of a test and puts the previous records back.
class TestUnits {
public:
    // All four kinds share one record. The registry keeps the pointer, not a copy, so this object
    // has to outlive each handle that dispatches through it: declare it before the Handle, which
    // is then destroyed first.
    TestUnits() {
        m_ops.DilateErode = &testDilate;
        m_ops.CCL2 = &testCcl;
        for (uint32_t t : {kAccUnitC, kAccUnitARM, kAccUnitSDVGS, kAccUnitSDIVE})
            m_prev.push_back(AlgUtils_SetUnitOps(t, &m_ops));
        // Starts the case with no calls and all results 0, whatever the case before left behind.
        g_calls = Calls();
    }
    ~TestUnits() {
        uint32_t types[] = {kAccUnitC, kAccUnitARM, kAccUnitSDVGS, kAccUnitSDIVE};
        // Same order as in the constructor, since m_prev is matched by position.
        for (int i = 0; i < 4; ++i) AlgUtils_SetUnitOps(types[i], m_prev[i]);
    }

private:
    AlgUnitOps m_ops;
    std::vector<const AlgUnitOps*> m_prev;
};

// Two small 8-bit single-channel matrices that pass the morphology checks. The operators take
// arrays, so &src with a count of 1 is a batch of one.
struct Pair {
    Pair() {
        ZVOP_Matrix_Create(&src, 4, 4, 0, ZVOP_MATRIX_8UC1, nullptr, nullptr, 4);
        ZVOP_Matrix_Create(&dst, 4, 4, 0, ZVOP_MATRIX_8UC1, nullptr, nullptr, 4);
    }
    ~Pair() {
        ZVOP_Matrix_Destroy(src);
        ZVOP_Matrix_Destroy(dst);
    }
    zvop_matrix_t src = nullptr, dst = nullptr;
};

// An odd kernel below 16 and the lowest anchor allowed, -1, so calls with it get past the argument
// checks and reach the dispatch.
zvivs_alg_utils_dilate_erode_param_tag kernel3x3() {
    zvivs_alg_utils_dilate_erode_param_tag k{};
    k.kernel_x = k.kernel_y = 3;
    k.point_x = k.point_y = -1;
    return k;
}

}  // namespace

// Two spellings share identifier 29, and the reverse lookup answers the odd one. Lookup is
// case-sensitive: "Crc32" is 64, "CRC32" unknown. The 99 identifiers 0 to 98 and the second
// spelling make 100 entries, sorted by byte value, so lower-case "kcf_create" comes last.
TEST(AlgUtils_OperatorTable, namesAndIdentifiers) {
    EXPECT_EQ(AlgUtils_OperatorId("MatrixLutResize"), 29);
    EXPECT_EQ(AlgUtils_OperatorId("MatrixLutReisze"), 29);
    EXPECT_STREQ(AlgUtils_OperatorName(29), "MatrixLutReisze");
    for (const char* unknown : {"img_thresh_base", "CRC32", "crc32", "CnnPreProcess"})
        EXPECT_EQ(AlgUtils_OperatorId(unknown), -1) << unknown;
    EXPECT_EQ(AlgUtils_OperatorId("ImageThresh"), 18);
    EXPECT_EQ(AlgUtils_OperatorId("Crc32"), 64);
    EXPECT_EQ(AlgUtils_OperatorId("Preprocess"), 0);
    EXPECT_EQ(AlgUtils_OperatorName(99), nullptr);
    EXPECT_EQ(AlgUtils_OperatorName(-1), nullptr);
    const auto& table = AlgUtils_OperatorTable();
    EXPECT_EQ(table.size(), 100u);
    EXPECT_EQ(table.begin()->first, "ApproSoftmax");
    EXPECT_EQ(table.rbegin()->first, "kcf_create");
}

TEST(AlgUtils_OperatorTable, holdsEveryNameWithItsIdentifier) {
    // The whole table: a misspelt or renumbered operator cannot be selected by its name.
    const std::pair<const char*, int> expected[] = {
        {"Preprocess", 0},
        {"Inference", 1},
        {"PostProcess", 2},
        {"FFT", 3},
        {"HammingMatch", 4},
        {"CosDistMatch", 5},
        {"CosDistMatchTopN", 6},
        {"EuclidMatch", 7},
        {"EuclidMatchTopN", 8},
        {"Hist", 9},
        {"Flow", 10},
        {"IE_LowLight", 11},
        {"Laplacian", 12},
        {"VibeSegment", 13},
        {"VibePlusSegment", 14},
        {"DilateErode", 15},
        {"Arithmetic", 16},
        {"WeightedSum", 17},
        {"ImageThresh", 18},
        {"GmmSegment", 19},
        {"Blur", 20},
        {"MedianBlur", 21},
        {"CCL", 22},
        {"Sobel", 23},
        {"Canny", 24},
        {"ImageFlip", 25},
        {"BilinearResize", 26},
        {"ResizeWithCS", 27},
        {"MatrixResize", 28},
        {"MatrixLutReisze", 29},
        {"MatrixLutResize", 29},
        {"MatrixCvtColor", 30},
        {"ConvertCS", 31},
        {"Gmm2Segment", 32},
        {"LinearMapping", 33},
        {"LutMapping", 34},
        {"MaskHideOut", 35},
        {"CLAHE", 36},
        {"ClipRectangle", 37},
        {"Integral", 38},
        {"DataTypeConvert", 39},
        {"MatrixMultiply", 40},
        {"WarpAffine", 41},
        {"WarpPerspective", 42},
        {"WarpPerspectiveImage", 43},
        {"LoG", 44},
        {"LineDetect", 45},
        {"Convolution2D", 46},
        {"TopN", 47},
        {"YoloPostProcess", 48},
        {"ApproSoftmax", 49},
        {"RoiAlign", 50},
        {"Interpolate", 51},
        {"Transpose", 52},
        {"MultiClassNMS", 53},
        {"ArgMax", 54},
        {"Reduce", 55},
        {"PlateGrayEdge", 56},
        {"FindContours", 57},
        {"BoundingRect", 58},
        {"MinAreaRect", 59},
        {"FeatureDetect", 60},
        {"PerspectiveTransform", 61},
        {"EstimateTransform", 62},
        {"Proposal", 63},
        {"Crc32", 64},
        {"RotateImage", 65},
        {"TransformImage", 66},
        {"OpticalFlowPyrLK", 67},
        {"ImageCopy", 68},
        {"MatrixCopy", 69},
        {"MagAndAng", 70},
        {"GMM2_IVE", 71},
        {"Bit16ToBit8", 72},
        {"CCL2", 73},
        {"ImageFeaturePointMatch", 74},
        {"CreateDewarpMap", 75},
        {"WordInDict", 76},
        {"OneHot", 77},
        {"Viterbi", 78},
        {"PointPillars_Points2Features", 79},
        {"StereoMapping", 80},
        {"CustomYuvReorder", 81},
        {"GridSample", 82},
        {"ThinPlateSpline", 83},
        {"DataScatter", 84},
        {"RayIntersect", 85},
        {"VLFusionHead", 86},
        {"kcf_create", 87},
        {"SuperPixel", 88},
        {"PolygonCalcIOU", 89},
        {"FacesInterpolation", 90},
        {"FeatureMatchCreate", 91},
        {"FeatureMatchDestroy", 92},
        {"FeatureMatchAddBase", 93},
        {"FeatureMatchSearch", 94},
        {"FeatureMatchUpdate", 95},
        {"FeatureMatchGetFeatures", 96},
        {"Detr", 97},
        {"FitEllipse", 98},
    };
    const auto& table = AlgUtils_OperatorTable();
    // Equal sizes together with a hit for each expected name leave no room for an extra entry.
    ASSERT_EQ(table.size(), sizeof expected / sizeof expected[0]);
    for (const auto& e : expected) EXPECT_EQ(AlgUtils_OperatorId(e.first), e.second) << e.first;
}

TEST(AlgUtils_Units, factoryMakesTheKnownKinds) {
    AlgUtilsPlatformCtx ctx{};
    struct Case {
        uint32_t type;
        const char* name;
        int flags;
        std::vector<int> ids;
    } cases[] = {
        {0, "C", 0, {}},
        {1, "ARM", 45, {0,  5,  6,  7,  9,  12, 13, 15, 16, 18, 20, 21, 22, 23, 24,
                        25, 26, 28, 29, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43,
                        44, 45, 49, 50, 51, 52, 54, 55, 56, 60, 64, 67, 80, 82, 85}},
        {18, "SD_VGS", 2, {0, 26}},
        {20, "SD_IVE", 21, {0,  9,  15, 16, 18, 20, 22, 23, 24, 26, 34,
                            38, 41, 67, 68, 69, 70, 71, 72, 73, 87}},
    };
    for (const Case& c : cases) {
        AlgUtilsACCUnit* u = AlgUtilsACCUnit::create(c.type, &ctx);
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(u->accunit_name, c.name);
        EXPECT_EQ(u->accunit_type, c.type);
        // The number of flags equals the length of ids and each listed one is set, so a unit flags
        // exactly these: 45 for ARM, 21 for SD_IVE. The C unit flags none and still serves as the
        // fall-back in dispatch, being the platform's last unit.
        int n = 0;
        for (uint8_t f : u->op_supported) n += f;
        EXPECT_EQ(n, c.flags) << c.name;
        for (int id : c.ids) EXPECT_EQ(u->op_supported[id], 1) << c.name << " operator " << id;
        EXPECT_EQ(u->reserved_op(), -1);
        std::string unused;
        EXPECT_EQ(u->get_capability_table(unused), 0);
        EXPECT_EQ(u->set_return_accunit(1), 0);
        EXPECT_EQ(u->platform_ctx, &ctx) << c.name;
        // A fresh unit holds nothing yet; the dictionary an operator later leaves here is released
        // with the unit.
        EXPECT_EQ(u->work_buffer, nullptr);
        EXPECT_EQ(u->dictionary, nullptr);
        EXPECT_TRUE(u->scratch.empty());
        for (size_t id = 0; id < kAlgOpCount; ++id) {
            EXPECT_EQ(u->run_count[id], 0u) << c.name << " operator " << id;
            EXPECT_EQ(u->run_time[id], 0.0) << c.name << " operator " << id;
        }
        // The line names the C class whichever kind is asked.
        testing::internal::CaptureStdout();
        EXPECT_EQ(u->test_algutils(7), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "[AlgUtilsACCUnit_C::test_algutils] i:7\n");
        delete u;
    }
    LogCapture log;
    // Types the factory cannot make give null and a warning rather than an error.
    for (uint32_t t : {5u, 21u, 22u}) EXPECT_EQ(AlgUtilsACCUnit::create(t, &ctx), nullptr);
    EXPECT_TRUE(log.has("not support accunit:5")) << log.text();
    EXPECT_TRUE(log.has("Warning"));
}

// Destroying a unit releases the word dictionary an operator left on it: its matrix and its block
// of the platform's memory handle.
TEST(AlgUtils_Units, destroyingAUnitReleasesItsDictionary) {
    // The handle's name decides the name of its memory handle, spaces turned into underscores:
    // "dict unit" becomes AlgUtilsHndl_dict_unit. That is how memInUse finds the bytes.
    Handle h(config(0), "dict unit");
    const AlgUtilsPlatformCtx* ctx = h.platform()->accunits[0]->platform_ctx;
    ASSERT_NE(ctx, nullptr);
    ASSERT_NE(ctx->mem_handle, nullptr);
    const long before = memInUse("AlgUtilsHndl_dict_unit");
    AlgUtilsACCUnit* u = AlgUtilsACCUnit::create(1, ctx);
    ASSERT_NE(u, nullptr);
    // The block comes from the platform's memory handle because the unit gives it back there. Its
    // first element is a matrix, which has to be destroyed in addition to freeing the block.
    auto* block = static_cast<zvop_matrix_t*>(
        ZVIVS_SDK_Utils_Mem_CallocCpu(static_cast<ZVIVS_SDK_Utils_MemHndl>(ctx->mem_handle), 64));
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(ZVOP_Matrix_Create(block, 2, 4, 0, ZVOP_MATRIX_8UC1, nullptr, nullptr, 4), 0);
    // Copied out because the block is gone after the delete, while the validity of the matrix must
    // still be asked.
    zvop_matrix_t words = *block;
    EXPECT_GT(memInUse("AlgUtilsHndl_dict_unit"), before);
    u->dictionary = block;
    delete u;
    EXPECT_EQ(ZVOP_Matrix_Is_Valid(words), 0);
    EXPECT_EQ(memInUse("AlgUtilsHndl_dict_unit"), before);

    // Released by hand, the dictionary is gone: a second release finds none.
    u = AlgUtilsACCUnit::create(0, ctx);
    ASSERT_NE(u, nullptr);
    // This block is zero-filled and holds no matrix, so the release has to cope with a null entry;
    // the captured log shows that freeing the block itself went well.
    block = static_cast<zvop_matrix_t*>(
        ZVIVS_SDK_Utils_Mem_CallocCpu(static_cast<ZVIVS_SDK_Utils_MemHndl>(ctx->mem_handle), 64));
    ASSERT_NE(block, nullptr);
    u->dictionary = block;
    LogCapture log;
    EXPECT_EQ(u->DictDestroy(), 0);
    EXPECT_EQ(u->dictionary, nullptr);
    EXPECT_FALSE(log.has("nlp_dict free fail")) << log.text();
    EXPECT_EQ(memInUse("AlgUtilsHndl_dict_unit"), before);
    // Nonzero is the answer when no dictionary is left, and the delete that follows then has none
    // to free.
    EXPECT_NE(u->DictDestroy(), 0);
    delete u;
}

// The IVE unit's teardown destroys the work matrices its operators made and resets its frame
// counter; destroying the unit does the same.
TEST(AlgUtils_Units, iveTeardownReleasesItsWorkMatrices) {
    AlgUtilsPlatformCtx ctx{};
    auto makeMatrix = [] {
        zvop_matrix_t m = nullptr;
        EXPECT_EQ(ZVOP_Matrix_Create(&m, 2, 4, 0, ZVOP_MATRIX_8UC1, nullptr, nullptr, 4), 0);
        return m;
    };
    // The context must outlive the unit, which keeps its address. The cast to the IVE class is
    // needed to reach the work matrices, and it holds because the factory makes that class for
    // type 20.
    auto* ive = static_cast<AlgUtilsACCUnit_SD_IVE*>(AlgUtilsACCUnit::create(20, &ctx));
    ASSERT_NE(ive, nullptr);
    zvop_matrix_t points = makeMatrix(), blob = makeMatrix();
    ive->point_pair_matrix = points;
    ive->blob_matrix = blob;
    ive->gmm2_frame_count = 9;
    EXPECT_EQ(ive->engine_deinit(), 0);
    EXPECT_EQ(ZVOP_Matrix_Is_Valid(points), 0);
    EXPECT_EQ(ZVOP_Matrix_Is_Valid(blob), 0);
    EXPECT_EQ(ive->point_pair_matrix, nullptr);
    EXPECT_EQ(ive->gmm2_frame_count, 0u);
    // After engine_deinit the unit is given another matrix, which is now left to the destructor to
    // release.
    points = makeMatrix();
    ive->point_pair_matrix = points;
    delete static_cast<AlgUtilsACCUnit*>(ive);  // through the base, as the platform does
    EXPECT_EQ(ZVOP_Matrix_Is_Valid(points), 0);
}

TEST(AlgUtils_Create, checksItsParameters) {
    LogCapture log;
    zvivs_platform_config_t c = config(0);
    // A made-up value that is compared but not used as a handle: if a refused creation wrote to
    // the out variable, the comparison below would show it.
    ZVIVS_ALG_UTILS_HANDLE h = reinterpret_cast<ZVIVS_ALG_UTILS_HANDLE>(0x1234);
    ZVIVS_ALG_Utils_CreatePrm prm{};
    EXPECT_EQ(ZVIVS_ALG_Utils_Create(nullptr, &prm), -2);
    EXPECT_EQ(ZVIVS_ALG_Utils_Create(&h, nullptr), -2);
    EXPECT_EQ(ZVIVS_ALG_Utils_Create(&h, &prm), -2);
    EXPECT_TRUE(log.has(checkText("param->platform_config != NULL")));
    prm.platform_config = &c;
    // Each of the eight reserved words is set alone and cleared again, so a check that skipped one
    // of them would be noticed.
    for (int i = 0; i < 8; ++i) {
        prm.reserved[i] = 1;
        EXPECT_EQ(ZVIVS_ALG_Utils_Create(&h, &prm), -2) << i;
        prm.reserved[i] = 0;
    }
    EXPECT_TRUE(log.has(checkText("param->reserved[i] == 0")));
    EXPECT_EQ(h, reinterpret_cast<ZVIVS_ALG_UTILS_HANDLE>(0x1234))
        << "the out variable stays untouched";
    EXPECT_EQ(ZVIVS_ALG_Utils_Destroy(nullptr), -2);
    EXPECT_TRUE(log.has(checkText("handle != NULL")));
}

// accunit_select 1 makes the enable words count, yet the type 0 platform ignores them. On type 75
// selection 1 without enable words leaves C alone; enabling IVE and ARM brings them back in the
// fixed order, with C last.
TEST(AlgUtils_Create, unitsFollowThePlatformConfiguration) {
    zvivs_platform_config_t none = config(0);
    none.accunit_select = 1;
    none.arm_enable = 1;
    EXPECT_EQ(Handle(none).units(), std::vector<std::string>({"C"}));

    zvivs_platform_config_t sdxx = config(75);
    EXPECT_EQ(Handle(sdxx).units(), std::vector<std::string>({"SD_VGS", "SD_IVE", "ARM", "C"}));
    sdxx.accunit_select = 1;
    EXPECT_EQ(Handle(sdxx).units(), std::vector<std::string>({"C"}));
    sdxx.ive_enable = 1;
    sdxx.arm_enable = 1;
    EXPECT_EQ(Handle(sdxx).units(), std::vector<std::string>({"SD_IVE", "ARM", "C"}));

    LogCapture log;
    sdxx.unit5_enable = 1;
    // The platform accepts type 5 here but the factory cannot make it, so it is warned about and
    // skipped. Operator 28 prefers SD_VGS, which is not enabled, and so has no entry at all
    // instead of an empty one.
    Handle with5(sdxx);
    EXPECT_TRUE(log.has("not support accunit:5"));
    EXPECT_EQ(with5.platform()->preferred_accunits.count(28), 0u)
        << "type 5 and the missing VGS leave no unit";
}

// Which unit types an SDXX platform lets the factory make: the enable words decide only when the
// selection word is 1; the portable unit is always accepted, types without an entry never.
TEST(AlgUtils_Create, sdxxAcceptsUnitTypesByTheSelectionAndEnableWords) {
    Handle sdxx(config(1));
    Handle none(config(0));
    // Order of the columns in accepted. 18 is SD_VGS and 20 SD_IVE; 21 and 3 are refused in every
    // row.
    const uint32_t types[] = {0, 1, 5, 18, 20, 21, 22, 3};
    struct Row {
        uint32_t select;
        uint32_t arm, unit5, vgs, ive, unit22;
        int accepted[8];  // per entry of types
    } rows[] = {
        {0, 0, 0, 0, 0, 0, {1, 1, 0, 1, 1, 0, 1, 0}}, {2, 1, 1, 1, 1, 1, {1, 1, 0, 1, 1, 0, 1, 0}},
        {1, 0, 0, 0, 0, 0, {1, 0, 0, 0, 0, 0, 0, 0}}, {1, 1, 0, 0, 0, 0, {1, 1, 0, 0, 0, 0, 0, 0}},
        {1, 0, 1, 0, 0, 0, {1, 0, 1, 0, 0, 0, 0, 0}}, {1, 0, 0, 7, 0, 0, {1, 0, 0, 1, 0, 0, 0, 0}},
        {1, 0, 0, 0, 1, 0, {1, 0, 0, 0, 1, 0, 0, 0}}, {1, 0, 0, 0, 0, 1, {1, 0, 0, 0, 0, 0, 1, 0}},
    };
    // Rows with selection 0 and 2 agree although one has its enable words clear and the other has
    // them set: without selection 1 types 1, 18, 20 and 22 are accepted and 5 is not. With
    // selection 1 a word of 7 enables as well as 1 does.
    for (const Row& r : rows) {
        zvivs_platform_config_t c = config(1);
        c.accunit_select = r.select;
        c.arm_enable = r.arm;
        c.unit5_enable = r.unit5;
        c.vgs_enable = r.vgs;
        c.ive_enable = r.ive;
        c.unit22_enable = r.unit22;
        ZVIVS_ALG_Utils_CreatePrm prm{};
        prm.platform_config = &c;
        for (int i = 0; i < 8; ++i) {
            // The parameters are passed in, so one platform can answer for all rows; the result
            // follows the passed record, not the one the platform was made with.
            EXPECT_EQ(sdxx.platform()->is_accunit_enabled(prm, types[i]) != 0, r.accepted[i] == 1)
                << "select " << r.select << " type " << types[i];
            EXPECT_NE(none.platform()->is_accunit_enabled(prm, types[i]), 0) << types[i];
        }
    }
    // Types the platform refuses never reach the factory, which would warn about them.
    LogCapture log;
    Handle again(config(1));
    EXPECT_FALSE(log.has("not support accunit")) << log.text();
}

TEST(AlgUtils_Create, testCallReachesEveryUnit) {
    Handle sdxx(config(1));
    testing::internal::CaptureStdout();
    EXPECT_EQ(sdxx.platform()->test_algutils(5), 0);
    std::string expected;
    // One identical line per unit, four on this platform.
    for (int i = 0; i < 4; ++i) expected += "[AlgUtilsACCUnit_C::test_algutils] i:5\n";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
}

TEST(AlgUtils_Create, preferredUnitsBecomeIndicesOfThePlatform) {
    Handle all(config(1));
    // Maps an operator's identifier to positions in the platform's unit list, not to unit types:
    // SD_VGS has type 18 but position 0.
    auto& pref = all.platform()->preferred_accunits;
    EXPECT_EQ(pref.at(28), std::vector<int>({0})) << "MatrixResize keeps SD_VGS";
    EXPECT_EQ(pref.at(9), std::vector<int>({1})) << "Hist keeps SD_IVE";
    for (int id : {5, 6, 40}) EXPECT_EQ(pref.at(id), std::vector<int>({2})) << id;
    EXPECT_EQ(pref.at(26), std::vector<int>({0, 1}));
    EXPECT_EQ(pref.at(48), std::vector<int>({3}));
    // The whole table of a default platform, by unit index: SD_VGS 0, SD_IVE 1, ARM 2, C 3.
    const std::map<int, std::vector<int>> expected = {
        {0, {0}},     {5, {2}},     {6, {2}},     {7, {2}},     {8, {2}},     {9, {1}},
        {13, {2}},    {15, {2, 1}}, {16, {2, 1}}, {18, {2, 1}}, {20, {2, 1}}, {22, {2, 1}},
        {23, {2, 1}}, {24, {2, 1}}, {26, {0, 1}}, {28, {0}},    {33, {2}},    {34, {2, 1}},
        {38, {2, 1}}, {40, {2}},    {41, {2, 1}}, {42, {2}},    {48, {3}},    {67, {2, 1}},
        {68, {1}},    {69, {1}},    {70, {1, 3}}, {71, {1}},    {72, {1, 3}}, {73, {1, 3}},
        {87, {1}},
    };
    EXPECT_EQ(pref, expected);

    // Without IVE the units are SD_VGS 0, ARM 1, C 2. Operators that wanted IVE alone lose their
    // entry; 70, 72 and 73, which list IVE and then C, keep C, whose position has moved from 3 to
    // 2.
    zvivs_platform_config_t noIve = config(1);
    noIve.accunit_select = 1;
    noIve.arm_enable = noIve.vgs_enable = 1;
    Handle h(noIve);
    auto& p2 = h.platform()->preferred_accunits;
    for (int id : {68, 69, 71, 87}) EXPECT_EQ(p2.count(id), 0u) << id;
    for (int id : {70, 72, 73}) EXPECT_EQ(p2.at(id), std::vector<int>({2})) << id;
    EXPECT_EQ(Handle(config(0)).platform()->preferred_accunits.size(), 0u);
}

TEST(AlgUtils_Create, ownMemoryHandleIsNamedAfterTheHandle) {
    LogCapture log;
    {
        Handle named(config(0), "front door cam");
        // own_mem_handle 1 means that the platform made the memory handle and deletes it together
        // with itself.
        EXPECT_EQ(named.platform()->own_mem_handle, 1);
        EXPECT_GE(memInUse("AlgUtilsHndl_front_door_cam"), 0)
            << "the memory manager knows the handle by its name";
        Handle anonymous(config(0), nullptr);
        EXPECT_GE(memInUse("AlgUtilsHndl_"), 0);
    }
    EXPECT_EQ(memInUse("AlgUtilsHndl_front_door_cam"), -1)
        << "the own handle went with the operator handle";
    EXPECT_FALSE(log.has("SDK_Utils_Mem_Delete Failed.")) << log.text();

    // A memory handle from the caller is used as given and stays the caller's, so own_mem_handle
    // is 0 and the stored pointer is the very one passed in.
    int mine = 0;
    zvivs_platform_config_t c = config(0);
    ZVIVS_ALG_Utils_CreatePrm prm{};
    prm.platform_config = &c;
    prm.mem_handle = &mine;
    ZVIVS_ALG_UTILS_HANDLE h = nullptr;
    ASSERT_EQ(ZVIVS_ALG_Utils_Create(&h, &prm), 0);
    EXPECT_EQ(algUtilsPlatformOf(h)->own_mem_handle, 0);
    EXPECT_EQ(algUtilsPlatformOf(h)->accunits[0]->platform_ctx->mem_handle, &mine);
    ZVIVS_ALG_Utils_Destroy(h);
}

TEST(AlgUtils_Create, statisticsSwitchFallsBackToTheEnvironment) {
    // The variable is read while the handle is created, so it is set before that. It counts when
    // run_stat in the parameters is 0: with 2 there, the 1 of the environment loses.
    setenv("ZVIVS_ALG_UTILS_RUN_STAT", "1", 1);
    EXPECT_EQ(Handle(config(0)).platform()->run_stat, 1);
    zvivs_platform_config_t c = config(0);
    ZVIVS_ALG_Utils_CreatePrm prm{};
    prm.platform_config = &c;
    prm.run_stat = 2;
    ZVIVS_ALG_UTILS_HANDLE h = nullptr;
    ASSERT_EQ(ZVIVS_ALG_Utils_Create(&h, &prm), 0);
    EXPECT_EQ(algUtilsPlatformOf(h)->run_stat, 2);
    ZVIVS_ALG_Utils_Destroy(h);
    // The variable is a decimal number: no octal, no hexadecimal.
    for (const auto& text : {std::make_pair("010", 10), std::make_pair("0x10", 0)}) {
        // Read as decimal, "010" is 10 because the leading zero means nothing, and "0x10" is 0
        // because reading stops at the x.
        setenv("ZVIVS_ALG_UTILS_RUN_STAT", text.first, 1);
        EXPECT_EQ(Handle(config(0)).platform()->run_stat, text.second) << text.first;
    }
    unsetenv("ZVIVS_ALG_UTILS_RUN_STAT");
}

// The teardown's average is the time of the calls left over divided by their number.
TEST(AlgUtils_Statistics, teardownAverageDividesByTheCallsLeft) {
    // A negative window prints nothing until teardown, so all 12 calls are left. A window of 5
    // averages at calls 5 and 10 and leaves 12 % 5 = 2.
    for (int32_t window : {-2, 5}) {
        zvivs_platform_config_t c = config(0);
        ZVIVS_ALG_Utils_CreatePrm prm{};
        prm.platform_config = &c;
        prm.time_avgnum = static_cast<uint32_t>(window);
        ZVIVS_ALG_UTILS_HANDLE h = nullptr;
        ASSERT_EQ(ZVIVS_ALG_Utils_Create(&h, &prm), 0);
        std::vector<uint8_t> data(1u << 20, 3);
        uint32_t crc = 0;
        for (int i = 0; i < 12; ++i)
            ASSERT_EQ(ZVIVS_ALG_Utils_CRC32(h, data.data(), uint32_t(data.size()), &crc), 0);
        // Make the summed time large enough that a missing division shows in six decimals.
        algUtilsPlatformOf(h)->accunits[0]->run_time[64] = 120.0;
        const int left = window > 1 ? 12 % window : 12;
        LogCapture log;
        ZVIVS_ALG_Utils_Destroy(h);
        char line[80];
        snprintf(line, sizeof line, "Crc32 on C: avg = %lf ms(%d times)", 120.0 / left, left);
        EXPECT_TRUE(log.has(line)) << line << "\n" << log.text();
    }
}

TEST(AlgUtils_Dispatch, tryAllGoesThroughThePreferredThenTheCapableUnits) {
    TestUnits units;
    Handle h(config(1));
    Pair p;
    auto k = kernel3x3();
    // DilateErode prefers ARM and then SD_IVE. Both are passed over here, and the dispatch goes on
    // to C; SD_VGS does not flag the operator and is not tried.
    g_calls.result[1] = -1;  // ARM fails
    g_calls.result[3] = 3;   // IVE answers a positive value: passed over like a failure
    EXPECT_EQ(ZVIVS_ALG_Utils_Dilate(h.h, &p.src, 1, &p.dst, &k), 0);
    EXPECT_EQ(g_calls.order, std::vector<std::string>({"ARM", "SD_IVE", "C"}));

    // From here a success answers the unit's type in place of 0: 1 for ARM, and 20 for SD_IVE when
    // ARM declines.
    h.platform()->set_return_accunit(1);
    g_calls.order.clear();
    g_calls.result[1] = 0;
    EXPECT_EQ(ZVIVS_ALG_Utils_Erode(h.h, &p.src, 1, &p.dst, &k), 1) << "the ARM unit ran it";
    g_calls.result[1] = -1;
    g_calls.result[3] = 0;
    EXPECT_EQ(ZVIVS_ALG_Utils_Erode(h.h, &p.src, 1, &p.dst, &k), 20);

    LogCapture log;
    // Now every unit that is tried fails, which gives -1 and the log line.
    g_calls.result[0] = g_calls.result[3] = -1;
    EXPECT_EQ(ZVIVS_ALG_Utils_Erode(h.h, &p.src, 1, &p.dst, &k), -1);
    EXPECT_TRUE(log.has("TRYALL_ACCUnit_CALL failed.")) << log.text();
    EXPECT_TRUE(log.has("in DilateErode]"));
}

// With the unit type asked for, a success answers the type of the unit that ran the operator,
// and 0 for the portable unit; every kind's slot holds that kind's own implementation.
TEST(AlgUtils_Dispatch, successAnswersTheTypeOfTheUnitThatRanIt) {
    TestUnits units;
    Handle h(config(1));
    Pair p;
    auto k = kernel3x3();
    h.platform()->set_return_accunit(1);
    struct Row {
        int type, kind;
        const char* unit;
    } rows[] = {{1, 1, "ARM"}, {18, 2, "SD_VGS"}, {20, 3, "SD_IVE"}, {0, 0, "C"}};
    for (const Row& r : rows) {
        for (int& result : g_calls.result) result = -1;
        // Just one kind succeeds per row. Because that kind was also made the preferred one, it is
        // both first and last in the order: had another unit been tried before it, front() would
        // differ.
        g_calls.result[r.kind] = 0;
        g_calls.order.clear();
        ASSERT_EQ(h.platform()->set_accunit_type(kAlgOp_DilateErode, r.type), 0);
        EXPECT_EQ(ZVIVS_ALG_Utils_Dilate(h.h, &p.src, 1, &p.dst, &k), r.type) << r.unit;
        ASSERT_FALSE(g_calls.order.empty());
        EXPECT_EQ(g_calls.order.front(), r.unit) << "the preferred unit is tried first";
        EXPECT_EQ(g_calls.order.back(), r.unit);
    }
}

// Same scheme as testDilate, for an operator that makes a single attempt.
int oneLinearMapping(IAlgUtils* self, zvop_matrix_t*, uint32_t, zvop_matrix_t*, uint32_t,
                     zvop_matrix_t*, const zvivs_alg_utils_linear_mapping_param_tag*) {
    g_calls.order.push_back(static_cast<AlgUtilsACCUnit*>(self)->accunit_name);
    return g_calls.result[kindIndex(self)];
}

int oneRoiAlign(IAlgUtils* self, zvop_matrix_t*, zvop_matrix_t,
                const zvivs_alg_utils_roialign_param_tag*) {
    g_calls.order.push_back(static_cast<AlgUtilsACCUnit*>(self)->accunit_name);
    return g_calls.result[kindIndex(self)];
}

// Linear mapping and ROI align run on their one unit (here the NEON unit): a kernel that declines
// answers the call, and no other unit is tried.
TEST(AlgUtils_Dispatch, linearMappingAndRoiAlignRunOnOneUnit) {
    // The record lives on this stack, so the previous ones go back before the test ends, and the
    // inner block destroys the handle before that.
    AlgUnitOps ops;
    ops.LinearMapping = &oneLinearMapping;
    ops.RoiAlign = &oneRoiAlign;
    const uint32_t kinds[] = {kAccUnitC, kAccUnitARM, kAccUnitSDVGS, kAccUnitSDIVE};
    const AlgUnitOps* before[4];
    for (int i = 0; i < 4; ++i) before[i] = AlgUtils_SetUnitOps(kinds[i], &ops);
    g_calls = Calls();
    {
        Handle h(config(1));
        AlgUtilsPlatform* p = h.platform();
        for (int& result : g_calls.result) result = -1;
        // -5 is ARM's alone while the others answer -1, so the result shows whose answer was
        // passed through.
        g_calls.result[1] = -5;
        // Called on the platform with null arguments, past the public functions; the fake units do
        // not look at them.
        EXPECT_EQ(p->LinearMapping(nullptr, 0, nullptr, 0, nullptr, nullptr), -5);
        EXPECT_EQ(p->RoiAlign(nullptr, nullptr, nullptr), -5);
        EXPECT_EQ(g_calls.order, std::vector<std::string>({"ARM", "ARM"}));
    }
    for (int i = 0; i < 4; ++i) AlgUtils_SetUnitOps(kinds[i], before[i]);
    g_calls = Calls();
}

TEST(AlgUtils_Dispatch, preferredCallRunsOneUnitAndPassesNegativeResults) {
    TestUnits units;
    Handle h(config(1));
    AlgUtilsPlatform* p = h.platform();
    // CCL2 makes one attempt on its first preferred unit, SD_IVE. A positive answer turns into 0,
    // unlike in a try-all operator, where it counts as a failure; a negative one goes back
    // unchanged.
    g_calls.result[3] = 5;
    EXPECT_EQ(p->CCL2(nullptr, 0, nullptr, nullptr, nullptr), 0)
        << "a positive result is a success";
    g_calls.result[3] = -7;
    EXPECT_EQ(p->CCL2(nullptr, 0, nullptr, nullptr, nullptr), -7);
    EXPECT_EQ(g_calls.order, std::vector<std::string>({"SD_IVE", "SD_IVE"}));

    LogCapture log;
    // Choosing by name asks whether the unit flags the operator: ARM does not flag CCL2. C flags
    // nothing and is accepted all the same.
    EXPECT_EQ(p->set_accunit("CCL2", "ARM"), -1);
    EXPECT_TRUE(log.has("Operator CCL2 is not optimized for accunit ARM"));
    EXPECT_EQ(p->set_accunit("CCL2", "C"), 0);
    g_calls.order.clear();
    p->CCL2(nullptr, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(g_calls.order, std::vector<std::string>({"C"}));
    EXPECT_EQ(p->set_accunit("CCL2", "SD_IVE"), 0);
    EXPECT_EQ(p->set_accunit("NoSuchOp", "C"), -1);
    EXPECT_TRUE(log.has("Failed to find operator NoSuchOp"));
    testing::internal::CaptureStdout();
    // Choosing by type reports on standard output, not through the log. It takes ARM for operator
    // 73, which the choice by name refused above.
    EXPECT_EQ(p->set_accunit_type(73, 5), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "platform not support accunit_type:5\n");
    EXPECT_EQ(p->set_accunit_type(73, 1), 0);
    EXPECT_EQ(p->find_accunit(73)->accunit_name, "ARM");
    EXPECT_EQ(p->find_accunit(99), nullptr);
    // Without an entry of its own the first unit but the last that offers the operator runs it;
    // when none does, the last unit.
    struct Pick {
        int id;
        const char* unit;
    } picks[] = {{0, "SD_VGS"}, {50, "ARM"}, {47, "C"}, {87, "SD_IVE"}};
    // 0 and 87 have a preferred entry. 50 has none and is flagged by ARM; 47 has none and no unit
    // flags it, so the last unit, C, takes it.
    for (const Pick& pick : picks) {
        ASSERT_NE(p->find_accunit(pick.id), nullptr) << pick.id;
        EXPECT_EQ(p->find_accunit(pick.id)->accunit_name, pick.unit) << pick.id;
    }
    p->preferred_accunits.erase(87);
    EXPECT_EQ(p->find_accunit(87)->accunit_name, "SD_IVE") << "found by its flag";
}

TEST(AlgUtils_Dispatch, portableOnlyPlatformRunsEverythingOnC) {
    TestUnits units;
    Handle h(config(0), "cam0");
    Pair p;
    auto k = kernel3x3();
    EXPECT_EQ(ZVIVS_ALG_Utils_Dilate(h.h, &p.src, 1, &p.dst, &k), 0);
    EXPECT_EQ(g_calls.order, std::vector<std::string>({"C"}));
    LogCapture log;
    // The error names the handle by the name it was created with, here cam0, and lists the units
    // the platform has.
    EXPECT_EQ(h.platform()->set_accunit("DilateErode", "ARM"), -1);
    EXPECT_TRUE(log.has("Failed to find accunit ARM in handle cam0"));
    EXPECT_TRUE(log.has("Now Supported accunits: C."));
}

// A platform whose name is neither variant's points its operator slots at the operator methods
// themselves: nothing runs, the call answers -1, and the slot keeps that value for the platform's
// life. The dispatch's error lines belong to the base module and show from its level 2 on.
TEST(AlgUtils_Dispatch, errorLinesShowAboveLevelOne) {
    TestUnits units;
    Pair p;
    auto k = kernel3x3();
    const int before = alg_log_set_level("AlgBaseFunc", 2);
    for (int level : {2, 1}) {
        alg_log_set_level("AlgBaseFunc", level);
        LogCapture log;
        g_calls = Calls();
        {
            Handle other(config(0));
            // The name is changed before the first call, because the slot is resolved then. Erode
            // uses the same DilateErode slot, so putting the name back afterwards has no effect on
            // it.
            other.platform()->platform_name = "OTHER";
            EXPECT_EQ(ZVIVS_ALG_Utils_Dilate(other.h, &p.src, 1, &p.dst, &k), -1);
            other.platform()->platform_name = "NONE";
            EXPECT_EQ(ZVIVS_ALG_Utils_Erode(other.h, &p.src, 1, &p.dst, &k), -1)
                << "the slot was set on the first call";
            EXPECT_TRUE(g_calls.order.empty());

            Handle sdxx(config(1), "cam7");
            // The SD_VGS result stays 0 but does not matter, since that unit is not tried for this
            // operator.
            g_calls.result[0] = g_calls.result[1] = g_calls.result[3] = -1;
            EXPECT_EQ(ZVIVS_ALG_Utils_Dilate(sdxx.h, &p.src, 1, &p.dst, &k), -1);
            EXPECT_EQ(g_calls.order, std::vector<std::string>({"ARM", "SD_IVE", "C"}));
            EXPECT_EQ(sdxx.platform()->set_accunit("NoSuchOp", "C"), -1);
            EXPECT_EQ(sdxx.platform()->set_accunit("CCL2", "ARM"), -1);
            EXPECT_EQ(sdxx.platform()->set_accunit("CCL2", "GPU"), -1);
            EXPECT_EQ(sdxx.platform()->preferred_accunits.at(73), std::vector<int>({1, 3}))
                << "refused choices change nothing";
        }
        const char* const lines[] = {
            "Incorrect function pointer\n",
            "TRYALL_ACCUnit_CALL failed.\n",
            "Failed to find operator NoSuchOp\n",
            "Operator CCL2 is not optimized for accunit ARM\n",
            "Failed to find accunit GPU in handle cam7\n",
            "Now Supported accunits: SD_VGS/SD_IVE/ARM/C.\n",
        };
        // Both passes make the same calls and differ in the base level: at 2 each line must be
        // there, at 1 none may be.
        for (const char* line : lines)
            EXPECT_EQ(log.has(line), level == 2) << "level " << level << ": " << line;
        if (level == 2) {
            EXPECT_TRUE(log.has("Error")) << log.text();
            EXPECT_TRUE(log.has("in DilateErode]")) << log.text();
            EXPECT_TRUE(log.has("in set_accunit]")) << log.text();
        }
    }
    alg_log_set_level("AlgBaseFunc", before);
}

TEST(AlgUtils_UnitOps, partialRecordsOfSeveralLibrariesMerge) {
    // Starts from an empty slot, so that the merges below do not meet entries that were already
    // registered for the C unit.
    const AlgUnitOps* before = AlgUtils_SetUnitOps(kAccUnitC, nullptr);
    AlgUnitOps first, second, clash;
    first.DilateErode = &testDilate;
    second.CCL2 = &testCcl;
    clash.DilateErode = &otherDilate;
    clash.Transpose = &otherTranspose;
    EXPECT_EQ(AlgUtils_MergeUnitOps(kAccUnitC, &first), 0);
    EXPECT_EQ(AlgUtils_MergeUnitOps(kAccUnitC, &second), 0);
    const AlgUnitOps* merged = AlgUtils_GetUnitOps(kAccUnitC);
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(merged->DilateErode, &testDilate);
    EXPECT_EQ(merged->CCL2, &testCcl);
    // The same entries again change nothing; a clash refuses the whole record.
    EXPECT_EQ(AlgUtils_MergeUnitOps(kAccUnitC, &first), 0);
    // Merging the same entries again keeps the record at the same address, so pointers taken
    // earlier stay good.
    EXPECT_EQ(AlgUtils_GetUnitOps(kAccUnitC), merged);
    {
        LogCapture log;
        EXPECT_EQ(AlgUtils_MergeUnitOps(kAccUnitC, &clash), -1);
        EXPECT_TRUE(log.has("already has another DilateErode"));
    }
    // The clash record's Transpose slot was free, yet it was not filled: a merge is all or
    // nothing.
    EXPECT_EQ(AlgUtils_GetUnitOps(kAccUnitC)->Transpose, nullptr);
    EXPECT_EQ(AlgUtils_MergeUnitOps(7, &first), -1);
    EXPECT_EQ(AlgUtils_MergeUnitOps(kAccUnitARM, nullptr), -1);
    // The merged record serves the handles made afterwards.
    {
        Handle h(config(0));
        Pair p;
        auto k = kernel3x3();
        // Cleared by hand, as this case has no TestUnits to do it.
        g_calls = Calls();
        EXPECT_EQ(ZVIVS_ALG_Utils_Dilate(h.h, &p.src, 1, &p.dst, &k), 0);
        EXPECT_EQ(g_calls.order, std::vector<std::string>({"C"}));
    }
    AlgUtils_SetUnitOps(kAccUnitC, before);
}

TEST(AlgUtils_UnitOps, everyUnitKindKeepsARecordOfItsOwn) {
    const uint32_t kinds[] = {kAccUnitC, kAccUnitARM, kAccUnitSDVGS, kAccUnitSDIVE};
    AlgUnitOps records[4];
    const AlgUnitOps* before[4];
    for (int i = 0; i < 4; ++i) before[i] = AlgUtils_SetUnitOps(kinds[i], &records[i]);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(AlgUtils_GetUnitOps(kinds[i]), &records[i]) << kinds[i];
    // Type 5 has no record: setting one is ignored and both calls answer null.
    EXPECT_EQ(AlgUtils_SetUnitOps(5, &records[0]), nullptr);
    EXPECT_EQ(AlgUtils_GetUnitOps(5), nullptr);
    for (int i = 0; i < 4; ++i) AlgUtils_SetUnitOps(kinds[i], before[i]);
}

TEST(AlgUtils_Dispatch, operatorsWithoutAnyUnitAnswerNotSupported) {
    // No fake units here, so no record offers the operator. The arguments are good and the call
    // gets as far as the dispatch, hence -1 and not the -2 of a failed check.
    Handle h(config(1));
    Pair p;
    auto k = kernel3x3();
    LogCapture log;
    EXPECT_EQ(ZVIVS_ALG_Utils_Dilate(h.h, &p.src, 1, &p.dst, &k), -1);
    EXPECT_TRUE(log.has("TRYALL_ACCUnit_CALL failed."));
}

TEST(AlgUtils_Capability, tableMarksWhatEachUnitImplements) {
    std::string table;
    Handle none(config(0));
    none.platform()->get_capability_table(table);
    EXPECT_EQ(table.substr(0, 12), "Function,C,\n");
    // 83 operators and the heading make 84 lines, and with C as the one unit each operator has one
    // mark.
    size_t rows = 0, marks = 0;
    for (size_t pos = 0; (pos = table.find('\n', pos)) != std::string::npos; ++pos) ++rows;
    for (size_t pos = 0; (pos = table.find("\"Implemented\",", pos)) != std::string::npos; ++pos)
        ++marks;
    EXPECT_EQ(rows, 84u);
    EXPECT_EQ(marks, 83u);

    TestUnits units;  // every kind now brings DilateErode and CCL2
    Handle sdxx(config(1));
    table.clear();
    sdxx.platform()->get_capability_table(table);
    EXPECT_EQ(table.substr(0, table.find('\n')), "Function,SD_VGS,SD_IVE,ARM,C,");
    // Picks one whole line by its key. The leading newline and the trailing comma keep a key from
    // matching inside a longer one.
    auto row = [&](const std::string& key) {
        size_t at = table.find("\n" + key + ",");
        return table.substr(at + 1, table.find('\n', at + 1) - at - 1);
    };
    // Cell text for a unit that lacks the operator.
    const std::string no = "\xA1\xC1,";
    EXPECT_EQ(row("FFT2D"), "FFT2D," + no + no + no + "\"Implemented\",");
    EXPECT_EQ(row("DilateErode"),
              "DilateErode,\"Implemented\",\"Implemented\",\"Implemented\",\"Implemented\",");
    EXPECT_EQ(row("MatrixResize"),
              "MatrixResize,\"Implemented\"," + no + "\"Implemented\",\"Implemented\",");
}

TEST(AlgUtils_Capability, everyClassHoldsTheSameKeysAndThePortableOneImplementsNone) {
    const std::set<std::string>& keys = kvtest::capabilityKeys();
    ASSERT_EQ(keys.size(), 83u);
    for (uint32_t type : {0u, 1u, 18u, 20u}) {
        std::set<std::string> got;
        for (const auto& e : AlgUtils_BuildCapabilityMap(type)) {
            got.insert(e.first);
            // The portable map says false for each key, although the printed table marks the C
            // column as implemented, so false here does not mean that C cannot run the operator.
            if (type == 0) {
                EXPECT_FALSE(e.second) << e.first;
            }
        }
        EXPECT_EQ(got, keys) << "unit type " << type;
    }
}

TEST(AlgUtils_Crc, matchesZlib) {
    Handle h(config(1));
    // The nine digits are passed without their terminator; their CRC-32 is the well-known check
    // value 0xCBF43926.
    const uint8_t check[] = "123456789";
    uint32_t crc = 0;
    ASSERT_EQ(ZVIVS_ALG_Utils_CRC32(h.h, check, 9, &crc), 0);
    EXPECT_EQ(crc, 0xCBF43926u);
    // The value is both input and output: starting from 0 and feeding 4 and then 5 bytes gives the
    // same result as 9 at once.
    uint32_t pieces = 0;
    ZVIVS_ALG_Utils_CRC32(h.h, check, 4, &pieces);
    ZVIVS_ALG_Utils_CRC32(h.h, check + 4, 5, &pieces);
    EXPECT_EQ(pieces, crc);

    std::mt19937 rng(42);
    std::vector<uint8_t> data(70000);
    for (auto& b : data) b = static_cast<uint8_t>(rng());
    // Lengths around 8 and 64 bytes and just over 65536, at offsets 0 and 3, compare whole blocks,
    // tails and shifted starts with zlib; 70000 at offset 3 would run past the data and is
    // skipped. The nonzero start value checks continuation too.
    for (size_t len : {1u, 7u, 8u, 63u, 64u, 65u, 71u, 4096u, 65537u, 70000u}) {
        for (size_t offset : {0u, 3u}) {
            if (offset + len > data.size()) continue;
            uint32_t ours = 0x12345678u;
            uLong ref = crc32(0x12345678u, data.data() + offset, static_cast<uInt>(len));
            ASSERT_EQ(ZVIVS_ALG_Utils_CRC32_u64(h.h, data.data() + offset, len, &ours), 0);
            EXPECT_EQ(ours, static_cast<uint32_t>(ref)) << "len " << len << " offset " << offset;
        }
    }
    LogCapture log;
    uint32_t untouched = 77;
    // A length of 0 is refused before the value is touched, unlike zlib's crc32, which answers
    // with the start value.
    EXPECT_EQ(ZVIVS_ALG_Utils_CRC32_u64(h.h, check, 0, &untouched), -2);
    EXPECT_EQ(untouched, 77u);
    EXPECT_TRUE(log.has(checkText("len > 0")));
}

TEST(AlgUtils_Handles, destroyedOrForeignHandlesAreRefused) {
    zvivs_platform_config_t c = config(0);
    ZVIVS_ALG_Utils_CreatePrm prm{};
    prm.platform_config = &c;
    ZVIVS_ALG_UTILS_HANDLE h = nullptr;
    ASSERT_EQ(ZVIVS_ALG_Utils_Create(&h, &prm), 0);
    ASSERT_EQ(ZVIVS_ALG_Utils_Destroy(h), 0);
    LogCapture log;
    const uint8_t b[1] = {1};
    uint32_t crc = 0;
    // A destroyed handle and an address that never was one get the same -2 as a failed argument
    // check, also on a second destroy.
    EXPECT_EQ(ZVIVS_ALG_Utils_CRC32(h, b, 1, &crc), -2);
    EXPECT_EQ(ZVIVS_ALG_Utils_Destroy(h), -2);
    int foreign = 0;
    EXPECT_EQ(ZVIVS_ALG_Utils_CRC32(&foreign, b, 1, &crc), -2);
}

TEST(AlgUtils_Statistics, countsAndReportsSuccessfulCalls) {
    zvivs_platform_config_t c = config(0);
    ZVIVS_ALG_Utils_CreatePrm prm{};
    prm.platform_config = &c;
    prm.handle_name = "stat";
    prm.run_stat = 2;
    ZVIVS_ALG_UTILS_HANDLE h = nullptr;
    ASSERT_EQ(ZVIVS_ALG_Utils_Create(&h, &prm), 0);
    LogCapture log;
    const uint8_t b[4] = {1, 2, 3, 4};
    uint32_t crc = 0;
    ZVIVS_ALG_Utils_CRC32(h, b, 4, &crc);
    EXPECT_EQ(log.text(), "") << "the report comes every second call";
    ZVIVS_ALG_Utils_CRC32(h, b, 4, &crc);
    EXPECT_TRUE(log.has("AlgUtils call statistics for handle stat")) << log.text();
    EXPECT_TRUE(log.has("    Crc32 called 2 times: C=2, "));
    // The report does not reset the counter.
    EXPECT_EQ(algUtilsPlatformOf(h)->accunits[0]->run_count[64], 2u);
    ZVIVS_ALG_Utils_Destroy(h);
}

TEST(AlgUtils_Statistics, reportsEveryIntervalAndOnceMoreAtTeardown) {
    auto reports = [](const LogCapture& log) {
        size_t n = 0;
        const std::string t = log.text(), head = "AlgUtils call statistics for handle";
        for (size_t at = t.find(head); at != std::string::npos; at = t.find(head, at + 1)) ++n;
        return n;
    };
    struct Case {
        int32_t runStat;
        size_t periodic;
    } cases[] = {{2, 2}, {-1, 0}, {1, 5}};
    // Five calls: an interval of 2 reports after calls 2 and 4, an interval of 1 after each call,
    // a negative one not at all. Teardown adds one report in each case, and it shows all 5 calls
    // because the counts run on between reports.
    for (const Case& c : cases) {
        zvivs_platform_config_t cfg = config(0);
        ZVIVS_ALG_Utils_CreatePrm prm{};
        prm.platform_config = &cfg;
        prm.run_stat = static_cast<uint32_t>(c.runStat);
        ZVIVS_ALG_UTILS_HANDLE h = nullptr;
        ASSERT_EQ(ZVIVS_ALG_Utils_Create(&h, &prm), 0);
        LogCapture log;
        const uint8_t b[4] = {1, 2, 3, 4};
        uint32_t crc = 0;
        for (int i = 0; i < 5; ++i) ZVIVS_ALG_Utils_CRC32(h, b, 4, &crc);
        EXPECT_EQ(reports(log), c.periodic) << "run_stat " << c.runStat << "\n" << log.text();
        ZVIVS_ALG_Utils_Destroy(h);
        EXPECT_EQ(reports(log), c.periodic + 1) << "run_stat " << c.runStat;
        EXPECT_TRUE(log.has("    Crc32 called 5 times: C=5, ")) << log.text();
    }
}

TEST(AlgUtils_Checks, morphologyArgumentsInOrder) {
    Handle h(config(0));
    Pair p;
    LogCapture log;
    struct Case {
        int kx, ky, px, py, bin;
        const char* cond;
    } cases[] = {
        {4, 3, -1, -1, 0, "(ctrl->kernel_x & 1) == 1"},
        {16, 3, 1, 1, 0,
         "ctrl->point_x < ctrl->kernel_x && 0 < ctrl->kernel_x && ctrl->kernel_x < 16 && "
         "ctrl->point_x >= -1"},
        {3, 3, -1, -1, 256, "ctrl->binary_value >= 0 && ctrl->binary_value <= 255"},
        {3, 3, -1, -1, -1, "ctrl->binary_value >= 0 && ctrl->binary_value <= 255"},
        {3, 3, 1, -2, 0,
         "ctrl->point_y < ctrl->kernel_y && 0 < ctrl->kernel_y && ctrl->kernel_y < 16 && "
         "ctrl->point_y >= -1"},
    };
    // The 16 in the second row is both even and too large and must give the range text: for
    // kernel_x the range is checked before the oddness.
    for (const Case& c : cases) {
        zvivs_alg_utils_dilate_erode_param_tag k{};
        k.kernel_x = c.kx, k.kernel_y = c.ky, k.point_x = c.px, k.point_y = c.py,
        k.binary_value = c.bin;
        EXPECT_EQ(ZVIVS_ALG_Utils_Dilate(h.h, &p.src, 1, &p.dst, &k), -2) << c.cond;
        EXPECT_TRUE(log.has(checkText(c.cond))) << c.cond;
        EXPECT_TRUE(log.has("in dilate_erode]"));
    }
    auto k = kernel3x3();
    // 0 and 1025 lie just outside the batch size of 1 to 1024.
    EXPECT_EQ(ZVIVS_ALG_Utils_Dilate(h.h, &p.src, 0, &p.dst, &k), -2);
    EXPECT_EQ(ZVIVS_ALG_Utils_Dilate(h.h, &p.src, 1025, &p.dst, &k), -2);
    EXPECT_TRUE(log.has(checkText("num > 0 && num <= 1024")));
    // Last in the case, since it leaves an active range on dst that later calls with it would trip
    // over.
    ZVOP_Matrix_SetActiveRange(p.dst, 0, 1, 2);
    EXPECT_EQ(ZVIVS_ALG_Utils_Dilate(h.h, &p.src, 1, &p.dst, &k), -2);
    EXPECT_TRUE(log.has(checkText("Matrix_Has_Active((zvop_matrix_t *)dst, num) == false")));
}

// Dilation and erosion share one unit operation, told apart by its flag: 1 dilates, 0 erodes.
TEST(AlgUtils_Checks, dilateAndErodeHandTheirOwnFlag) {
    TestUnits units;
    Handle h(config(0));
    Pair p;
    auto k = kernel3x3();
    ASSERT_EQ(ZVIVS_ALG_Utils_Dilate(h.h, &p.src, 1, &p.dst, &k), 0);
    EXPECT_EQ(1, g_calls.dilateFlag);
    ASSERT_EQ(ZVIVS_ALG_Utils_Erode(h.h, &p.src, 1, &p.dst, &k), 0);
    EXPECT_EQ(0, g_calls.dilateFlag);
}

TEST(AlgUtils_Checks, arithmeticModesAndWeights) {
    Handle h(config(0));
    Pair p;
    LogCapture log;
    zvivs_alg_utils_arithmetic_param_tag a{};
    a.mode = ZVIVS_ALG_UTILS_ARITHMETIC_MODE_MULTIPLY;
    EXPECT_EQ(ZVIVS_ALG_Utils_Arithmetic(h.h, &p.src, &p.src, 1, &p.dst, &a), -2);
    a.mode = ZVIVS_ALG_UTILS_ARITHMETIC_MODE_DIVIDE;
    EXPECT_EQ(ZVIVS_ALG_Utils_Arithmetic(h.h, &p.src, &p.src, 1, &p.dst, &a), -2);
    // Without a second source: modes 9 and 10 pass the checks (and then find no unit here).
    const struct {
        uint32_t mode;
        int rc;
        const char* cond;
    } oneSource[] = {
        {9, -1, nullptr},
        {10, -1, nullptr},
        {0, -2, "src2 != NULL"},
        {11, -2, "src2 != NULL"},
        {13, -2, "ctrl->mode >= 0 && ctrl->mode <= ZVIVS_ALG_UTILS_ARITHMETIC_MODE_NUMBER"},
    };
    for (const auto& c : oneSource) {
        // Cleared per row so that a text from an earlier row cannot satisfy this one.
        log.clear();
        a.mode = c.mode;
        EXPECT_EQ(ZVIVS_ALG_Utils_Arithmetic(h.h, &p.src, nullptr, 1, &p.dst, &a), c.rc) << c.mode;
        if (c.cond) {
            EXPECT_TRUE(log.has(checkText(c.cond))) << c.mode;
        }
    }
    a.mode = 1;
    a.alpha = 0.3f;
    a.beta = 0.7f;
    int rc = ZVIVS_ALG_Utils_Arithmetic(h.h, &p.src, &p.src, 1, &p.dst, &a);
    // The sum is compared with 1 exactly, without a tolerance, so the expectation works out in
    // float whether 0.3f + 0.7f hits it: if so the checks pass and the call ends in -1 for want of
    // a unit, otherwise in -2.
    EXPECT_EQ(rc, (0.3f + 0.7f) == 1.0f ? -1 : -2);
    a.beta = 0.8f;
    EXPECT_EQ(ZVIVS_ALG_Utils_Arithmetic(h.h, &p.src, &p.src, 1, &p.dst, &a), -2);
    EXPECT_TRUE(log.has(checkText("(ctrl->alpha + ctrl->beta) == 1")));
}

// A preferred-unit operator counts and times its one attempt whatever it answers; a try-all
// operator counts only the attempt that succeeded.
TEST(AlgUtils_Statistics, preferredCallsCountFailuresAndTryAllOnlySuccesses) {
    TestUnits units;
    zvivs_platform_config_t c = config(0);
    ZVIVS_ALG_Utils_CreatePrm prm{};
    prm.platform_config = &c;
    // A window of 3 turns counting on and is wider than the two CCL2 calls, so run_time still
    // holds their sum when it is read.
    prm.time_avgnum = 3;
    ZVIVS_ALG_UTILS_HANDLE h = nullptr;
    ASSERT_EQ(ZVIVS_ALG_Utils_Create(&h, &prm), 0);
    AlgUtilsPlatform* p = algUtilsPlatformOf(h);
    AlgUtilsACCUnit* unit = p->accunits[0];
    auto nowMs = [] {
        timespec ts;
        clock_gettime(CLOCK_REALTIME, &ts);
        return ts.tv_sec * 1000.0 + ts.tv_nsec * 0.000001;
    };
    g_calls.result[0] = -7;
    const double before = nowMs();
    EXPECT_EQ(p->CCL2(nullptr, 0, nullptr, nullptr, nullptr), -7);
    g_calls.result[0] = 5;
    EXPECT_EQ(p->CCL2(nullptr, 0, nullptr, nullptr, nullptr), 0);
    const double spent = nowMs() - before;
    EXPECT_EQ(unit->run_count[73], 2u);
    EXPECT_GE(unit->run_time[73], 0.0);
    EXPECT_LE(unit->run_time[73], spent + 0.001) << "each attempt timed from its own start";

    Pair m;
    auto k = kernel3x3();
    LogCapture log;
    // The result is still 5 from above: the same positive answer that passed for success in CCL2
    // is a failure here.
    EXPECT_EQ(ZVIVS_ALG_Utils_Dilate(h, &m.src, 1, &m.dst, &k), -1);
    EXPECT_EQ(unit->run_count[15], 0u) << "a failed attempt leaves no statistics";
    g_calls.result[0] = 0;
    EXPECT_EQ(ZVIVS_ALG_Utils_Dilate(h, &m.src, 1, &m.dst, &k), 0);
    EXPECT_EQ(unit->run_count[15], 1u);
    ZVIVS_ALG_Utils_Destroy(h);
}

// The window's line gives the mean of its calls, not their sum: two calls long enough for their
// own time to outweigh what the test spends around them.
TEST(AlgUtils_Statistics, windowLineGivesTheMeanOfItsCalls) {
    zvivs_platform_config_t c = config(0);
    ZVIVS_ALG_Utils_CreatePrm prm{};
    prm.platform_config = &c;
    prm.time_avgnum = 2;
    ZVIVS_ALG_UTILS_HANDLE h = nullptr;
    ASSERT_EQ(ZVIVS_ALG_Utils_Create(&h, &prm), 0);
    auto wallMs = [] {
        timespec ts;
        clock_gettime(CLOCK_REALTIME, &ts);
        return ts.tv_sec * 1000.0 + ts.tv_nsec * 0.000001;
    };
    LogCapture log;
    std::vector<uint8_t> big(32u << 20, 7);
    uint32_t crc = 0;
    const double start = wallMs();
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(ZVIVS_ALG_Utils_CRC32(h, big.data(), uint32_t(big.size()), &crc), 0);
    const double spent = wallMs() - start;
    const std::string text = log.text();
    const size_t at = text.find("Crc32 on C: avg = ");
    ASSERT_NE(at, std::string::npos) << text;
    // 18 is the length of the text searched for, so reading starts at the number after it.
    const double avg = std::strtod(text.c_str() + at + 18, nullptr);
    EXPECT_GT(avg, 0.0);
    // A line that gave the sum would come close to spent and exceed half of it. The small term
    // covers rounding to six decimals.
    EXPECT_LE(avg, spent / 2 + 0.000001);
    ZVIVS_ALG_Utils_Destroy(h);
}

TEST(AlgUtils_Statistics, averagesTimesOverTheWindowAndAtTeardown) {
    zvivs_platform_config_t c = config(0);
    ZVIVS_ALG_Utils_CreatePrm prm{};
    prm.platform_config = &c;
    prm.time_avgnum = 2;
    ZVIVS_ALG_UTILS_HANDLE h = nullptr;
    ASSERT_EQ(ZVIVS_ALG_Utils_Create(&h, &prm), 0);
    LogCapture log;
    const uint8_t b[4] = {1, 2, 3, 4};
    uint32_t crc = 0;
    // Two calls fill the window: its line is written and the sum goes back to 0. The third call
    // below is then alone, which teardown reports as 1.
    for (int i = 0; i < 2; ++i) ZVIVS_ALG_Utils_CRC32(h, b, 4, &crc);
    EXPECT_EQ(algUtilsPlatformOf(h)->accunits[0]->run_time[64], 0.0)
        << "the next window starts from nothing";
    ZVIVS_ALG_Utils_CRC32(h, b, 4, &crc);
    EXPECT_TRUE(log.has("Crc32 on C: avg = ")) << log.text();
    EXPECT_TRUE(log.has("ms(2 times)"));
    log.clear();
    ZVIVS_ALG_Utils_Destroy(h);
    EXPECT_TRUE(log.has("ms(1 times)")) << "the call not yet averaged is reported at teardown";

    // The time summed is that of the call alone, measured on the same clock as here.
    prm.time_avgnum = 3;
    ASSERT_EQ(ZVIVS_ALG_Utils_Create(&h, &prm), 0);
    auto nowMs = [] {
        timespec ts;
        clock_gettime(CLOCK_REALTIME, &ts);
        return ts.tv_sec * 1000.0 + ts.tv_nsec * 0.000001;
    };
    // A single call in a window of 3 leaves its time in run_time, so it can be compared with the
    // time taken around the call; 0.001 ms is allowed as slack.
    const double before = nowMs();
    ASSERT_EQ(ZVIVS_ALG_Utils_CRC32(h, b, 4, &crc), 0);
    const double spent = nowMs() - before;
    const double summed = algUtilsPlatformOf(h)->accunits[0]->run_time[64];
    EXPECT_GE(summed, 0.0);
    EXPECT_LE(summed, spent + 0.001);
    ZVIVS_ALG_Utils_Destroy(h);

    // A switch of 1 writes a cost line per call instead of averaging over a window.
    prm.time_avgnum = 1;
    ASSERT_EQ(ZVIVS_ALG_Utils_Create(&h, &prm), 0);
    log.clear();
    const double start = nowMs();
    ZVIVS_ALG_Utils_CRC32(h, b, 4, &crc);
    const double outer = nowMs() - start;
    EXPECT_TRUE(log.has("Crc32 on C cost: real: ")) << log.text();
    EXPECT_TRUE(log.has(" ms, proc: "));
    // Each of the three spans runs from this call's own start: none is negative, and neither the
    // wall-clock nor the thread's span exceeds what was measured around the call.
    double real = -1, proc = -1, thrd = -1;
    const size_t at = log.text().find("real: ");
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(std::sscanf(log.text().c_str() + at, "real: %lf ms, proc: %lf ms, thrd: %lf ms",
                          &real, &proc, &thrd),
              3)
        << log.text();
    EXPECT_GE(real, 0.0);
    EXPECT_LE(real, outer + 0.001);
    EXPECT_GE(proc, 0.0);
    EXPECT_GE(thrd, 0.0);
    EXPECT_LE(thrd, outer + 0.001);
    ZVIVS_ALG_Utils_Destroy(h);
}

// The timing switch decides which lines a series of calls gives and what teardown still reports:
// 1 a cost line per call and the average over every call at teardown, a window of 5 an average
// line every fifth call and the calls left over at teardown, a negative value nothing per call
// but the average over every call at teardown. The environment counts only for a switch of 0.
TEST(AlgUtils_Statistics, timingSwitchChoosesThePerCallAndTeardownLines) {
    auto count = [](const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    };
    struct Case {
        uint32_t param;
        const char* env;
        size_t costLines, windowLines;
        const char* teardown;
    } cases[] = {
        {1, nullptr, 12, 0, "Crc32 on C: avg = "},
        {5, nullptr, 0, 2, "ms(2 times)\n"},
        {static_cast<uint32_t>(-2), nullptr, 0, 0, "ms(12 times)\n"},
        {0, "5", 0, 2, "ms(2 times)\n"},
        {1, "5", 12, 0, "ms(12 times)\n"},
        {0, " -3x", 0, 0, "ms(12 times)\n"},
    };
    // " -3x" reads as -3: the leading blank is skipped and reading stops at the x, which gives the
    // behaviour of a negative switch. In the row with 1 and "5" the parameter wins; with 0 the
    // environment's 5 gives lines after calls 5 and 10 and leaves 2 calls.
    for (const Case& c : cases) {
        if (c.env) setenv("ZVIVS_ALG_UTILS_TIME_AVGNUM", c.env, 1);
        zvivs_platform_config_t cfg = config(0);
        ZVIVS_ALG_Utils_CreatePrm prm{};
        prm.platform_config = &cfg;
        prm.time_avgnum = c.param;
        ZVIVS_ALG_UTILS_HANDLE h = nullptr;
        const bool made = ZVIVS_ALG_Utils_Create(&h, &prm) == 0;
        // Cleared before the assertion, which may leave the test, so that a failure does not carry
        // the variable into later cases.
        unsetenv("ZVIVS_ALG_UTILS_TIME_AVGNUM");
        ASSERT_TRUE(made);
        LogCapture log;
        const uint8_t b[4] = {1, 2, 3, 4};
        uint32_t crc = 0;
        for (int i = 0; i < 12; ++i) ASSERT_EQ(ZVIVS_ALG_Utils_CRC32(h, b, 4, &crc), 0);
        const std::string perCall = log.text();
        EXPECT_EQ(count(perCall, "Crc32 on C cost: real: "), c.costLines)
            << c.param << " " << (c.env ? c.env : "-") << "\n"
            << perCall;
        EXPECT_EQ(count(perCall, "ms(5 times)\n"), c.windowLines) << c.param << "\n" << perCall;
        EXPECT_EQ(count(perCall, "Crc32 on C: avg = "), c.windowLines) << c.param;
        // Cleared so that the lines counted from here are those of teardown.
        log.clear();
        ZVIVS_ALG_Utils_Destroy(h);
        EXPECT_EQ(count(log.text(), "Crc32 on C: avg = "), 1u) << c.param << "\n" << log.text();
        EXPECT_TRUE(log.has(c.teardown)) << c.param << "\n" << log.text();
        EXPECT_TRUE(log.has("Statistic")) << "statistics lines have a severity of their own";
    }
}

// With both switches off nothing is counted, timed or reported, at teardown either.
TEST(AlgUtils_Statistics, switchesOffLeaveTheCountersAlone) {
    // Both switches are 0 in the parameters, so the case relies on ZVIVS_ALG_UTILS_RUN_STAT and
    // ZVIVS_ALG_UTILS_TIME_AVGNUM being unset; the cases above that set them unset them after use.
    Handle h(config(0));
    LogCapture log;
    const uint8_t b[4] = {1, 2, 3, 4};
    uint32_t crc = 0;
    for (int i = 0; i < 3; ++i) ASSERT_EQ(ZVIVS_ALG_Utils_CRC32(h.h, b, 4, &crc), 0);
    EXPECT_EQ(h.platform()->accunits[0]->run_count[64], 0u);
    EXPECT_EQ(h.platform()->accunits[0]->run_time[64], 0.0);
    EXPECT_EQ(h.platform()->stat_call_count, 0);
    EXPECT_EQ(log.text(), "");
}

// The handle keeps a copy of the whole platform record, later changes of the caller's record
// aside; its own memory handle takes at most 114 characters of a long name; each variant is
// named after its platform.
TEST(AlgUtils_Create, keepsItsOwnCopyOfTheRecordAndALongName) {
    zvivs_platform_config_t c = config(75);
    // Distinct values through the tail, so that a copy cut short or shifted would differ from
    // original.
    for (uint32_t i = 0; i < 13; ++i) c.tail[i] = 100 + i;
    c.unused0 = 7;
    const zvivs_platform_config_t original = c;
    const std::string longName(200, 'n');
    ZVIVS_ALG_Utils_CreatePrm prm{};
    prm.platform_config = &c;
    prm.handle_name = longName.c_str();
    ZVIVS_ALG_UTILS_HANDLE h = nullptr;
    ASSERT_EQ(ZVIVS_ALG_Utils_Create(&h, &prm), 0);
    // Overwrites the caller's record after creation. A platform that kept the pointer would now
    // see 0xff everywhere; the comparison with original takes in the whole size of the record.
    std::memset(&c, 0xff, sizeof c);
    AlgUtilsPlatform* p = algUtilsPlatformOf(h);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(
        std::memcmp(&p->accunits[0]->platform_ctx->platform_config, &original, sizeof original), 0);
    EXPECT_EQ(p->platform_name, "SDXX");
    EXPECT_GE(memInUse(("AlgUtilsHndl_" + longName.substr(0, 114)).c_str()), 0);
    EXPECT_EQ(ZVIVS_ALG_Utils_Destroy(h), 0);
    EXPECT_EQ(Handle(config(0)).platform()->platform_name, "NONE");
}
