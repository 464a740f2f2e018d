#include "app/workflows/wkfl_scene.h"

#include <cstring>

#include "app/workflows/wkfl_bytes.h"
#include "platform/sdk/zvop_yuv.h"

extern "C" {

int WKFL_scenePicture(const WKFL_FRAME_REC* d, uint32_t fps100, void* priv, zvivs_pic_v2_t* img) {
    std::memset(img, 0, sizeof *img);
    if (d->format != ZVOP_YUV_FMT_NV12 && d->format != ZVOP_YUV_FMT_NV21) return -1;
    const uint64_t plane = static_cast<uint64_t>(d->stride) * d->height;
    img->width = d->width, img->height = d->height, img->stride = d->stride, img->channel = 1;
    img->color_space = d->format == ZVOP_YUV_FMT_NV21 ? 15 : 12;
    img->uv_stride = d->stride;
    img->fps = static_cast<int32_t>(fps100);
    img->buffer_addr1.addr1 = reinterpret_cast<void*>(static_cast<uintptr_t>(d->virAddr));
    img->buffer_addr1.addr2 = reinterpret_cast<void*>(static_cast<uintptr_t>(d->virAddr + plane));
    img->buffer_addr2.addr1 = static_cast<uintptr_t>(d->phyAddr);
    img->buffer_addr2.addr2 = d->phyAddr != 0 ? static_cast<uintptr_t>(d->phyAddr + plane) : 0;
    img->priv = priv;
    img->byte_size = sizeof *img;
    img->index = d->frmSeq;
    return 0;
}

uint32_t WKFL_sceneObjects(uint8_t tag, const WKFL_SCENE_OBJ* objs, uint32_t n, uint8_t* out) {
    std::memset(out, 0, 32);
    auto q = [](int v) { return static_cast<uint16_t>((v & 0x1FFF) * 8); };
    for (uint32_t i = 0; i < n; ++i) {
        const WKFL_SCENE_OBJ& c = objs[i];
        uint8_t* e = out + 32 + 36 * i;
        std::memset(e, 0, 36);
        e[4] = 1;
        e[8] = static_cast<uint8_t>(c.type);
        WKFL_wr16(e + 10, 28);
        WKFL_wr32(e + 12, c.id);
        e[16] = static_cast<uint8_t>(c.state);
        e[20] = 0x84, e[21] = 16, e[23] = 1;
        WKFL_wr16(e + 28, q(c.cx)), WKFL_wr16(e + 30, q(c.cy)), WKFL_wr16(e + 32, q(c.halfW)),
            WKFL_wr16(e + 34, q(c.halfH));
    }
    const uint32_t len = 32 + 36 * n;
    out[0] = tag;
    WKFL_wr16(out + 2, static_cast<uint16_t>(len));
    out[4] = static_cast<uint8_t>(n);
    return len;
}

WkfBox WKFL_sceneRow(int (*create)(const SubIliParam*, void**), int (*del)(void*),
                     int (*config)(void*, void*), int (*size)(void*), int (*process)(void*, void*),
                     int (*result)(void*, void*, int32_t), uint16_t cpuMask) {
    WkfBox r{};
    r.OpCreate = create;
    r.OpDelete = del;
    r.OpConfig = config;
    r.OpGetResultSize = size;
    r.OpProcess = process;
    r.OpGetResult = result;
    r.dataThrAttr = SI_THR_ATTR{1, 0, 0, cpuMask, {}};
    r.resultThrAttr = SI_THR_ATTR{1, 0, 0, 0, {}};
    r.viGrp.inDataNum = 1;
    return r;
}

}  // extern "C"
