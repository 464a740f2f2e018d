// Detection-with-motion bridge OD_CNN_MOV_V1: a frame's detections, picture and motion result to
// the object-merging library, and the merged objects back in the detector's object layout.
#include <cstdio>

#include "plugins/common/os/zvivs_mem_alloc.h"
#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/ivs/links/alg/zvivs_alg_inner.h"
#include "plugins/ivs/links/alg/zvivs_alg_module.h"
#include "plugins/ivs/motion/zvivs_od_mov.h"

#pragma weak ZV_OD_MOV_Init
#pragma weak ZV_OD_MOV_DeInit
#pragma weak ZV_OD_MOV_Create
#pragma weak ZV_OD_MOV_Process
#pragma weak ZV_OD_MOV_Control
#pragma weak ZV_OD_MOV_Destroy

using namespace zvivs_alg;

namespace {

// Positions in the 328-byte detection-with-motion create record (zvivs_od_cnn_mov_create_t).
constexpr size_t kRecSize = 328;
// Byte offsets, read through helpers such as rd32 and rdPtr rather than through the struct, so
// they have to move whenever the record's layout does.
enum : size_t {
    kImageType = 4,
    kSceneType = 8,
    kSensitivity = 12,
    kModelPath = 16,
    kWord24 = 24,
    kPlatform = 32,
    kChannels = 144,
    kUseScene = 148,
    kSceneFunc = 152,
    kSceneSubFunc = 156,
    kMaxObj = 168,
    kConfThreshold = 172,
    kLayoutSwitch = 176,
    kGenFgBg = 236,
    // The pointers of this block stand at 252 + 8 = 260 and 252 + 16 = 268. Neither is a multiple
    // of 8, so the callback is read with rdPtr and not through a typed pointer.
    kTransData = 252,
};
constexpr int32_t kObjMax = ZVIVS_OD_RESULT_OBJ_MAX;
// As many side records as the link can attach: the paired list, the paired picture and the motion
// wrapper.
constexpr int32_t kSideMax = 3;

// What the link holds as an opaque handle. It keeps its own copies of the create data, because
// Process reads settings long after Create has returned.
struct zvivs_sdk_od_mov_handle_t {
    void* lib;
    zvivs_od_mov_create_prm_t prm;
    // Owned by the handle and pointed to by prm, so it is released only after the library handle
    // has been destroyed.
    zvivs_platform_config_t* platform;
    uint8_t rec[kRecSize];
};

// The library functions are weak symbols: without the library their addresses are null and a call
// would crash. All six are tested together, so the others can be called freely once a handle
// exists.
bool libraryPresent() {
    return ZV_OD_MOV_Init && ZV_OD_MOV_DeInit && ZV_OD_MOV_Create && ZV_OD_MOV_Process &&
           ZV_OD_MOV_Control && ZV_OD_MOV_Destroy;
}

// Adapts the library's command record to the host's by a cast, so both have to keep the same
// layout.
int32_t debugReg(const zvivs_alg_debugcmd_t* cmd) {
    return ZVIVS_SDK_DebugCmdReg(reinterpret_cast<const ZVIVS_SDK_DebugCmd*>(cmd));
}

// A detector object (104 bytes) into the library's object record (128 bytes).
void toLib(const zvivs_od_obj_t& s, zvivs_od_obj_info_v2_t* d) {
    clearRecord(d);
    d->size = sizeof(*d);
    memcpy(&d->ulx, s.rect, 8);
    d->type = s.type;
    // The type is stored twice because fromLib reads bold_type for its coarse layout and type for
    // the full one.
    d->bold_type = s.type;
    d->conf = s.conf;
    // The fourth word goes to word24 and the first three to the cell, layer and anchor ids;
    // fromLib puts them back in the same places.
    d->word24 = s.word24[3];
    d->cellId = s.word24[0];
    d->layerId = s.word24[1];
    d->anchorId = s.word24[2];
    d->detmode = s.det_mode;
    d->sub_type = s.sub_type;
    // Carried along unread, so that fromLib can return them with the merged object in its full
    // layout.
    d->carried[0] = s.word52;
    d->carried[1] = s.word56;
}

// Written over a zero entry: the link hands its result record over with its objects cleared.
void fromLib(const zvivs_od_obj_info_v2_t& s, zvivs_od_obj_t* d, bool coarse) {
    d->zero = 1;  // valid
    memcpy(d->rect, &s.ulx, 8);
    d->conf = s.conf;
    d->sub_type = s.sub_type;
    // Folds the library's classes into four: 7 and 8 become 3, 9 becomes 1, 0 stays 0 and all
    // others become 2. It returns early, so the ids, mode and carried words keep the zeros of the
    // cleared entry.
    if (coarse) {
        int32_t c = s.bold_type;
        d->type = (c == 7 || c == 8) ? 3 : c == 9 ? 1 : c == 0 ? 0 : 2;
        return;
    }
    d->type = s.type;
    d->word24[0] = s.cellId;
    d->word24[1] = s.layerId;
    d->word24[2] = s.anchorId;
    d->word24[3] = s.word24;
    d->det_mode = s.detmode;
    d->word52 = s.carried[0];
    d->word56 = s.carried[1];
}

// Translates the link's kinds: 0 for motion, 1 for the paired list, 2 for the paired picture. Any
// other gives -1, and Process drops that record.
int32_t libKind(int32_t kind) {
    return kind == 0 ? ZVIVS_OD_FG_BG_INFO_TYPE : kind == 1 ? 46 : kind == 2 ? 8 : -1;
}

}  // namespace

extern "C" {

int32_t ZVIVS_SDK_ALG_OD_CNN_MOV_V1_Init(void) {
    if (!libraryPresent()) {
        ZVIVS_IDS_ERR("OD MOV init failed, status:%d\n", ZVIVS_VDS_EFAIL);
        return ZVIVS_VDS_EFAIL;
    }
    int32_t rc = ZV_OD_MOV_Init();
    if (rc != 0) {
        ZVIVS_IDS_ERR("OD MOV init failed, status:%d\n", rc);
        return rc;
    }
    zvivs_alg_debugcmd_reg_t reg;
    memset(&reg, 0, sizeof(reg));
    reg.reserved = 128;
    reg.cbFunc = debugReg;
    // A null handle is passed because no instance exists yet. A failed registration costs only the
    // debug commands, so initialisation still succeeds.
    rc = ZV_OD_MOV_Control(nullptr, ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC, &reg);
    if (rc != 0)
        ZVIVS_IDS_WARN("reg od mov deubg cmd error: %d\n", rc);
    else
        ZVIVS_IDS_INFO("reg od mov deubg cmd success\n");
    return 0;
}

// Tests only the one function it calls, so it can run even when Init refused for a missing
// library.
int32_t ZVIVS_SDK_ALG_OD_CNN_MOV_V1_DeInit(void) {
    return ZV_OD_MOV_DeInit ? ZV_OD_MOV_DeInit() : ZVIVS_VDS_EFAIL;
}

int32_t ZVIVS_SDK_ALG_OD_CNN_MOV_V1_Create(void** out, void* record) {
    ZVIVS_IDS_ASSERT(out && record);
    const uint8_t* rec = static_cast<const uint8_t*>(record);
    zvivs_sdk_od_mov_handle_t* h = static_cast<zvivs_sdk_od_mov_handle_t*>(
        ZVIVS_SDK_MemCalloc(sizeof(zvivs_sdk_od_mov_handle_t)));
    ZVIVS_IDS_ASSERT(h);
    h->platform =
        static_cast<zvivs_platform_config_t*>(ZVIVS_SDK_MemCalloc(sizeof(zvivs_platform_config_t)));
    ZVIVS_IDS_ASSERT(h->platform);
    // Copied because prm keeps the pointer for the life of the handle, while the caller's record
    // may be gone after this call.
    memcpy(h->platform, rec + kPlatform, sizeof(zvivs_platform_config_t));
    zvivs_od_mov_create_prm_t& p = h->prm;
    p.size = sizeof(p);
    p.reserved0 = rd32(rec, kSceneType);
    p.reserved1 = rd32(rec, kSensitivity);
    p.reserved3 = rd64(rec, kModelPath);
    p.reserved4 = rd64(rec, kWord24);
    p.platform_config = h->platform;
    p.sensitivity = rd32(rec, kSensitivity);
    p.reserved6 = rd32(rec, kImageType);
    int32_t maxObj = rd32(rec, kMaxObj);
    // The same rule as in the link, applied again so that this limit holds for any caller: 0 or
    // 100 gives kObjMax, 99 stays 99.
    p.max_rect_num = maxObj < 1 || maxObj > 99 ? kObjMax : maxObj;
    zvivs_alg_scene_info_t scene;
    memset(&scene, 0, sizeof(scene));
    // The scene block is optional; without it p.scene stays null from the zeroed handle.
    if (rd32(rec, kUseScene) == 1) {
        int32_t type = rd32(rec, kImageType);
        scene.byte_size = sizeof(scene);
        scene.scene = rd32(rec, kSceneType);
        scene.func = rd32(rec, kSceneFunc);
        scene.sub_func = rd32(rec, kSceneSubFunc);
        // Image type 1 gives light 3, type 2 gives 2 and any other gives 1.
        scene.imagelight = type == 1 ? 3 : type == 2 ? 2 : 1;
        scene.channels = rd32(rec, kChannels);
        p.scene = &scene;
    }
    int32_t rc = libraryPresent() ? ZV_OD_MOV_Create(&h->lib, &p) : ZVIVS_VDS_EFAIL;
    // The scene lives on this stack while prm lives on in the handle, so the pointer must not
    // outlast the call.
    p.scene = nullptr;
    // Success without a handle counts as failure too. The caller gets EFAIL and a null handle,
    // whatever code the library gave.
    if (rc != 0 || !h->lib) {
        ZVIVS_IDS_ERR("ZVIVS_SDK_ALG_OD_CNN_MOV_V1_Create failed, status=%d.\n", rc);
        *out = nullptr;
        memRelease(h->platform);
        memRelease(h);
        return ZVIVS_VDS_EFAIL;
    }
    ZVIVS_IDS_WARN("create Handld:%p success, platform_type:%d, max det num:%d\n", (void*)h,
                   (int)h->platform->platform_type, p.max_rect_num);
    // The host's transfer-data registration: {.., callback at 8, user at 16}.
    if (rdPtr(rec, kTransData + 8)) {
        rc = ZV_OD_MOV_Control(h->lib, ZVIVS_ALG_CMD_REG_TRANS_DATA_CALLBACK,
                               const_cast<uint8_t*>(rec + kTransData));
        ZVIVS_IDS_WARN("reg trans data func, ret:%d\n", rc);
    }
    // Process later reads the layout switch, the threshold and the plane setting from this copy.
    memcpy(h->rec, rec, kRecSize);
    *out = h;
    return 0;
}

// One frame: `outputs` is the frame's detection-with-motion result, its objects cleared by the
// link.
int32_t ZVIVS_SDK_ALG_OD_CNN_MOV_V3_Process(void* handle, void* input, void* outputs,
                                            zvivs_sdk_alg_time_report_t* report) {
    if (!handle || !input || !outputs) return ZVIVS_VDS_EPARAM;
    zvivs_sdk_od_mov_handle_t* h = static_cast<zvivs_sdk_od_mov_handle_t*>(handle);
    OdMovInput* in = static_cast<OdMovInput*>(input);
    auto* res = static_cast<zvivs_od_mov_result_t*>(outputs);
    // Both settings come from the create record, so they stay fixed for the life of the handle.
    const bool coarse = rd32(h->rec, kLayoutSwitch) != 0;
    const int32_t threshold = rd32(h->rec, kConfThreshold);
    // Two object arrays per thread, shared by the handles that run on it. They are too big to put
    // on the stack lightly: 128 bytes an object, 12800 for a hundred.
    static thread_local zvivs_od_obj_info_v2_t inObjs[kObjMax], outObjs[kObjMax];
    // Leading output objects the last call on this thread may have written; the rest are zero.
    static thread_local int32_t outUsed = 0;
    // Runs at most once, whatever num says, as there is only one result record to fill.
    for (uint32_t i = 0; i < in->num && i < 1; ++i) {
        zvivs_od_frame_result_v2_t list;
        memset(&list, 0, sizeof(list));
        list.size = sizeof(list);
        list.objs = inObjs;
        if (in->dets) {
            int32_t n = in->dets->obj_nr;
            if (n > kObjMax) {
                ZVIVS_IDS_WARN("od obj_nr(%d) cut to %d\n", n, kObjMax);
                n = kObjMax;
            }
            for (int32_t k = 0; k < n; ++k) toLib(in->dets->objs[k], &inObjs[k]);
            // Entries of inObjs past this count may be from an earlier frame, so the count alone
            // marks what is valid. Without detections it stays 0 and the list is empty but not
            // null.
            list.count = n < 0 ? 0 : n;
        }
        void* side[kSideMax];
        int32_t sideNum = 0;
        for (uint32_t k = 0; k < in->extraNum && k < (uint32_t)kSideMax; ++k) {
            uint8_t* x = in->extras[k];
            int32_t kind = x ? libKind(rd32(x, 4)) : -1;
            // Null and unknown records are left out and the rest close up, so an entry's place in
            // side can differ from its place in extras.
            if (kind < 0) continue;
            // Changes the caller's record in place. A second pass over the same record would see
            // the library's kind and not the link's, so the link writes the kind anew for each
            // frame.
            wr32(x, 4, kind);
            side[sideNum++] = x;
        }
        zvivs_od_mov_input_t li;
        memset(&li, 0, sizeof(li));
        li.size = sizeof(li);
        li.pic = const_cast<zvivs_pic_v2_t*>(in->picV2);
        li.result = &list;
        li.metadata = sideNum ? side : nullptr;
        li.metadata_num = sideNum;
        zvivs_od_frame_result_v2_t outList;
        memset(&outList, 0, sizeof(outList));
        outList.size = sizeof(outList);
        outList.objs = outObjs;
        // The merging writes only some fields of its objects: nothing stays from an earlier frame.
        memset(outObjs, 0, sizeof(outObjs[0]) * (size_t)outUsed);
        // Started right before the library call, so that converting the objects is not part of the
        // measured time.
        Stopwatch sw(report);
        int32_t rc = ZV_OD_MOV_Process(h->lib, &li, &outList, 1);
        sw.add(report, 1, 1);
        // It writes the objects it counts; after a failure any of them.
        outUsed = rc != 0 || outList.count < 0 || outList.count > kObjMax ? kObjMax : outList.count;
        // Set before the status is looked at, so that a failed frame leaves an empty result and
        // not a stale count.
        res->obj_nr = 0;
        // The error is logged but not passed on: the function still returns 0, and the link
        // publishes the record with no objects.
        if (rc != 0) {
            ZVIVS_IDS_ERR("ZVIVS_SDK_ALG_OD_CNN_MOV_V1_Process error! status : %d\r\n", rc);
            continue;
        }
        int32_t kept = 0;
        int32_t n = outList.count > kObjMax ? kObjMax : outList.count;
        // The limit applies to the objects kept, not to those looked at, so weak ones do not use
        // it up. A negative count skips the loop.
        for (int32_t k = 0; k < n && kept < h->prm.max_rect_num; ++k) {
            const zvivs_od_obj_info_v2_t& o = outList.objs[k];
            // The threshold is in percent: with 50, a confidence of 0.45 gives 45 and is dropped,
            // while 0.5 gives 50 and is kept.
            if (o.conf * 100.0f < (float)threshold) continue;
            zvivs_od_obj_t* d = &res->objs[kept++];
            fromLib(o, d, coarse);
            ZVIVS_IDS_INFO(
                "OD_MOV: index:%d, type:%d, sub_type:%d, conf:%.2f, rect:[(%d %d), (%d %d)], "
                "detmode_type:%d\n",
                k, d->type, d->sub_type, (double)d->conf, d->rect[0], d->rect[1], d->rect[2],
                d->rect[3], d->det_mode);
        }
        // Asked after the merging call. The motion record goes in with the plane and list buffers
        // the link put into it at Create.
        if (rd32(h->rec, kGenFgBg) == 1)
            ZV_OD_MOV_Control(h->lib, ZVIVS_OD_CMD_GET_FGBG_DATA, res->motion);
        // Equals the number of entries written from the start of objs. The link depends on that,
        // as it clears just this many when the record is used again.
        res->obj_nr = kept;
    }
    return 0;
}

// Sorts by kind first and, for configuration, by cmd. Several commands accept a null param, so
// each case that reads it makes its own check.
int32_t ZVIVS_SDK_ALG_OD_CNN_MOV_V1_Control(void* handle, void* control) {
    if (!handle || !control) return ZVIVS_VDS_EFAIL;
    zvivs_sdk_od_mov_handle_t* h = static_cast<zvivs_sdk_od_mov_handle_t*>(handle);
    const zvivs_sdk_alg_od_control_t* c = static_cast<const zvivs_sdk_alg_od_control_t*>(control);
    const uint8_t* prm = static_cast<const uint8_t*>(c->param);
    int32_t rc = 0;
    if (c->kind == ZVIVS_SDK_ALG_CTRL_FLUSH) {
        uint8_t rec[128];
        memset(rec, 0, sizeof(rec));
        rc = ZV_OD_MOV_Control(h->lib, ZVIVS_ALG_CMD_FLUSH, rec);
        if (rc < 0)
            ZVIVS_IDS_INFO("Flush data failed, status: %d\n", rc);
        else
            ZVIVS_IDS_WARN("Flush data success\n");
    } else if (c->kind == ZVIVS_SDK_ALG_CTRL_SOLU_FUNC) {
        rc = ZV_OD_MOV_Control(h->lib, ZVIVS_ALG_CMD_CONFIG_SOLUTION_FUNCTION, c->param);
        if (rc < 0)
            ZVIVS_IDS_INFO("MOV config solution func control failed, status: %d\n", rc);
        else
            ZVIVS_IDS_WARN("MOV config solution func control success\n");
    } else if (c->kind == ZVIVS_SDK_ALG_CTRL_CONFIG) {
        switch (c->cmd) {
            case 2:
                ZVIVS_IDS_WARN("ZVIVS_SDK_ALG_OD_CNN_MOV_V1_Control FLUSH_DATA\n");
                break;
            case 3:
                ZVIVS_IDS_WARN("ZVIVS_SDK_ALG_OD_CNN_MOV_V1_Control GET_FG_BG_SIZE\n");
                // The library writes its answer straight into the caller's integer; the link's
                // Create sizes its plane buffers with it.
                rc = ZV_OD_MOV_Control(h->lib, ZVIVS_OD_CMD_GET_FGBG_SIZE, c->param);
                break;
            case 4:
                // The library gets the address 8 bytes into the parameter, the same word that the
                // log shows as sen. With no parameter nothing is sent and the status is 0.
                rc = prm ? ZV_OD_MOV_Control(h->lib, ZVIVS_OD_CMD_SET_THRESH,
                                             const_cast<uint8_t*>(prm + 8))
                         : 0;
                ZVIVS_IDS_WARN(
                    "ZVIVS_SDK_ALG_OD_CNN_MOV_V1_Control UPDATE_PARAM sen:%d, status:%d\n",
                    prm ? rd32(prm, 8) : 0, rc);
                break;
            case 5: {
                if (!prm) {
                    ZVIVS_IDS_ERR("MOV Video info is NULLn\n");
                    return ZVIVS_VDS_EPARAM;
                }
                uint8_t rec[128];
                memset(rec, 0, sizeof(rec));
                // Only 36 bytes come from the caller; the rest of the 128-byte record stays zero
                // instead of holding stack contents.
                memcpy(rec, prm, 36);
                rc = ZV_OD_MOV_Control(h->lib, ZVIVS_ALG_UPDATE_IMAGE_INFO, rec);
                if (rc != 0) ZVIVS_IDS_WARN("Update MOV video info failed, status:%d\n", rc);
                break;
            }
            case 6: {
                if (!prm) {
                    ZVIVS_IDS_WARN("OD MOV Region filter can not be null\n");
                    break;
                }
                // The region list hangs off the parameter at 8 and begins with its count. A null
                // list is treated as a count of 0, and neither reaches the library.
                const uint8_t* list = static_cast<const uint8_t*>(rdPtr(prm, 8));
                int32_t num = list ? rd32(list, 0) : 0;
                if (num <= 0) {
                    ZVIVS_IDS_WARN("mov region num cannot be 0\n");
                    break;
                }
                // Bounds what goes into the local array: a count of 14 sends the first 10 regions.
                if (num > 10) {
                    ZVIVS_IDS_WARN("mov region num(%d) cut to %d\n", num, 10);
                    num = 10;
                }
                uint8_t regions[kRegionRecMax][256];
                buildRegionRecords(prm, list, num, regions);
                uint8_t cfg[128];
                memset(cfg, 0, sizeof(cfg));
                wr32(cfg, 0, 128);
                wr32(cfg, 4, num);
                // Both the head and the regions are on this stack, so the pointer is valid only
                // during the control call.
                wrPtr(cfg, 8, regions);
                rc = ZV_OD_MOV_Control(h->lib, ZVIVS_ALG_CMD_SET_REGION, cfg);
                if (rc != 0)
                    ZVIVS_IDS_WARN("Set Region filter failed, status:%d\n", rc);
                else
                    ZVIVS_IDS_WARN("Set Region filter success\n");
                break;
            }
            default:
                ZVIVS_IDS_WARN(
                    "ZVIVS_SDK_ALG_OD_CNN_MOV_V1_Control input zvivs_sdk_alg_od_control_s::cmd "
                    "type error \n");
                break;
        }
    }
    if (rc < 0) ZVIVS_IDS_INFO("ZVIVS_SDK_ALG_OD_CNN_MOV_V1_Control status error : %d\n", rc);
    // Library errors end in the log and not in the return value. A caller that needs the outcome
    // has to look at what was written through param, as the link does with the plane size.
    return 0;
}

int32_t ZVIVS_SDK_ALG_OD_CNN_MOV_V1_Delete(void* handle) {
    ZVIVS_IDS_ASSERT(handle);
    zvivs_sdk_od_mov_handle_t* h = static_cast<zvivs_sdk_od_mov_handle_t*>(handle);
    int32_t rc = ZV_OD_MOV_Destroy(h->lib);
    if (rc != 0)
        ZVIVS_IDS_ERR("ZV_OD_MOV_Destroy failed, handle %p\n", h->lib);
    else
        ZVIVS_IDS_INFO("Delete ZV_OD_MOV_Destroy Handle %p\n", h->lib);
    // Released after the library handle, which was created with a pointer to it. Both blocks go
    // even when destroying failed, so the handle is invalid afterwards whatever this returns.
    memRelease(h->platform);
    memRelease(h);
    return rc;
}

}  // extern "C"

// Filled by position, so the entries have to follow the order of the struct's members. The link
// gets at this bridge only through the table.
const zvivs_sdk_alg_ops_t OD_CNN_MOV_V1 = {
    ZVIVS_SDK_ALG_OD_CNN_MOV_V1_Create,  ZVIVS_SDK_ALG_OD_CNN_MOV_V3_Process,
    ZVIVS_SDK_ALG_OD_CNN_MOV_V1_Control, ZVIVS_SDK_ALG_OD_CNN_MOV_V1_Delete,
    ZVIVS_SDK_ALG_OD_CNN_MOV_V1_Init,    ZVIVS_SDK_ALG_OD_CNN_MOV_V1_DeInit,
};
