// The two track lists of the detection-motion fusion, driven step by step on a fusion handle of
// the test's own: the fusion track step (detections join or start tracks, continuation from
// motion, ageing, duplicates) and the motion-region tracks (states, trajectory, moving-anything).
#include <cstdlib>
#include <string>

#include "plugins/ivs/motion/test/od_mov_test_util.h"

namespace kvmotion::test {
namespace {

class FusionSteps : public testing::Test {
protected:
    explicit FusionSteps(int32_t max = 4) : box(192, 144, max) {
        c()->src_width = kSrcW;
        c()->src_height = kSrcH;
        c()->Human_Threshold = 0.5f;
        c()->max_search_keep_num = 3.0f;
        box.clearFg();
    }
    od_mov_fusion_control_param* c() { return box.c(); }
    od_mov_fusion_process_handle* p() { return box.p(); }
    inner_fusion_track_handle* tracks() { return p()->pInner_fusion_track_handle; }
    inner_fusion_md_track_handle* mdTracks() { return p()->pInner_fusion_md_track_handle; }

    // One track step over these process detections.
    int step(std::initializer_list<zvivs_od_obj_info_v2_t> dets) {
        int n = 0;
        for (const auto& d : dets) p()->dets[n++] = d;
        p()->det_num = n;
        return fusion_trackprocess(p(), box.in(), c());
    }
    // One motion-track step over these merged motion rectangles.
    void mdStep(std::initializer_list<od_rect_t> rects) {
        int n = 0;
        for (const auto& r : rects) p()->pMDResult[n++] = r;
        p()->now_md_num = n;
        fusion_md_track_process(p(), c());
    }

    FusionBox box;
};

zvivs_od_obj_info_v2_t det(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int32_t bold = 1,
                           int32_t detmode = 0, float conf = 0.9f) {
    return makeObj(x0, y0, x1, y1, conf, bold, detmode);
}

// ---- fusion track step ----------------------------------------------------------------------
TEST_F(FusionSteps, TiesGoToTheEarlierTrackAndTheEarlierDetection) {
    ASSERT_EQ(step({det(100, 100, 300, 300), det(400, 100, 600, 300)}), 0);
    ASSERT_EQ(tracks()->count, 2);
    // Equal overlap with both tracks: the first track takes it, the second ages.
    ASSERT_EQ(step({det(250, 100, 450, 300)}), 0);
    ASSERT_EQ(tracks()->count, 2);
    EXPECT_EQ(tracks()->tracks[0].box.ulx, 250);
    EXPECT_EQ(tracks()->tracks[0].lost_count, 0);
    EXPECT_EQ(tracks()->tracks[1].lost_count, 1);
    // Two equally scoring detections for one track: the earlier one updates it, the later one
    // starts a track of its own.
    ASSERT_EQ(step({det(260, 100, 460, 300), det(240, 100, 440, 300, 1, 0, 0.8f)}), 0);
    EXPECT_EQ(tracks()->tracks[0].box.ulx, 260);
    EXPECT_FLOAT_EQ(tracks()->tracks[0].conf, 0.9f);
    ASSERT_EQ(tracks()->count, 3);
    EXPECT_EQ(tracks()->tracks[2].box.ulx, 240);
}

TEST_F(FusionSteps, SearchBornDetectionNeedsIntersectionOverUnion450) {
    struct Case {
        od_rect_t d;
        int32_t lost, count;
    } cases[] = {
        {{106, 248, 306, 648}, 0, 1},  // 450 / 1024: joins
        {{107, 247, 307, 647}, 1, 1},  // 449: dropped, and the track is left to age
        {{100, 340, 300, 740}, 1, 1},  // over 250 (409) but 256: dropped, and it starts no track
    };
    for (const Case& k : cases) {
        tracks()->count = 0;
        ASSERT_EQ(step({det(100, 100, 300, 500)}), 0);
        ASSERT_EQ(step({det(k.d.ulx, k.d.uly, k.d.lrx, k.d.lry, 1, 1)}), 0);
        ASSERT_EQ(tracks()->count, k.count);
        EXPECT_EQ(tracks()->tracks[0].lost_count, k.lost) << k.d.ulx;
    }
}

// Thermal fusion: a search-born detection of class 2 neither updates its track nor starts one,
// while one of another class still goes through the overlap test.
TEST_F(FusionSteps, ThermalSearchBornClassTwoLeavesItsTrackAlone) {
    c()->sub_func = 2;
    const struct {
        int32_t bold;
        int32_t lost, count;
    } cases[] = {{2, 1, 1}, {1, 0, 1}};
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "class " << k.bold);
        tracks()->count = 0;
        ASSERT_EQ(step({det(100, 100, 300, 500, k.bold)}), 0);
        ASSERT_EQ(tracks()->count, 1);
        ASSERT_EQ(step({det(100, 100, 300, 500, k.bold, 1)}), 0);
        ASSERT_EQ(tracks()->count, k.count);
        EXPECT_EQ(tracks()->tracks[0].lost_count, k.lost);
    }
}

TEST_F(FusionSteps, ClassCompatibility) {
    struct Case {
        int32_t track_bold, det_bold, det_sub;
        int32_t count;
    } cases[] = {
        {5, 3, 0, 2},  // other class: a track of its own
        {5, 0, 0, 1},  // class 0 scores against any track
        {5, 5, 1, 2},  // same class, other sub-type
        {5, 5, 0, 1},
        {0x10000, 0x10000, 1, 1},  // 0x10000 squared is 0 in 32 bits: no class on either side
        {0x10000, 0x20000, 0, 1},
    };
    for (const Case& k : cases) {
        tracks()->count = 0;
        ASSERT_EQ(step({det(100, 100, 300, 500, k.track_bold)}), 0);
        zvivs_od_obj_info_v2_t d = det(110, 100, 310, 500, k.det_bold);
        d.sub_type = k.det_sub;
        ASSERT_EQ(step({d}), 0);
        EXPECT_EQ(tracks()->count, k.count) << k.det_bold << "/" << k.det_sub;
    }
}

// Tracks inside the picture margin are looked up in the feature layers (none here: the layer
// index is refused with its line); tracks touching the margin are not.
// A detection joins a track with an overlap above 250 and a width under twice the track's (and
// the other way round); otherwise it starts a track of its own. Boxes 1024 wide make the overlap
// the shared width.
TEST_F(FusionSteps, JoiningNeedsAnOverlapAbove250AndWidthsUnderTwice) {
    struct Case {
        od_rect_t track, d;
        int32_t count;
        const char* what;
    } cases[] = {
        {{100, 100, 1124, 200}, {873, 100, 1897, 200}, 1, "overlap 251"},
        {{100, 100, 1124, 200}, {874, 100, 1898, 200}, 2, "overlap 250"},
        {{100, 100, 300, 500}, {100, 100, 499, 500}, 1, "399 wide over 200"},
        {{100, 100, 300, 500}, {100, 100, 500, 500}, 2, "twice as wide"},
        {{100, 100, 500, 500}, {100, 100, 300, 500}, 2, "half as wide"},
    };
    for (const Case& k : cases) {
        tracks()->count = 0;
        ASSERT_EQ(step({det(k.track.ulx, k.track.uly, k.track.lrx, k.track.lry)}), 0);
        ASSERT_EQ(step({det(k.d.ulx, k.d.uly, k.d.lrx, k.d.lry)}), 0);
        EXPECT_EQ(tracks()->count, k.count) << k.what;
        EXPECT_EQ(tracks()->tracks[0].lost_count, k.count == 1 ? 0 : 1) << k.what;
    }
}

// A track moves once a quarter of its box is foreground (or its detection is confident): on
// creation and when a still track is updated.
TEST_F(FusionSteps, TracksMoveFromAQuarterOfForeground) {
    // The box (100, 90)-(300, 390) is 20 x 40 mask pixels; (100, 90)-(300, 165) is 20 x 10.
    const zvivs_od_obj_info_v2_t weak = det(100, 90, 300, 390, 1, 0, 0.3f);
    for (bool atCreation : {true, false}) {
        SCOPED_TRACE(atCreation);
        tracks()->count = 0;
        box.clearFg();
        if (atCreation) box.fillFg(100, 90, 300, 165);
        ASSERT_EQ(step({weak}), 0);
        EXPECT_EQ(tracks()->tracks[0].is_move, atCreation ? 1 : 0);
        box.fillFg(100, 90, 300, 165);
        ASSERT_EQ(step({weak}), 0);
        ASSERT_EQ(tracks()->count, 1);
        EXPECT_EQ(tracks()->tracks[0].is_move, 1);
    }
    tracks()->count = 0;
    box.clearFg();
    box.fillFg(100, 90, 300, 164);  // 9 rows: below a quarter
    ASSERT_EQ(step({weak}), 0);
    EXPECT_EQ(tracks()->tracks[0].is_move, 0);
}

// Which unmatched detections start a track: in the thermal sub-function those off foreground need
// a confidence of 0.75 (and of the detection threshold below half foreground); a search-born one
// overlapping a track of another class above 500, with a width within a factor two of it, none.
TEST_F(FusionSteps, UnmatchedDetectionsThatStartNoTrack) {
    struct Case {
        int32_t sub;
        bool track;  // a class-3 track (100, 100)-(300, 500) first
        zvivs_od_obj_info_v2_t d;
        bool fg;  // the detection's box a quarter foreground
        bool starts;
        const char* what;
    } cases[] = {
        {2, false, det(100, 90, 300, 390, 1, 0, 0.75f), false, true, "thermal, 0.75"},
        {2, false, det(100, 90, 300, 390, 1, 0, 0.74f), false, false, "thermal, 0.74"},
        {2, false, det(100, 90, 300, 390, 1, 0, 0.6f), true, false, "thermal, a quarter"},
        {1, false, det(100, 90, 300, 390, 1, 0, 0.6f), false, true, "not thermal"},
        {1, true, det(100, 100, 200, 500, 1, 1), false, false, "inside a track twice as wide"},
        {1, true, det(100, 100, 199, 500, 1, 1), false, true, "a track more than twice as wide"},
    };
    for (const Case& k : cases) {
        tracks()->count = 0;
        box.clearFg();
        c()->sub_func = 1;
        if (k.track) {
            ASSERT_EQ(step({det(100, 100, 300, 500, 3)}), 0);
        }
        c()->sub_func = k.sub;
        if (k.fg) box.fillFg(100, 90, 300, 165);
        ASSERT_EQ(step({k.d}), 0);
        EXPECT_EQ(tracks()->count, (k.track ? 1 : 0) + (k.starts ? 1 : 0)) << k.what;
    }
    c()->sub_func = 1;
}

// A search-born detection is left out over a track of another class only above an overlap of
// 500: boxes 1024 wide sharing 500 columns start a track of their own.
TEST_F(FusionSteps, SearchBornDetectionAtAnOverlapOf500StartsATrack) {
    for (int16_t shift : {524, 523}) {
        tracks()->count = 0;
        ASSERT_EQ(step({det(100, 100, 1124, 200, 3)}), 0);
        ASSERT_EQ(step({det(static_cast<int16_t>(100 + shift), 100,
                            static_cast<int16_t>(1124 + shift), 200, 1, 1)}),
                  0);
        EXPECT_EQ(tracks()->count, shift == 524 ? 2 : 1) << shift;
    }
}

TEST_F(FusionSteps, MarginTracksAreNotContinuedFromTheFeatures) {
    struct Case {
        od_rect_t b;
        bool searched;
    } cases[] = {
        {{5, 100, 205, 500}, true},     {{4, 100, 204, 500}, false},
        {{1700, 100, 1915, 500}, true}, {{1700, 100, 1916, 500}, false},
        {{100, 5, 300, 1075}, true},    {{100, 5, 300, 1076}, false},
    };
    for (const Case& k : cases) {
        tracks()->count = 0;
        ASSERT_EQ(step({det(k.b.ulx, k.b.uly, k.b.lrx, k.b.lry)}), 0);
        testing::internal::CaptureStdout();
        ASSERT_EQ(step({}), 0);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.find("feature layerid is wrong") != std::string::npos, k.searched)
            << k.b.ulx << "," << k.b.lrx << "," << k.b.lry;
    }
}

TEST_F(FusionSteps, TracksAgeOutOnTheFifthMissAndDuplicatesAtOnce) {
    ASSERT_EQ(step({det(100, 100, 300, 500)}), 0);
    for (int i = 1; i <= 5; ++i) {
        ASSERT_EQ(step({}), 0);
        EXPECT_EQ(tracks()->count, i < 5 ? 1 : 0) << "miss " << i;
    }
    // Detector first, search-born second: the search-born one goes in the same frame.
    struct Case {
        int32_t mode0, mode1;
        float conf1;
        int16_t kept;
    } cases[] = {
        {0, 1, 0.9f, 100},  {1, 0, 0.9f, 104},
        {1, 1, 0.9f, 100},   // equal confidence: the later one goes
        {1, 1, 0.95f, 104},  // the later one is more sure
        {2, 1, 0.9f, 100},
    };
    for (const Case& k : cases) {
        tracks()->count = 0;
        ASSERT_EQ(step({det(100, 100, 300, 500, 1, k.mode0),
                        det(104, 100, 304, 500, 1, k.mode1, k.conf1)}),
                  0);
        ASSERT_EQ(tracks()->count, 1) << k.mode0 << k.mode1 << k.conf1;
        EXPECT_EQ(tracks()->tracks[0].box.ulx, k.kept) << k.mode0 << k.mode1 << k.conf1;
    }
}

// Two search-born tracks, the second inside the first: one of them goes only when their
// intersection over union is above 450 (40000 / 80000 = 512), not at 30000 / 80000 = 384.
TEST_F(FusionSteps, SearchBornDuplicatesNeedIntersectionOverUnionAbove450) {
    for (int16_t bottom : {300, 250}) {
        tracks()->count = 0;
        ASSERT_EQ(step({det(100, 100, 300, 500, 1, 1), det(100, 100, 300, bottom, 1, 1)}), 0);
        EXPECT_EQ(tracks()->count, bottom == 300 ? 1 : 2) << bottom;
        EXPECT_EQ(tracks()->tracks[0].box.lry, 500) << bottom;
    }
}

// Duplicates are tracks of one class overlapping above 500 (two search-born ones: above 450 of
// their union too): an overlap of exactly 500, or a union share of exactly 450, keeps both. A
// track in its fifth missed frame still removes a search-born duplicate before it goes itself.
TEST_F(FusionSteps, DuplicateBounds) {
    struct Case {
        zvivs_od_obj_info_v2_t a, b;
        int32_t count;
        const char* what;
    } cases[] = {
        {det(100, 100, 1124, 200), det(624, 100, 1648, 200, 1, 1), 2, "overlap 500"},
        {det(100, 100, 1124, 200), det(623, 100, 1647, 200, 1, 1), 1, "overlap 501"},
        {det(100, 100, 1124, 200, 1, 1), det(100, 100, 1124, 144, 1, 1), 2, "union share 450"},
        {det(100, 100, 1124, 200, 1, 1), det(100, 100, 1124, 145, 1, 1), 1, "union share 460"},
    };
    for (const Case& k : cases) {
        tracks()->count = 0;
        ASSERT_EQ(step({k.a, k.b}), 0);
        EXPECT_EQ(tracks()->count, k.count) << k.what;
    }
    tracks()->count = 0;
    ASSERT_EQ(step({det(100, 100, 300, 500)}), 0);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(step({}), 0);
    ASSERT_EQ(tracks()->tracks[0].lost_count, 3);
    // Too narrow to join it, the search-born box inside starts a track; the old one misses a
    // fourth time and removes it.
    ASSERT_EQ(step({det(100, 100, 200, 300, 1, 1)}), 0);
    ASSERT_EQ(tracks()->count, 1);
    EXPECT_EQ(tracks()->tracks[0].box.lrx, 300);
    ASSERT_EQ(step({det(100, 100, 200, 300, 1, 1)}), 0);
    EXPECT_EQ(tracks()->count, 0) << "in its fifth miss the old track still removes the new one";
}

TEST_F(FusionSteps, FullListStartsNoMoreTracksAndSaysSoOnce) {
    const int32_t cap = tracks()->capacity;
    ASSERT_EQ(cap, 12);  // three times the rectangle count
    ScopedLogLevel level("od_mov", 4);
    LogCapture log;
    // Four new objects a frame (the process list's room); the unmatched ones age meanwhile.
    for (int f = 0; f * 4 < cap + 4; ++f) {
        for (int i = 0; i < 4; ++i) {
            const int k = 4 * f + i;
            p()->dets[i] = det(static_cast<int16_t>(20 + 115 * k), 100,
                               static_cast<int16_t>(100 + 115 * k), 300);
        }
        p()->det_num = 4;
        ASSERT_EQ(fusion_trackprocess(p(), box.in(), c()), 0);
    }
    EXPECT_EQ(tracks()->count, cap);
    size_t n = 0;
    for (size_t at = log.text().find("Inner fusion track num is too large");
         at != std::string::npos;
         at = log.text().find("Inner fusion track num is too large", at + 1))
        ++n;
    EXPECT_EQ(n, 1u);
}

TEST_F(FusionSteps, ContinuationFromMotion) {
    struct Case {
        uint32_t flags;
        int32_t bold;
        od_rect_t rect;
        bool continued;
        float conf;
    } cases[] = {
        {kFuseAlterMd, 1, {110, 100, 310, 500}, true, 0.01f},
        {kFuseAlterMd, 1, {100, 100, 390, 500}, true, 0.01f},  // below twice the area
        {kFuseAlterMd, 1, {100, 100, 500, 500}, false, 0},     // twice is too large
        {kFuseAlterMd, 1, {100, 100, 300, 300}, false, 0},     // half is too small
        {kFuseAlterMd, 1, {100, 100, 300, 310}, true, 0.01f},  // above half
        {kFuseMdDet, 1, {110, 100, 310, 500}, true, 0.001f},
        {kFuseMdDet, 2, {110, 100, 310, 500}, false, 0},      // type 2 is not continued on motion
        {kFuseMdDet, 1, {100, 100, 500, 500}, true, 0.001f},  // twice the area
        {kFuseMdDet, 1, {100, 100, 501, 500}, false, 0},      // above twice
        {kFuseMdDet, 1, {100, 100, 300, 300}, true, 0.001f},  // half the area
        {kFuseMdDet, 1, {100, 100, 300, 299}, false, 0},      // below half
        {kFuseMdDet, 1, {100, 401, 300, 801}, true, 0.001f},  // overlap 253 of the smaller box
        {kFuseMdDet, 1, {100, 402, 300, 802}, false, 0},      // overlap 250
        {0, 1, {110, 100, 310, 500}, false, 0},
    };
    for (const Case& k : cases) {
        tracks()->count = 0;
        c()->fusion_flags = k.flags;
        ASSERT_EQ(step({det(100, 100, 300, 500, k.bold)}), 0);
        p()->pMDResult[0] = k.rect;
        p()->now_md_num = 1;
        box.setMd({k.rect});
        ASSERT_EQ(step({}), 0);
        const od_mov_fusion_track& t = tracks()->tracks[0];
        EXPECT_EQ(t.lost_count, k.continued ? 0 : 1) << k.flags << "/" << k.bold;
        if (!k.continued) continue;
        EXPECT_EQ(t.box.ulx, k.rect.ulx);
        EXPECT_EQ(t.box.lry, k.rect.lry);
        EXPECT_EQ(t.matched, 1);
        EXPECT_EQ(t.detmode, 1);
        EXPECT_FLOAT_EQ(t.conf, k.conf);
    }
}

// The chosen motion rectangles carry a lost track on above an overlap of 300; in the thermal
// sub-function a class-2 track wider than 250 needs an intersection over union above 549 too.
// Boxes 1024 wide make the overlap the shared width.
TEST_F(FusionSteps, ContinuationFromChosenMotionBounds) {
    struct Case {
        od_rect_t track;
        int32_t bold, sub;
        int16_t shift;
        bool continued;
        const char* what;
    } cases[] = {
        {{100, 100, 1124, 200}, 1, 1, 723, true, "overlap 301"},
        {{100, 100, 1124, 200}, 1, 1, 724, false, "overlap 300"},
        {{100, 100, 1124, 200}, 2, 2, 308, true, "thermal class 2, union share 550"},
        {{100, 100, 1124, 200}, 2, 2, 309, false, "thermal class 2, union share 549"},
        {{100, 100, 1124, 200}, 2, 1, 309, true, "class 2 outside the thermal sub-function"},
        {{100, 100, 350, 200}, 2, 2, 100, true, "thermal class 2, 250 wide"},
        {{100, 100, 351, 200}, 2, 2, 100, false, "thermal class 2, 251 wide"},
    };
    c()->fusion_flags = kFuseAlterMd;
    for (const Case& k : cases) {
        tracks()->count = 0;
        c()->sub_func = k.sub;
        ASSERT_EQ(step({det(k.track.ulx, k.track.uly, k.track.lrx, k.track.lry, k.bold)}), 0);
        const od_rect_t rect{static_cast<int16_t>(k.track.ulx + k.shift), k.track.uly,
                             static_cast<int16_t>(k.track.lrx + k.shift), k.track.lry};
        p()->pMDResult[0] = rect;
        p()->now_md_num = 1;
        ASSERT_EQ(step({}), 0);
        ASSERT_EQ(tracks()->count, 1) << k.what;
        EXPECT_EQ(tracks()->tracks[0].lost_count, k.continued ? 0 : 1) << k.what;
        EXPECT_EQ(tracks()->tracks[0].box.ulx, k.continued ? rect.ulx : k.track.ulx) << k.what;
    }
    c()->sub_func = 1;
}

// A motion rectangle carries a lost track on only while each area is less than twice the other:
// half the track's area exactly is too small, a row more is enough.
TEST_F(FusionSteps, ContinuationFromMotionNeedsAreasUnderTwiceEachOther) {
    const struct {
        int16_t lry;
        bool continued;
    } cases[] = {{200, false}, {201, true}};
    c()->fusion_flags = kFuseAlterMd;
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "rectangle to " << k.lry);
        tracks()->count = 0;
        ASSERT_EQ(step({det(100, 100, 300, 300)}), 0);
        p()->pMDResult[0] = {100, 100, 300, k.lry};
        p()->now_md_num = 1;
        ASSERT_EQ(step({}), 0);
        ASSERT_EQ(tracks()->count, 1);
        EXPECT_EQ(tracks()->tracks[0].lost_count, k.continued ? 0 : 1);
    }
}

// Of the motion rectangles a lost track owns, the best scoring one carries it on, wherever it is
// in the list.
TEST_F(FusionSteps, ContinuationFromMotionTakesTheBestOwnedRectangle) {
    c()->fusion_flags = kFuseAlterMd;
    const od_rect_t close{110, 100, 310, 500}, further{100, 200, 300, 560};
    const struct { od_rect_t first, second; } cases[] = {{close, further}, {further, close}};
    for (const auto& k : cases) {
        tracks()->count = 0;
        ASSERT_EQ(step({det(100, 100, 300, 500)}), 0);
        p()->pMDResult[0] = k.first;
        p()->pMDResult[1] = k.second;
        p()->now_md_num = 2;
        ASSERT_EQ(step({}), 0);
        ASSERT_EQ(tracks()->count, 1);
        EXPECT_EQ(tracks()->tracks[0].lost_count, 0);
        EXPECT_EQ(tracks()->tracks[0].box.ulx, close.ulx) << k.first.ulx;
        EXPECT_EQ(tracks()->tracks[0].box.lry, close.lry) << k.first.ulx;
    }
}

// ---- motion-region tracks -------------------------------------------------------------------
TEST_F(FusionSteps, MotionTrackStatesFromFirstSightingToDeath) {
    const od_rect_t r{100, 100, 300, 400};
    mdStep({r});
    ASSERT_EQ(mdTracks()->count, 1);
    const md_track_result* t = &mdTracks()->tracks[0];
    EXPECT_EQ(t->track_state, 1);
    EXPECT_EQ(t->age, 1);
    EXPECT_EQ(t->hits, 1);
    ASSERT_EQ(t->trajectory_count, 1);
    EXPECT_EQ(t->first.box.ulx, t->trajectory[0].box.ulx);
    EXPECT_EQ(t->first.nbox.lrx, t->trajectory[0].nbox.lrx);
    EXPECT_EQ(t->first.ncx, t->trajectory[0].ncx);
    EXPECT_EQ(t->trajectory[0].ncx, static_cast<int16_t>(200.0f / kSrcW * 1024));
    mdStep({});
    EXPECT_EQ(t->track_state, 0);
    EXPECT_EQ(t->age, 2);
    mdStep({});
    EXPECT_EQ(t->track_state, 5);
    mdStep({});
    EXPECT_EQ(mdTracks()->count, 0);

    // Confirmed, then lost: state 4 for four misses, dead at the fifth.
    for (int i = 0; i < 4; ++i) mdStep({r});
    ASSERT_EQ(mdTracks()->count, 1);
    EXPECT_EQ(t->track_state, 3);
    for (int i = 1; i <= 5; ++i) {
        mdStep({});
        EXPECT_EQ(t->track_state, i < 5 ? 4 : 5) << "miss " << i;
    }
    mdStep({});
    EXPECT_EQ(mdTracks()->count, 0);
}

TEST_F(FusionSteps, TrajectoryKeepsTheLast60AndTheFirstPoint) {
    for (int i = 0; i < 70; ++i) {
        const int16_t x = static_cast<int16_t>(100 + 5 * i);
        mdStep({{x, 300, static_cast<int16_t>(x + 150), 600}});
    }
    ASSERT_EQ(mdTracks()->count, 1);
    const md_track_result& t = mdTracks()->tracks[0];
    ASSERT_EQ(t.trajectory_count, 60);
    EXPECT_EQ(t.trajectory[0].box.ulx, 100 + 5 * 10);
    EXPECT_EQ(t.trajectory[59].box.ulx, 100 + 5 * 69);
    EXPECT_EQ(t.trajectory[59].cx, 100 + 5 * 69 + 75);
    EXPECT_EQ(t.trajectory[59].cy, 450);
    EXPECT_EQ(t.first.box.ulx, 100);
    EXPECT_EQ(t.hits, 70);
    EXPECT_EQ(t.evaluated, 1);
}

TEST_F(FusionSteps, BoxesAreClampedToThePicture) {
    mdStep({{-20, 1000, 2000, 1200}});
    const md_track_result& t = mdTracks()->tracks[0];
    EXPECT_EQ(t.box.ulx, 0);
    EXPECT_EQ(t.box.lrx, kSrcW - 1);
    EXPECT_EQ(t.box.lry, kSrcH - 1);
    // An inverted rectangle keeps its right and bottom sides at its left and top ones.
    zvivs_od_mov_fusion_flush_md_track_cache_data(mdTracks());
    mdStep({{500, 600, 400, 300}});
    EXPECT_EQ(std::vector<int32_t>({t.box.ulx, t.box.uly, t.box.lrx, t.box.lry}),
              std::vector<int32_t>({500, 600, 500, 600}));
}

// A box travelling steadily becomes a moving-anything track; over a live fusion track it does not.
TEST_F(FusionSteps, SteadyTravelIsMovingUnlessAFusionTrackCoversIt) {
    for (bool covered : {false, true}) {
        zvivs_od_mov_fusion_flush_md_track_cache_data(mdTracks());
        tracks()->count = 0;
        int moving_from = -1;
        for (int i = 0; i < 40; ++i) {
            const int16_t x = static_cast<int16_t>(100 + 20 * i);
            const od_rect_t r{x, 300, static_cast<int16_t>(x + 150), 600};
            if (covered) {
                ASSERT_EQ(step({det(r.ulx, r.uly, r.lrx, r.lry)}), 0);
            }
            mdStep({r});
            ASSERT_EQ(mdTracks()->count, 1);
            if (mdTracks()->tracks[0].moving && moving_from < 0) moving_from = i;
        }
        if (covered) {
            EXPECT_EQ(moving_from, -1);
        } else {
            EXPECT_GE(moving_from, 2);  // never before the track is confirmed
            EXPECT_LT(moving_from, 30);
        }
    }
}

// A moving track is not reported over a fusion track updated this frame and not kept by the search
// alone (search count below 3) when more than 80/1024 of either box lies inside the other. The
// track is 30 x 300 at (280, 300) in the tenth frame of its travel.
TEST_F(FusionSteps, MovingTrackUnderAFusionTrackIsNotReported) {
    struct Case {
        od_rect_t fusion;
        uint8_t matched;
        int32_t keep;
        bool moving;
        const char* what;
    } cases[] = {
        {{302, 0, 702, 389}, 1, 0, false, "8 x 89 of the track inside: 81"},
        {{301, 0, 701, 379}, 1, 0, true, "9 x 79 of the track inside: 80"},
        {{301, 290, 401, 379}, 1, 0, false, "711 of a 100 x 89 fusion box: 81"},
        {{301, 290, 403, 379}, 1, 0, true, "711 of a 102 x 89 fusion box: 80"},
        {{280, 300, 310, 600}, 1, 2, false, "the same box, search-kept twice"},
        {{280, 300, 310, 600}, 1, 3, true, "the same box, search-kept three times"},
        {{280, 300, 310, 600}, 0, 0, true, "the same box, not updated"},
    };
    for (const Case& k : cases) {
        zvivs_od_mov_fusion_flush_md_track_cache_data(mdTracks());
        tracks()->count = 0;
        for (int i = 0; i < 9; ++i) {
            const int16_t x = static_cast<int16_t>(100 + 20 * i);
            mdStep({{x, 300, static_cast<int16_t>(x + 30), 600}});
        }
        ASSERT_EQ(mdTracks()->tracks[0].moving, 1) << k.what;
        tracks()->count = 1;
        od_mov_fusion_track& f = tracks()->tracks[0];
        f = od_mov_fusion_track{};
        f.box = k.fusion;
        f.matched = k.matched;
        f.search_keep_count = k.keep;
        mdStep({{280, 300, 310, 600}});
        ASSERT_EQ(mdTracks()->count, 1) << k.what;
        EXPECT_EQ(mdTracks()->tracks[0].moving, k.moving ? 1 : 0) << k.what;
    }
}

// Two confirmed motion tracks A (100, 100)-(300, 300) and B (200, 100)-(400, 300): a rectangle
// both overlap alike stays with A; a quarter of A's area is no match for it; when B takes over the
// rectangle they share, A goes on with a weaker free one.
TEST_F(FusionSteps, ConfirmedMotionTracksShareTheRectangles) {
    const od_rect_t a{100, 100, 300, 300}, b{200, 100, 400, 300};
    auto confirmed = [&] {
        zvivs_od_mov_fusion_flush_md_track_cache_data(mdTracks());
        for (int i = 0; i < 4; ++i) mdStep({a, b});
        ASSERT_EQ(mdTracks()->count, 2);
        ASSERT_EQ(mdTracks()->tracks[0].track_state, 3);
        ASSERT_EQ(mdTracks()->tracks[1].track_state, 3);
    };
    confirmed();
    mdStep({{150, 100, 350, 300}});  // 614 with either
    ASSERT_EQ(mdTracks()->count, 2);
    EXPECT_EQ(mdTracks()->tracks[0].box.ulx, 150);
    EXPECT_EQ(mdTracks()->tracks[1].lost_count, 1);

    confirmed();
    mdStep({{100, 100, 200, 200}});  // inside A, a quarter of its area
    ASSERT_EQ(mdTracks()->count, 3);
    EXPECT_EQ(mdTracks()->tracks[0].lost_count, 1);

    confirmed();
    // R1 scores 438 with A and 837 with B; R2 256 with A and 113 with B.
    mdStep({{180, 100, 380, 300}, {100, 220, 300, 420}});
    ASSERT_EQ(mdTracks()->count, 2);
    EXPECT_EQ(mdTracks()->tracks[0].box.uly, 220);
    EXPECT_EQ(mdTracks()->tracks[1].box.ulx, 180);

    confirmed();
    // 300 x 300, more than twice their areas: 231 with A, 455 with B. B takes it over at once.
    mdStep({{180, 100, 480, 400}});
    ASSERT_EQ(mdTracks()->count, 2);
    EXPECT_EQ(mdTracks()->tracks[0].lost_count, 1);
    EXPECT_EQ(mdTracks()->tracks[1].box.lry, 400);
}

// Three confirmed tracks X, Y, Z and two rectangles: Y takes the large one over from X at once
// (711 against 455); X, left with nothing, takes the smaller one over from Z in the second pass
// (341 against 297), where only rectangles within twice its area count; Z goes without.
TEST_F(FusionSteps, SecondPassTakesARectangleOverFromAWeakerTrack) {
    const od_rect_t x{100, 100, 300, 300}, y{150, 150, 400, 400}, z{100, 310, 300, 510};
    for (int i = 0; i < 4; ++i) mdStep({x, y, z});
    ASSERT_EQ(mdTracks()->count, 3);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(mdTracks()->tracks[i].track_state, 3);
    mdStep({{100, 100, 400, 400}, {100, 200, 300, 400}});
    ASSERT_EQ(mdTracks()->count, 3);
    EXPECT_EQ(mdTracks()->tracks[0].box.uly, 200);
    EXPECT_EQ(mdTracks()->tracks[0].lost_count, 0);
    EXPECT_EQ(mdTracks()->tracks[1].box.lrx, 400);
    EXPECT_EQ(mdTracks()->tracks[1].box.ulx, 100);
    EXPECT_EQ(mdTracks()->tracks[2].lost_count, 1);
}

// The second pass counts rectangles under twice the track's area, not at it: X loses the large
// rectangle to Y in the first pass; the other one, exactly twice X's area, stays with Z (180),
// although X overlaps it more (204).
TEST_F(FusionSteps, SecondPassLeavesARectangleOfTwiceTheArea) {
    const od_rect_t x{100, 100, 300, 300}, y{150, 150, 400, 400}, z{100, 510, 300, 710};
    for (int i = 0; i < 4; ++i) mdStep({x, y, z});
    ASSERT_EQ(mdTracks()->count, 3);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(mdTracks()->tracks[i].track_state, 3);
    mdStep({{100, 100, 400, 400}, {100, 200, 300, 600}});
    ASSERT_EQ(mdTracks()->count, 3);
    EXPECT_EQ(mdTracks()->tracks[0].lost_count, 1);
    EXPECT_EQ(mdTracks()->tracks[1].box.lrx, 400);
    EXPECT_EQ(mdTracks()->tracks[2].box.uly, 200);
    EXPECT_EQ(mdTracks()->tracks[2].lost_count, 0);
}

// A tentative motion track takes only a free rectangle: the one it overlaps best went to a
// confirmed track first, so it continues on its second best, and nothing new starts.
TEST_F(FusionSteps, TentativeMotionTrackTakesTheBestFreeRectangle) {
    const od_rect_t a{100, 100, 300, 300};
    for (int i = 0; i < 4; ++i) mdStep({a});
    mdStep({a, {250, 100, 450, 300}});  // 146 with a: a second track starts
    ASSERT_EQ(mdTracks()->count, 2);
    ASSERT_EQ(mdTracks()->tracks[1].track_state, 1);
    // scores: the first rectangle 341 with the confirmed track, 614 with the tentative one; the
    // second 0 and 438
    mdStep({{200, 100, 400, 300}, {330, 100, 530, 300}});
    ASSERT_EQ(mdTracks()->count, 2);
    EXPECT_EQ(mdTracks()->tracks[0].box.ulx, 200);
    EXPECT_EQ(mdTracks()->tracks[1].box.ulx, 330);
    EXPECT_EQ(mdTracks()->tracks[1].hits, 2);
}

// A track takes its best rectangle wherever it stands in the list; the other starts a track.
TEST_F(FusionSteps, MotionTrackTakesItsBestRectangleNotTheFirst) {
    const od_rect_t a{100, 100, 300, 300};
    for (int i = 0; i < 4; ++i) mdStep({a});
    mdStep({{150, 100, 350, 300}, {110, 100, 310, 300}});  // scores 614 and 926
    ASSERT_EQ(mdTracks()->count, 2);
    EXPECT_EQ(mdTracks()->tracks[0].box.ulx, 110);
    EXPECT_EQ(mdTracks()->tracks[0].hits, 5);
    EXPECT_EQ(mdTracks()->tracks[1].box.ulx, 150);
}

// A motion rectangle continues a motion track from an intersection over union of 150 on: two
// 1000 x 1 boxes shifted by 744 score 256 * 1024 / 1744 = 150, shifted by 745 they score 149.
TEST_F(FusionSteps, MotionTrackContinuationNeedsAScoreOf150) {
    for (int16_t shift : {744, 745}) {
        zvivs_od_mov_fusion_flush_md_track_cache_data(mdTracks());
        mdStep({{0, 500, 1000, 501}});
        mdStep({{shift, 500, static_cast<int16_t>(shift + 1000), 501}});
        EXPECT_EQ(mdTracks()->count, shift == 744 ? 1 : 2) << shift;
        EXPECT_EQ(mdTracks()->tracks[0].hits, shift == 744 ? 2 : 1) << shift;
    }
}

// Straight travel at a steady speed, the box narrow enough to leave its first place early: the
// centre moves 20 (or 5) pixels a frame, 10.67 (or 2.67) on the 1024 scale. Up to age 20 the
// distance must pass 5.1 x 10 = 51: at 20 pixels a frame the sixth frame (53) does it; at 5 pixels
// a frame the distance is 51 at age 20, and at age 21 the weight drops to 5 (threshold 25.5), so
// the 21st frame is the first. At 4 pixels a frame only the weight decides: 41 < 51 at age 20,
// 43 > 25.5 at age 21.
TEST_F(FusionSteps, SteadyTravelIsMovingOnceItsDistancePassesTheWeightedThreshold) {
    struct Case {
        int16_t speed, width;
        int moving_from;
    } cases[] = {{20, 30, 5}, {5, 8, 20}, {4, 8, 20}};
    for (const Case& k : cases) {
        zvivs_od_mov_fusion_flush_md_track_cache_data(mdTracks());
        tracks()->count = 0;
        int moving_from = -1;
        for (int i = 0; i < 30; ++i) {
            const int16_t x = static_cast<int16_t>(100 + k.speed * i);
            mdStep({{x, 300, static_cast<int16_t>(x + k.width), 600}});
            ASSERT_EQ(mdTracks()->count, 1);
            if (mdTracks()->tracks[0].moving && moving_from < 0) moving_from = i;
        }
        EXPECT_EQ(moving_from, k.moving_from) << k.speed;
        // The increase ratio is the increase count x 100 over the age.
        const md_track_result& t = mdTracks()->tracks[0];
        int32_t inc = -1, dec = -1, equ = -1;
        od_mov_is_track_increase_extern(t.trajectory, t.trajectory_count, 60, &inc, &dec, &equ);
        ASSERT_GT(inc, 20) << k.speed;
        EXPECT_EQ(t.inc_ratio, inc * 100 / t.age) << k.speed;
    }
}

// A track that swings to and fro, two steps each way: its counts come from the trajectory measures,
// the ratios are counts x 100 over the age, and the scores follow from them.
TEST_F(FusionSteps, SwingingTrackFeaturesAndScores) {
    for (int i = 0; i < 14; ++i) {
        const int phase[4] = {100, 220, 340, 220};  // two steps out, two back
        const int16_t x = static_cast<int16_t>(phase[i % 4]), y = static_cast<int16_t>(300 + 6 * i);
        mdStep({{x, y, static_cast<int16_t>(x + 200), static_cast<int16_t>(y + 300)}});
    }
    ASSERT_EQ(mdTracks()->count, 1);
    const md_track_result& t = mdTracks()->tracks[0];
    ASSERT_EQ(t.track_state, 3);
    ASSERT_EQ(t.evaluated, 1);
    ASSERT_EQ(t.age, 14);
    const int32_t n = 14;
    int32_t inc = -1, dec = -1, equ = -1;
    od_mov_is_track_increase_extern(t.trajectory, t.trajectory_count, 60, &inc, &dec, &equ);
    const int32_t across = od_mov_cal_track_break_across(t.trajectory, t.trajectory_count);
    const int32_t angle = od_mov_cal_track_break_angle(t.trajectory, t.trajectory_count);
    ASSERT_GT(angle, 0) << "the swings break the angle";
    EXPECT_EQ(t.inc_num, inc);
    EXPECT_EQ(t.dec_num, dec);
    EXPECT_EQ(t.equ_num, equ);
    EXPECT_EQ(t.inc_ratio, inc * 100 / n);
    EXPECT_EQ(t.equ_ratio, equ * 100 / n);
    EXPECT_EQ(t.break_across, across);
    EXPECT_EQ(t.break_angle, angle);
    EXPECT_EQ(t.break_across_ratio, across * 100 / n);
    EXPECT_EQ(t.break_angle_ratio, angle * 100 / n);
    EXPECT_EQ(t.score_angle, 130 - t.sector_angle);
    EXPECT_EQ(t.score_inc, t.inc_ratio + 10);
    EXPECT_EQ(t.score_break_across, 110 - t.break_across_ratio);
    EXPECT_EQ(t.score_break_angle, 110 - t.break_angle_ratio);
    EXPECT_EQ(t.score_total,
              (t.score_angle + t.score_break_across + t.score_break_angle + 2 * t.score_inc) / 5);
    const track_trajectory_info& last = t.trajectory[t.trajectory_count - 1];
    EXPECT_EQ(t.dist_x, std::abs(last.ncx - t.first.ncx));
    EXPECT_EQ(t.dist_y, std::abs(last.ncy - t.first.ncy));
    EXPECT_GT(t.dist_y, 0);
}

// The third frame of a fast track (exactly three hits) may already be moving when its distance
// is long enough and its first and last boxes no longer overlap.
TEST_F(FusionSteps, ThreeHitTrackMayBeMoving) {
    for (int i = 0; i < 3; ++i) {
        const int16_t x = static_cast<int16_t>(100 + 120 * i);
        mdStep({{x, 300, static_cast<int16_t>(x + 200), 600}});
    }
    ASSERT_EQ(mdTracks()->count, 1);
    const md_track_result& t = mdTracks()->tracks[0];
    ASSERT_EQ(t.track_state, 2);
    EXPECT_EQ(t.ffrf_overlap, 0);
    EXPECT_EQ(t.moving, 1) << "dist_x " << t.dist_x << " total " << t.score_total;
}

// The moving flag holds for one frame: the track travelling 20 a frame is moving at its tenth
// frame, and the next frame, missed, leaves it lost and no longer moving.
TEST_F(FusionSteps, MovingFlagIsClearedWhenTheTrackIsMissed) {
    for (int i = 0; i < 10; ++i) {
        const int16_t x = static_cast<int16_t>(100 + 20 * i);
        mdStep({{x, 300, static_cast<int16_t>(x + 30), 600}});
    }
    ASSERT_EQ(mdTracks()->count, 1);
    const md_track_result& t = mdTracks()->tracks[0];
    ASSERT_EQ(t.moving, 1);
    EXPECT_EQ(t.matched, 1);
    mdStep({});
    EXPECT_EQ(t.track_state, 4);
    EXPECT_EQ(t.matched, 0);
    EXPECT_EQ(t.moving, 0);
}

// A lost track takes a free rectangle in the same pass as the confirmed ones, in list order: lost
// L (0-200) and confirmed C (100-300) and D (200-400) all score best on C's own rectangle, which
// C keeps; L, first in the list, then takes the weaker one between L and D (256 with each).
TEST_F(FusionSteps, LostTrackTakesAFreeRectangleInListOrder) {
    const od_rect_t l{0, 100, 200, 300}, cc{100, 100, 300, 300}, d{200, 100, 400, 300};
    for (int i = 0; i < 4; ++i) mdStep({l, cc, d});
    mdStep({cc, d});
    ASSERT_EQ(mdTracks()->count, 3);
    ASSERT_EQ(mdTracks()->tracks[0].track_state, 4);
    ASSERT_EQ(mdTracks()->tracks[1].track_state, 3);
    ASSERT_EQ(mdTracks()->tracks[2].track_state, 3);
    mdStep({cc, {150, 100, 250, 300}});
    ASSERT_EQ(mdTracks()->count, 3);
    EXPECT_EQ(mdTracks()->tracks[0].box.ulx, 150);
    EXPECT_EQ(mdTracks()->tracks[0].lost_count, 0);
    EXPECT_EQ(mdTracks()->tracks[1].box.ulx, 100);
    EXPECT_EQ(mdTracks()->tracks[2].lost_count, 1);
}

// A rectangle reaching past the top left corner is kept at the picture's first row and column.
TEST_F(FusionSteps, BoxPastTheTopLeftCornerStartsAtZero) {
    mdStep({{-5, -5, 50, 50}});
    const od_rect_t& b = mdTracks()->tracks[0].box;
    EXPECT_EQ(std::vector<int32_t>({b.ulx, b.uly, b.lrx, b.lry}),
              std::vector<int32_t>({0, 0, 50, 50}));
}

// The first pass takes rectangles under four times the track's area: one of exactly four times
// (256 with the track) starts a track of its own; of two that score alike (614) the first wins.
TEST_F(FusionSteps, MotionTrackAreaBoundAndTies) {
    const od_rect_t a{100, 100, 300, 300};
    for (int i = 0; i < 4; ++i) mdStep({a});
    ASSERT_EQ(mdTracks()->tracks[0].track_state, 3);
    mdStep({{0, 0, 400, 400}});
    ASSERT_EQ(mdTracks()->count, 2);
    EXPECT_EQ(mdTracks()->tracks[0].lost_count, 1);
    EXPECT_EQ(mdTracks()->tracks[1].box.lrx, 400);

    zvivs_od_mov_fusion_flush_md_track_cache_data(mdTracks());
    for (int i = 0; i < 4; ++i) mdStep({a});
    mdStep({{150, 100, 350, 300}, {50, 100, 250, 300}});
    ASSERT_EQ(mdTracks()->count, 2);
    EXPECT_EQ(mdTracks()->tracks[0].box.ulx, 150);
    EXPECT_EQ(mdTracks()->tracks[1].box.ulx, 50);
}

// New tracks start only while the list has room: three frames of four new rectangles fill the
// twelve places; the fourth frame's rectangles find no room before the first four tracks, dead
// by then, are removed.
TEST_F(FusionSteps, MotionTracksStopAtTheListCapacity) {
    ASSERT_EQ(mdTracks()->capacity, 12);
    auto frame = [&](int k) {
        auto r = [&](int i) {
            const int16_t x = static_cast<int16_t>(100 * (4 * k + i));
            return od_rect_t{x, 0, static_cast<int16_t>(x + 50), 50};
        };
        mdStep({r(0), r(1), r(2), r(3)});
    };
    for (int k = 0; k < 3; ++k) frame(k);
    ASSERT_EQ(mdTracks()->count, 12);
    frame(3);
    ASSERT_EQ(mdTracks()->count, 8);
    for (int i = 0; i < 8; ++i) EXPECT_LT(mdTracks()->tracks[i].box.ulx, 1200) << i;
    EXPECT_EQ(mdTracks()->next_id - mdTracks()->tracks[0].id, 8);
}

// Past 60 frames the ratios are taken over the 60 entries the trajectory holds.
TEST_F(FusionSteps, RatiosOfALongTrackAreOverSixtyEntries) {
    for (int i = 0; i < 70; ++i) {
        const int16_t x = static_cast<int16_t>(100 + 5 * i);
        mdStep({{x, 300, static_cast<int16_t>(x + 150), 600}});
    }
    const md_track_result& t = mdTracks()->tracks[0];
    ASSERT_EQ(t.age, 70);
    ASSERT_GT(t.inc_num, 0);
    EXPECT_EQ(t.inc_ratio, t.inc_num * 100 / 60);
    EXPECT_EQ(t.equ_ratio, t.equ_num * 100 / 60);
    EXPECT_EQ(t.break_across_ratio, t.break_across * 100 / 60);
}

// The distance weight of an evaluated motion track: a ramp below a total score of 100 (20 at 80,
// 15 at 90), then by the jumps, the sector angle and the age.
TEST(MotionTrackDecision, DistanceWeight) {
    struct Case {
        int32_t total, line_jump, sector, age, weight;
    } cases[] = {
        {70, 0, 0, 10, 25},   {80, 0, 0, 10, 20},   {90, 0, 0, 10, 15},   {99, 0, 0, 10, 10},
        {100, 1, 0, 60, 10},  {100, 0, 30, 60, 10}, {100, 0, 29, 30, 10}, {100, 0, 14, 21, 5},
        {100, 0, 14, 40, 5},  {100, 0, 14, 20, 10}, {100, 0, 14, 41, 3},  {100, 0, 29, 41, 3},
        {100, 0, 15, 30, 10}, {100, 0, 29, 40, 10},
    };
    for (const Case& k : cases) {
        md_track_result t{};
        t.score_total = k.total;
        t.line_jump = k.line_jump;
        t.sector_angle = k.sector;
        t.age = k.age;
        EXPECT_EQ(fusion_md_track_weight(t), k.weight)
            << k.total << " " << k.line_jump << " " << k.sector << " " << k.age;
    }
}

// Old enough: a track with a line jump from age 24 (48 with an overlap change above 200); one
// whose break ratios pass 10 from the larger of its two ramps (32 for a break-across ratio of 20,
// 24 for a break-angle ratio of 20, 36 for 35), never later than age 80.
TEST(MotionTrackDecision, TimeFlag) {
    struct Case {
        int32_t line_jump, overlap_change, across, angle, age;
        bool ok;
    } cases[] = {
        {0, 0, 0, 0, 1, true},     {1, 0, 0, 0, 23, false},   {1, 0, 0, 0, 24, true},
        {1, 200, 0, 0, 24, true},  {1, 201, 0, 0, 47, false}, {1, 201, 0, 0, 48, true},
        {0, 0, 10, 10, 1, true},   {0, 0, 20, 0, 31, false},  {0, 0, 20, 0, 32, true},
        {0, 0, 0, 20, 23, false},  {0, 0, 0, 20, 24, true},   {0, 0, 11, 0, 16, false},
        {0, 0, 11, 0, 17, true},   {0, 0, 0, 11, 15, false},  {0, 0, 0, 11, 16, true},
        {0, 0, 20, 35, 35, false}, {0, 0, 20, 35, 36, true},  {0, 0, 100, 0, 79, false},
        {0, 0, 100, 0, 80, true},  {1, 0, 20, 0, 31, false},
    };
    for (const Case& k : cases) {
        md_track_result t{};
        t.line_jump = k.line_jump;
        t.overlap_change = k.overlap_change;
        t.break_across_ratio = k.across;
        t.break_angle_ratio = k.angle;
        t.age = k.age;
        EXPECT_EQ(fusion_md_track_time_flag(t), k.ok)
            << k.line_jump << " " << k.overlap_change << " " << k.across << " " << k.angle << " "
            << k.age;
    }
}

// ---- per-frame process ----------------------------------------------------------------------
class FusionFrames : public FusionSteps {
protected:
    explicit FusionFrames(int32_t max = 30) : FusionSteps(max), m_out(max) {
        c()->search_min_thresh = 0.001f;
        c()->search_fg_thresh = 0.3f;
        c()->search_obj_conf_thresh = 0.3f;
        c()->search_high_conf_thresh = 0.6f;
        c()->track_search_iou_thresh = 0.3f;
        c()->track_search_conf_thresh = 0.2f;
        c()->track_search_fg_thresh = 0.3f;
        c()->type2_conf_thresh = 0.6f;
        c()->od_fg_thresh = 0.2f;
        c()->sub_func = 1;
        std::memset(&m_list, 0, sizeof m_list);
        m_list.size = sizeof m_list;
        m_list.objs = m_out.data();
    }
    int frame(std::initializer_list<zvivs_od_obj_info_v2_t> dets, std::vector<od_rect_t> rects = {},
              Layer* layer = nullptr) {
        int n = 0;
        for (const auto& d : dets) box.in()->dets[n++] = d;
        box.in()->det_num = n;
        for (size_t k = 0; k < rects.size(); ++k) box.in()->md_rects[k] = rects[k];
        box.in()->md_num = static_cast<int32_t>(rects.size());
        box.in()->md_track_num = 0;
        box.in()->pfeature = layer ? &layer->rec : nullptr;
        box.in()->det_layer_num = layer ? 1 : 0;
        m_list.count = -1;
        return zvivs_od_mov_fusion_process_V3(box.h(), &m_list);
    }
    int32_t count() const { return m_list.count; }
    const zvivs_od_obj_info_v2_t& obj(int i) const { return m_out[i]; }
    // The detection the feature-continuation tests start from: the source box of the layer's cell
    // (10, 10), in cell 210 of layer 0.
    static zvivs_od_obj_info_v2_t cellDet() {
        zvivs_od_obj_info_v2_t d = det(912, 492, 1104, 684);
        d.layerId = 0;
        d.cellId = 210;
        return d;
    }
    // A fresh start: no tracks, foreground over (x0, y0)-(x1, y1), and a first frame with `d` over
    // `layer` (the caller keeps it, as the box points at it until the next frame).
    int startTrack(int x0, int y0, int x1, int y1, const zvivs_od_obj_info_v2_t& d, Layer& layer) {
        tracks()->count = 0;
        box.clearFg();
        box.fillFg(x0, y0, x1, y1);
        return frame({d}, {}, &layer);
    }

    std::vector<zvivs_od_obj_info_v2_t> m_out;
    zvivs_od_frame_result_v2_t m_list{};
};

TEST_F(FusionFrames, ShortCutsByFlagsAndSubFunction) {
    box.fillFg(100, 100, 300, 500);
    struct Case {
        uint32_t flags;
        int32_t sub;
        const char* what;
        int32_t count;
        int32_t detmode;
    } cases[] = {
        {kFuseOnlyMd, 2, "motion only", 1, 1},
        {kFuseOnlyMd, 1, "full fusion", 2, 0},
        {kFuseOnlyMd | kFuseOnlyOd, 1, "detections only", 1, 0},
        {kFuseOnlyOd, 2, "detections only", 1, 0},
    };
    for (const Case& k : cases) {
        tracks()->count = 0;
        c()->fusion_flags = k.flags;
        c()->sub_func = k.sub;
        // One detection on foreground, one without (a type-2 one below its threshold).
        ASSERT_EQ(frame({det(100, 100, 300, 500), det(800, 100, 1000, 500, 2, 0, 0.55f)},
                        {{1800, 1000, 2100, 1200}}),
                  0);
        ASSERT_EQ(count(), k.count) << k.what;
        EXPECT_EQ(obj(0).detmode, k.detmode) << k.what;
        // The older entry takes the same short cuts; its motion comes from the motion-track
        // rectangles.
        tracks()->count = 0;
        box.in()->md_track_rects[0] = {1800, 1000, 2100, 1200};
        box.in()->md_track_num = 1;
        zvivs_od_frame_result_t old;
        std::memset(&old, 0, sizeof old);
        old.count = -1;
        ASSERT_EQ(zvivs_od_mov_fusion_process(box.h(), &old), 0) << k.what;
        ASSERT_EQ(old.count, k.count) << k.what << " (older entry)";
        EXPECT_EQ(old.objs[0].detmode, k.detmode) << k.what << " (older entry)";
        if (k.detmode != 1) continue;
        // The motion rectangle reaching beyond the picture is clamped to its last pixel.
        EXPECT_EQ(obj(0).ulx, 1800);
        EXPECT_EQ(obj(0).lrx, kSrcW - 1);
        EXPECT_EQ(obj(0).lry, kSrcH - 1);
        EXPECT_FLOAT_EQ(obj(0).conf, 0.1f);
        EXPECT_EQ(obj(0).bold_type, 0);
        EXPECT_EQ(obj(0).cellId, -1);
    }
}

// The motion-track rectangles replace the motion rectangles when there are some and their count
// differs from the motion rectangles' by more than 19.
TEST_F(FusionFrames, MotionTrackRectanglesWhenTheCountsDifferBy20) {
    struct Case {
        int32_t md, tracks;
        bool use_tracks;
    } cases[] = {{1, 20, false}, {1, 21, true}, {21, 1, true}, {20, 0, false}, {20, 1, false}};
    for (const Case& k : cases) {
        tracks()->count = 0;
        c()->fusion_flags = 0;
        for (int i = 0; i < k.md; ++i)
            box.in()->md_rects[i] = {static_cast<int16_t>(10 + 60 * i), 10,
                                     static_cast<int16_t>(50 + 60 * i), 50};
        for (int i = 0; i < k.tracks; ++i)
            box.in()->md_track_rects[i] = {static_cast<int16_t>(10 + 60 * i), 600,
                                           static_cast<int16_t>(50 + 60 * i), 640};
        box.in()->md_num = k.md;
        box.in()->md_track_num = k.tracks;
        box.in()->det_num = 0;
        box.in()->pfeature = nullptr;
        box.in()->det_layer_num = 0;
        ASSERT_EQ(zvivs_od_mov_fusion_process_V3(box.h(), &m_list), 0);
        EXPECT_EQ(c()->use_md_track_result, k.use_tracks ? 1 : 0) << k.md << "/" << k.tracks;
        EXPECT_EQ(p()->now_md_num, k.use_tracks ? k.tracks : k.md) << k.md << "/" << k.tracks;
        EXPECT_EQ(p()->pMDResult[0].uly, k.use_tracks ? 600 : 10) << k.md << "/" << k.tracks;
    }
}

// Motion rectangles more than 450/1024 inside the box of a class-2 track updated in the last
// frame are merged into one, the first of them; the others keep their place.
TEST_F(FusionFrames, MotionUnderAClassTwoTrackIsMerged) {
    c()->fusion_flags = 0;
    ASSERT_EQ(frame({det(100, 100, 400, 700, 2)}), 0);
    ASSERT_EQ(tracks()->count, 1);
    ASSERT_EQ(tracks()->tracks[0].bold_type, 2);
    // 100 % inside, 1000 of 1024 outside, 50 % inside (merged), 40 % inside (kept apart).
    ASSERT_EQ(frame({}, {{120, 120, 200, 300},
                         {1000, 100, 1100, 300},
                         {300, 400, 500, 650},
                         {340, 150, 490, 250}}),
              0);
    ASSERT_EQ(p()->now_md_num, 3);
    const od_rect_t merged{120, 120, 500, 650};
    EXPECT_EQ(std::memcmp(&p()->pMDResult[0], &merged, sizeof merged), 0)
        << p()->pMDResult[0].ulx << "," << p()->pMDResult[0].uly << "," << p()->pMDResult[0].lrx
        << "," << p()->pMDResult[0].lry;
    EXPECT_EQ(p()->pMDResult[1].ulx, 1000);
    EXPECT_EQ(p()->pMDResult[2].ulx, 340);
}

// The owners are the ones found this frame: a rectangle that lay under the class-2 track in the
// last frame and lies apart from it now is not merged with the one under it now.
TEST_F(FusionFrames, MotionOwnersAreFoundAfreshEveryFrame) {
    c()->fusion_flags = 0;
    const zvivs_od_obj_info_v2_t truck = det(100, 100, 400, 700, 2);
    ASSERT_EQ(frame({truck}), 0);
    ASSERT_EQ(frame({truck}, {{120, 120, 200, 300}, {1000, 100, 1100, 300}}), 0);
    ASSERT_EQ(p()->now_md_num, 2);
    ASSERT_EQ(
        frame({truck}, {{1000, 100, 1100, 300}, {1200, 100, 1300, 300}, {150, 150, 250, 350}}), 0);
    ASSERT_EQ(p()->now_md_num, 3);
    EXPECT_EQ(std::vector<int32_t>({p()->pMDResult[0].ulx, p()->pMDResult[0].lrx,
                                    p()->pMDResult[1].ulx, p()->pMDResult[2].ulx}),
              std::vector<int32_t>({1000, 1100, 1200, 150}));
    // A shorter list: the third place of the last frame is no rectangle of this one.
    ASSERT_EQ(frame({truck}, {{160, 160, 260, 360}, {1000, 100, 1100, 300}}), 0);
    ASSERT_EQ(p()->now_md_num, 2);
    EXPECT_EQ(std::vector<int32_t>({p()->pMDResult[0].ulx, p()->pMDResult[0].uly,
                                    p()->pMDResult[0].lrx, p()->pMDResult[0].lry}),
              std::vector<int32_t>({160, 160, 260, 360}));
}

// A motion-track flush asked for is done once: the flag is cleared and the next frame keeps the
// tracks it builds.
TEST_F(FusionFrames, MotionTrackFlushIsDoneOnce) {
    c()->fusion_flags = kFuseAnything;
    for (int i = 0; i < 3; ++i) ASSERT_EQ(frame({}, {{100, 300, 250, 600}}), 0);
    ASSERT_GT(mdTracks()->count, 0);
    c()->flush_md_track_data = 1;
    ASSERT_EQ(frame({}, {{100, 300, 250, 600}}), 0);
    EXPECT_EQ(c()->flush_md_track_data, 0);
    ASSERT_EQ(mdTracks()->count, 1);
    EXPECT_EQ(mdTracks()->tracks[0].id, 0) << "the motion-track ids start over";
    const int32_t age = mdTracks()->tracks[0].age;
    ASSERT_EQ(frame({}, {{100, 300, 250, 600}}), 0);
    ASSERT_EQ(mdTracks()->count, 1);
    EXPECT_GT(mdTracks()->tracks[0].age, age);
}

// The residual foreground: every detection mostly on foreground (share above 0.5) clears its box
// in the work copy of the mask; one with less keeps the foreground under it.
TEST_F(FusionFrames, DetectionsOnForegroundClearTheResidualMask) {
    c()->fusion_flags = 0;
    box.fillFg(100, 100, 500, 500);    // detection 0: all foreground
    box.fillFg(1000, 100, 1100, 300);  // detection 1: a quarter of its box
    ASSERT_EQ(frame({det(100, 100, 500, 500), det(1000, 100, 1200, 500)}), 0);
    const int w = box.in()->mask_width, hh = box.in()->mask_height;
    auto at = [&](int x, int y) {  // the work copy at a source pixel
        return p()->mask_work[static_cast<size_t>(y * hh / kSrcH) * w + x * w / kSrcW];
    };
    EXPECT_EQ(at(300, 300), 0) << "cleared under detection 0";
    EXPECT_EQ(at(1050, 200), 255) << "detection 1 is not mostly on foreground";
}

// A little more than half of the detection on foreground is enough to clear it.
TEST_F(FusionFrames, DetectionsJustOverHalfOnForegroundClearTheirBox) {
    c()->fusion_flags = 0;
    box.fillFg(1000, 100, 1120, 500);  // 120 of its 200 columns
    ASSERT_EQ(frame({det(1000, 100, 1200, 500)}), 0);
    const int w = box.in()->mask_width, hh = box.in()->mask_height;
    EXPECT_EQ(p()->mask_work[static_cast<size_t>(300 * hh / kSrcH) * w + 1050 * w / kSrcW], 0);
    // Half of it exactly is not.
    tracks()->count = 0;
    box.clearFg();
    box.fillFg(1000, 100, 1100, 500);
    ASSERT_EQ(frame({det(1000, 100, 1200, 500)}), 0);
    EXPECT_EQ(p()->mask_work[static_cast<size_t>(300 * hh / kSrcH) * w + 1050 * w / kSrcW], 255);
}

// A rectangle merges under a class-2 track only when more than 450 of 1024 of it lie inside:
// 44 of its 100 columns (450 exactly) keep it apart from the one wholly inside.
TEST_F(FusionFrames, MotionAt450InsideAClassTwoTrackStaysApart) {
    c()->fusion_flags = 0;
    ASSERT_EQ(frame({det(100, 100, 400, 700, 2)}), 0);
    ASSERT_EQ(frame({}, {{120, 120, 200, 300}, {356, 200, 456, 300}}), 0);
    ASSERT_EQ(p()->now_md_num, 2);
    EXPECT_EQ(p()->pMDResult[0].lrx, 200);
    EXPECT_EQ(p()->pMDResult[1].ulx, 356);
}

// Motion alone: a rectangle wholly right of and below the picture is clamped to its last column
// and row.
TEST_F(FusionFrames, MotionBeyondThePictureIsClampedToItsLastPixel) {
    c()->fusion_flags = kFuseOnlyMd;
    c()->sub_func = 2;
    ASSERT_EQ(frame({}, {{kSrcW + 10, kSrcH + 10, kSrcW + 50, kSrcH + 50}}), 0);
    ASSERT_EQ(count(), 1);
    EXPECT_EQ(std::vector<int32_t>({obj(0).ulx, obj(0).uly, obj(0).lrx, obj(0).lry}),
              std::vector<int32_t>({kSrcW - 1, kSrcH - 1, kSrcW - 1, kSrcH - 1}));
}

// A class-2 track at its limit of feature-search frames gathers no motion.
TEST_F(FusionFrames, MotionUnderATrackAtItsSearchLimitStaysApart) {
    c()->fusion_flags = 0;
    ASSERT_EQ(frame({det(100, 100, 400, 700, 2)}), 0);
    ASSERT_EQ(tracks()->count, 1);
    tracks()->tracks[0].search_keep_count = static_cast<int32_t>(c()->max_search_keep_num);
    ASSERT_EQ(frame({}, {{120, 120, 200, 300}, {300, 400, 500, 650}}), 0);
    EXPECT_EQ(p()->now_md_num, 2);
}

// The share that counts is the rectangle's inside the track: a rectangle around the whole track,
// mostly outside it, stays apart although all of the track lies inside the rectangle.
TEST_F(FusionFrames, MotionAroundAClassTwoTrackStaysApart) {
    c()->fusion_flags = 0;
    ASSERT_EQ(frame({det(100, 100, 400, 700, 2)}), 0);
    ASSERT_EQ(frame({}, {{120, 120, 200, 300}, {50, 50, 1400, 1000}}), 0);
    ASSERT_EQ(p()->now_md_num, 2);
    EXPECT_EQ(p()->pMDResult[0].lrx, 200);
    EXPECT_EQ(p()->pMDResult[1].lrx, 1400);
}

class FusionFramesOfFour : public FusionFrames {
protected:
    FusionFramesOfFour() : FusionFrames(4) {}
};

// Four new detections and four tracks carried on by motion: eight updated tracks, four reported.
TEST_F(FusionFramesOfFour, OutputNeverHoldsMoreThanTheRectangleCount) {
    c()->fusion_flags = kFuseAlterMd;
    std::vector<od_rect_t> first;
    for (int i = 0; i < 4; ++i) {
        const int16_t x = static_cast<int16_t>(10 + 200 * i);
        box.in()->dets[i] = det(x, 100, static_cast<int16_t>(x + 90), 300);
        first.push_back({x, 100, static_cast<int16_t>(x + 90), 300});
    }
    ASSERT_EQ(frame({box.in()->dets[0], box.in()->dets[1], box.in()->dets[2], box.in()->dets[3]}),
              0);
    ASSERT_EQ(count(), 4);
    ASSERT_EQ(frame({det(10, 600, 100, 800), det(210, 600, 300, 800), det(410, 600, 500, 800),
                     det(610, 600, 700, 800)},
                    first),
              0);
    int updated = 0;
    for (int i = 0; i < tracks()->count; ++i) updated += tracks()->matched_now[i];
    EXPECT_EQ(updated, 8);
    EXPECT_EQ(count(), 4);
}

// With bit 7 the moving motion tracks follow the fusion tracks as objects of no class: type 0 like
// their class, whatever the reused output room held at their place.
TEST_F(FusionFrames, MovingAnythingHasNoClassWhateverTheRoomHeld) {
    c()->fusion_flags = kFuseAnything;
    int reported = 0;
    for (int i = 0; i < 40; ++i) {
        const int16_t x = static_cast<int16_t>(100 + 20 * i);
        for (auto& o : m_out) o.type = 77;
        ASSERT_EQ(frame({}, {{x, 300, static_cast<int16_t>(x + 150), 600}}), 0);
        for (int k = 0; k < count(); ++k) {
            EXPECT_EQ(obj(k).bold_type, 0) << i;
            EXPECT_EQ(obj(k).type, 0) << i;
            EXPECT_EQ(obj(k).detmode, 1) << i;
            EXPECT_EQ(obj(k).ulx, x) << i;
            EXPECT_EQ(std::vector<int32_t>({obj(k).cellId, obj(k).layerId, obj(k).anchorId}),
                      std::vector<int32_t>({0, 0, 0}))
                << i;
            ++reported;
        }
    }
    EXPECT_GT(reported, 10);
}

// The letterboxed layer's cell (10, 10) is the source box (912, 492, 1104, 684): a candidate
// below the detector's threshold there, on foreground, inside a motion rectangle.
struct Planted {
    Layer layer{20, 20, 1, 1, 640};
    Planted(float score) {
        layer.meta.is_use_letterbox = 1;
        layer.plant(10, 10, 0, score);
    }
};

// The older entry's motion-only list holds at most the rectangle count as well.
TEST_F(FusionFramesOfFour, OlderMotionOnlyListHoldsTheRectangleCount) {
    c()->fusion_flags = kFuseOnlyMd;
    c()->sub_func = 2;
    for (int i = 0; i < 6; ++i)
        box.in()->md_track_rects[i] = {static_cast<int16_t>(10 + 100 * i), 10,
                                       static_cast<int16_t>(60 + 100 * i), 60};
    box.in()->md_track_num = 6;
    box.in()->md_num = 0;
    box.in()->det_num = 0;
    zvivs_od_frame_result_t old;
    std::memset(&old, 0, sizeof old);
    old.count = -1;
    ASSERT_EQ(zvivs_od_mov_fusion_process(box.h(), &old), 0);
    EXPECT_EQ(old.count, 4);
}

// A confident candidate becomes an object only while the process detections have room: after
// three detections it is the fourth, after four it is left out.
TEST_F(FusionFramesOfFour, PromotionStopsWhenTheDetectionsAreFull) {
    c()->fusion_flags = kFuseMdToObj;
    for (int dets : {3, 4}) {
        SCOPED_TRACE(dets);
        tracks()->count = 0;
        Planted planted(0.4f);
        box.clearFg();
        box.fillFg(912, 492, 1104, 684);
        const zvivs_od_obj_info_v2_t d[4] = {det(10, 100, 100, 300), det(210, 100, 300, 300),
                                             det(410, 100, 500, 300), det(610, 100, 700, 300)};
        ASSERT_EQ(dets == 3
                      ? frame({d[0], d[1], d[2]}, {{900, 480, 1110, 690}}, &planted.layer)
                      : frame({d[0], d[1], d[2], d[3]}, {{900, 480, 1110, 690}}, &planted.layer),
                  0);
        EXPECT_EQ(p()->det_num, 4);
        EXPECT_EQ(p()->dets[3].detmode, dets == 3 ? 1 : 0);
    }
}

TEST_F(FusionFrames, GlobalMotionSkipsThePromotionOfCandidates) {
    c()->fusion_flags = kFuseMdToObj;
    // 21 rectangles are global motion only with more than 15 % of the picture on foreground.
    const struct {
        int others;
        bool band;
        bool promoted;
    } cases[] = {{19, true, true}, {20, true, false}, {20, false, true}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.others);
        SCOPED_TRACE(k.band);
        tracks()->count = 0;
        Planted p(0.4f);
        box.clearFg();
        if (k.band) box.fillFg(0, 0, kSrcW, 300);  // 28 % of the picture
        box.fillFg(912, 492, 1104, 684);
        std::vector<od_rect_t> rects{{900, 480, 1110, 690}};
        for (int i = 0; i < k.others; ++i) {
            const int16_t x = static_cast<int16_t>(10 + 90 * i);
            rects.push_back({x, 10, static_cast<int16_t>(x + 60), 200});
        }
        ASSERT_EQ(frame({}, rects, &p.layer), 0);
        if (!k.promoted) {
            EXPECT_EQ(count(), 0);
            continue;
        }
        ASSERT_EQ(count(), 1);
        EXPECT_EQ(obj(0).detmode, 1);
        EXPECT_NEAR(obj(0).conf, 0.4f, 1e-3f);
    }
}

// With bit 2 a motion rectangle's best candidate becomes an object: the higher score, the first
// of equal scores (cell (10, 10) lies before cell (11, 10) in the search).
TEST_F(FusionFrames, PromotionTakesTheBestCandidateOfItsRectangle) {
    const struct {
        float own, right;
        int16_t lrx;
    } cases[] = {{0.4f, 0.4f, 1104}, {0.4f, 0.45f, 1200}, {0.45f, 0.4f, 1104}};
    c()->fusion_flags = kFuseMdToObj;
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.own << " / " << k.right);
        tracks()->count = 0;
        box.clearFg();
        box.fillFg(900, 480, 1210, 690);
        Layer two{20, 20, 1, 1, 640};
        two.meta.is_use_letterbox = 1;
        two.plant(10, 10, 0, k.own);
        two.plant(11, 10, 0, k.right);
        ASSERT_EQ(frame({}, {{900, 480, 1210, 690}}, &two), 0);
        ASSERT_EQ(count(), 1);
        EXPECT_EQ(obj(0).detmode, 1);
        EXPECT_EQ(obj(0).lrx, k.lrx);
        EXPECT_NEAR(obj(0).conf, std::max(k.own, k.right), 1e-3f);
        EXPECT_EQ(p()->psearch_result_handle->p_queue[0].valid, 0) << "the promoted entry is spent";
    }
}

// A detection's cell index counted over the layer's padded rows is renumbered over its real width
// before the tracks take it: cell 40 of rows 32 wide is cell 28 of rows 20 wide.
TEST_F(FusionFrames, DetectionCellsAreRenumberedOverTheLayerWidth) {
    c()->fusion_flags = 0;
    Layer padded{20, 20, 1, 1, 640};
    padded.meta.width_stride = 32;
    padded.data.assign(32u * 20 * padded.rec.channel_num, -20.0f);
    padded.rec.data = padded.data.data();
    padded.rec.data_len = static_cast<int32_t>(padded.data.size());
    box.fillFg(100, 100, 300, 500);
    zvivs_od_obj_info_v2_t d = det(100, 100, 300, 500);
    d.layerId = 0;
    d.cellId = 40;
    d.anchorId = 0;
    ASSERT_EQ(frame({d}, {}, &padded), 0);
    ASSERT_EQ(count(), 1);
    EXPECT_EQ(obj(0).cellId, 28);
    EXPECT_EQ(obj(0).layerId, 0);
}

// Off the foreground a candidate is still selected by its score (above 0.1) when it covers its
// motion rectangle by an intersection over union above 0.4; at 0.35 it is not.
TEST_F(FusionFrames, CandidatesOffTheForegroundAreSelectedByTheirOverlap) {
    c()->fusion_flags = 0;
    const struct {
        int16_t lry;
        bool selected;
    } cases[] = {{919, true}, {1040, false}};  // overlaps of about 0.45 and 0.35
    for (const auto& k : cases) {
        tracks()->count = 0;
        Planted planted(0.4f);
        box.clearFg();
        ASSERT_EQ(frame({}, {{912, 492, 1104, k.lry}}, &planted.layer), 0) << k.lry;
        ASSERT_EQ(p()->psearch_result_handle->now_queue_num, 1) << k.lry;
        const search_obj_queue_t& q = p()->psearch_result_handle->p_queue[0];
        ASSERT_EQ(q.valid, 1) << k.lry;
        ASSERT_NE(q.head, nullptr) << k.lry;
        EXPECT_EQ(q.best != nullptr, k.selected) << k.lry;
        EXPECT_EQ(q.head->record->words[2], k.selected ? 1.0f : 0.0f) << k.lry;
    }
}

// A candidate whose score equals the candidate threshold counts as confident: with bit 2 it becomes
// an object, with bit 1 its motion rectangle is not kept as a weak one.
TEST_F(FusionFrames, ACandidateAtTheThresholdIsConfident) {
    box.fillFg(900, 480, 1210, 690);
    Planted planted(0.4f);
    c()->fusion_flags = kFuseMdToObj;
    ASSERT_EQ(frame({}, {{900, 480, 1210, 690}}, &planted.layer), 0);
    ASSERT_EQ(count(), 1);
    const float score = obj(0).conf;
    for (uint32_t flags : {kFuseMdToObj, kFuseKeepWeakMd}) {
        for (float above : {0.0f, 1e-4f}) {
            SCOPED_TRACE(testing::Message() << flags << " " << above);
            tracks()->count = 0;
            c()->fusion_flags = flags;
            c()->search_obj_conf_thresh = score + above;
            ASSERT_EQ(frame({}, {{900, 480, 1210, 690}}, &planted.layer), 0);
            if (flags == kFuseMdToObj)
                EXPECT_EQ(count(), above == 0.0f ? 1 : 0);
            else
                EXPECT_EQ(p()->now_md_num, above == 0.0f ? 0 : 1);
        }
    }
}

// The detections-only report: a class-2 detection above its own threshold, any other above the
// detection threshold and on foreground (share above od_fg_thresh); a threshold itself is not
// enough.
TEST_F(FusionFrames, DetectionsOnlyReportTheirThresholds) {
    c()->fusion_flags = kFuseOnlyOd;
    box.fillFg(100, 100, 300, 500);
    struct Case {
        zvivs_od_obj_info_v2_t d;
        bool reported;
        const char* what;
    } cases[] = {
        {det(800, 100, 1000, 500, 2, 0, 0.6f), false, "class 2 at its threshold"},
        {det(800, 100, 1000, 500, 2, 0, 0.61f), true, "class 2 above it, off foreground"},
        {det(800, 100, 1000, 500, 1, 0, 0.9f), false, "class 1 off foreground"},
        {det(100, 100, 300, 500, 1, 0, 0.5f), false, "class 1 at the detection threshold"},
        {det(100, 100, 300, 500, 1, 0, 0.51f), true, "class 1 above it on foreground"},
    };
    for (const Case& k : cases) {
        ASSERT_EQ(frame({k.d}), 0) << k.what;
        EXPECT_EQ(count(), k.reported ? 1 : 0) << k.what;
    }
    // The box (100, 90)-(300, 390) is 20 x 40 mask pixels: 8 rows of foreground are a share of
    // 0.2, the threshold itself; 9 rows are above it.
    for (int16_t bottom : {150, 158}) {
        box.clearFg();
        box.fillFg(100, 90, 300, bottom);
        ASSERT_EQ(frame({det(100, 90, 300, 390)}), 0);
        EXPECT_EQ(count(), bottom == 150 ? 0 : 1) << bottom;
    }
}

// With bit 1 the motion rectangles become the valid ones whose best candidate lies on foreground
// but stays below the candidate threshold: a rectangle without candidates leaves the list, and the
// track step sees the shorter list.
TEST_F(FusionFrames, WeakCandidatesKeepTheirMotionRectangles) {
    for (uint32_t flags : {kFuseKeepWeakMd, 0u}) {
        tracks()->count = 0;
        c()->fusion_flags = flags;
        Planted weak(0.2f);
        box.clearFg();
        box.fillFg(912, 492, 1104, 684);
        ASSERT_EQ(frame({}, {{10, 10, 60, 200}, {900, 480, 1110, 690}}, &weak.layer), 0);
        if (flags == 0) {
            EXPECT_EQ(p()->now_md_num, 2);
            continue;
        }
        ASSERT_EQ(p()->now_md_num, 1);
        EXPECT_EQ(p()->pMDResult[0].ulx, 900);
        EXPECT_EQ(p()->pMDResult[0].lry, 690);
    }
    // Off the foreground the weak candidate is still the rectangle's best (by its overlap), but
    // the rectangle is not kept for it.
    tracks()->count = 0;
    c()->fusion_flags = kFuseKeepWeakMd;
    Planted weak(0.2f);
    box.clearFg();
    ASSERT_EQ(frame({}, {{900, 480, 1110, 690}}, &weak.layer), 0);
    ASSERT_NE(p()->psearch_result_handle->p_queue[0].best, nullptr);
    EXPECT_EQ(p()->now_md_num, 0);
}

// A motion rectangle's entry is spoilt by a confident detection not too wide (below 2/3 of the
// picture height): one of class 2 when more than 0.8 of it lies inside the rectangle, any other
// when more than half of it does or more than 0.8 of the rectangle lies inside it.
TEST_F(FusionFrames, ConfidentDetectionsSpoilTheirMotionRectangle) {
    struct Case {
        zvivs_od_obj_info_v2_t d;
        int32_t valid;
        const char* what;
    } cases[] = {
        {det(950, 500, 1050, 600), 0, "inside the rectangle"},
        {det(700, 300, 1300, 900), 0, "covering the rectangle"},
        {det(950, 500, 1050, 600, 2), 0, "class 2 inside"},
        {det(700, 300, 1300, 900, 2), 1, "class 2 covering"},
        {det(950, 500, 1050, 600, 1, 0, 0.5f), 1, "not above the threshold"},
        {det(380, 300, 1100, 900), 1, "720 wide"},
        {det(1000, 480, 1300, 690), 1, "half of it inside, half the rectangle inside it"},
        {det(1000, 480, 1200, 690), 0, "55 % of it inside"},
        {det(1000, 480, 1200, 690, 2), 1, "class 2, 55 % of it inside"},
    };
    c()->fusion_flags = 0;  // a promoted candidate would spoil its entry too
    for (const Case& k : cases) {
        tracks()->count = 0;
        Planted planted(0.4f);
        box.clearFg();
        box.fillFg(912, 492, 1104, 684);
        ASSERT_EQ(frame({k.d}, {{900, 480, 1110, 690}}, &planted.layer), 0) << k.what;
        ASSERT_EQ(p()->psearch_result_handle->now_queue_num, 1) << k.what;
        EXPECT_EQ(p()->psearch_result_handle->p_queue[0].valid, k.valid) << k.what;
    }
}

// Without a detection over it, a motion rectangle taller than 2/3 of the picture is no valid
// entry; one just under that height is.
TEST_F(FusionFrames, TallMotionRectanglesAreNoValidEntry) {
    c()->fusion_flags = 0;
    const int16_t tall = static_cast<int16_t>(2 * kSrcH / 3);
    for (int16_t height : {static_cast<int16_t>(tall - 10), static_cast<int16_t>(tall + 10)}) {
        tracks()->count = 0;
        Planted planted(0.4f);
        box.clearFg();
        box.fillFg(912, 492, 1104, 684);
        ASSERT_EQ(frame({}, {{900, 60, 1110, static_cast<int16_t>(60 + height)}}, &planted.layer),
                  0);
        ASSERT_EQ(p()->psearch_result_handle->now_queue_num, 1) << height;
        EXPECT_EQ(p()->psearch_result_handle->p_queue[0].valid, height < tall ? 1 : 0) << height;
    }
}

// The older entry writes 80-byte records; its motion-only result comes from the motion-track
// rectangles where the newer one takes the motion rectangles.
TEST_F(FusionFrames, OlderEntryWritesTheShortRecords) {
    zvivs_od_frame_result_t old;
    std::memset(&old, 0, sizeof old);
    box.fillFg(100, 100, 300, 500);
    c()->fusion_flags = 0;
    box.in()->dets[0] = det(100, 100, 300, 500, 3);
    box.in()->dets[0].sub_type = 4;
    box.in()->det_num = 1;
    box.in()->md_num = 0;
    box.in()->md_track_num = 0;
    old.count = -1;
    ASSERT_EQ(zvivs_od_mov_fusion_process(box.h(), &old), 0);
    ASSERT_EQ(old.count, 1);
    EXPECT_EQ(
        std::vector<int32_t>({old.objs[0].ulx, old.objs[0].uly, old.objs[0].lrx, old.objs[0].lry,
                              old.objs[0].bold_type, old.objs[0].sub_type, old.objs[0].detmode}),
        std::vector<int32_t>({100, 100, 300, 500, 3, 4, 0}));
    EXPECT_FLOAT_EQ(old.objs[0].conf, 0.9f);

    c()->fusion_flags = kFuseOnlyMd;
    c()->sub_func = 2;
    box.in()->md_rects[0] = {10, 10, 50, 50};
    box.in()->md_num = 1;
    box.in()->md_track_rects[0] = {600, 700, 2000, 1100};
    box.in()->md_track_rects[1] = {-5, 20, 40, 60};
    box.in()->md_track_num = 2;
    ASSERT_EQ(zvivs_od_mov_fusion_process(box.h(), &old), 0);
    ASSERT_EQ(old.count, 2);
    EXPECT_EQ(std::vector<int32_t>({old.objs[0].ulx, old.objs[0].uly, old.objs[0].lrx,
                                    old.objs[0].lry, old.objs[1].ulx, old.objs[1].lrx}),
              std::vector<int32_t>({600, 700, kSrcW - 1, kSrcH - 1, 0, 40}));
    EXPECT_EQ(old.objs[1].detmode, 1);
    // Detections only: the one on foreground above the threshold, and success.
    c()->fusion_flags = kFuseOnlyOd;
    c()->sub_func = 1;
    old.count = -1;
    ASSERT_EQ(zvivs_od_mov_fusion_process(box.h(), &old), 0);
    ASSERT_EQ(old.count, 1);
    EXPECT_EQ(std::vector<int32_t>({old.objs[0].ulx, old.objs[0].bold_type, old.objs[0].sub_type}),
              std::vector<int32_t>({100, 3, 4}));
    EXPECT_EQ(zvivs_od_mov_fusion_process(nullptr, &old), -2);
}

// A step of the full fusion that fails ends the frame with its code, on either entry: the output
// count is not written, and the track the last frame made is neither updated nor aged.
TEST_F(FusionFrames, FailingStepEndsTheFrameWithItsCode) {
    Layer noClasses{20, 20, 1, 0, 640};  // its stride is never taken: no cell can be renumbered
    Layer noWidth{0, 20, 1, 1, 640};     // nothing to search in
    zvivs_od_obj_info_v2_t onLayer = det(100, 100, 300, 500);
    onLayer.layerId = 0;
    struct Case {
        const char* what;
        const zvivs_od_feature_t* layers;
        int32_t layer_num;
        bool detection, motion;
    } cases[] = {
        {"layers missing", nullptr, 1, false, false},
        {"too many layers", &noWidth.rec, 99, false, false},
        {"cell not renumbered", &noClasses.rec, 1, true, false},
        {"search fails", &noWidth.rec, 1, false, true},
    };
    c()->fusion_flags = 0;
    for (bool older : {false, true}) {
        for (const Case& k : cases) {
            SCOPED_TRACE(testing::Message() << k.what << (older ? " (older entry)" : ""));
            tracks()->count = 0;
            ASSERT_EQ(frame({det(1000, 100, 1200, 500)}), 0);
            ASSERT_EQ(tracks()->count, 1);
            const od_mov_fusion_track before = tracks()->tracks[0];
            box.in()->dets[0] = onLayer;
            box.in()->det_num = k.detection ? 1 : 0;
            box.in()->md_rects[0] = {900, 480, 1110, 690};
            box.in()->md_num = k.motion ? 1 : 0;
            box.in()->pfeature = k.layers;
            box.in()->det_layer_num = k.layer_num;
            if (older) {
                zvivs_od_frame_result_t old;
                std::memset(&old, 0, sizeof old);
                old.count = -1;
                EXPECT_EQ(zvivs_od_mov_fusion_process(box.h(), &old), ZVIVS_MOTION_EPARAM);
                EXPECT_EQ(old.count, -1);
            } else {
                m_list.count = -1;
                EXPECT_EQ(zvivs_od_mov_fusion_process_V3(box.h(), &m_list), ZVIVS_MOTION_EPARAM);
                EXPECT_EQ(m_list.count, -1);
            }
            ASSERT_EQ(tracks()->count, 1);
            EXPECT_EQ(tracks()->tracks[0].lost_count, before.lost_count);
            EXPECT_EQ(tracks()->tracks[0].matched, before.matched);
        }
    }
}

// Thermal fusion: the largest confident mover outside class 2 (on foreground, above 0.9) sets a
// size; a later detection outside class 2 more than twice as wide or as tall is left out.
TEST_F(FusionFrames, ThermalLeavesOutDetectionsTwiceTheLargestMover) {
    c()->fusion_flags = 0;
    box.fillFg(100, 100, 200, 200);
    for (int32_t sub : {2, 1}) {
        tracks()->count = 0;
        c()->max_move_obj_rect = od_rect_t{};
        c()->sub_func = sub;
        ASSERT_EQ(frame({det(100, 100, 200, 200, 1, 0, 0.95f), det(100, 100, 200, 200, 2, 0, 0.99f),
                         det(100, 100, 210, 210, 1, 0, 0.9f)}),
                  0);
        const od_rect_t mover = sub == 2 ? od_rect_t{100, 100, 200, 200} : od_rect_t{};
        EXPECT_EQ(std::memcmp(&c()->max_move_obj_rect, &mover, sizeof mover), 0) << sub;
        ASSERT_EQ(
            frame({det(500, 100, 700, 150, 1, 0, 0.8f), det(800, 100, 1001, 150, 1, 0, 0.8f),
                   det(1100, 100, 1150, 301, 1, 0, 0.8f), det(1200, 100, 1500, 500, 2, 0, 0.8f)}),
            0);
        std::vector<int32_t> kept;
        for (int32_t i = 0; i < p()->det_num; ++i) kept.push_back(p()->dets[i].ulx);
        EXPECT_EQ(kept, sub == 2 ? std::vector<int32_t>({500, 1200})
                                 : std::vector<int32_t>({500, 800, 1100, 1200}))
            << sub;
    }
    // A quarter of foreground exactly (200 of 800 mask pixels) does not make a mover.
    tracks()->count = 0;
    c()->max_move_obj_rect = od_rect_t{};
    c()->sub_func = 2;
    box.clearFg();
    box.fillFg(300, 105, 400, 255);
    ASSERT_EQ(frame({det(300, 105, 500, 405, 1, 0, 0.95f)}), 0);
    EXPECT_EQ(rectArea(c()->max_move_obj_rect), 0);
    // A little more than a quarter does.
    tracks()->count = 0;
    box.clearFg();
    box.fillFg(300, 105, 420, 255);
    ASSERT_EQ(frame({det(300, 105, 500, 405, 1, 0, 0.95f)}), 0);
    EXPECT_EQ(c()->max_move_obj_rect.lrx, 500);
}

// A track kept by the feature search alone is reported while its search count is below 3,
// unless a strong candidate sets the count back.
TEST_F(FusionFrames, SearchKeptTracksAreReportedForTwoFrames) {
    struct Case {
        float third;
        int32_t reported;
    } cases[] = {{0.4f, 0}, {0.8f, 1}};
    for (const Case& k : cases) {
        Planted p(0.4f);
        ASSERT_EQ(startTrack(912, 492, 1104, 684, cellDet(), p.layer), 0);
        ASSERT_EQ(count(), 1);
        for (int i = 1; i <= 3; ++i) {
            Planted q(i == 3 ? k.third : 0.4f);
            ASSERT_EQ(frame({}, {}, &q.layer), 0);
            ASSERT_EQ(tracks()->count, 1);
            EXPECT_EQ(tracks()->tracks[0].lost_count, 0) << "frame " << i;
            EXPECT_EQ(count(), i < 3 ? 1 : k.reported) << "frame " << i << " " << k.third;
        }
    }
}

// The feature continuation's thresholds: the candidate needs the track's class and sub-class, a
// score above the continuation threshold and an overlap above its own threshold; a score at the
// strong threshold still counts a search-kept frame.
TEST_F(FusionFrames, FeatureContinuationThresholds) {
    const zvivs_od_obj_info_v2_t d = cellDet();
    auto run = [&](int32_t sub_type) {
        Planted first(0.4f);
        EXPECT_EQ(startTrack(912, 492, 1104, 684, d, first.layer), 0);
        Planted second(0.4f);
        second.layer.meta.sub_type[0] = sub_type;
        EXPECT_EQ(frame({}, {}, &second.layer), 0);
        return tracks()->tracks[0];
    };
    const od_mov_fusion_track plain = run(0);
    ASSERT_EQ(plain.lost_count, 0);
    ASSERT_EQ(plain.search_keep_count, 1);
    const float score = plain.conf;
    const float overlap = rect_iou_float(plain.box, objBox(d));
    EXPECT_EQ(run(5).lost_count, 1) << "another sub-class";
    c()->track_search_conf_thresh = score;
    EXPECT_EQ(run(0).lost_count, 1) << "a score at the continuation threshold";
    c()->track_search_conf_thresh = 0.2f;
    c()->track_search_iou_thresh = overlap;
    EXPECT_EQ(run(0).lost_count, 1) << "an overlap at its threshold";
    c()->track_search_iou_thresh = 0.3f;
    c()->search_high_conf_thresh = score;
    const od_mov_fusion_track strong = run(0);
    EXPECT_EQ(strong.lost_count, 0);
    EXPECT_EQ(strong.search_keep_count, 1) << "a score at the strong threshold";
    c()->search_high_conf_thresh = score - 1e-4f;
    EXPECT_EQ(run(0).search_keep_count, 0) << "a score above the strong threshold";
}

// The feature check (debug switch feature_verify) reads every classed detection back from its
// cell: one line when all agree, the failure with both readings when one differs; it changes
// nothing.
TEST_F(FusionFrames, FeatureCheckReadsTheDetectionsBack) {
    c()->fusion_flags = kFuseOnlyMd;  // not the motion-only short cut: sub_func is 1
    c()->debug[4] = 1;
    Planted planted(0.4f);
    auto check = [&](std::initializer_list<zvivs_od_obj_info_v2_t> dets) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(frame(dets, {}, &planted.layer), 0);
        return testing::internal::GetCapturedStdout();
    };
    EXPECT_NE(check({}).find(" [od_mov] NO OD RESULT "), std::string::npos);
    // Read the planted object back once, as the detector would report it.
    search_obj_info back{};
    ASSERT_EQ(feature_utils_get_result_by_cell_id(
                  &planted.layer.rec, 210, 0, 0, &back,
                  &p()->p_feature_utils_handle->feature_inner_control_params[0]),
              1);
    zvivs_od_obj_info_v2_t d =
        det(back.box.ulx, back.box.uly, back.box.lrx, back.box.lry, back.bold_type, 0, back.score);
    d.layerId = 0;
    d.cellId = 210;
    d.anchorId = 0;
    d.sub_type = back.sub_type;
    std::string out = check({d});
    EXPECT_NE(out.find(" [od_mov] FEATURE VERIFY PASSED "), std::string::npos) << out;
    EXPECT_EQ(out.find("FAILED"), std::string::npos) << out;
    // A side more than 3 pixels off, a confidence more than 1e-5 off or another class or
    // sub-class is a mismatch (the planted class reads back as 1).
    const struct {
        int16_t dlrx;
        float dconf;
        int32_t dclass, dsub;
        bool fails;
    } rows[] = {{4, 0.0f, 0, 0, true},   {3, 0.0f, 0, 0, false}, {0, 2e-5f, 0, 0, true},
                {0, 5e-6f, 0, 0, false}, {0, 0.0f, 1, 0, true},  {0, 0.0f, 0, 1, true},
                {10, 0.0f, -1, 0, false}};  // class 0 is not read back
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.dlrx << " " << r.dconf << " " << r.dclass << r.dsub);
        zvivs_od_obj_info_v2_t off = d;
        off.bold_type += r.dclass;
        off.sub_type += r.dsub;
        off.conf = back.score + r.dconf;
        off.lrx = static_cast<int16_t>(d.lrx + r.dlrx);
        out = check({off});
        EXPECT_EQ(out.find(" [od_mov] FEATURE VERIFY FAILED ") != std::string::npos, r.fails)
            << out;
        EXPECT_EQ(out.find(" [od_mov] FEATURE VERIFY PASSED ") != std::string::npos, !r.fails)
            << out;
        if (r.fails) {
            EXPECT_NE(out.find(" output ulx:" + std::to_string(off.ulx)), std::string::npos);
            EXPECT_NE(out.find(" verify ulx:" + std::to_string(back.box.ulx)), std::string::npos);
        }
        EXPECT_EQ(box.in()->dets[0].lrx, off.lrx) << "the check changes nothing";
        EXPECT_FLOAT_EQ(box.in()->dets[0].conf, off.conf);
    }
}

// The feature continuation's size filter, with the track's statistics set between the frames (the
// candidate is 193 wide): a width whose squared distance from the mean reaches the larger of
// 4/100 of the squared mean and 4 times the variance fails, unless the score is above the strong
// threshold; near the border (the left side under half the mean width) the candidate only has to
// be less than 1.5 times as wide as the track.
TEST_F(FusionFrames, FeatureContinuationSizeFilter) {
    const zvivs_od_obj_info_v2_t d = cellDet();
    auto run = [&](float mean_w, float var_w, int16_t track_w) {
        Planted first(0.4f);
        EXPECT_EQ(startTrack(912, 492, 1104, 684, d, first.layer), 0);
        od_mov_fusion_track& t = tracks()->tracks[0];
        t.mean_w = mean_w;
        t.var_w = var_w;
        t.box.lrx = static_cast<int16_t>(t.box.ulx + track_w);
        Planted second(0.4f);
        EXPECT_EQ(frame({}, {}, &second.layer), 0);
        return tracks()->tracks[0];
    };
    const od_mov_fusion_track plain = run(192.0f, 0.0f, 192);
    ASSERT_EQ(plain.lost_count, 0);
    ASSERT_EQ(rectWidth(plain.box), 193);
    const float score = plain.conf;
    EXPECT_EQ(run(143.0f, 625.0f, 192).lost_count, 1) << "50 off the mean: 2500, not under 4 x 625";
    EXPECT_EQ(run(143.0f, 626.0f, 192).lost_count, 0) << "2500 under 4 x 626";
    EXPECT_EQ(run(143.0f, 0.0f, 192).lost_count, 1) << "2500 against 4/100 of 143 squared";
    c()->search_high_conf_thresh = score;
    EXPECT_EQ(run(143.0f, 0.0f, 192).lost_count, 1) << "a score at the strong threshold";
    c()->search_high_conf_thresh = score - 1e-4f;
    EXPECT_EQ(run(143.0f, 0.0f, 192).lost_count, 0) << "a score above the strong threshold";
    c()->search_high_conf_thresh = 0.6f;
    EXPECT_EQ(run(2000.0f, 0.0f, 128).lost_count, 1) << "near the border: 193 against 1.5 x 128";
    EXPECT_EQ(run(2000.0f, 0.0f, 129).lost_count, 0) << "near the border: 193 against 1.5 x 129";
}

// The feature search walks the rows above and below the track's cell too: a lone candidate in
// the cell above or below carries the track on; a track that never moved is not carried on.
TEST_F(FusionFrames, FeatureContinuationSearchesTheRowsAroundAndNeedsAMovingTrack) {
    const struct {
        int32_t dy;
        bool still;
        int32_t lost, cell;
    } cases[] = {{-1, false, 0, 190}, {1, false, 0, 230}, {0, true, 1, 210}};
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "row " << k.dy << (k.still ? " still" : ""));
        Planted first(0.4f);
        ASSERT_EQ(startTrack(900, 380, 1210, 800, cellDet(), first.layer), 0);
        ASSERT_EQ(tracks()->count, 1);
        if (k.still) tracks()->tracks[0].is_move = 0;
        Layer two{20, 20, 1, 1, 640};
        two.meta.is_use_letterbox = 1;
        two.plant(10, 10 + k.dy, 0, 0.4f);
        ASSERT_EQ(frame({}, {}, &two), 0);
        ASSERT_EQ(tracks()->count, 1);
        EXPECT_EQ(tracks()->tracks[0].lost_count, k.lost);
        EXPECT_EQ(tracks()->tracks[0].cellId, k.cell);
    }
}

// A track the detector loses is carried on by the best scoring candidate of the cells around its
// own (the first of equal scores, in the order of the neighbourhood walk): the candidate's box,
// cell and score, marked search-born; the anchor stays the detection's.
TEST_F(FusionFrames, FeatureContinuationTakesTheBestCandidate) {
    const struct {
        float own, right;
        int16_t lrx;
    } cases[] = {{0.4f, 0.4f, 1104}, {0.4f, 0.45f, 1200}, {0.45f, 0.4f, 1104}};
    for (const auto& k : cases) {
        Planted first(0.4f);
        zvivs_od_obj_info_v2_t d = cellDet();
        d.anchorId = 3;
        ASSERT_EQ(startTrack(900, 480, 1210, 690, d, first.layer), 0);
        const int32_t sizes = tracks()->tracks[0].stat_count;
        Layer two{20, 20, 1, 1, 640};
        two.meta.is_use_letterbox = 1;
        two.plant(10, 10, 0, k.own);
        two.plant(11, 10, 0, k.right);
        ASSERT_EQ(frame({}, {}, &two), 0);
        ASSERT_EQ(tracks()->count, 1);
        const od_mov_fusion_track& t = tracks()->tracks[0];
        SCOPED_TRACE(testing::Message() << k.own << " / " << k.right);
        EXPECT_EQ(t.lost_count, 0);
        EXPECT_EQ(t.box.lrx, k.lrx);
        EXPECT_NEAR(t.box.ulx, k.lrx - 192, 1);
        EXPECT_EQ(t.cellId, k.lrx == 1104 ? 210 : 211);
        EXPECT_EQ(t.detmode, 1);
        EXPECT_EQ(t.anchorId, 3);
        EXPECT_EQ(t.search_keep_count, 1);
        EXPECT_NEAR(t.conf, std::max(k.own, k.right), 1e-3f);
        EXPECT_EQ(t.stat_count, sizes + 1) << "the candidate's size joins the track's statistics";
    }
}

}  // namespace
}  // namespace kvmotion::test
