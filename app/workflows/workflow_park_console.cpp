// The parking workflow's debug console: print switches, the local log, the plug-in's own console
// and the tracker's switch.
#include "app/workflows/workflow_park_steps.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace park {

// ---- console -----------------------------------------------------------------------------------
const char* const kHelp[] = {
    "help info:",
    "---------------------------------------------------------------------------",
    "print:",
    "   yuvinfo  [on/off] : print input yuv info",
    "   resultex [on/off] : all track obj info for each frame",
    "   result   [on/off] : print proc, result and process cost per frame, free ",
    "                       and report info",
    "log:",
    "   save              : save log to file immediately",
    "   enable   [on/off] : enable or disable log",
    "save        [path]   : save yuv data to path, path[/var/tmp, /home]",
    "alg         [cmd]    : alg (*Debug), cmd[help, que, mem, sys, pl, logView] ",
    "algParam    [param]  : alg (*SetParamConsole), param[DebugApp/DebugOD...]  ",
};

static int help() {
    PDS_LOG(OSA_LOG_INFO, "PDS build %s %s\n", __DATE__, __TIME__);
    for (const char* l : kHelp) PDS_LOG(OSA_LOG_INFO, "%-76s\n", l);
    PDS_LOG(OSA_LOG_INFO, "%s\n",
            "---------------------------------------------------------------------------");
    return 0;
}

// Runs one console line: argv[0] is the command itself and argv[1] onwards are its words. A null
// argument gives -1, "alg" and "algParam" give back the plug-in's status, and the other paths give
// 0, including an unknown command, which prints the help.
int debugCallback(int argc, char** argv, void* user) {
    auto* p = static_cast<Park*>(user);
    if (argv == nullptr || p == nullptr) {
        PDS_LOG(OSA_LOG_ERR, "%s, input param is NULL\n", "PDS_debugCallback");
        return -1;
    }
    // Checked once here so that the comparisons below can read the words up to argc without null
    // tests of their own.
    for (int i = 0; i < argc; ++i)
        if (argv[i] == nullptr) return -1;
    // Past this point argv[1] exists; save, alg, algParam and log read it without looking at argc
    // again.
    if (argc < 2) return help();
    const std::string cmd = argv[0];
    // Only the exact word "on" switches on, and a third word such as "1" or "ON" counts as off.
    // The argc test comes first because argv[2] may not exist.
    const bool on = argc >= 3 && std::strcmp(argv[2], "on") == 0;
    if (cmd == "print") {
        if (argc < 3) return help();
        const std::string w = argv[1];
        if (w == "yuvinfo") {
            p->printYuv = on;
            PDS_LOG(OSA_LOG_INFO, "printYuv:%d\n", p->printYuv.load());
        } else if (w == "result") {
            p->printResult = on;
            PDS_LOG(OSA_LOG_INFO, "printResult:%d\n", p->printResult.load());
        } else if (w == "resultex") {
            p->printResultEx = on;
            PDS_LOG(OSA_LOG_INFO, "printResultEx:%d\n", p->printResultEx.load());
        } else if (w == "printall") {
            p->printYuv = on, p->printResult = on, p->printResultEx = on;
            PDS_LOG(OSA_LOG_INFO,
                    "debugPrint:%d, hQueBuffer:%d hQueResult:%d, algIn %d, algOut %d\n", on ? 1 : 0,
                    OSA_queGetCount(p->f.comm.hFrameQueFree),
                    OSA_queGetCount(p->f.comm.hFrameQueFull), static_cast<int>(p->algIn),
                    static_cast<int>(p->algOut));
        } else {
            return help();
        }
        return 0;
    }
    if (cmd == "save") {
        // The strict comparison leaves room for the closing zero, so a path as long as savePath
        // itself is refused. The path is copied before saveFlag is raised; a refused path leaves
        // both as they were, and the command still returns 0.
        if (std::strlen(argv[1]) < sizeof p->savePath) {
            std::snprintf(p->savePath, sizeof p->savePath, "%s", argv[1]);
            p->saveFlag = 1;
        } else {
            PDS_LOG(OSA_LOG_ERR, "saveYuv src len error\n");
        }
        return 0;
    }
    if (cmd == "alg" || cmd == "algParam") {
        ivs_handle_t* h = p->f.handle;
        int st;
        // The plug-in's Debug gets the words shifted by one, so "alg mem" reaches it as argc 1
        // with "mem" in argv[0]. SetParamConsole gets just the one word after the command. Without
        // a handle or without the entry, st becomes -1 and is logged like a failure of the
        // plug-in.
        if (cmd == "alg") {
            st = h != nullptr && h->common.Debug != nullptr
                     ? h->common.Debug(&h->common, argc - 1, argv + 1)
                     : -1;
            if (st != 0) PDS_LOG(OSA_LOG_ERR, "alg Debug [%s] fail! ret:%d\n", argv[1], st);
        } else {
            st = h != nullptr && h->common.SetParamConsole != nullptr
                     ? h->common.SetParamConsole(&h->common, argv[1])
                     : -1;
            if (st != 0)
                PDS_LOG(OSA_LOG_ERR, "alg SetParamConsole [%s] fail! ret:%d\n", argv[1], st);
        }
        return st;
    }
    if (cmd == "log") {
        if (std::strcmp(argv[1], "save") == 0) {
            // Without a local log the command does nothing and still returns 0, as does "enable"
            // without its third word.
            if (p->llog != nullptr) PDS_logSave(p->llog);
        } else if (std::strcmp(argv[1], "enable") == 0 && argc >= 3) {
            if (p->llog != nullptr) LLog_enable(p->llog, on ? 1 : 0);
            PDS_LOG(OSA_LOG_INFO, "set log enable %d\n", on ? 1 : 0);
        }
        return 0;
    }
    if (cmd == "ot") {
        if (argc < 3) return help();
        const uint32_t flag = on ? 1 : 0;
        if (p->sot != nullptr) SOT_control(p->sot, 0, &flag);
        return 0;
    }
    return help();
}

}  // namespace park
