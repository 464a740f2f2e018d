// The contract between the event-plugin operator ("pelk_rejudge") and the event plugins that
// re-judge a frame's alarms: the plugin base class, the records of one call, the capability the
// operator derives at creation, and the registry that creates a plugin by its class name.
//
// Per frame the operator hands the plugin the picture, the detection list (pixels, 1..max_alarm_num
// objects) and the rule set, and a rows x cols result matrix (rows = rules, cols = objects, row
// major, zeroed). The plugin sets `filter` non-zero for an object it judges a false alarm under a
// rule and may attach attribute records (allocated with ZVIVS_SDK_MemCalloc; each pointer in one
// result only; the published event owns them from then on). An object with a non-zero filter but
// a non-null attr[0] is still published.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "plugins/common/os/zvivs_utils_mem.h"
#include "plugins/ids/business/IdsCreateRecords.h"
#include "plugins/ids/host/ZvpipeRecords.h"

#define EVENT_PLUGIN_ATTR_MAX (16)

// The process-wide debug switches (console word "event_plugin"); the operator passes each
// plugin its own copy taken at the start of every frame.
struct EventPluginDebugParam {
    int32_t time_e;     // per-frame timing lines
    int32_t input_e;    // 1 detection list, 2 rules, 4 one NV12 alarm dump
    int32_t param_e;    // plugins: 1 their parameters, 2 their configuration document
    int32_t feature_e;  // plugins: feature dumps
    int32_t output_e;   // result matrix and published alerts
    int32_t reserved[12];
};
static_assert(sizeof(EventPluginDebugParam) == 17 * 4, "17 words");

// The size filter every plugin may read from "param"."size_filter".
struct EventPluginSizeFilter {
    int32_t mode;
    int32_t method;
    int32_t min_w;
    int32_t min_h;
    int32_t max_w;
    int32_t max_h;
};

struct EventPluginCap {
    int32_t batch_size;      // at most 32
    int32_t max_que_length;  // event records in the pool, 1..128
    int32_t max_alarm_num;   // objects per frame, 1..300
    int32_t max_rule_num;    // rules per frame, 1..16
};

struct EventPluginInput {
    const zvivs_pic_v2_t* pic_v2;
    const zvpipe_output_od_t* pipe_od;
    const zvivs_rule_setrule_t* rules;
    const EventPluginDebugParam* debug;
};

struct EventPluginResult {
    int32_t filter;  // 0 keeps the object for the rule
    zvivs_obj_attr_t* attr[EVENT_PLUGIN_ATTR_MAX];
    int32_t attr_num;
};

struct EventPluginOutput {
    int32_t rows;                           // rules
    int32_t cols;                           // objects
    std::vector<EventPluginResult> output;  // element r * cols + c; size stays rows * cols
};

class EventPlugin {
public:
    virtual ~EventPlugin() = default;
    // ptba_param: the rule engine's creation record; content: the parsed "event_plugin.json" (or
    // the built-in default). Copy content into content_ first, then read the parameters.
    virtual int32_t Create(const zvpipe_create_tba_tag* ptba_param, ZVIVS_SDK_Utils_MemHndl hMem,
                           const nlohmann::json& content) = 0;
    virtual int32_t Process(const EventPluginInput& input, EventPluginOutput& output) = 0;
    // 6018 (feature comparison handle) and 6019 (feature extraction handle), forwarded unchanged.
    virtual int32_t Control(int32_t cmd, void* param) = 0;
    virtual int32_t Destroy() = 0;

    // "param"."func_type" (a number; default 1). Always 0.
    int32_t parse_func_type(int32_t* func_type) const;
    // "param"."size_filter" {filter_mode, filter_method, filter_rect [[w, h], [w, h]]}; default 0s.
    int32_t parse_size_filter(EventPluginSizeFilter* size_filter) const;

protected:
    // What every Create starts with: content into content_, then size_filter_ and func_type_
    // read from it.
    void take_content(const nlohmann::json& content);

    nlohmann::json content_;
    int32_t func_type_ = 1;
    EventPluginSizeFilter size_filter_{};
};

// Control commands the operator forwards to its plugin.
#define ZVPIPE_CMD_TBA_SET_QBIC_HANDLE (6018)
#define ZVPIPE_CMD_TBA_UPDATE_EXTRACT_FEATURE_HANDLE (6019)
// Video information, which the business sends to every rule-engine operator when a camera's
// picture format changes.
#define ZVPIPE_CMD_TBA_UPDATE_VIDEO_INFO (15)

// Process-wide registry of the event-plugin classes by class name. Only plugins are entered here
// (the model zoo's classes are not), so a name always yields an EventPlugin.
class InstanceFactory {
public:
    using Creator = EventPlugin* (*)();
    // Enters or replaces the creator; returns the one it replaced (null if none).
    static Creator Register(const std::string& name, Creator creator);
    // Removes a name (tests put back what they replaced with Register).
    static void Unregister(const std::string& name);
    // A new instance, or null after "%s can not find instance for name %s\n" on "pelk_rejudge".
    static EventPlugin* CreateInstance(const std::string& name);
    static std::vector<std::string> Names();
};

// A plugin file registers its class with
//     EVENT_PLUGIN_REGISTER(TextAlarm)
// at namespace scope (it defines EventPluginRegister_TextAlarm()), and gets one entry X(TextAlarm)
// in the EVENT_PLUGIN_CLASSES list of src/EventPluginTable.cpp, which the operator runs once
// before its first creation (a static library drops files whose only use is a static initialiser).
#define EVENT_PLUGIN_REGISTER(Class)                                                     \
    void EventPluginRegister_##Class() {                                                 \
        InstanceFactory::Register(#Class, []() -> EventPlugin* { return new Class(); }); \
    }

// Enters every built-in plugin class once per process (thread-safe).
void RegisterBuiltinEventPlugins();
