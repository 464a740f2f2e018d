// Attribute features of alarm objects ("balg_tba_attr"): the image-retrieval model describes each
// person or vehicle of a motion-detection alarm once while its id is among the last 100
// described, and the feature is attached to the object as a kind-44 record.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plugins/common/data/alg_log.h"
#include "plugins/common/os/zvivs_utils_log.h"
#include "plugins/ivs/behaviour/engine/base/base_debug.h"
#include "plugins/ivs/behaviour/engine/base/base_log.h"
#include "plugins/ivs/behaviour/engine/base/base_logger.h"
#include "plugins/ivs/behaviour/engine/base/base_mem.h"
#include "plugins/ivs/behaviour/engine/third/balg_tba_models.h"
#include "plugins/ivs/behaviour/engine/third/balg_tba_oc_utils.h"
#include "plugins/ivs/behaviour/engine/third/balg_tba_third.h"

// Lays out one zeroed memory block per handle at creation, then on each process call walks the
// alarm objects, filters them, runs the model on those left and hangs the result on the object.
// Attached records live inside the handle and are reused, so they hold only until the next process
// call or destroy on that handle. Console switches and the environment print value are shared by
// all handles; the ring of described ids and the feature store belong to one handle. A handle must
// come from create, and process and destroy check its two magic numbers before using it.
#define LAE(...) BALG_MLOGE(ATTR_MODULE_NAME, __VA_ARGS__)
#define LAI(...) BALG_MLOGI(ATTR_MODULE_NAME, __VA_ARGS__)
#define CHECKA(cond, text, msg) BALG_CHECK_M(ATTR_MODULE_NAME, cond, text, msg, -15)
#define CALLA(expr, text) BALG_CALL_M(ATTR_MODULE_NAME, expr, text)

namespace {

constexpr int32_t g_attr_magic_num = 484;
// Number of described ids remembered per handle. With 100 slots, the 101st described object
// overwrites the first, whose id then passes the filter again.
constexpr int32_t kRing = 100;
constexpr uint32_t kMoveDetection = 0x10049;
// Room the size sum in balg_tba_attr_create starts with for the handle itself. The allocation
// there advances by sizeof(balg_attr_handle_t), so a handle that grows must still fit the total
// computed from this.
constexpr uint64_t kBase = 1464;

// Thirteen console words (0 time, 10 input, 11 output, 12 update) and the environment print value.
std::atomic<int32_t> g_attr_debug[13];
std::atomic<int32_t> g_attr_env_print{0};

// Per-frame pool of feature records. The records and their byte areas are carved once at creation;
// process only rewinds feature_nr, so no memory is allocated per object.
struct balg_attr_store_t {
    balg_attr_feature_t* records;
    int32_t feature_nr;
    int32_t max_feature_nr;
};

// Everything one instance owns. The struct sits at the start of the block that p_sys_mem points
// to, so freeing that block frees the handle as well.
struct balg_attr_handle_t {
    int32_t magic_num;
    void* p_sys_mem;
    ZVIVS_SDK_Utils_MemHndl hMem;
    tba_param_t tba_param;
    void* p_cbir_handle;
    zvivs_alg_cbir_create_t* p_creat_param;
    zvivs_cbir_input_t* p_feat_input;
    zvivs_cbir_output_t* p_feat_output;
    balg_attr_store_t* p_output_feature;
    // Second copy of the magic number, taken as the last area of the block. A write that runs over
    // it from the areas before it makes the next check fail.
    int32_t* p_check_magic_num;
    // Next slot to write in recent_obj_ids. It may rest at 100 after the last slot is filled;
    // process_inner wraps it before the next write.
    int32_t recent_obj_idx;
    int32_t recent_obj_ids[kRing];
    int32_t attr_feat_total;
};

using balg_3rd_mem::take;
using balg_3rd_mem::up;

// Verifies a handle before use: non-null first, because the later tests read through it, then the
// magic number at the front and the one at the end of the block. The three messages are built up
// front so that each names the calling operation in op.
int32_t check(const balg_attr_handle_t* h, const char* op) {
    char a[96], b[96], c[96];
    std::snprintf(a, sizeof a, "%s handle is null", op);
    std::snprintf(b, sizeof b, "%s magic_num !=", op);
    std::snprintf(c, sizeof c, "%s p_check_magic_num [0] !=", op);
    CHECKA(h != nullptr, "(p_attr_handle != NULL)", a);
    CHECKA(h->magic_num == g_attr_magic_num, "(p_attr_handle->magic_num == g_attr_magic_num)", b);
    CHECKA(h->p_check_magic_num && h->p_check_magic_num[0] == g_attr_magic_num,
           "(p_attr_handle->p_check_magic_num[0] == g_attr_magic_num)", c);
    return 0;
}

// Reads the print level from the environment once per create. The value is stored for the whole
// process, so it affects handles that already exist; when the variable is unset, the earlier value
// stays. Text that is no number gives 0 through strtol.
int32_t attr_get_env_param() {
    if (const char* v = std::getenv("NNX_COMMON_RULE_ATTR_PRINT")) {
        const int32_t n = static_cast<int32_t>(std::strtol(v, nullptr, 10));
        g_attr_env_print.store(n, std::memory_order_relaxed);
        std::printf("NNX_COMMON_RULE_ATTR_PRINT:%d\n", n);
    }
    return 0;
}

// Reads the 32-bit function type found 4 bytes into the alert's first function record; memcpy
// avoids any alignment demand on that address. Without a function record the result is 0, which
// differs from kMoveDetection, so balg_rule_attr filters the object out.
uint32_t funcTypeOf(const zvivs_alert_info_t& alert) {
    if (alert.function_nr < 1 || !alert.function_info_ptr[0]) return 0;
    uint32_t t = 0;
    std::memcpy(&t, static_cast<const uint8_t*>(alert.function_info_ptr[0]) + 4, sizeof t);
    return t;
}

// The attribute's name and its value's name, for the debug print.
const char* colour(int32_t c, bool vehicle) {
    switch (c) {
        case 1:
            return "Blue";
        case 2:
            return "Red";
        case 3:
            return "Green";
        case 4:
            return "Yellow";
        case 5:
            return "White";
        case 6:
            return "Black";
        case 7:
            return "Gray";
        case 8:
            return "Pink";
        case 9:
            return "Purple";
        case 11:
            return "Brown";
        case 16:
            return "Dark_Orange";
        // Silver is valid for vehicles only. For a pedestrian, class 13 leaves the switch, is
        // logged as unsupported and comes back as Unknown.
        case 13:
            if (vehicle) return "Silver";
            break;
        default:
            break;
    }
    LAE("[attr] color type(%d) not support\n", c);
    return "Unknown";
}

// Prints the winning class of one attribute group. The meaning of attr_type depends on the object:
// each attribute answers to two numbers, a plain one and one offset by 64 for pedestrians
// (obj_type 1) or by 128 for vehicles (obj_type 2). For example, type 1 is the lower-body colour
// of a pedestrian but the vehicle type of a vehicle. A class outside the known set is reported and
// never used as an index.
void print_attr_info_inner(int32_t attr_type, int32_t obj_type, int32_t cls, float conf) {
    const double s = static_cast<double>(conf);
    if (obj_type == 1) {
        switch (attr_type) {
            case 0:
            case 64:
                ZVIVS_SDK_Printf("\033[1;33m[attr] Pedestrian Score: %.3f(UpColor: %s)\n\033[m", s,
                                 colour(cls, false));
                return;
            case 1:
            case 65:
                ZVIVS_SDK_Printf("\033[1;33m[attr] Pedestrian Score: %.3f(DownColor: %s)\n\033[m",
                                 s, colour(cls, false));
                return;
            case 2:
            case 66: {
                static const char* const u[] = {"No", "Yes"};
                if (cls >= 0 && cls < 2)
                    ZVIVS_SDK_Printf(
                        "\033[1;33m[attr] Pedestrian Score: %.3f(Umbrella: %s)\n\033[m", s, u[cls]);
                else
                    ZVIVS_SDK_Printf(
                        "\033[1;33m[attr] ERROR: Pedestrian Umbrella status %d not support\n\033[m",
                        cls);
                return;
            }
            case 3:
            case 67: {
                static const char* const hat[] = {"No", "Normal", "Hardhat", "Helmet"};
                if (cls >= 0 && cls < 4)
                    ZVIVS_SDK_Printf("\033[1;33m[attr] Pedestrian Score: %.3f(Hat: %s)\n\033[m", s,
                                     hat[cls]);
                else
                    ZVIVS_SDK_Printf(
                        "\033[1;33m[attr] ERROR: Pedestrian Hat type %d not support\n\033[m", cls);
                return;
            }
            case 5:
            case 69: {
                // Style classes share one numbering between upper and lower clothes: 1, 2 and 18
                // belong here, 3 to 5 to the lower clothes below, so a class from the wrong group
                // shows as Unknown.
                const char* n = cls == 1    ? "Long_Sleeves"
                                : cls == 2  ? "Short_Sleeves"
                                : cls == 18 ? "No_Sleeves"
                                            : nullptr;
                if (!n) LAE("[attr] upclothes_style(%d) not support\n", cls);
                ZVIVS_SDK_Printf("\033[1;33m[attr] Pedestrian Score: %.3f(UpStyle: %s)\n\033[m", s,
                                 n ? n : "Unknown");
                return;
            }
            case 6:
            case 70: {
                const char* n = cls == 3   ? "Long_Pants"
                                : cls == 4 ? "Short_Pants"
                                : cls == 5 ? "Skirt"
                                           : nullptr;
                if (!n) LAE("[attr] downclothes_style(%d) not support\n", cls);
                ZVIVS_SDK_Printf("\033[1;33m[attr] Pedestrian Score: %.3f(DownStyle: %s)\n\033[m",
                                 s, n ? n : "Unknown");
                return;
            }
            default:
                LAE("[attr] print_attr_info_inner_pedestrian attr type(%d) not support\n",
                    attr_type);
                return;
        }
    }
    if (obj_type == 2) {
        if (attr_type == 0 || attr_type == 128) {
            ZVIVS_SDK_Printf("\033[1;33m[attr] Vehicle Score: %.3f(Color: %s)\n\033[m", s,
                             colour(cls, true));
        } else if (attr_type == 1 || attr_type == 129) {
            static const char* const series[] = {"Car", "Van", "Bus", "Machineshop"};
            // Vehicle classes count from 1 while the table counts from 0, so class 3 reads
            // series[2], Bus; class 0 and classes above 4 give Unknown.
            const char* n = cls >= 1 && cls <= 4 ? series[cls - 1] : nullptr;
            if (!n) LAE("[attr] vehicle_series type(%d) not support\n", cls);
            ZVIVS_SDK_Printf("\033[1;33m[attr] Vehicle Score: %.3f(Type: %s)\n\033[m", s,
                             n ? n : "Unknown");
        } else {
            LAE("[attr] print_attr_info_inner_vehicle attr type(%d) not support\n", attr_type);
        }
        return;
    }
    LAE("[attr] print_attr_info_inner obj_type(%d) not support\n", obj_type);
}

// The head of a feature: at print flag 0 to the log (two lines at Info, the table at Debug), at 1
// the two lines printed, at 2 and above the table printed.
void printHead(const zvivs_pub_obj_info_t* obj, const cbir_head_info_t& h, int32_t print_flag) {
    if (print_flag == 0) {
        LAI("[head]------------------------------------\033[0m\n");
        LAI("[head] obj_id: %d, obj_type: %d, rect: [%d, %d, %d, %d]\n", obj->id, obj->type,
            obj->rect[0], obj->rect[1], obj->rect[2], obj->rect[3]);
    } else if (print_flag == 1) {
        ZVIVS_SDK_Printf("\033[1;33m[head]------------------------------------\033[0m\n\033[m");
        ZVIVS_SDK_Printf(
            "\033[1;33m[head] obj_id: %d, obj_type: %d, rect: [%d, %d, %d, %d]\n\033[m", obj->id,
            obj->type, obj->rect[0], obj->rect[1], obj->rect[2], obj->rect[3]);
    }
    // The table is left out at flag 1, and at flag 0 unless the module's log level is above 4. At
    // flag 0 and level 4 only the two Info lines appear; at level 5 the table follows.
    if (print_flag == 1 || (print_flag == 0 && alg_log_get_level(ATTR_MODULE_NAME) <= 4)) return;
    // The version field need not end in a zero byte, so it is copied into a buffer one byte longer
    // and terminated there before it is used with %s.
    char version[sizeof h.version + 1];
    std::memcpy(version, h.version, sizeof h.version);
    version[sizeof h.version] = '\0';
    char rows[1024];
    int n = std::snprintf(
        rows, sizeof rows,
        "[head]\tbyte_size             |\t       %d|\n[head]\ttype                  |\t       %d|\n"
        "[head]\tversion               |\t       %s|\n[head]\tbold_type             |\t       %d|\n"
        "[head]\tconfidence            |\t       %f|\n"
        "[head]\trect                  |\t       %d,%d,%d,%d|\n"
        "[head]\tmode                  |\t       %d|\n[head]\tobj_id                |\t       %d|\n"
        "[head]\tsub_type              |\t       %d|\n[head]\tattr_num              |\t       "
        "%d|\n",
        h.byte_size, h.type, version, h.bold_type, static_cast<double>(h.confidence), h.rect[0],
        h.rect[1], h.rect[2], h.rect[3], h.mode, h.id, h.sub_type, h.attr_num);
    // snprintf returns the length it wanted, not the length it wrote, so n can pass the end of
    // rows once the text is cut. Testing n against the buffer size before each row keeps rows + n
    // inside the buffer and the remaining size from wrapping around.
    for (int32_t g = 0;
         g < h.attr_num && g < CBIR_MAX_ATTR_GROUP && n > 0 && n < static_cast<int>(sizeof rows);
         ++g)
        n += std::snprintf(rows + n, sizeof rows - static_cast<size_t>(n),
                           "[head]\tattr_type[%d]          |\t       %d, class num:%d|\n", g,
                           h.attr_type[g], h.attr_type_num[g]);
    if (print_flag == 0)
        BALG_MLOGD(ATTR_MODULE_NAME, "%s", rows);
    else
        ZVIVS_SDK_Printf("\033[1;33m%s\033[m", rows);
}

// The debug print of an object's attribute feature.
int32_t parse_attr_feat(const zvivs_pub_obj_info_t* obj, int32_t print_flag) {
    const balg_attr_feature_t* rec = nullptr;
    for (int32_t i = 0; i < obj->attr_num && i < ZVIVS_OBJ_ATTR_MAX; ++i) {
        const auto* a = reinterpret_cast<const balg_attr_feature_t*>(obj->attr_data[i]);
        if (a && a->kind == BALG_ATTR_KIND) {
            rec = a;
            break;
        }
    }
    if (!rec) {
        ZVIVS_SDK_Printf("\033[1;31m[attr_feat] no attr_feat\n\033[m");
        return BALG_TBA_EPARAM;
    }
    CHECKA(rec->feat_data != nullptr, "(head_info != NULL)",
           "please check printf_head_info head_info");
    // A feature shorter than the model's record has no groups to read.
    if (rec->feat_len < static_cast<int32_t>(sizeof(cbir_feat_record_t))) return 0;
    // The feature bytes are copied into a local record instead of being read through a cast
    // pointer, so their alignment does not matter.
    cbir_feat_record_t r;
    std::memcpy(&r, rec->feat_data, sizeof r);
    printHead(obj, r.head, print_flag);
    const bool info = alg_log_get_level(ATTR_MODULE_NAME) > 3;
    // At flag 0 the decoding goes on only when the log level is above 3. The class lines and the
    // final feature lines are then printed to the console even though the flag is 0; only the raw
    // group values go to the log.
    if (print_flag == 0 && !info) return 0;
    // Index of the current group in the flat value array. A group is its channel count, its
    // softmax value, then one class and confidence pair per channel. With 3 channels starting at
    // 0, the pairs fill 2 to 7 and the next group starts at 8.
    int32_t p = 0;
    for (int32_t g = 0; g < r.head.attr_num && g < CBIR_MAX_ATTR_GROUP; ++g) {
        // Groups have variable length, so both header values must lie inside the array before the
        // count is read, and all pairs must lie inside it before they are walked. The first group
        // that does not fit ends the decoding, since the start of the next one cannot be known.
        if (p + 2 > CBIR_MAX_ATTR_VALUES) break;
        const auto n = static_cast<int32_t>(r.attr[p]);
        if (n < 0 || p + 2 + 2 * n > CBIR_MAX_ATTR_VALUES) break;
        if (print_flag >= 2)
            ZVIVS_SDK_Printf("\033[0;32;32m[group %d] softmax:%d channel:%d\n\033[m", g,
                             static_cast<int32_t>(r.attr[p + 1]), n);
        else if (print_flag == 0)
            BALG_MLOGD(ATTR_MODULE_NAME, "[group %d] softmax:%d channel:%d\n", g,
                       static_cast<int32_t>(r.attr[p + 1]), n);
        int32_t best = 0;
        float best_conf = 0.0f;
        for (int32_t k = 0; k < n; ++k) {
            const int32_t cls = static_cast<int32_t>(r.attr[p + 2 + 2 * k]);
            const float c = r.attr[p + 3 + 2 * k];
            if (print_flag >= 2)
                ZVIVS_SDK_Printf("\033[0;32;32m[group %d] class:%d conf:%f\n\033[m", g, cls,
                                 static_cast<double>(c));
            else if (print_flag == 0)
                BALG_MLOGD(ATTR_MODULE_NAME, "[group %d] class:%d conf:%f\n", g, cls,
                           static_cast<double>(c));
            // Taking the first pair regardless of its confidence lets a group whose confidences
            // are all zero or negative still report one of its own classes. A group without pairs
            // reports class 0 at confidence 0.
            if (k == 0 || c > best_conf) {  // the first of equal confidences stays
                best_conf = c;
                best = cls;
            }
        }
        print_attr_info_inner(r.head.attr_type[g], obj->type, best, best_conf);
        p += 2 + 2 * n;
    }
    std::printf("[attr] feature_version: %d, feature_type: %d, feature_channel: %d\n",
                r.feat_version, r.feat_type, r.feat_channel);
    if (r.feat_channel > 0)
        std::printf("[attr] real feature[0-2]: %.3f, %.3f, %.3f\n", static_cast<double>(r.feat[0]),
                    static_cast<double>(r.feat[1]), static_cast<double>(r.feat[2]));
    return 0;
}

// Copies the model's first output entry into the next free record and links that record to the
// object. The caller must make sure a record is free, since feature_nr is not compared with
// max_feature_nr here. The bytes are copied, so the record does not depend on the model's output
// buffer, which the next object reuses.
int32_t cbir_output_to_obj_feature(const zvivs_cbir_output_t* out, zvivs_pub_obj_info_t* obj,
                                   balg_attr_store_t* store) {
    const zvivs_cbir_feat_entry_t& e = out->pfeat[0];
    // The record is claimed before the size check, so a feature that fails the check still uses up
    // a slot until the next process call rewinds the count.
    balg_attr_feature_t& rec = store->records[store->feature_nr++];
    rec.byte_size = 128;
    rec.kind = BALG_ATTR_KIND;
    rec.obj_type = obj->type;
    rec.reserved0 = 0;
    rec.sub_type = obj->sub_type;
    std::memcpy(rec.rect, obj->rect, sizeof rec.rect);
    // The size must be positive, within the general limit and within this record's own area; only
    // then is the memcpy below bounded on the destination side.
    CHECKA(e.mem_size > 0 && e.mem_size <= MAX_ATTR_FEAT_BYTES && e.mem_size <= rec.capacity &&
               e.pmem_addr != nullptr,
           "(p_feat_output->pfeat->mem_size > 0 && p_feat_output->pfeat->mem_size <=4096)",
           "feat size not in(0,4096]");
    std::memcpy(rec.feat_data, e.pmem_addr, static_cast<size_t>(e.mem_size));
    rec.feat_len = e.mem_size;
    // Only 14 bytes are written into the 32-byte area, which was zeroed at creation, so the text
    // stays terminated.
    std::memcpy(rec.head, reinterpret_cast<const uint8_t*>(&e) + 40, 14);  // the version text
    LAI("cbir_output_to_obj_feature obj_info->attr_num:%d\n\n", obj->attr_num);
    // The object receives a pointer into the handle's store, not a copy. When its attribute list
    // is full, the record is filled but not linked.
    if (obj->attr_num >= 0 && obj->attr_num < ZVIVS_OBJ_ATTR_MAX)
        obj->attr_data[obj->attr_num++] = reinterpret_cast<zvivs_obj_attr_t*>(&rec);
    return 0;
}

// Describes one object: prepares the input, runs the model, stores the feature, then remembers the
// id. The order matters, because the id enters the ring only after a feature was stored.
int32_t process_inner(balg_attr_handle_t* h, tba_input_store_t* in, zvivs_pub_obj_info_t* obj) {
    CALLA(alg_cbir_input_init(h->p_feat_input, in->pic_v2, obj),
          "alg_cbir_input_init(p_attr_handle->p_feat_input, p_tba_input->pic_v2, obj_info)");
    if (g_attr_debug[10].load(std::memory_order_relaxed)) {
        const zvivs_cbir_person_info_t& pi = h->p_feat_input->obj->person_info;
        ZVIVS_SDK_Printf(
            "\033[1;33m[attr_input]id:%6d, type:%d, sub_type:%d, score:%d, img_w:%d, img_h:%d "
            "rect[(%4d,%4d),(%4d,%4d)] dst_rect[(%4d,%4d),(%4d,%4d)]\n\033[m",
            obj->id, obj->type, obj->sub_type, obj->conf, in->pic_v2->width, in->pic_v2->height,
            obj->rect[0], obj->rect[1], obj->rect[2], obj->rect[3], pi.person_rect[0],
            pi.person_rect[1], pi.person_rect[2], pi.person_rect[3]);
    }
    CALLA(ZVIVS_ALG_CBIR_P_GetFeature(h->p_cbir_handle, h->p_feat_input, h->p_feat_output),
          "ZVIVS_ALG_CBIR_P_GetFeature(p_attr_handle->p_cbir_handle, p_attr_handle->p_feat_input, "
          "p_attr_handle->p_feat_output)");
    // An empty result counts as success but leaves the ring untouched, so the object is tried
    // again when it next appears in an alarm.
    if (h->p_feat_output->obj_num < 1) return 0;  // the model described nothing (neither kind)
    CALLA(cbir_output_to_obj_feature(h->p_feat_output, obj, h->p_output_feature),
          "cbir_output_to_obj_feature(p_attr_handle->p_feat_output, obj_info, "
          "p_attr_handle->p_output_feature)");
    // Wraps before the write rather than after it: after slot 99 is written the index is 100, and
    // the next described object resets it to 0 and replaces the oldest id.
    if (h->recent_obj_idx > kRing - 1) h->recent_obj_idx = 0;
    h->recent_obj_ids[h->recent_obj_idx++] = static_cast<int32_t>(obj->id);
    ++h->attr_feat_total;
    const int32_t out_sw = g_attr_debug[11].load(std::memory_order_relaxed);
    const int32_t env = g_attr_env_print.load(std::memory_order_relaxed);
    // The higher of the console switch and the environment value wins. With the switch at 0 and
    // the environment at 2 the flag is 2, so the console can raise the print level but cannot
    // lower it below the environment's.
    parse_attr_feat(obj, out_sw > env ? out_sw : env);
    return 0;
}

const char* const kAttrCmds[10] = {"help",   "loglevel", "env", "time", "input",
                                   "output", "cmd",      "",    "",     ""};

void cmd_help() {
    for (const char* c : kAttrCmds)
        ZVIVS_SDK_Printf("\033[1;33m[cmd_help]%s support %s \n\033[m", ATTR_MODULE_NAME, c);
    ZVIVS_SDK_Printf("\033[1;33m[cmd_help]eg: dsp0 Normal debug alg %s help \n\033[m",
                     ATTR_MODULE_NAME);
    ZVIVS_SDK_Printf("\033[1;33m[cmd_help]eg: dsp0 Normal debug alg %s version \n\033[m",
                     ATTR_MODULE_NAME);
    ZVIVS_SDK_Printf("\033[1;33m[cmd_help]eg: dsp0 Normal debug alg %s time 1/0 \n\033[m",
                     ATTR_MODULE_NAME);
    ZVIVS_SDK_Printf("\033[1;33m[cmd_help]eg: echo ivs_0 alg %s time 1/0 /var/ivfDebug \n\033[m",
                     ATTR_MODULE_NAME);
}

void stars() {
    ZVIVS_SDK_Printf("\033[1;33m****************************************************\n\033[m");
}

// Console command handler, installed by balg_tba_attr_control. It changes the shared switches or
// the module's log level and needs no handle. Asking for help on a value returns BALG_TBA_EPARAM
// like a bad value does, while the plain help command returns 0.
int32_t attr_debug(int32_t argc, char** argv) {
    const char* m = ATTR_MODULE_NAME;
    if (argc < 2 || argv == nullptr || argv[1] == nullptr) {
        cmd_help();
        ZVIVS_SDK_Printf("\033[1;31mdebug cmd argc must >2\n\033[m");
        return BALG_TBA_EPARAM;
    }
    const char* cmd = argv[1];
    const char* val = argc > 2 ? argv[2] : nullptr;
    // A missing value is treated as a request for help. Testing this first also keeps a null val
    // away from balg_parse_int in the commands below.
    const bool helpVal = val == nullptr || std::strcmp(val, "help") == 0;
    if (std::strcmp(cmd, "help") == 0) {
        cmd_help();
        return 0;
    }
    if (std::strcmp(cmd, "loglevel") == 0) {
        if (helpVal) {
            ZVIVS_SDK_Printf(
                "\033[1;33m[logger_help]eg: [dsp0 Normal debug] [echo ivs] [echo ivs_0] alg %s "
                "loglevel help \n\033[m",
                m);
            ZVIVS_SDK_Printf(
                "\033[1;33m[logger_help]eg: [dsp0 Normal debug] [echo ivs] [echo ivs_0] alg %s "
                "loglevel 4/3 \n\033[m",
                m);
            return BALG_TBA_EPARAM;
        }
        int32_t level = -1;
        if (!balg_parse_int(val, &level) || level < 0 || level > 6) {
            ZVIVS_SDK_Printf("\033[1;31m[loglevel]invalid loglevel %d\n\033[m", level);
            return BALG_TBA_EPARAM;
        }
        alg_log_set_level(m, level);
        stars();
        ZVIVS_SDK_Printf("\033[1;33m[loglevel][%s]set loglevel:%d\n\033[m", m, level);
        stars();
        return 0;
    }
    if (std::strcmp(cmd, "env") == 0) {
        stars();
        ZVIVS_SDK_Printf("\033[1;33m[%s]support env name list: NNX_COMMON_RULE_ATTR_PRINT\n\033[m",
                         m);
        stars();
        return 0;
    }
    // Maps the command name to its word in g_attr_debug. A new switch needs an entry here, and
    // also one in kAttrCmds to be listed by the help.
    static const struct {
        const char* name;
        int word;
    } kSwitches[] = {{"time", 0}, {"input", 10}, {"output", 11}};
    for (const auto& sw : kSwitches) {
        if (std::strcmp(cmd, sw.name) != 0) continue;
        int32_t v = 0;
        if (helpVal || !balg_parse_int(val, &v)) {
            ZVIVS_SDK_Printf(
                "\033[1;33m[%s_help]eg: [dsp0 Normal debug] [echo ivs] [echo ivs_0] alg %s %s "
                "help \n\033[m",
                sw.name, m, sw.name);
            ZVIVS_SDK_Printf(
                "\033[1;33m[%s_help]eg: [dsp0 Normal debug] [echo ivs] [echo ivs_0] alg %s %s "
                "1/0 \n\033[m",
                sw.name, m, sw.name);
            return BALG_TBA_EPARAM;
        }
        // Any integer is accepted, not just the 1/0 of the help text; for output that matters,
        // since 2 and above select the full table. Word 12 is then set to mark that a switch has
        // changed.
        g_attr_debug[sw.word].store(v, std::memory_order_relaxed);
        g_attr_debug[12].store(1, std::memory_order_relaxed);
        stars();
        ZVIVS_SDK_Printf("\033[1;33m[%s][%s]%s_switch:%d\n\033[m", sw.name, m, sw.name, v);
        stars();
        return 0;
    }
    if (std::strcmp(cmd, "cmd") == 0) {
        ZVIVS_SDK_Printf("\033[1;33m[cmd]eg:   %s cmd   0 \n\033[m", m);
        int32_t v = -1;
        // Only the value 0 has an effect: it clears all thirteen words, the update mark included.
        // The environment print value and the log level keep their settings.
        if (val != nullptr && balg_parse_int(val, &v) && v == 0)
            for (auto& w : g_attr_debug) w.store(0, std::memory_order_relaxed);
        return 0;
    }
    cmd_help();
    LAE("please check debug cmd(%d) \n", argc);
    return BALG_TBA_EPARAM;
}

// The console's thirteen debug words into the handle's debug parameters.
void attr_debug_param_copy(balg_attr_handle_t* h) {
    int32_t* dst = reinterpret_cast<int32_t*>(&h->tba_param.debug_param);
    for (int32_t i = 0; i < 13 && i * 4 < static_cast<int32_t>(sizeof h->tba_param.debug_param);
         ++i)
        dst[i] = g_attr_debug[i].load(std::memory_order_relaxed);
}

}  // namespace

// Returns 0 when the object should be described and 1 when it should be skipped. It passes only if
// its id is not in the ring, its type is 1 or 2 and the alarm is of the motion-detection type.
// recent_ids must point to kRing entries, as all of them are read. The skip log shows the three
// tests as 0 or 1: 1-0-0 means the id alone ruled it out.
int32_t balg_rule_attr(const zvivs_pub_obj_info_t* obj, const int32_t* recent_ids,
                       uint32_t func_type) {
    bool seen = false;
    for (int32_t i = 0; i < kRing; ++i)
        if (recent_ids[i] == static_cast<int32_t>(obj->id)) seen = true;
    const bool type_out = obj->type != 1 && obj->type != 2;
    const bool func_out = func_type != kMoveDetection;
    if (!seen && !type_out && !func_out) return 0;
    LAI("balg_rule_attr]id:%d, obj_type:%d, func_type:%d,  filter id-obj_type-func_type:%d-%d-%d "
        "pass\n",
        obj->id, obj->type, func_type, seen, type_out, func_out);
    return 1;
}

// Builds a handle in two passes: the first adds up the size of every area, the second carves the
// same areas out of one block. Both passes must list the areas in the same order and with the same
// sizes. On failure *pHandle stays null and the block is released.
int32_t balg_tba_attr_create(void** pHandle, const tba_param_t* p_tba_param) {
    CHECKA(pHandle != nullptr && p_tba_param != nullptr, "(p_tba_param != NULL)",
           "balg_tba_attr_create argument is null");
    *pHandle = nullptr;
    CALLA(attr_get_env_param(), "attr_get_env_param()");
    uint64_t size = kBase;
    CALLA(alg_cbir_create_calc(nullptr, &size), "alg_cbir_create_calc(NULL, &p_buf_tmp_use)");
    CALLA(alg_cbir_input_calc(nullptr, 1, &size),
          "alg_cbir_input_calc(NULL, MAX_ATTR_OBJ_BATCH_SIZE, &p_buf_tmp_use)");
    CALLA(alg_cbir_output_calc(nullptr, 1, &size),
          "alg_cbir_output_calc(NULL, MAX_ATTR_OBJ_BATCH_SIZE, &p_buf_tmp_use)");
    // Mirrors the carving below: 32 bytes for the store, then the record array, then for each
    // record a feature area and a 32-byte head, and last the 4-byte magic number. The final 64
    // bytes are not assigned to an area.
    size = up(size) + 32 + MAX_ATTR_OBJ_NUM * sizeof(balg_attr_feature_t);
    for (int32_t i = 0; i < MAX_ATTR_OBJ_NUM; ++i) size = up(up(size) + MAX_ATTR_FEAT_BYTES) + 32;
    size = up(size) + 4 + 64;
    // The upper bound keeps the total within a signed 32-bit integer, which the print below casts
    // it to.
    CHECKA(size > 0 && size <= 0x7fffffff, "(mem_size > 0)", "balg_tba_attr_create error\n");
    ZVIVS_SDK_Utils_MemHndl hMem = nullptr;
    auto* block =
        static_cast<uint8_t*>(mem_handle_create_with_calloc(&hMem, ATTR_MODULE_NAME, size));
    CHECKA(block != nullptr, "(p_sys_mem != NULL)", "balg_tba_attr_create malloc fail");
    std::memset(block, 0, size);
    ZVIVS_SDK_Printf("\033[0;32;32m[%s]alloc_mem_size:%d, addr:%p\n\033[m", ATTR_MODULE_NAME,
                     static_cast<int32_t>(size), static_cast<void*>(block));
    uint8_t* cur = block;
    auto* h = take<balg_attr_handle_t>(&cur, sizeof(balg_attr_handle_t));
    h->magic_num = g_attr_magic_num;
    h->p_sys_mem = block;
    h->hMem = hMem;
    std::memcpy(&h->tba_param, p_tba_param, sizeof h->tba_param);
    // Shared exit for every failure after the allocation. The handle lies inside the block, so the
    // magic number is cleared before the block is freed and h must not be touched afterwards.
    auto fail = [&](int32_t r, const char* text) {
        LAE("%s return error! code:%d\n", text, r);
        h->magic_num = 0;
        mem_handle_destroy_with_free(hMem, block);
        return r;
    };
    int32_t r = alg_cbir_create_alloc(&h->p_creat_param, &cur);
    if (r < 0)
        return fail(r,
                    "alg_cbir_create_alloc((void**)&p_attr_handle->p_creat_param, &p_buf_tmp_use)");
    r = alg_cbir_input_alloc(&h->p_feat_input, 1, &cur);
    if (r < 0)
        return fail(r,
                    "alg_cbir_input_alloc((void**)&p_attr_handle->p_feat_input, "
                    "MAX_ATTR_OBJ_BATCH_SIZE, &p_buf_tmp_use)");
    r = alg_cbir_output_alloc(&h->p_feat_output, 1, &cur);
    if (r < 0)
        return fail(r,
                    "alg_cbir_output_alloc((void**)&p_attr_handle->p_feat_output, "
                    "MAX_ATTR_OBJ_BATCH_SIZE, &p_buf_tmp_use)");
    h->p_output_feature = take<balg_attr_store_t>(&cur, 32);
    h->p_output_feature->records =
        take<balg_attr_feature_t>(&cur, MAX_ATTR_OBJ_NUM * sizeof(balg_attr_feature_t));
    // Each area holds the longest feature the length check admits.
    for (int32_t i = 0; i < MAX_ATTR_OBJ_NUM; ++i) {
        balg_attr_feature_t& r = h->p_output_feature->records[i];
        r.feat_data = take<uint8_t>(&cur, MAX_ATTR_FEAT_BYTES);
        r.capacity = MAX_ATTR_FEAT_BYTES;
        r.head = take<uint8_t>(&cur, 32);
    }
    h->p_output_feature->max_feature_nr = MAX_ATTR_OBJ_NUM;
    h->p_check_magic_num = take<int32_t>(&cur, 4);
    h->p_check_magic_num[0] = g_attr_magic_num;
    // Compares the cursor with the block only after the last area has been taken and before the
    // model is created, so a mismatch between the two passes ends the creation here.
    r = mem_buffer_check(cur, block, ATTR_MODULE_NAME, static_cast<int64_t>(size));
    if (r < 0)
        return fail(r, "mem_buffer_check(buf_tmp_use, p_sys_mem, ATTR_MODULE_NAME, mem_size)");
    r = alg_cbir_param_init(p_tba_param, h->p_creat_param);
    if (r < 0)
        return fail(
            r, "alg_cbir_param_init(p_tba_param, p_attr_handle->p_creat_param, ATTR_MODULE_NAME)");
    r = ZVIVS_ALG_CBIR_P_Create(&h->p_cbir_handle, h->p_creat_param);
    if (r < 0)
        return fail(
            r,
            "ZVIVS_ALG_CBIR_P_Create(&p_attr_handle->p_cbir_handle, p_attr_handle->p_creat_param)");
    *pHandle = h;
    return 0;
}

// Handles one frame. The store is rewound first, which makes the records attached by the previous
// call free for overwriting, so their readers must be done by then.
int32_t balg_tba_attr_process(void* handle, tba_input_store_t* p_tba_input,
                              tba_output_store_t* p_tba_output) {
    auto* h = static_cast<balg_attr_handle_t*>(handle);
    CALLA(check(h, "balg_tba_attr_process"), "check_handle");
    CHECKA(p_tba_input != nullptr && p_tba_input->pic_v2 != nullptr, "(p_tba_input != NULL)",
           "no frame picture");
    attr_debug_param_copy(h);
    balg_attr_store_t* store = h->p_output_feature;
    store->feature_nr = 0;
    return balg_3rd_for_alarm_objects(p_tba_output, [&](zvivs_alert_info_t& alert,
                                                        zvivs_pub_obj_info_t* obj) {
        if (!obj) return 0;
        // A full store skips the remaining objects without failing the frame. Their ids do not
        // enter the ring, so a later frame can still describe them.
        if (store->feature_nr >= store->max_feature_nr) {
            ZVIVS_SDK_Printf("\033[1;33mattr_obj_num(%d) >= MAX_ATTR_OBJ_NUM(%d) error \n\033[m",
                             store->feature_nr, MAX_ATTR_OBJ_NUM);
            return 0;
        }
        // The ring is read afresh for each object, so an id that appears in two alerts of the same
        // frame is described for the first and skipped for the second.
        if (balg_rule_attr(obj, h->recent_obj_ids, funcTypeOf(alert)) != 0) return 0;
        CALLA(process_inner(h, p_tba_input, obj),
              "balg_tba_attr_process_inner(p_attr_handle, p_tba_input, obj_info)");
        return 0;
    });
}

// Accepts only the registration of debug commands. The handle argument is unused because the
// switches are global, so this works without an instance.
int32_t balg_tba_attr_control(void*, int32_t cmd, void* prm) {
    if (cmd != ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC) {
        LAE("un support ZVIVS_ALG_CMD(%d)\n", cmd);
        return BALG_TBA_EPARAM;
    }
    auto* reg = static_cast<const zvivs_alg_debugcmd_reg_t*>(prm);
    CHECKA(reg != nullptr, "(debug_reg !=NULL )", "balg_tba_attr_control debug_reg is null");
    if (reg->cbFunc) {
        CALLA(balg_console_register(reg, ATTR_MODULE_NAME, attr_debug),
              "debug_reg->cbFunc(&balg_rule_callback)");
    }
    // The same registration is passed on to the model with a null handle, even when cbFunc is null
    // and nothing was registered here.
    CALLA(ZVIVS_ALG_CBIR_P_Control(nullptr, ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC, prm),
          "ZVIVS_ALG_CBIR_P_Control(NULL, ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC, prm)");
    return 0;
}

// Releases the model first, since its handle is stored in the block, and frees the block last.
// After that the handle pointer is dangling and must not be used again.
int32_t balg_tba_attr_destroy(void* handle) {
    auto* h = static_cast<balg_attr_handle_t*>(handle);
    CALLA(check(h, "balg_tba_attr_destroy"), "check_handle");
    CALLA(ZVIVS_ALG_CBIR_P_Release(h->p_cbir_handle),
          "ZVIVS_ALG_CBIR_P_Release(p_attr_handle->p_cbir_handle)");
    // Has to happen before the free, because the handle is part of the memory being released.
    h->magic_num = 0;
    CALLA(mem_handle_destroy_with_free(h->hMem, h->p_sys_mem),
          "mem_handle_destroy_with_free(p_attr_handle->hMem, p_attr_handle->p_sys_mem)");
    std::printf("[%s]balg_tba_attr_destroy success\n", ATTR_MODULE_NAME);
    return 0;
}
