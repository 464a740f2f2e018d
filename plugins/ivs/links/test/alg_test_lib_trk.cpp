// The test tracker and behaviour engine: one track per detection (or a planted number), a failure
// every n-th frame, and planted alerts with objects, a rule and a function block.
#include <cstring>
#include <vector>

#include "plugins/ivs/behaviour/engine/zvivs_alg_tba.h"
#include "plugins/ivs/links/test/alg_test_libs.h"
#include "plugins/ivs/tracker/zvivs_alg_mot.h"

using kvalgs::libs;

namespace {

constexpr int kMaxTracks = 600, kTraj = 100;

// One tracker with all the memory its results point into. The output handed to the caller refers
// to these arrays, so it holds until the next processed frame rewrites it or Release frees it.
struct MotHandle {
    int calls = 0;
    mot_output_t out;
    mot_output_slot_t slots[kMaxTracks];
    mot_output_obj_t objs[kMaxTracks];
    int16_t points[kMaxTracks][kTraj][2];
    int32_t sizes[kMaxTracks][kTraj][2];
    int32_t source[kMaxTracks][kTraj];
    int32_t motion[kMaxTracks][kTraj];
};

constexpr int kMaxObjs = 300, kMaxAlerts = 150;

// One behaviour engine with the memory behind its output. Alerts, objects, attributes and tables
// point at each other inside this handle, so a result must be copied before the next Process or
// Release if it is to be kept.
struct TbaHandle {
    zvivs_pub_obj_info_t objs[kMaxObjs];
    zvivs_alert_info_t alerts[kMaxAlerts];
    zvivs_pub_obj_info_t* lists[kMaxAlerts][kMaxObjs];
    zvivs_rule_cfg_t rule;
    uint8_t base[160];
    uint8_t func[64];
    zvivs_alg_tba_meta_t traj, move;
    zvivs_point_t points[3];
    int32_t sizes[3][2];
    // Attributes of the alert objects: a feature (44) with its version block, a compare result
    // (46) with its block and records; a numeric analysis (0x10097) with its table.
    zvivs_attr_feature_t feature;
    std::vector<uint8_t> featureBytes;
    uint8_t version[32];
    uint8_t qbic[16], qbicBlock[64];
    std::vector<uint8_t> qbicRecs;
    uint8_t numeric[256];
    std::vector<uint8_t> numericTable;
};

}  // namespace

extern "C" int32_t ZVIVS_ALG_MOT_Init(void) {
    return 0;
}
extern "C" int32_t ZVIVS_ALG_MOT_DeInit(void) {
    return 0;
}
extern "C" int32_t ZVIVS_ALG_MOT_Create(void** out, const zvivs_alg_mot_create_t* prm) {
    // The heap address only has to be present; the handle itself comes from new.
    if (!prm || !prm->mem_cfg.heap_addr) return -1002;
    *out = new MotHandle();
    libs().motLastAlgType = prm->alg_type;
    libs().motLastLimits[0] = prm->max_det_obj_num;
    libs().motLastLimits[1] = prm->max_trk_obj_num;
    libs().motLastLimits[2] = prm->max_trajectory_num;
    libs().motSceneLight =
        prm->scene_info
            ? (int)static_cast<const zvivs_alg_scene_info_t*>(prm->scene_info)->imagelight
            : -1;
    libs().motCreates++;
    return 0;
}
// Three kinds of command arrive here: the memory query, the frame itself, and the rest, which are
// only recorded.
extern "C" int32_t ZVIVS_ALG_MOT_Control(void* handle, int32_t cmd, void* prm) {
    auto& L = libs();
    // Answered before the handle is looked at, since the heap has to be sized before a tracker can
    // be created with it.
    if (cmd == ZVIVS_ALG_CMD_MEM) {
        static_cast<zvivs_alg_mot_mem_prm_t*>(prm)->mem_cfg->heap_size = 4096;
        return 0;
    }
    if (cmd != ZVIVS_ALG_CMD_MOT_MULTIFUSED_PROCESS) {
        std::lock_guard<std::mutex> g(L.m);
        L.motControls.push_back(cmd);
        return 0;
    }
    // A frame without a handle succeeds without being counted, and ot_output is left as it was.
    if (!handle) return 0;
    auto* h = static_cast<MotHandle*>(handle);
    auto* p = static_cast<mot_multifused_process_t*>(prm);
    L.motProcess++;
    std::lock_guard<std::mutex> g(L.m);
    L.motLastDetNum = p->ot_input->obj_info_num;
    L.motLastDets.clear();
    L.motLastPtz.clear();
    // True only when the motion input is there and also carries a foreground image.
    L.motLastMov = p->ot_input->mov_input && p->ot_input->mov_input->fg_image;
    if (p->ot_input->per_frame_info && p->ot_input->per_frame_info->ptz_info) {
        const mot_ptz_value_t& z = *p->ot_input->per_frame_info->ptz_info;
        L.motLastPtz = {z.p, z.t, z.z};
    }
    for (int i = 0; i < p->ot_input->obj_info_num; ++i) {
        const mot_det_item_t& d = p->ot_input->obj_info[i];
        L.motLastDets.push_back(
            {d.type, d.det_id, d.sub_type, d.cell_id, d.layer_id, d.det_type, d.ud});
    }
    // The comma raises the handle's count even when no failure is planted, and the zero test keeps
    // the modulo from dividing by zero. With motFailEvery 3, frames 3, 6 and 9 of this handle
    // fail; their inputs are recorded but the output is not replaced.
    if (++h->calls, L.motFailEvery && h->calls % L.motFailEvery == 0) return -1006;
    // A negative motTracks means one track per detection, while 0 gives no tracks at all. The
    // number is held to the size of the arrays.
    int n = L.motTracks < 0 ? p->ot_input->obj_info_num : L.motTracks;
    if (n > kMaxTracks) n = kMaxTracks;
    memset(&h->out, 0, sizeof(h->out));
    for (int i = 0; i < n; ++i) {
        mot_output_obj_t& o = h->objs[i];
        memset(&o, 0, sizeof(o));
        // The id follows the position, so the same index keeps the same id from frame to frame.
        o.obj_id = i + 1;
        o.state = 1;
        // Tracks beyond the detections keep a zero box and type: 5 planted tracks on 2 detections
        // leave the last three so.
        if (i < p->ot_input->obj_info_num) {
            memcpy(o.rect, p->ot_input->obj_info[i].rect, 8);
            o.type = p->ot_input->obj_info[i].type;
        }
        o.trk_len = L.motTrajLen;
        // Points, sizes and sources stay at the zeros the handle was created with; only the motion
        // values are filled.
        o.traj_points = h->points[i];
        o.traj_sizes = h->sizes[i];
        o.source = h->source[i];
        o.motion = h->motion[i];
        // Each motion value is its own index, 0 to 99, so a shifted or reordered copy shows.
        for (int k = 0; k < kTraj; ++k) h->motion[i][k] = k;
        o.conf = 0.5f;
        // The planted slot has no object but still counts in obj_trk_num, so the reader has to
        // cope with a null in the middle. The default of -1 matches no slot.
        h->slots[i].major_obj = i == L.motNullSlot ? nullptr : &o;
    }
    h->out.obj_trk_num = n;
    h->out.obj_trk = h->slots;
    p->ot_output = &h->out;
    return 0;
}
extern "C" int32_t ZVIVS_ALG_MOT_Release(void* handle) {
    delete static_cast<MotHandle*>(handle);
    libs().motReleases++;
    return 0;
}

extern "C" int32_t ZVIVS_ALG_TBA_ARTICLE_Init(void) {
    return 0;
}
extern "C" int32_t ZVIVS_ALG_TBA_ARTICLE_DeInit(void) {
    return 0;
}
// A missing heap address gives -15 and a planted status is returned as it stands; in both cases no
// handle is written and tbaCreates is unchanged.
extern "C" int32_t ZVIVS_ALG_TBA_ARTICLE_Create(ZVIVS_ALG_TBA_HANDLE* out,
                                                const zvivs_alg_tba_create_t* prm) {
    if (!prm || !prm->p_mem_cfg || !prm->p_mem_cfg->heap_addr) return -15;
    if (libs().tbaCreateStatus != 0) return libs().tbaCreateStatus;
    *out = new TbaHandle();
    libs().tbaSceneLight = prm->scene ? (int)prm->scene->imagelight : -1;
    libs().tbaCreates++;
    return 0;
}
extern "C" int32_t ZVIVS_ALG_TBA_ARTICLE_Control(ZVIVS_ALG_TBA_HANDLE handle, int32_t cmd,
                                                 void* prm) {
    // Needs no handle, so the heap size can be asked for before the create.
    if (cmd == ZVIVS_ALG_CMD_MEM) {
        static_cast<zvivs_alg_mem_t*>(prm)->mem_cfg->heap_size = 4096;
        return 0;
    }
    // Only commands sent to a live handle are recorded. For a flush, the first word of its
    // parameter is kept too.
    if (handle) {
        std::lock_guard<std::mutex> g(libs().m);
        libs().tbaControls.push_back(cmd);
        if (cmd == ZVIVS_ALG_CMD_FLUSH && prm)
            libs().tbaFlushSizes.push_back(*static_cast<const int32_t*>(prm));
    }
    // The planted status applies to commands from 1024 up, so the lower ones, such as those below
    // that number sent around a frame, can still succeed. The refused command is already recorded.
    if (handle && cmd >= 1024 && libs().tbaControlStatus != 0) return libs().tbaControlStatus;
    if (cmd == ZVIVS_ALG_TBA_CMD_GET_MOT_OUTPUT_POLICY && prm)
        *static_cast<int32_t*>(prm) = libs().tbaPolicy;
    if (cmd == ZVIVS_ALG_TBA_CMD_GET_HEATMAPS && prm) {
        // A 2 x 3 map whose cells count the queries.
        static uint8_t cells[6];
        const int q = ++libs().tbaHeatQueries;
        // The first query gives 10 to 15 and the second 20 to 25. The cells are static, so all
        // handles share them and the next query overwrites a map still being held.
        for (int i = 0; i < 6; ++i) cells[i] = (uint8_t)(10 * q + i);
        auto* m = static_cast<zvivs_alg_tba_heat_map_s*>(prm);
        m->rows = 2;
        m->cols = 3;
        m->map = cells;
    }
    return 0;
}
// Records the inputs, rebuilds the planted content in the handle and points the output at it. The
// attributes are built first, then the objects that refer to them, then the alerts that refer to
// the objects.
extern "C" int32_t ZVIVS_ALG_TBA_ARTICLE_Process(ZVIVS_ALG_TBA_HANDLE handle,
                                                 const zvivs_alg_tba_input_t* in,
                                                 zvivs_alg_tba_output_t* out) {
    auto& L = libs();
    auto* h = static_cast<TbaHandle*>(handle);
    L.tbaProcess++;
    std::lock_guard<std::mutex> g(L.m);
    // Fails one call only, counted over all handles since the reset. It returns before the inputs
    // are recorded, so those of the previous frame remain.
    if (L.tbaFailAt > 0 && L.tbaProcess.load() == L.tbaFailAt) return -1007;
    L.tbaLastTrkNum = in->num;
    L.tbaLastDetNum = in->det_num;
    L.tbaLastFgbg.clear();
    const auto* trk = reinterpret_cast<const uint8_t*>(in->obj_info);
    // Tracks are kept as raw bytes, 256 each: 2 tracks give 512 bytes, while no tracks or a null
    // array give none.
    L.tbaLastTrk.assign(trk, trk + (in->num > 0 && trk ? 256 * (size_t)in->num : 0));
    const auto* det = reinterpret_cast<const uint8_t*>(in->det_info);
    // The same for detections, at 116 bytes each.
    L.tbaLastDet.assign(det, det + (in->det_num > 0 && det ? 116 * (size_t)in->det_num : 0));
    // Missing metadata ends the loop at once. Of several blocks of this kind the last one is kept.
    for (int32_t i = 0; in->metadata && i < in->metadata->item_num; ++i)
        if (in->metadata->items[i]->kind == ZVIVS_ALG_TBA_META_FGBG) {
            const auto* p = reinterpret_cast<const uint8_t*>(in->metadata->items[i]);
            L.tbaLastFgbg.assign(p, p + 128);
        }
    int alerts = L.tbaAlerts > kMaxAlerts ? kMaxAlerts : L.tbaAlerts;
    memset(&h->rule, 0, sizeof(h->rule));
    h->rule.byte_size = sizeof(h->rule);
    h->rule.rule_id = 7;
    h->rule.base_info = h->base;
    memset(h->func, 0, sizeof(h->func));
    reinterpret_cast<uint32_t*>(h->func)[0] = sizeof(h->func);
    reinterpret_cast<uint32_t*>(h->func)[1] = 0x10001;
    // The single and the extended lists both point into one object array, so the larger of the two
    // numbers is built: 1 single and 5 listed objects need 5.
    int objs = L.tbaListObjs > L.tbaSingleObjs ? L.tbaListObjs : L.tbaSingleObjs;
    if (objs > kMaxObjs) objs = kMaxObjs;
    // Contents change with every frame, so a copy that keeps an old frame's bytes shows.
    const uint8_t frame = (uint8_t)L.tbaProcess.load();
    if (L.tbaFeatureLen > 0) {
        memset(&h->feature, 0, sizeof(h->feature));
        h->feature.byte_size = 128;
        h->feature.attrType = ZVIVS_OBJ_ATTR_FEATURE;
        h->feature.obj_type = 1;
        // assign may move the bytes, so the pointer in the attribute is set again after it on each
        // frame.
        h->featureBytes.assign((size_t)L.tbaFeatureLen, 0);
        for (size_t i = 0; i < h->featureBytes.size(); ++i)
            h->featureBytes[i] = (uint8_t)(i + frame);
        h->feature.feature = h->featureBytes.data();
        h->feature.length = L.tbaFeatureLen;
        for (int i = 0; i < 32; ++i) h->version[i] = (uint8_t)(100 + i + frame);
        h->feature.version = h->version;
    }
    if (L.tbaQbicNum > 0) {
        memset(h->qbic, 0, sizeof(h->qbic));
        memset(h->qbicBlock, 0, sizeof(h->qbicBlock));
        h->qbicRecs.assign((size_t)L.tbaQbicNum * 64, 0);
        for (int i = 0; i < L.tbaQbicNum; ++i) {
            // The first word holds index and frame: on frame 3 record 0 starts with 1003 and
            // record 1 with 1004. Each record takes 64 bytes, with the float at byte 8.
            int32_t entry[2] = {1000 + i + frame, 7};
            float similar = 0.5f;
            memcpy(&h->qbicRecs[(size_t)i * 64], entry, 8);
            memcpy(&h->qbicRecs[(size_t)i * 64 + 8], &similar, 4);
        }
        int32_t head[2] = {16, ZVIVS_OBJ_ATTR_QBIC};
        memcpy(h->qbic, head, 8);
        // The attribute holds the address of the block at byte 8, and the block holds the address
        // of the records at byte 8 and their number at 16. A reader has to follow both steps.
        const uint8_t* block = h->qbicBlock;
        memcpy(h->qbic + 8, &block, sizeof(block));
        const uint8_t* recs = h->qbicRecs.data();
        memcpy(h->qbicBlock + 8, &recs, sizeof(recs));
        memcpy(h->qbicBlock + 16, &L.tbaQbicNum, 4);
    }
    // All objects share the one feature and the one compare result. attr_num grows as each is
    // added, so the compare result sits in slot 1 behind a feature and in slot 0 without one.
    for (int i = 0; i < objs; ++i) {
        memset(&h->objs[i], 0, sizeof(h->objs[i]));
        h->objs[i].byte_size = sizeof(h->objs[i]);
        h->objs[i].id = (uint32_t)(i + 1);
        h->objs[i].type = 1;
        if (L.tbaFeatureLen > 0)
            h->objs[i].attr_data[h->objs[i].attr_num++] =
                reinterpret_cast<zvivs_obj_attr_t*>(&h->feature);
        if (L.tbaQbicNum > 0)
            h->objs[i].attr_data[h->objs[i].attr_num++] =
                reinterpret_cast<zvivs_obj_attr_t*>(h->qbic);
    }
    if (L.tbaNumericRows > 0) {
        memset(h->numeric, 0, sizeof(h->numeric));
        reinterpret_cast<uint32_t*>(h->numeric)[0] = sizeof(h->numeric);
        reinterpret_cast<uint32_t*>(h->numeric)[1] = 0x10097;
        // 256 bytes per row; assign may move them, so the address is written into the block only
        // after the table is filled.
        h->numericTable.assign((size_t)L.tbaNumericRows * 256, 0);
        for (size_t i = 0; i < h->numericTable.size(); ++i)
            h->numericTable[i] = (uint8_t)(i * 3 + frame);
        memcpy(h->numeric + 172, &L.tbaNumericRows, 4);
        const uint8_t* table = h->numericTable.data();
        memcpy(h->numeric + 176, &table, sizeof(table));
    }
    for (int a = 0; a < alerts; ++a) {
        zvivs_alert_info_t& al = h->alerts[a];
        memset(&al, 0, sizeof(al));
        al.obj_nr = L.tbaSingleObjs;
        for (int i = 0; i < L.tbaSingleObjs && i < ZVIVS_ALERT_OBJ_MAX; ++i)
            al.obj_info[i] = &h->objs[i];
        // Each alert has its own row of pointers, but the rows lead to the same objects.
        if (L.tbaListObjs) {
            for (int i = 0; i < L.tbaListObjs && i < kMaxObjs; ++i) h->lists[a][i] = &h->objs[i];
            al.obj_nr_ext = L.tbaListObjs;
            al.obj_info_ext = h->lists[a];
        }
        al.rule = &h->rule;
        al.function_nr = 1;
        // The numeric analysis takes the place of the plain function block when rows are planted;
        // either way there is one function.
        al.function_info_ptr[0] = L.tbaNumericRows > 0 ? static_cast<void*>(h->numeric) : h->func;
    }
    out->alert_nr = alerts;
    out->alert_info_ptr = h->alerts;
    memset(&h->traj, 0, sizeof(h->traj));
    h->traj.kind = 137;
    h->traj.u.traj.points = h->points;
    h->traj.u.traj.sizes = h->sizes;
    h->traj.u.traj.num = 3;
    // Three points: (0, 0), (10, 20) and (20, 40).
    for (int i = 0; i < 3; ++i) h->points[i] = {(int16_t)(10 * i), (int16_t)(20 * i)};
    memset(&h->move, 0, sizeof(h->move));
    h->move.kind = 104;
    h->move.u.motion = 2;
    // These are the same entries the alerts point at, so the first n alert objects show the values
    // written here, with the trajectory and motion attributes in place of the earlier ones.
    if (L.tbaOutObjs > 0) {
        int n = L.tbaOutObjs > kMaxObjs ? kMaxObjs : L.tbaOutObjs;
        for (int i = 0; i < n; ++i) {
            memset(&h->objs[i], 0, sizeof(h->objs[i]));
            h->objs[i].id = (uint32_t)(i + 1);
            // An object without a planted box keeps zeros apart from its id and attributes. With a
            // box, the values follow the index: object 1 gets sub type 11, confidence 61 and state
            // 3.
            if ((size_t)i < L.tbaOutRects.size()) {
                memcpy(h->objs[i].rect, L.tbaOutRects[(size_t)i].data(), sizeof(h->objs[i].rect));
                h->objs[i].sub_type = 10 + i;
                h->objs[i].conf = 60 + i;
                h->objs[i].state = 2 + i;
            }
            h->objs[i].attr_num = 2;
            h->objs[i].attr_data[0] = reinterpret_cast<zvivs_obj_attr_t*>(&h->traj);
            h->objs[i].attr_data[1] = reinterpret_cast<zvivs_obj_attr_t*>(&h->move);
        }
        out->obj_nr = n;
        out->obj_ptr = h->objs;
    }
    return 0;
}
// Frees the handle together with the feature, record and table bytes, so pointers from its last
// output end here.
extern "C" int32_t ZVIVS_ALG_TBA_ARTICLE_Release(ZVIVS_ALG_TBA_HANDLE handle) {
    delete static_cast<TbaHandle*>(handle);
    libs().tbaReleases++;
    return 0;
}
// The length is the vertical distance alone: a line from y 100 to y 340 gives 240, wherever its
// ends lie sideways.
extern "C" int32_t ZVIVS_ALG_TBA_Test_calibrate_with_screeen_points(
    ZVIVS_ALG_TBA_HANDLE, const zvivs_calibrate_line_t* line, int32_t type, int32_t* length) {
    libs().tbaTestType = type;
    *length = line->end.y - line->start.y;
    return 0;
}
extern "C" int32_t ZVIVS_ALG_TBA_Set_calibrate_with_staff(ZVIVS_ALG_TBA_HANDLE,
                                                          const zvivs_staff_info_t* staff,
                                                          int32_t width, int32_t height) {
    auto& L = libs();
    std::lock_guard<std::mutex> g(L.m);
    L.tbaStaffCalls++;
    L.tbaStaffWidth = width;
    L.tbaStaffHeight = height;
    const uint8_t* b = reinterpret_cast<const uint8_t*>(staff);
    // The whole struct is copied as bytes before the planted status is returned, so a refused call
    // can be inspected too. Pointers inside it, if it has them, are copied as addresses only.
    L.tbaStaff.assign(b, b + sizeof(*staff));
    return L.tbaStaffStatus;
}
