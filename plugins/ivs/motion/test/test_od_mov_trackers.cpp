// The two trackers behind object merging: the simple motion tracker (objects reported only while
// they move) and the thermal row's interface fusion (detection and motion tracks kept across
// frames). Both are driven through their own entry points with records of the test's own; what
// the tracks hold is read from the reported objects and from the fusion's Info lines.
#include <string>

#include "plugins/ivs/motion/src/od_mov_smd.h"
#include "plugins/ivs/motion/src/od_mov_thermal.h"
#include "plugins/ivs/motion/test/od_mov_test_util.h"

namespace kvmotion::test {
namespace {

size_t countOf(const std::string& text, const std::string& needle) {
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

// ---- simple motion tracker -------------------------------------------------------------------
// Picture and mask are the same size, so a box's foreground share is the share of its rows that
// the test marks as foreground.
constexpr int kSmdW = 1920, kSmdH = 200;

class Smd {
public:
    explicit Smd(int32_t n = 10) {
        const int64_t need = zvivs_smd_calc_memsize(n, kSmdW, kSmdH);
        m_block.assign(static_cast<size_t>(need) + 64, 0);
        uint8_t* cursor = m_block.data();
        EXPECT_EQ(zvivs_smd_create(&m_handle, &cursor, n, kSmdW, kSmdH), 0);
        EXPECT_LE(cursor - m_block.data(), need + 32);
        m_handle->pic_width = kSmdW;
        m_handle->pic_height = kSmdH;
    }
    // Foreground in rows y0 .. y1 - 1 over the whole width, nothing elsewhere.
    void fgRows(int y0, int y1) {
        std::memset(m_handle->input->fg, 0, static_cast<size_t>(kSmdW) * kSmdH);
        for (int y = y0; y < y1; ++y)
            std::memset(m_handle->input->fg + static_cast<size_t>(y) * kSmdW, 255, kSmdW);
    }
    // Every foreground byte set to v instead of 255.
    void scaleFg(uint8_t v) {
        for (size_t i = 0; i < static_cast<size_t>(kSmdW) * kSmdH; ++i)
            if (m_handle->input->fg[i]) m_handle->input->fg[i] = v;
    }
    int frame(std::initializer_list<zvivs_od_obj_info_v2_t> dets) {
        int n = 0;
        for (const auto& d : dets) m_handle->input->objs[n++] = d;
        m_handle->input->obj_num = n;
        return zvivs_smd_process(m_handle);
    }
    // The picture the boxes are given in, as the module sets it before every run.
    void picture(int32_t w, int32_t h) {
        m_handle->pic_width = w;
        m_handle->pic_height = h;
    }
    int32_t reported() const { return m_handle->output->count; }
    const zvivs_od_obj_info_v2_t& obj(int i) const { return m_handle->output->objs[i]; }

private:
    std::vector<uint8_t> m_block;
    zvivs_smd_handle* m_handle = nullptr;
};

// Boxes 1024 x 20 at rows 100 .. 120: two of them shifted by dx overlap by 1024 - dx.
zvivs_od_obj_info_v2_t strip(int16_t x, int32_t bold = 1) {
    return makeObj(x, 100, static_cast<int16_t>(x + 1024), 120, 0.8f, bold);
}

TEST(OdMovSmd, FirstJudgementByForegroundShare) {
    struct Case {
        int rows;
        int32_t reported;
    } cases[] = {{6, 1}, {5, 0}, {20, 1}, {0, 0}};  // 30 %, 25 %, all, none
    for (const Case& c : cases) {
        Smd s;
        s.fgRows(100, 100 + c.rows);
        ASSERT_EQ(s.frame({strip(100)}), 0);
        EXPECT_EQ(s.reported(), c.reported) << c.rows << " rows";
    }
}

// A track held back in its first frame (10 % foreground) is judged again with its history: from
// above 25 % foreground it is reported (30 %), at 25 % it stays still.
TEST(OdMovSmd, LaterJudgementOfAnUnreportedTrack) {
    struct Case {
        int rows;
        int32_t reported;
    } cases[] = {{6, 1}, {5, 0}};
    for (const Case& c : cases) {
        Smd s;
        s.fgRows(100, 102);
        ASSERT_EQ(s.frame({strip(100)}), 0);
        ASSERT_EQ(s.reported(), 0);
        s.fgRows(100, 100 + c.rows);
        ASSERT_EQ(s.frame({strip(100)}), 0);
        EXPECT_EQ(s.reported(), c.reported) << c.rows << " rows";
    }
}

// Frame 1 reports a track at B1; frame 2 brings a detection at B2. Frame 3 has detections at both
// boxes: a track that followed to B2 leaves B1 to a new (reported) track; a track left at B1 takes
// its detection back and, standing at its last report, is not reported, like the track at B2.
TEST(OdMovSmd, MatchNeedsTheSameTypeAndAnOverlapAbove250) {
    struct Case {
        int16_t dx;
        int32_t bold2;
        int32_t frame2, frame3;
        const char* what;
    } cases[] = {
        {773, 1, 1, 1, "overlap 251 follows"},
        {774, 1, 1, 0, "overlap 250 starts a track"},
        {0, 1, 0, 0, "standing still: matched, not reported"},
        {0, 2, 1, 0, "another type starts a track"},
    };
    for (const Case& c : cases) {
        Smd s;
        s.fgRows(100, 108);  // 40 %
        ASSERT_EQ(s.frame({strip(100)}), 0);
        ASSERT_EQ(s.reported(), 1) << c.what;
        ASSERT_EQ(s.frame({strip(static_cast<int16_t>(100 + c.dx), c.bold2)}), 0);
        EXPECT_EQ(s.reported(), c.frame2) << c.what;
        if (c.frame2 == 1) {
            EXPECT_EQ(s.obj(0).bold_type, c.bold2) << c.what;
        }
        if (c.dx == 0) continue;
        ASSERT_EQ(s.frame({strip(static_cast<int16_t>(100 + c.dx)), strip(100)}), 0);
        EXPECT_EQ(s.reported(), c.frame3) << c.what;
        if (c.frame3 == 1) {
            EXPECT_EQ(s.obj(0).ulx, 100) << c.what;
        }
    }
}

// A reported track judged again: its foreground share must exceed its overlap with the box of its
// last report, the overlap taken between 0.25 and 0.55 (1.0 for class 2). Boxes shifted by 113
// overlap 911 / 1137 = 0.80; 11 of 20 rows are 0.55 foreground, 14 rows 0.70.
TEST(OdMovSmd, ReportedTrackMustOutrunItsLastReport) {
    struct Case {
        int rows;
        int16_t dx;
        int32_t bold, reported;
        const char* what;
    } cases[] = {
        {14, 113, 1, 1, "0.70 over 0.80 taken as 0.55"},
        {14, 113, 2, 0, "class 2: 0.70 under 0.80"},
        {11, 0, 1, 0, "0.55 equal to the limit"},
        {12, 0, 1, 1, "0.60 over the limit"},
    };
    for (const Case& c : cases) {
        Smd s;
        s.fgRows(100, 100 + c.rows);
        ASSERT_EQ(s.frame({strip(100, c.bold)}), 0);
        ASSERT_EQ(s.reported(), 1) << c.what;
        ASSERT_EQ(s.frame({strip(static_cast<int16_t>(100 + c.dx), c.bold)}), 0);
        EXPECT_EQ(s.reported(), c.reported) << c.what;
    }
}

// Of two detections overlapping a track alike, the first takes it; the second starts a track of
// its own, reported at once (the first, near its last report, is not).
TEST(OdMovSmd, EqualDetectionsLeaveTheTrackToTheFirst) {
    Smd s;
    s.fgRows(100, 108);  // 40 %
    ASSERT_EQ(s.frame({strip(400)}), 0);
    ASSERT_EQ(s.reported(), 1);
    ASSERT_EQ(s.frame({strip(100), strip(700)}), 0);  // 724 with the track either way
    ASSERT_EQ(s.reported(), 1);
    EXPECT_EQ(s.obj(0).ulx, 700);
}

// A frame with fewer detections than the last: a track with no detection this frame is not
// matched, whatever the detections of the last frame were.
TEST(OdMovSmd, FewerDetectionsLeaveTheOtherTrackUnmatched) {
    Smd s;
    s.fgRows(100, 120);
    ASSERT_EQ(s.frame({strip(100), makeObj(1200, 100, 1900, 120, 0.8f, 1)}), 0);
    ASSERT_EQ(s.frame({strip(100), makeObj(1200, 100, 1900, 120, 0.8f, 1)}), 0);
    ASSERT_EQ(s.reported(), 2);
    ASSERT_EQ(s.frame({strip(110)}), 0);
    ASSERT_EQ(s.reported(), 1);
    EXPECT_EQ(s.obj(0).ulx, 110);
}

// When an earlier track goes, the later one moves up and goes on following its detections.
TEST(OdMovSmd, LaterTrackOutlivesAnEarlierOne) {
    Smd s;
    s.fgRows(100, 120);
    auto b = [](int i) {
        const int16_t x = static_cast<int16_t>(1200 + 8 * i);
        return makeObj(x, 100, static_cast<int16_t>(x + 700), 120, 0.8f, 1);
    };
    ASSERT_EQ(s.frame({strip(100), b(0)}), 0);
    ASSERT_EQ(s.reported(), 2);
    for (int i = 1; i <= 28; ++i) {  // the first track goes with its 25th miss, in frame 25
        ASSERT_EQ(s.frame({b(i)}), 0);
        ASSERT_EQ(s.reported(), 1) << "frame " << i;
        EXPECT_EQ(s.obj(0).ulx, 1200 + 8 * i) << "frame " << i;
    }
}

// A detection overlapping two tracks alike belongs to the first: it updates A while the other
// detection updates B, and both are reported in the list's order.
TEST(OdMovSmd, EqualTracksLeaveTheDetectionToTheFirst) {
    Smd s;
    s.fgRows(100, 120);
    ASSERT_EQ(s.frame({strip(100), strip(896)}), 0);  // A 100-1124, B 896-1920
    ASSERT_EQ(s.reported(), 2);
    ASSERT_EQ(s.frame({strip(498), strip(880)}), 0);  // 626 with A and with B; 1008 with B
    ASSERT_EQ(s.reported(), 2);
    EXPECT_EQ(s.obj(0).ulx, 498);
    EXPECT_EQ(s.obj(1).ulx, 880);
}

// Only mask bytes of 255 are foreground.
TEST(OdMovSmd, OnlyBytesOf255AreForeground) {
    Smd s;
    s.fgRows(100, 120);
    Smd low;
    low.fgRows(100, 120);
    low.scaleFg(1);
    ASSERT_EQ(s.frame({strip(100)}), 0);
    EXPECT_EQ(s.reported(), 1);
    ASSERT_EQ(low.frame({strip(100)}), 0);
    EXPECT_EQ(low.reported(), 0);
}

// A reported track missed k frames: if it survived, the detection back at its box matches it
// and, standing at its last report, is held back; if it is gone, a new track is reported.
// A tracker for one object holds four tracks: a fifth place seen while four tracks live starts
// none and is not reported.
TEST(OdMovSmd, TrackListHoldsFourTimesTheObjectCount) {
    Smd s(1);
    s.fgRows(100, 108);  // 40 % of every 20-row box
    for (int k = 0; k < 5; ++k) {
        const int16_t x = static_cast<int16_t>(200 * k);
        ASSERT_EQ(s.frame({makeObj(x, 100, static_cast<int16_t>(x + 100), 120, 0.8f, 1)}), 0);
        EXPECT_EQ(s.reported(), k < 4 ? 1 : 0) << "place " << k;
    }
}

TEST(OdMovSmd, TracksLiveThrough24Misses) {
    struct Case {
        int misses;
        int32_t reported;
    } cases[] = {{1, 0}, {24, 0}, {25, 1}};
    for (const Case& c : cases) {
        Smd s;
        s.fgRows(100, 108);
        ASSERT_EQ(s.frame({strip(100)}), 0);
        ASSERT_EQ(s.reported(), 1);
        for (int i = 0; i < c.misses; ++i) {
            ASSERT_EQ(s.frame({}), 0);
            ASSERT_EQ(s.reported(), 0);
        }
        ASSERT_EQ(s.frame({strip(100)}), 0);
        EXPECT_EQ(s.reported(), c.reported) << c.misses << " misses";
    }
}

TEST(OdMovSmd, MovingObjectStaysReportedAndCarriesItsFields) {
    Smd s;
    s.fgRows(100, 120);
    for (int i = 0; i < 80; ++i) {  // past the 70-box history
        zvivs_od_obj_info_v2_t d = strip(static_cast<int16_t>(100 + 8 * i));
        d.sub_type = 4;
        d.anchorId = 2;
        d.layerId = 1;
        d.cellId = 33;
        d.detmode = 0;
        ASSERT_EQ(s.frame({d}), 0);
        ASSERT_EQ(s.reported(), 1) << "frame " << i;
        EXPECT_EQ(s.obj(0).ulx, 100 + 8 * i);
        EXPECT_EQ(s.obj(0).sub_type, 4);
        EXPECT_EQ(s.obj(0).anchorId, 2);
        EXPECT_EQ(s.obj(0).cellId, 33);
        EXPECT_FLOAT_EQ(s.obj(0).conf, 0.8f);
    }
}

// A matched track takes every field of its detection, and the report carries them.
TEST(OdMovSmd, ReportCarriesTheFieldsOfTheLastDetection) {
    Smd s;
    s.fgRows(100, 120);
    zvivs_od_obj_info_v2_t a = strip(100);
    a.sub_type = 3;
    a.cellId = 10;
    a.layerId = 0;
    a.anchorId = 0;
    a.detmode = 0;
    ASSERT_EQ(s.frame({a}), 0);
    ASSERT_EQ(s.reported(), 1);
    zvivs_od_obj_info_v2_t b = makeObj(400, 100, 1424, 120, 0.6f, 1, 1, 7);
    b.cellId = 812;
    b.layerId = 2;
    b.anchorId = 1;
    ASSERT_EQ(s.frame({b}), 0);
    ASSERT_EQ(s.reported(), 1);
    const zvivs_od_obj_info_v2_t& o = s.obj(0);
    EXPECT_EQ(std::vector<int32_t>({o.ulx, o.uly, o.lrx, o.lry, o.bold_type, o.sub_type, o.cellId,
                                    o.layerId, o.anchorId, o.detmode}),
              std::vector<int32_t>({400, 100, 1424, 120, 1, 7, 812, 2, 1, 1}));
    EXPECT_FLOAT_EQ(o.conf, 0.6f);
}

// The overlap of a detection and a track is the larger of the two shares of the intersection:
// a small detection inside a large track takes it over.
TEST(OdMovSmd, SmallDetectionInsideATrackTakesIt) {
    Smd s;
    s.fgRows(100, 108);  // 40 %
    ASSERT_EQ(s.frame({strip(100)}), 0);
    ASSERT_EQ(s.reported(), 1);
    // Matched, the track moves to the small box (overlap with its last report about 0.1).
    ASSERT_EQ(s.frame({makeObj(100, 100, 200, 120, 0.8f, 1)}), 0);
    ASSERT_EQ(s.reported(), 1);
    // The large box again is far from the last report at the small box: still moving. Had the
    // small box started a track of its own, the large one would stand at its last report.
    ASSERT_EQ(s.frame({strip(100)}), 0);
    EXPECT_EQ(s.reported(), 1);
    EXPECT_EQ(s.obj(0).lrx, 1124);
}

// The foreground share counts the box's rows up to, not including, its bottom edge.
TEST(OdMovSmd, ForegroundBelowTheBoxIsNotCounted) {
    Smd s;
    s.fgRows(102, 110);
    ASSERT_EQ(s.frame({makeObj(100, 100, 1124, 102, 0.8f, 1)}), 0);
    EXPECT_EQ(s.reported(), 0);
    ASSERT_EQ(s.frame({makeObj(100, 102, 1124, 104, 0.8f, 1)}), 0);
    EXPECT_EQ(s.reported(), 1);
}

// A track is judged only in frames that update it: a miss keeps its moving state, so back at its
// last report with the same foreground it stands still and is held back.
TEST(OdMovSmd, MissedFrameKeepsTheMotionState) {
    Smd s;
    s.fgRows(100, 108);  // 40 %
    ASSERT_EQ(s.frame({strip(100)}), 0);
    ASSERT_EQ(s.reported(), 1);
    s.fgRows(0, 0);
    ASSERT_EQ(s.frame({}), 0);
    ASSERT_EQ(s.reported(), 0);
    s.fgRows(100, 110);  // 50 %, under the limit of 0.55 at its last report
    ASSERT_EQ(s.frame({strip(100)}), 0);
    EXPECT_EQ(s.reported(), 0);
}

// A picture record without a width or height (the peer's record) gives no box any foreground: the
// run succeeds and reports nothing rather than divide by the empty size.
TEST(OdMovSmd, EmptyPictureSizeGivesNoForeground) {
    const int32_t sizes[][2] = {{0, kSmdH}, {kSmdW, 0}};
    for (const auto& wh : sizes) {
        Smd s;
        s.fgRows(100, 120);
        s.picture(wh[0], wh[1]);
        ASSERT_EQ(s.frame({strip(100)}), 0);
        EXPECT_EQ(s.reported(), 0) << wh[0] << " x " << wh[1];
        s.picture(kSmdW, kSmdH);
        ASSERT_EQ(s.frame({strip(100)}), 0);
        EXPECT_EQ(s.reported(), 1) << "the track, judged again with a picture size";
    }
}

// ---- thermal row: the interface fusion -------------------------------------------------------
class Thermal {
public:
    // Room for more inputs than the fusion copies (2 n), to show the cut.
    explicit Thermal(int32_t n = 20) : m_objs(3 * n), m_trk(3 * n), m_md(2 * n), m_out(n) {
        const od_mov_fusion_create_info info{n, ZVIVS_MD_DEFAULT_HEIGHT, ZVIVS_MD_DEFAULT_WIDTH};
        const int64_t need = od_mov_fusion_calc_memsize(&kThermalFusionRow, &info);
        m_block.assign(static_cast<size_t>(need) + 64, 0);
        uint8_t* cursor = m_block.data();
        EXPECT_EQ(od_mov_fusion_create(&kThermalFusionRow, &m_handle, &cursor, &info), 0);
        EXPECT_LE(cursor - m_block.data(), need + 32);
        m_fg.assign(static_cast<size_t>(ZVIVS_MD_DEFAULT_WIDTH) * ZVIVS_MD_DEFAULT_HEIGHT, 0);
        m_bg = m_fg;
        std::memset(&m_in, 0, sizeof m_in);
        m_in.max_obj = n;
        m_in.objs = m_objs.data();
        m_in.max_md = n;
        m_in.md_rects = m_md.data();
        m_in.md_track_rects = m_trk.data();
        m_in.mask_width = ZVIVS_MD_DEFAULT_WIDTH;
        m_in.mask_height = ZVIVS_MD_DEFAULT_HEIGHT;
        m_in.fg = m_fg.data();
        m_in.bg = m_bg.data();
        std::memset(&m_ctl, 0, sizeof m_ctl);
        m_ctl.src_width = kSrcW;
        m_ctl.src_height = kSrcH;
        m_ctl.md_width = ZVIVS_MD_DEFAULT_WIDTH;
        m_ctl.md_height = ZVIVS_MD_DEFAULT_HEIGHT;
        for (int i = 0; i < kClassMapEntries; ++i) m_map[i] = i + 1;
        m_ctl.class_map = m_map;
        m_ctl.search_high_conf_thresh = 0.6f;
        m_ctl.track_search_iou_thresh = 0.3f;
        m_ctl.track_search_conf_thresh = 0.2f;
        m_ctl.track_search_fg_thresh = 0.3f;
        std::memset(&m_list, 0, sizeof m_list);
        m_list.size = sizeof m_list;
        m_list.objs = m_out.data();
    }
    // One frame; the log of the frame is kept for the track counts.
    int frame(const std::vector<zvivs_od_obj_info_v2_t>& dets,
              std::initializer_list<od_rect_t> tracks = {}, Layer* layer = nullptr) {
        int n = 0;
        for (const auto& d : dets) m_objs[n++] = d;
        m_in.obj_num = n;
        n = 0;
        for (const auto& r : tracks) m_trk[n++] = r;
        m_in.md_track_num = n;
        m_in.pfeature = layer ? &layer->rec : nullptr;
        m_in.det_layer_num = layer ? 1 : 0;
        m_list.count = -1;
        ScopedLogLevel level("od_mov", 4);
        LogCapture log;
        const int rc = od_mov_fusion_process(&kThermalFusionRow, m_handle, &m_in, &m_list, &m_ctl);
        m_log = log.text();
        return rc;
    }
    // Track counts of the frame, from the lines of the output step.
    size_t detTracks() const { return countOf(m_log, "detmode_type:"); }
    size_t motionTracks() const { return countOf(m_log, "is_overlap_flag: "); }
    const std::string& log() const { return m_log; }
    int32_t count() const { return m_list.count; }
    const zvivs_od_obj_info_v2_t& obj(int i) const { return m_out[i]; }
    zvivs_od_frame_result_v2_t& list() { return m_list; }
    od_mov_interface_fusion_input& in() { return m_in; }
    od_mov_interface_fusion_control_param& control() { return m_ctl; }
    std::vector<uint8_t>& fg() { return m_fg; }
    int32_t* classMap() { return m_map; }
    void* handle() { return m_handle; }

private:
    std::vector<uint8_t> m_block, m_fg, m_bg;
    void* m_handle = nullptr;
    std::vector<zvivs_od_obj_info_v2_t> m_objs;
    std::vector<od_rect_t> m_trk, m_md;
    std::vector<zvivs_od_obj_info_v2_t> m_out;
    od_mov_interface_fusion_input m_in{};
    od_mov_interface_fusion_control_param m_ctl{};
    int32_t m_map[kClassMapEntries + kSecondTableEntries]{};
    zvivs_od_frame_result_v2_t m_list{};
    std::string m_log;
};

// The foreground mask covers the given rectangle of the source picture.
void setForeground(Thermal& t, int x0, int y0, int x1, int y1) {
    Mask m(ZVIVS_MD_DEFAULT_WIDTH, ZVIVS_MD_DEFAULT_HEIGHT, kSrcW, kSrcH);
    m.fill(x0, y0, x1, y1);
    t.fg() = m.px;
}

// A detection that names the feature layer and cell it was found in.
zvivs_od_obj_info_v2_t cellObj(int16_t x0, int16_t y0, int16_t x1, int16_t y1, float conf,
                               int32_t layerId, int32_t cellId, int32_t bold = 1) {
    zvivs_od_obj_info_v2_t d = makeObj(x0, y0, x1, y1, conf, bold);
    d.layerId = layerId;
    d.cellId = cellId;
    return d;
}

// An empty frame over a foreground that covers the whole picture, with one candidate planted in
// cell (x, y) of the layer: what the lost and carried tracks find there.
int searchWithCandidateAt(Thermal& t, Layer& layer, int x, int y, float score) {
    layer.plant(x, y, 0, score);
    setForeground(t, 0, 0, kSrcW, kSrcH);
    return t.frame({}, {}, &layer);
}

// An anchor of 160 network pixels: 480 x 270 pixels of a 1920 x 1080 picture.
void useWideAnchor(Layer& layer) {
    layer.meta.anchors[0][0] = 160.0f;
    layer.meta.anchors[0][1] = 160.0f;
}

constexpr od_rect_t kBox{100, 100, 300, 300};

TEST(OdMovThermal, MotionTrackFollowsARectangleAboveOverlap250) {
    struct Case {
        od_rect_t next;
        size_t tracks;
    } cases[] = {
        {{220, 103, 420, 303}, 1},  // intersection over union 251 / 1024
        {{221, 101, 421, 301}, 2},  // 250
    };
    for (const Case& c : cases) {
        Thermal t;
        ASSERT_EQ(t.frame({}, {kBox}), 0);
        ASSERT_EQ(t.count(), 1);
        EXPECT_EQ(t.obj(0).detmode, 1);
        EXPECT_EQ(t.obj(0).bold_type, 0);
        EXPECT_EQ(t.obj(0).cellId, -1);
        EXPECT_EQ(t.obj(0).layerId, -1);
        EXPECT_EQ(t.obj(0).anchorId, -1);
        EXPECT_FLOAT_EQ(t.obj(0).conf, 0.0001f);
        ASSERT_EQ(t.frame({}, {c.next}), 0);
        EXPECT_EQ(t.motionTracks(), c.tracks) << t.log();
        ASSERT_EQ(t.count(), 1);  // only the track updated this frame is reported
        EXPECT_EQ(t.obj(0).ulx, c.next.ulx);
    }
}

// Two rectangles overlapping a motion track equally: the first one continues it, the other starts
// a track of its own.
TEST(OdMovThermal, EqualRectanglesLeaveTheMotionTrackToTheFirst) {
    Thermal t;
    ASSERT_EQ(t.frame({}, {kBox}), 0);
    ASSERT_EQ(t.frame({}, {{50, 100, 250, 300}, {150, 100, 350, 300}}), 0);  // 614 each
    EXPECT_EQ(t.motionTracks(), 2u) << t.log();
    ASSERT_EQ(t.count(), 2);
    EXPECT_EQ(t.obj(0).ulx, 50);
    EXPECT_EQ(t.obj(1).ulx, 150);
}

TEST(OdMovThermal, DetectionMatchesATrackBelowFiveTimesItsArea) {
    struct Case {
        int16_t lrx;
        size_t tracks;
        bool shrinks;  // the large box first: a detection a fifth of the track's area
    } cases[] = {{300, 1, false}, {350, 2, false}, {300, 1, true}, {350, 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shrinks ? "shrinks" : "grows");
        Thermal t;
        const zvivs_od_obj_info_v2_t small = makeObj(100, 100, 200, 200, 0.9f);
        const zvivs_od_obj_info_v2_t large = makeObj(100, 100, c.lrx, 300, 0.9f);
        ASSERT_EQ(t.frame({c.shrinks ? large : small}), 0);
        ASSERT_EQ(t.frame({c.shrinks ? small : large}), 0);
        EXPECT_EQ(t.detTracks(), c.tracks) << t.log();
        EXPECT_EQ(t.count(), 1);
    }
}

// A detection that overlaps no track starts one of its own, however alike in size: the lost track
// is not moved across the picture.
TEST(OdMovThermal, DetectionOverlappingNoTrackStartsItsOwn) {
    Thermal t;
    ASSERT_EQ(t.frame({makeObj(100, 100, 300, 500, 0.9f)}), 0);
    ASSERT_EQ(t.frame({makeObj(1000, 100, 1200, 500, 0.9f)}), 0);
    EXPECT_EQ(t.detTracks(), 2u) << t.log();
    ASSERT_EQ(t.count(), 1);
    EXPECT_EQ(t.obj(0).ulx, 1000);
    EXPECT_NE(t.log().find("i: 0, ulx: 100, uly: 100, lrx: 300, lry:500, det_flag: 0, dis_flag: 1"),
              std::string::npos)
        << t.log();
}

TEST(OdMovThermal, CompetingTracksNeedAStrictlyHigherOverlap) {
    struct Case {
        int16_t shift;
        const char* owner;
    } cases[] = {
        {0, "i: 0, ulx: 150"},   // equal overlaps: the first track keeps it
        {10, "i: 1, ulx: 160"},  // the later track is strictly closer
    };
    for (const Case& c : cases) {
        Thermal t;
        ASSERT_EQ(t.frame({makeObj(100, 100, 200, 200, 0.9f), makeObj(300, 100, 400, 200, 0.9f)}),
                  0);
        ASSERT_EQ(t.count(), 2);
        const int16_t x = static_cast<int16_t>(150 + c.shift);
        ASSERT_EQ(t.frame({makeObj(x, 100, static_cast<int16_t>(x + 200), 200, 0.9f)}), 0);
        EXPECT_EQ(t.detTracks(), 2u);
        EXPECT_NE(t.log().find(c.owner), std::string::npos) << t.log();
        ASSERT_EQ(t.count(), 1);
        EXPECT_EQ(t.obj(0).ulx, x);
    }
}

// A detection seen with its motion, then only the motion: people are carried on by the motion
// rectangle without ageing, type 2 is not; the linked motion track is not reported itself.
TEST(OdMovThermal, LostTracksContinueOnMotionExceptType2) {
    for (int32_t bold : {1, 2}) {
        Thermal t;
        ASSERT_EQ(t.frame({makeObj(100, 100, 300, 500, 0.9f, bold)}, {{100, 100, 300, 500}}), 0);
        ASSERT_EQ(t.count(), 1) << "the motion track is covered by the detection";
        EXPECT_EQ(t.obj(0).detmode, 0);
        for (int i = 0; i < 8; ++i) {
            const int16_t x = static_cast<int16_t>(100 + 10 * i);
            ASSERT_EQ(t.frame({}, {{x, 100, static_cast<int16_t>(x + 200), 500}}), 0);
            if (bold == 2) {
                // Held back while the lost track is still kept; once it is dropped (five frames)
                // the motion alone is reported.
                ASSERT_EQ(t.count(), i < 4 ? 0 : 1) << "frame " << i << t.log();
                if (i >= 4) {
                    EXPECT_EQ(t.obj(0).bold_type, 0);
                }
                continue;
            }
            ASSERT_EQ(t.count(), 1) << "frame " << i;
            EXPECT_EQ(t.obj(0).ulx, x);
            EXPECT_EQ(t.obj(0).detmode, 1);
            EXPECT_EQ(t.obj(0).cellId, -1);
            EXPECT_FLOAT_EQ(t.obj(0).conf, 0.0001f);
            EXPECT_EQ(t.obj(0).bold_type, 1);
            EXPECT_NE(t.log().find("dis_flag: 0, detmode_type:1"), std::string::npos);
        }
    }
}

// A second motion track over a detection that the first one already links is held back when more
// than 400/1024 of the smaller box is shared and the detection has more than 60 % of its area:
// 40000 against 66000 (60.6) is reported, against 65100 (61.4) it is not.
TEST(OdMovThermal, UnlinkedMotionTrackIsHeldBackByALargeEnoughDetection) {
    for (int16_t lry : {320, 317}) {
        Thermal t;
        ASSERT_EQ(t.frame({makeObj(100, 100, 300, 300, 0.9f)},
                          {{100, 100, 300, 300}, {220, 100, 520, lry}}),
                  0);
        EXPECT_EQ(t.count(), lry == 320 ? 2 : 1) << lry << t.log();
    }
}

// A lost track continues on a motion-track rectangle only above an intersection over union of
// 250: 1024-wide boxes shifted by 620 score 251, by 621 they score 250.
TEST(OdMovThermal, MotionContinuationNeedsAnOverlapAbove250) {
    for (int16_t dx : {620, 621}) {
        Thermal t;
        ASSERT_EQ(t.frame({makeObj(100, 100, 1124, 200, 0.9f, 1)}, {{100, 100, 1124, 200}}), 0);
        const od_rect_t moved{static_cast<int16_t>(100 + dx), 100, static_cast<int16_t>(1124 + dx),
                              200};
        ASSERT_EQ(t.frame({}, {moved}), 0);
        int32_t carried = 0;
        for (int32_t i = 0; i < t.count(); ++i) carried += t.obj(i).bold_type == 1;
        EXPECT_EQ(carried, dx == 620 ? 1 : 0) << dx << t.log();
    }
}

// A motion track covering (or covered by) a detection links to it while the motion track's area
// is 31 % to 1999 % of the detection's: linked, it holds one entry and is not reported; beyond
// 1999 % it is reported beside the detection, below 31 % it is only covered. A one-pixel
// detection still has an area to compare with.
TEST(OdMovThermal, MotionLinksByTheAreaRatio) {
    struct Case {
        const char* name;
        zvivs_od_obj_info_v2_t det;
        od_rect_t motion;
        const char* line;
        int32_t count;
    } cases[] = {
        {"30 %", makeObj(100, 100, 200, 200, 0.9f), {120, 120, 180, 170}, "now_overlap_num: 0", 1},
        {"31 %", makeObj(100, 100, 200, 200, 0.9f), {120, 120, 182, 170}, "now_overlap_num: 1", 1},
        {"1999 %",
         makeObj(120, 110, 140, 120, 0.9f),
         {100, 100, 193, 143},
         "now_overlap_num: 1",
         1},
        {"2000 %",
         makeObj(120, 110, 140, 120, 0.9f),
         {100, 100, 180, 150},
         "now_overlap_num: 0",
         2},
        // The smallest boxes there are: one pixel each, 100 %.
        {"1 pixel",
         makeObj(150, 150, 151, 151, 0.9f),
         {150, 150, 151, 151},
         "now_overlap_num: 1",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Thermal t;
        ASSERT_EQ(t.frame({c.det}, {c.motion}), 0);
        EXPECT_NE(t.log().find(c.line), std::string::npos) << t.log();
        EXPECT_EQ(t.count(), c.count);
    }
}

// A motion track holds at most five links. Five detections inside it stay linked from frame to
// frame through their own entries; a sixth finds the list full and says so. A link is kept from
// a motion area of 71 % of the detection's on (it is made from 31 %) and above a shared overlap of
// 400 / 1024: a large detection linked first loses its entry in the next frame and, the list
// being full, is not linked again.
TEST(OdMovThermal, MotionTrackHoldsFiveLinks) {
    const zvivs_od_obj_info_v2_t large = makeObj(100, 100, 500, 400, 0.9f);  // motion area 66 %
    const zvivs_od_obj_info_v2_t large71 = makeObj(100, 100, 500, 380, 0.9f);
    const zvivs_od_obj_info_v2_t large70 = makeObj(100, 100, 500, 384, 0.9f);
    // Over the motion track's right edge: 40 % of its area inside, the larger of the two shares.
    const zvivs_od_obj_info_v2_t edge = makeObj(400, 100, 650, 300, 0.9f);
    const zvivs_od_obj_info_v2_t small[6] = {
        makeObj(100, 100, 200, 200, 0.9f), makeObj(200, 100, 300, 200, 0.9f),
        makeObj(300, 100, 400, 200, 0.9f), makeObj(400, 100, 500, 200, 0.9f),
        makeObj(100, 200, 200, 300, 0.9f), makeObj(200, 200, 300, 300, 0.9f)};
    struct Case {
        const char* name;
        std::vector<zvivs_od_obj_info_v2_t> dets;
        const char* entries[2];  // per frame
        bool full;
    } cases[] = {
        {"five detections",
         {small[0], small[1], small[2], small[3], small[4]},
         {"now_overlap_num: 5", "now_overlap_num: 5"},
         false},
        {"six detections",
         {small[0], small[1], small[2], small[3], small[4], small[5]},
         {"now_overlap_num: 5", "now_overlap_num: 5"},
         true},
        {"a large detection first",
         {large, small[0], small[1], small[2], small[3], small[4]},
         {"now_overlap_num: 5", "now_overlap_num: 4"},
         true},
        {"a large detection at 71 %",
         {large71, small[0], small[1], small[2], small[3], small[4]},
         {"now_overlap_num: 5", "now_overlap_num: 5"},
         true},
        {"a large detection at 70 %",
         {large70, small[0], small[1], small[2], small[3], small[4]},
         {"now_overlap_num: 5", "now_overlap_num: 4"},
         true},
        {"a detection sharing 409 / 1024 with it",
         {edge, small[0], small[1], small[2], small[3], small[4]},
         {"now_overlap_num: 5", "now_overlap_num: 5"},
         true},
    };
    const od_rect_t motion{100, 100, 500, 300};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Thermal t;
        for (int f = 0; f < 2; ++f) {
            ASSERT_EQ(t.frame(c.dets, {motion}), 0);
            EXPECT_NE(t.log().find(c.entries[f]), std::string::npos) << "frame " << f << t.log();
            EXPECT_EQ(t.log().find("count is bigger than 5, in ") != std::string::npos, c.full)
                << "frame " << f;
            EXPECT_EQ(t.count(), static_cast<int32_t>(c.dets.size()))
                << "the motion track is not reported";
        }
    }
}

TEST(OdMovThermal, TracksAreDroppedWhenFiveFramesPassWithoutUpdate) {
    Thermal t;
    ASSERT_EQ(t.frame({makeObj(100, 100, 300, 500, 0.9f)}, {{800, 100, 900, 300}}), 0);
    ASSERT_EQ(t.count(), 2);
    for (int i = 1; i <= 5; ++i) {
        ASSERT_EQ(t.frame({}), 0);
        EXPECT_EQ(t.count(), 0);
        EXPECT_EQ(t.detTracks(), i < 5 ? 1u : 0u) << "frame " << i;
        EXPECT_EQ(t.motionTracks(), i < 5 ? 1u : 0u) << "frame " << i;
    }
}

TEST(OdMovThermal, DuplicateTracksKeepTheHigherConfidence) {
    struct Case {
        int16_t dx;
        float conf2;
        int32_t count;
        int16_t kept;
    } cases[] = {
        {47, 0.9f, 1, 100},  // rect_iou 0.36, equal confidences: the later one goes
        {47, 0.95f, 1, 147},
        {48, 0.9f, 1, 100},  // 0.351
        {50, 0.9f, 2, 100},  // 0.33: both stay
    };
    for (const Case& c : cases) {
        Thermal t;
        const int16_t x = static_cast<int16_t>(100 + c.dx);
        ASSERT_EQ(t.frame({makeObj(100, 100, 200, 200, 0.9f),
                           makeObj(x, 100, static_cast<int16_t>(x + 100), 200, c.conf2)}),
                  0);
        ASSERT_EQ(t.count(), c.count) << c.dx;
        EXPECT_EQ(t.obj(0).ulx, c.kept);
    }
}

TEST(OdMovThermal, FlushForgetsTracksAndIdsRunOn) {
    Thermal t;
    ASSERT_EQ(t.frame({makeObj(100, 100, 300, 500, 0.9f)}, {{100, 100, 300, 500}}), 0);
    EXPECT_NE(t.log().find("od_id: 0,"), std::string::npos) << t.log();
    t.control().flush_data = 1;
    testing::internal::CaptureStdout();
    ASSERT_EQ(t.frame({makeObj(1000, 100, 1200, 500, 0.9f)}, {{1000, 100, 1200, 500}}), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[od_mov] get flush_data flag in od_mov_thermal_fusion_process"),
              std::string::npos);
    EXPECT_EQ(t.control().flush_data, 0);
    EXPECT_EQ(t.detTracks(), 1u);
    EXPECT_EQ(t.motionTracks(), 1u);
    EXPECT_NE(t.log().find("od_id: 1,"), std::string::npos) << t.log();
}

TEST(OdMovThermal, FailedOutputKeepsTheUpdatedTracks) {
    Thermal t;
    t.list().size = 100;
    ASSERT_EQ(t.frame({makeObj(100, 100, 300, 500, 0.9f)}, {{100, 100, 300, 500}}), -2);
    EXPECT_NE(t.log().find("head file version is not equal"), std::string::npos);
    EXPECT_EQ(t.count(), -1) << "the list is not written";
    t.list().size = sizeof(zvivs_od_frame_result_v2_t);
    // The track made in the failed frame is carried on by the motion.
    ASSERT_EQ(t.frame({}, {{110, 100, 310, 500}}), 0);
    ASSERT_EQ(t.count(), 1);
    EXPECT_EQ(t.obj(0).ulx, 110);
    EXPECT_EQ(t.obj(0).detmode, 1);
}

TEST(OdMovThermal, RefusedInputs) {
    Thermal t;
    od_rect_t* keep = t.in().md_track_rects;
    t.in().md_track_rects = nullptr;
    ASSERT_EQ(t.frame({makeObj(100, 100, 300, 500, 0.9f)}), -2);
    EXPECT_NE(t.log().find("pmd_track_rect or pod_result is NULL"), std::string::npos);
    t.in().md_track_rects = keep;
    Layer layer(20, 20, 1, 1);
    t.in().max_obj = 1;  // the output list's room
    ASSERT_EQ(t.frame({makeObj(100, 100, 300, 500, 0.9f), makeObj(900, 100, 1100, 500, 0.8f)}, {},
                      &layer),
              0);
    EXPECT_EQ(t.count(), 1);
    t.in().det_layer_num = 11;
    EXPECT_EQ(od_mov_fusion_process(&kThermalFusionRow, nullptr, &t.in(), &t.list(), &t.control()),
              -2);
}

// A lost track whose layer the frame does not have: the candidate search fails, and the frame
// fails with the search's, the strategy's and the enclosing steps' lines, in that order.
TEST(OdMovThermal, FailedCandidateSearchNamesItsSteps) {
    Thermal t;
    zvivs_od_obj_info_v2_t d = makeObj(100, 100, 300, 500, 0.9f);
    d.layerId = 0;
    ASSERT_EQ(t.frame({d}), 0);
    ASSERT_EQ(t.frame({}), -2);
    const std::string& log = t.log();
    const char* lines[] = {"layer_num is NAN", "tfu_get_cell_results_by_point(",
                           "generate_lost_obj_info_by_default_strategy(", "generate_lost_obj_info(",
                           "obj_track_image("};
    size_t at = 0;
    for (const char* line : lines) {
        const size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << log;
        at = found + 1;
    }
}

// A lost person: the detector's own layer shows a weaker candidate in the cells around the track,
// which keeps the track alive on foreground and not without it.
TEST(OdMovThermal, LostTrackKeptByAFeatureCandidateOnForeground) {
    for (bool linked : {true, false}) {
        for (bool foreground : {true, false}) {
            Thermal t;
            Layer layer(20, 20, 1, 1, 640);
            layer.meta.is_use_letterbox = 1;
            // Cell (10, 10) of the letterboxed network is the source box centred at (1008, 588).
            zvivs_od_obj_info_v2_t d = cellObj(912, 492, 1104, 684, 0.9f, 0, 210);
            if (linked)
                ASSERT_EQ(t.frame({d}, {{912, 492, 1104, 684}}, &layer), 0);
            else
                ASSERT_EQ(t.frame({d}, {}, &layer), 0);
            ASSERT_EQ(t.count(), 1);
            layer.plant(10, 10, 0, 0.4f);  // a weak object the detector left out
            if (foreground) {
                setForeground(t, 912, 492, 1104, 684);
            }
            ASSERT_EQ(t.frame({}, {}, &layer), 0);
            if (!foreground) {
                EXPECT_EQ(t.count(), 0) << t.log();
                continue;
            }
            ASSERT_EQ(t.count(), 1) << t.log();
            const zvivs_od_obj_info_v2_t& o = t.obj(0);
            EXPECT_EQ(o.detmode, 1);
            EXPECT_EQ(o.layerId, 0);
            EXPECT_EQ(o.cellId, 210);
            EXPECT_NEAR(o.conf, 0.4f, 1e-3f);
            EXPECT_NEAR(o.ulx, 912, 2);
        }
    }
}

// A lost track is carried on by a motion-track rectangle of less than twice and more than half its
// area (both strictly); otherwise it waits, and its motion track stays linked, unreported.
TEST(OdMovThermal, MotionContinuationNeedsAnAreaWithinTwiceTheTracks) {
    struct Case {
        od_rect_t motion;
        bool continued;
    } cases[] = {
        {{100, 100, 499, 500}, true},
        {{100, 100, 500, 500}, false},  // 2 x 200 x 400
        {{100, 100, 300, 301}, true},
        {{100, 100, 300, 300}, false},  // half of it
    };
    for (const Case& c : cases) {
        Thermal t;
        ASSERT_EQ(t.frame({makeObj(100, 100, 300, 500, 0.9f)}, {{100, 100, 300, 500}}), 0);
        ASSERT_EQ(t.frame({}, {c.motion}), 0);
        ASSERT_EQ(t.count(), c.continued ? 1 : 0) << c.motion.lrx << "," << c.motion.lry;
        if (!c.continued) continue;
        EXPECT_EQ(t.obj(0).bold_type, 1);
        EXPECT_EQ(t.obj(0).lrx, c.motion.lrx);
        EXPECT_EQ(t.obj(0).lry, c.motion.lry);
    }
}

// A detection links to the first motion track over it; a second, larger motion track around it is
// then left unlinked and uncovered (the detection is half its area), and it is reported only
// while its intersection over union with the detection is at most 450 / 1024.
TEST(OdMovThermal, UnlinkedMotionTrackOverADetectionIsNotReported) {
    struct Case {
        int16_t lrx;
        int32_t count;
    } cases[] = {{500, 1}, {565, 2}, {555, 2}};  // 512, 440 and 450 / 1024
    for (const Case& c : cases) {
        Thermal t;
        ASSERT_EQ(t.frame({makeObj(100, 100, 300, 500, 0.9f)},
                          {{100, 100, 300, 500}, {100, 100, c.lrx, 500}}),
                  0);
        EXPECT_EQ(t.motionTracks(), 2u) << t.log();
        ASSERT_EQ(t.count(), c.count) << c.lrx << t.log();
        EXPECT_EQ(t.obj(0).bold_type, 1);
        if (c.count == 2) {
            EXPECT_EQ(t.obj(1).bold_type, 0);
            EXPECT_EQ(t.obj(1).lrx, c.lrx);
        }
    }
}

// A track carried on by motion has no cell of its own; lost in a later frame, it is searched
// around the cell under its box, and a candidate there keeps it.
TEST(OdMovThermal, MotionCarriedTrackIsSearchedAroundTheCellUnderItsBox) {
    Thermal t;
    Layer layer(20, 20, 1, 1, 640);
    layer.meta.is_use_letterbox = 1;
    zvivs_od_obj_info_v2_t d = cellObj(912, 492, 1104, 684, 0.9f, 0, 210);
    ASSERT_EQ(t.frame({d}, {{912, 492, 1104, 684}}, &layer), 0);
    ASSERT_EQ(t.frame({}, {{922, 492, 1114, 684}}, &layer), 0);
    ASSERT_EQ(t.count(), 1);
    EXPECT_EQ(t.obj(0).cellId, -1);
    EXPECT_EQ(t.obj(0).detmode, 1);
    layer.plant(10, 10, 0, 0.4f);
    setForeground(t, 900, 480, 1120, 700);
    ASSERT_EQ(t.frame({}, {}, &layer), 0);
    ASSERT_EQ(t.count(), 1) << t.log();
    EXPECT_EQ(t.obj(0).cellId, 210);
    EXPECT_EQ(t.obj(0).layerId, 0);
    EXPECT_NEAR(t.obj(0).conf, 0.4f, 1e-3f);
    EXPECT_NEAR(t.obj(0).ulx, 912, 2);
}

// Candidates that an input object already covers (rect_iou above 0.45) are left out of a lost
// track's search; the others, the first of the cells' walk too, stay. The track's cell is at the
// left edge, so the walk starts right above it.
TEST(OdMovThermal, CandidatesCoveredByAnInputObjectAreLeftOut) {
    for (bool covered : {false, true}) {
        SCOPED_TRACE(covered ? "covered" : "free");
        Thermal t;
        Layer layer(20, 20, 1, 1, 640);
        layer.meta.is_use_letterbox = 1;
        layer.meta.anchors[0][0] = 32.0f;  // 96 x 192 source pixels
        // Cells (0, 10) and (0, 9) of the letterboxed network.
        zvivs_od_obj_info_v2_t lost = makeObj(0, 492, 96, 684, 0.9f);
        lost.layerId = 0;
        lost.cellId = 200;
        zvivs_od_obj_info_v2_t above = makeObj(0, 396, 96, 588, 0.9f);
        above.layerId = 0;
        above.cellId = 180;
        std::vector<zvivs_od_obj_info_v2_t> first{lost};
        if (covered) first.push_back(above);
        ASSERT_EQ(t.frame(first, {}, &layer), 0);
        ASSERT_EQ(t.count(), static_cast<int32_t>(first.size()));
        layer.plant(0, 9, 0, 0.45f);
        layer.plant(0, 10, 0, 0.4f);
        setForeground(t, 0, 396, 96, 684);
        std::vector<zvivs_od_obj_info_v2_t> second;
        if (covered) second.push_back(above);
        ASSERT_EQ(t.frame(second, {}, &layer), 0);
        ASSERT_EQ(t.count(), covered ? 2 : 1) << t.log();
        const zvivs_od_obj_info_v2_t& o = t.obj(0);
        EXPECT_EQ(o.detmode, 1);
        EXPECT_NEAR(o.conf, covered ? 0.4f : 0.45f, 1e-3f);
        EXPECT_NEAR(o.uly, covered ? 492 : 396, 2);
        EXPECT_EQ(o.cellId, covered ? 200 : 180);
    }
}

// The input objects leave out only candidates they cover by a rect_iou above 0.45. A second track
// above the lost one takes a detection moved up by 69 or 73 rows: its rect_iou with the candidate
// of the cell above is 0.471 (left out: the track keeps its own cell's weaker candidate) or 0.449
// (taken, which then duplicates the track above and is removed as the weaker one).
TEST(OdMovThermal, InputObjectsLeaveOutCandidatesAboveIou045) {
    struct Case {
        int16_t shift;
        int32_t count;
    } cases[] = {{69, 2}, {73, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shift);
        Thermal t;
        Layer layer(20, 20, 1, 1, 640);
        layer.meta.is_use_letterbox = 1;
        layer.meta.anchors[0][0] = 32.0f;
        zvivs_od_obj_info_v2_t lost = makeObj(0, 492, 96, 684, 0.9f);
        lost.layerId = 0;
        lost.cellId = 200;
        zvivs_od_obj_info_v2_t above = makeObj(0, 396, 96, 588, 0.9f);
        ASSERT_EQ(t.frame({lost, above}, {}, &layer), 0);
        layer.plant(0, 9, 0, 0.45f);
        layer.plant(0, 10, 0, 0.4f);
        setForeground(t, 0, 396, 96, 684);
        const zvivs_od_obj_info_v2_t moved = makeObj(0, static_cast<int16_t>(396 - c.shift), 96,
                                                     static_cast<int16_t>(588 - c.shift), 0.9f);
        ASSERT_EQ(t.frame({moved}, {}, &layer), 0);
        ASSERT_EQ(t.count(), c.count) << t.log();
        if (c.count == 2) {
            EXPECT_EQ(t.obj(0).cellId, 200);
            EXPECT_NEAR(t.obj(0).conf, 0.4f, 1e-3f);
        }
        EXPECT_FLOAT_EQ(t.obj(c.count - 1).conf, 0.9f);
    }
}

// Candidates' classes go through the class-map table (class b reads entry b - 1). A track lost
// without a motion link keeps only candidates whose mapped class is its own; a linked one takes
// any class. The track's own class stays either way.
TEST(OdMovThermal, CandidateClassesAreMappedAndMatchedOnlyWithoutMotionLink) {
    struct Case {
        int32_t mapped;
        int32_t track_class;
        bool linked;
        bool kept;
    } cases[] = {{5, 1, false, false}, {5, 1, true, true}, {7, 7, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mapped * 100 + c.track_class * 10 + c.linked);
        Thermal t;
        t.classMap()[0] = c.mapped;
        Layer layer(20, 20, 1, 1, 640);
        layer.meta.is_use_letterbox = 1;
        zvivs_od_obj_info_v2_t d = cellObj(912, 492, 1104, 684, 0.9f, 0, 210, c.track_class);
        if (c.linked) {
            ASSERT_EQ(t.frame({d}, {{912, 492, 1104, 684}}, &layer), 0);
        } else {
            ASSERT_EQ(t.frame({d}, {}, &layer), 0);
        }
        layer.plant(10, 10, 0, 0.4f);
        setForeground(t, 912, 492, 1104, 684);
        ASSERT_EQ(t.frame({}, {}, &layer), 0);
        ASSERT_EQ(t.count(), c.kept ? 1 : 0) << t.log();
        if (c.kept) {
            EXPECT_EQ(t.obj(0).detmode, 1);
            EXPECT_EQ(t.obj(0).bold_type, c.track_class);
        }
    }
}

// Each threshold of the feature search must be exceeded, not met. The track's box is the
// candidate's own box (overlap 1.0) and the candidate lies wholly on foreground (share 1.0); S is
// the candidate's score, read from a first search.
TEST(OdMovThermal, FeatureCandidateThresholdsMustBeExceeded) {
    Layer layer(20, 20, 1, 1, 640);
    layer.meta.is_use_letterbox = 1;
    layer.plant(10, 10, 0, 0.4f);
    Mask m(ZVIVS_MD_DEFAULT_WIDTH, ZVIVS_MD_DEFAULT_HEIGHT, kSrcW, kSrcH);
    m.fill(800, 400, 1200, 800);
    // One lost track and its search; the output (0 or 1 object) of the second frame.
    auto search = [&](const zvivs_od_obj_info_v2_t& d, float iou, float fg, float high, float conf,
                      bool on_fg, Thermal& t) {
        t.control().track_search_iou_thresh = iou;
        t.control().track_search_fg_thresh = fg;
        t.control().search_high_conf_thresh = high;
        t.control().track_search_conf_thresh = conf;
        Layer empty(20, 20, 1, 1, 640);
        empty.meta.is_use_letterbox = 1;
        EXPECT_EQ(t.frame({d}, {}, &empty), 0);
        if (on_fg) t.fg() = m.px;
        EXPECT_EQ(t.frame({}, {}, &layer), 0);
        return t.count();
    };
    zvivs_od_obj_info_v2_t probe = makeObj(912, 492, 1104, 684, 0.9f);
    probe.layerId = 0;
    probe.cellId = 210;
    Thermal first;
    ASSERT_EQ(search(probe, 0.3f, 0.3f, 0.6f, 0.2f, true, first), 1);
    zvivs_od_obj_info_v2_t d = first.obj(0);
    const float S = d.conf;
    d.conf = 0.9f;
    d.detmode = 0;
    struct Case {
        float iou, fg, high, conf;
        bool on_fg;
        int32_t count;
    } cases[] = {
        {0.99f, 0.99f, 0.99f, 0.2f, true, 1},      {1.0f, 0.99f, 0.99f, 0.2f, true, 0},
        {0.99f, 1.0f, 0.99f, 0.2f, true, 0},       {0.99f, 0.99f, 0.99f, S, true, 0},
        {0.99f, 0.99f, S * 0.99f, 0.2f, false, 1}, {0.99f, 0.99f, S, 0.2f, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.iou << " " << c.fg << " " << c.high << " " << c.conf << " " << c.on_fg);
        Thermal t;
        ASSERT_EQ(search(d, c.iou, c.fg, c.high, c.conf, c.on_fg, t), c.count) << t.log();
        if (c.count == 1) {
            EXPECT_FLOAT_EQ(t.obj(0).conf, S);
        }
    }
}

// The input objects' cells come in the detector's numbering, rows width_stride cells apart; they
// are renumbered to the layer's own grid, in the input records and in the tracks made from them.
TEST(OdMovThermal, InputCellsAreRenumberedToTheLayerGrid) {
    struct Case {
        int32_t stride, cell, renumbered;
    } cases[] = {{32, 70, 46}, {20, 70, 70}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stride);
        Thermal t;
        Layer layer(20, 20, 1, 1, 640);
        layer.meta.width_stride = c.stride;
        zvivs_od_obj_info_v2_t d = cellObj(100, 100, 300, 300, 0.9f, 0, c.cell);
        ASSERT_EQ(t.frame({d}, {}, &layer), 0);
        EXPECT_EQ(t.in().objs[0].cellId, c.renumbered);
        ASSERT_EQ(t.count(), 1);
        EXPECT_EQ(t.obj(0).cellId, c.renumbered);
    }
}

// A lost track whose layer lies just past the frame's layers (layer 1 of one) fails the search
// like a frame without layers.
TEST(OdMovThermal, LostTrackOnALayerPastTheFramesFailsTheSearch) {
    Thermal t;
    Layer layer(20, 20, 1, 1, 640);
    zvivs_od_obj_info_v2_t d = makeObj(100, 100, 300, 500, 0.9f);
    d.layerId = 1;
    ASSERT_EQ(t.frame({d}, {}, &layer), 0);
    ASSERT_EQ(t.frame({}, {}, &layer), -2);
    EXPECT_NE(t.log().find("layer_id 1 is illegl in (0, 1) in "), std::string::npos) << t.log();
    EXPECT_EQ(t.count(), -1) << "the list is not written";
}

// When the earlier track of a duplicate pair is the weaker, the list's last track moves into its
// slot and is compared again with every later track: three tracks in a row, each overlapping
// the next by a rect_iou of 0.6, leave only the strongest (the middle one).
TEST(OdMovThermal, ATrackMovedIntoARemovedSlotIsComparedAgain) {
    Thermal t;
    ASSERT_EQ(t.frame({makeObj(100, 100, 300, 300, 0.5f), makeObj(150, 100, 350, 300, 0.9f),
                       makeObj(200, 100, 400, 300, 0.6f)}),
              0);
    ASSERT_EQ(t.count(), 1) << t.log();
    EXPECT_EQ(t.obj(0).ulx, 150);
    EXPECT_FLOAT_EQ(t.obj(0).conf, 0.9f);
}

// The candidate search reads the 3 x 3 cells around the track's cell and no further: with boxes
// five cells wide a candidate one cell off keeps the track, one two cells off (which would
// overlap it enough) does not.
TEST(OdMovThermal, CandidateSearchReadsTheThreeByThreeCellsAroundTheTrack) {
    struct Case {
        int dx, dy;
        bool kept;
    } cases[] = {{-1, 0, true}, {1, 1, true},   {0, -1, true}, {-2, 0, false},
                 {2, 0, false}, {0, -2, false}, {0, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dx * 10 + c.dy);
        Thermal t;
        Layer layer(20, 20, 1, 1, 640);
        useWideAnchor(layer);
        // Cell (10, 10) of a 640 x 640 network over a 1920 x 1080 picture: 480 x 270 pixels
        // centred at (1008, 567); a cell is 96 x 54 pixels.
        zvivs_od_obj_info_v2_t d = cellObj(768, 432, 1248, 702, 0.9f, 0, 210);
        ASSERT_EQ(t.frame({d}, {}, &layer), 0);
        ASSERT_EQ(searchWithCandidateAt(t, layer, 10 + c.dx, 10 + c.dy, 0.7f), 0);
        ASSERT_EQ(t.count(), c.kept ? 1 : 0) << t.log();
        if (c.kept) {
            EXPECT_EQ(t.obj(0).cellId, 210 + c.dx + 20 * c.dy);
        }
    }
}

// The lists' capacities for a creation count N of 2: four input objects are copied (the fifth is
// cut with a warning), six detection tracks are kept (the rest of a frame's new ones too), and the
// output list takes N objects.
TEST(OdMovThermal, ListsHoldTwiceAndThreeTimesTheCreationCount) {
    Thermal t(2);
    auto row = [](int16_t y) {
        std::vector<zvivs_od_obj_info_v2_t> v;
        for (int16_t i = 0; i < 5; ++i)
            v.push_back(makeObj(static_cast<int16_t>(100 + 300 * i), y,
                                static_cast<int16_t>(200 + 300 * i), static_cast<int16_t>(y + 100),
                                0.9f));
        return v;
    };
    ASSERT_EQ(t.frame(row(100)), 0);
    EXPECT_NE(t.log().find("input is bigger than 4 in "), std::string::npos) << t.log();
    EXPECT_EQ(t.detTracks(), 4u);
    EXPECT_EQ(t.count(), 2);
    ASSERT_EQ(t.frame(row(600)), 0);
    EXPECT_NE(t.log().find("new add obj is bigger than 6 in "), std::string::npos) << t.log();
    EXPECT_EQ(t.detTracks(), 6u);
    EXPECT_EQ(t.count(), 2);
}

// An update starts the count of frames without one again, for detection and motion tracks alike:
// tracks missed for three frames and then seen again live for four more frames without update.
TEST(OdMovThermal, AnUpdateRestartsTheFramesWithoutUpdate) {
    Thermal t;
    const zvivs_od_obj_info_v2_t d = makeObj(100, 100, 300, 500, 0.9f);
    const od_rect_t motion{800, 100, 900, 300};
    ASSERT_EQ(t.frame({d}, {motion}), 0);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(t.frame({}), 0);
    ASSERT_EQ(t.frame({d}, {motion}), 0);
    ASSERT_EQ(t.count(), 2);
    for (int i = 1; i <= 5; ++i) {
        ASSERT_EQ(t.frame({}), 0);
        EXPECT_EQ(t.detTracks(), i < 5 ? 1u : 0u) << "frame " << i;
        EXPECT_EQ(t.motionTracks(), i < 5 ? 1u : 0u) << "frame " << i;
    }
}

// A rectangle that overlaps two motion tracks equally continues the first of them; the second
// waits a frame (the output step's lines list the tracks in order).
TEST(OdMovThermal, ARectangleBetweenTwoMotionTracksContinuesTheFirst) {
    Thermal t;
    ASSERT_EQ(t.frame({}, {{100, 100, 300, 300}, {300, 100, 500, 300}}), 0);
    ASSERT_EQ(t.frame({}, {{200, 100, 400, 300}}), 0);  // 341 / 1024 with each
    ASSERT_EQ(t.count(), 1);
    EXPECT_EQ(t.obj(0).ulx, 200);
    EXPECT_NE(t.log().find("i: 0, ulx: 200, uly: 100, lrx: 400, lry:300, det_flag: 1, dis_flag: 0"),
              std::string::npos)
        << t.log();
    EXPECT_NE(t.log().find("i: 1, ulx: 300, uly: 100, lrx: 500, lry:300, det_flag: 0, dis_flag: 1"),
              std::string::npos)
        << t.log();
}

// A track carried on by motion is searched around the cell under the centre of its box: cell
// (10, 10) for this box, so a candidate in cell (9, 10) or (11, 10) keeps it.
TEST(OdMovThermal, MotionCarriedTrackIsSearchedAroundTheCellUnderItsCentre) {
    for (int x : {9, 11}) {
        SCOPED_TRACE(x);
        Thermal t;
        Layer layer(20, 20, 1, 1, 640);
        layer.meta.is_use_letterbox = 1;
        const od_rect_t box{912, 492, 1104, 684};
        zvivs_od_obj_info_v2_t d = cellObj(box.ulx, box.uly, box.lrx, box.lry, 0.9f, 0,
                                           230);  // another cell: the carried track forgets it
        ASSERT_EQ(t.frame({d}, {box}, &layer), 0);
        ASSERT_EQ(t.frame({}, {box}, &layer), 0);
        ASSERT_EQ(t.count(), 1);
        ASSERT_EQ(t.obj(0).cellId, -1);
        layer.plant(x, 10, 0, 0.5f);  // 192 x 192 source pixels, a rect_iou of 0.33 with the box
        setForeground(t, 0, 0, kSrcW, kSrcH);
        ASSERT_EQ(t.frame({}, {}, &layer), 0);
        ASSERT_EQ(t.count(), 1) << t.log();
        EXPECT_EQ(t.obj(0).cellId, 200 + x);
        EXPECT_NEAR(t.obj(0).ulx, x == 9 ? 816 : 1008, 2);
    }
}

// Of the candidates that pass, the one with the highest score keeps the track (the first of the
// cells' walk on a tie), and the track's confidence is that score, objectness times class
// confidence.
TEST(OdMovThermal, LostTrackTakesTheCandidateWithTheHighestScore) {
    struct Case {
        float left, right;  // objectness in cells (9, 10) and (11, 10); 0: none
        float class_logit;  // of the left candidate
        int32_t cell;
        float conf;
    } cases[] = {
        {0.5f, 0.5f, 10.0f, 209, 0.5f},
        {0.4f, 0.5f, 10.0f, 211, 0.5f},
        {0.5f, 0.4f, 10.0f, 209, 0.5f},
        {0.8f, 0.0f, 0.0f, 209, 0.4f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.left << " " << c.right << " " << c.class_logit);
        Thermal t;
        Layer layer(20, 20, 1, 1, 640);
        layer.meta.is_use_letterbox = 1;
        zvivs_od_obj_info_v2_t d = cellObj(912, 492, 1104, 684, 0.9f, 0, 210);
        ASSERT_EQ(t.frame({d}, {}, &layer), 0);
        layer.plant(9, 10, 0, c.left);
        layer.at(9, 10, 0, 5) = c.class_logit;
        if (c.right > 0.0f) layer.plant(11, 10, 0, c.right);
        setForeground(t, 0, 0, kSrcW, kSrcH);
        ASSERT_EQ(t.frame({}, {}, &layer), 0);
        ASSERT_EQ(t.count(), 1) << t.log();
        EXPECT_EQ(t.obj(0).cellId, c.cell);
        EXPECT_NEAR(t.obj(0).conf, c.conf, 1e-3f);
    }
}

// The bounds of a motion link and of the covering of an unlinked motion track, all strict: a link
// made or kept needs an overlap above 400 / 1024 and, when kept, a motion area of at most 1999 %
// of the detection's; an unlinked motion track is covered above 400 / 1024. The count is the
// output of the last frame: 2 when the motion track is reported beside the detection.
TEST(OdMovThermal, MotionLinkAndCoverBoundsAreStrict) {
    struct Case {
        const char* name;
        od_rect_t motion;
        zvivs_od_obj_info_v2_t first, second;  // second.size 0: one frame only
        int32_t count;
    } cases[] = {
        {"link kept at 400",
         {100, 100, 200, 200},
         makeObj(90, 90, 122, 122, 0.9f),
         makeObj(88, 88, 120, 120, 0.9f),
         2},
        {"link kept at 1923 %",
         {100, 100, 200, 200},
         makeObj(140, 140, 160, 166, 0.9f),
         makeObj(140, 140, 160, 166, 0.9f),
         1},
        {"link dropped at 2000 %",
         {100, 100, 200, 200},
         makeObj(140, 140, 160, 166, 0.9f),
         makeObj(140, 140, 160, 165, 0.9f),
         2},
        {"unlinked, not covered at 400",
         {100, 100, 132, 132},
         makeObj(112, 112, 212, 212, 0.9f),
         {},
         2},
        {"unlinked, covered at 420",
         {100, 100, 132, 132},
         makeObj(112, 111, 212, 211, 0.9f),
         {},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Thermal t;
        ASSERT_EQ(t.frame({c.first}, {c.motion}), 0);
        if (c.second.size != 0) {
            ASSERT_EQ(t.frame({c.second}, {c.motion}), 0);
        }
        EXPECT_EQ(t.count(), c.count) << t.log();
    }
}

// A lost detection track holds back only the motion track it links: a second motion track over it
// is reported again once the detection is gone (a type 2 track is not carried on by motion).
TEST(OdMovThermal, LostTrackHoldsBackOnlyItsLinkedMotionTrack) {
    Thermal t;
    const od_rect_t linked{100, 100, 300, 500}, other{110, 100, 310, 500};
    ASSERT_EQ(t.frame({makeObj(100, 100, 300, 500, 0.9f, 2)}, {linked, other}), 0);
    ASSERT_EQ(t.count(), 1) << "both motion tracks are held back by the detection";
    ASSERT_EQ(t.frame({}, {linked, other}), 0);
    EXPECT_EQ(t.detTracks(), 1u);
    ASSERT_EQ(t.count(), 1) << t.log();
    EXPECT_EQ(t.obj(0).ulx, 110);
    EXPECT_EQ(t.obj(0).bold_type, 0);
}

// A detection's sub-class and anchor go into its track and out to the output; the next detection
// of the track brings its own.
TEST(OdMovThermal, DetectionFieldsReachTheOutput) {
    Thermal t;
    zvivs_od_obj_info_v2_t d = makeObj(100, 100, 300, 500, 0.9f, 1, 0, 3);
    d.anchorId = 2;
    ASSERT_EQ(t.frame({d}), 0);
    ASSERT_EQ(t.count(), 1);
    EXPECT_EQ(t.obj(0).sub_type, 3);
    EXPECT_EQ(t.obj(0).anchorId, 2);
    d.sub_type = 4;
    d.anchorId = 1;
    d.ulx = 110;
    ASSERT_EQ(t.frame({d}), 0);
    EXPECT_EQ(t.detTracks(), 1u);
    ASSERT_EQ(t.count(), 1);
    EXPECT_EQ(t.obj(0).sub_type, 4);
    EXPECT_EQ(t.obj(0).anchorId, 1);
}

// For a creation count of 2: four motion-track rectangles of a frame are copied (the fifth is cut
// with a warning) and six motion tracks are kept.
TEST(OdMovThermal, MotionListsHoldTwiceAndThreeTimesTheCreationCount) {
    Thermal t(2);
    ASSERT_EQ(t.frame({}, {{100, 100, 200, 200},
                           {400, 100, 500, 200},
                           {700, 100, 800, 200},
                           {1000, 100, 1100, 200},
                           {1300, 100, 1400, 200}}),
              0);
    EXPECT_NE(t.log().find("input is bigger than 4 in "), std::string::npos) << t.log();
    EXPECT_EQ(t.motionTracks(), 4u);
    ASSERT_EQ(t.frame({}, {{100, 600, 200, 700},
                           {400, 600, 500, 700},
                           {700, 600, 800, 700},
                           {1000, 600, 1100, 700}}),
              0);
    EXPECT_NE(t.log().find("new add obj is bigger than 6 in "), std::string::npos) << t.log();
    EXPECT_EQ(t.motionTracks(), 6u);
    EXPECT_EQ(t.count(), 2);
}

// When the later track of a duplicate pair is removed, the list's last track moves into its slot
// and is compared again: the strongest of three overlapping tracks, first in the list, stays alone.
TEST(OdMovThermal, ATrackMovedIntoTheLaterSlotIsComparedAgain) {
    Thermal t;
    ASSERT_EQ(t.frame({makeObj(100, 100, 300, 300, 0.9f), makeObj(120, 100, 320, 300, 0.5f),
                       makeObj(140, 100, 340, 300, 0.6f)}),
              0);
    ASSERT_EQ(t.count(), 1) << t.log();
    EXPECT_EQ(t.obj(0).ulx, 100);
    EXPECT_EQ(t.detTracks(), 1u);
}

// A motion track's link to a detection track that was removed as a duplicate is dropped: once
// the surviving track moves off the motion track, the motion track is reported again.
TEST(OdMovThermal, LinkToARemovedDuplicateIsDropped) {
    Thermal t;
    const od_rect_t motion{100, 100, 300, 500};
    ASSERT_EQ(t.frame({makeObj(100, 100, 300, 500, 0.5f)}, {motion}), 0);
    // The first track keeps the same box, a stronger duplicate beside it starts a track, links to
    // the motion track too and removes the first.
    ASSERT_EQ(
        t.frame({makeObj(100, 100, 300, 500, 0.5f), makeObj(110, 100, 310, 500, 0.9f)}, {motion}),
        0);
    ASSERT_EQ(t.detTracks(), 1u) << t.log();
    EXPECT_NE(t.log().find("now_overlap_num: 2"), std::string::npos) << t.log();
    // The survivor shares 307 / 1024 with the motion track now: no link, no cover.
    ASSERT_EQ(t.frame({makeObj(240, 100, 440, 500, 0.9f)}, {motion}), 0);
    ASSERT_EQ(t.detTracks(), 1u) << t.log();
    ASSERT_EQ(t.count(), 2) << t.log();
    EXPECT_EQ(t.obj(1).ulx, 100);
    EXPECT_EQ(t.obj(1).bold_type, 0);
}

// A carried track whose box centre lies on the picture's bottom-right corner is searched around
// the layer's last cell, (19, 19): wide candidates there or one cell off keep it, one two cells
// off is not read.
TEST(OdMovThermal, CarriedTrackAtTheCornerIsSearchedAroundTheLastCell) {
    struct Case {
        int x, y;
        bool kept;
    } cases[] = {{19, 19, true}, {18, 18, true}, {17, 19, false}, {19, 17, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x * 100 + c.y);
        Thermal t;
        t.control().track_search_iou_thresh = 0.05f;
        Layer layer(20, 20, 1, 1, 640);
        useWideAnchor(layer);  // 480 x 270 source pixels
        const od_rect_t box{1824, 1026, 2016, 1134};
        zvivs_od_obj_info_v2_t d = cellObj(box.ulx, box.uly, box.lrx, box.lry, 0.9f, 0, 0);
        ASSERT_EQ(t.frame({d}, {box}, &layer), 0);
        ASSERT_EQ(t.frame({}, {box}, &layer), 0);
        ASSERT_EQ(t.count(), 1);
        ASSERT_EQ(t.obj(0).cellId, -1);
        ASSERT_EQ(searchWithCandidateAt(t, layer, c.x, c.y, 0.7f), 0);
        ASSERT_EQ(t.count(), c.kept ? 1 : 0) << t.log();
        if (c.kept) {
            EXPECT_EQ(t.obj(0).cellId, c.x + 20 * c.y);
        }
    }
}

// The row's release does nothing: the tracks stay and the next frame carries them on.
TEST(OdMovThermal, ReleaseKeepsTheTracks) {
    Thermal t;
    ASSERT_EQ(t.frame({makeObj(100, 100, 300, 500, 0.9f)}), 0);
    EXPECT_EQ(kThermalFusionRow.Release(t.handle()), 0);
    ASSERT_EQ(t.frame({makeObj(110, 100, 310, 500, 0.9f)}), 0);
    EXPECT_EQ(t.detTracks(), 1u);
    EXPECT_EQ(t.count(), 1);
}

// A layer without a row stride cannot renumber the input's cells: the frame fails with the
// renumbering's code and names both steps; the output list is not written.
TEST(OdMovThermal, AnInputCellThatCannotBeRenumberedFailsTheFrame) {
    Thermal t;
    Layer layer(20, 20, 1, 1, 640);
    layer.meta.width_stride = 0;
    zvivs_od_obj_info_v2_t d = cellObj(100, 100, 300, 300, 0.9f, 0, 5);
    const int rc = t.frame({d}, {}, &layer);
    EXPECT_EQ(rc, -2);
    EXPECT_EQ(t.count(), -1) << "the list is not written";
    const std::string& log = t.log();
    const size_t first = log.find("feature_utils_modify_od_result_cellid(");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_NE(log.find("tfu_modify_od_result_cellid(", first), std::string::npos) << log;
}

// A layer one cell wide is searched like any other: a lost track in its only column is kept by a
// candidate of the cell below it.
TEST(OdMovThermal, ALayerOneCellWideIsSearched) {
    Thermal t;
    Layer layer(1, 20, 1, 1, 640);
    layer.meta.is_use_letterbox = 1;
    // Cell (0, 10): centred at (320, 336) of the letterboxed network, (960, 588) of the picture.
    zvivs_od_obj_info_v2_t d = cellObj(864, 492, 1056, 684, 0.9f, 0, 10);
    ASSERT_EQ(t.frame({d}, {}, &layer), 0);
    ASSERT_EQ(searchWithCandidateAt(t, layer, 0, 10, 0.5f), 0);
    ASSERT_EQ(t.count(), 1) << t.log();
    EXPECT_EQ(t.obj(0).cellId, 10);
    EXPECT_NEAR(t.obj(0).conf, 0.5f, 1e-3f);
}

}  // namespace
}  // namespace kvmotion::test
