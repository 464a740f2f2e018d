#include "plugins/common/data/AlgUtilsACCUnit.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <set>

#include "plugins/common/data/alg_log.h"
#include "plugins/common/data/zvop_buffer.h"
#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/os/zvivs_utils_mem.h"

namespace {

const char* const kCapabilityKeys[] = {
    "calc_hist",
    "FFT2D",
    "OpticalFlow_Farneback",
    "OpticalFlowPyrLK",
    "IE_lowLight",
    "Laplacian",
    "VibeSeq_Segmentation",
    "VibePlusSeq_Segmentation",
    "DilateErode",
    "Arithmetic",
    "GmmSeq_Segmentation",
    "img_thresh_base",
    "Blur",
    "MedianBlur",
    "CCL",
    "Sobel",
    "Canny",
    "ImageFlip",
    "BilinearResize",
    "ResizeWithCS",
    "MatrixResize",
    "MatrixResizeWithLut",
    "MatrixCvtColor",
    "ConvertCS",
    "Gmm2Seq_Segmentation",
    "LinearMapping",
    "LutMapping",
    "MaskHideOut",
    "CLAHE",
    "ClipRectangle",
    "Integral",
    "DataTypeConvert",
    "FeatureMatch_Hamming",
    "FeatureMatch_Cosdist",
    "FeatureMatch_CosdistWithTopN",
#ifndef KV_ALG_UTILS_IDS_TABLES  // the IDS plug-in's build has no feature-match library
    "FeatureMatch_Create",
    "FeatureMatch_Destroy",
    "FeatureMatch_AddBase",
    "FeatureMatch_Search",
    "FeatureMatch_Update",
    "FeatureMatch_GetFeatures",
#endif
    "FeatureMatch_Euclid",
    "FeatureMatch_EuclidWithTopN",
    "MatrixMultiply",
    "WarpAffine",
    "WarpPerspective",
    "LoG",
    "LineDetect",
    "CnnPreProcess",
    "Convolution2D",
    "TopN",
    "YoloPostProcess",
    "Approximate_SoftMax",
    "RoiAlign",
    "InterPolate",
    "Transpose",
    "Multiclass_Nms",
    "ArgMax",
    "Reduce",
    "PlateGrayEdge",
    "FindContours",
    "BoundingRect",
    "MinAreaRect",
    "FeatureDetect",
    "PerspectiveTransform",
    "EstimateTransform",
    "CRC32",
    "RotateImage",
    "ImageCopy",
    "MatrixCopy",
    "MagAndAng",
    "GMM2_IVE",
    "Bit16ToBit8",
    "CCL2",
    "ImageFeaturePointMatch",
    "PointPillars_Points2Features",
    "GridSample",
    "ThinPlateSpline",
    "DataScatter",
    "RayIntersect_AccelBuild",
#ifndef KV_ALG_UTILS_IDS_TABLES
    "PolygonCalcIOU",
    "FacesInterpolation",
    "FitEllipse",
#endif
};

// Member functions of the accelerated kinds that no operator of this system wires: their flags are
// fixed.
const std::set<std::string> kArmOwn = {
    "calc_hist",
    "OpticalFlowPyrLK",
    "Laplacian",
    "VibeSeq_Segmentation",
    "Blur",
    "MedianBlur",
    "CCL",
    "Sobel",
    "Canny",
    "ImageFlip",
    "MatrixResize",
    "MatrixResizeWithLut",
    "LutMapping",
    "MaskHideOut",
    "CLAHE",
    "ClipRectangle",
    "Integral",
    "FeatureMatch_Cosdist",
    "FeatureMatch_CosdistWithTopN",
    "FeatureMatch_Euclid",
    "WarpPerspective",
    "LoG",
    "LineDetect",
    "InterPolate",
    "ArgMax",
    "FeatureDetect",
    "GridSample",
    "RayIntersect_AccelBuild",
};
const std::set<std::string> kIveOwn = {
    "calc_hist", "OpticalFlowPyrLK", "Blur",     "CCL",        "Sobel",
    "Canny",     "LutMapping",       "Integral", "MatrixCopy",
};
const std::set<std::string> kVgsOwn = {"MatrixResize"};

// Wired operators that have a registry key, with whether a record brings its own implementation.
bool wiredImplemented(const AlgUnitOps* ops, const std::string& key, bool* isWired) {
    *isWired = false;
#define KV_ALG_WIRED(name, id, kind, params, args)                \
    if (key == #name && std::strcmp(#name, "WeightedSum") != 0) { \
        *isWired = true;                                          \
        return ops && ops->name != nullptr;                       \
    }
    KV_ALG_OPS(KV_ALG_WIRED)
#undef KV_ALG_WIRED
    return false;
}

std::mutex g_opsLock;
const AlgUnitOps* g_unitOps[4] = {};
// Every merge that changes a record publishes a new one; each unit library merges once per kind.
constexpr size_t kMergedRecordCapacity = 64;

int slotOfType(uint32_t type) {
    switch (type) {
        case kAccUnitC:
            return 0;
        case kAccUnitARM:
            return 1;
        case kAccUnitSDVGS:
            return 2;
        case kAccUnitSDIVE:
            return 3;
        default:
            return -1;
    }
}

const int kArmIds[] = {12, 13, 15, 18, 16, 20, 21, 33, 34, 41, 42, 43, 23, 24, 25,
                       26, 28, 29, 35, 36, 37, 38, 39, 40, 9,  7,  0,  22, 44, 45,
                       49, 50, 51, 52, 56, 60, 64, 67, 54, 55, 5,  6,  80, 82, 85};
const int kVgsIds[] = {0, 26};
const int kIveIds[] = {0,  9,  15, 16, 18, 20, 22, 23, 24, 26, 34,
                       38, 41, 67, 68, 69, 70, 71, 72, 73, 87};

}  // namespace

const AlgUnitOps* AlgUtils_SetUnitOps(uint32_t unitType, const AlgUnitOps* ops) {
    int s = slotOfType(unitType);
    if (s < 0) return nullptr;
    std::lock_guard<std::mutex> g(g_opsLock);
    const AlgUnitOps* old = g_unitOps[s];
    g_unitOps[s] = ops;
    return old;
}

int AlgUtils_MergeUnitOps(uint32_t unitType, const AlgUnitOps* partial) {
    int s = slotOfType(unitType);
    if (s < 0 || !partial) return ZVOP_EFAIL;
    std::lock_guard<std::mutex> g(g_opsLock);
    AlgUnitOps merged = g_unitOps[s] ? *g_unitOps[s] : AlgUnitOps{};
    bool changed = false;
#define KV_ALG_MERGE(name, id, kind, params, args)                                        \
    if (partial->name && partial->name != merged.name) {                                  \
        if (merged.name) {                                                                \
            ALG_LOG_AT_FN(1, "Error", "AlgUtils_MergeUnitOps",                            \
                          "unit type %u already has another " #name ", record refused\n", \
                          unitType);                                                      \
            return ZVOP_EFAIL;                                                            \
        }                                                                                 \
        merged.name = partial->name;                                                      \
        changed = true;                                                                   \
    }
    KV_ALG_OPS(KV_ALG_MERGE)
#undef KV_ALG_MERGE
    if (!changed) return 0;
    // Published records are never changed or freed while the library is loaded: a unit that
    // read one keeps a whole record. They live in static storage, so a plug-in that is unloaded
    // takes them with it instead of leaving heap records behind.
    static AlgUnitOps store[kMergedRecordCapacity];
    static size_t used = 0;
    if (used == kMergedRecordCapacity) {
        ALG_LOG_AT_FN(1, "Error", "AlgUtils_MergeUnitOps",
                      "no room for another merged record of unit type %u\n", unitType);
        return ZVOP_EFAIL;
    }
    store[used] = merged;
    g_unitOps[s] = &store[used++];
    return 0;
}

const AlgUnitOps* AlgUtils_GetUnitOps(uint32_t unitType) {
    int s = slotOfType(unitType);
    if (s < 0) return nullptr;
    std::lock_guard<std::mutex> g(g_opsLock);
    return g_unitOps[s];
}

AlgCapabilityMap AlgUtils_BuildCapabilityMap(uint32_t unitType) {
    const std::set<std::string>* own = nullptr;
    if (unitType == kAccUnitARM) own = &kArmOwn;
    if (unitType == kAccUnitSDVGS) own = &kVgsOwn;
    if (unitType == kAccUnitSDIVE) own = &kIveOwn;
    const AlgUnitOps* ops = unitType == kAccUnitC ? nullptr : AlgUtils_GetUnitOps(unitType);
    AlgCapabilityMap map;
    for (const char* key : kCapabilityKeys) {
        bool wired = false;
        bool value = wiredImplemented(ops, key, &wired);
        if (!wired) value = own && own->count(key) != 0;
        map.emplace(key, value);
    }
    return map;
}

AlgUtilsACCUnit::AlgUtilsACCUnit(const AlgUtilsPlatformCtx* ctx) : platform_ctx(ctx) {
    accunit_type = kAccUnitC;
    accunit_name = "C";
}

AlgUtilsACCUnit::~AlgUtilsACCUnit() {
    if (work_buffer) ZVOP_Buffer_Destroy(work_buffer);
    scratch.clear();
    if (dictionary) DictDestroy();
    scratch.shrink_to_fit();
}

int AlgUtilsACCUnit::DictDestroy() {
    if (!dictionary) return ZVOP_EFAIL;
    // The matrix word is cleared once destroyed, so that a retry after a failed free only frees.
    auto* matrixWord = static_cast<zvop_matrix_t*>(dictionary);
    if (*matrixWord) {
        ZVOP_Matrix_Destroy(*matrixWord);
        *matrixWord = nullptr;
    }
    void* mem = platform_ctx ? platform_ctx->mem_handle : nullptr;
    const int rc =
        mem ? ZVIVS_SDK_Utils_Mem_FreeCpu(static_cast<ZVIVS_SDK_Utils_MemHndl>(mem), dictionary)
            : ZVOP_EFAIL;
    if (rc != 0) {
        ALG_LOG_AT_FN(1, "Error", "DictDestroy", "nlp_dict free fail\n");
        return rc;
    }
    dictionary = nullptr;
    return 0;
}

void AlgUtilsACCUnit::set_supported(const int* ids, size_t n) {
    for (size_t i = 0; i < n; ++i) op_supported[ids[i]] = 1;
}

int AlgUtilsACCUnit::test_algutils(int i) {
    std::printf("[AlgUtilsACCUnit_C::%s] i:%d\n", "test_algutils", i);
    return 0;
}

const AlgCapabilityMap& AlgUtilsACCUnit::get_capability_map() {
    if (m_capability.empty()) m_capability = AlgUtils_BuildCapabilityMap(accunit_type);
    return m_capability;
}

zvop_buffer_t AlgUtilsACCUnit::update_zvop_buffer(uint64_t size) {
    const uint64_t rounded = (size + 4095u) & ~static_cast<uint64_t>(4095u);
    if (work_buffer && ZVOP_Buffer_Size(work_buffer) >= rounded) {
        ZVOP_Buffer_SetActiveRange(work_buffer, 0, rounded);
        return work_buffer;
    }
    if (work_buffer) {
        ZVOP_Buffer_Destroy(work_buffer);
        work_buffer = nullptr;
    }
    if (ZVOP_Buffer_Create(&work_buffer, rounded, nullptr, nullptr, 0) != 0) {
        ALG_LOG_AT_FN(1, "Error", "update_zvop_buffer", "Buffer_Create failed.\n");
        return nullptr;
    }
    if (platform_ctx && platform_ctx->mem_handle)
        ZVOP_Buffer_AddMemHandle(work_buffer, platform_ctx->mem_handle);
    return work_buffer;
}

uint8_t* AlgUtilsACCUnit::update_scratch(size_t size) {
    if (size > SIZE_MAX - 4095u) return nullptr;
    const size_t rounded = (size + 4095u) & ~static_cast<size_t>(4095u);
    if (scratch.size() < rounded) {
        scratch.clear();
        try {
            scratch.resize(rounded);
        } catch (const std::bad_alloc&) {
            scratch.shrink_to_fit();
            return nullptr;
        }
    }
    return scratch.data();
}

AlgUtilsACCUnit_ARM::AlgUtilsACCUnit_ARM(const AlgUtilsPlatformCtx* ctx) : AlgUtilsACCUnit(ctx) {
    accunit_type = kAccUnitARM;
    accunit_name = "ARM";
    set_supported(kArmIds, sizeof kArmIds / sizeof kArmIds[0]);
}

AlgUtilsACCUnit_SD_VGS::AlgUtilsACCUnit_SD_VGS(const AlgUtilsPlatformCtx* ctx)
    : AlgUtilsACCUnit(ctx) {
    accunit_type = kAccUnitSDVGS;
    accunit_name = "SD_VGS";
    engine_init(ctx);
    set_supported(kVgsIds, sizeof kVgsIds / sizeof kVgsIds[0]);
}

AlgUtilsACCUnit_SD_VGS::~AlgUtilsACCUnit_SD_VGS() {
    engine_deinit();
}

AlgUtilsACCUnit_SD_IVE::AlgUtilsACCUnit_SD_IVE(const AlgUtilsPlatformCtx* ctx)
    : AlgUtilsACCUnit(ctx) {
    accunit_type = kAccUnitSDIVE;
    accunit_name = "SD_IVE";
    engine_init(ctx);
    set_supported(kIveIds, sizeof kIveIds / sizeof kIveIds[0]);
}

AlgUtilsACCUnit_SD_IVE::~AlgUtilsACCUnit_SD_IVE() {
    engine_deinit();
}

int AlgUtilsACCUnit_SD_IVE::engine_init(const AlgUtilsPlatformCtx*) {
    point_pair_matrix = nullptr;
    blob_matrix = nullptr;
    gmm2_frame_count = 0;
    return 0;
}

int AlgUtilsACCUnit_SD_IVE::engine_deinit() {
    for (zvop_matrix_t* m : {&point_pair_matrix, &blob_matrix}) {
        if (*m) ZVOP_Matrix_Destroy(*m);
        *m = nullptr;
    }
    gmm2_frame_count = 0;
    return 0;
}

AlgUtilsACCUnit* AlgUtilsACCUnit::create(uint32_t type, const AlgUtilsPlatformCtx* ctx) {
    switch (type) {
        case kAccUnitC:
            return new AlgUtilsACCUnit(ctx);
        case kAccUnitARM:
            return new AlgUtilsACCUnit_ARM(ctx);
        case kAccUnitSDVGS:
            return new AlgUtilsACCUnit_SD_VGS(ctx);
        case kAccUnitSDIVE:
            return new AlgUtilsACCUnit_SD_IVE(ctx);
        default:
            ALG_LOG_AT_FN(2, "Warning", "create", "not support accunit:%d\n",
                          static_cast<int>(type));
            return nullptr;
    }
}
