#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/dsp/dsp_log.h"
#include "app/dsp/wkfl_comm.h"
#include "platform/path/CameraPath.h"

static_assert(sizeof(ZVIVS_IMAGE_S) == 536, "image record is 536 bytes");

namespace {

int64_t cross(const WKFL_POINT& o, const WKFL_POINT& a, const WKFL_POINT& b) {
    return static_cast<int64_t>(a.x - o.x) * (b.y - o.y) -
           static_cast<int64_t>(a.y - o.y) * (b.x - o.x);
}

int segmentsMeet(const WKFL_POINT& a1, const WKFL_POINT& a2, const WKFL_POINT& b1,
                 const WKFL_POINT& b2) {
    auto lo = [](int a, int b) { return a < b ? a : b; };
    auto hi = [](int a, int b) { return a > b ? a : b; };
    if (hi(a1.x, a2.x) < lo(b1.x, b2.x) || hi(b1.x, b2.x) < lo(a1.x, a2.x) ||
        hi(a1.y, a2.y) < lo(b1.y, b2.y) || hi(b1.y, b2.y) < lo(a1.y, a2.y))
        return 0;
    int64_t d1 = cross(b1, b2, a1), d2 = cross(b1, b2, a2);
    int64_t d3 = cross(a1, a2, b1), d4 = cross(a1, a2, b2);
    if ((d1 > 0 && d2 > 0) || (d1 < 0 && d2 < 0)) return 0;
    if ((d3 > 0 && d4 > 0) || (d3 < 0 && d4 < 0)) return 0;
    return 1;
}

uint32_t g_crcTable[256];
bool g_crcReady = [] {
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0x82F63B78u : c >> 1;
        g_crcTable[i] = c;
    }
    return true;
}();

}  // namespace

extern "C" {

int WKFL_comm_frameQueInit(WKFL_COMM_BASE* base, uint16_t depth) {
    if (base == nullptr) return -1;
    OSA_QueAttrs qa{};
    qa.maxElems = depth;
    int st = OSA_queCreate(&qa, &base->hFrameQueFree);
    if (st != 0) {
        DSP_LOG(OSA_LOG_ERR, "Create hFrameQueFree que failed\n");
        base->hFrameQueFree = nullptr;
        return st;
    }
    st = OSA_queCreate(&qa, &base->hFrameQueFull);
    if (st != 0) {
        DSP_LOG(OSA_LOG_ERR, "Create hFrameQueFull que failed\n");
        OSA_queDelete(base->hFrameQueFree);
        base->hFrameQueFree = base->hFrameQueFull = nullptr;
        return st;
    }
    return 0;
}

int WKFL_comm_frameQueDeinit(WKFL_COMM_BASE* base) {
    if (base == nullptr) return -1;
    if (base->hFrameQueFree) OSA_queDelete(base->hFrameQueFree);
    if (base->hFrameQueFull) OSA_queDelete(base->hFrameQueFull);
    base->hFrameQueFree = base->hFrameQueFull = nullptr;
    return 0;
}

int WKFL_comm_fmmBind(IVF_FMM_HANDLE* handle, void* buf, uint32_t size, uint32_t maxShdr,
                      uint16_t areaType) {
    IVF_FMM_DESC d{buf, size};
    if (IVF_fmmCreate(&d, handle) != 0) {
        DSP_LOG(OSA_LOG_ERR, "IVF_fmmCreate failed\n");
        return -1;
    }
    IVF_FMM_AHDR_INFO a{areaType, 0, maxShdr};
    if (IVF_fmmAddAhdr(*handle, &a) != 0) {
        DSP_LOG(OSA_LOG_ERR, "IVF_fmmAddAhdr failed\n");
        IVF_fmmDelete(*handle);
        return -1;
    }
    return 0;
}

void* WKFL_comm_fmmGet(IVF_FMM_HANDLE handle, uint32_t len, uint16_t id) {
    if (handle == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "handle is NULL\n");
        return nullptr;
    }
    void* mem = IVF_fmmGetShdrMem(handle, len);
    if (mem == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "fmmGetShdrMem faild\n");
        return nullptr;
    }
    IVF_FMM_SHDR_INFO s{id, mem, len};
    int st = IVF_fmmAddShdr(handle, &s);
    if (st != 0) {
        DSP_LOG(OSA_LOG_ERR, "IVF_fmmAddShdr fail! ret:%d.\n", st);
        return nullptr;
    }
    std::memset(mem, 0, len);
    return mem;
}

int WKFL_comm_fmmUnBind(IVF_FMM_HANDLE handle) {
    return IVF_fmmDelete(handle);
}

int WKFL_comm_fini(WKFL_COMM_BASE* base) {
    if (base == nullptr) return -1;
    // The result thread reads the flag and clears `running` on its way out, so both go through
    // atomic accesses on this side too.
    __atomic_store_n(&base->resultTask.quit, 1, __ATOMIC_RELEASE);
    if (base->resultTask.hSem != nullptr && OSA_semPost(base->resultTask.hSem) != 0) {
        DSP_LOG(OSA_LOG_ERR, "OSA_semPost failed!\n");
        return -1;
    }
    for (int i = 0; i < 10 && __atomic_load_n(&base->resultTask.running, __ATOMIC_ACQUIRE); ++i) {
        DSP_LOG(OSA_LOG_INFO, "Wait result task exit...\n");
        OSA_msleep(50);
    }
    DSP_LOG(OSA_LOG_INFO, "result task exit success!\n");
    if (base->resultTask.hThr != nullptr) OSA_thrDelete(base->resultTask.hThr);
    base->resultTask.hThr = nullptr;
    if (base->resultTask.hSem != nullptr) {
        int st = OSA_semDelete(base->resultTask.hSem);
        base->resultTask.hSem = nullptr;
        if (st != 0) {
            DSP_LOG(OSA_LOG_ERR, "OSA_semDelete fail! ret:%d\n", st);
            return -1;
        }
    }
    return 0;
}

int WKFL_comm_ctrlVideoData(WKFL_COMM_BASE* base, uint32_t cmd) {
    if (base == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "pBase is NULL\n");
        return -1;
    }
    if (base->OpControl == nullptr || base->OpControl(base->ctrlUser, cmd) != 0) {
        DSP_LOG(OSA_LOG_ERR, "[cmd=%d] OpControl failed\n", static_cast<int>(cmd));
        return -1;
    }
    return 0;
}

int WKFL_comm_inputSignalCallback_NA(void*, void*) {
    DSP_LOG(OSA_LOG_INFO, "<%s:%d>\n", "WKFL_comm_inputSignalCallback_NA", __LINE__);
    return 0;
}

void* DSP_tryToGetSDK(const char* name) {
    using Lookup = void* (*)(const char*);
    auto lookup = reinterpret_cast<Lookup>(dlsym(RTLD_DEFAULT, "tryToGetSDK"));
    if (lookup == nullptr || name == nullptr) return nullptr;
    return lookup(name);
}

int WKFL_comm_saveFile(const char* fileName, const void* buf, uint32_t len) {
    if (fileName == nullptr || (buf == nullptr && len > 0)) {
        DSP_LOG(OSA_LOG_ERR, "param invaild\n");
        return -1;
    }
    std::string path = kv::cameraPath(fileName);
    OSA_FileHndl f = nullptr;
    int st = OSA_fileOpen(path.c_str(), OSA_FILE_WRITE, &f);
    DSP_LOG(OSA_LOG_INFO, "<%s:%d> [pFileName=%s,status=%d]\n", "WKFL_comm_saveFile", __LINE__,
            fileName, st);
    if (st != 0) {
        DSP_LOG(OSA_LOG_ERR, "[pFileName=%s]OSA_fileOpen failed\n", fileName);
        return -1;
    }
    bool ok = OSA_fileWrite(f, buf, len) >= 0;
    ok = OSA_fileSync(f) == 0 && ok;
    ok = OSA_fileClose(f) == 0 && ok;
    if (!ok) {
        DSP_LOG(OSA_LOG_ERR, "close failed\n");
        return -1;
    }
    return 0;
}

int SDCom_appendFile(const char* path, const void* buf, size_t len) {
    if (path == nullptr) return -1;
    std::string p = kv::cameraPath(path);
    FILE* fp = std::fopen(p.c_str(), "ab+");
    if (fp == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "open file error\n");
        return -1;
    }
    DSP_LOG(OSA_LOG_INFO, "open file OK\n");
    size_t n = buf != nullptr ? std::fwrite(buf, 1, len, fp) : 0;
    DSP_LOG(OSA_LOG_INFO, "the fwrite fk is %zu\n", n);
    // The bytes may still sit in the stream's buffer: only the flush and the close tell whether
    // they reached the file.
    bool ok = n == len;
    ok = std::fflush(fp) == 0 && ok;
    ok = std::fclose(fp) == 0 && ok;
    if (!ok) {
        DSP_LOG(OSA_LOG_ERR, "append file failed\n");
        return -1;
    }
    return 0;
}

uint32_t SDCom_crc32c(const void* buf, size_t len) {
    (void)g_crcReady;
    uint32_t c = 0xffffffffu;
    const auto* p = static_cast<const uint8_t*>(buf);
    for (size_t i = 0; i < len && p != nullptr; ++i) c = g_crcTable[(c ^ p[i]) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

int SDCom_isPointInRegion(const WKFL_POINT* pt, const WKFL_POLYGON* region) {
    if (pt == nullptr || region == nullptr) return 0;
    uint32_t n = region->pointNum;
    int count = 0;
    const WKFL_POINT far{-10, pt->y};
    for (uint32_t i = 0; i < n; ++i) {
        const WKFL_POINT& a = region->points[i];
        const WKFL_POINT& b = region->points[(i + 1) % n];
        if (a.x == pt->x && a.y == pt->y) return 1;
        if (a.y == b.y) {
            int lo = a.x < b.x ? a.x : b.x, hi = a.x < b.x ? b.x : a.x;
            if (pt->y == a.y && pt->x >= lo && pt->x <= hi) return 1;
            continue;
        }
        if (pt->y == a.y) {
            if (a.x < pt->x && b.y < a.y) ++count;
        } else if (pt->y == b.y) {
            if (b.x < pt->x && a.y < b.y) ++count;
        } else if (segmentsMeet(far, *pt, a, b)) {
            ++count;
        }
    }
    return count % 2 == 1 ? 1 : 0;
}

int WKFL_comm_isPointInRegion(const WKFL_POINT* pt, const WKFL_POLYGON* region, uint8_t* inStatus) {
    if (pt == nullptr || region == nullptr || inStatus == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "Param input error! pDetectPoint:%p, pRegion:%p, pInStatus:%p\n",
                static_cast<const void*>(pt), static_cast<const void*>(region),
                static_cast<void*>(inStatus));
        return -1;
    }
    *inStatus = static_cast<uint8_t>(SDCom_isPointInRegion(pt, region));
    return 0;
}

int WKFL_comm_isSegmentCross(const WKFL_POINT* a1, const WKFL_POINT* a2, const WKFL_POINT* b1,
                             const WKFL_POINT* b2) {
    if (a1 == nullptr || a2 == nullptr || b1 == nullptr || b2 == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "Param input error! pA1:%p, pA2:%p, pB1:%p, pB2:%p\n",
                static_cast<const void*>(a1), static_cast<const void*>(a2),
                static_cast<const void*>(b1), static_cast<const void*>(b2));
        return -1;
    }
    return segmentsMeet(*a1, *a2, *b1, *b2);
}

int WKFL_comm_isPointInPolygon(const WKFL_POINT32* pt, const WKFL_POLYGON32* polygon) {
    if (pt == nullptr || polygon == nullptr) return 0;
    uint32_t n = polygon->pointNum;
    int count = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const WKFL_POINT32& a = polygon->points[i];
        const WKFL_POINT32& b = polygon->points[(i + 1) % n];
        if (a.y == b.y) continue;
        int lo = a.y < b.y ? a.y : b.y, hi = a.y < b.y ? b.y : a.y;
        if (pt->y < lo || pt->y >= hi) continue;
        double x = std::ceil(a.x + static_cast<double>(b.x - a.x) * (pt->y - a.y) /
                                       static_cast<double>(b.y - a.y));
        if (pt->x < x) ++count;
    }
    return count % 2 == 1 ? 1 : 0;
}

double WKFL_comm_vectorAngle(const WKFL_POINT32* start, const WKFL_POINT32* end) {
    if (start == nullptr || end == nullptr) return 0;
    double dx = end->x - start->x, dy = end->y - start->y;
    if (dy == 0) return dx >= 0 ? 0.0 : 180.0;
    double angle = std::acos(dx / std::sqrt(dx * dx + dy * dy)) * 180.0 / 3.141593;
    return dy < 0 ? angle : 360.0 - angle;
}

int WKFL_comm_frameToImage(const WKFL_FRAME_DESC* frame, ZVIVS_IMAGE_S* image) {
    if (frame == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "pData is NULL\n");
        return -1;
    }
    if (image == nullptr) {
        DSP_LOG(OSA_LOG_ERR, "pImage is NULL\n");
        return -1;
    }
    if (frame->format == 4)
        image->imgFormat = 15;
    else if (frame->format == 3)
        image->imgFormat = 12;
    else {
        DSP_LOG(OSA_LOG_ERR, "[format=%u]unsupport this format\n", frame->format);
        return -1;
    }
    image->width = frame->width;
    image->height = frame->height;
    image->stride = image->uvStride = frame->stride;
    uint64_t chroma = static_cast<uint64_t>(frame->stride) * frame->height;
    image->virAddr[0] = frame->virAddr;
    image->virAddr[1] = frame->virAddr + chroma;
    image->phyAddr[0] = frame->phyAddr;
    image->phyAddr[1] = frame->phyAddr + chroma;
    return 0;
}

}  // extern "C"
