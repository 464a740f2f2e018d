// Rules: the host's rule array is filtered to the rules of the rule engine, split into the lists of
// the behaviour engine (TBA) and of FAOA, and sent whole, with every call, to the camera of the
// first kept rule. Every list is the caller's stack and lives for the call only; the algorithms
// copy what they keep while the channel configuration runs.
#include <cstring>

#include "plugins/ivs/api/src/zvivs_ids_cmd.h"

namespace {

// Room of the working lists: kept copies, the engine's list and FAOA's.
constexpr int32_t kKeptRoom = 20, kTbaRoom = 30, kFaoaRoom = 10;
constexpr uint32_t kFaoaFunc = 0x10003;

bool engineFunc(uint32_t type) {
    return (type >> 16) == 0x1;
}

// The function type of a rule's i-th function, 0 when the rule does not carry one.
uint32_t funcType(const zvivs_rule_cfg_t& r, int32_t i) {
    if (i < 0 || i >= r.function_nr || i >= ZVIVS_RULE_FUNC_MAX || !r.function_info_ptr[i])
        return 0;
    return zvivs_rd<uint32_t>(r.function_info_ptr[i], 4);
}

uint32_t alarmStatus(const zvivs_rule_cfg_t& r) {
    return r.function_nr > 0 && r.function_info_ptr[0]
               ? zvivs_rd<uint32_t>(r.function_info_ptr[0], 16)
               : 0;
}

// The fields both lists carry; the engine's list also the alarm position and the extension.
void copyRule(zvivs_rule_cfg_t* to, const zvivs_rule_cfg_t& from, bool engine) {
    memset(to, 0, sizeof(*to));
    to->byte_size = from.byte_size;
    to->rule_id = from.rule_id;
    to->base_type = from.base_type;
    to->word12 = from.word12;
    to->base_info = from.base_info;
    to->function_nr = from.function_nr;
    to->function_info_ptr[0] = from.function_info_ptr[0];
    to->camera_id = from.camera_id;
    if (engine) {
        to->word96 = from.word96;
        to->function_info_ext = from.function_info_ext;
    }
}

// Binds the algorithm to the camera with a mask that excludes every other one.
int32_t bindAlone(zvivs_ids_obj_t* obj, zvivs_ids_cmd_target_t* t, uint32_t algId) {
    uint64_t only[4] = {~0ull, ~0ull, ~0ull, ~0ull};
    only[algId / 64] &= ~(1ull << (algId % 64));
    int32_t st = ZVIVS_IDS_UpdateChannel(obj, t->chn, t->info, only, 0, 0);
    if (st != 0) ZVIVS_IDS_ERR("Update channel to create alg handle failed, status:%d\n", st);
    return st;
}

}  // namespace

extern "C" {

int32_t ZVIVS_IDS_PrintInputRuleInfo(int32_t count, const zvivs_rule_cfg_t* rules) {
    ZVIVS_IDS_WARN("Input Rule:rule_nr=%d, camera_id=%d\n", count,
                   count > 0 ? (int)rules[0].camera_id : -1);
    for (int32_t i = 0; i < count; ++i)
        ZVIVS_IDS_WARN("Input Rule:rule[%d], func_type=0x%x, camera_id=%d\n", i + 1,
                       funcType(rules[i], 0), (int)rules[i].camera_id);
    return count;
}

int32_t ZVIVS_IDS_UpdateRuleInfo(zvivs_common_interface_t* itf, int32_t count,
                                 zvivs_rule_cfg_t* rules) {
    if (!itf || !rules) {
        ZVIVS_IDS_ERR("Parameter itf(%p) or pRule(%p) is null\n", (void*)itf, (void*)rules);
        return ZVIVS_VDS_EPARAM;
    }
    auto* block = reinterpret_cast<ivs_handle_t*>(reinterpret_cast<uint8_t*>(itf) - 8);
    zvivs_ids_obj_t* obj = ZVIVS_IDS_GetObj(block);
    if (!obj) {
        ZVIVS_IDS_ERR("pObj is NULL, Check if call update init\n");
        return ZVIVS_VDS_EPARAM;
    }
    if (count < 0) {
        ZVIVS_IDS_ERR("rule_nr=%d is invalid\n", count);
        return ZVIVS_VDS_EPARAM;
    }
    zvivs_rule_cfg_t kept[kKeptRoom];
    memset(kept, 0, sizeof(kept));
    int32_t keptNr = 0;
    ZVIVS_SDK_Osa_MutexLock(obj->lock);
    int32_t maxRules = obj->caps.max_rule_nr;
    int32_t valid = count;
    ZVIVS_IDS_PrintInputRuleInfo(count, rules);
    if (count >= maxRules) {
        valid = maxRules;
        ZVIVS_IDS_WARN(
            "rule_nr=%d greater than pObj->caps.common.max_rule_nr=%d, use valid_rule_nr=%d \n",
            count, maxRules, valid);
    }
    bool full = false;
    for (int32_t i = 0; i < valid && !full; ++i) {
        const zvivs_rule_cfg_t& r = rules[i];
        if (r.function_nr < 0 || r.function_nr > ZVIVS_RULE_FUNC_MAX) {
            ZVIVS_IDS_WARN("rule[%d] function_nr=%d is outof [0, %d], skip it\n", i + 1,
                           r.function_nr, ZVIVS_RULE_FUNC_MAX);
            continue;
        }
        for (int32_t f = 0; f < r.function_nr; ++f) {
            uint32_t type = funcType(r, f);
            if (!engineFunc(type)) {
                ZVIVS_IDS_WARN("unsupport funcType: %d\n", (int)type);
                continue;
            }
            if (keptNr >= kKeptRoom) {
                // The kept list has room for 20 copies; a rule with several engine functions
                // counts once for each of them.
                ZVIVS_IDS_WARN("kept rule number is exceed the limit(%d)!\n", kKeptRoom);
                full = true;
                break;
            }
            kept[keptNr++] = r;
        }
    }
    ZVIVS_IDS_WARN("rule_nr=%d valid_rule_nr=%d tbaRule_nr=%d \n", count, valid, keptNr);
    int32_t st = ZVIVS_IDS_UpdateIAARules(obj, keptNr, kept);
    if (st != 0) ZVIVS_IDS_ERR("Set IAA rules failed, status:%d\n", st);
    ZVIVS_SDK_Osa_MutexUnlock(obj->lock);
    return st;
}

int32_t ZVIVS_IDS_UpdateIAARules(zvivs_ids_obj_t* obj, int32_t count, zvivs_rule_cfg_t* rules) {
    if (!obj) {
        ZVIVS_IDS_ERR("pObj is NULL, Check if call update init\n");
        return ZVIVS_VDS_EPARAM;
    }
    if (!obj->container) {
        ZVIVS_IDS_ERR(
            "Call UpdateAlgorithmInfo with cmd ZVIVS_VDS_ALGORITHM_STRUCT_TYPE_INIT first!\n");
        return ZVIVS_VDS_ENOTREADY;
    }
    uint64_t mask[4];
    ZVIVS_IDS_SetFuncMsk(obj, obj->caps.func_mask, mask);
    bool tbaRuns = !ZVIVS_IDS_MaskHas(mask, ZVIVS_VDS_ALGID_TBA),
         faoaRuns = !ZVIVS_IDS_MaskHas(mask, ZVIVS_VDS_ALGID_FAOA);
    int32_t cap = obj->caps.max_rule_nr;
    int32_t tbaCap = cap < kTbaRoom ? cap : kTbaRoom, faoaCap = cap < kFaoaRoom ? cap : kFaoaRoom;
    zvivs_rule_cfg_t tba[kTbaRoom], faoa[kFaoaRoom];
    memset(tba, 0, sizeof(tba));
    memset(faoa, 0, sizeof(faoa));
    int32_t tbaNr = 0, faoaNr = 0;
    for (int32_t i = 0; i < count; ++i) {
        const zvivs_rule_cfg_t& r = rules[i];
        uint32_t t = funcType(r, 0);
        if (r.base_type != 0 && r.base_type != 1 && r.base_type != 3 && r.base_type != 8) {
            ZVIVS_IDS_WARN("Rule %d base info type %d not support\n", (int)t, (int)r.base_type);
            continue;
        }
        if (t == kFaoaFunc && faoaRuns) {
            if (alarmStatus(r) & (0x800 | 0x1000)) {
                if (faoaNr >= faoaCap)
                    ZVIVS_IDS_WARN("faoa rule number is exceed the limit(%d)!\n", faoaCap);
                else
                    copyRule(&faoa[faoaNr++], r, false);
            } else if (tbaNr >= tbaCap) {
                ZVIVS_IDS_WARN("tba rule number is exceed the limit!\n");
            } else {
                copyRule(&tba[tbaNr++], r, false);
            }
            continue;
        }
        if (tbaNr >= tbaCap)
            ZVIVS_IDS_WARN("tba rule number is exceed the limit(%d)!\n", tbaCap);
        else
            copyRule(&tba[tbaNr++], r, true);
    }
    // Every list goes to the camera of the first record received, whichever list it went to or
    // whether it was dropped; the caller's cleared list names camera 0 when nothing was kept.
    int32_t cam = count > 0 ? (int32_t)rules[0].camera_id : 0;
    zvivs_ids_cmd_target_t t;
    int32_t st = ZVIVS_IDS_CmdTarget(obj, cam, &t);
    if (st != 0) {
        ZVIVS_IDS_ERR("chnHanle is NULL, call updateAlgorithm with cmd INIT first\n");
        return st == ZVIVS_VDS_ENOCHANNEL ? ZVIVS_VDS_ENOTREADY : st;
    }
    struct {
        zvivs_rule_cfg_t* rules;
        int32_t count;
        uint32_t reserved;
    } tbaList{tba, tbaNr, 0};
    struct {
        int32_t count;
        uint32_t reserved;
        zvivs_rule_cfg_t* rules;
    } faoaList{faoaNr, 0, faoa};
    zvivs_sdk_alg_od_control_t tbaCtrl{0, 0, 1024, 0, &tbaList, 7, 0};
    uint8_t faoaCtrl[24];
    memset(faoaCtrl, 0, sizeof(faoaCtrl));
    uint32_t faoaCmd = 1024;
    void* faoaListPtr = &faoaList;
    memcpy(faoaCtrl, &faoaCmd, 4);
    memcpy(faoaCtrl + 8, &faoaListPtr, sizeof(faoaListPtr));
    zvivs_ids_rule_frame_t frame;
    memset(&frame, 0, sizeof(frame));
    frame.byte_size = sizeof(frame);
    frame.rules = rules;
    frame.rule_nr = count;
    zvivs_sdk_alg_od_control_t odCtrl{24, 0, 9, 0, &frame, 0, 0};
    if (tbaRuns) {
        if ((st = bindAlone(obj, &t, ZVIVS_VDS_ALGID_TBA)) != 0) return st;
        if (ZVIVS_IDS_CmdMissing(obj, &t, ZVIVS_VDS_ALGID_TBA)) {
            ZVIVS_IDS_WARN("TBA may not create yet\n");
            return ZVIVS_VDS_ENOTREADY;
        }
        ZVIVS_IDS_CmdAdd(&t, ZVIVS_VDS_ALGID_TBA, &tbaCtrl);
    }
    if (faoaRuns) {
        if ((st = bindAlone(obj, &t, ZVIVS_VDS_ALGID_FAOA)) != 0) return st;
        ZVIVS_IDS_CmdAdd(&t, ZVIVS_VDS_ALGID_FAOA, faoaCtrl);
        if (t.prm.count > 63) ZVIVS_IDS_WARN("Alg count %d\n", t.prm.count);
    }
    if (!ZVIVS_IDS_MaskHas(mask, ZVIVS_VDS_ALGID_OD_IVS_CNN) &&
        obj->caps.source_mode == ZVIVS_SOURCE_VIDEO && obj->cfg.od_ivs_cnn.is_update_rule == 1) {
        if ((st = bindAlone(obj, &t, ZVIVS_VDS_ALGID_OD_IVS_CNN)) != 0) return st;
        if (ZVIVS_IDS_CmdMissing(obj, &t, ZVIVS_VDS_ALGID_OD_IVS_CNN)) {
            ZVIVS_IDS_WARN("OD_IVS_CNN may not create yet\n");
            return ZVIVS_VDS_ENOTREADY;
        }
        ZVIVS_IDS_CmdAdd(&t, ZVIVS_VDS_ALGID_OD_IVS_CNN, &odCtrl);
    }
    if (t.prm.count > 0 && (st = ZVIVS_IDS_CmdSend(obj, &t)) != 0) {
        ZVIVS_IDS_ERR("Set rules failed, status:%d\n", st);
        return st;
    }
    return 0;
}

}  // extern "C"
