// The video analyser on the real core with the scripted workflow and the fake service: creation,
// scene changes ("IDLT"/"ICRT"), start and stop ("IVEN"), the forwarded words and the console.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "app/anls/test/AnlsTestSupport.h"
#include "app/dsp/anls_cfg.h"
#include "app/dsp/ivf_debug.h"

namespace anlstest {
namespace {

// Drives an analyser through its function table, from creation to the last release, and compares
// what arrives at the scripted workflow, the fake services and the log. The usual order is to
// write the configuration and set the hooks, call start(), create an analyser, select a scene and
// then call the word under test. Selecting a scene is what brings a workflow and a fake service
// into being, so words called earlier are checked for their refusal. Hooks are set before
// setScene, because they shape the service made there. Commands that reach the workflow are picked
// out by their four-letter tags.
constexpr uint32_t kIven = IVF_TAG('I', 'V', 'E', 'N');
constexpr uint32_t kStmd = IVF_TAG('S', 'T', 'M', 'D');
constexpr uint32_t kSfmt = IVF_TAG('S', 'F', 'M', 'T');

class Anls_Analyser : public AnlsCore {
protected:
    // A camera of `count` channels, each with a small still scene.
    void useChannels(int count) {
        std::string channels;
        // The comma goes in front of an entry when i is above 0, so a count of 2 gives two objects
        // with one comma between them and a count of 0 gives an empty list.
        for (int i = 0; i < count; ++i)
            channels +=
                std::string(i ? "," : "") + R"({"source": "scene", "width": 320, "height": 180})";
        // The stream is a temporary that closes at the end of the statement, so the scenario is
        // complete on disk before the caller goes on to start().
        std::ofstream(m_root.path() + "/scenario/video.json")
            << R"({"paced": false, "depth": 8, "channels": [)" + channels + "]}";
    }
};

// Turns every failing result into nullptr, so a caller that needs the reason for a refusal has to
// look for it in the log. The zeroed description leaves the callbacks null.
VideoAnalyser* createWith(uint32_t useExist, int channel = 0) {
    VideoAnalyseDesc d{};
    d.channel = channel;
    d.useExistFlag = useExist;
    VideoAnalyser* a = nullptr;
    return createVideoAnalyser(&d, &a) == 0 ? a : nullptr;
}

TEST_F(Anls_Analyser, creationChecksAndReuse) {
    configure(R"({"analyserNum": 1})");
    start();
    VideoAnalyser* out = nullptr;
    EXPECT_EQ(createVideoAnalyser(nullptr, &out), -1);
    EXPECT_EQ(createWith(0, -1), nullptr);
    // The range in the message is exclusive: with a range of 1, channel 1 is already outside and
    // channel 0 is the valid one.
    EXPECT_EQ(createWith(0, 1), nullptr);
    EXPECT_EQ(m_log.count("Channel(1) is out of range(1)!\n"), 1);
    // Reuse asked on a channel without analyser: a new one.
    VideoAnalyser* a = createWith(1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(m_log.count("Video analyser channel(0) index(0) OK!\n"), 1);
    // With analyserNum 1 the analyser above fills the table, so asking for a second one without
    // the reuse flag fails, on the same channel that has just worked.
    EXPECT_EQ(createWith(0), nullptr);
    EXPECT_EQ(m_log.count("Can't Create Analyser any more[1, 1]!\n"), 1);
    // Reuse succeeds where a new creation has just failed, because it hands out the same object
    // and adds a reference instead of taking a place in the table.
    VideoAnalyser* b = createWith(1);
    EXPECT_EQ(b, a);
    EXPECT_EQ(m_log.count("Use existing success.\n"), 1);
    // Two creations: the first release only counts down.
    EXPECT_EQ(a->release(a), 0);
    // The private part and the missing log line are the two signs that the analyser is still alive
    // after the first release.
    EXPECT_NE(a->priv, nullptr);
    EXPECT_EQ(m_log.count("Send Null to NrtDataQue"), 0);
    // The second release matches the second creation and brings the count to zero, which is when
    // the null entry goes to the queue.
    EXPECT_EQ(a->release(a), 0);
    EXPECT_EQ(m_log.count("Send Null to NrtDataQue"), 1);
}

// Serves as a callback that is not null. No scene is set and no result pushed where it is used, so
// its address matters and its body does not.
int noPacket(void*, VideoAnalysePacket*) {
    return 0;
}

// The application polls unless it gave the generic or the real-time callback; a reuse takes the
// new description, and with it the way of delivery, only when it brings both the real-time and
// the not-real-time callback.
TEST_F(Anls_Analyser, theDescriptionChoosesPollingOrCallbacks) {
    start();
    const struct {
        const char* what;
        VideoAnalysePacketCallback generic, rt, nrt;
        // True when the table must offer getPacket, which is left null when a callback delivers
        // the packets.
        bool polls;
    } cases[] = {
        {"no callback", nullptr, nullptr, nullptr, true},
        {"generic callback", noPacket, nullptr, nullptr, false},
        {"real-time callback", nullptr, noPacket, nullptr, false},
        {"not-real-time callback only", nullptr, nullptr, noPacket, true},
    };
    for (const auto& c : cases) {
        VideoAnalyseDesc d{};
        d.callback = c.generic;
        d.cbRealTime = c.rt;
        d.cbNotRealTime = c.nrt;
        VideoAnalyser* a = nullptr;
        ASSERT_EQ(createVideoAnalyser(&d, &a), 0) << c.what;
        EXPECT_EQ(a->getPacket != nullptr, c.polls) << c.what;
        // Releasing inside the loop lets the next case create its analyser from its own
        // description instead of adding to the analysers in use.
        ASSERT_EQ(a->release(a), 0);
    }
    VideoAnalyser* a = create();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->getPacket, nullptr);
    // The reuse brings just the real-time callback at first. That would be enough to turn polling
    // off in a fresh creation, but not here.
    VideoAnalyseDesc reuse{};
    reuse.useExistFlag = 1;
    reuse.cbRealTime = noPacket;
    VideoAnalyser* b = nullptr;
    ASSERT_EQ(createVideoAnalyser(&reuse, &b), 0);
    EXPECT_EQ(b, a);
    EXPECT_NE(a->getPacket, nullptr);  // the old description stands
    // With the second callback added, the same reuse call replaces the description, and getPacket
    // disappears from the table the application already holds.
    reuse.cbNotRealTime = noPacket;
    ASSERT_EQ(createVideoAnalyser(&reuse, &b), 0);
    EXPECT_EQ(b, a);
    EXPECT_EQ(a->getPacket, nullptr);
    EXPECT_EQ(a->release(a), 0);
    EXPECT_EQ(a->release(a), 0);
}

TEST_F(Anls_Analyser, sceneChangesGoThroughTheCore) {
    configure(R"({"supportScene": ["videoAnalyseSceneNormal", "videoAnalyseSceneObjectDetect",
                                   "videoAnalyseSceneCrowdDistriMap"]})");
    // The scripted row and the fake creator go into the tables before start(), so that scene 37 is
    // recorded by the same helpers as scenes 0 and 29.
    WkfBox row = Scripted::get().row();
    ANLS_wkfTableSet(21, &row);  // scene 37
    ANLS_ifTableSet(24, fakeCreate);
    start();
    Scripted& wf = Scripted::get();
    VideoAnalyser* a = create();
    ASSERT_NE(a, nullptr);

    auto none = scene(ANLS_SCENE_NONE);
    EXPECT_EQ(a->setScene(a, none.data()), 0);  // idle stays idle, nothing sent
    EXPECT_EQ(wf.created.load(), 0);
    EXPECT_EQ(m_log.count("delete --- "), 0);

    // Scene 17 is not in the supportScene list above, so it is refused before any workflow is
    // created; the created count is still 1 after the next scene.
    auto s17 = scene(17);
    EXPECT_EQ(a->setScene(a, s17.data()), -1);
    EXPECT_EQ(m_log.count("scene channel mask (17, 0, "), 1);

    auto s0 = scene(0, 0x55);
    ASSERT_EQ(a->setScene(a, s0.data()), 0);
    EXPECT_EQ(wf.created.load(), 1);
    // The second argument of scene() is the mask word, and for scene 0 it must reach the workflow
    // unchanged.
    EXPECT_EQ(wf.lastMask.load(), 0x55u);
    ASSERT_EQ(fakeServices().size(), 1u);
    FakeService* f0 = fakeServices()[0];
    EXPECT_EQ(f0->algType, 0u);
    // The same scene again: only the service hears it.
    ASSERT_EQ(a->setScene(a, s0.data()), 0);
    EXPECT_EQ(wf.created.load(), 1);
    // One call came with the creation and one with the repeat. The video source is set both times
    // too, hence two zeros for channel 0.
    EXPECT_EQ(f0->setSceneCalls, 2);
    EXPECT_EQ(f0->videoSources, (std::vector<uint32_t>{0, 0}));

    // A different scene replaces the service: the old workflow is deleted and its service
    // released, while a new pair is created. From here on f0 points to a released service, so the
    // list is read again.
    auto s29 = scene(29, 0x77);
    ASSERT_EQ(a->setScene(a, s29.data()), 0);
    EXPECT_EQ(wf.deleted.load(), 1);
    EXPECT_EQ(wf.created.load(), 2);
    EXPECT_EQ(wf.lastMask.load(), 0u);  // only scenes 0, 17 and 37 carry a mask
    EXPECT_EQ(fakeReleased().load(), 1);
    ASSERT_EQ(fakeServices().size(), 1u);
    EXPECT_EQ(fakeServices()[0]->algType, 29u);

    // Scene 37 takes its mask through the extension pointer.
    auto s37 = scene(37);
    // The scene record stores the address of this variable, not its value, so extMask has to live
    // until setScene has returned.
    uint32_t extMask = 0x1234;
    const void* ext = &extMask;
    // Copying the pointer byte by byte puts it into the byte buffer without asking for any
    // alignment at that offset.
    std::memcpy(s37.data() + ANLS_SCENE_EXT_OFFSET, &ext, sizeof ext);
    ASSERT_EQ(a->setScene(a, s37.data()), 0);
    EXPECT_EQ(wf.lastMask.load(), 0x1234u);

    ASSERT_EQ(a->setScene(a, none.data()), 0);
    // Three workflows were created in turn, for scenes 0, 29 and 37, and going back to no scene
    // deletes the last, so creations and deletions balance.
    EXPECT_EQ(wf.deleted.load(), 3);
    EXPECT_EQ(fakeReleased().load(), 3);
    EXPECT_TRUE(fakeServices().empty());
    // Without a scene there is no service to enable, so start answers -1 and logs the scene type
    // as the cause.
    EXPECT_EQ(a->start(a), -1);
    EXPECT_GE(m_log.count("algType err!\n"), 1);
}

TEST_F(Anls_Analyser, aCoprocessorThatIsNotReadyRefusesEveryScene) {
    // The value 1 makes setScene ask for the coprocessor first; the test after this one uses 2 to
    // show the opposite.
    setGeneralFlags(1, 0);
    start();
    Scripted& wf = Scripted::get();
    VideoAnalyser* a = create();
    ASSERT_NE(a, nullptr);
    auto s0 = scene(0);
    // This product has no coprocessor library: its information query always fails.
    EXPECT_EQ(a->setScene(a, s0.data()), -1);
    EXPECT_EQ(m_log.count("ANLS_setScene fail: please check coprocessor!\n"), 1);
    EXPECT_EQ(m_log.count("ERROR (PDI_coprocGetInfo): Unsupport! Now is Stub-func!\n"), 1);
    // The question comes before the creation, so a refusal leaves no workflow to take back and no
    // trace of a creation in the log.
    EXPECT_EQ(wf.created.load(), 0);
    EXPECT_EQ(m_log.count("create --- "), 0);
    EXPECT_EQ(a->start(a), -1);
}

TEST_F(Anls_Analyser, withoutTheCoprocessorFlagTheCoprocessorIsNotAsked) {
    // The flag word is 2 and not 0, which shows that one particular bit decides and not just any
    // value other than zero.
    setGeneralFlags(2, 0);
    start();
    VideoAnalyser* a = create();
    ASSERT_NE(a, nullptr);
    auto s0 = scene(0);
    EXPECT_EQ(a->setScene(a, s0.data()), 0);
    EXPECT_EQ(m_log.count("PDI_coprocGetInfo"), 0);
    EXPECT_EQ(m_log.count("please check coprocessor"), 0);
}

TEST_F(Anls_Analyser, theTrackSceneCarriesItsMaskWord) {
    // The track scene is listed as supported and also has a run entry for channel 0. In
    // sceneChangesGoThroughTheCore, where it is not listed, the same scene number is refused.
    configure(R"({"supportScene": ["videoAnalyseSceneNormal", "videoAnalyseSceneTrack"]})",
              R"({"dspRunCfg": [{"chnId": 0, "run": [
                  {"sceneType": "videoAnalyseSceneTrack", "service": "Ivs", "cost": [1]}]}]})");
    start();
    VideoAnalyser* a = create();
    ASSERT_NE(a, nullptr);
    auto s17 = scene(17, 0x99);
    ASSERT_EQ(a->setScene(a, s17.data()), 0);
    EXPECT_EQ(Scripted::get().lastMask.load(), 0x99u);
}

TEST_F(Anls_Analyser, failedCreationsLeaveTheAnalyserIdle) {
    WkfBox row = Scripted::get().row();
    ANLS_wkfTableSet(1, &row);
    ANLS_ifTableSet(1, nullptr);  // the configuration names an empty interface slot
    m_ownTables = true;
    start();
    Scripted& wf = Scripted::get();
    VideoAnalyser* a = create();
    ASSERT_NE(a, nullptr);
    auto s0 = scene(0);
    EXPECT_EQ(a->setScene(a, s0.data()), -1);
    EXPECT_EQ(m_log.count("no service interface in slot 1 for scene 0\n"), 1);
    // The workflow is created before the service interface is looked up. The failure therefore
    // comes with a workflow already running, which has to be deleted again, so both counts are 1.
    EXPECT_EQ(wf.created.load(), 1);
    EXPECT_EQ(wf.deleted.load(), 1);  // taken back with "IDLT"
    EXPECT_EQ(m_log.count("ASSERT"), 0);

    // A workflow that cannot be created answers "ICRT" with -1.
    wf.failCreate = 1;
    // Asking for scene 0 again goes through creation once more. Had the first failure left the
    // scene set, the repeat would have gone to the service alone and no creation error would
    // appear.
    EXPECT_EQ(a->setScene(a, s0.data()), -1);
    EXPECT_EQ(m_log.count("CMD_TYPE_ICRT error\n"), 1);
    // Neither failure may leave a scene behind, and a forwarded word answering -1 confirms that.
    EXPECT_EQ(a->setMode(a, 1), -1);
}

// The service word is a plain function pointer and cannot carry state, so it counts in a global
// that the test resets at its start.
std::atomic<int> g_serviceStarts{0};
int recStart(VideoAnalyser*) {
    g_serviceStarts++;
    return 0;
}

TEST_F(Anls_Analyser, startAndStopSendTheEnableCommand) {
    g_serviceStarts = 0;
    // Replaces the start word in the new service's own table, not the one in the analyser that the
    // application calls.
    fakeHooks().fill = [](VideoAnalyser* t) { t->start = recStart; };
    start();
    Scripted& wf = Scripted::get();
    VideoAnalyser* a = create();
    ASSERT_NE(a, nullptr);
    auto s0 = scene(0);
    ASSERT_EQ(a->setScene(a, s0.data()), 0);
    FakeService* f = fakeServices()[0];
    ASSERT_EQ(a->start(a), 0);
    EXPECT_EQ(f->head.enable, 1u);
    ASSERT_EQ(a->stop(a), 0);
    EXPECT_EQ(f->head.enable, 0u);
    // One tag serves both directions: the body is a 32-bit word in little-endian order, 1 to
    // enable and 0 to disable.
    auto iven = wf.commands(kIven);
    ASSERT_EQ(iven.size(), 2u);
    EXPECT_EQ(iven[0].body, (std::vector<uint8_t>{1, 0, 0, 0}));
    EXPECT_EQ(iven[1].body, (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(m_log.count("<<<<< start channel_ID[0] algType:[0] done.\n"), 1);

    // Start reaches the service's own word after the command has been accepted. The stop in
    // between does not add to this count.
    EXPECT_EQ(g_serviceStarts.load(), 1);

    // From now on the workflow answers the enable command with -1, which start must hand back to
    // its caller.
    wf.answer(kIven, -1);
    EXPECT_EQ(a->start(a), -1);
    EXPECT_EQ(m_log.count("IVF_nodeExecute(IVEN) failed!\n"), 1);
    EXPECT_EQ(g_serviceStarts.load(), 1) << "a refused enable never reaches the service";
    // Pausing all analysers resends only to enabled services.
    EXPECT_EQ(ANLS_enableAllAnalysers(1), 0);
    // Start, stop and the refused start make three commands, and the resend to all analysers is
    // the fourth.
    EXPECT_EQ(wf.commands(kIven).size(), 4u);
    // A service without its private part is refused before anything is sent.
    void* priv = f->table->priv;
    f->table->priv = nullptr;
    for (auto word : {a->start, a->stop}) {
        m_log.clear();
        EXPECT_EQ(word(a), -1);
        EXPECT_EQ(m_log.count("thiz->priv is NULL!\n"), 1);
    }
    f->table->priv = priv;
    // The count is still four, so neither refused word got as far as sending a command.
    EXPECT_EQ(wf.commands(kIven).size(), 4u);
}

// Releasing an analyser that still has a scene takes the scene's service back from the core
// and releases the service object.
TEST_F(Anls_Analyser, releaseWithASceneDeletesItsService) {
    start();
    Scripted& wf = Scripted::get();
    VideoAnalyser* a = create();
    ASSERT_NE(a, nullptr);
    auto s0 = scene(0);
    ASSERT_EQ(a->setScene(a, s0.data()), 0);
    ASSERT_EQ(fakeServices().size(), 1u);
    // The counter is read just before the release, so the check rests on the difference and not on
    // what was released earlier.
    const int released = fakeReleased().load();
    EXPECT_EQ(release(a), 0);
    EXPECT_EQ(wf.deleted.load(), 1);
    EXPECT_EQ(fakeReleased().load(), released + 1);
    EXPECT_TRUE(fakeServices().empty());
    EXPECT_EQ(m_log.count("Alg Detach:[0]\n"), 1);
}

struct Recorded {
    // Starts at 99, a channel that is not used here, so that a recorded 0 must have come from the
    // call.
    std::atomic<uint32_t> chn{99};
    std::atomic<int> modeCalls{0};
};
Recorded g_rec;

// Returns 5, which is neither success nor the usual -1, so finding it at the caller proves that
// the service's own result was passed through.
int recSetMode(VideoAnalyser*, uint32_t) {
    g_rec.modeCalls++;
    return 5;
}
// Records the channel it is given and fills in the length, so the test can check an argument on
// its way in and a result on its way out.
int recScreen(VideoAnalyser*, uint32_t, uint64_t, uint64_t, float* len, uint32_t chn) {
    g_rec.chn = chn;
    *len = 1.5f;
    return 0;
}

TEST_F(Anls_Analyser, forwardedWordsFollowTheirRules) {
    g_rec.chn = 99;
    g_rec.modeCalls = 0;
    fakeHooks().fill = [](VideoAnalyser* t) {
        t->setMode = recSetMode;
        t->testCalibrateWithScreenPoints = recScreen;
    };
    start();
    VideoAnalyser* a = create();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->setMode(a, 1), -1);  // no scene yet
    auto s0 = scene(0);
    ASSERT_EQ(a->setScene(a, s0.data()), 0);
    // The 7 is there to be overwritten: the state word answers 0 without a service word behind it,
    // and the caller's variable must still be set to 0.
    uint32_t state = 7;
    float len = 0;
    uint8_t rec[64] = {};
    // One row for each rule of the forwarding words. An empty log text means that no line is
    // checked for that row.
    struct Case {
        const char* what;
        std::function<int()> call;
        int rc;
        const char* log;
    } cases[] = {
        {"required argument", [&] { return a->setClass(a, nullptr); }, -1, "paramter is NULL!\n"},
        {"empty service word", [&] { return a->setClass(a, rec); }, 0,
         "analysers[0] setClass is NULL!\n"},
        {"service result", [&] { return a->setMode(a, 3); }, 5,
         "analysers[0] ANLS_setMode error!!!\n"},
        {"empty word that fails", [&] { return a->enableOptiSnap(a, 1); }, -1,
         "analysers[0] enableOptiSnap is NULL!"},
        {"state without word", [&] { return a->getVideoAnalyseState(a, &state); }, 0,
         "getVideoAnalyseState is NULL"},
        {"channel appended", [&] { return a->testCalibrateWithScreenPoints(a, 0, 1, 2, &len, 42); },
         0, ""},
        {"no second table", [&] { return a->videoanalyserEx->setModuleConfigEx(a, 1, rec); }, -1,
         "analyser->videoanalyserEx is null!\n"},
        {"calibrate area count 0", [&] { return a->setCalibrateArea(a, 0, nullptr); }, 0,
         "setCalibrateArea is NULL"},
        {"calibrate areas announced, none given",
         [&] { return a->setCalibrateArea(a, 1, nullptr); }, -1, "paramter is error! count 1, "},
        {"rules announced, none given", [&] { return a->setRuleConfig(a, 2, nullptr); }, -1,
         "paramter is NULL!\n"},
        {"no rules", [&] { return a->setRuleConfig(a, 0, nullptr); }, 0, "setRule is NULL"},
        {"release packet", [&] { return a->releasePacket(a); }, 0, ""},
        {"null table", [&] { return a->setMode(nullptr, 1); }, -1, "paramter is NULL!\n"},
    };
    for (const Case& c : cases) {
        // Clearing the log before each call is what allows the count of exactly 1, since several
        // rows expect the same message.
        m_log.clear();
        EXPECT_EQ(c.call(), c.rc) << c.what;
        if (*c.log) {
            EXPECT_EQ(m_log.count(c.log), 1) << c.what;
        }
    }
    EXPECT_EQ(state, 0u);
    // The caller passed 42 as the last argument, yet the service sees the analyser's own channel,
    // 0.
    EXPECT_EQ(g_rec.chn.load(), 0u);
    EXPECT_FLOAT_EQ(len, 1.5f);
    // Of the three setMode calls just one counts: the call without a scene and the call with a
    // null table were both stopped before the service.
    EXPECT_EQ(g_rec.modeCalls.load(), 1);
    EXPECT_NE(a->getPacket, nullptr);  // no callbacks given: the application polls
}

// Keeps the address for comparison and does not read through it, so any local variable can play
// the face.
std::atomic<void*> g_releasedFace{nullptr};
void recReleaseFace(VideoAnalyser*, void* face) {
    g_releasedFace = face;
}

// A reference taken with addRef is given back by one release; the channel's capability record
// comes through the analyser too; releaseFace reaches the service only with a scene.
TEST_F(Anls_Analyser, referencesChannelCapsAndReleaseFace) {
    g_releasedFace = nullptr;
    fakeHooks().fill = [](VideoAnalyser* t) { t->releaseFace = recReleaseFace; };
    start();
    VideoAnalyser* a = create();
    ASSERT_NE(a, nullptr);
    VideoAnalyseManager* mgr = nullptr;
    ASSERT_EQ(getVideoAnalyseManager(&mgr), 0);
    // Both records start out zeroed, so fields that the two calls leave alone cannot make the
    // comparison below fail.
    VideoAnalyseCaps viaManager{}, viaAnalyser{};
    ASSERT_EQ(mgr->getChannelCaps(0, &viaManager), 0);
    ASSERT_EQ(a->getChannelCaps(a, &viaAnalyser), 0);
    EXPECT_EQ(std::memcmp(&viaManager, &viaAnalyser, sizeof viaManager), 0);
    EXPECT_EQ(a->getChannelCaps(a, nullptr), -1);

    int face = 0;
    a->releaseFace(a, &face);  // no scene: nothing to hand it to
    EXPECT_EQ(g_releasedFace.load(), nullptr);
    auto s0 = scene(0);
    ASSERT_EQ(a->setScene(a, s0.data()), 0);
    a->releaseFace(a, &face);
    EXPECT_EQ(g_releasedFace.load(), &face);

    // The pair must cancel out: addRef raises the count to two and the release brings it back to
    // one, so the analyser stays usable.
    ASSERT_EQ(a->addRef(a), 0);
    ASSERT_EQ(a->release(a), 0);
    EXPECT_NE(a->priv, nullptr);  // still alive: one reference left
    EXPECT_EQ(m_log.count("Send Null to NrtDataQue"), 0);
}

TEST_F(Anls_Analyser, consoleEntryForwardsToTheService) {
    start();
    VideoAnalyser* a = create();
    ASSERT_NE(a, nullptr);
    char noScene[] = "videoAnalyse_0_0 console start";
    EXPECT_EQ(IVF_debugDealCmd(noScene), 0);  // dispatched; the analyser refused it
    EXPECT_EQ(m_log.count("pPriv->analyser or pPriv->analyser->console is NULL\n"), 1);
    auto s0 = scene(0);
    ASSERT_EQ(a->setScene(a, s0.data()), 0);
    char line[] = "videoAnalyse_0_0 console start now";
    EXPECT_EQ(IVF_debugDealCmd(line), 0);
    // The analyser's name and the word console are used up on the way, so the service receives the
    // two words after them.
    EXPECT_EQ(fakeServices()[0]->consoleWords, (std::vector<std::string>{"start", "now"}));
    // "console" alone prints the help and leaves the service alone.
    const int calls = fakeServices()[0]->consoleCalls;
    char bare[] = "videoAnalyse_0_0 console";
    EXPECT_EQ(IVF_debugDealCmd(bare), 0);
    EXPECT_EQ(fakeServices()[0]->consoleCalls, calls);
    char print[] = "videoAnalyse_0_0 print 2";
    EXPECT_EQ(IVF_debugDealCmd(print), 0);
    EXPECT_EQ(m_log.count("set print level (2)!!!\n"), 1);
    // The table word strips its own first word.
    char w0[] = "console", w1[] = "x";
    char* argv[] = {w0, w1};
    // The count passed in includes the word console; the service must end up with x as its last
    // word.
    EXPECT_EQ(a->console(a, 2, argv), 0);
    EXPECT_EQ(fakeServices()[0]->consoleWords.back(), "x");
    EXPECT_EQ(release(a), 0);
    char after[] = "videoAnalyse_0_0 print 1";
    // Here -1 means that no entry of that name is left. A command refused by a live analyser still
    // gave 0 above.
    EXPECT_EQ(IVF_debugDealCmd(after), -1);  // unregistered with the analyser
}

// Atomic because the test thread polls it while the packet callback counts.
std::atomic<int> g_rtCount{0};
int countRt(void*, VideoAnalysePacket*) {
    g_rtCount++;
    return 0;
}

// Stands in for a service's setMode that sends a command and waits. It gets the table alone, so it
// first looks up the fake service that owns it. A missing service or a failed send gives -1,
// otherwise the result is the code in the answer.
int executeMode(VideoAnalyser* t, uint32_t mode) {
    FakeService* f = nullptr;
    for (FakeService* s : fakeServices())
        if (s->table == t) f = s;
    anls::Cmd<uint32_t> msg;
    msg.body = mode;
    if (f == nullptr || anls::cmdExecute(f->node, kStmd, &msg, 4) != 0) return -1;
    return msg.hdr.result;
}

TEST_F(Anls_Analyser, resultsFlowWhileACommandWaits) {
    g_rtCount = 0;
    fakeHooks().fill = [](VideoAnalyser* t) { t->setMode = executeMode; };
    fakeHooks().build = [](FakeService& s, const uint8_t*, uint32_t) {
        // Any pointer that is not null will do, because countRt does not look into the packet.
        s.packet.resultData = reinterpret_cast<void*>(1);
        s.flags = ANLS_PACKET_RT;
    };
    start();
    Scripted& wf = Scripted::get();
    std::atomic<bool> release{false};
    // The answer is held back until the flag is set, which keeps the command pending. The limit of
    // ten seconds stops a failing run from hanging for ever.
    wf.answer(kStmd, 3,
              [&](uint8_t*, uint32_t) { waitFor([&] { return release.load(); }, 10000); });
    VideoAnalyser* a = create(0, countRt);
    ASSERT_NE(a, nullptr);
    auto s0 = scene(0);
    ASSERT_EQ(a->setScene(a, s0.data()), 0);
    std::atomic<int> rc{-100};
    // setMode blocks until the answer comes, so it runs on a thread of its own while this one
    // pushes a result.
    std::thread t([&] { rc = a->setMode(a, 1); });
    // Waiting for the command to arrive makes sure that the block below is pushed while the
    // command is pending and not before it.
    ASSERT_TRUE(wf.waitCommand(kStmd, 1));
    wf.pushBlock(makeBlock({{1, {1, 2, 3, 4}}}));
    // The outcome is stored and checked after the join, since leaving the function here would
    // destroy a thread that is still running. Five seconds is well below the limit of the held
    // answer, so a delivery in that time cannot be owed to the answer.
    bool delivered = waitFor([&] { return g_rtCount.load() >= 1; }, 5000);
    // The flag has to be set before the join, or the join would wait until the held answer runs
    // into its limit.
    release = true;
    t.join();
    EXPECT_TRUE(delivered);
    EXPECT_EQ(rc.load(), 3);  // the answer's result code
}

// The video format goes out as "SFMT" only with a scene: width, height, mirror, flip and the
// flag byte of the format record.
TEST_F(Anls_Analyser, videoFormatIsPostedWithAScene) {
    start();
    Scripted& wf = Scripted::get();
    VideoAnalyser* a = create();
    ASSERT_NE(a, nullptr);
    uint8_t format[32] = {};
    const uint32_t width = 1920, height = 1080;
    std::memcpy(format + ANLS_FORMAT_WIDTH_OFFSET, &width, 4);
    std::memcpy(format + ANLS_FORMAT_HEIGHT_OFFSET, &height, 4);
    format[ANLS_FORMAT_MIRROR_OFFSET] = 1;
    format[ANLS_FORMAT_FLIP_OFFSET] = 2;
    format[ANLS_FORMAT_ROTATE_OFFSET] = 3;
    EXPECT_EQ(a->setFormat(a, nullptr), -1);
    // Unlike start, a format without a scene counts as success, although the same line is logged.
    EXPECT_EQ(a->setFormat(a, format), 0);  // no scene: nothing to tell
    EXPECT_EQ(m_log.count("algType err!\n"), 1);
    auto s0 = scene(0);
    ASSERT_EQ(a->setScene(a, s0.data()), 0);
    EXPECT_EQ(a->setFormat(a, format), 0);
    // The command is posted, so setFormat may return before it has arrived, and the test has to
    // wait before reading the list.
    ASSERT_TRUE(wf.waitCommand(kSfmt, 1));
    auto cmds = wf.commands(kSfmt);
    ASSERT_EQ(cmds.size(), 1u);
    // 1920 is 0x780 and 1080 is 0x438, each stored as four bytes with the lowest first. The three
    // flag bytes follow, and a zero fills the body up to 12 bytes.
    const std::vector<uint8_t> want = {0x80, 0x07, 0, 0, 0x38, 0x04, 0, 0, 1, 2, 3, 0};
    EXPECT_EQ(cmds[0].body, want);
    EXPECT_EQ(m_log.count("ANLS_setVideoFormat Success.\n"), 1);
}

// A scene's service takes the video of its analyser's channel.
TEST_F(Anls_Analyser, aSceneTakesTheVideoOfItsAnalysersChannel) {
    // Two channels are needed so that channel 1 exists; with channel 0 a fixed source of 0 would
    // go unnoticed.
    useChannels(2);
    start();
    VideoAnalyser* a = create(1);
    ASSERT_NE(a, nullptr);
    auto s0 = scene(0);
    ASSERT_EQ(a->setScene(a, s0.data()), 0);
    ASSERT_EQ(fakeServices().size(), 1u);
    EXPECT_EQ(fakeServices()[0]->videoSources, (std::vector<uint32_t>{1}));
}

// Adds a bit above the 16 configured ones and returns 4, so both the changed value and the result
// can be traced to this word.
int addToParam(VideoAnalyser*, uint64_t* param) {
    *param += 0x10000;
    return 4;
}

// The service parameter is the scene configuration's 16-bit word, handed on to the service's own
// word when it has one (whose result is then the call's).
TEST_F(Anls_Analyser, serviceParamIsTheConfiguredWord) {
    // The configured 74565 is 0x12345, chosen to be wider than 16 bits.
    configure(R"({"supportScene": ["videoAnalyseSceneNormal"]})",
              R"({"dspRunCfg": [{"chnId": 0, "run": [
                    {"sceneType": "videoAnalyseSceneNormal", "service": "Ivs", "sceneParam": 74565,
                     "cost": [1]}]}]})");
    start();
    VideoAnalyser* a = create();
    ASSERT_NE(a, nullptr);
    // The 7 must survive the refused call, which shows that the output is not touched without a
    // scene.
    uint64_t param = 7;
    EXPECT_EQ(a->getServiceParam(a, &param), -1);  // no scene
    EXPECT_EQ(param, 7u);
    EXPECT_EQ(m_log.count("algType err!\n"), 1);
    auto s0 = scene(0);
    ASSERT_EQ(a->setScene(a, s0.data()), 0);
    EXPECT_EQ(a->getServiceParam(a, nullptr), -1);
    ASSERT_EQ(a->getServiceParam(a, &param), 0);
    EXPECT_EQ(param, 0x2345u);  // 0x12345 cut to its 16 bits
    // The scene is dropped first because setting the same scene again would keep the old service,
    // and the new hook applies to a newly made one.
    auto none = scene(ANLS_SCENE_NONE);
    ASSERT_EQ(a->setScene(a, none.data()), 0);
    fakeHooks().fill = [](VideoAnalyser* t) { t->getServiceParam = addToParam; };
    ASSERT_EQ(a->setScene(a, s0.data()), 0);
    EXPECT_EQ(a->getServiceParam(a, &param), 4);
    // The configured 0x2345 plus the 0x10000 added by the service's word; the result is not cut to
    // 16 bits again.
    EXPECT_EQ(param, 0x12345u);
}

}  // namespace
}  // namespace anlstest
