// Tracker bridge OT_IVS_CNN_V3: the tracker link object's frames to the multi-object tracker and
// its tracks into the link object's result blocks.
#include <cstdio>

#include "plugins/common/os/zvivs_mem_alloc.h"
#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/ivs/links/alg/zvivs_alg_inner.h"
#include "plugins/ivs/links/alg/zvivs_alg_module.h"
#include "plugins/ivs/links/zvivs_sdk_alg_records.h"
#include "plugins/ivs/tracker/zvivs_alg_mot.h"

#pragma weak ZVIVS_ALG_MOT_Init
#pragma weak ZVIVS_ALG_MOT_DeInit
#pragma weak ZVIVS_ALG_MOT_Create
#pragma weak ZVIVS_ALG_MOT_Control
#pragma weak ZVIVS_ALG_MOT_Release

using namespace zvivs_alg;

namespace {

// Per-instance state, allocated zeroed by Create and freed by Delete. prm holds pointers to the
// platform and ext members of the same struct, so a handle must stay at its address: a byte copy
// would still point into the old one.
struct zvivs_sdk_ot_handle_t {
    zvivs_alg_mot_create_t prm;  // the tracker's create record
    mot_create_ext_t ext;
    zvivs_platform_config_t platform;
    ZVIVS_SDK_Osa_QueHndl que;  // the link object's free result blocks
    // lib is the tracker's own handle and work the heap lent to it. Work is null when the tracker
    // asked for no heap, and must outlive lib.
    void* lib;
    void* work;
    // The limits as Create settled them, not as the caller gave them. maxTraj lies in 1 to 100 and
    // bounds each array access in fillBlock.
    int32_t maxDet, maxTrk, maxTraj;
    int32_t imageType;
};

// The tracker functions are weak symbols, so an absent library shows as null addresses instead of
// a link error. Testing all five here lets Create go on without checking each call.
bool libraryPresent() {
    return ZVIVS_ALG_MOT_Init && ZVIVS_ALG_MOT_DeInit && ZVIVS_ALG_MOT_Create &&
           ZVIVS_ALG_MOT_Control && ZVIVS_ALG_MOT_Release;
}

// Gives the tracker a callback of its own type that forwards to the SDK's registration. The cast
// converts nothing, so both command structs must keep the same layout.
int32_t debugReg(const mot_debug_cmd_reg_t* cmd) {
    return ZVIVS_SDK_DebugCmdReg(reinterpret_cast<const ZVIVS_SDK_DebugCmd*>(cmd));
}

// Zero and negative counts mean the default of 100. There is no upper bound: 0 gives 100, 250
// stays 250.
int32_t limit(int32_t v) {
    return v < 1 ? 100 : v;
}

// The entries [from, to) of one array back to their cleared value.
template <typename T>
void clearTail(T* a, int32_t from, int32_t to, int value) {
    // An empty or reversed range is skipped, so callers need not compare lengths. The value is a
    // byte repeated by memset, which is why 0xFF yields -1 in integer entries.
    if (to > from) memset(a + from, value, sizeof(*a) * (size_t)(to - from));
}

// One array's newest `len` points, or its cleared value without a source; what an earlier fill
// left past them cleared.
template <typename T>
void refill(T* a, const T* src, int32_t skip, int32_t len, int32_t prevLen, int value) {
    // The source must hold at least skip + len entries, since nothing here checks its length.
    if (src)
        memcpy(a, src + skip, sizeof(*a) * (size_t)len);
    else
        clearTail(a, 0, len, value);
    // Only a shorter track leaves old entries behind: with 8 points before and 5 now, entries 5 to
    // 7 are cleared; with 5 before and 8 now, none are.
    clearTail(a, len, prevLen, value);
}

// One tracked object into a result block, its four arrays kept. Only this bridge writes a block
// (the link adds the region flag), and every block reaches it cleared: zero but for the motion
// flags, which are -1, with nothing past the track length. So a fill writes the fields a fill
// writes and clears the array entries the block's previous track held, not the whole block and
// its arrays.
void fillBlock(const zvivs_sdk_ot_handle_t* h, zvivs_ot_result_t* b, const mot_output_obj_t* t,
               const zvivs_pic_v2_t* image) {
    auto* center = b->obj_center;
    auto* size = b->obj_size;
    auto* create = b->createByOt;
    auto* motion = b->obj_motion_status;
    // Read before the writes below can replace it. A negative length counts as full, so everything
    // is cleared, and a too large one is cut so that clearing stays within maxTraj entries.
    const int32_t prevLen = b->traj_len < 0            ? h->maxTraj
                            : b->traj_len > h->maxTraj ? h->maxTraj
                                                       : b->traj_len;
    // The tracker's record is copied whole to byte 24, so the result block must match
    // mot_output_obj_t from there on. Fields not assigned by name below, such as the type and rect
    // that Process logs, depend on this layout.
    uint8_t* own = reinterpret_cast<uint8_t*>(b) + 24;
    if (t)
        memcpy(own, t, sizeof(*t));
    else
        memset(own, 0, sizeof(*t));
    memset(b, 0, 24);
    b->conf = 0;
    b->out_region = 0;
    b->light = b->lens = 0;
    // The block's own array pointers go back in after the bulk writes, which may have covered
    // them. Otherwise the block could lose its arrays or end up pointing at the tracker's.
    b->obj_center = center;
    b->obj_size = size;
    b->createByOt = create;
    b->obj_motion_status = motion;
    // Without an object the arrays are emptied up to the previous length, keeping the rule that
    // nothing is set past the track length. Motion goes back to -1, the others to zero.
    if (!t) {
        b->traj_len = 0;
        clearTail(center, 0, prevLen, 0);
        clearTail(size, 0, prevLen, 0);
        clearTail(create, 0, prevLen, 0);
        clearTail(motion, 0, prevLen, 0xFF);
        b->word192 = 1;  // empty: the tracker gave no object for this slot
        return;
    }
    b->id = t->obj_id;
    b->state = t->state;
    b->conf = t->conf;
    b->trk_conf = t->conf;
    // The newest points when the tracker keeps a longer history than the link asked for.
    int32_t len = t->trk_len < 0 ? 0 : t->trk_len;
    // Drops the oldest points. With trk_len 130 and maxTraj 100, skip is 30 and len is 100, so
    // points 30 to 129 are kept.
    int32_t skip = len > h->maxTraj ? len - h->maxTraj : 0;
    if (skip) len = h->maxTraj;
    b->traj_len = len;
    // All four arrays use the same skip and len, so one index means the same point in each. An
    // array the tracker does not supply is cleared over that range.
    refill(center, t->traj_points, skip, len, prevLen, 0);
    refill(size, t->traj_sizes, skip, len, prevLen, 0);
    refill(create, t->source, skip, len, prevLen, 0);
    refill(motion, t->motion, skip, len, prevLen, 0xFF);
    // Without an image, light and lens keep the zeros set above.
    if (image) {
        b->light = image->light;
        b->lens = image->lens;
    }
}

}  // namespace

extern "C" {

int32_t ZVIVS_SDK_ALG_OT_IVS_CNN_V3_Init(void) {
    if (!libraryPresent()) {
        ZVIVS_IDS_ERR("ZVIVS_ALG_MOT_Init failed, status:%d\n", ZVIVS_VDS_EFAIL);
        return ZVIVS_VDS_EFAIL;
    }
    int32_t rc = ZVIVS_ALG_MOT_Init();
    if (rc != 0) {
        ZVIVS_IDS_ERR("ZVIVS_ALG_MOT_Init failed, status:%d\n", rc);
        return rc;
    }
    // A 128-byte record with its size in the first word and the callback pointer at byte 8. The
    // rest stays zero.
    uint8_t reg[128];
    memset(reg, 0, sizeof(reg));
    wr32(reg, 0, 128);
    mot_debug_reg_fn fn = debugReg;
    memcpy(reg + 8, &fn, sizeof(fn));
    // The handle is null because no tracker instance exists yet. A failed registration costs only
    // the debug commands: it is logged and Init still succeeds.
    rc = ZVIVS_ALG_MOT_Control(nullptr, ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC, reg);
    if (rc != 0)
        ZVIVS_IDS_WARN("reg ot cnn deubg cmd error: %d\n", rc);
    else
        ZVIVS_IDS_INFO("reg ot cnn deubg cmd success\n");
    return 0;
}

int32_t ZVIVS_SDK_ALG_OT_IVS_CNN_V3_DeInit(void) {
    // Tests only the one symbol it calls.
    if (!ZVIVS_ALG_MOT_DeInit) return ZVIVS_VDS_EFAIL;
    int32_t rc = ZVIVS_ALG_MOT_DeInit();
    if (rc != 0) ZVIVS_IDS_ERR("ZVIVS_ALG_MOT_DeInit failed, status:%d\n", rc);
    return rc;
}

int32_t ZVIVS_SDK_ALG_OT_IVS_CNN_V3_Create(void** out, void* record) {
    ZVIVS_IDS_ASSERT(out && record);
    const zvivs_ot_ivs_cnn_create_t* r = static_cast<const zvivs_ot_ivs_cnn_create_t*>(record);
    // The zeroed memory matters: ext is never filled here, and work stays null when no heap is
    // needed.
    zvivs_sdk_ot_handle_t* h =
        static_cast<zvivs_sdk_ot_handle_t*>(ZVIVS_SDK_MemCalloc(sizeof(zvivs_sdk_ot_handle_t)));
    ZVIVS_IDS_ASSERT(h);
    if (!libraryPresent()) {
        ZVIVS_IDS_ERR("ZVIVS_ALG_MOT_Create failed, status=%d.\n", ZVIVS_VDS_EFAIL);
        memRelease(h);
        *out = nullptr;
        return ZVIVS_VDS_EFAIL;
    }
    // Copied into the handle because prm keeps a pointer to it, which then does not depend on the
    // caller's record.
    h->platform = r->platform;
    h->maxDet = limit(r->max_det_obj_num);
    h->maxTrk = limit(r->max_trk_obj_num);
    // A length outside 1 to 100 becomes 100 rather than the nearest bound: 0 and 150 both give
    // 100, 40 stays 40.
    h->maxTraj =
        r->max_trajectory_num < 1 || r->max_trajectory_num > 100 ? 100 : r->max_trajectory_num;
    h->imageType = r->image_type;
    zvivs_alg_mot_create_t& p = h->prm;
    p.struct_size = sizeof(p);
    p.platform = &h->platform;
    p.max_det_obj_num = (uint32_t)h->maxDet;
    p.max_trk_obj_num = (uint32_t)h->maxTrk;
    p.max_trajectory_num = (uint32_t)h->maxTraj;
    // The size is that of the destination, so r->camera must supply at least as many bytes.
    memcpy(p.image_desc, r->camera, sizeof(p.image_desc));
    p.sensity = (uint32_t)r->sensitivity;
    p.image_type = (uint32_t)r->image_type;
    // A negative alg_type leaves the choice to the scene function: 8 selects 2, anything else 0.
    // An explicit value, zero included, wins.
    p.alg_type = r->alg_type >= 0 ? r->alg_type : (r->scene_func == 8 ? 2 : 0);
    // Both paths are the caller's single model string, passed by pointer and not copied here.
    p.model_path = r->model;
    p.cfg_path = r->model;
    p.create_ext = &h->ext;
    zvivs_alg_scene_info_t scene;
    memset(&scene, 0, sizeof(scene));
    if (r->use_scene == 1) {
        scene.byte_size = sizeof(scene);
        scene.scene = r->scene_type;
        scene.func = r->scene_func;
        scene.sub_func = r->scene_subfunc;
        // Maps image type 1 to 3, 2 to 2 and all other values to 1.
        scene.imagelight = r->image_type == 1 ? 3 : r->image_type == 2 ? 2 : 1;
        scene.channels = r->max_channel_nr;
        p.scene_info = &scene;
    }
    zvivs_alg_mem_cfg_t mem;
    memset(&mem, 0, sizeof(mem));
    // Asks the tracker how much heap these parameters need. The create record, scene included,
    // must be complete before this query, as the answer sizes the heap handed over below.
    zvivs_alg_mot_mem_prm_t q = {0, &p, &mem};
    ZVIVS_IDS_ASSERT(ZVIVS_ALG_MOT_Control(nullptr, ZVIVS_ALG_CMD_MEM, &q) >= 0);
    if (mem.heap_size > 0) {
        h->work = ZVIVS_SDK_MemCalloc(mem.heap_size);
        ZVIVS_IDS_ASSERT(h->work);
    }
    p.mem_cfg.byte_size = sizeof(p.mem_cfg);
    p.mem_cfg.heap_size = mem.heap_size;
    p.mem_cfg.heap_addr = h->work;
    int32_t rc = ZVIVS_ALG_MOT_Create(&h->lib, &p);
    // The scene record lives on this function's stack while prm lives on in the handle, so the
    // pointer is dropped before it can dangle.
    p.scene_info = nullptr;
    // A null tracker handle counts as failure even when the status is not negative. The heap and
    // the handle are then freed and the caller gets a null handle.
    if (rc < 0 || !h->lib) {
        ZVIVS_IDS_ERR("ZVIVS_ALG_MOT_Create failed, status=%d.\n", rc);
        *out = nullptr;
        memRelease(h->work);
        memRelease(h);
        return ZVIVS_VDS_EFAIL;
    }
    ZVIVS_IDS_WARN(
        "ot_cnn create Handle:%p success, platform_type:%d, ot model:%s alg_type:%d "
        "image_type=%d\n",
        h->lib, (int)h->platform.platform_type, r->model ? r->model : "", p.alg_type,
        r->image_type);
    // The first pointer in the bridge block is the queue of free result blocks. Without a bridge
    // block the queue handle is null.
    void* const* block = static_cast<void* const*>(r->bridge_block);
    h->que = block ? static_cast<ZVIVS_SDK_Osa_QueHndl>(block[0]) : nullptr;
    *out = h;
    return 0;
}

int32_t ZVIVS_SDK_ALG_OT_IVS_CNN_V3_Process(void* handle, void* input, void* output,
                                            zvivs_sdk_alg_time_report_t* report) {
    ZVIVS_IDS_ASSERT(handle && input && output);
    zvivs_sdk_ot_handle_t* h = static_cast<zvivs_sdk_ot_handle_t*>(handle);
    zvivs_ot_input_t* in = static_cast<zvivs_ot_input_t*>(input);
    OtOutput* out = static_cast<OtOutput*>(output);
    int32_t status = 0;
    // At most one entry is handled per call, whatever num says. With num 0 the tracker is not
    // called and the status stays 0.
    for (uint32_t i = 0; i < in->num && i < 1; ++i) {
        // The link object cuts the detections to max_det_obj_num before the call.
        ZVIVS_IDS_ASSERT(in->objNum <= h->maxDet);
        mot_input_t* mi = reinterpret_cast<mot_input_t*>(in->block);
        const zvivs_pic_v2_t* image = static_cast<const zvivs_pic_v2_t*>(mi->image);
        zvivs_ot_results_t* entry = out->entries[i];
        mot_output_t* mo = nullptr;
        mot_multifused_process_t prm;
        memset(&prm, 0, sizeof(prm));
        prm.struct_size = sizeof(prm);
        prm.ot_input = mi;
        mot_output_t outRec;
        memset(&outRec, 0, sizeof(outRec));
        // The tracker gets a local output record, but the pointer is read back from prm after the
        // call, so it may also answer with a record of its own.
        prm.ot_output = &outRec;
        Stopwatch sw(report);
        status = ZVIVS_ALG_MOT_Control(h->lib, ZVIVS_ALG_CMD_MOT_MULTIFUSED_PROCESS, &prm);
        sw.add(report, (uint32_t)in->objNum, 1);
        mo = prm.ot_output;
        entry->frame_id = image ? (int32_t)image->index : 0;
        // Frame id and a zero count are set before the checks below, so a failed or empty frame
        // leaves a valid entry with no objects.
        entry->obj_nr = 0;
        if (status < 0) {
            ZVIVS_IDS_ERR("OT IVS CNN Process error! status : %d\r\n", status);
            continue;
        }
        if (!mo || mo->obj_trk_num <= 0 || !mo->obj_trk) continue;
        // Tracks beyond the limit are dropped from the end of the list: 120 tracks with maxTrk 100
        // give the first 100.
        int32_t n = mo->obj_trk_num > h->maxTrk ? h->maxTrk : mo->obj_trk_num;
        if (n < mo->obj_trk_num)
            ZVIVS_IDS_WARN("tracked objects(%d) cut to %d\n", mo->obj_trk_num, n);
        for (int32_t j = 0; j < n; ++j) {
            // Each slot takes one block off the free queue and passes it on through the entry.
            // Nothing in this bridge puts it back.
            auto* b = static_cast<zvivs_ot_result_t*>(
                queTake(h->que, "ZVIVS_SDK_ALG_OT_IVS_CNN_V3_Process pObj->queHndl", __LINE__));
            // May be null. The slot then still uses a block, marked empty, so index j matches the
            // tracker's list.
            const mot_output_obj_t* t = mo->obj_trk[j].major_obj;
            fillBlock(h, b, t, image);
            ZVIVS_IDS_INFO("=========packet the result %d of %d========\n", j, n);
            ZVIVS_IDS_INFO(
                "OT_IVS_CNN Result:CID:%d, FID:%d, ID:%d, Light=%d, Type:%d, sub type:%d, "
                "rect:[%d,%d],[%d,%d], "
                "conf:%.2f, state:%d, create:%d, motion:%d\n",
                image ? (int)image->camera_id : -1, entry->frame_id, b->trk_id, (int)b->light,
                b->type, b->sub_type, b->rect[0], b->rect[1], b->rect[2], b->rect[3],
                (double)b->trk_conf, b->trk_state,
                b->traj_len > 0 ? b->createByOt[b->traj_len - 1] : 0,
                b->traj_len > 0 ? b->obj_motion_status[b->traj_len - 1] : 0);
            entry->objs[j] = b;
        }
        // The count is published only once all n slots are filled.
        entry->obj_nr = (uint32_t)n;
    }
    out->num = in->num;
    return status;
}

// Tracker failures are only logged: every path returns 0, as do a null handle and an unknown kind.
// Callers cannot learn from the result whether a command took effect.
int32_t ZVIVS_SDK_ALG_OT_IVS_CNN_V3_Control(void* handle, void* control) {
    ZVIVS_IDS_ASSERT(control);
    zvivs_sdk_ot_handle_t* h = static_cast<zvivs_sdk_ot_handle_t*>(handle);
    if (!h) return 0;
    const zvivs_sdk_alg_od_control_t* c = static_cast<const zvivs_sdk_alg_od_control_t*>(control);
    int32_t rc;
    switch (c->kind) {
        case ZVIVS_SDK_ALG_CTRL_CONFIG:
            // Command and parameter go to the tracker unchanged, so the caller must supply the
            // record that command expects.
            rc = ZVIVS_ALG_MOT_Control(h->lib, (int32_t)c->cmd, c->param);
            if (rc < 0)
                ZVIVS_IDS_ERR("Command %d execuate failed, status:%d\n", (int)c->cmd, rc);
            else
                ZVIVS_IDS_WARN("Command %d execuate success\n", (int)c->cmd);
            break;
        case ZVIVS_SDK_ALG_CTRL_FLUSH: {
            // Flush takes a zeroed 128-byte record with its size in the first word, the same form
            // Init uses.
            uint8_t rec[128];
            memset(rec, 0, sizeof(rec));
            wr32(rec, 0, 128);
            rc = ZVIVS_ALG_MOT_Control(h->lib, ZVIVS_ALG_CMD_FLUSH, rec);
            if (rc < 0)
                ZVIVS_IDS_ERR("Clear all objects failed, status: %d\n", rc);
            else
                ZVIVS_IDS_WARN("Clear all objects success\n");
            break;
        }
        case ZVIVS_SDK_ALG_CTRL_SOLU_FUNC:
            rc = ZVIVS_ALG_MOT_Control(h->lib, ZVIVS_ALG_CMD_CONFIG_SOLUTION_FUNCTION, c->param);
            if (rc < 0)
                ZVIVS_IDS_INFO("OT_CNN_V3 config solution func control failed, status: %d\n", rc);
            else
                ZVIVS_IDS_WARN("OT_CNN_V3 config solution func control success\n");
            break;
        case ZVIVS_SDK_ALG_CTRL_TRANS_DATA_CB:
            rc = ZVIVS_ALG_MOT_Control(h->lib, ZVIVS_ALG_CMD_REG_TRANS_DATA_CALLBACK, c->param);
            if (rc < 0)
                ZVIVS_IDS_ERR("OT_CNN_V3 reg trans data callback failed, status: %d\n", rc);
            else
                ZVIVS_IDS_WARN("OT_CNN_V3 reg trans data callback successfully\n");
            break;
        default:
            break;
    }
    return 0;
}

int32_t ZVIVS_SDK_ALG_OT_IVS_CNN_V3_Delete(void* handle) {
    ZVIVS_IDS_ASSERT(handle);
    zvivs_sdk_ot_handle_t* h = static_cast<zvivs_sdk_ot_handle_t*>(handle);
    // The tracker goes first because it was given the work heap at creation. Freeing that heap
    // earlier would leave it with released memory.
    ZVIVS_IDS_ASSERT(ZVIVS_ALG_MOT_Release(h->lib) == 0);
    memRelease(h->work);
    memRelease(h);
    return 0;
}

}  // extern "C"

// Filled by position, so the order must follow the fields of zvivs_sdk_alg_ops_t: the four
// instance calls first, then Init and DeInit.
const zvivs_sdk_alg_ops_t OT_IVS_CNN_V3 = {
    ZVIVS_SDK_ALG_OT_IVS_CNN_V3_Create,  ZVIVS_SDK_ALG_OT_IVS_CNN_V3_Process,
    ZVIVS_SDK_ALG_OT_IVS_CNN_V3_Control, ZVIVS_SDK_ALG_OT_IVS_CNN_V3_Delete,
    ZVIVS_SDK_ALG_OT_IVS_CNN_V3_Init,    ZVIVS_SDK_ALG_OT_IVS_CNN_V3_DeInit,
};
