// The smoke-and-fire workflow, row 19 of the workflow table, scene 79: it drives the outside
// smoke-and-fire plug-in and adds a PTZ confirmation cycle. An alarm of a rule that asks for
// locating zooms the head onto the target (mode 2), the zoomed view is watched (mode 3) until an
// alarm of the same kind or a time-out, the head returns to its preset (mode 4) and the confirmed
// alarm is reported (mode 5). Result blocks: workflow_smokefire.h.
#include "app/workflows/workflow_smokefire.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "app/dsp/dsp_log.h"
#include "app/dsp/ivf.h"
#include "app/dsp/ls_loc.h"
#include "app/workflows/wkfl_body.h"
#include "app/workflows/wkfl_frame.h"
#include "app/workflows/wkfl_records.h"
#include "app/workflows/wkfl_scene.h"
#include "app/workflows/wkfl_table.h"
#include "platform/path/Environment.h"
#include "platform/sdk/zvop_yuv.h"

#define SF_LOG(level, ...) DSP_LOG(level, __VA_ARGS__)

namespace {

// setup reaches this value through the module descriptor. The debug callback and the image release
// callback compare it with f.magic before they use the pointer the outside code hands back.
constexpr uint32_t kMagic = 0x10341a00u;
// This is both the slot count given to the module descriptor and the length of slotMode. Since
// slotMode is indexed by a slot's index, the two have to stay equal, which is why one constant
// serves both.
constexpr uint16_t kEntries = 24;
// These are bits of Sf::print, so they can be combined: 0x4 | 0x10 prints costs and alarm objects.
// The console word "all" stores 0xffffffff, which sets these four and any bit added later.
constexpr uint32_t kPrintProc = 0x2, kPrintCost = 0x4, kPrintResult = 0x8, kPrintAlarm = 0x10;
// Longest path in characters, without the terminating zero; cfgPath has one byte more. A path of
// 99 characters fits, one of 100 is refused in files().
constexpr size_t kCfgPathMax = 99;

// The block size is one for every instance while any lives; it is worked out by the first.
std::mutex g_sizeLock;
// Both counters are read and written under g_sizeLock. While g_live is 0, g_size is 0 as well and
// the next setup works it out anew from its own alertMaxNum.
uint32_t g_size = 0;
uint32_t g_live = 0;

// State of one instance, touched from several sides: the command handlers and the console, the
// data side in feed() and the result thread. Single words that cross between them are atomics; the
// larger savedAlarm and target go under cycleLock.
struct Sf {
    WKFL_FRAME f;  // first: its magic is the module's
    std::atomic<uint32_t> print;
    ANLS_PD_SMOKE_CFG* pd;
    char cfgPath[kCfgPathMax + 1];
    uint8_t algParam[128];
    // Counts the rule commands accepted since the one with index 0, not the distinct rows filled.
    // Sending the same index twice raises it twice, so readers clamp it to rulesMaxNum before they
    // walk the saved array.
    uint32_t savedRuleCount;
    SmokeFireRuleBody* saved;               // rulesMaxNum
    zvivs_rule_cfg_t* headers;              // rulesMaxNum
    zvivs_iaa_alert_fense_info_t* regions;  // rulesMaxNum
    uint8_t* funcs;                         // rulesMaxNum x SF_RULE_FUNC_BYTES
    // Current step of the confirmation cycle. Change it through smokeFire_setProcessMode, which
    // holds the ptzEnable gate and clears the cycle's state on the way back to detection.
    std::atomic<int> mode;
    LS_SERVICE* ls;
    LS_CFG lsCfg;
    // Head position read when a rule command arrives; feed() drives back to it in the return step.
    // It is therefore the position at the time of the last ISET, not one that is read again before
    // zooming.
    LS_PTZ preset;
    // Milliseconds the zoomed view may stay without an alarm before the cycle gives up. It is
    // 15000 from setup, replaced by the rule command's zoomMs and adjustable on the console.
    std::atomic<uint32_t> secondThreshold;
    uint32_t algSceneType;
    std::atomic<uint32_t> realView;
    // The cycle's saved alarm and locating target, written by the result thread and read by the
    // data thread.
    OSA_MutexHndl cycleLock;
    // Outlives the block it came from, because that block is sent off and reused long before the
    // cycle ends. The time-out alarm and the confirmed alarm are both built from this copy.
    SmokeFireAlarmRecord savedAlarm;
    LS_INPUT target;
    // Time at which the first zoomed frame was handed to the plug-in; 0 means none has been yet.
    // Entering detection sets it back to 0.
    std::atomic<uint64_t> confirmStart;
    // Set when the zoomed view showed an alarm. It carries the outcome across the return step: 1
    // leads from there to the reporting mode, 0 straight back to detection.
    std::atomic<uint8_t> confirmed;
    // Mode in force when the frame in that slot was fed. A result can arrive after the mode has
    // moved on, and handleResult has to judge it by the view the frame was taken in.
    uint32_t slotMode[kEntries];
    std::atomic<uint32_t> vdsEnable, ruleEnable, ptzEnable;
    uint32_t size;      // result block size (the shared one)
    // Limit on the alarm loop in handleResult. It is chosen so that a full set of alarm records
    // still leaves room for the largest object block behind them.
    uint32_t alarmCap;  // alarm records a block holds
    // Makes dropShare harmless for an instance whose setup stopped before it took a share, and for
    // a second call.
    bool counted;       // holds a share of the size
    bool waited;        // the deletion waits for the result thread
};

using wkfl::bodyOf;

// The scene-kind command (0x2004).
struct SceneCmd {
    // The head carries the command's byte size and number, which cmdIsce fills in. The plug-in
    // reads the rest by offset, so the size of 128 and the place of sceneType are pinned by the
    // assertion below.
    zvivs_vds_algorithm_t head; /* 128, 0x2004 */
    uint32_t reserved8;
    uint32_t sceneType; /* 12 */
    uint8_t reserved16[112];
};
static_assert(sizeof(SceneCmd) == 128 && offsetof(SceneCmd, sceneType) == 12, "scene command");

// Copies the header out instead of casting the pointer, so the byte buffer needs no particular
// alignment and the caller holds a snapshot that later writes to the block do not change.
SmokeFireResultHeader headOf(const uint8_t* blk) {
    SmokeFireResultHeader h;
    std::memcpy(&h, blk, sizeof h);
    return h;
}
// Record i starts at SF_HEAD_BYTES + SF_ALARM_BYTES * i. There is no bound check here, so the
// caller has to know that i is below the header's alarmNum.
SmokeFireAlarmRecord alarmAt(const uint8_t* blk, uint32_t i) {
    SmokeFireAlarmRecord a;
    std::memcpy(&a, blk + SF_HEAD_BYTES + SF_ALARM_BYTES * i, sizeof a);
    return a;
}

// Gives the frame back to the core. The frame is named by its frmSeq alone, so a copy of the
// record in a slot serves as well as the core's own. An absent OpReleaseData counts as a failure.
int smokeFire_releaseFrame(Sf* s, const WKFL_FRAME_REC* d) {
    const SubIliParam& sp = s->f.param;
    int st = sp.OpReleaseData != nullptr ? sp.OpReleaseData(sp.service, d->frmSeq) : -1;
    if (st != 0) {
        SF_LOG(OSA_LOG_ERR, "OpReleaseData err !!!\n");
        return -1;
    }
    if (s->print.load() & kPrintCost)
        SF_LOG(OSA_LOG_INFO, "smokeFire release image: time[%u] seq[%u]\n",
               static_cast<unsigned>(d->timeStamp), d->frmSeq);
    return 0;
}

// Single place where the cycle moves. Asking for the current mode succeeds and clears nothing. The
// ptzEnable gate guards the step into locating alone, so switching it off does not strand a cycle
// that is already zoomed. It takes cycleLock itself, and its callers here have released that lock
// first.
int smokeFire_setProcessMode(Sf* s, int mode) {
    const int cur = s->mode.load();
    if (cur == mode) return 0;
    if (mode == SF_MODE_LOCATING && s->ptzEnable.load() == 0) {
        SF_LOG(OSA_LOG_ERR, "smokeFire_setProcessMode was locked. ptzEnable:%u\n",
               s->ptzEnable.load());
        return -1;
    }
    SF_LOG(OSA_LOG_INFO, "smokeFire_setProcessMode changeMode %d to %d\n", cur, mode);
    if (mode == SF_MODE_DETECT) {
        // Zero is what smokeFire_algProcess waits for before it stamps a new start. If the old
        // stamp stayed, the next cycle would measure its time-out from the previous one and could
        // expire on its first frame.
        s->confirmStart.store(0);
        s->confirmed.store(0);
        OSA_mutexLock(s->cycleLock);
        s->savedAlarm = SmokeFireAlarmRecord{};
        OSA_mutexUnlock(s->cycleLock);
    }
    // Stored after the clearing, so a thread that sees detection also finds the old cycle's state
    // gone.
    s->mode.store(mode);
    return 0;
}

// Position of a report within one alarm's group: 1 for the first alarm, 2 for the zoomed view,
// including its time-out, and 3 for the confirmed report. Locating and returning produce no report
// of their own and yield 0 with a warning.
uint32_t smokeFire_indexGroup(int mode) {
    switch (mode) {
        case SF_MODE_DETECT:
            return 1;
        case SF_MODE_CONFIRM:
            return 2;
        case SF_MODE_MANUAL:
            return 3;
        default:
            break;
    }
    if (mode > SF_MODE_MANUAL)
        SF_LOG(OSA_LOG_WARN, "smokeFire_indexGroup don't have this mode %d\n", mode);
    else
        SF_LOG(OSA_LOG_WARN, "smokeFire_indexGroup this mode %d don't have index.\n", mode);
    return 0;
}

int smokeFire_SetDefaultFormat(Sf* s) {
    int st = WKFL_frameSetSvcFormat(&s->f);
    if (st != 0) SF_LOG(OSA_LOG_ERR, "smokeFire_SetDefaultFormat fail!\n");
    return st;
}

// ---- rules -----------------------------------------------------------------------------------
// {smoke, fire}: whether the first alarm record of the block asks for locating.
bool smokeFire_checkLocateRule(Sf* s, const uint8_t* blk) {
    if (blk == nullptr) {
        SF_LOG(OSA_LOG_ERR, "pDataInfo is NULL!\n");
        return false;
    }
    if (s->savedRuleCount == 0) {
        SF_LOG(OSA_LOG_DBG, "saved rulesNum is zero\n");
        return false;
    }
    // The rules are folded into two flags because an alarm record is matched by kind, not by rule
    // id. One enabled smoke rule with smokeLocate set is enough for any smoke alarm to ask for
    // locating.
    bool smoke = false, fire = false;
    const uint32_t n =
        s->savedRuleCount < s->pd->rulesMaxNum ? s->savedRuleCount : s->pd->rulesMaxNum;
    for (uint32_t i = 0; i < n; ++i) {
        const SmokeFireRuleBody& r = s->saved[i];
        if (r.enable == 0) continue;
        // Rules carry the full function type, while alarm records keep its low 16 bits: 0x10009 &
        // 0xffff is 9 and 0x10008 & 0xffff is 8. That is why the last line compares with 9 and 8.
        if (r.smokeLocate != 0 && r.funcType == 0x10009) smoke = true;
        if (r.fireLocate != 0 && r.funcType == 0x10008) fire = true;
    }
    if (headOf(blk).alarmNum == 0) return false;
    // Record 0 alone decides. With locating asked for smoke but not for fire, a block whose first
    // record is fire yields false even if a smoke record follows.
    const uint16_t ft = alarmAt(blk, 0).funcType;
    return (ft == 9 && smoke) || (ft == 8 && fire);
}

// Takes one rule per command; a set of count rules comes as indexes 0 to count - 1, and the last
// one pushes the whole set to the plug-in. For count 3, indexes 0 and 1 are just stored and index
// 2 triggers the update.
void cmdIset(Sf* s, const SmokeFireRuleBody& b) {
    if (s->ls != nullptr) {
        LS_PTZ p{};
        p.zoomType = 1;
        // The head's present position becomes the place to return to. If it cannot be read, the
        // command ends here, before the mode, the threshold or the saved rules are touched, so the
        // earlier set stays in force.
        int st = LS_getPtz(s->ls, &p);
        if (st != 0) {
            SF_LOG(OSA_LOG_ERR, "ISET: get preset-point Ptz fail,status %d\n", st);
            return;
        }
        p.zoomType = 1;
        s->preset = p;
    }
    // New rules end a cycle in progress: the saved alarm belongs to the old set and would
    // otherwise be reported against it.
    smokeFire_setProcessMode(s, SF_MODE_DETECT);
    s->secondThreshold.store(b.zoomMs != 0 ? b.zoomMs : 15000);
    const uint32_t index = b.index, count = b.count;
    // A count of 0 is the clear command. It lowers ruleEnable, after which feed() sends frames
    // back unanalysed until a later set is accepted by the plug-in.
    if (count == 0) {
        s->ruleEnable.store(0);
        SF_LOG(OSA_LOG_ERR, "smokeFire clear rule configuration ruleTotal=%d\n", 0);
        return;
    }
    // The comparison is done in signed 64 bits so that a very large count stays positive and a
    // negative limit is not turned into a huge unsigned one.
    if (index < count && static_cast<int64_t>(count) <= s->f.caps.max_rule_nr) {
        // Index 0 opens a new set and wipes the old one, so the commands of a set have to arrive
        // with index 0 first; rows stored before it would be lost.
        if (index == 0) {
            s->savedRuleCount = 0;
            std::memset(s->saved, 0, static_cast<size_t>(s->pd->rulesMaxNum) * sizeof *s->saved);
        }
        if (index < s->pd->rulesMaxNum) {
            s->saved[index] = b;
            s->savedRuleCount++;
        }
        if (count > s->pd->rulesMaxNum)
            SF_LOG(OSA_LOG_ERR, "ruleNum is bigger than rulesMaxNum %u > %u\n", count,
                   s->pd->rulesMaxNum);
    } else {
        SF_LOG(OSA_LOG_ERR, "Invalid rule parameters(%u,%u,%d)!\n", index, count,
               s->f.caps.max_rule_nr);
    }
    if (index + 1 != count) return;
    const size_t rules = s->pd->rulesMaxNum;
    // The three arrays are rebuilt from the saved rules on each push. Clearing them first keeps
    // rows of a longer earlier set from showing through behind the n rows written now.
    std::memset(s->headers, 0, rules * sizeof *s->headers);
    std::memset(s->regions, 0, rules * sizeof *s->regions);
    std::memset(s->funcs, 0, rules * SF_RULE_FUNC_BYTES);
    const uint32_t n = s->savedRuleCount < rules ? s->savedRuleCount : static_cast<uint32_t>(rules);
    for (uint32_t i = 0; i < n; ++i) {
        const SmokeFireRuleBody& r = s->saved[i];
        zvivs_iaa_alert_fense_info_t* g = &s->regions[i];
        uint8_t* fn = s->funcs + SF_RULE_FUNC_BYTES * i;
        static_assert(sizeof *g == SF_RULE_REGION_BYTES, "region record");
        // The copy begins at regionStart and runs on over the fields after it, as does the next
        // one from byteSize. Both rely on the command's field order, so a field inserted into
        // SmokeFireRuleBody would shift the geometry or the function data.
        std::memcpy(g, &r.regionStart, sizeof *g);  // the geometry as the command carries it
        std::memcpy(fn, &r.byteSize, SF_RULE_FUNC_BYTES);
        WKFL_frameRule(&s->headers[i], r.ruleId, r.one, r.enable, g, fn);
    }
    ivs_handle_t* hd = s->f.handle;
    // An absent function pointer is treated like a refusal. Either way ruleEnable drops to 0, so
    // no frames are analysed against rules the plug-in did not take.
    int st = hd->common.UpdateRuleInfo != nullptr
                 ? hd->common.UpdateRuleInfo(&hd->common, static_cast<int32_t>(n), s->headers)
                 : -1;
    if (st == 0) {
        SF_LOG(OSA_LOG_INFO, "update (ISET) success. ruleNum(%d)\n", static_cast<int>(n));
        s->ruleEnable.store(1);
    } else {
        SF_LOG(OSA_LOG_ERR, "UpdateRuleInfo fail! ret=%d\n", st);
        SF_LOG(OSA_LOG_ERR, "setRule (ISET) fail! ret:%d\n", st);
        s->ruleEnable.store(0);
    }
}

// Opens or closes the gate to locating. While it is 0, a detection block that asks for locating
// cannot start a cycle and handleResult drops it.
int cmdSelc(Sf* s, const uint8_t* b) {
    s->ptzEnable.store(bodyOf<uint32_t>(b, 4));
    SF_LOG(OSA_LOG_INFO, "smokeFire SELC ptzEnable:%u\n", s->ptzEnable.load());
    return 0;
}

// The scene kind is kept even if the plug-in refuses it, and the command still returns 0; a
// refusal shows up in the log alone. The same holds for the console's information line, which
// prints the kept value.
int cmdIsce(Sf* s, const uint8_t* b) {
    ivs_handle_t* h = s->f.handle;
    s->algSceneType = bodyOf<uint32_t>(b, 4);
    SceneCmd rec{};
    rec.head.byte_size = sizeof rec;
    rec.head.type = 0x2004;
    rec.sceneType = s->algSceneType;
    const int st = WKFL_frameAlgCmd(h, &rec);
    if (st == 0) {
        SF_LOG(OSA_LOG_INFO, "smokeFire_updateScene scene_type:%d succeed!\n",
               static_cast<int>(s->algSceneType));
    } else {
        SF_LOG(OSA_LOG_ERR, "smokeFire_updateScene scene_type:%d fail![%d]\n",
               static_cast<int>(s->algSceneType), st);
        SF_LOG(OSA_LOG_ERR, "smokeFire_updateScene failed with [%d]\n", st);
    }
    return 0;
}

int cmdScal(Sf* s, const uint8_t* body) {
    // The body's length is checked up to the object scale; the bytes after it are not read.
    const auto b = bodyOf<SmokeFireCaliBody>(body, offsetof(SmokeFireCaliBody, objScale) + 1);
    // Starts from zeros, so a command replaces the whole location configuration instead of merging
    // with the last one. If either image dimension is 0, both check sizes stay 0, since one
    // without the other describes no image.
    LS_CFG c{};
    c.staffType = 1;
    if (b.imageWidth != 0 && b.imageHeight != 0)
        c.checkWidth = b.imageWidth, c.checkHeight = b.imageHeight;
    c.scalePercent = b.objScale;
    s->lsCfg = c;
    if (s->ls != nullptr && LS_locCfg(s->ls, &s->lsCfg) != 0)
        SF_LOG(OSA_LOG_ERR, "CMD_TYPE_SCAL Config failed to LS_locCfg\n");
    return 0;
}

// Three things follow one switch: the gate in feed(), the plug-in and the video stream, which is
// started for a non-zero value and paused for 0. Failures of the last two are logged and the
// command still returns 0.
int cmdIven(Sf* s, const uint8_t* b) {
    ivs_handle_t* h = s->f.handle;
    const uint32_t en = bodyOf<uint32_t>(b, 4);
    s->vdsEnable.store(en);
    int st = h->common.SetEnable != nullptr
                 ? h->common.SetEnable(&h->common, static_cast<int32_t>(en))
                 : -1;
    if (st == 0)
        SF_LOG(OSA_LOG_INFO, "update (IVEN) success. Enable:%d\n", static_cast<int>(en));
    else
        SF_LOG(OSA_LOG_ERR, "update (IVEN) fail! Enable:%d, ret:%d\n", static_cast<int>(en), st);
    st = WKFL_frameVideo(&s->f, en ? SI_CTRL_START : SI_CTRL_PAUSE);
    if (st != 0) SF_LOG(OSA_LOG_ERR, "OpControl fail! ret:%d\n", st);
    return 0;
}

int cmdIsetOf(Sf* s, const uint8_t* b) {
    cmdIset(s, bodyOf<SmokeFireRuleBody>(b, SF_RULE_BYTES));
    return 0;
}

// realView is reduced to two values, 3 for any non-zero input and 0 otherwise, and reaches the
// location service later as the view of the target. The new size is stored first because
// smokeFire_SetDefaultFormat sends the stored configuration.
int cmdSfmt(Sf* s, const uint8_t* body) {
    const auto b = bodyOf<WKFL_SFMT_BODY>(body, offsetof(WKFL_SFMT_BODY, realView) + 1);
    s->realView.store(b.realView != 0 ? 3 : 0);
    SF_LOG(OSA_LOG_INFO, "%s, [realView: %u]\n", "WKFL_smokeFire_Config", s->realView.load());
    s->f.svcCfg.viGrpCfg.fmt[0].imgWidth = static_cast<uint16_t>(b.width);
    s->f.svcCfg.viGrpCfg.fmt[0].imgHeight = static_cast<uint16_t>(b.height);
    if (smokeFire_SetDefaultFormat(s) != 0) SF_LOG(OSA_LOG_WARN, "ivs:set video format failed.\n");
    return 0;
}

int cmdSwst(Sf*, const uint8_t*) {
    SF_LOG(OSA_LOG_INFO, "this platform don't support setWorkState\n");
    return 0;
}

// The number in a row is the body length its handler relies on: 4 where one uint32_t is read, 0
// for SWST, which reads nothing. A handler that starts to read further needs a larger number here.
const wkfl::Cmd kCmds[] = {
    {IVF_TAG('S', 'E', 'L', 'C'), 4, wkfl::cmd<cmdSelc>},
    {IVF_TAG('I', 'S', 'C', 'E'), 4, wkfl::cmd<cmdIsce>},
    {IVF_TAG('S', 'C', 'A', 'L'), 1965, wkfl::cmd<cmdScal>},
    {IVF_TAG('I', 'V', 'E', 'N'), 4, wkfl::cmd<cmdIven>},
    {IVF_TAG('I', 'S', 'E', 'T'), SF_RULE_BYTES, wkfl::cmd<cmdIsetOf>},
    {IVF_TAG('S', 'F', 'M', 'T'), 10, wkfl::cmd<cmdSfmt>},
    {IVF_TAG('S', 'W', 'S', 'T'), 0, wkfl::cmd<cmdSwst>},
};

// ---- debug console -------------------------------------------------------------------------
void help() {
    SF_LOG(OSA_LOG_INFO, "Build on %s at %s\n", __DATE__, __TIME__);
    static const char* const lines[] = {
        "help info:",
        "print [off|all|proc|cost|result|alarm|threshold|scale|information] [on|off|N]",
        "alg      [cmd]   : cmd[help, que, mem, sys, pl, logView]",
        "algParam [param] : alg param[DebugApp/DebugOD...]",
    };
    for (const char* l : lines) SF_LOG(OSA_LOG_INFO, "%s\n", l);
}

// Handles three commands: print, alg and algParam. Anything else, or one of these without an
// argument, shows the help and returns 0. The plug-in's own status is returned for alg and
// algParam.
int smokeFire_debugCallback(int argc, char** argv, void* user) {
    auto* s = static_cast<Sf*>(user);
    if (s == nullptr || argv == nullptr || s->f.magic != kMagic || s->f.handle == nullptr) {
        SF_LOG(OSA_LOG_ERR, "%s, input param is NULL\n", "smokeFire_debugCallback");
        return -1;
    }
    // All arguments are checked up front because they are turned into std::string below, and
    // building one from a null pointer is undefined.
    for (int i = 0; i < argc; ++i)
        if (argv[i] == nullptr) return -1;
    ivs_handle_t* h = s->f.handle;
    const std::string cmd = argc > 0 ? argv[0] : "";
    if (cmd == "print" && argc >= 2) {
        const std::string w = argv[1];
        // With two words, "off" and "all" set the whole mask. With a third word the second one
        // selects a single bit or a setting, so "print cost on" adds 0x4 and leaves the other bits
        // alone.
        if (argc == 2) {
            if (w == "off")
                s->print.store(0);
            else if (w == "all")
                s->print.store(0xffffffffu);
            else {
                SF_LOG(OSA_LOG_ERR, "Unsupport print cmd[%s]\n", argv[1]);
                return 0;
            }
        } else {
            static const struct {
                const char* w;
                uint32_t bit;
            } kBits[] = {{"proc", kPrintProc},
                         {"cost", kPrintCost},
                         {"result", kPrintResult},
                         {"alarm", kPrintAlarm}};
            bool done = false;
            for (const auto& k : kBits)
                if (w == k.w) {
                    // Any third word other than "on" clears the bit.
                    if (std::string(argv[2]) == "on")
                        s->print.fetch_or(k.bit);
                    else
                        s->print.fetch_and(~k.bit);
                    done = true;
                }
            // Text that is not a number gives 0, and for threshold and scale 0 means "show the
            // current value". So "print threshold 8000" sets eight seconds, while "print threshold
            // ?" prints what is set.
            const uint32_t n = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
            if (w == "off") {
                s->print.store(0), done = true;
            } else if (w == "all") {
                s->print.store(0xffffffffu), done = true;
            } else if (w == "threshold") {
                if (n != 0) {
                    s->secondThreshold.store(n);
                    SF_LOG(OSA_LOG_INFO, "SetParamConsole set threshold(ms):%u\n", n);
                } else {
                    SF_LOG(OSA_LOG_INFO, "SetParamConsole get current threshold(ms):%u\n",
                           s->secondThreshold.load());
                }
                done = true;
            } else if (w == "scale") {
                if (n != 0) {
                    s->lsCfg.staffType = 1;
                    s->lsCfg.scalePercent = static_cast<uint8_t>(n);
                    int st = s->ls != nullptr ? LS_locCfg(s->ls, &s->lsCfg) : -1;
                    if (st != 0) {
                        SF_LOG(OSA_LOG_ERR, "SetParamConsole Config failed to LS_locCfg\n");
                        return st;
                    }
                    SF_LOG(OSA_LOG_INFO, "SetParamConsole set scale:%u success\n", n);
                } else {
                    SF_LOG(OSA_LOG_INFO, "SetParamConsole get current scale:%u\n",
                           s->lsCfg.scalePercent);
                }
                done = true;
            } else if (w == "information") {
                const ANLS_VIGRP_CFG& vg = s->f.svcCfg.viGrpCfg;
                SF_LOG(OSA_LOG_INFO,
                       "vdsEnable:%u ptzEnable:%u scene:%u rulesMaxNum:%u alertMaxNum:%u "
                       "detectMaxNum:%u pAlgLibPath:%s "
                       "pCfgFilePath:%s inDataNum:%u fixedFps:%u bufMaxNum:%u processMode:%d "
                       "algSceneType:%u "
                       "secondThreshold(ms):%u objScale:%u\n",
                       s->vdsEnable.load(), s->ptzEnable.load(), s->f.svcCfg.sceneType,
                       s->pd->rulesMaxNum, s->pd->alertMaxNum, s->pd->detectMaxNum,
                       s->pd->pAlgLibPath ? s->pd->pAlgLibPath : "", s->cfgPath, vg.inDataNum,
                       vg.fixedFps, vg.bufMaxNum, s->mode.load(), s->algSceneType,
                       s->secondThreshold.load(), s->lsCfg.scalePercent);
                done = true;
            }
            if (!done) {
                SF_LOG(OSA_LOG_ERR, "Unsupport print cmd[%s]\n", argv[1]);
                return 0;
            }
        }
        SF_LOG(OSA_LOG_INFO, "set print %s.\n", argv[1]);
        return 0;
    }
    if (cmd == "alg" && argc >= 2) {
        // The plug-in gets the words after "alg", at most 10 of them; argv + 1 skips the command
        // word itself.
        int n = argc - 1 > 10 ? 10 : argc - 1;
        int st = h->common.Debug != nullptr ? h->common.Debug(&h->common, n, argv + 1) : -1;
        if (st != 0) SF_LOG(OSA_LOG_ERR, "alg Debug [%s] fail! ret:%d\n", argv[1], st);
        return st;
    }
    if (cmd == "algParam" && argc >= 2) {
        std::string text;
        // The plug-in takes one string, so the words the console split are joined again with
        // single spaces: algParam A B becomes "A B".
        for (int i = 1; i < argc; ++i) text += (i > 1 ? " " : "") + std::string(argv[i]);
        int st = h->common.SetParamConsole != nullptr
                     ? h->common.SetParamConsole(&h->common, text.c_str())
                     : -1;
        if (st != 0)
            SF_LOG(OSA_LOG_ERR, "alg SetParamConsole [%s] fail! ret:%d\n", text.c_str(), st);
        return st;
    }
    help();
    return 0;
}

// ---- frames --------------------------------------------------------------------------------
bool smokeFire_algProcess(Sf* s, WKFL_SLOT* e) {
    auto* d = reinterpret_cast<WKFL_FRAME_REC*>(e->desc);
    if (s->slotMode[e->index] == SF_MODE_CONFIRM) {
        uint64_t zero = 0;
        // The exchange succeeds just while the value is 0, so the first zoomed frame starts the
        // clock and later ones leave it alone. A plain store would push the start forward with
        // each frame and the time-out would not be reached.
        s->confirmStart.compare_exchange_strong(zero, OSA_getTimeOfJiffies());
    }
    if (d->format != ZVOP_YUV_FMT_NV12 && d->format != ZVOP_YUV_FMT_NV21) {
        SF_LOG(OSA_LOG_ERR, "smokeFire algorithm capture don't support this format[%u]!\n",
               d->format);
        SF_LOG(OSA_LOG_ERR, "smokeFire_assignAlgProcPrms fail! ret:%d\n", -1);
        return false;
    }
    zvivs_pic_v2_t img;
    WKFL_framePicture(d, 1, s->f.svcCfg.viGrpCfg.fixedFps * 100u, e, nullptr, &img);
    // Replaces the time in the slot's copy with the submit time. handleResult copies this record
    // and subtracts the value from its own clock to print the cost.
    d->timeStamp = OSA_getTimeOfJiffies();
    zvivs_pic_v2_t* list[1] = {&img};
    ivs_handle_t* h = s->f.handle;
    int st = h->ProcessImageMulti != nullptr ? h->ProcessImageMulti(h, 1, list, nullptr) : -1;
    if (s->print.load() & kPrintProc)
        SF_LOG(OSA_LOG_INFO, "[%d]smokeFire_algProcess -  width:%d height:%d stride:%d\n",
               static_cast<int>(d->frmSeq), d->width, d->height, d->stride);
    if (st != 0) {
        SF_LOG(OSA_LOG_ERR, "ProcessImageMulti fail! ret:%d\n", st);
        return false;
    }
    return true;
}

// The plug-in has finished with these pictures. Each picture's priv leads back to its slot, which
// is flagged 1 and queued, so the frame is handed to the core later in result() and not from
// inside this callback. Pictures that match no slot are skipped.
int32_t smokeFire_vdsreleaseImgCallback(void* user, zvivs_pic_v2_t** images, int32_t count) {
    auto* s = static_cast<Sf*>(user);
    if (s == nullptr || images == nullptr || s->f.magic != kMagic) return -1;
    for (int32_t i = 0; i < count; ++i) {
        WKFL_SLOT* e = images[i] != nullptr ? WKFL_frameSlotOf(&s->f, images[i]->priv) : nullptr;
        if (e == nullptr) continue;
        e->rztFlags = 1;
        if (s->print.load() & kPrintCost)
            SF_LOG(OSA_LOG_INFO, "smokeFire_vdsreleaseImgCallback seq:%u\n",
                   reinterpret_cast<WKFL_FRAME_REC*>(e->desc)->frmSeq);
        if (OSA_quePut(s->f.comm.hFrameQueFull, e, OSA_TIMEOUT_FOREVER) != 0)
            SF_LOG(OSA_LOG_ERR, "OSA_quePut fail! ret:%d\n", -1);
    }
    return 0;
}

// Results are not fetched here; smokeFire_getResultFunc, which waits on its semaphore, collects
// them on its own thread.
int32_t smokeFire_processDoneCallback(void* user) {
    auto* s = static_cast<Sf*>(user);
    if (s == nullptr || WKFL_framePostDone(&s->f) != 0) {
        SF_LOG(OSA_LOG_ERR, "OSA_semPost failed !!!\n");
        return -1;
    }
    return 0;
}

int32_t smokeFire_inputSignalCallback(void*, void*) {
    SF_LOG(OSA_LOG_WARN, "\n");
    return 0;
}

// ---- result blocks -------------------------------------------------------------------------
void smokeFire_freeDataRst(Sf* s, WKFL_SLOT* e) {
    // Cleared before the slot is given back, because from then on another thread may take it and
    // set flags of its own.
    e->rztFlags = 0;
    if (WKFL_frameSlotGive(&s->f, e) != 0)
        SF_LOG(OSA_LOG_ERR, "smokeFire_freeDataRst hQueBuffer fail!\n");
}

// Turns a plug-in alert into the fixed-size record. A missing rule or function info leaves the
// fields at 0 instead of failing, and null object pointers are skipped so that the filled objects
// stay contiguous and objectNum counts exactly those.
SmokeFireAlarmRecord alarmOf(Sf* s, const zvivs_alert_info_t& a) {
    const zvivs_rule_cfg_t* rule = a.rule;
    const auto* fi = static_cast<const zvivs_iaa_func_head_t*>(a.function_info_ptr[0]);
    SmokeFireAlarmRecord rec{};
    rec.ruleId = static_cast<uint16_t>(rule != nullptr ? rule->rule_id : 0);
    rec.lineType = static_cast<uint16_t>(rule != nullptr ? rule->base_type : 0);
    // Cuts the type to its low 16 bits, so 0x10009 is stored as 9. smokeFire_checkLocateRule and
    // the comparison with the saved alarm both work on this short form.
    rec.funcType = static_cast<uint16_t>(fi != nullptr ? fi->func_type & 0xffff : 0);
    rec.value = fi != nullptr ? fi->status : 0;
    uint16_t n = 0;
    const int32_t objs =
        a.obj_nr < 0 ? 0
                     : (a.obj_nr > static_cast<int32_t>(SF_ALARM_OBJS) ? SF_ALARM_OBJS : a.obj_nr);
    for (int32_t j = 0; j < objs; ++j) {
        const zvivs_pub_obj_info_t* o = a.obj_info[j];
        if (o == nullptr) continue;
        SmokeFireObject& slot = rec.objects[n++];
        // Corners become centre and full size. For a rectangle 100,50 to 180,110 the size is 80 by
        // 60 and the centre is 140,80.
        const int16_t w = static_cast<int16_t>(o->rect[2] - o->rect[0]),
                      h = static_cast<int16_t>(o->rect[3] - o->rect[1]);
        const int16_t cx = static_cast<int16_t>(o->rect[0] + (w >> 1)),
                      cy = static_cast<int16_t>(o->rect[1] + (h >> 1));
        slot.id = o->id;
        slot.type = static_cast<uint32_t>(o->type);
        slot.cx = cx, slot.cy = cy, slot.w = w, slot.h = h;
        if (s->print.load() & kPrintAlarm)
            SF_LOG(OSA_LOG_INFO,
                   "Upload to iva, objID[%d] objType[%d] x=%d, y=%d, width=%d, heigh=%d\n",
                   static_cast<int>(o->id), o->type, cx, cy, w, h);
    }
    rec.objectNum = n;
    return rec;
}

// The object block: the scene workflows' object section, its entries while they fit the room
// (at most 16384 bytes); its length.
uint32_t objectBlock(Sf* s, uint8_t* out, uint32_t room, const zvivs_vds_result_t* r) {
    if (room > SF_OBJ_BLOCK_MAX) room = SF_OBJ_BLOCK_MAX;
    if (room < SF_OBJ_HEAD_BYTES) return 0;
    // Sizes the local array for the largest room allowed. Since room is capped to the same maximum
    // above, n cannot pass the end of objs.
    constexpr uint32_t kMost = (SF_OBJ_BLOCK_MAX - SF_OBJ_HEAD_BYTES) / SF_OBJ_ENTRY_BYTES;
    WKFL_SCENE_OBJ objs[kMost];
    uint32_t n = 0;
    const int32_t total = r->obj_ptr != nullptr ? r->obj_nr : 0;
    for (int32_t i = 0; i < total; ++i) {
        // The entries written so far always fit the room, so this unsigned subtraction does not
        // wrap. The loop stops when less than one whole entry is left, and the shortfall is logged
        // below.
        if (room - SF_OBJ_HEAD_BYTES - SF_OBJ_ENTRY_BYTES * n < SF_OBJ_ENTRY_BYTES) break;
        const zvivs_pub_obj_info_t& o = r->obj_ptr[i];
        // These entries hold half sizes, unlike the alarm records with their full sizes. An x
        // range of 100 to 180 gives a half width of 40 and a centre of 140.
        const int hw = (o.rect[2] - o.rect[0]) / 2, hh = (o.rect[3] - o.rect[1]) / 2;
        objs[n] = WKFL_SCENE_OBJ{o.id,
                                 static_cast<uint32_t>(o.type),
                                 static_cast<uint32_t>(o.state),
                                 static_cast<int16_t>(o.rect[0] + hw),
                                 static_cast<int16_t>(o.rect[1] + hh),
                                 static_cast<int16_t>(hw),
                                 static_cast<int16_t>(hh)};
        if (s->print.load() & kPrintResult)
            SF_LOG(OSA_LOG_INFO,
                   "[%d] @@ objId:%d, state:%d, objType:%d, operation:%d, ul:%d,%d  lr:%d,%d\n",
                   static_cast<int>(n), static_cast<int>(o.id), o.state, o.type, 0, o.rect[0],
                   o.rect[1], o.rect[2], o.rect[3]);
        ++n;
    }
    if (n < static_cast<uint32_t>(total > 0 ? total : 0))
        SF_LOG(OSA_LOG_WARN, "object block holds %u of %d objects\n", n, static_cast<int>(total));
    return WKFL_sceneObjects(s->f.svcCfg.sceneType == 79 ? 0x51 : 0x47, objs, n, out);
}

// A block of one alarm record made from the saved alarm: all of it (the confirmed alarm) or its
// head only (the time-out alarm), with the given object count; returns the record.
SmokeFireAlarmRecord fixedBlock(Sf* s, uint8_t* blk, uint32_t seq, uint32_t index, uint16_t objects,
                                bool withObjects) {
    SmokeFireAlarmRecord a{};
    // The record is copied under the lock and the block is written after it, which keeps the lock
    // short. The result is a local copy that the caller can log without locking again.
    OSA_mutexLock(s->cycleLock);
    if (withObjects) {
        a = s->savedAlarm;
    } else {
        a.ruleId = s->savedAlarm.ruleId, a.lineType = s->savedAlarm.lineType;
        a.funcType = s->savedAlarm.funcType, a.value = s->savedAlarm.value;
    }
    OSA_mutexUnlock(s->cycleLock);
    a.objectNum = objects;
    // A fresh header replaces the old one entirely, so objectBlockLen is 0 again. Object data
    // already written further back stays in memory, but the callers shorten resultLen to the
    // header and one record.
    SmokeFireResultHeader h{};
    h.alarmNum = 1;
    h.timeMs = OSA_getCurTimeInMsec();
    h.frameSeq = seq;
    h.indexInGroup = index;
    std::memcpy(blk, &h, sizeof h);
    std::memcpy(blk + SF_HEAD_BYTES, &a, sizeof a);
    return a;
}

// One block of one plug-in result; false when the result is dropped.
bool handleResult(Sf* s, const zvivs_vds_result_t* r) {
    WKFL_SLOT* e = WKFL_frameSlotTake(&s->f, 0);
    if (e == nullptr) {
        SF_LOG(OSA_LOG_ERR, "OSA_queGet fail! ret:%d\n", -1);
        SF_LOG(OSA_LOG_ERR, "smokeFire_mallocDataRlt fail! ret:%d\n", -1);
        return false;
    }
    // The block's memory lives only while the block travels; it is freed when the slot goes back.
    if (e->result == nullptr) e->result = IVF_memAlloc(s->size);
    if (e->result == nullptr) {
        SF_LOG(OSA_LOG_ERR, "IVF_memAlloc result memory fail!\n");
        if (WKFL_frameSlotGive(&s->f, e) != 0) SF_LOG(OSA_LOG_ERR, "OSA_quePut fail! ret:%d\n", -1);
        SF_LOG(OSA_LOG_ERR, "smokeFire_mallocDataRlt fail! ret:%d\n", -1);
        return false;
    }
    // The block may be reused, and it is one size for all results; clearing it keeps old records
    // from appearing behind a shorter result.
    std::memset(e->result, 0, s->size);
    WKFL_SLOT* sub = r->image != nullptr ? WKFL_frameSlotOf(&s->f, r->image->priv) : nullptr;
    if (sub == nullptr) {
        SF_LOG(OSA_LOG_ERR, "pPic is null!\n");
        smokeFire_freeDataRst(s, e);
        return false;
    }
    // The frame record is copied because the frame's own slot is queued and reused separately from
    // this one.
    std::memcpy(e->desc, sub->desc, WKFL_FRAME_REC_SIZE);
    // Flag 2 marks a result to be copied out. The frame is not released for such a slot, since
    // that happens through the frame's own slot with flag 1; setting both here would release it
    // twice.
    e->rztFlags = 2;
    const auto* d = reinterpret_cast<const WKFL_FRAME_REC*>(e->desc);
    const int submitted = static_cast<int>(s->slotMode[sub->index]);
    const uint64_t now = OSA_getTimeOfJiffies();
    if (s->print.load() & kPrintCost)
        SF_LOG(OSA_LOG_INFO, "freq:%d, alert_nr:%d, cost:%lldms\n", r->image->fps, r->alert_nr,
               static_cast<long long>(now - d->timeStamp));
    auto* blk = static_cast<uint8_t*>(e->result);
    SmokeFireResultHeader head{};
    uint32_t n = 0, index = 0;
    const int32_t alerts = r->alert_info_ptr != nullptr ? r->alert_nr : 0;
    for (int32_t i = 0; i < alerts; ++i) {
        if (n == s->alarmCap) {
            SF_LOG(OSA_LOG_WARN, "%d alarms, the first %u kept\n", static_cast<int>(alerts),
                   s->alarmCap);
            break;
        }
        const zvivs_alert_info_t& a = r->alert_info_ptr[i];
        // Alerts without function info have no kind to compare or report. They are passed over
        // without using up a record, which is why n runs apart from i.
        if (a.function_info_ptr[0] == nullptr) continue;
        const SmokeFireAlarmRecord rec = alarmOf(s, a);
        std::memcpy(blk + SF_HEAD_BYTES + SF_ALARM_BYTES * n, &rec, sizeof rec);
        head.alarmNum = n + 1;  // the check reads record 0 of the block as it stands
        std::memcpy(blk, &head, sizeof head);
        const bool locate = smokeFire_checkLocateRule(s, blk);
        const int mode = s->mode.load();
        if (mode == SF_MODE_DETECT && locate) {
            const SmokeFireAlarmRecord r0 = alarmAt(blk, 0);
            // This write comes before the switch to locating further down, so the data thread
            // finds the new target as soon as it sees that mode.
            OSA_mutexLock(s->cycleLock);
            // The saved alarm: record 0's head and its first object.
            SmokeFireAlarmRecord& sa = s->savedAlarm;
            sa.ruleId = r0.ruleId, sa.objectNum = r0.objectNum, sa.lineType = r0.lineType;
            sa.funcType = r0.funcType, sa.value = r0.value;
            sa.objects[0] = r0.objects[0];
            const int16_t cx = r0.objects[0].cx, cy = r0.objects[0].cy;
            const int16_t w = r0.objects[0].w, h = r0.objects[0].h;
            s->target = LS_INPUT{};
            // Corners are rebuilt from centre and size with whole-number halves. An x range of 100
            // to 181 gives width 81 and centre 140, hence a box from 100 to 180: an odd size loses
            // one pixel.
            s->target.box =
                LS_BOX{static_cast<int16_t>(cx - w / 2), static_cast<int16_t>(cy - h / 2),
                       static_cast<int16_t>(cx + w / 2), static_cast<int16_t>(cy + h / 2)};
            s->target.view = s->realView.load();
            OSA_mutexUnlock(s->cycleLock);
            index = smokeFire_indexGroup(SF_MODE_DETECT);
        } else if (mode == SF_MODE_CONFIRM) {
            OSA_mutexLock(s->cycleLock);
            const uint16_t savedFt = s->savedAlarm.funcType;
            OSA_mutexUnlock(s->cycleLock);
            // While the zoomed view is watched, an alarm of another kind discards the block. The
            // mode and the start time stay as they are, so the watch continues with the next
            // frames and the time-out keeps running.
            if (rec.funcType != savedFt) {
                SF_LOG(OSA_LOG_ERR, "drop Alarm funcType:%u\n", rec.funcType);
                SF_LOG(OSA_LOG_ERR, "errHappen drop result\n");
                smokeFire_freeDataRst(s, e);
                return false;
            }
            index = smokeFire_indexGroup(SF_MODE_CONFIRM);
        }
        SF_LOG(OSA_LOG_INFO,
               "IVE AlermInfo:  {\n    rule_ID:%u\n    line_type:%u\n    func_Type:%u\n    "
               "alert_nr:%d\n    "
               "alertobjnum:%u\n    indexInGroup:%u\n}\n",
               rec.ruleId, rec.lineType, rec.funcType, static_cast<int>(alerts), rec.objectNum,
               index);
        ++n;
    }
    // The loop wrote just alarmNum for its check; the complete header goes in once the final count
    // and the object block length are known.
    head.alarmNum = n;
    head.timeMs = OSA_getCurTimeInMsec();
    head.frameSeq = d->frmSeq;
    head.indexInGroup = index;
    uint32_t len = SF_HEAD_BYTES + SF_ALARM_BYTES * n;
    if (r->obj_ptr != nullptr && r->obj_nr > 0) {
        // The object block follows directly after the n records, not at a fixed offset, so a
        // reader finds it from alarmNum and learns its length from objectBlockLen.
        head.objectBlockLen = objectBlock(s, blk + len, s->size - len, r);
        len += head.objectBlockLen;
    }
    std::memcpy(blk, &head, sizeof head);
    e->resultLen = len;
    // A zoomed frame ends the watch in one of two ways: an alarm confirms it, or the time is up.
    // With neither, the mode stays and the block goes out as an ordinary result.
    if (submitted == SF_MODE_CONFIRM) {
        const uint64_t start = s->confirmStart.load();
        if (n != 0) {
            // Confirmed before the mode: the data thread reads it as soon as it sees mode 4.
            s->confirmed.store(1);
            smokeFire_setProcessMode(s, SF_MODE_RETURN);
        } else if (start != 0 &&
                   (now > start ? now - start : start - now) > s->secondThreshold.load()) {
            // The time-out report keeps the original rule and kind but no objects. confirmed stays
            // 0, so the return step leads to detection. With a start of 40000 and a threshold of
            // 15000, a result at 55000 still waits and one at 55001 expires.
            const SmokeFireAlarmRecord a =
                fixedBlock(s, blk, d->frmSeq, smokeFire_indexGroup(SF_MODE_CONFIRM), 0, false);
            e->resultLen = SF_HEAD_BYTES + SF_ALARM_BYTES;
            SF_LOG(OSA_LOG_INFO,
                   "IVE AlermInfo timeOut: {\n    rule_ID:%u\n    func_Type:%u\n    threshold:%u\n "
                   "   indexInGroup:%u\n}\n",
                   a.ruleId, a.funcType, s->secondThreshold.load(), 2u);
            smokeFire_setProcessMode(s, SF_MODE_RETURN);
        }
    } else if (submitted == SF_MODE_MANUAL) {
        if (s->confirmed.load()) {
            // The saved alarm is written over whatever this frame showed. It has to be done before
            // the mode goes back to detection, because that step clears savedAlarm. Frames
            // submitted in the same mode but answered later find confirmed at 0 and pass as
            // ordinary results.
            const SmokeFireAlarmRecord a =
                fixedBlock(s, blk, d->frmSeq, smokeFire_indexGroup(SF_MODE_MANUAL), 1, true);
            e->resultLen = SF_HEAD_BYTES + SF_ALARM_BYTES;
            SF_LOG(OSA_LOG_INFO,
                   "IVE AlermInfo Manual: {\n    rule_ID:%u\n    func_Type:%u\n    numOfObj:%u\n   "
                   " indexInGroup:%u\n}\n",
                   a.ruleId, a.funcType, 1u, 3u);
            s->confirmed.store(0);
            smokeFire_setProcessMode(s, SF_MODE_DETECT);
        }
    } else if (submitted == SF_MODE_DETECT) {
        // The order of the conditions matters: the mode change is attempted just for a block with
        // alarms that asks for locating. Other detection blocks go out without touching the mode.
        if (n != 0 && smokeFire_checkLocateRule(s, blk) &&
            smokeFire_setProcessMode(s, SF_MODE_LOCATING) != 0) {
            SF_LOG(OSA_LOG_ERR, "can't setMode LOCATING\n");
            SF_LOG(OSA_LOG_ERR, "errHappen drop result\n");
            smokeFire_freeDataRst(s, e);
            return false;
        }
    }
    if (OSA_quePut(s->f.comm.hFrameQueFull, e, OSA_TIMEOUT_FOREVER) != 0) {
        SF_LOG(OSA_LOG_ERR, "[OSA_quePut]:fail!\n");
        smokeFire_freeDataRst(s, e);
        return false;
    }
    return true;
}

// Body of the result thread. It sleeps on the semaphore, fetches what the plug-in has ready and
// hands the results to handleResult one by one. A failed fetch goes back to waiting, while a
// failed release ends the loop.
int smokeFire_getResultFunc(void* arg) {
    auto* s = static_cast<Sf*>(arg);
    while (!WKFL_frameQuitting(&s->f)) {
        if (OSA_semPend(s->f.comm.resultTask.hSem, OSA_TIMEOUT_FOREVER) != 0) {
            SF_LOG(OSA_LOG_ERR, "OSA_semPend failed !!!\n");
            continue;
        }
        // Checked again after the wait, since teardown may be the reason for the wake-up and the
        // plug-in should then not be asked for more.
        if (WKFL_frameQuitting(&s->f)) break;
        ivs_handle_t* h = s->f.handle;
        int32_t count = 0;
        zvivs_vds_result_t** results = nullptr;
        int st = h->GetResults(h, &count, &results);
        if (st != 0) {
            SF_LOG(OSA_LOG_DBG, "GetResults fail! ret:%d\n", st);
            continue;
        }
        if (count <= 0 || results == nullptr) continue;
        for (int32_t i = 0; i < count; ++i)
            if (results[i] != nullptr) handleResult(s, results[i]);
        // The results belong to the plug-in, and handleResult reads them in place, so they are
        // given back after the whole list has been handled, including those whose blocks were
        // dropped.
        if (h->ReleaseResults(h, count, results) != 0) {
            SF_LOG(OSA_LOG_ERR, "ReleaseResults fail!\n");
            break;
        }
    }
    // Last act of the thread. The release order makes its earlier writes visible to whoever reads
    // the cleared flag with acquire order.
    __atomic_store_n(&s->f.comm.resultTask.running, 0, __ATOMIC_RELEASE);
    return 0;
}

// ---- set-up and teardown ---------------------------------------------------------------------
void dropShare(Sf* s) {
    if (!s->counted) return;
    std::lock_guard<std::mutex> l(g_sizeLock);
    if (--g_live == 0) g_size = 0;
    s->counted = false;
}

int detach(WKFL_FRAME* f) {
    if (wkfl::as<Sf>(f)->waited) SF_LOG(OSA_LOG_INFO, "smokeFire_get_result task exit success!\n");
    return 0;
}

// Frames still queued go back to the core.
void release(WKFL_FRAME* f) {
    auto* s = wkfl::as<Sf>(f);
    if (f->comm.hFrameQueFull != nullptr) {
        void* e = nullptr;
        while (OSA_queGet(f->comm.hFrameQueFull, &e, OSA_TIMEOUT_NONE) == 0 && e != nullptr) {
            auto* slot = static_cast<WKFL_SLOT*>(e);
            if (slot->rztFlags == 1)
                smokeFire_releaseFrame(s, reinterpret_cast<WKFL_FRAME_REC*>(slot->desc));
            WKFL_frameSlotGive(f, slot);
        }
    }
    if (s->ls != nullptr) LS_locDel(s->ls);
    OSA_memUFree(s->saved);
    OSA_memUFree(s->headers);
    OSA_memUFree(s->regions);
    OSA_memUFree(s->funcs);
    if (s->cycleLock != nullptr) OSA_mutexDelete(s->cycleLock);
    dropShare(s);
}

// Chooses the library and the configuration file. The path is kept in the instance because a
// pointer to it is returned, and a local buffer would be gone by the time the plug-in is
// configured; writing it is the reason for the const_cast.
wkfl::Files files(const WKFL_FRAME* f) {
    auto* s = const_cast<Sf*>(wkfl::as<Sf>(f));
    SF_LOG(OSA_LOG_INFO, "smokeFire_algPreInit In\n");
    std::snprintf(s->cfgPath, sizeof s->cfgPath, "%s",
                  s->pd->pCfgFilePath != nullptr ? s->pd->pCfgFilePath
                                                 : "./alg/smokeCfg/cfg/ivs_model_cfg_smoke_fire");
    // The environment variable overrides both the configured and the default path. A value that is
    // too long is refused as a whole, not cut, and the path chosen above stays.
    if (std::string dbg; kv::environmentValue("SMOKEFIRE_DEBUG_PATH", &dbg)) {
        if (dbg.size() > kCfgPathMax)
            SF_LOG(OSA_LOG_ERR, "SMOKEFIRE_DEBUG_PATH longer than %zu characters, refused\n",
                   kCfgPathMax);
        else
            std::snprintf(s->cfgPath, sizeof s->cfgPath, "%s", dbg.c_str());
    }
    return {s->pd->pAlgLibPath != nullptr ? s->pd->pAlgLibPath : "libzvivs_sdk_smoke_fire_debug.so",
            s->cfgPath, true, wkfl::CfgMode::CallOrAbsent};
}

// Brings the opened plug-in to a known start: default parameters, a whole-picture region filter
// and detection switched off until an IVEN command. Then it allocates the rule arrays. The first
// plug-in step that fails returns -1.
int ready(WKFL_FRAME* f) {
    auto* s = wkfl::as<Sf>(f);
    auto fail = [&](const char* msg, int st) {
        SF_LOG(OSA_LOG_ERR, msg, st);
        return -1;
    };
    ivs_handle_t* h = f->handle;
    int st = h->common.SetParamConsole != nullptr ? h->common.SetParamConsole(&h->common, "0") : -1;
    if (st != 0) return fail("SetParamConsole fail! ret:%d\n", st);
    std::memset(s->algParam, 0, sizeof s->algParam);
    WKFL_frameAlgHead(s->algParam, 128, 0x2000);
    if ((st = WKFL_frameAlgCmd(h, s->algParam)) != 0)
        return fail("UpdateAlgorithmInfo algParam fail! ret:%d\n", st);
    alignas(8) uint8_t region[1244] = {};
    WKFL_frameWholeRegion(region);
    WKFL_REGION_FILTER filter;
    WKFL_frameRegionFilter(&filter, region, nullptr);
    if ((st = WKFL_frameAlgCmd(h, &filter)) != 0)
        return fail("UpdateAlgorithmInfo filter fail! ret:%d\n", st);
    st = h->common.SetEnable != nullptr ? h->common.SetEnable(&h->common, 0) : -1;
    if (st != 0) return fail("SetEnable fail! ret:%d\n", st);
    const size_t rules = s->pd->rulesMaxNum;
    // The extra byte keeps the request above zero when rulesMaxNum is 0, so a null pointer can be
    // read as a failed allocation.
    s->saved = static_cast<SmokeFireRuleBody*>(
        OSA_memUCallocAlign(rules * sizeof(SmokeFireRuleBody) + 1, 0));
    s->headers =
        static_cast<zvivs_rule_cfg_t*>(OSA_memUCallocAlign(rules * sizeof *s->headers + 1, 0));
    s->regions = static_cast<zvivs_iaa_alert_fense_info_t*>(
        OSA_memUCallocAlign(rules * sizeof *s->regions + 1, 0));
    s->funcs = static_cast<uint8_t*>(OSA_memUCallocAlign(rules * SF_RULE_FUNC_BYTES + 1, 0));
    if (s->saved == nullptr || s->headers == nullptr || s->regions == nullptr ||
        s->funcs == nullptr) {
        SF_LOG(OSA_LOG_ERR, "ASSERT\r\n");
        std::abort();
    }
    SF_LOG(OSA_LOG_INFO, "smokeFire_algPreInit Out\n");
    return 0;
}

}  // namespace

extern "C" {

uint32_t WKFL_smokeFireResultSize(uint32_t alertMaxNum) {
    // The division and multiplication cut the sum down to a multiple of 1024. For alertMaxNum 0
    // this gives 17431 / 1024 = 17 and so 17408 bytes, which is 1024 more than the largest object
    // block of 16384.
    return (alertMaxNum * SF_ALARM_BYTES + 17431) / 1024 * 1024;
}

}  // extern "C"

namespace {

// The cycle's lock, and the block size every instance shares with the alarm records it holds next
// to the largest object block.
int setup(WKFL_FRAME* f) {
    auto* s = wkfl::as<Sf>(f);
    s->pd = &f->pdCfg.u.smoke;
    s->mode.store(SF_MODE_DETECT);
    s->secondThreshold.store(15000);
    SF_LOG(OSA_LOG_INFO,
           "smokeFire pdCfg rulesMaxNum:%u alertMaxNum:%u detectMaxNum:%u lib:%s cfg:%s "
           "locateDisable:%u; svcCfg scene:%u "
           "inDataNum:%u fps:%u %ux%u\n",
           s->pd->rulesMaxNum, s->pd->alertMaxNum, s->pd->detectMaxNum,
           s->pd->pAlgLibPath ? s->pd->pAlgLibPath : "",
           s->pd->pCfgFilePath ? s->pd->pCfgFilePath : "", s->pd->locateDisable,
           f->svcCfg.sceneType, f->svcCfg.viGrpCfg.inDataNum, f->svcCfg.viGrpCfg.fixedFps,
           f->svcCfg.viGrpCfg.fmt[0].imgWidth, f->svcCfg.viGrpCfg.fmt[0].imgHeight);
    if (OSA_mutexCreate(0, &s->cycleLock) != 0) {
        s->cycleLock = nullptr;
        SF_LOG(OSA_LOG_ERR, "create mutex fail! ret:%d\n", -1);
        return -1;
    }
    {
        std::lock_guard<std::mutex> l(g_sizeLock);
        // The first live instance fixes the size for those that follow. A later one with a larger
        // alertMaxNum works with the same block and gets a smaller alarmCap below, not a larger
        // block.
        if (g_live++ == 0) g_size = WKFL_smokeFireResultSize(s->pd->alertMaxNum);
        s->counted = true;
        s->size = g_size;
    }
    const uint32_t room = s->size > SF_HEAD_BYTES ? s->size - SF_HEAD_BYTES : 0;
    // Sets aside the largest object block first and divides the rest into alarm records. Both
    // tests guard unsigned subtractions: a block too small for header and objects gives a cap of 0
    // rather than a wrapped, huge one.
    uint32_t cap = room > SF_OBJ_BLOCK_MAX ? (room - SF_OBJ_BLOCK_MAX) / SF_ALARM_BYTES : 0;
    s->alarmCap = cap < s->pd->alertMaxNum ? cap : s->pd->alertMaxNum;
    return 0;
}

// The location service, the first format and the detection mode.
int start(WKFL_FRAME* f) {
    auto* s = wkfl::as<Sf>(f);
    if (s->pd->locateDisable == 0) {
        LS_CREATE_PARAM lp{};
        if (LS_locCreate(&lp, &s->ls) != 0) {
            s->ls = nullptr;
            SF_LOG(OSA_LOG_ERR, "smokeFire LS_locCreate failed\n");
            return -1;
        }
        s->lsCfg = LS_CFG{0, 1, 0, 0, 25};
        if (LS_locCfg(s->ls, &s->lsCfg) != 0)
            SF_LOG(OSA_LOG_ERR, "CMD_TYPE_SCAL Config failed to LS_locCfg\n");
        s->ptzEnable.store(1);
    }
    if (smokeFire_SetDefaultFormat(s) != 0) return -1;
    smokeFire_setProcessMode(s, SF_MODE_DETECT);
    return 0;
}

// Pauses the video first, so the stream is quiet while the thread and the plug-in are taken down.
// A failed pause is logged and the deletion goes on, as the return value is 0 in either case.
int stop(WKFL_FRAME* f) {
    SF_LOG(OSA_LOG_INFO, "WKFL_smokeFire_Delete in\n");
    SF_LOG(OSA_LOG_INFO, "stop yuv!\n");
    const int st = WKFL_frameVideo(f, SI_CTRL_PAUSE);
    if (st != 0) {
        SF_LOG(OSA_LOG_ERR, "OpControl <STOP> err !!!\n");
        SF_LOG(OSA_LOG_ERR, "stop vsf videoData fail! ret:%d\n", st);
    }
    if (f->threadStarted) {
        SF_LOG(OSA_LOG_INFO, "Wait smokeFire_get_result task exit...\n");
        wkfl::as<Sf>(f)->waited = true;
    }
    return 0;
}

// Tells the core how large a buffer result() may fill. Without an input format it is 0, and
// result() then copies nothing.
int resultSize(WKFL_FRAME* f) {
    if (f->svcCfg.viGrpCfg.inDataNum == 0) {
        SF_LOG(OSA_LOG_ERR, "ViGrp config error \n");
        return 0;
    }
    SF_LOG(OSA_LOG_INFO, "smokeFire result mem caps:%d\n", static_cast<int>(wkfl::as<Sf>(f)->size));
    return static_cast<int>(wkfl::as<Sf>(f)->size);
}

// Settles who owns the frame: on -1 it has already gone back to the core, on 0 it has been taken
// and normally returns through result(). A new early exit has to release the frame before it
// returns -1.
int feed(WKFL_FRAME* f, const WKFL_FRAME_REC* d) {
    auto* s = wkfl::as<Sf>(f);
    if (s->print.load() & kPrintCost)
        SF_LOG(OSA_LOG_INFO, "WKFL_smokeFire_Process time[%u] seq[%u]\n",
               static_cast<unsigned>(d->timeStamp), d->frmSeq);
    if (s->vdsEnable.load() == 0 || s->ruleEnable.load() == 0) {
        SF_LOG(OSA_LOG_DBG, "wkfl faild process vdsEnable=%d, ruleEnable=%d\n",
               static_cast<int>(s->vdsEnable.load()), static_cast<int>(s->ruleEnable.load()));
        smokeFire_releaseFrame(s, d);
        return -1;
    }
    // While the head is moving the picture belongs neither to the preset nor to the zoomed view,
    // so the frame is returned unanalysed. A failed query is treated the same way.
    if (s->ls != nullptr) {
        int busy = 0;
        int st = LS_locIsBusy(s->ls, &busy);
        if (st != 0 || busy) {
            if (st != 0)
                SF_LOG(OSA_LOG_ERR, "LS_locIsBusy fail, status %d\n", st);
            else if (s->print.load() & kPrintCost)
                SF_LOG(OSA_LOG_INFO, "WKFL_smokeFire_Process mode %d, ptzIsBusy %u\n",
                       s->mode.load(), 1u);
            smokeFire_releaseFrame(s, d);
            return -1;
        }
    }
    WKFL_SLOT* e = WKFL_frameSlotTake(&s->f, 0);
    if (e == nullptr) {
        SF_LOG(OSA_LOG_ERR, "OSA_queGet fail! ret:%d\n", -1);
        smokeFire_releaseFrame(s, d);
        return -1;
    }
    e->rztFlags = 0;
    const int mode = s->mode.load();
    // Recorded before the picture is submitted, because its result may be handled on the other
    // thread before ProcessImageMulti returns here.
    s->slotMode[e->index] = static_cast<uint32_t>(mode);
    std::memcpy(e->desc, d, WKFL_FRAME_REC_SIZE);
    // These three modes analyse the frame. In the other two the frame just serves as the moment to
    // move the head, and it travels back to the core through the queue without a result.
    if (mode == SF_MODE_DETECT || mode == SF_MODE_CONFIRM || mode == SF_MODE_MANUAL) {
        if (smokeFire_algProcess(s, e)) return 0;
        if (WKFL_frameSlotGive(&s->f, e) != 0) SF_LOG(OSA_LOG_ERR, "OSA_quePut fail! ret:%d\n", -1);
        smokeFire_releaseFrame(s, d);
        return -1;  // the frame went back unanalysed: the core must not count it as taken
    }
    // Detection is the fallback, so a move that fails ends the cycle, and smokeFire_setProcessMode
    // clears what it had saved.
    int next = SF_MODE_DETECT;
    if (mode == SF_MODE_LOCATING) {
        LS_RESULT out{};
        OSA_mutexLock(s->cycleLock);
        // Takes a copy so that the lock is not held during the location call, which would block
        // the result thread at its next use of savedAlarm or target.
        LS_INPUT in = s->target;
        OSA_mutexUnlock(s->cycleLock);
        if (s->ls != nullptr && LS_locCarProcess(s->ls, &in, &out) == 0)
            next = SF_MODE_CONFIRM;
        else
            SF_LOG(OSA_LOG_ERR, "SHIP, LS_locCarProcess faild.\n");
    } else {
        // The action is set on a copy; the preset itself stays as it was read and can be used for
        // later returns.
        LS_PTZ p = s->preset;
        p.action = 1;
        int st = s->ls != nullptr ? LS_locPtzLoop(s->ls, &p) : -1;
        if (st != 0)
            SF_LOG(OSA_LOG_ERR, "locPtzLoop return original position fail, %d\n", st);
        else
            next = s->confirmed.load() ? SF_MODE_MANUAL : SF_MODE_DETECT;
    }
    smokeFire_setProcessMode(s, next);
    // Marks the slot as frame-only, so result() releases the frame and does not look for a block.
    e->rztFlags = 1;
    if (OSA_quePut(s->f.comm.hFrameQueFull, e, OSA_TIMEOUT_NONE) != 0) {
        SF_LOG(OSA_LOG_ERR, "quePut hQueResult faild!\n");
        WKFL_frameSlotGive(&s->f, e);
        smokeFire_releaseFrame(s, d);
    }
    return 0;
}

// A slot of a frame only goes back to the core; a slot with a result copies it out.
int result(WKFL_FRAME* f, void* out, int32_t waitMs) {
    auto* s = wkfl::as<Sf>(f);
    void* v = nullptr;
    if (OSA_queGet(s->f.comm.hFrameQueFull, &v, waitMs) != 0 || v == nullptr) return -1;
    auto* e = static_cast<WKFL_SLOT*>(v);
    const auto* d = reinterpret_cast<const WKFL_FRAME_REC*>(e->desc);
    if (s->print.load() & kPrintCost)
        SF_LOG(OSA_LOG_INFO, "[%d]Process pts:%llu ms, rztFlags:%d, nResultInfo:%u\n",
               static_cast<int>(d->frmSeq), static_cast<unsigned long long>(d->timeStamp),
               static_cast<int>(e->rztFlags), e->resultLen);
    if (e->rztFlags & 1u) {
        if (smokeFire_releaseFrame(s, d) != 0) SF_LOG(OSA_LOG_ERR, "Release video failed.\n");
        e->rztFlags = 0;
        if (WKFL_frameSlotGive(&s->f, e) != 0) {
            SF_LOG(OSA_LOG_ERR, "OSA_quePut fail! ret:%d\n", -1);
            return -1;
        }
        return 0;
    }
    // With no input format the size told to the core is 0: a block would run past its buffer.
    if ((e->rztFlags & 2u) && s->f.svcCfg.viGrpCfg.inDataNum != 0) {
        WKFL_frameResultOut(out, e->result, e->resultLen);
    }
    // The slot goes back last: d and e->result both belong to it, and once it is returned another
    // thread may fill it again.
    e->rztFlags = 0;
    if (WKFL_frameSlotGive(&s->f, e) != 0) {
        SF_LOG(OSA_LOG_ERR, "smokeFire_freeDataRst fail! ret:%d\n", -1);
        return -1;
    }
    return 0;
}

// Plug-in functions that are called without a null check, so they are required when the plug-in is
// opened. The optional ones, such as SetEnable or Debug, are tested where they are called. needNum
// below has to match the number of entries.
const size_t kNeeds[] = {WKFL_HANDLE_SLOT(GetResults), WKFL_HANDLE_SLOT(ReleaseResults),
                         WKFL_HANDLE_SLOT(common.Destroy)};
constexpr const char* kPreInit = "smokeFire_algPreInit fail!\n";

// The three callbacks are stored as untyped pointers, so the compiler does not compare their
// signatures with what the plug-in calls. Changing a parameter of one of them has to be matched by
// hand.
const wkfl::Plugin kPlugin = {
    .files = files,
    .open = wkfl::err("ALG_DLOpen fail![%d]\n").then(kPreInit),
    .setCfg = wkfl::err("Setting pVdsSetCfgFile fail![%d]\n").then(kPreInit),
    .init = wkfl::err("ZVIVS_VDS_Init fail! ret:%d\n").then(kPreInit),
    .getCap = wkfl::err("ZVIVS_VDS_GetCap fail! ret:%d\n").then(kPreInit),
    .create = wkfl::err("ZVIVS_VDS_CreateHandle fail! ret:%d\n").then(kPreInit),
    .missing = wkfl::err("ZVIVS_VDS_CreateHandle fail! ret:%d\n").then(kPreInit),
    .regRelease = wkfl::err("RegReleaseImageCallBack fail! ret:%d\n").then(kPreInit),
    .regDone = wkfl::err("RegProcessDoneCallBack fail! ret:%d\n").then(kPreInit),
    .regSignal = wkfl::err("RegInputSignalCallback fail! ret:%d\n").then(kPreInit),
    .release = reinterpret_cast<void*>(smokeFire_vdsreleaseImgCallback),
    .done = reinterpret_cast<void*>(smokeFire_processDoneCallback),
    .signal = reinterpret_cast<void*>(smokeFire_inputSignalCallback),
    .needs = kNeeds,
    .needNum = 3,
    .ready = ready,
};

// Ties the functions above to the common frame module. The slots are created before the plug-in is
// opened, so its callbacks find them ready. The fields have to stay in the order in which
// WKFL_MODULE declares them, as C++ demands for designated initializers.
const WKFL_MODULE kSmokeFire = {
    .k = {"smoke", "%s", kMagic, kEntries, "smokeFire_getResultFunc", 0, "ASSERT\r\n",
          "ASSERT\r\n"},
    .alloc = wkfl::allocOf<Sf>,
    .free = wkfl::freeOf<Sf>,
    .nullParam = wkfl::err("param invaild\n"),
    .nullHandle = wkfl::err("param invaild\n"),
    .noObject = wkfl::err("OSA_memAlloc fail!\n"),
    .noLock = wkfl::err("create mutex fail! ret:%d\n"),
    .svcCfg = wkfl::err("ANLS_svcCfgGet failed!\n"),
    .pdCfg = wkfl::err("ANLS_pdCfgGetInfo failed!\n"),
    .setup = setup,
    .slots = wkfl::SlotsAt::BeforePlugin,
    .slotsQueFail = wkfl::err("OSA_queCreate fail!\n"),
    .slotsFail = wkfl::err("OSA_memAlloc pQueBuffer fail!\n"),
    .plugin = &kPlugin,
    .start = start,
    .resultLoop = smokeFire_getResultFunc,
    .noSem = wkfl::err("OSA_thrCreateEx failed, status=%d!\n"),
    .noThread = wkfl::err("OSA_thrCreateEx failed, status=%d!\n"),
    .console = smokeFire_debugCallback,
    .consoleFail = wkfl::err("IVF_debugRegister fail!\n"),
    .stop = stop,
    .detach = detach,
    .release = release,
    .unregisterFail = wkfl::err("IVF_debugUnRegister fail!\n"),
    .destroyFail = wkfl::err("Destroy fail! ret:%d\n"),
    .uninitFail = wkfl::err("ZVIVS_VDS_UnInit fail! ret:%d\n"),
    .uninitOk = wkfl::info("ZVIVS_VDS_UnInit ok.\n"),
    .nullMsg = wkfl::err("param invaild\n"),
    .noPlugin = wkfl::err("smokeFire alg has not init!\n"),
    .received = wkfl::info("smokeFire receive cmd=%s\n", wkfl::Args::Tag),
    .shortBody = wkfl::err("cmd %s body too short (%u < %u)\n", wkfl::Args::TagLen),
    .unknown = wkfl::err("Unsupport cmd type(%s) for IVE!\n", wkfl::Args::Tag),
    .cmds = kCmds,
    .cmdNum = sizeof kCmds / sizeof kCmds[0],
    .feed = feed,
    .result = result,
    .size = resultSize,
    .foreignFatal = true,
    .cpuMask = 0x2,
    .modeWord = 0x10000,
};

}  // namespace

// Sole entry for the workflow table; it has C linkage, while the descriptor itself stays private
// to this unit.
extern "C" const WkfBox* WKFL_smokeFireRow(void) {
    return wkfl::rowOf<kSmokeFire>();
}
