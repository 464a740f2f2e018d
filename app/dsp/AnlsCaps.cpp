/*
 * Turns a bit set of supported scenes into the capability record that describes them.
 * ANLS_capsInit sizes the arrays from the number of set bits, then passes each set code to
 * ANLS_capsSetScene in ascending order. That call looks the code up in the constant scene table,
 * merges its masks and flags into the shared record, and appends one scene entry with its own rule
 * array. Snapshot modes come from the product configuration, so that should be loaded first. The
 * record owns the arrays until ANLS_capsDeInit releases them.
 */
#include <cstring>

#include "app/dsp/anls_caps.h"
#include "app/dsp/anls_cfg.h"
#include "app/dsp/dsp_log.h"
#include "app/dsp/ivf.h"

namespace {

// How a scene changes caps->typeMask: KEEP leaves it, SET replaces it and OR adds bits. Scenes run
// in ascending code, so a SET drops what lower codes gathered: scene 0 gives 0x106, scene 6 makes
// it 0x20126, and scene 53 then resets it to 2.
enum MaskOp { KEEP, SET, OR };
enum Word { FEATURE, A, B, C, D, E };
// Source of the entry's snapMode: zero, the ivs block, the cdm block, or the constant 2.
enum Snap { SNAP_NONE, SNAP_IVS, SNAP_CDM, SNAP_TWO };

// One rule of a scene. The type is 16 bits wide because some types exceed 255; it is split into
// two bytes when it is copied into the record.
struct RuleDef {
    uint16_t type;
    uint32_t typeMask;  // 0xffffffff: the record's type mask after this scene
    uint8_t subMask;
};

// One row per supported scene, so adding a scene means adding a row and a rule list. A capacity
// other than 0 must be at least ruleCnt, since ANLS_capsSetScene writes ruleCnt rules into an
// array of that capacity.
struct SceneDef {
    uint32_t code;
    MaskOp op;
    uint32_t mask;
    Word word;
    uint32_t bits;
    bool traffic;
    uint8_t capacity;  // 0: the number of rules
    Snap snap;
    // These scenes share the 32-entry extra array; the four lists in the table add up to 14 + 1 +
    // 1 + 2 = 18 entries.
    bool extraOnly;  // its types go to the extra rule array instead of ruleTypeMask
    bool objectDetect;
    const RuleDef* rules;
    uint8_t ruleCnt;
};

// Used by the parking rules, whose mask depends on the scenes before them: with scenes 0 and 64
// on, 0x106 | 0x20004 gives each of them 0x20106.
constexpr uint32_t kAfter = 0xffffffffu;

#define RULES(name, ...) const RuleDef name[] = {__VA_ARGS__};
RULES(rNormal, {0, 0x106, 0}, {1, 0x106, 9}, {3, 1, 0}, {7, 0x106, 1}, {6, 1, 0}, {19, 1, 0},
      {20, 1, 0}, {21, 1, 0}, {9, 1, 0}, {27, 1, 0})
RULES(rTraffic, {34, 0x20024, 0}, {43, 0x20024, 0}, {39, 0x20024, 0}, {41, 0x20024, 0},
      {42, 0x20024, 0}, {52, 0x20024, 0}, {50, 0x20024, 0}, {57, 0x20024, 0}, {37, 0x20024, 0},
      {48, 0x20024, 0}, {49, 0x20024, 0}, {54, 0x20024, 0}, {79, 0x20024, 0}, {70, 0x20024, 0},
      {86, 0x20024, 0})
RULES(rFace, {23, 0x40, 0})
RULES(rNumber, {14, 2, 0}, {29, 2, 0}, {142, 2, 0}, {169, 2, 0})
RULES(rSdTraffic, {36, 0x24, 0}, {83, 0x24, 0}, {84, 0x24, 0}, {85, 0x24, 0}, {155, 0x24, 0},
      {34, 0x24, 0}, {43, 0x24, 0}, {39, 0x24, 0}, {41, 0x24, 0}, {42, 0x24, 0}, {52, 0x24, 0},
      {50, 0x24, 0}, {57, 0x24, 0}, {37, 0x24, 0}, {48, 0x24, 0}, {49, 0x24, 0}, {54, 0x24, 0},
      {79, 0x24, 0}, {70, 0x24, 0}, {86, 0x24, 0}, {65, 0x24, 0}, {98, 0x24, 0}, {99, 0x24, 0},
      {33, 0x24, 0}, {194, 0x24, 0})
RULES(rObject, {23, 0x40, 0}, {151, 2, 0}, {152, 4, 0}, {153, 0x20000, 0})
RULES(rElec, {34, 0x20024, 0}, {43, 0x20024, 0}, {39, 0x20024, 0}, {58, 0x20024, 0},
      {41, 0x20024, 0}, {42, 0x20024, 0}, {52, 0x20024, 0}, {50, 0x20024, 0}, {57, 0x20024, 0},
      {46, 0x20024, 0}, {38, 0x20024, 0}, {48, 0x20024, 0}, {49, 0x20024, 0}, {54, 0x20024, 0},
      {79, 0x20024, 0}, {86, 0x20024, 0})
RULES(rCdm, {157, 0, 0})
RULES(rOperate, {182, 2, 0}, {184, 2, 0})
RULES(rThrow, {64, 1, 0})
RULES(rParking, {62, kAfter, 0}, {63, kAfter, 0}, {21, kAfter, 0}, {213, kAfter, 0})
RULES(rVehDistri, {197, 4, 0}, {198, 4, 0}, {29, 4, 0})
RULES(rRoadEvent, {65, 0x20007, 0}, {98, 0x20007, 0}, {99, 0x20007, 0}, {33, 0x20007, 0},
      {194, 0x20007, 0})
RULES(rSmoke, {10, 1, 0}, {11, 1, 0})
RULES(rForeign, {233, 1, 0})
RULES(rTec, {21, 1, 0}, {33, 1, 0}, {43, 1, 0}, {65, 1, 0}, {37, 1, 0}, {196, 1, 0}, {67, 1, 0},
      {64, 1, 0}, {11, 1, 0}, {10, 1, 0}, {98, 1, 0}, {99, 1, 0}, {194, 1, 0}, {460, 1, 0})
RULES(rObjMonitor, {3, 1, 0}, {20, 1, 0})
RULES(rIlb, {227, 1, 0})
RULES(rRdd, {285, 1, 0})
RULES(rShop, {0, 1, 0}, {1, 1, 9}, {3, 1, 0}, {5, 1, 0}, {7, 1, 1}, {6, 1, 0}, {19, 1, 0},
      {20, 1, 0}, {21, 1, 0}, {9, 1, 0}, {17, 1, 32}, {27, 1, 0})
RULES(rPtd, {498, 0, 0})
RULES(rTfom, {499, 1, 0}, {514, 1, 0})
#undef RULES

#define N(r) r, static_cast<uint8_t>(sizeof(r) / sizeof(r[0]))
const SceneDef kScenes[] = {
    {0, SET, 0x106, FEATURE, 0x1, false, 10, SNAP_IVS, false, false, N(rNormal)},
    {6, OR, 0x20024, FEATURE, 0x40, true, 0, SNAP_NONE, false, false, N(rTraffic)},
    {8, KEEP, 0, FEATURE, 0x100, false, 0, SNAP_NONE, false, false, N(rFace)},
    {11, KEEP, 0, FEATURE, 0x800, false, 0, SNAP_NONE, false, false, N(rNumber)},
    {26, OR, 0x24, FEATURE, 0x4000000, true, 0, SNAP_NONE, false, false, N(rSdTraffic)},
    {29, OR, 0x20046, FEATURE, 0x20000000, false, 0, SNAP_NONE, false, true, N(rObject)},
    {34, OR, 0x20024, A, 0x4, true, 0, SNAP_NONE, false, false, N(rElec)},
    {37, SET, 2, A, 0x20, false, 0, SNAP_CDM, false, false, N(rCdm)},
    {53, SET, 2, A, 0x200000, false, 0, SNAP_NONE, false, false, N(rOperate)},
    {55, OR, 1, A, 0x800000, true, 0, SNAP_NONE, false, false, N(rThrow)},
    {64, OR, 0x20004, B, 0x1, false, 0, SNAP_TWO, false, false, N(rParking)},
    {69, KEEP, 0, B, 0x20, false, 16, SNAP_NONE, false, false, N(rVehDistri)},
    {72, OR, 0x20007, B, 0x100, true, 0, SNAP_NONE, false, false, N(rRoadEvent)},
    {79, OR, 1, B, 0x8000, false, 0, SNAP_NONE, false, false, N(rSmoke)},
    {88, SET, 1, B, 0x1000000, false, 0, SNAP_NONE, false, false, N(rForeign)},
    {91, OR, 1, B, 0x8000000, true, 0, SNAP_NONE, true, false, N(rTec)},
    {96, SET, 1, C, 0x1, false, 0, SNAP_NONE, false, false, N(rObjMonitor)},
    {106, SET, 0, C, 0x400, false, 0, SNAP_NONE, false, false, N(rIlb)},
    {131, OR, 1, D, 0x8, false, 0, SNAP_NONE, true, false, N(rRdd)},
    {135, SET, 1, C, 0x80, false, 12, SNAP_NONE, false, false, N(rShop)},
    {191, SET, 1, E, 0x80000000u, false, 0, SNAP_NONE, true, false, N(rPtd)},
    {193, OR, 1, FEATURE, 0, false, 0, SNAP_NONE, true, false, N(rTfom)},
};
#undef N

// A null result means the scene has a code but no capability row, as with code 17.
const SceneDef* sceneDef(uint32_t code) {
    for (const SceneDef& s : kScenes)
        if (s.code == code) return &s;
    return nullptr;
}

// Maps the table's Word to the flag field it stands for. The default branch serves E, so a new
// Word value needs its own case or its bits land in flagE.
uint32_t* wordOf(VideoAnalyseCaps* c, Word w) {
    switch (w) {
        case FEATURE:
            return &c->feature;
        case A:
            return &c->flagA;
        case B:
            return &c->flagB;
        case C:
            return &c->flagC;
        case D:
            return &c->flagD;
        default:
            return &c->flagE;
    }
}

}  // namespace

extern "C" {

// Appends all the types or none: the total is checked before the first write. It returns 1 on
// success and 0 on failure, unlike the 0 and -1 of the functions below. The capacity must be the
// real length of caps->extraRules, which ANLS_capsInit allocates with 32 entries.
int ANLS_capsAddRule(VideoAnalyseCaps* caps, const uint16_t* types, uint32_t count,
                     uint32_t capacity) {
    if (caps == nullptr || types == nullptr || caps->extraRules == nullptr) return 0;
    uint32_t total = caps->extraRuleCnt + count;
    if (total > capacity) {
        DSP_LOG(OSA_LOG_ERR, "add rule to VideoAnalyseCaps fail\n");
        DSP_LOG(OSA_LOG_ERR, "total:%u\n", total);
        return 0;
    }
    for (uint32_t i = 0; i < count; ++i) {
        ANLS_CAPS_RULE& r = caps->extraRules[caps->extraRuleCnt++];
        std::memset(&r, 0, sizeof r);
        r.typeMask = types[i];  // an extra entry carries only its rule type, in its first word
    }
    return 1;
}

// Adds one scene to a record prepared by ANLS_capsInit, which must still have a free slot in
// caps->scenes. A code without a table row returns -1 before anything in caps is touched, so the
// loop in ANLS_capsInit can go on to the next code.
int ANLS_capsSetScene(uint32_t scene, VideoAnalyseCaps* caps) {
    if (caps == nullptr) return -1;
    ANLS_PD_INFO info;
    // Zeroed because a scene missing from the configuration file gets defaults that set just part
    // of the block; scene 37 has none, so its snapModeMask stays 0.
    ANLS_PD_ALG_CFG alg{};
    alg.algType = scene;
    alg.chnId = 0;
    if (ANLS_pdCfgGetInfo(&info, &alg) != 0) {
        IVA_LOG(OSA_LOG_ERR, "ANLS_pdCfgGetInfo failed!\n");
        return -1;
    }
    const SceneDef* d = sceneDef(scene);
    const char* name = ANLS_sceneName(scene);
    if (d == nullptr) {
        IVA_LOG(OSA_LOG_INFO, "Supported intel-type(%d) !\n", static_cast<int>(scene));
        return -1;
    }
    IVA_LOG(OSA_LOG_INFO, "%s \n", name != nullptr ? name : "");
    if (d->op == SET)
        caps->typeMask = d->mask;
    else if (d->op == OR)
        caps->typeMask |= d->mask;
    *wordOf(caps, d->word) |= d->bits;
    if (d->extraOnly) {
        uint16_t types[32];
        for (uint8_t i = 0; i < d->ruleCnt; ++i) types[i] = d->rules[i].type;
        ANLS_capsAddRule(caps, types, d->ruleCnt, 32);
    } else {
        for (uint8_t i = 0; i < d->ruleCnt; ++i) {
            uint16_t t = d->rules[i].type;
            // Bit t of a 256-bit set spread over 32-bit words: type 43 sets bit 11 of word 1. The
            // check keeps the index within words 0 to 7.
            if (t < 256) caps->ruleTypeMask[t / 32] |= 1u << (t % 32);
        }
    }
    ANLS_CAPS_SCENE& e = caps->scenes[caps->sceneCnt];
    std::memset(&e, 0, sizeof e);
    e.scene = static_cast<uint8_t>(scene);
    // Scene 69 has 3 rules but reserves 16 entries; a capacity of 0 in the table reserves exactly
    // the rules listed.
    e.capacity = d->capacity != 0 ? d->capacity : d->ruleCnt;
    switch (d->snap) {
        case SNAP_IVS:
            e.snapMode = alg.u.ivs.snapModeMask;
            break;
        case SNAP_CDM:
            e.snapMode = static_cast<uint8_t>(alg.u.cdm.snapModeMask);
            break;
        case SNAP_TWO:
            e.snapMode = 2;
            break;
        default:
            break;
    }
    e.sceneWord = d->traffic ? 4 : 0;
    e.sceneFlag = d->objectDetect ? 1 : 0;
    e.rules = static_cast<ANLS_CAPS_RULE*>(
        IVF_memAlloc(static_cast<uint32_t>(e.capacity) * sizeof(ANLS_CAPS_RULE)));
    if (e.rules == nullptr) {
        DSP_ASSERT_LOG(DSP_MOD_IVA);
        return -1;
    }
    // Entries beyond ruleCnt stay zero, such as the last 13 of scene 69.
    std::memset(e.rules, 0, static_cast<size_t>(e.capacity) * sizeof(ANLS_CAPS_RULE));
    for (uint8_t i = 0; i < d->ruleCnt; ++i) {
        ANLS_CAPS_RULE& r = e.rules[e.ruleCnt++];
        // kAfter is resolved here, after the scene's own SET or OR, so the rule sees the merged
        // mask.
        r.typeMask = d->rules[i].typeMask == kAfter ? caps->typeMask : d->rules[i].typeMask;
        // The type is split into low and high byte; 233 becomes 0xE9 and 0, while 514 becomes 2
        // and 2.
        r.typeLo = static_cast<uint8_t>(d->rules[i].type & 0xff);
        r.typeHi = static_cast<uint8_t>(d->rules[i].type >> 8);
        r.subMask = d->rules[i].subMask;
        r.flags = d->objectDetect ? 4 : 0;
    }
    if (scene == 79) {
        IVA_LOG(OSA_LOG_INFO, "ruleTypeMask[%d] = %#x\n", 0, caps->ruleTypeMask[0]);
        IVA_LOG(OSA_LOG_INFO, "ruleTypeMask[%d] = %#x\n", 0, caps->ruleTypeMask[0]);
    }
    // Counted last, so a return before this point leaves the slot unclaimed and the next scene
    // clears and reuses it.
    caps->sceneCnt++;
    return 0;
}

// Expects a supportScene of at least four words, because codes up to 234 are read, and a caps that
// holds no arrays, because its old content is wiped without being released.
int ANLS_capsInit(const uint64_t* supportScene, VideoAnalyseCaps* caps) {
    if (caps == nullptr) {
        IVA_LOG(OSA_LOG_ERR, "Input param caps is NULL\n");
        return -1;
    }
    uint32_t n = 0;
    if (supportScene == nullptr || ANLS_pdCfgGetSupportSceneNum(supportScene, &n) != 0) {
        IVA_LOG(OSA_LOG_ERR, "ANLS_pdCfgGetSupportSceneNum failed\n");
        return -1;
    }
    std::memset(caps, 0, sizeof *caps);
    // With no scene set, one entry is still requested, so a null pointer can be read as a failed
    // allocation.
    caps->scenes =
        static_cast<ANLS_CAPS_SCENE*>(IVF_memAlloc((n == 0 ? 1 : n) * sizeof(ANLS_CAPS_SCENE)));
    caps->extraRules = static_cast<ANLS_CAPS_RULE*>(IVF_memAlloc(32 * sizeof(ANLS_CAPS_RULE)));
    if (caps->scenes == nullptr || caps->extraRules == nullptr) {
        DSP_ASSERT_LOG(DSP_MOD_IVA);
        // The record was zeroed above, so this releases whichever of the two arrays was obtained
        // and skips the null one.
        ANLS_capsDeInit(caps);
        return -1;
    }
    std::memset(caps->scenes, 0, (n == 0 ? 1 : n) * sizeof(ANLS_CAPS_SCENE));
    std::memset(caps->extraRules, 0, 32 * sizeof(ANLS_CAPS_RULE));
    // Same range as ANLS_pdCfgGetSupportSceneNum, so n covers every code tried here.
    for (uint32_t code = 0; code <= 234; ++code)
        if ((supportScene[code / 64] >> (code % 64)) & 1) ANLS_capsSetScene(code, caps);
    caps->limits = 0x14140F04u;
    caps->fixed[0] = 0x20;
    caps->fixed[1] = 0x02;
    caps->fixed[2] = 0x04;
    return 0;
}

// The rule arrays go before the scene array that holds their pointers. The final clearing leaves
// null pointers and zero counts, so a second call finds nothing to release.
int ANLS_capsDeInit(VideoAnalyseCaps* caps) {
    if (caps == nullptr) return -1;
    if (caps->scenes != nullptr) {
        for (uint8_t i = 0; i < caps->sceneCnt; ++i)
            if (caps->scenes[i].rules != nullptr) IVF_memFree(caps->scenes[i].rules);
        IVF_memFree(caps->scenes);
    }
    if (caps->extraRules != nullptr) IVF_memFree(caps->extraRules);
    std::memset(caps, 0, sizeof *caps);
    return 0;
}

}  // extern "C"
