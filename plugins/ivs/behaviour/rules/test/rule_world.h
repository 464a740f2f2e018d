// The records of a rule-module run without a test framework: one module instance reached through
// the registry, driven the way the engine drives it (size query, carve, create, one Process per
// frame), and a generator of tracked objects in a 1920 x 1080 picture at 25 frames per second
// (rate 2500). The tests and the benchmark share them.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "plugins/ivs/behaviour/engine/balg_tba_operator.h"
#include "plugins/ivs/behaviour/engine/base/balg_tba_obj.h"
#include "plugins/ivs/behaviour/engine/base/base_logger.h"
#include "plugins/ivs/behaviour/engine/core/balg_tba_core.h"
#include "plugins/ivs/behaviour/engine/core/balg_tba_param.h"
#include "plugins/ivs/behaviour/engine/core/balg_tba_store.h"
#include "plugins/ivs/behaviour/rules/balg_rule_common.h"

namespace rulestest {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// The camera's rate in hundredths (as pictures carry it) and the frames per second the engine
// keeps and hands its modules.
constexpr int kRate = 2500;
constexpr int kFps = 25;

// A picture coordinate of a public-space (1024) value.
inline int16_t px(int pub) {
    return static_cast<int16_t>(pub * kWidth / 1024);
}
inline int16_t py(int pub) {
    return static_cast<int16_t>(pub * kHeight / 1024);
}

// A rule module's log level for the life of the object (its lines go to standard output).
class RuleLevel {
public:
    RuleLevel(const char* module, int32_t level)
        : m_module(module), m_old(balg_rule_log_set_level(module, level)) {}
    ~RuleLevel() { balg_rule_log_set_level(m_module, m_old); }

private:
    const char* m_module;
    int32_t m_old;
};

// One tracked object in one frame; the box is given by its centre and size in the public space.
struct Track {
    int id;
    int cx, cy;          // public space
    int w = 40, h = 80;  // public space
    int state = 1;       // 4: deleted
    int type = 1;        // engine type (1 human)
    int grade = 7;       // motion grade
    int moving = 1;
    float truth_speed = 0.0f;  // with a real size (calibrated), cm/s
    bool calibrated = false;
    // picture boxes instead of the public-space box (when px_rect.lr.x > 0), the first box and the
    // tracker's trajectory length
    zvivs_rect_t px_rect{};
    zvivs_rect_t px_start{};
    int traj_len = 30;
    bool given_start = false;  // px_start as it is, even all zero
};

// The rule a test hands the module: its record with geometry and function blocks of its own.
struct RuleSpec {
    zvivs_rule_cfg_t rule{};
    std::vector<uint8_t> base;
    std::vector<uint8_t> func;
    void bind() {
        rule.byte_size = sizeof(zvivs_rule_cfg_t);
        rule.base_info = base.data();
        rule.function_nr = 1;
        rule.function_info_ptr[0] = func.data();
        rule.rule_en = 1;
    }
    template <class T>
    T* fn() {
        return reinterpret_cast<T*>(func.data());
    }
    template <class T>
    T* geo() {
        return reinterpret_cast<T*>(base.data());
    }
};

inline zvivs_polyline_t polyline(std::initializer_list<std::pair<int, int>> pts) {
    zvivs_polyline_t p{};
    for (const auto& q : pts) {
        p.points[p.point_num].x = static_cast<int16_t>(q.first);
        p.points[p.point_num].y = static_cast<int16_t>(q.second);
        ++p.point_num;
    }
    return p;
}

// A rule of the standard layout: the function block's head, any target type, no size filter.
inline RuleSpec standardRule(uint32_t rule_type, size_t base_bytes, uint32_t func_type,
                             size_t func_bytes, uint32_t status) {
    RuleSpec s;
    s.base.assign(base_bytes, 0);
    s.func.assign(func_bytes, 0);
    s.rule.type = rule_type;
    s.rule.rule_id = 1;
    auto* head = s.fn<zvivs_iaa_std_func_head_t>();
    head->head.byte_size = static_cast<uint32_t>(func_bytes);
    head->head.func_type = func_type;
    head->head.func_en = 1;
    head->head.status = status;
    head->iaa_type = 1;
    s.bind();
    return s;
}

// A crowd-gathering rule over most of the picture (0: the module's defaults; times in seconds).
inline RuleSpec crowdRule(int sensity = 0, int min_object_num = 0, int thresh_sec = 0,
                          int repeat_sec = 0) {
    RuleSpec s = standardRule(ZVIVS_RULE_TYPE_REGION, sizeof(zvivs_alert_region_info_t),
                              ZVIVS_IAA_FUNC_TYPE_RIOTER_DETECTION,
                              sizeof(zvivs_funcfg_iaa_rioter_detect_t), 0);
    s.geo<zvivs_alert_region_info_t>()->alert_region =
        polyline({{50, 50}, {970, 50}, {970, 970}, {50, 970}});
    auto* f = s.fn<zvivs_funcfg_iaa_rioter_detect_t>();
    f->sensity = sensity;
    f->min_detect_region = zvivs_rect_t{};
    f->min_object_num = min_object_num;
    f->alarm_threshold_second = thresh_sec;
    f->repeat_alarm_second = repeat_sec;
    return s;
}

// The pixel size filter of a block of the standard layout: at least `least` wide and high.
inline void leastSize(RuleSpec& s, int least) {
    auto* f = s.fn<zvivs_iaa_std_func_head_t>();
    f->size_filter.mode = ZVIVS_IAA_FILTER_MODE_SINGLE_PIXEL;
    f->size_filter.method = ZVIVS_FILTER_METHOD_WIDTH_HEIGHT;
    f->size_filter.filter_rect =
        zvivs_rect_t{{static_cast<int16_t>(least), static_cast<int16_t>(least)}, {1000, 1000}};
}

// The cases of the object filters that hold a module's alarm back: what a rule of the standard
// layout asks for (its type mask and least size) and how the object moves. The first passes every
// filter; the type and size cases hold back every per-object module; the motion cases hold back
// the modules that test the geometry-motion and tracker-motion results.
struct FilterCase {
    const char* what;
    uint32_t iaa_type;
    int least_size;  // 0: no size filter
    int grade, moving;
    bool motion;  // a case of the motion filters
    void applyTo(RuleSpec& s) const {
        s.fn<zvivs_iaa_std_func_head_t>()->iaa_type = iaa_type;
        if (least_size > 0) leastSize(s, least_size);
    }
    void applyTo(Track& t) const {
        t.grade = grade;
        t.moving = moving;
    }
};
inline std::vector<FilterCase> filterCases() {
    return {
        {"a moving person", 1, 0, 7, 1, false},
        {"a person for a vehicle rule", 0x4, 0, 7, 1, false},
        {"a person below the least size", 1, 60, 7, 1, false},
        {"a person of a still grade", 1, 0, 0, 1, true},
        {"a person the tracker calls still", 1, 0, 7, 0, true},
    };
}
// The alerts a path gives for a case: one when the case passes every filter the module tests.
inline size_t filterCaseAlerts(const FilterCase& c, bool tests_motion) {
    if (c.iaa_type != 1 || c.least_size > 0) return 0;
    return c.motion && tests_motion ? 0 : 1;
}

inline void put32(RuleSpec& s, size_t off, int32_t v) {
    std::memcpy(s.func.data() + off, &v, 4);
}

inline tba_param_t makeParam(int max_alarm, int max_obj) {
    tba_param_t p{};
    p.byte_size = sizeof(tba_param_t);
    p.basic_param.video_info.image.width = kWidth;
    p.basic_param.video_info.image.height = kHeight;
    p.basic_param.video_info.rate = kFps;
    p.cap_param.max_rule_num = 4;
    p.cap_param.max_alarm_num = max_alarm;
    p.cap_param.real_max_alarm_num = max_alarm;
    p.cap_param.max_ot_obj_num = max_obj;
    p.cap_param.max_od_obj_num = max_obj;
    p.cap_param.max_record_frame_num = 15;
    p.cap_param.max_ot_traj_len = 30;
    p.cap_param.max_sub_lib_num = 8;
    p.custom_param.sensity = 5;
    return p;
}

// The engine's objects of a run: one record per live id, each with its attribute history.
class ObjectWorld {
public:
    explicit ObjectWorld(int max_obj)
        : m_objs(static_cast<size_t>(max_obj)),
          m_match(static_cast<size_t>(max_obj)),
          m_pub(static_cast<size_t>(max_obj)) {
        m_pic.width = kWidth;
        m_pic.height = kHeight;
        m_pic.fps = kRate;
        m_store.max_obj_num = max_obj;
        m_store.p_match_flag = m_match.data();
        m_store.p_tba_obj = m_objs.data();
        m_store.pic_v2 = &m_pic;
        m_store.p_pub_rect = m_pub.data();
    }

    // The frame's objects; their public boxes are left unmade (each module converts its own, as
    // when it runs alone) until engineBoxes().
    tba_input_store_t* frame(const std::vector<Track>& tracks) {
        m_store.tba_obj_nr = 0;
        m_store.pub_rect_w = m_store.pub_rect_h = 0;
        for (const Track& t : tracks) {
            if (m_store.tba_obj_nr >= m_store.max_obj_num) break;
            tba_mot_obj& o = m_objs[static_cast<size_t>(m_store.tba_obj_nr++)];
            std::memset(&o, 0, sizeof o);
            o.id = t.id;
            o.base_info.state = t.state;
            o.base_info.rect.ul.x = px(t.cx - t.w / 2);
            o.base_info.rect.ul.y = py(t.cy - t.h / 2);
            o.base_info.rect.lr.x = px(t.cx + t.w / 2);
            o.base_info.rect.lr.y = py(t.cy + t.h / 2);
            if (t.px_rect.lr.x > 0) o.base_info.rect = t.px_rect;
            o.base_info.start_rect =
                (t.given_start || t.px_start.lr.x > 0) ? t.px_start : o.base_info.rect;
            o.base_info.val_traj_len = t.traj_len;
            o.base_info.obj_type = t.type;
            o.base_info.conf = 0.9f;
            o.base_info.motion_status = t.moving;
            o.attr_info.obj_type = t.type;
            o.attr_info.geometry_motion_state = t.grade;
            if (t.calibrated) {
                o.attr_info.truth_w = 50.0f;
                o.attr_info.truth_h = 170.0f;
                o.attr_info.truth_speed = t.truth_speed;
            }
            History& hist = history(t.id);
            o.p_attr_cont_traj = &hist.queue;
            balg_attr_info_t a = o.attr_info;
            loop_queue_push(&hist.queue, &a);
            balg_obj_statu_stat_t& st = o.statistics_info.type_statu_stat.obj_statu_stat;
            hist.frames += 1;
            hist.moving += t.moving;
            st.count = hist.frames;
            st.motion = hist.moving;
            st.still = hist.frames - hist.moving;
            if (t.state == BALG_TBA_OBJ_STATE_DELETED) m_hist.erase(t.id);
        }
        return &m_store;
    }

    // What the engine does once a frame before its modules run: the objects' public boxes, which
    // every module of the frame then reads instead of converting them.
    void engineBoxes() { balg_tba_input_pub_boxes(&m_store); }
    tba_input_store_t* store() { return &m_store; }
    void setForeground(zvivs_alg_fgbg_info_t* fg) { m_store.fgbg_info = fg; }
    // The frame's detections: boxes of the given tracks (public space), bold type = track type.
    void setDetections(const std::vector<Track>& tracks, float conf = 0.9f) {
        m_dets.assign(tracks.size(), zvivs_alg_tba_det_t{});
        for (size_t i = 0; i < tracks.size(); ++i) {
            const Track& t = tracks[i];
            zvivs_alg_tba_det_t& d = m_dets[i];
            d.rect.ul.x = px(t.cx - t.w / 2);
            d.rect.ul.y = py(t.cy - t.h / 2);
            d.rect.lr.x = px(t.cx + t.w / 2);
            d.rect.lr.y = py(t.cy + t.h / 2);
            d.bold_type = t.type;
            d.conf = conf;
            d.id = t.id;
        }
        m_store.p_det_info = m_dets.data();
        m_store.det_nr = static_cast<int32_t>(m_dets.size());
    }
    void setPictureData(uint8_t* luma) { m_pic.buffer_addr1.addr1 = luma; }
    void setPictureSize(int w, int h) {
        m_pic.width = w;
        m_pic.height = h;
    }

private:
    struct History {
        std::vector<uint8_t> data = std::vector<uint8_t>(32 * sizeof(balg_attr_info_t));
        loop_queue_t queue{};
        int frames = 0;
        int moving = 0;
    };
    History& history(int id) {
        auto it = m_hist.find(id);
        if (it == m_hist.end()) {
            auto h = std::make_unique<History>();
            h->queue.stride = sizeof(balg_attr_info_t);
            h->queue.length = 32;
            h->queue.buffer = h->data.data();
            it = m_hist.emplace(id, std::move(h)).first;
        }
        return *it->second;
    }
    std::vector<tba_mot_obj> m_objs;
    std::vector<int32_t> m_match;
    std::vector<zvivs_rect_t> m_pub;
    std::map<int, std::unique_ptr<History>> m_hist;
    std::vector<zvivs_alg_tba_det_t> m_dets;
    zvivs_pic_v2_t m_pic{};
    tba_input_store_t m_store{};
};

// One module instance, set up as the engine sets it up.
class ModuleRun {
public:
    ModuleRun(const char* name, RuleSpec spec, int max_alarm = 8, int max_obj = 64)
        : m_spec(std::move(spec)), m_world(max_obj), m_levels(static_cast<size_t>(max_obj)) {
        m_spec.bind();
        m_param = makeParam(max_alarm, max_obj);
        m_found = GetOperatorFunc(name, &m_op);
    }
    ~ModuleRun() {
        if (m_handle != nullptr) m_op.Destroy(m_handle);
    }
    ModuleRun(const ModuleRun&) = delete;
    ModuleRun& operator=(const ModuleRun&) = delete;

    // A further rule handed to the module after the first, in the order added.
    void addRule(RuleSpec spec) {
        m_more.push_back(std::make_unique<RuleSpec>(std::move(spec)));
        m_more.back()->bind();
    }
    // The rule addRule added last, as the module will be handed it.
    zvivs_rule_cfg_t& lastRule() { return m_more.back()->rule; }

    // 0, or the status of the failing step. The heap is the size the module asks for, less
    // heap_short bytes, placed `misalign` bytes (below 32) past a 32-byte boundary and filled
    // with `fill`; the bytes behind it are filled with kGuard (heapIntact() checks them).
    int32_t create(uint32_t heap_short = 0, uint32_t misalign = 0, uint8_t fill = 0) {
        if (m_found != 0) return m_found;
        m_rules.assign(1, &m_spec.rule);
        for (const auto& more : m_more) m_rules.push_back(&more->rule);
        m_sub.rule_nr = static_cast<int32_t>(m_rules.size());
        m_sub.pp_rules = m_rules.data();
        m_sub.p_tba_param = &m_param;
        m_sub.p_mem_cfg = &m_mem;
        const int32_t q = m_op.Control(nullptr, ZVIVS_ALG_CMD_MEM, &m_sub);
        if (q != 0) return q;
        m_answer = m_mem.heap_size;
        m_mem.heap_size = heap_short < m_answer ? m_answer - heap_short : 0;
        m_heap.assign(static_cast<size_t>(m_answer) + 64 + kGuardBytes, kGuard);
        const auto at = reinterpret_cast<uintptr_t>(m_heap.data());
        m_mem.heap_addr = m_heap.data() + ((32 - at % 32) % 32) + misalign % 32;
        std::memset(m_mem.heap_addr, fill, m_mem.heap_size);
        return m_op.Create(&m_handle, &m_sub, nullptr);
    }
    // The heap size the module asked for (command 3).
    uint32_t heapAnswer() const { return m_answer; }
    // No byte behind the heap was written.
    bool heapIntact() const {
        const auto* end = static_cast<const uint8_t*>(m_mem.heap_addr) + m_mem.heap_size;
        for (const uint8_t* p = end; p < m_heap.data() + m_heap.size(); ++p)
            if (*p != kGuard) return false;
        return true;
    }

    // A frame of the module alone, or (engine_boxes) as one of the engine's modules, handed the
    // public boxes the engine makes once a frame for all of them.
    int32_t frame(const std::vector<Track>& tracks, bool engine_boxes = false) {
        prepare(tracks, engine_boxes);
        return process();
    }
    // A frame in two halves: the engine's records of the objects, then the module's work on them.
    void prepare(const std::vector<Track>& tracks, bool engine_boxes = false) {
        m_in.p_tba_input = m_world.frame(tracks);
        if (engine_boxes) m_world.engineBoxes();
    }
    int32_t process() {
        m_in.p_debug_param = &m_param.debug_param;
        m_out.result = &m_result;
        m_out.p_obj_level = m_levels.data();
        m_out.obj_level_nr = 0;
        m_result.alert_nr = 0;
        return m_op.Process(m_handle, &m_in, &m_out);
    }

    int32_t control(int32_t cmd, void* param) { return m_op.Control(m_handle, cmd, param); }

    int alerts() const { return m_result.alert_nr; }
    const zvivs_alert_info_t& alert(int i) const { return m_result.alert_info_ptr[i]; }
    uint32_t status(int i) const {
        return static_cast<const zvivs_iaa_func_head_t*>(alert(i).function_info_ptr[0])->status;
    }
    int alertId(int i) const { return static_cast<int>(alert(i).obj_info[0]->id); }
    const rule_lib_output& output() const { return m_out; }
    void* handle() { return m_handle; }
    tba_param_t& param() { return m_param; }
    RuleSpec& spec() { return m_spec; }
    std::vector<uint8_t>& heap() { return m_heap; }
    size_t heapSize() const { return m_mem.heap_size; }
    const void* heapAddr() const { return m_mem.heap_addr; }
    ObjectWorld& world() { return m_world; }

private:
    RuleSpec m_spec;
    ObjectWorld m_world;
    tba_param_t m_param{};
    BalgTbaOperatorFunc m_op{};
    int32_t m_found = -1;
    static constexpr uint8_t kGuard = 0xA5;
    static constexpr size_t kGuardBytes = 256;
    std::vector<std::unique_ptr<RuleSpec>> m_more;
    std::vector<zvivs_rule_cfg_t*> m_rules;
    uint32_t m_answer = 0;
    sub_lib_param m_sub{};
    zvivs_tba_mem_cfg_t m_mem{};
    std::vector<uint8_t> m_heap;
    void* m_handle = nullptr;
    rule_lib_input m_in{};
    rule_lib_output m_out{};
    zvivs_alg_tba_output_t m_result{};
    std::vector<rule_lib_obj_level> m_levels;
};

}  // namespace rulestest
