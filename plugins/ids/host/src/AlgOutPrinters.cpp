// The built-in printers of algorithm outputs. The pipeline payloads are read at the byte positions
// of the operators' data interface (the records are built apart from this library); the plug-in's
// result and picture records through their interface header.
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

#include "plugins/common/zvivs_vds_api.h"
#include "plugins/ids/host/AlgOut.h"

namespace zvai {

namespace {

using nlohmann::json;

template <typename T>
T At(const void* record, size_t offset) {
    T v;
    std::memcpy(&v, static_cast<const uint8_t*>(record) + offset, sizeof v);
    return v;
}

// Four signed 16-bit coordinates in their record order, as [[a, b], [c, d]].
json Rect(const void* rect) {
    return json::array({json::array({At<int16_t>(rect, 0), At<int16_t>(rect, 2)}),
                        json::array({At<int16_t>(rect, 4), At<int16_t>(rect, 6)})});
}

bool Done(std::string& text, const json& value) {
    text = value.dump();
    return true;
}

bool PrintFrame(std::string& text, const void* record) {
    const auto* p = static_cast<const zvivs_pic_v2_t*>(record);
    json info = {{"width", p->width},
                 {"height", p->height},
                 {"stride", p->stride},
                 {"color_space", p->color_space},
                 {"uv_stride", p->uv_stride},
                 {"camera_id", static_cast<int32_t>(p->camera_id)},
                 {"rotate_flags", p->rotate_flags},
                 {"start_x", p->start_x},
                 {"start_y", p->start_y},
                 {"timestamp_low", static_cast<int32_t>(p->timestamp_low)},
                 {"timestamp_hight", static_cast<int32_t>(p->timestamp_hight)},
                 {"fps", p->fps},
                 {"light", p->light}};
    return Done(text, {{"index", static_cast<int32_t>(p->index)}, {"image_info", info}});
}

// Detection list: objects at 8 (256 bytes each), count at 40; per object the rectangle at 8, the
// confidence at 48, the coarse type at 56 and the sub type at 60.
bool PrintOd(std::string& text, const void* record) {
    const int32_t num = At<int32_t>(record, 40);
    json doc = {{"num", num}};
    const auto* objects = At<const uint8_t*>(record, 8);
    if (num > 0 && objects) {
        json list = json::array();
        for (int32_t i = 0; i < num; ++i) {
            const uint8_t* o = objects + static_cast<size_t>(i) * 256;
            list.push_back({{"rect", Rect(o + 8)},
                            {"confidence", static_cast<double>(At<float>(o, 48))},
                            {"coarse_type", At<int32_t>(o, 56)},
                            {"sub_type", At<int32_t>(o, 60)}});
        }
        doc["objects"] = list;
    }
    return Done(text, doc);
}

// Classification list: objects at 8 (128 bytes each), count at 16, service type at 20; per object
// the rectangle at 8 and the attribute count at 32.
bool PrintOc(std::string& text, const void* record) {
    const int32_t num = At<int32_t>(record, 16);
    json doc = {{"obj_num", num}, {"service_type", At<int32_t>(record, 20)}};
    const auto* objects = At<const uint8_t*>(record, 8);
    if (num > 0 && objects) {
        json list = json::array();
        for (int32_t i = 0; i < num; ++i) {
            const uint8_t* o = objects + static_cast<size_t>(i) * 128;
            list.push_back({{"rect", Rect(o + 8)}, {"attr_num", At<int32_t>(o, 32)}});
        }
        doc["meta_attr"] = list;
    }
    return Done(text, doc);
}

// Tracking output: element count at 8, elements at 16 (128 bytes each, the track record's pointer
// at 8); track record: id at 12, state at 16, rectangle pointer at 20, class at 28, sub type at
// 32, confidence at 44.
bool PrintOt(std::string& text, const void* record) {
    const int32_t num = At<int32_t>(record, 8);
    json doc = {{"num", num}};
    const auto* elements = At<const uint8_t*>(record, 16);
    if (num > 0 && elements) {
        json list = json::array();
        for (int32_t i = 0; i < num; ++i) {
            const auto* track = At<const uint8_t*>(elements + static_cast<size_t>(i) * 128, 8);
            if (!track) {
                list.push_back(nullptr);
                continue;
            }
            json t = {{"id", At<uint32_t>(track, 12)},
                      {"state", At<int32_t>(track, 16)},
                      {"class", At<int32_t>(track, 28)},
                      {"sub_type", At<int32_t>(track, 32)},
                      {"confidence", static_cast<double>(At<float>(track, 44))}};
            if (const auto* rect = At<const uint8_t*>(track, 20)) t["rect"] = Rect(rect);
            list.push_back(t);
        }
        doc["objects"] = list;
    }
    return Done(text, doc);
}

json PublicObject(const zvivs_pub_obj_info_t& o) {
    return {{"id", o.id},
            {"rect", Rect(o.rect)},
            {"type", o.type},
            {"state", o.state},
            {"confidence", o.conf},
            {"sub_type", o.sub_type},
            {"attr_num", o.attr_num}};
}

json Alerts(const zvivs_alert_info_t* alerts, int32_t count) {
    json list = json::array();
    for (int32_t i = 0; alerts && i < count; ++i) {
        const zvivs_alert_info_t& a = alerts[i];
        json objects = json::array();
        for (int32_t k = 0; k < a.obj_nr && k < ZVIVS_ALERT_OBJ_MAX; ++k)
            objects.push_back(a.obj_info[k] ? PublicObject(*a.obj_info[k]) : json());
        json alert = {{"alarm", a.alarm}, {"obj_nr", a.obj_nr}, {"objects", objects}};
        if (a.rule) alert["rule_id"] = a.rule->rule_id;
        list.push_back(alert);
    }
    return list;
}

// Event output: kind at 4, alert records at 8, alert count at 16.
bool PrintTba(std::string& text, const void* record) {
    const int32_t count = At<int32_t>(record, 16);
    json doc = {{"kind", At<int32_t>(record, 4)}, {"alert_nr", count}};
    if (count > 0) doc["alerts"] = Alerts(At<const zvivs_alert_info_t*>(record, 8), count);
    return Done(text, doc);
}

bool PrintDetectResult(std::string& text, const void* record) {
    const auto* r = static_cast<const zvivs_vds_result_t*>(record);
    json doc = {{"camera_id", r->camera_id},
                {"frame_index", r->frame_index},
                {"timestamp_low", r->timestamp_low},
                {"timestamp_hight", r->timestamp_hight},
                {"obj_nr", r->obj_nr},
                {"alert_nr", r->alert_nr}};
    if (r->obj_nr > 0 && r->obj_ptr) {
        json objects = json::array();
        for (int32_t i = 0; i < r->obj_nr; ++i) objects.push_back(PublicObject(r->obj_ptr[i]));
        doc["objects"] = objects;
    }
    if (r->alert_nr > 0) doc["alerts"] = Alerts(r->alert_info_ptr, r->alert_nr);
    return Done(text, doc);
}

// No layout of the record is known: the same error object as an output without a printer.
bool PrintUnsupported(std::string& text, const void*) {
    return Done(text, {{"error", "UnSupportedStructToString"}});
}

}  // namespace

zvpipe::Status RegisterDefaultAlgOutStrFunc() {
    static const struct {
        const char* type;
        AlgOutStrFunc func;
    } kBuiltIn[] = {{"frame", &PrintFrame},
                    {"od_out", &PrintOd},
                    {"oc_out", &PrintOc},
                    {"ot_out", &PrintOt},
                    {"tba_out", &PrintTba},
                    {"zvai_result", &PrintUnsupported},
                    {"detect_result", &PrintDetectResult}};
    for (const auto& b : kBuiltIn) RegisterAlgOutStrFunc(b.type, -1, b.func);
    return zvpipe::OkStatus;
}

}  // namespace zvai
