/*
 * Serves a text command console for the tracker, loads its JSON configuration and prints one
 * frame's input and output. zvmot_func_debug matches a command word and either acts at once, such
 * as setting the log level or printing the version, or stores a number in one of three atomic
 * switches. mot_console_read is the reading side of those switches, so the console and the frame
 * code meet at the atomics. The loader reads a whole file into memory taken from the caller's
 * handle, strips comments in place and hands the buffer over. The printers walk the frame
 * structures without changing them and skip null parts.
 */
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plugins/common/os/zvivs_utils_log.h"
#include "plugins/common/os/zvivs_utils_mem.h"
#include "plugins/ivs/tracker/src/mot_log.h"
#include "plugins/ivs/tracker/src/mot_modules.h"

namespace zvmot {

// Written by the console thread, read once per frame by every handle.
static std::atomic<int32_t> g_time_switch{0};
static std::atomic<int32_t> g_input_switch{0};
static std::atomic<int32_t> g_output_switch{0};

// Relaxed loads are enough because the switches publish no other data. The three loads are
// separate, so a command arriving between them may show up in one value and not yet in another.
void mot_console_read(int32_t* time_switch, int32_t* input_switch, int32_t* output_switch) {
    *time_switch = g_time_switch.load(std::memory_order_relaxed);
    *input_switch = g_input_switch.load(std::memory_order_relaxed);
    *output_switch = g_output_switch.load(std::memory_order_relaxed);
}

// Feeds the help listing and nothing else: the loop there prints a line for every slot, empty
// names included. Dispatch is done by the string compares in zvmot_func_debug, so a new command
// needs an entry here and a branch there.
static const char kCmdNames[10][32] = {"help",  "loglevel", "build_cmd", "version", "time",
                                       "input", "output",   "",          "",        ""};

#ifndef KV_MOT_BUILD_TAG
#define KV_MOT_BUILD_TAG "kestravo"
#endif

// Returns a pointer to one static buffer that is formatted on first use, so callers must neither
// free nor modify it.
const char* MOT_CoreVersion(void) {
    static char text[128];
    static std::atomic<int> done{0};
    if (!done.load(std::memory_order_acquire)) {
        std::snprintf(text, sizeof(text), "%s(%s)-%d.%d.%d-%s %s-%d", "MOT", KV_MOT_BUILD_TAG, 1, 0,
                      0, __DATE__, __TIME__, 0);
        // Release pairs with the acquire load above: a thread that reads 1 here also sees the
        // finished text.
        done.store(1, std::memory_order_release);
    }
    return text;
}

static const char* buildCommand() {
    return "C++17 " __VERSION__;
}

// Reads a decimal prefix and falls back to 0 for a null string, text without leading digits and
// values outside long. Trailing characters are ignored, so "12abc" gives 12 while "abc" gives 0.
static long parseNumber(const char* s) {
    if (!s) return 0;
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(s, &end, 10);
    if (errno != 0 || end == s) return 0;
    return v;
}

}  // namespace zvmot

// Expects the command word in argv[1] and its number in argv[2]; further arguments are ignored. An
// unknown word returns the error code when it stands alone, but logs and returns 0 when a number
// follows it.
extern "C" int32_t zvmot_func_debug(int32_t argc, char** argv) {
    using namespace zvmot;
    if (argc < 2 || !argv) {
        MOT_LOGW("[zvmot_func_debug] empty toa command\n");
        return 0;
    }
    const char* sub = argv[1] ? argv[1] : "";
    // Without a number, help is the one accepted word. Commands such as version or build_cmd typed
    // alone end in the unsupported branch, which is why the help examples show a trailing 1.
    if (argc == 2) {
        if (std::strcmp(sub, "help") == 0) {
            for (const auto& name : kCmdNames)
                ZVIVS_SDK_Printf("\33[1m\33[40;33m %s support %s \33[0m\n", "mot", name);
            ZVIVS_SDK_Printf(
                "\033[1m\033[40;33m [help]eg: [dsp0 Normal debug] [echo ivs] [echo ivs_0] alg %s "
                "loglevel 3/4 "
                "\033[0m\n",
                "mot");
            ZVIVS_SDK_Printf(
                "\33[1m\33[40;33m [help]eg: [dsp0 Normal debug] [echo ivs] [echo ivs_0] alg %s "
                "time 1/0 "
                "\33[0m\n",
                "mot");
            const char* more[] = {"version 1", "build_cmd 1", "input 1", "output 1"};
            for (const char* m : more)
                ZVIVS_SDK_Printf(
                    "\33[1m\33[40;33m [help]eg: [dsp0 Normal debug] [echo ivs] [echo ivs_0] alg %s "
                    "%s "
                    "\33[0m\n",
                    "mot", m);
            ZVIVS_SDK_Printf("\033[1m\033[40;33m [help] > /var/ivfDebug\033[0m\n");
            return 0;
        }
        ZVIVS_SDK_Printf("\033[1m\033[40;33m******************************\033[0m\n");
        MOT_LOGE("\33[1m\33[40;33m[mot] unspport cmd %s\33[0m\n", sub);
        ZVIVS_SDK_Printf("\033[1m\033[40;33m******************************\033[0m\n");
        return ZVIVS_ALG_RET_ERROR_INVALID_HANDLE;
    }
    long value = parseNumber(argv[2]);
    if (std::strcmp(sub, "loglevel") == 0) {
        // The unsigned cast lets one comparison reject negative levels too: -1 becomes 4294967295,
        // which is above 6. Text that is not a number was already parsed as 0 and sets level 0.
        uint32_t level = static_cast<uint32_t>(value);
        if (level > 6) {
            MOT_LOGE("[zvmot_func_debug] invalid loglevel %d\n", static_cast<int>(value));
            return ZVIVS_ALG_RET_ERROR_INVALID_HANDLE;
        }
        alg_log_set_level(MOT_LOG_MODULE, static_cast<int32_t>(level));
        return 0;
    }
    if (std::strcmp(sub, "version") == 0) {
        if (value != 0) {
            ZVIVS_SDK_Printf("\033[1m\033[40;33m [version]******************************\033[0m\n");
            ZVIVS_SDK_Printf("\33[1m\33[40;33m [version][%s]\33[0m\n", MOT_CoreVersion());
            ZVIVS_SDK_Printf("\033[1m\033[40;33m [version]******************************\033[0m\n");
        }
        return 0;
    }
    if (std::strcmp(sub, "build_cmd") == 0) {
        ZVIVS_SDK_Printf("\033[1m\033[40;33m [build_cmd]******************************\033[0m\n");
        ZVIVS_SDK_Printf("\033[1m\033[40;33m [build_cmd][%s]build_cmd:%s\033[0m\n", "mot",
                         buildCommand());
        ZVIVS_SDK_Printf("\033[1m\033[40;33m [build_cmd]******************************\033[0m\n");
        return 0;
    }
    if (std::strcmp(sub, "time") == 0) {
        // The number is stored as typed and not reduced to 0 or 1, so readers see values such as 5
        // unchanged.
        g_time_switch.store(static_cast<int32_t>(value), std::memory_order_relaxed);
        ZVIVS_SDK_Printf("\33[1m\33[40;33m [time]******************************\33[0m\n");
        ZVIVS_SDK_Printf("\033[1m\033[40;33m [time][%s]set time_switch: %d \033[0m\n", "mot",
                         static_cast<int>(value));
        ZVIVS_SDK_Printf("\33[1m\33[40;33m [time]******************************\33[0m\n");
        return 0;
    }
    if (std::strcmp(sub, "input") == 0) {
        g_input_switch.store(static_cast<int32_t>(value), std::memory_order_relaxed);
        return 0;
    }
    if (std::strcmp(sub, "output") == 0) {
        g_output_switch.store(static_cast<int32_t>(value), std::memory_order_relaxed);
        return 0;
    }
    MOT_LOGE("[zvmot_func_debug] unsupport debug cmd:%s\n", sub);
    return 0;
}

namespace zvmot {

// ---- configuration file -------------------------------------------------------------------------
// The characters after the last dot that no slash follows (at most size - 1), or an empty text.
static void fileExtension(const char* path, char* ext, size_t size) {
    ext[0] = '\0';
    const char* dot = std::strrchr(path, '.');
    // A slash after the last dot means the dot belongs to a directory name, as in
    // "/data/v1.2/cfg", so there is no extension.
    if (!dot || std::strchr(dot, '/')) return;
    std::snprintf(ext, size, "%s", dot + 1);
}

// Compacts the text in place: r reads, w writes, and w never passes r, so no second buffer is
// needed. Line and block comments vanish while quoted text is copied as it is, which keeps the
// slashes of a value like "a//b". The buffer must hold length + 1 bytes, because the terminator
// lands at index length when nothing is removed.
void MOT_StripComments(char* text, size_t length) {
    size_t r = 0, w = 0;
    bool in_string = false;
    while (r < length && text[r] != '\0') {
        char c = text[r];
        if (in_string) {
            if (c == '"') in_string = false;
            text[w++] = c;
            ++r;
            continue;
        }
        if (c == '/' && r + 1 < length && text[r + 1] == '/') {
            r += 2;
            while (r < length && text[r] != '\0' && text[r] != '\n') ++r;
            continue;  // the newline itself stays
        }
        if (c == '/' && r + 1 < length && text[r + 1] == '*') {
            r += 2;
            // The bound on r + 1 keeps the look-ahead inside the text when a star is its last
            // character.
            while (r < length && text[r] != '\0' &&
                   !(text[r] == '*' && r + 1 < length && text[r + 1] == '/'))
                ++r;
            // Steps over the closing star and slash. A block comment that is never closed has
            // already run to the end of the text, so r stays there and the outer loop stops.
            r = (r < length && text[r] != '\0') ? r + 2 : r;
            continue;
        }
        if (c == '"') in_string = true;
        text[w++] = c;
        ++r;
    }
    text[w] = '\0';
}

// Loads the configuration and passes ownership of the buffer to the caller, who has to free it
// through the same memory handle. The out pointer is written only on success; an empty file
// succeeds and yields an empty string.
int32_t MOT_ReadJsonFile(void* mem, const char* path, char** text) {
    if (!mem || !path || !text) return MOT_RET_CONFIG_FILE_ERROR;
    char ext[32];
    fileExtension(path, ext, sizeof(ext));
    char full[256];
    // Names ending in json or conf are opened as given. Anything else is taken as a directory, so
    // "/data/cfg" becomes "/data/cfg/mot_init_config.json".
    if (std::strcmp(ext, "json") == 0 || std::strcmp(ext, "conf") == 0) {
        int n = std::snprintf(full, sizeof(full), "%s", path);
        // snprintf returns the length it wanted to write, so a result of 256 or more means the
        // path was cut and must not be opened.
        if (n < 0 || static_cast<size_t>(n) >= sizeof(full)) {
            MOT_LOGF("failed to open %s\n", path);
            return MOT_RET_CONFIG_FILE_ERROR;
        }
    } else {
        int n = std::snprintf(full, sizeof(full), "%s/mot_init_config.json", path);
        if (n < 0 || static_cast<size_t>(n) >= sizeof(full)) {
            MOT_LOGF("failed to open %s\n", path);
            return MOT_RET_CONFIG_FILE_ERROR;
        }
        std::printf("[MOT ReadJson] Splicing the complete configuration json file address: %s\n",
                    full);
    }
    FILE* f = std::fopen(full, "rb");
    if (!f) {
        MOT_LOGF("failed to open %s\n", full);
        return MOT_RET_CONFIG_FILE_ERROR;
    }
    // These locals are set before the first goto because C++ forbids jumping over an
    // initialisation into its scope. The result starts as an error and turns to 0 on the last
    // step.
    int32_t ret = MOT_RET_CONFIG_FILE_ERROR;
    char* buf = nullptr;
    long len = 0;
    size_t got = 0;
    if (std::fseek(f, 0, SEEK_END) != 0) {
        MOT_LOGF("[MOT ReadJson] Failed to seek %s\n", full);
        goto done;
    }
    len = std::ftell(f);
    if (len < 0) {
        MOT_LOGF("[MOT ReadJson] Failed to tell the length %s\n", full);
        goto done;
    }
    if (std::fseek(f, 0, SEEK_SET) != 0) {
        MOT_LOGF("[MOT ReadJson] Failed to seek set to zeros %s\n", full);
        goto done;
    }
    // The extra byte holds the terminator that the comment stripper and later string readers
    // depend on.
    buf = static_cast<char*>(ZVIVS_SDK_Utils_Mem_CallocCpu(
        static_cast<ZVIVS_SDK_Utils_MemHndl>(mem), static_cast<size_t>(len) + 1));
    if (!buf) {
        MOT_LOGF("[MOT ReadJson] Failed to alloc %ld bytes for %s\n", len + 1, full);
        goto done;
    }
    got = len > 0 ? std::fread(buf, 1, static_cast<size_t>(len), f) : 0;
    if (got != static_cast<size_t>(len)) {
        MOT_LOGF("[MOT ReadJson] Fread size %u is not equal to ftell size %u in %s\n",
                 static_cast<unsigned>(got), static_cast<unsigned>(len), full);
        // A short read gives the buffer back here, since the shared exit closes the file but frees
        // no memory.
        ZVIVS_SDK_Utils_Mem_FreeCpu(static_cast<ZVIVS_SDK_Utils_MemHndl>(mem), buf);
        buf = nullptr;
        goto done;
    }
    buf[len] = '\0';
    MOT_StripComments(buf, static_cast<size_t>(len));
    *text = buf;
    ret = 0;
done:
    std::fclose(f);
    return ret;
}

// ---- frame prints -------------------------------------------------------------------------------
static void printItems(int32_t num, const mot_det_item_t* items) {
    if (!items) return;
    for (int32_t i = 0; i < num; ++i) {
        const mot_det_item_t& d = items[i];
        ZVIVS_SDK_Printf(
            "\33[1m\33[40;33m [mot_input]id:%d type:%d subtype:%d conf:%.2f rect:[%d,%d,%d,%d] "
            "detmode:%d\33[0m\n",
            d.det_id, d.type, d.sub_type, d.conf, d.rect[0], d.rect[1], d.rect[2], d.rect[3],
            d.det_type);
    }
}

void MOT_PrintInput(const mot_input_t* in) {
    if (!in) return;
    ZVIVS_SDK_Printf("\33[1m\33[40;33m [mot_input]image:%p \33[0m\n", in->image);
    if (in->image) {
        // The image is read by fixed position: words 0, 1 and 4, then the word at byte 412. It
        // must therefore span at least 416 bytes, and a change to its layout has to be followed
        // here.
        const auto* p = static_cast<const int32_t*>(in->image);
        ZVIVS_SDK_Printf(
            "\33[1m\33[40;33m [mot_input]img_w:%d img_h:%d colorspace:%d index:%d \33[0m\n", p[0],
            p[1], p[4],
            static_cast<int32_t>(
                *reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(in->image) + 412)));
    }
    ZVIVS_SDK_Printf("\033[1m\033[40;33m [mot_input]obj_info_num:%d \033[0m\n", in->obj_info_num);
    printItems(in->obj_info_num, in->obj_info);
    ZVIVS_SDK_Printf("\33[1m\33[40;33m [mot_input]face_info_num:%d \33[0m\n", in->face_info_num);
    printItems(in->face_info_num, in->face_info);
    ZVIVS_SDK_Printf("\33[1m\33[40;33m [mot_input]plate_info_num:%d \33[0m\n", in->plate_info_num);
    printItems(in->plate_info_num, in->plate_info);
    ZVIVS_SDK_Printf("\33[1m\33[40;33m [mot_input]mov_info:%p \33[0m\n",
                     static_cast<const void*>(in->mov_input));
    if (in->mov_input)
        ZVIVS_SDK_Printf(
            "\33[1m\33[40;33m [mot_input]fg_image:%p md_num:%d is_invalid:%d datamode:%d\33[0m\n",
            in->mov_input->fg_image, in->mov_input->md_info ? in->mov_input->md_info->md_num : 0,
            in->mov_input->is_invalid, in->mov_input->datamode);
}

// Prints one line per track that has a major object; tracks without one are skipped, so fewer
// lines than the printed count can appear.
void MOT_PrintOutput(const mot_output_t* out) {
    if (!out) return;
    ZVIVS_SDK_Printf("\33[1m\33[40;33m [mot_output]obj_trk_num:%d \33[0m\n", out->obj_trk_num);
    for (int32_t i = 0; i < out->obj_trk_num && out->obj_trk; ++i) {
        const mot_output_obj_t* o = out->obj_trk[i].major_obj;
        if (!o) continue;
        int32_t motion = 0, source = 0;
        // The histories hold trk_len entries, so the newest is at trk_len - 1. An empty or null
        // history prints 0.
        if (o->trk_len > 0 && o->motion) motion = o->motion[o->trk_len - 1];
        if (o->trk_len > 0 && o->source) source = o->source[o->trk_len - 1];
        ZVIVS_SDK_Printf(
            "\033[1m\033[40;33m [mot_output]id:%d state:%d rect:[%d,%d,%d,%d] type:%d subtype:%d "
            "userdata:%p trk_len:%d motion:%d source:%d\033[0m\n",
            o->obj_id, o->state, o->rect[0], o->rect[1], o->rect[2], o->rect[3], o->type,
            o->sub_type, o->userdata, o->trk_len, motion, source);
    }
}

}  // namespace zvmot
