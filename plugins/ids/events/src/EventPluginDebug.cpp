// Console switches, input and output dumps and the rule printer of the event plugins.
#include "plugins/ids/events/EventPluginDebug.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/path/CameraPath.h"
#include "plugins/common/os/zvivs_osa_system.h"
#include "plugins/common/zoo/Conversions.h"
#include "plugins/ids/events/EventPluginLog.h"
#include "plugins/ids/events/EventPluginUtils.h"

namespace {
// The debug parameter struct is handled as a flat row of int32_t words, so its size alone sets how
// many switches exist. This holds while the struct has nothing but int32_t fields. kSwitches uses
// words 0 to 4, so the struct must keep at least five.
constexpr int kWords = static_cast<int>(sizeof(EventPluginDebugParam) / sizeof(int32_t));
// Live switch values, one word per field of EventPluginDebugParam, in field order. Static storage
// starts them at zero, so every switch is off until a console command sets it.
// event_plugin_debug_cmd stores whole words, and plugin_debug_input clears one bit of word 1 after
// a frame dump.
std::atomic<int32_t> g_switch[kWords];

// Feeds the help text and nothing else. The dispatcher compares against its own names, so a new
// command needs an entry here as well as a branch or a kSwitches row there.
const char* const kCmdList[EVENT_PLUGIN_DEBUG_CMD_MAX_NUM] = {
    "help", "loglevel", "sys", "version", "time", "param", "input", "feature", "output", ""};

// Strict decimal (an optional sign, digits only); false otherwise.
bool parseDecimal(const char* s, long* out) {
    // A missing argument and an empty one are both refused before strtol sees them.
    if (s == nullptr || *s == '\0') return false;
    // strtol sets errno on overflow but does not clear it on success, so an old error would
    // otherwise make a good number look bad.
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(s, &end, 10);
    // Each test catches a different input: "abc" leaves end at s, "12a" stops at the 'a', and
    // 3000000000 fits a 64-bit long but not an int32_t. On failure *out is left untouched, so the
    // caller's initial value survives.
    if (errno != 0 || end == s || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
    *out = v;
    return true;
}

// Ties a console command to the index of its word in g_switch. The index must match the position
// of the field in EventPluginDebugParam, because plugin_debug_copy hands the words out by
// position.
struct SwitchCmd {
    const char* name;
    int word;
};
// The rows follow the order of the help list, not the order of the words: "param" writes word 2
// and "input" writes word 1. Moving a row is harmless, but changing a number redirects the switch
// to another field.
const SwitchCmd kSwitches[] = {
    {"time", 0}, {"param", 2}, {"input", 1}, {"feature", 3}, {"output", 4}};
}  // namespace

// Gives the caller its own copy of the switches, so a frame can work with fixed values while the
// console changes the live ones. Later commands show up at the next copy.
int32_t plugin_debug_copy(EventPluginDebugParam* debug_param) {
    EP_CHECK(debug_param != nullptr, "(debug_param != NULL)", "plugin_debug_copy", -15);
    auto* words = reinterpret_cast<int32_t*>(debug_param);
    // Each word is loaded atomically, but the loop as a whole is not: a copy made during a command
    // can hold an old word next to a new one. The switches are independent of each other, so
    // relaxed order is enough.
    for (int i = 0; i < kWords; ++i) words[i] = g_switch[i].load(std::memory_order_relaxed);
    return 0;
}

// Returns 0, so a plain "help" counts as success. The dispatcher also calls it for bad input and
// then returns its own error code, ignoring this one.
int32_t cmd_help() {
    for (const char* c : kCmdList)
        ep_print(EP_YELLOW, "[cmd_help]%s support %s \n", EVENT_PLUGIN_MODULE, c);
    ep_print(EP_YELLOW, "[cmd_help]eg: dsp0 Normal debug alg %s help \n", EVENT_PLUGIN_MODULE);
    ep_print(EP_YELLOW, "[cmd_help]eg: dsp0 Normal debug alg %s version \n", EVENT_PLUGIN_MODULE);
    ep_print(EP_YELLOW, "[cmd_help]eg: dsp0 Normal debug alg %s time 1/0 \n", EVENT_PLUGIN_MODULE);
    ep_print(EP_YELLOW, "[cmd_help]eg: echo ivs_0 alg %s time 1/0 /var/ivfDebug \n",
             EVENT_PLUGIN_MODULE);
    return 0;
}

// Takes the command from argv[1] and an optional value from argv[2]; argv[0] and anything after
// the value are ignored. The fixed commands are tried first, then the kSwitches table, and an
// unknown name falls through to the help text and an error.
int32_t event_plugin_debug_cmd(int argc, char** argv) {
    if (argc < 2 || argv == nullptr || argv[1] == nullptr) {
        cmd_help();
        ep_print(EP_RED, "debug cmd argc must >2\n");
        return EVENT_PLUGIN_EPARAM;
    }
    const std::string cmd = argv[1];
    const char* value = argc >= 3 ? argv[2] : nullptr;
    // A missing value and the word "help" are treated alike, so "time" and "time help" both end in
    // the usage lines of that switch.
    const bool noValue = value == nullptr || std::strcmp(value, "help") == 0;
    if (cmd == "help") return cmd_help();
    if (cmd == "loglevel") {
        if (noValue) return EVENT_PLUGIN_EPARAM;
        long level = -1;
        // Accepts whole numbers from 0 to 6. The number test comes first, so the range is checked
        // on a parsed value.
        if (!parseDecimal(value, &level) || level < 0 || level > 6) {
            // The value is parsed again to pick what to show: "9" is a number out of range and is
            // reported as 9, while "abc" is no number and is reported as -1.
            ep_print(EP_RED, "[loglevel]invalid loglevel %ld\n",
                     parseDecimal(value, &level) ? level : -1L);
            return EVENT_PLUGIN_EPARAM;
        }
        ep_print(EP_YELLOW, "[loglevel]******************************\n");
        ep_print(EP_YELLOW, "[loglevel][%s]set loglevel:%ld\n", EVENT_PLUGIN_MODULE, level);
        alg_log_set_level(EVENT_PLUGIN_MODULE, static_cast<int32_t>(level));
        ep_print(EP_YELLOW, "[loglevel]******************************\n");
        return 0;
    }
    if (cmd == "sys") {
        ep_print(EP_YELLOW, "[sys]******************************\n");
        ZVIVS_SDK_DebugPrm prm;
        // Clears the whole struct, padding included, so the system call gets zeros and not
        // leftover stack bytes.
        std::memset(&prm, 0, sizeof(prm));
        EP_CALL("ZVIVS_SDK_Osa_System_Debug(&prm)", ZVIVS_SDK_Osa_System_Debug(&prm));
        ep_print(EP_YELLOW, "[sys]******************************\n");
        return 0;
    }
    if (cmd == "version") {
        ep_print(EP_YELLOW, "[version]******************************\n");
        ep_print(EP_YELLOW,
                 "************BALG_OX_VERSION**************\n%s\n**********************************"
                 "*******\n",
                 balg_ox_version_text());
        ep_print(EP_YELLOW, "[version]******************************\n");
        return 0;
    }
    for (const SwitchCmd& s : kSwitches) {
        if (cmd != s.name) continue;
        long v = 0;
        // No value, "help" and text that is no number all lead to the usage lines and an error,
        // and the switch keeps its old value.
        if (noValue || !parseDecimal(value, &v)) {
            ep_print(EP_YELLOW, "[%s_help]eg: *** alg %s %s help \n", s.name, EVENT_PLUGIN_MODULE,
                     s.name);
            ep_print(EP_YELLOW, "[%s_help]eg: *** alg %s %s 1/0  \n", s.name, EVENT_PLUGIN_MODULE,
                     s.name);
            return EVENT_PLUGIN_EPARAM;
        }
        // Any int32_t is stored, not just the 0 and 1 of the usage text. The input switch needs
        // this because plugin_debug_input reads it as bits: "input 5" turns on the object list (1)
        // and the one-time dump (4).
        g_switch[s.word].store(static_cast<int32_t>(v));
        ep_print(EP_YELLOW, "[%s]******************************\n", s.name);
        ep_print(EP_YELLOW, "[%s][%s]%s_e:%ld\n", s.name, EVENT_PLUGIN_MODULE, s.name, v);
        ep_print(EP_YELLOW, "[%s]******************************\n", s.name);
        return 0;
    }
    // Reached when neither a fixed command nor a switch name matched.
    cmd_help();
    EP_LOGE("please check debug cmd(%d) \n", argc);
    return EVENT_PLUGIN_EPARAM;
}

// Lists the detected objects of one frame. The picture supplies nothing but its width and height,
// printed on every row so that the rectangles can be judged against the image size.
int32_t plugin_debug_print_pipe_od(const zvpipe_output_od_t* od, const zvivs_pic_v2_t* pic) {
    EP_CHECK(od != nullptr && pic != nullptr, "(pipe_od != NULL)",
             "plugin_debug_print_pipe_od input is null", -15);
    ep_print(EP_GREEN,
             "[EventPlugin]-------------------------------------pipe_od_num(%2d)-------------------"
             "------------------"
             "--\n",
             od->num);
    // The pointer is part of the loop condition, so a positive count with a null array prints the
    // two banners and no rows.
    for (int32_t i = 0; i < od->num && od->obj != nullptr; ++i) {
        const zvpipe_od_obj_t& o = od->obj[i];
        ep_print(EP_GREEN,
                 "[EventPlugin]detect_id:%2d bold_type:%d sub_type:%d rect[(%4d,%4d),(%4d,%4d)] "
                 "img(%d,%d)\n",
                 o.detect_id, o.type, o.sub_type, o.rect.ul.x, o.rect.ul.y, o.rect.lr.x,
                 o.rect.lr.y, pic->width, pic->height);
    }
    ep_print(EP_GREEN,
             "[EventPlugin]-------------------------------------pipe_od_num_end--------------------"
             "----------------"
             "---\n");
    return 0;
}

// Draws a one-pixel white outline per object straight into the luma plane. Rows must lie exactly
// width bytes apart, as there is no stride parameter; save_data_by_color_space meets this by
// packing the picture first. Chroma is not touched, so the colour around a line stays as it was.
int32_t draw_alarm_rect(uint8_t* luma, int32_t width, int32_t height,
                        const zvpipe_output_od_t* od) {
    EP_CHECK(od != nullptr, "(pipe_od!=NULL)", "draw_alarm_rect output is null", -15);
    EP_CHECK(luma != nullptr && width > 0 && height > 0, "(image!=NULL)",
             "draw_alarm_rect image is null", -15);
    for (int32_t i = 0; i < od->num && od->obj != nullptr; ++i) {
        const zvivs_rect_tag& r = od->obj[i].rect;
        // The number printed is the position in the array, not the object's detect_id.
        std::printf("target ID:%d: rect:[[%d,%d],[%d,%d]]\n", i, r.ul.x, r.ul.y, r.lr.x, r.lr.y);
        auto clamp = [](int32_t v, int32_t lo, int32_t hi) {
            return v < lo ? lo : (v > hi ? hi : v);
        };
        // The corners are pulled into the image before they are used as indexes. With a width of
        // 640, an x range of -5 to 700 becomes 0 to 639.
        const int32_t x0 = clamp(r.ul.x, 0, width - 1);
        const int32_t y0 = clamp(r.ul.y, 0, height - 1);
        // The lower bound is x0 and not 0, so the right edge cannot end up left of the left edge.
        // A rectangle with x from 100 to 50 shrinks to the single column 100, and the loops below
        // still run at least once.
        const int32_t x1 = clamp(r.lr.x, x0, width - 1);
        const int32_t y1 = clamp(r.lr.y, y0, height - 1);
        for (int32_t x = x0; x <= x1; ++x) {
            // The cast comes before the multiplication so that the offset is computed in size_t
            // and cannot overflow an int32_t on a large picture.
            luma[static_cast<size_t>(y0) * width + x] = 255;
            luma[static_cast<size_t>(y1) * width + x] = 255;
        }
        // Left and right edges. The corner pixels were already set by the horizontal loop and get
        // the same value again.
        for (int32_t y = y0; y <= y1; ++y) {
            luma[static_cast<size_t>(y) * width + x0] = 255;
            luma[static_cast<size_t>(y) * width + x1] = 255;
        }
    }
    return 0;
}

namespace {
// Copies rows of `row_bytes` from a plane with `stride` bytes between rows.
bool copyRows(uint8_t* dst, const void* plane, int32_t rows, int32_t row_bytes, int32_t stride) {
    // False means the plane is missing and dst was not written. The callers chain their copies
    // with &&, so the first missing plane stops the rest.
    if (plane == nullptr) return false;
    // A stride below the row length, zero included, cannot be real, so the rows are taken to be
    // packed without gaps.
    if (stride < row_bytes) stride = row_bytes;
    const auto* src = static_cast<const uint8_t*>(plane);
    // The padding at the end of each source row is dropped. With 640 bytes per row and a stride of
    // 704, row 2 is read at 1408 and written at 1280.
    for (int32_t y = 0; y < rows; ++y)
        std::memcpy(dst + static_cast<size_t>(y) * row_bytes, src + static_cast<size_t>(y) * stride,
                    static_cast<size_t>(row_bytes));
    return true;
}

// Returns true only if every byte was written. After a failed write the file stays behind with the
// bytes that made it.
bool writeFile(const std::string& path, const uint8_t* data, size_t bytes) {
    // O_TRUNC replaces an earlier dump of the same name, and O_NOFOLLOW makes the open fail if the
    // last part of the path is a symbolic link. Mode 0600 keeps a newly created camera picture
    // readable by its owner alone, and O_CLOEXEC keeps the descriptor out of programs started with
    // exec.
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    // write may take fewer bytes than it is given, so the loop goes on from the count already
    // done.
    while (done < bytes) {
        const ssize_t n = ::write(fd, data + done, bytes - done);
        // A signal that interrupts the call before any byte is written is no failure; the same
        // piece is tried again. Other errors, and a write of zero bytes, end the loop.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    return done == bytes;
}
}  // namespace

// Packs the picture into buffer as luma followed by interleaved chroma, draws the object outlines
// on that copy and writes it to a file. The buffer must hold width * height * 3 / 2 bytes, and
// both dimensions must be positive and even; debug_save_event_plugin_input checks this and does
// the allocation.
int32_t save_data_by_color_space(const zvivs_pic_v2_t* pic, uint8_t* buffer, int32_t cs,
                                 const zvpipe_output_od_t* od) {
    EP_CHECK(pic != nullptr && buffer != nullptr, "(image!=NULL)", "image is null", -15);
    const int32_t w = pic->width;
    const int32_t h = pic->height;
    // Size of the packed luma plane and also the offset at which chroma starts. For 640x480 that
    // is 307200, followed by 153600 bytes of chroma.
    const size_t luma = static_cast<size_t>(w) * h;
    // A picture without its own chroma stride is read with the luma stride.
    const int32_t uvStride = pic->uv_stride > 0 ? pic->uv_stride : pic->stride;
    bool ok = false;
    // Both of these formats keep chroma in one interleaved plane of h / 2 rows with w bytes each.
    // The bytes are copied in the order they arrive, without swapping the two components.
    if (cs == 12 || cs == 15) {
        ok = copyRows(buffer, pic->buffer_addr1.addr1, h, w, pic->stride) &&
             copyRows(buffer + luma, pic->buffer_addr1.addr2, h / 2, w, uvStride);
    } else if (cs == 0) {
        // Planar chroma is interleaved (U, V) so the file has the layout its name says.
        std::vector<uint8_t> u(luma / 4), v(luma / 4);
        // The two chroma planes go to temporary vectors first, as they have to be merged byte by
        // byte. For 640x480 each has 240 rows of 320 bytes, 76800 in all.
        ok = copyRows(buffer, pic->buffer_addr1.addr1, h, w, pic->stride) &&
             copyRows(u.data(), pic->buffer_addr1.addr2, h / 2, w / 2, uvStride) &&
             copyRows(v.data(), pic->buffer_addr1.addr3, h / 2, w / 2, uvStride);
        // The loop is skipped if a plane was missing. Otherwise sample i of U lands on the even
        // chroma offset 2 * i and sample i of V on the odd one after it, which fills the luma / 2
        // bytes exactly.
        for (size_t i = 0; ok && i < luma / 4; ++i) {
            buffer[luma + 2 * i] = u[i];
            buffer[luma + 2 * i + 1] = v[i];
        }
    } else {
        EP_LOGE(
            "[balg_tba]This color_space(%d) not in  [ZVIVS_COLORSPACE_I420, ZVIVS_COLORSPACE_NV12, "
            "ZVIVS_COLORSPACE_I420]\n",
            cs);
        return EVENT_PLUGIN_ECOLOR;
    }
    EP_CHECK(ok, "(plane != NULL)", "save_data_by_color_space plane is null", -15);
    // Must run after the copy and before the write. Drawing on the packed copy leaves the caller's
    // picture unchanged, and it gives draw_alarm_rect the gapless rows it expects.
    EP_CALL("draw_alarm_rect(temp_data, width, height, pipe_od)",
            draw_alarm_rect(buffer, w, h, od));
    char name[128];
    // The running number is a constant 0, so the name depends on the resolution alone: a second
    // 640x480 dump uses balg_alarm_000000_640x480.nv12 again and replaces the first.
    std::snprintf(name, sizeof(name), "/tmp/balg_alarm_%06d_%dx%d.nv12", 0, w, h);
    const std::string path = kv::cameraPath(name);
    ep_print(EP_YELLOW, "[balg_tba]save_name:%s\n", path.c_str());
    if (!writeFile(path, buffer, luma * 3 / 2)) {
        EP_LOGE("%s return error! code:%d\n",
                "save_bin(temp_data, width*height*3*sizeof(ivs_uint8_t) /2, save_name)", -1);
        return EVENT_PLUGIN_EFAIL;
    }
    return 0;
}

// Checks size and format, allocates the buffer and lets save_data_by_color_space do the work. An
// unsuitable picture or a failed save is logged and still gives 0, so a debug dump does not turn
// into an error of the plugin.
int32_t debug_save_event_plugin_input(const zvivs_pic_v2_t* pic, const zvpipe_output_od_t* od) {
    EP_CHECK(pic != nullptr, "(image!=NULL)", "image is null", -15);
    // Width must be a multiple of 32 and height must be even. 1920x1080 passes; a width of 720 is
    // refused because 720 % 32 is 16. The even height also lets the chroma rows be halved without
    // a remainder.
    if (pic->width <= 0 || pic->height <= 0 || pic->width % 32 != 0 || pic->height % 2 != 0) {
        EP_LOGE("[balg_tba]This strange resolution(%dx%d) not worth taking any chances\n",
                pic->width, pic->height);
        return 0;
    }
    const int32_t cs = pic->color_space;
    // Repeats the format test of save_data_by_color_space so that an unsupported picture is turned
    // away before the buffer is allocated.
    if (cs != 0 && cs != 12 && cs != 15) {
        EP_LOGE(
            "[balg_tba]This color_space(%d) not in  [ZVIVS_COLORSPACE_I420, ZVIVS_COLORSPACE_NV12, "
            "ZVIVS_COLORSPACE_I420]\n",
            cs);
        return 0;
    }
    // Room for luma plus half as much chroma, 3110400 bytes at 1920x1080. The vector owns the
    // memory and frees it on return, whatever the save reports.
    std::vector<uint8_t> buffer(static_cast<size_t>(pic->width) * pic->height * 3 / 2, 0);
    const int32_t ret = save_data_by_color_space(pic, buffer.data(), cs, od);
    if (ret != 0)
        EP_LOGE(" %s failed. %s\n", "(ret == ZVIVS_OK)", "save_data_by_color_space error");
    else
        ep_print(EP_YELLOW, "[balg_tba]save ok\n");
    return 0;
}

// Puts a start and an end banner around the dump. The object list may be null here, in which case
// the start banner shows a count of 0.
int32_t plugin_utils_debug_save_plugin_input(const zvivs_pic_v2_t* pic,
                                             const zvpipe_output_od_t* od) {
    ep_print(EP_GREEN,
             "[EventPlugin]-------------------------------------pipe_od_num(%2d)-------------------"
             "--------"
             "------------\n",
             od != nullptr ? od->num : 0);
    EP_CALL("debug_save_event_plugin_input(pic_v2, pipe_od)",
            debug_save_event_plugin_input(pic, od));
    ep_print(EP_GREEN,
             "[EventPlugin]------------------------plugin_utils_debug_save_plugin_input_end--------"
             "-------------------\n");
    return 0;
}

// Reads input_e as a set of bits: 1 lists the objects, 2 prints the rules, 4 dumps the picture to
// a file. A value of 7 does all three in that order. The results of the helpers are not passed on,
// and the function returns 0.
int32_t plugin_debug_input(const zvpipe_output_od_t* od, const zvivs_pic_v2_t* pic,
                           const zvivs_rule_setrule_t* rules, int32_t input_e) {
    if (input_e == 0) return 0;
    if (input_e & 1) plugin_debug_print_pipe_od(od, pic);
    if ((input_e & 2) && rules != nullptr) plugin_utils_print_rules(rules->rule, rules->num);
    // This tests the caller's value, which can be older than the live switch, so the live word is
    // checked as well before anything is saved.
    if (input_e & 4) {
        // Only the first frame that gets here makes the dump.
        const int32_t before = g_switch[1].fetch_and(~4);
        // fetch_and returns the value from before the clearing. If two threads arrive with bit 4
        // in their copies, just one of them still finds it set and saves. After "input 5" the live
        // word drops to 1, so the object list goes on while the dump waits for a new command.
        if (before & 4) plugin_utils_debug_save_plugin_input(pic, od);
    }
    return 0;
}

// Prints one row per object and, where an object carries an attribute of type 152, a further line
// or two about that attribute.
int32_t print_obj_info_red_color(const zvivs_pub_obj_info_t* objs, int32_t count) {
    EP_CHECK(objs != nullptr, "(p_obj_info != NULL)", "print_obj_info result p_obj_info is null",
             -15);
    ep_print(EP_RED,
             "[pub_info]-------------------------------------print_obj_info(%d)--------------------"
             "---------"
             "----------\n",
             count);
    for (int32_t i = 0; i < count; ++i) {
        const zvivs_pub_obj_info_t& o = objs[i];
        ep_print(EP_RED,
                 "[pub_info]id=%d  rect[(%6d,%6d) (%6d,%6d)], state=%2d type=%2d sub_type=%2d "
                 "conf=%d,  attr_num=%d \n",
                 o.id, o.rect[0], o.rect[1], o.rect[2], o.rect[3], o.state, o.type, o.sub_type,
                 o.conf, o.attr_num);
        // Bounded by the object's own count and by the capacity of attr_data, so an oversized
        // count cannot run past the array.
        for (int32_t a = 0; a < o.attr_num && a < ZVIVS_OBJ_ATTR_MAX; ++a) {
            const zvivs_obj_attr_t* attr = o.attr_data[a];
            if (attr == nullptr || attr->attrType != 152) continue;
            // The attribute is read by byte offset: id at 8, data type at 12, pointer at 16, count
            // at 24. This needs 8-byte pointers, since the pointer has to fill bytes 16 to 23.
            // memcpy puts no demand on the alignment of the last three.
            const auto* base = reinterpret_cast<const uint8_t*>(attr);
            int32_t dataType = 0, dataNr = 0;
            const zvivs_pub_obj_info_t* nested = nullptr;
            std::memcpy(&dataType, base + 12, 4);
            std::memcpy(&nested, base + 16, sizeof(nested));
            std::memcpy(&dataNr, base + 24, 4);
            ep_print(EP_GREEN, "[pub_info]custom id: %d, data type: %d, data_nr: %d\n",
                     static_cast<int32_t>(*reinterpret_cast<const uint32_t*>(base + 8)), dataType,
                     dataNr);
            // The pointer is followed as an object record only for data type 4097 with a positive
            // count. Even then just the first nested object is shown.
            if (nested != nullptr && dataNr > 0 && dataType == 4097)
                ep_print(EP_GREEN, "[pub_info]id: %d, type: %d, sub_type: %d, attr_num: %d\n",
                         nested->id, nested->type, nested->sub_type, nested->attr_num);
            // One attribute of type 152 per object is enough; later ones are not looked at.
            break;
        }
    }
    ep_print(EP_RED,
             "[pub_info]---------------------------------------------------------------------------"
             "------------"
             "------\n");
    return 0;
}

// Prints the objects behind every alert of a result. The objects come from the extended list if
// there is one, otherwise from the single inline entry.
int32_t plugin_debug_alert_obj_info(const zvivs_alert_info_t* alerts, int32_t alert_nr,
                                    int32_t output_e) {
    // Stands before the null check, so with the switch off a null alert list is accepted without
    // complaint.
    if (output_e == 0) return 0;
    EP_CHECK(alerts != nullptr, "(alert_info_ptr != NULL)",
             "plugin_debug_alert_obj_info result p_obj_info is null", -15);
    ep_print(EP_GREEN,
             "[alert_info][%s]----------------------plugin_debug_alert_obj_info(%d)----------------"
             "------\n",
             get_time_string(), alert_nr);
    for (int32_t j = 0; j < alert_nr; ++j) {
        const zvivs_alert_info_t& a = alerts[j];
        // Just the first function record of the alert is used. If it is null, type and state are
        // both shown as 0.
        const auto* func = static_cast<const zvivs_iaa_func_head_t*>(a.function_info_ptr[0]);
        const int32_t funcType = func != nullptr ? static_cast<int32_t>(func->func_type) : 0;
        // For type 65543 a fixed state is printed and the status field of the record is not read.
        const int32_t state = funcType == 65543
                                  ? 4194304
                                  : (func != nullptr ? static_cast<int32_t>(func->status) : 0);
        // The extended list wins even if obj_nr is also set. Its entries are pointers to single
        // objects, so each is printed on its own with a count of 1.
        if (a.obj_nr_ext > 0 && a.obj_info_ext != nullptr) {
            for (int32_t k = 0; k < a.obj_nr_ext; ++k) {
                ep_print(EP_RED,
                         "[alert_info_multi]is_alert:%d, RULE_STRUCT_TYPE:%d alarm_state:%d\n",
                         static_cast<int32_t>(a.alarm), funcType, state);
                EP_CALL("print_obj_info_red_color(p_obj_info, 1)",
                        print_obj_info_red_color(a.obj_info_ext[k], 1));
            }
        } else if (a.obj_nr == 1) {
            ep_print(EP_RED, "[alert_info_sigle]is_alert:%d, RULE_STRUCT_TYPE:%d alarm_state:%d\n",
                     static_cast<int32_t>(a.alarm), funcType, state);
            EP_CALL("print_obj_info_red_color(p_obj_info, alert_info_ptr[j].obj_nr)",
                    print_obj_info_red_color(a.obj_info[0], 1));
        } else {
            // Reached without a usable extended list when obj_nr is anything but 1, for example 0,
            // or 3 with obj_nr_ext 0. The counts are logged and the loop goes on with the next
            // alert.
            EP_LOGW(
                "something must bu wrong plugin_debug_alert_obj_info alert_nr:%d obr_nr:%d, "
                "obr_nr_ext:%d\n",
                alert_nr, a.obj_nr, a.obj_nr_ext);
        }
    }
    ep_print(EP_GREEN,
             "[alert_info]-------------------------------------------------------------------------"
             "---------"
             "--------------\n");
    return 0;
}

// ---- rule printer ----------------------------------------------------------------------------

const char* plugin_utils_rule_type_name(uint32_t t) {
    // Indexed by the rule type number, so the order matters: plugin_utils_print_base relies on the
    // same numbers for line (0), region (1) and fence (3).
    static const char* const names[] = {"LINE",   "REGION", "TRAFFIC", "FENSE", "CAMERA", "AUDIO",
                                        "PCOUNT", "ATM",    "REGIONS", "ITS",   "RV",     "PARK"};
    // The type is unsigned, so one upper bound covers every bad value. The 12 has to grow along
    // with the table.
    return t < 12 ? names[t] : "NAN";
}

// The position is compared as a whole number, not bit by bit. A sum such as 3 matches no case and
// comes out as "NAN".
const char* plugin_utils_alarm_pos_name(uint32_t p) {
    switch (p) {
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

namespace {
// One known function type: the number found in a record and the text printed for it.
struct FuncName {
    uint32_t code;
    const char* name;
    const char* record;
};
// The list decides which function types the rule printer accepts. A new type needs a row here, and
// also a place in standardHead or sizeFilterOf and a case in viewOf if its size filter and own
// columns are to be shown.
const FuncName kFuncNames[] = {
    {65537, "ZVIVS_IAA_FUNC_TYPE_ALERT_LINE_DETECTION", "p_line_func"},
    {65538, "ZVIVS_IAA_FUNC_TYPE_ALERT_REGION_DETECTION", "p_region_func"},
    {65539, "ZVIVS_IAA_FUNC_TYPE_OBJECT_SURVEILLANCE", "p_obj_surve_func"},
    {65540, "ZVIVS_IAA_FUNC_TYPE_REVERSE_MOVE_DETETION", "p_rev_move_func"},
    {65541, "ZVIVS_IAA_FUNC_TYPE_EXCEPTION_RUN_DETECTION", "p_excep_run_func"},
    {65542, "ZVIVS_IAA_FUNC_TYPE_SUSPICIOUS_HUMAN_DETECTION", "p_suspicious_func"},
    {65543, "ZVIVS_IAA_FUNC_TYPE_RIOTER_DETECTION", "p_rioter_func"},
    {65547, "ZVIVS_IAA_FUNC_TYPE_FENSE_THROUGH_DETECTION", "p_fense_through_func"},
    {65561, "ZVIVS_IAA_FUNC_TYPE_STALL_DETECTION", "p_stall"},
    {65562, "ZVIVS_IAA_FUNC_TYPE_OBJECT_RIOTER_DETECTION", "p_obj_rioter_func"},
    {65569, "ZVIVS_IAA_FUNC_TYPE_SHOP_FRONT_OBJECT", "p_shop_front_object"},
    {65570, "ZVIVS_IAA_FUNC_TYPE_SHOP_OPERATION_DETECTION", "p_shop_operation_detection"},
    {65571, "ZVIVS_IAA_FUNC_TYPE_GARBAGECAN_DETECTION", "p_garbagecan_detection"},
    {65572, "ZVIVS_IAA_FUNC_TYPE_GARBAGE_DETECTION", "p_garbage_detection"},
    {65573, "ZVIVS_IAA_FUNC_TYPE_UMBRELLA_DETECTION", "p_umbrella_detection"},
    {65574, "ZVIVS_IAA_FUNC_TYPE_OUTDOOR_ADVERSTING_DETECTION", "p_outdoor_adversting_detection"},
    {65575, "ZVIVS_IAA_FUNC_TYPE_HUDDLE_MATERIAL_DETECTION", "p_huddle_material_detection"},
    {65576, "ZVIVS_IAA_FUNC_TYPE_STREET_SUNCURE_DETECTION", "p_street_suncure_detection"},
    {65577, "ZVIVS_IAA_FUNC_TYPE_ILLEGAL_PARKING_DETECTION", "p_illegal_parking"},
    {65589, "ZVIVS_IAA_FUNC_TYPE_LINE_COUNT", "p_line_count_func"},
    {65609, "ZVIVS_IAA_FUNC_TYPE_MOVE_DETECTION", "p_smd_func"},
    {65610, "ZVIVS_IAA_FUNC_TYPE_REGION_ASSOCIATED_OBJ_DETECTION", "p_reg_ass_func"},
    {65625, "ZVIVS_IAA_FUNC_TYPE_TRAFFIC_JAM_DETECTION", "p_traffic_jam"},
    {65632, "ZVIVS_IAA_FUNC_TYPE_TRAFFIC_STATISTICS", "p_traffic_statistics"},
    {65639, "ZVIVS_IAA_FUNC_TYPE_SMART_ELEVATOR", "p_smrt_elev_func"},
    {65640, "ZVIVS_IAA_FUNC_TYPE_OCCUPY_FIRE_PASSAGE", "p_occu_fire_passg_func"},
    {65652, "ZVIVS_IAA_FUNC_TYPE_IN_REGION_OBJECT_NUM", "p_region_objnum_func"},
    {65656, "ZVIVS_IAA_FUNC_TYPE_TOUCH_ELECTROSTATIC_BALL", "p_touch_ball"},
    {65681, "ZVIVS_IAA_FUNC_TYPE_COMMON_REGION_RULE", "p_common_region_rule"},
    {65697, "ZVIVS_IAA_FUNC_TYPE_VLM_RULE", "p_iaa_vlm"},
};
// The result points into the static table, so it stays valid for good and must not be freed. An
// unknown code gives null.
const FuncName* findFunc(uint32_t code) {
    for (const FuncName& f : kFuncNames)
        if (f.code == code) return &f;
    return nullptr;
}
// Function types whose record starts with the standard head (iaa_type at 20, size filter at 24).
bool standardHead(uint32_t t) {
    // Decides whether a record may be read through zvivs_iaa_std_func_head_t, both for its
    // iaa_type and for its size filter. A type listed here by mistake would have unrelated bytes
    // printed as those fields, so 65543, 65561, 65562 and 65610 are left out.
    return (t >= 65537 && t <= 65542) || t == 65547 || t == 65577 || t == 65589 || t == 65609 ||
           t == 65625 || t == 65632 || t == 65639 || t == 65640 || t == 65652 || t == 65656;
}
// The size filter of a function record, or null where the type has none (65543, 65561, 65610)
// or the VLM record points to none.
const zvivs_iaa_size_filter_t* sizeFilterOf(uint32_t t, const void* rec) {
    // The returned address lies inside the record, so it is valid just as long as the record is.
    // The type number alone picks the cast; nothing in the record confirms it.
    if (standardHead(t)) return &static_cast<const zvivs_iaa_std_func_head_t*>(rec)->size_filter;
    if (t == 65562)
        return &static_cast<const zvivs_funcfg_iaa_object_rioter_detect_t*>(rec)->size_filter;
    // Eight consecutive types share one head, which differs from the standard one.
    if (t >= 65569 && t <= 65576)
        return &static_cast<const zvivs_iaa_shop_func_head_t*>(rec)->size_filter;
    if (t == 65681) return &static_cast<const zvivs_funcfg_iaa_common_region_t*>(rec)->size_filter;
    // Here the record holds a pointer to the filter instead of the filter itself, so the result
    // can be null even though the type is known.
    if (t == ZVIVS_IAA_FUNC_TYPE_VLM_RULE_CODE)
        return static_cast<const zvivs_iaa_size_filter_t*>(
            static_cast<const zvivs_iaa_vlm_func_t*>(rec)->size_filter);
    return nullptr;
}
}  // namespace

// Gives null for an unknown type, unlike the rule type and position names, which fall back to
// "NAN". Test the result before printing it.
const char* plugin_utils_func_type_name(uint32_t t) {
    const FuncName* f = findFunc(t);
    return f != nullptr ? f->name : nullptr;
}

int32_t plugin_utils_print_points(const zvivs_point_t* points, uint32_t count, const char* name) {
    // A shape needs two points at least, and 30 is the upper limit. The count is unsigned, so a
    // negative number passed in turns into a huge one and is refused too.
    EP_CHECK(count > 1 && count <= 30, "(point_nr >1 && point_nr <= 30)", "point_nr must bu [2,30]",
             -15);
    EP_CHECK(points != nullptr, "(points != NULL)", "plugin_utils_print_points points is null",
             -15);
    ep_print(EP_GREEN, "BASE INFO %6s\n", name != nullptr ? name : "");
    // Ten points go on a pair of lines, one with indexes and one with coordinates. 23 points give
    // three pairs: 0 to 9, 10 to 19 and 20 to 22.
    for (uint32_t g = 0; g < count; g += 10) {
        std::string idx = "|index|", coor = "| coor|";
        char cell[32];
        for (uint32_t i = g; i < count && i < g + 10; ++i) {
            std::snprintf(cell, sizeof(cell), "%10u|", i);
            idx += cell;
            // Five digits, a comma and four digits make ten characters, the same as the index cell
            // above, which keeps the two lines aligned.
            std::snprintf(cell, sizeof(cell), "%5d,%4d|", points[i].x, points[i].y);
            coor += cell;
        }
        ep_print(EP_GREEN, "%s\n", idx.c_str());
        ep_print(EP_GREEN, "%s\n", coor.c_str());
    }
    return 0;
}

// Casts the base record according to rule_type, so the two must belong together. Lines, regions
// and fences are supported.
int32_t plugin_utils_print_base(const void* base, int32_t rule_type) {
    EP_CHECK(base != nullptr, "(p_src != NULL)", "print_rule_func_info pSrc is NUll", -15);
    // Lines and regions are read through the same struct; they differ in the label only. A bad
    // point count costs the table but does not change the result.
    if (rule_type == 0 || rule_type == 1) {
        const auto* b = static_cast<const zvivs_alert_line_info_t*>(base);
        plugin_utils_print_points(b->alert_line.points, b->alert_line.point_num,
                                  rule_type == 0 ? "LINE" : "REGION");
        return 0;
    }
    if (rule_type == 3) {
        // A fence consists of two lines, printed one after the other, each with its own point
        // count.
        const auto* b = static_cast<const zvivs_iaa_alert_fense_info_t*>(base);
        plugin_utils_print_points(b->above_line.points, b->above_line.point_num, "ABOVE");
        plugin_utils_print_points(b->below_line.points, b->below_line.point_num, "BELOW");
        return 0;
    }
    EP_LOGE("%s rule_type un support zvivs_iaa_func_type_t(%d) :\n", "plugin_utils_print_base",
            rule_type);
    return EVENT_PLUGIN_ERULETYPE;
}

// A rule without extension data is normal, so a null pointer or an empty list is logged as
// information and returns 0.
int32_t plugin_utils_print_func_ext(const zvivs_rule_func_ext_info_t* ext) {
    if (ext == nullptr || ext->db_num == 0 || ext->db_info == nullptr) {
        EP_LOGI("func_ext is null or db_num is 0\n");
        return 0;
    }
    ep_print(EP_GREEN, "FUNC EXT DB NUM %02d\n", ext->db_num);
    ep_print(EP_GREEN, "|     db_id|   db_type| db_thresh|db_objtype|\n");
    // The rows stop at EP_EXT_ENTRY_MAX, while the header line above shows the full db_num. A
    // larger number there means that rows were left out.
    for (int32_t i = 0; i < ext->db_num && i < EP_EXT_ENTRY_MAX; ++i)
        ep_print(EP_GREEN, "|%10d|%10d|%10d|%10d|\n", ext->db_info[i].db_id,
                 ext->db_info[i].db_type, ext->db_info[i].db_thresh, ext->db_info[i].db_objtype);
    return 0;
}

int32_t plugin_utils_print_group_size(int32_t count, const zvivs_filter_group_t* groups,
                                      const char* name) {
    EP_CHECK(groups != nullptr, "(groups != NULL)", "plugin_utils_print_group_size groups is null",
             -15);
    ep_print(EP_GREEN, "%s\n", name != nullptr ? name : "");
    ep_print(EP_GREEN, "|max_size rect(ul,            lr)|min_size rect(ul,            lr)|\n");
    // At most three groups are printed, whatever the count says.
    for (int32_t i = 0; i < count && i < 3; ++i) {
        const zvivs_filter_group_t& g = groups[i];
        ep_print(EP_GREEN, "|(%6d,%6d) (%6d,%6d)|(%6d,%6d) (%6d,%6d)|\n", g.max_size.ul.x,
                 g.max_size.ul.y, g.max_size.lr.x, g.max_size.lr.y, g.min_size.ul.x,
                 g.min_size.ul.y, g.min_size.lr.x, g.min_size.lr.y);
    }
    return 0;
}

// Prints the base values of the filter in one row, then the two group tables, by width and height
// and by area.
int32_t plugin_utils_print_size_filter(const zvivs_iaa_size_filter_t* f) {
    EP_CHECK(f != nullptr, "(size_filter != NULL)",
             "plugin_utils_print_size_filter size_filter is null", -15);
    ep_print(EP_GREEN, "IAA SIZE FILTER\n");
    ep_print(EP_GREEN,
             "|      mode|    method|    rect(ul,        lr)| area(min,     max)| ratio(min,      "
             "max)|coupl_size|"
             "     gp_nr|gp_area_nr|\n");
    ep_print(EP_GREEN, "|%10d|%10d|(%4d,%4d) (%4d,%4d)|(%8d,%8d)|(%8d,%9d)|%10d|%10d|%10d|\n",
             f->mode, f->method, f->filter_rect.ul.x, f->filter_rect.ul.y, f->filter_rect.lr.x,
             f->filter_rect.lr.y, f->filter_area.min, f->filter_area.max, f->filter_ratio.min,
             f->filter_ratio.max, f->coupled_size_filtering, f->filter_group_num,
             f->filter_group_num_area);
    // The group tables appear only for a count other than zero, so a filter without groups ends
    // after its base row.
    if (f->filter_group_num != 0)
        plugin_utils_print_group_size(f->filter_group_num, f->filter_group, "group_wh");
    if (f->filter_group_num_area != 0)
        plugin_utils_print_group_size(f->filter_group_num_area, f->filter_group_area, "group_area");
    return 0;
}

int32_t plugin_utils_print_ext_types(const int32_t* values, int32_t count) {
    EP_CHECK(values != nullptr, "(values != NULL)", "plugin_utils_print_ext_types values is null",
             -15);
    std::string idx = "|  type_idx|", val = "|  ext_type|";
    char cell[32];
    // Index and value lines are built side by side from cells of equal width, so they line up. At
    // most ten values are shown.
    for (int32_t i = 0; i < count && i < 10; ++i) {
        std::snprintf(cell, sizeof(cell), "%6d|", i);
        idx += cell;
        std::snprintf(cell, sizeof(cell), "%6d|", values[i]);
        val += cell;
    }
    ep_print(EP_GREEN, "%s\n%s\n", idx.c_str(), val.c_str());
    return 0;
}

namespace {
// What the rule printer shows of the function records whose layout is known here: sensitivity,
// extended types and the type's own columns.
struct FuncView {
    int32_t sensity = -1;  // -1: the type has none ("NAN")
    // -1 means that the type has no extended types and prints "NAN". 0 means that it has the field
    // but no entries, which prints 0 and no table.
    int32_t ext_nr = -1;
    // Borrowed from the function record, not owned, so a view must not outlive the record it was
    // made from.
    const int32_t* ext = nullptr;
    // Set together with row, and with cells of the same width. An empty heading tells the printer
    // that the type has no columns of its own.
    std::string heading;
    std::string row;
};

// Builds one table row: {5, 60} becomes "|         5|        60|". The headings used with it need
// cells of ten characters to line up. The longest int32_t takes 11 characters, so a cell of 16 has
// room for it, the bar and the terminator.
std::string cells(std::initializer_list<int32_t> values) {
    std::string out = "|";
    char cell[16];
    for (int32_t v : values) {
        std::snprintf(cell, sizeof cell, "%10d|", v);
        out += cell;
    }
    return out;
}

// The records that carry extended object types keep them in the same named fields.
template <class F>
void withExt(FuncView& v, const F* f) {
    // Works for any record that has these three field names, wherever they lie in it. The array
    // pointer refers to the record itself; nothing is copied.
    v.sensity = f->sensity;
    v.ext_nr = f->ext_typ_nr;
    v.ext = f->ext_type;
}

// The alarm-time and object-count columns of the alert-region and move-detection records.
template <class F>
void regionColumns(FuncView& v, const F* f) {
    withExt(v, f);
    v.heading = "|thresh_sec|repeat_sec|every_flag|min_obj_nr|max_obj_nr|";
    v.row = cells({f->thresh_sec, f->repeat_sec, f->every_flag, f->min_obj_nr, f->max_obj_nr});
}

// Chooses the record's struct by type and gathers what the rule printer shows beyond the common
// columns. A type without a case keeps the defaults, so its sensitivity and extended count come
// out as "NAN" and no extra table follows.
FuncView viewOf(uint32_t type, const void* rec) {
    FuncView v;
    switch (type) {
        case 65537:
        case 65547: {
            // Both types are read through the fence-through struct, which holds as long as their
            // records keep sensity and the extended types in the same place.
            const auto* f = static_cast<const zvivs_funcfg_iaa_fense_through_t*>(rec);
            withExt(v, f);
            break;
        }
        case 65538: {
            regionColumns(v, static_cast<const zvivs_funcfg_iaa_alert_region_t*>(rec));
            break;
        }
        case 65609: {
            regionColumns(v, static_cast<const zvivs_funcfg_iaa_move_detection_t*>(rec));
            break;
        }
        case 65539: {
            const auto* f = static_cast<const zvivs_funcfg_iaa_object_surveillance_t*>(rec);
            withExt(v, f);
            v.heading = "|thresh_sec|repeat_sec|every_flag| rel_human|  last_sec|";
            v.row = cells({f->thresh_sec, f->repeat_sec, f->every_flag, f->rel_human, f->last_sec});
            break;
        }
        case 65540: {
            const auto* f = static_cast<const zvivs_funcfg_iaa_reverse_move_t*>(rec);
            v.sensity = f->sensity;
            v.heading = "|thresh_sec|repeat_sec|     start|       end|";
            char row[96];
            // The two points do not fit the cells helper, so the row is formatted by hand. With 11
            // characters for each of the six numbers it takes 77 characters, within the 96 of the
            // buffer.
            std::snprintf(row, sizeof row, "|%10d|%10d|(%4d,%4d)|(%4d,%4d)|", f->thresh_sec,
                          f->repeat_sec, f->start.x, f->start.y, f->end.x, f->end.y);
            v.row = row;
            break;
        }
        case 65541: {
            const auto* f = static_cast<const zvivs_funcfg_iaa_exception_run_t*>(rec);
            v.sensity = f->sensity;
            v.heading = "|thresh_sec|repeat_sec| alarm_spe|";
            v.row = cells({f->thresh_sec, f->repeat_sec, f->alarm_spe});
            break;
        }
        case 65542: {
            const auto* f = static_cast<const zvivs_funcfg_iaa_suspicious_human_t*>(rec);
            withExt(v, f);
            v.heading = "|thresh_sec|repeat_sec|    obj_nr|every_flag|";
            v.row = cells({f->thresh_sec, f->repeat_sec, f->obj_nr, f->every_flag});
            break;
        }
        case 65543: {
            const auto* f = static_cast<const zvivs_funcfg_iaa_rioter_detect_t*>(rec);
            v.sensity = f->sensity;
            v.heading = "|thresh_sec|repeat_sec|   min_reg(ul,      lr)|";
            char row[96];
            // The same widths as the reverse-move row, but this record uses other names for its
            // alarm times, and the two points form a rectangle.
            std::snprintf(row, sizeof row, "|%10d|%10d|(%4d,%4d) (%4d,%4d)|",
                          f->alarm_threshold_second, f->repeat_alarm_second,
                          f->min_detect_region.ul.x, f->min_detect_region.ul.y,
                          f->min_detect_region.lr.x, f->min_detect_region.lr.y);
            v.row = row;
            break;
        }
        case 65562: {
            const auto* f = static_cast<const zvivs_funcfg_iaa_object_rioter_detect_t*>(rec);
            v.sensity = f->sensity;
            v.heading = "|thresh_sec|repeat_sec|every_flag|   min_reg(ul,      lr)|";
            char row[112];
            std::snprintf(row, sizeof row, "|%10d|%10d|%10d|(%4d,%4d) (%4d,%4d)|", f->thresh_sec,
                          f->repeat_sec, f->every_flag, f->min_reg.ul.x, f->min_reg.ul.y,
                          f->min_reg.lr.x, f->min_reg.lr.y);
            v.row = row;
            break;
        }
        case 65681: {
            const auto* f = static_cast<const zvivs_funcfg_iaa_common_region_t*>(rec);
            v.sensity = f->sensity;
            v.heading = "|thresh_sec|repeat_sec|";
            v.row = cells({f->thresh_sec, f->repeat_sec});
            break;
        }
        case ZVIVS_IAA_FUNC_TYPE_VLM_RULE_CODE: {
            // Where the VLM record keeps its alarm times is not known here; those columns show
            // "NAN" like the common table's absent ones.
            const auto* f = static_cast<const zvivs_iaa_vlm_func_t*>(rec);
            // Sensitivity and extended count stay at -1 for this type. The printer fills the last
            // column with the length of the alarm text instead.
            v.heading = "|thresh_sec|repeat_sec|ex_hdl_num|subfuntype|";
            char row[64];
            std::snprintf(row, sizeof row, "|%10s|%10s|%10d|%10d|", "NAN", "NAN", f->entry_num,
                          f->sub_func_type);
            v.row = row;
            break;
        }
        default:
            break;
    }
    // The count comes from the record and is capped here, so that the printer does not read past
    // the extended type array. The column then shows the capped number. -1 passes through
    // unchanged.
    if (v.ext_nr > ZVIVS_IAA_MAX_EXT_TYPE_NR) v.ext_nr = ZVIVS_IAA_MAX_EXT_TYPE_NR;
    return v;
}
}  // namespace

// Prints one rule from top to bottom: common columns, the type's own columns, extended types,
// alarm text, geometry, extension data and size filter. Of the function records it uses the first
// one.
int32_t plugin_utils_print_rule_cfg(const zvivs_rule_cfg_info_t* rule) {
    EP_CHECK(rule != nullptr, "(p_rule != NULL)", "printf_rule_func_info p_rule is NUll", -15);
    const auto* head = static_cast<const zvivs_iaa_func_head_t*>(rule->function_info_ptr[0]);
    EP_CHECK(head != nullptr, "(p_func != NULL)", "printf_rule_func_info function info is NUll",
             -15);
    // An unknown type is refused before a line is printed and before the record is cast to a
    // struct that depends on the type.
    const FuncName* f = findFunc(head->func_type);
    if (f == nullptr) {
        EP_LOGE("%s func_type un support zvivs_iaa_func_type_t(%d) :\n",
                "plugin_utils_print_rule_cfg", static_cast<int32_t>(head->func_type));
        return EVENT_PLUGIN_EFUNCTYPE;
    }
    const bool vlm = head->func_type == ZVIVS_IAA_FUNC_TYPE_VLM_RULE_CODE;
    ep_print(EP_YELLOW, "---------------------------%s START---------------------------\n",
             f->name);
    ep_print(EP_GREEN, "---------------------------FUNCTION INFO---------------------------\n");
    ep_print(EP_GREEN,
             "|   rule_id| rule_type|   rule_en|   func_nr| alarm_pos| func_type|   func_en|    "
             "status|%s|   "
             "sensity|%s|\n",
             head->func_type == 65681 ? "sub_func_type" : "  iaa_type",
             vlm ? "art_length" : "ext_typ_nr");
    // "NAN" stays in the column for types without the standard head, whose records are not read
    // for an iaa_type.
    char iaa[16] = "NAN";
    if (standardHead(head->func_type))
        std::snprintf(
            iaa, sizeof(iaa), "%u",
            static_cast<const zvivs_iaa_std_func_head_t*>(rule->function_info_ptr[0])->iaa_type);
    const FuncView view = viewOf(head->func_type, rule->function_info_ptr[0]);
    char sens[16] = "NAN";
    // A negative sensitivity stands for "none" in the view and leaves "NAN" in place; 0 is a real
    // value and is printed.
    if (view.sensity >= 0) std::snprintf(sens, sizeof(sens), "%d", view.sensity);
    char last[16] = "NAN";
    // For the VLM type the last column holds word[7], the length of the alarm text, which also
    // limits the text printed further down.
    if (vlm)
        std::snprintf(
            last, sizeof(last), "%d",
            static_cast<const zvivs_iaa_vlm_func_t*>(rule->function_info_ptr[0])->word[7]);
    else if (view.ext_nr >= 0)
        std::snprintf(last, sizeof(last), "%d", view.ext_nr);
    ep_print(EP_GREEN, "|%10u|%10s|%10u|%10d|%10s|%10u|%10d|%10u|%10s|%10s|%10s|\n", rule->rule_id,
             plugin_utils_rule_type_name(rule->type), rule->rule_en, rule->function_nr,
             plugin_utils_alarm_pos_name(rule->alarm_pos), head->func_type, head->func_en,
             vlm ? 0u : head->status, iaa, sens, last);
    if (!view.heading.empty())
        ep_print(EP_GREEN, "%s\n%s\n", view.heading.c_str(), view.row.c_str());
    // The table follows only if there is at least one entry. The count was already capped in
    // viewOf.
    if (view.ext_nr > 0 && view.ext != nullptr) plugin_utils_print_ext_types(view.ext, view.ext_nr);
    if (vlm) {
        const auto* v = static_cast<const zvivs_iaa_vlm_func_t*>(rule->function_info_ptr[0]);
        // The text is printed with its stored length as the limit, so it does not have to end in a
        // zero byte.
        if (v->word[7] != 0 && v->alarm_rule != nullptr)
            ep_print(EP_GREEN, "alarm_rule:%.*s\n", v->word[7], v->alarm_rule);
    }
    // The results of this and the next calls are ignored on purpose of completeness: a rule type
    // without a geometry printer, such as 2, logs an error and the remaining parts still appear.
    plugin_utils_print_base(rule->base_info, static_cast<int32_t>(rule->type));
    plugin_utils_print_func_ext(rule->function_info_ext);
    // Types without a size filter, and a VLM record that points to none, give null here and skip
    // the section.
    if (const zvivs_iaa_size_filter_t* filter =
            sizeFilterOf(head->func_type, rule->function_info_ptr[0]))
        plugin_utils_print_size_filter(filter);
    ep_print(EP_YELLOW, "---------------------------%s END---------------------------\n%s", f->name,
             vlm ? "" : "\n");
    return 0;
}

int32_t plugin_utils_print_rules(const zvivs_rule_cfg_info_t* rules, int32_t count) {
    // A null list is accepted as long as the count is zero or negative, since the loop then never
    // touches it.
    EP_CHECK(rules != nullptr || count <= 0, "(rules != NULL)",
             "plugin_utils_print_rules rules is NUll", -15);
    for (int32_t i = 0; i < count; ++i)
        EP_CALL("plugin_utils_print_rule_cfg(&rules[i])", plugin_utils_print_rule_cfg(&rules[i]));
    return 0;
}
