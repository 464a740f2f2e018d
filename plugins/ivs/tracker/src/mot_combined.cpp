// The combined tracker: one handle over the MOT core, the key-frame selector and the quality
// filter, every record carved from the caller's block, and the flat interface in front of it.
#include <cjson/cJSON.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "plugins/ivs/tracker/src/mot_json.h"
#include "plugins/ivs/tracker/src/mot_keyframe.h"
#include "plugins/ivs/tracker/src/mot_log.h"
#include "plugins/ivs/tracker/src/mot_modules.h"
#include "plugins/ivs/tracker/src/mot_qaf.h"
#include "plugins/ivs/tracker/zvivs_alg_mot.h"
#include "shared/vds/zvivs_vds_api.h"

namespace zvmot {

// Settings that decide which stages run. readEnviro fills it once during creation, and afterwards
// the sub-records hold pointers to the same instance, so a change to a switch through the handle
// is seen by every holder.
struct cmot_sys_enviro_t {
    uint64_t reserved[3];
    uint32_t alg_type;
    uint32_t alg_sub_type;
    uint32_t alg_kf_enable;
    uint32_t alg_qaf_enable;
};

// The filters are reached through untyped handles and untyped create records, which lets one slot
// type serve both the key-frame selector and the quality filter.
typedef int32_t (*sub_create_fn)(void** out, const void* create);
typedef int32_t (*sub_control_fn)(void* handle, int32_t cmd, void* prm);

// Slot for the MOT core: its handle, the private copy of the create parameters and the entry
// points. mot_handle is null before creation and again after a successful release, and coreCheck
// relies on that to refuse a dead tracker.
struct cmot_dec_mot_t {
    uint32_t reserved;
    cmot_sys_enviro_t* env;
    mot_handle_t* mot_handle;
    zvivs_alg_mot_create_t* create;
    uint32_t reserved1[2];
    int32_t (*MOT_Create)(mot_handle_t**, const zvivs_alg_mot_create_t*);
    int32_t (*MOT_Control)(mot_handle_t*, int32_t, void*);
    int32_t (*MOT_Release)(mot_handle_t*);
};

// One layout for both filters. Each instance fills just one of ProcessKf and ProcessQaf; the other
// stays null because carve zeroes the block, so a slot must be driven through the call that
// matches its filter.
struct cmot_dec_filter_t {
    uint32_t reserved;
    cmot_sys_enviro_t* env;
    void* handle;
    void* create;
    zvivs_alg_mem_cfg_t* mem_cfg;
    // Scratch for the process records, reinterpreted as the filter's own input type on each frame.
    // Being part of the handle, they are shared by all calls on it: two frames processed at once
    // on one handle would overwrite each other's input.
    uint8_t in[128];
    uint8_t out[128];
    uint8_t reserved1[16];
    sub_create_fn Create;
    sub_control_fn Control;
    int32_t (*ProcessKf)(void*, const void*, void*);
    int32_t (*ProcessQaf)(void*, const void*, void*, const void*);
    int32_t (*Release)(void*);
};

// Root record that callers hold as an opaque pointer. It lies inside the caller's heap block
// together with everything it points to here, so that block must stay in place and untouched for
// as long as the handle is used. The two filter pointers stay null when their stage was off at
// creation.
struct cmot_sys_handle {
    uint32_t reserved;
    cmot_sys_enviro_t* enviro;
    cmot_dec_mot_t* cmot_dec_core_mot;
    cmot_dec_filter_t* cmot_dec_kf;
    cmot_dec_filter_t* cmot_dec_qaf;
};

// Fixed block sizes, each at least as large as the record it holds. ZV_BALG_CMOT_Create carves
// with the same constants that CalcMemSize adds up, so a record that outgrows its block must have
// its constant raised here and not at one of the two places alone.
constexpr uint32_t kHandleBlock = 64, kEnvBlock = 64, kCoreBlock = 128, kCoreCreate = 256,
                   kKfBlock = 384, kKfCreate = 256, kKfMem = 64, kQafBlock = 384, kQafCreate = 128,
                   kQafMem = 64;
static_assert(sizeof(cmot_sys_handle) <= kHandleBlock, "handle block");
static_assert(sizeof(cmot_sys_enviro_t) <= kEnvBlock, "environment block");
static_assert(sizeof(cmot_dec_mot_t) <= kCoreBlock, "core slot block");
static_assert(sizeof(zvivs_alg_mot_create_t) <= kCoreCreate, "core create block");
static_assert(sizeof(cmot_dec_filter_t) <= kKfBlock && sizeof(cmot_dec_filter_t) <= kQafBlock,
              "filter slot block");
static_assert(sizeof(kf_create_t) <= kKfCreate, "key-frame create block");
static_assert(sizeof(qaf_create_t) <= kQafCreate, "quality create block");
static_assert(sizeof(zvivs_alg_mem_cfg_t) <= kKfMem, "memory configuration block");
// The sum covers both filters even when they are switched off: 64 + 64 + 128 + 256 for the root,
// settings and core, 384 + 256 + 64 for key frames and 384 + 128 + 64 for quality give 1792.
constexpr uint32_t kOwnRecords = kHandleBlock + kEnvBlock + kCoreBlock + kCoreCreate + kKfBlock +
                                 kKfCreate + kKfMem + kQafBlock + kQafCreate + kQafMem;
static_assert(kOwnRecords == 1792, "the combined tracker's own records take 1792 bytes");

// Only null and empty strings are refused here; whether the file can be opened shows later, in
// mot_json_open.
static bool validPath(const char* p) {
    return p && p[0] != '\0';
}

// Merges three sources in rising priority: built-in defaults, the JSON file, the create
// parameters. CalcMemSize passes warn as true and creation passes false, so the chosen settings
// are logged during sizing and not a second time. A file that cannot be opened is an error, not a
// reason to go on with the defaults.
static int32_t readEnviro(cmot_sys_enviro_t* env, const zvivs_alg_mot_create_t* prm, bool warn) {
    std::memset(env, 0, sizeof(*env));
    env->alg_type = 1;
    env->alg_sub_type = 0;
    mot_json_doc_t doc;
    int32_t rc = mot_json_open(prm->cfg_path, &doc, nullptr);
    if (rc != 0) {
        if (warn) MOT_LOGE("CMOT_Sys_ParserJson2Enviro envs error! ret is %d!\n", rc);
        MOT_LOGE("CMOT_Sys_MOT_Enviro_SetParam error! ret is %d!\n", rc);
        return rc;
    }
    uint8_t b;
    int32_t v;
    // A key that is not read leaves the earlier value standing, which is why the record is zeroed
    // and given its defaults before the file is opened.
    if (mot_json_switch(doc.common, "EnableKf", &b)) env->alg_kf_enable = b;
    if (mot_json_switch(doc.common, "EnableQaf", &b)) env->alg_qaf_enable = b;
    // File values are forced into range: an AlgorithomType of 9 becomes 6 and -2 becomes 0. The
    // odd spelling is the key that is looked up, so correcting it here would stop existing files
    // from matching.
    if (mot_json_int(doc.common, "AlgorithomType", &v))
        env->alg_type = static_cast<uint32_t>(mot_clamp(v, 0, 6));
    if (mot_json_int(doc.common, "AlgorithmSubType", &v))
        env->alg_sub_type = static_cast<uint32_t>(mot_clamp(v, 0, 1024));
    mot_json_close(&doc);
    const mot_create_ext_t* ext = prm->create_ext;
    // Both switches are set from the create parameters without conditions, so the caller decides
    // which filters exist whatever the file says. Key frames need the whole chain of extension,
    // kf_param and a nonzero enable; a null anywhere in it means off.
    env->alg_kf_enable = (ext && ext->kf_param && ext->kf_param->enable) ? 1 : 0;
    env->alg_qaf_enable = prm->alg_qaf_enable ? 1 : 0;
    // A positive type from the caller wins over the file, and zero or less means "not given". With
    // 6 from the file and 3 from the caller the result is 3. The caller's value is taken as it is,
    // without the clamp applied to the file's.
    if (prm->alg_type > 0) {
        if (warn)
            MOT_LOGW("using alg_mot_prm->alg_type:%d, not json_alg_type:%d\n", prm->alg_type,
                     static_cast<int>(env->alg_type));
        env->alg_type = static_cast<uint32_t>(prm->alg_type);
    }
    if (warn)
        MOT_LOGW("cmot_env alg_type:%d, alg_sub_type:%d, alg_kf_enable:%d, alg_qaf_enable:%d\n",
                 static_cast<int>(env->alg_type), static_cast<int>(env->alg_sub_type),
                 static_cast<int>(env->alg_kf_enable), static_cast<int>(env->alg_qaf_enable));
    return 0;
}

// Asks the key-frame module how much heap it needs, without creating anything: the null handle
// makes this a pure query on a temporary create record. No parameters or zero object types give
// size 0 and success.
static int32_t keyframeSize(const zvivs_alg_mot_create_t* prm, uint32_t* size) {
    *size = 0;
    const mot_kf_param_t* kf = prm->create_ext ? prm->create_ext->kf_param : nullptr;
    if (!kf || kf->obj_type_num == 0) return 0;
    kf_create_t kc;
    std::memset(&kc, 0, sizeof(kc));
    zvivs_alg_mem_cfg_t mc;
    std::memset(&mc, 0, sizeof(mc));
    kc.kf_param = kf;
    kc.max_trk_obj_num = static_cast<int32_t>(prm->max_trk_obj_num);
    kc.image_info = prm->image_info;
    kc.mem_cfg = &mc;
    // The same mc is reachable twice, through the create record and as the place for the answer;
    // the heap size is read back from it after the call.
    kf_mem_prm_t mp{&kc, &mc};
    int32_t rc = ZV_KEYFRAME_ConfigUpdate(nullptr, ZVIVS_ALG_CMD_MEM, &mp);
    if (rc < 0) {
        MOT_LOGE("ZVIVS_ALG_KEYFRAME_Control Call ZVIVS_ALG_CMD_MEM Failed! ret_code:%d!\n", rc);
        MOT_LOGE("CMOT_Sys_KeyFrame_CalcMemSize Failed! ret_code=%d!\n", rc);
        return rc;
    }
    *size = align64(mc.heap_size);
    return 0;
}

// Answers the memory query that comes before creation. The caller allocates the reported heap_size
// and passes the block to create, so each piece carved there has to be counted here. The same
// parameters and the same JSON file must be used for both steps, since the sizes of the core and
// the key-frame selector depend on them.
static int32_t CalcMemSize(zvivs_alg_mot_mem_prm_t* p) {
    if (!p || !p->create_prm || !p->mem_cfg) return MOT_RET_INVALID_PRM;
    const zvivs_alg_mot_create_t* prm = p->create_prm;
    if (!validPath(prm->cfg_path)) {
        MOT_LOGE("alg_mot_prm->cfg_path :%s is not valid! ret_code:%d!\n",
                 prm->cfg_path ? prm->cfg_path : "(null)", MOT_RET_INVALID_PRM);
        return MOT_RET_INVALID_PRM;
    }
    cmot_sys_enviro_t env;
    int32_t rc = readEnviro(&env, prm, true);
    if (rc != 0) return rc;
    zvivs_alg_mem_cfg_t core;
    std::memset(&core, 0, sizeof(core));
    // The core writes its need into a local configuration, so the caller's mem_cfg is touched only
    // once the whole sum is known and stays unchanged on any error.
    zvivs_alg_mot_mem_prm_t cp{0, prm, &core};
    rc = MOT_Control(nullptr, ZVIVS_ALG_CMD_MEM, &cp);
    if (rc != 0) {
        MOT_LOGE("ZV_MOT_Control Call ZVIVS_ALG_CMD_MEM Failed! ret_code:%d!\n", rc);
        return rc;
    }
    const uint32_t mot = align64(core.heap_size);
    uint32_t kf = 0;
    // The key-frame heap counts only when the stage is on; its records are already part of
    // kOwnRecords either way.
    if (env.alg_kf_enable && (rc = keyframeSize(prm, &kf)) != 0) return rc;
    // Fixed reserve on top of the counted pieces. With 1000000 bytes for the core and no key-frame
    // heap, the sum before alignment is 1000000 + 1792 + 1024 = 1002816.
    const uint32_t forced = 1024;
    const uint32_t total = align64(uint64_t(mot) + kOwnRecords + kf + forced);
    if (MOT_LOG_ON(3)) {
        MOT_LOGI("[mem_calc] ******************** memory  statistics ********************\n");
        MOT_LOGI("[mem_calc] cmot_sys_handle memsize: %u byte\n", kHandleBlock);
        MOT_LOGI("[mem_calc]     handle_enviro memsize: %u byte\n", kEnvBlock);
        MOT_LOGI("[mem_calc]     handle_core memsize: %u byte\n", kCoreBlock);
        MOT_LOGI("[mem_calc]         core_create memsize: %u byte\n", kCoreCreate);
        MOT_LOGI("[mem_calc]     handle_keyframe memsize: %u byte\n", kKfBlock);
        MOT_LOGI("[mem_calc]         keyframe_create memsize: %u byte\n", kKfCreate);
        MOT_LOGI("[mem_calc]         keyframe_memcfg memsize: %u byte\n", kKfMem);
        MOT_LOGI("[mem_calc]     handle_qaf memsize: %u byte\n", kQafBlock);
        MOT_LOGI("[mem_calc]         qaf_create memsize: %u byte\n", kQafCreate);
        MOT_LOGI("[mem_calc]         qaf_memcfg memsize: %u byte\n", kQafMem);
        MOT_LOGI("[mem_calc]     mot memsize: %u byte\n", mot);
        MOT_LOGI("[mem_calc]     keyframe memsize: %u byte\n", kf);
        MOT_LOGI("[mem_calc]     qaf memsize: %u byte\n", 0u);
        MOT_LOGI("[mem_calc]     forced memsize: %u byte\n", forced);
        MOT_LOGI("[mem_calc]     align memsize: %u byte\n", total);
        MOT_LOGI("ZV_BALG_CMOT_CalcMemSize total_mem_size %u byte, about %.2fMb \n", total,
                 total / 1048576.0);
        MOT_LOGI("[mem_calc] ******************** memory  statistics end ********************\n");
    }
    p->mem_cfg->byte_size = 48;
    p->mem_cfg->heap_size = total;
    return 0;
}

// Takes the next block from the pool and clears it. The clearing matters: later checks treat a
// null handle or a null filter pointer as "not created", which holds only if fresh records start
// as zeros. Null comes back when the pool has no block to give, and the callers test for it.
static void* carve(MOT_MemPool* pool, uint32_t block, const char* label) {
    void* p = MemAlloc(pool, block, "ZV_BALG_CMOT_Create", __LINE__);
    if (p) {
        std::memset(p, 0, block);
        MOT_LOGI("[mem_create] %s memsize: %u byte\n", label, block);
    }
    return p;
}

// Builds the tracker inside the caller's block in a fixed order: settings, root, core slot, core,
// then the optional filters. Each module gets the rest of the block as its heap, and the position
// then moves on by the size the module reports. On failure, modules already created are released
// in reverse order and *out is left alone; the block itself still belongs to the caller.
static int32_t ZV_BALG_CMOT_Create(cmot_sys_handle** out, const zvivs_alg_mot_create_t* prm) {
    if (!prm) {
        MOT_LOGE("ZV_BALG_CMOT_Create alg_mot_prm is NULL!\n");
        return MOT_RET_INVALID_PRM;
    }
    if (!prm->mem_cfg.heap_addr || prm->mem_cfg.heap_size == 0) {
        MOT_LOGE("Invalid input memory param: heap_addr %p, heap_size %d\n", prm->mem_cfg.heap_addr,
                 static_cast<int>(prm->mem_cfg.heap_size));
        return MOT_RET_INVALID_PRM;
    }
    // The pool is a local cursor over the block and is gone after creation, so nothing can be
    // carved for this tracker later. The records survive because they lie in the block and not in
    // the pool object.
    MOT_MemPool pool;
    MOT_MemPoolInit(&pool, prm->mem_cfg.heap_addr, prm->mem_cfg.heap_size);
    MOT_LOGI("[mem_create] ******************** memory  allocation ********************\n");
    MOT_LOGI("[mem_create] align memsize: %u byte\n", pool.used);
    // The settings come first because they decide which of the later blocks are carved at all, and
    // because a bad configuration file then ends creation before any module exists to be released.
    auto* env = static_cast<cmot_sys_enviro_t*>(carve(&pool, kEnvBlock, "handle_enviro"));
    if (!env) return MOT_RET_INVALID_PRM;
    int32_t rc = readEnviro(env, prm, false);
    if (rc != 0) return rc;
    auto* h = static_cast<cmot_sys_handle*>(carve(&pool, kHandleBlock, "cmot_sys_handle"));
    auto* core = static_cast<cmot_dec_mot_t*>(carve(&pool, kCoreBlock, "handle_core"));
    if (!h || !core) return MOT_RET_INVALID_PRM;
    h->enviro = env;
    h->cmot_dec_core_mot = core;
    core->env = env;
    MOT_LOGW("[WARN_INFO] MOT_FUNC_CREATE:ZV_MOT_Create\n");
    core->MOT_Create = MOT_Create;
    core->MOT_Control = MOT_Control;
    core->MOT_Release = MOT_Release;
    // The core gets its own copy of the parameters because its heap address and size must differ
    // from the caller's. The copy is shallow: pointers inside it still lead to the caller's data.
    core->create = static_cast<zvivs_alg_mot_create_t*>(carve(&pool, kCoreCreate, "core_create"));
    if (!core->create) return MOT_RET_INVALID_PRM;
    *core->create = *prm;
    // The core carves from the rest of the block; what follows it starts behind the size the
    // core announces, so a short block fails in the core's own carving.
    core->create->mem_cfg.heap_addr = pool.base + pool.used;
    core->create->mem_cfg.heap_size = pool.size - pool.used;
    rc = core->MOT_Create(&core->mot_handle, core->create);
    if (rc != 0) {
        MOT_LOGE("dec_mot->MOT_Create Failed, ret:%d\n", rc);
        return rc;
    }
    zvivs_alg_mem_cfg_t coreMem;
    std::memset(&coreMem, 0, sizeof(coreMem));
    // The core was given all the remaining space, so its real share has to be asked for
    // separately. The query uses the caller's parameters and a null handle, exactly as CalcMemSize
    // does, and so yields the figure that was budgeted.
    zvivs_alg_mot_mem_prm_t cp{0, prm, &coreMem};
    rc = core->MOT_Control(nullptr, ZVIVS_ALG_CMD_MEM, &cp);
    if (rc != 0) {
        MOT_LOGE("dec_mot->MOT_Control ZVIVS_ALG_CMD_MEM Failed, ret:%d\n", rc);
        core->MOT_Release(core->mot_handle);
        return rc;
    }
    // Moves the cursor past the core's heap by hand, since the core carved through its own view of
    // the block. Without this step the key-frame and quality records would be laid over the core's
    // live data.
    pool.used += align64(coreMem.heap_size);
    if (env->alg_kf_enable) {
        auto* kf = static_cast<cmot_dec_filter_t*>(carve(&pool, kKfBlock, "handle_keyframe"));
        auto* kc = static_cast<kf_create_t*>(carve(&pool, kKfCreate, "keyframe_create"));
        auto* km = static_cast<zvivs_alg_mem_cfg_t*>(carve(&pool, kKfMem, "keyframe_memcfg"));
        // From here on the core exists, so each failing exit has to release it first.
        if (!kf || !kc || !km) {
            core->MOT_Release(core->mot_handle);
            return MOT_RET_INVALID_PRM;
        }
        kf->env = env;
        kf->create = kc;
        kf->mem_cfg = km;
        kf->Create = ZV_KEYFRAME_Create;
        kf->Control = ZV_KEYFRAME_ConfigUpdate;
        kf->ProcessKf = ZV_KEYFRAME_Process;
        kf->Release = ZV_KEYFRAME_Release;
        // Only the pointer is stored, so the key-frame module is handed the caller's own parameter
        // record and not a copy.
        kc->kf_param = prm->create_ext ? prm->create_ext->kf_param : nullptr;
        kc->image_info = prm->image_info;
        kc->max_trk_obj_num = static_cast<int32_t>(prm->max_trk_obj_num);
        kc->platform = prm->platform;
        kc->mem_cfg = km;
        km->byte_size = 48;
        // Must be read after the three carves above, so that the selector's heap starts behind its
        // own records. As with the core, it is offered everything that is left.
        km->heap_addr = pool.base + pool.used;
        km->heap_size = pool.size - pool.used;
        rc = kf->Create(&kf->handle, kc);
        if (rc != 0) {
            MOT_LOGE("dec_kf->KF_Create Failed, ret:%d\n", rc);
            core->MOT_Release(core->mot_handle);
            return rc;
        }
        // Same pattern as for the core: create first, then ask for the size, then move the cursor,
        // so that the quality records land behind the selector's heap.
        zvivs_alg_mem_cfg_t kmem;
        std::memset(&kmem, 0, sizeof(kmem));
        kf_mem_prm_t mp{kc, &kmem};
        rc = kf->Control(nullptr, ZVIVS_ALG_CMD_MEM, &mp);
        if (rc != 0) {
            MOT_LOGE("dec_kf->KF_Control ZVIVS_ALG_CMD_MEM Failed, ret:%d\n", rc);
            kf->Release(kf->handle);
            core->MOT_Release(core->mot_handle);
            return rc;
        }
        pool.used += align64(kmem.heap_size);
        // Linked into the root only once creation and sizing have both succeeded. The error paths
        // of the quality filter below therefore use this pointer as the test for whether there is
        // a selector to release.
        h->cmot_dec_kf = kf;
    }
    if (env->alg_qaf_enable) {
        auto* qf = static_cast<cmot_dec_filter_t*>(carve(&pool, kQafBlock, "handle_qaf"));
        auto* qc = static_cast<qaf_create_t*>(carve(&pool, kQafCreate, "qaf_create"));
        // This configuration stays zeroed: unlike the other two modules, the quality filter is
        // given no heap from the block, which matches the 0 bytes reported for it in CalcMemSize.
        auto* qm = static_cast<zvivs_alg_mem_cfg_t*>(carve(&pool, kQafMem, "qaf_memcfg"));
        if (!qf || !qc || !qm) {
            if (h->cmot_dec_kf) h->cmot_dec_kf->Release(h->cmot_dec_kf->handle);
            core->MOT_Release(core->mot_handle);
            return MOT_RET_INVALID_PRM;
        }
        qf->env = env;
        qf->create = qc;
        qf->mem_cfg = qm;
        qf->Create = QAF_Create;
        qf->Control = QAF_Control;
        qf->ProcessQaf = QAF_Process;
        qf->Release = QAF_Release;
        // Equals the size of the carved block, kQafCreate; the process records carry the size of
        // their 128-byte buffers in the same way.
        qc->size = 128;
        qc->word = 20;
        qc->platform = prm->platform;
        qc->model_path = prm->model_path;
        qc->mem_cfg = qm;
        qc->zero = 0;
        qc->is_mot_input = 1;
        qc->model_key = prm->create_ext ? prm->create_ext->model_key : nullptr;
        rc = qf->Create(&qf->handle, qc);
        if (rc != 0) {
            MOT_LOGE("dec_qaf->QAF_Create Failed, ret:%d\n", rc);
            if (h->cmot_dec_kf) h->cmot_dec_kf->Release(h->cmot_dec_kf->handle);
            core->MOT_Release(core->mot_handle);
            return rc;
        }
        h->cmot_dec_qaf = qf;
    }
    MOT_LOGI("[mem_create] ******************** memory  allocation end ********************\n");
    MOT_LOGW("[CMOT_ENV_INFO] alg_type: %d alg_sub_type: %d alg_qaf_enable: %d alg_kf_enable: %d\n",
             static_cast<int>(env->alg_type), static_cast<int>(env->alg_sub_type),
             static_cast<int>(env->alg_qaf_enable), static_cast<int>(env->alg_kf_enable));
    *out = h;
    return 0;
}

// Guard for commands that need a live core. It tests root, slot and core handle in that order, as
// each test reads through the pointer checked before it.
static int32_t coreCheck(cmot_sys_handle* h) {
    if (!h) {
        MOT_LOGE("cmot_handle is NULL!\n");
        return ZVIVS_ALG_RET_ERROR_INVALID_HANDLE;
    }
    if (!h->cmot_dec_core_mot) {
        MOT_LOGE("cmot_handle->cmot_dec_core_mot is NULL!\n");
        return ZVIVS_ALG_RET_ERROR_INVALID_HANDLE;
    }
    if (!h->cmot_dec_core_mot->mot_handle) {
        MOT_LOGE("dec_mot->mot_handle is NULL!\n");
        return ZVIVS_ALG_RET_ERROR_INVALID_HANDLE;
    }
    return 0;
}

// Rewrites a newer picture description in the older form the quality filter takes. Buffer
// addresses are passed on, not pixels, so the result is usable only while the source buffers are.
static void picV1FromV2(const zvivs_pic_v2_t* p, zvivs_pic_t* v1) {
    std::memset(v1, 0, sizeof(*v1));
    // Copies the first 32 bytes in one go, which relies on both structures starting with the same
    // eight 32-bit fields in the same order. Changing the head of either one breaks this silently.
    // The named assignments below come after the copy so that their values stand.
    std::memcpy(&v1->image_info, p, 8 * sizeof(int32_t));
    v1->image_info.start_x = p->start_x;
    v1->image_info.start_y = p->start_y;
    v1->image_info.index = static_cast<int32_t>(p->index);
    v1->buffer_addr1 = p->buffer_addr1;
    v1->buffer_addr2 = p->buffer_addr2;
    v1->timestamp_low = 0;
    v1->timestamp_high = 0;
    // The host's own word travels with the picture; the filter reads pixels only.
    v1->priv = static_cast<int32_t*>(p->priv);
}

// Runs one frame through the stages in order: core, key-frame selector, quality filter. The core
// goes first because both filters work on the ot_output it was given. The first stage that fails
// ends the call with its code, and the stages after it do not run.
static int32_t ProcessFrame(cmot_sys_handle* h, int32_t cmd, mot_multifused_process_t* prm) {
    int32_t rc;
    if (!h) {
        MOT_LOGE("cmot_handle is NULL!\n");
        return ZVIVS_ALG_RET_ERROR_INVALID_HANDLE;
    }
    if (!prm) {
        MOT_LOGE("prm is NULL!\n");
        return MOT_RET_INVALID_PRM;
    }
    if ((rc = coreCheck(h)) != 0) return rc;
    cmot_dec_mot_t* core = h->cmot_dec_core_mot;
    rc = core->MOT_Control(core->mot_handle, cmd, prm);
    if (rc < 0) {
        MOT_LOGE("dec_mot->MOT_Control cmd:%d Failed, ret:%d\n", cmd, rc);
        return rc;
    }
    // Three outcomes of the core are kept apart: negative is an error, positive is handed to the
    // caller unchanged with the filters skipped, and only 0 lets the filters run.
    if (rc > 0) return rc;
    cmot_sys_enviro_t* env = h->enviro;
    if (!env) return 0;
    if (env->alg_kf_enable) {
        if (!h->cmot_dec_kf) {
            MOT_LOGE("cmot_handle->cmot_dec_kf is NULL!\n");
            return ZVIVS_ALG_RET_ERROR_INVALID_HANDLE;
        }
        cmot_dec_filter_t* kf = h->cmot_dec_kf;
        if (!kf->handle) {
            MOT_LOGE("cmot_dec_kf->alg_kf_handle is NULL!\n");
            return ZVIVS_ALG_RET_ERROR_INVALID_HANDLE;
        }
        // Cleared on each frame so that fields not set here read as zero and nothing is carried
        // over from the previous frame.
        std::memset(kf->in, 0, sizeof(kf->in));
        std::memset(kf->out, 0, sizeof(kf->out));
        auto* in = reinterpret_cast<kf_process_in_t*>(kf->in);
        in->size = 128;
        in->mot_output = prm->ot_output;
        MOT_LOGI("cmot_dec_kf->KF_Process!!!\n");
        rc = kf->ProcessKf(kf->handle, kf->in, kf->out);
        if (rc != 0) {
            MOT_LOGE("cmot_dec_kf->KF_Process cmd:%d Failed, ret:%d\n", cmd, rc);
            return rc;
        }
    }
    if (env->alg_qaf_enable) {
        if (!h->cmot_dec_qaf) {
            MOT_LOGE("cmot_handle->cmot_dec_qaf is NULL!\n");
            return ZVIVS_ALG_RET_ERROR_INVALID_HANDLE;
        }
        cmot_dec_filter_t* qf = h->cmot_dec_qaf;
        if (!qf->handle) {
            MOT_LOGE("cmot_handle->alg_qaf_handle is NULL!\n");
            return ZVIVS_ALG_RET_ERROR_INVALID_HANDLE;
        }
        // Only the quality filter needs the picture itself, so the image is checked here and not
        // for the whole function; without this stage the wrapper never looks at it.
        if (!prm->ot_input || !prm->ot_input->image) {
            MOT_LOGE("ot_input->ot_input is NULL!\n");
            return ZVIVS_ALG_RET_ERROR_INVALID_HANDLE;
        }
        std::memset(qf->in, 0, sizeof(qf->in));
        std::memset(qf->out, 0, sizeof(qf->out));
        // The converted picture lives on this stack frame, and its address goes into the input
        // record. The pointer is good for this one call only, so nothing may read it from qf->in
        // afterwards.
        zvivs_pic_t v1;
        picV1FromV2(static_cast<const zvivs_pic_v2_t*>(prm->ot_input->image), &v1);
        auto* in = reinterpret_cast<qaf_process_in_t*>(qf->in);
        in->size = 128;
        in->image = &v1;
        in->vds_mot_output = prm->ot_output;
        // A null output record is passed, so the quality stage's only channel here is what it is
        // given through the input, including ot_output.
        rc = qf->ProcessQaf(qf->handle, qf->in, nullptr, &v1);
        if (rc != 0) {
            MOT_LOGE("cmot_dec_qaf->QAF_Process cmd:%d Failed, ret:%d\n", cmd, rc);
            return rc;
        }
    }
    return 0;
}

// Builds the version text on first use and returns a pointer to static storage, which callers must
// neither free nor modify. The text reads "mot-1.0.0-", then the compile date and time, then "-0".
static const char* combinedVersion() {
    static char text[96];
    static std::atomic<int> done{0};
    if (!done.load(std::memory_order_acquire)) {
        std::snprintf(text, sizeof(text), "%s-%d.%d.%d-%s %s-%d", "mot", 1, 0, 0, __DATE__,
                      __TIME__, 0);
        done.store(1, std::memory_order_release);
    }
    return text;
}

// Routes each command by what it needs: some work without a tracker, some go straight to the core,
// and frame processing and key-frame control are handled here. prm is cast according to cmd alone,
// so a wrong pairing of the two cannot be noticed.
static int32_t Dispatch(cmot_sys_handle* h, int32_t cmd, void* prm) {
    int32_t rc;
    switch (cmd) {
        // Served without a handle, since the answer is needed before a tracker can be created.
        case ZVIVS_ALG_CMD_MEM:
            return CalcMemSize(static_cast<zvivs_alg_mot_mem_prm_t*>(prm));
        case ZVIVS_ALG_CMD_GET_VERSION:
            if (!prm) {
                MOT_LOGE("prm cannot be NULL\n");
                return MOT_RET_INVALID_PRM;
            }
            // A live core reports its own version; without one the combined tracker's text is
            // returned, so the command also works with a null handle.
            if (h && h->cmot_dec_core_mot && h->cmot_dec_core_mot->mot_handle)
                return h->cmot_dec_core_mot->MOT_Control(h->cmot_dec_core_mot->mot_handle, cmd,
                                                         prm);
            static_cast<zvivs_alg_mot_version_t*>(prm)->version = combinedVersion();
            return 0;
        case ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC:
        case ZVIVS_ALG_CMD_MOT_GET_DEFAULT_THRESHOLD:
            // Passes a null handle on purpose even if the caller supplied one: these commands
            // address the module as a whole and not one tracker.
            return MOT_Control(nullptr, cmd, prm);
        case ZVIVS_ALG_CMD_FLUSH:
        case ZVIVS_ALG_CMD_SET_SCENE:
        case ZVIVS_ALG_CMD_SET_REGION:
        case ZVIVS_ALG_UPDATE_IMAGE_INFO:
        case ZVIVS_ALG_CMD_REG_TRANS_DATA_CALLBACK:
        case ZVIVS_ALG_CMD_SET_PARKING_REGION_RULE:
        case ZVIVS_ALG_CMD_CONFIG_SOLUTION_FUNCTION:
        case ZVIVS_ALG_CMD_MOT_CLEAR_TARGETS:
        case ZVIVS_ALG_CMD_MOT_UPDATE_INFO:
        case ZVIVS_ALG_CMD_MOT_ITS_SET_PARAM:
        case ZVIVS_ALG_CMD_MOT_REG_CONVERT_CALLBACK:
        case ZVIVS_ALG_CMD_MOT_CLOSE_UNBOUND_OBJS:
        case ZVIVS_ALG_CMD_MOT_GET_ALG_TYPE:
            // These commands belong entirely to the core, and its result is returned unchanged,
            // positive values included; only negative ones are logged as failures.
            if ((rc = coreCheck(h)) != 0) return rc;
            rc = h->cmot_dec_core_mot->MOT_Control(h->cmot_dec_core_mot->mot_handle, cmd, prm);
            if (rc < 0) MOT_LOGE("dec_mot->MOT_Control cmd:%d Failed, ret:%d\n", cmd, rc);
            return rc;
        case ZVIVS_ALG_CMD_MOT_MULTIFUSED_PROCESS:
        case ZVIVS_ALG_CMD_MOT_FUSED_PROCESS:
            return ProcessFrame(h, cmd, static_cast<mot_multifused_process_t*>(prm));
        case ZVIVS_ALG_CMD_MOT_KEYFRAME_CONTROL: {
            if (!h) {
                MOT_LOGE("cmot_handle cannot be NULL ret_code:%d\n",
                         ZVIVS_ALG_RET_ERROR_INVALID_HANDLE);
                return ZVIVS_ALG_RET_ERROR_INVALID_HANDLE;
            }
            if (!prm) {
                MOT_LOGE("prm cannot be NULL ret_code:%d\n", MOT_RET_INVALID_PRM);
                return MOT_RET_INVALID_PRM;
            }
            // Control works on a selector that already exists. If key frames were off at creation
            // there is no slot and no heap for one, so the command is refused and cannot switch
            // the stage on afterwards.
            if (!h->cmot_dec_kf) {
                MOT_LOGE("cmot_handle->cmot_dec_kf is NULL! ret_code:%d\n",
                         ZVIVS_ALG_RET_ERROR_INVALID_HANDLE);
                return ZVIVS_ALG_RET_ERROR_INVALID_HANDLE;
            }
            if (!h->cmot_dec_kf->handle) {
                MOT_LOGE("dec_kf->alg_kf_handle is NULL! ret_code:%d\n",
                         ZVIVS_ALG_RET_ERROR_INVALID_HANDLE);
                return ZVIVS_ALG_RET_ERROR_INVALID_HANDLE;
            }
            cmot_dec_filter_t* kf = h->cmot_dec_kf;
            const auto* p = static_cast<const mot_kf_param_t*>(prm);
            rc = kf->Control(kf->handle, ZVIVS_ALG_CMD_KEYFRAME_CONFIG_UPDATE, prm);
            // ProcessFrame tests this flag on each frame, so the change takes effect with the next
            // one. It is set whatever the configuration update returned.
            h->enviro->alg_kf_enable = p->enable ? 1 : 0;
            if (p->enable) return rc;
            // Switching off takes a second command to the module, and the caller then gets the
            // result of that one. When switching on, the result of the configuration update is
            // returned.
            return kf->Control(kf->handle, ZVIVS_ALG_CMD_KEYFRAME_ENABLE, prm);
        }
        default:
            MOT_LOGE("Unsupported CMD type:%d\n", cmd);
            return ZVIVS_ALG_RET_ERROR_UNSUPPORTED_CMD;
    }
}

// Shuts the modules down in the order core, key-frame selector, quality filter, and stops at the
// first failure. No memory is freed here: the records lie in the caller's block, which the caller
// may reuse or free once this has succeeded.
static int32_t ReleaseHandle(cmot_sys_handle* h) {
    if (!h) return ZVIVS_ALG_RET_ERROR_INVALID_HANDLE;
    if (!h->cmot_dec_core_mot) {
        MOT_LOGE("cmot_handle->cmot_dec_core_mot is NULL!\n");
        return ZVIVS_ALG_RET_ERROR_INVALID_HANDLE;
    }
    if (!h->cmot_dec_core_mot->mot_handle) {
        MOT_LOGE("dec_mot->mot_handle is NULL!\n");
        return ZVIVS_ALG_RET_ERROR_INVALID_HANDLE;
    }
    int32_t rc = h->cmot_dec_core_mot->MOT_Release(h->cmot_dec_core_mot->mot_handle);
    if (rc != 0) {
        MOT_LOGE("dec_mot->MOT_Release Failed, ret:%d\n", rc);
        return rc;
    }
    // Marks the tracker as dead. A second release, or a frame sent afterwards, then ends with an
    // invalid-handle code and does not reach the released core. If the core's release fails, the
    // handle is kept.
    h->cmot_dec_core_mot->mot_handle = nullptr;
    if (h->enviro && h->enviro->alg_kf_enable) {
        if (!h->cmot_dec_kf || !h->cmot_dec_kf->handle) {
            MOT_LOGE("cmot_handle->cmot_dec_kf is NULL!\n");
            return ZVIVS_ALG_RET_ERROR_INVALID_HANDLE;
        }
        rc = h->cmot_dec_kf->Release(h->cmot_dec_kf->handle);
        if (rc != 0) {
            MOT_LOGE("cmot_dec_kf->KF_Release Failed, ret:%d\n", rc);
            return rc;
        }
    }
    if (h->enviro && h->enviro->alg_qaf_enable) {
        if (!h->cmot_dec_qaf || !h->cmot_dec_qaf->handle) {
            MOT_LOGE("cmot_handle->cmot_dec_qaf is NULL!\n");
            return ZVIVS_ALG_RET_ERROR_INVALID_HANDLE;
        }
        rc = h->cmot_dec_qaf->Release(h->cmot_dec_qaf->handle);
        if (rc != 0) {
            MOT_LOGE("cmot_dec_qaf->QAF_Release Failed, ret:%d\n", rc);
            return rc;
        }
        h->cmot_dec_qaf->handle = nullptr;
    }
    return 0;
}

}  // namespace zvmot

extern "C" {

// Initialisation and its counterpart hold no global state and always succeed, so a tracker can be
// created without calling them.
int32_t ZVIVS_ALG_MOT_Init(void) {
    return 0;
}
int32_t ZVIVS_ALG_MOT_DeInit(void) {
    return 0;
}

// The handle is written only on success; after an error *out still holds whatever the caller had
// in it.
int32_t ZVIVS_ALG_MOT_Create(void** out, const zvivs_alg_mot_create_t* prm) {
    if (!out) return MOT_RET_INVALID_PRM;
    zvmot::cmot_sys_handle* h = nullptr;
    int32_t rc = zvmot::ZV_BALG_CMOT_Create(&h, prm);
    if (rc != 0) return rc;
    *out = h;
    return 0;
}

// A null handle is allowed here, because the commands for memory size, version and the module-wide
// settings are meant to work without a tracker. Dispatch decides for each command whether one is
// required.
int32_t ZVIVS_ALG_MOT_Control(void* handle, int32_t cmd, void* prm) {
    return zvmot::Dispatch(static_cast<zvmot::cmot_sys_handle*>(handle), cmd, prm);
}

int32_t ZVIVS_ALG_MOT_Release(void* handle) {
    return zvmot::ReleaseHandle(static_cast<zvmot::cmot_sys_handle*>(handle));
}

}  // extern "C"
