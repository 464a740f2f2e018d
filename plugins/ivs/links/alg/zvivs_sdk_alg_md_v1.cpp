// Motion bridge MD_V1: the motion-detection link module's records to the motion-detection library.
#include <cstdio>

#include "plugins/common/os/zvivs_mem_alloc.h"
#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/ivs/links/alg/zvivs_alg_module.h"
#include "plugins/ivs/links/zvivs_sdk_alg_results.h"
#include "plugins/ivs/motion/zvivs_alg_motion_dect.h"

#pragma weak ZVIVS_ALG_MOTDECT_Init
#pragma weak ZVIVS_ALG_MOTDECT_DeInit
#pragma weak ZVIVS_ALG_MOTDECT_Create
#pragma weak ZVIVS_ALG_MOTDECT_Process
#pragma weak ZVIVS_ALG_MOTDECT_Control
#pragma weak ZVIVS_ALG_MOTDECT_Release

using namespace zvivs_alg;

namespace {

// Positions in the 328-byte motion create record (zvivs_md_create_t).
constexpr size_t kRecSize = 328;
// The record arrives as an untyped pointer and is accessed by byte offset, so these must follow
// any change to its layout. Create reads most of them and also writes kFgDesc, kMaxObj and
// kPolicy. The descriptor at kFgDesc starts with width, then height 4 bytes later; kWord312 is
// read as 64 bits.
enum : size_t {
    kAlgType = 0,
    kPlatform = 4,
    kFgDesc = 120,
    kMaxObj = 248,
    kPolicy = 252,
    kUseScene = 256,
    kSceneFunc = 260,
    kSceneSubFunc = 264,
    kImageType = 268,
    kChannels = 304,
    kSkipFrames = 308,
    kWord312 = 312,
};

// The bridge's state for one library instance. It is allocated zeroed, so a null lib means there
// is nothing to release in the library.
struct Handle {
    void* lib;
    uint8_t rec[kRecSize];
    zvivs_alg_motion_dect_prm_t prm;
    // A separate allocation owned by this handle; prm.platform_config points to it, so it is freed
    // only after the library handle is released.
    zvivs_platform_config_t* platform;
};

// The entry points are weak symbols, so their addresses are null when the library is not linked
// in. All six must be present, and Init and Create fail cleanly otherwise instead of calling a
// null address.
bool libraryPresent() {
    return ZVIVS_ALG_MOTDECT_Init && ZVIVS_ALG_MOTDECT_DeInit && ZVIVS_ALG_MOTDECT_Create &&
           ZVIVS_ALG_MOTDECT_Process && ZVIVS_ALG_MOTDECT_Control && ZVIVS_ALG_MOTDECT_Release;
}

// Given to the library as its registration callback. The cast passes the command through
// unconverted, so the two structures must keep the same layout.
int32_t debugReg(const zvivs_alg_debugcmd_t* cmd) {
    return ZVIVS_SDK_DebugCmdReg(reinterpret_cast<const ZVIVS_SDK_DebugCmd*>(cmd));
}

// Shared by Delete and the failing exits of Create once the platform copy exists. The library
// handle goes first, while the platform data it was created with is still allocated.
void releaseHandle(Handle* h) {
    if (h->lib) ZVIVS_ALG_MOTDECT_Release(h->lib);
    memRelease(h->platform);
    memRelease(h);
}

}  // namespace

extern "C" {

// Starts the library, then offers it the debug-command callback. Only an absent library makes this
// fail; a refused registration is logged and 0 is still returned.
int32_t ZVIVS_SDK_ALG_MD_V1_Init(void) {
    if (!libraryPresent()) {
        ZVIVS_IDS_ERR("motion detection init failed, status:%d\n", ZVIVS_VDS_EFAIL);
        return ZVIVS_VDS_EFAIL;
    }
    ZVIVS_ALG_MOTDECT_Init();
    zvivs_alg_debugcmd_reg_t reg;
    memset(&reg, 0, sizeof(reg));
    reg.reserved = 128;
    reg.cbFunc = debugReg;
    // The null handle is deliberate: no instance exists yet when the callback is registered.
    int32_t rc = ZVIVS_ALG_MOTDECT_Control(nullptr, ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC, &reg);
    if (rc != 0)
        ZVIVS_IDS_WARN("reg md deubg cmd error: %d\n", rc);
    else
        ZVIVS_IDS_INFO("reg md deubg cmd success\n");
    return 0;
}

int32_t ZVIVS_SDK_ALG_MD_V1_DeInit(void) {
    return ZVIVS_ALG_MOTDECT_DeInit ? ZVIVS_ALG_MOTDECT_DeInit() : ZVIVS_VDS_EFAIL;
}

// Creates a library instance from the record and writes what the library reports back into that
// same record: output policy, foreground description and, if larger, the rectangle count. The link
// module sizes its buffers from these values, so the record must be writable. Failures after the
// library call set the output to null and release everything built so far.
int32_t ZVIVS_SDK_ALG_MD_V1_Create(void** out, void* record) {
    if (!out || !record) {
        ZVIVS_IDS_ERR("parameter hndl is NULL\n");
        return ZVIVS_VDS_EPARAM;
    }
    uint8_t* rec = static_cast<uint8_t*>(record);
    Handle* h = static_cast<Handle*>(ZVIVS_SDK_MemCalloc(sizeof(Handle)));
    if (!h) {
        ZVIVS_IDS_ERR("Malloc memory for pObj is failed\n");
        return ZVIVS_VDS_EFAIL;
    }
    h->platform =
        static_cast<zvivs_platform_config_t*>(ZVIVS_SDK_MemCalloc(sizeof(zvivs_platform_config_t)));
    if (!h->platform) {
        ZVIVS_IDS_ERR("Malloc memory for alg platform is failed\n");
        memRelease(h);
        return ZVIVS_VDS_EFAIL;
    }
    // The configuration is copied into the handle, so the library's parameter does not point into
    // the caller's record.
    memcpy(h->platform, rec + kPlatform, sizeof(zvivs_platform_config_t));
    zvivs_alg_motion_dect_prm_t& p = h->prm;
    p.size = sizeof(p);
    p.platform_config = h->platform;
    p.alg_type = rd32(rec, kAlgType);
    p.max_rect_num = rd32(rec, kMaxObj);
    // Eight bytes from offset 312 are taken together as one pointer value and handed on untouched.
    p.reserved_ptr = reinterpret_cast<void*>(rd64(rec, kWord312));
    zvivs_alg_scene_info_t scene;
    memset(&scene, 0, sizeof(scene));
    // Scene settings are passed only when the flag is exactly 1; otherwise p.scene stays null.
    if (rd32(rec, kUseScene) == 1) {
        int32_t type = rd32(rec, kImageType);
        scene.byte_size = sizeof(scene);
        scene.func = rd32(rec, kSceneFunc);
        scene.sub_func = rd32(rec, kSceneSubFunc);
        // Image type 1 maps to 3, type 2 to 2, and anything else, including 0, to 1.
        scene.imagelight = type == 1 ? 3 : type == 2 ? 2 : 1;
        scene.channels = rd32(rec, kChannels);
        p.scene = &scene;
    }
    int32_t rc = libraryPresent() ? ZVIVS_ALG_MOTDECT_Create(&h->lib, &p) : ZVIVS_VDS_EFAIL;
    // The scene is a local variable while prm lives on in the handle, so the pointer is cleared
    // before it can dangle.
    p.scene = nullptr;
    // A zero status with a null handle also counts as failure and is returned as ZVIVS_VDS_EFAIL.
    if (rc != 0 || !h->lib) {
        ZVIVS_IDS_ERR("ZVIVS_ALG_MOTDECT_Create failed, status=%d.\n", rc);
        h->lib = nullptr;
        *out = nullptr;
        releaseHandle(h);
        return rc ? rc : ZVIVS_VDS_EFAIL;
    }
    ZVIVS_IDS_INFO("alg_scene.imagelight:%d, alghandle:%p\n", scene.imagelight, h->lib);
    int32_t policy = 0;
    // The description is requested only if the policy query succeeded, and the library writes it
    // straight into the record. The single check below covers both queries.
    rc = ZVIVS_ALG_MOTDECT_Control(h->lib, ZVIVS_MD_CMD_GET_FGBG_POLICY, &policy);
    if (rc == 0) {
        wr32(rec, kPolicy, policy);
        ZVIVS_IDS_INFO("Get MD fgbg output policy is %d\n", policy);
        rc = ZVIVS_ALG_MOTDECT_Control(h->lib, ZVIVS_MD_CMD_GET_FG_DESC, rec + kFgDesc);
    }
    if (rc != 0) {
        ZVIVS_IDS_ERR("Get fg image info failed, status:%d\n", rc);
        *out = nullptr;
        releaseHandle(h);
        return rc;
    }
    int32_t w = rd32(rec, kFgDesc), ht = rd32(rec, kFgDesc + 4);
    // A zero size is acceptable only when the policy asks for no pictures. Policy 1 with 0 x 240
    // is rejected, policy 0 with 0 x 0 passes.
    if (policy != 0 && (w == 0 || ht == 0)) {
        ZVIVS_IDS_ERR("fg image size(%d %d) is invalid!!!\n", w, ht);
        *out = nullptr;
        releaseHandle(h);
        return ZVIVS_VDS_EPARAM;
    }
    // The result records' rectangle arrays must hold what the library writes.
    int32_t rects = 0;
    // The limit is only ever raised: with 50 in the record, a library answer of 120 stores 120,
    // while 30 or a failed query leaves 50.
    if (ZVIVS_ALG_MOTDECT_Control(h->lib, ZVIVS_MD_CMD_GET_RECT_NUM, &rects) == 0 &&
        rects > rd32(rec, kMaxObj))
        wr32(rec, kMaxObj, rects);
    int32_t skip = rd32(rec, kSkipFrames);
    // Values of 1 or less are not sent, so the library keeps its own setting. A rejected value
    // above 1 makes the whole creation fail.
    if (skip > 1) {
        zvivs_alg_skip_frame_t s;
        memset(&s, 0, sizeof(s));
        s.size = sizeof(s);
        s.skip_frame = skip;
        ZVIVS_IDS_INFO("Set md skip frame(%d) from pipeline cfg\n", skip);
        rc = ZVIVS_ALG_MOTDECT_Control(h->lib, ZVIVS_ALG_CMD_SKIP_FRAME, &s);
        if (rc != 0) {
            ZVIVS_IDS_ERR("Set md skip frame(%d) failed, status:%d\n", skip, rc);
            *out = nullptr;
            releaseHandle(h);
            return rc;
        }
    }
    ZVIVS_IDS_INFO("create Handld:%p success, platform_type:%d\n", (void*)h,
                   (int)h->platform->platform_type);
    // Copied last, so the handle's record includes the values written back above.
    memcpy(h->rec, rec, kRecSize);
    *out = h;
    return 0;
}

// input: {int32 count; picture}; outputs: `count` motion results.
int32_t ZVIVS_SDK_ALG_MD_V1_Process(void* handle, void* input, void* outputs,
                                    zvivs_sdk_alg_time_report_t* report) {
    if (!handle || !input || !outputs) {
        ZVIVS_IDS_ERR("parameter hndl(%p) or in(%p) or out(%p) is NULL\n", handle, input, outputs);
        return ZVIVS_VDS_EFAIL;
    }
    // The input and output arrays are parallel: picture i yields results[i], and both must hold at
    // least the stated count.
    Handle* h = static_cast<Handle*>(handle);
    int32_t n = rd32(input, 0);
    zvivs_pic_v2_t* pic = static_cast<zvivs_pic_v2_t*>(rdPtr(input, 8));
    auto* results = static_cast<zvivs_sdk_md_result_t*>(outputs);
    for (int32_t i = 0; i < n; ++i) {
        zvivs_sdk_md_result_t& r = results[i];
        zvivs_alg_motion_dect_in_t in;
        memset(&in, 0, sizeof(in));
        in.size = sizeof(in);
        in.pic = pic + i;
        zvivs_alg_motion_dect_out_t out;
        memset(&out, 0, sizeof(out));
        out.size = sizeof(out);
        // The output structure points at storage the result already owns, so the library fills the
        // planes and rectangles in place. The arrays must be able to hold the rectangle count
        // reported at creation.
        out.fg_pic = reinterpret_cast<zvivs_pic_v2_t*>(r.fg);
        out.bg_pic = reinterpret_cast<zvivs_pic_v2_t*>(r.bg);
        out.md_det = static_cast<zvivs_md_rect_t*>(r.det);
        out.md_track = static_cast<zvivs_md_rect_t*>(r.trk);
        // The stopwatch brackets just the library call, and the time is added before the status
        // check, so failed pictures are timed too.
        Stopwatch sw(report);
        int32_t rc = ZVIVS_ALG_MOTDECT_Process(h->lib, &in, &out);
        sw.add(report, 0, 1);
        if (rc != 0) {
            ZVIVS_IDS_ERR("Process error! status : %d\r\n", rc);
            // A failed picture keeps the counts and flags the caller preset and does not stop the
            // others. The function still returns 0, so callers must look at invalid_flag.
            continue;
        }
        // Only counts and flags need copying, because the rectangles were already written into the
        // result's own arrays.
        r.det_num = out.md_det_num;
        r.trk_num = out.md_track_num;
        r.invalid_flag = out.invalid_flag;
        r.skipped_flag = out.skipped_flag;
        ZVIVS_IDS_INFO("ZVIVS_ALG_MOTDECT_Process output frame(%d/%d) data_mode : %d\r\n", i, n,
                       r.skipped_flag);
    }
    return 0;
}

// Translates a control request into library commands by kind and then command. Errors reach the
// caller only for null arguments and a failed background rebuild; other failures are logged and 0
// is returned.
int32_t ZVIVS_SDK_ALG_MD_V1_Control(void* handle, void* control) {
    if (!handle || !control) {
        ZVIVS_IDS_WARN("Parameter hndl(%p) or prm(%p) is NULL\n", handle, control);
        return ZVIVS_VDS_EPARAM;
    }
    Handle* h = static_cast<Handle*>(handle);
    const zvivs_sdk_alg_od_control_t* c = static_cast<const zvivs_sdk_alg_od_control_t*>(control);
    const uint8_t* prm = static_cast<const uint8_t*>(c->param);
    int32_t rc = 0;
    if (c->kind == ZVIVS_SDK_ALG_CTRL_CONFIG) {
        switch (c->cmd) {
            case 0:
                rc = ZVIVS_ALG_MOTDECT_Control(h->lib, ZVIVS_MD_CMD_REBUILD_BG, nullptr);
                if (rc != 0) {
                    ZVIVS_IDS_ERR("Rebuild background failed, status:%d\n", rc);
                    return rc;
                }
                ZVIVS_IDS_WARN("Rebuild backgound success\n");
                break;
            case 2: {
                if (!prm) {
                    ZVIVS_IDS_WARN("MD Region filter can not be null\n");
                    break;
                }
                // The parameter holds a pointer to the region list at offset 8, and the list
                // begins with its count. A null list is treated as a count of 0 and leaves the
                // current filter unchanged.
                const uint8_t* list = static_cast<const uint8_t*>(rdPtr(prm, 8));
                int32_t num = list ? rd32(list, 0) : 0;
                if (num <= 0) {
                    ZVIVS_IDS_WARN("md region num cannot be 0\n");
                    break;
                }
                // At most 10 regions are passed on: a list of 14 is cut to 10 and the rest are
                // ignored.
                if (num > 10) num = 10;
                uint8_t regions[kRegionRecMax][256];
                buildRegionRecords(prm, list, num, regions);
                // The command record holds its own size at offset 0, the region array at 8 and the
                // count at 16. Both it and the array are on the stack, so they are valid only
                // during the library call.
                uint8_t cfg[128];
                memset(cfg, 0, sizeof(cfg));
                wr32(cfg, 0, 128);
                wrPtr(cfg, 8, regions);
                wr32(cfg, 16, num);
                rc = ZVIVS_ALG_MOTDECT_Control(h->lib, ZVIVS_ALG_CMD_SET_REGION, cfg);
                if (rc != 0)
                    ZVIVS_IDS_WARN("Set Region filter failed, status:%d\n", rc);
                else
                    ZVIVS_IDS_WARN("Set Region filter success\n");
                break;
            }
            case 3:
                if (!prm) {
                    ZVIVS_IDS_WARN("Set md skip frames failed with parameters is null\n");
                    break;
                }
                // The value at offset 16 is read just for the log. The library receives the
                // caller's record unchanged, so the caller must have filled it in completely, size
                // included.
                ZVIVS_IDS_WARN("Set md skip frames:%d\n", rd32(prm, 16));
                rc = ZVIVS_ALG_MOTDECT_Control(h->lib, ZVIVS_ALG_CMD_SKIP_FRAME, c->param);
                if (rc != 0)
                    ZVIVS_IDS_WARN("Set md skip frames failed, status:%d\n", rc);
                else
                    ZVIVS_IDS_WARN("Set md skip frames success\n");
                break;
            default:
                ZVIVS_IDS_INFO("input cmd type error \n");
                break;
        }
    } else if (c->kind == ZVIVS_SDK_ALG_CTRL_FLUSH) {
        // For a flush, the command field carries the camera number instead of an operation: cmd 3
        // flushes camera 3. It goes at offset 4, after the record size.
        uint8_t rec[128];
        memset(rec, 0, sizeof(rec));
        wr32(rec, 0, 128);
        wr32(rec, 4, (int32_t)c->cmd);
        rc = ZVIVS_ALG_MOTDECT_Control(h->lib, ZVIVS_ALG_CMD_FLUSH, rec);
        if (rc != 0)
            ZVIVS_IDS_ERR("camera_id:%d pObj:%p algHandle:%p flush data failed, status: %d\n",
                          (int)c->cmd, (void*)h, h->lib, rc);
        else
            ZVIVS_IDS_WARN("camera_id:%d pObj:%p algHandle:%p flush data successfully\n",
                           (int)c->cmd, (void*)h, h->lib);
    } else if (c->kind == ZVIVS_SDK_ALG_CTRL_SOLU_FUNC) {
        rc = ZVIVS_ALG_MOTDECT_Control(h->lib, ZVIVS_ALG_CMD_CONFIG_SOLUTION_FUNCTION, c->param);
        if (rc != 0)
            ZVIVS_IDS_WARN("md config solution func control failed, status: %d\n", rc);
        else
            ZVIVS_IDS_WARN("md config solution func control success\n");
    }
    if (rc < 0) ZVIVS_IDS_INFO("Control error, status: %d\n", rc);
    return 0;
}

// The handle is gone after this call even when the library reports an error; the status is
// returned for information and the call must not be repeated.
int32_t ZVIVS_SDK_ALG_MD_V1_Delete(void* handle) {
    if (!handle) {
        ZVIVS_IDS_ERR("parameter hndl is NULL\n");
        return ZVIVS_VDS_EPARAM;
    }
    Handle* h = static_cast<Handle*>(handle);
    int32_t rc = ZVIVS_ALG_MOTDECT_Release(h->lib);
    if (rc != 0)
        ZVIVS_IDS_ERR("Release motion detection alg failed, status:%d\n", rc);
    else
        ZVIVS_IDS_INFO("Release motion detection alg alghandle:%p success\n", h->lib);
    // Release has already been called above to obtain its status, so the pointer is cleared to
    // keep releaseHandle from calling it a second time.
    h->lib = nullptr;
    releaseHandle(h);
    return rc;
}

}  // extern "C"

// The entries are positional, so their order must match the members of zvivs_sdk_alg_ops_t. The
// link module picks up this table in its ModuleInit and reaches the bridge only through it.
const zvivs_sdk_alg_ops_t MD_V1 = {
    ZVIVS_SDK_ALG_MD_V1_Create, ZVIVS_SDK_ALG_MD_V1_Process, ZVIVS_SDK_ALG_MD_V1_Control,
    ZVIVS_SDK_ALG_MD_V1_Delete, ZVIVS_SDK_ALG_MD_V1_Init,    ZVIVS_SDK_ALG_MD_V1_DeInit,
};
