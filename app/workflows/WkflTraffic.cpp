#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/dsp/dsp_log.h"
#include "app/dsp/ivf_fmm.h"
#include "app/workflows/wkfl_bytes.h"
#include "app/workflows/wkfl_traffic.h"

namespace {

const WKFL_TRAFFIC_MODULE kModules[] = {
    {"park", 9, 0x50445320u, 26, "pds", 0, {"PDS_getResultFunc"}, nullptr, nullptr, 0, 14356},
    {"gate",
     10,
     0x50415353u,
     6,
     "gate",
     1,
     {"GATE_getMainResultFunc", "GATE_getExtResultFunc"},
     nullptr,
     nullptr,
     -1,
     12668},
    {"ep",
     11,
     0x53444550u,
     34,
     "ep",
     1,
     {"EP_getMainResultFunc", "EP_getExtResultFunc"},
     nullptr,
     nullptr,
     -1,
     12668},
    {"tred",
     12,
     0x54524544u,
     0,
     "tred",
     0,
     {"TRED_getResultFunc"},
     "libzvivs_sdk_traffic_debug.so",
     nullptr,
     0,
     6796},
    {"tid",
     14,
     0x54494453u,
     0,
     "tid",
     0,
     {"ALG_tidGetResultThrFunc"},
     "libzvivs_sdk_tid_debug.so",
     "./alg/tidCfg/cfg/ivs_model_cfg",
     0,
     42220},
    {"fod", 20, 0x10341200u, 88, "fod", 1, {"FOD_vds_getResultFunc"}, nullptr, nullptr, -1, 7700},
    {"tfom",
     23,
     0x4d4f4654u,
     193,
     "tfom",
     0,
     {"TFOM_getAlgResultThrFunc"},
     "libzvivs_sdk_tfom_debug.so",
     "./alg/tfomCfg/cfg/graph.proto",
     0,
     16836},
    {"rpsd",
     24,
     0x10341800u,
     64,
     "rpsd",
     0,
     {"rpsd_GetResultFunc"},
     "libzvivs_rpsd_vds_debug.so",
     "./alg/rpsdCfg/cfg/ivs_model_cfg",
     -1,
     979000},
    {"atc",
     26,
     WKFL_TRAFFIC_NO_MAGIC,
     0,
     "atc",
     0,
     {"thread_nrm", "thread_vlm", "thread_linkc"},
     nullptr,
     nullptr,
     -1,
     13360},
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
    DSP_LOG(OSA_LOG_INFO, "%s\n",
            "------------------------------------------------------------------------");
    for (int i = 0; i < helpNum; ++i) DSP_LOG(OSA_LOG_INFO, "%-72s\n", help[i]);
    DSP_LOG(OSA_LOG_INFO, "%s\n",
            "------------------------------------------------------------------------");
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

int WKFL_trafficVideoInfo(WKFL_VIDEO_INFO* v, const WKFL_FRAME_REC* d, uint32_t colour,
                          int withUv) {
    if (v->width == d->width && v->height == d->height && v->stride == d->stride &&
        v->colour == colour)
        return 0;
    v->width = d->width;
    v->height = d->height;
    v->stride = d->stride;
    v->colour = colour;
    if (withUv) v->uvStride = d->stride;
    return 1;
}

int WKFL_trafficFmmResult(uint8_t* out, uint32_t size, uint16_t area, const uint8_t* rec,
                          uint32_t len, const char* tag) {
    WKFL_wr32(out, 8);
    WKFL_wr32(out + 4, 0);
    IVF_FMM_DESC d{out + 8, size};
    IVF_FMM_HANDLE fmm = nullptr;
    if (IVF_fmmCreate(&d, &fmm) != 0) {
        DSP_LOG(OSA_LOG_ERR, "%s fmm create fail\n", tag);
        return -1;
    }
    int rc = 0;
    IVF_FMM_AHDR_INFO a{area, 0, 1};
    void* mem = IVF_fmmAddAhdr(fmm, &a) == 0 ? IVF_fmmGetShdrMem(fmm, len) : nullptr;
    if (mem == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "%s fmm section of %u bytes fail\n", tag, len);
        rc = -1;
    } else {
        std::memcpy(mem, rec, len);
        IVF_FMM_SHDR_INFO sh{0, mem, len};
        if (IVF_fmmAddShdr(fmm, &sh) != 0) {
            DSP_LOG(OSA_LOG_ERR, "%s fmm add section fail\n", tag);
            rc = -1;
        }
    }
    const uint32_t used =
        static_cast<uint32_t>(static_cast<uint8_t*>(IVF_fmmGetShdrMem(fmm, 0)) - (out + 8)) +
        IVF_fmmGetTailSize(fmm);
    if (IVF_fmmDelete(fmm) != 0) rc = -1;
    WKFL_wr32(out, 8 + used);
    return rc;
}

}  // extern "C"
