// Shared pieces of the event-plugin tests: a scripted plugin class, rule and picture records, and
// the rule engine's creation record.
#pragma once

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "plugins/ids/events/EventPlugin.h"

namespace eptest {

// A plugin whose verdicts a test scripts; it counts its instances and what it was given.
struct ScriptedPlugin : EventPlugin {
    static std::function<int32_t(const EventPluginInput&, EventPluginOutput&)> script;
    static int32_t create_result;
    static int32_t live;
    static int32_t last_control_cmd;
    static void* last_control_param;
    static std::vector<zvpipe_od_obj_t> seen;
    static void Reset();

    ScriptedPlugin() { ++live; }
    ~ScriptedPlugin() override { --live; }
    int32_t Create(const zvpipe_create_tba_tag*, ZVIVS_SDK_Utils_MemHndl,
                   const nlohmann::json& content) override {
        content_ = content;
        parse_func_type(&func_type_);
        return create_result;
    }
    int32_t Process(const EventPluginInput& in, EventPluginOutput& out) override {
        seen.assign(in.pipe_od->obj, in.pipe_od->obj + in.pipe_od->num);
        return script ? script(in, out) : 0;
    }
    int32_t Control(int32_t cmd, void* param) override {
        last_control_cmd = cmd;
        last_control_param = param;
        return 0;
    }
    int32_t Destroy() override { return 0; }
    int32_t FuncType() const { return func_type_; }
    const nlohmann::json& Content() const { return content_; }
};

// Registers a class under a name for one scope and puts back what was there.
class ScopedRegistration {
public:
    ScopedRegistration(std::string name, InstanceFactory::Creator creator)
        : m_name(std::move(name)) {
        m_previous = InstanceFactory::Register(m_name, creator);
    }
    ~ScopedRegistration() {
        if (m_previous != nullptr)
            InstanceFactory::Register(m_name, m_previous);
        else
            InstanceFactory::Unregister(m_name);
    }

private:
    std::string m_name;
    InstanceFactory::Creator m_previous = nullptr;
};

inline EventPlugin* makeScripted() {
    return new ScriptedPlugin();
}

// One region rule with its own base and function information.
struct Rule {
    zvivs_rule_cfg_info_t rule{};
    zvivs_alert_region_info_t base{};
    uint8_t func[512] = {};
    zvivs_rule_func_ext_info_t ext{};
    zvivs_rule_func_ext_db_t db[12] = {};

    explicit Rule(uint32_t id = 1, uint32_t func_type = 65538, uint32_t rule_type = 1) {
        rule.byte_size = 224;
        rule.rule_id = id;
        rule.type = rule_type;
        rule.rule_en = 1;
        rule.function_nr = 1;
        rule.alarm_pos = 4;
        rule.camera_id = 3;
        rule.word104 = 9;
        base.word0 = 160;
        base.alert_region.point_num = 4;
        for (int i = 0; i < 4; ++i)
            base.alert_region.points[i] = {static_cast<int16_t>(i * 100),
                                           static_cast<int16_t>(i * 50)};
        rule.base_info = &base;
        auto* head = reinterpret_cast<zvivs_iaa_func_head_t*>(func);
        head->byte_size = 308;
        head->func_type = func_type;
        head->func_en = 1;
        head->status = 7;
        for (int i = 20; i < 308; ++i) func[i] = static_cast<uint8_t>(i);
        rule.function_info_ptr[0] = func;
        ext.byte_size = 256;
        ext.word4 = 5;
        ext.db_info = db;
        rule.function_info_ext = nullptr;
    }
    Rule(const Rule&) = delete;
};

struct Picture {
    zvivs_pic_v2_t pic{};
    std::vector<uint8_t> data;
    Picture(int32_t w, int32_t h, int32_t stride = 0, int32_t cs = 12) {
        if (stride == 0) stride = w;
        data.assign(static_cast<size_t>(stride) * h * 3 / 2, 16);
        pic.width = w;
        pic.height = h;
        pic.stride = stride;
        pic.uv_stride = stride;
        pic.color_space = cs;
        pic.camera_id = 4;
        pic.index = 77;
        pic.buffer_addr1.addr1 = data.data();
        pic.buffer_addr1.addr2 = data.data() + static_cast<size_t>(stride) * h;
    }
};

// The rule engine's creation record with every pointer the operator needs.
struct TbaRecord {
    zvivs_platform_config_t plat{};
    zvivs_alg_scene_info_t scene{};
    zvpipe_create_base_t base{};
    zvpipe_tba_capability_t cap{};
    zvpipe_create_tba_tag tba{};
    std::string model_dir;

    TbaRecord(const std::string& dir, int32_t depth, int32_t alarms, int32_t rules)
        : model_dir(dir) {
        plat.byte_size = 112;
        plat.device[1] = 1;
        base.byte_size = 128;
        base.max_frame_depth = depth;
        base.max_obj_num = alarms;
        base.model_path = const_cast<char*>(model_dir.c_str());
        base.platform_config_ptr = &plat;
        base.scene = &scene;
        cap.byte_size = 128;
        cap.max_ruleno = rules;
        cap.max_alarmno = alarms;
        tba.byte_size = 128;
        tba.base = &base;
        tba.pcapability = &cap;
    }
};

}  // namespace eptest
