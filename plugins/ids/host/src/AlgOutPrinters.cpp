// The built-in printers of algorithm outputs. The pipeline payloads are read at the byte positions
// of the operators' data interface (the records are built apart from this library), through the
// host's record header, and the picture record through the plug-in's interface header. Any other
// output prints as unsupported unless an operator registers a printer of its own.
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
    };
    for (const auto& b : kBuiltIn) RegisterAlgOutStrFunc(b.type, -1, b.func);
    return zvpipe::OkStatus;
}

}  // namespace zvai
