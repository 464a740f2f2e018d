// The PTD workflow's console ("GNRL" and "ptd_<channel>"): print switches, the rule and block
// dumps, and the debug features that act per frame: saving one picture, pouring a stored
// picture into the frames, exporting a picture with an overlay command line.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/workflows/workflow_ptd_steps.h"

#ifndef KV_GIT_HASH
#define KV_GIT_HASH "unknown"
#endif

namespace ptd {
namespace {

// Counts drawn objects over the whole frame, not per alarm record; objects past it are left out of
// the command and reported by one warning.
constexpr uint32_t kExportObjMax = 100;
// Bytes for the whole command line, terminator included. A command that does not fit fails the
// export instead of being written cut.
constexpr uint32_t kExportCmdMax = 16480;

// The attribute lets the compiler check the variadic arguments (from the 5th parameter) against
// the format string (the 4th).
bool appendf(char* buf, size_t cap, size_t& used, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));
bool appendf(char* buf, size_t cap, size_t& used, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf + used, cap - used, fmt, ap);
    va_end(ap);
    // vsnprintf returns the length the full text needs, so a value equal to the room left already
    // means a cut: with 10 bytes left, 9 characters fit and 10 do not. On failure used stays as it
    // was, so the text counted so far keeps its length.
    if (n < 0 || static_cast<size_t>(n) >= cap - used) return false;
    used += static_cast<size_t>(n);
    return true;
}

// The block dump reads each block's frame descriptor, which the data thread fills under the
// context mutex when it takes a block: the console holds the mutex for the dump.
void dumpBlocks(Ptd* p) {
    OSA_mutexLock(p->f.lock);
    UTILS_blkDump(p->pool);
    OSA_mutexUnlock(p->f.lock);
}

void help() {
    // __DATE__ and __TIME__ tell when this source file was compiled; rebuilding only other files
    // does not change them.
    PTD_LOG(OSA_LOG_INFO, "Build on %s at %s GIT_HASH: %s\n", __DATE__, __TIME__, KV_GIT_HASH);
    static const char* const lines[] = {
        "help info:",
        "-------------------------------------------------------------",
        "print [off|result|dumprule][dumpblk]on/off:",
        "         off     : close all debug print info.",
        "         result  : print result info.",
        "         dumprule: print rules  info.",
        "         dumpblk : print blks   info.",
        "save     yuvpath : write yuv file.",
        "export   toolpath fontFile count : export yuv and cmd file.",
        "pour     pour yuv into alg.",
        "alg      [cmd]   : cmd[help, que, mem, sys, pl, logView]",
        "algParam [param] : alg param[DebugApp/DebugOD...]",
        "-------------------------------------------------------------",
    };
    for (const char* l : lines) PTD_LOG(OSA_LOG_INFO, "%s\n", l);
}

// A directory for dumps: at most 100 characters and inside the dump folder.
bool dumpDirOk(const char* dir) {
    // The name "probe" only gives the path check something to join to the directory. No file is
    // opened and the resolved path is dropped; only the verdict counts.
    char probe[512];
    // A string of exactly kPathMax characters passes, which with its terminator fills a kPathMax +
    // 1 buffer.
    if (std::strlen(dir) > kPathMax) {
        PTD_LOG(OSA_LOG_ERR, "saveYuv path too long\n");
        return false;
    }
    return dumpFile(dir, "probe", probe, sizeof probe);
}

}  // namespace

// Resolves "<dir>/<name>" through the dump-path check; false (and a log line) outside it.
bool dumpFile(const char* dir, const char* name, char* out, size_t cap) {
    if (WKFL_frameDumpPath(dir, name, out, cap) == 0) return true;
    PTD_LOG(OSA_LOG_ERR, "dump path %s/%s refused\n", dir, name);
    return false;
}

// Writes the frame's picture as "<frmSeq>.yuv", so frame 7 becomes 7.yuv. Returns 0 only when
// every byte was written and the file closed without error; a frame without an address or a
// refused path returns -1 before any file is opened.
int saveYuv(Ptd* p, const char* dir, const WKFL_FRAME_REC& d) {
    char name[32], path[512];
    std::snprintf(name, sizeof name, "%u.yuv", d.frmSeq);
    if (d.virAddr == 0) {
        PTD_LOG(OSA_LOG_ERR, "param invaild\n");
        return -1;
    }
    if (!dumpFile(dir, name, path, sizeof path)) return -1;
    FILE* fp = std::fopen(path, "wb");
    if (fp == nullptr) {
        PTD_LOG(OSA_LOG_ERR, "fopen %s failed\n", path);
        return -1;
    }
    // One and a half bytes per pixel: 1920 x 1080 gives 3110400. The cast comes first so that the
    // whole product is computed as size_t.
    const size_t size = static_cast<size_t>(d.width) * d.height * 3 / 2;
    PTD_LOG(OSA_LOG_INFO, "ptd_debugSaveFile size:%d\n", static_cast<int>(size));
    size_t w =
        std::fwrite(reinterpret_cast<const void*>(static_cast<uintptr_t>(d.virAddr)), 1, size, fp);
    // Buffered data may reach the disk only at the close, so its status counts as much as the
    // fwrite count. Closing before the test also covers the path where the write was short.
    int st = std::fclose(fp);
    if (st != 0 || w != size) {
        PTD_LOG(OSA_LOG_ERR, "fileClose fail, status %d\n", st);
        return -1;
    }
    PTD_LOG(OSA_LOG_INFO, "ptd_debugSaveFile %s (%d_%d) done\n", path, d.width, d.height);
    (void)p;
    return 0;
}

// Reads the pour file into the frame's picture memory; the memory (stride x height x 3 / 2)
// bounds it, and a longer file is refused.
bool pour(Ptd* p, Blk* b) {
    // Returns true only after the whole file was read, and then the descriptor carries the poured
    // size. The path and size come from debugCmd, which changes them under the context mutex.
    WKFL_FRAME_REC& d = b->desc;
    // Zero is what "pour off" leaves behind, and also what strtoul yields for a size that is not a
    // number. The upper bounds keep the new size within the frame's present one.
    if (p->pourW == 0 || p->pourH == 0 || p->pourW > d.width || p->pourH > d.height) {
        PTD_LOG(OSA_LOG_ERR, "pour (%dx%d) is zero or too large\n", p->pourW, p->pourH);
        return false;
    }
    char dir[kPathMax + 1];
    std::snprintf(dir, sizeof dir, "%s", p->pourPath);
    // Splits at the last slash because dumpFile takes directory and name apart: "a/b/pic.yuv"
    // becomes "a/b" and "pic.yuv". A path without a slash is refused.
    char* slash = std::strrchr(dir, '/');
    char path[512];
    if (slash == nullptr || d.virAddr == 0) return false;
    *slash = '\0';
    if (!dumpFile(dir, slash + 1, path, sizeof path)) return false;
    FILE* fp = std::fopen(path, "rb");
    if (fp == nullptr) {
        PTD_LOG(OSA_LOG_ERR, "fopen pourYuvPath %s faild!\n", path);
        return false;
    }
    // Stays -1 when the seek fails, and ftell also gives -1 on error, so both end in the size < 0
    // branch below.
    long size = -1;
    if (std::fseek(fp, 0, SEEK_END) == 0) size = std::ftell(fp);
    std::rewind(fp);
    // Uses the stride, not the width, since padding at the end of each row belongs to the picture
    // memory too: stride 2048 and height 1080 give 3317760 bytes.
    const long room = static_cast<long>(d.stride) * d.height * 3 / 2;
    bool ok = false;
    if (size < 0) {
        PTD_LOG(OSA_LOG_ERR, "pourYUV filesize is too small! (%d)\n", static_cast<int>(size));
    } else if (size > room) {
        PTD_LOG(OSA_LOG_ERR, "pourYUV file %s (%ld bytes) exceeds the frame (%ld bytes)\n", path,
                size, room);
    } else {
        size_t got = std::fread(reinterpret_cast<void*>(static_cast<uintptr_t>(d.virAddr)), 1,
                                static_cast<size_t>(size), fp);
        if (got != static_cast<size_t>(size)) {
            PTD_LOG(OSA_LOG_ERR, "pourYUV to virAddr faild! status:%d\n", static_cast<int>(got));
        } else {
            // Changed only after a full read, so a refused or short file leaves the descriptor's
            // size alone. The casts lose nothing because both values were checked against the
            // frame's own width and height.
            d.width = static_cast<uint16_t>(p->pourW), d.height = static_cast<uint16_t>(p->pourH);
            // The poured rows are packed without padding, so the stride becomes the poured width.
            d.stride = static_cast<uint16_t>(p->pourW);
            PTD_LOG(OSA_LOG_INFO, "pourYUVFile:%s (%d) bytes success\n", path,
                    static_cast<int>(size));
            ok = true;
        }
    }
    std::fclose(fp);
    return ok;
}

// Writes the frame's picture and a text file with an overlay command for it, both named by the
// frame number: frame 12 gives 12.yuv and 12.txt, and the command names 12.jpg as its output. A
// frame without alarm objects returns early and does not use up the export count.
void exportData(Ptd* p, const uint8_t* blk, const WKFL_FRAME_REC& d) {
    if (p->exportCount.load() == 0) return;
    // Copied out rather than read through a cast pointer, so the block's bytes need no particular
    // alignment; the alarm heads and objects below are handled the same way.
    PtdBlockHead head;
    std::memcpy(&head, blk, sizeof head);
    // Each alarm record of the area: its head and its objects.
    auto eachAlarm = [&](auto&& f) {
        const uint8_t* area = blk + PTD_HEAD_BYTES;
        // The records vary in length, so each head must be read to find the next one. A tail too
        // short to hold a head ends the walk, and so does a callback that returns false.
        for (uint32_t off = 0; off + PTD_ALARM_HEAD_BYTES <= head.alarmLen;) {
            PtdAlarmHead h;
            std::memcpy(&h, area + off, sizeof h);
            if (!f(h, area + off + PTD_ALARM_HEAD_BYTES)) return;
            off += PTD_ALARM_HEAD_BYTES + PTD_ALARM_OBJ_BYTES * h.objectCount;
        }
    };
    // The first pass only counts, so that a frame with nothing to draw leaves no files behind. The
    // total also serves the warning about cut objects.
    uint32_t objects = 0;
    eachAlarm([&](const PtdAlarmHead& h, const uint8_t*) {
        objects += h.objectCount;
        return true;
    });
    if (objects == 0) return;
    bool ok = saveYuv(p, p->exportDir, d) == 0;
    char name[32], path[512];
    std::snprintf(name, sizeof name, "%u.txt", d.frmSeq);
    // Kept off the stack because of its size, with one copy per thread so that parallel exports do
    // not share it. Old contents do not matter, since used starts at 0.
    static thread_local char cmd[kExportCmdMax];
    size_t used = 0;
    uint32_t written = 0;
    if (ok)
        ok = appendf(cmd, sizeof cmd, used,
                     " ./%s -loglevel error -f rawvideo -s %ux%u -pix_fmt nv21 -i ./%u.yuv -vf \"",
                     p->exportTool, d.width, d.height, d.frmSeq);
    eachAlarm([&](const PtdAlarmHead& h, const uint8_t* objs) {
        for (uint32_t i = 0; ok && i < h.objectCount; ++i) {
            // Leaves only the inner loop. The walk goes on, but written stays at the limit, so
            // later records stop here too; ok stays true and the shortened command is still saved.
            if (written == kExportObjMax) break;
            PtdAlarmObject o;
            std::memcpy(&o, objs + PTD_ALARM_OBJ_BYTES * i, sizeof o);
            // A type pair without a row gives row 0, so the index is valid in every case.
            const int row = rowOfApp(o.type, o.subtype);
            const int x0 = o.box[0], y0 = o.box[1], x1 = o.box[2], y1 = o.box[3];
            // Box coordinates are in 1024ths of the picture: x0 = 256 on a 1920 wide frame gives
            // 480. Multiplying before dividing keeps the precision that integer division would
            // drop.
            const int x = x0 * d.width / 1024, y = y0 * d.height / 1024;
            const int w = (x1 - x0) * d.width / 1024, hh = (y1 - y0) * d.height / 1024;
            // Each object adds a box and a label placed 10 pixels in from its corner. Filters in
            // the chain are separated by commas, hence none before the first object.
            ok = appendf(cmd, sizeof cmd, used,
                         "%sdrawbox=x=%d:y=%d:w=%d:h=%d:color=%s@1.0:t=2,drawtext=text='%s':x=%d:y="
                         "%d:fontsize=%d:"
                         "fontcolor=%s:fontfile=./%s",
                         written > 0 ? "," : "", x, y, w, hh, kTypes[row].colour, kTypes[row].name,
                         x + 10, y + 10, 32, "Red", p->exportFont);
            if (ok) ++written;
        }
        return ok;
    });
    if (ok && written < objects)
        PTD_LOG(OSA_LOG_WARN, "debugSaveOverlayCmd: %u of %u objects written, the rest cut\n",
                written, objects);
    // Closes the quote opened after -vf, so it has to follow the last object.
    if (ok) ok = appendf(cmd, sizeof cmd, used, "\" -vframes 1 -q:v 1 -y ./%u.jpg\n", d.frmSeq);
    if (ok) ok = dumpFile(p->exportDir, name, path, sizeof path);
    if (ok) {
        FILE* fp = std::fopen(path, "w");
        if (fp == nullptr) {
            PTD_LOG(OSA_LOG_ERR, "debugSaveOverlayCmd fopen file (%s) error\n", path);
            ok = false;
        } else {
            ok = std::fwrite(cmd, 1, used, fp) == used;
            // The fclose stands left of && so that the file is closed even when the write was
            // short.
            ok = std::fclose(fp) == 0 && ok;
        }
    }
    if (!ok) {
        PTD_LOG(OSA_LOG_ERR, "ptd_exportData save yuv or cmd fail.\n");
        // One failure ends the whole export, so later frames do not repeat the same error; a new
        // "export" command starts it again.
        p->exportCount.store(0);
        return;
    }
    PTD_LOG(OSA_LOG_INFO, "debugSaveOverlayCmd %s success. objNum:%u, cmdLen:%d\n", path, written,
            static_cast<int>(used));
    // Only a frame with both files written uses up one of the requested exports.
    p->exportCount.fetch_sub(1);
}

// argv[0] is the command and argv[1] its first argument. Returns 0 when the command was handled or
// the help was shown, -1 for bad input, and the service's own status for "alg" and "algParam".
int debugCmd(int argc, char** argv, void* user) {
    auto* p = static_cast<Ptd*>(user);
    // The magic word tells a live context from some other pointer before anything else in it is
    // used.
    if (p == nullptr || p->f.magic != PTD_MAGIC || argv == nullptr) return -1;
    // All arguments are checked here because the code below builds std::string from them, which is
    // undefined for a null pointer.
    for (int i = 0; i < argc; ++i)
        if (argv[i] == nullptr) return -1;
    if (argc >= 2) {
        const std::string cmd = argv[0];
        // The print switches are bits: "result" adds bit 2 and keeps the others, so 1 becomes 5,
        // while "off" and "all" replace the whole word. The dump words print once and change no
        // switch.
        if (cmd == "print") {
            const std::string w = argv[1];
            if (w == "off")
                p->print.store(0);
            else if (w == "result")
                p->print.fetch_or(4u);
            else if (w == "all")
                p->print.store(0xffffffffu);
            else if (w == "dumprule")
                dumpRules(p);
            else if (w == "dumpblk")
                dumpBlocks(p);
            else if (w == "information")
                PTD_LOG(OSA_LOG_INFO,
                        "ANLS_pdCfgGetInfo = { enable:%u ruleNum:%d inDataNum:%u width:%u "
                        "height:%u fps:%u svc:%u "
                        "scene:%u eachFrameAlert:%u skipFrmCnt:%u sotEn:%u adjConfEn:%u "
                        "elemPerChn:%u pdRuleMaxNum:%u "
                        "capsSize:%u vsf_vbNum:%u vbNum:%u }\n",
                        p->enable.load(), p->ruleNum, p->f.svcCfg.viGrpCfg.inDataNum,
                        p->f.svcCfg.viGrpCfg.fmt[0].imgWidth, p->f.svcCfg.viGrpCfg.fmt[0].imgHeight,
                        p->f.svcCfg.viGrpCfg.fixedFps, p->f.svcCfg.svc, p->f.svcCfg.sceneType,
                        p->eachFrameAlert, p->skipFrmCnt, p->sotEn, p->adjConfEn, p->elemPerChn,
                        p->pdRuleMaxNum, p->capacity, p->f.param.bufDepth, p->vbNum);
            return 0;
        }
        if (cmd == "save") {
            // Checked before anything is stored, so a refused directory leaves the earlier setting
            // in place.
            if (!dumpDirOk(argv[1])) return -1;
            std::snprintf(p->saveDir, sizeof p->saveDir, "%s", argv[1]);
            // Set after the directory, so a thread that sees the flag finds the new path.
            p->saveOnce.store(1);
            return 0;
        }
        if (cmd == "export") {
            if (argc < 4) {
                help();
                return 0;
            }
            if (std::strlen(argv[1]) > kPathMax) {
                PTD_LOG(OSA_LOG_ERR, "saveYuv path too long\n");
                return -1;
            }
            char dir[kPathMax + 1];
            std::snprintf(dir, sizeof dir, "%s", argv[1]);
            char* slash = std::strrchr(dir, '/');
            // The argument must name a tool inside a directory: "a/tool" gives directory "a" and
            // tool "tool", while "tool" and "a/" are refused.
            if (slash == nullptr || slash[1] == '\0') {
                PTD_LOG(OSA_LOG_ERR, "set export param (%s) error.\n", argv[1]);
                return -1;
            }
            *slash = '\0';
            if (!dumpDirOk(dir)) return -1;
            std::snprintf(p->exportDir, sizeof p->exportDir, "%s", dir);
            std::snprintf(p->exportTool, sizeof p->exportTool, "%s", slash + 1);
            std::snprintf(p->exportFont, sizeof p->exportFont, "%s", argv[2]);
            // Stored last because a non-zero count is what turns exportData on; directory, tool
            // and font must be in place by then. A count of 0 or a word that is no number leaves
            // the export off.
            p->exportCount.store(static_cast<uint8_t>(std::strtoul(argv[3], nullptr, 10)));
            PTD_LOG(OSA_LOG_INFO, "set export param. Data count:%u\n", p->exportCount.load());
            return 0;
        }
        if (cmd == "pour") {
            if (std::string(argv[1]) == "off") {
                OSA_mutexLock(p->f.lock);
                p->pourEn.store(0);
                p->pourPath[0] = '\0';
                p->pourW = p->pourH = 0;
                OSA_mutexUnlock(p->f.lock);
                PTD_LOG(OSA_LOG_INFO, "close pourYUV done.\n");
                return 0;
            }
            if (argc < 4) return 0;
            if (std::strlen(argv[1]) > kPathMax) {
                PTD_LOG(OSA_LOG_ERR, "saveYuv path too long\n");
                return -1;
            }
            // Path, width and height change together under the mutex, so a reader that holds it
            // cannot see a new path with an old size.
            OSA_mutexLock(p->f.lock);
            std::snprintf(p->pourPath, sizeof p->pourPath, "%s", argv[1]);
            p->pourW = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
            p->pourH = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
            p->pourEn.store(1);
            OSA_mutexUnlock(p->f.lock);
            PTD_LOG(OSA_LOG_INFO, "pour %s  (%ux%u)\n", argv[1], p->pourW, p->pourH);
            return 0;
        }
        if (cmd == "alg" || cmd == "algParam") {
            std::string joined;
            // The joined text is for the log only; the service gets the separate arguments,
            // without the command word.
            for (int i = 1; i < argc; ++i) joined += (i > 1 ? " " : "") + std::string(argv[i]);
            const bool dbg = cmd == "alg";
            PTD_LOG(OSA_LOG_INFO,
                    dbg ? "alg debug interface param: %s\n"
                        : "SetParamConsole debug executed param: %s\n",
                    joined.c_str());
            // Remains the result when no service is attached, so the command then reports a
            // failure.
            int st = -1;
            if (p->svc != nullptr)
                st = dbg ? p->svc->OpDebug(p->svc, argc - 1, argv + 1)
                         : p->svc->OpConsole(p->svc, argc - 1, argv + 1);
            if (st != 0)
                PTD_LOG(OSA_LOG_ERR,
                        dbg ? "alg Debug [%s] fail! ret:%d\n"
                            : "alg SetParamConsole [%s] fail! ret:%d\n",
                        joined.c_str(), st);
            return st;
        }
    } else if (argc >= 1 && std::string(argv[0]) == "pour") {
        return 0;
    }
    // Reached by an unknown command word, or by a call without an argument other than a bare
    // "pour".
    help();
    return 0;
}

}  // namespace ptd
