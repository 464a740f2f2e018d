// The face workflow's debug console ("GNRL" and the console callback): the counters, the print
// switches and the plug-in's own console.
#include "app/workflows/workflow_fd_steps.h"

#include <cstdio>
#include <cstring>

namespace fd {

void printCnt(Fd* o) {
    FD_LOG(
        OSA_LOG_INFO,
        "[%u] inFrame:%u outFrame:%u processFrame:%u releaseCbFrame:%u resultProcess:%u "
        "realFrame:%u "
        "snapFrame:%u releaseResult:%u releaseResultFail:%u snapObjCnt:%u allocNum:%u freeNum:%u\n",
        o->chn, o->inFrame.load(), o->outFrame.load(), o->processFrame.load(),
        o->releaseCbFrame.load(), o->resultProcess.load(), o->realFrame.load(), o->snapFrame.load(),
        o->releaseResult.load(), o->releaseResultFail.load(), o->snapObjCnt.load(),
        o->allocNum.load(), o->freeNum.load());
}

int debugGnrl(Fd* o, const uint8_t* body, uint32_t len) {
    char words[WKFL_WORDS_MAX][WKFL_WORD_LEN];
    char* argv[WKFL_WORDS_MAX];
    int argc = WKFL_frameWords(body, len, words, argv);
    if (argc < 0) return -1;
    zvivs_face_handle_t* h = o->alg.handle;
    if (h == nullptr) {
        FD_LOG(OSA_LOG_ERR, "pObj->pFdHandle is NULL!!\n");
        return -1;
    }
    printCnt(o);
    if (argc < 1) return 0;
    struct Switch {
        const char* word;
        const char* name;
        uint32_t Fd::*field;
    };
    static const Switch kSwitches[] = {
        {"saveyuv", "saveyuv", &Fd::saveyuv},
        {"printcnt", "printcnt", &Fd::printcnt},
        {"printrst", "printrst", &Fd::printrst},
        {"sendsnap", "sendSnap", &Fd::sendSnap},
        {"printLive", "printLive", &Fd::printLive},
        {"printQuickFc", "printQuickFc", &Fd::printQuickFc},
        {"needSnapBody", "needSnapBody", &Fd::needSnapBody},
        {"printfps", "printfps", &Fd::printfps},
    };
    for (const Switch& s : kSwitches)
        if (std::strcmp(argv[0], s.word) == 0) {
            o->*(s.field) = argc > 1 && std::strcmp(argv[1], "1") == 0;
            FD_LOG(OSA_LOG_INFO, "[%u] set console %s %d\n", o->chn, s.name,
                   static_cast<int>(o->*(s.field)));
            return 0;
        }
    if (std::strcmp(argv[0], "alg") == 0) {
        FD_LOG(OSA_LOG_INFO, "[%u] <%s> alg argc %d, argv %s\n", o->chn, "face_fd_debug", argc - 1,
               argc > 1 ? argv[1] : "");
        int rc = h->common.Debug != nullptr ? h->common.Debug(&h->common, argc - 1, argv + 1) : -1;
        if (rc != 0) FD_LOG(OSA_LOG_ERR, "alg Debug fail! status:%d\n", rc);
        return rc;
    }
    if (std::strcmp(argv[0], "algParam") == 0) {
        int rc = argc > 1 && h->common.SetParamConsole != nullptr
                     ? h->common.SetParamConsole(&h->common, argv[1])
                     : -1;
        if (rc != 0) FD_LOG(OSA_LOG_ERR, "alg SetParamConsole fail! status:%d\n", rc);
        return rc;
    }
    if (std::strcmp(argv[0], "printversion") == 0) {
        zvivs_interface_version_t v{};
        v.byte_size = sizeof v;
        int rc = h->common.GetVersion != nullptr ? h->common.GetVersion(&h->common, &v) : -1;
        if (rc != 0) {
            FD_LOG(OSA_LOG_ERR, "GetVersion failed!\n\r");
            return rc;
        }
        FD_LOG(OSA_LOG_INFO,
               "ALG GetVersion: api_veraion<v%d.%d.%d>, sdk_version<%s>, solution_version<%s>\n",
               static_cast<int>(v.api_version >> 24),
               static_cast<int>((v.api_version >> 16) & 0xFF),
               static_cast<int>((v.api_version >> 8) & 0xFF),
               v.sdk_version != nullptr ? v.sdk_version : "",
               v.solution_version != nullptr ? v.solution_version : "");
        return 0;
    }
    FD_LOG(OSA_LOG_INFO, "help info:\n");
    FD_LOG(OSA_LOG_INFO,
           "saveyuv|printcnt|printrst|sendsnap|printLive|printQuickFc|needSnapBody|printfps 0/1\n");
    FD_LOG(OSA_LOG_INFO, "alg [cmd] | algParam [param] | printversion\n");
    return 0;
}

int consoleCb(int argc, char** argv, void* user) {
    auto* o = static_cast<Fd*>(user);
    if (!valid(o)) return -1;
    struct {
        uint32_t count;
        char words[WKFL_WORDS_MAX][WKFL_WORD_LEN];
    } body{};  // the "GNRL" body
    uint32_t n = 0;
    for (int i = 0; i < argc && n < WKFL_WORDS_MAX; ++i) {
        if (argv == nullptr || argv[i] == nullptr) {
            FD_LOG(OSA_LOG_ERR, "count error!\n");
            break;
        }
        std::snprintf(body.words[n], WKFL_WORD_LEN, "%.15s", argv[i]);
        n++;
    }
    body.count = n;
    OSA_mutexLock(o->f.lock);
    int rc = debugGnrl(o, reinterpret_cast<const uint8_t*>(&body), sizeof body);
    OSA_mutexUnlock(o->f.lock);
    if (rc != 0) FD_LOG(OSA_LOG_ERR, "face_fd_debug ERROR!!!\n");
    return rc;
}

}  // namespace fd
