// The frame and result road through the loaded plug-in: asynchronous and synchronous handles,
// back-pressure, refused pictures, injected tracks, motion objects, alerts, teardown and reports.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <thread>

#include "plugins/ivs/api/test/host_fixture.h"

namespace ivstest {
namespace {

// Drives the loaded plug-in through the handle's own functions and checks that pictures, results
// and reports come back as they should. A typical test starts the engine, gets a handle from
// ready(), submits pictures through m_host, waits with waitFor for a counter to move, then takes
// and releases the results. The counters behind done() and releases() are shared with the host's
// callbacks and keep running for the life of m_host, so tests that build several handles reset
// them or compare with an earlier value. Anything that changes the configuration comes before the
// engine's start.
class IvsRoad : public IvsHost {
protected:
    // Frames run from 0 to frames - 1, with cameras 0 and 1 in one call, so 2 * frames pictures go
    // in. A failed ASSERT_EQ leaves only this helper: the calling test carries on and shows the
    // shortfall in its counters.
    void submitPairs(ivs_handle_t* h, uint32_t frames) {
        for (uint32_t f = 0; f < frames; ++f) {
            std::vector<Picture*> pics = {m_host->picture(0, f), m_host->picture(1, f)};
            ASSERT_EQ(m_host->submit(h, pics), 0) << f;
        }
    }
    // Counts process-done notices. Refused pictures and synchronous calls add nothing here, so in
    // asynchronous tests it tells how many results are ready or were already taken.
    int done() { return m_host->released().done.load(); }
    // Counts pictures given back by any road: a released result, a refusal, a removed camera or a
    // destroyed handle. It can therefore run ahead of done().
    int releases() { return m_host->released().total.load(); }
};

TEST_F(IvsRoad, AsynchronousTwoCamerasEveryFrameOnceAndEveryPictureBack) {
    init();
    ivs_handle_t* h = ready(ZVIVS_SCHEDULE_ASYNC, 2);
    ASSERT_NE(h, nullptr);
    constexpr uint32_t kFrames = 250;
    std::vector<std::pair<uint32_t, uint32_t>> got;
    std::atomic<bool> stop{false};
    // Results have to be taken while pictures are still going in, because a handle whose results
    // stay queued stops passing frames on. The thread is the sole user of got until join(), so the
    // list needs no lock of its own.
    std::thread results([&] {
        // After stop is set, the loop still runs until the list has caught up with done(), so
        // results finished late are collected too.
        while (!stop || (int)got.size() < done()) {
            std::unique_lock<std::mutex> lk(m_host->released().m);
            // The 20 ms limit means a notice that arrives between two waits costs one short round
            // and no more. The lock is dropped before drainOnce, so the record's mutex is not held
            // while results go back to the handle.
            m_host->released().cv.wait_for(lk, std::chrono::milliseconds(20));
            lk.unlock();
            m_host->drainOnce(h, &got);
            if (got.size() >= 2 * kFrames) break;
        }
    });
    submitPairs(h, kFrames);
    // Waits for releases rather than for done(), since giving the picture back is the last step on
    // a frame's road: 2 * 250 = 500.
    EXPECT_TRUE(waitFor([&] { return releases() >= (int)(2 * kFrames); }));
    stop = true;
    results.join();
    EXPECT_EQ(done(), (int)(2 * kFrames));
    EXPECT_EQ(releases(), (int)(2 * kFrames));
    // Results of the two cameras can arrive in any order, and std::unique only finds equal
    // neighbours, so the list is sorted first. No duplicates together with a size of 500 means
    // that none is missing either.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(std::unique(got.begin(), got.end()), got.end()) << "a frame came back twice";
    EXPECT_EQ(got.size(), 2 * kFrames);
    for (auto& kv : m_host->released().byFrame)
        ASSERT_EQ(kv.second, 1) << kv.first.first << "/" << kv.first.second;
    EXPECT_EQ(m_probe->processed[4], (int)(2 * kFrames));
    // Two after 500 pictures: trackers are kept from frame to frame and not made per picture.
    EXPECT_EQ(m_probe->creates[5], 2) << "one tracker handle per camera";
}

// Finds the point where the count of finished frames stands still while nobody takes results, then
// frees one element and expects exactly one more frame. If it stalls at 20, say, it must go to 21
// and stay there.
TEST_F(IvsRoad, HeldResultsStallThePipeAndOneReleaseLetsOneThrough) {
    init();
    ivs_handle_t* h = ready(ZVIVS_SCHEDULE_ASYNC, 2);
    ASSERT_NE(h, nullptr);
    std::atomic<bool> running{true};
    std::atomic<int> submitted{0};
    // Runs on a thread of its own so that a submit held up by the full pipe does not hold up the
    // test. submitted goes up only after a call has returned, so a call in progress is not yet
    // counted.
    std::thread submitter([&] {
        for (uint32_t f = 0; f < 80 && running; ++f, ++submitted)
            m_host->submit(h, {m_host->picture(0, f)});
    });
    // Results are never taken: packing waits once every result element is queued.
    int last = -1;
    // Two equal looks 300 ms apart count as a stall. The now > 0 condition keeps the time before
    // the first finished frame from passing as one: 0, 0, 12, 20, 20 ends at the second 20.
    EXPECT_TRUE(waitFor([&] {
        int now = done();
        if (now == last && now > 0) return true;
        last = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return false;
    }));
    int stalled = done();
    // Below 80 shows that the stall came from held results and not from running out of frames, and
    // leaves a frame to fill the place freed next.
    EXPECT_LT(stalled, 80);
    zvivs_vds_result_t* one[1];
    // n carries the room in the array in and the number of results out.
    int32_t n = 1, end = 0;
    ASSERT_EQ(h->GetResultsV2(h, &n, one, &end), 0);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(end, 0);
    EXPECT_EQ(h->ReleaseResults(h, 1, one), 0);
    EXPECT_TRUE(waitFor([&] { return done() == stalled + 1; }));
    // waitFor returns as soon as the count is right, so the pause gives a wrongly released second
    // frame time to show up.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(done(), stalled + 1) << "one release, one more result";
    // The submitter may be inside a waiting call, so results are drained before join(); joining
    // first could wait for ever. Clearing running keeps it from starting further frames.
    running = false;
    EXPECT_TRUE(waitFor([&] {
        m_host->drainOnce(h);
        return releases() == submitted;
    }));
    submitter.join();
    // The earlier wait can match while one last submit is still under way and uncounted. After
    // join() submitted is final, so this second wait covers that picture too.
    EXPECT_TRUE(waitFor([&] {
        m_host->drainOnce(h);
        return releases() == submitted;
    }));
}

// Follows the release count through the calls: 0 after the first pair, 2 after the second, 3 when
// camera 1 is removed, 5 after the refused picture, still 5 after the next frame, and 6 when
// camera 0 is removed.
TEST_F(IvsRoad, SynchronousCallsHandOutTheirResultsAndReleaseThemAtTheNextCall) {
    init();
    ivs_handle_t* h = ready(ZVIVS_SCHEDULE_SYNC, 2);
    ASSERT_NE(h, nullptr);
    zvivs_vds_result_t** res = nullptr;
    // The failed call gives no picture back, which the release count of 0 further down confirms.
    EXPECT_EQ(m_host->submit(h, {m_host->picture(0, 1)}, nullptr), -2)
        << "synchronous needs the result place";
    ASSERT_EQ(m_host->submit(h, {m_host->picture(0, 1), m_host->picture(1, 1)}, &res), 0);
    ASSERT_NE(res, nullptr);
    // The order of the two results is left open, so the cameras are compared as a set. Both carry
    // the same frame number, which is why res[0] will do for the frame checks.
    std::set<uint32_t> cams = {res[0]->camera_id, res[1]->camera_id};
    EXPECT_EQ(cams, (std::set<uint32_t>{0, 1}));
    EXPECT_EQ(res[0]->frame_id, 1u);
    EXPECT_EQ(res[0]->byte_size, 176u);
    // The image's priv pointer leads back to the host's own Picture, so the result refers to the
    // very picture handed in.
    EXPECT_EQ(static_cast<Picture*>(res[0]->image->priv)->frame, 1u);
    EXPECT_EQ(releases(), 0);
    EXPECT_EQ(done(), 0) << "no process-done in synchronous mode";
    ASSERT_EQ(m_host->submit(h, {m_host->picture(0, 2), m_host->picture(1, 2)}, &res), 0);
    EXPECT_EQ(releases(), 2);
    EXPECT_EQ(res[0]->frame_id, 2u);
    // Removing camera 1 gives back its pending result only; camera 0's waits for the next call.
    std::vector<uint8_t> off(128, 0);
    // The removal record is built by hand: its size, equal to the 128-byte buffer, and its type
    // number come first, then the camera at byte 12 and the flag at byte 16. The other bytes stay
    // zero.
    const uint32_t head[2] = {128, 0x2006};
    const int32_t cam = 1, flag = 1;
    memcpy(off.data(), head, sizeof(head));
    memcpy(off.data() + 12, &cam, 4);
    memcpy(off.data() + 16, &flag, 4);
    EXPECT_EQ(h->common.UpdateAlgorithmInfo(&h->common,
                                            reinterpret_cast<zvivs_vds_algorithm_t*>(off.data())),
              0);
    EXPECT_EQ(releases(), 3);
    // Every picture refused: no wait, nothing handed out but the earlier results are released.
    Picture* bad = m_host->picture(0, 3);
    bad->pic.color_space = 13;
    // A refused picture is no failure of the call, so 0 is returned. The count goes from 3 to 5:
    // this picture and camera 0's result for frame 2.
    ASSERT_EQ(m_host->submit(h, {bad}, &res), 0);
    EXPECT_EQ(releases(), 5);
    // A camera whose result is the only one pending: removing it gives that one back too.
    ASSERT_EQ(m_host->submit(h, {m_host->picture(0, 4)}, &res), 0);
    ASSERT_NE(res, nullptr);
    EXPECT_EQ(res[0]->camera_id, 0u);
    EXPECT_EQ(releases(), 5);
    const int32_t cam0 = 0;
    // Only the camera number changes; size, type and flag are still in the buffer from the first
    // removal.
    memcpy(off.data() + 12, &cam0, 4);
    EXPECT_EQ(h->common.UpdateAlgorithmInfo(&h->common,
                                            reinterpret_cast<zvivs_vds_algorithm_t*>(off.data())),
              0);
    EXPECT_EQ(releases(), 6);
}

// A picture whose own configuration marks its camera's last frame ends the camera once the call
// has gathered its results: the camera leaves its channel, which gives its pending result back at
// once, while the other camera's result waits for the next call as usual.
TEST_F(IvsRoad, ALastFrameEndsItsCameraOnceTheResultsAreIn) {
    init();
    ivs_handle_t* h = ready(ZVIVS_SCHEDULE_SYNC, 2);
    ASSERT_NE(h, nullptr);
    zvivs_vds_result_t** res = nullptr;
    ASSERT_EQ(m_host->submit(h, {m_host->picture(0, 1), m_host->picture(1, 1)}, &res), 0);
    EXPECT_EQ(releases(), 0);
    // The picture holds just a pointer to this structure, so it must outlive the call that uses
    // it.
    zvivs_vds_per_frame_cfg_t pfc;
    memset(&pfc, 0, sizeof(pfc));
    pfc.byte_size = sizeof(pfc);
    pfc.type = ZVIVS_PER_FRAME_CFG_TYPE;
    pfc.last_frame = 1;
    Picture* last = m_host->picture(1, 2);
    last->pic.per_frame_cfg = &pfc;
    ASSERT_EQ(m_host->submit(h, {m_host->picture(0, 2), last}, &res), 0);
    EXPECT_EQ(releases(), 3) << "the first call's two results, and camera 1's last one";
    // Reads the map under the record's mutex, as callbacks also use that record. Looking up a pair
    // that is not there yields 0, which here means not given back yet.
    auto backs = [&](uint32_t camera, uint32_t frame) {
        std::lock_guard<std::mutex> g(m_host->released().m);
        return m_host->released().byFrame[{camera, frame}];
    };
    EXPECT_EQ(backs(1, 2), 1);
    EXPECT_EQ(backs(0, 2), 0) << "camera 0 goes on";
    ASSERT_EQ(m_host->submit(h, {m_host->picture(0, 3)}, &res), 0);
    // Camera 0's frame 2 is the one result left from the call before, so 3 becomes 4.
    EXPECT_EQ(releases(), 4);
    EXPECT_EQ(res[0]->camera_id, 0u);
}

// Refused pictures raise the release count at once but leave no result and no process-done. The
// count goes 0, 1 for the duplicate, 3 with the two bad pictures, and 4 once the one real result
// is drained.
TEST_F(IvsRoad, RefusedPicturesGoBackAtOnceAndTheCallGoesOn) {
    init();
    ivs_handle_t* h = ready(ZVIVS_SCHEDULE_ASYNC, 2);
    ASSERT_NE(h, nullptr);
    Picture* first = m_host->picture(0, 7);
    Picture* dup = m_host->picture(0, 7);
    ASSERT_EQ(m_host->submit(h, {first}), 0);
    // The first frame is finished here but its result has not been released. The frame counts as
    // in flight until that release, so the duplicate is refused even after processing.
    ASSERT_TRUE(waitFor([&] { return done() == 1; }));
    // The same camera and frame still in flight: the second is handed back.
    ASSERT_EQ(m_host->submit(h, {dup}), 0);
    EXPECT_EQ(releases(), 1);
    Picture* colour = m_host->picture(1, 1);
    colour->pic.color_space = 13;
    Picture* big = m_host->picture(1, 2);
    big->pic.start_x = 300;
    // The null entry is skipped: the call still returns 0, and the count rises for colour and big
    // alone.
    ASSERT_EQ(m_host->submit(h, {colour, nullptr}), 0);
    ASSERT_EQ(m_host->submit(h, {big}), 0);
    EXPECT_EQ(releases(), 3);
    // One result for four pictures handed in, which shows that the three refused ones left nothing
    // in the queue.
    EXPECT_EQ(m_host->drainOnce(h), 1);
    EXPECT_EQ(releases(), 4);
    // The frame may come again once its result went back.
    ASSERT_EQ(m_host->submit(h, {m_host->picture(0, 7)}), 0);
    ASSERT_TRUE(waitFor([&] { return done() == 2; }));
    EXPECT_EQ(m_host->drainOnce(h), 1);
    // The handle was made for two cameras. Too many pictures fail the whole call with an error,
    // unlike a single bad picture, which is refused while the call returns 0.
    EXPECT_EQ(
        m_host->submit(h, {m_host->picture(0, 8), m_host->picture(1, 8), m_host->picture(2, 8)}),
        -2)
        << "more pictures than cameras";
}

// An externally tracked object as the host hands it in (1152 bytes).
void putTrack(uint8_t* item, int32_t id, int32_t type, const int16_t rect[4], int32_t conf,
              int32_t state, int32_t sub) {
    // Slots are filled a second time for the later frame, so the item is cleared before its fields
    // go in. The rectangle's four 16-bit values take bytes 12 to 19, and the confidence follows at
    // 20.
    memset(item, 0, 1152);
    memcpy(item + 8, &type, 4);
    memcpy(item + 12, rect, 8);
    memcpy(item + 20, &conf, 4);
    memcpy(item + 1052, &id, 4);
    memcpy(item + 1056, &state, 4);
    memcpy(item + 1060, &sub, 4);
}

// Sends tracks in through the per-frame configuration and expects the same values in the same
// order, then sends 120 to reach the limit of 100.
TEST_F(IvsRoad, InjectedTracksComeBackUnchangedAndAreCutAtTheLimit) {
    installConfig(
        [](std::string& cfg) { setKey(cfg, "common", "perframe_result_alg_mask", "32"); });
    init();
    ivs_handle_t* h = ready(ZVIVS_SCHEDULE_ASYNC, 2);
    ASSERT_NE(h, nullptr);
    struct T {
        int32_t id, type, conf, state, sub;
        int16_t rect[4];
    } tracks[] = {{11, 1, 87, 1, 0, {100, 200, 300, 400}},
                  {12, 2, 29, 2, 3, {0, 0, 1023, 1023}},
                  {13, 3, 100, 3, 1, {512, 512, 600, 700}},
                  {14, 17, 1, 4, 0, {10, 20, 30, 40}}};
    // Sized at once for the 120 tracks of the second frame, with item i at byte 1152 * i. The
    // vector does not grow later, so the pointer kept in ext_objs stays valid.
    std::vector<uint8_t> items(1152 * 120);
    for (size_t i = 0; i < 4; ++i)
        putTrack(&items[1152 * i], tracks[i].id, tracks[i].type, tracks[i].rect, tracks[i].conf,
                 tracks[i].state, tracks[i].sub);
    zvivs_vds_per_frame_cfg_t pfc;
    memset(&pfc, 0, sizeof(pfc));
    pfc.byte_size = sizeof(pfc);
    pfc.type = ZVIVS_PER_FRAME_CFG_TYPE;
    pfc.ext_objs = items.data();
    pfc.ext_obj_nr = 4;
    // The picture is 1920 by 1080, yet a rectangle such as 0, 0, 1023, 1023 must come back as it
    // went in, so track coordinates are not scaled to the picture.
    Picture* p = m_host->picture(0, 1, 1920, 1080);
    p->pic.per_frame_cfg = &pfc;
    ASSERT_EQ(m_host->submit(h, {p}), 0);
    ASSERT_TRUE(waitFor([&] { return done() == 1; }));
    zvivs_vds_result_t* res[1];
    int32_t n = 1, end = 0;
    ASSERT_EQ(h->GetResultsV2(h, &n, res, &end), 0);
    ASSERT_EQ(res[0]->obj_nr, 4);
    for (int i = 0; i < 4; ++i) {
        const zvivs_pub_obj_info_t& o = res[0]->obj_ptr[i];
        EXPECT_EQ((int32_t)o.id, tracks[i].id);
        EXPECT_EQ(o.type, tracks[i].type);
        EXPECT_EQ(o.state, tracks[i].state);
        EXPECT_EQ(o.conf, tracks[i].conf);
        EXPECT_EQ(o.sub_type, tracks[i].sub);
        EXPECT_EQ(memcmp(o.rect, tracks[i].rect, 8), 0)
            << i << ": " << o.rect[0] << "," << o.rect[1] << "," << o.rect[2] << "," << o.rect[3];
        // Guards the read of attr_data[0] on the next line.
        ASSERT_GE(o.attr_num, 1);
        EXPECT_EQ(o.attr_data[0]->byte_size, 128u);
    }
    EXPECT_EQ(h->ReleaseResults(h, 1, res), 0);
    // More tracks than the record has room for: the first 100 come back.
    for (size_t i = 0; i < 120; ++i)
        putTrack(&items[1152 * i], (int32_t)i + 1, 1, tracks[0].rect, 50, 2, 0);
    pfc.ext_obj_nr = 120;
    Picture* q = m_host->picture(0, 2, 1920, 1080);
    q->pic.per_frame_cfg = &pfc;
    ASSERT_EQ(m_host->submit(h, {q}), 0);
    ASSERT_TRUE(waitFor([&] { return done() == 2; }));
    // n was overwritten by the previous call and has to state the room in the array again.
    n = 1;
    ASSERT_EQ(h->GetResultsV2(h, &n, res, &end), 0);
    EXPECT_EQ(res[0]->obj_nr, 100);
    EXPECT_EQ(h->ReleaseResults(h, 1, res), 0);
}

// Runs the whole engine once per setting, because is_output is part of the configuration. With 0
// the three motion objects pass through the tracker and gain id, state and confidence; with 1 they
// come out as plain detections with zeros there.
TEST_F(IvsRoad, MotionObjectsReachTheResultAsTracksOrAsDetections) {
    for (int isOutput : {0, 1}) {
        installConfig([&](std::string& cfg) {
            std::string mov =
                "\"alg_name\": \"od_cnn_mov\", \"model_path\": \"./\", \"is_output\": 0";
            // If the text is not found, find yields npos and replace throws, so a changed base
            // configuration stops the test instead of leaving the setting untouched.
            cfg.replace(cfg.find(mov), mov.size(),
                        "\"alg_name\": \"od_cnn_mov\", \"is_output\": " + std::to_string(isOutput));
        });
        ASSERT_EQ(m_e.Init(), 0);
        resetProbe();
        m_probe->movObjects = 3;
        m_probe->tracksFromMov = 1;
        ivs_handle_t* h = ready(ZVIVS_SCHEDULE_ASYNC, 1);
        ASSERT_NE(h, nullptr);
        // The host outlives both turns. Without the reset the second turn would still see the 1 of
        // the first, and the wait below would end before its own frame was finished.
        m_host->released().done = 0;
        ASSERT_EQ(m_host->submit(h, {m_host->picture(0, 1)}), 0);
        ASSERT_TRUE(waitFor([&] { return done() == 1; }));
        EXPECT_EQ(m_probe->movThreshold, 0) << "objects of motion alone carry no confidence";
        zvivs_vds_result_t* res[1];
        int32_t n = 1, end = 0;
        ASSERT_EQ(h->GetResultsV2(h, &n, res, &end), 0);
        ASSERT_EQ(res[0]->obj_nr, 3) << isOutput;
        const zvivs_pub_obj_info_t& o = res[0]->obj_ptr[0];
        EXPECT_EQ(o.id, isOutput ? 0u : 1u) << "tracks carry the tracker's ids";
        EXPECT_EQ(o.state, isOutput ? 0 : 2);
        EXPECT_EQ(o.conf, isOutput ? 0 : 50);
        EXPECT_EQ(o.type, 1);
        EXPECT_EQ(h->ReleaseResults(h, 1, res), 0);
        // The handle goes before the engine it was made from is shut down, and the next turn
        // starts both anew.
        m_host->destroy(h);
        EXPECT_EQ(m_e.UnInit(), 0);
    }
}

// Two alerts of one frame on the same engine object share one alert object, which carries one
// trajectory per alert that points at it.
TEST_F(IvsRoad, AlertsOnTheSameObjectShareOneAlertObject) {
    init();
    m_probe->movObjects = 1;
    m_probe->tracksFromMov = 1;
    m_probe->tbaAlerts = 2;
    m_probe->trajectoryLen = 3;
    ivs_handle_t* h = ready(ZVIVS_SCHEDULE_ASYNC, 1);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(m_host->submit(h, {m_host->picture(0, 1, 1024, 1024)}), 0);
    ASSERT_TRUE(waitFor([&] { return done() == 1; }));
    zvivs_vds_result_t* res[1];
    int32_t n = 1, end = 0;
    ASSERT_EQ(h->GetResultsV2(h, &n, res, &end), 0);
    ASSERT_EQ(res[0]->alert_nr, 2);
    const zvivs_alert_info_t* a = res[0]->alert_info_ptr;
    ASSERT_EQ(a[0].obj_nr, 1);
    ASSERT_EQ(a[1].obj_nr, 1);
    // Compares the pointers, not the ids, so two equal copies would not pass.
    EXPECT_EQ(a[0].obj_info[0], a[1].obj_info[0]) << "one alert object for both alerts";
    EXPECT_EQ(a[0].rule->rule_id, 1u);
    EXPECT_EQ(a[1].rule->rule_id, 2u);
    int trajectories = 0;
    const zvivs_pub_obj_info_t* ao = a[0].obj_info[0];
    for (int i = 0; i < ao->attr_num; ++i)
        if (ao->attr_data[i]->attrType == ZVIVS_OBJ_ATTR_TRAJECTORY) ++trajectories;
    // One trajectory for each of the two alerts, both hanging on the single shared object.
    EXPECT_EQ(trajectories, 2);
    EXPECT_EQ(h->ReleaseResults(h, 1, res), 0);
}

// An engine object's attribute of a configured output type reaches its alert object as a copy
// from the handle's pool of that type; without the type configured it is not copied.
TEST_F(IvsRoad, AlertObjectsCopyTheEnginesAttributesOfAConfiguredType) {
    for (bool configured : {true, false}) {
        // The configuration is installed in the second turn as well, though unedited, so the
        // output type set in the first turn does not carry over.
        installConfig([&](std::string& cfg) {
            if (configured) setKey(cfg, "algs", "output_attr_type", "[196]");
        });
        ASSERT_EQ(m_e.Init(), 0);
        resetProbe();
        m_probe->movObjects = 1;
        m_probe->tracksFromMov = 1;
        m_probe->tbaAlerts = 1;
        m_probe->tbaCargo = 3;
        ivs_handle_t* h = ready(ZVIVS_SCHEDULE_ASYNC, 1);
        ASSERT_NE(h, nullptr);
        m_host->released().done = 0;
        ASSERT_EQ(m_host->submit(h, {m_host->picture(0, 1, 1024, 1024)}), 0);
        ASSERT_TRUE(waitFor([&] { return done() == 1; }));
        zvivs_vds_result_t* res[1];
        int32_t n = 1, end = 0;
        ASSERT_EQ(h->GetResultsV2(h, &n, res, &end), 0);
        ASSERT_GE(res[0]->alert_nr, 1);
        ASSERT_EQ(res[0]->alert_info_ptr[0].obj_nr, 1);
        const zvivs_pub_obj_info_t* ao = res[0]->alert_info_ptr[0].obj_info[0];
        // Gathers the attributes by type, because the object holds others too and their places are
        // not taken for granted.
        std::vector<const zvivs_obj_attr_t*> cargo;
        for (int i = 0; i < ao->attr_num; ++i)
            if (ao->attr_data[i]->attrType == ZVIVS_OBJ_ATTR_VEHICLE_CARGO)
                cargo.push_back(ao->attr_data[i]);
        ASSERT_EQ(cargo.size(), configured ? 1u : 0u) << configured;
        if (configured) {
            int32_t state;
            // The value at byte 8 is the one the probe was given in tbaCargo, so the copy must
            // hold the content and not just the type.
            memcpy(&state, reinterpret_cast<const uint8_t*>(cargo[0]) + 8, 4);
            EXPECT_EQ(state, 3);
            EXPECT_EQ(cargo[0]->byte_size, 128u);
        }
        EXPECT_EQ(h->ReleaseResults(h, 1, res), 0);
        m_host->destroy(h);
        EXPECT_EQ(m_e.UnInit(), 0);
    }
}

// An alert of several objects lists an alert object per engine object; a frame whose engine
// raises nothing leaves no alert of the element's earlier use behind.
TEST_F(IvsRoad, AnAlertOfSeveralObjectsListsEachAndTheElementStartsClean) {
    // The engine raises a group alert in even rounds and none in odd ones. Each result is released
    // before the next frame goes in, so elements come round again and a leftover alert would show
    // in an odd round.
    init();
    m_probe->movObjects = 2;
    m_probe->tracksFromMov = 1;
    m_probe->tbaAlerts = 1;
    m_probe->tbaGroupAlert = 1;
    ivs_handle_t* h = ready(ZVIVS_SCHEDULE_ASYNC, 1);
    ASSERT_NE(h, nullptr);
    uint32_t frame = 1;
    for (int round = 0; round < 40; ++round) {
        const bool alerts = round % 2 == 0;
        m_probe->tbaAlerts = alerts ? 1 : 0;
        ASSERT_EQ(m_host->submit(h, {m_host->picture(0, frame++, 1024, 1024)}), 0);
        // Nothing is refused here, so after round 0 the count is 1, after round 1 it is 2, and so
        // on.
        ASSERT_TRUE(waitFor([&] { return done() == round + 1; }));
        zvivs_vds_result_t* res[1];
        int32_t n = 1, end = 0;
        ASSERT_EQ(h->GetResultsV2(h, &n, res, &end), 0);
        if (!alerts) {
            EXPECT_EQ(res[0]->alert_nr, 0) << "round " << round;
        } else {
            ASSERT_EQ(res[0]->alert_nr, 1) << "round " << round;
            const zvivs_alert_info_t& a = res[0]->alert_info_ptr[0];
            // A group alert leaves the plain object list empty and puts its objects into the
            // extended list.
            EXPECT_EQ(a.obj_nr, 0);
            ASSERT_EQ(a.obj_nr_ext, 2);
            ASSERT_EQ(res[0]->obj_nr, 2);
            EXPECT_NE(a.obj_info_ext[0], a.obj_info_ext[1]);
            // The alert objects follow the order of the frame's objects, here matched by id.
            EXPECT_EQ(a.obj_info_ext[0]->id, res[0]->obj_ptr[0].id);
            EXPECT_EQ(a.obj_info_ext[1]->id, res[0]->obj_ptr[1].id);
        }
        EXPECT_EQ(h->ReleaseResults(h, 1, res), 0);
    }
}

TEST_F(IvsRoad, AlertsCarryTheirRuleObjectAndTheNewestTrajectoryPoints) {
    installConfig([](std::string& cfg) {
        std::string ot = "\"max_trajectory_num\": 25";
        // Shortens the limit from 25 to 4, so that the ten points the engine supplies have to be
        // cut.
        cfg.replace(cfg.find(ot), ot.size(), "\"max_trajectory_num\": 4");
    });
    init();
    m_probe->movObjects = 2;
    m_probe->tracksFromMov = 1;
    m_probe->tbaAlerts = 1;
    m_probe->trajectoryLen = 10;
    ivs_handle_t* h = ready(ZVIVS_SCHEDULE_ASYNC, 1);
    ASSERT_NE(h, nullptr);
    Picture* p = m_host->picture(0, 1, 1024, 1024);
    ASSERT_EQ(m_host->submit(h, {p}), 0);
    ASSERT_TRUE(waitFor([&] { return done() == 1; }));
    zvivs_vds_result_t* res[1];
    int32_t n = 1, end = 0;
    ASSERT_EQ(h->GetResultsV2(h, &n, res, &end), 0);
    // tbaAlerts counts per object when no group alert is asked for: two objects with one alert
    // each make two.
    ASSERT_EQ(res[0]->alert_nr, 2);
    const zvivs_alert_info_t& a = res[0]->alert_info_ptr[0];
    EXPECT_EQ(a.alarm, 1u);
    ASSERT_EQ(a.obj_nr, 1);
    EXPECT_EQ(a.rule->rule_id, 1u);
    EXPECT_EQ(a.rule->byte_size, 224u);
    EXPECT_EQ(a.function_nr, 1);
    uint32_t ftype;
    memcpy(&ftype, static_cast<uint8_t*>(a.function_info_ptr[0]) + 4, 4);
    EXPECT_EQ(ftype, 0x10002u);
    const zvivs_pub_obj_info_t* ao = a.obj_info[0];
    EXPECT_EQ(ao->id, 1u);
    // The alert object holds the frame object's base attribute and its own trajectory.
    const zvivs_attr_traj_t* traj = nullptr;
    // The trajectory is looked up by type, since the attributes taken over from the frame object
    // come before it.
    for (int i = 0; i < ao->attr_num; ++i)
        if (ao->attr_data[i]->attrType == ZVIVS_OBJ_ATTR_TRAJECTORY)
            traj = reinterpret_cast<const zvivs_attr_traj_t*>(ao->attr_data[i]);
    ASSERT_NE(traj, nullptr);
    // Of ten points the first six are dropped and the order is kept, so index 0 is the engine's
    // seventh point and index 3 its tenth.
    ASSERT_EQ(traj->point_nr, 4);
    EXPECT_EQ(traj->center_point[0].x, 106)
        << "the newest four of ten points (a 1024-pixel picture keeps the values)";
    EXPECT_EQ(traj->center_point[3].x, 109);
    EXPECT_EQ(traj->center_point[3].y, 209);
    EXPECT_EQ(traj->size[0].w, 66) << "the sizes go with their points";
    EXPECT_EQ(traj->size[3].h, 209);
    // The same pointer is expected: the frame object's attribute is shared and not copied.
    EXPECT_EQ(ao->attr_data[0], res[0]->obj_ptr[0].attr_data[0])
        << "the frame object's attributes are taken over";
    EXPECT_EQ(h->ReleaseResults(h, 1, res), 0);
    // The same elements serve the next frame: nothing was lost on release.
    for (uint32_t f = 2; f < 40; ++f) {
        ASSERT_EQ(m_host->submit(h, {m_host->picture(0, f, 1024, 1024)}), 0);
        // Takes whatever is ready without waiting for this frame; the wait after the loop collects
        // the rest.
        m_host->drainOnce(h);
    }
    EXPECT_TRUE(waitFor([&] {
        m_host->drainOnce(h);
        // Frame 1 and frames 2 to 39 make 39 pictures.
        return releases() == 39;
    }));
}

TEST_F(IvsRoad, DestroyGivesBackThePicturesOfPendingResults) {
    init();
    ivs_handle_t* h = ready(ZVIVS_SCHEDULE_ASYNC, 2);
    ASSERT_NE(h, nullptr);
    submitPairs(h, 5);
    // All ten results are finished but none is taken, so they are still queued when the handle
    // goes.
    ASSERT_TRUE(waitFor([&] { return done() == 10; }));
    EXPECT_EQ(releases(), 0);
    m_host->destroy(h);
    // Checked without a wait: the pictures must be back by the time destroy returns.
    EXPECT_EQ(releases(), 10);
}

// The results a synchronous call handed out are held until the next call; destroying the handle
// gives them back too, one as well as several.
TEST_F(IvsRoad, DestroyGivesBackTheSynchronousResultsStillHeld) {
    init();
    for (const size_t pictures : {size_t{1}, size_t{2}}) {
        SCOPED_TRACE(pictures);
        // The count runs on from the first turn to the second, so each turn measures from its own
        // start.
        const int before = releases();
        ivs_handle_t* h = ready(ZVIVS_SCHEDULE_SYNC, 2);
        ASSERT_NE(h, nullptr);
        std::vector<Picture*> pics = {m_host->picture(0, 1)};
        if (pictures == 2) pics.push_back(m_host->picture(1, 1));
        zvivs_vds_result_t** res = nullptr;
        ASSERT_EQ(m_host->submit(h, pics, &res), 0);
        EXPECT_EQ(releases(), before);
        m_host->destroy(h);
        EXPECT_EQ(releases(), before + static_cast<int>(pictures));
    }
}

TEST_F(IvsRoad, SetEnableStatesAndTheFramesItRefuses) {
    init();
    // Uses create and not ready, because the first checks need a handle that has not been set up.
    ivs_handle_t* h = m_host->create(ZVIVS_SCHEDULE_ASYNC, 2);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->common.SetEnable(&h->common, 1), -91) << "no container before the set-up";
    // The code tells the two refusals apart: -100 before the set-up, -2003 once the handle is
    // disabled.
    EXPECT_EQ(m_host->submit(h, {m_host->picture(0, 1)}), -100);
    ASSERT_EQ(m_host->setUp(h), 0);
    EXPECT_EQ(m_host->setUp(h), 0) << "a second set-up builds nothing again";
    EXPECT_EQ(h->common.SetEnable(&h->common, 1), 0);
    EXPECT_EQ(h->common.SetEnable(&h->common, 0), 0);
    EXPECT_EQ(h->common.SetEnable(&h->common, 0), 0);
    EXPECT_EQ(m_host->submit(h, {m_host->picture(0, 1)}), -2003);
    // A value other than 0 or 1 is accepted and enables the handle again, as the next submit
    // shows.
    EXPECT_EQ(h->common.SetEnable(&h->common, 7), 0);
    EXPECT_EQ(m_host->submit(h, {m_host->picture(0, 1)}), 0);
    // Exactly one finished frame, so the pictures of the two refused calls were not processed
    // later.
    EXPECT_TRUE(waitFor([&] { return done() == 1; }));
    EXPECT_EQ(h->common.SetEnable(nullptr, 0), -2);
}

TEST_F(IvsRoad, PerformanceReportsAreLinesOfJson) {
    init();
    ivs_handle_t* h = ready(ZVIVS_SCHEDULE_ASYNC, 2);
    ASSERT_NE(h, nullptr);
    std::string dir = kv::cameraPath("PerformanceDataResult");
    std::filesystem::create_directories(dir);
    EXPECT_EQ(h->common.SetParamConsole(&h->common, "0"), 0);
    EXPECT_FALSE(std::filesystem::exists(dir + "/Alg_mem.json"));
    // The command is recognised inside a longer text as well as alone. Each of the two calls adds
    // one line to both files, which gives the two lines counted below.
    EXPECT_EQ(h->common.SetParamConsole(&h->common, "start perf_rep now"), 0);
    EXPECT_EQ(h->common.SetParamConsole(&h->common, "perf_rep"), 0);
    for (const char* f : {"/Alg_mem.json", "/Alg_time.json"}) {
        std::ifstream in(dir + f);
        std::string line;
        int lines = 0;
        while (std::getline(in, line)) {
            // With exceptions switched off, a bad line gives a discarded value, so the check can
            // print the line that failed.
            nlohmann::json doc = nlohmann::json::parse(line, nullptr, false);
            ASSERT_FALSE(doc.is_discarded()) << f << ": " << line;
            EXPECT_TRUE(doc.contains("Alg_Values"));
            ++lines;
        }
        EXPECT_EQ(lines, 2) << f;
    }
    EXPECT_EQ(h->common.SetParamConsole(&h->common, nullptr), -2);
}

TEST_F(IvsRoad, TheLogWriterGoesWithTheHandleThatRegisteredIt) {
    init();
    ivs_handle_t* h = ready(ZVIVS_SCHEDULE_ASYNC, 2);
    ASSERT_NE(h, nullptr);
    EXPECT_GT(m_log.count("UpdateAlgorithmInfo, AlgType=0x2000"), 0);
    m_host->destroy(h);
    // Taken after destroy, so lines written during the teardown itself do not count.
    size_t before = m_log.lines.size();
    // This handle is only created and not set up. Lines logged by its creation would land in m_log
    // if the first handle's writer were still registered.
    ivs_handle_t* other = m_host->create(ZVIVS_SCHEDULE_ASYNC, 2);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(m_log.lines.size(), before) << "a destroyed handle's writer gets no more lines";
}

}  // namespace
}  // namespace ivstest
