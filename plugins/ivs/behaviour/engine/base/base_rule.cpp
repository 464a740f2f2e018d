#include "plugins/ivs/behaviour/engine/base/base_rule.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "plugins/common/os/zvivs_utils_log.h"
#include "plugins/ivs/behaviour/engine/base/base_log.h"

namespace {

// One column of a function type's extra print row: title, byte offset, and how to read it
// ('i' an int32, 'p' a point, 'r' a rectangle, 'l' two points).
struct Extra {
    const char* title;
    int16_t off;
    char kind;
};

// What the copy, the size-filter locator and the printer know of one function type. Offsets are
// byte positions inside the block; -1 means the block has no such field.
struct FuncDesc {
    uint32_t type;
    const char* name;
    const char* var;    // the block's name in the printer's report
    int32_t copy_size;  // 0x10097: without its alarms
    int16_t filter_off;
    int16_t status_off;
    int16_t iaa_off;
    int16_t sensity_off;
    int16_t ext_nr_off;
    int16_t ext_off;
    const char* iaa_title;
    Extra extras[7];
};

constexpr Extra kNone{nullptr, 0, 0};

constexpr Extra E(const char* title, int16_t off, char kind) {
    return Extra{title, off, kind};
}

// clang-format off
const FuncDesc kFuncs[] = {
    {0x10001, "ZVIVS_IAA_FUNC_TYPE_ALERT_LINE_DETECTION", "p_line_func", 292, 24, 16, 20, 164, 168, 172, "iaa_type",
     {kNone}},
    {0x10002, "ZVIVS_IAA_FUNC_TYPE_ALERT_REGION_DETECTION", "p_region_func", 308, 24, 16, 20, 180, 188, 192, "iaa_type",
     {E("thresh_sec", 164, 'i'), E("repeat_sec", 168, 'i'), E("every_flag", 184, 'i'), E("min_obj_nr", 172, 'i'),
      E("max_obj_nr", 176, 'i'), kNone}},
    {0x10003, "ZVIVS_IAA_FUNC_TYPE_OBJECT_SURVEILLANCE", "p_object_func", 296, 24, 16, 20, 172, 176, 180, "iaa_type",
     {E("thresh_sec", 164, 'i'), E("repeat_sec", 168, 'i'), E("every_flag", 220, 'i'), E("rel_human", 224, 'i'),
      E("last_sec", 228, 'i'), kNone}},
    {0x10004, "ZVIVS_IAA_FUNC_TYPE_REVERSE_MOVE_DETETION", "p_reverse_func", 184, 24, 16, 20, 180, -1, -1, "iaa_type",
     {E("thresh_sec", 164, 'i'), E("repeat_sec", 168, 'i'), E("start", 172, 'p'), E("end", 176, 'p'), kNone}},
    {0x10005, "ZVIVS_IAA_FUNC_TYPE_EXCEPTION_RUN_DETECTION", "p_run_func", 308, 24, 16, 20, 176, -1, -1, "iaa_type",
     {E("thresh_sec", 168, 'i'), E("repeat_sec", 172, 'i'), E("alarm_spe", 164, 'i'), kNone}},
    {0x10006, "ZVIVS_IAA_FUNC_TYPE_SUSPICIOUS_HUMAN_DETECTION", "p_human_func", 272, 24, 16, 20, 176, 184, 188,
     "iaa_type",
     {E("thresh_sec", 164, 'i'), E("repeat_sec", 168, 'i'), E("obj_nr", 172, 'i'), E("every_flag", 180, 'i'), kNone}},
    {0x10007, "ZVIVS_IAA_FUNC_TYPE_RIOTER_DETECTION", "p_rioter_func", 164, -1, -1, -1, 16, -1, -1, "iaa_type",
     {E("thresh_sec", 28, 'i'), E("repeat_sec", 32, 'i'), E("min_reg", 20, 'r'), E("min_mum", 36, 'i'), kNone}},
    {0x1000B, "ZVIVS_IAA_FUNC_TYPE_FENSE_THROUGH_DETECTION", "p_fense_func", 292, 24, 16, 20, 164, 168, 172, "iaa_type",
     {kNone}},
    {0x10019, "ZVIVS_IAA_FUNC_TYPE_STALL_DETECTION", "p_stall_func", 128, -1, 16, -1, -1, -1, -1, "iaa_type",
     {E("thresh_sec", 20, 'i'), E("repeat_sec", 24, 'i'), kNone}},
    {0x1001A, "ZVIVS_IAA_FUNC_TYPE_OBJECT_RIOTER_DETECTION", "p_obj_rioter_func", 256, 28, 16, 24, 20, -1, -1,
     "iaa_type",
     {E("thresh_sec", 176, 'i'), E("repeat_sec", 180, 'i'), E("every_flag", 184, 'i'), E("min_reg", 168, 'r'),
      E("min_mum", 188, 'i'), kNone}},
    // The shop family prints its status from the word after the size filter and its sensitivity
    // from the fifth word; its alarm-status get and set use the fifth word.
    {0x10021, "ZVIVS_IAA_FUNC_TYPE_SHOP_FRONT_OBJECT", "p_shop_func", 256, 28, 168, 24, 16, -1, -1, "iaa_type",
     {E("thresh_sec", 172, 'i'), E("repeat_sec", 176, 'i'), kNone}},
    {0x10022, "ZVIVS_IAA_FUNC_TYPE_SHOP_OPERATION_DETECTION", "p_shop_func", 256, 28, 168, 24, 16, -1, -1, "iaa_type",
     {E("thresh_sec", 172, 'i'), E("repeat_sec", 176, 'i'), kNone}},
    {0x10023, "ZVIVS_IAA_FUNC_TYPE_GARBAGECAN_DETECTION", "p_garbagecan_func", 256, 28, 168, 24, 16, -1, -1,
     "iaa_type", {E("thresh_sec", 172, 'i'), E("repeat_sec", 176, 'i'), E("alarm_mode", 180, 'i'), kNone}},
    {0x10024, "ZVIVS_IAA_FUNC_TYPE_GARBAGE_DETECTION", "p_garbage_func", 256, 28, 168, 24, 16, -1, -1, "iaa_type",
     {E("thresh_sec", 172, 'i'), E("repeat_sec", 176, 'i'), kNone}},
    {0x10025, "ZVIVS_IAA_FUNC_TYPE_UMBRELLA_DETECTION", "p_umbrella_func", 256, 28, 168, 24, 16, -1, -1, "iaa_type",
     {E("thresh_sec", 172, 'i'), E("repeat_sec", 176, 'i'), kNone}},
    {0x10026, "ZVIVS_IAA_FUNC_TYPE_OUTDOOR_ADVERSTING_DETECTION", "p_adversting_func", 256, 28, 168, 24, 16, -1, -1,
     "iaa_type", {E("thresh_sec", 172, 'i'), E("repeat_sec", 176, 'i'), kNone}},
    {0x10027, "ZVIVS_IAA_FUNC_TYPE_HUDDLE_MATERIAL_DETECTION", "p_huddle_func", 256, 28, 168, 24, 16, -1, -1,
     "iaa_type", {E("thresh_sec", 172, 'i'), E("repeat_sec", 176, 'i'), kNone}},
    {0x10028, "ZVIVS_IAA_FUNC_TYPE_STREET_SUNCURE_DETECTION", "p_suncure_func", 256, 28, 168, 24, 16, -1, -1,
     "iaa_type", {E("thresh_sec", 172, 'i'), E("repeat_sec", 176, 'i'), kNone}},
    {0x10029, "ZVIVS_IAA_FUNC_TYPE_ILLEGAL_PARKING_DETECTION", "p_parking_func", 256, 24, 16, 20, -1, -1, -1,
     "iaa_type", {E("thresh_sec", 164, 'i'), E("repeat_sec", 168, 'i'), kNone}},
    {0x10035, "ZVIVS_IAA_FUNC_TYPE_LINE_COUNT", "p_line_count_func", 256, 24, 16, 20, 164, 168, 172, "iaa_type",
     {kNone}},
    {0x10049, "ZVIVS_IAA_FUNC_TYPE_MOVE_DETECTION", "p_smd_func", 320, 24, 16, 20, 180, 184, 188, "iaa_type",
     {E("thresh_sec", 164, 'i'), E("repeat_sec", 168, 'i'), E("every_flag", 228, 'i'), E("min_obj_nr", 172, 'i'),
      E("max_obj_nr", 176, 'i'), kNone}},
    {0x1004A, "ZVIVS_IAA_FUNC_TYPE_REGION_ASSOCIATED_OBJ_DETECTION", "p_associated_func", 128, -1, 16, -1, -1, -1, -1,
     "iaa_type", {E("method", 20, 'i'), E("major_type", 24, 'i'), E("sec_obj_nr", 28, 'i'), kNone}},
    {0x10059, "ZVIVS_IAA_FUNC_TYPE_TRAFFIC_JAM_DETECTION", "p_jam_func", 256, 24, 16, 20, -1, -1, -1, "iaa_type",
     {E("unit_time", 164, 'i'), E("cross_num", 168, 'i'), E("num_thresh", 172, 'i'),
      E("cross_line(start,end)", 176, 'l'), kNone}},
    {0x10060, "ZVIVS_IAA_FUNC_TYPE_TRAFFIC_STATISTICS", "p_statistics_func", 256, 24, 16, 20, -1, -1, -1, "iaa_type",
     {E("unit_time", 164, 'i'), E("vehicl_num", 168, 'i'), kNone}},
    {0x10067, "ZVIVS_IAA_FUNC_TYPE_SMART_ELEVATOR", "p_elevator_func", 256, 24, 16, 20, -1, -1, -1, "iaa_type",
     {E("sub_type", 164, 'i'), E("thresh_sec", 168, 'i'), E("repeat_sec", 172, 'i'), E("every_flag", 176, 'i'),
      E("conti_time", 180, 'i'), E("statc_flag", 184, 'i'), E("alarm_mode", 188, 'i')}},
    {0x10068, "ZVIVS_IAA_FUNC_TYPE_OCCUPY_FIRE_PASSAGE", "p_fire_passage_func", 256, 24, 16, 20, -1, -1, -1,
     "iaa_type",
     {E("sub_type", 164, 'i'), E("thresh_sec", 168, 'i'), E("repeat_sec", 172, 'i'), E("every_flag", 176, 'i'),
      kNone}},
    {0x10074, "ZVIVS_IAA_FUNC_TYPE_IN_REGION_OBJECT_NUM", "p_obj_num_func", 256, 24, 16, 20, -1, -1, -1, "iaa_type",
     {E("thresh_sec", 164, 'i'), E("repeat_sec", 168, 'i'), E("num_thresh", 172, 'i'), E("out_ob_num", 176, 'i'),
      kNone}},
    {0x10078, "ZVIVS_IAA_FUNC_TYPE_TOUCH_ELECTROSTATIC_BALL", "p_ball_func", 256, 24, 16, 20, -1, -1, -1, "iaa_type",
     {E("thresh_sec", 164, 'i'), E("ba_rect", 168, 'r'), kNone}},
    // The common region block is the one record the workflows write: its sub-function column has
    // no field there and prints "NAN".
    {0x10091, "ZVIVS_IAA_FUNC_TYPE_COMMON_REGION_RULE", "p_common_region_func", 512,
     offsetof(zvivs_funcfg_iaa_common_region_t, size_filter), 16, -1,
     offsetof(zvivs_funcfg_iaa_common_region_t, sensity), -1, -1, "sub_func_type",
     {E("thresh_sec", offsetof(zvivs_funcfg_iaa_common_region_t, thresh_sec), 'i'),
      E("repeat_sec", offsetof(zvivs_funcfg_iaa_common_region_t, repeat_sec), 'i'), kNone}},
    {0x10097, "ZVIVS_IAA_FUNC_TYPE_NUMERIC_ANALYSIS_RULE", "p_numeric_func", 256, 16, -1, 168, 156, -1, -1,
     "sub_func_type", {E("thresh_sec", 160, 'i'), E("repeat_sec", 164, 'i'), kNone}},
};
// clang-format on

const FuncDesc* findFunc(uint32_t type) {
    for (const FuncDesc& d : kFuncs)
        if (d.type == type) return &d;
    return nullptr;
}

int32_t rd32(const void* block, int off) {
    int32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(block) + off, sizeof v);
    return v;
}

int16_t rd16(const void* block, int off) {
    int16_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(block) + off, sizeof v);
    return v;
}

size_t alignSize(size_t v) {
    return (v + 31u) & ~static_cast<size_t>(31u);
}
uint8_t* alignPtr(uint8_t* p) {
    return reinterpret_cast<uint8_t*>(BALG_ALIGN32(reinterpret_cast<uintptr_t>(p)));
}

constexpr int kFenseBaseBytes = 268;
constexpr int kLineBaseBytes = 160;
constexpr int kExtHeaderBytes = 256;
constexpr int kExtEntryBytes = 256;

const char* ruleTypeName(uint32_t type) {
    static const char* const names[] = {"LINE",   "REGION", "TRAFFIC", "FENSE", "CAMERA", "AUDIO",
                                        "PCOUNT", "ATM",    "REGIONS", "ITS",   "RV",     "PARK"};
    return type < sizeof(names) / sizeof(names[0]) ? names[type] : "NAN";
}

const char* alarmPosName(uint32_t pos) {
    switch (pos) {
        case 0:
            return "CENTER(0)";
        case 1:
            return "CENTER";
        case 2:
            return "TOP";
        case 4:
            return "BOTTOM";
        case 8:
            return "LEFT";
        case 16:
            return "RIGHT";
        case 32:
            return "RIGHT_BOT";
        case 64:
            return "LEFT_BOT";
        case 128:
            return "RIGHT_TOP";
        case 256:
            return "LEFT_TOP";
        case 512:
            return "FG_MASK";
        default:
            return "NAN";
    }
}

#define GREEN "\033[0;32;32m"
#define YELLOW "\033[1;33m"
#define RESET "\033[m"

void printCell(int32_t v) {
    std::printf("%10d|", v);
}
void printCellText(const char* t) {
    std::printf("%10s|", t);
}

int32_t printPoints(const char* title, const zvivs_polyline_t* info) {
    BALG_CHECK(info != nullptr, "(info != NULL)", "info is null");
    const uint32_t n = info->point_num;
    BALG_CHECK(n > 1 && n <= ZVIVS_POLYLINE_MAX_POINTS, "(point_nr >1 && point_nr <= 30)",
               "point_nr must bu [2,30]");
    ZVIVS_SDK_Printf(YELLOW "BASE INFO %s point_num:%u\n" RESET, title, n);
    for (uint32_t row = 0; row * 10 < n; ++row) {
        ZVIVS_SDK_Printf(GREEN "|     index|");
        for (uint32_t i = row * 10; i < row * 10 + 10 && i < n; ++i)
            printCell(static_cast<int32_t>(i));
        std::printf("\n|      coor|");
        for (uint32_t i = row * 10; i < row * 10 + 10 && i < n; ++i) {
            char cell[24];
            std::snprintf(cell, sizeof cell, "%d,%d", info->points[i].x, info->points[i].y);
            printCellText(cell);
        }
        ZVIVS_SDK_Printf("\n" RESET);
    }
    return 0;
}

void printRect(const char* title, const zvivs_rect_t& r) {
    std::printf("%s[(%d,%d),(%d,%d)]", title, r.ul.x, r.ul.y, r.lr.x, r.lr.y);
}

}  // namespace

// ---- copies ----------------------------------------------------------------------------------

int32_t base_rule_func_copy_size(uint32_t func_type) {
    const FuncDesc* d = findFunc(func_type);
    return d ? d->copy_size : 0;
}

int32_t base_rule_copy_base(void* dst, const void* src, uint32_t rule_type) {
    BALG_CHECK(dst != nullptr, "(pDst != NULL)", "base_rule_copy_base pDst is NUll");
    BALG_CHECK(src != nullptr, "(pSrc != NULL)", "base_rule_copy_base pSrc is NUll");
    if (rule_type == ZVIVS_RULE_TYPE_LINE || rule_type == ZVIVS_RULE_TYPE_REGION) {
        std::memcpy(dst, src, kLineBaseBytes);
    } else if (rule_type == ZVIVS_RULE_TYPE_FENSE) {
        std::memcpy(dst, src, kFenseBaseBytes);
    } else {
        BALG_LOGE("%s rule_type un support zvivs_iaa_func_type_t(%d) :\n", "base_rule_copy_base",
                  static_cast<int>(rule_type));
        return BALG_TBA_ERULETYPE;
    }
    return 0;
}

int32_t base_rule_copy_func(void* dst, const void* src, uint32_t func_type, void* rule_ext_ptr) {
    BALG_CHECK(dst != nullptr, "(pDst != NULL)", "copy_rule_func_info pDst is NUll");
    BALG_CHECK(src != nullptr, "(pSrc != NULL)", "copy_rule_func_info pSrc is NUll");
    const FuncDesc* d = findFunc(func_type);
    if (d == nullptr) {
        BALG_LOGE("%s func_type un support zvivs_iaa_func_type_t(%d) :\n", "base_rule_copy_func",
                  static_cast<int>(func_type));
        return BALG_TBA_EFUNCTYPE;
    }
    std::memmove(dst, src, static_cast<size_t>(d->copy_size));
    if (func_type != ZVIVS_IAA_FUNC_TYPE_NUMERIC_ANALYSIS_RULE) return 0;

    const auto* s = static_cast<const zvivs_funcfg_iaa_numeric_analysis_rule_t*>(src);
    auto* t = static_cast<zvivs_funcfg_iaa_numeric_analysis_rule_t*>(dst);
    int32_t n = s->p_numeric_alarm_nr;
    if (n > MAX_NUMERIC_ALARM_NR) {
        BALG_LOGE(
            "[%s] func_type(%d) pSrc_funcfg->p_numeric_alarm_nr(%d) > MAX_NUMERIC_ALARM_NR(%d) \n",
            "base_rule_copy_func", static_cast<int>(func_type), n, MAX_NUMERIC_ALARM_NR);
        n = MAX_NUMERIC_ALARM_NR;  // the area holds ten: the rest is not copied
    }
    if (n < 0) n = 0;
    if (rule_ext_ptr != nullptr) {
        if (n > 0 && s->p_numeric_alarm != nullptr && s->p_numeric_alarm != rule_ext_ptr)
            std::memmove(rule_ext_ptr, s->p_numeric_alarm,
                         static_cast<size_t>(n) * sizeof(zvivs_numeric_alarm_t));
        t->p_numeric_alarm = static_cast<zvivs_numeric_alarm_t*>(rule_ext_ptr);
        t->p_numeric_alarm_nr = s->p_numeric_alarm == nullptr ? 0 : n;
    }
    return 0;
}

int32_t base_rule_copy_func_ext(zvivs_rule_func_ext_info_t* dst,
                                const zvivs_rule_func_ext_info_t* src) {
    BALG_CHECK(dst != nullptr, "(pDst != NULL)", "base_rule_copy_func_ext pDst is NUll");
    BALG_CHECK(src != nullptr, "(pSrc != NULL)", "base_rule_copy_func_ext pSrc is NUll");
    dst->byte_size = kExtHeaderBytes;
    dst->word4 = src->word4;
    // The engine's extensions hold ten entries: a longer list keeps its first ten.
    int32_t n = src->db_num;
    if (n > BALG_TBA_MAX_FUNC_EXT_DB_NR) n = BALG_TBA_MAX_FUNC_EXT_DB_NR;
    if (n < 0 || src->db_info == nullptr || dst->db_info == nullptr) n = 0;
    dst->db_num = n;
    for (int32_t i = 0; i < n; ++i) {
        zvivs_rule_func_ext_db_t& e = dst->db_info[i];
        const zvivs_rule_func_ext_db_t& f = src->db_info[i];
        e.byte_size = kExtEntryBytes;
        e.word4 = f.word4;
        e.db_type = f.db_type;
        e.db_id = f.db_id;
        e.db_thresh = f.db_thresh;
        e.db_objtype = f.db_objtype;
        e.word24 = f.word24;
    }
    return 0;
}

int32_t base_rule_update_func_ext(zvivs_rule_cfg_t* rules, int32_t num,
                                  const zvivs_rule_func_ext_info_t* func_ext) {
    BALG_CHECK(rules != nullptr, "(rules != NULL)",
               "base_rule_update_func_ext p_rule_config is null");
    BALG_CHECK(func_ext != nullptr, "(func_ext != NULL)",
               "base_rule_update_func_ext func_ext is null");
    for (int32_t i = 0; i < num; ++i)
        BALG_CALL_T(base_rule_copy_func_ext(rules[i].function_info_ext, func_ext),
                    "base_rule_copy_func_ext(rules[i].function_info_ext, func_ext)");
    return 0;
}

int32_t balg_base_clear_func_ext(zvivs_rule_func_ext_info_t* func_ext) {
    if (func_ext == nullptr) return 0;
    func_ext->byte_size = 0;
    func_ext->word4 = 0;
    func_ext->db_num = 0;
    return 0;
}

int32_t base_rule_copy_rule_cfg(zvivs_rule_cfg_t* dst, const zvivs_rule_cfg_t* src,
                                int32_t copy_ext, void* rule_ext_ptr) {
    BALG_CHECK(dst != nullptr, "(dst != NULL)", "base_rule_copy_rule_cfg dst is null");
    BALG_CHECK(src != nullptr, "(src != NULL)", "base_rule_copy_rule_cfg src is null");
    const void* src_func = src->function_info_ptr[0];
    const uint32_t func_type = src_func ? BALG_TBA_STRUCT_TYPE(src_func) : 0;

    dst->byte_size = src->byte_size;
    dst->rule_id = src->rule_id;
    dst->type = src->type;
    dst->alarm_pos = src->alarm_pos;
    dst->camera_id = src->camera_id;
    dst->word104 = src->word104;
    dst->function_nr = src->function_nr;
    dst->rule_en = src->rule_en;

    if (copy_ext) {
        if (src->function_info_ext != nullptr)
            BALG_CALL_T(base_rule_copy_func_ext(dst->function_info_ext, src->function_info_ext),
                        "base_rule_copy_func_ext(dst->function_info_ext, src->function_info_ext)");
    } else if (dst->function_info_ext == nullptr) {
        dst->function_info_ext = src->function_info_ext;
    }
    BALG_CALL_T(base_rule_copy_base(dst->base_info, src->base_info, src->type),
                "base_rule_copy_base(dst->base_info, src->base_info, src->type)");
    BALG_CALL_T(
        base_rule_copy_func(dst->function_info_ptr[0], src_func, func_type, rule_ext_ptr),
        "base_rule_copy_func(dst->function_info_ptr[0], src->function_info_ptr[0], func_type, "
        "rule_ext_ptr)");
    return 0;
}

// ---- alarm status and size filter ------------------------------------------------------------

int32_t base_rule_set_alarm_status(void* block, uint32_t func_type, uint32_t status) {
    BALG_CHECK(block != nullptr, "(pDst != NULL)", "base_rule_set_alarm_status pDst is NUll");
    if (func_type == ZVIVS_IAA_FUNC_TYPE_RIOTER_DETECTION ||
        func_type == ZVIVS_IAA_FUNC_TYPE_NUMERIC_ANALYSIS_RULE)
        return 0;
    static_cast<zvivs_iaa_func_head_t*>(block)->status = status;
    return 0;
}

int32_t base_rule_get_alarm_status(const void* block, uint32_t func_type, uint32_t* status) {
    BALG_CHECK(block != nullptr, "(pDst != NULL)", "base_rule_get_alarm_status pDst is NUll");
    BALG_CHECK(status != nullptr, "(status != NULL)", "base_rule_get_alarm_status status is NUll");
    if (func_type == 0x10016) {
        *status = 0x2;
        return 0;
    }
    const uint32_t own = BALG_TBA_STRUCT_TYPE(block);
    if (own == ZVIVS_IAA_FUNC_TYPE_RIOTER_DETECTION)
        *status = ZVIVS_IAA_ALARM_STATUS_RIOTER;
    else if (own == ZVIVS_IAA_FUNC_TYPE_NUMERIC_ANALYSIS_RULE)
        *status = ZVIVS_IAA_ALARM_STATUS_IN_REGION;
    else
        *status = static_cast<const zvivs_iaa_func_head_t*>(block)->status;
    return 0;
}

zvivs_iaa_size_filter_t* BALG_TBA_STRUCT_SIZE_FILTER(void* block) {
    if (block == nullptr) return nullptr;
    const uint32_t type = BALG_TBA_STRUCT_TYPE(block);
    const FuncDesc* d = findFunc(type);
    if (d == nullptr) {
        BALG_LOGE("%s func_type un support zvivs_iaa_func_type_t(%d) :\n",
                  "BALG_TBA_STRUCT_SIZE_FILTER", static_cast<int>(type));
        return nullptr;
    }
    if (d->filter_off < 0) return nullptr;
    return reinterpret_cast<zvivs_iaa_size_filter_t*>(static_cast<uint8_t*>(block) + d->filter_off);
}

const char* base_rule_func_type_name(uint32_t func_type) {
    const FuncDesc* d = findFunc(func_type);
    return d ? d->name : nullptr;
}

// ---- sizes and carving -----------------------------------------------------------------------

int32_t func_max_size(void) {
    return BALG_TBA_RULE_FUNC_SLOT;
}
int32_t rule_ext_ptr_size(void) {
    return BALG_TBA_RULE_EXT_SIZE;
}
int32_t base_info_max_size(void) {
    return kFenseBaseBytes;
}

namespace {
constexpr size_t kRuleBytes = sizeof(zvivs_rule_cfg_t);
constexpr size_t kPerRule = BALG_TBA_RULE_BASE_SLOT + BALG_TBA_RULE_FUNC_SLOT;
constexpr size_t kPerRuleExt =
    kPerRule + kExtHeaderBytes + BALG_TBA_MAX_FUNC_EXT_DB_NR * kExtEntryBytes;
}  // namespace

int32_t base_rule_cfg_calc(void*, int32_t num, int32_t with_ext, size_t* size) {
    const size_t n = num > 0 ? static_cast<size_t>(num) : 0;
    *size = alignSize(*size) + n * kRuleBytes + n * (with_ext ? kPerRuleExt : kPerRule);
    return 0;
}

int32_t base_rule_cfg_alloc(zvivs_rule_cfg_t** rules, int32_t num, int32_t with_ext,
                            uint8_t** cursor) {
    uint8_t* p = alignPtr(*cursor);
    const size_t n = num > 0 ? static_cast<size_t>(num) : 0;
    auto* arr = reinterpret_cast<zvivs_rule_cfg_t*>(p);
    p += n * kRuleBytes;
    for (size_t i = 0; i < n; ++i) {
        arr[i].base_info = p;
        p += BALG_TBA_RULE_BASE_SLOT;
        arr[i].function_info_ptr[0] = p;
        p += BALG_TBA_RULE_FUNC_SLOT;
        if (with_ext) {
            auto* ext = reinterpret_cast<zvivs_rule_func_ext_info_t*>(p);
            ext->db_info = reinterpret_cast<zvivs_rule_func_ext_db_t*>(p + kExtHeaderBytes);
            arr[i].function_info_ext = ext;
            p += kExtHeaderBytes + BALG_TBA_MAX_FUNC_EXT_DB_NR * kExtEntryBytes;
        }
    }
    *rules = arr;
    *cursor = p;
    return 0;
}

int32_t base_rule_func_ext_calc(void*, int32_t entries, size_t* size) {
    const size_t n = entries > 0 ? static_cast<size_t>(entries) : 0;
    *size = alignSize(*size) + kExtHeaderBytes + n * kExtEntryBytes;
    return 0;
}

int32_t base_rule_func_ext_alloc(zvivs_rule_func_ext_info_t** ext, int32_t entries,
                                 uint8_t** cursor) {
    uint8_t* p = alignPtr(*cursor);
    const size_t n = entries > 0 ? static_cast<size_t>(entries) : 0;
    auto* e = reinterpret_cast<zvivs_rule_func_ext_info_t*>(p);
    e->db_info = reinterpret_cast<zvivs_rule_func_ext_db_t*>(p + kExtHeaderBytes);
    *ext = e;
    *cursor = p + kExtHeaderBytes + n * kExtEntryBytes;
    return 0;
}

int32_t base_rule_rule_ext_ptr_calc(void*, int32_t num, size_t* size) {
    const size_t n = num > 0 ? static_cast<size_t>(num) : 0;
    size_t s = alignSize(*size) + n * sizeof(void*);
    for (size_t i = 0; i < n; ++i) s = alignSize(s) + BALG_TBA_RULE_EXT_SIZE;
    *size = s;
    return 0;
}

int32_t base_rule_rule_ext_ptr_alloc(void*** ptrs, int32_t num, uint8_t** cursor) {
    uint8_t* p = alignPtr(*cursor);
    const size_t n = num > 0 ? static_cast<size_t>(num) : 0;
    auto** arr = reinterpret_cast<void**>(p);
    p += n * sizeof(void*);
    for (size_t i = 0; i < n; ++i) {
        p = alignPtr(p);
        arr[i] = p;
        p += BALG_TBA_RULE_EXT_SIZE;
    }
    *ptrs = arr;
    *cursor = p;
    return 0;
}

// ---- alarm-state names -----------------------------------------------------------------------

const std::map<std::string, uint32_t>& base_rule_alarm_state_map() {
    static const std::map<std::string, uint32_t> m = {
        {"all", 0},
        {"left_to_right", 0x1},
        {"enter_region", 0x2},
        {"right_to_left", 0x4},
        {"exit_region", 0x8},
        {"in_region", 0x10},
        {"apper_region", 0x20},
        {"disapper_region", 0x40},
        {"wander_region", 0x80},
        {"stay_region", 0x100},
        {"mul_wander_region", 0x200},
        {"paste_exist", 0x400},
        {"left_behind", 0x800},
        {"taken_away", 0x1000},
        {"object_preser", 0x2000},
        {"vehicle_stop", 0x4000},
        {"exception_run", 0x20000},
        {"rioter", 0x400000},
        {"object_move", 0x8000000},
        {"no_object", 0x10000000},
        {"reverse_move", 0x40000000},
        {"suspicious_object", 0x80000000u},
    };
    return m;
}

namespace {
// Built while the library loads, before any entry point runs.
[[maybe_unused]] const std::map<std::string, uint32_t>& g_alarm_state_map =
    base_rule_alarm_state_map();
}  // namespace

// ---- printing --------------------------------------------------------------------------------

int32_t base_rule_print_size_filter(const zvivs_iaa_size_filter_t* f) {
    if (f == nullptr) return 0;
    ZVIVS_SDK_Printf(YELLOW "IAA SIZE FILTER\n" RESET);
    ZVIVS_SDK_Printf(
        GREEN
        "|      mode|    method|              rect|  area_min|  area_max| ratio_min| ratio_max|"
        "  coupling| group_num|  area_num|\n");
    printCell(f->mode);
    printCell(f->method);
    char rect[40];
    std::snprintf(rect, sizeof rect, "(%d,%d)(%d,%d)", f->filter_rect.ul.x, f->filter_rect.ul.y,
                  f->filter_rect.lr.x, f->filter_rect.lr.y);
    std::printf("%18s|", rect);
    printCell(f->filter_area.min);
    printCell(f->filter_area.max);
    printCell(f->filter_ratio.min);
    printCell(f->filter_ratio.max);
    printCell(f->coupled_size_filtering);
    printCell(f->filter_group_num);
    printCell(f->filter_group_num_area);
    std::printf("\n");
    const struct {
        const char* title;
        const zvivs_filter_group_t* g;
        int32_t n;
    } groups[2] = {{"group_wh", f->filter_group, f->filter_group_num},
                   {"group_area", f->filter_group_area, f->filter_group_num_area}};
    for (const auto& grp : groups) {
        std::printf("%s\n", grp.title);
        for (int32_t i = 0; i < grp.n && i < 3; ++i) {
            std::printf("|%10d|", i);
            printRect(" max", grp.g[i].max_size);
            printRect(" min", grp.g[i].min_size);
            std::printf("|\n");
        }
    }
    ZVIVS_SDK_Printf(RESET);
    return 0;
}

int32_t base_rule_print_size_filter_help(void) {
    ZVIVS_SDK_Printf(GREEN
                     "-------------------------size filter help begin-------------------------\n");
    std::printf(
        "mode: 0 不过滤, 1 单像素尺寸过滤, 2 单真实尺寸过滤(需深度标定), 3 "
        "多像素尺寸过滤(远近归一化)\n");
    std::printf(
        "filter_group: 2~3 组最小/最大矩形对, 用于宽高过滤; filter_group_area: 2~3 组, "
        "用于面积过滤\n");
    std::printf("method: bit0 宽高过滤, bit1 面积过滤\n");
    std::printf("coupled_size_filtering: 0 宽和高都须满足, 1 宽或高满足其一\n");
    std::printf("filter_rect: 单模式下的像素矩形, 左上为最小宽高, 右下为最大宽高\n");
    std::printf("filter_area: 面积范围 [min, max]\n");
    std::printf("filter_ratio: 宽高比范围, 单位 0.001, 取值 1~1000000\n");
    ZVIVS_SDK_Printf(
        "-------------------------size filter help end---------------------------\n" RESET);
    return 0;
}

int32_t base_rule_print_base(const void* base_info, uint32_t rule_type) {
    BALG_CHECK(base_info != nullptr, "(p_src != NULL)", "print_rule_func_info pSrc is NUll");
    if (rule_type == ZVIVS_RULE_TYPE_LINE) {
        return printPoints("LINE",
                           &static_cast<const zvivs_alert_line_info_t*>(base_info)->alert_line);
    }
    if (rule_type == ZVIVS_RULE_TYPE_REGION) {
        return printPoints("REGION",
                           &static_cast<const zvivs_alert_region_info_t*>(base_info)->alert_region);
    }
    if (rule_type == ZVIVS_RULE_TYPE_FENSE) {
        const auto* f = static_cast<const zvivs_iaa_alert_fense_info_t*>(base_info);
        BALG_CALL(printPoints("ABOVE", &f->above_line));
        return printPoints("BELOW", &f->below_line);
    }
    BALG_LOGE("%s rule_type un support zvivs_iaa_func_type_t(%d) :\n", "base_rule_print_base",
              static_cast<int>(rule_type));
    return BALG_TBA_ERULETYPE;
}

int32_t base_rule_print_rule_cfg(const zvivs_rule_cfg_t* rule) {
    BALG_CHECK(rule != nullptr, "(p_rule != NULL)", "printf_rule_func_info p_rule is NUll");
    const void* block = rule->function_info_ptr[0];
    const uint32_t type = block ? BALG_TBA_STRUCT_TYPE(block) : 0;
    const FuncDesc* d = block ? findFunc(type) : nullptr;
    if (block != nullptr && d == nullptr) {
        BALG_LOGE("%s func_type un support zvivs_iaa_func_type_t(%d) :\n",
                  "base_rule_print_rule_cfg", static_cast<int>(type));
        return BALG_TBA_EFUNCTYPE;
    }
    if (block == nullptr) {
        BALG_LOGE(" %s failed. %s\n", "(p_func != NULL)", "printf_rule_func_info p_func is NUll");
        return BALG_TBA_ECHECK;
    }
    ZVIVS_SDK_Printf(YELLOW "---------------------%s START---------------------\n" RESET, d->name);
    ZVIVS_SDK_Printf(GREEN "FUNCTION INFO\n");
    const bool numeric = type == ZVIVS_IAA_FUNC_TYPE_NUMERIC_ANALYSIS_RULE;
    if (!numeric && std::strcmp(d->iaa_title, "iaa_type") == 0)
        std::printf(
            "|   rule_id| rule_type|   rule_en|   func_nr| alarm_pos| func_type|   func_en|    "
            "status|  iaa_type|   sensity|ext_typ_nr|\n");
    else
        std::printf(
            "|   rule_id| rule_type|   rule_en|   func_nr| alarm_pos| func_type|   func_en|%10s|"
            "%10s|   sensity|%10s|\n",
            numeric ? "sub_func_type" : "status", numeric ? "numeric_alarm_nr" : d->iaa_title,
            numeric ? "custom_cfg_nr" : "ext_typ_nr");
    printCell(static_cast<int32_t>(rule->rule_id));
    printCellText(ruleTypeName(rule->type));
    printCell(static_cast<int32_t>(rule->rule_en));
    printCell(rule->function_nr);
    printCellText(alarmPosName(rule->alarm_pos));
    std::printf("%#10x|", type);
    printCell(rd32(block, 12));
    if (numeric) {
        printCell(rd32(block, 168));
        printCell(rd32(block, 172));
        printCell(rd32(block, 156));
        printCell(rd32(block, 200));
    } else {
        if (d->status_off >= 0)
            printCell(rd32(block, d->status_off));
        else
            printCellText("NAN");
        if (d->iaa_off >= 0)
            printCell(rd32(block, d->iaa_off));
        else
            printCellText("NAN");
        if (d->sensity_off >= 0)
            printCell(rd32(block, d->sensity_off));
        else
            printCellText("NAN");
        if (d->ext_nr_off >= 0)
            printCell(rd32(block, d->ext_nr_off));
        else
            printCellText("NAN");
    }
    std::printf("\n");
    if (d->extras[0].title != nullptr) {
        std::printf("|");
        for (const Extra& e : d->extras) {
            if (e.title == nullptr) break;
            std::printf("%22s|", e.title);
        }
        std::printf("\n|");
        for (const Extra& e : d->extras) {
            if (e.title == nullptr) break;
            char cell[48];
            if (e.kind == 'i')
                std::snprintf(cell, sizeof cell, "%d", rd32(block, e.off));
            else if (e.kind == 'p')
                std::snprintf(cell, sizeof cell, "(%d,%d)", rd16(block, e.off),
                              rd16(block, e.off + 2));
            else
                std::snprintf(cell, sizeof cell, "(%d,%d)(%d,%d)", rd16(block, e.off),
                              rd16(block, e.off + 2), rd16(block, e.off + 4),
                              rd16(block, e.off + 6));
            std::printf("%22s|", cell);
        }
        std::printf("\n");
    }
    if (d->ext_nr_off >= 0 && d->ext_off >= 0) {
        int32_t n = rd32(block, d->ext_nr_off);
        if (n > 0) {
            if (n > ZVIVS_IAA_MAX_EXT_TYPE_NR) n = ZVIVS_IAA_MAX_EXT_TYPE_NR;
            std::printf("|  type_idx|");
            for (int32_t i = 0; i < n; ++i) printCell(i);
            std::printf("\n|  ext_type|");
            for (int32_t i = 0; i < n; ++i) printCell(rd32(block, d->ext_off + 4 * i));
            std::printf("\n");
        }
    }
    if (numeric) {
        const auto* nb = static_cast<const zvivs_funcfg_iaa_numeric_analysis_rule_t*>(block);
        int32_t n = nb->p_numeric_alarm_nr;
        if (n > MAX_NUMERIC_ALARM_NR) n = MAX_NUMERIC_ALARM_NR;
        std::printf(
            "NUMERIC ALARM INFO\n|alarm_level|first_num_threshold|second_num_threshold|"
            "first_compare_mode|second_mode_enable|second_compare_mode|obj_type|\n");
        for (int32_t i = 0; i < n && nb->p_numeric_alarm != nullptr; ++i) {
            const zvivs_numeric_alarm_t& a = nb->p_numeric_alarm[i];
            std::printf("|%11d|%19.2f|%20.2f|%18d|%18d|%19d|%8d|\n", a.alarm_level,
                        a.first_num_threshold, a.second_num_threshold, a.first_compare_mode,
                        a.second_mode_enable, a.second_compare_mode, a.obj_type);
        }
    }
    ZVIVS_SDK_Printf(RESET);
    BALG_CALL(base_rule_print_base(rule->base_info, rule->type));
    const zvivs_rule_func_ext_info_t* ext = rule->function_info_ext;
    if (ext == nullptr || ext->db_num == 0 || ext->db_info == nullptr) {
        BALG_LOGI("func_ext is null or db_num is 0\n");
    } else {
        int32_t n =
            ext->db_num > BALG_TBA_MAX_FUNC_EXT_DB_NR ? BALG_TBA_MAX_FUNC_EXT_DB_NR : ext->db_num;
        ZVIVS_SDK_Printf(YELLOW "FUNC EXT DB NUM %02d\n" RESET GREEN
                                "|     db_id|   db_type| db_thresh|db_objtype|\n",
                         ext->db_num);
        for (int32_t i = 0; i < n; ++i) {
            printCell(ext->db_info[i].db_id);
            printCell(ext->db_info[i].db_type);
            printCell(ext->db_info[i].db_thresh);
            printCell(ext->db_info[i].db_objtype);
            std::printf("\n");
        }
        ZVIVS_SDK_Printf(RESET);
    }
    if (d->filter_off >= 0)
        base_rule_print_size_filter(reinterpret_cast<const zvivs_iaa_size_filter_t*>(
            static_cast<const uint8_t*>(block) + d->filter_off));
    ZVIVS_SDK_Printf(YELLOW "---------------------%s END-----------------------\n" RESET, d->name);
    return 0;
}

int32_t base_rule_print_rules(const zvivs_rule_cfg_t* rules, int32_t num) {
    if (num <= 0) return 0;
    BALG_CHECK(rules != nullptr, "(rules != NULL)", "base_rule_print_rules rules is null");
    for (int32_t i = 0; i < num; ++i)
        BALG_CALL_T(base_rule_print_rule_cfg(&rules[i]), "base_rule_print_rule_cfg(&rules[i])");
    return 0;
}

int32_t base_rule_print_pp_rules(zvivs_rule_cfg_t* const* pp_rules, int32_t num) {
    if (num <= 0) return 0;
    BALG_CHECK(pp_rules != nullptr, "(pp_rules != NULL)",
               "base_rule_print_pp_rules pp_rules is null");
    for (int32_t i = 0; i < num; ++i)
        BALG_CALL_T(base_rule_print_rule_cfg(pp_rules[i]), "base_rule_print_rule_cfg(pp_rules[i])");
    return 0;
}
