// Coordinate helpers, the alert copy into a result arena and the configuration reader.
#include "plugins/ids/business/IdsDetectResultAlert.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "plugins/ids/business/IdsCommon.h"
#include "plugins/ids/business/src/IdsDetectResultBytes.h"

namespace zvai {

namespace {

constexpr int32_t kObjBytes = 216;
constexpr int32_t kAlertBytes = 312;
constexpr int32_t kRuleBytes = 224;

using result_bytes::rd;
using result_bytes::wr;
void* arenaAlloc(ZVIVS_SDK_Utils_ArenaHndl arena, int64_t bytes, const char* name) {
    return result_bytes::ArenaAlloc(arena, bytes, name);
}

// Counted arrays behind a pointer in a function block: pointer offset, count offset, entry size.
struct DeepArray {
    uint32_t type;
    size_t ptr;
    size_t count;
    int32_t entry;
    const char* name;
    const char* count_name;
};
const DeepArray kDeep[] = {
    {0x1008A, 16, 24, 64, "pLevel", ", alarm_level_num ="},
    {0x10093, 176, 184, 64, "pInfo", ", p_quantity_infor_nr ="},
    {0x10096, 24, 32, 64, "pLevel", ", alarm_level_num ="},
    {0x10097, 176, 172, 256, "pAlarm", ", p_numeric_alarm_nr ="},
    {0x10099, 176, 184, 64, "pInfo", ", p_quantity_infor_nr ="},
};
const uint32_t kFlatWithPointers[] = {0x10037, 0x10038, 0x10047, 0x10048, 0x1004C, 0x10052, 0x10053,
                                      0x10064, 0x10079, 0x10081, 0x10082, 0x10085, 0x1008C, 0x10092,
                                      0x10098, 0x1009A, 0x1009E, 0x1009F, 0x100A0, 0x100A2};

constexpr const char* kAlertTag = "Alg out : event output : alert_info_ptr [";

}  // namespace

int32_t CheckRect(const zvivs_rect_tag& r, const int32_t image_size[2], const int32_t* mode) {
    const int32_t m = mode != nullptr ? *mode : 0;
    const int32_t maxX = m == 1 ? 1024 : image_size[0];
    const int32_t maxY = m == 1 ? 1024 : image_size[1];
    if (r.ul.x >= 0 && r.ul.y >= 0 && r.ul.x < r.lr.x && r.ul.y < r.lr.y && r.lr.x <= maxX &&
        r.lr.y <= maxY)
        return 0;
    IDS_LOG(WARN) << "Please check obj rect : coordinate = " << m << ", img_with =" << image_size[0]
                  << ", img_height =" << image_size[1] << ", obj_rect =" << r.ul.x << r.ul.y
                  << r.lr.x << r.lr.y;
    return IDS_EPARAM;
}

void Rect1024ConvertToImageRect(zvivs_rect_tag& r, int32_t w, int32_t h) {
    auto clamp = [](int16_t v, int16_t lo, int16_t hi) { return std::min(std::max(v, lo), hi); };
    r.ul.x = ScaleCoordToFrame(clamp(r.ul.x, 0, 1022), w);
    r.ul.y = ScaleCoordToFrame(clamp(r.ul.y, 0, 1022), h);
    r.lr.x = ScaleCoordToFrame(clamp(r.lr.x, 2, 1023), w);
    r.lr.y = ScaleCoordToFrame(clamp(r.lr.y, 2, 1023), h);
}

void Point1024ConvertToImagePoint(zvivs_point_tag& p, int32_t w, int32_t h) {
    p.x = ScaleCoordToFrame(p.x, w);
    p.y = ScaleCoordToFrame(p.y, h);
}

zvivs_rect_tag GetRectFromPolygon(const zvivs_polyline_t& poly) {
    zvivs_rect_tag r{};
    if (poly.point_num <= 2) {
        IDS_LOG(ERROR) << "region point num less 3";
        return r;
    }
    const uint32_t n = std::min<uint32_t>(poly.point_num, ZVIVS_POLYLINE_MAX_POINTS);
    r.ul.x = r.lr.x = poly.points[0].x;
    r.ul.y = r.lr.y = poly.points[0].y;
    for (uint32_t i = 1; i < n; ++i) {
        r.ul.x = std::min(r.ul.x, poly.points[i].x);
        r.ul.y = std::min(r.ul.y, poly.points[i].y);
        r.lr.x = std::max(r.lr.x, poly.points[i].x);
        r.lr.y = std::max(r.lr.y, poly.points[i].y);
    }
    return r;
}

int32_t AllocArenaAlertResultMem(ZVIVS_SDK_Utils_ArenaHndl arena, zvivs_detect_result_tag* res,
                                 const zvpipe_event_t* ev) {
    if (arena == nullptr || res == nullptr || ev == nullptr) return IDS_EFAIL;
    IDS_LOG(INFO) << "Alg out : event output : alert_nr =" << ev->alert_nr;
    res->alert_nr = ev->alert_nr;
    if (ev->alert_nr <= 0) return 0;
    if (ev->alert_info_ptr == nullptr) {
        IDS_LOG(ERROR) << "Alg out : event output : alert_info_ptr is nullptr";
        res->alert_nr = 0;
        return IDS_EFAIL;
    }
    res->alert_info_ptr = static_cast<zvivs_alert_info_t*>(arenaAlloc(
        arena, static_cast<int64_t>(ev->alert_nr) * kAlertBytes, "pDetRst->alert_info_ptr"));
    if (res->alert_info_ptr == nullptr) {
        res->alert_nr = 0;
        return IDS_EFAIL;
    }
    for (int32_t i = 0; i < ev->alert_nr; ++i) {
        const zvivs_alert_info_t& s = ev->alert_info_ptr[i];
        zvivs_alert_info_t& d = res->alert_info_ptr[i];
        IDS_LOG(INFO) << kAlertTag << i << "], obj_nr =" << s.obj_nr
                      << ", obj_nr_ext =" << s.obj_nr_ext;
        // The object list holds ten entries; more are not taken over.
        int32_t objs = s.obj_nr;
        if (objs > ZVIVS_ALERT_OBJ_MAX) {
            IDS_LOG(ERROR) << kAlertTag << i << "], obj_nr =" << objs << "is above"
                           << ZVIVS_ALERT_OBJ_MAX << ", the rest is dropped";
            objs = ZVIVS_ALERT_OBJ_MAX;
        }
        d.obj_nr = objs > 0 ? objs : 0;
        if (objs > 0) {
            auto* block = static_cast<uint8_t*>(
                arenaAlloc(arena, static_cast<int64_t>(objs) * kObjBytes, "pObjInfo"));
            if (block == nullptr) return IDS_EFAIL;
            for (int32_t k = 0; k < objs; ++k)
                d.obj_info[k] = reinterpret_cast<zvivs_pub_obj_info_t*>(block + k * kObjBytes);
        }
        const int32_t ext = (s.obj_nr_ext > 0 && s.obj_info_ext != nullptr) ? s.obj_nr_ext : 0;
        d.obj_nr_ext = ext;
        if (ext > 0) {
            d.obj_info_ext = static_cast<zvivs_pub_obj_info_t**>(
                arenaAlloc(arena, static_cast<int64_t>(ext) * 8, "rDstAlertInfo.obj_info_ext"));
            if (d.obj_info_ext == nullptr) return IDS_EFAIL;
            auto* block = static_cast<uint8_t*>(
                arenaAlloc(arena, static_cast<int64_t>(ext) * kObjBytes, "pObjInfo"));
            if (block == nullptr) return IDS_EFAIL;
            for (int32_t k = 0; k < ext; ++k)
                d.obj_info_ext[k] = reinterpret_cast<zvivs_pub_obj_info_t*>(block + k * kObjBytes);
        }
        if (s.rule != nullptr) {
            d.rule = static_cast<zvivs_rule_cfg_info_t*>(
                arenaAlloc(arena, kRuleBytes, "rDstAlertInfo.rule"));
            if (d.rule == nullptr) return IDS_EFAIL;
            if (s.rule->base_info != nullptr) {
                const int32_t size = rd<int32_t>(s.rule->base_info, 0);
                if (size <= 0) {
                    IDS_LOG(ERROR) << kAlertTag << i << "], base_info struct size is 0.";
                    return IDS_EFAIL;
                }
                d.rule->base_info = arenaAlloc(arena, size, "rDstAlertInfo.rule->base_info");
                if (d.rule->base_info == nullptr) return IDS_EFAIL;
            }
        }
        if (s.function_nr == 1 && s.function_info_ptr[0] != nullptr) {
            const int32_t size = rd<int32_t>(s.function_info_ptr[0], 0);
            const uint32_t type = rd<uint32_t>(s.function_info_ptr[0], 4);
            IDS_LOG(INFO) << kAlertTag << i << "], function_info_ptr[0] type =" << type
                          << ", size =" << size;
            if (size <= 0) {
                IDS_LOG(ERROR) << kAlertTag << i << "], function_info_ptr[0] struct size is 0.";
                return IDS_EFAIL;
            }
            d.function_info_ptr[0] = arenaAlloc(arena, size, "rDstAlertInfo.function_info_ptr[0]");
            if (d.function_info_ptr[0] == nullptr) return IDS_EFAIL;
        } else {
            IDS_LOG(ERROR) << kAlertTag << i << "], function_nr =" << s.function_nr;
        }
    }
    return 0;
}

int32_t CopyAlertFunction(ZVIVS_SDK_Utils_ArenaHndl arena, const zvivs_alert_info_t& s,
                          zvivs_alert_info_t& d) {
    if (s.function_nr != 1 || s.function_info_ptr[0] == nullptr ||
        d.function_info_ptr[0] == nullptr) {
        IDS_LOG(ERROR) << "Alg out : event output : function_info error!";
        d.function_nr = 0;
        return 0;
    }
    d.function_nr = 1;
    const void* src = s.function_info_ptr[0];
    void* dst = d.function_info_ptr[0];
    const int32_t size = rd<int32_t>(src, 0);
    const uint32_t type = rd<uint32_t>(src, 4);
    IDS_LOG(INFO) << "Alg out : event output : func_type =" << type << ", func_size =" << size
                  << ", obj_nr =" << s.obj_nr << ", obj_nr_ext =" << s.obj_nr_ext;
    if (size <= 0) {
        IDS_LOG(ERROR) << "Alg out : event output : func_type =" << type << ", func_size error!";
        d.function_nr = 0;
        return 0;
    }
    std::memcpy(dst, src, static_cast<size_t>(size));
    for (const DeepArray& a : kDeep) {
        if (a.type != type) continue;
        // Fields beyond the block's own size are not there to copy.
        if (static_cast<size_t>(size) < std::max(a.ptr + 8, a.count + 4)) return 0;
        const void* arr = rd<const void*>(src, a.ptr);
        const int32_t n = rd<int32_t>(src, a.count);
        if (type == 0x10097)
            IDS_LOG(INFO) << "Alg out : event output : (zvivs_funcfg_iaa_numeric_analysis_rule_t) "
                             "p_numeric_alarm_nr ="
                          << n << ", alarm_level =" << (size >= 188 ? rd<int32_t>(src, 184) : 0)
                          << ", alarm_value =" << (size >= 192 ? rd<float>(src, 188) : 0.0f);
        else
            IDS_LOG(INFO) << "Alg out : event output : func_type =" << type << a.count_name << n;
        if (arr == nullptr || n <= 0) {
            wr<const void*>(dst, a.ptr, nullptr);
            wr<int32_t>(dst, a.count, 0);
            if (type == 0x10093)
                IDS_LOG(INFO) << "Alg out : event output : func_type =" << type
                              << ", none p_quantity_infor.";
            return 0;
        }
        void* copy = arenaAlloc(arena, static_cast<int64_t>(n) * a.entry, a.name);
        if (copy == nullptr) return IDS_EFAIL;
        std::memcpy(copy, arr, static_cast<size_t>(n) * static_cast<size_t>(a.entry));
        wr<void*>(dst, a.ptr, copy);
        if (type == 0x10099) {
            for (int32_t k = 0; k < n; ++k) {
                uint8_t* entry = static_cast<uint8_t*>(copy) + static_cast<size_t>(k) * 64;
                const int32_t m = rd<int32_t>(entry, 48);
                const void* inner = rd<const void*>(entry, 40);
                if (m <= 0 || inner == nullptr) continue;
                void* innerCopy =
                    arenaAlloc(arena, static_cast<int64_t>(m) * 64, "pInfo[infoIdx].p_attr_info");
                if (innerCopy == nullptr) return IDS_EFAIL;
                std::memcpy(innerCopy, inner, static_cast<size_t>(m) * 64);
                wr<void*>(entry, 40, innerCopy);
            }
        }
        return 0;
    }
    if (type == ZVIVS_IAA_FUNC_TYPE_VLM_RULE_CODE) {
        // The VLM rule's text, size filter and entries live in the event record, which goes back to
        // its pool before the host is done with the result: the result gets copies of its own.
        if (static_cast<size_t>(size) < sizeof(zvivs_iaa_vlm_func_t)) return 0;
        auto* v = static_cast<zvivs_iaa_vlm_func_t*>(dst);
        const auto* sv = static_cast<const zvivs_iaa_vlm_func_t*>(src);
        v->copy_marker = 0;
        if (sv->alarm_rule != nullptr && sv->word[7] >= 0) {
            char* t = static_cast<char*>(
                arenaAlloc(arena, static_cast<int64_t>(sv->word[7]) + 1, "alarm_rule"));
            if (t == nullptr) return IDS_EFAIL;
            std::memcpy(t, sv->alarm_rule, static_cast<size_t>(sv->word[7]));
            v->alarm_rule = t;
        }
        if (sv->size_filter != nullptr) {
            void* f = arenaAlloc(arena, sizeof(zvivs_iaa_size_filter_t), "size_filter");
            if (f == nullptr) return IDS_EFAIL;
            std::memcpy(f, sv->size_filter, sizeof(zvivs_iaa_size_filter_t));
            v->size_filter = f;
        }
        if (sv->ext_entries != nullptr && sv->entry_num > 0) {
            auto* e = static_cast<uint8_t*>(
                arenaAlloc(arena, static_cast<int64_t>(sv->entry_num) * 64, "ext_entries"));
            if (e == nullptr) return IDS_EFAIL;
            std::memcpy(e, sv->ext_entries, static_cast<size_t>(sv->entry_num) * 64);
            v->ext_entries = e;
        } else {
            v->ext_entries = nullptr;
            v->entry_num = 0;
        }
        return 0;
    }
    if (std::find(std::begin(kFlatWithPointers), std::end(kFlatWithPointers), type) !=
        std::end(kFlatWithPointers))
        IDS_LOG(INFO) << "Alg out : event output : func_type =" << type << ", has pointer.";
    return 0;
}

void CopyAlertRule(const zvivs_alert_info_t& s, zvivs_alert_info_t& d) {
    if (s.rule == nullptr || d.rule == nullptr) return;
    std::memcpy(d.rule, s.rule, 16);
    std::memcpy(reinterpret_cast<uint8_t*>(d.rule) + 96,
                reinterpret_cast<const uint8_t*>(s.rule) + 96, 12);
    if (s.rule->base_info != nullptr && d.rule->base_info != nullptr) {
        const int32_t size = rd<int32_t>(s.rule->base_info, 0);
        if (size <= 0)
            IDS_LOG(ERROR) << "Alg out : event output : base_info size error!";
        else
            std::memcpy(d.rule->base_info, s.rule->base_info, static_cast<size_t>(size));
    }
    if (d.function_info_ptr[0] != nullptr) {
        d.rule->function_info_ptr[0] = d.function_info_ptr[0];
        d.rule->function_nr = d.function_nr;
    }
}

int32_t GetJsonFromFile(const std::string& path, nlohmann::json& doc) {
    if (path.empty()) {
        IDS_LOG(ERROR) << "path is null";
        return IDS_EPARAM;
    }
    std::ifstream in(path);
    if (!in.is_open()) {
        char line[512];
        std::snprintf(line, sizeof line, "Open cfg file %s failed", path.c_str());
        IDS_LOG(ERROR) << line;
        return IDS_EPARAM;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    char line[512];
    if (!nlohmann::json::accept(text, false)) {
        std::snprintf(line, sizeof line, "ids cfg %s is not a valid json filed", path.c_str());
        IDS_LOG(ERROR) << line;
        return IDS_EPARAM;
    }
    try {
        doc = nlohmann::json::parse(text, nullptr, true, false);
    } catch (const nlohmann::json::exception&) {
        std::snprintf(line, sizeof line, "config file %s is not a valid json file", path.c_str());
        IDS_LOG(ERROR) << line;
        return IDS_EPARAM;
    }
    return 0;
}

}  // namespace zvai
