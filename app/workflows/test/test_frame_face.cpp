// The frame's plug-in bring-up on the face contract: the face stand-in's open, Init and GetCap,
// the test's CreateHandle and handle, and the order of the module's hooks and callbacks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/workflows/test/WkflTestSupport.h"
#include "app/workflows/wkfl_face.h"
#include "app/workflows/wkfl_frame.h"
#include "platform/path/CameraPath.h"
#include "platform/path/Environment.h"
#include "platform/path/TestRoot.h"

namespace wkfltest {
namespace {

struct FaceModule {
    WKFL_FRAME f;
    WKFL_FACE_ALG alg;
};

struct Seen {
    std::vector<std::string> steps;
    std::vector<std::pair<void*, void*>> regs;  // {fn, user}
    std::string env;
};
Seen g_seen;
zvivs_face_handle_t g_handle;

int32_t keep(zvivs_face_handle_t*, const zvivs_cb_info_t* cb) {
    g_seen.regs.emplace_back(cb->fn, cb->user);
    return 0;
}
int32_t refuse(zvivs_face_handle_t*, const zvivs_cb_info_t*) {
    return 6;
}
int32_t destroyed(zvivs_common_interface_t*) {
    return 0;
}
int32_t fakeCreate(zvivs_face_handle_t** h, zvivs_face_caps_t* caps, void*) {
    g_seen.steps.push_back("create " + std::to_string(caps->maxObjNum));
    const char* env = std::getenv("IVS_CFG_FILE");
    g_seen.env = env != nullptr ? env : "";
    *h = &g_handle;
    return 0;
}
WKFL_FACE_ALG* faceOf(WKFL_FRAME* f) {
    return &wkfl::as<FaceModule>(f)->alg;
}
int caps(WKFL_FRAME* f) {
    WKFL_FACE_ALG* a = faceOf(f);
    g_seen.steps.push_back("caps " + std::to_string(a->caps.max_image_width));
    a->caps.maxObjNum = 7;
    a->ops.FACE_CreateHandle = reinterpret_cast<void*>(fakeCreate);
    return 0;
}
int created(WKFL_FRAME*) {
    g_seen.steps.push_back("created " + std::to_string(g_seen.regs.size()));
    return 0;
}
int ready(WKFL_FRAME*) {
    g_seen.steps.push_back("ready " + std::to_string(g_seen.regs.size()));
    return 0;
}
void doneFn() {}
void releaseFn() {}

const size_t kNeeds[] = {WKFL_FACE_SLOT(RegProcessDoneCallBack),
                         WKFL_FACE_SLOT(RegReleaseFrameCallBack)};
const wkfl::Callback kCbs[] = {
    {WKFL_FACE_SLOT(RegProcessDoneCallBack), reinterpret_cast<void*>(doneFn),
     wkfl::err("face done %d\n")},
    {WKFL_FACE_SLOT(RegReleaseFrameCallBack), reinterpret_cast<void*>(releaseFn),
     wkfl::err("face release %d\n")},
};
const wkfl::Plugin kFace = {.open = wkfl::err("open %s fail\n", wkfl::Args::Tag),
                            .init = wkfl::err("face init %d\n"),
                            .create = wkfl::err("face create %d\n"),
                            .missing = wkfl::err("face missing\n"),
                            .cfgEnv = wkfl::err("face env\n"),
                            .more = kCbs,
                            .moreNum = 2,
                            .needs = kNeeds,
                            .needNum = 2,
                            .caps = caps,
                            .created = created,
                            .ready = ready,
                            .face = faceOf};

// A root with the face stand-in in "./alg/" and its configuration file.
struct FaceBringUp {
    kv::test::ScopedCameraRoot root;
    FaceModule m{};
    LogRecorder log;
    FaceBringUp() {
        installPlugins(root.path());
        writeFile(root.path() + "/app/alg/face/cfg.json", "{}");
        g_seen = {};
        g_handle = {};
        g_handle.RegProcessDoneCallBack = keep;
        g_handle.RegReleaseFrameCallBack = keep;
        g_handle.common.Destroy = destroyed;
    }
    ~FaceBringUp() {
        int d = 0, u = 0;
        WKFL_faceClose(&m.alg, &d, &u);
        kv::setEnvironment("IVS_CFG_FILE", nullptr);  // the bring-up set it
    }
    int run(const char* lib = "./alg/libzvivs_sdk_face_debug.so") {
        return wkfl::plugin(&m.f, kFace, {lib, "./alg/face/cfg.json", true, wkfl::CfgMode::Env});
    }
};

TEST(Wkfl_Frame, bringsUpAFacePluginOnTheModulesFaceRecord) {
    FaceBringUp b;
    ASSERT_EQ(b.run(), 0);
    EXPECT_EQ(b.m.alg.handle, &g_handle);
    EXPECT_EQ(b.m.f.handle, nullptr);
    // Init read the module's file from the variable; the caps hook saw GetCap's record.
    EXPECT_EQ(g_seen.env, kv::cameraPath("./alg/face/cfg.json"));
    EXPECT_EQ(g_seen.steps,
              (std::vector<std::string>{"caps 1920", "create 7", "created 0", "ready 2"}));
    const std::vector<std::pair<void*, void*>> regs = {
        {reinterpret_cast<void*>(doneFn), &b.m.f}, {reinterpret_cast<void*>(releaseFn), &b.m.f}};
    EXPECT_EQ(g_seen.regs, regs);
}

TEST(Wkfl_Frame, aFacePluginStepThatFailsSaysItsLineAndStopsThere) {
    {
        FaceBringUp b;
        EXPECT_EQ(b.run("./alg/libnone.so"), -1);
        EXPECT_EQ(b.log.count("open ./alg/libnone.so fail"), 1);
        EXPECT_TRUE(g_seen.steps.empty());
    }
    {
        FaceBringUp b;
        g_handle.RegReleaseFrameCallBack = nullptr;
        EXPECT_EQ(b.run(), -1);
        EXPECT_EQ(b.log.count("face missing"), 1);
        EXPECT_EQ(g_seen.steps, (std::vector<std::string>{"caps 1920", "create 7"}));
    }
    {
        FaceBringUp b;
        g_handle.RegReleaseFrameCallBack = refuse;
        EXPECT_EQ(b.run(), -1);
        EXPECT_EQ(b.log.count("face release 6"), 1);
        EXPECT_EQ(g_seen.regs.size(), 1u);
        EXPECT_EQ(g_seen.steps, (std::vector<std::string>{"caps 1920", "create 7", "created 0"}));
    }
}

int g_destroyRc = 0;
int g_deinits = 0;
int32_t destroyAs(zvivs_common_interface_t*) {
    return g_destroyRc;
}
int32_t countDeinit() {
    return ++g_deinits, 0;
}

// A Destroy the plug-in refuses leaves the handle alive: the plug-in may still call back, so
// nothing it reaches is undone; once Destroy goes through, Deinit follows exactly once.
TEST(Wkfl_Frame, aRefusedFaceDestroyKeepsTheHandleAndOwesDeinit) {
    zvivs_face_handle_t h{};
    h.common.Destroy = destroyAs;
    WKFL_FACE_ALG a{};
    a.handle = &h;
    a.inited = 1;
    a.ops.FACE_Deinit = reinterpret_cast<void*>(countDeinit);
    g_destroyRc = 5;
    g_deinits = 0;
    int d = 0, u = 0;
    EXPECT_EQ(WKFL_faceClose(&a, &d, &u), -1);
    EXPECT_EQ(d, 5);
    EXPECT_EQ(a.handle, &h);
    EXPECT_EQ(a.inited, 1);
    EXPECT_EQ(g_deinits, 0);
    g_destroyRc = 0;
    EXPECT_EQ(WKFL_faceClose(&a, &d, &u), 0);
    EXPECT_EQ(d, 0);
    EXPECT_EQ(a.handle, nullptr);
    EXPECT_EQ(g_deinits, 1);
    EXPECT_EQ(WKFL_faceClose(&a, &d, &u), 0);
    EXPECT_EQ(g_deinits, 1);
}

int g_initRc = 0;
int32_t initAs() {
    return g_initRc;
}

// Only an Init that succeeded owes a Deinit at close.
TEST(Wkfl_Frame, aFaceDeinitFollowsOnlyASucceededInit) {
    kv::test::ScopedCameraRoot root;
    for (int rc : {0, 3}) {
        WKFL_FACE_ALG a{};
        a.ops.FACE_Init = reinterpret_cast<void*>(initAs);
        a.ops.FACE_Deinit = reinterpret_cast<void*>(countDeinit);
        g_initRc = rc;
        g_deinits = 0;
        EXPECT_EQ(WKFL_faceInit(&a, "./alg/face/cfg.json"), rc);
        // Codes of steps not taken read 0: a caller logs a failed Deinit on anything else.
        int d = 7, u = 7;
        EXPECT_EQ(WKFL_faceClose(&a, &d, &u), 0);
        EXPECT_EQ(g_deinits, rc == 0 ? 1 : 0) << rc;
        EXPECT_EQ(d, 0);
        EXPECT_EQ(u, 0);
    }
    kv::setEnvironment("IVS_CFG_FILE", nullptr);
}

// What the face entry points receive, and what the bring-up makes of their answers.
struct Contract {
    std::vector<uint8_t> capsSeen;
    void* createExtra = reinterpret_cast<void*>(1);
    int rc = 0;
    bool nullHandle = false;
    zvivs_common_interface_t* cmdItf = nullptr;
    zvivs_vds_algorithm_t* cmdRec = nullptr;
    zvivs_face_handle_t* regHandle = nullptr;
    zvivs_cb_info_t regCb{};
};
Contract g_contract;
int32_t contractGetCap(zvivs_face_caps_t* c) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(c);
    g_contract.capsSeen.assign(b, b + sizeof *c);
    return g_contract.rc;
}
int32_t contractCreate(zvivs_face_handle_t** h, zvivs_face_caps_t*, void* extra) {
    g_contract.createExtra = extra;
    *h = g_contract.nullHandle ? nullptr : &g_handle;
    return g_contract.rc;
}
int32_t contractCmd(zvivs_common_interface_t* itf, zvivs_vds_algorithm_t* rec) {
    g_contract.cmdItf = itf, g_contract.cmdRec = rec;
    return 0;
}
int32_t contractReg(zvivs_face_handle_t* h, const zvivs_cb_info_t* cb) {
    g_contract.regHandle = h, g_contract.regCb = *cb;
    return 0;
}

// GetCap fills a zeroed 1024-byte record that carries its size; CreateHandle's third argument is
// 0, a handle it does not hand out is a failure even with 0; commands take the common interface
// at byte 8 of the block, registrations the block itself.
TEST(Wkfl_Frame, theFaceEntryPointsGetTheRecordsOfTheirContract) {
    g_contract = {};
    WKFL_FACE_ALG a{};
    std::memset(&a.caps, 0x5A, sizeof a.caps);
    a.ops.FACE_GetCap = reinterpret_cast<void*>(contractGetCap);
    a.ops.FACE_CreateHandle = reinterpret_cast<void*>(contractCreate);
    g_contract.rc = 9;
    EXPECT_EQ(WKFL_faceGetCap(&a), 9);
    std::vector<uint8_t> zeroed(sizeof a.caps, 0);
    zeroed[0] = 1024 & 0xFF, zeroed[1] = 1024 >> 8;
    EXPECT_EQ(g_contract.capsSeen, zeroed);

    g_contract.rc = 0;
    g_contract.nullHandle = true;
    EXPECT_EQ(WKFL_faceCreateHandle(&a), -1);
    EXPECT_EQ(g_contract.createExtra, nullptr);
    EXPECT_EQ(a.handle, nullptr);
    g_contract.nullHandle = false;
    g_contract.rc = 4;
    EXPECT_EQ(WKFL_faceCreateHandle(&a), 4);
    EXPECT_EQ(a.handle, nullptr) << "a refused create keeps no handle";
    g_contract.rc = 0;
    ASSERT_EQ(WKFL_faceCreateHandle(&a), 0);
    ASSERT_EQ(a.handle, &g_handle);

    g_handle = {};
    g_handle.common.UpdateAlgorithmInfo = contractCmd;
    g_handle.RegCustomSPCallBack = contractReg;
    uint8_t rec[64] = {};
    EXPECT_EQ(WKFL_faceCmd(&a, rec), 0);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(g_contract.cmdItf),
              reinterpret_cast<uint8_t*>(&g_handle) + 8);
    EXPECT_EQ(static_cast<void*>(g_contract.cmdRec), static_cast<void*>(rec));
    int user = 0;
    EXPECT_EQ(WKFL_faceRegister(&a, WKFL_FACE_SLOT(RegCustomSPCallBack),
                                reinterpret_cast<void*>(doneFn), &user),
              0);
    EXPECT_EQ(g_contract.regHandle, &g_handle);
    EXPECT_EQ(g_contract.regCb.fn, reinterpret_cast<void*>(doneFn));
    EXPECT_EQ(g_contract.regCb.user, &user);
    EXPECT_EQ(WKFL_faceRegister(&a, WKFL_FACE_SLOT(RegReleaseFrameCallBack), nullptr, nullptr), -1)
        << "an entry the handle leaves empty";
    EXPECT_EQ(WKFL_faceRegister(&a, sizeof(zvivs_face_handle_t), nullptr, nullptr), -1)
        << "a slot past the handle";
    a.handle = nullptr;

    // A record whose library gave no entry point calls nothing.
    WKFL_FACE_ALG none{};
    EXPECT_EQ(WKFL_faceGetCap(&none), -1);
    EXPECT_EQ(WKFL_faceCreateHandle(&none), -1);
    EXPECT_EQ(WKFL_faceInit(&none, "./alg/face/cfg.json"), -1);
    EXPECT_EQ(WKFL_faceCmd(&none, rec), -1);
}

// A library that lacks one of the entry points the bring-up calls is refused and closed again.
TEST(Wkfl_Frame, aLibraryWithoutTheFaceEntryPointsIsRefused) {
    kv::test::ScopedCameraRoot root;
    installPlugins(root.path());
    WKFL_FACE_ALG a{};
    EXPECT_EQ(WKFL_faceOpen(&a, "./alg/libzvivs_sdk_bmd_debug.so"), -1);
    EXPECT_EQ(a.libOpen, 0);
    // The same library through a path padded with "./" to exactly the room of the kept path
    // (one byte short for its end) is refused, one byte shorter it opens.
    const std::string lib = "alg/libzvivs_sdk_face_debug.so";
    std::string full(sizeof a.libPath - lib.size(), '.');
    for (size_t i = 1; i < full.size(); i += 2) full[i] = '/';
    full += lib;
    ASSERT_EQ(full.size(), sizeof a.libPath);
    ASSERT_EQ(full.compare(0, 2, "./"), 0);
    EXPECT_EQ(WKFL_faceOpen(&a, full.c_str()), -1) << "too long to keep";
    EXPECT_EQ(a.libOpen, 0);
    const std::string fits = full.substr(2);
    ASSERT_EQ(WKFL_faceOpen(&a, fits.c_str()), 0) << fits;
    EXPECT_EQ(std::string(a.libPath), fits);
    int d0 = 0, u0 = 0;
    EXPECT_EQ(WKFL_faceClose(&a, &d0, &u0), 0);
    ASSERT_EQ(WKFL_faceOpen(&a, "./alg/libzvivs_sdk_face_debug.so"), 0);
    EXPECT_EQ(a.libOpen, 1);
    EXPECT_STREQ(a.libPath, "./alg/libzvivs_sdk_face_debug.so");
    int d = 0, u = 0;
    EXPECT_EQ(WKFL_faceClose(&a, &d, &u), 0);
    EXPECT_EQ(a.libOpen, 0);
}

}  // namespace
}  // namespace wkfltest
