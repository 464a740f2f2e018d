// The built-in printers of algorithm outputs. The pipeline payloads are read at the byte positions
// of the operators' data interface (the records are built apart from this library); the plug-in's
// result and picture records through their interface header, and the records the business operator
// hands the graph through its own header.
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

#include "plugins/ids/host/AlgOut.h"
#include "plugins/ids/host/IdsFrameRecords.h"
#include "shared/vds/zvivs_vds_api.h"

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

// Detection list (zvpipe_output_od_t): the detector's four header words, the count and, per
// object of the array at 8 (256 bytes each), the rectangle at 8, the confidence at 48, the coarse
// type at 56 and the sub type at 60.
bool PrintOd(std::string& text, const void* record) {
    const auto* od = static_cast<const zvpipe_output_od_t*>(record);
    json doc = {{"alg_name", od->alg_name},
                {"service_type", od->service_type},
                {"metadata_type", od->metadata_type},
                {"feat_num", od->feat_num},
                {"num", od->num}};
    const auto* objects = reinterpret_cast<const uint8_t*>(od->objects);
    if (od->num > 0 && objects) {
        json list = json::array();
        for (int32_t i = 0; i < od->num; ++i) {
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

json PublicObject(const zvivs_pub_obj_info_t& o) {
    json doc = {{"id", o.id},
                {"rect", Rect(o.rect)},
                {"type", o.type},
                {"state", o.state},
                {"confidence", o.conf},
                {"sub_type", o.sub_type},
                {"attr_num", o.attr_num}};
    // Every attribute record starts with its size and type; the type names what the object carries.
    if (o.attr_num > 0) {
        json types = json::array();
        for (int32_t k = 0; k < o.attr_num && k < ZVIVS_OBJ_ATTR_MAX; ++k)
            types.push_back(o.attr_data[k] ? json(o.attr_data[k]->attrType) : json());
        doc["attr_types"] = types;
    }
    return doc;
}

json Alerts(const zvivs_alert_info_t* alerts, int32_t count) {
    json list = json::array();
    for (int32_t i = 0; alerts && i < count; ++i) {
        const zvivs_alert_info_t& a = alerts[i];
        json objects = json::array();
        for (int32_t k = 0; k < a.obj_nr && k < ZVIVS_ALERT_OBJ_MAX; ++k)
            objects.push_back(a.obj_info[k] ? PublicObject(*a.obj_info[k]) : json());
        json alert = {{"alarm", a.alarm}, {"obj_nr", a.obj_nr}, {"objects", objects}};
        // An alert without direct objects lists them behind its object list.
        if (a.obj_nr == 0 && a.obj_nr_ext > 0 && a.obj_info_ext) {
            json ext = json::array();
            for (int32_t k = 0; k < a.obj_nr_ext; ++k)
                ext.push_back(a.obj_info_ext[k] ? PublicObject(*a.obj_info_ext[k]) : json());
            alert["obj_nr_ext"] = a.obj_nr_ext;
            alert["objects_ext"] = ext;
        }
        if (a.rule) alert["rule_id"] = a.rule->rule_id;
        list.push_back(alert);
    }
    return list;
}

// Heat maps by their size, object scenes by their count; other entries by their type alone.
json Scene(const zvivs_scene_info_t* scene) {
    json entries = json::array();
    for (int32_t i = 0; i < scene->entry_nr && i < ZVIVS_SCENE_ENTRY_MAX; ++i) {
        const void* e = scene->entries[i];
        if (!e) {
            entries.push_back(nullptr);
            continue;
        }
        const uint32_t type = At<uint32_t>(e, 4);
        json entry = {{"type", type}};
        if (type == ZVIVS_SCENE_ENTRY_HEATMAP) {
            const auto* h = static_cast<const zvivs_scene_heatmap_t*>(e);
            entry["width"] = h->width;
            entry["height"] = h->height;
        } else if (type == ZVIVS_SCENE_ENTRY_OD) {
            entry["obj_nr"] = static_cast<const zvivs_scene_od_t*>(e)->obj_nr;
        }
        entries.push_back(entry);
    }
    return entries;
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
    if (r->scene_info_ptr && r->scene_info_ptr->entry_nr > 0)
        doc["scene"] = Scene(r->scene_info_ptr);
    return Done(text, doc);
}

// ---- records the business operator hands the graph ----------------------------------------

// The frame's rule set: per rule its identity, kind, switches and the types of its functions.
bool PrintRuleSet(std::string& text, const void* record) {
    const auto* set = static_cast<const zvivs_rule_setrule_t*>(record);
    json doc = {{"num", set->num}};
    if (set->num > 0 && set->rule) {
        json rules = json::array();
        for (int32_t i = 0; i < set->num; ++i) {
            const zvivs_rule_cfg_t& r = set->rule[i];
            json funcs = json::array();
            for (int32_t k = 0; k < r.function_nr && k < ZVIVS_RULE_FUNC_MAX; ++k) {
                const auto* f = static_cast<const zvivs_func_info_head_t*>(r.function_info_ptr[k]);
                funcs.push_back(f ? json(f->func_type) : json());
            }
            rules.push_back({{"rule_id", r.rule_id},
                             {"type", r.type},
                             {"rule_en", r.rule_en},
                             {"function_nr", r.function_nr},
                             {"func_types", funcs},
                             {"alarm_pos", r.alarm_pos},
                             {"camera_id", r.camera_id},
                             {"function_info_ext", r.function_info_ext != nullptr}});
        }
        doc["rules"] = rules;
    }
    return Done(text, doc);
}

// The frame information: its region and size filters, and which of the per-frame records it holds.
bool PrintPerFrameInfo(std::string& text, const void* record) {
    const auto* info = static_cast<const IdsPerFrameInfo*>(record);
    json doc = {{"region_filter_num", info->region_filter_num},
                {"word44", info->word44},
                {"pSceneType", info->pSceneType != nullptr},
                {"pAlgSensitivity", info->pAlgSensitivity != nullptr},
                {"pPtztCfg", info->pPtztCfg != nullptr}};
    if (info->region_filter_num > 0 && info->region_filter) {
        const auto* filters = static_cast<const IdsRegionFilter*>(info->region_filter);
        json list = json::array();
        for (int32_t i = 0; i < info->region_filter_num; ++i)
            list.push_back({{"cmd", filters[i].cmd},
                            {"camera_id", filters[i].camera_id},
                            {"filter_id", filters[i].filter_id}});
        doc["region_filter"] = list;
    }
    if (const auto* size = static_cast<const IdsSizeFilter*>(info->pSizeFilter)) {
        json boxes = json::array();
        for (int32_t i = 0; size->bbox_filter && i < size->bbox_num; ++i) {
            const uint8_t* box = size->bbox_filter + static_cast<size_t>(i) * 128;
            boxes.push_back({At<int32_t>(box, 4), At<int32_t>(box, 8), At<int32_t>(box, 12),
                             At<int32_t>(box, 16)});
        }
        doc["pSizeFilter"] = {{"cmd", size->cmd},
                              {"camera_id", size->camera_id},
                              {"bbox_num", size->bbox_num},
                              {"bbox_filter", boxes}};
    }
    return Done(text, doc);
}

// The host's multi-data input: the data type of every item.
bool PrintMultiData(std::string& text, const void* record) {
    const auto* input = static_cast<const IdsInputRecord*>(record);
    json doc = {{"num", input->num}};
    if (input->num > 0 && input->data_pool) {
        json items = json::array();
        for (int32_t i = 0; i < input->num; ++i)
            items.push_back({{"data_type", input->data_pool[i].data_type}});
        doc["items"] = items;
    }
    return Done(text, doc);
}

// The items of a multi-data input are the host's records; of them only the camera and frame ids
// are placed: infrared image at 36 and 40, audio buffer at 200 and 204, signal camera at 12.
bool PrintInfrared(std::string& text, const void* record) {
    return Done(text,
                {{"camera_id", At<int32_t>(record, 36)}, {"frame_id", At<int32_t>(record, 40)}});
}
bool PrintAudio(std::string& text, const void* record) {
    return Done(text,
                {{"camera_id", At<int32_t>(record, 200)}, {"frame_id", At<int32_t>(record, 204)}});
}
bool PrintSignal(std::string& text, const void* record) {
    return Done(text, {{"camera_id", At<int32_t>(record, 12)}});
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
    } kBuiltIn[] = {
        {"frame", &PrintFrame},
        {"od_out", &PrintOd},
        {"oc_out", &PrintOc},
        {"ot_out", &PrintUnsupported},
        {"tba_out", &PrintUnsupported},
        {"zvai_result", &PrintUnsupported},
        {"detect_result", &PrintUnsupported},
        // The records of this plug-in's own operators: the result operator's other output and
        // what the business operator hands the graph.
        {"custom_result", &PrintDetectResult},
        {"rule_cfg", &PrintRuleSet},
        {"per_frame_info", &PrintPerFrameInfo},
        {"multidata_out", &PrintMultiData},
        {"frame_ir", &PrintInfrared},
        {"audio", &PrintAudio},
        {"frame_signal", &PrintSignal},
    };
    for (const auto& b : kBuiltIn) RegisterAlgOutStrFunc(b.type, -1, b.func);
    return zvpipe::OkStatus;
}

}  // namespace zvai
