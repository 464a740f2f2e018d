// The motion road of the delivered plug-in: the camera's staged files, the empty detector package
// and frames of a moving bright square in the chip's media memory. Only "detect anything" (the
// solution-function command, type 2) lets objects of motion alone out of the merge, and a line
// rule for any type then alarms once on the square's track. The objects go out two ways: the
// merge's own (od_cnn_mov put out) and, as shipped, the tracker's tracks of them.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "plugins/ivs/api/test/host_fixture.h"
#include "shared/vds/zvivs_vds_rule_info.h"

namespace ivstest {
namespace {

namespace fs = std::filesystem;

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 360;
constexpr int32_t kSquare = 48;
constexpr uint32_t kFrames = 60;

// Left edge of the square in frame pixels.
int squareLeft(uint32_t frame) {
    return 40 + (int)frame * 4;
}

// Public state of a track that the tracker has lost in this frame (it also closes every tracker
// output with one such marker object of its own); hosts show no box for it.
constexpr int32_t kLostState = 4;

struct Seen {
    int results = 0;
    int objects = 0;
    int lost = 0;                 // lost tracks, skipped
    int foreignObjects = 0;       // objects not of type 0 (merge objects: also not of confidence 0)
    int offTarget = 0;            // objects whose box is not on the square
    std::vector<int> lefts;       // left edges in frame order
    std::map<uint32_t, int> ids;  // object id -> frames seen
    struct Alert {
        uint32_t frame, rule;
        int32_t type;
    };
    std::vector<Alert> alerts;
};

// The square's centre crosses this upright line (frame pixels) on frame 74, with its track.
constexpr int32_t kLineX = 360;

// Whether the results carry the merge's objects (od_cnn_mov put out) or the tracker's tracks.
class IvsMotionRoad : public IvsHost, public ::testing::WithParamInterface<bool> {
protected:
    const char* library() const override { return KV_IVS_PLUGIN; }

    void SetUp() override {
        const char* key = std::getenv("KEY_FILE");
        m_hadKey = key != nullptr;
        if (key) m_oldKey = key;
        // The detector packages are read with the key file beside each, as the camera runs them.
        ::setenv("KEY_FILE", "1", 1);
        IvsHost::SetUp();
        if (HasFatalFailure()) return;
        std::error_code ec;
        // The staged camera's files; what the host already put there (the loaded plug-in) stays.
        fs::copy(KV_CAMERA_ROOT_IMAGE, m_root.path(),
                 fs::copy_options::recursive | fs::copy_options::skip_existing, ec);
        ASSERT_FALSE(ec) << ec.message();
        fs::copy_file(std::string(KV_CAMERA_ROOT_IMAGE) + "/app/alg/ivsCfg/model/ivs_pipeline.json",
                      cfgDir() + "/ivs_pipeline.json", fs::copy_options::overwrite_existing, ec);
        ASSERT_FALSE(ec) << ec.message();
        std::ifstream in(std::string(KV_CAMERA_ROOT_IMAGE) + "/app/alg/ivsCfg/model/ivs_model_cfg");
        std::stringstream ss;
        ss << in.rdbuf();
        std::string cfg = ss.str();
        std::string od = "\"model_path\": \"od_ivs_cnn.model\"";
        size_t at = cfg.find(od);
        ASSERT_NE(at, std::string::npos);
        cfg.replace(at, od.size(), "\"model_path\": \"./alg/ivsCfg/model/detectors/empty\"");
        std::string mov = "\"alg_name\": \"od_cnn_mov\", \"model_path\": \"./\", \"is_output\": 0";
        at = cfg.find(mov);
        ASSERT_NE(at, std::string::npos);
        if (GetParam())
            cfg.replace(at, mov.size(),
                        "\"alg_name\": \"od_cnn_mov\", \"model_path\": \"./\", \"is_output\": 1");
        std::ofstream(cfgDir() + "/ivs_model_cfg") << cfg;
        // The detector's packages are opened as the program opens them, from its working directory.
        m_oldCwd = fs::current_path();
        fs::current_path(m_root.path() + "/app");
        m_alloc = reinterpret_cast<Alloc>(dlsym(m_standin, "ss_mpi_sys_mmz_alloc"));
        m_free = reinterpret_cast<Free>(dlsym(m_standin, "ss_mpi_sys_mmz_free"));
        ASSERT_NE(m_alloc, nullptr);
        ASSERT_NE(m_free, nullptr);
        std::ifstream pipe(cfgDir() + "/ivs_pipeline.json");
        std::stringstream ps;
        ps << pipe.rdbuf();
        ASSERT_NE(ps.str().find("\"VDS_Alert\""), std::string::npos);
    }

    void TearDown() override {
        // The frames go back to the chip's stand-in after the handles and before it is unloaded.
        m_host.reset();
        for (auto& b : m_blocks) m_free(b.first, b.second);
        IvsHost::TearDown();
        if (!m_oldCwd.empty()) fs::current_path(m_oldCwd);
        if (m_hadKey)
            ::setenv("KEY_FILE", m_oldKey.c_str(), 1);
        else
            ::unsetenv("KEY_FILE");
    }

    // A frame whose planes lie in the chip's media memory: grey scene, the square moving right.
    Picture* frame(uint32_t index) {
        Picture* p = m_host->picture(0, index, kWidth, kHeight);
        size_t luma = (size_t)kWidth * kHeight;
        uint64_t phys = 0;
        void* virt = nullptr;
        if (m_alloc(&phys, &virt, "ivs_test", nullptr, (uint32_t)(luma * 3 / 2)) != 0 || !virt)
            return nullptr;
        m_blocks.emplace_back(phys, virt);
        auto* y = static_cast<uint8_t*>(virt);
        memset(y, 64, luma);
        memset(y + luma, 128, luma / 2);
        int left = squareLeft(index);
        int top = kHeight / 2 - kSquare / 2;
        for (int r = top; r < top + kSquare; ++r)
            memset(y + (size_t)r * kWidth + left, 230, kSquare);
        p->pic.buffer_addr1.addr1 = y;
        p->pic.buffer_addr1.addr2 = y + luma;
        p->pic.buffer_addr2.addr1 = phys;
        p->pic.buffer_addr2.addr2 = phys + luma;
        return p;
    }

    void detectAnything(ivs_handle_t* h, int32_t enable) {
        uint8_t rec[64];
        memset(rec, 0, sizeof(rec));
        int32_t words[6] = {64, 0x206A, 0x1001, 2, enable, 0};
        memcpy(rec, words, sizeof(words));
        EXPECT_EQ(h->common.UpdateAlgorithmInfo(&h->common,
                                                reinterpret_cast<zvivs_vds_algorithm_t*>(rec)),
                  0);
    }

    // A line-crossing rule of camera 0 in both directions over the whole picture height, for
    // objects of any type.
    void crossingRule(ivs_handle_t* h) {
        memset(&m_line, 0, sizeof(m_line));
        m_line.alert_line.point_num = 2;
        m_line.alert_line.points[0] = {(int16_t)(kLineX * 1024 / kWidth), 0};
        m_line.alert_line.points[1] = {(int16_t)(kLineX * 1024 / kWidth), 1023};
        memset(&m_cross, 0, sizeof(m_cross));
        m_cross.head.byte_size = sizeof(m_cross);
        m_cross.head.func_type = ZVIVS_IAA_FUNC_TYPE_ALERT_LINE_DETECTION;
        m_cross.head.func_en = 1;
        m_cross.head.status = 0x1 | 0x4;
        m_cross.iaa_type = 1;  // any type
        memset(&m_rule, 0, sizeof(m_rule));
        m_rule.byte_size = sizeof(m_rule);
        m_rule.rule_id = 41;
        m_rule.base_type = 0;
        m_rule.rule_en = 1;
        m_rule.base_info = &m_line;
        m_rule.function_nr = 1;
        m_rule.function_info_ptr[0] = &m_cross;
        m_rule.alarm_pos = 1;  // the box's centre
        m_rule.camera_id = 0;
        ASSERT_EQ(h->common.UpdateRuleInfo(&h->common, 1, &m_rule), 0);
    }

    // One frame at a time: submitted, processed, its results taken and given back.
    void run(ivs_handle_t* h, uint32_t first, uint32_t frames, Seen& seen) {
        for (uint32_t f = first; f < first + frames; ++f) {
            Picture* p = frame(f);
            ASSERT_NE(p, nullptr);
            int before = m_host->released().done.load();
            ASSERT_EQ(m_host->submit(h, {p}), 0) << f;
            ASSERT_TRUE(waitFor([&] { return m_host->released().done.load() > before; }, 20000))
                << f;
            for (int round = 0;; ++round) {
                // One frame gives a few results: a fetch that never runs dry fails here.
                ASSERT_LT(round, 1000) << "the results of frame " << f << " never run out";
                zvivs_vds_result_t* res[8];
                int32_t n = 8, end = 0;
                if (h->GetResultsV2(h, &n, res, &end) != 0 || n == 0) break;
                for (int32_t i = 0; i < n; ++i) {
                    ++seen.results;
                    for (int32_t a = 0; a < res[i]->alert_nr; ++a) {
                        const zvivs_alert_info_t& al = res[i]->alert_info_ptr[a];
                        seen.alerts.push_back(
                            {res[i]->frame_id, al.rule ? al.rule->rule_id : 0,
                             al.obj_nr > 0 && al.obj_info[0] ? al.obj_info[0]->type : -1});
                    }
                    for (int32_t k = 0; k < res[i]->obj_nr; ++k) {
                        const zvivs_pub_obj_info_t& o = res[i]->obj_ptr[k];
                        if (o.state == kLostState) {
                            ++seen.lost;
                            continue;
                        }
                        ++seen.objects;
                        ++seen.ids[o.id];
                        if (o.type != 0 || (GetParam() && o.conf != 0)) ++seen.foreignObjects;
                        seen.lefts.push_back(o.rect[0]);
                        // The result's boxes lie on the 0..1024 grid of the picture.
                        int cx = (o.rect[0] + o.rect[2]) / 2 * kWidth / 1024;
                        int cy = (o.rect[1] + o.rect[3]) / 2 * kHeight / 1024;
                        int sx = squareLeft(res[i]->frame_id) + kSquare / 2;
                        if (std::abs(cx - sx) > kSquare / 2 ||
                            std::abs(cy - kHeight / 2) > kSquare / 2)
                            ++seen.offTarget;
                    }
                }
                EXPECT_EQ(h->ReleaseResults(h, n, res), 0);
                if (end) break;
            }
        }
    }

    using Alloc = int32_t (*)(uint64_t*, void**, const char*, const char*, uint32_t);
    using Free = int32_t (*)(uint64_t, void*);
    Alloc m_alloc = nullptr;
    Free m_free = nullptr;
    std::vector<std::pair<uint64_t, void*>> m_blocks;
    zvivs_alert_line_info_t m_line;
    zvivs_funcfg_iaa_alert_line_t m_cross;
    zvivs_rule_cfg_t m_rule;
    fs::path m_oldCwd;
    bool m_hadKey = false;
    std::string m_oldKey;
};

TEST_P(IvsMotionRoad, MovingSquareIsFoundOnlyOnceDetectAnythingIsOn) {
    const bool merged = GetParam();
    init();
    ivs_handle_t* h = ready(ZVIVS_SCHEDULE_ASYNC, 1);
    ASSERT_NE(h, nullptr);
    crossingRule(h);

    // Detection alone with the empty package: the moving square is no object.
    Seen off;
    run(h, 0, kFrames / 2, off);
    EXPECT_EQ(off.results, (int)kFrames / 2);
    EXPECT_EQ(off.objects, 0) << "motion alone stays out of the results without detect-anything";

    detectAnything(h, 1);
    Seen on;
    run(h, kFrames / 2, kFrames, on);
    EXPECT_EQ(on.results, (int)kFrames);
    // The motion model needs its warm-up: objects come some frames after the command.
    EXPECT_GE(on.objects, 10) << "moving-anything objects after detect-anything";
    EXPECT_EQ(on.foreignObjects, 0)
        << "objects of motion alone: type 0 (the merge's of confidence 0)";
    EXPECT_EQ(on.offTarget, 0) << "the boxes lie on the square";
    EXPECT_TRUE(std::is_sorted(on.lefts.begin(), on.lefts.end())) << "the boxes follow the square";
    if (on.lefts.size() >= 2) {
        EXPECT_GT(on.lefts.back(), on.lefts.front());
    }
    // The rule judges the tracks whichever objects the results carry: the square's track crosses
    // the line once.
    EXPECT_TRUE(off.alerts.empty());
    ASSERT_EQ(on.alerts.size(), 1u);
    EXPECT_EQ(on.alerts[0].rule, 41u);
    EXPECT_EQ(on.alerts[0].type, 0);
    // After the centre's crossing, once the rule has counted it on more than 3 frames.
    const uint32_t crossing = (uint32_t)(kLineX - kSquare / 2 - squareLeft(0)) / 4;
    EXPECT_GE(on.alerts[0].frame, crossing + 3);
    EXPECT_LE(on.alerts[0].frame, crossing + 10);
    if (!merged) {
        // One square, one track: a single identity over all its frames.
        EXPECT_EQ(on.ids.size(), 1u);
        EXPECT_GT(off.lost, 0) << "the tracker's output is there before detect-anything";
    }
    if (HasFailure()) {
        for (auto& l : m_log.lines) fprintf(stderr, "%s", l.c_str());
    }
    m_host->destroy(h);
}

INSTANTIATE_TEST_SUITE_P(Outputs, IvsMotionRoad, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return i.param ? "mergeObjects" : "tracks";
                         });

}  // namespace
}  // namespace ivstest
