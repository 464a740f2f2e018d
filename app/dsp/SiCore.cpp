// The scheduling core: start and stop, the system node that creates and deletes services on
// "ICRT" and "IDLT", and each service node's handler.
#include <cstring>
#include <new>

#include "app/dsp/IvfInternal.h"
#include "app/dsp/SiInternal.h"
#include "app/dsp/adl.h"
#include "app/dsp/dsp_log.h"
#include "app/dsp/ivf_debug.h"
#include "app/jpeg/JpegEncoder.h"

#ifndef KV_GIT_HASH
// Fallback for a build that passes no hash; DSP_start only prints it in its first log line.
#define KV_GIT_HASH "unknown"
#endif

namespace {

// The one core state, shared with the other files through SI_core(). The service list hangs off it
// and is guarded by listLock; started is what makes DSP_start and DSP_stop do nothing when called
// twice in a row.
SI_CORE g_core;

// Linear walk with no locking of its own: the caller holds listLock. Null means that no listed
// service has this id; a service being torn down is already off the list and is not found.
SI_SERVICE* findInList(uint32_t srvId) {
    for (SI_SERVICE* s = g_core.services; s != nullptr; s = s->next)
        if (s->srvId == srvId) return s;
    return nullptr;
}

// Under the list lock. A srvId without service configuration is a broken invariant.
SI_SERVICE* SI_findService(uint32_t srvId, bool* broken) {
    ANLS_SVC_CFG cfg;
    *broken = false;
    if (ANLS_svcCfgGet(srvId, &cfg) != 0) {
        DSP_ASSERT_LOG(DSP_MOD_DSP);
        *broken = true;
        return nullptr;
    }
    // Null with *broken still false just means "not created yet", which SI_createService takes as
    // its cue to build the service.
    return findInList(srvId);
}

// Joins a requester to a service and writes the reply into the command body. The first requester
// causes the node to be created, later ones only bind to it. The reply is a 64-bit 1 at offset 0
// and the 32-bit node id at offset 8; on failure the body is left untouched.
int SI_linkNode(void* body, uint32_t requester, SI_SERVICE* s) {
    if (s == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "Param Invalid\n");
        return -1;
    }
    if (s->node.load() == nullptr) {
        IVF_NODE_PARAM p{};
        // The id is not chosen here: it is read back with IVF_nodeGetId below and returned to the
        // requester.
        p.id = 0;
        p.bindMaxNum = 8;
        p.user = s;
        p.OpEvtHandler = SI_serviceNodeProc;
        IVF_NODE* n = nullptr;
        if (IVF_nodeCreate(&p, &n) != 0) {
            DSP_LOG(OSA_LOG_ERR, "link node create err \n");
            return -1;
        }
        // Stored before the bind, so if the bind fails the node already belongs to the service,
        // and the failure path of SI_createService removes it through SI_deleteNode. The result
        // thread may already be running and loads this pointer, hence the atomic.
        s->node.store(n);
    }
    if (IVF_nodeBind(s->node.load(), requester) != 0) {
        // The node's four bindings are taken: this requester cannot join.
        DSP_ASSERT_LOG(DSP_MOD_DSP);
        return -1;
    }
    uint64_t one = 1;
    std::memcpy(body, &one, 8);
    uint32_t id = 0;
    IVF_nodeGetId(s->node.load(), &id);
    std::memcpy(static_cast<uint8_t*>(body) + 8, &id, 4);
    return 0;
}

// Takes the requester's binding off the service node; *left tells how many remain. The node
// itself is deleted by SI_deleteNode once the service's threads have stopped, so a result being
// posted never meets a node that is gone.
int SI_unlinkNode(SI_SERVICE* s, uint32_t requester, uint32_t* left) {
    if (s == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "Param Invalid\n");
        return -1;
    }
    IVF_NODE* node = s->node.load();
    if (node == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "node is null \n");
        return -1;
    }
    // The system node's index stands for "everyone": DSP_stop passes it to drop all bindings at
    // once, whoever made them. Any other id removes just that requester's binding, and fails if
    // the unbind does.
    if (requester == IVF_SYS_NODE_INDEX || requester == 0xffffffffu) {
        IVF_nodeUnBindAll(node);
    } else if (IVF_nodeUnBind(node, requester) != 0) {
        DSP_LOG(OSA_LOG_ERR, "link node unbind err \n");
        return -1;
    }
    uint32_t n = 0;
    if (IVF_nodeGetBindNum(node, &n) != 0) {
        DSP_LOG(OSA_LOG_ERR, "link node get bind num err \n");
        return -1;
    }
    *left = n;
    return 0;
}

// IVF_NODE_PARKED when the node's handler never returned (see IVF_nodeDelete).
int SI_deleteNode(SI_SERVICE* s) {
    // The exchange clears the field before the delete, so a later call finds null and returns 0. A
    // service that never got a node takes the same path.
    IVF_NODE* node = s->node.exchange(nullptr);
    const int rc = node != nullptr ? IVF_nodeDelete(node) : 0;
    if (rc != 0) {
        DSP_LOG(OSA_LOG_ERR, "link node delete err \n");
        return rc == IVF_NODE_PARKED ? rc : -1;
    }
    return 0;
}

// Services that a stop found with a thread stuck in their workflow: never freed, so the thread
// that may come back finds its service, workflow and frames as they were.
SI_SERVICE* g_parkedServices = nullptr;

// The handle is cleared even when OpDelete fails, so the delete is tried once. Any non-zero code
// from the workflow becomes -1, which lets SI_destroyService merge results with a plain OR.
int SI_deleteWkfl(SI_SERVICE* s) {
    int rc = 0;
    if (s->wkfBox.OpDelete != nullptr) rc = s->wkfBox.OpDelete(s->wkfHandle);
    s->wkfHandle = nullptr;
    return rc == 0 ? 0 : -1;
}

// A service without a video source, as in direct mode, counts as success. Like the workflow
// handle, vsf is cleared whatever OpDelete returns.
int SI_deleteVsf(SI_SERVICE* s) {
    if (s->vsf == nullptr) {
        DSP_LOG(OSA_LOG_DBG, "vsf handle is null\n");
        return 0;
    }
    if (s->chanOpt == nullptr || s->chanOpt->OpDelete == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "chanOpt OpDelete is Null\n");
        return -1;
    }
    int rc = s->chanOpt->OpDelete(s->vsf);
    s->vsf = nullptr;
    if (rc != 0) {
        DSP_LOG(OSA_LOG_ERR, "delete vsf object failed\n");
        return -1;
    }
    return 0;
}

// Counterpart of the placement new in SI_createService: the record lives in IVF_memAlloc memory,
// so the destructor is run by hand and plain delete must not be used. By now the threads, node,
// workflow and source must be gone.
void freeService(SI_SERVICE* s) {
    s->~SI_SERVICE();
    IVF_memFree(s);
}

// Creates the service for a channel and scene type, or joins the requester to the one that exists.
// Build order is source, workflow, threads, node, because each step uses what the earlier ones
// left in the record. listLock is held throughout, so two creates for the same srvId cannot both
// build one.
int SI_createService(void* payload, uint32_t requester) {
    auto* body = static_cast<uint8_t*>(payload) + sizeof(IVF_CMD_HDR);
    SI_ICRT_BODY req;
    // Copied out first because SI_linkNode writes its reply over the same body: the node id lands
    // at offset 8, where the channel was sent.
    std::memcpy(&req, body, sizeof req);
    uint32_t srvId = SI_makeSrvId(req.chnId, req.sceneType);

    OSA_mutexLock(g_core.listLock);
    bool broken;
    SI_SERVICE* found = SI_findService(srvId, &broken);
    if (broken) {
        OSA_mutexUnlock(g_core.listLock);
        return -1;
    }
    if (found != nullptr) {
        int rc = SI_linkNode(body, requester, found);
        OSA_mutexUnlock(g_core.listLock);
        return rc;
    }
    void* mem = IVF_memAlloc(sizeof(SI_SERVICE));
    if (mem == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "IVF_memAlloc failed \n");
        OSA_mutexUnlock(g_core.listLock);
        return -1;
    }
    // The failure path relies on this zeroed record: thread handles, node, wkfHandle and vsf stay
    // null until their step succeeds, and cleanup skips what is null.
    std::memset(mem, 0, sizeof(SI_SERVICE));
    auto* s = new (mem) SI_SERVICE();
    s->srvId = srvId;
    s->sceneType = req.sceneType;
    s->sceneMask = req.sceneMask;

    // Steps in the do block set a message and break; the block below it logs the message and
    // undoes whatever was built.
    const char* failure = nullptr;
    const char* failure2 = nullptr;
    do {
        ANLS_SVC_CFG cfg;
        if (ANLS_svcCfgGet(srvId, &cfg) != 0) {
            failure = "GET SERVICE CFG FAILED \n";
            failure2 = "SI_getIntelCfg failed \n";
            break;
        }
        s->wkflIndex = cfg.wkflIndex;
        s->viGrpCfg = cfg.viGrpCfg;
        s->vcCfg = cfg.vcCfg;
        DSP_LOG(OSA_LOG_INFO, "wkflIndex=%d \n", static_cast<int>(s->wkflIndex));
        if (ANLS_wkfGet(s->wkflIndex, &s->wkfBox) != 0) {
            failure = "ANLS_wkfGet failed \n";
            break;
        }
        if (ANLS_pdCfgGetInfo(&s->pdInfo, nullptr) != 0) {
            failure = "ANLS_pdCfgGetInfo failed \n";
            break;
        }
        // An unset limit becomes 64. This is done before the source's OpCreate, which receives the
        // service and can read the value.
        if (s->viGrpCfg.bufMaxNum == 0) s->viGrpCfg.bufMaxNum = 64;
        s->fixedFps.store(s->viGrpCfg.fixedFps);
        // Default table for all modes. In direct mode it stays set while vsf stays null, so the
        // callbacks test vsf as well as chanOpt before they call the source.
        s->chanOpt = SI_pollingChanOpt();
        switch (s->viGrpCfg.mode) {
            case SI_DATA_CAP_METHOD_POLLING: {
                DSP_LOG(OSA_LOG_INFO, "vsfCfg.mode SI_DATA_CAP_METHOD_POLLING \n");
                if (s->chanOpt->OpCreate == nullptr) {
                    failure = "Fatal Err: chan OpCreate is NULL \n";
                } else if (s->chanOpt->OpCreate(s, &s->vsf) != 0) {
                    DSP_LOG(OSA_LOG_ERR, "Fatal error: create vsf object failed\n");
                    s->vsf = nullptr;
                    failure = "create vsf object failed \n";
                } else {
                    // The upper half of srvId is the channel (see SI_makeSrvId). caps has 6
                    // entries, so channel 5 reads its depth and channel 6 or above gets 0.
                    uint32_t chn = srvId >> 16;
                    s->bufDepth = chn < SI_CAPS_CHANNELS ? g_core.caps[chn].maxDepth : 0;
                }
                break;
            }
            case SI_DATA_CAP_METHOD_POUR: {
                DSP_LOG(OSA_LOG_INFO, "vsfCfg.mode SI_DATA_CAP_METHOD_POUR \n");
                const SI_CHAN_OPT* pour = SI_pourChanOpt();
                if (pour->OpCreate == nullptr) {
                    failure = "Fatal Err: virt OpCreate is NULL \n";
                } else if (pour->OpCreate(s, &s->vsf) != 0) {
                    DSP_LOG(OSA_LOG_ERR, "Fatal error: create vsf object failed\n");
                    s->vsf = nullptr;
                    failure = "create vsf object failed \n";
                } else {
                    s->bufDepth = 1;
                    // Switched only once the source exists. SI_serviceNodeProc compares this
                    // pointer with SI_pourChanOpt() to decide whether "SFEP" is accepted.
                    s->chanOpt = pour;
                }
                break;
            }
            case SI_DATA_CAP_METHOD_DIRECT:
                DSP_LOG(OSA_LOG_INFO, "vsfCfg.mode SI_DATA_CAP_METHOD_POUR \n");
                // Direct mode has no source: vsf stays null and SI_startThreads starts no data
                // thread, only the result thread.
                s->bufDepth = 0;
                break;
            default:
                DSP_LOG(OSA_LOG_ERR, "other is not support \n");
                failure = "create vsf object failed \n";
                break;
        }
        if (failure != nullptr) break;
        if (s->wkfBox.OpCreate != nullptr) {
            // The workflow gets the service, its source and the buffer depth, so the source must
            // have been set up above. The four callbacks may be used from inside OpCreate already;
            // SI_OpControl then only sets flags that the threads read later.
            SubIliParam p{};
            p.service = s;
            p.param = s->wkfBox.param;
            p.vsf = s->vsf;
            p.srvId = s->srvId;
            p.sceneType = s->sceneType;
            p.sceneMask = s->sceneMask;
            p.bufDepth = static_cast<uint16_t>(s->bufDepth);
            p.OpSetFormat = SI_OpSetFormat;
            p.OpReleaseData = SI_OpReleaseData;
            p.OpControl = SI_OpControl;
            p.OpNonRtResultHook = SI_OpNonRtResultHook;
            if (s->wkfBox.OpCreate(&p, &s->wkfHandle) != 0) {
                DSP_LOG(OSA_LOG_ERR, "wkf OpCreate err \n");
                s->wkfHandle = nullptr;
                failure = "create wkfl object failed \n";
                break;
            }
        }
        // wkfHandle must be final here, since the result thread checks it once at its start. Until
        // the node is linked below, the result thread finds no receivers and posts nothing.
        if (SI_startThreads(s) != 0) {
            failure = "create wkfl object failed \n";
            break;
        }
        // Last, so the reply is written only for a service that is complete, and the node's
        // handler never sees a half-built workflow.
        if (SI_linkNode(body, requester, s) != 0) {
            failure = "create link node failed \n";
            break;
        }
    } while (false);

    if (failure != nullptr) {
        DSP_LOG(OSA_LOG_ERR, "%s", failure);
        if (failure2 != nullptr) DSP_LOG(OSA_LOG_ERR, "%s", failure2);
        // The lock can go before the cleanup because the service is not in the list yet and no
        // other request can find it. Cleanup then runs in reverse of use: threads, node, workflow,
        // source, memory.
        OSA_mutexUnlock(g_core.listLock);
        SI_stopThreads(s);
        SI_deleteNode(s);
        if (s->wkfHandle != nullptr) SI_deleteWkfl(s);
        if (s->vsf != nullptr) SI_deleteVsf(s);
        freeService(s);
        return -1;
    }
    DSP_LOG(OSA_LOG_INFO, "SI_createService service:%p wkfbox:[%p %p]\n", static_cast<void*>(s),
            static_cast<void*>(&s->wkfBox), s->wkfHandle);
    // Appended at the end, so the list keeps creation order and DSP_stop, which works from the
    // head, destroys the oldest service first.
    SI_SERVICE** tail = &g_core.services;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = s;
    OSA_mutexUnlock(g_core.listLock);
    return 0;
}

// Removes one requester and tears the service down when no binding is left. With requesters 3 and
// 9 bound, an "IDLT" from 3 leaves one binding and returns 0 with the service still running; the
// one from 9 then destroys it. listLock is held to the end, so a create for the same srvId waits
// until the old service is gone.
int SI_destroyService(uint32_t srvId, uint32_t requester) {
    OSA_mutexLock(g_core.listLock);
    bool broken;
    SI_SERVICE* s = SI_findService(srvId, &broken);
    if (s == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "NOT find scene \n");
        OSA_mutexUnlock(g_core.listLock);
        return -1;
    }
    uint32_t left = 0;
    int rc = SI_unlinkNode(s, requester, &left);
    if (rc != 0) {
        DSP_LOG(OSA_LOG_ERR, "delete link node failed \n");
        OSA_mutexUnlock(g_core.listLock);
        return rc;
    }
    if (left > 0) {
        DSP_LOG(OSA_LOG_WARN, "just delete link bind \n");
        OSA_mutexUnlock(g_core.listLock);
        return 0;
    }
    DSP_LOG(OSA_LOG_INFO, "SI_destroyService ... srvId[%d] pService:%p\n", static_cast<int>(srvId),
            static_cast<void*>(s));
    for (SI_SERVICE** l = &g_core.services; *l != nullptr; l = &(*l)->next)
        if (*l == s) {
            *l = s->next;
            break;
        }
    // Threads end before the node is deleted because the result thread loads s->node and posts to
    // it.
    const bool threadsEnded = SI_stopThreads(s);
    rc = SI_deleteNode(s);
    if (!threadsEnded || rc == IVF_NODE_PARKED) {
        DSP_LOG(OSA_LOG_ERR,
                "SI_destroyService srvId[%u] left parked at the stop: a thread of it did not "
                "return from its workflow; its workflow, frames and memory stay\n",
                srvId);
        // Already off the active list, so the next link is free to chain it here. DSP_stop checks
        // this list to decide what has to stay loaded.
        s->next = g_parkedServices;
        g_parkedServices = s;
        OSA_mutexUnlock(g_core.listLock);
        return -1;
    }
    // Workflow before source: a workflow that gives frames back from its OpDelete goes through
    // SI_OpReleaseData, which still needs vsf.
    if (s->wkfHandle != nullptr) rc |= SI_deleteWkfl(s);
    rc |= SI_deleteVsf(s);
    freeService(s);
    OSA_mutexUnlock(g_core.listLock);
    return rc;
}

}  // namespace

SI_CORE& SI_core() {
    return g_core;
}

extern "C" {

// Channel in the upper 16 bits, scene type in the lower: channel 2 with scene 5 gives 131072 + 5 =
// 131077. The scene type must stay below 65536, or it would carry into the channel that
// SI_createService reads back with a shift.
uint32_t SI_makeSrvId(uint32_t chn, uint32_t sceneType) {
    return (chn << 16) + sceneType;
}

// Handler of the system node. The outcome of a create or destroy travels in cmd->result while the
// handler itself returns 0; -1 is returned only for a null payload.
int SI_sysNodeProc(uint32_t srcId, void* user, void* payload, IVF_MSG_HDR* hdr) {
    (void)user;
    (void)hdr;
    if (payload == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "input param is null\n");
        return -1;
    }
    auto* cmd = static_cast<IVF_CMD_HDR*>(payload);
    auto* body = reinterpret_cast<uint8_t*>(cmd + 1);
    if (cmd->tag != SI_TAG_IDLT && cmd->tag != SI_TAG_ICRT)
        return 0;  // the result field stays as sent
    // {channel, scene type} sit at body offset 0 in "IDLT" and at offset 8 in "ICRT".
    uint32_t key[2];
    std::memcpy(key, body + (cmd->tag == SI_TAG_IDLT ? 0 : 8), sizeof key);
    ANLS_IVA_KEY iva{key[0], key[1]};
    ANLS_SVC_CFG cfg;
    // A pair without configuration is turned away here with the lookup's own code, before
    // SI_findService would treat it as a broken invariant.
    int rc = ANLS_svcCfgGetByIva(&iva, &cfg);
    if (rc != 0) {
        DSP_LOG(OSA_LOG_ERR, "ANLS_svcCfgGetByIva fail! chn:%u scene:%u\n", key[0], key[1]);
        cmd->result = rc;
        return 0;
    }
    uint32_t srvId = SI_makeSrvId(key[0], key[1]);
    if (cmd->tag == SI_TAG_IDLT) {
        DSP_LOG(OSA_LOG_INFO, "Readly to SI_destroyService, chn:%u scene:%u srvId:%u\n", key[0],
                key[1], srvId);
        cmd->result = SI_destroyService(srvId, srcId);
    } else {
        DSP_LOG(OSA_LOG_INFO, "Readly to SI_createService, chn:%u scene:%u srvId:%d\n", key[0],
                key[1], static_cast<int>(srvId));
        cmd->result = SI_createService(payload, srcId);
    }
    return 0;
}

// Handler of a service's node; user is the SI_SERVICE set in SI_linkNode. "SPCP" releases frames,
// "SFEP" goes to the pour source, and every other tag is handed to the workflow's OpConfig.
int SI_serviceNodeProc(uint32_t srcId, void* user, void* payload, IVF_MSG_HDR* hdr) {
    (void)srcId;
    (void)hdr;
    auto* s = static_cast<SI_SERVICE*>(user);
    if (s == nullptr || payload == nullptr) {
        DSP_ASSERT_LOG(DSP_MOD_DSP);
        return -1;
    }
    auto* cmd = static_cast<IVF_CMD_HDR*>(payload);
    if (cmd->tag == SI_TAG_SPCP) {
        SI_SPCP_BODY b;
        std::memcpy(&b, cmd + 1, sizeof b);
        for (uint32_t seq : b.frmSeq) {
            // Zero marks an unused slot in the body, so a command may carry fewer sequence numbers
            // than the array holds. For the rest, the workflow's hook runs before the source takes
            // the frame back. A failed release is logged and the loop goes on.
            if (seq == 0) continue;
            if (s->wkfBox.OpFrameReleaseHook != nullptr)
                s->wkfBox.OpFrameReleaseHook(s->wkfHandle, seq);
            if (s->chanOpt != nullptr && s->chanOpt->OpReleaseData != nullptr &&
                s->vsf != nullptr && s->chanOpt->OpReleaseData(s->vsf, seq) != 0)
                DSP_LOG(OSA_LOG_ERR, "OpReleaseData err \n");
        }
        return 0;
    }
    if (cmd->tag == SI_TAG_SFEP) {
        // Only a service fed by the pour source can take this command; a polling or direct one
        // answers -1 in the result.
        if (s->chanOpt != SI_pourChanOpt() || s->vsf == nullptr) {
            cmd->result = -1;
            return 0;
        }
        SI_cmdSfepFunc(s, payload);
        return 0;
    }
    if (s->wkfBox.OpConfig == nullptr || s->wkfHandle == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "Param Invalid\n");
        cmd->result = -1;
        return 0;
    }
    cmd->result = s->wkfBox.OpConfig(s->wkfHandle, payload);
    return 0;
}

// Brings the core up: node module, configuration, list lock, system node, optional picture
// decoder, debug module. A failure after the configuration is up goes through undo(), and started
// is set only at the very end.
int DSP_start(void) {
    if (g_core.started) return 0;
    DSP_LOG(OSA_LOG_INFO, "Build on %s at %s GIT HASH: %s\n", __DATE__, __TIME__, KV_GIT_HASH);
    IVF_INIT_PARAM ip{0, 0, 0, 1, 32};
    if (IVF_init(&ip) != 0) {
        DSP_ASSERT_LOG(DSP_MOD_DSP);
        return -1;
    }
    if (ANLS_cfgInit() != 0) {
        DSP_ASSERT_LOG(DSP_MOD_DSP);
        IVF_deInit();
        return -1;
    }
    // Cleared before undo() can run, since undo() decides by null tests what there is to take
    // down.
    g_core.sysNode = nullptr;
    g_core.services = nullptr;
    g_core.decoder = nullptr;
    g_core.decSeq.store(0);
    std::memset(g_core.caps, 0, sizeof g_core.caps);
    auto undo = [] {
        if (g_core.sysNode != nullptr) IVF_nodeDelete(g_core.sysNode);
        g_core.sysNode = nullptr;
        if (g_core.decoder != nullptr) {
            COMMON_decDelete(g_core.decoder);
            COMMON_decDeInit();
            g_core.decoder = nullptr;
        }
        if (g_core.listLock != nullptr) OSA_mutexDelete(g_core.listLock);
        g_core.listLock = nullptr;
        ANLS_cfgDeInit();
        IVF_deInit();
        return -1;
    };
    // Created before the system node, whose handler locks it for each create and destroy.
    if (OSA_mutexCreate(0, &g_core.listLock) != 0) {
        DSP_ASSERT_LOG(DSP_MOD_DSP);
        return undo();
    }
    IVF_NODE_PARAM np{};
    np.id = IVF_SYS_NODE_INDEX;
    np.OpEvtHandler = SI_sysNodeProc;
    if (IVF_nodeCreate(&np, &g_core.sysNode) != 0) {
        DSP_ASSERT_LOG(DSP_MOD_DSP);
        return undo();
    }
    g_core.chnNum = ZVOP_YUV_getChannelNum();
    if (g_core.chnNum < 0) {
        DSP_LOG(OSA_LOG_ERR, "ZVOP_YUV_getChannelNum fail.\n");
        return undo();
    }
    ANLS_PD_INFO info;
    // Not fatal: without this information the core starts with no decoder, just as when
    // supWorkImgDec is 0.
    if (ANLS_pdCfgGetInfo(&info, nullptr) != 0) {
        DSP_LOG(OSA_LOG_ERR, "ANLS_pdCfgGetInfo failed!\n");
    } else if (info.supWorkImgDec != 0) {
        COMMON_DEC_INIT_PARAM di{0};
        COMMON_DEC_CREATE_PARAM dc{};
        dc.maxWidth = 8192;
        dc.maxHeight = 8192;
        dc.layout = info.decParam;
        if (COMMON_decInit(&di) != 0 || COMMON_decCreate(&g_core.decoder, &dc) != 0) {
            DSP_ASSERT_LOG(DSP_MOD_DSP);
            // Null makes undo() skip its decoder branch, so COMMON_decDeInit, called here, is not
            // called a second time there.
            g_core.decoder = nullptr;
            COMMON_decDeInit();
            return undo();
        }
        g_core.decSeq.store(0);
        jpegenc_init_huff_tables();
        DSP_LOG(OSA_LOG_INFO, "Jpeg decoder created successfully!\n");
    }
    if (IVF_debugInit() != 0) {
        DSP_LOG(OSA_LOG_ERR, "IVF_debugInit failed!\n");
        return undo();
    }
    g_core.started = true;
    return 0;
}

int DSP_stop(void) {
    if (!g_core.started) return 0;
    // The system node goes first, so no "ICRT" or "IDLT" is handled while the loop below walks the
    // list without the lock.
    if (IVF_nodeDelete(g_core.sysNode) != 0) DSP_LOG(OSA_LOG_ERR, "delete system node failed \n");
    g_core.sysNode = nullptr;
    while (g_core.services != nullptr) {
        uint32_t id = g_core.services->srvId;
        // A service that failed before leaving the list would still be at the head and the loop
        // would never end, so it is unlinked here. A parked one has already been moved to
        // g_parkedServices and fails the srvId test.
        if (SI_destroyService(id, IVF_SYS_NODE_INDEX) != 0 && g_core.services != nullptr &&
            g_core.services->srvId == id) {
            SI_SERVICE* s = g_core.services;  // could not be destroyed cleanly: still take it out
            g_core.services = s->next;
        }
    }
    // With a service left parked its threads may still run: the list lock, the configuration and
    // the plug-ins' code stay for them.
    const bool parked = g_parkedServices != nullptr;
    if (!parked) {
        OSA_mutexDelete(g_core.listLock);
        g_core.listLock = nullptr;
        ANLS_cfgDeInit();
    }
    if (IVF_deInit() == IVF_NODE_PARKED && !parked)
        DSP_LOG(OSA_LOG_ERR, "the node module stays up for a node left parked\n");
    if (g_core.decoder != nullptr) {
        COMMON_decDelete(g_core.decoder);
        COMMON_decDeInit();
        g_core.decoder = nullptr;
    }
    int rc = 0;
    if (IVF_debugDeInit() != 0) {
        DSP_LOG(OSA_LOG_ERR, "IVF_debugDeInit failed!\n");
        rc = -1;
    }
    if (parked) {
        DSP_LOG(OSA_LOG_ERR, "the plug-ins stay loaded: a service was left parked at the stop\n");
        rc = -1;
    } else {
        // After all services are destroyed, because their OpDelete may live in a plug-in.
        ADL_soCloseAll();
    }
    g_core.started = false;
    return rc;
}

// Destroys nothing here; the services come down in DSP_stop. waitEnded gives up on a stuck thread
// only once IVF_stopRequested() is true.
void DSP_requestStop(void) {
    IVF_requestStop();
}

}  // extern "C"
