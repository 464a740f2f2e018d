// Inside the motion-detection module: the handle, the method table and the records the methods and
// the track builder share with the frame processing.
#ifndef KV_IVS_MOTION_SRC_MD_INNER_H
#define KV_IVS_MOTION_SRC_MD_INNER_H

#include <atomic>
#include <cstdint>

#include "plugins/common/data/alg_log.h"
#include "plugins/common/os/zvivs_utils_mem.h"
#include "plugins/ivs/motion/src/motion_block.h"
#include "plugins/ivs/motion/zvivs_alg_motion_dect.h"

// A message passes only when the level set for "MD" is strictly above the threshold: at level 2,
// Fatal (0) and Error (1) are printed, Warning (2) is not. The arguments sit inside the test and
// are not evaluated for a suppressed message, so they must carry no needed side effects. The
// do/while shell makes the macro one statement, usable in an if/else without braces.
#define MD_LOG_AT(thr, sev, ...)                                                 \
    do {                                                                         \
        if (alg_log_get_level("MD") > (thr))                                     \
            alg_log_print("MD", sev, __FILE__, __LINE__, __func__, __VA_ARGS__); \
    } while (0)
#define MD_LOGF(...) MD_LOG_AT(0, "Fatal", __VA_ARGS__)
#define MD_LOGE(...) MD_LOG_AT(1, "Error", __VA_ARGS__)
#define MD_LOGW(...) MD_LOG_AT(2, "Warning", __VA_ARGS__)
#define MD_LOGI(...) MD_LOG_AT(3, "Info", __VA_ARGS__)
#define MD_LOGD(...) MD_LOG_AT(4, "Debug", __VA_ARGS__)

#define MD_VERSION_MAJOR 3
#define MD_VERSION_MINOR 0
#define MD_VERSION_PATCH 0
#define MD_BUILD_NUMBER 1

namespace kvmotion {

constexpr uint32_t kMdMagic = 0x123456;
constexpr int kMdMaxRectNum = 300;
// Checked at compile time in md_track.cpp: 300 records of 1288 bytes, 320 flags, 300 owners of 4
// bytes and 128 bytes on top come to 388048. That leaves 960 bytes, so even 4 more bytes per track
// record (1200 in all) fail the assertion until this value is raised.
constexpr int64_t kMdTrackReserve = 389008;

// Methods in use (alg_e).
enum MdAlg : int32_t {
    kMdLibivs = 0,
    kMdVibe = 1,
    kMdVibePlus = 2,
    kMdGmm2Ive = 3,
    kMdEmpty = 4,
    kMdFrameDiff = 5,
};

// Timing decisions of one frame.
struct md_timing_t {
    int32_t time_on;
    int32_t reserved0;
    int32_t reserved1;
    int32_t profile_on;
    StageClock clock;
};

// Control record of the methods.
struct md_bg_control_t {
    int32_t bg_width;
    int32_t bg_height;
    int32_t image_type; /* 0 visible, 1 thermal, 2 infrared */
    int32_t src_width;
    int32_t src_height;
    uint8_t rebuild_flag;
    int32_t max_rect_num;
    const zvivs_alg_motion_dect_prm_t* prm; /* the handle's copy of the create record */
    md_timing_t* timing;
};

struct md_bg_input_t {
    zvivs_pic_t* p_image; /* the current MD picture */
};

// The track builder reads md_det and md_det_num and writes md_track and md_track_num. It fills at
// most max_rect_num entries, so the array behind md_track must have that much room. A null md_det
// counts as a frame without rectangles, while a null md_track is an error.
struct zvivs_bg_process_result_t {
    int32_t reserved;
    int32_t max_rect_num;
    int32_t md_det_num;
    int32_t md_track_num;
    zvivs_md_rect_t* md_det;
    zvivs_md_rect_t* md_track;
    zvivs_pic_v2_t* fg_pic;
    zvivs_pic_v2_t* bg_pic;
};

// Tables are filled by position, as libivs_function_ptr does, so the order of the members matters
// to each definition.
struct md_function_ptr {
    // A method may return 0 without touching size_in_out, as libivs does, so the caller's starting
    // value must already be meaningful.
    int (*calc_memory_by_alg)(void** bg_handle_out, int64_t* size_in_out,
                              const md_bg_control_t* control);
    // Success does not prove that a handle was written: libivs returns 0 and leaves both the
    // handle and the cursor as they were.
    int (*alocate_memory_to_ivs_by_ivs)(void** bg_handle_out, uint8_t** cursor_in_out,
                                        md_bg_control_t* control);
    // A return of 0 does not mean the result was refreshed; libivs leaves the whole record as it
    // found it.
    int (*bg_process_by_alg)(void* bg_handle, md_bg_input_t* input,
                             zvivs_bg_process_result_t* result, md_bg_control_t* control);
    int (*release_memory_by_alg)(void* bg_handle);
};

// A const object at namespace scope has internal linkage by default. These extern declarations
// give the tables external linkage, so a file defining one has to include this header first, or
// the other files cannot link to it.
extern const md_function_ptr libivs_function_ptr;
extern const md_function_ptr vibe_function_ptr;
extern const md_function_ptr vibeplus_function_ptr;
extern const md_function_ptr libive_function_ptr;
extern const md_function_ptr frame_diff_function_ptr;

// The source size turns track coordinates into 1024ths of the picture for the history. A size of
// zero or less does not fail; the coordinates are then recorded as 0.
struct md_track_control_t {
    int32_t src_width;
    int32_t src_height;
    const zvivs_pic_t* view;
};

// The layout stays in md_track.cpp, so code outside it can hold a pointer but cannot take the
// size; zvivs_md_track_memsize supplies that.
struct md_track_handle_t;

struct md_handle_t;
// The handle stores a pointer of this type and the type takes a handle, hence the forward
// declaration before it.
typedef int (*md_process_fn)(md_handle_t* h, const zvivs_alg_motion_dect_in_t* input,
                             zvivs_alg_motion_dect_out_t* output);

struct md_handle_t {
    uint32_t magic_param;
    ZVIVS_SDK_Utils_MemHndl mem_handle;
    void* p_sys_mem;
    zvivs_platform_config_t* platform_config; /* 112 bytes used, 128 reserved */
    zvivs_alg_scene_info_t* scene;
    zvivs_alg_motion_dect_prm_t* prm; /* create record, pointing at the two copies */
    int32_t log_level;
    int32_t time_switch;
    const char* dump_dir;
    int32_t profile;
    int32_t image_type;
    int32_t sub_func;
    int32_t width;
    int32_t height;
    int32_t frame_counter;
    int32_t skip_frame;
    int32_t alg_e;
    void* p_bg_handle;
    int32_t bg_width;
    int32_t bg_height;
    uint8_t rebuild_flag;
    int32_t bg_rect_num;
    md_bg_input_t* p_bg_process_input;
    zvivs_bg_process_result_t* p_bg_process_result;
    md_bg_control_t* p_bg_process_control_info;
    md_track_control_t* p_md_track_control_info;
    // Points into memory carved from the caller's block. zvivs_md_track_destory frees nothing, so
    // the block must outlive the use of this pointer.
    md_track_handle_t* p_md_track_handle;
    ZVIVS_ALG_UTILS_HANDLE utils_handle;
    zvivs_pic_t* p_input_resized_exted_pic;
    zvivs_pic_t* p_tight_pic;
    zvivs_pic_t* p_cur_pic;
    md_process_fn process;
    const char* process_name;
    const md_function_ptr* p_md_funtion_ptr;
    int32_t resized_pic_made; /* ZVIVS_ImageCreateEmpty gave the resized picture its pixels */
    zvivs_pic_t frame_view;
    md_timing_t timing;
};

// ---- track builder ----------------------------------------------------------------------------
int zvivs_md_track_create(md_track_handle_t** handle_out, uint8_t** cursor_in_out);
// Call it once per frame, also for frames without rectangles: each successful call ages the tracks
// by one frame, and the confirming and dropping of tracks count those calls.
int zvivs_md_track_process(md_track_handle_t* handle, zvivs_bg_process_result_t* result,
                           const md_track_control_t* control);
int zvivs_md_track_destory(md_track_handle_t* handle);
int64_t zvivs_md_track_memsize();

// ---- mask operations (frame difference, ViBe, ViBe+) -------------------------------------------
struct md_mask_box_t {
    int32_t label;
    int32_t valid;
    int16_t min_x, min_y, max_x, max_y;
    int16_t min_x2, min_y2, max_x2, max_y2;
    uint32_t count;
    int16_t label2;
    int16_t reserved0;
    int32_t reserved1;
};
// Two 4-byte fields, eight 2-byte corners, the 4-byte count, two 2-byte fields and the last 4-byte
// one add up to 36 without padding.
static_assert(sizeof(md_mask_box_t) == 36, "box record is 36 bytes");
constexpr int kMdMaxBoxes = 256;

int mask_dilate_3x3(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride,
                    int32_t width, int32_t height);
int mask_dilate_3x1(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride,
                    int32_t width, int32_t height);
int mask_label(uint8_t* mask, int32_t width, int32_t height);
int mask_label_boxes(const uint8_t* labels, int32_t width, int32_t height, md_mask_box_t* boxes,
                     int32_t* count_in_out);

// The argument checks every method's frame processing starts with: -2 with the method's tag.
int md_check_method_args(const void* bg_handle, const md_bg_input_t* input, const void* result,
                         const void* control, const char* tag);

// Rectangles of the valid boxes in source pixels; float_scale picks ViBe's single-precision form.
int md_boxes_to_rects(const md_mask_box_t* boxes, int32_t count, int32_t width, int32_t height,
                      const md_bg_control_t* control, zvivs_bg_process_result_t* result,
                      bool float_scale);

// The grey picture record of a result picture over pixels of `width` bytes per row.
void md_set_gray_pic(zvivs_pic_v2_t* pic, int32_t width, int32_t height, int32_t stride, void* cpu,
                     uintptr_t hw);

// ---- diagnostics ----------------------------------------------------------------------------
struct md_debug_state_t {
    // Each field is atomic on its own, not the record as a whole: a reader that loads two fields
    // may see one new value beside one old value.
    std::atomic<int32_t> time_switch;
    std::atomic<int32_t> md_model_cmd;
    std::atomic<int32_t> md_cmd_en;
    std::atomic<int32_t> md_profile;
    std::atomic<int32_t> dump_flag;
    std::atomic<int32_t> dump_count;
    std::atomic<int32_t> rebuild_flag;
};
// One instance serves the whole process, so a value set here is seen by the code of any handle
// that reads it, not by a single chosen handle.
extern md_debug_state_t g_md_debug;

int stitch_debug_callback(int32_t argc, char** argv);
void md_init_env();
void md_get_env_info(md_handle_t* h);
void process_md_global_cmd(md_handle_t* h, md_debug_state_t* state);
void md_timing_begin(md_handle_t* h);
void md_timing_mark(md_handle_t* h, const char* label);
void md_profile_mark(md_timing_t* timing, const char* label);
int md_dump_console_input(const zvivs_pic_t* pic);
int md_dump_console_fg(const zvivs_pic_v2_t* fg);
int md_dump_results(const zvivs_alg_motion_dect_out_t* out);
bool md_take_console_rebuild();
const char* md_version_text();
const char* md_alg_name(int32_t alg_e);

}  // namespace kvmotion

#endif
