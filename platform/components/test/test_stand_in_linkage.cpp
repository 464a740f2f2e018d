// The stand-in adapter's linkage operations as their callers rely on them: results and patrol
// events carry the owner that attached them and stop at the detach, commands need an open track
// instance, and a closed PTZ handle is gone.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "platform/components/StandInLinkage.h"
#include "platform/components/StandInPlatform.h"
#include "platform/path/TestRoot.h"

namespace {

using namespace Zorvan::AppIntelli;
namespace linkage = kv::platform::linkage;

// What the callbacks saw; they run on the stand-in's thread.
struct Seen {
    // Held by add() and size(), so the test's thread can ask for the count while a callback is
    // pushing.
    std::mutex mutex;
    std::vector<void*> owners;
    std::vector<uint32_t> ids;
    // Both vectors grow under one lock, so owners[i] and ids[i] come from the same callback.
    void add(void* owner, uint32_t id) {
        std::lock_guard<std::mutex> lock(mutex);
        owners.push_back(owner);
        ids.push_back(id);
    }
    size_t size() {
        std::lock_guard<std::mutex> lock(mutex);
        return owners.size();
    }
};

// The callbacks keep what arrives here, whatever owner comes with it.
Seen* g_seen = nullptr;

// The owner is only recorded, not dereferenced, so a wrong one shows as a failed comparison in the
// test.
int onTrack(void*, const TrackResult* result, void* owner) {
    if (g_seen != nullptr) g_seen->add(owner, result->objectId);
    return 0;
}

// A second track callback, attached beside the first.
int onOtherTrack(void* handler, const TrackResult* result, void* owner) {
    // The body is the same, but the function's address is another one, and a detach names its
    // callback by that address.
    return onTrack(handler, result, owner);
}

// The event type goes where the track callbacks put the object id, so the patrol test finds its 5
// in ids[0].
int onPatrol(unsigned type, const char*, unsigned, void* owner) {
    if (g_seen != nullptr) g_seen->add(owner, type);
    return 0;
}

class Platform_Linkage : public ::testing::Test {
protected:
    void SetUp() override {
        kv::platform::resetStandInPlatform();
        kv::platform::resetStandInLinkage();
    }
    void TearDown() override {
        // The wait comes before the reset and before g_seen is cleared, because a callback in
        // progress still reads that pointer.
        EXPECT_TRUE(kv::platform::waitLinkageIdle(5000));
        kv::platform::resetStandInLinkage();
        g_seen = nullptr;
    }
    static bool open(int scene) {
        TrackOpenRecord record{};
        record.size = sizeof record;
        return linkage::interTrackOpen(&record, scene);
    }
    // The object id is the same in each call, so what decides between an expected refusal and an
    // expected success is whether the scene is open.
    static bool locate(uint16_t action, int scene) {
        LocateCommand command{};
        command.size = sizeof command;
        command.action = action;
        command.objectId = 9;
        return linkage::interTrackLocate(&command, scene);
    }
    // As a member it exists before SetUp and goes after TearDown, so both resets run with the
    // test's root in place.
    kv::test::ScopedCameraRoot m_root;
};

}  // namespace

TEST_F(Platform_Linkage, trackResultsCarryTheOwnerUntilTheDetach) {
    const int scene = 87;
    ASSERT_TRUE(open(scene));
    Seen seen;
    g_seen = &seen;
    ASSERT_TRUE(linkage::interTrackAttach(&onTrack, &seen, scene));
    TrackResult result{};
    result.state = trackStateRunning;
    result.objectId = 42;
    // The count is read right after this with no wait, so the test relies on the callback having
    // run by the time the send returns.
    ASSERT_TRUE(kv::platform::sendTrackResult(scene, result));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen.owners[0], &seen);
    EXPECT_EQ(seen.ids[0], 42u);

    EXPECT_TRUE(linkage::interTrackDetach(&onTrack, scene));
    // With no callback left the send itself answers false, and the count stays at 1.
    EXPECT_FALSE(kv::platform::sendTrackResult(scene, result));
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_FALSE(linkage::interTrackDetach(&onTrack, scene));  // nothing left to detach
}

// A detach takes only its own callback of its own scene: the same callback of another scene and
// another callback of the same scene keep their results.
TEST_F(Platform_Linkage, aDetachTakesOnlyItsCallbackOfItsScene) {
    ASSERT_TRUE(open(87));
    ASSERT_TRUE(open(29));
    Seen seen;
    g_seen = &seen;
    ASSERT_TRUE(linkage::interTrackAttach(&onTrack, &seen, 87));
    ASSERT_TRUE(linkage::interTrackAttach(&onTrack, &seen, 29));
    ASSERT_TRUE(linkage::interTrackAttach(&onOtherTrack, &seen, 87));
    EXPECT_TRUE(linkage::interTrackDetach(&onTrack, 87));
    TrackResult result{};
    result.state = trackStateRunning;
    result.objectId = 7;
    EXPECT_TRUE(kv::platform::sendTrackResult(29, result));
    // Scene 29 reaches onTrack and scene 87 only onOtherTrack, which makes 2 records. A third
    // would mean that the detach had left onTrack on scene 87.
    EXPECT_TRUE(kv::platform::sendTrackResult(87, result));
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_TRUE(linkage::interTrackDetach(&onOtherTrack, 87));
    EXPECT_TRUE(linkage::interTrackDetach(&onTrack, 29));
    EXPECT_FALSE(kv::platform::sendTrackResult(87, result));
    EXPECT_FALSE(kv::platform::sendTrackResult(29, result));
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(Platform_Linkage, commandsNeedAnOpenTrackInstance) {
    const int scene = 29;
    // The same locate is refused here, taken after the open and refused again after the close, so
    // the open instance alone decides.
    EXPECT_FALSE(locate(locateActionEnd, scene));
    EXPECT_FALSE(linkage::interTrackAction(Json::Value(Json::objectValue), scene));
    ASSERT_TRUE(open(scene));
    EXPECT_TRUE(locate(locateActionEnd, scene));
    // The scene is open by now, so a refusal comes from the command itself. Of the numbers tried
    // only 2 is taken, and the string "2" is refused: the type counts as well as the value.
    const struct {
        const char* command;
        bool accepted;
    } actions[] = {{R"({"Action": 0})", false},
                   {R"({"Action": 2})", true},
                   {R"({"Action": 4})", false},
                   {R"({"Action": "2"})", false}};
    for (const auto& a : actions) {
        Json::Value command;
        ASSERT_TRUE(Json::Reader().parse(a.command, command));
        EXPECT_EQ(linkage::interTrackAction(command, scene), a.accepted) << a.command;
    }
    EXPECT_TRUE(linkage::interTrackClose(scene));
    EXPECT_FALSE(locate(locateActionEnd, scene));
}

TEST_F(Platform_Linkage, patrolEventsCarryTheOwnerUntilTheDetachAndEmptyToursAreRefused) {
    const unsigned channel = 3;
    Seen seen;
    g_seen = &seen;
    ASSERT_TRUE(linkage::patrolAttachEvent(channel, &onPatrol, &seen));
    ASSERT_TRUE(kv::platform::sendPatrolEvent(channel, 5, ""));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen.owners[0], &seen);
    EXPECT_EQ(seen.ids[0], 5u);

    PatrolPresetItem items[1] = {};
    items[0].preset = 3;
    items[0].stayTime = 1;
    PatrolLinkageRequest tour{};
    tour.size = sizeof tour;
    tour.patrolType = patrolTypePreset;
    tour.preset.list = items;
    // The list already points at a valid item, so the refusal can only come from the count.
    // Raising it to 1 is the one change before the same request is accepted.
    tour.preset.count = 0;
    EXPECT_FALSE(linkage::patrolSetLinkage(channel, &tour));
    tour.preset.count = 1;
    EXPECT_TRUE(linkage::patrolSetLinkage(channel, &tour));

    EXPECT_TRUE(linkage::patrolDetachEvent(channel));
    EXPECT_FALSE(kv::platform::sendPatrolEvent(channel, 5, ""));
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(Platform_Linkage, aClosedPtzHandleIsGone) {
    PtzOpenRecord record{};
    record.channel = 0;
    void* handle = nullptr;
    ASSERT_TRUE(linkage::ptzOpen(&record, &handle));
    ASSERT_NE(handle, nullptr);
    Json::Value target;
    ASSERT_TRUE(Json::Reader().parse(R"({"BoundingBox": [0, 0, 800, 800]})", target));
    EXPECT_TRUE(linkage::ptzTrackObject(handle, target));
    PtzTrackParam param{};
    param.nTargetBounding.width = 800;
    param.nTargetBounding.height = 800;
    EXPECT_TRUE(linkage::ptzTrackTarget(handle, &param));

    // ptzClose takes the handle's address and sets it to null, so a copy is needed to present the
    // closed handle again. Each call with that copy must fail, a second close included.
    void* closed = handle;
    EXPECT_TRUE(linkage::ptzClose(&handle));
    EXPECT_EQ(handle, nullptr);
    EXPECT_FALSE(linkage::ptzTrackObject(closed, target));
    EXPECT_FALSE(linkage::ptzTrackTarget(closed, &param));
    EXPECT_FALSE(linkage::ptzClose(&closed));
}
