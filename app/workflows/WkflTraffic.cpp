#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/dsp/dsp_log.h"
#include "app/workflows/wkfl_traffic.h"

namespace {

const WKFL_TRAFFIC_MODULE kModules[] = {
    {"park", 9, 0x50445320u, 26, "pds", 0, {"PDS_getResultFunc"}, nullptr, nullptr, 0, 14356},
    {"gate", 10, 0x50415353u, 6, "gate", 1, {"GATE_getMainResultFunc", "GATE_getExtResultFunc"},
     nullptr, nullptr, -1, 12668},
    {"ep", 11, 0x53444550u, 34, "ep", 1, {"EP_getMainResultFunc", "EP_getExtResultFunc"}, nullptr,
     nullptr, -1, 12668},
    {"tred", 12, 0x54524544u, 0, "tred", 0, {"TRED_getResultFunc"}, "libzvivs_sdk_traffic_debug.so",
     nullptr, 0, 6796},
    {"tid", 14, 0x54494453u, 0, "tid", 0, {"ALG_tidGetResultThrFunc"}, "libzvivs_sdk_tid_debug.so",
     "./alg/tidCfg/cfg/ivs_model_cfg", 0, 42220},
    {"fod", 20, 0x10341200u, 88, "fod", 1, {"FOD_vds_getResultFunc"}, nullptr, nullptr, -1, 7700},
    {"tfom", 23, 0x4d4f4654u, 193, "tfom", 0, {"TFOM_getAlgResultThrFunc"},
     "libzvivs_sdk_tfom_debug.so", "./alg/tfomCfg/cfg/graph.proto", 0, 16836},
    {"rpsd", 24, 0x10341800u, 64, "rpsd", 0, {"rpsd_GetResultFunc"}, "libzvivs_rpsd_vds_debug.so",
     "./alg/rpsdCfg/cfg/ivs_model_cfg", -1, 979000},
    {"atc", 26, WKFL_TRAFFIC_NO_MAGIC, 0, "atc", 0, {"thread_nrm", "thread_vlm", "thread_linkc"},
     nullptr, nullptr, -1, 13360},
    {"tds", 27, 0x10340e00u, 69, "tds", 0, {"ALG_tdsGetResultThrFunc"}, nullptr, nullptr, 0, 1996},
};

}  // namespace

extern "C" {

const WKFL_TRAFFIC_MODULE* WKFL_trafficModule(const char* module) {
    if (module == nullptr) return nullptr;
    for (const WKFL_TRAFFIC_MODULE& m : kModules)
        if (std::strcmp(m.module, module) == 0) return &m;
    return nullptr;
}

WkfBox WKFL_trafficRow(int (*create)(const SubIliParam*, void**), int (*del)(void*), int (*config)(void*, void*),
                       int (*resultSize)(void*), int (*process)(void*, void*), int (*getResult)(void*, void*, int32_t)) {
    WkfBox r{};
    r.param = 0x10000;
    r.OpCreate = create;
    r.OpDelete = del;
    r.OpConfig = config;
    r.OpGetResultSize = resultSize;
    r.OpProcess = process;
    r.OpGetResult = getResult;
    r.dataThrAttr = SI_THR_ATTR{1, 0, 0, 0x2, {}};
    r.resultThrAttr = SI_THR_ATTR{1, 0, 0, 0, {}};
    r.viGrp.inDataNum = 1;
    return r;
}

int WKFL_trafficDebug(WKFL_FRAME* f, int argc, char** argv, const char* tag,
                      const WKFL_TRAFFIC_PRINT* prints, int printNum, const char* const* help,
                      int helpNum, const char* noHandle) {
    if (f == nullptr || argc < 0 || (argc > 0 && argv == nullptr)) return -1;
    for (int i = 0; i < argc; ++i)
        if (argv[i] == nullptr) return -1;
    const char* cmd = argc > 0 ? argv[0] : "";
    if (std::strcmp(cmd, "print") == 0) {
        if (argc < 3) return 0;
        for (int i = 0; i < printNum; ++i) {
            if (strcasecmp(prints[i].word, argv[1]) != 0) continue;
            *prints[i].flag = static_cast<uint8_t>(std::atoi(argv[2]) != 0);
            DSP_LOG(OSA_LOG_INFO, "%s print %s:%d\n", tag, prints[i].word,
                    static_cast<int>(*prints[i].flag));
            return 0;
        }
        DSP_LOG(OSA_LOG_ERR, "%s unknown print target %s\n", tag, argv[1]);
        return 0;
    }
    if (std::strcmp(cmd, "alg") == 0 || std::strcmp(cmd, "algParam") == 0) {
        ivs_handle_t* h = f->handle;
        if (h == nullptr) {
            DSP_LOG(OSA_LOG_ERR, "%s", noHandle);
            return -1;
        }
        int rc;
        if (cmd[3] == '\0') {
            rc = h->common.Debug != nullptr ? h->common.Debug(&h->common, argc - 1, argv + 1) : -1;
            if (rc != 0) DSP_LOG(OSA_LOG_ERR, "%s alg Debug fail, ret:%d\n", tag, rc);
        } else {
            if (argc < 2) return -1;
            rc = h->common.SetParamConsole != nullptr
                     ? h->common.SetParamConsole(&h->common, argv[1])
                     : -1;
            if (rc != 0) DSP_LOG(OSA_LOG_ERR, "%s alg SetParamConsole fail, ret:%d\n", tag, rc);
        }
        return rc;
    }
    DSP_LOG(OSA_LOG_INFO, "help info:\n");
    DSP_LOG(OSA_LOG_INFO, "%s\n", "------------------------------------------------------------------------");
    for (int i = 0; i < helpNum; ++i) DSP_LOG(OSA_LOG_INFO, "%-72s\n", help[i]);
    DSP_LOG(OSA_LOG_INFO, "%s\n", "------------------------------------------------------------------------");
    return 0;
}

int WKFL_trafficIdleWait(OSA_MutexHndl lock, const uint32_t* in, const uint32_t* out, int rounds,
                         uint32_t sleepMs, const char* tag) {
    for (int i = 0; i < rounds; ++i) {
        OSA_mutexLock(lock);
        const bool idle = *out >= *in;
        OSA_mutexUnlock(lock);
        if (idle) {
            DSP_LOG(OSA_LOG_INFO, "%s alg idle, wait time:%d ms\n", tag,
                    static_cast<int>(i * sleepMs));
            return static_cast<int>(i * sleepMs);
        }
        OSA_msleep(sleepMs);
    }
    DSP_LOG(OSA_LOG_WARN, "%s alg not idle after %d ms\n", tag, static_cast<int>(rounds * sleepMs));
    return -1;
}

}  // extern "C"
