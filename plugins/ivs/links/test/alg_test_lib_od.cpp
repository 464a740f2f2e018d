// The test detector: planted detections, feature sizes and failures.
#include <cstring>

#include "plugins/common/zoo/zv_od_ivs_cnn.h"
#include "plugins/ivs/links/test/alg_test_libs.h"

using kvalgs::libs;

namespace {
// Keeps the image type given at create, so that the process and control records can tell which
// detector a call went to.
struct OdHandle {
    int imageType;
};
}  // namespace

// ---- detector
// ------------------------------------------------------------------------------------
extern "C" int32_t ZV_OD_IVS_CNN_Init(void) {
    libs().odInits++;
    return 0;
}
extern "C" int32_t ZV_OD_IVS_CNN_Uninit(void) {
    return 0;
}
// 4 MiB (4194304 bytes) for every configuration.
extern "C" int32_t OD_IVS_CNN_CalcMemSize(const zvivs_od_algorithm_info_t*) {
    return 4 << 20;
}
extern "C" int32_t ZV_OD_IVS_CNN_Create(void** h, const zvivs_od_algorithm_info_t* p) {
    // Unlike the motion create, a planted failure here returns before anything is recorded.
    if (libs().odFailCreate) return -15;
    libs().odSceneLight = p->scene ? p->scene->imagelight : -1;
    *h = new OdHandle{p->image_type};
    libs().odCreates++;
    return 0;
}
extern "C" int32_t ZV_OD_IVS_CNN_Destroy(void* h) {
    delete static_cast<OdHandle*>(h);
    libs().odDestroys++;
    return 0;
}
// Records one entry per call in each list, then gives every picture of the batch the same planted
// detections.
extern "C" int32_t ZV_OD_IVS_CNN_ProcessV1(void* h, const zvivs_pic_t* pics,
                                           zvivs_od_result_v1_t* r, int32_t num) {
    auto& L = libs();
    L.odProcess++;
    std::lock_guard<std::mutex> g(L.m);
    L.odProcessTypes.push_back(static_cast<OdHandle*>(h)->imageType);
    L.odBatchSizes.push_back(num);
    // Only the first picture is described. An empty batch or a null array adds -1 or null, so the
    // lists stay equally long and one index refers to the same call in all of them.
    L.odPicWidths.push_back(num > 0 && pics ? pics[0].image_info.width : -1);
    L.odPicIndexes.push_back(num > 0 && pics ? pics[0].image_info.index : -1);
    L.odPicPlanes.push_back(num > 0 && pics ? pics[0].buffer_addr1.addr1 : nullptr);
    // The failed call is already in the records, but the results are left unwritten.
    if (L.odFailProcess) return -15;
    for (int32_t i = 0; i < num; ++i) {
        // At most 100 detections go to a picture: 130 planted ones give 100, and the rest are
        // dropped.
        int n = (int)L.odDets.size() > 100 ? 100 : (int)L.odDets.size();
        r[i].num = n;
        for (int j = 0; j < n; ++j) {
            const auto& d = L.odDets[(size_t)j];
            zvivs_od_object_v1_t& o = r[i].objects[j];
            memcpy(&o.rect, d.rect, 8);
            o.extra1 = d.coarse;
            o.confidence = d.conf;
            o.bold_type = d.fine;
            o.extra2 = d.extra2;
            o.cell_id = d.cell;
            o.layer_id = d.layer;
            o.anchor_id = d.anchor;
            o.det_type = d.detType;
            o.sub_type = d.subType;
            o.extra3 = d.extra3;
            o.extra4 = d.extra4;
        }
    }
    return 0;
}
extern "C" int32_t ZVIVS_OD_Control(void* h, int32_t cmd, void* prm) {
    auto& L = libs();
    std::lock_guard<std::mutex> g(L.m);
    L.odControls.push_back(cmd);
    // A control call without a handle is listed with image type -1.
    L.odControlTypes.emplace_back(cmd, h ? static_cast<OdHandle*>(h)->imageType : -1);
    if (cmd == ZVIVS_ALG_CMD_FLUSH) {
        L.odFlushes++;
        const int32_t* f = static_cast<const int32_t*>(prm);
        L.odFlush = f ? std::vector<int32_t>{f[0], f[1], f[2]} : std::vector<int32_t>{};
    }
    // Checked after the flush has been recorded, so a flush planted to fail still counts.
    if (cmd == L.odControlFail) return -15;
    if (cmd == ZVIVS_OD_CMD_GET_FEATURE_SIZE) {
        auto* q = static_cast<zvivs_od_get_feature_size_t*>(prm);
        const uint8_t* answer = reinterpret_cast<const uint8_t*>(q->block);
        // Stays 1 only if every byte of the answer block was zero on entry. It has to be worked
        // out before the answers below overwrite the block, and it shows whether the caller
        // cleared it.
        int zeroed = 1;
        for (size_t i = 0; i < sizeof(q->block); ++i) zeroed &= answer[i] == 0 ? 1 : 0;
        L.odFeatQueries.push_back({q->byte_size, q->layer_id, zeroed});
        q->block[0].layer_num = L.odLayers;
        q->block[0].total = L.odFeat[0];
        q->block[1].total = L.odFeat[1];
        q->block[2].total = L.odFeatBad ? 0 : L.odFeat[2];
        // Totals planted for this layer replace the general ones, including the zero of odFeatBad.
        // The cast turns a negative layer into a huge index, which fails the test and keeps the
        // general totals.
        if ((size_t)q->layer_id < L.odFeatLayers.size())
            for (int k = 0; k < 3; ++k) q->block[k].total = L.odFeatLayers[(size_t)q->layer_id][k];
    }
    return 0;
}
// Marks the first value of each feature buffer with the layer number plus one, so layer 2 gives
// 3.0 and layer 0 still differs from a cleared buffer. Entries without a buffer or length are
// passed over.
extern "C" int32_t ZV_OD_IVS_CNN_GetFeatureByLayerid(void*, int32_t layer, zvivs_od_feature_t** f,
                                                     int32_t num) {
    libs().odFeatureCalls++;
    if (libs().odFeatFail) return -15;
    for (int32_t i = 0; i < num; ++i)
        if (f[i]->feat && f[i]->feat_len > 0) f[i]->feat[0] = (float)(layer + 1);
    return 0;
}
