// The image-retrieval feature service: the handle over a person and a vehicle classifier, the
// repacking of a classification into the 1024-byte feature record, the control commands, the
// process-wide switches and the debug console "balg_cbir".
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plugins/common/data/alg_log.h"
#include "plugins/common/zoo/Conversions.h"
#include "plugins/common/zoo/OcBase.h"
#include "plugins/common/zoo/ZooLog.h"
#include "plugins/common/zoo/ZooMem.h"
#include "plugins/common/zoo/src/ZooConsole.h"
#include "plugins/common/zoo/zvivs_alg_cbir.h"
#include "plugins/common/zoo/zvivs_alg_cmd.h"
#include "plugins/common/zoo/zvivs_balg_oc.h"

// Runs pedestrian and vehicle classification behind one handle and hands back each object's
// attributes and features as a fixed-size record. Create carves the handle, its buffers and the
// record area out of a single memory block and opens both classifiers. GetFeature then takes
// objects one at a time through a shared input and output buffer, picks the classifier by object
// type and packs the result into the record slot of the same index. Records stay in the handle's
// memory, so they last until the next GetFeature or Release on that handle. The buffers carry no
// lock, so calls on one handle must not overlap; the console switches are process-wide atomics.
#define BALG_CBIR_MODULE "balg_cbir"

namespace {

// The pedestrian attribute sub-function of the IVS function, whose classifier the service runs.
constexpr int32_t SUB_FUNC_SUPPLE_IVS_PED = 132;

// Size in bytes of the block each handle lives in, 2 * 1024 * 1024. Create adds up what it carves
// and passes the total to base_mem_check, so enlarging a slice or adding one has to stay within
// this figure.
constexpr uint64_t kBlock = 2097152;
// Slots of 128 bytes in the version area, 5 * 128 = 640 bytes. The model version command fills
// slots 0 and 1, and GetFeature uses slot 0 as its scratch entry.
constexpr int32_t kVersionEntries = 5;
// The switches are independent flags and no other data is published through them, so atomicity is
// enough and no ordering between threads is needed.
constexpr auto kRelaxed = std::memory_order_relaxed;

// Shared by all handles in the process. read_env sets the first two from the environment, while
// the console toggles the other four and can clear those four together with "cmd 0".
struct CbirSwitches {
    std::atomic<int32_t> print_flag{0}, check_magic_disable{0};
    std::atomic<int32_t> time_e{0}, input_e{0}, param_e{0}, output_e{0};
};
CbirSwitches g_cbir;

// Lives inside the block it describes, together with its buffers, so freeing p_sys_mem also
// destroys this struct. The two classifier handles are separate resources and have to be released
// before the block goes.
struct zvivs_cbir_handel_t {
    int32_t magic_param;
    // The address the allocator returned, kept because the struct itself starts at an aligned
    // address that may differ from it. This is the one to free.
    void* p_sys_mem;
    ZVIVS_SDK_Utils_MemHndl hMem;
    int32_t mem_size;
    void* p_ped_handle;
    void* p_vcc_handle;
    zvivs_alg_oc_create_t* p_oc_create;
    // One input and one output wrapper serve both classifiers, so each run overwrites the result
    // of the run before it.
    zvivs_alg_oc_wrapper_t* p_oc_input;
    zvivs_alg_oc_wrapper_t* p_oc_output;
    uint8_t* pmem_addr;
    uint8_t* p_version;
    // Guard word in the 32 bytes behind this struct. A write that runs past the struct can damage
    // it while magic_param still looks right, which is why both are tested.
    int32_t* p_mem_check_magic;
};

// The order of the tests matters: null first, then the magic in the struct, and only then the
// guard word reached through a pointer stored in that struct. The three texts let each caller name
// itself in the log.
int32_t handle_check(const zvivs_cbir_handel_t* h, const char* null_msg, const char* magic_msg,
                     const char* check_msg) {
    ZOO_CHECK_T(BALG_CBIR_MODULE, h != NULL, "(cbir_handle != NULL)", null_msg, BALG_OX_EINVAL);
    ZOO_CHECK_T(BALG_CBIR_MODULE, h->magic_param == CBIR_MAGIC_NUM,
                "(cbir_handle->magic_param == cbir_magic_num)", magic_msg, BALG_OX_EINVAL);
    ZOO_CHECK_T(BALG_CBIR_MODULE, h->p_mem_check_magic && h->p_mem_check_magic[0] == CBIR_MAGIC_NUM,
                "(cbir_handle->p_mem_check_magic[0] == cbir_magic_num)", check_msg, BALG_OX_EINVAL);
    return 0;
}

// Returns 1 and writes *out when the variable exists; returns 0 and leaves *out alone when it does
// not, so an unset variable never resets a switch.
int32_t envValue(const char* name, int32_t* out) {
    const char* v = std::getenv(name);
    if (!v) return 0;
    *out = zooconsole::value(v);
    return 1;
}

// Runs on every Create, so creating a second handle applies the environment again for the whole
// process, including the log level of this module.
void read_env() {
    int32_t v = 0;
    if (envValue("BALG_CBIR_PRINT", &v)) {
        g_cbir.print_flag.store(v, kRelaxed);
        std::printf("BALG_CBIR_PRINT:%d\n", v);
    }
    if (envValue("BALG_CBIR_CHECK_MAGIC_DISABLE", &v)) {
        g_cbir.check_magic_disable.store(v, kRelaxed);
        std::printf("BALG_CBIR_CHECK_MAGIC_DISABLE:%d\n", v);
    }
    if (envValue("BALG_CBIR_LOGLEVEL", &v)) {
        std::printf("BALG_CBIR_LOGLEVEL:%d\n", v);
        const int32_t old = alg_log_set_level(BALG_CBIR_MODULE, v);
        std::printf("old_loglevel:%d\n\n", old);
    }
    // One line per severity, sent after the level may have changed, so the log itself shows which
    // severities get through at the current setting.
    ZOO_LOGF(BALG_CBIR_MODULE, "cbir only for test log level ignore print\n");
    ZOO_LOGE(BALG_CBIR_MODULE, "cbir only for test log level ignore print\n");
    ZOO_LOGW(BALG_CBIR_MODULE, "cbir only for test log level ignore print\n");
    ZOO_LOGI(BALG_CBIR_MODULE, "cbir only for test log level ignore print\n");
}

// Fills the classification object from CBIR object i.
void base_conver_cbir_input_to_oc_inputvx(const zvivs_cbir_obj_t& o, zvivs_alg_oc_input_t* in) {
    // Only slot 0 is used because GetFeature submits objects singly. The slot is cleared first, so
    // no field of the previous object survives in members that are not assigned below. The image
    // pointer is dereferenced here and must have been checked by the caller.
    zvivs_alg_oc_input_obj_t& d = in->obj[0];
    std::memset(&d, 0, sizeof d);
    d.image = *o.image;
    // person_rect holds left, top, right, bottom: {10, 20, 110, 220} becomes the corners (10, 20)
    // and (110, 220), not a width and height.
    d.rect.ul.x = o.person_info.person_rect[0];
    d.rect.ul.y = o.person_info.person_rect[1];
    d.rect.lr.x = o.person_info.person_rect[2];
    d.rect.lr.y = o.person_info.person_rect[3];
    d.type = base_conver_pubtype_to_algtype(o.person_info.type);
    d.confidence = o.person_info.confidence;
    d.id = o.id;
    d.sub_type = o.person_info.sub_type;
    in->obj_num = 1;
}

// Expects a zeroed record and attribute types already shifted to their record numbering. groups is
// the count from fitting_groups and not o.attr_num, so the header describes exactly the groups
// that cbir_write_attr stores.
int32_t cbir_write_head(cbir_feat_record_t* rec, const zvivs_alg_oc_output_obj_t& o,
                        const char* version, int32_t groups) {
    ZOO_CHECK_T(BALG_CBIR_MODULE, std::strlen(version) >= 13, "(strlen(version) >= 13)",
                "version len must bu >=13", 0);
    cbir_head_info_t& h = rec->head;
    h.byte_size = 128;
    std::memset(h.version, 0, sizeof h.version);
    // Copies exactly 13 characters without a terminator, which is why the length is tested first
    // and the field is cleared before the copy.
    std::memcpy(h.version, version, 13);
    h.bold_type = o.bold_type;
    h.confidence = o.score;
    h.rect[0] = o.rect.ul.x;
    h.rect[1] = o.rect.ul.y;
    h.rect[2] = o.rect.lr.x;
    h.rect[3] = o.rect.lr.y;
    h.id = o.id;
    h.sub_type = o.sub_type;
    h.attr_num = groups;
    for (int32_t g = 0; g < groups; ++g) {
        h.attr_type[g] = o.attr[g].attr_type;
        h.attr_type_num[g] = o.attr[g].class_num;
    }
    const int32_t f = o.feat_num;
    // mode tells a reader which parts are filled: 0 attributes only, 1 both, 2 features only. With
    // 64 features and 3 groups it is 1. When neither is present only an error is logged and mode
    // keeps the 0 from the cleared record.
    if (f > 0 && groups > 0)
        h.mode = 1;
    else if (f > 0 && groups == 0)
        h.mode = 2;
    else if (f == 0 && groups > 0)
        h.mode = 0;
    else
        ZOO_LOGE(BALG_CBIR_MODULE, "object->feature_num:%d, object->output_info_num:%d\n", f,
                 groups);
    return 0;
}

// The groups that fit the record (at most 5, their values ending by offset 480); the rest are
// left out with a warning.
int32_t fitting_groups(const zvivs_alg_oc_output_obj_t& o) {
    // used counts floats. A group costs two leading values plus a type and confidence pair per
    // class, so 3 classes take 2 + 2 * 3 = 8. This sum has to match what cbir_write_attr emits.
    int32_t used = 0, g = 0;
    // A null attribute array counts as no groups, so later loops never touch o.attr in that case.
    const int32_t n = o.attr ? o.attr_num : 0;
    for (; g < n && g < CBIR_MAX_ATTR_GROUP; ++g) {
        const int32_t k = o.attr[g].class_num;
        // Stops at the first group that does not fit, even if a smaller one follows. The result is
        // therefore a plain prefix length, and callers can loop from 0 to it. The test on k also
        // rejects negative and oversized class counts before they are used as loop bounds.
        if (k < 0 || k > CBIR_MAX_ATTR_CLASS || used + 2 + 2 * k > CBIR_MAX_ATTR_VALUES) break;
        used += 2 + 2 * k;
    }
    if (g < n)
        ZOO_LOGW(BALG_CBIR_MODULE, "%d of %d attribute groups fit the feature record\n", g, n);
    return g;
}

// Packs groups back to back as class count, 1.0, then type and confidence per class. Two classes 7
// and 9 with confidences 0.75 and 0.25 give 2, 1, 7, 0.75, 9, 0.25. There is no bounds test here;
// the limit comes from fitting_groups, so groups must be its result for the same object.
void cbir_write_attr(cbir_feat_record_t* rec, const zvivs_alg_oc_output_obj_t& o, int32_t groups) {
    int32_t p = 0;
    for (int32_t g = 0; g < groups; ++g) {
        const zvivs_alg_oc_attr_t& a = o.attr[g];
        rec->attr[p++] = static_cast<float>(a.class_num);
        rec->attr[p++] = 1.0f;
        for (int32_t k = 0; k < a.class_num; ++k) {
            rec->attr[p++] = static_cast<float>(a.out_type[k]);
            rec->attr[p++] = a.out_conf[k];
        }
    }
}

// A later feature layer overwrites an earlier one.
void cbir_write_feat(cbir_feat_record_t* rec, const zvivs_alg_oc_output_obj_t& o,
                     const char* version) {
    if (o.feat_num <= 0 || !o.feat) {
        rec->feat_type = rec->feat_channel = rec->feat_version = 0;
        return;
    }
    for (int32_t f = 0; f < o.feat_num; ++f) {
        const zvivs_alg_oc_feature_t& l = o.feat[f];
        // The first factor is widened before multiplying, so the product of width, height and
        // channels is formed in 64 bits and compared with the limit before it is narrowed.
        int64_t n = static_cast<int64_t>(l.width) * l.height * l.channels;
        if (n > CBIR_MAX_FEAT) {
            ZOO_LOGW(BALG_CBIR_MODULE, "feature of %d values cut to %d\n", static_cast<int32_t>(n),
                     CBIR_MAX_FEAT);
            n = CBIR_MAX_FEAT;
        }
        // A negative count would turn into a huge size_t in the memcpy below, so it is treated as
        // an empty layer.
        if (n < 0) n = 0;
        rec->feat_type = 0;
        rec->feat_channel = static_cast<int32_t>(n);
        // An absolute address into this very record. If the 1024 bytes are copied elsewhere, the
        // field still points at the original slot in the handle's memory.
        rec->feat_addr = reinterpret_cast<uintptr_t>(rec->feat);
        // Takes characters 7 to 9 of the version as a decimal number: "abcdefg012xyz" gives "012"
        // and so 12. They are read before the length is tested, which stays in range because
        // GetFeature passes a 16-byte buffer; a text shorter than 10 yields 0.
        char digits[4] = {version[7], version[8], version[9], 0};
        rec->feat_version = std::strlen(version) >= 10 ? std::atoi(digits) : 0;
        if (l.data) std::memcpy(rec->feat, l.data, static_cast<size_t>(n) * sizeof(float));
    }
}

// cbir_write_head leaves head.type alone, so the record gets its type mark here, before
// cbir_io_head is given the head.
void set_attr_magic_num(cbir_feat_record_t* rec) {
    rec->head.type = BALG_OC_ATTR_MAGIC_NUM_NVR;
}

// Converts the single object in the shared output buffer into record slot i and fills entry i of
// the caller's pfeat array, which must have room for that index. The entry receives a pointer to
// the record, not a copy of it.
int32_t base_conver_oc_outputvx_to_cbir_output(zvivs_alg_oc_wrapper_t* oc_outputvx,
                                               zvivs_cbir_output_t* cbir_output, uint8_t* area,
                                               const char* version, int32_t i, int32_t print_flag) {
    ZOO_CHECK(BALG_CBIR_MODULE, (oc_outputvx != NULL), "please check  oc_outputvx", BALG_OX_EINVAL);
    ZOO_CHECK_T(BALG_CBIR_MODULE, oc_outputvx->data != NULL, "(oc_outputvx->objects != NULL)",
                "please check  oc_outputvx->objects", BALG_OX_EINVAL);
    ZOO_CHECK(BALG_CBIR_MODULE, (cbir_output != NULL), "please check  cbir_output", BALG_OX_EINVAL);
    ZOO_CHECK(BALG_CBIR_MODULE, (cbir_output->pfeat != NULL), "please check  cbir_output->pfeat",
              BALG_OX_EINVAL);
    zvivs_alg_oc_output_obj_t& o = *static_cast<zvivs_alg_oc_output_obj_t*>(oc_outputvx->data);
    cbir_output->byte_size = 128;
    zvivs_cbir_feat_entry_t& e = cbir_output->pfeat[i];
    e.byte_size = 128;
    e.mem_size = CBIR_FEAT_RECORD_SIZE;
    // Slots are spaced by the record size, so object 3 starts 3 * 1024 = 3072 bytes into the area.
    e.pmem_addr = area + static_cast<size_t>(CBIR_FEAT_RECORD_SIZE) * static_cast<size_t>(i);
    auto* rec = reinterpret_cast<cbir_feat_record_t*>(e.pmem_addr);
    // The area is reused by every GetFeature call. Clearing the slot removes the previous record
    // and makes unused attribute and feature values read as 0.
    std::memset(rec, 0, sizeof *rec);
    const int32_t groups = fitting_groups(o);
    // Moves attribute types from the classifier's numbering to one that starts again for each
    // object kind: type 70 becomes 6 for a person (70 - 64), and 133 becomes 5 for a vehicle (133
    // - 128). Other kinds are logged and keep their numbers.
    const int32_t base = o.bold_type == 1 ? 64 : o.bold_type == 2 ? 128 : 0;
    if (base == 0) ZOO_LOGI(BALG_CBIR_MODULE, "unsupport bold_type(%d)\n", o.bold_type);
    // Changes the classifier's output in place, so it must happen once per run and before
    // cbir_write_head copies the types into the header.
    for (int32_t g = 0; g < groups; ++g) o.attr[g].attr_type -= base;
    cbir_write_head(rec, o, version, groups);
    cbir_write_attr(rec, o, groups);
    cbir_write_feat(rec, o, version);
    set_attr_magic_num(rec);
    e.reserved1 = 0;
    std::memset(e.reserved3, 0, sizeof e.reserved3);
    std::memset(e.version, 0, sizeof e.version);
    // Takes at most 13 characters and stops earlier at a terminator, so a short version is
    // followed by the zeros set above.
    std::memcpy(e.version, version, strnlen(version, 13));
    e.bold_type = o.bold_type;
    ZOO_CALL(BALG_CBIR_MODULE, "cbir_io_head(\"cbir\", head_info, print_flag)",
             cbir_io_head("cbir", &rec->head, print_flag));
    // Written after each converted object, so the count grows with the loop in GetFeature and
    // covers the entries filled so far.
    cbir_output->obj_num = i + 1;
    return 0;
}

// The classifier's version text into entry (byte 8 on), as the classification service merges it.
int32_t version_of(void* oc, uint8_t* entry) {
    // items points at the caller's entry, so the text lands directly there; the entry needs its
    // full 128 bytes.
    zvivs_feature_version_t arr{};
    arr.byte_size = 128;
    arr.items = entry;
    return ZVIVS_BALG_OC_Control(oc, ZVIVS_BALG_OC_CMD_GET_ATTRIBUTE_FEATURE_VERSION, &arr);
}

// Gives the caller a pointer into the handle's version area, with the pedestrian classifier in
// entry 0 and the vehicle one at byte 128. The memory belongs to the handle, and a later
// GetFeature rewrites entry 0 with the version of whichever classifier it ran.
int32_t zvivs_alg_cbir_get_model_version(zvivs_cbir_handel_t* h, zvivs_feature_version_t* prm) {
    ZOO_CALL(BALG_CBIR_MODULE, "handle check",
             handle_check(h, "zvivs_alg_cbir_get_model_version cbir_handle is null",
                          "handle or memory is trampled", "handle trampled"));
    ZOO_CHECK_T(BALG_CBIR_MODULE, prm != NULL, "(prm != NULL)", "version array is null",
                BALG_OX_EINVAL);
    prm->items = h->p_version;
    uint8_t temp[128];
    std::memset(temp, 0, sizeof temp);
    ZOO_CALL(BALG_CBIR_MODULE,
             "ZVIVS_BALG_OC_Control(cbir_handle->p_ped_handle, "
             "ZVIVS_BALG_OC_CMD_GET_ATTRIBUTE_FEATURE_VERSION, (void *)&temp_array)",
             version_of(h->p_ped_handle, temp));
    std::memcpy(h->p_version, temp, sizeof temp);
    // Cleared again so nothing of the pedestrian version can remain in the bytes the vehicle query
    // does not write.
    std::memset(temp, 0, sizeof temp);
    ZOO_CALL(BALG_CBIR_MODULE,
             "ZVIVS_BALG_OC_Control(cbir_handle->p_vcc_handle, "
             "ZVIVS_BALG_OC_CMD_GET_ATTRIBUTE_FEATURE_VERSION, (void *)&temp_array)",
             version_of(h->p_vcc_handle, temp));
    std::memcpy(h->p_version + 128, temp, sizeof temp);
    prm->byte_size = 128;
    prm->item_nr = 2;
    return 0;
}

// Serves both Release and a Create that failed halfway. The block is zeroed at creation, so a
// classifier that was never opened is still null here and is skipped.
int32_t release_parts(zvivs_cbir_handel_t* h) {
    if (h->p_ped_handle) {
        ZOO_CALL(BALG_CBIR_MODULE, "ZVIVS_BALG_OC_Release(cbir_handle->p_ped_handle)",
                 ZVIVS_BALG_OC_Release(h->p_ped_handle));
        h->p_ped_handle = nullptr;
        ZOO_LOGW(BALG_CBIR_MODULE, "release cbir_handle->p_ped_handle over\n");
    }
    if (h->p_vcc_handle) {
        ZOO_CALL(BALG_CBIR_MODULE, "ZVIVS_BALG_OC_Release(cbir_handle->p_vcc_handle)",
                 ZVIVS_BALG_OC_Release(h->p_vcc_handle));
        h->p_vcc_handle = nullptr;
        ZOO_LOGW(BALG_CBIR_MODULE, "release cbir_handle->p_vcc_handle over\n");
    }
    h->magic_param = 0;
    // The struct lies inside the block being freed. The memory handle is copied out first, and h
    // must not be read after base_mem_destroy.
    ZVIVS_SDK_Utils_MemHndl hMem = h->hMem;
    ZOO_CALL(BALG_CBIR_MODULE, "ZVIVS_SDK_Utils_Mem_FreeCpu(hMem, cbir_handle->p_sys_mem)",
             base_mem_destroy(hMem, h->p_sys_mem));
    return 0;
}

constexpr int MAX_CBIR_DEBUG_CMD_NUM = 15;

// Ten names fill the first rows and the other five stay empty strings. A new command needs a row
// here for the help text and a branch in cbir_debug_callback to do the work.
const char support_cmd_list[MAX_CBIR_DEBUG_CMD_NUM][32] = {
    "help", "loglevel", "version", "sys", "env", "time", "param", "input", "output", "cmd"};

int32_t cbir_control_get_alg_version(zvivs_alg_version_s* v) {
    ZOO_CHECK_T(BALG_CBIR_MODULE, v != NULL, "(alg_version != NULL)",
                "cbir_control_get_alg_version alg_version is  null", BALG_OX_EINVAL);
    v->version = balg_ox_version_text();
    return 0;
}

int32_t cbir_control_debug_regfunc(const zvivs_alg_debugcmd_reg_t* debug_reg) {
    zoo_print(ZOO_YELLOW, "[debug_reg]**************************!\n");
    zoo_print(ZOO_YELLOW, "[debug_reg]got alg module :%s\n", BALG_CBIR_MODULE);
    zoo_print(ZOO_YELLOW, "[debug_reg]**************************!\n");
    ZOO_CHECK_T(BALG_CBIR_MODULE, debug_reg != NULL && debug_reg->cbFunc != NULL,
                "(debug_reg != NULL)", "cbir_control_debug_regfunc debug_reg is  null",
                BALG_OX_EINVAL);
    // The descriptor is a local and cbFunc gets its address, so that pointer is valid only during
    // the call; a registrar has to copy what it wants to keep.
    zvivs_alg_debug_callback_t cb;
    std::memset(&cb, 0, sizeof cb);
    std::snprintf(cb.cmd.name, sizeof cb.cmd.name, "%s", BALG_CBIR_MODULE);
    cb.cmd.func = cbir_debug_callback;
    ZOO_CALL(BALG_CBIR_MODULE, "debug_reg->cbFunc(&debug_callback)", debug_reg->cbFunc(&cb.cmd));
    return 0;
}

}  // namespace

// Dispatches on argv[1]; argv[0] is not looked at. A missing or unknown command prints the help
// and returns BALG_OX_EUNSUPPORTED, whereas an explicit "help" returns 0.
extern "C" int32_t cbir_debug_callback(int32_t argc, char** argv) {
    using zooconsole::is;
    if (argc < 2 || !argv || !argv[1]) {
        zooconsole::cmd_help(BALG_CBIR_MODULE, support_cmd_list, MAX_CBIR_DEBUG_CMD_NUM);
        zoo_print(ZOO_RED, "debug cmd argc must >2\n");
        return BALG_OX_EUNSUPPORTED;
    }
    const char* cmd = argv[1];
    if (is(cmd, "help")) {
        zooconsole::cmd_help(BALG_CBIR_MODULE, support_cmd_list, MAX_CBIR_DEBUG_CMD_NUM);
        return 0;
    }
    if (is(cmd, "loglevel")) return zooconsole::loglevel(BALG_CBIR_MODULE, argc, argv);
    if (is(cmd, "version")) {
        zvivs_alg_version_s v{};
        ZOO_CALL(BALG_CBIR_MODULE, "cbir_control_get_alg_version(&version)",
                 cbir_control_get_alg_version(&v));
        return 0;
    }
    if (is(cmd, "sys")) {
        const int32_t r = zooconsole::sys();
        if (r < 0) ZOO_LOG_RET(BALG_CBIR_MODULE, "ZVIVS_SDK_Osa_System_Debug(&prm)", r);
        return r;
    }
    if (is(cmd, "env")) {
        zoo_print(ZOO_YELLOW, "[env]******************************\n");
        zoo_print(ZOO_YELLOW, "[%s]support env name list:               \n", BALG_CBIR_MODULE);
        zoo_print(ZOO_YELLOW, "\t\t BALG_CBIR_PRINT                     \n");
        zoo_print(ZOO_YELLOW, "\t\t BALG_CBIR_CHECK_MAGIC_DISABLE       \n");
        zoo_print(ZOO_YELLOW, "\t\t BALG_CBIR_LOGLEVEL                  \n");
        zoo_print(ZOO_YELLOW, "[env]******************************\n");
        return 0;
    }
    if (is(cmd, "time"))
        return zooconsole::toggle(BALG_CBIR_MODULE, "time", g_cbir.time_e, argc, argv);
    if (is(cmd, "param"))
        return zooconsole::toggle(BALG_CBIR_MODULE, "param", g_cbir.param_e, argc, argv);
    if (is(cmd, "input"))
        return zooconsole::toggle(BALG_CBIR_MODULE, "input", g_cbir.input_e, argc, argv);
    if (is(cmd, "output"))
        return zooconsole::toggle(BALG_CBIR_MODULE, "output", g_cbir.output_e, argc, argv);
    if (is(cmd, "cmd")) {
        zoo_print(ZOO_YELLOW, "[cmd]eg:   %s cmd   0 \n", BALG_CBIR_MODULE);
        // Clears the four console switches only when an argument is given and its value is 0. A
        // bare "cmd" just shows the usage line, and print_flag is not affected.
        if (argc > 2 && zooconsole::value(argv[2]) == 0)
            for (auto* f : {&g_cbir.time_e, &g_cbir.input_e, &g_cbir.param_e, &g_cbir.output_e})
                f->store(0, kRelaxed);
        return 0;
    }
    zooconsole::cmd_help(BALG_CBIR_MODULE, support_cmd_list, MAX_CBIR_DEBUG_CMD_NUM);
    ZOO_LOGE(BALG_CBIR_MODULE, "please check debug cmd(%d) \n", argc);
    return BALG_OX_EUNSUPPORTED;
}

// Builds the handle in a fixed order: block, handle fields, shared create parameters, both
// classifiers, then the buffers whose size depends on them. *pHandle is null from early on and is
// set only at the very end, so a failed Create never leaves the caller with a half-built handle.
extern "C" int32_t ZVIVS_ALG_CBIR_P_Create(void** pHandle, const zvivs_alg_cbir_create_t* prm) {
    ZOO_CHECK_T(BALG_CBIR_MODULE, pHandle != NULL, "(pHandle != NULL)",
                "ZVIVS_ALG_CBIR_P_Create pHandle is null\n", BALG_OX_EINVAL);
    *pHandle = nullptr;
    ZOO_CHECK(BALG_CBIR_MODULE, (prm != NULL), "ZVIVS_ALG_CBIR_P_Create prm is null\n",
              BALG_OX_EINVAL);
    ZOO_CHECK(BALG_CBIR_MODULE, (prm->platform_config != NULL),
              "ZVIVS_ALG_CBIR_P_Create prm->platform_config is null\n", BALG_OX_EINVAL);
    ZOO_CHECK(BALG_CBIR_MODULE, (prm->weight_path != NULL),
              "ZVIVS_ALG_CBIR_P_Create prm->weight_path is null\n", BALG_OX_EINVAL);
    // Accepts at most 255 characters, so the copy with its terminator further down takes no more
    // than 256 bytes.
    ZOO_CHECK_T(BALG_CBIR_MODULE, std::strlen(prm->weight_path) < 256,
                "(strlen(weight_path) < 256)", "model path longer than 255 characters",
                BALG_OX_EINVAL);
    read_env();
    ZVIVS_SDK_Utils_MemHndl hMem = nullptr;
    void* block = create_mem_handle_and_malloc(&hMem, BALG_CBIR_MODULE, kBlock);
    ZOO_CHECK_T(BALG_CBIR_MODULE, block != NULL, "p_sys_mem != NULL",
                "create_mem_handle_and_malloc malloc fail!\n", BALG_OX_EINVAL);
    // Needed for cleanup as well as for defined contents: release_parts relies on unopened
    // classifier handles being null.
    std::memset(block, 0, kBlock);
    // p is a cursor that moves through the block as pieces are taken. After the aligned handle
    // come 32 bytes for the guard word, 100 * 1024 = 102400 for the records and 640 for the
    // versions. All three sizes are multiples of 32, so the cursor keeps its alignment through
    // them.
    uint64_t p = balg_align32(reinterpret_cast<uintptr_t>(block));
    auto* h = reinterpret_cast<zvivs_cbir_handel_t*>(static_cast<uintptr_t>(p));
    p = balg_align32(p + sizeof(zvivs_cbir_handel_t));
    h->p_mem_check_magic = reinterpret_cast<int32_t*>(static_cast<uintptr_t>(p));
    p += 32;
    h->pmem_addr = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(p));
    p += static_cast<uint64_t>(ZVIVS_OC_MAX_OBJ_NUM) * CBIR_FEAT_RECORD_SIZE;
    h->p_version = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(p));
    p += kVersionEntries * 128;
    // Both magics and the block's owner fields are set before the first step that can call fail,
    // because release_parts reads hMem and p_sys_mem.
    h->magic_param = CBIR_MAGIC_NUM;
    h->p_mem_check_magic[0] = CBIR_MAGIC_NUM;
    h->p_sys_mem = block;
    h->hMem = hMem;
    h->mem_size = static_cast<int32_t>(kBlock);
    // A failed step gives back the classifiers and the block it took.
    auto fail = [&](const char* text, int32_t r) {
        ZOO_LOG_RET(BALG_CBIR_MODULE, text, r);
        release_parts(h);
        return r;
    };
    base_mem_alloc_oc_create(&h->p_oc_create, &p);
    zvivs_alg_oc_create_t* c = h->p_oc_create;
    std::memcpy(c->platform_config, prm->platform_config, sizeof(zvivs_platform_config_t));
    // model_path and scene are const for users of the create struct, but here they refer to this
    // handle's own buffers, which Create has to fill.
    std::memcpy(const_cast<char*>(c->model_path), prm->weight_path,
                std::strlen(prm->weight_path) + 1);
    auto* scene = const_cast<zvivs_alg_scene_info_t*>(c->scene);
    std::memset(scene, 0, sizeof *scene);
    scene->byte_size = 256;
    scene->func = 8;
    scene->imagelight = 1;
    scene->sub_func = SUB_FUNC_SUPPLE_IVS_PED;
    c->byte_size = 168;
    std::printf("[cbir] sub_func_supple: %d\n", SUB_FUNC_SUPPLE_IVS_PED);
    int32_t r = ZVIVS_BALG_OC_Create(&h->p_ped_handle, c);
    if (r < 0)
        return fail("ZVIVS_BALG_OC_Create(&cbir_handle->p_ped_handle, cbir_handle->p_oc_create)",
                    r);
    // The same parameter struct is used for the second classifier, with only the sub-function
    // changed. The pedestrian classifier must therefore be created before this assignment.
    scene->sub_func = 129;
    r = ZVIVS_BALG_OC_Create(&h->p_vcc_handle, c);
    if (r < 0)
        return fail("ZVIVS_BALG_OC_Create(&cbir_handle->p_vcc_handle, cbir_handle->p_oc_create)",
                    r);
    zvivs_balg_oc_output_vx_mem_t ped{}, vcc{};
    r = ZVIVS_BALG_OC_Control(h->p_vcc_handle, ZVIVS_BALG_OC_CMD_GET_OUTPUT_MEM, &vcc);
    if (r < 0)
        return fail(
            "ZVIVS_BALG_OC_Control(cbir_handle->p_vcc_handle, ZVIVS_BALG_OC_CMD_GET_OUTPUT_MEM, "
            "&vcc_vx_mem)",
            r);
    r = ZVIVS_BALG_OC_Control(h->p_ped_handle, ZVIVS_BALG_OC_CMD_GET_OUTPUT_MEM, &ped);
    if (r < 0)
        return fail(
            "ZVIVS_BALG_OC_Control(cbir_handle->p_ped_handle, ZVIVS_BALG_OC_CMD_GET_OUTPUT_MEM, "
            "&ped_vx_mem)",
            r);
    // One output buffer has to hold the results of either classifier, so each requirement is
    // raised to the larger of the two. With 3 attribute groups for one and 5 for the other, room
    // is made for 5. m refers to ped.mem, which is the merged result passed on below.
    balg_oc_output_mem_t& m = ped.mem;
    if (vcc.mem.attr_num > m.attr_num) m.attr_num = vcc.mem.attr_num;
    if (vcc.mem.feat_num > m.feat_num) m.feat_num = vcc.mem.feat_num;
    for (int32_t j = 0; j < BALG_OC_MAX_FEAT_LAYER; ++j)
        if (vcc.mem.feat_bytes[j] > m.feat_bytes[j]) m.feat_bytes[j] = vcc.mem.feat_bytes[j];
    r = base_mem_alloc_oc_outputvx(&h->p_oc_output, &m, ZVIVS_OC_MAX_OBJ_NUM, &p);
    if (r < 0)
        return fail(
            "base_mem_alloc_oc_outputvx((void **)&cbir_handle->p_oc_output, &output_vx_mem, "
            "ZVIVS_OC_MAX_OBJ_NUM, &buf_tmp_use)",
            r);
    r = base_mem_alloc_oc_inputvx(&h->p_oc_input, ZVIVS_OC_MAX_OBJ_NUM, &p);
    if (r < 0)
        return fail(
            "base_mem_alloc_oc_inputvx((void **)&cbir_handle->p_oc_input, ZVIVS_OC_MAX_OBJ_NUM, "
            "&buf_tmp_use)",
            r);
    // The used size is measured from the raw start of the block, so alignment padding is counted
    // too.
    r = base_mem_check(p - reinterpret_cast<uintptr_t>(block), block, BALG_CBIR_MODULE,
                       static_cast<int32_t>(kBlock));
    if (r < 0) return fail("base_mem_check(buf_tmp_use, p_sys_mem, \"balg_cbir\", mem_size)", r);
    *pHandle = h;
    return 0;
}

// Handles objects in order, and the record of object i goes to slot i. The caller provides out and
// its pfeat array, while the records they point to stay in the handle and are overwritten by the
// next call.
extern "C" int32_t ZVIVS_ALG_CBIR_P_GetFeature(void* handle, const zvivs_cbir_input_t* in,
                                               zvivs_cbir_output_t* out) {
    auto* h = static_cast<zvivs_cbir_handel_t*>(handle);
    ZOO_CALL(BALG_CBIR_MODULE, "handle check",
             handle_check(h, "ZVIVS_ALG_CBIR_P_GetFeature cbir_handle is null",
                          "handle or memory is trampled", "handle trampled"));
    ZOO_CHECK(BALG_CBIR_MODULE, (in != NULL), "ZVIVS_ALG_CBIR_P_GetFeature in is null",
              BALG_OX_EINVAL);
    ZOO_CHECK(BALG_CBIR_MODULE, (in->obj != NULL), "ZVIVS_ALG_CBIR_P_GetFeature in->obj is null",
              BALG_OX_EINVAL);
    ZOO_CHECK(BALG_CBIR_MODULE, (in->obj->image != NULL),
              "ZVIVS_ALG_CBIR_P_GetFeature in->obj->image is null", BALG_OX_EINVAL);
    // The record area holds 100 objects.
    ZOO_CHECK_T(BALG_CBIR_MODULE, in->obj_num >= 0 && in->obj_num <= ZVIVS_OC_MAX_OBJ_NUM,
                "(in->obj_num <= ZVIVS_OC_MAX_OBJ_NUM)",
                "ZVIVS_ALG_CBIR_P_GetFeature more than 100 objects", BALG_OX_EINVAL);
    auto* oc_in = static_cast<zvivs_alg_oc_input_t*>(h->p_oc_input->data);
    // Read once, so all objects of this call are printed, or not, under the same setting.
    const int32_t print_flag = g_cbir.print_flag.load(kRelaxed);
    for (int32_t i = 0; i < in->obj_num; ++i) {
        const zvivs_cbir_obj_t& o = in->obj[i];
        ZOO_CHECK(BALG_CBIR_MODULE, (o.image != NULL),
                  "ZVIVS_ALG_CBIR_P_GetFeature object image is null", BALG_OX_EINVAL);
        base_conver_cbir_input_to_oc_inputvx(o, oc_in);
        const int32_t type = oc_in->obj[0].type;
        // The converted type selects the classifier: 1 is a person and 2 a vehicle.
        void* oc = type == 1 ? h->p_ped_handle : type == 2 ? h->p_vcc_handle : nullptr;
        if (!oc) {
            ZOO_LOGW(BALG_CBIR_MODULE, "unsupport bold_type(%d) not in [Human, VEHICLE]\n", type);
            return 0;
        }
        ZOO_CALL(
            BALG_CBIR_MODULE,
            "ZVIVS_BALG_OC_ProcessVx(oc_handle, cbir_handle->p_oc_input, cbir_handle->p_oc_output)",
            ZVIVS_BALG_OC_ProcessVx(oc, h->p_oc_input, h->p_oc_output));
        // Asks the classifier that just ran, so the version stored in a record belongs to the
        // model that produced it.
        ZOO_CALL(BALG_CBIR_MODULE,
                 "ZVIVS_BALG_OC_Control(oc_handle, "
                 "ZVIVS_BALG_OC_CMD_GET_ATTRIBUTE_FEATURE_VERSION, &version_array)",
                 version_of(oc, h->p_version));
        char version[16] = {};
        // The text starts at byte 8 of the entry. Copying 13 bytes into a zeroed 16-byte buffer
        // leaves three zeros at the end, so strlen and atoi on it always find a terminator.
        std::memcpy(version, h->p_version + 8, 13);
        ZOO_CALL(BALG_CBIR_MODULE, "base_conver_oc_outputvx_to_cbir_output(...)",
                 base_conver_oc_outputvx_to_cbir_output(h->p_oc_output, out, h->pmem_addr, version,
                                                        i, print_flag));
    }
    return 0;
}

// Only the model version command uses and checks the handle; the other commands work from prm
// alone and can be called without one. What prm must point to depends on cmd.
extern "C" int32_t ZVIVS_ALG_CBIR_P_Control(void* handle, int32_t cmd, void* prm) {
    ZOO_LOGW(BALG_CBIR_MODULE, "[%s], %s Init\n", BALG_CBIR_MODULE, "ZVIVS_ALG_CBIR_P_Control");
    switch (cmd) {
        case ZVIVS_ALG_CMD_GET_VERSION:
            ZOO_CALL(BALG_CBIR_MODULE, "cbir_control_get_alg_version((zvivs_alg_version_s *)prm)",
                     cbir_control_get_alg_version(static_cast<zvivs_alg_version_s*>(prm)));
            return 0;
        // Accepted as a no-op: nothing is held back between calls here, so the caller gets a
        // warning in the log and success.
        case ZVIVS_ALG_CMD_FLUSH:
            ZOO_LOGW(BALG_CBIR_MODULE, "[%s] %s ZVIVS_ALG_CMD_FLUSH unsupport, continue\n",
                     BALG_CBIR_MODULE, "ZVIVS_ALG_CBIR_P_Control");
            return 0;
        case ZVIVS_ALG_CMD_DEBUGCMD_REGFUNC:
            ZOO_CALL(BALG_CBIR_MODULE,
                     "cbir_control_debug_regfunc((zvivs_alg_debugcmd_reg_t *)prm)",
                     cbir_control_debug_regfunc(static_cast<const zvivs_alg_debugcmd_reg_t*>(prm)));
            return 0;
        case CBIR_CMD_GET_MODEL_VERSION:
            ZOO_CALL(
                BALG_CBIR_MODULE,
                "zvivs_alg_cbir_get_model_version(handle, (zvivs_feature_version_array_t *)prm)",
                zvivs_alg_cbir_get_model_version(static_cast<zvivs_cbir_handel_t*>(handle),
                                                 static_cast<zvivs_feature_version_t*>(prm)));
            return 0;
        // prm is an array of file name strings for this command, while the attribute print below
        // takes a single string.
        case CBIR_CMD_CALC_COSINE:
            ZOO_CHECK_T(BALG_CBIR_MODULE, prm != NULL, "(prm != NULL)", "file names are null",
                        BALG_OX_EINVAL);
            ZOO_CALL(BALG_CBIR_MODULE, "cbir_control_calc_consin((char **)prm)",
                     cbir_control_calc_consin(static_cast<const char* const*>(prm)));
            return 0;
        case CBIR_CMD_PRINT_ATTR:
            ZOO_CALL(BALG_CBIR_MODULE, "cbir_control_print_attr((char *)prm)",
                     cbir_control_print_attr(static_cast<const char*>(prm)));
            return 0;
        default:
            ZOO_LOGE(BALG_CBIR_MODULE, "[%s] %s cmd(%d) unsupport, please check\n",
                     BALG_CBIR_MODULE, "ZVIVS_ALG_CBIR_P_Control", cmd);
            return BALG_OX_EUNSUPPORTED;
    }
}

// Closes both classifiers and frees the block that holds the handle. Afterwards the handle and all
// record and version pointers obtained through it are invalid.
extern "C" int32_t ZVIVS_ALG_CBIR_P_Release(void* handle) {
    auto* h = static_cast<zvivs_cbir_handel_t*>(handle);
    ZOO_CALL(BALG_CBIR_MODULE, "handle check",
             handle_check(h, "ZVIVS_ALG_CBIR_P_Release cbir_handle is null",
                          "cbir_handle  memory is trampled", " cbir_handle memory is trampled"));
    ZOO_CALL(BALG_CBIR_MODULE, "release_parts(cbir_handle)", release_parts(h));
    ZOO_LOGW(BALG_CBIR_MODULE, "release cbir_handle over\n");
    return 0;
}
