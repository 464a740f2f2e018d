// The event-plugin operator: creation of its block (handle, event pool, guard), the plugin chosen
// by configuration, per-frame re-judging into a pipe event, control and destruction.
#include "plugins/ids/events/EventPluginOperator.h"

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "plugins/common/os/zvivs_mem_alloc.h"
#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/common/os/zvivs_sdk_debug.h"
#include "plugins/common/zoo/Conversions.h"
#include "plugins/common/zoo/ZooMem.h"
#include "plugins/ids/events/EventPluginDebug.h"
#include "plugins/ids/events/EventPluginLog.h"
#include "plugins/ids/events/EventPluginUtils.h"

namespace {

constexpr int32_t kTmpOdMax = 100;
constexpr int32_t kCustomAttr = 152;
constexpr int32_t kNestedObject = 4097;

// Input-name suffix -> record type name.
const std::map<std::string, std::string>& zvpipe_name_types() {
    static const std::map<std::string, std::string> t = {{"frame", "zvivs_pic_v2_t"},
                                                         {"od_out", "zvpipe_output_od_t"},
                                                         {"rule_cfg", "zvivs_rule_cfg_t"},
                                                         {"tba_out", "zvpipe_event_t"}};
    return t;
}

uint64_t align32(uint64_t p) {
    return (p + 31u) & ~static_cast<uint64_t>(31u);
}

int16_t to1024(int32_t v, int32_t d) {
    return static_cast<int16_t>(d == 0 ? 0 : v * 1024 / d);
}
int16_t fromRel(int32_t v, int32_t d) {
    return static_cast<int16_t>(v * d / 1024);
}

void freeAttrs(zvivs_obj_attr_t** attr, int32_t n) {
    for (int32_t i = 0; i < n && i < EVENT_PLUGIN_ATTR_MAX; ++i) {
        if (attr[i] != nullptr) ZVIVS_SDK_MemFree(attr[i]);
        attr[i] = nullptr;
    }
}

// Attributes of results the event does not publish would be lost: they are freed here.
void freeUnpublished(EventPluginOutput& out, bool all) {
    for (EventPluginResult& r : out.output) {
        if (all || (r.filter != 0 && r.attr[0] == nullptr))
            freeAttrs(r.attr, EVENT_PLUGIN_ATTR_MAX);
    }
}

void releaseObject(zvivs_pub_obj_info_t* o) {
    if (o == nullptr) return;
    freeAttrs(o->attr_data, o->attr_num);
    o->attr_num = 0;
}

struct release_pipe_event {
    ZVIVS_SDK_Osa_QueHndl que;
    void operator()(void* p) const {
        auto* ev = static_cast<zvpipe_event_t*>(p);
        for (int32_t i = 0; i < ev->alert_nr; ++i) {
            zvivs_alert_info_t& a = ev->alert_info_ptr[i];
            plugin_utils_release_vlm_func(
                static_cast<zvivs_iaa_vlm_func_t*>(a.function_info_ptr[0]));
            if (a.rule != nullptr)
                plugin_utils_release_vlm_func(
                    static_cast<zvivs_iaa_vlm_func_t*>(a.rule->function_info_ptr[0]));
            for (int32_t k = 0; k < a.obj_nr && k < ZVIVS_ALERT_OBJ_MAX; ++k)
                releaseObject(a.obj_info[k]);
            for (int32_t k = 0; k < a.obj_nr_ext && a.obj_info_ext != nullptr; ++k)
                releaseObject(a.obj_info_ext[k]);
        }
        ev->alert_nr = 0;
        const int32_t rc = ZVIVS_SDK_Osa_QuePut(que, ev, ZVIVS_SDK_WAIT_FOREVER);
        if (rc != 0)
            EP_LOGE("%s return error! code:%d\n",
                    "ZVIVS_SDK_Osa_QuePut(que_hdl, result, OSA_TIMEOUT_FOREVER)", rc);
    }
};

double nowMs() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void costLine(const char* label, double* mark, int32_t objects) {
    const double now = nowMs();
    std::printf("%s :\t\tcost = %.3f ms\n", label, (now - *mark) / (objects > 0 ? objects : 1));
    *mark = now;
}

int32_t parse_json_content(const char* model_path, nlohmann::json& content) {
    const std::string path = std::string(model_path) + "/event_plugin.json";
    std::ifstream in(path);
    if (!in.is_open()) {
        std::printf("[parse_json_content]Failed to open file: default json content: \n");
        std::printf("%s\n", content.dump(4).c_str());
        return 0;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    in.close();
    nlohmann::json parsed;
    try {
        parsed = nlohmann::json::parse(ss.str(), nullptr, true, false);
    } catch (const nlohmann::json::exception& e) {
        std::cerr << "Error parsing JSON: " << e.what() << std::endl;
        return EVENT_PLUGIN_EFAIL;
    }
    content = std::move(parsed);
    std::printf("[event_plugin]Complete JSON content:\n%s\n", content.dump(4).c_str());
    return 0;
}

int32_t event_plugin_create(EventPlugin** out, const zvpipe_create_tba_tag* ptba_param,
                            ZVIVS_SDK_Utils_MemHndl hMem) {
    nlohmann::json content = {{"name", "event_plugin.config"},
                              {"version", "2.0.0"},
                              {"info", "defaultcode"},
                              {"alg_type", "RejudgeClipV2"},
                              {"param", {{"func_type", 1}}}};
    const int32_t rc = parse_json_content(ptba_param->base->model_path, content);
    if (rc != 0) {
        EP_LOGE("%s return error! code:%d\n",
                "parse_json_content(ptba_param->base->model_path, content)", rc);
        return EVENT_PLUGIN_EFAIL;
    }
    std::string alg_type = "RejudgeClipV2";
    if (content.is_null()) {
        std::printf("content is nullptr\n");
    } else if (content.is_object() && content.contains("alg_type")) {
        const nlohmann::json& t = content["alg_type"];
        EP_CHECK(t.is_string(), "(content[\"alg_type\"].is_string())",
                 "event_plugin alg_type must be a string", -15);
        alg_type = t.get<std::string>();
    }
    std::printf("[event_plugin]alg_type: %s\n", alg_type.c_str());
    EventPlugin* plugin = InstanceFactory::CreateInstance(alg_type);
    EP_CHECK(plugin != nullptr, "(event_plugin != NULL)", "event_plugin  is null", -15);
    const int32_t created = plugin->Create(ptba_param, hMem, content);
    if (created < 0) {
        EP_LOGE("%s return error! code:%d\n", "event_plugin->Create(ptba_param, hMem, content)",
                created);
        plugin->Destroy();
        delete plugin;
        return created;
    }
    *out = plugin;
    return 0;
}

int32_t event_plugin_destroy(EventPlugin* plugin) {
    if (plugin == nullptr) return 0;
    EP_CALL("event_plugin->Destroy()", plugin->Destroy());
    delete plugin;
    return 0;
}

int32_t event_plugin_create_que_handle(ZVIVS_SDK_Osa_QueHndl* que, int32_t length,
                                       const char* name) {
    ZVIVS_SDK_Osa_QueAttr attr;
    std::memset(&attr, 0, sizeof(attr));
    attr.capacity = static_cast<uint32_t>(length);
    std::snprintf(attr.name, sizeof(attr.name), "%s", name);
    attr.debug = 1;
    EP_CALL("ZVIVS_SDK_Osa_QueCreate(pp_que_handle, &quePrm)", ZVIVS_SDK_Osa_QueCreate(que, &attr));
    if (*que != nullptr)
        std::printf("BALG event_plugin output queue lenght:%d\n",
                    static_cast<int32_t>(ZVIVS_SDK_Osa_QueGetSize(*que)));
    return 0;
}

// Frees what a Create built before it failed.
void teardown(EventPluginOperatorHandle* h, ZVIVS_SDK_Utils_MemHndl hMem, void* block) {
    if (h != nullptr) {
        if (h->out_que_hdl != nullptr) ZVIVS_SDK_Osa_QueDelete(h->out_que_hdl);
        if (h->event_plugin != nullptr) event_plugin_destroy(h->event_plugin);
    }
    ZVIVS_SDK_Utils_Mem_FreeCpu(hMem, block);
    ZVIVS_SDK_Utils_Mem_Delete(hMem);
}

int32_t dereference_pelk_input(const zvivs_pic_v2_t** pic_v2, const zvpipe_output_od_t** pipe_od,
                               const zvivs_rule_setrule_t** rules,
                               const zvpipe_event_t** event_info,
                               const zvpipe::OperatorFrame& frame) {
    for (const auto& entry : frame) {
        const std::string& name = entry.first;
        const size_t dot = name.rfind('.');
        if (dot == std::string::npos) continue;
        const std::string suffix = name.substr(dot + 1);
        const auto it = zvpipe_name_types().find(suffix);
        if (it == zvpipe_name_types().end()) {
            EP_LOGE("not find %s from zvpipe_name_types! \n", suffix.c_str());
            return EVENT_PLUGIN_EPARAM;
        }
        const std::string& type = it->second;
        void* p = entry.second.get();
        if (type == "zvivs_pic_v2_t")
            *pic_v2 = static_cast<const zvivs_pic_v2_t*>(p);
        else if (type == "zvpipe_output_od_t")
            *pipe_od = static_cast<const zvpipe_output_od_t*>(p);
        else if (type == "zvivs_rule_cfg_t")
            *rules = static_cast<const zvivs_rule_setrule_t*>(p);
        else if (type == "zvpipe_event_t")
            *event_info = static_cast<const zvpipe_event_t*>(p);
        else {
            EP_LOGE(
                "input_type_name is not zvivs_pic_v2_t or zvpipe_output_od_t or "
                "zvpipe_output_mot_fused_t!\n");
            return EVENT_PLUGIN_EPARAM;
        }
    }
    return 0;
}

int32_t full_fill_pipe_od_type_by_alert_info(zvpipe_output_od_t* od, const zvpipe_event_t*,
                                             const zvivs_pub_obj_info_t* o, int32_t w, int32_t h) {
    if (o == nullptr) {
        EP_LOGE(" %s failed. %s\n", "(p_obj_info != NULL)",
                "full_fill_pipe_od_type_by_alert_info object is null");
        return EVENT_PLUGIN_EFAIL;
    }
    if (od->num >= kTmpOdMax) {
        EP_LOGE(" %s failed. %s\n", "(pipe_od->num < 100)",
                "the alerts carry more than 100 objects");
        return EVENT_PLUGIN_EFAIL;
    }
    zvpipe_od_obj_t& d = od->obj[od->num];
    std::memset(&d, 0, sizeof(d));
    d.byte_size = sizeof(zvpipe_od_obj_t);
    d.rect.ul.x = fromRel(o->rect[0], w);
    d.rect.ul.y = fromRel(o->rect[1], h);
    d.rect.lr.x = fromRel(o->rect[2], w);
    d.rect.lr.y = fromRel(o->rect[3], h);
    d.detect_id = static_cast<int32_t>(o->id);
    const zvivs_pub_obj_info_t* nested = nullptr;
    for (int32_t a = 0; a < o->attr_num && a < ZVIVS_OBJ_ATTR_MAX; ++a) {
        const zvivs_obj_attr_t* attr = o->attr_data[a];
        if (attr == nullptr || attr->attrType != kCustomAttr) continue;
        const auto* base = reinterpret_cast<const uint8_t*>(attr);
        int32_t dataType = 0, dataNr = 0;
        std::memcpy(&dataType, base + 12, 4);
        std::memcpy(&dataNr, base + 24, 4);
        std::memcpy(&nested, base + 16, sizeof(nested));
        if (dataNr != 0 && dataType == kNestedObject && nested != nullptr) break;
        nested = nullptr;
    }
    if (nested != nullptr) {
        d.type = base_conver_pubtype_to_algtype(nested->type);
        d.sub_type = nested->sub_type;
        d.conf = static_cast<float>(nested->conf) / 100.0f;
    } else {
        d.type = o->type;
        d.sub_type = o->sub_type;
        d.conf = static_cast<float>(o->conf) / 100.0f;
    }
    ++od->num;
    return 0;
}

int32_t build_zvpipeod_input(const zvpipe_output_od_t** pipe_od, const zvpipe_event_t* event_info,
                             const zvivs_pic_v2_t* pic, zvpipe_output_od_t* tmp) {
    if (*pipe_od != nullptr) {
        if ((*pipe_od)->num < 1) {
            EP_LOGE("pipe_od->num < 1\n");
            return EVENT_PLUGIN_EFAIL;
        }
        return 0;
    }
    EP_CHECK(event_info != nullptr, "(pipe_od != NULL || event_info != NULL)",
             "EventPlugin_Operator_Process pipe_od is NULL \n", -15);
    if (event_info->alert_info_ptr == nullptr || event_info->alert_nr <= 0) {
        EP_LOGE("event_info->od_info_ptr == NULL or vent_info->alert_nr <= 0\n");
        return EVENT_PLUGIN_EFAIL;
    }
    tmp->num = 0;
    for (int32_t i = 0; i < event_info->alert_nr; ++i) {
        const zvivs_alert_info_t& a = event_info->alert_info_ptr[i];
        if (a.obj_nr >= 1) {
            for (int32_t k = 0; k < a.obj_nr && k < ZVIVS_ALERT_OBJ_MAX; ++k)
                if (full_fill_pipe_od_type_by_alert_info(tmp, event_info, a.obj_info[k], pic->width,
                                                         pic->height) != 0)
                    return EVENT_PLUGIN_EFAIL;
        } else if (a.obj_nr_ext >= 1 && a.obj_info_ext != nullptr) {
            for (int32_t k = 0; k < a.obj_nr_ext; ++k)
                if (full_fill_pipe_od_type_by_alert_info(tmp, event_info, a.obj_info_ext[k],
                                                         pic->width, pic->height) != 0)
                    return EVENT_PLUGIN_EFAIL;
        } else {
            EP_LOGE("obj_nr <= 0 and obj_nr_ext <= 0\n");
            return EVENT_PLUGIN_EFAIL;
        }
    }
    *pipe_od = tmp;
    return 0;
}

void convert_pipeod_to_pubobj(int32_t w, int32_t h, const zvpipe_od_obj_t& d,
                              const EventPluginResult& r, zvivs_pub_obj_info_t* o) {
    std::memset(o, 0, sizeof(*o));
    o->byte_size = sizeof(zvivs_pub_obj_info_t);
    o->id = static_cast<uint32_t>(d.detect_id);
    o->rect[0] = to1024(d.rect.ul.x, w);
    o->rect[1] = to1024(d.rect.ul.y, h);
    o->rect[2] = to1024(d.rect.lr.x, w);
    o->rect[3] = to1024(d.rect.lr.y, h);
    o->type = base_conver_algtype_to_pubtype(static_cast<uint32_t>(d.type), -999);
    o->state = 2;
    o->conf = static_cast<int32_t>(d.conf * 100.0f);
    o->sub_type = d.sub_type;
    const int32_t n =
        r.attr_num < 0 ? 0
                       : (r.attr_num > EVENT_PLUGIN_ATTR_MAX ? EVENT_PLUGIN_ATTR_MAX : r.attr_num);
    for (int32_t i = 0; i < n; ++i) o->attr_data[i] = r.attr[i];
    o->attr_num = n;
}

int32_t trans_output(const EventPluginInput& in, EventPluginOutput& out, zvpipe_event_t* ev,
                     const EventPluginOperatorHandle* h) {
    EP_CHECK(out.cols == in.pipe_od->num,
             "(event_plugin_output.cols == event_plugin_input.pipe_od->num)",
             "event_plugin_output.cols != event_plugin_input.pipe_od->num", -15);
    EP_CHECK(out.rows == in.rules->num,
             "(event_plugin_output.rows == event_plugin_input.rules->num)",
             "event_plugin_output.rows != event_plugin_input.rules->num", -15);
    EP_CHECK(out.output.size() == static_cast<size_t>(out.rows) * static_cast<size_t>(out.cols),
             "(event_plugin_output.output.size() == rows * cols)",
             "event_plugin_output.output size changed", -15);
    ev->byte_size = EP_EVENT_BYTES;
    ev->kind = 5;
    ev->alert_nr = 0;
    const int32_t w = in.pic_v2->width;
    const int32_t hgt = in.pic_v2->height;
    std::vector<int32_t> keep;
    for (int32_t i = 0; i < out.rows; ++i) {
        keep.clear();
        for (int32_t j = 0; j < out.cols; ++j) {
            const EventPluginResult& r = out.output[static_cast<size_t>(i) * out.cols + j];
            if (r.filter == 0 || r.attr[0] != nullptr) keep.push_back(j);
        }
        if (keep.empty()) continue;
        zvivs_alert_info_t& a = ev->alert_info_ptr[ev->alert_nr];
        a.word0 = EP_ALERT_BYTES;
        a.alarm = 1;
        a.word176 = 0;
        a.word180 = 0;
        a.reserved2 = 0;
        std::memset(a.reserved3, 0, 4);
        const zvivs_rule_cfg_info_t& rule = in.rules->rule[i];
        EP_CALL("plugin_utils_copy_rule(alert_info->rule, &rules->rule[i])",
                plugin_utils_copy_rule(a.rule, &rule));
        const uint32_t ft =
            static_cast<const zvivs_func_info_head_t*>(rule.function_info_ptr[0])->func_type;
        EP_CALL(
            "plugin_utils_copy_func(alert_info->function_info_ptr[0], rule->function_info_ptr[0], "
            "func_type)",
            plugin_utils_copy_func(a.function_info_ptr[0], rule.function_info_ptr[0], ft));
        a.function_nr = 1;
        if (keep.size() == 1) {
            a.obj_nr = 1;
            a.obj_nr_ext = 0;
            const size_t j = static_cast<size_t>(keep[0]);
            convert_pipeod_to_pubobj(w, hgt, in.pipe_od->obj[j],
                                     out.output[static_cast<size_t>(i) * out.cols + j],
                                     a.obj_info[0]);
        } else {
            a.obj_nr = 0;
            a.obj_nr_ext = 0;
            for (size_t k = 0; k < keep.size(); ++k) {
                const size_t j = static_cast<size_t>(keep[k]);
                convert_pipeod_to_pubobj(w, hgt, in.pipe_od->obj[j],
                                         out.output[static_cast<size_t>(i) * out.cols + j],
                                         a.obj_info_ext[k]);
                a.obj_nr_ext = static_cast<int32_t>(k + 1);
            }
        }
        ++ev->alert_nr;
    }
    plugin_debug_alert_obj_info(ev->alert_info_ptr, ev->alert_nr, h->debug.output_e);
    return 0;
}

int32_t convert_output_to_pelk(zvpipe::OperatorFrameList& outputs, const EventPluginInput& in,
                               EventPluginOutput& out, EventPluginOperatorHandle* h) {
    void* got = nullptr;
    EP_CALL(
        "ZVIVS_SDK_Osa_QueGet(pelk_rejdge_hd->out_que_hdl, (void**)&pipe_event, "
        "OSA_TIMEOUT_FOREVER)",
        ZVIVS_SDK_Osa_QueGet(h->out_que_hdl, &got, ZVIVS_SDK_WAIT_FOREVER));
    // From here on the record goes back to the queue through its payload, whatever happens.
    std::shared_ptr<void> payload(got, release_pipe_event{h->out_que_hdl});
    auto* ev = static_cast<zvpipe_event_t*>(got);
    ev->alert_nr = 0;
    const int32_t rc = trans_output(in, out, ev, h);
    if (rc != 0) {
        EP_LOGE("%s return error! code:%d\n",
                "trans_output(event_plugin_input, event_plugin_output, pipe_event)", rc);
        // Alerts filled so far own their attributes (freed with the record); the rest are freed
        // here.
        freeUnpublished(out, false);
        return rc;
    }
    freeUnpublished(out, false);
    if (!outputs.empty())
        for (auto& entry : outputs[0]) entry.second = payload;
    return 0;
}

}  // namespace

int32_t EventPlugin_Operator_Init() {
    std::printf("[%s] call %s\n", EVENT_PLUGIN_MODULE, "EventPlugin_Operator_Init");
    return 0;
}

int32_t EventPlugin_Operator_DeInit() {
    std::printf("[%s] call %s\n", EVENT_PLUGIN_MODULE, "EventPlugin_Operator_DeInit");
    return 0;
}

int32_t EventPlugin_Operator_Create(void** handle, void* param) {
    RegisterBuiltinEventPlugins();
    const auto* ptba_param = static_cast<const zvpipe_create_tba_tag*>(param);
    EP_CHECK(param != nullptr && handle != nullptr, "(param != NULL)",
             "EventPlugin_Operator_Create input param is null", -15);
    EP_CHECK(ptba_param->base != nullptr, "(ptba_param->base!=NULL)",
             "EventPlugin_Operator_Create ptba_param->base is null\n", -15);
    EP_CHECK(ptba_param->base->platform_config_ptr != nullptr,
             "(ptba_param->base->platform_config_ptr!=NULL)",
             "EventPlugin_Operator_Create ptba_param->base->platform_config_ptr is null\n", -15);
    EP_CHECK(ptba_param->base->model_path != nullptr, "(ptba_param->base->model_path!=NULL)",
             "EventPlugin_Operator_Create ptba_param->base->model_path is null\n", -15);
    EP_CHECK(ptba_param->base->scene != nullptr, "(ptba_param->base->scene!=NULL)",
             "EventPlugin_Operator_Create ptba_param->base->scene is null\n", -15);

    EventPluginCap cap{};
    uint64_t size = 4248;
    int32_t rc = plugin_utils_update_cap(&cap, ptba_param);
    if (rc != 0) {
        EP_LOGE("%s return error! code:%d\n", "plugin_utils_update_cap(&cap, ptba_param)", rc);
        size = 0;
    } else {
        rc = plugin_utils_zvpipe_event_calc(cap.max_que_length, cap.max_alarm_num, cap.max_rule_num,
                                            &size);
        if (rc != 0) {
            EP_LOGE("%s return error! code:%d\n",
                    "plugin_utils_zvpipe_event_calc(cap.max_que_length, cap.max_alarm_num, "
                    "cap.max_rule_num, "
                    "&buf_tmp_use)",
                    rc);
            size = 0;
        }
    }
    size = align32(size) + 4;
    // The block size is a 32-bit count: a pool that does not fit is refused.
    EP_CHECK(rc == 0 && size > 4 && size <= static_cast<uint64_t>(INT32_MAX), "(mem_size >0)",
             "EventPlugin_Operator_Create mem_size >0 error\n", -15);
    const int32_t mem_size = static_cast<int32_t>(size);
    std::printf("[PELK_OPERATOR]malloc_size:(%d)\n", mem_size);

    ZVIVS_SDK_Utils_MemHndl hMem = nullptr;
    void* p_sys_mem = create_mem_handle_and_malloc(&hMem, "pelk_balg_event_plugin", size);
    EP_CHECK(p_sys_mem != nullptr, "p_sys_mem != NULL",
             "create_mem_handle_and_malloc malloc fail!\n", -15);

    uint64_t cursor = align32(reinterpret_cast<uintptr_t>(p_sys_mem));
    auto* h = reinterpret_cast<EventPluginOperatorHandle*>(static_cast<uintptr_t>(cursor));
    h->head_guard = EVENT_PLUGIN_HANDLE_GUARD;
    h->p_sys_mem = p_sys_mem;
    h->mem_size = mem_size;
    h->hMem = hMem;
    cursor += sizeof(EventPluginOperatorHandle);

    auto fail = [&](const char* text, int32_t code) {
        EP_LOGE("%s return error! code:%d\n", text, code);
        teardown(h, hMem, p_sys_mem);
        return code;
    };
    rc = event_plugin_create(&h->event_plugin, ptba_param, hMem);
    if (rc != 0)
        return fail(
            "event_plugin_create((EventPlugin**)&pelk_rejdge_hd->event_plugin, ptba_param, hMem)",
            rc);
    rc = plugin_utils_update_cap(&h->cap, ptba_param);
    if (rc != 0) return fail("plugin_utils_update_cap(&pelk_rejdge_hd->cap, ptba_param)", rc);
    rc = event_plugin_create_que_handle(&h->out_que_hdl, h->cap.max_que_length, "output_que");
    if (rc != 0)
        return fail(
            "event_plugin_create_que_handle(&pelk_rejdge_hd->out_que_hdl, "
            "pelk_rejdge_hd->cap.max_que_length, "
            "\"output_que\")",
            rc);
    if (h->out_que_hdl == nullptr) {
        EP_LOGE(" %s failed. %s\n", "(pelk_rejdge_hd->out_que_hdl != NULL)",
                "event_plugin_create_que_handle pelk_rejdge_hd->out_que_hdl is null\n");
        teardown(h, hMem, p_sys_mem);
        return EVENT_PLUGIN_ECHECK;
    }
    rc = plugin_utils_zvpipe_event_alloc(&h->pipe_event, h->out_que_hdl, h->cap.max_que_length,
                                         h->cap.max_alarm_num, h->cap.max_rule_num, &cursor);
    if (rc != 0)
        return fail(
            "plugin_utils_zvpipe_event_alloc((void**)&pelk_rejdge_hd->pipe_event,pelk_rejdge_hd->"
            "out_que_hdl,"
            "pelk_rejdge_hd->cap.max_que_length, pelk_rejdge_hd->cap.max_alarm_num, "
            "pelk_rejdge_hd->cap.max_rule_num, &buf_tmp_use)",
            rc);
    cursor = align32(cursor);
    h->end_guard = reinterpret_cast<int32_t*>(static_cast<uintptr_t>(cursor));
    *h->end_guard = EVENT_PLUGIN_HANDLE_GUARD;
    cursor += 4;
    rc = base_mem_check(cursor, p_sys_mem, EVENT_PLUGIN_MODULE, mem_size);
    if (rc != 0)
        return fail("base_mem_check(buf_tmp_use, p_sys_mem, ALG_MODULE_NAME, mem_size)", rc);
    std::printf("[%s] creat pelk event_plugin success\n\n", EVENT_PLUGIN_MODULE);
    *handle = h;
    return 0;
}

int32_t EventPlugin_Operator_Process(void* hndl, const zvpipe::OperatorFrameList& inputs,
                                     zvpipe::OperatorFrameList& outputs) {
    EP_CHECK(hndl != nullptr, "(hndl != NULL)",
             "EventPlugin_Operator_Process pelk_rejdge_hd id null", -15);
    auto* h = static_cast<EventPluginOperatorHandle*>(hndl);
    plugin_debug_copy(&h->debug);
    double mark = h->debug.time_e != 0 ? nowMs() : 0.0;
    EP_CHECK(inputs.size() == 1, "(inputs.size() == 1)",
             "EventPlugin_Operator_Process inputs.size is not 1\n", -15);
    EP_CHECK(h->cap.batch_size == 1, "(pelk_rejdge_hd->cap.batch_size == 1)",
             "EventPlugin_Operator_Process pelk_rejdge_hd->cap.batch_size is not 1\n", -15);
    const zvivs_pic_v2_t* pic_v2 = nullptr;
    const zvpipe_output_od_t* pipe_od = nullptr;
    const zvivs_rule_setrule_t* rules = nullptr;
    const zvpipe_event_t* event_info = nullptr;
    if (dereference_pelk_input(&pic_v2, &pipe_od, &rules, &event_info, inputs[0]) != 0) {
        EP_LOGE("%s return error! code:%d\n",
                "dereference_pelk_input(&pic_v2, &pipe_od, &rules, &event_info, inputs)", -2);
        return EVENT_PLUGIN_EPARAM;
    }
    EP_CHECK(pic_v2 != nullptr, "(pic_v2 != NULL)", "EventPlugin_Operator_Process pic_v2 is null\n",
             -15);
    zvpipe_od_obj_t tmpObjs[kTmpOdMax];
    zvpipe_output_od_t pipe_od_tmp;
    std::memset(&pipe_od_tmp, 0, sizeof(pipe_od_tmp));
    pipe_od_tmp.obj = tmpObjs;
    const int32_t built = build_zvpipeod_input(&pipe_od, event_info, pic_v2, &pipe_od_tmp);
    if (built == EVENT_PLUGIN_ECHECK) return EVENT_PLUGIN_ECHECK;
    if (built != 0) {
        EP_LOGE("%s return error! code:%d\n",
                "build_zvpipeod_input(&pipe_od, event_info, pic_v2, &pipe_od_tmp)", -1);
        return EVENT_PLUGIN_EFAIL;
    }
    EP_CHECK(rules != nullptr, "(rules != NULL)", "EventPlugin_Operator_Process rules is NULL\n",
             -15);
    EP_CHECK(rules->num >= 1, "(rules->num >= 1)",
             "EventPlugin_Operator_Process rules num < 1  error\n", -15);
    // The pool has room for one alert per rule up to the rule limit (and the alarm limit).
    EP_CHECK(rules->num <= h->cap.max_rule_num && rules->num <= h->cap.max_alarm_num,
             "(rules->num <= pelk_rejdge_hd->cap.max_rule_num)",
             "EventPlugin_Operator_Process rules num above limit\n", -15);
    EP_CHECK(rules->rule != nullptr, "(rules->rule != NULL)",
             "EventPlugin_Operator_Process rules->rule is NULL\n", -15);
    EP_CHECK(pipe_od->num >= 1, "(pipe_od->num >= 1)",
             "EventPlugin_Operator_Process pipe_od->num < 1 error \n", -15);
    EP_CHECK(pipe_od->num <= h->cap.max_alarm_num,
             "(pipe_od->num <= pelk_rejdge_hd->cap.max_alarm_num)",
             "pipe_od->num <= pelk_rejdge_hd->cap.max_alarm_num error \n", -15);
    EP_CHECK(pipe_od->obj != nullptr, "(pipe_od->obj != NULL)",
             "EventPlugin_Operator_Process pipe_od->obj is NULL\n", -15);
    for (int32_t i = 0; i < rules->num; ++i)
        EP_CHECK(rules->rule[i].function_info_ptr[0] != nullptr,
                 "(rules->rule[i].function_info_ptr[0] != NULL)",
                 "EventPlugin_Operator_Process rule without function info\n", -15);

    plugin_debug_input(pipe_od, pic_v2, rules, h->debug.input_e);
    if (h->debug.time_e != 0) costLine("[EventPlugin] deferinput ", &mark, pipe_od->num);

    EventPluginInput in{pic_v2, pipe_od, rules, &h->debug};
    EventPluginOutput out;
    out.rows = rules->num;
    out.cols = pipe_od->num;
    out.output.assign(static_cast<size_t>(out.rows) * static_cast<size_t>(out.cols),
                      EventPluginResult{});
    const int32_t rc = h->event_plugin->Process(in, out);
    if (rc < 0) {
        EP_LOGE("%s return error! code:%d\n",
                "pelk_rejdge_hd->event_plugin->Process(event_plugin_input, event_plugin_output)",
                rc);
        freeUnpublished(out, true);
        return rc;
    }
    EP_LOGI("rows %d cols %d output.size %d\n", out.rows, out.cols,
            static_cast<int32_t>(out.output.size()));
    if (h->debug.time_e != 0) costLine("[EventPlugin] process    ", &mark, pipe_od->num);
    if (h->debug.output_e != 0 &&
        out.output.size() == static_cast<size_t>(out.rows) * static_cast<size_t>(out.cols)) {
        std::printf("matrix::\n");
        for (int32_t i = 0; i < out.rows; ++i) {
            for (int32_t j = 0; j < out.cols; ++j)
                std::printf("%d ", out.output[static_cast<size_t>(i) * out.cols + j].filter);
            std::printf("\n");
        }
        std::printf("\n");
    }
    const int32_t conv = convert_output_to_pelk(outputs, in, out, h);
    if (conv != 0) {
        EP_LOGE("%s return error! code:%d\n",
                "convert_output_to_pelk(outputs, event_plugin_input, event_plugin_output, "
                "pelk_rejdge_hd)",
                conv);
        return conv;
    }
    if (h->debug.time_e != 0) costLine("[EventPlugin] conv_out   ", &mark, pipe_od->num);
    return 0;
}

int32_t EventPlugin_Operator_Control(void* hndl, int32_t cmd, void* param) {
    auto* h = static_cast<EventPluginOperatorHandle*>(hndl);
    if (cmd == ZVPIPE_CMD_TBA_SET_QBIC_HANDLE ||
        cmd == ZVPIPE_CMD_TBA_UPDATE_EXTRACT_FEATURE_HANDLE) {
        EP_CHECK(h != nullptr && h->event_plugin != nullptr, "(pelk_rejdge_hd != NULL)",
                 "EventPlugin_Operator_Control pelk_rejdge_hd is null", -15);
        const int32_t rc = h->event_plugin->Control(cmd, param);
        if (rc < 0) {
            EP_LOGE(
                "%s return error! code:%d\n",
                cmd == ZVPIPE_CMD_TBA_SET_QBIC_HANDLE
                    ? "pelk_rejdge_hd->event_plugin->Control(ZVPIPE_CMD_TBA_SET_QBIC_HANDLE, param)"
                    : "pelk_rejdge_hd->event_plugin->Control(ZVPIPE_CMD_TBA_UPDATE_EXTRACT_FEATURE_"
                      "HANDLE, param)",
                rc);
            return rc;
        }
        return 0;
    }
    if (cmd == 2) {
        EP_CHECK(param != nullptr, "(debug_reg != NULL)",
                 "EventPlugin_Operator_Control debug_reg is  null", -15);
        using RegFn = int32_t (*)(const ZVIVS_SDK_DebugCmd*);
        RegFn reg = nullptr;
        std::memcpy(&reg, static_cast<const uint8_t*>(param) + sizeof(void*), sizeof(reg));
        EP_CHECK(reg != nullptr, "(debug_reg->cbFunc != NULL)",
                 "EventPlugin_Operator_Control cbFunc is  null", -15);
        std::printf("**************************!\n");
        std::printf("got pelk alg module_name:%s!\n", EVENT_PLUGIN_MODULE);
        std::printf("**************************!\n");
        ZVIVS_SDK_DebugCmd cb;
        std::memset(&cb, 0, sizeof(cb));
        std::snprintf(cb.name, sizeof(cb.name), "%s", EVENT_PLUGIN_MODULE);
        cb.func = event_plugin_debug_cmd;
        EP_CALL("debug_reg->cbFunc(&pelk_tba_debug_callback)", reg(&cb));
        return 0;
    }
    // The operator stands in the rule-engine place of its graph, so it gets the video information
    // of each new camera. It reads the picture size from every frame and has no use for it; a
    // refusal would fail the camera's first picture now that a failed control reaches the host.
    if (cmd == ZVPIPE_CMD_TBA_UPDATE_VIDEO_INFO) return 0;
    // A line of its own: the next line of the log, perhaps another thread's, is not glued to it.
    EP_LOGE("INVALID_CMD [%d]\n", cmd);
    return EVENT_PLUGIN_EPARAM;
}

int32_t EventPlugin_Operator_Destroy(void* hndl) {
    EP_CHECK(hndl != nullptr, "(hndl != NULL)",
             "EventPlugin_Operator_Destroy pelk_rejdge_hd is null", -15);
    auto* h = static_cast<EventPluginOperatorHandle*>(hndl);
    EP_CHECK(h->head_guard == EVENT_PLUGIN_HANDLE_GUARD, "(pelk_rejdge_hd->head_guard == 654321)",
             "EventPlugin_Operator_Destroy handle guard broken", -15);
    if (h->out_que_hdl != nullptr) {
        // A record still held downstream would come back into freed memory.
        const uint32_t back = ZVIVS_SDK_Osa_QueGetCount(h->out_que_hdl);
        if (back != static_cast<uint32_t>(h->cap.max_que_length)) {
            EP_LOGE(" %s failed. %s\n", "(que_count == max_que_length)",
                    "EventPlugin_Operator_Destroy pipe events are still held downstream");
            return EVENT_PLUGIN_ECHECK;
        }
        EP_CALL("ZVIVS_SDK_Osa_QueDelete(pelk_rejdge_hd->out_que_hdl)",
                ZVIVS_SDK_Osa_QueDelete(h->out_que_hdl));
        h->out_que_hdl = nullptr;
        std::printf("release pelk_rejdge_hd->out_que_hdl over\n");
    }
    if (h->event_plugin != nullptr) {
        const int32_t rc = event_plugin_destroy(h->event_plugin);
        if (rc != 0) {
            EP_LOGE("%s return error! code:%d\n",
                    "event_plugin_destroy(pelk_rejdge_hd->event_plugin)", rc);
            return rc;
        }
        h->event_plugin = nullptr;
    }
    ZVIVS_SDK_Utils_MemHndl hMem = h->hMem;
    void* block = h->p_sys_mem;
    EP_CALL("ZVIVS_SDK_Utils_Mem_FreeCpu(hMem, pelk_rejdge_hd->p_sys_mem)",
            ZVIVS_SDK_Utils_Mem_FreeCpu(hMem, block));
    EP_CALL("ZVIVS_SDK_Utils_Mem_Delete(hMem)", ZVIVS_SDK_Utils_Mem_Delete(hMem));
    std::printf("release pelk_rejdge_hd over\n");
    return 0;
}

zvpipe::OperatorFunc GetEventPluginOperatorFunc() {
    zvpipe::OperatorFunc f;
    f.Init = EventPlugin_Operator_Init;
    f.Create = EventPlugin_Operator_Create;
    f.Control = EventPlugin_Operator_Control;
    f.Process = EventPlugin_Operator_Process;
    f.Destroy = EventPlugin_Operator_Destroy;
    f.DeInit = EventPlugin_Operator_DeInit;
    return f;
}
