/*
 * Builds a complete camera root on disk, creates a ZVAI instance from it and pushes single frames
 * whose per-frame configuration carries one alarm, then turns the matching result record into a
 * Verdict. A test calls WriteSolution, Create and then Run as often as it likes; Create needs the
 * graph path that WriteSolution stores. Alarm is a web of records pointing at each other, and Run
 * hands its address to the host. The process-wide release counter, raised by the callbacks and
 * polled by Run, tells when a picture has come back.
 */
#include "plugins/ids/events/test/e2e/RejudgeHost.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "plugins/ids/api/zvivs_ids_api.h"
#include "plugins/ids/business/BusinessIDS.h"
#include "plugins/ids/host/SolutionOperatorMap.h"

namespace rjhost {

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened yields an empty string without an error; WriteSolution's JSON parse
// then throws on it.
std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeFile(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << text;
}

int32_t releaseFrame(void*, void* const*, uint32_t count) {
    ReleasedPictures() += static_cast<int>(count);
    return 0;
}

int32_t releaseInput(void*, void*, uint32_t count) {
    ReleasedPictures() += static_cast<int>(count);
    return 0;
}

// The condition is tested before the clock, so it runs at least once even with a zero timeout. Its
// side effects repeat about every millisecond until it returns true.
bool waitFor(const std::function<bool()>& cond, int ms = 30000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The verdict attribute of a result object: its count of nested objects, or -1 without one.
int32_t verdictAttr(const zvivs_pub_obj_info_t& o) {
    // The loop is bounded by the slot array as well as by the record's own count, so a count above
    // ZVIVS_OBJ_ATTR_MAX cannot lead past the array.
    for (int32_t i = 0; i < o.attr_num && i < ZVIVS_OBJ_ATTR_MAX; ++i) {
        const auto* a = reinterpret_cast<const uint8_t*>(o.attr_data[i]);
        if (!a || o.attr_data[i]->attrType != 152) continue;
        int32_t kind = 0, n = 0;
        // The fields are copied out by byte offset: the data kind at 12 and the nested count at
        // 24. A 152 attribute of another kind is passed over and the search goes on.
        std::memcpy(&kind, a + 12, 4);
        std::memcpy(&n, a + 24, 4);
        if (kind == 4097) return n;
    }
    return -1;
}

// The alarm-filter attribute of a result object (171): its filter flag, or -1 without one.
int32_t filterAttr(const zvivs_pub_obj_info_t& o) {
    for (int32_t i = 0; i < o.attr_num && i < ZVIVS_OBJ_ATTR_MAX; ++i) {
        if (!o.attr_data[i] || o.attr_data[i]->attrType != 171) continue;
        int32_t flag = 0;
        std::memcpy(&flag, reinterpret_cast<const uint8_t*>(o.attr_data[i]) + 8, 4);
        return flag;
    }
    return -1;
}

}  // namespace

std::atomic<int>& ReleasedPictures() {
    // Atomic because the callbacks may run on a host thread while Run polls the value; the
    // function-local static exists from the first call on.
    static std::atomic<int> count{0};
    return count;
}

// Links the records from the inside out: cfg lists item, item holds rejudge, rejudge holds alert,
// and alert points at the rule and the objects. These pointers lead into this same Alarm, so a
// copied or moved one would still refer to the old object.
Alarm::Alarm(const std::vector<rjtest::GreyBox>& boxes, const std::vector<int32_t>& types,
             uint32_t rule_id) {
    // Sized once before any address is taken; a later resize of objs could leave the alert's slots
    // dangling.
    objs.assign(boxes.size(), zvivs_pub_obj_info_t{});
    for (size_t i = 0; i < boxes.size() && i < ZVIVS_ALERT_OBJ_MAX; ++i) {
        zvivs_pub_obj_info_t& o = objs[i];
        o.byte_size = sizeof o;
        // Ids count from 1 in box order, which is how the tests recognise the objects in a result:
        // the second box comes back as id 2.
        o.id = static_cast<uint32_t>(i + 1);
        o.rect[0] = static_cast<int16_t>(boxes[i].x);
        o.rect[1] = static_cast<int16_t>(boxes[i].y);
        // The corners are inclusive, hence the minus one: x 20 with width 40 gives 20 to 59, and y
        // 20 with height 60 gives 20 to 79.
        o.rect[2] = static_cast<int16_t>(boxes[i].x + boxes[i].w - 1);
        o.rect[3] = static_cast<int16_t>(boxes[i].y + boxes[i].h - 1);
        // A box without a matching entry in types gets type 1.
        o.type = i < types.size() ? types[i] : 1;
        o.conf = 90;
        alert.obj_info[i] = &o;
    }
    alert.obj_nr = static_cast<int32_t>(objs.size());
    rule.byte_size = 224;
    rule.rule_id = rule_id;
    rule.base_type = 1;
    rule.function_nr = 1;
    const uint32_t base_size = sizeof base;
    std::memcpy(base, &base_size, 4);
    rule.base_info = base;
    const uint32_t head[2] = {sizeof func, 65538};  // a region rule
    std::memcpy(func, head, sizeof head);
    rule.function_info_ptr[0] = func;
    alert.rule = &rule;
    rejudge.byte_size = sizeof rejudge;
    rejudge.rejudge_mode = 1;
    rejudge.alert_info_ptr = &alert;
    rejudge.alert_nr = 1;
    item.byte_size = sizeof item;
    item.type = zvai::kIdsItemVlm;
    item.rejudge_info = &rejudge;
    items[0] = &item;
    cfg.byte_size = sizeof cfg;
    cfg.type = ZVIVS_PER_FRAME_CFG_TYPE;
    cfg.in_alg_results = items;
    cfg.in_alg_result_nr = 1;
}

// Swaps the region record for the VLM one in the rule's only function slot; the rest of the alarm
// stays as built. The classifier's table is referenced by pointer, so it has to outlive the runs
// that use this alarm.
void Alarm::UseVlmRule(ivs_handle_t* classifier) {
    vlm.word[0] = sizeof vlm;
    vlm.word[1] = static_cast<int32_t>(ZVIVS_IAA_FUNC_TYPE_VLM_RULE_CODE);
    vlm.word[4] = 6000;  // sensitivity
    vlm.sub_func_type = 1;
    // Copies the pointer value itself, not the table it points to, into byte 8 of the entry.
    std::memcpy(entries + 8, &classifier, sizeof classifier);
    const int32_t kind = 1;
    std::memcpy(entries + 20, &kind, sizeof kind);
    vlm.ext_entries = entries;
    vlm.entry_num = 1;
    rule.function_info_ptr[0] = &vlm;
}

// Moves the alarm from the item list to the frame's own detections. The rule set points at the
// member rule, so UseVlmRule may be called before or after this.
void Alarm::UseFrameDetections(const std::vector<rjtest::GreyBox>& boxes) {
    const uint32_t head[2] = {sizeof feature_rec, 44};  // the host's feature attribute
    std::memcpy(feature_rec, head, sizeof head);
    const int32_t dims = static_cast<int32_t>(feature.size());
    const int32_t bytes = dims * static_cast<int32_t>(sizeof(float));
    const float* data = feature.data();
    // With the default 16 floats the record holds 16 at byte 12, the data address at 16 and 64
    // bytes at 24. The feature vector must not be resized afterwards.
    std::memcpy(feature_rec + 12, &dims, 4);
    std::memcpy(feature_rec + 16, &data, sizeof data);
    std::memcpy(feature_rec + 24, &bytes, 4);
    feature_attrs[0] = feature_rec;
    dets.assign(boxes.size(), zvai::zvivs_vds_per_frame_cfg_detect_t{});
    for (size_t i = 0; i < boxes.size(); ++i) {
        zvai::zvivs_vds_per_frame_cfg_detect_t& d = dets[i];
        d.byte_size = sizeof d;
        d.type = 1;
        d.rect[0] = static_cast<int16_t>(boxes[i].x);
        d.rect[1] = static_cast<int16_t>(boxes[i].y);
        d.rect[2] = static_cast<int16_t>(boxes[i].x + boxes[i].w - 1);
        d.rect[3] = static_cast<int16_t>(boxes[i].y + boxes[i].h - 1);
        d.conf = 90;
        d.id = static_cast<int32_t>(i + 1);
        // All detections share the one feature record, so every object presents the same feature.
        d.attrs = feature_attrs;
        d.attr_num = 1;
    }
    cfg.ext_objs = dets.data();
    cfg.ext_obj_nr = static_cast<int32_t>(dets.size());
    rules.byte_size = sizeof rules;
    rules.word4 = 42;
    rules.rule = &rule;
    rules.num = 1;
    cfg.rules = &rules;
    // Without clearing the list, the same configuration would present the alarm both as an item
    // and as detections.
    cfg.in_alg_results = nullptr;
    cfg.in_alg_result_nr = 0;
}

void RejudgeHostTest::SetUp() {
    RejudgeTest::SetUp();
    // The counter spans the whole process, so each test starts it from zero.
    ReleasedPictures() = 0;
    // The business operator registers itself from its own object file: naming the class keeps it.
    ASSERT_NE(nullptr, std::make_unique<zvai::BusinessIDS>());
    // The plug-in's own solution map (not a test's) serves the graph's operators, registered with
    // the host as the plug-in's engine seam registers it.
    SetSolutionOperatorMaker(&ids_api::IdsSolutionOperators);
    const auto solution = GetSolutionOperatorMap();
    ASSERT_EQ(1u, solution.count("integration_result_article"));
    ASSERT_EQ(1u, solution.at("integration_result_article").count("pelk_rejudge"));
}

// The instance is destroyed before the frames are freed, because the host was given raw pointers
// to them. A test that destroys its instance itself must null m_handle, or it would be destroyed
// twice.
void RejudgeHostTest::TearDown() {
    if (m_handle) {
        EXPECT_EQ(0, ZVAI_Destroy(m_handle));
    }
    m_handle = nullptr;
    m_frames.clear();
    RejudgeTest::TearDown();
}

void RejudgeHostTest::WriteSolution(const nlohmann::json& plugin_doc,
                                    const nlohmann::json& business, const nlohmann::json& scene) {
    const std::string root = m_root.path();
    nlohmann::json graph =
        nlohmann::json::parse(readFile(KV_REJUDGE_TEST_DIR "/graphs/rejudge_graphs.json"));
    for (nlohmann::json& m : graph["model"]) m["path"] = root + "/" + m["path"].get<std::string>();
    m_graph_file = root + "/rejudge_graphs.json";
    writeFile(m_graph_file, graph.dump(2));
    nlohmann::json alg_conf =
        nlohmann::json::parse(readFile(KV_REJUDGE_TEST_DIR "/graphs/rejudge_alg_conf.json"));
    // A given scene replaces the committed record as a whole; its keys are not merged.
    if (!scene.is_null()) alg_conf["pelk"]["create"]["base"]["scene"] = scene;
    writeFile(root + "/model/integration_io/alg_conf.json", alg_conf.dump(2));
    writeFile(root + "/model/ids_business/ids_business.json", business.dump(2));
    writeFile(root + "/model/integration_result_article/result.json", "{}");
    // The plugin's directory: this build's models and side files, and its own document.
    const std::string dir = root + "/model/pelk_rejudge";
    // A test may call this once per case, and creating a symlink over an existing name throws, so
    // the directory starts empty. Removing the links leaves the models they point to in place.
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const auto& e : fs::directory_iterator(rjtest::modelDir())) {
        const std::string name = e.path().filename().string();
        // Skips names that start with "event_plugin". If event_plugin.json were linked, the write
        // below would follow the link and overwrite the shared model directory's document.
        if (name.rfind("event_plugin", 0) == 0) continue;
        fs::create_symlink(e.path(), dir + "/" + name);
    }
    writeFile(dir + "/event_plugin.json", plugin_doc.dump(2));
}

// The capability record is laid over the front of the m_cus_create buffer, which the adapter then
// points to. If registering the callbacks fails, the handle stays set and TearDown destroys it.
bool RejudgeHostTest::Create() {
    auto* caps = reinterpret_cast<zvivs_caps_t*>(m_cus_create);
    caps->byte_size = sizeof(zvivs_caps_t);
    caps->max_channel_nr = 16;
    caps->max_rule_nr = 20;
    caps->max_alert_nr = 24;
    caps->source_mode = ZVIVS_SOURCE_VIDEO;
    m_adapter.cus = m_cus_create;
    std::memset(&m_create, 0, sizeof m_create);
    // Borrows the string's buffer, so m_graph_file must not change while the host may read it.
    m_create.pipeline_file = m_graph_file.c_str();
    m_create.pipeline_name = "integration_result_article";
    m_create.business_cfg = &m_adapter;
    if (ZVAI_Create(&m_handle, &m_create) != 0) {
        m_handle = nullptr;
        return false;
    }
    zvai_release_cb_t cb{};
    cb.release_frame = &releaseFrame;
    cb.release_input = &releaseInput;
    return m_handle->RegReleaseFrameCallBack(m_handle, &cb) == 0;
}

// Values are appended to the verdict, so pass a fresh one; its alerts stays -1 when no result for
// the frame was read.
bool RejudgeHostTest::Run(const std::vector<rjtest::GreyBox>& boxes, Alarm& alarm,
                          Verdict* verdict) {
    m_frames.push_back(rjtest::frame(boxes));
    rjtest::Frame* f = m_frames.back().get();
    f->v2.camera_id = 0;
    // The index keeps rising within a test, even across instances, so a result can be matched to
    // exactly one frame.
    f->v2.index = ++m_index;
    f->v2.fps = 2500;
    f->v2.per_frame_cfg = &alarm.cfg;
    // Read before the picture is handed over; taken later, it could already include this frame's
    // release and the wait would time out.
    const int before = ReleasedPictures().load();
    if (m_handle->PutImage(m_handle, reinterpret_cast<const zvvis_pic_v2_tag*>(&f->v2)) != 0)
        return false;
    bool read = false;
    const bool done = waitFor([&] {
        void* batch[4];
        uint32_t n = 4;
        int32_t all = 0;
        if (m_handle->GetDetectResult(m_handle, &n, batch, &all) == 0 && n > 0) {
            for (uint32_t i = 0; i < n; ++i) {
                const auto* r = static_cast<const zvivs_detect_result_tag*>(batch[i]);
                // Results of other frames are not evaluated but are still released with their
                // batch.
                if (read || r->frame_id != m_index) continue;
                read = true;
                verdict->alerts = r->alert_nr;
                for (int32_t a = 0; a < r->alert_nr && r->alert_info_ptr; ++a) {
                    const zvivs_alert_info_t& al = r->alert_info_ptr[a];
                    // One object in the alert's own slots, several in its extended list.
                    const bool direct = al.obj_nr != 0;
                    const int32_t count =
                        direct ? std::min(al.obj_nr, ZVIVS_ALERT_OBJ_MAX) : al.obj_nr_ext;
                    for (int32_t k = 0; k < count; ++k) {
                        const zvivs_pub_obj_info_t* o =
                            direct ? al.obj_info[k]
                                   : (al.obj_info_ext ? al.obj_info_ext[k] : nullptr);
                        if (!o) continue;
                        // The three lists grow together, so the same position in each describes
                        // the same object.
                        verdict->ids.push_back(o->id);
                        verdict->verdicts.push_back(verdictAttr(*o));
                        verdict->filtered.push_back(filterAttr(*o));
                    }
                }
            }
            // Everything needed has been copied out by now; the batch's memory is not touched
            // after this call.
            EXPECT_EQ(0, m_handle->ReleaseDetectResult(m_handle, n, batch));
        }
        // Both halves are needed, as the picture may return some polls after its result. With 3
        // releases before the call, the wait ends once the result is read and the counter shows at
        // least 4.
        return read && ReleasedPictures().load() > before;
    });
    return done;
}

}  // namespace rjhost
