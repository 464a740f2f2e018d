// Scene change "iaa_alert_change_object" (object-surveillance rules, function type 0x10003): once
// per second of video a change-detection network compares the live picture with a background
// picture; its changed spots (type 89, sub-type 2 something appeared, 3 something disappeared) go
// through a tracker instance of the module's own, and every tracked spot that stays still inside a
// rule region, of the allowed size and clear of people and vehicles for the rule's alarm time is
// reported once (2048 left, 4096 taken) and copied into the background. Left objects are repeated
// every repeat interval until a taken spot covers them. The only module that owns a detector, a
// tracker and a picture of its own.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "plugins/common/data/zvivs_alg_utils.h"
#include "plugins/common/data/zvop_image.h"
#include "plugins/common/data/zvop_matrix.h"
#include "plugins/common/imgproc/zvivs_imgpreproc.h"
#include "plugins/common/os/zvivs_utils_log.h"
#include "plugins/ivs/behaviour/engine/base/base_check.h"
#include "plugins/ivs/behaviour/engine/base/base_convert.h"
#include "plugins/ivs/behaviour/engine/base/base_debug.h"
#include "plugins/ivs/behaviour/engine/base/base_filter.h"
#include "plugins/ivs/behaviour/engine/base/base_log.h"
#include "plugins/ivs/behaviour/engine/base/base_logger.h"
#include "plugins/ivs/behaviour/engine/base/base_math.h"
#include "plugins/ivs/behaviour/engine/base/base_mem.h"
#include "plugins/ivs/behaviour/engine/base/base_rule.h"
#include "plugins/ivs/behaviour/rules/balg_rule_change_od.h"
#include "plugins/ivs/behaviour/rules/balg_rule_common.h"
#include "plugins/ivs/behaviour/rules/balg_rule_modules.h"
#include "plugins/ivs/tracker/zvivs_alg_mot.h"

namespace {

// The name serves as the key of the module's log level, the tag of its log lines, the label handed
// to the shared block allocators and the first entry of the operator table at the end, so changing
// it changes all of these together.
#define IMPL_MODULE_NAME "iaa_alert_change_object"
// Stands at both ends of a handle: in magic_num at the front and in the recheck word carved as the
// last block. Creation that fails clears the front word again, so a later call with such a handle
// is refused.
constexpr int32_t g_magic_num = 16;
constexpr int32_t OBJECT_MAX_RULE_NUM = 8;
constexpr int32_t kQueueCap = 100;
// Boxes remembered per spot. The stillness test reads the newest two; once fifteen are held, a new
// one pushes the oldest out at the front.
constexpr int32_t kHistory = 15;
constexpr int32_t kChangeType = 89;
constexpr int32_t kSubLeft = 2;
constexpr int32_t kSubTaken = 3;
// These are bits of a rule's alarm_status: 0x0800 is 2048 and 0x1000 is 4096, the values written
// out as decimals where alarms are filled. A rule that wants both carries 0x1800, which the
// ranking in targetRule treats as a case of its own.
constexpr uint32_t kLeft = 0x0800u;
constexpr uint32_t kTaken = 0x1000u;
constexpr int32_t kPathLen = 320;
// Compared with "greater than", so it is the eleventh quiet processed frame in a row that replaces
// the background. With one processed frame per second of video that is about eleven seconds
// without disturbance.
constexpr int32_t kQuietFrames = 10;

static_assert(sizeof(balg_od_output_t) == 128 && offsetof(balg_od_output_t, obj_num) == 4 &&
                  offsetof(balg_od_output_t, objs) == 8,
              "the detector's output record: count at 4, objects at 8");

// Live records fill the slots 0 to recordnum - 1 without gaps. The counters of the slots behind
// them are zero, and a spot that takes such a slot relies on that, because its counters are not
// cleared when it is added.
struct change_record_t {
    int32_t id;
    // Index of the spot in the tracker's latest answer, or -1 when that answer did not contain it.
    // A record with -1 is kept, but its judgement in that frame counts as failed.
    int32_t track_idx;
    int32_t state; /* converted */
    int32_t type;
    int32_t sub_type;
    // The pointer belongs to the slot and not to the spot: it is set once at creation and must
    // survive every clearing or copying of a record. Code that overwrites a whole record therefore
    // saves this pointer first and puts it back afterwards.
    int32_t* counters; /* per rule: is_alarm_flag, ready_count, disappear_frame */
    zvivs_rect_t rect;
    int32_t obj_motion_status;
    int32_t val_traj_len;
    int32_t hist_nr;
    zvivs_rect_t hist[kHistory];
    // Queue id of the left alarm that this taken spot covered, or 0. When it is set, the taken
    // alarm is reported under that id, so that both events carry the same number.
    int32_t take_match_left_id;
};

// Parallel arrays: index i in all of them describes one left alarm, and entries 0 to num - 1 stand
// in the order they were raised. Dropping entry 0 when the queue is full therefore drops the
// oldest.
struct left_alarm_queue_t {
    int32_t num;
    int32_t id[kQueueCap];
    zvivs_rect_t rect[kQueueCap];
    int32_t type[kQueueCap];
    int32_t sub_type[kQueueCap];
    // Value of frame_num when the first alarm was raised. Both the expiry after six hours and the
    // repeat interval are counted from here, and a repeat does not move it.
    int32_t frame[kQueueCap];
    int32_t before_alarm_last_second[kQueueCap];
    int32_t rule_idx[kQueueCap];
};

/* The base-map command's record: its second field points at the picture. */
struct base_map_view_t {
    // Keeps the picture pointer at byte 8, where the command's record has it; the content of this
    // word is not read here.
    uint64_t word0;
    const zvivs_pic_t* p_bg_image;
};

// The two image records and the detector's pair of picture records, carved behind the common
// records.
struct change_pics_t {
    // Rewritten from the host's frame at each processed frame. Unlike bg_img it is not created or
    // destroyed by this module.
    zvivs_pic_t in_img;
    // Owns its pixels: made by image_create_empty and released through ZVIVS_ImageDestroy, with
    // bg_made telling whether there is anything to release.
    zvivs_pic_t bg_img;
    zvivs_pic_v2_t od_pics[2]; /* the current picture, the background behind it */
};

// The handle sits at the aligned start of the heap the caller provides, and the blocks it points
// to are carved behind it. Things held outside that heap (background pixels, utility handles,
// detector, tracker) each have a flag or a pointer that is set when they come into being and
// cleared when released, which is how releaseAll copes with a handle that was only partly built.
struct change_handle_t {
    int32_t magic_num;
    void* p_sys_mem;
    int32_t* p_recheck_magic_num;
    rule_input_t* p_rule_input;
    rule_output_t* p_rule_output;
    int32_t rule_nr;
    iaa_common* p_iaa_common;
    balg_image_size_t img_size;
    int32_t fps;
    ZVIVS_SDK_Utils_MemHndl mem_handle;
    void* alg_handle;
    change_pics_t* pics;
    // True between the creation of the background picture and its destruction. updateVideo clears
    // it while it swaps pictures, so a failure in between does not lead to a second destroy.
    int32_t bg_made;
    uint8_t plat_config[BALG_TBA_PLATFORM_CONFIG_SIZE];
    void* od_handle;
    // Kept apart from od_handle so that releaseAll can undo the detector's global initialisation
    // even when no detector handle came out of the creation.
    int32_t od_inited;
    balg_od_output_t* p_od_outputv2;
    int32_t od_num;
    zvivs_alg_mot_create_t* ot_create;
    void* ot_mem;
    void* ot_handle;
    mot_multifused_process_t* p_process;
    mot_input_t* ot_input;
    // Number of live entries in p_object_record, at most cap_param.max_ot_obj_num.
    int32_t recordnum;
    change_record_t* p_object_record;
    left_alarm_queue_t* left_alarm_queue;
    // Counts the frames handed in, including those that are skipped, so that it measures video
    // time: at 25 frames per second the processed frames are 0, 25, 50 and so on. The value 0 also
    // means that the background has to be set up.
    int32_t frame_num;
    // Length of the current run of quiet processed frames. It goes back to 0 on movement, on an
    // alarm, on a spot that is still waiting, and after the background was replaced.
    int32_t update_flags;
    int32_t num_people;
    zvivs_rect_t* people;
    int32_t prev_num_people;
    zvivs_rect_t* prev_people;
    int32_t hc_num;
    // Where the background may show a person or vehicle. When that person leaves, the uncovered
    // ground looks like a change, so spots touching these boxes raise no alarm. The list has to be
    // rebuilt whenever the live picture becomes the whole background.
    zvivs_rect_t* hc_rects; /* people and vehicles of the background */
    balg_cap_param_t cap_param;
    // Borrowed from the caller's input and set anew at the start of each processed frame. Helpers
    // such as the overlap filter read it during that same call.
    const tba_input_store_t* frame_input;
    // Spots that reached their alarm time in this frame, counted before the later filters. It
    // includes spots that end up without an alert, since they too changed the background.
    int32_t origin_alarm_nr;
    zvivs_alg_scene_info_t scene;
    // 1 while a base map given from outside is in force, -1 after one was refused, 0 otherwise. At
    // frame 0 any value but 1 makes the live picture the background.
    int32_t flag_update_base_map;
    // Not a copy: the parameter block has to outlive the handle, because the dump switch is read
    // through this pointer at processed frames.
    const tba_param_t* p_tba_param;
    int32_t counter_rules; /* per-rule counters behind each record */
};

// The engine hands its rate over in frames per second: taken as it is.
int32_t fpsOf(int32_t rate) {
    return rate;
}

// Turns a signed count into a size. A negative count becomes 0 instead of a huge unsigned number
// that would wreck the size sums it goes into.
size_t un(int32_t v) {
    return v > 0 ? static_cast<size_t>(v) : 0;
}

// Rules a record keeps counters for: the engine's rule capacity, or the rules handed over when
// they are more, since every rule index reaches the counters.
int32_t ruleCounters(const tba_param_t* p, int32_t rule_nr) {
    return p->cap_param.max_rule_num < rule_nr ? rule_nr : p->cap_param.max_rule_num;
}

// The tracker's picture description of the stream (its first 128 bytes are read).
void fillImageInfo(zvivs_pic_v2_t* img, int32_t width, int32_t height, int32_t fps) {
    std::memset(img, 0, 128);
    img->width = width;
    img->height = height;
    img->stride = width;
    img->fps = fps * 100;
}

// The tracker's create record; `mem` may be null for the size query.
int32_t fillMotCreate(zvivs_alg_mot_create_t* c, char* model_dir, char* cfg_file,
                      zvivs_pic_v2_t* image, const void* platform, const void* scene,
                      const tba_param_t* p, int32_t fps) {
    const int32_t w = p->basic_param.video_info.image.width;
    const int32_t hgt = p->basic_param.video_info.image.height;
    // snprintf answers the length it wanted to write, so a result of kPathLen or more means the
    // text was cut. The configuration name adds 22 characters: a model path of 297 gives 319 and
    // still fits, one of 298 is refused.
    const int n1 = std::snprintf(model_dir, kPathLen, "%s", p->p_model_path);
    const int n2 =
        std::snprintf(cfg_file, kPathLen, "%s/%s", p->p_model_path, "/mot_init_config.json");
    // A cut path would name another file: refuse it.
    BALG_CHECK(n1 >= 0 && n1 < kPathLen && n2 >= 0 && n2 < kPathLen,
               "(strlen(p_model_path) < path_len)", "ot_alloc_and_create model path too long");
    fillImageInfo(image, w, hgt, fps);
    c->struct_size = sizeof(zvivs_alg_mot_create_t);
    c->reserved0 = 0xFFFFFFFFu;
    c->platform = platform;
    c->max_det_obj_num = static_cast<uint32_t>(p->cap_param.max_od_obj_num);
    c->max_trk_obj_num = static_cast<uint32_t>(p->cap_param.max_ot_obj_num);
    c->max_trajectory_num = static_cast<uint32_t>(p->cap_param.max_ot_obj_num);
    c->image_desc[0] = static_cast<uint32_t>(w);
    c->image_desc[1] = static_cast<uint32_t>(hgt);
    c->image_desc[2] = static_cast<uint32_t>(w);
    c->image_desc[3] = static_cast<uint32_t>(p->basic_param.video_info.image.words[1]);
    c->image_desc[4] = static_cast<uint32_t>(p->basic_param.video_info.image.words[2]);
    c->mem_cfg.byte_size = 48;
    c->sensity = 5;
    c->suppress_static_obj = 0;
    c->image_type = 2;
    c->scene_info = scene;
    c->model_path = model_dir;
    c->cfg_path = cfg_file;
    c->image_info = image;
    return 0;
}

// Asks the tracker how much memory it needs, with a null handle because none exists yet. The
// records live on the stack and are gone after the call. Size query and creation both use this
// function, so that the block reserved for the tracker and the size told to it come from the same
// question.
int32_t otMemSize(const tba_param_t* p, uint32_t* size) {
    zvivs_alg_mot_create_t c;
    std::memset(&c, 0, sizeof c);
    char model[kPathLen], cfg[kPathLen];
    zvivs_pic_v2_t image;
    uint8_t platform[BALG_TBA_PLATFORM_CONFIG_SIZE];
    std::memcpy(platform, p->basic_param.platform_config, sizeof platform);
    BALG_CALL(fillMotCreate(&c, model, cfg, &image, platform, nullptr, p,
                            fpsOf(p->basic_param.video_info.rate)));
    zvivs_alg_mem_cfg_t mem;
    std::memset(&mem, 0, sizeof mem);
    zvivs_alg_mot_mem_prm_t prm{0, &c, &mem};
    BALG_CALL_T(ZVIVS_ALG_MOT_Control(nullptr, ZVIVS_ALG_CMD_MEM, &prm),
                "ZVIVS_ALG_MOT_Control(NULL, ZVIVS_ALG_CMD_MEM, &mem_prm)");
    *size = mem.heap_size;
    return 0;
}

// Run by the size query and by the creation. Each capacity is used as an array length later on, so
// a value of 0 or less is turned away before any sum is made with it.
int32_t checkCaps(const tba_param_t* p) {
    BALG_CHECK(p->cap_param.max_alarm_num >= 1, "(max_alarm_num > 0)",
               "iaa_alert_change_object max_alarm_num <=0 error");
    BALG_CHECK(p->cap_param.max_od_obj_num >= 1, "(max_od_obj_num > 0)",
               "iaa_alert_change_object max_od_obj_num <=0 error");
    BALG_CHECK(p->cap_param.max_ot_obj_num >= 1, "(max_ot_obj_num > 0)",
               "iaa_alert_change_object max_ot_obj_num <=0 error");
    return 0;
}

// Bytes of the fixed blocks of the heap: the handle, the image records with the detector's input,
// the tracker's part, its per-frame record, the left-alarm queue and one spot record.
constexpr size_t kHeadBytes = 1732;
constexpr size_t kPicsBytes = 1208;
constexpr size_t kTrackerBytes = 176;
constexpr size_t kProcessBytes = 128;
constexpr size_t kQueueBytes = 3344;
constexpr size_t kRecordBytes = 176;
// Three counters per rule: alarm flag, ready count, disappear count. With 8 rules that is 96
// bytes, so a spot takes 176 + 96 = 272 bytes.
constexpr size_t kCounterBytes = 3 * sizeof(int32_t);
static_assert(sizeof(change_handle_t) <= kHeadBytes, "the handle fits its block");
static_assert(sizeof(mot_multifused_process_t) <= kProcessBytes, "the per-frame record fits");
static_assert(sizeof(left_alarm_queue_t) <= kQueueBytes, "the left-alarm queue fits its block");
static_assert(sizeof(change_record_t) == kRecordBytes, "a spot record is its block");
// The image records are larger here than their block; the handle's block leaves more than the
// difference, which the walk below checks against the heap before anything is written.
constexpr size_t align32(size_t v) {
    return (v + 31u) & ~static_cast<size_t>(31u);
}
// The left side is how much more room the image records take than the heap answer reserves for
// them; the right side is what the handle leaves unused of its 1760 reserved bytes. Adding fields
// to the handle shrinks the right side, and this stops the build once the reserve is gone.
static_assert(align32(sizeof(change_pics_t)) - align32(kPicsBytes) <=
                  align32(kHeadBytes) - align32(sizeof(change_handle_t)),
              "what creation carves stays within the heap it asks for");

// Adds the blocks of the shared rule records to the running value in *size. The null first
// argument asks for sizes without touching memory. The value may be a byte count starting at
// kHeadBytes or, in impl_create, an address; the order output, input, common is the order in which
// createSteps carves them.
int32_t commonSizes(const tba_param_t* p, size_t* size) {
    BALG_CALL_T(balg_rule_output_calc(nullptr, p->cap_param.max_alarm_num, 1,
                                      sizeof(zvivs_alert_region_info_t),
                                      sizeof(zvivs_funcfg_iaa_object_surveillance_t), size,
                                      IMPL_MODULE_NAME, OBJECT_MAX_RULE_NUM),
                "balg_rule_output_calc(NULL, p_tba_param->cap_param.max_alarm_num, 1, "
                "sizeof(base_info), sizeof(func_info), &p_tmp_buf, "
                "(ivs_char_t*)IMPL_MODULE_NAME, OBJECT_MAX_RULE_NUM)");
    BALG_CALL_T(balg_rule_input_calc(nullptr, p->cap_param.max_ot_obj_num, MAX_RECORD_FRAME_NUM, 1,
                                     size, IMPL_MODULE_NAME),
                "balg_rule_input_calc(NULL, p_tba_param->cap_param.max_ot_obj_num, "
                "MAX_RECORD_FRAME_NUM, 1, &p_tmp_buf, (ivs_char_t*)IMPL_MODULE_NAME)");
    BALG_CALL_T(balg_rule_common_calc(nullptr, sizeof(zvivs_alert_region_info_t), size,
                                      IMPL_MODULE_NAME, OBJECT_MAX_RULE_NUM),
                "balg_rule_common_calc(NULL, sizeof(base_info), &p_tmp_buf, "
                "(ivs_char_t*)IMPL_MODULE_NAME, OBJECT_MAX_RULE_NUM)");
    return 0;
}

// The blocks from the image records on, each at the next 32-byte boundary behind `off`; the
// block sizes are those of the heap answer (`fixed`) or those creation carves.
int32_t tailSizes(const tba_param_t* p, int32_t counter_rules, uint32_t ot_mem, bool fixed,
                  size_t* off) {
    const size_t ot = un(p->cap_param.max_ot_obj_num);
    // Rounds up first and adds the bytes afterwards, so the padding belongs to the block that
    // needs it and the end of the last block is not rounded.
    auto block = [off](size_t bytes) { *off = balg_align_size(*off) + bytes; };
    block(fixed ? kPicsBytes : sizeof(change_pics_t));
    BALG_CALL(balg_sdk_od_alloc_output_memsize(nullptr, 1, p->cap_param.max_od_obj_num, off));
    if (fixed) block(kTrackerBytes);
    BALG_CALL(mem_cal_mot_param(nullptr, kPathLen, off));
    block(ot_mem);
    block(fixed ? kProcessBytes : sizeof(mot_multifused_process_t));
    BALG_CALL(mem_cal_mot_inputv2(nullptr, p->cap_param.max_od_obj_num, off));
    BALG_CALL(mem_cal_mot_outputfuse(nullptr, p->cap_param.max_ot_obj_num, off));
    block(fixed ? kQueueBytes : sizeof(left_alarm_queue_t));
    block(ot * sizeof(zvivs_rect_t));
    // Records and counters share one block: all records first, then all counter arrays. Ten spots
    // with 8 rules take 10 * (176 + 96) = 2720 bytes.
    block(ot * (kRecordBytes + un(counter_rules) * kCounterBytes));
    block(ot * sizeof(zvivs_rect_t));
    block(ot * sizeof(zvivs_rect_t));
    if (!fixed) block(sizeof(int32_t)); /* the recheck word */
    return 0;
}

// The next block of `bytes` at the 32-byte boundary behind the cursor.
uint8_t* take(uint8_t** cursor, size_t bytes) {
    uint8_t* p = balg_align_ptr(*cursor);
    *cursor = p + bytes;
    return p;
}

// Builds the heap answer from the fixed block sizes, starting with the handle's block. The
// tracker's need is asked before tailSizes because its block lies in the middle of the tail.
int32_t calcMemsize(const sub_lib_param* prm, size_t* out) {
    const tba_param_t* p = prm->p_tba_param;
    BALG_CALL(checkCaps(p));
    size_t size = kHeadBytes;
    BALG_CALL(commonSizes(p, &size));
    uint32_t ot_mem = 0;
    BALG_CALL_T(otMemSize(p, &ot_mem), "ot_calc(p_tba_param, &p_tmp_buf)");
    BALG_RULE_LOGW(IMPL_MODULE_NAME, "[CALC][change_OM][%25s]memsize:%d addr[%p--%p)\n", "ot_calc",
                   static_cast<int>(ot_mem), nullptr, nullptr);
    BALG_RULE_LOGW(IMPL_MODULE_NAME, "[CALC][change_OM][%25s]memsize:%d addr[%p--%p)\n",
                   "left_alarm_queue_calc", static_cast<int>(kQueueBytes), nullptr, nullptr);
    BALG_CALL(tailSizes(p, ruleCounters(p, prm->rule_nr), ot_mem, true, &size));
    *out = size;
    return 0;
}

// Answers the memory query, which comes before any handle exists. The result goes into the
// caller's memory record, and creation later expects a heap of that size in the same record.
int32_t memsize(sub_lib_param* prm) {
    BALG_CHECK(prm->p_mem_cfg != nullptr, "(p_prm->p_mem_cfg !=NULL)",
               "iaa_alert_change_object_calc_memsize p_prm->p_mem_cfg is null");
    BALG_CHECK(prm->p_tba_param != nullptr, "(p_prm->p_tba_param !=NULL)",
               "iaa_alert_change_object_calc_memsize p_prm->p_tba_param is null");
    size_t size = 0;
    BALG_CALL_T(calcMemsize(prm, &size), "iaa_alert_change_object_calc_memsize(p_mem_handle)");
    prm->p_mem_cfg->heap_size = static_cast<uint32_t>(size);
    return 0;
}

int32_t image_create_empty(zvivs_pic_t* img, int32_t w, int32_t h, uint32_t cs) {
    std::printf("[%s] %s %d \n", IMPL_MODULE_NAME, "image_create_empty", 150);
    std::printf("***********************************\n");
    // The record is cleared first so that nothing of a previous picture remains in it when the
    // new, empty one is made.
    std::memset(img, 0, sizeof *img);
    return ZVIVS_ImageCreateEmpty(img, w, h, cs, 1);
}

uint32_t videoColorSpace(const tba_param_t* p) {
    return static_cast<uint32_t>(p->basic_param.video_info.image.words[2]);
}

int32_t print_image_info(const zvivs_pic_t* img, const char* label) {
    std::printf(
        "[%s]: color_space(%d),width(%d),height(%d),stride(%d),channel(%d),buffer_addr1.addr1(%p),"
        "buffer_addr1.addr2(%p),buffer_addr1.addr3(%p),buffer_addr2.addr1(%p),buffer_addr2.addr2(%"
        "p),buffer_addr2.addr3(%p)\n",
        label, static_cast<int>(img->image_info.color_space), img->image_info.width,
        img->image_info.height, img->image_info.stride, img->image_info.channel,
        img->buffer_addr1.addr1, img->buffer_addr1.addr2, img->buffer_addr1.addr3,
        reinterpret_cast<void*>(img->buffer_addr2.addr1),
        reinterpret_cast<void*>(img->buffer_addr2.addr2),
        reinterpret_cast<void*>(img->buffer_addr2.addr3));
    return 0;
}

// Copies a rectangle of one picture into the same rectangle of another through the platform
// images: starts on even, ends on odd pixels so that the chroma planes copy whole samples.
int32_t imageCopyRect(const zvivs_pic_t* src, zvivs_pic_t* dst, const zvivs_rect_t& rect,
                      void* alg) {
    BALG_RULE_LOGI(IMPL_MODULE_NAME, "zvop_src_rect[%d,%d,%d,%d]\n", rect.ul.x, rect.ul.y,
                   rect.lr.x, rect.lr.y);
    BALG_RULE_LOGI(IMPL_MODULE_NAME, "zvop_dst_rect[%d,%d,%d,%d]\n", rect.ul.x, rect.ul.y,
                   rect.lr.x, rect.lr.y);
    BALG_RULE_LOGI(IMPL_MODULE_NAME, "imageSrc[w_%d,h%d]\n", src->image_info.width,
                   src->image_info.height);
    BALG_RULE_LOGI(IMPL_MODULE_NAME, "imageDst[w_%d,h%d]\n", dst->image_info.width,
                   dst->image_info.height);
    // A spot the tracker places partly outside the picture is copied where it lies inside.
    const int32_t maxx = std::min(src->image_info.width, dst->image_info.width) - 1;
    const int32_t maxy = std::min(src->image_info.height, dst->image_info.height) - 1;
    int32_t x0 = std::max<int32_t>(rect.ul.x, 0), y0 = std::max<int32_t>(rect.ul.y, 0);
    int32_t x1 = std::min<int32_t>(rect.lr.x, maxx), y1 = std::min<int32_t>(rect.lr.y, maxy);
    // The rectangle shrinks towards the inside and does not grow. Columns 13 to 40 become 14 to
    // 39, which is 26 columns and thus whole pairs for chroma planes at half resolution; growing
    // instead could step over the picture's edge again.
    if (x0 % 2) ++x0;
    if (y0 % 2) ++y0;
    if (x1 % 2 == 0) --x1;
    if (y1 % 2 == 0) --y1;
    BALG_RULE_LOGI(IMPL_MODULE_NAME, "zvop_src_rect[%d,%d,%d,%d]\n", x0, y0, x1, y1);
    BALG_RULE_LOGI(IMPL_MODULE_NAME, "zvop_dst_rect[%d,%d,%d,%d]\n", x0, y0, x1, y1);
    // Nothing is left when the spot lies outside the picture or is less than two pixels wide or
    // high. That counts as success, since there is simply nothing to copy.
    if (x1 <= x0 || y1 <= y0) return 0;
    zvop_image_t is = nullptr, id = nullptr;
    // One way out for all failures from here on: logs the text and destroys whichever of the two
    // images already exists, so a return from any later step leaves none behind.
    const auto fail = [&](const char* text, int32_t rc) {
        BALG_RULE_LOGE(IMPL_MODULE_NAME, text, IMPL_MODULE_NAME);
        if (id != nullptr) ZVOP_Image_Destroy(id);
        if (is != nullptr) ZVOP_Image_Destroy(is);
        return rc;
    };
    int32_t rc = ZVOP_Image_SmartCreate_FromZVivsPicImg(&is, src, 0x20);
    if (rc != 0)
        return fail("[%s] ERROR!!!  ZVOP_Image_SmartCreate_FromZVivsPicImg failed imageSrc !!!!",
                    rc);
    rc = ZVOP_Image_SmartCreate_FromZVivsPicImg(&id, dst, 0x20);
    if (rc != 0)
        return fail("[%s] ERROR!!!  ZVOP_Image_SmartCreate_FromZVivsPicImg failed imageDst !!!!",
                    rc);
    const int32_t roi[4] = {x0, y0, x1, y1};
    // Both images get the same region, so the pixels land where they came from. Without the region
    // on the target, the copy would not be tied to the spot's place in the background.
    rc = ZVOP_Image_SetROI(is, roi);
    if (rc == 0) rc = ZVOP_Image_SetROI(id, roi);
    if (rc != 0) return fail("[%s] ERROR!!!  ZVOP_Image_SetROI failed !!!!", rc);
    rc = ZVIVS_ALG_Utils_ImageCopy(alg, &is, 1, &id);
    if (rc != 0) return fail("[%s] ERROR!!!  ZVIVS_ALG_Utils_ImageCopy failed !!!!", rc);
    for (zvop_image_t img : {id, is})
        for (int32_t k = 0; k < ZVOP_Image_MatrixNumber(img); ++k) {
            rc = ZVOP_Matrix_Read(ZVOP_Image_GetMatrix(img, k));
            if (rc != 0) return fail("[%s] ERROR!!!  ZVOP_Matrix_Read failed !!!!", rc);
        }
    zvivs_pic_t srcCopy = *src;  // the source record is the caller's, read-only here
    // Writes the result of the copy back into the caller's picture record. This has to come before
    // the images are destroyed.
    rc = ZVOP_Image_Construct_ZvivsPicImg(id, dst, 3, 0);
    if (rc == 0) rc = ZVOP_Image_Construct_ZvivsPicImg(is, &srcCopy, 3, 0);
    if (rc != 0) return fail("[%s] ERROR!!!  ZVOP_Image_Construct_ZvivsPicImg failed !!!!", rc);
    ZVOP_Image_Destroy(id);
    ZVOP_Image_Destroy(is);
    return 0;
}

// The whole picture; callers go on whatever it answers (a failure is logged).
void imageCopyWhole(const zvivs_pic_t* src, zvivs_pic_t* dst, void* alg) {
    const zvivs_rect_t r{{0, 0},
                         {static_cast<int16_t>(src->image_info.width - 1),
                          static_cast<int16_t>(src->image_info.height - 1)}};
    const int32_t rc = imageCopyRect(src, dst, r, alg);
    if (rc != 0)
        BALG_REPORT_CALL(
            "ZVIVS_ImageCopyExt_to_ZVIVS_ALG_Utils_ImageCopy(imageSrc, &t_rect, imageDst, "
            "&t_rect, imageNum, platformInfo, hAlg)",
            rc);
}

// The cast holds because creation accepts a rule only after isObjectRule has looked at its blocks,
// and because the rules are not exchanged afterwards.
const zvivs_polyline_t& regionOf(const change_handle_t* h, int32_t r) {
    return static_cast<const zvivs_alert_region_info_t*>(h->p_rule_output->rule[r].base_info)
        ->alert_region;
}

// Whether a picture point lies in rule r's region (scaled to the picture); `target`: the line
// names the points as those of the alarm's target rule.
bool inRule(const change_handle_t* h, int32_t r, int32_t x, int32_t y, bool target = false) {
    const zvivs_polyline_t& reg = regionOf(h, r);
    zvivs_point_t pts[ZVIVS_POLYLINE_MAX_POINTS];
    const int32_t n = std::min<int32_t>(reg.point_num, ZVIVS_POLYLINE_MAX_POINTS);
    // The level is read once so that the loop does not look it up for each point.
    const bool info = balg_rule_log_get_level(IMPL_MODULE_NAME) > 3;
    for (int32_t i = 0; i < n; ++i) {
        pts[i].x = static_cast<int16_t>(reg.points[i].x * h->img_size.width / 1024);
        pts[i].y = static_cast<int16_t>(reg.points[i].y * h->img_size.height / 1024);
        if (!info) continue;
        if (target)
            BALG_RULE_LOGI(IMPL_MODULE_NAME, "img_region->points[%d][%d %d] image[%d %d]\n", i,
                           reg.points[i].x, reg.points[i].y, pts[i].x, pts[i].y);
        else
            BALG_RULE_LOGI(IMPL_MODULE_NAME, "rule_idx:%d,region_piont[%d][%d %d] image[%d %d]\n",
                           r, i, reg.points[i].x, reg.points[i].y, pts[i].x, pts[i].y);
    }
    return n >= 3 && math_point_in_polygon(x, y, pts, n) != 0;
}

// Stops at the first region that contains the point. With no rules it is false, so nobody and
// nothing then counts as being inside a region.
bool inAnyRule(const change_handle_t* h, int32_t x, int32_t y) {
    for (int32_t r = 0; r < h->rule_nr; ++r)
        if (inRule(h, r, x, y)) return true;
    return false;
}

// Whole pixels, with the half cut off: edges 10 and 21 add up to 31, and 15.5 becomes 15.
void centre(const zvivs_rect_t& r, int32_t* x, int32_t* y) {
    *x = static_cast<int32_t>((r.ul.x + r.lr.x) * 0.5);
    *y = static_cast<int32_t>((r.ul.y + r.lr.y) * 0.5);
}

float iou(const zvivs_rect_t& a, const zvivs_rect_t& b) {
    return math_rect_overlap(&a, &b, 1);
}

// Collects the detected people and vehicles whose centre lies in a rule region, to go with a
// background that was just taken from this same frame. Called right after such a copy; with a
// frame other than the copied one the boxes would not match what the background shows.
void update_bgimg_buffer_human_and_car_rect(change_handle_t* h) {
    h->hc_num = 0;
    const tba_input_store_t* in = h->frame_input;
    // The list was carved for max_ot_obj_num boxes, so the cap must not exceed that number.
    // Further detections are left out.
    const int32_t cap = std::min(h->p_rule_input->max_obj_num, h->cap_param.max_ot_obj_num);
    for (int32_t i = 0; in != nullptr && in->p_det_info != nullptr && i < in->det_nr; ++i) {
        const zvivs_alg_tba_det_t& d = in->p_det_info[i];
        if (d.bold_type != 1 && d.bold_type != 2) continue;
        int32_t cx = 0, cy = 0;
        centre(d.rect, &cx, &cy);
        if (!inAnyRule(h, cx, cy)) continue;
        if (h->hc_num >= cap) break;
        auto clampTo = [](int32_t v, int32_t hi) {
            return static_cast<int16_t>(v < 0 ? 0 : v > hi ? hi : v);
        };
        // The centre was tested with the detector's own box; what is stored is cut to the picture.
        // In a picture 1920 wide, a right edge of 1950 is stored as 1919.
        zvivs_rect_t& r = h->hc_rects[h->hc_num++];
        r.ul.x = clampTo(d.rect.ul.x, h->img_size.width - 1);
        r.ul.y = clampTo(d.rect.ul.y, h->img_size.height - 1);
        r.lr.x = clampTo(d.rect.lr.x, h->img_size.width - 1);
        r.lr.y = clampTo(d.rect.lr.y, h->img_size.height - 1);
    }
    BALG_RULE_LOGI(
        IMPL_MODULE_NAME,
        "[update_bgimg_buffer_human_and_car_rect] update_bgimg_human_and_car_rect_num:%d "
        "\n",
        h->hc_num);
}

// The tracker is flushed together with forgetRecords wherever the background is set up anew. Doing
// one without the other would let old track ids meet empty records, or old records wait for tracks
// that no longer come.
int32_t flushTracker(change_handle_t* h) {
    uint8_t prm[128] = {};
    BALG_CALL_T(ZVIVS_ALG_MOT_Control(h->ot_handle, ZVIVS_ALG_CMD_FLUSH, prm),
                "ZVIVS_ALG_MOT_Control(p_rule_handle->ot_handle, ZVIVS_ALG_CMD_FLUSH, &flush)");
    return 0;
}

// Drops all spots, the pending left alarms, the quiet-frame run and the people of the last frame.
// It visits all slots and not just the live ones, which restores the rule that unused slots have
// zero counters.
void forgetRecords(change_handle_t* h) {
    const size_t counters = un(h->counter_rules) * 3;
    for (int32_t i = 0; i < h->cap_param.max_ot_obj_num; ++i) {
        change_record_t& r = h->p_object_record[i];
        // The clearing below wipes the pointer as well, and the counter arrays are assigned to the
        // slots just once, at creation. Hence it is saved here and restored before the counters
        // are cleared through it.
        int32_t* c = r.counters;
        std::memset(&r, 0, sizeof r);
        r.counters = c;
        std::memset(c, 0, counters * sizeof(int32_t));
    }
    h->recordnum = 0;
    h->left_alarm_queue->num = 0;
    h->update_flags = 0;
    h->num_people = 0;
}

// Makes the live picture the background at frame 0. Afterwards the old spots and tracks refer to
// differences against a picture that is gone, so the tracker and the records are emptied too.
// Differences in format or size are logged and do not stop the set-up; the copy limits itself to
// the area both pictures have.
int32_t init_bg_img(change_handle_t* h) {
    std::printf("[%30s]platform_type:%d \n", IMPL_MODULE_NAME,
                reinterpret_cast<const int32_t*>(h->plat_config)[1]);
    print_image_info(&h->pics->bg_img, "ChangeOM,bg_img");
    print_image_info(&h->pics->in_img, "ChangeOM,in_img");
    const zvivs_pic_info_t &b = h->pics->bg_img.image_info, &i = h->pics->in_img.image_info;
    if (b.color_space != i.color_space || b.width != i.width || b.height != i.height)
        BALG_RULE_LOGE(IMPL_MODULE_NAME,
                       "[%s]There is something wrong in the color_space width height of "
                       "input_image!!!!!\n",
                       IMPL_MODULE_NAME);
    else if (b.stride != i.stride)
        BALG_RULE_LOGW(IMPL_MODULE_NAME,
                       "[%s]There might be  something wrong in the stride of input_image!!!!!\n",
                       IMPL_MODULE_NAME);
    imageCopyWhole(&h->pics->in_img, &h->pics->bg_img, h->alg_handle);
    update_bgimg_buffer_human_and_car_rect(h);
    BALG_CALL(flushTracker(h));
    forgetRecords(h);
    return 0;
}

// Turns the detector's spots into the tracker's input. Entries that are not of the change type, or
// are neither left nor taken, are skipped, so the tracker's indices can differ from the
// detector's.
int32_t od_output2ot_input(change_handle_t* h) {
    mot_input_t* in = h->ot_input;
    // The picture and the object list are the module's own memory, carved at creation; the input
    // record merely declares them const. That is why they may be written here.
    auto* image = const_cast<zvivs_pic_v2_t*>(static_cast<const zvivs_pic_v2_t*>(in->image));
    BALG_CALL_T(convert_picv1tov2(image, &h->pics->in_img, 1),
                "convert_picv1tov2(ot_input->image, in_img, 1)");
    // The tracker follows the stream's rate and frame index, which the compact picture lacks. It
    // takes the rate in hundredths of a frame per second; a host may give whole frames per second
    // (the intrusion host does) or hundredths, told apart as the engine tells its video rate.
    const zvivs_pic_v2_t* frame = h->frame_input->pic_v2;
    // Values above 99 are taken as hundredths already: 2500 stays 2500, 25 becomes 2500. A frame
    // without a rate falls back to the handle's rate, again times 100.
    image->fps = frame->fps > 99 ? frame->fps : (frame->fps != 0 ? frame->fps : h->fps) * 100;
    // The frame index keeps counting skipped frames, so at 25 frames per second the tracker sees
    // 0, 25, 50 and can tell that a second lies between two inputs.
    image->index = static_cast<uint32_t>(h->frame_num);
    auto* items = const_cast<mot_det_item_t*>(in->obj_info);
    int32_t k = 0;
    for (int32_t i = 0; i < h->od_num; ++i) {
        balg_change_spot_t o{};
        balg_change_od_spot(h->p_od_outputv2, i, &o);
        BALG_RULE_LOGI(IMPL_MODULE_NAME,
                       "ZVIVS_BALG_OD_Process od_result->objects[%d]: bold_type[%d],sub_type[%d], "
                       "confidence:%f, rect[ul.x_%d,ul.y_%d,lr.x_%d,lr.y_%d] \n",
                       i, o.type, o.sub_type, static_cast<double>(o.conf), o.x0, o.y0, o.x1, o.y1);
        if (o.type != kChangeType || (o.sub_type != kSubLeft && o.sub_type != kSubTaken)) continue;
        mot_det_item_t& it = items[k];
        std::memset(&it, 0, sizeof it);
        it.type = kChangeType;
        it.rect[0] = o.x0;
        it.rect[1] = o.y0;
        it.rect[2] = o.x1;
        it.rect[3] = o.y1;
        it.conf = o.conf;
        it.sub_type = o.sub_type;
        // Numbered by accepted spots, without gaps, so that det_id equals the position in the list
        // handed to the tracker.
        it.det_id = k;
        ++k;
    }
    in->obj_info_num = k;
    return 0;
}

// Exchanges the tracker's values 3 and 4 and passes everything else through unchanged. The rest of
// the module compares the converted value, where below 3 means that the spot can still be judged.
int32_t convertState(int32_t s) {
    static const int32_t table[5] = {0, 1, 2, 4, 3};
    return s >= 0 && s < 5 ? table[s] : s;
}

void copy_object_info(change_record_t& r, const mot_output_obj_t& o, int32_t i,
                      int32_t rule_counters) {
    // A freshly cleared slot has type 0, so this does not fire for a new record. Its counters are
    // zero already.
    if (r.type == kChangeType && o.type == kChangeType && r.sub_type != o.sub_type) {
        // The tracker carried a left spot over to a taken one at the same place (or back): that
        // is a new event, judged from the start, or its alarm would never come.
        std::memset(r.counters, 0, un(rule_counters) * 3 * sizeof(int32_t));
        r.hist_nr = 0;
        r.take_match_left_id = 0;
    }
    r.id = o.obj_id;
    r.track_idx = i;
    r.state = convertState(o.state);
    r.type = o.type;
    r.sub_type = o.sub_type;
    r.rect = zvivs_rect_t{{o.rect[0], o.rect[1]}, {o.rect[2], o.rect[3]}};
    r.val_traj_len = o.trk_len;
    // The newest entry stands at the end of the tracker's list. An empty list or a missing one
    // gives 0.
    r.obj_motion_status = (o.trk_len > 0 && o.motion != nullptr) ? o.motion[o.trk_len - 1] : 0;
    if (o.trk_len > 0) {
        // Shifts the fourteen newer boxes down by one and writes the new one at index 14, so the
        // newest box is found at hist_nr - 1 whatever the fill level.
        if (r.hist_nr >= kHistory) {
            std::memmove(r.hist, r.hist + 1, (kHistory - 1) * sizeof(zvivs_rect_t));
            r.hist_nr = kHistory - 1;
        }
        r.hist[r.hist_nr++] = r.rect;
    }
}

// Fills a gap with another record and clears the slot that record came from; the caller passes the
// last live slot as the source. When both indices are equal, only the clearing is left to do.
void moveRecord(change_handle_t* h, int32_t to, int32_t from) {
    const size_t counters = un(h->counter_rules) * 3 * sizeof(int32_t);
    change_record_t& d = h->p_object_record[to];
    change_record_t& s = h->p_object_record[from];
    int32_t* dc = d.counters;
    if (to != from) {
        // The assignment also copies the counters pointer, which would leave two slots sharing one
        // array. The target's own pointer is restored at once and the counter values are copied
        // over instead.
        d = s;
        d.counters = dc;
        std::memcpy(dc, s.counters, counters);
    }
    int32_t* sc = s.counters;
    std::memset(&s, 0, sizeof s);
    s.counters = sc;
    std::memset(sc, 0, counters);
    s.obj_motion_status = -1;
}

// Brings the records in line with the tracker's answer: known ids are updated, new ones appended,
// deleted ones removed. Records the answer does not mention stay, marked with -1, so a spot that
// is lost for a moment keeps its progress until the tracker declares it deleted.
void update_obj_track_info(change_handle_t* h) {
    const mot_output_t* out = h->p_process->ot_output;
    const int32_t n = out != nullptr ? out->obj_trk_num : 0;
    BALG_RULE_LOGI(IMPL_MODULE_NAME,
                   "[changedet_object_surveillance][OT_PROCESS] ot_output num:%d \n", n);
    for (int32_t i = 0; i < h->recordnum; ++i) h->p_object_record[i].track_idx = -1;
    for (int32_t i = 0; i < n; ++i) {
        const mot_output_obj_t* o = out->obj_trk[i].major_obj;
        if (o == nullptr) continue;
        BALG_RULE_LOGI(IMPL_MODULE_NAME,
                       "[changedet_object_surveillance][OT_PROCESS] ot_output[%d]:  id[%d], "
                       "type[%d], sub_type[%d], state[%d], val_traj_len[%d], "
                       "obj_motion_status[%d], rect[ul.x_%d,ul.y_%d,lr.x_%d,lr.y_%d] \n",
                       i, o->obj_id, o->type, o->sub_type, o->state, o->trk_len,
                       (o->trk_len > 0 && o->motion) ? o->motion[o->trk_len - 1] : 0, o->rect[0],
                       o->rect[1], o->rect[2], o->rect[3]);
        // This test uses the tracker's own state number, before convertState; the record holds the
        // converted one, so the two must not be mixed.
        if (o->state < MOT_OUT_STATE_DELETED) {
            int32_t k = 0;
            while (k < h->recordnum && h->p_object_record[k].id != o->obj_id) ++k;
            if (k == h->recordnum) {
                // The spot is passed over for this frame. Since the tracker keeps offering it, it
                // can still get a record later when a slot has become free.
                if (h->recordnum >= h->cap_param.max_ot_obj_num) continue;  // full: no record
                change_record_t& r = h->p_object_record[h->recordnum++];
                r.take_match_left_id = 0;
                r.hist_nr = 0;
            }
            copy_object_info(h->p_object_record[k], *o, i, h->counter_rules);
        } else {
            for (int32_t k = 0; k < h->recordnum;) {
                if (h->p_object_record[k].id != o->obj_id) {
                    ++k;
                    continue;
                }
                // The last record moves into the gap, so k is not advanced: the record now
                // standing at k has not been looked at yet. The order of the records changes,
                // which is why they are looked up by id and not by position.
                moveRecord(h, k, h->recordnum - 1);
                h->recordnum -= 1;
            }
        }
    }
    BALG_RULE_LOGI(IMPL_MODULE_NAME, "[%s]update trk_info: recordnum:%d\n", IMPL_MODULE_NAME,
                   h->recordnum);
    if (balg_rule_log_get_level(IMPL_MODULE_NAME) <= 3) return;
    for (int32_t k = 0; k < h->recordnum; ++k) {
        const change_record_t& r = h->p_object_record[k];
        BALG_RULE_LOGI(IMPL_MODULE_NAME,
                       "[%s]update id:%d [track_idx:%d, state:%d, type:%d, sub_type:%d,"
                       "val_traj_len:%d, obj_motion_status:%d, "
                       "rect[ul.x_%d,ul.y_%d,lr.x_%d,lr.y_%d], take_match_left_id:%d \n",
                       IMPL_MODULE_NAME, r.id, r.track_idx, r.state, r.type, r.sub_type,
                       r.val_traj_len, r.obj_motion_status, r.rect.ul.x, r.rect.ul.y, r.rect.lr.x,
                       r.rect.lr.y, r.take_match_left_id);
    }
}

// Closes the gap by moving up all later entries, which preserves the order by age. Callers that
// walk the queue must look at the same index again after a removal.
void queueRemove(left_alarm_queue_t* q, int32_t i) {
    for (int32_t k = i; k + 1 < q->num; ++k) {
        q->id[k] = q->id[k + 1];
        q->rect[k] = q->rect[k + 1];
        q->type[k] = q->type[k + 1];
        q->sub_type[k] = q->sub_type[k + 1];
        q->frame[k] = q->frame[k + 1];
        q->before_alarm_last_second[k] = q->before_alarm_last_second[k + 1];
        q->rule_idx[k] = q->rule_idx[k + 1];
    }
    q->num -= 1;
}

// Ends the repetition of left alarms that are too old or whose place is now covered by a taken
// spot. It has to run after the records were updated and before alarms are raised, so that the
// taken spot already carries the left alarm's id when its own alarm is filled.
void changedet_delete_left_alarm_from_queue(change_handle_t* h) {
    left_alarm_queue_t* q = h->left_alarm_queue;
    // 21600 seconds are six hours; at 25 frames per second that makes 540000 frames. The 64-bit
    // product avoids an overflow at high rates.
    const int64_t max_age = static_cast<int64_t>(h->fps) * 21600;
    for (int32_t i = 0; i < q->num;) {
        if (static_cast<int64_t>(h->frame_num) - q->frame[i] >= max_age) {
            queueRemove(q, i);
            continue;
        }
        bool taken = false;
        for (int32_t k = 0; k < h->recordnum; ++k) {
            change_record_t& r = h->p_object_record[k];
            if (r.type != kChangeType || r.sub_type != kSubTaken) continue;
            const float v = iou(q->rect[i], r.rect);
            BALG_RULE_LOGI(IMPL_MODULE_NAME,
                           "[%s][%s]left_alarm_queue->id[i]:%d,p_object_record[ot_idx].id:%d, iou: "
                           "%f\n",
                           IMPL_MODULE_NAME, "changedet_delete_left_alarm_from_queue", q->id[i],
                           r.id, static_cast<double>(v));
            // A taken spot ends the repetition as soon as it overlaps, without waiting for its own
            // alarm time. If one taken spot covers several queued alarms, all of them are removed
            // and the spot keeps the id of the last one.
            if (changedet_taken_matches_left(q->rect[i], r.rect)) {
                r.take_match_left_id = q->id[i];
                taken = true;
                break;
            }
        }
        if (taken)
            queueRemove(q, i);
        else
            ++i;
    }
}

// The rule a record is judged against (rank table of the left and taken states), or -1.
int32_t targetRule(const change_handle_t* h, const change_record_t& r) {
    int32_t cx = 0, cy = 0;
    centre(r.rect, &cx, &cy);
    int32_t choice = -1, rank = -1;
    for (int32_t k = 0; k < h->rule_nr; ++k) {
        if (!inRule(h, k, cx, cy)) continue;
        const uint32_t s = h->p_iaa_common[k].alarm_status;
        int32_t my = -2;
        if (r.sub_type == kSubLeft)
            my = s == kLeft ? 0 : s == (kLeft | kTaken) ? 1 : s == kTaken ? 2 : -2;
        else if (r.sub_type == kSubTaken)
            my = s == kTaken ? 0 : s == (kLeft | kTaken) ? 1 : s == kLeft ? 2 : -2;
        if (my == -2) {
            if (choice < 0) choice = k;  // rank stays as it was
            continue;
        }
        if (choice < 0 || rank > my) {
            choice = k;
            rank = my;
        }
    }
    return choice;
}

// Answers 1 when a person or vehicle from the engine's object list is too close for the spot to
// count. The largest overlap decides: 0.2 blocks with rel_human 0, where more than 0.001 is
// enough, but not with 1, which needs more than 0.4. With other values the spot is not blocked.
int32_t get_overlap_with_human_car_filter_flag(const change_handle_t* h, const zvivs_rect_t& rect,
                                               int32_t rel_human) {
    float best = 0.0f;
    const tba_input_store_t* in = h->frame_input;
    for (int32_t i = 0; in != nullptr && in->p_tba_obj != nullptr && i < in->tba_obj_nr; ++i) {
        const balg_base_info_t& b = in->p_tba_obj[i].base_info;
        // Objects in a state above 2 are left out, so one the engine no longer follows as live
        // does not hold back an alarm.
        if (b.state > 2 || (b.obj_type != 1 && b.obj_type != 2)) continue;
        best = std::max(best, iou(rect, b.rect));
    }
    BALG_RULE_LOGI(IMPL_MODULE_NAME,
                   "[%s] [get_overlap_with_human_car_filter_flag] max_iou_with_human_car: %f\n",
                   IMPL_MODULE_NAME, static_cast<double>(best));
    if (rel_human == 0) return best > 0.001f ? 1 : 0;
    if (rel_human == 1) {
        if (best > 0.4f) {
            BALG_RULE_LOGI(IMPL_MODULE_NAME,
                           "[%s] [get_overlap_with_human_car_filter_flag] max_iou_with_human_car > "
                           "0.4, it maybe a human!\n",
                           IMPL_MODULE_NAME);
            return 1;
        }
        return 0;
    }
    return 0;
}

// Compares the two newest boxes; an overlap above 0.9 counts as still. With a single box there is
// nothing to compare and the answer is "moving", so the first sighting of a spot does not count
// towards its alarm time.
int32_t simple_judge_motion_status(const change_record_t& r) {
    if (r.hist_nr < 2) return 1;
    const float v = iou(r.hist[r.hist_nr - 1], r.hist[r.hist_nr - 2]);
    BALG_RULE_LOGI(IMPL_MODULE_NAME, "[%s] [simple_judge_motion_status] iou: %f\n",
                   IMPL_MODULE_NAME, static_cast<double>(v));
    return v <= 0.9f ? 1 : 0;
}

// Writes one alarm into the next free slot of the output. A full output is not an error: the alarm
// is dropped with a warning and 0 comes back. The caller then goes on as if it had been reported,
// so a dropped left alarm is still queued and can appear as a repeat.
int32_t fill_alert_out(change_handle_t* h, int32_t id, const zvivs_rect_t& rect, int32_t sub_type,
                       int32_t rule_idx, uint32_t status, int32_t last_sec, const char* label) {
    rule_output_t* out = h->p_rule_output;
    if (out->alert_nr >= h->cap_param.max_alarm_num || out->alert_nr >= out->max_alarm_num) {
        BALG_RULE_LOGW(IMPL_MODULE_NAME,
                       "[%s] alert_nr >= max_alarm_num, %s alarm of id %d dropped\n",
                       IMPL_MODULE_NAME, label, id);
        return 0;
    }
    const int32_t slot = out->alert_nr;
    zvivs_pub_obj_info_t* obj = nullptr;
    BALG_CALL_T(balg_rule_alert_head_of(out, rule_idx, slot, slot, status, 1, &obj),
                "fill_alert_out_info(p_output, rule_idx, alert_nr, status)");
    obj->byte_size = sizeof *obj;
    // Shifts the ids of this module's own tracker by 10000 in the output: spot 7 is reported as
    // 10007. The queue and the records keep the unshifted id, so the shift must happen at this one
    // place.
    obj->id = static_cast<uint32_t>(id + 10000);
    zvivs_rect_t r1024{};
    BALG_CALL_T(convert_image_rect_to_pub(&rect, h->img_size.width, h->img_size.height, &r1024),
                "convert_image_rect_to_pub(p_rect, p_img_size->width, p_img_size->height, "
                "&rect_1024)");
    obj->rect[0] = r1024.ul.x;
    obj->rect[1] = r1024.ul.y;
    obj->rect[2] = r1024.lr.x;
    obj->rect[3] = r1024.lr.y;
    obj->type = 0;
    obj->state = 2;
    obj->sub_type = sub_type;
    static_cast<zvivs_funcfg_iaa_object_surveillance_t*>(out->pp_function_info_ptr[slot])
        ->last_sec = last_sec;
    out->p_alert_status[slot] = static_cast<int32_t>(status);
    out->p_alert_id[slot] = static_cast<int32_t>(obj->id);
    BALG_RULE_LOGI(IMPL_MODULE_NAME,
                   "[rule_%d]: %s Alarm!!! id:%d, alarm_status:%d, type:%d,sub_type:%d, "
                   "rect[%d,%d,%d,%d],before_alarm_last_second:%d \n",
                   rule_idx, label, static_cast<int>(obj->id), static_cast<int>(status), obj->type,
                   sub_type, obj->rect[0], obj->rect[1], obj->rect[2], obj->rect[3], last_sec);
    // Counted up as the last step, so a slot whose filling broke off halfway does not become part
    // of the result.
    out->alert_nr += 1;
    return 0;
}

// Counters of one rule within a record; rule 2 starts at index 6. The rule index must stay below
// counter_rules, for which the array was carved.
int32_t* countersOf(change_record_t& r, int32_t rule) {
    return r.counters + rule * 3;
}

// Judges each spot against one rule per processed frame. The ready count rises by one on a good
// frame and falls by one on a bad one, and the alarm comes when it reaches the threshold. What
// follows the alarm decision runs in a fixed order: set the flag, copy the spot into the
// background, then decide whether the host is told.
int32_t get_alert_changedet(change_handle_t* h) {
    const int32_t fps = h->fps;
    for (int32_t i = 0; i < h->recordnum; ++i) {
        change_record_t& r = h->p_object_record[i];
        const int32_t t = targetRule(h, r);
        BALG_RULE_LOGI(IMPL_MODULE_NAME,
                       "[get_alert_changedet] obj_idx:%d,id:%d, target_rule_idx:%d \n", i, r.id, t);
        if (t < 0) continue;
        iaa_common& c = h->p_iaa_common[t];
        // The rule's threshold is kept in frames, but spots are judged once per second, so it is
        // turned back into seconds: 250 frames at 25 per second give 10. A rule without a
        // threshold gets 6. Since the first sighting does not count, such a spot alarms at its
        // seventh good sighting at the earliest.
        const int32_t T = c.thresh_frame > 0 ? (fps != 0 ? c.thresh_frame / fps : 0) : 6;
        const int32_t R = fps != 0 ? c.repeat_frame / fps : 0;
        BALG_RULE_LOGI(IMPL_MODULE_NAME,
                       "\n[get_alert_changedet]obj_idx:%d,id:%d,target_rule_idx[%d],alarm_"
                       "threshold_second:%d, repeat_alarm_second:%d,rule_alarm_status:%d, "
                       "related_human_flag:%d \n",
                       i, r.id, t, T, R, static_cast<int>(c.alarm_status), c.rel_human);
        int32_t cx = 0, cy = 0;
        centre(r.rect, &cx, &cy);
        const int32_t in_region_flag = inRule(h, t, cx, cy, true) ? 1 : 0;
        zvivs_rect_t r1024{};
        BALG_CALL_T(
            convert_image_rect_to_pub(&r.rect, h->img_size.width, h->img_size.height, &r1024),
            "convert_image_rect_to_pub(&p_object_record[i].rect, pHandle->img_size.width, "
            "pHandle->img_size.height, &rect_1024)");
        // A rule without a size filter gets the default written into its own record, so the
        // following frames find mode 1 and take the other branch.
        if (c.size_filter.mode == 0) {
            c.size_filter.mode = 1;
            c.size_filter.method = 2;
            // A 1920 x 1080 picture has 2073600 pixels and the 1024 grid has 1048576 cells, so 400
            // pixels correspond to 400 * 1048576 / 2073600, about 202. The upper limit is the
            // whole grid.
            c.size_filter.filter_area.min = 202;
            c.size_filter.filter_area.max = 1048576;
            BALG_RULE_LOGI(IMPL_MODULE_NAME,
                           "There is no config about p_size_filter,so we use default config:area "
                           "must >= 400 in 1080P!!!\n");
        } else {
            const zvivs_iaa_size_filter_t& f = c.size_filter;
            BALG_RULE_LOGI(IMPL_MODULE_NAME,
                           "size_filter:mode_%d,method_%d,coupled_p_size_filtering_%d,filter_rect_["
                           "%d,%d,%d,%d],filter_area_[%d,%d] \n ",
                           f.mode, f.method, f.coupled_size_filtering, f.filter_rect.ul.x,
                           f.filter_rect.ul.y, f.filter_rect.lr.x, f.filter_rect.lr.y,
                           f.filter_area.min, f.filter_area.max);
        }
        const int32_t w = r1024.lr.x - r1024.ul.x, hh = r1024.lr.y - r1024.ul.y;
        const zvivs_point_t pc{static_cast<int16_t>((r1024.ul.x + r1024.lr.x) / 2),
                               static_cast<int16_t>((r1024.ul.y + r1024.lr.y) / 2)};
        const int32_t size_filter_flag =
            // the 1024-space size is the one the filter's limits are given in (the default
            // floor 202 is 400 pixels of a 1080p picture)
            obj_size_filter(&c.size_filter, w, hh, h->img_size.width * w / 1024,
                            h->img_size.height * hh / 1024, pc, 0);
        const int32_t overlap = get_overlap_with_human_car_filter_flag(h, r.rect, c.rel_human);
        const int32_t moving = simple_judge_motion_status(r);
        BALG_RULE_LOGI(IMPL_MODULE_NAME,
                       "[changedet]obj_idx:%d,id:%d,target_rule_idx:%d,type:%d,sub_type:%d,size_"
                       "filter_flag:%d,in_region_flag:%d,simple_motion_status:%d,overlap_with_"
                       "human_car_filter_flag:%d,track_idx:%d, ot_state:%d, take_match_left_id:%d "
                       "\n",
                       i, r.id, t, r.type, r.sub_type, size_filter_flag, in_region_flag, moving,
                       overlap, r.track_idx, r.state, r.take_match_left_id);
        int32_t* cnt = countersOf(r, t);
        int32_t &is_alarm_flag = cnt[0], &ready_count = cnt[1], &disappear_frame = cnt[2];
        // All conditions must hold in the same frame, including that the tracker reported the spot
        // just now. Without the track_idx test, a lost spot would go on ripening on its two old
        // and equal boxes.
        if (in_region_flag == 1 && size_filter_flag == 0 && overlap == 0 && moving == 0 &&
            r.track_idx >= 0 && r.state < 3) {
            ready_count += 1;
            disappear_frame = 0;
        } else {
            // A bad frame costs one step and does not start the count over, so a person passing by
            // delays the alarm without undoing it. With a threshold of 6, four good frames, one
            // bad and three good give 4, 3, 6.
            ready_count = ready_count > 0 ? ready_count - 1 : 0;
            disappear_frame += 1;
            // After a long unbroken run of bad frames the spot is treated as new for this rule, so
            // the same record can alarm once more.
            if (static_cast<int64_t>(disappear_frame) > static_cast<int64_t>(fps) * 300) {
                is_alarm_flag = 0;
                ready_count = 0;
                disappear_frame = 0;
            }
        }
        BALG_RULE_LOGI(IMPL_MODULE_NAME,
                       "[changedet]obj_idx:%d,id:%d,target_rule_idx:%d,type:%d,sub_type:%d, "
                       "ready_count:%d,disappear_frame:%d,is_alarm_flag:%d \n",
                       i, r.id, t, r.type, r.sub_type, ready_count, disappear_frame, is_alarm_flag);
        // The flag makes the alarm a single event per spot and rule. It stays set until the
        // counters are cleared.
        if (is_alarm_flag != 0 || ready_count < T) continue;
        is_alarm_flag = 1;
        ready_count = 0;
        // Counted before the status and person filters, because the background changes below in
        // either case and takeOverBackground must see that this frame was not a quiet one.
        h->origin_alarm_nr += 1;
        BALG_RULE_LOGI(IMPL_MODULE_NAME,
                       "obj_idx:%d,id:%d,target_rule_idx:%d, origin_alarm_nr:%d  \n", i, r.id, t,
                       h->origin_alarm_nr);
        // The spot becomes background so that it is not detected again.
        const int32_t copied =
            imageCopyRect(&h->pics->in_img, &h->pics->bg_img, r.rect, h->alg_handle);
        if (copied != 0)
            BALG_REPORT_CALL(
                "ZVIVS_ImageCopyExt_to_ZVIVS_ALG_Utils_ImageCopy(in_img, &rect, bg_img, &rect)",
                copied);
        const uint32_t status = r.sub_type == kSubLeft    ? 2048u
                                : r.sub_type == kSubTaken ? 4096u
                                                          : 0u;
        // The rule may have been picked although it does not ask for this kind of event. Such a
        // spot has been absorbed into the background by now and ends here without an alert.
        if (status == 0 || (c.alarm_status & status) == 0) continue;
        bool filtered = false;
        for (int32_t k = 0; k < h->hc_num && !filtered; ++k) {
            if (iou(r.rect, h->hc_rects[k]) > 0.001f) {
                filtered = true;
                BALG_RULE_LOGI(IMPL_MODULE_NAME,
                               "obj_idx:%d,id:%d,p_object_record[i].rect[%d,%d,%d,%d] is filtered "
                               "by  update_bgimg_human_and_car_rect  [%d,%d,%d,%d] !!!!!!\n",
                               i, r.id, r.rect.ul.x, r.rect.ul.y, r.rect.lr.x, r.rect.lr.y,
                               h->hc_rects[k].ul.x, h->hc_rects[k].ul.y, h->hc_rects[k].lr.x,
                               h->hc_rects[k].lr.y);
            }
        }
        if (filtered) continue;
        // A taken object is reported under the id of the left alarm it ends, so the host can pair
        // the two. Without a match the spot's own id is used.
        const int32_t id = r.take_match_left_id >= 1 ? r.take_match_left_id : r.id;
        const int32_t ret =
            fill_alert_out(h, id, r.rect, r.sub_type, t, status, r.val_traj_len, "first");
        if (ret < 0) {
            BALG_REPORT_CALL(
                "fill_alert_out(pHandle->p_rule_output, id, &p_object_record[i].rect, "
                "&pHandle->img_size, p_object_record[i].sub_type, target_rule_idx, "
                "output_alarm_status, before_alarm_last_second,(ivs_char_t *)\"first\")",
                ret);
            return ret;
        }
        // Left alarms are the ones that repeat, so taken ones are not queued. A full queue gives
        // up its oldest entry, which then stops repeating.
        if (status == 2048u) {
            left_alarm_queue_t* q = h->left_alarm_queue;
            if (q->num >= kQueueCap) queueRemove(q, 0);
            const int32_t k = q->num++;
            q->id[k] = r.id;
            q->type[k] = r.type;
            q->sub_type[k] = r.sub_type;
            q->rect[k] = r.rect;
            q->frame[k] = h->frame_num;
            // The tracker gets one input per second of video, so the length of the track is used
            // as the number of seconds the object has been there. Repeats add the time since the
            // alarm to it.
            q->before_alarm_last_second[k] = r.val_traj_len;
            q->rule_idx[k] = t;
        }
    }
    return 0;
}

// Repeats the queued left alarms at whole multiples of the rule's interval. It runs after the
// first alarms, which therefore get the output slots first. Box and id come from the queue, so the
// repeats go on after the spot itself has become background and its record is gone.
int32_t changedet_repeat_alarm(change_handle_t* h) {
    const left_alarm_queue_t* q = h->left_alarm_queue;
    const int32_t fps = h->fps;
    for (int32_t i = 0; i < q->num; ++i) {
        const int32_t t = q->rule_idx[i];
        const iaa_common& c = h->p_iaa_common[t];
        const int32_t R = fps != 0 ? c.repeat_frame / fps : 0;
        const int32_t overlap = get_overlap_with_human_car_filter_flag(h, q->rect[i], c.rel_human);
        // Zero for an alarm queued in this very frame, and the test below skips it, so the first
        // report is not doubled.
        const int32_t d = h->frame_num - q->frame[i];
        const int64_t period = static_cast<int64_t>(fps) * R;
        // Queued and current frame numbers are both multiples of the rate, so the exact remainder
        // test does hit. With 25 frames per second and a repeat of 1500 frames, alarms come at
        // distances 1500, 3000 and so on. A repeat blocked by a person is left out, and the next
        // chance is one full interval later.
        if ((c.alarm_status & kLeft) == 0 || R == 0 || d <= 0 || period <= 0 || d % period != 0 ||
            overlap != 0)
            continue;
        const int32_t ret = fill_alert_out(h, q->id[i], q->rect[i], q->sub_type[i], t, 2048u,
                                           d / fps + q->before_alarm_last_second[i], "repeat");
        if (ret < 0) {
            BALG_REPORT_CALL(
                "fill_alert_out(pHandle->p_rule_output,left_alarm_queue->id[i], "
                "&left_alarm_queue->rect[i], &pHandle->img_size, left_alarm_queue->sub_type[i],"
                "left_alarm_queue->rule_idx[i], ZVIVS_IAA_ALARM_STATUS_LEFT_BEHIND, "
                "before_alarm_last_second,(ivs_char_t *)\"repeat\")",
                ret);
            return ret;
        }
    }
    return 0;
}

// Replaces the whole background once the scene has been quiet long enough, so that slow changes do
// not pile up as differences. It runs after the alarms of the frame because it needs their number,
// and it starts counting anew on any disturbance.
void takeOverBackground(change_handle_t* h) {
    BALG_RULE_LOGI(IMPL_MODULE_NAME,
                   "[changedet_object_surveillance][update_bgimg ]handle->update_flags:%d \n",
                   h->update_flags);
    BALG_RULE_LOGI(IMPL_MODULE_NAME,
                   "[changedet_object_surveillance][update_bgimg ] num_people: %d \n",
                   h->num_people);
    int32_t moving_people = 0;
    for (int32_t i = 0; i < h->num_people; ++i) {
        int32_t cx = 0, cy = 0;
        centre(h->people[i], &cx, &cy);
        if (!inAnyRule(h, cx, cy)) continue;
        // A person counts as still when a box of the previous processed frame overlaps by more
        // than 0.9. Somebody who was not there a second ago therefore counts as moving, and the
        // copy waits.
        bool still = false;
        for (int32_t k = 0; k < h->prev_num_people && !still; ++k)
            still = iou(h->people[i], h->prev_people[k]) > 0.9f;
        if (!still) ++moving_people;
    }
    if (moving_people != 0 || h->origin_alarm_nr != 0) {
        h->update_flags = 0;
        return;
    }
    for (int32_t i = 0; i < h->recordnum; ++i) {
        change_record_t& r = h->p_object_record[i];
        int32_t cx = 0, cy = 0;
        centre(r.rect, &cx, &cy);
        // Spots outside the regions or in state 3 and above do not hold the copy back, since they
        // cannot ripen into an alarm.
        if (r.state >= 3 || !inAnyRule(h, cx, cy)) continue;
        for (int32_t k = 0; k < h->rule_nr; ++k) {
            // The flag is still clear, so this spot is waiting to be judged. Copying the picture
            // now would make it background and its alarm would be lost.
            if (countersOf(r, k)[0] == 0) {
                h->update_flags = 0;
                return;
            }
        }
    }
    h->update_flags += 1;
    if (h->update_flags > kQuietFrames) {
        imageCopyWhole(&h->pics->in_img, &h->pics->bg_img, h->alg_handle);
        BALG_RULE_LOGI(IMPL_MODULE_NAME, "[changedet_object_surveillance] update the bgimg\n");
        h->update_flags = 0;
        // Must follow the copy directly: people who stand still do not prevent it, so they can be
        // part of the new background and have to be on the list that suppresses their traces.
        update_bgimg_buffer_human_and_car_rect(h);
    }
}

// Writes the background to disk when both the parameter block's switch and the environment
// variable are set. The variable's text is the beginning of the directory name.
int32_t save_bg_img_yuv(change_handle_t* h) {
    if (h->p_tba_param->env_param.dump_switch == 0) return 0;
    const char* env = std::getenv("BALG_TBA_DUMP_SWITCH");
    if (env == nullptr || env[0] == '\0') return 0;
    // Shared by every instance of the process, as the dump directory is; engines of several
    // channels dump from their own threads.
    static std::mutex s_lock;
    static int32_t s_index = 0;
    static char s_dir[512];
    std::lock_guard<std::mutex> guard(s_lock);
    std::printf("save_bg_img_yuv,index:%d\n", s_index);
    // The directory is made with the first picture of the process and then shared. The index rises
    // after a successful save, so when making the directory fails, the next processed frame tries
    // again under a new name.
    if (s_index == 0) {
        std::snprintf(s_dir, sizeof s_dir, "%s_%s_bg", env, get_cur_time_str());
        ZVIVS_SDK_Printf("\033[1;33m[dump][save_bg_img_yuv]balg_tba_dump_path:%s\n\033[m", s_dir);
        const int32_t rc = debug_mkdirs(s_dir);
        if (rc != 0) {
            BALG_RULE_LOGE(IMPL_MODULE_NAME, "Failed to create dump directory: %s, error=%d", s_dir,
                           rc);
            return rc;
        }
    }
    zvivs_pic_v2_t bg_image_v2;
    std::memset(&bg_image_v2, 0, sizeof bg_image_v2);
    BALG_CALL_T(convert_picv1tov2(&bg_image_v2, &h->pics->bg_img, 1),
                "convert_picv1tov2(&bg_image_v2, pHandle->bg_img, 1)");
    BALG_CALL_T(debug_save_pic_yuv(&bg_image_v2, s_dir, s_index, "dump"),
                "debug_save_image_yuv(&bg_image_v2, dump_path, index, \"dump\")");
    s_index += 1;
    return 0;
}

// Run before anything in the handle is used. The recheck word lies behind all other blocks, so
// finding it intact means that creation ran to its end.
int32_t checkFrame(const change_handle_t* h, const rule_lib_input* in, const rule_lib_output* out) {
    BALG_CHECK(h != nullptr && h->magic_num == g_magic_num && h->p_recheck_magic_num != nullptr &&
                   h->p_recheck_magic_num[0] == g_magic_num,
               "check_handle(p_rule_handle)", "changedet_object_surveillance handle is wrong");
    BALG_CHECK(in != nullptr && in->p_tba_input != nullptr && in->p_tba_input->pic_v2 != nullptr,
               "(p_input->p_tba_input != NULL)", "changedet_object_surveillance input is null");
    BALG_CHECK(out != nullptr && out->result != nullptr, "(p_output != NULL)",
               "changedet_object_surveillance output is null");
    const zvivs_pic_v2_t* pic = in->p_tba_input->pic_v2;
    // The background and the detector's pair are of the video size: another picture would be
    // read past its planes.
    BALG_CHECK(pic->width == h->img_size.width && pic->height == h->img_size.height,
               "(p_rule_handle->img_size == pic_v2 size)",
               "changedet_object_surveillance picture size differs from the video");
    return 0;
}

// One processed frame from detection to first alarms. The steps depend on each other: the picture
// is converted before it can become background, the tracker needs the detector's spots, the
// records need the tracker's answer, and the queue is cleaned before alarms are raised.
int32_t changedet_alarm(change_handle_t* h, rule_lib_input* p_input) {
    const tba_input_store_t* in = p_input->p_tba_input;
    BALG_CALL_T(convert_picv2tov1(&h->pics->in_img, in->pic_v2, 1),
                "convert_picv2tov1(p_rule_handle->in_img,p_input->p_tba_input->pic_v2,1)");
    h->frame_input = in;
    // A base map that was handed in stays in place; with a refused one the flag is -1 and the live
    // picture is used. The set-up also empties the people list, so the copy into prev_people below
    // moves nothing at that frame.
    if (h->frame_num == 0 && h->flag_update_base_map != 1)
        BALG_CALL_T(init_bg_img(h), "init_bg_img(p_rule_handle)");
    // people of this processed frame; the last frame's become the previous ones
    std::memcpy(h->prev_people, h->people, un(h->num_people) * sizeof(zvivs_rect_t));
    h->prev_num_people = h->num_people;
    h->num_people = 0;
    for (int32_t i = 0; in->p_det_info != nullptr && i < in->det_nr; ++i) {
        BALG_RULE_LOGI(IMPL_MODULE_NAME, "[changedet_object_surveillance] od obj_type:%d\n",
                       in->p_det_info[i].bold_type);
        if (in->p_det_info[i].bold_type != 1) continue;
        // Both people lists were carved for this many boxes; further people are ignored.
        if (h->num_people >= h->cap_param.max_ot_obj_num) break;
        h->people[h->num_people++] = in->p_det_info[i].rect;
    }
    BALG_RULE_LOGI(IMPL_MODULE_NAME, "person:%d \n", h->num_people);
    // detection on the pair {current, background}
    BALG_CALL_T(convert_picv1tov2(&h->pics->od_pics[0], &h->pics->in_img, 1),
                "convert_picv1tov2(p_balg_od_input->f_img, in_img, 1)");
    BALG_CALL_T(convert_picv1tov2(&h->pics->od_pics[1], &h->pics->bg_img, 1),
                "convert_picv1tov2(p_balg_od_input->b_img, bg_img, 1)");
    h->pics->od_pics[0].byte_size = h->pics->od_pics[1].byte_size = sizeof(zvivs_pic_v2_t);
    // Reset so that a failed detection does not leave the previous frame's count standing.
    h->od_num = 0;
    const int32_t od = balg_change_od_process(h->od_handle, h->pics->od_pics, h->p_od_outputv2,
                                              h->cap_param.max_od_obj_num, &h->od_num);
    if (od < 0) {
        BALG_REPORT_CALL("changedet_alarm(p_rule_handle)", od);
        return od;
    }
    BALG_RULE_LOGI(IMPL_MODULE_NAME, "ZVIVS_BALG_OD_Process od_result->num:%d \n", h->od_num);
    BALG_CALL_T(od_output2ot_input(h),
                "od_output2ot_input(&(p_rule_handle->p_od_outputv2[0]), "
                "p_rule_handle->p_mot_multifused_process->ot_input, p_rule_handle->in_img)");
    h->p_process->struct_size = sizeof(mot_multifused_process_t);
    h->p_process->ot_input = h->ot_input;
    BALG_CALL_T(
        ZVIVS_ALG_MOT_Control(h->ot_handle, ZVIVS_ALG_CMD_MOT_MULTIFUSED_PROCESS, h->p_process),
        "ZVIVS_ALG_MOT_Control(p_rule_handle->ot_handle, "
        "ZVIVS_ALG_CMD_MOT_MULTIFUSED_PROCESS, p_rule_handle->p_mot_multifused_process)");
    // Dumped before alarms are raised, because confirmed spots are copied into the background
    // then. The file thus shows the picture the detector compared with.
    BALG_CALL_T(save_bg_img_yuv(h), "save_bg_img_yuv(p_rule_handle)");
    update_obj_track_info(h);
    changedet_delete_left_alarm_from_queue(h);
    BALG_CALL_T(get_alert_changedet(h), "get_alert_changedet(p_rule_handle)");
    return 0;
}

// Entry point for each frame. Frames in between are counted and answered with no alarms. For a due
// frame the order is detection and first alarms, repeats, background takeover, and finally the
// hand-over of the result.
int32_t changedet_object_surveillance(void* handle, rule_lib_input* p_input,
                                      rule_lib_output* p_output) {
    auto* h = static_cast<change_handle_t*>(handle);
    BALG_CALL_T(checkFrame(h, p_input, p_output), "check_handle_input(p_rule_handle, p_input)");
    BALG_RULE_LOGI(IMPL_MODULE_NAME,
                   "---------------------sub_lib_start(%s)----------------------\n",
                   IMPL_MODULE_NAME);
    BALG_RULE_LOGI(IMPL_MODULE_NAME, "frame_num: %d, flag_update_base_map:%d \n", h->frame_num,
                   h->flag_update_base_map);
    // Both alarm counts are cleared before the decision whether the frame is due. Otherwise the
    // frames in between would report the last processed frame's alarms again.
    h->origin_alarm_nr = 0;
    h->p_rule_output->alert_nr = 0;
    p_output->result->alert_nr = 0;
    // At 25 frames per second frames 0, 25, 50 are processed. A rate of 0 would divide by zero, so
    // then just frame 0 is.
    const bool due = h->fps != 0 ? h->frame_num % h->fps == 0 : h->frame_num == 0;
    if (!due) {
        h->frame_num += 1;
        BALG_RULE_LOGI(IMPL_MODULE_NAME,
                       "----------------------sub_lib_end(%s)-----------------------\n",
                       IMPL_MODULE_NAME);
        return 0;
    }
    BALG_CALL_T(changedet_alarm(h, p_input), "changedet_alarm(p_rule_handle)");
    BALG_CALL_T(changedet_repeat_alarm(h), "changedet_repeat_alarm(p_rule_handle)");
    takeOverBackground(h);
    balg_rule_output_result(h->p_rule_output, p_output);
    // Advanced at the end because everything before, from the tracker's index to the repeat
    // interval, works with the number of the current frame.
    h->frame_num += 1;
    BALG_RULE_LOGI(IMPL_MODULE_NAME,
                   "----------------------sub_lib_end(%s)-----------------------\n",
                   IMPL_MODULE_NAME);
    return 0;
}

// Releases what the handle holds outside its heap, stopping at the first failure.
int32_t releaseAll(change_handle_t* h) {
    if (h->bg_made) {
        BALG_CALL_T(ZVIVS_ImageDestroy(&h->pics->bg_img),
                    "ZVIVS_ImageDestroy(p_rule_handle->bg_img)");
        h->bg_made = 0;
    }
    if (h->mem_handle != nullptr || h->alg_handle != nullptr) {
        BALG_CALL_T(mem_two_handle_destroy(h->mem_handle, h->alg_handle),
                    "mem_two_handle_destroy(p_rule_handle->mem_handle, p_rule_handle->alg_handle)");
        h->mem_handle = nullptr;
        h->alg_handle = nullptr;
    }
    if (h->od_handle != nullptr) {
        BALG_CALL_T(balg_change_od_destroy(h->od_handle),
                    "ZV_OD_Destroy(p_rule_handle->od_handle)");
        h->od_handle = nullptr;
    }
    if (h->od_inited) {
        BALG_CALL_T(balg_change_od_uninit(), "ZV_OD_Uninit()");
        h->od_inited = 0;
    }
    if (h->ot_handle != nullptr) {
        BALG_CALL_T(ZVIVS_ALG_MOT_Release(h->ot_handle),
                    "ZVIVS_ALG_MOT_Release(p_rule_handle->ot_handle)");
        h->ot_handle = nullptr;
        BALG_CALL_T(ZVIVS_ALG_MOT_DeInit(), "ZVIVS_ALG_MOT_DeInit()");
    }
    return 0;
}

// Passes the addresses of both the handle and the initialised flag, so that what was reached is
// known to releaseAll even if the creation fails on the way.
int32_t od_create(change_handle_t* h, const tba_param_t* p) {
    BALG_CALL_T(balg_change_od_create(&h->od_handle, &h->od_inited, p->p_model_path,
                                      p->basic_param.scene_type, p->basic_param.image_type,
                                      h->plat_config, &h->scene, p->cap_param.max_od_obj_num),
                "ZV_OD_Create(&p_rule_handle->od_handle, &od_create_param)");
    return 0;
}

// Builds the tracker and then carves its per-frame records. ot_mem has to be the number otMemSize
// gave for the same parameters, since it is both the size of the carved block and the size told to
// the tracker.
int32_t ot_alloc_and_create(change_handle_t* h, const tba_param_t* p, uint32_t ot_mem,
                            uint8_t** cursor) {
    BALG_CALL_T(ZVIVS_ALG_MOT_Init(), "ZVIVS_ALG_MOT_Init()");
    uint8_t* start = balg_align_ptr(*cursor);
    void* prm = nullptr;
    BALG_CALL_T(mem_alloc_mot_param(&prm, kPathLen, cursor),
                "mem_alloc_mot_param((void**)&p_rule_handle->p_mot_param, path_len, p_tmp_buf)");
    h->ot_create = static_cast<zvivs_alg_mot_create_t*>(prm);
    zvivs_alg_mot_create_t* c = h->ot_create;
    // The parameter allocator has already pointed these fields at buffers of its own. They are
    // taken out here because fillMotCreate expects them as arguments and stores them in the record
    // again.
    auto* model = const_cast<char*>(c->model_path);
    auto* cfg = const_cast<char*>(c->cfg_path);
    auto* image = const_cast<zvivs_pic_v2_t*>(static_cast<const zvivs_pic_v2_t*>(c->image_info));
    // Platform settings and scene are copied into the tracker's own parameter block, so the
    // pointers in the create record lead there and not to the handle.
    std::memcpy(const_cast<void*>(c->platform), h->plat_config, sizeof h->plat_config);
    std::memcpy(const_cast<void*>(c->scene_info), &h->scene, sizeof h->scene);
    const void* platform = c->platform;
    const void* scene = c->scene_info;
    const auto ext = c->create_ext;
    BALG_CALL(fillMotCreate(c, model, cfg, image, platform, scene, p, h->fps));
    c->create_ext = ext;
    h->ot_mem = take(cursor, ot_mem);
    std::memset(h->ot_mem, 0, ot_mem);
    // Set after fillMotCreate, which fills in just the size of this sub-record. The tracker then
    // works inside the caller's heap and not in memory of its own choosing.
    c->mem_cfg.heap_addr = h->ot_mem;
    c->mem_cfg.heap_size = ot_mem;
    BALG_CALL_T(ZVIVS_ALG_MOT_Create(&h->ot_handle, c),
                "ZVIVS_ALG_MOT_Create(&p_rule_handle->ot_handle, p_mot_param)");
    h->p_process =
        reinterpret_cast<mot_multifused_process_t*>(take(cursor, sizeof(mot_multifused_process_t)));
    void* in = nullptr;
    BALG_CALL_T(mem_alloc_mot_inputv2(&in, p->cap_param.max_od_obj_num, cursor),
                "mem_alloc_mot_inputv2((void**)&p_mot_multifused_process->ot_input, "
                "max_od_obj_num, p_tmp_buf)");
    h->ot_input = static_cast<mot_input_t*>(in);
    void* out = nullptr;
    BALG_CALL_T(mem_alloc_mot_outputfuse(&out, p->cap_param.max_ot_obj_num, cursor),
                "mem_alloc_mot_outputfuse((void**)&p_mot_multifused_process->ot_output, "
                "max_ot_obj_num, p_tmp_buf)");
    // Stays attached from now on. The frame code sets the input and the structure size each time
    // but relies on this output pointer from creation.
    h->p_process->ot_output = static_cast<mot_output_t*>(out);
    BALG_RULE_LOGW(IMPL_MODULE_NAME, "[ALLOC][change_OM][%25s]memsize:%d addr[%p--%p)\n",
                   "ot_alloc_and_create", static_cast<int>(*cursor - start), start,
                   static_cast<void*>(*cursor));
    return 0;
}

// The pointers are tested from left to right before the type is read through them, so a rule with
// a missing block answers false and does not crash.
bool isObjectRule(const zvivs_rule_cfg_t* rule) {
    return rule != nullptr && rule->base_info != nullptr && rule->function_info_ptr[0] != nullptr &&
           BALG_TBA_STRUCT_TYPE(rule->function_info_ptr[0]) ==
               ZVIVS_IAA_FUNC_TYPE_OBJECT_SURVEILLANCE;
}

// The queue, the background's people and vehicles, the spot records with their counters and the
// two person lists.
void left_alarm_queue_alloc(change_handle_t* h, uint8_t** cursor) {
    const size_t ot = un(h->cap_param.max_ot_obj_num);
    uint8_t* start = balg_align_ptr(*cursor);
    h->left_alarm_queue = reinterpret_cast<left_alarm_queue_t*>(take(cursor, kQueueBytes));
    BALG_RULE_LOGW(IMPL_MODULE_NAME, "[ALLOC][change_OM][%25s]memsize:%d addr[%p--%p)\n",
                   "left_alarm_queue_alloc", static_cast<int>(*cursor - start), start,
                   static_cast<void*>(*cursor));
    h->hc_rects = reinterpret_cast<zvivs_rect_t*>(take(cursor, ot * sizeof(zvivs_rect_t)));
    const size_t counters = un(h->counter_rules) * 3;
    uint8_t* recs = take(cursor, ot * (kRecordBytes + counters * sizeof(int32_t)));
    h->p_object_record = reinterpret_cast<change_record_t*>(recs);
    // The counter arrays start behind the last record. With 10 spots and 8 rules they begin at
    // byte 1760, and those of record 3 at 1760 + 3 * 96 = 2048.
    auto* cnt = reinterpret_cast<int32_t*>(recs + ot * kRecordBytes);
    for (size_t i = 0; i < ot; ++i) h->p_object_record[i].counters = cnt + i * counters;
    h->people = reinterpret_cast<zvivs_rect_t*>(take(cursor, ot * sizeof(zvivs_rect_t)));
    h->prev_people = reinterpret_cast<zvivs_rect_t*>(take(cursor, ot * sizeof(zvivs_rect_t)));
}

// Does the fallible part of creation in one place, so that impl_create can clean up after a
// failure at any step. The carving order has to agree with commonSizes and tailSizes.
int32_t createSteps(change_handle_t* h, sub_lib_param* param, uint8_t* heap, size_t heap_size,
                    uint32_t ot_mem) {
    const tba_param_t* p = param->p_tba_param;
    uint8_t* cursor = reinterpret_cast<uint8_t*>(h) + sizeof(change_handle_t);
    BALG_CALL_T(balg_rule_output_alloc(&h->p_rule_output, p->cap_param.max_alarm_num, 1,
                                       sizeof(zvivs_alert_region_info_t),
                                       sizeof(zvivs_funcfg_iaa_object_surveillance_t), &cursor,
                                       IMPL_MODULE_NAME, OBJECT_MAX_RULE_NUM),
                "balg_rule_output_alloc((void**)&p_rule_handle->p_rule_output, ...)");
    BALG_CALL_T(balg_rule_input_alloc(&h->p_rule_input, p->cap_param.max_ot_obj_num,
                                      MAX_RECORD_FRAME_NUM, 1, &cursor, IMPL_MODULE_NAME),
                "balg_rule_input_alloc((void**)&p_rule_handle->p_rule_input, ...)");
    BALG_CALL_T(balg_rule_common_alloc(&h->p_iaa_common, sizeof(zvivs_alert_region_info_t), &cursor,
                                       IMPL_MODULE_NAME, OBJECT_MAX_RULE_NUM),
                "balg_rule_common_alloc((void**)&p_rule_handle->p_iaa_common, ...)");
    for (int32_t i = 0; i < param->rule_nr; ++i) {
        zvivs_rule_cfg_t* rule = param->pp_rules[i];
        // The module reads a region and an object-surveillance block: another layout would be
        // read as garbage.
        if (!isObjectRule(rule)) {
            BALG_LOGE("%s rule %d is not an object-surveillance region rule\n", IMPL_MODULE_NAME,
                      i);
            return BALG_TBA_ERULETYPE;
        }
        BALG_CALL_T(base_rule_copy_rule_cfg(&h->p_rule_output->rule[i], rule, 0, nullptr),
                    "base_rule_copy_rule_cfg(&p_rule_handle->p_rule_output->rule[i], "
                    "param->pp_rules[i], 0, NULL)");
        // Converts the rule's times with the current rate into frame counts. That makes the result
        // depend on the rate, which is why updateVideo repeats this conversion.
        BALG_CALL_T(common_funcfg_iaa_alert_convert(rule->function_info_ptr[0], rule->base_info,
                                                    &h->p_iaa_common[i], h->fps),
                    "common_funcfg_iaa_alert_convert(param->pp_rules[i]->function_info_ptr[0], "
                    "param->pp_rules[i]->base_info, &p_rule_handle->p_iaa_common[i], fps)");
    }
    h->rule_nr = param->rule_nr;
    std::memcpy(h->plat_config, p->basic_param.platform_config, sizeof h->plat_config);
    BALG_CALL_T(mem_two_handle_create(&h->mem_handle, &h->alg_handle, "ChangeOM", h->plat_config),
                "mem_two_handle_create(&p_rule_handle->mem_handle, &p_rule_handle->alg_handle, "
                "\"ChangeOM\", &p_rule_handle->plat_config)");
    h->scene.byte_size = 256;
    h->scene.func = 15;
    h->scene.imagelight = 1;
    h->scene.sub_func = 9;
    h->scene.channels = p->basic_param.channels;
    h->pics = reinterpret_cast<change_pics_t*>(take(&cursor, sizeof(change_pics_t)));
    const int32_t w = h->img_size.width, hh = h->img_size.height;
    const uint32_t cs = videoColorSpace(p);
    BALG_RULE_LOGW(IMPL_MODULE_NAME, "create bg_img: w_%d,h_%d,cs_%d \n", w, hh,
                   static_cast<int>(cs));
    BALG_CALL_T(image_create_empty(&h->pics->bg_img, w, hh, cs),
                "image_create_empty(p_rule_handle->bg_img, image_info->width, image_info->height, "
                "image_info->color_space)");
    // Set directly after the picture exists, so that a failure in any later step lets releaseAll
    // destroy it.
    h->bg_made = 1;
    BALG_CALL_T(
        balg_sdk_od_alloc_output_buffer(&h->p_od_outputv2, 1, p->cap_param.max_od_obj_num, &cursor),
        "mem_alloc_od_output((void**)&p_rule_handle->p_od_outputv2, 1, max_od_obj_num, "
        "p_tmp_buf)");
    BALG_CALL_T(od_create(h, p), "od_create(p_rule_handle, p_tba_param)");
    BALG_CALL_T(ot_alloc_and_create(h, p, ot_mem, &cursor),
                "ot_alloc_and_create(p_rule_handle, p_tba_param, &p_tmp_buf)");
    left_alarm_queue_alloc(h, &cursor);
    h->frame_num = 0;
    h->flag_update_base_map = 0;
    // The last block and the last thing written, which makes it the mark of a complete handle.
    h->p_recheck_magic_num = reinterpret_cast<int32_t*>(take(&cursor, sizeof(int32_t)));
    h->p_recheck_magic_num[0] = g_magic_num;
    BALG_CALL_T(mem_buffer_check(cursor, heap, IMPL_MODULE_NAME, static_cast<int64_t>(heap_size)),
                "mem_buffer_check(p_tmp_buf, p_sys_mem, IMPL_MODULE_NAME,param->p_mem_cfg->heap_"
                "size)");
    return 0;
}

// Creation in the caller's heap: check the parameters, walk the blocks, clear the heap, fill in
// the basics, then run createSteps. The caller's slot is written at the very end, so it stays as
// it was when creation fails.
int32_t impl_create(void** pHandle, sub_lib_param* param, void*) {
    BALG_CHECK(pHandle != nullptr, "(pHandle != NULL)",
               "iaa_alert_change_object create slot is null");
    BALG_CALL_T(check_sub_lib_param(param, OBJECT_MAX_RULE_NUM),
                "check_sub_lib_param(param, OBJECT_MAX_RULE_NUM)");
    const tba_param_t* p = param->p_tba_param;
    BALG_CALL(checkCaps(p));
    auto* heap = static_cast<uint8_t*>(param->p_mem_cfg->heap_addr);
    const size_t heap_size = param->p_mem_cfg->heap_size;
    // Every block is walked before the first byte is written, so that a heap short of the walk
    // is refused untouched rather than overrun while carving.
    const int32_t counter_rules = ruleCounters(p, param->rule_nr);
    uint32_t ot_mem = 0;
    BALG_CALL_T(otMemSize(p, &ot_mem), "ot_calc(p_tba_param, &p_tmp_buf)");
    // This is an address and not a byte count. Walking from the real start takes the actual
    // alignment of the heap into account.
    size_t end = reinterpret_cast<uintptr_t>(balg_align_ptr(heap)) + sizeof(change_handle_t);
    BALG_CALL(commonSizes(p, &end));
    BALG_CALL(tailSizes(p, counter_rules, ot_mem, false, &end));
    BALG_CALL_T(mem_buffer_check(reinterpret_cast<const uint8_t*>(end), heap, IMPL_MODULE_NAME,
                                 static_cast<int64_t>(heap_size)),
                "mem_buffer_check(p_tmp_buf, p_sys_mem, IMPL_MODULE_NAME,param->p_mem_cfg->heap_"
                "size)");
    // Later code depends on the zeros: releaseAll reads null pointers and clear flags as "not made
    // yet", and unused spot records must have zero counters.
    std::memset(heap, 0, heap_size);
    auto* h = reinterpret_cast<change_handle_t*>(balg_align_ptr(heap));
    h->magic_num = g_magic_num;
    h->p_sys_mem = heap;
    h->fps = fpsOf(p->basic_param.video_info.rate);
    h->img_size = balg_tba_image_size(p);
    h->p_tba_param = p;
    h->cap_param = p->cap_param;
    h->counter_rules = counter_rules;
    const int32_t ret = createSteps(h, param, heap, heap_size, ot_mem);
    // Releases what was built so far and clears the magic number, so that the remains in the heap
    // do not pass for a handle.
    if (ret < 0) {
        releaseAll(h);
        h->magic_num = 0;
        return ret;
    }
    *pHandle = h;
    return 0;
}

// Releases what lies outside the heap and leaves the heap itself to the caller, who provided it.
// Only the front magic number is tested here.
int32_t impl_destroy(void* handle) {
    auto* h = static_cast<change_handle_t*>(handle);
    BALG_CHECK(h != nullptr && h->magic_num == g_magic_num, "check_handle(p_rule_handle)",
               "iaa_alert_change_object_destory handle is wrong");
    BALG_CALL(releaseAll(h));
    std::printf("[%s] function:%s free success ! \n", IMPL_MODULE_NAME,
                "iaa_alert_change_object_destory");
    return 0;
}

// Looks at both magic numbers, with the null tests in front because each later test reads through
// the pointer before it.
int32_t checkHandle(const change_handle_t* h) {
    BALG_CHECK(h != nullptr, "(p_rule_handle !=NULL)", "check_handle handle is null");
    BALG_CHECK(h->magic_num == g_magic_num, "(p_rule_handle->magic_num == g_magic_num)",
               "check_handle p_rule_handle->magic_num == g_magic_num");
    BALG_CHECK(h->p_recheck_magic_num != nullptr && h->p_recheck_magic_num[0] == g_magic_num,
               "(p_rule_handle->p_recheck_magic_num[0] == g_magic_num)",
               "check_handle p_recheck_magic_num[0] == g_magic_num");
    return 0;
}

// Adapts an existing handle to a new rate or picture size: rule times are converted again, the
// background picture is exchanged, the tracker is told. Spots and queued alarms are not cleared
// here; that happens in init_bg_img at the next frame, which frame_num 0 together with the cleared
// flag brings about.
int32_t updateVideo(change_handle_t* h, const balg_video_info_t* v) {
    h->fps = fpsOf(v->rate);
    h->img_size.width = v->image.width;
    h->img_size.height = v->image.height;
    ZVIVS_SDK_Printf("\033[0;32;32m[%30s]rate:%d width:%d height:%d fps:%d ok!\n\033[m",
                     IMPL_MODULE_NAME, v->rate, v->image.width, v->image.height, h->fps);
    // Converts from the module's own rule copies, so the host need not hand the rules over again.
    // Without this a rule of 10 seconds set at 25 frames per second would last 20 seconds of video
    // at 12.
    for (int32_t i = 0; i < h->rule_nr; ++i) {
        const zvivs_rule_cfg_t& r = h->p_rule_output->rule[i];
        BALG_CALL_T(common_funcfg_iaa_alert_convert(r.function_info_ptr[0], r.base_info,
                                                    &h->p_iaa_common[i], h->fps),
                    "common_funcfg_iaa_alert_convert(p_rule_handle->p_rule_output->rule[i]."
                    "function_info_ptr[0], ...)");
    }
    if (h->bg_made) {
        BALG_CALL_T(ZVIVS_ImageDestroy(&h->pics->bg_img),
                    "ZVIVS_ImageDestroy(p_rule_handle->bg_img)");
        h->bg_made = 0;
    }
    const uint32_t cs = static_cast<uint32_t>(v->image.words[2]);
    BALG_RULE_LOGW(IMPL_MODULE_NAME, "create bg_img: w_%d,h_%d,cs_%d \n", v->image.width,
                   v->image.height, static_cast<int>(cs));
    BALG_CALL_T(image_create_empty(&h->pics->bg_img, v->image.width, v->image.height, cs),
                "image_create_empty(p_rule_handle->bg_img, image_info->width, image_info->height, "
                "image_info->color_space)");
    h->bg_made = 1;
    zvivs_pic_v2_t image_info_v2;
    fillImageInfo(&image_info_v2, v->image.width, v->image.height, h->fps);
    BALG_CALL_T(ZVIVS_ALG_MOT_Control(h->ot_handle, ZVIVS_ALG_UPDATE_IMAGE_INFO, &image_info_v2),
                "ZVIVS_ALG_MOT_Control(p_rule_handle->ot_handle, ZVIVS_ALG_UPDATE_IMAGE_INFO, "
                "&image_info_v2)");
    h->frame_num = 0;
    // The new background picture is empty: a base map given for the old one no longer stands,
    // so the next processed frame fills it from the live picture.
    h->flag_update_base_map = 0;
    return 0;
}

// Takes a background picture from the host in place of the live one. A picture of the wrong format
// or size is refused with flag -1 and a console message while the answer is still 0, so the return
// value does not tell the host about the refusal. The background in use is left untouched then.
int32_t updateBaseMap(change_handle_t* h, const base_map_view_t* m) {
    std::printf("[%s] ZVIVS_ALG_TBA_CMD_UPDATE_BASE_MAP:  \n", IMPL_MODULE_NAME);
    BALG_CALL_T(checkHandle(h), "check_handle(p_rule_handle)");
    std::printf("[%s]p_rule_handle->platformconfig->platform_type: %d \n", IMPL_MODULE_NAME,
                reinterpret_cast<const int32_t*>(h->plat_config)[1]);
    const zvivs_pic_t* img = m->p_bg_image;
    BALG_CHECK(img != nullptr, "(p_base_map->p_bg_image != NULL)", "base map image is null");
    print_image_info(&h->pics->bg_img, "ChangeOM,bg_img");
    print_image_info(img, "ChangeOM,crtl_up_bg");
    if (img->image_info.width == 0 || img->image_info.height == 0) {
        h->flag_update_base_map = -1;
        std::printf(
            "[%s]ZVIVS_ALG_TBA_CMD_UPDATE_BASE_MAP  FAILED!!!  THE WIDTH OR HEIGHT OF YOUR BASE "
            "MAP IS 0!!!   YOU MUST SET BASE MAP AGAIN!!!!!!!!!\n",
            IMPL_MODULE_NAME);
        return 0;
    }
    // Compared with the present background and not with the parameter block, so after a video
    // update the new size counts.
    if (img->image_info.color_space != h->pics->bg_img.image_info.color_space ||
        img->image_info.width != h->pics->bg_img.image_info.width ||
        img->image_info.height != h->pics->bg_img.image_info.height) {
        h->flag_update_base_map = -1;
        std::printf(
            "[%s]ZVIVS_ALG_TBA_CMD_UPDATE_BASE_MAP  FAILED!!!  THE COLOR_SPACE or WIDTH or HEIGHT "
            "OF YOUR BASE MAP IS WRONG!!!   YOU MUST SET BASE MAP AGAIN!!!!!!!!!\n",
            IMPL_MODULE_NAME);
        return 0;
    }
    imageCopyWhole(img, &h->pics->bg_img, h->alg_handle);
    // Makes the very next frame a processed one, and the flag keeps that frame from overwriting
    // the map with the live picture. Since init_bg_img is skipped in this case, the tracker and
    // the records are emptied here.
    h->frame_num = 0;
    h->flag_update_base_map = 1;
    BALG_CALL(flushTracker(h));
    forgetRecords(h);
    std::printf("[%s]ZVIVS_ALG_TBA_CMD_UPDATE_BASE_MAP  SUCCESS!!!\n", IMPL_MODULE_NAME);
    return 0;
}

int32_t impl_control(void* handle, int32_t cmd, void* param) {
    BALG_CHECK(param != nullptr, "(param !=NULL)", "iaa_alert_change_object_control is null");
    auto* h = static_cast<change_handle_t*>(handle);
    switch (cmd) {
        // The one command that does not touch the handle, as it is asked before there is one. Its
        // parameter is the same record that creation gets.
        case ZVIVS_ALG_CMD_MEM:
            return memsize(static_cast<sub_lib_param*>(param));
        // Rewinds the frame counter, so the next frame is processed. With no base map in force
        // that frame also takes the live picture as background and forgets the spots. The
        // parameter is not used, yet it must not be null because of the check at the top.
        case ZVIVS_ALG_CMD_FLUSH:
            BALG_CALL_T(checkHandle(h), "check_handle(p_rule_handle)");
            h->p_rule_input->rule_obj_nr = 0;
            h->frame_num = 0;
            return 0;
        case ZVIVS_ALG_TBA_CMD_UPDATE_VIDEO:
            BALG_CALL_T(checkHandle(h), "check_handle(p_rule_handle)");
            return updateVideo(h, static_cast<const balg_video_info_t*>(param));
        case ZVIVS_ALG_TBA_CMD_UPDATE_BASE_MAP:
            return updateBaseMap(h, static_cast<const base_map_view_t*>(param));
        case ZVIVS_BLAG_TBA_INNER_CMD_GET_LOG_MODULE:
            BALG_CALL_T(balg_rule_log_register_regname(
                            static_cast<zvivs_alg_debugcmd_reg_t*>(param), IMPL_MODULE_NAME),
                        "balg_rule_log_register_regname((zvivs_alg_debugcmd_reg_t *)param, "
                        "(ivs_char_t *)IMPL_MODULE_NAME)");
            return 0;
        default:
            BALG_RULE_LOGW(IMPL_MODULE_NAME, "[%s]cmd %d not support!\n", IMPL_MODULE_NAME, cmd);
            return BALG_TBA_EPARAM;
    }
}

}  // namespace

// The engine reaches the module through this table alone, since the functions have internal
// linkage. The entries go by position: name, create, per-frame process, destroy, control.
const BalgTbaOperatorFunc g_iaa_alert_change_object = {
    IMPL_MODULE_NAME, impl_create, changedet_object_surveillance, impl_destroy, impl_control};

// The test for "this taken spot is the left object": more than 0.4 overlap, with exactly 0.4 not
// enough. It stands outside the unnamed namespace and can therefore be called from elsewhere, so a
// new limit affects more than the queue clean-up.
bool changedet_taken_matches_left(const zvivs_rect_t& left, const zvivs_rect_t& taken) {
    return math_rect_overlap(&left, &taken, 1) > 0.4f;
}
