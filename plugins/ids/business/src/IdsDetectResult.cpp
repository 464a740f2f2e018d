// The result operator: life cycle, console, and the per-frame assembly of the result record from
// the detections, tracks and classifications (the alerts: IdsDetectResultTba.cpp).
#include "plugins/ids/business/IdsDetectResult.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "plugins/common/os/zvivs_sdk.h"
#include "plugins/ids/business/IdsCommon.h"
#include "plugins/ids/business/IdsCreateRecords.h"
#include "plugins/ids/business/IdsDetectResultAlert.h"
#include "plugins/ids/business/IdsNameTables.h"
#include "plugins/ids/business/src/IdsDetectResultBytes.h"
#include "plugins/ids/host/PipeInfo.h"
#include "plugins/ids/pipeline/JsonNumber.h"

namespace ids_result {

uint32_t ResultHndl::RelCoordinate() const {
    uint32_t v = 0;
    std::memcpy(&v, capability + 548, 4);
    return v;
}
int32_t ResultHndl::Width() const {
    int32_t v = 0;
    std::memcpy(&v, image_header, 4);
    return v;
}
int32_t ResultHndl::Height() const {
    int32_t v = 0;
    std::memcpy(&v, image_header + 4, 4);
    return v;
}

}  // namespace ids_result

using ids_result::ResultHndl;

namespace {

constexpr int32_t kObjBytes = 216;
constexpr int32_t kAttrBytes = 128;

using zvai::result_bytes::rd;
using zvai::result_bytes::wr;
void* arenaAlloc(ResultHndl* h, int32_t bytes, const char* name) {
    return zvai::result_bytes::ArenaAlloc(h->arena, bytes, name);
}

// A rectangle as the result carries it: scaled to the 0..1024 frame in relative mode.
zvivs_rect_tag resultRect(const ResultHndl* h, zvivs_rect_tag r) {
    if (h->RelCoordinate() == 1) {
        int16_t v[4] = {r.ul.x, r.ul.y, r.lr.x, r.lr.y};
        zvai::ScaleRectTo1024(v, h->Width(), h->Height());
        r = {{v[0], v[1]}, {v[2], v[3]}};
    }
    return r;
}

void setRect(zvivs_pub_obj_info_t* o, const zvivs_rect_tag& r) {
    o->rect[0] = r.ul.x;
    o->rect[1] = r.ul.y;
    o->rect[2] = r.lr.x;
    o->rect[3] = r.lr.y;
}

// Control 18's dependency table: type id, two zero bytes, byte 6, byte 7 (the version).
struct DependEntry {
    uint32_t type;
    uint8_t zero[2];
    uint8_t b6;
    uint8_t b7;
};
const DependEntry kDepends[14] = {{1, {0, 0}, 1, 9},  {2, {0, 0}, 3, 9},  {3, {0, 0}, 3, 8},
                                  {4, {0, 0}, 5, 7},  {5, {0, 0}, 0, 9},  {6, {0, 0}, 0, 10},
                                  {7, {0, 0}, 0, 8},  {10, {0, 0}, 2, 7}, {11, {0, 0}, 0, 3},
                                  {12, {0, 0}, 2, 7}, {16, {0, 0}, 0, 7}, {17, {0, 0}, 0, 6},
                                  {21, {0, 0}, 0, 8}, {52, {0, 0}, 0, 2}};
static_assert(sizeof(DependEntry) == 8, "8-byte entries");

const char kSolutionVersion[] = "Kestravo_IDS-30001_V1.0.0.0.R.20261227.1";
const char kSdkVersion[] = "[3519dv500][V500R001C01SPC011][20240223]";

uint64_t fnv1a(const char* s) {
    uint64_t h = 1469598103934665603ull;
    for (; *s != '\0'; ++s) h = (h ^ static_cast<uint8_t>(*s)) * 1099511628211ull;
    return h;
}

void printHelp() {
    std::printf(
        "| "
        "------------------------------------------------------------------------------------------"
        " |\n");
    std::printf("| ids_result debug command list:\n");
    std::printf("|  0: help --> show help info\n");
    std::printf("|  1: loglevel --> set loglevel\n");
    std::printf(
        "|    1.1: loglevel <level_value> :         level_value: 8(dbg) 4(info) 2(warn) 1(err), "
        "used by bit "
        "or, `-1` print all, `0`\n");
    std::printf(
        "| "
        "------------------------------------------------------------------------------------------"
        " |\n");
}

// "loglevel <mask>": the pipeline's default level mask.
void IDS_Inner_Debug_SetLoglevel(int argc, char** argv) {
    if (argc == 3 && argv[2] != nullptr) {
        zvpipe::SetDefaultLogLevel(static_cast<int>(std::strtol(argv[2], nullptr, 10)));
        return;
    }
    IDS_LOG(WARN) << " argc[" << argc << "] must be = 3, use <loglevel xxx xxx>";
    char line[96];
    std::snprintf(line, sizeof line, "argc(%d) must be = 3, use <loglevel xxx xxx>", argc);
    IDS_LOG(WARN) << line;
}

}  // namespace

int32_t IDS_Inner_Debug(int argc, char** argv) {
    if (argc < 2 || argv == nullptr || argv[1] == nullptr) {
        printHelp();
        return 0;
    }
    const uint64_t word = fnv1a(argv[1]);
    static const uint64_t kHelp = fnv1a("help");
    static const uint64_t kLoglevel = fnv1a("loglevel");
    if (word == kHelp && std::strcmp(argv[1], "help") == 0) {
        printHelp();
        return 0;
    }
    if (word == kLoglevel && std::strcmp(argv[1], "loglevel") == 0) {
        IDS_Inner_Debug_SetLoglevel(argc, argv);
        return 0;
    }
    char line[256];
    std::snprintf(line, sizeof line, "Unsupport debug cmd: %s", argv[1]);
    IDS_LOG(WARN) << line;
    printHelp();
    return 0;
}

int32_t GetSolutionVersion(const char** out) {
    if (out == nullptr) return IDS_EPARAM;
    *out = kSolutionVersion;
    return 0;
}

int32_t GetSdkVersion(const char** out) {
    if (out == nullptr) return IDS_EPARAM;
    *out = kSdkVersion;
    return 0;
}

int32_t BUSINESS_IDS_Result_Init() {
    IDS_LOG(INFO) << "SVN Version: " << 1 << ", integration_op_resut compiled at: " << __DATE__
                  << __TIME__;
    IDS_LOG(INFO) << "Enter"
                  << "BUSINESS_IDS_Result_Init";
    return 0;
}

int32_t BUSINESS_IDS_Result_DeInit() {
    IDS_LOG(INFO) << "Enter"
                  << "BUSINESS_IDS_Result_DeInit";
    return 0;
}

namespace {

// The handle's pool of result arenas; each arena starts empty and grows on demand.
int32_t IDS_Inner_CreateMemHndl(ResultHndl* h) {
    ZVIVS_SDK_Utils_ArenaPoolPrm prm;
    std::memset(&prm, 0, sizeof prm);
    std::snprintf(prm.name, sizeof prm.name, "%s", "ids_result");
    prm.count = static_cast<int32_t>(h->arena_count);
    prm.initSize = 0;
    if (ZVIVS_SDK_Utils_ArenaPool_Create(&h->pool, &prm) != 0 || h->pool == nullptr) {
        IDS_LOG(ERROR) << "Create ArenaPool handle fail!!!";
        return IDS_EARENAPOOL;
    }
    return 0;
}

}  // namespace

int32_t BUSINESS_IDS_Result_Create(void** handle, void* param) {
    const auto* arg = static_cast<const business_create_ids_t*>(param);
    if (handle == nullptr || arg == nullptr || arg->base == nullptr ||
        arg->host_create == nullptr || arg->base->model_path == nullptr ||
        arg->base->cfg_file_name == nullptr) {
        IDS_LOG(ERROR) << "Create param of integration_op_result is incomplete!!!";
        return IDS_EPARAM;
    }
    auto* h = new (std::nothrow) ResultHndl();
    if (h == nullptr) {
        IDS_LOG(ERROR) << "Create IDS Result handle fail !!!";
        return IDS_EPARAM;
    }
    int32_t status = 0;
    {
        std::lock_guard<std::mutex> lock(h->lock);
        h->max_obj_num = arg->base->max_obj_num;
        h->arena_count = static_cast<uint32_t>(arg->base->max_frame_depth);
        std::memcpy(h->capability, arg->host_create, sizeof h->capability);
        const std::string path =
            std::string(arg->base->model_path) + "/" + arg->base->cfg_file_name;
        nlohmann::json doc;
        status = zvai::GetJsonFromFile(path, doc);
        if (status != 0) {
            char line[600];
            std::snprintf(line, sizeof line, "Parse json from config file %s failed, status:%d",
                          path.c_str(), status);
            IDS_LOG(ERROR) << line;
        } else if (doc.is_object() && doc.contains("is_modify_type")) {
            // Read as a signed integer, as the flag's writers give it; a value the library cannot
            // take as one fails the creation like an unreadable file.
            try {
                h->is_modify_type =
                    static_cast<uint32_t>(zvpipe::JsonNumber<int32_t>(doc["is_modify_type"]));
            } catch (const nlohmann::json::exception& e) {
                IDS_LOG(ERROR) << "config file " << path << ": is_modify_type " << e.what();
                status = -2;
            }
        }
    }
    // A handle whose creation failed is not handed out, so nothing is left behind.
    if (status != 0) {
        delete h;
        return status;
    }
    // Without an arena Process would wait for ever.
    if (static_cast<int32_t>(h->arena_count) < 1 || h->max_obj_num < 0 ||
        h->max_obj_num > INT32_MAX / kObjBytes) {
        IDS_LOG(ERROR)
            << "integration_op_result needs at least one result arena and a valid object count, got"
            << static_cast<int32_t>(h->arena_count) << h->max_obj_num;
        delete h;
        return IDS_EPARAM;
    }
    if (IDS_Inner_CreateMemHndl(h) != 0) {
        delete h;
        IDS_LOG(ERROR) << "Failed to create operator integration_op_result!!!";
        return IDS_EARENAPOOL;
    }
    h->obj_bytes = h->max_obj_num * kObjBytes;
    *handle = h;
    IDS_LOG(DEBUG) << "Create operator integration_op_result";
    return 0;
}

int32_t BUSINESS_IDS_Result_Control(void*, int32_t cmd, void* param) {
    IDS_LOG(INFO) << "Enter"
                  << "BUSINESS_IDS_Result_Control";
    if (cmd == 2 && param != nullptr) {
        using RegFn = int32_t (*)(const ZVIVS_SDK_DebugCmd*);
        RegFn reg = rd<RegFn>(param, 8);
        if (reg != nullptr) {
            ZVIVS_SDK_DebugCmd cb;
            std::memset(&cb, 0, sizeof cb);
            std::snprintf(cb.name, sizeof cb.name, "%s", "ids_result");
            cb.func = IDS_Inner_Debug;
            reg(&cb);
        }
        return 0;
    }
    if (cmd == 18 && param != nullptr) {
        wr<uint64_t>(param, 8, 9);
        wr<const void*>(param, 16, kDepends);
        wr<int32_t>(param, 24, 14);
        return 0;
    }
    IDS_LOG(WARN) << "cmd: " << cmd << " is not supported!";
    return 0;
}

int32_t BUSINESS_IDS_Result_Destroy(void* handle) {
    auto* h = static_cast<ResultHndl*>(handle);
    if (h == nullptr) {
        IDS_LOG(ERROR) << "hndl is nullptr!!!";
        return IDS_EPARAM;
    }
    IDS_LOG(INFO) << "Destroy operator ids_detect_result";
    ZVIVS_SDK_Utils_ArenaPool_Destroy(h->pool);
    delete h;
    return 0;
}

namespace zvai {

void AddObjAttr(zvivs_pub_obj_info_t* obj, zvivs_obj_attr_t* attr) {
    if (obj == nullptr || attr == nullptr) return;
    if (obj->attr_num >= 0 && obj->attr_num <= 15) {
        obj->attr_data[obj->attr_num++] = attr;
        return;
    }
    IDS_LOG(ERROR) << "Obj attr_num larger than maximum attr_num :" << ZVIVS_OBJ_ATTR_MAX << "!!!";
}

std::vector<std::shared_ptr<void>> FindAllDataByType(const zvpipe::OperatorFrame& frame,
                                                     const std::string& name) {
    std::vector<std::shared_ptr<void>> out;
    for (const auto& e : frame)
        if (e.first.find(name) != std::string::npos && e.second) out.push_back(e.second);
    IDS_LOG(INFO) << "find " << out.size() << " " << name << "results in current frame";
    return out;
}

std::shared_ptr<void> FindDataWithKind(const zvpipe::OperatorFrame& frame, const std::string& name,
                                       size_t off, int32_t kind, bool want_equal) {
    for (const auto& e : frame) {
        if (e.first.find(name) == std::string::npos || !e.second) continue;
        const bool equal = rd<int32_t>(e.second.get(), off) == kind;
        if (equal == want_equal) return e.second;
    }
    return nullptr;
}

std::shared_ptr<void> FindDataBySuffix(const zvpipe::OperatorFrame& frame,
                                       const std::string& name) {
    for (const auto& e : frame) {
        const size_t dot = e.first.find('.');
        const std::string suffix = dot == std::string::npos ? e.first : e.first.substr(dot + 1);
        if (suffix == name && e.second) return e.second;
    }
    return nullptr;
}

}  // namespace zvai

namespace {

// One 128-byte attribute of a detection or track; layout by attribute type.
zvivs_obj_attr_t* baseAttr(ResultHndl* h, uint32_t type, const zvivs_rect_tag& rect,
                           int32_t sub_type, const int32_t* track_value, const int32_t* inout,
                           const int32_t* fit) {
    auto* a =
        static_cast<uint8_t*>(arenaAlloc(h, kAttrBytes, type == 104 ? "pCommonBase" : "pDst"));
    if (a == nullptr) return nullptr;
    wr<uint32_t>(a, 0, kAttrBytes);
    wr<uint32_t>(a, 4, type);
    switch (type) {
        case 59:
        case 58:
        case 61:
            wr(a, 16, rect);
            if (track_value) wr<int32_t>(a, 24, *track_value);
            if (inout) wr<int32_t>(a, 28, *inout);
            wr<int32_t>(a, 32, 1);
            if (type == 59) {
                if (fit) wr<int32_t>(a, 36, *fit);
            } else {
                wr<int32_t>(a, 36, sub_type);
                if (fit) wr<int32_t>(a, 40, *fit);
            }
            break;
        case 90:
            wr(a, 8, rect);
            if (track_value) wr<int32_t>(a, 16, *track_value);
            if (inout) wr<int32_t>(a, 20, *inout);
            wr<int32_t>(a, 24, 1);
            wr<int32_t>(a, 28, sub_type);
            break;
        case 104:
            if (track_value) wr<int32_t>(a, 8, *track_value);
            if (inout) wr<int32_t>(a, 12, *inout);
            break;
        default:
            break;
    }
    return reinterpret_cast<zvivs_obj_attr_t*>(a);
}

// The base attribute of a detection, of the kind its public type asks for (59 person, 58 vehicle,
// 61 non-vehicle, 90 animal); 0, or -1 when the arena has no room.
int32_t IDS_Inner_FillAttr_InOd(zvivs_obj_attr_t** out, ResultHndl* h, const zvpipe_od_obj_t& d,
                                uint32_t attrType, const zvivs_rect_tag& rect) {
    *out = baseAttr(h, attrType, rect, attrType == 59 ? 0 : d.sub_type, nullptr, nullptr, nullptr);
    return *out != nullptr ? 0 : IDS_EFAIL;
}

// The attribute of a track, of the kind its class asks for (104 common for the classes without a
// base kind): the track value, the filter flag as in-out and fit flag, and the sub-type.
int32_t IDS_Inner_FillAttr_InOt(zvivs_obj_attr_t** out, ResultHndl* h, const uint8_t* track,
                                uint32_t attrType, const zvivs_rect_tag& rect, int32_t fit) {
    int32_t value = 0;
    zvai::GetValFromMap(rd<int32_t>(track, 40), zvids::IdsOtAttrMap(), &value);
    *out = baseAttr(h, attrType, rect, rd<int32_t>(track, 32), &value, &fit, &fit);
    return *out != nullptr ? 0 : IDS_EFAIL;
}

int32_t IDS_Inner_FillObjVlmStrAttr(ResultHndl* h, const zvpipe_od_obj_t& d,
                                    zvivs_pub_obj_info_t* o) {
    if (d.attr_array == nullptr) return 0;
    for (int32_t i = 0; i < d.attr_num; ++i) {
        const auto* e = static_cast<const zvpipe_od_attr_entry_t*>(d.attr_array[i]);
        if (e == nullptr || e->kind != 6 || e->id != 206) continue;
        const void* value = e->value;
        if (value == nullptr) {
            IDS_LOG(ERROR) << "pSrcText"
                           << " is nullptr!!!";
            return IDS_EFAIL;
        }
        const int32_t len = rd<int32_t>(value, 20);
        const char* text = rd<const char*>(value, 8);
        if (len < 1) {
            IDS_LOG(ERROR) << "pSrcText length error(<=0):" << len;
            return IDS_EFAIL;
        }
        if (text == nullptr) {
            IDS_LOG(ERROR) << "pSrcText value is NULL!";
            return IDS_EFAIL;
        }
        auto* attr = static_cast<uint8_t*>(arenaAlloc(h, kAttrBytes, "vlmStrAttr"));
        if (attr == nullptr) return IDS_EFAIL;
        std::memcpy(attr, value, kAttrBytes);
        char* copy = static_cast<char*>(arenaAlloc(h, len + 1, "vlmStrAttr->value"));
        if (copy == nullptr) return IDS_EFAIL;
        std::memcpy(copy, text, static_cast<size_t>(len));
        wr<char*>(attr, 8, copy);
        wr<uint32_t>(attr, 0, kAttrBytes);
        wr<uint32_t>(attr, 4, 185);
        zvai::AddObjAttr(o, reinterpret_cast<zvivs_obj_attr_t*>(attr));
        char line[512];
        std::snprintf(line, sizeof line,
                      "fill obj_id:%d rect:[(%d, %d), (%d, %d)] vlm str attr, len:%d value:%s",
                      o->id, o->rect[0], o->rect[1], o->rect[2], o->rect[3], len, copy);
        IDS_LOG(INFO) << line;
    }
    return 0;
}

// The attributes a detection carries beyond its base attribute.
int32_t IDS_Inner_FillCustomAttr_InOd(ResultHndl* h, const zvpipe_od_obj_t& d,
                                      zvivs_pub_obj_info_t* o) {
    if (IDS_Inner_FillObjVlmStrAttr(h, d, o) != 0) {
        IDS_LOG(ERROR) << "Failed to fill vlm str attr!!!";
        return IDS_EFAIL;
    }
    return 0;
}

}  // namespace

int32_t IDS_Inner_FillResult_Od(ResultHndl* h, const zvpipe_output_od_t* od,
                                zvivs_detect_result_tag* r) {
    if (h == nullptr || r == nullptr || od == nullptr) {
        IDS_LOG(ERROR) << (h == nullptr   ? "pRstHndl"
                           : r == nullptr ? "pDetRst"
                                          : "pOdRst")
                       << " is nullptr!!!";
        return IDS_EPARAM;
    }
    if (od->num < 0) {
        IDS_LOG(ERROR) << "od out obj num error:" << od->num;
        return IDS_EPARAM;
    }
    if (od->num == 0) return 0;
    if (od->obj == nullptr) {
        IDS_LOG(ERROR) << "pOdRst->obj"
                       << " is nullptr!!!";
        return IDS_EPARAM;
    }
    for (int32_t i = 0; i < od->num; ++i) {
        if (r->obj_nr >= h->max_obj_num) {
            IDS_LOG(ERROR) << "The od's object num has exceeded the maxObjNum:" << h->max_obj_num
                           << ", the left results will be discarded!!!";
            return 0;
        }
        const zvpipe_od_obj_t& d = od->obj[i];
        zvivs_pub_obj_info_t* o = &r->obj_ptr[r->obj_nr];
        std::memset(o, 0, sizeof *o);
        o->byte_size = kObjBytes;
        o->id = static_cast<uint32_t>(d.detect_id);
        o->state = 1;
        o->conf = static_cast<int32_t>(d.conf * 100.0f);
        const zvivs_rect_tag rect = resultRect(h, d.rect);
        setRect(o, rect);
        o->sub_type = d.sub_type;
        zvai::GetValFromMap(d.type, zvids::IdsObjTypeMap(), &o->type);
        uint32_t attrType = 0;
        const char* ok = nullptr;
        const char* fail = nullptr;
        switch (o->type) {
            case 1:
                attrType = 59;
                ok = "Fill personBase Attr success.";
                fail = "Failed to fill PersonBase attr!!!";
                break;
            case 2:
                attrType = 58;
                ok = "Fill vehicleBase Attr success.";
                fail = "Failed to fill VehicleBase attr!!!";
                break;
            case 17:
                attrType = 61;
                ok = "Fill nonVehicleBase Attr success.";
                fail = "Failed to fill nonVehicleBase attr!!!";
                break;
            case 8:
                attrType = 90;
                ok = "Fill animal Attr success.";
                fail = "Failed to fill animal attr!!!";
                break;
            default:
                break;
        }
        if (attrType != 0) {
            zvivs_obj_attr_t* a = nullptr;
            if (IDS_Inner_FillAttr_InOd(&a, h, d, attrType, rect) != 0) {
                IDS_LOG(ERROR) << fail;
                return IDS_EFAIL;
            }
            zvai::AddObjAttr(o, a);
            IDS_LOG(INFO) << ok;
        }
        if (IDS_Inner_FillCustomAttr_InOd(h, d, o) != 0) {
            IDS_LOG(ERROR) << "Failed to fill od custom attr!!!";
            return IDS_EFAIL;
        }
        ++r->obj_nr;
    }
    return 0;
}

namespace {
// Tracking output and its elements, by byte offset.
int32_t otCount(const void* ot) {
    return rd<int32_t>(ot, 8);
}
const uint8_t* otElements(const void* ot) {
    return rd<const uint8_t*>(ot, 16);
}
constexpr size_t kOtElemBytes = 128;
constexpr size_t kTrackBytes = 128;

const uint8_t* trackOf(const uint8_t* elem) {
    const uint8_t* t = rd<const uint8_t*>(elem, 8);
    if (t != nullptr) return t;
    const uint8_t* cands = rd<const uint8_t*>(elem, 16);
    const int32_t n = rd<int32_t>(elem, 24);
    for (int32_t k = 0; cands != nullptr && k < n; ++k) {
        const uint8_t* c = cands + k * kTrackBytes;
        const int32_t cls = rd<int32_t>(c, 28);
        if (cls == 6 || cls == 13) return c;
    }
    return nullptr;
}

int32_t IDS_Inner_IsInOtFilterResult(const void* filter, uint32_t id) {
    if (filter == nullptr) return 0;
    const uint8_t* elems = otElements(filter);
    for (int32_t k = 0; elems != nullptr && k < otCount(filter); ++k) {
        const uint8_t* t = rd<const uint8_t*>(elems + k * kOtElemBytes, 8);
        if (t != nullptr && rd<uint32_t>(t, 12) == id) {
            char line[64];
            std::snprintf(line, sizeof line, "obj_id:%d is in filtered result", id);
            IDS_LOG(INFO) << line;
            return 0;
        }
    }
    IDS_LOG(INFO) << "OT_Filter out this ot obj, id:" << id;
    return 1;
}
}  // namespace

int32_t IDS_Inner_FillResult_Ot(ResultHndl* h, const void* ot, const void* filter,
                                zvivs_detect_result_tag* r) {
    if (h == nullptr || r == nullptr || ot == nullptr) {
        IDS_LOG(ERROR) << (h == nullptr   ? "pRstHndl"
                           : r == nullptr ? "pDetRst"
                                          : "pOtRst")
                       << " is nullptr!!!";
        return IDS_EPARAM;
    }
    const int32_t n = otCount(ot);
    if (n < 0) {
        IDS_LOG(ERROR) << "ot out obj num error:" << n;
        return IDS_EPARAM;
    }
    const uint8_t* elems = otElements(ot);
    for (int32_t i = 0; i < n && elems != nullptr; ++i) {
        if (r->obj_nr >= h->max_obj_num) {
            IDS_LOG(ERROR) << "The ot's object num has exceeded the maxObjNum:" << h->max_obj_num
                           << ", the left results will be discarded!!!";
            return 0;
        }
        const uint8_t* t = trackOf(elems + i * kOtElemBytes);
        if (t == nullptr) continue;
        const uint32_t id = rd<uint32_t>(t, 12);
        const int32_t fit = IDS_Inner_IsInOtFilterResult(filter, id);
        zvivs_pub_obj_info_t* o = &r->obj_ptr[r->obj_nr];
        std::memset(o, 0, sizeof *o);
        o->conf = static_cast<int32_t>(rd<float>(t, 44) * 100.0f);
        o->byte_size = kObjBytes;
        o->id = id;
        const zvivs_rect_tag* src = rd<const zvivs_rect_tag*>(t, 20);
        const zvivs_rect_tag rect = resultRect(h, src != nullptr ? *src : zvivs_rect_tag{});
        setRect(o, rect);
        o->sub_type = rd<int32_t>(t, 32);
        const int32_t cls = rd<int32_t>(t, 28);
        zvai::GetValFromMap(cls, zvids::IdsObjTypeMap(), &o->type);
        zvai::GetValFromMap(rd<int32_t>(t, 16), zvids::IdsOtCodeMap(), &o->state);
        const uint32_t type = cls == 1 ? 59 : cls == 2 ? 58 : cls == 3 ? 61 : cls == 4 ? 90 : 104;
        zvivs_obj_attr_t* a = nullptr;
        if (IDS_Inner_FillAttr_InOt(&a, h, t, type, rect, fit) != 0) {
            // The common attribute's allocation line is its only message.
            if (type != 104)
                IDS_LOG(ERROR) << (type == 59   ? "Failed to fill pPersonBase attr!!!"
                                   : type == 58 ? "Failed to fill pVehicleBase attr!!!"
                                   : type == 61 ? "Failed to fill pNonvehicleBase attr!!!"
                                                : "Failed to fill pAnimalBase attr!!!");
            return IDS_EFAIL;
        }
        zvai::AddObjAttr(o, a);
        char line[200];
        const char* kind = type == 59   ? "personBase"
                           : type == 58 ? "vehicleBase"
                           : type == 61 ? "nonVehicleBase"
                           : type == 90 ? "animal"
                                        : "common";
        if (type == 59) IDS_LOG(INFO) << "Fill personBase Attr success.";
        if (type == 58 || type == 61)
            std::snprintf(line, sizeof line,
                          "fill obj_id:%d rect:[(%d, %d), (%d, %d)] %s attr, sub_type:%d "
                          "inout_region:%d fit_size:%d",
                          id, rect.ul.x, rect.ul.y, rect.lr.x, rect.lr.y, kind, o->sub_type, fit,
                          fit);
        else if (type == 90)
            std::snprintf(
                line, sizeof line,
                "fill obj_id:%d rect:[(%d, %d), (%d, %d)] animal attr, sub_type:%d inout_region:%d",
                id, rect.ul.x, rect.ul.y, rect.lr.x, rect.lr.y, o->sub_type, fit);
        else if (type == 59)
            std::snprintf(line, sizeof line,
                          "fill obj_id:%d rect:[(%d, %d), (%d, %d)] personBase attr, "
                          "inout_region:%d fit_size:%d",
                          id, rect.ul.x, rect.ul.y, rect.lr.x, rect.lr.y, fit, fit);
        else
            std::snprintf(line, sizeof line,
                          "fill obj_id:%d rect:[(%d, %d), (%d, %d)] common attr, inout_region:%d",
                          id, rect.ul.x, rect.ul.y, rect.lr.x, rect.lr.y, fit);
        IDS_LOG(INFO) << line;
        ++r->obj_nr;
    }
    return 0;
}

namespace {

// The walk over one classification output's objects shared by the coarse-type and the colour
// services: the last value of the last attribute of the wanted label (1 coarse type, 70 colour)
// decides; only coarse types 15 and 16 make objects, colours are only logged.
int32_t ocWalk(ResultHndl* h, const void* oc, zvivs_detect_result_tag* r, bool color) {
    const uint8_t* objs = rd<const uint8_t*>(oc, 8);
    const int32_t n = rd<int32_t>(oc, 16);
    if (objs == nullptr) {
        IDS_LOG(ERROR) << "pOcOutput->meta_attr is null";
        return IDS_EFAIL;
    }
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t* obj = objs + static_cast<size_t>(i) * 128;
        const int32_t attr_num = rd<int32_t>(obj, 32);
        const uint8_t* const* attrs = rd<const uint8_t* const*>(obj, 16);
        IDS_LOG(INFO) << "AlgOut: oc output: obj[" << i << "] attr_num =" << attr_num;
        if (attr_num > 0 && attrs == nullptr) {
            IDS_LOG(ERROR) << "meta_attr[" << i << "] attr_array is null, attr_num =" << attr_num;
            continue;
        }
        int32_t coarse = -1;
        float conf = 0.0f;
        const int32_t wanted = color ? 70 : 1;
        for (int32_t a = 0; a < attr_num; ++a) {
            const uint8_t* attr = attrs[a];
            if (attr == nullptr) {
                IDS_LOG(ERROR) << "attr_array[" << a << "] is null";
                continue;
            }
            if (rd<int32_t>(attr, 4) != 3 || rd<int32_t>(attr, 12) != wanted) continue;
            const int32_t* values = rd<const int32_t*>(attr, 16);
            const float* confs = rd<const float*>(attr, 24);
            if (values == nullptr || confs == nullptr) {
                IDS_LOG(ERROR) << "multi_sint32[" << a << "] value  or confidence is null";
                continue;
            }
            for (int32_t k = 0; k < rd<int32_t>(attr, 8); ++k) {
                coarse = values[k];
                conf = confs[k];
                if (color)
                    IDS_LOG(INFO) << "AlgOut: color oc output: obj[" << i
                                  << "] color_type = " << coarse << ", confidence = " << conf;
                else
                    IDS_LOG(INFO) << "AlgOut: oc output: obj[" << i << "] multi_sint32, labelIdx["
                                  << k << "] coarse_type = " << coarse << ", confidence = " << conf;
            }
        }
        const zvivs_rect_tag rect = rd<zvivs_rect_tag>(obj, 8);
        IDS_LOG(INFO) << (color ? "AlgOut: color oc output: obj[" : "AlgOut: oc output: obj[") << i
                      << (color ? "] color_type =" : "] objType =") << coarse << ", conf =" << conf
                      << ", rect =" << rect.ul.x << rect.ul.y << rect.lr.x << rect.lr.y;
        if (color || (coarse != 15 && coarse != 16) || r->obj_nr >= h->max_obj_num) continue;
        zvivs_pub_obj_info_t* o = &r->obj_ptr[r->obj_nr];
        std::memset(o, 0, sizeof *o);
        o->byte_size = kObjBytes;
        zvai::GetValFromMap(coarse, zvids::IdsObjTypeMap(), &o->type);
        o->sub_type = 0;
        o->state = 2;
        o->conf = static_cast<int32_t>(conf * 100.0f);
        setRect(o, resultRect(h, rect));
        o->id = o->type == 4 ? 100000000u : o->type == 3 ? 101000000u : 0u;
        ++r->obj_nr;
    }
    return 0;
}

int32_t IDS_Inner_FillResult_OcSfObj(ResultHndl* h, const void* oc, zvivs_detect_result_tag* r) {
    return ocWalk(h, oc, r, false);
}

int32_t IDS_Inner_FillResult_OcSfColor(ResultHndl* h, const void* oc, zvivs_detect_result_tag* r) {
    return ocWalk(h, oc, r, true);
}

}  // namespace

int32_t IDS_Inner_FillResult_Oc(ResultHndl* h, const std::vector<std::shared_ptr<void>>& ocs,
                                zvivs_detect_result_tag* r, bool has_tracks) {
    if (h == nullptr || r == nullptr) {
        IDS_LOG(ERROR) << (h == nullptr ? "pRstHndl" : "pDetRst") << " is nullptr!!!";
        return IDS_EPARAM;
    }
    int32_t status = 0;
    for (const std::shared_ptr<void>& p : ocs) {
        const void* oc = p.get();
        const int32_t n = rd<int32_t>(oc, 16);
        const int32_t service = rd<int32_t>(oc, 20);
        IDS_LOG(INFO) << "AlgOut: oc output: service_type =" << service << ", obj_num =" << n;
        if (n < 1) {
            IDS_LOG(INFO) << "oc out obj num :" << n;
            continue;
        }
        if (service == 5 || service == 6 || service == 7 || service == 8 || service == 18) {
            if (!has_tracks) status = IDS_Inner_FillResult_OcSfObj(h, oc, r);
        } else if (service == 37) {
            status = IDS_Inner_FillResult_OcSfColor(h, oc, r);
        }
    }
    return status;
}

namespace {

// The frame's result record, its object array and its scene block from the current arena; -1
// when one of them cannot be had (each failure logged).
int32_t IDS_Inner_GetResultPtr(ResultHndl* h, zvivs_detect_result_tag** out) {
    auto* r = static_cast<zvivs_detect_result_tag*>(
        arenaAlloc(h, sizeof(zvivs_detect_result_tag), nullptr));
    *out = r;
    if (r == nullptr) {
        IDS_LOG(ERROR) << "alloc pDetRst fail!!!";
        return IDS_EFAIL;
    }
    r->byte_size = sizeof(zvivs_detect_result_tag);
    if (h->obj_bytes > 0) {
        r->obj_ptr = static_cast<zvivs_pub_obj_info_t*>(arenaAlloc(h, h->obj_bytes, nullptr));
        if (r->obj_ptr == nullptr) IDS_LOG(ERROR) << "alloc pDetRst->obj_ptr fail!!!";
    }
    r->scene_info_ptr = static_cast<zvivs_scene_info_t*>(arenaAlloc(h, 128, nullptr));
    if (r->scene_info_ptr == nullptr) IDS_LOG(ERROR) << "alloc pDetRst->scene_info_ptr fail!!!";
    return (h->obj_bytes > 0 && r->obj_ptr == nullptr) || r->scene_info_ptr == nullptr ? IDS_EFAIL
                                                                                       : 0;
}

}  // namespace

int32_t BUSINESS_IDS_Result_Process(void* handle, const zvpipe::OperatorFrameList& inputs,
                                    zvpipe::OperatorFrameList& outputs) {
    auto* h = static_cast<ResultHndl*>(handle);
    if (h == nullptr) {
        IDS_LOG(ERROR) << "hndl is nullptr!!!";
        return IDS_EPARAM;
    }
    size_t out_index = 0;
    for (const zvpipe::OperatorFrame& frame : inputs) {
        ZVIVS_SDK_Utils_ArenaHndl arena = nullptr;
        ZVIVS_SDK_Utils_ArenaPool_Get(h->pool, &arena);
        h->arena = arena;
        zvivs_detect_result_tag* r = nullptr;
        // Without its record, object array or scene block the frame is skipped; the arena goes
        // back.
        if (IDS_Inner_GetResultPtr(h, &r) != 0) {
            IDS_LOG(ERROR) << "Failed to get output result ptr!!!";
            ZVIVS_SDK_Utils_ArenaPool_Put(h->pool, arena);
            ++out_index;
            continue;
        }
        ZVIVS_SDK_Utils_ArenaPoolHndl pool = h->pool;
        std::shared_ptr<void> owner(
            r, [pool, arena](void*) { ZVIVS_SDK_Utils_ArenaPool_Put(pool, arena); });

        std::shared_ptr<void> od19 = zvai::FindDataWithKind(frame, "od_out", 44, 19, true);
        std::shared_ptr<void> odOther = zvai::FindDataWithKind(frame, "od_out", 44, 19, false);
        std::shared_ptr<void> tracks = zvai::FindDataWithKind(frame, "ot_out", 32, 7, false);
        std::shared_ptr<void> otFilter = zvai::FindDataWithKind(frame, "ot_out", 32, 7, true);
        std::shared_ptr<void> event = zvai::FindDataBySuffix(frame, "tba_out");
        std::shared_ptr<void> image = zvai::FindDataBySuffix(frame, "frame");
        std::shared_ptr<void> multi = zvai::FindDataBySuffix(frame, "multidata_out");
        const std::vector<std::shared_ptr<void>> ocs = zvai::FindAllDataByType(frame, "oc_out");

        const void* pic = image.get();
        if (pic != nullptr) {
            r->image = static_cast<zvivs_pic_v2_t*>(image.get());
            r->word72 = 0;
        } else if (multi) {
            r->image = static_cast<zvivs_pic_v2_t*>(multi.get());
            r->word72 = 5;
            const int32_t n = rd<int32_t>(multi.get(), 8);
            const uint8_t* items = rd<const uint8_t*>(multi.get(), 16);
            for (int32_t k = 0; items != nullptr && k < n; ++k)
                if (rd<int32_t>(items + k * 64, 8) == 3328)
                    pic = rd<const void*>(items + k * 64, 16);
        }
        if (pic != nullptr) {
            r->camera_id = rd<uint32_t>(pic, 24);
            r->frame_id = rd<uint32_t>(pic, 412);
            r->timestamp_low = rd<uint32_t>(pic, 36);
            r->timestamp_hight = rd<uint32_t>(pic, 40);
            std::memcpy(h->image_header, pic, sizeof h->image_header);
        }

        int32_t st = 0;
        if (tracks) {
            st = IDS_Inner_FillResult_Ot(h, tracks.get(), otFilter.get(), r);
            if (st != 0) IDS_LOG(ERROR) << "IDS_Inner_FillResult_Ot is Failed,status: " << st;
        } else if (od19 || odOther) {
            st = IDS_Inner_FillResult_Od(
                h, static_cast<const zvpipe_output_od_t*>((od19 ? od19 : odOther).get()), r);
            if (st != 0) IDS_LOG(ERROR) << "IDS_Inner_FillResult_Od is Failed,status: " << st;
        }
        if (!ocs.empty()) {
            st = IDS_Inner_FillResult_Oc(h, ocs, r, static_cast<bool>(tracks));
            if (st != 0) IDS_LOG(ERROR) << "IDS_Inner_FillResult_Oc is Failed,status: " << st;
        }
        if (event) {
            const auto* ev = static_cast<const zvpipe_event_t*>(event.get());
            st = IDS_Inner_FillResult_Tba(h, ev, r);
            if (st != 0) {
                IDS_LOG(ERROR) << "IDS_Inner_FillResult_Tba is Failed,status: " << st;
            } else {
                IDS_Inner_FillAttr_AlertObject(h, r);
            }
            if (ev->meta != nullptr) {
                st = IDS_Inner_FillHeatMapResult(h, ev->meta, r);
                if (st != 0)
                    IDS_LOG(ERROR) << "IDS_Inner_FillResult_Tba metadata is Failed,status: " << st;
            }
        }

        if (out_index < outputs.size()) {
            zvpipe::OperatorFrame& out = outputs[out_index];
            IDS_LOG(DEBUG) << "MAP SIZE: " << out.size();
            for (auto& entry : out) {
                IDS_LOG(DEBUG) << entry.first;
                // A name holding both words is published (and logged) once for each.
                for (const char* word : {"detect_result", "custom_result"}) {
                    if (entry.first.find(word) == std::string::npos) continue;
                    entry.second = owner;
                    IDS_LOG(DEBUG) << "find " << entry.first << ":" << static_cast<void*>(r)
                                   << ",frame_id:" << r->frame_id << ",camera_id:" << r->camera_id;
                }
            }
        }
        ++out_index;
    }
    return 0;
}

zvpipe::OperatorFunc GetIdsResultOperatorFunc() {
    zvpipe::OperatorFunc f;
    f.Init = BUSINESS_IDS_Result_Init;
    f.Create = BUSINESS_IDS_Result_Create;
    f.Control = BUSINESS_IDS_Result_Control;
    f.Process = BUSINESS_IDS_Result_Process;
    f.Destroy = BUSINESS_IDS_Result_Destroy;
    f.DeInit = BUSINESS_IDS_Result_DeInit;
    return f;
}
